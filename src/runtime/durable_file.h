// Whole-file replacement that survives a crash or a full disk: the bytes go
// to a temporary file beside the target, are flushed to the disk, the
// descriptor's close is checked (it can report a deferred write error), and
// only then is the temporary renamed over the target, and the folder is
// flushed too so the rename itself survives a power loss. The target name
// holds either the old file or the complete new one, never a partial one.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace tarnwick {

struct DurableWriteOptions {
    // The temporary is the target's name with this appended.
    std::string temp_suffix = ".tmp";
    // Appends "." and the process id to the temporary name, so two processes
    // replacing the same file never write into each other's temporary.
    bool temp_with_pid = false;
    // Permission bits for a new file (the umask still applies).
    mode_t mode = 0644;
    // The new file takes the permission bits of the file it replaces.
    bool keep_mode = false;
    // A target that is a symbolic link is replaced where the link points;
    // renaming over the link itself would cut the file loose from it.
    bool through_symlink = false;
    // When the rename fails the complete new bytes stay in the temporary.
    bool keep_temp_on_rename_failure = false;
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

// Replaces the file at path with size bytes from data. The temporary is
// always created new (never opened through a link, a pipe or a device
// planted at its name); a regular file left there by an earlier write that
// did not finish is removed first, anything else at that name fails the
// open. On any failure the old file is untouched and the temporary is
// removed (unless the options keep it after a failed rename).
DurableWriteResult write_file_durably(const std::string& path, const void* data, size_t size,
                                      const DurableWriteOptions& options = {});

inline DurableWriteResult write_file_durably(const std::string& path, const std::string& bytes,
                                             const DurableWriteOptions& options = {}) {
    return write_file_durably(path, bytes.data(), bytes.size(), options);
}

// The first half on its own, for a caller that must do more between the write
// and the rename (rotate a backup): creates path as a new file the way the
// temporary above is created, writes the bytes, flushes them to the disk and
// closes the descriptor, checked. Nothing is renamed; a file that failed
// after it was created is removed.
DurableWriteResult write_flushed_file(const std::string& path, const void* data, size_t size,
                                      mode_t mode = 0644);

// The exclusive create the writers above use, in plain system calls only, so
// a signal handler may call it: a regular file at path (what an earlier write
// left when it was cut short) is removed, then path is created new for
// writing; a link, a pipe or a device there is never opened. The descriptor,
// or -1 with errno set (EEXIST: something that is not a regular file is in
// the way).
int create_new_file(const char* path, mode_t mode);

// Flushes the folder that holds path, so a rename into it is on the disk.
// Plain system calls only (a signal handler may call it). Best effort: the
// rename it follows has already put the new file in place, and some file
// systems cannot flush a folder at all.
void sync_folder_of(const char* path);

}  // namespace tarnwick
