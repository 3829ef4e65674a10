// The bind layer's branches for the console families with stores of their
// own ("psx", "n64", "nes", "genesis", "gb"/"gbc"), the per-pad profiles of
// "psx" and "n64", the NES camera keys and Zapper, and the SNES gamepad
// mapping in config.ini. The dispatch forwards to the launcher_family_*
// entry points, which return true when the profile is one of these families.
#pragma once

#include <cstdint>

struct LauncherModel;
struct LauncherPadInfo;

bool launcher_family_binds_load(LauncherModel* model);
bool launcher_family_reload_player_display(LauncherModel* model, int player);
bool launcher_family_set_button(LauncherModel* model, int player, int button, int32_t code);
bool launcher_family_set_button_slot(LauncherModel* model, int player, int button, int slot, int32_t code);
bool launcher_family_set_pad_button(LauncherModel* model, int player, int button, int kind, int code,
                                    int direction);
bool launcher_family_reset_player(LauncherModel* model, int player);

// Default name of a pad: "Controller", "Controller <guid>" for a GUID shorter
// than 8 characters, else "Controller …<last 8>".
void launcher_default_pad_name(const char* guid, char* out, int size);

// PSX (players 1-8 unless said otherwise).
void launcher_binds_hydrate_psx_pad_names(LauncherModel* model);
void launcher_binds_sync_psx_pad_sources(LauncherModel* model, const LauncherPadInfo* pads, int count);
void launcher_binds_apply_psx_pad_profile(LauncherModel* model, int player_index);
void launcher_binds_save_psx_gamepad(LauncherModel* model, int player);
void launcher_binds_rename_psx_gamepad(LauncherModel* model, int player, const char* name);
void launcher_binds_delete_psx_gamepad(LauncherModel* model, int player);
void launcher_binds_save_psx_keyboard(LauncherModel* model, int player);
void launcher_binds_prepare_psx_launch(LauncherModel* model, const LauncherPadInfo* pads, int count);
int launcher_binds_psx_known_count();
int launcher_binds_psx_known_at(int index, char* guid, int guid_size, char* name, int name_size);
int launcher_binds_psx_name_is_custom(const char* guid);

// N64.
void launcher_binds_save_n64_gamepad(LauncherModel* model, int player);
void launcher_binds_rename_n64_gamepad(LauncherModel* model, int player, const char* name);
void launcher_binds_delete_n64_gamepad(LauncherModel* model, int player);
void launcher_binds_set_field(LauncherModel* model, int player, int input, int slot, int kind, int code);

// NES.
void launcher_binds_refresh_camera(LauncherModel* model);
void launcher_binds_set_camera(LauncherModel* model, int action, int32_t code);
void launcher_binds_reset_camera(LauncherModel* model);
void launcher_binds_set_zapper(int mouse_is_zapper, int show_crosshair);

// SNES gamepad mapping in config.ini (players 1-2).
extern const char* const kSnesGamepadDefaultControls[12];
extern const int kSnesUiToGamepadConfig[12];
void snes_gamepad_read_config_order(int player_index, char names[12][48]);
void snes_gamepad_write_config_order(int player_index, const char names[12][48]);
void snes_gamepad_reset_player(int player_index);
void snes_gamepad_label(const char* name, char out[32]);
void snes_gamepad_set_button(LauncherModel* model, int player_index, int button, int kind, int code,
                             int direction);
bool snes_profile_get(const char* guid, const char* key, char* out, int size);
// The "snes" branch's pad labels of one player (1-2) from [GamepadMap].
void snes_gamepad_fill_labels(LauncherModel* model, int player);
bool launcher_binds_snes_profile_exists(LauncherModel* model, int player);
void launcher_binds_save_snes_gamepad(LauncherModel* model, int player);
void launcher_binds_rename_snes_gamepad(LauncherModel* model, int player, const char* name);
void launcher_binds_delete_snes_gamepad(LauncherModel* model, int player);
void launcher_binds_apply_snes_pad_profile(LauncherModel* model, int player);
void launcher_binds_hydrate_snes_pad_names(LauncherModel* model, const LauncherPadInfo* pads, int count);
