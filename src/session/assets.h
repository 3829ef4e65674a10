// Finding and checking the two files the player supplies, the BIOS dump and
// the game ROM: the given path, then the path remembered in a one-line file
// beside the program, then a file dialog that keeps asking until the user
// picks a usable file or cancels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarnwick {

struct AssetSpec {
    const char* display_name = nullptr;
    // Pairs of NUL-terminated strings (description, patterns), ended by an
    // empty string; null means "All Files" / "*.*".
    const char* dialog_filter = nullptr;
    const char* dialog_title = nullptr;
    const char* remember_file = nullptr;
    uint64_t expected_size = 0;           // 0 accepts any size
    const char* expected_sha1 = nullptr;  // null or empty: no SHA-1 requirement
    uint32_t expected_crc32 = 0;          // 0: no CRC-32 requirement
    bool strict = false;                  // a digest mismatch is an error
    bool remember = false;                // read and write the remembered-path file
    // Leave writing the remembered path to the caller (remember_asset), who
    // does it once the file has passed every later check as well.
    bool defer_remember = false;
};

struct AssetResult {
    bool ok = false;
    std::string path;
    std::vector<uint8_t> bytes;
    std::string sha1_hex;
    uint32_t crc32_value = 0;
    std::string warning;
    std::string error;
    std::string remember_path;  // with defer_remember: where remember_asset writes
};

AssetResult resolve_asset(const std::string& given_path, const AssetSpec& spec, const std::string& anchor);
AssetResult validate_asset_path(const std::string& path, const AssetSpec& spec);
std::vector<uint8_t> read_file(const std::string& path, std::string* error);
// Writes the accepted path of a deferred resolution into its remembered-path file.
void remember_asset(const AssetResult& result);

// Replaces a remembered-path file (rom.cfg, bios.cfg) with text through the
// durable writer: any number of starts may write it at once, and what a
// killed one left is swept by the next write. A pipe, a device or a folder at
// the name, or a link to one, is left as it is. Empty when the file was
// replaced, else why not (for a "<file> not saved: <why>" line).
std::string replace_remembered_file(const std::string& file, const std::string& text);

// The user-interface side of resolution. pick_file returns false when the
// user cancelled or no dialog can be shown; message shows a text and waits
// for the user. The default shows desktop dialogs when a display and a
// dialog program are available and otherwise counts every dialog as
// cancelled, so a run without a display never blocks.
struct AssetDialogs {
    std::function<bool(const AssetSpec& spec, std::string* chosen)> pick_file;
    std::function<void(const char* caption, const std::string& text, bool is_error)> message;
};
void set_asset_dialogs(AssetDialogs dialogs);
AssetDialogs default_asset_dialogs();

}  // namespace tarnwick
