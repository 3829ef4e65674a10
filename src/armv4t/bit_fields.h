// Bit-field and rotate helpers shared by the ARM and Thumb decoders and the
// interpreter.
#pragma once

#include <cstdint>

namespace armv4t {

// n bits of w from bit lo up.
inline constexpr uint32_t bits(uint32_t w, int lo, int n) {
    return (w >> lo) & ((1u << n) - 1u);
}

inline constexpr bool bit(uint32_t w, int b) {
    return ((w >> b) & 1u) != 0;
}

// Rotate right by n modulo 32.
inline constexpr uint32_t ror32(uint32_t v, uint32_t n) {
    n &= 31;
    return n == 0 ? v : (v >> n) | (v << (32 - n));
}

}  // namespace armv4t
