// Session diagnostics: one JSON file per suspend and one at exit in the
// "diagnostics" folder below the working directory, the eight newest kept.
// Written only for games that supply a touch handler or a diagnostics hook,
// and only while TARNWICK_SESSION_DIAGNOSTICS is on.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

struct RunOptions;

inline constexpr const char* kDiagnosticsFolder = "diagnostics";
inline constexpr size_t kDiagnosticsKept = 8;

// reason: "exit", "background" or "terminating".
void write_session_diagnostics(const RunOptions& options, const char* reason, uint64_t frame);

// The run options of the running session, for the callers that do not hold
// them (the suspend sequence). Null clears.
void set_session_diagnostics_options(const RunOptions* options);
// write_session_diagnostics with the registered options; nothing when none.
void write_session_diagnostics(const char* reason, uint64_t frame);

// The touch layer's diagnostics object (status, events, gestures and key
// synthesis). Until the touch layer registers its source the member is null.
using TouchDiagnosticsSource = std::string (*)();
void set_touch_diagnostics_source(TouchDiagnosticsSource source);

}  // namespace tarnwick
