#include "launcher/periphery/lobby_room.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/moderation.h"
#include "launcher/netplay_actions.h"
#include "launcher/periphery/flags_widget.h"
#include "launcher/periphery/netplay_dialogs.h"

namespace {

const RecompLauncherCNetplayCallbacks* np_of(const LauncherModel* model) {
    return (model && model->netplay_enabled) ? model->netplay : nullptr;
}

struct SeatTable {
    const RecompLauncherCNetplayMember* records;
    const bool* present;
    int first, count;  // rows drawn
    int base;          // slot number of row 0
    bool spectators;
    const char* prefix;
};

// The member record of a slot in any of the frame's seat tables.
const RecompLauncherCNetplayMember* member_of(const SeatTable* const* views, int view_count, int slot,
                                              const SeatTable** table) {
    for (int v = 0; v < view_count; ++v) {
        const SeatTable& t = *views[v];
        const int r = slot - t.base;
        if (r >= 0 && r < t.first + t.count && r >= t.first) {
            if (table) *table = &t;
            return &t.records[r];
        }
    }
    return nullptr;
}

void set_status(LauncherModel* model, const std::string& text) {
    lm_copy_text(model->np_status, text.c_str());
}

// A member dropped on a seat: the host moves people; a player asks for a free
// seat or asks the occupant to swap.
void drop_on_row(LauncherModel* model, const RecompLauncherCNetplayCallbacks* np, const SeatTable& t, int r,
                 int dragged, const SeatTable* const* views, int view_count, bool is_host) {
    const SeatTable* from = nullptr;
    const RecompLauncherCNetplayMember* d = member_of(views, view_count, dragged, &from);
    if (!d) return;
    const int slot = t.base + r;
    const RecompLauncherCNetplayMember& target = t.records[r];
    const bool occupied = t.present[r];
    const bool may_spectate = np->host_may_spectate && np->host_may_spectate(np->user_data);
    char where[16];
    std::snprintf(where, sizeof where, "%s%d", t.prefix, r + 1);
    auto move = [&] {
        if (!np->move_member || np->move_member(np->user_data, dragged, slot) != 0)
            set_status(model, std::string("Could not move ") + d->name + " to " + where + ".");
    };
    if (!d->is_local) {
        if (is_host && dragged != slot) move();
        return;
    }
    if (dragged == slot) return;
    if (is_host && (from->spectators || t.spectators)) {
        if (may_spectate && np->move_member) {
            move();
            return;
        }
        if (t.spectators) {
            set_status(model, "This room cannot run the match with the host in the spectator table.");
            return;
        }
    }
    const bool swap = occupied;
    if (occupied && target.is_host && from->spectators && !may_spectate) {
        set_status(model, "This room cannot run the match with the host in the spectator table.");
        return;
    }
    if (swap) {
        if (np->request_swap) {
            if (np->request_swap(np->user_data, slot) != 0)
                set_status(model, std::string("Could not ask ") + target.name + " to swap seats.");
        } else if (from->spectators || t.spectators) {
            set_status(model, std::string(where) + " is taken.");
        }
        return;
    }
    if (!np->request_seat || np->request_seat(np->user_data, slot) != 0)
        set_status(model, std::string("Could not move to ") + where + " (seat refused by the host).");
}

void seat_row(LauncherModel* model, const PeripheryTheme& theme, const RecompLauncherCNetplayCallbacks* np,
              const SeatTable& t, int r, bool is_host, const SeatTable* const* views, int view_count) {
    const int slot = t.base + r;
    const RecompLauncherCNetplayMember& m = t.records[r];
    const bool occupied = t.present[r];
    ImGui::PushID(slot);
    ImGui::TableNextRow(0, 42);
    ImGui::TableSetColumnIndex(0);
    ImGui::Selectable("##member_row_drop", false,
                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                      ImVec2(0, 42));
    if (ImGui::BeginDragDropTarget()) {
        if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("NETPLAY_MEMBER_SLOT"))
            drop_on_row(model, np, t, r, *static_cast<const int32_t*>(payload->Data), views, view_count,
                        is_host);
        ImGui::EndDragDropTarget();
    }
    const bool draggable =
        occupied && (m.is_local ? ((is_host && np->move_member) || np->request_seat || np->request_swap)
                                : (is_host && np->move_member));
    ImGui::SameLine(0, 0);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() - ImGui::GetItemRectSize().x);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##member_drag_handle", ImVec2(30, 42));
    if (draggable) {
        const bool hot = ImGui::IsItemHovered();
        if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        const ImU32 colour = ImGui::GetColorU32(hot ? theme.text_dim : theme.border);
        for (int i = -1; i <= 1; ++i)
            ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x + 9, at.y + 21 + i * 4),
                                                ImVec2(at.x + 21, at.y + 21 + i * 4), colour, 1.5f);
        if (ImGui::BeginDragDropSource()) {
            const int32_t payload = slot;
            ImGui::SetDragDropPayload("NETPLAY_MEMBER_SLOT", &payload, sizeof payload);
            ImGui::TextColored(theme.ok, "%s%d %s", t.prefix, r + 1,
                               m.is_host      ? "Host"
                               : t.spectators ? "Watching"
                                              : "Connected");
            ImGui::EndDragDropSource();
        }
    }
    ImGui::TableSetColumnIndex(1);
    ImGui::Text("%s%d", t.prefix, r + 1);
    ImGui::TableSetColumnIndex(2);
    if (occupied) {
        np_draw_country_flag(m.country, theme);
        char name[96];
        emoji_display(m.name, name, sizeof name);
        ImGui::TextUnformatted(name);
        if (!m.is_local) np_player_menu(model, theme, m.account_id, m.name, nullptr);
    } else {
        ImGui::TextColored(theme.text_dim, "%s", t.spectators ? "Open seat" : "Open slot");
    }
    ImGui::TableSetColumnIndex(3);
    if (!occupied)
        ImGui::TextColored(theme.text_dim, "Waiting");
    else if (m.is_host)
        ImGui::TextColored(theme.ok, "Host");
    else if (t.spectators)
        ImGui::TextColored(theme.text_dim, "Watching");
    else
        ImGui::TextColored(theme.ok, "Connected");
    ImGui::TableSetColumnIndex(4);
    if (!occupied || m.is_local || m.latency_ms < 0)
        ImGui::TextColored(theme.text_dim, "\xE2\x80\x94");
    else
        ImGui::Text("%d ms", m.latency_ms);
    ImGui::TableSetColumnIndex(5);
    const bool can_kick = is_host && occupied && !m.is_host && np->kick_member;
    if (can_kick) {
        if (ImGui::Button("Kick##kick", ImVec2(48, 34))) np->kick_member(np->user_data, slot);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Kick player");
    } else {
        ImGui::BeginDisabled();
        ImGui::Button("Kick##kick", ImVec2(48, 34));
        ImGui::EndDisabled();
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("%s", !is_host    ? "Only the host can kick"
                                    : !occupied ? (t.spectators ? "Open seat" : "Open slot")
                                    : m.is_host ? "Cannot kick the host"
                                                : "Kick unavailable");
    }
    ImGui::PopID();
}

void seat_table(LauncherModel* model, const PeripheryTheme& theme, const RecompLauncherCNetplayCallbacks* np,
                const char* id, const SeatTable& t, bool is_host, const SeatTable* const* views,
                int view_count) {
    if (!ImGui::BeginTable(id, 6, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH)) return;
    ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32);
    ImGui::TableSetupColumn("Slot", ImGuiTableColumnFlags_WidthFixed, 40);
    ImGui::TableSetupColumn(t.spectators ? "Spectator" : "Player", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Status", ImGuiTableColumnFlags_WidthFixed, 100);
    ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 72);
    ImGui::TableSetupColumn("Kick", ImGuiTableColumnFlags_WidthFixed, 56);
    ImGui::TableHeadersRow();
    for (int r = t.first; r < t.first + t.count; ++r)
        seat_row(model, theme, np, t, r, is_host, views, view_count);
    ImGui::EndTable();
}

}  // namespace

void np_lobby_drop(LauncherModel* model, const RecompLauncherCNetplayCallbacks* np, const LobbySnapshot& snap,
                   int dragged_slot, int target_slot) {
    if (!model || !np) return;
    const SeatTable players{snap.seats, snap.seat_present, 0, snap.seat_count, 0, false, "P"};
    const SeatTable spectators{
        snap.spectators, snap.spectator_present, 0, snap.spectator_capacity, snap.spectator_base, true, "S"};
    const SeatTable* views[2] = {&players, &spectators};
    const int view_count = snap.spectator_capacity > 0 ? 2 : 1;
    const SeatTable* target = nullptr;
    if (!member_of(views, view_count, target_slot, &target)) return;
    drop_on_row(model, np, *target, target_slot - target->base, dragged_slot, views, view_count,
                snap.is_host);
}

void np_player_menu(LauncherModel* model, const PeripheryTheme& theme, const char* account_id,
                    const char* name, const char* message_ref) {
    if (!model || model->np_mode != 2) return;
    if (!ImGui::BeginPopupContextItem("##player_menu")) return;
    char shown[96];
    emoji_display((name && *name) ? name : "Player", shown, sizeof shown);
    ImGui::TextColored(theme.text_dim, "%s", shown);
    ImGui::Separator();
    if (!account_id || !*account_id) {
        ImGui::TextColored(theme.text_dim, "Signed-out players cannot be ignored:");
        ImGui::TextColored(theme.text_dim, "there is no account to remember.");
    } else {
        const int level = recomp_moderation_level(account_id);
        if (ImGui::MenuItem("Ignore Player", nullptr, level != 0, level != 2))
            recomp_moderation_set(account_id, name, level == 0 ? 1 : 0);
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("%s", level == 2 ? "Already blocked, which includes this"
                                               : "Hide their chat. They can still be in your lobby.");
        if (ImGui::MenuItem("Block Player", nullptr, level == 2))
            recomp_moderation_set(account_id, name, level == 2 ? 0 : 2);
    }
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    if (np && message_ref && *message_ref && np->report_messages) {
        ImGui::Separator();
        if (ImGui::MenuItem("Report Message...")) {
            lm_copy_text(model->np_report_ref, message_ref);
            lm_copy_text(model->np_report_name, (name && *name) ? name : "Player");
            model->np_report_reason = 0;
            model->np_report_note[0] = '\0';
            model->np_report_status[0] = '\0';
            model->np_report_dialog = true;
        }
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Moderation list...")) model->np_moderation_dialog = true;
    ImGui::EndPopup();
}

void draw_chat_panel(LauncherModel* model, const PeripheryTheme& theme, const ChatPanelIo& io, const char* id,
                     const char* title, const char* empty_text, const char* hint, const char* failure_text,
                     char* edit, uint32_t* last_stamp, bool* refocus) {
    ImGui::PushID(id);
    ImGui::TextColored(theme.highlight, "%s", title);
    const float frame = ImGui::GetFrameHeight();
    ImGui::BeginChild("##chat_log",
                      ImVec2(0, std::max(80.0f, ImGui::GetContentRegionAvail().y - (frame + 10))), true);
    const int n = io.count ? io.count(io.user_data) : 0;
    uint32_t stamp = 0;
    if (n <= 0) ImGui::TextColored(theme.text_dim, "%s", empty_text);
    for (int i = 0; i < n; ++i) {
        RecompLauncherCNetplayChatLine line{};
        if (!io.line || !io.line(io.user_data, i, &line)) continue;
        line.author[63] = line.message_ref[39] = line.author_id[39] = line.text[255] = '\0';
        stamp = line.stamp;
        char text[640];
        emoji_display(line.text, text, sizeof text);
        if (line.is_system) {
            ImGui::PushStyleColor(ImGuiCol_Text, theme.text_dim);
            ImGui::TextWrapped("%s", text);
            ImGui::PopStyleColor();
            continue;
        }
        if (!line.is_local && recomp_moderation_is_ignored(line.author_id)) continue;
        ImGui::PushID(i);
        char author[128];
        emoji_display(line.author[0] ? line.author : "?", author, sizeof author);
        ImGui::TextColored(line.is_local ? theme.ok : theme.accent, "%s", author);
        if (!line.is_local) np_player_menu(model, theme, line.author_id, line.author, line.message_ref);
        ImGui::SameLine(0, 6);
        ImGui::TextWrapped("%s", text);
        ImGui::PopID();
    }
    if (last_stamp && stamp != *last_stamp) {
        ImGui::SetScrollHereY(1.0f);
        *last_stamp = stamp;
    }
    ImGui::EndChild();
    if (refocus && *refocus) {
        ImGui::SetKeyboardFocusHere();
        *refocus = false;
    }
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 80);
    bool submit = ImGui::InputTextWithHint(
        "##chat_edit", hint, edit, 256,
        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit, emoji_input_callback);
    ImGui::SameLine(0, 8);
    submit |= ImGui::Button("Send", ImVec2(72, 0));
    if (submit && edit[0]) {
        char plain[1024];
        emoji_restore(edit, plain);
        if (io.send && io.send(io.user_data, plain) == 0) {
            edit[0] = '\0';
        } else {
            lm_copy_text(model->np_status, failure_text);
        }
        if (refocus) *refocus = true;
    }
    ImGui::PopID();
}

void draw_lobby(LauncherModel* model, const PeripheryTheme& theme) {
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    if (!np) return;
    if (np->poll) np->poll(np->user_data);
    if (np->launch_pending && np->launch_pending(np->user_data)) np_try_launch(model);
    const bool in_lobby = np->in_lobby ? np->in_lobby(np->user_data) != 0 : model->np_in_lan_lobby;
    if (!in_lobby) {
        ImGui::TextColored(theme.text_dim, "Leaving lobby\xE2\x80\xA6");
        return;
    }
    LobbySnapshot snap;
    np_lobby_snapshot(model, np, &snap);
    const float avail = ImGui::GetContentRegionAvail().x;
    const bool wide = avail >= 920;
    ImGui::BeginChild("lobby_seats", ImVec2(wide ? avail - 400 : 0, wide ? 0 : 0), false,
                      wide ? 0 : ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::TextColored(theme.highlight, "PLAYERS");
    ImGui::SameLine();
    ImGui::TextColored(theme.text_dim, "  %d / %d seated", snap.seated, snap.seat_count);
    if (model->np_status[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme.warn);
        ImGui::TextWrapped("%s", model->np_status);
        ImGui::PopStyleColor();
    }
    const SeatTable players{snap.seats, snap.seat_present, 0, snap.seat_count, 0, false, "P"};
    const SeatTable spectators{
        snap.spectators, snap.spectator_present, 0, snap.spectator_capacity, snap.spectator_base, true, "S"};
    const SeatTable* views[2] = {&players, &spectators};
    const int view_count = snap.spectator_capacity > 0 ? 2 : 1;
    if (snap.linked) {
        ImGui::TextColored(theme.accent, "PSX-Link lobby");
        ImGui::SameLine(0, 0);
        ImGui::TextColored(theme.text_dim, " \xE2\x80\x94 two linked consoles, 2 players each");
        ImGui::TextUnformatted("Console A \xE2\x80\x94 Players 1 & 2");
        seat_table(model, theme, np, "lobby_players_a", {snap.seats, snap.seat_present, 0, 2, 0, false, "P"},
                   snap.is_host, views, view_count);
        ImGui::TextUnformatted("Console B \xE2\x80\x94 Players 3 & 4");
        seat_table(model, theme, np, "lobby_players_b",
                   {snap.seats, snap.seat_present, 2, std::min(snap.seat_count, 4) - 2, 0, false, "P"},
                   snap.is_host, views, view_count);
        if (snap.seat_count < 3 || (!snap.seat_present[2] && (snap.seat_count == 3 || !snap.seat_present[3])))
            ImGui::TextColored(
                theme.text_dim,
                "Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race.");
    } else {
        if (snap.spectator_capacity > 0) ImGui::TextColored(theme.text_dim, "Players");
        seat_table(model, theme, np, "lobby_players", players, snap.is_host, views, view_count);
    }
    if (snap.spectator_capacity > 0) {
        ImGui::TextUnformatted("Spectators");
        seat_table(model, theme, np, "lobby_spectators", spectators, snap.is_host, views, view_count);
    }
    const bool psx = model->profile && model->profile->id && !std::strcmp(model->profile->id, "psx");
    if (psx && snap.seat_count > 1 && snap.seat_present[1]) {
        const RecompLauncherCNetplayMember& p2 = snap.seats[1];
        const bool allowed = !np->guest_cards_allowed || np->guest_cards_allowed(np->user_data);
        if (p2.can_bring_card && p2.has_slot1_card && p2.offers_card && np->set_card_offer && allowed)
            ImGui::TextColored(
                theme.text_dim,
                "P2 (%s) brings their memory card \xE2\x80\x94 it is slot 2 for everyone this match.",
                p2.name);
    }
    if (snap.spectator_capacity > 0) {
        bool host_watching = false;
        for (int i = 0; i < snap.spectator_capacity; ++i)
            host_watching |= snap.spectator_present[i] && snap.spectators[i].is_host;
        if (host_watching) {
            ImGui::PushStyleColor(ImGuiCol_Text, theme.text_dim);
            ImGui::TextWrapped("%s", snap.is_host
                                         ? "You are hosting from the spectator table: you keep save states "
                                           "and the host controls; your controller is not in the game."
                                         : "The host is spectating and still runs the match.");
            ImGui::PopStyleColor();
        }
    }
    if (psx && snap.seat_count >= 1) {
        const RecompLauncherCNetplayMember* host_seat = nullptr;
        bool all_agree = true;
        for (int i = 0; i < snap.seat_count; ++i) {
            if (!snap.seat_present[i]) continue;
            const RecompLauncherCNetplayMember& m = snap.seats[i];
            if (m.is_host) host_seat = &m;
            all_agree &= m.bios_info && m.has_scph1001;
        }
        if (host_seat) {
            constexpr const char* kNote =
                "\nNote: Save states are not cross compatible with SCPH1001 and OpenBIOS sessions";
            const bool open_bios = !host_seat->bios_info || host_seat->uses_openbios;
            const std::string text =
                open_bios ? std::string("Host has selected OpenBIOS for this session.") + kNote
                : all_agree
                    ? std::string("All users agree on proprietary BIOS SCPH1001.bin for this session.") +
                          kNote
                    : std::string(
                          "1 or more users lacks proprietary BIOS, using OpenBIOS for this session "
                          "instead.") +
                          kNote;
            ImGui::PushStyleColor(ImGuiCol_Text, open_bios || all_agree ? theme.ok : theme.warn);
            ImGui::TextWrapped("%s", text.c_str());
            ImGui::PopStyleColor();
        }
    }
    if (np->swap_state) {
        const int state = np->swap_state(np->user_data);
        if (state == 1) {
            ImGui::TextColored(theme.text_dim,
                               "Waiting for the other player to accept the seat swap\xE2\x80\xA6");
        } else if (state == -1) {
            ImGui::TextColored(theme.warn, "That player kept their seat.");
            ImGui::SameLine();
            if (ImGui::SmallButton("OK##swapres") && np->clear_swap_result)
                np->clear_swap_result(np->user_data);
        } else if (state == 2 && np->clear_swap_result) {
            np->clear_swap_result(np->user_data);
        }
    }
    const double now = ImGui::GetTime();
    if (now < np_swap_decline_until())
        ImGui::TextColored(theme.text_dim, "Declining seat requests for another %d s.",
                           static_cast<int>(np_swap_decline_until() - now) + 1);
    if (np->move_member || np->kick_member)
        ImGui::TextColored(
            theme.text_dim, "%s",
            snap.spectator_capacity > 0
                ? "Drag a row to move a player; drag between the tables to move somebody in or out "
                  "of play."
                : "Drag a row to move a player to another seat.");
    ImGui::EndChild();
    if (wide)
        ImGui::SameLine();
    else
        ImGui::Dummy(ImVec2(0, 12));
    ImGui::BeginChild("lobby_side", ImVec2(wide ? 380 : 0, 320));
    if (np->lobby_chat_send && np->lobby_chat_count && np->lobby_chat_line) {
        const ChatPanelIo io{np->user_data, np->lobby_chat_send, np->lobby_chat_count, np->lobby_chat_line};
        draw_chat_panel(model, theme, io, "lobby_chat", "CHAT",
                        "Say hello \xE2\x80\x94 everyone in the room sees this.",
                        "Message the lobby\xE2\x80\xA6", "Chat is not available in this room.",
                        model->np_lobby_chat_edit, &model->np_lobby_chat_stamp, &model->np_lobby_chat_focus);
    } else {
        ImGui::TextColored(theme.highlight, "CHAT");
    }
    ImGui::EndChild();
    draw_lobby_settings(model, theme);
    draw_swap_question(model, theme, snap);
}
