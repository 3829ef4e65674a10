/*
 * Holds the keyboard bindings of two players in memory, keeps them in keybinds.ini and turns an
 * SDL keyboard state into a button mask. velui_keybinds_init picks the path and merges the file's
 * lines into s_binds, or writes the table out when the file is missing. Setters and resets change
 * memory alone until velui_keybinds_save rewrites the file. A rewrite generates the header and
 * both player sections anew and carries other sections over. Before init the table holds the
 * built-in defaults.
 */
#include "launcher/keybinds_store.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "launcher/file_replace.h"
#include "launcher/store_text.h"

namespace st = launcher::store_text;

namespace {

struct KeybindRow {
    const char* name;
    unsigned row;
};

// Must stay in the order of the kKeybindRow values: velui_keybinds_button_name indexes by
// position, while row_of and file_text go by the row field. Names are lower case because load_file
// lowers the key before the lookup.
constexpr KeybindRow s_buttons[kKeybindRowCount] = {
    {"a", 0},  {"b", 1},    {"x", 2},     {"y", 3},      {"l", 4},   {"r", 5},   {"start", 6}, {"select", 7},
    {"up", 8}, {"down", 9}, {"left", 10}, {"right", 11}, {"l2", 12}, {"r2", 13}, {"l3", 14},   {"r3", 15}};

// SDL scancodes by row, such as 40 (Return) for start and 229 (Right Shift) for select. The final
// two rows, l3 and r3, are 0, which means unbound.
constexpr int32_t s_default_binds[2][kKeybindRowCount] = {
    {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0},
    {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0}};

// The live table. It is one contiguous block, so in the pointer from velui_keybinds_get player 2
// starts at index 16.
int32_t s_binds[2][kKeybindRowCount] = {{27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0},
                                        {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0}};

char s_ini_path[512] = "";

constexpr char kHeader[] =
    "# Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";
// sizeof counts the terminating zero, hence the minus one. A change to the header text needs a new
// number here.
static_assert(sizeof kHeader - 1 == 638, "the keybinds.ini header is 638 bytes");

// Extra spellings for st::key_code; several may share a code, as enter and return do with 40.
constexpr st::KeyAlias kAliases[] = {{"enter", 40},   {"return", 40},    {"tab", 43},     {"space", 44},
                                     {"lshift", 225}, {"backspace", 42}, {"rshift", 229}, {"lctrl", 224},
                                     {"rctrl", 228},  {"backslash", 49}, {"escape", 41},  {"esc", 41}};

int player_index(int player) {
    return player == 2 ? 1 : 0;
}

// Compares exactly, so the key must already be lower case; -1 means no such button.
int row_of(const std::string& key) {
    for (const KeybindRow& r : s_buttons)
        if (key == r.name) return static_cast<int>(r.row);
    return -1;
}

// Sections of the old file other than [player1] and [player2], byte for byte:
// other tools and hand edits may keep their own sections in this file.
std::string foreign_sections(const std::string& old) {
    std::string kept;
    // Starts as false, so text above the first section header is not carried over; file_text
    // writes its own header there.
    bool foreign = false;
    size_t start = 0;
    while (start < old.size()) {
        const size_t nl = old.find('\n', start);
        // The end includes the line break, which keeps the original line endings in the copy.
        const size_t end = nl == std::string::npos ? old.size() : nl + 1;
        const std::string raw = old.substr(start, end - start);
        start = end;
        const std::string line = st::strip(raw);
        if (!line.empty() && line[0] == '[') {
            const size_t close = line.find(']');
            const std::string name =
                line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            // The same case-sensitive test as in load_file: a section called "[Player1]" is not
            // loaded but is kept as foreign.
            foreign = name != "player1" && name != "player2";
        }
        if (foreign) kept += raw;
    }
    // Completes an unfinished last line, so the written file ends with a line break.
    if (!kept.empty() && kept.back() != '\n') kept += '\n';
    return kept;
}

// Passed to s_file.rewrite as the maker of the new content; old is the text being replaced. Names
// are padded to seven columns so that the equals signs line up.
std::string file_text(const std::string& old) {
    std::string out(kHeader);
    char line[128];
    for (int p = 0; p < 2; ++p) {
        std::snprintf(line, sizeof line, "[%s]\n", p == 0 ? "player1" : "player2");
        out += line;
        for (const KeybindRow& r : s_buttons) {
            std::snprintf(line, sizeof line, "%-7s = %s\n", r.name,
                          st::key_name(s_binds[p][r.row], false).c_str());
            out += line;
        }
        out += "\n";
    }
    return out + foreign_sections(old);
}

// Why the last write failed, for the launcher to show; empty after a write.
std::string s_save_error;
// keybinds.ini as the last init found it.
launcher::SettingsFile s_file;

// True when the file was written. Otherwise the reason stays in s_save_error until a later write
// succeeds.
bool write_file() {
    std::string why;
    // A file that is there but could not be read is not replaced: its
    // bindings and other sections are unknown, and the user can still fix it.
    switch (s_file.rewrite(s_ini_path, file_text, &why)) {
        case launcher::Rewrite::written:
            s_save_error.clear();
            std::printf("[Keybinds] Wrote %s\n", s_ini_path);
            return true;
        case launcher::Rewrite::unreadable:
            s_save_error = "Key bindings not saved: " + why + ".";
            break;
        case launcher::Rewrite::failed:
            // A full disk or a read-only folder: the old file stays whole.
            s_save_error = "Key bindings not saved (" + why + "); the file keeps the old ones.";
            break;
    }
    std::fprintf(stderr, "[Keybinds] %s\n", s_save_error.c_str());
    return false;
}

// Merges into the table: buttons the file does not mention keep their present key, and for a
// repeated button the last line counts. A bad line costs that line and no more.
void load_file(const std::string& bytes) {
    int section = -1;  // 0 player1, 1 player2, -1 none
    int line_number = 0;
    for (const std::string& raw : st::lines_of(bytes)) {
        ++line_number;
        const std::string line = st::strip(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            const std::string name =
                line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            section = name == "player1" ? 0 : name == "player2" ? 1 : -1;
            continue;
        }
        // Other sections belong to whoever wrote them: no complaints there.
        if (section < 0) continue;
        // Splits at the first equals sign, so "a = =" gives the value "=".
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "[Keybinds] %s:%d: no '=' in \"%s\"; line skipped\n", s_ini_path,
                         line_number, line.c_str());
            continue;
        }
        const std::string key = st::lower(st::strip(line.substr(0, eq)));
        const std::string value = st::strip(line.substr(eq + 1));
        const int row = row_of(key);
        if (row < 0) {
            std::fprintf(stderr, "[Keybinds] %s:%d: \"%s\" is not a button; line skipped\n", s_ini_path,
                         line_number, key.c_str());
            continue;
        }
        const int32_t code = st::key_code(value, kAliases, std::size(kAliases));
        // Code 0 is a proper result for an empty value or "none"; for other text it means that the
        // name was not recognised.
        if (code == 0 && !value.empty() && st::lower(value) != "none") {
            std::fprintf(stderr, "[Keybinds] %s:%d: unknown key name \"%s\" for %s; the button is unbound\n",
                         s_ini_path, line_number, value.c_str(), key.c_str());
        }
        s_binds[section][row] = code;
    }
}

}  // namespace

void velui_keybinds_init(const char* path_hint) {
    s_ini_path[0] = '\0';
    if (path_hint) {
        const char* slash = std::strrchr(path_hint, '/');
        const char* backslash = std::strrchr(path_hint, '\\');
        // Takes whichever separator comes last, so paths with mixed slashes work.
        const char* sep = (backslash && (!slash || backslash > slash)) ? backslash : slash;
        if (sep) {
            const size_t dir_len = static_cast<size_t>(sep - path_hint) + 1;
            // dir_len includes the separator. At the limit of 498 the 13 bytes of the name with
            // its terminator end at 511, inside the 512-byte buffer. A longer folder falls back to
            // the working directory.
            if (dir_len - 1 + 14 <= 511) {
                std::memcpy(s_ini_path, path_hint, dir_len);
                std::memcpy(s_ini_path + dir_len, "keybinds.ini", 13);
            }
        }
    }
    if (s_ini_path[0] == '\0') std::strcpy(s_ini_path, "keybinds.ini");

    std::string bytes;
    if (!s_file.load(s_ini_path, &bytes, "[Keybinds]", "default keys in use")) {
        // Only a missing file gets the defaults; one that exists but cannot be
        // read (permissions, a folder, a pipe or a device of that name, a
        // huge file) is left for the user to fix.
        if (s_file.missing()) write_file();
        return;
    }
    load_file(bytes);
    std::printf("[Keybinds] Loaded %s\n", s_ini_path);
}

int32_t* velui_keybinds_get() {
    return &s_binds[0][0];
}

unsigned velui_keybinds_button_count() {
    return kKeybindRowCount;
}

const char* velui_keybinds_button_name(unsigned row) {
    return row < kKeybindRowCount ? s_buttons[row].name : "?";
}

int32_t velui_keybinds_get_button(int player, unsigned row) {
    return row < kKeybindRowCount ? s_binds[player_index(player)][row] : 0;
}

// An unknown row is ignored. The code itself is not checked here; velui_keybinds_read_player skips
// codes outside SDL's range.
void velui_keybinds_set_button(int player, unsigned row, int32_t code) {
    if (row < kKeybindRowCount) s_binds[player_index(player)][row] = code;
}

void velui_keybinds_reset_player(int player) {
    std::memcpy(s_binds[player_index(player)], s_default_binds[player_index(player)], sizeof s_binds[0]);
}

bool velui_keybinds_save() {
    if (s_ini_path[0] == '\0') std::strcpy(s_ini_path, "keybinds.ini");
    return write_file();
}

// The pointer refers to the stored string, so copy the text if it has to outlast the next save.
const char* velui_keybinds_save_error() {
    return s_save_error.c_str();
}

// keyboard_state is indexed by scancode and must cover SDL_NUM_SCANCODES entries. With the
// defaults, holding Return finds code 40 in the start row, which is bit 8, and gives 0x100. The
// l2, r2, l3 and r3 rows have no bit.
uint32_t velui_keybinds_read_player(const uint8_t* keyboard_state, int player) {
    if (!keyboard_state) return 0;
    static constexpr unsigned kMaskRows[12] = {kKeybindRowR,      kKeybindRowL,     kKeybindRowX,
                                               kKeybindRowA,      kKeybindRowRight, kKeybindRowLeft,
                                               kKeybindRowDown,   kKeybindRowUp,    kKeybindRowStart,
                                               kKeybindRowSelect, kKeybindRowY,     kKeybindRowB};
    const int32_t* binds = s_binds[player_index(player)];
    uint32_t mask = 0;
    for (unsigned bit = 0; bit < 12; ++bit) {
        const int32_t code = binds[kMaskRows[bit]];
        if (code > 0 && code < SDL_NUM_SCANCODES && keyboard_state[code]) mask |= 1u << bit;
    }
    return mask;
}
