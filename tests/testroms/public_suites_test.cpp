// Public CPU test suites run on the interpreter bridge, read the way their
// README says: jsmolka's register verdict at the idle loop, FuzzARM's EWRAM
// record and pass screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>

#include "headless_machine.h"
#include "png_reader.h"
#include "runtime/runtime.h"

namespace {

const std::string kShared = QM_SHARED_DIR;
const std::string kSuites = kShared + "/testroms";

struct SuiteRom {
    const char* name;
    const char* rom;  // relative to the test-ROM folder
    uint32_t frames;
    int verdict_reg;         // register that holds 0 on a pass, or -1
    bool fuzzarm;            // EWRAM record instead of a register
    const char* pass_frame;  // reference picture of the pass screen, or null
    uint32_t verdict = 0;    // what the verdict register ends with here
};

const SuiteRom kRoms[] = {
    {"jsmolka_arm", "jsmolka-gba-tests/arm/arm.gba", 60, 12, false,
     "jsmolka-gba-tests/peer_mgba-0.10.1/all_tests_passed.png"},
    {"jsmolka_thumb", "jsmolka-gba-tests/thumb/thumb.gba", 60, 7, false,
     "jsmolka-gba-tests/peer_mgba-0.10.1/all_tests_passed.png"},
    // This bus stores exactly one byte for a byte store in every memory and
    // keeps the upper 32 KiB of each VRAM window hidden instead of mirroring
    // the sprite tiles there; the ROM checks the console's mirror first, in
    // its test 5, and stops on it.
    {"jsmolka_memory", "jsmolka-gba-tests/memory/memory.gba", 60, 12, false, nullptr, 5},
    {"fuzzarm_arm_dataprocessing", "fuzzarm/ARM_DataProcessing.gba", 1000, -1, true,
     "fuzzarm/Screenshots/Passed.png"},
    {"fuzzarm_arm_any", "fuzzarm/ARM_Any.gba", 1000, -1, true, "fuzzarm/Screenshots/Passed.png"},
    {"fuzzarm_thumb_dataprocessing", "fuzzarm/THUMB_DataProcessing.gba", 1000, -1, true,
     "fuzzarm/Screenshots/Passed.png"},
    {"fuzzarm_thumb_any", "fuzzarm/THUMB_Any.gba", 1000, -1, true, "fuzzarm/Screenshots/Passed.png"},
    {"fuzzarm_all", "fuzzarm/FuzzARM.gba", 1000, -1, true, "fuzzarm/Screenshots/Passed.png"},
};

// FuzzARM's failure record at 0x02000000: marker, opcode text, then the
// inputs, the results and the expected results, in words.
std::string fuzzarm_record(qmtest::HeadlessMachine& m) {
    std::string text;
    for (uint32_t a = 0x02000004; a < 0x0200000C; ++a) {
        const char c = static_cast<char>(m.ewram32(a & ~3u) >> (8 * (a & 3)));
        if (c >= 0x20 && c < 0x7F) text += c;
    }
    char line[320];
    auto w = [&](uint32_t off) { return m.ewram32(0x02000000 + off); };
    std::snprintf(line, sizeof line,
                  "marker %08X opcode \"%s\"\n  in:  r0 %08X r1 %08X r2 %08X cpsr %08X\n"
                  "  got: r3 %08X r4 %08X cpsr %08X\n  expected: r3 %08X r4 %08X cpsr %08X",
                  w(0), text.c_str(), w(0x10), w(0x14), w(0x18), w(0x1C), w(0x20), w(0x24), w(0x2C), w(0x30),
                  w(0x34), w(0x3C));
    return line;
}

class PublicSuite : public ::testing::TestWithParam<SuiteRom> {};

TEST_P(PublicSuite, Passes) {
    const SuiteRom& s = GetParam();
    const std::string rom_path = kSuites + "/" + s.rom;
    if (!std::filesystem::exists(rom_path)) GTEST_SKIP() << "public test ROMs not present at " << kSuites;

    qmtest::HeadlessMachine m;
    std::string error;
    ASSERT_TRUE(m.load_rom_file(rom_path, &error)) << error;
    // The jsmolka failure path divides through the BIOS; the project's own
    // image with the high-level services covers it.
    m.load_bios_file(std::string(QM_GUEST_DIR) + "/bios.bin", &error);
    m.boot(true);

    uint32_t w = 0, h = 0;
    std::vector<uint8_t> want;
    const bool have_picture =
        s.pass_frame != nullptr && qmtest::read_png_rgb24(kSuites + "/" + s.pass_frame, &w, &h, &want);
    if (have_picture) {
        ASSERT_EQ(w, 240u);
        ASSERT_EQ(h, 160u);
    }

    if (s.fuzzarm) {
        // The verdict is final once the pass screen shows (the ROM then idles)
        // or a failure record is written (the ROM then waits for a key), so
        // the run stops there rather than at the full frame count.
        constexpr uint32_t kChunk = 20;
        uint32_t ran = 0;
        while (ran < s.frames) {
            const uint32_t n = std::min(kChunk, s.frames - ran);
            ASSERT_TRUE(m.run_frames(n)) << "guest stopped reaching VBlank after frame " << ran;
            ran += n;
            if (m.ewram32(0x02000000) != 0) break;
            if (have_picture && qmtest::frame_mismatches(m.frame(), want.data(), want.size() / 3) == 0) break;
        }
        EXPECT_EQ(m.ewram32(0x02000000), 0u)
            << "failure record after " << ran << " frames: " << fuzzarm_record(m);
    } else {
        ASSERT_TRUE(m.run_frames(s.frames)) << "guest stopped reaching VBlank";
    }
    if (s.verdict_reg >= 0) {
        EXPECT_EQ(g_cpu.R[s.verdict_reg], s.verdict) << "first failing test number in r" << s.verdict_reg;
    }
    if (have_picture) {
        EXPECT_EQ(qmtest::frame_mismatches(m.frame(), want.data(), want.size() / 3), 0u)
            << "frame differs from the pass screen";
    }
}

INSTANTIATE_TEST_SUITE_P(Roms, PublicSuite, ::testing::ValuesIn(kRoms),
                         [](const ::testing::TestParamInfo<SuiteRom>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

namespace {

// nba-hw-test ROMs that time the timers, the interrupt delay and the halt:
// each must get as far as printing its result table ("total: N") in both BIOS
// modes. Their verdicts are cycle-exact and not expected to pass here.
struct PrintingRom {
    const char* name;
    const char* rom;
};

const PrintingRom kPrintingRoms[] = {
    {"timer_reload", "nba-hw-test/timer/reload/reload.gba"},
    {"timer_start_stop", "nba-hw-test/timer/start-stop/start-stop.gba"},
    {"irq_delay", "nba-hw-test/irq/irq-delay/irq-delay.gba"},
    {"haltcnt", "nba-hw-test/haltcnt/haltcnt.gba"},
};

class TimingRomPrints : public ::testing::TestWithParam<std::tuple<PrintingRom, bool>> {};

TEST_P(TimingRomPrints, PrintsItsResults) {
    const PrintingRom& r = std::get<0>(GetParam());
    const std::string rom_path = kSuites + "/" + r.rom;
    if (!std::filesystem::exists(rom_path)) GTEST_SKIP() << "public test ROMs not present at " << kSuites;
    qmtest::HeadlessMachine m;
    std::string error;
    ASSERT_TRUE(m.load_rom_file(rom_path, &error)) << error;
    if (!m.load_bios_file(std::string(QM_GUEST_DIR) + "/bios.bin", &error)) {
        GTEST_SKIP() << "the project's BIOS image was not built: " << error;
    }
    m.boot(std::get<1>(GetParam()));
    ASSERT_TRUE(m.run_frames(30)) << "guest stopped reaching VBlank";
    const std::string text = m.console_text();
    EXPECT_NE(text.find("total:"), std::string::npos) << "console shows: \"" << text << "\"";
}

INSTANTIATE_TEST_SUITE_P(Nba, TimingRomPrints,
                         ::testing::Combine(::testing::ValuesIn(kPrintingRoms), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<PrintingRom, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_high_level" : "_own_bios");
                         });

}  // namespace
