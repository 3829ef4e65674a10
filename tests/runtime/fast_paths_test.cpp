// The inline fast paths that compiled-in fragments use in place of
// runtime_tick, runtime_should_yield and runtime_mem_cycles: each case runs
// the same steps once through the inline form and once through the
// out-of-line entry point, from the same machine state, and compares what
// the guest and the devices can see.
#define QM_CONTRACT_FAST_PATHS 1
#include "runtime/overlay_runtime_arm.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "fragments.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/internal.h"
#include "runtime/runtime_host.h"
#include "selfheal/mod_hooks.h"

// The macros stand for the inline forms; these reach the entry points.
static void tick_out_of_line(uint32_t cycles) { (runtime_tick)(cycles); }
static bool yield_out_of_line() { return (runtime_should_yield)(); }

namespace {

struct Seen {
    uint64_t cycles, pending, vblanks, epoch;
    int64_t budget;
    uint32_t irq_entries, r15, cpsr, dma_steal, bios_latch, vcount;
    bool halted;
    std::vector<int> yields;

    bool operator==(const Seen&) const = default;
};

class FastPaths : public ::testing::Test {
public:
    void SetUp() override { fresh(); }
    void TearDown() override {
        tarnwick::set_active_bus(nullptr);
        tarnwick::set_active_ppu(nullptr);
        g_runtime_shadow_tick = 0;
        runtime_set_host_service_hook({});
    }

    void fresh() {
        frag::reset();
        bus_ = std::make_unique<gba::GbaBus>();
        ppu_ = std::make_unique<gba::GbaPpu>();
        tarnwick::set_active_bus(bus_.get());
        tarnwick::set_active_ppu(ppu_.get());
        runtime_set_cycles(0);
        runtime_set_pending_cycles(0);
        runtime_set_event_budget(0);
        g_runtime_vblank_starts = 0;
        g_runtime_yielded_vblank_start = 0;
        g_frame_present_quit = 0;
        frag::g.irq_mode = frag::IrqMode::Return;
        g_cpu.R[15] = 0x08000100;
        (runtime_tick)(1);  // reads the switches and learns a budget
        epoch0_ = g_idle_disturb_epoch;
    }

    Seen seen(std::vector<int> yields) const {
        return {g_runtime_cycles,     g_pending_cycles, g_runtime_vblank_starts, g_idle_disturb_epoch - epoch0_,
                g_event_budget,       frag::g.irq_vector_entries, g_cpu.R[15], g_cpu.cpsr,
                bus_->io.dma_steal,   bus_->bios_latch, ppu_->vcount, bus_->io.halted, std::move(yields)};
    }

    // Runs the scenario through both forms and compares.
    void same_both_ways(const std::function<void(FastPaths&, bool inline_form, std::vector<int>&)>& steps) {
        fresh();
        std::vector<int> a;
        steps(*this, true, a);
        const Seen fast = seen(a);
        fresh();
        std::vector<int> b;
        steps(*this, false, b);
        const Seen full = seen(b);
        EXPECT_TRUE(fast == full) << "cycles " << fast.cycles << " / " << full.cycles << ", budget " << fast.budget
                                  << " / " << full.budget << ", irq entries " << fast.irq_entries << " / "
                                  << full.irq_entries << ", yields " << fast.yields.size() << " / "
                                  << full.yields.size();
    }

    // The steps set the runtime's inputs by hand, as the host does between
    // runs; translated code meets them once control comes back to it from
    // the runtime, which works the attention word out again then.
    static void tick(bool inline_form, uint32_t c) {
        if (inline_form) {
            runtime_attention_refresh();
            runtime_tick(c);
        } else {
            tick_out_of_line(c);
        }
    }
    static int yield(bool inline_form) {
        if (!inline_form) return yield_out_of_line() ? 1 : 0;
        runtime_attention_refresh();
        return runtime_should_yield();
    }

    std::unique_ptr<gba::GbaBus> bus_;
    std::unique_ptr<gba::GbaPpu> ppu_;
    uint64_t epoch0_ = 0;
};

TEST_F(FastPaths, ChargesAcrossManyDeviceEventsAndFrames) {
    same_both_ways([](FastPaths&, bool f, std::vector<int>& y) {
        uint32_t seed = 7;
        for (int i = 0; i < 300000; ++i) {
            seed = seed * 1103515245u + 12345u;
            y.push_back(yield(f));
            tick(f, (seed >> 16) % 7);  // zero included
        }
    });
}

// 600,000 instructions under vblank interrupts (IE, DISPSTAT and IME set),
// `step` running the i-th; the handler acknowledges the request by hand, and
// cpsr I masks it for a while now and then.
static void run_under_vblank_interrupts(FastPaths& t, std::vector<int>& y,
                                        const std::function<void(int)>& step) {
    t.bus_->io.regs[0x200] = 0x01;  // IE: VBlank
    t.bus_->io.regs[0x004] = 0x08;  // DISPSTAT: VBlank interrupt
    t.bus_->io.regs[0x208] = 0x01;  // IME
    for (int i = 0; i < 600000; ++i) {
        if (frag::g.irq_vector_entries > 0 && (i & 1023) == 0) t.bus_->io.regs[0x202] = 0;
        g_cpu.cpsr = (i / 5000) % 3 == 0 ? (ARM_MODE_SYS | CPSR_I_BIT) : static_cast<uint32_t>(ARM_MODE_SYS);
        step(i);
    }
    EXPECT_GT(frag::g.irq_vector_entries, 10u);
    y.push_back(int(frag::g.irq_vector_entries));
}

TEST_F(FastPaths, InterruptsAreTakenAtTheSameInstruction) {
    same_both_ways([](FastPaths& t, bool f, std::vector<int>& y) {
        run_under_vblank_interrupts(t, y, [&](int i) {
            y.push_back(yield(f));
            tick(f, 1 + (i % 4));
        });
    });
}

TEST_F(FastPaths, PendingInterruptIsNotTakenByAZeroTickOrWhileMasked) {
    frag::g.irq_mode = frag::IrqMode::Acknowledge;
    bus_->io.regs[0x200] = 0x01;
    bus_->io.regs[0x202] = 0x01;
    bus_->io.regs[0x208] = 0x01;
    runtime_set_event_budget(100000);
    runtime_attention_refresh();  // as control comes back to translated code
    const uint32_t before = frag::g.irq_vector_entries;
    runtime_tick(0);
    EXPECT_EQ(frag::g.irq_vector_entries, before);
    g_cpu.cpsr = ARM_MODE_SYS | CPSR_I_BIT;
    runtime_tick(3);
    EXPECT_EQ(frag::g.irq_vector_entries, before);
    g_cpu.cpsr = ARM_MODE_SYS;
    runtime_tick(3);
    EXPECT_EQ(frag::g.irq_vector_entries, before + 1);
}

TEST_F(FastPaths, DmaStallHaltShadowAndHostHookTakeTheFullPath) {
    same_both_ways([](FastPaths& t, bool f, std::vector<int>& y) {
        runtime_set_event_budget(100000);
        tick(f, 10);
        t.bus_->io.dma_steal = 40;  // left by a DMA that ran inside an I/O read's catch-up
        tick(f, 2);
        t.bus_->io.halted = true;
        y.push_back(yield(f));
        t.bus_->io.halted = false;
        g_runtime_shadow_tick = 1;
        tick(f, 9);
        g_runtime_shadow_tick = 0;
        int serviced = 0;
        runtime_set_host_service_hook([&serviced] { ++serviced; });
        for (int i = 0; i < 40000; ++i) tick(f, 1);
        runtime_set_host_service_hook({});
        y.push_back(int(g_runtime_shadow_cycles != 0));
    });
}

// The console leaves halt as soon as IE AND IF share a bit, whatever IME and
// the CPU's I bit say (a halt written with a request already flagged, say by
// BIOS code running with I set): the charge that follows the write wakes it.
TEST_F(FastPaths, HaltEndsOnAFlaggedRequestWhateverImeAndTheIBit) {
    struct Case {
        uint8_t ime;
        uint32_t cpsr;
    };
    for (const Case c : {Case{0, ARM_MODE_SYS}, Case{1, ARM_MODE_SVC | CPSR_I_BIT}, Case{0, ARM_MODE_SVC | CPSR_I_BIT},
                         Case{1, ARM_MODE_SYS}}) {
        SCOPED_TRACE(testing::Message() << "IME " << int(c.ime) << " cpsr " << std::hex << c.cpsr);
        same_both_ways([c](FastPaths& t, bool f, std::vector<int>& y) {
            runtime_set_event_budget(100000);
            g_cpu.cpsr = c.cpsr;
            t.bus_->io.regs[0x200] = 0x01;  // IE: VBlank
            t.bus_->io.regs[0x202] = 0x01;  // IF: VBlank flagged
            t.bus_->io.regs[0x208] = c.ime;
            t.bus_->io.halted = true;
            tick(f, 2);
            y.push_back(int(t.bus_->io.halted));
            tick(f, 3);
        });
    }
}

// The entry point settles only when settling can do something: it must
// leave every state exactly as charging and then always settling does.
TEST_F(FastPaths, OutOfLineTickSettlesOnlyWhenItMatters) {
    for (int bits = 0; bits < 128; ++bits) {
        const bool due = bits & 1, steal = bits & 2, halted = bits & 4, ie = bits & 8, flagged = bits & 16,
                   ime = bits & 32, masked = bits & 64;
        SCOPED_TRACE(testing::Message() << "case bits " << bits);
        same_both_ways([=](FastPaths& t, bool f, std::vector<int>& y) {
            runtime_set_event_budget(due ? 2 : 100000);
            g_cpu.cpsr = masked ? (ARM_MODE_SYS | CPSR_I_BIT) : static_cast<uint32_t>(ARM_MODE_SYS);
            t.bus_->io.dma_steal = steal ? 40 : 0;
            t.bus_->io.halted = halted;
            t.bus_->io.regs[0x200] = ie ? 0x01 : 0x00;
            t.bus_->io.regs[0x202] = flagged ? 0x01 : 0x00;
            t.bus_->io.regs[0x208] = ime ? 0x01 : 0x00;
            if (f) {
                tick_out_of_line(3);
            } else {
                g_runtime_cycles += 3;
                runtime_tick_settle();
            }
            y.push_back(int(t.bus_->io.halted));
            y.push_back(int(t.bus_->io.regs[0x202]));
        });
    }
}

// Translated code reads the attention word in place of the inputs it sums
// up; whatever the runtime changes on its own (I/O writes, device events,
// halt, DMA, an unwind, a yield), the word it leaves must never have a bit
// clear that working it out again would set.
TEST_F(FastPaths, AttentionFollowsWhatTheRuntimeChanges) {
    g_cpu.cpsr = ARM_MODE_SYS;
    runtime_set_event_budget(100000);
    (runtime_tick)(1);
    (runtime_should_yield)();  // the entry point reads its switches once
    struct Step {
        const char* what;
        std::function<void()> run;
        uint32_t set, clear;  // bits the step must leave set, and clear
    };
    auto ticks_until = [](const std::function<bool()>& done) {
        for (int i = 0; i < 400000 && !done(); ++i) runtime_tick(4);
    };
    const Step steps[] = {
        {"IE and DISPSTAT written", [] {
             bus_write_u16(0x04000200u, 0x0001u);
             bus_write_u16(0x04000004u, 0x0008u);
         }, 0, RUNTIME_ATTEND_TICK},
        {"VBlank reached by inline ticks", [&] {
             const uint64_t v = g_runtime_vblank_starts;
             ticks_until([v] { return g_runtime_vblank_starts != v; });
         }, RUNTIME_ATTEND_YIELD | RUNTIME_ATTEND_TICK, 0},
        {"the frame yielded", [] { EXPECT_EQ(runtime_should_yield(), 1); }, RUNTIME_ATTEND_TICK,
         RUNTIME_ATTEND_YIELD},
        {"IF acknowledged", [] { bus_write_u16(0x04000202u, 0x0001u); }, 0, RUNTIME_ATTEND_TICK},
        {"halt written", [] { bus_write_u8(0x04000301u, 0x00u); }, RUNTIME_ATTEND_YIELD | RUNTIME_ATTEND_TICK, 0},
        {"woken by the next VBlank", [&] { ticks_until([&] { return !bus_->io.halted; }); }, RUNTIME_ATTEND_TICK,
         0},
        {"IF acknowledged again", [] { bus_write_u16(0x04000202u, 0x0001u); }, 0, RUNTIME_ATTEND_TICK},
        {"a DMA that stalls the CPU", [] {
             bus_write_u32(0x040000D4u, 0x02000000u);
             bus_write_u32(0x040000D8u, 0x02001000u);
             bus_write_u32(0x040000DCu, 0x84000040u);  // 64 words, now
         }, 0, 0},
        {"the stall absorbed", [] { runtime_tick(1); }, 0, 0},
        {"an unwind requested", [] { runtime_unwind_to_host("test"); }, RUNTIME_ATTEND_YIELD, 0},
        {"the unwind taken", [] { runtime_take_pending_unwind(); }, 0, 0},
        {"a mod's entry hook that halts", [] {
             gba_mod_register_function_entry_plugin(
                 "attention test", 0x08000400u, 0, [](uint32_t, uint32_t, ArmCpuState*) {
                     (bus_write_u8)(0x04000301u, 0x00u);
                     return 0;
                 });
             gba_mod_set_function_hook_enabled("attention test", 1);
             EXPECT_EQ(gba_mod_function_entry(0x08000400u, 0, &g_cpu), 0);
             gba_mod_disable_all_function_hooks();
         }, RUNTIME_ATTEND_YIELD | RUNTIME_ATTEND_TICK, 0},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        st.run();
        const uint32_t left = g_runtime_attention;
        const int64_t floor = g_runtime_tick_floor;
        const int64_t limit = g_runtime_tick_limit;
        const uint32_t key = g_runtime_yield_key;
        runtime_attention_refresh();
        // The inline tick leaves at the clock where the budget falls below
        // the floor.
        EXPECT_EQ(limit, static_cast<int64_t>(g_runtime_event_deadline - static_cast<uint64_t>(floor)));
        EXPECT_EQ(left | g_runtime_attention, left) << "a bit stale";
        EXPECT_EQ(left & st.set, st.set);
        EXPECT_EQ(left & st.clear, 0u);
        EXPECT_EQ(floor, (left & RUNTIME_ATTEND_TICK) != 0 ? INT64_MAX : 1);
        EXPECT_EQ(key, (left & RUNTIME_ATTEND_YIELD) != 0 ? 1u : 0u);
    }
}

// The back-edge of a loop that may be idle: passes of a busy loop (one
// register counting, then another), passes that change nothing (skipped up
// to the next event once confirmed), and a second loop between them that
// takes over the record of the last back-edge, through the inline form and
// through the entry point.
TEST_F(FastPaths, IdleBackEdgeAnswersAsTheEntryPoint) {
    same_both_ways([](FastPaths&, bool f, std::vector<int>& y) {
        const uint8_t elision = g_idle_elision_on;
        g_idle_elision_on = 1;
        tarnwick::runtime_internal::idle_sites_clear();
        g_cpu.cpsr = ARM_MODE_SYS;
        const uint64_t skipped0 = g_idle_skipped_iters;
        auto edge = [f](uint32_t pc) {
            if (f) {
                runtime_idle_backedge(pc);
            } else {
                (runtime_idle_backedge)(pc);
            }
        };
        for (int pass = 0; pass < 3000; ++pass) {
            const int phase = (pass / 100) % 4;
            if (phase == 0) g_cpu.R[7] = 1000u - static_cast<uint32_t>(pass);
            if (phase == 1) g_cpu.R[3] += 2;
            if (phase == 3 && pass % 3 == 0) g_cpu.R[7] ^= 1u;
            tick(f, 3);
            edge(0x08000100u);
            if (pass % 37 == 0) {
                ++g_cpu.R[1];
                edge(0x08000200u);
            }
            y.push_back(static_cast<int>(g_idle_skipped_iters - skipped0));
        }
        g_idle_elision_on = elision;
    });
}

// Walks the yield test's inputs through each of their states, asking at
// every step.
static void walk_yield_states(FastPaths& t, const std::function<void()>& ask) {
    ask();
    g_cpu.R[15] = 0x00000130;  // in the BIOS: the read latch follows the pc
    ask();
    g_cpu.R[15] = 0x08000200;
    g_runtime_break_pc = 0x08000200;
    ask();
    g_runtime_break_pc = 0x08000300;
    ask();
    g_runtime_break_pc = 0;
    ++g_runtime_vblank_starts;
    ask();
    ask();
    g_frame_present_quit = 1;
    ask();
    g_frame_present_quit = 0;
    g_runtime_force_interp_hook = [](uint32_t pc, uint32_t) { return pc == 0x08000200u ? 1 : 0; };
    ask();
    g_runtime_force_interp_hook = nullptr;
    t.bus_->io.halted = true;
    ask();
}

TEST_F(FastPaths, YieldAnswersInEveryState) {
    same_both_ways([](FastPaths& t, bool f, std::vector<int>& y) { walk_yield_states(t, [&] { y.push_back(yield(f)); }); });
}

// The forced-interpretation hook is a pure test of (pc, T): the inline yield
// test asks it about both instruction sets once for an address it leaves
// alone and answers from then on without it, asks it again for another hook
// or after another address took the slot, and leaves every address it
// claims in either set to the entry point, which yields where it claims.
int s_hook_calls = 0;
int count_and_claim_0x200(uint32_t pc, uint32_t thumb) {
    ++s_hook_calls;
    return pc == 0x08000200u && thumb == 0 ? 1 : 0;
}
int count_and_claim_0x300(uint32_t pc, uint32_t thumb) {
    ++s_hook_calls;
    return pc == 0x08000300u && thumb == 0 ? 1 : 0;
}

TEST_F(FastPaths, HookIsAskedOncePerAddressItLeavesAlone) {
    for (const bool start_of_instruction : {false, true}) {
        SCOPED_TRACE(start_of_instruction ? "runtime_yield_or_trace" : "runtime_should_yield");
        fresh();
        auto ask = [&] {
            runtime_attention_refresh();
            return start_of_instruction ? runtime_yield_or_trace() : runtime_should_yield();
        };
        (runtime_should_yield)();  // the entry point reads its switches once
        g_runtime_force_interp_hook = count_and_claim_0x200;
        s_hook_calls = 0;
        struct Step {
            uint32_t pc;
            bool thumb;
            int (*hook)(uint32_t, uint32_t);
            int yields;
            int calls;  // hook calls the step adds
        };
        const uint32_t same_slot = 0x08000100u + 2u * RUNTIME_HOOK_VERDICT_SLOTS;
        const Step steps[] = {
            {0x08000100u, false, count_and_claim_0x200, 0, 2},  // asked for both instruction sets
            {0x08000100u, false, count_and_claim_0x200, 0, 0},
            {0x08000101u, true, count_and_claim_0x200, 0, 0},  // Thumb at the same address: kept too
            {same_slot, false, count_and_claim_0x200, 0, 2},
            {0x08000100u, false, count_and_claim_0x200, 0, 2},  // the slot was taken
            {0x08000200u, false, count_and_claim_0x200, 1, 2},  // claimed: the entry point asks too
            {0x08000200u, false, count_and_claim_0x200, 1, 2},
            {0x08000201u, true, count_and_claim_0x200, 0, 2},  // claimed in ARM only: never kept
            {0x08000201u, true, count_and_claim_0x200, 0, 2},
            {0x08000100u, false, count_and_claim_0x300, 0, 2},  // another hook
            {0x08000100u, false, count_and_claim_0x300, 0, 0},
        };
        for (const Step& st : steps) {
            SCOPED_TRACE(testing::Message() << "step " << (&st - steps));
            g_runtime_force_interp_hook = st.hook;
            g_cpu.R[15] = st.pc;
            g_cpu.cpsr = st.thumb ? (g_cpu.cpsr | CPSR_T_BIT) : (g_cpu.cpsr & ~CPSR_T_BIT);
            const int before = s_hook_calls;
            EXPECT_EQ(ask() ? 1 : 0, st.yields);
            EXPECT_EQ(s_hook_calls - before, st.calls);
            EXPECT_EQ(yield_out_of_line() ? 1 : 0, st.yields) << "the entry point answers otherwise";
        }
        g_cpu.cpsr &= ~CPSR_T_BIT;
        g_runtime_force_interp_hook = nullptr;
    }
}

// The start of a compiled-in instruction answers as the yield test followed
// by the trace call it stands for: the same yields, and a fingerprint for
// exactly the instructions that go on while tracing is on.
TEST_F(FastPaths, InstructionStartIsTheYieldTestThenTheTrace) {
    for (const uint32_t trace : {0u, 1u}) {
        SCOPED_TRACE(trace);
        same_both_ways([trace](FastPaths& t, bool f, std::vector<int>& y) {
            g_runtime_insn_trace = trace;
            runtime_fp_reset();
            walk_yield_states(t, [&] {
                int stop = 0;
                if (f) {
                    runtime_attention_refresh();
                    stop = runtime_yield_or_trace() ? 1 : 0;
                } else if (yield_out_of_line()) {
                    stop = 1;
                } else if (g_runtime_insn_trace) {
                    runtime_insn_fp();
                }
                y.push_back(stop);
                y.push_back(int(runtime_fp_count()));
            });
            g_runtime_insn_trace = 0;
        });
    }
}

// A tick joined to the start of the instruction after it answers as the
// tick, the pc it was charged at and that start: through frames of device
// events and interrupts (zero ticks included), and through every state of
// the yield test's inputs with the trace off and on.
TEST_F(FastPaths, JoinedTickAndStartAreTheTickThenTheStart) {
    auto joined = [](bool f, uint32_t cycles) {
        if (f) {
            runtime_attention_refresh();
            return runtime_tick_yield_or_trace(cycles, g_cpu.R[15]) ? 1 : 0;
        }
        const uint32_t pc = g_cpu.R[15];
        tick_out_of_line(cycles);
        g_cpu.R[15] = pc;
        if (yield_out_of_line()) return 1;
        if (g_runtime_insn_trace) runtime_insn_fp();
        return 0;
    };
    same_both_ways([&](FastPaths& t, bool f, std::vector<int>& y) {
        run_under_vblank_interrupts(t, y, [&](int i) {
            g_cpu.R[15] = 0x08000100u + 4u * static_cast<uint32_t>(i % 64);
            y.push_back(joined(f, static_cast<uint32_t>(i % 5)));
        });
    });
    for (const uint32_t trace : {0u, 1u}) {
        SCOPED_TRACE(trace);
        same_both_ways([&](FastPaths& t, bool f, std::vector<int>& y) {
            g_runtime_insn_trace = trace;
            runtime_fp_reset();
            walk_yield_states(t, [&] {
                y.push_back(joined(f, 2));
                y.push_back(int(runtime_fp_count()));
            });
            g_runtime_insn_trace = 0;
        });
    }
}

TEST_F(FastPaths, WaitStatesMatchTheBus) {
    for (uint32_t region = 0; region < 16; ++region) {
        for (uint32_t width : {1u, 2u, 4u}) {
            for (uint32_t seq : {0u, 1u}) {
                const uint32_t addr = (region << 24) | 0x123456u;
                EXPECT_EQ(runtime_mem_cycles(addr, width, seq), (runtime_mem_cycles)(addr, width, seq))
                    << std::hex << addr << " width " << width << " seq " << seq;
            }
        }
    }
    tarnwick::set_active_bus(nullptr);
    EXPECT_EQ(runtime_mem_cycles(0x08000000u, 4u, 0u), 1u);
}

}  // namespace

namespace {

TEST(FastPathFlags, HelpersMatchTheRuntime) {
    uint32_t seed = 3;
    auto rnd = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed ^ (seed >> 13);
    };
    const uint32_t edges[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (int i = 0; i < 20000; ++i) {
        const uint32_t a = i < 25 ? edges[i % 5] : rnd(), b = i < 25 ? edges[i / 5] : rnd();
        const uint32_t start = rnd() & 0xF000003Fu;
        auto both = [&](auto&& fast, auto&& full) {
            g_cpu.cpsr = start;
            fast();
            const uint32_t f = g_cpu.cpsr;
            g_cpu.cpsr = start;
            full();
            EXPECT_EQ(f, g_cpu.cpsr) << std::hex << a << " " << b << " from " << start;
        };
        both([&] { arm_set_nz(a); }, [&] { (arm_set_nz)(a); });
        both([&] { arm_set_nzc_logic(a, b & 1u); }, [&] { (arm_set_nzc_logic)(a, b & 1u); });
        both([&] { arm_set_nzcv_add(a, b, a + b); }, [&] { (arm_set_nzcv_add)(a, b, a + b); });
        both([&] { arm_set_nzcv_sub(a, b, a - b); }, [&] { (arm_set_nzcv_sub)(a, b, a - b); });
        g_cpu.cpsr = start;
        for (uint32_t cond = 0; cond < 16; ++cond) EXPECT_EQ(arm_cond_passes(cond), (arm_cond_passes)(cond));
    }
}

}  // namespace

namespace {

TEST_F(FastPaths, WorkRamReadsMatchTheEntryPoints) {
    for (uint32_t i = 0; i < sizeof bus_->ewram; ++i) bus_->ewram[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    for (uint32_t i = 0; i < sizeof bus_->iwram; ++i) bus_->iwram[i] = static_cast<uint8_t>(i * 13 + (i >> 7));
    const uint32_t addrs[] = {0x02000000u, 0x02000102u, 0x0203FFFCu, 0x0203FFFEu, 0x0203FFFFu, 0x02FFFFFCu,
                              0x03000000u, 0x03007FFCu, 0x03007FFFu, 0x0300FFF0u, 0x03FFFFFEu, 0x08000000u,
                              0x04000006u, 0x00000010u, 0x05000000u};
    auto check = [&](uint32_t pc, uint32_t cpsr) {
        g_cpu.R[15] = pc;
        g_cpu.cpsr = cpsr;
        for (uint32_t a : addrs) {
            bus_->fetch_pc = 0;
            bus_->bios_readable = false;
            bus_->fetch_thumb = false;
            const uint32_t fast[3] = {bus_read_u8(a), bus_read_u16(a & ~1u), bus_read_u32(a & ~3u)};
            const uint32_t fpc = bus_->fetch_pc;
            const bool freadable = bus_->bios_readable, fthumb = bus_->fetch_thumb;
            bus_->fetch_pc = 0;
            bus_->bios_readable = false;
            bus_->fetch_thumb = false;
            const uint32_t full[3] = {(bus_read_u8)(a), (bus_read_u16)(a & ~1u), (bus_read_u32)(a & ~3u)};
            for (int w = 0; w < 3; ++w) EXPECT_EQ(fast[w], full[w]) << std::hex << a << " width index " << w;
            EXPECT_EQ(fpc, bus_->fetch_pc);
            EXPECT_EQ(freadable, bus_->bios_readable);
            EXPECT_EQ(fthumb, bus_->fetch_thumb);
        }
    };
    check(0x08000200u, ARM_MODE_SYS);
    check(0x00000100u, ARM_MODE_SYS | CPSR_T_BIT);
    // An override sees every read.
    g_runtime_bus_read_override = [](uint32_t, uint32_t addr, uint32_t, uint32_t, uint32_t* out) {
        *out = addr ^ 0x5A5A5A5Au;
        return 1;
    };
    EXPECT_EQ(bus_read_u32(0x03000010u), 0x03000010u ^ 0x5A5A5A5Au);
    g_runtime_bus_read_override = nullptr;
    tarnwick::set_active_bus(nullptr);
    EXPECT_EQ(bus_read_u32(0x03000010u), 0u);
}

TEST_F(FastPaths, WorkRamWritesMatchTheEntryPoints) {
    struct Memory {
        std::vector<uint8_t> ewram, iwram, palette, vram;
        uint64_t epoch;
        bool operator==(const Memory&) const = default;
    };
    auto memory = [&] {
        return Memory{{bus_->ewram, bus_->ewram + sizeof bus_->ewram},
                      {bus_->iwram, bus_->iwram + sizeof bus_->iwram},
                      {bus_->palette, bus_->palette + sizeof bus_->palette},
                      {bus_->vram, bus_->vram + sizeof bus_->vram},
                      g_idle_disturb_epoch};
    };
    auto restore = [&](const Memory& m) {
        std::copy(m.ewram.begin(), m.ewram.end(), bus_->ewram);
        std::copy(m.iwram.begin(), m.iwram.end(), bus_->iwram);
        std::copy(m.palette.begin(), m.palette.end(), bus_->palette);
        std::copy(m.vram.begin(), m.vram.end(), bus_->vram);
        g_idle_disturb_epoch = m.epoch;
    };
    // Mirrors, the last bytes of each RAM, a write that would wrap its end,
    // and regions the fast path leaves to the entry point.
    const uint32_t addrs[] = {0x02000000u, 0x02000102u, 0x0203FFFCu, 0x0203FFFEu, 0x0203FFFFu, 0x02FFFFFCu,
                              0x03000000u, 0x03007FFCu, 0x03007FFFu, 0x0300FFF0u, 0x03FFFFFEu, 0x08000000u,
                              0x05000000u, 0x06000010u, 0x00000010u, 0x13000000u};
    const Memory start = memory();
    for (uint32_t a : addrs) {
        for (int w = 0; w < 3; ++w) {
            const uint32_t value = 0xA1B2C3D4u ^ a;
            auto write = [&](bool inline_form) {
                if (w == 0) inline_form ? bus_write_u8(a, value) : (bus_write_u8)(a, value);
                if (w == 1) inline_form ? bus_write_u16(a & ~1u, value) : (bus_write_u16)(a & ~1u, value);
                if (w == 2) inline_form ? bus_write_u32(a & ~3u, value) : (bus_write_u32)(a & ~3u, value);
            };
            restore(start);
            write(true);
            const Memory fast = memory();
            restore(start);
            write(false);
            EXPECT_TRUE(fast == memory()) << std::hex << a << " width index " << w;
        }
    }

    // An observer sees, and may veto, every write.
    struct Veto : gba::BusWriteObserver {
        int writes = 0;
        bool on_bus_write(uint8_t, uint32_t, uint32_t, uint8_t, uint32_t, uint32_t) override {
            ++writes;
            return true;
        }
    } veto;
    restore(start);
    bus_->observer = &veto;
    bus_write_u32(0x03000010u, 0x12345678u);
    bus_write_u8(0x02000001u, 0x9Au);
    bus_->observer = nullptr;
    EXPECT_EQ(veto.writes, 2);
    EXPECT_EQ(bus_read_u32(0x03000010u), start.iwram[0x10] | (start.iwram[0x11] << 8) |
                                             (start.iwram[0x12] << 16) | (uint32_t{start.iwram[0x13]} << 24));
    EXPECT_EQ(bus_->ewram[1], start.ewram[1]);

    tarnwick::set_active_bus(nullptr);
    bus_write_u32(0x03000010u, 0x12345678u);  // no bus: nothing to write, and no crash
}

// A budget overdue by more cycles than the clock holds (a state loaded with
// an overdue event sets the clock to 0 and keeps the budget) is due now:
// both inline ticks step the devices at the next charge. The one the
// interpreter bridge uses compares the clock with the deadline, and one
// wrapped below clock 0 was never reached.
TEST_F(FastPaths, OverdueBudgetAtClockZeroIsDueAtTheNextCharge) {
    for (const bool bridge_tick : {true, false}) {
        for (const int64_t overdue : {int64_t{-1}, int64_t{-50}, int64_t{-127848}}) {
            SCOPED_TRACE(std::to_string(overdue) + (bridge_tick ? " bridge tick" : " fragment tick"));
            runtime_set_cycles(0);
            runtime_set_pending_cycles(32);
            runtime_set_event_budget(overdue);
            const uint64_t epoch = g_idle_disturb_epoch;
            bridge_tick ? runtime_tick_reading_inputs(1) : runtime_tick(1);
            EXPECT_EQ(g_pending_cycles, 0u);
            EXPECT_GT(g_idle_disturb_epoch, epoch);
            EXPECT_GE(g_event_budget, 1);
        }
    }
}

}  // namespace
