// Reference semantics of the ARM7TDMI instruction set, one decoded
// instruction at a time. The semantics themselves live in interpreter_core.h
// so that the bridge can run them inlined over its own state; this file is
// the reference interpreter's instance of them.
#include "armv4t/interpreter.h"

#include "armv4t/interpreter_core.h"

namespace armv4t {

int mode_bank(uint32_t mode) {
    return core::bank_of(mode);
}

const char* step_result_name(StepResult r) {
    switch (r) {
        case StepResult::Continue:
            return "Continue";
        case StepResult::Branched:
            return "Branched";
        case StepResult::ExceptionReturn:
            return "ExceptionReturn";
        case StepResult::Swi:
            return "Swi";
        case StepResult::Undefined:
            return "Undefined";
        case StepResult::NotImplemented:
            return "NotImplemented";
    }
    return "?";
}

bool Interpreter::cond_passes(Cond cond, CPSR p) {
    return core::cond_passes(cond, p);
}

uint32_t Interpreter::read_reg(const CPUState& s, uint32_t reg, const Instr& in) {
    return core::read_reg(s, reg, in);
}

uint32_t Interpreter::stm_pc_store_value(const CPUState&, const Instr& in) {
    return core::stm_pc_store_value(in);
}

void Interpreter::enter_irq(CPUState& s, uint32_t return_addr) {
    core::enter_exception(s, 2, core::kModeIrq, return_addr + 4, 0x18);
}

void Interpreter::enter_swi(CPUState& s, uint32_t return_addr) {
    core::enter_exception(s, 3, core::kModeSvc, return_addr, 0x08);
}

StepResult Interpreter::step(CPUState& s, Bus& bus, const Instr& in, uint32_t* cycles) {
    return core::step(s, bus, in, cycles);
}

}  // namespace armv4t
