// The pre-boot: decides whether the launcher window is shown, keeps the
// launcher's own choices in config.ini ([Launcher], [Solar]) and turns them
// into run arguments of the game. Also the input validation that checks the
// BIOS and the ROM on every start, and the BIOS verifier the launcher asks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session/run_options.h"

namespace tarnwick_seam {

struct SeamConfig {
    int scale = 3;
    int fullscreen = 0;
    int linear_filter = 0;
    int sharp_filter = -1;
    int affine_filter = -1;
    int screen = 0;
    int volume = 100;
    int skip_launcher = 0;
    int widescreen = 0;
    int aspect_index = 0;
    int adaptive_view = 0;
    float gyro_sensitivity = 1.0f;
    int assist_tools = -1;
    int assist_fast_forward_multiplier = 0;
    int assist_rewind_key = 30;
    int assist_fast_key = 31;
    int assist_rewind_pad = 109;
    int assist_fast_pad = 111;
    int rom_patch_enabled = 0;
    std::string rom_patch_path;

    bool operator==(const SeamConfig&) const = default;
};

struct SeamSolar {
    std::string zip;
    std::string country = "us";
    int source = 0;
    int manual_step = 0;
    int full_sun = 900;

    bool operator==(const SeamSolar&) const = default;
};

inline constexpr const char* kScreenTokens[5] = {"raw", "unlit", "frontlit", "backlit", "classic"};

void seam_config_load(const std::string& path, SeamConfig* config);
// The savers replace the file whole (see rewrite_section); false, with a
// message, when it was left as it was.
bool seam_config_save(const std::string& path, const SeamConfig& config);
void seam_solar_load(const std::string& path, SeamSolar* solar);
bool seam_solar_save(const std::string& path, const SeamSolar& solar);
std::string toml_path_value(const std::string& path, const std::string& section, const std::string& key);
void seam_append_setting_args(std::vector<std::string>& args, const SeamConfig& config,
                              const tarnwick::RunOptions& options);
// First line of a remembered-path file (bios.cfg, rom.cfg) without trailing
// blanks, tabs and line ends; empty when the file cannot be read.
std::string read_remembered_path(const std::string& path);
std::string resolve_config_file(const std::string& base_dir, const char* override_name,
                                const char* default_name);

// The command line as the session will read it, checked before the launcher
// may open or anything is written: every option with its value, and the
// configuration file it names (game.toml read as the session reads it).
// --launcher and --no-launcher, which only the pre-boot takes, are passed
// over, and so is a command line that asks for --help or -h. Empty when it
// is accepted, else the one message the session would end with.
std::string command_line_problem(const std::vector<std::string>& args, const tarnwick::RunOptions& options);

// What the input validation finds: the BIOS and ROM it would start with, or
// the one problem that stops the start, with the tag of its message line.
struct InputCheck {
    std::string rom_path, bios_path;
    std::string tag;      // "[qm1]", or "[tarnwick:runtime]" for the command line
    std::string problem;  // empty when the start may go on

    bool ok() const { return problem.empty(); }
};
// The checks of game_validate_inputs, without a message and without changing
// the arguments (--help is not looked at here). The files it reads and
// accepts are kept for the rest of the start (session/checked_files.h), so a
// later check and the session do not read and digest them again.
InputCheck check_inputs(const std::vector<std::string>& args, const tarnwick::RunOptions& options);

// The launcher's record for a BIOS verdict.
struct RecompLauncherCBiosVerify {
    int32_t usable;
    int32_t warning;
    char message[160];
    int32_t needs_rebuild;
};

int verify_retail_gba_bios(const char* path, RecompLauncherCBiosVerify* out);

// Result of the pre-boot: 0 go on, 1 the user quit the launcher, and, in a
// program built without the launcher window, kLauncherUnavailable when the
// launcher would have been shown.
inline constexpr int kLauncherUnavailable = 2;

// The launcher session: shows the launcher and, on Play, persists the choices
// and appends the run arguments. Returns the pre-boot's result. Programs with
// the launcher window set it before the pre-boot runs.
// notice, when not empty, says why the launcher opened although "Skip
// launcher on boot" is set; the launcher shows it.
using LauncherSession = int (*)(std::vector<std::string>& args, const tarnwick::RunOptions& options,
                                const std::string& base_dir, const std::string& config_ini,
                                const std::string& keybinds_ini, SeamConfig& config, SeamSolar& solar,
                                const std::string& notice);
inline LauncherSession g_launcher_session = nullptr;
int tarnwick_launcher_preboot(std::vector<std::string>& args, const tarnwick::RunOptions& options);

}  // namespace tarnwick_seam

int game_launcher_preboot(std::vector<std::string>& args, const tarnwick::RunOptions& options);
int game_validate_inputs(std::vector<std::string>& args, const tarnwick::RunOptions& options);
