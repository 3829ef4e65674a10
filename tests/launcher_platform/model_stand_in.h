#pragma once

#include <string>

#include "launcher/bind_records_min.h"

struct StandInCalls {
    std::string marks;
    int capture_button = -1;
    int hotkey_index = -1;
};
extern StandInCalls g_stand_in;
