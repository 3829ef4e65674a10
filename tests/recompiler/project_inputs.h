// The recompiler's two inputs as its tests build them: the project's
// manifest, loaded once, and little-endian stores into an image that starts
// at the ROM base.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "inputs.h"
#include "manifest.h"
#include "shaped_image.h"

namespace qmtest {

// The committed manifest, loaded on the first call; a load that fails is one
// test failure carrying the loader's message, and is not tried again.
inline const tarnwick::recomp::Manifest& project_manifest() {
    static tarnwick::recomp::Manifest m;
    static bool loaded = false;
    if (!loaded) {
        std::string error;
        if (!tarnwick::recomp::load_manifest(std::string(QM_SOURCE_DIR) + "/manifest", &m, &error))
            ADD_FAILURE() << error;
        loaded = true;
    }
    return m;
}

inline void put16(std::vector<uint8_t>& b, uint32_t addr, uint16_t v) {
    tarnwick::recomp::put_le16(b, addr, v);
}

inline void put32(std::vector<uint8_t>& b, uint32_t addr, uint32_t v) {
    tarnwick::recomp::put_le32(b, addr, v);
}

}  // namespace qmtest
