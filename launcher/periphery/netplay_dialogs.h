// The netplay pages' own modal dialogs: "Host Lobby", "Player Name" and
// "Report Message", plus the Create Lobby and Save Name actions they run.
#pragma once

#include "launcher/launcher_records.h"
#include "launcher/netplay_records.h"
#include "launcher/periphery/periphery_theme.h"

struct NpReason {
    const char* code;
    const char* label;
};
extern const NpReason kReasons[7];

// "Create Lobby" is enabled: a port of decimal digits worth 1-65535, an
// advertised address, media fit for netplay.
bool np_host_create_allowed(const LauncherModel* model);
// The Create Lobby action; failures land in the dialog's status line
// (np_host_create_status()), success closes the dialog.
void np_host_create(LauncherModel* model);
const char* np_host_create_status();
// The Save action of "Player Name"; false when the name was refused.
bool np_save_player_name(LauncherModel* model);

void draw_netplay_host_modal(LauncherModel* model, const PeripheryTheme& theme);
void draw_netplay_player_modal(LauncherModel* model, const PeripheryTheme& theme);
void draw_netplay_report_modal(LauncherModel* model, const PeripheryTheme& theme);

void draw_netplay_automatch_modal(LauncherModel* model, const PeripheryTheme& theme);
// "Swap seats?": asks about an incoming swap request (declined silently for
// 30 seconds after "Keep my seat"). Drawn by the lobby every frame.
void draw_swap_question(LauncherModel* model, const PeripheryTheme& theme, const LobbySnapshot& snap);
// GUI time until which incoming swap requests are declined.
double np_swap_decline_until();
// "Lobby Settings": room information and match settings, drawn by the lobby
// while np_room_dialog is set. lobby_settings_forget_sync() is called when the
// footer opens it and when entering or leaving a lobby.
void draw_lobby_settings(LauncherModel* model, const PeripheryTheme& theme);
void lobby_settings_forget_sync();
// A read-only text field of the given width over text, dimmed, so the player
// can select and copy an address.
void np_copyable_readonly_input(const char* label, const char* text, float width,
                                const PeripheryTheme& theme);
