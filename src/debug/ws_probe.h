// Tilemap-provenance probe for widening the picture: watches the game's
// block-drawing routine, remembers which world position each of the 1,024
// tilemap ring entries received last, and writes a report at exit on whether
// the ring could supply the tiles a wider view needs. Armed only when the
// environment names the routine's guest address; it never changes the machine.
#pragma once

#include <cstdint>

namespace tarnwick {

// Arms the probe from TARNWICK_WS_PROBE_* (nothing when already armed or
// when no routine address is given).
void ws_provenance_init_from_env();
bool ws_provenance_armed();
// Writes the report; extra_px is the wider side margin of the view.
bool ws_provenance_dump(const char* path, int extra_px);

}  // namespace tarnwick

// The function-entry hook the probe installs.
void ws_prov_fn_entry_hook(uint32_t entry_pc);
