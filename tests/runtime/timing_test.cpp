// Cycle accounting against the device horizon, shadow mode, I/O catch-up,
// interrupt taking and the idle-loop disturbance epoch.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "fragments.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/runtime_host.h"

namespace {

class Timing : public ::testing::Test {
protected:
    void SetUp() override {
        frag::reset();
        bus_ = std::make_unique<gba::GbaBus>();
        ppu_ = std::make_unique<gba::GbaPpu>();
        tarnwick::set_active_bus(bus_.get());
        tarnwick::set_active_ppu(ppu_.get());
        runtime_set_pending_cycles(0);
        runtime_set_event_budget(0);
    }
    void TearDown() override {
        tarnwick::set_active_bus(nullptr);
        tarnwick::set_active_ppu(nullptr);
        g_runtime_shadow_tick = 0;
    }
    std::unique_ptr<gba::GbaBus> bus_;
    std::unique_ptr<gba::GbaPpu> ppu_;
};

TEST_F(Timing, PendingCyclesReachTheDevicesWhenTheBudgetRunsOut) {
    // The first charge steps the devices and learns a real budget.
    runtime_tick(1);
    EXPECT_EQ(g_pending_cycles, 0u);
    const int64_t budget = g_event_budget;
    ASSERT_GE(budget, 1);
    const uint64_t epoch = g_idle_disturb_epoch;
    const uint64_t cycles = g_runtime_cycles;
    for (int64_t i = 1; i < budget; ++i) runtime_tick(1);
    EXPECT_EQ(g_pending_cycles, uint64_t(budget - 1));
    EXPECT_EQ(g_event_budget, 1);
    EXPECT_EQ(g_idle_disturb_epoch, epoch);  // no device step so far
    runtime_tick(1);
    EXPECT_EQ(g_pending_cycles, 0u);
    EXPECT_EQ(g_idle_disturb_epoch, epoch + 1);  // one stepping call for all of it
    EXPECT_GE(g_event_budget, 1);
    EXPECT_EQ(g_runtime_cycles, cycles + uint64_t(budget));
}

TEST_F(Timing, ZeroTicksShadowModeAndMissingDevices) {
    const uint64_t cycles = g_runtime_cycles;
    runtime_tick(0);
    EXPECT_EQ(g_runtime_cycles, cycles);

    g_runtime_shadow_tick = 1;
    const uint64_t shadow = g_runtime_shadow_cycles;
    runtime_tick(100);
    EXPECT_EQ(g_runtime_shadow_cycles, shadow + 100);
    EXPECT_EQ(g_runtime_cycles, cycles);
    g_runtime_shadow_tick = 0;

    tarnwick::set_active_ppu(nullptr);
    runtime_tick(100);
    EXPECT_EQ(g_runtime_cycles, cycles);
}

TEST_F(Timing, IoReadCatchesUpFirstAndKeepsTheBudget) {
    runtime_tick(1);
    runtime_set_event_budget(100000);  // far away: nothing is stepped by the ticks
    for (int i = 0; i < 5; ++i) runtime_tick(100);
    EXPECT_EQ(g_pending_cycles, 500u);
    const uint64_t epoch = g_idle_disturb_epoch;
    g_cpu.R[15] = 0x08000444;
    bus_read_u16(0x04000006);
    EXPECT_EQ(g_pending_cycles, 0u);
    EXPECT_EQ(g_event_budget, 100000 - 500);
    EXPECT_EQ(g_idle_disturb_epoch, epoch + 2);  // the stepping call and the read
    EXPECT_EQ(g_last_mmio_read_pc, 0x08000444u);
    EXPECT_EQ(g_last_mmio_read_addr, 0x04000006u);
    EXPECT_EQ(g_last_mmio_read_width, 2u);
}

TEST_F(Timing, ReadsBumpTheEpochOnlyOutsidePlainMemory) {
    struct Case {
        uint32_t addr;
        bool bumps;
    };
    const Case cases[] = {
        {0x080000C4, true},  {0x080000D0, false}, {0x0A0000C8, true}, {0x02000000, false},
        {0x03007FF0, false}, {0x00000100, false}, {0x05000000, true}, {0x06000000, true},
        {0x0E000000, true},  {0x00004000, true},
    };
    for (const Case& c : cases) {
        const uint64_t epoch = g_idle_disturb_epoch;
        bus_read_u8(c.addr);
        EXPECT_EQ(g_idle_disturb_epoch != epoch, c.bumps) << std::hex << c.addr;
    }
    // Every write bumps it.
    const uint64_t epoch = g_idle_disturb_epoch;
    bus_write_u32(0x02000000, 1);
    EXPECT_EQ(g_idle_disturb_epoch, epoch + 1);
}

TEST_F(Timing, ReadsTellTheBusWhoIsFetching) {
    g_cpu.R[15] = 0x00000120;
    g_cpu.cpsr = ARM_MODE_SYS | CPSR_T_BIT;
    bus_read_u32(0x02000000);
    EXPECT_EQ(bus_->fetch_pc, 0x00000120u);
    EXPECT_TRUE(bus_->bios_readable);
    EXPECT_TRUE(bus_->fetch_thumb);
    g_cpu.R[15] = 0x08000000;
    g_cpu.cpsr = ARM_MODE_SYS;
    bus_read_u32(0x02000000);
    EXPECT_FALSE(bus_->bios_readable);
    EXPECT_FALSE(bus_->fetch_thumb);
}

int override_read(uint32_t pc, uint32_t addr, uint32_t width, uint32_t value, uint32_t* out) {
    if (addr != 0x02000010) return 0;
    *out = 0xAABBCCDD;
    return 1;
}

TEST_F(Timing, ReadOverrideAppliesPerWidth) {
    g_runtime_bus_read_override = override_read;
    EXPECT_EQ(bus_read_u8(0x02000010), 0xDDu);
    EXPECT_EQ(bus_read_u16(0x02000010), 0xCCDDu);
    EXPECT_EQ(bus_read_u32(0x02000010), 0xAABBCCDDu);
    tarnwick::set_active_bus(nullptr);
    EXPECT_EQ(bus_read_u32(0x02000010), 0xAABBCCDDu);  // applies without a bus too
    EXPECT_EQ(bus_read_u32(0x02000014), 0u);
    g_runtime_bus_read_override = nullptr;
}

// Device stepping over two whole frames: the visible lines are rendered at
// their HBlank and no others, VBlank is counted once a frame with the input
// hook, the frame-start hook runs at the wrap, and the display interrupts are
// requested only while DISPSTAT enables them.
TEST_F(Timing, DeviceSteppingRendersVisibleLinesAndRequestsDisplayInterrupts) {
    const uint8_t prof = g_phase_prof;
    g_phase_prof = 1;  // counts the rendered lines
    int inputs = 0;
    int starts = 0;
    uint32_t input_line = 0;
    runtime_set_vblank_input_hook([&] {
        ++inputs;
        input_line = ppu_->line;
    });
    runtime_set_frame_start_hook([&] { ++starts; });
    // VBlank and VCOUNT (line 100) interrupt requests on, HBlank off.
    bus_->io.write16(0x004, 0x6428);
    const uint64_t lines = g_prof_scanline_count;
    const uint64_t vblanks = g_runtime_vblank_starts;
    uint16_t seen_if = 0;
    for (uint32_t frame = 0; frame < 2; ++frame) {
        for (uint32_t i = 0; i < gba::GbaPpu::kCyclesPerFrame; i += 16) {
            runtime_tick(16);
            seen_if |= bus_->io.if_reg();
            bus_->io.write16(0x202, 0xFFFF);
        }
    }
    runtime_set_vblank_input_hook({});
    runtime_set_frame_start_hook({});
    g_phase_prof = prof;
    EXPECT_EQ(g_prof_scanline_count - lines, 2u * 160u);
    EXPECT_EQ(g_runtime_vblank_starts - vblanks, 2u);
    EXPECT_EQ(inputs, 2);
    EXPECT_EQ(input_line, 160u);
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(seen_if, 0x0005);  // VBlank and VCOUNT; HBlank was not enabled
}

// The host-service hook is looked at on every 16,384th tick and called when
// at least 8 ms have passed since the last call (or the first look).
TEST_F(Timing, HostServiceRunsEvery16384TicksAtMostEvery8Ms) {
    int calls = 0;
    runtime_set_host_service_hook([&] { ++calls; });
    for (int i = 0; i < 16384; ++i) runtime_tick(1);  // one look: sets the reference
    calls = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(12));
    for (int i = 0; i < 16384; ++i) runtime_tick(1);  // one look, 12 ms later
    EXPECT_EQ(calls, 1);
    runtime_set_host_service_hook({});
    for (int i = 0; i < 3 * 16384; ++i) runtime_tick(1);
    EXPECT_EQ(calls, 1);
}

// The cycle probe reads its window once per process, so it runs in a fresh
// one: every timing step that starts inside [LO, HI] prints a line.
TEST_F(Timing, CycleProbePrintsTheStepsInsideItsWindow) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("TARNWICK_CYC_LO", "100", 1);
            setenv("TARNWICK_CYC_HI", "200", 1);
            runtime_set_cycles(0);
            g_cpu.R[15] = 0x08000123;
            g_cpu.cpsr = ARM_MODE_SYS;
            for (int i = 0; i < 6; ++i) runtime_tick(50);
            std::fputs("end\n", stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^\\[cycprobe\\] tick         \\[gen\\] \\+50  clk=100->150  pc=08000123 cpsr=0000001f\n"
        "\\[cycprobe\\] tick         \\[gen\\] \\+50  clk=150->200  pc=08000123 cpsr=0000001f\n"
        "\\[cycprobe\\] tick         \\[gen\\] \\+50  clk=200->250  pc=08000123 cpsr=0000001f\n"
        "end\n$");
}

TEST(TimingNoBus, EntryPointsWithoutDevices) {
    frag::reset();
    EXPECT_EQ(bus_read_u32(0x02000000), 0u);
    bus_write_u32(0x04000000, 1);  // dropped
    EXPECT_EQ(runtime_mem_cycles(0x08000000, 4, 0), 1u);
}

TEST(TimingNoBus, MultiplyCycles) {
    struct Case {
        uint32_t rs, is_signed, base, expect;
    };
    const Case cases[] = {
        {0x000000FF, 0, 1, 2}, {0x00000100, 0, 1, 3}, {0x0000FFFF, 0, 1, 3}, {0x00FFFFFF, 0, 0, 3},
        {0x01000000, 0, 0, 4}, {0xFFFFFFFF, 0, 0, 4}, {0xFFFFFFFF, 1, 0, 1}, {0xFFFFFF00, 1, 0, 1},
        {0xFFFF8000, 1, 0, 2}, {0xFF000000, 1, 0, 3}, {0x80000000, 1, 0, 4}, {0x00000000, 1, 2, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runtime_mul_cycles(c.rs, c.is_signed, c.base), c.expect)
            << std::hex << c.rs << " signed=" << c.is_signed;
    }
}

// The interrupt tests drive IE, IF and IME through the I/O block; they need
// its real interrupt logic.
class TimingIrq : public Timing {
protected:
    void SetUp() override {
        Timing::SetUp();
        bus_->io.regs[0x200] = 0x01;  // IE: VBlank
        bus_->io.regs[0x202] = 0x01;  // IF: VBlank
        bus_->io.regs[0x208] = 0x01;  // IME
        if (!bus_->io.irq_pending()) GTEST_SKIP() << "I/O block without interrupt logic";
        // The handler acknowledges what it takes: a request left flagged
        // would be taken again at its exception return. The budget is learnt
        // with the request masked, so the cases find it flagged.
        frag::g.irq_mode = frag::IrqMode::Acknowledge;
        g_cpu.cpsr |= CPSR_I_BIT;
        runtime_tick(1);
        g_cpu.cpsr &= ~CPSR_I_BIT;
    }
};

TEST_F(TimingIrq, MaskedInterruptWaitsAndZeroTicksDoNotTakeIt) {
    g_cpu.cpsr = ARM_MODE_SYS | CPSR_I_BIT;
    const uint32_t before = frag::g.irq_vector_entries;
    runtime_tick(4);
    EXPECT_EQ(frag::g.irq_vector_entries, before);
    g_cpu.cpsr = ARM_MODE_SYS;
    runtime_tick(0);
    EXPECT_EQ(frag::g.irq_vector_entries, before);
    g_cpu.R[15] = 0x08000104;
    runtime_tick(1);
    EXPECT_GT(frag::g.irq_vector_entries, before);
    EXPECT_EQ(g_runtime_irq_from_halt, 0u);
    EXPECT_EQ(g_cpu.R[15], 0x08000104u);
}

TEST_F(TimingIrq, WakingFromHaltCostsSevenCycles) {
    g_cpu.cpsr = ARM_MODE_SYS;
    bus_->io.halted = true;
    runtime_set_event_budget(100000);
    const uint64_t cycles = g_runtime_cycles;
    runtime_tick(2);
    EXPECT_FALSE(bus_->io.halted);
    EXPECT_EQ(g_runtime_irq_from_halt, 1u);
    EXPECT_EQ(g_runtime_cycles, cycles + 2 + 7);
    EXPECT_EQ(g_pending_cycles, 0u);
}

// However the clock moves (charges across several budgets, a DMA stall
// after pending cycles, a stall inside device stepping, the wake from halt),
// the devices have been stepped through exactly the clock less the pending
// cycles: nothing reaches them twice or never.
TEST_F(TimingIrq, DevicesStandWhereTheClockLessThePendingCyclesIs) {
    g_cpu.cpsr = ARM_MODE_SYS | CPSR_I_BIT;  // the flagged request is never taken
    using gba::GbaPpu;
    auto stepped = [&] {
        return ppu_->frame_count * GbaPpu::kCyclesPerFrame + uint64_t{ppu_->line} * GbaPpu::kCyclesPerLine +
               uint64_t{ppu_->dot} * GbaPpu::kCyclesPerDot + ppu_->dot_cycles;
    };
    auto given = [&] { return g_runtime_cycles - g_pending_cycles; };
    const uint64_t origin = given() - stepped();
    auto expect_in_step = [&](const char* step) { EXPECT_EQ(stepped(), given() - origin) << step; };

    for (int i = 0; i < 100; ++i) runtime_tick(37);
    expect_in_step("charges");
    bus_->io.dma_steal = 132;
    runtime_resync_horizon();
    EXPECT_EQ(g_pending_cycles, 0u);
    expect_in_step("a stall after pending cycles");
    g_in_device_tick = 1;
    bus_->io.dma_steal = 30;
    runtime_tick(1);
    g_in_device_tick = 0;
    EXPECT_GE(g_pending_cycles, 31u);
    expect_in_step("a stall inside device stepping");
    for (int i = 0; i < 100; ++i) runtime_tick(37);
    expect_in_step("charges after it");
    bus_->io.halted = true;
    const uint64_t before = g_runtime_cycles;
    runtime_tick(2);
    EXPECT_FALSE(bus_->io.halted);
    EXPECT_EQ(g_runtime_cycles, before + 2 + 7);
    expect_in_step("the wake from halt");

    // Setting the clock leaves what the devices still have to take and the
    // cycles to the next event; setting those leaves the clock.
    runtime_tick(5);
    const uint64_t pending = g_pending_cycles;
    const int64_t budget = g_event_budget;
    runtime_trace_reset();
    EXPECT_EQ(g_runtime_cycles, 0u);
    EXPECT_EQ(g_pending_cycles, pending);
    EXPECT_EQ(g_event_budget, budget);
    runtime_set_event_budget(-3);
    EXPECT_EQ(g_runtime_cycles, 0u);
    // Overdue by more than the clock has run: due at clock 0.
    EXPECT_EQ(g_event_budget, 0);
    runtime_tick(5);
    runtime_set_event_budget(-3);
    EXPECT_EQ(g_event_budget, -3);
}

TEST_F(Timing, DmaStealIsChargedBeforeTheGuestContinues) {
    runtime_tick(1);
    runtime_set_event_budget(100000);
    runtime_tick(50);
    ASSERT_EQ(g_pending_cycles, 50u);
    bus_->io.dma_steal = 132;
    const uint64_t cycles = g_runtime_cycles;
    runtime_resync_horizon();
    EXPECT_EQ(bus_->io.dma_steal, 0u);
    EXPECT_EQ(g_runtime_cycles, cycles + 132);
    EXPECT_EQ(g_pending_cycles, 0u);
    EXPECT_GE(g_event_budget, 1);
    EXPECT_LT(g_event_budget, 100000);

    // Inside device stepping the stall only joins the pending cycles.
    runtime_set_event_budget(1000);
    g_in_device_tick = 1;
    bus_->io.dma_steal = 30;
    runtime_tick(1);
    g_in_device_tick = 0;
    EXPECT_EQ(g_pending_cycles, 31u);
    EXPECT_EQ(g_event_budget, 1000 - 31);
}

}  // namespace
