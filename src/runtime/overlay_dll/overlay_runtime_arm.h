/* The header that run-time compiled overlay libraries include. An overlay is
 * a shared library of its own: it links nothing of the program, and reaches
 * the runtime only through the callback table that overlay_init hands it,
 * kept in the overlay's file-level pointer g_ovl. Every runtime name that
 * generated code uses is defined here to go through its slot. Programs and
 * fragments linked with the runtime use runtime/overlay_runtime_arm.h. */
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

#define g_cpu (*g_ovl->cpu)
#define g_runtime_insn_trace (*g_ovl->insn_trace)
#define g_runtime_cycles (*g_ovl->cycles)
#define g_runtime_break_pc (*g_ovl->break_pc)
#define g_runtime_fn_entry_hook (*g_ovl->entry_hook)
#define g_runtime_trace_enabled (*g_ovl->trace_enabled)
#define runtime_trace_enabled() (*g_ovl->trace_enabled != 0)
#define cpsr_c() ((g_cpu.cpsr >> 29) & 1u)

#define bus_read_u32 g_ovl->bus_read_u32
#define bus_read_u16 g_ovl->bus_read_u16
#define bus_read_u8 g_ovl->bus_read_u8
#define bus_write_u32 g_ovl->bus_write_u32
#define bus_write_u16 g_ovl->bus_write_u16
#define bus_write_u8 g_ovl->bus_write_u8
#define arm_cond_passes g_ovl->arm_cond_passes
#define arm_shift_lsl g_ovl->arm_shift_lsl
#define arm_shift_lsr g_ovl->arm_shift_lsr
#define arm_shift_asr g_ovl->arm_shift_asr
#define arm_shift_ror g_ovl->arm_shift_ror
#define arm_set_nz g_ovl->arm_set_nz
#define arm_set_nzc_logic g_ovl->arm_set_nzc_logic
#define arm_set_nzcv_add g_ovl->arm_set_nzcv_add
#define arm_set_nzcv_adc g_ovl->arm_set_nzcv_adc
#define arm_set_nzcv_sub g_ovl->arm_set_nzcv_sub
#define arm_set_nzcv_sbc g_ovl->arm_set_nzcv_sbc
#define runtime_dispatch g_ovl->runtime_dispatch
#define runtime_dispatch_with_exchange g_ovl->runtime_dispatch_with_exchange
#define runtime_call_push_return g_ovl->runtime_call_push_return
#define runtime_call_should_return g_ovl->runtime_call_should_return
#define runtime_call_cancel_return g_ovl->runtime_call_cancel_return
#define runtime_tick g_ovl->runtime_tick
#define runtime_should_yield g_ovl->runtime_should_yield
#define runtime_mem_cycles g_ovl->runtime_mem_cycles
#define runtime_mul_cycles g_ovl->runtime_mul_cycles
#define runtime_swi g_ovl->runtime_swi
#define runtime_irq g_ovl->runtime_irq
#define runtime_mrs_cpsr g_ovl->runtime_mrs_cpsr
#define runtime_mrs_spsr g_ovl->runtime_mrs_spsr
#define runtime_msr_cpsr g_ovl->runtime_msr_cpsr
#define runtime_msr_spsr g_ovl->runtime_msr_spsr
#define runtime_read_user_reg g_ovl->runtime_read_user_reg
#define runtime_write_user_reg g_ovl->runtime_write_user_reg
#define runtime_exception_return g_ovl->runtime_exception_return
#define runtime_restore_cpsr_from_spsr g_ovl->runtime_restore_cpsr_from_spsr
#define runtime_insn_fp g_ovl->runtime_insn_fp
#define runtime_trace_event g_ovl->runtime_trace_event
#define runtime_unimplemented_op g_ovl->runtime_unimplemented_op
#define runtime_idle_backedge g_ovl->runtime_idle_backedge
#define gba_mod_function_entry g_ovl->gba_mod_function_entry

/* This program never overrides Thumb immediates. */
#define runtime_thumb_alu_immediate(pc, imm) (imm)

/* The ways out of a fragment: the call, then return (a tail call when the
 * compiler optimises). */
#define TARNWICK_TAIL_CALL(f) \
    do {                      \
        f();                  \
        return;               \
    } while (0)
#define TARNWICK_TAIL_DISPATCH(x) \
    do {                          \
        runtime_dispatch(x);      \
        return;                   \
    } while (0)
#define TARNWICK_TAIL_DISPATCH_WITH_EXCHANGE(x) \
    do {                                        \
        runtime_dispatch_with_exchange(x);      \
        return;                                 \
    } while (0)
#define TARNWICK_TAIL_SWI(n) \
    do {                     \
        runtime_swi(n);      \
        return;              \
    } while (0)

#endif
