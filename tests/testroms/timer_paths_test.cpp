// One guest program that starts, polls and stops timers through I/O, run
// three ways: on the interpreter bridge, one instruction at a time under
// forced interpretation, and as generated fragments. Every way must reach
// its report with the same registers and the same guest time, since all
// three reach memory through the runtime's bus entry points.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "headless_machine.h"
#include "native_runner.h"
#include "runtime/runtime.h"

namespace {

// What the guest had reached when it reported. The cycles field first holds the raw runtime
// counter; run() turns it into time since the start.
struct Report {
    bool seen = false;
    uint32_t r[16] = {};
    uint64_t cycles = 0;
};

Report g_report;

// Copies the registers and the clock inside the call itself, so whatever a path still executes
// before control returns to run() cannot alter them. Any number but 0xFF gets 0 and records
// nothing.
int take_report(uint32_t number, uint32_t) {
    if (number != 0xFF) return 0;
    g_report.seen = true;
    for (int i = 0; i < 16; ++i) g_report.r[i] = g_cpu.R[i];
    g_report.cycles = g_runtime_cycles;
    return 1;
}

enum class Path { Bridge, ForcedStep, Native };

const char* path_name(Path p) {
    switch (p) {
        case Path::Bridge:
            return "bridge";
        case Path::ForcedStep:
            return "forced interpretation";
        default:
            return "generated fragments";
    }
}

// Runs the program on a fresh machine until it reports. The report and the hook are globals, so
// the report is cleared first and the hook is removed at the end.
Report run(const std::vector<uint8_t>& rom, Path path) {
    qmtest::HeadlessMachine m;
    m.set_rom(rom);
    m.boot(false);
    g_report = Report{};
    g_bios_hle_hook = take_report;
    const uint64_t start = g_runtime_cycles;
    std::unique_ptr<NativeRunner> runner;
    if (path == Path::Native) {
        runner = std::make_unique<NativeRunner>(rom.data(), rom.size());
        runner->install();
    }
    // The limit counts forced steps or dispatches, not guest time; a program that never reports
    // ends the loop with seen still false.
    for (uint32_t n = 0; n < 100000 && !g_report.seen; ++n) {
        if (path == Path::ForcedStep) {
            runtime_force_interp_step();
        } else {
            // The pc is read again each time, so a dispatch resumes where the last one stopped.
            runtime_dispatch(g_cpu.R[15]);
        }
    }
    if (runner) {
        runner->uninstall();
        EXPECT_EQ(runner->compile_failures(), 0u) << runner->last_error().substr(0, 2000);
        // Without this check, a native run that entered no fragment could still match the bridge
        // and prove nothing.
        EXPECT_GT(runner->native_entries(), 0u);
    }
    g_bios_hle_hook = nullptr;
    // Only meaningful when seen is true, which callers assert before they compare cycles.
    g_report.cycles -= start;
    return g_report;
}

TEST(TimerPaths, SameRegistersAndCyclesOnEveryPath) {
    std::vector<uint8_t> rom;
    if (!qmtest::read_file_bytes(std::string(QM_GUEST_DIR) + "/timer_poll.bin", &rom)) {
        GTEST_SKIP() << "guest image timer_poll.bin not built (arm-none-eabi tools missing?)";
    }
    const Report bridge = run(rom, Path::Bridge);
    ASSERT_TRUE(bridge.seen) << "the program never reported on the bridge";
    // Together the bounds allow r5 from 200 to 229 and r6 from r5 + 1 to 239: 210 and 215 pass,
    // 210 and 210 do not.
    EXPECT_GE(bridge.r[5], 200u);
    EXPECT_LT(bridge.r[5], 230u);
    EXPECT_GT(bridge.r[6], bridge.r[5]);  // it ran on until the stop
    EXPECT_LT(bridge.r[6], 240u);
    EXPECT_EQ(bridge.r[7] & 0x10, 0x10) << "timer 1 overflowed while running but its flag is missing";
    EXPECT_GT(bridge.r[8], 1u);
    EXPECT_GE(bridge.r[9], 0xFFFCu);  // reloaded after the overflow
    EXPECT_EQ(bridge.r[10] & 0x8000, 0u) << "immediate DMA with repeat kept its enable bit";

    // The ranges above are checked on the bridge alone; equality carries them over to the other
    // paths.
    for (Path p : {Path::ForcedStep, Path::Native}) {
        const Report other = run(rom, p);
        ASSERT_TRUE(other.seen) << "the program never reported under " << path_name(p);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(other.r[i], bridge.r[i]) << "r" << i << " under " << path_name(p);
        }
        EXPECT_EQ(other.cycles, bridge.cycles) << "guest time under " << path_name(p);
    }
}

}  // namespace

namespace {

// A timer interrupt swept across a Thumb BL pair: whichever instruction it
// lands after, the callee runs once, returns to the caller and the caller
// finishes, on every path.
TEST(BlInterrupt, EveryLandingPointAroundAThumbBlPair) {
    std::vector<uint8_t> rom;
    const std::string bios = std::string(QM_GUEST_DIR) + "/bios.bin";
    if (!qmtest::read_file_bytes(std::string(QM_GUEST_DIR) + "/bl_irq.bin", &rom)) {
        GTEST_SKIP() << "guest image bl_irq.bin not built (arm-none-eabi tools missing?)";
    }
    for (Path p : {Path::Bridge, Path::ForcedStep, Path::Native}) {
        // Kept per path over the whole sweep, since only some delays can land between the two
        // halfwords.
        bool between_halves = false;
        for (uint32_t delay = 1; delay <= 48; ++delay) {
            SCOPED_TRACE(std::string(path_name(p)) + ", interrupt after " + std::to_string(delay) + " cycles");
            qmtest::HeadlessMachine m;
            m.set_rom(rom);
            std::string error;
            ASSERT_TRUE(m.load_bios_file(bios, &error)) << error;
            m.boot(false);
            m.set_forced_steps(p == Path::ForcedStep);
            std::unique_ptr<NativeRunner> runner;
            if (p == Path::Native) {
                runner = std::make_unique<NativeRunner>(rom.data(), rom.size());
                runner->install();
            }
            m.bus().write32(0x02000100, delay);
            const bool ran = m.run_frames(2);
            // The assertion below leaves the test at once on failure, so the runner is uninstalled
            // first.
            if (runner) runner->uninstall();
            ASSERT_TRUE(ran) << "the guest stopped reaching VBlank";
            EXPECT_EQ(m.ewram32(0x02000000), 42u) << "the callee did not run";
            EXPECT_EQ(m.ewram32(0x02000004), 0x1234u) << "the caller did not go on after the call";
            EXPECT_EQ(m.ewram32(0x02000008), 1u) << "interrupt handler runs";
            EXPECT_EQ(m.ewram32(0x0200000C), 0x600Du);
            // On an interrupt the CPU saves the address of the next instruction plus 4, so a saved
            // 0x08000106 means that 0x08000102 was still to run.
            const uint32_t interrupted = m.ewram32(0x02000010) - 4;
            EXPECT_EQ(interrupted >> 24, 0x08u) << "no cartridge return address in the interrupt frame";
            if (interrupted == m.ewram32(0x02000014)) between_halves = true;
            EXPECT_EQ(m.ewram32(0x02000018), 0x138u) << "the handler is not called with the BIOS's return address";
            // Stops at the first failing delay, which also skips the remaining paths.
            if (HasFailure()) return;
        }
        EXPECT_TRUE(between_halves) << path_name(p) << ": no delay put the interrupt between the BL halves";
    }
}

}  // namespace
