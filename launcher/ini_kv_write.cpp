/*
 * Sets one key in the text of an INI file and leaves the other entries as they are. The public
 * writer hands rewrite_settings_file a callback that maps the old bytes to the new ones; the
 * callback formats the entry and header lines, and with_key splits the text into lines, finds the
 * section and edits, inserts or appends. The text function works without touching a file, so
 * another store can use it on bytes it already holds.
 */
#include "launcher/ini_kv_write.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/file_replace.h"
#include "launcher/store_text.h"

namespace {

// Returns s.size() when only blanks follow; the callers test for that before they index.
size_t skip_blanks(const std::string& s, size_t i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return i;
}

bool is_header(const std::string& s) {
    const size_t i = skip_blanks(s, 0);
    return i < s.size() && s[i] == '[';
}

// Call only when is_header holds, as the position after the first non-blank is taken for the
// name's start. A missing "]" makes the rest of the line the name.
std::string header_name(const std::string& s) {
    const size_t open = skip_blanks(s, 0) + 1;
    const size_t close = s.find(']', open);
    return s.substr(open, close == std::string::npos ? std::string::npos : close - open);
}

using launcher::store_text::equals_ignoring_case;

// Whether the text from position i holds key, optional blanks and "=".
bool key_at(const std::string& s, size_t i, const char* key) {
    // Position i must not lie beyond the end, or the unsigned subtraction would wrap; skip_blanks
    // keeps to that.
    const size_t n = std::strlen(key);
    if (s.size() - i < n) return false;
    for (size_t k = 0; k < n; ++k)
        if (std::tolower(static_cast<unsigned char>(s[i + k])) !=
            std::tolower(static_cast<unsigned char>(key[k])))
            return false;
    // Requiring "=" next keeps a key from matching a longer one: "Pause" does not match
    // "PauseDimmed = P".
    i = skip_blanks(s, i + n);
    return i < s.size() && s[i] == '=';
}

bool is_blank(const std::string& s) {
    return skip_blanks(s, 0) == s.size();
}

// The file with the entry line set in its section, or the section added.
std::string with_key(const std::string& bytes, const char* header, const char* entry, const char* section,
                     const char* key) {
    // Split at "\n", a "\r" ending a line dropped; every line goes back
    // followed by "\n", so the whole file leaves with "\n" line endings.
    std::vector<std::string> lines = launcher::lines_of(bytes);
    auto append = [&lines](const std::string& text) { lines.push_back(text); };

    if (lines.empty()) {
        append(header);
        append(entry);
    } else {
        // lines.size() stands for "not found". The first section of that name is the one edited.
        size_t open = lines.size();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (is_header(lines[i]) && equals_ignoring_case(header_name(lines[i]), section)) {
                open = i;
                break;
            }
        }
        if (open == lines.size()) {
            if (!lines.back().empty()) append("");
            append(header);
            append(entry);
        } else {
            size_t end = open + 1;
            while (end < lines.size() && !is_header(lines[end])) ++end;
            // Here end means "no match yet", and both loops stop as soon as match differs from it.
            size_t match = end;
            for (size_t i = open + 1; i < end && match == end; ++i) {
                const size_t at = skip_blanks(lines[i], 0);
                if (at < lines[i].size() && lines[i][at] == '#') continue;
                if (key_at(lines[i], at, key)) match = i;
            }
            // Commented-out lines are tried only after every live line failed, so "# Turbo = Tab"
            // above a live "Turbo = F9" is not the one replaced.
            for (size_t i = open + 1; i < end && match == end; ++i) {
                size_t at = skip_blanks(lines[i], 0);
                if (at < lines[i].size() && lines[i][at] == '#') at = skip_blanks(lines[i], at + 1);
                if (key_at(lines[i], at, key)) match = i;
            }
            if (match != end) {
                // The whole line is replaced, including its indentation and any comment after the
                // value.
                lines[match] = entry;
            } else {
                // Starting at the header covers a section without entries. Blank lines before the
                // next header stay below the new entry, so the gap between sections survives.
                size_t after = open;
                for (size_t i = open + 1; i < end; ++i)
                    if (!is_blank(lines[i])) after = i;
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after + 1), std::string(entry));
            }
        }
    }

    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

}  // namespace

std::string launcher_ini_with_key(const std::string& bytes, const char* section, const char* key,
                                  const char* value) {
    // Without a section or key the text comes back unchanged.
    if (!section || !key) return bytes;
    char entry[768];
    std::snprintf(entry, sizeof entry, "%s = %s", key, value ? value : "");
    char header[96];
    std::snprintf(header, sizeof header, "[%s]", section);
    return with_key(bytes, header, entry, section, key);
}

void launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value) {
    if (!path || !*path || !section || !key) return;
    // A file that is there but unreadable is left alone: writing now would
    // replace the user's whole configuration by this single key.
    std::string why;
    const auto make = [&](const std::string& old) { return launcher_ini_with_key(old, section, key, value); };
    // The caller learns nothing of a failure; it is only reported on stderr.
    if (launcher::rewrite_settings_file(path, make, &why) != launcher::Rewrite::written)
        std::fprintf(stderr, "[launcher] %s.%s not written: %s\n", section, key, why.c_str());
}
