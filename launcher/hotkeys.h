// Session hotkeys as the launcher shows and edits them: the [KeyMap] section of
// config.ini, read into the model's hotkey labels and written one key at a time.
#pragma once

#include <cstdint>

#include "launcher/bind_records_min.h"

constexpr int kLauncherHotkeyCount = 18;
// [KeyMap] key of each hotkey, and its default text ("" = none). The defaults
// are display texts only; they are never written into config.ini.
extern const char* const kHotkeyKey[kLauncherHotkeyCount];
extern const char* const kHotkeyDef[kLauncherHotkeyCount];

// Fills hotkey_label from the defaults, then from every [KeyMap] section of
// the config file (null or empty path: "config.ini").
void launcher_hotkeys_load_labels(LauncherModel* model, const char* config_path);

// Binds hotkey index (0-17) to the key code with the held modifiers; key code
// 0 clears it ("None"). Writes config.ini [KeyMap] and updates the label.
void launcher_binds_set_hotkey(LauncherModel* model, unsigned index, int32_t keycode, uint16_t keymod);

// The [KeyMap] value for a key code and modifier state: "Ctrl+", "Alt+",
// "Shift+" in that order, then SDL's key name; "None" for 0 or a nameless key.
void launcher_hotkey_value(int32_t keycode, uint16_t keymod, char* out, int size);

// The first button of player 1 whose key is the key of hotkey index (0-17),
// or -1. Only a hotkey that is a key alone counts: pressing it also holds
// that button in the game. A hotkey with Ctrl, Alt or Shift is a chord of
// its own (Alt+Return beside Start on Return is the default).
int launcher_hotkey_shared_button(const LauncherModel* model, int index);
