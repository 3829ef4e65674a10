// gba::GbaBios: the BIOS image.
#pragma once

#include <cstdint>

#include "debug/snapshot.h"

namespace gba {

class GbaBios {
public:
};

}  // namespace gba
