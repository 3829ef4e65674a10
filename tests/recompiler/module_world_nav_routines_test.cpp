// The world_nav stretches whose steps are given closely enough to write: the
// project's own assembly of each stands at its address in the synthetic image
// of module_world_nav_image.s, the build recompiles it with the rows and facts
// of module_world_nav_manifest/ and compiles the fragments into this test.
// Each case enters a stretch directly or through a test caller that sets up
// its registers, and runs it against the reference interpreter instruction by
// instruction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routine_run.h"
#include "runtime/runtime.h"
#include "step_compare.h"

namespace {

using namespace qmtest;

constexpr uint32_t kWrapCaller = 0x08000900;     // r0 = cursor, r1 = bound, r2 = the loop's head
constexpr uint32_t kPoolCaller = 0x08000940;     // r0 = r7, r1 = r2 of the pool's code
constexpr uint32_t kProductCaller = 0x08000980;  // r0 = s
constexpr uint32_t kSwitchCaller = 0x080009C0;   // r0 = state
constexpr uint32_t kReturnZero = 0x080AA534;
constexpr uint32_t kIndexWrap = 0x080AA538, kColumns = 0x080AA544;
constexpr uint32_t kContextWord = 0x02000010;  // the RAM word the columns' ROM word names
constexpr uint32_t kContext = kScratch + 0x200;
constexpr uint32_t kListStep = 0x080B0694;
constexpr uint32_t kSellUpWrap = 0x080B1D42, kSellDownWrap = 0x080B1D6A;
constexpr uint32_t kUpWrap = 0x080B228E, kDownWrap = 0x080B22B6, kGridUpWrap = 0x080B37F0;
constexpr uint32_t kLoopTail = 0x080AAC57;  // the table words of states 11-15
constexpr uint32_t kDoneFlag = 99;

using Case = RoutineCase;

Case wrap(const char* name, uint32_t head, int32_t cursor, int32_t bound, int32_t want) {
    Case c{name, kWrapCaller, true, uint32_t(cursor), uint32_t(bound), uint32_t(want)};
    c.r2 = head | 1u;
    return c;
}

Case index_wrap(const char* name, int32_t index, uint32_t count, uint32_t want) {
    return {name, kIndexWrap, true, uint32_t(index), count, want};
}

// Four x values 56 apart from 32 at +0x134 and the y value offset + 61 (low
// 16 bits) at +0x144 for all four; r0 is left as that y.
Case columns(const char* name, int32_t offset) {
    const uint32_t y = uint32_t(offset + 61);
    Case c{name, kColumns, true, uint32_t(offset), 0, y, {{kContextWord, kContext, 4}}};
    for (uint32_t k = 0; k < 4; ++k) {
        c.after.push_back({kContext + 0x134 + 2 * k, 32 + 56 * k, 2});
        c.after.push_back({kContext + 0x144 + 2 * k, y & 0xFFFF, 2});
    }
    c.after.push_back({kContext + 0x13C, 0, 2});
    c.after.push_back({kContext + 0x14C, 0, 2});
    return c;
}

// The pool's code leaves (r7 - r3) << 12 in r0.
Case pool(const char* name, uint32_t r7, uint32_t r2, uint32_t r3) {
    Case c{name, kPoolCaller, true, r7, r2, (r7 - r3) << 12};
    c.r3 = r3;
    return c;
}

// m = bits 16-47 of 0x10 * s.
Case product(const char* name, uint32_t s, uint32_t m) {
    return {name, kProductCaller, true, s, 0, m};
}

// A list record whose head word (+0x348) leads through `nodes` nodes, each
// 16 bytes with its next node's address at +4 (the last one's next is 0),
// and whose step count (at the offset the image's ROM word holds, 0x360)
// is n; the result is the node n steps after the head.
constexpr uint32_t kListRecord = kScratch + 0x100, kNodes = kScratch + 0x800;
Case list_step(const char* name, uint32_t nodes, uint16_t n, uint32_t want) {
    Case c{name, kListStep, true, kListRecord, 0, want};
    c.before = {{kListRecord + 0x348, kNodes, 4}, {kListRecord + 0x360, n, 2}};
    for (uint32_t i = 0; i < nodes; ++i) {
        const uint32_t next = i + 1 < nodes ? kNodes + 16 * (i + 1) : 0;
        c.before.push_back({kNodes + 16 * i + 4, next, 4});
    }
    return c;
}
constexpr uint32_t node(uint32_t i) {
    return kNodes + 16 * i;
}

Case state(const char* name, uint32_t s, uint32_t body) {
    return {name, kSwitchCaller, true, s, 0, body};
}

const std::vector<Case>& cases() {
    static const std::vector<Case> k = {
        {"empty routine returns 0", kReturnZero, true, 5, 7, 0},
        {"empty routine returns 0 for -1", kReturnZero, true, 0xFFFFFFFF, 0, 0},

        // The index wrap through the remainder veneer, and the column positions
        // (four passes: the test comes after the decrement and the stores).
        index_wrap("wrap 7 with count 7", 7, 7, 0),
        index_wrap("wrap -1 with count 7", -1, 7, 6),
        index_wrap("wrap 3 with count 7", 3, 7, 3),
        index_wrap("wrap 1 with count 1", 1, 1, 0),
        index_wrap("wrap -1 with count 1", -1, 1, 0),
        columns("columns with offset 0", 0),
        columns("columns with offset -8", -8),

        // The state switch: states 0-15 through the table (its first eleven
        // words name the bodies, the rest the loop tail); any state above 15,
        // compared unsigned, takes the done-flag path.
        state("state 0: first body", 0, 1),
        state("state 2: third body", 2, 3),
        state("state 7", 7, 8),
        state("state 10: last body", 10, 11),
        state("state 11: table word of the loop tail", 11, kLoopTail),
        state("state 15: last table word", 15, kLoopTail),
        state("state 16: done flag", 16, kDoneFlag),
        state("state -1: done flag", 0xFFFFFFFF, kDoneFlag),

        // The literal pool run as instructions: flags from its last shifts.
        pool("pool with r7 above r3", 0x12345678, 0x00000010, 0x02000000),
        pool("pool with r7 = r3", 0x44440000, 0xFFFFFFFE, 0x44440000),
        pool("pool with bit 13 of r7 set", 0x80002000, 0x7FFFFFFF, 0x00000001),

        // The product call through r12: 16.16 products of 0x10 and s.
        product("product of 0.5", 0x8000, 8),
        product("product of -0.5", 0xFFFF8000, 0xFFFFFFF8),
        product("product of 1.0", 0x10000, 0x10),
        product("product with the fraction cut", 0x0FFF, 0),
        product("product of the smallest negative step", 0xFFFFFFFF, 0xFFFFFFFF),

        // The list step: n = 0 leaves the head; the loop takes exactly n steps.
        list_step("list step of 0", 4, 0, node(0)),
        list_step("list step of 1", 4, 1, node(1)),
        list_step("list step of 3", 4, 3, node(3)),
        list_step("list step to the last node's next", 2, 2, 0),

        // The row wraps: the head's step comes first, so one pass always runs.
        wrap("sell grid Up wrap from 12 with 3 entries", kSellUpWrap, 12, 3, 2),
        wrap("sell grid Up wrap from 1 with 2 entries", kSellUpWrap, 1, 2, -4),
        wrap("sell grid Down wrap from -11", kSellDownWrap, -11, 0, 4),
        wrap("sell grid Down wrap from 0", kSellDownWrap, 0, 0, 5),
        wrap("Up wrap from 14 with 5 entries", kUpWrap, 14, 5, 4),
        wrap("Up wrap from 4 with 5 entries", kUpWrap, 4, 5, -1),
        wrap("Up wrap from 9 with 10 entries", kUpWrap, 9, 10, 4),
        wrap("Up wrap with no entries", kUpWrap, 3, 0, -2),
        wrap("Down wrap from -7", kDownWrap, -7, 0, 3),
        wrap("Down wrap from -15", kDownWrap, -15, 0, 0),
        wrap("Down wrap from 2", kDownWrap, 2, 0, 7),
        wrap("grid Up wrap from 14 with 5 entries", kGridUpWrap, 14, 5, 4),
        wrap("grid Up wrap from 10 with 10 entries", kGridUpWrap, 10, 10, 5),
    };
    return k;
}

const std::vector<RoutineYield> kYields = {{"empty routine returns 0", 0x080AA536},
                                           {"wrap -1 with count 7", 0x080AA53A},
                                           {"wrap -1 with count 7", 0x080AA542},
                                           {"columns with offset -8", 0x080AA55A},
                                           {"columns with offset 0", 0x080AA562},
                                           {"state 2: third body", 0x080AA79A},
                                           {"state 7", 0x080AA7A2},
                                           {"state 16: done flag", 0x080AAC54},
                                           {"pool with r7 above r3", 0x080AC35A},
                                           {"pool with bit 13 of r7 set", 0x080AC36A},
                                           {"product of -0.5", 0x080AE0A4},
                                           {"product of -0.5", 0x08000A08},
                                           {"product of 1.0", 0x080AE0AA},
                                           {"list step of 3", 0x080B06B0},
                                           {"list step of 1", 0x080B06A4},
                                           {"sell grid Up wrap from 12 with 3 entries", 0x080B1D44},
                                           {"Up wrap from 14 with 5 entries", 0x080B2290},
                                           {"Down wrap from -15", 0x080B22B8},
                                           {"grid Up wrap from 14 with 5 entries", 0x080B37F2},
                                           {"Up wrap from 9 with 10 entries", 0x08000904}};

class WorldNavRoutines : public ModuleRoutines<WorldNavRoutines> {};

}  // namespace

QM_MODULE_ROUTINE_TESTS(WorldNavRoutines, cases(), kYields)

// The product call pushes nothing on the call-return stack: its return point
// is entered by dispatch after the product routine's own fragment.
TEST_F(WorldNavRoutines, ProductReturnsThroughR12ToAFragmentOfItsOwn) {
    run_recording_entries(case_named(cases(), "product of 0.5"));
    EXPECT_EQ(entries_, (std::vector<uint32_t>{kProductCaller, 0x080AE09C, 0x08000A00, 0x080AE0A8}));
    EXPECT_EQ(g_cpu.R[0], 8u);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// The switch reaches the body its table names through the dispatcher, right
// after the switch's fragment; a state above 15 never reaches the switch and
// runs on from the done-flag path into the loop tail.
TEST_F(WorldNavRoutines, StateSwitchEntersTheBodyItsTableNames) {
    entries_.clear();
    g_runtime_fn_entry_hook = entry_probe;
    run_native(case_named(cases(), "state 2: third body"));
    EXPECT_EQ(entries_, (std::vector<uint32_t>{kSwitchCaller, 0x080AA798, 0x080AA79E, 0x080AA83C}));
    entries_.clear();
    run_native(case_named(cases(), "state -1: done flag"));
    g_runtime_fn_entry_hook = nullptr;
    EXPECT_EQ(entries_, (std::vector<uint32_t>{kSwitchCaller, 0x080AA798, 0x080AAC52, 0x080AAC56}));
    EXPECT_EQ(g_cpu.R[0], kDoneFlag);
}

// The idle-marked loops stay inside their loop head's fragment: however
// many passes run, the next fragment entered is the exit.
TEST_F(WorldNavRoutines, IdleLoopsStayInsideTheirFragment) {
    run_recording_entries(case_named(cases(), "Down wrap from -15"));
    EXPECT_EQ(entries_, (std::vector<uint32_t>{kWrapCaller, kDownWrap, 0x080B22BC, 0x08000920}));
    EXPECT_EQ(g_cpu.R[0], 0u);
    run_recording_entries(case_named(cases(), "list step of 3"));
    EXPECT_EQ(entries_, (std::vector<uint32_t>{kListStep, 0x080B06AE, 0x080B06B6}));
    EXPECT_EQ(g_cpu.R[0], node(3));
}
