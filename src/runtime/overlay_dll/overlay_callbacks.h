/* The callback table of run-time compiled overlay libraries, overlay ABI 8:
 * 49 eight-byte slots handed to every overlay's overlay_init. Slot 0 holds
 * the ABI number in its low four bytes; the data slots hold addresses of the
 * runtime's variables (the overlay reads and writes the live state), the
 * function slots the runtime functions themselves. The order, the slot width
 * and the number bind the runtime and every cached overlay: changing any of
 * them, or the layout of the fast-path record of slot 48, is a new ABI
 * number. */
#ifndef QM_OVERLAY_CALLBACKS_H
#define QM_OVERLAY_CALLBACKS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct ArmCpuState;

/* The idle-loop hint, laid out as the runtime's: the loop whose back-edge
 * was reached last, the register (15: the status word) that changed there,
 * and where its last value is kept. */
typedef struct GbaOverlayIdleHint {
    uint32_t loop_pc;
    uint32_t reg;
    uint32_t* value;
} GbaOverlayIdleHint;

/* The overlays' fast paths (slot 48): the per-instruction calls built with
 * the same inline fast paths as the fragments compiled into the program, each
 * doing the common case at once and calling the full entry point (the slot
 * of the same name) otherwise, and the access-cycle table the overlay reads
 * in place. */
typedef struct GbaOverlayFastPaths {
    const uint8_t (*mem_cycle_table)[2][2]; /* [addr >> 24 & 15][width == 4][sequential] */
    void (*runtime_tick)(uint32_t cycles);
    int (*runtime_should_yield)(void);
    uint32_t (*bus_read_u8)(uint32_t addr);
    uint32_t (*bus_read_u16)(uint32_t addr);
    uint32_t (*bus_read_u32)(uint32_t addr);
    void (*bus_write_u8)(uint32_t addr, uint32_t value);
    void (*bus_write_u16)(uint32_t addr, uint32_t value);
    void (*bus_write_u32)(uint32_t addr, uint32_t value);
    /* What the tick and the yield test look at before they call: the overlay
     * makes their everyday case (charge the cycles; nothing to look at) in
     * its own code, exactly as the calls above would make it, and calls them
     * otherwise. A stand-in runtime that wants every call made points the
     * limit at INT64_MIN and the kept answers at odd words. */
    const int64_t* tick_limit;        /* g_runtime_tick_limit */
    const uint32_t* yield_key;        /* g_runtime_yield_key */
    const uint32_t* hook_unclaimed;   /* the kept answers of the forced-interpretation hook,
                                         OVERLAY_HOOK_VERDICT_SLOTS words (a power of two),
                                         slot (pc >> 1) % slots */
    /* The dispatches an overlay leaves by (the tail dispatches, each right
     * before it returns): as runtime_dispatch and
     * runtime_dispatch_with_exchange, except that when the dispatch that
     * entered the overlay waits for it, that one takes the target once the
     * overlay has returned instead of a call one level deeper (the compiler
     * of overlays makes no sibling calls). A stand-in runtime may give the
     * plain entry points. */
    void (*tail_dispatch)(uint32_t target);
    void (*tail_dispatch_with_exchange)(uint32_t target);
    /* What the mod entry hook and the idle back-edge look at before they
     * call (the slots gba_mod_function_entry and runtime_idle_backedge): the
     * number of mod hooks enabled, none of which can then run; and the
     * idle-loop hint, by which a busy loop that changed the same register
     * again only has the new value recorded. A stand-in runtime that wants
     * every call made points the number at a word that is not zero and the
     * hint at one whose loop pc is odd. */
    const int* mod_hooks_active;
    GbaOverlayIdleHint* idle_hint;
    /* A word that moves on whenever a kept answer of hook_unclaimed is
     * written or they are all dropped, and is never 0: the overlay confirms
     * the answers for a run of instructions once for each value it has. A
     * stand-in runtime moves it on whenever it changes its answers. */
    const uint64_t* hook_verdict_epoch;
} GbaOverlayFastPaths;

#define OVERLAY_HOOK_VERDICT_SLOTS 4096u

typedef struct GbaOverlayCallbacks {
    uint32_t abi; /* 0: 8 */
    uint32_t abi_high;
    struct ArmCpuState* cpu;                 /* 1: g_cpu */
    uint32_t* insn_trace;                    /* 2: g_runtime_insn_trace */
    uint64_t* cycles;                        /* 3: g_runtime_cycles */
    uint32_t* break_pc;                      /* 4: g_runtime_break_pc */
    uint32_t (*bus_read_u32)(uint32_t addr); /* 5 */
    uint32_t (*bus_read_u16)(uint32_t addr);
    uint32_t (*bus_read_u8)(uint32_t addr);
    void (*bus_write_u32)(uint32_t addr, uint32_t value);
    void (*bus_write_u16)(uint32_t addr, uint32_t value);
    void (*bus_write_u8)(uint32_t addr, uint32_t value); /* 10 */
    uint32_t (*arm_cond_passes)(uint32_t cond);
    uint32_t (*arm_shift_lsl)(uint32_t value, uint32_t amount, uint32_t set_carry);
    uint32_t (*arm_shift_lsr)(uint32_t value, uint32_t amount, uint32_t set_carry);
    uint32_t (*arm_shift_asr)(uint32_t value, uint32_t amount, uint32_t set_carry);
    uint32_t (*arm_shift_ror)(uint32_t value, uint32_t amount, uint32_t set_carry); /* 15 */
    void (*arm_set_nz)(uint32_t result);
    void (*arm_set_nzc_logic)(uint32_t result, uint32_t carry);
    void (*arm_set_nzcv_add)(uint32_t a, uint32_t b, uint32_t result);
    void (*arm_set_nzcv_adc)(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result);
    void (*arm_set_nzcv_sub)(uint32_t a, uint32_t b, uint32_t result); /* 20 */
    void (*arm_set_nzcv_sbc)(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result);
    void (*runtime_dispatch)(uint32_t target);
    void (*runtime_dispatch_with_exchange)(uint32_t target);
    void (*runtime_call_push_return)(uint32_t return_pc);
    int (*runtime_call_should_return)(uint32_t pc); /* 25 */
    void (*runtime_call_cancel_return)(uint32_t pc);
    void (*runtime_tick)(uint32_t cycles);
    int (*runtime_should_yield)(void);
    uint32_t (*runtime_mem_cycles)(uint32_t addr, uint32_t width, uint32_t sequential);
    uint32_t (*runtime_mul_cycles)(uint32_t rs, uint32_t is_signed, uint32_t base); /* 30 */
    void (*runtime_swi)(uint32_t comment);
    void (*runtime_irq)(uint32_t return_pc);
    uint32_t (*runtime_mrs_cpsr)(void);
    uint32_t (*runtime_mrs_spsr)(void);
    void (*runtime_msr_cpsr)(uint32_t value, uint32_t field_mask); /* 35 */
    void (*runtime_msr_spsr)(uint32_t value, uint32_t field_mask);
    uint32_t (*runtime_read_user_reg)(uint32_t n);
    void (*runtime_write_user_reg)(uint32_t n, uint32_t value);
    void (*runtime_exception_return)(uint32_t target);
    void (*runtime_restore_cpsr_from_spsr)(void); /* 40 */
    void (*runtime_insn_fp)(void);
    void (*runtime_trace_event)(uint32_t kind, uint32_t pc, uint32_t addr, uint32_t value, uint32_t aux);
    void (*runtime_unimplemented_op)(const char* name, uint32_t pc);
    void (**entry_hook)(uint32_t entry_pc);
    void (*runtime_idle_backedge)(uint32_t loop_pc); /* 45 */
    int (*gba_mod_function_entry)(uint32_t pc, int thumb, struct ArmCpuState* cpu);
    uint32_t* trace_enabled;         /* 47: g_runtime_trace_enabled */
    const GbaOverlayFastPaths* fast; /* 48 */
} GbaOverlayCallbacks;

#ifdef __cplusplus
static_assert(sizeof(void*) != 8 || sizeof(GbaOverlayCallbacks) == 49 * 8, "49 eight-byte slots");
}
#else
_Static_assert(sizeof(void*) != 8 || sizeof(GbaOverlayCallbacks) == 49 * 8, "49 eight-byte slots");
#endif

#endif
