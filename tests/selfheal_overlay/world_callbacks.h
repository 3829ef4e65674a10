// The overlay callback table bound to the code generator tests' world: its
// memory, time, dispatch and trace recorders.
#pragma once

#include "runtime/overlay_dll/overlay_callbacks.h"

GbaOverlayCallbacks test_world_callbacks();
