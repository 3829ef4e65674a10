// The launcher's file services: where the executable lives, absolute paths,
// whole-file reads with a size limit, and writes that replace a file through a
// temporary file so that a failure never leaves a half-written one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads larger than this are refused: the launcher's older file code counted
// sizes in a signed 32-bit value, and no image it handles comes near it.
inline constexpr uint64_t kLmMaxReadSize = 0x7fffffffull;

// The largest launcher asset read (a font, a picture, the flag sheet); a
// bigger one is passed over.
inline constexpr uint64_t kLmMaxAssetBytes = 64u << 20;

enum class LmReadResult { Ok, OpenFailed, TooLarge, ReadFailed };

// Reads the file whole (an empty file gives an empty buffer). Only a regular
// file is read, opened without waiting; *why (when given) receives the
// reason when it is not Ok, with what was found in place of a file: "not a
// regular file (a pipe)", "too large (3000000000 bytes)", the system's
// reason.
LmReadResult lm_read_whole_file(const char* path, std::vector<uint8_t>* out, std::string* why = nullptr);

// True when the path is not empty and opens for reading as a regular file.
bool lm_file_readable(const char* path);

// Size of the file in bytes, or -1 when it does not open as a regular file;
// then *why (when given) holds the reason when something else is there ("not
// a regular file (a pipe)"), and stays empty when nothing is.
int64_t lm_file_size(const char* path, std::string* why = nullptr);

// Opens path for writing in place (read and write), created when it is not
// there, without waiting: only a regular file (through a link or not) is
// opened; a pipe, a device, a socket or a folder gives -1 with *why (when
// given) naming what was found. With truncate the file is emptied once it is
// known to be a regular one.
int lm_open_regular_for_update(const char* path, bool truncate, std::string* why = nullptr);

// Folder of the running program (from /proc/self/exe), without a trailing
// slash; empty when unknown. Tests may replace it so that they never write
// beside the test program.
std::string lm_module_dir();
void lm_set_module_dir_for_testing(const char* dir);

// The file's name without its folders: what follows the last '/' or '\\'
// ("" for a null path).
const char* lm_base_name(const char* path);

// Absolute form of path: the resolved path when the file exists, else the
// path joined to the working directory and normalised. Empty on failure.
std::string lm_full_path(const char* path);

// Writes data to path through a temporary of its own: written, flushed to disk and renamed
// over path (launcher::replace_file_contents: a link is followed, and only a
// regular file or nothing is replaced). On any failure the temporary file is
// removed, path is unchanged and false is returned, with *why (when given)
// naming the file and the reason.
bool lm_write_file_atomic(const std::string& path, const void* data, size_t size, std::string* why = nullptr);

// Copies src to dst through a temporary the same way; dst is replaced only by a
// complete copy.
bool lm_copy_file_atomic(const std::string& src, const std::string& dst);
