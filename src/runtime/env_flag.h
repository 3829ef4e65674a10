// The on/off rule of the environment switches that every part of the program
// reads: a switch is on when the variable is set, not empty and does not start
// with '0'. Header only, so the host layer uses it without linking the machine.
#pragma once

#include <cstdlib>

namespace tarnwick {

// `value` as the environment gave it (null when the variable is unset).
inline bool env_flag_on(const char* value) {
    return value != nullptr && value[0] != '\0' && value[0] != '0';
}

// The variable `name`, read now.
inline bool env_switch_on(const char* name) {
    return env_flag_on(std::getenv(name));
}

}  // namespace tarnwick
