#include "session/widescreen_session.h"

#include <cstdlib>

#include "debug/ws_probe.h"
#include "gba/widescreen_hooks.h"

namespace tarnwick {

namespace {

const char* env_path(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

}  // namespace

void arm_widescreen_probes() {
    ws_provenance_init_from_env();
}

void write_widescreen_dumps() {
    if (ws_provenance_armed()) {
        if (const char* path = env_path("TARNWICK_WS_PROBE_DUMP"))
            ws_provenance_dump(path, static_cast<int>(g_ws_extra));
    }
}

}  // namespace tarnwick
