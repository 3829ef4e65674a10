// gba::GbaPpu: the picture processor: dot/line/frame timing, the RGB24 work
// and latched frames, and the scanline renderer entry points.
#pragma once

#include <cstdint>
#include <vector>

#include "debug/snapshot.h"

namespace gba {

struct AffineRefState {
    int32_t x = 0;
    int32_t y = 0;
    bool x_valid = false;
    bool y_valid = false;
    bool x_reload = false;
    bool y_reload = false;
};

// Event word returned by GbaPpu::tick: one flag per byte.
constexpr uint32_t kPpuEventVblankStart = 1u << 0;
constexpr uint32_t kPpuEventHblankStart = 1u << 8;
constexpr uint32_t kPpuEventVcountMatch = 1u << 16;
constexpr uint32_t kPpuEventNewFrame = 1u << 24;

constexpr size_t kFrameBufferBytes = 576 * 864 * 3;

class GbaPpu {
public:
    GbaPpu() : work_frame(kFrameBufferBytes, 0), latched_frame(kFrameBufferBytes, 0) {}

    uint32_t tick(uint32_t cycles, uint16_t vcount_compare) { return 0; }
    uint32_t cycles_until_next_event() const { return 4; }
    void render_scanline(uint32_t line, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                         const uint8_t* oam, const uint8_t* palette) {}
    void render(uint8_t* out, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram, const uint8_t* oam,
                const uint8_t* palette) const {}
    void mark_framebuffer_latched() { frame_latched = true; }
    void note_affine_reference_write(uint32_t bg, bool is_y) {}
    void serialize(tarnwick::debug::SnapshotWriter& w) const {}
    void deserialize(tarnwick::debug::SnapshotReader& r) {}

    uint32_t line = 0;
    uint32_t dot = 0;
    uint32_t dot_cycles = 0;
    uint16_t vcount = 0;
    uint64_t frame_count = 0;
    std::vector<uint8_t> work_frame;
    std::vector<uint8_t> latched_frame;
    bool frame_latched = false;
    AffineRefState affine_ref[2];
    uint32_t margin_left = 0, margin_right = 0, margin_top = 0, margin_bottom = 0;
};

}  // namespace gba
