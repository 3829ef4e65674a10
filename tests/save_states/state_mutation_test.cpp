// Bit-flip mutation of a real save state: every mutant is either refused
// with a message or taken and run on with the beam still moving. None may
// abort or hang the program. The suite sweeps every byte of the container,
// the processor's own fields and the first 128 bytes of each device
// payload, three bit patterns each; QM_STATE_MUTATION_FULL=1 sweeps whole
// payloads (outside the RAM images and the latched picture), meant for a
// build under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debug/save_state.h"
#include "headless_machine.h"
#include "runtime/runtime.h"
#include "support/state_image.h"

namespace {

using qmtest::rd32;
using tarnwick::debug::load_state_bytes;
using tarnwick::debug::save_state_bytes;
using tarnwick::debug::SnapshotContext;

struct Region {
    std::string tag;
    size_t begin, end;
};

TEST(StateMutation, EveryMutantIsRefusedOrRunsOn) {
    const std::string rom = std::string(QM_GUEST_DIR) + "/keys_check.bin";
    const std::string bios = std::string(QM_GUEST_DIR) + "/bios.bin";
    qmtest::HeadlessMachine m;
    std::string error;
    if (!m.load_rom_file(rom, &error)) GTEST_SKIP() << "guest program not built: " << rom;
    if (!m.load_bios_file(bios, &error)) GTEST_SKIP() << "project BIOS not built: " << bios;
    m.boot(false);
    m.bus().save.configure_sram(32768);
    ASSERT_TRUE(m.run_frames(4));
    uint64_t steps = 10, cycles = 20, frame = 30;
    SnapshotContext ctx;
    ctx.bus = &m.bus();
    ctx.ppu = &m.ppu();
    ctx.steps = &steps;
    ctx.cycles = &cycles;
    ctx.frame = &frame;
    std::vector<uint8_t> good;
    ASSERT_TRUE(save_state_bytes(&good, ctx, &error)) << error;

    const bool full = std::getenv("QM_STATE_MUTATION_FULL") != nullptr;
    // The regions to mutate: the container header and every section header,
    // and the device fields of each payload. The RAM images of BUS0 and the
    // picture of PPU0 are plain data the guest may hold in any state.
    std::vector<Region> regions = {{"header", 0, 52}};
    size_t at = 52;
    for (uint32_t i = 0; i < rd32(good, 48); ++i) {
        const size_t len = rd32(good, at + 4);
        const std::string tag(reinterpret_cast<const char*>(&good[at]), 4);
        regions.push_back({tag + " header", at, at + 8});
        const size_t p = at + 8;
        // The suite sweeps the first 128 bytes of each device payload.
        const size_t cap = full ? len : std::min<size_t>(len, 128);
        if (tag == "CPU0") {
            // The processor's own fields: pc, status and saved status
            // registers, and the call-return depth. The general registers
            // are guest data, as RAM is: any value is a state the guest
            // could be in, and what it then does is the guest's affair.
            regions.push_back({tag + " pc+cpsr", p + 60, p + 68});
            regions.push_back({tag + " spsr", p + 116, p + 140});
            regions.push_back({tag + " depth", p + 180, p + 184});
        } else if (tag == "BUS0") {
            regions.push_back({tag, p, p + 64});
            regions.push_back({tag + " devices", p + len - 256, p + len});  // after the RAM images
        } else if (tag == "PPU0") {
            regions.push_back({tag, p, p + 32});
        } else if (tag == "SAV0") {
            regions.push_back({tag, p, p + 64});
        } else {
            regions.push_back({tag, p, p + cap});
        }
        at += 8 + len;
    }
    const size_t stride = 1;
    const uint8_t patterns[] = {0x01, 0x80, 0xFF};
    size_t mutants = 0, taken = 0;
    for (const Region& r : regions) {
        for (size_t off = r.begin; off < r.end; off += stride) {
            for (uint8_t pattern : patterns) {
                std::vector<uint8_t> bad = good;
                bad[off] ^= pattern;
                ++mutants;
                if (!load_state_bytes(bad.data(), bad.size(), ctx, &error)) {
                    EXPECT_FALSE(error.empty()) << r.tag << " offset " << off;
                    continue;
                }
                ++taken;
                if (std::getenv("QM_STATE_MUTATION_TRACE"))
                    std::fprintf(stderr, "taken %s +%zu ^%02X\n", r.tag.c_str(), off - r.begin, pattern);
                // Taken: the machine runs on and the beam keeps moving.
                auto beam = [&m] { return m.ppu().frame_count * 228 + m.ppu().line; };
                const uint64_t before = beam();
                m.run_frames(1);
                EXPECT_GT(beam(), before)
                    << r.tag << " offset " << off - r.begin << " pattern " << int(pattern);
                ASSERT_TRUE(load_state_bytes(good.data(), good.size(), ctx, &error)) << error;
            }
        }
    }
    EXPECT_GT(mutants, 1000u);
    EXPECT_GT(taken, 0u);
    std::printf("state mutation: %zu mutants, %zu taken and run on\n", mutants, taken);
}

}  // namespace
