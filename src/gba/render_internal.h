// Shared pieces of the two scanline renderers (plain 240-pixel lines and
// widened lines): candidate-pixel slots, register decoding, window layer
// sets, sprite rasterisation and the final colour-effect pass. Internal to
// the picture processor.
#pragma once

#include <cstdint>
#include <cstring>

#include "gba/foreign_presentation.h"

namespace gba {

constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 160;
constexpr uint32_t kVramBytes = 0x18000;
constexpr uint32_t kObjTileBase = 0x10000;
constexpr uint32_t kObjPaletteOffset = 512;
constexpr uint32_t kMaxWideColumns = 576;

constexpr int32_t kDepthForeign = 0x10000;
constexpr int32_t kDepthBackdrop = 0x70000000;
constexpr int32_t kDepthEmpty = 0x7FFFFFFF;

constexpr uint8_t kLayerObj = 4;
constexpr uint8_t kLayerBackdrop = 5;

// Layer-set bits (window rules): BG0-BG3, OBJ, colour effects allowed.
constexpr uint8_t kSetObj = 0x10;
constexpr uint8_t kSetEffects = 0x20;
constexpr uint8_t kSetAll = 0x3F;

// One candidate pixel. The RGB24 bytes of an unchanged pixel are derived from
// `colour` when the line is written out, so the slots stay small.
struct LayerPixel {
    uint16_t colour;
    int32_t depth;
    uint8_t layer;
    uint8_t first_target;
    uint8_t second_target;
    uint8_t valid;
};

// Width x height by shape (rows) and size (columns).
constexpr uint8_t kSpriteWH[3][4][2] = {
    {{8, 8}, {16, 16}, {32, 32}, {64, 64}},
    {{16, 8}, {32, 8}, {32, 16}, {64, 32}},
    {{8, 16}, {8, 32}, {16, 32}, {32, 64}},
};

inline uint16_t rd16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t rd32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline int32_t sign_extend28(uint32_t v) {
    return static_cast<int32_t>(v << 4) >> 4;
}

inline uint8_t expand5(uint32_t c) {
    return static_cast<uint8_t>((c << 3) | (c >> 2));
}

inline LayerPixel make_pixel(uint16_t colour, int32_t depth, uint8_t layer, bool first, bool second) {
    LayerPixel p;
    p.colour = colour;
    p.depth = depth;
    p.layer = layer;
    p.first_target = first;
    p.second_target = second;
    p.valid = 1;
    return p;
}

inline LayerPixel empty_pixel() {
    LayerPixel p{};
    p.depth = kDepthEmpty;
    p.layer = kLayerBackdrop;
    return p;
}

// Keeps the two front-most candidates of a pixel; comparisons are strict so
// an equal depth never displaces what is already there.
inline void insert_pixel(LayerPixel& top, LayerPixel& below, const LayerPixel& p) {
    if (p.depth < top.depth) {
        below = top;
        top = p;
    } else if (p.depth < below.depth) {
        below = p;
    }
}

inline uint16_t palette_colour(const uint8_t* palette, uint32_t index) {
    return rd16(palette + index * 2);
}

// Window 0/1 and OBJ window registers of one line, decoded once.
struct WindowState {
    bool active = false;
    bool win_on[2] = {false, false};
    int x1[2] = {0, 0};
    int x2[2] = {0, 0};
    uint8_t set_in[2] = {0, 0};
    uint8_t set_out = 0;
    uint8_t set_objwin = 0;
    bool objwin = false;

    void decode(int line, uint16_t dispcnt, const uint8_t* io);
    // Layer set at guest (x, y); mask is the OBJ window mask of the line, or
    // null when it does not apply at this point.
    uint8_t set_at(int x, int y, const bool* mask) const;
    uint8_t set_at_line(int x, const bool* mask) const;

private:
    int y1_[2] = {0, 0};
    int y2_[2] = {0, 0};
};

// One OAM entry prepared for rasterisation.
struct SpriteShape {
    int w, h;          // texture size
    int box_w, box_h;  // drawn box (2w x 2h for double-size affine sprites)
    uint32_t tile;
    uint32_t bank;
    bool is256;
    bool affine;
    bool hflip, vflip;
    int16_t pa, pb, pc, pd;
    uint8_t mode;  // OBJ mode 0-3
    uint8_t priority;
};

// Reads OAM entry n. Returns false for entries that are never drawn in the
// given video mode (disabled, shape 3, OBJ mode 3, low tiles in bitmap modes).
bool decode_sprite(const uint8_t* oam, uint32_t n, uint16_t dispcnt, SpriteShape* s, int* x, int* y);

// Palette index (0 = transparent) of texel (tx, ty) of a sprite.
inline uint32_t sprite_texel(const SpriteShape& s, int tx, int ty, bool one_d, const uint8_t* vram) {
    uint32_t slot;
    uint32_t addr;
    if (!s.is256) {
        slot = s.tile + static_cast<uint32_t>(ty >> 3) * (one_d ? static_cast<uint32_t>(s.w / 8) : 32u) +
               static_cast<uint32_t>(tx >> 3);
        addr =
            kObjTileBase + slot * 32 + static_cast<uint32_t>(ty & 7) * 4 + static_cast<uint32_t>(tx & 7) / 2;
        if (addr >= kVramBytes) return 0;
        uint32_t nib = (tx & 1) ? (vram[addr] >> 4) : (vram[addr] & 15);
        return nib ? s.bank * 16 + nib : 0;
    }
    if (one_d) {
        slot = s.tile + 2 * (static_cast<uint32_t>(ty >> 3) * static_cast<uint32_t>(s.w / 8) +
                             static_cast<uint32_t>(tx >> 3));
    } else {
        slot = s.tile + static_cast<uint32_t>(ty >> 3) * 32 + 2 * static_cast<uint32_t>(tx >> 3);
    }
    addr = kObjTileBase + slot * 32 + static_cast<uint32_t>(ty & 7) * 8 + static_cast<uint32_t>(tx & 7);
    if (addr >= kVramBytes) return 0;
    return vram[addr];
}

// Rasterises row r of a sprite's box (0 <= r < box height, or < scaled height)
// and calls put(i, palette_index) for each opaque pixel i pixels right of its
// X. scale is g/256 for regular sprites that the foreign focus shrinks.
template <class Put>
inline void rasterise_sprite_row(const SpriteShape& s, uint32_t r, uint32_t scale, bool one_d,
                                 const uint8_t* vram, Put&& put) {
    if (s.affine) {
        int iy = static_cast<int>(r) - s.box_h / 2;
        int ix0 = -(s.box_w / 2);
        int32_t sx = iy * s.pb + ix0 * s.pa;
        int32_t sy = iy * s.pd + ix0 * s.pc;
        for (int i = 0; i < s.box_w; ++i, sx += s.pa, sy += s.pc) {
            int tx = s.w / 2 + (sx >> 8);
            int ty = s.h / 2 + (sy >> 8);
            if (tx < 0 || tx >= s.w || ty < 0 || ty >= s.h) continue;
            uint32_t idx = sprite_texel(s, tx, ty, one_d, vram);
            if (idx) put(i, idx);
        }
        return;
    }
    if (scale >= 256) {
        int row = s.vflip ? s.h - 1 - static_cast<int>(r) : static_cast<int>(r);
        for (int c = 0; c < s.w; ++c) {
            int col = s.hflip ? s.w - 1 - c : c;
            uint32_t idx = sprite_texel(s, col, row, one_d, vram);
            if (idx) put(c, idx);
        }
        return;
    }
    int sw = (s.w * static_cast<int>(scale) + 128) >> 8;
    int sh = (s.h * static_cast<int>(scale) + 128) >> 8;
    if (sw < 1) sw = 1;
    if (sh < 1) sh = 1;
    int rs = s.h * (2 * static_cast<int>(r) + 1) / (2 * sh);
    int row = s.vflip ? s.h - 1 - rs : rs;
    for (int i = 0; i < sw; ++i) {
        int cs = s.w * (2 * i + 1) / (2 * sw);
        int col = s.hflip ? s.w - 1 - cs : cs;
        uint32_t idx = sprite_texel(s, col, row, one_d, vram);
        if (idx) put(i, idx);
    }
}

// Rows a sprite covers: its box height, or the shrunk height when scaled.
inline uint32_t sprite_rows(const SpriteShape& s, uint32_t scale) {
    if (s.affine || scale >= 256) return static_cast<uint32_t>(s.box_h);
    int sh = (s.h * static_cast<int>(scale) + 128) >> 8;
    return static_cast<uint32_t>(sh < 1 ? 1 : sh);
}

// Fills a line's slots before any layer is drawn: the backdrop in front,
// nothing behind it. sets holds each column's window layer set.
inline void fill_backdrop(LayerPixel* top, LayerPixel* below, int count, const uint8_t* sets,
                          const uint8_t* palette, uint16_t bldcnt) {
    const LayerPixel bd =
        make_pixel(palette_colour(palette, 0), kDepthBackdrop, kLayerBackdrop, false, (bldcnt >> 13) & 1);
    const bool bd_first = (bldcnt >> 5) & 1;
    const LayerPixel empty = empty_pixel();
    for (int x = 0; x < count; ++x) {
        top[x] = bd;
        top[x].first_target = bd_first && (sets[x] & kSetEffects);
        below[x] = empty;
    }
}

// Registers of text background n, decoded once per line.
struct TextBg {
    uint32_t char_base;
    uint32_t screen_base;
    bool is256;
    bool wide512;
    uint32_t wmask, hmask;
    uint32_t hofs, vofs;
    int32_t depth;
    bool first, second;
};

inline TextBg decode_text_bg(uint32_t n, const uint8_t* io) {
    uint16_t cnt = rd16(io + 0x08 + 2 * n);
    TextBg bg;
    bg.char_base = ((cnt >> 2) & 3) * 0x4000u;
    bg.screen_base = ((cnt >> 8) & 31) * 0x800u;
    bg.is256 = (cnt & 0x80) != 0;
    bg.wide512 = (cnt & 0x4000) != 0;
    bg.wmask = bg.wide512 ? 511 : 255;
    bg.hmask = (cnt & 0x8000) ? 511 : 255;
    bg.hofs = rd16(io + 0x10 + 4 * n) & 0x1FF;
    bg.vofs = rd16(io + 0x12 + 4 * n) & 0x1FF;
    bg.depth = static_cast<int32_t>((cnt & 3) * 256 + 128 + n);
    uint16_t bldcnt = rd16(io + 0x50);
    bg.first = (bldcnt >> n) & 1;
    bg.second = (bldcnt >> (8 + n)) & 1;
    return bg;
}

// Registers of affine background n (2 or 3), decoded once per line. The
// bitmap modes draw BG2 through the same matrix and reference point.
struct AffineBg {
    int16_t pa, pb, pc, pd;
    int32_t ref_x, ref_y;
    uint32_t size;
    uint32_t char_base;
    uint32_t screen_base;
    bool wrap;
    int32_t depth;
    bool first, second;
};

inline AffineBg decode_affine_bg(uint32_t n, const uint8_t* io) {
    const uint8_t* r = io + (n == 2 ? 0x20 : 0x30);
    const uint16_t cnt = rd16(io + 0x08 + 2 * n);
    AffineBg bg;
    bg.pa = static_cast<int16_t>(rd16(r));
    bg.pb = static_cast<int16_t>(rd16(r + 2));
    bg.pc = static_cast<int16_t>(rd16(r + 4));
    bg.pd = static_cast<int16_t>(rd16(r + 6));
    bg.ref_x = sign_extend28(rd32(r + 8));
    bg.ref_y = sign_extend28(rd32(r + 12));
    bg.size = 128u << (cnt >> 14);
    bg.char_base = ((cnt >> 2) & 3) * 0x4000u;
    bg.screen_base = ((cnt >> 8) & 31) * 0x800u;
    bg.wrap = (cnt & 0x2000) != 0;
    bg.depth = static_cast<int32_t>((cnt & 3) * 256 + 128 + n);
    const uint16_t bldcnt = rd16(io + 0x50);
    bg.first = (bldcnt >> n) & 1;
    bg.second = (bldcnt >> (8 + n)) & 1;
    return bg;
}

// Palette index at texel (tx, ty) of an affine plane (0 = transparent), or -1
// where a plane without wrap-around has no texel; negative coordinates arrive
// as huge values.
inline int affine_texel(const AffineBg& bg, const uint8_t* vram, uint32_t tx, uint32_t ty) {
    if (bg.wrap) {
        tx &= bg.size - 1;
        ty &= bg.size - 1;
    } else if (tx >= bg.size || ty >= bg.size) {
        return -1;
    }
    const uint8_t tile = vram[bg.screen_base + (ty >> 3) * (bg.size / 8) + (tx >> 3)];
    return vram[bg.char_base + tile * 64u + (ty & 7) * 8 + (tx & 7)];
}

// Bitmap modes 3-5: BG2 across count columns, the first at plane position
// (ax, ay) in 8.8 fixed point, each next one (pa, pc) further on.
inline void draw_bitmap_columns(LayerPixel* top, LayerPixel* below, const uint8_t* sets, int count,
                                int32_t ax, int32_t ay, const AffineBg& bg, uint16_t dispcnt,
                                const uint8_t* vram, const uint8_t* palette) {
    const uint32_t vmode = dispcnt & 7;
    const int width = vmode == 5 ? 160 : 240;
    const int height = vmode == 5 ? 128 : 160;
    const uint32_t bpp = vmode == 4 ? 1 : 2;
    const uint32_t page = (vmode != 3 && (dispcnt & 0x10)) ? 0xA000 : 0;
    for (int x = 0; x < count; ++x, ax += bg.pa, ay += bg.pc) {
        if (!(sets[x] & 4)) continue;
        const int tx = ax >> 8, ty = ay >> 8;
        if (tx < 0 || tx >= width || ty < 0 || ty >= height) continue;
        const uint32_t addr = bpp * static_cast<uint32_t>(tx + width * ty) + page;
        if (addr + bpp > kVramBytes) continue;
        uint16_t colour;
        if (bpp == 1) {
            if (!vram[addr]) continue;
            colour = palette_colour(palette, vram[addr]);
        } else {
            colour = rd16(vram + addr);
        }
        insert_pixel(top[x], below[x],
                     make_pixel(colour, bg.depth, 2, bg.first && (sets[x] & kSetEffects), bg.second));
    }
}

// Draws the backgrounds the video mode and DISPCNT enable, back to front.
// affine_ok is false where the affine and bitmap planes have no picture
// (lines outside the guest view).
template <class Text, class Affine, class Bitmap>
inline void draw_backgrounds(uint16_t dispcnt, bool affine_ok, Text&& draw_text, Affine&& draw_affine,
                             Bitmap&& draw_bitmap) {
    switch (dispcnt & 7) {
        case 0:
            for (int n = 3; n >= 0; --n)
                if (dispcnt & (0x100 << n)) draw_text(static_cast<uint32_t>(n));
            break;
        case 1:
            if (affine_ok && (dispcnt & 0x400)) draw_affine(2);
            if (dispcnt & 0x200) draw_text(1);
            if (dispcnt & 0x100) draw_text(0);
            break;
        case 2:
            if (affine_ok && (dispcnt & 0x800)) draw_affine(3);
            if (affine_ok && (dispcnt & 0x400)) draw_affine(2);
            break;
        case 3:
        case 4:
        case 5:
            if (affine_ok && (dispcnt & 0x400)) draw_bitmap();
            break;
        default:
            break;  // modes 6 and 7 show no background
    }
}

// Text backgrounds: the map entry at wrapped map position (mx, my), and the
// palette index (0 = transparent) of the texel that entry selects there.
uint16_t text_map_entry(const uint8_t* vram, uint32_t screen_base, bool wide512, uint32_t mx, uint32_t my);
uint32_t text_texel(const uint8_t* vram, uint32_t char_base, bool is256, uint16_t entry, uint32_t mx,
                    uint32_t my);

// Final pass: resolves the colour effect of each pixel from its two slots and
// writes count RGB24 pixels.
void compose_line(uint8_t* out, const LayerPixel* top, const LayerPixel* below, int count, const uint8_t* io);

// Foreign presentation helpers shared by both renderers.
enum class FocusAction { keep, moved, hide };
struct FocusResult {
    FocusAction action;
    uint32_t scale;
};
bool valid_foreign_obj_focus(const GbaForeignObjFocusTransform* t);
FocusResult apply_foreign_obj_focus(int* x, int* y, int w, int h, uint32_t tile, bool regular,
                                    uint32_t oam_index);
// Puts OAM entry n's sprite under the focus transform ft (none: unchanged).
// False when the focus hides it; otherwise (x, y) may have moved and scale
// is its size in 256ths.
inline bool focus_sprite(const GbaForeignObjFocusTransform* ft, const SpriteShape& s, uint32_t n, int* x,
                         int* y, uint32_t* scale) {
    *scale = 256;
    if (!ft) return true;
    const FocusResult fr = apply_foreign_obj_focus(x, y, s.box_w, s.box_h, s.tile, !s.affine, n);
    if (fr.action == FocusAction::hide) return false;
    *scale = fr.scale;
    return true;
}
// Blends the screen overlay into the line. left shifts guest x to the output
// column; sets holds each column's layer set (null: windowing inactive).
void apply_screen_overlay(LayerPixel* top, LayerPixel* below, int count, int line, int left,
                          const uint8_t* sets, uint16_t bldcnt);
bool valid_screen_overlay(const GbaForeignScreenOverlay* o);

void render_scanline_internal(uint8_t* frame, uint32_t line, uint16_t dispcnt, const uint8_t* io,
                              const uint8_t* vram, const uint8_t* oam, const uint8_t* palette);
// The plain renderer's line in modes 0-5 without foreign presentation, by
// layers (render_layers.cpp); false for lines it does not draw.
bool render_scanline_layers(uint8_t* row, uint32_t line, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                            const uint8_t* oam, const uint8_t* palette);
// The layered renderer draws with wider vector instructions where the CPU has
// them; true keeps it to the baseline set (tests compare both).
void layered_renderer_baseline_only(bool on);
// Any visible line (not forced blank) through two depth-sorted candidate
// slots per pixel: every case, foreign presentation included.
void render_scanline_two_slot(uint8_t* row, uint32_t line, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                              const uint8_t* oam, const uint8_t* palette);
void mark_obj_window_scanline(bool mask[240], uint32_t line, uint16_t dispcnt, const uint8_t* vram,
                              const uint8_t* oam);
void render_scanline_wide(uint8_t* frame, int line, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                          const uint8_t* oam, const uint8_t* palette, uint32_t width, uint32_t left,
                          uint32_t top);

}  // namespace gba
