/*
 * Fits the emulated view to the window. compute_resize_view is pure arithmetic from drawable size
 * and limits to a view with margins around the native 240 x 160 picture. update_resize_view feeds
 * it the settings and, when the size differs, brings the window surface, picture processor, game
 * hooks, globals and frame buffer into step.
 */
#include "session/resize_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gba/ppu.h"
#include "gba/widescreen_hooks.h"
#include "session/game_hooks.h"
#include "session/session_host.h"

namespace tarnwick {

ViewGeometry compute_resize_view(int dw, int dh, const ResizeViewRule& rule) {
    ViewGeometry g;
    // Returns the native 240 x 160 without margins, and keeps a zero size away from the divisions
    // below.
    if (rule.lock_native || dw < 1 || dh < 1) return g;
    const int maxw = std::clamp<int>(rule.max_width, 240, 576);
    const int maxh = std::clamp<int>(rule.max_height, 160, 864);
    if (!rule.density) {
        // Adding dh / 2 rounds to the nearest width. A 1920 x 1080 drawable gives 284 if the
        // maximum allows it, with margins of 22 and 22.
        const int64_t tw = (int64_t{dw} * 160 + dh / 2) / dh;
        const int w = static_cast<int>(std::clamp<int64_t>(tw, 240, maxw));
        g.width = static_cast<uint32_t>(w);
        g.left = static_cast<uint32_t>(w / 2 - 120);
        g.right = g.width - 240 - g.left;
        if (w == 240) {
            // A window taller than the picture's aspect grows the view downwards.
            const int64_t th = (int64_t{dh} * 240 + dw / 2) / dw;
            // For 600 x 800 the width stays at 240 and the height becomes 320, with 80 lines above
            // and below, if the maximum allows it.
            const int h = static_cast<int>(std::clamp<int64_t>(th, 160, maxh));
            g.height = static_cast<uint32_t>(h);
            g.top = static_cast<uint32_t>(h / 2 - 80);
            g.bottom = g.height - 160 - g.top;
        }
        return g;
    }
    const double W = maxw, H = maxh;
    // The lower bounds keep m above zero whatever the settings hold.
    const double m = std::max<double>(rule.density_scale, 0.05) * std::max<double>(rule.px_per_mm, 0.25) *
                     std::max<double>(rule.view_zoom, 0.25);
    const double s = std::max(dw / W, m);
    // Drawable pixels per view pixel: large enough to keep the view within its maximum, unless
    // that would push it below 240 x 160. For 1920 x 1080, a 480 x 320 maximum and the default
    // density, s is 4 and so is scale, giving 480 x 270.
    const double scale = std::min(std::min(dw / 240.0, dh / 160.0), std::max(s, dh / H));
    const double w = std::min(std::max(std::floor(dw / scale + 0.5), 240.0), W);
    const double h = std::min(std::max(std::floor(dh / scale + 0.5), 160.0), H);
    g.width = static_cast<uint32_t>(w);
    g.height = static_cast<uint32_t>(h);
    g.left = (g.width - 240) / 2;
    g.right = g.width - 240 - g.left;
    g.top = (g.height - 160) / 2;
    g.bottom = g.height - 160 - g.top;
    return g;
}

void set_widescreen_globals(const gba::GbaPpu& ppu) {
    g_ws_extra_left = ppu.margin_left;
    g_ws_extra_right = ppu.margin_right;
    // The larger side counts when the margins differ: a view 285 wide has 22 and 23, so this is
    // 23.
    g_ws_extra = std::max(ppu.margin_left, ppu.margin_right);
    g_ws_view_width = 240 + ppu.margin_left + ppu.margin_right;
    g_ws_active = ppu.has_margins() ? 1 : 0;
}

bool update_resize_view(SessionHost& s) {
    const ResizeViewSettings& cfg = s.resize;
    int lock_native = 0, anchor_top = 0;
    if (cfg.view_policy) cfg.view_policy(&lock_native, &anchor_top);
    // Set before the early returns, so the anchor follows the policy even when the view does not
    // resize.
    s.window.set_presentation_anchor_top(anchor_top != 0);
    if (!cfg.resize_view) return false;
    int dw = 0, dh = 0;
    if (!s.window.drawable_size(&dw, &dh)) return false;
    ResizeViewRule rule;
    rule.lock_native = lock_native != 0;
    rule.density = cfg.view_density;
    rule.max_width = cfg.max_width;
    rule.max_height = cfg.max_height;
    rule.density_scale = cfg.density_scale;
    rule.px_per_mm = s.window.px_per_mm();
    rule.view_zoom = cfg.view_zoom;
    const ViewGeometry g = compute_resize_view(dw, dh, rule);
    gba::GbaPpu& ppu = s.ppu;
    if (g.width == ppu.frame_width() && g.height == ppu.frame_height()) return false;
    // The window goes first: if it refuses the size, the margins and buffer are still the old ones
    // and a later call tries again.
    if (!s.window.set_surface_size(static_cast<int>(g.width), static_cast<int>(g.height))) return false;
    ppu.set_view_margins(g.left, g.right, g.top, g.bottom);
    s.window.set_view_margins(ppu.margin_left, ppu.margin_right, ppu.margin_top, ppu.margin_bottom);
    if (s.game_hooks) s.game_hooks->view_changed();
    if (s.view_width) *s.view_width = static_cast<int32_t>(ppu.frame_width());
    // Reads the new margins, so it must follow set_view_margins; the test of g_ws_active below
    // depends on it.
    set_widescreen_globals(ppu);
    if (g_ws_active && cfg.on_widescreen_active && !s.widescreen_told) {
        s.widescreen_told = true;
        cfg.on_widescreen_active(ppu.margin_left, ppu.margin_right);
    }
    if (s.game_hooks) s.game_hooks->notify_frame_start();
    // Three bytes per pixel at the new size, cleared: 284 x 160 takes 136,320 bytes.
    s.frame_buffer.assign(size_t{ppu.frame_width()} * ppu.frame_height() * 3, 0);
    if (!s.settings.quiet) {
        std::fprintf(stderr,
                     "[tarnwick:runtime] resize-driven view: drawable=%dx%d logical=%ux%u margins=%u/%u\n", dw,
                     dh, ppu.frame_width(), ppu.frame_height(), ppu.margin_left, ppu.margin_right);
    }
    return true;
}

}  // namespace tarnwick
