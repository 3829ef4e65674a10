// Reading and patching save-state images in tests: the container's
// little-endian words and the section records after its 52-byte header
// (section count at offset 48; each record a tag, a length, the payload).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qmtest {

inline uint32_t rd32(const std::vector<uint8_t>& v, size_t at) {
    return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | uint32_t(v[at + 3]) << 24;
}
inline void wr32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// Offset of the section record with the given tag, or 0.
inline size_t find_section(const std::vector<uint8_t>& img, const char* tag) {
    size_t at = 52;
    for (uint32_t i = 0; i < rd32(img, 48); ++i) {
        if (std::memcmp(&img[at], tag, 4) == 0) return at;
        at += 8 + rd32(img, at + 4);
    }
    return 0;
}

}  // namespace qmtest
