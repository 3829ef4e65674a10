// The battle_turn stretches whose steps are given instruction by
// instruction, end to end: the project's own assembly of each stands at its
// address in the synthetic image of module_battle_turn_image.s, the build
// recompiles it with the rows and facts of module_battle_turn_manifest/ and
// compiles the fragments into this test. Each case enters a stretch the way
// its caller does and runs it against the reference interpreter instruction
// by instruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "routine_run.h"
#include "runtime/runtime.h"
#include "step_compare.h"

namespace {

using namespace qmtest;

constexpr uint32_t kBack = kReturnPoint | 1u;  // what a pop into r0 leaves there

constexpr uint32_t kStreamEffect = 0x080C9CA8;
constexpr uint32_t kFlagWrapperOne = 0x080CA1E4, kFlagWrapperZero = 0x080CA1F0;
constexpr uint32_t kCelCaller = 0x08000900;   // frame with t, then the cel choice
constexpr uint32_t kHighCaller = 0x08000920;  // r0 to r8, then the code at r4
constexpr uint32_t kFloorTest = 0x080D3F84;
constexpr uint32_t kNextObject = 0x080D4046;  // battle_vfx's stand-in
constexpr uint32_t kOrbitSetup = 0x08000940;  // the orbit effect's frame, then its frame tail
constexpr uint32_t kOrbitLoopHead = 0x080D18A8, kFrameTail = 0x080D2330;

// The set-up's data: the slot-table entry B (its ROM word), the work area W
// at B, the offset K, the parameter record.
constexpr uint32_t kB = 0x02000400, kW = 0x02000800, kK = 0x20, kRecord = 0x02000900;
constexpr uint32_t kDrawTarget = 0xD7A90000, kView = 0x71E70000;
constexpr uint32_t kSlot46 = 0x03001001, kSlot47 = 0x03002001;
// Where the stand-ins note what they were given.
constexpr uint32_t kJoinNote = 0x02000100, kOpeningNote = 0x02000110, kFlagNote = 0x02000120;
constexpr uint32_t kLoaderNote = 0x02000140, kBuilderNote = 0x02000200;
constexpr uint32_t kObject = 0x02000500;
constexpr uint32_t kCountdowns = 0x02000160, kFrameWaits = 0x02000164;
constexpr uint32_t kOrbitBase = 0x02000600, kOrbitFlag = kOrbitBase + 0x40;
// The orbit effect's frame counter t: sp+80 below 32 bytes of saved
// registers and 356 of locals.
constexpr uint32_t kOrbitT = kStack - 32 - 356 + 80;

using Case = RoutineCase;

std::vector<Poke> setup_before(uint32_t flag) {
    return {{kB, kW, 4},           {kB + 4, kDrawTarget, 4}, {kB - 108, kView, 4},
            {kB + 28, kSlot46, 4}, {kB + 32, kSlot47, 4},    {kRecord + 4, flag, 4}};
}

// What the set-up leaves: the case's word at the join with r6 = the slot 47
// routine and r5 = 2; the opening with 1; the record in W + K; the two
// builds (11, 3 for a zero flag, else 15, 7; the stack word 2); the loader's
// arguments; the frame's locals (`frame` is sp after the prologue).
std::vector<Poke> setup_after(uint32_t word, bool flag, uint32_t mode, uint32_t frame) {
    return {{kJoinNote, word, 4},      {kJoinNote + 4, kSlot47, 4},
            {kJoinNote + 8, 2, 4},     {kOpeningNote, 1, 4},
            {kW + kK, kRecord, 4},     {kBuilderNote, 7, 4},
            {kBuilderNote + 4, 7, 4},  {kBuilderNote + 8, flag ? 15u : 11u, 4},
            {kBuilderNote + 12, 2, 4}, {kBuilderNote + 16, 7, 4},
            {kBuilderNote + 20, 7, 4}, {kBuilderNote + 24, flag ? 7u : 3u, 4},
            {kBuilderNote + 28, 2, 4}, {kLoaderNote, 0x1234, 4},
            {kLoaderNote + 4, kW, 4},  {kLoaderNote + 8, 0, 4},
            {kLoaderNote + 12, 0, 4},  {frame + 0, 2, 4},
            {frame + 44, kView, 4},    {frame + 48, kSlot46, 4},
            {frame + 52, kSlot47, 4},  {frame + 60, kDrawTarget, 4},
            {frame + 64, kW, 4},       {frame + 68, mode, 4}};
}

// sp after the set-up's prologue: 32 bytes of saved registers and 84 of
// locals, below the wrapper's saved lr when a wrapper calls.
constexpr uint32_t kFrameFromWrapper = kStack - 4 - 116, kFrameDirect = kStack - 116;

Case wrapper_case(const char* name, uint32_t entry, uint32_t mode, uint32_t flag, uint32_t word) {
    return {name,
            entry,
            true,
            kRecord,
            0x77,
            kBack,
            setup_before(flag),
            setup_after(word, flag != 0, mode, kFrameFromWrapper)};
}

Case direct_case(const char* name, uint32_t mode, uint32_t word) {
    return {name,
            kStreamEffect,
            true,
            kRecord,
            mode,
            kBack,
            setup_before(0),
            setup_after(word, false, mode, kFrameDirect)};
}

// The cel choice with 4N, the frame counter t and the step length S: the
// cel it stores (0xEE: none drawn).
Case cel_case(const char* name, uint32_t four_n, uint32_t t, uint32_t s, uint32_t cel) {
    Case c{name, kCelCaller, true, four_n, t, cel};
    c.r4 = s;
    return c;
}

// The floor test with the object's y word.
Case floor_case(const char* name, uint32_t y, bool lands) {
    Case c{name, kHighCaller, true, kObject, 0, lands ? 1u : y, {{kObject + 4, y, 4}, {kObject + 8, 0, 4}}};
    c.after = {{kObject + 4, lands ? 0x380000u : y, 4}, {kObject + 8, lands ? 1u : 0u, 4}};
    c.r4 = kFloorTest | 1u;
    return c;
}

// The orbit effect's frame tail from the frame counter t: passes up to t =
// 400, each with one countdown and one frame wait.
Case orbit_case(const char* name, uint32_t t) {
    const uint32_t passes = 400 - t;
    return {
        name, kOrbitSetup,
        true, kOrbitBase,
        t,    kBack,
        {},   {{kCountdowns, passes, 4}, {kFrameWaits, passes, 4}, {kOrbitFlag, 1, 4}, {kOrbitT, 400, 4}}};
}

// clang-format off
const std::vector<Case>& cases() {
    static const std::vector<Case> k = {
        // The entry thunks: a plain jump to the target word, Thumb or ARM by
        // its bit 0; the target returns straight to the thunk's caller.
        {"thunk 0, Thumb target", 0x080C9000, true, 5, 0, 6},
        {"thunk 1, ARM target", 0x080C9008, true, 5, 0, 7},
        {"thunk 8", 0x080C9040, true, 40, 0, 41},
        // The effect-mode wrappers and the set-up: the mode picks a case
        // through the jump table; the flag at +4 of the record the variant of
        // the two builds.
        wrapper_case("mode 0, zero flag", 0x080C9C60, 0, 0, 0xC0DE0000),
        wrapper_case("mode 1, flag set", 0x080C9C6C, 1, 5, 0xC0DE0001),
        wrapper_case("mode 1 by the other wrapper", 0x080C9C9C, 1, 5, 0xC0DE0001),
        wrapper_case("mode 2", 0x080C9C78, 2, 0, 0xC0DE0002),
        wrapper_case("mode 3", 0x080C9C90, 3, 0xFFFFFFFF, 0xC0DE0003),
        wrapper_case("mode 4, the table's default", 0x080C9C84, 4, 0, 0xC0DE0004),
        // Above 4, unsigned, the default entry without the table.
        direct_case("mode 5", 5, 0xC0DE0004),
        direct_case("mode -1", 0xFFFFFFFF, 0xC0DE0004),
        // The wrappers of the effect routine at 0x080CA1FC pass r0 and fix r1.
        {"flag wrapper 1", kFlagWrapperOne, true, 0x02000ABC, 0x77, kBack, {},
         {{kFlagNote, 0x02000ABC, 4}, {kFlagNote + 4, 1, 4}}},
        {"flag wrapper 0", kFlagWrapperZero, true, 0x02000ABC, 0x77, kBack, {},
         {{kFlagNote, 0x02000ABC, 4}, {kFlagNote + 4, 0, 4}}},
        // The cel choice. R = 0: cel 3 on frames 0-3, nothing from frame 4.
        cel_case("R 0, frame 0", 0, 0, 1, 3),
        cel_case("R 0, frame 3", 0, 3, 1, 3),
        cel_case("R 0, frame 4", 0, 4, 1, 0xEE),
        // R = 1, S = 2: entries 0-3 two frames each, cel 3 on frames 8-11.
        cel_case("R 1 S 2, frame 1", 8, 1, 2, 10),
        cel_case("R 1 S 2, frame 3", 8, 3, 2, 11),
        cel_case("R 1 S 2, frame 7", 8, 7, 2, 13),
        cel_case("R 1 S 2, frame 8", 8, 8, 2, 3),
        cel_case("R 1 S 2, frame 11", 8, 11, 2, 3),
        cel_case("R 1 S 2, frame 12", 8, 12, 2, 0xEE),
        // R = 2, S = 1: entries 0, 1, 2, 3, 4, 1, 2, 3.
        cel_case("R 2 S 1, frame 4", 8, 4, 1, 14),
        cel_case("R 2 S 1, frame 5", 8, 5, 1, 11),
        cel_case("R 2 S 1, frame 7", 8, 7, 1, 13),
        // Two passes of the step loop: 9 becomes 5, then 1.
        cel_case("R 3 S 1, frame 9", 12, 9, 1, 11),
        cel_case("R 3 S 1, frame 8", 12, 8, 1, 14),
        // The floor test: at most 56.0, signed, goes on in battle_vfx.
        floor_case("above the floor", 0x00300000, false),
        floor_case("on the floor line", 0x00380000, false),
        floor_case("just past the floor", 0x00380001, true),
        floor_case("far above", 0xFFF00000, false),
        // The orbit effect's frame tail: the loop head again by a BL used as
        // a long branch until t reaches exactly 400.
        orbit_case("orbit: the last pass", 399),
        orbit_case("orbit: the last ten passes", 390),
        orbit_case("orbit: all 400 passes", 0),
    };
    return k;
}
// clang-format on

const std::vector<RoutineYield> kYields = {{"mode 2", 0x080C9C7A},
                                           {"mode 2", 0x080C9CBA},
                                           {"mode 2", 0x080C9D3A},
                                           {"mode 5", 0x080C9D36},
                                           {"mode 1, flag set", 0x080C9D14},
                                           {"flag wrapper 0", 0x080CA1F2},
                                           {"thunk 1, ARM target", 0x080C900A},
                                           {"R 3 S 1, frame 9", 0x080CAC00},
                                           {"R 3 S 1, frame 9", 0x080CAC06},
                                           {"R 1 S 2, frame 8", 0x080CAC0E},
                                           {"just past the floor", 0x080D3F92},
                                           {"orbit: the last ten passes", 0x080D2346},
                                           {"orbit: the last ten passes", 0x080D2338}};

class BattleTurnRoutines : public ModuleRoutines<BattleTurnRoutines> {};

QM_MODULE_ROUTINE_TESTS(BattleTurnRoutines, cases(), kYields)

// The floor test's branch to the next object enters battle_vfx's fragment
// by name, natively; the landing stays in the test's own fragment.
TEST_F(BattleTurnRoutines, FloorTestBranchesIntoBattleVfx) {
    EXPECT_NE(module_.find("TARNWICK_TAIL_CALL(gf_battle_vfx_indirect_bx_branch_entry_start);"),
              std::string::npos);
    run_recording_entries(case_named(cases(), "above the floor"));
    EXPECT_EQ(entries_, (std::vector<uint32_t>{kHighCaller, kFloorTest, kNextObject}));
    run_recording_entries(case_named(cases(), "just past the floor"));
    EXPECT_EQ(entries_, (std::vector<uint32_t>{kHighCaller, kFloorTest}));
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// Each pass after the first nests one call of the loop head inside the
// BL of the pass before; the routine's return drops every entry those BLs
// pushed and the native calls unwind at once.
TEST_F(BattleTurnRoutines, LongBranchPassesNestAndUnwindAtOnce) {
    for (const auto& [name, passes] : {std::pair<const char*, int>{"orbit: the last ten passes", 10},
                                       std::pair<const char*, int>{"orbit: all 400 passes", 400}}) {
        SCOPED_TRACE(name);
        run_recording_entries(case_named(cases(), name));
        EXPECT_EQ(std::count(entries_.begin(), entries_.end(), kOrbitLoopHead), passes - 1);
        EXPECT_EQ(std::count(entries_.begin(), entries_.end(), kFrameTail), passes);
        EXPECT_EQ(g_cpu.R[15], kReturnPoint);
        EXPECT_EQ(runtime_call_stack_depth(), 0u);
    }
}

// The mode switch enters each case through the table by dispatch: the
// switch fragment's MOV pc never runs on into the table.
TEST_F(BattleTurnRoutines, ModeSwitchEntersItsCaseFragments) {
    const std::pair<const char*, uint32_t> runs[] = {{"mode 0, zero flag", 0x080C9D54},
                                                     {"mode 2", 0x080C9D5C},
                                                     {"mode 3", 0x080C9D60},
                                                     {"mode 4, the table's default", 0x080C9D84}};
    for (const auto& [name, case_entry] : runs) {
        SCOPED_TRACE(name);
        run_recording_entries(case_named(cases(), name));
        const auto at = std::find(entries_.begin(), entries_.end(), 0x080C9D32u);
        ASSERT_NE(at, entries_.end());
        ASSERT_NE(at + 1, entries_.end());
        EXPECT_EQ(*(at + 1), case_entry);
    }
}

}  // namespace
