// Reading a file that came from outside the program (a trace, a settings
// file, a sidecar): only a regular file is read, it is opened without
// waiting (a pipe or a device named in its place would block or never end)
// and it is read only up to a size limit.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

enum class FileReadStatus { ok, missing, cannot_open, not_regular, too_large, read_failed };

struct FileReadResult {
    FileReadStatus status = FileReadStatus::ok;
    int error = 0;      // errno of a failed open or read
    uint64_t size = 0;  // the file's size when it was too large
    // What stood at the path when it was not a regular file ("a pipe", "a
    // link to a device"; see file_kind_text).
    std::string found;

    bool ok() const { return status == FileReadStatus::ok; }
    // Why the file was not read ("not a regular file", "larger than 1048576
    // bytes", the system's reason), for a message that names the path.
    std::string reason() const;
    // The same with what was found in place of a regular file: "not a
    // regular file (a pipe)".
    std::string reason_found() const;
    // A sentence about the file for a message or a label: "qm1.sav is not a
    // regular file (a pipe)", "qm1.sav is too large (5242880 bytes)",
    // "qm1.sav: Permission denied".
    std::string said_of(const std::string& name) const;
};

// What the file at path is when it is there and is not a regular file: "a
// pipe", "a device", "a folder", "a socket", each as "a link to a pipe" and so
// on when a link leads to it. Empty for a regular file (or a link to one) and
// for nothing at all (a link to nothing included).
std::string file_kind_text(const std::string& path);

// Replaces *out with the whole file at path. Anything but a regular file of
// at most limit bytes is refused and *out is left empty.
FileReadResult read_regular_file(const std::string& path, uint64_t limit, std::string* out);

// Opens path for reading the same way: a descriptor of a regular file, or -1
// with the reason in *result.
int open_regular_file(const std::string& path, FileReadResult* result);

// Opens path for writing (created, or truncated when it is there) without
// waiting: a pipe nobody reads fails at once instead of hanging the program.
// -1 with errno set when that fails.
int open_output_file(const std::string& path, int mode = 0644);

// Whether this is the first time the process is told about the file at path
// being passed over: a file is noted once however many readers come to it
// or however its path is spelled (the entry itself is the key; a new file at
// the same path is another one). False for a path with nothing there.
bool first_note_of(const std::string& path);

// Says on the error stream, once per file (first_note_of), that a file that
// is there was passed over, with what was found and what happens instead:
// "<tag> <path> passed over: not a regular file (a pipe); <instead>".
void note_passed_over(const char* tag, const std::string& path, const FileReadResult& result,
                      const char* instead);

}  // namespace tarnwick
