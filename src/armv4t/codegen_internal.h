// Small text helpers shared by the code generator's source files.
#pragma once

#include <cstdint>
#include <string>

#include "armv4t/arm_codegen.h"
#include "armv4t/instr.h"

namespace armv4t::codegen {

// A 32-bit constant as generated code prints it: "0x%08Xu".
std::string hex_const(uint32_t value);
// "_%08X" of the instruction's address: the suffix of all its temporaries.
std::string suffix(const Instr& in);
// Address of the following instruction.
uint32_t next_pc(const Instr& in);
// Every data-processing operation but the four tests writes a register.
bool writes_result(IrOp op);

// What precedes a runtime_trace_event call: the overlay form tests the trace
// flag inline, the compiled-in form leaves the test to the event routine.
inline const char* trace_guard(FragmentForm form) {
    return form == FragmentForm::CompiledIn ? "" : "if (runtime_trace_enabled()) ";
}

// Test of a mode that has an SPSR (anything but User and System).
inline constexpr const char* kPrivilegedModeTest =
    "((g_cpu.cpsr & 0x1Fu) != 0x10u && (g_cpu.cpsr & 0x1Fu) != 0x1Fu)";

}  // namespace armv4t::codegen
