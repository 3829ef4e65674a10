// The session's side of the widescreen diagnostics: arming the probes at
// start-up, feeding the sidecar each new frame, and their reports at exit.
#pragma once

#include <cstdint>

namespace tarnwick {

// The provenance probe, then (with TARNWICK_WS_WIP on) the world-tile sidecar.
void arm_widescreen_probes();
// Once per new frame: the sidecar's active fill (for a widened view) or its
// passive fill; *last_frame remembers the frame it saw.
void widescreen_sidecar_step(uint64_t frame, uint32_t view_width, uint64_t* last_frame);
// Before the final picture of a widened view: one more active fill; true
// when the picture must then be rendered afresh.
bool widescreen_final_fill(uint32_t view_width);
// The reports named by TARNWICK_WS_PROBE_DUMP and TARNWICK_WS_SC_DUMP.
void write_widescreen_dumps();

}  // namespace tarnwick
