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
// Blends the screen overlay into the line. left shifts guest x to the output
// column; sets holds each column's layer set (null: windowing inactive).
void apply_screen_overlay(LayerPixel* top, LayerPixel* below, int count, int line, int left,
                          const uint8_t* sets, uint16_t bldcnt);
bool valid_screen_overlay(const GbaForeignScreenOverlay* o);

void render_scanline_internal(uint8_t* frame, uint32_t line, uint16_t dispcnt, const uint8_t* io,
                              const uint8_t* vram, const uint8_t* oam, const uint8_t* palette);
void mark_obj_window_scanline(bool mask[240], uint32_t line, uint16_t dispcnt, const uint8_t* vram,
                              const uint8_t* oam);
void render_scanline_wide(uint8_t* frame, int line, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                          const uint8_t* oam, const uint8_t* palette, uint32_t width, uint32_t left,
                          uint32_t top);

}  // namespace gba
