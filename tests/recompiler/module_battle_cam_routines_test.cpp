// The battle_cam routines whose steps are given instruction by instruction,
// end to end: the project's own assembly of each stands at its address in the
// synthetic image of module_battle_cam_image.s, the build recompiles it with
// the rows and facts of module_battle_cam_manifest/ and compiles the
// fragments into this test. Each case enters a routine the way a caller's BL
// does and runs it against the reference interpreter instruction by
// instruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "routine_run.h"

namespace {

using namespace qmtest;

// The decoder's state in registers: r0 the halfword stream, r2 the valid
// bits of the buffer r3 minus 16, r5 the pixel value in bits 25-31, r11 the
// field mask 7. One code is decoded by a BL to the dispatch subroutine.
constexpr uint32_t kDispatch = 0x080B520C;
constexpr uint32_t kStream = 0x02000100;
constexpr uint32_t kRefill = 0xBEEF;  // the next halfword of the stream

constexpr uint32_t v(uint32_t value) {
    return value << 25;
}

struct Code {
    const char* name;
    uint32_t buffer, valid;  // r3, r2
    uint32_t before, after;  // the pixel value
    uint32_t want_buffer;
    bool refills;
};
const Code kCodes[] = {
    {"code, repeat at index 0", 0xABCD0000, 10, 77, 77, 0xABCD0000 >> 2, false},
    {"code, repeat at index 4", 0xABCD0004, 10, 77, 77, 0xABCD0004 >> 2, false},
    {"code, step of 1 wraps 127 to 0", 0x00000001, 4, 127, 0, 0, false},
    {"code, step of -1 wraps 0 to 127", 0x00000005, 4, 0, 127, 0, false},
    {"code, step of -2 with a refill", 0x0000000D, 2, 5, 3, kRefill << 14, true},
    {"code, 8 bits, s = 1 and m = 15 subtract 26", 0x000000FB, 8, 30, 4, 0, false},
    {"code, 8 bits, s = 0 and m = 0 add 11", 0x00000003, 8, 120, 3, 0, false},
    {"code, 6 bits up by 3 + 7 wraps", 0x0000003A, 6, 120, 2, 0, false},
    {"code, 6 bits down by 3 wraps", 0x00000006, 6, 1, 126, 0, false},
    {"code, literal 42 with a refill", 0x00000157, 3, 99, 42, kRefill << 9, true},
    {"code, literal 127", 0x000003FF, 10, 0, 127, 0, false},
};

using Case = RoutineCase;

// The signed byte pair leaf and the two output words its cases use.
constexpr uint32_t kPairLeaf = 0x080B7410;
constexpr uint32_t kFirstOut = 0x02000200;
constexpr uint32_t kSecondOut = 0x02000208;

// The entity projection, the guest memory of its cases, and the two words
// its stand-ins write: the camera set-up's call count and the product.
constexpr uint32_t kProjection = 0x080B7F20;
constexpr uint32_t kProductReturn = 0x080B7F5C;
constexpr uint32_t kEntity = 0x02000500;
constexpr uint32_t kObject = 0x02000600;
constexpr uint32_t kPoint = 0x02000700;
constexpr uint32_t kCameraCalls = 0x02000400;
constexpr uint32_t kProduct = 0x02000404;

// The battle block of the combatant record lookup (the ROM word the lookup
// names points at a ROM word that holds it): the 0x2C-byte records from
// +0x74, the slot map from +0x2DC.
constexpr uint32_t kBlock = 0x02000800;
constexpr uint32_t kLookup = 0x080B7DD0;
constexpr uint32_t record(uint32_t n) {
    return kBlock + 0x74 + 0x2C * n;
}
constexpr Poke slot_map(uint32_t slot, uint32_t n) {
    return {kBlock + 0x2DC + slot, n, 1};
}

// The image's counting stand-ins (module_stand_in.inc) and their numbers.
constexpr StandIns kStandIns{0x02000B00, 0x02000B80, 0x02000CC0};
constexpr uint32_t kUnitThunk = 0, kUnitThunk2 = 1, kListIndexThunk = 2, kEffectKindThunk = 3,
                   kStatusFlags = 4, kEffectTail = 6, kEffectRecordThunk = 7, kRandomThunk = 8, kWindow35 = 9,
                   kWindow36 = 10, kWindow38 = 11, kWindow57 = 12, kSound = 13, kRemoveWhenOut = 14,
                   kFlash = 15, kUnitFlagsCall = 16, kRemoval = 17, kWindowWait = 18, kDisplayState = 19;

// The battle state record of the position code lookups: the party list of
// signed halfwords at +0x58, the enemy list at +0x66.
constexpr uint32_t kState = 0x02000F00;
constexpr uint32_t kIdAtPosition = 0x080B9A44;
constexpr uint32_t kPositionOfId = 0x080B9A70;

// The effect id test and the weighted random index with the image's four
// weight tables: all 0; 10 and 246 at the ends; 1 at index 1; 100 and 100.
constexpr uint32_t kEffectIdTest = 0x080BD3C8;
constexpr uint32_t kWeightedIndex = 0x080BD3E4;
constexpr uint32_t kWeights = 0x0810008C;

// The battle work block (its pointer variable is a ROM word of the image)
// and its command list: kind bytes from the list base +0x6B8, argument
// words from +0x6F8, the count word at +0x7FC (the append's ROM word), the
// list flags word at +0x824; the reset's seventh word lies at +0x830.
constexpr uint32_t kWork = 0x02000000;
constexpr uint32_t kListBase = kWork + 0x6B8;
constexpr uint32_t kCount = kWork + 0x7FC;
constexpr uint32_t kListFlags = kWork + 0x824;
constexpr uint32_t kAppendPc = 0x080BBABC;
constexpr uint32_t kFlagSetter = 0x080BB928;
constexpr uint32_t kBlockWordSetter = 0x080BB8D8;
constexpr uint32_t kListReset = 0x080BDFEC;

// The command list runner: its kind table names the thirteen case blocks
// in order for kinds 0-12 and the first again for kind 13; the masks of
// kinds 4 and 5 are 0xFFFF and 0xFF.
constexpr uint32_t kRunner = 0x080BB938;
constexpr uint32_t kRunnerJump = 0x080BB95A;

// The routine the triple write and call reaches (a stand-in) and the ROM
// word that holds its address.
constexpr uint32_t kTripleTarget = 0x08100040;
constexpr uint32_t kTripleTargetWord = 0x081000AC;

// The unit record overworld_cam's thunk #1 answers in the cases that need
// one.
constexpr uint32_t kUnit = 0x02000E00;

// The key search's table in the image: (key, class) 5 -> 2, 5 -> 6 (behind
// the first), 0x37 -> 15, 0 -> 127, then the entry -1; the mask is 0x1FF.
constexpr uint32_t kKeySearch = 0x080B6E7C;

// The graphic lookup, its six-way kind switch and the class tables (class c
// of table t holds 0x1000 * (t + 1) + c); kind 5's table word leads straight
// to the return.
constexpr uint32_t kGraphicLookup = 0x080B6EB4;
constexpr uint32_t kGraphicSelect = 0x080B6EDA;
constexpr uint32_t kGraphicReturn = 0x080B6F1E;
constexpr uint32_t kCombatant = 0x81;

// The code set test and the unit status reset.
constexpr uint32_t kCodeSetTest = 0x080BBAE8;
constexpr uint32_t kStatusReset = 0x080BB588;

// The effect routine's class join, entered inside the routine's frame at
// sp: the effect amount at sp+0x24, the effect record (kind in byte +3) at
// sp+0x4C, and behind the 100 bytes the saved r8-r11, r5-r7 and the return
// address. The kind table names four stand-in cases: A (kind 3) 1, B (kind
// 0x20, right behind A's long branch) 2, D (kind 0x45) 4 and C (every other
// kind) 3; each passes its number to the effect tail.
constexpr uint32_t kClassJoin = 0x080BC666;
constexpr uint32_t kKindSwitch = 0x080BC6A8;
constexpr uint32_t kEffectTailPc = 0x080BD2C0;
constexpr uint32_t kEffectRecord = 0x02000E80;
constexpr uint32_t kTarget = 0x82;

// clang-format off
const std::vector<Case>& cases() {
    static const std::vector<Case> k = [] {
        std::vector<Case> k;
        for (const Code& c : kCodes) {
            // The caller is the decoder's ARM tile loop.
            k.push_back({c.name, kDispatch, false, kStream, 0x02000F00, c.refills ? kStream + 2 : kStream,
                         {{kStream, kRefill, 2}}, {}, 0x55550000, true, c.buffer, int64_t(c.want_buffer),
                         c.valid, 0xAAAA0000, 20000, {{5, v(c.before)}, {11, 7}}});
        }
        // The fixed call: the routine of the ROM word gets the other ROM
        // word (0x1230) and 16 (the stand-in adds them) and returns through
        // the veneer straight to the BL site.
        k.push_back({"fixed call through the r3 veneer", 0x080B63B0, true, 7, 9, 0x1240});
        // The preset store and call: the three ROM words (0x01234567,
        // 0x89ABCDEF, 0x30) land in order at 0x02000FC0 before the call; the
        // routine the ROM word names gets that address in r0 and 20 in r1 and
        // answers its third word plus r1. The fourth word stays as it was.
        for (const auto& [name, arm_return] : {std::tuple{"preset store and call", false},
                                               std::tuple{"preset store and call, to ARM", true}}) {
            Case c{name, 0x080B5AD4, true, 7, 9, 0x30 + 20};
            c.arm_return = arm_return;
            c.before = {{0x02000FC0, 0x5A5A5A5A, 4}, {0x02000FC4, 0x5A5A5A5A, 4}, {0x02000FC8, 0x5A5A5A5A, 4},
                        {0x02000FCC, 0x5A5A5A5A, 4}};
            c.after = {{0x02000FC0, 0x01234567, 4}, {0x02000FC4, 0x89ABCDEF, 4}, {0x02000FC8, 0x30, 4},
                       {0x02000FCC, 0x5A5A5A5A, 4}};
            k.push_back(c);
        }
        // The short name formatter over four characters at 0x02001100: the
        // 8-byte buffer below the three pushed words takes their low bytes,
        // 0x5F for each low byte 0 (the terminator of a short string and what
        // follows it, or 0x0100), and 0 in byte 4; bytes 5-7 keep 0x5A. r0
        // and r4 end at byte 4, r2 eight bytes on, r3 = 0.
        const auto short_name = [](const char* name, std::vector<uint32_t> chars, uint32_t want,
                                   bool arm_return = false) {
            constexpr uint32_t kBuffer = kStack - 20;
            Case c{name, 0x080B606C, true, 0x1234, 0x5678, kBuffer + 4};
            c.arm_return = arm_return;
            c.r2 = 0x02001100;
            c.want_r3 = 0;
            c.before = {{kBuffer, 0x5A5A5A5A, 4}, {kBuffer + 4, 0x5A5A5A5A, 4}};
            for (uint32_t i = 0; i < 4; ++i) c.before.push_back({0x02001100 + 2 * i, chars[i], 2});
            c.after = {{kBuffer, want, 4}, {kBuffer + 4, 0x5A5A5A00, 4}};
            return c;
        };
        k.push_back(short_name("name, four characters", {0x41, 0x42, 0x43, 0x44}, 0x44434241));
        k.push_back(short_name("name, a short string", {0x41, 0, 0x42, 0}, 0x5F425F41));
        k.push_back(short_name("name, 0x0100 and high bytes, to ARM", {0x0100, 0x0141, 0xFF00, 0x00FF}, 0xFF5F415F,
                               true));
        // The party-id map builder over the battle state block at kState:
        // the line-up stand-in hands over the ids at 0x02001004 and the
        // count at 0x02001000; map byte +0x48 + id gets 0x80 + place, the
        // other map bytes keep 0x77. r0 ends past the last id read in the
        // 16-byte buffer below the three pushed words, or as n when n <= 0.
        const auto id_map = [](const char* name, uint32_t n, std::vector<uint32_t> ids, uint32_t map_lo,
                               uint32_t map_hi, bool arm_return = false) {
            constexpr uint32_t kBuffer = kStack - 28;
            const int32_t count = int32_t(n);
            Case c{name, 0x080B6378, true, 0x1234, 0x5678, count > 0 ? kBuffer + 2 * n : n};
            c.arm_return = arm_return;
            c.before = {{0x02001000, n, 4}, {kState + 0x48, 0x77777777, 4}, {kState + 0x4C, 0x77777777, 4}};
            ids.resize(5, 0xFFFF);
            for (uint32_t i = 0; i < 5; ++i) c.before.push_back({0x02001004 + 2 * i, ids[i], 2});
            c.after = {{kState + 0x48, map_lo, 4}, {kState + 0x4C, map_hi, 4}};
            return c;
        };
        k.push_back(id_map("id map, line-up 3, 0, 5", 3, {3, 0, 5}, 0x80777781, 0x77778277));
        k.push_back(id_map("id map, four members 7, 6, 1, 2", 4, {7, 6, 1, 2}, 0x77838277, 0x80817777));
        k.push_back(id_map("id map, one member, to ARM", 1, {4}, 0x77777777, 0x77777780, true));
        k.push_back(id_map("id map, empty line-up", 0, {}, 0x77777777, 0x77777777));
        k.push_back(id_map("id map, negative count", 0xFFFFFFFF, {1}, 0x77777777, 0x77777777));
        // The empty routine: every register as it came.
        k.push_back({"empty routine", 0x080B5E10, true, 0x1234, 0x5678, 0x1234});
        k.push_back({"empty routine to ARM", 0x080B5E10, true, 0x4321, 0, 0x4321, {}, {}, 0x55550000, true});
        // The signed byte pair leaf: r1 and r2 name two output words that
        // hold a marker before the call; each takes a whole sign-extended
        // word. On return r0 = 2 * index + 1 and r3 = the second byte.
        const auto pair = [](const char* name, uint32_t index, uint32_t first, uint32_t second,
                             bool arm_return = false) {
            return Case{name, kPairLeaf, true, index, kFirstOut, 2 * index + 1,
                        {{kFirstOut, 0x5A5A5A5A, 4}, {kSecondOut, 0xA5A5A5A5, 4}},
                        {{kFirstOut, first, 4}, {kSecondOut, second, 4}}, 0x55550000, arm_return, 0x44440000,
                        int64_t(second), kSecondOut};
        };
        k.push_back(pair("byte pair 0: 5 and -5", 0, 5, 0xFFFFFFFB));
        k.push_back(pair("byte pair 1: -128 and 127", 1, 0xFFFFFF80, 127));
        k.push_back(pair("byte pair 2: -1 and 0, to ARM", 2, 0xFFFFFFFF, 0, true));
        // Both outputs at one word: the second byte is the one left there.
        k.push_back({"byte pair 1 into one word", kPairLeaf, true, 1, kFirstOut, 3, {{kFirstOut, 0x5A5A5A5A, 4}},
                     {{kFirstOut, 127, 4}}, 0x55550000, false, 0x44440000, 127, kFirstOut});
        // The entity projection of combatant 3: its record (number 2 in the
        // slot map) names the entity E,
        // whose object kind 1 (byte +0x54 = 0x21) makes its object word
        // +0x50 the first display object T. The projection's stand-in
        // copies the point
        // into O and answers its third word as the scale; the product of
        // the scale and T's scale word +0x18 is dropped (its stand-in keeps
        // it at 0x02000404) and the routine answers 0.
        const auto projection = [](const char* name, uint32_t x, uint32_t y, uint32_t z, uint32_t scale,
                                   uint32_t product, bool arm_return = false) {
            return Case{name, kProjection, true, 3, kPoint, 0,
                        {slot_map(3, 2), {record(2), kEntity, 4}, {kEntity + 8, x, 4}, {kEntity + 12, y, 4},
                         {kEntity + 16, z, 4}, {kEntity + 0x54, 0x21, 1}, {kEntity + 0x50, kObject, 4}, {kObject + 0x18, scale, 4},
                         {kPoint, 0x5A5A5A5A, 4}, {kProduct, 0x77777777, 4}},
                        {{kPoint, x, 4}, {kPoint + 4, y, 4}, {kPoint + 8, z, 4}, {kCameraCalls, 1, 4},
                         {kProduct, product, 4}},
                        0x55550000, arm_return};
        };
        k.push_back(projection("projection, point and half scale", 0x00030000, 0xFFFE8000, 0x00040000,
                               0x00008000, 0x00020000));
        k.push_back(projection("projection, depth outside the limits", 0x00010000, 0x00020000, 0, 0x00008000, 0));
        k.push_back(projection("projection, scale -1.0, to ARM", 0xFFFF0000, 0, 0x00020000, 0xFFFF0000,
                               0xFFFE0000, true));
        // The combatant record lookup: ids up to 7 are their own slot, the
        // others less 0x78 (a negative id passes unchanged); the slot map
        // names the record, 0xFF none.
        const auto lookup = [](const char* name, uint32_t id, Poke map, uint32_t want, uint32_t want_r3,
                               bool arm_return = false) {
            return Case{name, kLookup, true, id, 0, want, {map}, {}, 0x55550000, arm_return, 0x44440000,
                        int64_t(want_r3)};
        };
        k.push_back(lookup("lookup, id 7 uses slot 7", 7, slot_map(7, 5), record(5), 0x2C));
        k.push_back(lookup("lookup, id 0x80 uses slot 8, record 0", 0x80, slot_map(8, 0), kBlock + 0x74, 0x2C));
        k.push_back(lookup("lookup, id 0x85 uses slot 13, record 13", 0x85, slot_map(13, 13), kBlock + 0x2B0, 0x2C));
        k.push_back(lookup("lookup, no record", 3, slot_map(3, 0xFF), 0, 0xFF, true));
        k.push_back(lookup("lookup, id -1 reads the byte before the map", 0xFFFFFFFF, slot_map(0xFFFFFFFF, 1),
                           record(1), 0x2C));
        // The key search: the first entry whose masked bits equal the key.
        for (const auto& [name, key, cls] : {std::tuple{"key 5: first of two entries", 5u, 2u},
                                             std::tuple{"key 0x37: third entry", 0x37u, 15u},
                                             std::tuple{"key 0: class 127", 0u, 127u},
                                             std::tuple{"key 0x1FF matches the end entry", 0x1FFu, 127u},
                                             std::tuple{"key 0x123: no entry, class 6", 0x123u, 6u}}) {
            k.push_back({name, kKeySearch, true, key, 0, cls});
        }
        // The graphic lookup of combatant 0x81: thunk #1 answers the unit,
        // thunk #69 the list index n; the unit's halfword n (masked with
        // 0xFFF) is the key and its kind byte picks the class table.
        const auto graphic = [](const char* name, uint32_t kind, int32_t n, uint32_t entry, uint32_t want) {
            Case c{name, kGraphicLookup, true, kCombatant, 0x1234, want};
            c.before = {kStandIns.answer(kUnitThunk, 0, kUnit), kStandIns.answer(kListIndexThunk, 0, uint32_t(n)),
                        {kUnit + 0x128, kind, 1}};
            if (n >= 0) c.before.push_back({kUnit + 0xD8 + 2 * uint32_t(n), entry, 2});
            c.after = {kStandIns.calls(kUnitThunk, 1),        kStandIns.arg(kUnitThunk, 0, kCombatant),
                       kStandIns.calls(kListIndexThunk, 1),   kStandIns.arg(kListIndexThunk, 0, kCombatant),
                       kStandIns.arg(kListIndexThunk, 1, 1)};
            return c;
        };
        k.push_back(graphic("graphic, kind 0", 0, 1, 0xF005, 0x1002));
        k.push_back(graphic("graphic, kind 1, entry 14", 1, 14, 0x0037, 0x200F));
        k.push_back(graphic("graphic, kind 2, no key: class 6", 2, 1, 0x0123, 0x3006));
        k.push_back(graphic("graphic, kind 3", 3, 0, 0xA005, 0x4002));
        k.push_back(graphic("graphic, kind 4 runs into the read", 4, 1, 0xF005, 0x5002));
        k.push_back(graphic("graphic, kind 5: table word to the return", 5, 1, 0xF005, 0));
        k.push_back(graphic("graphic, kind 6", 6, 1, 0xF005, 0));
        k.push_back(graphic("graphic, kind 0xFF", 0xFF, 1, 0xF005, 0));
        k.push_back(graphic("graphic, negative index", 0, -1, 0, 0));
        // The code set test: 1 for 31, 32, 60 and 69 as signed words.
        for (const auto& [name, code, want] :
             {std::tuple{"code 30", 30u, 0u}, std::tuple{"code 31", 31u, 1u}, std::tuple{"code 32", 32u, 1u},
              std::tuple{"code 33", 33u, 0u}, std::tuple{"code 59", 59u, 0u}, std::tuple{"code 60", 60u, 1u},
              std::tuple{"code 61", 61u, 0u}, std::tuple{"code 68", 68u, 0u}, std::tuple{"code 69", 69u, 1u},
              std::tuple{"code 70", 70u, 0u}, std::tuple{"code 0x145", 0x145u, 0u},
              std::tuple{"code -1", 0xFFFFFFFFu, 0u}, std::tuple{"code 0x8000003C", 0x8000003Cu, 0u}}) {
            k.push_back({name, kCodeSetTest, true, code, 0x5678, want});
        }
        // The unit status reset: the unit's bytes from +0x100 to +0x14F
        // hold 0xAA before. Cleared: +0x11C-+0x11F (the first run, the ROM
        // word 0x11F downwards), the even bytes +0x100-+0x116 and
        // +0x132-+0x148; every other byte keeps 0xAA.
        const auto reset = [](const char* name, uint32_t id, Poke map, uint32_t want_record,
                              bool arm_return = false) {
            Case c{name, kStatusReset, true, id, 0x1234, 0};
            c.arm_return = arm_return;
            c.before = {kStandIns.answer(kUnitThunk, 0, kUnit), map};
            for (uint32_t off = 0x100; off < 0x150; off += 4) c.before.push_back({kUnit + off, 0xAAAAAAAA, 4});
            for (uint32_t off = 0x100; off < 0x118; off += 4) c.after.push_back({kUnit + off, 0xAA00AA00, 4});
            c.after.push_back({kUnit + 0x118, 0xAAAAAAAA, 4});
            c.after.push_back({kUnit + 0x11C, 0, 4});
            for (uint32_t off = 0x120; off < 0x130; off += 4) c.after.push_back({kUnit + off, 0xAAAAAAAA, 4});
            c.after.push_back({kUnit + 0x130, 0xAA00AAAA, 4});
            for (uint32_t off = 0x134; off < 0x148; off += 4) c.after.push_back({kUnit + off, 0xAA00AA00, 4});
            c.after.push_back({kUnit + 0x148, 0xAAAAAA00, 4});
            c.after.push_back({kUnit + 0x14C, 0xAAAAAAAA, 4});
            for (const Poke& p : {kStandIns.calls(kUnitThunk, 1), kStandIns.arg(kUnitThunk, 0, id),
                                  kStandIns.calls(kUnitThunk2, 1), kStandIns.arg(kUnitThunk2, 0, id),
                                  kStandIns.arg(kUnitThunk2, 1, kUnit), kStandIns.calls(kStatusFlags, 1),
                                  kStandIns.arg(kStatusFlags, 0, id), kStandIns.arg(kStatusFlags, 1, want_record)}) {
                c.after.push_back(p);
            }
            return c;
        };
        k.push_back(reset("status reset, unit 2 with record 4", 2, slot_map(2, 4), record(4)));
        k.push_back(reset("status reset, unit 0x83 without a record", 0x83, slot_map(11, 0xFF), 0));
        k.push_back(reset("status reset, unit 0, to ARM", 0, slot_map(0, 0), record(0), true));
        // The command list: an append stores the kind's low byte and the
        // argument at the count's index and counts it.
        const auto append = [](const char* name, uint32_t count, uint32_t kind, uint32_t arg) {
            return Case{name, kAppendPc, true, kind, arg, kind,
                        {{kCount, count, 4}, {kListBase + count, 0x5A, 1}, {kListBase + 0x40 + 4 * count, 7, 4}},
                        {{kCount, count + 1, 4}, {kListBase + count, kind & 0xFF, 1},
                         {kListBase + 0x40 + 4 * count, arg, 4}, {kListBase + count + 1, 0, 1}},
                        0x55550000, false, 0x44440000, int64_t(4 * count + 0x40)};
        };
        k.push_back(append("append to an empty list", 0, 0x1234, 0xCAFEBABE));
        k.push_back(append("append a second entry", 1, 7, 0xFFFFFFFF));
        k.push_back(append("append entry 63", 63, 0x0E, 175));
        // The flag setter sets bit 0 of the list flags word, the other bits
        // as they were.
        for (const auto& [name, flags] : {std::tuple{"flag setter, bit 0 clear", 0x80000002u},
                                          std::tuple{"flag setter, all bits set", 0xFFFFFFFFu}}) {
            k.push_back({name, kFlagSetter, true, kListBase, 0x5678, kListFlags, {{kListFlags, flags, 4}},
                         {{kListFlags, flags | 1, 4}}, 0x55550000, false, 0x44440000, int64_t(flags | 1)});
        }
        k.push_back({"block-word setter", kBlockWordSetter, true, 0x1234, 0x5678, 0x1234, {{kWork + 8, 0xFFFF, 4}},
                     {{kWork + 8, 1, 4}, {kWork + 4, 0, 4}, {kWork + 12, 0, 4}}, 0x55550000, false, 0x44440000, 1});
        // The list reset: every word from +0x7F4 to +0x834 and the first
        // entry hold a marker before; the five words of the list's state
        // and the word at X become 0, the queued sound 0x86.
        const auto reset_list = [](const char* name, bool arm_return) {
            Case c{name, kListReset, true, 0x1234, 0x5678, 0x830};
            c.arm_return = arm_return;
            c.want_r3 = 0x86;
            c.before = {{kListBase, 0x09, 1}, {kListBase + 0x40, 0x0BADF00D, 4}};
            for (uint32_t off = 0x7F4; off < 0x838; off += 4) c.before.push_back({kWork + off, 0x5A5A5A5A, 4});
            for (uint32_t off = 0x7F4; off < 0x838; off += 4) {
                const bool cleared = off == 0x7F8 || off == 0x7FC || off == 0x800 || off == 0x804 || off == 0x808 ||
                                     off == 0x830;
                c.after.push_back({kWork + off, off == 0x820 ? 0x86u : cleared ? 0u : 0x5A5A5A5Au, 4});
            }
            c.after.push_back({kListBase, 0x09, 1});
            c.after.push_back({kListBase + 0x40, 0x0BADF00D, 4});
            return c;
        };
        k.push_back(reset_list("list reset", false));
        k.push_back(reset_list("list reset, to ARM", true));
        // The home point vector of record n: its words +0x0C and +0x10
        // around a 0, over a marker in the output.
        for (const auto& [name, n] : {std::tuple{"home point of record 0", 0u}, std::tuple{"home point of record 2", 2u},
                                      std::tuple{"home point of record 13", 13u}}) {
            k.push_back({name, 0x080B7EB4, true, n, kPoint, 0,
                         {{record(n) + 0x0C, 0x00120000 + n, 4}, {record(n) + 0x10, 0xFFF00000 + n, 4},
                          {kPoint + 4, 0x5A5A5A5A, 4}},
                         {{kPoint, 0x00120000 + n, 4}, {kPoint + 4, 0, 4}, {kPoint + 8, 0xFFF00000 + n, 4}},
                         0x55550000, n == 13, 0x44440000, int64_t(0xFFF00000 + n)});
        }
        // The midpoint of combatants 1 (record 0, entity A) and 0x81
        // (record 5, entity B): each coordinate is the move target, or the
        // position where the target word is 0x80000000; the vector (x, 0,
        // z) lies in the routine's 12-byte frame below its three pushed
        // registers.
        struct Point {
            uint32_t target_x, target_z, x, z;
        };
        const auto midpoint = [](const char* name, Point a, Point b, uint32_t want_x, uint32_t want_z) {
            constexpr uint32_t kA = 0x02000500, kB = 0x02000580, kVector = kStack - 24;
            Case c{name, 0x080B83B4, true, 1, 0x81, kReturnPoint | 1};
            c.before = {slot_map(1, 0), slot_map(9, 5), {record(0), kA, 4}, {record(5), kB, 4}, {kVector + 4, 7, 4}};
            for (const auto& [e, p] : {std::pair{kA, a}, std::pair{kB, b}}) {
                for (const auto& [off, v] : {std::pair{0x38u, p.target_x}, std::pair{0x40u, p.target_z},
                                             std::pair{0x08u, p.x}, std::pair{0x10u, p.z}}) {
                    c.before.push_back({e + off, v, 4});
                }
            }
            c.after = {{kVector, want_x, 4}, {kVector + 4, 0, 4}, {kVector + 8, want_z, 4}};
            c.want_r3 = want_z;
            return c;
        };
        constexpr uint32_t kNone = 0x80000000;
        k.push_back(midpoint("midpoint of the targets", {0x00100000, 0xFFFF0000, 1, 2}, {0x00300000, 0x00050000, 3, 4},
                             0x00200000, 0x00020000));
        k.push_back(midpoint("midpoint of the positions", {kNone, kNone, 0x00100000, 0x00200000},
                             {kNone, kNone, 0x00500000, 0x00600000}, 0x00300000, 0x00400000));
        k.push_back(midpoint("midpoint, x alone falls back", {kNone, 0x00080000, 0x00100000, 9},
                             {0x00300000, kNone, 9, 0x00040000}, 0x00200000, 0x00060000));
        k.push_back(midpoint("midpoint truncates toward zero", {0xFFFFFFFD, 0xFFFFFFFB, 1, 2}, {0, 0, 3, 4}, 0xFFFFFFFF,
                             0xFFFFFFFE));
        // The background palette brighten: the 32 colours of palettes 15
        // and 5 in palette RAM (a fixed pattern after the Part's corner
        // colours) reach the buffer at 0x02000400 with every component
        // moved by the amount and held within 0-31; the buffer entries
        // beside them keep their marker.
        const auto brighten = [](const char* name, uint32_t amount) {
            Case c{name, 0x080B98B4, true, amount, 0x5678, 0xBE};  // r0: the last colour's byte offset
            const uint16_t corners[] = {0x0000, 0x7FFF, 0x6318, 0x8000, 0x7C00, 0x001F};
            for (uint32_t base : {0xF0u, 0x50u}) {
                for (uint32_t i = 0; i < 16; ++i) {
                    const uint32_t k = base + i;
                    const uint16_t colour = i < std::size(corners) ? corners[i] : uint16_t(k * 0x9E37u + 0x1Fu);
                    c.before.push_back({0x05000000 + 2 * k, colour, 2});
                    int parts[3];
                    for (int n = 0; n < 3; ++n) {
                        parts[n] = std::clamp(int((colour >> (5 * n)) & 31) + int32_t(amount), 0, 31);
                    }
                    c.after.push_back({0x02000400 + 2 * k, uint32_t(parts[2] << 10 | parts[1] << 5 | parts[0]), 2});
                }
            }
            for (uint32_t k : {0x4Fu, 0x60u, 0xEFu}) {
                c.before.push_back({0x02000400 + 2 * k, 0xABCD, 2});
                c.after.push_back({0x02000400 + 2 * k, 0xABCD, 2});
            }
            return c;
        };
        k.push_back(brighten("palette brighten by 8", 8));
        k.push_back(brighten("palette copy, amount 0", 0));
        k.push_back(brighten("palette darken by 40", 0xFFFFFFD8));
        k.push_back(brighten("palette darken by 3", 0xFFFFFFFD));
        // The camera turn step: the pointer block at 0x02000100 names the
        // camera record 0x02000200 and (word +0x80) the view control block
        // 0x02000300; the flag word is at 0x02000190, the ROM's amount
        // 0x12345. The
        // line-table stand-in keeps r0-r3 and the stack word at 0x02000FC0.
        for (const auto& [name, flags, angle, want_angle, view, called] :
             {std::tuple{"camera step, no bit", 0u, 0x1000u, 0x1000u, 0u, true},
              std::tuple{"camera step, both bits, 0x200 first", 0x300u, 0x1000u, 0x3545u, 0u, true},
              std::tuple{"camera step, bit 9 wraps 0xFF00", 0x200u, 0xFF00u, 0x0100u, 0u, true},
              std::tuple{"camera step, bit 8 without bit 9, 16 bits kept", 0xFFFFFDFFu, 0xF000u, 0x1345u, 0u, true},
              std::tuple{"camera step, view word set: no call", 0x300u, 0x1000u, 0x3545u, 7u, false}}) {
            Case c{name, 0x080B9ACC, true, 0x1234, 0x5678, kReturnPoint | 1};
            c.before = {{0x02000100, 0x02000200, 4}, {0x02000180, 0x02000300, 4}, {0x02000190, flags, 4},
                        {0x02000236, angle, 2}, {0x02000314, view, 4}};
            c.after = {{0x02000236, want_angle, 2}};
            const std::vector<uint32_t> call = {0x780000, 0x780000, 0, 0, 0x10000};
            for (uint32_t i = 0; i < 5; ++i) c.after.push_back({0x02000FC0 + 4 * i, called ? call[i] : 0u, 4});
            k.push_back(c);
        }
        // The halfword clear (the ROM word names 0x02000FB2) and the
        // empty battle hook.
        k.push_back({"halfword clear", 0x080B5B08, true, 0x1234, 0x5678, 0x1234,
                     {{0x02000FB0, 0x77777777, 4}, {0x02000FB4, 0x77777777, 4}},
                     {{0x02000FB0, 0x00007777, 4}, {0x02000FB4, 0x77777777, 4}}});
        k.push_back({"empty battle hook", 0x080B5B14, true, 1, 0x5678, 1});
        // The display object accessor: the low nibble of byte +0x54 is
        // the object kind; kind 1 has one object (word +0x50), kind 2 an
        // array of them named by word +0x50.
        const auto accessor = [](const char* name, uint32_t kind, uint32_t index, uint32_t want) {
            return Case{name, 0x080B7F70, true, kEntity, index, want,
                        {{kEntity + 0x54, kind, 1}, {kEntity + 0x50, kObject, 4}, {kObject + 4 * index, 0x0600AB00, 4}}};
        };
        k.push_back(accessor("display object, kind 0x21, index 0", 0x21, 0, kObject));
        k.push_back(accessor("display object, kind 1, index 1", 0x01, 1, 0));
        k.push_back(accessor("display object, kind 0x12, index 3", 0x12, 3, 0x0600AB00));
        k.push_back(accessor("display object, kind 2, index 0", 0x02, 0, 0x0600AB00));
        k.push_back(accessor("display object, kind 0", 0x00, 0, 0));
        k.push_back(accessor("display object, kind 0x1F", 0x1F, 0, 0));
        // The position code of an id: the first match's position OR 0x100
        // (party list, ids up to 7 unsigned) or 0x180 (enemy list); an
        // entry 0xFF ends the list with -1, 0xFE is counted but skipped.
        const auto position = [](const char* name, uint32_t id, uint32_t list, std::vector<uint32_t> entries,
                                 uint32_t want) {
            Case c{name, kPositionOfId, true, id, 0x5678, want};
            for (size_t i = 0; i < entries.size(); ++i) c.before.push_back({kState + list + 2 * uint32_t(i), entries[i], 2});
            return c;
        };
        k.push_back(position("position of 0 in {2, 0}", 0, 0x58, {2, 0, 0xFF}, 0x101));
        k.push_back(position("position of 2 in {2, 0}", 2, 0x58, {2, 0, 0xFF}, 0x100));
        k.push_back(position("position of 1 in {2, 0}: none", 1, 0x58, {2, 0, 0xFF}, 0xFFFFFFFF));
        k.push_back(position("position of 3 behind an empty place", 3, 0x58, {0xFE, 3, 0xFF}, 0x101));
        k.push_back(position("position of 0x80 in the enemy list", 0x80, 0x66, {0x81, 0x80, 0xFF}, 0x181));
        k.push_back(position("position of 8: the enemy list, none", 8, 0x66, {0x81, 0x80, 0xFF}, 0xFFFFFFFF));
        k.push_back(position("position of -1 in the enemy list", 0xFFFFFFFF, 0x66, {0xFE, 0xFE, 0xFFFF, 0xFF}, 0x182));
        // The id at a position code: bit 7 picks the list, bits 0-3 the
        // position; the halfword comes back sign-extended.
        for (const auto& [name, code, offset, entry, want] :
             {std::tuple{"id at 0x181", 0x181u, 0x68u, 0x80u, 0x80u}, std::tuple{"id at 0x101", 0x101u, 0x5Au, 3u, 3u},
              std::tuple{"id at 0x01", 0x01u, 0x5Au, 3u, 3u}, std::tuple{"id at 0x81", 0x81u, 0x68u, 0x85u, 0x85u},
              std::tuple{"id at -1: enemy position 15", 0xFFFFFFFFu, 0x84u, 0x7Fu, 0x7Fu},
              std::tuple{"id at an end entry: 255", 0x102u, 0x5Cu, 0xFFu, 0xFFu},
              std::tuple{"id 0x8000 comes back negative", 0x10Fu, 0x76u, 0x8000u, 0xFFFF8000u}}) {
            k.push_back({name, kIdAtPosition, true, code, 0x5678, want, {{kState + offset, entry, 2}}});
        }
        k.push_back({"empty routine beside the camera step", 0x080B9B2C, true, 0x4321, 0x8765, 0x4321});
        // The effect id test: 0x7E passes without the effect record; any
        // other id passes when the record's byte +9 is not 0.
        const auto effect_id = [](const char* name, uint32_t id, uint32_t cost, uint32_t want) {
            Case c{name, kEffectIdTest, true, id, 0x5678, want};
            c.before = {kStandIns.answer(kEffectRecordThunk, 0, kEffectRecord), {kEffectRecord + 9, cost, 1}};
            c.after = {kStandIns.calls(kEffectRecordThunk, id == 0x7E ? 0 : 1)};
            if (id != 0x7E) c.after.push_back(kStandIns.arg(kEffectRecordThunk, 0, id));
            return c;
        };
        k.push_back(effect_id("effect id 0x7E", 0x7E, 0, 1));
        k.push_back(effect_id("effect id 0x17E, cost 0x80", 0x17E, 0x80, 1));
        k.push_back(effect_id("effect id 5, cost 1", 5, 1, 1));
        k.push_back(effect_id("effect id 5, cost 0", 5, 0, 0));
        // The weighted random index: thunk #52 answers r (its low byte
        // counts), the result is the first index whose running sum
        // exceeds r, 0 when none does.
        const auto weighted = [](const char* name, uint32_t table, uint32_t r, uint32_t want) {
            Case c{name, kWeightedIndex, true, kWeights + 8 * table, 0x5678, want};
            c.regs = {{9, 0x99990000}};
            c.before = {kStandIns.answer(kRandomThunk, 0, r)};
            c.after = {kStandIns.calls(kRandomThunk, 1), kStandIns.arg(kRandomThunk, 0, kWeights + 8 * table),
                       {kStack - 16, 0x99990000, 4}};
            return c;
        };
        k.push_back(weighted("weights all 0, r 0x80", 0, 0x80, 0));
        k.push_back(weighted("weights 10 ... 246, r 9", 1, 9, 0));
        k.push_back(weighted("weights 10 ... 246, r 10", 1, 10, 7));
        k.push_back(weighted("weights 10 ... 246, r 0x1FF uses 255", 1, 0x1FF, 7));
        k.push_back(weighted("weights 0, 1, r 0", 2, 0, 1));
        k.push_back(weighted("weights 0, 1, r 1: none", 2, 1, 0));
        k.push_back(weighted("weights 100, 100, r 99", 3, 99, 0));
        k.push_back(weighted("weights 100, 100, r 100", 3, 100, 1));
        k.push_back(weighted("weights 100, 100, r 199", 3, 199, 1));
        k.push_back(weighted("weights 100, 100, r 200: none", 3, 200, 0));
        // The command list runner over the entries (kind, argument) given,
        // then the reset: the count 0 and the queued sound 0x86 after
        // every run. The stand-ins of the windows, the wait and the
        // removals answer their number * 0x100.
        using Entry = std::pair<uint32_t, uint32_t>;
        const auto runner = [](const char* name, std::vector<Entry> entries, std::vector<Poke> before,
                               std::vector<Poke> after, uint32_t count = 0xFFFFFFFF) {
            Case c{name, kRunner, true, 0x1234, 0x5678, 0x830};
            c.want_r3 = 0x86;
            c.before = {{kCount, count == 0xFFFFFFFF ? uint32_t(entries.size()) : count, 4}};
            for (size_t i = 0; i < entries.size(); ++i) {
                c.before.push_back({kListBase + uint32_t(i), entries[i].first, 1});
                c.before.push_back({kListBase + 0x40 + 4 * uint32_t(i), entries[i].second, 4});
            }
            for (uint32_t n : {kWindow35, kWindow36, kWindow38, kWindow57, kWindowWait, kRemoveWhenOut, kRemoval,
                               kFlash, kDisplayState}) {
                c.before.push_back(kStandIns.answer(n, 0, n * 0x100));
            }
            for (const Poke& p : before) c.before.push_back(p);
            c.after = {{kCount, 0, 4}, {kWork + 0x820, 0x86, 4}};
            for (const Poke& p : after) c.after.push_back(p);
            return c;
        };
        const auto calls = [](uint32_t n, uint32_t times) { return kStandIns.calls(n, times); };
        const auto arg = [](uint32_t n, uint32_t reg, uint32_t v) { return kStandIns.arg(n, reg, v); };
        k.push_back(runner("runner, kind 0 sets the list flag", {{0, 0x99}}, {{kListFlags, 0x40, 4}},
                           {{kListFlags, 0x41, 4}}));
        k.push_back(runner("runner, kind 1 removes a combatant that is out", {{1, 0x81}}, {},
                           {calls(kRemoveWhenOut, 1), arg(kRemoveWhenOut, 0, 0x81)}));
        k.push_back(runner("runner, kind 2: window thunk #36 with 1", {{2, 0x10}}, {},
                           {calls(kWindow36, 1), arg(kWindow36, 0, 0x10), arg(kWindow36, 1, 1)}));
        k.push_back(runner("runner, kind 3: window thunk #36 with 5", {{3, 0x11}}, {},
                           {calls(kWindow36, 1), arg(kWindow36, 0, 0x11), arg(kWindow36, 1, 5)}));
        k.push_back(runner("runner, kind 4: masked argument and 2", {{4, 0x12345678}}, {},
                           {calls(kWindow36, 1), arg(kWindow36, 0, 0x5678), arg(kWindow36, 1, 2)}));
        k.push_back(runner("runner, kind 5: masked argument and 4", {{5, 0x12345678}}, {},
                           {calls(kWindow36, 1), arg(kWindow36, 0, 0x78), arg(kWindow36, 1, 4)}));
        k.push_back(runner("runner, kind 6 sets the block word", {{6, 0x99}}, {{kWork + 8, 0xFFFF, 4}},
                           {{kWork + 8, 1, 4}}));
        k.push_back(runner("runner, kind 7 with an argument", {{7, 0x20}}, {},
                           {calls(kWindow57, 1), arg(kWindow57, 0, 0x20), calls(kWindowWait, 1),
                            arg(kWindowWait, 0, kWindow57 * 0x100), calls(kWindow35, 1),
                            arg(kWindow35, 0, kWindowWait * 0x100)}));
        k.push_back(runner("runner, kind 7 with a negative argument", {{7, 0xFFFFFFFE}}, {},
                           {calls(kWindow57, 0), calls(kWindowWait, 1), arg(kWindowWait, 0, 0xFFFFFFFE),
                            calls(kWindow35, 1), arg(kWindow35, 0, kWindowWait * 0x100)}));
        k.push_back(runner("runner, kind 8 with an argument", {{8, 0x21}}, {},
                           {calls(kWindow57, 1), arg(kWindow57, 0, 0x21), calls(kWindowWait, 0), calls(kWindow35, 1),
                            arg(kWindow35, 0, kWindow57 * 0x100)}));
        k.push_back(runner("runner, kind 8 with a negative argument", {{8, 0x80000000}}, {},
                           {calls(kWindow57, 0), calls(kWindow35, 1), arg(kWindow35, 0, 0x80000000)}));
        k.push_back(runner("runner, kind 9 with a sound", {{9, 0x83}}, {{kWork + 0x820, 0x33, 4}},
                           {calls(kSound, 1), arg(kSound, 0, 0x33), calls(kFlash, 1), arg(kFlash, 0, 0x83),
                            arg(kFlash, 1, 0), arg(kFlash, 2, 0)}));
        k.push_back(runner("runner, kind 9 without a sound", {{9, 0x83}}, {{kWork + 0x820, 0, 4}},
                           {calls(kSound, 0), calls(kFlash, 1), arg(kFlash, 0, 0x83)}));
        // Kind 10: battle_cmd's routine (its stand-in appends (6, 0), which
        // runs in the same pass), the unit status reset of the unit and the
        // removal.
        k.push_back(runner("runner, kind 10 and the entry its call appends", {{10, 2}},
                           {{kListFlags, 0x41, 4}, kStandIns.answer(kUnitThunk, 0, kUnit), slot_map(2, 4),
                            {kWork + 8, 0xFFFF, 4}},
                           {calls(kUnitFlagsCall, 1), arg(kUnitFlagsCall, 0, 2), arg(kUnitFlagsCall, 1, 0x41),
                            calls(kUnitThunk2, 1), arg(kUnitThunk2, 0, 2), calls(kStatusFlags, 1),
                            arg(kStatusFlags, 1, record(4)), calls(kRemoval, 1), arg(kRemoval, 0, 2),
                            {kListBase + 1, 6, 1}, {kWork + 8, 1, 4}}));
        k.push_back(runner("runner, kind 11 passes the block's byte +0x41", {{11, 0x99}}, {{kWork + 0x41, 0x2A, 1}},
                           {calls(kWindow38, 1), arg(kWindow38, 0, 0x2A)}));
        k.push_back(runner("runner, kind 12 refreshes a combatant", {{12, 0x80}}, {slot_map(8, 3)},
                           {calls(kStatusFlags, 1), arg(kStatusFlags, 0, 0x80), arg(kStatusFlags, 1, record(3)),
                            calls(kDisplayState, 1), arg(kDisplayState, 0, 0x80)}));
        k.push_back(runner("runner, kind 13 uses the first block again", {{13, 0}}, {{kListFlags, 0x40, 4}},
                           {{kListFlags, 0x41, 4}}));
        k.push_back(runner("runner, kinds 14 and 0xFF are skipped", {{14, 175}, {2, 7}, {0xFF, 1}, {1, 0x80}}, {},
                           {calls(kWindow36, 1), arg(kWindow36, 0, 7), calls(kRemoveWhenOut, 1),
                            arg(kRemoveWhenOut, 0, 0x80)}));
        k.push_back(runner("runner, count 0", {{2, 7}}, {{kWork + 0x820, 0x33, 4}}, {calls(kWindow36, 0)}, 0));
        k.push_back(runner("runner, negative count", {{2, 7}}, {}, {calls(kWindow36, 0)}, 0xFFFFFFF0));
        // The triple write and call: nine word writes to A (0, 0,
        // 0x84000000, three times), then the routine the ROM's word names
        // (its stand-in keeps r0-r3 at 0x02000FA0); r0 on return is the
        // popped return address.
        const auto triple = [](const char* name, bool arm_return) {
            Case c{name, 0x080BD7A4, true, 0x1234, 0x5678, arm_return ? kReturnPointArm : kReturnPoint | 1};
            c.arm_return = arm_return;
            c.before = {{0x02000F90, 0x5A5A5A5A, 4}, {0x02000F94, 0x5A5A5A5A, 4}, {0x02000F98, 0x5A5A5A5A, 4},
                        {0x02000F9C, 0x5A5A5A5A, 4}};
            c.after = {{0x02000F90, 0, 4},           {0x02000F94, 0, 4}, {0x02000F98, 0x84000000, 4},
                       {0x02000F9C, 0x5A5A5A5A, 4},  {0x02000FA0, kTripleTarget | 1, 4},
                       {0x02000FA4, 0, 4},           {0x02000FA8, 0x84000000, 4},
                       {0x02000FAC, kTripleTargetWord, 4}};
            return c;
        };
        k.push_back(triple("triple write and call", false));
        k.push_back(triple("triple write and call, to ARM", true));
        // The stepper start: only an idle stepper (state 0) starts (state
        // 1), taking a non-zero r0 as its queued sound.
        for (const auto& [name, state, sound, want_state, want_sound] :
             {std::tuple{"stepper start, idle, no sound", 0u, 0u, 1u, 0x86u},
              std::tuple{"stepper start, idle, sound -1", 0u, 0xFFFFFFFFu, 1u, 0xFFFFFFFFu},
              std::tuple{"stepper start, state 1", 1u, 5u, 1u, 0x86u},
              std::tuple{"stepper start, state 2", 2u, 5u, 2u, 0x86u},
              std::tuple{"stepper start, state 4", 4u, 5u, 4u, 0x86u}}) {
            k.push_back({name, 0x080BD7DC, true, sound, 0x5678, kReturnPoint | 1,
                         {{kWork + 0x800, state, 4}, {kWork + 0x820, 0x86, 4}},
                         {{kWork + 0x800, want_state, 4}, {kWork + 0x820, want_sound, 4}}});
        }
        // The battle phase starter with the ROM's offsets K = 0x810 and
        // J = 0x826: 0, 0 and r0 into +0x810, +0x818 and +0x81C (+0x814
        // between stays), state 2 whatever it was, the one byte +0x826 to 0,
        // then boot's callback registration (stand-in 5) with the key word
        // and 0xC80, whose answer is the result.
        for (const auto& [name, value, state, answer] :
             {std::tuple{"phase starter, 30, registered at 3", 30u, 4u, 3u},
              std::tuple{"phase starter, -1 stored as it is, table full", 0xFFFFFFFFu, 2u, 0xFFFFFFFFu},
              std::tuple{"phase starter, 0 from state 0", 0u, 0u, 0u}}) {
            k.push_back({name, 0x080BD808, true, value, 0x5678, answer,
                         {{kWork + 0x800, state, 4},
                          {kWork + 0x810, 0x5A5A5A5A, 4},
                          {kWork + 0x814, 0x5A5A5A5A, 4},
                          {kWork + 0x818, 0x5A5A5A5A, 4},
                          {kWork + 0x81C, 0x5A5A5A5A, 4},
                          {kWork + 0x824, 0x11223344, 4},
                          kStandIns.answer(5, 0, answer)},
                         {{kWork + 0x800, 2, 4},
                          {kWork + 0x810, 0, 4},
                          {kWork + 0x814, 0x5A5A5A5A, 4},
                          {kWork + 0x818, 0, 4},
                          {kWork + 0x81C, value, 4},
                          {kWork + 0x824, 0x11003344, 4},
                          kStandIns.calls(5, 1),
                          kStandIns.arg(5, 0, 0x080BD899),
                          kStandIns.arg(5, 1, 0xC80)}});
        }
        // The table-driven call for a record at 0x02000FE0 (entry byte
        // +0x1C, factors +0x20 and +0x21): entry e of the ROM's table holds
        // 0x10 * e + 4 at +2 and the base word is 0x02010000. The routine
        // the ROM word names (its stand-in keeps r0, r1, r2 and its stack
        // word at 0x02000FD0) gets P, the product, P and the caller's r9;
        // r0 on return is the popped return address.
        const auto table_call = [](const char* name, uint32_t e, uint32_t a, uint32_t b, bool arm_return) {
            constexpr uint32_t kRecord = 0x02000FE0;
            const uint32_t p = 0x02010000 + 0x10 * e + 4;
            Case c{name, 0x080BD850, true, kRecord, 0, arm_return ? kReturnPointArm : kReturnPoint | 1};
            c.arm_return = arm_return;
            c.r9 = 0x12345678;
            c.before = {{kRecord + 0x1C, e, 1},       {kRecord + 0x20, a, 1},       {kRecord + 0x21, b, 1},
                        {0x02000FD0, 0x5A5A5A5A, 4}, {0x02000FD4, 0x5A5A5A5A, 4}, {0x02000FD8, 0x5A5A5A5A, 4},
                        {0x02000FDC, 0x5A5A5A5A, 4}};
            c.after = {{0x02000FD0, p, 4}, {0x02000FD4, a * b, 4}, {0x02000FD8, p, 4}, {0x02000FDC, 0x12345678, 4}};
            return c;
        };
        k.push_back(table_call("table call, entry 0, a factor 0", 0, 0, 7, false));
        k.push_back(table_call("table call, entry 3, 255 by 255", 3, 255, 255, false));
        k.push_back(table_call("table call, entry 255, to ARM", 255, 6, 7, true));
        // The class join, for a target 0x82 whose vitality is `vitality`;
        // thunk #87 answers `accepts`. `tail_r0` is what reaches the
        // effect tail in r0: a case's number, or the value the join last
        // tested.
        const auto join = [](const char* name, uint32_t kind, uint32_t accepts, uint32_t vitality, uint32_t amount,
                             uint32_t tail_r0) {
            Case c{name, kClassJoin, true, 0x1234, 0x5678, 0};
            c.regs = {{7, kUnit}, {10, kTarget}};
            c.before = {{kStack + 0x24, amount, 4},        {kStack + 0x4C, kEffectRecord, 4},
                        {kEffectRecord + 3, kind, 1},       {kUnit + 0x38, vitality, 2},
                        {kStack + 100, 0x88881111, 4},      {kStack + 104, 0x99991111, 4},
                        {kStack + 108, 0xAAAA1111, 4},      {kStack + 112, 0xBBBB1111, 4},
                        {kStack + 116, 0x55551111, 4},      {kStack + 120, 0x66661111, 4},
                        {kStack + 124, 0x77771111, 4},      {kStack + 128, kReturnPoint | 1, 4},
                        kStandIns.answer(kEffectKindThunk, 0, accepts)};
            // The list holds two entries before: the join's entry is the third.
            c.before.push_back({kCount, 2, 4});
            c.before.push_back({kListBase + 2, 0xEE, 1});
            c.after = {{kCount, 3, 4}, {kListBase + 2, 0, 1}, {kListBase + 0x48, kTarget, 4},
                       kStandIns.calls(kEffectKindThunk, 1),
                       kStandIns.arg(kEffectKindThunk, 0, kind), kStandIns.calls(kEffectTail, 1),
                       kStandIns.arg(kEffectTail, 0, tail_r0)};
            if (tail_r0 >= 1 && tail_r0 <= 4) c.after.push_back(kStandIns.arg(kEffectTail, 1, kEffectRecord));
            return c;
        };
        k.push_back(join("join, kind 3 accepted: case A", 3, 1, 0, 5, 1));
        k.push_back(join("join, kind 0x20 at vitality 0 by the code set: case B", 0x20, 0, 0, 5, 2));
        k.push_back(join("join, kind 0x21 at vitality 0 refused: tail", 0x21, 0, 0, 5, 0));
        k.push_back(join("join, kind 0x21 at vitality 0 accepted: case C", 0x21, 1, 0, 5, 3));
        k.push_back(join("join, kind 0x21 with vitality: case C", 0x21, 0, 7, 5, 3));
        k.push_back(join("join, no amount: tail", 3, 1, 7, 0, 0));
        k.push_back(join("join, kind 2: tail", 2, 1, 7, 5, 0xFFFFFFFF));
        k.push_back(join("join, kind 0x46: tail", 0x46, 1, 7, 5, 0x43));
        k.push_back(join("join, kind 0x45: case D", 0x45, 1, 7, 5, 4));
        return k;
    }();
    return k;
}
// clang-format on

class BattleCamRoutines : public ModuleRoutines<BattleCamRoutines> {};

const std::vector<RoutineYield> kYields = {
    {"code, step of 1 wraps 127 to 0", 0x080B5210},  // the load into pc
    {"code, literal 42 with a refill", 0x080B535C},  // inside the refill
    {"fixed call through the r3 veneer", 0x080B63B4},
    {"id map, line-up 3, 0, 5", 0x080B639C},                  // the map store of the first pass
    {"name, a short string", 0x080B6088},                     // the 0x5F store of the second pass
    {"id map, empty line-up", 0x080B638C},                    // the empty test
    {"preset store and call", 0x080B5ADE},                    // the store-multiple
    {"preset store and call, to ARM", 0x080B5AE4},            // between the argument and the call
    {"byte pair 1: -128 and 127", 0x080B7416},                // between the two loads
    {"projection, point and half scale", 0x080B7F40},         // inside the copy of the position
    {"projection, scale -1.0, to ARM", 0x080B7F56},           // just before the call through r12
    {"lookup, id 0x85 uses slot 13, record 13", 0x080B7DE6},  // the slot map read
    {"lookup, no record", 0x080B7DEC},
    {"key 0x37: third entry", 0x080B6E8A},  // inside the first pass
    {"key 0x123: no entry, class 6", 0x080B6EA0},
    {"graphic, kind 1, entry 14", 0x080B6EEC},  // just before the jump
    {"graphic, kind 4 runs into the read", 0x080B6F1C},
    {"code 69", 0x080BBAFE},
    {"code 31", 0x080BBAF8},
    {"status reset, unit 2 with record 4", 0x080BB59E},        // inside the four-byte loop
    {"status reset, unit 0x83 without a record", 0x080BB600},  // among the unrolled stores
    {"join, kind 0x20 at vitality 0 by the code set: case B", 0x080BC680},
    {"join, kind 0x45: case D", 0x080BC6AC},  // the table load
    {"join, kind 2: tail", 0x080BC6A0},
    {"append a second entry", 0x080BBAD4},  // between the kind and the argument store
    {"flag setter, bit 0 clear", 0x080BB932},
    {"block-word setter", 0x080BB8DC},
    {"list reset", 0x080BE00E},                           // after the count is cleared, before the others
    {"position of 3 behind an empty place", 0x080B9A8C},  // the empty place's test
    {"position of -1 in the enemy list", 0x080B9AB2},
    {"id at 0x181", 0x080B9A56},
    {"effect id 0x17E, cost 0x80", 0x080BD3DA},
    {"weights 100, 100, r 199", 0x080BD40C},                // inside the running sum's loop
    {"weights all 0, r 0x80", 0x080BD41A},                  // in the epilogue
    {"runner, kind 4: masked argument and 2", 0x080BB960},  // at the jump
    {"runner, kind 7 with an argument", 0x080BBA00},
    {"runner, kind 10 and the entry its call appends", 0x080BBA92},  // the second pass's count test
    {"runner, kinds 14 and 0xFF are skipped", 0x080BB958},
    {"display object, kind 0x12, index 3", 0x080B7F8E},  // the array's index
    {"triple write and call", 0x080BD7B6},               // between the first and the second three words
    {"stepper start, idle, sound -1", 0x080BD7F2},
    {"phase starter, 30, registered at 3", 0x080BD818},             // between the first two stores
    {"phase starter, -1 stored as it is, table full", 0x080BD82C},  // the byte store
    {"table call, entry 3, 255 by 255", 0x080BD870},                // the first factor
    {"table call, entry 255, to ARM", 0x080BD884},                  // restoring r9
    {"home point of record 13", 0x080B7EC6},                        // between the first and the second store
    {"camera step, both bits, 0x200 first", 0x080B9AF6},            // the second bit's halfword add
    {"camera step, no bit", 0x080B9B0E},                            // among the call's arguments
    {"midpoint, x alone falls back", 0x080B83E6},                   // B's z test
    {"midpoint truncates toward zero", 0x080B83FE},
    {"halfword clear", 0x080B5B0C},
    {"palette brighten by 8", 0x080B98FA},  // inside the clamps of the first colour
    {"palette darken by 3", 0x080B991E},    // the pass step
};

QM_MODULE_ROUTINE_TESTS(BattleCamRoutines, cases(), kYields)

// Each code reaches its handler's fragment through the working table, leaves
// the pixel value the code states, and the refill fragment runs only when the
// buffer falls below 16 bits.
TEST_F(BattleCamRoutines, CodesEnterTheirHandlersThroughTheTable) {
    for (size_t i = 0; i < std::size(kCodes); ++i) {
        const Code& code = kCodes[i];
        SCOPED_TRACE(code.name);
        entries_.clear();
        g_runtime_fn_entry_hook = entry_probe;
        run_native(cases()[i]);
        g_runtime_fn_entry_hook = nullptr;
        ASSERT_GE(entries_.size(), 2u);
        EXPECT_EQ(entries_[0], kDispatch);
        const uint32_t handler = entries_[1];
        EXPECT_EQ(bus_->read32(0x080B5218 + 4 * (code.buffer & 7)), handler);
        EXPECT_EQ(entries_.size(), code.refills ? 3u : 2u);
        EXPECT_EQ(g_cpu.R[5], v(code.after));
    }
}

// The product routine comes back through r12 into the fragment of its own
// return point, after the fragment that makes the call.
TEST_F(BattleCamRoutines, ProductReturnsThroughR12IntoItsFragment) {
    const Case& c = case_named(cases(), "projection, point and half scale");
    const std::vector<uint32_t>& entries = run_recording_entries(c);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), kProjection);
    const auto call = std::find(entries.begin(), entries.end(), 0x080B7F52u);
    ASSERT_NE(call, entries.end());
    EXPECT_NE(std::find(call, entries.end(), kProductReturn), entries.end());
    EXPECT_EQ(g_cpu.R[0], 0u);
}

// Registers the routines leave beside their result: the lookup's record
// number and 0x2C (or the battle block and 0xFF), the key search's entry
// count in r4, the append's new count and count word, the setters' and the
// reset's last values, the accessor's object kind, kind byte or array.
TEST_F(BattleCamRoutines, ScratchRegistersAsTheRoutinesLeaveThem) {
    const struct {
        const char* name;
        unsigned reg;
        uint32_t want;
    } kLeft[] = {
        {"lookup, id 7 uses slot 7", 2, 5},
        {"lookup, no record", 2, kBlock},
        {"lookup, no record", 3, 0xFF},
        {"key 5: first of two entries", 4, 0},
        {"key 0x37: third entry", 4, 2},
        {"key 0x1FF matches the end entry", 4, 4},
        {"key 0x123: no entry, class 6", 4, 5},
        {"append entry 63", 2, 64},
        {"append entry 63", 4, kCount},
        {"flag setter, bit 0 clear", 2, 1},
        {"block-word setter", 2, kWork},
        {"list reset", 1, 0},
        {"list reset", 2, kWork + 0x830},
        {"position of 0 in {2, 0}", 4, 1},
        {"position of 0 in {2, 0}", 6, 0x77770000},
        {"display object, kind 0x21, index 0", 4, 1},
        {"display object, kind 0x21, index 0", 3, 0x21},
        {"display object, kind 0x12, index 3", 3, kObject},
        {"display object, kind 0x12, index 3", 2, 12},
        {"home point of record 2", 2, 2 * 0x2C + 0x84},
        {"home point of record 2", 4, kBlock},
        {"midpoint truncates toward zero", 1, 0x1000},
        {"midpoint truncates toward zero", 2, 1},
        {"midpoint truncates toward zero", 4, 0x80000000},
        {"midpoint of the targets", 2, 0},
        {"weights 100, 100, r 100", 4, 1},
        {"weights 100, 100, r 100", 9, 0x99990000},
        {"weights 100, 100, r 100", 5, 0x66660000},
    };
    for (const auto& l : kLeft) {
        SCOPED_TRACE(l.name);
        run_native(case_named(cases(), l.name));
        EXPECT_EQ(g_cpu.R[l.reg], l.want) << "r" << l.reg;
    }
}

// The kind switch of the graphic lookup enters the case body its ROM table
// names (kind 5's word leads straight to the return), a kind above 5 goes to
// the return without the switch, and a negative index never reaches the key
// search.
TEST_F(BattleCamRoutines, GraphicKindSwitchEntersTheBodyItsTableNames) {
    const struct {
        const char* name;
        uint32_t after_select;  // 0: the select fragment never runs
    } kPaths[] = {
        {"graphic, kind 0", 0x080B6F08},
        {"graphic, kind 1, entry 14", 0x080B6F0C},
        {"graphic, kind 2, no key: class 6", 0x080B6F10},
        {"graphic, kind 3", 0x080B6F14},
        {"graphic, kind 4 runs into the read", 0x080B6F18},
        {"graphic, kind 5: table word to the return", kGraphicReturn},
        {"graphic, kind 6", kGraphicReturn},
        {"graphic, negative index", 0},
    };
    for (const auto& p : kPaths) {
        SCOPED_TRACE(p.name);
        const std::vector<uint32_t> entries = run_recording_entries(case_named(cases(), p.name));
        const auto select = std::find(entries.begin(), entries.end(), kGraphicSelect);
        const bool searched = std::find(entries.begin(), entries.end(), kKeySearch) != entries.end();
        if (p.after_select == 0) {
            EXPECT_EQ(select, entries.end());
            EXPECT_FALSE(searched);
            EXPECT_EQ(entries.back(), kGraphicReturn);
            continue;
        }
        EXPECT_TRUE(searched);
        ASSERT_NE(select, entries.end());
        ASSERT_NE(select + 1, entries.end());
        EXPECT_EQ(select[1], p.after_select);
    }
}

// The effect kind switch enters the case its ROM table names; the code set
// test runs only for a target without vitality whose kind thunk #87
// refuses; every other way out of the class join is a BL used as a long
// branch to the effect tail, whose return point never runs, and the tail's
// return to the routine's caller leaves no entry on the call-return stack.
TEST_F(BattleCamRoutines, ClassJoinLeavesThroughTheKindTableOrTheLongBranches) {
    const struct {
        const char* name;
        std::vector<uint32_t> want;
    } kPaths[] = {
        {"join, kind 3 accepted: case A",
         {0x080BC690, 0x080BC69A, kKindSwitch, 0x080BC7BC, 0x080BC880, kEffectTailPc}},
        {"join, kind 0x20 at vitality 0 by the code set: case B",
         {kCodeSetTest, 0x080BC688, 0x080BC690, 0x080BC69A, kKindSwitch, 0x080BC884, kEffectTailPc}},
        {"join, kind 0x21 at vitality 0 refused: tail", {kCodeSetTest, 0x080BC688, kEffectTailPc}},
        {"join, kind 0x21 with vitality: case C",
         {0x080BC690, 0x080BC69A, kKindSwitch, 0x080BD29C, kEffectTailPc}},
        {"join, no amount: tail", {0x080BC690, kEffectTailPc}},
        {"join, kind 0x46: tail", {0x080BC690, 0x080BC69A, kEffectTailPc}},
        {"join, kind 0x45: case D", {0x080BC690, 0x080BC69A, kKindSwitch, 0x080BD2B6, kEffectTailPc}},
    };
    const std::vector<uint32_t> kMarks = {kCodeSetTest, 0x080BC688,    0x080BC690, 0x080BC69A,
                                          kKindSwitch,  kEffectTailPc, 0x080BC7BC, 0x080BC880,
                                          0x080BC884,   0x080BD29C,    0x080BD2B6};
    for (const auto& p : kPaths) {
        SCOPED_TRACE(p.name);
        std::vector<uint32_t> entries = run_recording_entries(case_named(cases(), p.name));
        // The code set test's entry, the join's own fragments after its
        // first calls, the cases and the tail; the stand-ins are left out.
        std::vector<uint32_t> path;
        for (uint32_t pc : entries) {
            if (std::find(kMarks.begin(), kMarks.end(), pc) != kMarks.end()) path.push_back(pc);
        }
        EXPECT_EQ(path, p.want);
        EXPECT_EQ(entries.front(), kClassJoin);
        EXPECT_EQ(g_cpu.R[15], kReturnPoint);
        EXPECT_EQ(runtime_call_stack_depth(), 0u);
    }
}

// The delta decoder's picture as the code table states it, for the image's
// handler table (indices 0 and 4 repeat, 1 and 5 the 4-bit steps up and
// down, 2 and 6 the 6-bit ones, 3 the 8-bit signed step, 7 the literal):
// the 30,720 bytes of its 480 tiles with the bias word's bytes added, and
// the number of halfwords the decoder reads.
struct DeltaPicture {
    std::vector<uint8_t> tiles = std::vector<uint8_t>(30720);
    uint32_t halfwords = 0;
};
DeltaPicture decode_delta(const std::vector<uint8_t>& rom, uint32_t stream, uint32_t bias) {
    DeltaPicture pic;
    uint64_t bit = 0;
    const auto field = [&](unsigned from, unsigned width) {
        uint32_t value = 0;
        for (unsigned i = 0; i < width; ++i) {
            const uint64_t at = bit + from + i;
            const uint32_t half =
                rom[stream - 0x08000000 + 2 * (at / 16)] | rom[stream - 0x08000000 + 2 * (at / 16) + 1] << 8;
            value |= ((half >> (at % 16)) & 1u) << i;
        }
        return value;
    };
    int v = 0;
    for (uint32_t y = 0; y < 120; ++y) {
        for (uint32_t x = 0; x < 256; ++x) {
            const uint32_t index = field(0, 3);
            unsigned length = 2;
            switch (index) {
                case 1:
                    v += 1 + int(field(3, 1));
                    length = 4;
                    break;
                case 5:
                    v -= 1 + int(field(3, 1));
                    length = 4;
                    break;
                case 2:
                    v += 3 + int(field(3, 3));
                    length = 6;
                    break;
                case 6:
                    v -= 3 + int(field(3, 3));
                    length = 6;
                    break;
                case 3:
                    v += (field(3, 1) ? -1 : 1) * (11 + int(field(4, 4)));
                    length = 8;
                    break;
                case 7:
                    v = int(field(3, 7));
                    length = 10;
                    break;
                default:
                    break;
            }
            v &= 127;
            bit += length;
            pic.tiles[(y / 8) * 2048 + (x / 8) * 64 + (y % 8) * 8 + x % 8] =
                uint8_t(v + ((bias >> (8 * (x % 4))) & 0xFF));
        }
    }
    pic.halfwords = uint32_t((bit + 15) / 16) + 1;
    return pic;
}

// One whole picture: the decoder, entered in ARM state from Thumb code, runs
// for several frames; resumed after each frame's yield at the pc where it
// stopped, it agrees with the interpreter at every instruction (pc,
// registers, status, cycles) and ends with the picture the code table gives
// in all 480 tiles.
TEST_F(BattleCamRoutines, DecoderExpandsAWholePictureAcrossFrames) {
    constexpr uint32_t kSource = 0x08102000;
    constexpr uint32_t kDest = 0x02010000;
    const DeltaPicture want = decode_delta(rom_, kSource, 0x01020304);
    Case c{"decoder, one picture", 0x080B5138, false, kSource, kDest, kSource + 2 * want.halfwords};
    c.max_steps = 2000000;
    for (uint32_t i = 0; i < want.tiles.size(); i += 4) {
        c.after.push_back({kDest + i,
                           uint32_t(want.tiles[i] | want.tiles[i + 1] << 8 | want.tiles[i + 2] << 16 |
                                    want.tiles[i + 3] << 24),
                           4});
    }
    const Reference ref = reference(c);
    ASSERT_EQ(ref.end.r[15], kReturnPoint);
    EXPECT_EQ(ref.end.r[0], c.want_r0);
    EXPECT_EQ(ref.end.r[1], kDest + 30720);
    for (size_t i = 0; i < c.after.size(); ++i)
        ASSERT_EQ(ref.memory[i], c.after[i].value) << "reference, word " << i;

    runtime_fp_reset();
    g_runtime_insn_trace = 1;
    const int resumes = run_native_across_frames(c, 100);
    g_runtime_insn_trace = 0;
    EXPECT_GE(resumes, 3) << "the picture takes more than three frames";
    const std::vector<RuntimeInsnFingerprint> got = recorded_fingerprints(kTag);
    ASSERT_EQ(got.size(), ref.steps.size());
    ASSERT_NO_FATAL_FAILURE(expect_steps_match(got, ref.steps, start_cycles_));
    ASSERT_EQ(g_cpu.R[15], kReturnPoint);
    EXPECT_NE(g_cpu.cpsr & kThumbBit, 0u);
    for (int r = 0; r < 15; ++r) EXPECT_EQ(g_cpu.R[r], ref.end.r[r]) << "r" << r;
    EXPECT_EQ(g_cpu.cpsr, armv4t::cpsr_pack(ref.end.cpsr));
    EXPECT_EQ(g_runtime_cycles - start_cycles_, ref.cycles);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    for (const Poke& p : c.after) ASSERT_EQ(peek(*bus_, p), p.value) << std::hex << p.addr;
}

// The runner's jump enters the case block its ROM table names for each
// entry, in index order, and nothing for kinds above 13; an entry appended
// while the list runs runs in the same pass.
TEST_F(BattleCamRoutines, RunnerEntersTheBlockItsTableNamesForEachEntry) {
    const struct {
        const char* name;
        std::vector<uint32_t> blocks;
    } kRuns[] = {
        {"runner, kind 0 sets the list flag", {0x080BB99C}},
        {"runner, kind 5: masked argument and 4", {0x080BB9DE}},
        {"runner, kind 8 with an argument", {0x080BBA12}},
        {"runner, kind 13 uses the first block again", {0x080BB99C}},
        {"runner, kinds 14 and 0xFF are skipped", {0x080BB9B6, 0x080BB9AA}},
        {"runner, kind 10 and the entry its call appends", {0x080BBA42, 0x080BB9F0}},
        {"runner, count 0", {}},
    };
    for (const auto& r : kRuns) {
        SCOPED_TRACE(r.name);
        const std::vector<uint32_t> entries = run_recording_entries(case_named(cases(), r.name));
        std::vector<uint32_t> blocks;
        for (size_t i = 0; i + 1 < entries.size(); ++i) {
            if (entries[i] == kRunnerJump) blocks.push_back(entries[i + 1]);
        }
        EXPECT_EQ(blocks, r.blocks);
        EXPECT_EQ(entries.back(), 0x080BBA9Cu) << "the epilogue after the reset";
    }
}

// A loop whose back edge lands on the start of its own fragment runs inside
// that fragment (entered once, however many passes); one that lands on
// another fragment's start enters it once per pass.
TEST_F(BattleCamRoutines, LoopsStayInTheirFragmentOrEnterTheHeadEachPass) {
    const struct {
        const char* name;
        uint32_t head;
        long times;
    } kLoops[] = {
        {"weights 10 ... 246, r 10", 0x080BD404, 1},            // seven passes of the running sum
        {"status reset, unit 2 with record 4", 0x080BB59A, 1},  // four bytes cleared
        {"key 0x123: no entry, class 6", 0x080B6E84, 5},        // five entries read
        {"position of 3 behind an empty place", 0x080B9A84, 2},
        {"id map, four members 7, 6, 1, 2", 0x080B6392, 1},  // four map bytes
        {"name, four characters", 0x080B607A, 4},            // four characters
    };
    for (const auto& l : kLoops) {
        SCOPED_TRACE(l.name);
        const std::vector<uint32_t>& entries = run_recording_entries(case_named(cases(), l.name));
        EXPECT_EQ(std::count(entries.begin(), entries.end(), l.head), l.times);
        EXPECT_EQ(g_cpu.R[15], kReturnPoint);
    }
}

}  // namespace
