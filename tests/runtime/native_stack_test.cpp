// The native stack under guest control flow: branches from fragment to
// fragment must not grow it, and as many nested guest calls as the runtime
// nests before it unwinds, plus an interrupt at the deepest point, must fit a
// modest thread stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include "fragments.h"

namespace {

TEST(NativeStack, FragmentToFragmentBranchesDoNotGrowIt) {
#if !defined(__OPTIMIZE__)
    GTEST_SKIP() << "sibling calls need an optimised build";
#else
    frag::reset();
    frag::g.ping_left = 1000000;
    runtime_dispatch(frag::kPingA);
    EXPECT_EQ(frag::g.ping_left, 0u);
    EXPECT_NE(frag::g.ping_first_frame, 0u);
    EXPECT_EQ(frag::g.ping_first_frame, frag::g.ping_last_frame);
#endif
}

// Small enough to show the guest needs little, large enough for an
// unoptimised build's bigger frames.
constexpr size_t kGuestThreadStack = 1u << 20;

void* run_deep(void*) {
    frag::reset();
    frag::g.deep_take_irq = true;
    frag::g.irq_mode = frag::IrqMode::CheckFloor;
    frag::g.irq_floor_probe = frag::kDeepReturn;
    g_cpu.R[0] = RUNTIME_CALL_DEPTH_LIMIT;
    g_cpu.R[14] = frag::kStop;
    runtime_dispatch(frag::kDeep);
    return nullptr;
}

TEST(NativeStack, ThousandNestedCallsAndAnInterruptFitTheGuestStack) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, kGuestThreadStack), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, run_deep, nullptr), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);

    EXPECT_EQ(frag::g.deep_depth_at_bottom, RUNTIME_CALL_DEPTH_LIMIT);
    EXPECT_EQ(frag::g.irq_vector_entries, 1u);
    EXPECT_EQ(frag::g.irq_floor_seen, RUNTIME_CALL_DEPTH_LIMIT);
    EXPECT_EQ(frag::g.irq_floor_probe_result, 0);  // the handler cannot pop the guest's frames
    EXPECT_EQ(frag::g.deep_depth_after_irq, RUNTIME_CALL_DEPTH_LIMIT);
    const uint32_t expect_regs[5] = {0x11, 0x22, 0x33, 0x44, 0x55};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(frag::g.deep_regs_after_irq[i], expect_regs[i]);
    // Every frame returned normally and the outermost return reached the stop.
    ASSERT_FALSE(frag::g.log.empty());
    EXPECT_EQ(frag::g.log.back(), frag::kStop);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    const size_t used = frag::g.deep_top_frame - frag::g.deep_bottom_frame;
    RecordProperty("native_bytes_per_guest_call", std::to_string(used / 1024));
    EXPECT_LT(used, kGuestThreadStack / 2);
}

}  // namespace
