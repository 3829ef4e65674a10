// PPU0 save-state section: layout, round trip, short payloads and loading
// into a different view geometry.
#include <gtest/gtest.h>

#include "gba/foreign_presentation.h"
#include "gba/ppu.h"
#include "gba/widescreen_hooks.h"

using gba::GbaPpu;
using tarnwick::debug::SnapshotReader;
using tarnwick::debug::SnapshotWriter;

namespace {

// Fills the guest view of the latched frame with a pattern that tells rows,
// columns and channels apart.
void paint_view(GbaPpu& ppu) {
    // The stride comes from the margins in force now, so a test must call set_view_margins before
    // painting. With no margins a row is 720 bytes, and pixel (5, 2) starts at 720 * 2 + 15 and
    // holds 5, 2, 7.
    const size_t stride = size_t{ppu.frame_width()} * 3;
    for (uint32_t y = 0; y < 160; ++y)
        for (uint32_t x = 0; x < 240; ++x) {
            uint8_t* p = ppu.latched_frame.data() + (ppu.margin_top + y) * stride + (ppu.margin_left + x) * 3;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x ^ y);
        }
}

// Takes the frame's full width in pixels and the guest view's top-left corner, so one check serves
// both bare 240-pixel frames and frames with margins around the view. Pixels outside the 240 x 160
// view are not examined.
bool view_matches(const std::vector<uint8_t>& frame, uint32_t width, uint32_t left, uint32_t top) {
    for (uint32_t y = 0; y < 160; ++y)
        for (uint32_t x = 0; x < 240; ++x) {
            const uint8_t* p = frame.data() + ((top + y) * width + left + x) * 3;
            if (p[0] != static_cast<uint8_t>(x) || p[1] != static_cast<uint8_t>(y) ||
                p[2] != static_cast<uint8_t>(x ^ y))
                return false;
        }
    return true;
}

// Multi-byte fields get values whose bytes differ, such as 0x0102030405060708, so a wrong byte
// order or a shifted offset shows up in the layout checks. frame_latched is set by hand, since
// painting writes pixels only.
GbaPpu sample_ppu() {
    GbaPpu ppu;
    ppu.line = 0x9F;
    ppu.dot = 0x123;
    ppu.dot_cycles = 3;
    ppu.vcount = 0x9F;
    ppu.frame_count = 0x0102030405060708ull;
    ppu.frame_latched = true;
    paint_view(ppu);
    return ppu;
}

TEST(PpuState, LayoutAndRoundTrip) {
    GbaPpu ppu = sample_ppu();
    SnapshotWriter w;
    ppu.serialize(w);
    const auto& d = w.data();
    // 23 header bytes plus 240 * 160 * 3 = 115200 pixel bytes. The literal pins the stored size
    // even if kStateBytes itself were changed, which would break existing saves.
    ASSERT_EQ(d.size(), 115223u);
    ASSERT_EQ(d.size(), GbaPpu::kStateBytes);
    // Fields are little-endian and packed without padding: line at 0, dot at 4, dot_cycles at 8,
    // vcount at 12, frame_count at 14, the latched flag at 22 and pixels from 23.
    EXPECT_EQ(d[0], 0x9F);
    EXPECT_EQ(d[4], 0x23);
    EXPECT_EQ(d[5], 0x01);
    EXPECT_EQ(d[8], 3);
    EXPECT_EQ(d[12], 0x9F);
    EXPECT_EQ(d[14], 0x08);
    EXPECT_EQ(d[21], 0x01);
    EXPECT_EQ(d[22], 1);
    EXPECT_EQ(d[23 + 720 * 2 + 3 * 5 + 1], 2);  // green of (5, 2) is its row

    GbaPpu back;
    // Neither the affine references nor the overlay pointer is part of the payload. Both start out
    // set here so that the checks below prove the load clears them instead of leaving state from
    // before it.
    back.affine_ref[0] = {5, 6, true, true, true, true};
    gba::GbaForeignScreenOverlay overlay{};
    gba::foreign_presentation_internal::set_screen_overlay(&overlay);
    SnapshotReader r(d.data(), d.size());
    back.deserialize(r);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.at_end());
    EXPECT_EQ(back.line, ppu.line);
    EXPECT_EQ(back.dot, ppu.dot);
    EXPECT_EQ(back.dot_cycles, ppu.dot_cycles);
    EXPECT_EQ(back.vcount, ppu.vcount);
    EXPECT_EQ(back.frame_count, ppu.frame_count);
    EXPECT_TRUE(back.frame_latched);
    // Without margins the loaded picture lands in both buffers, so the frame being drawn and the
    // one on show agree.
    EXPECT_TRUE(view_matches(back.latched_frame, 240, 0, 0));
    EXPECT_TRUE(view_matches(back.work_frame, 240, 0, 0));
    EXPECT_FALSE(back.affine_ref[0].x_valid);
    EXPECT_FALSE(back.affine_ref[0].y_reload);
    EXPECT_EQ(gba::foreign_presentation_internal::screen_overlay(), nullptr);

    SnapshotWriter again;
    back.serialize(again);
    EXPECT_EQ(again.data(), d);
}

TEST(PpuState, PayloadCutInsideFrameCount) {
    GbaPpu ppu = sample_ppu();
    SnapshotWriter w;
    ppu.serialize(w);
    GbaPpu back;
    // The filler and the raised flag make the later zero and false results meaningful: they can
    // only come from the load.
    std::fill(back.latched_frame.begin(), back.latched_frame.end(), 0x55);
    back.frame_latched = true;
    // Offset 14 is where frame_count begins, so three of its eight bytes survive: 08, 07, 06. The
    // reader supplies zeros for the rest, giving 0x060708, and the flag and pixels after it also
    // read as zero.
    SnapshotReader r(w.data().data(), 14 + 3);
    back.deserialize(r);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(back.line, ppu.line);
    EXPECT_EQ(back.vcount, ppu.vcount);
    EXPECT_EQ(back.frame_count, 0x060708u);
    EXPECT_FALSE(back.frame_latched);
    for (size_t i = 0; i < GbaPpu::kGuestFrameBytes; i += 997) ASSERT_EQ(back.latched_frame[i], 0) << i;
}

TEST(PpuState, ShortFrameReadsBlackWithoutMovingTheReader) {
    GbaPpu ppu = sample_ppu();
    SnapshotWriter w;
    ppu.serialize(w);
    GbaPpu back;
    SnapshotReader r(w.data().data(), w.size() - 1);
    back.deserialize(r);
    EXPECT_FALSE(r.ok);
    // The pixels are read as one block: when a single byte is missing, none of it is consumed, so
    // 115199 bytes remain. The header before it still loads in full, including the latched flag.
    EXPECT_EQ(r.remaining(), GbaPpu::kGuestFrameBytes - 1);
    EXPECT_EQ(back.frame_count, ppu.frame_count);
    EXPECT_TRUE(back.frame_latched);
    // Byte 723 is the red of pixel (1, 1), which is 1 in the painted pattern, so 0 shows that no
    // part of the short block was copied.
    EXPECT_EQ(back.latched_frame[723], 0);
}

TEST(PpuState, SavedWithMarginsLoadedWithout) {
    GbaPpu ppu;
    // Order matters: a margin change drops frame_latched and alters the stride, so the flag, the
    // fill and the painting follow it. The frame is then 264 x 176, yet only the guest view is
    // saved and the size stays 115223.
    ppu.set_view_margins(16, 8, 4, 12);
    ppu.frame_latched = true;
    std::fill(ppu.latched_frame.begin(), ppu.latched_frame.end(), 0xEE);  // margins
    paint_view(ppu);
    SnapshotWriter w;
    ppu.serialize(w);
    ASSERT_EQ(w.size(), 115223u);
    GbaPpu back;
    SnapshotReader r(w.data().data(), w.size());
    back.deserialize(r);
    EXPECT_TRUE(back.frame_latched);
    EXPECT_TRUE(view_matches(back.latched_frame, 240, 0, 0));
}

TEST(PpuState, LoadedWithMarginsGoesToTheWorkFrameAndPillarboxes) {
    GbaPpu ppu = sample_ppu();
    SnapshotWriter w;
    ppu.serialize(w);
    for (uint32_t authored : {0u, 1u}) {
        // The pillarbox globals start at values the load must replace. Afterwards g_ws_pillarbox
        // is 1 without authored margin layers and 0 with them, while the left and right values are
        // cleared either way.
        g_ws_authored_margin_layers = authored;
        g_ws_pillarbox = 7;
        g_ws_pillarbox_left = 1;
        g_ws_pillarbox_right = 1;
        GbaPpu back;
        back.set_view_margins(10, 20, 6, 2);
        SnapshotReader r(w.data().data(), w.size());
        back.deserialize(r);
        EXPECT_TRUE(r.ok);
        // The payload says latched, but it holds no margin pixels, so with margins set the picture
        // goes only to the work frame, at (10, 6), and the flag is dropped.
        EXPECT_FALSE(back.frame_latched);
        EXPECT_TRUE(view_matches(back.work_frame, back.frame_width(), 10, 6));
        EXPECT_EQ(g_ws_pillarbox, authored ? 0u : 1u);
        EXPECT_EQ(g_ws_pillarbox_left, 0u);
        EXPECT_EQ(g_ws_pillarbox_right, 0u);
    }
    // These globals outlive the test, so they go back to 0 for whatever runs next in the process.
    g_ws_authored_margin_layers = 0;
    g_ws_pillarbox = 0;
}

TEST(PpuState, LatchCopiesTheCurrentGeometry) {
    GbaPpu ppu;
    ppu.set_view_margins(4, 4, 2, 2);
    std::fill(ppu.work_frame.begin(), ppu.work_frame.end(), 0x11);
    ppu.mark_framebuffer_latched();
    // Margins of 4 and 2 on each side make 248 x 164 pixels. The whole work buffer holds 0x11, so
    // byte n would too if the latch copied beyond the current geometry.
    const size_t n = size_t{248} * 164 * 3;
    EXPECT_TRUE(ppu.frame_latched);
    EXPECT_EQ(ppu.latched_frame[n - 1], 0x11);
    EXPECT_EQ(ppu.latched_frame[n], 0x00);
}

}  // namespace
