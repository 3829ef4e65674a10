/*
 * Keeps N64 input bindings in two separate stores. The first is a file-wide table for the keyboard
 * and one shared pad, saved in input.cfg: the first use fills it with defaults and lays the file
 * over them, and each set or reset writes the whole file again. The second has a layout for each
 * controller GUID and is left to the vel_pad_binds functions, which get this file's names and
 * defaults through kN64PadSpec. Once the table is loaded, the path passed to a set or reset only
 * says where to write; vel_n64_binds_init reads again.
 */
#include "launcher/n64_binds.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/store_text.h"

namespace st = launcher::store_text;

// The position here is the input number, and the default tables, kN64PadFields and kN64PadDefaults
// follow the same order, so a new input must go in at the same place in all of them. These names
// are also the keys in input.cfg: after a renaming, saved lines with the old name are ignored.
const char* const kN64InputKey[kN64Inputs] = {
    "A", "B",    "Z",      "START",  "DPAD_UP", "DPAD_DOWN", "DPAD_LEFT",  "DPAD_RIGHT", "L",
    "R", "C_UP", "C_DOWN", "C_LEFT", "C_RIGHT", "STICK_UP",  "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT"};

namespace {

// kind is an index into kKindName; code is the scancode, button number or axis number that belongs
// to it.
struct Bind {
    int kind;
    int code;
};
constexpr Bind kNone = {0, -1};

// [input][slot]
constexpr Bind kN64DefaultsKb[kN64Inputs][2] = {
    {{1, 27}, kNone}, {{1, 29}, kNone}, {{1, 225}, {1, 44}}, {{1, 40}, {1, 88}}, {{1, 82}, kNone},
    {{1, 81}, kNone}, {{1, 80}, kNone}, {{1, 79}, kNone},    {{1, 20}, kNone},   {{1, 8}, kNone},
    {{1, 12}, kNone}, {{1, 14}, kNone}, {{1, 13}, kNone},    {{1, 15}, kNone},   {{1, 26}, kNone},
    {{1, 22}, kNone}, {{1, 4}, kNone},  {{1, 7}, kNone}};
// Z takes both triggers, {3, 4} and {3, 5}, which vel_n64_binds_label shows as LT and RT. C_UP is
// {4, 3}, axis 3 in the minus direction, shown as R-Stick Up.
constexpr Bind kN64DefaultsPad[kN64Inputs][2] = {
    {{2, 0}, kNone},  {{2, 1}, kNone},  {{3, 4}, {3, 5}}, {{2, 6}, kNone}, {{2, 11}, kNone},
    {{2, 12}, kNone}, {{2, 13}, kNone}, {{2, 14}, kNone}, {{2, 9}, kNone}, {{2, 10}, kNone},
    {{4, 3}, kNone},  {{3, 3}, kNone},  {{4, 2}, kNone},  {{3, 2}, kNone}, {{4, 1}, kNone},
    {{3, 1}, kNone},  {{4, 0}, kNone},  {{3, 0}, kNone}};

const char* const kN64PadFields[kN64Inputs] = {
    "a", "b",    "z",      "start",  "dpad_up", "dpad_down", "dpad_left",  "dpad_right", "l",
    "r", "c_up", "c_down", "c_left", "c_right", "stick_up",  "stick_down", "stick_left", "stick_right"};
// The same layout as text for the per-controller store, with + or - for the half of an axis. Z has
// a single source here, the left trigger, unlike in kN64DefaultsPad.
const char* const kN64PadDefaults[kN64Inputs] = {
    "a",       "b",       "lefttrigger+", "start",         "dpup",    "dpdown",
    "dpleft",  "dpright", "leftshoulder", "rightshoulder", "righty-", "righty+",
    "rightx-", "rightx+", "lefty-",       "lefty+",        "leftx-",  "leftx+"};

constexpr char kN64PadHeader[] =
    "; Arenaforge input mapping. An N64 input is active when its listed source is\n"
    "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
    "; joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "; Keyboard binds are NOT here \xE2\x80\x94 they stay in the runners' own input.cfg.\n"
    "\n";

constexpr char kCfgHeader[] =
    "# Arenaforge input bindings - managed by the launcher's\n"
    "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
    "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
    "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n";

const char* const kDeviceName[2] = {"kb", "pad"};
// The position is the kind number, and the words are those used in input.cfg, so reordering them
// would change what saved files mean.
const char* const kKindName[8] = {"none",  "key",    "button",   "axis+",
                                  "axis-", "joybtn", "joyaxis+", "joyaxis-"};

// Indexed by device (0 keyboard, 1 pad), input and slot.
Bind s_binds[2][kN64Inputs][2];
bool s_init = false;
// input.cfg as the last load found it: one that could not be read is never
// written over.
launcher::SettingsFile s_file;

const char* file_of(const char* path) {
    return (path && *path) ? path : "input.cfg";
}

void load_defaults(int device) {
    for (int i = 0; i < kN64Inputs; ++i)
        for (int s = 0; s < 2; ++s)
            s_binds[device][i][s] = device == 0 ? kN64DefaultsKb[i][s] : kN64DefaultsPad[i][s];
}

void write_file(const char* path) {
    std::string out = kCfgHeader;
    char line[128];
    for (int d = 0; d < 2; ++d)
        for (int i = 0; i < kN64Inputs; ++i)
            for (int s = 0; s < 2; ++s) {
                const Bind b = s_binds[d][i][s];
                if (b.kind == 0) continue;
                char field[32];
                // A kind outside 1 to 7 is written as none, which keeps the index within
                // kKindName.
                if (b.kind >= 1 && b.kind <= 7)
                    std::snprintf(field, sizeof field, "%s:%d", kKindName[b.kind], b.code);
                else
                    std::snprintf(field, sizeof field, "none");
                std::snprintf(line, sizeof line, "%s.%s.%d=%s\n", kDeviceName[d], kN64InputKey[i], s, field);
                out += line;
            }
    std::string why;
    // A failed write is only reported; the table keeps the new bindings for this run.
    if (s_file.rewrite(file_of(path), out, &why) != launcher::Rewrite::written)
        std::fprintf(stderr, "[launcher] N64 bindings not saved: %s\n", why.c_str());
}

// A whole decimal number (optional sign), nothing else.
bool parse_int(const std::string& text, int* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // With "12x" strtol stops at the x, so the text is refused and *out is left alone.
    if (*end != '\0' || end == text.c_str()) return false;
    *out = static_cast<int>(v);
    return true;
}

void read_line(const std::string& line) {
    // Nothing is trimmed in here: "kb.A.0 = key:27" is ignored, because the slot text "0 " is not
    // a whole number.
    if (line.empty() || line[0] == '#') return;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    const std::string key = line.substr(0, eq);
    // The first and the last dot cut the key: pad.C_UP.1 gives pad, C_UP and 1. With a single dot
    // both positions are equal and the line is ignored.
    const size_t d1 = key.find('.');
    const size_t d2 = key.rfind('.');
    if (d1 == std::string::npos || d1 == d2) return;
    const std::string dev = key.substr(0, d1);
    const int device = dev == "kb" ? 0 : dev == "pad" ? 1 : -1;
    if (device < 0) return;
    const std::string name = key.substr(d1 + 1, d2 - d1 - 1);
    int input = -1;
    for (int i = 0; i < kN64Inputs; ++i)
        if (name == kN64InputKey[i]) input = i;
    int slot = -1;
    if (input < 0 || !parse_int(key.substr(d2 + 1), &slot) || slot < 0 || slot > 1) return;
    const std::string value = line.substr(eq + 1);
    Bind b = kNone;
    if (value != "none") {
        const size_t colon = value.find(':');
        if (colon == std::string::npos) return;
        const std::string kind = value.substr(0, colon);
        int k = -1;
        // The search starts at 1, so a value such as none:5 is refused. A refused value leaves the
        // slot as it was, with its default or what an earlier line gave it.
        for (int i = 1; i < 8; ++i)
            if (kind == kKindName[i]) k = i;
        int code = 0;
        if (k < 0 || !parse_int(value.substr(colon + 1), &code)) return;
        b = {k, code};
    }
    s_binds[device][input][slot] = b;
    // A line for slot 0 also empties slot 1, or a default would linger there: kb.Z.0=key:225 alone
    // removes the default key 44 from slot 1. Slot 1 lines must therefore come after slot 0, the
    // order in which write_file puts them.
    if (slot == 0) s_binds[device][input][1] = kNone;
}

void ensure_loaded(const char* path) {
    if (!s_init) vel_n64_binds_init(path);
}

bool in_range(int device, int input, int slot) {
    return device >= 0 && device < 2 && input >= 0 && input < kN64Inputs && slot >= 0 && slot < 2;
}

}  // namespace

// The per-controller functions at the end of the file pass this to vel_pad_binds; it points into
// the tables above, which live as long as the program.
const PadBindSpec kN64PadSpec = {kN64PadFields, kN64PadDefaults, kN64Inputs, 4, 15, 0,
                                 kN64PadHeader, nullptr,         4};

void vel_n64_binds_init(const char* path) {
    // The defaults go in before the file is read, so an input the file does not mention keeps its
    // default.
    load_defaults(0);
    load_defaults(1);
    // Set before the read, so after a failed one the defaults stay in use and ensure_loaded does
    // not try again.
    s_init = true;
    std::string bytes;
    if (!s_file.load(file_of(path), &bytes, "[launcher]", "default N64 bindings in use")) return;
    for (const std::string& line : st::lines_of(bytes))
        for (size_t at = 0;; at += 255) {
            // A long line is taken in pieces of 255 characters, each read as a line of its own:
            // 600 characters give 255, 255 and 90.
            std::string piece = line.substr(at, 255);
            while (!piece.empty() && (piece.back() == '\r' || piece.back() == '\n')) piece.pop_back();
            read_line(piece);
            // Ends the loop before at can pass the end of the line, where substr would throw. A
            // line of exactly 255 characters gives one piece.
            if (at + 255 >= line.size()) break;
        }
}

void vel_n64_binds_get(const char* path, int device, int input, int slot, int* kind, int* code) {
    // The outputs are set to unbound first, so a device, input or slot out of range reads as kind
    // 0 and code -1. Either pointer may be null.
    if (kind) *kind = 0;
    if (code) *code = -1;
    if (!in_range(device, input, slot)) return;
    ensure_loaded(path);
    if (kind) *kind = s_binds[device][input][slot].kind;
    if (code) *code = s_binds[device][input][slot].code;
}

void vel_n64_binds_set(const char* path, int device, int input, int slot, int kind, int code) {
    if (!in_range(device, input, slot)) return;
    // The load has to come before the new value is stored; done later, it would replace the value
    // with the default or the saved binding.
    ensure_loaded(path);
    s_binds[device][input][slot] = {kind, code};
    write_file(path);
}

void vel_n64_binds_reset_device(const char* path, int device) {
    if (device < 0 || device > 1) return;
    // write_file writes both devices, so the saved bindings of the other one must be in the table
    // before this one is reset.
    ensure_loaded(path);
    load_defaults(device);
    write_file(path);
}

void vel_n64_binds_label(int kind, int code, char* out, size_t size) {
    if (!out || size == 0) return;
    // The position is SDL's game controller button number, so the default {2, 6} for START reads
    // Start.
    static const char* const kButtons[15] = {"A",     "B",        "X",          "Y",          "Back",
                                             "Guide", "Start",    "L3",         "R3",         "LB",
                                             "RB",    "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right"};
    static const char* const kAxisPlus[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right",
                                             "R-Stick Down",  "LT",           "RT"};
    // The triggers have the same name in both directions, as only the sticks need the two told
    // apart.
    static const char* const kAxisMinus[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left",
                                              "R-Stick Up",   "LT",         "RT"};
    switch (kind) {
        case 1: {
            const char* name = (code > 0 && code < SDL_NUM_SCANCODES)
                                   ? SDL_GetScancodeName(static_cast<SDL_Scancode>(code))
                                   : nullptr;
            // SDL returns an empty name for a scancode it has no name for. Such a key, or one out
            // of SDL's range, is shown by number, as in "Key 600".
            if (name && *name)
                std::snprintf(out, size, "%s", name);
            else
                std::snprintf(out, size, "Key %d", code);
            break;
        }
        case 2:
            std::snprintf(out, size, "%s", (code >= 0 && code < 15) ? kButtons[code] : "Button");
            break;
        case 3:
            std::snprintf(out, size, "%s", (code >= 0 && code < 6) ? kAxisPlus[code] : "Axis+");
            break;
        case 4:
            std::snprintf(out, size, "%s", (code >= 0 && code < 6) ? kAxisMinus[code] : "Axis-");
            break;
        // Kinds 5 to 7 are shown by number alone, without a name table.
        case 5:
            std::snprintf(out, size, "Btn %d", code);
            break;
        case 6:
            std::snprintf(out, size, "Axis %d+", code);
            break;
        case 7:
            std::snprintf(out, size, "Axis %d-", code);
            break;
        // Kind 0 and unknown kinds show an em dash, spelled out as its UTF-8 bytes.
        default:
            std::snprintf(out, size, "\xE2\x80\x94");
            break;
    }
}

// The per-controller layouts go into input.ini, whose path is derived from that of input.cfg; a
// null or empty path counts as input.cfg here as well.
void vel_n64_pad_binds_path(const char* cfg_path, char* out, int size) {
    vel_pad_binds_sibling_path(file_of(cfg_path), "input.ini", out, size);
}

// The old bindings stay in s_binds, but the next get, set or reset loads defaults and file over
// them.
void vel_n64_binds_forget_for_testing() {
    s_init = false;
    s_file.forget();
}

// This and the functions below only add kN64PadSpec to the call. None of them touches s_binds, so
// resetting a controller's layout here leaves the shared pad bindings as they are.
void vel_n64_pad_binds_init(const char* path) {
    vel_pad_binds_init(&kN64PadSpec, path);
}
// What arrives in out is the text of vel_pad_binds_label for this input.
void vel_n64_pad_binds_source(const char* path, const char* guid, int input, char* out, int size) {
    vel_pad_binds_label(&kN64PadSpec, path, guid, input, out, size);
}
// The direction is an argument of its own here, while the shared table has it within the kind, 3
// for plus and 4 for minus.
void vel_n64_pad_binds_set(const char* path, const char* guid, int input, int kind, int code, int direction) {
    vel_pad_binds_set(&kN64PadSpec, path, guid, input, kind, code, direction);
}
void vel_n64_pad_binds_reset(const char* path, const char* guid) {
    vel_pad_binds_reset(&kN64PadSpec, path, guid);
}
void vel_n64_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone) {
    vel_pad_binds_remember(&kN64PadSpec, path, guid, name, deadzone);
}
void vel_n64_pad_binds_save_profile(const char* path, const char* guid, const char* name, int name_custom,
                                    int deadzone) {
    vel_pad_binds_save_profile(&kN64PadSpec, path, guid, name, name_custom, deadzone);
}
void vel_n64_pad_binds_rename(const char* path, const char* guid, const char* name) {
    vel_pad_binds_rename(&kN64PadSpec, path, guid, name);
}
void vel_n64_pad_binds_delete(const char* path, const char* guid) {
    vel_pad_binds_delete(&kN64PadSpec, path, guid);
}
int vel_n64_pad_binds_known_count(const char* path) {
    return vel_pad_binds_known_count(&kN64PadSpec, path);
}
int vel_n64_pad_binds_known_at(const char* path, int position, char* guid_out, int guid_size, char* name_out,
                               int name_size) {
    return vel_pad_binds_known_at(&kN64PadSpec, path, position, guid_out, guid_size, name_out, name_size);
}
void vel_n64_pad_binds_name(const char* path, const char* guid, char* out, int size) {
    vel_pad_binds_name(&kN64PadSpec, path, guid, out, size);
}
int vel_n64_pad_binds_name_is_custom(const char* path, const char* guid) {
    return vel_pad_binds_name_is_custom(&kN64PadSpec, path, guid);
}
int vel_n64_pad_binds_deadzone(const char* path, const char* guid) {
    return vel_pad_binds_deadzone(&kN64PadSpec, path, guid);
}
