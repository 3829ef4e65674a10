/*
 * Keeps the NES keyboard keys, the Zapper switches and the camera keys in one set of statics
 * backed by an INI file. Opening fills the statics with defaults, lets the parser lay the file's
 * values over them, then adds camera keys the file does not name or, if there is no file, writes a
 * new one. Getters answer from the statics. Setters change the static first and then rewrite the
 * key in the file, so a failed write is logged while the new value stays in use. The open flag
 * does not remember a path, so a later call with another path does not reload.
 */
#include "launcher/nes_binds.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "launcher/ini_kv_write.h"
#include "launcher/store_text.h"

namespace st = launcher::store_text;

// The position is the row number used by the public calls and by both default tables, so these
// arrays must be reordered together. Row 4, for example, is "a".
const char* const kNesKbKeyName[kNesRows] = {"up", "down", "left", "right", "a", "b", "start", "select"};
// The index is shared with the camera defaults, the binds and the seen flags. The parser lowers a
// key before comparing it, so these names must stay lower case.
const char* const kNesCameraKeyName[kNesCameraKeys] = {
    "look_up", "look_down", "look_left",      "look_right",    "roll_left", "roll_right",
    "zoom_in", "zoom_out",  "sprite_smaller", "sprite_larger", "reset",     "toggle"};

namespace {

// Up, Down, Left, Right, Z, X, Return, Backslash / W, S, A, D, K, L, Backslash, Right Shift.
constexpr int32_t kNesDefaultsP1[kNesRows] = {82, 81, 80, 79, 29, 27, 40, 49};
constexpr int32_t kNesDefaultsP2[kNesRows] = {26, 22, 4, 7, 14, 15, 49, 229};
// Keypad 8, 2, 4, 6, 7, 9, +, -, 1, 3, 5, 0.
constexpr int32_t kNesCameraDefaults[kNesCameraKeys] = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};
// The order in which a new file lists a player's rows.
constexpr int kRunnerOrder[kNesRows] = {4, 5, 7, 6, 0, 1, 2, 3};

// Extra spellings accepted when the file is read. Values are written back through st::key_name, so
// an alias is not necessarily the spelling that a later write leaves.
constexpr st::KeyAlias kAliases[] = {{"enter", 40},     {"return", 40},  {"tab", 43},    {"space", 44},
                                     {"lshift", 225},   {"rshift", 229}, {"lctrl", 224}, {"rctrl", 228},
                                     {"backslash", 49}, {"escape", 41},  {"esc", 41},    {"backspace", 42}};

// Key codes by zero-based player and row. Players 3 and 4 have no default keys and start with 0 in
// each row.
int32_t s_nes_binds[kNesPlayers][kNesRows];
int s_nes_zapper_mouse = 1;
int s_nes_zapper_crosshair = 1;
int32_t s_nes_camera_binds[kNesCameraKeys];
// Tells a camera key that the file names from one that merely holds its default, so that opening
// adds just the absent ones.
bool s_nes_camera_seen[kNesCameraKeys];
bool s_nes_binds_init = false;

// Loading and rewriting both resolve the path here, so a null path reads and writes the same file.
const char* file_of(const char* path) {
    return (path && *path) ? path : "keybinds.ini";
}
// The file as the last open found it: one that could not be read is never
// written over.
launcher::SettingsFile s_file;

// Sets one key of the file, as the INI key writer does.
void write_value(const char* path, const char* section, const char* key, const char* value) {
    std::string why;
    // The edit is a function of the old text that rewrite passes in, not of a copy kept here, so
    // it changes one key in whatever text it is given.
    const auto make = [&](const std::string& old) { return launcher_ini_with_key(old, section, key, value); };
    if (s_file.rewrite(file_of(path), make, &why) != launcher::Rewrite::written)
        std::fprintf(stderr, "[launcher] %s.%s not written: %s\n", section, key, why.c_str());
}

// Changes memory only; the caller checks the player number and does the writing.
void reset_player(int p) {
    for (int r = 0; r < kNesRows; ++r)
        s_nes_binds[p][r] = p == 0 ? kNesDefaultsP1[r] : p == 1 ? kNesDefaultsP2[r] : 0;
}

// Writes the values now in the statics, so the defaults must be set before the call. Only players
// 1 and 2 get a section here; rows of players 3 and 4 reach the file through write_row.
void write_new_file(const char* path) {
    std::string out =
        "# NES Controller Keybinds\n"
        "# Edit key names to customize. Use SDL key names.\n"
        "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
        "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n"
        "\n";
    char line[160];
    for (int p = 0; p < 2; ++p) {
        std::snprintf(line, sizeof line, "[player%d]\n", p + 1);
        out += line;
        // The order holds row numbers: 4, 5, 7, 6 come out as a, b, select, start, followed by the
        // four directions.
        for (int r : kRunnerOrder) {
            std::snprintf(line, sizeof line, "%s = %s\n", kNesKbKeyName[r],
                          st::key_name(s_nes_binds[p][r], false).c_str());
            out += line;
        }
        out += "\n";
    }
    out +=
        "[zapper]\n"
        "# Mouse as the Zapper light gun (default on for Zapper games):\n"
        "# left click = trigger, mouse position = aim.  Set false to disable.\n";
    std::snprintf(line, sizeof line, "mouse = %s\n", s_nes_zapper_mouse ? "true" : "false");
    out += line;
    out += "# Show a crosshair at the aim point (and hide the OS cursor).\n";
    std::snprintf(line, sizeof line, "crosshair = %s\n\n", s_nes_zapper_crosshair ? "true" : "false");
    out += line;
    out +=
        "[camera]\n"
        "# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n";
    for (int i = 0; i < kNesCameraKeys; ++i) {
        std::snprintf(line, sizeof line, "%s = %s\n", kNesCameraKeyName[i],
                      st::key_name(s_nes_camera_binds[i], false).c_str());
        out += line;
    }
    out +=
        "\n"
        "# Gamepad bindings (SDL game-controller button names).\n"
        "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
        "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
        "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
        "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
        "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n"
        "\n";
    // These sections are fixed text for the runner. The parser here skips them, because it knows
    // no section of that name.
    for (int g = 1; g <= 2; ++g) {
        std::snprintf(line, sizeof line, "[gamepad%d]\n", g);
        out += line;
        out +=
            "a = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
            "right = dpright\ndeadzone = 16000\nanalog = true\n\n";
    }
    std::string why;
    if (s_file.rewrite(file_of(path), out, &why) != launcher::Rewrite::written)
        std::fprintf(stderr, "[launcher] NES key bindings not saved: %s\n", why.c_str());
}

enum class Section { None, Player, Zapper, Camera };

// Lays the file over what the statics already hold: a key that is absent keeps its value, and of
// two equal keys the later one wins.
void load(const std::string& bytes) {
    Section section = Section::None;
    int player = 0;
    auto take = [&](const std::string& raw) {
        const std::string line = st::strip(raw);
        // Only whole-line comments are dropped. A "#" after a value stays part of that value.
        if (line.empty() || line[0] == '#' || line[0] == ';') return;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // Without a closing bracket the rest of the line is the name, so "[zapper" works like
            // "[zapper]". Section names must match exactly, in lower case.
            const std::string name =
                line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            // Cleared first, so the keys under an unknown section such as [gamepad1] are not taken
            // for those of the section before it.
            section = Section::None;
            for (int p = 0; p < kNesPlayers; ++p)
                if (name == "player" + std::to_string(p + 1)) section = Section::Player, player = p;
            if (name == "zapper") section = Section::Zapper;
            if (name == "camera") section = Section::Camera;
            return;
        }
        const size_t eq = line.find('=');
        if (section == Section::None || eq == std::string::npos) return;
        const std::string key = st::lower(st::strip(line.substr(0, eq)));
        const std::string value = st::strip(line.substr(eq + 1));
        if (section == Section::Player) {
            for (int r = 0; r < kNesRows; ++r)
                if (key == kNesKbKeyName[r])
                    s_nes_binds[player][r] = st::key_code(value, kAliases, std::size(kAliases));
        } else if (section == Section::Zapper) {
            // Any other text, even "on" or nothing at all, turns the switch off; it does not bring
            // back the default.
            const std::string v = st::lower(value.substr(0, 15));
            const int on = (v == "true" || v == "1" || v == "yes") ? 1 : 0;
            if (key == "mouse") s_nes_zapper_mouse = on;
            if (key == "crosshair") s_nes_zapper_crosshair = on;
        } else {
            for (int i = 0; i < kNesCameraKeys; ++i)
                if (key == kNesCameraKeyName[i]) {
                    s_nes_camera_binds[i] = st::key_code(value, kAliases, std::size(kAliases));
                    // Set as soon as the key appears, whatever its value decodes to, so opening
                    // leaves that line alone.
                    s_nes_camera_seen[i] = true;
                }
        }
    };
    // A long line is handled in pieces of 255 characters, each parsed as a line of its own: 300
    // characters give one piece of 255 and one of 45.
    for (const std::string& line : st::lines_of(bytes))
        for (size_t at = 0;; at += 255) {
            take(line.substr(at, 255));
            // Tested after the piece is taken, so an empty line passes once and a line of exactly
            // 255 characters gets no empty second piece.
            if (at + 255 >= line.size()) break;
        }
}

void write_key(const char* path, const char* section, const char* key, int32_t code) {
    write_value(path, section, key, st::key_name(code, false).c_str());
}

// Sections count from one: player index 2 is written under [player3].
void write_row(const char* path, int player, int row) {
    char section[16];
    std::snprintf(section, sizeof section, "player%d", player + 1);
    write_key(path, section, kNesKbKeyName[row], s_nes_binds[player][row]);
}

void ensure_open(const char* path) {
    if (!s_nes_binds_init) vel_nes_binds_init(path);
}

}  // namespace

// May be called again to reread the file, since everything goes back to defaults before the file
// is applied.
void vel_nes_binds_init(const char* path) {
    for (int p = 0; p < kNesPlayers; ++p) reset_player(p);
    s_nes_zapper_mouse = 1;
    s_nes_zapper_crosshair = 1;
    for (int i = 0; i < kNesCameraKeys; ++i) {
        s_nes_camera_binds[i] = kNesCameraDefaults[i];
        s_nes_camera_seen[i] = false;
    }
    // Set before the file is read, so a failed load leaves the defaults in use and is not tried
    // again by each getter.
    s_nes_binds_init = true;
    std::string bytes;
    if (s_file.load(file_of(path), &bytes, "[launcher]", "default NES keys in use")) {
        load(bytes);
        for (int i = 0; i < kNesCameraKeys; ++i)
            if (!s_nes_camera_seen[i]) write_key(path, "camera", kNesCameraKeyName[i], s_nes_camera_binds[i]);
    } else if (s_file.missing()) {
        // Only a file that is not there is made new; one that could not be
        // read is left for the user to put right.
        write_new_file(path);
    }
}

int32_t vel_nes_binds_get(const char* path, int player, int row) {
    ensure_open(path);
    if (player < 0 || player >= kNesPlayers || row < 0 || row >= kNesRows) return 0;
    return s_nes_binds[player][row];
}

// The static must be set before write_row, which takes the code from there. Numbers out of range
// change nothing.
void vel_nes_binds_set(const char* path, int player, int row, int32_t code) {
    ensure_open(path);
    if (player < 0 || player >= kNesPlayers || row < 0 || row >= kNesRows) return;
    s_nes_binds[player][row] = code;
    write_row(path, player, row);
}

// Each row is written on its own. For players 3 and 4 a reset means 0 in each row.
void vel_nes_binds_reset(const char* path, int player) {
    ensure_open(path);
    if (player < 0 || player >= kNesPlayers) return;
    reset_player(player);
    for (int r = 0; r < kNesRows; ++r) write_row(path, player, r);
}

void vel_nes_zapper_get(const char* path, int* mouse, int* crosshair) {
    ensure_open(path);
    if (mouse) *mouse = s_nes_zapper_mouse;
    if (crosshair) *crosshair = s_nes_zapper_crosshair;
}

void vel_nes_zapper_set(const char* path, int mouse, int crosshair) {
    s_nes_zapper_mouse = mouse ? 1 : 0;
    s_nes_zapper_crosshair = crosshair ? 1 : 0;
    write_value(path, "zapper", "mouse", s_nes_zapper_mouse ? "true" : "false");
    write_value(path, "zapper", "crosshair", s_nes_zapper_crosshair ? "true" : "false");
}

int32_t vel_nes_camera_bind_get(const char* path, int index) {
    ensure_open(path);
    return (index >= 0 && index < kNesCameraKeys) ? s_nes_camera_binds[index] : 0;
}

void vel_nes_camera_bind_set(const char* path, int index, int32_t code) {
    ensure_open(path);
    if (index < 0 || index >= kNesCameraKeys) return;
    s_nes_camera_binds[index] = code;
    write_key(path, "camera", kNesCameraKeyName[index], code);
}

void vel_nes_camera_bind_reset(const char* path) {
    ensure_open(path);
    for (int i = 0; i < kNesCameraKeys; ++i) {
        s_nes_camera_binds[i] = kNesCameraDefaults[i];
        write_key(path, "camera", kNesCameraKeyName[i], kNesCameraDefaults[i]);
    }
}

// The statics keep their values for now; the next call that opens the store sets the defaults and
// reads the file again.
void vel_nes_binds_forget_for_testing() {
    s_nes_binds_init = false;
    s_file.forget();
}
