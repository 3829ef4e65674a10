// Plain scanline renderer: one 240-pixel line of the guest picture from the
// video registers, VRAM, OAM and palette RAM. Every layer is drawn into two
// depth-sorted slots per pixel; the colour effect is then resolved from the
// two front-most candidates, which is all the hardware's blender sees too.
#include "gba/render_internal.h"

#include <algorithm>

namespace gba {

// Turns the window registers into tests for one line. win_on caches whether each window covers the
// decoded line, for set_at_line, while y1_ and y2_ are kept so that set_at can test another line.
// The far edges are clamped to the 240 x 160 screen, so a line below 0 or from 160 up falls in
// neither rectangle. It has to run before either lookup.
void WindowState::decode(int line, uint16_t dispcnt, const uint8_t* io) {
    active = (dispcnt & 0xE000) != 0;
    objwin = (dispcnt & 0x8000) != 0;
    for (int k = 0; k < 2; ++k) {
        uint16_t h = rd16(io + 0x40 + 2 * k);
        uint16_t v = rd16(io + 0x44 + 2 * k);
        // The near edge is the high byte and the exclusive far edge the low byte. 0x1E78 covers
        // columns 30 to 119; 0xC828 has its right edge, 40, left of 200 and so covers 200 to 239.
        x1[k] = h >> 8;
        int x2raw = h & 0xFF;
        // A right edge past the screen, or left of the left edge, runs to the
        // screen's right border; equal edges make an empty window.
        x2[k] = (x2raw > kScreenWidth || x2raw < x1[k]) ? kScreenWidth : x2raw;
        y1_[k] = v >> 8;
        int y2raw = v & 0xFF;
        y2_[k] = (y2raw > kScreenHeight || y2raw < y1_[k]) ? kScreenHeight : y2raw;
        bool enabled = (dispcnt & (0x2000 << k)) != 0;
        // A disabled window gets an empty vertical range instead of a flag, so win_on and set_at
        // both reject it without looking at dispcnt again.
        if (!enabled) {
            y1_[k] = 1;
            y2_[k] = 0;  // never on
        }
        win_on[k] = line >= y1_[k] && line < y2_[k];
    }
    uint16_t winin = rd16(io + 0x48);
    uint16_t winout = rd16(io + 0x4A);
    // Two regions share each register, low byte first. In a set, bit n admits background n, and
    // kSetObj and kSetEffects admit sprites and colour effects.
    set_in[0] = winin & kSetAll;
    set_in[1] = (winin >> 8) & kSetAll;
    set_out = winout & kSetAll;
    set_objwin = (winout >> 8) & kSetAll;
}

// Finds the set for column x on the line given to decode. The order of the tests is the priority:
// window 0, window 1, object window, then set_out for whatever remains. A null mask means that no
// object window applies.
uint8_t WindowState::set_at_line(int x, const bool* mask) const {
    if (win_on[0] && x >= x1[0] && x < x2[0]) return set_in[0];
    if (win_on[1] && x >= x1[1] && x < x2[1]) return set_in[1];
    if (mask && x >= 0 && x < kScreenWidth && mask[x]) return set_objwin;
    return set_out;
}

// Keeps the priority order of set_at_line but tests the vertical range against y, so it can answer
// for a line other than the decoded one. The mask describes a single line, so a caller asking
// about a different y has to pass null.
uint8_t WindowState::set_at(int x, int y, const bool* mask) const {
    for (int k = 0; k < 2; ++k) {
        if (y >= y1_[k] && y < y2_[k] && x >= x1[k] && x < x2[k]) return set_in[k];
    }
    if (mask && x >= 0 && x < kScreenWidth && mask[x]) return set_objwin;
    return set_out;
}

// Unpacks OAM entry n and returns false for entries that draw nothing. The rejections all come
// before the first write, so on false the shape and position are unset and must not be read.
bool decode_sprite(const uint8_t* oam, uint32_t n, uint16_t dispcnt, SpriteShape* s, int* x, int* y) {
    const uint8_t* e = oam + 8 * n;
    uint16_t a0 = rd16(e);
    uint16_t a1 = rd16(e + 2);
    uint16_t a2 = rd16(e + 4);
    if ((a0 & 0x300) == 0x200) return false;  // regular sprite with the disable bit
    uint32_t mode = (a0 >> 10) & 3;
    uint32_t shape = a0 >> 14;
    // Mode 3 and shape 3 are prohibited encodings. Dropping shape 3 also keeps the index into
    // kSpriteWH within shapes 0 to 2.
    if (mode == 3 || shape == 3) return false;
    uint32_t tile = a2 & 0x3FF;
    // In bitmap modes the lower half of OBJ VRAM holds the bitmap.
    if ((dispcnt & 7) >= 3 && tile < 512) return false;
    uint32_t size = a1 >> 14;
    s->w = kSpriteWH[shape][size][0];
    s->h = kSpriteWH[shape][size][1];
    s->affine = (a0 & 0x100) != 0;
    // Bit 9 means disabled on a regular sprite but double size on an affine one. Doubling enlarges
    // the box on screen and not the image: a 32 x 64 sprite gets a 64 x 128 box while w and h stay
    // as they are.
    bool dbl = s->affine && (a0 & 0x200);
    s->box_w = dbl ? 2 * s->w : s->w;
    s->box_h = dbl ? 2 * s->h : s->h;
    s->tile = tile;
    s->bank = a2 >> 12;
    s->is256 = (a0 & 0x2000) != 0;
    // On an affine sprite these two bits are part of the parameter group number, so they must not
    // be read as flips.
    s->hflip = !s->affine && (a1 & 0x1000);
    s->vflip = !s->affine && (a1 & 0x2000);
    s->mode = static_cast<uint8_t>(mode);
    s->priority = static_cast<uint8_t>((a2 >> 10) & 3);
    if (s->affine) {
        // Parameter groups are interleaved with the sprite entries: each spans four entries and
        // uses the last two bytes of each one. Group 2 starts at byte 64, so pa comes from byte 70
        // and pd from byte 94.
        const uint8_t* g = oam + 32 * ((a1 >> 9) & 31);
        s->pa = static_cast<int16_t>(rd16(g + 6));
        s->pb = static_cast<int16_t>(rd16(g + 14));
        s->pc = static_cast<int16_t>(rd16(g + 22));
        s->pd = static_cast<int16_t>(rd16(g + 30));
    } else {
        s->pa = s->pb = s->pc = s->pd = 0;
    }
    // Y wraps at 256, and values from 160 up stand for positions above the screen: 240 becomes
    // -16. X is a nine-bit signed value, so 0x1F0 is also -16.
    int yy = a0 & 0xFF;
    if (yy >= kScreenHeight) yy -= 256;
    *y = yy;
    *x = static_cast<int32_t>(static_cast<uint32_t>(a1) << 23) >> 23;
    return true;
}

// Marks the columns covered by window-mode sprites (mode 2). It sets entries and does not clear
// them, so the caller has to zero the mask first. Overlapping sprites simply merge, and their
// colours play no part.
void mark_obj_window_scanline(bool mask[240], uint32_t line, uint16_t dispcnt, const uint8_t* vram,
                              const uint8_t* oam) {
    const bool one_d = (dispcnt & 0x40) != 0;
    for (int n = 127; n >= 0; --n) {
        SpriteShape s;
        int x, y;
        if (!decode_sprite(oam, static_cast<uint32_t>(n), dispcnt, &s, &x, &y) || s.mode != 2) continue;
        uint32_t r = line - static_cast<uint32_t>(y);
        if (r >= static_cast<uint32_t>(s.box_h)) continue;
        // The scale is fixed at 256 and focus_sprite is not consulted, so a focus transform
        // neither moves nor resizes the window shape.
        rasterise_sprite_row(s, r, 256, one_d, vram, [&](int i, uint32_t) {
            int sx = x + i;
            if (sx >= 0 && sx < kScreenWidth) mask[sx] = true;
        });
    }
}

namespace {

// Effect channels: 5-bit red and blue, green widened to 6 bits with bit 15
// as its lowest bit (the blender works on 6-bit green internally).
struct Channels {
    int r, g, b;
};

inline Channels channels(uint16_t c) {
    // 0x83E0 has green 31 with bit 15 set and gives g = 63; 0x03E0 gives 62.
    return {c & 31, static_cast<int>(((c >> 5) & 31) * 2 + (c >> 15)), (c >> 10) & 31};
}

// Takes channels on the blender's scale, so the extra low bit of green is dropped before widening
// to bytes. Values must already be in range: up to 31 for red and blue, 63 for green.
inline void put_rgb(uint8_t* out, int r, int g6, int b) {
    out[0] = expand5(static_cast<uint32_t>(r));
    out[1] = expand5(static_cast<uint32_t>(g6 >> 1));
    out[2] = expand5(static_cast<uint32_t>(b));
}

inline int min_i(int a, int b) { return a < b ? a : b; }

}  // namespace

// Writes three bytes per pixel, red first. The effect depends on the top pixel's flags and on the
// pixel beneath it, so both arrays must be complete before the call. Layer drawing has already
// folded the window's effect bit into first_target, which is why no window state is needed here.
void compose_line(uint8_t* out, const LayerPixel* top, const LayerPixel* below, int count, const uint8_t* io) {
    uint16_t bldcnt = rd16(io + 0x50);
    uint16_t bldalpha = rd16(io + 0x52);
    // The weights are sixteenths held in five-bit fields, so 17 to 31 count as 16.
    int eva = min_i(bldalpha & 31, 16);
    int evb = min_i((bldalpha >> 8) & 31, 16);
    int evy = min_i(rd16(io + 0x54) & 31, 16);
    int mode = (bldcnt >> 6) & 3;
    // With evy at zero the fade would return each channel unchanged, so it is skipped.
    bool brightness = (mode == 2 || mode == 3) && evy != 0;

    // Adding 8 rounds to nearest: at weights 8 and 8, reds 20 and 10 give (160 + 80 + 8) >> 4 =
    // 15. The weights can sum to 32, hence the clamps: two reds of 20 at full weight give 40,
    // stored as 31.
    auto blend = [&](const LayerPixel& t, const LayerPixel& b, uint8_t* o) {
        Channels a = channels(t.colour);
        Channels c = channels(b.colour);
        put_rgb(o, min_i(31, (a.r * eva + c.r * evb + 8) >> 4), min_i(63, (a.g * eva + c.g * evb + 8) >> 4),
                min_i(31, (a.b * eva + c.b * evb + 8) >> 4));
    };
    // Moves each channel toward white in mode 2 and toward black in mode 3. At evy 8, red 10
    // becomes 10 + 11 = 21 or 10 - 5 = 5. Since evy is at most 16, a step cannot pass the end of
    // the range and no clamp is needed.
    auto fade = [&](const LayerPixel& t, uint8_t* o) {
        Channels a = channels(t.colour);
        if (mode == 2) {
            put_rgb(o, a.r + (((31 - a.r) * evy + 8) >> 4), a.g + (((63 - a.g) * evy + 8) >> 4),
                    a.b + (((31 - a.b) * evy + 8) >> 4));
        } else {
            put_rgb(o, a.r - ((a.r * evy + 7) >> 4), a.g - ((a.g * evy + 7) >> 4), a.b - ((a.b * evy + 7) >> 4));
        }
    };

    for (int x = 0; x < count; ++x, out += 3) {
        const LayerPixel& t = top[x];
        const LayerPixel& b = below[x];
        if (mode == 1) {
            // An empty lower slot has nothing to mix with, and a sprite does not blend with
            // another sprite.
            if (t.first_target && b.valid && b.second_target && !(t.layer == kLayerObj && b.layer == kLayerObj)) {
                blend(t, b, out);
                continue;
            }
        } else if (t.layer == kLayerObj) {
            // Outside alpha mode a flagged sprite pixel still blends when a second target lies
            // directly below it, and that takes precedence over the fade. The fade is the
            // fallback, for instance when the pixel below is another sprite.
            if (t.first_target) {
                if (b.valid && b.second_target && b.layer != kLayerObj) {
                    blend(t, b, out);
                    continue;
                }
                if (brightness) {
                    fade(t, out);
                    continue;
                }
            }
        } else if (brightness && t.first_target) {
            fade(t, out);
            continue;
        }
        out[0] = expand5(t.colour & 31);
        out[1] = expand5((t.colour >> 5) & 31);
        out[2] = expand5((t.colour >> 10) & 31);
    }
}

// Map entry of a text background at map position (mx, my), both already
// wrapped to the map size.
uint16_t text_map_entry(const uint8_t* vram, uint32_t screen_base, bool wide512, uint32_t mx, uint32_t my) {
    // A screen block is 32 x 32 two-byte entries, or 2048 bytes. The lower half of a map starts
    // two blocks on if the map is 512 wide, otherwise one. In a wide map, mx 300 and my 260 give
    // block 1 + 2 = 3, row 0, column 5: screen_base + 6154.
    uint32_t block = (mx >> 8) + (my >= 256 ? (wide512 ? 2u : 1u) : 0u);
    uint32_t addr = screen_base + block * 2048 + ((my >> 3) & 31) * 64 + ((mx >> 3) & 31) * 2;
    return rd16(vram + addr);
}

// Palette index of a text-map texel (0 = transparent).
uint32_t text_texel(const uint8_t* vram, uint32_t char_base, bool is256, uint16_t entry, uint32_t mx, uint32_t my) {
    uint32_t tile = entry & 0x3FF;
    uint32_t col = mx & 7;
    uint32_t row = my & 7;
    if (entry & 0x400) col = 7 - col;
    if (entry & 0x800) row = 7 - row;
    if (!is256) {
        // Two texels share a byte, the left one in the low nibble. Zero is returned without the
        // bank, since bank 3 would otherwise turn a transparent texel into colour 48.
        uint8_t b = vram[char_base + tile * 32 + row * 4 + col / 2];
        uint32_t nib = (col & 1) ? (b >> 4) : (b & 15);
        return nib ? (entry >> 12) * 16 + nib : 0;
    }
    uint32_t addr = char_base + tile * 64 + row * 8 + col;
    if (addr >= kVramBytes) return 0;  // 256-colour tiles can point past the end of VRAM
    return vram[addr];
}

// Chooses the renderer for one guest line; a line past 159 leaves the frame untouched.
// render_scanline_layers is tried when there is no focus, foreign background or valid overlay. If
// it returns false the line still has to be drawn, and the two-slot path then writes the whole
// row.
void render_scanline_internal(uint8_t* frame, uint32_t line, uint16_t dispcnt, const uint8_t* io,
                              const uint8_t* vram, const uint8_t* oam, const uint8_t* palette) {
    if (line >= static_cast<uint32_t>(kScreenHeight)) return;
    uint8_t* row = frame + line * kScreenWidth * 3;
    if (dispcnt & 0x80) {  // forced blank shows white
        std::memset(row, 0xFF, kScreenWidth * 3);
        return;
    }
    if (foreign_presentation_internal::obj_focus() == nullptr && foreign_presentation_internal::background() == nullptr &&
        !valid_screen_overlay(foreign_presentation_internal::screen_overlay()) &&
        render_scanline_layers(row, line, dispcnt, io, vram, oam, palette)) {
        return;
    }
    render_scanline_two_slot(row, line, dispcnt, io, vram, oam, palette);
}

// Works in a fixed order: window sets, backdrop, backgrounds, foreign background or overlay,
// sprites, compose_line. Sprites must follow the foreign background because that step overwrites
// both slots of every column.
void render_scanline_two_slot(uint8_t* row, uint32_t line, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                              const uint8_t* oam, const uint8_t* palette) {
    const int iline = static_cast<int>(line);
    const uint16_t bldcnt = rd16(io + 0x50);

    WindowState win;
    win.decode(iline, dispcnt, io);
    bool objmask[kScreenWidth];
    uint8_t sets[kScreenWidth];
    if (win.active) {
        if (win.objwin) {
            std::memset(objmask, 0, sizeof objmask);
            mark_obj_window_scanline(objmask, line, dispcnt, vram, oam);
        }
        // Windows are resolved once per column here, so the layers need just a bit test on
        // sets[x]. objmask is left uninitialised when the object window is off, hence the null.
        for (int x = 0; x < kScreenWidth; ++x) sets[x] = win.set_at_line(x, win.objwin ? objmask : nullptr);
    } else {
        std::memset(sets, kSetAll, sizeof sets);
    }

    LayerPixel top[kScreenWidth];
    LayerPixel below[kScreenWidth];
    LayerPixel focus[kScreenWidth];
    fill_backdrop(top, below, kScreenWidth, sets, palette, bldcnt);

    const GbaForeignObjFocusTransform* ft = foreign_presentation_internal::obj_focus();
    // ft can be null, so the later reads of its background fields all sit behind this flag.
    const bool bg_focus = valid_foreign_obj_focus(ft) && ft->bg_enable == 1;
    // Background pixels are captured for the focus only while it asks for them.
    if (bg_focus) std::fill(focus, focus + kScreenWidth, empty_pixel());

    auto draw_text = [&](uint32_t n) {
        const TextBg bg = decode_text_bg(n, io);
        const uint32_t bit = 1u << n;
        const bool capture = bg_focus && (ft->bg_layers & bit) && iline >= ft->screen_y &&
                             iline < ft->screen_y + ft->screen_height;
        const uint32_t my = (bg.vofs + line) & bg.hmask;
        auto put = [&](int x, uint32_t idx, uint32_t mx) __attribute__((always_inline)) {
            if (!(sets[x] & bit)) return;
            const LayerPixel p = make_pixel(palette_colour(palette, idx), bg.depth, static_cast<uint8_t>(n),
                                            bg.first && (sets[x] & kSetEffects), bg.second);
            insert_pixel(top[x], below[x], p);
            if (capture && x >= ft->screen_x && x < ft->screen_x + ft->screen_width) {
                // The region is in map tiles, after scrolling and wrapping, so it follows the map
                // content: mx 300 is tile 37. The copy ignores depth, and a layer drawn later
                // replaces an earlier capture.
                const uint32_t tx = mx >> 3, ty = my >> 3;
                if (tx >= ft->bg_tile_x && tx < static_cast<uint32_t>(ft->bg_tile_x + ft->bg_tile_width) &&
                    ty >= ft->bg_tile_y && ty < static_cast<uint32_t>(ft->bg_tile_y + ft->bg_tile_height)) {
                    focus[x] = p;
                }
            }
        };
        // One map entry per tile-wide span of the line.
        for (int x = 0; x < kScreenWidth;) {
            const uint32_t mx = (bg.hofs + static_cast<uint32_t>(x)) & bg.wmask;
            const int first_col = static_cast<int>(mx & 7);
            // A span ends at a tile edge or the screen edge. With hofs 5 the first span is 3
            // pixels, then come 29 full tiles, and the last span at x = 235 is cut to 5. Staying
            // inside one tile means mx + i needs no wrapping.
            const int span = std::min(8 - first_col, kScreenWidth - x);
            const uint16_t entry = text_map_entry(vram, bg.screen_base, bg.wide512, mx, my);
            const uint32_t row = (entry & 0x800) ? 7 - (my & 7) : (my & 7);
            const bool hflip = (entry & 0x400) != 0;
            const uint32_t tile = entry & 0x3FF;
            if (!bg.is256) {
                const uint8_t* texels = vram + bg.char_base + tile * 32 + row * 4;
                // Four zero bytes are eight transparent texels, so the whole span can be skipped.
                if (texels[0] | texels[1] | texels[2] | texels[3]) {
                    const uint32_t pal = (entry >> 12) * 16u;
                    for (int i = 0; i < span; ++i) {
                        const int col = hflip ? 7 - (first_col + i) : first_col + i;
                        // Column 5, for example, is the high nibble of byte 2.
                        const uint32_t nib = (texels[col >> 1] >> ((col & 1) * 4)) & 15;
                        if (nib) put(x + i, pal + nib, mx + static_cast<uint32_t>(i));
                    }
                }
            } else {
                const uint32_t addr = bg.char_base + tile * 64 + row * 8;
                for (int i = 0; i < span; ++i) {
                    const uint32_t col = static_cast<uint32_t>(hflip ? 7 - (first_col + i) : first_col + i);
                    // 256-colour tiles can point past the end of VRAM.
                    if (addr + col >= kVramBytes) continue;
                    const uint32_t idx = vram[addr + col];
                    if (idx) put(x + i, idx, mx + static_cast<uint32_t>(i));
                }
            }
            x += span;
        }
    };

    auto draw_affine = [&](uint32_t n) {
        const AffineBg bg = decode_affine_bg(n, io);
        const uint32_t bit = 1u << n;
        // Positions carry 8 fraction bits. The start is computed from the line number and not
        // carried over from the previous line, so lines can be drawn independently.
        int32_t ax = bg.ref_x + iline * bg.pb;
        int32_t ay = bg.ref_y + iline * bg.pd;
        // The steps sit in the loop header so that a column skipped by continue still advances the
        // texture position.
        for (int x = 0; x < kScreenWidth; ++x, ax += bg.pa, ay += bg.pc) {
            if (!(sets[x] & bit)) continue;
            const int idx = affine_texel(bg, vram, static_cast<uint32_t>(ax >> 8), static_cast<uint32_t>(ay >> 8));
            if (idx <= 0) continue;
            insert_pixel(top[x], below[x],
                         make_pixel(palette_colour(palette, static_cast<uint32_t>(idx)), bg.depth,
                                    static_cast<uint8_t>(n), bg.first && (sets[x] & kSetEffects), bg.second));
        }
    };

    auto draw_bitmap = [&]() {
        const AffineBg bg = decode_affine_bg(2, io);
        draw_bitmap_columns(top, below, sets, kScreenWidth, bg.ref_x + iline * bg.pb, bg.ref_y + iline * bg.pd, bg,
                            dispcnt, vram, palette);
    };

    draw_backgrounds(dispcnt, true, draw_text, draw_affine, draw_bitmap);

    // The foreign background replaces the guest's backgrounds and backdrop. It poses as layer 2
    // and takes that layer's blend target bits; emptying the lower slot keeps hidden guest pixels
    // out of later blends.
    if (const uint16_t* fb = foreign_presentation_internal::background()) {
        const bool first_bit = (bldcnt >> 2) & 1;
        const bool second_bit = (bldcnt >> 10) & 1;
        const LayerPixel empty = empty_pixel();
        for (int x = 0; x < kScreenWidth; ++x) {
            if (bg_focus && focus[x].valid) {
                top[x] = focus[x];
            } else {
                top[x] = make_pixel(fb[line * kScreenWidth + x], kDepthForeign, 2,
                                    first_bit && (sets[x] & kSetEffects), second_bit);
            }
            below[x] = empty;
        }
    } else {
        apply_screen_overlay(top, below, kScreenWidth, iline, 0, win.active ? sets : nullptr, bldcnt);
    }

    if (dispcnt & 0x1000) {
        const bool one_d = (dispcnt & 0x40) != 0;
        const bool obj_second = (bldcnt >> 12) & 1;
        for (int n = 127; n >= 0; --n) {
            // This shortcut relies on the raw OAM position. A focus transform can change where a
            // sprite lands, so with one present each sprite takes the full path.
            if (!ft) {
                // Cheap rejection of sprites that cannot reach this line (at
                // most 128 rows tall) before the full decode.
                const uint16_t a0 = rd16(oam + 8 * n);
                int y0 = a0 & 0xFF;
                if (y0 >= kScreenHeight) y0 -= 256;
                if (line - static_cast<uint32_t>(y0) >= 128u) continue;
            }
            SpriteShape s;
            int x, y;
            // Mode 2 sprites shape the object window and are not drawn themselves.
            if (!decode_sprite(oam, static_cast<uint32_t>(n), dispcnt, &s, &x, &y) || s.mode >= 2) continue;
            uint32_t scale;
            // focus_sprite can change x and y and supplies the scale, so the row must be computed
            // after it.
            if (!focus_sprite(ft, s, static_cast<uint32_t>(n), &x, &y, &scale)) continue;
            const uint32_t r = line - static_cast<uint32_t>(y);
            if (r >= sprite_rows(s, scale)) continue;
            // Sprite 5 at priority 1 gets 261. As n stays below 128, the number orders sprites
            // within a priority and cannot spill into the next.
            const int32_t depth = s.priority * 256 + n;
            const bool semi = s.mode == 1;
            // The offset is in bytes and colours take two, so halving it gives a colour index.
            const uint32_t pal_base = kObjPaletteOffset / 2;
            rasterise_sprite_row(s, r, scale, one_d, vram, [&](int i, uint32_t idx) {
                const int sx = x + i;
                // x + i can lie off either side of the screen, so the range test has to come
                // before sets is indexed.
                if (sx < 0 || sx >= kScreenWidth || !(sets[sx] & kSetObj)) return;
                insert_pixel(top[sx], below[sx],
                             make_pixel(palette_colour(palette, pal_base + idx), depth, kLayerObj,
                                        semi && (sets[sx] & kSetEffects), obj_second));
            });
        }
    }

    compose_line(row, top, below, kScreenWidth, io);
}

}  // namespace gba
