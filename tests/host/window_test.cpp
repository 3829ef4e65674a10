// The game window without a display: its life cycle, the defaults of every
// method before open and after close, the switches read at open, and the
// presentation path on SDL's software renderer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_window.h"
#include "host/host_window_backend.h"
#include "sdl_test_support.h"

using namespace tarnwick;

namespace {

// The overlay callback is a plain function with no user pointer, so what it sees is kept in file
// statics. They outlive each window and test, so a test that counts calls must reset the counter
// first.
int s_overlay_calls = 0;
OverlayGameRect s_overlay_rect{};
int s_overlay_view_w = 0;

void record_overlay(HostOverlay* o) {
    ++s_overlay_calls;
    s_overlay_rect = o->game_rect();
    s_overlay_view_w = o->view_width();
}

// Calls every method of a window that is not open and checks each default.
void expect_unopened_defaults(HostWindow& w) {
    // Runs on a window before its first open and again after close. Each setter below is followed,
    // where a getter exists, by a check that the value did not stick: volume stays 100 after
    // set_volume(20), for example.
    EXPECT_FALSE(w.is_open());
    EXPECT_EQ(w.backend(), nullptr);
    const std::vector<uint8_t> frame(240 * 160 * 3, 0x55);
    w.present(frame.data());
    w.present(nullptr);
    EXPECT_FALSE(w.set_surface_size(320, 160));
    int dw = -7, dh = -7;
    EXPECT_FALSE(w.drawable_size(&dw, &dh));
    const int16_t samples[4] = {1, 2, 3, 4};
    w.push_audio_samples(samples, 4);
    w.set_fullscreen(1);
    EXPECT_EQ(w.fullscreen(), 0);
    w.adjust_scale(2);
    EXPECT_EQ(w.window_scale(), 1);
    w.set_volume(20);
    EXPECT_EQ(w.volume(), 100);
    w.set_linear_filter(true);
    EXPECT_FALSE(w.linear_filter());
    w.set_audio_enabled(true);
    EXPECT_FALSE(w.audio_enabled());
    w.set_resize_driven_view(true);
    w.set_view_margins(1, 2, 3, 4);
    w.set_host_overlay(record_overlay);
    // 96 dots per inch over 25.4 mm per inch gives 3.7795 pixels per mm, the density also used
    // when no usable one is configured.
    EXPECT_FLOAT_EQ(w.px_per_mm(), 3.7795277f);
    w.set_presentation_anchor_top(true);
    EXPECT_FALSE(w.touch_pad_visible());
    // Not every default is off or zero: the assist tools count as enabled and fast-forward has its
    // multiplier of 4 even with no window.
    EXPECT_TRUE(w.assist_tools_enabled());
    EXPECT_EQ(w.fast_forward_multiplier(), 4);
    EXPECT_FALSE(w.wait_for_foreground());
    w.haptic_pulse(100, 1.0f);
    w.set_fps_readout(true);
    EXPECT_FALSE(w.fps_readout());
    w.service_events();
    w.close();
    EXPECT_FALSE(w.is_open());
}

// Fills a frame with bytes that step by 7 modulo 256, so byte 36 is 252 and byte 37 wraps to 3.
// Neighbouring bytes always differ, and w and h must match the surface that present will read.
std::vector<uint8_t> test_frame(int w, int h) {
    std::vector<uint8_t> f(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i * 7);
    return f;
}

// Takes the dummy drivers and the cleared environment from HeadlessSdl. A window declared in a
// test body is destroyed before TearDown calls SDL_Quit.
class Window : public HeadlessSdl {};

}  // namespace

TEST_F(Window, EveryMethodIsHarmlessBeforeOpenAndAfterClose) {
    EXPECT_TRUE(HostWindow::is_available());
    {
        // The inner scope destroys this never-opened window before the next one opens, so its
        // destructor is exercised too.
        HostWindow w;
        expect_unopened_defaults(w);
        // The free function has no window argument and must cope with no window having been opened
        // in this test.
        host_haptic_pulse(10, 0.5f);
    }
    HostWindow w;
    ASSERT_TRUE(w.open(2, 240, 160, "test", nullptr, false, false, false, false));
    // open registers the window as the target of the global haptic call and close clears the
    // pointer, so the pointer does not outlast the open window.
    EXPECT_EQ(g_haptic_window, &w);
    w.close();
    EXPECT_EQ(g_haptic_window, nullptr);
    expect_unopened_defaults(w);
    w.close();  // twice is harmless
    // A closed window opens again.
    ASSERT_TRUE(w.open(1, 240, 160, "again", nullptr, false, false, false, false));
    EXPECT_TRUE(w.is_open());
}

TEST_F(Window, OpenTwiceChangesNothingAndSizesAreNormalised) {
    HostWindow w;
    // Every argument here is unusable: scale 0 becomes 1, the 0 x -5 surface becomes 240 x 160,
    // and the null title is replaced by the default name.
    ASSERT_TRUE(w.open(0, 0, -5, nullptr, nullptr, false, false, false, false));
    HostWindow::Backend* b = w.backend();
    EXPECT_EQ(b->surface_w, 240);
    EXPECT_EQ(b->surface_h, 160);
    EXPECT_FALSE(b->wide_surface);
    EXPECT_EQ(w.window_scale(), 1);
    EXPECT_EQ(b->title, "tarnwick");
    int ww = 0, wh = 0;
    SDL_GetWindowSize(b->window, &ww, &wh);
    EXPECT_EQ(ww, 240);
    EXPECT_EQ(wh, 160);
    // A second open reports success but ignores all its arguments. The backend pointer stays the
    // same, the surface is not widened to 320, and "backlit" does not replace the identity colour
    // table.
    EXPECT_TRUE(w.open(4, 320, 160, "other", "backlit", true, true, true, true));
    EXPECT_EQ(w.backend(), b);
    EXPECT_EQ(b->surface_w, 240);
    EXPECT_TRUE(b->colour_lut->identity());
}

TEST_F(Window, ScaleFullscreenVolumeAndFiltering) {
    HostWindow w;
    // The dummy driver's screen is 1024 x 768: scale 7 (1680 x 1120) does not
    // fit it, and the window opens at scale 4, the largest that does.
    ASSERT_TRUE(w.open(7, 240, 160, "t", nullptr, false, true, false, false));
    // Scale 4 gives 960 x 640; scale 5 would need 1200 x 800, which exceeds the screen both ways.
    EXPECT_EQ(w.window_scale(), 4);
    EXPECT_TRUE(w.backend()->sharp_scaler);
    EXPECT_FALSE(w.linear_filter()) << "sharp scaling turns plain linear filtering off";
    // The argument is a step, not a target: 4 + 5 = 9 is clamped to 8. Unlike open, this path does
    // not limit the scale to the screen, so the window becomes 1920 x 1280 on a 1024 x 768
    // display.
    w.adjust_scale(5);
    EXPECT_EQ(w.window_scale(), 8);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w.backend()->window, &ww, &wh);
    EXPECT_EQ(ww, 1920);
    EXPECT_EQ(wh, 1280);
    w.adjust_scale(1);
    EXPECT_EQ(w.window_scale(), 8);
    // 8 - 9 = -1 is clamped to the lowest scale, 1.
    w.adjust_scale(-9);
    EXPECT_EQ(w.window_scale(), 1);

    // Fullscreen modes are clamped to 0 to 2, so 5 becomes 2 and -1 below becomes 0. The return to
    // 0 also ends the state in which scale steps are ignored.
    w.set_fullscreen(5);
    EXPECT_EQ(w.fullscreen(), 2);
    w.adjust_scale(2);
    EXPECT_EQ(w.window_scale(), 1) << "ignored in fullscreen";
    w.set_fullscreen(-1);
    EXPECT_EQ(w.fullscreen(), 0);

    w.set_volume(150);
    EXPECT_EQ(w.volume(), 100);
    w.set_volume(-4);
    EXPECT_EQ(w.volume(), 0);

    w.set_linear_filter(true);
    EXPECT_TRUE(w.linear_filter());
    EXPECT_FALSE(w.backend()->sharp_scaler) << "linear filtering drops the sharp scaler for good";
    w.set_linear_filter(false);
    EXPECT_FALSE(w.linear_filter());
    EXPECT_FALSE(w.backend()->sharp_scaler);

    w.set_fps_readout(true);
    EXPECT_TRUE(w.fps_readout());
    w.set_presentation_anchor_top(true);
    EXPECT_TRUE(w.backend()->anchor_top);
    w.set_view_margins(1, 2, 3, 4);
    EXPECT_EQ(w.backend()->view_margins[3], 4u);
}

TEST_F(Window, SafeInsetsTouchDpiAndTouchControlsFromTheEnvironment) {
    // Insets count only as a full set of four: three values give all zeros, while in a full set a
    // negative one alone becomes 0. A density of 30 or a non-number falls back to 96 dpi; 160 /
    // 25.4 gives 6.2992.
    struct Case {
        const char* insets;
        const char* dpi;
        int want[4];
        float px_per_mm;
    } cases[] = {
        {"10,-5,0", "30", {0, 0, 0, 0}, 96 / 25.4f},
        {"10,-5,0,20", "160", {10, 0, 0, 20}, 6.2992f},
        {"garbage", "abc", {0, 0, 0, 0}, 96 / 25.4f},
    };
    for (const auto& c : cases) {
        // The variables are read at open, so they must be set before it, and each case needs a
        // fresh window.
        setenv("TARNWICK_SAFE_INSETS", c.insets, 1);
        setenv("TARNWICK_TOUCH_DPI", c.dpi, 1);
        HostWindow w;
        ASSERT_TRUE(w.open(1, 240, 160, "t", nullptr, false, false, false, false));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(w.backend()->safe_insets[i], c.want[i]) << c.insets << " " << i;
        EXPECT_NEAR(w.px_per_mm(), c.px_per_mm, 1e-4) << c.dpi;
    }
    setenv("TARNWICK_TOUCH_CONTROLS", "1", 1);
    HostWindow on;
    ASSERT_TRUE(on.open(1, 240, 160, "t", nullptr, false, false, false, false));
    EXPECT_TRUE(on.touch_pad_visible());
    setenv("TARNWICK_TOUCH_CONTROLS", "0", 1);
    HostWindow off;
    ASSERT_TRUE(off.open(1, 240, 160, "t", nullptr, false, false, false, false));
    EXPECT_FALSE(off.touch_pad_visible());
}

TEST_F(Window, ScreenProfileAndEnvironmentOverrideChooseTheColourTable) {
    const std::vector<uint8_t> black(240 * 160 * 3, 0);
    {
        HostWindow w;
        ASSERT_TRUE(w.open(1, 240, 160, "t", "backlit", false, false, false, false));
        ASSERT_FALSE(w.backend()->colour_lut->identity());
        // A table that is not the identity needs a buffer for the converted frame, three bytes per
        // surface pixel; present writes its result there.
        ASSERT_EQ(w.backend()->colour_buffer.size(), 240u * 160 * 3);
        w.present(black.data());
        EXPECT_EQ(w.backend()->colour_buffer[0], 7);  // the back-lit lift
    }
    {
        // The environment wins over the profile passed to open: black becomes 66 here, not the 7
        // that "backlit" gave above.
        setenv("TARNWICK_SCREEN", "unlit", 1);
        HostWindow w;
        ASSERT_TRUE(w.open(1, 240, 160, "t", "backlit", false, false, false, false));
        w.present(black.data());
        EXPECT_EQ(w.backend()->colour_buffer[0], 66);
    }
    {
        setenv("TARNWICK_SCREEN", "Unlit", 1);  // not a model: the profile stays
        HostWindow w;
        // Had the capitalised name been accepted, the table would not be the identity. With the
        // identity no conversion buffer is allocated.
        ASSERT_TRUE(w.open(1, 240, 160, "t", "Raw", false, false, false, false));
        EXPECT_TRUE(w.backend()->colour_lut->identity());
        EXPECT_TRUE(w.backend()->colour_buffer.empty());
    }
}

TEST_F(Window, PresentationLineOnlyWhenTheGeometryChanges) {
    HostWindow w;
    ASSERT_TRUE(w.open(4, 240, 160, "t", nullptr, false, false, true, false));
    const auto frame = test_frame(240, 160);
    SDL_SetWindowSize(w.backend()->window, 1000, 700);
    testing::internal::CaptureStdout();
    w.present(frame.data());
    w.present(frame.data());
    std::string out = testing::internal::GetCapturedStdout();
    // Position 0 means the line comes first in the output; the later search from position 1 would
    // find a second copy from the repeated present.
    EXPECT_EQ(out.find("host_window: presentation drawable=1000x700 "), 0u) << out;
    EXPECT_NE(out.find(" logical=240x160 layout=0,16 1000x667\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("host_window: presentation", 1), std::string::npos) << "printed once: " << out;
    const LastPresentation& last = w.backend()->last_presentation;
    // Width limits the fit: 1000 / 240 is about 4.17, less than 700 / 160 = 4.375. The height is
    // 160 * 1000 / 240, rounded to 667, and half of the 33 spare rows gives y = 16. Scale 0 marks
    // a fit that is not a whole multiple.
    EXPECT_EQ(last.layout, (PresentLayout{0, 16, 1000, 667, 0}));

    SDL_SetWindowSize(w.backend()->window, 960, 640);
    testing::internal::CaptureStdout();
    w.present(frame.data());
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("layout=0,0 960x640"), std::string::npos) << out;
    EXPECT_EQ(w.backend()->last_presentation.layout.scale, 4);

    int dw = 0, dh = 0;
    ASSERT_TRUE(w.drawable_size(&dw, &dh));
    EXPECT_EQ(dw, 960);
    EXPECT_EQ(dh, 640);
}

TEST_F(Window, SharpScalerBuildsItsTargetOnlyWithoutAnIntegerFit) {
    HostWindow w;
    ASSERT_TRUE(w.open(4, 240, 160, "t", nullptr, false, true, true, false));
    const auto frame = test_frame(240, 160);
    SDL_SetWindowSize(w.backend()->window, 1000, 700);
    w.present(frame.data());
    EXPECT_NE(w.backend()->sharp_target, nullptr);
    // The target is the source enlarged four times, 240 * 4 by 160 * 4, which is then stretched to
    // the picture's final size.
    EXPECT_EQ(w.backend()->sharp_target_w, 960);
    EXPECT_EQ(w.backend()->sharp_target_h, 640);
    // Comparing the pointer after a second present shows that the texture is reused, not rebuilt
    // for each frame.
    SDL_Texture* first = w.backend()->sharp_target;
    w.present(frame.data());
    EXPECT_EQ(w.backend()->sharp_target, first) << "kept while the size holds";
}

TEST_F(Window, SurfaceResizeAndWholeStepLayout) {
    HostWindow w;
    ASSERT_TRUE(w.open(1, 240, 160, "t", "classic", false, false, false, false));
    EXPECT_FALSE(w.set_surface_size(0, 160));
    // Asking for the size already in use succeeds, whereas a zero width is refused.
    EXPECT_TRUE(w.set_surface_size(240, 160));
    SDL_Texture* before = w.backend()->frame_texture;
    ASSERT_TRUE(w.set_surface_size(320, 160));
    EXPECT_NE(w.backend()->frame_texture, before);
    EXPECT_TRUE(w.backend()->wide_surface);
    // The conversion buffer must grow with the surface, because the next frame holds 320 * 160 * 3
    // = 153600 bytes.
    EXPECT_EQ(w.backend()->colour_buffer.size(), 320u * 160 * 3);
    SDL_SetWindowSize(w.backend()->window, 1920, 1080);
    // The fixed view's logical size stays as open set it; the renderer then
    // reports the logical output, so measure through the window instead.
    SDL_RenderSetLogicalSize(w.backend()->renderer, 0, 0);
    const auto frame = test_frame(320, 160);
    w.present(frame.data());
    // 1920 / 320 = 6 and 1080 / 160 = 6.75, so the whole step is 6. The picture is 1920 x 960, and
    // the 120 spare rows are halved to y = 60.
    EXPECT_EQ(w.backend()->last_presentation.layout, (PresentLayout{0, 60, 1920, 960, 6}));
}

TEST_F(Window, OverlayCallbackSeesThePresentedGeometry) {
    HostWindow w;
    ASSERT_TRUE(w.open(4, 240, 160, "t", nullptr, false, false, true, false));
    SDL_SetWindowSize(w.backend()->window, 1000, 700);
    w.set_host_overlay(record_overlay);
    s_overlay_calls = 0;
    const auto frame = test_frame(240, 160);
    w.present(frame.data());
    w.present(frame.data());
    // The callback runs on each present, even when the geometry has not changed since the last
    // one.
    EXPECT_EQ(s_overlay_calls, 2);
    EXPECT_EQ(s_overlay_rect.y, 16);
    EXPECT_EQ(s_overlay_rect.h, 667);
    // The view width is in source pixels, while the rectangle above is in window pixels.
    EXPECT_EQ(s_overlay_view_w, 240);
}

TEST_F(Window, FpsReadoutRetitlesTheWindow) {
    HostWindow w;
    ASSERT_TRUE(w.open(1, 240, 160, "Quillmoor", nullptr, false, false, false, false));
    w.set_fps_readout(true);
    const auto frame = test_frame(240, 160);
    w.present(frame.data());  // starts the measuring window
    HostWindow::Backend* b = w.backend();
    // Moves the start of the measurement back by one second and sets 59 counted frames, so the
    // next present completes the interval at once and the test need not wait.
    b->fps_last_ms = SDL_GetTicks() - 1000;
    b->fps_frames = 59;
    w.present(frame.data());
    const std::string title = SDL_GetWindowTitle(b->window);
    // Searching backwards from position 0 is a prefix test: the original title must come first,
    // followed by a UTF-8 em dash and the rate.
    EXPECT_EQ(title.rfind("Quillmoor \xe2\x80\x94 ", 0), 0u) << title;
    EXPECT_NE(title.find(" fps"), std::string::npos) << title;
    w.set_fps_readout(false);
    // Turning the readout off restores the plain title at once, without another present.
    EXPECT_STREQ(SDL_GetWindowTitle(b->window), "Quillmoor");
}

TEST_F(Window, BackgroundSuspensionEndsOnForegroundOrQuit) {
    HostWindow w;
    ASSERT_TRUE(w.open(1, 240, 160, "t", nullptr, false, false, false, false));
    SDL_Event e{};
    e.type = SDL_APP_DIDENTERFOREGROUND;
    // The event must be queued before the wait, which runs on this same thread and returns only
    // when such an event arrives.
    SDL_PushEvent(&e);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(w.wait_for_foreground());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("host_window: background \xe2\x80\x94 emulation suspended\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find("host_window: foreground \xe2\x80\x94 emulation resumed\n"), std::string::npos) << err;

    // SDL_PushEvent copies the event, so the same struct can be changed and queued again. Quitting
    // ends the suspension with false, which tells the caller not to resume.
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(w.wait_for_foreground());
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("host_window: terminated while suspended\n"), std::string::npos) << err;
}

TEST_F(Window, SettingsMenuRequestIsAFlag) {
    // The flag is global, so it is cleared first; exchange then reads and resets it in one step,
    // leaving no request pending for later tests.
    g_settings_menu_requested = 0;
    host_request_settings_menu();
    EXPECT_EQ(g_settings_menu_requested.exchange(0), 1);
}
