// Names of the session's state files, all derived from the ROM's path by
// replacing its extension: quick-save slots (".state1" ...), the suspend
// state (".suspend.state") and the suspend marker (".suspend.pending").
#pragma once

#include <string>

namespace tarnwick {

// The path with the extension of its file name (from the last dot) replaced
// by suffix; appended when the file name has no dot.
std::string replace_extension(const std::string& path, const std::string& suffix);

std::string quick_save_path(const std::string& rom_path, int slot);
std::string suspend_state_path(const std::string& rom_path);
std::string suspend_pending_path(const std::string& rom_path);
// Removes the suspend marker; a missing file or any error is ignored.
void clear_suspend_pending(const std::string& rom_path);

}  // namespace tarnwick
