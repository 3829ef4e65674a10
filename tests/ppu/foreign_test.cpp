// Foreign presentation: sprite focus, BG focus, foreign background and the
// screen overlay, in the plain and the widened renderer.
#include <gtest/gtest.h>

#include "gba/foreign_presentation.h"
#include "gba/render_internal.h"
#include "scene.h"

using gba::GbaForeignObjFocusTransform;
using gba::GbaForeignScreenOverlay;
namespace fp = gba::foreign_presentation_internal;
using ppu_test::pixel;
using ppu_test::Rgb;
using ppu_test::rgb24;
using ppu_test::rgb5;
using ppu_test::Scene;

namespace {

// Foreign presentation state is set through free functions and is shared by every GbaPpu, so it is
// cleared after each test. Otherwise a focus, overlay or background from one test would show up in
// the next one's frames.
class Foreign : public ::testing::Test {
protected:
    void TearDown() override { fp::clear(); }
};

const uint16_t kBackdrop = rgb5(3, 3, 3);
const uint16_t kBg = rgb5(0, 20, 0);
const uint16_t kObjA = rgb5(31, 0, 0);
const uint16_t kObjB = rgb5(0, 0, 31);

// BG0 solid green everywhere; sprite 0 (tile 260, red) in front of sprite 1
// (tile 100, blue), both 8x8 at (100, 70).
Scene focus_scene() {
    Scene s;
    // Must come before the sprite calls below, so that those two are the only visible sprites.
    s.hide_all_sprites();
    s.bg_colour(0, kBackdrop);
    s.bg_colour(1, kBg);
    s.tile4(0, 1, [](int, int) { return 1; });
    for (int ty = 0; ty < 32; ++ty)
        for (int tx = 0; tx < 32; ++tx) s.text_entry(28, tx, ty, 1);
    // BG0CNT: bits 8-12 select screen block 28, the map filled above; the tile base stays 0, where
    // tile 1 was written.
    s.reg16(0x08, 28 << 8);
    s.obj_colour(1, kObjA);
    // Entry 17 is colour 1 of palette bank 1, which sprite 1 selects with 1 << 12. Both tiles are
    // filled with index 1, so the bank alone decides red or blue.
    s.obj_colour(17, kObjB);
    s.tile4(0x10000, 260, [](int, int) { return 1; });
    s.tile4(0x10000, 100, [](int, int) { return 1; });
    // Position and priority are equal, so the lower sprite number wins and red covers blue until
    // sprite 0 moves away.
    s.sprite(0, 70, 100, 260);
    s.sprite(1, 70, 100, 100 | (1 << 12));
    // DISPCNT: mode 0, BG0 (bit 8) and sprites (bit 12) on, one-dimensional sprite tile mapping
    // (bit 6).
    s.reg16(0, 0x1100 | 0x40);
    return s;
}

// A valid transform that selects sprites by tile number. Its region reaches 40 by 30 pixels either
// side of (120, 80), so both scene sprites at (100, 70) lie inside. Scale stays zero, which moves
// sprites at full size.
GbaForeignObjFocusTransform tile_focus() {
    GbaForeignObjFocusTransform t{};
    t.version = 9;
    t.focus_x = 120;
    t.focus_y = 80;
    t.target_x = 60;
    t.target_y = 40;
    t.half_width = 40;
    t.half_height = 30;
    t.flags = 0x4;
    // Tiles 256 to 271: takes in sprite 0's tile 260 and leaves out sprite 1's tile 100.
    t.tile_start_a = 256;
    t.tile_count_a = 16;
    return t;
}

TEST_F(Foreign, ObjFocusMovesSelectedSprites) {
    Scene s = focus_scene();
    GbaForeignObjFocusTransform t = tile_focus();
    // The renderer keeps this pointer, so the edits to t below take effect without another call,
    // and t must outlive the renders.
    fp::set_obj_focus(&t);
    gba::GbaPpu ppu;
    auto f = s.render(ppu);
    // Tile 260 at (100, 70) moves to (60 - 20, 40 - 10); tile 100 stays.
    EXPECT_EQ(pixel(f, 240, 40, 30), rgb24(kObjA));
    EXPECT_EQ(pixel(f, 240, 47, 37), rgb24(kObjA));
    EXPECT_EQ(pixel(f, 240, 100, 70), rgb24(kObjB));
    // Hide other sprites inside the region (flag 4).
    t.flags = 0x4 | 0x10;
    f = s.render(ppu);
    EXPECT_EQ(pixel(f, 240, 100, 70), rgb24(kBg));
    // Keep mask: only sprites whose bit is set survive.
    t.flags = 0x4 | 0x20;
    // Bit 1 stands for sprite 1, so blue survives; clearing the mask afterwards hides it and
    // uncovers the green background.
    t.keep_mask_lo = 0x2;
    f = s.render(ppu);
    EXPECT_EQ(pixel(f, 240, 100, 70), rgb24(kObjB));
    t.keep_mask_lo = 0;
    f = s.render(ppu);
    EXPECT_EQ(pixel(f, 240, 100, 70), rgb24(kBg));
    // Scale 128: the moved sprite is drawn at half size.
    t.flags = 0x4;
    // 128 / 256 = 0.5, applied to both size and offset. In y, 40 + (70 - 80) x 0.5 = 35, so the
    // 4x4 result covers x 50-53 and y 35-38.
    t.scale = 128;
    f = s.render(ppu);
    EXPECT_EQ(pixel(f, 240, 50, 35), rgb24(kObjA));  // 60 + R((100-120) x 0.5) = 50
    EXPECT_EQ(pixel(f, 240, 53, 38), rgb24(kObjA));
    EXPECT_EQ(pixel(f, 240, 54, 38), rgb24(kBg));
    EXPECT_EQ(pixel(f, 240, 53, 39), rgb24(kBg));
}

TEST_F(Foreign, InvalidFocusTransformsChangeNothing) {
    Scene s = focus_scene();
    gba::GbaPpu ppu;
    const auto plain = s.render(ppu);
    // Applies one edit to a valid transform, then checks that the validator rejects it and that
    // the frame still equals the baseline. The clear has to happen before t goes out of scope,
    // because the renderer holds its address.
    auto with = [&](void (*edit)(GbaForeignObjFocusTransform&)) {
        GbaForeignObjFocusTransform t = tile_focus();
        edit(t);
        EXPECT_FALSE(gba::valid_foreign_obj_focus(&t));
        fp::set_obj_focus(&t);
        EXPECT_EQ(s.render(ppu), plain);
        fp::clear();
    };
    with([](GbaForeignObjFocusTransform& t) { t.version = 8; });
    // Replaces flag 4 instead of adding to it, so the keep-mask flag stands alone.
    with([](GbaForeignObjFocusTransform& t) { t.flags = 0x20; });
    with([](GbaForeignObjFocusTransform& t) { t.flags = 64; });
    with([](GbaForeignObjFocusTransform& t) { t.half_width = 241; });
    with([](GbaForeignObjFocusTransform& t) { t.scale = 100; });
    with([](GbaForeignObjFocusTransform& t) { t.reserved = 1; });
    // 1020 + 16 = 1036 runs past the 1024 sprite tiles.
    with([](GbaForeignObjFocusTransform& t) { t.tile_start_a = 1020; });
    with([](GbaForeignObjFocusTransform& t) { t.tile_count_a = 0; });
    with([](GbaForeignObjFocusTransform& t) { t.bg_layers = 1; });  // without bg_enable
    with([](GbaForeignObjFocusTransform& t) {
        t.bg_enable = 1;
        t.bg_layers = 1;
        t.bg_tile_width = 4;
        t.bg_tile_height = 4;
        t.screen_width = 10;
        t.screen_height = 10;
        t.screen_x = 235;  // runs past the screen
    });
    // Control case: without it, a validator that rejected everything would pass the checks above.
    GbaForeignObjFocusTransform ok = tile_focus();
    EXPECT_TRUE(gba::valid_foreign_obj_focus(&ok));
}

TEST_F(Foreign, ScreenOverlayAlpha) {
    Scene s = focus_scene();
    s.reg16(0, 0x0100);
    uint16_t colours[4] = {rgb5(31, 31, 31), rgb5(31, 31, 31), rgb5(31, 31, 31), rgb5(31, 31, 31)};
    // Weights in sixteenths: 16 replaces the pixel, 0 leaves it, 17 is out of range and leaves it
    // too, 8 mixes evenly.
    uint8_t alpha[4] = {16, 0, 17, 8};
    GbaForeignScreenOverlay o{};
    o.version = 1;
    o.colours = colours;
    o.alpha = alpha;
    o.x = 10;
    o.y = 20;
    o.width = 4;
    o.height = 1;
    o.stride = 4;
    fp::set_screen_overlay(&o);
    gba::GbaPpu ppu;
    auto f = s.render(ppu);
    EXPECT_EQ(pixel(f, 240, 10, 20), rgb24(rgb5(31, 31, 31)));
    EXPECT_EQ(pixel(f, 240, 11, 20), rgb24(kBg));
    EXPECT_EQ(pixel(f, 240, 12, 20), rgb24(kBg));
    // Half and half: red/blue (0 x 8 + 31 x 8 + 8) >> 4 = 16; green on six bits
    // (40 x 8 + 62 x 8 + 8) >> 4 = 51, halved 25.
    EXPECT_EQ(pixel(f, 240, 13, 20), rgb24(rgb5(16, 25, 16)));
    EXPECT_EQ(pixel(f, 240, 10, 21), rgb24(kBg));
    // In the widened view the overlay moves with the left margin.
    gba::GbaPpu wide;
    wide.set_view_margins(8, 0, 0, 0);
    f = s.render(wide);
    // 10 + 8 = 18, in a frame 240 + 8 = 248 pixels wide.
    EXPECT_EQ(pixel(f, 248, 18, 20), rgb24(rgb5(31, 31, 31)));
    // A foreign background suppresses the overlay.
    std::vector<uint16_t> image(240 * 160, rgb5(10, 0, 10));
    fp::set_background(image.data());
    f = s.render(ppu);
    EXPECT_EQ(pixel(f, 240, 10, 20), rgb24(rgb5(10, 0, 10)));
    f = s.render(wide);  // not drawn in the widened view, but still no overlay
    EXPECT_EQ(pixel(f, 248, 18, 20), rgb24(kBg));
}

TEST_F(Foreign, ForeignBackgroundReplacesBackgroundsNotSprites) {
    Scene s = focus_scene();
    std::vector<uint16_t> image(240 * 160);
    // Red climbs by one every 8 pixels, from 0 to 29, so a sideways shift of 8 or more changes the
    // sampled colours.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint16_t>(rgb5(static_cast<int>(i % 240) / 8, 10, 20));
    fp::set_background(image.data());
    // Bit 9 without bit 8 disables sprite 0, which would otherwise cover sprite 1.
    s.sprite(0, 0x0200, 0, 0);
    s.sprite(1, 0x0400 | 70, 100, 100 | (1 << 12));  // semi-transparent
    s.reg16(0x52, 0x0808);
    gba::GbaPpu ppu;
    auto f = s.render(ppu);
    EXPECT_EQ(pixel(f, 240, 5, 5), rgb24(image[5 * 240 + 5]));
    EXPECT_EQ(pixel(f, 240, 200, 150), rgb24(image[150 * 240 + 200]));
    EXPECT_EQ(pixel(f, 240, 101, 71), rgb24(kObjB));  // in front, not blended
    // Bit 10 makes BG2 a second blend target, so the image blends as BG2 although only BG0 is
    // enabled. With no second target set, the sprite stayed opaque above.
    s.reg16(0x50, 0x0400);                              // BLDCNT bit 10: blends
    f = s.render(ppu);
    const uint16_t under = image[71 * 240 + 101];
    // At x 101 the image is (101 / 8 = 12, 10, 20). Red gives (96 + 8) >> 4 = 6, green (160 + 8)
    // >> 4 = 10, halved to 5, and blue (248 + 160 + 8) >> 4 = 26.
    const int r = (0 * 8 + (under & 31) * 8 + 8) >> 4;
    const int g6 = (0 * 8 + ((under >> 5) & 31) * 2 * 8 + 8) >> 4;
    const int b = (31 * 8 + ((under >> 10) & 31) * 8 + 8) >> 4;
    EXPECT_EQ(pixel(f, 240, 101, 71), rgb24(rgb5(r, g6 >> 1, b)));
}

TEST_F(Foreign, BgFocusKeepsTheGuestBackgroundInItsRectangle) {
    Scene s = focus_scene();
    std::vector<uint16_t> image(240 * 160, rgb5(10, 0, 10));
    fp::set_background(image.data());
    GbaForeignObjFocusTransform t = tile_focus();
    t.bg_enable = 1;
    t.bg_layers = 1;
    t.bg_tile_x = 0;
    t.bg_tile_y = 0;
    t.bg_tile_width = 4;  // map pixels 0-31
    t.bg_tile_height = 32;
    t.screen_x = 0;
    t.screen_y = 0;
    t.screen_width = 20;
    t.screen_height = 160;
    // BG0 shows through the image only where the screen position is in the rectangle and the map
    // position is in the tile region; the checks below cross each limit separately.
    fp::set_obj_focus(&t);
    s.reg16(0, 0x0100);
    gba::GbaPpu ppu;
    auto f = s.render(ppu);
    EXPECT_EQ(pixel(f, 240, 19, 50), rgb24(kBg));              // captured
    EXPECT_EQ(pixel(f, 240, 20, 50), rgb24(rgb5(10, 0, 10)));  // outside the screen rectangle
    s.reg16(0x10, 20);                                         // scrolled: map x 20-39 at screen 0-19
    f = s.render(ppu);
    // 11 + 20 = 31 is the last map column of the region, still well inside the 20-pixel screen
    // rectangle.
    EXPECT_EQ(pixel(f, 240, 11, 50), rgb24(kBg));
    EXPECT_EQ(pixel(f, 240, 12, 50), rgb24(rgb5(10, 0, 10)));  // map x 32: outside the tile region
}

}  // namespace
