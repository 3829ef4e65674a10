// The program started without a display (neither DISPLAY nor
// WAYLAND_DISPLAY) with its ROM and BIOS remembered: the start says what it
// could not open, the launcher or the game window, and how to run headless;
// it names --window only when the user gave it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_runner.h"

namespace {

using qmtest::guest_file;

TEST(NoDisplay, TheStartSaysWhatItCouldNotOpenAndHowToRunHeadless) {
    const std::string game_window =
        "[tarnwick:runtime] no display to open the game window on (neither DISPLAY nor WAYLAND_DISPLAY is "
        "set); to run headless, start with --no-window --frames N\n";
    const std::string launcher = "[launcher] no screen to show the launcher on";
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* no_launcher;  // TARNWICK_NO_LAUNCHER
        bool tries_launcher;
        std::string line;
    } cases[] = {
        {"no arguments", {}, "", true, game_window},
        {"only --launcher", {"--launcher"}, "", true, game_window},
        {"launcher turned off", {}, "1", false, game_window},
        {"--window given",
         {"--window"},
         "1",
         false,
         "[tarnwick:runtime] --window: no display to open the game window on (neither DISPLAY nor "
         "WAYLAND_DISPLAY is set); use --no-window for a headless run\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qmtest::TempDir dir;
        dir.write("rom.cfg", guest_file("demo.gba") + "\n");
        dir.write("bios.cfg", guest_file("bios.bin") + "\n");
        const qmtest::ProgramResult r =
            qmtest::run_program(qmtest::session_program("quillmoor-demo"), c.args, dir,
                                {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=dummy",
                                 std::string("TARNWICK_NO_LAUNCHER=") + c.no_launcher});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(launcher) != std::string::npos, c.tries_launcher) << r.err;
        // One line says it; nothing else names an option nobody gave.
        EXPECT_EQ(r.err.find("no display"), r.err.rfind("no display")) << r.err;
        if (c.args.empty() || c.args.front() != "--window") {
            EXPECT_EQ(r.err.find("--window:"), std::string::npos) << r.err;
        }
    }
    // What the line says runs.
    qmtest::TempDir dir;
    dir.write("rom.cfg", guest_file("demo.gba") + "\n");
    dir.write("bios.cfg", guest_file("bios.bin") + "\n");
    const qmtest::ProgramResult r =
        qmtest::run_program(qmtest::session_program("quillmoor-demo"), {"--no-window", "--frames", "3"}, dir,
                            {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "TARNWICK_NO_LAUNCHER="});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("ppu_frames=3 "), std::string::npos) << r.out;
}

}  // namespace
