// Which code serves the guest BIOS in this build. With the user's BIOS given
// at build time the recompiled fragments are the low-level BIOS (and the
// fallback of the high-level one); without it the BIOS dispatch table is
// empty and the interpreter bridge runs the BIOS image.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

// Rows of the compiled-in BIOS dispatch table (0 without native BIOS code).
uint32_t bios_native_rows();

// The start-up line's value: "recompiled (818 native fragments)" or
// "interpreted (no native BIOS fragments in this build)".
std::string bios_code_text();

// The coverage report's value: "recompiled" or "interpreted", after
// "high-level+" when the high-level services come first.
std::string bios_mode_tag(bool high_level);

}  // namespace tarnwick
