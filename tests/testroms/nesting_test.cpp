// Guest control flow that nests without end: a BL recursion a million deep,
// an interrupt handler that goes back to the main loop in System mode, and a
// handler that never returns and is interrupted again. Each runs 600 frames
// on the interpreter bridge and as native code, and every way ends with the
// same registers, the same results and the same picture, without exhausting
// the native stack. Built twice: with the program translated into
// compiled-in fragments at build time (QM_NESTING_COMPILED_IN), and with it
// compiled at run time in the overlay form with libtcc.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "headless_machine.h"
#include "runtime/runtime.h"
#ifndef QM_NESTING_COMPILED_IN
#include "native_runner.h"
#endif

namespace {

constexpr uint32_t kFrames = 600;

struct Outcome {
    bool ran = false;
    ArmCpuState cpu{};
    uint32_t results[5] = {};
    std::vector<uint8_t> picture;
    uint64_t unwinds = 0;
    uint64_t leaves = 0;
};

#ifdef QM_NESTING_COMPILED_IN
int bridge_everything(uint32_t, uint32_t) { return 1; }
#endif

Outcome run(uint32_t behaviour, bool native) {
    Outcome out;
    qmtest::HeadlessMachine m;
    std::string error;
    if (!m.load_rom_file(std::string(QM_GUEST_DIR) + "/nesting.bin", &error) ||
        !m.load_bios_file(std::string(QM_GUEST_DIR) + "/bios.bin", &error)) {
        return out;
    }
    m.boot(false);
    m.bus().write32(0x02000100, behaviour);
    const uint64_t unwinds = g_runtime_nesting_unwinds;
    const uint64_t leaves = g_runtime_handler_leaves;
#ifdef QM_NESTING_COMPILED_IN
    // The translated fragments are always found first; the bridge runs the
    // same program only when every pc is handed to it.
    if (!native) g_runtime_force_interp_hook = bridge_everything;
#else
    std::unique_ptr<NativeRunner> runner;
    if (native) {
        runner = std::make_unique<NativeRunner>(m.bus().rom, m.bus().rom_size);
        runner->install();
    }
#endif
    out.ran = m.run_frames(kFrames);
    g_runtime_force_interp_hook = nullptr;
#ifndef QM_NESTING_COMPILED_IN
    if (runner) {
        runner->uninstall();
        EXPECT_EQ(runner->compile_failures(), 0u) << runner->last_error().substr(0, 2000);
        EXPECT_GT(runner->native_entries(), 0u);
    }
#endif
    out.cpu = g_cpu;
    for (uint32_t i = 0; i < 5; ++i) out.results[i] = m.iwram32(0x03000000 + 4 * i);
    out.picture.assign(m.frame(), m.frame() + 240 * 160 * 3);
    out.unwinds = g_runtime_nesting_unwinds - unwinds;
    out.leaves = g_runtime_handler_leaves - leaves;
    return out;
}

struct Behaviour {
    const char* name;
    uint32_t number;
};

class Nesting : public ::testing::TestWithParam<Behaviour> {};

TEST_P(Nesting, SameEndOnTheBridgeAndAsNativeCode) {
    std::vector<uint8_t> image;
    if (!qmtest::read_file_bytes(std::string(QM_GUEST_DIR) + "/nesting.bin", &image)) {
        GTEST_SKIP() << "guest image nesting.bin not built (arm-none-eabi tools missing?)";
    }
    const Behaviour& b = GetParam();
    const Outcome bridge = run(b.number, false);
    ASSERT_TRUE(bridge.ran) << "the guest stopped reaching VBlank on the bridge";
    const Outcome native = run(b.number, true);
    ASSERT_TRUE(native.ran) << "the guest stopped reaching VBlank as native code";

    // The guest did what it was written to do.
    EXPECT_EQ(bridge.results[4], b.number);
    EXPECT_GE(bridge.results[0], b.number == 0 ? kFrames / 2 : kFrames - 40) << "frames the guest counted";
    if (b.number == 0) {
        EXPECT_EQ(bridge.results[1], 1000000u) << "recursion depth";
    } else {
        EXPECT_GE(bridge.results[3], kFrames - 40) << "interrupt handler entries";
        EXPECT_GT(bridge.results[2], 1000u) << "main loop passes";
    }
    // Native code unwound where the native stack would have run out; the
    // bridge nests nothing for a guest call.
    if (b.number == 0) {
        EXPECT_GE(native.unwinds, 1000000u / RUNTIME_CALL_DEPTH_LIMIT / 2);
    } else {
        EXPECT_GE(native.leaves, kFrames - 40);
        EXPECT_EQ(native.leaves, bridge.leaves);
    }

    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(native.results[i], bridge.results[i]) << "result word " << i;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(native.cpu.R[i], bridge.cpu.R[i]) << "r" << i;
    EXPECT_EQ(native.cpu.cpsr, bridge.cpu.cpsr);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(native.cpu.r13_bank[i], bridge.cpu.r13_bank[i]) << "banked r13 " << i;
        EXPECT_EQ(native.cpu.spsr_bank[i], bridge.cpu.spsr_bank[i]) << "spsr " << i;
    }
    EXPECT_EQ(qmtest::frame_mismatches(native.picture.data(), bridge.picture.data(), 240 * 160), 0u);
}

INSTANTIATE_TEST_SUITE_P(Guest, Nesting,
                         ::testing::Values(Behaviour{"recursion_a_million_deep", 0},
                                           Behaviour{"handler_back_to_main_loop", 1},
                                           Behaviour{"handler_never_returns", 2}),
                         [](const ::testing::TestParamInfo<Behaviour>& info) { return info.param.name; });

}  // namespace

#ifndef QM_NESTING_COMPILED_IN
namespace {

// Public ROMs whose interrupt handlers leave without returning to the code
// they interrupted (BL_IRQ_R14 switches to System mode inside the handler,
// IRQ_sub returns through 0x138 into a second interrupt) or that branch
// without end between functions: each runs its frames on every path without
// a crash, an abort or a stall. Their verdicts are the cycle model's affair.
const char* const kLeavingRoms[] = {
    "alyosha-gba-tests/irq/BL_1.gba",
    "alyosha-gba-tests/irq/BL_IRQ.gba",
    "alyosha-gba-tests/irq/BL_IRQ_2.gba",
    "alyosha-gba-tests/irq/BL_IRQ_3.gba",
    "alyosha-gba-tests/irq/BL_IRQ_R14.gba",
    "alyosha-gba-tests/irq/IE.gba",
    "alyosha-gba-tests/irq/IF.gba",
    "alyosha-gba-tests/irq/IF_Timer.gba",
    "alyosha-gba-tests/irq/IRQ_sub.gba",
    "alyosha-gba-tests/irq/IRQ_sub_2.gba",
    "alyosha-gba-tests/irq/IRQ_sub_2_slow.gba",
    "alyosha-gba-tests/irq/IRQ_sub_slow.gba",
    "alyosha-gba-tests/irq/halt_pc.gba",
    "alyosha-gba-tests/irq/halt_pc_2.gba",
    "alyosha-gba-tests/irq/halt_pc_3.gba",
    "alyosha-gba-tests/irq/halt_pc_4.gba",
    "alyosha-gba-tests/prefetcher/bounday_test_1.gba",
    "alyosha-gba-tests/prefetcher/prefetcher_boundary_1.gba",
    "alyosha-gba-tests/prefetcher/prefetcher_boundary_2.gba",
    "alyosha-gba-tests/prefetcher/prefetcher_boundary_3.gba",
    "alyosha-gba-tests/prefetcher/prefetcher_boundary_4.gba",
    "alyosha-gba-tests/prefetcher/prefetcher_branch_thumb.gba",
    "alyosha-gba-tests/prefetcher/prefetcher_branch_thumb_2.gba",
    "alyosha-gba-tests/prefetcher/prefetcher_branch_thumb_3.gba",
    "alyosha-gba-tests/prefetcher/prefetcher_branch_thumb_4.gba",
    "alyosha-gba-tests/prefetcher/prefetcher_branch_thumb_5.gba",
    "alyosha-gba-tests/prefetcher/prefetcher_branch_thumb_6.gba",
    "alyosha-gba-tests/prefetcher/prefetcher_branch_thumb_arm.gba",
    "alyosha-gba-tests/prefetcher/prefetcher_branch_thumb_arm_3.gba",
    "alyosha-gba-tests/prefetcher/prefetcher_branch_thumb_arm_4.gba",
    "alyosha-gba-tests/prefetcher/prefetcher_dma.gba",
    "alyosha-gba-tests/prefetcher/prefetcher_full_arm.gba",
    "alyosha-gba-tests/prefetcher/prefetcher_full_arm_2.gba",
    "alyosha-gba-tests/prefetcher/prefetcher_full_thumb.gba",
    "nba-hw-test/ppu/ram-access-timing/ram-access-timing.gba",
    "nba-hw-test/ppu/status-irq-dma/status-irq-dma.gba",
};

constexpr uint32_t kRomFrames = 300;

std::string rom_test_name(const char* path) {
    std::string name = std::strrchr(path, '/') + 1;
    name = name.substr(0, name.find('.'));
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class LeavingRom : public ::testing::TestWithParam<const char*> {};

TEST_P(LeavingRom, RunsItsFramesOnEveryPath) {
    const std::string path = std::string(QM_SHARED_DIR) + "/testroms/" + GetParam();
    std::vector<uint8_t> rom;
    if (!qmtest::read_file_bytes(path, &rom)) GTEST_SKIP() << "public test ROMs not present: " << path;
    enum class Path { Bridge, ForcedStep, Overlay, CompiledIn };
    for (Path p : {Path::Bridge, Path::ForcedStep, Path::Overlay, Path::CompiledIn}) {
        SCOPED_TRACE(p == Path::Bridge       ? "bridge"
                     : p == Path::ForcedStep ? "forced interpretation"
                     : p == Path::Overlay    ? "overlay form"
                                             : "compiled-in form");
        qmtest::HeadlessMachine m;
        m.set_rom(rom);
        std::string error;
        ASSERT_TRUE(m.load_bios_file(std::string(QM_GUEST_DIR) + "/bios.bin", &error)) << error;
        m.boot(false);
        m.set_forced_steps(p == Path::ForcedStep);
        std::unique_ptr<NativeRunner> runner;
        if (p == Path::Overlay || p == Path::CompiledIn) {
            runner = std::make_unique<NativeRunner>(
                rom.data(), rom.size(),
                p == Path::Overlay ? armv4t::FragmentForm::Overlay : armv4t::FragmentForm::CompiledIn);
            runner->install();
        }
        EXPECT_TRUE(m.run_frames(kRomFrames)) << "the guest stopped reaching VBlank";
        if (runner) {
            runner->uninstall();
            EXPECT_EQ(runner->compile_failures(), 0u) << runner->last_error().substr(0, 2000);
        }
        EXPECT_EQ(g_irq_nest_depth, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Public, LeavingRom, ::testing::ValuesIn(kLeavingRoms),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return rom_test_name(info.param);
                         });

}  // namespace
#endif
