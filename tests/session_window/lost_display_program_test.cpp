// The key check program in its game window on a virtual X server, and the
// display lost under it: the server ends, the program's connection is killed
// from outside (xdotool windowkill, which is XKillClient) or its window is
// destroyed from outside (xdotool windowclose, which is XDestroyWindow). The
// session ends through its own shutdown all the same: within a few seconds,
// with status 1, one line that names the display and what happened, the
// summary, and the battery save written at the end. With present-in-place on
// and off, and with the observe server. Skips when Xvfb, xdotool or the
// guest programs are missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "session/keys_program.h"
#include "support/virtual_display.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using qmtest::TempDir;

const std::string kOldSave(32768, '\x5A');

enum class Loss { ServerEnds, ConnectionKilled, WindowDestroyed };

struct LostDisplayCase {
    const char* name;
    Loss loss;
    bool present_in_place;
    bool observe;
};

// Every line of text that contains what.
std::vector<std::string> lines_with(const std::string& text, const std::string& what) {
    std::vector<std::string> found;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.find(what) != std::string::npos) found.push_back(line);
        start = end + 1;
    }
    return found;
}

void PrintTo(const LostDisplayCase& c, std::ostream* os) {
    *os << c.name;
}

class LostDisplay : public ::testing::TestWithParam<LostDisplayCase> {};

TEST_P(LostDisplay, EndsTheSessionThroughItsOwnShutdown) {
    const LostDisplayCase& c = GetParam();
    if (!qmtest::on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed: no virtual display for the window";
    if (!qmtest::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed: no way to find the window";
    if (!fs::exists(qmtest::keys_program()) || !fs::exists(qmtest::guest_file("keys_check.bin")) ||
        !fs::exists(qmtest::guest_file("bios.bin")))
        GTEST_SKIP() << "the key check program or its guest files are not built";
    qmtest::VirtualDisplay xvfb;
    const std::string display = xvfb.start("640x480x24", {"-nolisten", "tcp"});
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";

    TempDir dir;
    dir.write("keys.sav", kOldSave);
    std::vector<std::string> args = {"--window"};
    if (c.observe) args.insert(args.end(), {"--tcp-observe", std::to_string(qmtest::free_port())});
    const pid_t pid = qmtest::start_keys_program(
        dir, args,
        {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
         std::string("TARNWICK_PRESENT_IN_PLACE=") + (c.present_in_place ? "1" : "0")});
    const auto out = [&] { return TempDir::read(dir.str("out.txt")); };
    const auto err = [&] { return TempDir::read(dir.str("err.txt")); };

    // The window is shown (SDL makes and drops a hidden one first) and the
    // game has presented frames into it for a while.
    std::string window;
    const bool shown = qmtest::wait_for([&] {
        window = qmtest::command_output("DISPLAY=" + display + " xdotool search --onlyvisible --pid " +
                          std::to_string(pid) + " 2>/dev/null");
        window = window.substr(0, window.find('\n'));
        return !window.empty() && out().find("host_window: presentation ") != std::string::npos;
    });
    if (!shown) ::kill(pid, SIGKILL);
    ASSERT_TRUE(shown) << out() << err();
    // While the game writes its save, the loop flushes it every 60 frames,
    // about a second, counted from the first: the old image put back half
    // way between two of those flushes, just before the loss, is replaced
    // only by the flush of the shutdown.
    std::this_thread::sleep_for(2500ms);
    ASSERT_EQ(err().find("present-in-place ON") != std::string::npos, c.present_in_place) << err();
    dir.write("keys.sav", kOldSave);
    std::string expected;
    switch (c.loss) {
        case Loss::ServerEnds:
            xvfb.stop();
            expected =
                "host_window: the display " + display + " is gone (X connection broken); ending the session";
            break;
        case Loss::ConnectionKilled:
            qmtest::command_output("DISPLAY=" + display + " xdotool windowkill " + window + " 2>&1");
            expected =
                "host_window: the display " + display + " is gone (X connection broken); ending the session";
            break;
        case Loss::WindowDestroyed:
            qmtest::command_output("DISPLAY=" + display + " xdotool windowclose " + window + " 2>&1");
            expected =
                "host_window: the display " + display + " refused a request of the game window (X error ";
            break;
    }
    const int status = qmtest::wait_end(pid, 5000);
    const std::string e = err();
    const std::string o = out();
    EXPECT_EQ(status, 1) << "the exit status; 1000 plus the signal that ended it, -1 when it did not end\n"
                         << o << e;

    const std::vector<std::string> said = lines_with(e, "host_window: the display " + display);
    EXPECT_EQ(said.size(), 1u) << e;
    if (!said.empty()) {
        EXPECT_EQ(said[0].rfind(expected, 0), 0u) << said[0];
        EXPECT_NE(said[0].find("; ending the session"), std::string::npos) << said[0];
    }
    // Not Xlib's own last words.
    EXPECT_EQ(e.find("X connection to"), std::string::npos) << e;
    EXPECT_EQ(e.find("X Error of failed request"), std::string::npos) << e;

    // The summary a windowed run prints at its end.
    EXPECT_EQ(lines_with(o, "final_pc=").size(), 1u) << o;
    EXPECT_EQ(lines_with(o, "nesting_call_limit=").size(), 1u) << o;
    EXPECT_EQ(lines_with(o, "self_heal_coverage=").size(), 1u) << o;

    const std::string save = TempDir::read(dir.str("keys.sav"));
    ASSERT_EQ(save.size(), kOldSave.size());
    EXPECT_NE(save, kOldSave) << "the save on the disk is still the old one";
    EXPECT_EQ(save[1], '\xA5') << "the program's mark";
}

INSTANTIATE_TEST_SUITE_P(
    Losses, LostDisplay,
    ::testing::Values(LostDisplayCase{"ServerEnds", Loss::ServerEnds, true, false},
                      LostDisplayCase{"ServerEndsLoopPresents", Loss::ServerEnds, false, false},
                      LostDisplayCase{"ServerEndsObserved", Loss::ServerEnds, true, true},
                      LostDisplayCase{"ConnectionKilled", Loss::ConnectionKilled, true, false},
                      LostDisplayCase{"ConnectionKilledLoopPresents", Loss::ConnectionKilled, false, false},
                      LostDisplayCase{"ConnectionKilledObservedLoopPresents", Loss::ConnectionKilled, false,
                                      true},
                      LostDisplayCase{"WindowDestroyed", Loss::WindowDestroyed, true, false},
                      LostDisplayCase{"WindowDestroyedLoopPresents", Loss::WindowDestroyed, false, false}),
    [](const ::testing::TestParamInfo<LostDisplayCase>& info) { return std::string(info.param.name); });

}  // namespace
