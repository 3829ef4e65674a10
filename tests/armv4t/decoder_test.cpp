// ARM and Thumb decoder tables: each row is an encoding and the fields that
// must come out of it.
#include <gtest/gtest.h>

#include "armv4t/instr.h"

using namespace armv4t;

namespace {

// Feeds fixed ARM words and Thumb halfwords to the two decoders and checks the fields of the Instr
// that comes back; none of these instructions is executed. The first test runs one table over both
// instruction sets and folds the control-flow flags into a Flow, so that a row can state them
// together. The later tests pick out operands, branch targets, immediates and rejected encodings.
// Almost every decode is given kPc as the instruction's own address, so expected targets are
// written relative to it.
constexpr uint32_t kPc = 0x08000100;

// Table rows and flow_of both fill this by position. Since every field is a bool, a changed order
// would still compile but give the rows another meaning.
struct Flow {
    bool branch, call, ret, indirect, writes_pc;
};

Flow flow_of(const Instr& in) {
    return {in.is_branch, in.is_call, in.is_return, in.indirect, in.writes_pc};
}

// A field added to Flow must be compared here too, or a mismatch in it goes unnoticed.
bool same(Flow a, Flow b) {
    return a.branch == b.branch && a.call == b.call && a.ret == b.ret && a.indirect == b.indirect &&
           a.writes_pc == b.writes_pc;
}

struct FlowCase {
    // Thumb rows keep the upper 16 bits zero, because the test compares this whole word with
    // in.raw after decoding only the low half.
    uint32_t word;
    bool thumb;
    IrOp op;
    Flow flow;
};

TEST(Decoder, OperationsAndControlFlowFlags) {
    // writes_pc marks r15 being written as a destination register, so B, BL and BX leave it clear
    // although they branch. A load from the stack into r15 and bx lr count as returns, while mov
    // pc, lr is only an indirect branch. Both halves of the Thumb long branch carry the branch and
    // call flags.
    const FlowCase cases[] = {
        {0xE12FFF1E, false, IrOp::BX, {true, false, true, true, false}},
        {0xF12FFF10, false, IrOp::BX, {true, false, false, true, false}},
        {0xEA000000, false, IrOp::B, {true, false, false, false, false}},
        {0xEB000000, false, IrOp::BL, {true, true, false, false, false}},
        {0xE1A0F00E, false, IrOp::MOV, {true, false, false, true, true}},
        {0xE8BD8000, false, IrOp::LDM, {true, false, true, true, true}},
        {0xE8BD0000, false, IrOp::LDM, {true, false, true, true, true}},  // empty list loads r15
        {0xE92D0000, false, IrOp::STM, {false, false, false, false, false}},
        {0xE15F000F, false, IrOp::CMP, {false, false, false, false, false}},
        {0xE59FF004, false, IrOp::LDR, {true, false, false, true, true}},
        {0xE1DFF0B0, false, IrOp::LDRH, {false, false, false, false, false}},  // halfword into pc: no flags
        {0x4770, true, IrOp::BX, {true, false, true, true, false}},
        {0x46F7, true, IrOp::MOV, {true, false, false, true, true}},
        {0x4587, true, IrOp::CMP, {false, false, false, false, false}},
        {0xBD00, true, IrOp::LDM, {true, false, true, true, true}},
        {0xB500, true, IrOp::STM, {false, false, false, false, false}},
        {0xF000, true, IrOp::BL_HI, {true, true, false, false, false}},
        {0xF801, true, IrOp::BL_LO, {true, true, false, false, false}},
        {0xDF05, true, IrOp::SWI, {false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        Instr in = c.thumb ? ThumbDecoder::decode(static_cast<uint16_t>(c.word), kPc)
                           : ArmDecoder::decode(c.word, kPc);
        // Failures below are reported with the decoded instruction, which identifies the row.
        SCOPED_TRACE(format_ir(in));
        EXPECT_FALSE(in.undefined_insn);
        EXPECT_EQ(in.op, c.op);
        EXPECT_TRUE(same(flow_of(in), c.flow));
        EXPECT_EQ(in.addr, kPc);
        EXPECT_EQ(in.raw, c.word);
        EXPECT_EQ(in.thumb, c.thumb);
    }
}

TEST(Decoder, UndefinedEncodings) {
    const uint32_t arm[] = {
        0xE1C000D0,  // halfword space, L clear, SH 10 (double-word load on later cores)
        0xE1C000F0,  // L clear, SH 11
        0xEE000000,  // coprocessor data operation
        0xED900000,  // coprocessor load
        0xE7900010,  // single transfer with bits 25 and 4 set
        0xE1800090,  // bits 4-7 = 1001 with bits 23 and 24 set
    };
    for (uint32_t w : arm) {
        Instr in = ArmDecoder::decode(w, kPc);
        EXPECT_TRUE(in.undefined_insn) << std::hex << w;
        EXPECT_EQ(in.op, IrOp::UND);
        EXPECT_EQ(in.cond, Cond::AL);
    }
    for (uint16_t h : {uint16_t{0xE800}, uint16_t{0xBE00}, uint16_t{0xB100}, uint16_t{0xB600}}) {
        Instr in = ThumbDecoder::decode(h, kPc);
        EXPECT_TRUE(in.undefined_insn) << std::hex << h;
        // These halfwords have no condition field, so AL is supplied by the decoder.
        EXPECT_EQ(in.cond, Cond::AL);
    }
    // Called directly, the shift format must reject 0x1800 itself: its two operation bits are 11,
    // which belongs to add/subtract. The full decoder turns the same halfword into ADD, as
    // ThumbFormats checks.
    EXPECT_TRUE(ThumbDecoder::fmt1_shift_imm(0x1800, kPc).undefined_insn);
}

TEST(Decoder, ArmBranchTargetsAndConditions) {
    EXPECT_EQ(ArmDecoder::decode(0xEA000000, kPc).target, kPc + 8);
    // The 24-bit offset is signed and counts words from the address plus 8: 0xFFFFFE is -2, so -8
    // + 8 lands on the instruction itself.
    EXPECT_EQ(ArmDecoder::decode(0xEAFFFFFE, kPc).target, kPc);
    EXPECT_TRUE(ArmDecoder::decode(0xEB000000, kPc).link);
    // Wraps modulo 2^32.
    EXPECT_EQ(ArmDecoder::decode(0xEAFFFFFD, 0).target, 0xFFFFFFFCu);
    // Condition field 15 does not select another instruction space here: the word still decodes as
    // ADD and keeps NV for the condition test to refuse.
    Instr nv = ArmDecoder::decode(0xF0810002, kPc);
    EXPECT_EQ(nv.op, IrOp::ADD);
    EXPECT_EQ(nv.cond, Cond::NV);
    EXPECT_EQ(ArmDecoder::decode(0xEF123456, kPc).aux_imm, 0x123456u);
}

TEST(Decoder, ArmSecondOperand) {
    // A ROR with immediate amount 0 is the encoding of RRX, so it gets its own shift kind.
    Instr rrx = ArmDecoder::decode(0xE1A00060, kPc);
    EXPECT_TRUE(rrx.op2.is_reg);
    EXPECT_EQ(rrx.op2.shift, RRX);
    EXPECT_EQ(rrx.op2.amount_or_rs, 0);
    // The amount stays 0 rather than becoming 32; the interpreter gives LSR #0 its meaning of 32
    // when it executes the shift.
    Instr lsr0 = ArmDecoder::decode(0xE1A00020, kPc);
    EXPECT_EQ(lsr0.op2.shift, LSR);
    EXPECT_EQ(lsr0.op2.amount_or_rs, 0);
    // Rotate field 1 means two bits, so 2 rotated right by 2 gives 0x80000000, and the shifter
    // carry is its bit 31.
    Instr big = ArmDecoder::decode(0xE3A00102, kPc);
    EXPECT_FALSE(big.op2.is_reg);
    EXPECT_EQ(big.op2.imm, 0x80000000u);
    EXPECT_EQ(big.op2.imm_carry, 1u);
    // An unrotated immediate yields no carry of its own; 2 marks that case, in which the C flag is
    // kept.
    EXPECT_EQ(ArmDecoder::decode(0xE3A00001, kPc).op2.imm_carry, 2u);
    EXPECT_EQ(ArmDecoder::decode(0xE3A00C01, kPc).op2.imm_carry, 0u);  // 0x100: rotated, bit 31 clear
    Instr byreg = ArmDecoder::decode(0xE1A00251, kPc);                 // mov r0, r1, asr r2
    EXPECT_TRUE(byreg.op2.shift_by_reg);
    EXPECT_EQ(byreg.op2.shift, ASR);
    // With shift_by_reg set this is the number of the register holding the amount, not the amount.
    EXPECT_EQ(byreg.op2.amount_or_rs, 2);
    EXPECT_EQ(byreg.op2.rm, 1);
}

TEST(Decoder, ArmStatusTransfers) {
    Instr mrs = ArmDecoder::decode(0xE10F0000, kPc);
    EXPECT_EQ(mrs.op, IrOp::MRS);
    EXPECT_FALSE(mrs.use_spsr);
    EXPECT_EQ(ArmDecoder::decode(0xE14F3000, kPc).use_spsr, true);
    Instr msr = ArmDecoder::decode(0xE129F000, kPc);
    EXPECT_EQ(msr.op, IrOp::MSR);
    // The mask is bits 16-19 of the word; 9 selects the flags field (8) and the control field (1).
    EXPECT_EQ(msr.psr_mask, 0x9);
    EXPECT_TRUE(msr.op2.is_reg);
    EXPECT_EQ(msr.op2.rm, 0);
    Instr msri = ArmDecoder::decode(0xE328F20F, kPc);
    EXPECT_EQ(msri.op, IrOp::MSR);
    EXPECT_EQ(msri.psr_mask, 0x8);
    EXPECT_FALSE(msri.op2.is_reg);
    EXPECT_EQ(msri.op2.imm, 0xF0000000u);
    // Differs from bx r1 (0xE12FFF11) only in bit 5, yet it must decode as a status write with all
    // four fields selected.
    Instr odd = ArmDecoder::decode(0xE12FFF31, kPc);
    EXPECT_EQ(odd.op, IrOp::MSR);
    EXPECT_EQ(odd.psr_mask, 0xF);
    EXPECT_EQ(odd.op2.rm, 1);
}

TEST(Decoder, ArmTransfersAndMultiplies) {
    // The user-mode form has no operation of its own: it decodes as LDR, post-indexed with
    // write-back.
    Instr ldrt = ArmDecoder::decode(0xE4B10004, kPc);  // ldrt r0, [r1], #4
    EXPECT_EQ(ldrt.op, IrOp::LDR);
    EXPECT_FALSE(ldrt.mem_pre);
    EXPECT_TRUE(ldrt.mem_writeback);
    EXPECT_EQ(ldrt.mem_imm, 4u);
    Instr reg = ArmDecoder::decode(0xE7910062, kPc);  // ldr r0, [r1, r2, rrx]
    EXPECT_TRUE(reg.mem_reg_offset);
    EXPECT_EQ(reg.mem_shift, RRX);
    EXPECT_EQ(reg.mem_rm, 2);
    Instr strb = ArmDecoder::decode(0xE5612004, kPc);  // strb r2, [r1, #-4]!
    EXPECT_EQ(strb.op, IrOp::STRB);
    // The offset is kept as a magnitude, with its direction in mem_up.
    EXPECT_FALSE(strb.mem_up);
    EXPECT_TRUE(strb.mem_writeback);
    Instr h = ArmDecoder::decode(0xE1D120B4, kPc);  // ldrh r2, [r1, #4]
    EXPECT_EQ(h.op, IrOp::LDRH);
    EXPECT_EQ(h.mem_imm, 4u);
    EXPECT_EQ(ArmDecoder::decode(0xE1D120DF, kPc).op, IrOp::LDRSB);
    EXPECT_EQ(ArmDecoder::decode(0xE19120F3, kPc).mem_reg_offset, true);
    Instr stm = ArmDecoder::decode(0xE96D4003, kPc);  // stmdb sp!, {r0,r1,lr}^
    EXPECT_TRUE(stm.block_pre);
    EXPECT_FALSE(stm.block_up);
    EXPECT_TRUE(stm.block_user);
    EXPECT_EQ(stm.reg_list, 0x4003);
    Instr swpb = ArmDecoder::decode(0xE1412093, kPc);
    EXPECT_EQ(swpb.op, IrOp::SWPB);
    EXPECT_EQ(swpb.rd, 2);
    EXPECT_EQ(swpb.rn, 1);
    EXPECT_EQ(swpb.rm, 3);
    // Multiplies place registers differently from data processing: the destination is bits 16-19
    // and the accumulator, bits 12-15, lands in rn.
    Instr mla = ArmDecoder::decode(0xE0314392, kPc);  // mlas r1, r2, r3, r4
    EXPECT_EQ(mla.op, IrOp::MLA);
    EXPECT_TRUE(mla.set_flags);
    EXPECT_EQ(mla.rd, 1);
    EXPECT_EQ(mla.rn, 4);
    EXPECT_EQ(mla.rs, 3);
    EXPECT_EQ(mla.rm, 2);
    const std::pair<uint32_t, IrOp> longs[] = {{0xE0810392, IrOp::UMULL},
                                               {0xE0A10392, IrOp::UMLAL},
                                               {0xE0C10392, IrOp::SMULL},
                                               {0xE0E10392, IrOp::SMLAL}};
    for (auto [w, op] : longs) {
        Instr in = ArmDecoder::decode(w, kPc);
        EXPECT_EQ(in.op, op);
        // For long multiplies rd is the high half of the result and rn the low half.
        EXPECT_EQ(in.rd, 1);
        EXPECT_EQ(in.rn, 0);
    }
}

TEST(Decoder, ThumbFormats) {
    Instr lsl0 = ThumbDecoder::decode(0x0000, kPc);
    EXPECT_EQ(lsl0.op, IrOp::MOV);
    EXPECT_TRUE(lsl0.set_flags);
    EXPECT_EQ(lsl0.op2.shift, LSL);
    EXPECT_EQ(ThumbDecoder::decode(0x0800, kPc).op2.shift, LSR);
    Instr adds = ThumbDecoder::decode(0x1800, kPc);
    EXPECT_EQ(adds.op, IrOp::ADD);
    EXPECT_TRUE(adds.op2.is_reg);
    // Negation becomes a reverse subtract from an unrotated immediate.
    Instr neg = ThumbDecoder::decode(0x4240, kPc);
    EXPECT_EQ(neg.op, IrOp::RSB);
    EXPECT_EQ(neg.rn, 0);
    EXPECT_FALSE(neg.op2.is_reg);
    EXPECT_EQ(neg.op2.imm_carry, 2u);
    Instr mul = ThumbDecoder::decode(0x4348, kPc);
    EXPECT_EQ(mul.op, IrOp::MUL);
    EXPECT_EQ(mul.rd, 0);
    EXPECT_EQ(mul.rs, 1);
    EXPECT_EQ(mul.rm, 0);
    // The Thumb destination is also the value being shifted, hence rm 0, while r1 supplies the
    // amount.
    Instr ror = ThumbDecoder::decode(0x41C8, kPc);  // ror r0, r1
    EXPECT_EQ(ror.op2.shift, ROR);
    EXPECT_TRUE(ror.op2.shift_by_reg);
    EXPECT_EQ(ror.op2.rm, 0);
    EXPECT_EQ(ror.op2.amount_or_rs, 1);
    // Bit 8 adds lr to the list, giving 0x4000; the other fields describe a store-multiple that
    // decrements r13 first.
    Instr push = ThumbDecoder::decode(0xB500, kPc);
    EXPECT_EQ(push.reg_list, 0x4000);
    EXPECT_EQ(push.block_rn, 13);
    EXPECT_TRUE(push.block_pre);
    EXPECT_FALSE(push.block_up);
    EXPECT_TRUE(push.block_writeback);
    EXPECT_EQ(ThumbDecoder::decode(0xBD00, kPc).reg_list, 0x8000);
    // Condition field 14 is accepted as an always-taken branch.
    Instr al = ThumbDecoder::decode(0xDE00, kPc);
    EXPECT_EQ(al.op, IrOp::B);
    EXPECT_EQ(al.cond, Cond::AL);
    EXPECT_EQ(al.target, kPc + 4);
    EXPECT_EQ(ThumbDecoder::decode(0xD1FE, kPc).cond, Cond::NE);
    EXPECT_EQ(ThumbDecoder::decode(0xD1FE, kPc).target, kPc);
    EXPECT_EQ(ThumbDecoder::decode(0xDF05, kPc).aux_imm, 5u);
    EXPECT_EQ(ThumbDecoder::decode(0xE7FE, kPc).target, kPc);
    // The first half holds only a partial target: address + 4 plus its signed offset times 4096,
    // so 0x7FF, which is -1, gives -4096.
    EXPECT_EQ(ThumbDecoder::decode(0xF000, kPc).target, kPc + 4);
    EXPECT_EQ(ThumbDecoder::decode(0xF7FF, kPc).target, kPc + 4 - 4096);
    // The second half cannot form a target alone; it carries its offset in bytes, 1 * 2 = 2.
    EXPECT_EQ(ThumbDecoder::decode(0xF801, kPc).aux_imm, 2u);
    // The decoder only records r15 as base and 2 * 4 = 8 as offset.
    Instr pcrel = ThumbDecoder::decode(0x4802, kPc);  // ldr r0, [pc, #8]
    EXPECT_EQ(pcrel.mem_rn, 15);
    EXPECT_EQ(pcrel.mem_imm, 8u);
    Instr adr = ThumbDecoder::decode(0xA001, kPc);  // add r0, pc, #4
    EXPECT_EQ(adr.rn, 15);
    EXPECT_EQ(adr.op2.imm, 4u);
    EXPECT_EQ(adr.op2.imm_carry, 2u);
    Instr subsp = ThumbDecoder::decode(0xB082, kPc);
    EXPECT_EQ(subsp.op, IrOp::SUB);
    EXPECT_EQ(subsp.op2.imm, 8u);
    const std::pair<uint16_t, IrOp> loads[] = {
        {0x5088, IrOp::STR},  {0x5488, IrOp::STRB}, {0x5888, IrOp::LDR},   {0x5C88, IrOp::LDRB},
        {0x5288, IrOp::STRH}, {0x5A88, IrOp::LDRH}, {0x5688, IrOp::LDRSB}, {0x5E88, IrOp::LDRSH},
        {0x6048, IrOp::STR},  {0x6848, IrOp::LDR},  {0x7048, IrOp::STRB},  {0x7848, IrOp::LDRB},
        {0x8048, IrOp::STRH}, {0x8848, IrOp::LDRH}, {0x9001, IrOp::STR},   {0x9801, IrOp::LDR},
        {0xC103, IrOp::STM},  {0xC903, IrOp::LDM},
    };
    for (auto [h, op] : loads) EXPECT_EQ(ThumbDecoder::decode(h, kPc).op, op) << std::hex << h;
    EXPECT_EQ(ThumbDecoder::decode(0x6048, kPc).mem_imm, 4u);  // word offsets scale by 4
    EXPECT_EQ(ThumbDecoder::decode(0x7048, kPc).mem_imm, 1u);  // byte offsets do not
    EXPECT_EQ(ThumbDecoder::decode(0x8048, kPc).mem_imm, 2u);
}

}  // namespace
