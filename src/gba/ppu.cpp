// Picture processor timing, frame buffers, affine reference points and the
// PPU0 save-state section. Pixel work is in render_scanline.cpp (plain view)
// and render_wide.cpp (view with margins).
#include "gba/ppu.h"

#include <algorithm>
#include <cstring>

#include "gba/foreign_presentation.h"
#include "gba/render_internal.h"
#include "gba/widescreen_hooks.h"

namespace gba {

// Both buffers get their full size once; set_view_margins changes the frame size without resizing
// them, so its limits must keep a frame within kFrameBufferBytes.
GbaPpu::GbaPpu() : work_frame(kFrameBufferBytes, 0), latched_frame(kFrameBufferBytes, 0) {}

GbaPpu::~GbaPpu() = default;

void GbaPpu::reset() {
    foreign_presentation_internal::clear();
    line = 0;
    dot = 0;
    dot_cycles = 0;
    vcount = 0;
    frame_count = 0;
    frame_latched = false;
    affine_ref[0] = AffineRefState{};
    affine_ref[1] = AffineRefState{};
    std::fill(work_frame.begin(), work_frame.end(), 0xFF);
    std::fill(latched_frame.begin(), latched_frame.end(), 0xFF);
}

void GbaPpu::set_view_margins(uint32_t left, uint32_t right, uint32_t top, uint32_t bottom) {
    // Clamping comes before the comparison below, so an oversized request that ends up at the
    // current margins keeps the latched frame.
    left = std::min(left, kMaxMarginSide);
    right = std::min(right, kMaxMarginSide);
    top = std::min(top, kMaxMarginVertical);
    bottom = std::min(bottom, kMaxMarginVertical);
    // A latched frame of another size must not be presented as if it fitted.
    if (left != margin_left || right != margin_right || top != margin_top || bottom != margin_bottom) {
        frame_latched = false;
    }
    margin_left = left;
    margin_right = right;
    margin_top = top;
    margin_bottom = bottom;
}

// Advances the beam and returns the events passed on the way as one bit mask. A call that spans
// several lines reports a repeated event only once, so a caller that must see each HBlank has to
// pass small steps.
uint32_t GbaPpu::tick(uint32_t cycles, uint16_t vcount_compare) {
    dot_cycles += cycles;
    if (dot_cycles < kCyclesPerDot) return 0;
    uint32_t dots = dot_cycles / kCyclesPerDot;
    // The remainder waits for the next call: with 4 cycles to a dot, 3 held and 6 new cycles make
    // 2 dots and leave 1.
    dot_cycles %= kCyclesPerDot;
    uint32_t events = 0;
    while (dots) {
        const uint32_t to_line_end = kDotsPerLine - dot;
        if (dots < to_line_end) {
            // Tests for crossing the HBlank dot, not for being past it, so later steps in the same
            // line do not raise the event again.
            if (dot < kHblankStartDot && dot + dots >= kHblankStartDot) events |= kPpuEventHblankStart;
            dot += dots;
            break;
        }
        // A step to the end of the line also passes the HBlank dot, unless an earlier step already
        // did.
        if (dot < kHblankStartDot) events |= kPpuEventHblankStart;
        dots -= to_line_end;
        dot = 0;
        if (++line == kLinesPerFrame) {
            line = 0;
            ++frame_count;
            events |= kPpuEventNewFrame;
        } else if (line == kVblankStartLine) {
            events |= kPpuEventVblankStart;
        }
        vcount = static_cast<uint16_t>(line);
        // VCOUNT is compared only as a line begins.
        if (line == vcount_compare) events |= kPpuEventVcountMatch;
    }
    return events;
}

// Draws one line into work_frame and moves the affine reference points on by one line. It has to
// run for each visible line in order, even with draw_lines off, because the points of a line build
// on those of the line before.
void GbaPpu::render_scanline(uint32_t line_no, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram,
                             const uint8_t* oam, const uint8_t* palette) {
    if (line_no >= kGuestHeight) return;
    // The renderers start an affine line at register + line x PB/PD; hand them
    // a register copy arranged so that this yields the internal reference
    // point, which the hardware only reloads from the registers at line 0 or
    // after the guest writes them.
    uint8_t regs[0x60];
    if (draw_lines) std::memcpy(regs, io, sizeof regs);
    for (uint32_t k = 0; k < 2; ++k) {
        // BG2's parameters start at 0x20 and BG3's at 0x30; from there PB is at +2, PD at +6, X at
        // +8 and Y at +12.
        const uint32_t base = k == 0 ? 0x20 : 0x30;
        AffineRefState& st = affine_ref[k];
        const int32_t reg_x = sign_extend28(rd32(io + base + 8));
        const int32_t reg_y = sign_extend28(rd32(io + base + 12));
        const int32_t pb = static_cast<int16_t>(rd16(io + base + 2));
        const int32_t pd = static_cast<int16_t>(rd16(io + base + 6));
        if (line_no == 0) {
            st.x = reg_x;
            st.y = reg_y;
            st.x_valid = st.y_valid = true;
        } else {
            // X and Y reload separately, so a guest write to one in mid-frame leaves the other
            // running on.
            if (!st.x_valid || st.x_reload) {
                st.x = reg_x;
                st.x_valid = true;
            }
            if (!st.y_valid || st.y_reload) {
                st.y = reg_y;
                st.y_valid = true;
            }
        }
        st.x_reload = st.y_reload = false;
        if (draw_lines) {
            const uint32_t ln = line_no;
            const uint32_t adj_x =
                (static_cast<uint32_t>(st.x) - ln * static_cast<uint32_t>(pb)) & 0x0FFFFFFF;
            const uint32_t adj_y =
                (static_cast<uint32_t>(st.y) - ln * static_cast<uint32_t>(pd)) & 0x0FFFFFFF;
            for (uint32_t b = 0; b < 4; ++b) {
                regs[base + 8 + b] = static_cast<uint8_t>(adj_x >> (8 * b));
                regs[base + 12 + b] = static_cast<uint8_t>(adj_y >> (8 * b));
            }
        }
        // PB and PD are added as they stand on this line, so a change in mid-frame affects only
        // the lines after it, not the distance already covered.
        st.x = static_cast<int32_t>(static_cast<uint32_t>(st.x) + static_cast<uint32_t>(pb));
        st.y = static_cast<int32_t>(static_cast<uint32_t>(st.y) + static_cast<uint32_t>(pd));
    }
    if (!draw_lines) return;

    if (!has_margins()) {
        render_scanline_internal(work_frame.data(), line_no, dispcnt, regs, vram, oam, palette);
        return;
    }
    const uint32_t w = frame_width();
    if (line_no == 0 && (margin_top || margin_bottom)) {
        // Margin rows are drawn once per frame, with the registers as they
        // stand when line 0 begins.
        for (int l = -static_cast<int>(margin_top); l < static_cast<int>(kGuestHeight + margin_bottom); ++l) {
            // Jumps over the guest's own rows, which are drawn line by line below. Without a
            // bottom margin the jump lands on the loop's end, hence the second check.
            if (l == 0) l = static_cast<int>(kGuestHeight);
            if (l >= static_cast<int>(kGuestHeight + margin_bottom)) break;
            render_scanline_wide(work_frame.data(), l, dispcnt, io, vram, oam, palette, w, margin_left, margin_top);
        }
    }
    render_scanline_wide(work_frame.data(), static_cast<int>(line_no), dispcnt, regs, vram, oam, palette, w,
                         margin_left, margin_top);
}

// Draws a whole frame from one state of the registers, so changes the guest made between lines do
// not show. The running reference points are neither used nor moved.
void GbaPpu::render(uint8_t* out, uint16_t dispcnt, const uint8_t* io, const uint8_t* vram, const uint8_t* oam,
                    const uint8_t* palette) const {
    if (!has_margins()) {
        for (uint32_t l = 0; l < kGuestHeight; ++l) render_scanline_internal(out, l, dispcnt, io, vram, oam, palette);
        return;
    }
    const uint32_t w = frame_width();
    for (int l = -static_cast<int>(margin_top); l < static_cast<int>(kGuestHeight + margin_bottom); ++l) {
        render_scanline_wide(out, l, dispcnt, io, vram, oam, palette, w, margin_left, margin_top);
    }
}

void GbaPpu::current_frame(std::vector<uint8_t>& out, const uint8_t* io, const uint8_t* vram,
                           const uint8_t* oam, const uint8_t* palette, bool use_latched) const {
    const size_t bytes = size_t{frame_width()} * frame_height() * 3;
    if (out.size() != bytes) out.assign(bytes, 0);
    // The latched picture is preferred when asked for and valid; otherwise the frame is drawn
    // afresh from present memory, with DISPCNT taken from the start of io.
    if (use_latched && frame_latched && latched_frame.size() >= bytes) {
        std::memcpy(out.data(), latched_frame.data(), bytes);
        return;
    }
    render(out.data(), rd16(io), io, vram, oam, palette);
}

void GbaPpu::latch_framebuffer(uint16_t dispcnt, const uint8_t* io, const uint8_t* vram, const uint8_t* oam,
                               const uint8_t* palette) {
    render(work_frame.data(), dispcnt, io, vram, oam, palette);
    mark_framebuffer_latched();
}

void GbaPpu::mark_framebuffer_latched() {
    if (!draw_lines) {
        // Nothing was drawn, so there is no finished frame to hold.
        frame_latched = false;
        return;
    }
    const size_t bytes = size_t{frame_width()} * frame_height() * 3;
    // Rows are packed at the current width, so the copy is only valid for the present margins;
    // set_view_margins drops the latch when they change.
    std::memcpy(latched_frame.data(), work_frame.data(), bytes);
    frame_latched = true;
}

// Only leaves a flag; the next render_scanline call picks up the new register value, so several
// writes before it count as one.
void GbaPpu::note_affine_reference_write(uint32_t bg, bool is_y) {
    if (bg != 2 && bg != 3) return;
    AffineRefState& st = affine_ref[bg - 2];
    (is_y ? st.y_reload : st.x_reload) = true;
}

// The order and widths of these fields must match the reads in payload_problem and deserialize.
void GbaPpu::serialize(tarnwick::debug::SnapshotWriter& w) const {
    w.u32(line);
    w.u32(dot);
    w.u32(dot_cycles);
    w.u16(vcount);
    w.u64(frame_count);
    w.boolean(frame_latched);
    // Only the guest's 240 x 160 view is saved, whatever margins are set.
    const size_t stride = size_t{frame_width()} * 3;
    // Points at the guest's top left pixel inside the larger frame: skip the top margin's rows,
    // then the left margin's pixels at 3 bytes each.
    const uint8_t* src = latched_frame.data() + margin_top * stride + margin_left * 3;
    for (uint32_t y = 0; y < kGuestHeight; ++y) w.bytes(src + y * stride, kGuestWidth * 3);
}

// Checks the timing fields that deserialize stores without a check, and returns null when they are
// usable.
const char* GbaPpu::payload_problem(tarnwick::debug::SnapshotReader r) {
    const uint32_t saved_line = r.u32();
    const uint32_t saved_dot = r.u32();
    const uint32_t saved_dot_cycles = r.u32();
    const uint16_t saved_vcount = r.u16();
    if (!r.ok) return "truncated";
    // A line past the end would never equal kLinesPerFrame after the increment in tick, so the
    // frame would not wrap.
    if (saved_line >= kLinesPerFrame) return "line outside the frame";
    // A dot past the end would make the unsigned kDotsPerLine - dot in tick wrap to a huge count.
    if (saved_dot >= kDotsPerLine) return "dot outside the line";
    if (saved_dot_cycles >= kCyclesPerDot) return "dot cycle outside the dot";
    if (saved_vcount >= kLinesPerFrame) return "VCOUNT outside the frame";
    return nullptr;
}

void GbaPpu::deserialize(tarnwick::debug::SnapshotReader& r) {
    foreign_presentation_internal::clear();
    line = r.u32();
    dot = r.u32();
    dot_cycles = r.u32();
    vcount = r.u16();
    frame_count = r.u64();
    const bool saved_latched = r.boolean();
    std::vector<uint8_t> view(kGuestFrameBytes);
    r.bytes(view.data(), view.size());  // zero-filled (black) when the payload is short
    // Without margins the saved view is the entire frame and can fill both buffers, so the saved
    // latch still holds.
    if (!has_margins()) {
        frame_latched = saved_latched;
        std::memcpy(latched_frame.data(), view.data(), kGuestFrameBytes);
        std::memcpy(work_frame.data(), view.data(), kGuestFrameBytes);
    } else {
        // The payload has no margin pixels, so there is no complete frame to present; the view
        // goes into the middle of work_frame only.
        frame_latched = false;
        const size_t stride = size_t{frame_width()} * 3;
        uint8_t* dst = work_frame.data() + margin_top * stride + margin_left * 3;
        for (uint32_t y = 0; y < kGuestHeight; ++y) {
            std::memcpy(dst + y * stride, view.data() + y * kGuestWidth * 3, kGuestWidth * 3);
        }
        // The margins of a loaded picture hold nothing that belongs to it.
        g_ws_pillarbox_left = 0;
        g_ws_pillarbox_right = 0;
        // The pillarbox is switched on only when no margin layers are authored.
        g_ws_pillarbox = g_ws_authored_margin_layers == 0 ? 1 : 0;
    }
    // The reference points are not in the payload, so those of the state before the load are
    // discarded.
    affine_ref[0] = AffineRefState{};
    affine_ref[1] = AffineRefState{};
}

}  // namespace gba
