// When fragments hand control back to the host loop, in-place presentation
// with its depth limit, and idle-loop elision.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "fragments.h"
#include "gba/bus.h"
#include "runtime/internal.h"
#include "runtime/runtime_host.h"

namespace {

using tarnwick::runtime_internal::env_flag_default_on;
using tarnwick::runtime_internal::parse_present_in_place_depth;

// In this table, values from 1 to 1023 are taken as they are, while zero, negative numbers, 1024,
// empty or non-numeric text and an unset variable all give the default of 512. The number's prefix
// chooses its base: "0x10" is read as hexadecimal 16 and "010" as octal 8.
TEST(YieldSettings, PresentInPlaceDepthLimit) {
    struct Case {
        const char* text;
        uint32_t limit;
    };
    const Case cases[] = {
        {nullptr, 512}, {"", 512}, {"0", 512},   {"1024", 512}, {"abc", 512}, {"-5", 512},
        {"1023", 1023}, {"1", 1},  {"0x10", 16}, {"010", 8},    {"256", 256},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_present_in_place_depth(c.text), c.limit) << (c.text ? c.text : "(unset)");
    }
}

// Only the exact text "0" switches such a flag off. "00" and the empty string leave it on, so the
// text is compared as a string and not read as a number.
TEST(YieldSettings, SwitchesThatDefaultOn) {
    EXPECT_TRUE(env_flag_default_on(nullptr));
    EXPECT_TRUE(env_flag_default_on("00"));
    EXPECT_TRUE(env_flag_default_on(""));
    EXPECT_TRUE(env_flag_default_on("1"));
    EXPECT_FALSE(env_flag_default_on("0"));
}

// Each test starts in System mode at pc 0x08000100. The unwind message, the break pc and the
// interpretation hook below all expect that address.
class Yield : public ::testing::Test {
protected:
    void SetUp() override {
        frag::reset();
        g_cpu.cpsr = ARM_MODE_SYS;
        g_cpu.R[15] = 0x08000100;
    }
    // The hook belongs to the runtime and outlives the test, while a hook set here may capture the
    // test's locals by reference. It has to be gone before those locals are used again.
    void TearDown() override { runtime_set_frame_present_hook(nullptr); }
    // The yield check watches this count, so raising it stands for a VBlank without running a PPU.
    static void new_vblank() { ++g_runtime_vblank_starts; }
};

// With no present hook, one VBlank is worth one yield: the call that answers true also uses it up,
// so the next call answers false until the count moves again.
TEST_F(Yield, HeadlessYieldsOncePerVblank) {
    EXPECT_FALSE(runtime_should_yield());
    new_vblank();
    EXPECT_TRUE(runtime_should_yield());
    EXPECT_FALSE(runtime_should_yield());
}

// Two conditions hold the yield back and are lifted one at a time: first the interrupt nesting
// depth, then the processor mode, as 0x92 is IRQ mode with IRQs masked. The VBlank counted
// meanwhile is not lost and gives its yield once both are gone.
TEST_F(Yield, VblankInsideAnInterruptWaitsForUserOrSystemMode) {
    g_irq_nest_depth = 1;
    g_cpu.cpsr = 0x92;
    new_vblank();
    EXPECT_FALSE(runtime_should_yield());
    g_irq_nest_depth = 0;
    EXPECT_FALSE(runtime_should_yield());  // still IRQ mode
    g_cpu.cpsr = ARM_MODE_USR;
    EXPECT_TRUE(runtime_should_yield());
}

// Below the limit the hook presents the frame and the guest runs on without a yield. At the limit
// the frame is still presented, but the call also answers true so that the nested calls unwind.
TEST_F(Yield, PresentInPlaceUnwindsOnlyWhenTooDeep) {
    int presents = 0;
    runtime_set_frame_present_hook([&] {
        ++presents;
        return false;
    });
    // The 511 pushes and the expected messages below are built on this limit, so the test stops
    // here if the environment has set another.
    ASSERT_EQ(present_in_place_call_depth_limit(), 512u);
    for (uint32_t i = 0; i < 511; ++i) runtime_call_push_return(0x08000000u + 4 * i);
    new_vblank();
    EXPECT_FALSE(runtime_should_yield());
    EXPECT_EQ(presents, 1);

    runtime_call_push_return(0x08010000);  // depth 512
    // Slot 0 stays unused, so that an index equals the count in the message.
    std::string printed[9];
    for (int unwind = 1; unwind <= 8; ++unwind) {
        new_vblank();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(runtime_should_yield());
        printed[unwind] = testing::internal::GetCapturedStderr();
    }
    // Only unwinds 1, 2, 4 and 8 print a line: reports come at powers of two, which keeps a guest
    // that stays deep from flooding stderr.
    for (int unwind : {1, 2, 4, 8}) {
        EXPECT_EQ(printed[unwind], "runtime: present-in-place call-depth unwind depth=512 limit=512 count=" +
                                       std::to_string(unwind) + " pc=0x08000100\n");
    }
    for (int unwind : {3, 5, 6, 7}) EXPECT_EQ(printed[unwind], "") << unwind;
    // One present at depth 511 and eight at depth 512.
    EXPECT_EQ(presents, 9);
}

// After the hook has answered true, the second call yields without a new VBlank. An interrupt
// still holds the quit back, and installing another hook clears it.
TEST_F(Yield, QuitFromThePresentHookSticksUntilANewHook) {
    runtime_set_frame_present_hook([] { return true; });
    new_vblank();
    EXPECT_TRUE(runtime_should_yield());
    EXPECT_TRUE(runtime_should_yield());
    g_irq_nest_depth = 1;
    EXPECT_FALSE(runtime_should_yield());
    g_irq_nest_depth = 0;
    runtime_set_frame_present_hook([] { return false; });
    EXPECT_FALSE(runtime_should_yield());
}

TEST_F(Yield, BreakPcAndForcedInterpretation) {
    g_runtime_break_pc = 0x08000100;
    EXPECT_TRUE(runtime_should_yield());
    g_runtime_break_pc = 0x08000104;
    EXPECT_FALSE(runtime_should_yield());
    g_runtime_break_pc = 0;

    // Answers 1 only for the even address together with a set Thumb flag, so the yield below shows
    // that both reach the hook in that form.
    g_runtime_force_interp_hook = [](uint32_t pc, uint32_t thumb) {
        return pc == 0x08000100 && thumb ? 1 : 0;
    };
    g_cpu.cpsr |= CPSR_T_BIT;
    g_cpu.R[15] = 0x08000101;  // asked with bit 0 clear
    EXPECT_TRUE(runtime_should_yield());
    // The same pc and hook answer no longer yield while a forced step is marked active.
    g_runtime_force_interp_step_active = 1;
    EXPECT_FALSE(runtime_should_yield());
    g_runtime_force_interp_step_active = 0;
    g_runtime_force_interp_hook = nullptr;
}

// The hang watchdog reads its switches once per process, so it runs in a
// fresh one, in a scratch directory for the dump's files. It looks at the
// clock on every 1,048,576th call without a halt and fires once, after the
// interval; a halted CPU counts as a sign of life.
TEST_F(Yield, HangWatchdogFiresOnceAfterItsInterval) {
    // The threadsafe style runs the test program anew for the child, so the watchdog first reads
    // its switches after the setenv calls.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("TARNWICK_HANG_WATCHDOG", "1", 1);
            setenv("TARNWICK_HANG_SECONDS", "1", 1);
            char dir[] = "/tmp/qm_watchdog_XXXXXX";
            if (mkdtemp(dir) == nullptr || chdir(dir) != 0) std::exit(2);
            gba::GbaBus bus;
            tarnwick::set_active_bus(&bus);
            auto calls = [](uint32_t n) {
                // A batch of 1u << 20 calls is 1,048,576, so each batch without a halt holds
                // exactly one look at the clock.
                for (uint32_t i = 0; i < n; ++i) runtime_should_yield();
            };
            calls(1u << 20);  // the first look starts the clock
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            bus.io.halted = true;
            calls(1u << 20);  // halted: alive
            bus.io.halted = false;
            calls(1u << 20);  // looks again: less than a second since the halt
            std::fputs("no dump yet\n", stderr);
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            calls(1u << 20);  // fires
            std::fputs("fired\n", stderr);
            calls(1u << 20);  // and never again
            std::fputs("quiet\n", stderr);
            const bool files = access("hang_dump.log", F_OK) == 0 && access("hang_trace.csv", F_OK) == 0;
            std::fputs(files ? "files written\n" : "files missing\n", stderr);
            for (const char* f : {"hang_dump.log", "hang_fp_tail.csv", "hang_trace.csv"}) unlink(f);
            if (chdir("/") == 0) rmdir(dir);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^no dump yet\n\n\\[hang-watchdog\\] guest has not HALTed for several seconds[^\n]*\n"
        "(.|\n)*fired\nquiet\nfiles written\n$");
}

class IdleElision : public ::testing::Test {
protected:
    // The budget of 1,000,000 cycles keeps the next event far away unless a test sets a nearer
    // one. Sites are cleared because what was learned about a loop would otherwise carry over to
    // the next test.
    void SetUp() override {
        frag::reset();
        tarnwick::runtime_internal::idle_sites_clear();
        g_idle_elision_on = 1;
        runtime_set_cycles(1000);
        runtime_set_pending_cycles(0);
        runtime_set_event_budget(1000000);
    }
    // One pass of a loop body that costs `cycles`.
    static void pass(uint32_t loop_pc, uint64_t cycles) {
        // Only the running clock is raised here. After the back-edge call the same cycles are also
        // found in g_pending_cycles and taken off g_event_budget.
        g_runtime_cycles += cycles;
        runtime_idle_backedge(loop_pc);
    }
};

// The third pass leaves 115 - 10 = 105 cycles of budget. Ten more passes of 10 cycles fit into
// that, so 100 cycles are skipped and 5 remain before the event.
TEST_F(IdleElision, ThirdIdenticalPassSkipsToJustBeforeTheEvent) {
    // These counters run on for the whole process, so the tests compare differences and not
    // absolute values.
    const uint64_t iters = g_idle_skipped_iters;
    const uint64_t skips = g_idle_confirmed_sites;
    pass(0x08000300, 10);  // records
    pass(0x08000300, 10);  // learns the delta
    EXPECT_EQ(g_idle_skipped_iters, iters);
    runtime_set_event_budget(115);
    pass(0x08000300, 10);  // budget 105 when the back-edge is reached
    EXPECT_EQ(g_idle_skipped_iters, iters + 10);
    EXPECT_EQ(g_idle_confirmed_sites, skips + 1);
    EXPECT_EQ(g_event_budget, 5);
    // The skipped cycles are charged like the passes': pending for the devices.
    EXPECT_EQ(g_pending_cycles, 30u + 100u);
    EXPECT_EQ(g_runtime_cycles, 1000u + 30u + 100u);
}

// Each loop has one reason not to be skipped: a register that changes, a write to memory, or
// passes that cost no cycles and so never bring an event nearer. Three loop addresses give three
// recorded sites.
TEST_F(IdleElision, ChangingLoopsAreNeverSkipped) {
    const uint64_t iters = g_idle_skipped_iters;
    for (int i = 0; i < 10; ++i) {
        g_cpu.R[3] = uint32_t(i);  // the body changes r3
        pass(0x08000400, 10);
    }
    for (int i = 0; i < 10; ++i) {
        pass(0x08000500, 10);
        bus_write_u16(0x02000000, uint32_t(i));  // the body writes memory
    }
    for (int i = 0; i < 10; ++i) pass(0x08000600, 0);  // no time passes
    EXPECT_EQ(g_idle_skipped_iters, iters);
    EXPECT_EQ(tarnwick::runtime_internal::idle_site_count(), 3u);
}

// Reading VCOUNT at 0x04000006 counts as activity, which would normally make the passes look
// different. One such read per pass is tolerated, and three equal passes raise the progress count
// once.
TEST_F(IdleElision, VcountPollToleratesItsOwnRead) {
    const uint64_t progress = g_vcount_spin_progress;
    for (int i = 0; i < 3; ++i) {
        g_cpu.R[15] = 0x08000700;
        bus_read_u16(0x04000006);  // the poll's own read bumps the epoch once
        pass(0x08000700, 12);
    }
    EXPECT_EQ(g_vcount_spin_progress, progress + 1);
}

// In both halves the loop is not even recorded. Elision is switched on again for the second half,
// so only the shadow tick can be the cause there.
TEST_F(IdleElision, OffOrShadowDoesNothing) {
    g_idle_elision_on = 0;
    pass(0x08000800, 10);
    EXPECT_EQ(tarnwick::runtime_internal::idle_site_count(), 0u);
    g_idle_elision_on = 1;
    g_runtime_shadow_tick = 1;
    pass(0x08000800, 10);
    g_runtime_shadow_tick = 0;
    EXPECT_EQ(tarnwick::runtime_internal::idle_site_count(), 0u);
}

}  // namespace
