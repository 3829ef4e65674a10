/*
 * Builds the table through which a run-time compiled overlay library reaches the emulator's state
 * and functions. load_and_resolve hands such a table to a library's overlay_init once the ABI
 * numbers agree and before it looks up the function to run. State goes in as addresses, so an
 * overlay and the runtime work on the same variables. The main table also points to a second one
 * of fast paths, built once and shared by every table filled here.
 */
#include "selfheal/overlay_callbacks.h"

#include <cstddef>
#include <cstring>

#include "runtime/overlay_runtime_arm.h"
#include "runtime/runtime.h"
#include "selfheal/mod_hooks.h"
#include "selfheal/overlay_emitter.h"
#include "selfheal/overlay_fast_entries.h"

namespace tarnwick {

namespace {

// The slot holds an int-returning function.
int ovl_should_yield() {
    return runtime_should_yield() ? 1 : 0;
}

const GbaOverlayFastPaths* fast_paths() {
    // Built on the first call and kept in static storage, since filled tables hold its address.
    // Designated initialisers must follow the declaration order of GbaOverlayFastPaths, so a field
    // moved there has to move here too.
    static const GbaOverlayFastPaths fast = {
        .mem_cycle_table = g_runtime_mem_cycle_table,
        .runtime_tick = overlay_fast_tick,
        .runtime_should_yield = overlay_fast_should_yield,
        .bus_read_u8 = overlay_fast_read_u8,
        .bus_read_u16 = overlay_fast_read_u16,
        .bus_read_u32 = overlay_fast_read_u32,
        .bus_write_u8 = overlay_fast_write_u8,
        .bus_write_u16 = overlay_fast_write_u16,
        .bus_write_u32 = overlay_fast_write_u32,
        .tick_limit = &g_runtime_tick_limit,
        .yield_key = &g_runtime_yield_key,
        .hook_unclaimed = g_runtime_hook_verdicts.unclaimed,
        .tail_dispatch = runtime_dispatch_tail_from_overlay,
        .tail_dispatch_with_exchange = runtime_dispatch_with_exchange_tail_from_overlay,
        .mod_hooks_active = reinterpret_cast<const int*>(&g_mod_hooks_active),
        .idle_hint = reinterpret_cast<GbaOverlayIdleHint*>(&g_runtime_idle_hint),
        .hook_verdict_epoch = &g_runtime_hook_verdict_epoch,
    };
    // Both are read in place by the overlays.
    static_assert(sizeof(g_mod_hooks_active) == sizeof(int) && std::atomic<int>::is_always_lock_free);
    // The cast of idle_hint above hides any difference between the two structs from the compiler.
    // If a field were put before loop_pc in only one of them, an overlay would use the wrong
    // bytes; these checks stop the build instead.
    static_assert(sizeof(GbaOverlayIdleHint) == sizeof(RuntimeIdleHint) &&
                  offsetof(GbaOverlayIdleHint, loop_pc) == offsetof(RuntimeIdleHint, loop_pc) &&
                  offsetof(GbaOverlayIdleHint, reg) == offsetof(RuntimeIdleHint, reg) &&
                  offsetof(GbaOverlayIdleHint, value) == offsetof(RuntimeIdleHint, value));
    // hook_unclaimed is passed as a bare pointer with no length, so both sides have to agree on
    // the slot count at build time.
    static_assert(OVERLAY_HOOK_VERDICT_SLOTS == RUNTIME_HOOK_VERDICT_SLOTS);
    return &fast;
}

}  // namespace

// cb must point to writable storage, as it is not checked for null; its former contents are lost.
void overlay_fill_callbacks(GbaOverlayCallbacks* cb) {
    // Clearing comes first, so a slot that gets no assignment below reads as null instead of
    // leftover memory.
    std::memset(cb, 0, sizeof *cb);
    // The same constant that load_and_resolve compares with the library's overlay_abi result.
    cb->abi = kOverlayAbi;
    cb->cpu = &g_cpu;
    cb->insn_trace = &g_runtime_insn_trace;
    cb->cycles = &g_runtime_cycles;
    cb->break_pc = &g_runtime_break_pc;
    cb->bus_read_u32 = bus_read_u32;
    cb->bus_read_u16 = bus_read_u16;
    cb->bus_read_u8 = bus_read_u8;
    cb->bus_write_u32 = bus_write_u32;
    cb->bus_write_u16 = bus_write_u16;
    cb->bus_write_u8 = bus_write_u8;
    cb->arm_cond_passes = arm_cond_passes;
    cb->arm_shift_lsl = arm_shift_lsl;
    cb->arm_shift_lsr = arm_shift_lsr;
    cb->arm_shift_asr = arm_shift_asr;
    cb->arm_shift_ror = arm_shift_ror;
    cb->arm_set_nz = arm_set_nz;
    cb->arm_set_nzc_logic = arm_set_nzc_logic;
    cb->arm_set_nzcv_add = arm_set_nzcv_add;
    cb->arm_set_nzcv_adc = arm_set_nzcv_adc;
    cb->arm_set_nzcv_sub = arm_set_nzcv_sub;
    cb->arm_set_nzcv_sbc = arm_set_nzcv_sbc;
    // Overlays are translated code: they keep the attention word up to date.
    cb->runtime_dispatch = runtime_dispatch_from_translated;
    cb->runtime_dispatch_with_exchange = runtime_dispatch_with_exchange_from_translated;
    cb->runtime_call_push_return = runtime_call_push_return;
    cb->runtime_call_should_return = runtime_call_should_return;
    cb->runtime_call_cancel_return = runtime_call_cancel_return;
    cb->runtime_tick = runtime_tick;
    cb->runtime_should_yield = ovl_should_yield;
    cb->runtime_mem_cycles = runtime_mem_cycles;
    cb->runtime_mul_cycles = runtime_mul_cycles;
    cb->runtime_swi = runtime_swi;
    cb->runtime_irq = runtime_irq;
    cb->runtime_mrs_cpsr = runtime_mrs_cpsr;
    cb->runtime_mrs_spsr = runtime_mrs_spsr;
    cb->runtime_msr_cpsr = runtime_msr_cpsr;
    cb->runtime_msr_spsr = runtime_msr_spsr;
    cb->runtime_read_user_reg = runtime_read_user_reg;
    cb->runtime_write_user_reg = runtime_write_user_reg;
    cb->runtime_exception_return = runtime_exception_return;
    cb->runtime_restore_cpsr_from_spsr = runtime_restore_cpsr_from_spsr;
    cb->runtime_insn_fp = runtime_insn_fp;
    cb->runtime_trace_event = runtime_trace_event;
    cb->runtime_unimplemented_op = runtime_unimplemented_op;
    // The variable's address, not its present value, so a hook set after this call is seen too.
    cb->entry_hook = &g_runtime_fn_entry_hook;
    cb->runtime_idle_backedge = runtime_idle_backedge;
    cb->gba_mod_function_entry = gba_mod_function_entry_inline;
    cb->trace_enabled = &g_runtime_trace_enabled;
    cb->fast = fast_paths();
}

}  // namespace tarnwick
