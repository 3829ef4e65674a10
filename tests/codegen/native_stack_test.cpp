// Guest loops that run a million times through fragment-to-fragment branches
// must not grow the native stack: the fragments' tail macros, and the
// dispatcher they go through, have to compile to real tail calls. The
// fragments are written by the code generator at build time and compiled with
// the flags of the translated-code build.
#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/runtime.h"

extern "C" void frag_08000000_a(void);

namespace {

uintptr_t s_low = 0, s_high = 0;
uint64_t s_entries = 0;

__attribute__((noinline)) void note_entry(uint32_t) {
    const uintptr_t sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (s_entries++ == 0) s_low = s_high = sp;
    if (sp < s_low) s_low = sp;
    if (sp > s_high) s_high = sp;
}

struct Loop {
    const char* what;
    uint32_t entry;
    bool thumb;
    uint32_t exit;
};

class NativeStack : public ::testing::TestWithParam<Loop> {};

TEST_P(NativeStack, MillionTurnsKeepTheStackFlat) {
    const Loop& loop = GetParam();
    constexpr uint32_t kTurns = 1000000;
    g_cpu = ArmCpuState{};
    g_cpu.cpsr = 0x1Fu | (loop.thumb ? CPSR_T_BIT : 0u);
    g_cpu.R[0] = kTurns;
    g_cpu.R[13] = 0x03007F00u;
    s_entries = 0;
    g_runtime_fn_entry_hook = note_entry;
    runtime_dispatch(loop.entry | (loop.thumb ? 1u : 0u));
    g_runtime_fn_entry_hook = nullptr;

    EXPECT_EQ(g_cpu.R[0], 0u);
    EXPECT_EQ(g_cpu.R[15], loop.exit);
    EXPECT_EQ(runtime_call_stack_depth(), 0u) << "every call came back";
    // Entries: A, C and B per turn, then A and Exit once more.
    EXPECT_EQ(s_entries, 3ull * (kTurns - 1) + 2);
    // A million turns of even one leaked 16-byte frame would be 16 MB.
    EXPECT_LT(s_high - s_low, 4096u) << "native stack grew by " << (s_high - s_low) << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Loops, NativeStack,
                         ::testing::Values(Loop{"arm_direct_tail_calls", 0x08000000u, false, 0x08000200u},
                                           Loop{"arm_through_dispatch", 0x08001000u, false, 0x08001200u},
                                           Loop{"thumb_through_dispatch", 0x08002000u, true, 0x08002080u}),
                         [](const ::testing::TestParamInfo<Loop>& info) {
                             return std::string(info.param.what);
                         });

}  // namespace
