/*
 * Holds files already read and hashed in a process-wide list behind one mutex, so a later request
 * for the same path can reuse them. The lookups compare the kept stamp with a fresh one from
 * file_stamp and refuse a copy whose file has changed. A digest lookup leaves the entry in place
 * while a take removes it, so the digest has to be asked for first.
 */
#include "session/checked_files.h"

#include <sys/stat.h>

#include <mutex>
#include <utility>

namespace tarnwick {

namespace {

std::mutex s_kept_mtx;
// Holds at most one entry per path, since keep_checked_file replaces; the lookups rely on this and
// stop at the first match.
std::vector<CheckedFile> s_kept;

}  // namespace

FileStamp file_stamp(const std::string& path) {
    FileStamp s;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
    s.device = static_cast<uint64_t>(st.st_dev);
    s.inode = static_cast<uint64_t>(st.st_ino);
    s.size = static_cast<uint64_t>(st.st_size);
    s.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.known = true;
    return s;
}

void keep_checked_file(CheckedFile file) {
    if (!file.stamp.known || file.bytes.size() != file.stamp.size) return;
    std::lock_guard<std::mutex> lock(s_kept_mtx);
    for (CheckedFile& kept : s_kept) {
        if (kept.path == file.path) {
            kept = std::move(file);
            return;
        }
    }
    s_kept.push_back(std::move(file));
}

bool checked_file_digest(const std::string& path, std::string* sha1_hex) {
    std::lock_guard<std::mutex> lock(s_kept_mtx);
    for (const CheckedFile& kept : s_kept) {
        if (kept.path != path) continue;
        // A file that is gone yields an unknown stamp, which cannot equal a kept one.
        if (!(file_stamp(path) == kept.stamp)) return false;
        *sha1_hex = kept.sha1_hex;
        return true;
    }
    return false;
}

bool take_checked_file(const std::string& path, CheckedFile* out) {
    std::lock_guard<std::mutex> lock(s_kept_mtx);
    for (size_t i = 0; i < s_kept.size(); ++i) {
        if (s_kept[i].path != path) continue;
        CheckedFile kept = std::move(s_kept[i]);
        // Erased before the stamps are compared, so a stale copy is dropped too.
        s_kept.erase(s_kept.begin() + static_cast<std::ptrdiff_t>(i));
        if (!(file_stamp(path) == kept.stamp)) return false;
        *out = std::move(kept);
        return true;
    }
    return false;
}

}  // namespace tarnwick
