/*
 * Draws the netplay pop-ups and carries out what their buttons ask for: hosting a lobby, naming
 * the player, reporting a message, answering a seat swap, automatching and tuning the lobby. The
 * draw functions run once per frame; most pop-ups follow a flag in LauncherModel, while the swap
 * question and the match offer follow what the netplay callbacks report. Typed text, choices and
 * most error messages stay in the model between frames, with a few file-level variables for the
 * rest. Requests go through a table of optional C callbacks obtained from np_of, so an entry is
 * tested for null before it is called.
 */
#include "launcher/periphery/netplay_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/bios_gates.h"
#include "launcher/launcher_model.h"
#include "launcher/media_extras.h"
#include "launcher/netplay_actions.h"
#include "launcher/netplay_records.h"
#include "launcher/periphery/flags_widget.h"
#include "launcher/udp_probe.h"

// The code is what a report sends, the label is what the combo shows. draw_netplay_report_modal
// uses the literal bounds 6 and 7 for this table, so a change in its length has to be made there
// too.
const NpReason kReasons[7] = {{"harassment", "Harassment"},
                              {"hate_speech", "Hate speech"},
                              {"threats", "Threats"},
                              {"sexual_content", "Sexual content"},
                              {"spam", "Spam"},
                              {"cheating_claim", "Cheating claim"},
                              {"other", "Something else"}};

namespace {

// The message at the foot of the host dialog, empty when there is none. It is cleared when a lobby
// is created, on Cancel, and while the dialog is closed, so an old failure does not show up on
// reopening.
char host_create_status[160] = "";

// Null means netplay is off, the model is missing or it has no callback table; callers need only
// this one test before using the table.
const RecompLauncherCNetplayCallbacks* np_of(const LauncherModel* model) {
    return (model && model->netplay_enabled) ? model->netplay : nullptr;
}

// The most players the game can seat, 2 without a profile and held within 2 to 8. The result is
// never below 2, which keeps the clamp in np_host_create valid. The model must not be null.
int family_players(const LauncherModel* model) {
    return std::clamp(model->profile ? model->profile->max_players : 2, 2, 8);
}

// Applies to the next window only, so it has to run right before the pop-up begins. The 0.5 pivot
// puts the window's middle, not its corner, on the centre of the work area, and setting it on each
// frame keeps it there as the content grows. A width of 0 leaves the size to the content.
void center_next(float width) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(
        ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
        ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (width > 0) ImGui::SetNextWindowSize(ImVec2(width, 0));
}

// np_save_player_name also compares against this exact text to tell a default lobby name from one
// the user typed, so a new wording would make names saved in the old one count as typed.
std::string lobby_name_for(const char* player) {
    return std::string(player) + "'s Lobby";
}

}  // namespace

const char* np_host_create_status() {
    return host_create_status;
}

// Decides whether the Create Lobby button is enabled. The port must be all digits and within 1 to
// 65535, an address must be known, and the disc must pass the netplay check.
bool np_host_create_allowed(const LauncherModel* model) {
    if (!model || !model->np_port[0]) return false;
    long port = 0;
    for (const char* p = model->np_port; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        port = port * 10 + (*p - '0');
        // Testing inside the loop stops a long row of digits before port can overflow: "70000" is
        // refused at its last digit, and further digits are not read.
        if (port > 65535) return false;
    }
    if (port < 1) return false;
    // The address field also carries these two placeholder texts while there is no address. They
    // are matched by exact wording, so they have to stay equal to the text that is put in the
    // field.
    if (!model->np_host_ip[0] || !std::strcmp(model->np_host_ip, "Unavailable") ||
        !std::strcmp(model->np_host_ip, "Detecting..."))
        return false;
    return launcher_model_netplay_disc_ok(model);
}

// Each failure returns with np_host_dialog still set, so the dialog stays open and shows the
// reason. Clearing that flag at the end is how the dialog learns that the lobby exists.
void np_host_create(LauncherModel* model) {
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    if (!np) return;
    if (np->name_rejected && model->np_lobby_name[0] &&
        np->name_rejected(np->user_data, model->np_lobby_name)) {
        lm_copy_text(model->np_lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
        return;
    }
    if (!launcher_model_netplay_disc_ok(model)) {
        lm_copy_text(host_create_status, model->disc_identity.problem[0] ? model->disc_identity.problem
                                                                         : "Disc TOC not valid for netplay.");
        return;
    }
    if (!np->create_lobby) return;
    // An online lobby goes through the server connection first; a LAN lobby needs none.
    if (!model->np_lan_only) np_connect_and_list(model);
    const std::string port_text = model->np_port[0] ? model->np_port : "7777";
    char endpoint[96];
    std::snprintf(endpoint, sizeof endpoint, "%s:%s", model->np_host_ip[0] ? model->np_host_ip : "127.0.0.1",
                  port_text.c_str());
    const int p = launcher_endpoint_port(endpoint);
    // An online lobby may move to another free port: if 7777 is taken and the search returns 7780,
    // the endpoint is rewritten to 7780. A LAN lobby keeps the port the user chose, or fails with
    // a message asking for a different one.
    if (!model->np_lan_only) {
        const int f = launcher_udp_find_free_port(p, 32);
        if (f < 0 || (f != p && launcher_endpoint_set_port(endpoint, sizeof endpoint, f) != 0)) {
            std::snprintf(host_create_status, sizeof host_create_status,
                          "No free UDP port near %s. Try again.", port_text.c_str());
            return;
        }
    } else if (!launcher_udp_port_available(p)) {
        std::snprintf(host_create_status, sizeof host_create_status,
                      "Port %s is already in use. Choose a different port for this LAN lobby.",
                      port_text.c_str());
        return;
    }
    const char* name = model->np_lobby_name[0] ? model->np_lobby_name : "Netplay Lobby";
    // The clamped number is written back, so the dialog shows what was really asked for: 6 in a
    // game for 4 becomes 4.
    const int max = std::clamp(model->np_host_max_players, 2, family_players(model));
    model->np_host_max_players = max;
    // Rollback, prediction and delay are handed over before create_lobby, so they are already set
    // when the lobby comes into being.
    if (np->set_rollback_enabled) np->set_rollback_enabled(np->user_data, model->np_rollback ? 1 : 0);
    if (np->set_input_prediction) np->set_input_prediction(np->user_data, model->np_input_prediction);
    if (np->set_input_delay) np->set_input_delay(np->user_data, model->np_input_delay);
    const int r = np->create_lobby(np->user_data, name, endpoint, model->np_password, &model->settings,
                                   model->np_lan_only ? 1 : 0, max);
    endpoint[sizeof endpoint - 1] = '\0';
    // This result is worded like the port checks above, because a port that passed them can still
    // be refused by create_lobby itself.
    if (r == -4) {
        std::snprintf(host_create_status, sizeof host_create_status,
                      model->np_lan_only
                          ? "Port %s is already in use. Choose a different port for this LAN lobby."
                          : "No free UDP port near %s. Try again.",
                      port_text.c_str());
        return;
    }
    if (r != 0) {
        lm_copy_text(host_create_status, "Could not create lobby.");
        return;
    }
    // The port and address kept from here on come from the endpoint, not from the typed fields, so
    // a port moved by the search is the one shown and saved. Searching for the last colon leaves
    // earlier colons to the address part.
    const char* colon = std::strrchr(endpoint, ':');
    lm_copy_text(model->np_port, colon ? colon + 1 : "7777");
    lm_copy_text(model->np_lan_address, endpoint);
    lm_copy_text(model->np_preferred_ip, model->np_host_ip);
    np_save_network_settings(model);
    model->np_lobby_seats = max;
    host_create_status[0] = '\0';
    // A lobby meant to be online still counts as a LAN lobby when there is no server connection at
    // this point.
    model->np_in_lan_lobby = model->np_lan_only || !np->is_connected || !np->is_connected(np->user_data);
    model->np_host_dialog = false;
}

// Has two routes. A signed-in player's name goes to the account first, which may refuse it, and
// the local settings stay as they are; a guest's name goes to the settings. On refusal the dialog
// stays open with np_name_error filled; true means the name was taken and the dialog flag cleared.
bool np_save_player_name(LauncherModel* model) {
    if (!model || !model->np_name_edit[0]) return false;
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    if (np && np->name_rejected && np->name_rejected(np->user_data, model->np_name_edit)) {
        lm_copy_text(model->np_name_error, "That name can't be used. Please pick another one.");
        return false;
    }
    // State 2 is the signed-in state, the same value the player dialog tests before it shows the
    // account.
    const bool signed_in = np && np->signin_state && np->signin_offered &&
                           np->signin_offered(np->user_data) && np->signin_state(np->user_data) == 2;
    if (signed_in) {
        if (np->set_account_name && np->set_account_name(np->user_data, model->np_name_edit) != 0) {
            lm_copy_text(model->np_name_error, "That name can't be used. Please pick another one.");
            return false;
        }
        if (np->set_player_name) np->set_player_name(np->user_data, model->np_name_edit);
    } else {
        // Has to be worked out before player_name is overwritten below. If the player is "Ann" and
        // the lobby "Ann's Lobby", the lobby name follows the new player name; a lobby called
        // "Friday night" is left alone.
        const bool follow =
            !model->np_lobby_name[0] || lobby_name_for(model->settings.player_name) == model->np_lobby_name;
        lm_copy_text(model->settings.player_name, model->np_name_edit);
        if (follow) lm_copy_text(model->np_lobby_name, lobby_name_for(np_effective_name(model)).c_str());
        if (np && np->set_player_name) np->set_player_name(np->user_data, model->settings.player_name);
    }
    model->np_name_dialog = false;
    model->np_name_error[0] = '\0';
    return true;
}

// Has to be called while the dialog is closed as well, since that is when the old status is
// cleared. The fields edit the model directly, and np_host_create reads them from there.
void draw_netplay_host_modal(LauncherModel* model, const PeripheryTheme& theme) {
    if (!model) return;
    if (!model->np_host_dialog) {
        host_create_status[0] = '\0';
        return;
    }
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    center_next(520);
    // The model flag is the request and ImGui keeps the pop-up itself, so it is opened only if
    // ImGui does not have it open yet.
    if (!ImGui::IsPopupOpen("Host Lobby")) ImGui::OpenPopup("Host Lobby");
    if (!ImGui::BeginPopupModal("Host Lobby", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextColored(theme.text_dim, "Lobby name");
    ImGui::SetNextItemWidth(430);
    // Editing the name removes the complaint about it; otherwise the complaint is drawn under the
    // field until the next edit.
    if (ImGui::InputText("##host_lobby_name", model->np_lobby_name, sizeof model->np_lobby_name))
        model->np_lobby_name_error[0] = '\0';
    else if (model->np_lobby_name_error[0])
        ImGui::TextColored(theme.warn, "%s", model->np_lobby_name_error);
    const bool linked_supported =
        np && np->linked_lobbies_supported && np->linked_lobbies_supported(np->user_data);
    int kind = 0;
    if (linked_supported) {
        kind = np->lobby_kind ? np->lobby_kind(np->user_data) : 0;
        static const char* const kKinds[2] = {"Standard \xE2\x80\x94 1 console, 2 players",
                                              "PSX-Link \xE2\x80\x94 2 consoles, 4 players"};
        ImGui::TextColored(theme.text_dim, "Lobby Type");
        ImGui::SetNextItemWidth(220);
        if (ImGui::BeginCombo("##host_lobby_kind", kKinds[kind == 1 ? 1 : 0])) {
            // Any kind other than 1 is shown as the standard lobby, in the preview as well as in
            // the list.
            for (int k = 0; k < 2; ++k)
                if (ImGui::Selectable(kKinds[k], (kind == 1 ? 1 : 0) == k) && np->set_lobby_kind)
                    np->set_lobby_kind(np->user_data, k);
            ImGui::EndCombo();
        }
        // Read again after the combo, so the hint and the player count follow the kind the
        // callbacks now report and not merely the row that was clicked.
        kind = np->lobby_kind ? np->lobby_kind(np->user_data) : 0;
        if (kind == 1) {
            ImGui::SameLine();
            ImGui::TextColored(theme.text_dim, "P1/P2 on console A, P3/P4 on console B");
        }
        // The lobby kind overrides an earlier player count on each frame. The clamp below still
        // applies, so kind 1 asks for 4 but ends at 2 in a game whose profile allows only 2.
        model->np_host_max_players = kind == 1 ? 4 : 2;
    }
    const int f = model->profile ? model->profile->max_players : 2;
    const int cap = f < 2 ? 2 : std::min(f, 8);
    model->np_host_max_players = std::clamp(model->np_host_max_players, 2, cap);
    ImGui::TextColored(theme.text_dim, "Max Players");
    // There is nothing to choose in a two-player game or where the lobby kind sets the count, so
    // the combo is drawn disabled with the reason beside it.
    const bool fixed = f <= 2 || linked_supported;
    if (fixed) ImGui::BeginDisabled();
    ImGui::SetNextItemWidth(140);
    char preview[8];
    std::snprintf(preview, sizeof preview, "%d", model->np_host_max_players);
    if (ImGui::BeginCombo("##host_max_players", preview)) {
        for (int n = 2; n <= cap; ++n) {
            // The buffer can be reused for the rows because BeginCombo has already drawn the
            // preview from it.
            std::snprintf(preview, sizeof preview, "%d", n);
            if (ImGui::Selectable(preview, n == model->np_host_max_players)) model->np_host_max_players = n;
        }
        ImGui::EndCombo();
    }
    if (fixed) {
        ImGui::EndDisabled();
        ImGui::SameLine();
        ImGui::TextColored(theme.text_dim, "%s",
                           !linked_supported ? "(this game is 2-player)"
                           : kind == 1       ? "(set by lobby type)"
                                             : "(one console seats 2)");
    }
    // The choice is offered only for online lobbies, and only if it can be both read and set. The
    // box has no copy in the model: its state is read from the callback on each frame.
    if (np && np->spectators_allowed && np->set_spectators_allowed && !model->np_lan_only) {
        bool allowed = np->spectators_allowed(np->user_data) != 0;
        if (ImGui::Checkbox("Allow Spectators", &allowed))
            np->set_spectators_allowed(np->user_data, allowed ? 1 : 0);
        ImGui::SameLine();
        ImGui::TextColored(theme.text_dim, "up to %d, on top of the players", 4);
    }
    if (ImGui::BeginTable("##host_lan_conn", 2)) {
        ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300);
        ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::TextColored(theme.text_dim, "Advertised IP Address");
        ImGui::TableSetColumnIndex(1);
        ImGui::TextColored(theme.text_dim, "Port");
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::SetNextItemWidth(-1);
        // With fewer than two addresses there is nothing to pick, so the field only displays
        // np_host_ip, which may be one of the placeholder texts.
        if (model->np_address_count < 2) {
            ImGui::InputText("##host_ip", model->np_host_ip, sizeof model->np_host_ip,
                             ImGuiInputTextFlags_ReadOnly);
        } else {
            // Takes the buffer as a reference to an array of 140, so sizeof inside the lambda is
            // the full size; a plain pointer parameter would give the size of a pointer.
            auto entry_of = [](const RecompLauncherCNetplayAddress& a, char(&entry)[140]) {
                if (a.label[0])
                    std::snprintf(entry, sizeof entry, "%s (%s)", a.label, a.address);
                else
                    std::snprintf(entry, sizeof entry, "%s", a.address);
            };
            // The preview: the entry of the advertised address, else the first.
            int shown = 0;
            for (int i = 0; i < model->np_address_count; ++i)
                if (!std::strcmp(model->np_addresses[i].address, model->np_host_ip)) {
                    shown = i;
                    break;
                }
            char preview_entry[140];
            entry_of(model->np_addresses[shown], preview_entry);
            if (ImGui::BeginCombo("##host_ip", preview_entry)) {
                for (int i = 0; i < model->np_address_count; ++i) {
                    const RecompLauncherCNetplayAddress& a = model->np_addresses[i];
                    char entry[140];
                    entry_of(a, entry);
                    if (ImGui::Selectable(entry, !std::strcmp(a.address, model->np_host_ip))) {
                        // The pick becomes the advertised address and the saved preference
                        // together, so the preference is kept at once even if no lobby is created.
                        lm_copy_text(model->np_host_ip, a.address);
                        lm_copy_text(model->np_preferred_ip, a.address);
                        np_save_network_settings(model);
                    }
                }
                ImGui::EndCombo();
            }
        }
        ImGui::TableSetColumnIndex(1);
        ImGui::SetNextItemWidth(-1);
        ImGui::InputText("##host_port", model->np_port, sizeof model->np_port,
                         ImGuiInputTextFlags_CallbackCharFilter, [](ImGuiInputTextCallbackData* data) {
                             // Returning 1 drops the character. Only digits get in this way; the
                             // range is left to np_host_create_allowed, which disables the button
                             // for a port such as 70000.
                             return (data->EventChar >= '0' && data->EventChar <= '9') ? 0 : 1;
                         });
        // Saved once when the field is left after a change, not on each keystroke.
        if (ImGui::IsItemDeactivatedAfterEdit()) np_save_network_settings(model);
        ImGui::EndTable();
    }
    ImGui::TextColored(theme.text_dim, "Password (optional)");
    ImGui::SetNextItemWidth(430);
    ImGui::InputText("##host_password", model->np_password, sizeof model->np_password,
                     ImGuiInputTextFlags_Password);
    // Cancel keeps the typed lobby name, port and password, as they live in the model; only the
    // status is dropped.
    if (ImGui::Button("Cancel", ImVec2(120, 0))) {
        model->np_host_dialog = false;
        host_create_status[0] = '\0';
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // Held in a local because np_host_create can change the fields the answer depends on, while
    // BeginDisabled and EndDisabled have to be called as a pair.
    const bool allowed = np_host_create_allowed(model);
    if (!allowed) ImGui::BeginDisabled();
    if (ImGui::Button("Create Lobby", ImVec2(150, 0))) {
        np_host_create(model);
        if (!model->np_host_dialog) ImGui::CloseCurrentPopup();
    }
    if (!allowed) ImGui::EndDisabled();
    // Still refers to the Create Lobby button, the last item drawn. The flag is needed because a
    // bad disc is one of the things that disable it, and a disabled item otherwise reports no
    // hover.
    if (!launcher_model_netplay_disc_ok(model) && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", model->disc_identity.problem[0]
                                    ? model->disc_identity.problem
                                    : "Mount the supported .cue dump for netplay.");
    if (host_create_status[0]) ImGui::TextColored(theme.warn, "%s", host_create_status);
    ImGui::EndPopup();
}

// Shows the sign-in part only if the callbacks offer it, and the name field in any case.
// np_name_edit is a working copy: it takes effect only through np_save_player_name, and Cancel
// puts the name in use back.
void draw_netplay_player_modal(LauncherModel* model, const PeripheryTheme& theme) {
    if (!model || !model->np_name_dialog) return;
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    center_next(0);
    if (!ImGui::IsPopupOpen("Player Name")) ImGui::OpenPopup("Player Name");
    if (!ImGui::BeginPopupModal("Player Name", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const char* label = "Player name";
    // The sign-in state picks one of three layouts: 2 shows the account, 1 the wait for the
    // browser, and any other value the offer to sign in, to which 3 adds the error text.
    if (np && np->signin_state && np->signin_offered && np->signin_offered(np->user_data)) {
        const int state = np->signin_state(np->user_data);
        if (state == 2) {
            const char* shown = np->account_name ? np->account_name(np->user_data) : nullptr;
            ImGui::TextColored(theme.text_dim, "Signed in as");
            ImGui::SameLine();
            char name[128];
            emoji_display((shown && *shown) ? shown : "Signed in", name, sizeof name);
            ImGui::TextColored(theme.ok, "%s", name);
            const char* handle = np->account_handle ? np->account_handle(np->user_data) : nullptr;
            if (handle && *handle) {
                ImGui::SameLine();
                ImGui::TextColored(theme.text_dim, "@%s", handle);
            }
            if (ImGui::Button("Sign out", ImVec2(120, 0))) {
                if (np->sign_out) np->sign_out(np->user_data);
                model->np_name_error[0] = '\0';
            }
            label = "Display name (other players see this)";
        } else if (state == 1) {
            ImGui::TextColored(theme.highlight, "Waiting for Discord\xE2\x80\xA6");
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 360);
            ImGui::TextColored(
                theme.text_dim,
                "Finish signing in on the page that opened in your browser, then come back here.");
            ImGui::PopTextWrapPos();
        } else {
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 360);
            ImGui::TextColored(theme.text_dim,
                               "Sign in with Discord so your name is yours across sessions. Optional "
                               "\xE2\x80\x94 you can play as a guest.");
            ImGui::PopTextWrapPos();
            // The button comes first in the condition so that it is drawn even without a
            // begin_signin callback; a click then does nothing.
            if (ImGui::Button("Sign in with Discord", ImVec2(200, 0)) && np->begin_signin) {
                if (np->begin_signin(np->user_data) != 0) {
                    const char* error = np->signin_error ? np->signin_error(np->user_data) : nullptr;
                    lm_copy_text(model->np_name_error,
                                 (error && *error) ? error : "Could not start the sign-in.");
                } else {
                    model->np_name_error[0] = '\0';
                }
            }
            const char* failed = state == 3 && np->signin_error ? np->signin_error(np->user_data) : nullptr;
            if (failed && *failed) {
                ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 360);
                ImGui::TextColored(theme.warn, "%s", failed);
                ImGui::PopTextWrapPos();
            }
        }
        ImGui::Separator();
    }
    ImGui::TextColored(theme.text_dim, "%s", label);
    ImGui::SetNextItemWidth(320);
    // With this flag InputText returns true on Enter instead of on each change, which is why edits
    // are detected separately through IsItemEdited.
    const bool enter = ImGui::InputText("##player_name", model->np_name_edit, sizeof model->np_name_edit,
                                        ImGuiInputTextFlags_EnterReturnsTrue);
    if (ImGui::IsItemEdited()) {
        model->np_name_error[0] = '\0';
    } else if (model->np_name_error[0]) {
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 320);
        ImGui::TextColored(theme.warn, "%s", model->np_name_error);
        ImGui::PopTextWrapPos();
    }
    if (ImGui::Button("Cancel", ImVec2(120, 0))) {
        const char* name = np_effective_name(model);
        // A player who already has a name just goes back to it. Without one, Cancel also leaves
        // the page for view 0 and clears np_name_asked, so the question counts as not asked yet.
        if (name[0]) {
            lm_copy_text(model->np_name_edit, name);
            model->np_name_dialog = false;
        } else {
            model->np_name_edit[0] = '\0';
            model->np_name_dialog = false;
            model->np_name_asked = false;
            launcher_model_set_view(model, 0);
        }
        model->np_name_error[0] = '\0';
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // Enter passes through the same test as the button, so an empty name cannot be saved from the
    // keyboard either. A local keeps the BeginDisabled and EndDisabled calls matched.
    const bool can_save = model->np_name_edit[0] != '\0';
    if (!can_save) ImGui::BeginDisabled();
    const bool save = ImGui::Button("Save", ImVec2(120, 0));
    if (!can_save) ImGui::EndDisabled();
    // The pop-up closes only if the name was accepted; after a refusal it stays, and the next
    // frame draws np_name_error.
    if ((save || enter) && can_save && np_save_player_name(model)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Sends the reference of the message, a reason code and the note. A failed send leaves the dialog
// open with its fields intact for another try; success moves the confirmation to np_status, as
// this dialog is then gone.
void draw_netplay_report_modal(LauncherModel* model, const PeripheryTheme& theme) {
    if (!model || !model->np_report_dialog) return;
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    center_next(520);
    if (!ImGui::IsPopupOpen("Report Message")) ImGui::OpenPopup("Report Message");
    if (!ImGui::BeginPopupModal("Report Message", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextColored(theme.text_dim, "Reporting a message from");
    ImGui::SameLine();
    char name[96];
    emoji_display(model->np_report_name, name, sizeof name);
    ImGui::TextUnformatted(name);
    // The reason is used as an index into kReasons below, so a value outside 0 to 6 is reset
    // before the first use.
    if (model->np_report_reason < 0 || model->np_report_reason > 6) model->np_report_reason = 0;
    ImGui::TextColored(theme.text_dim, "Reason");
    ImGui::SetNextItemWidth(260);
    if (ImGui::BeginCombo("##report_reason", kReasons[model->np_report_reason].label)) {
        for (int i = 0; i < 7; ++i)
            if (ImGui::Selectable(kReasons[i].label, i == model->np_report_reason))
                model->np_report_reason = i;
        ImGui::EndCombo();
    }
    ImGui::TextColored(theme.text_dim, "Anything to add (optional)");
    ImGui::SetNextItemWidth(460);
    ImGui::InputTextWithHint("##report_note", "What happened, in a sentence", model->np_report_note,
                             sizeof model->np_report_note);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460);
    ImGui::TextColored(theme.text_dim,
                       "The server already has the message and records its own copy, along with a "
                       "little of the conversation around it. Nothing is sent from here except the "
                       "reason and your note.");
    ImGui::PopTextWrapPos();
    if (model->np_report_status[0]) ImGui::TextColored(theme.warn, "%s", model->np_report_status);
    if (ImGui::Button("Cancel", ImVec2(120, 0))) {
        model->np_report_dialog = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // A report needs a callback to send it and a reference to the message. This is also what makes
    // the unchecked call below valid, as a disabled button does not report a click.
    const bool can_send = np && np->report_messages && model->np_report_ref[0];
    if (!can_send) ImGui::BeginDisabled();
    if (ImGui::Button("Send Report", ImVec2(150, 0))) {
        // The callback takes a list of references with a count; this dialog reports one message at
        // a time.
        const char* refs[1] = {model->np_report_ref};
        if (np->report_messages(np->user_data, refs, 1, kReasons[model->np_report_reason].code,
                                model->np_report_note) != 0) {
            lm_copy_text(model->np_report_status, "Could not send the report. Are you still connected?");
        } else {
            model->np_report_dialog = false;
            lm_copy_text(model->np_status, "Report sent to the moderation queue.");
            ImGui::CloseCurrentPopup();
        }
    }
    if (!can_send) ImGui::EndDisabled();
    ImGui::EndPopup();
}

namespace {
// ImGui time in seconds until which swap requests are refused without asking. The initial 0 means
// no such period is running.
double s_swap_decline_until = 0;
}  // namespace

double np_swap_decline_until() {
    return s_swap_decline_until;
}

// Has no flag in the model: the question is drawn for as long as incoming_swap reports a request.
// The snapshot is needed only to name the other seat.
void draw_swap_question(LauncherModel* model, const PeripheryTheme& theme, const LobbySnapshot& snap) {
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    if (!np || !np->incoming_swap) return;
    char name[64] = "";
    int from = -1;
    if (!np->incoming_swap(np->user_data, name, sizeof name, &from)) return;
    name[63] = '\0';
    // After "Keep my seat" at time 100 the limit is 130, so a request seen at 112 is answered with
    // 0 and no pop-up opens. From 130 on the question is asked again.
    if (ImGui::GetTime() < s_swap_decline_until) {
        if (np->answer_swap) np->answer_swap(np->user_data, 0);
        return;
    }
    center_next(0);
    if (!ImGui::IsPopupOpen("Swap seats?")) ImGui::OpenPopup("Swap seats?");
    if (!ImGui::BeginPopupModal("Swap seats?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::Text("%s wants to swap seats with you.", name[0] ? name : "Another player");
    if (from >= 0) {
        // Seat numbers count from 0, with the spectators starting at spectator_base. With a base
        // of 4, seat 5 is shown as S2 and seat 1 as P2. Without spectator capacity a seat is named
        // as a player seat.
        if (snap.spectator_capacity > 0 && from >= snap.spectator_base)
            ImGui::TextColored(theme.text_dim,
                               "They are watching from S%d; you would move there and they would take "
                               "your seat.",
                               from - snap.spectator_base + 1);
        else
            ImGui::TextColored(theme.text_dim, "They are in P%d; you would move there.", from + 1);
    }
    if (ImGui::Button("Swap", ImVec2(120, 0))) {
        if (np->answer_swap) np->answer_swap(np->user_data, 1);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Keep my seat", ImVec2(140, 0))) {
        if (np->answer_swap) np->answer_swap(np->user_data, 0);
        // Only a refusal by hand starts the 30 seconds. The automatic refusals above do not extend
        // them, so repeated requests cannot keep the question away.
        s_swap_decline_until = ImGui::GetTime() + 30.0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Handles two separate pop-ups. The queue list follows np_automatch_dialog; the match offer
// follows automatch_state and can appear when the list is closed, so this has to run on each frame
// and not only while the list is open.
void draw_netplay_automatch_modal(LauncherModel* model, const PeripheryTheme& theme) {
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    if (!np) return;
    if (model->np_automatch_dialog) {
        center_next(520);
        if (!ImGui::IsPopupOpen("Automatch")) ImGui::OpenPopup("Automatch");
        if (ImGui::BeginPopupModal("Automatch", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::TextWrapped(
                "Pick a queue. The server owns these settings for the whole match -- both players "
                "agreed to them by queueing here, so neither side can change them once a pair is "
                "found.");
            const int count = np->queue_count ? np->queue_count(np->user_data) : 0;
            // Also shown if there is no queue_count callback, since the count is then taken as 0.
            if (count == 0) ImGui::TextColored(theme.warn, "This server has no automatch queues.");
            for (int i = 0; i < count && np->get_queue; ++i) {
                RecompLauncherCNetplayQueue q{};
                if (!np->get_queue(np->user_data, i, &q)) continue;
                // Ends the strings at the last byte of each field, so the label, id and
                // description can be drawn as C strings however full the callback left them.
                q.id[47] = q.label[63] = q.description[127] = q.release[51] = '\0';
                // Two queues may carry the same label, so the index gives each button an id of its
                // own.
                ImGui::PushID(i);
                if (ImGui::Button(q.label[0] ? q.label : q.id, ImVec2(280, 34))) {
                    np_automatch_queue(model, q.id);
                    model->np_automatch_dialog = false;
                    ImGui::CloseCurrentPopup();
                }
                if (q.description[0]) ImGui::TextColored(theme.text_dim, "%s", q.description);
                if (q.release[0]) ImGui::TextColored(theme.text_dim, "Release %s", q.release);
                ImGui::PopID();
            }
            if (ImGui::Button("Cancel", ImVec2(120, 0))) {
                model->np_automatch_dialog = false;
                ImGui::CloseCurrentPopup();
            }
            ImGui::EndPopup();
        }
    }
    const int state = np->automatch_state ? np->automatch_state(np->user_data) : 0;
    // States 2 and 3 are the ones with an offer on the table. In any other state the flag is
    // reset, so that the next match opens its pop-up again.
    if (state != 2 && state != 3) {
        model->np_match_popup = false;
        return;
    }
    // np_match_popup makes OpenPopup run once per offer. It stays set until the state leaves 2 and
    // 3.
    if (!model->np_match_popup) {
        ImGui::OpenPopup("Match found");
        model->np_match_popup = true;
    }
    center_next(0);
    if (!ImGui::BeginPopupModal("Match found", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    RecompLauncherCNetplayMatch offer{};
    // The offer starts zeroed and the details may be unavailable. Without them the texts fall back
    // to "An opponent is ready." and "the other player", and Accept and Decline still work.
    const bool has = np->get_match_offer && np->get_match_offer(np->user_data, &offer);
    offer.opponent[63] = offer.opponent_handle[63] = offer.queue_label[63] = offer.country[3] = '\0';
    const char* who = has && offer.opponent[0] ? offer.opponent : nullptr;
    if (has) {
        np_draw_country_flag(offer.country, theme);
        ImGui::TextUnformatted(who ? who : "Opponent");
        if (offer.opponent_handle[0]) ImGui::TextColored(theme.text_dim, "@%s", offer.opponent_handle);
        if (offer.queue_label[0]) ImGui::TextColored(theme.text_dim, "Queue: %s", offer.queue_label);
        if (offer.latency_ms < 0)
            ImGui::TextColored(theme.text_dim, "Estimated latency: unknown");
        else
            ImGui::TextColored(theme.text_dim, "Estimated latency: ~%d ms", offer.latency_ms);
    } else {
        ImGui::TextUnformatted("An opponent is ready.");
    }
    // State 3 means this player has accepted and the other has not, so there is nothing left to
    // press. State 2 still needs an answer and shows the countdown, in the warning colour from 5
    // seconds down.
    if (state == 3) {
        ImGui::TextColored(theme.highlight, "Waiting for %s to accept...", who ? who : "the other player");
        ImGui::TextColored(theme.text_dim,
                           "If they decline you go back to the front of the queue, not the back.");
    } else {
        if (has)
            ImGui::TextColored(offer.decline_seconds > 5 ? theme.text : theme.warn, "Auto-declines in %ds",
                               offer.decline_seconds);
        // Neither button closes the pop-up. It goes away once automatch_state reports something
        // other than 2 or 3, so the display follows the match and not the click.
        if (ImGui::Button("Accept", ImVec2(140, 34)) && np->answer_match_offer)
            np->answer_match_offer(np->user_data, 1);
        ImGui::SameLine();
        if (ImGui::Button("Decline", ImVec2(140, 34)) && np->answer_match_offer)
            np->answer_match_offer(np->user_data, 0);
        ImGui::TextColored(theme.text_dim,
                           "Declining or letting this lapse puts you on a short queue cooldown.");
    }
    ImGui::EndPopup();
}

namespace {

// Whether the host's copy of the match settings has been read from the callbacks. It matters to
// the host only; a guest's copy is read again on each frame.
bool g_lobby_settings_synced = false;

// A square "?" whose tooltip explains the row before it.
void help_button(const char* id, const char* tip) {
    ImGui::SameLine();
    const float side = ImGui::GetFrameHeight();
    // The id doubles as the label. ImGui hides what follows "##", so "?##input_delay_help" draws
    // as "?" but stays distinct from the other help buttons.
    ImGui::Button(id, ImVec2(side, side));
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", tip);
}

constexpr const char* kPortForwardHelp =
    "Direct IP over the internet needs UDP port forwarding on your router.\n\n1. On your router, forward the "
    "Port shown above (UDP) from the Public IP Address to this PC's LAN IP Address.\n2. Remote friends Join "
    "Direct with your Public IP and that Port.\n3. Players on your local network can keep using the LAN IP "
    "Address.\n\nRouter menus differ (Port Forwarding, Virtual Server, or NAT). Leave the lobby open while "
    "they connect.";
constexpr const char* kManualDelayHelp =
    "Off (default): at match start the host sets input delay from the highest peer latency in the "
    "lobby.\n\nOn: use the frame value to the right for every player.";
// The literal is cut after some escapes because a hex escape takes in as many hex digits as follow
// it: "\xA7" joined to "59" would be read as one oversized number. Keep the cuts when editing the
// text.
constexpr const char* kInputDelayHelp =
    "Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto D from max "
    "peer RTT (\xC2\xA7"
    "59/\xC2\xA7"
    "60 WAN-aware):\n  0\xE2\x80\x93"
    "50 ms \xE2\x86\x92 3, 50\xE2\x80\x93"
    "80 "
    "\xE2\x86\x92 4, 80\xE2\x80\x93"
    "120 \xE2\x86\x92 6,\n  120\xE2\x80\x93"
    "160 \xE2\x86\x92 7, then steps up "
    "(floor 3).\nForced TURN floors at 6 (lobby RTT underestimates the relay path).\n\nWith delay-sync "
    "(Disable Rollback on), auto D covers one-way RTT at 60 Hz plus a 3-frame jitter pad:\n  D = ceil(RTT_ms "
    "/ 33.3) + 3  (min 3, max 20)\n\nToo low stalls when packets arrive late. Too high adds input lag for "
    "everyone.";
constexpr const char* kManualPredictionHelp =
    "Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: use the frame "
    "value to the right.\n\nLocked when Disable Rollback is on (delay-sync).";
// The 16 quoted here is also the upper clamp for prediction in draw_lobby_settings, just as the
// delay text's 20 is for delay, so text and code have to change together.
constexpr const char* kPredictionHelp =
    "How far ahead of the remote tip a peer may invent hold-last inputs before stalling "
    "(phase_lock).\n\nTip: prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D (clamped "
    "6..16).\nManual: keep the same relationship unless you are deliberately tuning.\n\nOutside this window "
    "the fast peer freezes until the buffer refills; sustained freezes raise delay.";

}  // namespace

// Draws the text as a read-only input rather than a label, so it can be selected and copied.
// InputText wants a writable buffer, hence the copy: text too long for its 256 bytes is cut, and
// null is shown as empty.
void np_copyable_readonly_input(const char* label, const char* text, float width,
                                const PeripheryTheme& theme) {
    char buf[256];
    lm_copy_text(buf, text ? text : "");
    const ImGuiStyle& style = ImGui::GetStyle();
    auto faded = [](ImVec4 c) { return ImVec4(c.x, c.y, c.z, c.w * 0.65f); };
    ImGui::PushStyleColor(ImGuiCol_Text, theme.text_dim);
    // Each push reads its colour before replacing it, so the fade to 65% opacity starts from the
    // style in use. The pop of 4 below matches the number of pushes.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, faded(style.Colors[ImGuiCol_FrameBg]));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, faded(style.Colors[ImGuiCol_FrameBgHovered]));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, faded(style.Colors[ImGuiCol_FrameBgActive]));
    ImGui::SetNextItemWidth(width);
    ImGui::InputText(label, buf, sizeof buf, ImGuiInputTextFlags_ReadOnly);
    ImGui::PopStyleColor(4);
}

// Makes a host's next draw read the settings from the callbacks again. Without it the dialog would
// keep the values of the earlier sync, for instance after a change of lobby.
void lobby_settings_forget_sync() {
    g_lobby_settings_synced = false;
}

// Host and guest see the same dialog, but the match settings are disabled for a guest. Changes are
// written to the model and passed to the callbacks at once; there is no separate save step, so
// Close has nothing to commit.
void draw_lobby_settings(LauncherModel* model, const PeripheryTheme& theme) {
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    if (!np || !model->np_room_dialog) return;
    center_next(520);
    if (!ImGui::IsPopupOpen("Lobby Settings")) ImGui::OpenPopup("Lobby Settings");
    bool open = true;
    if (!ImGui::BeginPopupModal("Lobby Settings", &open, ImGuiWindowFlags_AlwaysAutoResize)) {
        // The title bar's close button makes BeginPopupModal return false with open cleared, and
        // that ends the request here. If open is still true, the dialog stays requested.
        model->np_room_dialog = open;
        return;
    }
    ImGui::TextColored(theme.highlight, "ROOM");
    if (!model->np_in_lan_lobby) {
        const char* url = np->lobby_url ? np->lobby_url(np->user_data) : nullptr;
        ImGui::TextColored(theme.text_dim, "Lobby Server");
        np_copyable_readonly_input("##lobby_server",
                                   (url && *url)            ? url
                                   : model->np_lobby_url[0] ? model->np_lobby_url
                                                            : "lobby server",
                                   ImGui::GetContentRegionAvail().x, theme);
    } else {
        // Splits at the last colon: "host:7778" gives the address "host" and the port "7778".
        // Without a colon the whole text is the address and the port shown is 7777.
        std::string address = model->np_lan_address, port = "7777";
        const size_t colon = address.rfind(':');
        if (colon != std::string::npos) {
            port = address.substr(colon + 1, 15);
            address = address.substr(0, std::min<size_t>(colon, 63));
        }
        // The flag is set before the call, so the lookup runs once and not on each frame, even if
        // it fails; "Unavailable" then stays in the field.
        if (!model->np_public_ip_asked) {
            model->np_public_ip_asked = true;
            if (!np->public_ip ||
                !np->public_ip(np->user_data, model->np_public_ip, sizeof model->np_public_ip) ||
                !model->np_public_ip[0])
                lm_copy_text(model->np_public_ip, "Unavailable");
        }
        const float avail = ImGui::GetContentRegionAvail().x;
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        const float start = ImGui::GetCursorPosX();
        ImGui::TextColored(theme.text_dim, "LAN IP Address");
        // Lines the "Port" caption up with its field. With 480 available and a spacing of 8, the
        // address field takes 376 and the port starts at 384 with a width of 96, which ends
        // exactly at 480.
        ImGui::SameLine(start + avail - 104 + spacing);
        ImGui::TextColored(theme.text_dim, "Port");
        np_copyable_readonly_input("##lobby_ip", address.c_str(), avail - 104, theme);
        ImGui::SameLine();
        np_copyable_readonly_input("##lobby_port", port.c_str(), 104 - spacing, theme);
        ImGui::TextColored(theme.text_dim, "Public IP Address");
        np_copyable_readonly_input("##lobby_public_ip", model->np_public_ip, avail - 104, theme);
        help_button("?", kPortForwardHelp);
    }
    ImGui::Dummy(ImVec2(0, 14));
    ImGui::TextColored(theme.highlight, "MATCH SETTINGS");
    const bool host = np->is_host && np->is_host(np->user_data);
    if (!host) {
        ImGui::SameLine();
        ImGui::TextColored(theme.text_dim, " (set by the host)");
    }
    // A guest reads the values on each frame and so follows the host's changes. The host reads
    // them only on the first draw after a reset; later reads would compete with the edits made
    // below.
    if (!host || !g_lobby_settings_synced) {
        if (np->input_delay) model->np_input_delay = np->input_delay(np->user_data);
        // Whatever was read is brought into the range the fields below accept, 2 to 20 for delay
        // and 2 to 16 for prediction.
        model->np_input_delay = std::clamp(model->np_input_delay, 2, 20);
        if (np->input_prediction) model->np_input_prediction = np->input_prediction(np->user_data);
        model->np_input_prediction = std::clamp(model->np_input_prediction, 2, 16);
        if (np->rollback_enabled) model->np_rollback = np->rollback_enabled(np->user_data) != 0;
        if (!model->np_in_lan_lobby) {
            if (np->sync_probe_1) np->sync_probe_1(np->user_data);
            if (np->sync_probe_2) np->sync_probe_2(np->user_data);
        }
        g_lobby_settings_synced = true;
    }
    if (!host) ImGui::BeginDisabled();
    ImGui::TextUnformatted("Manual Input Delay");
    ImGui::SameLine();
    ImGui::TextColored(theme.text_dim, "(frames)");
    ImGui::Checkbox("##manual_input_delay", &model->np_manual_delay);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", kManualDelayHelp);
    ImGui::SameLine();
    // The checkbox is drawn before this test, so the test and the matching EndDisabled see the
    // same value even on the frame it is toggled. Inside a guest's disabled block this one simply
    // nests.
    if (!model->np_manual_delay) ImGui::BeginDisabled();
    ImGui::SetNextItemWidth(140);
    int delay = model->np_input_delay;
    // Runs on each change and once more when the field is left. Typing 50 passes on 5 and then 20,
    // since the value is clamped before it reaches the callback.
    if (ImGui::InputInt("##lobby_input_delay", &delay) || ImGui::IsItemDeactivatedAfterEdit()) {
        model->np_input_delay = std::clamp(delay, 2, 20);
        if (np->set_input_delay) np->set_input_delay(np->user_data, model->np_input_delay);
    }
    if (!model->np_manual_delay) ImGui::EndDisabled();
    help_button("?##input_delay_help", kInputDelayHelp);
    // Prediction has a meaning only with rollback, so the whole block is locked without it,
    // including its checkbox. Nothing up to the matching EndDisabled changes np_rollback, which
    // keeps the pair balanced.
    if (!model->np_rollback) ImGui::BeginDisabled();
    ImGui::TextUnformatted("Manual Input Prediction");
    ImGui::SameLine();
    ImGui::TextColored(theme.text_dim, "(frames)");
    ImGui::Checkbox("##manual_input_prediction", &model->np_manual_prediction);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", kManualPredictionHelp);
    ImGui::SameLine();
    if (!model->np_manual_prediction) ImGui::BeginDisabled();
    ImGui::SetNextItemWidth(140);
    int prediction = model->np_input_prediction;
    if (ImGui::InputInt("##lobby_input_prediction", &prediction) || ImGui::IsItemDeactivatedAfterEdit()) {
        model->np_input_prediction = std::clamp(prediction, 2, 16);
        if (np->set_input_prediction) np->set_input_prediction(np->user_data, model->np_input_prediction);
    }
    if (!model->np_manual_prediction) ImGui::EndDisabled();
    help_button("?##input_prediction_help", kPredictionHelp);
    if (!model->np_rollback) ImGui::EndDisabled();
    if (launcher_model_multitap_analog_available(model)) {
        // The callback's value is preferred, and the saved setting is used only if there is no
        // such callback. A change is written to both, so the box reads the same from either
        // source.
        bool analog = np->multitap_analog ? np->multitap_analog(np->user_data) != 0
                                          : model->settings.multitap_analog != 0;
        if (ImGui::Checkbox("Multitap analog (hack)", &analog)) {
            model->settings.multitap_analog = analog ? 1 : 0;
            if (np->set_multitap_analog) np->set_multitap_analog(np->user_data, analog ? 1 : 0);
        }
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip(
                "Host-enforced DualShock sticks on multitap tap seats for this match "
                "(match_caps.multitap_analog). Off = faithful digital taps. Peers apply the host "
                "setting at launch.");
    }
    if (!host) ImGui::EndDisabled();
    // Clearing open leads to the shared exit below, which drops the request in the model and
    // closes ImGui's pop-up. Closing only the pop-up would have it opened again on the next frame.
    if (ImGui::Button("Close", ImVec2(120, 0))) open = false;
    if (!open) {
        model->np_room_dialog = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
