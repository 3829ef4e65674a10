// The launcher's plain records: the host record (what the game offers and the
// callbacks only it can run), the settings block (every user choice, copied
// whole to and from the host) and the model (the state of one launcher window),
// plus the constant console-family profiles and the small name tables.
#pragma once

#include <cstddef>
#include <cstdint>

// Verdict of the host's BIOS verifier.
struct RecompLauncherCBiosVerify {
    // The host's verifier fills this through its out pointer. The message has room for 159 bytes
    // of text, so it fits whole into the model's bios_status of 256.
    int32_t usable;
    int32_t warning;
    char message[160];
    int32_t needs_rebuild;
};

// The texts are borrowed from the host and not copied. With number left at 0, the entry at
// position 0 counts as disc 1 and the one at position 2 as disc 3.
struct RecompLauncherCDiscEntry {
    int32_t number;     // 0 or less: position + 1
    const char* label;  // empty: "Disc %d"
    const char* path;   // the suggested file of that disc
};

// Filled by the host's identify_disc callback. The flags are int32_t here but bool in
// LauncherDiscIdentity, so the two records differ in layout and have to be carried over field by
// field, never with a raw memory copy.
struct RecompLauncherCDiscIdentity {
    char serial[16];
    char region[8];
    int32_t iso_header_ok;
    int32_t verdict;  // 1 verified, 2 with warnings, 3 failed, other not recognised
    int32_t sbi_status;
    int32_t track_count;
    char netplay_key[65];
    char problem[160];
    int32_t tracks_ok;
};

// One byte per block for 15 blocks, which is the number a PlayStation memory card leaves for saves
// after its directory block. The model has a 16-bit word per card for blocks, so one bit for each
// of the 15 has room.
struct RecompLauncherCCardInfo {
    int32_t formatted;
    int32_t reserved;
    uint8_t block_used[15];
};

// The texts lie inside the record, so a result stays valid after inspect_tpak returns and the
// model can keep one per port.
struct RecompLauncherCPakInfo {
    int32_t reserved;
    char display_name[96];
    char title[32];
    char game_id[16];
    int32_t cart_kind;
};

// The netplay launch request the launcher takes from the host's netplay client;
// the bytes after the first two words are the host's and travel unchanged.
struct RecompLauncherCNetplayLaunch {
    // This record lies in the middle of RecompLauncherCSettings and travels with each copy of the
    // settings. host_data is a plain byte array, so it has no alignment of its own; a structure
    // kept in it should be copied out, not read through a cast pointer.
    uint32_t pending;
    int32_t local_player;
    uint8_t host_data[228];
};
// 4 + 4 + 228 = 236, with no padding. A change of size would shift each settings field after
// np_launch, so a host and a launcher built with different sizes would misread them; this stops
// the build instead.
static_assert(sizeof(RecompLauncherCNetplayLaunch) == 236);

// address is as long as np_host_ip and np_preferred_ip in the model, so a chosen address fits
// either one without being cut.
struct RecompLauncherCNetplayAddress {
    char address[64];
    char label[64];
};

// The host's netplay client and mod manager: opaque to this library's model
// operations (this edition's host gives neither).
struct RecompLauncherCNetplayCallbacks;
struct RecompLauncherCModCallbacks;

using RecompLauncherCProgressFn = void (*)(void* ctx, float progress, const char* text);
using RecompLauncherCVerifyBiosFn = int (*)(const char* path, RecompLauncherCBiosVerify* out);
using RecompLauncherCIdentifyDiscFn = int (*)(const char* path, RecompLauncherCDiscIdentity* out);
using RecompLauncherCInspectMemcardFn = int (*)(const char* path, RecompLauncherCCardInfo* out);
using RecompLauncherCInspectTpakFn = int (*)(const char* rom_path, const char* save_path,
                                             RecompLauncherCPakInfo* out);
using RecompLauncherCPersistPathsFn = void (*)(void* user_data, const char* rom_path, const char* bios_path);
using RecompLauncherCPersistDiscPathsFn = void (*)(void* user_data, const char* const* disc_paths, int count,
                                                   const char* bios_path);
using RecompLauncherCPrepareFn = int (*)(const char* in_path, char* out_path, size_t out_size, char* message,
                                         size_t message_size);
using RecompLauncherCJobFn = int (*)(const char* in_path, char* out_path, size_t out_size, char* message,
                                     size_t message_size, RecompLauncherCProgressFn progress, void* ctx);
using RecompLauncherCEnsureToolchainFn = int (*)(int mode, const char* zip_path, char* message,
                                                 size_t message_size, RecompLauncherCProgressFn progress,
                                                 void* ctx);
using RecompLauncherCToolchainPresentFn = int (*)();
using RecompLauncherCToolchainVersionFn = int (*)(char* installed, size_t installed_size, char* available,
                                                  size_t available_size);
using RecompLauncherCToolchainHintFn = const char* (*)();
using RecompLauncherCAttachSbiFn = int (*)(const char* disc_path, const char* sbi_path, char* out_path,
                                           size_t out_size, char* message, size_t message_size);

// Declared early because the host record points to a settings block through defaults, while the
// block itself is defined after it.
struct RecompLauncherCSettings;

// What the host is, what it accepts, what it offers. Zero-filled by the host;
// the library only reads it and keeps its pointers while the window lives.
struct RecompLauncherCHostConfig {
    const char* title;
    const char* subtitle;
    // Needs its own switch in check_crc32, because 0 is a possible CRC-32 and so cannot stand for
    // "none given".
    uint32_t expected_crc32;
    int32_t check_crc32;
    // Points to rows of 32 raw bytes, so sha256_list[1] begins 32 bytes after the first digest.
    // The SHA-1 list differs: it is an array of pointers to texts. The two cannot be filled or
    // compared in the same way.
    const uint8_t (*sha256_list)[32];
    size_t sha256_count;
    const char* const* sha1_list;
    size_t sha1_count;
    // An offer flag left at 0 means not offered, which suits a zero-filled record: a host that
    // does not know a newer flag simply does not get the feature.
    int32_t offer_widescreen;
    // The per-player arrays of the settings and the model have 8 rows, so a higher number has no
    // storage behind it.
    int32_t max_players;
    int32_t offer_msu1;
    const char* msu1_prompt;
    const char* msu1_patch_path;
    const char* battery_save_path;
    const char* system_name;
    const char* system_id;
    const char* config_path;
    const char* keybinds_path;
    int32_t offer_pad_modes;
    int32_t offer_analog;
    int32_t fixed_pad_mode;
    int32_t hide_controller_panel;
    int32_t aspect_mask;
    int32_t offer_window_size;
    int32_t offer_renderer;
    int32_t offer_supersampling;
    int32_t offer_antialiasing;
    int32_t offer_texture_filter;
    int32_t offer_screen_kind;
    int32_t offer_frame_interp;
    int32_t offer_spu_hq;
    int32_t offer_skip_fmv;
    int32_t uses_bios;
    int32_t offer_deadzone;
    const char* media_label;
    // This and the other name lists of the record are a pointer with a count beside it. The count
    // alone marks the end, so it must not be larger than the array the host passes.
    const char* const* language_names;
    int32_t language_count;
    RecompLauncherCIdentifyDiscFn identify_disc;
    RecompLauncherCInspectMemcardFn inspect_memcard;
    const char* boxart_path;
    const char* const* aspect_names;
    int32_t aspect_count;
    int32_t aspect_experimental;
    const char* const* audio_device_names;
    int32_t audio_device_count;
    const char* const* renderer_labels;
    int32_t renderer_count;
    // Runs parallel to renderer_labels under the one renderer_count, so both arrays need that many
    // entries in the same order. The settings hold a position in renderer_index and a text of up
    // to 63 bytes in renderer_id.
    const char* const* renderer_ids;
    const char* renderer_note;
    // The settings and the model store four ports, 0 to 3, so a count above 4 would index past
    // tpak_rom_path and tpak_info.
    int32_t pak_port_count;
    RecompLauncherCInspectTpakFn inspect_tpak;
    int32_t hide_bindings;
    int32_t offer_mouse;
    int32_t offer_integer_scale;
    int32_t offer_hdpack;
    const char* password_text_path;
    const char* password_text_label;
    const char* password_save_path;
    const char* password_save_label;
    int32_t password_save_size;
    int32_t password_offset;
    int32_t offer_zapper;
    int32_t offer_solar;
    int32_t offer_adaptive_view;
    int32_t offer_netplay;
    RecompLauncherCNetplayCallbacks* netplay;
    int32_t open_lobby;
    const char* lan_lobby_address;
    int32_t force_setup;
    RecompLauncherCVerifyBiosFn verify_bios;
    // Takes the same paths and message buffer as prepare_disc_progress but no progress function,
    // so a host that uses it cannot report how far the work has come.
    RecompLauncherCPrepareFn prepare_disc;
    const char* convert_button_label;
    const char* convert_description;
    const char* rom_sidecar_name;
    RecompLauncherCPersistPathsFn persist_paths;
    // Handed back as the first argument of persist_paths and persist_disc_paths. No other callback
    // type has a place for it, so the rest must find their state in another way.
    void* user_data;
    int32_t offer_gyro;
    int32_t offer_sharp_fractional;
    int32_t offer_affine_filter;
    const char* const* layout_names;
    int32_t layout_count;
    int32_t convert_uses_game;
    const char* convert_title;
    const char* prepare_progress_text;
    const char* prepare_done_text;
    // A job gets a progress function and a ctx. It has to pass that ctx on unchanged as the first
    // argument of each progress call, and must keep out_path and message within the sizes given,
    // terminator included.
    RecompLauncherCJobFn prepare_disc_progress;
    RecompLauncherCJobFn rebuild;
    int32_t convert_is_rebuild;
    int32_t restart_after_build;
    const char* rebuild_progress_text;
    const char* rebuild_done_text;
    RecompLauncherCJobFn optimize_fmv;
    const char* optimize_progress_text;
    const char* optimize_done_text;
    RecompLauncherCJobFn fmv_timing;
    const char* fmv_timing_progress_text;
    const char* fmv_timing_done_text;
    int32_t setup_needs_conversion;
    int32_t offer_toolchain;
    RecompLauncherCToolchainPresentFn toolchain_present;
    RecompLauncherCEnsureToolchainFn ensure_toolchain;
    int32_t offer_perspective;
    int32_t offer_rewind;
    int32_t offer_vsync;
    int32_t setup_required;
    RecompLauncherCToolchainVersionFn toolchain_version;
    RecompLauncherCToolchainHintFn toolchain_hint;
    const char* aspect_label;
    const char* aspect_tooltip;
    // May stay null when the host has no defaults. The model has room for a whole copy and a flag
    // that tells the two cases apart.
    const RecompLauncherCSettings* defaults;
    int32_t offer_assist;
    const char* assist_notice;
    const char* credits_text;
    int32_t allow_bind_edit;
    const char* const* assist_names;
    // The settings and the model have 8 places for assist keys and pads, so at most 8 actions can
    // have bindings.
    int32_t assist_count;
    int32_t offer_identity;
    const void* identity_fields;
    int32_t offer_shader;
    int32_t offer_fmv_filter;
    // An array with one entry per assist action, in the order of assist_names. It has no count of
    // its own, so it needs at least assist_count entries when it is given.
    const int32_t* assist_default_keys;
    const int32_t* assist_default_pads;
    int32_t ff_speed_min;
    int32_t ff_speed_max;
    int32_t offer_rom_patch;
    const char* patch_info;
    const char* patch_cache_dir;
    const char* patched_sha1;
    const RecompLauncherCDiscEntry* disc_list;
    // The model stores user paths and labels for 8 discs, which is the largest set it can hold.
    int32_t disc_count;
    const char* icon_path;
    // Takes the paths of the whole set as one array with a count, where persist_paths takes a
    // single game path. Both also carry the BIOS path.
    RecompLauncherCPersistDiscPathsFn persist_disc_paths;
    int32_t offer_stylus;
    RecompLauncherCAttachSbiFn attach_sbi;
    int32_t offer_frame_blend;
    int32_t offer_run_ahead;
    int32_t offer_display_aspect;
    int32_t resume;
    int32_t offer_open_launcher;
    int32_t offer_scanlines;
    const char* const* netplay_view_names;
    int32_t netplay_view_count;
    // What the host takes as its game file, in its own words ("the 8 MiB
    // ... ROM"), for the card of a file that is not it; null: the digest only.
    const char* rom_expected;
    // The sizes in bytes a battery save of the game can have; Import refuses
    // a file of any other size. None given: any size.
    const int32_t* battery_save_sizes;
    int32_t battery_save_size_count;
    // Why the window opened when the host meant to start the game at once;
    // shown on the game card.
    const char* start_notice;
};

// Every choice the user can make; copied whole between host and launcher.
struct RecompLauncherCSettings {
    // The block has no pointers, only numbers and arrays stored in place, so a plain assignment
    // copies it whole and neither side owns memory in it. Its layout is shared with the host: both
    // must be built from the same definition, and adding a pointer would make the two copies share
    // data.
    int32_t output_method;
    int32_t window_scale;
    int32_t fullscreen;
    int32_t ignore_aspect_ratio;
    int32_t linear_filter;
    int32_t widescreen;
    int32_t audio_enabled;
    int32_t audio_rate;
    int32_t volume_pct;
    // The arrays of 8 in this block belong to players by position, so player 0 has entry 0 in
    // input_source, pad_mode, pad_guid, pad_slot and the bind tables.
    int32_t input_source[8];
    int32_t deadzone_pct[8];
    int32_t skip_launcher;
    int32_t msu1_enabled;
    // Holds 511 bytes and a terminator, like the other path fields. lm_copy_text shortens a longer
    // path without a sign, and the result would then name another file.
    char msu1_dir[512];
    int32_t pad_mode[8];
    int32_t aspect_index;
    int32_t window_width;
    int32_t renderer_index;
    int32_t supersampling;
    int32_t antialiasing;
    int32_t texture_filter;
    int32_t screen_kind;
    int32_t frame_interp;
    int32_t interp_fps;
    int32_t spu_hq;
    int32_t skip_fmv;
    int32_t turbo_loads;
    int32_t language_index;
    char bios_path[512];
    char memcard_path[2][512];
    // Kept apart from memcard_path, so a card can be switched off without losing its file.
    int32_t memcard_enabled[2];
    char audio_device[128];
    char tpak_rom_path[4][512];
    char tpak_save_path[4][512];
    int32_t tpak_state[4];
    int32_t mouse_enabled;
    float mouse_sensitivity;
    int32_t mouse_invert_x;
    int32_t mouse_invert_y;
    int32_t mouse_bind[3];
    int32_t integer_scale;
    int32_t hdpack_enabled;
    char hdpack_dir[512];
    int32_t ws_cells;
    int32_t adaptive_view;
    char player_name[64];
    RecompLauncherCNetplayLaunch np_launch;
    char pad_guid[8][40];
    float gyro_sensitivity;
    int32_t sharp_fractional;
    int32_t affine_filter;
    char solar_zip[16];
    char solar_country[8];
    int32_t solar_source;
    int32_t solar_manual_step;
    int32_t solar_full_sun;
    int32_t layout_index;
    int32_t geometry_correction;
    int32_t perspective_texturing;
    int32_t multitap;
    int32_t multitap_analog;
    int32_t assist_enabled;
    // The first index is the player and the second the button, with 24 columns for the largest
    // table, kButtonsPsx. What a column means depends on the family: column 4 is A on the Super
    // Nintendo and Triangle on the PlayStation.
    int32_t key_bind[8][24];
    int32_t pad_bind[8][24];
    int32_t ff_speed;
    int32_t assist_key[8];
    int32_t assist_pad[8];
    int32_t rewind_depth;
    int32_t rewind_interval;
    char shader_path[512];
    int32_t fmv_filter;
    int32_t vsync_mode;
    int32_t patch_enabled;
    char patch_path[512];
    char patch_source_path[512];
    // A SHA-1 digest is 20 bytes, so 40 hexadecimal digits and a terminator make 41. The CRC-32
    // below is 4 bytes, so 8 digits and a terminator make 9.
    char patched_image_sha1[41];
    char patched_image_crc32[9];
    int32_t rewind_enabled;
    int32_t disc_number;
    int32_t virtual_stylus;
    int32_t frame_blend;
    int32_t run_ahead;
    char renderer_id[64];
    int32_t pad_slot[8];
    int32_t scanlines;
    int32_t scanline_pct;
    int32_t netplay_view_index;
};

// Needed ahead of its definition because the profile's function pointers take a model, while the
// model in turn points to a profile.
struct LauncherModel;

// In each table of launcher_records.cpp the index equals the entry's position. A different display
// order is given by cell_order and not by moving the entries, so the numbers stay fixed.
struct LauncherPadButton {
    const char* name;
    int32_t index;
};

// button_count says how many buttons the mode has and may not exceed the button_count of the
// profile that lists it.
struct LauncherPadMode {
    int32_t id;
    const char* name;
    int32_t button_count;
};

// One console family: its buttons, pictures, panels, file patterns and
// screen models. Constant rows; the model points to the one the host names.
struct LauncherSystemProfile {
    // The rows name their fields when they are filled, and C++ wants those names in the order of
    // declaration. Moving a field here can therefore stop the rows from compiling, and a
    // constructor would rule out that form of filling altogether.
    const char* id = nullptr;
    const char* name = nullptr;
    const LauncherPadButton* buttons = nullptr;
    int32_t button_count = 0;
    const char* pad_image = nullptr;
    const char* pad_image_analog = nullptr;
    const char* pad_image_digital = nullptr;
    int32_t max_players = 0;
    int32_t key_slots = 0;
    const LauncherPadMode* pad_modes = nullptr;
    int32_t pad_mode_count = 0;
    int32_t binds_show_pad = 0;
    // Null in the rows that give no grid. Where it is set, it needs cell_columns times cell_rows
    // entries, each a valid button index.
    const int32_t* cell_order = nullptr;
    int32_t cell_columns = 0;
    int32_t cell_rows = 0;
    int32_t has_paks = 0;
    int32_t save_kind = 0;
    int32_t memcard_slots = 0;
    // Null in all the profiles defined in launcher_records.cpp, as is identify below, so a caller
    // has to test the pointer before calling through it.
    uint16_t (*card_preview)(LauncherModel* model, unsigned slot) = nullptr;
    int32_t ws_cells = 0;
    int32_t media_kind = 0;
    int (*identify)(LauncherModel* model, char* out) = nullptr;
    int32_t panel_mask = 0;
    // The three panel lists end with a null entry, while the screen, pattern and pad mode lists
    // below and above come with a count. The two kinds must not be walked in the same way.
    const char* const* dashboard_panels = nullptr;
    const char* const* settings_panels = nullptr;
    const char* const* controller_panels = nullptr;
    const char* const* screen_kinds = nullptr;
    int32_t screen_kind_count = 0;
    const char* const* patterns = nullptr;
    int32_t pattern_count = 0;
    // A display text written by hand beside patterns. Nothing ties the two together, so an
    // extension added to the list does not appear here by itself.
    const char* filter_description = nullptr;
    const char* const* renderer_labels = nullptr;
    int32_t audio_flag = 0;
    const char* brand_image = nullptr;
    const char* wordmark_image = nullptr;
};

// These declarations also matter to the defining file. A const object at namespace scope is
// private to its file in C++ unless it was first declared extern, so launcher_records.cpp has to
// include this header or other files could not link to the profiles.
extern const LauncherSystemProfile kSystemProfile_vb;
extern const LauncherSystemProfile kSystemProfile_smsgg;
extern const LauncherSystemProfile kSystemProfileNds;
extern const LauncherSystemProfile kSystemProfileGbc;
extern const LauncherSystemProfile kSystemProfileGb;
extern const LauncherSystemProfile kSystemProfileGenesis;
extern const LauncherSystemProfile kSystemProfileNes;
extern const LauncherSystemProfile kSystemProfileN64;
extern const LauncherSystemProfile kSystemProfileGba;
extern const LauncherSystemProfile kSystemProfilePsx;
extern const LauncherSystemProfile kSystemProfileSnes;

// The sizes are part of the declared types, so they must equal those in the definitions, and other
// files can take sizeof of the tables. The three lookup functions repeat 12, 18 and 8 as their
// bounds.
extern const char* const kButtonNames[12];
extern const char* const kHotkeyNames[18];
extern const char* const kViewNames[8];
extern const char* const kScreenKindNames[4];
extern const char* const kP1Defaults[12];

// A capture of a key, pad or mouse code for a binding (the controller view).
struct LauncherCapture {
    // False in a zero-filled model, so a new window starts with no capture under way.
    bool active;
    int32_t button;
    int32_t slot;
    bool pad;
    bool map_all;
    bool wait_release;
    int32_t map_all_step;
    bool mouse;
    bool camera;
    int32_t camera_action;
    bool assist;
    bool hotkey;
    // A row of kHotkeyNames and of hotkey_label, so 0 to 17. A zero here is a real hotkey,
    // Fullscreen, which is why the separate hotkey flag has to say whether the number counts.
    int32_t hotkey_index;
};

// The model's form of RecompLauncherCDiscIdentity with the flags as bool. The text fields have the
// same sizes in both, so a text that fitted the host's record is not cut here.
struct LauncherDiscIdentity {
    char serial[16];
    char region[8];
    bool iso_header_ok;
    int32_t verdict;
    int32_t sbi_status;
    int32_t track_count;
    char netplay_key[65];
    char problem[160];
    bool tracks_ok;
};

struct LauncherTextPair {
    char first[32];
    char second[32];
};

// The state of one launcher window. Zero-filled and set up by
// launcher_model_init; changed only on the window thread.
struct LauncherModel {
    // 1. Host copies.
    const char* title;
    // The pointers of this section still lead to the host's own memory; only the addresses are
    // copied. The model must neither free them nor use them once the window has closed.
    const char* subtitle;
    const char* system_name;
    const char* system_id;
    const char* rom_sidecar_name;
    const char* msu1_prompt;
    const char* msu1_patch_path;
    const char* boxart_path;
    const char* battery_save_path;
    bool battery_offered;
    const char* password_text_path;
    const char* password_text_label;
    const char* password_save_path;
    const char* password_save_label;
    int32_t password_save_size;
    int32_t password_offset;
    bool zapper_offered;
    bool zapper_mouse;
    bool zapper_crosshair;
    // The callbacks are null where the host gives none, so each has to be tested before it is
    // called.
    RecompLauncherCIdentifyDiscFn identify_disc;
    RecompLauncherCAttachSbiFn attach_sbi;
    RecompLauncherCInspectMemcardFn inspect_memcard;
    RecompLauncherCVerifyBiosFn verify_bios;
    RecompLauncherCPersistPathsFn persist_paths;
    RecompLauncherCPersistDiscPathsFn persist_disc_paths;
    void* user_data;
    RecompLauncherCPrepareFn prepare_disc;
    RecompLauncherCJobFn prepare_disc_progress;
    RecompLauncherCJobFn rebuild;
    RecompLauncherCJobFn optimize_fmv;
    RecompLauncherCJobFn fmv_timing;
    const char* convert_button_label;
    const char* convert_description;
    const char* convert_title;
    const char* prepare_progress_text;
    const char* prepare_done_text;
    const char* rebuild_progress_text;
    const char* rebuild_done_text;
    const char* optimize_progress_text;
    const char* optimize_done_text;
    const char* fmv_timing_progress_text;
    const char* fmv_timing_done_text;
    bool setup_required;
    bool setup_needs_conversion;
    bool convert_uses_game;
    bool convert_is_rebuild;
    bool restart_after_build;
    bool force_setup;
    RecompLauncherCToolchainPresentFn toolchain_present;
    RecompLauncherCEnsureToolchainFn ensure_toolchain;
    RecompLauncherCToolchainVersionFn toolchain_version;
    RecompLauncherCToolchainHintFn toolchain_hint;
    const char* const* renderer_labels;
    int32_t renderer_count;
    const char* const* renderer_ids;
    const char* renderer_note;
    const char* const* audio_device_names;
    int32_t audio_device_count;
    const char* const* language_names;
    int32_t language_count;
    const char* const* aspect_names;
    int32_t aspect_count;
    bool aspect_experimental;
    const char* aspect_label;
    const char* aspect_tooltip;
    const char* const* layout_names;
    int32_t layout_count;
    const char* const* netplay_view_names;
    int32_t netplay_view_count;
    int32_t pak_port_count;
    RecompLauncherCInspectTpakFn inspect_tpak;
    uint32_t expected_crc32;
    bool check_crc32;
    const uint8_t (*sha256_list)[32];
    size_t sha256_count;
    const char* const* sha1_list;
    size_t sha1_count;
    // The host's int32_t flags become bool from here on. A nonzero value such as 2 turns into
    // true, so a number with more than two meanings, like fixed_pad_mode, has to stay an int32_t.
    bool offer_widescreen;
    bool offer_msu1;
    bool offer_pad_modes;
    bool offer_analog;
    int32_t fixed_pad_mode;
    bool hide_controller_panel;
    bool offer_window_size;
    bool offer_renderer;
    bool offer_supersampling;
    bool offer_antialiasing;
    bool offer_texture_filter;
    bool offer_screen_kind;
    bool offer_frame_interp;
    bool offer_spu_hq;
    bool offer_skip_fmv;
    bool uses_bios;
    bool offer_deadzone;
    bool hide_bindings;
    bool offer_mouse;
    bool offer_integer_scale;
    bool offer_hdpack;
    bool offer_solar;
    bool offer_adaptive_view;
    bool offer_gyro;
    bool offer_sharp_fractional;
    bool offer_affine_filter;
    bool offer_toolchain;
    bool offer_perspective;
    bool offer_rewind;
    bool offer_vsync;
    bool offer_identity;
    const void* identity_fields;
    bool offer_shader;
    bool offer_fmv_filter;
    bool offer_stylus;
    bool offer_frame_blend;
    bool offer_run_ahead;
    bool offer_display_aspect;
    bool resume;
    bool offer_open_launcher;
    bool offer_scanlines;
    bool allow_bind_edit;
    const char* icon_path;
    int32_t max_players;
    int32_t aspect_mask;
    const char* media_label;
    RecompLauncherCNetplayCallbacks* netplay;
    bool netplay_enabled;
    bool open_lobby;
    const char* lan_lobby_address;
    bool offer_assist;
    const char* const* assist_names;
    int32_t assist_count;
    const char* assist_notice;
    const char* credits_text;
    // The host record has only a pointer for these. Here the values have a place of their own, so
    // a host list shorter than 8 must not be read past assist_count when they are filled.
    int32_t assist_default_keys[8];
    int32_t assist_default_pads[8];
    int32_t ff_speed_min;
    int32_t ff_speed_max;
    bool offer_rom_patch;
    const char* patch_info;
    const char* patch_cache_dir;
    const char* patched_sha1;
    const RecompLauncherCDiscEntry* disc_list;
    int32_t disc_count;
    const char* rom_expected;
    const int32_t* battery_save_sizes;
    int32_t battery_save_size_count;

    // 2. The console family.
    const LauncherSystemProfile* profile;

    // 3. Game selection and verification.
    char rom_path[512];
    bool rom_loaded;
    char rom_name[128];
    char size_label[48];
    // Room for the 40 hexadecimal digits of a SHA-1 digest and the terminator.
    char rom_sha1_hex[41];
    // Each kind of digest has its own result, because the host can give a CRC-32, a SHA-256 list,
    // a SHA-1 list or several of them.
    bool crc32_ok;
    bool sha256_ok;
    bool sha1_ok;
    bool msu1_offered;
    bool msu1_dismissed;
    char patched_path[512];
    char patched_sha1_hex[41];
    char patch_status[256];

    // 4. Disc set.
    int32_t disc_selected;
    // The host's disc list is const, so a file picked by the user is kept here and leaves the
    // suggested path as it was. The row is the disc's position in the list, not its printed
    // number.
    char disc_user_path[8][512];
    // Large enough for the built "Disc %d" text even with the largest number: "Disc 2147483647"
    // takes 15 characters and a terminator. A longer label from the host has to be cut to 31
    // bytes.
    char disc_label[8][32];
    // One record serves the whole set, so it can describe only one disc at a time and goes out of
    // date when another disc or file is chosen.
    LauncherDiscIdentity disc_identity;

    // 5. Live settings and the host's defaults.
    RecompLauncherCSettings settings;
    RecompLauncherCSettings defaults;
    // A zero-filled block would look like real defaults with everything off, so this flag has to
    // be tested before defaults is used.
    bool has_defaults;

    // 6. Media extras.
    char password_text[128];
    uint16_t memcard_blocks[2];
    bool memcard_created[2];
    bool memcard_formatted[2];
    bool memcard_inspected[2];
    RecompLauncherCPakInfo tpak_info[4];
    // Tells a filled tpak_info entry from one that is still all zero, which would otherwise read
    // as a pak with no title.
    bool tpak_inspected[4];

    // 7. BIOS and setup state.
    bool bios_usable;
    bool bios_refused;  // bios_status says why a picked file was turned down
    bool bios_warning;
    bool bios_needs_rebuild;
    char bios_status[256];
    bool bios_confirm;
    char bios_pending_path[512];
    // A separate flag, because the saved path may itself be empty when no BIOS had been set.
    // Testing the path alone could not tell that from nothing saved.
    bool bios_prev_saved;
    char bios_prev_path[512];
    bool bios_play_prompt;
    bool bios_regen_from_setup;
    bool setup_open;
    int32_t setup_step;
    bool toolchain_auto_download;
    bool toolchain_ready;
    bool toolchain_update_available;
    bool toolchain_update_skipped;
    char toolchain_installed_version[64];
    char toolchain_available_version[64];
    char toolchain_zip_path[512];

    // 8. Background job.
    bool job_running;
    // The job fields follow the rule for the whole model and change only on the window thread. A
    // job running on another thread must hand its progress over and not write here from the
    // progress callback.
    float job_spinner;
    float job_progress;
    char job_title[128];
    char job_text[256];
    char status_text[256];
    bool converted;
    char relaunch_path[512];
    int32_t result_action;

    // 9. Window state.
    bool snes_host;  // the host's system name is "SUPER NINTENDO" (any case), set by the launcher entry
    // A position in kViewNames, so 0 to 7 have a name, and 0 in a new model is the Dashboard.
    uint32_t view;
    // Indexes the arrays of 8 players in the settings and the label tables below, so it has to
    // stay within 0 to 7.
    int32_t selected_player;
    bool restore_defaults_confirm;
    bool skip_confirm;
    bool pgo_confirm;
    bool fmv_timing_confirm;
    LauncherCapture capture;

    // 10. Netplay state and the mod interface.
    bool np_name_dialog;
    bool np_name_asked;
    char np_name_error[128];
    char np_lobby_name_error[128];
    bool np_host_dialog;
    bool np_settings_dialog;
    bool np_join_dialog;
    bool np_moderation_dialog;
    bool np_report_dialog;
    char np_report_ref[40];
    char np_report_name[64];
    int32_t np_report_reason;
    char np_report_note[512];
    char np_report_status[160];
    bool np_in_lan_lobby;
    int32_t np_mode;
    int32_t np_selected_lobby;
    // Same size as player_name in the settings, so a name can go either way without being cut, and
    // an edit can be dropped without touching the stored name.
    char np_name_edit[64];
    char np_lobby_url[256];
    char np_lobby_name[96];
    char np_password[64];
    char np_port[16];
    char np_host_ip[64];
    char np_preferred_ip[64];
    // How many of the 8 entries of np_addresses are filled; the others hold no address.
    int32_t np_address_count;
    RecompLauncherCNetplayAddress np_addresses[8];
    char np_lan_address[96];
    bool np_lan_only;
    bool np_list_requested;
    bool np_direct_dialog;
    bool np_match_popup;
    bool np_automatch_dialog;
    char np_direct_ip[64];
    char np_direct_port[16];
    char np_join_password[64];
    char np_status[160];
    bool np_room_dialog;
    int32_t np_input_delay;
    bool np_manual_delay;
    int32_t np_input_prediction;
    bool np_manual_prediction;
    char np_public_ip[64];
    bool np_public_ip_asked;
    bool np_rollback;
    int32_t np_host_max_players;
    int32_t np_lobby_seats;
    char np_lobby_chat_edit[256];
    uint32_t np_lobby_chat_stamp;
    bool np_lobby_chat_focus;
    char np_server_chat_edit[256];
    uint32_t np_server_chat_stamp;
    bool np_server_chat_focus;
    RecompLauncherCModCallbacks* mod_interface;
    int32_t mod_selected_feature;
    int32_t mod_selected_package;
    uint8_t mod_page;
    char mod_search[96];
    char mod_status[256];

    // 11. Gamepad table.
    int32_t pad_instance[8];
    // Row i goes with pad_instance[i]. These describe pads present now, while pad_guid in the
    // settings is what is kept from one run to the next.
    char pad_name[8][64];

    // 12. Bind labels.
    char bind_label[8][24][32];
    // The three button label tables have the shape of key_bind and pad_bind, so the label for a
    // player and button sits at the same two indices as its binding. A change to 8 or 24 there has
    // to be repeated here.
    char bind_alt_label[8][24][32];
    char pad_label[8][24][32];
    char camera_label[12][32];
    // One row for each entry of kHotkeyNames, in the same order.
    char hotkey_label[18][32];

    // 13. Reserved pairs of texts.
    LauncherTextPair text_pairs[9];
};

// The Game Boy Advance constants of the host record: family name and id,
// media label, one player, the screen-kind choice and the BIOS.
void launcher_profile_apply(RecompLauncherCHostConfig* host);

// Table lookups; "?" for an index outside the table.
const char* launcher_button_name(int index);
// Returns a pointer to a constant text, as do the other two lookups, so the caller must not free
// it and may keep it as long as it likes.
const char* launcher_hotkey_name(int index);
const char* launcher_view_name(int index);

// Copies text into a record field of `size` bytes, cut and terminated.
void lm_copy_text(char* dst, size_t size, const char* src);
// Takes the size from the array's type, so a call cannot state a wrong one. A row of a table works
// too: memcard_path[1] is a char[512] and gives N = 512. A plain char pointer does not match and
// fails to compile, and then the size has to be passed by hand.
template <size_t N>
inline void lm_copy_text(char (&dst)[N], const char* src) {
    // Three arguments select the plain function above and not this template, so the call does not
    // come back here.
    lm_copy_text(dst, N, src);
}
