// Small operations the netplay pages share over the host's netplay client.
// Each does nothing unless netplay is enabled and the interface exists;
// outcomes land in the model's status texts.
#pragma once

#include "launcher/launcher_records.h"
#include "launcher/netplay_records.h"

const char* np_effective_name(LauncherModel* model);
void np_open_name_modal(LauncherModel* model);
void np_refresh_host_ip(LauncherModel* model);
void np_connect_and_list(LauncherModel* model);
void np_automatch_queue(LauncherModel* model, const char* queue_id);
void np_push_blocks(LauncherModel* model);
void np_lobby_snapshot(LauncherModel* model, const RecompLauncherCNetplayCallbacks* np, LobbySnapshot* out);
void np_join_selected(LauncherModel* model);
void np_try_launch(LauncherModel* model);

// "Join Direct": the button is enabled when the address is not empty and the
// port is decimal digits between 1 and 65535.
bool np_direct_join_allowed(const LauncherModel* model);
// The button's action: joins the LAN / Direct IP lobby at np_direct_ip and
// np_direct_port. An address whose "lan:<address>:<port>" key does not fit
// the lobby record's 40-byte key is refused with a status line.
void np_direct_join(LauncherModel* model);

// Writes the three lines of the network settings file; false when the file
// cannot be written.
bool np_save_network_settings(const LauncherModel* model);
// Reads the network settings file back (lobby server address, preferred
// address and port; empty values and other keys ignored), hands the address
// to the client and refreshes the local addresses, whether or not the file
// was there.
void np_load_network_settings(LauncherModel* model);

// One error code of the host's netplay client and what the launcher makes
// of it: a status line, or (for the two name codes) the name dialogs.
struct NpErrorText {
    const char* code;
    const char* text;
};
extern const NpErrorText kNpErrorTexts[];
extern const int kNpErrorTextCount;
// Turns the client's last error into a message (the status line, or the
// player-name and host dialogs for refused names), then clears it so each
// error is shown once. Called once per frame by the lobby list and the lobby.
void np_ingest_last_error(LauncherModel* model, const RecompLauncherCNetplayCallbacks* np);
// Forgets the pushed blocked list (tests start each case fresh).
void np_forget_for_testing();
