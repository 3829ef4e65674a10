/*
 * Holds two key codes for each Game Boy button in one shared table and mirrors them in the
 * runner's preferences file. The first call that needs the table fills it with the defaults, lays
 * the file's lines over them and clears codes held twice; later calls use it as it stands until it
 * is initialised again or forgotten. A change updates the table first and then rewrites the file.
 * Load and rewrite share one SettingsFile, so a file that could not be read is refused at the
 * write, while the change still holds in memory.
 */
#include "launcher/gb_binds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/store_text.h"

namespace st = launcher::store_text;

// The index is the button number of the calls and the row in kGbDefaults, so both tables must keep
// the same order. The text becomes part of the file's keys: a new spelling would leave saved lines
// unmatched.
const char* const kGbActionName[kGbButtons] = {"up", "down", "left", "right", "a", "b", "start", "select"};

namespace {

// Up/W, Down/S, Left/A, Right/D, Z/J, X/K, Return, Backspace/Right Shift.
constexpr int32_t kGbDefaults[kGbButtons][2] = {{82, 26}, {81, 22}, {80, 4}, {79, 7},
                                                {29, 13}, {27, 14}, {40, 0}, {42, 229}};

int32_t s_gb_binds[kGbButtons][2];
bool s_gb_binds_init = false;
// The preferences file as the last open found it.
launcher::SettingsFile s_file;

std::string key_of(int button, int slot) {
    char key[48];
    std::snprintf(key, sizeof key, "keyboard.%s.%d", kGbActionName[button], slot);
    return key;
}

void load_defaults() {
    std::memcpy(s_gb_binds, kGbDefaults, sizeof s_gb_binds);
}

void read_file(const char* path) {
    std::string bytes;
    if (!s_file.load(path, &bytes, "[launcher]", "default Game Boy keys in use")) return;
    auto take = [&](std::string line) {
        size_t b = 0;
        while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) ++b;
        line = line.substr(b);
        if (line.empty() || line[0] == '#' || line[0] == ';') return;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return;
        std::string key = line.substr(0, eq);
        while (!key.empty() && std::strchr(" \t\r\n\v\f", key.back())) key.pop_back();
        std::string value = line.substr(eq + 1);
        size_t v = 0;
        while (v < value.size() && (value[v] == ' ' || value[v] == '\t')) ++v;
        value = value.substr(v);
        while (!value.empty() && std::strchr(" \t\r\n\v\f", value.back())) value.pop_back();
        for (int btn = 0; btn < kGbButtons; ++btn)
            for (int s = 0; s < 2; ++s) {
                // A value of neither form leaves the slot as it was. "key:" with no digits after
                // it gives 0 from atoi, which unbinds the slot.
                if (key != key_of(btn, s)) continue;
                if (value.compare(0, 4, "key:") == 0)
                    s_gb_binds[btn][s] = std::atoi(value.c_str() + 4);
                else if (value == "none")
                    s_gb_binds[btn][s] = 0;
            }
    };
    // A line over 255 bytes is parsed in pieces, each as a line of its own: 300 bytes give pieces
    // of 255 and 45, exactly 255 give one.
    for (const std::string& line : st::lines_of(bytes))
        for (size_t at = 0;; at += 255) {
            take(line.substr(at, 255));
            if (at + 255 >= line.size()) break;
        }
}

// For every code held by more than one slot one slot keeps it: a user's
// choice (not the slot's own default) first, then a primary slot, then the
// earlier button.
void remove_duplicates() {
    for (int b = 0; b < kGbButtons; ++b)
        for (int s = 0; s < 2; ++s) {
            const int32_t code = s_gb_binds[b][s];
            if (code == 0) continue;
            int keep_b = -1, keep_s = -1, keep_rank = 99;
            for (int ob = 0; ob < kGbButtons; ++ob)
                for (int os = 0; os < 2; ++os) {
                    if (s_gb_binds[ob][os] != code) continue;
                    // The lowest rank wins: 0 or 1 for a chosen key, 2 or 3 for a slot's own
                    // default. If the file gives b.0 the code 29, the default of a.0, then b.0
                    // ranks 0 and a.0 ranks 2, so b.0 keeps 29 and a.0 becomes 0.
                    const int rank = (code == kGbDefaults[ob][os] ? 2 : 0) + os;
                    if (rank < keep_rank) keep_rank = rank, keep_b = ob, keep_s = os;
                }
            for (int ob = 0; ob < kGbButtons; ++ob)
                for (int os = 0; os < 2; ++os)
                    if (s_gb_binds[ob][os] == code && (ob != keep_b || os != keep_s)) s_gb_binds[ob][os] = 0;
        }
}

bool is_key_line(const std::string& line, const std::string& key) {
    size_t b = 0;
    while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) ++b;
    if (line.compare(b, key.size(), key) != 0) return false;
    size_t at = b + key.size();
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    return at < line.size() && line[at] == '=';
}

// The runner's file with the 16 keyboard lines replaced or appended.
std::string with_keys(const std::string& bytes) {
    std::vector<std::string> lines = st::lines_of(bytes);
    for (int b = 0; b < kGbButtons; ++b)
        for (int s = 0; s < 2; ++s) {
            const std::string key = key_of(b, s);
            // An empty slot is written as "none" and not left out, since without a line the next
            // load would bring its default back.
            const std::string line =
                s_gb_binds[b][s] ? key + "=key:" + std::to_string(s_gb_binds[b][s]) : key + "=none";
            bool replaced = false;
            for (std::string& l : lines)
                if (is_key_line(l, key)) {
                    l = line;
                    replaced = true;
                    break;
                }
            if (!replaced) lines.push_back(line);
        }
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

void write_file(const char* path) {
    if (!path) return;
    std::string why;
    if (s_file.rewrite(path, with_keys, &why) != launcher::Rewrite::written)
        std::fprintf(stderr, "[launcher] Game Boy keys not saved: %s\n", why.c_str());
}

void ensure_open(const char* path) {
    if (!s_gb_binds_init) vel_gb_binds_init(path);
}

}  // namespace

void vel_gb_binds_init(const char* path) {
    // Drops a refusal kept from an earlier load first; a null path loads nothing and would leave
    // it in place.
    s_file.forget();
    load_defaults();
    if (path) read_file(path);
    remove_duplicates();
    s_gb_binds_init = true;
}

int32_t vel_gb_binds_get_slot(const char* path, unsigned button, unsigned slot) {
    ensure_open(path);
    return (button < kGbButtons && slot < 2) ? s_gb_binds[button][slot] : 0;
}

int32_t vel_gb_binds_get(const char* path, unsigned button) {
    return vel_gb_binds_get_slot(path, button, 0);
}

void vel_gb_binds_set_slot(const char* path, unsigned button, unsigned slot, int32_t code) {
    ensure_open(path);
    // The cast makes a negative code huge (-1 becomes 4294967295), so one comparison limits codes
    // to 0 to 511. A refused call changes and writes nothing.
    if (slot >= 2 || static_cast<uint32_t>(code) >= 512 || button >= kGbButtons) return;
    // The key is taken from its other slot before it is stored, which keeps a code in one slot. 0
    // is exempt, as many slots may be empty.
    if (code != 0)
        for (int b = 0; b < kGbButtons; ++b)
            for (int s = 0; s < 2; ++s)
                if (s_gb_binds[b][s] == code &&
                    (b != static_cast<int>(button) || s != static_cast<int>(slot)))
                    s_gb_binds[b][s] = 0;
    s_gb_binds[button][slot] = code;
    write_file(path);
}

void vel_gb_binds_set(const char* path, unsigned button, int32_t code) {
    vel_gb_binds_set_slot(path, button, 0, code);
}

void vel_gb_binds_reset(const char* path) {
    ensure_open(path);
    // No duplicate pass is needed here: the defaults hold no code twice.
    load_defaults();
    write_file(path);
}

void vel_gb_binds_forget_for_testing() {
    s_gb_binds_init = false;
    s_file.forget();
}
