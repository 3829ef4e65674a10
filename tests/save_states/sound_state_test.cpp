// A save state taken while the sound unit plays brings the unit back exactly:
// the loaded unit serialises to the same bytes and goes on producing the same
// samples as the machine that kept running.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "debug/save_state.h"
#include "debug/snapshot.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/cpu_state.h"

using tarnwick::debug::SnapshotContext;
using tarnwick::debug::SnapshotWriter;

namespace {

const char kSha1[] = "0123456789abcdef0123456789abcdef01234567";

struct Machine {
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
    uint64_t steps = 0, cycles = 0, frame = 0;
    SnapshotContext ctx() {
        SnapshotContext c;
        c.bus = bus.get();
        c.ppu = ppu.get();
        c.rom_sha1 = kSha1;
        c.steps = &steps;
        c.cycles = &cycles;
        c.frame = &frame;
        return c;
    }
    std::vector<uint8_t> sound_payload() const {
        SnapshotWriter w;
        bus->audio.serialize(w);
        return w.take();
    }
    // A square tone on channel 1 and a ramp through DirectSound A, clocked
    // by timer 0 overflows, stopping partway into a sample event.
    void play(uint32_t events, uint32_t seed) {
        for (uint32_t e = 0; e < events; ++e) {
            const uint32_t word = (seed + e) * 0x01030507u;
            if (bus->audio.fifo_a.count < 6) bus->io.write32(0x0A0, word);
            bus->audio.tick(300);
            bus->audio.timer_overflow(0);
            bus->audio.tick(724);
            if (e % 7 == 3) bus->io.write16(0x064, static_cast<uint16_t>(0x8000 | (0x500 + 16 * e % 0x300)));
        }
        bus->audio.tick(200);
    }
    std::vector<int16_t> drain() {
        std::vector<int16_t> out(gba::kAudioRingSamples);
        out.resize(bus->audio.drain_samples(out.data(), out.size()));
        return out;
    }
};

void start_sound(gba::GbaBus& bus) {
    bus.io.write16(0x084, 0x0080);  // master enable
    bus.io.write16(0x080, 0xFF77);  // all tone channels both sides, full volume
    bus.io.write16(0x082, 0x0306);  // DirectSound A full volume, both sides, timer 0; tone volume 100%
    bus.io.write16(0x062, 0xF080);  // channel 1: volume 15, 50% duty
    bus.io.write16(0x064, 0x8600);  // channel 1: frequency, trigger
}

}  // namespace

TEST(SoundState, StateTakenWhileSoundPlaysRestoresTheUnitExactly) {
    std::memset(&g_cpu, 0, sizeof g_cpu);
    g_cpu.cpsr = 0xD3;
    Machine a;
    start_sound(*a.bus);
    a.play(40, 1);
    // It really plays: output samples are not silence, and the FIFO has queued words.
    const std::vector<int16_t> before = a.drain();
    ASSERT_FALSE(before.empty());
    bool loud = false;
    for (int16_t s : before) loud = loud || s > 1000 || s < -1000;
    ASSERT_TRUE(loud);
    a.play(3, 2);  // leave some output undrained in the ring
    ASSERT_GT(a.bus->audio.fifo_a.count, 0);
    ASSERT_NE(a.bus->audio.cycle_accumulator % gba::kSampleEventCycles, 0u);

    std::vector<uint8_t> state;
    std::string error;
    ASSERT_TRUE(tarnwick::debug::save_state_bytes(&state, a.ctx(), &error)) << error;
    const std::vector<uint8_t> saved = a.sound_payload();

    // The running machine goes on; its output is the reference.
    a.play(25, 3);
    const std::vector<int16_t> reference = a.drain();
    ASSERT_NE(a.sound_payload(), saved);

    // A machine that has done something else loads the state...
    Machine b;
    b.bus->io.write16(0x084, 0x0080);
    b.bus->io.write16(0x088, 0x4200);
    b.play(9, 7);
    ASSERT_TRUE(tarnwick::debug::load_state_bytes(state.data(), state.size(), b.ctx(), &error)) << error;
    EXPECT_EQ(b.sound_payload(), saved);
    // ...and plays on exactly as the original did.
    b.play(25, 3);
    EXPECT_EQ(b.drain(), reference);
    EXPECT_EQ(b.sound_payload(), a.sound_payload());
}
