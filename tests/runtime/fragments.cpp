// Hand-written fragments in the shape the code generator emits: store the pc,
// ask whether to yield, charge cycles; a BL pushes its return address, enters
// the callee, and cancels its entry when the guest did not come back to it;
// a return asks the call-return stack before tail-dispatching.
#include "fragments.h"

#include <cstring>

#include "runtime/internal.h"
#include "runtime/runtime_host.h"

namespace frag {

State g;

}  // namespace frag

using frag::g;

#define FRAG_INSN(pc_)                      \
    do {                                    \
        g_cpu.R[15] = (pc_);                \
        if (runtime_should_yield()) return; \
        runtime_tick(1);                    \
    } while (0)

// BL: r14 = return, push, enter, and unwind when the guest went elsewhere.
#define FRAG_BL(ret_, target_)                \
    do {                                      \
        g_cpu.R[14] = (ret_);                 \
        g_cpu.R[15] = (target_);              \
        runtime_call_push_return(ret_);       \
        runtime_tick(3);                      \
        runtime_dispatch(target_);            \
        if (g_cpu.R[15] != (ret_)) {          \
            runtime_call_cancel_return(ret_); \
            return;                           \
        }                                     \
    } while (0)

// BX to a computed target: return when a native frame waits for it, else
// continue there through the dispatcher (a tail call).
#define FRAG_RET(target_)                           \
    do {                                            \
        const uint32_t t_ = (target_);              \
        g_cpu.R[15] = t_ & ~1u;                     \
        if (runtime_call_should_return(t_)) return; \
        runtime_dispatch(t_);                       \
        return;                                     \
    } while (0)

namespace {

void frag_ram() {
    FRAG_INSN(frag::kRamFrag);
    g.log.push_back(frag::kRamFrag);
}

void frag_dual_arm() {
    FRAG_INSN(frag::kDualPc);
    g.dual_hit = 'A';
}

void frag_dual_thumb() {
    FRAG_INSN(frag::kDualPc);
    g.dual_hit = 'T';
}

void frag_stop() {
    g_cpu.R[15] = frag::kStop;
    g.log.push_back(frag::kStop);
}

void frag_leaf() {
    FRAG_INSN(frag::kLeaf);
    g.log.push_back(frag::kLeaf);
    if (g.leaf_yield) {
        g_runtime_break_pc = frag::kLeaf + 4;
        FRAG_INSN(frag::kLeaf + 4);  // yields here
        g_runtime_break_pc = 0;
    }
    if (g.leaf_mode == 1) {
        // Return to the caller's caller, skipping the middle frame (a pop of
        // a return address saved further up the guest stack).
        FRAG_RET(frag::kCaller + 4);
    }
    FRAG_RET(g_cpu.R[14]);
}

void frag_middle() {
    FRAG_INSN(frag::kMiddle);
    g.log.push_back(frag::kMiddle);
    const uint32_t saved_lr = g_cpu.R[14];  // push {lr}
    FRAG_BL(frag::kMiddle + 4, frag::kLeaf);
    FRAG_INSN(frag::kMiddle + 4);
    g.log.push_back(frag::kMiddle + 4);
    FRAG_RET(saved_lr);  // pop {pc}
}

void frag_caller() {
    FRAG_INSN(frag::kCaller);
    g.log.push_back(frag::kCaller);
    const uint32_t saved_lr = g_cpu.R[14];
    FRAG_BL(frag::kCaller + 4, frag::kMiddle);
    FRAG_INSN(frag::kCaller + 4);
    g.log.push_back(frag::kCaller + 4);
    FRAG_RET(saved_lr);
}

void frag_ping_a();
void frag_ping_b();

void frag_ping_a() {
    FRAG_INSN(frag::kPingA);
    const uintptr_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (g.ping_first_frame == 0) g.ping_first_frame = frame;
    g.ping_last_frame = frame;
    if (g.ping_left == 0) return;
    --g.ping_left;
    g_cpu.R[15] = frag::kPingA + 4;
    runtime_dispatch(frag::kPingB);  // b kPingB
}

void frag_ping_b() {
    FRAG_INSN(frag::kPingB);
    g_cpu.R[15] = frag::kPingB + 4;
    runtime_dispatch(frag::kPingA);  // b kPingA
}

void frag_deep() {
    FRAG_INSN(frag::kDeep);
    const uintptr_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (g.deep_top_frame == 0) g.deep_top_frame = frame;
    if (g_cpu.R[0] == 0) {
        g.deep_bottom_frame = frame;
        g.deep_depth_at_bottom = runtime_call_stack_depth();
        if (g.deep_take_irq) {
            g_cpu.R[0] = 0x11;
            g_cpu.R[1] = 0x22;
            g_cpu.R[2] = 0x33;
            g_cpu.R[3] = 0x44;
            g_cpu.R[12] = 0x55;
            g_cpu.R[15] = frag::kDeep + 8;
            runtime_irq(frag::kDeep + 8);
            g.deep_depth_after_irq = runtime_call_stack_depth();
            const uint32_t r[5] = {g_cpu.R[0], g_cpu.R[1], g_cpu.R[2], g_cpu.R[3], g_cpu.R[12]};
            std::memcpy(g.deep_regs_after_irq, r, sizeof r);
            g_cpu.R[0] = 0;
        }
        FRAG_RET(g_cpu.R[14]);
    }
    const uint32_t saved_lr = g_cpu.R[14];
    g_cpu.R[0] -= 1;
    FRAG_BL(frag::kDeepReturn, frag::kDeep);
    FRAG_INSN(frag::kDeepReturn);
    FRAG_RET(saved_lr);
}

void frag_bios_thumb() {
    FRAG_INSN(frag::kBiosThumbFrag);
    g.log.push_back(frag::kBiosThumbFrag);
}

void frag_low_game_row() {
    g.log.push_back(frag::kLowGameRow | 0x80000000u);
}

void frag_swi_vector() {
    g_cpu.R[15] = 0x08;
    ++g.swi_entries;
    g.swi_seen = g_cpu;
    runtime_exception_return(g_cpu.R[14] & ~1u);  // movs pc, lr
}

void iret() {
    runtime_exception_return((g_cpu.R[14] - 4) & ~1u);
}  // subs pc, lr, #4

void frag_irq_vector() {
    g_cpu.R[15] = 0x18;
    ++g.irq_vector_entries;
    switch (g.irq_mode) {
        case frag::IrqMode::Return:
            iret();
            return;
        case frag::IrqMode::Acknowledge:
            // A request left flagged would be taken again at the exception
            // return, as on the console.
            bus_write_u16(0x04000202, bus_read_u16(0x04000200) & bus_read_u16(0x04000202));
            iret();
            return;
        case frag::IrqMode::SpinAcrossFrames:
            // The handler spins in IRQ mode, and a frame goes by at each
            // pass: back to the dispatcher without iret.
            ++g_runtime_vblank_starts;
            return;
        case frag::IrqMode::ReturnIntoSpin:
            // The first handler returns with the request still flagged, which
            // is taken again at its return; that one spins, as above, with r0
            // changed.
            if (g_irq_nest_depth == 1) {
                iret();
                return;
            }
            g_cpu.R[0] = 0xBEEF;
            ++g_runtime_vblank_starts;
            return;
        case frag::IrqMode::Never:
            // The handler moves to System mode with a stack frame and a
            // pending guest call of its own, changes a preserved register,
            // and then spins: back to the dispatcher without iret.
            if ((g_cpu.cpsr & CPSR_MODE_MASK) == ARM_MODE_IRQ) {
                runtime_msr_cpsr(0x0000001Fu, 1);
                g_cpu.R[13] -= 0x20;
                g_cpu.R[14] = 0x08000B55;
                g_cpu.R[4] = 0xBAD4;
                runtime_call_push_return(0x08000B00);
            }
            return;
        case frag::IrqMode::CheckFloor:
            g.irq_floor_seen = runtime_call_stack_floor();
            g.irq_floor_probe_result = runtime_call_should_return(g.irq_floor_probe);
            iret();
            return;
        case frag::IrqMode::Clobber:
            for (int i = 0; i < 13; ++i) g_cpu.R[i] = 0xDEAD0000u + uint32_t(i);
            iret();
            return;
        case frag::IrqMode::Nested:
            if (g_irq_nest_depth == 2) {
                g.inner_return_pc = g_cpu.R[14] - 4;
                iret();
                return;
            }
            {
                // Outer handler: keep lr_irq and spsr_irq on the "stack", switch
                // to System mode with interrupts enabled, get interrupted, then
                // come back to IRQ mode and return.
                const uint32_t lr_irq = g_cpu.R[14];
                const uint32_t spsr_irq = runtime_mrs_spsr();
                runtime_msr_cpsr(0x0000001Fu, 1);
                g_cpu.R[15] = 0x20;
                runtime_irq(0x20);
                runtime_msr_cpsr(0x00000092u, 1);
                g.outer_lr_after_inner = g_cpu.R[14];
                g.outer_spsr_after_inner = runtime_mrs_spsr();
                g_cpu.R[14] = lr_irq;
                runtime_msr_spsr(spsr_irq, 0xF);
                iret();
            }
            return;
    }
}

}  // namespace

extern "C" {

// Both orders of a dual row are present: Thumb first here.
const DispatchEntry kDispatchTable[] = {
    {frag::kLowGameRow, 0, frag_low_game_row},
    {frag::kRamFrag, 0, frag_ram},
    {frag::kDualPc, 1, frag_dual_thumb},
    {frag::kDualPc, 0, frag_dual_arm},
    {frag::kCaller, 0, frag_caller},
    {frag::kMiddle, 0, frag_middle},
    {frag::kLeaf, 0, frag_leaf},
    {frag::kStop, 0, frag_stop},
    {frag::kPingA, 0, frag_ping_a},
    {frag::kPingB, 0, frag_ping_b},
    {frag::kDeep, 0, frag_deep},
};
const uint32_t kDispatchTableLen = sizeof kDispatchTable / sizeof kDispatchTable[0];

const DispatchEntry kBiosDispatchTable[] = {
    {0x08, 0, frag_swi_vector},
    {0x18, 0, frag_irq_vector},
    {frag::kBiosThumbFrag, 1, frag_bios_thumb},
};
const uint32_t kBiosDispatchTableLen = sizeof kBiosDispatchTable / sizeof kBiosDispatchTable[0];

// The miss handlers of the overlay loader and the interpreter bridge, as the
// dispatcher sees them: record and return.
int overlay_try_dispatch(uint32_t pc, int thumb) {
    g.overlay_asks.push_back(pc | (thumb ? 1u : 0u));
    return 0;
}

int runtime_dispatch_miss(uint32_t target) {
    g.misses.push_back(target);
    return 1;
}

int runtime_bridge_interpret(uint32_t pc, uint32_t thumb, uint32_t stop_lr, uint64_t max_insns) {
    g.misses.push_back(pc | 0x40000000u);
    return 1;
}

// One interpreted instruction; at the IRQ vector it stands for the whole
// handler and performs its return.
void runtime_force_interp_step(void) {
    g.misses.push_back(g_cpu.R[15] | 0x20000000u);
    if (g_cpu.R[15] == 0x18) iret();
}

// A run of claimed code, recorded as one step.
void runtime_force_interp_run(void) {
    runtime_force_interp_step();
}

}  // extern "C"

namespace frag {

void reset() {
    g = State{};
    std::memset(&g_cpu, 0, sizeof g_cpu);
    g_cpu.cpsr = ARM_MODE_SYS;
    runtime_init(nullptr);
    tarnwick::set_active_bus(nullptr);
    tarnwick::set_active_ppu(nullptr);
    g_runtime_force_interp_hook = nullptr;
    g_runtime_ram_dispatch_hook = nullptr;
    g_bios_hle_hook = nullptr;
    g_runtime_break_pc = 0;
    g_runtime_trace_enabled = 0;
    g_irq_nest_depth = 0;
    g_irq_iret_depth = 0;
    g_force_interp = 0;
    g_runtime_irq_from_halt = 0;
    g_runtime_shadow_tick = 0;
    g_runtime_yielded_vblank_start = g_runtime_vblank_starts;
    g_frame_present_quit = 0;
    runtime_set_frame_present_hook(nullptr);
    tarnwick::runtime_internal::yield_state_reset_for_tests();
}

}  // namespace frag
