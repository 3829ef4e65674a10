/*
 * Turns the text of an environment variable into a list of timed actions kept in one process-wide
 * AssistScript. set_up_assist_script resets that object, then parse_assist_script cuts the text at
 * semicolons and parse_entry checks each piece against the pump of the one before. Start-up must
 * run first; after that, assist_script hands out the shared object by reference, so changes to its
 * position persist.
 */
#include "session/assist_script.h"

#include <cstdio>
#include <cstdlib>

namespace tarnwick {

namespace {

bool all_digits(const std::string& s) {
    // Nineteen digits at most stay below the 64-bit limit, so strtoull cannot overflow on text
    // accepted here.
    if (s.empty() || s.size() > 19) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool parse_entry(const std::string& entry, uint64_t previous_pump, AssistScriptEvent& e) {
    const size_t colon = entry.find(':');
    if (colon == std::string::npos) return false;
    const std::string pump = entry.substr(0, colon);
    if (!all_digits(pump)) return false;
    e.pump = std::strtoull(pump.c_str(), nullptr, 10);
    // Pumps start at 1 and may repeat but not go back, which leaves the list sorted:
    // "40:rewind;40:save1" passes, "40:rewind;10:save1" does not.
    if (e.pump < 1 || e.pump < previous_pump) return false;
    e.action = entry.substr(colon + 1);
    e.slot = 0;
    if (e.action == "fast_on") {
        e.kind = AssistScriptEvent::fast_on;
    } else if (e.action == "fast_off") {
        e.kind = AssistScriptEvent::fast_off;
    } else if (e.action == "rewind") {
        e.kind = AssistScriptEvent::rewind;
    } else {
        const bool save = e.action.rfind("save", 0) == 0;
        const bool load = e.action.rfind("load", 0) == 0;
        if (!save && !load) return false;
        // Both prefixes have four letters, so "save3" leaves "3". A bare "save" leaves nothing and
        // is refused by all_digits, and "save11" fails the range of 1 to 10.
        const std::string slot = e.action.substr(4);
        if (!all_digits(slot)) return false;
        const unsigned long long n = std::strtoull(slot.c_str(), nullptr, 10);
        if (n < 1 || n > 10) return false;
        e.kind = save ? AssistScriptEvent::save : AssistScriptEvent::load;
        e.slot = static_cast<int32_t>(n);
    }
    return true;
}

AssistScript g_script;

}  // namespace

// On failure the events before the bad entry remain in the list, so the caller has to discard
// them.
bool parse_assist_script(const std::string& text, std::vector<AssistScriptEvent>& events, std::string& bad_entry) {
    events.clear();
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find(';', at);
        // An empty piece between two semicolons is still parsed, and fails for lack of a colon.
        const std::string entry = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        AssistScriptEvent e;
        if (!parse_entry(entry, events.empty() ? 0 : events.back().pump, e)) {
            bad_entry = entry;
            return false;
        }
        events.push_back(e);
        if (end == std::string::npos) break;
        at = end + 1;  // a final ";" ends the list
    }
    return true;
}

bool set_up_assist_script(bool quiet) {
    // Starting afresh also puts position back to 0 if set-up runs again.
    g_script = AssistScript{};
    const char* text = std::getenv("TARNWICK_ASSIST_SCRIPT");
    if (!text || text[0] == '\0') return true;
    std::string bad;
    if (!parse_assist_script(text, g_script.events, bad)) {
        std::fprintf(stderr, "[tarnwick:runtime] invalid Assist script event: %s\n", bad.c_str());
        g_script = AssistScript{};
        return false;
    }
    if (!quiet) {
        std::printf("assist_script=ENABLED events=%zu\n", g_script.events.size());
        std::fflush(stdout);
    }
    return true;
}

AssistScript& assist_script() {
    return g_script;
}

}  // namespace tarnwick
