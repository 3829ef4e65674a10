// One-line text of a decoded instruction, operation and condition names, and
// the cycle figures shared by the interpreter, the runtime's multiply charge
// and the code generator (so interpreted and recompiled code cost the same).
#include <cstdarg>
#include <cstdio>

#include "armv4t/instr.h"
#include "armv4t/interpreter_core.h"
#include "armv4t/op_groups.h"

namespace armv4t {

namespace {

// Turns one decoded instruction into a line of text and works out multiplier timing. format_ir
// writes a common prefix of address, instruction set and mnemonic. It then picks an operand layout
// in order: raw word for undefined instructions, data processing, single transfer, and finally a
// switch for the rest. The helpers append to the caller's string, so the order of calls is the
// order of the text. The name tables are indexed directly by enum value, so their entries must
// stay in enum order.
constexpr const char* kOpNames[44] = {
    "UND",   "and",  "eor", "sub",  "rsb",   "add",   "adc",   "sbc",   "rsc",   "tst", "teq",
    "cmp",   "cmn",  "orr", "mov",  "bic",   "mvn",   "b",     "bl",    "bx",    "blx", "bl.hi",
    "bl.lo", "ldr",  "str", "ldrb", "strb",  "ldrh",  "strh",  "ldrsb", "ldrsh", "ldm", "stm",
    "swp",   "swpb", "mul", "mla",  "umull", "umlal", "smull", "smlal", "swi",   "mrs", "msr",
};

// Entry 14 is empty so that an unconditional instruction prints its bare mnemonic.
constexpr const char* kCondNames[16] = {"eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc",
                                        "hi", "ls", "ge", "lt", "gt", "le", "",   "nv"};

constexpr const char* kShiftNames[5] = {"lsl", "lsr", "asr", "ror", "rrx"};

void appendf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* fmt, ...) {
    char buf[128];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length it needed, not what it stored, so a 200-character result is cut
    // to the 127 that fit before the terminator. A negative return appends nothing.
    if (n > 0) out.append(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

void append_op2(std::string& out, const Op2& op) {
    if (!op.is_reg) {
        appendf(out, "#0x%x", op.imm);
        return;
    }
    appendf(out, "r%u", op.rm);
    // An immediate LSL by 0 leaves the register unchanged and is not printed. With shift_by_reg
    // set, a 0 here means r0, so that shift must still appear.
    if (op.shift == LSL && op.amount_or_rs == 0 && !op.shift_by_reg) return;
    out += ',';
    out += op.shift < 5 ? kShiftNames[op.shift] : "?";
    if (op.shift == RRX) return;
    if (op.shift_by_reg) {
        appendf(out, " r%u", op.amount_or_rs);
    } else {
        appendf(out, " #%u", op.amount_or_rs);
    }
}

void append_address(std::string& out, const Instr& in) {
    appendf(out, "r%u,[r%u", in.rd, in.mem_rn);
    // The bracket closes before the offset for post-indexing and after it for pre-indexing:
    // "r0,[r1],#0x4" against "r0,[r1,#0x4]".
    if (!in.mem_pre) out += ']';
    if (in.mem_reg_offset) {
        appendf(out, ",%sr%u", in.mem_up ? "+" : "-", in.mem_rm);
    } else if (in.mem_imm != 0) {
        appendf(out, ",#%s0x%x", in.mem_up ? "" : "-", in.mem_imm);
    }
    if (in.mem_pre) {
        out += ']';
        if (in.mem_writeback) out += '!';
    }
}

}  // namespace

const char* ir_op_name(IrOp op) {
    // The unsigned cast lets a single upper bound reject every value outside the table.
    auto v = static_cast<unsigned>(op);
    return v < 44 ? kOpNames[v] : "?";
}

const char* cond_text(Cond cond) {
    auto v = static_cast<unsigned>(cond);
    return v < 16 ? kCondNames[v] : "??";
}

std::string format_ir(const Instr& in) {
    std::string out;
    appendf(out, "%08x %s %s%s%s ", in.addr, in.thumb ? "T" : "A", ir_op_name(in.op), cond_text(in.cond),
            in.set_flags ? "s" : "");
    // Tested before the operation groups, so an instruction flagged undefined shows its raw word
    // whatever op holds.
    if (in.undefined_insn) {
        appendf(out, "raw=0x%08x", in.raw);
        return out;
    }
    if (is_data_processing(in.op)) {
        // The tests name no destination, MOV and MVN no first operand.
        if (!is_test_op(in.op)) appendf(out, "r%u,", in.rd);
        if (in.op != IrOp::MOV && in.op != IrOp::MVN) appendf(out, "r%u,", in.rn);
        append_op2(out, in.op2);
        return out;
    }
    if (is_single_transfer(in.op)) {
        append_address(out, in);
        return out;
    }
    switch (in.op) {
        case IrOp::B:
        case IrOp::BL:
        case IrOp::BL_HI:
        case IrOp::BL_LO:
            appendf(out, "0x%08x", in.target);
            break;
        case IrOp::BX:
        case IrOp::BLX:
            appendf(out, "r%u", in.rm);
            break;
        case IrOp::LDM:
        case IrOp::STM: {
            appendf(out, "r%u%s%s,", in.block_rn, in.block_writeback ? "!" : "", in.block_user ? "^" : "");
            out += '{';
            bool first = true;
            for (unsigned r = 0; r < 16; ++r) {
                // Bit r selects register r, so a list of 0x4003 prints "{r0,r1,r14}" and an empty
                // list prints "{}".
                if ((in.reg_list >> r) & 1u) {
                    if (!first) out += ',';
                    appendf(out, "r%u", r);
                    first = false;
                }
            }
            out += '}';
            break;
        }
        case IrOp::MUL:
            appendf(out, "r%u,r%u,r%u", in.rd, in.rm, in.rs);
            break;
        case IrOp::MLA:
            appendf(out, "r%u,r%u,r%u,r%u", in.rd, in.rm, in.rs, in.rn);
            break;
        case IrOp::SWI:
            appendf(out, "#0x%x", in.aux_imm);
            break;
        case IrOp::MRS:
            appendf(out, "r%u,%s", in.rd, in.use_spsr ? "spsr" : "cpsr");
            break;
        case IrOp::MSR:
            // Each of the four low mask bits adds one field letter, so a mask of 9 on the CPSR
            // gives "cpsr_cf,".
            appendf(out, "%s_%s%s%s%s,", in.use_spsr ? "spsr" : "cpsr", (in.psr_mask & 1) ? "c" : "",
                    (in.psr_mask & 2) ? "x" : "", (in.psr_mask & 4) ? "s" : "", (in.psr_mask & 8) ? "f" : "");
            if (in.op2.is_reg) {
                appendf(out, "r%u", in.op2.rm);
            } else {
                appendf(out, "#0x%x", in.op2.imm);
            }
            break;
        // Swaps and long multiplies land here and show the raw word instead of operands.
        default:
            appendf(out, "raw=0x%08x", in.raw);
            break;
    }
    return out;
}

int instr_cycle_base(IrOp op) {
    return core::cycle_base(op);
}

// The ARM7TDMI multiplier terminates early once the remaining bytes of the
// multiplier are all zero (or, signed, all one): one internal cycle per
// significant byte.
uint32_t mul_wait_cycles(uint32_t v, bool is_signed, uint32_t base) {
    uint32_t n;
    if (is_signed) {
        // True when all bits from this position up are equal, that is, plain sign extension.
        auto top_same = [v](int from) {
            uint32_t hi = v >> from;
            uint32_t ones = 0xFFFFFFFFu >> from;
            return hi == 0 || hi == ones;
        };
        // 0xFFFF8000 fails at bit 8 but passes at bit 16, giving 2; the unsigned branch gives 4
        // for the same value.
        n = top_same(8) ? 1 : top_same(16) ? 2 : top_same(24) ? 3 : 4;
    } else {
        n = v < 0x100u ? 1 : v < 0x10000u ? 2 : v < 0x1000000u ? 3 : 4;
    }
    return base + n;
}

}  // namespace armv4t
