// The window on a virtual X server, photographed from outside the program:
// the layout of the picture inside the window under integer, aspect and
// sharp scaling, and colour correction on screen. Skips when Xvfb or
// ImageMagick's import is not installed. The screenshots are kept in the
// build tree (screenshots/) for a look by eye.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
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
#include "host/host_window_backend.h"
#include "support/virtual_display.h"

using namespace tarnwick;

namespace {

using qmtest::on_path;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
    bool operator<(const Rgb& o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
};

struct Shot {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    Rgb at(int x, int y) const {
        const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

constexpr Rgb kBackground{7, 11, 20};
constexpr Rgb kLight{255, 255, 255};
constexpr Rgb kDark{200, 40, 40};

// A checkerboard of single guest pixels: every source pixel boundary shows.
std::vector<uint8_t> checkerboard() {
    std::vector<uint8_t> f(240 * 160 * 3);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x) {
            const Rgb c = ((x ^ y) & 1) ? kLight : kDark;
            uint8_t* p = &f[(y * 240 + x) * 3];
            p[0] = static_cast<uint8_t>(c.r);
            p[1] = static_cast<uint8_t>(c.g);
            p[2] = static_cast<uint8_t>(c.b);
        }
    return f;
}

class Screenshot : public ::testing::Test {
protected:
    void SetUp() override {
        if (!on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed: no virtual display for the window";
        if (!on_path("import")) GTEST_SKIP() << "ImageMagick's import is not installed: no screenshots";
        display_ = xvfb_.start("1280x800x24", {"-nolisten", "tcp", "-nolisten", "unix"});
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
        setenv("DISPLAY", display_.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("TARNWICK_SCREEN");
        dir_ = QM_SCREENSHOT_DIR;
        mkdir(dir_.c_str(), 0755);
    }

    void TearDown() override {
        window_.close();
        SDL_Quit();
        xvfb_.stop();
    }

    // Sizes the window, places it at the top-left corner and presents until
    // the server shows the frame.
    void show(int w, int h, const std::vector<uint8_t>& frame) {
        SDL_Window* win = window_.backend()->window;
        SDL_SetWindowPosition(win, 0, 0);
        SDL_SetWindowSize(win, w, h);
        for (int i = 0; i < 100; ++i) {
            SDL_PumpEvents();
            int cw = 0, ch = 0;
            SDL_GetWindowSize(win, &cw, &ch);
            if (cw == w && ch == h) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (int i = 0; i < 5; ++i) {
            window_.present(frame.data());
            SDL_PumpEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    }

    // Photographs the whole screen from outside the program; returns the part
    // the window covers.
    Shot photograph(const std::string& name) {
        const std::string path = dir_ + "/" + name + ".png";
        const std::string cmd = "DISPLAY=" + display_ + " import -window root '" + path + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        int w = 0, h = 0, n = 0;
        uint8_t* data = stbi_load(path.c_str(), &w, &h, &n, 3);
        EXPECT_NE(data, nullptr) << path;
        Shot full;
        if (!data) return full;
        full.w = w;
        full.h = h;
        full.px.assign(data, data + static_cast<size_t>(w) * h * 3);
        stbi_image_free(data);
        int wx = 0, wy = 0, ww = 0, wh = 0;
        SDL_GetWindowPosition(window_.backend()->window, &wx, &wy);
        SDL_GetWindowSize(window_.backend()->window, &ww, &wh);
        Shot win;
        win.w = ww;
        win.h = wh;
        for (int y = 0; y < wh; ++y)
            for (int x = 0; x < ww; ++x) {
                const Rgb c = full.at(wx + x, wy + y);
                win.px.push_back(static_cast<uint8_t>(c.r));
                win.px.push_back(static_cast<uint8_t>(c.g));
                win.px.push_back(static_cast<uint8_t>(c.b));
            }
        return win;
    }

    HostWindow window_;
    qmtest::VirtualDisplay xvfb_;
    std::string display_, dir_;
};

// The bounding box of everything that is not the window's background colour.
PresentLayout picture_box(const Shot& s) {
    int x0 = s.w, y0 = s.h, x1 = -1, y1 = -1;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            if (!(s.at(x, y) == kBackground)) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return {};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1, 0};
}

std::string describe(const PresentLayout& l) {
    return std::to_string(l.x) + "," + std::to_string(l.y) + " " + std::to_string(l.w) + "x" +
           std::to_string(l.h);
}

}  // namespace

TEST_F(Screenshot, AspectScalingLetterboxesInside1000x700) {
    ASSERT_TRUE(window_.open(4, 240, 160, "aspect", nullptr, false, false, true, false));
    show(1000, 700, checkerboard());
    const Shot s = photograph("aspect_1000x700");
    ASSERT_EQ(s.w, 1000);
    ASSERT_EQ(s.h, 700);
    EXPECT_EQ(describe(picture_box(s)), "0,16 1000x667");
    EXPECT_EQ(s.at(500, 5), kBackground);
    EXPECT_EQ(s.at(500, 695), kBackground);
    // Nearest sampling: only the two colours of the source, no blends.
    std::set<Rgb> colours;
    for (int y = 16; y < 16 + 667; ++y)
        for (int x = 0; x < 1000; ++x) colours.insert(s.at(x, y));
    EXPECT_EQ(colours, (std::set<Rgb>{kLight, kDark}));
}

TEST_F(Screenshot, IntegerScalingFillsExactFourByFourBlocks) {
    ASSERT_TRUE(window_.open(4, 240, 160, "integer", nullptr, false, true, true, false));
    show(960, 640, checkerboard());
    EXPECT_EQ(window_.backend()->last_presentation.layout.scale, 4);
    EXPECT_EQ(window_.backend()->sharp_target, nullptr) << "an integer fit needs no sharp prescale";
    const Shot s = photograph("integer_960x640");
    EXPECT_EQ(describe(picture_box(s)), "0,0 960x640");
    int wrong = 0;
    for (int y = 0; y < 640; ++y)
        for (int x = 0; x < 960; ++x) wrong += !(s.at(x, y) == (((x / 4) ^ (y / 4)) & 1 ? kLight : kDark));
    EXPECT_EQ(wrong, 0);
}

TEST_F(Screenshot, SharpScalingBlendsAtMostOnePixelPerEdge) {
    ASSERT_TRUE(window_.open(4, 240, 160, "sharp", nullptr, false, true, true, false));
    show(1000, 700, checkerboard());
    ASSERT_NE(window_.backend()->sharp_target, nullptr);
    const Shot s = photograph("sharp_1000x700");
    EXPECT_EQ(describe(picture_box(s)), "0,16 1000x667");
    // The 4x prescale keeps edges hard; the final linear stretch softens each
    // edge by about one pixel (a neighbour may take a trace of the other
    // colour). Along the middle line of every source row and column, no two
    // neighbouring pixels are both clearly blended.
    auto near = [](const Rgb& a, const Rgb& b) {
        return std::abs(a.r - b.r) <= 24 && std::abs(a.g - b.g) <= 24 && std::abs(a.b - b.b) <= 24;
    };
    auto pure = [&](const Rgb& c) { return near(c, kLight) || near(c, kDark); };
    int blended = 0, doubled = 0;
    for (int r = 0; r < 160; ++r) {
        const int y = 16 + (2 * r + 1) * 667 / 320;
        for (int x = 1; x < 1000; ++x) {
            blended += !pure(s.at(x, y));
            doubled += !pure(s.at(x, y)) && !pure(s.at(x - 1, y));
        }
    }
    for (int c = 0; c < 240; ++c) {
        const int x = (2 * c + 1) * 1000 / 480;
        for (int y = 17; y < 16 + 667; ++y) {
            blended += !pure(s.at(x, y));
            doubled += !pure(s.at(x, y)) && !pure(s.at(x, y - 1));
        }
    }
    EXPECT_GT(blended, 0) << "the final stretch is filtered";
    EXPECT_EQ(doubled, 0) << "an edge is smeared over two pixels";
}

TEST_F(Screenshot, FixedViewWithColourCorrection) {
    ASSERT_TRUE(window_.open(3, 240, 160, "backlit", "backlit", false, false, false, false));
    std::vector<uint8_t> frame(240 * 160 * 3, 0);  // black, and a white square
    for (int y = 40; y < 80; ++y)
        for (int x = 100; x < 140; ++x)
            for (int c = 0; c < 3; ++c) frame[(y * 240 + x) * 3 + c] = 255;
    show(720, 480, frame);
    const Shot s = photograph("fixed_backlit_720x480");
    EXPECT_EQ(s.at(10, 10), (Rgb{7, 7, 7})) << "black through the back-lit table";
    EXPECT_EQ(s.at(360, 180), (Rgb{248, 248, 248})) << "white through the back-lit table";
    EXPECT_EQ(s.at(299, 180), (Rgb{7, 7, 7}));
    EXPECT_EQ(s.at(300, 180), (Rgb{248, 248, 248}));
}
