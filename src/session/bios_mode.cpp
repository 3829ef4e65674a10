/*
 * Derives both BIOS descriptions from one number, the length of the dispatch table, so the
 * start-up text and the report tag switch between recompiled and interpreted at the same point,
 * zero rows.
 */
#include "session/bios_mode.h"

#include "runtime/runtime.h"

namespace tarnwick {

uint32_t bios_native_rows() {
    return kBiosDispatchTableLen;
}

std::string bios_code_text() {
    const uint32_t rows = bios_native_rows();
    if (rows == 0) return "interpreted (no native BIOS fragments in this build)";
    return "recompiled (" + std::to_string(rows) + " native fragments)";
}

std::string bios_mode_tag(bool high_level) {
    const std::string code = bios_native_rows() != 0 ? "recompiled" : "interpreted";
    return high_level ? "high-level+" + code : code;
}

}  // namespace tarnwick
