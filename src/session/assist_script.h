// Assist script (TARNWICK_ASSIST_SCRIPT): fast-forward, quick-save,
// quick-load and rewind actions fired at given host-pump counts, e.g.
// "10:fast_on;40:fast_off;60:save3;90:load3;120:rewind".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

struct AssistScriptEvent {
    enum Kind : int32_t { fast_on = 0, fast_off = 1, save = 2, load = 3, rewind = 4 };
    uint64_t pump = 0;
    int32_t kind = fast_on;
    int32_t slot = 0;
    std::string action;
};

// Parses the script; on failure bad_entry holds the offending entry.
bool parse_assist_script(const std::string& text, std::vector<AssistScriptEvent>& events, std::string& bad_entry);

struct AssistScript {
    std::vector<AssistScriptEvent> events;
    size_t position = 0;
};

// Start-up from the environment: false (after the message) when the script
// is invalid and the program must end with status 1.
bool set_up_assist_script(bool quiet);
// The process's script (empty when none was given).
AssistScript& assist_script();

}  // namespace tarnwick
