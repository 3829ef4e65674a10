// The panels of the launcher's pages, each drawn by the panel registry of
// the views, and the small widgets they share with each other.
#pragma once

#include <string>

#include "launcher/launcher_records.h"
#include "launcher/ui/theme.h"

// Game and saves.
void panel_game_draw(LauncherModel* model, const LauncherTheme* theme);
void panel_save_draw(LauncherModel* model, const LauncherTheme* theme);
void panel_tpak_draw(LauncherModel* model, const LauncherTheme* theme);
// One memory-card slot card and one transfer-pak sub-card body.
void draw_memcard_slot(LauncherModel* model, const LauncherTheme& theme, int slot);
void pak_body_transfer(LauncherModel* model, const LauncherTheme& theme, int port);
int avail_save(const LauncherModel* model);
int avail_tpak(const LauncherModel* model);
void draw_save_row(LauncherModel* model, const LauncherTheme& theme);
// The disc family's verdict: headline with its icon, the disc selection of a
// multi-disc set and the checklist (serial, region, ISO header, SBI, tracks).
void draw_verdict_block(LauncherModel* model, const LauncherTheme& theme, float width);
// The game card's browse button label ("Browse For ROM", "Browse For Disc 2",
// "... / SBI") and the title of the dialog it opens.
void game_browse_texts(LauncherModel* model, char* label, size_t label_size, char* title, size_t title_size);
// The game card's line for a chosen file that is not the game: what the host
// takes and what was found.
void unrecognized_rom_detail(const LauncherModel* model, char* out, size_t size);
// The size of the battery save at path, or -1 when there is no readable file;
// *why (when given) then says what is there instead when something is ("qm1.sav
// is not a regular file (a pipe)"), and stays empty when nothing is.
long battery_save_size(const char* path, std::string* why = nullptr);
// The base name fitted into max_width: cut at the right with "…" when it is
// wider (a width of 0 or less leaves it whole).
void fit_name_right(const char* name, float max_width, char* out, int out_size);

// Settings page.
void panel_video_draw(LauncherModel* model, const LauncherTheme* theme);
void draw_display_controls(LauncherModel* model, const LauncherTheme& theme);
bool video_panel_has_optional_rows(const LauncherModel* model);
void panel_audio_draw(LauncherModel* model, const LauncherTheme* theme);
void panel_system_draw(LauncherModel* model, const LauncherTheme* theme);
void panel_hotkeys_draw(LauncherModel* model, const LauncherTheme* theme);
void panel_input_draw(LauncherModel* model, const LauncherTheme* theme);
void panel_identity_draw(LauncherModel* model, const LauncherTheme* theme);
void panel_solar_draw(LauncherModel* model, const LauncherTheme* theme);
int avail_system(const LauncherModel* model);
int avail_solar(const LauncherModel* model);
int avail_identity(const LauncherModel* model);
int avail_input(const LauncherModel* model);
void request_bios_picker(LauncherModel* model, const char* title, bool in_wizard);
// Columns of the hotkey table for an available width: clamp(width / 280, 1, 3).
int hotkey_columns(float width);
// The hotkeys the settings page lists, in index order; returns the count.
int shown_hotkeys(const LauncherModel* model, int out[18]);
// "FPS readout and A (X), ..." for the shown hotkeys whose key is also a game
// button's; empty when none is.
std::string hotkeys_sharing_buttons(const LauncherModel* model);
// Window-scale combo label: "1x" below 2, "2x".."6x", empty above 6.
const char* window_scale_label(int scale);

// Controller panel, player cards and the controller view.
void panel_controller_draw(LauncherModel* model, const LauncherTheme* theme);
void panel_controller_config_draw(LauncherModel* model, const LauncherTheme* theme);
void draw_controller_config_view(LauncherModel* model, const LauncherTheme& theme);
void draw_player_panel(LauncherModel* model, const LauncherTheme& theme, int player, float width);
void draw_source_selectables(LauncherModel* model, int player);
void pak_kind_picker(LauncherModel* model, int port, float width);
void draw_assist_tools(LauncherModel* model, const LauncherTheme& theme);
void settings_pad_label(int code, char* out, int size);
const char* settings_pad_button_label(int button);
// An assist shortcut's pad code as its table shows it: settings_pad_label,
// written "select + %s" for the disc family's codes 1-999.
void assist_pad_label(const LauncherModel* model, int code, char* out, int size);
bool assist_pad_column_available(const LauncherModel* model);
// Whether the host acts on a player's input source: the Game Boy Advance
// game reads the keyboard and a pad at once, so its host offers the choice
// only together with stick deadzones.
bool input_source_offered(const LauncherModel* model);
void draw_assist_pad_chord_hint(const LauncherModel* model, const LauncherTheme& theme);
// Under the assist shortcuts: the chord hint where the pad column shows,
// otherwise why it is hidden.
void draw_assist_pad_hint(const LauncherModel* model, const LauncherTheme& theme, bool pad_column);
// The running auto map of the controller view (-1, -1 when idle).
int controller_automap_step();
int controller_automap_player();
