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

int s_leaf_asks = 0;  // how often a hook below was asked about the leaf
int claim_nothing(uint32_t pc, uint32_t) { return s_leaf_asks += pc == frag::kLeaf, 0; }
int claim_leaf(uint32_t pc, uint32_t) { return s_leaf_asks += pc == frag::kLeaf, pc == frag::kLeaf ? 1 : 0; }

// Translated code leaving for a fragment it has been to before takes the
// kept row, but never past a hook that has a say.
// The word that tells translated code whether the kept answers it confirmed
// still stand moves on when an answer is kept or the answers are dropped,
// and only then.
TEST_F(Dispatch, KeptAnswersMoveTheirWordOnlyWhenTheyChange) {
    g_runtime_force_interp_hook = claim_nothing;
    runtime_attention_refresh();
    uint64_t word = g_runtime_hook_verdict_epoch;
    EXPECT_NE(word, 0u);
    EXPECT_EQ(runtime_force_interp_hook_claims(frag::kLeaf, 0), 0);
    EXPECT_GT(g_runtime_hook_verdict_epoch, word) << "an answer kept";
    word = g_runtime_hook_verdict_epoch;
    EXPECT_EQ(runtime_force_interp_hook_claims(frag::kLeaf, 0), 0);
    EXPECT_EQ(g_runtime_hook_verdict_epoch, word) << "the same answer again";
    // Another address in the same slot takes it.
    EXPECT_EQ(runtime_force_interp_hook_claims(frag::kLeaf + 2u * RUNTIME_HOOK_VERDICT_SLOTS, 0), 0);
    EXPECT_GT(g_runtime_hook_verdict_epoch, word) << "a slot taken over";
    word = g_runtime_hook_verdict_epoch;
    g_runtime_force_interp_hook = claim_leaf;
    runtime_attention_refresh();
    EXPECT_GT(g_runtime_hook_verdict_epoch, word) << "the answers dropped for another hook";
    word = g_runtime_hook_verdict_epoch;
    EXPECT_EQ(runtime_force_interp_hook_claims(frag::kLeaf, 0), 1);
    EXPECT_EQ(g_runtime_hook_verdict_epoch, word) << "a claimed address is not kept";
    g_runtime_force_interp_hook = nullptr;
    runtime_attention_refresh();
}

TEST_F(Dispatch, FromTranslatedCodeAKeptRowServesOnlyWhileNoHookHasASay) {
    g_cpu.R[14] = frag::kStop;
    runtime_dispatch_from_translated(frag::kLeaf);
    runtime_dispatch_from_translated(frag::kLeaf);
    EXPECT_EQ(frag::g.log, (std::vector<uint32_t>{frag::kLeaf, frag::kStop, frag::kLeaf, frag::kStop}));
    frag::g.log.clear();

    // A hook that claims the target: the bridge runs it, kept row or not.
    s_leaf_asks = 0;
    g_runtime_force_interp_hook = claim_leaf;
    runtime_attention_refresh();
    runtime_dispatch_from_translated(frag::kLeaf);
    EXPECT_TRUE(frag::g.log.empty());
    EXPECT_EQ(frag::g.misses, (std::vector<uint32_t>{frag::kLeaf | 0x40000000u}));
    EXPECT_EQ(s_leaf_asks, 1);

    // A hook whose answer for the target is kept (it leaves it alone) is not
    // asked again; once another hook is installed the answer no longer
    // stands.
    frag::g.misses.clear();
    g_runtime_force_interp_hook = claim_nothing;
    runtime_attention_refresh();
    EXPECT_EQ(runtime_force_interp_hook_claims(frag::kLeaf, 0), 0);
    s_leaf_asks = 0;
    runtime_dispatch_from_translated(frag::kLeaf);
    EXPECT_EQ(frag::g.log, (std::vector<uint32_t>{frag::kLeaf, frag::kStop}));
    EXPECT_EQ(s_leaf_asks, 1);  // by the fragment's own yield test alone
    frag::g.log.clear();
    g_runtime_force_interp_hook = claim_leaf;
    runtime_attention_refresh();
    runtime_dispatch_from_translated(frag::kLeaf);
    EXPECT_TRUE(frag::g.log.empty());
    EXPECT_EQ(frag::g.misses, (std::vector<uint32_t>{frag::kLeaf | 0x40000000u}));

    // The RAM hook is asked for a RAM target whose row is kept.
    g_runtime_force_interp_hook = nullptr;
    runtime_attention_refresh();
    runtime_dispatch_from_translated(frag::kRamFrag);
    ASSERT_FALSE(frag::g.log.empty());
    EXPECT_EQ(frag::g.log.front(), frag::kRamFrag);
    frag::g.log.clear();
    s_claimed_pc = 0;
    g_runtime_ram_dispatch_hook = claim_ram;
    runtime_dispatch_from_translated(frag::kRamFrag);
    EXPECT_EQ(s_claimed_pc, 1);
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

// Past the depth limit a push asks for an unwind to the host loop instead of
// nesting deeper; a full stack drops the entry (its caller then finds nothing
// to cancel) rather than stopping the program.
TEST_F(Dispatch, PushPastTheLimitUnwindsAndAFullStackDropsTheEntry) {
    for (uint32_t i = 0; i < RUNTIME_CALL_DEPTH_LIMIT; ++i) runtime_call_push_return(0x08000000u + 4 * i);
    EXPECT_EQ(g_runtime_unwind_pending, 0u);
    const uint64_t unwinds = g_runtime_nesting_unwinds;
    g_cpu.R[15] = 0x08004000;
    testing::internal::CaptureStderr();
    runtime_call_push_return(0x08003E81);
    EXPECT_EQ(g_runtime_unwind_pending, 1u);
    EXPECT_EQ(runtime_call_stack_depth(), RUNTIME_CALL_DEPTH_LIMIT + 1);
    for (uint32_t i = runtime_call_stack_depth(); i < RUNTIME_CALL_STACK_CAPACITY; ++i)
        runtime_call_push_return(0x08008000u + 4 * i);
    runtime_call_push_return(0x08000405);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("runtime_arm: generated call-return stack overflow at return_pc=0x08000405\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(runtime_call_stack_depth(), RUNTIME_CALL_STACK_CAPACITY);
    EXPECT_GT(g_runtime_nesting_unwinds, unwinds);
    // The callee is never entered: dispatch hands back at once.
    g_cpu.R[15] = 0x12345678;
    runtime_dispatch(frag::kLeaf);
    EXPECT_EQ(g_cpu.R[15], 0x08004000u);
    EXPECT_EQ(g_runtime_unwind_pending, 0u);
    EXPECT_TRUE(frag::g.log.empty());
}

TEST_F(Dispatch, NestedGuestCallsUnwindToTheHostLoopAtTheLimit) {
    // More nested BLs than the limit: the deep fragment recurses once per
    // remaining count, and the call past the limit unwinds every frame.
    g_cpu.R[0] = RUNTIME_CALL_DEPTH_LIMIT + 25;
    g_cpu.R[14] = frag::kStop;
    g_runtime_nesting_unwinds = 0;  // the report is printed at counts 1, 2, 4, ...
    testing::internal::CaptureStderr();
    runtime_dispatch(frag::kDeep);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("runtime: nesting unwind to the host loop (call depth limit)"), std::string::npos) << err;
    EXPECT_EQ(g_cpu.R[15], frag::kDeep) << "the host loop goes on at the callee";
    EXPECT_EQ(g_cpu.R[0], 24u);
    EXPECT_EQ(g_cpu.R[14], frag::kDeepReturn);
    EXPECT_EQ(runtime_call_stack_depth(), 0u) << "every frame cancelled its own return";
    EXPECT_EQ(g_runtime_unwind_pending, 0u);
    EXPECT_EQ(frag::g.deep_depth_at_bottom, 0u) << "the recursion never reached its end natively";
}

}  // namespace
