// Whole-file replacement for the files the launcher shares with the game and
// other programs (keybinds.ini, input.ini, config.ini): the new contents go
// to a temporary file beside the target, are flushed to disk and then renamed
// over it, so a crash or a full disk never leaves a half-written file. The
// readers of the same files, and the one line splitter they all use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace launcher {

// Replaces the file at path with the given bytes. Returns false (and leaves the
// old file untouched) when the temporary file cannot be written completely or
// the rename fails; *why (when given) then names the file and the reason.
bool replace_file_contents(const std::string& path, const std::string& bytes, std::string* why = nullptr);

// The largest settings file (ini, cfg) read; a bigger one is not a settings
// file and is left alone.
inline constexpr uint64_t kMaxSettingsFileBytes = 4u << 20;

// Reads a whole settings file as bytes. Returns false when it is not a
// regular file of at most kMaxSettingsFileBytes or cannot be read (a pipe or
// a device in its place is refused without waiting); a missing file sets
// *missing (when given), any other failure its reason in *why (when given).
bool read_file_contents(const std::string& path, std::string* bytes, bool* missing = nullptr,
                        std::string* why = nullptr);

// Splits at line feeds, however long a line is (a final line feed adds no
// empty line); a carriage return that ends a line is dropped.
std::vector<std::string> lines_of(const std::string& bytes);

}  // namespace launcher
