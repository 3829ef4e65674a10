// Where the game picture lies inside the window's drawable area. Three rules:
// the renderer's own aspect fit for the fixed 240x160 view, a rounded aspect
// fit for the view that follows the window size, and whole steps of the
// reduced aspect ratio for a widened surface.
#pragma once

namespace tarnwick {

struct PresentLayout {
    int x = 0, y = 0, w = 0, h = 0;
    int scale = 0;  // whole-number factor filling the rectangle exactly, else 0
    bool operator==(const PresentLayout&) const = default;
};

// Rule 1: single-precision aspect fit; the integer scale is always 0.
PresentLayout layout_renderer_fit(int W, int H, int dw, int dh);
// Rule 2: aspect fit in rounded integers.
PresentLayout layout_rounded_fit(int W, int H, int dw, int dh);
// Rule 3: whole steps of the reduced aspect ratio.
PresentLayout layout_whole_steps(int W, int H, int dw, int dh);
// Portrait drawables may anchor the picture to the top safe inset (rules 2, 3).
void anchor_layout_top(PresentLayout& l, int dw, int dh, int top_inset);

}  // namespace tarnwick
