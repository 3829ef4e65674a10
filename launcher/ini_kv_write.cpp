#include "launcher/ini_kv_write.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/file_replace.h"
#include "launcher/store_text.h"

namespace {

// One line of the file: its text without the line break, and the exact break
// that followed it ("\n", "\r\n" or "" for a last line without one), so lines
// the writer does not touch go back unchanged.
struct IniLine {
    std::string text;
    std::string eol;
};

std::vector<IniLine> split_lines(const std::string& bytes) {
    std::vector<IniLine> lines;
    lines.reserve(64);
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t nl = bytes.find('\n', start);
        const size_t end = nl == std::string::npos ? bytes.size() : nl;
        IniLine line;
        size_t text_end = end;
        if (text_end > start && bytes[text_end - 1] == '\r') --text_end;
        line.text = bytes.substr(start, text_end - start);
        line.eol = bytes.substr(text_end, (nl == std::string::npos ? end : nl + 1) - text_end);
        lines.push_back(std::move(line));
        start = nl == std::string::npos ? bytes.size() : nl + 1;
    }
    return lines;
}

size_t skip_blanks(const std::string& s, size_t i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return i;
}

bool is_header(const std::string& s) {
    const size_t i = skip_blanks(s, 0);
    return i < s.size() && s[i] == '[';
}

std::string header_name(const std::string& s) {
    const size_t open = skip_blanks(s, 0) + 1;
    const size_t close = s.find(']', open);
    return s.substr(open, close == std::string::npos ? std::string::npos : close - open);
}

using launcher::store_text::equals_ignoring_case;

// Whether the text from position i holds key, optional blanks and "=".
bool key_at(const std::string& s, size_t i, const char* key) {
    const size_t n = std::strlen(key);
    if (s.size() - i < n) return false;
    for (size_t k = 0; k < n; ++k)
        if (std::tolower(static_cast<unsigned char>(s[i + k])) !=
            std::tolower(static_cast<unsigned char>(key[k])))
            return false;
    i = skip_blanks(s, i + n);
    return i < s.size() && s[i] == '=';
}

bool is_blank(const std::string& s) {
    return skip_blanks(s, 0) == s.size();
}

}  // namespace

void launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value) {
    if (!path || !*path || !section || !key) return;
    char entry[768];
    std::snprintf(entry, sizeof entry, "%s = %s", key, value ? value : "");
    char header[96];
    std::snprintf(header, sizeof header, "[%s]", section);

    std::string bytes;
    bool missing = false;
    if (!launcher::read_file_contents(path, &bytes, &missing) && !missing) {
        // The file is there but unreadable: writing now would replace the
        // user's whole configuration by this single key.
        std::fprintf(stderr, "[launcher] %s cannot be read; %s.%s not written\n", path, section, key);
        return;
    }
    std::vector<IniLine> lines = split_lines(bytes);
    auto append = [&lines](const std::string& text) {
        if (!lines.empty() && lines.back().eol.empty()) lines.back().eol = "\n";
        lines.push_back({text, "\n"});
    };

    if (lines.empty()) {
        append(header);
        append(entry);
    } else {
        size_t open = lines.size();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (is_header(lines[i].text) && equals_ignoring_case(header_name(lines[i].text), section)) {
                open = i;
                break;
            }
        }
        if (open == lines.size()) {
            if (!lines.back().text.empty()) append("");
            append(header);
            append(entry);
        } else {
            size_t end = open + 1;
            while (end < lines.size() && !is_header(lines[end].text)) ++end;
            size_t match = end;
            for (size_t i = open + 1; i < end && match == end; ++i) {
                const size_t at = skip_blanks(lines[i].text, 0);
                if (at < lines[i].text.size() && lines[i].text[at] == '#') continue;
                if (key_at(lines[i].text, at, key)) match = i;
            }
            for (size_t i = open + 1; i < end && match == end; ++i) {
                size_t at = skip_blanks(lines[i].text, 0);
                if (at < lines[i].text.size() && lines[i].text[at] == '#')
                    at = skip_blanks(lines[i].text, at + 1);
                if (key_at(lines[i].text, at, key)) match = i;
            }
            if (match != end) {
                lines[match].text = entry;
                if (lines[match].eol.empty()) lines[match].eol = "\n";
            } else {
                size_t after = open;
                for (size_t i = open + 1; i < end; ++i)
                    if (!is_blank(lines[i].text)) after = i;
                if (lines[after].eol.empty()) lines[after].eol = "\n";
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after + 1), IniLine{entry, "\n"});
            }
        }
    }

    std::string out;
    for (const IniLine& line : lines) out += line.text + line.eol;
    if (!launcher::replace_file_contents(path, out))
        std::fprintf(stderr, "[launcher] could not write %s\n", path);
}
