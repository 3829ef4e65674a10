// Touch on a virtual X server with a real mouse: the demo program with the
// touch pad shows the pad at its landscape geometry over the game, and a held
// press on the cross moves the demo's player; in-process, a mouse drag with
// touch emulation reaches the touch hub as a drag. Skips when Xvfb, xdotool,
// ImageMagick's import or the program is missing. Screenshots stay in the
// build tree (touch_screenshots/) for a look by eye.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "host/host_window.h"
#include "host/touch_hub.h"
#include "debug_session/debug_client.h"
#include "support/program_copy.h"
#include "support/virtual_display.h"

using namespace std::chrono_literals;
using namespace tarnwick;

namespace {

using qmtest::on_path;

struct Shot {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    const uint8_t* at(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 3]; }
    int sum(int x, int y) const { return at(x, y)[0] + at(x, y)[1] + at(x, y)[2]; }
};

class Xdo {
public:
    explicit Xdo(std::string display) : display_(std::move(display)) {}
    int run(const std::string& args) const {
        const std::string cmd = "DISPLAY=" + display_ + " xdotool " + args + " >/dev/null 2>&1";
        return std::system(cmd.c_str());
    }
    std::string window(const char* name) const {
        const std::string cmd = "DISPLAY=" + display_ + " xdotool search --name '" + name + "' 2>/dev/null";
        std::string id;
        if (std::FILE* p = popen(cmd.c_str(), "r")) {
            char buf[64];
            if (std::fgets(buf, sizeof buf, p)) id = buf;
            pclose(p);
        }
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
        return id;
    }
    Shot shot(const std::string& id, const std::string& path) const {
        const std::string cmd = "DISPLAY=" + display_ + " import -window " + id + " '" + path + "'";
        Shot s;
        if (std::system(cmd.c_str()) != 0) return s;
        int n = 0;
        if (uint8_t* data = stbi_load(path.c_str(), &s.w, &s.h, &n, 3)) {
            s.px.assign(data, data + static_cast<size_t>(s.w) * s.h * 3);
            stbi_image_free(data);
        }
        return s;
    }

private:
    std::string display_;
};

// Mean x of the demo player's yellow pixels in its row band, -1 when none.
double player_x(const Shot& s) {
    double total = 0;
    int count = 0;
    for (int y = 200; y < 275 && y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const uint8_t* p = s.at(x, y);
            if (p[0] > 220 && p[1] > 170 && p[2] < 90) {
                total += x;
                ++count;
            }
        }
    return count > 50 ? total / count : -1;
}

std::filesystem::path shots_dir() {
    const auto dir = std::filesystem::current_path() / "touch_screenshots";
    std::filesystem::create_directories(dir);
    return dir;
}

bool tools_missing() {
    return !on_path("Xvfb") || !on_path("xdotool") || !on_path("import");
}

TEST(TouchOnXvfb, DemoProgramShowsThePadAndItsCrossMovesThePlayer) {
    if (tools_missing()) GTEST_SKIP() << "Xvfb, xdotool or ImageMagick's import is not installed";
    const std::string program = QM_DEMO_PROGRAM;
    const std::string rom = std::string(QM_GUEST_DIR) + "/demo.gba";
    const std::string bios = std::string(QM_GUEST_DIR) + "/bios.bin";
    if (!qmtest::DemoProgram::available()) GTEST_SKIP() << "demo program or its files not built";

    qmtest::VirtualDisplay xvfb;
    const std::string display = xvfb.start("1024x768x24", {"-nolisten", "tcp"});
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";

    // The program reads config.ini beside its own file: its file in a folder
    // of our own, with the pad saved as shown.
    const auto dir =
        std::filesystem::temp_directory_path() / ("qm_touch_program_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    qmtest::place_program(program, dir);
    std::filesystem::copy_file(rom, dir / "demo.gba");
    std::filesystem::copy_file(bios, dir / "bios.bin");
    std::ofstream(dir / "config.ini") << "[Launcher]\nassist_tools = 1\n\n[Touch]\npad_visible = 1\n";

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("TARNWICK_TOUCH_CONTROLS", "1", 1);
        setenv("TARNWICK_TOUCH_DPI", "96", 1);
        if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(126);
        const std::string self = (dir / "quillmoor-demo").string();
        execl(self.c_str(), self.c_str(), "--window", "--touch-emulation", "--rom", "demo.gba", "--bios",
              "bios.bin", static_cast<char*>(nullptr));
        _exit(127);
    }
    const Xdo xdo(display);
    std::string id;
    for (int i = 0; i < 100 && id.empty(); ++i) {
        id = xdo.window("Quillmoor");
        if (id.empty()) std::this_thread::sleep_for(100ms);
    }
    Shot rest, pressed;
    if (!id.empty()) {
        // A loaded machine may run the demo slowly: poll, up to ten seconds
        // for each picture.
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(500ms);
            rest = xdo.shot(id, (shots_dir() / "pad_rest.png").string());
            if (player_x(rest) > 330) break;
        }
        // Hold the cross's left arm (cross at 58.6, 398.7, radius 43.5).
        xdo.run("mousemove --window " + id + " 28 399 mousedown 1");
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(500ms);
            pressed = xdo.shot(id, (shots_dir() / "pad_left_held.png").string());
            const double x = player_x(pressed);
            if (x >= 0 && x < 60) break;
        }
        xdo.run("mouseup 1");
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string err = [&] {
        std::ifstream in(dir / "err.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    std::filesystem::remove_all(dir);
    ASSERT_FALSE(id.empty()) << "the demo window did not appear\n" << err;
    EXPECT_NE(
        err.find("host_window: touch policy=none claims=0x0 pad=hidden(default) emulation=on px_per_mm=3.78"),
        std::string::npos)
        << err;
    ASSERT_EQ(rest.w, 720);
    ASSERT_EQ(rest.h, 480);
    ASSERT_EQ(pressed.w, 720);

    // The policy line comes before config.ini [Touch] is read.
    // The landscape pad at 96 dpi over a 720 x 480 picture: A at (680.3,
    // 376.6) and B at (623.8, 420.9), radius 24.6; L at (15.1, 15.1) and R at
    // (636.9, 15.1), 68 x 28.3; the cross's overlapping arms are darkest.
    const uint8_t* a = rest.at(680, 377);
    EXPECT_GT(a[0], a[1] + 60);
    EXPECT_GT(a[0], a[2] + 60);
    const uint8_t* b = rest.at(624, 421);
    EXPECT_GT(b[2], b[0] + 60);
    EXPECT_LT(rest.sum(59, 399), 200);
    EXPECT_LT(rest.sum(49, 29), rest.sum(49, 70) - 150);
    EXPECT_LT(rest.sum(671, 29), rest.sum(671, 70) - 150);
    // The held arm turns the pressed yellow; the player walked to the left.
    const uint8_t* left = pressed.at(28, 399);
    EXPECT_GT(left[0], 200);
    EXPECT_GT(left[1], 160);
    EXPECT_LT(left[2], 120);
    const double before = player_x(rest), after = player_x(pressed);
    EXPECT_GT(before, 330);
    EXPECT_GE(after, 0);
    EXPECT_LT(after, 60);
}

TEST(TouchOnXvfb, MouseDragWithTouchEmulationReachesTheHub) {
    if (tools_missing()) GTEST_SKIP() << "Xvfb, xdotool or ImageMagick's import is not installed";
    qmtest::VirtualDisplay xvfb;
    const std::string display = xvfb.start("1024x768x24", {"-nolisten", "tcp"});
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    SDL_Quit();
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("TARNWICK_TOUCH_DPI", "96", 1);
    TouchHub::instance().reset_for_tests();
    {
        HostWindow w;
        ASSERT_TRUE(w.open(3, 240, 160, "touch drag", nullptr, false, false, false, false));
        w.configure_touch(false, 0, 0, true);
        const std::vector<uint8_t> frame(240 * 160 * 3, 0x30);
        auto settle = [&] {
            for (int i = 0; i < 10; ++i) {
                w.present(frame.data());
                const HostInputFrame f = w.pump();
                EXPECT_FALSE(f.mouse_drag);
                std::this_thread::sleep_for(10ms);
            }
        };
        settle();
        const Xdo xdo(display);
        const std::string id = xdo.window("touch drag");
        ASSERT_FALSE(id.empty());
        xdo.run("mousemove --window " + id + " 360 240 mousedown 1");
        settle();
        for (int x = 340; x >= 240; x -= 20) {
            xdo.run("mousemove --window " + id + " " + std::to_string(x) + " 240");
            settle();
        }
        xdo.run("mouseup 1");
        settle();
        w.close();
    }
    SDL_Quit();
    unsetenv("TARNWICK_TOUCH_DPI");
    const TouchFrameBatch batch = TouchHub::instance().drain(1, touch_clock_ms());
    ASSERT_GE(batch.events.size(), 3u);
    EXPECT_EQ(batch.events.front().phase, kTouchDown);
    EXPECT_EQ(batch.events.front().source, kTouchMouse);
    EXPECT_NEAR(batch.events.front().vx, 120, 0.5);
    EXPECT_NEAR(batch.events.front().vy, 80, 0.5);
    EXPECT_EQ(batch.events.back().phase, kTouchUp);
    EXPECT_NEAR(batch.events.back().vx, 80, 0.5);
    std::vector<uint8_t> kinds;
    for (const Gesture& g : batch.gestures) kinds.push_back(g.kind);
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(kinds.front(), kGestureDragBegin);
    EXPECT_TRUE(std::find(kinds.begin(), kinds.end(), kGestureDragEnd) != kinds.end());
    EXPECT_EQ(batch.gestures.front().source, kTouchMouse);
}

}  // namespace
