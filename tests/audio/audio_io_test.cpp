// The sound unit as the I/O block drives it: register writes through the
// bus, a timer overflow clocking the FIFO and sound DMA refilling it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gba/bus.h"
#include "gba/mp2k_detect.h"

namespace {

TEST(AudioThroughIo, TimerDrivenSoundDmaFeedsTheFifos) {
    struct Case {
        const char* name;
        uint16_t soundcnt_h;
        int dma;
        int timer;
        uint32_t fifo;
        uint32_t word;
        int16_t expected;
    };
    const Case cases[] = {
        {"timer 0, DMA 1 into FIFO A, 127 full volume both sides", 0x0304, 1, 0, 0x040000A0, 0x7F7F7F7F,
         24384},
        {"timer 1, DMA 2 into FIFO B, -128 half volume one side", 0x5000, 2, 1, 0x040000A4, 0x80808080,
         -6144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bus = std::make_unique<gba::GbaBus>();
        bus->io.bus = bus.get();
        for (uint32_t i = 0; i < 1024; ++i) bus->write32(0x02000000 + 4 * i, c.word);

        bus->write16(0x04000084, 0x0080);
        bus->write16(0x04000082, c.soundcnt_h);
        const uint32_t dma = 0x040000B0 + 12 * static_cast<uint32_t>(c.dma);
        bus->write32(dma, 0x02000000);
        bus->write32(dma + 4, c.fifo);
        bus->write16(dma + 8, 4);
        bus->write16(dma + 10, 0xB640);  // enable, sound FIFO timing, 32-bit, repeat, fixed destination
        const uint32_t timer = 0x04000100 + 4 * static_cast<uint32_t>(c.timer);
        bus->write16(timer, 0xFE00);  // an overflow every 512 cycles: one per sample
        bus->write16(timer + 2, 0x0080);

        // Device stepping order: the sound unit first, then the timers.
        for (int step = 0; step < 400 * 16; ++step) {
            bus->audio.tick(64);
            bus->io.tick_timers(64);
        }
        std::vector<int16_t> out(1024);
        out.resize(bus->audio.drain_samples(out.data(), out.size()));
        ASSERT_EQ(out.size(), 802u);  // the event due at reset, then 400 more
        for (size_t i = 8; i < out.size(); ++i) ASSERT_EQ(out[i], c.expected) << i;
        EXPECT_GE(bus->io.runs[c.dma], 50u);  // four words per refill, one word per four samples
    }
}

// A synthetic driver in a cartridge image and the guest's RAM, as the machine
// holds them: found in the ROM, dumped live through the bus, and followed by
// the shadow mixer reading the bus's own work RAM.
TEST(AudioThroughIo, DriverInTheCartridgeIsDetectedDumpedAndShadowed) {
    std::vector<uint8_t> rom(0x4000, 0);
    auto put = [&](size_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i) rom[off + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    const uint32_t pool[] = {0x03007FF0, 0x68736D53, 0x03002001, 0x04000006, 0x350};
    for (size_t i = 0; i < 5; ++i) put(0x1230 + 4 * i, pool[i]);
    put(0x2000 + 2, 0x4000);  // looping wave of 64 samples at 0x08002000
    put(0x2000 + 12, 64);
    for (uint32_t i = 0; i < 64; ++i) rom[0x2010 + i] = 0x30;

    auto bus = std::make_unique<gba::GbaBus>();
    bus->io.bus = bus.get();
    bus->rom = rom.data();
    bus->rom_size = rom.size();
    bus->matrix.configure(rom.data(), rom.size());
    // The guest's SoundInfo at 0x03001000 with one PCM channel playing.
    bus->write32(0x03007FF0, 0x03001000);
    bus->write32(0x03001000, 0x68736D54);
    bus->write8(0x03001006, 1);
    bus->write8(0x03001007, 15);
    bus->write32(0x03001010, 224);
    bus->write32(0x03001014, 13379);
    const uint32_t ch = 0x03001000 + 80;
    bus->write8(ch, 0x83);
    bus->write8(ch + 2, 200);
    bus->write8(ch + 3, 100);
    bus->write32(ch + 32, 0x10000);
    bus->write32(ch + 36, 0x08002000);

    const std::vector<gba::Mp2kSig> sigs = gba::mp2k_detect(bus->rom, bus->rom_size);
    ASSERT_EQ(sigs.size(), 1u);
    EXPECT_EQ(sigs[0].sound_main_off, 0x1230u);
    EXPECT_EQ(sigs[0].sound_main_ram, 0x03002001u);

    std::string json;
    gba::mp2k_dump_live(*bus, json);
    EXPECT_EQ(json.rfind("{\"ok\":true,\"sound_info\":50335744,\"ident\":1752395092,\"live\":true,"
                         "\"master_vol\":15,\"reverb\":0,\"max_chans\":1,\"pcm_freq\":13379,\"spv\":224,"
                         "\"channels\":[{\"ch\":0,\"active\":true,\"status\":131,\"type\":0,\"vol_r\":200,"
                         "\"vol_l\":100,",
                         0),
              0u)
        << json;
    EXPECT_NE(json.find("\"wav\":134225920,\"wav_region_ok\":true,\"wav_hdr_ok\":true,\"wav_size\":64,"
                        "\"wav_loop\":0,\"loop\":true,\"corrupt\":false}"),
              std::string::npos)
        << json;
    EXPECT_EQ(json.substr(json.size() - 22), "],\"any_corrupt\":false}");

    unsetenv("TARNWICK_AUDIO_SHADOW");
    testing::internal::CaptureStderr();
    bus->audio.configure_shadow(sigs, bus->rom, bus->rom_size, bus->ewram, sizeof bus->ewram, bus->iwram,
                                sizeof bus->iwram, true);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(bus->audio.shadow_armed);
    bus->audio.tick(1024 * 600);  // past the first frame's worth of samples
    EXPECT_TRUE(bus->audio.shadow.live);
    EXPECT_TRUE(bus->audio.shadow.voices[0].active);
    EXPECT_EQ(bus->audio.shadow.frame_misses, 0u);
}

}  // namespace
