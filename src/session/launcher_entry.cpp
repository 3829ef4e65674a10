#include "session/launcher_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "launcher/launcher_records.h"
#include "launcher/ui/entry.h"
#include "runtime/durable_file.h"
#include "session/assets.h"
#include "session/game_config.h"
#include "session/launcher_host.h"

namespace tarnwick_seam {

namespace fs = std::filesystem;

namespace {

bool exists_known(const fs::path& p) {
    std::error_code ec;
    const fs::file_type t = fs::status(p, ec).type();
    return t != fs::file_type::not_found && t != fs::file_type::none;
}

}  // namespace

std::string resolve_sidecar_path(const std::string& line, const fs::path& sidecar) {
    if (line.empty()) return "";
    fs::path p(line);
    if (!(p.has_root_name() && p.has_root_directory())) {
        if (!p.is_absolute()) p = sidecar.parent_path() / p;
    }
    if (!exists_known(p)) return "";
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal().string() : c.string();
}

std::string resolve_toml_path(const std::string& value, const fs::path& toml) {
    return value.empty() ? "" : tarnwick::resolve_config_path(toml.parent_path(), value);
}

namespace {

// Replaced whole through a flushed temporary: a crash never leaves a
// half-written path that the next start would follow.
void write_sidecar(const std::string& path, const char* text) {
    if (!text || !*text) return;
    const std::string failed = tarnwick::replace_remembered_file(path, std::string(text) + "\n");
    if (!failed.empty()) std::fprintf(stderr, "[tarnwick:launcher] %s not saved: %s\n", path.c_str(), failed.c_str());
}

int to01(int32_t v) {
    return v != 0 ? 1 : 0;
}

// The launcher keeps rom.cfg and bios.cfg in the working folder as well as
// beside the program, two names for one folder once an interactive start
// has moved into the program's folder. A start with options but no ROM
// opens the launcher from wherever it was started, so the window runs in
// the program's folder too; the start goes back to its own folder before
// the game reads the rest of its command line, where relative paths count
// from there. Without a way back (the folder cannot be held open) the
// window stays where it is.
class InProgramFolder {
public:
    explicit InProgramFolder(const std::string& folder)
        : back_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
        if (back_ >= 0 && ::chdir(folder.c_str()) != 0) {
            ::close(back_);
            back_ = -1;
        }
    }
    ~InProgramFolder() {
        if (back_ < 0) return;
        if (::fchdir(back_) != 0)
            std::fprintf(stderr,
                         "[tarnwick:launcher] could not return to the folder the program was started in\n");
        ::close(back_);
    }
    InProgramFolder(const InProgramFolder&) = delete;
    InProgramFolder& operator=(const InProgramFolder&) = delete;

private:
    int back_;
};

// A path as an absolute one from the working folder (unchanged when it is
// empty or cannot be made absolute).
std::string absolute_path(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    const fs::path p = fs::absolute(path, ec);
    return ec ? path : p.string();
}

// In place, when the absolute form fits the field.
void make_absolute(char* text, size_t size) {
    const std::string full = absolute_path(text);
    if (full.size() < size) std::memcpy(text, full.c_str(), full.size() + 1);
}

}  // namespace

void launcher_choices_to_config(const RecompLauncherCSettings& settings, const tarnwick::RunOptions& options,
                                SeamConfig* config) {
    if (settings.window_scale > 0) config->scale = settings.window_scale;
    config->fullscreen = settings.fullscreen >= 0 && settings.fullscreen <= 2 ? settings.fullscreen : 0;
    config->linear_filter = to01(settings.linear_filter);
    config->sharp_filter = to01(settings.sharp_fractional);
    config->affine_filter = to01(settings.affine_filter);
    config->skip_launcher = to01(settings.skip_launcher);
    config->widescreen = to01(settings.widescreen);
    config->adaptive_view = to01(settings.adaptive_view);
    config->assist_tools = to01(settings.assist_enabled);
    config->rom_patch_enabled = to01(settings.patch_enabled);
    config->screen = settings.screen_kind >= 0 && settings.screen_kind <= 4 ? settings.screen_kind : 0;
    config->volume = settings.volume_pct;
    config->aspect_index =
        options.aspect_count > 0 && settings.aspect_index >= 0 && settings.aspect_index < options.aspect_count
            ? settings.aspect_index
            : 0;
    float g = settings.gyro_sensitivity;
    config->gyro_sensitivity = !(g >= 0.25f) ? 0.25f : (g > 4.0f ? 4.0f : g);
    const int ff = settings.ff_speed;
    config->assist_fast_forward_multiplier = ff < 2 ? 2 : (ff > 10 ? 10 : ff);
    config->assist_rewind_key = settings.assist_key[0];
    config->assist_fast_key = settings.assist_key[1];
    config->assist_rewind_pad = settings.assist_pad[0];
    config->assist_fast_pad = settings.assist_pad[1];
    config->rom_patch_path = settings.patch_path;
}

int launcher_session(std::vector<std::string>& args, const tarnwick::RunOptions& options,
                     const std::string& base_dir, const std::string& config_ini,
                     const std::string& keybinds_ini, SeamConfig& config, SeamSolar& solar,
                     const std::string& notice) {
    // 1. The remembered paths.
    const std::string rom_cfg = resolve_config_file(base_dir, options.rom_cfg_name, "rom.cfg");
    const std::string bios_cfg = resolve_config_file(base_dir, options.bios_cfg_name, "bios.cfg");
    std::string rom_path = resolve_sidecar_path(read_remembered_path(rom_cfg), rom_cfg);
    std::string bios_path = resolve_sidecar_path(read_remembered_path(bios_cfg), bios_cfg);

    // 2. game.toml, when either is still missing.
    if ((rom_path.empty() || bios_path.empty()) && options.config_file && *options.config_file) {
        const fs::path name(options.config_file);
        fs::path toml;
        if (exists_known(name))
            toml = name;
        else if (exists_known(fs::path(base_dir + "/" + options.config_file)))
            toml = base_dir + "/" + options.config_file;
        else if (exists_known(fs::path(base_dir).parent_path() / name))
            toml = fs::path(base_dir).parent_path() / name;
        if (!toml.empty()) {
            toml = absolute_path(toml.string());  // the window runs in the program's folder
            if (rom_path.empty())
                rom_path = resolve_toml_path(toml_path_value(toml.string(), "rom", "path"), toml);
            if (bios_path.empty())
                bios_path = resolve_toml_path(toml_path_value(toml.string(), "bios", "path"), toml);
        }
    }

    // 3. The settings block.
    RecompLauncherCSettings settings{};
    settings.output_method = 2;
    settings.window_scale = config.scale;
    settings.fullscreen = config.fullscreen;
    settings.linear_filter = config.linear_filter;
    settings.widescreen = config.widescreen;
    settings.volume_pct = config.volume;
    settings.audio_enabled = 1;
    settings.audio_rate = 32768;
    settings.input_source[0] = 1;
    settings.skip_launcher = config.skip_launcher;
    settings.adaptive_view = config.adaptive_view;
    settings.aspect_index = config.aspect_index;
    settings.screen_kind = config.screen;
    std::snprintf(settings.bios_path, sizeof settings.bios_path, "%s", bios_path.c_str());
    settings.gyro_sensitivity = config.gyro_sensitivity;
    settings.sharp_fractional = to01(config.sharp_filter);
    settings.affine_filter = to01(config.affine_filter);
    settings.assist_enabled = config.assist_tools;
    settings.ff_speed = config.assist_fast_forward_multiplier;
    settings.assist_key[0] = config.assist_rewind_key;
    settings.assist_key[1] = config.assist_fast_key;
    settings.assist_pad[0] = config.assist_rewind_pad;
    settings.assist_pad[1] = config.assist_fast_pad;
    settings.patch_enabled = config.rom_patch_enabled;
    std::snprintf(settings.patch_path, sizeof settings.patch_path, "%s", config.rom_patch_path.c_str());
    if (options.solar_sensor) {
        std::snprintf(settings.solar_zip, sizeof settings.solar_zip, "%s", solar.zip.c_str());
        std::snprintf(settings.solar_country, sizeof settings.solar_country, "%s", solar.country.c_str());
        settings.solar_source = solar.source;
        settings.solar_manual_step = solar.manual_step;
        settings.solar_full_sun = solar.full_sun;
    }

    // 4. The patched-ROM cache.
    std::string cache_dir;
    if (options.rom_patch_offered) {
        std::error_code ec;
        const fs::path dir = fs::path(base_dir) / "mods" / "rom-patches";
        fs::create_directories(dir, ec);
        if (ec)
            std::fprintf(stderr, "[tarnwick:launcher] patch cache unavailable: %s\n", ec.message().c_str());
        else
            cache_dir = dir.string();
    }

    // 5. The host record. Its files are named from where the start runs;
    // the window runs in the program's folder.
    const std::string save_path = absolute_path(options.battery_save_path ? options.battery_save_path : "");
    tarnwick::RunOptions host_options = options;
    host_options.battery_save_path = save_path.c_str();
    LauncherHost record;
    fill_launcher_host(&record, host_options, rom_path, absolute_path(config_ini),
                       absolute_path(keybinds_ini), absolute_path(cache_dir), notice);
    const RecompLauncherCHostConfig& host = record.host;

    // 6. The window.
    const std::string title = std::string(host.title) + " \xE2\x80\x94 Launcher";
    char effective[1024] = {};
    int result = 0;
    {
        const InProgramFolder in_program_folder(base_dir);
        result = recomp_launcher_run_window(title.c_str(), &settings, &host, base_dir.c_str(),
                                            rom_path.empty() ? nullptr : rom_path.c_str(), effective,
                                            sizeof effective);
        // What the launcher chose by a relative path names the same files
        // once the start is back in its own folder.
        make_absolute(effective, sizeof effective);
        make_absolute(settings.bios_path, sizeof settings.bios_path);
        make_absolute(settings.patch_source_path, sizeof settings.patch_source_path);
    }
    // 7. Anything but Play or Quit (no window) starts the game unchanged.
    if (result != 0 && result != 1) return 0;

    // 8, 9. The [Launcher] and [Solar] choices. Play saves them; closing the
    // window saves them when they changed, so a ticked "Skip launcher on
    // boot" or a new scale is not lost with the window.
    const SeamConfig loaded = config;
    const SeamSolar loaded_solar = solar;
    launcher_choices_to_config(settings, options, &config);
    if (options.solar_sensor) {
        solar.zip = settings.solar_zip;
        solar.country = settings.solar_country[0] ? settings.solar_country : "us";
        solar.source = to01(settings.solar_source);
        solar.manual_step = settings.solar_manual_step;
        solar.full_sun = settings.solar_full_sun > 0 ? settings.solar_full_sun : 900;
    }
    if (result == 0 || !(config == loaded)) seam_config_save(config_ini, config);
    if (options.solar_sensor && (result == 0 || !(solar == loaded_solar))) seam_solar_save(config_ini, solar);
    if (result == 1) return 1;

    // 10. The ROM.
    if (effective[0]) {
        args.push_back("--rom");
        args.push_back(effective);
    }
    if (settings.patch_enabled && settings.patched_image_sha1[0]) {
        args.push_back("--rom-sha1");
        args.push_back(settings.patched_image_sha1);
        if (settings.patched_image_crc32[0]) {
            args.push_back("--rom-crc32");
            args.push_back(settings.patched_image_crc32);
        }
    }
    write_sidecar(rom_cfg, settings.patch_source_path[0] ? settings.patch_source_path : effective);

    // 11. The BIOS and the setting arguments.
    if (settings.bios_path[0]) {
        args.push_back("--bios");
        args.push_back(settings.bios_path);
        write_sidecar(bios_cfg, settings.bios_path);
    }
    seam_append_setting_args(args, config, options);
    return 0;
}

}  // namespace tarnwick_seam
