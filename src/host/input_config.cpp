/*
 * Turns the text of two ini files into the key codes, hotkeys and assist settings held in the
 * window's Backend, and tests such codes against controller and modifier state. load_input_config
 * drives the reading: read_ini_section walks one section and hands each key and value to a lambda,
 * which looks the key up and converts the value. The name tables and the Backend arrays share
 * their indices, so their orders must agree. A setting absent from the files keeps what Backend
 * already holds, and the last of several equal keys wins.
 */
#include "host/input_config.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "host/host_window.h"

namespace tarnwick {

// Indexed by KEYINPUT bit, like kControllerButtons and Backend::key_scancodes: a match at index 8
// ("r") sets the scancode for bit 8. Reordering one table alone would bind the wrong buttons.
const char* const kBindKeys[10] = {"a", "b", "select", "start", "right", "left", "up", "down", "r", "l"};

// Shares its index with kHotkeyDefaults and Backend::hotkeys: index 2, Turbo, is Tab in both. A
// new name needs the same place in each.
const char* const kHotkeyNames[kHotkeyCount] = {"Fullscreen",    "Pause",       "Turbo",      "WindowBigger",
                                                "WindowSmaller", "VolumeUp",    "VolumeDown", "DisplayPerf",
                                                "SolarBrighter", "SolarDimmer", "SolarLive"};

// The volume keys are the ones the launcher shows as their defaults, so that
// what the launcher says works in the game without a [KeyMap] line.
const char* const kHotkeyDefaults[kHotkeyCount] = {"Alt+Return", "Shift+P", "Tab", "",   "",  "Keypad +",
                                                   "Keypad -",   "F",       "",    "",   ""};

const SDL_GameControllerButton kControllerButtons[10] = {
    SDL_CONTROLLER_BUTTON_A,           SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,       SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_UP,     SDL_CONTROLLER_BUTTON_DPAD_DOWN,  SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER};

namespace {

bool equals_ignoring_case(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

struct Alias {
    const char* name;
    int scancode;
};

// Spellings tried after SDL's own names, such as rshift for Right Shift (229). They must be lower
// case, because resolve_key_name lowers the value before comparing.
constexpr Alias kKeyAliases[] = {
    {"esc", 41},     {"escape", 41},    {"tab", 43},       {"enter", 40},  {"return", 40},
    {"space", 44},   {"backspace", 42}, {"backslash", 49}, {"lctrl", 224}, {"rctrl", 228},
    {"lshift", 225}, {"rshift", 229},   {"lalt", 226},     {"ralt", 230},
};

// The leading decimal number of a value, with an optional sign; 0 when the
// value does not begin with one.
int leading_int(const std::string& value) {
    return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
}

}  // namespace

// Calls visit for each key=value line of the section in file order, duplicates included; a section
// that appears twice is visited both times. A missing file is skipped silently, which leaves the
// caller's settings alone.
void read_ini_section(const std::string& path, const char* section,
                      const std::function<void(const std::string& key, const std::string& value)>& visit) {
    // Regular files only: a pipe at this name would wait for a writer.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    if (!S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "host_window: %s is not a regular file; ignored\n", path.c_str());
        return;
    }
    std::ifstream in(path);
    if (!in) return;
    bool in_section = false;
    int line_number = 0;
    std::string raw;
    // Whole lines of any length: a long comment must not split into a
    // second line read as a setting.
    while (std::getline(in, raw)) {
        ++line_number;
        size_t b = 0;
        while (b < raw.size() && (raw[b] == ' ' || raw[b] == '\t')) ++b;
        // Dropping \r lets files with Windows line ends parse. The test for '\0' is needed because
        // strchr also finds the terminator of its set, so a NUL byte would otherwise count as
        // blank.
        size_t len = raw.size();
        while (len > b && std::strchr("\t\n\r ", raw[len - 1]) && raw[len - 1] != '\0') --len;
        const std::string line = raw.substr(b, len - b);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']', 1);
            // For "[KeyMap]" close is 7, so 6 characters are taken. Without a closing bracket the
            // rest of the line is the name.
            const std::string name = line.substr(1, close != std::string::npos ? close - 1 : line.size() - 1);
            in_section = equals_ignoring_case(name, section);
            continue;
        }
        if (!in_section) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "host_window: %s:%d: line without '=' in [%s] skipped: %s\n", path.c_str(),
                         line_number, section, line.c_str());
            continue;
        }
        std::string key = line.substr(0, eq);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        size_t v = eq + 1;
        while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
        std::string value = line.substr(v);
        // A '#' ends the value anywhere, so "F # full" gives "F" once the blanks are trimmed. A
        // ';' inside a value is kept.
        const size_t hash = value.find('#');
        if (hash != std::string::npos) value.erase(hash);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        visit(key, value);
    }
}

// Modifier prefixes are case-sensitive and may come in any order: "Ctrl+Shift+P" gives mods 0x00C3
// and leaves "P" for SDL to look up. An unknown key name drops the modifiers too, so the result is
// plainly unbound.
HotkeyBinding parse_hotkey(const char* text) {
    if (!text || !*text) return {};
    uint16_t mods = 0;
    const char* p = text;
    for (;;) {
        if (std::strncmp(p, "Ctrl+", 5) == 0) {
            mods |= 0x00C0;
            p += 5;
        } else if (std::strncmp(p, "Alt+", 4) == 0) {
            mods |= 0x0300;
            p += 4;
        } else if (std::strncmp(p, "Shift+", 6) == 0) {
            mods |= 0x0003;
            p += 6;
        } else {
            break;
        }
    }
    const SDL_Keycode key = SDL_GetKeyFromName(p);
    if (key == SDLK_UNKNOWN) return {};
    return {static_cast<int32_t>(key), mods};
}

// Gives a scancode, a physical key position, while parse_hotkey gives a keycode, which follows the
// keyboard layout; the two must not be mixed. 0 means the name was empty or unknown.
int resolve_key_name(const std::string& value) {
    if (value.empty()) return 0;
    const SDL_Scancode sc = SDL_GetScancodeFromName(value.c_str());
    if (sc != SDL_SCANCODE_UNKNOWN) return static_cast<int>(sc);
    std::string lower = value;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Alias& a : kKeyAliases) {
        if (lower == a.name) return a.scancode;
    }
    return 0;
}

// Codes 1 to 21 are SDL button numbers plus one, so 0 never reads as pressed. Codes 100 to 111
// give six axes two directions each, odd for positive: 109 is axis (109 - 100) / 2 = 4, the left
// trigger, above 15999. That threshold is about half of an axis's 32767, so slight stick drift
// does not count.
bool assist_pad_down(SDL_GameController* controller, int code) {
    if (!controller || !SDL_GameControllerGetAttached(controller)) return false;
    if (code >= 1 && code <= 21) {
        return SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(code - 1)) != 0;
    }
    if (code >= 100 && code <= 111) {
        const int value =
            SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>((code - 100) / 2));
        return (code & 1) ? value > 15999 : value < -15999;
    }
    return false;
}

// Compares groups, not single bits: left Ctrl alone (0x0040) satisfies 0x00C0. A group that is
// held but not wanted also fails the match, so Shift+F does not fire a plain F. Caps Lock and Num
// Lock lie outside the masks.
bool modifier_groups_match(uint16_t held, uint16_t wanted) {
    for (uint16_t group : {uint16_t{0x00C0}, uint16_t{0x0300}, uint16_t{0x0003}}) {
        if (((held & group) != 0) != ((wanted & group) != 0)) return false;
    }
    return true;
}

void HostWindow::load_input_config(const char* dir, bool assist_tools, int fast_forward_multiplier) {
    if (!is_open_ || !backend_ || !dir) return;
    Backend& b = *backend_;
    // The arguments are only a starting point: [Launcher] is read last and can override both.
    b.assist_tools_enabled = assist_tools;
    b.fast_forward_multiplier = std::clamp(fast_forward_multiplier, 2, 10);
    const std::string base = std::string(dir) + "/";

    const std::string keybinds = base + "keybinds.ini";
    const std::string config = base + "config.ini";
    read_ini_section(keybinds, "player1", [&](const std::string& key, const std::string& value) {
        for (int bit = 0; bit < 10; ++bit) {
            if (!equals_ignoring_case(key, kBindKeys[bit])) continue;
            // Stored even when the result is 0, so an empty value unbinds the key without a
            // message.
            b.key_scancodes[bit] = resolve_key_name(value);
            if (b.key_scancodes[bit] == 0 && !value.empty()) {
                std::fprintf(stderr, "host_window: %s: unknown key name \"%s\" for %s; the key is unbound\n",
                             keybinds.c_str(), value.c_str(), kBindKeys[bit]);
            }
        }
    });
    read_ini_section(config, "KeyMap", [&](const std::string& key, const std::string& value) {
        for (int i = 0; i < kHotkeyCount; ++i) {
            if (!equals_ignoring_case(key, kHotkeyNames[i])) continue;
            b.hotkeys[i] = parse_hotkey(value.c_str());
            if (b.hotkeys[i].key == 0 && !value.empty() && !equals_ignoring_case(value, "None")) {
                std::fprintf(stderr, "host_window: %s: unknown hotkey \"%s\" for %s; the hotkey is unbound\n",
                             config.c_str(), value.c_str(), kHotkeyNames[i]);
            }
        }
    });
    read_ini_section(config, "Launcher", [&](const std::string& key, const std::string& value) {
        const bool assist_key = key.size() > 7 && equals_ignoring_case(key.substr(0, 7), "assist_");
        if (assist_key && !value.empty() && !std::isdigit(static_cast<unsigned char>(value[0])) &&
            value[0] != '-' && value[0] != '+') {
            std::fprintf(stderr, "host_window: %s: %s=\"%s\" is not a number; 0 is used\n", config.c_str(),
                         key.c_str(), value.c_str());
        }
        if (equals_ignoring_case(key, "assist_tools")) {
            b.assist_tools_enabled = leading_int(value) != 0;
        } else if (equals_ignoring_case(key, "assist_fast_forward_multiplier")) {
            b.fast_forward_multiplier = std::clamp(leading_int(value), 2, 10);
        } else if (equals_ignoring_case(key, "assist_rewind_key")) {
            // Assist keys are given as scancode numbers, not names: 30 is the 1 key. The pad
            // settings below use the numbering that assist_pad_down decodes.
            b.assist_rewind_key = leading_int(value);
        } else if (equals_ignoring_case(key, "assist_fast_key")) {
            b.assist_fast_key = leading_int(value);
        } else if (equals_ignoring_case(key, "assist_rewind_pad")) {
            b.assist_rewind_pad = leading_int(value);
        } else if (equals_ignoring_case(key, "assist_fast_pad")) {
            b.assist_fast_pad = leading_int(value);
        }
    });
}

}  // namespace tarnwick
