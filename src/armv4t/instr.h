// The decoded-instruction record shared by everything that reads guest code:
// the ARM and Thumb decoders fill it, the interpreter, the instruction text,
// the interpreter bridge, function discovery and the code generator read it.
// Thumb instructions are expressed as the ARM operation they perform, so one
// set of rules serves both instruction sets.
#pragma once

#include <cstdint>
#include <string>

namespace armv4t {

// ARM condition field.
enum class Cond : uint8_t {
    EQ = 0,
    NE = 1,
    CS = 2,
    CC = 3,
    MI = 4,
    PL = 5,
    VS = 6,
    VC = 7,
    HI = 8,
    LS = 9,
    GE = 10,
    LT = 11,
    GT = 12,
    LE = 13,
    AL = 14,
    NV = 15,
};

// The operation. Values are fixed: the data-processing ones equal the ARM
// opcode field + 1 so that a cleared record (0) reads as "nothing decoded".
enum class IrOp : uint16_t {
    UND = 0,
    AND = 1,
    EOR = 2,
    SUB = 3,
    RSB = 4,
    ADD = 5,
    ADC = 6,
    SBC = 7,
    RSC = 8,
    TST = 9,
    TEQ = 10,
    CMP = 11,
    CMN = 12,
    ORR = 13,
    MOV = 14,
    BIC = 15,
    MVN = 16,
    B = 17,
    BL = 18,
    BX = 19,
    BLX = 20,    // reserved: ARMv4T has none, no decoder produces it
    BL_HI = 21,  // Thumb long branch with link, first half
    BL_LO = 22,  // Thumb long branch with link, second half
    LDR = 23,
    STR = 24,
    LDRB = 25,
    STRB = 26,
    LDRH = 27,
    STRH = 28,
    LDRSB = 29,
    LDRSH = 30,
    LDM = 31,
    STM = 32,
    SWP = 33,
    SWPB = 34,
    MUL = 35,
    MLA = 36,
    UMULL = 37,
    UMLAL = 38,
    SMULL = 39,
    SMLAL = 40,
    SWI = 41,
    MRS = 42,
    MSR = 43,
};

// Barrel-shifter kinds. RRX is a kind of its own: the immediate encoding
// ROR #0 means RRX, so it is decoded as RRX with amount 0.
enum ShiftType : uint8_t {
    LSL = 0,
    LSR = 1,
    ASR = 2,
    ROR = 3,
    RRX = 4,
};

// Second operand of data processing and of MSR.
struct Op2 {
    bool is_reg = false;        // false: immediate form; true: register form
    uint32_t imm = 0;           // immediate: 8 bits rotated right by 2 x rotate
    uint32_t imm_carry = 0;     // immediate: shifter carry-out 0/1, 2 = carry unchanged
    uint8_t rm = 0;             // register form: register to shift
    uint8_t shift = 0;          // register form: ShiftType
    bool shift_by_reg = false;  // register form: amount from a register
    uint8_t amount_or_rs = 0;   // immediate amount 0-31, or the amount register
};

// One decoded instruction; a plain value. Fields not used by an instruction
// class stay 0. An immediate LSR/ASR amount of 0 stays 0 here and means a
// shift by 32 to every consumer.
struct Instr {
    uint32_t addr = 0;
    bool thumb = false;
    uint32_t raw = 0;
    Cond cond = Cond::EQ;
    IrOp op = IrOp::UND;
    bool set_flags = false;
    uint8_t rd = 0;
    uint8_t rn = 0;
    uint8_t rs = 0;
    uint8_t rm = 0;
    Op2 op2{};
    // Single and halfword transfers.
    uint8_t mem_rn = 0;
    bool mem_pre = false;
    bool mem_up = false;
    bool mem_writeback = false;  // W set, or post-indexed
    bool mem_reg_offset = false;
    uint32_t mem_imm = 0;
    uint8_t mem_rm = 0;
    uint8_t mem_shift = 0;
    uint8_t mem_shift_amount = 0;
    // Block transfers.
    uint8_t block_rn = 0;
    bool block_pre = false;
    bool block_up = false;
    bool block_user = false;  // S: user bank, or exception return when r15 is loaded
    bool block_writeback = false;
    bool block_load = false;
    uint16_t reg_list = 0;
    // Branches, SWI, status transfers.
    uint32_t target = 0;
    bool link = false;
    bool exchange = false;
    uint32_t aux_imm = 0;  // SWI comment; for BL_LO its offset in bytes
    uint8_t psr_mask = 0;  // MSR fields: bit 0 c, 1 x, 2 s, 3 f
    bool use_spsr = false;
    // Control-flow classification.
    bool is_branch = false;
    bool is_call = false;
    bool is_return = false;
    bool indirect = false;
    bool writes_pc = false;
    bool undefined_insn = false;
};

// ARM (32-bit) decoder. Pure: reads only its arguments and never fails; what
// it cannot decode is marked in the record.
class ArmDecoder {
public:
    static Instr decode(uint32_t word, uint32_t pc);

    static Instr decode_data_processing(uint32_t word, uint32_t pc);
    static Instr decode_psr_transfer(uint32_t word, uint32_t pc);
    static Instr decode_single_data_transfer(uint32_t word, uint32_t pc);
    static Instr decode_halfword_transfer(uint32_t word, uint32_t pc);
    static Instr decode_block_data_transfer(uint32_t word, uint32_t pc);
    static Instr decode_branch(uint32_t word, uint32_t pc);
    static Instr decode_branch_exchange(uint32_t word, uint32_t pc);
    static Instr decode_swap(uint32_t word, uint32_t pc);
    static Instr decode_multiply(uint32_t word, uint32_t pc);
    static Instr decode_multiply_long(uint32_t word, uint32_t pc);
    static Instr decode_software_interrupt(uint32_t word, uint32_t pc);
    static Instr decode_undefined(uint32_t word, uint32_t pc);

    static Op2 decode_op2(uint32_t word);
};

// Thumb (16-bit) decoder; formats numbered as in the ARM7TDMI instruction set.
class ThumbDecoder {
public:
    static Instr decode(uint16_t insn, uint32_t pc);

    static Instr fmt1_shift_imm(uint16_t insn, uint32_t pc);
    static Instr fmt2_add_sub(uint16_t insn, uint32_t pc);
    static Instr fmt3_alu_imm(uint16_t insn, uint32_t pc);
    static Instr fmt4_alu_reg(uint16_t insn, uint32_t pc);
    static Instr fmt5_hi_reg(uint16_t insn, uint32_t pc);
    static Instr fmt6_pc_rel_load(uint16_t insn, uint32_t pc);
    static Instr fmt7_ldst_reg(uint16_t insn, uint32_t pc);
    static Instr fmt8_ldst_sext_reg(uint16_t insn, uint32_t pc);
    static Instr fmt9_ldst_imm(uint16_t insn, uint32_t pc);
    static Instr fmt10_ldst_halfword_imm(uint16_t insn, uint32_t pc);
    static Instr fmt11_sp_rel(uint16_t insn, uint32_t pc);
    static Instr fmt12_load_address(uint16_t insn, uint32_t pc);
    static Instr fmt13_add_sub_sp(uint16_t insn, uint32_t pc);
    static Instr fmt14_pushpop(uint16_t insn, uint32_t pc);
    static Instr fmt15_multi_ldst(uint16_t insn, uint32_t pc);
    static Instr fmt16_cond_branch(uint16_t insn, uint32_t pc);
    static Instr fmt17_swi(uint16_t insn, uint32_t pc);
    static Instr fmt18_uncond_branch(uint16_t insn, uint32_t pc);
    static Instr fmt19_long_branch(uint16_t insn, uint32_t pc);
    static Instr undefined(uint16_t insn, uint32_t pc);
};

// Instruction text and the cycle figures that interpreted and recompiled code
// share, so both charge the same time.
const char* ir_op_name(IrOp op);
const char* cond_text(Cond cond);
std::string format_ir(const Instr& in);
int instr_cycle_base(IrOp op);
uint32_t mul_wait_cycles(uint32_t multiplier, bool is_signed, uint32_t base);

}  // namespace armv4t
