// The battle_cmd stretches whose steps are given closely enough to write:
// the project's own assembly of each stands at its address in the synthetic
// image of module_battle_cmd_image.s, the build recompiles it with the rows
// and facts of module_battle_cmd_manifest/ and compiles the fragments into
// this test. Each case enters a stretch through a test caller that builds the
// frame the stretch runs in, and runs it against the reference interpreter
// instruction by instruction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routine_run.h"
#include "runtime/runtime.h"
#include "step_compare.h"

namespace {

using namespace qmtest;

constexpr uint32_t kCommandCaller = 0x08000900;  // r0 = input record, r1 = command record
constexpr uint32_t kLengthCaller = 0x08000940;   // r0 = the word that holds the battle block
constexpr uint32_t kProductCaller = 0x08000980;  // r0, r1 = the zoom builder's, r2 = u, r3 = S
constexpr uint32_t kWord58Caller = 0x08000A40;   // r0 = command record, r1 = unit record, r2 = r0, r3 = entry
constexpr uint32_t kFlagZeroWord = 0x080BEE4C, kFlagSetWord = 0x080BEE58;
constexpr uint32_t kCompletionWait = 0x080BE02C;
constexpr uint32_t kKindBits = 0x080C23E8;  // the kind attribute accessor for bits 1-4 of byte +2
constexpr uint32_t kWordA = 0x11112222, kWordB = 0x33334444;  // the image's literals at 0x080BEF74, 0x080BEF78

constexpr uint32_t kInput = kScratch + 0x100;
constexpr uint32_t kCommand = kScratch + 0x200;
constexpr uint32_t kBlockWord = kScratch + 0x10;
constexpr uint32_t kBlock = kScratch + 0x400;
constexpr uint32_t kUnit = kScratch + 0x600;

using Case = RoutineCase;

// An input record with command index `k`, and a command record whose bytes
// around the two arrays hold a pattern.
std::vector<Poke> command_before(uint16_t k) {
    std::vector<Poke> p = {{kInput + 6, k, 2}};
    for (uint32_t a = kCommand + 0x28; a < kCommand + 0x4C; a += 4) p.push_back({a, 0x5A5A5A5A, 4});
    p.push_back({kCommand + 0x54, 0x12345678, 4});
    return p;
}

// The arrays as the head leaves them (14 bytes of 0 from +0x2C, 14 of 0xFF
// from +0x3A), the pattern on either side, and word +0x54.
std::vector<Poke> command_after(uint32_t word54) {
    std::vector<Poke> p = {{kCommand + 0x28, 0x5A5A5A5A, 4}, {kCommand + 0x48, 0x5A5A5A5A, 4},
                           {kCommand + 0x54, word54, 4}};
    for (uint32_t a = kCommand + 0x2C; a < kCommand + 0x3A; ++a) p.push_back({a, 0x00, 1});
    for (uint32_t a = kCommand + 0x3A; a < kCommand + 0x48; ++a) p.push_back({a, 0xFF, 1});
    return p;
}

Case command(const char* name, uint16_t k, uint32_t result, uint32_t word54 = 0x12345678) {
    return {name, kCommandCaller, true, kInput, kCommand, result, command_before(k), command_after(word54)};
}

// The battle block with slot list A from +0x58 and slot list B from +0x66.
std::vector<Poke> lists(std::vector<uint16_t> a, std::vector<uint16_t> b) {
    std::vector<Poke> p = {{kBlockWord, kBlock, 4}};
    for (size_t i = 0; i < a.size(); ++i) p.push_back({kBlock + 0x58 + 2 * uint32_t(i), a[i], 2});
    for (size_t i = 0; i < b.size(); ++i) p.push_back({kBlock + 0x66 + 2 * uint32_t(i), b[i], 2});
    return p;
}

Case lengths(const char* name, std::vector<uint16_t> a, std::vector<uint16_t> b, uint32_t na, uint32_t nb) {
    return {name, kLengthCaller, true, kBlockWord, 0, na << 8 | nb, lists(std::move(a), std::move(b))};
}

// a = M(x, u), b = M(S, a), a2 = M(y, u), d = M(S, a2): d in r0, b in r3.
Case products(const char* name, uint32_t x, uint32_t y, uint32_t u, uint32_t s, uint32_t d, uint32_t b) {
    Case c{name, kProductCaller, true, x, y, d};
    c.r2 = u;
    c.r3 = s;
    c.want_r3 = b;
    return c;
}

// The completion wait with the state word (block at 0x02000100, the pointer
// the image's literal names at 0x02000040) holding `state`; the frame wait
// stand-in stores 4 on frame `four_on`. After: the frames waited, the state
// the last frame saw, the remove's key and the reset's call.
Case completion_wait(const char* name, uint32_t state, uint32_t four_on, uint32_t frames, uint32_t seen) {
    constexpr uint32_t kState = 0x02000900;
    return {name,
            kCompletionWait,
            true,
            0,
            0,
            0x77,
            {{0x02000040, 0x02000100, 4}, {kState, state, 4}, {0x02000024, four_on, 4}, {0x02000028, kState, 4}},
            {{kState, 4, 4}, {0x02000020, frames, 4}, {0x02000034, seen, 4}, {0x0200002C, 0x1234, 4},
             {0x02000030, 0x77, 4}}};
}

// Word +0x58 of the command record, from the acting unit's byte +0x128
// through the six-way switch (flag set) or from 0x4000 OR r0 (flag 0).
Case word58(const char* name, uint32_t entry, uint8_t byte128, uint32_t r0, uint32_t want) {
    Case c{name, kWord58Caller, true, kCommand, kUnit, want,
           {{kCommand + 0x58, 0xDEADBEEF, 4}, {kUnit + 0x128, byte128, 1}}, {{kCommand + 0x58, want, 4}}};
    c.r2 = r0;
    c.r3 = entry | 1u;
    return c;
}

Case kind_bits(const char* name, uint32_t kind, uint32_t want) {
    return {name, kKindBits, true, kind, 0, want};
}

const std::vector<Case>& cases() {
    static const std::vector<Case> k = {
        // The completion wait: no frame when the word already reads 4; 0
        // becomes 1; any other value is waited on unchanged.
        completion_wait("completion wait: already 4", 4, 0, 0, 0),
        completion_wait("completion wait: 0 becomes 1", 0, 2, 2, 1),
        completion_wait("completion wait: 2 for three frames", 2, 3, 3, 2),
        completion_wait("completion wait: -4 is no 4", 0xFFFFFFFC, 1, 1, 0xFFFFFFFC),

        // The command switch: the table's first three words name case blocks,
        // every other word the join; indices above 99, negative ones
        // included, take the long branch to the join.
        command("command 0: case block ends the routine with 0", 0, 0, 7),
        command("command 1: case block refuses", 1, 0xFFFFFFFF),
        command("command 2: case block picks another selection id", 2, 0x33),
        command("command 3: table word leads to the join", 3, 0x22),
        command("command 99: last table word", 99, 0x22),
        command("command 100: long branch to the join", 100, 0x22),
        command("command -1: long branch to the join", 0xFFFF, 0x22),
        command("command 0x7FFF: long branch to the join", 0x7FFF, 0x22),

        // Lengths of the two slot lists up to their first 255; 254 counts,
        // and so does 0xFFFF (-1), which is no terminator.
        lengths("lists of 3 and 0", {1, 2, 3, 255}, {255}, 3, 0),
        lengths("lists of 0 and 1", {255}, {7, 255}, 0, 1),
        lengths("lists with 254 and 0xFFFF", {254, 4, 255}, {5, 254, 0xFFFF, 6, 255}, 2, 4),
        lengths("list B of six", {9, 255}, {1, 2, 3, 4, 5, 6, 255}, 1, 6),

        // The four 16.16 products, positive and negative.
        products("products 1.0, 0.5, u 2.0, S 1.5", 0x10000, 0x8000, 0x20000, 0x18000, 0x18000, 0x30000),
        products("products -1.0, -0.5, u 3.0, S 0.5", 0xFFFF0000, 0xFFFF8000, 0x30000, 0x8000, 0xFFFF4000,
                 0xFFFE8000),
        products("products with a fraction cut", 0x18000, 0x4000, 0x15555, 0x10000, 0x5555, 0x1FFFF),

        // The completion path's word +0x58: the flag-value switch (the
        // image's table: blocks a, b, b, a, the end, a), bytes above 5
        // leaving the 0 stored first; flag 0: 0x4000 OR the accessor's result.
        word58("unit byte 0: first store block", kFlagSetWord, 0, 0, kWordA),
        word58("unit byte 1: second store block", kFlagSetWord, 1, 0, kWordB),
        word58("unit byte 2: third store block", kFlagSetWord, 2, 0, kWordB),
        word58("unit byte 3: fourth store block", kFlagSetWord, 3, 0, kWordA),
        word58("unit byte 4: table word past the blocks", kFlagSetWord, 4, 0, 0),
        word58("unit byte 5: first store block again", kFlagSetWord, 5, 0, kWordA),
        word58("unit byte 6: no table", kFlagSetWord, 6, 0, 0),
        word58("unit byte 255: no table", kFlagSetWord, 255, 0, 0),
        word58("flag 0 with 5", kFlagZeroWord, 0, 5, 0x4005),
        word58("flag 0 with 15", kFlagZeroWord, 0, 15, 0x400F),

        // Bits 1-4 of byte +2 of the kind's 8-byte record; 1 for a field of
        // 0 and for every kind above 171, negative ones included.
        kind_bits("kind 0: field 0", 0, 1),
        kind_bits("kind 1: field 15", 1, 15),
        kind_bits("kind 2: field 0 among set bits", 2, 1),
        kind_bits("kind 171: field 5", 171, 5),
        kind_bits("kind 172", 172, 1),
        kind_bits("kind -1", 0xFFFFFFFF, 1),
    };
    return k;
}

const std::vector<RoutineYield> kYields = {{"completion wait: 0 becomes 1", 0x080BE03A},
                                           {"completion wait: 2 for three frames", 0x080BE054},
                                           {"completion wait: already 4", 0x080BE064},
                                           {"command 0: case block ends the routine with 0", 0x080BE53A},
                                           {"command 0: case block ends the routine with 0", 0x080BE72E},
                                           {"command 1: case block refuses", 0x080BE544},
                                           {"command 3: table word leads to the join", 0x080BE56C},
                                           {"command 100: long branch to the join", 0x080BE55E},
                                           {"command 2: case block picks another selection id", 0x080BF1DC},
                                           {"lists with 254 and 0xFFFF", 0x080BE232},
                                           {"lists of 3 and 0", 0x080BE226},
                                           {"lists of 3 and 0", 0x080BE216},
                                           {"products 1.0, 0.5, u 2.0, S 1.5", 0x080C0AF0},
                                           {"products -1.0, -0.5, u 3.0, S 0.5", 0x080C0B04},
                                           {"products -1.0, -0.5, u 3.0, S 0.5", 0x08000A08},
                                           {"unit byte 3: fourth store block", 0x080BEE5E},
                                           {"unit byte 0: first store block", 0x080BEE8A},
                                           {"flag 0 with 5", 0x080BEE52},
                                           {"kind 1: field 15", 0x080C23F8}};

class BattleCmdRoutines : public ModuleRoutines<BattleCmdRoutines> {};

}  // namespace

QM_MODULE_ROUTINE_TESTS(BattleCmdRoutines, cases(), kYields)

// The product calls push nothing on the call-return stack: each product's
// return point is entered by dispatch, after the product routine's own
// fragment, in turn.
TEST_F(BattleCmdRoutines, ProductsReturnThroughR12ToFragmentsOfTheirOwn) {
    run_recording_entries(case_named(cases(), "products 1.0, 0.5, u 2.0, S 1.5"));
    const std::vector<uint32_t> want = {kProductCaller, 0x080C0ABE, 0x08000A00, 0x080C0AE4, 0x08000A00,
                                        0x080C0AEC, 0x08000A00, 0x080C0AF8, 0x08000A00, 0x080C0B00};
    EXPECT_EQ(entries_, want);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// The switch reaches its case block through the dispatcher: the head's last
// fragment is followed by the block the table names. An index above 99 takes
// the long branch to the join instead, whose return point is never entered;
// its entry on the call-return stack goes with the epilogue's return.
TEST_F(BattleCmdRoutines, CommandSwitchEntersTheCaseBlockItsTableNames) {
    entries_.clear();
    g_runtime_fn_entry_hook = entry_probe;
    run_native(case_named(cases(), "command 2: case block picks another selection id"));
    EXPECT_EQ(entries_, (std::vector<uint32_t>{kCommandCaller, 0x080BE528, 0x080BE536, 0x080BE54E, 0x080BE568,
                                               0x080BE7D0, 0x080BEE00, 0x080BEFB4, 0x080BF1D6}));
    entries_.clear();
    run_native(case_named(cases(), "command 100: long branch to the join"));
    g_runtime_fn_entry_hook = nullptr;
    EXPECT_EQ(entries_, (std::vector<uint32_t>{kCommandCaller, 0x080BE528, 0x080BE536, 0x080BE54E, 0x080BEE00,
                                               0x080BEE08, 0x080BF1D6}));
    EXPECT_EQ(g_cpu.R[0], 0x22u);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}
