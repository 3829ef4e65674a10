// The Lobby view (view 7): seats, spectators, notes about the match and the
// lobby chat, plus the chat panel and the right-click player menu that the
// lobby list shares.
#pragma once

#include <cstdint>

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
// A seat row dropped on another: what the drop asks of the host (move, seat
// request, swap request) or the status line it leaves.
void np_lobby_drop(LauncherModel* model, const RecompLauncherCNetplayCallbacks* np, const LobbySnapshot& snap,
                   int dragged_slot, int target_slot);
void np_player_menu(LauncherModel* model, const PeripheryTheme& theme, const char* account_id,
                    const char* name, const char* message_ref);
void draw_chat_panel(LauncherModel* model, const PeripheryTheme& theme, const ChatPanelIo& io, const char* id,
                     const char* title, const char* empty_text, const char* hint, const char* failure_text,
                     char* edit, uint32_t* last_stamp, bool* refocus);
