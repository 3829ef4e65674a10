// Golden images: whole frames of representative scenes compared pixel for
// pixel with PNG fixtures in golden/ (see golden/README.md to regenerate).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "gba/bus.h"
#include "scene.h"

using ppu_test::check_golden;
using ppu_test::rgb5;
using ppu_test::Scene;

namespace {

// A capital F with its foot at the bottom left, 16 x 16: shows every flip.
int f_shape(int x, int y) {
    if (x >= 2 && x < 5 && y >= 2 && y < 14) return 1;
    if (y >= 2 && y < 5 && x >= 2 && x < 13) return 1;
    if (y >= 7 && y < 10 && x >= 2 && x < 10) return 1;
    return 0;
}

// Writes a w x h 16-colour sprite image into OBJ tiles from `tile` on, 1D order.
void sprite_image4(Scene& s, uint32_t tile, int w, int h, const std::function<int(int, int)>& px) {
    for (int ty = 0; ty < h / 8; ++ty)
        for (int tx = 0; tx < w / 8; ++tx)
            s.tile4(0x10000, tile + static_cast<uint32_t>(ty * (w / 8) + tx),
                    [&](int x, int y) { return px(tx * 8 + x, ty * 8 + y); });
}

// Runs one frame through GbaPpu::render_scanline like device stepping does;
// before_line may change registers between lines.
std::vector<uint8_t> run_frame(gba::GbaPpu& ppu, Scene& s,
                               const std::function<void(uint32_t)>& before_line = {}) {
    for (uint32_t line = 0; line < 160; ++line) {
        if (before_line) before_line(line);
        ppu.render_scanline(line, s.dispcnt(), s.io.data(), s.vram.data(), s.oam.data(), s.palette.data());
    }
    ppu.mark_framebuffer_latched();
    const size_t n = size_t{ppu.frame_width()} * ppu.frame_height() * 3;
    return std::vector<uint8_t>(ppu.latched_frame.begin(), ppu.latched_frame.begin() + static_cast<long>(n));
}

}  // namespace

// Mode 0: four text backgrounds, regular, flipped, affine, 256-colour and
// semi-transparent sprites, windows 0 and 1, alpha blending.
Scene ppu_test::text_scene() {
    Scene s;
    s.hide_all_sprites();
    s.bg_colour(0, rgb5(4, 6, 12));
    s.bg_colour(17, rgb5(31, 4, 4));
    s.bg_colour(18, rgb5(31, 31, 31));
    s.bg_colour(33, rgb5(4, 26, 6));
    s.bg_colour(34, rgb5(28, 28, 4));
    s.bg_colour(49, rgb5(20, 20, 22));
    s.bg_colour(50, rgb5(10, 10, 12));
    s.bg_colour(65, rgb5(12, 4, 20));
    s.tile4(0, 1, [](int x, int y) { return (x == 0 || y == 0) ? 2 : 1; });
    s.tile4(0, 3, [](int x, int y) { return x == y ? 2 : 1; });
    s.tile4(0, 4, [](int x, int y) {
        int d = (x + y) & 7;
        return d < 3 ? 1 : d < 5 ? 2 : 0;
    });
    s.tile4(0, 6, [](int, int) { return 1; });
    for (int ty = 0; ty < 32; ++ty) {
        for (int tx = 0; tx < 32; ++tx) {
            if (ty >= 2 && ty < 4 && tx < 30) s.text_entry(28, tx, ty, 1 | (1 << 12));
            if (((tx >> 1) + (ty >> 1)) % 2 == 0) s.text_entry(29, tx, ty, 3 | (2 << 12));
            s.text_entry(30, tx, ty, 4 | (3 << 12));
            s.text_entry(31, tx, ty, 6 | (4 << 12));
        }
    }
    for (uint16_t n = 0; n < 4; ++n) s.reg16(0x08 + 2 * n, static_cast<uint16_t>(n | ((28 + n) << 8)));
    s.reg16(0x14, 4);  // BG1HOFS
    s.reg16(0x16, 4);  // BG1VOFS
    s.reg16(0x1C, 3);  // BG3HOFS

    s.obj_colour(1, rgb5(31, 18, 0));
    s.obj_colour(2, rgb5(0, 0, 0));
    s.obj_colour(3, rgb5(31, 31, 31));
    s.obj_colour(17, rgb5(0, 28, 31));
    for (int i = 0; i < 64; ++i) s.obj_colour(static_cast<uint32_t>(64 + i), rgb5(i / 2, 31 - i / 2, 16));
    sprite_image4(s, 0, 16, 16, f_shape);
    sprite_image4(s, 4, 32, 32, [](int x, int y) {
        if (x == 0 || y == 0 || x == 31 || y == 31) return 3;
        return f_shape(x / 2, y / 2);
    });
    // 256-colour 8x8 sprite in slots 20-21: a diagonal gradient.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            s.vram[0x10000 + 20 * 32 + static_cast<uint32_t>(y * 8 + x)] =
                static_cast<uint8_t>(64 + (x + y) * 4);
    s.sprite(0, 40, 0x4000 | 150, 0);                        // 16x16
    s.sprite(1, 40, 0x4000 | 0x1000 | 172, 0);               // horizontal flip
    s.sprite(2, 40, 0x4000 | 0x2000 | 194, 0);               // vertical flip
    s.sprite(3, 0x0300 | 80, 0x8000 | 60, 4);                // 32x32 affine, double size
    s.affine_group(0, 222, 128, -128, 222);                  // 30 degrees
    s.sprite(4, 0x0400 | 120, 0x4000 | 200, 0 | (1 << 12));  // semi-transparent
    s.sprite(5, 130, 0x4000 | 10, 0 | (2 << 10));            // behind BG1
    s.sprite(6, 0x2000 | 10, 220, 20);                       // 256 colours
    s.reg16(0x40, (40 << 8) | 120);
    s.reg16(0x44, (60 << 8) | 120);
    s.reg16(0x42, (160 << 8) | 230);
    s.reg16(0x46, (100 << 8) | 150);
    s.reg16(0x48, 0x1D | (0x3A << 8));
    s.reg16(0x4A, 0x3F);
    s.reg16(0x50, 0x0C42);
    s.reg16(0x52, 0x060A);
    s.reg16(0, 0x0040 | 0x0F00 | 0x1000 | 0x2000 | 0x4000);
    return s;
}

namespace {

using ppu_test::text_scene;

TEST(GoldenImages, TextBackgroundsSpritesWindowsBlend) {
    Scene s = text_scene();
    gba::GbaPpu ppu;
    auto frame = run_frame(ppu, s);
    EXPECT_EQ(check_golden("text_sprites_windows_blend", frame, 240, 160), "");
    // The whole-frame render of the same live registers is identical.
    EXPECT_EQ(s.render(ppu), frame);
}

// Mode 2: a rotated, scaled, wrapping affine BG2; the guest moves BG2X at line 80.
Scene affine_scene() {
    Scene s;
    s.hide_all_sprites();
    s.bg_colour(0, rgb5(0, 0, 8));
    s.bg_colour(1, rgb5(31, 28, 20));
    s.bg_colour(2, rgb5(8, 12, 24));
    s.bg_colour(3, rgb5(30, 10, 6));
    s.bg_colour(4, rgb5(31, 31, 8));
    s.bg_colour(5, rgb5(4, 24, 8));
    s.tile8(0, 1, [](int x, int y) { return (x == 0 || y == 0) ? 2 : 1; });
    s.tile8(0, 2, [](int x, int y) { return x == y ? 4 : 3; });
    s.tile8(0, 3, [](int, int) { return 5; });
    for (int ty = 0; ty < 32; ++ty)
        for (int tx = 0; tx < 32; ++tx)
            s.vram[0x4000 + static_cast<uint32_t>(ty * 32 + tx)] =
                (tx == 16 || ty == 16) ? 3 : (((tx + ty) & 1) ? 1 : 2);
    s.reg16(0x0C, (8 << 8) | 0x2000 | 0x4000);  // screen block 8, wrap, 256 x 256
    s.reg16(0x20, 200);
    s.reg16(0x22, static_cast<uint16_t>(-80));
    s.reg16(0x24, 80);
    s.reg16(0x26, 200);
    s.reg32(0x28, 32 * 256);
    s.reg32(0x2C, 16 * 256);
    s.reg16(0, 0x0402);
    return s;
}

TEST(GoldenImages, AffineWithMidFrameReferenceWrite) {
    Scene s = affine_scene();
    gba::GbaPpu ppu;
    auto frame = run_frame(ppu, s, [&](uint32_t line) {
        if (line == 80) {
            s.reg32(0x28, 132 * 256);
            ppu.note_affine_reference_write(2, false);
        }
    });
    EXPECT_EQ(check_golden("affine_bg2x_midframe", frame, 240, 160), "");
}

// The internal reference point: a BG2X write restarts X at the new value on
// the next line and continues by PB from there; Y is untouched, and the other
// way round for BG2Y.
TEST(AffineReference, MidFrameWritesReloadOnlyTheirCoordinate) {
    for (bool write_y : {false, true}) {
        Scene s = affine_scene();
        gba::GbaPpu ppu;
        const uint32_t reg = write_y ? 0x2C : 0x28;
        const int32_t pb_or_pd = write_y ? 200 : -80;
        auto frame = run_frame(ppu, s, [&](uint32_t line) {
            if (line == 80) {
                s.reg32(reg, 500 * 256);
                ppu.note_affine_reference_write(2, write_y);
            }
            if (line == 120) s.reg32(reg, 7 * 256);  // written without notice: ignored
        });
        Scene before = affine_scene();
        Scene after = affine_scene();
        after.reg32(reg, static_cast<uint32_t>(500 * 256 - 80 * pb_or_pd) & 0x0FFFFFFF);
        gba::GbaPpu plain;
        auto want_top = before.render(plain);
        auto want_bottom = after.render(plain);
        const size_t split = 80 * 240 * 3;
        EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + split, want_top.begin())) << write_y;
        EXPECT_TRUE(std::equal(frame.begin() + split, frame.end(), want_bottom.begin() + split)) << write_y;
    }
}

// Lines left undrawn (in a run nobody watches) still move the internal
// reference points on, reloads included: drawing resumed part-way through a
// frame shows what a picture processor that drew all along shows. Meanwhile
// no frame is latched and the latched picture stays as it was.
TEST(AffineReference, UndrawnLinesStillAdvanceIt) {
    Scene s = affine_scene();
    gba::GbaPpu drawn, undrawn;
    undrawn.draw_lines = false;
    const std::vector<uint8_t> untouched = undrawn.latched_frame;
    for (int frame = 0; frame < 2; ++frame) {
        for (uint32_t line = 0; line < 160; ++line) {
            if (line == 40) {
                s.reg32(0x28, static_cast<uint32_t>(frame == 0 ? 132 : 20) * 256);
                s.reg32(0x2C, static_cast<uint32_t>(frame == 0 ? 7 : 90) * 256);
                for (gba::GbaPpu* p : {&drawn, &undrawn}) {
                    p->note_affine_reference_write(2, false);
                    p->note_affine_reference_write(2, true);
                }
            }
            if (frame == 1 && line == 80) undrawn.draw_lines = true;
            for (gba::GbaPpu* p : {&drawn, &undrawn})
                p->render_scanline(line, s.dispcnt(), s.io.data(), s.vram.data(), s.oam.data(),
                                   s.palette.data());
        }
        if (frame == 0) {
            undrawn.mark_framebuffer_latched();
            EXPECT_FALSE(undrawn.frame_latched);
            EXPECT_EQ(undrawn.latched_frame, untouched);
        }
    }
    EXPECT_EQ(undrawn.affine_ref[0].x, drawn.affine_ref[0].x);
    EXPECT_EQ(undrawn.affine_ref[0].y, drawn.affine_ref[0].y);
    const size_t from = 80 * 240 * 3, to = 160 * 240 * 3;
    EXPECT_TRUE(std::equal(drawn.work_frame.begin() + from, drawn.work_frame.begin() + to,
                           undrawn.work_frame.begin() + from));
    // Line 0 of the second frame was drawn by one of them only.
    EXPECT_NE(std::vector<uint8_t>(drawn.work_frame.begin(), drawn.work_frame.begin() + 720),
              std::vector<uint8_t>(undrawn.work_frame.begin(), undrawn.work_frame.begin() + 720));
}

TEST(AffineReference, FirstLineLoadsAndInvalidStateReloads) {
    Scene s = affine_scene();
    gba::GbaPpu ppu;
    // Line 0 always loads the registers, whatever was kept from before.
    ppu.affine_ref[0] = {123456, 654321, true, true, false, false};
    ppu.render_scanline(0, s.dispcnt(), s.io.data(), s.vram.data(), s.oam.data(), s.palette.data());
    EXPECT_EQ(ppu.affine_ref[0].x, 32 * 256 - 80);
    EXPECT_EQ(ppu.affine_ref[0].y, 16 * 256 + 200);
    // A state that was never loaded (after a state load) reloads on any line.
    ppu.affine_ref[0] = {};
    ppu.render_scanline(37, s.dispcnt(), s.io.data(), s.vram.data(), s.oam.data(), s.palette.data());
    EXPECT_EQ(ppu.affine_ref[0].x, 32 * 256 - 80);
    EXPECT_TRUE(ppu.affine_ref[0].x_valid && ppu.affine_ref[0].y_valid);
    // Sign extension from bit 27.
    s.reg32(0x28, 0x0FFFFF00);
    ppu.note_affine_reference_write(2, false);
    ppu.note_affine_reference_write(5, false);  // no such background: ignored
    ppu.render_scanline(38, s.dispcnt(), s.io.data(), s.vram.data(), s.oam.data(), s.palette.data());
    EXPECT_EQ(ppu.affine_ref[0].x, -256 - 80);
    EXPECT_FALSE(ppu.affine_ref[0].x_reload);
}

// Mode 3: a 15-bit gradient with a sprite from the upper OBJ tiles on top.
Scene mode3_scene() {
    Scene m3;
    m3.hide_all_sprites();
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x)
            Scene::put16(m3.vram, static_cast<uint32_t>(2 * (y * 240 + x)),
                         rgb5(x * 31 / 239, y * 31 / 159, 31 - x * 31 / 239));
    m3.obj_colour(1, rgb5(31, 31, 31));
    sprite_image4(m3, 512, 16, 16, f_shape);
    m3.sprite(0, 70, 0x4000 | 110, 512);
    m3.sprite(1, 70, 0x4000 | 140, 0);  // low tile: not drawn in bitmap modes
    m3.reg16(0x20, 256);
    m3.reg16(0x26, 256);
    m3.reg16(0, 0x1443);
    return m3;
}

// Mode 4, page 1: concentric squares of palette indices; index 0 shows the backdrop.
Scene mode4_scene() {
    Scene m4;
    m4.hide_all_sprites();
    m4.bg_colour(0, rgb5(0, 10, 0));
    for (int i = 1; i < 256; ++i)
        m4.bg_colour(static_cast<uint32_t>(i), rgb5(i % 32, (i * 3) % 32, 31 - i % 32));
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x) {
            int d = std::max(std::abs(x - 120), std::abs(y - 80));
            m4.vram[0xA000 + static_cast<uint32_t>(y * 240 + x)] =
                static_cast<uint8_t>((d / 6) % 4 == 3 ? 0 : d);
            m4.vram[static_cast<uint32_t>(y * 240 + x)] = 200;  // page 0: not shown
        }
    m4.reg16(0x20, 256);
    m4.reg16(0x26, 256);
    m4.reg16(0, 0x0414);
    return m4;
}

// Mode 5: a 160 x 128 image stretched over the screen by the affine stepping.
Scene mode5_scene() {
    Scene m5;
    m5.hide_all_sprites();
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 160; ++x) {
            bool ring = ((x - 80) * (x - 80) + (y - 64) * (y - 64)) / 200 % 2 == 0;
            Scene::put16(m5.vram, static_cast<uint32_t>(2 * (y * 160 + x)),
                         ring ? rgb5(31, x * 31 / 159, 0) : rgb5(0, y * 31 / 127, 31));
        }
    m5.reg16(0x20, 160 * 256 / 240);
    m5.reg16(0x26, 128 * 256 / 160);
    m5.reg16(0, 0x0405);
    return m5;
}

TEST(GoldenImages, BitmapModes) {
    gba::GbaPpu ppu;
    EXPECT_EQ(check_golden("bitmap_mode3", mode3_scene().render(ppu), 240, 160), "");
    EXPECT_EQ(check_golden("bitmap_mode4_page1", mode4_scene().render(ppu), 240, 160), "");
    EXPECT_EQ(check_golden("bitmap_mode5_stretched", mode5_scene().render(ppu), 240, 160), "");
}

// A 272 x 176 widened frame (margins 16/16/8/8): a text map that wraps into
// the side margins, sprites that reach into them, black margin rows.
Scene wide_scene() {
    Scene s;
    s.hide_all_sprites();
    s.bg_colour(0, rgb5(6, 6, 6));
    for (uint32_t b = 0; b < 8; ++b) {
        s.bg_colour(b * 16 + 1, rgb5(static_cast<int>(b) * 4 + 3, 31 - static_cast<int>(b) * 4, 12));
        s.bg_colour(b * 16 + 2, rgb5(31, 31, 31));
    }
    s.tile4(0, 1, [](int x, int y) { return (x == 0 || y == 7) ? 2 : 1; });
    s.tile4(0, 2, [](int x, int y) { return (x + y) % 4 == 0 ? 2 : 0; });
    for (int ty = 0; ty < 32; ++ty)
        for (int tx = 0; tx < 32; ++tx) {
            s.text_entry(28, tx, ty, static_cast<uint16_t>(1 | ((tx % 8) << 12)));
            s.text_entry(29, tx, ty, static_cast<uint16_t>((ty % 4 == 1) ? 2 : 0));
        }
    s.reg16(0x08, 1 | (28 << 8));
    s.reg16(0x0A, 0 | (29 << 8));
    s.reg16(0x10, 20);
    s.obj_colour(1, rgb5(31, 18, 0));
    sprite_image4(s, 0, 16, 16, f_shape);
    s.sprite(0, 20, 0x4000 | 504, 0);   // X = -8
    s.sprite(1, 100, 0x4000 | 232, 0);  // crosses the right edge
    s.sprite(2, 150, 0x4000 | 60, 0);   // crosses the bottom edge: cut at line 159
    s.reg16(0, 0x0040 | 0x0300 | 0x1000);
    return s;
}

TEST(GoldenImages, WidenedFrame) {
    Scene s = wide_scene();
    gba::GbaPpu ppu;
    ppu.set_view_margins(16, 16, 8, 8);
    auto frame = run_frame(ppu, s);
    EXPECT_EQ(check_golden("wide_272x176", frame, 272, 176), "");
    EXPECT_EQ(s.render(ppu), frame);
}

// The same scenes as a guest builds them: every register, palette, VRAM and
// OAM word stored through the guest bus, the picture processor wired to the
// bus's I/O block, lines rendered from the bus's memories at each HBlank.
class GoldenThroughBus : public testing::Test {
protected:
    void SetUp() override {
        bus = std::make_unique<gba::GbaBus>();
        bus->io.ppu = &ppu;
    }

    void store(const Scene& s) {
        auto words = [&](uint32_t base, const std::vector<uint8_t>& m, size_t n) {
            for (uint32_t i = 0; i < n; i += 4)
                bus->write32(base + i, uint32_t{m[i]} | (uint32_t{m[i + 1]} << 8) |
                                           (uint32_t{m[i + 2]} << 16) | (uint32_t{m[i + 3]} << 24));
        };
        words(0x05000000, s.palette, s.palette.size());
        words(0x06000000, s.vram, s.vram.size());
        words(0x07000000, s.oam, s.oam.size());
        // The display registers, DISPCNT last as a game's set-up does.
        bus->write16(0x04000002, static_cast<uint16_t>(s.io[2] | (s.io[3] << 8)));
        for (uint32_t off = 0x08; off < 0x56; off += 2)
            bus->write16(0x04000000 + off, static_cast<uint16_t>(s.io[off] | (s.io[off + 1] << 8)));
        bus->write16(0x04000000, s.dispcnt());
    }

    std::vector<uint8_t> frame(const std::function<void(uint32_t)>& before_line = {}) {
        for (uint32_t line = 0; line < 160; ++line) {
            if (before_line) before_line(line);
            const uint16_t dispcnt = static_cast<uint16_t>(bus->io.regs[0] | (bus->io.regs[1] << 8));
            ppu.render_scanline(line, dispcnt, bus->io.regs, bus->vram, bus->oam, bus->palette);
        }
        ppu.mark_framebuffer_latched();
        const size_t n = size_t{ppu.frame_width()} * ppu.frame_height() * 3;
        return std::vector<uint8_t>(ppu.latched_frame.begin(),
                                    ppu.latched_frame.begin() + static_cast<long>(n));
    }

    std::unique_ptr<gba::GbaBus> bus;
    gba::GbaPpu ppu;
};

TEST_F(GoldenThroughBus, TextBackgroundsSpritesWindowsBlend) {
    store(text_scene());
    EXPECT_EQ(check_golden("text_sprites_windows_blend", frame(), 240, 160), "");
}

TEST_F(GoldenThroughBus, AffineWithMidFrameReferenceWrite) {
    store(affine_scene());
    // The store reaches the picture processor through the I/O block's notice
    // of a reference-point write; nothing else tells it.
    auto f = frame([&](uint32_t line) {
        if (line == 80) bus->write32(0x04000028, 132 * 256);
    });
    EXPECT_EQ(check_golden("affine_bg2x_midframe", f, 240, 160), "");
}

TEST_F(GoldenThroughBus, BitmapModes) {
    const std::pair<const char*, Scene> cases[] = {
        {"bitmap_mode3", mode3_scene()},
        {"bitmap_mode4_page1", mode4_scene()},
        {"bitmap_mode5_stretched", mode5_scene()},
    };
    for (const auto& [name, scene] : cases) {
        SCOPED_TRACE(name);
        store(scene);
        EXPECT_EQ(check_golden(name, frame(), 240, 160), "");
    }
}

TEST_F(GoldenThroughBus, WidenedFrame) {
    ppu.set_view_margins(16, 16, 8, 8);
    store(wide_scene());
    EXPECT_EQ(check_golden("wide_272x176", frame(), 272, 176), "");
}

}  // namespace
