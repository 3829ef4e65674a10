// Thumb (16-bit) decoder. Each Thumb format is expressed as the ARM operation
// it performs (a shift by immediate is a flag-setting MOV with a shifted
// register, PUSH an STMDB on r13, ...); only the two halves of the long
// branch with link keep operations of their own.
#include "armv4t/bit_fields.h"
#include "armv4t/instr.h"

namespace armv4t {

namespace {

// A three-bit field reaches only r0 to r7. Formats that name a higher register either widen the
// field themselves, as fmt5_hi_reg does, or set the number outright.
inline uint8_t reg3(uint32_t w, int lo) {
    return static_cast<uint8_t>(bits(w, lo, 3));
}

// Starting point of every decode path. The Instr is value-initialised, so a format sets just the
// fields it uses. The condition is AL because Thumb instructions run unconditionally;
// fmt16_cond_branch is the one place that replaces it.
Instr blank(uint16_t insn, uint32_t pc) {
    Instr in{};
    in.addr = pc;
    in.thumb = true;
    in.raw = insn;
    in.cond = Cond::AL;
    return in;
}

// amount_or_rs has two meanings: a shift count when by_reg is false, a register number when it is
// true. The defaults (LSL by 0) give the plain, unshifted register.
Op2 reg_op2(uint8_t rm, uint8_t shift = LSL, uint8_t amount = 0, bool by_reg = false) {
    Op2 op{};
    op.is_reg = true;
    op.rm = rm;
    op.shift = shift;
    op.amount_or_rs = amount;
    op.shift_by_reg = by_reg;
    return op;
}

// Takes the final operand value: callers scale the field first, and no ARM-style rotation is
// involved.
Op2 imm_op2(uint32_t value) {
    Op2 op{};
    op.imm = value;
    op.imm_carry = 2;
    return op;
}

// For an ordinary operation whose destination is r15. The new pc is a run-time value, so the
// instruction is marked indirect and no target is filled in.
void mark_pc_write(Instr& in) {
    in.is_branch = true;
    in.indirect = true;
    in.writes_pc = true;
}

}  // namespace

// Address and raw halfword are kept, so an undefined encoding can still be identified from the
// returned Instr.
Instr ThumbDecoder::undefined(uint16_t insn, uint32_t pc) {
    Instr in = blank(insn, pc);
    in.undefined_insn = true;
    return in;
}

// Example: 0x0888 has kind 1, amount 2, source 1 and destination 0, which gives MOVS r0, r1, LSR
// #2.
Instr ThumbDecoder::fmt1_shift_imm(uint16_t insn, uint32_t pc) {
    uint32_t kind = bits(insn, 11, 2);
    if (kind == 3) return undefined(insn, pc);  // belongs to format 2
    Instr in = blank(insn, pc);
    in.op = IrOp::MOV;
    in.set_flags = true;
    in.rd = reg3(insn, 0);
    // kind is passed on unchanged as the shift type, so LSL, LSR and ASR must be numbered 0, 1 and
    // 2. An amount of 0 is also passed on raw; the ARM reading of LSR #0 and ASR #0 as a shift by
    // 32 is left to the user of the Instr.
    in.op2 = reg_op2(reg3(insn, 3), static_cast<uint8_t>(kind), static_cast<uint8_t>(bits(insn, 6, 5)));
    return in;
}

Instr ThumbDecoder::fmt2_add_sub(uint16_t insn, uint32_t pc) {
    Instr in = blank(insn, pc);
    in.op = bit(insn, 9) ? IrOp::SUB : IrOp::ADD;
    in.set_flags = true;
    in.rd = reg3(insn, 0);
    in.rn = reg3(insn, 3);
    // Bits 6 to 8 are either a small constant or a register number, as bit 10 says. 0x1C48 has bit
    // 10 set and a field of 1, so it becomes ADDS r0, r1, #1.
    in.op2 = bit(insn, 10) ? imm_op2(bits(insn, 6, 3)) : reg_op2(reg3(insn, 6));
    return in;
}

Instr ThumbDecoder::fmt3_alu_imm(uint16_t insn, uint32_t pc) {
    static constexpr IrOp ops[4] = {IrOp::MOV, IrOp::CMP, IrOp::ADD, IrOp::SUB};
    Instr in = blank(insn, pc);
    in.op = ops[bits(insn, 11, 2)];
    in.set_flags = true;
    // One field serves as both destination and first operand. MOV has no use for rn and CMP none
    // for rd, so filling both is harmless.
    in.rd = in.rn = reg3(insn, 8);
    in.op2 = imm_op2(bits(insn, 0, 8));
    return in;
}

Instr ThumbDecoder::fmt4_alu_reg(uint16_t insn, uint32_t pc) {
    // Indexed by the four opcode bits. Entries 2, 3, 4 and 7 are the shifts by register; they
    // share MOV and get their shift type in the switch below.
    static constexpr IrOp ops[16] = {
        IrOp::AND, IrOp::EOR, IrOp::MOV, IrOp::MOV, IrOp::MOV, IrOp::ADC, IrOp::SBC, IrOp::MOV,
        IrOp::TST, IrOp::RSB, IrOp::CMP, IrOp::CMN, IrOp::ORR, IrOp::MUL, IrOp::BIC, IrOp::MVN,
    };
    uint32_t index = bits(insn, 6, 4);
    uint8_t rd = reg3(insn, 0);
    uint8_t rs = reg3(insn, 3);
    Instr in = blank(insn, pc);
    in.op = ops[index];
    in.set_flags = true;
    in.rd = in.rn = rd;
    switch (index) {
        case 2:
            // The old rd is the value being shifted and rs supplies the amount, hence rd as rm and
            // by_reg set. The other three shifts follow the same pattern.
            in.op2 = reg_op2(rd, LSL, rs, true);
            break;
        case 3:
            in.op2 = reg_op2(rd, LSR, rs, true);
            break;
        case 4:
            in.op2 = reg_op2(rd, ASR, rs, true);
            break;
        case 7:
            in.op2 = reg_op2(rd, ROR, rs, true);
            break;
        case 9:  // NEG rd, rs = RSBS rd, rs, #0
            // Reverse subtract computes op2 - rn, so the source must replace the rn set above to
            // yield 0 - rs.
            in.rn = rs;
            in.op2 = imm_op2(0);
            break;
        case 13:  // MUL rd, rs: rd = rs * rd
            // The multiply takes its factors from rs and rm, and op2 stays blank.
            in.rs = rs;
            in.rm = rd;
            break;
        default:
            in.op2 = reg_op2(rs);
            break;
    }
    return in;
}

Instr ThumbDecoder::fmt5_hi_reg(uint16_t insn, uint32_t pc) {
    // Bit 7 is the missing top bit of rd, while rs has its four bits side by side and needs no
    // such step.
    uint8_t rd = static_cast<uint8_t>((bit(insn, 7) ? 8 : 0) + bits(insn, 0, 3));
    uint8_t rs = static_cast<uint8_t>(bits(insn, 3, 4));
    Instr in = blank(insn, pc);
    switch (bits(insn, 8, 2)) {
        case 0:
        case 2:
            // Unlike the low-register forms, ADD and MOV here leave the flags alone; CMP is the
            // only case that sets them.
            in.op = bits(insn, 8, 2) == 0 ? IrOp::ADD : IrOp::MOV;
            in.rd = in.rn = rd;
            in.op2 = reg_op2(rs);
            if (rd == 15) mark_pc_write(in);
            break;
        case 1:
            in.op = IrOp::CMP;
            in.set_flags = true;
            in.rd = in.rn = rd;
            in.op2 = reg_op2(rs);
            break;
        default:
            in.op = IrOp::BX;
            in.rm = rs;
            in.exchange = true;
            in.is_branch = true;
            in.indirect = true;
            // BX r14 is taken as a function return. 0x4770 gives rs = 14 and is flagged, while BX
            // through another register is just an indirect branch.
            in.is_return = rs == 14;
            break;
    }
    return in;
}

Instr ThumbDecoder::fmt6_pc_rel_load(uint16_t insn, uint32_t pc) {
    Instr in = blank(insn, pc);
    in.op = IrOp::LDR;
    in.rd = reg3(insn, 8);
    // Only r15 is recorded as the base. Thumb reads pc here as the instruction address plus 4,
    // rounded down to a word, and that adjustment is left to the user of the Instr.
    in.mem_rn = 15;
    in.mem_pre = true;
    in.mem_up = true;
    in.mem_imm = bits(insn, 0, 8) * 4;
    return in;
}

Instr ThumbDecoder::fmt7_ldst_reg(uint16_t insn, uint32_t pc) {
    static constexpr IrOp ops[4] = {IrOp::STR, IrOp::STRB, IrOp::LDR, IrOp::LDRB};
    Instr in = blank(insn, pc);
    // Bit 11 selects load and bit 10 selects byte, so 0 to 3 run STR, STRB, LDR, LDRB.
    in.op = ops[(bit(insn, 11) ? 2 : 0) + (bit(insn, 10) ? 1 : 0)];
    in.rd = reg3(insn, 0);
    in.mem_rn = reg3(insn, 3);
    in.mem_pre = true;
    in.mem_up = true;
    in.mem_reg_offset = true;
    in.mem_rm = reg3(insn, 6);
    return in;
}

Instr ThumbDecoder::fmt8_ldst_sext_reg(uint16_t insn, uint32_t pc) {
    static constexpr IrOp ops[4] = {IrOp::STRH, IrOp::LDRH, IrOp::LDRSB, IrOp::LDRSH};
    // The register fields sit where format 7 has them, so its result is reused and only the
    // operation is replaced. The two selector bits swap weight here: bit 10 alone gives index 2,
    // LDRSB.
    Instr in = fmt7_ldst_reg(insn, pc);
    in.op = ops[(bit(insn, 10) ? 2 : 0) + (bit(insn, 11) ? 1 : 0)];
    return in;
}

Instr ThumbDecoder::fmt9_ldst_imm(uint16_t insn, uint32_t pc) {
    static constexpr IrOp ops[4] = {IrOp::STR, IrOp::LDR, IrOp::STRB, IrOp::LDRB};
    bool byte = bit(insn, 12);
    Instr in = blank(insn, pc);
    in.op = ops[(byte ? 2 : 0) + (bit(insn, 11) ? 1 : 0)];
    in.rd = reg3(insn, 0);
    in.mem_rn = reg3(insn, 3);
    in.mem_pre = true;
    in.mem_up = true;
    // The five-bit field counts units of the access size: bytes reach offsets 0 to 31, words 0 to
    // 124 in steps of 4.
    in.mem_imm = bits(insn, 6, 5) * (byte ? 1u : 4u);
    return in;
}

Instr ThumbDecoder::fmt10_ldst_halfword_imm(uint16_t insn, uint32_t pc) {
    Instr in = blank(insn, pc);
    in.op = bit(insn, 11) ? IrOp::LDRH : IrOp::STRH;
    in.rd = reg3(insn, 0);
    in.mem_rn = reg3(insn, 3);
    in.mem_pre = true;
    in.mem_up = true;
    in.mem_imm = bits(insn, 6, 5) * 2;
    return in;
}

Instr ThumbDecoder::fmt11_sp_rel(uint16_t insn, uint32_t pc) {
    Instr in = blank(insn, pc);
    in.op = bit(insn, 11) ? IrOp::LDR : IrOp::STR;
    in.rd = reg3(insn, 8);
    in.mem_rn = 13;
    in.mem_pre = true;
    in.mem_up = true;
    in.mem_imm = bits(insn, 0, 8) * 4;
    return in;
}

Instr ThumbDecoder::fmt12_load_address(uint16_t insn, uint32_t pc) {
    Instr in = blank(insn, pc);
    in.op = IrOp::ADD;
    in.rd = reg3(insn, 8);
    // With r15 as the base, the same word alignment of pc applies as for the pc-relative load, and
    // it is likewise not worked into the operand.
    in.rn = bit(insn, 11) ? 13 : 15;
    in.op2 = imm_op2(bits(insn, 0, 8) * 4);
    return in;
}

Instr ThumbDecoder::fmt13_add_sub_sp(uint16_t insn, uint32_t pc) {
    Instr in = blank(insn, pc);
    // Bit 7 is a sign, not part of the amount. 0xB082 has it set with a field of 2, so it becomes
    // SUB r13, r13, #8. The flags are not touched.
    in.op = bit(insn, 7) ? IrOp::SUB : IrOp::ADD;
    in.rd = in.rn = 13;
    in.op2 = imm_op2(bits(insn, 0, 7) * 4);
    return in;
}

Instr ThumbDecoder::fmt14_pushpop(uint16_t insn, uint32_t pc) {
    Instr in = blank(insn, pc);
    bool pop = bit(insn, 11);
    bool r = bit(insn, 8);
    in.block_rn = 13;
    in.block_writeback = true;
    in.reg_list = static_cast<uint16_t>(bits(insn, 0, 8));
    if (!pop) {
        in.op = IrOp::STM;
        in.block_pre = true;
        in.block_up = false;
        // The encoded list covers r0 to r7 only; the extra bit adds r14 on a push and r15 on a
        // pop. 0xB510 gives 0x0010 | 0x4000 = 0x4010, that is r4 and r14.
        if (r) in.reg_list |= 0x4000;
    } else {
        in.op = IrOp::LDM;
        in.block_pre = false;
        in.block_up = true;
        in.block_load = true;
        if (r) {
            in.reg_list |= 0x8000;
            in.is_branch = true;
            // Popping into r15 is treated as a return. exchange is not set, unlike for BX, because
            // on ARMv4T such a pop stays in Thumb state.
            in.is_return = true;
            in.indirect = true;
            in.writes_pc = true;
        }
    }
    return in;
}

Instr ThumbDecoder::fmt15_multi_ldst(uint16_t insn, uint32_t pc) {
    Instr in = blank(insn, pc);
    in.block_load = bit(insn, 11);
    in.op = in.block_load ? IrOp::LDM : IrOp::STM;
    in.block_rn = reg3(insn, 8);
    in.block_pre = false;
    in.block_up = true;
    in.block_writeback = true;
    in.reg_list = static_cast<uint16_t>(bits(insn, 0, 8));
    return in;
}

Instr ThumbDecoder::fmt16_cond_branch(uint16_t insn, uint32_t pc) {
    uint32_t cond = bits(insn, 8, 4);
    // Condition 15 is the software interrupt encoding, so it must be split off before the value is
    // cast to Cond.
    if (cond == 15) return fmt17_swi(insn, pc);
    Instr in = blank(insn, pc);
    in.op = IrOp::B;
    in.cond = static_cast<Cond>(cond);
    int32_t offset = static_cast<int8_t>(bits(insn, 0, 8));
    // Offsets count halfwords from pc + 4. 0xD0FE holds -2, so the target is pc + 4 - 4, the
    // branch itself. The unsigned arithmetic makes negative offsets wrap correctly.
    in.target = pc + 4u + static_cast<uint32_t>(offset) * 2u;
    in.is_branch = true;
    return in;
}

Instr ThumbDecoder::fmt17_swi(uint16_t insn, uint32_t pc) {
    Instr in = blank(insn, pc);
    in.op = IrOp::SWI;
    in.aux_imm = bits(insn, 0, 8);
    return in;
}

Instr ThumbDecoder::fmt18_uncond_branch(uint16_t insn, uint32_t pc) {
    Instr in = blank(insn, pc);
    in.op = IrOp::B;
    // Moving the 11-bit field to the top of the word and shifting back copies its sign bit
    // downwards: 0x7FE becomes -2.
    int32_t offset = static_cast<int32_t>(bits(insn, 0, 11) << 21) >> 21;
    in.target = pc + 4u + static_cast<uint32_t>(offset) * 2u;
    in.is_branch = true;
    return in;
}

// Each half is decoded without looking at the other, so the pair has to be joined by the user of
// the Instr.
Instr ThumbDecoder::fmt19_long_branch(uint16_t insn, uint32_t pc) {
    Instr in = blank(insn, pc);
    in.link = true;
    in.is_branch = true;
    in.is_call = true;
    if (!bit(insn, 11)) {
        in.op = IrOp::BL_HI;
        int32_t offset = static_cast<int32_t>(bits(insn, 0, 11) << 21) >> 21;
        // This is the intermediate address that the first half leaves in r14, not the final
        // destination. At pc 0x08000000, 0xF001 gives 0x08001004; a following 0xF802 has aux_imm
        // 4, so the call lands at 0x08001008.
        in.target = pc + 4u + static_cast<uint32_t>(offset) * 4096u;
    } else {
        in.op = IrOp::BL_LO;
        in.aux_imm = bits(insn, 0, 11) * 2;
    }
    return in;
}

// The top three bits pick a group, and further bits split each group into formats.
Instr ThumbDecoder::decode(uint16_t insn, uint32_t pc) {
    switch (bits(insn, 13, 3)) {
        case 0:
            return bits(insn, 11, 2) == 3 ? fmt2_add_sub(insn, pc) : fmt1_shift_imm(insn, pc);
        case 1:
            return fmt3_alu_imm(insn, pc);
        case 2:
            if (bits(insn, 10, 6) == 0x10) return fmt4_alu_reg(insn, pc);
            if (bits(insn, 10, 6) == 0x11) return fmt5_hi_reg(insn, pc);
            if (bits(insn, 11, 5) == 0x09) return fmt6_pc_rel_load(insn, pc);
            // The tests above use up every pattern with bit 12 clear, so only the register-offset
            // loads and stores remain.
            return bit(insn, 9) ? fmt8_ldst_sext_reg(insn, pc) : fmt7_ldst_reg(insn, pc);
        case 3:
            return fmt9_ldst_imm(insn, pc);
        case 4:
            return bit(insn, 12) ? fmt11_sp_rel(insn, pc) : fmt10_ldst_halfword_imm(insn, pc);
        case 5:
            if (!bit(insn, 12)) return fmt12_load_address(insn, pc);
            if (bits(insn, 8, 4) == 0x0) return fmt13_add_sub_sp(insn, pc);
            // Bit 11 is left out of the test because it tells pop from push. Other patterns, such
            // as 0xBE00, fall through to undefined.
            if (bit(insn, 10) && !bit(insn, 9)) return fmt14_pushpop(insn, pc);
            return undefined(insn, pc);
        case 6:
            return bit(insn, 12) ? fmt16_cond_branch(insn, pc) : fmt15_multi_ldst(insn, pc);
        default:
            switch (bits(insn, 11, 2)) {
                case 0:
                    return fmt18_uncond_branch(insn, pc);
                case 1:
                    return undefined(insn, pc);
                default:
                    return fmt19_long_branch(insn, pc);
            }
    }
}

}  // namespace armv4t
