// Test scenes for the picture processor: plain arrays standing in for the I/O
// register image, VRAM, OAM and palette RAM, with helpers that fill them the
// way a guest program would (registers, tiles, maps, sprites).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gba/ppu.h"

namespace ppu_test {

inline uint16_t rgb5(int r, int g, int b) { return static_cast<uint16_t>(r | (g << 5) | (b << 10)); }

// RGB24 bytes the renderer produces for an unmodified BGR555 colour.
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
inline Rgb rgb24(uint16_t c) {
    auto e = [](int v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); };
    return {e(c & 31), e((c >> 5) & 31), e((c >> 10) & 31)};
}

struct Scene {
    std::vector<uint8_t> io = std::vector<uint8_t>(1024, 0);
    std::vector<uint8_t> vram = std::vector<uint8_t>(0x18000, 0);
    std::vector<uint8_t> oam = std::vector<uint8_t>(1024, 0);
    std::vector<uint8_t> palette = std::vector<uint8_t>(1024, 0);

    void reg16(uint32_t off, uint16_t v) {
        io[off] = static_cast<uint8_t>(v);
        io[off + 1] = static_cast<uint8_t>(v >> 8);
    }
    void reg32(uint32_t off, uint32_t v) {
        reg16(off, static_cast<uint16_t>(v));
        reg16(off + 2, static_cast<uint16_t>(v >> 16));
    }
    uint16_t dispcnt() const { return static_cast<uint16_t>(io[0] | (io[1] << 8)); }

    void bg_colour(uint32_t index, uint16_t c) { put16(palette, index * 2, c); }
    void obj_colour(uint32_t index, uint16_t c) { put16(palette, 512 + index * 2, c); }

    // 16-colour tile at char_base from a per-texel nibble function.
    void tile4(uint32_t char_base, uint32_t tile, const std::function<int(int, int)>& texel) {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                uint8_t& b = vram[char_base + tile * 32 + y * 4 + x / 2];
                int v = texel(x, y) & 15;
                b = static_cast<uint8_t>((x & 1) ? ((b & 0x0F) | (v << 4)) : ((b & 0xF0) | v));
            }
    }
    void tile8(uint32_t char_base, uint32_t tile, const std::function<int(int, int)>& texel) {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) vram[char_base + tile * 64 + y * 8 + x] = static_cast<uint8_t>(texel(x, y));
    }
    // Text map entry at (tx, ty) of a 256 x 256 map whose first block is screen_block.
    void text_entry(uint32_t screen_block, int tx, int ty, uint16_t entry) {
        put16(vram, screen_block * 0x800 + static_cast<uint32_t>(ty * 32 + tx) * 2, entry);
    }
    void sprite(uint32_t n, uint16_t a0, uint16_t a1, uint16_t a2) {
        put16(oam, n * 8, a0);
        put16(oam, n * 8 + 2, a1);
        put16(oam, n * 8 + 4, a2);
    }
    void affine_group(uint32_t g, int16_t pa, int16_t pb, int16_t pc, int16_t pd) {
        put16(oam, g * 32 + 6, static_cast<uint16_t>(pa));
        put16(oam, g * 32 + 14, static_cast<uint16_t>(pb));
        put16(oam, g * 32 + 22, static_cast<uint16_t>(pc));
        put16(oam, g * 32 + 30, static_cast<uint16_t>(pd));
    }
    // Hides every sprite (a cleared OAM shows 128 8x8 sprites at 0,0).
    void hide_all_sprites() {
        for (uint32_t n = 0; n < 128; ++n) sprite(n, 0x0200, 0, 0);
    }

    static void put16(std::vector<uint8_t>& m, uint32_t off, uint16_t v) {
        m[off] = static_cast<uint8_t>(v);
        m[off + 1] = static_cast<uint8_t>(v >> 8);
    }

    // Whole frame through GbaPpu::render (live registers).
    std::vector<uint8_t> render(const gba::GbaPpu& ppu) const {
        std::vector<uint8_t> out(size_t{ppu.frame_width()} * ppu.frame_height() * 3, 0);
        ppu.render(out.data(), dispcnt(), io.data(), vram.data(), oam.data(), palette.data());
        return out;
    }
};

inline Rgb pixel(const std::vector<uint8_t>& frame, uint32_t width, int x, int y) {
    const size_t o = (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 3;
    return {frame[o], frame[o + 1], frame[o + 2]};
}

// The busy mode-0 scene of the golden images: four text backgrounds, sprites
// of every kind, two windows and alpha blending.
Scene text_scene();

// Compares a frame with tests/ppu/golden/<name>.png pixel for pixel. With
// QM_UPDATE_GOLDEN=1 the PNG is rewritten from the frame instead.
// Returns an empty string on success, else what differed.
std::string check_golden(const std::string& name, const std::vector<uint8_t>& frame, int width, int height);

}  // namespace ppu_test
