// Mod function-entry hook registry.
#include "selfheal/mod_hooks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/runtime.h"

namespace {

int g_calls_a = 0;
int g_calls_b = 0;

int claim_a(uint32_t pc, uint32_t thumb, ArmCpuState* cpu) {
    ++g_calls_a;
    cpu->R[0] = 0xA;
    cpu->R[15] = cpu->R[14];
    return 1;
}

int decline_b(uint32_t pc, uint32_t thumb, ArmCpuState* cpu) {
    ++g_calls_b;
    cpu->R[0] = 0xDEAD;  // must not survive a decline
    cpu->cpsr = 0;
    return 0;
}

int claim_c(uint32_t pc, uint32_t thumb, ArmCpuState* cpu) {
    cpu->R[1] = cpu->R[0];  // sees the state the declining hook left untouched
    return 1;
}

int claims_nothing(uint32_t, uint32_t) {
    return 0;
}

ArmCpuState fresh_cpu() {
    ArmCpuState cpu;
    std::memset(&cpu, 0, sizeof cpu);
    cpu.R[0] = 1;
    cpu.R[14] = 0x08000200;
    cpu.cpsr = 0x1F;
    return cpu;
}

TEST(ModHooks, RegistrationRules) {
    EXPECT_EQ(gba_mod_register_function_entry_plugin("reg", 0x08000100, 1, claim_a), 1);
    EXPECT_EQ(gba_mod_register_function_entry_plugin("reg", 0x08000100, 1, claim_a),
              1);  // identical: no new entry
    EXPECT_EQ(gba_mod_register_function_entry_plugin("reg", 0x08000100, 1, claim_c),
              1);  // new callback: new entry
    EXPECT_EQ(gba_mod_register_function_entry_plugin(nullptr, 0x08000100, 1, claim_a), 0);
    EXPECT_EQ(gba_mod_register_function_entry_plugin("", 0x08000100, 1, claim_a), 0);
    EXPECT_EQ(gba_mod_register_function_entry_plugin("reg", 0x08000100, 1, nullptr), 0);
    EXPECT_EQ(gba_mod_register_function_entry_plugin("reg", 0x08000101, 1, claim_a), 0);  // odd Thumb
    EXPECT_EQ(gba_mod_register_function_entry_plugin("reg", 0x08000102, 0, claim_a), 0);  // unaligned ARM
    EXPECT_EQ(gba_mod_register_function_entry_plugin("reg", 0x08000100, 2, claim_a), 0);
    EXPECT_EQ(gba_mod_set_function_hook_enabled("nobody", 1), 0);
    EXPECT_EQ(gba_mod_set_function_hook_enabled(nullptr, 1), 0);
    EXPECT_EQ(gba_mod_function_hook_enabled(nullptr), 0);
}

TEST(ModHooks, DisabledUntilEnabledAndModeMatters) {
    ASSERT_EQ(gba_mod_register_function_entry_plugin("entry", 0x08001000, 1, claim_a), 1);
    ArmCpuState cpu = fresh_cpu();
    EXPECT_EQ(gba_mod_function_hook_enabled("entry"), 0);
    EXPECT_EQ(gba_mod_function_entry(0x08001000, 1, &cpu), 0);
    EXPECT_EQ(gba_mod_set_function_hook_enabled("entry", 1), 1);
    EXPECT_EQ(gba_mod_function_hook_enabled("entry"), 1);
    uint64_t hits = gba_mod_function_hook_hits();
    EXPECT_EQ(gba_mod_function_entry(0x08001001, 1, &cpu), 1);  // bit 0 ignored
    EXPECT_EQ(cpu.R[0], 0xAu);
    EXPECT_EQ(cpu.R[15], 0x08000200u);
    EXPECT_EQ(gba_mod_function_hook_hits(), hits + 1);
    EXPECT_EQ(gba_mod_function_entry(0x08001000, 0, &cpu), 0);  // ARM entry of the same address
    EXPECT_EQ(gba_mod_function_entry(0x08001000, 1, nullptr), 0);
    EXPECT_EQ(gba_mod_set_function_hook_enabled("entry", 1), 1);  // enabling twice changes nothing
    EXPECT_EQ(gba_mod_set_function_hook_enabled("entry", 0), 1);
    EXPECT_EQ(gba_mod_function_entry(0x08001000, 1, &cpu), 0);  // so one disable turns it off
    EXPECT_EQ(gba_mod_function_hook_enabled("entry"), 0);
}

TEST(ModHooks, DecliningHookLeavesNoTraceAndOrderHolds) {
    ASSERT_EQ(gba_mod_register_function_entry_plugin("first", 0x08002000, 0, decline_b), 1);
    ASSERT_EQ(gba_mod_register_function_entry_plugin("second", 0x08002000, 0, claim_c), 1);
    gba_mod_set_function_hook_enabled("first", 1);
    ArmCpuState cpu = fresh_cpu();
    ArmCpuState before = cpu;
    uint64_t hits = gba_mod_function_hook_hits();
    EXPECT_EQ(gba_mod_function_entry(0x08002000, 0, &cpu), 0);
    EXPECT_EQ(std::memcmp(&cpu, &before, sizeof cpu), 0);
    EXPECT_EQ(gba_mod_function_hook_hits(), hits);  // declines are not hits
    gba_mod_set_function_hook_enabled("second", 1);
    int calls = g_calls_b;
    EXPECT_EQ(gba_mod_function_entry(0x08002000, 0, &cpu), 1);
    EXPECT_EQ(g_calls_b, calls + 1);  // the earlier registration was asked first
    EXPECT_EQ(cpu.R[1], 1u);
    EXPECT_EQ(cpu.cpsr, 0x1Fu);
    // Each hook that runs is host code, which may change what translated
    // code looks at: the attention word is worked out again after it (here a
    // forced-interpretation hook installed behind its back is followed),
    // declined or not.
    for (const bool claimed : {false, true}) {
        SCOPED_TRACE(claimed ? "claimed" : "declined");
        gba_mod_set_function_hook_enabled("second", claimed ? 1 : 0);
        g_runtime_force_interp_hook = nullptr;
        runtime_attention_refresh();
        g_runtime_force_interp_hook = claims_nothing;
        EXPECT_EQ(g_runtime_hook_verdicts.hook, nullptr);
        EXPECT_EQ(gba_mod_function_entry(0x08002000, 0, &cpu), claimed ? 1 : 0);
        EXPECT_EQ(g_runtime_hook_verdicts.hook, &claims_nothing);
        g_runtime_force_interp_hook = nullptr;
        runtime_attention_refresh();
    }
    gba_mod_disable_all_function_hooks();
    EXPECT_EQ(gba_mod_function_entry(0x08002000, 0, &cpu), 0);
    EXPECT_EQ(gba_mod_function_hook_enabled("second"), 0);
}

// Fills the registry, so it runs last when the whole binary runs in one
// process. It may also run alone (CTest starts every test in a process of its
// own): it first makes sure that exactly the five entries of the tests above
// exist, since registering an identical hook again adds nothing.
TEST(ModHooks, ZCapacityIsThirtyTwoEntries) {
    ASSERT_EQ(gba_mod_register_function_entry_plugin("reg", 0x08000100, 1, claim_a), 1);
    ASSERT_EQ(gba_mod_register_function_entry_plugin("reg", 0x08000100, 1, claim_c), 1);
    ASSERT_EQ(gba_mod_register_function_entry_plugin("entry", 0x08001000, 1, claim_a), 1);
    ASSERT_EQ(gba_mod_register_function_entry_plugin("first", 0x08002000, 0, decline_b), 1);
    ASSERT_EQ(gba_mod_register_function_entry_plugin("second", 0x08002000, 0, claim_c), 1);
    static char names[40][8];
    int accepted = 0;
    for (int k = 0; k < 40; ++k) {
        std::snprintf(names[k], sizeof names[k], "cap%d", k);
        accepted += gba_mod_register_function_entry_plugin(names[k], 0x08003000, 0, claim_a);
    }
    EXPECT_EQ(accepted, 32 - 5);
    // A full registry still finds an identical registration.
    EXPECT_EQ(gba_mod_register_function_entry_plugin("reg", 0x08000100, 1, claim_a), 1);
    EXPECT_EQ(gba_mod_register_function_entry_plugin("cap0", 0x08003000, 0, claim_a), 1);
    EXPECT_EQ(gba_mod_register_function_entry_plugin("late", 0x08003000, 0, claim_a), 0);
}

}  // namespace
