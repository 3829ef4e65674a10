// Game controllers while the launcher window is open: up to eight SDL game
// controllers kept open as they come and go, with their held buttons, whether
// they are at rest, and gyroscope readings on request.
#pragma once

#include <cstdint>

struct LauncherPadInfo {
    int32_t instance_id;
    char name[64];  // "Gamepad" when SDL has none
    char guid[40];
    int has_gyro;  // a gyroscope reading was taken this poll
    float gyro_z;  // radians per second
};

// Fills up to min(capacity, 8) records with the connected game controllers and
// returns how many; opens new controllers and closes vanished ones.
int launcher_input_poll(LauncherPadInfo* pads, int capacity, int motion);
// Bit n = SDL game-controller button n (0-20) held; 0 for an unknown id.
uint32_t launcher_input_gamepad_button_mask(int32_t instance_id);
// 1 when no button is held and all six axes are within +-7999, or the id is unknown.
int launcher_input_gamepad_at_rest(int32_t instance_id);
void launcher_input_shutdown();
