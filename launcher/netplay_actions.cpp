/*
 * Carries out the launcher's netplay actions: connecting, joining lobbies, taking a launch,
 * keeping the network settings and turning error codes into text. The functions work on the
 * LauncherModel and reach the network through a table of optional callbacks, each tested for null
 * before use. Results go back into the model as status text, dialog flags and lobby fields for the
 * screens to show. A join first obtains a local UDP bind, then calls join_lobby, and records the
 * lobby only on success; the snapshot later falls back on the seat count recorded there. Static
 * state is limited to the last block list sent and the settings file.
 */
#include "launcher/netplay_actions.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/file_replace.h"
#include "launcher/launcher_model.h"
#include "launcher/mod_records.h"
#include "launcher/moderation.h"
#include "launcher/udp_probe.h"

// Relative to the working directory. np_save_network_settings makes the two folders before it
// writes.
const char* const kNpNetworkSettingsPath = "saves/netplay/network settings";

namespace {

// Together with s_last this decides whether the block list must be sent: once for each new
// connection, and again whenever the text changes.
bool s_was_connected = false;
char s_last[10496] = "";
// The network settings file as the first visit of the lobby list found it.
launcher::SettingsFile s_settings_file;

// Gives null for a null model, for netplay switched off and for a missing table, so callers need
// this one test before they touch the model.
const RecompLauncherCNetplayCallbacks* np_of(const LauncherModel* model) {
    return (model && model->netplay_enabled) ? model->netplay : nullptr;
}

// Without a profile the answer is 2. The upper limit of 8 matches the seats a snapshot can hold,
// and a profile with one player still gives 2.
int family_players(const LauncherModel* model) {
    const int n = model->profile ? model->profile->max_players : 2;
    return std::clamp(n, 2, 8);
}

constexpr const char* kNoFreePort = "No free UDP port near 7778. Try again.";

}  // namespace

// The account name counts only while signin_state returns 2 and the name is not empty; otherwise
// the local player name is used. The pointer leads into the callback's or the model's own text, so
// copy it if it must last.
const char* np_effective_name(LauncherModel* model) {
    if (!model) return "";
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    if (np && np->signin_state && np->account_name && np->signin_state(np->user_data) == 2) {
        const char* name = np->account_name(np->user_data);
        if (name && *name) return name;
    }
    return model->settings.player_name;
}

// Editing works on a copy, so the stored name is untouched while the dialog is open.
// np_ingest_last_error raises the dialog flag itself, because this function would wipe the error
// it has just set.
void np_open_name_modal(LauncherModel* model) {
    if (!np_of(model)) return;
    lm_copy_text(model->np_name_edit, np_effective_name(model));
    model->np_name_error[0] = '\0';
    model->np_name_dialog = true;
}

// Rebuilds the list of local addresses, then chooses the one to show as the host address.
void np_refresh_host_ip(LauncherModel* model) {
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    if (!np) return;
    model->np_address_count = 0;
    // An address already listed is dropped and keeps its first label. The list stops at 8 entries.
    auto append = [&](const char* address, const char* label) {
        for (int i = 0; i < model->np_address_count; ++i)
            if (std::strcmp(model->np_addresses[i].address, address) == 0) return;
        if (model->np_address_count >= 8) return;
        RecompLauncherCNetplayAddress& a = model->np_addresses[model->np_address_count++];
        lm_copy_text(a.address, address);
        lm_copy_text(a.label, label);
    };
    if (np->local_address)
        for (int i = 0; i < 8; ++i) {
            RecompLauncherCNetplayAddress a{};
            // The first index that fails ends the listing, while an entry with an empty address is
            // merely skipped.
            if (!np->local_address(np->user_data, i, &a)) break;
            // The record was filled by a callback, so both texts are ended by force before they
            // are compared and copied as C strings.
            a.address[63] = '\0';
            a.label[63] = '\0';
            if (a.address[0]) append(a.address, a.label);
        }
    // The call for a single address is a fallback, made only when the list produced nothing.
    if (model->np_address_count == 0 && np->local_ip) {
        char ip[64] = "";
        if (np->local_ip(np->user_data, ip, sizeof ip) && ip[0]) {
            ip[63] = '\0';
            append(ip, "Local network");
        }
    }
    // The preferred address is left as it was, so it can be picked again when a later refresh
    // finds it.
    if (model->np_address_count == 0) {
        lm_copy_text(model->np_host_ip, "Unavailable");
        return;
    }
    // The stored preference comes first, then the address shown so far. If neither is in the new
    // list, pick stays 0 and the first entry wins.
    const char* wanted = model->np_preferred_ip[0] ? model->np_preferred_ip : model->np_host_ip;
    int pick = 0;
    for (int i = 0; i < model->np_address_count; ++i)
        if (std::strcmp(model->np_addresses[i].address, wanted) == 0) {
            pick = i;
            break;
        }
    const std::string chosen = model->np_addresses[pick].address;
    lm_copy_text(model->np_host_ip, chosen.c_str());
    // The choice becomes the preference even when it was the fallback, so an address that has gone
    // away is forgotten once another one is listed.
    lm_copy_text(model->np_preferred_ip, chosen.c_str());
}

// Safe to repeat in the sense that connect is called only when no connection exists or is being
// made, but the lobby list is requested on every call.
void np_connect_and_list(LauncherModel* model) {
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    if (!np) return;
    if (np->set_player_name && model->settings.player_name[0])
        np->set_player_name(np->user_data, model->settings.player_name);
    const bool connected = np->is_connected && np->is_connected(np->user_data);
    const bool connecting = np->is_connecting && np->is_connecting(np->user_data);
    if (!connected && !connecting && np->connect) np->connect(np->user_data);
    if (np->request_lobbies) np->request_lobbies(np->user_data);
    model->np_list_requested = true;
    // Uses the state from before connect was called, so the text also appears when that call has
    // just begun. An existing connection leaves the status alone.
    if (!connected) lm_copy_text(model->np_status, "Connecting to lobby server\xE2\x80\xA6");
}

// Zero from join_queue means success and clears the status. A null queue id is passed on as an
// empty string.
void np_automatch_queue(LauncherModel* model, const char* queue_id) {
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    if (!np || !np->join_queue) return;
    if (np->join_queue(np->user_data, queue_id ? queue_id : "") == 0) {
        model->np_status[0] = '\0';
        return;
    }
    const char* message = np->matchmaking_message ? np->matchmaking_message(np->user_data) : nullptr;
    lm_copy_text(model->np_status, (message && *message) ? message : "Could not join the automatch queue.");
}

// Meant to be called repeatedly: it sends the list after connecting and after a change, and
// otherwise returns without a send.
void np_push_blocks(LauncherModel* model) {
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    if (!np || !np->set_blocked_ids) return;
    // The same size as s_last, so the copy of the whole buffer below fits exactly.
    char list[sizeof s_last];
    recomp_moderation_blocked_list(list, sizeof list);
    if (!np->is_connected || !np->is_connected(np->user_data)) {
        // Forgetting the connection makes the next one receive the list even if its text has not
        // changed.
        s_was_connected = false;
        return;
    }
    if (s_was_connected && std::strcmp(list, s_last) == 0) return;
    s_was_connected = true;
    std::memcpy(s_last, list, sizeof s_last);
    np->set_blocked_ids(np->user_data, s_last);
}

// Builds the lobby view afresh from the callbacks. The result is emptied before the other
// arguments are checked, so a null model or table gives an empty lobby. It also updates the
// model's remembered seat count.
void np_lobby_snapshot(LauncherModel* model, const RecompLauncherCNetplayCallbacks* np, LobbySnapshot* out) {
    if (!out) return;
    *out = LobbySnapshot{};
    if (!model || !np) return;
    out->is_host = np->is_host && np->is_host(np->user_data);
    const int members = np->member_count ? np->member_count(np->user_data) : 0;
    int seats = 0;
    const int reported = np->seat_count ? np->seat_count(np->user_data) : 0;
    // A count below 2 is treated as not reported, and the remembered one is used instead. A
    // reported 12 is remembered as 12 but shown as 8 seats.
    if (reported >= 2) {
        model->np_lobby_seats = reported;
        seats = std::min(reported, 8);
    } else if (model->np_lobby_seats < 1) {
        // Nothing is remembered either, so the number of players of the game family stands in.
        seats = family_players(model);
    } else if (model->np_lobby_seats == 1) {
        seats = 2;
    } else {
        seats = std::min(model->np_lobby_seats, 8);
    }
    out->seat_count = seats;
    int capacity = 0, base = 0;
    if (np->spectators_enabled && np->spectators_enabled(np->user_data)) {
        capacity = np->spectator_capacity ? std::min(np->spectator_capacity(np->user_data), 4) : 0;
        base = np->spectator_base_slot ? np->spectator_base_slot(np->user_data, 0) : 0;
        // A base slot below 1 switches spectators off, whatever capacity was reported.
        if (base < 1) capacity = 0;
    }
    out->spectator_capacity = std::max(capacity, 0);
    out->spectator_base = base;
    for (int i = 0; i < members && np->get_member; ++i) {
        RecompLauncherCNetplayMember m{};
        // A member that cannot be read is skipped and the remaining ones are still asked for.
        if (!np->get_member(np->user_data, i, &m)) continue;
        m.name[63] = '\0';
        // A member without a name is stored, but its seat does not count as taken.
        const bool present = m.name[0] != '\0';
        if (m.is_spectator) {
            // Spectator slots are numbered from the base: with base 8, slot 10 goes to index 2,
            // and is dropped if the capacity is 2. The wider type keeps a slot below the base
            // negative, so the range test rejects it.
            const int64_t at = int64_t(m.slot) - base;
            if (out->spectator_capacity > 0 && at >= 0 && at < out->spectator_capacity) {
                out->spectators[at] = m;
                out->spectator_present[at] = present;
            }
        } else if (m.slot < 8) {
            out->seats[m.slot] = m;
            out->seat_present[m.slot] = present;
        }
    }
    // Collects the names of seated players who lack the lobby's mods. The host is never counted
    // among them, and members in seats beyond the seat count are not looked at.
    std::string missing;
    for (int s = 0; s < seats; ++s) {
        if (!out->seat_present[s]) continue;
        ++out->seated;
        const RecompLauncherCNetplayMember& m = out->seats[s];
        if (m.is_host || m.has_mods) continue;
        ++out->missing_mods;
        if (!missing.empty()) missing += ", ";
        missing += m.name;
    }
    lm_copy_text(out->missing_mods_names, missing.c_str());
    // A lobby of up to 3 seats is never shown as linked. The kind of this lobby decides if it can
    // be asked; general support for linked lobbies is only the fallback.
    if (seats > 3) {
        if (np->lobby_kind)
            out->linked = np->lobby_kind(np->user_data) == 1;
        else if (np->linked_lobbies_supported)
            out->linked = np->linked_lobbies_supported(np->user_data) != 0;
    }
}

// Joins the lobby selected in the list, or opens the password dialog if it is locked. The lobby
// fields of the model change only after a successful join.
void np_join_selected(LauncherModel* model) {
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    if (!np) return;
    if (model->np_selected_lobby < 0) {
        lm_copy_text(model->np_status, "Select a lobby from the server list.");
        return;
    }
    // Fetched again by index, because the list may have changed since the selection was made.
    RecompLauncherCNetplayLobby lobby{};
    if (!np->get_lobby || !np->get_lobby(np->user_data, model->np_selected_lobby, &lobby)) {
        lm_copy_text(model->np_status, "Selected lobby is no longer available.");
        return;
    }
    lobby.key[39] = '\0';
    // No join is tried here; the dialog opens with an empty password field so that an earlier
    // entry is not reused.
    if (lobby.locked) {
        model->np_join_password[0] = '\0';
        model->np_join_dialog = true;
        return;
    }
    if (!np->join_lobby) return;
    char bind[64];
    // The bind text is an argument of join_lobby, so a port has to be found first.
    if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
        lm_copy_text(model->np_status, kNoFreePort);
        return;
    }
    const int r = np->join_lobby(np->user_data, &lobby, "", bind);
    if (r == -3) {
        lm_copy_text(
            model->np_status,
            "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
        return;
    }
    if (r != 0) {
        lm_copy_text(model->np_status, "Could not join lobby.");
        return;
    }
    // The key itself tells a LAN lobby apart: "lan:host:7778" is stored as the address
    // "host:7778". The other branch clears what an earlier LAN join left.
    if (std::strncmp(lobby.key, "lan:", 4) == 0) {
        model->np_in_lan_lobby = true;
        lm_copy_text(model->np_lan_address, lobby.key + 4);
    } else {
        model->np_in_lan_lobby = false;
        model->np_lan_address[0] = '\0';
    }
    // Kept for np_lobby_snapshot, which uses it until seat_count reports at least 2.
    model->np_lobby_seats = lobby.max_players >= 2 ? lobby.max_players : family_players(model);
}

// Does nothing until get_launch returns a launch with pending set. The launch is then accepted,
// provided the mods can be prepared.
void np_try_launch(LauncherModel* model) {
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    if (!np || !np->get_launch) return;
    RecompLauncherCNetplayLaunch launch{};
    if (!np->get_launch(np->user_data, &launch) || launch.pending == 0) return;
    const RecompLauncherCModCallbacks* mods = model->mod_interface;
    if (mods && mods->prepare_netplay_launch) {
        const char* rom = launcher_model_rom_path(model);
        // Mods are prepared before the launch is accepted. On failure the function returns without
        // launch_taken and without a result action, leaving only the status text.
        if (!mods->prepare_netplay_launch(mods->user, rom ? rom : "")) {
            launcher_mod_report_failure(model);
            const char* why =
                (mods->last_error && mods->last_error(mods->user) && *mods->last_error(mods->user))
                    ? model->mod_status
                    : "this lobby's mods could not be applied on this machine.";
            char text[320];
            std::snprintf(text, sizeof text, "Cannot start: %s", why);
            lm_copy_text(model->np_status, text);  // cut to the status line
            return;
        }
    }
    // Copied into the settings before launch_taken tells the callback side that the launch is
    // accepted, so the copy does not depend on what that call does.
    model->settings.np_launch = launch;
    if (np->launch_taken) np->launch_taken(np->user_data);
    model->result_action = 1;
}

// Checks only that an address is present and that the port is a plain decimal number from 1 to
// 65535. The address itself is not examined.
bool np_direct_join_allowed(const LauncherModel* model) {
    if (!model || !model->np_direct_ip[0] || !model->np_direct_port[0]) return false;
    long port = 0;
    for (const char* p = model->np_direct_port; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        port = port * 10 + (*p - '0');
        // Tested after each digit, so a long run of digits is refused before the number can
        // overflow.
        if (port > 65535) return false;
    }
    // Refuses "0" and "000", while leading zeros are otherwise accepted: "07778" counts as 7778.
    return port >= 1;
}

void np_direct_join(LauncherModel* model) {
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    if (!np || !np->join_lobby || !np_direct_join_allowed(model)) return;
    RecompLauncherCNetplayLobby lobby{};
    // The key is the record's first 40 bytes; a longer text would run on into
    // the lobby name and reach the host as a different address.
    const int n =
        std::snprintf(lobby.key, sizeof lobby.key, "lan:%s:%s", model->np_direct_ip, model->np_direct_port);
    // Of the 40 bytes one ends the text, "lan:" takes four and the second colon one, which leaves
    // the 34 characters named in the message.
    if (n < 0 || static_cast<size_t>(n) >= sizeof lobby.key) {
        lm_copy_text(model->np_status,
                     "That host address is too long for a direct join (at most 34 characters "
                     "with the port).");
        return;
    }
    char bind[64];
    if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
        lm_copy_text(model->np_status, kNoFreePort);
        return;
    }
    const int r = np->join_lobby(np->user_data, &lobby, model->np_join_password, bind);
    // Only success closes the dialog. After a failure it stays open with the entries intact, and
    // the reason goes to the status line.
    if (r == 0) {
        model->np_in_lan_lobby = true;
        lm_copy_text(model->np_lan_address, lobby.key + 4);
        model->np_status[0] = '\0';
        model->np_direct_dialog = false;
        // No lobby record was fetched for a direct join, so the seat count comes from the model's
        // own player limit.
        model->np_lobby_seats = std::clamp(model->max_players, 2, 8);
        return;
    }
    lm_copy_text(
        model->np_status,
        r == -2 ? "Incorrect password."
        : r == -3
            ? "No response from that IP:port. Check the host is in the LAN waiting room, UDP is forwarded, "
              "and the firewall allows the game port."
            : "Could not join (lobby full, already started, or game/version mismatch).");
}

// The results of mkdir are ignored, since the folders normally exist already; if one cannot be
// made, the write below fails and is reported.
bool np_save_network_settings(const LauncherModel* model) {
    if (!model) return false;
    ::mkdir("saves", 0755);
    ::mkdir("saves/netplay", 0755);
    char out[512];
    const int n = std::snprintf(
        out, sizeof out, "lobby_url=%s\npreferred_ip=%s\npreferred_port=%s\n", model->np_lobby_url,
        model->np_preferred_ip[0] ? model->np_preferred_ip : model->np_host_ip, model->np_port);
    if (n <= 0) return false;
    const std::string text(out, static_cast<size_t>(n));
    // A file that was there but could not be read, or cannot be now (a pipe,
    // a device, a huge file), is left as it is.
    std::string why;
    if (s_settings_file.rewrite(kNpNetworkSettingsPath, text, &why) == launcher::Rewrite::written)
        return true;
    std::fprintf(stderr, "[launcher] network settings not saved: %s\n", why.c_str());
    return false;
}

// Reads the saved settings into the model, then refreshes the address list whether or not a file
// was found.
void np_load_network_settings(LauncherModel* model) {
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    if (!np) return;
    std::string bytes;
    if (s_settings_file.load(kNpNetworkSettingsPath, &bytes, "[launcher]",
                             "the lobby server and the address are the defaults")) {
        // Lines of up to 319 characters; a longer one is read on as the next.
        size_t pos = 0;
        while (pos < bytes.size()) {
            const size_t nl = bytes.find('\n', pos);
            // The newline is included so that the next search starts behind it. Without one inside
            // the limit the piece ends after 319 characters: a line of 400 is read as 319 and the
            // rest.
            const size_t end = std::min(nl == std::string::npos ? bytes.size() : nl + 1, pos + 319);
            std::string line = bytes.substr(pos, end - pos);
            pos = end;
            // When nothing is found, find returns the largest size_t, so the minimum keeps the
            // whole line.
            line.resize(std::min(line.find('\n'), line.size()));
            line.resize(std::min(line.find('\r'), line.size()));
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            const std::string value = line.substr(eq + 1);
            // A NUL ends the text as the C reader saw it.
            const char* v = value.c_str();
            // An empty value leaves the model's current setting in place. Values are not trimmed,
            // so a space after "=" is kept.
            if (!*v) continue;
            if (key == "lobby_url") {
                lm_copy_text(model->np_lobby_url, v);
            } else if (key == "preferred_ip") {
                // Both fields are set, and the refresh at the end then checks the saved address
                // against those the machine has now.
                lm_copy_text(model->np_host_ip, v);
                lm_copy_text(model->np_preferred_ip, v);
            } else if (key == "preferred_port") {
                lm_copy_text(model->np_port, v);
            }
        }
        // Passed on once after the whole file is read, so of several lobby_url lines only the last
        // takes effect.
        if (model->np_lobby_url[0] && np->set_lobby_url)
            np->set_lobby_url(np->user_data, model->np_lobby_url);
    }
    np_refresh_host_ip(model);
}

// Status texts by error code. Codes that need more than a status line, such as name_rejected and
// cooldown, are handled in np_ingest_last_error and are not listed.
const NpErrorText kNpErrorTexts[] = {
    {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
    {"need_players", "Need two players before starting."},
    {"missing_endpoints", "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play."},
    {"relay_unavailable",
     "Lobby UDP SFU is unavailable. Fix INPUT_RELAY_* on the lobby server (online matches require it)."},
    {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
    {"not_host", "Only the host can start the match."},
    {"not_all_ready",
     "Lobby server is outdated (ready gate). Retry Play, or redeploy harrowgate-server main."},
    {"connect_timeout_ice",
     "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
    {"connect_timeout_lan",
     "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
    {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
    {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal."},
    {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
    {"disc_mismatch",
     "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
    {"version_mismatch", "Game version does not match the lobby."},
    {"game_mismatch", "This lobby is for a different game."},
    {"peer_needs_mods",
     "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod "
     "off."},
    {"need_mods",
     "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
    {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
};
const int kNpErrorTextCount = static_cast<int>(sizeof kNpErrorTexts / sizeof kNpErrorTexts[0]);

// Takes the pending error code, if there is one, and turns it into a dialog or a status text. A
// code that is not in the table is shown as it is.
void np_ingest_last_error(LauncherModel* model, const RecompLauncherCNetplayCallbacks* np) {
    if (!model || !np || !np->last_error) return;
    const char* code = np->last_error(np->user_data);
    if (!code || !*code) return;
    if (!std::strcmp(code, "name_rejected")) {
        lm_copy_text(model->np_name_error, "That name can't be used. Please pick another one.");
        // Emptied so that np_connect_and_list, which sends only a name that is not empty, does not
        // offer the rejected one again.
        model->settings.player_name[0] = '\0';
        model->np_name_dialog = true;
        model->np_name_asked = true;
    } else if (!std::strcmp(code, "lobby_name_rejected")) {
        lm_copy_text(model->np_lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
        // Opens the host dialog, where the lobby can be given another name.
        model->np_host_dialog = true;
    } else if (!std::strcmp(code, "cooldown")) {
        const char* detail = np->matchmaking_message ? np->matchmaking_message(np->user_data) : nullptr;
        std::snprintf(model->np_status, sizeof model->np_status, "Matchmaking: %s",
                      (detail && *detail) ? detail : "Cooldown For Declining");
    } else {
        const char* text = nullptr;
        for (const NpErrorText& e : kNpErrorTexts)
            if (!std::strcmp(code, e.code)) text = e.text;
        if (text)
            lm_copy_text(model->np_status, text);
        else
            std::snprintf(model->np_status, sizeof model->np_status, "Lobby error: %s", code);
    }
    // Reached from each branch above, so one error is shown once and not taken up again by the
    // next call.
    if (np->clear_error) np->clear_error(np->user_data);
}

// Returns the block list state to that of a fresh start, so the next push on a live connection
// sends the list again.
void np_forget_for_testing() {
    s_was_connected = false;
    s_last[0] = '\0';
    s_settings_file.forget();
}
