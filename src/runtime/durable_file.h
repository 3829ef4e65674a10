// Whole-file replacement that survives a crash or a full disk: the bytes go
// to a temporary file beside the target, are flushed to the disk, the
// descriptor's close is checked (it can report a deferred write error), and
// only then is the temporary renamed over the target, and the folder is
// flushed too so the rename itself survives a power loss. The target name
// holds either the old file or the complete new one, never a partial one.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tarnwick {

struct DurableWriteOptions {
    // The temporary is the target's name with this appended, then the
    // writer's own ".<pid>.<n>" (see writer_temp_name).
    std::string temp_suffix = ".tmp";
    // Permission bits for a new file (the umask still applies).
    mode_t mode = 0644;
    // The new file takes the permission bits of the file it replaces.
    bool keep_mode = false;
    // A target that is a symbolic link is replaced where the link points;
    // renaming over the link itself would cut the file loose from it.
    bool through_symlink = false;
    // When the rename fails the complete new bytes stay in the temporary.
    bool keep_temp_on_rename_failure = false;
    // The temporary's name, when the caller took one from writer_temp_name
    // to know it beforehand; something at that name fails the open. Empty:
    // the writer takes its own.
    std::string temp_name;
};

// The step that failed. A close that reports a deferred error counts as the
// write; flush is the fsync.
enum class DurableWriteStage { done, open, write, flush, rename };

struct DurableWriteResult {
    DurableWriteStage stage = DurableWriteStage::done;
    int error = 0;       // errno of the failing step
    std::string target;  // the file replaced (after following a link)
    std::string temp;    // the temporary used

    bool ok() const { return stage == DurableWriteStage::done; }
    // The system's reason for the failure ("No space left on device").
    std::string reason() const;
};

// Every write has a temporary of its own, "<target><suffix>.<pid>.<n>", n
// counting this process's writes: any number of processes and threads can
// replace one file at once, each renaming only its own complete temporary
// over it, so the file holds at every moment the old bytes or one writer's
// new ones. While a writer works it holds an exclusive flock on its
// temporary; what it leaves when it is killed is swept away by the next
// write of the same file (see remove_abandoned_temporaries).
//
// Replaces the file at path with size bytes from data. The temporary is
// always created new (never opened through a link, a pipe or a device
// planted at its name). On any failure the old file is untouched and the
// temporary is removed (unless the options keep it after a failed rename).
DurableWriteResult write_file_durably(const std::string& path, const void* data, size_t size,
                                      const DurableWriteOptions& options = {});

inline DurableWriteResult write_file_durably(const std::string& path, const std::string& bytes,
                                             const DurableWriteOptions& options = {}) {
    return write_file_durably(path, bytes.data(), bytes.size(), options);
}

// Hands out a file's bytes in order, for a file too large to hold whole:
// fills buf with up to cap of the bytes that start at offset and says how
// many (fewer than asked only at the end).
using DurableByteSource = std::function<size_t(uint64_t offset, unsigned char* buf, size_t cap)>;

// The same for size bytes taken from source a piece at a time. A source that
// runs dry before size bytes fails the write (EIO), so no short file is ever
// put in place.
DurableWriteResult write_file_durably(const std::string& path, uint64_t size, const DurableByteSource& source,
                                      const DurableWriteOptions& options = {});

// The first half on its own, for a caller that must do more between the
// write and the rename (rotate a backup): the bytes go to a new temporary
// of this writer's own beside target, are flushed and its descriptor closed,
// checked; the writer's lock stays held until publish() renames it over a
// name or the object goes, which removes a temporary never published.
class StagedFile {
public:
    StagedFile(const std::string& target, const void* data, size_t size, mode_t mode = 0644,
               const std::string& suffix = ".tmp", const std::string& temp_name = "");
    StagedFile(const std::string& target, uint64_t size, const DurableByteSource& source, mode_t mode = 0644,
               const std::string& suffix = ".tmp");
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    bool ok() const { return result_.ok(); }
    // How the write went; temp names the temporary.
    const DurableWriteResult& result() const { return result_; }
    // Renames the temporary over name (the target by default). False with
    // errno set when the rename fails; the temporary is then still there and
    // goes with the object.
    bool publish();
    bool publish(const std::string& name);
    // Leaves the temporary where it is when the object goes (its lock is
    // still given up).
    void keep() { published_ = true; }

private:
    // Sweeps, then creates the temporary and takes its lock: the descriptor,
    // or -1 with the result set.
    int create_temp(const std::string& target, mode_t mode, const std::string& suffix, const std::string& temp_name);
    // Flushes and closes fd after a write that ended with why (0: whole).
    void finish(int fd, int why);

    DurableWriteResult result_;
    int lock_fd_ = -1;
    bool published_ = false;
};

// The name of this process's next temporary for target: target + suffix +
// ".<pid>.<n>".
std::string writer_temp_name(const std::string& target, const std::string& suffix = ".tmp");

// Removes what killed writers of target left beside it: regular files named
// target + suffix, or that followed by ".<pid>" or ".<pid>.<n>", that no
// writer holds locked, and whose process no longer runs (or that are ten
// minutes old: a process id can be taken again). A temporary another running
// writer holds is never touched. write_file_durably and StagedFile call it.
void remove_abandoned_temporaries(const std::string& target, const std::string& suffix = ".tmp");

// The exclusive create of a writer that chose its temporary's name ahead (the
// fatal-signal save), in plain system calls only, so a signal handler may
// call it: a regular file at path that no writer holds
// (what an earlier process of this id left when it was cut short) is
// removed, then path is created new for writing; a link, a pipe or a device
// there is never opened. The descriptor, or -1 with errno set (EEXIST:
// something that is not a regular file, or another writer's temporary, is in
// the way).
int create_new_file(const char* path, mode_t mode);

// Takes the writer's lock on the file open at fd, on a descriptor of its
// own so that fd can be closed (and its close checked) before the rename:
// that descriptor, or -1. Plain system calls only.
int hold_writer_lock(int fd);

// Writing a file in place, for one that a rename cannot replace (a mount
// point of its own): writers in place take turns on the file's exclusive
// flock, and a write cut short leaves the file torn, so a writer keeps its
// whole bytes in a file of their own, on disk, from before it writes until
// the file holds them on disk (and removes that copy while it still holds
// the lock). Plain system calls only (a signal handler may call them).
//
// Opens the regular file at path for writing and takes its flock, waiting
// up to wait_ms for another writer to finish (as long as it takes when
// negative): the descriptor, or -1 with errno set (EWOULDBLOCK: the wait
// ran out; EINVAL: not a regular file). Closing it gives the lock up.
int open_for_write_in_place(const char* path, int wait_ms = -1);
// Writes size bytes from the start of the file at fd, cuts the file to that
// size and flushes it to disk: 0, or the errno of the step that failed.
int write_in_place(int fd, const void* data, size_t size);
// The whole of it, for size bytes from data already staged, complete and
// flushed, in the temporary temp: under path's lock (waiting up to wait_ms,
// as open_for_write_in_place does), temp is moved to keep_as, the bytes are
// written in place and keep_as is removed. 0 once path holds them on disk;
// else the errno of the step that failed, and *left is where the bytes
// stay: keep_as (also when path cannot be opened for writing at all), or
// temp when not even that move could be made.
int replace_in_place(const char* path, const char* temp, const char* keep_as, const void* data, size_t size,
                     int wait_ms, const char** left);

// Flushes the folder that holds path, so a rename into it is on the disk.
// Plain system calls only (a signal handler may call it). Best effort: the
// rename it follows has already put the new file in place, and some file
// systems cannot flush a folder at all.
void sync_folder_of(const char* path);

}  // namespace tarnwick
