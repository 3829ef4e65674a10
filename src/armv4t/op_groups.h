// Groups of decoded operations that the interpreter, the code generator and
// the instruction text all test for. IrOp values are fixed, so each group is a
// range of them; this is the one place that knows the ranges.
#pragma once

#include <cstdint>

#include "armv4t/instr.h"

namespace armv4t {

// AND through MVN: the sixteen data-processing operations.
inline constexpr bool is_data_processing(IrOp op) {
    return op >= IrOp::AND && op <= IrOp::MVN;
}

// TST, TEQ, CMP and CMN: data processing that only sets the flags.
inline constexpr bool is_test_op(IrOp op) {
    return op >= IrOp::TST && op <= IrOp::CMN;
}

// LDR through LDRSH: single word, byte and halfword transfers.
inline constexpr bool is_single_transfer(IrOp op) {
    return op >= IrOp::LDR && op <= IrOp::LDRSH;
}

// MUL, MLA and the four long multiplies.
inline constexpr bool is_multiply(IrOp op) {
    return op >= IrOp::MUL && op <= IrOp::SMLAL;
}

inline constexpr bool is_single_load(IrOp op) {
    return op == IrOp::LDR || op == IrOp::LDRB || op == IrOp::LDRH || op == IrOp::LDRSB || op == IrOp::LDRSH;
}

// Bytes a single transfer moves.
inline constexpr uint32_t transfer_bytes(IrOp op) {
    switch (op) {
        case IrOp::LDR:
        case IrOp::STR:
            return 4;
        case IrOp::LDRH:
        case IrOp::STRH:
        case IrOp::LDRSH:
            return 2;
        default:
            return 1;
    }
}

}  // namespace armv4t
