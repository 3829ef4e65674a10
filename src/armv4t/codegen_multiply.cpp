// Multiplies in plain 32- and 64-bit C. The ARM7TDMI multiplier stops early
// when the upper bytes of the multiplier are all sign (or zero) bits, so its
// cycles depend on a register value and are added at run time.
#include <ostream>
#include <string>

#include "armv4t/arm_codegen.h"
#include "armv4t/codegen_internal.h"

namespace armv4t {

using namespace codegen;

namespace {

// N from bit 63 and Z from the whole 64-bit value; C and V are kept.
std::string long_flag_line(const std::string& x, bool signed_product) {
    // x is pasted in without parentheses, so it has to be a plain variable name. For a signed
    // product the cast makes the shift logical, giving 0 or 1 instead of a copied sign.
    std::string n_test = signed_product ? "if ((uint64_t)" + x + " >> 63) _c |= CPSR_N_BIT; "
                                        : "if (" + x + " >> 63) _c |= CPSR_N_BIT; ";
    // The emitted braces keep _c local, so the block can be repeated within one generated
    // function.
    return "{ uint32_t _c = g_cpu.cpsr & ~(CPSR_N_BIT|CPSR_Z_BIT); " + n_test + "if (" + x +
           " == 0) _c |= CPSR_Z_BIT; " + "g_cpu.cpsr = _c; }";
}

}  // namespace

// Writes the C statements for one multiply to os, or returns false with nothing written when the
// operation is of another kind. Cycles are charged first, because the destination may be the very
// register that decides them. In the long forms rd holds the high word and rn the low word.
bool ArmCodegen::emit_multiply(std::ostream& os, const Instr& in, const char* ind) {
    const std::string s = suffix(in);
    const std::string r = "_r" + s;
    const std::string p = "_p" + s;
    const std::string acc = "_acc" + s;
    const std::string sum = "_sum" + s;
    const std::string cyc = cyc_var_for(in);
    const unsigned rd = in.rd, rn = in.rn, rs = in.rs, rm = in.rm;
    auto line = [&](const std::string& text) { os << ind << text << "\n"; };
    auto reg = [](unsigned n) { return codegen_format("g_cpu.R[%u]", n); };
    // The Thumb MUL multiplies into its destination, which the decoder puts
    // in rm; that register is the one that decides early termination.
    const unsigned m = (in.thumb && in.op == IrOp::MUL) ? rm : rs;

    switch (in.op) {
        case IrOp::MUL:
            // The last two arguments match what the interpreter's multiply passes to
            // mul_wait_cycles: signed early stop, then the base wait count.
            line(cyc + " += runtime_mul_cycles(" + reg(m) + ", 1u, 0u);");
            // The low 32 bits are the same for signed and unsigned operands, so one unsigned
            // product serves both.
            line("uint32_t " + r + " = " + reg(rm) + " * " + reg(rs) + ";");
            line(reg(rd) + " = " + r + ";");
            if (in.set_flags) line("arm_set_nz(" + r + ");");
            return true;
        case IrOp::MLA:
            line(cyc + " += runtime_mul_cycles(" + reg(rs) + ", 1u, 1u);");
            line("uint32_t " + r + " = " + reg(rm) + " * " + reg(rs) + " + " + reg(rn) + ";");
            line(reg(rd) + " = " + r + ";");
            if (in.set_flags) line("arm_set_nz(" + r + ");");
            return true;
        case IrOp::UMULL:
            line(cyc + " += runtime_mul_cycles(" + reg(rs) + ", 0u, 1u);");
            // Widening before the multiply keeps the high word: 0xFFFFFFFF * 2 gives rn =
            // 0xFFFFFFFE and rd = 1.
            line("uint64_t " + p + " = (uint64_t)" + reg(rm) + " * (uint64_t)" + reg(rs) + ";");
            line(reg(rn) + " = (uint32_t)(" + p + " & 0xFFFFFFFFu);");
            line(reg(rd) + " = (uint32_t)(" + p + " >> 32);");
            if (in.set_flags) line(long_flag_line(p, false));
            return true;
        case IrOp::UMLAL:
            line(cyc + " += runtime_mul_cycles(" + reg(rs) + ", 0u, 2u);");
            line("uint64_t " + p + " = (uint64_t)" + reg(rm) + " * (uint64_t)" + reg(rs) + ";");
            // The old rd:rn pair is captured before either half is overwritten. Without the cast,
            // shifting a 32-bit value by 32 would be undefined.
            line("uint64_t " + acc + " = ((uint64_t)" + reg(rd) + " << 32) | " + reg(rn) + ";");
            line("uint64_t " + sum + " = " + acc + " + " + p + ";");
            line(reg(rn) + " = (uint32_t)(" + sum + " & 0xFFFFFFFFu);");
            line(reg(rd) + " = (uint32_t)(" + sum + " >> 32);");
            if (in.set_flags) line(long_flag_line(sum, false));
            return true;
        case IrOp::SMULL:
            line(cyc + " += runtime_mul_cycles(" + reg(rs) + ", 1u, 1u);");
            // Going through int32_t sign-extends each operand: 0xFFFFFFFF * 2 is -2, so rn =
            // 0xFFFFFFFE and rd = 0xFFFFFFFF.
            line("int64_t " + p + " = (int64_t)(int32_t)" + reg(rm) + " * (int64_t)(int32_t)" + reg(rs) +
                 ";");
            line(reg(rn) + " = (uint32_t)((uint64_t)" + p + " & 0xFFFFFFFFu);");
            line(reg(rd) + " = (uint32_t)((uint64_t)" + p + " >> 32);");
            if (in.set_flags) line(long_flag_line(p, true));
            return true;
        case IrOp::SMLAL:
            line(cyc + " += runtime_mul_cycles(" + reg(rs) + ", 1u, 2u);");
            line("int64_t " + p + " = (int64_t)(int32_t)" + reg(rm) + " * (int64_t)(int32_t)" + reg(rs) +
                 ";");
            line("uint64_t " + acc + " = ((uint64_t)" + reg(rd) + " << 32) | " + reg(rn) + ";");
            // Adding as unsigned wraps modulo 2^64 with no signed overflow, and the bits are those
            // of the signed sum.
            line("uint64_t " + sum + " = " + acc + " + (uint64_t)" + p + ";");
            line(reg(rn) + " = (uint32_t)(" + sum + " & 0xFFFFFFFFu);");
            line(reg(rd) + " = (uint32_t)(" + sum + " >> 32);");
            // The sum is already a uint64_t, so the unsigned form of the N test reads its sign bit
            // correctly.
            if (in.set_flags) line(long_flag_line(sum, false));
            return true;
        default:
            return false;
    }
}

}  // namespace armv4t
