// Data-processing lowering: the barrel-shifter operand with its carry, the
// arithmetic in plain 32-bit C, the flag update through the runtime's flag
// helpers, and writes of r15 as indirect jumps or exception returns.
#include <ostream>
#include <string>

#include "armv4t/arm_codegen.h"
#include "armv4t/codegen_internal.h"
#include "armv4t/op_groups.h"

namespace armv4t {

using namespace codegen;

namespace {

// The lowered flexible operand.
struct Op2Code {
    // Whole lines that the caller prints before anything that names value or carry. It stays empty
    // for an ordinary immediate, which needs no temporaries.
    std::string prelude;  // full lines, each starting with the indent
    // A temporary's name or a hex constant, not a compound expression, so callers can paste it
    // several times and next to any operator without adding parentheses or repeating work.
    std::string value;    // C expression of the operand
    // Used by the logical forms that set flags. It can be the text cpsr_c(), which still yields
    // the old carry there because the argument is evaluated before the flag helper runs.
    std::string carry;    // C expression of the shifter carry-out
};

// Declares _rm, _op2 and _co, each with the address suffix, and assigns the last two on each
// emitted path. The caller can therefore use the value and the carry whichever branch the
// generated code takes.
Op2Code lower_register_operand(const Instr& in, const char* ind) {
    const std::string s = suffix(in);
    const std::string rm = "_rm" + s;
    const std::string op2 = "_op2" + s;
    const std::string co = "_co" + s;
    const Op2 o = in.op2;
    std::string p;
    auto line = [&](const std::string& text) { p += ind + text + "\n"; };

    // With the amount in a register, ARM reads r15 one instruction later in
    // the pipeline: pc + 12.
    std::string x;
    if (!in.thumb && o.shift_by_reg && o.rm == 15)
        x = hex_const(in.addr + 12);
    else
        x = ArmCodegen::read_reg_expr(o.rm, in);
    line("uint32_t " + rm + " = " + x + ";");
    line("uint32_t " + op2 + ";");
    line("uint32_t " + co + ";");

    // An amount held in a register is known only at run time, so the range tests are emitted as C.
    // For an encoded amount the case is picked here and a single straight-line form is printed.
    if (o.shift_by_reg) {
        const std::string cnt = "_cnt" + s;
        std::string y;
        if (o.amount_or_rs == 15)
            y = hex_const(in.addr + (in.thumb ? 8u : 12u));
        else
            y = codegen_format("g_cpu.R[%u]", unsigned(o.amount_or_rs));
        // Only the bottom byte of the amount register counts: 0x120 shifts by 0x20, which is 32,
        // and 0x100 shifts by 0.
        line("uint32_t " + cnt + " = (" + y + ") & 0xFFu;");
        // A count of 0 leaves operand and carry as they were. The test has to come first, because
        // the next branch would otherwise shift by 32 - 0 or by 0 - 1, both undefined in C.
        const std::string zero_line =
            "if (" + cnt + " == 0)      { " + op2 + " = " + rm + "; " + co + " = cpsr_c(); }";
        // Counts of 33 to 255 for LSL and LSR push out the whole word and then zeros, so the carry
        // is 0 as well.
        const std::string big_line =
            "else                                { " + op2 + " = 0u; " + co + " = 0u; }";
        switch (o.shift) {
            case LSL:
                line(zero_line);
                // The carry is the last bit pushed out at the top, bit 32 - count. With 0x18000000
                // and a count of 4 the operand is 0x80000000 and the carry is bit 28, which is 1.
                line("else if (" + cnt + " < 32) { " + op2 + " = " + rm + " << " + cnt + "; " + co + " = (" +
                     rm + " >> (32u - " + cnt + ")) & 1u; }");
                // At exactly 32 the last bit out is bit 0. It needs a line of its own because C
                // does not define a 32-bit shift by 32.
                line("else if (" + cnt + " == 32){ " + op2 + " = 0u; " + co + " = " + rm + " & 1u; }");
                line(big_line);
                break;
            case LSR:
                line(zero_line);
                // Going right, the last bit out is bit count - 1: 0x0000000C shifted by 3 gives 1,
                // and the carry is bit 2, which is 1.
                line("else if (" + cnt + " < 32) { " + op2 + " = " + rm + " >> " + cnt + "; " + co + " = (" +
                     rm + " >> (" + cnt + " - 1u)) & 1u; }");
                line("else if (" + cnt + " == 32){ " + op2 + " = 0u; " + co + " = (" + rm +
                     " >> 31) & 1u; }");
                line(big_line);
                break;
            case ASR:
                line(zero_line);
                line("else if (" + cnt + " < 32) { " + op2 + " = (uint32_t)((int32_t)" + rm + " >> " + cnt +
                     "); " + co + " = (" + rm + " >> (" + cnt + " - 1u)) & 1u; }");
                // From 32 upwards each bit of the result, and the carry, equals the sign bit. One
                // branch therefore covers 32 and all larger counts, and big_line is not used.
                line("else                                { " + op2 + " = (" + rm +
                     " & 0x80000000u) ? 0xFFFFFFFFu : 0u; " + co + " = (" + rm + " >> 31) & 1u; }");
                break;
            case ROR:
                line(zero_line);
                // A non-zero multiple of 32 leaves the value alone but still sets the carry from
                // bit 31, unlike a count of 0, which keeps the old carry. The inner test also
                // keeps 32 - _n below 32. The braces make _n local, so it needs no address suffix.
                line("else { uint32_t _n = " + cnt + " & 31u; " + "if (_n == 0) { " + op2 + " = " + rm +
                     "; " + co + " = (" + rm + " >> 31) & 1u; } " + "else { " + op2 + " = (" + rm +
                     " >> _n) | (" + rm + " << (32u - _n)); " + co + " = (" + op2 + " >> 31) & 1u; } }");
                break;
            default:
                // No decoder produces RRX with a register amount.
                line("runtime_unimplemented_op(\"reg-shift RRX\", 0x" + codegen_format("%x", in.addr) +
                     "u);");
                // Both temporaries still get a value, because the text that follows reads them.
                line(op2 + " = 0u; " + co + " = 0u;");
                break;
        }
    } else {
        const unsigned a = o.amount_or_rs;
        uint8_t shift = o.shift;
        if (shift == ROR && a == 0) shift = RRX;  // ROR #0 encodes RRX
        switch (shift) {
            case LSL:
                if (a != 0) {
                    // Here a is 1 to 31, so both shifts are defined. LSL #3 takes its carry from
                    // bit 29.
                    line(op2 + " = " + rm + " << " + std::to_string(a) + ";");
                    line(co + " = (" + rm + " >> " + std::to_string(32 - a) + ") & 1u;");
                } else {
                    line(op2 + " = " + rm + ";");
                    // LSL #0 is the plain register, and the shifter then hands on the current
                    // carry unchanged.
                    line(co + " = cpsr_c();");
                }
                break;
            case LSR:
                if (a != 0) {
                    line(op2 + " = " + rm + " >> " + std::to_string(a) + ";");
                    line(co + " = (" + rm + " >> " + std::to_string(a - 1) + ") & 1u;");
                } else {  // LSR #32
                    // An encoded amount of 0 stands for 32 in a right shift. Nothing of the value
                    // is left, and bit 31 is the last one out.
                    line(op2 + " = 0u;");
                    line(co + " = (" + rm + " >> 31) & 1u;");
                }
                break;
            case ASR:
                if (a != 0) {
                    line(op2 + " = (uint32_t)((int32_t)" + rm + " >> " + std::to_string(a) + ");");
                    line(co + " = (" + rm + " >> " + std::to_string(a - 1) + ") & 1u;");
                } else {  // ASR #32
                    // As in the register form, a shift by 32 fills the word with the sign bit:
                    // 0x80000000 becomes 0xFFFFFFFF with carry 1.
                    line(op2 + " = (" + rm + " & 0x80000000u) ? 0xFFFFFFFFu : 0u;");
                    line(co + " = (" + rm + " >> 31) & 1u;");
                }
                break;
            case ROR:
                // An amount of 0 was turned into RRX above, so a is 1 to 31 and 32 - a is never a
                // shift by 32. The carry is the bit that arrived at the top of the result.
                line(op2 + " = (" + rm + " >> " + std::to_string(a) + ") | (" + rm + " << " +
                     std::to_string(32 - a) + ");");
                line(co + " = (" + op2 + " >> 31) & 1u;");
                break;
            default:  // RRX
                // A rotation by one through the carry: the old carry enters at bit 31 and bit 0
                // leaves as the new one. With the carry set, 3 becomes 0x80000001 and the
                // carry-out is 1. This relies on cpsr_c() being 0 or 1.
                line(op2 + " = (" + rm + " >> 1) | (cpsr_c() << 31);");
                line(co + " = " + rm + " & 1u;");
                break;
        }
    }
    return Op2Code{p, op2, co};
}

// Normally the decoded immediate is printed as a constant. For an address listed in
// thumb_alu_imm_pcs the value is asked for at run time, and the runtime is handed both the address
// and the decoded immediate. The set is optional, so a null pointer means that no address is
// listed.
Op2Code lower_immediate_operand(const Instr& in, const CodegenCtx& ctx, const char* ind) {
    Op2Code code;
    if (ctx.thumb_alu_imm_pcs && ctx.thumb_alu_imm_pcs->count(in.addr)) {
        const std::string imm = "_imm" + suffix(in);
        code.prelude = std::string(ind) + "uint32_t " + imm + " = runtime_thumb_alu_immediate(" +
                       hex_const(in.addr) + ", " + hex_const(in.op2.imm) + ");\n";
        code.value = imm;
    } else {
        code.value = hex_const(in.op2.imm);
    }
    // An imm_carry of 2 means that the immediate leaves the carry alone. Otherwise its lowest bit
    // is the carry-out.
    if (in.op2.imm_carry == 2)
        code.carry = "cpsr_c()";
    else
        code.carry = (in.op2.imm_carry & 1u) ? "1u" : "0u";
    return code;
}

}  // namespace

// Prints the instruction as operand, first operand, result, flags and register write, in that
// order. The inputs are copied into temporaries first, so a destination that is also a source does
// no harm. For an operation of another group it returns false and prints nothing.
bool ArmCodegen::emit_data_processing(std::ostream& os, const Instr& in, const CodegenCtx& ctx,
                                      const char* ind) {
    if (!is_data_processing(in.op)) return false;

    const std::string s = suffix(in);
    const std::string rn = "_rn" + s;
    const std::string r = "_r" + s;
    const std::string cyc = cyc_var_for(in);
    const IrOp op = in.op;

    const Op2Code o = in.op2.is_reg ? lower_register_operand(in, ind) : lower_immediate_operand(in, ctx, ind);
    const std::string& v = o.value;
    os << o.prelude;

    // MOV and MVN have no first operand. For the others, r15 reads as pc + 12 when a register
    // gives the shift amount, the same rule as for the second operand.
    if (op != IrOp::MOV && op != IrOp::MVN) {
        std::string z;
        if (!in.thumb && in.rn == 15 && in.op2.is_reg && in.op2.shift_by_reg)
            z = hex_const(in.addr + 12);
        else
            z = read_reg_expr(in.rn, in);
        // Thumb address generation from the pc uses the word-aligned pc.
        if (in.thumb && in.rn == 15 && !in.op2.is_reg) z += " & ~3u";
        os << ind << "uint32_t " << rn << " = " << z << ";\n";
    }
    os << ind << "uint32_t " << r << ";\n";

    std::string expr;
    // Each test shares the expression of the operation it mirrors. What sets TST, TEQ, CMP and CMN
    // apart is that writes_result is false for them further down.
    switch (op) {
        case IrOp::AND:
        case IrOp::TST:
            expr = rn + " & " + v;
            break;
        case IrOp::EOR:
        case IrOp::TEQ:
            expr = rn + " ^ " + v;
            break;
        case IrOp::ORR:
            expr = rn + " | " + v;
            break;
        case IrOp::SUB:
        case IrOp::CMP:
            expr = rn + " - " + v;
            break;
        case IrOp::RSB:
            expr = v + " - " + rn;
            break;
        case IrOp::ADD:
        case IrOp::CMN:
            expr = rn + " + " + v;
            break;
        case IrOp::ADC:
            // The carry is read here, before any flag helper has changed it.
            expr = rn + " + " + v + " + cpsr_c()";
            break;
        case IrOp::SBC:
            // ARM keeps the carry as an inverted borrow, so a clear carry takes off one more: 5 -
            // 3 gives 2 with the carry set and 1 with it clear.
            expr = rn + " - " + v + " - (1u - cpsr_c())";
            break;
        case IrOp::RSC:
            expr = v + " - " + rn + " - (1u - cpsr_c())";
            break;
        case IrOp::MOV:
            expr = v;
            break;
        case IrOp::BIC:
            expr = rn + " & ~(" + v + ")";
            break;
        default:
            expr = "~(" + v + ")";
            break;  // MVN
    }
    os << ind << r << " = " << expr << ";\n";

    const bool writes = writes_result(op);
    if (in.set_flags) {
        if (writes && in.rd == 15) {
            // S with r15 as destination in a mode with an SPSR returns from
            // the exception; in User or System mode it is an ordinary jump
            // that sets the flags.
            os << ind << "if (" << kPrivilegedModeTest << ") {\n";
            // The emitted block returns before reaching the runtime_tick at the end, so it charges
            // its cycles itself.
            os << ind << "    runtime_tick(" << cyc << ");\n";
            os << ind << "    runtime_exception_return(" << r << ");\n";
            os << ind << "    return;\n";
            os << ind << "}\n";
        }
        // The helpers get the operands in the order of the subtraction, which is why RSB and RSC
        // pass v first. cpsr_c() is evaluated as an argument, so the helper receives the carry
        // from before the instruction.
        switch (op) {
            case IrOp::SUB:
            case IrOp::CMP:
                os << ind << "arm_set_nzcv_sub(" << rn << ", " << v << ", " << r << ");\n";
                break;
            case IrOp::RSB:
                os << ind << "arm_set_nzcv_sub(" << v << ", " << rn << ", " << r << ");\n";
                break;
            case IrOp::ADD:
            case IrOp::CMN:
                os << ind << "arm_set_nzcv_add(" << rn << ", " << v << ", " << r << ");\n";
                break;
            case IrOp::ADC:
                os << ind << "arm_set_nzcv_adc(" << rn << ", " << v << ", cpsr_c(), " << r << ");\n";
                break;
            case IrOp::SBC:
                os << ind << "arm_set_nzcv_sbc(" << rn << ", " << v << ", cpsr_c(), " << r << ");\n";
                break;
            case IrOp::RSC:
                os << ind << "arm_set_nzcv_sbc(" << v << ", " << rn << ", cpsr_c(), " << r << ");\n";
                break;
            // The logical operations, MOV and MVN land here. Their carry comes from the shifter
            // and not from any addition or subtraction.
            default:
                os << ind << "arm_set_nzc_logic(" << r << ", " << o.carry << ");\n";
                break;
        }
        // The ARM test forms with r15 as destination (the old TSTP family)
        // copy the SPSR back in a privileged mode. Thumb has no such form:
        // its cmp pc, rs only names r15 as an operand and is a plain compare.
        if (!writes && in.rd == 15 && !in.thumb) {
            // Placed after the flag update, so that the restored CPSR overrides the flags the
            // comparison has just set.
            os << ind << "if (" << kPrivilegedModeTest << ") {\n";
            os << ind << "    runtime_restore_cpsr_from_spsr();\n";
            os << ind << "}\n";
        }
    }

    if (writes) {
        if (in.rd != 15) {
            os << ind << "g_cpu.R[" << unsigned(in.rd) << "] = " << r << ";\n";
        } else {
            const std::string pcv = "_pc" + s;
            // The target is aligned to the instruction size: 0x08000103 becomes 0x08000102 in
            // Thumb state and 0x08000100 in ARM state.
            os << ind << "uint32_t " << pcv << " = " << r << (in.thumb ? " & ~1u" : " & ~3u") << ";\n";
            // r15 is stored before runtime_tick, so the new pc is in place when that call runs.
            os << ind << "g_cpu.R[15] = " << pcv << ";\n";
            os << ind << "runtime_tick(" << cyc << ");\n";
            // A move from r14 with an amount of 0 is taken as a function return. The runtime may
            // then end the generated function with a C return; otherwise control goes on to the
            // dispatch, as for any other write to r15.
            const bool return_move = op == IrOp::MOV && in.op2.is_reg && in.op2.rm == 14 &&
                                     !in.op2.shift_by_reg && in.op2.amount_or_rs == 0;
            if (return_move) os << ind << "if (runtime_call_should_return(" << pcv << ")) return;\n";
            os << ind << "TARNWICK_TAIL_DISPATCH(" << pcv << ");\n";
        }
    }
    return true;
}

// A compact form for common cases, which names the registers in place instead of copying them into
// address-suffixed temporaries. An empty string means that the form does not apply and nothing was
// produced. It receives no CodegenCtx, so an immediate is printed as decoded, without the runtime
// lookup that thumb_alu_imm_pcs selects in the full form.
std::string ArmCodegen::emit_short_data_processing(const Instr& in) {
    const IrOp op = in.op;
    const unsigned cond = static_cast<unsigned>(in.cond);
    // Destination r15 is refused for the tests too, since there it can mean a CPSR restore, while
    // for the other operations it is a jump.
    if (!is_data_processing(op) || in.undefined_insn || cond == 15 || in.rd == 15) return std::string();
    // These three need the incoming carry both for the result and for the flags, which this form
    // does not provide.
    if (op == IrOp::ADC || op == IrOp::SBC || op == IrOp::RSC) return std::string();
    const bool uses_rn = op != IrOp::MOV && op != IrOp::MVN;
    if (uses_rn && in.rn == 15) return std::string();

    // The operand and, for the logical forms that set flags, the shifter's
    // carry (empty: the carry stays).
    std::string x;  // the operand register, when it is read more than once
    std::string v;
    std::string carry;
    if (in.op2.is_reg) {
        if (in.op2.shift_by_reg || in.op2.rm == 15) return std::string();
        uint8_t shift = in.op2.shift;
        const unsigned a = in.op2.amount_or_rs;
        if (shift == ROR && a == 0) shift = RRX;  // ROR #0 encodes RRX
        if (shift == RRX) return std::string();
        const std::string rm = codegen_format("g_cpu.R[%u]", unsigned(in.op2.rm));
        // With flags the operand is read for the carry too, and a rotation
        // reads it twice: then it is read once into _x.
        const bool twice = (in.set_flags && !(shift == LSL && a == 0)) || shift == ROR;
        // _x has no address suffix because it is declared inside braces of its own.
        const std::string w = twice ? "_x" : rm;
        if (twice) x = rm;
        const std::string n = std::to_string(a);
        switch (shift) {
            case LSL:
                // The parentheses do more than group: plain_v below looks for them to tell a
                // shifted operand from a bare register or constant.
                v = a != 0 ? "(" + w + " << " + n + ")" : w;
                // With LSL #0 the carry stays empty, which later selects arm_set_nz and so leaves
                // the carry flag out of the update.
                if (a != 0) carry = "((" + w + " >> " + std::to_string(32 - a) + ") & 1u)";
                break;
            case LSR:
                v = a != 0 ? "(" + w + " >> " + n + ")" : "0u";  // LSR #32
                carry = a != 0 ? "((" + w + " >> " + std::to_string(a - 1) + ") & 1u)" : "(" + w + " >> 31)";
                break;
            case ASR:
                // A shift by 31 stands in for ASR #32: both fill the word with the sign bit, and
                // 31 is defined in C.
                v = "(uint32_t)((int32_t)" + w + " >> " + (a != 0 ? n : "31") + ")";  // ASR #32
                carry = a != 0 ? "((" + w + " >> " + std::to_string(a - 1) + ") & 1u)" : "(" + w + " >> 31)";
                break;
            default:  // ROR
                // RRX has already returned, so a is 1 to 31 here. The carry is bit a - 1 of the
                // source, the bit that ends up as bit 31 of the result.
                v = "((" + w + " >> " + n + ") | (" + w + " << " + std::to_string(32 - a) + "))";
                carry = "((" + w + " >> " + std::to_string(a - 1) + ") & 1u)";
                break;
        }
    } else {
        v = hex_const(in.op2.imm);
        // The value 2 means the carry is untouched, so the string stays empty.
        if (in.op2.imm_carry != 2) carry = (in.op2.imm_carry & 1u) ? "1u" : "0u";
    }

    const bool writes = writes_result(op);
    const bool arithmetic =
        op == IrOp::SUB || op == IrOp::RSB || op == IrOp::ADD || op == IrOp::CMP || op == IrOp::CMN;
    const std::string rd = codegen_format("g_cpu.R[%u]", unsigned(in.rd));
    const std::string rn = uses_rn ? codegen_format("g_cpu.R[%u]", unsigned(in.rn)) : std::string();
    // The flag helpers name their operands more than once: a register or a
    // constant is named as it is (the destination is written after them),
    // a shifted operand is worked out once into _b.
    const bool plain_v = v.find_first_of("( ") == std::string::npos;
    const std::string a = rn;
    // For adds r0, r1, r2, lsl #2 the text (g_cpu.R[2] << 2) is computed once into _b, while adds
    // r0, r1, r2 uses g_cpu.R[2] directly.
    const std::string b = in.set_flags && arithmetic && !plain_v ? "_b" : v;
    std::string expr;
    switch (op) {
        case IrOp::AND:
        case IrOp::TST:
            expr = a + " & " + b;
            break;
        case IrOp::EOR:
        case IrOp::TEQ:
            expr = a + " ^ " + b;
            break;
        case IrOp::ORR:
            expr = a + " | " + b;
            break;
        case IrOp::BIC:
            // The operator can go straight in front: the operand is a register, a constant, a
            // parenthesised shift or a cast, and each of these binds at least as tightly.
            expr = a + " & ~" + b;
            break;
        case IrOp::MOV:
            expr = b;
            break;
        case IrOp::MVN:
            expr = "~" + b;
            break;
        case IrOp::SUB:
        case IrOp::CMP:
            expr = a + " - " + b;
            break;
        case IrOp::RSB:
            expr = b + " - " + a;
            break;
        default:
            expr = a + " + " + b;
            break;  // ADD, CMN
    }

    const char* ind = statement_indent(in);
    std::string body;
    // This branch assigns the destination without consulting writes, so it counts on the four
    // tests arriving with set_flags.
    if (!in.set_flags) {
        if (x.empty()) {
            body = std::string(ind) + rd + " = " + expr + ";\n";
        } else {
            body = std::string(ind) + "{\n" + ind + "    const uint32_t _x = " + x + ";\n" + ind + "    " +
                   rd + " = " + expr + ";\n" + ind + "}\n";
        }
    } else {
        const std::string in2 = std::string(ind) + "    ";
        body = std::string(ind) + "{\n";
        if (!x.empty()) body += in2 + "const uint32_t _x = " + x + ";\n";
        // b differs from v exactly when _b was chosen above, so the declaration appears only where
        // it is used.
        if (arithmetic && b != v) body += in2 + "const uint32_t _b = " + v + ";\n";
        body += in2 + "const uint32_t _r = " + expr + ";\n";
        switch (op) {
            case IrOp::SUB:
            case IrOp::CMP:
                body += in2 + "arm_set_nzcv_sub(" + a + ", " + b + ", _r);\n";
                break;
            case IrOp::RSB:
                body += in2 + "arm_set_nzcv_sub(" + b + ", " + a + ", _r);\n";
                break;
            case IrOp::ADD:
            case IrOp::CMN:
                body += in2 + "arm_set_nzcv_add(" + a + ", " + b + ", _r);\n";
                break;
            default:
                // An empty carry means that the shifter passes the old one through, so just N and
                // Z are updated.
                body += carry.empty() ? in2 + "arm_set_nz(_r);\n"
                                      : in2 + "arm_set_nzc_logic(_r, " + carry + ");\n";
                break;
        }
        // Last, because a and b can name the destination itself: for subs r0, r0, r1 an earlier
        // write would give the flag helper the result in place of the first operand.
        if (writes) body += in2 + rd + " = _r;\n";
        body += std::string(ind) + "}\n";
    }

    // These forms take one cycle whether the condition passes or not.
    return instruction_frame(in, body, cycle_count(in) != 1u);
}

}  // namespace armv4t
