// The settings page's audio, system (BIOS), hotkey, input and solar-sensor
// panels, and the dashboard's identity card.
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/bios_gates.h"
#include "launcher/hotkeys.h"
#include "launcher/jobs.h"
#include "launcher/input_actions.h"
#include "launcher/media_extras.h"
#include "launcher/option_cyclers.h"
#include "launcher/ui/panel_util.h"
#include "launcher/ui/panels.h"
#include "launcher/ui/pick.h"
#include "launcher/ui/views.h"

using namespace lui;

namespace {

// Drafts for the two text rows of the solar panel. The interface is redrawn from scratch each
// frame, so what has been typed and whether a row is open for editing must live outside the draw
// functions. A draft reaches the model when it is saved. This buffer holds 15 characters and the
// terminator.
char s_zip_buf[16];
bool s_zip_editing = false;
// The country row's draft, with room for 7 characters and the terminator.
char s_cc_buf[8];
bool s_cc_editing = false;

// The fast-forward hotkey (Turbo). The game fast-forwards as well while the
// assist key of fast-forward is held (2 unless config.ini [Launcher]
// assist_fast_key says otherwise); where no assist table lists that key,
// the hotkey's button names it too, so that the panel shows every key that
// fast-forwards.
constexpr int kFastForwardHotkey = 4;

// Builds the caption of hotkey i's button. For the fast-forward hotkey it may add the assist key:
// a label of "F5" with an assist key named "Tab" gives "F5 or Tab", and an unbound hotkey gives
// just "Tab". Other hotkeys, or a model with two or more assist entries, get the plain label.
std::string hotkey_button_text(const LauncherModel* m, int i) {
    const char* label = m->hotkey_label[i];
    // An empty label and the literal "(unbound)" mean the same thing here, so both end up as one
    // text.
    const bool unbound = !label[0] || std::strcmp(label, "(unbound)") == 0;
    const std::string text = unbound ? "(unbound)" : label;
    if (i != kFastForwardHotkey || m->assist_count >= 2) return text;
    const int key = m->settings.assist_key[1];
    // The range is checked before the cast, because the setting is a plain int and might not be an
    // SDL scancode. SDL answers with an empty string for a scancode without a name, which the next
    // test treats like no key.
    const char* name =
        key > 0 && key < SDL_NUM_SCANCODES ? SDL_GetScancodeName(static_cast<SDL_Scancode>(key)) : nullptr;
    if (name == nullptr || *name == '\0') return text;
    return unbound ? std::string(name) : text + " or " + name;
}

// Exact, case-sensitive match. A missing profile or a profile without an id matches nothing, so
// callers need no null checks of their own.
bool profile_is(const LauncherModel* m, const char* id) {
    return m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// Must directly follow the item it explains, since ImGui's hover query refers to the last item
// submitted. The text is translated here, so callers pass the untranslated string. A wrap of 0
// leaves long lines unbroken. ImGui reports a disabled item as not hovered unless asked otherwise,
// so buttons that can be greyed out need when_disabled.
void delayed_tooltip(const char* text, float wrap = 0.0f, bool when_disabled = false) {
    if (!ImGui::IsItemHovered(when_disabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0)) return;
    ImGui::BeginTooltip();
    if (wrap > 0.0f) ImGui::PushTextWrapPos(wrap);
    ImGui::TextUnformatted(tr(text));
    if (wrap > 0.0f) ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// Rows appear according to what the profile and the host offer. Widgets work on the model's
// current values and report changes through launcher_model functions, so no setting is cached here
// between frames.
void draw_audio_controls(LauncherModel* m, const LauncherTheme& t) {
    eyebrow_tracked("AUDIO");
    // The Game Boy Advance game mixes at its own rate and takes none from
    // the launcher, so its host shows no sample-rate row.
    if (!(m->profile && m->profile->audio_flag) && !profile_is(m, "gba")) {
        row_label(t, "Sample rate");
        row_control(t, 150);
        // The button shows the current rate and a click moves on to the next, so no list is
        // needed.
        if (ImGui::Button(launcher_model_freq_label(m), ImVec2(150, 30))) launcher_model_cycle_freq(m);
    }
    row_label(t, "Volume");
    // Minus button, gap, value cell, gap and plus button: 32 + 6 + 74 + 6 + 32 = 150, the same
    // width as the sample-rate and language buttons.
    row_control(t, 32 + 6 + 74 + 6 + 32);
    // The captions "-" and "+" double as ImGui ids; the extra scope keeps them from clashing with
    // the same captions elsewhere in the window.
    ImGui::PushID("vol");
    const float x0 = ImGui::GetCursorPosX();
    if (ImGui::Button("-", ImVec2(32, 30))) launcher_model_volume_delta(m, -5);
    ImGui::SameLine(0, 6);
    const float cell = ImGui::GetCursorPosX();
    char vol[16];
    std::snprintf(vol, sizeof vol, "%d%s", m->settings.volume_pct, "%");
    // Centres the number in its 74-pixel cell: text 30 pixels wide starts (74 - 30) / 2 = 22
    // pixels in.
    ImGui::SetCursorPosX(cell + (74.0f - ImGui::CalcTextSize(vol).x) * 0.5f);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(vol);
    // Positioned from the row's start and not from the text's end, so the plus button stays put
    // when the number grows from one digit to three.
    ImGui::SameLine(x0 + 32 + 6 + 74 + 6);
    if (ImGui::Button("+", ImVec2(32, 30))) launcher_model_volume_delta(m, 5);
    ImGui::PopID();
    if (m->audio_device_names && m->audio_device_count > 0) {
        row_label(t, "Output device");
        ImGui::SameLine(0, t.gap);
        ImGui::SetNextItemWidth(-1);
        if (ImGui::BeginCombo("##audiodev", launcher_model_audio_device_label(m))) {
            // An empty stored name stands for the system default, and choosing this entry passes
            // null to the model.
            if (ImGui::Selectable(tr("(system default)"), !m->settings.audio_device[0]))
                launcher_model_set_audio_device(m, nullptr);
            for (int i = 0; i < m->audio_device_count; ++i) {
                const char* name = m->audio_device_names[i];
                // A blank name would also compare equal to the empty setting that means the
                // default, and would show as an empty line.
                if (!name || !*name) continue;
                // Two devices can report the same name; the index keeps their entries apart for
                // ImGui.
                ImGui::PushID(i);
                if (ImGui::Selectable(name, std::strcmp(name, m->settings.audio_device) == 0))
                    launcher_model_set_audio_device(m, name);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    }
    if (m->offer_spu_hq) {
        row_label(t, "High-quality SPU");
        row_control(t, ImGui::GetFrameHeight());
        // The checkbox flips this local copy. The setting itself is changed by the model's toggle,
        // and the copy is read anew on the next frame.
        bool hq = m->settings.spu_hq != 0;
        if (ImGui::Checkbox("##spuhq", &hq)) launcher_model_toggle_spu_hq(m);
    }
    if (m->offer_msu1) {
        bool on = m->settings.msu1_enabled != 0;
        if (ImGui::Checkbox(tr("Enable MSU-1 music"), &on)) launcher_model_toggle_msu1(m);
        ImGui::SameLine(0, 14);
        char shown[192];
        // Shortens the folder from the left so that its last part stays readable. The 78 pixels of
        // the Browse button and a small gap are kept free, and the floor of 50 keeps the width
        // positive in a narrow panel.
        elide_left(m->settings.msu1_dir[0] ? m->settings.msu1_dir : "(not set)",
                   std::max(50.0f, ImGui::GetContentRegionAvail().x - 78.0f - t.gap_small), shown,
                   sizeof shown);
        ImGui::TextColored(v4(t.text_dim), "%s", shown);
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 78.0f);
        // The callback holds the model by pointer, so the model must still exist when the picker
        // answers. A null path leaves the folder as it was.
        if (ImGui::Button(tr("Browse"), ImVec2(78, 30)))
            ui_pick_folder(m, "Select MSU-1 music folder", [m](const char* path) {
                if (path) launcher_model_set_msu1_dir(m, path);
            });
    }
    if (m->language_names && m->language_count > 0) {
        ImGui::Dummy(ImVec2(0, 6));
        eyebrow_tracked("LOCALIZATION");
        row_label(t, "Language");
        row_control(t, 150);
        if (ImGui::Button(launcher_model_language_label(m), ImVec2(150, 30))) launcher_model_cycle_language(m);
    }
}

// Draws the chosen BIOS, the button that picks one, the button that drops it, and the status text.
// The profile decides the second button: "psx" gets a switch to OpenBIOS, other systems get Clear.
void draw_system_controls(LauncherModel* m, const LauncherTheme& t) {
    eyebrow_tracked("SYSTEM");
    const bool gba = profile_is(m, "gba");
    const bool psx = profile_is(m, "psx");
    // Taller padding for this panel's buttons. The matching pop comes before the status text,
    // outside the branches, so the style stack stays balanced on each path through them.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14, 8));
    row_label(t, "BIOS");
    ImGui::SameLine(0, t.gap);
    // Leaves room for the 96-pixel Browse button and a small gap, with a floor of 50 pixels for
    // narrow panels.
    const float w = std::max(50.0f, ImGui::GetContentRegionAvail().x - 96.0f - t.gap_small);
    char shown[192];
    if (m->settings.bios_path[0]) {
        elide_left(m->settings.bios_path, w, shown, sizeof shown);
        ImGui::TextColored(v4(t.text), "%s", shown);
    } else {
        // Which BIOS is required is the host's to say (its verifier's
        // message below); this line only says that none is chosen.
        elide_left(tr(gba ? "(none)" : "OpenBIOS"), w, shown, sizeof shown);
        ImGui::TextColored(v4(t.text_dim), "%s", shown);
    }
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 96.0f);
    if (ImGui::Button(tr("Browse"), ImVec2(96, 34)))
        request_bios_picker(m, gba ? "Select Game Boy Advance BIOS" : "Select BIOS file", false);
    // On "psx" the button is drawn even with nothing chosen, but disabled. Elsewhere it is left
    // out until there is a choice to clear.
    if (psx || m->settings.bios_path[0]) {
        // Shifts the button right by the label's width and one gap, to bring it under the path and
        // not under the word BIOS.
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::CalcTextSize(tr("BIOS")).x + t.gap);
        if (psx) {
            const bool set = m->settings.bios_path[0] != 0;
            ImGui::BeginDisabled(!set);
            // An empty path is the request for the bundled BIOS.
            if (ImGui::Button(tr("Use OpenBIOS"), ImVec2(0, 34))) launcher_model_request_bios_path(m, "");
            ImGui::EndDisabled();
            delayed_tooltip(set ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.",
                            0.0f, true);
            // A disc host that can rebuild its game with profile-guided
            // optimisation of the intro video offers that here.
            if (m->optimize_fmv) {
                ImGui::Dummy(ImVec2(0, 14));
                ImGui::PushStyleColor(ImGuiCol_Text, v4(t.text_dim));
                ImGui::TextWrapped("%s", tr("Train this PC on the intro FMV, then rebuild with profile-guided "
                                            "optimization. Safe for rollback netplay \xE2\x80\x94 each peer may "
                                            "optimize independently."));
                ImGui::PopStyleColor();
                ImGui::Dummy(ImVec2(0, 8));
                // Three signs must agree that a disc is chosen: the loaded flag, a path, and a
                // size label other than the "--" placeholder.
                const bool media = m->rom_loaded && m->rom_path[0] && std::strcmp(m->size_label, "--") != 0;
                const bool enabled = media && !m->job_running;
                ImGui::BeginDisabled(!enabled);
                if (ImGui::Button(tr("Optimize FMV Playback"), ImVec2(0, 34))) launcher_model_request_pgo_optimize(m);
                ImGui::EndDisabled();
                // A running job is named before a missing disc, so with both in the way the
                // tooltip speaks of the job.
                delayed_tooltip(enabled          ? "Instrument \xE2\x86\x92 play intro (~3 min) \xE2\x86\x92 rebuild "
                                                   "with PGO. Uses existing generated C (no setup wizard)."
                                : m->job_running ? "A build job is already running."
                                                 : "Select a disc image first.",
                                0.0f, true);
            }
        } else {
            // Without a bundled BIOS to fall back on, Clear removes the
            // choice (bios.cfg with it) and PLAY waits for another one.
            if (ImGui::Button(tr("Clear"), ImVec2(0, 34))) {
                if (gba)
                    launcher_model_set_bios_path(m, "");
                else
                    launcher_model_request_bios_path(m, "");
            }
            delayed_tooltip(gba ? "Remove this selection. A BIOS is required before the game can launch."
                                : "Stop using this BIOS and go back to the one included with this build.");
        }
    }
    ImGui::PopStyleVar();
    // The verifier's answer for the chosen file (or why it was turned down).
    if (m->bios_status[0]) {
        // A refusal outweighs a usable BIOS: when both flags are set, the message still takes the
        // warning colour.
        ImGui::PushStyleColor(ImGuiCol_Text, v4(m->bios_usable && !m->bios_refused ? t.ok : t.warn));
        // The message is passed as an argument and not as the format, so a percent sign in it is
        // printed as it stands.
        ImGui::TextWrapped("%s", m->bios_status);
        ImGui::PopStyleColor();
    }
}

// The postal-code and country editors share one shape.
void solar_text_row(const LauncherTheme& t, const char* label, const char* id, char* buf, size_t size,
                    bool* editing, const char* stored, const char* empty_text, bool empty_dim,
                    const char* suffix, float min_w, void (*store)(LauncherModel*, const char*), LauncherModel* m) {
    // The row has two states, switched by the caller's flag. At rest it shows the stored value, or
    // a placeholder, and an Edit button; while editing it shows an input field with Save and
    // Cancel. The draft goes to the model through the store function.
    row_label(t, label);
    ImGui::SameLine(0, t.gap);
    // ImGui hides what follows "##" but counts it in the id. A suffix of "##cc" makes "Save##cc",
    // which reads "Save" yet differs from the other row's button. The longest, "Cancel##cc", is 10
    // characters, so it fits in 16; a longer suffix has to fit too.
    char save[16], cancel[16], edit[16];
    std::snprintf(save, sizeof save, "Save%s", suffix);
    std::snprintf(cancel, sizeof cancel, "Cancel%s", suffix);
    std::snprintf(edit, sizeof edit, "Edit%s", suffix);
    if (*editing) {
        // 156 is the Save and Cancel buttons at 78 each, and the two gaps stand before them. min_w
        // wins in a narrow panel.
        ImGui::SetNextItemWidth(std::max(min_w, ImGui::GetContentRegionAvail().x - 156.0f - 2 * t.gap_small));
        // With this flag the field returns true on Enter and not on each keystroke. Typing changes
        // the draft alone.
        const bool enter = ImGui::InputText(id, buf, size, ImGuiInputTextFlags_EnterReturnsTrue);
        ImGui::SameLine(0, t.gap_small);
        // The button stands first on purpose: with the operands swapped, Enter would short-circuit
        // the test and the button would not be drawn in that frame.
        if (ImGui::Button(save, ImVec2(78, 28)) || enter) {
            store(m, buf);
            *editing = false;
        }
        ImGui::SameLine(0, t.gap_small);
        // The draft can be left as it is, because Edit fills it again from the stored value.
        if (ImGui::Button(cancel, ImVec2(78, 28))) *editing = false;
    } else {
        if (stored && *stored)
            ImGui::TextColored(v4(t.text), "%s", stored);
        else
            ImGui::TextColored(v4(empty_dim ? t.text_dim : t.text), "%s", tr(empty_text));
        row_control(t, 78);
        if (ImGui::Button(edit, ImVec2(78, 28))) {
            // Starts from the stored value, cut to fit the buffer; a null value starts empty.
            std::snprintf(buf, size, "%s", stored ? stored : "");
            *editing = true;
        }
    }
}

}  // namespace

int avail_system(const LauncherModel* m) {
    return m->uses_bios ? 1 : 0;
}
int avail_solar(const LauncherModel* m) {
    return m->offer_solar ? 1 : 0;
}
int avail_identity(const LauncherModel* m) {
    return m->offer_identity ? 1 : 0;
}
// These three conditions are the ones that panel_input_draw tests for its checkboxes. A new row
// there needs its condition here as well, or the panel may count as unavailable while it has
// something to show.
int avail_input(const LauncherModel* m) {
    return launcher_model_multitap_available(m) || launcher_model_multitap_analog_available(m) ||
                   launcher_model_virtual_stylus_available(m)
               ? 1
               : 0;
}

// Opens the file picker for a BIOS image. The chosen path goes through the same model request as
// the switch to OpenBIOS. A null or empty title falls back to a general one.
void request_bios_picker(LauncherModel* m, const char* title, bool in_wizard) {
    PickRequest r;
    r.kind = 0;
    r.title = title && *title ? title : "Select BIOS file";
    r.patterns = {"*.bin", "*.rom"};
    r.description = "BIOS image (.bin .rom)";
    // Starts from the current choice, if there is one.
    if (m->settings.bios_path[0]) r.start_path = m->settings.bios_path;
    r.in_wizard = in_wizard;
    // A null path means that nothing was picked, and the present BIOS stays. The model is captured
    // by pointer and must outlive the request.
    r.on_pick = [m](const char* path) {
        if (path) launcher_model_request_bios_path(m, path);
    };
    ui_pick(m, std::move(r));
}

// One column per full 280 pixels, held between 1 and 3: 200 gives 0 and so 1, 600 gives 2, 1200
// gives 4 and so 3. The lower bound matters because a table needs at least one column.
int hotkey_columns(float width) {
    const int n = static_cast<int>(width) / 280;
    return std::clamp(n, 1, 3);
}

// Writes the indices of the visible hotkeys to out in ascending order and returns how many there
// are. Indices 0 to 10 follow the profile's mask, 11 to 13 the solar sensor, and 16 the
// open-launcher offer; 14, 15 and 17 stay hidden. A mask of 0x11 with the open-launcher offer
// gives 0, 4, 16 and returns 3.
int shown_hotkeys(const LauncherModel* m, int out[18]) {
    // Without a profile the mask has its eleven low bits set, which shows indices 0 to 10.
    const int mask = m->profile ? m->profile->panel_mask : 0x7ff;
    int n = 0;
    for (int i = 0; i < 18; ++i) {
        // The index test comes with the mask test so that higher mask bits cannot switch on the
        // entries governed by the offers below.
        bool show = i <= 10 && (mask & (1 << i)) != 0;
        if (i >= 11 && i <= 13 && m->offer_solar) show = true;
        if (i == 16 && m->offer_open_launcher) show = true;
        if (show) out[n++] = i;
    }
    return n;
}

void panel_audio_draw(LauncherModel* m, const LauncherTheme* t) {
    // The panel shrinks to its content when it has one of these extra rows or when the settings
    // are not in two columns. Otherwise it fills the space that is left, without scrolling.
    const bool fit = m->offer_spu_hq || (m->language_names && m->language_count > 0) ||
                     (m->audio_device_names && m->audio_device_count > 0) || !g_settings_two_col;
    if (fit) {
        begin_fit_child("audio", 0, true);
        draw_audio_controls(m, *t);
        end_fit_child();
    } else {
        ImGui::BeginChild("audio", ImVec2(0, 0), true,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        draw_audio_controls(m, *t);
        ImGui::EndChild();
    }
}

void panel_system_draw(LauncherModel* m, const LauncherTheme* t) {
    begin_fit_child("system", 0, true);
    draw_system_controls(m, *t);
    end_fit_child();
}

// Lists the visible hotkeys as name and button pairs. A click starts a capture in the model, and
// while that runs the button shows a prompt in place of its key.
void panel_hotkeys_draw(LauncherModel* m, const LauncherTheme* t) {
    begin_fit_child("hotkeys", 0, true);
    eyebrow_tracked("HOTKEYS");
    int shown[18];
    const int n = shown_hotkeys(m, shown);
    // The widest translated name sets the label width for the whole table, so the buttons line up
    // in every column.
    float label_w = 0.0f;
    for (int k = 0; k < n; ++k)
        label_w = std::max(label_w, ImGui::CalcTextSize(tr(launcher_hotkey_name(shown[k]))).x);
    const int cols = hotkey_columns(ImGui::GetContentRegionAvail().x);
    if (ImGui::BeginTable("hk", cols)) {
        for (int k = 0; k < n; ++k) {
            const int i = shown[k];
            ImGui::TableNextColumn();
            // Several buttons may carry the same caption, "(unbound)" for instance, so the
            // hotkey's index supplies the id.
            ImGui::PushID(i);
            const float x0 = ImGui::GetCursorScreenPos().x;
            ImGui::AlignTextToFramePadding();
            ImGui::TextColored(v4(t->text_dim), "%s", tr(launcher_hotkey_name(i)));
            same_line_at(x0, label_w + 16.0f);
            const bool capturing = m->capture.hotkey && m->capture.hotkey_index == i;
            bool clicked;
            if (capturing) {
                // Hovered and pressed too: under the pointer it keeps the capture's colour.
                ImGui::PushStyleColor(ImGuiCol_Button, v4(t->accent));
                ImGui::PushStyleColor(ImGuiCol_ButtonHovered, v4(t->accent));
                ImGui::PushStyleColor(ImGuiCol_ButtonActive, v4(t->accent));
                clicked = ImGui::Button("[ press... ]", ImVec2(130, 0));
                ImGui::PopStyleColor(3);
            } else {
                const std::string text = hotkey_button_text(m, i);
                // The result is a button index, or negative when no button shares the key. A
                // shared key turns the caption to the warning colour and is spelled out below the
                // table.
                const bool shared = launcher_hotkey_shared_button(m, i) >= 0;
                if (shared) ImGui::PushStyleColor(ImGuiCol_Text, v4(t->warn));
                clicked = ImGui::Button(text.c_str(), ImVec2(130, 0));
                if (shared) ImGui::PopStyleColor();
            }
            // Handled after both branches have popped their colours, so the capture starts with
            // the style stack balanced.
            if (clicked) launcher_model_begin_hk_capture(m, static_cast<unsigned>(i));
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    // A hotkey on a button's key also presses that button in the game: both
    // are named, as the key table names a key on two buttons.
    const std::string shared = hotkeys_sharing_buttons(m);
    if (!shared.empty())
        ImGui::TextColored(v4(t->warn), "%s %s", tr("Same key on a hotkey and a button:"), shared.c_str());
    end_fit_child();
}

// Returns one entry per visible hotkey whose key also belongs to a button, or an empty string. A
// hotkey "Pause" on button "A", both on key "P", gives "Pause and A (P)"; further entries follow
// after a comma.
std::string hotkeys_sharing_buttons(const LauncherModel* m) {
    int shown[18];
    const int n = shown_hotkeys(m, shown);
    std::string text;
    for (int k = 0; k < n; ++k) {
        const int b = launcher_hotkey_shared_button(m, shown[k]);
        // The shared index must also lie within the profile's own button list, because the name is
        // read from there.
        if (b < 0 || !m->profile || b >= m->profile->button_count) continue;
        text += text.empty() ? "" : ", ";
        text += std::string(launcher_hotkey_name(shown[k])) + " and " + m->profile->buttons[b].name + " (" +
                m->hotkey_label[shown[k]] + ")";
    }
    return text;
}

void panel_input_draw(LauncherModel* m, const LauncherTheme* t) {
    begin_fit_child("input", 0, true);
    eyebrow_tracked("INPUT");
    bool first = true;
    // Puts space before a row unless it is the first one drawn. Which row comes first depends on
    // what is available, so that is tracked at run time.
    auto gap = [&]() {
        if (!first) ImGui::Dummy(ImVec2(0, t->gap_small));
        first = false;
    };
    if (launcher_model_multitap_available(m)) {
        gap();
        bool on = launcher_model_multitap_enabled(m);
        // The model offers a toggle and not a setter, so it is called just when the box and the
        // model disagree; otherwise it could flip a state that is already right. The rows below do
        // the same.
        if (ImGui::Checkbox(tr("Multitap"), &on) && on != launcher_model_multitap_enabled(m))
            launcher_model_toggle_multitap(m);
        delayed_tooltip("Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native "
                        "controller ports. Netplay lobbies with 3 or more players always use multitap.",
                        320.0f);
    }
    if (launcher_model_multitap_analog_available(m)) {
        gap();
        bool on = launcher_model_multitap_analog_enabled(m);
        if (ImGui::Checkbox(tr("Multitap analog (hack)"), &on) && on != launcher_model_multitap_analog_enabled(m))
            launcher_model_toggle_multitap_analog(m);
        delayed_tooltip("Allow DualShock sticks on multitap tap seats (not faithful \xE2\x80\x94 many titles "
                        "expect digital taps). Saved to game.toml / settings. Netplay hosts can enforce this "
                        "for the lobby.",
                        320.0f);
    }
    if (launcher_model_virtual_stylus_available(m)) {
        gap();
        bool on = launcher_model_virtual_stylus_enabled(m);
        if (ImGui::Checkbox(tr("Virtual Stylus"), &on) && on != launcher_model_virtual_stylus_enabled(m))
            launcher_model_toggle_virtual_stylus(m);
    }
    end_fit_child();
}

void panel_identity_draw(LauncherModel* m, const LauncherTheme* t) {
    begin_fit_child("identity", 0, true);
    eyebrow_tracked("ONLINE");
    ImGui::TextUnformatted(tr("Player name"));
    ImGui::SetNextItemWidth(-1);
    // The field edits the model's own buffer, so typing takes effect at once, without a save step.
    // The size is right as long as player_name is an array; with a pointer, sizeof would give the
    // pointer's size.
    ImGui::InputTextWithHint("##identity_name", "console default", m->settings.player_name,
                             sizeof m->settings.player_name);
    delayed_tooltip("The name other players see online (the console nickname). Leave empty for the default.");
    // This host gives no identity note.
    (void)t;
    end_fit_child();
}

// Chooses between live sunlight and a fixed level, then draws the settings that belong to that
// choice. The check mark in a caption shows which source is active.
void panel_solar_draw(LauncherModel* m, const LauncherTheme* t) {
    begin_fit_child("solar", 0, true);
    eyebrow_tracked("SOLAR SENSOR");
    row_label(*t, "Light source");
    // Room for two 96-pixel buttons and the gap between them.
    row_control(*t, 192.0f + t->gap_small);
    // Just the value 1 means fixed; any other stored value is treated as live.
    const bool fixed = m->settings.solar_source == 1;
    if (ImGui::Button(fixed ? "Live" : "Live \xE2\x9C\x93", ImVec2(96, 28))) launcher_model_set_solar_source(m, 0);
    delayed_tooltip("Read the current sunlight where you are.");
    ImGui::SameLine(0, t->gap_small);
    if (ImGui::Button(fixed ? "Fixed \xE2\x9C\x93" : "Fixed", ImVec2(96, 28))) launcher_model_set_solar_source(m, 1);
    delayed_tooltip("Hold a chosen level. Makes no network request.");
    ImGui::Dummy(ImVec2(0, 4));
    if (fixed) {
        row_label(*t, "Level");
        row_control(*t, 200);
        // The slider moves a copy, and the model is told when the value changes. The steps run
        // from 0 to 8, which makes nine levels.
        int step = m->settings.solar_manual_step;
        ImGui::SetNextItemWidth(200);
        if (ImGui::SliderInt("##solarlevel", &step, 0, 8, "%d / 8")) launcher_model_set_solar_manual_step(m, step);
    } else {
        solar_text_row(*t, "Postal code", "##solarzip", s_zip_buf, sizeof s_zip_buf, &s_zip_editing,
                       m->settings.solar_zip, "(not set \xE2\x80\x94 sensor stays dark)", true, "", 80.0f,
                       launcher_model_set_solar_zip, m);
        ImGui::Dummy(ImVec2(0, 4));
        // The "##cc" suffix keeps this row's buttons apart from those of the postal-code row,
        // which has none.
        solar_text_row(*t, "Country", "##solarcc", s_cc_buf, sizeof s_cc_buf, &s_cc_editing,
                       m->settings.solar_country, "us", true, "##cc", 60.0f, launcher_model_set_solar_country,
                       m);
        ImGui::Dummy(ImVec2(0, 4));
        row_label(*t, "Full sun");
        row_control(*t, 200);
        // Zero or less counts as not set and shows as 900. That default is not written back until
        // the slider is moved.
        int watts = m->settings.solar_full_sun > 0 ? m->settings.solar_full_sun : 900;
        ImGui::SetNextItemWidth(200);
        if (ImGui::SliderInt("##solarfullsun", &watts, 300, 1200, "%d W/m\xC2\xB2"))
            launcher_model_set_solar_full_sun(m, watts);
        delayed_tooltip("Irradiance that reads as a full gauge. Lower it in winter or at high latitude.");
    }
    end_fit_child();
}
