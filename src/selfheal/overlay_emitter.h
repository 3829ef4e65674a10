// The C source of one run-time compiled overlay: one guest function, found by
// discovery from the missed pc, and the functions discovery found right after
// it (overlay_parts), in the fragment template, with the overlay library's
// three exports around them (overlay_abi, overlay_init, func_%08X).
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

// The overlay library ABI that emitted sources report through overlay_abi().
inline constexpr uint32_t kOverlayAbi = 8;

// The most code, in bytes from the missed pc, that one overlay compiles: the
// function found there and those after it that fit.
inline constexpr uint32_t kOverlayJoinBytes = 512;

// The source for the function that starts at `pc` in the given instruction
// set, read from `image` (guest address `base` at its first byte), or an empty
// string when discovery finds no such function. On success `out_end` (when
// given) receives the end of the code compiled: one past the last instruction
// of the last function.
std::string emit_overlay_c(uint32_t pc, bool thumb, const uint8_t* image, uint64_t size, uint32_t base,
                           uint32_t* out_end);

}  // namespace tarnwick
