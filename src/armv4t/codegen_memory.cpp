// Single and block data transfers. Every access goes through the runtime's
// bus entry points, charges its wait states through runtime_mem_cycles and
// announces stores to the event trace before performing them. Misaligned
// accesses follow the ARM7TDMI: a word load rotates, a halfword load from an
// odd address rotates by 8, a signed halfword load from an odd address
// sign-extends the byte.
#include <ostream>
#include <string>

#include "armv4t/arm_codegen.h"
#include "armv4t/codegen_internal.h"
#include "armv4t/op_groups.h"

namespace armv4t {

using namespace codegen;

// Shorthand for overlay code, with the declared default for lean.
bool ArmCodegen::emit_memory(std::ostream& os, const Instr& in, const char* ind) {
    return emit_memory(os, in, ind, FragmentForm::Overlay);
}

// Prints base, offset, effective address, wait states, access and register updates in that order.
// It returns false and prints nothing if the operation is not a single transfer. form changes just
// the guard in front of the trace calls, while lean cuts down the temporaries and must not change
// the effect.
bool ArmCodegen::emit_memory(std::ostream& os, const Instr& in, const char* ind, FragmentForm form,
                             bool lean) {
    if (!is_single_transfer(in.op)) return false;

    const std::string s = suffix(in);
    const std::string base = "_base" + s;
    const std::string off = "_off" + s;
    const std::string morm = "_morm" + s;
    const std::string ea = "_ea" + s;
    const std::string post = "_post" + s;
    const std::string v = "_v" + s;
    const std::string cyc = cyc_var_for(in);
    const std::string pc = hex_const(in.addr);
    const IrOp op = in.op;

    // The lean text names an immediate offset in place and computes the
    // written-back address only where it is written back: the compiler of
    // overlays keeps every variable in memory.
    const std::string offset = lean && !in.mem_reg_offset ? hex_const(in.mem_imm) : off;

    // Thumb pc-relative loads use the word-aligned pc, so the literal's
    // address folds to a constant. The lean text reads the base register in
    // place where nothing is written back.
    const std::string base_value =
        read_reg_expr(in.mem_rn, in) + ((in.thumb && in.mem_rn == 15) ? " & ~3u" : "");
    // Only a pre-indexed form without write-back qualifies, since there the base appears just
    // once, in the effective address.
    const bool base_in_place = lean && !in.mem_writeback && in.mem_pre;
    // The parentheses are needed because + binds tighter than & in C. Without them the offset
    // would be added to the mask instead of to the aligned pc.
    const std::string base_expr = !base_in_place                  ? base
                                  : in.thumb && in.mem_rn == 15 ? "(" + base_value + ")"
                                                                  : base_value;
    if (!base_in_place) os << ind << "uint32_t " << base << " = " << base_value << ";\n";
    if (!in.mem_reg_offset) {
        if (!lean) {
            os << ind << "uint32_t " << off << ";\n";
            os << ind << off << " = " << hex_const(in.mem_imm) << ";\n";
        }
    } else {
        os << ind << "uint32_t " << off << ";\n";
        os << ind << "uint32_t " << morm << " = " << read_reg_expr(in.mem_rm, in) << ";\n";
        const unsigned a = in.mem_shift_amount;
        uint8_t shift = in.mem_shift;
        // The shift encodings match those of a data-processing operand, including an amount of 0
        // for RRX. No carry-out is worked out, because an address calculation sets no flags.
        if (shift == ROR && a == 0) shift = RRX;
        switch (shift) {
            case LSL:
                if (a != 0)
                    os << ind << off << " = " << morm << " << " << a << ";\n";
                else
                    os << ind << off << " = " << morm << ";\n";
                break;
            // An amount of 0 stands for 32, which leaves an offset of zero.
            case LSR:
                if (a != 0)
                    os << ind << off << " = " << morm << " >> " << a << ";\n";
                else
                    os << ind << off << " = 0u;\n";
                break;
            // Here too 0 stands for 32: the offset becomes 0 or 0xFFFFFFFF, that is minus one,
            // according to the sign of the index register.
            case ASR:
                if (a != 0)
                    os << ind << off << " = (uint32_t)((int32_t)" << morm << " >> " << a << ");\n";
                else
                    os << ind << off << " = (" << morm << " & 0x80000000u) ? 0xFFFFFFFFu : 0u;\n";
                break;
            case ROR:
                // a is 1 to 31, since 0 was turned into RRX above.
                os << ind << off << " = (" << morm << " >> " << a << ") | (" << morm << " << " << (32 - a)
                   << ");\n";
                break;
            default:  // RRX
                os << ind << off << " = (" << morm << " >> 1) | (cpsr_c() << 31);\n";
                break;
        }
    }
    const char* sign = in.mem_up ? " + " : " - ";
    // A pre-indexed access uses the moved address, a post-indexed one the bare base. With base
    // 0x03000000 and offset 4 going up, the first accesses 0x03000004; the second accesses
    // 0x03000000 and writes back 0x03000004.
    os << ind << "uint32_t " << ea << " = " << (in.mem_pre ? base_expr + sign + offset : base_expr) << ";\n";
    // The lean condition matches the one case where wb_value names this temporary. Write-back also
    // rules out reading the base in place, so the base temporary exists whenever this line is
    // printed.
    if (!lean || (in.mem_writeback && !in.mem_pre))
        os << ind << "uint32_t " << post << " = " << base << sign << offset << ";\n";
    const unsigned size = transfer_bytes(op);
    // The final 0u marks the access as non-sequential. The wait states are added to the cycle
    // variable before the access, so they are part of what a later runtime_tick charges.
    os << ind << cyc << " += runtime_mem_cycles(" << ea << ", " << size << "u, 0u);\n";
    const std::string& wb_value = in.mem_pre ? ea : post;

    if (is_single_load(op)) {
        if (lean && op == IrOp::LDR) {
            os << ind << "uint32_t " << v << " = bus_read_u32(" << ea << " & ~3u);\n";
            // The rotation runs only for a misaligned address, so _rot is 8, 16 or 24 and no shift
            // reaches 32. An address ending in 2 turns the word 0x44332211 into 0x22114433.
            os << ind << "if (" << ea << " & 3u) { uint32_t _rot = (" << ea << " & 3u) * 8u; " << v << " = ("
               << v << " >> _rot) | (" << v << " << (32u - _rot)); }\n";
        } else {
            // Declared outside the braces that the cases below open, because the register write
            // after them still needs it.
            os << ind << "uint32_t " << v << ";\n";
        }
        switch (op) {
            case IrOp::LDR:
                if (!lean) {
                    // The test for zero keeps 32 - _rot from becoming a shift by 32, which C
                    // leaves undefined.
                    os << ind << "{ uint32_t _w = bus_read_u32(" << ea << " & ~3u); uint32_t _rot = (" << ea
                       << " & 3u) * 8u; " << v
                       << " = (_rot == 0u) ? _w : ((_w >> _rot) | (_w << (32u - _rot))); }\n";
                }
                break;
            case IrOp::LDRB:
                os << ind << v << " = bus_read_u8(" << ea << ");\n";
                break;
            case IrOp::LDRH:
                // For an odd address the halfword 0x2211 loads as 0x11000022: its upper byte comes
                // down to bits 7-0 and its lower byte goes to the top.
                os << ind << "{ uint32_t _h = bus_read_u16(" << ea << " & ~1u); if (" << ea << " & 1u) " << v
                   << " = ((_h >> 8) | (_h << 24)); else " << v << " = _h; }\n";
                break;
            case IrOp::LDRSB:
                // The int8_t cast makes bit 7 the sign and the int32_t cast spreads it, so 0x80
                // loads as 0xFFFFFF80.
                os << ind << v << " = (uint32_t)(int32_t)(int8_t)bus_read_u8(" << ea << ");\n";
                break;
            default:  // LDRSH
                // The byte is read at the odd address itself, without masking, so the access is
                // one byte wide even though size charged two.
                os << ind << "if (" << ea << " & 1u) " << v << " = (uint32_t)(int32_t)(int8_t)bus_read_u8("
                   << ea << ");\n";
                os << ind << "else " << v << " = (uint32_t)(int32_t)(int16_t)bus_read_u16(" << ea << ");\n";
                break;
        }
        // A load into its own base register keeps the loaded value.
        if (in.mem_writeback)
            os << ind << "if (" << unsigned(in.mem_rn) << "u != " << unsigned(in.rd) << "u) g_cpu.R["
               << unsigned(in.mem_rn) << "] = " << wb_value << ";\n";
        // Follows the write-back, so that the loaded value is what the destination ends up with.
        if (in.rd != 15) {
            os << ind << "g_cpu.R[" << unsigned(in.rd) << "] = " << v << ";\n";
        } else {
            // ARM state has no use for bits 1-0 of the pc: a loaded value
            // with bit 1 set must not leave r15 between two instructions.
            const char* mask = in.thumb ? " & ~1u" : " & ~3u";
            os << ind << "g_cpu.R[15] = " << v << mask << ";\n";
            // The cycles collected so far, wait states included, are charged before control leaves
            // for the new pc.
            os << ind << "runtime_tick(" << cyc << ");\n";
            os << ind << "TARNWICK_TAIL_DISPATCH(" << v << mask << ");\n";
        }
        return true;
    }

    // Stores read r15 as the instruction address + 12.
    const std::string val =
        in.rd == 15 ? hex_const(in.addr + 12) : codegen_format("g_cpu.R[%u]", unsigned(in.rd));
    // The trace event reports the same aligned address and narrowed value that the write then
    // uses. The two lines of each case have to change together.
    switch (op) {
        case IrOp::STRB:
            os << ind << trace_guard(form) << "runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, " << pc << ", "
               << ea << ", (uint32_t)(" << val << " & 0xFFu), 1u);\n";
            os << ind << "bus_write_u8(" << ea << ", (uint8_t)(" << val << " & 0xFFu));\n";
            break;
        case IrOp::STRH:
            os << ind << trace_guard(form) << "runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, " << pc << ", "
               << ea << " & ~1u, (uint32_t)(" << val << " & 0xFFFFu), 2u);\n";
            os << ind << "bus_write_u16(" << ea << " & ~1u, (uint16_t)(" << val << " & 0xFFFFu));\n";
            break;
        // A misaligned word store goes to the aligned address with its value unrotated, unlike a
        // misaligned load.
        default:  // STR
            os << ind << trace_guard(form) << "runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, " << pc << ", "
               << ea << " & ~3u, " << val << ", 4u);\n";
            os << ind << "bus_write_u32(" << ea << " & ~3u, " << val << ");\n";
            break;
    }
    // The base changes only after the store, because val may name the same register: str r0, [r0],
    // #4 has to store the old r0.
    if (in.mem_writeback) os << ind << "g_cpu.R[" << unsigned(in.mem_rn) << "] = " << wb_value << ";\n";
    return true;
}

// Shorthand for overlay code, like the short form of emit_memory.
void ArmCodegen::emit_block_transfer(std::ostream& os, const Instr& in, const char* ind) {
    emit_block_transfer(os, in, ind, FragmentForm::Overlay);
}

// Expects a block transfer and treats each operation other than LDM as a store. Registers go in
// ascending order to ascending addresses, also when the base moves down, so the start address is
// computed first and the loop just adds 4.
void ArmCodegen::emit_block_transfer(std::ostream& os, const Instr& in, const char* ind, FragmentForm form) {
    const std::string s = suffix(in);
    const std::string b = "_b" + s;
    const std::string a = "_a" + s;
    const std::string fb = "_fb" + s;
    const std::string pcv = "_pc" + s;
    const std::string cyc = cyc_var_for(in);
    const std::string pc = hex_const(in.addr);
    const unsigned rn = in.block_rn;
    const bool load = in.op == IrOp::LDM;
    // The value a block store writes for r15.
    const std::string pcstore = hex_const(in.thumb ? ((in.addr + 4u) & ~2u) + 4u : in.addr + 12u);
    // In a mode with an SPSR this charges the cycles and leaves through the exception return. In
    // User or System mode the test fails and the text after it makes an ordinary jump.
    const std::string exc_return = std::string("if (") + kPrivilegedModeTest + ") { runtime_tick(" + cyc +
                                   "); runtime_exception_return(" + pcv + " & ~1u); return; }";

    // The base is copied once because an LDM can overwrite its register halfway through the list.
    // The addresses and the final base come from this copy.
    os << ind << "uint32_t " << b << " = g_cpu.R[" << rn << "];\n";

    if (in.reg_list == 0) {
        // ARMv4: an empty list transfers r15 alone and moves the base by 0x40.
        if (in.block_up) {
            os << ind << "uint32_t " << a << " = " << b << (in.block_pre ? " + 4u" : "") << ";\n";
            os << ind << "uint32_t " << fb << " = " << b << " + 0x40u;\n";
        } else {
            // The address is the lowest one of a block of sixteen words, the same as the general
            // formula below gives for n = 16. From 0x03007F00 the pre-decrement form accesses
            // 0x03007EC0 and the post-decrement form 0x03007EC4.
            os << ind << "uint32_t " << a << " = " << b << (in.block_pre ? " - 0x40u" : " - 0x3Cu") << ";\n";
            os << ind << "uint32_t " << fb << " = " << b << " - 0x40u;\n";
        }
        os << ind << cyc << " += runtime_mem_cycles(" << a << " & ~3u, 4u, 0u);\n";
        if (load) {
            os << ind << "uint32_t " << pcv << " = bus_read_u32(" << a << " & ~3u);\n";
            // The base is written before the exception return can switch register banks and leave
            // the function.
            if (in.block_writeback) os << ind << "g_cpu.R[" << rn << "] = " << fb << ";\n";
            if (in.block_user) os << ind << exc_return << "\n";
            os << ind << "g_cpu.R[15] = " << pcv << " & ~1u;\n";
            os << ind << "runtime_tick(" << cyc << ");\n";
            os << ind << "TARNWICK_TAIL_DISPATCH(g_cpu.R[15]);\n";
        } else {
            os << ind << trace_guard(form) << "runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, " << pc << ", "
               << a << " & ~3u, " << pcstore << ", 4u);\n";
            os << ind << "bus_write_u32(" << a << " & ~3u, " << pcstore << ");\n";
            // Written after the store, and set to the full 0x40 step although a single word was
            // transferred.
            if (in.block_writeback) os << ind << "g_cpu.R[" << rn << "] = " << fb << ";\n";
        }
        return;
    }

    // The number of registers gives the start address of a descending transfer and the distance
    // the base moves.
    unsigned n = 0;
    for (unsigned i = 0; i < 16; ++i)
        if (in.reg_list & (1u << i)) ++n;
    const bool loads_pc = load && (in.reg_list & 0x8000u);
    const bool base_in_list = (in.reg_list >> rn) & 1u;
    // If an LDM loads its own base, the loaded value stays and the write-back is dropped.
    const bool writes_back = in.block_writeback && !(load && base_in_list);

    // A descending transfer starts at its lowest address. With three registers and base 0x03007F00
    // the pre-decrement form starts at 0x03007EF4 and the post-decrement form at 0x03007EF8; both
    // leave the base at 0x03007EF4.
    if (in.block_up)
        os << ind << "uint32_t " << a << " = " << b << (in.block_pre ? " + 4u" : "") << ";\n";
    else
        os << ind << "uint32_t " << a << " = " << b << " - " << (in.block_pre ? 4 * n : 4 * (n - 1))
           << "u;\n";
    os << ind << "uint32_t " << fb << " = " << b << (in.block_up ? " + " : " - ") << 4 * n << "u;\n";

    bool first = true;
    for (unsigned i = 0; i < 16; ++i) {
        if (!(in.reg_list & (1u << i))) continue;
        // The first word is charged as a non-sequential access and each later one as sequential.
        os << ind << cyc << " += runtime_mem_cycles(" << a << " & ~3u, 4u, " << (first ? "0u" : "1u")
           << ");\n";
        if (load) {
            if (i == 15) {
                // r15 has the highest number and so comes last: the other listed registers are
                // already loaded when the exception return leaves the function.
                os << ind << "uint32_t " << pcv << " = bus_read_u32(" << a << " & ~3u);\n";
                if (in.block_user) {
                    // ldm rn!, {..., pc}^: the base is written back in the
                    // mode that executes the instruction, so it must happen
                    // before the exception return switches the banks.
                    if (writes_back) os << ind << "g_cpu.R[" << rn << "] = " << fb << ";\n";
                    os << ind << exc_return << "\n";
                }
                os << ind << "g_cpu.R[15] = " << pcv << " & ~1u;\n";
            } else if (in.block_user && !loads_pc) {
                // A user-bank load without r15 in the list writes the User mode registers. With
                // r15 listed, the same bit asks for an exception return instead, and the registers
                // go to the current bank.
                os << ind << "runtime_write_user_reg(" << i << "u, bus_read_u32(" << a << " & ~3u));\n";
            } else {
                os << ind << "g_cpu.R[" << i << "] = bus_read_u32(" << a << " & ~3u);\n";
            }
        } else {
            // g_cpu.R still holds the original base during the loop, so a base that is the lowest
            // listed register is stored with its old value.
            std::string val;
            if (i == 15)
                val = pcstore;
            else if (in.block_writeback && i == rn && (in.reg_list & ((1u << i) - 1u)))
                val = fb;  // the base is stored as written back unless it is the lowest register
            else if (in.block_user)
                val = codegen_format("runtime_read_user_reg(%uu)", i);
            else
                val = codegen_format("g_cpu.R[%u]", i);
            os << ind << trace_guard(form) << "runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, " << pc << ", "
               << a << " & ~3u, " << val << ", 4u);\n";
            os << ind << "bus_write_u32(" << a << " & ~3u, " << val << ");\n";
        }
        // This variable just walks the words. The value for the write-back is in _fb, which was
        // fixed before the loop.
        os << ind << a << " += 4u;\n";
        first = false;
    }

    // The exception-return form has already printed its write-back inside the loop, ahead of the
    // bank switch, and is left out here.
    if (writes_back && !(loads_pc && in.block_user)) os << ind << "g_cpu.R[" << rn << "] = " << fb << ";\n";
    if (loads_pc) {
        os << ind << "runtime_tick(" << cyc << ");\n";
        // A load of r15 through r13 is how a function pops its return address, so the runtime is
        // asked whether to return to the C caller before the jump is dispatched.
        if (rn == 13) os << ind << "if (runtime_call_should_return(g_cpu.R[15])) return;\n";
        os << ind << "TARNWICK_TAIL_DISPATCH(g_cpu.R[15]);\n";
    }
}

}  // namespace armv4t
