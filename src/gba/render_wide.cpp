// Widened-view renderer: draws lines of a frame wider and taller than the
// guest's 240 x 160 view. Guest content continues into the margins where the
// hardware model allows it (text maps wrap, affine and bitmap planes extend,
// sprites keep their positions); the g_ws_ hooks let a host extension remap
// samples, supply margin map entries and sprite pixels, or blank the margins.
#include "gba/render_internal.h"
#include "gba/widescreen_hooks.h"

WsBgXyProvider g_ws_bg_xy_provider = nullptr;
uint32_t g_ws_bg_xy_provider_layers = 0xF;
WsBgXProvider g_ws_bg_x_provider = nullptr;
uint32_t g_ws_bg_x_provider_layers = 0xF;
WsTilemapProvider g_ws_tilemap_provider = nullptr;
WsObjAttrXProvider g_ws_obj_attr_x_provider = nullptr;
WsObjXProvider g_ws_obj_x_provider = nullptr;
uint32_t g_ws_obj_native_clip = 0;
WsObjMarginProvider g_ws_obj_margin_provider = nullptr;
uint32_t g_ws_authored_margin_layers = 0;
uint32_t g_ws_pillarbox = 0;
uint32_t g_ws_pillarbox_left = 0;
uint32_t g_ws_pillarbox_right = 0;
uint32_t g_ws_affine_filter_enabled = 0;
WsAffineFilterProvider g_ws_affine_filter_provider = nullptr;

namespace gba {

namespace {

inline bool guest_x(int x) { return x >= 0 && x < kScreenWidth; }
inline bool ileft_ok(uint32_t left, uint32_t width) { return left + kScreenWidth <= width; }

// Bilinear mix of four BGR555 texels with 8-bit fractions; bit 15 is dropped.
uint16_t bilinear(uint16_t c00, uint16_t c10, uint16_t c01, uint16_t c11, int fx, int fy) {
    const int64_t w00 = int64_t{256 - fx} * (256 - fy);
    const int64_t w10 = int64_t{fx} * (256 - fy);
    const int64_t w01 = int64_t{256 - fx} * fy;
    const int64_t w11 = int64_t{fx} * fy;
    uint16_t out = 0;
    for (int shift = 0; shift <= 10; shift += 5) {
        const int64_t v = (((c00 >> shift) & 31) * w00 + ((c10 >> shift) & 31) * w10 + ((c01 >> shift) & 31) * w01 +
                           ((c11 >> shift) & 31) * w11 + 32768) >>
                          16;
        out = static_cast<uint16_t>(out | (v << shift));
    }
    return out;
}

}  // namespace

void render_scanline_wide(uint8_t* frame, int line, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                          const uint8_t* oam, const uint8_t* palette, uint32_t width, uint32_t left, uint32_t top) {
    const int W = static_cast<int>(width);
    // Working storage is sized for the widest frame the picture processor allows.
    if (width > kMaxWideColumns || !ileft_ok(left, width) || static_cast<int>(top) + line < 0) return;
    uint8_t* row = frame + static_cast<size_t>(static_cast<int>(top) + line) * static_cast<size_t>(W) * 3;
    const int ileft = static_cast<int>(left);
    const bool visible = line >= 0 && line < kScreenHeight;

    if (!visible && !(g_ws_authored_margin_layers && g_ws_tilemap_provider && g_ws_pillarbox == 0)) {
        std::memset(row, 0, static_cast<size_t>(W) * 3);
        return;
    }
    if (dispcnt & 0x80) {
        std::memset(row, 0xFF, static_cast<size_t>(W) * 3);
        return;
    }
    const uint16_t bldcnt = rd16(io + 0x50);
    const uint32_t vmode = dispcnt & 7;

    WindowState win;
    win.decode(line, dispcnt, io);
    bool objmask[kScreenWidth];
    const bool* mask = nullptr;
    if (win.active && win.objwin && visible) {
        std::memset(objmask, 0, sizeof objmask);
        mark_obj_window_scanline(objmask, static_cast<uint32_t>(line), dispcnt, vram, oam);
        mask = objmask;
    }
    uint8_t colmask[kMaxWideColumns];
    bool black_margins = false;
    if (!win.active) {
        std::memset(colmask, kSetAll, static_cast<size_t>(W));
    } else {
        for (int x = 0; x < kScreenWidth; ++x) colmask[ileft + x] = win.set_at_line(x, mask);
        uint8_t margin_set;
        if (!g_ws_tilemap_provider || g_ws_authored_margin_layers) {
            margin_set = win.set_out;
        } else {
            // Margins may only continue a window arrangement that is the same
            // across the whole line; anything else would invent content.
            const uint8_t b = colmask[ileft];
            bool uniform = true;
            for (int x = 1; x < kScreenWidth && uniform; ++x) uniform = colmask[ileft + x] == b;
            margin_set = uniform ? b : 0;
            black_margins = !uniform;
        }
        for (int c = 0; c < ileft; ++c) colmask[c] = margin_set;
        for (int c = ileft + kScreenWidth; c < W; ++c) colmask[c] = margin_set;
    }

    LayerPixel topv[kMaxWideColumns];
    LayerPixel below[kMaxWideColumns];
    {
        LayerPixel bd = make_pixel(palette_colour(palette, 0), kDepthBackdrop, kLayerBackdrop, false,
                                   (bldcnt >> 13) & 1);
        const bool bd_first = (bldcnt >> 5) & 1;
        const LayerPixel empty = empty_pixel();
        for (int c = 0; c < W; ++c) {
            topv[c] = bd;
            topv[c].first_target = bd_first && (colmask[c] & kSetEffects);
            below[c] = empty;
        }
    }

    auto draw_text = [&](uint32_t n) {
        const uint16_t cnt = rd16(io + 0x08 + 2 * n);
        const uint32_t char_base = ((cnt >> 2) & 3) * 0x4000u;
        const uint32_t screen_base = ((cnt >> 8) & 31) * 0x800u;
        const bool is256 = (cnt & 0x80) != 0;
        const bool wide512 = (cnt & 0x4000) != 0;
        const uint32_t wmask = wide512 ? 511 : 255;
        const uint32_t hmask = (cnt & 0x8000) ? 511 : 255;
        const uint32_t hofs = rd16(io + 0x10 + 4 * n) & 0x1FF;
        const uint32_t vofs = rd16(io + 0x12 + 4 * n) & 0x1FF;
        const int32_t depth = static_cast<int32_t>((cnt & 3) * 256 + 128 + n);
        const bool first = (bldcnt >> n) & 1, second = (bldcnt >> (8 + n)) & 1;
        const uint32_t bit = 1u << n;
        const bool use_xy = g_ws_bg_xy_provider && (g_ws_bg_xy_provider_layers & bit);
        const bool use_x = g_ws_bg_x_provider && (g_ws_bg_x_provider_layers & bit);
        uint32_t cached_key = 0xFFFFFFFF;
        uint16_t cached_entry = 0;
        for (int c = 0; c < W; ++c) {
            int gx = c - ileft;
            int y = line;
            uint8_t effects_set = colmask[c];
            const bool authored = g_ws_authored_margin_layers && (!visible || !guest_x(gx));
            bool remapped = false;
            if (use_xy) {
                int ox = gx, oy = y;
                const int res = g_ws_bg_xy_provider(n, gx, y, &ox, &oy);
                if (res < 0) continue;
                if (res > 0) {
                    remapped = true;
                    gx = ox;
                    y = oy;
                    if (win.active) {
                        const uint8_t set = win.set_at(gx, y, y == line ? mask : nullptr);
                        effects_set = set;
                        if (guest_x(gx) && !(set & bit)) continue;
                    }
                }
            }
            if (!remapped) {
                if (!authored && !(colmask[c] & bit)) continue;
                if (use_x) {
                    int ox = gx;
                    const int res = g_ws_bg_x_provider(n, static_cast<uint32_t>(c), y, &ox);
                    if (res < 0) continue;
                    if (res > 0) {
                        if (!guest_x(gx) && guest_x(ox) && win.active && !(win.set_at_line(ox, mask) & bit)) continue;
                        gx = ox;
                    }
                }
            }
            const uint32_t mx = (hofs + static_cast<uint32_t>(gx)) & wmask;
            const uint32_t my = (vofs + static_cast<uint32_t>(y)) & hmask;
            uint16_t entry = 0;
            bool from_guest = true;
            if ((!guest_x(gx) || y < 0 || y >= kScreenHeight) && g_ws_tilemap_provider) {
                uint16_t supplied = 0;
                const int res = g_ws_tilemap_provider(n, gx, y, &supplied);
                if (res == 1) {
                    entry = supplied;
                    from_guest = false;
                } else if (res != 2) {
                    continue;
                }
            }
            if (from_guest) {
                const uint32_t key = ((my >> 3) << 6) | (mx >> 3);
                if (key != cached_key) {
                    cached_key = key;
                    cached_entry = text_map_entry(vram, screen_base, wide512, mx, my);
                }
                entry = cached_entry;
            }
            const uint32_t idx = text_texel(vram, char_base, is256, entry, mx, my);
            if (!idx) continue;
            insert_pixel(topv[c], below[c],
                         make_pixel(palette_colour(palette, idx), depth, static_cast<uint8_t>(n),
                                    first && (effects_set & kSetEffects), second));
        }
    };

    auto draw_affine = [&](uint32_t n) {
        const uint8_t* r = io + (n == 2 ? 0x20 : 0x30);
        const uint16_t cnt = rd16(io + 0x08 + 2 * n);
        const int16_t pa = static_cast<int16_t>(rd16(r));
        const int16_t pb = static_cast<int16_t>(rd16(r + 2));
        const int16_t pc = static_cast<int16_t>(rd16(r + 4));
        const int16_t pd = static_cast<int16_t>(rd16(r + 6));
        const int32_t ref_x = sign_extend28(rd32(r + 8));
        int32_t ax = ref_x + line * pb - ileft * pa;
        int32_t ay = sign_extend28(rd32(r + 12)) + line * pd - ileft * pc;
        const uint32_t size = 128u << (cnt >> 14);
        const uint32_t char_base = ((cnt >> 2) & 3) * 0x4000u;
        const uint32_t screen_base = ((cnt >> 8) & 31) * 0x800u;
        const bool wrap = (cnt & 0x2000) != 0;
        const int32_t depth = static_cast<int32_t>((cnt & 3) * 256 + 128 + n);
        const bool first = (bldcnt >> n) & 1, second = (bldcnt >> (8 + n)) & 1;
        const uint32_t bit = 1u << n;
        const bool filtered = g_ws_affine_filter_enabled && g_ws_affine_filter_provider &&
                              g_ws_affine_filter_provider(n, static_cast<uint32_t>(line),
                                                          static_cast<uint8_t>(cnt >> 8), ref_x) != 0;
        // Palette index at texel (tx, ty), or -1 where the plane has no texel.
        auto texel = [&](uint32_t tx, uint32_t ty) -> int {
            if (wrap) {
                tx &= size - 1;
                ty &= size - 1;
            } else if (tx >= size || ty >= size) {
                return -1;
            }
            const uint8_t tile = vram[screen_base + (ty >> 3) * (size / 8) + (tx >> 3)];
            return vram[char_base + tile * 64u + (ty & 7) * 8 + (tx & 7)];
        };
        for (int c = 0; c < W; ++c, ax += pa, ay += pc) {
            if (!(colmask[c] & bit)) continue;
            const uint32_t tx = static_cast<uint32_t>(ax >> 8), ty = static_cast<uint32_t>(ay >> 8);
            const int idx = texel(tx, ty);
            if (idx <= 0) continue;
            uint16_t colour = palette_colour(palette, static_cast<uint32_t>(idx));
            if (filtered) {
                const int i10 = texel(tx + 1, ty), i01 = texel(tx, ty + 1), i11 = texel(tx + 1, ty + 1);
                if (i10 > 0 && i01 > 0 && i11 > 0) {
                    colour = bilinear(colour, palette_colour(palette, static_cast<uint32_t>(i10)),
                                      palette_colour(palette, static_cast<uint32_t>(i01)),
                                      palette_colour(palette, static_cast<uint32_t>(i11)), ax & 255, ay & 255);
                }
            }
            insert_pixel(topv[c], below[c],
                         make_pixel(colour, depth, static_cast<uint8_t>(n), first && (colmask[c] & kSetEffects),
                                    second));
        }
    };

    auto draw_bitmap = [&]() {
        const uint16_t cnt = rd16(io + 0x0C);
        const int16_t pa = static_cast<int16_t>(rd16(io + 0x20));
        const int16_t pb = static_cast<int16_t>(rd16(io + 0x22));
        const int16_t pc = static_cast<int16_t>(rd16(io + 0x24));
        const int16_t pd = static_cast<int16_t>(rd16(io + 0x26));
        int32_t ax = sign_extend28(rd32(io + 0x28)) + line * pb - ileft * pa;
        int32_t ay = sign_extend28(rd32(io + 0x2C)) + line * pd - ileft * pc;
        const int bw = vmode == 5 ? 160 : 240;
        const int bh = vmode == 5 ? 128 : 160;
        const uint32_t bpp = vmode == 4 ? 1 : 2;
        const uint32_t page = (vmode != 3 && (dispcnt & 0x10)) ? 0xA000 : 0;
        const int32_t depth = static_cast<int32_t>((cnt & 3) * 256 + 130);
        const bool first = (bldcnt >> 2) & 1, second = (bldcnt >> 10) & 1;
        for (int c = 0; c < W; ++c, ax += pa, ay += pc) {
            if (!(colmask[c] & 4)) continue;
            const int tx = ax >> 8, ty = ay >> 8;
            if (tx < 0 || tx >= bw || ty < 0 || ty >= bh) continue;
            const uint32_t addr = bpp * static_cast<uint32_t>(tx + bw * ty) + page;
            if (addr + bpp > kVramBytes) continue;
            uint16_t colour;
            if (bpp == 1) {
                if (!vram[addr]) continue;
                colour = palette_colour(palette, vram[addr]);
            } else {
                colour = rd16(vram + addr);
            }
            insert_pixel(topv[c], below[c],
                         make_pixel(colour, depth, 2, first && (colmask[c] & kSetEffects), second));
        }
    };

    switch (vmode) {
    case 0:
        for (int n = 3; n >= 0; --n)
            if (dispcnt & (0x100 << n)) draw_text(static_cast<uint32_t>(n));
        break;
    case 1:
        if (visible && (dispcnt & 0x400)) draw_affine(2);
        if (dispcnt & 0x200) draw_text(1);
        if (dispcnt & 0x100) draw_text(0);
        break;
    case 2:
        if (visible && (dispcnt & 0x800)) draw_affine(3);
        if (visible && (dispcnt & 0x400)) draw_affine(2);
        break;
    case 3:
    case 4:
    case 5:
        if (visible && (dispcnt & 0x400)) draw_bitmap();
        break;
    default:
        break;
    }

    // A foreign background is not drawn in the widened view; it only keeps
    // the overlay away, as in the plain view.
    if (!foreign_presentation_internal::background()) {
        apply_screen_overlay(topv, below, W, line, ileft, colmask, bldcnt);
    }

    const bool obj_second = (bldcnt >> 12) & 1;
    if (visible && (dispcnt & 0x1000)) {
        const bool one_d = (dispcnt & 0x40) != 0;
        const GbaForeignObjFocusTransform* ft = foreign_presentation_internal::obj_focus();
        for (int n = 127; n >= 0; --n) {
            SpriteShape s;
            int x, y;
            if (!decode_sprite(oam, static_cast<uint32_t>(n), dispcnt, &s, &x, &y) || s.mode >= 2) continue;
            const uint8_t* e = oam + 8 * n;
            const uint16_t a0 = rd16(e), a1 = rd16(e + 2), a2 = rd16(e + 4);
            int px = a1 & 0x1FF;
            if (g_ws_obj_attr_x_provider && g_ws_obj_attr_x_provider(static_cast<uint32_t>(n), a0, a1, a2, &px)) {
                x = px;
            } else if (int ox = 0; g_ws_obj_x_provider && g_ws_obj_x_provider(a1 & 0x1FFu, &ox)) {
                x = ox;
            }
            uint32_t scale = 256;
            if (ft) {
                const FocusResult fr = apply_foreign_obj_focus(&x, &y, s.box_w, s.box_h, s.tile, !s.affine,
                                                               static_cast<uint32_t>(n));
                if (fr.action == FocusAction::hide) continue;
                scale = fr.scale;
            }
            const uint32_t r = static_cast<uint32_t>(line) - static_cast<uint32_t>(y);
            if (r >= sprite_rows(s, scale)) continue;
            const int32_t depth = s.priority * 256 + n;
            const bool semi = s.mode == 1;
            rasterise_sprite_row(s, r, scale, one_d, vram, [&](int i, uint32_t idx) {
                const int gxp = x + i;
                const int c = ileft + gxp;
                if (c < 0 || c >= W || !(colmask[c] & kSetObj)) return;
                if (g_ws_obj_native_clip && !guest_x(gxp)) return;
                insert_pixel(topv[c], below[c],
                             make_pixel(palette_colour(palette, kObjPaletteOffset / 2 + idx), depth, kLayerObj,
                                        semi && (colmask[c] & kSetEffects), obj_second));
            });
        }
    }

    if ((dispcnt & 0x1000) && g_ws_obj_margin_provider && g_ws_pillarbox == 0) {
        int start_x = 0, count = 0;
        const MarginObjPixel* px = g_ws_obj_margin_provider(line, &start_x, &count);
        if (px && count >= 1 && count <= static_cast<int>(kMaxWideColumns) && start_x >= -576 && start_x <= 576) {
            for (int k = 0; k < count; ++k) {
                const MarginObjPixel& m = px[k];
                const int gxp = start_x + k;
                const int c = ileft + gxp;
                if ((m.colour & 0x8000) || m.priority > 3) continue;
                if (visible && guest_x(gxp)) continue;
                if (c < 0 || c >= W) continue;
                if (!(colmask[c] & kSetObj) && !g_ws_authored_margin_layers) continue;
                insert_pixel(topv[c], below[c],
                             make_pixel(m.colour, m.priority * 256 + (m.order & 0x7F), kLayerObj, false, obj_second));
            }
        }
    }

    compose_line(row, topv, below, W, io);

    auto blacken = [&](int from, int to) {
        if (to > from) std::memset(row + from * 3, 0, static_cast<size_t>(to - from) * 3);
    };
    const int right_start = ileft + kScreenWidth;
    if (black_margins) {
        blacken(0, ileft);
        blacken(right_start, W);
    } else if (dispcnt & 0x0F00) {
        if (g_ws_pillarbox || g_ws_pillarbox_left) blacken(0, ileft);
        if (g_ws_pillarbox || g_ws_pillarbox_right) blacken(right_start, W);
    }
}

}  // namespace gba
