// The instruction semantics behind Interpreter::step, written once over
// the shape of the CPU state and the bus so that a caller with its own state
// record (the same fields, with r0-r15 and the banks anywhere in memory) and
// a final bus class gets the whole step inlined into its loop. The reference
// interpreter instantiates it with CPUState and the abstract Bus.
//
// The state type needs: r[16] (r[15] the instruction's own address), cpsr
// (CPSR, or FlagBytes below), r13_bank[6], r14_bank[6], spsr_bank[6]
// (packed), r8_r12_usr[5], r8_r12_fiq[5] and thumb (always equal to
// cpsr.t). The bus type needs the read/write and access_cycles members of
// armv4t::Bus.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <utility>

#include "armv4t/bit_fields.h"
#include "armv4t/instr.h"
#include "armv4t/interpreter.h"
#include "armv4t/op_groups.h"

// The common instruction classes are inlined into each caller's loop.
#if defined(__GNUC__)
#define QM_CORE_HOT [[gnu::always_inline]] inline
#else
#define QM_CORE_HOT inline
#endif

namespace armv4t::core {

constexpr uint32_t kModeUser = 0x10;
constexpr uint32_t kModeFiq = 0x11;
constexpr uint32_t kModeIrq = 0x12;
constexpr uint32_t kModeSvc = 0x13;
constexpr uint32_t kModeSystem = 0x1F;

// Register bank of a mode: FIQ 1, IRQ 2, SVC 3, ABT 4, UND 5, anything else 0.
inline int bank_of(uint32_t mode) {
    constexpr int kBanks[11] = {1, 2, 3, 0, 0, 0, 4, 0, 0, 0, 5};
    if (mode >= 0x11 && mode <= 0x1B) return kBanks[mode - 0x11];
    return 0;
}

// Internal cycles an operation costs before memory wait states.
inline constexpr int cycle_base(IrOp op) {
    switch (op) {
        case IrOp::B:
        case IrOp::BL:
        case IrOp::BX:
        case IrOp::BLX:
        case IrOp::BL_LO:
        case IrOp::SWP:
        case IrOp::SWPB:
        case IrOp::SWI:
            return 3;
        case IrOp::LDR:
        case IrOp::LDRB:
        case IrOp::LDRH:
        case IrOp::LDRSB:
        case IrOp::LDRSH:
        case IrOp::LDM:
            return 2;
        default:
            return 1;
    }
}

// The flags as separate bytes, for a caller that keeps its status word
// apart from any stored record: every flag write is a plain byte store, so
// the next instruction's reads are never held up behind a partial write of
// a shared word.
struct FlagBytes {
    uint8_t n = 0;
    uint8_t z = 0;
    uint8_t c = 0;
    uint8_t v = 0;
    uint8_t i = 0;
    uint8_t f = 0;
    uint8_t t = 0;
    uint8_t mode = 0;
};

inline uint32_t cpsr_pack(const FlagBytes& s) {
    return (uint32_t{s.n} << 31) | (uint32_t{s.z} << 30) | (uint32_t{s.c} << 29) | (uint32_t{s.v} << 28) |
           (uint32_t{s.i} << 7) | (uint32_t{s.f} << 6) | (uint32_t{s.t} << 5) | (s.mode & 0x1Fu);
}

inline void cpsr_unpack(FlagBytes& s, uint32_t p) {
    s.n = (p >> 31) & 1u;
    s.z = (p >> 30) & 1u;
    s.c = (p >> 29) & 1u;
    s.v = (p >> 28) & 1u;
    s.i = (p >> 7) & 1u;
    s.f = (p >> 6) & 1u;
    s.t = (p >> 5) & 1u;
    s.mode = p & 0x1Fu;
}

inline constexpr bool cond_holds(Cond cond, bool n, bool z, bool c, bool v) {
    switch (cond) {
        case Cond::EQ:
            return z;
        case Cond::NE:
            return !z;
        case Cond::CS:
            return c;
        case Cond::CC:
            return !c;
        case Cond::MI:
            return n;
        case Cond::PL:
            return !n;
        case Cond::VS:
            return v;
        case Cond::VC:
            return !v;
        case Cond::HI:
            return c && !z;
        case Cond::LS:
            return !c || z;
        case Cond::GE:
            return n == v;
        case Cond::LT:
            return n != v;
        case Cond::GT:
            return !z && n == v;
        case Cond::LE:
            return z || n != v;
        case Cond::AL:
            return true;
        default:
            return false;
    }
}

// For each condition, a bit per N Z C V combination (index N | Z<<1 | C<<2
// | V<<3) under which it passes: the test is one load and a shift instead
// of a hard-to-predict branch on the condition.
struct CondTable {
    uint16_t pass[16];
};

inline constexpr CondTable make_cond_table() {
    CondTable t{};
    for (uint32_t cond = 0; cond < 16; ++cond) {
        for (uint32_t f = 0; f < 16; ++f) {
            if (cond_holds(static_cast<Cond>(cond), f & 1u, (f >> 1) & 1u, (f >> 2) & 1u, (f >> 3) & 1u)) {
                t.pass[cond] = static_cast<uint16_t>(t.pass[cond] | (1u << f));
            }
        }
    }
    return t;
}

inline constexpr CondTable kCondTable = make_cond_table();

// For each condition, a bit per value of a packed status word's top four
// bits (N 3, Z 2, C 1, V 0) under which it passes; AL has every bit, NV
// none.
inline constexpr uint16_t packed_cond_mask(Cond cond) {
    uint16_t mask = 0;
    for (uint32_t top = 0; top < 16; ++top) {
        if (cond_holds(cond, (top >> 3) & 1u, (top >> 2) & 1u, (top >> 1) & 1u, top & 1u)) {
            mask = static_cast<uint16_t>(mask | (1u << top));
        }
    }
    return mask;
}

inline bool cond_passes_nzcv(Cond cond, uint32_t nzcv) {
    return ((kCondTable.pass[static_cast<uint32_t>(cond) & 15u] >> nzcv) & 1u) != 0;
}

inline bool cond_passes(Cond cond, CPSR p) {
    return cond_passes_nzcv(cond, std::bit_cast<uint16_t>(p) & 15u);
}

inline bool cond_passes(Cond cond, const FlagBytes& p) {
    return cond_passes_nzcv(cond, p.n | (p.z << 1) | (p.c << 2) | (p.v << 3));
}

template <class S>
inline uint32_t read_reg(const S& s, uint32_t reg, const Instr& in) {
    if (reg == 15) return in.addr + (in.thumb ? 4u : 8u);
    return s.r[reg & 15];
}

inline uint32_t stm_pc_store_value(const Instr& in) {
    if (in.thumb) return ((in.addr + 4) & ~2u) + 4;
    return in.addr + 12;
}

template <class S>
inline bool privileged(const S& s) {
    return s.cpsr.mode != kModeUser && s.cpsr.mode != kModeSystem;
}

inline uint32_t insn_size(const Instr& in) {
    return in.thumb ? 2u : 4u;
}

// Moves r13/r14 (and r8-r12 between the FIQ and the shared copies) when the
// current mode changes from old_mode to new_mode.
template <class S>
inline void switch_banks(S& s, uint32_t old_mode, uint32_t new_mode) {
    int ob = bank_of(old_mode);
    int nb = bank_of(new_mode);
    if (ob == nb) return;
    s.r13_bank[ob] = s.r[13];
    s.r14_bank[ob] = s.r[14];
    s.r[13] = s.r13_bank[nb];
    s.r[14] = s.r14_bank[nb];
    uint32_t* save = old_mode == kModeFiq ? s.r8_r12_fiq : s.r8_r12_usr;
    for (int k = 0; k < 5; ++k) save[k] = s.r[8 + k];
    const uint32_t* load = new_mode == kModeFiq ? s.r8_r12_fiq : s.r8_r12_usr;
    for (int k = 0; k < 5; ++k) s.r[8 + k] = load[k];
}

template <class S>
inline void restore_cpsr_from_spsr(S& s) {
    if (!privileged(s)) return;
    uint32_t old_mode = s.cpsr.mode;
    int b = bank_of(old_mode);
    uint32_t spsr = s.spsr_bank[b];
    s.r13_bank[b] = s.r[13];
    s.r14_bank[b] = s.r[14];
    cpsr_unpack(s.cpsr, spsr);
    s.thumb = s.cpsr.t;
    uint32_t new_mode = s.cpsr.mode;
    int nb = bank_of(new_mode);
    s.r[13] = s.r13_bank[nb];
    s.r[14] = s.r14_bank[nb];
    uint32_t* save = old_mode == kModeFiq ? s.r8_r12_fiq : s.r8_r12_usr;
    for (int k = 0; k < 5; ++k) save[k] = s.r[8 + k];
    const uint32_t* load = new_mode == kModeFiq ? s.r8_r12_fiq : s.r8_r12_usr;
    for (int k = 0; k < 5; ++k) s.r[8 + k] = load[k];
}

template <class S>
inline void exception_return(S& s, uint32_t pc) {
    restore_cpsr_from_spsr(s);
    s.r[15] = pc;
}

struct Shifted {
    uint32_t value;
    uint32_t carry;
};

// A register shifted by an immediate amount (0 meaning 32 for LSR and ASR)
// and the shifter's carry-out; c is the carry flag.
inline Shifted shift_by_imm(uint32_t v, uint32_t shift, uint32_t n, uint32_t c) {
    switch (shift) {
        case LSL:
            if (n == 0) return {v, c};
            return {v << n, (v >> (32 - n)) & 1u};
        case LSR:
            if (n == 0) return {0, v >> 31};
            return {v >> n, (v >> (n - 1)) & 1u};
        case ASR:
            if (n == 0) return {static_cast<uint32_t>(static_cast<int32_t>(v) >> 31), v >> 31};
            return {static_cast<uint32_t>(static_cast<int32_t>(v) >> n), (v >> (n - 1)) & 1u};
        case ROR: {
            if (n == 0) return {v, c};
            uint32_t r = ror32(v, n);
            return {r, r >> 31};
        }
        case RRX:
            return {(c << 31) | (v >> 1), v & 1u};
        default:
            return {v, c};
    }
}

// r15 as a data-processing operand: +8 (ARM) or +4 (Thumb), +12 in ARM state
// when the shift amount comes from a register (the extra cycle of the
// register read lets the pc advance once more).
template <class S>
inline uint32_t dp_operand(const S& s, uint32_t reg, const Instr& in) {
    if (reg != 15) return s.r[reg];
    if (in.thumb) return in.addr + 4;
    return in.addr + ((in.op2.is_reg && in.op2.shift_by_reg) ? 12u : 8u);
}

template <class S>
QM_CORE_HOT Shifted eval_op2(const S& s, const Instr& in) {
    const Op2& op = in.op2;
    uint32_t c = s.cpsr.c;
    if (!op.is_reg) return {op.imm, op.imm_carry == 2 ? c : op.imm_carry};
    uint32_t v = dp_operand(s, op.rm, in);
    if (!op.shift_by_reg) return shift_by_imm(v, op.shift, op.amount_or_rs, c);
    // The amount from a register: its low byte. 1-31 shift as an immediate
    // amount does; 0 leaves the value and the carry alone; from 32 on LSL
    // and LSR leave 0 (the carry is the last bit out at exactly 32), ASR
    // the sign, ROR rotates by the amount modulo 32.
    uint32_t rs = op.amount_or_rs == 15 ? in.addr + (in.thumb ? 8u : 12u) : s.r[op.amount_or_rs];
    uint32_t n = rs & 0xFF;
    if (n - 1 < 31 || op.shift == RRX) return shift_by_imm(v, op.shift, n, c);
    if (n == 0) return {v, c};
    switch (op.shift) {
        case LSL:
            return {0, n == 32 ? v & 1u : 0u};
        case LSR:
            return {0, n == 32 ? v >> 31 : 0u};
        case ASR:
            return {static_cast<uint32_t>(static_cast<int32_t>(v) >> 31), v >> 31};
        case ROR: {
            uint32_t r = ror32(v, n);
            return {r, r >> 31};
        }
        default:
            return {v, c};
    }
}

struct AddResult {
    uint32_t value;
    uint32_t carry;
    uint32_t overflow;
};

inline AddResult add_with_carry(uint32_t a, uint32_t b, uint32_t cin) {
    uint64_t wide = static_cast<uint64_t>(a) + b + cin;
    uint32_t r = static_cast<uint32_t>(wide);
    return {r, static_cast<uint32_t>(wide >> 32), ((a ^ r) & (b ^ r)) >> 31};
}

template <class S>
inline void set_nz(S& s, uint32_t r) {
    s.cpsr.n = r >> 31;
    s.cpsr.z = r == 0;
}

inline uint32_t pc_mask(const Instr& in) {
    return in.thumb ? ~1u : ~3u;
}

template <class S>
QM_CORE_HOT StepResult data_processing(S& s, const Instr& in) {
    Shifted op2 = eval_op2(s, in);
    uint32_t rn;
    if (in.rn == 15 && in.thumb && !in.op2.is_reg) {
        rn = (in.addr + 4) & ~3u;  // Thumb ADD rd, pc, #imm is word-aligned
    } else {
        rn = dp_operand(s, in.rn, in);
    }
    uint32_t c = s.cpsr.c;
    bool logical = false;
    bool writes = true;
    AddResult ar{};
    uint32_t result = 0;
    switch (in.op) {
        case IrOp::AND:
            result = rn & op2.value;
            logical = true;
            break;
        case IrOp::EOR:
            result = rn ^ op2.value;
            logical = true;
            break;
        case IrOp::SUB:
            ar = add_with_carry(rn, ~op2.value, 1);
            break;
        case IrOp::RSB:
            ar = add_with_carry(op2.value, ~rn, 1);
            break;
        case IrOp::ADD:
            ar = add_with_carry(rn, op2.value, 0);
            break;
        case IrOp::ADC:
            ar = add_with_carry(rn, op2.value, c);
            break;
        case IrOp::SBC:
            ar = add_with_carry(rn, ~op2.value, c);
            break;
        case IrOp::RSC:
            ar = add_with_carry(op2.value, ~rn, c);
            break;
        case IrOp::TST:
            result = rn & op2.value;
            logical = true;
            writes = false;
            break;
        case IrOp::TEQ:
            result = rn ^ op2.value;
            logical = true;
            writes = false;
            break;
        case IrOp::CMP:
            ar = add_with_carry(rn, ~op2.value, 1);
            writes = false;
            break;
        case IrOp::CMN:
            ar = add_with_carry(rn, op2.value, 0);
            writes = false;
            break;
        case IrOp::ORR:
            result = rn | op2.value;
            logical = true;
            break;
        case IrOp::MOV:
            result = op2.value;
            logical = true;
            break;
        case IrOp::BIC:
            result = rn & ~op2.value;
            logical = true;
            break;
        default:
            result = ~op2.value;
            logical = true;
            break;  // MVN
    }
    if (!logical) result = ar.value;
    auto set_flags = [&] {
        set_nz(s, result);
        if (logical) {
            s.cpsr.c = op2.carry & 1u;
        } else {
            s.cpsr.c = ar.carry;
            s.cpsr.v = ar.overflow;
        }
    };
    if (!writes) {
        // The test forms with destination r15 (the old TSTP family): in the
        // unprivileged modes they set the flags as usual; in an exception
        // mode the ARM7 copies the SPSR into the CPSR instead, switching the
        // register banks, and carries on with the next instruction. Thumb's
        // CMP with r15 as its first operand is a plain compare.
        if (in.set_flags && in.rd == 15 && !in.thumb && privileged(s)) {
            restore_cpsr_from_spsr(s);
            s.r[15] = in.addr + insn_size(in);
            return StepResult::ExceptionReturn;
        }
        if (in.set_flags) set_flags();
        return StepResult::Continue;
    }
    if (in.rd != 15) {
        s.r[in.rd] = result;
        if (in.set_flags) set_flags();
        return StepResult::Continue;
    }
    if (in.set_flags && privileged(s)) {
        exception_return(s, result);
        return StepResult::ExceptionReturn;
    }
    if (in.set_flags) set_flags();
    s.r[15] = result & pc_mask(in);
    return StepResult::Branched;
}

// The commonest data processing, decided once at decode: neither rd nor rn
// is r15 and the second operand is an immediate or a register shifted by an
// immediate amount other than r15. Such an instruction always takes one
// cycle, goes on to the next one and writes at most N Z C V, so its step
// needs none of the general one's class tests. plain_dp_form numbers the
// forms from 1 (0: not one of them) as 1 + ((op - AND) * 2 + S) * 6 +
// operand, where operand is 0 for an immediate and 1 + the shift kind for a
// register, the index of plain_dp's instance for the form.
constexpr uint32_t kPlainDpOperands = 6;
constexpr uint32_t kPlainDpForms = 16 * 2 * kPlainDpOperands;

inline uint32_t plain_dp_form(const Instr& in) {
    if (!is_data_processing(in.op) || in.undefined_insn || in.rd == 15 || in.rn == 15) return 0;
    if (in.op2.is_reg && (in.op2.shift_by_reg || in.op2.rm == 15 || in.op2.shift > RRX)) return 0;
    const uint32_t operand = in.op2.is_reg ? 1u + in.op2.shift : 0u;
    return 1 + ((static_cast<uint32_t>(in.op) - static_cast<uint32_t>(IrOp::AND)) * 2 + (in.set_flags ? 1u : 0u)) *
                   kPlainDpOperands +
           operand;
}

// One plain data-processing instruction of the form (Op, SetFlags,
// Operand) whose condition has passed: exactly what execute does for it.
template <IrOp Op, bool SetFlags, uint32_t Operand, class S>
inline StepResult plain_dp(S& s, const Instr& in) {
    const uint32_t c = s.cpsr.c;
    Shifted op2;
    if constexpr (Operand != 0) {
        op2 = shift_by_imm(s.r[in.op2.rm], Operand - 1, in.op2.amount_or_rs, c);
    } else {
        op2 = {in.op2.imm, in.op2.imm_carry == 2 ? c : in.op2.imm_carry};
    }
    const uint32_t rn = s.r[in.rn];
    constexpr bool kLogical = Op == IrOp::AND || Op == IrOp::EOR || Op == IrOp::TST || Op == IrOp::TEQ ||
                              Op == IrOp::ORR || Op == IrOp::MOV || Op == IrOp::BIC || Op == IrOp::MVN;
    AddResult ar{};
    uint32_t result = 0;
    if constexpr (Op == IrOp::AND || Op == IrOp::TST) result = rn & op2.value;
    if constexpr (Op == IrOp::EOR || Op == IrOp::TEQ) result = rn ^ op2.value;
    if constexpr (Op == IrOp::ORR) result = rn | op2.value;
    if constexpr (Op == IrOp::MOV) result = op2.value;
    if constexpr (Op == IrOp::BIC) result = rn & ~op2.value;
    if constexpr (Op == IrOp::MVN) result = ~op2.value;
    if constexpr (Op == IrOp::SUB || Op == IrOp::CMP) ar = add_with_carry(rn, ~op2.value, 1);
    if constexpr (Op == IrOp::RSB) ar = add_with_carry(op2.value, ~rn, 1);
    if constexpr (Op == IrOp::ADD || Op == IrOp::CMN) ar = add_with_carry(rn, op2.value, 0);
    if constexpr (Op == IrOp::ADC) ar = add_with_carry(rn, op2.value, c);
    if constexpr (Op == IrOp::SBC) ar = add_with_carry(rn, ~op2.value, c);
    if constexpr (Op == IrOp::RSC) ar = add_with_carry(op2.value, ~rn, c);
    if constexpr (!kLogical) result = ar.value;
    if constexpr (!is_test_op(Op)) s.r[in.rd] = result;
    if constexpr (SetFlags) {
        set_nz(s, result);
        if constexpr (kLogical) {
            s.cpsr.c = op2.carry & 1u;
        } else {
            s.cpsr.c = ar.carry;
            s.cpsr.v = ar.overflow;
        }
        // A state that keeps a packed copy of its flags hears of the change.
        if constexpr (requires { s.flags_written(); }) s.flags_written();
    }
    // A caller that keeps the pc in a register of its own writes r15 itself.
    if constexpr (!requires { S::kCallerKeepsPc; }) s.r[15] += insn_size(in);
    return StepResult::Continue;
}

template <class S>
using PlainDpStep = StepResult (*)(S&, const Instr&);

template <class S, uint32_t... K>
constexpr std::array<PlainDpStep<S>, kPlainDpForms + 1> make_plain_dp_steps(std::integer_sequence<uint32_t, K...>) {
    return {nullptr, &plain_dp<static_cast<IrOp>(static_cast<uint32_t>(IrOp::AND) + K / (2 * kPlainDpOperands)),
                               (K / kPlainDpOperands) % 2 != 0, K % kPlainDpOperands, S>...};
}

// plain_dp's instances, indexed by plain_dp_form.
template <class S>
inline constexpr std::array<PlainDpStep<S>, kPlainDpForms + 1> kPlainDpSteps =
    make_plain_dp_steps<S>(std::make_integer_sequence<uint32_t, kPlainDpForms>{});

template <class S>
inline uint32_t mem_offset(const S& s, const Instr& in) {
    if (!in.mem_reg_offset) return in.mem_imm;
    uint32_t v = s.r[in.mem_rm];
    uint32_t n = in.mem_shift_amount;
    switch (in.mem_shift) {
        case LSL:
            return n >= 32 ? 0 : v << n;
        case LSR:
            return (n >= 1 && n <= 31) ? v >> n : 0;
        case ASR:
            return (n >= 1 && n <= 31) ? static_cast<uint32_t>(static_cast<int32_t>(v) >> n)
                                       : static_cast<uint32_t>(static_cast<int32_t>(v) >> 31);
        case ROR:
            return n != 0 ? ror32(v, n) : v;
        case RRX:
            return (static_cast<uint32_t>(s.cpsr.c) << 31) | (v >> 1);
        default:
            return v;
    }
}

template <class S, class B>
QM_CORE_HOT StepResult single_transfer(S& s, B& bus, const Instr& in, uint32_t& mem_cycles, bool& pc_written) {
    uint32_t base = in.mem_rn == 15 ? (in.thumb ? (in.addr + 4) & ~3u : in.addr + 8) : s.r[in.mem_rn];
    uint32_t offset = mem_offset(s, in);
    uint32_t moved = in.mem_up ? base + offset : base - offset;
    uint32_t address = in.mem_pre ? moved : base;
    mem_cycles += bus.access_cycles(address, transfer_bytes(in.op), false);
    bool load = is_single_load(in.op);
    uint32_t value = 0;
    if (load) {
        switch (in.op) {
            case IrOp::LDR:
                value = ror32(bus.read32(address & ~3u), 8 * (address & 3u));
                break;
            case IrOp::LDRB:
                value = bus.read8(address);
                break;
            case IrOp::LDRH:
                value = (address & 1u) ? ror32(bus.read16(address - 1), 8) : bus.read16(address);
                break;
            case IrOp::LDRSB:
                value = static_cast<uint32_t>(static_cast<int8_t>(bus.read8(address)));
                break;
            default:  // LDRSH: an odd address loads the byte, sign-extended
                value = (address & 1u) ? static_cast<uint32_t>(static_cast<int8_t>(bus.read8(address)))
                                       : static_cast<uint32_t>(static_cast<int16_t>(bus.read16(address)));
                break;
        }
    } else {
        uint32_t data = in.rd == 15 ? in.addr + 12 : s.r[in.rd];
        switch (in.op) {
            case IrOp::STR:
                bus.write32(address & ~3u, data);
                break;
            case IrOp::STRB:
                bus.write8(address, static_cast<uint8_t>(data));
                break;
            default:
                bus.write16(address & ~1u, static_cast<uint16_t>(data));
                break;
        }
    }
    if (in.mem_writeback && !(load && in.mem_rn == in.rd)) s.r[in.mem_rn] = moved;
    if (load) {
        if (in.rd == 15) {
            s.r[15] = value & pc_mask(in);
            pc_written = true;
            return StepResult::Branched;
        }
        s.r[in.rd] = value;
    }
    return StepResult::Continue;
}

template <class S, class B>
inline StepResult block_transfer(S& s, B& bus, const Instr& in, uint32_t& mem_cycles, bool& pc_written) {
    uint32_t list = in.reg_list;
    bool empty = list == 0;
    uint32_t n = empty ? 16u : static_cast<uint32_t>(std::popcount(list));
    if (empty) list = 0x8000u;
    uint32_t base = s.r[in.block_rn];
    uint32_t first;
    uint32_t new_base;
    if (in.block_up) {
        first = in.block_pre ? base + 4 : base;
        new_base = base + 4 * n;
    } else {
        first = in.block_pre ? base - 4 * n : base - 4 * n + 4;
        new_base = base - 4 * n;
    }
    bool user_bank = in.block_user && privileged(s);
    bool fiq = s.cpsr.mode == kModeFiq;
    uint32_t address = first;
    bool sequential = false;
    uint32_t lowest = static_cast<uint32_t>(std::countr_zero(list));

    if (!in.block_load) {
        for (uint32_t r = 0; r < 16; ++r) {
            if (!((list >> r) & 1u)) continue;
            uint32_t v;
            if (r == 15) {
                v = stm_pc_store_value(in);
            } else if (r == in.block_rn && in.block_writeback && r != lowest) {
                v = new_base;
            } else if (in.block_user && user_bank && (r == 13 || r == 14)) {
                v = r == 13 ? s.r13_bank[0] : s.r14_bank[0];
            } else if (in.block_user && fiq && r >= 8 && r <= 12) {
                v = s.r8_r12_usr[r - 8];
            } else {
                v = s.r[r];
            }
            mem_cycles += bus.access_cycles(address & ~3u, 4, sequential);
            bus.write32(address & ~3u, v);
            sequential = true;
            address += 4;
            if (empty) break;
        }
        if (in.block_writeback) s.r[in.block_rn] = new_base;
        return StepResult::Continue;
    }

    uint32_t loaded[16] = {};
    for (uint32_t r = 0; r < 16; ++r) {
        if (!((list >> r) & 1u)) continue;
        mem_cycles += bus.access_cycles(address & ~3u, 4, sequential);
        loaded[r] = bus.read32(address & ~3u);
        sequential = true;
        address += 4;
    }
    bool loads_pc = (list & 0x8000u) != 0;
    if (in.block_writeback && !((list >> in.block_rn) & 1u && !empty)) s.r[in.block_rn] = new_base;
    for (uint32_t r = 0; r < 15; ++r) {
        if (!((list >> r) & 1u)) continue;
        if (in.block_user && !loads_pc) {
            if (fiq && r >= 8 && r <= 12) {
                s.r8_r12_usr[r - 8] = loaded[r];
                continue;
            }
            if (user_bank && (r == 13 || r == 14)) {
                (r == 13 ? s.r13_bank[0] : s.r14_bank[0]) = loaded[r];
                continue;
            }
        }
        s.r[r] = loaded[r];
    }
    if (!loads_pc) return StepResult::Continue;
    pc_written = true;
    uint32_t pc = loaded[15] & ~1u;
    if (in.block_user && privileged(s)) {
        exception_return(s, pc);
        return StepResult::ExceptionReturn;
    }
    s.r[15] = pc;
    return StepResult::Branched;
}

template <class S>
inline StepResult multiply(S& s, const Instr& in, uint32_t& extra) {
    uint32_t rm = s.r[in.rm];
    uint32_t rs = s.r[in.rs];
    uint32_t multiplier = in.thumb ? rm : rs;
    switch (in.op) {
        case IrOp::MUL:
        case IrOp::MLA: {
            uint32_t r = rm * rs;
            if (in.op == IrOp::MLA) r += s.r[in.rn];
            s.r[in.rd] = r;
            if (in.set_flags) set_nz(s, r);
            extra = mul_wait_cycles(multiplier, true, in.op == IrOp::MLA ? 1 : 0);
            break;
        }
        default: {
            bool is_signed = in.op == IrOp::SMULL || in.op == IrOp::SMLAL;
            bool accumulate = in.op == IrOp::UMLAL || in.op == IrOp::SMLAL;
            uint64_t product = is_signed
                                   ? static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(rm)) *
                                                           static_cast<int32_t>(rs))
                                   : static_cast<uint64_t>(rm) * rs;
            if (accumulate) product += (static_cast<uint64_t>(s.r[in.rd]) << 32) | s.r[in.rn];
            s.r[in.rn] = static_cast<uint32_t>(product);
            s.r[in.rd] = static_cast<uint32_t>(product >> 32);
            if (in.set_flags) {
                s.cpsr.n = static_cast<uint16_t>(product >> 63);
                s.cpsr.z = product == 0;
            }
            extra = mul_wait_cycles(multiplier, is_signed, accumulate ? 2 : 1);
            break;
        }
    }
    return StepResult::Continue;
}

template <class S>
inline void msr(S& s, const Instr& in) {
    uint32_t v = in.op2.is_reg ? s.r[in.op2.rm] : in.op2.imm;
    uint32_t mask = 0;
    if (in.psr_mask & 1) mask |= 0x000000FFu;
    if (in.psr_mask & 2) mask |= 0x0000FF00u;
    if (in.psr_mask & 4) mask |= 0x00FF0000u;
    if (in.psr_mask & 8) mask |= 0xFF000000u;
    if (in.use_spsr) {
        // User and System mode have no SPSR to write (nor has a mode the CPU
        // does not know); translated code leaves it alone there too.
        int b = bank_of(s.cpsr.mode);
        if (b == 0) return;
        s.spsr_bank[b] = (v & mask) | (s.spsr_bank[b] & ~mask);
        return;
    }
    if (s.cpsr.mode == kModeUser) mask &= 0xFF000000u;
    uint32_t old_mode = s.cpsr.mode;
    uint32_t packed = (v & mask) | (cpsr_pack(s.cpsr) & ~mask);
    cpsr_unpack(s.cpsr, packed);
    s.thumb = s.cpsr.t;
    if (s.cpsr.mode != old_mode) switch_banks(s, old_mode, s.cpsr.mode);
}


// Exception entry: the CPSR goes to the new mode's SPSR, the current mode's
// r13/r14 are banked, and the CPU continues at the vector in ARM state with
// IRQs masked.
template <class S>
inline void enter_exception(S& s, int bank, uint32_t mode, uint32_t link, uint32_t vector) {
    s.spsr_bank[bank] = cpsr_pack(s.cpsr);
    int b = bank_of(s.cpsr.mode);
    s.r13_bank[b] = s.r[13];
    s.r14_bank[b] = s.r[14];
    s.r[13] = s.r13_bank[bank];
    s.r[14] = link;
    s.cpsr.mode = mode;
    s.cpsr.i = 1;
    s.cpsr.t = 0;
    s.thumb = 0;
    s.r[15] = vector;
}

// An instruction whose condition has passed.
template <class S, class B>
QM_CORE_HOT StepResult execute(S& s, B& bus, const Instr& in, uint32_t* cycles) {
    auto report = [cycles](uint32_t c) {
        if (cycles) *cycles = c;
    };
    if (in.undefined_insn) {
        report(1);
        return StepResult::Undefined;
    }
    uint32_t extra = 0;
    bool pc_written = false;
    StepResult result = StepResult::Continue;
    if (is_data_processing(in.op)) {
        result = data_processing(s, in);
        // A test form's status restore leaves r15 alone.
        pc_written = result != StepResult::Continue && !is_test_op(in.op);
    } else if (is_single_transfer(in.op)) {
        result = single_transfer(s, bus, in, extra, pc_written);
    } else if (is_multiply(in.op)) {
        result = multiply(s, in, extra);
    } else {
        switch (in.op) {
            case IrOp::B:
                s.r[15] = in.target;
                result = StepResult::Branched;
                break;
            case IrOp::BL:
                s.r[14] = in.addr + insn_size(in);
                s.r[15] = in.target;
                result = StepResult::Branched;
                break;
            case IrOp::BX: {
                uint32_t v = read_reg(s, in.rm, in);
                s.thumb = v & 1u;
                s.cpsr.t = v & 1u;
                s.r[15] = v & ~1u;
                result = StepResult::Branched;
                break;
            }
            case IrOp::BL_HI:
                s.r[14] = in.target;
                break;
            case IrOp::BL_LO: {
                uint32_t target = (s.r[14] + in.aux_imm) & ~1u;
                s.r[14] = (in.addr + 2) | 1u;
                s.r[15] = target;
                result = StepResult::Branched;
                break;
            }
            case IrOp::LDM:
            case IrOp::STM:
                result = block_transfer(s, bus, in, extra, pc_written);
                break;
            case IrOp::SWP: {
                uint32_t address = s.r[in.rn];
                uint32_t old = ror32(bus.read32(address & ~3u), 8 * (address & 3u));
                bus.write32(address & ~3u, s.r[in.rm]);
                s.r[in.rd] = old;
                break;
            }
            case IrOp::SWPB: {
                uint32_t address = s.r[in.rn];
                uint8_t old = bus.read8(address);
                bus.write8(address, static_cast<uint8_t>(s.r[in.rm]));
                s.r[in.rd] = old;
                break;
            }
            case IrOp::SWI:
                report(static_cast<uint32_t>(cycle_base(IrOp::SWI)));
                return StepResult::Swi;
            case IrOp::MRS:
                s.r[in.rd] = in.use_spsr ? s.spsr_bank[bank_of(s.cpsr.mode)] : cpsr_pack(s.cpsr);
                break;
            case IrOp::MSR:
                msr(s, in);
                break;
            default:
                report(1);
                return StepResult::NotImplemented;
        }
    }
    uint32_t c = static_cast<uint32_t>(cycle_base(in.op)) + extra;
    if (in.op2.is_reg && in.op2.shift_by_reg) c += 1;
    if (pc_written) c += 2;
    report(c);
    if (result == StepResult::Continue) s.r[15] += insn_size(in);
    return result;
}

// One instruction: a failed condition costs a cycle and goes on to the next.
template <class S, class B>
QM_CORE_HOT StepResult step(S& s, B& bus, const Instr& in, uint32_t* cycles) {
    // Most instructions are unconditional: they skip the wait on the flags
    // the previous instruction may just have written.
    if (in.cond != Cond::AL && !cond_passes(in.cond, s.cpsr)) {
        s.r[15] += insn_size(in);
        if (cycles) *cycles = 1;
        return StepResult::Continue;
    }
    return execute(s, bus, in, cycles);
}

}  // namespace armv4t::core
