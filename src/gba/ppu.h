// gba::GbaPpu: the picture processor.
#pragma once

#include <cstdint>

#include "debug/snapshot.h"

namespace gba {

class GbaPpu {
public:
};

}  // namespace gba
