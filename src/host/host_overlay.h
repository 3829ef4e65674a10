// The vector-drawing interface the game window hands out once per presented
// frame, after the game picture is drawn: to a game's host-overlay callback,
// then to the on-screen touch pad. It answers where the picture lies and draws
// filled and outlined shapes in game-view coordinates or drawable pixels.
// Callbacks must not keep the pointer past the call.
#pragma once

#include <cstdint>

namespace tarnwick {

// Red in bits 0-7, green 8-15, blue 16-23, alpha 24-31 (straight alpha).
using OverlayColor = uint32_t;

constexpr OverlayColor overlay_rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return static_cast<OverlayColor>(r) | static_cast<OverlayColor>(g) << 8 |
           static_cast<OverlayColor>(b) << 16 | static_cast<OverlayColor>(a) << 24;
}

// Any value other than Drawable is treated as View.
enum class OverlaySpace : int { View = 0, Drawable = 1 };
enum class OverlayAlign : int { Left = 0, Center = 1, Right = 2 };

struct OverlayPoint {
    float x, y;
};

struct OverlayGameRect {
    int32_t x, y, w, h, scale;
};

struct OverlayInsets {
    int32_t left, top, right, bottom;
};

class HostOverlay {
public:
    virtual ~HostOverlay() = default;
    virtual int drawable_width() const = 0;
    virtual int drawable_height() const = 0;
    virtual OverlayGameRect game_rect() const = 0;
    virtual int view_width() const = 0;
    virtual int view_height() const = 0;
    virtual float drawable_px_per_mm() const = 0;
    virtual OverlayInsets safe_insets() const = 0;
    virtual uint32_t host_ms() const = 0;
    virtual void to_drawable(float x, float y, OverlaySpace space, float* out_x, float* out_y) const = 0;
    virtual void line(float x1, float y1, float x2, float y2, float thickness, OverlayColor color,
                      OverlaySpace space) = 0;
    virtual void polyline(const OverlayPoint* points, uint64_t count, float thickness, OverlayColor color,
                          OverlaySpace space) = 0;
    virtual void fill_rect(float x, float y, float w, float h, float corner_radius, OverlayColor color,
                           OverlaySpace space) = 0;
    virtual void stroke_rect(float x, float y, float w, float h, float corner_radius, float thickness,
                             OverlayColor color, OverlaySpace space) = 0;
    virtual void fill_circle(float cx, float cy, float r, OverlayColor color, OverlaySpace space) = 0;
    virtual void stroke_circle(float cx, float cy, float r, float thickness, OverlayColor color,
                               OverlaySpace space) = 0;
    // start and end are fractions of a full turn from the top, clockwise.
    virtual void arc(float cx, float cy, float r, float thickness, float start, float end, OverlayColor color,
                     OverlaySpace space) = 0;
    virtual bool text_supported() const = 0;
    virtual void text(float x, float y, float size, OverlayColor color, const char* text, OverlayAlign align,
                      OverlaySpace space) = 0;
    virtual float text_width(const char* text, float size, OverlaySpace space) const = 0;
};

using HostOverlayCallback = void (*)(HostOverlay* overlay);

}  // namespace tarnwick
