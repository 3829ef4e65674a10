// Layered scanline renderer: the plain renderer's lines in modes 0-5 when no
// foreign presentation is active, in whole-line passes the compiler can
// vectorise. Every candidate pixel is one 32-bit key: depth in the high bits,
// then the OBJ, second-target and first-target flags, then the 15-bit colour
// with its extra green bit. Keys compare by depth first, so the two
// front-most candidates of a pixel are a running minimum and second minimum
// over the layers. Sprites go in a tile row (or, affine, a texel) at a time;
// each background is drawn into its own key line, whole tiles at a time, and
// the backgrounds are folded in together with masked min/max passes. The
// colour effect is then chosen per pixel from the two keys, and the line
// written out as RGB24. Palette RAM as keys and the sprites of each line are
// kept from line to line for as long as palette RAM and OAM stay the same.
#include <algorithm>
#include <memory>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "gba/render_internal.h"

namespace gba {

namespace {

// The line passes are inlined into each instruction-set variant of the
// renderer below, so each variant compiles them for its own vector width.
#define QM_LINE_PASS inline __attribute__((always_inline))

constexpr int32_t kKeyFirst = 1 << 16;
constexpr int32_t kKeySecond = 1 << 17;
constexpr int32_t kKeyObj = 1 << 18;
constexpr int kKeyDepthShift = 19;
// Depths: sprites priority * 256 + index, backgrounds priority * 256 + 128 +
// number (at most 899), then the backdrop, then nothing at all.
constexpr int32_t kKeyBackdropDepth = 1000 << kKeyDepthShift;
constexpr int32_t kKeyEmpty = 1023 << kKeyDepthShift;  // no candidate: never a second target
constexpr int32_t kKeyNone = 0x7FFFFFFF;               // transparent: behind everything, ORs to itself

// A text line is drawn from the start of the tile under the first column, so
// every tile is whole; the line starts up to seven keys in.
constexpr int kLineSlack = 8;

// Four 32-bit lanes (plain SSE2 on x86-64); the line passes below are
// written with them so they stay vectorised whatever the inliner does.
using V4 = int32_t __attribute__((vector_size(16)));

QM_LINE_PASS V4 load4(const int32_t* p) {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
QM_LINE_PASS void store4(int32_t* p, V4 v) {
    std::memcpy(p, &v, sizeof v);
}
QM_LINE_PASS V4 splat4(int32_t x) {
    return V4{x, x, x, x};
}

// Eight 32-bit lanes, and eight 16-bit ones for the colour arithmetic.
using V8I = int32_t __attribute__((vector_size(32)));
using V8S = int16_t __attribute__((vector_size(16)));
using V8U = uint32_t __attribute__((vector_size(32)));
// Sixteen lanes of each, for the 16-bit colour arithmetic in 256-bit registers.
using V16I = int32_t __attribute__((vector_size(64)));
using V16S = int16_t __attribute__((vector_size(32)));

// By reference: a 32-byte vector passed by value would tie the ABI to AVX.
QM_LINE_PASS void load8(V8I& v, const int32_t* p) {
    std::memcpy(&v, p, sizeof v);
}
QM_LINE_PASS void store8(int32_t* p, const V8I& v) {
    std::memcpy(p, &v, sizeof v);
}

QM_LINE_PASS void fill_line(int32_t* p, int32_t x) {
    const V8I v = V8I{} + x;
    for (int i = 0; i < kScreenWidth; i += 8) store8(p + i, v);
}

// The keys of eight 4-bit texels (the leftmost in the low nibble; mirrored,
// the rightmost) from a 16-key table: each half of the table permuted by
// the texel values, then the half chosen by their high bit. Only the
// variant with 256-bit vectors uses it.
QM_LINE_PASS void nibble_keys(V8I& out, const int32_t* table, uint32_t texels, bool mirror) {
    V8I lo, hi;
    load8(lo, table);
    load8(hi, table + 8);
    const V8U forward = {0, 4, 8, 12, 16, 20, 24, 28};
    const V8U backward = {28, 24, 20, 16, 12, 8, 4, 0};
    const V8I idx = (V8I)(((V8U{} + texels) >> (mirror ? backward : forward)) & 15u);
#if defined(__clang__)
    for (int i = 0; i < 8; ++i) out[i] = idx[i] & 8 ? hi[idx[i] & 7] : lo[idx[i] & 7];
#else
    out = __builtin_shuffle(lo, hi, idx);
#endif
}

// Texel i of a 4-bit tile row moved to texel 7 - i.
inline uint32_t mirror_nibbles(uint32_t texels) {
    const uint32_t bytes = __builtin_bswap32(texels);
    return ((bytes >> 4) & 0x0F0F0F0Fu) | ((bytes & 0x0F0F0F0Fu) << 4);
}

struct KeyLine {
    int32_t key[kScreenWidth + kLineSlack];
};

// Palette RAM as keys, rebuilt whenever palette RAM differs from the copy
// they were made from (it can change between any two lines). Index i of a
// 16-colour table is transparent when i % 16 is 0, of a 256-colour table
// when i is 0.
struct PaletteKeys {
    uint8_t raw[1024];
    bool valid = false;
    int32_t bg16[256], bg256[256];
    int32_t obj16[256], obj256[256];
    // Per 16-colour background bank, the keys of both texels of every texel
    // byte (low nibble first), made when a line first uses the bank.
    uint32_t pairs_made = 0;
    int32_t pairs[16][256][2];

    const int32_t (*bank_pairs(uint32_t bank))[2] {
        if (!((pairs_made >> bank) & 1)) {
            pairs_made |= 1u << bank;
            for (uint32_t b = 0; b < 256; ++b) {
                pairs[bank][b][0] = bg16[bank * 16 + (b & 15)];
                pairs[bank][b][1] = bg16[bank * 16 + (b >> 4)];
            }
        }
        return pairs[bank];
    }

    void update(const uint8_t* palette) {
        if (valid && std::memcmp(raw, palette, sizeof raw) == 0) return;
        std::memcpy(raw, palette, sizeof raw);
        valid = true;
        pairs_made = 0;
        for (uint32_t i = 0; i < 256; ++i) {
            const int32_t bg = static_cast<int32_t>(rd16(palette + i * 2));
            const int32_t obj = static_cast<int32_t>(rd16(palette + kObjPaletteOffset + i * 2));
            bg16[i] = (i & 15) ? bg : kKeyNone;
            bg256[i] = i ? bg : kKeyNone;
            obj16[i] = (i & 15) ? obj : kKeyNone;
            obj256[i] = i ? obj : kKeyNone;
        }
    }
};

// The sprites that reach each line, decoded, rebuilt whenever OAM differs
// from the copy they were made from (the guest may rewrite OAM between any
// two lines). Entries of a line are in drawing order, highest index first.
struct SpriteLines {
    struct Entry {
        SpriteShape s;
        int x, y;
        int32_t n;
    };
    uint8_t raw[1024];
    bool valid = false;
    // decode_sprite looks at DISPCNT only to drop the low tiles in the
    // bitmap modes, so the lists also depend on being in one.
    bool bitmap_modes = false;
    Entry entries[128];
    uint8_t count[kScreenHeight];
    uint8_t list[kScreenHeight][128];

    void update(const uint8_t* oam, uint16_t dispcnt) {
        const bool bitmap = (dispcnt & 7) >= 3;
        if (valid && bitmap == bitmap_modes && std::memcmp(raw, oam, sizeof raw) == 0) return;
        std::memcpy(raw, oam, sizeof raw);
        valid = true;
        bitmap_modes = bitmap;
        std::memset(count, 0, sizeof count);
        int used = 0;
        for (int n = 127; n >= 0; --n) {
            Entry& e = entries[used];
            if (!decode_sprite(oam, static_cast<uint32_t>(n), dispcnt, &e.s, &e.x, &e.y) || e.s.mode >= 2)
                continue;
            e.n = n;
            const int rows = static_cast<int>(sprite_rows(e.s, 256));
            for (int l = std::max(e.y, 0); l < std::min(e.y + rows, kScreenHeight); ++l) {
                list[l][count[l]++] = static_cast<uint8_t>(used);
            }
            ++used;
        }
    }
};

struct LineCaches {
    PaletteKeys palette;
    SpriteLines sprites;
};

// Per thread, made on first use (most threads never draw).
LineCaches& line_caches() {
    thread_local std::unique_ptr<LineCaches> s_caches;
    if (!s_caches) s_caches = std::make_unique<LineCaches>();
    return *s_caches;
}

// Writes the keys of one text background (colour only, or kKeyNone) and
// returns where the line's first column is.
template <bool Wide>
QM_LINE_PASS const int32_t* draw_text_line(KeyLine& out, const TextBg& bg, uint32_t line, const uint8_t* vram,
                                           PaletteKeys& pk) {
    const uint32_t my = (bg.vofs + line) & bg.hmask;
    const uint32_t first_col = bg.hofs & 7;
    // The map row under the line; a 512-wide map continues in the next
    // screen block, so map column c (0-63) is at block c / 32.
    const uint8_t* map_row =
        vram + bg.screen_base + (my >= 256 ? (bg.wide512 ? 2u : 1u) : 0u) * 2048 + ((my >> 3) & 31) * 64;
    const uint32_t col_mask = bg.wmask >> 3;
    uint32_t col = (bg.hofs >> 3) & col_mask;
    const uint32_t tiles = (kScreenWidth + first_col + 7) / 8;
    int32_t* o = out.key;
    // A vertically mirrored tile reads its rows from the bottom up.
    const uint32_t row_down = my & 7;
    if (!bg.is256) {
        const uint8_t* chars = vram + bg.char_base;
        for (uint32_t t = 0; t < tiles; ++t, o += 8, col = (col + 1) & col_mask) {
            const uint16_t entry = rd16(map_row + (col >> 5) * 2048 + (col & 31) * 2);
            const uint32_t row = row_down ^ ((entry & 0x800) ? 7u : 0u);
            const bool hflip = (entry & 0x400) != 0;
            // Eight 4-bit texels, the leftmost in the low nibble.
            const uint32_t texels = rd32(chars + (entry & 0x3FF) * 32 + row * 4);
            if constexpr (Wide) {
                V8I keys;
                nibble_keys(keys, pk.bg16 + (entry >> 12) * 16, texels, hflip);
                store8(o, keys);
            } else {
                if (texels == 0) {
                    for (int i = 0; i < 8; ++i) o[i] = kKeyNone;
                    continue;
                }
                // Two texels per byte; mirrored, the bytes come last first
                // and their two keys swap.
                const int32_t(*pairs)[2] = pk.bank_pairs(entry >> 12);
                const int flip_byte = hflip ? 3 : 0;
                const int flip_rot = hflip ? 32 : 0;
                for (int j = 0; j < 4; ++j) {
                    uint64_t two;
                    std::memcpy(&two, pairs[(texels >> (8 * (j ^ flip_byte))) & 0xFF], sizeof two);
                    two = (two << flip_rot) | (two >> ((64 - flip_rot) & 63));  // a rotate
                    std::memcpy(o + 2 * j, &two, sizeof two);
                }
            }
        }
        return out.key + first_col;
    }
    for (uint32_t t = 0; t < tiles; ++t, o += 8, col = (col + 1) & col_mask) {
        const uint16_t entry = rd16(map_row + (col >> 5) * 2048 + (col & 31) * 2);
        const uint32_t row = row_down ^ ((entry & 0x800) ? 7u : 0u);
        const bool hflip = (entry & 0x400) != 0;
        const uint32_t addr = bg.char_base + (entry & 0x3FF) * 64 + row * 8;
        // 256-colour tiles can point past the end of VRAM; a tile row lies
        // wholly inside or wholly outside it.
        if (addr >= kVramBytes) {
            for (int i = 0; i < 8; ++i) o[i] = kKeyNone;
            continue;
        }
        for (int i = 0; i < 8; ++i) {
            o[i] = pk.bg256[vram[addr + static_cast<uint32_t>(hflip ? 7 - i : i)]];
        }
    }
    return out.key + first_col;
}

const int32_t* draw_affine_line(KeyLine& out, const AffineBg& bg, int line, const uint8_t* vram,
                                const PaletteKeys& pk) {
    int32_t ax = bg.ref_x + line * bg.pb;
    int32_t ay = bg.ref_y + line * bg.pd;
    for (int x = 0; x < kScreenWidth; ++x, ax += bg.pa, ay += bg.pc) {
        const int idx =
            affine_texel(bg, vram, static_cast<uint32_t>(ax >> 8), static_cast<uint32_t>(ay >> 8));
        out.key[x] = idx > 0 ? pk.bg256[idx] : kKeyNone;
    }
    return out.key;
}

// Every bitmap page ends inside VRAM, so no texel address needs the bounds
// test draw_bitmap_columns makes.
static_assert(0xA000 + 2 * 160 * 128 <= kVramBytes && 0xA000 + 240 * 160 <= kVramBytes &&
              2 * 240 * 160 <= kVramBytes);

// The key of bitmap texel t of a page: a palette index in mode 4, a direct
// colour otherwise.
QM_LINE_PASS int32_t bitmap_key(uint32_t vmode, const uint8_t* page, int t, const PaletteKeys& pk) {
    return vmode == 4 ? pk.bg256[page[t]] : rd16(page + 2 * t);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Keys of count bitmap texels (a multiple of eight) from texels on: palette
// indices looked up eight at a time in mode 4, direct colours otherwise. Each
// eight go out as one vector store, so the fold reads them back whole.
__attribute__((target("avx2"), noinline)) void bitmap_blocks_avx2(int32_t* out, int count, uint32_t vmode,
                                                                  const uint8_t* texels,
                                                                  const int32_t* bg256) {
    for (int x = 0; x < count; x += 8) {
        __m256i keys;
        if (vmode == 4) {
            // Looked up one by one into a register (a gather is slower
            // where the processor microcodes it).
            const uint8_t* t = texels + x;
            keys = _mm256_setr_epi32(bg256[t[0]], bg256[t[1]], bg256[t[2]], bg256[t[3]], bg256[t[4]],
                                     bg256[t[5]], bg256[t[6]], bg256[t[7]]);
        } else {
            const __m128i colours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + 2 * x));
            keys = _mm256_cvtepu16_epi32(colours);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), keys);
    }
}
#endif

// BG2 of the bitmap modes 3-5 (colour only, or kKeyNone), the texels
// draw_bitmap_columns finds along the affine walk. A direct colour keeps its
// bit 15, which the blender takes as green's lowest bit as it does for a
// palette colour. A line stepping one texel right per pixel (BG2PA 1.0,
// BG2PC 0) reads a stretch of one bitmap row straight.
template <bool Wide>
QM_LINE_PASS const int32_t* draw_bitmap_line(KeyLine& out, const AffineBg& bg, int line, uint16_t dispcnt,
                                             const uint8_t* vram, const PaletteKeys& pk) {
    const uint32_t vmode = dispcnt & 7;
    const int width = vmode == 5 ? 160 : 240;
    const int height = vmode == 5 ? 128 : 160;
    const uint8_t* page = vram + ((vmode != 3 && (dispcnt & 0x10)) ? 0xA000 : 0);
    int32_t ax = bg.ref_x + line * bg.pb;
    int32_t ay = bg.ref_y + line * bg.pd;
    if (bg.pa == 256 && bg.pc == 0) {
        const int ty = ay >> 8, tx0 = ax >> 8;
        const int x0 = std::clamp(-tx0, 0, kScreenWidth);
        const int x1 = std::clamp(width - tx0, x0, kScreenWidth);
        if (ty < 0 || ty >= height || x0 == x1) {
            std::fill(out.key, out.key + kScreenWidth, kKeyNone);
            return out.key;
        }
        std::fill(out.key, out.key + x0, kKeyNone);
        std::fill(out.key + x1, out.key + kScreenWidth, kKeyNone);
        // Texel of column x: row + x.
        const int row = width * ty + tx0;
#if defined(__x86_64__) && defined(__GNUC__)
        if constexpr (Wide) {
            // Whole blocks of eight columns at once; the columns either side
            // of them one by one.
            const int b0 = (x0 + 7) & ~7, b1 = x1 & ~7;
            if (b0 < b1) {
                for (int x = x0; x < b0; ++x) out.key[x] = bitmap_key(vmode, page, row + x, pk);
                bitmap_blocks_avx2(out.key + b0, b1 - b0, vmode, page + (vmode == 4 ? 1 : 2) * (row + b0),
                                   pk.bg256);
                for (int x = b1; x < x1; ++x) out.key[x] = bitmap_key(vmode, page, row + x, pk);
                return out.key;
            }
        }
#endif
        if (vmode == 4) {
            for (int x = x0; x < x1; ++x) out.key[x] = pk.bg256[page[row + x]];
        } else {
            for (int x = x0; x < x1; ++x) out.key[x] = rd16(page + 2 * (row + x));
        }
        return out.key;
    }
    for (int x = 0; x < kScreenWidth; ++x, ax += bg.pa, ay += bg.pc) {
        const int tx = ax >> 8, ty = ay >> 8;
        if (tx < 0 || tx >= width || ty < 0 || ty >= height) {
            out.key[x] = kKeyNone;
        } else if (vmode == 4) {
            out.key[x] = pk.bg256[page[tx + width * ty]];
        } else {
            out.key[x] = rd16(page + 2 * (tx + width * ty));
        }
    }
    return out.key;
}

// One drawn background: its keys across the line, its depth and target
// flags, and its window layer-set bit number.
struct BgKeys {
    const int32_t* key;
    int32_t bits;
    int32_t n;
};

// Folds the backgrounds into the front-most (and, with Second, the second)
// candidate of every pixel, eight pixels at a time. With windows, columns
// whose layer set lacks a background see it as transparent.
template <bool Second, bool Windows>
QM_LINE_PASS void fold_layers(int32_t* top, int32_t* second, const BgKeys* bgs, int count,
                              const int32_t* sets) {
    int32_t bits[4], set_bit[4];
    for (int k = 0; k < count; ++k) {
        bits[k] = bgs[k].bits;
        set_bit[k] = 1 << bgs[k].n;
    }
    for (int x = 0; x < kScreenWidth; x += 8) {
        V8I t, s, set;
        load8(t, top + x);
        if (Second) load8(s, second + x);
        if (Windows) load8(set, sets + x);
        for (int k = 0; k < count; ++k) {
            V8I v;
            load8(v, bgs[k].key + x);
            v |= bits[k];
            if (Windows) v |= ((set & set_bit[k]) == 0) & kKeyNone;
            if (Second) {
                const V8I behind = t > v ? t : v;
                s = behind < s ? behind : s;
            }
            t = v < t ? v : t;
        }
        store8(top + x, t);
        if (Second) store8(second + x, s);
    }
}

// Where row `row` (0 to height - 1) of texture tile column tc of a regular
// sprite starts in VRAM; at or past kVramBytes when the row lies outside it
// (a tile row lies wholly inside or wholly outside VRAM).
inline uint32_t sprite_tile_row_address(const SpriteShape& s, uint32_t row, uint32_t tc, bool one_d) {
    const uint32_t tiles = static_cast<uint32_t>(s.w / 8);
    if (!s.is256)
        return kObjTileBase + (s.tile + (row >> 3) * (one_d ? tiles : 32u) + tc) * 32 + (row & 7) * 4;
    const uint32_t slot = one_d ? s.tile + 2 * ((row >> 3) * tiles + tc) : s.tile + (row >> 3) * 32 + 2 * tc;
    return kObjTileBase + slot * 32 + (row & 7) * 8;
}

// Row r of a regular (not affine, unscaled) sprite, a texture tile at a
// time, for the baseline variant: the tile's eight keys (bits and colour, or
// kKeyNone) go to insert(screen x of the leftmost, keys), as
// rasterise_sprite_row would place them texel by texel. A tile row lies
// wholly inside or wholly outside VRAM, so one bounds test serves all its
// texels.
template <class Insert>
QM_LINE_PASS void regular_sprite_row(const SpriteShape& s, int x, uint32_t r, bool one_d, const uint8_t* vram,
                                     const PaletteKeys& pk, int32_t bits, Insert&& insert) {
    const uint32_t row = s.vflip ? static_cast<uint32_t>(s.h - 1) - r : r;
    const uint32_t tiles = static_cast<uint32_t>(s.w / 8);
    for (uint32_t tc = 0; tc < tiles; ++tc) {
        alignas(32) int32_t k[8];
        if (!s.is256) {
            const uint32_t addr = sprite_tile_row_address(s, row, tc, one_d);
            if (addr >= kVramBytes) continue;
            const uint32_t texels = rd32(vram + addr);
            if (texels == 0) continue;
            const int32_t* pal = pk.obj16 + s.bank * 16;
            const uint32_t t = s.hflip ? mirror_nibbles(texels) : texels;
            for (int i = 0; i < 8; ++i) k[i] = pal[(t >> (4 * i)) & 15] | bits;
        } else {
            const uint32_t addr = sprite_tile_row_address(s, row, tc, one_d);
            if (addr >= kVramBytes) continue;
            for (int i = 0; i < 8; ++i)
                k[i] = pk.obj256[vram[addr + static_cast<uint32_t>(s.hflip ? 7 - i : i)]] | bits;
        }
        // A mirrored sprite draws its first tile at its right end.
        insert(s.hflip ? x + s.w - 8 - 8 * static_cast<int>(tc) : x + 8 * static_cast<int>(tc), k);
    }
}

// Row r of a regular sprite as whole 8-column blocks of the screen, for the
// variant with 256-bit vectors: each tile's eight keys are rotated to the
// sprite's offset within a block, and a block takes the tile's keys from
// that offset on and the previous tile's below it (kKeyNone before the
// first tile and after the last). insert_block(first column, keys) then
// always meets the line at a multiple of eight, so each block of it is read
// back just as it was last stored.
template <class InsertBlock>
QM_LINE_PASS void regular_sprite_row_blocks(const SpriteShape& s, int x, uint32_t r, bool one_d,
                                            const uint8_t* vram, const PaletteKeys& pk, int32_t bits,
                                            InsertBlock&& insert_block) {
    const uint32_t row = s.vflip ? static_cast<uint32_t>(s.h - 1) - r : r;
    const uint32_t tiles = static_cast<uint32_t>(s.w / 8);
    const int offset = x & 7;
    const int block0 = x - offset;
    const V8I lane = {0, 1, 2, 3, 4, 5, 6, 7};
    const V8I rotate = (lane - offset) & 7;
    const V8I from_this = lane >= offset;
    const V8I none = V8I{} + kKeyNone;
    const int32_t* pal = pk.obj16 + s.bank * 16;
    V8I carry = none;
    // Tiles in screen order: a mirrored sprite shows its last tile first.
    for (uint32_t p = 0; p < tiles; ++p) {
        const uint32_t tc = s.hflip ? tiles - 1 - p : p;
        V8I keys = none;
        // The address is worked out in each branch, where the colour depth
        // is known: hoisted above them it costs 3% of a sprite-heavy line.
        if (!s.is256) {
            const uint32_t addr = sprite_tile_row_address(s, row, tc, one_d);
            if (addr < kVramBytes) {
                const uint32_t texels = rd32(vram + addr);
                if (texels != 0) {
                    nibble_keys(keys, pal, texels, s.hflip);
                    keys |= bits;
                }
            }
        } else {
            const uint32_t addr = sprite_tile_row_address(s, row, tc, one_d);
            if (addr < kVramBytes) {
                for (int i = 0; i < 8; ++i)
                    keys[i] = pk.obj256[vram[addr + static_cast<uint32_t>(s.hflip ? 7 - i : i)]] | bits;
            }
        }
#if defined(__clang__)
        V8I rotated;
        for (int i = 0; i < 8; ++i) rotated[i] = keys[rotate[i]];
#else
        const V8I rotated = __builtin_shuffle(keys, rotate);
#endif
        insert_block(block0 + 8 * static_cast<int>(p), from_this ? rotated : carry);
        carry = rotated;
    }
    if (offset != 0) insert_block(block0 + 8 * static_cast<int>(tiles), from_this ? none : carry);
}

// Row r of an affine sprite's box: insert(screen x, key) for each texel of
// the texture the row reaches on screen (transparent ones as kKeyNone), the
// texels rasterise_sprite_row and sprite_texel find.
template <class Insert>
QM_LINE_PASS void affine_sprite_row(const SpriteShape& s, int x, uint32_t r, bool one_d, const uint8_t* vram,
                                    const PaletteKeys& pk, int32_t bits, Insert&& insert) {
    const int i0 = std::max(0, -x), i1 = std::min(s.box_w, kScreenWidth - x);
    const int iy = static_cast<int>(r) - s.box_h / 2;
    const int ix = i0 - s.box_w / 2;
    int32_t sx = iy * s.pb + ix * s.pa;
    int32_t sy = iy * s.pd + ix * s.pc;
    const uint32_t tiles = static_cast<uint32_t>(s.w / 8);
    // Tile slots (32 bytes each) from one texture row of tiles to the next.
    const uint32_t row_slots = s.is256 ? (one_d ? 2 * tiles : 32u) : (one_d ? tiles : 32u);
    const uint32_t w = static_cast<uint32_t>(s.w), h = static_cast<uint32_t>(s.h);
    const int32_t* pal = pk.obj16 + s.bank * 16;
    for (int i = i0; i < i1; ++i, sx += s.pa, sy += s.pc) {
        const uint32_t tx = static_cast<uint32_t>(s.w / 2 + (sx >> 8));
        const uint32_t ty = static_cast<uint32_t>(s.h / 2 + (sy >> 8));
        if (tx >= w || ty >= h) continue;
        int32_t key;
        if (!s.is256) {
            const uint32_t addr = kObjTileBase + (s.tile + (ty >> 3) * row_slots + (tx >> 3)) * 32 +
                                  (ty & 7) * 4 + (tx & 7) / 2;
            if (addr >= kVramBytes) continue;
            key = pal[(vram[addr] >> ((tx & 1) * 4)) & 15];
        } else {
            const uint32_t addr = kObjTileBase + (s.tile + (ty >> 3) * row_slots + 2 * (tx >> 3)) * 32 +
                                  (ty & 7) * 8 + (tx & 7);
            if (addr >= kVramBytes) continue;
            key = pk.obj256[vram[addr]];
        }
        insert(x + i, key | bits);
    }
}

// Colour effects registers of a line.
struct Effects {
    int32_t blend_any;  // -1 when alpha blending applies to every first target
    int16_t eva, evb, evy;
    bool lighten;
};

// The final 15-bit colour of every pixel from its two front-most candidates:
// the colour effect where the top one is a first target (inside the effects
// window) and, for blending, the one below a second target. With Fade,
// brightness changes apply where no blend does. Lanes pixels go at a time
// (16 fill the 256-bit registers), all in 16-bit lanes: each key's colour
// from its low half, its flags from its high half.
template <bool Fade, int Lanes>
QM_LINE_PASS void resolve_line(uint16_t* out, const int32_t* top, const int32_t* second, const int32_t* sets,
                               const Effects& fx) {
    static_assert(Lanes == 8 || Lanes == 16);
    using VI = std::conditional_t<Lanes == 8, V8I, V16I>;
    using VS = std::conditional_t<Lanes == 8, V8S, V16S>;
    const VS blend_any = VS{} + static_cast<int16_t>(fx.blend_any);
    const VS eva = VS{} + fx.eva, evb = VS{} + fx.evb, evy = VS{} + fx.evy;
    const VS max5 = VS{} + 31, max6 = VS{} + 63;
    for (int x = 0; x < kScreenWidth; x += Lanes) {
        VI t, b, set;
        std::memcpy(&t, top + x, sizeof t);
        std::memcpy(&b, second + x, sizeof b);
        std::memcpy(&set, sets + x, sizeof set);
        const VS tc = __builtin_convertvector(t, VS), bc = __builtin_convertvector(b, VS);
        // Bit 0 first target, bit 1 second target, bit 2 OBJ.
        const VS tf = __builtin_convertvector(t >> 16, VS), bf = __builtin_convertvector(b >> 16, VS);
        const VS set_effects = __builtin_convertvector(set, VS) >> 5;
        // Outside the effects window nothing is a first target.
        const VS t_first = -(tf & set_effects & 1);
        const VS t_obj = -((tf >> 2) & 1);
        const VS b_obj = -((bf >> 2) & 1);
        const VS b_second = -((bf >> 1) & 1);
        const VS blend_mask = t_first & b_second & ~(t_obj & b_obj) & (blend_any | t_obj);
        // Channels: 5-bit red and blue, green widened to 6 bits with bit 15
        // as its lowest bit.
        const VS tr = tc & 31, tg = ((tc >> 4) & 62) | ((tc >> 15) & 1), tb = (tc >> 10) & 31;
        const VS br = bc & 31, bg = ((bc >> 4) & 62) | ((bc >> 15) & 1), bb = (bc >> 10) & 31;
        VS ar = (tr * eva + br * evb + 8) >> 4;
        VS ag = (tg * eva + bg * evb + 8) >> 4;
        VS ab = (tb * eva + bb * evb + 8) >> 4;
        ar = ar < max5 ? ar : max5;
        ag = ag < max6 ? ag : max6;
        ab = ab < max5 ? ab : max5;
        const VS blended = ar | ((ag >> 1) << 5) | (ab << 10);
        VS res = (blended & blend_mask) | (tc & 0x7FFF & ~blend_mask);
        if (Fade) {
            const VS fade_mask = ~blend_mask & t_first;
            VS fr, fg, fb;
            if (fx.lighten) {
                fr = tr + (((31 - tr) * evy + 8) >> 4);
                fg = tg + (((63 - tg) * evy + 8) >> 4);
                fb = tb + (((31 - tb) * evy + 8) >> 4);
            } else {
                fr = tr - ((tr * evy + 7) >> 4);
                fg = tg - ((tg * evy + 7) >> 4);
                fb = tb - ((tb * evy + 7) >> 4);
            }
            const VS faded = fr | ((fg >> 1) << 5) | (fb << 10);
            res = (res & ~fade_mask) | (faded & fade_mask);
        }
        std::memcpy(out + x, &res, sizeof res);
    }
}

// Each lane's 15-bit colour (higher bits ignored) as the bytes red, green,
// blue, 0: the three 5-bit fields spread to bytes 0-2, each then widened to
// eight bits by repeating its top three bits below it.
template <class V>
QM_LINE_PASS void expand_rgb(V& rgb, const V& c) {
    const V spread = (c & 0x1F) | ((c & 0x3E0) << 3) | ((c & 0x7C00) << 6);
    rgb = (spread << 3) | ((spread >> 2) & 0x070707);
}

// RGB24 of 240 15-bit colours (any higher bits ignored). With byte shuffles
// (Wide), eight pixels at a time, each four pixels' twelve bytes packed in
// one half of a register; otherwise four at a time. Either way the spare
// bytes of a store are overwritten by the next one, and the row's last
// store is cut to size.
template <bool Wide, class T>
QM_LINE_PASS void write_rgb24(uint8_t* row, const T* colour) {
    if constexpr (Wide) {
        using V32B = uint8_t __attribute__((vector_size(32)));
        for (int x = 0; x < kScreenWidth; x += 8) {
            // Widened in a register: lanes built in memory would be read
            // back before the narrow stores that made them could forward.
            V8I c;
            if constexpr (sizeof(T) == 2) {
                using V8US = uint16_t __attribute__((vector_size(16)));
                V8US narrow;
                std::memcpy(&narrow, colour + x, sizeof narrow);
                c = __builtin_convertvector(narrow, V8I);
            } else {
                load8(c, reinterpret_cast<const int32_t*>(colour + x));
            }
            V8I rgb;
            expand_rgb(rgb, c);
            V32B bytes;
            std::memcpy(&bytes, &rgb, sizeof bytes);
            // Within each half: four pixels' twelve bytes, then spares.
#if defined(__clang__)
            const V32B packed =
                __builtin_shufflevector(bytes, bytes, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 15, 15, 15,
                                        16, 17, 18, 20, 21, 22, 24, 25, 26, 28, 29, 30, 31, 31, 31, 31);
#else
            const V32B packed = __builtin_shuffle(
                bytes, V32B{0,  1,  2,  4,  5,  6,  8,  9,  10, 12, 13, 14, 15, 15, 15, 15,
                            16, 17, 18, 20, 21, 22, 24, 25, 26, 28, 29, 30, 31, 31, 31, 31});
#endif
            using V16B = uint8_t __attribute__((vector_size(16)));
            const V16B lo =
                __builtin_shufflevector(packed, packed, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            const V16B hi = __builtin_shufflevector(packed, packed, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                                    26, 27, 28, 29, 30, 31);
            uint8_t* o = row + 3 * x;
            std::memcpy(o, &lo, 16);
            if (x + 8 < kScreenWidth) {
                std::memcpy(o + 12, &hi, 16);
            } else {  // the row's last twelve bytes
                std::memcpy(o + 12, &hi, 12);
            }
        }
    } else {
        // Each pair of pixels makes six bytes of a 64-bit lane.
        using V2U = uint64_t __attribute__((vector_size(16)));
        for (int x = 0; x < kScreenWidth; x += 4) {
            const V4 c = V4{static_cast<int32_t>(colour[x]), static_cast<int32_t>(colour[x + 1]),
                            static_cast<int32_t>(colour[x + 2]), static_cast<int32_t>(colour[x + 3])};
            V4 rgb;
            expand_rgb(rgb, c);
            V2U pairs;
            std::memcpy(&pairs, &rgb, sizeof pairs);
            pairs = (pairs & 0xFFFFFF) | ((pairs >> 8) & 0xFFFFFF000000ull);
            const uint64_t lo = pairs[0], hi = pairs[1];
            uint8_t* o = row + 3 * x;
            std::memcpy(o, &lo, 8);
            if (x + 4 < kScreenWidth) {
                std::memcpy(o + 6, &hi, 8);
            } else {  // the row's last six bytes
                std::memcpy(o + 6, &hi, 6);
            }
        }
    }
}

bool g_baseline_only = false;

template <bool Wide>
QM_LINE_PASS bool render_line(uint8_t* row, uint32_t line, uint16_t dispcnt, const uint8_t* io,
                              const uint8_t* vram, const uint8_t* oam, const uint8_t* palette) {
    const uint32_t vmode = dispcnt & 7;
    if (vmode > 5) return false;
    const int iline = static_cast<int>(line);
    const uint16_t bldcnt = rd16(io + 0x50);
    const int mode = (bldcnt >> 6) & 3;

    WindowState win;
    win.decode(iline, dispcnt, io);
    bool objmask[kScreenWidth];
    // Layer sets as 32-bit lanes, like the keys they mask (without windows,
    // filled only if the colour effects need them).
    alignas(64) int32_t sets[kScreenWidth];
    if (win.active) {
        if (win.objwin) {
            std::memset(objmask, 0, sizeof objmask);
            mark_obj_window_scanline(objmask, line, dispcnt, vram, oam);
        }
        // By spans, lowest precedence first: outside, the OBJ window,
        // window 1, window 0 (what WindowState::set_at_line answers).
        fill_line(sets, win.set_out);
        if (win.objwin) {
            for (int x = 0; x < kScreenWidth; ++x) {
                if (objmask[x]) sets[x] = win.set_objwin;
            }
        }
        for (int k = 1; k >= 0; --k) {
            if (!win.win_on[k]) continue;
            const int x1 = std::max(win.x1[k], 0), x2 = std::min(win.x2[k], kScreenWidth);
            if (x1 < x2) std::fill(sets + x1, sets + x2, win.set_in[k]);
        }
    }

    // The two front-most candidates, starting from the backdrop in front of
    // nothing.
    const uint16_t backdrop = palette_colour(palette, 0);
    alignas(64) int32_t top[kScreenWidth];
    alignas(64) int32_t second[kScreenWidth];
    const int32_t backdrop_key = kKeyBackdropDepth | ((bldcnt >> 5) & 1 ? kKeyFirst : 0) |
                                 ((bldcnt >> 13) & 1 ? kKeySecond : 0) | backdrop;
    fill_line(top, backdrop_key);
    fill_line(second, kKeyEmpty);

    // Sprites, back to front by index.
    LineCaches& caches = line_caches();
    PaletteKeys& pk = caches.palette;
    caches.palette.update(palette);
    bool any_semi = false;
    if (dispcnt & 0x1000) {
        SpriteLines& sl = caches.sprites;
        sl.update(oam, dispcnt);
        // Columns whose layer set leaves sprites out.
        alignas(64) int32_t obj_hidden_line[kScreenWidth];
        alignas(64) static const int32_t kNoneHidden[kScreenWidth] = {};
        const int32_t* obj_hidden = kNoneHidden;
        if (win.active) {
            for (int x = 0; x < kScreenWidth; x += 4) {
                store4(obj_hidden_line + x, ((load4(sets + x) & splat4(kSetObj)) == 0) & splat4(kKeyNone));
            }
            obj_hidden = obj_hidden_line;
        }
        auto insert1 = [&](int sx, int32_t v) {
            v |= obj_hidden[sx];
            const int32_t t = top[sx];
            top[sx] = std::min(t, v);
            second[sx] = std::min(second[sx], std::max(t, v));
        };
        auto insert8 = [&](int base, const int32_t* k) {
            if (base >= 0 && base <= kScreenWidth - 8) {
                for (int h = 0; h < 8; h += 4) {
                    const V4 v = load4(k + h) | load4(obj_hidden + base + h);
                    const V4 t = load4(top + base + h);
                    store4(top + base + h, v < t ? v : t);
                    const V4 behind = t > v ? t : v;
                    const V4 s2 = load4(second + base + h);
                    store4(second + base + h, behind < s2 ? behind : s2);
                }
                return;
            }
            for (int i = 0; i < 8; ++i) {
                if (base + i >= 0 && base + i < kScreenWidth) insert1(base + i, k[i]);
            }
        };
        // Eight keys at a multiple of eight; a block off the line is wholly off.
        auto insert_block = [&](int base, const V8I& keys) {
            if (static_cast<unsigned>(base) >= static_cast<unsigned>(kScreenWidth)) return;
            V8I t, s2, hidden;
            load8(hidden, obj_hidden + base);
            load8(t, top + base);
            load8(s2, second + base);
            const V8I v = keys | hidden;
            const V8I behind = t > v ? t : v;
            store8(top + base, v < t ? v : t);
            store8(second + base, behind < s2 ? behind : s2);
        };
        const bool one_d = (dispcnt & 0x40) != 0;
        const int32_t obj_bits = kKeyObj | ((bldcnt >> 12) & 1 ? kKeySecond : 0);
        for (int i = 0; i < sl.count[line]; ++i) {
            const SpriteLines::Entry& e = sl.entries[sl.list[line][i]];
            const SpriteShape& s = e.s;
            const uint32_t r = line - static_cast<uint32_t>(e.y);
            const bool semi = s.mode == 1;
            any_semi |= semi;
            const int32_t bits =
                ((s.priority * 256 + e.n) << kKeyDepthShift) | obj_bits | (semi ? kKeyFirst : 0);
            if (s.affine) {
                affine_sprite_row(s, e.x, r, one_d, vram, pk, bits, insert1);
            } else if constexpr (Wide) {
                regular_sprite_row_blocks(s, e.x, r, one_d, vram, pk, bits, insert_block);
            } else {
                regular_sprite_row(s, e.x, r, one_d, vram, pk, bits, insert8);
            }
        }
    }

    // Backgrounds. The second candidate matters only where two layers can
    // blend: alpha blending, or a semi-transparent sprite.
    const bool need_second = mode == 1 || any_semi;
    KeyLine lines[4];
    BgKeys bgs[4];
    int bg_count = 0;
    auto add = [&](const int32_t* key, int32_t depth, bool first, bool second_target, uint32_t n) {
        bgs[bg_count++] = {
            key, (depth << kKeyDepthShift) | (first ? kKeyFirst : 0) | (second_target ? kKeySecond : 0),
            static_cast<int32_t>(n)};
    };
    auto add_text = [&](uint32_t n) __attribute__((always_inline)) {
        const TextBg bg = decode_text_bg(n, io);
        add(draw_text_line<Wide>(lines[n], bg, line, vram, pk), bg.depth, bg.first, bg.second, n);
    };
    auto add_affine = [&](uint32_t n) {
        const AffineBg bg = decode_affine_bg(n, io);
        add(draw_affine_line(lines[n], bg, iline, vram, pk), bg.depth, bg.first, bg.second, n);
    };
    auto add_bitmap = [&] {
        const AffineBg bg = decode_affine_bg(2, io);
        add(draw_bitmap_line<Wide>(lines[2], bg, iline, dispcnt, vram, pk), bg.depth, bg.first, bg.second, 2);
    };
    draw_backgrounds(dispcnt, true, add_text, add_affine, add_bitmap);
    if (need_second) {
        if (win.active) {
            fold_layers<true, true>(top, second, bgs, bg_count, sets);
        } else {
            fold_layers<true, false>(top, second, bgs, bg_count, sets);
        }
    } else if (win.active) {
        fold_layers<false, true>(top, second, bgs, bg_count, sets);
    } else {
        fold_layers<false, false>(top, second, bgs, bg_count, sets);
    }

    // Colour effect registers, as compose_line reads them.
    const uint16_t bldalpha = rd16(io + 0x52);
    Effects fx;
    fx.eva = static_cast<int16_t>(std::min(bldalpha & 31, 16));
    fx.evb = static_cast<int16_t>(std::min((bldalpha >> 8) & 31, 16));
    fx.evy = static_cast<int16_t>(std::min(rd16(io + 0x54) & 31, 16));
    fx.lighten = mode == 2;
    // Alpha blending applies to any first target in front of a second
    // target; otherwise only a semi-transparent sprite blends.
    fx.blend_any = mode == 1 ? -1 : 0;
    const bool brightness = (mode == 2 || mode == 3) && fx.evy != 0;
    if (!any_semi && mode != 1 && !brightness) {
        // Nothing blends or fades: the front-most candidate is the pixel.
        write_rgb24<Wide>(row, top);
        return true;
    }
    if (!win.active) fill_line(sets, kSetAll);
    alignas(64) uint16_t out[kScreenWidth];
    if (brightness) {
        resolve_line<true, Wide ? 16 : 8>(out, top, second, sets, fx);
    } else {
        resolve_line<false, Wide ? 16 : 8>(out, top, second, sets, fx);
    }
    write_rgb24<Wide>(row, out);
    return true;
}

bool render_line_baseline(uint8_t* row, uint32_t line, uint16_t dispcnt, const uint8_t* io,
                          const uint8_t* vram, const uint8_t* oam, const uint8_t* palette) {
    return render_line<false>(row, line, dispcnt, io, vram, oam, palette);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define QM_LINE_AVX2 1
__attribute__((target("avx2,bmi,bmi2"))) bool render_line_avx2(uint8_t* row, uint32_t line, uint16_t dispcnt,
                                                               const uint8_t* io, const uint8_t* vram,
                                                               const uint8_t* oam, const uint8_t* palette) {
    return render_line<true>(row, line, dispcnt, io, vram, oam, palette);
}
#endif

}  // namespace

void layered_renderer_baseline_only(bool on) {
    g_baseline_only = on;
}

bool render_scanline_layers(uint8_t* row, uint32_t line, uint16_t dispcnt, const uint8_t* io,
                            const uint8_t* vram, const uint8_t* oam, const uint8_t* palette) {
#ifdef QM_LINE_AVX2
    static const bool s_avx2 =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    if (s_avx2 && !g_baseline_only) return render_line_avx2(row, line, dispcnt, io, vram, oam, palette);
#endif
    return render_line_baseline(row, line, dispcnt, io, vram, oam, palette);
}

}  // namespace gba
