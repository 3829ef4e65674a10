// gba::GbaSave: the cartridge save chip.
#pragma once

#include <cstdint>

#include "debug/snapshot.h"

namespace gba {

class GbaSave {
public:
};

}  // namespace gba
