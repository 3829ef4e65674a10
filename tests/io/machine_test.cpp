// Headless runs of small hand-written guest programs on the real bus, picture
// processor, I/O block and runtime: a VBlank-interrupt frame loop that halts
// every frame, an elided VCOUNT polling loop, and the yield cases.
//
// The fragments follow the runtime contract of generated code: before each
// guest instruction R[15] holds its address and runtime_should_yield() is
// asked; after it, R[15] holds the next pc and the instruction's cycles are
// charged with runtime_tick().
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gba/bios_hle.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"

namespace {

constexpr uint32_t kCyclesPerLine = 1232;
constexpr uint32_t kCyclesPerFrame = 228 * kCyclesPerLine;  // 280,896
constexpr uint32_t kVblankStartCycle = 160 * kCyclesPerLine;
constexpr uint32_t kHaltWakeCycles = 7;

// Guest addresses of the programs below.
constexpr uint32_t kSetup = 0x08000000;
constexpr uint32_t kHaltLoop = 0x08000010;  // strb to HALTCNT
constexpr uint32_t kHaltLoopBranch = 0x08000014;
constexpr uint32_t kPollLoop = 0x08000100;
constexpr uint32_t kPollDone = 0x0800010C;
constexpr uint32_t kBusyLoop = 0x08000200;

#define GUEST_INSN(pc)                      \
    g_cpu.R[15] = (pc);                     \
    if (runtime_should_yield()) return;

// 0x08000000: IE = VBlank, DISPSTAT VBlank IRQ enable, IME = 1, b 0x08000010.
void frag_setup() {
    GUEST_INSN(kSetup);
    bus_write_u16(0x04000200, 0x0001);
    g_cpu.R[15] = kSetup + 4;
    runtime_tick(4);
    GUEST_INSN(kSetup + 4);
    bus_write_u16(0x04000004, 0x0008);
    g_cpu.R[15] = kSetup + 8;
    runtime_tick(4);
    GUEST_INSN(kSetup + 8);
    bus_write_u16(0x04000208, 0x0001);
    g_cpu.R[15] = kSetup + 12;
    runtime_tick(4);
    GUEST_INSN(kSetup + 12);
    g_cpu.R[15] = kHaltLoop;
    runtime_tick(3);
    runtime_dispatch(kHaltLoop);
}

// 0x08000010: strb r0, [HALTCNT]; 0x08000014: b 0x08000010.
void halt_loop_from(uint32_t pc) {
    for (;;) {
        if (pc == kHaltLoop) {
            GUEST_INSN(kHaltLoop);
            bus_write_u8(0x04000301, 0);
            g_cpu.R[15] = kHaltLoopBranch;
            runtime_tick(2);
        }
        GUEST_INSN(kHaltLoopBranch);
        g_cpu.R[15] = kHaltLoop;
        runtime_tick(3);
        pc = kHaltLoop;
    }
}
void frag_halt_loop() { halt_loop_from(kHaltLoop); }
void frag_halt_loop_branch() { halt_loop_from(kHaltLoopBranch); }

// 0x08000100: ldrh r0, [VCOUNT]; cmp r0, #160; bne 0x08000100 (a marked
// polling loop: 10 cycles a pass); 0x0800010C: the exit.
uint64_t s_poll_passes = 0;
uint64_t s_poll_exit_cycle = 0;
int64_t s_budget_after_skip_min = INT64_MAX;
int64_t s_budget_after_skip_max = INT64_MIN;
void frag_poll_loop() {
    for (;;) {
        GUEST_INSN(kPollLoop);
        g_cpu.R[0] = bus_read_u16(0x04000006);
        g_cpu.R[15] = kPollLoop + 4;
        runtime_tick(4);
        GUEST_INSN(kPollLoop + 4);
        arm_set_nzcv_sub(g_cpu.R[0], 160, g_cpu.R[0] - 160);
        g_cpu.R[15] = kPollLoop + 8;
        runtime_tick(3);
        GUEST_INSN(kPollLoop + 8);
        ++s_poll_passes;
        if (g_cpu.R[0] == 160) {
            g_cpu.R[15] = kPollDone;
            runtime_tick(3);
            break;
        }
        g_cpu.R[15] = kPollLoop;
        runtime_tick(3);
        const uint64_t skips = g_idle_confirmed_sites;
        runtime_idle_backedge(kPollLoop);
        if (g_idle_confirmed_sites != skips) {
            s_budget_after_skip_min = std::min(s_budget_after_skip_min, g_event_budget);
            s_budget_after_skip_max = std::max(s_budget_after_skip_max, g_event_budget);
        }
    }
    s_poll_exit_cycle = g_runtime_cycles;
    GUEST_INSN(kPollDone);
    // Not reached by the tests: the break pc stops here.
}

// 0x08000200: mov r1, r1; mov r2, r2; b 0x08000200 (1 cycle each).
void frag_busy_loop() {
    for (;;) {
        GUEST_INSN(kBusyLoop);
        g_cpu.R[15] = kBusyLoop + 4;
        runtime_tick(1);
        GUEST_INSN(kBusyLoop + 4);
        g_cpu.R[15] = kBusyLoop + 8;
        runtime_tick(1);
        GUEST_INSN(kBusyLoop + 8);
        g_cpu.R[15] = kBusyLoop;
        runtime_tick(1);
    }
}

// BIOS 0x18: acknowledge the interrupts being served, then subs pc, lr, #4.
uint64_t s_irqs_served = 0;
void bios_irq() {
    GUEST_INSN(0x18);
    const uint32_t serving = bus_read_u16(0x04000200) & bus_read_u16(0x04000202);
    bus_write_u16(0x04000202, serving);
    ++s_irqs_served;
    g_cpu.R[15] = 0x1C;
    runtime_tick(3);
    GUEST_INSN(0x1C);
    runtime_exception_return(g_cpu.R[14] - 4);
    runtime_tick(3);
}

}  // namespace

extern "C" {
const DispatchEntry kDispatchTable[] = {
    {kSetup, 0, frag_setup},
    {kHaltLoop, 0, frag_halt_loop},
    {kHaltLoopBranch, 0, frag_halt_loop_branch},
    {kPollLoop, 0, frag_poll_loop},
    {kBusyLoop, 0, frag_busy_loop},
};
const uint32_t kDispatchTableLen = sizeof kDispatchTable / sizeof kDispatchTable[0];
const DispatchEntry kBiosDispatchTable[] = {
    {0x18, 0, bios_irq},
};
const uint32_t kBiosDispatchTableLen = 1;
}

namespace {

class Machine : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = std::make_unique<gba::GbaBus>();
        ppu_ = std::make_unique<gba::GbaPpu>();
        bus_->io.ppu = ppu_.get();
        bus_->io.bus = bus_.get();
        tarnwick::set_active_bus(bus_.get());
        tarnwick::set_active_ppu(ppu_.get());
        runtime_init(bus_.get());
        runtime_trace_reset();
        g_pending_cycles = 0;
        g_event_budget = 0;
        g_runtime_break_pc = 0;
        g_runtime_yielded_vblank_start = g_runtime_vblank_starts;
        runtime_set_frame_present_hook({});
        gba::bios_hle_boot_skip(kSetup);
        vblank_base_ = g_runtime_vblank_starts;
    }
    void TearDown() override {
        runtime_set_frame_present_hook({});
        g_runtime_break_pc = 0;
        runtime_shutdown();
        tarnwick::set_active_bus(nullptr);
        tarnwick::set_active_ppu(nullptr);
    }

    // One step of the session's host loop: a halted CPU advances the devices
    // event by event within one frame's budget; otherwise the guest runs
    // from R[15] until it yields.
    void step_once() {
        if (bus_->io.halted) {
            uint32_t budget = kCyclesPerFrame;
            for (;;) {
                uint32_t n = ppu_->cycles_until_next_event();
                n = std::min(n, bus_->io.cycles_until_next_timer_event());
                n = std::min(n, bus_->audio.cycles_until_next_sample());
                if (n == 0 || n == 0xFFFFFFFFu) n = 1;
                const uint32_t chunk = std::min(budget, n);
                runtime_tick(chunk);
                if (!bus_->io.halted || chunk == budget) break;
                budget -= chunk;
            }
            return;
        }
        runtime_dispatch(g_cpu.R[15]);
    }

    uint64_t frames() const { return g_runtime_vblank_starts - vblank_base_; }

    std::unique_ptr<gba::GbaBus> bus_;
    std::unique_ptr<gba::GbaPpu> ppu_;
    uint64_t vblank_base_ = 0;
};

TEST_F(Machine, VblankInterruptEveryFrameFor600Frames) {
    const uint32_t irq_log_base = runtime_irq_log_count();
    const uint64_t served_base = s_irqs_served;
    uint64_t steps = 0;
    while ((frames() < 600 || !bus_->io.halted) && steps < 10000) {
        step_once();
        ++steps;
    }
    ASSERT_EQ(frames(), 600u);
    EXPECT_EQ(s_irqs_served - served_base, 600u);
    ASSERT_EQ(runtime_irq_log_count() - irq_log_base, 600u);

    std::vector<RuntimeIrqLogEntry> rows(600);
    ASSERT_EQ(runtime_irq_log_copy_recent(rows.data(), 600), 600u);
    // Each interrupt is taken at its VBlank start plus the cost of waking a
    // halted CPU, so consecutive rows are exactly one frame apart.
    for (uint32_t i = 0; i < 600; ++i) {
        EXPECT_EQ(rows[i].source, 0x0001u) << i;
        EXPECT_EQ(rows[i].return_pc, kHaltLoopBranch) << i;
        EXPECT_EQ(rows[i].from_halt, 1u) << i;
        EXPECT_EQ(rows[i].cpsr & 0x3F, uint32_t{ARM_MODE_SYS}) << i;
        EXPECT_EQ(rows[i].cycles, uint64_t{kVblankStartCycle} + kHaltWakeCycles + uint64_t{i} * kCyclesPerFrame)
            << i;
    }
    // After the last interrupt: the handler (3 + 3), the branch (3) and the
    // halt store (2) before the CPU halts again.
    EXPECT_EQ(g_runtime_cycles, rows[599].cycles + 6 + 3 + 2);
    EXPECT_EQ(g_cpu.R[15], kHaltLoopBranch);
    EXPECT_EQ(bus_->io.if_reg(), 0);

    // The CSV the session writes shows the source as "0x0001" on every row.
    const std::string path = testing::TempDir() + "io_machine_irq_log.csv";
    ASSERT_GE(runtime_irq_log_save_file(path.c_str()), 600u);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::remove(path.c_str());
    ASSERT_GE(lines.size(), 601u);
    EXPECT_EQ(lines[0], "seq,cycles,src,ret,cpsr,from_halt");
    for (size_t i = lines.size() - 600; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find(",0x0001,0x08000014,0x0000001f,1"), std::string::npos) << lines[i];
    }
}

TEST_F(Machine, ElidedPollingLoopLeavesAtTheSameCycle) {
    struct Run {
        uint64_t exit_cycle, passes, skipped;
    };
    auto run = [&](bool elide) {
        SetUp();
        g_idle_elision_on = elide ? 1 : 0;
        g_cpu.R[15] = kPollLoop;
        g_runtime_break_pc = kPollDone;
        s_poll_passes = 0;
        s_budget_after_skip_min = INT64_MAX;
        s_budget_after_skip_max = INT64_MIN;
        const uint64_t skipped_before = g_idle_skipped_cycles;
        for (int i = 0; i < 100000 && g_cpu.R[15] != kPollDone; ++i) step_once();
        return Run{s_poll_exit_cycle, s_poll_passes, g_idle_skipped_cycles - skipped_before};
    };
    const Run plain = run(false);
    const Run elided = run(true);
    g_idle_elision_on = 1;

    // The loop reads VCOUNT = 160 on the first pass at or after the VBlank
    // line starts.
    EXPECT_GE(plain.exit_cycle, kVblankStartCycle + 10);
    EXPECT_LT(plain.exit_cycle, kVblankStartCycle + 20);
    EXPECT_EQ(plain.skipped, 0u);
    EXPECT_GT(plain.passes, kVblankStartCycle / 10 - 10);

    // Skipping whole passes keeps every read on the same cycle as before.
    EXPECT_EQ(elided.exit_cycle, plain.exit_cycle);
    EXPECT_GT(elided.skipped, kVblankStartCycle / 2);
    EXPECT_LT(elided.passes, plain.passes / 10);
    // Each skip stops short of the next device event by less than one pass.
    EXPECT_GE(s_budget_after_skip_min, 1);
    EXPECT_LE(s_budget_after_skip_max, 10);
}

TEST_F(Machine, YieldsAtVblankHaltAndBreak) {
    // VBlank: a busy loop comes back to the host once per frame, one frame
    // of cycles apart.
    g_cpu.R[15] = kBusyLoop;
    step_once();
    EXPECT_EQ(frames(), 1u);
    const uint64_t first = g_runtime_cycles;
    EXPECT_GE(first, kVblankStartCycle);
    EXPECT_LT(first, kVblankStartCycle + 3);
    step_once();
    EXPECT_EQ(frames(), 2u);
    EXPECT_EQ(g_runtime_cycles - first, kCyclesPerFrame);

    // Break pc: stops before the instruction there.
    g_runtime_break_pc = kBusyLoop + 8;
    step_once();
    EXPECT_EQ(g_cpu.R[15], kBusyLoop + 8);
    EXPECT_EQ(frames(), 2u);
    g_runtime_break_pc = 0;

    // Halt: the store to HALTCNT ends the run with R[15] past it.
    g_cpu.R[15] = kHaltLoop;
    step_once();
    EXPECT_TRUE(bus_->io.halted);
    EXPECT_EQ(g_cpu.R[15], kHaltLoopBranch);
    // Interrupts are off, so the halted CPU only lets a frame pass per step.
    const uint64_t before = g_runtime_cycles;
    step_once();
    EXPECT_EQ(g_runtime_cycles - before, kCyclesPerFrame);
    EXPECT_TRUE(bus_->io.halted);
}

TEST_F(Machine, PresentInPlaceUnwindsOnlyAtTheDepthLimit) {
    struct Case {
        uint32_t depth;
        uint64_t want_frames;  // frames until the run comes back
        int want_calls;
    };
    const Case cases[] = {
        {10, 3, 3},   // presented in place twice; the third call asks to quit
        {511, 3, 3},  // just below the limit
        {512, 1, 1},  // at the limit the first VBlank unwinds
    };
    std::vector<uint32_t> returns(1024, 0x08001000);
    for (const Case& c : cases) {
        SetUp();
        int calls = 0;
        runtime_set_frame_present_hook([&calls] { return ++calls == 3; });
        runtime_call_stack_restore(returns.data(), c.depth);
        g_cpu.R[15] = kBusyLoop;
        testing::internal::CaptureStderr();
        step_once();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(frames(), c.want_frames) << c.depth;
        EXPECT_EQ(calls, c.want_calls) << c.depth;
        runtime_set_frame_present_hook({});
        runtime_call_stack_restore(returns.data(), 0);
    }
}

}  // namespace
