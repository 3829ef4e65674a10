/*
 * Loads an asset image and accepts or refuses it by size, SHA-1 and CRC-32. Paths from the user,
 * the remembered-path file and the dialog all go through load_and_validate, whose AssetResult
 * holds either usable bytes with ok set or an error, plus a warning when a mismatch is tolerated.
 * Only a path accepted without a warning is written to the remembered-path file, at once or, with
 * defer_remember, when the caller hands the result to remember_asset. The dialog callbacks are
 * shared state behind a mutex, and resolve_asset works on a copy of them.
 */
#include "session/assets.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "gba/rom_header.h"
#include "gba/sha1.h"
#include "runtime/durable_file.h"
#include "runtime/regular_file.h"
#include "session/checked_files.h"
#include "session/game_config.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

// Guards s_dialogs and s_dialogs_set together, so a reader never sees new callbacks paired with
// the old flag.
std::mutex s_dialog_mtx;
AssetDialogs s_dialogs;
bool s_dialogs_set = false;

// Returns a copy, so the lock is released before a dialog opens and set_asset_dialogs does not
// have to wait for the user.
AssetDialogs current_dialogs() {
    std::lock_guard<std::mutex> lock(s_dialog_mtx);
    return s_dialogs_set ? s_dialogs : default_asset_dialogs();
}

// Pads to eight uppercase digits, so 0x1A2B becomes "00001A2B"; with the terminator that takes 9
// of the 16 bytes.
std::string hex8(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

// The checks run from cheap to costly: read problems, empty file, size, then digests. On a size or
// strict digest failure the bytes stay in the result, so callers must look at ok and not at
// whether bytes is empty.
AssetResult load_and_validate(const std::string& path, const AssetSpec& spec) {
    AssetResult r;
    r.path = path;
    // The input check before the session may have read and digested this
    // very file already.
    CheckedFile checked;
    // On a hit the bytes are moved out of the record and its SHA-1 is reused below, which saves a
    // second read and digest. The CRC-32 is computed here in both cases.
    const bool was_checked = take_checked_file(path, &checked);
    std::string err;
    if (was_checked) {
        r.bytes = std::move(checked.bytes);
    } else {
        r.bytes = read_file(path, &err);
    }
    if (!err.empty()) {
        r.error = err;
        r.bytes.clear();
        return r;
    }
    // read_file reports no error for a file of zero length, so that case is caught here.
    if (r.bytes.empty()) {
        r.error = "read failed: " + path;
        return r;
    }
    const std::string name = spec.display_name ? spec.display_name : "";
    // A wrong size is refused even when strict is false; the leniency further down covers digests
    // only.
    if (spec.expected_size != 0 && r.bytes.size() != spec.expected_size) {
        r.error = name + " size mismatch: got " + std::to_string(r.bytes.size()) + " bytes, expected " +
                  std::to_string(spec.expected_size) + " bytes.";
        return r;
    }
    r.sha1_hex = was_checked ? checked.sha1_hex : gba::sha1(r.bytes.data(), r.bytes.size()).hex();
    r.crc32_value = gba::crc32(r.bytes.data(), r.bytes.size());

    const std::string want = spec.expected_sha1 ? spec.expected_sha1 : "";
    // With no SHA-1 to compare, this alone decides the match, so a spec that sets neither digest
    // accepts any content of the right size.
    const bool crc_ok = spec.expected_crc32 == 0 || spec.expected_crc32 == r.crc32_value;
    bool match = crc_ok;
    if (!want.empty()) {
        // Comparing the lengths first keeps the index inside both strings. Case is ignored, so
        // "AB12" equals "ab12", and the unsigned char cast is needed because tolower is undefined
        // for negative values.
        bool same = want.size() == r.sha1_hex.size();
        for (size_t i = 0; same && i < want.size(); ++i) {
            same = std::tolower(static_cast<unsigned char>(want[i])) ==
                   std::tolower(static_cast<unsigned char>(r.sha1_hex[i]));
        }
        match = same && crc_ok;
    }
    if (match) {
        r.ok = true;
        return r;
    }
    std::string report = name + " hash mismatch:\n  SHA-1 got " + r.sha1_hex;
    if (!want.empty()) report += "\n        expected " + want;
    report += "\n  CRC32 got " + hex8(r.crc32_value);
    if (spec.expected_crc32 != 0) report += "\n        expected " + hex8(spec.expected_crc32);
    // A tolerated mismatch sets ok and warning together. Callers must test the warning too before
    // they treat the file as the expected one.
    if (!spec.strict) {
        r.warning = report +
                    "\n\nThis is not the recompiled-against image. Behavior is undefined; proceeding anyway.";
        r.ok = true;
    } else {
        r.error = report;
    }
    return r;
}

// The remembered path is absolute: the next start may run from another
// folder, where a relative path names nothing. The file is replaced whole
// through a flushed temporary, so a full disk or a file size limit leaves
// the path remembered before; a failure is said on one line and the run
// goes on without remembering.
void write_cache(const fs::path& file, const std::string& value) {
    std::error_code ec;
    // If no absolute path can be formed, the value is written as it was given. Otherwise it is
    // tidied as text, so "/a/./b/../x.gba" is stored as "/a/x.gba".
    fs::path absolute = fs::absolute(value, ec);
    const std::string line = (ec ? value : absolute.lexically_normal().string()) + "\n";
    const std::string failed = replace_remembered_file(file.string(), line);
    if (!failed.empty())
        std::fprintf(stderr, "[tarnwick:runtime] %s not saved: %s\n", file.string().c_str(), failed.c_str());
}

// When deferred, only the location of the remembered-path file is noted in the result, and nothing
// reaches the disk until remember_asset runs.
void remember_or_defer(AssetResult& r, const AssetSpec& spec, const fs::path& cache) {
    if (spec.defer_remember) {
        r.remember_path = cache.string();
    } else {
        write_cache(cache, r.path);
    }
}

// A folder, pipe or device counts as existing, so the user hears what is wrong with it from the
// later read instead of "file not found".
bool exists_any(const std::string& path) {
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    return st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

// Picks the folder that holds the remembered-path file. An anchor of "bin/game" used from /opt
// gives /opt/bin, while an empty anchor or a bare "game" gives the current folder.
fs::path remember_folder(const std::string& anchor) {
    if (anchor.empty()) return ".";
    fs::path a(anchor);
    if (!a.has_parent_path()) return ".";
    std::error_code ec;
    fs::path abs = fs::absolute(a, ec);
    return (ec ? a : abs).parent_path();
}

// Desktop dialogs through zenity when it is installed and a display exists.
bool desktop_dialogs_available() {
    // A display variable that is set but empty counts as no display.
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!w || !*w)) return false;
    return access("/usr/bin/zenity", X_OK) == 0;
}

// Runs zenity with the arguments (no shell) and returns its first output
// line; false when it failed or the user cancelled.
bool run_zenity(const std::vector<std::string>& args, std::string* out) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // The child's standard output becomes the pipe; both original descriptors can then be
        // closed, since descriptor 1 keeps the write end open.
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("zenity"));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv("/usr/bin/zenity", argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output copied
        // from the parent, and 127 makes the parent report failure.
        _exit(127);
    }
    // The parent must drop its own write end, or the read loop would never see end of file.
    // Reading to the end before waitpid also keeps a child with much output from blocking on a
    // full pipe.
    close(fds[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    // Without a newline, nl is npos and substr returns the whole text.
    size_t nl = text.find('\n');
    if (out) *out = text.substr(0, nl);
    return true;
}

}  // namespace

AssetDialogs default_asset_dialogs() {
    AssetDialogs d;
    d.pick_file = [](const AssetSpec& spec, std::string* chosen) {
        if (!desktop_dialogs_available()) return false;
        std::vector<std::string> args = {
            "--file-selection", std::string("--title=") + (spec.dialog_title ? spec.dialog_title : "")};
        const char* f = spec.dialog_filter;
        if (f) {
            // Each step over size() + 1 skips a string and its NUL, so the list must hold complete
            // pairs and a final empty string. "ROM\0*.gba;*.bin\0\0" becomes "--file-filter=ROM |
            // *.gba *.bin", as zenity separates patterns by spaces.
            while (*f) {
                std::string desc = f;
                f += desc.size() + 1;
                std::string pats = f;
                f += pats.size() + 1;
                for (char& c : pats) {
                    if (c == ';') c = ' ';
                }
                args.push_back("--file-filter=" + desc + " | " + pats);
            }
        }
        return run_zenity(args, chosen) && !chosen->empty();
    };
    d.message = [](const char* caption, const std::string& text, bool is_error) {
        // The text goes to the error stream first, so it is still seen when no dialog can be
        // shown. In the dialog, --no-markup keeps characters such as & and < in a path literal.
        std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text.c_str());
        if (desktop_dialogs_available()) {
            run_zenity({is_error ? "--error" : "--warning",
                        std::string("--title=") + (caption ? caption : ""), "--no-markup", "--text=" + text},
                       nullptr);
        }
    };
    return d;
}

void set_asset_dialogs(AssetDialogs dialogs) {
    std::lock_guard<std::mutex> lock(s_dialog_mtx);
    s_dialogs = std::move(dialogs);
    // pick_file alone decides: passing callbacks without it brings the defaults back, even if
    // message is set.
    s_dialogs_set = static_cast<bool>(s_dialogs.pick_file);
}

// An empty vector means either a failure or an empty file; only the error text tells them apart,
// and error may be null.
std::vector<uint8_t> read_file(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    // The kind is checked before fopen, because opening a named pipe for reading can wait for a
    // writer.
    const std::string problem = file_kind_problem(path);
    if (!problem.empty()) {
        if (error) *error = "open failed: " + problem;
        return bytes;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (error) *error = "open failed: " + path;
        return bytes;
    }
    // Starting at -1 lets a failed seek and a failed ftell share one error branch.
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0) {
        std::fclose(f);
        if (error) *error = "ftell failed: " + path;
        return bytes;
    }
    std::rewind(f);
    bytes.resize(static_cast<size_t>(size));
    size_t got = size > 0 ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
    std::fclose(f);
    // A partial read is discarded, so no caller gets a truncated image.
    if (got != bytes.size()) {
        if (error) *error = "short read: " + path;
        bytes.clear();
    }
    return bytes;
}

std::string replace_remembered_file(const std::string& file, const std::string& text) {
    // A pipe or a device at the name is another program's, and a link to
    // one leads there: renamed over, it would be gone.
    const std::string kind = file_kind_text(file);
    if (!kind.empty()) return "not a regular file (" + kind + "); it is left as it is";
    DurableWriteOptions options;
    options.keep_mode = true;
    const DurableWriteResult written = write_file_durably(file, text, options);
    return written.ok() ? std::string() : written.reason();
}

// Does nothing for a failed result or one without remember_path, so a caller may pass every result
// through it.
void remember_asset(const AssetResult& result) {
    if (result.ok && !result.remember_path.empty()) write_cache(result.remember_path, result.path);
}

// Checks one path without consulting the remembered file or opening a dialog, and leaves
// remembering to the caller.
AssetResult validate_asset_path(const std::string& path, const AssetSpec& spec) {
    const std::string name = spec.display_name ? spec.display_name : "";
    AssetResult r;
    if (path.empty()) {
        r.error = name + ": no file selected.";
        return r;
    }
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        r.path = path;
        r.error = name + ": file is missing or is not a regular file.";
        return r;
    }
    return load_and_validate(path, spec);
}

AssetResult resolve_asset(const std::string& given_path, const AssetSpec& spec, const std::string& anchor) {
    const std::string name = spec.display_name ? spec.display_name : "";
    const fs::path cache = remember_folder(anchor) / (spec.remember_file ? spec.remember_file : "");

    // A path the user gave is never swapped silently for another file: when
    // it is missing or fails its checks, resolution stops with the reason.
    if (!given_path.empty()) {
        if (!exists_any(given_path)) {
            AssetResult r;
            r.path = given_path;
            r.error = name + ": file not found: " + given_path;
            return r;
        }
        AssetResult r = load_and_validate(given_path, spec);
        // Only a file that matches its identity is remembered, so a file
        // that start-up is going to refuse never lands in the cache.
        if (r.ok && spec.remember && r.warning.empty()) remember_or_defer(r, spec, cache);
        return r;
    }

    // The kind is checked before the stream is opened, as in read_file. Any failure in this block
    // is silent and falls through to the dialog.
    if (spec.remember && file_kind_problem(cache.string()).empty()) {
        std::ifstream in(cache);
        std::string line;
        if (in && std::getline(in, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
            if (!line.empty() && exists_any(line)) {
                AssetResult r = load_and_validate(line, spec);
                if (r.ok) return r;
            }
        }
    }

    AssetDialogs dialogs = current_dialogs();
    // Each refused file leads to another round; the loop ends with an accepted file or a cancelled
    // dialog. A missing pick_file counts as cancelled, so it cannot spin.
    for (;;) {
        std::string chosen;
        if (!dialogs.pick_file || !dialogs.pick_file(spec, &chosen) || chosen.empty()) {
            AssetResult r;
            r.error = name + ": no file selected (dialog cancelled).";
            return r;
        }
        AssetResult r = load_and_validate(chosen, spec);
        if (r.ok) {
            if (!r.warning.empty() && dialogs.message) dialogs.message(spec.display_name, r.warning, false);
            if (spec.remember && r.warning.empty()) remember_or_defer(r, spec, cache);
            return r;
        }
        if (dialogs.message)
            dialogs.message(spec.display_name, r.error + "\n\nPlease pick a different file.", true);
    }
}

}  // namespace tarnwick
