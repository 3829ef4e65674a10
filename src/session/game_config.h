// The per-game configuration file (game.toml, a small subset of TOML) and its
// region overlays under config/, read once into Args before the command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "session/args.h"

namespace tarnwick {

// The argument pre-scan: the last --config value or .toml positional names
// the configuration file; values of value flags are skipped.
void choose_config_path(int argc, const char* const* argv, Args* args);

// The largest game.toml or region overlay read, as for the launcher's
// settings files; a bigger file is refused unread.
inline constexpr uint64_t kMaxConfigFileBytes = 4u << 20;

bool load_config(Args* args, std::string* error);
bool apply_toml_file(const std::filesystem::path& path, Args* args, std::string* default_region,
                     std::string* error);
std::string resolve_config_path(const std::filesystem::path& folder, const std::string& value);

// Empty when path names a regular file; otherwise why it cannot be read as
// one ("... does not exist", "... is a directory", a pipe or a device). A
// pipe is never opened: reading one would wait forever for a writer.
std::string file_kind_problem(const std::string& path);

// Whole-file reader of the session (ROM image, battery save); regular files
// only.
bool read_file(const std::string& path, std::vector<uint8_t>* out, std::string* error);

}  // namespace tarnwick
