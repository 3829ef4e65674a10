// The view that follows the window's shape and the widescreen globals the
// renderer reads.
#pragma once

#include <cstdint>

namespace gba {
class GbaPpu;
}

namespace tarnwick {

struct SessionHost;

// What the view rule needs besides the drawable size.
struct ResizeViewRule {
    bool lock_native = false;
    bool density = false;  // the density rule instead of the plain aspect rule
    uint16_t max_width = 240;
    uint16_t max_height = 160;
    float density_scale = 0.3f;
    float px_per_mm = 3.7795277f;
    float view_zoom = 1.0f;
};

struct ViewGeometry {
    uint32_t width = 240, height = 160;
    uint32_t left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const ViewGeometry&) const = default;
};

// The view size for a drawable of dw x dh pixels.
ViewGeometry compute_resize_view(int dw, int dh, const ResizeViewRule& rule);

// Writes g_ws_extra_left/right, g_ws_extra, g_ws_view_width and g_ws_active
// from the picture processor's margins.
void set_widescreen_globals(const gba::GbaPpu& ppu);

// Per-game callbacks and limits the resize-driven view uses.
struct ResizeViewSettings {
    bool resize_view = false;
    bool view_density = false;
    float view_zoom = 1.0f;
    uint16_t max_width = 240;
    uint16_t max_height = 160;
    float density_scale = 0.3f;
    void (*view_policy)(int* lock_native, int* anchor_top) = nullptr;
    void (*on_widescreen_active)(uint32_t left, uint32_t right) = nullptr;
};

// Lets the view follow the window; true when it changed the view.
bool update_resize_view(SessionHost& s);

}  // namespace tarnwick
