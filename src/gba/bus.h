// gba::GbaBus: the guest memory map and the owner of every device on it
// except the picture processor.
#pragma once

#include <cstdint>

#include "armv4t/bus.h"
#include "gba/audio.h"
#include "gba/bios.h"
#include "gba/gpio.h"
#include "gba/gyro.h"
#include "gba/io.h"
#include "gba/matrix_memory.h"
#include "gba/rtc.h"
#include "gba/save.h"
#include "gba/solar.h"

namespace gba {

class MemoryBus : public armv4t::Bus {};

class GbaBus : public MemoryBus {
public:
};

}  // namespace gba
