/*
 * Draws the netplay screens with ImGui, rebuilt each frame from the launcher model and a table of
 * optional netplay callbacks. The mode page stores the LAN or online choice in the model, clears
 * the list request and switches view; the lobby page sees the cleared request, connects, polls the
 * callbacks and then lays out the lobby table, with the online players and server chat beside and
 * below it when there is room. Joining, naming and launching are handed to np_ helpers that report
 * back through the model's status line. The moderation list stands apart and works on the ignore
 * and block records.
 */
#include "launcher/periphery/netplay_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/bios_gates.h"
#include "launcher/moderation.h"
#include "launcher/netplay_actions.h"
#include "launcher/netplay_records.h"
#include "launcher/periphery/flags_widget.h"
#include "launcher/periphery/lobby_room.h"

namespace {

// GUI time at which the mode page first saw the sign-in check running; 0 means no check is being
// timed.
double quiet_signin_since = 0;
// The network settings file is read once per run, on the lobby list's first frame.
bool network_settings_loaded = false;

// Returns null when the model is missing or netplay is off, so a page can test one pointer and
// draw nothing. Individual callbacks inside the table may still be null and are tested where they
// are used.
const RecompLauncherCNetplayCallbacks* np_of(const LauncherModel* model) {
    return (model && model->netplay_enabled) ? model->netplay : nullptr;
}

void go_to_view(LauncherModel* model, uint32_t view) {
    model->view = view;
}

constexpr const char* kDiscordText =
    "Find players on the lobby server. Sign in with Discord so your name is yours across sessions.";

}  // namespace

// Draws nothing unless there are at least two named views to choose from. The pick is written
// straight into the model's settings. At most 16 names are listed, and a stored index outside that
// range shows an empty preview but is left as it is until the player picks another.
void np_display_choice(LauncherModel* model) {
    if (model->netplay_view_count <= 1 || !model->netplay_view_names) return;
    ImGui::SetNextItemWidth(200);
    const int count = std::min(model->netplay_view_count, 16);
    int& index = model->settings.netplay_view_index;
    const char* preview = (index >= 0 && index < count) ? model->netplay_view_names[index] : "";
    if (ImGui::BeginCombo("Your display##netplay_view", preview)) {
        for (int i = 0; i < count; ++i)
            if (ImGui::Selectable(model->netplay_view_names[i], i == index)) index = i;
        ImGui::EndCombo();
    }
    // After EndCombo the last item is the combo box itself, so the tooltip belongs to the closed
    // box and not to an entry in its list.
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Only changes your view. Other players can use a different size.");
    ImGui::Spacing();
}

namespace {

// Lets the lobby page recognise a status line by its opening word, whatever follows it.
bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

// Puts both run-long variables back to their starting values, so the next frame times the sign-in
// check afresh and reads the network settings again.
void netplay_pages_reset_for_testing() {
    quiet_signin_since = 0;
    network_settings_loaded = false;
}

// One invisible button takes the mouse and keyboard input, and the visible card is painted over
// the same rectangle. Returns true only on the frame an enabled card is clicked. The caller sets
// the cursor beforehand to place the card; afterwards it sits 14 pixels below the card's left
// edge.
bool np_mode_card(const PeripheryTheme& theme, const char* id, const char* title, const char* text,
                  float width, bool primary, bool enabled) {
    ImGui::PushID(id);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Only the button is wrapped as disabled. The painting below runs outside that scope, so a
    // disabled card keeps its normal text colours and simply does not light up under the mouse.
    if (!enabled) ImGui::BeginDisabled();
    const bool clicked = ImGui::InvisibleButton("##card", ImVec2(width, 150));
    if (!enabled) ImGui::EndDisabled();
    const bool hot = ImGui::IsItemHovered() || ImGui::IsItemFocused();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 end(at.x + width, at.y + 150);
    dl->AddRectFilled(at, end, ImGui::GetColorU32(hot ? theme.surface_raised : theme.surface), 10.0f);
    dl->AddRect(at, end,
                ImGui::GetColorU32(!hot      ? theme.border
                                   : primary ? theme.accent
                                             : theme.focus),
                10.0f, 0, hot ? 2.0f : 1.0f);
    dl->AddText(ImVec2(at.x + 20, at.y + 18), ImGui::GetColorU32(primary ? theme.highlight : theme.text),
                title);
    // A null font and size 0 mean the current font and size. The wrap width keeps 20 pixels free
    // on the left and 48 on the right: a 420 wide card wraps its text at 352.
    dl->AddText(nullptr, 0.0f, ImVec2(at.x + 20, at.y + 50), ImGui::GetColorU32(theme.text_dim), text,
                nullptr, width - 48 - 20);
    // Draw list calls do not move the layout cursor, so it is set explicitly to continue below the
    // card.
    ImGui::SetCursorScreenPos(ImVec2(at.x, end.y + 14));
    ImGui::PopID();
    return clicked && enabled;
}

// Offers the LAN and online cards and, under them, a line about the sign-in. Polling comes before
// the sign-in state is read, so the page works with what that poll brought in.
void draw_netplay_mode_page(LauncherModel* model, const PeripheryTheme& theme) {
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    if (!np) return;
    np_display_choice(model);
    if (np->poll) np->poll(np->user_data);
    const float avail = ImGui::GetContentRegionAvail().x;
    // Two cards and the 24 pixel gap between them must fit side by side. With 800 available each
    // card is 385 wide and the pair takes 794; above 900 the cards stay at 420.
    const float card = avail > 900 ? 420.0f : (avail - 30) / 2;
    ImGui::TextColored(theme.highlight, "NETPLAY");
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::min(760.0f, avail));
    ImGui::TextColored(theme.text_dim,
                       "How do you want to play? You can change this any time by coming back here.");
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0, 18));
    const ImVec2 top = ImGui::GetCursorPos();
    if (np_mode_card(theme, "lan", "LAN / Direct IP",
                     "Play with someone on your network, or connect straight to an address they give you. No "
                     "account, no lobby server.",
                     card, false)) {
        // Clearing the request makes draw_netplay connect and ask for the list again on its next
        // frame, now for the newly chosen mode.
        model->np_list_requested = false;
        model->np_mode = 1;
        model->np_status[0] = '\0';
        go_to_view(model, 3);
    }
    // Sign-in counts as offered only if the callbacks to ask about it and to start it both exist
    // and the first says yes. Without a state callback the state reads as 0, which matches none of
    // the cases below.
    const bool offered = np && np->signin_offered && np->begin_signin && np->signin_offered(np->user_data);
    const int state = (np && np->signin_state) ? np->signin_state(np->user_data) : 0;
    const char* text = kDiscordText;
    bool enabled = true;
    bool checking_quietly = false;
    // While the check runs, the online card is held back for at most five seconds. If it was first
    // seen at 12.0, the card is disabled until 17.0 and then opens even though the state is still
    // 1, so a slow check cannot lock the player out.
    if (offered && state == 1) {
        const double now = ImGui::GetTime();
        // Since 0 means "not timing", a clock reading of exactly 0 is stored as a tiny positive
        // value instead.
        if (quiet_signin_since == 0) quiet_signin_since = now > 0 ? now : 1e-9;
        checking_quietly = now - quiet_signin_since < 5.0;
        if (checking_quietly) {
            enabled = false;
            text = "Checking your saved sign-in\xE2\x80\xA6";
        }
    } else {
        // Leaving the checking state clears the timer, so a later check gets its own full five
        // seconds.
        quiet_signin_since = 0;
        if (!offered || !np || !np->signin_state)
            text =
                "Find players on the lobby server. This server does not offer sign-in, so you will play as a "
                "guest.";
    }
    ImGui::SetCursorPos(ImVec2(top.x + card + 24, top.y));
    if (np_mode_card(theme, "online", "Online", text, card, true, enabled)) {
        // A guest on a server without sign-in and a player already signed in (state 2) go directly
        // to the lobby list. Everyone else goes through view 9 first.
        if (!offered || state == 2) {
            model->np_list_requested = false;
            model->np_mode = 2;
            // The opening word "Connecting" matters: draw_netplay looks for it to clear this line
            // once connected or to replace it when the attempt ends without a connection.
            lm_copy_text(model->np_status, "Connecting to lobby server\xE2\x80\xA6");
            go_to_view(model, 3);
        } else {
            go_to_view(model, 9);
        }
    }
    // Both cards end 150 pixels below top, so this line starts 40 pixels beneath them, whatever
    // the cursor position the cards left behind.
    ImGui::SetCursorPos(ImVec2(top.x, top.y + 190));
    if (state == 2) {
        ImGui::TextColored(theme.text_dim, "Signed in as");
        ImGui::SameLine(0, 6);
        char name[128];
        emoji_display((np && np->account_name) ? np->account_name(np->user_data) : "", name, sizeof name);
        ImGui::TextColored(theme.ok, "%s", name);
    } else if (offered && state == 1) {
        ImGui::TextColored(theme.text_dim, "%s",
                           checking_quietly
                               ? "Checking your saved sign-in\xE2\x80\xA6"
                               : "Still checking your saved sign-in \xE2\x80\x94 you can continue as a "
                                 "guest.");
    } else if (state == 3 && np) {
        // The reason is optional. Without one, both placeholders print as empty and the line reads
        // just "Not signed in".
        const char* error = np->signin_error ? np->signin_error(np->user_data) : nullptr;
        const bool has = error && *error;
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 760);
        ImGui::TextColored(theme.warn, "Not signed in%s%s", has ? " \xE2\x80\x94 " : "", has ? error : "");
        ImGui::PopTextWrapPos();
    }
}

namespace {

// Draws one row per lobby the callbacks can supply. The row index is also the lobby's index in the
// callback list and is what np_selected_lobby stores.
void lobby_table(LauncherModel* model, const RecompLauncherCNetplayCallbacks* np,
                 const PeripheryTheme& theme) {
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH;
    if (!ImGui::BeginTable("netplay_lobby_table", 5, flags)) return;
    ImGui::TableSetupColumn("Lobby", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Players", ImGuiTableColumnFlags_WidthFixed, 64);
    ImGui::TableSetupColumn("Spectators", ImGuiTableColumnFlags_WidthFixed, 82);
    ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 64);
    ImGui::TableSetupColumn("Join", ImGuiTableColumnFlags_WidthFixed, 80);
    ImGui::TableHeadersRow();
    const int count = np->lobby_count ? np->lobby_count(np->user_data) : 0;
    int rows = 0;
    for (int i = 0; i < count; ++i) {
        RecompLauncherCNetplayLobby lobby{};
        // An entry that cannot be fetched is skipped and not counted in rows, so the empty-list
        // message also appears when every fetch fails.
        if (!np->get_lobby || !np->get_lobby(np->user_data, i, &lobby)) continue;
        lobby.name[159] = '\0';
        ++rows;
        ImGui::PushID(i);
        ImGui::TableNextRow(0, 32);
        ImGui::TableSetColumnIndex(0);
        // The selectable covers the whole row, and item overlap must be allowed or the Join button
        // in the last column could not take its own clicks. A single click selects the lobby; a
        // double click also joins it.
        if (ImGui::Selectable("##lobby_row", model->np_selected_lobby == i,
                              ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap |
                                  ImGuiSelectableFlags_AllowDoubleClick,
                              ImVec2(0, 32))) {
            // The selection is stored before joining because np_join_selected receives only the
            // model, not the row.
            model->np_selected_lobby = i;
            model->np_status[0] = '\0';
            if (ImGui::IsMouseDoubleClicked(0)) np_join_selected(model);
        }
        ImGui::SameLine();
        lobby.country[3] = '\0';
        np_draw_country_flag(lobby.country, theme);
        char name[96];
        emoji_display(lobby.name[0] ? lobby.name : "Unnamed lobby", name, sizeof name);
        // Kind 1 adds the link tag, and a locked lobby adds its own after it: a locked lobby
        // "Duel" of that kind shows as "Duel  [PSX-Link] [locked]".
        const bool linked = lobby.kind == 1;
        const std::string full = std::string(name) + (linked && lobby.locked ? "  [PSX-Link] [locked]"
                                                      : linked               ? "  [PSX-Link]"
                                                      : lobby.locked         ? "  [locked]"
                                                                             : "");
        char label[96];
        lm_copy_text(label, full.c_str());
        ImGui::TextUnformatted(label);
        ImGui::TableSetColumnIndex(1);
        ImGui::Text("%d/%d", lobby.players, lobby.max_players);
        ImGui::TableSetColumnIndex(2);
        if (lobby.spectators_allowed && lobby.spectator_seats > 0)
            ImGui::Text("%d/%d", lobby.spectators_present, lobby.spectator_seats);
        else
            ImGui::TextColored(theme.text_dim, "No");
        ImGui::TableSetColumnIndex(3);
        // A negative latency means there is no measurement, so a dash is drawn in place of a
        // number.
        if (lobby.latency_ms < 0)
            ImGui::TextColored(theme.text_dim, "\xE2\x80\x94");
        else
            ImGui::Text("%d ms", lobby.latency_ms);
        ImGui::TableSetColumnIndex(4);
        // The result is kept in a constant so that BeginDisabled and EndDisabled stay paired, even
        // if the model changes while the button is handled.
        const bool fit = launcher_model_netplay_disc_ok(model);
        if (!fit) ImGui::BeginDisabled();
        if (ImGui::Button("Join", ImVec2(64, 24))) {
            model->np_selected_lobby = i;
            model->np_status[0] = '\0';
            if (launcher_model_netplay_disc_ok(model))
                np_join_selected(model);
            else
                lm_copy_text(model->np_status, model->disc_identity.problem[0]
                                                   ? model->disc_identity.problem
                                                   : "Mount the supported .cue dump before joining.");
        }
        if (!fit) ImGui::EndDisabled();
        ImGui::PopID();
    }
    if (rows == 0) {
        ImGui::TableNextRow(0, 32);
        ImGui::TableSetColumnIndex(0);
        ImGui::TextUnformatted("No lobbies yet - host one.");
    }
    ImGui::EndTable();
}

// Calls online_count and online_player without testing them, so the caller must have checked that
// both exist, as draw_netplay does.
void players_column(LauncherModel* model, const RecompLauncherCNetplayCallbacks* np,
                    const PeripheryTheme& theme) {
    const int count = np->online_count(np->user_data);
    ImGui::TextColored(theme.highlight, "PLAYERS ONLINE");
    ImGui::SameLine();
    ImGui::TextColored(theme.text_dim, "%d", count);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Players on the lobby server for this game.");
    if (count < 1) {
        ImGui::TextColored(theme.text_dim, "Nobody else is online for this game.");
        return;
    }
    if (!ImGui::BeginTable("netplay_online_table", 2, ImGuiTableFlags_RowBg)) return;
    ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Where", ImGuiTableColumnFlags_WidthFixed, 72);
    for (int i = 0; i < count; ++i) {
        RecompLauncherCNetplayOnlinePlayer p{};
        if (!np->online_player(np->user_data, i, &p)) continue;
        p.account_id[39] = '\0';
        // Blocked players are left out of the list, but the local player's own row is kept
        // whatever the records say. Ignored players stay listed and only get a tag further down.
        if (recomp_moderation_is_blocked(p.account_id) && !p.is_local) continue;
        ImGui::PushID(i);
        ImGui::TableNextRow(0, 26);
        ImGui::TableSetColumnIndex(0);
        p.country[3] = '\0';
        np_draw_country_flag(p.country, theme);
        char name[96];
        p.name[63] = '\0';
        emoji_display(p.name[0] ? p.name : "Player", name, sizeof name);
        if (p.is_local) {
            ImGui::TextColored(theme.highlight, "%s", name);
            ImGui::SameLine();
            ImGui::TextColored(theme.text_dim, "(you)");
        } else {
            ImGui::TextUnformatted(name);
            np_player_menu(model, theme, p.account_id, p.name, nullptr);
            if (recomp_moderation_is_ignored(p.account_id)) {
                ImGui::SameLine();
                ImGui::TextColored(theme.text_dim, "(ignored)");
            }
        }
        ImGui::TableSetColumnIndex(1);
        if (p.in_lobby) {
            if (p.hosting)
                ImGui::TextColored(theme.ok, "Hosting");
            else
                ImGui::TextColored(theme.text, "In lobby");
            p.lobby_name[63] = '\0';
            // The hover test refers to the "Hosting" or "In lobby" text drawn just above, so the
            // lobby's name appears when the mouse rests on that word.
            if (p.lobby_name[0] && ImGui::IsItemHovered()) {
                char lobby[96];
                emoji_display(p.lobby_name, lobby, sizeof lobby);
                ImGui::SetTooltip("%s", lobby);
            }
        } else {
            ImGui::TextColored(theme.text_dim, "Browsing");
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
}

}  // namespace

// Runs the lobby page for one frame. The order matters: settings and name first, then the
// connection request, then the poll, and only then the status and the lists that depend on what
// was polled.
void draw_netplay(LauncherModel* model, const PeripheryTheme& theme) {
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    if (!np) return;
    np_display_choice(model);
    if (!network_settings_loaded) {
        network_settings_loaded = true;
        np_load_network_settings(model);
    }
    const char* name = np_effective_name(model);
    // The name dialog opens by itself only once. np_name_asked is set first, so a player who
    // closes it without giving a name is not asked again on every frame.
    if (!name[0] && !model->np_name_dialog && !model->np_name_asked) {
        model->np_name_asked = true;
        np_open_name_modal(model);
    }
    if (!model->np_list_requested) {
        np_connect_and_list(model);
        // Row indices belong to the list being replaced, so the old selection is dropped along
        // with it.
        model->np_selected_lobby = -1;
    }
    if (np->poll) np->poll(np->user_data);
    np_ingest_last_error(model, np);
    if (np->launch_pending && np->launch_pending(np->user_data)) np_try_launch(model);
    const bool connected = np->is_connected && np->is_connected(np->user_data);
    const bool connecting = np->is_connecting && np->is_connecting(np->user_data);
    // Only a status beginning with "Connecting" is touched here. It is cleared on success and
    // turned into a failure message once the page is neither connected nor still trying; other
    // messages stay for the player to read.
    if (connected) {
        if (starts_with(model->np_status, "Connecting")) model->np_status[0] = '\0';
    } else if (!connecting && model->np_list_requested && starts_with(model->np_status, "Connecting")) {
        lm_copy_text(model->np_status, "Could not reach lobby server.");
    }

    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const bool lan = model->np_mode == 1;
    // The players column needs 880 pixels because it takes 320 of them: a 20 pixel gap and a 300
    // wide panel, leaving the table at least 560. LAN mode shows neither this column nor the
    // server chat.
    const bool players = !lan && np->online_count && np->online_player && avail.x >= 880;
    const bool chat = !lan && np->server_chat_send && np->server_chat_count && np->server_chat_line &&
                      connected && avail.y > 430;
    const float table_w = players ? avail.x - 320 : avail.x;
    // The chat panel is 230 high and ImGui adds its item spacing between the two. With 600
    // available and a spacing of 8, the table gets 362.
    const float table_h = chat ? avail.y - 230 - ImGui::GetStyle().ItemSpacing.y : avail.y;
    ImGui::BeginChild("netplay_lobbies", ImVec2(table_w, table_h));
    ImGui::TextColored(theme.highlight, "LOBBIES");
    if (model->np_status[0]) ImGui::TextColored(theme.warn, "%s", model->np_status);
    np_push_blocks(model);
    // The scope is set every frame before the table asks for its lobbies, 1 for LAN and 2 for
    // online, so the rows are requested under the current mode.
    if (np->set_lobby_scope) np->set_lobby_scope(np->user_data, lan ? 1 : 2);
    lobby_table(model, np, theme);
    ImGui::EndChild();
    if (players) {
        ImGui::SameLine(0, 20);
        ImGui::BeginChild("netplay_online", ImVec2(300, table_h));
        players_column(model, np, theme);
        ImGui::EndChild();
    }
    if (chat) {
        ImGui::BeginChild("netplay_server_chat", ImVec2(0, 230), true);
        const ChatPanelIo io{np->user_data, np->server_chat_send, np->server_chat_count,
                             np->server_chat_line};
        // The typed text, stamp and focus flag live in the model because the panel is rebuilt each
        // frame and has to carry them over to the next.
        draw_chat_panel(
            model, theme, io, "server_chat", "SERVER CHAT",
            "Everyone online for this game sees this \xE2\x80\x94 no history, only what is said while you "
            "are here.",
            "Message everyone playing this game\xE2\x80\xA6", "Server chat is not available right now.",
            model->np_server_chat_edit, &model->np_server_chat_stamp, &model->np_server_chat_focus);
        ImGui::EndChild();
    }
}

// Lists the ignored and blocked accounts, each with a button to remove it. The entry's id, not its
// label, identifies the account, so the label may be empty and is then shown as "(unknown)".
void draw_moderation_list(LauncherModel* model, const PeripheryTheme& theme) {
    (void)model;
    const int n = recomp_moderation_count();
    if (n < 1) {
        ImGui::TextColored(theme.text_dim, "Nobody is ignored or blocked.");
        ImGui::TextColored(theme.text_dim, "Right-click a player's name to add one.");
        return;
    }
    ImGui::TextColored(
        theme.text_dim,
        "Names are only labels -- the list follows the account, so renaming does not escape it.");
    ImGui::Spacing();
    if (!ImGui::BeginTable("##mod_list", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp))
        return;
    ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn("State", ImGuiTableColumnFlags_WidthFixed, 90);
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90);
    ImGui::TableHeadersRow();
    for (int i = 0; i < n; ++i) {
        char id[40], label[64];
        int level = 0;
        if (!recomp_moderation_get(i, id, sizeof id, label, sizeof label, &level)) continue;
        ImGui::PushID(i);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        char shown[96];
        emoji_display(label[0] ? label : "(unknown)", shown, sizeof shown);
        ImGui::TextUnformatted(shown);
        ImGui::TableSetColumnIndex(1);
        if (level == 2)
            ImGui::TextColored(theme.warn, "Blocked");
        else
            ImGui::TextColored(theme.text_dim, "Ignored");
        ImGui::TableSetColumnIndex(2);
        const bool removed = ImGui::Button("Remove", ImVec2(84, 0));
        ImGui::PopID();
        // Level 0 takes the entry off the list. The loop stops there because the count and the
        // indices were read before the change; the remaining rows return on the next frame. PopID
        // has already run and EndTable still follows, so ImGui's stacks stay balanced.
        if (removed) {
            recomp_moderation_set(id, label, 0);
            break;
        }
    }
    ImGui::EndTable();
}
