// The spell_script stretches whose steps are given instruction by
// instruction, end to end: the project's own assembly of each stands at its
// address in the synthetic image of module_spell_script_image.s, the build
// recompiles it with the rows and facts of module_spell_script_manifest/ and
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

// The image's caller that hands r0, r1 and r2 to r8, r10 and r11 and jumps
// to r4: the summon effect keeps its loop state in those registers.
constexpr uint32_t kHighRegisterCaller = 0x08000900;
constexpr uint32_t kLowRegisterCaller = 0x08000910;  // hands r0-r3 to r5-r8, then the same
constexpr uint32_t kTailLoopEnd = 0x080E800A, kFrameCount = 0x080E81DA;
constexpr uint32_t kPieceLoop = 0x080E8410;           // the end of the first effect's set-up
constexpr uint32_t kSummonParticlePass = 0x080E7FA8;  // the stand-in in summon_vfx
constexpr uint32_t kEffectFrameCount = 0x080EA086, kEffectReturn = 0x080EA0A8;  // the effect at 0x080E99C0
constexpr uint32_t kSecondLoopEnd = 0x080EB6FC;  // routine A, the end of a pass of its second loop
constexpr uint32_t kRoutineAReturn = 0x080EB732, kRoutineBReturn = 0x080EC0A2;
constexpr uint32_t kMiddle = 0x080EBCC2;
constexpr uint32_t kLeafOne = 0x080EC0E0, kLeafTwo = 0x080EC0F0;
constexpr uint32_t kVariantOne = 0x080ECEDC, kVariantTwo = 0x080ECEE8;
constexpr uint32_t kSizing = 0x080ED4C4;

constexpr uint32_t kWork = 0x02000000;         // the work area W
constexpr uint32_t kVariantNote = 0x02000010;  // where the effect stand-in notes its variant
constexpr uint32_t kRecordList = kWork + 0x200;
constexpr uint32_t kRecords = 0x02000400;
constexpr uint32_t kClearedRecords = 0x02010000;

using Case = RoutineCase;

std::vector<Poke> operator+(std::vector<Poke> a, const std::vector<Poke>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A routine's saved registers above a frame of `frame` bytes: r8-r11, r5-r7
// and the return address.
std::vector<Poke> saved_frame(uint32_t frame, uint32_t ret) {
    std::vector<Poke> p;
    const uint32_t values[8] = {0x88880001, 0x99990002, 0xAAAA0003, 0xBBBB0004,
                                0x55550005, 0x66660006, 0x77770007, ret};
    for (uint32_t k = 0; k < 8; ++k) p.push_back({kStack + frame + 4 * k, values[k], 4});
    return p;
}

// Routine B's middle: the work area, nine record addresses (the first one
// listed twice) with their byte +9, a frame full of 0xEE and the words
// around the 320 cleared ones.
std::vector<Poke> middle_before() {
    std::vector<Poke> p = {{kStack + 0x4C, kWork, 4}};
    for (uint32_t k = 0; k < 9; ++k) p.push_back({kRecordList + 4 * k, kRecords + 16 * (k % 8), 4});
    p.push_back({kRecords + 9, 0x81, 1});
    p.push_back({kRecords + 16 + 9, 0xF3, 1});
    for (uint32_t at = 0x74; at < 0x94; at += 4) p.push_back({kStack + at, 0xEEEEEEEE, 4});
    for (uint32_t at : {0x0u, 0x4u, 0x22E4u, 0x2300u}) p.push_back({kClearedRecords + at, 0xAAAAAAAA, 4});
    return p;
}

std::vector<Poke> middle_after() {
    std::vector<Poke> p = {
        // Bits 2 and 3 of byte +9 set, the others kept; twice is once.
        {kRecords + 9, 0x8D, 1},
        {kRecords + 16 + 9, 0xFF, 1},
        {kRecords + 32 + 9, 0x0C, 1},
        {kRecords + 7 * 16 + 9, 0x0C, 1},
        {kRecords + 8, 0, 1},
        // 14 bytes cleared; the two above them keep their contents.
        {kStack + 0x74, 0, 4},
        {kStack + 0x78, 0, 4},
        {kStack + 0x7C, 0, 4},
        {kStack + 0x80, 0xEEEE0000, 4},
        // 16 random bytes, each 0-31, from the stand-in's sequence.
        {kStack + 0x84, 0x1C171600, 4},
        {kStack + 0x88, 0x0F121C06, 4},
        {kStack + 0x8C, 0x0403171D, 4},
        {kStack + 0x90, 0x0906121F, 4},
        // Word +0 of 320 records, the first and the last; word +4 and the
        // word after the last record stay.
        {kClearedRecords, 0, 4},
        {kClearedRecords + 4, 0xAAAAAAAA, 4},
        {kClearedRecords + 0x22E4, 0, 4},
        {kClearedRecords + 0x2300, 0xAAAAAAAA, 4},
        // Work-area words, halfwords and the frame slots for loop 2.
        {kWork + 0x7780, 2, 4},
        {kWork + 0x300, 75, 4},
        {0x02000F00, 0xABCD, 2},
        {0x02000F10, 0x5A5A, 2},
        {0x02000F56, 0xC3C3, 2},
        {kStack + 0x10, 0xCAFE0010, 4},
        {kStack + 0x14, kStack + 0x84, 4},
        {kStack + 0x18, kStack + 0x74, 4},
        {kStack + 0x1C, 224, 4},
    };
    return p;
}

// The end of the first effect's set-up: six piece records from W + 0x7080,
// and the image's literals: y step 0x50000, spark words from W + 0x1018,
// burst words from 0x02020018, work words W + 0x2000 and + 0x2004, the skip
// word at 0x02000F90. Words the loops must leave alone hold 0xAAAAAAAA.
constexpr uint32_t kPieces = kWork + 0x7080, kSparkWords = kWork + 0x1018, kBurstWords = 0x02020018;
constexpr uint32_t kSkipWord = 0x02000F90;

std::vector<Poke> set_up_end_before(uint32_t skip) {
    std::vector<Poke> p = {{kStack + 44, kWork, 4},
                           {kSkipWord, skip, 4},
                           {kStack + 8, 0xAAAAAAAA, 4},
                           {kStack + 12, 0xAAAAAAAA, 4},
                           {kStack + 40, 0xAAAAAAAA, 4}};
    for (uint32_t at : {kPieces + 8, kPieces + 5 * 28 + 20, kSparkWords + 58 * 28, kBurstWords + 1024 * 28})
        p.push_back({at, 0xAAAAAAAA, 4});
    return p;
}

std::vector<Poke> set_up_end_after(bool skipped) {
    // Piece i: x from the random step's sequence, y = i * step, the rest 0;
    // words +8 and +20 untouched.
    const uint32_t x[6] = {0, 0x760000, 0x570000, 0x5C0000, 0x260000, 0x3C0000};
    std::vector<Poke> p;
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t r = kPieces + 28 * i;
        p.insert(p.end(),
                 {{r, x[i], 4}, {r + 4, 0x50000 * i, 4}, {r + 12, 0, 4}, {r + 16, 0, 4}, {r + 24, 0, 4}});
    }
    p.insert(p.end(), {{kPieces + 8, 0xAAAAAAAA, 4},
                       {kPieces + 5 * 28 + 20, 0xAAAAAAAA, 4},
                       // 58 spark strides set to 24, 1,024 burst strides to -1,
                       // the words after them untouched.
                       {kSparkWords, 24, 4},
                       {kSparkWords + 57 * 28, 24, 4},
                       {kSparkWords + 58 * 28, 0xAAAAAAAA, 4},
                       {kBurstWords, 0xFFFFFFFF, 4},
                       {kBurstWords + 1023 * 28, 0xFFFFFFFF, 4},
                       {kBurstWords + 1024 * 28, 0xAAAAAAAA, 4},
                       {kWork + 0x2000, 24, 4},
                       {kWork + 0x2004, 0, 4},
                       {kStack + 40, 0, 4},
                       // The frame step's two stack words, set only on the way
                       // into the frame loop.
                       {kStack + 8, skipped ? 0xAAAAAAAA : kStack + 68, 4},
                       {kStack + 12, skipped ? 0xAAAAAAAA : kStack + 52, 4}});
    return p;
}

// Routine A at the end of a pass of its second loop with the counter v:
// sixteen handles in the table at W + 0x400 (the image's literal) and the
// list the release stand-in fills.
constexpr uint32_t kHandles = kWork + 0x400, kReleased = 0x02000E00, kReleasedNext = 0x02000F80;

std::vector<Poke> second_loop_before(uint32_t v) {
    std::vector<Poke> p = {{kStack + 0x54, v, 4}, {kStack + 0x64, kWork, 4}, {kReleasedNext, kReleased, 4}};
    for (uint32_t k = 0; k < 16; ++k) p.push_back({kHandles + 4 * k, 0x0A000000 + k, 4});
    return p + saved_frame(0xB8, kReturnPoint | 1u);
}

// v ends at 320; the sixteen handles released in table order, then the
// callback key of the image's literal and slot 0x2E.
std::vector<Poke> second_loop_after() {
    std::vector<Poke> p = {{kStack + 0x54, 320, 4},
                           {kReleasedNext, kReleased + 64, 4},
                           {0x02000F84, 0x08123457, 4},
                           {0x02000F88, 46, 4}};
    for (uint32_t k = 0; k < 16; ++k) p.push_back({kReleased + 4 * k, 0x0A000000 + k, 4});
    return p;
}

// clang-format off
const std::vector<Case>& cases() {
    static const std::vector<Case> k = {
        // The summon effect's tail: the first particle loop ends after its
        // 64th pass, each pass before it going back into summon_vfx; then
        // the drift loop's registers (r0 = 255 among them).
        {"summon tail: last passes of the particle loop", kHighRegisterCaller, true, 60, 60 * 28, 255,
         {}, {}, kTailLoopEnd | 1u, false, 0x44440000, -1, 0},
        {"summon tail: the 64th pass", kHighRegisterCaller, true, 63, 63 * 28, 255,
         {}, {}, kTailLoopEnd | 1u},
        {"summon tail: the whole particle loop", kHighRegisterCaller, true, 0, 0, 255,
         {}, {}, kTailLoopEnd | 1u},
        // The end of the first effect's set-up: the frame loop's head
        // (stand-in returns 1), or with bit 0 or 1 of the skip word the close
        // (stand-in returns 2).
        {"set-up end into the frame loop", kLowRegisterCaller, true, kPieces, 0, 1,
         set_up_end_before(0xFFFFFFFC), set_up_end_after(false), kPieceLoop | 1u, false, 0, -1, 0},
        {"set-up end skips to the close", kLowRegisterCaller, true, kPieces, 0, 2,
         set_up_end_before(2), set_up_end_after(true), kPieceLoop | 1u, false, 0, -1, 0},
        // Frame count: the growth word rises by 256 and r11 by 1; below 54
        // the next frame step starts in summon_vfx (its stand-in returns 1),
        // at 54 the close runs (its stand-in returns 2).
        {"frame count: next frame step", kHighRegisterCaller, true, 0, 0, 1,
         {{kStack + 20, 0x1D000, 4}}, {{kStack + 20, 0x1D100, 4}}, kFrameCount | 1u, false, 0x44440000, -1, 52},
        {"frame count: the first frame", kHighRegisterCaller, true, 0, 0, 1,
         {{kStack + 20, 0x1D000, 4}}, {{kStack + 20, 0x1D100, 4}}, kFrameCount | 1u, false, 0x44440000, -1, 0},
        {"frame count: the 54th frame closes", kHighRegisterCaller, true, 0, 0, 2,
         {{kStack + 20, 0x1E000, 4}}, {{kStack + 20, 0x1E100, 4}}, kFrameCount | 1u, false, 0x44440000, -1, 53},
        // The effect at 0x080E99C0 counts its frames in r11: up to 102 the
        // back edge calls its frame-loop head (stand-in returns 1), at 102 the
        // close runs (stand-in returns 2).
        {"effect frame count: next frame step", kHighRegisterCaller, true, 0, 0, 1,
         {}, {}, kEffectFrameCount | 1u, false, 0x44440000, -1, 100},
        {"effect frame count: the last frame", kHighRegisterCaller, true, 0, 0, 2,
         {}, {}, kEffectFrameCount | 1u, false, 0x44440000, -1, 101},
        // The routines' returns: r8-r11 and r5-r7 restored, r0 = the return
        // address, r3 = the restored r8; a return address with bit 0 clear
        // goes on in ARM state.
        {"effect returns", kEffectReturn, true, 0, 0, kReturnPoint | 1u,
         saved_frame(52, kReturnPoint | 1u), {}, 0x55550000, false, 0x44440000, 0x88880001},
        {"routine A returns", kRoutineAReturn, true, 0, 0, kReturnPoint | 1u,
         saved_frame(0xB8, kReturnPoint | 1u), {}, 0x55550000, false, 0x44440000, 0x88880001},
        {"routine A returns to ARM", kRoutineAReturn, true, 0, 0, kReturnPointArm,
         saved_frame(0xB8, kReturnPointArm), {}, 0x55550000, true, 0x44440000, 0x88880001},
        {"routine B returns", kRoutineBReturn, true, 0, 0, kReturnPoint | 1u,
         saved_frame(0xB0, kReturnPoint | 1u), {}, 0x55550000, false, 0x44440000, 0x88880001},
        // Routine A's second loop: below 320 the pass ends in a BL back to
        // the loop head (its stand-in goes straight to the pass's end), whose
        // return address is never returned to; the routine's return drops
        // those call-return entries with its own.
        {"routine A: the 320th pass ends the loop", kSecondLoopEnd, true, 0, 0, kReturnPoint | 1u,
         second_loop_before(319), second_loop_after(), 0x55550000, false, 0x44440000, 0x88880001},
        {"routine A: three more passes by long branch", kSecondLoopEnd, true, 0, 0, kReturnPoint | 1u,
         second_loop_before(316), second_loop_after(), 0x55550000, false, 0x44440000, 0x88880001},
        // Routine B's middle, from the return of loop 1's last call to the
        // head of loop 2, then (past a stand-in for loop 2) the routine's
        // return.
        {"routine B middle", kMiddle, true, 0, 0, kReturnPoint | 1u,
         middle_before() + saved_frame(0xB0, kReturnPoint | 1u), middle_after(),
         0x55550000, false, 0x44440000, 0x88880001},
        // The leaf routines: the low halfword only, at an odd address the
        // halfword below it.
        {"leaf one at an odd address", kLeafOne, true, 7, 0, 7,
         {{0x02000020, 0xFFFFFFFF, 4}}, {{0x02000020, 0xFFFFBEEF, 4}}, 0x55550000, false, 0x44440000, 0x1357BEEF},
        {"leaf one to ARM", kLeafOne, true, 8, 0, 8,
         {}, {{0x02000020, 0xBEEF, 4}}, 0x55550000, true},
        {"leaf two", kLeafTwo, true, 9, 0, 9,
         {{0x02000030, 0x12345678, 4}}, {{0x02000030, 0x12347777, 4}}, 0x55550000, false, 0x44440000, 0xFFFF7777},
        // The variant wrappers call the effect routine (a stand-in that
        // notes r1) and return with r0 = their return address.
        {"variant 1", kVariantOne, true, 0x02000500, 0, kReturnPoint | 1u,
         {}, {{kVariantNote, 1, 4}}},
        {"variant 2", kVariantTwo, true, 0x02000500, 0, kReturnPoint | 1u,
         {}, {{kVariantNote, 2, 4}}},
        {"variant 2 to ARM", kVariantTwo, true, 0x02000500, 0, kReturnPointArm,
         {}, {{kVariantNote, 2, 4}}, 0x55550000, true},
        // The builder's sizing loop: exactly eight passes, r3 = 8 after it.
        {"sizing loop", kSizing, true, 7, 45, 7, {}, {}, 0x55550000, false, 0x44440000, 8},
        {"sizing loop across the sign", kSizing, true, 7, 0xFFFFFFF8, 7, {}, {}, 0x55550000, false, 0x44440000, 8},
    };
    return k;
}
// clang-format on

class SpellScriptRoutines : public ModuleRoutines<SpellScriptRoutines> {};

const std::vector<RoutineYield> kYields = {{"summon tail: last passes of the particle loop", 0x080E8012},
                                           {"frame count: next frame step", 0x080E81E6},
                                           {"set-up end into the frame loop", 0x080E8446},
                                           {"set-up end into the frame loop", 0x080E8462},
                                           {"set-up end skips to the close", 0x080E8486},
                                           {"effect frame count: next frame step", 0x080EA08C},
                                           {"effect returns", 0x080EA0B4},
                                           {"routine A: three more passes by long branch", 0x080EB720},
                                           {"routine A: three more passes by long branch", 0x080EB740},
                                           {"routine B returns", 0x080EC0AA},
                                           {"routine B middle", 0x080EBCE0},
                                           {"routine B middle", 0x080EBD30},
                                           {"routine B middle", 0x080EBD48},
                                           {"leaf one at an odd address", 0x080EC0E4},
                                           {"variant 1", 0x080ECEE6},
                                           {"sizing loop", 0x080ED4C8}};

QM_MODULE_ROUTINE_TESTS(SpellScriptRoutines, cases(), kYields)

// The sizing loop adds 16 to r1 (one pair of words per request of the
// mode-0 block), also across the sign.
TEST_F(SpellScriptRoutines, SizingLoopAddsSixteen) {
    run_native(case_named(cases(), "sizing loop"));
    EXPECT_EQ(g_cpu.R[1], 61u);
    run_native(case_named(cases(), "sizing loop across the sign"));
    EXPECT_EQ(g_cpu.R[1], 8u);
}

// The summon effect's tail runs on across the module border: each pass of
// the first particle loop goes from the tail into summon_vfx's fragment and
// back, natively, by a direct call of that fragment.
TEST_F(SpellScriptRoutines, TailAndSummonVfxCallEachOther) {
    for (const char* site : {"TARNWICK_TAIL_CALL(gf_summon_vfx_indirect_bx_branch_target_commit);",
                             "TARNWICK_TAIL_CALL(gf_summon_vfx_indirect_bx_branch_target_select);"}) {
        EXPECT_NE(module_.find(site), std::string::npos) << site;
    }
    run_recording_entries(case_named(cases(), "summon tail: last passes of the particle loop"));
    const std::vector<uint32_t> want = {kHighRegisterCaller, kTailLoopEnd,        kSummonParticlePass,
                                        kTailLoopEnd,        kSummonParticlePass, kTailLoopEnd,
                                        kSummonParticlePass, kTailLoopEnd,        0x080E8024};
    EXPECT_EQ(entries_, want);
    EXPECT_EQ(g_cpu.R[8], 0u);
    EXPECT_EQ(g_cpu.R[9], 255u);
    EXPECT_EQ(g_cpu.R[7], 0x02004000u);
}

// Routine A's passes go back to the loop head through a BL and run
// natively inside that call: each of the three further passes enters the
// head and the pass's end once more, and the release loop's calls follow.
TEST_F(SpellScriptRoutines, LongBranchPassesRunNatively) {
    run_recording_entries(case_named(cases(), "routine A: three more passes by long branch"));
    EXPECT_EQ(std::count(entries_.begin(), entries_.end(), 0x080EAA8Eu), 3);
    EXPECT_EQ(std::count(entries_.begin(), entries_.end(), kSecondLoopEnd), 4);
    EXPECT_EQ(std::count(entries_.begin(), entries_.end(), 0x08009038u), 16);
    EXPECT_EQ(g_cpu.R[15], kReturnPoint);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

}  // namespace
