/*
 * Keeps one key and one pad source per button for each of four Genesis players in shared tables,
 * loaded on first use from the runner's settings file over built-in defaults. Reading follows the
 * section headers to know whose table a line belongs to. A setter changes one entry in memory,
 * then rewrites that player's section alone, working from the file's contents at that moment, so
 * edits made elsewhere in it since the load are kept. SettingsFile remembers a file that could not
 * be read and refuses to replace it, while the tables go on working in memory.
 */
#include "launcher/genesis_binds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/store_text.h"

namespace st = launcher::store_text;

// The order is shared with the default tables below, and the spelling is matched exactly, case
// included, when "key." and "pad." lines are read.
const char* const kGenKeyName[kGenButtons] = {"Up", "Down",  "Left", "Right", "A", "B",
                                              "C",  "Start", "X",    "Y",     "Z", "Mode"};

namespace {

// direction counts for an axis only, as -1 or 1; the defaults, the reader and the setter store 0
// there for the other kinds.
struct PadBind {
    int kind;
    int code;
    int direction;
};

constexpr int32_t kGenDefaultKeyP1[kGenButtons] = {82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
constexpr int32_t kGenDefaultKeyP2[kGenButtons] = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56};
constexpr int kGenDefaultPad[kGenButtons] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};

int32_t s_key[kGenPlayers][kGenButtons];
PadBind s_pad[kGenPlayers][kGenButtons];
bool s_init = false;
// The runner's settings file as the last load found it.
launcher::SettingsFile s_file;

// Load and rewrite both take their path from here, so a null path and "settings.ini" are the same
// file to SettingsFile, which compares path text before it refuses a write.
const char* file_of(const char* path) {
    return (path && *path) ? path : "settings.ini";
}

void defaults(int p) {
    for (int b = 0; b < kGenButtons; ++b) {
        // The first two players have default keys and the others start with none (0), whereas the
        // pad defaults are the same for all four.
        s_key[p][b] = p == 0 ? kGenDefaultKeyP1[b] : p == 1 ? kGenDefaultKeyP2[b] : 0;
        s_pad[p][b] = {1, kGenDefaultPad[b], 0};
    }
}

std::string trim_blanks(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

int button_of(const std::string& name) {
    for (int b = 0; b < kGenButtons; ++b)
        if (name == kGenKeyName[b]) return b;
    return -1;
}

void read_file(const char* path) {
    std::string bytes;
    if (!s_file.load(file_of(path), &bytes, "[launcher]", "default Genesis bindings in use")) return;
    // No player is chosen until a matching header is met, so entries above the first section are
    // ignored.
    int player = -1;
    auto take = [&](std::string line) {
        size_t b = 0;
        while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) ++b;
        line = line.substr(b);
        while (!line.empty() &&
               (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.empty() || line[0] == '#' || line[0] == ';') return;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            if (close == std::string::npos) return;
            const std::string name = line.substr(1, close - 1);
            // Reset before the names are compared, so a section that is not a player's ends the
            // previous one and its entries are not taken as bindings.
            player = -1;
            for (int p = 0; p < kGenPlayers; ++p)
                if (name == "input.p" + std::to_string(p + 1)) player = p;
            return;
        }
        const size_t eq = line.find('=');
        if (player < 0 || eq == std::string::npos) return;
        const std::string key = trim_blanks(line.substr(0, eq));
        const std::string value = trim_blanks(line.substr(eq + 1));
        if (key.compare(0, 4, "key.") == 0) {
            const int btn = button_of(key.substr(4));
            if (btn >= 0) s_key[player][btn] = std::atoi(value.c_str());
        } else if (key.compare(0, 4, "pad.") == 0) {
            const int btn = button_of(key.substr(4));
            if (btn < 0) return;
            PadBind& bind = s_pad[player][btn];
            // Cleared before the value is looked at, so "none" or an unknown form unbinds the
            // button and does not leave its default.
            bind = {0, 0, 0};
            if (value.compare(0, 7, "button:") == 0) {
                bind = {1, std::atoi(value.c_str() + 7), 0};
            } else if (value.compare(0, 5, "axis:") == 0) {
                const size_t last = value.rfind(':');
                // The sign is the character after the last colon: "axis:2:-" gives axis 2,
                // direction -1. In "axis:2" the last colon is followed by the 2, so the direction
                // is 1.
                const bool negative = last + 1 < value.size() && value[last + 1] == '-';
                bind = {2, std::atoi(value.c_str() + 5), negative ? -1 : 1};
            }
        }
    };
    // Lines over 511 bytes are parsed in pieces, each as a line of its own: 600 bytes give 511 and
    // 89. The chosen player lives outside take and so carries over from piece to piece and line to
    // line.
    for (const std::string& line : st::lines_of(bytes))
        for (size_t at = 0;; at += 511) {
            take(line.substr(at, 511));
            if (at + 511 >= line.size()) break;
        }
}

void ensure_loaded(const char* path) {
    if (!s_init) vel_genesis_binds_init(path);
}

std::string pad_text(const PadBind& b) {
    // The longest text is a button or axis with an 11-character negative number, 18 characters and
    // the terminator, so 32 bytes hold any int.
    char text[32];
    if (b.kind == 1)
        std::snprintf(text, sizeof text, "button:%d", b.code);
    else if (b.kind == 2)
        std::snprintf(text, sizeof text, "axis:%d:%c", b.code, b.direction < 0 ? '-' : '+');
    else
        std::snprintf(text, sizeof text, "none");
    return text;
}

// After leading blanks and tabs, the line starts with prefix.
bool starts_after_blanks(const std::string& line, const std::string& prefix) {
    size_t b = 0;
    while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) ++b;
    return line.compare(b, prefix.size(), prefix) == 0;
}

// The line holds key, optional blanks or tabs, then "=".
bool is_key_line(const std::string& line, const std::string& key) {
    if (!starts_after_blanks(line, key)) return false;
    // Only blanks come before the key here and the key starts with none, so find lands on the
    // match just tested.
    size_t at = line.find(key) + key.size();
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    return at < line.size() && line[at] == '=';
}

bool blank(const std::string& s) {
    return s.find_first_not_of(" \t") == std::string::npos;
}

// The runner's file with player p's 24 lines replaced or added.
std::string with_section(const std::string& bytes, int p) {
    std::vector<std::string> lines = st::lines_of(bytes);
    std::vector<std::pair<std::string, std::string>> wanted;  // key, full line
    char line[128];
    for (int b = 0; b < kGenButtons; ++b) {
        std::snprintf(line, sizeof line, "key.%s = %d", kGenKeyName[b], s_key[p][b]);
        wanted.push_back({std::string("key.") + kGenKeyName[b], line});
    }
    for (int b = 0; b < kGenButtons; ++b) {
        std::snprintf(line, sizeof line, "pad.%s = %s", kGenKeyName[b], pad_text(s_pad[p][b]).c_str());
        wanted.push_back({std::string("pad.") + kGenKeyName[b], line});
    }
    char header[32];
    std::snprintf(header, sizeof header, "[input.p%d]", p + 1);
    size_t head = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (starts_after_blanks(lines[i], header)) {
            head = i;
            break;
        }
    if (head == lines.size()) {
        // A blank line sets the new section off from what precedes it, unless the file is empty or
        // already ends in one. A missing file arrives as empty bytes and takes this path too.
        if (!lines.empty() && !lines.back().empty()) lines.push_back("");
        lines.push_back(header);
        for (const auto& w : wanted) lines.push_back(w.second);
    } else {
        size_t end = head + 1;
        while (end < lines.size() && !(lines[end].size() > 0 && lines[end][0] == '[')) ++end;
        for (const auto& w : wanted) {
            bool replaced = false;
            for (size_t i = head + 1; i < end && !replaced; ++i)
                if (is_key_line(lines[i], w.first)) {
                    lines[i] = w.second;
                    replaced = true;
                }
            if (replaced) continue;
            // A new entry goes after the section's last line that is not blank, so the gap before
            // the next header stays. With the header at 0, one entry at 1, a blank at 2 and the
            // next header at 3, last drops from 3 to 2 and the entry is inserted there.
            size_t last = end;
            while (last > head + 1 && blank(lines[last - 1])) --last;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last), w.second);
            // The insertion moved the next header down by one; without this step the last line of
            // the section would fall outside the search for the remaining entries.
            ++end;
        }
    }
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

void write_section(const char* path, int p) {
    std::string why;
    const auto make = [p](const std::string& old) { return with_section(old, p); };
    if (s_file.rewrite(file_of(path), make, &why) != launcher::Rewrite::written)
        std::fprintf(stderr, "[launcher] Genesis bindings not saved: %s\n", why.c_str());
}

bool in_range(int player, int button) {
    return player >= 0 && player < kGenPlayers && button >= 0 && button < kGenButtons;
}

}  // namespace

void vel_genesis_binds_init(const char* path) {
    // Forget comes before the load so that an earlier refusal does not outlive it, and the
    // defaults come before the file because its lines override single entries only.
    s_file.forget();
    for (int p = 0; p < kGenPlayers; ++p) defaults(p);
    read_file(path);
    s_init = true;
}

int32_t vel_genesis_binds_get_key(const char* path, int player, int button) {
    ensure_loaded(path);
    return in_range(player, button) ? s_key[player][button] : 0;
}

void vel_genesis_binds_get_pad(const char* path, int player, int button, int* kind, int* code,
                               int* direction) {
    ensure_loaded(path);
    const PadBind b = in_range(player, button) ? s_pad[player][button] : PadBind{0, 0, 0};
    if (kind) *kind = b.kind;
    if (code) *code = b.code;
    if (direction) *direction = b.direction;
}

void vel_genesis_binds_set_key(const char* path, int player, int button, int32_t code) {
    ensure_loaded(path);
    if (!in_range(player, button)) return;
    // The code is stored as given, and other buttons or players holding the same key keep it.
    s_key[player][button] = code;
    write_section(path, player);
}

void vel_genesis_binds_set_pad(const char* path, int player, int button, int kind, int code, int direction) {
    ensure_loaded(path);
    if (!in_range(player, button)) return;
    // An axis direction is reduced to its sign, with 0 counting as positive: -5 becomes -1 and 0
    // becomes 1. Other kinds drop the direction.
    s_pad[player][button] = {kind, code, kind == 2 ? (direction < 0 ? -1 : 1) : 0};
    write_section(path, player);
}

void vel_genesis_binds_reset(const char* path, int player) {
    ensure_loaded(path);
    if (player < 0 || player >= kGenPlayers) return;
    defaults(player);
    write_section(path, player);
}

void vel_genesis_binds_forget_for_testing() {
    // The tables keep their old values, but the next call finds the flag down and loads everything
    // again.
    s_init = false;
    s_file.forget();
}
