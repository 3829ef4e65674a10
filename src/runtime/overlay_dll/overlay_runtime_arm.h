/* The header that run-time compiled overlay libraries include. An overlay is
 * a shared library of its own: it links nothing of the program, and reaches
 * the runtime only through the callback table that overlay_init hands it,
 * kept in the overlay's file-level pointer g_ovl. Every runtime name that
 * generated code uses is defined here to go through its slot; those used for
 * nearly every guest instruction are bound once at load (overlay_bind).
 * Programs and fragments linked with the runtime use
 * runtime/overlay_runtime_arm.h. */
#ifndef QM_OVERLAY_DLL_RUNTIME_ARM_H
#define QM_OVERLAY_DLL_RUNTIME_ARM_H

#include <stdint.h>

#include "overlay_callbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The guest CPU state, laid out as the runtime's (180 bytes). */
typedef struct ArmCpuState {
    uint32_t R[16];
    uint32_t cpsr;
    uint32_t r13_bank[6];
    uint32_t r14_bank[6];
    uint32_t spsr_bank[6];
    uint32_t r8_r12_usr[5];
    uint32_t r8_r12_fiq[5];
} ArmCpuState;

#ifdef __cplusplus
static_assert(sizeof(ArmCpuState) == 180, "the runtime's layout");
#else
_Static_assert(sizeof(ArmCpuState) == 180, "the runtime's layout");
#endif

#define CPSR_N_BIT (1u << 31)
#define CPSR_Z_BIT (1u << 30)
#define CPSR_C_BIT (1u << 29)
#define CPSR_V_BIT (1u << 28)
#define CPSR_T_BIT 0x20u

enum { RUNTIME_TRACE_MEM_WRITE = 4, RUNTIME_TRACE_BRANCH = 5 };

/* Defined by every overlay source right after this include. */
extern const GbaOverlayCallbacks* g_ovl;

#ifdef __cplusplus
}
#endif

/* Bound once by overlay_bind when the library is loaded: what generated code
 * uses for nearly every guest instruction is then one load away (or one
 * load and a call) instead of a walk through the table. The per-instruction
 * calls are those of the fast-path record (slot 48): built with the same
 * inline fast paths as the fragments compiled into the program, they do the
 * common case at once and call the full entry point otherwise. */
static ArmCpuState* ovl_cpu_;
static uint64_t* ovl_cycles_;
static uint32_t* ovl_break_pc_;
static uint32_t* ovl_insn_trace_;
static uint32_t* ovl_trace_enabled_;
static const uint8_t (*ovl_mem_cycles_)[2][2];
static void (*ovl_tick_)(uint32_t cycles);
static int (*ovl_should_yield_)(void);
static uint32_t (*ovl_read_u8_)(uint32_t addr);
static uint32_t (*ovl_read_u16_)(uint32_t addr);
static uint32_t (*ovl_read_u32_)(uint32_t addr);
static void (*ovl_write_u8_)(uint32_t addr, uint32_t value);
static void (*ovl_write_u16_)(uint32_t addr, uint32_t value);
static void (*ovl_write_u32_)(uint32_t addr, uint32_t value);
static uint32_t (*ovl_cond_passes_)(uint32_t cond);
static void (*ovl_set_nz_)(uint32_t result);
static void (*ovl_set_nzc_logic_)(uint32_t result, uint32_t carry);
static void (*ovl_set_nzcv_add_)(uint32_t a, uint32_t b, uint32_t result);
static void (*ovl_set_nzcv_sub_)(uint32_t a, uint32_t b, uint32_t result);
static const int64_t* ovl_tick_limit_;
static const uint32_t* ovl_yield_key_;
static const uint32_t* ovl_hook_unclaimed_;
static void (*ovl_tail_dispatch_)(uint32_t target);
static void (*ovl_tail_dispatch_with_exchange_)(uint32_t target);
static const int* ovl_mod_hooks_active_;
static void (**ovl_entry_hook_)(uint32_t entry_pc);
static const uint64_t* ovl_verdict_epoch_;
static GbaOverlayIdleHint* ovl_idle_hint_;

/* Whether a condition passes, by the flags N Z C V (bit NZCV of the mask),
 * as the runtime's arm_cond_passes answers. */
static const uint16_t ovl_cond_masks_[16] = {0xF0F0u, 0x0F0Fu, 0xCCCCu, 0x3333u, 0xFF00u, 0x00FFu,
                                             0xAAAAu, 0x5555u, 0x0C0Cu, 0xF3F3u, 0xAA55u, 0x55AAu,
                                             0x0A05u, 0xF5FAu, 0xFFFFu, 0x0000u};

/* overlay_init calls this with the table right after keeping it in g_ovl. */
static void overlay_bind(const GbaOverlayCallbacks* cb) {
    ovl_cpu_ = cb->cpu;
    ovl_cycles_ = cb->cycles;
    ovl_break_pc_ = cb->break_pc;
    ovl_insn_trace_ = cb->insn_trace;
    ovl_trace_enabled_ = cb->trace_enabled;
    ovl_mem_cycles_ = cb->fast->mem_cycle_table;
    ovl_tick_ = cb->fast->runtime_tick;
    ovl_should_yield_ = cb->fast->runtime_should_yield;
    ovl_read_u8_ = cb->fast->bus_read_u8;
    ovl_read_u16_ = cb->fast->bus_read_u16;
    ovl_read_u32_ = cb->fast->bus_read_u32;
    ovl_write_u8_ = cb->fast->bus_write_u8;
    ovl_write_u16_ = cb->fast->bus_write_u16;
    ovl_write_u32_ = cb->fast->bus_write_u32;
    ovl_cond_passes_ = cb->arm_cond_passes;
    ovl_set_nz_ = cb->arm_set_nz;
    ovl_set_nzc_logic_ = cb->arm_set_nzc_logic;
    ovl_set_nzcv_add_ = cb->arm_set_nzcv_add;
    ovl_set_nzcv_sub_ = cb->arm_set_nzcv_sub;
    ovl_tick_limit_ = cb->fast->tick_limit;
    ovl_yield_key_ = cb->fast->yield_key;
    ovl_hook_unclaimed_ = cb->fast->hook_unclaimed;
    ovl_tail_dispatch_ = cb->fast->tail_dispatch;
    ovl_tail_dispatch_with_exchange_ = cb->fast->tail_dispatch_with_exchange;
    ovl_mod_hooks_active_ = cb->fast->mod_hooks_active;
    ovl_entry_hook_ = cb->entry_hook;
    ovl_verdict_epoch_ = cb->fast->hook_verdict_epoch;
    ovl_idle_hint_ = cb->fast->idle_hint;
}

#define g_cpu (*ovl_cpu_)
#define g_runtime_insn_trace (*ovl_insn_trace_)
#define g_runtime_cycles (*ovl_cycles_)
#define g_runtime_break_pc (*ovl_break_pc_)
#define g_runtime_fn_entry_hook (*ovl_entry_hook_)
#define g_runtime_trace_enabled (*ovl_trace_enabled_)
#define runtime_trace_enabled() (*ovl_trace_enabled_ != 0)
#define cpsr_c() ovl_fc_

/* The guest state an overlay body keeps in locals (see
 * overlay_body_with_local_state): ovl_reg_[n] for each register n of
 * OVL_REGS_MASK_, and the status word with its flags apart: ovl_psr_ for
 * all but N, Z, C and V, ovl_fn_ and ovl_fv_ with N and V in bit 31,
 * ovl_fz_ 0 exactly when Z is set, ovl_fc_ C as 0 or 1. A flag-setting
 * instruction then only stores what it computed, and a condition tests
 * what it needs; OVL_PSR_VALUE_ puts the word together, OVL_PSR_SPLIT_
 * takes the flags out of ovl_psr_ again. All are declared and loaded by
 * OVL_LOCAL_STATE_ at the body's start. The body defines OVL_REGS_OUT_,
 * which stores them back into the runtime's state, and OVL_REGS_IN_, which
 * loads them again; every call below that may read or change guest
 * registers is made between the two, and the body leaves only through
 * OVL_RETURN_ (or a tail dispatch, which stores them first). Calls that read
 * nothing of the guest state but r15 and the mode and T bits (the bus, the
 * access cycles, the call-return stack's tests, trace events) are made as
 * they are: those never change in a local. */
#define OVL_PSR_VALUE_                                                                             \
    ((ovl_psr_ & 0x0FFFFFFFu) | (ovl_fn_ & CPSR_N_BIT) | ((uint32_t)(ovl_fz_ == 0u) << 30) | \
     (ovl_fc_ << 29) | ((ovl_fv_ >> 31) << 28))
#define OVL_PSR_SPLIT_                                                                       \
    (ovl_fn_ = ovl_psr_, ovl_fz_ = (ovl_psr_ & CPSR_Z_BIT) ^ CPSR_Z_BIT, ovl_fc_ = (ovl_psr_ >> 29) & 1u, \
     ovl_fv_ = ovl_psr_ << 3)
static void ovl_regs_out_(const uint32_t* regs, uint32_t psr, uint32_t mask) {
    ArmCpuState* const cpu = ovl_cpu_;
    for (uint32_t n = 0; n < 15u; ++n)
        if ((mask >> n) & 1u) cpu->R[n] = regs[n];
    cpu->cpsr = psr;
}
#define OVL_LOCAL_STATE_                                   \
    uint32_t ovl_reg_[15];                                 \
    uint32_t ovl_psr_, ovl_fn_, ovl_fz_, ovl_fc_, ovl_fv_; \
    OVL_REGS_IN_
#define OVL_RETURN_                                         \
    do {                                                    \
        ovl_regs_out_(ovl_reg_, OVL_PSR_VALUE_, OVL_REGS_MASK_); \
        return;                                             \
    } while (0)

/* Whether the yield test must look further at the instruction at `pc`: the
 * pc is in the BIOS, or the kept answer for the pc does not match once the
 * yield key is XORed in. With a constant pc the compiler of overlays works
 * the slot and the BIOS test out itself. */
#define ovl_must_look_at_(pc)                                                                   \
    ((pc) <= 0x3FFFu || (ovl_hook_unclaimed_[((pc) >> 1) & (OVERLAY_HOOK_VERDICT_SLOTS - 1u)] ^ \
                         ((pc) & ~1u)) != *ovl_yield_key_)
/* The slow side of runtime_tick_yield_or_trace, out of line: the tick, r15,
 * the yield test, the trace, in their order. */
static int ovl_tick_yield_or_trace_slow_(uint32_t cycles, uint32_t pc) {
    const uint64_t now = *ovl_cycles_ + cycles;
    if (cycles == 0u || (int64_t)now > *ovl_tick_limit_)
        ovl_tick_(cycles);
    else
        *ovl_cycles_ = now;
    ovl_cpu_->R[15] = pc;
    if (ovl_must_look_at_(pc) && ovl_should_yield_()) return 1;
    if (*ovl_insn_trace_) (g_ovl->runtime_insn_fp)();
    return 0;
}

/* The tick charges the cycles here when the clock stays within the tick
 * limit (and there are cycles), the yield test answers no here when the kept
 * answer for the pc, the yield key XORed in, matches and the pc is outside
 * the BIOS; otherwise each calls its fast path, which decides as always.
 * The compiler of overlays inlines nothing, so these are macros; they name
 * their arguments more than once (generated code passes constants and
 * locals), which lets the compiler work out the tests on constants. */
#define runtime_tick(cycles)                                               \
    ({                                                                     \
        const uint64_t ovl_tick_now_ = *ovl_cycles_ + (cycles);            \
        if ((cycles) == 0u || (int64_t)ovl_tick_now_ > *ovl_tick_limit_) { \
            OVL_REGS_OUT_;                                                 \
            ovl_tick_(cycles);                                             \
            OVL_REGS_IN_;                                                  \
        } else {                                                           \
            *ovl_cycles_ = ovl_tick_now_;                                  \
        }                                                                  \
    })
#define runtime_should_yield()                   \
    (ovl_must_look_at_(ovl_cpu_->R[15]) ? ({     \
        OVL_REGS_OUT_;                           \
        const int ovl_yield_ = ovl_should_yield_(); \
        OVL_REGS_IN_;                            \
        ovl_yield_;                              \
    })                                           \
                                        : 0)
/* The start of an instruction: the yield test, then the per-instruction
 * trace when it is on. */
#define runtime_yield_or_trace() \
    (runtime_should_yield() || (g_runtime_insn_trace != 0 && (runtime_insn_fp(), 0)))
/* "runtime_tick(cycles); g_cpu.R[15] = pc; if (runtime_yield_or_trace())
 * return;" where the instruction before stored that pc in R[15] for its
 * tick: when the tick only charges and the yield test has nothing to look at
 * for that pc, the cycles go on the clock and the trace is asked; otherwise
 * the three are done in their order. */
#define runtime_tick_yield_or_trace(cycles, pc)                                                     \
    ({                                                                                              \
        const uint64_t ovl_join_now_ = *ovl_cycles_ + (cycles);                                     \
        int ovl_join_yield_ = 0;                                                                    \
        if ((cycles) == 0u || (int64_t)ovl_join_now_ > *ovl_tick_limit_ || ovl_must_look_at_(pc)) { \
            OVL_REGS_OUT_;                                                                          \
            ovl_join_yield_ = ovl_tick_yield_or_trace_slow_(cycles, pc);                            \
            OVL_REGS_IN_;                                                                           \
        } else {                                                                                    \
            *ovl_cycles_ = ovl_join_now_;                                                           \
            if (g_runtime_insn_trace) runtime_insn_fp();                                            \
        }                                                                                           \
        ovl_join_yield_;                                                                            \
    })
/* A quiet run (see the body emitter): whether the starts of its
 * instructions would only charge the clock, tested once at the start of the
 * second. ovl_run_quiet_: no trace and no yield input, and the clock stays
 * within the tick limit after `max_cycles` more; ovl_left_alone_ is 0 when
 * the kept answers show the hook leaves `pc` alone. While it holds, such a
 * start only charges its cycles (ovl_charge_). */
#define ovl_run_quiet_(max_cycles) \
    ((*ovl_insn_trace_ | *ovl_yield_key_) == 0u && (int64_t)(*ovl_cycles_ + (max_cycles)) <= *ovl_tick_limit_)
#define ovl_left_alone_(pc) \
    (ovl_hook_unclaimed_[((pc) >> 1) & (OVERLAY_HOOK_VERDICT_SLOTS - 1u)] ^ ((pc) & ~1u))
#define ovl_charge_(cycles) (*ovl_cycles_ += (cycles))
/* The kept answers for a run's pcs, confirmed once for each value of the
 * word the runtime moves on whenever it keeps or drops one: 1 when the word
 * has not moved since `kept` (the run's own, 0 at first) took it, or when
 * `left_alone` (the run's ovl_left_alone_ terms ORed) is 0 now, after which
 * `kept` takes the word. */
#define ovl_answers_kept_(kept, left_alone) \
    ((kept) == *ovl_verdict_epoch_ || ((left_alone) == 0u && ((kept) = *ovl_verdict_epoch_, 1)))
#define runtime_mem_cycles(addr, width, sequential) \
    ((uint32_t)ovl_mem_cycles_[((addr) >> 24) & 15u][(width) == 4u][(sequential) != 0u])
#define bus_read_u8(addr) ovl_read_u8_(addr)
#define bus_read_u16(addr) ovl_read_u16_(addr)
#define bus_read_u32(addr) ovl_read_u32_(addr)
#define bus_write_u8(addr, value) ovl_write_u8_(addr, value)
#define bus_write_u16(addr, value) ovl_write_u16_(addr, value)
#define bus_write_u32(addr, value) ovl_write_u32_(addr, value)
/* Whether a condition passes, on the flags' locals. With the condition a
 * constant (as generated code writes it) the compiler keeps one arm; the
 * table answers any other. */
#define arm_cond_passes(cond)                                                          \
    ((cond) == 0u    ? (uint32_t)(ovl_fz_ == 0u)                                        \
     : (cond) == 1u  ? (uint32_t)(ovl_fz_ != 0u)                                        \
     : (cond) == 2u  ? ovl_fc_                                                          \
     : (cond) == 3u  ? ovl_fc_ ^ 1u                                                     \
     : (cond) == 4u  ? ovl_fn_ >> 31                                                    \
     : (cond) == 5u  ? ~ovl_fn_ >> 31                                                   \
     : (cond) == 6u  ? ovl_fv_ >> 31                                                    \
     : (cond) == 7u  ? ~ovl_fv_ >> 31                                                   \
     : (cond) == 8u  ? ovl_fc_ & (uint32_t)(ovl_fz_ != 0u)                              \
     : (cond) == 9u  ? (ovl_fc_ ^ 1u) | (uint32_t)(ovl_fz_ == 0u)                       \
     : (cond) == 10u ? ~(ovl_fn_ ^ ovl_fv_) >> 31                                       \
     : (cond) == 11u ? (ovl_fn_ ^ ovl_fv_) >> 31                                        \
     : (cond) == 12u ? (uint32_t)(ovl_fz_ != 0u) & (~(ovl_fn_ ^ ovl_fv_) >> 31)         \
     : (cond) == 13u ? (uint32_t)(ovl_fz_ == 0u) | ((ovl_fn_ ^ ovl_fv_) >> 31)          \
     : (cond) == 14u ? 1u                                                               \
                     : (uint32_t)(ovl_cond_masks_[(cond) & 15u] >> (OVL_PSR_VALUE_ >> 28)) & 1u)
/* The flag helpers of the runtime (runtime/arm_flags.h), as stores of what
 * each flag is made from. Their arguments are generated locals and
 * constants, named more than once. */
#define arm_set_nz(result) (ovl_fn_ = (result), ovl_fz_ = (result))
#define arm_set_nzc_logic(result, carry) \
    (ovl_fn_ = (result), ovl_fz_ = (result), ovl_fc_ = (uint32_t)((carry) != 0u))
#define arm_set_nzcv_add(a, b, result)                                                        \
    (ovl_fn_ = (result), ovl_fz_ = (result), ovl_fc_ = (uint32_t)((result) < (a)), \
     ovl_fv_ = ~((a) ^ (b)) & ((a) ^ (result)))
#define arm_set_nzcv_sub(a, b, result)                                                        \
    (ovl_fn_ = (result), ovl_fz_ = (result), ovl_fc_ = (uint32_t)((a) >= (b)), \
     ovl_fv_ = ((a) ^ (b)) & ((a) ^ (result)))

/* The runtime's calls, through their slots. Those that read or set the
 * status word get its local stored before and loaded after; those that may
 * read or change guest registers (or run guest code) get all the locals so;
 * the slot is named in parentheses, which keeps the macro of the same name
 * from expanding again. */
#define ovl_psr_call_(slot, ...)                               \
    ({                                                          \
        ovl_cpu_->cpsr = OVL_PSR_VALUE_;                        \
        const uint32_t ovl_value_ = (g_ovl->slot)(__VA_ARGS__); \
        ovl_psr_ = ovl_cpu_->cpsr;                              \
        OVL_PSR_SPLIT_;                                         \
        ovl_value_;                                             \
    })
#define ovl_psr_void_call_(slot, ...)     \
    ({                                    \
        ovl_cpu_->cpsr = OVL_PSR_VALUE_;  \
        (g_ovl->slot)(__VA_ARGS__);       \
        ovl_psr_ = ovl_cpu_->cpsr;        \
        OVL_PSR_SPLIT_;                   \
    })
#define ovl_state_call_(slot, ...)  \
    ({                              \
        OVL_REGS_OUT_;              \
        (g_ovl->slot)(__VA_ARGS__); \
        OVL_REGS_IN_;               \
    })
#define arm_shift_lsl(...) ovl_psr_call_(arm_shift_lsl, __VA_ARGS__)
#define arm_shift_lsr(...) ovl_psr_call_(arm_shift_lsr, __VA_ARGS__)
#define arm_shift_asr(...) ovl_psr_call_(arm_shift_asr, __VA_ARGS__)
#define arm_shift_ror(...) ovl_psr_call_(arm_shift_ror, __VA_ARGS__)
#define arm_set_nzcv_adc(...) ovl_psr_void_call_(arm_set_nzcv_adc, __VA_ARGS__)
#define arm_set_nzcv_sbc(...) ovl_psr_void_call_(arm_set_nzcv_sbc, __VA_ARGS__)
#define runtime_mrs_cpsr() ({ ovl_cpu_->cpsr = OVL_PSR_VALUE_; (g_ovl->runtime_mrs_cpsr)(); })
#define runtime_dispatch(...) ovl_state_call_(runtime_dispatch, __VA_ARGS__)
#define runtime_dispatch_with_exchange(...) ovl_state_call_(runtime_dispatch_with_exchange, __VA_ARGS__)
#define runtime_call_push_return(...) ovl_state_call_(runtime_call_push_return, __VA_ARGS__)
#define runtime_call_should_return g_ovl->runtime_call_should_return
#define runtime_call_cancel_return g_ovl->runtime_call_cancel_return
#define runtime_mul_cycles g_ovl->runtime_mul_cycles
#define runtime_swi(...) ovl_state_call_(runtime_swi, __VA_ARGS__)
#define runtime_irq(...) ovl_state_call_(runtime_irq, __VA_ARGS__)
#define runtime_mrs_spsr g_ovl->runtime_mrs_spsr
#define runtime_msr_cpsr(...) ovl_state_call_(runtime_msr_cpsr, __VA_ARGS__)
#define runtime_msr_spsr g_ovl->runtime_msr_spsr
#define runtime_read_user_reg(n) ({ OVL_REGS_OUT_; (g_ovl->runtime_read_user_reg)(n); })
#define runtime_write_user_reg(...) ovl_state_call_(runtime_write_user_reg, __VA_ARGS__)
#define runtime_exception_return(...) ovl_state_call_(runtime_exception_return, __VA_ARGS__)
#define runtime_restore_cpsr_from_spsr() ovl_state_call_(runtime_restore_cpsr_from_spsr)
#define runtime_insn_fp() ({ OVL_REGS_OUT_; (g_ovl->runtime_insn_fp)(); })
#define runtime_trace_event g_ovl->runtime_trace_event
#define runtime_unimplemented_op(...) ovl_state_call_(runtime_unimplemented_op, __VA_ARGS__)
/* The mod entry hook is asked only while one is enabled. */
#define gba_mod_function_entry(pc, thumb, cpu)                                       \
    (*ovl_mod_hooks_active_ != 0 && ({                                                \
        OVL_REGS_OUT_;                                                                \
        const int ovl_taken_ = (g_ovl->gba_mod_function_entry)((pc), (thumb), (cpu)); \
        OVL_REGS_IN_;                                                                 \
        ovl_taken_;                                                                   \
    }) != 0)
/* The entry hook, which generated code calls only when one is set. */
#define ovl_call_entry_hook_(pc) \
    ({                           \
        OVL_REGS_OUT_;           \
        (*ovl_entry_hook_)(pc);  \
        OVL_REGS_IN_;            \
    })
/* The back-edge of a loop that may be idle: a busy loop that changed the
 * same register again only has the new value recorded, as the entry point
 * would do, reading the register where the body keeps it; all else goes to
 * the entry point. A statement of its own: as a statement expression it made
 * the in-process compiler of overlays crash on the benchmark's functions. */
#define runtime_idle_backedge(target)                                                              \
    do {                                                                                            \
        GbaOverlayIdleHint* const ovl_hint_ = ovl_idle_hint_;                                       \
        if (ovl_hint_->loop_pc == (target)) {                                                      \
            const uint32_t ovl_hreg_ = ovl_hint_->reg;                                              \
            const uint32_t ovl_seen_ = ovl_hreg_ >= 15u ? OVL_PSR_VALUE_                                  \
                                       : ((OVL_REGS_MASK_ >> ovl_hreg_) & 1u) ? ovl_reg_[ovl_hreg_] \
                                                                              : ovl_cpu_->R[ovl_hreg_]; \
            if (ovl_seen_ != *ovl_hint_->value) {                                                   \
                *ovl_hint_->value = ovl_seen_;                                                      \
                break;                                                                              \
            }                                                                                       \
        }                                                                                           \
        ovl_state_call_(runtime_idle_backedge, (target));                                          \
    } while (0)

/* This program never overrides Thumb immediates. */
#define runtime_thumb_alu_immediate(pc, imm) (imm)

/* The ways out of a fragment: the call, then return (a tail call when the
 * compiler optimises). */
#include "tail_macros.h"

/* The dispatches a fragment leaves by go through the tail slots, which let
 * the dispatch that entered the overlay take them (see the record). */
#undef TARNWICK_TAIL_DISPATCH
#undef TARNWICK_TAIL_DISPATCH_WITH_EXCHANGE
#define TARNWICK_TAIL_DISPATCH(x) \
    do {                          \
        OVL_REGS_OUT_;            \
        ovl_tail_dispatch_(x);    \
        return;                   \
    } while (0)
#define TARNWICK_TAIL_DISPATCH_WITH_EXCHANGE(x) \
    do {                                        \
        OVL_REGS_OUT_;                          \
        ovl_tail_dispatch_with_exchange_(x);    \
        return;                                 \
    } while (0)

#endif
