/*
 * Builds file names beside a given path by swapping its extension: slot 2 of "roms/game.gba" is
 * "roms/game.state2".
 */
#include "session/save_files.h"

namespace tarnwick {

std::string replace_extension(const std::string& path, const std::string& suffix) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder, so "v1.2/game" keeps its whole name.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + suffix;
    return path.substr(0, dot) + suffix;
}

std::string quick_save_path(const std::string& rom_path, int slot) {
    return replace_extension(rom_path, ".state" + std::to_string(slot));
}

}  // namespace tarnwick
