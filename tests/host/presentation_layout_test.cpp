// Where the picture lies in the drawable under the three layout rules.
#include "host/presentation_layout.h"

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// Runs tables of surface and drawable sizes through the layout functions and compares the whole
// resulting rectangle. The same sizes go to different rules to show where their rounding differs,
// and the top anchor is then applied to finished layouts.
struct LayoutCase {
    const char* name;
    PresentLayout (*rule)(int, int, int, int);
    int W, H, dw, dh;
    // In the order x, y, w, h, scale; scale is 0 where no whole-number factor is reported.
    PresentLayout want;
};

}  // namespace

TEST(PresentationLayout, RulesGiveTheExpectedRectangles) {
    // For 240x160 in 1000x700 the exact height is 666.67: the renderer fit cuts it to 666 at y 17,
    // the rounded fit takes 667 at y 16. In whole steps 304x160 reduces to 19x10, and 101 of those
    // make 1919x1010; a width of 18 holds none, so the layout is empty.
    const LayoutCase cases[] = {
        {"renderer fit, 1080p", layout_renderer_fit, 240, 160, 1920, 1080, {150, 0, 1620, 1080, 0}},
        {"renderer fit, exact", layout_renderer_fit, 240, 160, 960, 640, {0, 0, 960, 640, 0}},
        {"renderer fit, tall", layout_renderer_fit, 240, 160, 1000, 700, {0, 17, 1000, 666, 0}},
        {"renderer fit, minimised", layout_renderer_fit, 240, 160, 0, 640, {0, 0, 0, 0, 0}},
        {"rounded fit, integer", layout_rounded_fit, 240, 160, 960, 640, {0, 0, 960, 640, 4}},
        {"rounded fit, aspect", layout_rounded_fit, 240, 160, 1000, 700, {0, 16, 1000, 667, 0}},
        {"rounded fit, wide", layout_rounded_fit, 240, 160, 1920, 1080, {150, 0, 1620, 1080, 0}},
        {"rounded fit, tiny", layout_rounded_fit, 240, 160, 1, 1000, {0, 499, 1, 1, 0}},
        {"rounded fit, empty", layout_rounded_fit, 240, 160, 800, 0, {0, 0, 0, 0, 0}},
        {"whole steps, 304", layout_whole_steps, 304, 160, 1920, 1080, {0, 35, 1919, 1010, 0}},
        {"whole steps, 320", layout_whole_steps, 320, 160, 1920, 1080, {0, 60, 1920, 960, 6}},
        {"whole steps, too small", layout_whole_steps, 304, 160, 18, 1080, {0, 0, 0, 0, 0}},
        {"whole steps, no surface", layout_whole_steps, 0, 160, 1920, 1080, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const PresentLayout got = c.rule(c.W, c.H, c.dw, c.dh);
        // The fields are printed by hand so that a failure shows the rectangle that came out.
        EXPECT_EQ(got, c.want) << c.name << ": got " << got.x << "," << got.y << " " << got.w << "x" << got.h
                               << " scale " << got.scale;
    }
}

TEST(PresentationLayout, TopAnchorOnPortraitDrawables) {
    PresentLayout l = layout_rounded_fit(240, 160, 1080, 1920);
    // 1080 / 240 is 4.5, so the height is 720 and (1920 - 720) / 2 centres it at 600.
    EXPECT_EQ(l, (PresentLayout{0, 600, 1080, 720, 0}));
    anchor_layout_top(l, 1080, 1920, 48);
    EXPECT_EQ(l, (PresentLayout{0, 48, 1080, 720, 0}));
    // An inset larger than the room left keeps the picture on screen.
    PresentLayout deep = layout_rounded_fit(240, 160, 1080, 1920);
    anchor_layout_top(deep, 1080, 1920, 1500);
    EXPECT_EQ(deep.y, 1920 - 720);
    // Landscape and empty layouts stay where they are.
    PresentLayout wide = layout_rounded_fit(240, 160, 1000, 700);
    anchor_layout_top(wide, 1000, 700, 48);
    EXPECT_EQ(wide.y, 16);
    PresentLayout empty;
    anchor_layout_top(empty, 100, 200, 48);
    EXPECT_EQ(empty.y, 0);
}
