/*
 * Steps, sets and names the launcher's display, audio, rewind and renderer options. The changing
 * functions write straight into model->settings and store nothing on disk; the label functions
 * read the same fields back and mostly turn stray values into a sensible text instead of
 * correcting them. Many options act only when the model's matching offer flag is set, and every
 * exported function accepts a null model. Labels containing numbers live in a static buffer per
 * function, so the next call to that function overwrites the text. The renderer is held as both an
 * index and an id, which launcher_model_apply_renderer_settings brings into line.
 */
#include "launcher/option_cyclers.h"

#include <cstdio>
#include <cstring>

#include "launcher/clamp.h"

namespace {

using launcher::clamp;

const char* const kNames[3] = {"Off", "Borderless", "Exclusive"};
// Indexed by aspect_index when the host gives a mask instead of a named list. Bit 0 of the mask
// allows entry 1 and bit 1 allows entry 2; entry 0 needs no bit.
const char* const kLabels[3] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
// The rewind intervals, searched by both the cycler and its label, so a value added here reaches
// both. The loops in the cycler use the literal 6 and must change with the length.
const int opts[6] = {1, 4, 8, 12, 15, 30};
// The 0 entry is a real choice, shown as "Display refresh", and not an end marker.
const int kInterpFpsTable[6] = {0, 90, 120, 144, 165, 240};

// Any non-zero value counts as on and becomes 0, so a stray 7 in the settings is back to 0 or 1
// after one flip.
void flip(int32_t& v) {
    v = v ? 0 : 1;
}

bool allows_16_9(const LauncherModel* m) {
    return (m->aspect_mask & 1) != 0;
}
bool allows_21_9(const LauncherModel* m) {
    return (m->aspect_mask & 2) != 0;
}

bool has_renderer_ids(const LauncherModel* m) {
    return m->renderer_ids != nullptr;
}
bool has_renderer_labels(const LauncherModel* m) {
    return m->renderer_labels && m->renderer_count > 0;
}

// Requires a non-null renderer_ids and a renderer_index already inside the list, since neither is
// checked here. Callers set the index first and then call this, so that index and id name the same
// entry. A null entry gives an empty id.
void set_renderer_id_from_list(LauncherModel* m) {
    const char* id = m->renderer_ids[m->settings.renderer_index];
    lm_copy_text(m->settings.renderer_id, id ? id : "");
}

}  // namespace

// A scale of 6 or more wraps to 1, so a hand-written 8 that launcher_model_set_scale kept is lost
// on the first step.
int launcher_model_cycle_scale(LauncherModel* model) {
    if (!model) return 0;
    int& s = model->settings.window_scale;
    s = s >= 6 ? 1 : s + 1;
    return s;
}

void launcher_model_set_scale(LauncherModel* model, int scale) {
    // One range for every reader: the launcher offers 1x-6x, but a larger
    // scale written by hand (up to 9) is kept rather than cut down.
    if (model) model->settings.window_scale = clamp(scale, 1, 9);
}

const char* launcher_model_scale_label(const LauncherModel* model) {
    static char buf[16];
    const int v = model && model->settings.window_scale >= 1 ? model->settings.window_scale : 1;
    std::snprintf(buf, sizeof buf, "%dx", v);
    return buf;
}

// A negative mode steps to 1, not 0, because the label already shows it as "Off" and the step has
// to change something visible.
int launcher_model_cycle_fullscreen(LauncherModel* model) {
    if (!model) return 0;
    int& f = model->settings.fullscreen;
    f = f < 0 ? 1 : (f >= 2 ? 0 : f + 1);
    return f;
}

void launcher_model_set_fullscreen(LauncherModel* model, int mode) {
    if (model) model->settings.fullscreen = clamp(mode, 0, 2);
}

// Switches between off and borderless. Exclusive counts as on, so it goes to off, and the next
// toggle gives borderless, not exclusive.
int launcher_model_toggle_fullscreen(LauncherModel* model) {
    if (!model) return 0;
    model->settings.fullscreen = model->settings.fullscreen == 0 ? 1 : 0;
    return model->settings.fullscreen;
}

const char* launcher_model_fullscreen_label(const LauncherModel* model) {
    return kNames[model ? clamp(model->settings.fullscreen, 0, 2) : 0];
}

void launcher_model_toggle_filter(LauncherModel* model) {
    if (!model) return;
    flip(model->settings.linear_filter);
    // Linear and sharp fractional are rival choices for one scaling filter, so turning linear on
    // drops the other. Turning linear off leaves sharp fractional as it was.
    if (model->settings.linear_filter && model->offer_sharp_fractional) model->settings.sharp_fractional = 0;
}

// Runs Nearest, Linear, Sharp fractional and back to Nearest, using two flags of which at most one
// stays set. Sharp fractional is tested first, as in the label, so if both flags arrive set the
// step starts from the name on screen.
void launcher_model_cycle_scaling_filter(LauncherModel* model) {
    if (!model || !model->offer_sharp_fractional) return;
    RecompLauncherCSettings& s = model->settings;
    if (s.sharp_fractional) {
        s.sharp_fractional = 0;
        s.linear_filter = 0;
    } else if (s.linear_filter) {
        s.linear_filter = 0;
        s.sharp_fractional = 1;
    } else {
        s.linear_filter = 1;
    }
}

const char* launcher_model_scaling_filter_label(const LauncherModel* model) {
    if (!model) return "Nearest";
    if (model->settings.sharp_fractional) return "Sharp fractional";
    return model->settings.linear_filter ? "Linear" : "Nearest";
}

void launcher_model_toggle_affine_filter(LauncherModel* model) {
    if (model && model->offer_affine_filter) flip(model->settings.affine_filter);
}

void launcher_model_toggle_frame_blend(LauncherModel* model) {
    if (model && model->offer_frame_blend) flip(model->settings.frame_blend);
}

void launcher_model_set_run_ahead(LauncherModel* model, int frames) {
    if (model && model->offer_run_ahead) model->settings.run_ahead = clamp(frames, 0, 4);
}

void launcher_model_toggle_widescreen(LauncherModel* model) {
    if (model && model->offer_widescreen) flip(model->settings.widescreen);
}

void launcher_model_toggle_adaptive_view(LauncherModel* model) {
    if (model && model->offer_adaptive_view) flip(model->settings.adaptive_view);
}

// Steps through one list built from whichever source the host gives: named aspects first, then the
// aspect mask, then the plain widescreen flag. Adaptive, where offered, is the last stop in each.
// With three named aspects the order is 0, 1, 2, adaptive, 0.
void launcher_model_cycle_view_mode(LauncherModel* model) {
    if (!model) return;
    RecompLauncherCSettings& s = model->settings;
    const bool adaptive_on = s.adaptive_view != 0;
    if (model->aspect_count > 0) {
        // Leaving adaptive restarts at the first aspect. The index still holds the last fixed one
        // from before adaptive was entered, and stepping from there would run past the end and
        // turn adaptive on again.
        if (adaptive_on && model->offer_adaptive_view) {
            s.adaptive_view = 0;
            s.aspect_index = 0;
            return;
        }
        const int next = s.aspect_index + 1;
        // The lower bound catches a negative stored index: -5 gives -4, which must not be kept as
        // an index, so it takes the same way out as the end of the list.
        if (next >= 0 && next < model->aspect_count) {
            s.aspect_index = next;
        } else if (model->offer_adaptive_view) {
            s.adaptive_view = 1;
        } else {
            s.aspect_index = 0;
        }
        return;
    }
    if (model->aspect_mask) {
        if (adaptive_on && model->offer_adaptive_view) {
            s.adaptive_view = 0;
            s.aspect_index = 0;
            return;
        }
        const int next = s.aspect_index + 1;
        // Finds the next allowed aspect after the current one, with -1 for none left. With only
        // 21:9 allowed and index 0, next is 1, the 16:9 test fails and the second test picks 2.
        // From 2, next is 3 and both tests fail, so the cycle moves to adaptive or back to 0.
        int chosen = -1;
        if (next <= 1 && allows_16_9(model)) {
            chosen = 1;
        } else if (next <= 2 && allows_21_9(model)) {
            chosen = 2;
        }
        if (chosen >= 0) {
            s.aspect_index = chosen;
        } else if (model->offer_adaptive_view) {
            s.adaptive_view = 1;
        } else {
            s.aspect_index = 0;
        }
        return;
    }
    // Without aspects the order is Native, 16:9 fixed, Adaptive, Native. Each branch that turns
    // one flag on makes sure the other is off, and a view that is not offered is passed over.
    if (adaptive_on && model->offer_adaptive_view) {
        s.adaptive_view = 0;
        s.widescreen = 0;
    } else if (model->offer_widescreen && !s.widescreen) {
        s.widescreen = 1;
    } else if (model->offer_adaptive_view) {
        s.widescreen = 0;
        s.adaptive_view = 1;
    } else {
        s.widescreen = 0;
    }
}

const char* launcher_model_view_mode_label(const LauncherModel* model) {
    if (!model) return "Native";
    const RecompLauncherCSettings& s = model->settings;
    // Tested before the aspects because aspect_index keeps its old value while adaptive is on and
    // would otherwise name a view that is not in use.
    if (model->offer_adaptive_view && s.adaptive_view) return "Adaptive";
    if (model->aspect_count > 0) {
        const char* name = model->aspect_names[clamp(s.aspect_index, 0, model->aspect_count - 1)];
        return name ? name : "";
    }
    if (model->aspect_mask) return kLabels[clamp(s.aspect_index, 0, 2)];
    return s.widescreen ? "16:9 fixed" : "Native";
}

// Unlike launcher_model_cycle_view_mode this steps the aspect alone and leaves the adaptive flag
// untouched.
void launcher_model_cycle_aspect(LauncherModel* model) {
    if (!model) return;
    RecompLauncherCSettings& s = model->settings;
    // With adaptive view on, the aspect is locked in both fullscreen modes but can still be
    // changed in a window.
    if (model->offer_adaptive_view && s.adaptive_view && s.fullscreen != 0) return;
    if (model->aspect_count > 0) {
        const int idx = s.aspect_index < 0 ? 0 : s.aspect_index;
        // The modulo also pulls in an index that is too large: with 3 aspects, a stored 7 gives 8
        // % 3 = 2.
        s.aspect_index = (idx + 1) % model->aspect_count;
        return;
    }
    if (!model->aspect_mask) return;
    const int next = (clamp(s.aspect_index, 0, 2) + 1) % 3;
    // An aspect the mask refuses is skipped, not landed on. With 16:9 refused and 21:9 allowed, 0
    // goes to 2 and then back to 0; with only 16:9 allowed, 1 goes straight back to 0.
    if (next == 1) {
        s.aspect_index = allows_16_9(model) ? 1 : (allows_21_9(model) ? 2 : 0);
    } else if (next == 2) {
        s.aspect_index = allows_21_9(model) ? 2 : 0;
    } else {
        s.aspect_index = 0;
    }
}

const char* launcher_model_aspect_label(const LauncherModel* model) {
    if (!model) return kLabels[0];
    if (model->aspect_count > 0) {
        const char* name =
            model->aspect_names[clamp(model->settings.aspect_index, 0, model->aspect_count - 1)];
        return name ? name : "";
    }
    return kLabels[clamp(model->settings.aspect_index, 0, 2)];
}

// Type uses the numbering of aspect_index in mask mode. 4:3 is offered whatever the mask says;
// unknown types are not offered.
bool launcher_model_aspect_offered(const LauncherModel* model, int type) {
    if (!model) return false;
    if (type == 0) return true;
    if (type == 1) return allows_16_9(model);
    if (type == 2) return allows_21_9(model);
    return false;
}

void launcher_model_cycle_display_layout(LauncherModel* model) {
    if (!model || model->layout_count <= 0) return;
    // Clamping first means a stale index counts as the nearest real layout, the one the label
    // shows, and the step goes on from there.
    const int idx = clamp(model->settings.layout_index, 0, model->layout_count - 1);
    model->settings.layout_index = (idx + 1) % model->layout_count;
}

const char* launcher_model_display_layout_label(const LauncherModel* model) {
    if (!model || model->layout_count <= 0) return "Default";
    const char* name = model->layout_names[clamp(model->settings.layout_index, 0, model->layout_count - 1)];
    return name ? name : "Default";
}

int launcher_model_ws_cells_delta(LauncherModel* model, int delta) {
    if (!model || !model->profile || !model->profile->ws_cells) return 0;
    // A stored 0 means not set and counts as 8, so a delta of 1 gives 9. The lower clamp of 1
    // keeps stepping from ever returning to the unset value.
    const int v = model->settings.ws_cells == 0 ? 8 : model->settings.ws_cells;
    model->settings.ws_cells = clamp(v + delta, 1, 16);
    return model->settings.ws_cells;
}

const char* launcher_model_ws_cells_label(const LauncherModel* model) {
    static char buf[16];
    int v = model ? model->settings.ws_cells : 0;
    v = v == 0 ? 8 : clamp(v, 1, 16);
    std::snprintf(buf, sizeof buf, "%d cells", v);
    return buf;
}

void launcher_model_cycle_freq(LauncherModel* model) {
    if (!model) return;
    int& r = model->settings.audio_rate;
    switch (r) {
        case 32000:
            r = 44100;
            break;
        case 44100:
            r = 48000;
            break;
        case 48000:
            r = 32040;
            break;
        // Closes the cycle from 32040 back to 32000 and also takes in any unknown rate.
        default:
            r = 32000;
            break;
    }
}

const char* launcher_model_freq_label(const LauncherModel* model) {
    static char buf[16];
    std::snprintf(buf, sizeof buf, "%d Hz", model ? model->settings.audio_rate : 0);
    return buf;
}

void launcher_model_volume_delta(LauncherModel* model, int delta) {
    if (model) model->settings.volume_pct = clamp(model->settings.volume_pct + delta, 0, 100);
}

void launcher_model_set_audio_device(LauncherModel* model, const char* name) {
    if (model) lm_copy_text(model->settings.audio_device, name);
}

const char* launcher_model_audio_device_label(const LauncherModel* model) {
    if (!model || !model->settings.audio_device[0]) return "(system default)";
    return model->settings.audio_device;
}

void launcher_model_cycle_window_size(LauncherModel* model) {
    if (!model) return;
    int& w = model->settings.window_width;
    switch (w) {
        case 960:
            w = 1280;
            break;
        case 1280:
            w = 1600;
            break;
        case 1600:
            w = 1920;
            break;
        case 1920:
            w = 960;
            break;
        // Zero or negative widths are labelled as 960, so 1280 is the step that follows what is
        // shown. Other unlisted widths restart here too.
        default:
            w = 1280;
            break;
    }
}

const char* launcher_model_window_size_label(const LauncherModel* model) {
    static char buf[32];
    const int w = model && model->settings.window_width > 0 ? model->settings.window_width : 960;
    const int a = model ? model->settings.aspect_index : 0;
    // Derives the height from the width in whole numbers, rounding down. A width of 1280 gives 960
    // at index 0, 720 at index 1 and 11520 / 21 = 548 at index 2 or above.
    const int h = a <= 0 ? w * 3 / 4 : (a == 1 ? w * 9 / 16 : w * 9 / 21);
    std::snprintf(buf, sizeof buf, "%d × %d", w, h);
    return buf;
}

void launcher_model_cycle_supersampling(LauncherModel* model) {
    if (!model) return;
    int& v = model->settings.supersampling;
    // Zero and below is labelled "1x", so it steps to 2 just as 1 does. From 4 upwards it wraps to
    // 1.
    v = v <= 0 ? 2 : (v >= 4 ? 1 : v + 1);
}

const char* launcher_model_supersampling_label(const LauncherModel* model) {
    static char buf[24];
    const int v = model ? model->settings.supersampling : 1;
    if (v > 1) {
        std::snprintf(buf, sizeof buf, "%dx", v > 4 ? 4 : v);
        return buf;
    }
    return "1x";
}

void launcher_model_cycle_aa(LauncherModel* model) {
    if (!model) return;
    int& v = model->settings.antialiasing;
    // Runs 0, 2, 4, 8 and back to 0. Any other value goes to 0, since it has no place in the
    // order.
    v = v == 0 ? 2 : (v == 2 ? 4 : (v == 4 ? 8 : 0));
}

const char* launcher_model_aa_label(const LauncherModel* model) {
    switch (model ? model->settings.antialiasing : 0) {
        case 0:
            return "Off";
        case 2:
            return "2x";
        case 4:
            return "4x";
        case 8:
            return "8x";
        // An unlisted sample count, such as 3, still means the option is not off, so it gets a
        // plain "On".
        default:
            return "On";
    }
}

void launcher_model_toggle_texture_filter(LauncherModel* model) {
    if (model) flip(model->settings.texture_filter);
}

const char* launcher_model_texture_filter_label(const LauncherModel* model) {
    return model && model->settings.texture_filter ? "Bilinear" : "Nearest";
}

void launcher_model_cycle_fmv_filter(LauncherModel* model) {
    if (!model || !model->offer_fmv_filter) return;
    int& v = model->settings.fmv_filter;
    // Values outside 1 to 4 are labelled "Bicubic", the last entry, so they wrap to 1 exactly as 4
    // does.
    v = v < 1 || v >= 4 ? 1 : v + 1;
}

const char* launcher_model_fmv_filter_label(const LauncherModel* model) {
    switch (model ? model->settings.fmv_filter : 4) {
        case 1:
            return "Nearest";
        case 2:
            return "Bilinear";
        case 3:
            return "Sharp";
        default:
            return "Bicubic";
    }
}

// Choosing a shader also switches the output method and renderer, so one call can change four
// settings. An empty path only clears the path. launcher_model_clear_shader_path does not bring
// the earlier output method or renderer back.
void launcher_model_set_shader_path(LauncherModel* model, const char* path) {
    if (!model || !model->offer_shader) return;
    lm_copy_text(model->settings.shader_path, path);
    if (!model->settings.shader_path[0]) return;
    model->settings.output_method = 2;
    model->settings.renderer_index = 1;
    // The id must match the index forced to 1 above. It is taken from the second list entry when
    // there is one and emptied otherwise, so no id of the earlier renderer stays behind.
    const bool second = model->renderer_ids && model->renderer_count > 1 && model->renderer_ids[1];
    lm_copy_text(model->settings.renderer_id, second ? model->renderer_ids[1] : "");
}

void launcher_model_clear_shader_path(LauncherModel* model) {
    if (model && model->offer_shader) model->settings.shader_path[0] = '\0';
}

int launcher_model_toggle_geometry_correction(LauncherModel* model) {
    if (!model) return 0;
    flip(model->settings.geometry_correction);
    return model->settings.geometry_correction;
}

// True when geometry correction is switched on while supersampling is below 2.
bool launcher_model_geometry_correction_inert(const LauncherModel* model) {
    return model && model->settings.geometry_correction && model->settings.supersampling < 2;
}

void launcher_model_toggle_perspective_texturing(LauncherModel* model) {
    if (model) flip(model->settings.perspective_texturing);
}

namespace {

// The 4 is the number of built-in names that the label falls back to; the label's own clamp of 0
// to 3 must agree with it. The test here is the same as the label's, so stepping and naming use
// the same list.
int screen_kind_count(const LauncherModel* m) {
    if (m->profile && m->profile->screen_kinds && m->profile->screen_kind_count > 0) {
        return m->profile->screen_kind_count;
    }
    return 4;
}

}  // namespace

int launcher_model_cycle_screen_kind(LauncherModel* model) {
    if (!model) return 0;
    const int count = screen_kind_count(model);
    const int idx = clamp(model->settings.screen_kind, 0, count - 1);
    model->settings.screen_kind = (idx + 1) % count;
    // Returns 1 when the step wrapped round to the first kind and 0 otherwise, not the new kind.
    // With a single kind, each call returns 1.
    return model->settings.screen_kind == 0 ? 1 : 0;
}

const char* launcher_model_screen_kind_label(const LauncherModel* model) {
    if (model && model->profile && model->profile->screen_kinds && model->profile->screen_kind_count > 0) {
        return model->profile
            ->screen_kinds[clamp(model->settings.screen_kind, 0, model->profile->screen_kind_count - 1)];
    }
    return kScreenKindNames[model ? clamp(model->settings.screen_kind, 0, 3) : 0];
}

void launcher_model_toggle_scanlines(LauncherModel* model) {
    if (!model || !model->offer_scanlines) return;
    flip(model->settings.scanlines);
    // Gives scanlines a visible strength when they are turned on with none set. A strength chosen
    // earlier is kept across off and on.
    if (model->settings.scanlines && model->settings.scanline_pct == 0) model->settings.scanline_pct = 50;
}

void launcher_model_set_scanline_strength_pct(LauncherModel* model, int pct) {
    if (model && model->offer_scanlines) model->settings.scanline_pct = clamp(pct, 1, 100);
}

// Reads anything outside 1 to 100 as 50 and leaves the stored value alone, so an unset 0 shows the
// strength that turning scanlines on would give.
int launcher_model_scanline_strength_pct(const LauncherModel* model) {
    if (!model) return 50;
    const int v = model->settings.scanline_pct;
    return v >= 1 && v <= 100 ? v : 50;
}

int launcher_model_toggle_frame_interp(LauncherModel* model) {
    if (!model) return 0;
    flip(model->settings.frame_interp);
    return model->settings.frame_interp;
}

void launcher_model_cycle_interp_fps(LauncherModel* model) {
    if (!model) return;
    int& v = model->settings.interp_fps;
    for (int i = 0; i < 6; ++i) {
        if (kInterpFpsTable[i] == v) {
            v = kInterpFpsTable[(i + 1) % 6];
            return;
        }
    }
    // Reached for a rate that is not in the table, which then joins the cycle at 90, the entry
    // after 0.
    v = 90;
}

const char* launcher_model_interp_fps_label(const LauncherModel* model) {
    static char buf[24];
    const int v = model ? model->settings.interp_fps : 0;
    if (v == 0) return "Display refresh";
    std::snprintf(buf, sizeof buf, "%d fps", v);
    return buf;
}

void launcher_model_toggle_spu_hq(LauncherModel* model) {
    if (model) flip(model->settings.spu_hq);
}

void launcher_model_toggle_rewind_enabled(LauncherModel* model) {
    if (model && model->offer_rewind) flip(model->settings.rewind_enabled);
}

void launcher_model_cycle_rewind_depth(LauncherModel* model) {
    if (!model || !model->offer_rewind) return;
    int& v = model->settings.rewind_depth;
    // Runs 50, 100, 150, 200 and back to 50. An unknown depth goes to 100 because the label shows
    // it as 50, so the user sees the normal next step.
    v = v == 50 ? 100 : (v == 100 ? 150 : (v == 150 ? 200 : (v == 200 ? 50 : 100)));
}

const char* launcher_model_rewind_depth_label(const LauncherModel* model) {
    static char buf[16];
    int v = model ? model->settings.rewind_depth : 50;
    if (v != 50 && v != 100 && v != 150 && v != 200) v = 50;
    std::snprintf(buf, sizeof buf, "%d", v);
    return buf;
}

void launcher_model_cycle_rewind_interval(LauncherModel* model) {
    if (!model || !model->offer_rewind) return;
    int& v = model->settings.rewind_interval;
    for (int i = 0; i < 6; ++i) {
        if (opts[i] == v) {
            v = opts[(i + 1) % 6];
            return;
        }
    }
    // Unknown intervals are labelled 15, and 30 is what follows 15 in the table, so the step
    // agrees with the text on screen.
    v = 30;
}

const char* launcher_model_rewind_interval_label(const LauncherModel* model) {
    static char buf[16];
    int v = model ? model->settings.rewind_interval : 15;
    bool known = false;
    for (int o : opts) known = known || o == v;
    std::snprintf(buf, sizeof buf, "%d", known ? v : 15);
    return buf;
}

void launcher_model_set_vsync(LauncherModel* model, int mode) {
    // An invalid mode is ignored rather than clamped, so the earlier choice stays.
    if (model && model->offer_vsync && mode >= 1 && mode <= 3) model->settings.vsync_mode = mode;
}

void launcher_model_cycle_vsync(LauncherModel* model) {
    if (!model || !model->offer_vsync) return;
    int& v = model->settings.vsync_mode;
    // Runs On (1), Off (2), Adaptive (3) and back to On. A value outside that range is labelled
    // "On", so it steps to Off.
    v = v < 1 || v > 3 ? 2 : (v == 3 ? 1 : v + 1);
}

void launcher_model_toggle_vsync(LauncherModel* model) {
    if (!model || !model->offer_vsync) return;
    // Two states only: On and Adaptive both go to Off, and Off goes to On, so Adaptive can be left
    // this way but not reached.
    model->settings.vsync_mode = model->settings.vsync_mode == 2 ? 1 : 2;
}

const char* launcher_model_vsync_label(const LauncherModel* model) {
    const int v = model ? model->settings.vsync_mode : 1;
    return v == 2 ? "Off" : (v == 3 ? "Adaptive" : "On");
}

int launcher_model_toggle_skip_fmv(LauncherModel* model) {
    if (!model) return 0;
    flip(model->settings.skip_fmv);
    return model->settings.skip_fmv;
}

int launcher_model_toggle_turbo_loads(LauncherModel* model) {
    if (!model) return 0;
    flip(model->settings.turbo_loads);
    return model->settings.turbo_loads;
}

void launcher_model_cycle_language(LauncherModel* model) {
    if (!model || model->language_count <= 0) return;
    const int idx = clamp(model->settings.language_index, 0, model->language_count - 1);
    model->settings.language_index = (idx + 1) % model->language_count;
}

const char* launcher_model_language_label(const LauncherModel* model) {
    if (!model || model->language_count <= 0) return "";
    const char* name =
        model->language_names[clamp(model->settings.language_index, 0, model->language_count - 1)];
    return name ? name : "";
}

int launcher_model_cycle_deadzone_pct(LauncherModel* model) {
    if (!model) return 0;
    // Rounds down to a multiple of 5 before adding 5, so 12 becomes 10 and then 15. From 50 the
    // sum is 55, which wraps to 0 below.
    int v = clamp(model->settings.deadzone_pct[0], 0, 50) / 5 * 5 + 5;
    if (v > 50) v = 0;
    // Only entry 0 is read, here and in the label, but both are written, so entries that differed
    // become equal on the first step.
    model->settings.deadzone_pct[0] = model->settings.deadzone_pct[1] = v;
    return v;
}

const char* launcher_model_deadzone_pct_label(const LauncherModel* model) {
    static char buf[16];
    std::snprintf(buf, sizeof buf, "%d%%", model ? clamp(model->settings.deadzone_pct[0], 0, 50) : 0);
    return buf;
}

// An id list that is present but empty offers nothing, whereas no id list at all still leaves the
// built-in pair to choose from.
bool launcher_model_renderer_offered(const LauncherModel* model) {
    if (!model || !model->offer_renderer) return false;
    return !has_renderer_ids(model) || model->renderer_count > 0;
}

// Gives the number of valid indexes for launcher_model_renderer_label_at. Labels with a count of
// zero or less are treated as absent, and the answer is then 2, for the profile's or the built-in
// pair.
int launcher_model_renderer_count(const LauncherModel* model) {
    if (!model) return 0;
    if (has_renderer_ids(model)) return model->renderer_count < 0 ? 0 : model->renderer_count;
    if (model->renderer_labels) return model->renderer_count <= 0 ? 2 : model->renderer_count;
    return 2;
}

// Looks for a name in a fixed order: with ids, the label if it has text and otherwise the id
// itself; without ids, the host's labels; then the profile's pair; then the built-in pair.
// Out-of-range indexes give an empty text for the two lists, while in the pairs anything but 0
// means the second entry.
const char* launcher_model_renderer_label_at(const LauncherModel* model, int i) {
    if (!model) return "";
    if (has_renderer_ids(model)) {
        if (i < 0 || i >= model->renderer_count) return "";
        if (model->renderer_labels && model->renderer_labels[i] && model->renderer_labels[i][0]) {
            return model->renderer_labels[i];
        }
        return model->renderer_ids[i] ? model->renderer_ids[i] : "";
    }
    if (has_renderer_labels(model)) {
        if (i < 0 || i >= model->renderer_count) return "";
        return model->renderer_labels[i] ? model->renderer_labels[i] : "";
    }
    if (model->profile && model->profile->renderer_labels)
        return model->profile->renderer_labels[i == 0 ? 0 : 1];
    return i == 0 ? "Software" : "OpenGL";
}

const char* launcher_model_renderer_label(const LauncherModel* model) {
    if (!model) return "";
    const int idx = model->settings.renderer_index;
    if (!has_renderer_ids(model) && has_renderer_labels(model)) {
        return launcher_model_renderer_label_at(model, clamp(idx, 0, model->renderer_count - 1));
    }
    return launcher_model_renderer_label_at(model, idx);
}

const char* launcher_model_renderer_id(const LauncherModel* model) {
    return model ? model->settings.renderer_id : "";
}

const char* launcher_model_renderer_note(const LauncherModel* model) {
    return model ? model->renderer_note : nullptr;
}

// Forces the index into whichever list is in use: the ids, the labels, or the pair 0 and 1. Asking
// for 9 in a list of 3 selects 2.
void launcher_model_set_renderer(LauncherModel* model, int i) {
    if (!model || !model->offer_renderer) return;
    RecompLauncherCSettings& s = model->settings;
    if (has_renderer_ids(model) && model->renderer_count > 0) {
        s.renderer_index = i < 0 ? 0 : (i > model->renderer_count - 1 ? model->renderer_count - 1 : i);
        const char* id = model->renderer_ids[s.renderer_index];
        lm_copy_text(s.renderer_id, id ? id : "");
        return;
    }
    if (i < 0) {
        s.renderer_index = 0;
    } else if (has_renderer_labels(model)) {
        s.renderer_index = i > model->renderer_count - 1 ? model->renderer_count - 1 : i;
    } else {
        s.renderer_index = i > 0 ? 1 : 0;
    }
    // Without an id list no id can be matched, so an older one is removed rather than left to
    // contradict the index.
    s.renderer_id[0] = '\0';
}

// Selects by exact, case-sensitive match. An unknown id changes nothing, so the earlier renderer
// stays selected, and the caller is not told.
void launcher_model_set_renderer_id(LauncherModel* model, const char* id) {
    if (!model || !model->offer_renderer || !has_renderer_ids(model) || !id || !*id) return;
    for (int i = 0; i < model->renderer_count; ++i) {
        if (model->renderer_ids[i] && std::strcmp(model->renderer_ids[i], id) == 0) {
            model->settings.renderer_index = i;
            set_renderer_id_from_list(model);
            return;
        }
    }
}

void launcher_model_toggle_renderer(LauncherModel* model) {
    if (!model || !model->offer_renderer) return;
    RecompLauncherCSettings& s = model->settings;
    if (has_renderer_ids(model) && model->renderer_count > 0) {
        const int idx = clamp(s.renderer_index, 0, model->renderer_count - 1);
        s.renderer_index = (idx + 1) % model->renderer_count;
        set_renderer_id_from_list(model);
    } else if (has_renderer_labels(model)) {
        // Clamps before stepping, so a stale index such as 7 in a list of 3 counts as 2 and the
        // step wraps to 0.
        const int idx = clamp(s.renderer_index, 0, model->renderer_count - 1);
        s.renderer_index = (idx + 1) % model->renderer_count;
    } else {
        s.renderer_index = s.renderer_index == 0 ? 1 : 0;
    }
}

// Makes the stored renderer choice fit the lists the model now has. With an id list the id decides
// and the stored index is ignored: ids "a" and "b", a saved id "b" and index 0 end up at index 1.
// A list whose order has changed therefore still finds the same renderer.
void launcher_model_apply_renderer_settings(LauncherModel* model) {
    if (!model) return;
    RecompLauncherCSettings& s = model->settings;
    if (has_renderer_ids(model)) {
        if (model->renderer_count <= 0) {
            s.renderer_index = 0;
            s.renderer_id[0] = '\0';
            return;
        }
        // The first entry is the fallback for an empty or unknown id, and the id is then rewritten
        // to match it.
        int chosen = 0;
        if (s.renderer_id[0]) {
            for (int i = 0; i < model->renderer_count; ++i) {
                if (model->renderer_ids[i] && std::strcmp(model->renderer_ids[i], s.renderer_id) == 0) {
                    chosen = i;
                    break;
                }
            }
        }
        s.renderer_index = chosen;
        set_renderer_id_from_list(model);
        return;
    }
    if (has_renderer_labels(model)) {
        // With labels alone the index is all there is to go by, so a valid one is kept. Otherwise
        // the first label containing "OpenGL" is chosen, or entry 0 if none does.
        if (s.renderer_index < 0 || s.renderer_index >= model->renderer_count) {
            s.renderer_index = 0;
            for (int i = 0; i < model->renderer_count; ++i) {
                if (model->renderer_labels[i] && std::strstr(model->renderer_labels[i], "OpenGL")) {
                    s.renderer_index = i;
                    break;
                }
            }
        }
        return;
    }
    s.renderer_index = s.renderer_index > 0 ? 1 : 0;
}

bool launcher_model_can_restore_defaults(const LauncherModel* model) {
    return model && model->has_defaults;
}

// First half of a two-step reset: this only raises the confirm flag, and the settings change when
// launcher_model_restore_defaults is called. Both that and cancelling lower the flag.
void launcher_model_request_restore_defaults(LauncherModel* model) {
    if (model && model->has_defaults) model->restore_defaults_confirm = true;
}

void launcher_model_restore_defaults(LauncherModel* model) {
    if (!model || !model->has_defaults) return;
    RecompLauncherCSettings& s = model->settings;
    // Replaces the whole settings record, paths and device names included, not just the options
    // shown on one page. The checks below work on the copy, so model->defaults stays as the host
    // gave it.
    s = model->defaults;
    // The defaults may hold a depth that the cycler does not know; 50 is also what the label shows
    // for such a value.
    if (s.rewind_depth != 50 && s.rewind_depth != 100 && s.rewind_depth != 150 && s.rewind_depth != 200) {
        s.rewind_depth = 50;
    }
    const int ri = s.rewind_interval;
    if (ri != 1 && ri != 4 && ri != 8 && ri != 12 && ri != 15) s.rewind_interval = 15;
    // The same range as launcher_model_set_run_ahead, applied here because the copy does not pass
    // through that setter.
    s.run_ahead = clamp(s.run_ahead, 0, 4);
    model->restore_defaults_confirm = false;
}

void launcher_model_cancel_restore_defaults(LauncherModel* model) {
    if (model) model->restore_defaults_confirm = false;
}
