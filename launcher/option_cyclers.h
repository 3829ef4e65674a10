// Option cyclers and labels: every settings button moves one field to its next
// allowed value through one of these, and renders it through the matching
// label, so that every panel steps, clamps and gates an option the same way.
// Labels return a constant text or a static buffer the next call overwrites.
#pragma once

#include "launcher/launcher_records.h"

int launcher_model_cycle_scale(LauncherModel* model);
void launcher_model_set_scale(LauncherModel* model, int scale);
// The returned pointer is not the caller's to free. When two labels are needed in one formatted
// line, copy the first before asking for the second, because both may end up pointing at shared
// storage.
const char* launcher_model_scale_label(const LauncherModel* model);
int launcher_model_cycle_fullscreen(LauncherModel* model);
void launcher_model_set_fullscreen(LauncherModel* model, int mode);
int launcher_model_toggle_fullscreen(LauncherModel* model);
const char* launcher_model_fullscreen_label(const LauncherModel* model);
void launcher_model_toggle_filter(LauncherModel* model);
void launcher_model_cycle_scaling_filter(LauncherModel* model);
const char* launcher_model_scaling_filter_label(const LauncherModel* model);
void launcher_model_toggle_affine_filter(LauncherModel* model);
void launcher_model_toggle_frame_blend(LauncherModel* model);
void launcher_model_set_run_ahead(LauncherModel* model, int frames);
void launcher_model_toggle_widescreen(LauncherModel* model);
void launcher_model_toggle_adaptive_view(LauncherModel* model);
void launcher_model_cycle_view_mode(LauncherModel* model);
const char* launcher_model_view_mode_label(const LauncherModel* model);
void launcher_model_cycle_aspect(LauncherModel* model);
const char* launcher_model_aspect_label(const LauncherModel* model);
// The type is an argument instead of being read from the model, so a caller can ask about a choice
// before making it.
bool launcher_model_aspect_offered(const LauncherModel* model, int type);
void launcher_model_cycle_display_layout(LauncherModel* model);
const char* launcher_model_display_layout_label(const LauncherModel* model);
// The step is signed, so one function serves both directions, unlike the cyclers that take only
// the model and have a single way to move.
int launcher_model_ws_cells_delta(LauncherModel* model, int delta);
const char* launcher_model_ws_cells_label(const LauncherModel* model);
void launcher_model_cycle_freq(LauncherModel* model);
const char* launcher_model_freq_label(const LauncherModel* model);
void launcher_model_volume_delta(LauncherModel* model, int delta);
// The device is picked by name, not by a position in a list, so the choice does not depend on the
// order in which devices are enumerated.
void launcher_model_set_audio_device(LauncherModel* model, const char* name);
const char* launcher_model_audio_device_label(const LauncherModel* model);
void launcher_model_cycle_window_size(LauncherModel* model);
const char* launcher_model_window_size_label(const LauncherModel* model);
void launcher_model_cycle_supersampling(LauncherModel* model);
const char* launcher_model_supersampling_label(const LauncherModel* model);
void launcher_model_cycle_aa(LauncherModel* model);
const char* launcher_model_aa_label(const LauncherModel* model);
void launcher_model_toggle_texture_filter(LauncherModel* model);
const char* launcher_model_texture_filter_label(const LauncherModel* model);
void launcher_model_cycle_fmv_filter(LauncherModel* model);
const char* launcher_model_fmv_filter_label(const LauncherModel* model);
void launcher_model_set_shader_path(LauncherModel* model, const char* path);
void launcher_model_clear_shader_path(LauncherModel* model);
int launcher_model_toggle_geometry_correction(LauncherModel* model);
// Takes the model as const, so a panel can ask on each redraw without disturbing the stored
// setting.
bool launcher_model_geometry_correction_inert(const LauncherModel* model);
void launcher_model_toggle_perspective_texturing(LauncherModel* model);
int launcher_model_cycle_screen_kind(LauncherModel* model);
const char* launcher_model_screen_kind_label(const LauncherModel* model);
void launcher_model_toggle_scanlines(LauncherModel* model);
void launcher_model_set_scanline_strength_pct(LauncherModel* model, int pct);
// Reads in the same unit the setter above takes, so a slider can start from this value and hand
// its new position straight back.
int launcher_model_scanline_strength_pct(const LauncherModel* model);
int launcher_model_toggle_frame_interp(LauncherModel* model);
void launcher_model_cycle_interp_fps(LauncherModel* model);
const char* launcher_model_interp_fps_label(const LauncherModel* model);
void launcher_model_toggle_spu_hq(LauncherModel* model);
void launcher_model_toggle_rewind_enabled(LauncherModel* model);
void launcher_model_cycle_rewind_depth(LauncherModel* model);
const char* launcher_model_rewind_depth_label(const LauncherModel* model);
void launcher_model_cycle_rewind_interval(LauncherModel* model);
const char* launcher_model_rewind_interval_label(const LauncherModel* model);
// The mode is an int, not a bool, so this setter can name a state directly where the cycle and
// toggle calls move on from the current one.
void launcher_model_set_vsync(LauncherModel* model, int mode);
void launcher_model_cycle_vsync(LauncherModel* model);
void launcher_model_toggle_vsync(LauncherModel* model);
const char* launcher_model_vsync_label(const LauncherModel* model);
int launcher_model_toggle_skip_fmv(LauncherModel* model);
int launcher_model_toggle_turbo_loads(LauncherModel* model);
void launcher_model_cycle_language(LauncherModel* model);
const char* launcher_model_language_label(const LauncherModel* model);
int launcher_model_cycle_deadzone_pct(LauncherModel* model);
const char* launcher_model_deadzone_pct_label(const LauncherModel* model);

bool launcher_model_renderer_offered(const LauncherModel* model);
// The count is asked of the model, so an index is meaningful only against that model's list. Ask
// again after the model changes instead of keeping an old count or index.
int launcher_model_renderer_count(const LauncherModel* model);
const char* launcher_model_renderer_label_at(const LauncherModel* model, int i);
const char* launcher_model_renderer_label(const LauncherModel* model);
const char* launcher_model_renderer_id(const LauncherModel* model);
const char* launcher_model_renderer_note(const LauncherModel* model);
void launcher_model_set_renderer(LauncherModel* model, int i);
// Selects by text id instead of by index, which suits a value that has to outlive the current
// order of the list.
void launcher_model_set_renderer_id(LauncherModel* model, const char* id);
void launcher_model_toggle_renderer(LauncherModel* model);
void launcher_model_apply_renderer_settings(LauncherModel* model);

bool launcher_model_can_restore_defaults(const LauncherModel* model);
// Restoring takes two steps: a request, then either the restore or the cancel. No token passes
// between the calls, so whatever is pending has to live in the model, and the same model must be
// given to each of them.
void launcher_model_request_restore_defaults(LauncherModel* model);
void launcher_model_restore_defaults(LauncherModel* model);
void launcher_model_cancel_restore_defaults(LauncherModel* model);
