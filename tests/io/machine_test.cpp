// Headless runs of small hand-written guest programs on the real bus, picture
// processor, I/O block and runtime: a VBlank-interrupt frame loop that halts
// every frame, an elided idle loop waiting for its interrupt, and the yield
// cases.
//
// The fragments follow the runtime contract of generated code: before each
// guest instruction R[15] holds its address and runtime_should_yield() is
// asked; after it, R[15] holds the next pc and the instruction's cycles are
// charged with runtime_tick(). A yield can stop a loop at any of its
// instructions, so every instruction the host loop may re-enter at has a
// resume row, as generated multi-entry fragments have: the row sets
// g_runtime_resume_pc and calls the main fragment, which starts there.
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
constexpr uint32_t kFlagAddr = 0x03000000;  // set by the interrupt handler

#define GUEST_INSN(pc)  \
    g_cpu.R[15] = (pc); \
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
void frag_halt_loop() {
    halt_loop_from(kHaltLoop);
}
void frag_halt_loop_branch() {
    halt_loop_from(kHaltLoopBranch);
}

// Where a multi-entry fragment starts: its entry, or the resume pc that
// its resume row left behind.
uint32_t take_resume_pc(uint32_t entry) {
    const uint32_t pc = g_runtime_resume_pc != 0 ? g_runtime_resume_pc : entry;
    g_runtime_resume_pc = 0;
    return pc;
}

// 0x08000100: ldr r0, [r1] (r1 = the flag); cmp r0, #0; beq 0x08000100 (an
// idle loop waiting for the interrupt handler's flag: 10 cycles a pass, and
// its back-edge is marked for elision); 0x0800010C: the exit.
uint64_t s_poll_passes = 0;
uint64_t s_poll_exit_cycle = 0;
int64_t s_budget_after_skip_min = INT64_MAX;
int64_t s_budget_after_skip_max = INT64_MIN;
void frag_poll_loop() {
    const uint32_t start = take_resume_pc(kPollLoop);
    if (start == kPollLoop + 4) goto cmp;
    if (start == kPollLoop + 8) goto beq;
    for (;;) {
        GUEST_INSN(kPollLoop);
        g_cpu.R[0] = bus_read_u32(g_cpu.R[1]);
        g_cpu.R[15] = kPollLoop + 4;
        runtime_tick(4);
    cmp:
        GUEST_INSN(kPollLoop + 4);
        arm_set_nzcv_sub(g_cpu.R[0], 0, g_cpu.R[0]);
        g_cpu.R[15] = kPollLoop + 8;
        runtime_tick(3);
    beq:
        GUEST_INSN(kPollLoop + 8);
        ++s_poll_passes;
        if (!arm_cond_passes(0x0)) {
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
void frag_poll_loop_cmp() {
    g_runtime_resume_pc = kPollLoop + 4;
    frag_poll_loop();
}
void frag_poll_loop_beq() {
    g_runtime_resume_pc = kPollLoop + 8;
    frag_poll_loop();
}

// 0x08000200: mov r1, r1; mov r2, r2; b 0x08000200 (1 cycle each).
void frag_busy_loop() {
    const uint32_t start = take_resume_pc(kBusyLoop);
    if (start == kBusyLoop + 4) goto second;
    if (start == kBusyLoop + 8) goto branch;
    for (;;) {
        GUEST_INSN(kBusyLoop);
        g_cpu.R[15] = kBusyLoop + 4;
        runtime_tick(1);
    second:
        GUEST_INSN(kBusyLoop + 4);
        g_cpu.R[15] = kBusyLoop + 8;
        runtime_tick(1);
    branch:
        GUEST_INSN(kBusyLoop + 8);
        g_cpu.R[15] = kBusyLoop;
        runtime_tick(1);
    }
}
void frag_busy_loop_second() {
    g_runtime_resume_pc = kBusyLoop + 4;
    frag_busy_loop();
}
void frag_busy_loop_branch() {
    g_runtime_resume_pc = kBusyLoop + 8;
    frag_busy_loop();
}

// BIOS 0x18: acknowledge the interrupts being served (and, when asked, set
// the flag the idle loop waits for), then subs pc, lr, #4.
uint64_t s_irqs_served = 0;
bool s_irq_sets_flag = false;
void bios_irq() {
    GUEST_INSN(0x18);
    const uint32_t serving = bus_read_u16(0x04000200) & bus_read_u16(0x04000202);
    bus_write_u16(0x04000202, serving);
    if (s_irq_sets_flag) bus_write_u32(kFlagAddr, 1);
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
    {kPollLoop + 4, 0, frag_poll_loop_cmp},
    {kPollLoop + 8, 0, frag_poll_loop_beq},
    {kBusyLoop, 0, frag_busy_loop},
    {kBusyLoop + 4, 0, frag_busy_loop_second},
    {kBusyLoop + 8, 0, frag_busy_loop_branch},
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
        runtime_set_pending_cycles(0);
        runtime_set_event_budget(0);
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
        EXPECT_EQ(rows[i].cycles,
                  uint64_t{kVblankStartCycle} + kHaltWakeCycles + uint64_t{i} * kCyclesPerFrame)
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

TEST_F(Machine, ElidedIdleLoopLeavesAtTheSameCycle) {
    struct Run {
        uint64_t exit_cycle, passes, skipped;
        int64_t budget_min, budget_max;
    };
    auto run = [&](bool elide) {
        SetUp();
        g_idle_elision_on = elide ? 1 : 0;
        // VBlank interrupt on; the handler sets the flag the loop waits for.
        bus_write_u16(0x04000200, 0x0001);
        bus_write_u16(0x04000004, 0x0008);
        bus_write_u16(0x04000208, 0x0001);
        bus_write_u32(kFlagAddr, 0);
        s_irq_sets_flag = true;
        g_cpu.R[1] = kFlagAddr;
        g_cpu.R[15] = kPollLoop;
        g_runtime_break_pc = kPollDone;
        s_poll_passes = 0;
        s_budget_after_skip_min = INT64_MAX;
        s_budget_after_skip_max = INT64_MIN;
        const uint64_t skipped_before = g_idle_skipped_cycles;
        for (int i = 0; i < 100 && g_cpu.R[15] != kPollDone; ++i) step_once();
        s_irq_sets_flag = false;
        return Run{s_poll_exit_cycle, s_poll_passes, g_idle_skipped_cycles - skipped_before,
                   s_budget_after_skip_min, s_budget_after_skip_max};
    };
    const Run plain = run(false);
    const Run elided = run(true);
    g_idle_elision_on = 1;

    // The interrupt is taken in the pass during which VBlank starts; the
    // next read sees the flag.
    EXPECT_GE(plain.exit_cycle, kVblankStartCycle);
    EXPECT_LT(plain.exit_cycle, kVblankStartCycle + 40);
    EXPECT_EQ(plain.skipped, 0u);
    EXPECT_GT(plain.passes, kVblankStartCycle / 10 - 10);

    // Skipping whole passes keeps every event, and so the interrupt and the
    // exit, on the same cycle as before.
    EXPECT_EQ(elided.exit_cycle, plain.exit_cycle);
    EXPECT_GT(elided.skipped, kVblankStartCycle / 2);
    EXPECT_LT(elided.passes, plain.passes / 10);
    // Each skip stops short of the next device event by at most one pass.
    EXPECT_GE(elided.budget_min, 1);
    EXPECT_LE(elided.budget_max, 10);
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

// DMA through the real bus and device stepping: an immediate transfer's
// stall is charged before the enabling write returns, and timed transfers
// run at the HBlank of every visible line and at the start of VBlank.
TEST_F(Machine, DmaStallsAndTimedTransfersOnTheirLines) {
    std::vector<uint8_t> rom(0x100);
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(0xA0 + i);
    bus_->rom = rom.data();
    bus_->rom_size = rom.size();
    bus_->matrix.configure(rom.data(), rom.size());
    g_cpu.R[15] = kSetup;

    // 32 halfwords ROM -> VRAM on channel 3: 5 + 1 + 2 + 31 * (3 + 1) cycles.
    bus_write_u32(0x040000D4, 0x08000000);
    bus_write_u32(0x040000D8, 0x06000000);
    bus_write_u16(0x040000DC, 32);
    const uint64_t before = g_runtime_cycles;
    bus_write_u16(0x040000DE, 0x8000);
    EXPECT_EQ(g_runtime_cycles - before, 132u);
    EXPECT_EQ(std::vector<uint8_t>(bus_->vram, bus_->vram + 64),
              std::vector<uint8_t>(rom.begin(), rom.begin() + 64));

    // Channel 0: one halfword per HBlank from an EWRAM table into an IWRAM
    // buffer (repeat; 3 + 1 + 2 cycles a run). Channel 1: eight words at
    // VBlank, once (6 + 1 + 2 + 7 * (6 + 1) = 58 cycles).
    for (uint32_t i = 0; i < 0x200; ++i) bus_->ewram[i] = static_cast<uint8_t>(i);
    bus_write_u32(0x040000B0, 0x02000000);
    bus_write_u32(0x040000B4, 0x03000000);
    bus_write_u16(0x040000B8, 1);
    bus_write_u16(0x040000BA, 0xA200);
    bus_write_u32(0x040000BC, 0x02000100);
    bus_write_u32(0x040000C0, 0x03001000);
    bus_write_u16(0x040000C4, 8);
    bus_write_u16(0x040000C6, 0x9400);
    EXPECT_EQ(bus_->io.runs[0], 0u);  // neither starts on its enabling write
    EXPECT_EQ(bus_->io.runs[1], 0u);

    uint64_t vblank_dma_runs_at_hook = 99;
    runtime_set_vblank_input_hook([&] { vblank_dma_runs_at_hook = bus_->io.runs[1]; });
    const uint64_t start = g_runtime_cycles;
    const uint32_t start_line = ppu_->line;
    uint64_t ticks = 0;
    uint64_t hblank_runs = 0;
    while (frames() == 0) {
        const uint64_t runs = bus_->io.runs[0];
        runtime_tick(1);
        ++ticks;
        if (bus_->io.runs[0] != runs) {
            ++hblank_runs;
            // Each run lands on the cycle the line's HBlank begins.
            EXPECT_LT(ppu_->line, 160u);
            EXPECT_EQ(bus_->io.read16(0x004) & 2, 2);
        }
    }
    runtime_set_vblank_input_hook({});
    EXPECT_EQ(ppu_->line, 160u);
    EXPECT_EQ(start_line, 0u);
    EXPECT_EQ(hblank_runs, 160u);
    EXPECT_EQ(bus_->io.runs[1], 1u);
    EXPECT_EQ(vblank_dma_runs_at_hook, 1u);  // VBlank DMA comes before the input hook
    EXPECT_EQ(bus_->io.next_source[0], 0x02000000u + 160 * 2);
    EXPECT_EQ(bus_->iwram[0x13E], 0x3E);  // line 159's halfword
    EXPECT_EQ(bus_->iwram[0x1003], 0x03);
    EXPECT_EQ(bus_->iwram[0x101F], 0x1F);
    // Every stall was charged: the clock ran ahead of the ticks by exactly
    // the transfers' cycles.
    EXPECT_EQ(g_runtime_cycles - start, ticks + 160 * 6 + 58);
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
