// Input and capture actions: each player's input source, pad mode and
// deadzone, the mouse and motion options, the capture of a key or pad code for
// a binding (and the PlayStation map-all sequence), the binding resets and the
// skip-launcher request.
#pragma once

#include "launcher/launcher_records.h"

// Player is zero-based and clamped to 0-7. pad_id, name and guid matter only for source 2; null
// texts are allowed.
void launcher_model_set_source(LauncherModel* model, int player, int source, int pad_id, const char* name,
                               const char* guid);
int launcher_model_cycle_player_src(LauncherModel* model, int player);
// Does nothing unless the model offers both pad modes and analog; only the first two players have
// a mode.
void launcher_model_set_pad_mode(LauncherModel* model, int player, int mode);
// Gives 12 without a profile and 0 without a model.
int launcher_model_active_button_count(const LauncherModel* model, int player);
void launcher_model_set_mouse_source(LauncherModel* model, int on);
void launcher_model_set_mouse_sensitivity(LauncherModel* model, float sensitivity);
void launcher_model_toggle_mouse_invert_x(LauncherModel* model);
void launcher_model_toggle_mouse_invert_y(LauncherModel* model);
void launcher_model_set_mouse_bind(LauncherModel* model, int button, int action);
void launcher_model_set_gyro_sensitivity(LauncherModel* model, float sensitivity);
void launcher_model_set_deadzone(LauncherModel* model, int player, int pct);
void launcher_model_deadzone_delta(LauncherModel* model, int player, int delta);

// The begin functions for buttons return 1 when the capture started. Call a set_captured function
// next, then cancel or advance.
int launcher_model_begin_capture(LauncherModel* model, int button);
int launcher_model_begin_capture_slot(LauncherModel* model, int button, int slot);
int launcher_model_begin_pad_capture(LauncherModel* model, int button);
void launcher_model_begin_assist_capture(LauncherModel* model, int action, bool pad);
void launcher_model_set_captured_key(LauncherModel* model, int code);
void launcher_model_set_captured_pad(LauncherModel* model, int code);
void launcher_model_cancel_capture(LauncherModel* model);
// Works only for the profile whose id is "psx". After each stored code, call
// launcher_model_map_all_advance until capture.map_all is false.
void launcher_model_begin_map_all(LauncherModel* model);
void launcher_model_map_all_advance(LauncherModel* model);
// Takes 0-17, the index launcher_binds_set_hotkey expects; larger values are ignored.
void launcher_model_begin_hk_capture(LauncherModel* model, unsigned index);
void launcher_model_cancel_hk_capture(LauncherModel* model);
void launcher_model_begin_camera_capture(LauncherModel* model, unsigned action);
void launcher_model_cancel_camera_capture(LauncherModel* model);

// Needs both allow_bind_edit and loaded defaults; otherwise the bindings stay.
void launcher_model_reset_player_bindings(LauncherModel* model, int player);
void launcher_model_reset_assist_bindings(LauncherModel* model);

void launcher_model_request_skip_toggle(LauncherModel* model);
void launcher_model_skip_confirm(LauncherModel* model);
void launcher_model_skip_cancel(LauncherModel* model);

// The text may point into the model, so use or copy it before the model changes.
const char* launcher_model_player_src_label(const LauncherModel* model, int player);
