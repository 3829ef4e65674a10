// The Lobby view (view 7): seats, spectators, notes about the match and the
// lobby chat, plus the chat panel and the right-click player menu that the
// lobby list shares.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/launcher_records.h"
#include "launcher/netplay_records.h"
#include "launcher/periphery/periphery_theme.h"

struct ChatPanelIo {
    void* user_data;
    int (*send)(void* user, const char* text);
    int (*count)(void* user);
    int (*line)(void* user, int index, RecompLauncherCNetplayChatLine* out);
};

void draw_lobby(LauncherModel* model, const PeripheryTheme& theme);
// One row of a seat table (row r of view stands for slot view.base + r):
// the drag handle and drop target, the seat label, the member with its flag
// and (P2, "psx" family) the memory-card toggle, status, latency and kick.
// views holds every table of the frame, for finding a dropped member.
void draw_lobby_seat_row(LauncherModel* model, const PeripheryTheme& theme,
                         const RecompLauncherCNetplayCallbacks* np, const LobbySeatView& view, int row,
                         LobbySeatView* views, int view_count, bool is_host, float line_height);
// The local slot-1 card as offered to the host: 0 when memory card 1 is off,
// else 1, or the card's formatted flag once a set card file was inspected.
int np_local_card_state(const LauncherModel* model);
// P2's memory-card toggle as a member sees it: whether the click does
// anything, its colour and its tooltip.
struct NpCardToggle {
    enum Colour { Border, Text, Accent };
    bool in = false;
    bool clickable = false;
    Colour colour = Border;  // Text: text when hovered and clickable, else text_dim
    std::string tooltip;
};
NpCardToggle np_card_toggle(const RecompLauncherCNetplayCallbacks* np,
                            const RecompLauncherCNetplayMember& member, bool is_host);
// A chat input submitted: trailing spaces removed from the input, leading
// ones skipped; what is left goes out in plain form (emoji restored). On
// success the input is emptied; a refusal leaves it and sets the status line
// to failure_text. False when nothing was sent.
bool np_chat_submit(LauncherModel* model, const ChatPanelIo& io, const char* failure_text, char* edit);
// A seat row dropped on another: what the drop asks of the host (move, seat
// request, swap request) or the status line it leaves.
void np_lobby_drop(LauncherModel* model, const RecompLauncherCNetplayCallbacks* np, const LobbySnapshot& snap,
                   int dragged_slot, int target_slot);
void np_player_menu(LauncherModel* model, const PeripheryTheme& theme, const char* account_id,
                    const char* name, const char* message_ref);
void draw_chat_panel(LauncherModel* model, const PeripheryTheme& theme, const ChatPanelIo& io, const char* id,
                     const char* title, const char* empty_text, const char* hint, const char* failure_text,
                     char* edit, uint32_t* last_stamp, bool* refocus);
