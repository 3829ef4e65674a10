/*
 * Draws lines, rectangles, circles and arcs with the SDL renderer and answers size queries from
 * the state the backend holds. A drawing method sets the blend mode, turns its position into
 * drawable pixels with to_drawable and its lengths with length_scale, and then emits geometry.
 * Strokes end in thick_segment, and curved ones reach it through outline_points, which cuts them
 * into straight chords. These two private helpers take drawable pixels and set no blend mode, so a
 * caller must have converted and set it first.
 */
#include "host/sdl_overlay.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarnwick {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kHalfPi = 1.57079632679489661923f;

// The colour is packed with red in the lowest byte and alpha in the highest: 0x80FF0000 gives r 0,
// g 0, b 255, a 128.
SDL_Color to_sdl(OverlayColor c) {
    return SDL_Color{static_cast<Uint8>(c & 0xFF), static_cast<Uint8>(c >> 8 & 0xFF),
                     static_cast<Uint8>(c >> 16 & 0xFF), static_cast<Uint8>(c >> 24 & 0xFF)};
}

}  // namespace

// The radius is in drawable pixels, so a larger circle gets more triangles: 50 gives 40. The clamp
// keeps tiny circles round at 12 and caps the cost at 64.
int fill_circle_triangles(float r) {
    return std::clamp(static_cast<int>(r * 0.8f), 12, 64);
}
int stroke_circle_segments(float r) {
    return std::clamp(static_cast<int>(r), 8, 96);
}
// The sweep is a fraction of a full turn, not radians: radius 100 over a quarter turn (0.25) gives
// 25 chords.
int arc_segments(float r, float sweep) {
    return std::clamp(static_cast<int>(r * sweep), 8, 96);
}

int OverlayBase::drawable_width() const {
    return backend_->last_presentation.drawable_w;
}
int OverlayBase::drawable_height() const {
    return backend_->last_presentation.drawable_h;
}

OverlayGameRect OverlayBase::game_rect() const {
    const PresentLayout& l = backend_->last_presentation.layout;
    return OverlayGameRect{l.x, l.y, l.w, l.h, l.scale};
}

int OverlayBase::view_width() const {
    return backend_->surface_w;
}
int OverlayBase::view_height() const {
    return backend_->surface_h;
}
float OverlayBase::drawable_px_per_mm() const {
    return backend_->px_per_mm;
}

OverlayInsets OverlayBase::safe_insets() const {
    const int* s = backend_->safe_insets;
    return OverlayInsets{s[0], s[1], s[2], s[3]};
}

void OverlayBase::to_drawable(float x, float y, OverlaySpace space, float* out_x, float* out_y) const {
    float rx = x, ry = y;
    if (space != OverlaySpace::Drawable) {
        const PresentLayout& l = backend_->last_presentation.layout;
        const int vw = backend_->surface_w, vh = backend_->surface_h;
        // An empty layout or view has no usable mapping, and a zero view size would divide by zero
        // below, so the point collapses to the origin.
        if (l.w <= 0 || l.h <= 0 || vw <= 0 || vh <= 0) {
            rx = ry = 0.f;
        } else {
            // Scale first, then offset by the layout's corner: with a view 320 wide shown 640 wide
            // at x 100, view x 10 becomes 640 * 10 / 320 + 100 = 120.
            rx = static_cast<float>(l.w) * x / static_cast<float>(vw) + static_cast<float>(l.x);
            ry = static_cast<float>(l.h) * y / static_cast<float>(vh) + static_cast<float>(l.y);
        }
    }
    if (out_x) *out_x = rx;
    if (out_y) *out_y = ry;
}

// The width ratio alone serves lengths on both axes, which keeps circles round. A view without
// width gives 0 instead of a division by zero.
float OverlayBase::length_scale(OverlaySpace space) const {
    if (space == OverlaySpace::Drawable) return 1.f;
    const int lw = backend_->last_presentation.layout.w, vw = backend_->surface_w;
    return vw > 0 ? static_cast<float>(lw) / static_cast<float>(vw) : 0.f;
}

void SdlOverlay::thick_segment(float x1, float y1, float x2, float y2, float w, OverlayColor color) {
    const float dx = x2 - x1, dy = y2 - y1;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len == 0.f) return;
    // k makes the normal (nx, ny) half the width long, with a floor of one pixel for the whole
    // width. From (0,0) to (10,0) at width 4, k is 0.2 and the normal is (0, 2), so the quad spans
    // y -2 to 2. The zero-length return above protects this division.
    const float k = std::max(w, 1.f) / 2.f / len;
    const float nx = -dy * k, ny = dx * k;
    const SDL_Color c = to_sdl(color);
    const SDL_Vertex v[4] = {
        {{x1 + nx, y1 + ny}, c, {0, 0}},
        {{x2 + nx, y2 + ny}, c, {0, 0}},
        {{x2 - nx, y2 - ny}, c, {0, 0}},
        {{x1 - nx, y1 - ny}, c, {0, 0}},
    };
    static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer_, nullptr, v, 4, kIndices, 6);
}

void SdlOverlay::line(float x1, float y1, float x2, float y2, float thickness, OverlayColor color,
                      OverlaySpace space) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    float ax, ay, bx, by;
    to_drawable(x1, y1, space, &ax, &ay);
    to_drawable(x2, y2, space, &bx, &by);
    thick_segment(ax, ay, bx, by, thickness * length_scale(space), color);
}

void SdlOverlay::polyline(const OverlayPoint* points, uint64_t count, float thickness, OverlayColor color,
                          OverlaySpace space) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    if (!points || count < 2) return;
    const float w = thickness * length_scale(space);
    for (uint64_t i = 0; i + 1 < count; ++i) {
        float ax, ay, bx, by;
        to_drawable(points[i].x, points[i].y, space, &ax, &ay);
        to_drawable(points[i + 1].x, points[i + 1].y, space, &bx, &by);
        thick_segment(ax, ay, bx, by, w, color);
    }
    // Separate quads leave a wedge open where the line bends, so a disc covers each inner point.
    // The thickness is passed unscaled because fill_circle applies length_scale itself.
    if (count > 2)
        for (uint64_t i = 1; i + 1 < count; ++i)
            fill_circle(points[i].x, points[i].y, thickness / 2, color, space);
}

void SdlOverlay::fill_rect(float x, float y, float w, float h, float, OverlayColor color,
                           OverlaySpace space) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    float rx, ry;
    to_drawable(x, y, space, &rx, &ry);
    const float s = length_scale(space);
    const SDL_Color c = to_sdl(color);
    // A filled rectangle takes its colour from the renderer's draw colour, whereas the triangle
    // shapes carry theirs in the vertices.
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    const SDL_FRect rect{rx, ry, w * s, h * s};
    SDL_RenderFillRectF(renderer_, &rect);
}

void SdlOverlay::stroke_rect(float x, float y, float w, float h, float, float thickness, OverlayColor color,
                             OverlaySpace space) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    float x0, y0;
    to_drawable(x, y, space, &x0, &y0);
    const float s = length_scale(space);
    const float x1 = x0 + w * s, y1 = y0 + h * s;
    // The floor of 1 applies before scaling, in the caller's units: thickness 0.5 at scale 3 gives
    // 3 pixels. The edges are centred on the outline, so half of this lies outside the rectangle.
    const float t = std::max(thickness, 1.f) * s;
    thick_segment(x0, y0, x1, y0, t, color);
    thick_segment(x1, y0, x1, y1, t, color);
    thick_segment(x1, y1, x0, y1, t, color);
    thick_segment(x0, y1, x0, y0, t, color);
}

void SdlOverlay::fill_circle(float cx, float cy, float r, OverlayColor color, OverlaySpace space) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    float x, y;
    to_drawable(cx, cy, space, &x, &y);
    const float rr = r * length_scale(space);
    const int k = fill_circle_triangles(rr);
    const SDL_Color c = to_sdl(color);
    std::vector<SDL_Vertex> v;
    v.reserve(static_cast<size_t>(3 * k));
    // The fan is written as separate triangles that repeat the centre, so no index list is needed.
    // The last a1 is a full turn, which closes the disc.
    for (int i = 0; i < k; ++i) {
        const float a0 = kTwoPi * static_cast<float>(i) / static_cast<float>(k);
        const float a1 = kTwoPi * static_cast<float>(i + 1) / static_cast<float>(k);
        v.push_back({{x, y}, c, {0, 0}});
        v.push_back({{x + rr * std::cos(a0), y + rr * std::sin(a0)}, c, {0, 0}});
        v.push_back({{x + rr * std::cos(a1), y + rr * std::sin(a1)}, c, {0, 0}});
    }
    SDL_RenderGeometry(renderer_, nullptr, v.data(), static_cast<int>(v.size()), nullptr, 0);
}

// Start and sweep are in turns. Subtracting a quarter turn puts 0 at the top, and since y grows
// downwards, a positive sweep runs clockwise: start 0 with sweep 0.25 goes from (cx, cy - r) to
// (cx + r, cy).
void SdlOverlay::outline_points(float cx, float cy, float r, float thickness, float start, float sweep, int k,
                                OverlayColor color) {
    auto point = [&](int j, float* px, float* py) {
        const float a = kTwoPi * (start + static_cast<float>(j) * sweep / static_cast<float>(k)) - kHalfPi;
        *px = cx + r * std::cos(a);
        *py = cy + r * std::sin(a);
    };
    float px, py;
    point(0, &px, &py);
    for (int j = 1; j <= k; ++j) {
        float qx, qy;
        point(j, &qx, &qy);
        thick_segment(px, py, qx, qy, thickness, color);
        px = qx;
        py = qy;
    }
}

void SdlOverlay::stroke_circle(float cx, float cy, float r, float thickness, OverlayColor color,
                               OverlaySpace space) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    float x, y;
    to_drawable(cx, cy, space, &x, &y);
    const float s = length_scale(space);
    const float rr = r * s;
    // The chord count comes from the scaled radius, so smoothness follows the size on screen, not
    // the size in view units.
    outline_points(x, y, rr, thickness * s, 0.f, 1.f, stroke_circle_segments(rr), color);
}

void SdlOverlay::arc(float cx, float cy, float r, float thickness, float start, float end, OverlayColor color,
                     OverlaySpace space) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    float x, y;
    to_drawable(cx, cy, space, &x, &y);
    const float s = length_scale(space);
    const float rr = r * s;
    const float sweep = end - start;
    outline_points(x, y, rr, thickness * s, start, sweep, arc_segments(rr, sweep), color);
}

}  // namespace tarnwick
