// The demo program's game window on a virtual X server, driven by xdotool:
// the hotkeys the launcher shows by default work (Keypad + and Keypad - move
// the volume, F shows the frames-per-second readout in the title bar, as
// UTF-8 and as Latin-1), and a scale too large for the screen opens the
// largest window that fits. Skips when Xvfb, xdotool, xprop or the program
// is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/program_copy.h"
#include "support/scratch_dir.h"
#include "support/virtual_display.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

bool tools_missing() {
    return !qmtest::on_path("Xvfb") || !qmtest::on_path("xdotool") || !qmtest::on_path("xprop") ||
           !fs::exists(QM_DEMO_PROGRAM) || !fs::exists(std::string(QM_GUEST_DIR) + "/demo.gba");
}

bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds limit = 10s) {
    for (auto waited = 0ms; waited < limit; waited += 50ms) {
        if (ready()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return ready();
}

// The demo in its game window, in a scratch folder of its own, on display.
class DemoWindow {
public:
    DemoWindow(const std::string& display, const std::vector<std::string>& args,
               const std::vector<std::string>& env)
        : display_(display) {
        fs::copy_file(std::string(QM_GUEST_DIR) + "/demo.gba", dir_.path() / "demo.gba");
        fs::copy_file(std::string(QM_GUEST_DIR) + "/bios.bin", dir_.path() / "bios.bin");
        const std::string self = qmtest::place_program(QM_DEMO_PROGRAM, dir_.path());
        pid_ = fork();
        if (pid_ != 0) return;
        if (chdir(dir_.str().c_str()) != 0) _exit(126);
        if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(126);
        // A plain C locale, under which the window library writes no UTF-8
        // title of its own.
        setenv("LC_ALL", "C", 1);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<const char*> argv{self.c_str(), "--window", "--rom", "demo.gba", "--bios", "bios.bin"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        execv(self.c_str(), const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    ~DemoWindow() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    const qmtest::TempDir& dir() const { return dir_; }
    std::string err() const { return qmtest::TempDir::read(dir_.str("err.txt")); }

    // The window's id once it has appeared and has the keyboard focus. Only a
    // window that is shown counts: SDL makes and drops a hidden one first, and
    // a search that came early could name it.
    bool focus() {
        wait_until([&] {
            window_ = qmtest::command_output(xdo("search --onlyvisible --pid " + std::to_string(pid_)));
            const size_t nl = window_.find('\n');
            if (nl != std::string::npos) window_.erase(nl);
            return !window_.empty();
        });
        if (window_.empty()) return false;
        std::system((xdo("windowfocus --sync " + window_) + " >/dev/null 2>&1").c_str());
        std::this_thread::sleep_for(300ms);
        return true;
    }
    void key(const std::string& name) const {
        std::system((xdo("key " + name) + " >/dev/null 2>&1").c_str());
    }
    std::string properties() const {
        return qmtest::command_output("DISPLAY=" + display_ + " xprop -id " + window_ + " WM_NAME _NET_WM_NAME");
    }
    std::string geometry() const { return qmtest::command_output(xdo("getwindowgeometry " + window_)); }
    // Ends the run with Escape; its exit status, or -1 when it did not end.
    int quit() {
        key("Escape");
        int status = 0;
        if (!wait_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    std::string xdo(const std::string& args) const { return "DISPLAY=" + display_ + " xdotool " + args; }

    qmtest::TempDir dir_;
    std::string display_;
    std::string window_;
    pid_t pid_ = -1;
};

// The samples the disk audio driver wrote from byte offset on, as 16-bit
// values, and whether any of them is not silence.
bool sound_after(const fs::path& file, uintmax_t offset) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    int16_t sample = 0;
    while (in.read(reinterpret_cast<char*>(&sample), sizeof sample))
        if (sample != 0) return true;
    return false;
}

uintmax_t size_of(const fs::path& file) {
    std::error_code ec;
    const uintmax_t n = fs::file_size(file, ec);
    return ec ? 0 : n;
}

// The defaults the launcher shows, in the game: Keypad + turns the demo's
// tune up from silence, Keypad - turns it back down, and F shows and hides
// the readout in the title bar, in both of the window's names.
TEST(WindowKeysProgram, TheDefaultHotkeysTheLauncherShowsWork) {
    if (tools_missing()) GTEST_SKIP() << "Xvfb, xdotool, xprop or the demo program is missing";
    qmtest::VirtualDisplay xvfb;
    const std::string display = xvfb.start("1024x768x24", {"-nolisten", "tcp"});
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    qmtest::TempDir audio_dir;
    const fs::path audio = audio_dir.path() / "audio.raw";
    DemoWindow demo(display, {"--volume", "0"},
                    {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio.string()});
    ASSERT_TRUE(demo.focus()) << demo.err();

    // Volume 0: what reaches the device is silence.
    ASSERT_TRUE(wait_until([&] { return size_of(audio) > 32768; })) << demo.err();
    EXPECT_FALSE(sound_after(audio, 0));
    const uintmax_t before_up = size_of(audio);
    demo.key("KP_Add");
    EXPECT_TRUE(wait_until([&] { return sound_after(audio, before_up); }))
        << "Keypad + left the volume at 0\n"
        << demo.err();
    demo.key("KP_Subtract");
    // Once what was mixed before the key has played, silence again.
    std::this_thread::sleep_for(1500ms);
    const uintmax_t after_down = size_of(audio);
    std::this_thread::sleep_for(1000ms);
    EXPECT_GT(size_of(audio), after_down);
    EXPECT_FALSE(sound_after(audio, after_down)) << "Keypad - did not bring the volume back to 0";

    EXPECT_NE(demo.properties().find("_NET_WM_NAME(UTF8_STRING) = \"Quillmoor demo\"\n"), std::string::npos)
        << demo.properties();
    // The two names are two properties, which the window system changes one
    // after the other: each is waited for.
    const auto readouts = [](const std::string& names) {
        return (names.find("_NET_WM_NAME(UTF8_STRING) = \"Quillmoor demo \xE2\x80\x94 ") != std::string::npos) +
               (names.find("WM_NAME(STRING) = \"Quillmoor demo - ") != std::string::npos);
    };
    demo.key("f");
    std::string names;
    // "Quillmoor demo — 59.9 fps" as UTF-8, and with a plain dash in the
    // Latin-1 name (not the em dash's bytes taken as Latin-1).
    EXPECT_TRUE(wait_until([&] {
        names = demo.properties();
        return readouts(names) == 2;
    })) << names;
    demo.key("f");
    EXPECT_TRUE(wait_until([&] {
        names = demo.properties();
        return names.find(" fps\"") == std::string::npos;
    })) << names;
    EXPECT_NE(names.find("WM_NAME(STRING) = \"Quillmoor demo\"\n"), std::string::npos) << names;
    EXPECT_EQ(demo.quit(), 0) << demo.err();
}

// --scale 9 asks for a 2160x1440 window on a 1024x768 screen: the window
// opens at scale 4, the largest that fits, and says so.
TEST(WindowKeysProgram, AScaleTooLargeForTheScreenOpensTheLargestThatFits) {
    if (tools_missing()) GTEST_SKIP() << "Xvfb, xdotool, xprop or the demo program is missing";
    qmtest::VirtualDisplay xvfb;
    const std::string display = xvfb.start("1024x768x24", {"-nolisten", "tcp"});
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    DemoWindow demo(display, {"--scale", "9"}, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(demo.focus()) << demo.err();
    EXPECT_NE(demo.geometry().find("Geometry: 960x640"), std::string::npos) << demo.geometry();
    EXPECT_EQ(demo.quit(), 0);
    EXPECT_NE(demo.err().find("host_window: a 2160x1440 window (scale 9) does not fit the 1024x768 screen; "
                              "scale 4 is used\n"),
              std::string::npos)
        << demo.err();
}

}  // namespace
