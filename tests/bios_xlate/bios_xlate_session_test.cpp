// The recompiled BIOS in a whole session: a program edition built with the
// synthetic BIOS's fragments runs the demo ROM from power-on. The reset path
// runs natively and starts the cartridge; the demo's VBlank waits and its
// interrupts go through the recompiled SWI dispatcher, wait service and IRQ
// entry. Its picture equals the one the project's BIOS gives, and the
// start-up lines and the coverage report name the BIOS mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_runner.h"

namespace {

TEST(BiosXlateSession, DemoRunsOnTheRecompiledBios) {
    qmtest::TempDir dir;
    const std::string rom = qmtest::guest_file("demo.gba");
    const std::string native_png = dir.str("native.png"), project_png = dir.str("project.png");
    qmtest::ProgramResult r =
        qmtest::run_program(QM_BIOS_XLATE_PROGRAM,
                            {"--rom", rom, "--bios", qmtest::guest_file("bios_xlate_bios.bin"), "--no-window",
                             "--frames", "120", "--dump-png", native_png},
                            dir, {"TARNWICK_COVERAGE_JSON=" + dir.str("coverage.json")});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("bios_backend=LLE (recompiled BIOS)\n"), std::string::npos);
    EXPECT_NE(r.out.find("bios_code=recompiled ("), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bios_boot=LLE (real intro)"), std::string::npos);
    EXPECT_NE(r.out.find(" ppu_frames=120 "), std::string::npos) << r.out;
    const std::string coverage = qmtest::TempDir::read(dir.str("coverage.json"));
    EXPECT_NE(coverage.find("\"bios_mode\":\"recompiled\""), std::string::npos) << coverage;

    qmtest::TempDir other;
    qmtest::ProgramResult p =
        qmtest::run_program(QM_DEMO_PROGRAM_FILE,
                            {"--rom", rom, "--bios", qmtest::guest_file("bios.bin"), "--no-window",
                             "--frames", "120", "--dump-png", project_png},
                            other);
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_NE(p.out.find("bios_code=interpreted (no native BIOS fragments in this build)\n"),
              std::string::npos);
    const std::string picture = qmtest::TempDir::read(native_png);
    ASSERT_GT(picture.size(), 1000u) << "no frame dump";
    EXPECT_EQ(picture, qmtest::TempDir::read(project_png));
}

}  // namespace
