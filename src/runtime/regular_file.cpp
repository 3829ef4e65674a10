/*
 * Opens files by path without blocking, reads them whole under a size cap, and words the outcome
 * for messages. The reading path opens first and then judges the descriptor, so read_regular_file
 * gets its descriptor from open_regular_file and adds the size checks. Failures travel in a
 * FileReadResult, whose text methods build on one another. note_passed_over turns such a result
 * into one line on stderr, using a process-wide set of files already noted, which a mutex guards.
 */
#include "runtime/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <tuple>

namespace tarnwick {

std::string FileReadResult::reason() const {
    switch (status) {
        case FileReadStatus::ok:
            return "";
        case FileReadStatus::not_regular:
            return "not a regular file";
        case FileReadStatus::too_large:
            return "too large (" + std::to_string(size) + " bytes)";
        case FileReadStatus::missing:
        case FileReadStatus::cannot_open:
        case FileReadStatus::read_failed:
            break;
    }
    // Uses the errno stored at the failure, since later calls may have changed the global one.
    return std::strerror(error);
}

std::string FileReadResult::reason_found() const {
    if (status != FileReadStatus::not_regular || found.empty()) return reason();
    return reason() + " (" + found + ")";
}

std::string FileReadResult::said_of(const std::string& name) const {
    if (status == FileReadStatus::not_regular || status == FileReadStatus::too_large)
        return name + " is " + reason_found();
    return name + ": " + reason();
}

namespace {

// The kind of a file that is not a regular one, for a message.
const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    return "something else";
}

bool is_link(const std::string& path) {
    struct stat st {};
    // lstat looks at the entry itself; the fstat of an opened descriptor can't show that a link
    // led there.
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Clears O_NONBLOCK again once the file is known to be regular (it makes no
// difference to one, but a descriptor handed on should be plain).
void make_blocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

int open_regular_file(const std::string& path, FileReadResult* result) {
    *result = FileReadResult{};
    // O_NONBLOCK lets the open of a pipe with no writer return at once, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result->error = errno;
        // A link to nothing also fails with ENOENT, so it counts as missing.
        result->status = errno == ENOENT ? FileReadStatus::missing : FileReadStatus::cannot_open;
        return -1;
    }
    struct stat st {};
    // Asks the descriptor, not the path, so the answer holds for the opened file even if the path
    // is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        result->error = errno;
        result->status = FileReadStatus::cannot_open;
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        result->status = FileReadStatus::not_regular;
        result->found = std::string(is_link(path) ? "a link to " : "") + kind_of(st.st_mode);
        ::close(fd);
        return -1;
    }
    make_blocking(fd);
    return fd;
}

FileReadResult read_regular_file(const std::string& path, uint64_t limit, std::string* out) {
    out->clear();
    FileReadResult result;
    const int fd = open_regular_file(path, &result);
    if (fd < 0) return result;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > limit) {
        result.status = FileReadStatus::too_large;
        result.size = static_cast<uint64_t>(st.st_size);
        ::close(fd);
        return result;
    }
    // The size is checked again while reading: the file may grow meanwhile.
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.status = FileReadStatus::read_failed;
            result.error = errno;
            break;
        }
        if (n == 0) break;
        // Tested before appending, so *out never exceeds limit; exactly limit bytes pass. With
        // limit 100000, a chunk of 65536 fits, but a further 40000 would make 105536 and is
        // refused. The size reported is then the bytes seen so far, not necessarily the whole
        // file.
        if (out->size() + static_cast<size_t>(n) > limit) {
            result.status = FileReadStatus::too_large;
            result.size = out->size() + static_cast<uint64_t>(n);
            break;
        }
        out->append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    // A failure midway leaves earlier chunks in *out; callers must not see a partial file.
    if (!result.ok()) out->clear();
    return result;
}

std::string file_kind_text(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "";
    if (!S_ISLNK(st.st_mode)) return S_ISREG(st.st_mode) ? "" : kind_of(st.st_mode);
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
    return std::string("a link to ") + kind_of(st.st_mode);
}

bool first_note_of(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    // The change time tells a new file apart from a removed one whose
    // number the file system gave out again.
    using Key = std::tuple<dev_t, ino_t, time_t, long>;
    static std::mutex s_lock;
    static std::set<Key> s_noted;
    const std::lock_guard<std::mutex> hold(s_lock);
    // insert reports true only when the key was not yet in the set, so asking also marks the file
    // as noted.
    return s_noted.insert(Key{st.st_dev, st.st_ino, st.st_ctim.tv_sec, st.st_ctim.tv_nsec}).second;
}

void note_passed_over(const char* tag, const std::string& path, const FileReadResult& result,
                      const char* instead) {
    // first_note_of must come last: it records the file, and a successful or missing result must
    // not use up its one message.
    if (result.ok() || result.status == FileReadStatus::missing || !first_note_of(path)) return;
    std::fprintf(stderr, "%s %s passed over: %s; %s\n", tag, path.c_str(), result.reason_found().c_str(),
                 instead);
}

int open_output_file(const std::string& path, int mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                          static_cast<mode_t>(mode));
    // On failure this is skipped, so errno is still the one open set.
    if (fd >= 0) make_blocking(fd);
    return fd;
}

}  // namespace tarnwick
