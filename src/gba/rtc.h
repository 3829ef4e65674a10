// gba::GbaRtc: the cartridge real-time clock.
#pragma once

#include <cstdint>

#include "debug/snapshot.h"

namespace gba {

class GbaRtc {
public:
};

}  // namespace gba
