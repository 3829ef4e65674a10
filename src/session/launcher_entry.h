// The launcher session of the pre-boot: finds the ROM and BIOS the launcher
// starts with, fills the launcher's host record and settings block, runs the
// window and, on Play, saves the choices and appends the run arguments.
#pragma once

#include <string>
#include <vector>

#include "session/preboot.h"

namespace tarnwick_seam {

int launcher_session(std::vector<std::string>& args, const tarnwick::RunOptions& options,
                     const std::string& base_dir, const std::string& config_ini,
                     const std::string& keybinds_ini, SeamConfig& config, SeamSolar& solar);

}  // namespace tarnwick_seam
