/*
 * Draws the launcher's mods page, sign-in page, netplay footers and their dialogs, and turns
 * clicks into calls on the host's callback tables and the launcher model. The functions run again
 * for each frame, so lasting state is kept mainly in LauncherModel. A footer button sets a flag
 * such as np_settings_dialog; the matching dialog function sees the flag, opens its popup and
 * clears the flag when the user is done. Optional callbacks are tested for null before they are
 * called. follow_netplay_lobby keeps the shown view in step with lobby membership.
 */
#include "launcher/ui/periphery_views.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "launcher/bios_gates.h"
#include "launcher/jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/mod_records.h"
#include "launcher/netplay_actions.h"
#include "launcher/netplay_records.h"
#include "launcher/periphery/flags_widget.h"
#include "launcher/periphery/mod_pages.h"
#include "launcher/periphery/netplay_dialogs.h"
#include "launcher/periphery/netplay_pages.h"
#include "launcher/sidecars.h"
#include "launcher/udp_probe.h"
#include "launcher/ui/panel_util.h"
#include "launcher/ui/pick.h"

using namespace lui;

namespace {

const char* const kNoFreePort = "No free UDP port near 7778. Try again.";

// Gives null for a null model, for netplay switched off and for a host without the callback table,
// so callers need a single null test before they look at individual callbacks.
const RecompLauncherCNetplayCallbacks* np_of(const LauncherModel* m) {
    return m && m->netplay_enabled ? m->netplay : nullptr;
}

// wrapped_at draws with the current text colour and takes none itself, so the colour is pushed
// around the call and popped right after it.
void wrapped_colored(float width, const LauncherColor& c, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, v4(c));
    wrapped_at(width, text);
    ImGui::PopStyleColor();
}

// ImGui drops the character when a char filter returns 1 and keeps it on 0, so typing "77a8"
// leaves "778" in the field.
int digits_only(ImGuiInputTextCallbackData* data) {
    return (data->EventChar >= '0' && data->EventChar <= '9') ? 0 : 1;
}

// The patch box of the mods page.
void draw_rom_patch_box(LauncherModel* m, const LauncherTheme& t) {
    ImGui::BeginChild("##rom_patch", ImVec2(0, 170), true);
    eyebrow_tracked("ROM PATCH");
    // The checkbox works on a local copy. The click is passed on as a toggle, and the model's own
    // setting is read again on the next frame.
    bool on = m->settings.patch_enabled != 0;
    if (ImGui::Checkbox(tr("Enable ROM patch"), &on)) launcher_model_toggle_rom_patch(m);
    // Right-aligns the two buttons: 95 for Browse, 70 for Clear and the 8 pixel gap between them
    // make 173 pixels from the right edge of the content.
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - (95.0f + 70.0f + 8.0f));
    if (ImGui::Button(tr("Browse..."), ImVec2(95, 28))) {
        ui_pick_file(m, "Select ROM patch", {"*.ips", "*.ips32", "*.bps"}, "ROM patches",
                     [m](const char* path) {
                         // A null path leaves the patch chosen earlier in place.
                         if (path) launcher_model_set_rom_patch(m, path);
                     });
    }
    ImGui::SameLine(0, 8);
    ImGui::BeginDisabled(!m->settings.patch_path[0]);
    if (ImGui::Button(tr("Clear"), ImVec2(70, 28))) launcher_model_clear_rom_patch(m);
    ImGui::EndDisabled();
    char shown[384];
    // The label loses characters on the left when it is too wide, which keeps the file name at the
    // end of a path readable; the tooltip below gives the full path.
    elide_left(m->settings.patch_path[0] ? m->settings.patch_path : tr("No patch selected"),
               ImGui::GetContentRegionAvail().x, shown, sizeof shown);
    // Printed through "%s" because a path may hold percent signs, which would otherwise be read as
    // format directives.
    ImGui::TextColored(v4(t.text_dim), "%s", shown);
    if (m->settings.patch_path[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", m->settings.patch_path);
    if (m->patch_info && *m->patch_info) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(m->patch_info);
        ImGui::PopTextWrapPos();
    }
    if (m->patch_status[0]) ImGui::TextColored(v4(t.accent), "%s", m->patch_status);
    ImGui::EndChild();
}

// Needs a non-null m->mod_interface, which draw_mods_page checks before the call. With no
// failures, or no callback to count them, nothing is drawn, not even the separator.
void draw_mod_failures(LauncherModel* m, const LauncherTheme& t) {
    RecompLauncherCModCallbacks* mods = m->mod_interface;
    if (!mods->load_failure_count) return;
    const int n = mods->load_failure_count(mods->user);
    if (n <= 0) return;
    char header[96];
    std::snprintf(
        header, sizeof header,
        n == 1 ? tr("%d mod package could not be loaded") : tr("%d mod packages could not be loaded"), n);
    if (ImGui::CollapsingHeader(header)) {
        ImGui::TextColored(v4(t.text_dim), "%s",
                           tr("These are not installed. Fix the manifest and restart, or run: brindlepack "
                              "validate <path>"));
        // The getter is part of the loop condition: a host that only counts failures still gets
        // the header and the hint, but no list. An entry the getter refuses is skipped and the
        // rest still show.
        for (int i = 0; i < n && mods->get_load_failure; ++i) {
            RecompLauncherCModIssue issue{};
            if (!mods->get_load_failure(mods->user, i, &issue)) continue;
            // The host fills fixed-size buffers, so both are terminated here before they are
            // printed as C strings.
            issue.message[sizeof issue.message - 1] = '\0';
            issue.resource[sizeof issue.resource - 1] = '\0';
            ImGui::TextColored(v4(t.warn), "%s", issue.message);
            if (issue.resource[0]) {
                ImGui::PushTextWrapPos(0.0f);
                ImGui::TextUnformatted(issue.resource);
                ImGui::PopTextWrapPos();
            }
        }
    }
    ImGui::Separator();
    ImGui::Spacing();
}

// The "Lobby" footer's start: rollback, input delay and prediction from the
// slowest other member, the late-join flag, then the host's start.
void start_lobby_match(LauncherModel* m, const RecompLauncherCNetplayCallbacks* np,
                       const LobbySnapshot& snap) {
    // Rollback is sent first, then the delay, then the prediction derived from that delay; the
    // match is started only after all three and the start flag have been passed on.
    if (np->set_rollback_enabled) np->set_rollback_enabled(np->user_data, m->np_rollback ? 1 : 0);
    int rtt = 0;
    // The slowest remote seat decides. The local seat is left out, and rtt stays 0 when no latency
    // has been measured yet.
    for (int i = 0; i < 8; ++i)
        if (snap.seat_present[i] && !snap.seats[i].is_local) rtt = std::max(rtt, snap.seats[i].latency_ms);
    if (!m->np_manual_delay && np->set_input_delay) {
        int d;
        // Without rollback the delay grows by one for each started 33 ms and is capped at 20: 100
        // ms gives 132 / 33 + 3 = 7, and 529 ms or more gives 20. An unmeasured latency gets 4,
        // the same as 1 to 33 ms.
        if (!m->np_rollback)
            d = rtt <= 0 ? 4 : std::min(20, (rtt + 32) / 33 + 3);
        else
            d = rtt < 50     ? 3
                : rtt < 80   ? 4
                : rtt < 120  ? 6
                : rtt < 160  ? 7
                : rtt < 200  ? 8
                : rtt <= 259 ? 9
                             : 10;
        // Stored in the model as well, since the prediction below is worked out from
        // np_input_delay whether that was set here or by hand.
        m->np_input_delay = d;
        np->set_input_delay(np->user_data, d);
    }
    if (m->np_rollback && !m->np_manual_prediction && np->set_input_prediction) {
        // Four more than the delay, at most 16: delay 6 gives 10, and 12 or more gives 16. Delays
        // of 0 and 1 get 6. The automatic delays of 3 to 10 stay between 7 and 14, so both limits
        // matter only for a delay that was not computed above.
        const int p = m->np_input_delay < 2 ? 6 : std::min(16, m->np_input_delay + 4);
        m->np_input_prediction = p;
        np->set_input_prediction(np->user_data, p);
    }
    if (np->set_start_flag)
        np->set_start_flag(np->user_data, !np->start_check || np->start_check(np->user_data) == 0 ? 1 : 0);
    // A missing start_match callback is reported in the same way as a refused start, and the
    // settings sent above are not taken back.
    if (!np->start_match || !np->start_match(np->user_data, &m->settings)) {
        lm_copy_text(m->np_status,
                     "Could not start lobby (need at least two players, or server rejected start).");
        return;
    }
    m->np_status[0] = '\0';
    // The launch is tried at once when the host already has one pending; otherwise the status line
    // only says that the match is starting.
    if (np->launch_pending && np->launch_pending(np->user_data))
        np_try_launch(m);
    else
        lm_copy_text(m->np_status, "Starting match\xE2\x80\xA6");
}

void open_host_lobby(LauncherModel* m) {
    // The checks run in this order and each one ends the call: first the disc, then the player
    // name. After entering a name the user has to press Host Lobby again, because nothing here
    // resumes the request.
    if (!launcher_model_netplay_disc_ok(m)) {
        lm_copy_text(m->np_status, "Mount the supported .cue dump before hosting.");
        return;
    }
    if (!np_effective_name(m)[0]) {
        np_open_name_modal(m);
        return;
    }
    // Mode 1 is the LAN mode. It presets the LAN-only choice and skips the connection to the lobby
    // server, which such a lobby does not need.
    m->np_lan_only = m->np_mode == 1;
    if (!m->np_lan_only) np_connect_and_list(m);
    np_refresh_host_ip(m);
    // Only an empty name is filled in, so a lobby name typed earlier survives reopening the
    // dialog. The password, in contrast, is cleared each time.
    if (!m->np_lobby_name[0])
        std::snprintf(m->np_lobby_name, sizeof m->np_lobby_name, "%s's Lobby", np_effective_name(m));
    m->np_password[0] = '\0';
    m->np_host_dialog = true;
}

// Needs a non-null np. The edit buffer is loaded from the host's current URL on opening, so the
// dialog does not start with text left over from an earlier edit.
void open_network_settings(LauncherModel* m, const RecompLauncherCNetplayCallbacks* np) {
    const char* url = np->lobby_url ? np->lobby_url(np->user_data) : nullptr;
    lm_copy_text(m->np_lobby_url, url ? url : "");
    m->np_settings_dialog = true;
}

void refresh_lobbies(LauncherModel* m) {
    np_connect_and_list(m);
    // The selection is an index into the list that np->get_lobby reads. After a reload the same
    // index could mean another lobby, so it is dropped.
    m->np_selected_lobby = -1;
}

}  // namespace

// Copies the launcher's colours into the theme type that the mod and netplay widgets take, with
// alpha unscaled. Built on demand and cheap, so callers make a fresh one for each draw.
PeripheryTheme periphery_theme_of(const LauncherTheme& t) {
    PeripheryTheme p;
    p.highlight = v4(t.highlight);
    p.text = v4(t.text);
    p.text_dim = v4(t.text_dim);
    p.ok = v4(t.ok);
    p.warn = v4(t.warn);
    p.accent = v4(t.accent);
    p.border = v4(t.border);
    p.focus = v4(t.focus);
    p.surface = v4(t.surface);
    p.surface_raised = v4(t.surface_raised);
    return p;
}

// Compares membership with the shown view and acts only when they disagree. View 7 is the lobby:
// joining switches to it, and losing the lobby while it is shown clears the LAN state, closes the
// room dialog and goes back to view 3.
void follow_netplay_lobby(LauncherModel* m) {
    const RecompLauncherCNetplayCallbacks* np = np_of(m);
    if (!np) return;
    // The host's answer wins when it has an in_lobby callback; the model's own LAN flag counts
    // only without one.
    const bool in_lobby = np->in_lobby ? np->in_lobby(np->user_data) != 0 : m->np_in_lan_lobby;
    if (in_lobby && m->view != 7) {
        launcher_model_set_view(m, 7);
    } else if (!in_lobby && m->view == 7) {
        m->np_in_lan_lobby = false;
        m->np_lan_address[0] = '\0';
        m->np_room_dialog = false;
        lobby_settings_forget_sync();
        launcher_model_set_view(m, 3);
        m->np_list_requested = false;
    }
}

// Returns whether the button was drawn, which happens only with netplay available and in views 3
// and 8. right_x is the button's right edge, hence the shift by its width of 170.
bool draw_netplay_name_button(LauncherModel* m, const LauncherTheme&, float right_x, float y) {
    if (!np_of(m) || (m->view != 3 && m->view != 8)) return false;
    const char* name = np_effective_name(m);
    char shown[96];
    if (name && *name)
        emoji_display(name, shown, sizeof shown);
    else
        std::snprintf(shown, sizeof shown, "%s", tr("Set player name"));
    ImGui::SetCursorScreenPos(ImVec2(right_x - 170.0f, y));
    if (ImGui::Button(shown, ImVec2(170, 34))) np_open_name_modal(m);
    return true;
}

namespace {

// The mod pages' file and folder picks (install, a feature's file slots) go
// through the launcher's pick requests; a cancelled pick answers nothing.
void mod_pick(LauncherModel* m, const ModFilePick& pick, std::function<void(const char*)> done) {
    // Takes over the callback, since the answer may come after this function has returned, and
    // filters out the null path of a cancelled pick.
    auto answer = [done = std::move(done)](const char* path) {
        if (path && done) done(path);
    };
    // A folder request carries only a title, with a null one replaced by empty text; a file
    // request also passes its patterns and their description.
    if (pick.folder)
        ui_pick_folder(m, pick.title ? pick.title : "", std::move(answer));
    else
        ui_pick_file(m, pick.title, pick.patterns, pick.description, std::move(answer));
}

}  // namespace

void draw_mods_page(LauncherModel* m, const LauncherTheme& t) {
    // The mod pages reach the file picker through this global, so it is set before any of them is
    // drawn.
    g_mod_file_picker = mod_pick;
    // Drawn ahead of the test for a mod interface, so a game without mod support can still offer
    // its ROM patch.
    if (m->offer_rom_patch) draw_rom_patch_box(m, t);
    RecompLauncherCModCallbacks* mods = m->mod_interface;
    if (!mods) return;
    ImGui::Dummy(ImVec2(0, 8));
    draw_mod_failures(m, t);
    const PeripheryTheme pt = periphery_theme_of(t);
    const bool features = mods->feature_count != nullptr;
    // Without a feature list only the packages page exists. Page 1 is forced here, since the radio
    // buttons that could change a stored 0 are not drawn.
    if (!features) m->mod_page = 1;
    if (features) {
        if (ImGui::RadioButton(tr("Features"), m->mod_page == 0)) m->mod_page = 0;
        ImGui::SameLine();
        if (ImGui::RadioButton(tr("Installed packages"), m->mod_page == 1)) m->mod_page = 1;
    }
    if (features && m->mod_page == 0)
        draw_mod_features(m, pt);
    else
        draw_mod_packages(m, pt);
}

void draw_signin_page(LauncherModel* m, const LauncherTheme& t) {
    // Time at which the waiting state was first seen, or negative when not waiting. It is kept
    // across frames to measure how long the browser step has taken.
    static double s_wait_start = -1.0;
    const RecompLauncherCNetplayCallbacks* np = np_of(m);
    int state = 0;
    if (np) {
        // Polling comes before the state is read, so a sign-in that has just finished is acted on
        // in this same frame.
        if (np->poll) np->poll(np->user_data);
        state = np->signin_state ? np->signin_state(np->user_data) : 0;
        // State 2 means signed in: select the online mode and go to the lobby list. The early
        // return keeps this page from drawing once the view has changed.
        if (state == 2) {
            m->np_list_requested = false;
            m->np_mode = 2;
            lm_copy_text(m->np_status, "Connecting to lobby server\xE2\x80\xA6");
            launcher_model_set_view(m, 3);
            return;
        }
    }
    ImGui::TextColored(v4(t.highlight), "%s", tr("SIGN IN"));
    wrapped_at(640,
               tr("Signing in with Discord gives you a name that is yours across sessions and devices, on "
                  "this server and any other that uses it."));
    wrapped_colored(
        640, t.text_dim,
        tr("Online play on this server needs an account. LAN and Direct IP do not \xE2\x80\x94 go "
           "back and pick those to play without signing in."));
    ImGui::Dummy(ImVec2(0, 16));
    auto begin = [&] {
        if (np && np->begin_signin) np->begin_signin(np->user_data);
    };
    if (state == 1) {
        if (s_wait_start < 0.0) s_wait_start = ImGui::GetTime();
        ImGui::TextColored(v4(t.highlight), "%s", tr("Waiting for Discord\xE2\x80\xA6"));
        ImGui::TextColored(v4(t.text_dim), "%s",
                           tr("Finish signing in on the page that opened in your browser. This screen will "
                              "move on by itself."));
        // The retry button appears after 10 seconds of waiting. Using it restarts the clock, so it
        // hides again for another 10 seconds.
        if (ImGui::GetTime() - s_wait_start > 10.0) {
            ImGui::TextUnformatted(
                tr("Still waiting. If the browser never opened, or you closed the page, start again:"));
            if (ImGui::Button(tr("Retry Discord Sign In"), ImVec2(240, 36))) {
                begin();
                s_wait_start = ImGui::GetTime();
            }
        }
    } else {
        s_wait_start = -1.0;
        if (ImGui::Button(tr("Sign in with Discord"), ImVec2(240, 40))) begin();
        // The error text is asked for only in state 3; a null or empty one draws nothing, and the
        // sign-in button stays available for another attempt.
        const char* error = state == 3 && np && np->signin_error ? np->signin_error(np->user_data) : nullptr;
        if (error && *error) wrapped_colored(640, t.warn, error);
    }
    ImGui::Dummy(ImVec2(0, 20));
    if (ImGui::Button(tr("Back"), ImVec2(120, 34))) launcher_model_set_view(m, 8);
}

void draw_fmv_optimize_dialog(LauncherModel* m, const LauncherTheme& t) {
    if (!begin_dialog("Optimize FMV Playback?", m->pgo_confirm)) return;
    wrapped_at(
        460,
        "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video window "
        "open \xE2\x80\x94 do not close or interact with it), then rebuild the game with those profiles. "
        "Existing generated C is reused; the setup wizard is not run.");
    ImGui::Dummy(ImVec2(0, 8));
    wrapped_colored(460, t.warn,
                    "Expect several minutes. Keep this launcher open until training finishes, then the "
                    "optimized binary relaunches.");
    ImGui::Dummy(ImVec2(0, 6));
    wrapped_colored(460, t.text_dim,
                    "Each peer may run this independently for rollback netplay. Digests must still match.");
    ImGui::Dummy(ImVec2(0, 12));
    if (ImGui::Button(tr("Start training"), ImVec2(160, 32))) launcher_model_pgo_confirm_accept(m);
    ImGui::SameLine();
    if (ImGui::Button(tr("Cancel"), ImVec2(100, 32))) launcher_model_pgo_confirm_cancel(m);
    // The model owns the flag, so the popup closes as soon as it is cleared, whether by a button
    // above or elsewhere. EndPopup must still follow, as begin_dialog returned true.
    if (!m->pgo_confirm) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void draw_fmv_timing_dialog(LauncherModel* m, const LauncherTheme& t) {
    if (!begin_dialog("Apply FMV Timing Opt?", m->fmv_timing_confirm)) return;
    wrapped_at(460,
               "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then "
               "rebuilds. It does not disable load-delay and does not run PGO training.");
    ImGui::Dummy(ImVec2(0, 8));
    wrapped_colored(460, t.warn,
                    "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary "
                    "when done.");
    ImGui::Dummy(ImVec2(0, 6));
    wrapped_colored(460, t.text_dim,
                    "Both peers need the same load_charge_batch setting for matching rollback digests.");
    ImGui::Dummy(ImVec2(0, 12));
    if (ImGui::Button(tr("Generate & rebuild"), ImVec2(180, 32))) launcher_model_fmv_timing_confirm_accept(m);
    ImGui::SameLine();
    if (ImGui::Button(tr("Cancel"), ImVec2(100, 32))) launcher_model_fmv_timing_confirm_cancel(m);
    // Same rule as in the FMV optimize dialog: the popup follows the model's flag and does not
    // assume that either button has cleared it.
    if (!m->fmv_timing_confirm) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void draw_network_settings_dialog(LauncherModel* m, const LauncherTheme& t) {
    if (!begin_dialog("Network Settings", m->np_settings_dialog, 520)) return;
    const RecompLauncherCNetplayCallbacks* np = np_of(m);
    ImGui::TextColored(v4(t.text_dim), "%s", tr("Lobby server URL"));
    ImGui::SetNextItemWidth(440);
    const bool enter = ImGui::InputText("##lobby_server_url", m->np_lobby_url, sizeof m->np_lobby_url,
                                        ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::Spacing();
    if (ImGui::Button(tr("Cancel"), ImVec2(120, 0))) {
        // Cancel puts the host's current URL back into the buffer, which the text field has been
        // editing directly.
        const char* url = np && np->lobby_url ? np->lobby_url(np->user_data) : nullptr;
        lm_copy_text(m->np_lobby_url, url ? url : "");
        m->np_settings_dialog = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(!m->np_lobby_url[0]);
    const bool save = ImGui::Button(tr("Save"), ImVec2(120, 0));
    ImGui::EndDisabled();
    // Enter in the text field does not pass through the disabled Save button, so the test for an
    // empty URL is repeated here.
    if ((save || enter) && m->np_lobby_url[0]) {
        // The new URL is handed over before the settings are saved and the connection is made, so
        // the list comes from the new server.
        if (np && np->set_lobby_url) np->set_lobby_url(np->user_data, m->np_lobby_url);
        np_save_network_settings(m);
        np_connect_and_list(m);
        m->np_settings_dialog = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void draw_join_lobby_dialog(LauncherModel* m, const LauncherTheme& t) {
    if (!begin_dialog("Join Lobby", m->np_join_dialog)) return;
    // The password is what the dialog asks for: typing goes there at once.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(320);
    ImGui::InputText(tr("Password"), m->np_join_password, sizeof m->np_join_password,
                     ImGuiInputTextFlags_Password);
    if (m->np_status[0]) ImGui::TextColored(v4(t.warn), "%s", m->np_status);
    ImGui::Spacing();
    if (ImGui::Button(tr("Cancel"), ImVec2(120, 0))) {
        m->np_join_dialog = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    const RecompLauncherCNetplayCallbacks* np = np_of(m);
    if (ImGui::Button(tr("Join"), ImVec2(120, 0)) && np && np->get_lobby && np->join_lobby) {
        RecompLauncherCNetplayLobby lobby{};
        char bind[64];
        // The lobby is fetched again at the moment of joining, since the list may have changed
        // while the password was typed.
        if (!np->get_lobby(np->user_data, m->np_selected_lobby, &lobby)) {
            // No longer listed: nothing to join.
        } else if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
            lm_copy_text(m->np_status, kNoFreePort);
        } else {
            // The key comes from the host in a fixed buffer and is terminated before strncmp and
            // the copy below read it.
            lobby.key[sizeof lobby.key - 1] = '\0';
            const int r = np->join_lobby(np->user_data, &lobby, m->np_join_password, bind);
            if (r == 0) {
                // A key starting with "lan:" marks a LAN lobby, and the text after those four
                // characters is its address. For other lobbies the stored address is emptied.
                const bool lan = std::strncmp(lobby.key, "lan:", 4) == 0;
                m->np_in_lan_lobby = lan;
                lm_copy_text(m->np_lan_address, lan ? lobby.key + 4 : "");
                // A lobby that reports fewer than 2 seats has no usable count, so the game's own
                // maximum is used, held between 2 and 8: a reported 0 with a maximum of 12 gives
                // 8.
                m->np_lobby_seats =
                    lobby.max_players >= 2 ? lobby.max_players : std::clamp(m->max_players, 2, 8);
                m->np_join_dialog = false;
                m->np_status[0] = '\0';
                ImGui::CloseCurrentPopup();
            } else {
                // On failure the dialog stays open with the reason in np_status, which it draws
                // above its buttons, so another password can be tried.
                lm_copy_text(m->np_status, r == -2   ? "Incorrect password."
                                           : r == -3 ? "No LAN/Direct IP lobby at that address."
                                                     : "Could not join lobby.");
            }
        }
    }
    ImGui::EndPopup();
}

void draw_join_direct_dialog(LauncherModel* m, const LauncherTheme& t) {
    if (!begin_dialog("Join Direct", m->np_direct_dialog)) return;
    wrapped_at(
        460,
        "Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list after Refresh \xE2\x80\x94 "
        "hosts announce via UDP broadcast). The host must create with LAN/Direct IP Only checked and keep "
        "the waiting room open. Use their LAN IP on the same network, or their Public IP with UDP "
        "port-forwarded to the host PC. Online lobbies are joined from the server list instead.");
    ImGui::Spacing();
    ImGui::SetNextItemWidth(280);
    ImGui::InputText(tr("Host IP"), m->np_direct_ip, sizeof m->np_direct_ip);
    ImGui::SetNextItemWidth(160);
    ImGui::InputText(tr("Port"), m->np_direct_port, sizeof m->np_direct_port,
                     ImGuiInputTextFlags_CallbackCharFilter, digits_only);
    ImGui::SetNextItemWidth(280);
    // Shares its buffer with the Join Lobby dialog, so text entered in one is also present in the
    // other unless something clears it.
    ImGui::InputText(tr("Password (optional)"), m->np_join_password, sizeof m->np_join_password,
                     ImGuiInputTextFlags_Password);
    ImGui::Spacing();
    if (m->np_status[0]) ImGui::TextColored(v4(t.warn), "%s", m->np_status);
    if (ImGui::Button(tr("Cancel"), ImVec2(120, 0))) {
        m->np_direct_dialog = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(!np_direct_join_allowed(m));
    if (ImGui::Button(tr("Join Direct"), ImVec2(140, 0))) {
        np_direct_join(m);
        // np_direct_join reports through the model: the popup closes only if the dialog flag has
        // been cleared, and otherwise stays open to show np_status.
        if (!m->np_direct_dialog) ImGui::CloseCurrentPopup();
    }
    ImGui::EndDisabled();
    ImGui::EndPopup();
}

void draw_moderation_dialog(LauncherModel* m, const LauncherTheme& t) {
    if (!begin_dialog("Ignored & Blocked", m->np_moderation_dialog, 520)) return;
    draw_moderation_list(m, periphery_theme_of(t));
    ImGui::Spacing();
    if (ImGui::Button(tr("Close"), ImVec2(120, 0))) {
        m->np_moderation_dialog = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// x0 and y are the footer's top left in screen coordinates and W is its width. The host sees a
// PLAY button at the right end; other members see a waiting text in the same 210 pixel space.
void draw_lobby_footer(LauncherModel* m, const LauncherTheme& t, float x0, float y, float W) {
    const RecompLauncherCNetplayCallbacks* np = np_of(m);
    if (!np) return;
    LobbySnapshot snap{};
    np_lobby_snapshot(m, np, &snap);
    ImGui::SetCursorScreenPos(ImVec2(x0, y));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.20f, 0.24f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    if (ImGui::Button(tr("Leave Lobby"), ImVec2(150, 46))) {
        // The LAN flag has to go as well: without an in_lobby callback follow_netplay_lobby relies
        // on it and would bring the user straight back to view 7.
        m->np_in_lan_lobby = false;
        m->np_lan_address[0] = '\0';
        m->np_room_dialog = false;
        m->np_lobby_seats = 0;
        if (np->leave_lobby) np->leave_lobby(np->user_data);
        launcher_model_set_view(m, 3);
        m->np_list_requested = false;
    }
    // Matches the four colour pushes above; the count must change with them.
    ImGui::PopStyleColor(4);
    ImGui::SetCursorScreenPos(ImVec2(x0 + 160.0f, y));
    if (ImGui::Button(tr(snap.is_host ? "Settings" : "Room Info"), ImVec2(130, 46))) {
        m->np_room_dialog = true;
        lobby_settings_forget_sync();
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", tr(snap.is_host ? "Room address, match settings, and the mod plan"
                                                : "Room address and the settings the host chose"));
    const float px = x0 + W - 210.0f;
    if (!snap.is_host) {
        const char* wait = tr("Waiting for the host to start\xE2\x80\xA6");
        // Centres the text in the button's space: a 150 pixel text starts (210 - 150) / 2 = 30
        // pixels in.
        ImGui::SetCursorScreenPos(ImVec2(px + (210.0f - ImGui::CalcTextSize(wait).x) * 0.5f,
                                         y + (46.0f - ImGui::GetTextLineHeight()) * 0.5f));
        ImGui::TextColored(v4(t.text_dim), "%s", wait);
        return;
    }
    ImGui::SetCursorScreenPos(ImVec2(px, y));
    // Starting needs two seated players and no missing mods. The tooltip names the missing player
    // first when both conditions fail.
    const bool ready = snap.seated >= 2 && snap.missing_mods == 0;
    if (neon_cta("##lobby_play", tr("PLAY"), 210, 46, ready, true)) start_lobby_match(m, np, snap);
    if (!ready && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s",
                          tr(snap.seated < 2 ? "Waiting for another player to join"
                                             : "Waiting for every player to install this lobby's mods"));
}

void draw_netplay_footer(LauncherModel* m, const LauncherTheme& t, float x0, float y, float W) {
    const RecompLauncherCNetplayCallbacks* np = np_of(m);
    if (!np) return;
    // Automatch needs all three callbacks. Without them state stays 0, so queued is false and the
    // lambda below cannot reach a null leave_queue.
    const bool support = np->join_queue && np->leave_queue && np->automatch_state;
    const bool offered = support && np->automatch_offered && np->automatch_offered(np->user_data);
    const int state = support ? np->automatch_state(np->user_data) : 0;
    const bool queued = state == 1;
    // States 2 and 3 both count as an open match offer, during which the automatch control is
    // disabled until the offer is answered.
    const bool offer_pending = state == 2 || state == 3;
    const int waiting = queued && np->queue_waiting ? np->queue_waiting(np->user_data) : 0;
    const int seconds = queued && np->queue_seconds ? np->queue_seconds(np->user_data) : 0;
    char raw[64], text[96];
    if (queued)
        std::snprintf(raw, sizeof raw, "\xE2\x9A\xA1 %s %d:%02d", tr("Queued"), seconds / 60, seconds % 60);
    else
        std::snprintf(raw, sizeof raw, "\xE2\x9A\xA1 %s", tr("Automatch"));
    emoji_display(raw, text, sizeof text);
    // The first condition that applies picks the tooltip, so a missing feature is explained before
    // any queue state.
    const char* tip = !support        ? "This build has no automatch support yet"
                      : !offered      ? "This lobby server does not offer automatch"
                      : offer_pending ? "Answer the match offer to continue"
                      : queued        ? (waiting > 0 ? "Others are waiting in this queue - click to leave"
                                                     : "Nobody else is waiting yet - click to leave")
                                      : "Queue for a match against anyone else waiting";
    const bool lan = m->np_mode == 1;
    // One action for both layouts: leave when queued, ask which queue when the host has more than
    // one, otherwise queue directly.
    auto automatch = [&] {
        if (queued) {
            np->leave_queue(np->user_data);
        } else if (np->queue_count && np->queue_count(np->user_data) > 1) {
            m->np_automatch_dialog = true;
        } else {
            np_automatch_queue(m, "");
        }
    };
    // The full row needs 500 pixels on the left (380 + 120) and 190 on the right. At 708 that
    // leaves a gap of 18; below it the buttons move into a menu.
    if (W < 708.0f) {
        ImGui::SetCursorScreenPos(ImVec2(x0, y));
        if (ImGui::Button(tr("Actions##np_footer"), ImVec2(160, 46)))
            ImGui::OpenPopup("##netplay_footer_menu");
        if (ImGui::BeginPopup("##netplay_footer_menu")) {
            ImGui::BeginChild("##np_footer_scroll", ImVec2(220, 168), false,
                              ImGuiWindowFlags_AlwaysVerticalScrollbar);
            if (ImGui::Selectable(tr("Host Lobby"))) open_host_lobby(m);
            if (ImGui::Selectable(tr("Network Settings"))) open_network_settings(m, np);
            if (ImGui::Selectable(tr("Refresh"))) refresh_lobbies(m);
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("%s", tr("Reload server lobbies and rescan LAN/Direct IP"));
            if (lan) {
                if (ImGui::Selectable(tr("Join Direct"))) m->np_direct_dialog = true;
            } else {
                if (ImGui::Selectable(text, false,
                                      offered && !offer_pending ? 0 : ImGuiSelectableFlags_Disabled))
                    automatch();
                if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                    ImGui::SetTooltip("%s", tr(tip));
            }
            ImGui::EndChild();
            ImGui::EndPopup();
        }
        return;
    }
    ImGui::SetCursorScreenPos(ImVec2(x0, y));
    if (neon_cta("##np_host", tr("Host Lobby"), 190, 46, true, false)) open_host_lobby(m);
    ImGui::SetCursorScreenPos(ImVec2(x0 + 200.0f, y));
    if (ImGui::Button(tr("Network Settings"), ImVec2(170, 46))) open_network_settings(m, np);
    ImGui::SetCursorScreenPos(ImVec2(x0 + 380.0f, y));
    if (ImGui::Button(tr("Refresh"), ImVec2(120, 46))) refresh_lobbies(m);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Reload server lobbies and rescan LAN/Direct IP"));
    const float bx = x0 + W - 190.0f;
    ImGui::SetCursorScreenPos(ImVec2(bx, y));
    if (lan) {
        if (ImGui::Button(tr("Join Direct"), ImVec2(190, 46))) m->np_direct_dialog = true;
        return;
    }
    if (neon_cta("##np_automatch", text, 190, 46, offered && !offer_pending, false)) automatch();
    // The tooltip must also work on a disabled button, since that is when it explains why
    // automatch cannot be used.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", tr(tip));
    if (queued) {
        char w[32];
        std::snprintf(w, sizeof w, tr("%d waiting"), waiting);
        // Centred under the 190 pixel button, 2 pixels below its 46 pixel height.
        ImGui::SetCursorScreenPos(ImVec2(bx + (190.0f - ImGui::CalcTextSize(w).x) * 0.5f, y + 46.0f + 2.0f));
        ImGui::TextColored(v4(t.text_dim), "%s", w);
    }
}
