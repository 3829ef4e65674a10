// World-tile sidecar for widening the picture: a cache of background tilemap
// entries addressed by world tile position (64 x 32 per layer for BG1-BG3),
// filled from the game's own block draws or by calling its block-drawing
// routine for off-screen blocks with time frozen, and served to the widened
// renderer for the side margins. Armed only from the environment.
#pragma once

#include <cstdint>

namespace tarnwick {

extern uint64_t g_prov_calls;
extern uint64_t g_prov_hits;

// Arms the sidecar from TARNWICK_WS_SIDECAR and TARNWICK_WS_SC_*.
void ws_sidecar_init_from_env();
bool ws_sidecar_enabled();
bool ws_sidecar_active_mode();
// Passive fill: copies the entries the game drew into the cache.
void ws_sidecar_sync_frame();
// Active fill: draws the margin blocks around the camera into scratch maps.
void ws_sidecar_active_fill();
// The cached entry of layer (1-3) at a screen position relative to the
// 240 x 160 area; 1 when one was found.
int ws_sidecar_tilemap_entry(int layer, int x, int y, uint16_t* out);
// The verification report; extra_px is the wider side margin of the view.
bool ws_sidecar_dump(const char* path, int extra_px);

}  // namespace tarnwick

void ws_sidecar_fn_entry_hook(uint32_t entry_pc);
int ws_sidecar_provider_adapter(uint32_t layer, int x, int y, uint16_t* out);
