// The resize-driven view with a real window on SDL's dummy driver.
#include <gtest/gtest.h>

#include <memory>

#include "gba/bus.h"
#include "gba/ppu.h"
#include "gba/widescreen_hooks.h"
#include "host/host_window_backend.h"
#include "host/sdl_test_support.h"
#include "host/touch_hub.h"
#include "session/game_hooks.h"
#include "session/resize_view.h"
#include "session/session_host.h"

namespace {

// Drives one resize through a live session host and checks that every receiver sees the same new
// view. The window is enlarged first, then update_resize_view reads its drawable size and passes
// the result to the picture processor, the widescreen globals, the frame buffer, the game
// callbacks and the touch hub. The callbacks below only count their calls and keep the last
// values, so a second update at the same size can be shown to notify nobody.
int g_told = 0;
uint32_t g_told_left = 0, g_told_right = 0;
void told(uint32_t left, uint32_t right) {
    ++g_told;
    g_told_left = left;
    g_told_right = right;
}

tarnwick::GameFrameInfo g_frame_info;
int g_frame_starts = 0;
void frame_started(const tarnwick::GameFrameInfo& info) {
    ++g_frame_starts;
    g_frame_info = info;
}
// All ten active-low key bits are set, so this handler presses nothing.
uint16_t no_keys(const tarnwick::GameTouchFrame&) {
    return 0x3FF;
}

class ResizeWindow : public HeadlessSdl {};

TEST_F(ResizeWindow, ViewFollowsTheDrawableOnce) {
    auto bus = std::make_unique<gba::GbaBus>();
    auto ppu = std::make_unique<gba::GbaPpu>();
    tarnwick::SessionHost host(*bus, *ppu);
    host.settings.quiet = true;
    host.resize.resize_view = true;
    host.resize.max_width = 576;
    host.resize.max_height = 864;
    host.resize.on_widescreen_active = told;
    // A game with a frame-start callback and a touch handler, its hooks not
    // given the window: the touch hub gets the new view from the session.
    tarnwick::RunOptions options;
    options.on_frame_start = frame_started;
    options.touch_handler = no_keys;
    tarnwick::GameFrameHooks hooks(*bus, *ppu, options);
    host.game_hooks = &hooks;
    int32_t view_width = 240;
    host.view_width = &view_width;
    tarnwick::TouchHub::instance().reset_for_tests();
    ASSERT_TRUE(host.window.open(1, 240, 160, "t", nullptr, false, false, true, true));
    SDL_SetWindowSize(host.window.backend()->window, 1920, 1080);
    // Zero by zero switches off SDL's logical scaling for the renderer, which was opened for a 240
    // x 160 picture.
    SDL_RenderSetLogicalSize(host.window.backend()->renderer, 0, 0);
    int dw = 0, dh = 0;
    ASSERT_TRUE(host.window.drawable_size(&dw, &dh));
    if (dw != 1920 || dh != 1080) GTEST_SKIP() << "the dummy driver reports " << dw << "x" << dh;
    host.frame_buffer.assign(240 * 160 * 3, 7);
    ASSERT_TRUE(tarnwick::update_resize_view(host));
    // 1920 x 160 / 1080 is 284.4, cut to 284; the 44 columns beyond 240 split into 22 on each
    // side.
    EXPECT_EQ(ppu->frame_width(), 284u);
    EXPECT_EQ(ppu->frame_height(), 160u);
    EXPECT_EQ(g_ws_extra_left, 22u);
    EXPECT_EQ(g_ws_extra_right, 22u);
    EXPECT_EQ(g_ws_view_width, 284u);
    EXPECT_EQ(g_ws_active, 1u);
    EXPECT_EQ(g_told, 1);
    EXPECT_EQ(g_told_left, 22u);
    EXPECT_EQ(host.frame_buffer.size(), 284u * 160 * 3);
    // The buffer held 7 throughout, so a zero here shows it was cleared as well as resized.
    EXPECT_EQ(host.frame_buffer[0], 0);
    EXPECT_EQ(view_width, 284);
    EXPECT_EQ(g_frame_starts, 1);
    EXPECT_EQ(g_frame_info.view_width, 284u);
    EXPECT_EQ(g_frame_info.margin_left, 22u);
    EXPECT_EQ(g_frame_info.margin_right, 22u);
    EXPECT_EQ(g_frame_info.view_height, 160u);
    const tarnwick::TouchPresentation p = tarnwick::TouchHub::instance().presentation();
    EXPECT_EQ(p.view_w, 284);
    // Four times the view, 284 x 4, and not the window's 1920: these figures come from the
    // session.
    EXPECT_EQ(p.drawable_w, 1136);
    EXPECT_EQ(p.layout_h, 640);
    EXPECT_EQ(p.margin_left, 22u);
    EXPECT_FLOAT_EQ(p.px_per_mm, 16.0f);
    // The same size again changes nothing and leaves the frame buffer alone.
    host.frame_buffer[0] = 9;
    EXPECT_FALSE(tarnwick::update_resize_view(host));
    EXPECT_EQ(host.frame_buffer[0], 9);
    EXPECT_EQ(g_told, 1);
    EXPECT_EQ(g_frame_starts, 1);
    host.window.close();
}

}  // namespace
