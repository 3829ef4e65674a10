/*
 * Converts between key names and numeric codes, and wraps the trimming, lower-casing and
 * whole-file access that text stores need. Aliases are accepted on reading only; key_name answers
 * with SDL's own name.
 */
#include "launcher/store_text.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>

#include "launcher/file_replace.h"

namespace launcher::store_text {

namespace {
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
}  // namespace

std::string strip(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    // tolower is undefined for negative values, which a plain char above 127 can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool read_all(const char* path, std::string* out) {
    out->clear();
    return launcher::read_file_contents(path, out);
}

bool write_all(const char* path, const std::string& bytes) {
    return launcher::replace_file_contents(path, bytes);
}

int32_t key_code(const std::string& value, const KeyAlias* aliases, int alias_count) {
    if (value.empty()) return 0;
    const SDL_Scancode sc = SDL_GetScancodeFromName(value.c_str());
    if (sc != SDL_SCANCODE_UNKNOWN) return static_cast<int32_t>(sc);
    // Alias names must be lower-case and at most 31 characters long to match.
    const std::string key = lower(value.substr(0, 31));
    for (int i = 0; i < alias_count; ++i)
        if (key == aliases[i].name) return aliases[i].code;
    return 0;
}

std::string key_name(int32_t code, bool mouse) {
    if (code == 0) return "None";
    // Must precede the range check: these codes lie past SDL's 512 scancodes and would give
    // "None". 515 becomes "Mouse3".
    if (mouse && code >= 513 && code <= 517) return "Mouse" + std::to_string(code - 512);
    if (code < 0 || code >= SDL_NUM_SCANCODES) return "None";
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
    return (name && *name) ? name : "None";
}

}  // namespace launcher::store_text
