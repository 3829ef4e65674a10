// gba::GbaIo: I/O registers, interrupts, timers, keypad, serial and DMA.
#pragma once

#include <cstdint>

#include "debug/snapshot.h"

namespace gba {

class GbaIo {
public:
};

}  // namespace gba
