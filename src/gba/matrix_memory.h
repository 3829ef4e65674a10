// gba::GbaMatrixMemory: the large-cartridge ROM mapper.
#pragma once

#include <cstdint>

#include "debug/snapshot.h"

namespace gba {

class GbaMatrixMemory {
public:
};

}  // namespace gba
