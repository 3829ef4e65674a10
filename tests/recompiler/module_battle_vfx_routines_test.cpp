// The battle_vfx routines whose steps are given instruction by instruction,
// end to end: the project's own assembly of each stands at its address in
// the synthetic image of module_battle_vfx_image.s, the build recompiles it
// with the rows and facts of module_battle_vfx_manifest/ and compiles the
// fragments into this test. Each case enters a routine the way its caller
// does and runs it against the reference interpreter instruction by
// instruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "routine_run.h"
#include "runtime/runtime.h"
#include "step_compare.h"

namespace {

using namespace qmtest;

constexpr uint32_t kHeightCaller = 0x08000900;  // hands r0 to r6, then jumps to r4
constexpr uint32_t kPassCaller = 0x08000910;    // r8 = r0, sp+0x64 = r1, sp+0x78 = r2, then to r4
constexpr uint32_t kPacedStep = 0x080D6504, kCallDelay = 0x080D655C, kDispatcher = 0x080D6578;
constexpr uint32_t kHeightReduction = 0x080D6DF6;
constexpr uint32_t kObjectCreation = 0x080DBB24, kEmptyRoutine = 0x080DBB98, kRegisterReload = 0x080DBB9C;
constexpr uint32_t kPassHead = 0x080DEFEA;
// Hands r0 to r8, r1 to r11 and r2 to sp+0x10 below a 40-byte frame, then
// jumps to r4.
constexpr uint32_t kParticleCaller = 0x08000920;
constexpr uint32_t kParticleStep = 0x080D4046;
constexpr uint32_t kReturned = kReturnPoint | 1u;  // r0 after a pop {r0}; bx r0 return

// The stand-ins' log: bytes used, then the entries.
constexpr uint32_t kLog = 0x02000080;

using Case = RoutineCase;

std::vector<Poke> operator+(std::vector<Poke> a, const std::vector<Poke>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Poke> log_of(const std::vector<uint32_t>& entries) {
    std::vector<Poke> p = {{kLog, uint32_t(4 * entries.size()), 4}};
    for (size_t i = 0; i < entries.size(); ++i) p.push_back({kLog + 4 + 4 * uint32_t(i), entries[i], 4});
    return p;
}

// The effect dispatcher: record at 0x02000300 with effect number n; slot
// 41, 39 and 40 allocated with the literal sizes and 0x4000, the effect
// routine (its stand-in notes 0xE000 + its number and the record), the
// slots released 40, 39, 41.
constexpr uint32_t kEffectRecord = 0x02000300;
Case dispatch(const char* name, uint32_t n, int effect) {
    std::vector<uint32_t> log = {0xA029, 0x1234, 0xA027, 0x0800, 0xA028, 0x4000};
    if (effect > 0) log.insert(log.end(), {0xE000u + uint32_t(effect), kEffectRecord});
    log.insert(log.end(), {0xF028, 0xF027, 0xF029});
    return {name, kDispatcher, true, kEffectRecord, 0, kReturned, {{kEffectRecord, n, 4}}, log_of(log)};
}

// The table effect dispatcher: the record's address goes to Q + 0x24 (Q at
// 0x02000050 is 0x02000A00); effect number n calls routine n of the ROM
// table through the bx r3 veneer: 1 the Thumb stand-in of effect 1, 2 an
// ARM routine that notes r0 and 0xAA at 0x02000070.
constexpr uint32_t kTableDispatcher = 0x080D6660;
Case table_dispatch(const char* name, uint32_t n, std::vector<uint32_t> call, std::vector<Poke> more) {
    std::vector<uint32_t> log = {0xA029, 0x2000, 0xA027, 0x0400, 0xA028, 0x4000};
    log.insert(log.end(), call.begin(), call.end());
    log.insert(log.end(), {0xF028, 0xF027, 0xF029});
    return {name,
            kTableDispatcher,
            true,
            kEffectRecord,
            0,
            kReturned,
            {{kEffectRecord, n, 4}, {kEffectRecord + 0x18, 0x55, 4}, {0x02000050, 0x02000A00, 4}},
            log_of(log) + std::vector<Poke>{{0x02000A24, kEffectRecord, 4}} + more};
}

// The paced halfword step: pointer cell 0x02000200 -> B = 0x02000300,
// record cell 108 bytes below -> R = 0x02000400; state word B + 0x10, step
// word B + 0x14, the halfword R + 0x36.
Case paced(const char* name, uint32_t state, uint32_t step, uint32_t half, uint32_t new_state,
           uint32_t new_half) {
    return {name,
            kPacedStep,
            true,
            0,
            0,
            kReturned,
            {{0x02000200, 0x02000300, 4},
             {0x02000194, 0x02000400, 4},
             {0x02000310, state, 4},
             {0x02000314, step, 4},
             {0x02000436, half, 2}},
            {{0x02000310, new_state, 4}, {0x02000436, new_half, 2}, {0x02000314, step, 4}}};
}

// The object creation: base cell 0x02000500 -> base 0x02000600, slots from
// base + 0x20; the object maker's stand-in makes 0x02000800 + 0x40 * (k - 1)
// on pass k and nothing on the pass named at 0x02000184.
std::vector<Poke> objects_before(uint32_t failing_pass) {
    return {{0x02000500, 0x02000600, 4}, {0x02000184, failing_pass, 4}, {0x02000809, 0xFF, 1},
            {0x02000826, 0xAA, 1},       {0x02000889, 0x00, 1},         {0x020008A6, 0xAA, 1},
            {0x02000849, 0x5A, 1},       {0x0200062C, 0xAAAAAAAA, 4}};
}

// The position window: record at 0x02000400 (wanted word +12, L +16, count
// +20, halfword ids from +36), output halfwords from 0x02000500. The ids are
// 10 * (i + 1) unless `at` puts the wanted one at position i.
constexpr uint32_t kPositionWindow = 0x080DA24C;
constexpr uint32_t kWindowRecord = 0x02000400, kWindowOut = 0x02000500;
Case window(const char* name, uint32_t wanted, int32_t l, int32_t count,
            std::vector<std::pair<uint32_t, uint32_t>> at, std::vector<uint32_t> want) {
    std::vector<Poke> before = {{kWindowRecord + 12, wanted, 4},
                                {kWindowRecord + 16, uint32_t(l), 4},
                                {kWindowRecord + 20, uint32_t(count), 4}};
    for (uint32_t i = 0; i < 12; ++i) before.push_back({kWindowRecord + 36 + 2 * i, 10 * (i + 1), 2});
    for (const auto& [i, id] : at) before.push_back({kWindowRecord + 36 + 2 * i, id, 2});
    for (uint32_t k = 0; k < 8; ++k) before.push_back({kWindowOut + 2 * k, 0xEEEE, 2});
    std::vector<Poke> after;
    for (uint32_t k = 0; k < want.size(); ++k) after.push_back({kWindowOut + 2 * k, want[k], 2});
    after.push_back({kWindowOut + 2 * uint32_t(want.size()), 0xEEEE, 2});  // nothing past the last
    Case c{name, kPositionWindow, true, kWindowRecord, kWindowOut, uint32_t(want.size()), before, after};
    return c;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> k = [] {
        std::vector<Case> v;
        // Effect dispatcher: every table case, the number 0 by its own
        // branch, and numbers past the table.
        const char* numbers[12] = {"dispatcher, effect 1",  "dispatcher, effect 2",  "dispatcher, effect 3",
                                   "dispatcher, effect 4",  "dispatcher, effect 5",  "dispatcher, effect 6",
                                   "dispatcher, effect 7",  "dispatcher, effect 8",  "dispatcher, effect 9",
                                   "dispatcher, effect 10", "dispatcher, effect 11", "dispatcher, effect 12"};
        for (uint32_t n = 1; n <= 12; ++n) v.push_back(dispatch(numbers[n - 1], n, int(n)));
        v.push_back(dispatch("dispatcher, effect 0 runs case 11 without the table", 0, 11));
        v.push_back(dispatch("dispatcher, effect 13 runs nothing", 13, 0));
        v.push_back(dispatch("dispatcher, effect -1 runs nothing", 0xFFFFFFFF, 0));

        // Table effect dispatcher.
        v.push_back(table_dispatch("table dispatcher, effect 0 clears word +0x18", 0, {},
                                   {{kEffectRecord + 0x18, 0, 4}, {0x02000070, 0, 4}}));
        v.push_back(table_dispatch("table dispatcher, effect 1: a Thumb routine", 1, {0xE001, kEffectRecord},
                                   {{kEffectRecord + 0x18, 0x55, 4}}));
        v.push_back(table_dispatch(
            "table dispatcher, effect 2: an ARM routine", 2, {},
            {{kEffectRecord + 0x18, 0x55, 4}, {0x02000070, kEffectRecord, 4}, {0x02000074, 0xAA, 4}}));

        // Position window.
        v.push_back(window("window, L 0", 7, 0, 5, {{0, 7}}, {0}));
        v.push_back(window("window, L 0 and count 0", 7, 0, 0, {{0, 7}}, {}));
        v.push_back(window("window, L 2, id at 0", 7, 2, 10, {{0, 7}}, {0, 1, 2}));
        v.push_back(window("window, L 2, id at 3", 7, 2, 10, {{3, 7}}, {1, 2, 3, 4, 5}));
        v.push_back(window("window, L 2, id at 7 is not searched", 7, 2, 10, {{7, 7}}, {0, 1, 2}));
        v.push_back(window("window, L 2, count 4, id at 3", 7, 2, 4, {{3, 7}}, {1, 2, 3}));
        v.push_back(window("window, count -1", 7, 2, -1, {{3, 7}}, {}));
        v.push_back(window("window, the first of two wins", 7, 2, 10, {{1, 7}, {3, 7}}, {0, 1, 2, 3}));
        v.push_back(window("window, 0xFFFF matches -1", 0xFFFFFFFF, 2, 10, {{2, 0xFFFF}}, {0, 1, 2, 3, 4}));
        v.push_back(window("window, 0xFFFF is not 0x0000FFFF", 0xFFFF, 2, 10, {{2, 0xFFFF}}, {0, 1, 2}));

        // Paced halfword step.
        v.push_back(paced("paced step, state 1: whole step", 1, 5, 0x100, 0, 0x105));
        v.push_back(paced("paced step, state 0: half of -3 is -1", 0, 0xFFFFFFFD, 0x100, 2, 0x0FF));
        v.push_back(paced("paced step, state 2: half of 3 is 1", 2, 3, 0x100, 0, 0x101));
        v.push_back(paced("paced step, state 3: half of -1 is 0", 3, 0xFFFFFFFF, 0x100, 2, 0x100));
        v.push_back(paced("paced step, state -1: half of 7 is 3", 0xFFFFFFFF, 7, 0x100, 2, 0x103));
        v.push_back(paced("paced step, halfword wraps", 1, 1, 0xFFFF, 0, 0x0000));

        // Call-count delay around the empty routine.
        v.push_back({"delay, no call", kCallDelay, true, 0, 0, kReturned});
        v.push_back({"delay, one call", kCallDelay, true, 1, 0, kReturned});
        v.push_back({"delay, three calls", kCallDelay, true, 3, 0, kReturned});

        // The empty routine returns to Thumb and to ARM callers with every
        // register kept.
        v.push_back({"empty routine", kEmptyRoutine, true, 0x12345678, 0, 0x12345678});
        Case arm{"empty routine, ARM caller", kEmptyRoutine, true, 0x12345678, 0, 0x12345678};
        arm.arm_return = true;
        v.push_back(arm);

        // Object creation.
        v.push_back({"objects, none", kObjectCreation, true, 0, 0x178, kReturned, objects_before(0),
                     log_of({}) + std::vector<Poke>{{0x02000620, 0, 4}, {0x02000809, 0xFF, 1}}});
        Case three{
            "objects, three with the second failing",
            kObjectCreation,
            true,
            3,
            0x178,
            kReturned,
            objects_before(2),
            log_of({0x178, 0x4000, 0x178, 0x178, 0x4002}) + std::vector<Poke>{{0x02000620, 0x02000800, 4},
                                                                              {0x02000624, 0, 4},
                                                                              {0x02000628, 0x02000880, 4},
                                                                              {0x0200062C, 0xAAAAAAAA, 4},
                                                                              {0x02000809, 0xFB, 1},
                                                                              {0x02000826, 0, 1},
                                                                              {0x02000849, 0x5A, 1},
                                                                              {0x02000889, 0x08, 1},
                                                                              {0x020008A6, 0, 1}}};
        three.r2 = 2;
        v.push_back(three);
        Case one{"objects, only bits 0-1 of the field count",
                 kObjectCreation,
                 true,
                 1,
                 0x17E,
                 kReturned,
                 objects_before(0),
                 log_of({0x17E, 0x4000}) + std::vector<Poke>{{0x02000809, 0xF7, 1}, {0x02000624, 0, 4}}};
        one.r2 = 5;
        v.push_back(one);
        Case sixteen{"objects, sixteen",
                     kObjectCreation,
                     true,
                     16,
                     0x17E,
                     kReturned,
                     objects_before(0),
                     {{kLog, 128, 4},
                      {0x02000620, 0x02000800, 4},
                      {0x0200065C, 0x02000BC0, 4},
                      {0x02000660, 0, 4},
                      {0x02000BC9, 0x04, 1}}};
        sixteen.r2 = 1;
        v.push_back(sixteen);

        // Register-block reload: halfword +10 cleared twice and read back,
        // then the three words in order.
        Case reload{"register-block reload",
                    kRegisterReload,
                    true,
                    0,
                    0,
                    0x02346980,
                    {{0x02000040, 0x02340000, 4}, {0x02000068, 0xC2DEFFFF, 4}, {0x0200006C, 0x77777777, 4}},
                    {{0x02000060, 0x02346980, 4},
                     {0x02000064, 0x06001000, 4},
                     {0x02000068, 0x84000010, 4},
                     {0x0200006C, 0x77777777, 4}}};
        reload.want_r3 = 0x02000060;
        v.push_back(reload);

        // Column height reduction: 64 off while above 184 (signed).
        for (const auto& [name, h, want] :
             {std::tuple<const char*, uint32_t, uint32_t>{"height 1000", 1000, 168},
              {"height 100, one pass", 100, 36},
              {"height 248 stops at 184", 248, 184},
              {"height 249", 249, 121},
              {"height -5", 0xFFFFFFFB, 0xFFFFFFBB}}) {
            Case c{name, kHeightCaller, true, h, 0, want};
            c.r4 = kHeightReduction | 1u;
            v.push_back(c);
        }

        // The pass head: the spacing word counted down while above 0, then
        // on into summon_vfx (r0 = spacing * 16 + 1 for variant 6, + 2 for
        // the others), sound 0x88 first in frame 4 of variant 6.
        struct Pass {
            const char* name;
            uint32_t variant, spacing, frame, want;
            bool sound;
        };
        for (const Pass& p : {Pass{"pass head, variant 6, frame 4", 6, 5, 4, 0x41, true},
                              Pass{"pass head, variant 6, frame 3", 6, 0, 3, 0x01, false},
                              Pass{"pass head, variant 7", 7, 1, 4, 0x02, false},
                              Pass{"pass head, spacing -1 stays", 6, 0xFFFFFFFF, 4, 0xFFFFFFF1, true},
                              Pass{"pass head, variant 0x106 is not 6", 0x106, 9, 4, 0x82, false}}) {
            Case c{p.name,    kPassCaller, true, p.variant,
                   p.spacing, p.want,      {},   p.sound ? log_of({0x88}) : log_of({})};
            c.r2 = p.frame;
            c.r4 = kPassHead | 1u;
            v.push_back(c);
        }

        // The particle step: record slot 0x02000940 -> effect record
        // 0x02000960 with v = 1 at +0x18; byte 2v of the table at 0x02000900
        // is the particle count. r0 = 1 back in battle_turn's loop body, 3
        // on to the per-frame tail.
        struct Particle {
            const char* name;
            uint32_t index, count, want;
        };
        for (const Particle& p : {Particle{"particle step, more particles", 3, 5, 1},
                                  Particle{"particle step, the last particle", 4, 5, 3},
                                  Particle{"particle step, count 0 after index -1", 0xFFFFFFFF, 0, 3}}) {
            Case c{p.name,
                   kParticleCaller,
                   true,
                   0x02007080,
                   p.index,
                   p.want,
                   {{0x02000940, 0x02000960, 4},
                    {0x02000978, 1, 4},
                    {0x02000902, p.count, 1},
                    {0x02000900, 0x77, 1},
                    {0x02000903, 0x66, 1}}};
            c.r2 = 0x02000940;
            c.r4 = kParticleStep | 1u;
            v.push_back(c);
        }
        return v;
    }();
    return k;
}

const std::vector<RoutineYield> kYields = {
    {"dispatcher, effect 5", 0x080D659C},
    {"table dispatcher, effect 2: an ARM routine", 0x080D6698},
    {"dispatcher, effect 12", 0x080D6642},
    {"delay, three calls", 0x080D6568},
    {"window, L 2, id at 3", 0x080DA274},
    {"window, L 2, id at 3", 0x080DA296},
    {"paced step, state 0: half of -3 is -1", 0x080D6534},
    {"objects, three with the second failing", 0x080DBB6C},
    {"register-block reload", 0x080DBBB4},
    {"height 1000", 0x080D6DF8},
    {"pass head, variant 6, frame 4", 0x080DEFFA},
    {"particle step, more particles", 0x080D4054},
};

class BattleVfxRoutines : public ModuleRoutines<BattleVfxRoutines> {};

QM_MODULE_ROUTINE_TESTS(BattleVfxRoutines, cases(), kYields)

// The dispatcher's table jump enters the case fragment natively, and that
// case's return fragment goes on to the releases.
TEST_F(BattleVfxRoutines, TableJumpEntersTheCaseFragment) {
    run_recording_entries(case_named(cases(), "dispatcher, effect 5"));
    for (uint32_t pc : {0x080D6596u, 0x080D65FCu, 0x080D6602u, 0x080D663Au, 0x080D664Cu})
        EXPECT_EQ(std::count(entries_.begin(), entries_.end(), pc), 1) << std::hex << pc;
    EXPECT_EQ(std::count(entries_.begin(), entries_.end(), 0x080D65DCu), 0);
    EXPECT_EQ(g_cpu.R[15], kReturnPoint);
}

// The pass head runs on into summon_vfx by direct calls of its fragments,
// and the sound request's return point is summon_vfx's fragment too.
TEST_F(BattleVfxRoutines, PassHeadCallsSummonVfxByName) {
    for (const char* site : {"TARNWICK_TAIL_CALL(gf_summon_vfx_indirect_bx_branch_entry_begin);",
                             "TARNWICK_TAIL_CALL(gf_summon_vfx_indirect_bx_branch_entry_init);"}) {
        EXPECT_NE(module_.find(site), std::string::npos) << site;
    }
    for (const char* name :
         {"pass head, variant 7", "pass head, variant 6, frame 3", "pass head, variant 6, frame 4"}) {
        SCOPED_TRACE(name);
        run_recording_entries(case_named(cases(), name));
        const uint32_t on = std::string(name) == "pass head, variant 7" ? 0x080DF014u : 0x080DF006u;
        EXPECT_EQ(std::count(entries_.begin(), entries_.end(), on), 1);
        EXPECT_EQ(g_cpu.R[15], kReturnPoint);
        EXPECT_EQ(runtime_call_stack_depth(), 0u);
    }
}

// The particle step goes back into battle_turn by a direct call of its
// fragment, with the next record and index.
TEST_F(BattleVfxRoutines, ParticleStepCallsBattleTurnByName) {
    EXPECT_NE(module_.find("TARNWICK_TAIL_CALL(gf_battle_turn_indirect_bx_branch_index_select);"),
              std::string::npos);
    run_recording_entries(case_named(cases(), "particle step, more particles"));
    const std::vector<uint32_t> want = {kParticleCaller, kParticleStep, 0x080D3E70};
    EXPECT_EQ(entries_, want);
    EXPECT_EQ(g_cpu.R[8], 0x02007080u + 28);
    EXPECT_EQ(g_cpu.R[11], 4u);
}

// The window's search loop stays inside its fragment; its output loop goes
// back to the fragment that re-reads L, once per further position.
TEST_F(BattleVfxRoutines, WindowSearchLoopsInsideItsFragment) {
    run_recording_entries(case_named(cases(), "window, L 2, id at 7 is not searched"));
    EXPECT_EQ(std::count(entries_.begin(), entries_.end(), 0x080DA26Au), 1);
    EXPECT_EQ(std::count(entries_.begin(), entries_.end(), 0x080DA284u), 4);
    EXPECT_EQ(g_cpu.R[0], 3u);
}

// The height reduction stays inside its fragment: one entry however many
// passes it makes.
TEST_F(BattleVfxRoutines, HeightReductionLoopsInsideItsFragment) {
    EXPECT_NE(module_.find("runtime_idle_backedge(0x080D6DF6u);"), std::string::npos);
    run_recording_entries(case_named(cases(), "height 1000"));
    EXPECT_EQ(std::count(entries_.begin(), entries_.end(), kHeightReduction), 1);
    EXPECT_EQ(g_cpu.R[6], 168u);
}

}  // namespace
