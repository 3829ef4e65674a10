/*
 * Gives the launcher its basic file access: reading, measuring, opening, replacing and copying,
 * along with a few path helpers. The reading and opening calls accept regular files only and check
 * the opened descriptor, not the name, for size or kind. Writing goes through
 * launcher::replace_file_contents, and copying is a whole read followed by such a write. Failures
 * come back as a result code, false, -1 or an empty string, with the reason in *why where the call
 * has one.
 */
#include "launcher/host_files.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "launcher/file_replace.h"
#include "runtime/regular_file.h"

namespace {

// Whether an override applies is decided by the flag and not by the text; passing null to the
// setter lowers it and brings the executable's own folder back.
std::string s_module_dir_override;
bool s_module_dir_overridden = false;

}  // namespace

LmReadResult lm_read_whole_file(const char* path, std::vector<uint8_t>* out, std::string* why) {
    // Cleared before any check, so a caller that reuses its buffer never finds old bytes in it
    // after a failure.
    out->clear();
    if (!path || !*path) {
        if (why) *why = "no file name given";
        return LmReadResult::OpenFailed;
    }
    // Regular files only, opened without waiting on a pipe.
    tarnwick::FileReadResult opened;
    const int fd = tarnwick::open_regular_file(path, &opened);
    if (fd < 0) {
        if (why) *why = opened.reason_found();
        return LmReadResult::OpenFailed;
    }
    // From here the stream owns the descriptor and fclose closes both; only when fdopen fails must
    // the descriptor be closed by hand.
    FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        if (why) *why = std::strerror(errno);
        ::close(fd);
        return LmReadResult::OpenFailed;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        if (why) *why = std::strerror(errno);
        std::fclose(f);
        return LmReadResult::OpenFailed;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size > kLmMaxReadSize) {
        if (why) *why = "too large (" + std::to_string(size) + " bytes)";
        std::fclose(f);
        return LmReadResult::TooLarge;
    }
    out->resize(size);
    // An empty file skips the read, as the data pointer of an empty vector may be null. Bytes
    // added to the file after fstat are not read.
    const size_t got = size ? std::fread(out->data(), 1, size, f) : 0;
    // errno is taken before fclose, which could overwrite it. A count that falls short without a
    // stream error means the file ended early, for instance because it was cut meanwhile.
    const int read_error = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (got != size) {
        if (why) *why = read_error ? std::strerror(read_error) : "shorter than its size";
        out->clear();
        return LmReadResult::ReadFailed;
    }
    return LmReadResult::Ok;
}

bool lm_file_readable(const char* path) {
    if (!path || !*path) return false;
    // A folder opens for reading here, unlike on the system this launcher
    // came from; it is never a game, BIOS or sidecar file.
    // Nor is a pipe or a device, which would also block the open here.
    tarnwick::FileReadResult opened;
    const int fd = tarnwick::open_regular_file(path, &opened);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

int64_t lm_file_size(const char* path, std::string* why) {
    if (why) why->clear();
    if (!path || !*path) return -1;
    tarnwick::FileReadResult opened;
    const int fd = tarnwick::open_regular_file(path, &opened);
    if (fd < 0) {
        // A missing file gives -1 with *why left empty, which lets the caller tell it from a file
        // that is there but cannot be opened.
        if (why && opened.status != tarnwick::FileReadStatus::missing) *why = opened.reason_found();
        return -1;
    }
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (!known && why) *why = std::strerror(errno);
    ::close(fd);
    return known ? static_cast<int64_t>(st.st_size) : -1;
}

// Returns a descriptor for reading and writing that the caller must close, or -1. A missing file
// is created, even when truncate is false.
int lm_open_regular_for_update(const char* path, bool truncate, std::string* why) {
    if (!path || !*path) {
        if (why) *why = "no file name given";
        return -1;
    }
    // No O_TRUNC here: it would act before the kind of file is known.
    const int fd = ::open(path, O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        if (why) *why = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (why) {
            const std::string kind = tarnwick::file_kind_text(path);
            *why = "not a regular file" + (kind.empty() ? std::string() : " (" + kind + ")");
        }
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Non-blocking mode was wanted for the open alone, so that a pipe or device could not hold it
    // up; the caller gets an ordinary blocking descriptor.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (truncate && ::ftruncate(fd, 0) != 0) {
        if (why) *why = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string lm_module_dir() {
    if (s_module_dir_overridden) return s_module_dir_override;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    // readlink adds no terminator, which is why one byte of the buffer was held back for it.
    buf[n] = '\0';
    std::string path(buf);
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return "";
    return path.substr(0, cut);
}

void lm_set_module_dir_for_testing(const char* dir) {
    s_module_dir_overridden = dir != nullptr;
    s_module_dir_override = dir ? dir : "";
}

// Both slash kinds separate, so "roms\\a/b.gb" gives "b.gb", and a path ending in a separator
// gives an empty name. The result points into path and lives only as long as it does.
const char* lm_base_name(const char* path) {
    if (!path) return "";
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

std::string lm_full_path(const char* path) {
    if (!path || !*path) return "";
    char buf[PATH_MAX];
    // realpath resolves links but needs the whole path to exist. Otherwise the path is made
    // absolute and tidied as text alone: "saves/../x.gb" in /games becomes "/games/x.gb", with no
    // link followed.
    if (::realpath(path, buf)) return buf;
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec) return "";
    return p.lexically_normal().string();
}

bool lm_write_file_atomic(const std::string& path, const void* data, size_t size, std::string* why) {
    if (path.empty()) return false;
    // Flushed to the disk before the rename, so a crash leaves either the old
    // file or the complete new one under the name.
    return launcher::replace_file_contents(path, std::string(static_cast<const char*>(data), size), why);
}

bool lm_copy_file_atomic(const std::string& src, const std::string& dst) {
    // The whole source is held in memory, so one larger than kLmMaxReadSize is not copied. The
    // target is not touched until the read has succeeded.
    std::vector<uint8_t> data;
    if (lm_read_whole_file(src.c_str(), &data) != LmReadResult::Ok) return false;
    return lm_write_file_atomic(dst, data.data(), data.size());
}
