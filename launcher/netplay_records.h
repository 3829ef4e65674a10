// The host's netplay client as the launcher sees it: one table of callbacks
// and the fixed records exchanged through it. The launcher holds no network
// code; every network action is a call into this table, a null slot meaning
// the feature is not there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/launcher_records.h"

// Travels both ways: get_lobby fills one and join_lobby takes one back, so the key must survive
// the round trip unchanged. No size is passed with it, so both sides depend on this exact layout.
struct RecompLauncherCNetplayLobby {
    // The 40 bytes include the terminator. "lan:" takes 4, the second colon 1 and a five-digit
    // port 5, which leaves 29 characters for the address.
    char key[40];  // "lan:<address>:<port>" for LAN / Direct IP lobbies
    char name[160];
    int32_t players;
    int32_t max_players;  // below 2: not given
    int32_t locked;
    int32_t latency_ms;  // negative: none measured
    int32_t kind;        // 1 linked lobby
    // Four bytes, so the int32_t fields after it stay aligned without padding: 40 + 160 + 5 * 4
    // puts it at offset 220, and the next field starts at 224.
    char country[4];
    int32_t spectators_allowed;
    int32_t spectator_seats;
    int32_t spectators_present;
};
// 40 + 160 + 20 + 4 + 12 = 236. Adding, removing or resizing a field stops the build here rather
// than letting the two sides read different offsets.
static_assert(sizeof(RecompLauncherCNetplayLobby) == 236);
static_assert(offsetof(RecompLauncherCNetplayLobby, country) == 220);

// One entry of the current lobby, for players and spectators alike; is_spectator tells them apart.
// Entries are fetched by index through get_member, while moving, kicking and seat requests work on
// slot numbers, so an index must not be passed where a slot is wanted.
struct RecompLauncherCNetplayMember {
    uint32_t slot;
    char name[64];  // empty: the entry is not occupied
    char account_id[40];
    int32_t has_mods;
    int32_t is_host;
    int32_t latency_ms;
    int32_t is_local;
    int32_t bios_info;
    int32_t has_scph1001;
    int32_t uses_openbios;
    int32_t is_spectator;
    int32_t can_bring_card;
    int32_t has_slot1_card;
    int32_t offers_card;
    char country[4];
};
// 4 + 64 + 40, then eleven int32_t fields and the 4-byte country, gives 156.
static_assert(sizeof(RecompLauncherCNetplayMember) == 156);
static_assert(offsetof(RecompLauncherCNetplayMember, country) == 152);

struct RecompLauncherCNetplayOnlinePlayer {
    char name[64];
    char account_id[40];
    char country[4];
    char lobby_name[64];
    int32_t in_lobby;
    int32_t hosting;
    int32_t is_local;
};
static_assert(sizeof(RecompLauncherCNetplayOnlinePlayer) == 184);

// Used by both chats: lobby_chat_line and server_chat_line fill the same record, so a layout
// change touches both.
struct RecompLauncherCNetplayChatLine {
    char author[64];
    char message_ref[40];
    char author_id[40];
    char text[256];
    int32_t is_local;
    int32_t is_system;
    uint32_t stamp;
};
static_assert(sizeof(RecompLauncherCNetplayChatLine) == 412);

// Made of character arrays alone, so the size is the plain sum 48 + 64 + 128 + 52 = 292.
// join_queue takes a string id rather than the index used with get_queue.
struct RecompLauncherCNetplayQueue {
    char id[48];
    char label[64];
    char description[128];
    char release[52];
};
static_assert(sizeof(RecompLauncherCNetplayQueue) == 292);

struct RecompLauncherCNetplayMatch {
    char opponent[64];
    char opponent_handle[64];
    char country[4];
    char queue_label[64];
    int32_t latency_ms;
    int32_t decline_seconds;
};
static_assert(sizeof(RecompLauncherCNetplayMatch) == 204);

// The record itself is declared outside this header; its size is pinned here because local_address
// fills it through the table below.
static_assert(sizeof(RecompLauncherCNetplayAddress) == 128);

// Slots are found by position, not by name, so a new callback may only take a reserved slot or go
// at the end. Each callback gets user_data as its first argument. The offset checks below assume
// 8-byte pointers, so the header builds for 64-bit targets only.
struct RecompLauncherCNetplayCallbacks {
    void* user_data;
    const char* (*lobby_url)(void* user);
    void (*set_lobby_url)(void* user, const char* url);
    void (*connect)(void* user);
    int (*is_connected)(void* user);
    void (*poll)(void* user);
    void (*set_player_name)(void* user, const char* name);
    const char* (*default_player_name)(void* user);
    void (*request_lobbies)(void* user);
    int (*lobby_count)(void* user);
    int (*get_lobby)(void* user, int index, RecompLauncherCNetplayLobby* out);
    int (*local_ip)(void* user, char* out, int size);
    int (*public_ip)(void* user, char* out, int size);
    // endpoint is the one string here that is not const, and no size goes with it, so pass a
    // writable buffer rather than a literal.
    int (*create_lobby)(void* user, const char* name, char* endpoint, const char* password,
                        const RecompLauncherCSettings* settings, uint8_t lan_only, int max_players);
    int (*join_lobby)(void* user, const RecompLauncherCNetplayLobby* lobby, const char* password,
                      const char* local_bind);
    void (*leave_lobby)(void* user);
    int (*in_lobby)(void* user);
    int (*is_host)(void* user);
    int (*member_count)(void* user);
    int (*get_member)(void* user, int index, RecompLauncherCNetplayMember* out);
    int (*move_member)(void* user, int from_slot, int to_slot);
    // Placeholders keep the later callbacks at their positions: set_start_flag must stay slot 23,
    // so slots 21 and 22 have to exist even though the launcher has no signature for them.
    void* reserved_21;
    void* reserved_22;
    void (*set_start_flag)(void* user, int flag);
    int (*start_match)(void* user, const RecompLauncherCSettings* settings);
    int (*launch_pending)(void* user);
    void (*launch_taken)(void* user);
    int (*get_launch)(void* user, RecompLauncherCNetplayLaunch* out);
    int (*local_address)(void* user, int index, RecompLauncherCNetplayAddress* out);
    void (*kick_member)(void* user, int slot);
    const char* (*last_error)(void* user);
    void (*clear_error)(void* user);
    int (*input_delay)(void* user);
    void (*set_input_delay)(void* user, int frames);
    int (*sync_probe_1)(void* user);
    void* reserved_35;
    int (*seat_count)(void* user);
    int (*sync_probe_2)(void* user);
    void* reserved_38;
    int (*rollback_enabled)(void* user);
    void (*set_rollback_enabled)(void* user, uint8_t on);
    int (*input_prediction)(void* user);
    void (*set_input_prediction)(void* user, int frames);
    int (*multitap_analog)(void* user);
    void (*set_multitap_analog)(void* user, uint8_t on);
    int (*is_connecting)(void* user);
    // Seven pointers cover slots 46 to 52, which puts linked_lobbies_supported at 53. Giving one
    // of them a signature means splitting the array without changing its total size.
    void* reserved_46_52[7];
    int (*linked_lobbies_supported)(void* user);
    int (*lobby_kind)(void* user);
    void (*set_lobby_kind)(void* user, int kind);
    void* reserved_56_58[3];
    int (*start_check)(void* user);
    void* reserved_60_63[4];
    int (*request_seat)(void* user, int slot);
    int (*request_swap)(void* user, int slot);
    int (*incoming_swap)(void* user, char* name, int size, int* from_slot);
    void (*answer_swap)(void* user, int accept);
    int (*swap_state)(void* user);
    void (*clear_swap_result)(void* user);
    int (*spectators_allowed)(void* user);
    void (*set_spectators_allowed)(void* user, uint8_t on);
    int (*spectators_enabled)(void* user);
    int (*spectator_capacity)(void* user);
    void* reserved_74_75[2];
    int (*spectator_base_slot)(void* user, int zero);
    void (*set_card_offer)(void* user, uint8_t has_card, int offer);
    int (*guest_cards_allowed)(void* user);
    void (*set_guest_cards_allowed)(void* user, uint8_t on);
    int (*lobby_chat_send)(void* user, const char* text);
    int (*lobby_chat_count)(void* user);
    int (*lobby_chat_line)(void* user, int index, RecompLauncherCNetplayChatLine* out);
    int (*host_may_spectate)(void* user);
    int (*online_count)(void* user);
    int (*online_player)(void* user, int index, RecompLauncherCNetplayOnlinePlayer* out);
    int (*server_chat_send)(void* user, const char* text);
    int (*server_chat_count)(void* user);
    int (*server_chat_line)(void* user, int index, RecompLauncherCNetplayChatLine* out);
    int (*name_rejected)(void* user, const char* name);
    int (*signin_offered)(void* user);
    int (*begin_signin)(void* user);
    int (*signin_state)(void* user);
    const char* (*account_name)(void* user);
    const char* (*account_handle)(void* user);
    const char* (*signin_error)(void* user);
    void (*sign_out)(void* user);
    int (*set_account_name)(void* user, const char* name);
    // refs points to an array of count strings, so one report can cover several messages.
    int (*report_messages)(void* user, const char* const* refs, int count, const char* reason,
                           const char* note);
    void (*set_blocked_ids)(void* user, const char* ids);
    void (*set_lobby_scope)(void* user, int scope);
    int (*automatch_offered)(void* user);
    int (*queue_count)(void* user);
    int (*get_queue)(void* user, int index, RecompLauncherCNetplayQueue* out);
    int (*join_queue)(void* user, const char* queue_id);
    void (*leave_queue)(void* user);
    int (*automatch_state)(void* user);
    int (*queue_seconds)(void* user);
    int (*queue_waiting)(void* user);
    int (*get_match_offer)(void* user, RecompLauncherCNetplayMatch* out);
    void (*answer_match_offer)(void* user, int accept);
    const char* (*matchmaking_message)(void* user);
};
// Checks spread along the table. A slot inserted or dropped shifts everything behind it, and the
// first failing check shows which stretch it happened in. The last one puts matchmaking_message at
// slot 111, which makes 112 slots counting user_data.
static_assert(offsetof(RecompLauncherCNetplayCallbacks, join_lobby) == 8 * 14);
static_assert(offsetof(RecompLauncherCNetplayCallbacks, set_start_flag) == 8 * 23);
static_assert(offsetof(RecompLauncherCNetplayCallbacks, linked_lobbies_supported) == 8 * 53);
static_assert(offsetof(RecompLauncherCNetplayCallbacks, start_check) == 8 * 59);
static_assert(offsetof(RecompLauncherCNetplayCallbacks, request_seat) == 8 * 64);
static_assert(offsetof(RecompLauncherCNetplayCallbacks, spectator_base_slot) == 8 * 76);
static_assert(offsetof(RecompLauncherCNetplayCallbacks, matchmaking_message) == 8 * 111);

// The per-frame view of the current lobby that the pages build.
struct LobbySnapshot {
    // Each record array is paired with a flag array of the same length: read seats[i] only when
    // seat_present[i] is set. Valid indexes are 0 to 7 here and 0 to 3 for spectators, whatever
    // the counts below say.
    RecompLauncherCNetplayMember seats[8];
    bool seat_present[8];
    RecompLauncherCNetplayMember spectators[4];
    bool spectator_present[4];
    int32_t seat_count;
    int32_t spectator_capacity;
    int32_t spectator_base;
    int32_t seated;
    int32_t missing_mods;
    char missing_mods_names[160];
    bool is_host;
    bool linked;
};

// One seat table of the lobby page as a seat row sees it. Row r stands for
// slot base + r and is labelled prefix followed by r + 1.
struct LobbySeatView {
    // Both pointers are borrowed and run in parallel, with count entries each. The view owns
    // nothing, so it must not outlive the arrays it points at.
    const RecompLauncherCNetplayMember* records;
    const bool* present;
    int32_t count;
    // With base 8 and prefix "S", row 1 stands for slot 9 and is labelled "S2".
    int32_t base;
    uint8_t spectator_table;
    const char* prefix;  // "P" players, "S" spectators
};

// The netplay network settings file, relative to the working folder.
extern const char* const kNpNetworkSettingsPath;
