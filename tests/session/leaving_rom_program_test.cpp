// Public ROMs whose interrupt handlers leave without returning to the code
// they interrupted, or that branch into ARM code at a pc with bit 1 set, run
// by the real program for their frames on the interpreter bridge, under
// forced interpretation and with the misses compiled at run time: the run
// ends normally every time, with no abort and no unwinding past the host
// loop. Their verdicts are the cycle model's affair. The project's own
// recursion program runs the same ways.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"

namespace {

const std::string kSuites = std::string(QM_SHARED_DIR) + "/testroms";

struct LeavingRom {
    const char* name;
    const char* rom;
};

class LeavingRomProgram : public ::testing::TestWithParam<LeavingRom> {};

TEST_P(LeavingRomProgram, RunsItsFramesInEveryMode) {
    const LeavingRom& s = GetParam();
    const std::string rom = kSuites + "/" + s.rom;
    if (!std::filesystem::exists(rom)) GTEST_SKIP() << "public test ROMs not present at " << kSuites;
    const std::string program = qmtest::test_program((std::string("qm_edition_") + s.name).c_str());
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "no test edition built for " << s.name;
    qmtest::TempDir dir;
    const std::vector<qmtest::RunMode> modes = qmtest::run_modes(dir);
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        const qmtest::ProgramResult r = qmtest::run_program(
            program, {"--rom", rom, "--bios", qmtest::guest_file("bios.bin"), "--no-window", "--frames", "300"},
            dir, m.env);
        ASSERT_EQ(r.status, 0) << r.err.substr(0, 3000);
        EXPECT_NE(r.out.find("\nfinal_pc=0x"), std::string::npos) << r.out.substr(0, 2000);
        EXPECT_NE(r.out.find("ppu_frames="), std::string::npos);
        EXPECT_NE(r.out.find("nesting_call_limit=1000 "), std::string::npos) << r.out.substr(0, 2000);
        EXPECT_EQ(r.err.find("Undefined"), std::string::npos) << r.err.substr(0, 3000);
        EXPECT_EQ(r.err.find("compile FAILED"), std::string::npos) << r.err.substr(0, 3000);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Public, LeavingRomProgram,
    ::testing::Values(LeavingRom{"alyosha_bl_irq_r14", "alyosha-gba-tests/irq/BL_IRQ_R14.gba"},
                      LeavingRom{"alyosha_irq_sub", "alyosha-gba-tests/irq/IRQ_sub.gba"},
                      LeavingRom{"alyosha_irq_sub_slow", "alyosha-gba-tests/irq/IRQ_sub_slow.gba"},
                      LeavingRom{"alyosha_prefetcher_branch_thumb_arm_3",
                                 "alyosha-gba-tests/prefetcher/prefetcher_branch_thumb_arm_3.gba"},
                      LeavingRom{"nba_ram_access_timing", "nba-hw-test/ppu/ram-access-timing/ram-access-timing.gba"},
                      LeavingRom{"nba_status_irq_dma", "nba-hw-test/ppu/status-irq-dma/status-irq-dma.gba"}),
    [](const ::testing::TestParamInfo<LeavingRom>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

long long number_after(const std::string& text, const std::string& key) {
    const size_t at = text.find(key + "=");
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + key.size() + 1);
}

// The project's own recursion a million deep, then a main loop that counts
// frames into the backdrop colour: on the bridge and compiled at run time it
// ends at the same pc with the same picture; compiled code unwinds to the
// host loop where the native stack would have run out.
TEST(NestingProgram, RecursionAMillionDeepEndsAlikeInEveryMode) {
    const std::string program = qmtest::test_program("qm_edition_nesting");
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "no nesting edition built (no guest toolchain)";
    qmtest::TempDir dir;
    const struct {
        const char* mode;
        const char* png;
        std::vector<std::string> env;
    } modes[] = {
        {"bridge", "bridge.png", {}},
        {"run-time overlays", "overlays.png", qmtest::overlay_env(dir)},
    };
    std::string final_pc, picture;
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        const qmtest::ProgramResult r = qmtest::run_program(
            program,
            {"--rom", qmtest::guest_file("nesting.bin"), "--bios", qmtest::guest_file("bios.bin"), "--no-window",
             "--frames", "600", "--dump-png", m.png},
            dir, m.env);
        ASSERT_EQ(r.status, 0) << r.err.substr(0, 3000);
        const size_t at = r.out.find("\nfinal_pc=0x");
        ASSERT_NE(at, std::string::npos) << r.out.substr(0, 2000);
        const std::string pc = r.out.substr(at + 12, 8);
        const std::string png = qmtest::TempDir::read(dir.str(m.png));
        ASSERT_FALSE(png.empty());
        if (final_pc.empty()) {
            final_pc = pc;
            picture = png;
        } else {
            EXPECT_EQ(pc, final_pc);
            EXPECT_TRUE(png == picture) << "the final pictures differ";
        }
        if (m.env.size() > 1) {
            EXPECT_GT(number_after(r.out, "healed_native"), 0) << r.out.substr(0, 3000);
            EXPECT_GE(number_after(r.out, "nesting_unwinds"), 500) << r.out.substr(0, 3000);
        }
    }
}

}  // namespace
