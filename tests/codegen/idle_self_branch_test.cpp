// A guest that ends in a branch to itself, run on the interpreter bridge and
// as native fragments in both forms, with and without the idle elision: the
// elision must skip passes (the fast path) and leave the guest cycles,
// registers and frames exactly as running every pass does.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "headless_machine.h"
#include "native_runner.h"
#include "runtime/runtime.h"

namespace {

enum class Way { Bridge, Overlay, CompiledIn };

struct Case {
    const char* name;
    Way way;
    bool thumb;
    bool vblank_irq;  // VBlank interrupts on with a handler that counts them
};

void put32(std::vector<uint8_t>& rom, uint32_t off, uint32_t w) {
    if (rom.size() < off + 4) rom.resize(off + 4);
    std::memcpy(rom.data() + off, &w, 4);
}
void put16(std::vector<uint8_t>& rom, uint32_t off, uint16_t h) {
    if (rom.size() < off + 2) rom.resize(off + 2);
    std::memcpy(rom.data() + off, &h, 2);
}

std::vector<uint8_t> guest(bool thumb, bool vblank_irq) {
    std::vector<uint8_t> rom;
    uint32_t at = 0;
    auto a = [&](uint32_t w) { put32(rom, at, w), at += 4; };
    if (vblank_irq) {
        a(0xE3A00403);  // mov r0, #0x03000000
        a(0xE2800C7F);  // add r0, r0, #0x7F00
        a(0xE28000FC);  // add r0, r0, #0xFC        (the handler's address slot)
        a(0xE59F1030);  // ldr r1, [pc, #0x30]      (the word at 0x08000044)
        a(0xE5801000);  // str r1, [r0]
        a(0xE3A02301);  // mov r2, #0x04000000
        a(0xE3A03008);  // mov r3, #8
        a(0xE1C230B4);  // strh r3, [r2, #4]        (VBlank interrupt request)
        a(0xE3A03001);  // mov r3, #1
        a(0xE2824C02);  // add r4, r2, #0x200
        a(0xE1C430B0);  // strh r3, [r4]            (IE = VBlank)
        a(0xE1C430B8);  // strh r3, [r4, #8]        (IME = 1)
    }
    a(0xE3A05007);  // mov r5, #7
    a(0xE2856003);  // add r6, r5, #3
    if (!thumb) {
        a(0xEAFFFFFE);  // b .
    } else {
        a(0xE28F0001);  // add r0, pc, #1
        a(0xE12FFF10);  // bx r0
        put16(rom, at, 0x2505), at += 2;  // movs r5, #5
        put16(rom, at, 0xE7FE), at += 2;  // b .
    }
    if (vblank_irq) {
        at = 0x44;
        a(0x08000048);  // the handler's address
        // The handler: acknowledge VBlank, count it in IWRAM, return.
        a(0xE3A00301);  // mov r0, #0x04000000
        a(0xE2800C02);  // add r0, r0, #0x200
        a(0xE3A01001);  // mov r1, #1
        a(0xE1C010B2);  // strh r1, [r0, #2]        (IF: acknowledge)
        a(0xE3A00403);  // mov r0, #0x03000000
        a(0xE5901000);  // ldr r1, [r0]
        a(0xE2811001);  // add r1, r1, #1
        a(0xE5801000);  // str r1, [r0]
        a(0xE12FFF1E);  // bx lr
    }
    rom.resize(0x200);
    return rom;
}

struct Outcome {
    uint64_t cycles = 0;
    uint32_t regs[17] = {};
    uint64_t frames = 0;
    uint32_t irqs_counted = 0;
    uint64_t skipped = 0;
};

Outcome run(const Case& c, bool elide) {
    const std::vector<uint8_t> rom = guest(c.thumb, c.vblank_irq);
    qmtest::HeadlessMachine m;
    m.set_rom(rom);
    std::string error;
    m.load_bios_file(std::string(QM_GUEST_DIR) + "/bios.bin", &error);
    // Both runs start at the same point of the clock: the machine's devices
    // start afresh but the clock runs on from the machine before.
    g_runtime_cycles = 0;
    g_pending_cycles = 0;
    m.boot(true);
    std::unique_ptr<NativeRunner> runner;
    if (c.way != Way::Bridge) {
        runner = std::make_unique<NativeRunner>(
            rom.data(), rom.size(),
            c.way == Way::Overlay ? armv4t::FragmentForm::Overlay : armv4t::FragmentForm::CompiledIn);
        runner->install();
    }
    const uint8_t saved = g_idle_elision_on;
    g_idle_elision_on = elide ? 1 : 0;
    const uint64_t cycles0 = g_runtime_cycles;
    const uint64_t skipped0 = g_idle_skipped_cycles;
    const bool ok = m.run_frames(12);
    g_idle_elision_on = saved;
    if (runner) runner->uninstall();
    EXPECT_TRUE(ok);
    Outcome o;
    o.cycles = g_runtime_cycles - cycles0;
    for (int i = 0; i < 16; ++i) o.regs[i] = g_cpu.R[i];
    o.regs[16] = g_cpu.cpsr;
    o.frames = m.frames_run();
    o.irqs_counted = m.iwram32(0x03000000);
    o.skipped = g_idle_skipped_cycles - skipped0;
    return o;
}

class IdleSelfBranch : public ::testing::TestWithParam<Case> {};

TEST_P(IdleSelfBranch, ElisionKeepsCyclesRegistersAndFrames) {
    const Case& c = GetParam();
    const Outcome plain = run(c, false);
    const Outcome elided = run(c, true);
    EXPECT_EQ(plain.skipped, 0u);
    EXPECT_GT(elided.skipped, 0u) << "the branch to itself was not elided";
    EXPECT_EQ(elided.cycles, plain.cycles);
    EXPECT_EQ(elided.frames, plain.frames);
    EXPECT_EQ(elided.irqs_counted, plain.irqs_counted);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(elided.regs[i], plain.regs[i]) << "register " << i;
    if (c.vblank_irq) {
        EXPECT_GE(plain.irqs_counted, 10u);
    }
}

const Case kCases[] = {
    {"bridge_arm", Way::Bridge, false, false},
    {"bridge_thumb", Way::Bridge, true, false},
    {"bridge_arm_vblank_irq", Way::Bridge, false, true},
    {"bridge_thumb_vblank_irq", Way::Bridge, true, true},
    {"overlay_arm", Way::Overlay, false, false},
    {"overlay_thumb", Way::Overlay, true, false},
    {"overlay_arm_vblank_irq", Way::Overlay, false, true},
    {"overlay_thumb_vblank_irq", Way::Overlay, true, true},
    {"compiled_in_arm", Way::CompiledIn, false, false},
    {"compiled_in_thumb", Way::CompiledIn, true, false},
    {"compiled_in_arm_vblank_irq", Way::CompiledIn, false, true},
    {"compiled_in_thumb_vblank_irq", Way::CompiledIn, true, true},
};

INSTANTIATE_TEST_SUITE_P(Ways, IdleSelfBranch, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
