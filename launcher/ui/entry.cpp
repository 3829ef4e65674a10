#include "launcher/ui/entry.h"

#include <SDL.h>

#include <cstring>

#include "launcher/bind_dispatch.h"
#include "launcher/boot_timing.h"
#include "launcher/launcher_model.h"
#include "launcher/platform/launcher_pickers.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/snes_settings.h"
#include "launcher/ui/backend.h"
#include "launcher/ui/theme.h"

namespace {

char g_last_relaunch_exe[512];

void copy_cut(char* out, size_t size, const char* text) {
    if (!out || size == 0) return;
    SDL_strlcpy(out, text ? text : "", size);
}

}  // namespace

int recomp_launcher_run_window(const char* title, RecompLauncherCSettings* settings,
                               const RecompLauncherCHostConfig* host, const char*, const char* initial_rom,
                               char* effective_rom, size_t effective_rom_size) {
    g_last_relaunch_exe[0] = 0;
    if (launcher_file_picker_selftest()) return 2;
    launcher_boot_timing_mark("vel:run_window:enter");
    LauncherPlatform platform{};
    if (!launcher_platform_open(&platform, title ? title : "Launcher", 1100, 880)) return 2;

    // The model is large: it lives on the heap for the life of the window.
    LauncherModel* model = new LauncherModel{};
    launcher_platform_set_icon(&platform, host ? host->icon_path : nullptr);
    // The host's own settings file (only a Super Nintendo host has one) is
    // read before the model is built, unless the game is being resumed, and
    // afterwards gets the keys that changed since the snapshot.
    if (host && !host->resume) launcher_settings_load(settings, host);
    launcher_model_init(model, settings, host, initial_rom);
    model->snes_host = launcher_settings_supported(host);
    launcher_binds_load(model, host ? host->config_path : nullptr, host ? host->keybinds_path : nullptr);
    const RecompLauncherCSettings snapshot = model->settings;
    launcher_boot_timing_mark("vel:model+binds_ready");
    const LauncherTheme theme = launcher_theme_for_system(host ? host->system_id : nullptr);

    int result = launcher_backend_run(&platform, model, &theme);
    if (result != 1 && result != 3) result = 2;
    launcher_platform_close(&platform);
    launcher_boot_timing_mark("vel:platform_closed");
    launcher_model_commit(model, settings);
    if (host) launcher_settings_save(settings ? settings : &model->settings, &snapshot, host);

    int code = 1;
    if (result == 2) {
        if (settings) {
            // The run of fields that the model's initialisation clears: those
            // just before the first player's pad identifier.
            const size_t from = offsetof(RecompLauncherCSettings, np_launch);
            const size_t to = offsetof(RecompLauncherCSettings, pad_guid);
            std::memset(reinterpret_cast<char*>(settings) + from, 0, to - from);
        }
    } else {
        if (effective_rom && effective_rom_size > 0) {
            const char* eff = launcher_model_effective_rom_path(model);
            copy_cut(effective_rom, effective_rom_size, eff && *eff ? eff : (initial_rom ? initial_rom : ""));
        }
        code = result == 1 ? 0 : 3;
        if (result == 3 && model->relaunch_path[0])
            copy_cut(g_last_relaunch_exe, sizeof g_last_relaunch_exe, model->relaunch_path);
    }
    delete model;
    return code;
}

void recomp_launcher_set_preserve_sdl(int preserve) {
    launcher_platform_set_quit_sdl(preserve == 0);
}

int recomp_launcher_relaunch_exe(char* out, size_t out_size) {
    if (!out || out_size == 0 || !g_last_relaunch_exe[0]) return 0;
    copy_cut(out, out_size, g_last_relaunch_exe);
    return 1;
}
