// The launcher window's pages: the panel registry, the router that draws the
// background, header, current view and footer each frame, the dashboard and
// settings layouts, the footer with PLAY, and the game card.
#pragma once

#include "launcher/launcher_records.h"
#include "launcher/platform/launcher_images.h"
#include "launcher/ui/pick.h"
#include "launcher/ui/theme.h"

struct LauncherPanelDef {
    const char* id;
    int page;    // 0 dashboard, 1 settings, 2 controller page
    int column;  // 0 left, 1 right, 2 full width or separate
    int (*available)(const LauncherModel* model);
    void (*draw)(LauncherModel* model, const LauncherTheme* theme);
};

const LauncherPanelDef* launcher_panels_all();
const LauncherPanelDef* launcher_panel_find(const char* id);
int launcher_panel_available(const LauncherPanelDef* panel, const LauncherModel* model);
const LauncherPanelDef* find_composed(const char* const* list, const char* id, const LauncherModel* model);

void draw_ui(LauncherModel* model, const LauncherTheme& theme, float logical_width);
void draw_dashboard(LauncherModel* model, const LauncherTheme& theme, float logical_width);
void draw_settings(LauncherModel* model, const LauncherTheme& theme);
void draw_footer(LauncherModel* model, const LauncherTheme& theme);

void draw_game_panel(LauncherModel* model, const LauncherTheme& theme, bool fill_height);
PickRequest rom_pick_request(LauncherModel* model, const char* title, const char* const* patterns, int count,
                             const char* description, bool in_wizard);
void request_rom_picker(LauncherModel* model, const char* title, const char* const* patterns, int count,
                        const char* description, bool in_wizard);

extern bool g_settings_two_col;
extern bool g_game_fill_h;
extern bool g_save_fill_h;

// Pictures the panels draw (loaded by the frame loop; id 0 = not loaded).
extern LauncherTexture g_boxart, g_pad, g_pad_analog, g_pad_digital, g_brand, g_wordmark, g_cart[5], g_tpak,
    g_verdict_ok, g_verdict_warn, g_verdict_bad, g_verdict_none, g_memcard;
