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
#include "selfheal/self_heal.h"

namespace {

enum class Way { Bridge, Overlay, CompiledIn };

// The interrupt the guest sets up before it spins, if any.
enum class Irq {
    None,
    Vblank,     // VBlank interrupts taken by a handler that counts them
    Hblank,     // the same for HBlank, every line
    Timer,      // timer 0 overflowing every 256 cycles, taken
    TimerMuted  // the same overflows flagged in IE and IF with IME off
};

struct Case {
    const char* name;
    Way way;
    bool thumb;
    Irq irq;
    // The link register holds the loop's own address, as when the loop is
    // reached by a call whose return point it is.
    bool link_at_loop = false;
    // A forced-interpretation hook that claims work RAM, as the game's does.
    bool ram_hook = false;
};

int claims_work_ram(uint32_t pc, uint32_t) {
    return pc >= 0x02000000u && pc <= 0x03FFFFFFu ? 1 : 0;
}

void put32(std::vector<uint8_t>& rom, uint32_t off, uint32_t w) {
    if (rom.size() < off + 4) rom.resize(off + 4);
    std::memcpy(rom.data() + off, &w, 4);
}
void put16(std::vector<uint8_t>& rom, uint32_t off, uint16_t h) {
    if (rom.size() < off + 2) rom.resize(off + 2);
    std::memcpy(rom.data() + off, &h, 2);
}

std::vector<uint8_t> guest(bool thumb, Irq irq, bool link_at_loop) {
    std::vector<uint8_t> rom;
    uint32_t at = 0;
    auto a = [&](uint32_t w) { put32(rom, at, w), at += 4; };
    const bool timer = irq == Irq::Timer || irq == Irq::TimerMuted;
    const uint32_t dispstat = irq == Irq::Vblank ? 0x08u : irq == Irq::Hblank ? 0x10u : 0u;
    const uint32_t bit = irq == Irq::Vblank ? 1u : irq == Irq::Hblank ? 2u : 8u;
    if (irq != Irq::None) {
        a(0xE3A00403);             // mov r0, #0x03000000
        a(0xE2800C7F);             // add r0, r0, #0x7F00
        a(0xE28000FC);             // add r0, r0, #0xFC        (the handler's address slot)
        a(0xE59F104C);             // ldr r1, [pc, #0x4C]      (the word at 0x08000060)
        a(0xE5801000);             // str r1, [r0]
        a(0xE3A02301);             // mov r2, #0x04000000
        a(0xE3A03000 | dispstat);  // mov r3, #dispstat
        a(0xE1C230B4);             // strh r3, [r2, #4]        (DISPSTAT interrupt requests)
        a(0xE3A03000 | bit);       // mov r3, #bit
        a(0xE2824C02);             // add r4, r2, #0x200
        a(0xE1C430B0);             // strh r3, [r4]            (IE)
        a(irq == Irq::TimerMuted ? 0xE3A03000 : 0xE3A03001);  // mov r3, #IME
        a(0xE1C430B8);             // strh r3, [r4, #8]        (IME)
        if (timer) {
            a(0xE3A038C0);  // mov r3, #0x00C00000
            a(0xE3833CFF);  // orr r3, r3, #0xFF00
            a(0xE5823100);  // str r3, [r2, #0x100]     (timer 0: reload 0xFF00, interrupt, on)
        }
    }
    a(0xE3A05007);  // mov r5, #7
    a(0xE2856003);  // add r6, r5, #3
    if (!thumb) {
        if (link_at_loop) a(0xE24FE004);  // sub lr, pc, #4          (lr = the b . below)
        a(0xEAFFFFFE);                    // b .
    } else {
        if (link_at_loop) a(0xE28FE006);  // add lr, pc, #6          (lr = the b . below)
        a(0xE28F0001);  // add r0, pc, #1
        a(0xE12FFF10);  // bx r0
        put16(rom, at, 0x2505), at += 2;  // movs r5, #5
        put16(rom, at, 0xE7FE), at += 2;  // b .
    }
    if (irq != Irq::None) {
        at = 0x60;
        a(0x08000064);  // the handler's address
        // The handler: acknowledge the request, count it in IWRAM, return.
        a(0xE3A00301);        // mov r0, #0x04000000
        a(0xE2800C02);        // add r0, r0, #0x200
        a(0xE3A01000 | bit);  // mov r1, #bit
        a(0xE1C010B2);        // strh r1, [r0, #2]        (IF: acknowledge)
        a(0xE3A00403);        // mov r0, #0x03000000
        a(0xE5901000);        // ldr r1, [r0]
        a(0xE2811001);        // add r1, r1, #1
        a(0xE5801000);        // str r1, [r0]
        a(0xE12FFF1E);        // bx lr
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
    uint32_t devices[4] = {};      // beam line and dot, timer 0's count, IF
    uint64_t bridged = 0;          // instructions the bridge ran
    uint64_t skip_ops = 0;         // times the elision skipped ahead
    bool vblank_answered = false;  // the yield test saw the last VBlank start
};

Outcome run(const Case& c, bool elide) {
    const std::vector<uint8_t> rom = guest(c.thumb, c.irq, c.link_at_loop);
    qmtest::HeadlessMachine m;
    m.set_rom(rom);
    std::string error;
    m.load_bios_file(std::string(QM_GUEST_DIR) + "/bios.bin", &error);
    // Both runs start at the same point of the clock: the machine's devices
    // start afresh but the clock runs on from the machine before.
    runtime_set_cycles(0);
    runtime_set_pending_cycles(0);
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
    const uint64_t bridged0 = tarnwick::self_heal_interpreted_insns();
    const uint64_t skip_ops0 = g_idle_confirmed_sites;
    if (c.ram_hook) g_runtime_force_interp_hook = claims_work_ram;
    const bool ok = m.run_frames(12);
    g_runtime_force_interp_hook = nullptr;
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
    o.devices[0] = m.ppu().line;
    o.devices[1] = m.ppu().dot * 4 + m.ppu().dot_cycles;
    o.devices[2] = m.bus().io.timer_counter[0];
    o.devices[3] = m.bus().io.if_reg();
    o.bridged = tarnwick::self_heal_interpreted_insns() - bridged0;
    o.skip_ops = g_idle_confirmed_sites - skip_ops0;
    o.vblank_answered = g_runtime_yielded_vblank_start == g_runtime_vblank_starts;
    return o;
}

// What the guest and the devices can see is the same with and without the
// elision.
void expect_same_outcome(const Outcome& elided, const Outcome& plain) {
    EXPECT_EQ(elided.cycles, plain.cycles);
    EXPECT_EQ(elided.frames, plain.frames);
    EXPECT_EQ(elided.irqs_counted, plain.irqs_counted);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(elided.regs[i], plain.regs[i]) << "register " << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(elided.devices[i], plain.devices[i]) << "device word " << i;
}

class IdleSelfBranch : public ::testing::TestWithParam<Case> {};

TEST_P(IdleSelfBranch, ElisionKeepsCyclesRegistersAndFrames) {
    const Case& c = GetParam();
    const Outcome plain = run(c, false);
    const Outcome elided = run(c, true);
    EXPECT_EQ(plain.skipped, 0u);
    EXPECT_GT(elided.skipped, 0u) << "the branch to itself was not elided";
    expect_same_outcome(elided, plain);
    if (c.irq != Irq::None && c.irq != Irq::TimerMuted) {
        EXPECT_GE(plain.irqs_counted, 10u);
    } else {
        EXPECT_EQ(plain.irqs_counted, 0u);
    }
}

const Case kCases[] = {
    {"bridge_arm", Way::Bridge, false, Irq::None},
    {"bridge_thumb", Way::Bridge, true, Irq::None},
    {"bridge_arm_vblank_irq", Way::Bridge, false, Irq::Vblank},
    {"bridge_thumb_vblank_irq", Way::Bridge, true, Irq::Vblank},
    {"bridge_arm_hblank_irq", Way::Bridge, false, Irq::Hblank},
    {"bridge_thumb_hblank_irq", Way::Bridge, true, Irq::Hblank},
    {"bridge_arm_timer_irq", Way::Bridge, false, Irq::Timer},
    {"bridge_thumb_timer_irq", Way::Bridge, true, Irq::Timer},
    {"bridge_arm_timer_irq_muted", Way::Bridge, false, Irq::TimerMuted},
    {"bridge_thumb_timer_irq_muted", Way::Bridge, true, Irq::TimerMuted},
    {"overlay_arm", Way::Overlay, false, Irq::None},
    {"overlay_thumb", Way::Overlay, true, Irq::None},
    {"overlay_arm_vblank_irq", Way::Overlay, false, Irq::Vblank},
    {"overlay_thumb_vblank_irq", Way::Overlay, true, Irq::Vblank},
    {"overlay_arm_hblank_irq", Way::Overlay, false, Irq::Hblank},
    {"overlay_thumb_hblank_irq", Way::Overlay, true, Irq::Hblank},
    {"overlay_arm_timer_irq", Way::Overlay, false, Irq::Timer},
    {"overlay_thumb_timer_irq", Way::Overlay, true, Irq::Timer},
    {"overlay_arm_timer_irq_muted", Way::Overlay, false, Irq::TimerMuted},
    {"overlay_thumb_timer_irq_muted", Way::Overlay, true, Irq::TimerMuted},
    {"compiled_in_arm", Way::CompiledIn, false, Irq::None},
    {"compiled_in_thumb", Way::CompiledIn, true, Irq::None},
    {"compiled_in_arm_vblank_irq", Way::CompiledIn, false, Irq::Vblank},
    {"compiled_in_thumb_vblank_irq", Way::CompiledIn, true, Irq::Vblank},
    {"compiled_in_arm_hblank_irq", Way::CompiledIn, false, Irq::Hblank},
    {"compiled_in_thumb_hblank_irq", Way::CompiledIn, true, Irq::Hblank},
    {"compiled_in_arm_timer_irq", Way::CompiledIn, false, Irq::Timer},
    {"compiled_in_thumb_timer_irq", Way::CompiledIn, true, Irq::Timer},
    {"compiled_in_arm_timer_irq_muted", Way::CompiledIn, false, Irq::TimerMuted},
    {"compiled_in_thumb_timer_irq_muted", Way::CompiledIn, true, Irq::TimerMuted},
};

// A loop whose address is also the bridge's stop (the link register) has
// not returned there by branching to itself: the bridge spins on in one
// activation, a handful of instructions per frame, and ends it at the
// frame's VBlank, rather than leaving and coming back once per pass.
TEST(IdleSelfBranchOnTheBridge, LinkAtTheLoopSpinsInOneActivation) {
    for (const bool thumb : {false, true}) {
        for (const Irq irq : {Irq::None, Irq::Vblank}) {
            SCOPED_TRACE(std::string(thumb ? "thumb" : "arm") + (irq == Irq::Vblank ? " vblank irq" : ""));
            Case c{"bridge_link_at_loop", Way::Bridge, thumb, irq};
            c.link_at_loop = true;
            const Outcome plain = run(c, false);
            const Outcome elided = run(c, true);
            expect_same_outcome(elided, plain);
            EXPECT_EQ(elided.regs[14] & ~1u, elided.regs[15] & ~1u) << "the link register is not the loop's";
            EXPECT_GT(elided.skipped, 0u);
            EXPECT_LT(elided.bridged, 100u * elided.frames) << "the bridge left the loop once per pass";
            EXPECT_TRUE(elided.vblank_answered);
        }
    }
}

// A forced-interpretation hook that leaves the loop's address alone does not
// stop the passes from spinning on to the next watched line: a handful of
// skips per frame, not one or more per device event, and the same outcome.
TEST(IdleSelfBranchWithAHook, SpinsWhenTheHookLeavesTheLoopAlone) {
    for (const Way way : {Way::Bridge, Way::Overlay, Way::CompiledIn}) {
        for (const bool thumb : {false, true}) {
            SCOPED_TRACE(std::string(way == Way::Bridge ? "bridge" : way == Way::Overlay ? "overlay" : "compiled-in") +
                         (thumb ? " thumb" : " arm"));
            Case c{"ram_hook", way, thumb, Irq::None};
            c.ram_hook = true;
            const Outcome plain = run(c, false);
            const Outcome elided = run(c, true);
            expect_same_outcome(elided, plain);
            EXPECT_GT(elided.skipped, 0u);
            EXPECT_LT(elided.skip_ops, 20u * elided.frames) << "the hook stopped the passes spinning on";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, IdleSelfBranch, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
