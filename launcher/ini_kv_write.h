// The one routine through which launcher code changes a single key of an INI
// file shared with other programs (config.ini and friends) and keeps the rest.
#pragma once

#include <string>

// Sets key = value in the named section (section names compare without case
// and at full length). A missing section is appended; a missing key goes after
// the section's last non-blank line; a commented-out "#key = ..." line is
// reused when no live line exists. Lines the call does not change are written
// back byte for byte, and the file is replaced through a temporary file. A
// null value is written as empty. A file that exists but cannot be read is
// left alone.
void launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value);

// The bytes of an INI file with key = value set the way launcher_ini_kv_write
// sets it, for a store that rewrites its file itself.
std::string launcher_ini_with_key(const std::string& bytes, const char* section, const char* key,
                                  const char* value);
