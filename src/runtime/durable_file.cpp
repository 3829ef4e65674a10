#include "runtime/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarnwick {

std::string DurableWriteResult::reason() const {
    // The exclusive create found something it must not open or remove.
    if (stage == DurableWriteStage::open && error == EEXIST)
        return temp + " is in the way and is not a regular file";
    return std::strerror(error);
}

int create_new_file(const char* path, mode_t mode) {
    struct stat st {};
    if (::lstat(path, &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path);
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

void sync_folder_of(const char* path) {
    // The folder's name copied into a buffer of our own: no allocation, so
    // this stays usable from a signal handler.
    char folder[4096];
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        folder[0] = '.';
        folder[1] = '\0';
    } else {
        size_t n = static_cast<size_t>(slash - path);
        if (n == 0) n = 1;  // a file in the root folder
        if (n >= sizeof folder) return;
        std::memcpy(folder, path, n);
        folder[n] = '\0';
    }
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

DurableWriteResult write_flushed_file(const std::string& path, const void* data, size_t size, mode_t mode) {
    DurableWriteResult result;
    result.target = path;
    result.temp = path;
    const int fd = create_new_file(path.c_str(), mode);
    if (fd < 0) {
        result.stage = DurableWriteStage::open;
        result.error = errno;
        return result;
    }
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    int why = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing without an error is a full device.
            why = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    DurableWriteStage stage = DurableWriteStage::write;
    if (why == 0 && ::fsync(fd) != 0) {
        why = errno;
        stage = DurableWriteStage::flush;
    }
    // A close can report a deferred write error (NFS, quota).
    if (::close(fd) != 0 && why == 0) why = errno;
    if (why != 0) {
        // This call created the file: a partial one is never left behind.
        ::unlink(path.c_str());
        result.stage = stage;
        result.error = why;
    }
    return result;
}

DurableWriteResult write_file_durably(const std::string& path, const void* data, size_t size,
                                      const DurableWriteOptions& options) {
    DurableWriteResult result;
    result.target = path;
    if (options.through_symlink) {
        struct stat link_stat {};
        if (::lstat(path.c_str(), &link_stat) == 0 && S_ISLNK(link_stat.st_mode)) {
            if (char* real = ::realpath(path.c_str(), nullptr)) {
                result.target = real;
                std::free(real);
            }
        }
    }
    result.temp = result.target + options.temp_suffix;
    if (options.temp_with_pid) result.temp += "." + std::to_string(static_cast<long>(::getpid()));

    mode_t mode = options.mode;
    if (options.keep_mode) {
        struct stat old {};
        if (::stat(result.target.c_str(), &old) == 0) mode = old.st_mode & 07777;
    }
    const DurableWriteResult written = write_flushed_file(result.temp, data, size, mode);
    if (!written.ok()) {
        result.stage = written.stage;
        result.error = written.error;
        return result;
    }
    if (std::rename(result.temp.c_str(), result.target.c_str()) != 0) {
        result.stage = DurableWriteStage::rename;
        result.error = errno;
        if (!options.keep_temp_on_rename_failure) ::unlink(result.temp.c_str());
        return result;
    }
    // Until the folder is on the disk, a power loss can undo the rename and
    // bring the old file back (or none, for a new one).
    sync_folder_of(result.target.c_str());
    return result;
}

}  // namespace tarnwick
