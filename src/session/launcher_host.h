// The host record the pre-boot's launcher session gives the launcher window,
// built from the game's run options, and the session's BIOS verifier in the
// launcher's record. Header-only: it joins the launcher library and the
// session library, neither of which depends on the other, so it is compiled
// into what links both (the programs' launcher session and its tests).
#pragma once

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/launcher_records.h"
#include "session/preboot.h"
#include "session/run_options.h"

namespace tarnwick_seam {

// The launcher's BIOS verdict record and the session's have the same fields.
inline int verify_bios_for_launcher(const char* path, ::RecompLauncherCBiosVerify* out) {
    if (!out) return 0;
    RecompLauncherCBiosVerify v{};
    const int r = verify_retail_gba_bios(path, &v);
    std::memset(out, 0, sizeof *out);
    out->usable = v.usable;
    out->warning = v.warning;
    out->needs_rebuild = v.needs_rebuild;
    std::snprintf(out->message, sizeof out->message, "%s", v.message);
    return r;
}

// The host record and the texts it points into. The record points into this
// object, so it is filled in place and never copied.
struct LauncherHost {
    LauncherHost() = default;
    LauncherHost(const LauncherHost&) = delete;
    LauncherHost& operator=(const LauncherHost&) = delete;

    RecompLauncherCHostConfig host{};
    const char* sha1_list[1] = {nullptr};
    std::string save_path, config_path, keybinds_path, cache_dir, rom_expected, start_notice;
};

// The record for this game: the GBA profile, title and region, the one
// accepted ROM SHA-1, the battery save (the options' path, else the starting
// ROM's name with ".sav", else none), the configuration files, the offers the
// options ask for, the assist controls and, when there is a cache folder, the
// ROM patches.
inline void fill_launcher_host(LauncherHost* h, const tarnwick::RunOptions& options,
                               const std::string& rom_path, const std::string& config_ini,
                               const std::string& keybinds_ini, const std::string& cache_dir,
                               const std::string& start_notice = "") {
    // The sizes of the save chips a GBA cartridge has: EEPROM (512 bytes or
    // 8 KiB), SRAM (32 KiB) and Flash (64 or 128 KiB).
    static const int32_t kBatterySaveSizes[] = {512, 8192, 32768, 65536, 131072};
    static const char* const kAssistBindings[] = {"Rewind", "Fast-forward"};
    static const int32_t kAssistDefaultKeys[8] = {30, 31, 0, 0, 0, 0, 0, 0};
    static const int32_t kAssistDefaultPads[8] = {109, 111, 0, 0, 0, 0, 0, 0};
    static const char* const kAssistHelp =
        "Rewind returns to a recent point kept in memory. "
        "Fast-forward runs without the normal frame limiter. "
        "Keyboard and controller controls can be changed below.";

    RecompLauncherCHostConfig& host = h->host;
    host = RecompLauncherCHostConfig{};
    launcher_profile_apply(&host);
    host.title = options.game_title ? options.game_title : "GBA cartridge";
    host.subtitle = options.region;
    // The card of a file that is not the ROM names the one this edition
    // takes, in the words of the command line.
    const char* label = tarnwick::edition_identity().rom_label;
    h->rom_expected = label && *label ? std::string("the ") + label : std::string();
    host.rom_expected = h->rom_expected.empty() ? nullptr : h->rom_expected.c_str();
    const char* accepted = options.alt_rom_sha1 ? options.alt_rom_sha1 : options.expected_rom_sha1;
    h->sha1_list[0] = accepted;
    if (accepted && *accepted) {
        host.sha1_list = h->sha1_list;
        host.sha1_count = 1;
    }
    host.offer_widescreen = options.wide_view_offered && options.wide_view_width > 240 ? 1 : 0;
    h->save_path.clear();
    if (options.battery_save_path && *options.battery_save_path)
        h->save_path = options.battery_save_path;
    else if (!rom_path.empty())
        h->save_path = std::filesystem::path(rom_path).replace_extension(".sav").string();
    host.battery_save_path = h->save_path.empty() ? nullptr : h->save_path.c_str();
    host.battery_save_sizes = kBatterySaveSizes;
    host.battery_save_size_count = static_cast<int32_t>(sizeof kBatterySaveSizes / sizeof kBatterySaveSizes[0]);
    h->start_notice = start_notice;
    host.start_notice = h->start_notice.empty() ? nullptr : h->start_notice.c_str();
    h->config_path = config_ini;
    h->keybinds_path = keybinds_ini;
    host.config_path = h->config_path.c_str();
    host.keybinds_path = h->keybinds_path.c_str();
    host.boxart_path = nullptr;  // this program has no box-art picture
    if (options.wide_view_offered && options.aspect_count > 0 && options.aspect_labels) {
        host.aspect_names = options.aspect_labels;
        host.aspect_count = options.aspect_count;
        host.aspect_experimental = 1;
        host.offer_widescreen = 0;
    }
    host.offer_solar = options.solar_sensor ? 1 : 0;
    host.offer_adaptive_view =
        options.adaptive_view_offered && options.resize_view_capable && options.resize_max_width > 240 ? 1
                                                                                                       : 0;
    host.verify_bios = verify_bios_for_launcher;
    host.offer_gyro = options.gyro_offered ? 1 : 0;
    host.offer_sharp_fractional = options.sharp_filter_offered ? 1 : 0;
    host.offer_affine_filter = options.affine_filter_offered ? 1 : 0;
    host.offer_assist = options.assist_tools_offered ? 1 : 0;
    host.assist_notice = kAssistHelp;
    host.assist_names = kAssistBindings;
    host.assist_count = options.assist_tools_offered ? 2 : 0;
    host.assist_default_keys = kAssistDefaultKeys;
    host.assist_default_pads = kAssistDefaultPads;
    host.ff_speed_min = 2;
    host.ff_speed_max = 10;
    h->cache_dir = cache_dir;
    host.offer_rom_patch = options.rom_patch_offered && !h->cache_dir.empty() ? 1 : 0;
    host.patch_cache_dir = h->cache_dir.empty() ? nullptr : h->cache_dir.c_str();
}

}  // namespace tarnwick_seam
