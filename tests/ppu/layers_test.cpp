// The layered renderer against the two-slot renderer on random scenes:
// every mode it draws (0-5), windows on and off, every colour effect,
// sprites of every kind, mosaic-free. Lines must match byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gba/render_internal.h"

namespace {

struct Scene {
    std::vector<uint8_t> io = std::vector<uint8_t>(1024, 0);
    std::vector<uint8_t> vram = std::vector<uint8_t>(0x18000, 0);
    std::vector<uint8_t> oam = std::vector<uint8_t>(1024, 0);
    std::vector<uint8_t> palette = std::vector<uint8_t>(1024, 0);
};

void put16(std::vector<uint8_t>& m, uint32_t off, uint32_t v) {
    m[off] = static_cast<uint8_t>(v);
    m[off + 1] = static_cast<uint8_t>(v >> 8);
}

Scene random_scene(uint32_t seed) {
    auto rnd = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    Scene s;
    for (auto& b : s.palette) b = static_cast<uint8_t>(rnd());
    // Sparse texels so that layers show through each other.
    for (auto& b : s.vram) b = (rnd() % 3 == 0) ? 0 : static_cast<uint8_t>(rnd());
    for (auto& b : s.oam) b = static_cast<uint8_t>(rnd());
    for (uint32_t n = 0; n < 128; ++n) {
        uint32_t a0 = s.oam[8 * n] | (s.oam[8 * n + 1] << 8);
        a0 &= ~0x0C00u;                                   // OBJ mode from below
        a0 |= (rnd() % 4 == 0 ? 1u : 0u) << 10;           // some semi-transparent
        if (rnd() % 16 == 0) a0 |= 2u << 10;              // a few OBJ-window sprites
        if ((a0 & 0x300) == 0x200 && rnd() % 2) a0 &= ~0x200u;  // fewer disabled ones
        put16(s.oam, 8 * n, a0);
    }
    for (uint32_t bg = 0; bg < 4; ++bg) put16(s.io, 0x08 + 2 * bg, rnd() & 0xFFFF);
    for (uint32_t r = 0x10; r < 0x20; r += 2) put16(s.io, r, rnd());
    for (uint32_t r = 0x20; r < 0x40; r += 2) put16(s.io, r, rnd() % 3 == 0 ? 0x100 : rnd());
    put16(s.io, 0x40, ((rnd() % 256) << 8) | (rnd() % 256));
    put16(s.io, 0x42, ((rnd() % 256) << 8) | (rnd() % 256));
    put16(s.io, 0x44, ((rnd() % 200) << 8) | (rnd() % 200));
    put16(s.io, 0x46, ((rnd() % 200) << 8) | (rnd() % 200));
    put16(s.io, 0x48, rnd());
    put16(s.io, 0x4A, rnd());
    put16(s.io, 0x50, rnd() & 0x3FFF);
    put16(s.io, 0x52, rnd() & 0x1F1F);
    put16(s.io, 0x54, rnd() & 0x1F);
    return s;
}

// Runs check with both instruction-set variants of the layered renderer
// (they are the same where the CPU has no wider vectors).
template <class Check>
void for_each_variant(Check&& check) {
    for (bool baseline : {false, true}) {
        SCOPED_TRACE(baseline ? "baseline instruction set" : "widest instruction set");
        gba::layered_renderer_baseline_only(baseline);
        check();
        gba::layered_renderer_baseline_only(false);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// BG2 of a bitmap mode: how it walks the bitmap (kind 0-3) and where its
// reference point starts, in 8.8 fixed point with random fractions. The
// random registers of random_scene almost never land on the bitmap.
void place_bitmap_bg2(Scene& s, uint32_t seed) {
    auto rnd = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    // A point from far left/above the bitmap to past its right/bottom edge.
    auto ref = [&] { return static_cast<int32_t>(rnd() % (600 * 256)) - 300 * 256; };
    auto param = [&] { return static_cast<int32_t>(rnd() % 1024) - 512; };
    int32_t pa = 256, pb = 0, pc = 0, pd = 256;
    switch (rnd() % 4) {
        case 0:  // drawn 1:1
            break;
        case 1:  // one texel per pixel along the line, sheared or stretched down the screen
            pb = param();
            pd = param();
            break;
        case 2:  // rotated and scaled, mirrored included
            pa = param();
            pb = param();
            pc = param();
            pd = param();
            break;
        default:  // the random registers, reference points mostly far out
            return;
    }
    put16(s.io, 0x20, static_cast<uint32_t>(pa));
    put16(s.io, 0x22, static_cast<uint32_t>(pb));
    put16(s.io, 0x24, static_cast<uint32_t>(pc));
    put16(s.io, 0x26, static_cast<uint32_t>(pd));
    for (uint32_t r : {0x28u, 0x2Cu}) {
        const uint32_t v = static_cast<uint32_t>(ref()) & 0x0FFFFFFF;
        put16(s.io, r, v & 0xFFFF);
        put16(s.io, r + 2, v >> 16);
    }
    // Sprites whose tiles straddle the first one the bitmap modes keep.
    for (uint32_t n = 0; n < 128; n += 2) {
        const uint32_t a2 = s.oam[8 * n + 4] | (s.oam[8 * n + 5] << 8);
        put16(s.oam, 8 * n + 4, (a2 & ~0x3FFu) | (508 + rnd() % 8));
    }
}

// Draws one line with both renderers and compares the bytes; the row buffers
// start different so a pixel either leaves unwritten shows.
::testing::AssertionResult line_matches(const Scene& s, uint32_t line, uint16_t dispcnt) {
    uint8_t fast[240 * 3], slow[240 * 3];
    std::memset(fast, 0xAA, sizeof fast);
    std::memset(slow, 0x55, sizeof slow);
    if (!gba::render_scanline_layers(fast, line, dispcnt, s.io.data(), s.vram.data(), s.oam.data(),
                                     s.palette.data()))
        return ::testing::AssertionFailure() << "the layered renderer declined the line";
    gba::render_scanline_two_slot(slow, line, dispcnt, s.io.data(), s.vram.data(), s.oam.data(), s.palette.data());
    for (int x = 0; x < 240; ++x) {
        if (std::memcmp(fast + 3 * x, slow + 3 * x, 3) != 0) return ::testing::AssertionFailure() << "pixel " << x;
    }
    return ::testing::AssertionSuccess();
}

void expect_random_scenes_match() {
    int drawn = 0;
    for (uint32_t seed = 1; seed <= 480; ++seed) {
        Scene s = random_scene(seed * 7919u);
        // Modes 0-2, then 3-5 on every other run of sixteen seeds (the
        // rules below go by the low four bits).
        const uint32_t vmode = seed % 3 + ((seed >> 4) & 1) * 3;
        uint16_t dispcnt = static_cast<uint16_t>(vmode | 0x1F00 | (seed & 0x40));
        if (vmode >= 3) {
            place_bitmap_bg2(s, seed);
            dispcnt |= static_cast<uint16_t>(seed & 0x80 ? 0x10 : 0);  // back page (no effect in mode 3)
        }
        // Windows on a quarter of the scenes, effects per the random BLDCNT,
        // no effect at all on another quarter.
        if (seed % 4 == 1) dispcnt |= static_cast<uint16_t>(((seed / 4) % 8) << 13);
        if (seed % 4 == 2) put16(s.io, 0x50, 0);
        if (seed % 8 == 3) dispcnt &= static_cast<uint16_t>(~0x1000);
        if (seed % 16 == 5) put16(s.io, 0x54, 0);  // a brightness effect of zero changes nothing
        if (seed % 16 == 13) {  // windows, a brightness change and semi-transparent sprites together
            dispcnt |= 0x6000;
            put16(s.io, 0x50, (s.io[0x50] | (s.io[0x51] << 8) | 0x80) & 0x3FFF);
        }
        if (seed % 8 == 6) {  // no semi-transparent sprite: nothing blends at all
            for (uint32_t n = 0; n < 128; ++n) s.oam[8 * n + 1] &= static_cast<uint8_t>(~0x0C);
        }
        put16(s.io, 0, dispcnt);
        for (uint32_t line = 0; line < 160; line += 3) {
            ASSERT_TRUE(line_matches(s, line, dispcnt))
                << "seed " << seed << " line " << line << " dispcnt " << std::hex << dispcnt;
            ++drawn;
        }
    }
    EXPECT_GT(drawn, 10000);
}

TEST(LayeredRenderer, MatchesTheTwoSlotRendererOnRandomScenes) {
    for_each_variant([] { expect_random_scenes_match(); });
}

// Palette RAM and OAM rewritten in place between lines, as a guest does in
// HBlank: nothing derived from an earlier line's contents may be reused.
void expect_rewrites_followed() {
    uint32_t seed = 99;
    auto rnd = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (uint32_t scene = 0; scene < 6; ++scene) {
        Scene s = random_scene(scene * 104729u + 3);
        const uint16_t dispcnt = static_cast<uint16_t>((scene % 3) | 0x1F00 | (scene & 1 ? 0x40 : 0));
        put16(s.io, 0, dispcnt);
        for (uint32_t line = 0; line < 160; ++line) {
            switch (rnd() % 4) {
                case 0:  // one palette entry, background or sprite half
                    put16(s.palette, (rnd() % 512) * 2, rnd());
                    break;
                case 1: {  // move a sprite onto this line, or change its shape or tiles
                    const uint32_t n = rnd() % 128;
                    const uint32_t a0 = (s.oam[8 * n] | (s.oam[8 * n + 1] << 8)) & 0xFF00u;
                    put16(s.oam, 8 * n, a0 | ((line - rnd() % 16) & 0xFF));
                    put16(s.oam, 8 * n + 2 + 2 * (rnd() % 2), rnd());
                    break;
                }
                case 2:  // an affine parameter
                    put16(s.oam, (rnd() % 32) * 32 + 6 + 8 * (rnd() % 4), rnd());
                    break;
                default:
                    break;
            }
            ASSERT_TRUE(line_matches(s, line, dispcnt)) << "scene " << scene << " line " << line;
        }
    }
}

TEST(LayeredRenderer, FollowsPaletteAndOamRewrittenBetweenLines) {
    for_each_variant([] { expect_rewrites_followed(); });
}

// Sprite lists kept from an earlier line must follow a switch into or out of
// a bitmap mode with OAM unchanged: the bitmap modes drop tiles below 512.
void expect_mode_switches_followed() {
    Scene s = random_scene(4242);
    place_bitmap_bg2(s, 17);
    static constexpr uint16_t kModes[] = {0, 3, 3, 1, 4, 5, 2, 0, 5, 4, 0};
    uint32_t line = 0;
    for (uint16_t mode : kModes) {
        const uint16_t dispcnt = static_cast<uint16_t>(mode | 0x1F40);
        put16(s.io, 0, dispcnt);
        for (int k = 0; k < 4; ++k, line += 3) {
            ASSERT_TRUE(line_matches(s, line, dispcnt)) << "mode " << mode << " line " << line;
        }
    }
}

TEST(LayeredRenderer, FollowsVideoModeSwitchesBetweenLines) {
    for_each_variant([] { expect_mode_switches_followed(); });
}

TEST(LayeredRenderer, LeavesOtherModesToTheTwoSlotRenderer) {
    Scene s = random_scene(5);
    uint8_t row[240 * 3];
    for (uint16_t mode : {6, 7}) {
        EXPECT_FALSE(gba::render_scanline_layers(row, 10, static_cast<uint16_t>(mode | 0x1F00), s.io.data(),
                                                 s.vram.data(), s.oam.data(), s.palette.data()));
    }
}

}  // namespace
