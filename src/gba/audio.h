// gba::GbaAudio: the sound unit.
#pragma once

#include <cstdint>

#include "debug/snapshot.h"

namespace gba {

class GbaAudio {
public:
};

}  // namespace gba
