// The demo program itself with --window on a virtual X server: Shift+F1
// writes the ROM's .state1, F1 loads it, Escape ends the run with status 0;
// the state then starts a headless run with --load-state.
// Skips when Xvfb, xdotool or the program is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "debug_session/debug_client.h"
#include "support/program_copy.h"
#include "support/virtual_display.h"

using namespace std::chrono_literals;

namespace {

using qmtest::on_path;

// Reads the whole file as it stands at this moment. A file that cannot be opened gives an empty
// string, so a search in it simply finds nothing.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(DemoProgramWindow, SlotKeysAndEscape) {
    if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    const std::string program = QM_DEMO_PROGRAM;
    const std::string rom = std::string(QM_GUEST_DIR) + "/demo.gba";
    const std::string bios = std::string(QM_GUEST_DIR) + "/bios.bin";
    if (!qmtest::DemoProgram::available()) GTEST_SKIP() << "demo program or its files not built";

    qmtest::VirtualDisplay xvfb;
    const std::string display = xvfb.start("1024x768x24", {"-nolisten", "tcp"});
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";

    const auto dir =
        std::filesystem::temp_directory_path() / ("qm_demo_window_" + std::to_string(::getpid()));
    // A folder left by an earlier process with the same id could hold a demo.state1, which would
    // pass for one saved by this run.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(rom, dir / "demo.gba");
    std::filesystem::copy_file(bios, dir / "bios.bin");
    // Its own file here: what it remembers beside itself stays here.
    const std::string self = qmtest::place_program(program, dir);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Everything in the child happens after the fork, so the folder, the environment and the
        // redirected output leave the test process as it was. _exit ends the child without running
        // the test program's exit handlers; 126 and 127 then show up as the exit status checked
        // below.
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(126);
        execl(self.c_str(), self.c_str(), "--window", "--rom", "demo.gba", "--bios", "bios.bin",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // Gives the raw result of system, which is 0 only when xdotool itself succeeded. DISPLAY is
    // set in the command because the test process does not have it.
    auto xdo = [&](const std::string& args) {
        const std::string cmd = "DISPLAY=" + display + " xdotool " + args + " >/dev/null 2>&1";
        return std::system(cmd.c_str());
    };
    // Wait for the window, then type.
    bool found = false;
    // Up to 100 tries with 100 ms between them, so about ten seconds at least before giving up.
    for (int i = 0; i < 100 && !found; ++i) {
        found = xdo("search --name Quillmoor") == 0;
        if (!found) std::this_thread::sleep_for(100ms);
    }
    if (found) {
        // The key commands below name no window and go to whichever one has the focus, so the
        // focus must be set first.
        xdo("search --name Quillmoor windowfocus --sync");
        std::this_thread::sleep_for(300ms);
        xdo("key shift+F1");
        // F1 may only be typed once the state file is there, or the load could come before there
        // is anything to load. The wait is at most 50 x 50 ms = 2.5 s.
        for (int i = 0; i < 50 && !std::filesystem::exists(dir / "demo.state1"); ++i)
            std::this_thread::sleep_for(50ms);
        xdo("key F1");
        std::this_thread::sleep_for(300ms);
        xdo("key Escape");
    }
    int status = -1;
    // Polls for about ten seconds. On the last round the child is killed and reaped with a
    // blocking wait, so no process is left behind; status then reports a signal and the WIFEXITED
    // check fails. That is also how a run ends whose window never appeared, as no Escape was
    // typed.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(child, &status, WNOHANG) == child) break;
        std::this_thread::sleep_for(100ms);
        if (i == 99) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
    }
    xvfb.stop();

    // Read only after the child has ended, when its buffered output has reached the files.
    const std::string out = slurp(dir / "out.txt");
    const std::string err = slurp(dir / "err.txt");
    EXPECT_TRUE(found) << err;
    // The exit code on the next line has a meaning only when the program exited by itself.
    ASSERT_TRUE(WIFEXITED(status)) << "the program did not end by itself: " << err;
    EXPECT_EQ(WEXITSTATUS(status), 0) << err;
    EXPECT_TRUE(std::filesystem::exists(dir / "demo.state1"));
    // The path is relative because the child was started in dir with --rom demo.gba.
    EXPECT_NE(out.find("savestate_saved slot=1 path=\"demo.state1\""), std::string::npos) << out;
    EXPECT_NE(out.find("savestate_loaded slot=1 path=\"demo.state1\" pc=0x"), std::string::npos) << out;

    // The same state starts a headless run.
    if (std::filesystem::exists(dir / "demo.state1")) {
        // Run from the same folder so the relative names resolve; the quotes keep a path with
        // spaces in one piece. The frame count ends this run, so no key is needed.
        const std::string cmd =
            "cd '" + dir.string() + "' && '" + self +
            "' --rom demo.gba --bios bios.bin --no-window --frames 10 --load-state demo.state1"
            " > headless.txt 2> headless_err.txt";
        const int rc = std::system(cmd.c_str());
        const std::string headless = slurp(dir / "headless.txt");
        // system returns a wait status, not an exit code, so it has to be taken apart first.
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << slurp(dir / "headless_err.txt");
        EXPECT_NE(headless.find("savestate_loaded path=\"demo.state1\" pc=0x"), std::string::npos)
            << headless;
    }
    std::filesystem::remove_all(dir);
}

// Alt+Return into fullscreen and back on a virtual X server without a
// window manager: nothing there makes the window grow, and nothing tells
// SDL it is back, which kept reporting the screen's size. Back in its
// window the picture is laid out for the window's real size again (a
// layout for the whole screen showed it zoomed in and cut off, the bottom
// rows in the clear colour).
TEST(DemoProgramWindow, LeavingFullscreenLaysThePictureOutForTheWindowAgain) {
    if (!on_path("Xvfb") || !on_path("xdotool") || !on_path("xwd") || !on_path("convert"))
        GTEST_SKIP() << "Xvfb, xdotool, xwd or ImageMagick is not installed";
    const std::string program = QM_DEMO_PROGRAM;
    const std::string rom = std::string(QM_GUEST_DIR) + "/demo.gba";
    const std::string bios = std::string(QM_GUEST_DIR) + "/bios.bin";
    if (!qmtest::DemoProgram::available()) GTEST_SKIP() << "demo program or its files not built";

    qmtest::VirtualDisplay xvfb;
    const std::string display = xvfb.start("1280x1024x24", {"-nolisten", "tcp"});
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    const auto dir =
        std::filesystem::temp_directory_path() / ("qm_demo_fullscreen_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string self = qmtest::place_program(program, dir);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(126);
        execl(self.c_str(), self.c_str(), "--window", "--scale", "2", "--rom", rom.c_str(), "--bios",
              bios.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Returns what the command printed on standard output, or an empty string when it printed
    // nothing or could not be started. The command's exit status is not looked at.
    auto run = [&](const std::string& command) {
        const std::string cmd = "DISPLAY=" + display + " " + command;
        std::string text;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[256];
            while (fgets(buf, sizeof buf, p)) text += buf;
            pclose(p);
        }
        return text;
    };
    // Waits up to 200 x 50 ms = 10 s for text in the child's output. from is a byte offset into
    // out.txt, with which a caller can leave out matches from earlier in the run.
    auto output_has = [&](const std::string& text, size_t from = 0) {
        for (int i = 0; i < 200; ++i) {
            if (slurp(dir / "out.txt").find(text, from) != std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    };
    // The colour of a pixel of the window's picture, as "srgb(r,g,b)".
    std::string window;
    // Dumps the window from the X server and lets convert print one pixel, so x and y count in
    // window pixels, not in the 240x160 picture. window must hold the id before the first call.
    auto pixel = [&](int x, int y) {
        return run("xwd -silent -id " + window + " | convert xwd:- -format '%[pixel:p{" + std::to_string(x) +
                   "," + std::to_string(y) + "}]' info:");
    };
    // At --scale 2 the 240x160 picture fills a 480x320 window. The same text is expected at the
    // start and again after fullscreen.
    const std::string whole = "window=480x320 viewport=0,0 240x160 logical=240x160 layout=0,0 480x320";
    for (int i = 0; i < 100 && window.empty(); ++i) {
        // The id is pasted into later shell commands, where a trailing newline would cut the
        // command in two, so it is stripped.
        window = run("xdotool search --name Quillmoor 2>/dev/null | head -n 1");
        while (!window.empty() && window.back() == '\n') window.pop_back();
        if (window.empty()) std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(window.empty()) << slurp(dir / "err.txt");
    ASSERT_TRUE(output_has(whole)) << slurp(dir / "out.txt");
    const std::string clear = "srgb(7,11,20)";
    // Row 310 of 320 lies in the bottom rows. It must differ from the clear colour now, or finding
    // another colour there after fullscreen would prove nothing.
    const std::string bottom_before = pixel(10, 310);
    EXPECT_NE(bottom_before, clear);
    run("xdotool windowfocus --sync " + window + " key alt+Return");
    ASSERT_TRUE(output_has("host_window: fullscreen-borderless")) << slurp(dir / "out.txt");
    // The layout for the whole screen has to be in place before the second Alt+Return, since that
    // is the layout the window must get rid of.
    ASSERT_TRUE(output_has("window=1280x1024")) << slurp(dir / "out.txt");
    run("xdotool windowfocus --sync " + window + " key alt+Return");
    ASSERT_TRUE(output_has("host_window: windowed")) << slurp(dir / "out.txt");
    // The layout line from the start of the run reads the same, so the search below begins at the
    // switch back to the window.
    const size_t back = slurp(dir / "out.txt").find("host_window: windowed");
    EXPECT_TRUE(output_has("host_window: presentation drawable=480x320 output=480x320 " + whole, back))
        << slurp(dir / "out.txt");
    // Asks the X server for the size instead of trusting the program's own report. tr joins the
    // two lines into one string.
    EXPECT_EQ(run("xwininfo -id " + window + " | grep -E 'Width|Height' | tr -d ' \\n'"),
              "Width:480Height:320");
    // The bottom rows show the picture again, not the clear colour.
    std::string bottom_after;
    // The picture may reach the screen later than the line in the output, so the pixel is read up
    // to 40 times until it is no longer the clear colour.
    for (int i = 0; i < 40 && (bottom_after = pixel(10, 310)) == clear; ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(bottom_after, clear);

    run("xdotool windowfocus --sync " + window + " key Escape");
    int status = -1;
    for (int i = 0; i < 100; ++i) {
        if (waitpid(child, &status, WNOHANG) == child) break;
        std::this_thread::sleep_for(100ms);
        if (i == 99) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
    }
    xvfb.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(dir / "err.txt");
    std::filesystem::remove_all(dir);
}

// Under forced interpretation the window steps the guest as the headless
// loop does, one interpreted instruction at a time: the same frames leave
// the same account of the code that took the interpreter bridge instead.
TEST(DemoProgramWindow, ForcedInterpretationStepsTheGuestAsTheHeadlessLoopDoes) {
    if (!on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    if (!qmtest::DemoProgram::available()) GTEST_SKIP() << "demo program or its files not built";
    qmtest::VirtualDisplay xvfb;
    const std::string display = xvfb.start("1024x768x24", {"-nolisten", "tcp"});
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    // Runs the program to its end, with a minute's limit, and returns its output from
    // self_heal_coverage= to the end of that line. When the text is missing the result is empty.
    // When no newline follows, the length is huge and substr stops at the end of the output.
    auto coverage = [](const std::vector<std::string>& args, const std::vector<std::string>& env) {
        qmtest::DemoProgram program;
        program.start(args, env);
        EXPECT_EQ(program.wait_exit(60000), 0) << program.out() << program.err();
        const std::string out = program.out();
        const size_t at = out.find("self_heal_coverage=");
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    const std::string headless = coverage({"--no-window", "--frames", "30"}, {"TARNWICK_FORCE_INTERP=1"});
    // Same frame count and same forced interpretation as the headless run, so the window is what
    // differs.
    const std::string windowed =
        coverage({"--window", "--frames", "30"}, {"TARNWICK_FORCE_INTERP=1", "DISPLAY=" + display,
                                                 "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});
    // Two runs that both lack the line would compare equal as empty strings, so one of them is
    // checked first.
    EXPECT_FALSE(headless.empty());
    EXPECT_EQ(windowed, headless);
}
