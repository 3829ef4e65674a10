// Entry into guest code: the static dispatch tables, the call-return stack
// that turns a guest BL into a nested native call, and the hook pointers
// that fragments and the session consult.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/dispatch_index.h"
#include "runtime/internal.h"
#include "runtime/ram_code.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"

extern "C" {

void (*g_runtime_fn_entry_hook)(uint32_t entry_pc) = nullptr;
uint32_t g_runtime_insn_trace = 0;
int (*g_runtime_force_interp_hook)(uint32_t pc, uint32_t thumb) = nullptr;

namespace {

// No answers kept: every slot holds an address that does not belong to it.
constexpr RuntimeHookVerdicts no_verdicts() {
    RuntimeHookVerdicts v{};
    for (uint32_t i = 0; i < RUNTIME_HOOK_VERDICT_SLOTS; ++i)
        v.unclaimed[i] = ((i + 1u) % RUNTIME_HOOK_VERDICT_SLOTS) << 1;
    return v;
}

}  // namespace

constinit RuntimeHookVerdicts g_runtime_hook_verdicts = no_verdicts();
uint64_t g_runtime_hook_verdict_epoch = 1;

void runtime_hook_verdicts_follow(void) {
    int (*const hook)(uint32_t, uint32_t) = g_runtime_force_interp_hook;
    RuntimeHookVerdicts& v = g_runtime_hook_verdicts;
    if (v.hook != hook) {
        // Answers of another hook do not stand.
        static constexpr RuntimeHookVerdicts kNone = no_verdicts();
        v = kNone;
        v.hook = hook;
        ++g_runtime_hook_verdict_epoch;
    }
}

int runtime_force_interp_hook_claims(uint32_t pc, uint32_t thumb) {
    runtime_hook_verdicts_follow();
    int (*const hook)(uint32_t, uint32_t) = g_runtime_force_interp_hook;
    RuntimeHookVerdicts& v = g_runtime_hook_verdicts;
    if (hook != nullptr) {
        if (hook(pc, thumb) != 0) return 1;
        // Kept only for an address left alone in both instruction sets.
        if (hook(pc, thumb ^ 1u) != 0) return 0;
    }
    uint32_t& slot = v.unclaimed[(pc >> 1) % RUNTIME_HOOK_VERDICT_SLOTS];
    if (slot != pc) {
        slot = pc;
        ++g_runtime_hook_verdict_epoch;
    }
    return 0;
}

int (*g_runtime_ram_dispatch_hook)(uint32_t pc, uint32_t thumb) = nullptr;
uint32_t g_runtime_resume_pc = 0;
int (*g_bios_hle_hook)(uint32_t swi_number, uint32_t comment_low_byte) = nullptr;

}  // extern "C"

namespace tarnwick::runtime_arm {
void* g_bus_handle = nullptr;
}  // namespace tarnwick::runtime_arm

namespace {

uint32_t s_call_return_stack[RUNTIME_CALL_STACK_CAPACITY];
uint32_t s_call_return_depth = 0;
uint32_t s_call_return_floor = 0;

constexpr uint32_t kBiosCodeEnd = 0x3FFF;

// The tables are link-time constants: each gets its index on
// first use.
const DispatchEntry* find_indexed_row(uint32_t pc, uint32_t thumb) {
    using tarnwick::runtime_internal::DispatchIndex;
    if (pc <= kBiosCodeEnd) {
        static const DispatchIndex s_bios(kBiosDispatchTable, kBiosDispatchTableLen);
        return s_bios.find(pc, thumb);
    }
    static const DispatchIndex s_game(kDispatchTable, kDispatchTableLen);
    return s_game.find(pc, thumb);
}

// The kept answers (g_runtime_recent_targets), absent rows included. Only
// the guest's thread dispatches.
inline const DispatchEntry* find_static_row(uint32_t pc, uint32_t thumb) {
    const uint32_t key = pc | thumb;
    RuntimeRecentTarget& recent = *runtime_recent_target(pc);
    if (recent.key == key) return recent.row;
    const DispatchEntry* row = find_indexed_row(pc, thumb);
    recent.key = key;
    recent.row = row;
    recent.plain_fn = row != nullptr && (row->thumb & RUNTIME_ROW_RAM_CODE) == 0 ? row->fn : nullptr;
    return row;
}

}  // namespace

extern "C" {

constinit RuntimeRecentTargets g_runtime_recent_targets = [] {
    RuntimeRecentTargets none{};
    for (RuntimeRecentTarget& t : none.slot) t.key = 0xFFFFFFFFu;
    return none;
}();

}  // extern "C"

namespace {

// The tail dispatch a run-time compiled overlay left for the dispatch that
// entered it (see runtime_dispatch_tail_from_overlay).
uint32_t s_overlay_tail_target = 0;
bool s_overlay_tail_left = false;

// One dispatch; true when a run-time compiled overlay it entered left its
// tail dispatch, the next to take (s_overlay_tail_target).
// fresh: the attention word is known to be up to date (the caller is
// translated code, which runs only while it is).
[[gnu::always_inline]] inline bool dispatch_once(uint32_t target, bool fresh) {
    // An unwind is under way: whatever called here must not run on.
    if (__builtin_expect(g_runtime_unwind_pending != 0, 0) && runtime_take_pending_unwind() != 0)
        return false;
    const uint32_t pc = target & ~1u;
    if (g_runtime_trace_enabled) {
        runtime_trace_event(RUNTIME_TRACE_DISPATCH, pc, target, 0, 0);
        fresh = false;
    }
    const uint32_t thumb = (g_cpu.cpsr & CPSR_T_BIT) ? 1u : 0u;

    if (g_runtime_force_interp_hook != nullptr && g_runtime_force_interp_hook(pc, thumb) != 0) {
        // The bridge reaches the bus past the fast paths: translated code
        // that this returns to must see what it changed.
        runtime_bridge_interpret(pc, thumb, 0, 0);
        runtime_attention_refresh();
        return false;
    }
    if (pc - 0x02000000u < 0x02000000u && g_runtime_ram_dispatch_hook != nullptr) {
        if (g_runtime_ram_dispatch_hook(pc, thumb) != 0) return false;
        fresh = false;
    }

    const DispatchEntry* row = find_static_row(pc, thumb);
    // Translated code in RAM runs only while the guest has not overwritten it.
    if (row != nullptr && (row->thumb & RUNTIME_ROW_RAM_CODE) != 0 && !runtime_ram_code_intact(pc, thumb))
        row = nullptr;
    if (row != nullptr) {
        g_runtime_resume_pc = 0;
        if (!fresh) runtime_attention_refresh();
        // Sibling call: the fragment replaces this frame, so guest code that
        // branches from fragment to fragment through here never grows the
        // native stack.
        row->fn();
        return false;
    }
    // A run-time compiled overlay is a nested call (and, compiled without
    // sibling calls, so is every branch out of it): the guard counts it.
    if (runtime_activation_enter() == 0) {
        runtime_take_pending_unwind();
        return false;
    }
    g_runtime_overlay_tail_taken = fresh ? 3u : 1u;
    const int ran = overlay_try_dispatch(pc, int(thumb));
    g_runtime_overlay_tail_taken = 0;
    runtime_activation_leave();
    if (ran != 0) {
        const bool left = s_overlay_tail_left;
        s_overlay_tail_left = false;
        return left;
    }
    runtime_dispatch_miss(target);
    runtime_attention_refresh();
    return false;
}

// A dispatch, and the tail dispatches of the run-time compiled overlays it
// enters, each taken here once the overlay has returned, as that overlay's
// own call of runtime_dispatch would have taken it (overlays are compiled
// without sibling calls: this keeps their branches to each other from
// nesting up to the activation limit).
[[gnu::always_inline]] inline void dispatch(uint32_t target, bool fresh) {
    while (dispatch_once(target, fresh)) {
        target = s_overlay_tail_target;
        // The overlay ran as translated code runs: with the attention
        // word up to date.
        fresh = true;
    }
}

[[gnu::noinline]] void dispatch_from_translated_in_full(uint32_t target) {
    dispatch(target, true);
}

}  // namespace

extern "C" {

void runtime_dispatch(uint32_t target) {
    dispatch(target, false);
}

// Translated code leaving for a fragment it has been to before, while
// nothing else has a say: the kept row alone, with nothing saved on the way
// (the fragment replaces this frame).
void runtime_dispatch_from_translated(uint32_t target) {
    if (void (*const fn)(void) = runtime_plain_target(target); __builtin_expect(fn != nullptr, 1)) {
        g_runtime_resume_pc = 0;
        fn();
        return;
    }
    dispatch_from_translated_in_full(target);
}

}  // extern "C"

namespace {

// What an exchanging branch does before its dispatch: false when a pending
// unwind takes the branch's place.
[[gnu::always_inline]] inline bool exchange_to(uint32_t target) {
    if (__builtin_expect(g_runtime_unwind_pending != 0, 0) && runtime_take_pending_unwind() != 0) return false;
    if (target & 1u) {
        g_cpu.cpsr |= CPSR_T_BIT;
    } else {
        g_cpu.cpsr &= ~CPSR_T_BIT;
    }
    if (g_runtime_trace_enabled) runtime_trace_event(RUNTIME_TRACE_EXCHANGE, target & ~1u, target, 0, 0);
    return true;
}

[[gnu::always_inline]] inline void dispatch_with_exchange(uint32_t target, bool fresh) {
    if (exchange_to(target)) dispatch(target, fresh);
}

}  // namespace

extern "C" {

void runtime_dispatch_with_exchange(uint32_t target) {
    dispatch_with_exchange(target, false);
}

void runtime_dispatch_with_exchange_from_translated(uint32_t target) {
    dispatch_with_exchange(target, true);
}

uint32_t g_runtime_overlay_tail_open = 0;
uint32_t g_runtime_overlay_tail_taken = 0;

void runtime_dispatch_tail_from_overlay(uint32_t target) {
    if (g_runtime_overlay_tail_open == 0) {
        runtime_dispatch_from_translated(target);
        return;
    }
    s_overlay_tail_target = target;
    s_overlay_tail_left = true;
}

void runtime_dispatch_with_exchange_tail_from_overlay(uint32_t target) {
    if (g_runtime_overlay_tail_open == 0) {
        runtime_dispatch_with_exchange_from_translated(target);
        return;
    }
    // The exchange is made here; the dispatch is left to the overlay's caller.
    if (!exchange_to(target)) return;
    s_overlay_tail_target = target;
    s_overlay_tail_left = true;
}

int runtime_has_static_entry(uint32_t pc, uint32_t thumb) {
    return find_indexed_row(pc & ~1u, thumb) != nullptr ? 1 : 0;
}

void runtime_call_push_return(uint32_t return_pc) {
    const uint32_t value = return_pc & ~1u;
    if (__builtin_expect(s_call_return_depth >= RUNTIME_CALL_DEPTH_LIMIT, 0)) {
        // Every entry stands for a native frame of the caller. Past the limit
        // the call goes no deeper: the callee is entered from the host loop
        // instead, with nothing waiting for its return, which then reaches
        // the return address through dispatch.
        if (s_call_return_depth >= RUNTIME_CALL_STACK_CAPACITY) {
            std::fprintf(stderr, "runtime_arm: generated call-return stack overflow at return_pc=0x%08X\n",
                         return_pc);
            runtime_unwind_to_host("call-return stack full");
            return;
        }
        runtime_unwind_to_host("call depth limit");
    }
    s_call_return_stack[s_call_return_depth++] = value;
    if (g_runtime_trace_enabled)
        runtime_trace_event(RUNTIME_TRACE_CALL, value, value, s_call_return_depth, 1);
}

int runtime_call_should_return(uint32_t pc) {
    const uint32_t want = pc & ~1u;
    const uint32_t depth = s_call_return_depth;
    for (uint32_t i = depth; i > s_call_return_floor; --i) {
        if (s_call_return_stack[i - 1] == want) {
            s_call_return_depth = i - 1;
            if (g_runtime_trace_enabled) {
                runtime_trace_event(RUNTIME_TRACE_CALL, want, want, depth, i == depth ? 2u : 5u);
            }
            return 1;
        }
    }
    if (g_runtime_trace_enabled) {
        const uint32_t top = depth > 0 ? s_call_return_stack[depth - 1] : 0xFFFFFFFFu;
        runtime_trace_event(RUNTIME_TRACE_CALL, want, top, depth, 3);
    }
    return 0;
}

void runtime_call_cancel_return(uint32_t pc) {
    const uint32_t want = pc & ~1u;
    const uint32_t depth = s_call_return_depth;
    if (depth > s_call_return_floor && s_call_return_stack[depth - 1] == want) {
        s_call_return_depth = depth - 1;
        if (g_runtime_trace_enabled) runtime_trace_event(RUNTIME_TRACE_CALL, want, want, depth, 4);
    }
}

uint32_t runtime_call_stack_depth(void) {
    return s_call_return_depth;
}

uint32_t runtime_call_stack_floor(void) {
    return s_call_return_floor;
}

const uint32_t* runtime_call_stack_data(void) {
    return s_call_return_stack;
}

void runtime_call_stack_restore(const uint32_t* values, uint32_t count) {
    const uint32_t depth = count < RUNTIME_CALL_STACK_CAPACITY ? count : RUNTIME_CALL_STACK_CAPACITY;
    if (values != nullptr && depth > 0) std::memcpy(s_call_return_stack, values, depth * sizeof(uint32_t));
    s_call_return_depth = values != nullptr ? depth : 0;
}

void runtime_init(void* bus_handle) {
    tarnwick::runtime_arm::g_bus_handle = bus_handle;
    s_call_return_depth = 0;
    tarnwick::runtime_internal::nesting_reset();
}

void runtime_shutdown(void) {
    tarnwick::runtime_arm::g_bus_handle = nullptr;
    s_call_return_depth = 0;
    tarnwick::runtime_internal::nesting_reset();
}

}  // extern "C"

namespace tarnwick::runtime_internal {

// Only the interrupt entry moves the floor: it raises it to the depth of the
// interrupted code so the handler's returns cannot match that code's frames.
uint32_t swap_call_return_floor(uint32_t floor) {
    const uint32_t old = s_call_return_floor;
    s_call_return_floor = floor;
    return old;
}

void truncate_call_return_stack(uint32_t depth) {
    if (s_call_return_depth > depth) s_call_return_depth = depth;
}

}  // namespace tarnwick::runtime_internal
