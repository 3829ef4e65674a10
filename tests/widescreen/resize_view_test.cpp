#include <gtest/gtest.h>

#include <memory>

#include "gba/bus.h"
#include "gba/ppu.h"
#include "gba/widescreen_hooks.h"
#include "session/resize_view.h"
#include "session/session_host.h"

namespace {

using tarnwick::compute_resize_view;
using tarnwick::ResizeViewRule;
using tarnwick::ViewGeometry;

ResizeViewRule plain(uint16_t max_w, uint16_t max_h) {
    ResizeViewRule r;
    r.max_width = max_w;
    r.max_height = max_h;
    return r;
}

TEST(ResizeViewRule, PlainRuleTable) {
    struct Case {
        int dw, dh;
        uint16_t max_w, max_h;
        ViewGeometry want;
    };
    const Case cases[] = {
        // This edition's limits keep the native view whatever the shape.
        {1920, 1080, 240, 160, {240, 160, 0, 0, 0, 0}},
        {1080, 1920, 240, 160, {240, 160, 0, 0, 0, 0}},
        // 16:9 widens at 160 lines; the margins split evenly.
        {1920, 1080, 576, 864, {284, 160, 22, 22, 0, 0}},
        // Portrait cannot widen, so it grows in height.
        {1080, 1920, 576, 864, {240, 427, 0, 0, 133, 134}},
        // An odd widening puts the extra column on the right.
        {723, 480, 576, 864, {241, 160, 0, 1, 0, 0}},
        // Very wide windows stop at the limit; limits above 576 are clamped.
        {4000, 100, 1000, 864, {576, 160, 168, 168, 0, 0}},
        {4000, 100, 300, 864, {300, 160, 30, 30, 0, 0}},
        // Minimised windows and empty drawables give the native view.
        {0, 0, 576, 864, {240, 160, 0, 0, 0, 0}},
        {-5, 100, 576, 864, {240, 160, 0, 0, 0, 0}},
        // The exact aspect stays native.
        {720, 480, 576, 864, {240, 160, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dw << "x" << c.dh << " max " << c.max_w << "x" << c.max_h);
        EXPECT_EQ(compute_resize_view(c.dw, c.dh, plain(c.max_w, c.max_h)), c.want);
    }
}

TEST(ResizeViewRule, LockNativeWins) {
    ResizeViewRule r = plain(576, 864);
    r.lock_native = true;
    EXPECT_EQ(compute_resize_view(1920, 1080, r), ViewGeometry{});
}

TEST(ResizeViewRule, DensityRule) {
    ResizeViewRule r = plain(576, 864);
    r.density = true;
    r.density_scale = 0.3f;
    r.px_per_mm = 4.0f;
    r.view_zoom = 1.0f;
    // dw/W = 3.33 beats the density floor of 1.2; scale = min(8, 6.75, max(3.33, 1.25)) = 3.33.
    const ViewGeometry g = compute_resize_view(1920, 1080, r);
    EXPECT_EQ(g.width, 576u);
    EXPECT_EQ(g.height, 324u);
    EXPECT_EQ(g.left, 168u);
    EXPECT_EQ(g.right, 168u);
    EXPECT_EQ(g.top, 82u);
    EXPECT_EQ(g.bottom, 82u);
    // A native-sized drawable keeps the native view.
    EXPECT_EQ(compute_resize_view(240, 160, r), ViewGeometry{});
    // A high density floor scales up and so narrows the view towards native.
    r.px_per_mm = 40.0f;  // m = 12 > min(8, 6.75): the view is native
    EXPECT_EQ(compute_resize_view(1920, 1080, r), (ViewGeometry{284, 160, 22, 22, 0, 0}));
}

TEST(WidescreenGlobals, FollowThePictureProcessorMargins) {
    gba::GbaPpu ppu;
    ppu.set_view_margins(30, 44, 0, 0);
    tarnwick::set_widescreen_globals(ppu);
    EXPECT_EQ(g_ws_extra_left, 30u);
    EXPECT_EQ(g_ws_extra_right, 44u);
    EXPECT_EQ(g_ws_extra, 44u);
    EXPECT_EQ(g_ws_view_width, 314u);
    EXPECT_EQ(g_ws_active, 1u);
    // Only a vertical margin still counts as active.
    ppu.set_view_margins(0, 0, 10, 0);
    tarnwick::set_widescreen_globals(ppu);
    EXPECT_EQ(g_ws_view_width, 240u);
    EXPECT_EQ(g_ws_extra, 0u);
    EXPECT_EQ(g_ws_active, 1u);
    ppu.set_view_margins(0, 0, 0, 0);
    tarnwick::set_widescreen_globals(ppu);
    EXPECT_EQ(g_ws_active, 0u);
}

int g_policy_calls = 0;
void policy(int* lock_native, int* anchor_top) {
    ++g_policy_calls;
    *lock_native = 0;
    *anchor_top = 1;
}

TEST(UpdateResizeView, NoChangeWithoutSwitchOrWindow) {
    auto bus = std::make_unique<gba::GbaBus>();
    auto ppu = std::make_unique<gba::GbaPpu>();
    tarnwick::SessionHost host(*bus, *ppu);
    host.resize.view_policy = policy;
    host.resize.max_width = 576;
    host.resize.max_height = 864;
    host.frame_buffer.assign(240 * 160 * 3, 7);
    EXPECT_FALSE(tarnwick::update_resize_view(host));
    EXPECT_EQ(g_policy_calls, 1);  // the policy is asked even when the switch is off
    host.resize.resize_view = true;
    // No window: the drawable size is unknown and nothing changes.
    EXPECT_FALSE(tarnwick::update_resize_view(host));
    EXPECT_EQ(ppu->frame_width(), 240u);
    EXPECT_EQ(host.frame_buffer[0], 7);
}

}  // namespace
