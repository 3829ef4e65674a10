// The dashboard's controller panel with one card per player, the input-source
// lists of the source combos, the controller-pak picker, the assist tools
// page and the pad-code texts shared by every assist table.
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/bind_dispatch.h"
#include "launcher/family_binds.h"
#include "launcher/input_actions.h"
#include "launcher/launcher_model.h"
#include "launcher/media_extras.h"
#include "launcher/netplay_records.h"
#include "launcher/platform/launcher_gamepad.h"
#include "launcher/ui/panel_util.h"
#include "launcher/ui/backend.h"
#include "launcher/ui/panels.h"
#include "launcher/ui/views.h"

using namespace lui;

namespace {

// One choice of the pak combo. The label goes through tr() when it is drawn; kind is compared with
// the port's on/off state, not stored anywhere.
struct PakKindDef {
    int kind;
    const char* label;
};
// pak_kind_picker only asks whether kind is 1, so a row with another number would count as "off",
// just as None does. A further pak needs a state of its own there as well as a row here.
const PakKindDef kPakKinds[] = {{0, "None"}, {1, "Transfer Pak"}};

// False when there is no profile or the profile has no id, so callers need no check of their own
// for those. The model pointer itself must not be null.
bool profile_is(const LauncherModel* m, const char* id) {
    return m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// One row of the source combo, built anew for each draw. It holds copies of the strings because
// some come from buffers that live for just one pass of the loop filling the list.
struct SourceEntry {
    char guid[40];
    char name[64];
    int instance;
    bool connected;
};

// Appends a pad unless its GUID is already listed. The first entry for a GUID wins with its name,
// instance and connected flag, so the order of the calls decides what the user sees.
void add_entry(SourceEntry* list, int* n, const char* guid, const char* name, int instance, bool connected) {
    // The GUID is the key for duplicates and for the selection, so a pad without one gets no row.
    // The 32 must match the size of the array in draw_source_selectables.
    if (!guid || !*guid || *n >= 32) return;
    for (int i = 0; i < *n; ++i)
        if (std::strcmp(list[i].guid, guid) == 0) return;
    SourceEntry& e = list[(*n)++];
    std::snprintf(e.guid, sizeof e.guid, "%s", guid);
    // An empty name and the generic "Gamepad" both become "Controller". The same text is later
    // handed to the model as the pad's name when the row is picked.
    std::snprintf(e.name, sizeof e.name, "%s", name && *name && std::strcmp(name, "Gamepad") != 0 ? name : "Controller");
    e.instance = instance;
    e.connected = connected;
}

// The local player's seat number in the netplay lobby (1-8), 1 when the
// client names none.
int netplay_local_slot(LauncherModel* m) {
    const RecompLauncherCNetplayCallbacks* np = m->netplay;
    // Both callbacks are needed to walk the lobby. Without them the answer is seat 1, as it is
    // when no member qualifies.
    if (!np || !np->member_count || !np->get_member) return 1;
    const int n = np->member_count(np->user_data);
    for (int i = 0; i < n && i < 16; ++i) {
        RecompLauncherCNetplayMember member{};
        // Spectators and members without a name hold no seat to show. Slots count from zero, so
        // slot 2 is returned as 3, and the limit below 8 keeps the result within 1 to 8.
        if (np->get_member(np->user_data, i, &member) && member.is_local && !member.is_spectator && member.name[0] &&
            member.slot < 8)
            return static_cast<int>(member.slot) + 1;
    }
    return 1;
}

// Finds a connected pad by GUID, or returns null. The result points into g_pads rather than at a
// copy, and an empty GUID matches nothing.
const LauncherPadInfo* pad_with_guid(const char* guid) {
    for (int i = 0; i < g_pad_count; ++i)
        if (guid && *guid && std::strcmp(g_pads[i].guid, guid) == 0) return &g_pads[i];
    return nullptr;
}

// A dot and a word, centred in the space right of the Configure button.
void draw_status(const LauncherTheme& t, bool connected, float width) {
    const char* text = tr(connected ? "connected" : "not assigned");
    const ImVec2 ts = ImGui::CalcTextSize(text);
    // The dot is 10 wide and the gap after it 8, which is why the text is drawn 18 right of x.
    // Change these together or the pair is no longer centred.
    const float total = 10.0f + 8.0f + ts.x;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float x = p.x + (width - total) * 0.5f;
    const float cy = p.y + 16.0f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 col = u32(connected ? t.ok : t.text_dim);
    if (connected)
        dl->AddCircleFilled(ImVec2(x + 5.0f, cy), 5.0f, col);
    else
        dl->AddCircle(ImVec2(x + 5.0f, cy), 5.0f, col, 0, 1.5f);
    dl->AddText(ImVec2(x + 18.0f, cy - ts.y * 0.5f), col, text);
    // Draw-list shapes do not move the layout cursor, so this reserves the space. Its height of 32
    // equals that of the Configure button, and the dot's centre at 16 is half of it.
    ImGui::Dummy(ImVec2(width, 32));
}

}  // namespace

// Turns an SDL button number into the short name shown to the user. Five of SDL's names are
// replaced by the console-style ones, and a number SDL does not know gives "button". The string
// must not be freed.
const char* settings_pad_button_label(int button) {
    const char* s = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
    if (!s) return "button";
    if (!std::strcmp(s, "back")) return "select";
    if (!std::strcmp(s, "leftstick")) return "l3";
    if (!std::strcmp(s, "rightstick")) return "r3";
    if (!std::strcmp(s, "leftshoulder")) return "l1";
    if (!std::strcmp(s, "rightshoulder")) return "r1";
    return s;
}

// Writes the text for a stored pad code. 1 to 99 is a button number plus one, 100 to 999 an axis
// with a direction, and from 1000 on a set of buttons held together. Zero and negative codes stay
// "(unbound)".
void settings_pad_label(int code, char* out, int size) {
    if (!out || size <= 0) return;
    char text[96] = "(unbound)";
    // Button codes are shifted by one so that zero can mean unbound: code 1 is SDL button 0, "a",
    // and code 5 is button 4, which reads "select".
    if (code >= 1 && code <= 99) {
        std::snprintf(text, sizeof text, "%s", settings_pad_button_label(code - 1));
    } else if (code >= 100 && code <= 999) {
        // Each axis takes two codes, the even one for minus and the odd one for plus. Code 103
        // gives 103 / 2 - 50 = 1, SDL's "lefty", and being odd reads "lefty+".
        const int axis = code / 2 - 50;
        const char* name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(axis));
        std::snprintf(text, sizeof text, "%s%s", name ? name : "axis", code % 2 ? "+" : "-");
    } else if (code >= 1000) {
        std::string joined;
        // What is left after taking off 1000 is a bit mask with bit k for SDL button k. Code 1017
        // leaves 17, bits 0 and 4, and reads "a + select".
        const int bits = code - 1000;
        // Stops at bit 30, the highest value bit of a 32-bit int, so the shift never reaches the
        // sign bit.
        for (int k = 0; k < 31; ++k) {
            if (!(bits & (1 << k))) continue;
            if (!joined.empty()) joined += " + ";
            joined += settings_pad_button_label(k);
        }
        // Code 1000 has no bit set, so the joined text is empty and the label keeps "(unbound)".
        if (!joined.empty()) std::snprintf(text, sizeof text, "%s", joined.c_str());
    }
    std::snprintf(out, static_cast<size_t>(size), "%s", text);
}

// The disc family's single-button shortcuts fire only with Select held (its
// chord hint says so), so their labels carry it; chords and other hosts'
// codes read as they are.
void assist_pad_label(const LauncherModel* m, int code, char* out, int size) {
    if (!out || size <= 0) return;
    char text[96];
    settings_pad_label(code, text, sizeof text);
    // The range takes in single buttons and axis directions, but neither unbound codes nor chords.
    // Code 10 is button 9, "l1", and becomes "select + l1" here.
    if (m && profile_is(m, "psx") && code >= 1 && code <= 999)
        std::snprintf(out, static_cast<size_t>(size), "select + %s", text);
    else
        std::snprintf(out, static_cast<size_t>(size), "%s", text);
}

// Says whether the controller column of the assist table is worth showing. Only the "psx" profile
// can answer no: it needs player 1 on a gamepad source and that gamepad among the connected ones.
bool assist_pad_column_available(const LauncherModel* m) {
    if (!m || !profile_is(m, "psx")) return true;
    if (m->settings.input_source[0] != 2) return false;
    for (int i = 0; i < g_pad_count; ++i) {
        // Either the instance or the GUID may identify player 1's pad. A stored instance of 0 is
        // not compared, which leaves the decision to the GUID.
        if (m->pad_instance[0] != 0 && g_pads[i].instance_id == m->pad_instance[0]) return true;
        if (m->settings.pad_guid[0][0] && std::strcmp(g_pads[i].guid, m->settings.pad_guid[0]) == 0) return true;
    }
    return false;
}

// Prints the note about Select at most once, as soon as one of the first eight bindings is a
// single button or axis. With only chords or unbound entries there is nothing to explain.
void draw_assist_pad_chord_hint(const LauncherModel* m, const LauncherTheme& t) {
    if (!profile_is(m, "psx")) return;
    for (int i = 0; i < m->assist_count && i < 8; ++i)
        if (m->settings.assist_pad[i] >= 1 && m->settings.assist_pad[i] <= 999) {
            ImGui::TextColored(v4(t.text_dim), "%s",
                               "Single-button shortcuts fire with Select held; capture two buttons together for "
                               "a chord without Select.");
            return;
        }
}

// The line below the assist table. pad_column has to be the value the table was drawn with, so
// that the text about hidden shortcuts appears exactly when the column is missing.
void draw_assist_pad_hint(const LauncherModel* m, const LauncherTheme& t, bool pad_column) {
    if (pad_column) {
        draw_assist_pad_chord_hint(m, t);
        return;
    }
    // The column is hidden for one of two reasons, and the source tells them apart: a gamepad
    // source means the pad was not found, and any other source means none was chosen.
    ImGui::TextColored(v4(t.text_dim), "%s",
                       m->settings.input_source[0] == 2
                           ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                           : "Controller shortcuts hidden: set Player 1's input source to a gamepad.");
}

// The "gba" profile shows a source combo only when the host offers a dead zone; other profiles
// always have one.
bool input_source_offered(const LauncherModel* m) {
    return !profile_is(m, "gba") || m->offer_deadzone;
}

// Fills the source combo of player p and must run between BeginCombo and EndCombo. Sources are 0
// for none, 1 for keyboard and 2 for gamepad. A click goes straight to the model, so the new state
// shows from then on.
void draw_source_selectables(LauncherModel* m, int p) {
    const int src = m->settings.input_source[p];
    if (ImGui::Selectable(tr("None"), src == 0)) launcher_model_set_source(m, p, 0, 0, nullptr, nullptr);
    // Only the first player can have the mouse. The keyboard then gets two rows that share source
    // 1, and mouse_enabled decides which of them is marked.
    if (m->offer_mouse && p == 0) {
        const bool mouse = m->settings.mouse_enabled != 0;
        if (ImGui::Selectable(tr("Keyboard + Mouse"), src == 1 && mouse)) launcher_model_set_mouse_source(m, 1);
        if (ImGui::Selectable(tr("Keyboard"), src == 1 && !mouse)) launcher_model_set_mouse_source(m, 0);
    } else if (ImGui::Selectable(tr("Keyboard"), src == 1)) {
        launcher_model_set_source(m, p, 1, 0, nullptr, nullptr);
    }
    int items = 0;
    // This profile lists pads by instance instead of by GUID, so two pads of the same model, which
    // can share a GUID, each keep a row of their own.
    if (profile_is(m, "nes")) {
        for (int i = 0; i < g_pad_count; ++i, ++items) {
            bool selected = std::strcmp(m->settings.pad_guid[p], g_pads[i].guid) == 0;
            // pad_slot holds the instance plus one, with 0 for not set: instance 2 is matched by a
            // slot of 3. A set slot overrules the GUID, which alone would mark every pad of the
            // same model.
            if (src == 2 && m->settings.pad_slot[p] != 0)
                selected = m->settings.pad_slot[p] == g_pads[i].instance_id + 1;
            ImGui::PushID(i);
            if (ImGui::Selectable(g_pads[i].name, selected))
                launcher_model_set_source(m, p, 2, g_pads[i].instance_id, g_pads[i].name, g_pads[i].guid);
            ImGui::PopID();
        }
    } else {
        SourceEntry list[32];
        int n = 0;
        // The disc family lists its remembered pads first, connected or not.
        if (profile_is(m, "psx")) {
            for (int i = 0; i < launcher_binds_psx_known_count(); ++i) {
                char guid[40] = {}, stored[64] = {};
                if (!launcher_binds_psx_known_at(i, guid, sizeof guid, stored, sizeof stored)) continue;
                const LauncherPadInfo* pad = pad_with_guid(guid);
                // A connected pad shows the name it reports, unless the user gave it a custom one
                // or it reports nothing better than "Gamepad". In those cases the remembered name
                // stays.
                const bool own_name = pad && !launcher_binds_psx_name_is_custom(guid) && pad->name[0] &&
                                      std::strcmp(pad->name, "Gamepad") != 0;
                add_entry(list, &n, guid, own_name ? pad->name : stored, pad ? pad->instance_id : 0, pad != nullptr);
            }
        }
        // The player's own pad is added even when unplugged, so the current choice keeps a row
        // that can be marked. Without the pad, its instance comes from the model.
        if (src == 2 && m->settings.pad_guid[p][0]) {
            const LauncherPadInfo* pad = pad_with_guid(m->settings.pad_guid[p]);
            add_entry(list, &n, m->settings.pad_guid[p], m->pad_name[p], pad ? pad->instance_id : m->pad_instance[p],
                      pad != nullptr);
        }
        // Connected pads come last. Those already added above are dropped by add_entry, so a
        // remembered name and place survive.
        for (int i = 0; i < g_pad_count; ++i)
            add_entry(list, &n, g_pads[i].guid, g_pads[i].name, g_pads[i].instance_id, true);
        const int visible = std::clamp(launcher_model_visible_player_count(m), 1, 8);
        for (int i = 0; i < n; ++i, ++items) {
            const SourceEntry& e = list[i];
            char label[96];
            if (e.connected)
                std::snprintf(label, sizeof label, "%s", e.name);
            else
                std::snprintf(label, sizeof label, "%s %s", e.name, tr("(disconnected)"));
            bool held = false;
            // A pad in use by another player is greyed out. Only visible players count, so a pad
            // left assigned to a player who is no longer shown can still be picked.
            for (int q = 0; q < visible; ++q)
                if (q != p && m->settings.input_source[q] == 2 && std::strcmp(m->settings.pad_guid[q], e.guid) == 0)
                    held = true;
            ImGui::PushID(i + 100);
            ImGui::BeginDisabled(held);
            if (ImGui::Selectable(label, src == 2 && std::strcmp(m->settings.pad_guid[p], e.guid) == 0)) {
                // The source must be set before the profile calls below: they receive only the
                // player, not the picked pad. The refresh comes last so that it sees the applied
                // profile.
                launcher_model_set_source(m, p, 2, e.instance, e.name, e.guid);
                // The families that keep pad profiles apply the picked pad's.
                if (profile_is(m, "psx")) {
                    launcher_binds_apply_psx_pad_profile(m, p);
                    launcher_binds_refresh(m);
                } else if (profile_is(m, "snes")) {
                    launcher_binds_apply_snes_pad_profile(m, p);
                    launcher_binds_refresh(m);
                } else if (profile_is(m, "n64")) {
                    launcher_binds_refresh(m);
                }
            }
            ImGui::EndDisabled();
            ImGui::PopID();
        }
    }
    // items counts pad rows only; None and the keyboard rows do not add to it.
    if (items == 0) {
        ImGui::BeginDisabled();
        ImGui::Selectable(tr("(no gamepad connected)"), false);
        ImGui::EndDisabled();
    }
}

// The pak combo of one port. It keeps no choice of its own but reads the state back from the model
// on each draw.
void pak_kind_picker(LauncherModel* m, int port, float width) {
    ImGui::PushID("pak");
    const bool on = launcher_model_tpak_enabled(m, port);
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##pakkind", tr(on ? "Transfer Pak" : "None"))) {
        // The model offers a toggle, not a setter, so the call is made only when the picked row
        // differs from the current state. Picking the marked row again would otherwise switch the
        // pak to the opposite.
        for (const PakKindDef& k : kPakKinds)
            if (ImGui::Selectable(tr(k.label), (k.kind == 1) == on) && (k.kind == 1) != on)
                launcher_model_toggle_tpak(m, port);
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

// Draws one player's card from top to bottom: title, picture, pad modes, source, Configure with
// the status, and the pak. p counts from zero, and the parts a host does not offer are left out.
void draw_player_panel(LauncherModel* m, const LauncherTheme& t, int p, float width) {
    char title[64];
    // In netplay the first card stands for the local player, whose lobby seat may differ: seat 3
    // reads "PLAYER 3 / NETPLAY" although p is 0.
    if (p == 0 && m->netplay_enabled && m->netplay)
        std::snprintf(title, sizeof title, "%s %d / %s", tr("PLAYER"), netplay_local_slot(m), tr("NETPLAY"));
    else
        std::snprintf(title, sizeof title, "%s %d", tr("PLAYER"), p + 1);
    char id[16];
    std::snprintf(id, sizeof id, "player%d", p);
    begin_fit_child(id, width, true);
    eyebrow_tracked(title);
    const LauncherSystemProfile* prof = m->profile;
    const LauncherTexture* pic = &g_pad;
    if (prof && prof->pad_image_analog && g_pad_analog.id != 0) {
        // The digital picture is used for pad mode 2, and for a keyboard when the profile has no
        // mode list of its own.
        const bool digital = (m->settings.input_source[p] == 1 && prof->pad_mode_count == 0) ||
                             m->settings.pad_mode[p] == 2;
        pic = digital ? &g_pad_digital : &g_pad_analog;
    }
    const float avail = ImGui::GetContentRegionAvail().x;
    if (pic->id != 0 && pic->width > 0 && pic->height > 0) {
        // The smaller ratio makes the picture fit both limits. A 240 by 120 texture gives min(0.5,
        // 0.65) = 0.5 and so a width of 120; the width is needed here only to centre it.
        const float s = std::min(120.0f / static_cast<float>(pic->width), 78.0f / static_cast<float>(pic->height));
        const float w = static_cast<float>(pic->width) * s;
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - w) * 0.5f);
        image_fit(*pic, 120, 78);
        ImGui::Dummy(ImVec2(0, 6));
    }
    // Without its picture the card keeps no empty box for it.
    if (m->offer_pad_modes && m->offer_analog) {
        LauncherPadMode defaults[2] = {{1, "Analog", 0}, {2, "D-Pad", 0}};
        // The two default modes step in when the profile lists none. A profile's own list is cut
        // at eight.
        const LauncherPadMode* modes = prof && prof->pad_mode_count > 0 ? prof->pad_modes : defaults;
        const int count = prof && prof->pad_mode_count > 0 ? std::min(8, prof->pad_mode_count) : 2;
        const float bw = (ImGui::GetContentRegionAvail().x - static_cast<float>(count - 1) * 4.0f) / count;
        for (int i = 0; i < count; ++i) {
            if (i) ImGui::SameLine(0, 4);
            const bool current = m->settings.pad_mode[p] == modes[i].id;
            // Only the default Analog mode is closed to a keyboard. Comparing the pointers keeps
            // this rule off a profile's own modes, where id 1 may mean something else.
            const bool disabled = modes == defaults && modes[i].id == 1 && m->settings.input_source[p] == 1;
            ImGui::PushStyleColor(ImGuiCol_Button, v4(current ? t.accent : t.control));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, v4(current ? t.accent : t.control_hover));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, v4(t.accent));
            ImGui::PushStyleColor(ImGuiCol_Text, v4(current ? t.on_accent : disabled ? t.text_dim : t.text));
            ImGui::PushID(i);
            ImGui::BeginDisabled(disabled);
            if (ImGui::Button(tr(modes[i].name), ImVec2(bw, 28))) launcher_model_set_pad_mode(m, p, modes[i].id);
            ImGui::EndDisabled();
            ImGui::PopID();
            ImGui::PopStyleColor(4);
        }
        ImGui::Dummy(ImVec2(0, 6));
    }
    if (input_source_offered(m)) {
        ImGui::SetNextItemWidth(-1);
        if (ImGui::BeginCombo("##src", tr(launcher_model_player_src_label(m, p)))) {
            draw_source_selectables(m, p);
            ImGui::EndCombo();
        }
        ImGui::Dummy(ImVec2(0, 4));
    }
    const float half = (ImGui::GetContentRegionAvail().x - t.gap_small) / 2.0f;
    if (ImGui::Button(tr("Configure"), ImVec2(half, 32))) launcher_model_open_config(m, p);
    ImGui::SameLine(0, t.gap_small);
    // Any source other than None, the keyboard included, shows as connected.
    draw_status(t, m->settings.input_source[p] != 0, half);
    // Pak ports are the first ones, so a player beyond that number gets no pak combo.
    if (p < launcher_model_pak_ports(m)) {
        ImGui::Dummy(ImVec2(0, 6));
        pak_kind_picker(m, p, -1);
    }
    end_fit_child();
}

// Lays the player cards out in a grid of equal columns that fills the panel's width. The number of
// players is held to 1 to 8, the range the per-player arrays are indexed with here.
void panel_controller_draw(LauncherModel* m, const LauncherTheme* t) {
    if (m->hide_controller_panel) return;
    const int n = std::clamp(launcher_model_visible_player_count(m), 1, 8);
    const float W = ImGui::GetContentRegionAvail().x;
    const float g = t->gap;
    // k cards need only k - 1 gaps, hence the extra gap added to the width. With W 940 and a gap
    // of 20, 960 / 320 gives 3 columns of 300, and a fourth card starts a second row.
    const int e = static_cast<int>((g + W) / (300.0f + g));
    const int k = std::clamp(e, 1, n);
    float cw = (W - static_cast<float>(k - 1) * g) / static_cast<float>(k);
    if (cw < 1.0f) cw = W;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            // Within a row the next card follows on the same line. A new row gets a spacer, less
            // the item spacing that ImGui adds by itself.
            if (i % k != 0)
                ImGui::SameLine(0, g);
            else
                ImGui::Dummy(ImVec2(0, g - ImGui::GetStyle().ItemSpacing.y));
        }
        char id[16];
        std::snprintf(id, sizeof id, "pc%d", i);
        begin_fit_child(id, cw, false);
        draw_player_panel(m, *t, i, cw);
        end_fit_child();
    }
    ImGui::PopStyleColor();
}

// The assist page. The switch and the speed are written directly into the settings, while key and
// button changes go through the model's capture, which runs on over later frames.
void draw_assist_tools(LauncherModel* m, const LauncherTheme& t) {
    begin_fit_child("assist_tools_page", 0, true);
    eyebrow_tracked(tr("ASSIST TOOLS / CHEATS"));
    bool on = m->settings.assist_enabled != 0;
    if (ImGui::Checkbox(tr("Enable Assist Tools / Cheats"), &on)) m->settings.assist_enabled = on ? 1 : 0;
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::PushStyleColor(ImGuiCol_Text, v4(t.text_dim));
    ImGui::TextWrapped("%s", m->assist_notice && *m->assist_notice
                                 ? m->assist_notice
                                 : "This optional host mode enables game-specific convenience features. The game "
                                   "window should disclose when it is active.");
    ImGui::PopStyleColor();
    // Equal limits leave nothing to choose, so the whole speed section is hidden.
    if (m->ff_speed_min < m->ff_speed_max) {
        ImGui::Dummy(ImVec2(0, 8));
        ImGui::TextColored(v4(t.highlight), "%s", tr("FAST-FORWARD SPEED"));
        ImGui::TextColored(v4(t.text_dim), "%s", "Target emulation speed while Fast-forward is held or latched.");
        ImGui::SetNextItemWidth(360);
        ImGui::SliderInt("##assist_fast_forward_speed", &m->settings.ff_speed, m->ff_speed_min, m->ff_speed_max,
                         "%dx");
    }
    // The table needs permission to edit and at least one named action. offer_assist does not
    // decide whether it shows, only how its texts are worded.
    if (m->allow_bind_edit && m->assist_count >= 1 && m->assist_names) {
        ImGui::Dummy(ImVec2(0, 8));
        ImGui::TextColored(v4(t.highlight), "%s", m->offer_assist ? "ASSIST CONTROLS" : "HOST SHORTCUTS");
        ImGui::TextColored(v4(t.text_dim), "%s",
                           m->offer_assist ? "Global controls; they only operate while Assist Tools is enabled."
                                           : "Press a controller button or chord.");
        // Read once, because the column count, the column setup, the cells and the hint below must
        // all agree within a frame.
        const bool pad_col = assist_pad_column_available(m);
        if (ImGui::BeginTable("assist_binds", pad_col ? 3 : 2, ImGuiTableFlags_RowBg)) {
            ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthFixed, 150);
            ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthFixed, 180);
            if (pad_col) ImGui::TableSetupColumn("Controller", ImGuiTableColumnFlags_WidthFixed, 180);
            ImGui::TableHeadersRow();
            for (int i = 0; i < m->assist_count && i < 8; ++i) {
                ImGui::PushID(i);
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::AlignTextToFramePadding();
                ImGui::TextUnformatted(m->assist_names[i] ? m->assist_names[i] : "");
                ImGui::TableNextColumn();
                // True for the one row whose action waits for input. capture.pad then tells which
                // of its two buttons shows the prompt.
                const bool cap = m->capture.active && m->capture.assist && m->capture.button == i;
                const int key = m->settings.assist_key[i];
                // Zero or less means no key. SDL returns an empty name for a scancode it has no
                // name for, and that too is shown as "(unbound)".
                const char* kn = key > 0 ? SDL_GetScancodeName(static_cast<SDL_Scancode>(key)) : "";
                if (ImGui::Button(cap && !m->capture.pad ? "[ press a key... ]" : (kn && *kn ? kn : "(unbound)"),
                                  ImVec2(170, 0)))
                    launcher_model_begin_assist_capture(m, i, false);
                if (pad_col) {
                    ImGui::TableNextColumn();
                    // Large enough for the longest label: up to 95 characters from
                    // settings_pad_label, the nine of "select + " and the terminator make 105.
                    char pl[112];
                    assist_pad_label(m, m->settings.assist_pad[i], pl, sizeof pl);
                    if (ImGui::Button(cap && m->capture.pad ? "[ press a button... ]" : pl, ImVec2(170, 0)))
                        launcher_model_begin_assist_capture(m, i, true);
                }
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
        draw_assist_pad_hint(m, t, pad_col);
        if (ImGui::Button(m->offer_assist ? "Reset Assist Controls" : "Reset Host Shortcuts"))
            launcher_model_reset_assist_bindings(m);
        if (m->capture.active && m->capture.assist)
            ImGui::TextColored(v4(t.warn), "%s", "Listening... (Esc cancels, Backspace unbinds)");
    }
    end_fit_child();
}
