// Names of the quick-save slot files, derived from the ROM's path by
// replacing its extension with ".state" and the slot number (the suspend
// files are named in battery_save.h).
#pragma once

#include <string>

namespace tarnwick {

// The path with the extension of its file name (from the last dot) replaced
// by suffix; appended when the file name has no dot.
std::string replace_extension(const std::string& path, const std::string& suffix);

std::string quick_save_path(const std::string& rom_path, int slot);

}  // namespace tarnwick
