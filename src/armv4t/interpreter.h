// The reference interpreter: executes one decoded ARMv4T instruction against
// its own CPU state over an abstract bus and reports the cycles it costs. It
// keeps no state and touches no globals; exception entry is left to the
// caller (a SWI is handed back, undefined encodings are reported).
#pragma once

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

// Architectural (packed) form: N 31, Z 30, C 29, V 28, I 7, F 6, T 5, mode 0-4.
uint32_t cpsr_pack(CPSR s);
// Loads the packed fields into s; its unused bits keep their value.
void cpsr_unpack(CPSR& s, uint32_t packed);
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
