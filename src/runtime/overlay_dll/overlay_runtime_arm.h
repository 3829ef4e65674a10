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

/* Bound by overlay_bind when the library is loaded: the CPU record, the
 * clock and the shared-state record, each one load away instead of going
 * through the table on every use. */
static ArmCpuState* ovl_cpu_;
static uint64_t* ovl_cycles_;
static uint32_t* ovl_break_pc_;
static GbaOverlayShared ovl_shared_;

/* overlay_init calls this with the table right after keeping it in g_ovl.
 * The record is all pointers; copied a pointer at a time, since a structure
 * assignment would call the C library, which in-process builds do not link. */
static void overlay_bind(const GbaOverlayCallbacks* cb) {
    unsigned i;
    ovl_cpu_ = cb->cpu;
    ovl_cycles_ = cb->cycles;
    ovl_break_pc_ = cb->break_pc;
    for (i = 0; i < sizeof(GbaOverlayShared) / sizeof(void*); ++i)
        ((void**)&ovl_shared_)[i] = ((void* const*)cb->shared)[i];
}

#define g_cpu (*ovl_cpu_)
#define g_runtime_insn_trace (*g_ovl->insn_trace)
#define g_runtime_cycles (*ovl_cycles_)
#define g_runtime_break_pc (*ovl_break_pc_)
#define g_runtime_fn_entry_hook (*g_ovl->entry_hook)
#define g_runtime_trace_enabled (*g_ovl->trace_enabled)
#define runtime_trace_enabled() (*g_ovl->trace_enabled != 0)
#define cpsr_c() ((g_cpu.cpsr >> 29) & 1u)

#define arm_shift_lsl g_ovl->arm_shift_lsl
#define arm_shift_lsr g_ovl->arm_shift_lsr
#define arm_shift_asr g_ovl->arm_shift_asr
#define arm_shift_ror g_ovl->arm_shift_ror
#define arm_set_nzcv_adc g_ovl->arm_set_nzcv_adc
#define arm_set_nzcv_sbc g_ovl->arm_set_nzcv_sbc
#define runtime_dispatch g_ovl->runtime_dispatch
#define runtime_dispatch_with_exchange g_ovl->runtime_dispatch_with_exchange
#define runtime_call_push_return g_ovl->runtime_call_push_return
#define runtime_call_should_return g_ovl->runtime_call_should_return
#define runtime_call_cancel_return g_ovl->runtime_call_cancel_return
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

/* Inline fast paths of the per-instruction calls, the same as those of the
 * fragments compiled into the program: each does exactly what its entry
 * point does in the common case and calls the entry point whenever that one
 * has more to do. They are macros, not functions, because tcc does not
 * inline; the arguments are evaluated once. */

typedef uint32_t ovl_u32_alias_ __attribute__((__may_alias__));

/* The clock: charge the cycles, and settle only when the budget is spent, a
 * DMA stall waits, the CPU is halted or an interrupt can be taken (IE AND IF
 * with IME set and cpsr I clear). The gates send everything to the entry
 * point when no machine is running, a host service hook or the cycle probe
 * is active, or the cycles go to a shadow count. */
#define runtime_tick(cycles)                                                                                \
    do {                                                                                                    \
        const uint32_t ovl_c_ = (cycles);                                                                   \
        if (((*ovl_shared_.tick_gate | *ovl_shared_.shadow_tick) != 0) | (ovl_c_ == 0)) {                   \
            g_ovl->runtime_tick(ovl_c_);                                                                    \
        } else {                                                                                            \
            const uint8_t* const ovl_io_ = *ovl_shared_.io_regs;                                            \
            const uint32_t ovl_ie_if_ = *(const ovl_u32_alias_*)(ovl_io_ + 0x200);                          \
            *ovl_cycles_ += ovl_c_;                                                                         \
            *ovl_shared_.pending_cycles += ovl_c_;                                                          \
            *ovl_shared_.event_budget -= (int64_t)ovl_c_;                                                   \
            if (((uint32_t)(*ovl_shared_.event_budget < 1) | (uint32_t)(**ovl_shared_.dma_steal != 0) |     \
                 (uint32_t)(**ovl_shared_.halted) |                                                         \
                 ((uint32_t)((ovl_ie_if_ & (ovl_ie_if_ >> 16) & 0xFFFFu) != 0) & (uint32_t)ovl_io_[0x208] & \
                  ~(ovl_cpu_->cpsr >> 7) & 1u)) != 0)                                                       \
                ovl_shared_.runtime_tick_settle();                                                          \
        }                                                                                                   \
    } while (0)

/* Nothing to yield for: no new vblank, not in the BIOS, no gate, break,
 * quit, halt or forced interpretation. One branch over plain loads. */
#define runtime_should_yield()                                                             \
    ((((uint32_t)(*ovl_shared_.vblank_starts != *ovl_shared_.yielded_vblank_start) |       \
       (uint32_t)(ovl_cpu_->R[15] <= 0x3FFFu) | *ovl_shared_.yield_gate | *ovl_break_pc_ | \
       (uint32_t)*ovl_shared_.present_quit | (uint32_t)(**ovl_shared_.halted) |            \
       (uint32_t)(*ovl_shared_.force_interp_hook != 0)) != 0)                              \
         ? g_ovl->runtime_should_yield()                                                   \
         : 0)

#define runtime_mem_cycles(addr, width, sequential) \
    ((uint32_t)ovl_shared_.mem_cycle_table[((addr) >> 24) & 15u][(width) == 4u][(sequential) != 0u])

/* The condition test; with the constant condition that generated code
 * passes, the compiler keeps only the one test. */
#define ovl_n_ ((ovl_cpu_->cpsr >> 31) & 1u)
#define ovl_z_ ((ovl_cpu_->cpsr >> 30) & 1u)
#define ovl_c_bit_ ((ovl_cpu_->cpsr >> 29) & 1u)
#define ovl_v_ ((ovl_cpu_->cpsr >> 28) & 1u)
#define arm_cond_passes(cond)                                      \
    (((cond)&0xFu) == 0x0u   ? ovl_z_                              \
     : ((cond)&0xFu) == 0x1u ? (ovl_z_ ^ 1u)                       \
     : ((cond)&0xFu) == 0x2u ? ovl_c_bit_                          \
     : ((cond)&0xFu) == 0x3u ? (ovl_c_bit_ ^ 1u)                   \
     : ((cond)&0xFu) == 0x4u ? ovl_n_                              \
     : ((cond)&0xFu) == 0x5u ? (ovl_n_ ^ 1u)                       \
     : ((cond)&0xFu) == 0x6u ? ovl_v_                              \
     : ((cond)&0xFu) == 0x7u ? (ovl_v_ ^ 1u)                       \
     : ((cond)&0xFu) == 0x8u ? (ovl_c_bit_ & (ovl_z_ ^ 1u))        \
     : ((cond)&0xFu) == 0x9u ? ((ovl_c_bit_ ^ 1u) | ovl_z_)        \
     : ((cond)&0xFu) == 0xAu ? ((ovl_n_ ^ ovl_v_) ^ 1u)            \
     : ((cond)&0xFu) == 0xBu ? (ovl_n_ ^ ovl_v_)                   \
     : ((cond)&0xFu) == 0xCu ? ((ovl_z_ | (ovl_n_ ^ ovl_v_)) ^ 1u) \
     : ((cond)&0xFu) == 0xDu ? (ovl_z_ | (ovl_n_ ^ ovl_v_))        \
     : ((cond)&0xFu) == 0xEu ? 1u                                  \
                             : 0u)

/* The flag updates that generated code makes on nearly every
 * flag-setting instruction; ADC and SBC stay with the runtime. */
#define ovl_nz_bits_(r) (((r)&CPSR_N_BIT) | ((r) == 0 ? CPSR_Z_BIT : 0u))
#define arm_set_nz(result)                                                                     \
    do {                                                                                       \
        const uint32_t ovl_r_ = (result);                                                      \
        ovl_cpu_->cpsr = (ovl_cpu_->cpsr & ~(CPSR_N_BIT | CPSR_Z_BIT)) | ovl_nz_bits_(ovl_r_); \
    } while (0)
#define arm_set_nzc_logic(result, carry)                                                                 \
    do {                                                                                                 \
        const uint32_t ovl_r_ = (result);                                                                \
        const uint32_t ovl_cf_ = (carry) != 0 ? CPSR_C_BIT : 0u;                                         \
        ovl_cpu_->cpsr =                                                                                 \
            (ovl_cpu_->cpsr & ~(CPSR_N_BIT | CPSR_Z_BIT | CPSR_C_BIT)) | ovl_nz_bits_(ovl_r_) | ovl_cf_; \
    } while (0)
#define arm_set_nzcv_add(a, b, result)                                                                \
    do {                                                                                              \
        const uint32_t ovl_a_ = (a), ovl_b_ = (b), ovl_r_ = (result);                                 \
        ovl_cpu_->cpsr = (ovl_cpu_->cpsr & ~(CPSR_N_BIT | CPSR_Z_BIT | CPSR_C_BIT | CPSR_V_BIT)) |    \
                         ovl_nz_bits_(ovl_r_) | (ovl_r_ < ovl_a_ ? CPSR_C_BIT : 0u) |                 \
                         ((((~(ovl_a_ ^ ovl_b_) & (ovl_a_ ^ ovl_r_)) >> 31) != 0) ? CPSR_V_BIT : 0u); \
    } while (0)
#define arm_set_nzcv_sub(a, b, result)                                                               \
    do {                                                                                             \
        const uint32_t ovl_a_ = (a), ovl_b_ = (b), ovl_r_ = (result);                                \
        ovl_cpu_->cpsr = (ovl_cpu_->cpsr & ~(CPSR_N_BIT | CPSR_Z_BIT | CPSR_C_BIT | CPSR_V_BIT)) |   \
                         ovl_nz_bits_(ovl_r_) | (ovl_a_ >= ovl_b_ ? CPSR_C_BIT : 0u) |               \
                         (((((ovl_a_ ^ ovl_b_) & (ovl_a_ ^ ovl_r_)) >> 31) != 0) ? CPSR_V_BIT : 0u); \
    } while (0)

/* The host bytes of a work-RAM access (mirrors folded), or null for any
 * other region, before a bus is active, and for an access that would wrap
 * the end of the RAM: those go to the bus entry points. */
#define ovl_ram_at_(addr, width)                                                                          \
    (((addr) >> 24) == 0x03u ? (((addr)&0x7FFFu) <= 0x8000u - (width) && ovl_shared_.ram_view->iwram != 0 \
                                    ? ovl_shared_.ram_view->iwram + ((addr)&0x7FFFu)                      \
                                    : (uint8_t*)0)                                                        \
     : ((addr) >> 24) == 0x02u                                                                            \
         ? (((addr)&0x3FFFFu) <= 0x40000u - (width) && ovl_shared_.ram_view->ewram != 0                   \
                ? ovl_shared_.ram_view->ewram + ((addr)&0x3FFFFu)                                         \
                : (uint8_t*)0)                                                                            \
         : (uint8_t*)0)

/* Reads of work RAM: what the bus entry points do there (refresh the bus's
 * record of the executing pc, read the mirrored bytes) without the call;
 * everything else and a read override go to the entry point. */
#define ovl_read_(addr, width, load, entry)                                  \
    ({                                                                       \
        const uint32_t ovl_ra_ = (addr);                                     \
        uint8_t* const ovl_rp_ = ovl_ram_at_(ovl_ra_, width);                \
        uint32_t ovl_rv_;                                                    \
        if (ovl_rp_ != 0 && *ovl_shared_.bus_read_override == 0) {           \
            const GbaOverlayRamView* const ovl_view_ = ovl_shared_.ram_view; \
            *ovl_view_->fetch_pc = ovl_cpu_->R[15];                          \
            *ovl_view_->bios_readable = ovl_cpu_->R[15] <= 0x3FFFu;          \
            *ovl_view_->fetch_thumb = (ovl_cpu_->cpsr & CPSR_T_BIT) != 0;    \
            ovl_rv_ = load;                                                  \
        } else {                                                             \
            ovl_rv_ = g_ovl->entry(ovl_ra_);                                 \
        }                                                                    \
        ovl_rv_;                                                             \
    })
#define bus_read_u8(addr) ovl_read_(addr, 1u, (uint32_t)ovl_rp_[0], bus_read_u8)
#define bus_read_u16(addr) \
    ovl_read_(addr, 2u, (uint32_t)ovl_rp_[0] | ((uint32_t)ovl_rp_[1] << 8), bus_read_u16)
#define bus_read_u32(addr) ovl_read_(addr, 4u, (uint32_t) * (const ovl_u32_alias_*)ovl_rp_, bus_read_u32)

/* Writes to work RAM: store the bytes and count a disturbance for idle-loop
 * detection, as the entry points do; everything else and a write observer
 * go to the entry point. */
#define ovl_write_(addr, value, width, store, entry)                                          \
    do {                                                                                      \
        const uint32_t ovl_wa_ = (addr), ovl_wv_ = (value);                                   \
        uint8_t* const ovl_wp_ = ovl_ram_at_(ovl_wa_, width);                                 \
        if (ovl_wp_ != 0 && *(const void* const*)ovl_shared_.ram_view->write_observer == 0) { \
            store;                                                                            \
            ++*ovl_shared_.idle_disturb_epoch;                                                \
        } else {                                                                              \
            g_ovl->entry(ovl_wa_, ovl_wv_);                                                   \
        }                                                                                     \
    } while (0)
#define bus_write_u8(addr, value) ovl_write_(addr, value, 1u, ovl_wp_[0] = (uint8_t)ovl_wv_, bus_write_u8)
#define bus_write_u16(addr, value)                                                                     \
    ovl_write_(addr, value, 2u, (ovl_wp_[0] = (uint8_t)ovl_wv_, ovl_wp_[1] = (uint8_t)(ovl_wv_ >> 8)), \
               bus_write_u16)
#define bus_write_u32(addr, value) \
    ovl_write_(addr, value, 4u, *(ovl_u32_alias_*)ovl_wp_ = ovl_wv_, bus_write_u32)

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
