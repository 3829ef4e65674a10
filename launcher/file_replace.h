// Whole-file replacement for the files the launcher shares with the game and
// other programs (keybinds.ini, input.ini, config.ini): the new contents go
// to a temporary file beside the target, are flushed to disk and then renamed
// over it, so a crash or a full disk never leaves a half-written file. The
// readers of the same files, and the one line splitter they all use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace launcher {

// Replaces the file at path with the given bytes. A link is followed to the
// file it leads to (a settings file kept elsewhere is replaced where it
// lives), but only a regular file, or nothing, is replaced: a pipe, a device,
// a socket or a folder there (or behind the link) is left as it is. Returns
// false (and leaves the old file untouched) then, or when the temporary file
// cannot be written completely or the rename fails; *why (when given) then
// names the file and the reason.
bool replace_file_contents(const std::string& path, const std::string& bytes, std::string* why = nullptr);

// The largest settings file (ini, cfg) read; a bigger one is not a settings
// file and is left alone.
inline constexpr uint64_t kMaxSettingsFileBytes = 4u << 20;

// Reads a whole settings file as bytes. Returns false when it is not a
// regular file of at most kMaxSettingsFileBytes or cannot be read (a pipe or
// a device in its place is refused without waiting); a missing file sets
// *missing (when given), any other failure its reason with what was found in
// *why (when given): "not a regular file (a pipe)", "too large (5242880
// bytes)".
bool read_file_contents(const std::string& path, std::string* bytes, bool* missing = nullptr,
                        std::string* why = nullptr);

// read_file_contents for a file read at a start (config.ini, rom.cfg, a
// store's file): one that is there but cannot be read is said on the error
// stream once per file, "<tag> <path> passed over: <what was found>;
// <instead>", and its reason is put in *why (when given).
bool read_settings_file(const std::string& path, std::string* bytes, const char* tag, const char* instead,
                        bool* missing = nullptr, std::string* why = nullptr);

// How a rewrite of a settings file went: written, refused because the file
// that is there cannot be read whole (rewriting it would lose what it holds),
// or failed in the write itself (a full disk, a read-only folder, something
// other than a regular file at the name).
enum class Rewrite { written, unreadable, failed };

// Rewrites a settings file from what it holds now: make receives its bytes
// (empty when there is none) and returns the new ones. Anything but written
// leaves the file as it was, with *why (when given) naming it and the reason
// ("<path> is not a readable settings file: not a regular file (a pipe)", or
// the write's own failure).
Rewrite rewrite_settings_file(const std::string& path,
                              const std::function<std::string(const std::string& old)>& make,
                              std::string* why = nullptr);

// A settings file that a store takes in once and writes back on its changes.
// When the file is there but could not be read whole (a pipe, a device, a
// folder, a huge file, no permission), the store works on its defaults and a
// change never replaces the file: what it holds was not taken in and would be
// lost. That is said once when the file is passed over, and with each change
// refused.
class SettingsFile {
public:
    // Reads the file at path whole into *bytes. False when it is missing
    // (missing() then) or when it is there but cannot be read: that is said
    // on the error stream once per file, "<tag> <path> passed over: <what
    // was found>; <instead>", and kept for the changes.
    bool load(const std::string& path, std::string* bytes, const char* tag, const char* instead);
    // Rewrites the file (rewrite_settings_file), or refuses as unreadable
    // when the path is the one loaded and the load could not read it.
    Rewrite rewrite(const std::string& path, const std::function<std::string(const std::string& old)>& make,
                    std::string* why = nullptr) const;
    // The same for a store that writes the whole file anew.
    Rewrite rewrite(const std::string& path, const std::string& bytes, std::string* why = nullptr) const {
        const auto make = [&bytes](const std::string&) { return bytes; };
        return rewrite(path, make, why);
    }
    // Whether the last load found no file at all.
    bool missing() const { return missing_; }
    // Back to the state before any load.
    void forget();

private:
    std::string path_;
    std::string unread_;
    bool missing_ = false;
};

// Splits at line feeds, however long a line is (a final line feed adds no
// empty line); a carriage return that ends a line is dropped.
std::vector<std::string> lines_of(const std::string& bytes);

}  // namespace launcher
