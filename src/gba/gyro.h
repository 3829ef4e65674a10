// gba::GbaGyro: the cartridge gyro sensor.
#pragma once

#include <cstdint>

#include "debug/snapshot.h"

namespace gba {

class GbaGyro {
public:
};

}  // namespace gba
