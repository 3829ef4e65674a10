// Small text helpers shared by the other families' binding stores and the
// launcher's own ini readers and writers: the runners' files are plain
// "key = value" lines with SDL key names.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/file_replace.h"

namespace launcher::store_text {

// Strips blanks, tabs, carriage returns and line feeds at both ends.
std::string strip(const std::string& s);
std::string lower(std::string s);
// Whether a and b hold the same text, ASCII case ignored. Inline: the ini
// writer uses it in builds without SDL, which leave store_text.cpp out.
inline bool equals_ignoring_case(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
// The launcher's one line splitter (file_replace.h).
using launcher::lines_of;
// Reads a whole file; false when it cannot be opened.
bool read_all(const char* path, std::string* out);
// Replaces a file through a temporary file; false when that fails.
bool write_all(const char* path, const std::string& bytes);

struct KeyAlias {
    const char* name;
    int32_t code;
};
// A key name: empty gives 0; else SDL's scancode name (case ignored); else the
// first 31 characters, lower-cased, looked up in the alias table; else 0.
int32_t key_code(const std::string& value, const KeyAlias* aliases, int alias_count);
// SDL's scancode name, "Mouse1".."Mouse5" for 513-517 when mouse is set, or
// "None" for 0 and nameless codes.
std::string key_name(int32_t code, bool mouse);

}  // namespace launcher::store_text
