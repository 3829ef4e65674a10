// The game's routing rule for the interpreter, in a file of its own so that
// the benchmarks can install the very hook the program installs.
#include <cstdint>

#include "session/session.h"

extern "C" int qm1_force_interp_hook(uint32_t pc, uint32_t thumb) {
    (void)thumb;
    return (pc >= 0x03000658u && pc <= 0x03001387u) || (pc >= 0x03001400u && pc <= 0x03007FFFu) ||
           (pc >= 0x02000000u && pc <= 0x0203FFFFu);
}
