// gba::GpioPort: the cartridge GPIO port.
#pragma once

#include <cstdint>

#include "debug/snapshot.h"

namespace gba {

class GpioPort {
public:
};

}  // namespace gba
