// The overworld_cam routines whose steps are given closely enough to write
// them, end to end: the project's own assembly of each stands at its address
// in the synthetic image of module_overworld_cam_image.s, the build
// recompiles it with the rows and facts of module_overworld_cam_manifest/ and
// compiles the fragments into this test. Each case enters a routine the way
// a caller's BL does and runs it against the reference interpreter
// instruction by instruction.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "routine_run.h"

namespace {

using namespace qmtest;

// Where the image's ROM words point: the EWRAM the harness clears for every
// case (see the image's header), and the image's own tables.
constexpr uint32_t kUnits = 0x02000000, kFlags = 0x02000A60, kMembers = 0x02000A68, kSide0 = 0x02000C70;
// The EWRAM areas sit end to end, so moving or growing one runs into the next. Eight 332-byte
// units end at kFlags (8 * 332 = 0xA60), eight 44-byte definitions end at kCounters, and 128
// counter bytes end at kDigits. That last fit means the case for counter 128 puts its byte on the
// first digit byte.
constexpr uint32_t kBlockPtr = 0x02000D80, kEntryDefs = 0x02000E00, kCounters = 0x02000F60;
// The tables differ in record size, as the lookup cases show: 84 bytes from kKinds, starting at id
// 8, 180 bytes from kRecords180 and 16 bytes from kGrantInfo. Byte 0 of grant record n holds the
// low byte of n * 7.
constexpr uint32_t kKinds = 0x08200000, kRecords180 = 0x08240000, kGrantInfo = 0x08230000;
constexpr uint32_t kDigits = 0x02000FE0, kStampOption = 0x02000FF0;  // bias W = -480, M = 0x8000
// The draw is bits 8-23 of the new state. From state 0 the new state is 0x3039 and the draw 0x30.
// A case that gives no state relies on the word being cleared beforehand.
constexpr uint32_t kRandomState = 0x02000FF8;  // multiplier 0x41C64E6D, increment 0x3039
constexpr uint32_t kActorR0 = 0x02000FFC;      // the r0 overworld_actor's stand-in received
// Entries are 12 bytes, twenty to a group, so (3, 19) is entry 79 at offset 948. The halfword at
// the start of entry i holds 1000 + i, which lets a wanted value show which entry was read: (2, 5)
// gives 1045.
constexpr uint32_t kGrid = 0x08260000;
// The state reset's block (over the unit records), the fill destination
// whose +260 gets 0xFF, the four addresses outside the block, and where the
// member add stand-in keeps the r0 and block +16 it found.
constexpr uint32_t kStateBlock = 0x02000000, kResetDest2 = 0x02000400, kResetA1 = 0x02000800;
constexpr uint32_t kMemberAddSeen = 0x02000FE8;  // halfword +0 of entry i: 1000 + i
// Ids 128-133 are indexed by the full id, not by id - 128: the record is block + 332 * id + L. Id
// 128 therefore lies 42496 + 0x100 bytes past this address, well clear of the low EWRAM areas the
// other cases fill.
constexpr uint32_t kHighBlock = 0x02010000;      // the block of ids 128-133 when a case names it
constexpr uint32_t kHighOffset = 0x100;          // L, the ROM word after the block pointer's
// This is kFlags + 512, the first byte after the 4096 flags. Flag 4095 is bit 7 of the byte just
// before it, so a flag index that was not wrapped would land in the member list.
constexpr uint32_t kMemberList = kMembers + 504;
// As an argument this is -1, used to show how a range test treats a negative input. Taken as
// unsigned it is the largest id, so one upper bound rejects it.
constexpr uint32_t kNone = 0xFFFFFFFF;
// Bit 0 is set because a BL from Thumb code leaves a return address with the Thumb bit in it.
// Cases that want this value check that r0 holds the popped return address and not a result.
constexpr uint32_t kReturn = kReturnPoint | 1u;  // what a routine that pops into r0 leaves there

// No bound is applied here, so ids from 8 up give addresses past the array and inside the flags.
// The cases for such ids state their wanted address from kHighBlock instead.
constexpr uint32_t unit(uint32_t id) {
    return kUnits + 332 * id;
}
// A unit has fifteen halfword slots, k = 0-14, at +216 to +245. The held-item words start at +248,
// so k = 16 would already write into them.
constexpr uint32_t slot(uint32_t id, uint32_t k) {
    return unit(id) + 216 + 2 * k;
}
// The id must be the bare index. Slot values also carry other bits, and the routine under test
// masks them off: 0x7A05 & 0x1FF is 5, so its wanted address is entry_def(5).
constexpr uint32_t entry_def(uint32_t id) {
    return kEntryDefs + 44 * id;
}
// Registers are unsigned, so negative arguments and results are written as their two's complement
// words: neg(-1) is 0xFFFFFFFF. The conversion is written out because a braced initialiser rejects
// a narrowing one.
constexpr uint32_t neg(int32_t v) {
    return uint32_t(v);
}

// Entry points.
constexpr uint32_t kSideBlock = 0x08077330, kMemberAverage = 0x08077348, kUnitRecord = 0x08077394;
// These addresses have bit 0 clear. The instruction set is given apart from them, by .thumb = true
// in each case, so a Thumb bit must not be added here.
constexpr uint32_t kKindRecord = 0x080773D8, kByteCopy = 0x080773F4, kEmptyRoutine = 0x08078228;
constexpr uint32_t kEntryDef = 0x08078414, kUnitTest = 0x0807842C, kCombinedTest = 0x0807845C;
constexpr uint32_t kKindClass = 0x08078480, kFirstEmpty = 0x080784D8, kFindId = 0x08078664;
constexpr uint32_t kSlotSet = 0x08078A34, kSlotClear = 0x08078A60, kGrantInfoByte = 0x08078A8C;
constexpr uint32_t kCounterAdjust = 0x08078AA0, kCounterOfId = 0x08078AD0, kGrantInfoRecord = 0x08078B9C;
constexpr uint32_t kRecord180 = 0x08078ED8, kEmptyFunction = 0x08079004;
constexpr uint32_t kFlagTest = 0x08079338, kFlagSet = 0x08079358, kFlagClear = 0x08079374;
constexpr uint32_t kFlagToggle = 0x08079390, kFlagByteRead = 0x080793B8, kFlagByteWrite = 0x080793C8;
constexpr uint32_t kFlagByteInc = 0x080793D8, kFlagByteDec = 0x080793F8, kNibbleRead = 0x08079418;
constexpr uint32_t kNibbleWrite = 0x08079434, kMemberCount = 0x080795FC, kBasePercent = 0x08079D7C;
constexpr uint32_t kDigitStamp = 0x08077CB8, kRatioRefresh = 0x0807822C, kGauge1Adjust = 0x080783A4;
constexpr uint32_t kGauge2Adjust = 0x080783DC, kResetEntry = 0x08077320, kRandomStep = 0x08079BC4;
constexpr uint32_t kStateReset = 0x08077D38;
constexpr uint32_t kCurve = 0x08079B24, kCurveMargin = 0x08079BF8, kCurveProduct = 0x08079C30;
constexpr uint32_t kCurveCentred = 0x08079C5C;
constexpr uint32_t kPercentRoll = 0x08079BE8, kGridEntry = 0x0807A0CC, kGridHalfword = 0x0807A5B0;
constexpr uint32_t kItemGrant = 0x0807A0F4, kHeldAdd = 0x0807A1B4, kSideRemove = 0x0807A3A8;
constexpr uint32_t kSideAppend = 0x0807A458;

using Pokes = std::vector<Poke>;

// The left operand is taken by value and extended, so the operands stay unchanged and chains such
// as members(...) + held_counts(...) + Pokes{...} keep their left-to-right order.
Pokes operator+(Pokes a, const Pokes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Members: flags 0-7 as one byte, then the list in order.
Pokes members(uint32_t flag_byte, const std::vector<uint32_t>& list) {
    // The flag byte and the list are separate on purpose. The routines take the number of members
    // from the set bits and the ids from the front of the list, so a case can make the two
    // disagree: members(0x03, {0, 1, 7}) has two members and an entry that must not be read.
    Pokes p{{kFlags, flag_byte, 1}};
    for (size_t i = 0; i < list.size(); ++i) p.push_back({kMemberList + uint32_t(i), list[i], 1});
    return p;
}

// The four held counts of a unit.
Pokes held_counts(uint32_t id, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) {
    // One byte per item group, at +280 to +283. The matching item bits are words at +248 + 4 *
    // group, and this helper leaves them alone, so a case about an item already held must poke its
    // bit as well.
    return {
        {unit(id) + 280, c0, 1}, {unit(id) + 281, c1, 1}, {unit(id) + 282, c2, 1}, {unit(id) + 283, c3, 1}};
}

// Side 0's list: its count and its entries (group, item, owner, state).
Pokes side0(const std::vector<uint32_t>& entries) {
    // The count is a word at +264 and the entries start at +8, which leaves room for 64 four-byte
    // entries. The helper does not check that limit; a longer list would overwrite the count.
    Pokes p{{kSide0 + 264, uint32_t(entries.size()), 4}};
    for (size_t i = 0; i < entries.size(); ++i) p.push_back({kSide0 + 8 + 4 * uint32_t(i), entries[i], 4});
    return p;
}
// Each field must be below 256, or it spills into the next one. The shifts bind tighter than the
// ors, so side_entry(3, 4, 0, 0xFF) is 0xFF000403, with the group in the lowest byte.
constexpr uint32_t side_entry(uint32_t g, uint32_t n, uint32_t owner, uint32_t state) {
    return g | n << 8 | owner << 16 | state << 24;
}

// clang-format off
std::vector<RoutineCase> lookup_cases() {
    // Designated initialisers have to follow the order in which RoutineCase declares its fields,
    // which is why .r2 stands after .want_r3 in these tables. Wanted offsets are id times record
    // size: unit 7 is 7 * 332 = 2324, and kind 257 is (257 - 8) * 84 = 20916. The 180-byte lookup
    // has no bound, so 0x01000000 * 180 wraps to 0xB4000000. Entry 2 names grant record 100, whose
    // byte is 700 & 0xFF = 188; entry 3 names 600, past the 520 records, and so reads record 0.
    return {
        // Unit records: ids 0-7 in the array, 128-133 behind the block
        // pointer plus L, every other id 0 (both range tests unsigned).
        {.name = "unit 0", .entry = kUnitRecord, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = unit(0)},
        {.name = "unit 7", .entry = kUnitRecord, .thumb = true, .r0 = 7, .r1 = 0, .want_r0 = unit(0) + 2324},
        {.name = "unit 8", .entry = kUnitRecord, .thumb = true, .r0 = 8, .r1 = 0, .want_r0 = 0},
        {.name = "unit 127", .entry = kUnitRecord, .thumb = true, .r0 = 127, .r1 = 0, .want_r0 = 0,
         .before = {{kBlockPtr, kHighBlock, 4}}},
        {.name = "unit 128", .entry = kUnitRecord, .thumb = true, .r0 = 128, .r1 = 0,
         .want_r0 = kHighBlock + 42496 + kHighOffset, .before = {{kBlockPtr, kHighBlock, 4}}},
        {.name = "unit 133", .entry = kUnitRecord, .thumb = true, .r0 = 133, .r1 = 0,
         .want_r0 = kHighBlock + 44156 + kHighOffset, .before = {{kBlockPtr, kHighBlock, 4}}},
        {.name = "unit 134", .entry = kUnitRecord, .thumb = true, .r0 = 134, .r1 = 0, .want_r0 = 0,
         .before = {{kBlockPtr, kHighBlock, 4}}},
        {.name = "unit 130 without its block", .entry = kUnitRecord, .thumb = true, .r0 = 130, .r1 = 0, .want_r0 = 0},
        {.name = "unit -1", .entry = kUnitRecord, .thumb = true, .r0 = kNone, .r1 = 0, .want_r0 = 0,
         .before = {{kBlockPtr, kHighBlock, 4}}},
        // Side blocks: side 0 from its ROM word; any other side is unit 131.
        {.name = "side 0", .entry = kSideBlock, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = kSide0},
        {.name = "side 1", .entry = kSideBlock, .thumb = true, .r0 = 1, .r1 = 0,
         .want_r0 = kHighBlock + 332 * 131 + kHighOffset, .before = {{kBlockPtr, kHighBlock, 4}}},
        {.name = "side -1", .entry = kSideBlock, .thumb = true, .r0 = kNone, .r1 = 0,
         .want_r0 = kHighBlock + 332 * 131 + kHighOffset, .before = {{kBlockPtr, kHighBlock, 4}}},
        {.name = "side 1 without the block", .entry = kSideBlock, .thumb = true, .r0 = 1, .r1 = 0, .want_r0 = 0},
        // Kind records: ids 8-257; any other id the first record.
        {.name = "kind 8", .entry = kKindRecord, .thumb = true, .r0 = 8, .r1 = 0, .want_r0 = kKinds,
         .want_r3 = kKinds},
        {.name = "kind 257", .entry = kKindRecord, .thumb = true, .r0 = 257, .r1 = 0, .want_r0 = kKinds + 20916},
        {.name = "kind 7", .entry = kKindRecord, .thumb = true, .r0 = 7, .r1 = 0, .want_r0 = kKinds},
        {.name = "kind 258", .entry = kKindRecord, .thumb = true, .r0 = 258, .r1 = 0, .want_r0 = kKinds},
        {.name = "kind 0", .entry = kKindRecord, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = kKinds},
        // Entry definitions: bits outside the mask (0x1FF here) dropped.
        {.name = "entry 5", .entry = kEntryDef, .thumb = true, .r0 = 5, .r1 = 0, .want_r0 = entry_def(5),
         .want_r3 = kEntryDefs},
        {.name = "entry 5 with count and active bits", .entry = kEntryDef, .thumb = true, .r0 = 0x7A05, .r1 = 0,
         .want_r0 = entry_def(5)},
        // 180-byte records: no bound, the product wraps.
        {.name = "180-byte record 0", .entry = kRecord180, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = kRecords180,
         .want_r3 = 180},
        {.name = "180-byte record 3", .entry = kRecord180, .thumb = true, .r0 = 3, .r1 = 0,
         .want_r0 = kRecords180 + 540},
        {.name = "180-byte record wrapping", .entry = kRecord180, .thumb = true, .r0 = 0x01000000, .r1 = 0,
         .want_r0 = kRecords180 + 0xB4000000u},
        // Grant information records: masked (0x3FF here), record 0 from 520.
        {.name = "grant record 0", .entry = kGrantInfoRecord, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = kGrantInfo,
         .want_r3 = kGrantInfo},
        {.name = "grant record 519", .entry = kGrantInfoRecord, .thumb = true, .r0 = 519, .r1 = 0,
         .want_r0 = kGrantInfo + 519 * 16},
        {.name = "grant record 520", .entry = kGrantInfoRecord, .thumb = true, .r0 = 520, .r1 = 0,
         .want_r0 = kGrantInfo},
        {.name = "grant record with bits outside the mask", .entry = kGrantInfoRecord, .thumb = true,
         .r0 = 0x400 | 3, .r1 = 0, .want_r0 = kGrantInfo + 48},
        // Byte 0 of an entry's grant record (n * 7 in the image).
        {.name = "grant byte of entry 2", .entry = kGrantInfoByte, .thumb = true, .r0 = 2, .r1 = 0,
         .want_r0 = (100 * 7) & 0xFF, .before = {{entry_def(2) + 40, 100, 2}}},
        {.name = "grant byte past the table", .entry = kGrantInfoByte, .thumb = true, .r0 = 3, .r1 = 0,
         .want_r0 = 0, .before = {{entry_def(3) + 40, 600, 2}}},
        // The two empty routines, to either instruction set.
        {.name = "empty routine", .entry = kEmptyRoutine, .thumb = true, .r0 = 77, .r1 = 0, .want_r0 = 77},
        {.name = "empty function to ARM", .entry = kEmptyFunction, .thumb = true, .r0 = 78, .r1 = 0, .want_r0 = 78,
         .arm_return = true},
    };
}

// For the copy, r0 is A, r1 is B, r2 the count and r3 the direction: 0 copies B to A, and both 1
// and 0x80000000 copy A to B, so the whole word is tested and not its low bit. The count is
// signed, hence -1 copies nothing. After a copy r3 holds the last byte moved, 0x33 or 0xCC.
std::vector<RoutineCase> copy_and_average_cases() {
    // Both buffers lie over the unit records, which no copy case uses. The overlap case ignores b
    // and copies to a + 1, so each byte read is the one just written and 0x11 spreads over a to a
    // + 4.
    constexpr uint32_t a = 0x02000800, b = a + 256;
    // Each poke writes four bytes, so memory holds 11 22 33 00 at a and AA BB CC 00 at b. With a
    // count of 3 the fourth byte stays 0, and a copy that ran one byte too far in the overlap-free
    // cases would move only another 0.
    const Pokes bytes = {{a, 0x332211, 4}, {b, 0xCCBBAA, 4}};
    // The average divides the sum of the +15 bytes by the number of set flags: (10 + 11 + 12) / 3
    // = 11, and (1 + 2) / 2 = 1. With no flag set the result is 0, although unit 2 is listed with
    // 99. In the case of counted entries, reading the third id as well would give 290 / 3 = 96
    // instead of 20.
    return {
        // Two-way byte copy: a byte read then written, ascending, either way.
        {.name = "copy A to B", .entry = kByteCopy, .thumb = true, .r0 = a, .r1 = b, .want_r0 = kReturn,
         .before = bytes, .after = {{b, 0x332211, 4}, {a, 0x332211, 4}}, .r3 = 1, .want_r3 = 0x33, .r2 = 3},
        {.name = "copy B to A", .entry = kByteCopy, .thumb = true, .r0 = a, .r1 = b, .want_r0 = kReturn,
         .before = bytes, .after = {{a, 0xCCBBAA, 4}, {b, 0xCCBBAA, 4}}, .r3 = 0, .want_r3 = 0xCC, .r2 = 3},
        {.name = "copy of no bytes", .entry = kByteCopy, .thumb = true, .r0 = a, .r1 = b, .want_r0 = kReturn,
         .before = bytes, .after = {{b, 0xCCBBAA, 4}}, .r3 = 1, .r2 = 0},
        {.name = "copy of a negative count", .entry = kByteCopy, .thumb = true, .r0 = a, .r1 = b, .want_r0 = kReturn,
         .before = bytes, .after = {{a, 0x332211, 4}}, .r3 = 0, .r2 = kNone},
        {.name = "copy with direction 0x80000000", .entry = kByteCopy, .thumb = true, .r0 = a, .r1 = b,
         .want_r0 = kReturn, .before = bytes, .after = {{b, 0xCC2211, 4}}, .r3 = 0x80000000, .r2 = 2},
        {.name = "overlapping copy repeats the first byte", .entry = kByteCopy, .thumb = true, .r0 = a, .r1 = a + 1,
         .want_r0 = kReturn, .before = bytes, .after = {{a, 0x11111111, 4}, {a + 4, 0x11, 1}}, .r3 = 1,
         .want_r3 = 0x11, .r2 = 4},
        // Member average of the grade byte (+15), the remainder dropped.
        {.name = "average of no member", .entry = kMemberAverage, .thumb = true, .r0 = 5, .r1 = 0, .want_r0 = 0,
         .before = members(0, {2}) + Pokes{{unit(2) + 15, 99, 1}}},
        {.name = "average of one member", .entry = kMemberAverage, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = 37,
         .before = members(0x04, {2}) + Pokes{{unit(2) + 15, 37, 1}}},
        {.name = "average of 10, 11 and 12", .entry = kMemberAverage, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = 11,
         .before = members(0x2A, {1, 3, 5}) +
                   Pokes{{unit(1) + 15, 10, 1}, {unit(3) + 15, 11, 1}, {unit(5) + 15, 12, 1}}},
        {.name = "average of 1 and 2", .entry = kMemberAverage, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = 1,
         .before = members(0x03, {0, 1}) + Pokes{{unit(0) + 15, 1, 1}, {unit(1) + 15, 2, 1}}},
        {.name = "average reads only the counted entries", .entry = kMemberAverage, .thumb = true, .r0 = 0, .r1 = 0,
         .want_r0 = 20, .before = members(0x03, {0, 1, 7}) +
                                  Pokes{{unit(0) + 15, 10, 1}, {unit(1) + 15, 30, 1}, {unit(7) + 15, 250, 1}}},
        {.name = "average counts a listed id twice", .entry = kMemberAverage, .thumb = true, .r0 = 0, .r1 = 0,
         .want_r0 = 9, .before = members(0x30, {4, 4}) + Pokes{{unit(4) + 15, 9, 1}}},
    };
}

// Definitions carry the kind byte at +2 and a class mask halfword at +4; a unit carries its class
// byte at +296. With class 3, mask 0x0008 passes and 0x0007 fails, while class 8 fails even
// against 0xFFFF. A slot counts as empty only when its whole halfword is 0, so 0x8000 with id bits
// 0 is still occupied and can take the set bit.
std::vector<RoutineCase> slot_cases() {
    // In the find cases only the slot value is masked. Slot 2 holds 0x0A05, which masks to 5 and
    // matches id 5 ahead of slot 6, but the argument 0x205 can never equal a masked value and
    // gives -1. Id 0 matches the first empty slot. For the counters, a refused number gives 0 and
    // leaves memory as it was: id 200 maps to counter 199, which is past the last one, 127.
    return {
        // Unit test: bit (class byte) of the definition's mask; 0 above 7.
        {.name = "unit test passes", .entry = kUnitTest, .thumb = true, .r0 = 1, .r1 = 2, .want_r0 = 1,
         .before = {{unit(1) + 296, 3, 1}, {entry_def(2) + 4, 0x0008, 2}}},
        {.name = "unit test fails", .entry = kUnitTest, .thumb = true, .r0 = 1, .r1 = 2, .want_r0 = 0,
         .before = {{unit(1) + 296, 3, 1}, {entry_def(2) + 4, 0x0007, 2}}},
        {.name = "unit test class 8", .entry = kUnitTest, .thumb = true, .r0 = 1, .r1 = 2, .want_r0 = 0,
         .before = {{unit(1) + 296, 8, 1}, {entry_def(2) + 4, 0xFFFF, 2}}},
        // Kind classes.
        {.name = "kind 1 is class 1", .entry = kKindClass, .thumb = true, .r0 = 1, .r1 = 0, .want_r0 = 1,
         .before = {{entry_def(1) + 2, 1, 1}}},
        {.name = "kind 9 is class 2", .entry = kKindClass, .thumb = true, .r0 = 1, .r1 = 0, .want_r0 = 2,
         .before = {{entry_def(1) + 2, 9, 1}}},
        {.name = "kind 5 is class 2", .entry = kKindClass, .thumb = true, .r0 = 1, .r1 = 0, .want_r0 = 2,
         .before = {{entry_def(1) + 2, 5, 1}}},
        {.name = "kind 6 is class 0", .entry = kKindClass, .thumb = true, .r0 = 1, .r1 = 0, .want_r0 = 0,
         .before = {{entry_def(1) + 2, 6, 1}}},
        {.name = "kind 10 is class 0", .entry = kKindClass, .thumb = true, .r0 = 1, .r1 = 0, .want_r0 = 0,
         .before = {{entry_def(1) + 2, 10, 1}}},
        // Combined test: class 0 passes without the unit; the others take
        // the unit test.
        {.name = "class 0 passes an unknown unit", .entry = kCombinedTest, .thumb = true, .r0 = 200, .r1 = 3,
         .want_r0 = 1, .before = {{entry_def(3) + 2, 7, 1}}},
        {.name = "class 2 takes the unit test", .entry = kCombinedTest, .thumb = true, .r0 = 1, .r1 = 3, .want_r0 = 1,
         .before = {{entry_def(3) + 2, 2, 1}, {entry_def(3) + 4, 0x0008, 2}, {unit(1) + 296, 3, 1}}},
        {.name = "class 1 refused by the unit test", .entry = kCombinedTest, .thumb = true, .r0 = 1, .r1 = 3,
         .want_r0 = 0, .before = {{entry_def(3) + 2, 1, 1}, {entry_def(3) + 4, 0x0007, 2}, {unit(1) + 296, 3, 1}}},
        // First empty slot.
        {.name = "first empty after three", .entry = kFirstEmpty, .thumb = true, .r0 = 3, .r1 = 0, .want_r0 = 3,
         .before = {{slot(3, 0), 1, 2}, {slot(3, 1), 2, 2}, {slot(3, 2), 3, 2}, {slot(3, 4), 5, 2}}},
        {.name = "first empty of a full list", .entry = kFirstEmpty, .thumb = true, .r0 = 3, .r1 = 0, .want_r0 = 15,
         .before = [] {
             Pokes p;
             // All fifteen slots must be non-zero, or the scan would stop early. The wanted result
             // 15 is one past the last slot and so no valid index; a caller has to compare it with
             // 15 before using it.
             for (uint32_t k = 0; k < 15; ++k) p.push_back({slot(3, k), 0x100 + k, 2});
             return p;
         }()},
        {.name = "first empty at slot 0", .entry = kFirstEmpty, .thumb = true, .r0 = 3, .r1 = 0, .want_r0 = 0,
         .before = {{slot(3, 1), 2, 2}}},
        // Find by id (mask 0x1FF): the lowest slot; the id itself unmasked.
        {.name = "find the lowest holder", .entry = kFindId, .thumb = true, .r0 = 2, .r1 = 5, .want_r0 = 2,
         .before = {{slot(2, 0), 4, 2}, {slot(2, 2), 0x0A05, 2}, {slot(2, 6), 0x0205, 2}}},
        {.name = "find an id with bits outside the mask", .entry = kFindId, .thumb = true, .r0 = 2, .r1 = 0x205,
         .want_r0 = neg(-1), .before = {{slot(2, 2), 0x0A05, 2}}},
        {.name = "find a missing id", .entry = kFindId, .thumb = true, .r0 = 2, .r1 = 9, .want_r0 = neg(-1),
         .before = {{slot(2, 2), 0x0A05, 2}}},
        {.name = "find id 0 at the first empty slot", .entry = kFindId, .thumb = true, .r0 = 2, .r1 = 0,
         .want_r0 = 4, .before = {{slot(2, 0), 1, 2}, {slot(2, 1), 2, 2}, {slot(2, 2), 3, 2}, {slot(2, 3), 4, 2}}},
        // Slot bit writers (set word 0x200, clear mask 0xFDFF here).
        {.name = "set bit of an occupied slot", .entry = kSlotSet, .thumb = true, .r0 = 4, .r1 = 1, .want_r0 = 0,
         .before = {{slot(4, 1), 0x0805, 2}}, .after = {{slot(4, 1), 0x0A05, 2}, {slot(4, 0), 0, 2}}},
        {.name = "set bit of an empty slot", .entry = kSlotSet, .thumb = true, .r0 = 4, .r1 = 1, .want_r0 = neg(-1),
         .after = {{slot(4, 1), 0, 2}}},
        {.name = "set bit of a count-only slot", .entry = kSlotSet, .thumb = true, .r0 = 4, .r1 = 14, .want_r0 = 0,
         .before = {{slot(4, 14), 0x8000, 2}}, .after = {{slot(4, 14), 0x8200, 2}}},
        {.name = "clear bit", .entry = kSlotClear, .thumb = true, .r0 = 4, .r1 = 1, .want_r0 = 0,
         .before = {{slot(4, 1), 0x0A05, 2}}, .after = {{slot(4, 1), 0x0805, 2}}},
        {.name = "clear bit of an empty slot", .entry = kSlotClear, .thumb = true, .r0 = 4, .r1 = 1,
         .want_r0 = neg(-1), .after = {{slot(4, 1), 0, 2}}},
        // Counters by number (0-99) and by id through the map (k -> k - 1).
        {.name = "counter 10 + 3", .entry = kCounterAdjust, .thumb = true, .r0 = 5, .r1 = 3, .want_r0 = 13,
         .before = {{kCounters + 5, 10, 1}}, .after = {{kCounters + 5, 13, 1}}},
        {.name = "counter 98 + 1", .entry = kCounterAdjust, .thumb = true, .r0 = 5, .r1 = 1, .want_r0 = 99,
         .before = {{kCounters + 5, 98, 1}}, .after = {{kCounters + 5, 99, 1}}},
        {.name = "counter 99 + 1", .entry = kCounterAdjust, .thumb = true, .r0 = 5, .r1 = 1, .want_r0 = 99,
         .before = {{kCounters + 5, 99, 1}}, .after = {{kCounters + 5, 99, 1}}},
        {.name = "counter 5 - 10", .entry = kCounterAdjust, .thumb = true, .r0 = 5, .r1 = neg(-10), .want_r0 = 0,
         .before = {{kCounters + 5, 5, 1}}, .after = {{kCounters + 5, 0, 1}}},
        {.name = "counter above 99 stored back", .entry = kCounterAdjust, .thumb = true, .r0 = 127, .r1 = 0,
         .want_r0 = 99, .before = {{kCounters + 127, 150, 1}}, .after = {{kCounters + 127, 99, 1}}},
        {.name = "counter 128 refused", .entry = kCounterAdjust, .thumb = true, .r0 = 128, .r1 = 1, .want_r0 = 0,
         .before = {{kCounters + 128, 7, 1}}, .after = {{kCounters + 128, 7, 1}}},
        {.name = "counter of id 1", .entry = kCounterOfId, .thumb = true, .r0 = 1, .r1 = 1, .want_r0 = 5,
         .before = {{kCounters + 0, 4, 1}}, .after = {{kCounters + 0, 5, 1}}},
        {.name = "counter of a masked id", .entry = kCounterOfId, .thumb = true, .r0 = 0x106, .r1 = 2, .want_r0 = 2,
         .after = {{kCounters + 5, 2, 1}}},
        {.name = "id without a counter", .entry = kCounterOfId, .thumb = true, .r0 = 0, .r1 = 1, .want_r0 = 0},
        {.name = "id naming counter 199", .entry = kCounterOfId, .thumb = true, .r0 = 200, .r1 = 1, .want_r0 = 0},
    };
}

// The digit stamp's six bytes, then its option byte.
Pokes digits(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, uint32_t c5, uint32_t option) {
    // The six bytes go in as a little-endian word and a halfword, with c0 at the lowest address.
    // Arguments are character codes, not digit values: 48, 49 stands for "01". The option byte is
    // poked each time, 0 included, because it decides bit 15 of the result.
    return {{kDigits, c0 | c1 << 8 | c2 << 16 | c3 << 24, 4}, {kDigits + 4, c4 | c5 << 8, 2}, {kStampOption, option, 1}};
}

// A pair is 10 * c0 + c1 - 528. The wanted stamps follow from pair 1 * 1024 + pair 2 * 64 + pair
// 3, cut to 16 bits, with bit 12 then set by an or. Pairs 1, 2, 3 give 0x0483 and so 0x1483; a
// non-zero option byte adds bit 15, 0x9483. Pairs of 99 sum to 0xA523 and become 0xB523. Zero
// bytes make each pair -528, whose sum 0x39F0 has bit 12 already, so an addition there would give
// the wrong word.
std::vector<RoutineCase> stamp_cases() {
    return {
        // With W = -480 the digits "0102 03" give the pairs 1, 2 and 3.
        {.name = "stamp of the pairs 1, 2, 3", .entry = kDigitStamp, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = 0x1483,
         .before = digits(48, 49, 48, 50, 48, 51, 0)},
        {.name = "stamp with the option byte", .entry = kDigitStamp, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = 0x9483,
         .before = digits(48, 49, 48, 50, 48, 51, 7)},
        {.name = "stamp of zero pairs", .entry = kDigitStamp, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = 0x1000,
         .before = digits(48, 48, 48, 48, 48, 48, 0)},
        // Pairs past their fields carry into the next one; negative ones
        // borrow; only the low 16 bits stay.
        {.name = "stamp of pairs 99", .entry = kDigitStamp, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = 0xB523,
         .before = digits(57, 57, 57, 57, 57, 57, 0)},
        {.name = "stamp of negative pairs", .entry = kDigitStamp, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = 0x39F0,
         .before = digits(0, 0, 0, 0, 0, 0, 0)},
    };
}

// A unit's two gauges: current and maximum of each, and both ratios.
Pokes gauges(uint32_t id, int32_t cur1, int32_t max1, int32_t cur2, int32_t max2) {
    // Values are cut to 16 bits so that negative ones fit their halfword: -20 is stored as 0xFFEC.
    // Both ratios start as 0x1234, which no case wants, so a routine that fails to write one of
    // them is caught.
    return {{unit(id) + 56, uint32_t(cur1) & 0xFFFF, 2}, {unit(id) + 52, uint32_t(max1) & 0xFFFF, 2},
            {unit(id) + 58, uint32_t(cur2) & 0xFFFF, 2}, {unit(id) + 54, uint32_t(max2) & 0xFFFF, 2},
            {unit(id) + 20, 0x1234, 2}, {unit(id) + 22, 0x1234, 2}};
}
// Used for the wanted state only. Both ratios are listed each time because an adjust of one gauge
// refreshes the other's ratio too.
Pokes ratios(uint32_t id, uint32_t ratio1, uint32_t ratio2) {
    return {{unit(id) + 20, ratio1, 2}, {unit(id) + 22, ratio2, 2}};
}

// A ratio is current * 0x4000 / maximum, capped at 0x4000 and raised to 1 while the current value
// is not 0. So 150 of 300 gives 0x2000, 40 of 100 gives 0x1999, 120 of 100 is capped, and 1 of
// 20000 divides to 0 but is stored as 1. The raise also covers -5 of 100 and a maximum of 0.
std::vector<RoutineCase> gauge_cases() {
    // In the adjusts the two clamps are alternatives. A sum above the maximum becomes the maximum
    // and is not tested against 0 again, so 5 + 100 with maximum -20 ends at -20. The sum 5 - 1000
    // is below that maximum, takes the other branch and ends at 0.
    return {
        // The ratio rule (the division stand-in truncates toward zero and
        // gives 0 for a divisor of 0).
        {.name = "ratios of a half and an overfull gauge", .entry = kRatioRefresh, .thumb = true, .r0 = 2, .r1 = 0,
         .want_r0 = kReturn, .before = gauges(2, 150, 300, 120, 100), .after = ratios(2, 0x2000, 0x4000)},
        {.name = "ratio at least 1 while not empty", .entry = kRatioRefresh, .thumb = true, .r0 = 2, .r1 = 0,
         .want_r0 = kReturn, .before = gauges(2, 1, 20000, 0, 50), .after = ratios(2, 1, 0)},
        {.name = "ratios of a negative current and a zero maximum", .entry = kRatioRefresh, .thumb = true, .r0 = 2,
         .r1 = 0, .want_r0 = kReturn, .before = gauges(2, -5, 100, 7, 0), .after = ratios(2, 1, 1)},
        // Adjusts: the sum clamped to the maximum, then to 0; both ratios.
        {.name = "gauge 1 adjust below 0", .entry = kGauge1Adjust, .thumb = true, .r0 = 3, .r1 = neg(-55), .want_r0 = 0,
         .before = gauges(3, 40, 100, 150, 300), .after = ratios(3, 0, 0x2000) + Pokes{{unit(3) + 56, 0, 2}}},
        {.name = "gauge 1 adjust above the maximum", .entry = kGauge1Adjust, .thumb = true, .r0 = 3, .r1 = 75,
         .want_r0 = 100, .before = gauges(3, 40, 100, 150, 300),
         .after = ratios(3, 0x4000, 0x2000) + Pokes{{unit(3) + 56, 100, 2}}},
        {.name = "gauge 1 adjust to a half", .entry = kGauge1Adjust, .thumb = true, .r0 = 3, .r1 = 10, .want_r0 = 50,
         .before = gauges(3, 40, 100, 150, 300), .after = ratios(3, 0x2000, 0x2000) + Pokes{{unit(3) + 56, 50, 2}}},
        {.name = "gauge 2 adjust with a negative maximum", .entry = kGauge2Adjust, .thumb = true, .r0 = 3, .r1 = 100,
         .want_r0 = neg(-20), .before = gauges(3, 40, 100, 5, -20),
         .after = ratios(3, 0x1999, 0x4000) + Pokes{{unit(3) + 58, 0xFFEC, 2}}},
        {.name = "gauge 2 adjust with a negative maximum, down", .entry = kGauge2Adjust, .thumb = true, .r0 = 3,
         .r1 = neg(-1000), .want_r0 = 0, .before = gauges(3, 40, 100, 5, -20),
         .after = ratios(3, 0x1999, 0) + Pokes{{unit(3) + 58, 0, 2}}},
    };
}

// The starting values in the order the state reset writes them, with the
// image's K1 530, K2 534, Q0-Q5 600, 610, 620, 630, 650, 660 and V1-V5 0x111,
// 0x222, 0x333, 0x444, 0x5555.
Pokes starting_values() {
    constexpr uint32_t b = kStateBlock;
    // Byte fields keep only the low byte of their V word, so 0x111 to 0x444 show up as 0x11 to
    // 0x44, while V5 fills a halfword as 0x5555. The word at +696 is the digit stamp, so 0x1483
    // holds only together with the digits "010203" and option 0 that the case pokes. No address
    // appears twice, so the list describes the final memory whatever the order of the writes.
    return {{b + 528, 1, 2},       {b + 530, 2, 2},         {b + 532, 4, 2},         {b + 534, 8, 2},
            {b + 536, 0x200, 2},   {b + 538, 0x100, 2},     {b + 540, 2, 2},         {b + 544, 0, 2},
            {b + 546, 0, 2},       {b + 500, 0, 4},         {b + 16, 0, 4},          {b + 524, 0x33, 1},
            {b + 600, 0x33, 1},    {b + 523, 0x33, 1},      {b + 595, 0x11, 1},      {b + 596, 0x44, 1},
            {b + 0, 0, 4},         {b + 696, 0x1483, 4},    {kResetA1, 0, 4},        {kResetA1 + 4, 0x11, 1},
            {b + 4, 0, 4},         {b + 610, 0x11, 1},      {kResetA1 + 8, 0, 2},    {kResetA1 + 10, 0x5555, 2},
            {b + 620, 0x22, 1},    {b + 621, 0x22, 1},      {b + 630, 0x22, 1},      {b + 631, 0x44, 1},
            {b + 650, 0x44, 1},    {b + 633, 0x44, 1},      {b + 652, 16, 1},        {b + 635, 16, 1},
            {b + 636, 16, 1},      {b + 294, 32, 1},        {b + 638, 32, 1},        {b + 639, 32, 1},
            {b + 660, 64, 1},      {b + 641, 64, 1},        {b + 642, 64, 1},        {kResetDest2 + 260, 0xFF, 1}};
}

// Several words are seeded with non-zero values before the reset, because a wanted 0 in cleared
// memory would prove nothing. For the generator, state 0x12345678 steps to 0x0B719151, whose bits
// 8-23 are 0x7191 = 29073. The percent roll is draw * 100 / 65536 rounded down: 29073 gives 44,
// and the largest draw 0xFFFF gives 99, so 100 is never reached.
std::vector<RoutineCase> misc_cases() {
    return {
        // The state reset entry: the state reset leaves r0 = the stamp;
        // overworld_actor's thunk #1 still gets r0 = 0, and the caller gets
        // its own return address back in r0.
        // The state reset with control words that start no fill: the wait
        // reads the enable bit clear at once. The member add runs after row
        // 10 and before row 11 clears block +16; the stamp of "010203".
        {.name = "state reset", .entry = kStateReset, .thumb = true, .r0 = 1, .r1 = 2, .want_r0 = kReturn,
         .before = digits(48, 49, 48, 50, 48, 51, 0) +
                   Pokes{{kStateBlock, 0x5A5A5A5A, 4}, {kStateBlock + 4, 0x77, 4}, {kStateBlock + 16, 0xABCD, 4},
                         {kResetA1, 0x99, 4}, {kResetA1 + 8, 0x1234, 2}, {kMemberAddSeen, 0x99, 4}},
         .after = starting_values() + Pokes{{kMemberAddSeen, 0, 4}, {kMemberAddSeen + 4, 0xABCD, 4}}},
        {.name = "state reset entry", .entry = kResetEntry, .thumb = true, .r0 = 5, .r1 = 6, .want_r0 = kReturn,
         .before = {{kActorR0, 0x99, 4}}, .after = {{kActorR0, 0, 4}}},
        // The module's generator: bits 8-23 of the new state, the whole state
        // kept; the percent roll scales one draw to 0-99.
        {.name = "random step from 0", .entry = kRandomStep, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = 0x30,
         .after = {{kRandomState, 0x3039, 4}}},
        {.name = "random step", .entry = kRandomStep, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = 29073,
         .before = {{kRandomState, 0x12345678, 4}}, .after = {{kRandomState, 0x0B719151, 4}}},
        {.name = "percent roll", .entry = kPercentRoll, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = 44,
         .before = {{kRandomState, 0x12345678, 4}}, .after = {{kRandomState, 0x0B719151, 4}}},
        {.name = "percent roll of the largest draw", .entry = kPercentRoll, .thumb = true, .r0 = 0, .r1 = 0,
         .want_r0 = 99, .before = {{kRandomState, 0xA78C4183, 4}}, .after = {{kRandomState, 0x00FFFF00, 4}}},
        {.name = "percent roll of a zero draw", .entry = kPercentRoll, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = 0,
         .before = {{kRandomState, 0x1677A683, 4}}, .after = {{kRandomState, 0x12000000, 4}}},
        // The grid: entry 20g + n, entry 0 when g > 3 or n > 19 (unsigned).
        {.name = "grid entry (3, 19)", .entry = kGridEntry, .thumb = true, .r0 = 3, .r1 = 19, .want_r0 = kGrid + 948,
         .want_r3 = kGrid, .r2 = 0x2222},
        {.name = "grid entry of group 4", .entry = kGridEntry, .thumb = true, .r0 = 4, .r1 = 0, .want_r0 = kGrid},
        {.name = "grid entry of item 20", .entry = kGridEntry, .thumb = true, .r0 = 0, .r1 = 20, .want_r0 = kGrid},
        {.name = "grid halfword (2, 5)", .entry = kGridHalfword, .thumb = true, .r0 = 2, .r1 = 5, .want_r0 = 1045},
        {.name = "grid halfword of group -1", .entry = kGridHalfword, .thumb = true, .r0 = kNone, .r1 = 5,
         .want_r0 = 1000},
    };
}

// The image's curve: (200, 100), (100, 60), (0, 20), (-100, -20), (-200, -60);
// the bias words 511, 65535 and 65535.
std::vector<RoutineCase> curve_cases() {
    // The curve routine returns 256 plus the interpolated value and holds the end values outside
    // the keys: 300 gives 256 + 100. Mode 1 halves the value, not the input: at -197 it is -60 + 3
    // * 40 / 100 = -59, halved to -29, hence 227. The product is r0 * curve * r2 / 65536 cut
    // toward zero: 3 * 276 * 1000 gives 12, and -3 gives -12 and not -13. In the last case -5 *
    // 196 * 7000 gives -104, so centred input 0 reads the curve's low end.
    return {
        {.name = "curve above key 0", .entry = kCurve, .thumb = true, .r0 = 300, .r1 = 0, .want_r0 = 356},
        {.name = "curve below key 4", .entry = kCurve, .thumb = true, .r0 = neg(-300), .r1 = 0, .want_r0 = 196},
        {.name = "curve at a key", .entry = kCurve, .thumb = true, .r0 = 100, .r1 = 0, .want_r0 = 316},
        {.name = "curve between keys", .entry = kCurve, .thumb = true, .r0 = 50, .r1 = 0, .want_r0 = 296},
        {.name = "curve between negative keys", .entry = kCurve, .thumb = true, .r0 = neg(-50), .r1 = 0,
         .want_r0 = 256},
        {.name = "curve halved toward zero, negative", .entry = kCurve, .thumb = true, .r0 = neg(-197), .r1 = 1,
         .want_r0 = 227},
        {.name = "curve halved toward zero, positive", .entry = kCurve, .thumb = true, .r0 = 3, .r1 = 1,
         .want_r0 = 266},
        {.name = "curve in mode 2", .entry = kCurve, .thumb = true, .r0 = 3, .r1 = 2, .want_r0 = 277},
        {.name = "margin clamped to 0", .entry = kCurveMargin, .thumb = true, .r0 = 10, .r1 = 30, .want_r0 = 5,
         .r3 = 0, .r2 = 5},
        {.name = "margin at the top of the curve", .entry = kCurveMargin, .thumb = true, .r0 = 100, .r1 = 20,
         .want_r0 = 53, .r3 = 200, .r2 = 5},
        {.name = "margin never below 0", .entry = kCurveMargin, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = 0,
         .r3 = 0, .r2 = neg(-100)},
        {.name = "curve-scaled product", .entry = kCurveProduct, .thumb = true, .r0 = 3, .r1 = 0, .want_r0 = 12,
         .r2 = 1000},
        {.name = "curve-scaled product, negative", .entry = kCurveProduct, .thumb = true, .r0 = neg(-3), .r1 = 0,
         .want_r0 = neg(-12), .r2 = 1000},
        {.name = "centred input 100 looks up 0", .entry = kCurveCentred, .thumb = true, .r0 = 3, .r1 = 100,
         .want_r0 = 12, .r2 = 1000},
        {.name = "centred input 0, negative product", .entry = kCurveCentred, .thumb = true, .r0 = neg(-5), .r1 = 0,
         .want_r0 = neg(-104), .r2 = 7000},
    };
}

// Flag n is bit n & 7 of byte n >> 3 after n is cut to 12 bits, so 4096 is flag 0 and -1 is flag
// 4095, in byte 511. Set, clear and byte write leave the byte index in r0, which is why setting
// flag 9 wants 1 and setting 0x1007 wants 0. Test and toggle return the flag's state, for toggle
// the new one.
std::vector<RoutineCase> flag_cases() {
    // The byte counters stop at 255 and 0 and do not wrap. Decrementing 1 wants r3 = 256 because
    // the routine adds 255 and stores the low byte. For nibbles, bit 2 of the flag number picks
    // the half: flag 5 reads the high one and flag 2 the low one. A written value is cut to four
    // bits, so 0x13 into 0x5C gives 0x3C or 0x53 and the other half survives.
    return {
        {.name = "flag 7 set reads 1", .entry = kFlagTest, .thumb = true, .r0 = 7, .r1 = 0x99, .want_r0 = 1,
         .before = {{kFlags, 0x80, 1}}, .want_r3 = 0x80},
        {.name = "flag 6 clear reads 0", .entry = kFlagTest, .thumb = true, .r0 = 6, .r1 = 0, .want_r0 = 0,
         .before = {{kFlags, 0xBF, 1}}},
        {.name = "flag 4096 is flag 0", .entry = kFlagTest, .thumb = true, .r0 = 4096, .r1 = 0, .want_r0 = 1,
         .before = {{kFlags, 0x01, 1}}},
        {.name = "flag -1 is flag 4095", .entry = kFlagTest, .thumb = true, .r0 = kNone, .r1 = 0, .want_r0 = 1,
         .before = {{kFlags + 511, 0x80, 1}}},
        {.name = "set flag 0x1007", .entry = kFlagSet, .thumb = true, .r0 = 0x1007, .r1 = 0, .want_r0 = 0,
         .before = {{kFlags, 0x01, 1}}, .after = {{kFlags, 0x81, 1}}, .want_r3 = 0x01},
        {.name = "set flag 9", .entry = kFlagSet, .thumb = true, .r0 = 9, .r1 = 0, .want_r0 = 1,
         .after = {{kFlags + 1, 0x02, 1}, {kFlags, 0, 1}}},
        {.name = "clear flag 3", .entry = kFlagClear, .thumb = true, .r0 = 3, .r1 = 0, .want_r0 = 0,
         .before = {{kFlags, 0xFF, 1}}, .after = {{kFlags, 0xF7, 1}}, .want_r3 = 0xF7},
        {.name = "toggle a clear flag", .entry = kFlagToggle, .thumb = true, .r0 = 5, .r1 = 0, .want_r0 = 1,
         .after = {{kFlags, 0x20, 1}}},
        {.name = "toggle a set flag", .entry = kFlagToggle, .thumb = true, .r0 = 13, .r1 = 0, .want_r0 = 0,
         .before = {{kFlags + 1, 0x21, 1}}, .after = {{kFlags + 1, 0x01, 1}}},
        {.name = "byte of flag 12", .entry = kFlagByteRead, .thumb = true, .r0 = 12, .r1 = 0, .want_r0 = 0x5A,
         .before = {{kFlags + 1, 0x5A, 1}}},
        {.name = "byte write of 0x1FF", .entry = kFlagByteWrite, .thumb = true, .r0 = 8, .r1 = 0x1FF, .want_r0 = 1,
         .after = {{kFlags + 1, 0xFF, 1}, {kFlags + 2, 0, 1}}},
        {.name = "increment of 254", .entry = kFlagByteInc, .thumb = true, .r0 = 16, .r1 = 0, .want_r0 = 255,
         .before = {{kFlags + 2, 254, 1}}, .after = {{kFlags + 2, 255, 1}}, .want_r3 = 255},
        {.name = "increment of 255", .entry = kFlagByteInc, .thumb = true, .r0 = 16, .r1 = 0, .want_r0 = 255,
         .before = {{kFlags + 2, 255, 1}}, .after = {{kFlags + 2, 255, 1}}, .want_r3 = 255},
        {.name = "decrement of 1", .entry = kFlagByteDec, .thumb = true, .r0 = 16, .r1 = 0, .want_r0 = 0,
         .before = {{kFlags + 2, 1, 1}}, .after = {{kFlags + 2, 0, 1}}, .want_r3 = 256},
        {.name = "decrement of 0", .entry = kFlagByteDec, .thumb = true, .r0 = 16, .r1 = 0, .want_r0 = 0,
         .after = {{kFlags + 2, 0, 1}}, .want_r3 = 0},
        {.name = "high nibble of flag 5", .entry = kNibbleRead, .thumb = true, .r0 = 5, .r1 = 0, .want_r0 = 0xA,
         .before = {{kFlags, 0xA3, 1}}},
        {.name = "low nibble of flag 2", .entry = kNibbleRead, .thumb = true, .r0 = 2, .r1 = 0, .want_r0 = 3,
         .before = {{kFlags, 0xA3, 1}}},
        {.name = "high nibble write of 0x13", .entry = kNibbleWrite, .thumb = true, .r0 = 4, .r1 = 0x13,
         .want_r0 = kReturn, .before = {{kFlags, 0x5C, 1}}, .after = {{kFlags, 0x3C, 1}}},
        {.name = "low nibble write of 0x13", .entry = kNibbleWrite, .thumb = true, .r0 = 0, .r1 = 0x13,
         .want_r0 = kReturn, .before = {{kFlags, 0x5C, 1}}, .after = {{kFlags, 0x53, 1}}},
        {.name = "member count of 0xA5", .entry = kMemberCount, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = 4,
         .before = {{kFlags, 0xA5, 1}}},
        {.name = "member count of none", .entry = kMemberCount, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = 0},
        {.name = "member count of all", .entry = kMemberCount, .thumb = true, .r0 = 0, .r1 = 0, .want_r0 = 8,
         .before = {{kFlags, 0xFF, 1}}},
    };
}

// The image's kind table names the fourteen case bodies in order for kinds
// 8-21, the default body for kind 22 and the body of 50 for kinds 24-57.
std::vector<RoutineCase> switch_cases() {
    // Indexed by kind - 8, in the order of the case bodies: kind 19 is entry 11, -60. An insertion
    // in the middle would shift the wanted value of every later kind.
    static const int32_t kByKind[] = {70, 75, 30, 40, 45, 55, 25, 20, 65, 35, 50, -60, -90, 60};
    // The cases take their names as c_str() pointers, so the strings have to outlive this call; a
    // local vector would leave those pointers dangling.
    static std::vector<std::string> names;
    std::vector<RoutineCase> cases;
    // A second call would rebuild the strings and invalidate the pointers handed out by the first.
    // The static in cases() keeps this to one call.
    names.clear();
    names.reserve(32);
    for (uint32_t k = 0; k < 14; ++k) names.push_back("base percentage of kind " + std::to_string(8 + k));
    // A separate loop, so that no c_str() is taken until all fourteen strings are in place and the
    // vector no longer grows.
    for (uint32_t k = 0; k < 14; ++k) {
        cases.push_back({.name = names[k].c_str(), .entry = kBasePercent, .thumb = true, .r0 = 8 + k, .r1 = 0,
                         .want_r0 = neg(kByKind[k])});
    }
    cases.push_back({.name = "kind naming the default body", .entry = kBasePercent, .thumb = true, .r0 = 22,
                     .r1 = 0, .want_r0 = neg(-100)});
    // Kind 57 is the last one the table covers; 7 and 58 just outside it, and -1 as a very large
    // unsigned number, take the default of -100. Kind 22 reaches the same default through its
    // table entry.
    cases.push_back({.name = "kind 57", .entry = kBasePercent, .thumb = true, .r0 = 57, .r1 = 0, .want_r0 = 50});
    cases.push_back({.name = "kind 7", .entry = kBasePercent, .thumb = true, .r0 = 7, .r1 = 0, .want_r0 = neg(-100)});
    cases.push_back({.name = "kind 58", .entry = kBasePercent, .thumb = true, .r0 = 58, .r1 = 0, .want_r0 = neg(-100)});
    cases.push_back({.name = "kind -1", .entry = kBasePercent, .thumb = true, .r0 = kNone, .r1 = 0,
                     .want_r0 = neg(-100)});
    // Kind 19 again, with the return going to ARM code, so the exit has to follow bit 0 of the
    // return address and not assume a Thumb caller.
    cases.push_back({.name = "base percentage to ARM", .entry = kBasePercent, .thumb = true, .r0 = 19, .r1 = 0,
                     .want_r0 = neg(-60), .arm_return = true});
    return cases;
}

// The grant tests the item's flag first (-1 if set), then looks for a member with fewer than 10
// items in that group (-2 if there is none), and otherwise returns the chosen unit's id. Flag
// numbers are 48 + 20 * group + item: item (1, 2) is flag 70, bit 6 of byte 8. "Fewest" means the
// total over all four groups, since in the tie case units 2 and 1 both hold 2 while their group 0
// counts differ.
std::vector<RoutineCase> item_cases() {
    // Grant flag of item (3, 4): 48 + 60 + 4 = 112, bit 0 of byte 14.
    const Pokes two_members = members(0x03, {0, 1}) + held_counts(0, 2, 0, 0, 0) + held_counts(1, 1, 1, 1, 0);
    // An item already held leaves the count and bit alone, but still sets the grant flag and moves
    // the side entry to the end with the new owner and state 0xFF. Item 40 raises the count yet
    // sets no bit, because an ARM register shift by 32 or more gives 0. Removal lowers the count
    // and closes the gap without clearing the vacated place, so the wanted memory after "remove
    // the first of three" shows the last entry twice.
    return {
        {.name = "grant of a granted item", .entry = kItemGrant, .thumb = true, .r0 = 1, .r1 = 2, .want_r0 = neg(-1),
         .before = members(0x01, {0}) + Pokes{{kFlags + 8, 0x40, 1}}, .after = {{unit(0) + 281, 0, 1}}},
        {.name = "grant without members", .entry = kItemGrant, .thumb = true, .r0 = 3, .r1 = 4, .want_r0 = neg(-2),
         .after = {{kFlags + 14, 0, 1}}},
        {.name = "grant when every member is full", .entry = kItemGrant, .thumb = true, .r0 = 3, .r1 = 4,
         .want_r0 = neg(-2), .before = members(0x03, {0, 1}) + held_counts(0, 0, 0, 0, 10) + held_counts(1, 0, 0, 0, 12),
         .after = {{kFlags + 14, 0, 1}, {kSide0 + 264, 0, 4}}},
        {.name = "grant to the member with the fewest items", .entry = kItemGrant, .thumb = true, .r0 = 3, .r1 = 4,
         .want_r0 = 0, .before = two_members,
         .after = {{unit(0) + 283, 1, 1}, {unit(0) + 248 + 12, 0x10, 4}, {unit(1) + 283, 0, 1},
                   {kSide0 + 264, 1, 4}, {kSide0 + 8, side_entry(3, 4, 0, 0xFF), 4}, {kFlags + 14, 0x01, 1}}},
        {.name = "grant tie goes to the earlier member", .entry = kItemGrant, .thumb = true, .r0 = 0, .r1 = 1,
         .want_r0 = 2, .before = members(0x06, {2, 1}) + held_counts(2, 1, 1, 0, 0) + held_counts(1, 0, 2, 0, 0),
         .after = {{unit(2) + 280, 2, 1}, {unit(2) + 248, 0x02, 4}, {unit(1) + 280, 0, 1}, {kFlags + 6, 0x02, 1}}},
        {.name = "grant of an item already held", .entry = kItemGrant, .thumb = true, .r0 = 0, .r1 = 1, .want_r0 = 3,
         .before = members(0x08, {3}) + held_counts(3, 1, 0, 0, 0) + Pokes{{unit(3) + 248, 0x02, 4}} +
                   side0({side_entry(0, 1, 5, 1), side_entry(2, 2, 6, 0)}),
         .after = {{unit(3) + 280, 1, 1}, {kSide0 + 264, 2, 4}, {kSide0 + 8, side_entry(2, 2, 6, 0), 4},
                   {kSide0 + 12, side_entry(0, 1, 3, 0xFF), 4}, {kFlags + 6, 0x02, 1}}},
        // Held-item add.
        {.name = "held add at count 9", .entry = kHeldAdd, .thumb = true, .r0 = 6, .r1 = 2, .want_r0 = 0,
         .before = held_counts(6, 0, 0, 9, 0), .after = {{unit(6) + 282, 10, 1}, {unit(6) + 256, 1u << 31, 4}},
         .r2 = 31},
        {.name = "held add at count 10", .entry = kHeldAdd, .thumb = true, .r0 = 6, .r1 = 2, .want_r0 = neg(-1),
         .before = held_counts(6, 0, 0, 10, 0), .after = {{unit(6) + 282, 10, 1}, {unit(6) + 256, 0, 4}}, .r2 = 3},
        {.name = "held add of item 40", .entry = kHeldAdd, .thumb = true, .r0 = 6, .r1 = 0, .want_r0 = 0,
         .after = {{unit(6) + 280, 1, 1}, {unit(6) + 248, 0, 4}}, .r2 = 40},
        // Side lists: the first match leaves, later entries close up.
        {.name = "remove from an empty list", .entry = kSideRemove, .thumb = true, .r0 = 2, .r1 = 1, .want_r0 = 0,
         .after = {{kSide0 + 264, 0, 4}}, .r2 = 1},
        {.name = "remove the first of three", .entry = kSideRemove, .thumb = true, .r0 = 2, .r1 = 1, .want_r0 = 1,
         .before = side0({side_entry(1, 1, 4, 0), side_entry(1, 2, 4, 0), side_entry(3, 3, 4, 0)}),
         .after = {{kSide0 + 264, 2, 4}, {kSide0 + 8, side_entry(1, 2, 4, 0), 4},
                   {kSide0 + 12, side_entry(3, 3, 4, 0), 4}, {kSide0 + 16, side_entry(3, 3, 4, 0), 4}},
         .r2 = 1},
        {.name = "remove the last live entry", .entry = kSideRemove, .thumb = true, .r0 = 2, .r1 = 3, .want_r0 = 1,
         .before = side0({side_entry(1, 1, 4, 0), side_entry(3, 3, 4, 0)}),
         .after = {{kSide0 + 264, 1, 4}, {kSide0 + 12, side_entry(3, 3, 4, 0), 4}}, .r2 = 3},
        {.name = "remove ignores a half match", .entry = kSideRemove, .thumb = true, .r0 = 2, .r1 = 1, .want_r0 = 0,
         .before = side0({side_entry(1, 2, 4, 0), side_entry(2, 1, 4, 0)}), .after = {{kSide0 + 264, 2, 4}},
         .r2 = 1},
        {.name = "append replaces an entry", .entry = kSideAppend, .thumb = true, .r0 = 5, .r1 = 1,
         .want_r0 = kSide0 + 264, .before = side0({side_entry(1, 7, 2, 1), side_entry(0, 0, 2, 0)}),
         .after = {{kSide0 + 264, 2, 4}, {kSide0 + 8, side_entry(0, 0, 2, 0), 4},
                   {kSide0 + 12, side_entry(1, 7, 5, 0xFF), 4}},
         .r2 = 7},
    };
}
// clang-format on

const std::vector<RoutineCase>& cases() {
    // Built once, on first use, and kept for the whole run. That makes the returned reference
    // lasting and keeps the name strings of switch_cases valid.
    static const std::vector<RoutineCase> all = [] {
        std::vector<RoutineCase> c;
        // A new group of cases runs only once its function is added to this list. The order here
        // sets only the order of the cases in the table.
        for (auto part :
             {lookup_cases(), copy_and_average_cases(), stamp_cases(), gauge_cases(), misc_cases(),
              curve_cases(), slot_cases(), flag_cases(), switch_cases(), item_cases()})
            c.insert(c.end(), part.begin(), part.end());
        return c;
    }();
    return all;
}

// Passing the class to its own base gives this fixture a separate instance of the template, so
// static members of the base would not be shared with another module's fixture.
class OverworldCamRoutines : public ModuleRoutines<OverworldCamRoutines> {};

// Each name has to match a case name exactly, including the one switch_cases puts together from a
// prefix and the kind number. The address need not lie in the routine the case enters: "grid
// halfword (2, 5)" is paired with one inside the grid entry lookup, and the second address of the
// grant case lies in the held-item add, so these two also cover nested calls.
const std::vector<RoutineYield> kYields = {{"state reset", 0x08077D6A},
                                           {"state reset", 0x08077EA6},
                                           {"state reset entry", 0x08077328},
                                           {"unit 128", 0x080773B2},
                                           {"copy A to B", 0x08077404},
                                           {"copy B to A", 0x0807741A},
                                           {"average of 10, 11 and 12", 0x08077376},
                                           {"stamp with the option byte", 0x08077D0E},
                                           {"ratio at least 1 while not empty", 0x08078260},
                                           {"gauge 2 adjust with a negative maximum", 0x080783F4},
                                           {"find the lowest holder", 0x08078678},
                                           {"counter above 99 stored back", 0x08078ABC},
                                           {"toggle a clear flag", 0x080793A2},
                                           {"increment of 254", 0x080793E8},
                                           {"percent roll", 0x08079BF0},
                                           {"curve between keys", 0x08079B90},
                                           {"centred input 0, negative product", 0x08079C78},
                                           {"base percentage of kind 19", 0x08079D8A},
                                           {"grid halfword (2, 5)", 0x0807A0DA},
                                           {"grant to the member with the fewest items", 0x0807A158},
                                           {"grant to the member with the fewest items", 0x0807A1D2},
                                           {"remove the first of three", 0x0807A43C}};

QM_MODULE_ROUTINE_TESTS(OverworldCamRoutines, cases(), kYields)

}  // namespace
