#include "runtime/durable_file.h"

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

namespace tarnwick {

std::string DurableWriteResult::reason() const {
    // The exclusive create found something it must not open or remove at
    // every name it tried.
    if (stage == DurableWriteStage::open && error == EEXIST) return temp + " is in the way";
    return std::strerror(error);
}

namespace {

// True when a writer holds its lock on the regular file at path; false when
// none does, or the file cannot be opened to ask. Plain system calls only.
bool writer_holds(const char* path, const struct stat& named) {
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool held = false;
    // The name may have moved on since it was looked at: only the file seen
    // there counts.
    if (::fstat(fd, &st) == 0 && st.st_dev == named.st_dev && st.st_ino == named.st_ino)
        held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace

int create_new_file(const char* path, mode_t mode) {
    struct stat st {};
    if (::lstat(path, &st) == 0 && S_ISREG(st.st_mode) && !writer_holds(path, st)) ::unlink(path);
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

int hold_writer_lock(int fd) {
    const int lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lock < 0) return -1;
    while (::flock(lock, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(lock);
            return -1;
        }
    }
    return lock;
}

std::string writer_temp_name(const std::string& target, const std::string& suffix) {
    static std::atomic<unsigned long> s_writes{0};
    return target + suffix + "." + std::to_string(static_cast<long>(::getpid())) + "." +
           std::to_string(s_writes.fetch_add(1, std::memory_order_relaxed) + 1);
}

namespace {

// A decimal number as a writer puts it in a name: digits only, no leading
// zero, short enough for a pid or a count.
bool whole_number(const std::string& text, size_t from, size_t to, unsigned long long* value) {
    if (to <= from || to - from > 18 || text[from] == '0') return false;
    unsigned long long v = 0;
    for (size_t i = from; i < to; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + static_cast<unsigned>(text[i] - '0');
    }
    *value = v;
    return true;
}

// What remains of name after prefix, when it is a temporary's tail: "" (the
// older fixed name), ".<pid>" or ".<pid>.<n>". The pid goes to *pid (0 for
// the fixed name).
bool temporary_tail(const std::string& name, const std::string& prefix, long* pid) {
    if (name.size() < prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    *pid = 0;
    if (name.size() == prefix.size()) return true;
    if (name[prefix.size()] != '.') return false;
    const size_t first = prefix.size() + 1;
    const size_t dot = name.find('.', first);
    unsigned long long id = 0, n = 0;
    if (!whole_number(name, first, dot == std::string::npos ? name.size() : dot, &id)) return false;
    if (dot != std::string::npos && !whole_number(name, dot + 1, name.size(), &n)) return false;
    if (id > 0x7fffffff) return false;
    *pid = static_cast<long>(id);
    return true;
}

bool process_runs(long pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// A temporary older than this is abandoned even when a process of its id
// runs: the writer that made it ended and the id went to another process.
constexpr time_t kAbandonedAfterSeconds = 10 * 60;

}  // namespace

void remove_abandoned_temporaries(const std::string& target, const std::string& suffix) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + suffix;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::pair<std::string, long>> found;
    while (const dirent* entry = ::readdir(dir)) {
        long pid = 0;
        if (temporary_tail(entry->d_name, prefix, &pid)) found.emplace_back(entry->d_name, pid);
    }
    ::closedir(dir);
    const time_t now = ::time(nullptr);
    for (const auto& [name, pid] : found) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const bool old = now - st.st_mtime >= kAbandonedAfterSeconds;
        // A writer takes its lock just after it creates its temporary: a
        // young one of a running process may be in that moment.
        if (pid != 0 && !old && process_runs(pid)) continue;
        if (writer_holds(path.c_str(), st)) continue;
        ::unlink(path.c_str());
    }
}

int open_for_write_in_place(const char* path, int wait_ms) {
    const int fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int why = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        errno = why;
        return -1;
    }
    const struct timespec millisecond = {0, 1000000L};
    for (int waited = 0;; ++waited) {
        if (::flock(fd, wait_ms < 0 ? LOCK_EX : LOCK_EX | LOCK_NB) == 0) return fd;
        const int why = errno;
        if (why == EINTR) continue;
        if (why == EWOULDBLOCK && waited < wait_ms) {
            ::nanosleep(&millisecond, nullptr);
            continue;
        }
        ::close(fd);
        errno = why;
        return -1;
    }
}

int write_in_place(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    for (size_t done = 0; done < size;) {
        const ssize_t wrote = ::pwrite(fd, p + done, size - done, static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return wrote < 0 ? errno : ENOSPC;
        done += static_cast<size_t>(wrote);
    }
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return errno;
    if (::fsync(fd) != 0) return errno;
    return 0;
}

int replace_in_place(const char* path, const char* temp, const char* keep_as, const void* data, size_t size,
                     int wait_ms, const char** left) {
    const int fd = open_for_write_in_place(path, wait_ms);
    const int open_error = fd < 0 ? errno : 0;
    if (::rename(temp, keep_as) != 0) {
        const int why = errno;
        if (fd >= 0) ::close(fd);
        *left = temp;
        return why;
    }
    sync_folder_of(keep_as);
    *left = keep_as;
    if (fd < 0) return open_error;
    const int why = write_in_place(fd, data, size);
    if (why == 0) {
        ::unlink(keep_as);
        sync_folder_of(keep_as);
        *left = nullptr;
    }
    ::close(fd);
    return why;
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

namespace {

// Writes all n bytes at p to fd: 0, or the errno that stopped it.
int write_all(int fd, const char* p, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t wrote = ::write(fd, p + done, n - done);
        if (wrote < 0 && errno == EINTR) continue;
        // A write that takes nothing without an error is a full device.
        if (wrote <= 0) return wrote < 0 ? errno : ENOSPC;
        done += static_cast<size_t>(wrote);
    }
    return 0;
}

}  // namespace

StagedFile::StagedFile(const std::string& target, const void* data, size_t size, mode_t mode,
                       const std::string& suffix, const std::string& temp_name) {
    const int fd = create_temp(target, mode, suffix, temp_name);
    if (fd >= 0) finish(fd, write_all(fd, static_cast<const char*>(data), size));
}

StagedFile::StagedFile(const std::string& target, uint64_t size, const DurableByteSource& source, mode_t mode,
                       const std::string& suffix) {
    const int fd = create_temp(target, mode, suffix, "");
    if (fd < 0) return;
    // In pieces of a buffer's size: the whole file is never held at once.
    constexpr size_t kPiece = 1 << 20;
    std::vector<unsigned char> piece(static_cast<size_t>(std::min<uint64_t>(size, kPiece)));
    int why = 0;
    for (uint64_t at = 0; at < size && why == 0;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(size - at, piece.size()));
        const size_t got = source(at, piece.data(), want);
        // A source that ends early would leave a short file in place.
        if (got == 0 || got > want) {
            why = EIO;
            break;
        }
        why = write_all(fd, reinterpret_cast<const char*>(piece.data()), got);
        at += got;
    }
    finish(fd, why);
}

int StagedFile::create_temp(const std::string& target, mode_t mode, const std::string& suffix,
                            const std::string& temp_name) {
    result_.target = target;
    remove_abandoned_temporaries(target, suffix);
    // The name is this writer's own; something planted at it is left there
    // and the next name is tried (but for a name the caller chose).
    int fd = -1;
    for (int attempt = 0; attempt < (temp_name.empty() ? 8 : 1) && fd < 0; ++attempt) {
        result_.temp = temp_name.empty() ? writer_temp_name(target, suffix) : temp_name;
        fd = ::open(result_.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        result_.stage = DurableWriteStage::open;
        result_.error = errno;
        return -1;
    }
    lock_fd_ = hold_writer_lock(fd);
    return fd;
}

void StagedFile::finish(int fd, int why) {
    DurableWriteStage stage = DurableWriteStage::write;
    if (why == 0 && ::fsync(fd) != 0) {
        why = errno;
        stage = DurableWriteStage::flush;
    }
    // A close can report a deferred write error (NFS, quota).
    if (::close(fd) != 0 && why == 0) why = errno;
    if (why != 0) {
        result_.stage = stage;
        result_.error = why;
    }
}

StagedFile::~StagedFile() {
    // A temporary that failed, or that was never published, is never left
    // behind; it goes before its lock does.
    if (!published_ && result_.stage != DurableWriteStage::open)
        ::unlink(result_.temp.c_str());
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

bool StagedFile::publish() {
    return publish(result_.target);
}

bool StagedFile::publish(const std::string& name) {
    if (!ok()) {
        errno = result_.error;
        return false;
    }
    if (std::rename(result_.temp.c_str(), name.c_str()) != 0) return false;
    published_ = true;
    return true;
}

namespace {

// The target a write of path replaces, and the mode of its new file.
std::string write_target(const std::string& path, const DurableWriteOptions& options, mode_t* mode) {
    std::string target = path;
    if (options.through_symlink) {
        struct stat link_stat {};
        if (::lstat(path.c_str(), &link_stat) == 0 && S_ISLNK(link_stat.st_mode)) {
            if (char* real = ::realpath(path.c_str(), nullptr)) {
                target = real;
                std::free(real);
            }
        }
    }
    *mode = options.mode;
    if (options.keep_mode) {
        struct stat old {};
        if (::stat(target.c_str(), &old) == 0) *mode = old.st_mode & 07777;
    }
    return target;
}

// Renames the staged file over its target and flushes the folder.
DurableWriteResult put_in_place(StagedFile& staged, const DurableWriteOptions& options) {
    DurableWriteResult result = staged.result();
    if (!result.ok()) return result;
    if (!staged.publish()) {
        result.stage = DurableWriteStage::rename;
        result.error = errno;
        // Kept: the complete new bytes, for the caller to name. Its lock
        // goes with the staged file, and the next write of the file sweeps
        // it once this process has ended.
        if (options.keep_temp_on_rename_failure) staged.keep();
        return result;
    }
    // Until the folder is on the disk, a power loss can undo the rename and
    // bring the old file back (or none, for a new one).
    sync_folder_of(result.target.c_str());
    return result;
}

}  // namespace

DurableWriteResult write_file_durably(const std::string& path, const void* data, size_t size,
                                      const DurableWriteOptions& options) {
    mode_t mode = 0;
    const std::string target = write_target(path, options, &mode);
    StagedFile staged(target, data, size, mode, options.temp_suffix, options.temp_name);
    return put_in_place(staged, options);
}

DurableWriteResult write_file_durably(const std::string& path, uint64_t size, const DurableByteSource& source,
                                      const DurableWriteOptions& options) {
    mode_t mode = 0;
    const std::string target = write_target(path, options, &mode);
    StagedFile staged(target, size, source, mode, options.temp_suffix);
    return put_in_place(staged, options);
}

}  // namespace tarnwick
