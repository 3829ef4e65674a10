// How a start without --frames, --steps or a window flag runs: in the game
// window when there is a screen for it, otherwise as one headless frame; an
// explicit --window without a screen is refused instead of running on with an
// invisible window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kNoScreen = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="};

std::vector<std::string> demo_args() {
    return {"--rom", qmtest::guest_file("demo.gba"), "--bios", qmtest::guest_file("bios.bin")};
}

std::string demo_program() {
    return qmtest::session_program(QM_DEMO_PROGRAM);
}

TEST(WindowDefault, WithoutAScreenAPlainStartRunsOneHeadlessFrame) {
    qmtest::TempDir dir;
    qmtest::ProgramResult r = qmtest::run_program(demo_program(), demo_args(), dir, kNoScreen);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[tarnwick:runtime] no display for the game window"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("bios_loaded sha1="), std::string::npos) << r.out;  // not quiet
    EXPECT_NE(r.out.find(" frames_presented=0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" ppu_frames=1 "), std::string::npos) << r.out;
}

TEST(WindowDefault, WindowWithoutAScreenIsRefused) {
    qmtest::TempDir dir;
    std::vector<std::string> args = demo_args();
    args.push_back("--window");
    qmtest::ProgramResult r = qmtest::run_program(demo_program(), args, dir, kNoScreen);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("[tarnwick:runtime] --window: no display to open the game window on"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("final_pc="), std::string::npos) << r.out;
}

// With a screen (here SDL's dummy video driver, named by the user) the plain
// start is the quiet windowed session; the numbered frame dumps, which only
// the windowed loop writes, end it after one frame.
TEST(WindowDefault, WithAScreenAPlainStartOpensTheWindow) {
    qmtest::TempDir dir;
    const std::string dumps = dir.str("frames");
    fs::create_directories(dumps);
    qmtest::ProgramResult r = qmtest::run_program(
        demo_program(), demo_args(), dir,
        {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
         "TARNWICK_PRESENT_IN_PLACE=0", "TARNWICK_FRAMEDUMP_DIR=" + dumps, "TARNWICK_FRAMEDUMP_COUNT=1"});
    if (r.err.find("SDL2 is not available in this build") != std::string::npos)
        GTEST_SKIP() << "this build has no game window";
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("bios_loaded"), std::string::npos) << "a windowed start is quiet\n" << r.out;
    EXPECT_EQ(r.err.find("no display"), std::string::npos) << r.err;
    // The summary closes windowed runs too, even quiet ones.
    EXPECT_NE(r.out.find("\nfinal_pc=0x"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("pal_nonzero="), std::string::npos) << r.out;
    size_t pictures = 0;
    for (const auto& e : fs::directory_iterator(dumps)) pictures += e.path().extension() == ".png";
    EXPECT_EQ(pictures, 1u);
}

}  // namespace
