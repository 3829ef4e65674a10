// gba::GbaAudio: the sound unit: tone, wave and noise channels and the two
// DMA sound FIFOs, mixed to mono 16-bit samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "debug/snapshot.h"

namespace gba {

class GbaAudio {
public:
    void tick(uint32_t cycles) {}
    uint32_t cycles_until_next_sample() const { return 1024; }
    size_t drain_samples(int16_t* out, size_t n) { return 0; }
    void serialize(tarnwick::debug::SnapshotWriter& w) const {}
    void deserialize(tarnwick::debug::SnapshotReader& r) {}
};

}  // namespace gba
