// ARMv4T 32-bit instruction decoder: classifies a word into its instruction
// class and fills the shared record. The should-be-one / should-be-zero fields
// of the ARM7TDMI encodings are ignored, as the hardware does.
#include "armv4t/bit_fields.h"
#include "armv4t/instr.h"
#include "armv4t/op_groups.h"

namespace armv4t {

namespace {

// Tests bit patterns from the most specific to the most general, then hands the word to one
// decoder per instruction class. Each decoder starts from blank(), which records address, raw word
// and condition, and then sets the fields its class uses. Nothing is shared between calls, so a
// record depends on the word and pc alone. Branch targets and writes to r15 are marked here, while
// emit_instr later turns the record into C text. The order of tests in decode() matters, because
// several encodings overlap.
constexpr IrOp kDpOps[16] = {
    IrOp::AND, IrOp::EOR, IrOp::SUB, IrOp::RSB, IrOp::ADD, IrOp::ADC, IrOp::SBC, IrOp::RSC,
    IrOp::TST, IrOp::TEQ, IrOp::CMP, IrOp::CMN, IrOp::ORR, IrOp::MOV, IrOp::BIC, IrOp::MVN,
};

// Value-initialises the record, so a field that a decoder does not set keeps its default.
// Condition 15 is stored like the others; emit_instr handles it as never executing.
Instr blank(uint32_t word, uint32_t pc) {
    Instr in{};
    in.addr = pc;
    in.raw = word;
    in.cond = static_cast<Cond>(word >> 28);
    return in;
}

// Immediate form of the second operand: 8 bits rotated by twice the rotate
// field. A zero rotate leaves the carry flag alone.
Op2 immediate_op2(uint32_t word) {
    Op2 op{};
    uint32_t rot = bits(word, 8, 4);
    op.imm = ror32(bits(word, 0, 8), rot * 2);
    // The value 2 means "carry unchanged", apart from the real carries 0 and 1. For the low bits
    // 0x4FF the rotate field is 4, so 0xFF rotated right by 8 gives 0xFF000000 and a carry of 1.
    op.imm_carry = rot != 0 ? (op.imm >> 31) : 2u;
    return op;
}

// Indexing fields shared by the word/byte and the halfword transfers.
void transfer_indexing(Instr& in, uint32_t word) {
    in.rd = static_cast<uint8_t>(bits(word, 12, 4));
    in.mem_rn = static_cast<uint8_t>(bits(word, 16, 4));
    in.mem_pre = bit(word, 24);
    in.mem_up = bit(word, 23);
    // Post-indexed transfers update the base whatever bit 21 says.
    in.mem_writeback = bit(word, 21) || !in.mem_pre;
}

// S bit and the four registers of the short and the long multiplies.
void multiply_fields(Instr& in, uint32_t word) {
    in.set_flags = bit(word, 20);
    // The destination sits in bits 16-19 here, not 12-15 as in data processing. For the long forms
    // rd is the high half of the result and rn the low half.
    in.rd = static_cast<uint8_t>(bits(word, 16, 4));
    in.rn = static_cast<uint8_t>(bits(word, 12, 4));
    in.rs = static_cast<uint8_t>(bits(word, 8, 4));
    in.rm = static_cast<uint8_t>(bits(word, 0, 4));
}

}  // namespace

// amount_or_rs is a register number when shift_by_reg is set and a literal amount otherwise. LSR
// #0 and ASR #0, which the architecture defines as shifts by 32, are passed on with amount 0, so
// users of the record must interpret them.
Op2 ArmDecoder::decode_op2(uint32_t word) {
    if (bit(word, 25)) return immediate_op2(word);
    Op2 op{};
    op.is_reg = true;
    op.rm = static_cast<uint8_t>(bits(word, 0, 4));
    op.shift = static_cast<uint8_t>(bits(word, 5, 2));
    if (bit(word, 4)) {
        op.shift_by_reg = true;
        op.amount_or_rs = static_cast<uint8_t>(bits(word, 8, 4));
    } else {
        op.amount_or_rs = static_cast<uint8_t>(bits(word, 7, 5));
        // The seven bits hold the shift type in the low two and the amount above them, so 0x03 is
        // ROR with amount 0.
        if (bits(word, 5, 7) == 0x03) {  // ROR #0 encodes RRX
            op.shift = RRX;
            op.amount_or_rs = 0;
        }
    }
    return op;
}

Instr ArmDecoder::decode_data_processing(uint32_t word, uint32_t pc) {
    Instr in = blank(word, pc);
    in.op = kDpOps[bits(word, 21, 4)];
    in.set_flags = bit(word, 20);
    in.rd = static_cast<uint8_t>(bits(word, 12, 4));
    in.rn = static_cast<uint8_t>(bits(word, 16, 4));
    in.op2 = decode_op2(word);
    // TST, TEQ, CMP and CMN write no result, so an rd field of 15 does not make them branches.
    if (in.rd == 15 && !is_test_op(in.op)) {
        in.is_branch = true;
        in.indirect = true;
        in.writes_pc = true;
    }
    return in;
}

Instr ArmDecoder::decode_psr_transfer(uint32_t word, uint32_t pc) {
    Instr in = blank(word, pc);
    in.use_spsr = bit(word, 22);
    if (!bit(word, 21)) {
        in.op = IrOp::MRS;
        in.rd = static_cast<uint8_t>(bits(word, 12, 4));
        return in;
    }
    in.op = IrOp::MSR;
    in.psr_mask = static_cast<uint8_t>(bits(word, 16, 4));
    if (bit(word, 25)) {
        in.op2 = immediate_op2(word);
    } else {
        // The register form has no shift, so decode_op2 is not used and the shift fields keep
        // their defaults.
        in.op2.is_reg = true;
        in.op2.rm = static_cast<uint8_t>(bits(word, 0, 4));
    }
    return in;
}

Instr ArmDecoder::decode_branch(uint32_t word, uint32_t pc) {
    Instr in = blank(word, pc);
    bool link = bit(word, 24);
    in.op = link ? IrOp::BL : IrOp::B;
    in.link = link;
    // Shifting left then right sign-extends the 24-bit offset. For 0xEAFFFFFE it is -2 words, so
    // the target is pc + 8 - 8, a branch to itself; the unsigned arithmetic wraps at 32 bits.
    int32_t offset = static_cast<int32_t>(word << 8) >> 8;
    in.target = pc + 8u + static_cast<uint32_t>(offset) * 4u;
    in.is_branch = true;
    in.is_call = link;
    return in;
}

Instr ArmDecoder::decode_branch_exchange(uint32_t word, uint32_t pc) {
    Instr in = blank(word, pc);
    in.op = IrOp::BX;
    in.rm = static_cast<uint8_t>(bits(word, 0, 4));
    in.exchange = true;
    in.is_branch = true;
    in.indirect = true;
    in.is_return = in.rm == 14;
    return in;
}

Instr ArmDecoder::decode_software_interrupt(uint32_t word, uint32_t pc) {
    Instr in = blank(word, pc);
    in.op = IrOp::SWI;
    in.aux_imm = bits(word, 0, 24);
    return in;
}

Instr ArmDecoder::decode_single_data_transfer(uint32_t word, uint32_t pc) {
    Instr in = blank(word, pc);
    bool load = bit(word, 20);
    bool byte = bit(word, 22);
    in.op = load ? (byte ? IrOp::LDRB : IrOp::LDR) : (byte ? IrOp::STRB : IrOp::STR);
    transfer_indexing(in, word);
    // Bit 25 has the opposite sense to data processing: set means a register offset, clear an
    // immediate.
    in.mem_reg_offset = bit(word, 25);
    if (in.mem_reg_offset) {
        in.mem_rm = static_cast<uint8_t>(bits(word, 0, 4));
        in.mem_shift = static_cast<uint8_t>(bits(word, 5, 2));
        in.mem_shift_amount = static_cast<uint8_t>(bits(word, 7, 5));
        if (bits(word, 5, 7) == 0x03) {
            in.mem_shift = RRX;
            in.mem_shift_amount = 0;
        }
    } else {
        in.mem_imm = bits(word, 0, 12);
    }
    if (load && in.rd == 15) {
        in.is_branch = true;
        in.indirect = true;
        in.writes_pc = true;
    }
    return in;
}

Instr ArmDecoder::decode_halfword_transfer(uint32_t word, uint32_t pc) {
    bool load = bit(word, 20);
    uint32_t sh = bits(word, 5, 2);
    IrOp op = IrOp::UND;
    if (!load && sh == 1) op = IrOp::STRH;
    if (load && sh == 1) op = IrOp::LDRH;
    if (load && sh == 2) op = IrOp::LDRSB;
    if (load && sh == 3) op = IrOp::LDRSH;
    // Stores with sh 2 or 3, and any word with sh 0, end up here.
    if (op == IrOp::UND) return decode_undefined(word, pc);
    Instr in = blank(word, pc);
    in.op = op;
    transfer_indexing(in, word);
    if (bit(word, 22)) {
        // The offset is split into two nibbles: 0xA in bits 8-11 and 0x4 in bits 0-3 give 0xA4.
        in.mem_imm = (bits(word, 8, 4) << 4) | bits(word, 0, 4);
    } else {
        in.mem_reg_offset = true;
        in.mem_rm = static_cast<uint8_t>(bits(word, 0, 4));
    }
    return in;
}

Instr ArmDecoder::decode_block_data_transfer(uint32_t word, uint32_t pc) {
    Instr in = blank(word, pc);
    in.block_load = bit(word, 20);
    in.op = in.block_load ? IrOp::LDM : IrOp::STM;
    in.block_rn = static_cast<uint8_t>(bits(word, 16, 4));
    in.block_pre = bit(word, 24);
    in.block_up = bit(word, 23);
    in.block_user = bit(word, 22);
    in.block_writeback = bit(word, 21);
    in.reg_list = static_cast<uint16_t>(bits(word, 0, 16));
    // An empty list transfers r15 on the ARM7TDMI.
    if (in.block_load && (in.reg_list == 0 || (in.reg_list & 0x8000u) != 0)) {
        in.is_branch = true;
        in.is_return = true;
        in.indirect = true;
        in.writes_pc = true;
    }
    return in;
}

Instr ArmDecoder::decode_swap(uint32_t word, uint32_t pc) {
    Instr in = blank(word, pc);
    in.op = bit(word, 22) ? IrOp::SWPB : IrOp::SWP;
    in.rd = static_cast<uint8_t>(bits(word, 12, 4));
    in.rn = static_cast<uint8_t>(bits(word, 16, 4));
    in.rm = static_cast<uint8_t>(bits(word, 0, 4));
    return in;
}

Instr ArmDecoder::decode_multiply(uint32_t word, uint32_t pc) {
    Instr in = blank(word, pc);
    in.op = bit(word, 21) ? IrOp::MLA : IrOp::MUL;
    multiply_fields(in, word);
    return in;
}

Instr ArmDecoder::decode_multiply_long(uint32_t word, uint32_t pc) {
    Instr in = blank(word, pc);
    // Adds the two-bit opcode to the first long multiply's enumerator value, so the four must stay
    // consecutive in IrOp, starting at 37 and in encoding order. Reordering the enum changes the
    // result without a compile error.
    in.op = static_cast<IrOp>(37 + bits(word, 21, 2));
    multiply_fields(in, word);
    return in;
}

// Leaves op at its default, so users must test undefined_insn before looking at op, as emit_instr
// does.
Instr ArmDecoder::decode_undefined(uint32_t word, uint32_t pc) {
    Instr in = blank(word, pc);
    in.undefined_insn = true;
    return in;
}

Instr ArmDecoder::decode(uint32_t word, uint32_t pc) {
    // Must come first: BX also matches the status-register pattern below and would otherwise
    // decode as MSR.
    if ((word & 0x0FFFFFF0u) == 0x012FFF10u) return decode_branch_exchange(word, pc);
    uint32_t b25_27 = bits(word, 25, 3);
    if (b25_27 == 0x5) return decode_branch(word, pc);
    if (bits(word, 24, 4) == 0xF) return decode_software_interrupt(word, pc);
    if (b25_27 == 0x4) return decode_block_data_transfer(word, pc);
    uint32_t b26_27 = bits(word, 26, 2);
    if (b26_27 == 1) {
        // A register offset takes its shift amount from the word itself; bit 4 set is no valid
        // transfer.
        if (bit(word, 25) && bit(word, 4)) return decode_undefined(word, pc);
        return decode_single_data_transfer(word, pc);
    }
    if (b26_27 == 0) {
        // Bits 4-7 equal to 9 mark multiplies and swaps. What matches neither has sh 0, so
        // decode_halfword_transfer reports it as undefined.
        if (!bit(word, 25) && bits(word, 4, 4) == 0x9) {
            bool b24 = bit(word, 24);
            bool b23 = bit(word, 23);
            if (!b24 && !b23) return decode_multiply(word, pc);
            if (b23 && !b24) return decode_multiply_long(word, pc);
            if (b24 && !b23 && bits(word, 20, 2) == 0) return decode_swap(word, pc);
            return decode_halfword_transfer(word, pc);
        }
        // A shift by register needs bit 7 clear, so both bits set cannot be data processing.
        if (!bit(word, 25) && bit(word, 7) && bit(word, 4)) return decode_halfword_transfer(word, pc);
        // These are the opcodes of TST, TEQ, CMP and CMN without the S bit, an encoding reused for
        // MRS and MSR.
        if (!bit(word, 20) && bit(word, 24) && !bit(word, 23)) return decode_psr_transfer(word, pc);
        return decode_data_processing(word, pc);
    }
    // Reached by the coprocessor encodings.
    return decode_undefined(word, pc);
}

}  // namespace armv4t
