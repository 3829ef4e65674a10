/*
 * Builds the launcher's model from the host's configuration and the saved settings, and keeps the
 * chosen game, its checksums and the disc slots in step. launcher_model_init copies the host's
 * offers, brings the settings into range, picks a system profile, loads the first game and then
 * decides whether the setup opens; later steps read what earlier ones stored. Game changes go
 * through launcher_model_set_rom, which derives everything that depends on the image again. The
 * disc functions choose or fill a slot and then call it, and launcher_model_commit hands the
 * settings back.
 */
#include "launcher/launcher_model.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "launcher/bios_gates.h"
#include "launcher/clamp.h"
#include "launcher/hashes.h"
#include "launcher/host_files.h"
#include "launcher/media_extras.h"
#include "launcher/netplay_records.h"
#include "launcher/option_cyclers.h"
#include "launcher/sidecars.h"

namespace {

using launcher::clamp;

bool nonempty(const char* s) {
    return s && *s;
}

// The length test comes first, so the pointer to the tail cannot land before the start of s.
bool ends_with_ci(const char* s, const char* suffix) {
    const size_t n = std::strlen(s), m = std::strlen(suffix);
    return n >= m && lps_streq_ci(s + n - m, suffix);
}

// Lower-cased file name without its last extension, at most 127 characters.
void lm_path_stem(const char* path, char out[128]) {
    out[0] = '\0';
    if (!nonempty(path)) return;
    const char* name = lm_base_name(path);
    // Cuts at the last dot: "Game.v2.CUE" becomes "game.v2", and a name that is just ".cue"
    // becomes empty.
    const char* dot = std::strrchr(name, '.');
    size_t n = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
    if (n > 127) n = 127;
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    out[n] = '\0';
}

// Two paths name the same file name, ignoring case and folders.
bool lm_same_cache_name(const char* a, const char* b) {
    if (!nonempty(a) || !nonempty(b)) return false;
    return lps_streq_ci(lm_base_name(a), lm_base_name(b));
}

// Chooses by the host's system name first. An unknown or empty name falls back on the offers: pad
// modes, window size, renderer, BIOS or supersampling lead to the PSX profile, anything else to
// SNES.
const LauncherSystemProfile* profile_for(const RecompLauncherCHostConfig* host) {
    if (!host) return &kSystemProfileSnes;
    const char* n = host->system_name;
    struct Row {
        const char* name;
        const LauncherSystemProfile* profile;
    };
    static const Row kRows[] = {
        {"PLAYSTATION", &kSystemProfilePsx},
        {"SUPER NINTENDO", &kSystemProfileSnes},
        {"NINTENDO 64", &kSystemProfileN64},
        {"SEGA GENESIS", &kSystemProfileGenesis},
        {"genesis", &kSystemProfileGenesis},
        {"GAME BOY ADVANCE", &kSystemProfileGba},
        {"NINTENDO ENTERTAINMENT SYSTEM", &kSystemProfileNes},
        {"nintendo", &kSystemProfileNes},
        {"GAME BOY COLOR", &kSystemProfileGbc},
        {"GAME BOY", &kSystemProfileGb},
        {"NINTENDO DS", &kSystemProfileNds},
        {"MASTER SYSTEM", &kSystemProfile_smsgg},
        {"VIRTUAL BOY", &kSystemProfile_vb},
    };
    if (nonempty(n)) {
        for (const Row& r : kRows) {
            // Compares whole names, so "GAME BOY" does not catch "GAME BOY COLOR", whatever the
            // row order.
            if (lps_streq_ci(n, r.name)) return r.profile;
        }
    }
    if (host->offer_pad_modes || host->offer_window_size || host->offer_renderer || host->uses_bios ||
        host->offer_supersampling) {
        return &kSystemProfilePsx;
    }
    return &kSystemProfileSnes;
}

// Keeps the host's string, list and callback pointers as they are, so what they point to must
// outlive the model. Expects a zeroed model: fields skipped here have to read as null or false.
void copy_host(LauncherModel* m, const RecompLauncherCHostConfig* h) {
    m->title = nonempty(h->title) ? h->title : "Unknown Game";
    m->subtitle = h->subtitle ? h->subtitle : "";
    m->system_name = h->system_name;
    m->system_id = h->system_id;
    m->rom_sidecar_name = h->rom_sidecar_name;
    m->msu1_prompt = h->msu1_prompt;
    m->msu1_patch_path = h->msu1_patch_path;
    m->boxart_path = h->boxart_path;
    m->battery_save_path = h->battery_save_path;
    m->battery_offered = h->battery_save_path != nullptr;
    m->password_text_path = h->password_text_path;
    m->password_text_label = h->password_text_label;
    m->password_save_path = h->password_save_path;
    m->password_save_label = h->password_save_label;
    m->password_save_size = h->password_save_size;
    m->password_offset = h->password_offset;
    m->zapper_offered = h->offer_zapper != 0;
    m->identify_disc = h->identify_disc;
    m->attach_sbi = h->attach_sbi;
    m->inspect_memcard = h->inspect_memcard;
    m->verify_bios = h->verify_bios;
    m->persist_paths = h->persist_paths;
    m->persist_disc_paths = h->persist_disc_paths;
    m->user_data = h->user_data;
    m->force_setup = h->force_setup != 0;
    m->setup_required = h->setup_required != 0;
    // Without a required setup these stay null or false, and the prepare, rebuild and toolchain
    // functions then find nothing to run.
    if (m->setup_required) {
        m->prepare_disc = h->prepare_disc;
        m->prepare_disc_progress = h->prepare_disc_progress;
        m->rebuild = h->rebuild;
        m->convert_button_label = h->convert_button_label;
        m->convert_description = h->convert_description;
        m->convert_title = h->convert_title;
        m->convert_uses_game = h->convert_uses_game != 0;
        m->convert_is_rebuild = h->convert_is_rebuild != 0;
        m->restart_after_build = h->restart_after_build != 0;
        m->prepare_progress_text = h->prepare_progress_text;
        m->prepare_done_text = h->prepare_done_text;
        m->rebuild_progress_text = h->rebuild_progress_text;
        m->rebuild_done_text = h->rebuild_done_text;
        m->setup_needs_conversion = h->setup_needs_conversion != 0;
        m->offer_toolchain = h->offer_toolchain != 0;
        m->toolchain_present = h->toolchain_present;
        m->ensure_toolchain = h->ensure_toolchain;
        m->toolchain_version = h->toolchain_version;
        m->toolchain_hint = h->toolchain_hint;
    }
    m->optimize_fmv = h->optimize_fmv;
    m->optimize_progress_text = h->optimize_progress_text;
    m->optimize_done_text = h->optimize_done_text;
    m->fmv_timing = h->fmv_timing;
    m->fmv_timing_progress_text = h->fmv_timing_progress_text;
    m->fmv_timing_done_text = h->fmv_timing_done_text;
    m->renderer_labels = h->renderer_labels;
    m->renderer_count = h->renderer_count;
    m->renderer_ids = h->renderer_ids;
    m->renderer_note = h->renderer_note;
    // List and count are taken together or not at all, so a count above zero implies a valid
    // pointer. The lists below follow the same rule.
    const bool audio_list = h->audio_device_names && h->audio_device_count > 0;
    m->audio_device_names = audio_list ? h->audio_device_names : nullptr;
    m->audio_device_count = audio_list ? h->audio_device_count : 0;
    const bool languages = h->language_names && h->language_count > 0;
    m->language_names = languages ? h->language_names : nullptr;
    m->language_count = languages ? h->language_count : 0;
    const bool aspects = h->aspect_names && h->aspect_count > 0;
    m->aspect_names = aspects ? h->aspect_names : nullptr;
    m->aspect_count = aspects ? h->aspect_count : 0;
    m->aspect_experimental = h->aspect_experimental != 0;
    m->aspect_label = nonempty(h->aspect_label) ? h->aspect_label : "Aspect ratio";
    m->aspect_tooltip = h->aspect_tooltip;
    const bool layouts = h->layout_names && h->layout_count > 0;
    m->layout_names = layouts ? h->layout_names : nullptr;
    m->layout_count = layouts ? h->layout_count : 0;
    m->pak_port_count = clamp(h->pak_port_count, 0, 4);
    m->inspect_tpak = h->inspect_tpak;
    m->expected_crc32 = h->expected_crc32;
    m->check_crc32 = h->check_crc32 != 0;
    const bool sha256 = h->sha256_list && h->sha256_count > 0;
    m->sha256_list = sha256 ? h->sha256_list : nullptr;
    m->sha256_count = sha256 ? h->sha256_count : 0;
    const bool sha1 = h->sha1_list && h->sha1_count > 0;
    m->sha1_list = sha1 ? h->sha1_list : nullptr;
    m->sha1_count = sha1 ? h->sha1_count : 0;
    m->offer_widescreen = h->offer_widescreen != 0;
    m->offer_msu1 = h->offer_msu1 != 0;
    m->offer_pad_modes = h->offer_pad_modes != 0;
    m->offer_analog = h->offer_analog != 0;
    m->fixed_pad_mode = clamp(h->fixed_pad_mode, 0, 2);
    m->hide_controller_panel = h->hide_controller_panel != 0;
    m->offer_window_size = h->offer_window_size != 0;
    m->offer_renderer = h->offer_renderer != 0;
    m->offer_supersampling = h->offer_supersampling != 0;
    m->offer_antialiasing = h->offer_antialiasing != 0;
    m->offer_texture_filter = h->offer_texture_filter != 0;
    m->offer_screen_kind = h->offer_screen_kind != 0;
    m->offer_frame_interp = h->offer_frame_interp != 0;
    m->offer_spu_hq = h->offer_spu_hq != 0;
    m->offer_skip_fmv = h->offer_skip_fmv != 0;
    m->uses_bios = h->uses_bios != 0;
    m->offer_deadzone = h->offer_deadzone != 0;
    m->hide_bindings = h->hide_bindings != 0;
    m->offer_mouse = h->offer_mouse != 0;
    m->offer_integer_scale = h->offer_integer_scale != 0;
    m->offer_hdpack = h->offer_hdpack != 0;
    m->offer_solar = h->offer_solar != 0;
    m->offer_adaptive_view = h->offer_adaptive_view != 0;
    m->offer_gyro = h->offer_gyro != 0;
    m->offer_sharp_fractional = h->offer_sharp_fractional != 0;
    m->offer_affine_filter = h->offer_affine_filter != 0;
    m->offer_perspective = h->offer_perspective != 0;
    m->offer_rewind = h->offer_rewind != 0;
    m->offer_vsync = h->offer_vsync != 0;
    m->offer_identity = h->offer_identity != 0;
    m->identity_fields = h->identity_fields;
    m->offer_shader = h->offer_shader != 0;
    m->offer_fmv_filter = h->offer_fmv_filter != 0;
    m->offer_stylus = h->offer_stylus != 0;
    m->offer_frame_blend = h->offer_frame_blend != 0;
    m->offer_run_ahead = h->offer_run_ahead != 0;
    m->offer_display_aspect = h->offer_display_aspect != 0;
    m->resume = h->resume != 0;
    m->offer_open_launcher = h->offer_open_launcher != 0;
    m->offer_scanlines = h->offer_scanlines != 0;
    m->allow_bind_edit = h->allow_bind_edit != 0;
    m->icon_path = h->icon_path;
    // Zero means the host gave no number and becomes 2. The upper limit of 8 matches the
    // per-player loops.
    m->max_players = h->max_players == 0 ? 2 : clamp(h->max_players, 1, 8);
    m->aspect_mask = h->aspect_mask;
    m->media_label = nonempty(h->media_label) ? h->media_label : "ROM";
    // Needs both the offer and the callback table, so code that sees netplay_enabled can use
    // netplay without a further null check.
    m->netplay_enabled = h->offer_netplay && h->netplay;
    m->netplay = m->netplay_enabled ? h->netplay : nullptr;
    const bool views = m->netplay_enabled && h->netplay_view_names && h->netplay_view_count > 0;
    m->netplay_view_names = views ? h->netplay_view_names : nullptr;
    m->netplay_view_count = views ? clamp(h->netplay_view_count, 0, 16) : 0;
    m->open_lobby = h->open_lobby != 0;
    m->lan_lobby_address = h->lan_lobby_address;
    m->offer_assist = h->offer_assist != 0;
    m->assist_names = h->assist_names;
    m->assist_count = clamp(h->assist_count, 0, 8);
    m->assist_notice = h->assist_notice;
    m->credits_text = h->credits_text;
    m->ff_speed_min = h->ff_speed_min <= 0 ? 2 : h->ff_speed_min;
    // Keeps the range from turning inside out: a minimum of 0 and a maximum of 1 become 2 and 2.
    m->ff_speed_max = h->ff_speed_max < m->ff_speed_min ? m->ff_speed_min : h->ff_speed_max;
    m->offer_rom_patch = h->offer_rom_patch != 0;
    m->patch_info = h->patch_info;
    m->patch_cache_dir = h->patch_cache_dir;
    m->patched_sha1 = h->patched_sha1;
    m->rom_expected = nonempty(h->rom_expected) ? h->rom_expected : nullptr;
    const bool sizes = h->battery_save_sizes && h->battery_save_size_count > 0;
    m->battery_save_sizes = sizes ? h->battery_save_sizes : nullptr;
    m->battery_save_size_count = sizes ? h->battery_save_size_count : 0;
    // Counts the leading entries that have a path, up to 8. The first gap ends the list: with
    // paths in entries 0, 1 and 3 the count is 2.
    if (h->disc_list && h->disc_count > 0 && nonempty(h->disc_list[0].path)) {
        int n = 0;
        while (n < h->disc_count && n < 8 && nonempty(h->disc_list[n].path)) ++n;
        m->disc_list = h->disc_list;
        m->disc_count = n;
    }
}

// The rewind settings are picked from fixed steps; clamp_settings replaces other values with 50
// here and 15 for the interval.
bool rewind_depth_ok(int v) {
    return v == 50 || v == 100 || v == 150 || v == 200;
}
bool rewind_interval_start_ok(int v) {
    return v == 1 || v == 4 || v == 8 || v == 12 || v == 15;
}

// Brings saved settings into the ranges the host allows and fills the netplay fields. Runs after
// copy_host, whose limits it reads, and before the profile is known; checks that need the profile
// belong in clamp_video or apply_pad_modes. h may be null.
void clamp_settings(LauncherModel* m, const RecompLauncherCHostConfig* h) {
    RecompLauncherCSettings& s = m->settings;
    if (s.netplay_view_index < 0 || s.netplay_view_index >= m->netplay_view_count) s.netplay_view_index = 0;
    // Turns the saved number, which starts at 1, into an index: number 2 of three discs gives 1,
    // and number 9 gives 2. Without discs it is -1.
    m->disc_selected = m->disc_count > 0 ? clamp(s.disc_number - 1, 0, m->disc_count - 1) : -1;
    if (!rewind_depth_ok(s.rewind_depth)) s.rewind_depth = 50;
    if (!rewind_interval_start_ok(s.rewind_interval)) s.rewind_interval = 15;
    if (m->offer_rom_patch) {
        // A patch cannot stay enabled without a path.
        s.patch_enabled = s.patch_enabled && s.patch_path[0] ? 1 : 0;
    } else {
        s.patch_enabled = 0;
        s.patch_path[0] = '\0';
    }
    s.patch_source_path[0] = '\0';
    s.patched_image_sha1[0] = '\0';
    s.patched_image_crc32[0] = '\0';
    if (s.ff_speed < m->ff_speed_min) s.ff_speed = m->ff_speed_min;
    if (s.ff_speed > m->ff_speed_max) s.ff_speed = m->ff_speed_max;
    // Both arrays are needed, and each must hold 8 entries, because the loop reads 8 whatever
    // assist_count says.
    if (h && h->assist_default_keys && h->assist_default_pads) {
        for (int i = 0; i < 8; ++i) {
            m->assist_default_keys[i] = h->assist_default_keys[i];
            m->assist_default_pads[i] = h->assist_default_pads[i];
        }
        for (int i = 0; i < m->assist_count; ++i) {
            // A stored 0 means not assigned and takes the host's default.
            if (s.assist_key[i] == 0) s.assist_key[i] = m->assist_default_keys[i];
            if (s.assist_pad[i] == 0) s.assist_pad[i] = m->assist_default_pads[i];
        }
    } else {
        // Without host defaults the saved bindings themselves serve as the defaults.
        for (int i = 0; i < 8; ++i) {
            m->assist_default_keys[i] = s.assist_key[i];
            m->assist_default_pads[i] = s.assist_pad[i];
        }
    }
    if (m->offer_sharp_fractional) {
        s.linear_filter = s.linear_filter ? 1 : 0;
        // The two filters exclude each other and linear wins: with both saved as on,
        // sharp_fractional ends up as 0.
        s.sharp_fractional = s.sharp_fractional && !s.linear_filter ? 1 : 0;
    }
    if (m->offer_frame_blend) s.frame_blend = s.frame_blend ? 1 : 0;
    if (m->offer_run_ahead) s.run_ahead = clamp(s.run_ahead, 0, 4);
    // Launch data in the saved settings is not carried into this run.
    std::memset(&s.np_launch, 0, sizeof s.np_launch);
    // An empty player name is asked of the host's netplay client, when it has
    // one (no host of this edition does).
    if (!s.player_name[0] && m->netplay && m->netplay->default_player_name) {
        const char* name = m->netplay->default_player_name(m->netplay->user_data);
        if (name) std::snprintf(s.player_name, sizeof s.player_name, "%.63s", name);
    }
    m->np_selected_lobby = -1;
    lm_copy_text(m->np_name_edit, s.player_name);
    if (s.player_name[0])
        std::snprintf(m->np_lobby_name, sizeof m->np_lobby_name, "%s's Lobby", s.player_name);
    lm_copy_text(m->np_port, "7777");
    lm_copy_text(m->np_host_ip, "Detecting...");
    lm_copy_text(m->np_direct_ip, "127.0.0.1");
    lm_copy_text(m->np_direct_port, "7777");
    m->np_input_delay = 6;
    m->np_input_prediction = 10;
    m->np_rollback = true;
    if (h && h->defaults) {
        // Copied by value, unlike most of the host's data, so the host's record is not needed
        // later for this.
        m->defaults = *h->defaults;
        m->has_defaults = true;
    }
    s.adaptive_view = m->offer_adaptive_view && s.adaptive_view ? 1 : 0;
    for (int i = 0; i < 2; ++i) s.memcard_enabled[i] = s.memcard_enabled[i] >= 0 ? 1 : 0;
}

// Limits the video and input settings, mostly just those the host offers, so other saved values
// pass through unchanged. Needs the profile, which gives the number of screen kinds and tells
// whether ws_cells applies.
void clamp_video(LauncherModel* m) {
    RecompLauncherCSettings& s = m->settings;
    if (m->aspect_count > 0) {
        s.aspect_index = clamp(s.aspect_index, 0, m->aspect_count - 1);
    } else if (m->aspect_mask) {
        int idx = s.aspect_index;
        if (idx <= 0) {
            idx = 0;
        } else {
            if (idx > 2) idx = 2;
            // Bit 0 of the mask permits index 1 and bit 1 permits index 2; index 0 is always
            // allowed. With mask 1, a saved index 2 falls back to 1; with mask 2, a saved index 1
            // falls back to 0.
            const bool allowed = idx == 1 ? (m->aspect_mask & 1) : (m->aspect_mask & 2);
            if (!allowed) idx = (m->aspect_mask & 1) && idx != 1 ? 1 : 0;
        }
        s.aspect_index = idx;
    }
    s.layout_index = m->layout_count > 0 ? clamp(s.layout_index, 0, m->layout_count - 1) : 0;
    if (m->offer_window_size) {
        const int w = s.window_width;
        if (w != 960 && w != 1280 && w != 1600 && w != 1920) s.window_width = 960;
    }
    if (m->offer_supersampling) s.supersampling = clamp(s.supersampling, 1, 4);
    if (m->offer_screen_kind) {
        // Uses 4 when the profile lists no screen kinds of its own.
        const int count = m->profile && m->profile->screen_kinds && m->profile->screen_kind_count > 0
                              ? m->profile->screen_kind_count
                              : 4;
        s.screen_kind = clamp(s.screen_kind, 0, count - 1);
    }
    if (m->offer_texture_filter) s.texture_filter = s.texture_filter ? 1 : 0;
    if (m->offer_fmv_filter && (s.fmv_filter < 1 || s.fmv_filter > 4)) s.fmv_filter = 4;
    launcher_model_apply_renderer_settings(m);
    if (m->offer_frame_interp) {
        const int f = s.interp_fps;
        if (f != 0 && f != 90 && f != 120 && f != 144 && f != 165 && f != 240) s.interp_fps = 0;
    }
    if (m->offer_vsync && (s.vsync_mode < 1 || s.vsync_mode > 3)) s.vsync_mode = 1;
    if (m->language_count > 0) s.language_index = clamp(s.language_index, 0, m->language_count - 1);
    if (m->offer_deadzone) {
        // Rounds down to a step of 5 and limits to 0 to 50: 23 becomes 20 and 57 becomes 50. Both
        // entries get the first one's value.
        int d = s.deadzone_pct[0] / 5 * 5;
        if (d > 50) d = 50;
        if (d < 0) d = 0;
        s.deadzone_pct[0] = s.deadzone_pct[1] = d;
    }
    if (m->offer_mouse) {
        // A sensitivity of zero or less marks mouse settings that were never filled in, so the
        // whole group gets its defaults. Any positive value leaves the user's binds and inversion
        // alone.
        if (s.mouse_sensitivity <= 0.0f) {
            s.input_source[0] = 1;
            s.mouse_enabled = 1;
            s.mouse_sensitivity = 0.06f;
            s.mouse_invert_x = 0;
            s.mouse_invert_y = 1;
            s.mouse_bind[0] = 0;
            s.mouse_bind[1] = 2;
            s.mouse_bind[2] = -1;
        } else {
            s.mouse_sensitivity = clamp(s.mouse_sensitivity, 0.01f, 0.5f);
        }
    }
    if (m->offer_gyro) {
        // Zero or less stands for unset and gives 1.0; other values are held between 0.25 and 4.
        s.gyro_sensitivity = s.gyro_sensitivity > 0.0f ? clamp(s.gyro_sensitivity, 0.25f, 4.0f) : 1.0f;
    }
    // Zero stands for unset and gives 8.
    if (m->profile && m->profile->ws_cells) s.ws_cells = s.ws_cells == 0 ? 8 : clamp(s.ws_cells, 1, 16);
}

// Gives each of the 8 players a valid pad mode. Without an analog offer everyone gets the host's
// fixed mode. With a profile table an unknown id falls back to the first entry. Without a table 0
// becomes 1, and input source 1 then forces mode 2.
void apply_pad_modes(LauncherModel* m) {
    if (!m->offer_pad_modes) return;
    RecompLauncherCSettings& s = m->settings;
    const LauncherSystemProfile* p = m->profile;
    for (int i = 0; i < 8; ++i) {
        if (!m->offer_analog) {
            s.pad_mode[i] = m->fixed_pad_mode;
            continue;
        }
        if (p && p->pad_modes && p->pad_mode_count > 0) {
            bool found = false;
            for (int k = 0; k < p->pad_mode_count; ++k) found = found || p->pad_modes[k].id == s.pad_mode[i];
            if (!found) s.pad_mode[i] = p->pad_modes[0].id;
        } else {
            if (s.pad_mode[i] == 0) s.pad_mode[i] = 1;
            if (s.input_source[i] == 1) s.pad_mode[i] = 2;
        }
    }
}

// Tries the given path, then the host's sidecar, then rom.cfg and disc.cfg, and stops at the first
// that yields a game. A sidecar that already bears one of those names is not read twice.
void pick_initial_game(LauncherModel* m, const char* rom_path) {
    if (nonempty(rom_path) && lm_file_readable(rom_path)) {
        launcher_model_set_rom(m, rom_path);
        return;
    }
    const char* sidecar = nonempty(m->rom_sidecar_name) ? m->rom_sidecar_name : "rom.cfg";
    char found[1024];
    const char* chosen = rom_path;
    if (lm_try_cached_rom_name(sidecar, found)) {
        chosen = found;
    } else if (!lm_same_cache_name(sidecar, "rom.cfg") && lm_try_cached_rom_name("rom.cfg", found)) {
        chosen = found;
    } else if (!lm_same_cache_name(sidecar, "disc.cfg") && lm_try_cached_rom_name("disc.cfg", found)) {
        chosen = found;
    }
    // When nothing was found this is still the unreadable path from the caller, so the model shows
    // what was asked for.
    launcher_model_set_rom(m, chosen);
}

// Finds out whether the toolchain is installed or has an update, and sets the first setup step: 0
// for toolchain work, 1 for BIOS and disc. Runs after setup_open is decided, because the step
// depends on it.
void probe_toolchain(LauncherModel* m, const RecompLauncherCHostConfig* h) {
    if (!m->offer_toolchain) {
        m->toolchain_ready = true;
        m->setup_step = 1;
        return;
    }
    m->toolchain_installed_version[0] = m->toolchain_available_version[0] = '\0';
    m->toolchain_ready = m->toolchain_present && m->toolchain_present();
    if (!m->toolchain_ready && h && h->toolchain_hint) {
        const char* hint = h->toolchain_hint();
        if (nonempty(hint)) lm_copy_text(m->job_text, hint);
    }
    if (m->toolchain_ready && m->toolchain_version) {
        char installed[64] = {}, available[64] = {};
        m->toolchain_update_available = m->toolchain_version(installed, 64, available, 64) != 0;
        // The host fills these buffers, so they are terminated before being read as strings.
        installed[63] = available[63] = '\0';
        if (installed[0]) lm_copy_text(m->toolchain_installed_version, installed);
        if (available[0]) lm_copy_text(m->toolchain_available_version, available);
    }
    if (m->setup_open) {
        m->setup_step = !m->toolchain_ready || m->toolchain_update_available ? 0 : 1;
    } else {
        m->setup_step = 1;
    }
}

void init_bind_labels(LauncherModel* m) {
    // The limit of 24 is the size of the label arrays; without a profile 12 buttons are assumed.
    int count = m->profile ? clamp(m->profile->button_count, 0, 24) : 12;
    for (int p = 0; p < 8; ++p) {
        for (int b = 0; b < 24; ++b) {
            m->bind_label[p][b][0] = m->bind_alt_label[p][b][0] = m->pad_label[p][b][0] = '\0';
        }
    }
    for (int b = 0; b < count; ++b) {
        // Only the first 12 buttons have a default name in kP1Defaults, so the index must not go
        // past it.
        lm_copy_text(m->bind_label[0][b], b < 12 ? kP1Defaults[b] : "(unbound)");
        lm_copy_text(m->bind_label[1][b], "(unbound)");
        lm_copy_text(m->pad_label[0][b], "(unbound)");
        lm_copy_text(m->pad_label[1][b], "(unbound)");
    }
}

}  // namespace

// Treats null as an empty string. The loop stops when either text ends, and the last comparison
// holds when both ended: "Disc" and "disc1" differ there.
bool lps_streq_ci(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    for (; *a && *b; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    return *a == *b;
}

// Sets the model up from scratch; the order of the steps matters. settings, host and rom_path may
// each be null, and a null settings leaves the zeros to be turned into defaults by the clamping
// functions.
void launcher_model_init(LauncherModel* model, const RecompLauncherCSettings* settings,
                         const RecompLauncherCHostConfig* host, const char* rom_path) {
    if (!model) return;
    // Clears everything at once, which requires the model to stay plain data without constructors.
    // Later code counts on null callbacks and empty strings.
    std::memset(model, 0, sizeof *model);
    model->disc_selected = -1;
    if (host) {
        copy_host(model, host);
    } else {
        model->title = "Unknown Game";
        model->subtitle = "";
        model->media_label = "ROM";
        model->max_players = 2;
        model->ff_speed_min = model->ff_speed_max = 2;
        model->aspect_label = "Aspect ratio";
    }
    if (settings) model->settings = *settings;
    clamp_settings(model, host);

    model->profile = profile_for(host);
    const char* id = model->profile->id;
    // These handhelds are limited to one local player whatever the host asks for; other systems
    // are limited by their profile.
    if (!std::strcmp(id, "gba") || !std::strcmp(id, "gbc") || !std::strcmp(id, "gb") ||
        !std::strcmp(id, "nds")) {
        model->max_players = 1;
    } else if (model->max_players > model->profile->max_players) {
        model->max_players = model->profile->max_players;
    }
    // A lobby needs room for at least two, even on a system with one local player.
    model->np_host_max_players = model->max_players < 2 ? 2 : model->max_players;

    apply_pad_modes(model);
    for (int port = 0; port < launcher_model_pak_ports(model); ++port) lm_inspect_tpak(model, port);
    clamp_video(model);

    // Needs the disc index from clamp_settings and the profile: the first decides which slot an
    // unlisted image goes to, the second whether it is hashed or identified as a disc.
    pick_initial_game(model, rom_path);
    // Must follow the game choice, because launcher_model_set_rom clears status_text.
    if (host && nonempty(host->start_notice)) lm_copy_text(model->status_text, host->start_notice);

    launcher_model_password_reload(model);
    for (unsigned slot = 0; slot < 2; ++slot) {
        if (model->settings.memcard_path[slot][0]) {
            char path[512];
            // A copy, so the argument does not point at the very setting the call is about.
            lm_copy_text(path, model->settings.memcard_path[slot]);
            launcher_model_set_memcard_path(model, slot, path);
        }
    }

    model->view = 0;
    model->result_action = 0;
    model->selected_player = 0;
    model->setup_step = 1;
    model->toolchain_auto_download = true;
    model->job_progress = -1.0f;
    model->job_spinner = 0.0f;
    // copy_host may have stored these callbacks although no toolchain is offered; cleared here so
    // that nothing can call them.
    if (!model->offer_toolchain) {
        model->toolchain_present = nullptr;
        model->ensure_toolchain = nullptr;
        model->toolchain_version = nullptr;
        model->toolchain_hint = nullptr;
    }

    // Comes before the setup decision below, which reads bios_usable and bios_needs_rebuild.
    launcher_model_refresh_bios_status(model);

    // Lobby start: an open-lobby request shows the lobby list; a player already
    // in a lobby (a LAN lobby when the host names its address) takes the
    // lobby's rollback and input delay, and the front end moves on to it.
    RecompLauncherCNetplayCallbacks* np = model->netplay_enabled ? model->netplay : nullptr;
    if (model->open_lobby && np) {
        model->np_list_requested = true;
        model->view = 3;
    }
    model->np_in_lan_lobby = false;
    model->np_lan_address[0] = '\0';
    if (np && np->in_lobby && np->in_lobby(np->user_data)) {
        if (nonempty(model->lan_lobby_address)) {
            model->np_in_lan_lobby = true;
            std::snprintf(model->np_lan_address, sizeof model->np_lan_address, "%.95s", model->lan_lobby_address);
        }
        if (np->rollback_enabled) model->np_rollback = np->rollback_enabled(np->user_data) != 0;
        if (np->input_delay) {
            const int delay = np->input_delay(np->user_data);
            // A delay of 1 or less counts as not set and gives the default of 6; a delay of 3 is
            // taken as it is.
            model->np_input_delay = delay <= 1 ? 6 : delay;
        }
    }

    if (model->setup_required) {
        // Opens the setup when there is no game, when its size could not be measured (the "--"
        // label), when a needed BIOS is neither usable nor waiting for a rebuild, or when the host
        // forces it.
        model->setup_open = !model->rom_path[0] || std::strcmp(model->size_label, "--") == 0 ||
                            (model->uses_bios && !model->bios_usable && !model->bios_needs_rebuild) ||
                            model->force_setup;
    }
    probe_toolchain(model, host);
    init_bind_labels(model);
}

// out may be null; the cartridge path is persisted in either case.
void launcher_model_commit(LauncherModel* model, RecompLauncherCSettings* out) {
    if (!model) return;
    if (out) *out = model->settings;
    lm_persist_cart_rom(model);
}

void launcher_model_set_view(LauncherModel* model, unsigned view) {
    if (!model || view > 9) return;
    // Leaving the lobby list ends the request for it; views above 9 were turned away before this.
    if (model->view == 3 && view != 3) model->np_list_requested = false;
    model->view = view;
}

void launcher_model_open_config(LauncherModel* model, int player) {
    if (!model) return;
    model->view = 2;
    // Out-of-range players are moved to the nearest valid one, so 9 becomes 7.
    model->selected_player = clamp(player, 0, 7);
}

const char* launcher_model_rom_path(LauncherModel* model) {
    return model ? model->rom_path : "";
}

// The file to run: the patched image when there is one, else the chosen file.
// launcher_model_set_rom clears patched_path, so a new choice is not shadowed by an old patch.
const char* launcher_model_effective_rom_path(LauncherModel* model) {
    if (!model) return "";
    return model->patched_path[0] ? model->patched_path : model->rom_path;
}

// Every check the host configured has to pass: with a CRC32 and a SHA-1 list, a CRC32 match alone
// gives false. With no check configured the answer is false too, as nothing was confirmed.
bool launcher_model_rom_verified(const LauncherModel* model) {
    if (!model || !model->rom_loaded) return false;
    const bool sha256 = model->sha256_count > 0, sha1 = model->sha1_count > 0;
    if (!model->check_crc32 && !sha256 && !sha1) return false;
    if (model->check_crc32 && !model->crc32_ok) return false;
    if (sha256 && !model->sha256_ok) return false;
    if (sha1 && !model->sha1_ok) return false;
    return true;
}

namespace {

// Accepts entries of exactly 40 characters in either case. hex must already be lower case, since
// it is compared as it is.
bool sha1_entry_matches(const char* entry, const char* hex) {
    if (!entry || std::strlen(entry) != 40) return false;
    for (int i = 0; i < 40; ++i) {
        if (std::tolower(static_cast<unsigned char>(entry[i])) != hex[i]) return false;
    }
    return true;
}

// Fills the size label and the checksum results for rom_path. Expects the three ok flags to be
// false on entry, as launcher_model_set_rom leaves them: several early returns do not touch them,
// and the search loops stop on a true flag.
void measure_and_identify(LauncherModel* m) {
    const int64_t size = lm_file_size(m->rom_path);
    if (size <= 0) {
        lm_copy_text(m->size_label, "--");
        return;
    }
    // A file of 1048576 bytes shows as "1.00 MB (8 Mbit)", one Mbit being 131072 bytes.
    std::snprintf(m->size_label, sizeof m->size_label, "%.2f MB (%ld Mbit)",
                  static_cast<double>(size) / 1048576.0, static_cast<long>(size / 131072));
    // Disc images are neither read whole nor hashed; identify_disc handles them.
    if (m->profile && m->profile->media_kind == 1) return;
    std::vector<uint8_t> data;
    const LmReadResult r = lm_read_whole_file(m->rom_path, &data);
    if (r == LmReadResult::TooLarge) {
        lm_copy_text(m->status_text, "The chosen file is larger than 2 GiB; it cannot be a game image.");
        return;
    }
    if (r != LmReadResult::Ok || data.empty()) return;
    size_t skip = 0;
    // Checksums cover the image without its header: 16 bytes for an iNES file, or 512 when the
    // size leaves 512 over a multiple of 1024. A file of 524800 bytes is hashed as 524288.
    if (data.size() > 16 && std::memcmp(data.data(), "NES\x1a", 4) == 0) {
        skip = 16;
    } else if (data.size() % 1024 == 512) {
        skip = 512;
    }
    const uint8_t* body = data.data() + skip;
    const uint64_t length = data.size() - skip;
    m->crc32_ok = m->check_crc32 && velui_crc32_compute(body, length) == m->expected_crc32;
    if (m->sha256_count > 0) {
        uint8_t digest[32];
        velui_sha256_compute(body, length, digest);
        for (size_t i = 0; i < m->sha256_count && !m->sha256_ok; ++i) {
            m->sha256_ok = std::memcmp(m->sha256_list[i], digest, 32) == 0;
        }
    }
    if (m->sha1_count > 0) {
        uint8_t digest[20];
        velui_sha1_compute(body, length, digest);
        // The text form stays in the model, where the list comparison below also reads it.
        velui_sha1_hex(digest, m->rom_sha1_hex);
        for (size_t i = 0; i < m->sha1_count && !m->sha1_ok; ++i) {
            m->sha1_ok = sha1_entry_matches(m->sha1_list[i], m->rom_sha1_hex);
        }
    }
}

// Brings the selected slot in line with rom_path. A path that fits a listed disc selects that
// disc; another one is stored as the user's file for the current slot. The saved disc number
// follows at the end.
void track_disc(LauncherModel* m) {
    if (m->disc_count <= 0) {
        m->disc_selected = -1;
        return;
    }
    // The index is made valid first, because the branch without a match writes to that slot.
    if (m->disc_selected < 0 || m->disc_selected >= m->disc_count) m->disc_selected = 0;
    if (m->rom_path[0]) {
        char stem[128], other[128];
        lm_path_stem(m->rom_path, stem);
        int match = -1;
        for (int i = 0; i < m->disc_count && match < 0; ++i) {
            const char* p = launcher_model_disc_path(m, i);
            lm_path_stem(p, other);
            // Equal stems count as well, so the same disc in another folder or with another
            // extension finds its slot. Empty stems do not match each other.
            if (std::strcmp(p, m->rom_path) == 0 || (stem[0] && other[0] && std::strcmp(stem, other) == 0)) {
                match = i;
            }
        }
        if (match >= 0) {
            m->disc_selected = match;
        } else {
            lm_copy_text(m->disc_user_path[m->disc_selected], m->rom_path);
        }
    }
    m->settings.disc_number = launcher_model_disc_number(m, m->disc_selected);
}

// Fills disc_identity for systems with media kind 1. The host's callback is asked first, then the
// profile's own function.
void identify_disc(LauncherModel* m) {
    if (!m->profile || m->profile->media_kind != 1) return;
    LauncherDiscIdentity& d = m->disc_identity;
    // Cleared before the path test, so a removed disc does not leave its identity behind.
    std::memset(&d, 0, sizeof d);
    if (!m->rom_path[0]) return;
    if (m->identify_disc) {
        RecompLauncherCDiscIdentity id{};
        if (m->identify_disc(m->rom_path, &id)) {
            // These strings come from the host and are terminated before they are copied.
            id.serial[15] = id.region[7] = id.netplay_key[64] = id.problem[159] = '\0';
            lm_copy_text(d.serial, id.serial);
            lm_copy_text(d.region, id.region);
            d.iso_header_ok = id.iso_header_ok != 0;
            d.verdict = id.verdict;
            d.sbi_status = id.sbi_status;
            d.track_count = id.track_count;
            lm_copy_text(d.netplay_key, id.netplay_key);
            lm_copy_text(d.problem, id.problem);
            d.tracks_ok = id.tracks_ok != 0;
            return;
        }
    }
    if (m->profile->identify) {
        char out[160] = {};
        // The return value alone matters here; the text in out is not used.
        if (m->profile->identify(m, out)) return;
    }
    lm_copy_text(d.serial, "SCUS-90318");
    lm_copy_text(d.region, nonempty(m->subtitle) ? m->subtitle : "NTSC-U");
    d.iso_header_ok = true;
    d.verdict = 1;
}

const char* const kSbiHint = "Select a supported disc first, then select its matching SBI file.";

}  // namespace

// Makes path the current game and derives all that depends on it. An .sbi file is not a game: it
// is attached to the current disc, which stays loaded unless the host returns a new image. Returns
// whether the MSU-1 patch is on offer.
bool launcher_model_set_rom(LauncherModel* model, const char* path) {
    if (!model) return false;
    if (nonempty(path) && ends_with_ci(path, ".sbi")) {
        model->status_text[0] = '\0';
        if (model->rom_path[0] && model->attach_sbi) {
            char out[512] = {}, message[256] = {};
            if (model->attach_sbi(model->rom_path, path, out, sizeof out, message, sizeof message)) {
                out[511] = '\0';
                // Loads the image the host returned. Refusing another .sbi here limits the
                // recursion to a single step.
                if (out[0] && !ends_with_ci(out, ".sbi")) return launcher_model_set_rom(model, out);
            }
            message[255] = '\0';
            lm_copy_text(model->status_text, message);
        } else {
            lm_copy_text(model->status_text, kSbiHint);
        }
        return model->msu1_offered;
    }
    // Cleared before the measuring, so a message about an oversized file stays visible.
    model->status_text[0] = '\0';
    char stored[512];
    lm_copy_text(stored, path);  // path may point into the model itself
    lm_copy_text(model->rom_path, stored);
    model->rom_loaded = model->rom_path[0] != '\0';
    // The patched image belonged to the previous game.
    model->patched_path[0] = '\0';
    model->patched_sha1_hex[0] = '\0';
    if (model->rom_loaded) {
        lm_copy_text(model->rom_name, lm_base_name(model->rom_path));
    } else {
        lm_copy_text(model->rom_name, "(none)");
    }
    model->size_label[0] = '\0';
    // Reset ahead of measure_and_identify, which sets them on a match and may return early.
    model->crc32_ok = model->sha256_ok = model->sha1_ok = false;
    model->rom_sha1_hex[0] = '\0';
    if (model->rom_loaded) measure_and_identify(model);
    // Runs before identify_disc and, like it, needs the new rom_path.
    track_disc(model);
    identify_disc(model);
    // Depends on the CRC32 check, so without check_crc32 the patch is not offered. Once dismissed
    // it stays off for this model.
    model->msu1_offered = model->offer_msu1 && nonempty(model->msu1_patch_path) && model->rom_loaded &&
                          model->crc32_ok && !model->msu1_dismissed;
    return model->msu1_offered;
}

int launcher_model_disc_count(const LauncherModel* model) {
    return model ? model->disc_count : 0;
}

// -1 when there are no discs, otherwise an index that is safe to use with the list.
int launcher_model_disc_selected(const LauncherModel* model) {
    if (!model || model->disc_count <= 0) return -1;
    return clamp(model->disc_selected, 0, model->disc_count - 1);
}

// The number shown to the user. A host number of zero or less gives the position plus one; a
// result of 0 means a bad index.
int launcher_model_disc_number(const LauncherModel* model, int i) {
    if (!model || i < 0 || i >= model->disc_count) return 0;
    const int n = model->disc_list[i].number;
    return n <= 0 ? i + 1 : n;
}

const char* launcher_model_disc_label(LauncherModel* model, int i) {
    if (!model || i < 0 || i >= model->disc_count) return "";
    if (nonempty(model->disc_list[i].label)) return model->disc_list[i].label;
    // Built in the model's own buffer for this slot, so the returned pointer remains usable after
    // the call.
    std::snprintf(model->disc_label[i], sizeof model->disc_label[i], "Disc %d",
                  launcher_model_disc_number(model, i));
    return model->disc_label[i];
}

// A file chosen by the user takes precedence over the host's path for the slot.
const char* launcher_model_disc_path(const LauncherModel* model, int i) {
    if (!model || i < 0 || i >= model->disc_count) return "";
    if (model->disc_user_path[i][0]) return model->disc_user_path[i];
    return model->disc_list[i].path ? model->disc_list[i].path : "";
}

const char* launcher_model_disc_suggested_name(const LauncherModel* model, int i) {
    if (!model || i < 0 || i >= model->disc_count || !model->disc_list[i].path) return "";
    const char* path = model->disc_list[i].path;
    const char* name = lm_base_name(path);
    // The same pointer means that the path has no folder part: "discs/a.cue" suggests "a.cue",
    // while plain "a.cue" suggests nothing.
    return name == path ? "" : name;
}

bool launcher_model_disc_ready(const LauncherModel* model, int i) {
    return lm_file_readable(launcher_model_disc_path(model, i));
}

// Nothing is remembered between calls: each one tests the files again, so discs added meanwhile
// are counted.
int launcher_model_discs_ready_count(const LauncherModel* model) {
    int n = 0;
    for (int i = 0; i < launcher_model_disc_count(model); ++i)
        n += launcher_model_disc_ready(model, i) ? 1 : 0;
    return n;
}

void launcher_model_select_disc(LauncherModel* model, int i) {
    // Choosing the current disc again does nothing, which spares loading it a second time.
    if (!model || i < 0 || i >= model->disc_count || i == model->disc_selected) return;
    // Set before the load: if the path fits no listed disc, track_disc stores it in this slot.
    model->disc_selected = i;
    char path[512];
    // A copy, because the path may lie in disc_user_path, which track_disc can write during the
    // load.
    lm_copy_text(path, launcher_model_disc_path(model, i));
    launcher_model_set_rom(model, path);
}

// Stores the user's file for slot i; an empty path removes it and brings the host's path back. An
// .sbi file is first attached to the slot's disc, and the image the host returns is stored in its
// place. On failure the slot keeps its file.
void launcher_model_set_disc_path(LauncherModel* model, int i, const char* path) {
    if (!model || i < 0 || i >= model->disc_count) return;
    char chosen[512];
    lm_copy_text(chosen, path);
    if (chosen[0] && ends_with_ci(chosen, ".sbi")) {
        const char* disc = launcher_model_disc_path(model, i);
        if (!disc[0] || !model->attach_sbi) {
            lm_copy_text(model->status_text, kSbiHint);
            return;
        }
        model->status_text[0] = '\0';
        char out[512] = {}, message[256] = {};
        if (!model->attach_sbi(disc, chosen, out, sizeof out, message, sizeof message)) {
            message[255] = '\0';
            lm_copy_text(model->status_text, message);
            return;
        }
        out[511] = '\0';
        message[255] = '\0';
        lm_copy_text(model->status_text, message);
        lm_copy_text(chosen, out);
    }
    lm_copy_text(model->disc_user_path[i], chosen);
    // Other slots are just stored; the selected one is loaded at once, since its image is the
    // current game.
    if (i == model->disc_selected) {
        char effective[512];
        // Asks for the slot's path again instead of using chosen, which may be empty.
        lm_copy_text(effective, launcher_model_disc_path(model, i));
        launcher_model_set_rom(model, effective);
    }
}

namespace {

// Replaces every "<token>[ ]<from>" (token case-insensitive, the number not
// followed by another digit) with the same token and spacing and `to`.
bool replace_disc_number(const char* src, const char* token, bool blank, int from, int to, std::string* out) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", from);
    const size_t tlen = std::strlen(token), nlen = std::strlen(number);
    out->clear();
    bool replaced = false;
    const size_t n = std::strlen(src);
    size_t i = 0;
    while (i < n) {
        bool hit = i + tlen <= n;
        for (size_t k = 0; hit && k < tlen; ++k) {
            hit = std::tolower(static_cast<unsigned char>(src[i + k])) == token[k];
        }
        size_t j = i + tlen;
        // With blank set, exactly one space must follow the token; j then points at the number.
        if (hit && blank) hit = j < n && src[j++] == ' ';
        if (hit) hit = j + nlen <= n && std::strncmp(src + j, number, nlen) == 0;
        // Keeps 1 from matching the start of 10. At the end of the text this reads the terminator,
        // which is no digit.
        if (hit) hit = !std::isdigit(static_cast<unsigned char>(src[j + nlen]));
        if (hit) {
            // Copies the token and space from the source, so their spelling stays.
            out->append(src + i, j - i);
            out->append(std::to_string(to));
            i = j + nlen;
            replaced = true;
        } else {
            out->push_back(src[i++]);
        }
    }
    return replaced;
}

}  // namespace

// Uses the first disc whose file is readable as a pattern and looks for the others beside it by
// changing the disc number. For each missing disc it tries "disc 2", "disc2", "cd 2" and "cd2" in
// that order. Returns how many slots were filled.
int launcher_model_autofill_sibling_discs(LauncherModel* model) {
    if (!model || model->disc_count < 2) return 0;
    int source = -1;
    for (int i = 0; i < model->disc_count && source < 0; ++i) {
        if (launcher_model_disc_ready(model, i)) source = i;
    }
    if (source < 0) return 0;
    char source_path[512];
    // Copied because launcher_model_set_disc_path changes the model inside the loop.
    lm_copy_text(source_path, launcher_model_disc_path(model, source));
    const int n = launcher_model_disc_number(model, source);
    static const char* const kWords[] = {"disc", "cd"};
    int filled = 0;
    for (int i = 0; i < model->disc_count; ++i) {
        // Discs that already have a readable file are left as they are.
        if (i == source || launcher_model_disc_ready(model, i)) continue;
        const int mnum = launcher_model_disc_number(model, i);
        // With an equal number the new name would be that of the source itself.
        if (mnum == n) continue;
        bool done = false;
        for (const char* word : kWords) {
            for (int blank = 1; blank >= 0 && !done; --blank) {
                std::string candidate;
                // Without a replacement the candidate is the source path, which would put the same
                // file in two slots.
                if (!replace_disc_number(source_path, word, blank != 0, n, mnum, &candidate)) continue;
                // 511 characters is what the 512-byte path buffers hold; the file must also exist
                // before the slot is changed.
                if (candidate.size() > 511 || !lm_file_readable(candidate.c_str())) continue;
                launcher_model_set_disc_path(model, i, candidate.c_str());
                ++filled;
                done = true;
            }
            if (done) break;
        }
    }
    return filled;
}
