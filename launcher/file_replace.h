// Whole-file replacement for the files the launcher shares with the game and
// other programs (keybinds.ini, input.ini, config.ini): the new contents go
// to a temporary file beside the target, are flushed to disk and then renamed
// over it, so a crash or a full disk never leaves a half-written file.
#pragma once

#include <string>

namespace launcher {

// Replaces the file at path with the given bytes. Returns false (and leaves the
// old file untouched) when the temporary file cannot be written completely or
// the rename fails.
bool replace_file_contents(const std::string& path, const std::string& bytes);

// Reads a whole file as bytes. Returns false when the file cannot be opened or
// read; a missing file sets *missing (when given).
bool read_file_contents(const std::string& path, std::string* bytes, bool* missing = nullptr);

}  // namespace launcher
