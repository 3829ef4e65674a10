/*
 * Arms the widescreen probes from the environment, fills the sidecar as frames pass and writes the
 * requested dumps.
 */
#include "session/widescreen_session.h"

#include <cstdlib>

#include "debug/ws_probe.h"
#include "debug/ws_sidecar.h"
#include "gba/widescreen_hooks.h"
#include "runtime/env_flag.h"

namespace tarnwick {

namespace {

const char* env_path(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

}  // namespace

void arm_widescreen_probes() {
    ws_provenance_init_from_env();
    if (env_switch_on("TARNWICK_WS_WIP")) ws_sidecar_init_from_env();
}

// The frame is marked as seen even when active mode skips the fill at width 240 or less, so
// widening the view later in that frame fills nothing until the next one.
void widescreen_sidecar_step(uint64_t frame, uint32_t view_width, uint64_t* last_frame) {
    if (!ws_sidecar_enabled() || frame == *last_frame) return;
    if (ws_sidecar_active_mode()) {
        if (view_width > 240) ws_sidecar_active_fill();
    } else {
        ws_sidecar_sync_frame();
    }
    *last_frame = frame;
}

bool widescreen_final_fill(uint32_t view_width) {
    if (!ws_sidecar_enabled() || view_width <= 240 || !ws_sidecar_active_mode()) return false;
    ws_sidecar_active_fill();
    return true;
}

// Each report needs both its probe running and a non-empty path; neither depends on the other.
void write_widescreen_dumps() {
    if (ws_provenance_armed()) {
        if (const char* path = env_path("TARNWICK_WS_PROBE_DUMP"))
            ws_provenance_dump(path, static_cast<int>(g_ws_extra));
    }
    if (ws_sidecar_enabled()) {
        if (const char* path = env_path("TARNWICK_WS_SC_DUMP")) ws_sidecar_dump(path, static_cast<int>(g_ws_extra));
    }
}

}  // namespace tarnwick
