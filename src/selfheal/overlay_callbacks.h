// The callback table handed to every run-time compiled overlay library.
#pragma once

#include "runtime/overlay_dll/overlay_callbacks.h"

namespace tarnwick {

// Fills every slot with the runtime's variables and functions (ABI 6).
void overlay_fill_callbacks(GbaOverlayCallbacks* cb);

}  // namespace tarnwick
