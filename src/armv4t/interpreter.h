// The reference interpreter: executes one decoded ARMv4T instruction against
// its own CPU state over an abstract bus and reports the cycles it costs. It
// keeps no state and touches no globals; exception entry is left to the
// caller (a SWI is handed back, undefined encodings are reported).
#pragma once

#include <bit>
#include <cstdint>

#include "armv4t/bus.h"
#include "armv4t/instr.h"

namespace armv4t {

// The interpreter's status word. Bits 7 and 13-15 are not used and survive
// every write.
struct CPSR {
    uint16_t n : 1;
    uint16_t z : 1;
    uint16_t c : 1;
    uint16_t v : 1;
    uint16_t i : 1;
    uint16_t f : 1;
    uint16_t t : 1;
    uint16_t unused7 : 1;
    uint16_t mode : 5;
    uint16_t unused13 : 3;
};
static_assert(sizeof(CPSR) == 2, "the status word is 16 bits");
static_assert(std::bit_cast<uint16_t>(CPSR{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}) == 1 &&
                  std::bit_cast<uint16_t>(CPSR{0, 0, 0, 0, 0, 0, 0, 0, 0x1F, 0}) == 0x1F00,
              "status bits are laid out from bit 0 up");

// Architectural (packed) form: N 31, Z 30, C 29, V 28, I 7, F 6, T 5, mode 0-4.
// Both conversions run around every bridged instruction, so they are inline
// and work on the whole status word at once.
inline uint32_t cpsr_pack(CPSR s) {
    const uint32_t w = std::bit_cast<uint16_t>(s);
    return ((w & 0x01u) << 31) | ((w & 0x02u) << 29) | ((w & 0x04u) << 27) | ((w & 0x08u) << 25) |
           ((w & 0x10u) << 3) | ((w & 0x20u) << 1) | ((w & 0x40u) >> 1) | ((w >> 8) & 0x1Fu);
}
// Loads the packed fields into s; its unused bits keep their value.
inline void cpsr_unpack(CPSR& s, uint32_t p) {
    const uint32_t old = std::bit_cast<uint16_t>(s);
    const uint32_t w = (old & 0xE080u) | ((p >> 31) & 0x01u) | ((p >> 29) & 0x02u) | ((p >> 27) & 0x04u) |
                       ((p >> 25) & 0x08u) | ((p >> 3) & 0x10u) | ((p >> 1) & 0x20u) | ((p << 1) & 0x40u) |
                       ((p & 0x1Fu) << 8);
    s = std::bit_cast<CPSR>(static_cast<uint16_t>(w));
}
// Register bank of a mode: FIQ 1, IRQ 2, SVC 3, ABT 4, UND 5, anything else 0.
int mode_bank(uint32_t mode);

struct CPUState {
    uint32_t r[16];  // r[15]: address of the instruction being executed
    CPSR cpsr;
    uint32_t r13_bank[6];
    uint32_t r14_bank[6];
    uint32_t spsr_bank[6];   // packed form
    uint32_t r8_r12_usr[5];  // valid while FIQ mode is current
    uint32_t r8_r12_fiq[5];  // valid while any other mode is current
    uint8_t thumb;           // always equal to cpsr.t
};

enum class StepResult : uint8_t {
    Continue = 0,
    Branched = 1,
    ExceptionReturn = 2,
    Swi = 3,
    Undefined = 4,
    NotImplemented = 5,
};

// "Continue", "Branched", ... as the bridge prints them.
const char* step_result_name(StepResult r);

class Interpreter {
public:
    static StepResult step(CPUState& s, Bus& bus, const Instr& in, uint32_t* cycles);
    static bool cond_passes(Cond cond, CPSR cpsr);
    static uint32_t read_reg(const CPUState& s, uint32_t reg, const Instr& in);
    static void enter_irq(CPUState& s, uint32_t return_addr);
    static void enter_swi(CPUState& s, uint32_t return_addr);
    static uint32_t stm_pc_store_value(const CPUState& s, const Instr& in);
};

}  // namespace armv4t
