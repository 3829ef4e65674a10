// Plain 240-pixel renderer: layer order, windows, colour effects and VRAM
// bounds, each checked on small scenes built like a guest would build them.
#include <gtest/gtest.h>

#include "gba/render_internal.h"
#include "scene.h"

using ppu_test::pixel;
using ppu_test::Rgb;
using ppu_test::rgb24;
using ppu_test::rgb5;
using ppu_test::Scene;

namespace {

constexpr uint32_t kW = 240;

// BG n covers the whole map with solid tile 1 drawn in palette bank `bank`
// (colour index bank x 16 + 1); screen block 28 + n, character base 0.
void solid_bg(Scene& s, uint32_t n, uint32_t priority, uint32_t bank) {
    s.tile4(0, 1, [](int, int) { return 1; });
    s.reg16(0x08 + 2 * n, static_cast<uint16_t>(priority | ((28 + n) << 8)));
    for (int ty = 0; ty < 32; ++ty)
        for (int tx = 0; tx < 32; ++tx) s.text_entry(28 + n, tx, ty, static_cast<uint16_t>(1 | (bank << 12)));
}

// 8x8 sprite n of solid OBJ tile 1 (tile 513 in bitmap modes) in palette bank `bank`.
void solid_sprite(Scene& s, uint32_t n, int x, int y, uint32_t priority, uint32_t mode, uint32_t bank,
                  uint32_t tile = 1) {
    s.vram.resize(0x18000);
    for (int i = 0; i < 32; ++i) s.vram[0x10000 + tile * 32 + static_cast<uint32_t>(i)] = 0x11;
    s.sprite(n, static_cast<uint16_t>((y & 0xFF) | (mode << 10)), static_cast<uint16_t>(x & 0x1FF),
             static_cast<uint16_t>(tile | (priority << 10) | (bank << 12)));
}

Scene base_scene() {
    Scene s;
    s.hide_all_sprites();
    s.bg_colour(0, rgb5(2, 4, 6));
    for (uint32_t b = 1; b < 8; ++b) {
        s.bg_colour(b * 16 + 1, rgb5(static_cast<int>(b) * 3, 31 - static_cast<int>(b) * 3, 10));
        s.obj_colour(b * 16 + 1, rgb5(31, static_cast<int>(b) * 4, static_cast<int>(b)));
    }
    return s;
}

uint16_t bg_c(uint32_t bank) { return rgb5(static_cast<int>(bank) * 3, 31 - static_cast<int>(bank) * 3, 10); }
uint16_t obj_c(uint32_t bank) { return rgb5(31, static_cast<int>(bank) * 4, static_cast<int>(bank)); }

std::vector<uint8_t> render(const Scene& s) {
    gba::GbaPpu ppu;
    return s.render(ppu);
}

TEST(PlainRenderer, ForcedBlankIsWhiteWhateverElseIsSet) {
    Scene s = base_scene();
    solid_bg(s, 0, 0, 1);
    s.reg16(0, 0x1F80 | 0x40);
    auto f = render(s);
    for (int x = 0; x < 240; x += 37) EXPECT_EQ(pixel(f, kW, x, 77), (Rgb{255, 255, 255}));
}

TEST(PlainRenderer, BackdropAndBrightness) {
    struct Case {
        uint16_t bldcnt, bldy;
        Rgb want;
    };
    const Case cases[] = {
        {0, 0, rgb24(rgb5(2, 4, 6))},
        {0x00E0, 16, Rgb{0, 0, 0}},            // backdrop first target, decrease, EVY 16
        {0x00E0, 0, rgb24(rgb5(2, 4, 6))},     // EVY 0: brightness off
        {0x00E0, 31, Rgb{0, 0, 0}},            // EVY is clamped to 16
        {0x00A0, 16, Rgb{255, 255, 255}},      // increase to white
        {0x00C0, 16, rgb24(rgb5(2, 4, 6))},    // backdrop not a first target
    };
    for (const Case& c : cases) {
        Scene s = base_scene();
        s.reg16(0x50, c.bldcnt);
        s.reg16(0x54, c.bldy);
        auto f = render(s);
        EXPECT_EQ(pixel(f, kW, 0, 0), c.want) << std::hex << c.bldcnt << " " << c.bldy;
        EXPECT_EQ(pixel(f, kW, 239, 159), c.want);
    }
}

TEST(PlainRenderer, DepthOrderOfSpritesAndBackgrounds) {
    // A sprite is in front of a background of the same priority.
    Scene s = base_scene();
    solid_bg(s, 0, 1, 1);
    solid_sprite(s, 5, 10, 10, 1, 0, 2);
    s.reg16(0, 0x1100);
    auto f = render(s);
    EXPECT_EQ(pixel(f, kW, 12, 12), rgb24(obj_c(2)));
    EXPECT_EQ(pixel(f, kW, 20, 12), rgb24(bg_c(1)));

    // Same priority: the lower OAM index is in front; a priority-0 sprite with
    // index 100 is in front of a priority-1 sprite with index 2.
    Scene t = base_scene();
    solid_sprite(t, 7, 10, 10, 2, 0, 1);
    solid_sprite(t, 3, 14, 10, 2, 0, 2);
    solid_sprite(t, 100, 40, 10, 0, 0, 3);
    solid_sprite(t, 2, 44, 10, 1, 0, 4);
    t.reg16(0, 0x1000);
    f = render(t);
    EXPECT_EQ(pixel(f, kW, 15, 12), rgb24(obj_c(2)));
    EXPECT_EQ(pixel(f, kW, 11, 12), rgb24(obj_c(1)));
    EXPECT_EQ(pixel(f, kW, 45, 12), rgb24(obj_c(3)));
    EXPECT_EQ(pixel(f, kW, 50, 12), rgb24(obj_c(4)));

    // Backgrounds of equal priority: the lower number is in front; a higher
    // priority value is behind.
    Scene u = base_scene();
    solid_bg(u, 2, 1, 2);
    solid_bg(u, 1, 1, 1);
    solid_bg(u, 0, 2, 3);
    u.reg16(0, 0x0700);
    f = render(u);
    EXPECT_EQ(pixel(f, kW, 100, 100), rgb24(bg_c(1)));
}

TEST(PlainRenderer, WindowEdges) {
    struct Case {
        uint16_t winh, winv;
        int first_in, last_in;  // inclusive x range inside window 0 on line 100 (first > last: none)
        int line;
        bool line_in;
    };
    const Case cases[] = {
        {(200 << 8) | 20, 0x00A0, 200, 239, 100, true},   // X2 < X1 runs to the right border
        {(100 << 8) | 250, 0x00A0, 100, 239, 100, true},  // X2 past 240 is 240
        {(50 << 8) | 50, 0x00A0, 1, 0, 100, true},         // X1 = X2: empty
        {(0 << 8) | 240, (150 << 8) | 170, 0, 239, 159, true},  // Y2 past 160 covers to line 159
        {(0 << 8) | 240, (150 << 8) | 155, 0, 239, 155, false}, // Y2 itself is outside
    };
    for (const Case& c : cases) {
        Scene s = base_scene();
        solid_bg(s, 0, 0, 1);
        s.reg16(0, 0x2100);
        s.reg16(0x40, c.winh);
        s.reg16(0x44, c.winv);
        s.reg16(0x48, 0x01);  // inside: BG0
        s.reg16(0x4A, 0x00);  // outside: nothing
        auto f = render(s);
        for (int x = 0; x < 240; ++x) {
            const bool in = c.line_in && x >= c.first_in && x <= c.last_in;
            ASSERT_EQ(pixel(f, kW, x, c.line), in ? rgb24(bg_c(1)) : rgb24(rgb5(2, 4, 6)))
                << "winh " << std::hex << c.winh << " x " << std::dec << x;
        }
    }
}

TEST(PlainRenderer, ObjWindow) {
    Scene s = base_scene();
    solid_bg(s, 0, 0, 1);
    solid_bg(s, 1, 0, 2);
    s.reg16(0x48, 0);
    s.reg16(0x4A, 0x0201);  // outside BG0, OBJ window BG1
    s.reg16(0, 0x8000 | 0x1300);
    // No OBJ-window sprite: the outside set everywhere.
    auto f = render(s);
    EXPECT_EQ(pixel(f, kW, 30, 30), rgb24(bg_c(1)));
    // An OBJ-window sprite (mode 2) marks its opaque pixels; it is not drawn itself.
    solid_sprite(s, 9, 28, 28, 3, 2, 5);
    f = render(s);
    EXPECT_EQ(pixel(f, kW, 30, 30), rgb24(bg_c(2)));
    EXPECT_EQ(pixel(f, kW, 36, 30), rgb24(bg_c(1)));
    // The mask ignores DISPCNT bit 12.
    s.reg16(0, 0x8000 | 0x0300);
    f = render(s);
    EXPECT_EQ(pixel(f, kW, 30, 30), rgb24(bg_c(2)));
}

// Expected alpha blend of two colours with the hardware's 6-bit green.
Rgb blend(uint16_t a, uint16_t b, int eva, int evb) {
    auto ch = [&](int x, int y, int mx) { return std::min(mx, (x * eva + y * evb + 8) >> 4); };
    int r = ch(a & 31, b & 31, 31);
    int g = ch(((a >> 5) & 31) * 2 + (a >> 15), ((b >> 5) & 31) * 2 + (b >> 15), 63) >> 1;
    int bl = ch((a >> 10) & 31, (b >> 10) & 31, 31);
    return rgb24(rgb5(r, g, bl));
}

TEST(PlainRenderer, AlphaBlendAndSpriteRules) {
    // BG0 over BG1, both targets: blended.
    Scene s = base_scene();
    solid_bg(s, 0, 0, 1);
    solid_bg(s, 1, 1, 2);
    s.reg16(0, 0x1300);
    s.reg16(0x50, 0x0241);
    s.reg16(0x52, 0x0609);
    auto f = render(s);
    EXPECT_EQ(pixel(f, kW, 50, 50), blend(bg_c(1), bg_c(2), 9, 6));

    // A normal sprite in front is never blended, even with BLDCNT bit 4.
    solid_sprite(s, 0, 40, 40, 0, 0, 3);
    s.reg16(0x50, 0x0250);
    f = render(s);
    EXPECT_EQ(pixel(f, kW, 42, 42), rgb24(obj_c(3)));
    // ... but it can be the lower pixel of a blend.
    s.reg16(0x50, 0x1041);
    solid_sprite(s, 0, 40, 40, 1, 0, 3);
    f = render(s);
    EXPECT_EQ(pixel(f, kW, 42, 42), blend(bg_c(1), obj_c(3), 9, 6));

    // A semi-transparent sprite blends with the background below in any mode.
    Scene t = base_scene();
    solid_bg(t, 1, 1, 2);
    solid_sprite(t, 4, 40, 40, 0, 1, 3);
    t.reg16(0, 0x1200);
    t.reg16(0x50, 0x0200);  // mode 0, BG1 second target
    t.reg16(0x52, 0x0808);
    f = render(t);
    EXPECT_EQ(pixel(f, kW, 41, 41), blend(obj_c(3), bg_c(2), 8, 8));

    // Over another sprite it is not blended: mode 1 keeps it, mode 3 fades it.
    solid_sprite(t, 10, 40, 40, 0, 0, 4);
    t.reg16(0x50, 0x1040);
    f = render(t);
    EXPECT_EQ(pixel(f, kW, 41, 41), rgb24(obj_c(3)));
    t.reg16(0x50, 0x10C0);
    t.reg16(0x54, 16);
    f = render(t);
    EXPECT_EQ(pixel(f, kW, 41, 41), (Rgb{0, 0, 0}));
}

TEST(PlainRenderer, WhiteOverWhiteSaturatesAndGreenUsesBit15) {
    Scene s = base_scene();
    solid_bg(s, 0, 0, 1);
    solid_bg(s, 1, 1, 2);
    s.bg_colour(17, 0x7FFF);
    s.bg_colour(33, 0x7FFF);
    s.reg16(0, 0x0300);
    s.reg16(0x50, 0x0241);
    s.reg16(0x52, 0x1010);
    auto f = render(s);
    EXPECT_EQ(pixel(f, kW, 3, 3), (Rgb{255, 255, 255}));
    // Green 1 with bit 15 in both is 3 on six bits: (3*16 + 3*16 + 8) >> 4 = 6,
    // which is 3 on five bits; with bit 15 in one only: (48 + 32 + 8) >> 4 = 5 -> 2.
    s.bg_colour(17, static_cast<uint16_t>(0x8000 | (1 << 5)));
    s.bg_colour(33, static_cast<uint16_t>(0x8000 | (1 << 5)));
    f = render(s);
    EXPECT_EQ(pixel(f, kW, 3, 3), rgb24(rgb5(0, 3, 0)));
    s.bg_colour(33, static_cast<uint16_t>(1 << 5));
    f = render(s);
    EXPECT_EQ(pixel(f, kW, 3, 3), rgb24(rgb5(0, 2, 0)));
}

TEST(PlainRenderer, BitmapTransparencyAndLowSpriteTiles) {
    // Mode 4: index 0 shows the layer below (backdrop here).
    Scene s = base_scene();
    s.reg16(0x20, 256);
    s.reg16(0x26, 256);
    s.vram[5 + 240 * 7] = 0;
    s.vram[6 + 240 * 7] = 17;
    s.reg16(0, 0x0404);
    auto f = render(s);
    EXPECT_EQ(pixel(f, kW, 5, 7), rgb24(rgb5(2, 4, 6)));
    EXPECT_EQ(pixel(f, kW, 6, 7), rgb24(bg_c(1)));
    // Modes 3 and 5: colour 0 is opaque black; outside mode 5's 160 x 128 the backdrop shows.
    for (uint16_t mode : {3, 5}) {
        Scene t = base_scene();
        t.reg16(0x20, 256);
        t.reg16(0x26, 256);
        t.reg16(0, static_cast<uint16_t>(0x0400 | mode));
        f = render(t);
        EXPECT_EQ(pixel(f, kW, 10, 10), (Rgb{0, 0, 0})) << mode;
        EXPECT_EQ(pixel(f, kW, 200, 140), mode == 5 ? rgb24(rgb5(2, 4, 6)) : (Rgb{0, 0, 0})) << mode;
    }
    // In bitmap modes sprites with tiles below 512 are not drawn.
    Scene u = base_scene();
    solid_sprite(u, 0, 0, 0, 0, 0, 1, 1);
    solid_sprite(u, 1, 20, 0, 0, 0, 1, 600);
    u.reg16(0, 0x1003);
    f = render(u);
    EXPECT_EQ(pixel(f, kW, 2, 2), rgb24(rgb5(2, 4, 6)));
    EXPECT_EQ(pixel(f, kW, 22, 2), rgb24(obj_c(1)));
}

TEST(PlainRenderer, AffineWithoutWrapShowsLayerBelowOffThePlane) {
    Scene s = base_scene();
    solid_bg(s, 0, 3, 1);
    // BG2 affine 128x128, char base 1, screen block 16, all tiles 1 (solid index 33).
    for (int i = 0; i < 64; ++i) s.vram[0x4000 + 64 + static_cast<uint32_t>(i)] = 33;
    for (int i = 0; i < 256; ++i) s.vram[16 * 0x800 + static_cast<uint32_t>(i)] = 1;
    s.reg16(0x0C, (1 << 2) | (16 << 8));
    s.reg16(0x20, 256);
    s.reg16(0x26, 256);
    s.reg32(0x28, static_cast<uint32_t>(-20 * 256) & 0x0FFFFFFF);  // start 20 pixels left of the plane
    s.reg32(0x2C, 0);
    s.reg16(0, 0x0501);
    auto f = render(s);
    EXPECT_EQ(pixel(f, kW, 19, 5), rgb24(bg_c(1)));
    EXPECT_EQ(pixel(f, kW, 20, 5), rgb24(bg_c(2)));
    EXPECT_EQ(pixel(f, kW, 147, 5), rgb24(bg_c(2)));
    EXPECT_EQ(pixel(f, kW, 148, 5), rgb24(bg_c(1)));
    EXPECT_EQ(pixel(f, kW, 60, 128), rgb24(bg_c(1)));
    // With wrap the plane repeats.
    s.reg16(0x0C, (1 << 2) | (16 << 8) | 0x2000);
    f = render(s);
    EXPECT_EQ(pixel(f, kW, 19, 5), rgb24(bg_c(2)));
    EXPECT_EQ(pixel(f, kW, 60, 128), rgb24(bg_c(2)));
}

TEST(PlainRenderer, TextTile256PastVramIsTransparent) {
    Scene s = base_scene();
    // Character base 3 (48 KiB), 256 colours: tile 800 lies at 48K + 51200 = 100352, past VRAM.
    // Tile 700 ends at 48K + 44864 + 63 < 98304 and is drawn.
    s.reg16(0x08, (3 << 2) | 0x80 | (28 << 8));
    s.text_entry(28, 0, 0, 800);
    s.text_entry(28, 1, 0, 700);
    for (int i = 0; i < 64; ++i) s.vram[0xC000 + 700 * 64 + static_cast<uint32_t>(i)] = 17;
    s.reg16(0, 0x0100);
    auto f = render(s);
    EXPECT_EQ(pixel(f, kW, 3, 3), rgb24(rgb5(2, 4, 6)));
    EXPECT_EQ(pixel(f, kW, 11, 3), rgb24(bg_c(1)));
}

TEST(PlainRenderer, SpriteFlipsAndDisabledEntries) {
    Scene s = base_scene();
    // 16x8 sprite (shape 1, size 0), 1D: tiles 1 and 2; left column of tile 1 opaque.
    for (int y = 0; y < 8; ++y) s.vram[0x10000 + 32 + static_cast<uint32_t>(y) * 4] = 0x01;
    s.sprite(0, 0x4000 | 10, 20, 1 | (1 << 12));
    s.sprite(1, 0x4000 | 30, 20 | 0x1000, 1 | (1 << 12));  // horizontal flip
    s.sprite(2, 0x4200 | 50, 20, 1 | (1 << 12));           // disabled
    s.reg16(0, 0x1040);
    auto f = render(s);
    EXPECT_EQ(pixel(f, kW, 20, 12), rgb24(obj_c(1)));
    EXPECT_EQ(pixel(f, kW, 35, 32), rgb24(obj_c(1)));
    EXPECT_EQ(pixel(f, kW, 20, 32), rgb24(rgb5(2, 4, 6)));
    EXPECT_EQ(pixel(f, kW, 20, 52), rgb24(rgb5(2, 4, 6)));
}

}  // namespace

namespace {

// Draws every line of a scene with both plain renderers (the layered one
// behind render_scanline_internal and the two-slot one) and returns both.
struct BothFrames {
    std::vector<uint8_t> layered, two_slot;
};
BothFrames render_both(const Scene& s) {
    BothFrames f{std::vector<uint8_t>(kW * 160 * 3, 0), std::vector<uint8_t>(kW * 160 * 3, 0)};
    for (uint32_t line = 0; line < 160; ++line) {
        gba::render_scanline_internal(f.layered.data(), line, s.dispcnt(), s.io.data(), s.vram.data(),
                                      s.oam.data(), s.palette.data());
        gba::render_scanline_two_slot(f.two_slot.data() + line * kW * 3, line, s.dispcnt(), s.io.data(),
                                      s.vram.data(), s.oam.data(), s.palette.data());
    }
    return f;
}

// A distinct colour for every palette index 0-255.
uint16_t index_colour(uint32_t i) {
    return rgb5(static_cast<int>(i & 31), static_cast<int>(i >> 5), 9);
}

}  // namespace

// Which OBJ tile slot each texel of a sprite comes from, for 16 and 256
// colours, 1D and 2D mapping, regular (flipped or not) and affine sprites
// (double size included). Every 32-byte slot of OBJ VRAM holds its own
// colour, so a pixel names the slot and row it was read from.
TEST(PlainRenderer, SpriteTexelsComeFromTheirTileSlots) {
    struct Case {
        const char* name;
        bool is256, one_d, affine, dbl, hflip, vflip;
    };
    const Case cases[] = {
        {"16 colours 1D", false, true, false, false, false, false},
        {"16 colours 2D", false, false, false, false, false, false},
        {"256 colours 1D", true, true, false, false, false, false},
        {"256 colours 2D", true, false, false, false, false, false},
        {"16 colours 2D flipped both ways", false, false, false, false, true, true},
        {"256 colours 1D flipped horizontally", true, true, false, false, true, false},
        {"affine 16 colours 1D", false, true, true, false, false, false},
        {"affine 256 colours 2D", true, false, true, false, false, false},
        {"affine double size 256 colours 1D", true, true, true, true, false, false},
        {"affine double size 16 colours 2D", false, false, true, true, false, false},
    };
    constexpr int w = 32, h = 16;  // shape 1 (horizontal), size 2
    constexpr uint32_t tile = 6, bank = 3;
    constexpr int sx = 40, sy = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s = base_scene();
        s.hide_all_sprites();
        for (uint32_t i = 0; i < 256; ++i) s.obj_colour(i, index_colour(i));
        // Slot t: 16 colours, both nibbles (t % 15) + 1; 256 colours, the byte t + 1.
        for (uint32_t t = 0; t < 1024; ++t) {
            const uint8_t v =
                c.is256 ? static_cast<uint8_t>(t + 1) : static_cast<uint8_t>(((t % 15) + 1) * 0x11);
            for (uint32_t b = 0; b < 32; ++b) s.vram[0x10000 + t * 32 + b] = v;
        }
        uint16_t a0 = static_cast<uint16_t>(sy | (1u << 14) | (c.is256 ? 0x2000u : 0u));
        uint16_t a1 = static_cast<uint16_t>(sx | (2u << 14));
        if (c.affine) {
            a0 |= 0x100 | (c.dbl ? 0x200 : 0);
            a1 |= 5u << 9;
            s.affine_group(5, 256, 0, 0, 256);
        } else {
            a1 |= (c.hflip ? 0x1000 : 0) | (c.vflip ? 0x2000 : 0);
        }
        s.sprite(0, a0, a1, static_cast<uint16_t>(tile | (bank << 12)));
        s.reg16(0, static_cast<uint16_t>(0x1000 | (c.one_d ? 0x40 : 0)));
        const BothFrames f = render_both(s);

        const int box_w = c.dbl ? 2 * w : w, box_h = c.dbl ? 2 * h : h;
        int checked = 0;
        for (int y = sy - 2; y < sy + box_h + 2; ++y) {
            for (int x = sx - 2; x < sx + box_w + 2; ++x) {
                // Texel under (x, y): the identity matrix centres the
                // texture in the box; flips only for regular sprites.
                int tx = x - sx - (box_w - w) / 2, ty = y - sy - (box_h - h) / 2;
                Rgb want = rgb24(rgb5(2, 4, 6));  // backdrop
                if (tx >= 0 && tx < w && ty >= 0 && ty < h) {
                    if (c.hflip) tx = w - 1 - tx;
                    if (c.vflip) ty = h - 1 - ty;
                    const uint32_t row_tiles = c.one_d ? (c.is256 ? 2u * w / 8 : w / 8u) : 32u;
                    const uint32_t slot = tile + static_cast<uint32_t>(ty >> 3) * row_tiles +
                                          (c.is256 ? 2u : 1u) * static_cast<uint32_t>(tx >> 3);
                    uint32_t index;
                    if (c.is256) {
                        const uint32_t addr = slot * 32 + static_cast<uint32_t>(ty & 7) * 8 + (tx & 7);
                        index = addr / 32 + 1;
                    } else {
                        index = bank * 16 + (slot % 15) + 1;
                    }
                    want = rgb24(index_colour(index));
                    ++checked;
                }
                ASSERT_EQ(pixel(f.layered, kW, x, y), want) << "layered renderer at " << x << "," << y;
                ASSERT_EQ(pixel(f.two_slot, kW, x, y), want) << "two-slot renderer at " << x << "," << y;
            }
        }
        EXPECT_EQ(checked, w * h);
    }
}

// Text maps of every size: which 2 KiB screen block a map position reads,
// with the offsets wrapping at the map's width and height. Block k of the
// map holds tile k + 1 everywhere, drawn in a colour of its own.
TEST(PlainRenderer, TextMapPositionsReadTheirScreenBlocks) {
    struct Case {
        uint32_t size;  // BGnCNT bits 14-15
        int width, height;
    };
    const Case cases[] = {{0, 256, 256}, {1, 512, 256}, {2, 256, 512}, {3, 512, 512}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Scene s = base_scene();
        for (uint32_t k = 0; k < 4; ++k) {
            s.bg_colour(k * 16 + 1, rgb5(static_cast<int>(k) * 7 + 3, 20, static_cast<int>(k) * 2));
            s.tile4(0, k + 1, [](int, int) { return 1; });
            for (int ty = 0; ty < 32; ++ty)
                for (int tx = 0; tx < 32; ++tx)
                    s.text_entry(16 + k, tx, ty, static_cast<uint16_t>((k + 1) | (k << 12)));
        }
        s.reg16(0x08, static_cast<uint16_t>((16u << 8) | (c.size << 14)));
        const uint16_t hofs = 400, vofs = 300;
        s.reg16(0x10, hofs);
        s.reg16(0x12, vofs);
        s.reg16(0, 0x0100);
        const BothFrames f = render_both(s);
        for (int y = 0; y < 160; y += 7) {
            for (int x = 0; x < 240; x += 5) {
                const int mx = (hofs + x) & (c.width - 1);
                const int my = (vofs + y) & (c.height - 1);
                const uint32_t block =
                    static_cast<uint32_t>(mx >> 8) + (my >= 256 ? (c.width == 512 ? 2u : 1u) : 0u);
                const Rgb want =
                    rgb24(rgb5(static_cast<int>(block) * 7 + 3, 20, static_cast<int>(block) * 2));
                ASSERT_EQ(pixel(f.layered, kW, x, y), want) << x << "," << y;
                ASSERT_EQ(pixel(f.two_slot, kW, x, y), want) << x << "," << y;
            }
        }
    }
}
