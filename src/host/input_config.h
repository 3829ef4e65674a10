// Input configuration shared by the window's config readers and the event
// pump: the line grammar of config.ini and keybinds.ini, hotkey parsing, the
// fixed controller mapping and the assist pad codes.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>

#include "host/host_window_backend.h"

namespace tarnwick {

// Row names of keybinds.ini [player1], indexed by KEYINPUT bit.
extern const char* const kBindKeys[10];
// Hotkey names of config.ini [KeyMap], in slot order.
extern const char* const kHotkeyNames[kHotkeyCount];
// The default value of each hotkey ("" = unbound).
extern const char* const kHotkeyDefaults[kHotkeyCount];
// SDL game-controller button per KEYINPUT bit (the first controller only).
extern const SDL_GameControllerButton kControllerButtons[10];

// Calls visit(key, value) for every key line of the wanted section of a
// config file, in file order. A missing file visits nothing.
void read_ini_section(const std::string& path, const char* section,
                      const std::function<void(const std::string& key, const std::string& value)>& visit);

HotkeyBinding parse_hotkey(const char* text);
// The scancode a key name in keybinds.ini stands for; 0 when none.
int resolve_key_name(const std::string& value);
// Whether the controller's input named by a pad code is held.
bool assist_pad_down(SDL_GameController* controller, int code);
// Whether the modifier state holds exactly the groups the binding needs.
bool modifier_groups_match(uint16_t held, uint16_t wanted);

}  // namespace tarnwick
