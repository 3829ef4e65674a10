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

enum class LmReadResult { Ok, OpenFailed, TooLarge, ReadFailed };

// Reads the file whole (an empty file gives an empty buffer).
LmReadResult lm_read_whole_file(const char* path, std::vector<uint8_t>* out);

// True when the path is not empty and opens for reading.
bool lm_file_readable(const char* path);

// Size of the file in bytes, or -1 when it does not open.
int64_t lm_file_size(const char* path);

// Folder of the running program (from /proc/self/exe), without a trailing
// slash; empty when unknown. Tests may replace it so that they never write
// beside the test program.
std::string lm_module_dir();
void lm_set_module_dir_for_testing(const char* dir);

// Absolute form of path: the resolved path when the file exists, else the
// path joined to the working directory and normalised. Empty on failure.
std::string lm_full_path(const char* path);

// Writes data to path through "path.tmp": written, flushed to disk and renamed
// over path. On any failure the temporary file is removed, path is unchanged
// and false is returned.
bool lm_write_file_atomic(const std::string& path, const void* data, size_t size);

// Copies src to dst through "dst.tmp" the same way; dst is replaced only by a
// complete copy.
bool lm_copy_file_atomic(const std::string& src, const std::string& dst);
