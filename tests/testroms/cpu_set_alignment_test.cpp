// CpuSet and CpuFastSet called by a guest program with sources and
// destinations off their unit's alignment (cpu_set_align.s), in the three
// BIOS modes: the high-level services, the project's BIOS on the
// interpreter bridge, and that BIOS translated into compiled-in fragments.
// Each mode aligns both addresses to the unit as the console's BIOS does,
// so every byte outside the aligned destination keeps its guard value.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "headless_machine.h"
#include "native_runner.h"
#include "runtime/runtime.h"

namespace {

constexpr uint32_t kSource = 0x02000000;
constexpr uint32_t kBuffers = 0x02001000;
constexpr uint32_t kBufferBytes = 64;
constexpr uint32_t kBuffersUsed = 6;
constexpr uint8_t kGuard = 0xEE;

// One call of the program: where it points the service, and what it asks.
struct Call {
    const char* name;
    uint32_t source_offset;
    uint32_t dest_offset;  // from the buffer's start
    uint32_t unit;
    uint32_t count;
    bool fill;
};

const Call kCalls[kBuffersUsed] = {
    {"CpuSet copy words", 1, 8 + 2, 4, 4, false},     {"CpuSet fill words", 3, 8 + 1, 4, 3, true},
    {"CpuSet copy halfwords", 1, 8 + 1, 2, 5, false}, {"CpuSet fill halfwords", 3, 8 + 3, 2, 3, true},
    {"CpuFastSet copy", 2, 8 + 3, 4, 8, false},       {"CpuFastSet fill", 1, 8 + 2, 4, 8, true},
};

// The buffer as the console's BIOS leaves it: the units from the aligned
// source (byte k of the source holds k + 1) at the aligned destination,
// the guard everywhere else.
std::vector<uint8_t> expected_buffer(const Call& c) {
    std::vector<uint8_t> b(kBufferBytes, kGuard);
    const uint32_t source = c.source_offset & ~(c.unit - 1);
    const uint32_t dest = c.dest_offset & ~(c.unit - 1);
    for (uint32_t i = 0; i < c.count; ++i) {
        for (uint32_t k = 0; k < c.unit; ++k) {
            const uint32_t from = source + (c.fill ? 0 : i * c.unit) + k;
            b[dest + i * c.unit + k] = static_cast<uint8_t>(from + 1);
        }
    }
    return b;
}

enum class Mode { HighLevel, Bridge, Recompiled };

const char* mode_name(Mode m) {
    switch (m) {
        case Mode::HighLevel:
            return "high-level services";
        case Mode::Bridge:
            return "BIOS on the bridge";
        default:
            return "BIOS as compiled-in fragments";
    }
}

TEST(CpuSetAlignment, UnalignedCopiesAndFillsStayInTheAlignedDestinationInEveryBiosMode) {
    std::vector<uint8_t> rom;
    std::vector<uint8_t> bios;
    if (!qmtest::read_file_bytes(std::string(QM_GUEST_DIR) + "/cpu_set_align.bin", &rom) ||
        !qmtest::read_file_bytes(std::string(QM_GUEST_DIR) + "/bios.bin", &bios)) {
        GTEST_SKIP() << "guest images not built (arm-none-eabi tools missing?)";
    }
    bios.resize(0x4000);
    for (Mode mode : {Mode::HighLevel, Mode::Bridge, Mode::Recompiled}) {
        SCOPED_TRACE(mode_name(mode));
        qmtest::HeadlessMachine m;
        m.set_rom(rom);
        std::string error;
        ASSERT_TRUE(m.load_bios_file(std::string(QM_GUEST_DIR) + "/bios.bin", &error)) << error;
        m.boot(mode == Mode::HighLevel);
        std::unique_ptr<NativeRunner> runner;
        if (mode == Mode::Recompiled) {
            runner =
                std::make_unique<NativeRunner>(bios.data(), bios.size(), armv4t::FragmentForm::CompiledIn, 0);
            runner->install();
        }
        ASSERT_TRUE(m.run_frames(4));
        if (runner) {
            runner->uninstall();
            EXPECT_EQ(runner->compile_failures(), 0u) << runner->last_error().substr(0, 2000);
            EXPECT_GT(runner->native_entries(), 0u) << "the BIOS ran as fragments";
        }
        ASSERT_EQ(m.iwram32(0x03000000), 1u) << "the program did not finish its calls";
        for (uint32_t n = 0; n < kBuffersUsed; ++n) {
            SCOPED_TRACE(kCalls[n].name);
            const std::vector<uint8_t> want = expected_buffer(kCalls[n]);
            const uint8_t* got = m.bus().ewram + (kBuffers - kSource) + n * kBufferBytes;
            for (uint32_t k = 0; k < kBufferBytes; ++k) EXPECT_EQ(got[k], want[k]) << "byte +" << k;
        }
    }
}

}  // namespace
