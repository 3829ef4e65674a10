// The pages and dialogs the router shows only for hosts that offer netplay,
// mods, ROM patching or a disc toolchain: the mods page, the sign-in page,
// the lobby follow-up and the netplay and FMV dialogs. A host without those
// offers (every host of this edition) never reaches them.
#pragma once

#include "launcher/launcher_records.h"
#include "launcher/periphery/periphery_theme.h"
#include "launcher/ui/theme.h"

// The periphery pages' colours from the running theme.
PeripheryTheme periphery_theme_of(const LauncherTheme& theme);

// In a lobby the Lobby view shows; out of it, the Lobby view falls back to
// the lobby list.
void follow_netplay_lobby(LauncherModel* model);
// The player-name button of the netplay headers; false when not offered.
bool draw_netplay_name_button(LauncherModel* model, const LauncherTheme& theme, float right_x, float y);

void draw_mods_page(LauncherModel* model, const LauncherTheme& theme);
void draw_signin_page(LauncherModel* model, const LauncherTheme& theme);

// Dialogs, each drawn in its place in the router's order.
void draw_fmv_optimize_dialog(LauncherModel* model, const LauncherTheme& theme);
void draw_fmv_timing_dialog(LauncherModel* model, const LauncherTheme& theme);
void draw_network_settings_dialog(LauncherModel* model, const LauncherTheme& theme);
void draw_join_lobby_dialog(LauncherModel* model, const LauncherTheme& theme);
void draw_join_direct_dialog(LauncherModel* model, const LauncherTheme& theme);
void draw_moderation_dialog(LauncherModel* model, const LauncherTheme& theme);

// The footers of the Lobby and Netplay views, at the footer's button row.
void draw_lobby_footer(LauncherModel* model, const LauncherTheme& theme, float x0, float y, float width);
void draw_netplay_footer(LauncherModel* model, const LauncherTheme& theme, float x0, float y, float width);
