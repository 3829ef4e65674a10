/*
 * Checks the display clock of GbaPpu, where tick turns cycles into dots, lines and frames and
 * returns the events it crossed as one word. A table drives single steps from chosen start states,
 * and a loop then pairs cycles_until_next_event with tick, so each step must end exactly on the
 * next event. The numbers rest on 4 cycles per dot, 308 dots per line and 228 lines per frame, or
 * 1232 cycles per line. The last tests cover the view margins and what reset keeps.
 */
#include <gtest/gtest.h>

#include "gba/ppu.h"

using gba::GbaPpu;

namespace {

struct TickCase {
    const char* what;
    uint32_t line, dot, dot_cycles;  // start state
    uint32_t cycles;
    // VCOUNT value to match. Lines end at 227, so 0xFF can't match and keeps that event out of
    // rows about something else.
    uint16_t compare;
    // Compared as a whole word, so an unexpected extra event fails the row just as a missing one
    // does.
    uint32_t events;  // expected event word
    uint32_t end_line, end_dot, end_dot_cycles;
    uint64_t frames;  // frame_count after (starting from 0)
};

constexpr uint32_t kH = gba::kPpuEventHblankStart;
constexpr uint32_t kV = gba::kPpuEventVblankStart;
constexpr uint32_t kM = gba::kPpuEventVcountMatch;
constexpr uint32_t kF = gba::kPpuEventNewFrame;

const TickCase kTickCases[] = {
    {"below one dot changes only the pending cycles", 0, 0, 0, 3, 0xFF, 0, 0, 0, 3, 0},
    {"pending cycles complete a dot", 0, 0, 3, 1, 0xFF, 0, 0, 1, 0, 0},
    {"dot 252 starts HBlank", 0, 251, 0, 4, 0xFF, kH, 0, 252, 0, 0},
    {"HBlank is not reported again inside HBlank", 5, 252, 0, 40, 0xFF, 0, 5, 262, 0, 0},
    {"line 160 starts VBlank and matches VCOUNT", 159, 307, 0, 4, 160, kV | kM, 160, 0, 0, 0},
    {"wrap to line 0 is a new frame, not VBlank", 227, 307, 0, 4, 0, kF | kM, 0, 0, 0, 1},
    {"a compare value of another line matches nothing", 10, 307, 0, 4, 12, 0, 11, 0, 0, 0},
    {"a whole line from dot 0 crosses HBlank and begins the next line", 0, 0, 0, 1232, 1, kH | kM, 1, 0, 0, 0},
    {"leftover cycles are kept", 3, 0, 2, 1011, 0xFF, kH, 3, 253, 1, 0},
    // From line 159 dot 200 through HBlank, VBlank, line 200 and the frame
    // wrap to line 0 dot 10: every event merges into one word.
    {"one step across several events", 159, 200, 0, 4 * (108 + 308 * 68 + 10), 200, kH | kV | kM | kF, 0, 10, 0,
     1},
    {"crossing a matching line without ending on it still matches", 0, 0, 0, 1232 * 5 + 4, 3, kH | kM, 5, 1, 0,
     0},
};

class PpuTick : public ::testing::TestWithParam<TickCase> {};

TEST_P(PpuTick, AdvancesCountersAndReportsEvents) {
    const TickCase& c = GetParam();
    GbaPpu ppu;
    ppu.line = c.line;
    // Seeded together with line because the end check expects the two to be equal, even in rows
    // that finish on the line they began.
    ppu.vcount = static_cast<uint16_t>(c.line);
    ppu.dot = c.dot;
    ppu.dot_cycles = c.dot_cycles;
    EXPECT_EQ(ppu.tick(c.cycles, c.compare), c.events) << c.what;
    EXPECT_EQ(ppu.line, c.end_line) << c.what;
    EXPECT_EQ(ppu.vcount, c.end_line) << c.what;
    EXPECT_EQ(ppu.dot, c.end_dot) << c.what;
    EXPECT_EQ(ppu.dot_cycles, c.end_dot_cycles) << c.what;
    EXPECT_EQ(ppu.frame_count, c.frames) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, PpuTick, ::testing::ValuesIn(kTickCases));

TEST(PpuTiming, CyclesUntilNextEvent) {
    struct Case {
        uint32_t dot, dot_cycles, want;
    };
    // The next event is at dot 252 or, from there on, at the line's end, dot 308. The wait is the
    // dots left times 4, less the pending cycles: dot 100 with 1 pending gives 152 * 4 - 1 = 607.
    const Case cases[] = {
        {0, 0, 1008}, {251, 0, 4}, {251, 2, 2}, {252, 0, 224}, {307, 3, 1}, {307, 0, 4}, {100, 1, 607},
    };
    for (const Case& c : cases) {
        GbaPpu ppu;
        ppu.dot = c.dot;
        ppu.dot_cycles = c.dot_cycles;
        EXPECT_EQ(ppu.cycles_until_next_event(), c.want) << "dot " << c.dot << " pending " << c.dot_cycles;
    }
}

// Stepping event by event, as device stepping does, over two frames gives one
// event per step and the counts the display makes per frame.
TEST(PpuTiming, EventByEventOverTwoFrames) {
    GbaPpu ppu;
    uint32_t hblanks = 0, vblanks = 0, matches = 0, frames = 0, hblank_visible = 0;
    uint64_t cycles = 0;
    while (ppu.frame_count < 2) {
        const uint32_t step = ppu.cycles_until_next_event();
        cycles += step;
        const uint32_t ev = ppu.tick(step, 100);
        if (ev & 0xFF00) {
            ++hblanks;
            // Starting HBlank does not change the line, so vcount still names the line just drawn.
            // HBlank is reported during VBlank too, hence 228 per frame but only 160 visible.
            if (ppu.vcount < 160) ++hblank_visible;
            EXPECT_EQ(ppu.dot, 252u);
        }
        if (ev & 0xFF) ++vblanks;
        if (ev & 0xFF0000) ++matches;
        if (ev & 0xFF000000) ++frames;
    }
    EXPECT_EQ(cycles, 2ull * GbaPpu::kCyclesPerFrame);
    EXPECT_EQ(hblanks, 2u * 228);
    EXPECT_EQ(hblank_visible, 2u * 160);
    EXPECT_EQ(vblanks, 2u);
    EXPECT_EQ(matches, 2u);
    EXPECT_EQ(frames, 2u);
    EXPECT_EQ(ppu.line, 0u);
    EXPECT_EQ(ppu.dot, 0u);
}

TEST(PpuTiming, ViewMarginsClampAndClearLatchOnlyOnChange) {
    GbaPpu ppu;
    ppu.frame_latched = true;
    // Arguments run left, right, top, bottom. Left clamps to 168 and top to 352, giving 240 + 168
    // = 408 by 160 + 352 = 512.
    ppu.set_view_margins(200, 0, 400, 0);
    EXPECT_EQ(ppu.margin_left, 168u);
    EXPECT_EQ(ppu.margin_right, 0u);
    EXPECT_EQ(ppu.margin_top, 352u);
    EXPECT_EQ(ppu.margin_bottom, 0u);
    EXPECT_EQ(ppu.frame_width(), 408u);
    EXPECT_EQ(ppu.frame_height(), 512u);
    EXPECT_FALSE(ppu.frame_latched);
    ppu.frame_latched = true;
    ppu.set_view_margins(200, 0, 400, 0);  // same after clamping
    EXPECT_TRUE(ppu.frame_latched);
    // The largest margins on all sides give 576 x 864 pixels, which must fill the fixed buffer
    // size exactly, so no permitted geometry can overrun it.
    ppu.set_view_margins(168, 168, 352, 352);
    EXPECT_EQ(size_t{ppu.frame_width()} * ppu.frame_height() * 3, gba::kFrameBufferBytes);
}

TEST(PpuTiming, ResetWhitensFramesAndKeepsMargins) {
    GbaPpu ppu;
    ppu.set_view_margins(8, 8, 0, 0);
    ppu.line = 100;
    ppu.dot = 5;
    ppu.frame_count = 9;
    ppu.frame_latched = true;
    ppu.affine_ref[0].x_valid = true;
    ppu.reset();
    EXPECT_EQ(ppu.line, 0u);
    EXPECT_EQ(ppu.dot, 0u);
    EXPECT_EQ(ppu.frame_count, 0u);
    EXPECT_FALSE(ppu.frame_latched);
    EXPECT_FALSE(ppu.affine_ref[0].x_valid);
    // Margins are view settings, not display state, so they survive. The buffers also keep their
    // full size and are filled with 0xFF, which is white, right to the last byte.
    EXPECT_EQ(ppu.margin_left, 8u);
    EXPECT_EQ(ppu.work_frame.size(), gba::kFrameBufferBytes);
    EXPECT_EQ(ppu.work_frame.back(), 0xFF);
    EXPECT_EQ(ppu.latched_frame.front(), 0xFF);
}

}  // namespace
