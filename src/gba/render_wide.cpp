// Widened-view renderer: draws lines of a frame wider and taller than the
// guest's 240 x 160 view. Guest content continues into the margins where the
// hardware model allows it (text maps wrap, affine and bitmap planes extend,
// sprites keep their positions); the g_ws_ hooks let a host extension remap
// samples, supply margin map entries and sprite pixels, or blank the margins.
#include "gba/render_internal.h"
#include "gba/widescreen_hooks.h"

// A null hook is switched off. This one maps a sample to another guest position: a negative result
// drops the sample, zero leaves it to the normal path, and a positive one adopts the returned x
// and y.
WsBgXyProvider g_ws_bg_xy_provider = nullptr;
// Bit n lets the hook act on background n; 0xF covers all four.
uint32_t g_ws_bg_xy_provider_layers = 0xF;
// Asked when the xy hook has not remapped the sample. It receives the output column, not the guest
// x, and uses the same negative, zero and positive results.
WsBgXProvider g_ws_bg_x_provider = nullptr;
uint32_t g_ws_bg_x_provider_layers = 0xF;
// Asked for samples outside the 240 x 160 view. Result 1 uses the supplied map entry, 2 falls back
// to the map in VRAM, and others leave the sample undrawn.
WsTilemapProvider g_ws_tilemap_provider = nullptr;
// Tried before g_ws_obj_x_provider, which is asked when this one is null or returns zero.
WsObjAttrXProvider g_ws_obj_attr_x_provider = nullptr;
WsObjXProvider g_ws_obj_x_provider = nullptr;
// When nonzero, OAM sprites are cut at the guest's 240 columns and do not reach into the margins.
uint32_t g_ws_obj_native_clip = 0;
WsObjMarginProvider g_ws_obj_margin_provider = nullptr;
// Used as a plain on/off value here, not per layer. When set, lines above and below the guest view
// can be drawn, and margin samples bypass the window's layer bits.
uint32_t g_ws_authored_margin_layers = 0;
// Blackens both side margins; g_ws_pillarbox_left and g_ws_pillarbox_right do the same for one
// side. It also turns off the margin sprite hook and drawing on lines outside the guest view.
uint32_t g_ws_pillarbox = 0;
uint32_t g_ws_extra_left = 0;
uint32_t g_ws_extra_right = 0;
uint32_t g_ws_extra = 0;
uint32_t g_ws_view_width = 240;
uint32_t g_ws_active = 0;
uint32_t g_ws_pillarbox_left = 0;
uint32_t g_ws_pillarbox_right = 0;
// Filtering needs this flag, a provider, and a nonzero answer from that provider for the layer and
// line.
uint32_t g_ws_affine_filter_enabled = 0;
WsAffineFilterProvider g_ws_affine_filter_provider = nullptr;

namespace gba {

namespace {

inline bool guest_x(int x) { return x >= 0 && x < kScreenWidth; }
// Ensures that the 240 guest columns fit in the row: width 360 with left 60 leaves a right margin
// of 60.
inline bool ileft_ok(uint32_t left, uint32_t width) { return left + kScreenWidth <= width; }

// Bilinear mix of four BGR555 texels with 8-bit fractions; bit 15 is dropped.
uint16_t bilinear(uint16_t c00, uint16_t c10, uint16_t c01, uint16_t c11, int fx, int fy) {
    // The four weights sum to 65536. For fx 128 and fy 64 they are 24576, 24576, 8192 and 8192.
    // Adding 32768 before the shift rounds to nearest, and a result cannot exceed 31, so channels
    // do not spill into each other.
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

// line is relative to the guest view and can be negative: with top 20, line -5 goes to row 15.
// Unusable sizes return without writing. The frame height is not passed in, so the caller must
// keep top + line inside the buffer.
void render_scanline_wide(uint8_t* frame, int line, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                          const uint8_t* oam, const uint8_t* palette, uint32_t width, uint32_t left, uint32_t top) {
    const int W = static_cast<int>(width);
    // Working storage is sized for the widest frame the picture processor allows.
    if (width > kMaxWideColumns || !ileft_ok(left, width) || static_cast<int>(top) + line < 0) return;
    uint8_t* row = frame + static_cast<size_t>(static_cast<int>(top) + line) * static_cast<size_t>(W) * 3;
    const int ileft = static_cast<int>(left);
    const bool visible = line >= 0 && line < kScreenHeight;

    // Lines outside the guest view stay black unless authored margins, a tilemap hook and no
    // pillarbox combine to allow them. This precedes the forced blank test, so such lines are
    // black even while the guest shows white.
    if (!visible && !(g_ws_authored_margin_layers && g_ws_tilemap_provider && g_ws_pillarbox == 0)) {
        std::memset(row, 0, static_cast<size_t>(W) * 3);
        return;
    }
    if (dispcnt & 0x80) {
        std::memset(row, 0xFF, static_cast<size_t>(W) * 3);
        return;
    }
    const uint16_t bldcnt = rd16(io + 0x50);

    WindowState win;
    win.decode(line, dispcnt, io);
    bool objmask[kScreenWidth];
    const bool* mask = nullptr;
    // OAM sprites do not reach lines outside the view, so mask stays null there and lookups skip
    // the object window.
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
        // Without a tilemap hook, or with authored margins, the margins count as outside the
        // windows.
        if (!g_ws_tilemap_provider || g_ws_authored_margin_layers) {
            margin_set = win.set_out;
        } else {
            // Margins may only continue a window arrangement that is the same
            // across the whole line; anything else would invent content.
            const uint8_t b = colmask[ileft];
            bool uniform = true;
            for (int x = 1; x < kScreenWidth && uniform; ++x) uniform = colmask[ileft + x] == b;
            // A set of 0 shuts off every layer in the margins, but the backdrop would still show,
            // so black_margins has them cleared after composition.
            margin_set = uniform ? b : 0;
            black_margins = !uniform;
        }
        for (int c = 0; c < ileft; ++c) colmask[c] = margin_set;
        for (int c = ileft + kScreenWidth; c < W; ++c) colmask[c] = margin_set;
    }

    LayerPixel topv[kMaxWideColumns];
    LayerPixel below[kMaxWideColumns];
    fill_backdrop(topv, below, W, colmask, palette, bldcnt);

    auto draw_text = [&](uint32_t n) {
        const TextBg bg = decode_text_bg(n, io);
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
                        // The remapped row may fall in different windows than this line, so both
                        // windows are tested again. The object mask was built for this line and is
                        // withheld for other rows.
                        const uint8_t set = win.set_at(gx, y, y == line ? mask : nullptr);
                        effects_set = set;
                        // The window can hide a sample taken from a guest column. One that lands
                        // outside those columns skips this test and takes just its effects bit
                        // from the set.
                        if (guest_x(gx) && !(set & bit)) continue;
                    }
                }
            }
            if (!remapped) {
                // Authored samples ignore the window's layer bit, though colmask still decides
                // their effects.
                if (!authored && !(colmask[c] & bit)) continue;
                if (use_x) {
                    int ox = gx;
                    const int res = g_ws_bg_x_provider(n, static_cast<uint32_t>(c), y, &ox);
                    if (res < 0) continue;
                    if (res > 0) {
                        // A margin column that borrows a guest column must obey the window there,
                        // or it would show what the guest hides at that spot.
                        if (!guest_x(gx) && guest_x(ox) && win.active && !(win.set_at_line(ox, mask) & bit)) continue;
                        gx = ox;
                    }
                }
            }
            // Converting to unsigned before masking makes negative positions wrap: gx -3 with hofs
            // 0 in a 256-wide map gives 253.
            const uint32_t mx = (bg.hofs + static_cast<uint32_t>(gx)) & bg.wmask;
            const uint32_t my = (bg.vofs + static_cast<uint32_t>(y)) & bg.hmask;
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
                // Neighbouring columns usually share a map entry, so the last one read is kept. mx
                // 300 and my 20 give (2 << 6) | 37 = 165. Real keys stay below 4096, so the
                // initial 0xFFFFFFFF cannot match. Hook-supplied entries bypass the cache.
                const uint32_t key = ((my >> 3) << 6) | (mx >> 3);
                if (key != cached_key) {
                    cached_key = key;
                    cached_entry = text_map_entry(vram, bg.screen_base, bg.wide512, mx, my);
                }
                entry = cached_entry;
            }
            const uint32_t idx = text_texel(vram, bg.char_base, bg.is256, entry, mx, my);
            if (!idx) continue;
            insert_pixel(topv[c], below[c],
                         make_pixel(palette_colour(palette, idx), bg.depth, static_cast<uint8_t>(n),
                                    bg.first && (effects_set & kSetEffects), bg.second));
        }
    };

    auto draw_affine = [&](uint32_t n) {
        const AffineBg bg = decode_affine_bg(n, io);
        // Steps back by ileft columns so that guest column 0 still lands on the reference point.
        // With pa 256 and ileft 60 the row starts 60 texels earlier.
        int32_t ax = bg.ref_x + line * bg.pb - ileft * bg.pa;
        int32_t ay = bg.ref_y + line * bg.pd - ileft * bg.pc;
        const uint32_t bit = 1u << n;
        // The provider is asked once per layer and line, not per pixel.
        const bool filtered = g_ws_affine_filter_enabled && g_ws_affine_filter_provider &&
                              g_ws_affine_filter_provider(n, static_cast<uint32_t>(line),
                                                          static_cast<uint8_t>(rd16(io + 0x08 + 2 * n) >> 8),
                                                          bg.ref_x) != 0;
        for (int c = 0; c < W; ++c, ax += bg.pa, ay += bg.pc) {
            if (!(colmask[c] & bit)) continue;
            const uint32_t tx = static_cast<uint32_t>(ax >> 8), ty = static_cast<uint32_t>(ay >> 8);
            const int idx = affine_texel(bg, vram, tx, ty);
            if (idx <= 0) continue;
            uint16_t colour = palette_colour(palette, static_cast<uint32_t>(idx));
            if (filtered) {
                const int i10 = affine_texel(bg, vram, tx + 1, ty), i01 = affine_texel(bg, vram, tx, ty + 1),
                          i11 = affine_texel(bg, vram, tx + 1, ty + 1);
                // Mixing requires all four texels to be opaque. Next to a transparent one the
                // nearest texel is kept, so a palette entry that should not show cannot tint the
                // edge. The fraction also holds for negatives: ax -64 is texel -1 plus 192/256.
                if (i10 > 0 && i01 > 0 && i11 > 0) {
                    colour = bilinear(colour, palette_colour(palette, static_cast<uint32_t>(i10)),
                                      palette_colour(palette, static_cast<uint32_t>(i01)),
                                      palette_colour(palette, static_cast<uint32_t>(i11)), ax & 255, ay & 255);
                }
            }
            insert_pixel(topv[c], below[c],
                         make_pixel(colour, bg.depth, static_cast<uint8_t>(n), bg.first && (colmask[c] & kSetEffects),
                                    bg.second));
        }
    };

    auto draw_bitmap = [&]() {
        const AffineBg bg = decode_affine_bg(2, io);
        draw_bitmap_columns(topv, below, colmask, W, bg.ref_x + line * bg.pb - ileft * bg.pa,
                            bg.ref_y + line * bg.pd - ileft * bg.pc, bg, dispcnt, vram, palette);
    };

    draw_backgrounds(dispcnt, visible, draw_text, draw_affine, draw_bitmap);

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
            // Preloaded with the raw nine-bit x, so the hook can adjust it in place. If neither
            // hook answers, the signed x from decode_sprite stands.
            int px = a1 & 0x1FF;
            if (g_ws_obj_attr_x_provider && g_ws_obj_attr_x_provider(static_cast<uint32_t>(n), a0, a1, a2, &px)) {
                x = px;
            } else if (int ox = 0; g_ws_obj_x_provider && g_ws_obj_x_provider(a1 & 0x1FFu, &ox)) {
                x = ox;
            }
            uint32_t scale;
            // Runs on the x chosen by the hooks, so a focus transform applies on top of them.
            if (!focus_sprite(ft, s, static_cast<uint32_t>(n), &x, &y, &scale)) continue;
            const uint32_t r = static_cast<uint32_t>(line) - static_cast<uint32_t>(y);
            if (r >= sprite_rows(s, scale)) continue;
            const int32_t depth = s.priority * 256 + n;
            const bool semi = s.mode == 1;
            rasterise_sprite_row(s, r, scale, one_d, vram, [&](int i, uint32_t idx) {
                const int gxp = x + i;
                const int c = ileft + gxp;
                // The bounds test comes first because c can fall outside the row, where colmask
                // has no valid entry.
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
        // A run with a count or start outside these limits is dropped whole; within them, each
        // pixel is still checked against the row.
        if (px && count >= 1 && count <= static_cast<int>(kMaxWideColumns) && start_x >= -576 && start_x <= 576) {
            for (int k = 0; k < count; ++k) {
                const MarginObjPixel& m = px[k];
                const int gxp = start_x + k;
                const int c = ileft + gxp;
                // Bit 15 marks a hook pixel that is not to be drawn.
                if ((m.colour & 0x8000) || m.priority > 3) continue;
                // On visible lines the guest columns belong to the OAM sprites, so the hook fills
                // just the margins there.
                if (visible && guest_x(gxp)) continue;
                if (c < 0 || c >= W) continue;
                if (!(colmask[c] & kSetObj) && !g_ws_authored_margin_layers) continue;
                // Masking the order to 7 bits keeps the depth on the same scale as OAM sprites, so
                // the two sort together. These pixels are not first targets, but a layer above can
                // blend onto them.
                insert_pixel(topv[c], below[c],
                             make_pixel(m.colour, m.priority * 256 + (m.order & 0x7F), kLayerObj, false, obj_second));
            }
        }
    }

    compose_line(row, topv, below, W, io);

    // Clearing has to follow compose_line, which writes the full width. The guard covers a margin
    // of zero width.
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
