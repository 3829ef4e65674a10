// The on-screen pad in the window on SDL's dummy video driver: its layout in
// landscape and portrait, the keys under a point, fingers pressing pad keys
// through the event pump, the show/hide toggle and config.ini [Touch], and
// fingers, clicks and the back key forwarded to the touch hub.
#include "host/touch_pad.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_window.h"
#include "host/host_window_backend.h"
#include "host/sdl_test_support.h"
#include "host/touch_hub.h"
#include "support/file_size_limit.h"

using namespace tarnwick;

namespace {

// The 0.01 pixel tolerance absorbs float rounding, and the label tells which of several rectangles
// failed.
void expect_rect(const PadRect& r, float x, float y, float w, float h, const char* what) {
    EXPECT_NEAR(r.x, x, 0.01) << what;
    EXPECT_NEAR(r.y, y, 0.01) << what;
    EXPECT_NEAR(r.w, w, 0.01) << what;
    EXPECT_NEAR(r.h, h, 0.01) << what;
}

// Sizes are physical, so the same pad is checked at two densities: the cross radius is 46 px at 4
// px/mm and 184 px at 16 px/mm, 11.5 mm both times. The shoulder keys are 18 by 7.5 mm in both.
TEST(TouchPadLayout, LandscapeAndPortraitGeometry) {
    HostWindow::Backend land;
    land.px_per_mm = 4;
    land.last_presentation.drawable_w = 1280;
    land.last_presentation.drawable_h = 720;
    land.last_presentation.layout = {160, 40, 960, 640, 4};
    PadLayout l = compute_pad_layout(&land);
    // The picture starts at x = 160, and the cross is centred in the bar beside it: 160 / 2 = 80.
    // Without such a bar it keeps a 4 mm margin instead, as in the portrait case.
    EXPECT_NEAR(l.dpad_center[0], 80, 0.01);
    EXPECT_NEAR(l.dpad_center[1], 634, 0.01);
    EXPECT_NEAR(l.dpad_radius, 46, 0.01);
    EXPECT_NEAR(l.dpad_arm, 36, 0.01);
    EXPECT_NEAR(l.a_center[0], 1229.9, 0.01);
    EXPECT_NEAR(l.a_center[1], 610.6, 0.01);
    EXPECT_NEAR(l.b_center[0], 1170.1, 0.01);
    EXPECT_NEAR(l.b_center[1], 657.4, 0.01);
    EXPECT_NEAR(l.a_radius, 26, 0.01);
    expect_rect(l.l_rect, 16, 16, 72, 30, "L");
    expect_rect(l.r_rect, 1192, 16, 72, 30, "R");
    expect_rect(l.select_rect, 584, 686, 44, 18, "SELECT");
    expect_rect(l.start_rect, 652, 686, 44, 18, "START");
    // The toggle's box ends 3 mm from the right and bottom edges: 1236 + 32 = 1268 = 1280 - 12,
    // and 684.96 + 23.04 = 708 = 720 - 12.
    expect_rect(l.toggle_rect, 1236, 684.96f, 32, 23.04f, "toggle");

    HostWindow::Backend port;
    port.px_per_mm = 16;
    port.last_presentation.drawable_w = 1080;
    port.last_presentation.drawable_h = 2340;
    port.last_presentation.layout = {0, 300, 1080, 720, 0};
    // Entry 1 is the top inset and entry 3 the bottom one, so the usable height runs from 90 to
    // 2340 - 60 = 2280.
    port.safe_insets[1] = 90;
    port.safe_insets[3] = 60;
    l = compute_pad_layout(&port);
    EXPECT_NEAR(l.dpad_center[0], 248, 0.01);
    // Halfway between the picture's bottom edge and the safe bottom: (300 + 720 + 2280) / 2 =
    // 1650.
    EXPECT_NEAR(l.dpad_center[1], 1650, 0.01);
    EXPECT_NEAR(l.dpad_radius, 184, 0.01);
    EXPECT_NEAR(l.a_center[0], 912, 0.01);
    EXPECT_NEAR(l.a_center[1], 1556.4, 0.01);
    EXPECT_NEAR(l.b_center[0], 672.8, 0.01);
    EXPECT_NEAR(l.b_center[1], 1743.6, 0.01);
    EXPECT_NEAR(l.b_radius, 104, 0.01);
    // In portrait the shoulder keys start at the picture's bottom edge, 300 + 720 = 1020, rather
    // than at the top of the drawable.
    expect_rect(l.l_rect, 64, 1020, 288, 120, "L");
    expect_rect(l.r_rect, 728, 1020, 288, 120, "R");
    expect_rect(l.select_rect, 316, 2160, 176, 72, "SELECT");
    expect_rect(l.start_rect, 588, 2160, 176, 72, "START");
    expect_rect(l.toggle_rect, 904, 2139.84f, 128, 92.16f, "toggle");

    // A placed toggle is clamped inside the safe area.
    port.toggle_placed = true;
    // The saved position is the toggle's centre as a fraction of the drawable. A centre at (1080,
    // 0) would put part of the box outside, so it is pushed back to x = 1080 - 128 = 952 and down
    // to the top inset, y = 90.
    port.toggle_x = 1;
    port.toggle_y = 0;
    l = compute_pad_layout(&port);
    expect_rect(l.toggle_rect, 952, 90, 128, 92.16f, "placed toggle");
}

// Uses the landscape geometry above, where the cross is centred at (80, 634). The keys come back
// as active-high bits, whereas the pump's keyinput has a bit cleared for a held key.
TEST(TouchPadLayout, KeysUnderAPoint) {
    HostWindow::Backend b;
    b.px_per_mm = 4;
    b.last_presentation.drawable_w = 1280;
    b.last_presentation.drawable_h = 720;
    b.last_presentation.layout = {160, 40, 960, 640, 4};
    const PadLayout l = compute_pad_layout(&b);
    const struct {
        const char* name;
        float x, y;
        uint16_t keys;
    } rows[] = {
        {"cross centre", 80, 634, 0},
        {"inside the dead zone", 86, 634, 0},
        {"right arm", 110, 634, 0x10},
        {"left arm", 50, 630, 0x20},
        {"45 degrees up-right", 100, 614, 0x40},
        {"45 degrees down-left", 60, 654, 0x80},
        {"corner of the reach: the tie goes to Down", 80 + 62, 634 + 62, 0x80},
        {"beyond the reach", 80 + 63, 634, 0},
        {"A centre", 1229.9f, 610.6f, 0x01},
        {"B edge of the reach", 1170.1f, 657.4f + 33.5f, 0x02},
        {"SELECT grown by 2 mm", 584 - 8, 686, 0x04},
        {"START", 660, 690, 0x08},
        {"R", 1200, 20, 0x100},
        {"L", 20, 20, 0x200},
        {"picture", 640, 300, 0},
    };
    // The last argument is the density in pixels per mm, which sizes the margins around the keys.
    // The cross reaches 46 + 16 = 62 px along each axis, a square, so its corner still counts
    // while 63 px does not. An exact diagonal goes to the vertical key. B answers 33.5 px from its
    // centre although its drawn radius is 26.
    for (const auto& r : rows) EXPECT_EQ(pad_buttons_at(l, r.x, r.y, 4), r.keys) << r.name;
}

// Records what the pad draws: the fill colour of every shape, and labels.
class RecordingOverlay : public HostOverlay {
public:
    // Chooses what text_supported() reports, so one recorder can stand for a renderer with text
    // and for one without.
    explicit RecordingOverlay(bool text) : text_(text) {}
    std::vector<OverlayColor> fills;
    // Counts text() calls only; the strings themselves are not kept.
    int labels = 0;
    int drawable_width() const override { return 960; }
    int drawable_height() const override { return 640; }
    OverlayGameRect game_rect() const override { return {0, 0, 960, 640, 4}; }
    int view_width() const override { return 240; }
    int view_height() const override { return 160; }
    float drawable_px_per_mm() const override { return 4; }
    OverlayInsets safe_insets() const override { return {0, 0, 0, 0}; }
    uint32_t host_ms() const override { return 0; }
    // The recorder ignores the coordinate space and passes points through unchanged, which is
    // enough because only colours and counts are examined.
    void to_drawable(float x, float y, OverlaySpace, float* ox, float* oy) const override {
        *ox = x;
        *oy = y;
    }
    // Lines and outlines are dropped, so an index into fills counts filled shapes alone. Recording
    // them here would shift the indices the drawing test relies on.
    void line(float, float, float, float, float, OverlayColor, OverlaySpace) override {}
    void polyline(const OverlayPoint*, uint64_t, float, OverlayColor, OverlaySpace) override {}
    void fill_rect(float, float, float, float, float, OverlayColor c, OverlaySpace) override {
        fills.push_back(c);
    }
    void stroke_rect(float, float, float, float, float, float, OverlayColor, OverlaySpace) override {}
    // Circles go into the same list as rectangles, which keeps the drawing order across both kinds
    // of shape.
    void fill_circle(float, float, float, OverlayColor c, OverlaySpace) override { fills.push_back(c); }
    void stroke_circle(float, float, float, float, OverlayColor, OverlaySpace) override {}
    void arc(float, float, float, float, float, float, OverlayColor, OverlaySpace) override {}
    bool text_supported() const override { return text_; }
    void text(float, float, float, OverlayColor, const char*, OverlayAlign, OverlaySpace) override {
        ++labels;
    }
    float text_width(const char*, float, OverlaySpace) const override { return 0; }

private:
    bool text_;
};

// Presses are set directly in the backend's finger slots, so drawing is tested without a window or
// an event queue. The checks depend on drawing order: a shape added or moved in draw_touch_pad
// changes the expected indices.
TEST(TouchPadDrawing, PressedPiecesToggleStatesAndLabels) {
    constexpr OverlayColor kPressed = overlay_rgba(255, 214, 74, 230);
    HostWindow::Backend b;
    b.px_per_mm = 4;
    b.last_presentation.drawable_w = 960;
    b.last_presentation.drawable_h = 640;
    b.last_presentation.layout = {0, 0, 960, 640, 4};
    b.touch_controls = true;
    b.pad_visible = true;
    b.fingers[0].active = true;
    b.fingers[0].on_pad = true;
    b.fingers[0].pad_buttons = 0x20 | 0x01;  // Left and A
    RecordingOverlay plain(false);
    draw_touch_pad(&b, plain);
    // Two arms, the Left piece, A, B, L, R, SELECT, START; no toggle, no labels.
    ASSERT_EQ(plain.fills.size(), 9u);
    // Entries 0 and 1 are the arms of the cross, so 2 is the pressed Left piece, 3 the pressed A,
    // and 4 is B in its idle colour.
    EXPECT_EQ(plain.fills[2], kPressed);
    EXPECT_EQ(plain.fills[3], kPressed);
    EXPECT_EQ(plain.fills[4], overlay_rgba(40, 120, 200, 190));
    EXPECT_EQ(plain.labels, 0);

    RecordingOverlay text(true);
    // With the policy flag set the toggle is drawn too, even while the pad itself is hidden.
    b.touch_policy_game = true;
    b.pad_visible = false;
    draw_touch_pad(&b, text);
    // Only the toggle, in its hidden-pad colour, then its glyph.
    ASSERT_EQ(text.fills.size(), 5u);
    EXPECT_EQ(text.fills[0], overlay_rgba(20, 26, 38, 110));
    b.pad_visible = true;
    b.fingers[1].active = true;
    b.fingers[1].on_toggle = true;
    RecordingOverlay held(true);
    draw_touch_pad(&b, held);
    EXPECT_EQ(held.labels, 4);
    // The visible pad fills entries 0 to 8 as in the first drawing, so entry 9 is the toggle's
    // box, here in the colour for a finger holding it.
    EXPECT_EQ(held.fills[9], overlay_rgba(80, 210, 255, 170));
}

// A 960x640 window (240x160 at scale 4) on the dummy driver at 4 px/mm:
// cross at (62, 554) radius 46, A at (918, 530.6), B at (858.2, 577.4), the
// toggle's box at (916, 604.96) 32 x 23.04.
class TouchPadWindow : public HeadlessSdl {
protected:
    // The environment is set before any test opens its window. 101.6 dots per inch / 25.4 mm per
    // inch gives the 4 px/mm the coordinates here assume. The process id keeps parallel runs out
    // of each other's directory, and the hub is reset because it is one instance shared by the
    // tests.
    void SetUp() override {
        HeadlessSdl::SetUp();
        setenv("TARNWICK_TOUCH_DPI", "101.6", 1);
        setenv("TARNWICK_TOUCH_CONTROLS", "1", 1);
        dir = std::filesystem::temp_directory_path() / ("qm_touch_pad_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        TouchHub::instance().reset_for_tests();
    }
    // The window is closed here, ahead of the base class's TearDown, because the member's own
    // destructor runs only after TearDown has finished.
    void TearDown() override {
        w.close();
        unsetenv("TARNWICK_TOUCH_DPI");
        unsetenv("TARNWICK_TOUCH_CONTROLS");
        std::filesystem::remove_all(dir);
        HeadlessSdl::TearDown();
    }
    // pad_default applies when config.ini says nothing about the pad; a test that wants a saved
    // setting must write the file before calling this. The one present fills in last_presentation,
    // the geometry that fingers are mapped with, so it has to come before any finger event.
    void open(bool policy, int pad_default, bool emulation = false) {
        ASSERT_TRUE(w.open(4, 240, 160, "touch", nullptr, false, false, false, false));
        w.configure_touch(policy, 0, pad_default, emulation);
        w.set_touch_config_dir(dir.c_str());
        const std::vector<uint8_t> frame(240 * 160 * 3, 0x40);
        w.present(frame.data());
        ASSERT_EQ(w.backend()->last_presentation.drawable_w, 960);
    }
    // Takes window pixels and converts them to the 0 to 1 range SDL uses for fingers; 960 by 640
    // is fixed, so it suits only windows made by open(). The event is merely queued, and takes
    // effect at the next pump.
    void finger(uint32_t type, int64_t id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = x / 960.f;
        e.tfinger.y = y / 640.f;
        SDL_PushEvent(&e);
    }
    // Read in binary so that line endings are compared exactly. A missing file gives an empty
    // string.
    std::string config() {
        std::ifstream in(dir / "config.ini", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Replaces the whole file. The temporary stream is destroyed at the end of the statement, so
    // the text is on disk before a window reads it.
    void write_config(const std::string& text) {
        std::ofstream(dir / "config.ini", std::ios::binary) << text;
    }

    HostWindow w;
    std::filesystem::path dir;
};

// keyinput is active low over ten keys: 0x3FF means nothing held, and A (bit 0) gives 0x3FE.
TEST_F(TouchPadWindow, FingersPressAndSlideBetweenPadKeys) {
    open(false, 1);
    ASSERT_TRUE(w.touch_pad_visible());
    finger(SDL_FINGERDOWN, 7, 918, 530.6f);
    EXPECT_EQ(w.pump().keyinput, 0x3FE);
    // The same finger slides from A to B: A is released and B (bit 1) pressed within one pump,
    // giving 0x3FD.
    finger(SDL_FINGERMOTION, 7, 858.2f, 577.4f);
    EXPECT_EQ(w.pump().keyinput, 0x3FD);
    finger(SDL_FINGERDOWN, 8, 62 + 30, 554);  // a second finger on Right
    // Keys from different fingers combine: B and Right together clear bits 1 and 4, giving 0x3ED.
    EXPECT_EQ(w.pump().keyinput, 0x3FD & ~0x10);
    finger(SDL_FINGERUP, 7, 858.2f, 577.4f);
    // This finger started on the pad, so it still belongs to the pad at (400, 300), where there is
    // no key. It presses nothing, and the hub does not receive it either, as the last check shows.
    finger(SDL_FINGERMOTION, 8, 400, 300);  // sliding off the pad releases
    EXPECT_EQ(w.pump().keyinput, 0x3FF);
    finger(SDL_FINGERUP, 8, 400, 300);
    w.pump();
    // Pad fingers never reach the hub.
    EXPECT_TRUE(TouchHub::instance().drain(1, 0).events.empty());
}

TEST_F(TouchPadWindow, FingersOffThePadGoToTheHubInViewCoordinates) {
    open(false, 1);
    // The finger id has bit 31 set and does not fit a signed 32-bit integer; the hub is expected
    // to report it as pointer 5.
    finger(SDL_FINGERDOWN, 0x80000005LL, 480, 320);
    w.pump();
    finger(SDL_FINGERUP, 0x80000005LL, 480, 320);
    EXPECT_EQ(w.pump().keyinput, 0x3FF);
    const TouchFrameBatch batch = TouchHub::instance().drain(3, 0);
    ASSERT_EQ(batch.events.size(), 2u);
    EXPECT_EQ(batch.events[0].pointer, 5);
    EXPECT_EQ(batch.events[0].source, kTouchFinger);
    // The view is drawn at scale 4 from the window's corner: 480 / 4 = 120 and 320 / 4 = 80.
    EXPECT_FLOAT_EQ(batch.events[0].vx, 120.f);
    EXPECT_FLOAT_EQ(batch.events[0].vy, 80.f);
    EXPECT_TRUE(batch.events[0].in_view);
    ASSERT_EQ(batch.gestures.size(), 1u);
    EXPECT_EQ(batch.gestures[0].kind, kGestureTap);
    // The presentation the hub maps with is the window's.
    const TouchPresentation p = TouchHub::instance().presentation();
    EXPECT_EQ(p.drawable_w, 960);
    EXPECT_EQ(p.layout_w, 960);
    EXPECT_FLOAT_EQ(p.px_per_mm, 4.f);
}

TEST_F(TouchPadWindow, HiddenPadForwardsEveryFinger) {
    open(false, 0);
    EXPECT_FALSE(w.touch_pad_visible());
    // This is the centre of A. With the pad hidden the same touch presses no key and goes to the
    // hub instead.
    finger(SDL_FINGERDOWN, 1, 918, 530.6f);
    EXPECT_EQ(w.pump().keyinput, 0x3FF);
    EXPECT_EQ(TouchHub::instance().drain(1, 0).events.size(), 1u);
}

// With emulation on, a right click stands for a two-finger tap, a middle click for a three-finger
// tap and Backspace for back. Only presses are sent, so the gestures must not wait for a release.
TEST_F(TouchPadWindow, ClicksAndBackKeyOfAnEmulatingMouse) {
    open(false, 0, true);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.which = 0;
    e.button.x = 480;
    e.button.y = 320;
    SDL_PushEvent(&e);
    // SDL_PushEvent copies the event into the queue, so the same structure can be altered and
    // pushed again.
    e.button.button = SDL_BUTTON_MIDDLE;
    SDL_PushEvent(&e);
    e.button.which = SDL_TOUCH_MOUSEID;  // made by SDL from a touch: not a click
    SDL_PushEvent(&e);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_BACKSPACE;
    SDL_PushEvent(&key);
    const HostInputFrame f = w.pump();
    EXPECT_FALSE(f.mouse_drag);
    const TouchFrameBatch batch = TouchHub::instance().drain(1, 0);
    // Four events were pushed, but the click carrying SDL_TOUCH_MOUSEID adds no gesture. Counting
    // it would report a touch twice, once as a finger and once as a mouse.
    ASSERT_EQ(batch.gestures.size(), 3u);
    EXPECT_EQ(batch.gestures[0].kind, kGestureTwoFingerTap);
    EXPECT_EQ(batch.gestures[0].fingers, 2);
    EXPECT_EQ(batch.gestures[0].source, kTouchMouse);
    EXPECT_FLOAT_EQ(batch.gestures[0].x, 120.f);
    EXPECT_TRUE(batch.gestures[0].start_in_view);
    EXPECT_EQ(batch.gestures[1].kind, kGestureThreeFingerTap);
    EXPECT_EQ(batch.gestures[2].kind, kGestureBack);
    // The pump took the host actions off the hub.
    EXPECT_TRUE(TouchHub::instance().take_host_actions().empty());
}

TEST_F(TouchPadWindow, ToggleTapHidesThePadAndKeepsTheOtherSections) {
    // Kept lines lose their carriage returns: the file is written back with
    // line feeds only.
    const std::string launcher = "[Launcher]\r\nassist_tools = 1\r\n; comment kept\r\n\r\n";
    const std::string launcher_lf = "[Launcher]\nassist_tools = 1\n; comment kept\n\n";
    // The line of blanks belongs to the [Touch] section and goes away with it when the section is
    // rewritten.
    const std::string touch = "[Touch]\npad_visible = 1\n  \n";
    // The indented header still ends the [Touch] section and keeps its indentation. The surplus
    // blank lines at the end shrink to the single one before the new section.
    const std::string keymap = "  [KeyMap]\nFullscreen = Alt+Return\n\n\n";
    write_config(launcher + touch + keymap);
    open(true, 0);
    ASSERT_TRUE(w.touch_pad_visible());  // from [Touch]
    // The centre of the toggle's box: 916 + 16 = 932 and 604.96 + 11.52 = 616.48.
    finger(SDL_FINGERDOWN, 3, 932, 616.48f);
    w.pump();
    finger(SDL_FINGERMOTION, 3, 932 + 8, 616.48f);  // 2 mm: still a tap
    w.pump();
    finger(SDL_FINGERUP, 3, 932 + 8, 616.48f);
    w.pump();
    EXPECT_FALSE(w.touch_pad_visible());
    // The section moves to the end of the file. No toggle position is written, because the small
    // movement counted as a tap and the toggle has not been placed.
    EXPECT_EQ(config(),
              launcher_lf + "  [KeyMap]\nFullscreen = Alt+Return\n" + "\n[Touch]\npad_visible = 0\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "config.ini.tmp"));

    // A 3 mm drag moves the toggle instead, and saves where it lands.
    finger(SDL_FINGERDOWN, 4, 932, 616.48f);
    w.pump();
    finger(SDL_FINGERMOTION, 4, 932 - 12, 616.48f);
    w.pump();
    finger(SDL_FINGERUP, 4, 932 - 12, 616.48f);
    w.pump();
    EXPECT_FALSE(w.touch_pad_visible());
    // The centre lands at x = 920, so 920 / 960 = 0.958333 and 616.48 / 640 = 0.96325 are saved.
    // pad_visible stays 0, since a drag does not switch the pad.
    EXPECT_EQ(config(), launcher_lf + "  [KeyMap]\nFullscreen = Alt+Return\n" +
                            "\n[Touch]\npad_visible = 0\ntoggle_x = 0.958333\ntoggle_y = 0.96325\n");
    const PadLayout l = compute_pad_layout(w.backend());
    EXPECT_NEAR(l.toggle_rect.x + 16, 920, 0.01);
    EXPECT_NEAR(l.toggle_rect.y + 11.52f, 616.48, 0.01);
}

// Section and key names match in any case, and the saved 0 beats the default of 1. A position
// beyond the range is clamped, 1.5 to 1, and text that is no number reads as 0; the toggle still
// counts as placed.
TEST_F(TouchPadWindow, TouchSectionIsReadWhateverItsCase) {
    write_config("[touch]\nPAD_VISIBLE = 0\ntoggle_x = 1.5\ntoggle_y = oops\n");
    open(true, 1);
    EXPECT_FALSE(w.touch_pad_visible());
    EXPECT_TRUE(w.backend()->pad_visible_saved);
    EXPECT_TRUE(w.backend()->toggle_placed);
    EXPECT_FLOAT_EQ(w.backend()->toggle_x, 1.f);
    EXPECT_FLOAT_EQ(w.backend()->toggle_y, 0.f);
    w.set_touch_pad_visible(true);
    EXPECT_TRUE(w.touch_pad_visible());
    // The writer only replaces a section spelled exactly [Touch]; the later
    // section wins when the file is read again.
    EXPECT_EQ(config(),
              "[touch]\nPAD_VISIBLE = 0\ntoggle_x = 1.5\ntoggle_y = oops\n\n"
              "[Touch]\npad_visible = 1\ntoggle_x = 1\ntoggle_y = 0\n");
}

TEST_F(TouchPadWindow, NoPolicyNoToggleAndNoPadWithoutTouchControls) {
    // SetUp switched the controls on, so this has to be undone before the window is opened.
    unsetenv("TARNWICK_TOUCH_CONTROLS");
    open(false, 1);
    EXPECT_FALSE(w.touch_pad_visible());
    // Asking for the pad has no effect while touch controls are off.
    w.set_touch_pad_visible(true);
    EXPECT_FALSE(w.touch_pad_visible());
    // No touch mode: fingers are not routed at all.
    finger(SDL_FINGERDOWN, 1, 480, 320);
    w.pump();
    EXPECT_TRUE(TouchHub::instance().drain(1, 0).events.empty());
}

TEST_F(TouchPadWindow, BackgroundCancelsTouchesAndReleasesPadKeys) {
    open(false, 1);
    finger(SDL_FINGERDOWN, 1, 918, 530.6f);
    finger(SDL_FINGERDOWN, 2, 480, 320);
    // A move of 60 px, 15 mm at this density, so the second finger is in the middle of a drag when
    // the interruption comes.
    finger(SDL_FINGERMOTION, 2, 540, 320);
    EXPECT_EQ(w.pump().keyinput, 0x3FE);
    // The event is queued before the wait, so wait_for_foreground has it to find.
    SDL_Event e{};
    e.type = SDL_APP_DIDENTERFOREGROUND;
    SDL_PushEvent(&e);
    EXPECT_TRUE(w.wait_for_foreground());
    // No finger-up was sent for either finger; the key has to be released by the interruption
    // itself, or it would stay held.
    EXPECT_EQ(w.pump().keyinput, 0x3FF);
    const TouchFrameBatch batch = TouchHub::instance().drain(1, 0);
    EXPECT_TRUE(batch.points.empty());
    // Asserted rather than expected, because back() on an empty vector is undefined.
    ASSERT_FALSE(batch.gestures.empty());
    EXPECT_EQ(batch.gestures.back().kind, kGestureCancel);
}

// config.ini is replaced by renaming a finished temporary over it, never
// truncated in place: a save that cannot complete leaves the file as it was.
TEST_F(TouchPadWindow, TouchSettingsReplaceConfigIniWhole) {
    const std::string original = "[Launcher]\nassist_tools = 0\n";
    write_config(original);
    open(true, 1);
    struct stat before {};
    ASSERT_EQ(::stat((dir / "config.ini").c_str(), &before), 0);
    w.set_touch_pad_visible(false);
    struct stat after {};
    ASSERT_EQ(::stat((dir / "config.ini").c_str(), &after), 0);
    // The old file still exists while its replacement is written, so the two have different
    // inodes. Truncating in place would keep the same one.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(config(), original + "\n[Touch]\npad_visible = 0\n");

    // The file cannot be written (past a file size limit, as on a full disk):
    // nothing is written, nothing is lost.
    ASSERT_TRUE(qmtest::with_file_size_limit(8, [&] { w.set_touch_pad_visible(true); }));
    // The failed save does not undo the change in memory: the pad is shown although the file still
    // says 0.
    EXPECT_TRUE(w.touch_pad_visible());
    EXPECT_EQ(config(), original + "\n[Touch]\npad_visible = 0\n");
}

// The hub maps fingers with the geometry each present publishes, under each
// layout rule: integer scale, a letterboxed view that follows the window, and
// whole aspect steps of a widened surface drawn by the sharp scaler.
TEST_F(TouchPadWindow, FingerMappingFollowsThePresentationRules) {
    // In the letterbox rows a 3:2 view in 1000 by 500 becomes 750 by 500 with 125 px bars, so x =
    // 100 maps to (100 - 125) * 240 / 750 = -8, outside the view. In the sharp rows 320 by 160
    // fills 1000 by 500 below a 50 px bar, a factor of 3.125, so y = 560 maps to (560 - 50) /
    // 3.125 = 163.2, past the view's 160 rows.
    const struct {
        const char* name;
        int scale, w, h;
        bool sharp, resize_view;
        int window_w, window_h;  // 0: as opened
        int layout[4];
        float x, y;  // finger, drawable pixels
        float vx, vy;
        bool inside;
    } rows[] = {
        {"integer", 3, 240, 160, false, false, 0, 0, {0, 0, 720, 480}, 360, 240, 120, 80, true},
        {"letterbox", 2, 240, 160, false, true, 1000, 500, {125, 0, 750, 500}, 500, 250, 120, 80, true},
        {"letterbox bar", 2, 240, 160, false, true, 1000, 500, {125, 0, 750, 500}, 100, 250, -8, 80, false},
        {"sharp whole steps",
         2,
         320,
         160,
         true,
         false,
         1000,
         600,
         {0, 50, 1000, 500},
         500,
         300,
         160,
         80,
         true},
        {"below the steps",
         2,
         320,
         160,
         true,
         false,
         1000,
         600,
         {0, 50, 1000, 500},
         500,
         560,
         160,
         163.2f,
         false},
    };
    // Fingers are routed here because of the emulation flag passed to configure_touch, without the
    // pad, so no row's point can land on a pad key.
    unsetenv("TARNWICK_TOUCH_CONTROLS");
    for (const auto& r : rows) {
        // Each row starts from an empty hub, so the single event drained below is that row's own.
        TouchHub::instance().reset_for_tests();
        HostWindow win;
        ASSERT_TRUE(win.open(r.scale, r.w, r.h, "map", nullptr, false, r.sharp, r.resize_view, true))
            << r.name;
        win.configure_touch(false, 0, 0, true);
        if (r.window_w) SDL_SetWindowSize(win.backend()->window, r.window_w, r.window_h);
        const std::vector<uint8_t> frame(static_cast<size_t>(r.w) * r.h * 3, 0x40);
        // Pumping between the resize and the present lets pending window events be handled before
        // the geometry is published.
        win.pump();
        win.present(frame.data());
        const PresentLayout& l = win.backend()->last_presentation.layout;
        EXPECT_EQ((std::vector<int>{l.x, l.y, l.w, l.h}), (std::vector<int>(r.layout, r.layout + 4)))
            << r.name;
        const int dw = win.backend()->last_presentation.drawable_w,
                  dh = win.backend()->last_presentation.drawable_h;
        SDL_Event e{};
        e.type = SDL_FINGERDOWN;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = 9;
        // Divided by the drawable size actually presented, which differs between rows, so the
        // fixture's finger() with its fixed 960 by 640 would not do.
        e.tfinger.x = r.x / static_cast<float>(dw);
        e.tfinger.y = r.y / static_cast<float>(dh);
        SDL_PushEvent(&e);
        win.pump();
        const TouchFrameBatch batch = TouchHub::instance().drain(1, 0);
        ASSERT_EQ(batch.events.size(), 1u) << r.name;
        EXPECT_NEAR(batch.events[0].vx, r.vx, 0.01) << r.name;
        EXPECT_NEAR(batch.events[0].vy, r.vy, 0.01) << r.name;
        EXPECT_EQ(batch.events[0].in_view, r.inside) << r.name;
        // The hub's own mapping agrees with the pump's.
        float vx = 0, vy = 0;
        // The point is converted even when the result is false: the letterbox bar row expects -8
        // in vx along with a false return.
        EXPECT_EQ(TouchHub::instance().drawable_to_view(r.x, r.y, &vx, &vy), r.inside) << r.name;
        EXPECT_NEAR(vx, r.vx, 0.01) << r.name;
        win.close();
    }
}

}  // namespace
