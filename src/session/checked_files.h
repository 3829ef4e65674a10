// The player's files as the input check before the session read and
// digested them. The session's own resolution takes the bytes and the digest
// from here when it asks for the same file, still unchanged on disk, so an
// image is read and hashed once per start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

// What identifies a file's contents on disk without reading them: the file
// itself, its size and its modification time. Taken before the file is read,
// so a change while it is read makes the stamps differ.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modified_ns = 0;
    bool known = false;  // false when the file could not be examined
    bool operator==(const FileStamp&) const = default;
};
FileStamp file_stamp(const std::string& path);

struct CheckedFile {
    std::string path;
    FileStamp stamp;
    std::vector<uint8_t> bytes;
    std::string sha1_hex;  // of bytes
};

// Keeps the file until it is taken; a later one for the same path replaces
// it. A file whose stamp is not known, or whose bytes are not all of it as
// stamped, is not kept.
void keep_checked_file(CheckedFile file);
// The digest of the file kept for exactly this path while the file on disk
// still has the stamp it had when it was read; the file stays kept. False
// when none is kept for it or the file has changed.
bool checked_file_digest(const std::string& path, std::string* sha1_hex);
// Hands over the file kept for exactly this path, once. False when none is
// kept for it, or when the file on disk no longer has the stamp it had when
// it was read (the kept copy is dropped then).
bool take_checked_file(const std::string& path, CheckedFile* out);

}  // namespace tarnwick
