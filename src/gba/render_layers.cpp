// Layered scanline renderer: the plain renderer's lines in modes 0-2 when no
// foreign presentation is active. Each background is drawn once into its own
// line (colour and opacity, span by span, one map entry per tile), sprites go
// into two depth-sorted slots per pixel, and the two front-most candidates of
// every pixel come from merging the backgrounds (sorted by depth once per
// line) with the sprite slots: usually two or three tests a pixel instead of
// an insertion per layer. Lines without a window and without any colour
// effect skip the merge: the layers are painted back to front into one
// 16-bit line buffer and written out through the colour table.
#include <algorithm>

#include "gba/render_internal.h"

namespace gba {

namespace {

// Colour and opacity (0xFFFF where opaque) of one background across the line.
struct BgLine {
    uint16_t colour[kScreenWidth];
    uint16_t opaque[kScreenWidth];
};

// RGB24 of every 15-bit colour (red in the low byte), built once.
struct ColourTable {
    uint32_t rgb[32768];
    ColourTable() {
        for (uint32_t c = 0; c < 32768; ++c) {
            rgb[c] = uint32_t{expand5(c & 31)} | (uint32_t{expand5((c >> 5) & 31)} << 8) |
                     (uint32_t{expand5((c >> 10) & 31)} << 16);
        }
    }
};

const ColourTable& colour_table() {
    static const ColourTable s_table;
    return s_table;
}

void draw_text_line(BgLine& out, const TextBg& bg, uint32_t line, const uint8_t* vram, const uint8_t* palette) {
    std::memset(out.opaque, 0, sizeof out.opaque);
    const uint32_t my = (bg.vofs + line) & bg.hmask;
    for (int x = 0; x < kScreenWidth;) {
        const uint32_t mx = (bg.hofs + static_cast<uint32_t>(x)) & bg.wmask;
        const int first_col = static_cast<int>(mx & 7);
        const int span = std::min(8 - first_col, kScreenWidth - x);
        const uint32_t block = (mx >> 8) + (my >= 256 ? (bg.wide512 ? 2u : 1u) : 0u);
        const uint16_t entry = rd16(vram + bg.screen_base + block * 2048 + ((my >> 3) & 31) * 64 + ((mx >> 3) & 31) * 2);
        const uint32_t row = (entry & 0x800) ? 7 - (my & 7) : (my & 7);
        const bool hflip = (entry & 0x400) != 0;
        const uint32_t tile = entry & 0x3FF;
        if (!bg.is256) {
            // Eight 4-bit texels, the leftmost in the low nibble.
            const uint32_t texels = rd32(vram + bg.char_base + tile * 32 + row * 4);
            if (texels != 0) {
                const uint8_t* pal = palette + (entry >> 12) * 32u;
                auto texel = [&](int i, int col) __attribute__((always_inline)) {
                    const uint32_t nib = (texels >> (col * 4)) & 15;
                    out.colour[x + i] = rd16(pal + nib * 2);
                    out.opaque[x + i] = nib != 0 ? 0xFFFF : 0;
                };
                if (span == 8 && !hflip) {  // a whole tile: constant shifts
                    for (int i = 0; i < 8; ++i) texel(i, i);
                } else if (span == 8) {
                    for (int i = 0; i < 8; ++i) texel(i, 7 - i);
                } else {
                    for (int i = 0; i < span; ++i) texel(i, hflip ? 7 - (first_col + i) : first_col + i);
                }
            }
        } else {
            const uint32_t addr = bg.char_base + tile * 64 + row * 8;
            for (int i = 0; i < span; ++i) {
                const uint32_t col = static_cast<uint32_t>(hflip ? 7 - (first_col + i) : first_col + i);
                // 256-colour tiles can point past the end of VRAM.
                if (addr + col >= kVramBytes) continue;
                const uint32_t idx = vram[addr + col];
                if (idx) {
                    out.colour[x + i] = palette_colour(palette, idx);
                    out.opaque[x + i] = 0xFFFF;
                }
            }
        }
        x += span;
    }
}

void draw_affine_line(BgLine& out, const AffineBg& bg, int line, const uint8_t* vram, const uint8_t* palette) {
    int32_t ax = bg.ref_x + line * bg.pb;
    int32_t ay = bg.ref_y + line * bg.pd;
    for (int x = 0; x < kScreenWidth; ++x, ax += bg.pa, ay += bg.pc) {
        const int idx = affine_texel(bg, vram, static_cast<uint32_t>(ax >> 8), static_cast<uint32_t>(ay >> 8));
        out.opaque[x] = idx > 0 ? 0xFFFF : 0;
        if (idx > 0) out.colour[x] = palette_colour(palette, static_cast<uint32_t>(idx));
    }
}

// Row r of a regular (not affine, unscaled) sprite, a texture tile at a
// time: put(i, palette index) for each opaque pixel i pixels right of its X,
// as rasterise_sprite_row does texel by texel. A tile row lies wholly inside
// or wholly outside VRAM, so one bounds test serves all its texels.
template <class Put>
inline void regular_sprite_row(const SpriteShape& s, uint32_t r, bool one_d, const uint8_t* vram, Put&& put) {
    const uint32_t row = s.vflip ? static_cast<uint32_t>(s.h - 1) - r : r;
    const uint32_t tiles = static_cast<uint32_t>(s.w / 8);
    for (uint32_t tc = 0; tc < tiles; ++tc) {
        if (!s.is256) {
            const uint32_t slot = s.tile + (row >> 3) * (one_d ? tiles : 32u) + tc;
            const uint32_t addr = kObjTileBase + slot * 32 + (row & 7) * 4;
            if (addr >= kVramBytes) continue;
            const uint32_t texels = rd32(vram + addr);
            if (texels == 0) continue;
            for (uint32_t k = 0; k < 8; ++k) {
                const uint32_t nib = (texels >> (4 * k)) & 15;
                if (!nib) continue;
                const int tx = static_cast<int>(tc * 8 + k);
                put(s.hflip ? s.w - 1 - tx : tx, s.bank * 16 + nib);
            }
        } else {
            const uint32_t slot =
                one_d ? s.tile + 2 * ((row >> 3) * tiles + tc) : s.tile + (row >> 3) * 32 + 2 * tc;
            const uint32_t addr = kObjTileBase + slot * 32 + (row & 7) * 8;
            if (addr >= kVramBytes) continue;
            for (uint32_t k = 0; k < 8; ++k) {
                const uint32_t idx = vram[addr + k];
                if (!idx) continue;
                const int tx = static_cast<int>(tc * 8 + k);
                put(s.hflip ? s.w - 1 - tx : tx, idx);
            }
        }
    }
}

struct Layer {
    const BgLine* line;
    int32_t depth;
    uint8_t n;
    uint8_t bit;
    bool first, second;
};

}  // namespace

bool render_scanline_layers(uint8_t* row, uint32_t line, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                            const uint8_t* oam, const uint8_t* palette) {
    const uint32_t vmode = dispcnt & 7;
    if (vmode > 2) return false;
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
        // By spans, lowest precedence first: outside, the OBJ window,
        // window 1, window 0 (what WindowState::set_at_line answers).
        std::memset(sets, win.set_out, sizeof sets);
        if (win.objwin) {
            for (int x = 0; x < kScreenWidth; ++x) {
                if (objmask[x]) sets[x] = win.set_objwin;
            }
        }
        for (int k = 1; k >= 0; --k) {
            if (!win.win_on[k]) continue;
            const int x1 = std::max(win.x1[k], 0), x2 = std::min(win.x2[k], kScreenWidth);
            if (x1 < x2) std::memset(sets + x1, win.set_in[k], static_cast<size_t>(x2 - x1));
        }
    } else {
        std::memset(sets, kSetAll, sizeof sets);
    }

    // Backgrounds, front-most first.
    BgLine lines[4];
    Layer layers[4];
    int layer_count = 0;
    auto add_text = [&](uint32_t n) {
        const TextBg bg = decode_text_bg(n, io);
        draw_text_line(lines[n], bg, line, vram, palette);
        layers[layer_count++] = {&lines[n], bg.depth, static_cast<uint8_t>(n), static_cast<uint8_t>(1u << n), bg.first,
                                 bg.second};
    };
    auto add_affine = [&](uint32_t n) {
        const AffineBg bg = decode_affine_bg(n, io);
        draw_affine_line(lines[n], bg, iline, vram, palette);
        layers[layer_count++] = {&lines[n], bg.depth, static_cast<uint8_t>(n), static_cast<uint8_t>(1u << n), bg.first,
                                 bg.second};
    };
    draw_backgrounds(dispcnt, true, add_text, add_affine, [] {});
    for (int i = 1; i < layer_count; ++i) {  // at most four: insertion sort by depth
        for (int j = i; j > 0 && layers[j].depth < layers[j - 1].depth; --j) std::swap(layers[j], layers[j - 1]);
    }

    // Sprites: the two front-most per pixel.
    int32_t obj_depth[2][kScreenWidth];
    uint16_t obj_colour[2][kScreenWidth];
    uint8_t obj_semi[2][kScreenWidth];
    bool any_obj = false;  // the slots are valid only once a sprite reached the line
    bool any_semi = false;
    if (dispcnt & 0x1000) {
        const bool one_d = (dispcnt & 0x40) != 0;
        for (int n = 127; n >= 0; --n) {
            // Cheap rejection before the full decode: disabled sprites, and
            // lines outside the sprite's box (its drawn height from the
            // shape and size, doubled for double-size affine sprites).
            const uint16_t a0 = rd16(oam + 8 * n);
            if ((a0 & 0x300) == 0x200 || (a0 >> 14) == 3) continue;
            int y0 = a0 & 0xFF;
            if (y0 >= kScreenHeight) y0 -= 256;
            const uint32_t r0 = line - static_cast<uint32_t>(y0);
            if (r0 >= 128u) continue;
            const uint32_t box_h = uint32_t{kSpriteWH[a0 >> 14][rd16(oam + 8 * n + 2) >> 14][1]}
                                   << ((a0 & 0x300) == 0x300 ? 1 : 0);
            if (r0 >= box_h) continue;
            SpriteShape s;
            int x, y;
            if (!decode_sprite(oam, static_cast<uint32_t>(n), dispcnt, &s, &x, &y) || s.mode >= 2) continue;
            const uint32_t r = line - static_cast<uint32_t>(y);
            if (r >= sprite_rows(s, 256)) continue;
            const int32_t depth = s.priority * 256 + n;
            const uint8_t semi = s.mode == 1;
            const uint8_t* pal = palette + kObjPaletteOffset;
            auto put = [&](int i, uint32_t idx) {
                const int sx = x + i;
                if (sx < 0 || sx >= kScreenWidth || !(sets[sx] & kSetObj)) return;
                const uint16_t colour = rd16(pal + idx * 2);
                if (depth < obj_depth[0][sx]) {
                    obj_depth[1][sx] = obj_depth[0][sx];
                    obj_colour[1][sx] = obj_colour[0][sx];
                    obj_semi[1][sx] = obj_semi[0][sx];
                    obj_depth[0][sx] = depth;
                    obj_colour[0][sx] = colour;
                    obj_semi[0][sx] = semi;
                } else if (depth < obj_depth[1][sx]) {
                    obj_depth[1][sx] = depth;
                    obj_colour[1][sx] = colour;
                    obj_semi[1][sx] = semi;
                }
            };
            // Set for every sprite that reaches the line, drawn or not: they
            // only steer the line to the full merge, which is exact anyway.
            if (!any_obj) {
                std::fill(obj_depth[0], obj_depth[0] + kScreenWidth, kDepthEmpty);
                std::fill(obj_depth[1], obj_depth[1] + kScreenWidth, kDepthEmpty);
                any_obj = true;
            }
            any_semi |= semi != 0;
            if (s.affine) {
                rasterise_sprite_row(s, r, 256, one_d, vram, put);
            } else {
                regular_sprite_row(s, r, one_d, vram, put);
            }
        }
    }

    const uint16_t backdrop = palette_colour(palette, 0);
    const ColourTable& table = colour_table();
    if (!win.active && ((bldcnt >> 6) & 3) == 0 && !any_semi) {
        // Nothing blends: the front-most candidate alone makes the pixel.
        // The backgrounds are painted back to front, each remembering its
        // priority, then the front-most sprite where it is not behind.
        uint16_t out[kScreenWidth];
        uint16_t painted[kScreenWidth];  // priority of the front-most background, 4 = backdrop
        std::fill(out, out + kScreenWidth, backdrop);
        std::fill(painted, painted + kScreenWidth, uint16_t{4});
        for (int k = layer_count - 1; k >= 0; --k) {
            const BgLine& l = *layers[k].line;
            const uint16_t prio = static_cast<uint16_t>(layers[k].depth >> 8);
            for (int x = 0; x < kScreenWidth; ++x) {
                const uint16_t m = l.opaque[x];
                out[x] = static_cast<uint16_t>((out[x] & ~m) | (l.colour[x] & m));
                painted[x] = static_cast<uint16_t>((painted[x] & ~m) | (prio & m));
            }
        }
        if (any_obj) {
            for (int x = 0; x < kScreenWidth; ++x) {
                if ((obj_depth[0][x] >> 8) <= painted[x]) out[x] = obj_colour[0][x];
            }
        }
        for (int x = 0; x < kScreenWidth; ++x, row += 3) {
            const uint32_t rgb = table.rgb[out[x] & 0x7FFF];
            row[0] = static_cast<uint8_t>(rgb);
            row[1] = static_cast<uint8_t>(rgb >> 8);
            row[2] = static_cast<uint8_t>(rgb >> 16);
        }
        return true;
    }

    // The two front-most candidates of each pixel, packed: colour in bits
    // 0-15, layer in 16-18, first target 19, second target 20, valid 21.
    constexpr uint32_t kFirst = 1u << 19, kSecond = 1u << 20, kValid = 1u << 21;
    auto pack = [](uint16_t colour, uint32_t layer, bool first, bool second) {
        return uint32_t{colour} | (layer << 16) | (first ? kFirst : 0u) | (second ? kSecond : 0u) | kValid;
    };
    const bool bd_first = (bldcnt >> 5) & 1;
    const bool bd_second = (bldcnt >> 13) & 1;
    const bool obj_second = (bldcnt >> 12) & 1;
    const uint32_t empty = uint32_t{kLayerBackdrop} << 16;

    // Colour effect registers, as compose_line reads them.
    const uint16_t bldalpha = rd16(io + 0x52);
    const int eva = std::min(bldalpha & 31, 16);
    const int evb = std::min((bldalpha >> 8) & 31, 16);
    const int evy = std::min(rd16(io + 0x54) & 31, 16);
    const int mode = (bldcnt >> 6) & 3;
    const bool brightness = (mode == 2 || mode == 3) && evy != 0;
    auto put = [&](uint8_t* o, int r, int g6, int b) {
        o[0] = expand5(static_cast<uint32_t>(r));
        o[1] = expand5(static_cast<uint32_t>(g6 >> 1));
        o[2] = expand5(static_cast<uint32_t>(b));
    };
    auto chan_r = [](uint32_t c) { return static_cast<int>(c & 31); };
    auto chan_g = [](uint32_t c) { return static_cast<int>(((c >> 5) & 31) * 2 + ((c >> 15) & 1)); };
    auto chan_b = [](uint32_t c) { return static_cast<int>((c >> 10) & 31); };
    auto blend = [&](uint32_t t, uint32_t b, uint8_t* o) {
        put(o, std::min(31, (chan_r(t) * eva + chan_r(b) * evb + 8) >> 4),
            std::min(63, (chan_g(t) * eva + chan_g(b) * evb + 8) >> 4),
            std::min(31, (chan_b(t) * eva + chan_b(b) * evb + 8) >> 4));
    };
    auto fade = [&](uint32_t t, uint8_t* o) {
        const int r = chan_r(t), g = chan_g(t), b = chan_b(t);
        if (mode == 2) {
            put(o, r + (((31 - r) * evy + 8) >> 4), g + (((63 - g) * evy + 8) >> 4), b + (((31 - b) * evy + 8) >> 4));
        } else {
            put(o, r - ((r * evy + 7) >> 4), g - ((g * evy + 7) >> 4), b - ((b * evy + 7) >> 4));
        }
    };
    auto layer_of = [](uint32_t p) { return (p >> 16) & 7u; };

    // Each candidate's flags packed once per line; a pixel outside the
    // effects window only loses its first-target flag.
    uint32_t layer_bits[4];
    for (int k = 0; k < layer_count; ++k) layer_bits[k] = pack(0, layers[k].n, layers[k].first, layers[k].second);
    const uint32_t obj_bits[2] = {pack(0, kLayerObj, false, obj_second), pack(0, kLayerObj, true, obj_second)};
    const uint32_t backdrop_bits = pack(backdrop, kLayerBackdrop, bd_first, bd_second);
    for (int x = 0; x < kScreenWidth; ++x, row += 3) {
        const uint8_t set = sets[x];
        const uint32_t fx_mask = (set & kSetEffects) != 0 ? ~0u : ~kFirst;
        uint32_t found[2];
        int count = 0;
        int o = 0;  // next sprite slot
        const int objs = any_obj ? (obj_depth[0][x] != kDepthEmpty) + (obj_depth[1][x] != kDepthEmpty) : 0;
        for (int k = 0; k < layer_count && count < 2; ++k) {
            const Layer& l = layers[k];
            if (!(set & l.bit) || !l.line->opaque[x]) continue;
            while (o < objs && count < 2 && obj_depth[o][x] < l.depth) {
                found[count++] = (obj_bits[obj_semi[o][x]] | obj_colour[o][x]) & fx_mask;
                ++o;
            }
            if (count < 2) found[count++] = (layer_bits[k] | l.line->colour[x]) & fx_mask;
        }
        while (o < objs && count < 2) {
            found[count++] = (obj_bits[obj_semi[o][x]] | obj_colour[o][x]) & fx_mask;
            ++o;
        }
        if (count < 2) {
            found[count++] = backdrop_bits & fx_mask;
            if (count < 2) found[count++] = empty;
        }
        const uint32_t t = found[0], b = found[1];
        const bool t_obj = layer_of(t) == kLayerObj;
        if (mode == 1) {
            if ((t & kFirst) && (b & kValid) && (b & kSecond) && !(t_obj && layer_of(b) == kLayerObj)) {
                blend(t, b, row);
                continue;
            }
        } else if (t_obj) {
            if (t & kFirst) {
                if ((b & kValid) && (b & kSecond) && layer_of(b) != kLayerObj) {
                    blend(t, b, row);
                    continue;
                }
                if (brightness) {
                    fade(t, row);
                    continue;
                }
            }
        } else if (brightness && (t & kFirst)) {
            fade(t, row);
            continue;
        }
        const uint32_t rgb = table.rgb[t & 0x7FFF];
        row[0] = static_cast<uint8_t>(rgb);
        row[1] = static_cast<uint8_t>(rgb >> 8);
        row[2] = static_cast<uint8_t>(rgb >> 16);
    }
    return true;
}

}  // namespace gba
