// Software interrupts and hardware interrupts, both taken synchronously on
// the guest thread. An interrupt runs its handler to the handler's own
// exception return before the interrupted fragment continues.
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "runtime/env_flag.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"

extern "C" {

uint32_t g_irq_nest_depth = 0;
uint32_t g_irq_iret_depth = 0;
uint64_t g_runtime_irq_entries = 0;
uint64_t g_runtime_irq_max_depth = 0;
uint32_t g_runtime_irq_from_halt = 0;
int g_force_interp = 0;

}  // extern "C"

namespace {

constexpr uint32_t kSvcBank = 3;
constexpr uint32_t kIrqBank = 2;
constexpr uint32_t kUndBank = 5;
constexpr uint32_t kUndefinedVector = 0x04;
constexpr uint32_t kSwiVector = 0x08;
constexpr uint32_t kIrqVector = 0x18;
// 2S + 1I + 1N: the trap itself, then the refill of the pipeline at the
// vector. (A SWI costs 2S + 1N.)
constexpr uint32_t kUndefinedEntryCycles = 4;
constexpr uint32_t kFatalDumpDepth = 96;
constexpr uint32_t kBiosIntrCheckFlags = 0x03007FF8;
constexpr uint32_t kRegIe = 0x04000200;
constexpr uint32_t kRegIf = 0x04000202;
constexpr uint32_t kIrqHandlerStepBudget = 4000000;

int irq_depth_gate() {
    static int s_gate = -1;
    if (s_gate < 0) {
        const char* v = std::getenv("TARNWICK_ABORT_ON_IRQ_DEPTH");
        s_gate = v != nullptr ? std::atoi(v) : 0;
        if (s_gate < 0) s_gate = 0;
    }
    return s_gate;
}

// Exception entry into a privileged mode: bank the current registers
// (unless the target bank is already current), then the new cpsr with I set,
// T clear and F kept, as the ARM7TDMI does.
void enter_exception(uint32_t bank, uint32_t mode_byte, uint32_t return_lr, uint32_t vector) {
    const uint32_t old_cpsr = g_cpu.cpsr;
    const uint32_t old_mode = old_cpsr & CPSR_MODE_MASK;
    const uint32_t old_bank = arm_mode_bank(old_mode);
    if (old_bank != bank) {
        g_cpu.r13_bank[old_bank] = g_cpu.R[13];
        g_cpu.r14_bank[old_bank] = g_cpu.R[14];
        uint32_t* hi = old_mode == ARM_MODE_FIQ ? g_cpu.r8_r12_fiq : g_cpu.r8_r12_usr;
        for (int i = 0; i < 5; ++i) hi[i] = g_cpu.R[8 + i];
        for (int i = 0; i < 5; ++i) g_cpu.R[8 + i] = g_cpu.r8_r12_usr[i];
        g_cpu.R[13] = g_cpu.r13_bank[bank];
    }
    g_cpu.spsr_bank[bank] = old_cpsr;
    g_cpu.cpsr = (old_cpsr & ~0xFFu) | mode_byte | (old_cpsr & CPSR_F_BIT);
    g_cpu.R[14] = return_lr;
    g_cpu.R[15] = vector;
}

// The developers' strict switch also turns an undefined instruction back
// into a stop, so that code reaching one is found at once.
bool strict_static() {
    static const bool on = tarnwick::env_switch_on("TARNWICK_STRICT_STATIC");
    return on;
}

// One line for each instruction that traps, however often it runs.
void note_undefined(uint32_t pc, bool thumb) {
    static auto* s_noted = new std::unordered_set<uint64_t>();
    if (!s_noted->insert((uint64_t{pc} << 1) | (thumb ? 1u : 0u)).second) return;
    std::fprintf(stderr,
                 "runtime_arm: undefined instruction at pc=0x%08X (%s); taking the undefined-instruction "
                 "exception at 0x%08X\n",
                 pc, thumb ? "thumb" : "arm", kUndefinedVector);
}

void irq_step(uint32_t pc, uint32_t thumb) {
    if (g_force_interp != 0) {
        runtime_force_interp_step();
    } else if (g_runtime_force_interp_hook != nullptr && g_runtime_force_interp_hook(pc, thumb) != 0) {
        runtime_force_interp_run();
    } else {
        runtime_dispatch(pc);
    }
}

}  // namespace

extern "C" {

void runtime_swi(uint32_t comment) {
    const uint32_t return_pc = g_cpu.R[15];
    if (g_runtime_trace_enabled) runtime_trace_event(RUNTIME_TRACE_SWI, return_pc, comment, g_cpu.cpsr, 0);

    const uint32_t flags = bus_read_u32(kBiosIntrCheckFlags);
    runtime_swi_log_record(comment, return_pc, g_cpu.R[0], g_cpu.R[1], g_cpu.R[2], g_cpu.R[14], flags);

    const uint32_t number = (g_cpu.cpsr & CPSR_T_BIT) ? (comment & 0xFFu) : ((comment >> 16) & 0xFFu);
    if (g_bios_hle_hook != nullptr && g_bios_hle_hook(number, comment & 0xFFu) != 0) return;

    enter_exception(kSvcBank, 0x93u, return_pc, kSwiVector);
    runtime_tick(3);
    runtime_dispatch(kSwiVector);
}

void runtime_undefined_instruction(uint32_t pc) {
    const bool thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0;
    if (strict_static()) {
        std::fprintf(stderr,
                     "runtime_arm: STRICT_STATIC undefined instruction at pc=0x%08X (%s) \xE2\x80\x94 the "
                     "undefined-instruction exception is not taken in strict static mode.\n",
                     pc, thumb ? "thumb" : "arm");
        std::fflush(stderr);
        runtime_trace_dump_recent(kFatalDumpDepth);
        runtime_fatal_stop();
    }
    note_undefined(pc, thumb);
    // The link is the address of the next instruction in either state, so
    // that a handler's MOVS PC, R14 goes on past the one that trapped.
    enter_exception(kUndBank, 0x80u | ARM_MODE_UND, pc + (thumb ? 2u : 4u), kUndefinedVector);
    runtime_tick(kUndefinedEntryCycles);
}

void runtime_irq(uint32_t return_pc) {
    // Not now: the request stays flagged and is taken once the unwind under
    // way has reached the host loop.
    if (tarnwick::runtime_internal::irq_refused()) return;

    const uint32_t depth = ++g_irq_nest_depth;
    ++g_runtime_irq_entries;
    if (depth > g_runtime_irq_max_depth) g_runtime_irq_max_depth = depth;
    tarnwick::runtime_internal::note_irq_entry(depth);

    const int gate = irq_depth_gate();
    if (gate > 0 && depth >= uint32_t(gate)) {
        std::fprintf(stderr, "runtime_irq: nesting depth %u reached (entries=%llu) ret=0x%08X cpsr=0x%08X\n",
                     depth, static_cast<unsigned long long>(g_runtime_irq_entries), return_pc, g_cpu.cpsr);
        runtime_trace_dump_recent(160);
        runtime_fatal_stop();
    }

    const uint32_t saved_r0 = g_cpu.R[0];
    const uint32_t saved_r1 = g_cpu.R[1];
    const uint32_t saved_r2 = g_cpu.R[2];
    const uint32_t saved_r3 = g_cpu.R[3];
    const uint32_t saved_r12 = g_cpu.R[12];

    const uint32_t source = bus_read_u16(kRegIe) & bus_read_u16(kRegIf);
    if (g_runtime_trace_enabled) runtime_trace_event(RUNTIME_TRACE_IRQ, return_pc, source, g_cpu.cpsr, depth);
    tarnwick::runtime_internal::record_irq_log(source, return_pc, g_cpu.cpsr);

    enter_exception(kIrqBank, 0x92u, return_pc + 4, kIrqVector);

    const uint32_t saved_iret_depth = g_irq_iret_depth;
    const uint32_t entry_depth = runtime_call_stack_depth();
    const uint32_t saved_floor = tarnwick::runtime_internal::swap_call_return_floor(entry_depth);
    g_irq_iret_depth = 0;

    // The handler runs until its exception return, unless it has to be left:
    // a handler may never come back to the code it interrupted (it switches
    // to another mode and jumps elsewhere, or waits for an interrupt that
    // cannot come), which the console runs without trouble. It is then left
    // where it is, and the guest goes on from there through the host loop.
    uint32_t steps = 0;
    bool left = false;
    while (g_irq_iret_depth != depth) {
        if (runtime_handler_must_leave()) {
            left = true;
            break;
        }
        if (steps >= kIrqHandlerStepBudget) {
            std::fprintf(stderr,
                         "runtime_irq: handler at depth %u did not iret after %u dispatches (R15=0x%08X, "
                         "cpsr=0x%08X) \xE2\x80\x94 abandoning\n",
                         depth, kIrqHandlerStepBudget, g_cpu.R[15], g_cpu.cpsr);
            runtime_trace_dump_recent(160);
            runtime_unwind_to_host("handler did not return");
            left = true;
            break;
        }
        if (steps == 0) {
            irq_step(kIrqVector, 0);
        } else {
            irq_step(g_cpu.R[15] & ~1u, (g_cpu.cpsr & CPSR_T_BIT) ? 1u : 0u);
        }
        ++steps;
    }
    // An interrupt taken at the handler's own exception return, before this
    // loop saw it, runs nested here; when that one was left where it stood,
    // the guest is not back at the code this handler interrupted either, and
    // the registers saved at its entry must not be put back over the ones
    // the nested handler left.
    if (!left && (tarnwick::runtime_internal::leaving_handlers() || g_runtime_unwind_pending != 0)) {
        left = true;
    }

    --g_irq_nest_depth;
    g_irq_iret_depth = saved_iret_depth;
    tarnwick::runtime_internal::swap_call_return_floor(saved_floor);
    if (left) {
        // The guest's registers stay as the handler left them; the return
        // addresses the handler's native frames pushed went with them.
        tarnwick::runtime_internal::truncate_call_return_stack(entry_depth);
        tarnwick::runtime_internal::left_irq_activation();
        return;
    }
    tarnwick::runtime_internal::note_irq_exit();
    g_cpu.R[0] = saved_r0;
    g_cpu.R[1] = saved_r1;
    g_cpu.R[2] = saved_r2;
    g_cpu.R[3] = saved_r3;
    g_cpu.R[12] = saved_r12;
}

}  // extern "C"
