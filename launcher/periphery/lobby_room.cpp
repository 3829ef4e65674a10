/*
 * Draws the netplay lobby with ImGui and turns clicks and drags into calls on the netplay
 * callbacks. Each frame polls the backend, takes one snapshot of the room and builds seat views
 * that point into it; the seat rows, the notes below them and the drop handling read that
 * snapshot. A drag carries only a slot number, which is looked up again in the views when it
 * lands, and the rules for a drop are shared by the mouse path and np_lobby_drop. Callbacks may be
 * absent, so features are hidden, disabled or reported as failed according to which ones are set.
 * Failures are written to the model's np_status, which the lobby shows above its tables.
 */
#include "launcher/periphery/lobby_room.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/moderation.h"
#include "launcher/netplay_actions.h"
#include "launcher/periphery/flags_widget.h"
#include "launcher/periphery/netplay_dialogs.h"
#include "launcher/periphery/netplay_pages.h"

namespace {

// Null when there is no model or netplay is switched off, so callers test this one pointer instead
// of both conditions.
const RecompLauncherCNetplayCallbacks* np_of(const LauncherModel* model) {
    return (model && model->netplay_enabled) ? model->netplay : nullptr;
}

bool psx_family(const LauncherModel* model) {
    return model->profile && model->profile->id && !std::strcmp(model->profile->id, "psx");
}

// The member record of a slot in any of the frame's seat tables.
const RecompLauncherCNetplayMember* member_of(const LobbySeatView* views, int view_count, int slot,
                                              const LobbySeatView** table) {
    // Slots are numbered across both tables, and a table covers base up to base + count - 1. With
    // a base of 8 and a count of 4, slot 9 is row 1 of that table. The record comes back even for
    // an empty seat, since presence is not looked at here; null means only that no table covers
    // the slot.
    for (int v = 0; v < view_count; ++v) {
        const LobbySeatView& t = views[v];
        const int r = slot - t.base;
        if (r >= 0 && r < t.count) {
            if (table) *table = &t;
            return &t.records[r];
        }
    }
    return nullptr;
}

void status_f(LauncherModel* model, const char* format, ...) __attribute__((format(printf, 2, 3)));
void status_f(LauncherModel* model, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(model->np_status, sizeof model->np_status, format, args);
    va_end(args);
}

// Shown from two branches of drop_on_row: the host dropping their own row on the spectator table,
// and a spectator asking for the host's seat.
constexpr const char* kNoHostSpectating =
    "This room cannot run the match with the host in the spectator table.";

// A member dropped on a seat: the host moves people; a player asks for a free
// seat or asks the occupant to swap.
void drop_on_row(LauncherModel* model, const RecompLauncherCNetplayCallbacks* np, const LobbySeatView& t,
                 int r, int dragged, const LobbySeatView* views, int view_count, bool is_host) {
    // The source table matters as much as the target: moves into or out of the spectator table
    // follow other rules than moves between player seats.
    const LobbySeatView* from = nullptr;
    const RecompLauncherCNetplayMember* d = member_of(views, view_count, dragged, &from);
    if (!d) return;
    const int slot = t.base + r;
    const RecompLauncherCNetplayMember& target = t.records[r];
    const bool occupied = t.present[r];
    // A backend without this callback counts as one that cannot run the match with a spectating
    // host.
    const bool may_spectate = np->host_may_spectate && np->host_may_spectate(np->user_data);
    // The host's direct move, with no question to the person moved. The callback returns 0 on
    // success; a missing callback is reported like a refusal. Labels count from 1, so row 1 of the
    // player table reads "P2".
    auto move = [&] {
        if (!np->move_member || np->move_member(np->user_data, dragged, slot) != 0)
            status_f(model, "Could not move %s to %s%d.", d->name, t.prefix, r + 1);
    };
    // Carries only the target slot, because it moves the local player; the branches that reach it
    // have already ruled out a drag of somebody else.
    auto seat_request = [&] {
        if (!np->request_seat || np->request_seat(np->user_data, slot) != 0)
            status_f(model, "Could not move to %s%d (seat refused by the host).", t.prefix, r + 1);
    };
    // Without a swap callback, a drop that touches the spectator table says the seat is taken,
    // while one between two player seats leaves the status as it was.
    auto swap_request = [&] {
        if (np->request_swap) {
            if (np->request_swap(np->user_data, slot) != 0)
                status_f(model, "Could not ask %s to swap seats.", target.name);
        } else if (from->spectator_table || t.spectator_table) {
            status_f(model, "%s%d is taken.", t.prefix, r + 1);
        }
    };
    // Somebody else's row obeys only the host. The check is repeated here although the row's
    // handle is already withheld from guests, because np_lobby_drop reaches this code without a
    // handle.
    if (!d->is_local) {
        if (is_host && dragged != slot) move();
        return;
    }
    if (dragged == slot) return;
    // The host's own move in or out of the spectator table is done directly when the backend
    // allows it. If not, going to watch is refused with a message, while coming back to play falls
    // through to the seat or swap request below.
    if (is_host && (from->spectator_table || t.spectator_table)) {
        if (may_spectate && np->move_member) {
            move();
            return;
        }
        if (t.spectator_table) {
            lm_copy_text(model->np_status, kNoHostSpectating);
            return;
        }
    }
    // Swapping a spectator with the seated host would put the host in the spectator table, so it
    // depends on the same permission as the host moving there.
    if (occupied && target.is_host && from->spectator_table) {
        if (!may_spectate)
            lm_copy_text(model->np_status, kNoHostSpectating);
        else
            swap_request();
        return;
    }
    if (occupied)
        swap_request();
    else
        seat_request();
}

// Text centred in a row of the given height.
void row_text_offset(float row_height, float line_height) {
    // Moves the cursor down by half the spare height: a 16 pixel line in a 42 pixel row starts 13
    // pixels lower. A line taller than the row stays where it is.
    const float y = (row_height - line_height) * 0.5f;
    if (y > 0) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + y);
}

// A small memory card: an outline with a notched corner, filled when in.
void draw_card_pictogram(ImVec2 at, ImU32 colour, bool filled) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The points run clockwise from the top left, and the step from x + 19 to x + 23 cuts the
    // upper right corner. The shape has to stay convex for the filled variant, and it fits the 26
    // by 18 button that the seat row places at the same origin.
    const ImVec2 p[5] = {ImVec2(at.x + 3, at.y + 2), ImVec2(at.x + 19, at.y + 2), ImVec2(at.x + 23, at.y + 6),
                         ImVec2(at.x + 23, at.y + 16), ImVec2(at.x + 3, at.y + 16)};
    if (filled)
        dl->AddConvexPolyFilled(p, 5, colour);
    else
        dl->AddPolyline(p, 5, colour, ImDrawFlags_Closed, 1.5f);
}

// Draws rows first to end - 1 of one view, which lets a single seat list be split over two tables.
// The complete set of views is passed on as well, because a row dropped here may have been dragged
// from another table. The six columns must keep the order in which draw_lobby_seat_row fills them
// by index.
void seat_table(LauncherModel* model, const PeripheryTheme& theme, const RecompLauncherCNetplayCallbacks* np,
                const char* id, LobbySeatView* views, int view_count, int view, int first, int end,
                bool is_host) {
    // EndTable may be called only after BeginTable returned true, hence the early return for a
    // table that is clipped or hidden.
    if (!ImGui::BeginTable(id, 6, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH)) return;
    const LobbySeatView& t = views[view];
    ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32);
    ImGui::TableSetupColumn("Slot", ImGuiTableColumnFlags_WidthFixed, 40);
    ImGui::TableSetupColumn(t.spectator_table ? "Spectator" : "Player", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Status", ImGuiTableColumnFlags_WidthFixed, 100);
    ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 72);
    ImGui::TableSetupColumn("Kick", ImGuiTableColumnFlags_WidthFixed, 56);
    ImGui::TableHeadersRow();
    for (int r = first; r < end; ++r)
        draw_lobby_seat_row(model, theme, np, t, r, views, view_count, is_host, ImGui::GetTextLineHeight());
    ImGui::EndTable();
}

}  // namespace

// Answers 1 when the slot-1 card can be offered and 0 when it cannot. A card that is enabled but
// has no path, or has not been inspected yet, counts as present; only an inspected file found to
// be unformatted turns an enabled card into 0.
int np_local_card_state(const LauncherModel* model) {
    if (!model || !model->settings.memcard_enabled[0]) return 0;
    if (model->settings.memcard_path[0][0] && model->memcard_inspected[0])
        return model->memcard_formatted[0] ? 1 : 0;
    return 1;
}

// Works out how the card icon looks, whether it reacts and what its tooltip says, without changing
// anything. The card is in only when the member can bring one, has one, offers it, and the host
// allows guest cards; a missing callback counts as allowed.
NpCardToggle np_card_toggle(const RecompLauncherCNetplayCallbacks* np, const RecompLauncherCNetplayMember& m,
                            bool is_host) {
    NpCardToggle out;
    const bool allowed = !np || !np->guest_cards_allowed || np->guest_cards_allowed(np->user_data) != 0;
    const bool has_card = m.can_bring_card && m.has_slot1_card;
    const bool offered = m.offers_card != 0;
    out.in = has_card && offered && allowed;
    // The owner can flip their offer whenever they have a card. The host can click to allow guest
    // cards while they are off, or to turn off a card already offered, but cannot make the offer
    // for the owner: a card that is allowed and not offered is dead to the host.
    out.clickable = m.is_local ? has_card : (is_host && (!allowed || offered));
    // Accent marks a card in play, Text one that exists or is held back by the host's setting, and
    // Border one that is not available.
    out.colour = out.in                                         ? NpCardToggle::Accent
                 : (has_card || (m.can_bring_card && !allowed)) ? NpCardToggle::Text
                                                                : NpCardToggle::Border;
    char text[512];
    const char* name = m.name;
    if (out.in) {
        std::snprintf(text, sizeof text,
                      "P2's memory card is in: %s brings their slot-1 card and it becomes\n"
                      "slot 2 for everyone this match. The host's slot-2 card is not used.%s",
                      name, out.clickable ? "\nClick to turn it off." : "");
    } else if (!m.can_bring_card) {
        // Tested before the host's permission, since a launcher that cannot bring a card stays
        // that way whatever the host chooses.
        std::snprintf(text, sizeof text, "%s's launcher cannot bring a memory card (older build).", name);
    } else if (allowed) {
        if (!has_card && m.is_local)
            std::snprintf(text, sizeof text, "%s",
                          "No memory card enabled in your slot 1. Enable one on the\n"
                          "dashboard to bring it to the match.");
        else if (!has_card)
            std::snprintf(text, sizeof text, "%s has no slot-1 memory card to bring.", name);
        else if (m.is_local)
            std::snprintf(text, sizeof text, "%s",
                          "Bring your memory card: your slot-1 card becomes slot 2 for\n"
                          "everyone this match (needed for games like card battlers, where\n"
                          "each player duels from their own card). Click to turn it on.");
        else
            std::snprintf(text, sizeof text,
                          "%s has a memory card but has not offered it. Only %s can turn\nthat on.", name,
                          name);
    } else {
        std::snprintf(text, sizeof text,
                      "Guest memory cards are turned off by the host \xE2\x80\x94 the match uses the\n"
                      "host's slot choices only.%s",
                      is_host ? "\nClick to allow P2's card." : "");
    }
    // The text is cut to the buffer if a name makes it too long, then copied into the result, so
    // nothing refers to the local array after the return.
    out.tooltip = text;
    return out;
}

// Fills the six columns of one seat. The order of the items matters: the drop area goes in first
// across the full row, then the cursor returns to its start so that the handle, card and kick
// button lie on top of it. Drag sources, drop targets, tooltips and popups attach to the item
// submitted just before them, so a new item placed in between would take them over.
void draw_lobby_seat_row(LauncherModel* model, const PeripheryTheme& theme,
                         const RecompLauncherCNetplayCallbacks* np, const LobbySeatView& view, int row,
                         LobbySeatView* views, int view_count, bool is_host, float line_height) {
    constexpr float kRow = 42.0f;
    const int slot = view.base + row;
    const RecompLauncherCNetplayMember& m = view.records[row];
    const bool occupied = view.present[row];
    // The widget labels are the same in each row, so the slot number keeps their ImGui ids apart.
    ImGui::PushID(slot);
    ImGui::TableNextRow(0, kRow);
    ImGui::TableSetColumnIndex(0);
    const ImVec2 cell = ImGui::GetCursorPos();
    // Overlap has to be allowed here, or this row-wide item would take the hover and clicks meant
    // for the controls drawn over it.
    ImGui::Selectable("##member_row_drop", false,
                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                      ImVec2(0, kRow));
    if (ImGui::BeginDragDropTarget()) {
        // The payload is read as an int32_t slot number, so the type name and the size must match
        // what the drag source below stores.
        if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("NETPLAY_MEMBER_SLOT"))
            drop_on_row(model, np, view, row, *static_cast<const int32_t*>(payload->Data), views, view_count,
                        is_host);
        ImGui::EndDragDropTarget();
    }
    // The local player can drag their own row if there is some way to act on it: a direct move as
    // host, a seat request or a swap request. Other members' rows can be dragged only by a host
    // whose backend can move people.
    const bool draggable =
        occupied && (m.is_local ? ((is_host && np->move_member) || np->request_seat || np->request_swap)
                                : (is_host && np->move_member));
    ImGui::SetCursorPos(cell);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##member_drag_handle", ImVec2(30, kRow));
    if (draggable) {
        const bool hot = ImGui::IsItemHovered();
        if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        const ImU32 colour = ImGui::GetColorU32(hot ? theme.text_dim : theme.border);
        for (int i = -1; i <= 1; ++i)
            ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x + 9, at.y + kRow / 2 + i * 4),
                                                ImVec2(at.x + 21, at.y + kRow / 2 + i * 4), colour, 1.5f);
        if (ImGui::BeginDragDropSource()) {
            // ImGui copies the payload when it is set, so a local variable is enough.
            const int32_t payload = slot;
            ImGui::SetDragDropPayload("NETPLAY_MEMBER_SLOT", &payload, sizeof payload);
            ImGui::TextColored(theme.ok, "%s%d %s", view.prefix, row + 1,
                               m.is_host              ? "Host"
                               : view.spectator_table ? "Watching"
                                                      : "Connected");
            ImGui::EndDragDropSource();
        }
    }
    ImGui::TableSetColumnIndex(1);
    row_text_offset(kRow, line_height);
    ImGui::Text("%s%d", view.prefix, row + 1);
    ImGui::TableSetColumnIndex(2);
    row_text_offset(kRow, line_height);
    if (occupied) {
        np_draw_country_flag(m.country, theme);
        char name[96];
        emoji_display(m.name, name, sizeof name);
        ImGui::TextUnformatted(name);
        // The context menu opens from the item before it, here the name, so it has to come before
        // the card icon. No message reference is passed, which leaves the report entry out of a
        // seat's menu.
        if (!m.is_local) np_player_menu(model, theme, m.account_id, m.name, nullptr);
        // P2's memory card ("psx" family): offered by its owner, allowed by the host.
        if (psx_family(model) && !view.spectator_table && slot == 1 && np->set_card_offer) {
            // Slot 1 is the second player's seat, the only one whose card can become slot 2 for
            // the match.
            const NpCardToggle card = np_card_toggle(np, m, is_host);
            ImGui::SameLine(0, 8);
            const ImVec2 icon = ImGui::GetCursorScreenPos();
            ImGui::InvisibleButton("##card", ImVec2(26, 18));
            const bool hovered = ImGui::IsItemHovered();
            if (hovered && card.clickable) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            // Only a clickable icon in the Text state brightens under the mouse, so one that does
            // nothing does not look like a button.
            const ImVec4& colour = card.colour == NpCardToggle::Accent ? theme.accent
                                   : card.colour == NpCardToggle::Text
                                       ? (hovered && card.clickable ? theme.text : theme.text_dim)
                                       : theme.border;
            draw_card_pictogram(icon, ImGui::GetColorU32(colour), card.in);
            if (ImGui::IsItemClicked() && card.clickable) {
                // The same icon does two things: the owner flips their own offer, while the host
                // flips the permission for guest cards. A host clicking a card that is in sends 0,
                // and one clicking while guest cards are off sends 1.
                if (m.is_local) {
                    np->set_card_offer(np->user_data, static_cast<uint8_t>(np_local_card_state(model)),
                                       m.offers_card ? 0 : 1);
                } else if (np->set_guest_cards_allowed) {
                    np->set_guest_cards_allowed(np->user_data, card.in ? 0 : 1);
                }
            }
            if (hovered) ImGui::SetTooltip("%s", card.tooltip.c_str());
        }
    } else {
        ImGui::TextColored(theme.text_dim, "%s", view.spectator_table ? "Open seat" : "Open slot");
    }
    ImGui::TableSetColumnIndex(3);
    row_text_offset(kRow, line_height);
    if (!occupied)
        ImGui::TextColored(theme.text_dim, "Waiting");
    else if (m.is_host)
        ImGui::TextColored(theme.ok, "Host");
    else if (view.spectator_table)
        ImGui::TextColored(theme.text_dim, "Watching");
    else
        ImGui::TextColored(theme.ok, "Connected");
    // Spectator rows explain their role even when the seat is empty; player rows show a tooltip
    // only if the member has sent BIOS information.
    if (ImGui::IsItemHovered() && (view.spectator_table || (occupied && m.bios_info))) {
        ImGui::BeginTooltip();
        if (view.spectator_table)
            ImGui::TextUnformatted("Runs the match in sync. Its controllers do not reach the game.");
        if (occupied && m.bios_info)
            ImGui::Text("BIOS: %s%s", m.uses_openbios ? "OpenBIOS" : "SCPH-1001",
                        m.has_scph1001 ? "" : " (no SCPH dump)");
        ImGui::EndTooltip();
    }
    ImGui::TableSetColumnIndex(4);
    row_text_offset(kRow, line_height);
    // The local player has no latency to themselves, and a negative value means there is no
    // measurement, so both show a dash like an empty seat.
    if (!occupied || m.is_local || m.latency_ms < 0)
        ImGui::TextColored(theme.text_dim, "\xE2\x80\x94");
    else
        ImGui::Text("%d ms", m.latency_ms);
    ImGui::TableSetColumnIndex(5);
    // Centres the 34 pixel button in the 42 pixel row, 4 pixels from the top.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (kRow - 34.0f) * 0.5f);
    char boot[32];
    emoji_display("\xF0\x9F\xA5\xBE", boot, sizeof boot);  // the boot emoji
    // The part after ## is not shown but belongs to the id, so the button keeps its identity
    // whatever text the emoji becomes.
    const std::string kick = std::string(boot) + "##kick";
    const bool can_kick = is_host && occupied && !m.is_host && np->kick_member;
    if (can_kick) {
        // Acts on the click at once, with no question in between.
        if (ImGui::Button(kick.c_str(), ImVec2(34, 34))) np->kick_member(np->user_data, slot);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Kick player");
    } else {
        // A framed box with the boot in the disabled text colour.
        const ImVec2 box = ImGui::GetCursorScreenPos();
        // Does nothing when clicked; it reserves the space and gives the tooltip below something
        // to hover.
        ImGui::InvisibleButton("##kick", ImVec2(34, 34));
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddRect(box, ImVec2(box.x + 34, box.y + 34), ImGui::GetColorU32(ImGuiCol_Border),
                    ImGui::GetStyle().FrameRounding);
        // Half the space left over goes on each side: a symbol 20 pixels wide starts 7 pixels into
        // the box.
        const ImVec2 size = ImGui::CalcTextSize(boot);
        dl->AddText(ImVec2(box.x + (34 - size.x) * 0.5f, box.y + (34 - size.y) * 0.5f),
                    ImGui::GetColorU32(ImGuiCol_TextDisabled), boot);
        // The reasons are tested from the broadest down, so "Kick unavailable" is left for a host
        // looking at an ordinary guest while the kick callback is missing.
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", !is_host    ? "Only the host can kick"
                                    : !occupied ? (view.spectator_table ? "Open seat" : "Open slot")
                                    : m.is_host ? "Cannot kick the host"
                                                : "Kick unavailable");
    }
    ImGui::PopID();
}

// Applies a drop from slot numbers alone, with no ImGui drag behind it, under the same rules as a
// drop on a row. The views must be laid out as in draw_lobby, or the slot numbers would mean other
// seats. A target outside both tables is ignored, and so is a dragged slot that no table covers.
void np_lobby_drop(LauncherModel* model, const RecompLauncherCNetplayCallbacks* np, const LobbySnapshot& snap,
                   int dragged_slot, int target_slot) {
    if (!model || !np) return;
    const LobbySeatView views[2] = {
        {snap.seats, snap.seat_present, snap.seat_count, 0, 0, "P"},
        {snap.spectators, snap.spectator_present, snap.spectator_capacity, snap.spectator_base, 1, "S"}};
    const int view_count = snap.spectator_capacity > 0 ? 2 : 1;
    const LobbySeatView* target = nullptr;
    if (!member_of(views, view_count, target_slot, &target)) return;
    drop_on_row(model, np, *target, target_slot - target->base, dragged_slot, views, view_count,
                snap.is_host);
}

// Context menu for the item drawn just before the call; it shows up only while np_mode is 2.
// Ignoring and blocking are stored by account id, so a player without one gets an explanation
// instead. The level is 0 for neither, 1 for ignored and 2 for blocked.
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
        // Ticked for blocked players too, because blocking includes ignoring, but disabled for
        // them so that this entry cannot lower a block. Otherwise it switches between 0 and 1.
        if (ImGui::MenuItem("Ignore Player", nullptr, level != 0, level != 2))
            recomp_moderation_set(account_id, name, level == 0 ? 1 : 0);
        // ImGui reports no hover on a disabled item by default; the flag lets a blocked player's
        // entry explain why it is greyed out.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("%s", level == 2 ? "Already blocked, which includes this"
                                               : "Hide their chat. They can still be in your lobby.");
        // Lifting a block goes back to 0, so a player who was ignored before being blocked is not
        // ignored afterwards.
        if (ImGui::MenuItem("Block Player", nullptr, level == 2))
            recomp_moderation_set(account_id, name, level == 2 ? 0 : 2);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip(
                "%s", "Hide their chat, hide them from the lists, and ask the matchmaker not to pair you.");
    }
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    if (np && message_ref && *message_ref && np->report_messages) {
        ImGui::Separator();
        const bool report = ImGui::MenuItem("Report Message...");
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s",
                              "Send this line to the server's moderation queue. The server records what IT "
                              "relayed, not text from here.");
        if (report) {
            // The reference and name are copied because the chat panel passes pointers into a line
            // that lives for one loop pass, while the dialog stays open over later frames. The
            // reason, note and status are reset so that nothing from an earlier report carries
            // over.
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

// Sends the edited text and returns true only if the backend took it. Trailing spaces are cut from
// the buffer itself and leading ones are skipped, so "  hi " goes out as "hi". A failed send keeps
// the text for another try and puts the failure text in the status; a blank line returns false
// with no message.
bool np_chat_submit(LauncherModel* model, const ChatPanelIo& io, const char* failure_text, char* edit) {
    size_t n = std::strlen(edit);
    while (n > 0 && edit[n - 1] == ' ') edit[--n] = '\0';
    const char* text = edit;
    while (*text == ' ') ++text;
    if (!*text) return false;
    char plain[1024];
    // The edit buffer holds the form the text field displays, so it is converted back before it
    // leaves the launcher.
    emoji_restore(text, plain);
    if (io.send && io.send(io.user_data, plain) == 0) {
        edit[0] = '\0';
        return true;
    }
    lm_copy_text(model->np_status, failure_text);
    return false;
}

// Draws a scrolling log with an input line under it, reaching its messages only through the io
// callbacks. The caller owns the edit buffer, the last stamp and the refocus flag, and must keep
// them between frames; the last two may be null, which turns off the scrolling to new lines and
// the return of the focus.
void draw_chat_panel(LauncherModel* model, const PeripheryTheme& theme, const ChatPanelIo& io, const char* id,
                     const char* title, const char* empty_text, const char* hint, const char* failure_text,
                     char* edit, uint32_t* last_stamp, bool* refocus) {
    ImGui::PushID(id);
    ImGui::TextColored(theme.highlight, "%s", title);
    const float frame = ImGui::GetFrameHeight();
    // Leaves room below the log for the input line plus 10 pixels, but keeps the log at least 80
    // high. With 300 available and a 24 pixel frame the log gets 266.
    ImGui::BeginChild("##chat_log",
                      ImVec2(0, std::max(80.0f, ImGui::GetContentRegionAvail().y - (frame + 10))), true);
    const int n = io.count ? io.count(io.user_data) : 0;
    uint32_t stamp = 0;
    if (n <= 0) ImGui::TextColored(theme.text_dim, "%s", empty_text);
    for (int i = 0; i < n; ++i) {
        RecompLauncherCNetplayChatLine line{};
        if (!io.line || !io.line(io.user_data, i, &line)) continue;
        // The callback fills fixed-size arrays, so the last byte of each is forced to zero before
        // they are read as strings.
        line.author[63] = line.message_ref[39] = line.author_id[39] = line.text[255] = '\0';
        // Taken before the ignore check, so the stamp follows the last line that could be read,
        // even if that line is then hidden.
        stamp = line.stamp;
        char text[640];
        emoji_display(line.text, text, sizeof text);
        if (line.is_system) {
            ImGui::PushStyleColor(ImGuiCol_Text, theme.text_dim);
            ImGui::TextWrapped("%s", text);
            ImGui::PopStyleColor();
            continue;
        }
        // Ignored players are filtered while drawing, so lifting the ignore brings back the lines
        // the backend still holds. Own lines are exempt, and system lines were drawn above.
        if (!line.is_local && recomp_moderation_is_ignored(line.author_id)) continue;
        // The player menu uses the same popup name on each line, so without this index the menus
        // of different lines would share one id.
        ImGui::PushID(i);
        char author[128];
        emoji_display(line.author[0] ? line.author : "?", author, sizeof author);
        ImGui::TextColored(line.is_local ? theme.ok : theme.accent, "%s", author);
        if (!line.is_local) np_player_menu(model, theme, line.author_id, line.author, line.message_ref);
        ImGui::SameLine(0, 6);
        ImGui::TextWrapped("%s", text);
        ImGui::PopID();
    }
    // Scrolls to the bottom only when the newest stamp has changed; doing it each frame would pull
    // back a player who is reading older lines.
    if (last_stamp && stamp != *last_stamp) {
        ImGui::SetScrollHereY(1.0f);
        *last_stamp = stamp;
    }
    ImGui::EndChild();
    // The focus call applies to the next widget, so it has to stand right before the text field.
    // The flag is cleared so that the focus is taken once and not held.
    if (refocus && *refocus) {
        ImGui::SetKeyboardFocusHere();
        *refocus = false;
    }
    // Leaves 80 pixels for the 8 pixel gap and the 72 pixel Send button.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 80);
    // The size is fixed here, so the caller's edit buffer must hold at least 256 bytes.
    const bool enter = ImGui::InputTextWithHint(
        "##chat_edit", hint, edit, 256,
        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit, emoji_input_callback);
    ImGui::SameLine(0, 8);
    const bool send = ImGui::Button("Send", ImVec2(72, 0));
    // Submitting with Enter gives up the field's focus; the flag restores it on the next frame so
    // that the player can go on typing. A click on Send does not set it.
    if (enter && refocus) *refocus = true;
    if (enter || send) np_chat_submit(model, io, failure_text, edit);
    ImGui::PopID();
}

// Runs one frame of the lobby: the backend's work first, then the drawing. Polling comes before
// the launch check and the snapshot so that both see the newest state, and the function stops
// early once the room is gone.
void draw_lobby(LauncherModel* model, const PeripheryTheme& theme) {
    const RecompLauncherCNetplayCallbacks* np = np_of(model);
    if (!np) return;
    np_display_choice(model);
    if (np->poll) np->poll(np->user_data);
    np_ingest_last_error(model, np);
    // The "psx" family tells the host every frame whether the local slot-1
    // card could come along (the offer itself unchanged).
    if (psx_family(model) && np->set_card_offer)
        np->set_card_offer(np->user_data, static_cast<uint8_t>(np_local_card_state(model)), -1);
    if (np->launch_pending && np->launch_pending(np->user_data)) np_try_launch(model);
    // A backend that cannot answer this is taken to be in the room for as long as the model's LAN
    // lobby flag is set.
    const bool in_lobby = np->in_lobby ? np->in_lobby(np->user_data) != 0 : model->np_in_lan_lobby;
    if (!in_lobby) {
        ImGui::TextColored(theme.text_dim, "Leaving lobby\xE2\x80\xA6");
        return;
    }
    // Taken once per frame. The views below hold pointers into it, so it has to outlive the
    // tables, and a move made while drawing appears in them only with a later snapshot.
    LobbySnapshot snap;
    np_lobby_snapshot(model, np, &snap);
    const float avail = ImGui::GetContentRegionAvail().x;
    // From 920 pixels up the seats and the side panel stand next to each other: at 1000 the seats
    // get 600 and the side 380, leaving 20 for the gap. Below that they are stacked, and the seats
    // grow with their content.
    const bool wide = avail >= 920;
    ImGui::BeginChild("lobby_seats", ImVec2(wide ? avail - 400 : 0, wide ? 0 : 0), false,
                      wide ? 0 : ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::TextColored(theme.highlight, "PLAYERS");
    ImGui::SameLine();
    ImGui::TextColored(theme.text_dim, "  %d / %d seated", snap.seated, snap.seat_count);
    // Printed before the tables, so a failure set by a drop during this frame shows up on the next
    // one.
    if (model->np_status[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme.warn);
        ImGui::TextWrapped("%s", model->np_status);
        ImGui::PopStyleColor();
    }
    LobbySeatView views[2] = {
        {snap.seats, snap.seat_present, snap.seat_count, 0, 0, "P"},
        {snap.spectators, snap.spectator_present, snap.spectator_capacity, snap.spectator_base, 1, "S"}};
    // A room without spectator places passes only the player view, so no slot lookup can land in
    // the spectator table.
    const int view_count = snap.spectator_capacity > 0 ? 2 : 1;
    // Both consoles are row ranges of the one player view, rows 0 to 1 and 2 to 3, so console B
    // goes on with P3 and P4 and people can be dragged between the two.
    if (snap.linked) {
        ImGui::TextColored(theme.accent, "PSX-Link lobby");
        ImGui::SameLine(0, 0);
        ImGui::TextColored(theme.text_dim, " \xE2\x80\x94 two linked consoles, 2 players each");
        ImGui::TextUnformatted("Console A \xE2\x80\x94 Players 1 & 2");
        seat_table(model, theme, np, "lobby_players_a", views, view_count, 0, 0, 2, snap.is_host);
        ImGui::TextUnformatted("Console B \xE2\x80\x94 Players 3 & 4");
        seat_table(model, theme, np, "lobby_players_b", views, view_count, 0, 2, std::min(snap.seat_count, 4),
                   snap.is_host);
        // Console B is empty if the room has fewer than three seats or if seats 2 and 3 have
        // nobody in them. The count is tested first so that a three-seat room is judged by seat 2
        // alone and seat 3 is not read.
        if (snap.seat_count < 3 || (!snap.seat_present[2] && (snap.seat_count == 3 || !snap.seat_present[3])))
            ImGui::TextColored(
                theme.text_dim,
                "Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race.");
    } else {
        if (snap.spectator_capacity > 0) ImGui::TextColored(theme.text_dim, "Players");
        seat_table(model, theme, np, "lobby_players", views, view_count, 0, 0, snap.seat_count, snap.is_host);
    }
    const bool psx = psx_family(model);
    if (psx && snap.seat_count > 1 && snap.seat_present[1]) {
        const RecompLauncherCNetplayMember& p2 = snap.seats[1];
        // Follows the same conditions as np_card_toggle, so this note and the lit icon agree.
        const bool allowed = !np->guest_cards_allowed || np->guest_cards_allowed(np->user_data);
        if (p2.can_bring_card && p2.has_slot1_card && p2.offers_card && np->set_card_offer && allowed)
            ImGui::TextColored(
                theme.text_dim,
                "P2 (%s) brings their memory card \xE2\x80\x94 it is slot 2 for everyone this match.",
                p2.name);
    }
    if (snap.spectator_capacity > 0) {
        ImGui::TextUnformatted("Spectators");
        seat_table(model, theme, np, "lobby_spectators", views, view_count, 1, 0, snap.spectator_capacity,
                   snap.is_host);
    }
    if (snap.spectator_capacity > 0) {
        // The presence flag is tested with the record, so what an empty seat's record contains
        // cannot count as a watching host.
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
        // Only the player seats are searched, so with the host in the spectator table no BIOS note
        // appears.
        const RecompLauncherCNetplayMember* host_seat = nullptr;
        bool all_agree = true;
        for (int i = 0; i < snap.seat_count; ++i) {
            if (!snap.seat_present[i]) continue;
            const RecompLauncherCNetplayMember& m = snap.seats[i];
            if (m.is_host) host_seat = &m;
            // One seated member without BIOS information or without the SCPH1001 dump is enough to
            // clear this; empty seats were skipped and spectators are not asked.
            all_agree &= m.bios_info && m.has_scph1001;
        }
        if (host_seat) {
            // A host that has sent no BIOS information is shown as using OpenBIOS. That choice is
            // tested before the agreement of the others, so the warning colour is left for a host
            // who wants SCPH1001 in a room where somebody lacks it.
            const bool open_bios = !host_seat->bios_info || host_seat->uses_openbios;
            const char* text =
                open_bios ? "Host has selected OpenBIOS for this session.\nNote: Save states are not cross "
                            "compatible with SCPH1001 and OpenBIOS sessions"
                : all_agree
                    ? "All users agree on proprietary BIOS SCPH1001.bin for this session.\nNote: Save states "
                      "are not cross compatible with SCPH1001 and OpenBIOS sessions"
                    : "1 or more users lacks proprietary BIOS, using OpenBIOS for this session "
                      "instead.\nNote: "
                      "Save states are not cross compatible with SCPH1001 and OpenBIOS sessions";
            ImGui::PushStyleColor(ImGuiCol_Text, open_bios || all_agree ? theme.ok : theme.warn);
            ImGui::TextWrapped("%s", text);
            ImGui::PopStyleColor();
        }
    }
    if (np->swap_state) {
        // State 1 is a request still waiting. State -1, a refusal, stays on screen until the
        // player presses OK, while state 2 is cleared at once without a message.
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
    // The end time is on ImGui's clock, in seconds. Cutting to a whole number and adding one keeps
    // the countdown from showing 0: 4.2 seconds left reads 5, and 0.3 reads 1.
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
    // The panel appears only with all three callbacks, since a log that cannot be read or a field
    // that cannot send would be of little use.
    if (np->lobby_chat_send && np->lobby_chat_count && np->lobby_chat_line) {
        const ChatPanelIo io{np->user_data, np->lobby_chat_send, np->lobby_chat_count, np->lobby_chat_line};
        draw_chat_panel(model, theme, io, "lobby_chat", "CHAT",
                        "Say hello \xE2\x80\x94 everyone in the room sees this.",
                        "Message the lobby\xE2\x80\xA6", "Chat is not available in this room.",
                        model->np_lobby_chat_edit, &model->np_lobby_chat_stamp, &model->np_lobby_chat_focus);
    } else {
        ImGui::TextColored(theme.highlight, "CHAT");
        ImGui::PushStyleColor(ImGuiCol_Text, theme.text_dim);
        ImGui::TextWrapped("%s", "This build does not have lobby chat.");
        ImGui::PopStyleColor();
    }
    ImGui::EndChild();
    // Drawn after both child windows are closed, so the settings and the swap question belong to
    // the surrounding window and not to the chat column.
    draw_lobby_settings(model, theme);
    draw_swap_question(model, theme, snap);
}
