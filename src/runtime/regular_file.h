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

    bool ok() const { return status == FileReadStatus::ok; }
    // Why the file was not read ("not a regular file", "larger than 1048576
    // bytes", the system's reason), for a message that names the path.
    std::string reason() const;
};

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

}  // namespace tarnwick
