/*
 * Keeps the launcher's hotkey labels in step with the [KeyMap] section of the config file. Loading
 * starts from the built-in texts and lays the file's values over them; setting a hotkey turns an
 * SDL key code and its modifiers into text, writes that through launcher_ini_kv_write and then
 * refreshes the label. The shared-button test turns a label back into a key, so key names have to
 * stay as SDL spells them. One index, 0 to 17, addresses the key names, the defaults and the
 * model's labels alike.
 */
#include "launcher/hotkeys.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/bind_dispatch.h"
#include "launcher/file_replace.h"
#include "launcher/ini_kv_write.h"
#include "launcher/store_text.h"

// The position is the hotkey's index, so an entry may only move together with its default in
// kHotkeyDef: TurboToggle is 17 and pairs with "F9".
const char* const kHotkeyKey[kLauncherHotkeyCount] = {
    "Fullscreen",    "Reset",     "Pause",      "PauseDimmed",   "Turbo",          "WindowBigger",
    "WindowSmaller", "VolumeUp",  "VolumeDown", "DisplayPerf",   "ToggleRenderer", "SolarBrighter",
    "SolarDimmer",   "SolarLive", "Rewind",     "SaveStateMenu", "OpenLauncher",   "TurboToggle"};

const char* const kHotkeyDef[kLauncherHotkeyCount] = {"Alt+Return", "Ctrl+R",   "Shift+P", "P", "Tab", "", "",
                                                      "Keypad +",   "Keypad -", "F",       "R", "",    "", "",
                                                      "F8",         "F7",       "Ctrl+L",  "F9"};

namespace {

// Labels hold at most 31 characters; longer texts are cut.
void copy_label(char (&dst)[32], const char* src) {
    const size_t n = std::min(std::strlen(src), sizeof dst - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

using launcher::store_text::equals_ignoring_case;

// Each end has its own character set, and an empty set leaves that end alone. Text made only of
// front characters comes back empty.
std::string trim(const std::string& s, const char* front, const char* back) {
    const size_t b = s.find_first_not_of(front);
    if (b == std::string::npos) return "";
    std::string out = s.substr(b);
    const size_t e = out.find_last_not_of(back);
    out.erase(e == std::string::npos ? 0 : e + 1);
    return out;
}

const char* config_file(const char* path) {
    return (path && *path) ? path : "config.ini";
}

}  // namespace

void launcher_hotkeys_load_labels(LauncherModel* model, const char* config_path) {
    if (!model) return;
    // Defaults go in first, so a hotkey the file does not name, or a file that cannot be read,
    // still leaves a label.
    for (int i = 0; i < kLauncherHotkeyCount; ++i) copy_label(model->hotkey_label[i], kHotkeyDef[i]);
    std::string bytes;
    if (!launcher::read_settings_file(config_file(config_path), &bytes, "[launcher]",
                                      "the default hotkeys are shown"))
        return;
    bool in_keymap = false;
    size_t start = 0;
    // With <=, an empty file or one ending in a newline yields one last empty line, which is
    // skipped; a last line without a newline ends at the file's size.
    while (start <= bytes.size()) {
        size_t nl = bytes.find('\n', start);
        if (nl == std::string::npos) nl = bytes.size();
        const std::string line = trim(bytes.substr(start, nl - start), " \t", "\t\r ");
        start = nl + 1;
        if (line.empty() || line[0] == '#') continue;
        // Each header sets the flag anew, which is how several [KeyMap] sections count. An
        // unclosed "[KeyMap" takes the rest of the line as its name.
        if (line[0] == '[') {
            const size_t close = line.find(']');
            in_keymap = equals_ignoring_case(
                line.substr(1, close == std::string::npos ? std::string::npos : close - 1), "KeyMap");
            continue;
        }
        if (!in_keymap) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trim(line.substr(0, eq), "", " \t");
        std::string value = trim(line.substr(eq + 1), " \t", "");
        // A trailing comment is cut before the second trim: "F8 # back" becomes "F8 " and then
        // "F8".
        const size_t hash = value.find('#');
        if (hash != std::string::npos) value.erase(hash);
        value = trim(value, "", " \t");
        // A key that comes again overwrites the label, so the last one in the file is shown.
        for (int i = 0; i < kLauncherHotkeyCount; ++i) {
            if (!equals_ignoring_case(key, kHotkeyKey[i])) continue;
            const bool unbound = value.empty() || equals_ignoring_case(value, "None") ||
                                 equals_ignoring_case(value, "(unbound)");
            copy_label(model->hotkey_label[i], unbound ? "(unbound)" : value.c_str());
        }
    }
}

void launcher_hotkey_value(int32_t keycode, uint16_t keymod, char* out, int size) {
    if (!out || size <= 0) return;
    std::string text;
    if (keycode != 0) {
        if (keymod & (KMOD_LCTRL | KMOD_RCTRL)) text += "Ctrl+";
        if (keymod & (KMOD_LALT | KMOD_RALT)) text += "Alt+";
        if (keymod & (KMOD_LSHIFT | KMOD_RSHIFT)) text += "Shift+";
        const char* name = SDL_GetKeyName(static_cast<SDL_Keycode>(keycode));
        // Without a key name the collected modifiers are dropped too, so a bare "Ctrl+" is never
        // returned.
        if (name && *name)
            text += name;
        else
            text.clear();
    }
    if (text.empty()) text = "None";
    std::snprintf(out, static_cast<size_t>(size), "%.63s", text.c_str());
}

void launcher_binds_set_hotkey(LauncherModel* model, unsigned index, int32_t keycode, uint16_t keymod) {
    if (!model || index >= static_cast<unsigned>(kLauncherHotkeyCount)) return;
    char value[64];
    launcher_hotkey_value(keycode, keymod, value, sizeof value);
    launcher_ini_kv_write(config_file(g_launcher_config_path), "KeyMap", kHotkeyKey[index], value);
    // The file holds "None" where the label says "(unbound)", the same translation the loader
    // makes. The label changes even when the write failed, since the writer returns no result.
    copy_label(model->hotkey_label[index], std::strcmp(value, "None") == 0 ? "(unbound)" : value);
}

int launcher_hotkey_shared_button(const LauncherModel* model, int index) {
    if (!model || index < 0 || index >= kLauncherHotkeyCount || !model->profile) return -1;
    const char* label = model->hotkey_label[index];
    if (!label[0] || std::strcmp(label, "(unbound)") == 0) return -1;
    for (const char* prefix : {"Ctrl+", "Alt+", "Shift+"}) {
        if (std::strncmp(label, prefix, std::strlen(prefix)) == 0) return -1;
    }
    // The hotkey names a key (the game compares key codes), a button names
    // the key's place (a scancode): through the keyboard layout, or by name
    // where SDL has no layout loaded yet.
    const SDL_Keycode key = SDL_GetKeyFromName(label);
    SDL_Scancode code = key != SDLK_UNKNOWN ? SDL_GetScancodeFromKey(key) : SDL_SCANCODE_UNKNOWN;
    if (code == SDL_SCANCODE_UNKNOWN) code = SDL_GetScancodeFromName(label);
    if (code == SDL_SCANCODE_UNKNOWN) return -1;
    // At most 24 buttons are compared, whatever the profile claims; bind_label[0] is player 1's
    // row.
    const int buttons = std::min(model->profile->button_count, 24);
    for (int b = 0; b < buttons; ++b) {
        const char* bound = model->bind_label[0][b];
        if (bound[0] && SDL_GetScancodeFromName(bound) == code) return b;
    }
    return -1;
}
