// Dispatch misses and the interpreter bridge over a real machine bus with
// empty dispatch tables, so every guest pc is a miss. Guest code is placed
// as raw words in IWRAM.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "gba/bios.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/overlay_runtime_arm.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"
#include "selfheal/mod_hooks.h"
#include "selfheal/self_heal.h"

namespace {

constexpr uint32_t kCode = 0x03000100;
constexpr uint32_t kReturn = 0x03000800;

uint32_t g_swi_number = 0;
uint32_t g_swi_r15 = 0;

int record_swi(uint32_t number, uint32_t) {
    g_swi_number = number;
    g_swi_r15 = g_cpu.R[15];
    return 1;
}

class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = std::make_unique<gba::GbaBus>();
        tarnwick::set_active_bus(bus_.get());
        runtime_init(bus_.get());
        tarnwick::self_heal_reset();
        std::memset(&g_cpu, 0, sizeof g_cpu);
        g_cpu.cpsr = ARM_MODE_SYS;
        g_cpu.R[13] = 0x03007F00;
        g_cpu.R[14] = kReturn;
        g_bios_hle_hook = record_swi;
    }
    void TearDown() override {
        g_bios_hle_hook = nullptr;
        runtime_shutdown();
        tarnwick::set_active_bus(nullptr);
    }
    void arm(uint32_t addr, std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) {
            bus_->write32(addr, w);
            addr += 4;
        }
    }
    void thumb(uint32_t addr, std::initializer_list<uint16_t> halves) {
        for (uint16_t h : halves) {
            bus_->write16(addr, h);
            addr += 2;
        }
    }
    // Bridges the code at kCode as runtime_irq does a handler that
    // interrupted System-mode code spinning at kReturn: IRQ mode with
    // interrupts masked, one nesting level. Returns the bridge's result and
    // how many exception returns it counted.
    std::pair<int, uint32_t> run_as_irq_handler() {
        arm(kReturn, {0xEAFFFFFE});  // b .
        g_cpu.spsr_bank[2] = ARM_MODE_SYS;
        g_cpu.r13_bank[0] = 0x03007F00;
        g_cpu.cpsr = 0x92;  // IRQ mode, interrupts masked
        g_cpu.R[13] = 0x03007FA0;
        g_cpu.R[14] = kReturn + 4;
        g_irq_nest_depth = 1;
        g_irq_iret_depth = 0;
        const int r = runtime_bridge_interpret(kCode, 0, 0, 0);
        const uint32_t iret = g_irq_iret_depth;
        g_irq_nest_depth = 0;
        g_irq_iret_depth = 0;
        return {r, iret};
    }
    std::unique_ptr<gba::GbaBus> bus_;
};

TEST_F(Bridge, ThumbMissAtTopLevelRunsToLinkRegister) {
    thumb(kCode, {0x2005, 0x3001, 0x4770});  // movs r0,#5; adds r0,#1; bx lr
    g_cpu.cpsr |= CPSR_T_BIT;
    g_cpu.R[14] = kReturn | 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(runtime_dispatch_miss(kCode | 1), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_cpu.R[0], 6u);
    EXPECT_EQ(g_cpu.R[15], kReturn);
    EXPECT_TRUE(g_cpu.cpsr & CPSR_T_BIT);
    ASSERT_EQ(tarnwick::g_misses.count(kCode), 1u);
    EXPECT_TRUE(tarnwick::g_misses[kCode].thumb);
    EXPECT_EQ(tarnwick::g_misses[kCode].bridged, 1u);
    EXPECT_TRUE(tarnwick::g_misses[kCode].toplevel_logged);
    EXPECT_EQ(tarnwick::self_heal_interpreted_insns(), 3u);

    g_cpu.cpsr |= CPSR_T_BIT;
    g_cpu.R[14] = kReturn | 1;
    EXPECT_EQ(runtime_dispatch_miss(kCode | 1), 1);
    EXPECT_EQ(tarnwick::g_misses[kCode].bridged, 2u);
    EXPECT_EQ(tarnwick::self_heal_distinct_misses(), 1u);
}

TEST_F(Bridge, CalledFunctionReturnsToCallerAndPopsOneFrame) {
    arm(kCode, {0xE3A01007, 0xE12FFF1E});  // mov r1,#7; bx lr
    runtime_call_push_return(0x03000900);
    runtime_call_push_return(kReturn);
    g_cpu.R[14] = kReturn;
    EXPECT_EQ(runtime_dispatch_miss(kCode), 1);
    EXPECT_EQ(g_cpu.R[1], 7u);
    EXPECT_EQ(g_cpu.R[15], kReturn);
    EXPECT_EQ(runtime_call_stack_depth(), 1u);
    EXPECT_EQ(runtime_call_stack_data()[0], 0x03000900u);
    EXPECT_FALSE(tarnwick::g_misses[kCode].toplevel_logged);  // not a top-level entry
}

TEST_F(Bridge, SwiGoesToTheRuntimeWithPcPastIt) {
    arm(kCode, {0xEF050000, 0xE12FFF1E});  // swi 0x50000; bx lr
    EXPECT_EQ(runtime_dispatch_miss(kCode), 1);
    EXPECT_EQ(g_swi_number, 5u);
    EXPECT_EQ(g_swi_r15, kCode + 4);
    EXPECT_EQ(g_cpu.R[15], kReturn);

    thumb(0x03000200, {0xDF0B, 0x4770});  // swi 0x0B; bx lr
    g_cpu.cpsr |= CPSR_T_BIT;
    EXPECT_EQ(runtime_bridge_interpret(0x03000201, 1, kReturn, 0), 1);
    EXPECT_EQ(g_swi_number, 0x0Bu);
    EXPECT_EQ(g_swi_r15, 0x03000202u);
}

// An interrupt handler bridged from runtime_irq, returning into code that has
// no fragment either (a spin loop here): the bridge hands control back at the
// handler's exception return instead of running the interrupted code inside
// the handler's activation.
TEST_F(Bridge, InterruptHandlerEndsAtItsExceptionReturn) {
    arm(kCode, {0xE3A00042, 0xE25EF004});  // mov r0,#0x42; subs pc, lr, #4
    const auto [r, iret] = run_as_irq_handler();
    EXPECT_EQ(r, 1);
    EXPECT_EQ(iret, 1u);
    EXPECT_EQ(g_cpu.R[0], 0x42u);
    EXPECT_EQ(g_cpu.R[15], kReturn);
    EXPECT_EQ(g_cpu.cpsr & CPSR_MODE_MASK, uint32_t(ARM_MODE_SYS));
    EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
    EXPECT_EQ(tarnwick::self_heal_interpreted_insns(), 2u);
}

// A handler that rewrites its status from an SPSR holding IRQ mode (the
// test-form copy with destination r15) is still running: only the return
// that leaves IRQ mode ends it, in the bridge and for runtime_irq alike.
TEST_F(Bridge, StatusWriteThatStaysInIrqModeDoesNotEndTheHandler) {
    arm(kCode, {
                   0xE14F1000,  // mrs r1, spsr
                   0xE369F092,  // msr spsr_fc, #0x92 (IRQ mode)
                   0xE330F000,  // teqp r0, #0: cpsr = spsr, still IRQ mode
                   0xE169F001,  // msr spsr_fc, r1
                   0xE3A00042,  // mov r0, #0x42
                   0xE25EF004,  // subs pc, lr, #4
               });
    const auto [r, iret] = run_as_irq_handler();
    EXPECT_EQ(r, 1);
    EXPECT_EQ(iret, 1u);
    EXPECT_EQ(g_cpu.R[0], 0x42u) << "the handler was cut short at its status write";
    EXPECT_EQ(g_cpu.R[15], kReturn);
    EXPECT_EQ(g_cpu.cpsr & CPSR_MODE_MASK, uint32_t(ARM_MODE_SYS));
    EXPECT_EQ(tarnwick::self_heal_interpreted_insns(), 6u);
}

// The same handler reached the way a game reaches it: a pending interrupt
// taken by runtime_tick, the vector code bridged from runtime_irq. The
// interrupted code gets control back once, after the whole handler.
TEST_F(Bridge, StatusWriteInAHandlerTakenByTheTick) {
    gba::GbaBios bios;
    // The handler above, acknowledging the request first: mov r2, #0x04000000;
    // add r2, r2, #0x200; mov r3, #1; strh r3, [r2, #2].
    const uint32_t handler[] = {0xE3A02301, 0xE2822C02, 0xE3A03001, 0xE1C230B2, 0xE14F1000,
                                0xE369F092, 0xE330F000, 0xE169F001, 0xE3A00042, 0xE25EF004};
    for (uint32_t i = 0; i < 10; ++i) std::memcpy(bios.data + 0x18 + 4 * i, &handler[i], 4);
    bios.loaded = true;
    bus_->bios = &bios;
    gba::GbaPpu ppu;
    tarnwick::set_active_ppu(&ppu);
    arm(kReturn, {0xEAFFFFFE});  // b .
    g_cpu.cpsr = ARM_MODE_SYS;
    g_cpu.R[15] = kReturn;
    g_cpu.R[0] = 7;
    g_cpu.r13_bank[2] = 0x03007FA0;
    bus_->io.write16(0x200, 0x0001);  // IE: VBlank
    bus_->io.write16(0x208, 1);       // IME
    bus_->io.request_irq(0x0001);
    runtime_tick(1);
    tarnwick::set_active_ppu(nullptr);
    bus_->bios = nullptr;
    EXPECT_EQ(g_runtime_irq_entries, 1u);
    EXPECT_EQ(g_irq_nest_depth, 0u);
    EXPECT_EQ(g_cpu.R[15], kReturn);
    EXPECT_EQ(g_cpu.cpsr & CPSR_MODE_MASK, uint32_t(ARM_MODE_SYS));
    EXPECT_EQ(g_cpu.R[0], 7u);  // restored by the interrupt exit
    EXPECT_EQ(g_cpu.r14_bank[2], kReturn + 4);
    EXPECT_EQ(bus_->io.if_reg(), 0u);
    EXPECT_EQ(tarnwick::self_heal_interpreted_insns(), 10u) << "the handler did not run to its return";
}

// A request made takeable in the middle of straight-line code, by a store to
// IME or by clearing the I bit, is taken right after that instruction; a
// store to the halt register ends the bridge right after it. The handler in
// the BIOS copies r0 (the adds counted so far) into r5.
TEST_F(Bridge, InterruptAndHaltWritesTakeEffectAtTheNextInstruction) {
    gba::GbaBios bios;
    const uint32_t handler[] = {
        0xE1A05000,  // mov r5, r0
        0xE3A06301,  // mov r6, #0x04000000
        0xE2866C02,  // add r6, r6, #0x200
        0xE3A07001,  // mov r7, #1
        0xE1C670B2,  // strh r7, [r6, #2]: acknowledge
        0xE25EF004,  // subs pc, lr, #4
    };
    for (uint32_t i = 0; i < 6; ++i) std::memcpy(bios.data + 0x18 + 4 * i, &handler[i], 4);
    bios.loaded = true;
    gba::GbaPpu ppu;
    struct Case {
        const char* name;
        uint32_t enabling;  // the instruction after the first add
        bool ime;           // IME set before, with the I bit set
        uint32_t ie;
        uint32_t want_r5;  // 0xFF: no interrupt taken
        uint32_t want_stop;
    };
    const uint32_t after = kCode + 5 * 4;  // the instruction after the enabling one
    const Case cases[] = {
        {"IME store", 0xE1C230B8 /* strh r3, [r2, #8] */, false, 1, 2, kReturn},
        {"I bit cleared", 0xE321F01F /* msr cpsr_c, #0x1F */, true, 1, 2, kReturn},
        {"flags only", 0xE3500000 /* cmp r0, #0 */, true, 1, 0xFF, kReturn},
        {"halt", 0xE5C23101 /* strb r3, [r2, #0x101] */, false, 0, 0xFF, after},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) {  // a fresh machine for each case
            TearDown();
            SetUp();
        }
        bus_->bios = &bios;
        tarnwick::set_active_ppu(&ppu);
        arm(kCode, {
                       0xE3A02301,  // mov r2, #0x04000000
                       0xE2822C02,  // add r2, r2, #0x200
                       0xE3A03001,  // mov r3, #1
                       0xE2800001,  // add r0, r0, #1
                       c.enabling,
                       0xE2800001,  // add r0, r0, #1
                       0xE2800001,  // add r0, r0, #1
                       0xE12FFF1E,  // bx lr
                   });
        // r0 counts from 1: it is 2 at the enabling instruction, 4 at the end.
        g_cpu.R[0] = 1;
        g_cpu.R[5] = 0xFF;
        g_cpu.cpsr = ARM_MODE_SYS | (c.ime ? CPSR_I_BIT : 0u);
        g_cpu.r13_bank[2] = 0x03007FA0;
        bus_->io.write16(0x200, static_cast<uint16_t>(c.ie));
        bus_->io.write16(0x208, c.ime ? 1 : 0);
        bus_->io.request_irq(0x0001);
        EXPECT_EQ(runtime_bridge_interpret(kCode, 0, kReturn, 0), 1);
        EXPECT_EQ(g_cpu.R[5], c.want_r5);
        EXPECT_EQ(g_cpu.R[15], c.want_stop);
        EXPECT_EQ(g_cpu.R[0], c.want_stop == kReturn ? 4u : 2u);
        tarnwick::set_active_ppu(nullptr);
        bus_->bios = nullptr;
    }
}

// BX from Thumb to an address with bit 1 set and bit 0 clear: ARM state at a
// pc that is not word-aligned. The console fetches the word below it.
TEST_F(Bridge, ArmCodeAtAHalfwordAlignedPcRunsFromTheWordBelow) {
    thumb(kCode, {0x4700});                   // bx r0
    arm(kCode + 0x20, {0xE3A01007, 0xE12FFF1E});  // mov r1, #7; bx lr
    g_cpu.cpsr |= CPSR_T_BIT;
    g_cpu.R[0] = kCode + 0x22;
    EXPECT_EQ(runtime_bridge_interpret(kCode | 1, 1, kReturn, 0), 1);
    EXPECT_EQ(g_cpu.R[1], 7u);
    EXPECT_EQ(g_cpu.R[15], kReturn);
    EXPECT_FALSE(g_cpu.cpsr & CPSR_T_BIT);
}

TEST_F(Bridge, ExplicitCapReturnsZero) {
    arm(kCode, {0xEAFFFFFE});  // b .
    EXPECT_EQ(runtime_bridge_interpret(kCode, 0, kReturn, 10), 0);
    EXPECT_EQ(g_cpu.R[15], kCode);
    EXPECT_EQ(tarnwick::self_heal_interpreted_insns(), 0u);  // a capped run is not counted
}

// Runtime code that runs between bridged instructions (the SWI handler here,
// and whoever reads the state after a capped run) sees the status word the
// instructions before it left, whether the last one set the flags or kept
// them.
TEST_F(Bridge, RuntimeCodeSeesTheCurrentStatusWord) {
    arm(kCode, {
                   0xE3B00000,  // movs r0, #0: Z
                   0xE3A01001,  // mov r1, #1: flags kept
                   0xEF050000,  // swi 0x50000
                   0xE3510002,  // cmp r1, #2: N, borrow
                   0xE3A02002,  // mov r2, #2
                   0xEF060000,  // swi 0x60000
                   0xE3B03001,  // movs r3, #1: all clear
                   0xE3A04000,  // mov r4, #0
                   0xEAFFFFFE,  // b .
               });
    static std::vector<uint32_t> seen;
    seen.clear();
    g_bios_hle_hook = [](uint32_t, uint32_t) {
        seen.push_back(g_cpu.cpsr);
        return 1;
    };
    EXPECT_EQ(runtime_bridge_interpret(kCode, 0, kReturn, 9), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], CPSR_Z_BIT | ARM_MODE_SYS);
    EXPECT_EQ(seen[1], CPSR_N_BIT | ARM_MODE_SYS);
    EXPECT_EQ(g_cpu.cpsr, uint32_t(ARM_MODE_SYS)) << "a capped run left a stale status word";
    EXPECT_EQ(g_cpu.R[3], 1u);
}

// A mode switch in bridged code banks the registers straight into the guest
// CPU record, and switching back brings the first mode's registers back.
TEST_F(Bridge, ModeSwitchBanksTheRegistersInTheCpuRecord) {
    arm(kCode, {
                   0xE321F012,  // msr cpsr_c, #0x12 (IRQ mode)
                   0xE3A0D042,  // mov sp, #0x42
                   0xE321F01F,  // msr cpsr_c, #0x1F (System mode)
                   0xE12FFF1E,  // bx lr
               });
    g_cpu.r13_bank[2] = 0x03007FA0;
    EXPECT_EQ(runtime_bridge_interpret(kCode, 0, kReturn, 0), 1);
    EXPECT_EQ(g_cpu.r13_bank[2], 0x42u);
    EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
    EXPECT_EQ(g_cpu.R[15], kReturn);
    EXPECT_EQ(g_cpu.cpsr, uint32_t(ARM_MODE_SYS));
}

TEST_F(Bridge, ModHookThatClaimsEndsTheBridgeWithItsState) {
    arm(kCode, {0xE3A00001, 0xE12FFF1E});
    auto hook = [](uint32_t pc, uint32_t thumb, ArmCpuState* cpu) -> int {
        cpu->R[0] = 0x1234;
        cpu->R[15] = cpu->R[14];
        return 1;
    };
    ASSERT_EQ(gba_mod_register_function_entry_plugin("bridge_test", kCode, 0, hook), 1);
    gba_mod_set_function_hook_enabled("bridge_test", 1);
    EXPECT_EQ(runtime_dispatch_miss(kCode), 1);
    gba_mod_set_function_hook_enabled("bridge_test", 0);
    // The hook's work survives: the bridge does not write its stale state
    // back over it.
    EXPECT_EQ(g_cpu.R[0], 0x1234u);
    EXPECT_EQ(g_cpu.R[15], kReturn);
}

TEST_F(Bridge, IwramImageIsWrittenOnce) {
    std::string path = ::testing::TempDir() + "miss_iwram.bin";
    std::remove(path.c_str());
    setenv("TARNWICK_MISS_IWRAM_DUMP", path.c_str(), 1);
    arm(0x03001234 & ~3u, {0xE12FFF1E});
    testing::internal::CaptureStderr();
    runtime_dispatch_miss(0x03001234);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("runtime_arm: captured live IWRAM at RAM dispatch miss pc=0x03001234"),
              std::string::npos);
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    ASSERT_TRUE(f.good());
    EXPECT_EQ(f.tellg(), 32768);
    f.close();
    std::remove(path.c_str());
    g_cpu.R[15] = 0;
    arm(kCode, {0xE12FFF1E});
    runtime_dispatch_miss(kCode);
    EXPECT_FALSE(std::ifstream(path).good());
    unsetenv("TARNWICK_MISS_IWRAM_DUMP");
}

TEST_F(Bridge, ForcedSingleStep) {
    arm(kCode, {0xE3A02009, 0xEF060000});  // mov r2,#9; swi 0x60000
    g_cpu.R[15] = kCode;
    runtime_force_interp_step();
    EXPECT_EQ(g_cpu.R[2], 9u);
    EXPECT_EQ(g_cpu.R[15], kCode + 4);
    runtime_force_interp_step();
    EXPECT_EQ(g_swi_number, 6u);
    EXPECT_EQ(g_cpu.R[15], kCode + 8);
}

TEST_F(Bridge, ConvertersKeepTheArchitecturalFields) {
    g_cpu.cpsr = 0xFF0000FF;  // bits 24-27 lie outside the model
    g_cpu.R[5] = 55;
    g_cpu.spsr_bank[2] = 0x12;
    armv4t::CPUState s;
    std::memset(&s, 0, sizeof s);
    s.cpsr.unused7 = 1;
    tarnwick::load_arm_cpu_into_interp(s);
    EXPECT_EQ(s.r[5], 55u);
    EXPECT_EQ(s.thumb, 1);
    EXPECT_EQ(s.cpsr.mode, 0x1F);
    EXPECT_EQ(s.spsr_bank[2], 0x12u);
    tarnwick::store_interp_into_arm_cpu(s);
    EXPECT_EQ(g_cpu.cpsr, 0xF00000FFu);
}

using BridgeDeathTest = Bridge;

TEST_F(BridgeDeathTest, FatalStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            setenv("TARNWICK_STRICT_STATIC", "1", 1);
            runtime_dispatch_miss(kCode);
        },
        "runtime_arm: STRICT_STATIC dispatch miss for pc=0x03000100 \\(arm\\)");
    EXPECT_DEATH(runtime_unimplemented_op(nullptr, 0x08000000),
                 "runtime_arm: unimplemented op \\(null\\) at pc=0x08000000");
    // The developers' strict switch keeps an undefined instruction a stop.
    arm(kCode, {0xEE000000});  // coprocessor: undefined on this machine
    EXPECT_DEATH(
        {
            setenv("TARNWICK_STRICT_STATIC", "1", 1);
            runtime_bridge_interpret(kCode, 0, 0x04, 0);
        },
        "runtime_arm: STRICT_STATIC undefined instruction at pc=0x03000100 \\(arm\\)");
}

// An undefined instruction enters the undefined-instruction exception on the
// bridge, under forced interpretation and from translated code alike:
// Undefined mode with the System registers banked away, R14_und = the next
// instruction, SPSR_und = the cpsr, I set, T clear, flags kept, r15 = 0x04;
// an ARM one whose condition fails is a no-op.
TEST_F(Bridge, UndefinedInstructionEntersTheException) {
    enum class Way { Bridge, ForcedStep, Translated };
    struct Case {
        const char* name;
        bool thumb;
        uint32_t word;  // a halfword in Thumb state
        bool traps;
    };
    const Case cases[] = {
        {"ARM 0xE7F000F0", false, 0xE7F000F0u, true},
        {"ARM coprocessor data operation", false, 0xEE000000u, true},
        {"ARM undefined under NE with Z set", false, 0x17F000F0u, false},
        {"Thumb 0xEA00", true, 0xEA00u, true},
        {"Thumb 0xB100", true, 0xB100u, true},
    };
    uint32_t pc = kCode;  // a pc of its own for each, as each is reported once
    for (Way way : {Way::Bridge, Way::ForcedStep, Way::Translated}) {
        for (const Case& c : cases) {
            pc += 0x10;
            SCOPED_TRACE(std::string(c.name) + (way == Way::Bridge       ? " on the bridge"
                                                : way == Way::ForcedStep ? " under forced interpretation"
                                                                         : " from translated code"));
            SetUp();
            if (c.thumb) {
                thumb(pc, {static_cast<uint16_t>(c.word)});
            } else {
                arm(pc, {c.word});
            }
            const uint32_t cpsr = 0x6000001Fu | (c.thumb ? CPSR_T_BIT : 0u);  // Z and C set, System mode
            g_cpu.cpsr = cpsr;
            g_cpu.R[7] = 0x77;
            g_cpu.r13_bank[5] = 0x03007FF0;
            g_cpu.r14_bank[5] = 0xDEAD;
            g_cpu.R[15] = pc;
            testing::internal::CaptureStderr();
            if (way == Way::Bridge) {
                // Stops once the vector (or the next instruction) is reached.
                runtime_bridge_interpret(pc, c.thumb ? 1u : 0u, c.traps ? 0x04u : pc + 4, 0);
            } else if (way == Way::ForcedStep) {
                runtime_force_interp_step();
            } else {
                runtime_unimplemented_op("undefined", pc);
            }
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(g_cpu.R[7], 0x77u);
            if (!c.traps) {
                EXPECT_EQ(g_cpu.R[15], pc + 4);
                EXPECT_EQ(g_cpu.cpsr, cpsr);
                EXPECT_EQ(err.find("undefined instruction"), std::string::npos) << err;
                continue;
            }
            EXPECT_EQ(g_cpu.R[15], 0x04u);
            EXPECT_EQ(g_cpu.cpsr, 0x6000009Bu);
            EXPECT_EQ(g_cpu.R[14], pc + (c.thumb ? 2u : 4u));
            EXPECT_EQ(g_cpu.spsr_bank[5], cpsr);
            EXPECT_EQ(g_cpu.R[13], 0x03007FF0u);
            EXPECT_EQ(g_cpu.r13_bank[0], 0x03007F00u);
            EXPECT_EQ(g_cpu.r14_bank[0], kReturn);
            char line[80];
            std::snprintf(line, sizeof line, "runtime_arm: undefined instruction at pc=0x%08X (%s)", pc,
                          c.thumb ? "thumb" : "arm");
            EXPECT_NE(err.find(line), std::string::npos) << err;
        }
    }
}

// One line for each instruction that traps, however often it runs.
TEST_F(Bridge, UndefinedInstructionIsReportedOncePerPc) {
    arm(0x03000200, {0xE7F000F1});
    arm(0x03000204, {0xE7F000F2});
    testing::internal::CaptureStderr();
    for (int n = 0; n < 3; ++n) {
        for (uint32_t pc : {0x03000200u, 0x03000204u}) {
            g_cpu.cpsr = ARM_MODE_SYS;
            g_cpu.R[15] = pc;
            runtime_force_interp_step();
            EXPECT_EQ(g_cpu.R[15], 0x04u);
        }
    }
    const std::string err = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = err.find("undefined instruction at"); at != std::string::npos;
         at = err.find("undefined instruction at", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << err;
}

TEST_F(Bridge, StrictOffWhenZero) {
    setenv("TARNWICK_STRICT_STATIC", "0", 1);
    arm(kCode, {0xE12FFF1E});
    EXPECT_EQ(runtime_dispatch_miss(kCode), 1);
    unsetenv("TARNWICK_STRICT_STATIC");
}

}  // namespace
