// The launcher's look: the palette chosen from the console family, the GUI
// style made from it, the small widgets every page shares, and where the
// launcher's pictures and fonts are looked up.
#pragma once

#include <string>

#include "launcher/platform/launcher_images.h"

struct LauncherColor {
    float r, g, b, a;
};

struct LauncherTheme {
    LauncherColor bg, bg_mid, surface, surface_raised, control, control_hover, border, accent, accent_deep,
        on_accent, highlight, text, text_dim, ok, warn, focus, scanline;
    float radius_small, gap_small, gap, pad, radius, radius_large, row_tall, font_px, focus_width;
    bool scanlines;
};

// The running window's theme (set by the frame loop).
extern const LauncherTheme* g_th;

// The palette for a host's system id ("gba", "psx", ...); null or unknown
// gives the default palette.
LauncherTheme launcher_theme_for_system(const char* system_id);
// Installs the theme as the GUI library's style (dark defaults underneath).
void launcher_theme_apply_style(const LauncherTheme& theme);

bool neon_cta(const char* id, const char* label, float width, float height, bool enabled, bool play_arrow);
void eyebrow_tracked(const char* text);
void state_mark(bool ok, const LauncherTheme& theme);
void elide_left(const char* text, float width, char* out, int out_size);
void image_fit(const LauncherTexture& texture, float max_w, float max_h);
// The path of a launcher asset: absolute names unchanged, others beside the program.
std::string asset(const char* name);
