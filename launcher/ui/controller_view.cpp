// The controller configuration page of one player: input source and
// deadzone, the bindings table with Auto Map All, and the assist shortcuts.
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/bind_dispatch.h"
#include "launcher/family_binds.h"
#include "launcher/hotkeys.h"
#include "launcher/input_actions.h"
#include "launcher/keybinds_store.h"
#include "launcher/media_extras.h"
#include "launcher/mod_records.h"
#include "launcher/platform/launcher_gamepad.h"
#include "launcher/ui/panel_util.h"
#include "launcher/ui/backend.h"
#include "launcher/ui/panels.h"

using namespace lui;

namespace {

// Player, counted from 0, whose Auto Map run is under way, or -1 when none is. It is set and
// cleared together with s_automap_i.
int s_automap_player = -1;

// Hint shared by the camera, assist and general bindings sections while a capture runs. The disc
// family words its own hints.
const char* kListening = "Listening... (Esc cancels, Backspace unbinds)";

// Number of Auto Map steps already started, or -1 when idle. It runs one ahead of the button being
// captured: 3 means the button at step 2 is waiting for its input.
int s_automap_i = -1;
// One rename buffer serves every family: a window shows one family only
// ("Rename Controller" of the Super Nintendo, "Rename Gamepad" of the
// Nintendo 64 and the disc family).
char s_rename_buf[64];
// Stays true from the click on Rename until the dialog is cancelled or confirmed. While it is
// true, draw_profile_buttons opens the popup whenever it finds it closed.
bool s_rename_open = false;
// GUI time at which the "saved" line disappears. The starting 0.0 keeps it hidden until the first
// save.
double s_n64_saved_until = 0.0;

// Exact comparison with the profile's id. A missing profile or a null id matches no family, so
// callers need no null test of their own.
bool profile_is(const LauncherModel* m, const char* id) {
    return m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// Input source 2 is a gamepad. An empty GUID counts as no pad here, which disables the profile
// buttons and sends the disc family to its keyboard table.
bool on_pad_with_guid(const LauncherModel* m, int p) {
    return m->settings.input_source[p] == 2 && m->settings.pad_guid[p][0];
}

// Refers to the item drawn just before the call, so it must follow its widget directly. The text
// goes through "%s" so that a percent sign in a translation is not read as a format.
void hover_tip(const char* text) {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr(text));
}

// The families that keep pad profiles: save, rename and forget the player's
// pad (the Super Nintendo keeps them in config.ini, the others in their
// own files), with the rename dialog of each.
void draw_profile_buttons(LauncherModel* m, const LauncherTheme& t, int p) {
    // At most one of the three flags is true. After the early return exactly one is, which is why
    // the choices below can treat "neither snes nor n64" as psx.
    const bool snes = profile_is(m, "snes"), n64 = profile_is(m, "n64"), psx = profile_is(m, "psx");
    if (!snes && !n64 && !psx) return;
    const bool pad = on_pad_with_guid(m, p);
    // The title is also the popup's ID. IsPopupOpen, OpenPopup and BeginPopupModal must all get
    // this same string, or the dialog would not be found again.
    const char* modal = snes ? "Rename Controller" : "Rename Gamepad";
    // Greys out the buttons of this row when the player has no identified pad. The matching
    // EndDisabled comes before the dialog, so the dialog's own widgets are not part of this block.
    ImGui::BeginDisabled(!pad);
    // The disc family gets no Save Profile here, since its bindings section has one beside each of
    // its two tables.
    if (snes || n64) {
        ImGui::SameLine(0, t.gap);
        if (ImGui::Button(tr("Save Profile"))) {
            if (snes) {
                launcher_binds_save_snes_gamepad(m, p);
            } else {
                launcher_binds_save_n64_gamepad(m, p);
                // Keeps the confirmation up for 2.5 seconds of GUI time. The line that shows it is
                // drawn further down, outside the disabled block.
                s_n64_saved_until = ImGui::GetTime() + 2.5;
            }
        }
        if (pad) hover_tip("Store this controller's mapping, name and deadzone so it comes back next time it is selected");
    }
    ImGui::SameLine(0, t.gap_small);
    if (ImGui::Button(tr(snes ? "Rename" : "Rename Gamepad"))) {
        // Starts the edit from the current name, cut to the 63 bytes that fit before the
        // terminator. The model is not touched until the dialog is confirmed, so Cancel has
        // nothing to undo.
        std::snprintf(s_rename_buf, sizeof s_rename_buf, "%s", m->pad_name[p]);
        s_rename_open = true;
    }
    // Left edge for a button 130 wide that ends at the content's right border: a content maximum
    // of 600 gives 470. If that edge is not to the right of the cursor's x, the button follows its
    // neighbour after a small gap.
    const float right = ImGui::GetWindowContentRegionMax().x - 130.0f;
    if (ImGui::GetCursorPosX() < right) {
        ImGui::SameLine(right);
    } else {
        ImGui::SameLine(0, t.gap_small);
    }
    if (ImGui::Button(tr(snes ? "Delete Profile" : "Delete Gamepad"), ImVec2(130, 0))) {
        if (snes)
            launcher_binds_delete_snes_gamepad(m, p);
        else if (n64)
            launcher_binds_delete_n64_gamepad(m, p);
        else
            launcher_binds_delete_psx_gamepad(m, p);
    }
    if (pad && !psx)
        hover_tip(snes ? "Forget this controller's saved profile. The mapping in use is not changed."
                       : "Forget this controller's saved mapping, name and deadzone.");
    ImGui::EndDisabled();
    if (n64 && ImGui::GetTime() < s_n64_saved_until) ImGui::TextColored(v4(t.highlight), "%s", tr("Input Profile Saved!"));

    // Opening is done here rather than in the click handler, so OpenPopup and BeginPopupModal run
    // at the same ID level and outside the disabled block. The position applies to the next window
    // begun, which is the dialog; the pivot of 0.5 centres it on the viewport.
    if (s_rename_open && !ImGui::IsPopupOpen(modal)) {
        ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::OpenPopup(modal);
    }
    // No close flag is passed, so the title bar has no close button. EndPopup belongs inside this
    // branch because ImGui wants it only after a true return.
    if (ImGui::BeginPopupModal(modal, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted(tr(snes ? "Display name for this controller:" : "Display name for this gamepad:"));
        ImGui::SetNextItemWidth(320);
        // With EnterReturnsTrue the call reports the Enter key instead of each edit. The "##"
        // labels draw nothing and serve as IDs.
        const bool enter = ImGui::InputText(snes ? "##snes_rename_pad" : n64 ? "##n64_rename_pad" : "##rename_pad",
                                            s_rename_buf, sizeof s_rename_buf, ImGuiInputTextFlags_EnterReturnsTrue);
        if (ImGui::Button(tr("Cancel"), ImVec2(120, 0))) {
            // The flag has to be cleared along with the popup. Were it left set, the next frame
            // would find the popup closed and open it again.
            s_rename_open = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        ImGui::BeginDisabled(!s_rename_buf[0]);
        const bool ok = ImGui::Button(tr("OK"), ImVec2(120, 0));
        ImGui::EndDisabled();
        // The empty text is tested again because disabling OK does not stop Enter in the text
        // field. An empty name therefore leaves the dialog open.
        if ((ok || enter) && s_rename_buf[0]) {
            if (snes)
                launcher_binds_rename_snes_gamepad(m, p, s_rename_buf);
            else if (n64)
                launcher_binds_rename_n64_gamepad(m, p, s_rename_buf);
            else
                launcher_binds_rename_psx_gamepad(m, p, s_rename_buf);
            s_rename_open = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

// The first enabled mod feature that asks for camera controls, if any.
bool camera_mod_enabled(const LauncherModel* m) {
    const RecompLauncherCModCallbacks* mods = m->mod_interface;
    // Both callbacks are needed to walk the list. A host without a mod interface, or with a
    // partial one, simply counts as having no camera mod.
    if (!mods || !mods->feature_count || !mods->get_feature) return false;
    const int n = mods->feature_count(mods->user);
    for (int i = 0; i < n; ++i) {
        // A fresh zeroed record for each feature, so flags from the previous one cannot carry
        // over. A feature whose query fails is skipped, not treated as the end of the list.
        RecompLauncherCModFeature f{};
        if (mods->get_feature(mods->user, i, &f) && f.enabled && f.camera_controls) return true;
    }
    return false;
}

// Shown when the model offers the mouse and the player's input source is 1. The widgets edit local
// copies, and a change goes back through the model's setters, so the settings are not written
// directly here.
void draw_mouse_section(LauncherModel* m, const LauncherTheme& t, int p) {
    if (!m->offer_mouse || m->settings.input_source[p] != 1) return;
    begin_fit_child("cfg_mouse", 0, true);
    eyebrow_tracked(tr("MOUSE"));
    row_label(t, "Sensitivity");
    ImGui::SameLine(140.0f);
    float sens = m->settings.mouse_sensitivity;
    ImGui::SetNextItemWidth(200);
    if (ImGui::SliderFloat("##msens", &sens, 0.01f, 0.5f, "%.2f")) launcher_model_set_mouse_sensitivity(m, sens);
    // The settings hold integers while Checkbox wants a bool. The edited copies are dropped
    // afterwards, since the toggle calls flip the model's own value.
    bool ix = m->settings.mouse_invert_x != 0, iy = m->settings.mouse_invert_y != 0;
    if (ImGui::Checkbox(tr("Invert X"), &ix)) launcher_model_toggle_mouse_invert_x(m);
    ImGui::SameLine(0, t.gap);
    if (ImGui::Checkbox(tr("Invert Y"), &iy)) launcher_model_toggle_mouse_invert_y(m);
    static const char* const kMouseRows[3] = {"Left click", "Right click", "Middle click"};
    const LauncherSystemProfile* prof = m->profile;
    for (int b = 0; b < 3; ++b) {
        // The three combos share the label "##mbtn"; the pushed index keeps their IDs apart.
        ImGui::PushID(b);
        row_label(t, kMouseRows[b]);
        ImGui::SameLine(140.0f);
        const int bound = m->settings.mouse_bind[b];
        // A mouse bind is an index into the profile's buttons, with -1 for none. An index past the
        // end, or a missing profile, is shown as None as well instead of reading outside the
        // table.
        const char* preview = prof && bound >= 0 && bound < prof->button_count ? prof->buttons[bound].name : tr("None");
        ImGui::SetNextItemWidth(200);
        if (ImGui::BeginCombo("##mbtn", preview)) {
            if (ImGui::Selectable(tr("None"), bound < 0)) launcher_model_set_mouse_bind(m, b, -1);
            // The list holds the profile's own buttons, and without a profile None stays the
            // single choice. Nothing prevents two mouse buttons from being given the same one.
            for (int i = 0; prof && i < prof->button_count; ++i)
                if (ImGui::Selectable(prof->buttons[i].name, bound == i)) launcher_model_set_mouse_bind(m, b, i);
            ImGui::EndCombo();
        }
        ImGui::PopID();
    }
    end_fit_child();
}

// Sensitivity slider and a live meter of the gyro output. The reading comes from g_pads, which the
// frame loop polls, so the meter moves without any state kept here.
void draw_motion_section(LauncherModel* m, const LauncherTheme& t) {
    begin_fit_child("cfg_motion", 0, true);
    eyebrow_tracked(tr("MOTION"));
    row_label(t, "Gyro sensitivity");
    ImGui::SameLine(0, t.gap);
    float sens = m->settings.gyro_sensitivity;
    ImGui::SetNextItemWidth(200);
    if (ImGui::SliderFloat("##gyrosens", &sens, 0.25f, 4.0f, "%.2fx")) launcher_model_set_gyro_sensitivity(m, sens);
    // Player 1's pad, by instance or by GUID.
    const LauncherPadInfo* pad = nullptr;
    // The first pad in poll order that passes either test is taken. An instance of 0 and an empty
    // GUID mean "not set" and are left out of the comparison, so they cannot match a pad by
    // accident.
    if (m->settings.input_source[0] == 2)
        for (int i = 0; i < g_pad_count && !pad; ++i)
            if ((m->pad_instance[0] != 0 && g_pads[i].instance_id == m->pad_instance[0]) ||
                (m->settings.pad_guid[0][0] && std::strcmp(g_pads[i].guid, m->settings.pad_guid[0]) == 0))
                pad = &g_pads[i];
    // Stays 0 without a pad or a gyro, which leaves the needle in the middle and the bar empty.
    float rate = 0.0f;
    if (!pad)
        ImGui::TextUnformatted(tr("No gyro controller detected"));
    else if (!pad->has_gyro)
        ImGui::TextUnformatted(tr("Selected controller has no gyro sensor"));
    else {
        ImGui::TextUnformatted(pad->name);
        rate = pad->gyro_z;
    }
    // The sign is reversed, so a positive sensor rate moves the needle left. A rate of 2 rad/s at
    // sensitivity 1 gives -256; -3 rad/s at sensitivity 4 gives exactly 1536, and faster turns
    // stay at that limit.
    const float out = std::clamp(-128.0f * rate * m->settings.gyro_sensitivity, -1536.0f, 1536.0f);
    const float W = std::min(ImGui::GetContentRegionAvail().x, 360.0f);
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const ImVec2 b(a.x + W, a.y + 26.0f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, b, u32(t.control), t.radius);
    dl->AddRect(a, b, u32(t.border), t.radius);
    const float cx = a.x + W * 0.5f;
    // Scale marks as fractions of the width around the centre. At a width of 360 they stand 72
    // apart, and the one at zero is thicker and in another colour.
    for (float f : {-0.4f, -0.2f, 0.0f, 0.2f, 0.4f}) {
        const float x = cx + f * W;
        dl->AddLine(ImVec2(x, a.y + 7.0f), ImVec2(x, b.y - 7.0f), u32(f == 0.0f ? t.text_dim : t.border),
                    f == 0.0f ? 2.0f : 1.0f);
    }
    // Maps the output range onto the meter, with plus or minus 1536 at its ends. At a width of 360
    // an output of 768 lands 90 to the right of the centre.
    const float nx = cx + W * 0.5f * out / 1536.0f;
    // The needle may be on either side of the centre, so min and max put the corners in
    // left-to-right order. At zero there is no bar to draw.
    if (out != 0.0f)
        dl->AddRectFilled(ImVec2(std::min(cx, nx), a.y + 9.0f), ImVec2(std::max(cx, nx), b.y - 9.0f), u32(t.accent),
                          3.0f);
    dl->AddLine(ImVec2(nx, a.y + 3.0f), ImVec2(nx, b.y - 3.0f), u32(pad && pad->has_gyro ? t.ok : t.warn), 3.0f);
    // Drawing through the draw list does not advance the layout. This reserves the meter's area so
    // the next text starts below it.
    ImGui::Dummy(ImVec2(W, 26.0f));
    ImGui::Text("Output %+.0f / 1536   Sensor %+.2f rad/s", static_cast<double>(out), static_cast<double>(rate));
    ImGui::PushStyleColor(ImGuiCol_Text, v4(t.text_dim));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(tr("A compatible controller motion sensor is used automatically. Mouse drag remains "
                              "available as a fallback."));
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    end_fit_child();
}

// Keyboard binds of the twelve camera actions. The row index is the action number used for the
// label, the capture and the begin call, so the order of the rows is tied to the model's.
void draw_camera_section(LauncherModel* m, const LauncherTheme& t) {
    static const char* const kActionLabels[12] = {"Look up",        "Look down",       "Look left",  "Look right",
                                                  "Roll left",      "Roll right",      "Zoom in",    "Zoom out",
                                                  "Sprites smaller", "Sprites larger", "Reset view", "Toggle Voxel 3D"};
    // Runs parallel to kActionLabels and is plain display text: the gamepad column cannot be
    // edited, and a dash marks an action without a gamepad default.
    static const char* const kPadDefaults[12] = {"Right stick up", "Right stick down", "Right stick left",
                                                 "Right stick right", "-", "-", "-", "-", "-", "-", "-", "-"};
    // Brings the label texts up to date before the table reads them, so a rebind or a reset shows
    // by the next frame.
    launcher_binds_refresh_camera(m);
    begin_fit_child("cfg_camera", 0, true);
    eyebrow_tracked(tr("3D CAMERA"));
    ImGui::PushStyleColor(ImGuiCol_Text, v4(t.text_dim));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted("Active while the enabled Voxel mod is running. Right-stick look is the gamepad default; "
                           "keyboard actions use the numpad.");
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.2f);
        ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn("Gamepad default", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        for (int i = 0; i < 12; ++i) {
            // Several rows may show the same "(unbound)" text, which ImGui would take for one
            // button. The row number makes the IDs differ.
            ImGui::PushID(i);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(kActionLabels[i]);
            ImGui::TableNextColumn();
            // Taken before the button is drawn and kept for the whole row. A click can start a
            // capture in between, and testing the model again would pop a style colour that was
            // not pushed.
            const bool cap = m->capture.camera && m->capture.camera_action == i;
            const char* text = m->camera_label[i][0] ? m->camera_label[i] : "(unbound)";
            if (cap) ImGui::PushStyleColor(ImGuiCol_Button, v4(t.accent));
            if (ImGui::Button(cap ? "[ press a key... ]" : text, ImVec2(-1, 0)))
                launcher_model_begin_camera_capture(m, static_cast<unsigned>(i));
            if (cap) ImGui::PopStyleColor();
            ImGui::TableNextColumn();
            ImGui::TextColored(v4(t.text_dim), "%s", kPadDefaults[i]);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (ImGui::Button(tr("Reset Camera Bindings"))) launcher_binds_reset_camera(m);
    if (m->capture.camera) ImGui::TextColored(v4(t.warn), "%s", kListening);
    end_fit_child();
}


// Ends the run for whichever player owns it. A capture already under way is not touched, and binds
// made by earlier steps stay.
void end_automap() {
    s_automap_i = -1;
    s_automap_player = -1;
}

// Zero and negative codes mean no key, and SDL gives an empty name for codes it cannot name. Both
// yield the exact text "(unbound)", which the duplicate check in draw_bindings compares against.
const char* scancode_text(int code) {
    if (code <= 0) return "(unbound)";
    const char* n = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
    return n && *n ? n : "(unbound)";
}

// A bind button, drawn on the accent colour while its capture runs.
bool bind_button(const LauncherTheme& t, const char* text, bool capturing, float width) {
    // All three states: under the pointer it must not fall back to the
    // hover colour and look idle.
    if (capturing) {
        // Three pushes, matched by the pop of three below. The flag is a by-value parameter, so
        // both tests agree whatever the click leads to.
        ImGui::PushStyleColor(ImGuiCol_Button, v4(t.accent));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, v4(t.accent));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, v4(t.accent));
    }
    // Reports a click even while the capture runs; the callers then simply begin the capture
    // again.
    const bool clicked = ImGui::Button(text, ImVec2(width, 0));
    if (capturing) ImGui::PopStyleColor(3);
    return clicked;
}

// Source choice, profile buttons and deadzone share one box. When the model offers no input
// source, the other two are left out with it.
void draw_source_section(LauncherModel* m, const LauncherTheme& t, int p) {
    if (!input_source_offered(m)) return;
    begin_fit_child("cfg_src", 0, true);
    ImGui::TextColored(v4(t.highlight), "%s %d", tr("CONTROLLER - PLAYER"), p + 1);
    row_label(t, "Input source");
    ImGui::SameLine(0, t.gap);
    ImGui::SetNextItemWidth(200);
    if (ImGui::BeginCombo("##csrc", tr(launcher_model_player_src_label(m, p)))) {
        draw_source_selectables(m, p);
        ImGui::EndCombo();
    }
    // Must come directly after the combo, because its first button uses SameLine and continues
    // that row.
    draw_profile_buttons(m, t, p);
    // The Game Boy Advance game has no stick deadzone of its own to set.
    if (m->offer_deadzone || !profile_is(m, "gba")) {
        row_label(t, "Deadzone");
        ImGui::SameLine(0, t.gap);
        int dz = m->settings.deadzone_pct[p];
        ImGui::SetNextItemWidth(240);
        // The slider normally ends at 50, but a stored value of 51 or more opens it to 100, so a
        // setting of 60 is shown as it is and not pulled down. Once dragged to 50 or below, the
        // range shrinks on the next frame. AlwaysClamp also holds typed values to the range.
        if (ImGui::SliderInt("##dz", &dz, 0, dz >= 51 ? 100 : 50, "%d%%", ImGuiSliderFlags_AlwaysClamp))
            launcher_model_set_deadzone(m, p, dz);
    }
    end_fit_child();
}

// The disc family's bindings: on a pad with a GUID the pad's 24 controls,
// otherwise two keyboard slots per button, in the family's own order
// (column by column: d-pad and left stick, face buttons and right stick,
// shoulders, Start, Select and the stick buttons).
const int kPsxGamepadBindOrder[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4,
                                      20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};

// Draws one of two tables: pad controls with one bind each, or keyboard binds with two slots each.
// Clicks only start a capture in the model; the new bind shows up through the labels that
// draw_bindings refreshes before calling this. The capture record is taken as writable because a
// click adjusts map_all and wait_release.
void draw_psx_bindings(LauncherModel* m, const LauncherTheme& t, int p) {
    // Two timers, so that saving one kind of profile does not bring up the message under the other
    // table. They belong to the function, not to a player.
    static double s_profile_saved_until = 0.0, s_kb_profile_saved_until = 0.0;
    const LauncherSystemProfile* prof = m->profile;
    LauncherCapture& c = m->capture;
    const bool pad = on_pad_with_guid(m, p);
    const char* suffix = c.map_all ? " \xE2\x80\x94 Map All" : "";
    // Name column: the widest button name plus 20, and at least 90. Both tables use it, so their
    // buttons line up under each other.
    float w = 90.0f;
    for (int b = 0; b < 24 && prof && b < prof->button_count; ++b)
        w = std::max(w, ImGui::CalcTextSize(prof->buttons[b].name).x + 20.0f);
    auto name_of = [&](int b) { return prof && b < prof->button_count ? prof->buttons[b].name : "?"; };
    begin_fit_child("cfg_binds", 0, true);
    if (pad) {
        ImGui::TextColored(v4(t.highlight), "GAMEPAD BINDINGS - PLAYER %d", p + 1);
        if (ImGui::BeginTable("psx_pad_binds", 3, ImGuiTableFlags_SizingFixedFit)) {
            // Name column, a button of 140 and a margin of 16. With the minimum name width of 90 a
            // column is 246 wide.
            for (int i = 0; i < 3; ++i) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, w + 140.0f + 16.0f);
            for (int r = 0; r < 8; ++r)
                for (int col = 0; col < 3; ++col) {
                    // The table fills row by row while the order array is stored column by column,
                    // hence the step of 8. The first row takes entries 0, 8 and 16, which are
                    // buttons 0, 6 and 8.
                    const int b = kPsxGamepadBindOrder[r + col * 8];
                    ImGui::TableNextColumn();
                    ImGui::PushID(b);
                    const float x0 = ImGui::GetCursorScreenPos().x;
                    ImGui::AlignTextToFramePadding();
                    ImGui::TextColored(v4(t.text_dim), "%s", name_of(b));
                    same_line_at(x0, w);
                    // One capture record serves pad, keyboard and assist captures, and in an
                    // assist capture the button field is a shortcut's row. Without the extra
                    // tests, capturing shortcut 3 would also light up button 3.
                    const bool cap = c.active && c.pad && !c.assist && c.button == b;
                    const char* text = cap ? (c.wait_release ? "[ release button... ]" : "[ press a button... ]")
                                           : (m->pad_label[p][b][0] ? m->pad_label[p][b] : "(unbound)");
                    if (bind_button(t, text, cap, 140)) {
                        // A click on one button leaves Map All, so this must be cleared before the
                        // new capture begins.
                        c.map_all = false;
                        c.wait_release = false;
                        launcher_model_begin_pad_capture(m, b);
                        // Done after the begin call, since c refers to the live record and shows
                        // whether a capture really started. A pad with something still held must
                        // first be let go, so that the held control is not taken as the new bind.
                        if (c.active && m->pad_instance[p] != 0 && !launcher_input_gamepad_at_rest(m->pad_instance[p]))
                            c.wait_release = true;
                    }
                    ImGui::PopID();
                }
            ImGui::EndTable();
        }
        if (ImGui::Button(tr("Map All Bindings"))) {
            // Starts the run kept by the model, which is separate from the Auto Map counter in
            // this file. The same release check as for a single button follows.
            launcher_model_begin_map_all(m);
            if (c.active && m->pad_instance[p] != 0 && !launcher_input_gamepad_at_rest(m->pad_instance[p]))
                c.wait_release = true;
        }
        ImGui::SameLine();
        // The launcher_binds call takes the player counted from 1, while the launcher_model and
        // profile calls take p counted from 0.
        if (ImGui::Button(tr("Reset to Defaults"))) launcher_binds_reset_player(m, p + 1);
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 120.0f);
        if (ImGui::Button(tr("Save Profile"), ImVec2(120, 0))) {
            launcher_binds_save_psx_gamepad(m, p);
            s_profile_saved_until = ImGui::GetTime() + 2.5;
        }
        if (c.active && c.pad && !c.assist) {
            if (c.wait_release)
                ImGui::TextColored(v4(t.warn), "Release Button (Esc cancels, Backspace unbinds)%s", suffix);
            else
                ImGui::TextColored(v4(t.warn), "Map an input to %s (Esc cancels, Backspace unbinds)%s",
                                   c.button <= 23 ? name_of(c.button) : "?", suffix);
        }
        if (ImGui::GetTime() < s_profile_saved_until) ImGui::TextColored(v4(t.highlight), "%s", tr("Input Profile Saved!"));
        end_fit_child();
        // The pad page ends here; the keyboard table below is for players without an identified
        // pad.
        return;
    }
    ImGui::TextColored(v4(t.highlight), "KEYBOARD BINDINGS - PLAYER %d", p + 1);
    ImGui::SameLine();
    ImGui::TextColored(v4(t.text_dim), "%s", "  (click to rebind, right-click to clear; yellow = bound more than once)");
    auto label_of = [&](int b, int slot) -> std::string {
        // Slot 0 is the primary bind, the other slot the alternate. An empty label becomes
        // "(unbound)", the text the cell code tests for.
        const char* l = slot == 0 ? m->bind_label[p][b] : m->bind_alt_label[p][b];
        return l[0] ? l : "(unbound)";
    };
    // Buttons whose text names the same key.
    auto others = [&](int b, int slot) {
        // Compares this slot's text with the other 47 slots and joins the names of the matches. A
        // button with the same key in both its slots therefore lists itself. The caller skips
        // unbound slots, which would otherwise all match one another.
        const std::string mine = label_of(b, slot);
        std::string list;
        for (int o = 0; o < 24; ++o)
            for (int s2 = 0; s2 < 2; ++s2) {
                if ((o == b && s2 == slot) || label_of(o, s2) != mine) continue;
                if (!list.empty()) list += ", ";
                list += name_of(o);
            }
        // Bounds the tooltip text to 159 bytes; a long list may end in the middle of a name.
        if (list.size() > 159) list.resize(159);
        return list;
    };
    if (ImGui::BeginTable("psx_key_binds", 3, ImGuiTableFlags_SizingFixedFit)) {
        // Two buttons of 112, the gap of 6 between them and a margin of 16. With the minimum name
        // width of 90 a column is 336 wide.
        for (int i = 0; i < 3; ++i)
            ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, w + 224.0f + 6.0f + 16.0f);
        for (int r = 0; r < 8; ++r)
            for (int col = 0; col < 3; ++col) {
                const int b = kPsxGamepadBindOrder[r + col * 8];
                ImGui::TableNextColumn();
                ImGui::PushID(b);
                const float x0 = ImGui::GetCursorScreenPos().x;
                ImGui::AlignTextToFramePadding();
                ImGui::TextColored(v4(t.text_dim), "%s", name_of(b));
                same_line_at(x0, w);
                for (int slot = 0; slot < 2; ++slot) {
                    if (slot) ImGui::SameLine(0, 6);
                    ImGui::PushID(slot);
                    // The slot is compared too, so just one of the button's two cells shows the
                    // prompt.
                    const bool cap = c.active && !c.pad && !c.assist && c.button == b && c.slot == slot;
                    const std::string text = label_of(b, slot);
                    const bool unbound = text == "(unbound)";
                    const std::string twice = unbound ? "" : others(b, slot);
                    // An empty alternate slot is normal and gets a dim dash, whereas an empty
                    // primary slot is spelled out as "(unbound)".
                    const char* shown = cap ? "[ press... ]" : (slot == 1 && unbound ? "-" : text.c_str());
                    const bool warn = !cap && !twice.empty();
                    if (warn)
                        ImGui::PushStyleColor(ImGuiCol_Text, v4(t.warn));
                    else if (slot == 1 && unbound && !cap)
                        ImGui::PushStyleColor(ImGuiCol_Text, v4(t.text_dim));
                    if (bind_button(t, shown, cap, 112)) {
                        c.map_all = false;
                        launcher_model_begin_capture_slot(m, b, slot);
                    }
                    // Repeats the conditions of the two exclusive pushes above, which add at most
                    // one colour. It rests on values fixed before the click, so a capture started
                    // in between cannot unbalance the stack.
                    if ((warn || (slot == 1 && unbound && !cap))) ImGui::PopStyleColor();
                    // Writes 0 to the slot to clear it. This is ignored while a capture runs,
                    // because mouse buttons can themselves be captured as binds. It refers to the
                    // button just drawn, so no other item may come between them.
                    if (!c.active && !unbound && ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right))
                        launcher_binds_set_button_slot(m, p + 1, b, slot, 0);
                    if (ImGui::IsItemHovered()) {
                        const char* which = slot == 0 ? "Primary" : "Alternate";
                        if (twice.empty())
                            ImGui::SetTooltip("%s bind: %s\nClick to rebind (key or mouse button), right-click to clear",
                                              which, text.c_str());
                        else
                            ImGui::SetTooltip(
                                "%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), right-click "
                                "to clear",
                                which, text.c_str(), twice.c_str());
                    }
                    ImGui::PopID();
                }
                ImGui::PopID();
            }
        ImGui::EndTable();
    }
    // No release check is made here: that test asks a gamepad, and this table takes keys and mouse
    // buttons.
    if (ImGui::Button(tr("Map All Bindings"))) launcher_model_begin_map_all(m);
    ImGui::SameLine();
    if (ImGui::Button(tr("Reset to Defaults"))) launcher_binds_reset_player(m, p + 1);
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 120.0f);
    if (ImGui::Button(tr("Save Profile"), ImVec2(120, 0))) {
        launcher_binds_save_psx_keyboard(m, p);
        s_kb_profile_saved_until = ImGui::GetTime() + 2.5;
    }
    if (c.active && !c.pad && !c.assist)
        ImGui::TextColored(v4(t.warn), "Map %s to %s (Esc cancels, Backspace unbinds)%s",
                           c.slot == 1 ? "an alternate key / mouse button" : "a key",
                           c.button <= 23 ? name_of(c.button) : "?", suffix);
    if (ImGui::GetTime() < s_kb_profile_saved_until) ImGui::TextColored(v4(t.highlight), "%s", tr("Input Profile Saved!"));
    end_fit_child();
}

// Bindings table for the selected player. The disc family has its own layout; the others share a
// grid of cells showing a pad bind, one key or two keys. This function also drives the Auto Map
// run, which therefore moves on only while this table is being drawn.
void draw_bindings(LauncherModel* m, const LauncherTheme& t, int p) {
    if (profile_is(m, "psx")) {
        launcher_binds_refresh(m);
        draw_psx_bindings(m, t, p);
        return;
    }
    const LauncherSystemProfile* prof = m->profile;
    launcher_binds_refresh(m);
    // Chooses where binds live. When true they are codes in m->settings, turned into text here and
    // reset through the model; otherwise the texts are the refreshed labels and resets go through
    // launcher_binds.
    const bool host_kept = m->allow_bind_edit;
    // At least one slot, even without a profile or with a zero in it. Binds kept in the settings
    // have a single key per button.
    const int slots = host_kept ? 1 : std::max(1, prof ? prof->key_slots : 1);
    const bool input_title = host_kept || (prof && prof->binds_show_pad);
    // A pad source alone is not enough. A family whose table does not show pads keeps the keyboard
    // table even when the player uses a gamepad.
    const bool pad_mode = input_title && m->settings.input_source[p] == 2;
    begin_fit_child("cfg_binds", 0, true);
    ImGui::TextColored(v4(t.highlight), input_title ? "INPUT BINDINGS - PLAYER %d" : "KEYBOARD BINDINGS - PLAYER %d",
                       p + 1);
    const int n = launcher_model_active_button_count(m, p);
    float w = 70.0f;
    for (int b = 0; b < n && prof && b < prof->button_count; ++b)
        w = std::max(w, ImGui::CalcTextSize(prof->buttons[b].name).x + 20.0f);
    // Column width for one button of 160, or for two of 118 with a gap of 6, plus a margin of 16.
    // With the minimum name width of 70 that is 246 or 328.
    const float cell = slots == 1 ? w + 160.0f + 16.0f : w + 118.0f + 6.0f + 118.0f + 16.0f;
    // The profile's own order is used only if its grid has exactly as many cells as there are
    // active buttons. A grid of 4 by 3 fits 12 buttons; with 14 it would leave two out, so the
    // plain numbering is used instead.
    const bool ordered = prof && prof->cell_order && prof->cell_columns > 0 && prof->cell_rows > 0 &&
                         prof->cell_columns * prof->cell_rows == n;
    // Without a profile order, as many columns as fit, from one to four. An available width of 800
    // with cells of 246 gives three.
    const int cols = ordered ? prof->cell_columns
                             : std::min(4, std::max(1, static_cast<int>(ImGui::GetContentRegionAvail().x / cell)));
    const LauncherCapture& c = m->capture;
    // One key on two buttons is allowed but shown: both are drawn in the
    // warning colour and named below the table.
    auto key_text = [&](int b) -> const char* {
        return host_kept ? scancode_text(m->settings.key_bind[p][b])
                         : (m->bind_label[p][b][0] ? m->bind_label[p][b] : "(unbound)");
    };
    auto duplicate = [&](int b) {
        // Unbound buttons share a text but no key, so they must not count as duplicates. The
        // others are compared by the text they show.
        if (std::strcmp(key_text(b), "(unbound)") == 0) return false;
        for (int o = 0; o < n && o < 32; ++o)
            if (o != b && std::strcmp(key_text(o), key_text(b)) == 0) return true;
        return false;
    };
    // A hotkey on a button's key presses that button too; the hotkeys the
    // game's page shows count (player 1 only: the game has one player).
    int hotkeys[18];
    // A count of 0 also covers the cases where hotkeys do not matter. The array is then left
    // unfilled, and on_hotkey does not read it because its loop is bounded by this count.
    const int hotkey_count = p == 0 && slots == 1 && !host_kept ? shown_hotkeys(m, hotkeys) : 0;
    auto on_hotkey = [&](int b) {
        for (int k = 0; k < hotkey_count; ++k)
            if (launcher_hotkey_shared_button(m, hotkeys[k]) == b) return true;
        return false;
    };
    // Draws one button's cell in whichever form applies. The button number is pushed as ID because
    // many cells can show the same text.
    auto draw_cell = [&](int b) {
        ImGui::PushID(b);
        const float x0 = ImGui::GetCursorScreenPos().x;
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(v4(t.text_dim), "%s", prof && b < prof->button_count ? prof->buttons[b].name : "?");
        same_line_at(x0, w);
        if (slots == 1 && pad_mode) {
            const bool cap = c.active && c.pad && !c.assist && c.button == b;
            // Declared outside the branch that fills it, because text may point into it until the
            // button is drawn.
            char code[96];
            const char* text = m->pad_label[p][b][0] ? m->pad_label[p][b] : "(unbound)";
            if (host_kept) {
                settings_pad_label(m->settings.pad_bind[p][b], code, sizeof code);
                text = code;
            }
            if (bind_button(t, cap ? "[ press a button... ]" : text, cap, 160))
                launcher_model_begin_pad_capture(m, b);
        } else if (slots == 1) {
            const bool cap = c.active && !c.pad && !c.assist && c.button == b;
            const char* text = key_text(b);
            // The warning colour gives way while the cell is being captured, since the text is
            // then a prompt and not a key.
            const bool dup = !cap && (duplicate(b) || on_hotkey(b));
            if (dup) ImGui::PushStyleColor(ImGuiCol_Text, v4(t.warn));
            if (bind_button(t, cap ? "[ press a key... ]" : text, cap, 160)) launcher_model_begin_capture(m, b);
            if (dup) ImGui::PopStyleColor();
        } else {
            // Stops at two slots whatever the profile says, as there is one label array for the
            // primary and one for the alternate key.
            for (int s = 0; s < slots && s < 2; ++s) {
                if (s) ImGui::SameLine(0, 6);
                ImGui::PushID(s);
                const bool cap = c.active && !c.pad && !c.assist && c.button == b && c.slot == s;
                const char* text = s == 0 ? m->bind_label[p][b] : m->bind_alt_label[p][b];
                if (bind_button(t, cap ? "[ press a key... ]" : (*text ? text : "(unbound)"), cap, 118))
                    launcher_model_begin_capture_slot(m, b, s);
                ImGui::PopID();
            }
        }
        ImGui::PopID();
    };
    if (ImGui::BeginTable("binds", cols, ImGuiTableFlags_SizingFixedFit)) {
        for (int i = 0; i < cols; ++i) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, cell);
        if (ordered) {
            const int r = prof->cell_rows;
            for (int i = 0; i < r; ++i)
                for (int j = 0; j < cols; ++j) {
                    ImGui::TableNextColumn();
                    // The profile lists its order column by column while the table fills row by
                    // row. With 3 rows, the first row takes entries 0, 3, 6 and so on.
                    draw_cell(prof->cell_order[i + j * r]);
                }
        } else {
            for (int b = 0; b < n; ++b) {
                ImGui::TableNextColumn();
                draw_cell(b);
            }
        }
        ImGui::EndTable();
    }
    if (slots == 1 && !pad_mode) {
        std::string twice;
        // Names each button involved together with its key, so a key X on two buttons gives two
        // entries, both ending in "(X)".
        for (int b = 0; b < n && b < 32 && prof && b < prof->button_count; ++b) {
            if (!duplicate(b)) continue;
            twice += twice.empty() ? "" : ", ";
            twice += std::string(prof->buttons[b].name) + " (" + key_text(b) + ")";
        }
        if (!twice.empty())
            ImGui::TextColored(v4(t.warn), "%s %s", tr("Same key on more than one button:"), twice.c_str());
        const std::string shared = hotkey_count > 0 ? hotkeys_sharing_buttons(m) : std::string();
        if (!shared.empty())
            ImGui::TextColored(v4(t.warn), "%s %s", tr("Same key on a hotkey and a button:"), shared.c_str());
    }
    // A rebind keybinds.ini could not keep (a full disk, a read-only
    // folder) is said beside the table as well as on the game card.
    if (!host_kept && velui_keybinds_save_error()[0] != '\0') {
        ImGui::PushStyleColor(ImGuiCol_Text, v4(t.warn));
        ImGui::TextWrapped("%s", velui_keybinds_save_error());
        ImGui::PopStyleColor();
    }

    // The run belongs to the player who started it. On another player's page it stands still and
    // the normal buttons appear; starting Auto Map there takes the run over.
    const bool running = s_automap_i >= 0 && s_automap_player == p;
    // Hotkey and camera captures count too, so a step does not begin while any of them is waiting
    // for input.
    const bool capture_now = c.active || c.hotkey || c.camera;
    if (running) {
        // Ends the run only between captures. During a capture, Escape belongs to that capture,
        // whose hint offers it as cancel.
        if (!capture_now && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) {
            end_automap();
        } else if (!capture_now) {
            const int inst = m->pad_instance[p];
            // Waits until the pad is at rest, so the control pressed for the last step is not
            // taken for the next one as well. Keyboard runs, and players without a pad instance,
            // go straight on.
            if (inst == 0 || !pad_mode || launcher_input_gamepad_at_rest(inst)) {
                if (s_automap_i < n) {
                    // Steps follow the table's own order, so the prompt moves through the cells as
                    // the profile arranges them.
                    const int b = ordered ? prof->cell_order[s_automap_i] : s_automap_i;
                    if (pad_mode)
                        launcher_model_begin_pad_capture(m, b);
                    else
                        launcher_model_begin_capture(m, b);
                    // Counted as soon as the capture is started. After the last of 12 buttons the
                    // counter is 12, and the next pass without a capture ends the run.
                    ++s_automap_i;
                } else {
                    end_automap();
                }
            }
        }
    }
    // Tested afresh instead of using running, because the block above may just have ended the run.
    if (s_automap_i >= 0 && s_automap_player == p) {
        // The button stands first in the condition so that it is drawn during a capture too; a
        // click at that moment has no effect.
        if (ImGui::Button(tr("Cancel Auto Map")) && !(c.active || c.hotkey || c.camera)) end_automap();
        ImGui::SameLine();
        if (ImGui::Button(tr("Reset to Defaults"))) {
            if (host_kept)
                launcher_model_reset_player_bindings(m, p);
            else
                launcher_binds_reset_player(m, p + 1);
        }
        // Turns the counter back into the step in progress: with 3 the line reads "3/12" and names
        // the button at step 2. Before the first step has started, button 0 stands in.
        const int step = s_automap_i - 1;
        const int b = step >= 0 && step < n ? (ordered ? prof->cell_order[step] : step) : 0;
        const char* name = prof && b < prof->button_count ? prof->buttons[b].name : "?";
        // Explains the pause while the run waits for the pad to be let go, instead of naming a
        // button it is not listening for yet.
        if (pad_mode && !c.active && m->pad_instance[p] != 0 && !launcher_input_gamepad_at_rest(m->pad_instance[p])) {
            ImGui::TextColored(v4(t.warn), "%s", "Auto Map - release the controller to continue");
        } else {
            const char* suffix = pad_mode ? " on the controller" : "";
            ImGui::TextColored(v4(t.accent), "Auto Map %d/%d - press %s%s", s_automap_i, n, name, suffix);
        }
    } else {
        if (ImGui::Button(tr("Auto Map All"))) {
            // Only marks the run as started. The first capture begins on the next frame, in the
            // block above, after the same check that the pad is at rest.
            s_automap_i = 0;
            s_automap_player = p;
        }
        ImGui::SameLine();
        if (ImGui::Button(tr("Reset to Defaults"))) {
            if (host_kept)
                launcher_model_reset_player_bindings(m, p);
            else
                launcher_binds_reset_player(m, p + 1);
        }
        // Assist captures are left out because draw_assist_section shows the hint for them in its
        // own box.
        if (c.active && !c.assist) ImGui::TextColored(v4(t.warn), "%s", kListening);
    }
    end_fit_child();
}

// Shortcut binds, which belong to no player and so take no player index. Needs both a count and
// the name list; the heading depends on whether the model offers the assist tools.
void draw_assist_section(LauncherModel* m, const LauncherTheme& t) {
    if (m->assist_count < 1 || !m->assist_names) return;
    begin_fit_child("cfg_assist_binds", 0, true);
    ImGui::TextColored(v4(t.highlight), "%s", m->offer_assist ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS");
    ImGui::SameLine();
    ImGui::TextColored(v4(t.text_dim), "%s",
                       m->offer_assist ? "(global; requires Assist Tools)" : "(keyboard and controller)");
    // Decides the column count, the column setup and the cells of each row. The three must agree,
    // or cells would slip into the wrong column.
    const bool pad_col = assist_pad_column_available(m);
    if (ImGui::BeginTable("controller_assist_binds", pad_col ? 3 : 2,
                          ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.1f);
        ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        if (pad_col) ImGui::TableSetupColumn("Controller", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableHeadersRow();
        const LauncherCapture& c = m->capture;
        for (int i = 0; i < m->assist_count && i < 8; ++i) {
            ImGui::PushID(i);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(m->assist_names[i] ? m->assist_names[i] : "");
            ImGui::TableNextColumn();
            // Here the button field holds the shortcut's row. It says nothing of the device, so
            // each of the two cells also checks c.pad before showing its prompt.
            const bool cap = c.active && c.assist && c.button == i;
            if (ImGui::Button(cap && !c.pad ? "[ key... ]" : scancode_text(m->settings.assist_key[i]), ImVec2(-1, 0)))
                launcher_model_begin_assist_capture(m, i, false);
            if (pad_col) {
                ImGui::TableNextColumn();
                char pl[112];
                assist_pad_label(m, m->settings.assist_pad[i], pl, sizeof pl);
                if (ImGui::Button(cap && c.pad ? "[ button... ]" : pl, ImVec2(-1, 0)))
                    launcher_model_begin_assist_capture(m, i, true);
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    draw_assist_pad_hint(m, t, pad_col);
    if (m->capture.active && m->capture.assist) ImGui::TextColored(v4(t.warn), "%s", kListening);
    end_fit_child();
}

}  // namespace

// Lets other code follow the run: -1 when idle, otherwise the number of steps already started.
int controller_automap_step() {
    return s_automap_i;
}
// Meaningful together with controller_automap_step; -1 when no run is under way.
int controller_automap_player() {
    return s_automap_player;
}

// Draws the page from top to bottom for the selected player. The sections share nothing but the
// model and the Auto Map state, and each decides for itself or by the tests here whether it
// appears.
void draw_controller_config_view(LauncherModel* m, const LauncherTheme& t) {
    // Keeps the index within the eight player slots before it is used on the per-player arrays.
    const int p = std::clamp(m->selected_player, 0, 7);
    // Fetches missing pad names before the source section is drawn, because the Rename button
    // there fills its text field from pad_name.
    if (profile_is(m, "psx") && on_pad_with_guid(m, p) && !m->pad_name[p][0]) launcher_binds_hydrate_psx_pad_names(m);
    draw_source_section(m, t, p);
    // Players beyond the number of pak ports get no pak box. The transfer part appears only while
    // launcher_model_tpak_enabled holds for this player.
    if (p < launcher_model_pak_ports(m)) {
        begin_fit_child("cfg_pak", 0, true);
        eyebrow_tracked(tr("CONTROLLER PAK"));
        pak_kind_picker(m, p, -1);
        if (launcher_model_tpak_enabled(m, p)) {
            ImGui::Dummy(ImVec2(0, 8));
            pak_body_transfer(m, t, p);
        }
        end_fit_child();
    }
    draw_mouse_section(m, t, p);
    // The motion section reads player 1's pad, so it appears on that page alone. The camera table
    // is nested here and therefore also needs the gyro offer, besides an enabled camera mod.
    if (p == 0 && m->offer_gyro) {
        draw_motion_section(m, t);
        if (camera_mod_enabled(m)) draw_camera_section(m, t);
    }
    // Hiding the bindings ends the page here, so the Zapper and assist sections are left out as
    // well.
    if (m->hide_bindings) return;
    draw_bindings(m, t, p);
    if (m->zapper_offered) {
        begin_fit_child("cfg_zapper", 0, true);
        ImGui::TextColored(v4(t.accent), "%s", "ZAPPER (LIGHT GUN)");
        ImGui::TextColored(v4(t.text_dim), "%s", "The mouse is the Zapper: move to aim, left-click to fire.");
        ImGui::Dummy(ImVec2(0, 4));
        // Local copies for the checkboxes, as in the mouse section: the toggle calls change the
        // model, and the copies are dropped.
        bool mouse = m->zapper_mouse, cross = m->zapper_crosshair;
        if (ImGui::Checkbox("Mouse acts as the Zapper", &mouse)) launcher_model_toggle_zapper_mouse(m);
        if (ImGui::Checkbox("Show crosshair (hides the OS cursor)", &cross)) launcher_model_toggle_zapper_crosshair(m);
        end_fit_child();
    }
    draw_assist_section(m, t);
}

// Entry with the panel signature. The theme pointer is dereferenced without a test, so it must not
// be null.
void panel_controller_config_draw(LauncherModel* m, const LauncherTheme* t) {
    draw_controller_config_view(m, *t);
}
