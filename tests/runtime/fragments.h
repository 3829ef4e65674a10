// Hand-written fragments that follow the generated fragment contract, their
// dispatch tables, and the state the tests steer them with.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/runtime.h"

namespace frag {

// Guest addresses of the test fragments.
constexpr uint32_t kRamFrag = 0x03000000;
constexpr uint32_t kDualPc = 0x08000100;
constexpr uint32_t kCaller = 0x08000200;
constexpr uint32_t kMiddle = 0x08000300;
constexpr uint32_t kLeaf = 0x08000400;
constexpr uint32_t kStop = 0x08000F00;
constexpr uint32_t kPingA = 0x08001000;
constexpr uint32_t kPingB = 0x08001100;
constexpr uint32_t kDeep = 0x08002000;
constexpr uint32_t kDeepReturn = kDeep + 4;
constexpr uint32_t kBiosThumbFrag = 0x00000100;
constexpr uint32_t kLowGameRow = 0x00000200;  // only in the game table

// What the fragment at the IRQ vector does.
enum class IrqMode { Return, Acknowledge, Never, SpinAcrossFrames, ReturnIntoSpin, CheckFloor, Clobber, Nested };

struct State {
    std::vector<uint32_t> log;        // fragments entered, in order
    std::vector<uint32_t> misses;     // targets that reached the miss path
    std::vector<uint32_t> overlay_asks;
    char dual_hit = 0;
    // Leaf behaviour: 0 plain return, 1 return straight to the caller's caller.
    int leaf_mode = 0;
    uint32_t leaf_yield = 0;
    // IRQ vector.
    IrqMode irq_mode = IrqMode::Return;
    uint32_t irq_floor_probe = 0;
    int irq_floor_probe_result = -1;
    uint32_t irq_floor_seen = 0;
    uint32_t irq_vector_entries = 0;
    uint32_t inner_return_pc = 0;
    uint32_t outer_lr_after_inner = 0;
    uint32_t outer_spsr_after_inner = 0;
    // SWI vector snapshot.
    ArmCpuState swi_seen{};
    uint32_t swi_entries = 0;
    // Ping-pong.
    uint64_t ping_left = 0;
    uintptr_t ping_first_frame = 0;
    uintptr_t ping_last_frame = 0;
    // Deep recursion.
    bool deep_take_irq = false;
    uint32_t deep_depth_at_bottom = 0;
    uint32_t deep_depth_after_irq = 0;
    uintptr_t deep_top_frame = 0;
    uintptr_t deep_bottom_frame = 0;
    uint32_t deep_regs_after_irq[5] = {};
};

extern State g;

void reset();  // clears the state, g_cpu, the call-return stack and the hooks

}  // namespace frag
