// The guest register file and the small helpers that fragments call for
// flags, register-specified shifts, banked registers and status transfers.
#include "armv4t/interpreter.h"
#include "gba/bus.h"
#include "runtime/arm_flags.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"

extern "C" {

// Everything here works on the one global g_cpu. R holds the registers of the mode named in cpsr,
// and the bank arrays keep the copies belonging to other modes. A change of bank therefore has to
// go through switch_banks, which saves the old set, writes cpsr and loads the new set; status
// writes, exception returns and SPSR restores all end there. The flag and shift helpers touch only
// the condition bits of cpsr, so they can write it directly.
ArmCpuState g_cpu;

// Masks its argument, so callers may pass a whole CPSR value as well as a bare mode number.
uint32_t arm_mode_bank(uint32_t mode) {
    return static_cast<uint32_t>(armv4t::mode_bank(mode & CPSR_MODE_MASK));
}

uint32_t arm_cond_passes(uint32_t cond) { return arm_cond_passes_inline(cond); }

static inline void set_flag(uint32_t bit, bool on) {
    g_cpu.cpsr = on ? (g_cpu.cpsr | bit) : (g_cpu.cpsr & ~bit);
}

void arm_set_nz(uint32_t result) { arm_set_nz_inline(result); }

void arm_set_nzc_logic(uint32_t result, uint32_t carry) { arm_set_nzc_logic_inline(result, carry); }

void arm_set_nzcv_add(uint32_t a, uint32_t b, uint32_t result) { arm_set_nzcv_add_inline(a, b, result); }

// The 64-bit sum supplies C because comparing result with a fails once a carry comes in: 5 +
// 0xFFFFFFFF + 1 wraps to 5, which is not below a, yet bit 32 of the sum is set.
void arm_set_nzcv_adc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result) {
    const uint64_t sum = uint64_t(a) + uint64_t(b) + uint64_t(carry_in);
    arm_set_nz_inline(result);
    set_flag(CPSR_C_BIT, (sum >> 32) != 0);
    set_flag(CPSR_V_BIT, arm_add_v_bit_inline(a, b, result) != 0);
}

void arm_set_nzcv_sub(uint32_t a, uint32_t b, uint32_t result) { arm_set_nzcv_sub_inline(a, b, result); }

// Subtracts by adding ~b and the carry, so C set means no borrow. With a = b = 5, carry_in 1 gives
// 0x100000000 and sets C; carry_in 0 gives 0xFFFFFFFF and clears it.
void arm_set_nzcv_sbc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result) {
    const uint64_t sum = uint64_t(a) + uint64_t(~b) + uint64_t(carry_in);
    arm_set_nz_inline(result);
    set_flag(CPSR_C_BIT, (sum >> 32) != 0);
    set_flag(CPSR_V_BIT, arm_sub_v_bit_inline(a, b, result) != 0);
}

uint32_t arm_shift_lsl(uint32_t value, uint32_t amount, uint32_t set_carry) {
    // A zero amount leaves C as it was, even when set_carry is set.
    if (amount == 0) return value;
    uint32_t result;
    bool carry;
    if (amount < 32) {
        result = value << amount;
        // The carry is the last bit pushed out: for an amount of 4, bit 28.
        carry = ((value >> (32 - amount)) & 1u) != 0;
    } else {
        result = 0;
        // Amounts from 32 up are handled apart because C++ leaves such shifts undefined. At
        // exactly 32, bit 0 is the last one out; beyond that only zeros leave.
        carry = amount == 32 && (value & 1u) != 0;
    }
    if (set_carry) set_flag(CPSR_C_BIT, carry);
    return result;
}

uint32_t arm_shift_lsr(uint32_t value, uint32_t amount, uint32_t set_carry) {
    if (amount == 0) return value;
    uint32_t result;
    bool carry;
    if (amount < 32) {
        result = value >> amount;
        // The last bit out on a right shift is bit amount - 1.
        carry = ((value >> (amount - 1)) & 1u) != 0;
    } else {
        result = 0;
        carry = amount == 32 && (value >> 31) != 0;
    }
    if (set_carry) set_flag(CPSR_C_BIT, carry);
    return result;
}

uint32_t arm_shift_asr(uint32_t value, uint32_t amount, uint32_t set_carry) {
    if (amount == 0) return value;
    uint32_t result;
    bool carry;
    if (amount < 32) {
        result = uint32_t(int32_t(value) >> amount);
        carry = ((value >> (amount - 1)) & 1u) != 0;
    } else {
        // From 32 up the sign fills both result and carry: 0x80000000 shifted by 40 gives
        // 0xFFFFFFFF with C set.
        carry = (value >> 31) != 0;
        result = carry ? 0xFFFFFFFFu : 0u;
    }
    if (set_carry) set_flag(CPSR_C_BIT, carry);
    return result;
}

uint32_t arm_shift_ror(uint32_t value, uint32_t amount, uint32_t set_carry) {
    if (amount == 0) return value;
    const uint32_t r = amount & 31u;
    // A nonzero multiple of 32 keeps the value but still updates C below. It needs its own case,
    // since value << 32 would be undefined.
    const uint32_t result = r == 0 ? value : (value >> r) | (value << (32 - r));
    // The last bit rotated out lands in bit 31, so the carry can be read from the result.
    if (set_carry) set_flag(CPSR_C_BIT, (result >> 31) != 0);
    return result;
}

static inline bool is_user_or_system(uint32_t cpsr) {
    const uint32_t m = cpsr & CPSR_MODE_MASK;
    return m == ARM_MODE_USR || m == ARM_MODE_SYS;
}

// Finds where user mode's copy of a register lives at this moment: in IRQ mode r13 is in
// r13_bank[0], while r5 is still in R. The pointer is good only until the next bank switch.
static uint32_t* user_reg_slot(uint32_t n) {
    n &= 15u;
    const uint32_t mode = g_cpu.cpsr & CPSR_MODE_MASK;
    if ((n == 13 || n == 14) && !is_user_or_system(g_cpu.cpsr)) {
        return n == 13 ? &g_cpu.r13_bank[0] : &g_cpu.r14_bank[0];
    }
    if (n >= 8 && n <= 12 && mode == ARM_MODE_FIQ) return &g_cpu.r8_r12_usr[n - 8];
    return &g_cpu.R[n];
}

uint32_t runtime_read_user_reg(uint32_t n) { return *user_reg_slot(n); }

void runtime_write_user_reg(uint32_t n, uint32_t value) { *user_reg_slot(n) = value; }

uint32_t runtime_mrs_cpsr(void) { return g_cpu.cpsr; }

uint32_t runtime_mrs_spsr(void) { return g_cpu.spsr_bank[arm_mode_bank(g_cpu.cpsr)]; }

// Each of the four low bits selects one byte of the status word: 9 gives 0xFF0000FF.
static uint32_t field_mask_bits(uint32_t field_mask) {
    uint32_t mask = 0;
    if (field_mask & 1u) mask |= 0x000000FFu;
    if (field_mask & 2u) mask |= 0x0000FF00u;
    if (field_mask & 4u) mask |= 0x00FF0000u;
    if (field_mask & 8u) mask |= 0xFF000000u;
    return mask;
}

void runtime_msr_cpsr(uint32_t value, uint32_t field_mask) {
    const uint32_t old = g_cpu.cpsr;
    if ((old & CPSR_MODE_MASK) == ARM_MODE_USR) {
        // User mode may only touch the condition flags.
        if (field_mask & 8u) g_cpu.cpsr = (old & 0x00FFFFFFu) | (value & 0xFF000000u);
        return;
    }
    const uint32_t mask = field_mask_bits(field_mask);
    const uint32_t next = (value & mask) | (old & ~mask);
    // User and system mode share a bank, so moving from system to user needs no register copy and
    // cpsr can be written directly.
    if (arm_mode_bank(old) != arm_mode_bank(next)) {
        tarnwick::runtime_internal::switch_banks(next);
    } else {
        g_cpu.cpsr = next;
    }
}

void runtime_msr_spsr(uint32_t value, uint32_t field_mask) {
    const uint32_t bank = arm_mode_bank(g_cpu.cpsr);
    // Bank 0 belongs to user and system mode, which have no SPSR, so the write is dropped.
    if (bank == 0) return;
    const uint32_t mask = field_mask_bits(field_mask);
    g_cpu.spsr_bank[bank] = (value & mask) | (g_cpu.spsr_bank[bank] & ~mask);
}

// Translated code charges an exception return's cycles before it returns,
// the interpreter after: an interrupt flagged while the handler ran with
// interrupts masked is taken by the interpreter's tick as soon as the return
// has unmasked it, before the code returned to runs an instruction, as the
// console takes it. Translated code takes it here, at the same point.
static void take_unmasked_irq() {
    if ((g_cpu.cpsr & CPSR_I_BIT) != 0) return;
    const gba::GbaBus* bus = tarnwick::active_bus();
    if (bus != nullptr && bus->io.irq_pending()) runtime_tick_settle();
}

void runtime_exception_return(uint32_t target) {
    // An interrupt left while this instruction charged its cycles: the guest
    // is no longer where the return was computed.
    if (__builtin_expect(g_runtime_unwind_pending != 0, 0) && runtime_take_pending_unwind() != 0) return;
    // Read before the switch below overwrites cpsr.
    const uint32_t old_mode = g_cpu.cpsr & CPSR_MODE_MASK;
    // With no SPSR to restore, the return is a plain jump.
    if (is_user_or_system(g_cpu.cpsr)) {
        g_cpu.R[15] = target;
        return;
    }
    // The SPSR is read from the old mode's slot and passed by value before switch_banks changes
    // the mode.
    tarnwick::runtime_internal::switch_banks(g_cpu.spsr_bank[arm_mode_bank(g_cpu.cpsr)]);
    g_cpu.R[15] = target;
    if (old_mode == ARM_MODE_IRQ) g_irq_iret_depth = g_irq_nest_depth;
    // Comes last, so that an interrupt taken here sees the restored cpsr and the target in R[15].
    take_unmasked_irq();
}

// Restores status and banks only; R[15] is left to the caller.
void runtime_restore_cpsr_from_spsr(void) {
    if (is_user_or_system(g_cpu.cpsr)) return;
    tarnwick::runtime_internal::switch_banks(g_cpu.spsr_bank[arm_mode_bank(g_cpu.cpsr)]);
}

void runtime_note_interpreted_exception_return(uint32_t old_mode) {
    if ((old_mode & CPSR_MODE_MASK) == ARM_MODE_IRQ) g_irq_iret_depth = g_irq_nest_depth;
}

}  // extern "C"

namespace tarnwick::runtime_internal {

// Saving must precede loading, or the old mode's registers would be lost. It also holds when both
// modes share a bank, as the values are stored and read back unchanged. R[0] to R[7], R[15] and
// the SPSRs are not touched.
void switch_banks(uint32_t new_cpsr) {
    const uint32_t old_mode = g_cpu.cpsr & CPSR_MODE_MASK;
    const uint32_t old_bank = arm_mode_bank(old_mode);
    g_cpu.r13_bank[old_bank] = g_cpu.R[13];
    g_cpu.r14_bank[old_bank] = g_cpu.R[14];
    // Only FIQ has its own r8-r12; a switch from IRQ to supervisor mode saves and reloads the same
    // usr set.
    uint32_t* old_hi = old_mode == ARM_MODE_FIQ ? g_cpu.r8_r12_fiq : g_cpu.r8_r12_usr;
    for (int i = 0; i < 5; ++i) old_hi[i] = g_cpu.R[8 + i];

    g_cpu.cpsr = new_cpsr;

    const uint32_t new_mode = new_cpsr & CPSR_MODE_MASK;
    const uint32_t new_bank = arm_mode_bank(new_mode);
    g_cpu.R[13] = g_cpu.r13_bank[new_bank];
    g_cpu.R[14] = g_cpu.r14_bank[new_bank];
    const uint32_t* new_hi = new_mode == ARM_MODE_FIQ ? g_cpu.r8_r12_fiq : g_cpu.r8_r12_usr;
    for (int i = 0; i < 5; ++i) g_cpu.R[8 + i] = new_hi[i];
}

}  // namespace tarnwick::runtime_internal
