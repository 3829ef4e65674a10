/*
 * Computes where a W by H picture sits in a dw by dh drawable, centring it along the axis with
 * room to spare. Each layout function returns an all-zero rectangle when a size is below 1;
 * anchor_layout_top then adjusts a finished layout.
 */
#include "host/presentation_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace tarnwick {

PresentLayout layout_renderer_fit(int W, int H, int dw, int dh) {
    PresentLayout l;
    if (dw < 1 || dh < 1 || W < 1 || H < 1) return l;
    const float want = static_cast<float>(W) / static_cast<float>(H);
    const float have = static_cast<float>(dw) / static_cast<float>(dh);
    if (std::fabs(want - have) < 0.0001f) {
        l.w = dw;
        l.h = dh;
    } else if (want > have) {
        l.w = dw;
        // The floor keeps the picture from exceeding the drawable by a fraction.
        l.h = static_cast<int>(
            std::floor(static_cast<float>(dw) / static_cast<float>(W) * static_cast<float>(H)));
        l.y = (dh - l.h) / 2;
    } else {
        l.h = dh;
        l.w = static_cast<int>(
            std::floor(static_cast<float>(dh) / static_cast<float>(H) * static_cast<float>(W)));
        l.x = (dw - l.w) / 2;
    }
    return l;
}

PresentLayout layout_rounded_fit(int W, int H, int dw, int dh) {
    PresentLayout l;
    if (dw < 1 || dh < 1 || W < 1 || H < 1) return l;
    const int64_t w64 = W, h64 = H, dw64 = dw, dh64 = dh;
    // Compares the aspect ratios by cross-multiplying in 64 bits, avoiding both division and
    // overflow.
    if (dw64 * h64 <= dh64 * w64) {
        l.w = dw;
        l.h = static_cast<int>(std::max<int64_t>(1, (dw64 * h64 + w64 / 2) / w64));
        l.y = (dh - l.h) / 2;
    } else {
        l.h = dh;
        l.w = static_cast<int>(std::max<int64_t>(1, (dh64 * w64 + h64 / 2) / h64));
        l.x = (dw - l.w) / 2;
    }
    if (l.w % W == 0 && l.h % H == 0 && l.w / W == l.h / H) l.scale = l.w / W;
    return l;
}

PresentLayout layout_whole_steps(int W, int H, int dw, int dh) {
    PresentLayout l;
    if (dw < 1 || dh < 1 || W < 1 || H < 1) return l;
    const int g = std::gcd(W, H);
    const int aw = W / g, ah = H / g;
    // For 240x160 the reduced ratio is 3:2, so a 1000x700 drawable gives k = 333 and 999x666.
    const int k = std::min(dw / aw, dh / ah);
    if (k < 1) return l;
    l.w = aw * k;
    l.h = ah * k;
    l.x = (dw - l.w) / 2;
    l.y = (dh - l.h) / 2;
    // k counts ratio steps, and g of them make one whole scale: with g = 80, k = 320 is scale 4.
    l.scale = k % g == 0 ? k / g : 0;
    return l;
}

void anchor_layout_top(PresentLayout& l, int dw, int dh, int top_inset) {
    // The minimum keeps the bottom edge inside the drawable when the inset is large.
    if (dw < dh && l.h > 0 && l.h < dh) l.y = std::min(top_inset, dh - l.h);
}

}  // namespace tarnwick
