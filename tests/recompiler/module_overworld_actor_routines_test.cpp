// The overworld_actor routines whose instructions are given one by one: the
// project's own assembly of each stands at its address in the synthetic image
// of module_overworld_actor_image.s, the build recompiles it with the rows
// and facts of module_overworld_actor_manifest/ and compiles the fragments
// into this test. Each case enters a routine the way a caller's BL does and
// runs it against the reference interpreter instruction by instruction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routine_run.h"
#include "runtime/runtime.h"
#include "step_compare.h"

namespace {

using namespace qmtest;

constexpr uint32_t kModeGroup = 0x0808A8D0;
constexpr uint32_t kSlotLookup = 0x0808BA1C;
constexpr uint32_t kPlacedFind = 0x0808EC14;
constexpr uint32_t kPlacedObject = 0x0808ED4C;
constexpr uint32_t kEffectCommand = 0x080901C0;
constexpr uint32_t kTintCaller = 0x08000900;  // r0 = q, r1-r3 = Rt, Gt, Bt
constexpr uint32_t kMultiply = 0x08000A00;    // the routine the ROM word 0x080910E0 names
constexpr uint32_t kTileUpload = 0x080907B0;

// What the image's ROM words and stand-ins use (module_overworld_actor_image.s).
constexpr uint32_t kBlockWord = kScratch + 0x10;  // holds the effect block's address
constexpr uint32_t kRequest = kScratch + 0x20;    // the transfer request registers
constexpr uint32_t kPalette = kScratch + 0xC0;    // palette table build (r0, r1), fade start (r0)
constexpr uint32_t kGroups = kScratch + 0xD0;     // the two state-byte group resets
constexpr uint32_t kIrq = kScratch + 0xE0;        // interrupt handler install (r0-r2)
constexpr uint32_t kFrames = kScratch + 0xF0;     // frames waited
constexpr uint32_t kCallbacks = kScratch + 0x100; // count, then (routine, value) pairs
constexpr uint32_t kProducts = kScratch + 0x200;  // the three products, as the stand-in after them stores them
constexpr uint32_t kFieldWord = kScratch + 0x14;  // holds the field block's address
constexpr uint32_t kWorkWord = kScratch + 0x18;   // holds the work record's address
constexpr uint32_t kPlaced = kScratch + 0xC00 + 284;  // its placed-object table, ten 8-byte entries
constexpr uint32_t kModeTable = 0x080E8000;       // entry n's byte +2 is n * 0x11
constexpr uint32_t kBlock = kScratch + 0x400;     // the effect block W
constexpr uint32_t kField = kScratch + 0x800;     // the field block, its slot table at +20
constexpr uint32_t kTile = kBlock + 1288;         // its tile buffer
constexpr uint32_t kMode = kBlock + 1320;
constexpr uint32_t kCellValue = 0xC0DEC0DE, kFirstDest = 0x02000300;
constexpr uint32_t kFirstControl = 0x84000002, kUploadControl = 0x84000008;
constexpr uint32_t kDone = kReturnPoint | 1u;  // r0 on return: the popped return address

using Case = RoutineCase;

// The tile buffer holding a pattern beforehand, and the block's address.
std::vector<Poke> tile_before() {
    std::vector<Poke> p = {{kBlockWord, kBlock, 4}};
    for (uint32_t a = kTile; a < kTile + 32; a += 4) p.push_back({a, 0x5A5A5A5A, 4});
    return p;
}

std::vector<Poke> tile_words(uint32_t word) {
    std::vector<Poke> p;
    for (uint32_t a = kTile; a < kTile + 32; a += 4) p.push_back({a, word, 4});
    return p;
}

// A call of the tile routine straight from the harness: its stack cell lies
// 12 bytes below the caller's stack pointer.
Case tile(const char* name, uint32_t colour, uint32_t word) {
    constexpr uint32_t kCell = kStack - 12;
    std::vector<Poke> after = tile_words(colour == 0xFFFFFFFF ? 0x5A5A5A5A : word);
    after.push_back({kCell, kCellValue, 4});
    if (colour == 0xFFFFFFFF) {
        after.insert(after.end(), {{kRequest, kCell, 4}, {kRequest + 4, kFirstDest, 4}, {kRequest + 8, kFirstControl, 4}});
    } else {
        after.insert(after.end(), {{kRequest, kTile, 4}, {kRequest + 4, 0x06000000, 4}, {kRequest + 8, kUploadControl, 4}});
    }
    return {name, kTileUpload, true, colour, 0, kDone, tile_before(), after};
}

// The fields bodies 3 and 4 and their shared tail write, with the parameter
// byte, the second argument's low byte and the byte kept in r8.
std::vector<Poke> tail_after(uint8_t q, uint8_t r8_byte) {
    return {{kBlock + 0x532, 0x34, 1}, {kBlock + 0x533, 64, 1}, {kBlock + 0x534, q, 1}, {kBlock + 0x535, r8_byte, 1}};
}

Case effect(const char* name, uint32_t command, uint32_t q, std::vector<Poke> after, std::vector<Poke> before = {}) {
    const std::vector<Poke> tile = tile_before();
    before.insert(before.begin(), tile.begin(), tile.end());
    return {name, kEffectCommand, true, command, q, kDone, before, after};
}

Case mode_group(const char* name, uint32_t index, uint32_t want) {
    Case c{name, kModeGroup, true, index, 0, want};
    c.want_r3 = kModeTable;
    return c;
}

// Slot `id` of a field block whose slots 0, 5 and 191 hold 0x03001234, 0 and
// 0x0300ABCD; r3 ends as the slot's offset, or as the pointer's location.
Case slot(const char* name, uint32_t id, uint32_t want, uint32_t r3) {
    Case c{name, kSlotLookup, true, id, 0, want,
           {{kFieldWord, kField, 4}, {kField + 20, 0x03001234, 4}, {kField + 784, 0x0300ABCD, 4}}};
    c.want_r3 = r3;
    return c;
}

// The ratio tint's products for the quotient q and the tint (Rt, Gt, Bt):
// each ((((Ct * q) >> 4) << 16) * ((Ct << 16) >> 4)) >> 16, signed.
Case products(const char* name, uint32_t q, uint32_t rt, uint32_t gt, uint32_t bt, uint32_t pr, uint32_t pg,
              uint32_t pb) {
    Case c{name, kTintCaller, true, q, rt, kDone, {}, {{kProducts, pr, 4}, {kProducts + 4, pg, 4}, {kProducts + 8, pb, 4}}};
    c.r2 = gt;
    c.r3 = bt;
    return c;
}

// A placed-object table whose entry n holds the object and id of `entries`
// (the rest of the ten entries left 0, as an unfilled build leaves them).
std::vector<Poke> placed(std::vector<std::pair<uint32_t, uint8_t>> entries) {
    std::vector<Poke> p = {{kWorkWord, kScratch + 0xC00, 4}};
    for (size_t n = 0; n < entries.size(); ++n) {
        p.push_back({kPlaced + 8 * uint32_t(n), entries[n].first, 4});
        p.push_back({kPlaced + 8 * uint32_t(n) + 4, entries[n].second, 1});
        p.push_back({kPlaced + 8 * uint32_t(n) + 6, 0x3C, 2});  // tile column and row
    }
    return p;
}

Case find(const char* name, uint32_t id, std::vector<std::pair<uint32_t, uint8_t>> entries, uint32_t want) {
    return {name, kPlacedFind, true, id, 0, want, placed(std::move(entries))};
}

Case object(const char* name, uint32_t id, std::vector<std::pair<uint32_t, uint8_t>> entries, uint32_t want) {
    return {name, kPlacedObject, true, id, 0, want, placed(std::move(entries))};
}

// Ten filled entries with ids 100-109.
std::vector<std::pair<uint32_t, uint8_t>> ten() {
    std::vector<std::pair<uint32_t, uint8_t>> e;
    for (uint8_t n = 0; n < 10; ++n) e.push_back({0x03000100u + 0x70u * n, uint8_t(100 + n)});
    return e;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> k = {
        // Byte +2 of a mode-table entry, sign-extended.
        mode_group("mode group: entry 0", 0, 0),
        mode_group("mode group: entry 7", 7, 0x77),
        mode_group("mode group: entry 8 is negative", 8, 0xFFFFFF88),
        mode_group("mode group: entry 15 is -1", 15, 0xFFFFFFFF),

        // The slot lookup: ids 0-191 read the table, anything above (unsigned)
        // gives 0 without reading it.
        slot("slot 0", 0, 0x03001234, 20),
        slot("slot 191", 191, 0x0300ABCD, 784),
        slot("slot 5 is free", 5, 0, 40),
        slot("slot 192 is out of range", 192, 0, kFieldWord),
        slot("slot -1 is out of range", 0xFFFFFFFF, 0, kFieldWord),

        // The placed-object table by id: the first matching entry; the id is
        // compared on all 32 bits; unfilled entries hold id 0.
        find("find: id in entry 0", 100, ten(), 0),
        find("find: id in entry 9", 109, ten(), 9),
        find("find: the lower of two entries", 103, {{1, 1}, {2, 2}, {3, 3}, {4, 103}, {5, 5}, {6, 6}, {7, 103}}, 3),
        find("find: 0x164 is not id 100", 0x164, ten(), 0xFFFFFFFF),
        find("find: absent id", 50, ten(), 0xFFFFFFFF),
        find("find: id 0 finds the first unfilled entry", 0, {{1, 120}, {2, 121}, {3, 122}, {4, 123}, {5, 124}, {6, 125}}, 6),
        object("object: the entry's object", 104, ten(), 0x03000100 + 0x70 * 4),
        object("object: absent id answers 0", 99, ten(), 0),
        object("object: an unfilled entry answers 0", 0, {{0x03000100, 120}}, 0),

        // The tint products through r12: the second call reuses r3; a
        // shifted product with bit 31 set multiplies as a negative number.
        products("products: q 16, tint 31, 0, 10", 16, 31, 0, 10, 0x3C1000, 0, 0x64000),
        products("products: q 0x30, tint 1, 2, 3", 0x30, 1, 2, 3, 0x3000, 0xC000, 0x1B000),
        products("products: q 0x8000 goes negative", 0x8000, 31, 16, 1, 0xF0800000, 0x80000000, 0x800000),
        products("products: q 0", 0, 5, 5, 5, 0, 0, 0),

        // The tile: -1 issues the first request alone; any other index fills
        // all eight words with its nibble pattern and uploads the buffer; 16
        // leaves the lowest nibble 0.
        tile("tile: -1 leaves the buffer alone", 0xFFFFFFFF, 0),
        tile("tile: colour 0", 0, 0),
        tile("tile: colour 5", 5, 0x55555555),
        tile("tile: colour 15", 15, 0xFFFFFFFF),
        tile("tile: 16 is wider than a nibble", 16, 0x11111110),

        // The switch: case numbers above 4 return at once, bits 16-31 never
        // count; the table sends case 0 to body 3, 1 to body 1, 2 to body 5,
        // 3 to body 2, 4 to body 4.
        effect("effect: case 5 does nothing", 0x05FF, 7,
               {{kCallbacks, 0, 4}, {kMode, 0, 2}, {kFrames, 0, 4}, {kGroups + 4, 0, 4}}),
        effect("effect: case 0x80 does nothing", 0x8000, 7, {{kCallbacks, 0, 4}, {kMode, 0, 2}, {kPalette, 0, 4}}),
        effect("effect: body 1 resets both groups", 0xFFFF01AB, 0x12345678,
               {{kGroups, 0, 4}, {kGroups + 4, 0x12345678, 4}, {kCallbacks, 0, 4}},
               {{kGroups, 0xFFFFFFFF, 4}}),
        effect("effect: body 2 builds the palette and starts its fade", 0x0310, 0x9ABC,
               {{kPalette, 0x8000, 4}, {kPalette + 4, 0, 4}, {kPalette + 8, 0x9ABC, 4}, {kMode, 0, 2}},
               {{kPalette + 4, 0xFFFFFFFF, 4}}),
        effect("effect: body 3 sets up both passes", 0x0021, 0x1F7,
               [] {
                   std::vector<Poke> p = {{kMode, 0x21, 2},
                                          {kBlock + 0x52A, 32, 2},
                                          {kBlock + 0x52C, 63, 2},
                                          {kBlock + 0x52E, 1, 2},
                                          {kCallbacks, 2, 4},
                                          {kCallbacks + 8, 0x08123457, 4},
                                          {kCallbacks + 12, 3200, 4},
                                          {kCallbacks + 16, 0x08123469, 4},
                                          {kCallbacks + 20, 1152, 4},
                                          {kFrames, 1, 4}};
                   for (const Poke& t : tail_after(0xF7, 0xA5)) p.push_back(t);
                   for (const Poke& t : tile_words(0x5A5A5A5A)) p.push_back(t);
                   return p;
               }()),
        effect("effect: body 4 blanks the tile", 0xFFFF04C7, 0x80,
               [] {
                   std::vector<Poke> p = {{kMode, 0xC7, 2},
                                          {kBlock + 0x530, 32, 2},
                                          {kCallbacks, 1, 4},
                                          {kCallbacks + 8, 0x0812347B, 4},
                                          {kCallbacks + 12, 3200, 4},
                                          {kFrames, 1, 4},
                                          {kRequest, kTile, 4},
                                          {kRequest + 4, 0x06000000, 4},
                                          {kRequest + 8, kUploadControl, 4}};
                   for (const Poke& t : tail_after(0x80, 0x5C)) p.push_back(t);
                   for (const Poke& t : tile_words(0)) p.push_back(t);
                   return p;
               }()),
        effect("effect: body 5 with parameter 0", 0x0200, 0x1C3,
               {{kCallbacks, 1, 4},
                {kCallbacks + 8, 0x08123481, 4},
                {kCallbacks + 12, 3200, 4},
                {kIrq, 1, 4},
                {kIrq + 4, 0, 4},
                {kIrq + 8, 0x081234A1, 4},
                {kBlock + 0x536, 0, 1},
                {kBlock + 0x537, 80, 1},
                {kBlock + 0x538, 0xC3, 1},
                {kBlock + 0x539, 0, 1},
                {kBlock + 0x53A, 0xFF, 1},
                {kFrames, 0, 4}},
               {{kBlock + 0x534, 0xFFFFFFFF, 4}, {kBlock + 0x538, 0xFFFFFFFF, 4}}),
        effect("effect: body 5 with parameter 9", 0x0209, 0x1C3,
               {{kCallbacks, 1, 4},
                {kCallbacks + 8, 0x08123495, 4},
                {kIrq + 8, 0x081234A1, 4},
                {kBlock + 0x536, 0, 1},
                {kBlock + 0x537, 80, 1},
                {kBlock + 0x538, 0xC3, 1},
                {kBlock + 0x539, 0, 1},
                {kMode, 0, 2}},
               {{kBlock + 0x534, 0xFFFFFFFF, 4}, {kBlock + 0x538, 0xFFFFFFFF, 4}}),
    };
    return k;
}

// Pcs without rows: inside the two leaves, inside the id search's loop and
// the object lookup, between the products and at a
// product call's BX, inside the multiply, inside both tile loops, after the table load, inside
// body 3, body 5 and the shared tail, and in the exit.
const std::vector<RoutineYield> kYields = {
    {"mode group: entry 8 is negative", 0x0808A8D8},
    {"find: id in entry 9", 0x0808EC34},
    {"find: id in entry 9", 0x0808EC3E},
    {"object: the entry's object", 0x0808ED66},
    {"products: q 0x30, tint 1, 2, 3", 0x08091058},
    {"products: q 0x30, tint 1, 2, 3", 0x08091062},
    {"products: q 0x8000 goes negative", 0x08000A08},
    {"products: q 0x8000 goes negative", 0x08091080},
    {"slot 191", 0x0808BA2C},
    {"slot 192 is out of range", 0x0808BA26},
    {"tile: colour 5", 0x080907DA},
    {"tile: colour 5", 0x080907EC},
    {"tile: -1 leaves the buffer alone", 0x080907CE},
    {"effect: body 3 sets up both passes", 0x080901DC},
    {"effect: body 3 sets up both passes", 0x08090226},
    {"effect: body 4 blanks the tile", 0x080902B4},
    {"effect: body 4 blanks the tile", 0x080907F8},
    {"effect: body 5 with parameter 9", 0x0809034A},
    {"effect: case 5 does nothing", 0x08090356},
};

class OverworldActorRoutines : public ModuleRoutines<OverworldActorRoutines> {};

}  // namespace

QM_MODULE_ROUTINE_TESTS(OverworldActorRoutines, cases(), kYields)

// The switch reaches its body through the dispatcher: the dispatch fragment
// is followed by the body the table names, the tile routine's three loops
// and joins run as their own fragments, the tail is entered as the last
// registration's return point.
TEST_F(OverworldActorRoutines, SwitchEntersTheBodyItsTableNames) {
    run_recording_entries(case_named(cases(), "effect: body 4 blanks the tile"));
    EXPECT_EQ(entries_, (std::vector<uint32_t>{kEffectCommand, 0x080901D8, 0x08090278, 0x0809027C, kTileUpload,
                                               0x080907D6, 0x080907E8, 0x08090802, 0x08090298, 0x0809029E,
                                               0x080902A8, 0x080902DC, 0x08090352}));
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// Each product returns through r12 into a fragment of its own: the
// entries alternate the multiply and the return points, and nothing is
// left on the call-return stack.
TEST_F(OverworldActorRoutines, ProductsReturnThroughR12ToFragmentsOfTheirOwn) {
    run_recording_entries(case_named(cases(), "products: q 0x30, tint 1, 2, 3"));
    EXPECT_EQ(entries_, (std::vector<uint32_t>{kTintCaller, 0x0809104E, kMultiply, 0x08091064, kMultiply,
                                               0x08091078, kMultiply, 0x0809108C, 0x08000940}));
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    for (const char* bx : {"/* 08091062 ", "/* 08091076 ", "/* 0809108A "}) {
        const size_t at = module_.find(bx);
        ASSERT_NE(at, std::string::npos) << bx;
        const std::string text = module_.substr(at, module_.find("\n}\n", at) - at);
        EXPECT_NE(text.find("TARNWICK_TAIL_DISPATCH_WITH_EXCHANGE("), std::string::npos) << bx;
        EXPECT_EQ(text.find("runtime_call_should_return"), std::string::npos) << bx << ": no return check";
    }
}

// The pattern loop calls the idle check on each of its seven taken back
// edges, and never skips a pass: the registers change on every one.
TEST_F(OverworldActorRoutines, PatternLoopIsCheckedAsIdleAndRunsEveryPass) {
    EXPECT_NE(module_.find("runtime_idle_backedge(0x080907D6u);"), std::string::npos);
    EXPECT_EQ(module_.find("runtime_idle_backedge(0x080907E8u);"), std::string::npos);
    const Case& c = case_named(cases(), "tile: colour 5");
    const Reference ref = reference(c);
    run_native(c);
    EXPECT_EQ(g_runtime_cycles - start_cycles_, ref.cycles);
    EXPECT_EQ(g_cpu.R[4], 5u);
}
