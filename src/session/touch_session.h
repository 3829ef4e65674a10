// The session's touch set-up: whether the game brings a touch policy, the
// gestures it claims, the pad default and mouse touch emulation, handed to
// the touch hub and the window once it is open.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

class HostWindow;
struct Args;
struct RunOptions;

struct TouchSessionSettings {
    bool game_policy = false;  // the game supplies a touch handler
    uint32_t claims = 0;
    int pad_default = 0;
    bool emulation = false;  // --touch-emulation or TARNWICK_TOUCH_EMULATION
    bool replay_requested = false;
};

TouchSessionSettings touch_session_settings(const Args& a, const RunOptions& o);
// Start-up with a touch policy: the game's claims go to the touch hub and,
// unless quiet, the policy line is printed.
void start_touch_policy(const TouchSessionSettings& t, bool quiet);
// Right after the window opened: the touch configuration and config.ini
// [Touch] from the input configuration folder.
void configure_window_touch(HostWindow& window, const TouchSessionSettings& t, const std::string& config_dir);

}  // namespace tarnwick
