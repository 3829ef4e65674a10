// gba::GbaPpu: the picture processor: dot/line/frame timing and the events it
// reports to device stepping, the RGB24 work and latched frames with their
// optional view margins, the BG2/BG3 affine reference points carried between
// lines, and the PPU0 save-state section. The video registers, VRAM, OAM and
// palette live elsewhere and come in as byte pointers on every render call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "debug/snapshot.h"

namespace gba {

struct AffineRefState {
    int32_t x = 0;  // 20.8 fixed point, sign-extended from 28 bits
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
    // Timing and geometry facts of the display.
    static constexpr uint32_t kCyclesPerDot = 4;
    static constexpr uint32_t kDotsPerLine = 308;
    static constexpr uint32_t kHblankStartDot = 252;
    static constexpr uint32_t kLinesPerFrame = 228;
    static constexpr uint32_t kVblankStartLine = 160;
    static constexpr uint32_t kCyclesPerLine = kCyclesPerDot * kDotsPerLine;
    static constexpr uint32_t kCyclesPerFrame = kCyclesPerLine * kLinesPerFrame;
    static constexpr uint32_t kGuestWidth = 240;
    static constexpr uint32_t kGuestHeight = 160;
    static constexpr uint32_t kMaxMarginSide = 168;      // left and right
    static constexpr uint32_t kMaxMarginVertical = 352;  // top and bottom
    static constexpr size_t kGuestFrameBytes = kGuestWidth * kGuestHeight * 3;
    static constexpr size_t kStateBytes = 23 + kGuestFrameBytes;  // PPU0 payload

    GbaPpu();
    ~GbaPpu();

    void reset();
    void set_view_margins(uint32_t left, uint32_t right, uint32_t top, uint32_t bottom);
    // Width and height in pixels of the current frame geometry.
    uint32_t frame_width() const { return kGuestWidth + margin_left + margin_right; }
    uint32_t frame_height() const { return kGuestHeight + margin_top + margin_bottom; }
    bool has_margins() const { return margin_left | margin_right | margin_top | margin_bottom; }

    uint32_t tick(uint32_t cycles, uint16_t vcount_compare);
    // Cycles to the next HBlank start or line end (inline: device stepping
    // asks before every step).
    uint32_t cycles_until_next_event() const {
        const uint32_t target =
            kCyclesPerDot * (dot < kHblankStartDot ? kHblankStartDot - dot : kDotsPerLine - dot);
        return dot_cycles >= target ? 1 : target - dot_cycles;
    }
    void render_scanline(uint32_t line, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                         const uint8_t* oam, const uint8_t* palette);
    void render(uint8_t* out, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram, const uint8_t* oam,
                const uint8_t* palette) const;
    // The picture to show now, into `out` (sized to the current frame when its
    // size differs): the latched frame when one is held and `use_latched`,
    // else a render of the registers and memories as they stand.
    void current_frame(std::vector<uint8_t>& out, const uint8_t* io, const uint8_t* vram, const uint8_t* oam,
                       const uint8_t* palette, bool use_latched = true) const;
    void latch_framebuffer(uint16_t dispcnt, const uint8_t* io, const uint8_t* vram, const uint8_t* oam,
                           const uint8_t* palette);
    void mark_framebuffer_latched();
    void note_affine_reference_write(uint32_t bg, bool is_y);
    void serialize(tarnwick::debug::SnapshotWriter& w) const;
    void deserialize(tarnwick::debug::SnapshotReader& r);
    // Why a saved payload cannot be taken over, or null: a beam position
    // outside the frame would never reach HBlank or VBlank again.
    static const char* payload_problem(tarnwick::debug::SnapshotReader r);

    uint32_t line = 0;
    uint32_t dot = 0;
    uint32_t dot_cycles = 0;
    uint16_t vcount = 0;
    uint64_t frame_count = 0;
    std::vector<uint8_t> work_frame;
    std::vector<uint8_t> latched_frame;
    bool frame_latched = false;
    // Off in a session where nothing can look at the picture (a headless run
    // that writes none): lines are then not drawn and no frame is latched,
    // while the affine reference points still advance line by line.
    bool draw_lines = true;
    AffineRefState affine_ref[2];
    uint32_t margin_left = 0, margin_right = 0, margin_top = 0, margin_bottom = 0;
};

}  // namespace gba
