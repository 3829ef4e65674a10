// Widened-view renderer: margins, the g_ws_ hooks and its agreement with the
// plain renderer inside the guest view.
#include <gtest/gtest.h>

#include "gba/widescreen_hooks.h"
#include "scene.h"

using ppu_test::pixel;
using ppu_test::Rgb;
using ppu_test::rgb24;
using ppu_test::rgb5;
using ppu_test::Scene;

namespace {

class WideView : public ::testing::Test {
protected:
    void SetUp() override { clear_hooks(); }
    void TearDown() override { clear_hooks(); }
    static void clear_hooks() {
        g_ws_bg_xy_provider = nullptr;
        g_ws_bg_xy_provider_layers = 0xF;
        g_ws_bg_x_provider = nullptr;
        g_ws_bg_x_provider_layers = 0xF;
        g_ws_tilemap_provider = nullptr;
        g_ws_obj_attr_x_provider = nullptr;
        g_ws_obj_x_provider = nullptr;
        g_ws_obj_native_clip = 0;
        g_ws_obj_margin_provider = nullptr;
        g_ws_authored_margin_layers = 0;
        g_ws_pillarbox = 0;
        g_ws_pillarbox_left = 0;
        g_ws_pillarbox_right = 0;
        g_ws_affine_filter_enabled = 0;
        g_ws_affine_filter_provider = nullptr;
    }
};

const uint16_t kBackdrop = rgb5(3, 5, 7);

// BG0: 256-colour, map column tx shows solid tile tx (colour index tx + 1),
// so each pixel tells which map column it came from.
Scene column_scene() {
    Scene s;
    s.hide_all_sprites();
    s.bg_colour(0, kBackdrop);
    for (uint32_t t = 0; t < 32; ++t) {
        s.bg_colour(t + 1, rgb5(static_cast<int>(t), 31 - static_cast<int>(t), static_cast<int>(t % 7) * 4));
        s.tile8(0, t, [t](int, int) { return static_cast<int>(t + 1); });
    }
    for (int ty = 0; ty < 32; ++ty)
        for (int tx = 0; tx < 32; ++tx) s.text_entry(28, tx, ty, static_cast<uint16_t>(tx));
    s.reg16(0x08, 0x80 | (28 << 8));
    s.reg16(0, 0x0100);
    return s;
}

Rgb column_colour(uint32_t map_x) {
    uint32_t t = (map_x & 255) >> 3;
    return rgb24(rgb5(static_cast<int>(t), 31 - static_cast<int>(t), static_cast<int>(t % 7) * 4));
}

TEST_F(WideView, TextMapsWrapIntoSideMarginsAndMarginRowsAreBlack) {
    Scene s = column_scene();
    s.reg16(0x10, 100);  // HOFS
    gba::GbaPpu ppu;
    ppu.set_view_margins(16, 16, 8, 8);
    auto f = s.render(ppu);
    ASSERT_EQ(ppu.frame_width(), 272u);
    for (int c = 0; c < 272; ++c) {
        ASSERT_EQ(pixel(f, 272, c, 8 + 40), column_colour(static_cast<uint32_t>(100 - 16 + c))) << c;
        ASSERT_EQ(pixel(f, 272, c, 3), (Rgb{0, 0, 0}));
        ASSERT_EQ(pixel(f, 272, c, 8 + 160 + 7), (Rgb{0, 0, 0}));
    }
    // HOFS 0: the left margin shows the end of the map.
    s.reg16(0x10, 0);
    f = s.render(ppu);
    EXPECT_EQ(pixel(f, 272, 0, 8), column_colour(240));
}

TEST_F(WideView, GuestColumnsMatchThePlainRenderer) {
    Scene s = ppu_test::text_scene();
    gba::GbaPpu plain;
    auto want = s.render(plain);
    gba::GbaPpu wide;
    wide.set_view_margins(24, 8, 4, 12);
    auto got = s.render(wide);
    const uint32_t w = wide.frame_width();
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x)
            ASSERT_EQ(pixel(got, w, 24 + x, 4 + y), pixel(want, 240, x, y)) << x << "," << y;
}

TEST_F(WideView, PillarboxBlanksMarginsOnlyWithABackgroundEnabled) {
    Scene s = column_scene();
    gba::GbaPpu ppu;
    ppu.set_view_margins(16, 16, 0, 0);
    struct Case {
        uint32_t both, left, right;
        bool left_black, right_black;
    };
    const Case cases[] = {{1, 0, 0, true, true}, {0, 1, 0, true, false}, {0, 0, 1, false, true}, {0, 0, 0, false, false}};
    for (const Case& c : cases) {
        g_ws_pillarbox = c.both;
        g_ws_pillarbox_left = c.left;
        g_ws_pillarbox_right = c.right;
        s.reg16(0, 0x0100);
        auto f = s.render(ppu);
        EXPECT_EQ(pixel(f, 272, 5, 50) == (Rgb{0, 0, 0}), c.left_black);
        EXPECT_EQ(pixel(f, 272, 260, 50) == (Rgb{0, 0, 0}), c.right_black);
        EXPECT_NE(pixel(f, 272, 100, 50), (Rgb{0, 0, 0}));
        s.reg16(0, 0x0000);  // no background: the flags have no effect
        f = s.render(ppu);
        EXPECT_EQ(pixel(f, 272, 5, 50), rgb24(kBackdrop));
        EXPECT_EQ(pixel(f, 272, 260, 50), rgb24(kBackdrop));
    }
}

TEST_F(WideView, SpritesReachIntoMarginsUnlessClipped) {
    Scene s = column_scene();
    s.reg16(0, 0x1000 | 0x40);
    s.obj_colour(1, rgb5(31, 0, 31));
    s.tile4(0x10000, 0, [](int, int) { return 1; });
    s.sprite(0, 30, 504, 0);  // X = -8
    gba::GbaPpu ppu;
    ppu.set_view_margins(16, 16, 0, 0);
    auto f = s.render(ppu);
    const Rgb magenta = rgb24(rgb5(31, 0, 31));
    EXPECT_EQ(pixel(f, 272, 7, 32), rgb24(kBackdrop));
    for (int c = 8; c < 16; ++c) EXPECT_EQ(pixel(f, 272, c, 32), magenta) << c;
    EXPECT_EQ(pixel(f, 272, 16, 32), rgb24(kBackdrop));
    g_ws_obj_native_clip = 1;
    f = s.render(ppu);
    for (int c = 8; c < 16; ++c) EXPECT_EQ(pixel(f, 272, c, 32), rgb24(kBackdrop)) << c;

    // X providers: the attribute provider wins over the raw-X provider.
    g_ws_obj_native_clip = 0;
    g_ws_obj_x_provider = [](uint32_t raw_x, int* x) {
        *x = static_cast<int>(raw_x) - 512 - 12;  // -20
        return 1;
    };
    f = s.render(ppu);
    EXPECT_EQ(pixel(f, 272, 3, 32), magenta);
    EXPECT_EQ(pixel(f, 272, 4, 32), rgb24(kBackdrop));
    g_ws_obj_attr_x_provider = [](uint32_t, uint16_t, uint16_t, uint16_t, int* x) {
        *x = 250;
        return 1;
    };
    f = s.render(ppu);
    EXPECT_EQ(pixel(f, 272, 266, 32), magenta);
    EXPECT_EQ(pixel(f, 272, 3, 32), rgb24(kBackdrop));
}

int full_map_provider(uint32_t, int, int, uint16_t* entry) {
    *entry = 5;
    return 1;
}

TEST_F(WideView, WindowsDecideMarginColumnsWithATilemapProvider) {
    Scene s = column_scene();
    s.reg16(0, 0x2100);
    s.reg16(0x44, 160);     // WIN0V 0-160
    s.reg16(0x48, 0x01);    // inside: BG0
    s.reg16(0x4A, 0x00);    // outside: nothing
    g_ws_tilemap_provider = full_map_provider;
    gba::GbaPpu ppu;
    ppu.set_view_margins(16, 16, 0, 0);

    s.reg16(0x40, 100);  // window 0 over guest x 0-99: sets differ along the line
    auto f = s.render(ppu);
    EXPECT_EQ(pixel(f, 272, 3, 20), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(f, 272, 268, 20), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(f, 272, 16 + 50, 20), column_colour(50));
    EXPECT_EQ(pixel(f, 272, 16 + 150, 20), rgb24(kBackdrop));

    s.reg16(0x40, 240);  // window 0 over the whole line: margins take its set
    f = s.render(ppu);
    EXPECT_EQ(pixel(f, 272, 3, 20), column_colour(5 * 8));
    EXPECT_EQ(pixel(f, 272, 268, 20), column_colour(5 * 8));

    // Without a tilemap provider the margins use the outside set.
    g_ws_tilemap_provider = nullptr;
    f = s.render(ppu);
    EXPECT_EQ(pixel(f, 272, 3, 20), rgb24(kBackdrop));
}

const MarginObjPixel kMarginPixels[4] = {
    {rgb5(31, 31, 0), 0, 1}, {0x8000, 0, 1}, {rgb5(31, 31, 0), 4, 1}, {rgb5(31, 31, 0), 0, 1}};

const MarginObjPixel* margin_pixels(int, int* start_x, int* count) {
    *start_x = -10;
    *count = 4;
    return kMarginPixels;
}

int split_provider(uint32_t bg, int x, int, uint16_t* entry) {
    if (x < -8) {
        *entry = 7;
        return 1;
    }
    return x < 0 ? 2 : 0;
}

TEST_F(WideView, AuthoredMarginRows) {
    Scene s = column_scene();
    s.reg16(0, 0x1100);
    s.tile4(0x10000, 0, [](int, int) { return 1; });
    s.obj_colour(1, rgb5(31, 0, 31));
    s.sprite(0, 0, 0, 0);  // an OAM sprite at the top left: never on margin rows
    g_ws_authored_margin_layers = 1;
    g_ws_tilemap_provider = split_provider;
    g_ws_obj_margin_provider = margin_pixels;
    gba::GbaPpu ppu;
    ppu.set_view_margins(16, 16, 8, 8);
    auto f = s.render(ppu);
    const int row = 2;  // guest line -6
    EXPECT_EQ(pixel(f, 272, 2, row), column_colour(7 * 8));       // gx -14: provider entry
    EXPECT_EQ(pixel(f, 272, 6, row), rgb24(rgb5(31, 31, 0)));     // gx -10: margin sprite pixel
    EXPECT_EQ(pixel(f, 272, 7, row), column_colour(7 * 8));       // colour bit 15: no pixel
    EXPECT_EQ(pixel(f, 272, 8, row), column_colour(256 - 8));     // gx -8: guest map entry
    EXPECT_EQ(pixel(f, 272, 9, row), rgb24(rgb5(31, 31, 0)));     // gx -7: margin sprite
    EXPECT_EQ(pixel(f, 272, 16 + 4, row), rgb24(kBackdrop));      // provider said "no pixel"
    EXPECT_EQ(pixel(f, 272, 16 + 4, 8), rgb24(rgb5(31, 0, 31)));  // line 0: the OAM sprite
    // A pillarbox request turns the margin rows black again.
    g_ws_pillarbox = 1;
    f = s.render(ppu);
    EXPECT_EQ(pixel(f, 272, 100, row), (Rgb{0, 0, 0}));
}

TEST_F(WideView, BackgroundSampleProviders) {
    Scene s = column_scene();
    gba::GbaPpu ppu;
    ppu.set_view_margins(16, 16, 0, 0);
    // The xy provider moves samples; a negative result removes the pixel.
    g_ws_bg_xy_provider = [](uint32_t, int x, int y, int* ox, int* oy) {
        if (x < 0) return -1;
        *ox = x + 64;
        *oy = y;
        return x < 100 ? 1 : 0;
    };
    auto f = s.render(ppu);
    EXPECT_EQ(pixel(f, 272, 5, 10), rgb24(kBackdrop));
    EXPECT_EQ(pixel(f, 272, 16 + 10, 10), column_colour(74));
    EXPECT_EQ(pixel(f, 272, 16 + 150, 10), column_colour(150));
    // Not served for BG0: no effect.
    g_ws_bg_xy_provider_layers = 0xE;
    f = s.render(ppu);
    EXPECT_EQ(pixel(f, 272, 16 + 10, 10), column_colour(10));
    // The x provider gets the output column.
    g_ws_bg_x_provider = [](uint32_t, uint32_t column, int, int* ox) {
        *ox = static_cast<int>(column);
        return 1;
    };
    f = s.render(ppu);
    EXPECT_EQ(pixel(f, 272, 16 + 10, 10), column_colour(26));
}

TEST_F(WideView, AffineFilterBlendsNeighbouringTexels) {
    Scene s;
    s.hide_all_sprites();
    s.bg_colour(1, rgb5(0, 0, 0));
    s.bg_colour(2, rgb5(31, 31, 31));
    s.tile8(0, 1, [](int x, int) { return (x & 1) ? 2 : 1; });
    for (int i = 0; i < 256; ++i) s.vram[0x4000 + static_cast<uint32_t>(i)] = 1;
    s.reg16(0x0C, (8 << 8) | 0x2000);  // 128 x 128, wrap
    s.reg16(0x20, 256);
    s.reg16(0x26, 256);
    s.reg32(0x28, 128);  // half a texel to the right
    s.reg16(0, 0x0402);
    gba::GbaPpu ppu;
    ppu.set_view_margins(8, 8, 0, 0);
    auto f = s.render(ppu);
    EXPECT_EQ(pixel(f, 256, 8, 0), (Rgb{0, 0, 0}));
    g_ws_affine_filter_enabled = 1;
    g_ws_affine_filter_provider = [](uint32_t, uint32_t, uint8_t, int32_t) { return 1; };
    f = s.render(ppu);
    // Black and white half-and-half: channel (31 x 128 x 256 + 32768) >> 16 = 16.
    EXPECT_EQ(pixel(f, 256, 8, 0), rgb24(rgb5(16, 16, 16)));
    g_ws_affine_filter_enabled = 0;  // the option off: the provider is not asked
    f = s.render(ppu);
    EXPECT_EQ(pixel(f, 256, 8, 0), (Rgb{0, 0, 0}));
}

TEST_F(WideView, MarginRowsAreDrawnOnceAtLineZero) {
    Scene s = column_scene();
    gba::GbaPpu ppu;
    ppu.set_view_margins(0, 0, 8, 4);
    g_ws_authored_margin_layers = 1;
    g_ws_tilemap_provider = [](uint32_t, int, int, uint16_t*) { return 2; };
    std::fill(ppu.work_frame.begin(), ppu.work_frame.end(), 0xAA);
    ppu.render_scanline(0, s.dispcnt(), s.io.data(), s.vram.data(), s.oam.data(), s.palette.data());
    // Lines -8..-1, 0 and 160..163 are drawn; line 1 is not yet.
    EXPECT_EQ(pixel(ppu.work_frame, 240, 0, 0), column_colour(0));
    EXPECT_EQ(pixel(ppu.work_frame, 240, 0, 8), column_colour(0));
    EXPECT_EQ(pixel(ppu.work_frame, 240, 0, 9), (Rgb{0xAA, 0xAA, 0xAA}));
    EXPECT_EQ(pixel(ppu.work_frame, 240, 0, 8 + 163), column_colour(0));
    // Other lines draw only themselves.
    s.reg16(0x10, 8);
    ppu.render_scanline(1, s.dispcnt(), s.io.data(), s.vram.data(), s.oam.data(), s.palette.data());
    EXPECT_EQ(pixel(ppu.work_frame, 240, 0, 9), column_colour(8));
    EXPECT_EQ(pixel(ppu.work_frame, 240, 0, 0), column_colour(0));
}

// Margin sprite pixels on a visible line: kept in the margins only, and a
// provider result whose count or start lies outside its limits (count 1-576,
// start -576 to 576) adds nothing at all.
int g_margin_start = 0;
int g_margin_count = 0;
MarginObjPixel g_margin_run[600];

const MarginObjPixel* margin_run(int, int* start_x, int* count) {
    *start_x = g_margin_start;
    *count = g_margin_count;
    return g_margin_run;
}

TEST_F(WideView, MarginSpritePixelsStayInTheMarginsAndWithinTheirLimits) {
    const uint16_t yellow = rgb5(31, 31, 0);
    for (MarginObjPixel& m : g_margin_run) m = MarginObjPixel{yellow, 0, 1};
    Scene s = column_scene();
    s.reg16(0, 0x1100);
    g_ws_obj_margin_provider = margin_run;
    gba::GbaPpu ppu;
    ppu.set_view_margins(16, 16, 0, 0);
    struct Case {
        int start, count;
        bool drawn;
    };
    const Case cases[] = {
        {-10, 20, true},     // guest x -10 to 9
        {-10, 0, false},     // no pixel at all
        {-576, 576, true},   // both at their limits
        {-576, 577, false},  // one pixel too many
        {-577, 600, false},  // starts too far left
        {577, 1, false},     // starts too far right
    };
    const int line = 10;
    for (const Case& c : cases) {
        g_margin_start = c.start;
        g_margin_count = c.count;
        const auto f = s.render(ppu);
        // Guest x -10 (column 6) shows the margin pixel or the map (column 246 of it).
        EXPECT_EQ(pixel(f, 272, 6, line), c.drawn ? rgb24(yellow) : column_colour(246))
            << c.start << "/" << c.count;
        // Inside the guest view on a visible line the record is never drawn.
        EXPECT_EQ(pixel(f, 272, 16 + 5, line), column_colour(5)) << c.start << "/" << c.count;
    }
    // Without OBJ enabled the provider is not asked.
    g_margin_start = -10;
    g_margin_count = 20;
    s.reg16(0, 0x0100);
    EXPECT_EQ(pixel(s.render(ppu), 272, 6, line), column_colour(246));
}

}  // namespace
