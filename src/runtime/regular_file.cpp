#include "runtime/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
    return std::strerror(error);
}

namespace {

// Clears O_NONBLOCK again once the file is known to be regular (it makes no
// difference to one, but a descriptor handed on should be plain).
void make_blocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

int open_regular_file(const std::string& path, FileReadResult* result) {
    *result = FileReadResult{};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result->error = errno;
        result->status = errno == ENOENT ? FileReadStatus::missing : FileReadStatus::cannot_open;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result->error = errno;
        result->status = FileReadStatus::cannot_open;
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        result->status = FileReadStatus::not_regular;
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
        if (out->size() + static_cast<size_t>(n) > limit) {
            result.status = FileReadStatus::too_large;
            result.size = out->size() + static_cast<uint64_t>(n);
            break;
        }
        out->append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!result.ok()) out->clear();
    return result;
}

int open_output_file(const std::string& path, int mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                          static_cast<mode_t>(mode));
    if (fd >= 0) make_blocking(fd);
    return fd;
}

}  // namespace tarnwick
