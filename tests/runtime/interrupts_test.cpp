// SWI entry and return, IRQ entry, the handler's floor on the call-return
// stack, nesting, and a handler that never returns.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fragments.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/runtime_host.h"

namespace {

class Interrupts : public ::testing::Test {
protected:
    void SetUp() override { frag::reset(); }
    void TearDown() override {
        if (!bus_) return;
        tarnwick::set_active_bus(nullptr);
        tarnwick::set_active_ppu(nullptr);
    }
    // A machine of its own with timer 0's request flagged, enabled in IE and
    // let through by IME, and the CPU in System mode at 0x08000A00 with an
    // IRQ stack.
    void flag_timer0_request() {
        bus_ = std::make_unique<gba::GbaBus>();
        ppu_ = std::make_unique<gba::GbaPpu>();
        tarnwick::set_active_bus(bus_.get());
        tarnwick::set_active_ppu(ppu_.get());
        runtime_set_pending_cycles(0);
        runtime_set_event_budget(0);
        runtime_init(bus_.get());
        bus_->io.write16(0x200, 0x0008);  // IE: timer 0
        bus_->io.write16(0x208, 1);       // IME
        bus_->io.request_irq(0x0008);
        g_cpu.cpsr = ARM_MODE_SYS;
        g_cpu.R[13] = 0x03007F00;
        g_cpu.r13_bank[2] = 0x03007FA0;
        g_cpu.R[15] = 0x08000A00;
    }
    std::unique_ptr<gba::GbaBus> bus_;
    std::unique_ptr<gba::GbaPpu> ppu_;
};

uint32_t s_hle_args[2];
int s_hle_calls = 0;
int hle_accept(uint32_t number, uint32_t low) {
    s_hle_args[0] = number;
    s_hle_args[1] = low;
    ++s_hle_calls;
    return 1;
}

TEST_F(Interrupts, SwiNumberOfEachInstructionSetGoesToTheHighLevelHook) {
    g_bios_hle_hook = hle_accept;
    g_cpu.cpsr = ARM_MODE_SYS | CPSR_T_BIT;
    g_cpu.R[15] = 0x08000102;
    runtime_swi(0x05);
    EXPECT_EQ(s_hle_args[0], 5u);
    EXPECT_EQ(s_hle_args[1], 5u);
    g_cpu.cpsr = ARM_MODE_SYS;
    g_cpu.R[15] = 0x08000104;
    runtime_swi(0x050000);
    EXPECT_EQ(s_hle_args[0], 5u);
    EXPECT_EQ(s_hle_args[1], 0u);
    // Serviced at high level: no mode change, pc stays at the return address.
    EXPECT_EQ(g_cpu.cpsr, uint32_t(ARM_MODE_SYS));
    EXPECT_EQ(g_cpu.R[15], 0x08000104u);
    EXPECT_EQ(frag::g.swi_entries, 0u);
}

TEST_F(Interrupts, SwiFromSystemModeBanksAndReturns) {
    g_cpu.cpsr = 0x6000001Fu;  // System, Z and C
    g_cpu.R[13] = 0x03007F00;
    g_cpu.R[14] = 0x08000999;
    g_cpu.r13_bank[3] = 0x03007FE0;
    g_cpu.R[15] = 0x08000204;  // instruction after the SWI
    runtime_swi(0x060000);
    ASSERT_EQ(frag::g.swi_entries, 1u);
    const ArmCpuState& in = frag::g.swi_seen;
    EXPECT_EQ(in.cpsr, 0x60000093u);
    EXPECT_EQ(in.R[13], 0x03007FE0u);
    EXPECT_EQ(in.R[14], 0x08000204u);
    EXPECT_EQ(in.spsr_bank[3], 0x6000001Fu);
    EXPECT_EQ(in.r13_bank[0], 0x03007F00u);
    EXPECT_EQ(in.r14_bank[0], 0x08000999u);
    // After the vector's exception return.
    EXPECT_EQ(g_cpu.cpsr, 0x6000001Fu);
    EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
    EXPECT_EQ(g_cpu.R[14], 0x08000999u);
    EXPECT_EQ(g_cpu.R[15], 0x08000204u);
}

TEST_F(Interrupts, SwiInSupervisorModeKeepsTheStackAndKeepsF) {
    g_cpu.cpsr = 0x53u;  // Supervisor with F set, I clear
    g_cpu.R[13] = 0x03007FD0;
    g_cpu.R[14] = 0x1111;
    g_cpu.r13_bank[3] = 0x0BAD;
    g_cpu.spsr_bank[3] = 0x1F;
    g_cpu.R[15] = 0x00000200;
    // Make the vector's return land back in Supervisor mode.
    runtime_swi(0x0B0000);
    const ArmCpuState& in = frag::g.swi_seen;
    EXPECT_EQ(in.cpsr, 0xD3u);
    EXPECT_EQ(in.R[13], 0x03007FD0u);
    EXPECT_EQ(in.R[14], 0x00000200u);
    EXPECT_EQ(in.spsr_bank[3], 0x53u);
}

TEST_F(Interrupts, IrqFromThumbEntersArmAndComesBack) {
    g_cpu.cpsr = ARM_MODE_SYS | CPSR_T_BIT;
    g_cpu.R[13] = 0x03007F00;
    g_cpu.r13_bank[2] = 0x03007FA0;
    g_cpu.R[15] = 0x08000122;
    frag::g.irq_mode = frag::IrqMode::Clobber;
    g_cpu.R[0] = 1;
    g_cpu.R[3] = 4;
    g_cpu.R[12] = 13;
    runtime_irq(0x08000122);
    EXPECT_EQ(frag::g.irq_vector_entries, 1u);
    EXPECT_EQ(g_cpu.spsr_bank[2], ARM_MODE_SYS | CPSR_T_BIT);
    EXPECT_EQ(g_cpu.r14_bank[2], 0x08000126u);  // return + 4, as the hardware
    EXPECT_EQ(g_cpu.cpsr, ARM_MODE_SYS | CPSR_T_BIT);
    EXPECT_EQ(g_cpu.R[15], 0x08000122u);
    EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
    EXPECT_EQ(g_cpu.R[0], 1u);
    EXPECT_EQ(g_cpu.R[3], 4u);
    EXPECT_EQ(g_cpu.R[12], 13u);
    EXPECT_EQ(g_irq_nest_depth, 0u);
    EXPECT_GE(g_runtime_irq_entries, 1u);
}

TEST_F(Interrupts, HandlerCannotReturnIntoTheInterruptedFrames) {
    runtime_call_push_return(0x08000500);
    runtime_call_push_return(0x08000600);
    frag::g.irq_mode = frag::IrqMode::CheckFloor;
    frag::g.irq_floor_probe = 0x08000500;
    g_cpu.R[15] = 0x08000700;
    runtime_irq(0x08000700);
    EXPECT_EQ(frag::g.irq_floor_seen, 2u);
    EXPECT_EQ(frag::g.irq_floor_probe_result, 0);
    EXPECT_EQ(runtime_call_stack_depth(), 2u);
    EXPECT_EQ(runtime_call_stack_floor(), 0u);
    EXPECT_EQ(runtime_call_should_return(0x08000500), 1);
}

TEST_F(Interrupts, NestedInterruptRunsToItsOwnReturnFirst) {
    g_cpu.cpsr = ARM_MODE_SYS;
    g_cpu.R[13] = 0x03007F00;
    g_cpu.r13_bank[2] = 0x03007FA0;
    frag::g.irq_mode = frag::IrqMode::Nested;
    g_cpu.R[15] = 0x08000800;
    runtime_irq(0x08000800);
    EXPECT_EQ(frag::g.irq_vector_entries, 2u);
    EXPECT_EQ(frag::g.inner_return_pc, 0x20u);
    EXPECT_EQ(g_runtime_irq_max_depth >= 2, true);
    EXPECT_EQ(g_cpu.cpsr, uint32_t(ARM_MODE_SYS));
    EXPECT_EQ(g_cpu.R[15], 0x08000800u);
    EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
    EXPECT_EQ(g_irq_nest_depth, 0u);
}

// A handler that never comes back to the code it interrupted (this one goes
// over to System mode, changes registers and spins) is left where it is: the
// guest goes on from the handler's state, as the console would, and the
// interrupted code, whose next instruction is no longer the guest's, unwinds.
TEST_F(Interrupts, HandlerThatNeverReturnsIsLeftWhereItIs) {
    g_cpu.cpsr = 0x2000003Fu;  // System, Thumb, C
    g_cpu.R[13] = 0x03007F00;
    g_cpu.R[14] = 0x08000333;
    g_cpu.r13_bank[2] = 0x03007FA0;
    g_cpu.R[4] = 0x44;
    runtime_call_push_return(0x08000900);
    frag::g.irq_mode = frag::IrqMode::Never;
    g_cpu.R[15] = 0x08000A02;
    testing::internal::CaptureStderr();
    runtime_irq(0x08000A02);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        err.find("runtime_irq: handler at depth 1 did not iret after 4000000 dispatches (R15=0x00000018, "
                 "cpsr=0x2000001F) \xE2\x80\x94 abandoning\n"),
        std::string::npos)
        << err;
    EXPECT_EQ(frag::g.irq_vector_entries, 4000000u);
    EXPECT_EQ(g_cpu.cpsr, 0x2000001Fu);
    EXPECT_EQ(g_cpu.R[13], 0x03007EE0u);
    EXPECT_EQ(g_cpu.R[14], 0x08000B55u);
    EXPECT_EQ(g_cpu.R[4], 0xBAD4u);
    EXPECT_EQ(g_cpu.r13_bank[2], 0x03007FA0u);
    EXPECT_EQ(g_cpu.spsr_bank[2], 0x2000003Fu);
    EXPECT_EQ(g_irq_nest_depth, 0u);
    EXPECT_EQ(runtime_call_stack_floor(), 0u);
    EXPECT_EQ(runtime_call_stack_depth(), 1u) << "the handler's own return address went with it";
    // The interrupted fragment charges its cycles and then stops at once.
    EXPECT_EQ(g_runtime_unwind_pending, 1u);
    g_cpu.R[15] = 0x08000A04;
    EXPECT_TRUE(runtime_should_yield());
    EXPECT_EQ(g_cpu.R[15], 0x00000018u);
    EXPECT_EQ(g_cpu.cpsr, 0x2000001Fu);
    EXPECT_EQ(g_runtime_unwind_pending, 0u);
}

// A handler that stays in IRQ mode and never returns is left once the frame
// after the next has started, whatever the path counts in the meantime.
TEST_F(Interrupts, HandlerSpinningInIrqModeIsLeftAfterAWholeFrame) {
    g_cpu.cpsr = ARM_MODE_SYS;
    g_cpu.R[13] = 0x03007F00;
    g_cpu.r13_bank[2] = 0x03007FA0;
    frag::g.irq_mode = frag::IrqMode::SpinAcrossFrames;
    g_cpu.R[15] = 0x08000A00;
    const uint64_t vblanks = g_runtime_vblank_starts;
    testing::internal::CaptureStderr();
    runtime_irq(0x08000A00);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("leaving interrupt handlers (handler ran through a whole frame)"), std::string::npos)
        << err;
    EXPECT_EQ(frag::g.irq_vector_entries, 2u);
    EXPECT_EQ(g_runtime_vblank_starts, vblanks + 2);
    EXPECT_EQ(g_cpu.cpsr & CPSR_MODE_MASK, uint32_t(ARM_MODE_IRQ)) << "the guest stays where the handler is";
    EXPECT_EQ(g_irq_nest_depth, 0u);
    EXPECT_EQ(g_runtime_unwind_pending, 1u);
    runtime_take_pending_unwind();
}

// An interrupt taken at a handler's own exception return runs nested in that
// handler's activation; when it is left, the guest is not back at the code
// the first one interrupted, and the registers saved at the first entry must
// not be put back over the ones the second handler left.
TEST_F(Interrupts, InterruptAtAReturnThatIsLeftKeepsItsRegisters) {
    flag_timer0_request();
    g_cpu.R[0] = 0xAAAA;
    frag::g.irq_mode = frag::IrqMode::ReturnIntoSpin;
    runtime_irq(0x08000A00);
    EXPECT_EQ(frag::g.irq_vector_entries, 3u);  // the return, then two passes of the spin
    EXPECT_EQ(g_cpu.R[0], 0xBEEFu) << "the first handler's saved r0 was put back";
    EXPECT_EQ(g_cpu.cpsr & CPSR_MODE_MASK, uint32_t(ARM_MODE_IRQ));
    EXPECT_EQ(g_irq_nest_depth, 0u);
    EXPECT_EQ(g_runtime_unwind_pending, 1u);
    runtime_take_pending_unwind();
}

// Through the device clock: a handler that never returns is left once; the
// request stays flagged, as the console leaves it, and no interrupt is taken
// until the interrupted code has unwound. Then the request is taken again.
TEST_F(Interrupts, LeftHandlerIsNotEnteredAgainBeforeTheUnwind) {
    flag_timer0_request();
    frag::g.irq_mode = frag::IrqMode::Never;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) runtime_tick(1);
    const std::string err = testing::internal::GetCapturedStderr();
    size_t abandons = 0;
    for (size_t at = err.find("abandoning"); at != std::string::npos; at = err.find("abandoning", at + 1))
        ++abandons;
    EXPECT_EQ(abandons, 1u) << err.substr(0, 400);
    EXPECT_EQ(frag::g.irq_vector_entries, 4000000u);
    EXPECT_EQ(bus_->io.if_reg() & 0x0008, 0x0008);
    EXPECT_EQ(g_cpu.cpsr, uint32_t(ARM_MODE_SYS));  // as the handler left it
    EXPECT_EQ(g_cpu.R[15], 0x18u);
    // The unwind reaches the host loop, which enters the guest again: the
    // request is taken before its first instruction.
    EXPECT_EQ(runtime_take_pending_unwind(), 1);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(runtime_should_yield()) << "left once more";
    EXPECT_NE(testing::internal::GetCapturedStderr().find("abandoning"), std::string::npos);
    EXPECT_EQ(frag::g.irq_vector_entries, 8000000u);
    EXPECT_EQ(g_runtime_unwind_pending, 0u);
}

int force_vector(uint32_t pc, uint32_t thumb) {
    return pc == 0x18 && thumb == 0 ? 1 : 0;
}

TEST_F(Interrupts, HandlerStepsGoToTheInterpreterWhenForcedOrClaimed) {
    for (int route = 0; route < 2; ++route) {
        frag::reset();
        if (route == 0) {
            g_force_interp = 1;
        } else {
            g_runtime_force_interp_hook = force_vector;
        }
        g_cpu.R[15] = 0x08000A00;
        runtime_irq(0x08000A00);
        ASSERT_EQ(frag::g.misses.size(), 1u) << "route " << route;
        EXPECT_EQ(frag::g.misses[0], 0x18u | 0x20000000u);
        EXPECT_EQ(frag::g.irq_vector_entries, 0u);
        EXPECT_EQ(g_cpu.R[15], 0x08000A00u);
    }
    g_force_interp = 0;
}

}  // namespace
