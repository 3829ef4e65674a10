// Guest behaviour the console takes in its stride and the native edition
// must too, on every path that runs guest code (the interpreter bridge,
// forced interpretation, fragments in the run-time overlay form and in the
// compiled-in form): an undefined instruction, which enters the
// undefined-instruction exception; an exception return that leaves the CPU
// in no mode at all; a repeating HBlank DMA far longer than a line, which
// leaves the CPU the time between its transfers. None yields at a VBlank
// the way a guest in User or System mode does, yet each runs its frames and
// every path ends in the same state after the same guest cycles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "headless_machine.h"
#include "native_runner.h"
#include "runtime/runtime.h"

namespace {

constexpr uint32_t kFrames = 600;
constexpr uint32_t kUndBank = 5;

enum class Path { Bridge, ForcedStep, Overlay, CompiledIn };

const char* path_name(Path p) {
    switch (p) {
        case Path::Bridge:
            return "bridge";
        case Path::ForcedStep:
            return "forced interpretation";
        case Path::Overlay:
            return "overlay form";
        default:
            return "compiled-in form";
    }
}

struct Outcome {
    bool ran = false;
    ArmCpuState cpu{};
    uint64_t cycles = 0;
    uint64_t vblanks = 0;
    uint32_t results[3] = {};
    std::vector<uint8_t> picture;
};

Outcome run(const std::vector<uint8_t>& rom, Path path, uint32_t frames = kFrames) {
    Outcome out;
    qmtest::HeadlessMachine m;
    m.set_rom(rom);
    std::string error;
    EXPECT_TRUE(m.load_bios_file(std::string(QM_GUEST_DIR) + "/bios.bin", &error)) << error;
    m.boot(false);
    m.set_forced_steps(path == Path::ForcedStep);
    std::unique_ptr<NativeRunner> runner;
    if (path == Path::Overlay || path == Path::CompiledIn) {
        runner = std::make_unique<NativeRunner>(
            rom.data(), rom.size(),
            path == Path::Overlay ? armv4t::FragmentForm::Overlay : armv4t::FragmentForm::CompiledIn);
        runner->install();
    }
    const uint64_t start_cycles = g_runtime_cycles;
    const uint64_t start_vblanks = g_runtime_vblank_starts;
    out.ran = m.run_frames(frames);
    if (runner) {
        runner->uninstall();
        EXPECT_EQ(runner->compile_failures(), 0u) << runner->last_error().substr(0, 2000);
        EXPECT_GT(runner->native_entries(), 0u);
    }
    out.cpu = g_cpu;
    out.cycles = g_runtime_cycles - start_cycles;
    out.vblanks = g_runtime_vblank_starts - start_vblanks;
    for (uint32_t i = 0; i < 3; ++i) out.results[i] = m.iwram32(0x03000000 + 4 * i);
    out.picture.assign(m.frame(), m.frame() + 240 * 160 * 3);
    return out;
}

void expect_same(const Outcome& got, const Outcome& want) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(got.cpu.R[i], want.cpu.R[i]) << "r" << i;
    EXPECT_EQ(got.cpu.cpsr, want.cpu.cpsr);
    for (int b = 0; b < 6; ++b) {
        EXPECT_EQ(got.cpu.r13_bank[b], want.cpu.r13_bank[b]) << "banked r13 " << b;
        EXPECT_EQ(got.cpu.r14_bank[b], want.cpu.r14_bank[b]) << "banked r14 " << b;
        EXPECT_EQ(got.cpu.spsr_bank[b], want.cpu.spsr_bank[b]) << "spsr " << b;
    }
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(got.results[i], want.results[i]) << "result word " << i;
    EXPECT_EQ(got.vblanks, want.vblanks);
    EXPECT_EQ(qmtest::frame_mismatches(got.picture.data(), want.picture.data(), 240 * 160), 0u);
}

struct Form {
    const char* name;
    const char* image;
    bool thumb;
};

// Where the instruction that traps lies: the image's only 0xE7F000F0 word,
// or its only 0xEA00 halfword past the header.
uint32_t trap_pc(const std::vector<uint8_t>& rom, bool thumb) {
    const size_t step = thumb ? 2 : 4;
    for (size_t at = 0xC0; at + step <= rom.size(); at += step) {
        uint32_t v = rom[at] | (rom[at + 1] << 8);
        if (!thumb) v |= (uint32_t{rom[at + 2]} << 16) | (uint32_t{rom[at + 3]} << 24);
        if (v == (thumb ? 0xEA00u : 0xE7F000F0u)) return 0x08000000u + static_cast<uint32_t>(at);
    }
    return 0;
}

class UndefinedInstruction : public ::testing::TestWithParam<Form> {};

// The ARM form first passes the same encoding under a condition that fails:
// a one-cycle no-op on every path, so R14_und names the word after the
// second one. The project's BIOS spins at the vector, so the CPU is still in
// Undefined mode with interrupts masked 570 frames later.
TEST_P(UndefinedInstruction, EntersTheExceptionTheSameWayOnEveryPath) {
    const Form& f = GetParam();
    std::vector<uint8_t> rom;
    if (!qmtest::read_file_bytes(std::string(QM_GUEST_DIR) + "/" + f.image, &rom)) {
        GTEST_SKIP() << "guest image " << f.image << " not built (arm-none-eabi tools missing?)";
    }
    const Outcome bridge = run(rom, Path::Bridge);
    ASSERT_TRUE(bridge.ran) << "the bridge did not run its frames";
    EXPECT_EQ(bridge.vblanks, kFrames);
    EXPECT_EQ(bridge.results[0], 30u) << "frames before the trap";
    EXPECT_EQ(bridge.cpu.cpsr & 0xFFu, 0x80u | ARM_MODE_UND) << "Undefined mode, I set, T clear";
    EXPECT_EQ(bridge.cpu.R[15], 0x04u);
    const uint32_t at = trap_pc(rom, f.thumb);
    ASSERT_NE(at, 0u);
    EXPECT_EQ(bridge.cpu.R[14], at + (f.thumb ? 2u : 4u))
        << "R14_und: the instruction after the one that trapped";
    EXPECT_EQ(bridge.cpu.spsr_bank[kUndBank], 0x6000001Fu | (f.thumb ? CPSR_T_BIT : 0u)) << "SPSR_und";
    const uint32_t expected[12] = {0x10101010, 0x21212121, 0x32323232, 0x43434343, 0x54545454, 0x65656565,
                                   0x76767676, 0x87878787, 0x98989898, 0xA9A9A9A9, 0xBABABABA, 0xCBCBCBCB};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(bridge.cpu.R[i], expected[i]) << "r" << i;
    EXPECT_EQ(bridge.cpu.R[12], f.thumb ? (at | 1u) : 0xDCDCDCDCu);
    EXPECT_EQ(bridge.cpu.R[13], 0u) << "R13_und, which nothing set";
    EXPECT_EQ(bridge.cpu.r13_bank[0], 0x03007F00u) << "the System stack pointer, banked away";

    for (Path p : {Path::ForcedStep, Path::Overlay, Path::CompiledIn}) {
        SCOPED_TRACE(path_name(p));
        const Outcome other = run(rom, p);
        ASSERT_TRUE(other.ran) << "the guest did not run its frames";
        expect_same(other, bridge);
        EXPECT_EQ(other.cycles, bridge.cycles) << "guest cycles";
    }
}

INSTANTIATE_TEST_SUITE_P(Guest, UndefinedInstruction,
                         ::testing::Values(Form{"arm", "undefined_arm.bin", false},
                                           Form{"thumb", "undefined_thumb.bin", true}),
                         [](const ::testing::TestParamInfo<Form>& info) {
                             return std::string(info.param.name);
                         });

// An exception return to a saved status with no mode in it leaves the CPU
// in "mode 0", where no VBlank is ever yielded for: the frames still end
// where they should, and every path counts the same passes. (120 frames:
// the loop runs on the interpreter instruction by instruction.)
TEST(NeverYields, ModeZeroRunsItsFramesTheSameWayOnEveryPath) {
    std::vector<uint8_t> rom;
    if (!qmtest::read_file_bytes(std::string(QM_GUEST_DIR) + "/mode_zero.bin", &rom)) {
        GTEST_SKIP() << "guest image mode_zero.bin not built (arm-none-eabi tools missing?)";
    }
    constexpr uint32_t kModeZeroFrames = 120;
    const Outcome bridge = run(rom, Path::Bridge, kModeZeroFrames);
    ASSERT_TRUE(bridge.ran) << "the bridge did not run its frames";
    EXPECT_EQ(bridge.vblanks, kModeZeroFrames);
    EXPECT_EQ(bridge.cpu.cpsr & CPSR_MODE_MASK, 0u);
    EXPECT_GT(bridge.results[2], 10000u) << "passes in mode 0";
    for (Path p : {Path::ForcedStep, Path::Overlay, Path::CompiledIn}) {
        SCOPED_TRACE(path_name(p));
        const Outcome other = run(rom, p, kModeZeroFrames);
        ASSERT_TRUE(other.ran) << "the guest did not run its frames";
        expect_same(other, bridge);
        EXPECT_EQ(other.cycles, bridge.cycles) << "guest cycles";
    }
}

// The DMA takes some 41 lines per transfer and starts again at the first
// HBlank after each, in the visible lines only: the machine runs its frames
// at the console's rate (a frame is still 280,896 cycles), and the CPU runs
// through VBlank and between transfers.
TEST(LongDma, RepeatingHBlankTransferLetsTimeGoOnOnEveryPath) {
    std::vector<uint8_t> rom;
    if (!qmtest::read_file_bytes(std::string(QM_GUEST_DIR) + "/dma_livelock.bin", &rom)) {
        GTEST_SKIP() << "guest image dma_livelock.bin not built (arm-none-eabi tools missing?)";
    }
    const Outcome bridge = run(rom, Path::Bridge);
    ASSERT_TRUE(bridge.ran) << "the bridge did not run its frames";
    EXPECT_EQ(bridge.vblanks, kFrames);
    // Devices and CPU share one clock: 600 frames are 600 frames of cycles,
    // give or take the transfer under way at the end.
    EXPECT_GE(bridge.cycles, uint64_t{kFrames - 1} * 280896u);
    EXPECT_LE(bridge.cycles, uint64_t{kFrames} * 280896u + 60000u);
    // The 68 lines of VBlank alone give the loop thousands of passes a
    // frame; the visible lines, four transfers, far fewer.
    EXPECT_GT(bridge.results[0], kFrames * 2000u) << "main-loop passes";
    EXPECT_LT(bridge.results[0], kFrames * 30000u) << "main-loop passes";
    for (Path p : {Path::ForcedStep, Path::Overlay, Path::CompiledIn}) {
        SCOPED_TRACE(path_name(p));
        const Outcome other = run(rom, p);
        ASSERT_TRUE(other.ran) << "the guest did not run its frames";
        expect_same(other, bridge);
        EXPECT_EQ(other.cycles, bridge.cycles) << "guest cycles";
    }
}

}  // namespace
