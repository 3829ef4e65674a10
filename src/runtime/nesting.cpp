// The nesting guard: whatever the guest does, the native stack stays within
// fixed limits. Past a limit the runtime unwinds to the host loop with the
// guest state untouched, as a yield does, and the host loop carries on at
// R[15]. Interrupt handlers that never come back to the code they interrupted
// end the same way: the guest goes on from where the handler left it.
#include <cstdint>
#include <cstdio>

#include "gba/bus.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"

extern "C" {

uint64_t g_runtime_nesting_unwinds = 0;
uint64_t g_runtime_handler_leaves = 0;
uint32_t g_runtime_unwind_pending = 0;

}  // extern "C"

namespace {

// The yield gate's bits for this file: the next yield test takes the slow
// path.
constexpr uint32_t kUnwindGate = 2u;
constexpr uint32_t kHostReturnGate = 4u;

uint32_t s_resume_pc = 0;
uint32_t s_resume_cpsr = 0;
// Set while interrupt activations are being left; cleared when the last has.
bool s_leaving = false;
// An interrupt refused while unwinding, taken at the next instruction of the
// host loop's re-entry.
bool s_irq_deferred = false;
// The frame the outermost interrupt activation began in; all ones outside.
constexpr uint64_t kNoActivation = ~uint64_t{0};
uint64_t s_irq_entry_vblank = kNoActivation;

uint32_t s_activations = 0;
uintptr_t s_activation_base = 0;

// The host wants the guest back at the next instruction boundary, whatever
// mode it runs in (see request_host_return).
bool s_host_return = false;
// The host has asked for its turn and the host loop has not had it yet.
bool s_host_turn_outstanding = false;

// The guest leaves for the host loop at its next yield test and resumes
// where it stands now; a pending unwind keeps the place it was asked from.
void unwind_from_here() {
    if (g_runtime_unwind_pending != 0) return;
    s_resume_pc = g_cpu.R[15];
    s_resume_cpsr = g_cpu.cpsr;
    g_runtime_unwind_pending = 1;
}

void refresh_gate() {
    if (g_runtime_unwind_pending != 0 || s_irq_deferred) {
        g_runtime_yield_gate |= kUnwindGate;
    } else {
        g_runtime_yield_gate &= ~kUnwindGate;
    }
    if (s_host_return) {
        g_runtime_yield_gate |= kHostReturnGate;
    } else {
        g_runtime_yield_gate &= ~kHostReturnGate;
    }
    runtime_attention_refresh();
}

// One line for the first time and then at every power of two, so a guest
// that keeps doing it does not flood the log.
void note(const char* what, uint64_t count, const char* why) {
    if ((count & (count - 1)) != 0) return;
    std::fprintf(stderr,
                 "runtime: %s (%s) count=%llu pc=0x%08X cpsr=0x%08X call_depth=%u irq_depth=%u\n", what,
                 why, static_cast<unsigned long long>(count), g_cpu.R[15], g_cpu.cpsr, runtime_call_stack_depth(),
                 g_irq_nest_depth);
}

void begin_leave(const char* why) {
    if (s_leaving) return;
    s_leaving = true;
    note("leaving interrupt handlers", ++g_runtime_handler_leaves, why);
}

}  // namespace

namespace tarnwick::runtime_internal {

void note_irq_entry(uint32_t depth) {
    if (depth == 1) s_irq_entry_vblank = g_runtime_vblank_starts;
}

void note_irq_exit() {
    if (g_irq_nest_depth == 0) s_irq_entry_vblank = kNoActivation;
}

bool irq_refused() {
    if (g_runtime_unwind_pending == 0 && !s_leaving) {
        if (g_irq_nest_depth < RUNTIME_IRQ_NEST_LIMIT && !runtime_handler_must_leave()) return false;
        if (g_irq_nest_depth >= RUNTIME_IRQ_NEST_LIMIT) begin_leave("interrupt nesting limit");
    }
    if (!s_irq_deferred) {
        s_irq_deferred = true;
        refresh_gate();
    }
    return true;
}

void left_irq_activation() {
    // The code this activation interrupted is not where the guest now is: it
    // must not run on. It unwinds at its next yield test.
    unwind_from_here();
    if (g_irq_nest_depth == 0) s_leaving = false;
    note_irq_exit();
    refresh_gate();
}

bool leaving_handlers() { return s_leaving; }

void request_host_return() {
    s_host_turn_outstanding = true;
    if (s_host_return) return;
    s_host_return = true;
    refresh_gate();
}

bool host_turn_outstanding() { return s_host_turn_outstanding; }

void host_turn_done() {
    s_host_turn_outstanding = false;
    // A request no yield test has taken (the CPU was halted, say) is met:
    // the host has had its turn.
    if (s_host_return) {
        s_host_return = false;
        refresh_gate();
    }
}

bool take_host_return() {
    if (!s_host_return || g_irq_nest_depth != 0) return false;
    s_host_return = false;
    refresh_gate();
    return true;
}

void nesting_reset() {
    g_runtime_unwind_pending = 0;
    s_leaving = false;
    s_irq_deferred = false;
    s_host_return = false;
    s_host_turn_outstanding = false;
    s_irq_entry_vblank = kNoActivation;
    s_activations = 0;
    g_runtime_yield_gate &= ~(kUnwindGate | kHostReturnGate);
}

}  // namespace tarnwick::runtime_internal

extern "C" {

void runtime_unwind_to_host(const char* why) {
    note("nesting unwind to the host loop", ++g_runtime_nesting_unwinds, why);
    unwind_from_here();
    if (g_irq_nest_depth != 0) begin_leave(why);
    refresh_gate();
}

int runtime_take_pending_unwind(void) {
    if (g_runtime_unwind_pending == 0) return 0;
    g_runtime_unwind_pending = 0;
    g_cpu.R[15] = s_resume_pc;
    if (((g_cpu.cpsr ^ s_resume_cpsr) & CPSR_MODE_MASK) != 0) {
        tarnwick::runtime_internal::switch_banks(s_resume_cpsr);
    } else {
        g_cpu.cpsr = s_resume_cpsr;
    }
    refresh_gate();
    return 1;
}

int runtime_handler_must_leave(void) {
    if (g_irq_nest_depth == 0) return 0;
    if (s_leaving) return 1;
    // The host's turn inside a handler: the handler is left where it is and
    // goes on from the host loop.
    if (s_host_return) {
        s_host_return = false;
        begin_leave("the host's turn");
        refresh_gate();
        return 1;
    }
    // A halted processor waits for the host loop, which runs the devices.
    const gba::GbaBus* bus = tarnwick::active_bus();
    if (bus != nullptr && bus->io.halted) {
        begin_leave("halted inside a handler");
        return 1;
    }
    // A handler that has gone over to User or System mode and is still
    // running when the next frame starts has left the code it interrupted
    // for good, as far as the host is concerned: it goes on from the host
    // loop, where frames are presented.
    const uint32_t mode = g_cpu.cpsr & CPSR_MODE_MASK;
    if (s_irq_entry_vblank != kNoActivation && g_runtime_vblank_starts != s_irq_entry_vblank &&
        (mode == ARM_MODE_USR || mode == ARM_MODE_SYS)) {
        begin_leave("handler ran into the next frame");
        return 1;
    }
    // In any mode, one still running when the frame after the next starts
    // has not come back for a whole frame: it is left then, at the same
    // guest time on every execution path (their own limits on a handler,
    // in instructions or dispatches, count different things).
    if (s_irq_entry_vblank != kNoActivation && g_runtime_vblank_starts - s_irq_entry_vblank >= 2) {
        begin_leave("handler ran through a whole frame");
        return 1;
    }
    return 0;
}

int runtime_take_deferred_irq(void) {
    if (!s_irq_deferred || g_irq_nest_depth != 0 || g_runtime_unwind_pending != 0) return 0;
    s_irq_deferred = false;
    refresh_gate();
    runtime_tick_settle();
    // The host's turn at a frame's end may have come while the handlers ran
    // and they came back to it (in the middle of a DMA stall, the rest of
    // which is owed): the guest leaves for the host loop before the
    // instruction at R[15], as the callers do after an unwind. The bridge
    // that takes the interrupt at its entry would otherwise interpret that
    // instruction first, and its tick would charge the rest of the stall,
    // running the devices on past the frame the host stops at.
    if (s_host_return && g_irq_nest_depth == 0 && g_runtime_unwind_pending == 0) {
        s_host_return = false;
        unwind_from_here();
        refresh_gate();
    }
    return 1;
}

int runtime_activation_enter(void) {
    const uintptr_t sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (s_activations == 0) s_activation_base = sp;
    const uintptr_t used = s_activation_base > sp ? s_activation_base - sp : 0;
    if (s_activations >= RUNTIME_ACTIVATION_LIMIT || used > RUNTIME_ACTIVATION_STACK_BUDGET) {
        runtime_unwind_to_host(s_activations >= RUNTIME_ACTIVATION_LIMIT ? "activation limit"
                                                                         : "activation stack budget");
        return 0;
    }
    ++s_activations;
    return 1;
}

void runtime_activation_leave(void) {
    if (s_activations > 0) --s_activations;
}

}  // extern "C"
