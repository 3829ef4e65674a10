// gba::GbaSolarSensor: the cartridge light sensor.
#pragma once

#include <cstdint>

#include "debug/snapshot.h"

namespace gba {

class GbaSolarSensor {
public:
};

}  // namespace gba
