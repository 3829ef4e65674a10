// The settings page's display panel: one row per display option the host
// offers, and the GLSL shader presets found under assets/shaders.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/media_extras.h"
#include "launcher/option_cyclers.h"
#include "launcher/ui/panel_util.h"
#include "launcher/ui/panels.h"
#include "launcher/ui/pick.h"
#include "launcher/ui/video_panel.h"
#include "launcher/ui/views.h"

using namespace lui;
namespace fs = std::filesystem;

// Rebuilt from disk by refresh_shader_presets, which draw_shader_row runs at least once per draw,
// so a reference into this list must not be kept past the next refresh.
std::vector<ShaderPresetEntry> g_shader_presets;

namespace {

// Ties a stored setting value to its label. Code saves and compares the value, not the position in
// the table, so entries may be listed in whatever order reads best.
struct Choice {
    int value;
    const char* label;
};
// Unlike the other tables this one is also indexed directly: window_scale_label reads entry scale
// - 1, so the values must run from 1 upward in order without gaps.
const Choice kScaleChoices[] = {{1, "1x"}, {2, "2x"}, {3, "3x"}, {4, "4x"}, {5, "5x"}, {6, "6x"}};
const Choice kFullscreenChoices[] = {{0, "Off"}, {1, "Borderless"}, {2, "Exclusive"}};
const Choice kRunAheadChoices[] = {{0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};
// The values do not follow the display order: 2 means off, 1 on and 3 adaptive. The compact
// layout's checkbox also depends on 2 being off.
const Choice kVsync[] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}};

// Taking the table as an array reference keeps its length in the type, so the loop needs no
// separate count and works for each table size.
template <size_t N>
const char* choice_label(const Choice (&table)[N], int value) {
    for (const Choice& c : table)
        if (c.value == value) return c.label;
    // A value the table lacks, such as a run-ahead of 7, gives an empty string rather than null,
    // so the combo preview is blank but still valid text.
    return "";
}

// A combo over a choice table; returns the chosen value or the current one.
template <size_t N>
int choice_combo(const char* id, const Choice (&table)[N], int current, const char* preview) {
    // Starts as the current value, so a closed popup or one with no click returns the input
    // unchanged. Callers can therefore pass the result straight to a setter or compare it with the
    // old value.
    int chosen = current;
    ImGui::SetNextItemWidth(150);
    // BeginCombo returns true just while the popup is open, and EndCombo may be called in that
    // case only, which is why it sits inside the block.
    if (ImGui::BeginCombo(id, tr(preview))) {
        for (const Choice& c : table)
            if (ImGui::Selectable(tr(c.label), c.value == current)) chosen = c.value;
        ImGui::EndCombo();
    }
    return chosen;
}

// Draws a labelled button whose text is the current value and reports a click; the caller then
// advances the setting. ImGui builds widget ids from button text, so the row label is pushed as an
// id scope: without it, two rows both showing "Off" would clash.
bool cycle_button(const LauncherTheme& t, const char* label, const char* value, float w = 150.0f) {
    row_label(t, label);
    row_control(t, w);
    ImGui::PushID(label);
    const bool clicked = ImGui::Button(tr(value ? value : ""), ImVec2(w, 30));
    ImGui::PopID();
    return clicked;
}

// The checkbox edits a local copy that is then dropped. The result says that it was clicked, not
// what it now holds, so callers answer true by toggling the model's own setting.
bool check_row(const LauncherTheme& t, const char* label, const char* id, bool value) {
    row_label(t, label);
    row_control(t, ImGui::GetFrameHeight());
    bool v = value;
    return ImGui::Checkbox(id, &v);
}

// Applies to the last item drawn, so it has to be called right after its widget. The flag lets the
// text appear on greyed-out controls too, such as the rewind rows while rewind is off.
void tooltip(const char* text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", tr(text));
}

const char* kT1 =
    "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n(thrusters, "
    "explosions) as a CRT would; costs a\nlittle motion ghosting.";
// For the compact layout's two-state checkbox; the three-way combo in the full layout uses kT6,
// which also explains the adaptive mode.
const char* kT2 =
    "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest "
    "display latency, may tear.\n\nThe runtime still paces frames to the console's own rate either way, so Off "
    "does not run the game fast.";
const char* kT3 =
    "Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): present quality "
    "via GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests.";
const char* kT4 =
    "Interpolates textures with perspective, which stops large floors and walls from warping as the camera "
    "moves.\n\nApplied only to polygons the runtime can prove came from the 3D pipeline, so 2D art and menus "
    "are left alone.";
const char* kT5 =
    "Darkens the gaps between display lines for a CRT look.\nApplied at the console's own scanline pitch; "
    "cleanest when the\nwindow is at least twice the console's line count tall.";
const char* kT6 =
    "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest "
    "display latency, may tear.\nAdaptive: vsync while the game keeps up, immediate when it drops below the "
    "refresh rate.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not "
    "run the game fast.";
const char* kT7 =
    "Rewind the last few seconds of play (F8, or Select+R3).\nOff by default: it keeps whole-machine snapshots "
    "in memory,\nwhich costs hundreds of MB and a capture every few frames.\nTurning it off frees that "
    "immediately.";
const char* kT8 =
    "How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nEach one is a few MB of machine "
    "state.\nTakes effect on the next launch.";
const char* kT9 =
    "Frames between rewind snapshots (1 / 4 / 8 / 12 / 15).\nFMV still densifies toward 4 when this is "
    "sparser.\nTakes effect on the next launch.";
const char* kRunAheadTip =
    "Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. Each frame of "
    "depth\ncosts one extra emulated frame -- start at 1.\n\nLocal only: the runtime turns it off during "
    "netplay,\nwhere a peer's input cannot be predicted.";

// Resolved on the first call and kept for the rest of the run, so the scan, the path stored for a
// preset and the Folder button all use the same directory.
const fs::path& shader_root() {
    static const fs::path root = fs::path(asset("assets/shaders"));
    return root;
}

// Asks the file system whether both names lead to the same file, so different spellings or links
// still match. With the error-code overload, a missing file gives false instead of an exception.
bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const bool r = fs::equivalent(a, b, ec);
    return !ec && r;
}

// Draws exactly one filter row: the scaling filter if offered, else texture filtering in the full
// layout, else the plain linear checkbox. The row functions draw as a side effect of being tested,
// so the order of these branches decides what appears.
void filter_row(LauncherModel* m, const LauncherTheme& t, bool full) {
    if (m->offer_sharp_fractional) {
        if (cycle_button(t, "Scaling filter", launcher_model_scaling_filter_label(m), full ? 150.0f : 180.0f))
            launcher_model_cycle_scaling_filter(m);
    } else if (full && m->offer_texture_filter) {
        if (cycle_button(t, "Texture filtering", launcher_model_texture_filter_label(m)))
            launcher_model_toggle_texture_filter(m);
    } else if (check_row(t, "Linear filtering", "##filter", m->settings.linear_filter != 0)) {
        launcher_model_toggle_filter(m);
    }
}

void frame_blend_row(LauncherModel* m, const LauncherTheme& t) {
    if (!m->offer_frame_blend) return;
    if (check_row(t, "Frame blending", "##frame_blend", m->settings.frame_blend != 0))
        launcher_model_toggle_frame_blend(m);
    tooltip(kT1);
}

// The offer flag must be tested first: check_row draws the row when it is evaluated, and the
// short-circuit is what keeps the row hidden for hosts without this option.
void affine_row(LauncherModel* m, const LauncherTheme& t) {
    if (m->offer_affine_filter &&
        check_row(t, "Affine background smoothing", "##affine_filter", m->settings.affine_filter != 0))
        launcher_model_toggle_affine_filter(m);
}

// A count of zero or less hides the row. The width is a parameter because the full layout passes
// 150 and the compact one 180.
void layout_row(LauncherModel* m, const LauncherTheme& t, float w) {
    if (m->layout_count <= 0) return;
    ImGui::PushID("screen_layout");
    if (cycle_button(t, "Screen layout", launcher_model_display_layout_label(m), w))
        launcher_model_cycle_display_layout(m);
    ImGui::PopID();
}

void draw_full_layout(LauncherModel* m, const LauncherTheme& t) {
    // Window size and window scale are alternatives, so a host gets one of the two rows and never
    // both.
    if (m->offer_window_size) {
        if (cycle_button(t, "Window size", launcher_model_window_size_label(m)))
            launcher_model_cycle_window_size(m);
    } else {
        row_window_scale(m, t);
    }
    if (m->offer_integer_scale &&
        check_row(t, "Integer scaling", "##intscale", m->settings.integer_scale != 0))
        launcher_model_toggle_integer_scale(m);
    if (launcher_model_renderer_offered(m)) {
        row_label(t, "Renderer");
        row_control(t, 150);
        ImGui::SetNextItemWidth(150);
        if (ImGui::BeginCombo("##renderer", launcher_model_renderer_label(m))) {
            for (int i = 0; i < launcher_model_renderer_count(m); ++i) {
                const char* l = launcher_model_renderer_label_at(m, i);
                // Unnamed renderers are skipped but i keeps counting, so the index handed to the
                // model stays the host's own. With labels "A", "" and "C", picking "C" sets index
                // 2.
                if (!l || !*l) continue;
                // The index as id keeps two renderers with the same label apart.
                ImGui::PushID(i);
                if (ImGui::Selectable(l, i == m->settings.renderer_index)) launcher_model_set_renderer(m, i);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", launcher_model_renderer_label(m));
        const char* note = launcher_model_renderer_note(m);
        if (note && *note) ImGui::TextColored(v4(t.text_dim), "%s", note);
    }
    if (m->offer_supersampling) {
        ImGui::PushID("supersampling");
        if (cycle_button(t, "Supersampling", launcher_model_supersampling_label(m)))
            launcher_model_cycle_supersampling(m);
        tooltip(kT3);
        ImGui::PopID();
    }
    row_fullscreen(m, t);
    layout_row(m, t, 150);
    draw_aspect_row(m, t);
    filter_row(m, t, true);
    frame_blend_row(m, t);
    if (m->offer_antialiasing) {
        ImGui::PushID("antialiasing");
        if (cycle_button(t, "Antialiasing", launcher_model_aa_label(m))) launcher_model_cycle_aa(m);
        ImGui::PopID();
    }
    if (m->offer_fmv_filter) {
        ImGui::PushID("fmv_filter");
        // With antialiasing offered but set to 0, the row turns into a disabled "Nearest" button.
        // The stored FMV filter is not touched, so the earlier choice shows again once
        // antialiasing is back on.
        if (m->offer_antialiasing && m->settings.antialiasing == 0) {
            row_label(t, "FMV filtering");
            row_control(t, 150);
            ImGui::BeginDisabled();
            ImGui::Button(tr("Nearest"), ImVec2(150, 30));
            ImGui::EndDisabled();
            tooltip("Antialiasing is off, so video is presented with hard pixels.");
        } else if (cycle_button(t, "FMV filtering", launcher_model_fmv_filter_label(m))) {
            launcher_model_cycle_fmv_filter(m);
        }
        ImGui::PopID();
    }
    affine_row(m, t);
    draw_shader_row(m, t);
    if (m->offer_perspective) {
        if (check_row(t, "Perspective textures", "##persptex", m->settings.perspective_texturing != 0))
            launcher_model_toggle_perspective_texturing(m);
        tooltip(kT4);
    }
    if (m->offer_screen_kind &&
        cycle_button(t, "Screen model", launcher_model_screen_kind_label(m), 220.0f))
        launcher_model_cycle_screen_kind(m);
    if (m->offer_scanlines) {
        row_label(t, "Scanlines");
        ImGui::SameLine(0, t.gap);
        bool on = m->settings.scanlines != 0;
        if (ImGui::Checkbox("##scanlines", &on)) launcher_model_toggle_scanlines(m);
        tooltip(kT5);
        // Tests the setting itself rather than the local copy, so the strength row follows what
        // the model holds after the toggle.
        if (m->settings.scanlines != 0) {
            row_label(t, "Scanline strength");
            ImGui::SameLine(0, t.gap);
            ImGui::PushID("scanline_strength");
            int pct = launcher_model_scanline_strength_pct(m);
            ImGui::SetNextItemWidth(150);
            // Dragging runs from 1 to 100, leaving "no scanlines" to the checkbox above. The
            // format prints 40 as "40%".
            if (ImGui::SliderInt("##scanline_strength", &pct, 1, 100, "%d%%"))
                launcher_model_set_scanline_strength_pct(m, pct);
            ImGui::PopID();
        }
    }
    // Both interpolation rows disappear while the renderer at index 0 is selected, yet the stored
    // frame_interp value is not cleared here.
    if (m->offer_frame_interp && m->settings.renderer_index != 0) {
        if (check_row(t, "Frame interpolation", "##fi", m->settings.frame_interp != 0))
            launcher_model_toggle_frame_interp(m);
        if (m->settings.frame_interp != 0 &&
            cycle_button(t, "Presentation target", launcher_model_interp_fps_label(m)))
            launcher_model_cycle_interp_fps(m);
    }
    if (m->offer_vsync) {
        row_label(t, "VSync");
        row_control(t, 150);
        const int v = choice_combo("##vsync_mode", kVsync, m->settings.vsync_mode,
                                   choice_label(kVsync, m->settings.vsync_mode));
        tooltip(kT6);
        // Calls the setter on a real change only, unlike the scale, fullscreen and run-ahead rows,
        // which pass their value on each draw.
        if (v != m->settings.vsync_mode) launcher_model_set_vsync(m, v);
    }
    if (m->offer_skip_fmv && check_row(t, "Skip FMVs", "##skipfmv", m->settings.skip_fmv != 0))
        launcher_model_toggle_skip_fmv(m);
    if (m->offer_rewind) {
        if (check_row(t, "Rewind", "##rewind_enabled", m->settings.rewind_enabled != 0))
            launcher_model_toggle_rewind_enabled(m);
        tooltip(kT7);
        // Depth and interval stay visible but greyed out while rewind is off. The begin and end
        // calls are unconditional so that they remain paired whatever the setting.
        ImGui::BeginDisabled(m->settings.rewind_enabled == 0);
        if (cycle_button(t, "Rewind buffer", launcher_model_rewind_depth_label(m)))
            launcher_model_cycle_rewind_depth(m);
        tooltip(kT8);
        if (cycle_button(t, "Rewind interval", launcher_model_rewind_interval_label(m)))
            launcher_model_cycle_rewind_interval(m);
        tooltip(kT9);
        ImGui::EndDisabled();
    }
    if (m->offer_run_ahead) row_run_ahead(m, t);
    if (m->offer_hdpack) {
        bool on = m->settings.hdpack_enabled != 0;
        if (ImGui::Checkbox(tr("HD textures"), &on)) launcher_model_toggle_hdpack(m);
        ImGui::SameLine();
        const char* dir = m->settings.hdpack_dir;
        // Ends up just after the last separator of either kind, so "D:\packs\hd" is shown as "hd"
        // and a name without separators is shown whole. The tooltip below gives the full path.
        const char* last = dir;
        for (const char* p = dir; *p; ++p)
            if (*p == '/' || *p == '\\') last = p + 1;
        char shown[192];
        elide_left(*dir ? last : "(none selected)", ImGui::GetContentRegionAvail().x, shown, sizeof shown);
        ImGui::TextColored(v4(t.text_dim), "%s", shown);
        if (*dir && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", dir);
    }
}

// Used when no full-only option is offered. It shares most row helpers with the full layout but
// has its own order and widths, so a row meant for both must be added in both places.
void draw_compact_layout(LauncherModel* m, const LauncherTheme& t) {
    row_window_scale(m, t);
    row_fullscreen(m, t);
    layout_row(m, t, 180);
    draw_aspect_row(m, t);
    if (m->offer_integer_scale &&
        check_row(t, "Integer scaling", "##intscale", m->settings.integer_scale != 0))
        launcher_model_toggle_integer_scale(m);
    filter_row(m, t, false);
    affine_row(m, t);
    frame_blend_row(m, t);
    if (m->offer_run_ahead) row_run_ahead(m, t);
    if (m->offer_vsync) {
        // Every mode except 2 counts as on, so a stored adaptive mode (3) shows as ticked just
        // like 1.
        if (check_row(t, "VSync", "##vsync", m->settings.vsync_mode != 2)) launcher_model_toggle_vsync(m);
        tooltip(kT2);
    }
    draw_shader_row(m, t);
    if (m->offer_hdpack) {
        bool on = m->settings.hdpack_enabled != 0;
        if (ImGui::Checkbox(tr("HD texture pack"), &on)) launcher_model_toggle_hdpack(m);
        ImGui::SameLine();
        char shown[192];
        // Leaves room for the 78-pixel Browse button and one small gap: with 400 pixels available
        // and a gap of 6, the path gets 316.
        elide_left(m->settings.hdpack_dir[0] ? m->settings.hdpack_dir : "(not set)",
                   ImGui::GetContentRegionAvail().x - 78.0f - t.gap_small, shown, sizeof shown);
        ImGui::TextColored(v4(t.text_dim), "%s", shown);
        // Places the button by window position instead of after the text, so its right edge meets
        // the content edge however short the path is.
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 78.0f);
        if (ImGui::Button(tr("Browse"), ImVec2(78, 30)))
            ui_pick_folder(m, "Select HD pack folder (contains hires.txt)", [m](const char* path) {
                // A null path means nothing was chosen and keeps the stored folder. The lambda
                // holds only the model pointer, so the model must still exist when the picker
                // calls back.
                if (path) launcher_model_set_hdpack_dir(m, path);
            });
    }
}

}  // namespace

// Clamps before indexing: anything below 2, including 0 and negatives, reads "1x", and anything
// above 6 gives an empty string. A scale of 3 reads entry 2, "3x".
const char* window_scale_label(int scale) {
    if (scale < 2) return "1x";
    if (scale > 6) return "";
    return kScaleChoices[scale - 1].label;
}

void row_window_scale(LauncherModel* m, const LauncherTheme& t) {
    row_label(t, "Window scale");
    row_control(t, 150);
    // An unset scale of 0 or less is treated as 1 so that the highlighted entry agrees with the
    // "1x" preview from window_scale_label.
    const int current = m->settings.window_scale <= 0 ? 1 : m->settings.window_scale;
    const int chosen = choice_combo("##window_scale", kScaleChoices, current,
                                    window_scale_label(m->settings.window_scale));
    // Runs on each draw, picked or not, so a stored 0 reaches the setter as 1 as soon as the row
    // is shown.
    launcher_model_set_scale(m, chosen);
}

void row_fullscreen(LauncherModel* m, const LauncherTheme& t) {
    row_label(t, "Fullscreen");
    row_control(t, 150);
    const int v = choice_combo("##fullscreen", kFullscreenChoices, m->settings.fullscreen,
                               choice_label(kFullscreenChoices, m->settings.fullscreen));
    // Also called when nothing was picked, with the value already stored, so the setter has to
    // accept repeats.
    launcher_model_set_fullscreen(m, v);
}

void row_run_ahead(LauncherModel* m, const LauncherTheme& t) {
    row_label(t, "Run-ahead");
    row_control(t, 150);
    const int v = choice_combo("##run_ahead", kRunAheadChoices, m->settings.run_ahead,
                               choice_label(kRunAheadChoices, m->settings.run_ahead));
    tooltip(kRunAheadTip);
    launcher_model_set_run_ahead(m, v);
}

void draw_aspect_row(LauncherModel* m, const LauncherTheme& t) {
    // Shown if the host supplies a non-empty list of aspect names or offers the adaptive view;
    // either one is enough.
    if (!((m->aspect_names && m->aspect_count > 0) || m->offer_adaptive_view)) return;
    const char* label = m->aspect_label && *m->aspect_label ? m->aspect_label : "Aspect ratio";
    // Reserves space for the badge and its 8-pixel gap, so button and badge are placed as one
    // block. A badge 90 pixels wide makes the control 278 wide instead of 180.
    const float exp_w = m->aspect_experimental ? ImGui::CalcTextSize("EXPERIMENTAL").x + 8.0f : 0.0f;
    row_label(t, label);
    row_control(t, 180.0f + exp_w);
    ImGui::PushID("aspect_ratio");
    if (ImGui::Button(launcher_model_aspect_label(m), ImVec2(180, 30))) launcher_model_cycle_aspect(m);
    if (m->aspect_tooltip && *m->aspect_tooltip && ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", m->aspect_tooltip);
    ImGui::PopID();
    if (m->aspect_experimental) {
        ImGui::SameLine(0, 8);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(v4(t.warn), "%s", "EXPERIMENTAL");
    }
}

// Clears the list, then walks the shader folder and its subfolders. A missing folder leaves the
// list empty, and file system errors are taken as codes so that none is thrown into the drawing
// code.
void refresh_shader_presets() {
    g_shader_presets.clear();
    const fs::path& root = shader_root();
    std::error_code ec;
    if (!fs::exists(root, ec) || ec) return;
    // Advances with increment(ec) because the plain ++ would throw. An error ends the walk, and
    // the presets found up to then are kept.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string ext = it->path().extension().string();
        // Lower-cases the extension so "CRT.GLSL" is accepted as well. The cast to unsigned char
        // is needed because tolower is undefined for negative char values.
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext != ".glsl" && ext != ".glslp") continue;
        // A separate error code, so a failure for one file skips that file without disturbing the
        // loop's own ec.
        std::error_code rel_ec;
        const fs::path rel = fs::relative(it->path(), root, rel_ec);
        if (rel_ec || rel.empty()) continue;
        bool hidden = false;
        // Checks each part of the relative path, not just the file name, so a folder such as
        // "_include" hides everything below it.
        for (const fs::path& part : rel) {
            const std::string s = part.string();
            if (!s.empty() && (s[0] == '_' || s[0] == '.')) hidden = true;
        }
        if (hidden) continue;
        // Builds the display name from the relative path without its extension:
        // "crt/soft-glow.glsl" becomes "crt/soft-glow" and, after the loop, "Crt Soft Glow".
        // Different files can end up with the same name, for example when only the extension
        // differs.
        std::string name = (rel.parent_path() / rel.stem()).generic_string();
        bool word_start = true;
        for (char& c : name) {
            if (c == '-' || c == '_' || c == '/') c = ' ';
            if (c == ' ') {
                word_start = true;
            } else {
                if (word_start) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                word_start = false;
            }
        }
        g_shader_presets.push_back({name, it->path().generic_string()});
    }
    // Directory order is unspecified, so sorting is what gives the list a steady order from one
    // scan to the next.
    std::sort(g_shader_presets.begin(), g_shader_presets.end(),
              [](const ShaderPresetEntry& a, const ShaderPresetEntry& b) { return a.name < b.name; });
}

// The stored path may be relative to the working directory or to the program, so it is tried as
// written and then through asset(). Null and empty values are turned away first, since a path
// cannot be built from null.
bool shader_path_matches(const char* preset, const char* stored) {
    if (!stored || !*stored || !preset) return false;
    if (same_file(preset, stored)) return true;
    return same_file(preset, asset(stored));
}

void draw_shader_row(LauncherModel* m, const LauncherTheme& t) {
    if (!m->offer_shader) return;
    row_label(t, "Shader");
    ImGui::SameLine(0, t.gap);
    // Scanning on each draw lets a file dropped into the folder appear without a restart.
    refresh_shader_presets();
    const char* stored = m->settings.shader_path;
    // "Custom" stands for a stored path that matches no preset. The string owns its text, so it
    // stays valid when the list is rebuilt inside the popup.
    std::string current = *stored ? "Custom" : "None";
    bool matched = false;
    for (const ShaderPresetEntry& e : g_shader_presets)
        if (shader_path_matches(e.path.c_str(), stored)) {
            current = e.name;
            matched = true;
            break;
        }
    // Takes the width left after the Browse, Folder and Clear buttons (78, 72 and 64) and three
    // small gaps, but at least 120. With 500 available and a gap of 6 that is 268; with 300 it
    // would be 68, so 120 is used.
    ImGui::SetNextItemWidth(
        std::max(120.0f, ImGui::GetContentRegionAvail().x - 78.0f - 72.0f - 64.0f - 3.0f * t.gap_small));
    if (ImGui::BeginCombo("##shader_preset", current.c_str())) {
        refresh_shader_presets();
        if (ImGui::Selectable(tr("None"), !*stored)) launcher_model_clear_shader_path(m);
        for (size_t i = 0; i < g_shader_presets.size(); ++i) {
            const ShaderPresetEntry& e = g_shader_presets[i];
            // Display names may repeat, so the index tells the entries apart for ImGui, and the
            // path tooltip does the same for the user.
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(e.name.c_str(), shader_path_matches(e.path.c_str(), stored))) {
                std::error_code ec;
                std::string path;
                const bool snes = m->snes_host;
                // Picks the form in which the path is stored. With snes_host set it is relative to
                // the shader folder and gets "assets/shaders" put back in front; otherwise it is
                // relative to the working directory.
                const fs::path rel = snes ? fs::relative(e.path, shader_root(), ec)
                                          : fs::relative(e.path, fs::current_path(ec), ec);
                // An empty result means no relative path exists, for instance across Windows
                // drives; the preset's path is then stored as it was found.
                if (ec || rel.empty())
                    path = e.path;
                else
                    path = snes ? (fs::path("assets/shaders") / rel).generic_string() : rel.generic_string();
                launcher_model_set_shader_path(m, path.c_str());
            }
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", e.path.c_str());
            ImGui::PopID();
        }
        // Shows the file in use as a selected but disabled line, so the popup does not look as if
        // nothing were set when the shader lies outside the preset list.
        if (*stored && !matched) {
            ImGui::BeginDisabled();
            ImGui::Selectable(tr("Custom"), true);
            ImGui::EndDisabled();
        }
        ImGui::EndCombo();
    }
    if (*stored && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", stored);
    ImGui::SameLine(0, t.gap_small);
    if (ImGui::Button(tr("Browse"), ImVec2(78, 30)))
        ui_pick_file(m, "Select GLSL shader", {"*.glsl", "*.glslp"}, "GLSL shader (.glsl .glslp)",
                     [m](const char* path) {
                         // A null path keeps the current shader. A picked file is passed on as
                         // received, without the relative form that presets are given.
                         if (path) launcher_model_set_shader_path(m, path);
                     });
    ImGui::SameLine(0, t.gap_small);
    if (ImGui::Button(tr("Folder"), ImVec2(72, 30))) {
        std::error_code ec;
        // The window platform has no way to show a folder in a file manager:
        // creating it is all this button can do here.
        fs::create_directories(shader_root(), ec);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Open assets/shaders to add presets.");
    ImGui::SameLine(0, t.gap_small);
    ImGui::BeginDisabled(!*stored);
    if (ImGui::Button(tr("Clear"), ImVec2(64, 30))) launcher_model_clear_shader_path(m);
    ImGui::EndDisabled();
}

// Lists the options that only draw_full_layout can show. A new row added there needs its flag here
// too, or a host offering nothing else from this list would get the compact layout without it.
// VSync, run-ahead and HD textures are absent because both layouts draw them.
bool video_panel_has_optional_rows(const LauncherModel* m) {
    return m->offer_window_size || launcher_model_renderer_offered(m) || m->offer_supersampling ||
           m->offer_antialiasing || m->offer_texture_filter || m->offer_screen_kind || m->offer_scanlines ||
           m->offer_fmv_filter || m->offer_frame_interp || m->offer_skip_fmv || m->offer_perspective ||
           m->offer_rewind;
}

void draw_display_controls(LauncherModel* m, const LauncherTheme& t) {
    eyebrow_tracked("DISPLAY");
    if (video_panel_has_optional_rows(m))
        draw_full_layout(m, t);
    else
        draw_compact_layout(m, t);
}

void panel_video_draw(LauncherModel* m, const LauncherTheme* t) {
    // The full layout, or a single-column page, goes into the fit child. The compact panel in two
    // columns instead takes all the remaining height with scrolling switched off, so its rows have
    // to fit that height.
    if (!g_settings_two_col || video_panel_has_optional_rows(m)) {
        begin_fit_child("disp", ImGui::GetContentRegionAvail().x, true);
        draw_display_controls(m, *t);
        end_fit_child();
    } else {
        ImGui::BeginChild("disp", ImVec2(ImGui::GetContentRegionAvail().x, 0), true,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        draw_display_controls(m, *t);
        // ImGui requires EndChild whatever BeginChild returned, so its result is not tested.
        ImGui::EndChild();
    }
}
