// The netplay pages: the mode page (view 8), the lobby list (view 3), and the
// "Ignored & Blocked" list. They talk to the host only through the netplay
// callback table; with netplay off they draw nothing.
#pragma once

#include "launcher/launcher_records.h"
#include "launcher/periphery/periphery_theme.h"

void draw_netplay_mode_page(LauncherModel* model, const PeripheryTheme& theme);
void draw_netplay(LauncherModel* model, const PeripheryTheme& theme);
bool np_mode_card(const PeripheryTheme& theme, const char* id, const char* title, const char* text,
                  float width, bool primary, bool enabled = true);
// The netplay display choice at the top of the netplay pages and the lobby:
// a combo when the host offers more than one.
void np_display_choice(LauncherModel* model);
void draw_moderation_list(LauncherModel* model, const PeripheryTheme& theme);
// Forgets the once-per-run state (tests).
void netplay_pages_reset_for_testing();
