// The window's implementation of HostOverlay: geometry answers from the
// window's state as the current present left it, shapes drawn with the SDL
// renderer as untextured triangles. No text support.
#pragma once

#include "host/host_window_backend.h"

namespace tarnwick {

class OverlayBase : public HostOverlay {
public:
    OverlayBase(const HostWindow::Backend* backend, uint32_t host_ms)
        : backend_(backend), host_ms_(host_ms) {}

    int drawable_width() const override;
    int drawable_height() const override;
    OverlayGameRect game_rect() const override;
    int view_width() const override;
    int view_height() const override;
    float drawable_px_per_mm() const override;
    OverlayInsets safe_insets() const override;
    uint32_t host_ms() const override { return host_ms_; }
    void to_drawable(float x, float y, OverlaySpace space, float* out_x, float* out_y) const override;

protected:
    // Factor applied to lengths given in `space`.
    float length_scale(OverlaySpace space) const;

    const HostWindow::Backend* backend_;
    uint32_t host_ms_;
};

class SdlOverlay final : public OverlayBase {
public:
    SdlOverlay(SDL_Renderer* renderer, const HostWindow::Backend* backend, uint32_t host_ms)
        : OverlayBase(backend, host_ms), renderer_(renderer) {}
    ~SdlOverlay() override = default;

    void line(float x1, float y1, float x2, float y2, float thickness, OverlayColor color,
              OverlaySpace space) override;
    void polyline(const OverlayPoint* points, uint64_t count, float thickness, OverlayColor color,
                  OverlaySpace space) override;
    void fill_rect(float x, float y, float w, float h, float corner_radius, OverlayColor color,
                   OverlaySpace space) override;
    void stroke_rect(float x, float y, float w, float h, float corner_radius, float thickness,
                     OverlayColor color, OverlaySpace space) override;
    void fill_circle(float cx, float cy, float r, OverlayColor color, OverlaySpace space) override;
    void stroke_circle(float cx, float cy, float r, float thickness, OverlayColor color,
                       OverlaySpace space) override;
    void arc(float cx, float cy, float r, float thickness, float start, float end, OverlayColor color,
             OverlaySpace space) override;
    bool text_supported() const override { return false; }
    void text(float, float, float, OverlayColor, const char*, OverlayAlign, OverlaySpace) override {}
    float text_width(const char*, float, OverlaySpace) const override { return 0.f; }

private:
    // A segment of width max(w, 1) between two drawable points.
    void thick_segment(float x1, float y1, float x2, float y2, float w, OverlayColor color);
    void outline_points(float cx, float cy, float r, float thickness, float start, float sweep, int k,
                        OverlayColor color);

    SDL_Renderer* renderer_;
};

// Segment counts of the round shapes for a radius in drawable pixels.
int fill_circle_triangles(float r);
int stroke_circle_segments(float r);
int arc_segments(float r, float sweep);

}  // namespace tarnwick
