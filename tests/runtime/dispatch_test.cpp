// Table lookup, instruction-set selection, BL nesting and unwinding through
// the call-return stack, and its overflow.
#include <gtest/gtest.h>

#include <vector>

#include "fragments.h"

namespace {

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override { frag::reset(); }
};

TEST_F(Dispatch, DualRowIsChosenByTheThumbBit) {
    g_cpu.cpsr = ARM_MODE_SYS;
    runtime_dispatch(frag::kDualPc);
    EXPECT_EQ(frag::g.dual_hit, 'A');
    g_cpu.cpsr = ARM_MODE_SYS | CPSR_T_BIT;
    runtime_dispatch(frag::kDualPc);
    EXPECT_EQ(frag::g.dual_hit, 'T');
    // An odd target in ARM state still looks for the ARM row.
    g_cpu.cpsr = ARM_MODE_SYS;
    runtime_dispatch(frag::kDualPc | 1);
    EXPECT_EQ(frag::g.dual_hit, 'A');
    // Exchange takes the state from bit 0.
    runtime_dispatch_with_exchange(frag::kDualPc | 1);
    EXPECT_EQ(frag::g.dual_hit, 'T');
    EXPECT_TRUE(g_cpu.cpsr & CPSR_T_BIT);
    runtime_dispatch_with_exchange(frag::kDualPc);
    EXPECT_EQ(frag::g.dual_hit, 'A');
    EXPECT_FALSE(g_cpu.cpsr & CPSR_T_BIT);
    EXPECT_TRUE(frag::g.misses.empty());
}

TEST_F(Dispatch, TableChoiceAndMisses) {
    // IWRAM fragments live in the game table.
    runtime_dispatch(frag::kRamFrag);
    ASSERT_EQ(frag::g.log.size(), 1u);
    EXPECT_EQ(frag::g.log[0], frag::kRamFrag);

    // A BIOS pc is never looked up in the game table.
    runtime_dispatch(frag::kLowGameRow);
    EXPECT_EQ(frag::g.log.size(), 1u);
    ASSERT_EQ(frag::g.misses.size(), 1u);
    EXPECT_EQ(frag::g.misses[0], frag::kLowGameRow);
    ASSERT_EQ(frag::g.overlay_asks.size(), 1u);

    // A row of the other instruction set is a miss; the miss path gets the
    // target as given, bit 0 included.
    frag::reset();
    g_cpu.cpsr = ARM_MODE_SYS;
    runtime_dispatch(frag::kBiosThumbFrag | 1);
    ASSERT_EQ(frag::g.misses.size(), 1u);
    EXPECT_EQ(frag::g.misses[0], frag::kBiosThumbFrag | 1);
    EXPECT_EQ(frag::g.overlay_asks[0], frag::kBiosThumbFrag);  // asked with (pc, ARM)
    g_cpu.cpsr |= CPSR_T_BIT;
    runtime_dispatch(frag::kBiosThumbFrag);
    EXPECT_EQ(frag::g.log.back(), frag::kBiosThumbFrag);

    EXPECT_EQ(runtime_has_static_entry(frag::kDualPc, 1), 1);
    EXPECT_EQ(runtime_has_static_entry(frag::kDualPc | 1, 0), 1);
    EXPECT_EQ(runtime_has_static_entry(frag::kCaller, 1), 0);
    EXPECT_EQ(runtime_has_static_entry(frag::kBiosThumbFrag, 0x100), 1);  // any non-zero value means Thumb
    EXPECT_EQ(runtime_has_static_entry(frag::kLowGameRow, 0), 0);
    EXPECT_EQ(runtime_has_static_entry(0x18, 0), 1);
}

int s_claimed_pc = 0;
int claim_ram(uint32_t pc, uint32_t thumb) { return pc == frag::kRamFrag ? (++s_claimed_pc, 1) : 0; }
int force_caller(uint32_t pc, uint32_t thumb) { return pc == frag::kCaller ? 1 : 0; }

TEST_F(Dispatch, HooksComeBeforeTheTables) {
    g_runtime_ram_dispatch_hook = claim_ram;
    runtime_dispatch(frag::kRamFrag);
    EXPECT_EQ(s_claimed_pc, 1);
    EXPECT_TRUE(frag::g.log.empty());
    runtime_dispatch(frag::kLeaf);  // outside RAM: the hook is not asked
    EXPECT_EQ(s_claimed_pc, 1);

    frag::reset();
    g_runtime_force_interp_hook = force_caller;
    runtime_dispatch(frag::kCaller);
    ASSERT_EQ(frag::g.misses.size(), 1u);
    EXPECT_EQ(frag::g.misses[0], frag::kCaller | 0x40000000u);  // went to the bridge
    EXPECT_TRUE(frag::g.log.empty());
}

TEST_F(Dispatch, NestedCallsReturnThroughTheirNativeFrames) {
    g_cpu.R[14] = frag::kStop;
    runtime_dispatch(frag::kCaller);
    const std::vector<uint32_t> expect = {frag::kCaller, frag::kMiddle, frag::kLeaf, frag::kMiddle + 4,
                                          frag::kCaller + 4, frag::kStop};
    EXPECT_EQ(frag::g.log, expect);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

TEST_F(Dispatch, ReturnToAnOlderFrameUnwindsTheFramesBetween) {
    frag::g.leaf_mode = 1;  // leaf returns straight to the caller
    g_cpu.R[14] = frag::kStop;
    runtime_dispatch(frag::kCaller);
    const std::vector<uint32_t> expect = {frag::kCaller, frag::kMiddle, frag::kLeaf, frag::kCaller + 4, frag::kStop};
    EXPECT_EQ(frag::g.log, expect);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

TEST_F(Dispatch, YieldUnwindsEveryFrameAndResumes) {
    frag::g.leaf_yield = 1;
    g_cpu.R[14] = frag::kStop;
    runtime_dispatch(frag::kCaller);
    EXPECT_EQ(g_cpu.R[15], frag::kLeaf + 4);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    const std::vector<uint32_t> expect = {frag::kCaller, frag::kMiddle, frag::kLeaf};
    EXPECT_EQ(frag::g.log, expect);
}

TEST_F(Dispatch, CallReturnStackRules) {
    const uint32_t X = 0x08000011, Y = 0x08000020, Z = 0x08000030;
    runtime_call_push_return(X);
    EXPECT_EQ(runtime_call_stack_data()[0], 0x08000010u);  // stored even
    runtime_call_push_return(Y);
    runtime_call_push_return(Z);

    // Floor 0: a match deep down pops it and everything above.
    EXPECT_EQ(runtime_call_should_return(0x08000010), 1);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    runtime_call_cancel_return(Y);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);

    // Either form of the odd address matches.
    runtime_call_push_return(X);
    EXPECT_EQ(runtime_call_should_return(X), 1);
    runtime_call_push_return(X);
    EXPECT_EQ(runtime_call_should_return(X & ~1u), 1);
    EXPECT_EQ(runtime_call_should_return(X), 0);

    // Cancel only pops the matching top entry.
    runtime_call_push_return(X);
    runtime_call_push_return(Y);
    runtime_call_cancel_return(X);
    EXPECT_EQ(runtime_call_stack_depth(), 2u);
    runtime_call_cancel_return(Y);
    EXPECT_EQ(runtime_call_stack_depth(), 1u);

    // Restore keeps at most the capacity.
    std::vector<uint32_t> many(2000);
    for (uint32_t i = 0; i < many.size(); ++i) many[i] = 0x08000000u + 4 * i;
    runtime_call_stack_restore(many.data(), uint32_t(many.size()));
    EXPECT_EQ(runtime_call_stack_depth(), 1024u);
    EXPECT_EQ(runtime_call_stack_data()[1023], many[1023]);

    runtime_shutdown();
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

TEST(DispatchDeathTest, PushBeyondCapacityAborts) {
    frag::reset();
    for (uint32_t i = 0; i < 1024; ++i) runtime_call_push_return(0x08000000u + 4 * i);
    EXPECT_EQ(runtime_call_stack_depth(), 1024u);
    EXPECT_DEATH(runtime_call_push_return(0x08000405),
                 "runtime_arm: generated call-return stack overflow at return_pc=0x08000405\n");
}

TEST(DispatchDeathTest, NestedGuestCallsOverflowOnThe1025thPush) {
    frag::reset();
    // 1,025 nested BLs: the deep fragment recurses once per remaining count.
    g_cpu.R[0] = 1025;
    g_cpu.R[14] = frag::kStop;
    EXPECT_DEATH(runtime_dispatch(frag::kDeep),
                 "runtime_arm: generated call-return stack overflow at return_pc=0x08002004");
}

}  // namespace
