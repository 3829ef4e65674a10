// The bind layer: the one place through which the launcher reads and changes
// input bindings. Each operation looks at the active profile, forwards the
// change to that family's store and rewrites the model's display labels, so
// the front end only ever draws strings.
#pragma once

#include <cstdint>

#include "launcher/bind_records_min.h"

// The host's config.ini and bind-file paths, held (not copied) from
// launcher_binds_load until the launcher closes.
extern const char* g_launcher_config_path;
extern const char* g_launcher_keybinds_path;

// Profile button -> keybinds.ini row.
extern const unsigned kGbaKbIndex[10];
extern const unsigned kKbIndexSnes[12];
extern const char* const kMouseNames[5];

void launcher_binds_load(LauncherModel* model, const char* config_path, const char* keybinds_path);
void launcher_binds_refresh(LauncherModel* model);
void reload_player_display(LauncherModel* model, int player);
void launcher_binds_set_button(LauncherModel* model, int player, int button, int32_t code);
void launcher_binds_set_button_slot(LauncherModel* model, int player, int button, int slot, int32_t code);
void launcher_binds_set_pad_button(LauncherModel* model, int player, int button, int kind, int code,
                                   int direction);
void launcher_binds_reset_player(LauncherModel* model, int player);

// Display text of a bind code: "(unbound)" for 0 or a nameless scancode,
// "Mouse1".."Mouse5" for 513-517, else SDL's scancode name.
const char* launcher_bind_key_label(int32_t code);
