// Renders frames of a busy mode-0 scene (four text backgrounds, 128 sprites
// of mixed sizes, a window and alpha blending) through GbaPpu::render_scanline,
// the per-HBlank path of emulation, and prints frames per second. The scene
// argument picks a bitmap scene instead: a full-screen mode-3 (direct
// colour) or mode-4 (palette indices, back page) BG2 with the same sprites
// (moved to the upper OBJ tiles the bitmap modes keep), window and blending.
//
//   ppu_bench [frames] [mode0|mode3|mode4]     (defaults 10000, mode0)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gba/ppu.h"

namespace {

struct Memory {
    std::vector<uint8_t> io = std::vector<uint8_t>(1024, 0);
    std::vector<uint8_t> vram = std::vector<uint8_t>(0x18000, 0);
    std::vector<uint8_t> oam = std::vector<uint8_t>(1024, 0);
    std::vector<uint8_t> palette = std::vector<uint8_t>(1024, 0);

    static void put16(std::vector<uint8_t>& m, uint32_t off, uint32_t v) {
        m[off] = static_cast<uint8_t>(v);
        m[off + 1] = static_cast<uint8_t>(v >> 8);
    }
};

void build_scene(Memory& m, uint32_t vmode) {
    uint32_t seed = 12345;
    auto rnd = [&]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (uint32_t i = 0; i < 512; ++i) Memory::put16(m.palette, i * 2, rnd() & 0x7FFF);
    // 16-colour background tiles 0-255 with some transparent texels.
    for (uint32_t i = 0; i < 256 * 32; ++i) m.vram[i] = static_cast<uint8_t>(rnd());
    // Four 256 x 256 maps in screen blocks 28-31.
    for (uint32_t bg = 0; bg < 4; ++bg) {
        for (uint32_t e = 0; e < 1024; ++e)
            Memory::put16(m.vram, (28 + bg) * 0x800 + e * 2, (rnd() & 0xFF) | (rnd() & 0x0C00) | ((rnd() & 15) << 12));
        Memory::put16(m.io, 0x08 + 2 * bg, bg | ((28 + bg) << 8));
        Memory::put16(m.io, 0x10 + 4 * bg, rnd() & 0x1FF);
        Memory::put16(m.io, 0x12 + 4 * bg, rnd() & 0x1FF);
    }
    // OBJ tiles.
    for (uint32_t i = 0x10000; i < 0x18000; ++i) m.vram[i] = static_cast<uint8_t>(rnd());
    // 128 sprites: regular 16x16 and 32x32, some flipped, some semi-transparent,
    // every eighth one affine.
    for (uint32_t n = 0; n < 128; ++n) {
        uint32_t a0 = rnd() % 160;
        uint32_t a1 = rnd() % 240;
        uint32_t a2 = (rnd() % 512) | ((rnd() & 3) << 10) | ((rnd() & 15) << 12);
        if (vmode != 0) a2 |= 512;  // below 512 the tiles overlap the bitmap
        a1 |= ((n % 3) == 0 ? 2u : 1u) << 14;
        if (n % 8 == 7) {
            a0 |= 0x100;
            a1 |= (n / 8 % 32) << 9;
        } else {
            a1 |= (rnd() & 3) << 12;
            if (n % 5 == 0) a0 |= 1 << 10;
        }
        Memory::put16(m.oam, n * 8, a0);
        Memory::put16(m.oam, n * 8 + 2, a1);
        Memory::put16(m.oam, n * 8 + 4, a2);
    }
    for (uint32_t g = 0; g < 32; ++g) {
        Memory::put16(m.oam, g * 32 + 6, 200 + g);
        Memory::put16(m.oam, g * 32 + 14, 60);
        Memory::put16(m.oam, g * 32 + 22, static_cast<uint32_t>(-60) & 0xFFFF);
        Memory::put16(m.oam, g * 32 + 30, 200 + g);
    }
    Memory::put16(m.io, 0x40, (30 << 8) | 200);
    Memory::put16(m.io, 0x44, (20 << 8) | 140);
    Memory::put16(m.io, 0x48, 0x3D);
    Memory::put16(m.io, 0x4A, 0x3F);
    Memory::put16(m.io, 0x50, 0x0F41);
    Memory::put16(m.io, 0x52, 0x0A06);
    Memory::put16(m.io, 0, 0x0040 | 0x0F00 | 0x1000 | 0x2000);
    if (vmode == 0) return;
    // A whole-screen bitmap drawn 1:1 (the bitmap overwrites the tiles and
    // maps above; the OBJ tiles it leaves alone stay).
    if (vmode == 3) {
        for (uint32_t i = 0; i < 240 * 160; ++i) Memory::put16(m.vram, i * 2, rnd() & 0x7FFF);
    } else {
        for (uint32_t i = 0; i < 240 * 160; ++i) m.vram[0xA000 + i] = static_cast<uint8_t>(rnd());
    }
    Memory::put16(m.io, 0x20, 0x100);
    Memory::put16(m.io, 0x26, 0x100);
    Memory::put16(m.io, 0x50, 0x3F44);
    Memory::put16(m.io, 0, vmode | (vmode == 4 ? 0x10 : 0) | 0x0040 | 0x0400 | 0x1000 | 0x2000);
}

}  // namespace

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::strtol(argv[1], nullptr, 0) : 10000;
    if (frames <= 0) {
        std::fprintf(stderr, "ppu_bench: frame count must be positive\n");
        return 2;
    }
    uint32_t vmode = 0;
    if (argc > 2) {
        if (std::strcmp(argv[2], "mode3") == 0) {
            vmode = 3;
        } else if (std::strcmp(argv[2], "mode4") == 0) {
            vmode = 4;
        } else if (std::strcmp(argv[2], "mode0") != 0) {
            std::fprintf(stderr, "ppu_bench: scene must be mode0, mode3 or mode4\n");
            return 2;
        }
    }
    Memory m;
    build_scene(m, vmode);
    gba::GbaPpu ppu;
    const uint16_t dispcnt = static_cast<uint16_t>(m.io[0] | (m.io[1] << 8));
    const auto start = std::chrono::steady_clock::now();
    uint32_t checksum = 0;
    for (long f = 0; f < frames; ++f) {
        // Scroll BG0 (in bitmap modes, move BG2's reference point) a little
        // each frame so no two frames are the same.
        if (vmode == 0) {
            Memory::put16(m.io, 0x10, static_cast<uint32_t>(f) & 0x1FF);
        } else {
            Memory::put16(m.io, 0x28, (static_cast<uint32_t>(f) & 7) << 8);
        }
        for (uint32_t line = 0; line < 160; ++line)
            ppu.render_scanline(line, dispcnt, m.io.data(), m.vram.data(), m.oam.data(), m.palette.data());
        ppu.mark_framebuffer_latched();
        checksum += ppu.latched_frame[static_cast<size_t>(f % 115200)];
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "ppu_bench: %ld frames of %s in %.3f s: %.1f frames/s "
        "(%.3f ms/frame, checksum %u)\n",
        frames,
        vmode == 0   ? "mode 0 (4 backgrounds, 128 sprites)"
        : vmode == 3 ? "mode 3 (direct-colour bitmap, 128 sprites)"
                     : "mode 4 (paletted bitmap, 128 sprites)",
        seconds, static_cast<double>(frames) / seconds, seconds * 1000.0 / static_cast<double>(frames),
        checksum);
    return 0;
}
