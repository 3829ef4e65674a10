// The session's side of the widescreen diagnostics: arming the probes at
// start-up, feeding the sidecar each new frame, and their reports at exit.
#pragma once

#include <cstdint>

namespace tarnwick {

// The provenance probe, then (with TARNWICK_WS_WIP on) the world-tile sidecar.
void arm_widescreen_probes();
// The reports named by TARNWICK_WS_PROBE_DUMP and TARNWICK_WS_SC_DUMP.
void write_widescreen_dumps();

}  // namespace tarnwick
