// The launcher session of the pre-boot: finds the ROM and BIOS the launcher
// starts with, fills the launcher's host record and settings block, runs the
// window and, on Play, saves the choices and appends the run arguments.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/launcher_records.h"
#include "session/preboot.h"

namespace tarnwick_seam {

// The first line of a remembered-path file as a path: relative lines are
// taken from the file's own folder; empty unless that file exists.
std::string resolve_sidecar_path(const std::string& line, const std::filesystem::path& sidecar);
// A game.toml value as a path: relative values from the toml file's folder.
std::string resolve_toml_path(const std::string& value, const std::filesystem::path& toml);
// The launcher's settings block after Play, as the [Launcher] record.
void launcher_choices_to_config(const RecompLauncherCSettings& settings, const tarnwick::RunOptions& options,
                                SeamConfig* config);

int launcher_session(std::vector<std::string>& args, const tarnwick::RunOptions& options,
                     const std::string& base_dir, const std::string& config_ini,
                     const std::string& keybinds_ini, SeamConfig& config, SeamSolar& solar,
                     const std::string& notice);

}  // namespace tarnwick_seam
