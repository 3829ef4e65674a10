// Engine routines whose instructions are known one by one, written in the
// project's own assembly at their own addresses (module_engine_image.s),
// recompiled by the build with their real rows (module_engine_manifest/) and
// run natively against the reference interpreter: every instruction's pc,
// registers, status and cycles agree, and the results and memory are the ones
// the routines' documented edge cases give.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "armv4t/instr.h"
#include "armv4t/interpreter.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "generated_tables.h"
#include "inputs.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"
#include "step_compare.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

// The address without its Thumb bit, the form r15 holds once the call is back. caller_state puts
// it in lr with bit 0 set, so an expected 0x08000801 in a case is the return address left in a
// register.
constexpr uint32_t kReturnPoint = 0x08000800;  // the harness's return point (Thumb)
// The mode bits of cpsr for System mode. caller_state starts each call with these and perhaps
// kThumbBit, so N, Z, C and V are clear on entry.
constexpr uint32_t kModeSys = 0x1F;
constexpr uint32_t kThumbBit = 0x20;
constexpr uint32_t kRec = 0x02000200;   // a record in EWRAM
constexpr uint32_t kRecB = 0x02000400;  // a second centre
// A word that holds an address: view() and WINDOW_CASE store kRec here, objects() stores kObjects.
// The routines under test reach their data through it instead of through an argument.
constexpr uint32_t kViewPtr = 0x02000100;
// The value that stands for a cleared coordinate in the step-point words at +0x38, +0x3C and
// +0x40. The "place" case expects it in all three, and the step-point cases try 0x7FFFFFFF to show
// that a near value does not count.
constexpr uint32_t kMark = 0x80000000u;

// One memory cell, used both as input to write_all and as an expectation for read_sized. An
// expected value has to fit its size already, because the comparison uses the whole 32 bits: size
// 1 with 0x1FF could not match, so the layer case for r1 = 0x1FF expects 0xFF.
struct Word {
    uint32_t addr, value;
    int size;  // 1, 2 or 4
};

// One call with its documented outcome. Only r0-r3 are given here; the other registers come from
// caller_state, so an expectation such as r5 = 0x66660000 means that the caller's value survived.
struct Case {
    const char* name;
    uint32_t entry;
    bool thumb;
    uint32_t r[4];
    std::vector<Word> memory;  // written before the call
    uint32_t want_r0;
    std::vector<Word> want;  // read after the call
    // Pairs of register number and value, checked on the native run. The registers are compared
    // with the interpreter as well, but that alone would accept two engines that share the same
    // mistake.
    std::vector<std::pair<int, uint32_t>> want_regs;
    uint32_t flags_mask = 0, flags = 0;  // N, Z, C, V bits of cpsr the routine is documented to leave
};

// Turns offsets from kRec into full words. Because the result is a plain Word list, the same call
// can describe the memory before a call or after it, as the "place" case does with both.
std::vector<Word> rec_words(std::initializer_list<std::pair<uint32_t, uint32_t>> words) {
    std::vector<Word> out;
    for (const auto& w : words) out.push_back({kRec + w.first, w.second, 4});
    return out;
}

// The three coordinates sit in the words that the "place" case expects to be marked, and the flags
// in the byte at +0x55. In the cases, flags 1 and 3 make the y word irrelevant: y = 0 with x and z
// marked gives 1 for flags 1 but 0 for flags 0.
std::vector<Word> step_point(uint32_t flags, uint32_t x, uint32_t y, uint32_t z) {
    std::vector<Word> out = rec_words({{0x38, x}, {0x3C, y}, {0x40, z}});
    out.push_back({kRec + 0x55, flags, 1});
    return out;
}

// Two positions in 16.16 fixed point, x, y, z each. The overlap cases use floored whole
// differences: 0 - 0x8000 counts as -1, 0x8000 - 0 as 0. Overlap needs the squared distance below
// the squared radius sum, so 5 against 2 + 3 fails at 25 < 25. With three differences of 27000 the
// sum is 2,187,000,000, which is negative as a signed word and therefore counts as an overlap.
std::vector<Word> centres(int32_t ax, int32_t ay, int32_t az, int32_t bx, int32_t by, int32_t bz) {
    return {{kRec, uint32_t(ax), 4},  {kRec + 4, uint32_t(ay), 4},  {kRec + 8, uint32_t(az), 4},
            {kRecB, uint32_t(bx), 4}, {kRecB + 4, uint32_t(by), 4}, {kRecB + 8, uint32_t(bz), 4}};
}

// Lays the bytes out one after another from addr. The translation cases put one byte more than the
// count in the list, so that the last one shows where the routine stopped: in the five-byte case
// 0x77 has to stay, while 0xFE becomes 0x01 by wrapping.
std::vector<Word> bytes_at(uint32_t addr, std::initializer_list<uint8_t> bytes) {
    std::vector<Word> out;
    for (uint8_t b : bytes) out.push_back({addr++, b, 1});
    return out;
}

// The control halfword lies 20 bytes into the block that kViewPtr points to. The cases replace
// bits 9-11 and keep the rest: 0x1234 with 0x0400 gives (0x1234 & 0xF1FF) | 0x0400 = 0x1434.
std::vector<Word> view(uint16_t control) {
    return {{kViewPtr, kRec, 4}, {kRec + 20, control, 2}};
}

// Ten 56-byte objects from kObjects (object 0's address in the pointer word
// at kViewPtr), each with four layer pointers at +0x28; layer j of object k
// is the record at kLayers + 0x200 * j + 0x20 * k. An eleventh layer record
// after the last stays untouched.
constexpr uint32_t kObjects = 0x02000800;
// Eleven records of 0x20 bytes take 0x160 bytes, less than the 0x200 between layers, so layers do
// not overlap. The last record ends at 0x02001F60, inside the 8 KiB that the first test compares
// and clears.
constexpr uint32_t kLayers = 0x02001800;
std::vector<Word> objects() {
    std::vector<Word> out{{kViewPtr, kObjects, 4}};
    // The eleventh object gets valid layer pointers too. A loop that ran one object too far would
    // then write into a record that layer_bytes expects to be 0, and the case would fail.
    for (uint32_t k = 0; k < 11; ++k) {
        for (uint32_t j = 0; j < 4; ++j)
            out.push_back({kObjects + 56 * k + 0x28 + 4 * j, kLayers + 0x200 * j + 0x20 * k, 4});
    }
    return out;
}
// The bytes expected after a layer setter. For layer 2, offset 5 and value 0xFF they start at
// 0x02001C05 and go on in steps of 0x20 to 0x02001D25; the eleventh, at 0x02001D45, must still be
// 0.
std::vector<Word> layer_bytes(uint32_t layer, uint32_t offset, uint32_t value) {
    std::vector<Word> out;
    for (uint32_t k = 0; k < 11; ++k)
        out.push_back({kLayers + 0x200 * layer + 0x20 * k + offset, k < 10 ? value : 0, 1});
    // Object 0's record in the other three layers has to stay 0, which shows that the layer number
    // was reduced as expected: r0 = 6 must reach layer 2 alone. objects() does not write these
    // bytes, so the check relies on EWRAM being zero before the case.
    for (uint32_t j = 0; j < 4; ++j) {
        if (j != layer) out.push_back({kLayers + 0x200 * j + offset, 0, 1});
    }
    return out;
}

// A bitmap of w x h bytes at kBitmap (byte i = 7 i + 3) and the tiles the
// converter makes of it at kTiles: whole 8 x 8 tiles band by band, rows
// read with a pitch of w rounded down to 8.
constexpr uint32_t kBitmap = 0x02000000;
constexpr uint32_t kTiles = 0x02001000;
// Since 7 is odd, any 256 consecutive bytes of this pattern are all different. A byte that the
// converter fetched from the wrong place in a 16 x 16 bitmap therefore shows up as a wrong value.
std::vector<Word> bitmap(uint32_t bytes) {
    std::vector<Word> out;
    for (uint32_t i = 0; i < bytes; ++i) out.push_back({kBitmap + i, (7 * i + 3) & 0xFF, 1});
    return out;
}
// Builds the expected tiles in output order: band, then tile within the band, then row, then
// pixel.
std::vector<Word> tiles(uint32_t w, uint32_t h) {
    std::vector<Word> out;
    // A width of 13 gives a pitch of 8, so the source rows follow each other every 8 bytes, not
    // every 13. The case for that width supplies 64 bytes and expects r0 to end just past them.
    const uint32_t pitch = w & ~7u;
    uint32_t at = kTiles;
    // Only whole bands count: a height of 12 is cut to 8 and gives one band, a height of 5 gives
    // none.
    for (uint32_t band = 0; band + 8 <= (h & ~7u); band += 8) {
        for (uint32_t col = 0; col + 8 <= pitch; col += 8) {
            for (uint32_t y = 0; y < 8; ++y) {
                for (uint32_t x = 0; x < 8; ++x) {
                    // The source index is the row times the pitch plus the column. With w = 16 the
                    // first byte of the second tile has band 0, y 0 and col 8, so it is source
                    // byte 8 with value 7 * 8 + 3 = 59, expected at kTiles + 64.
                    out.push_back({at++, (7 * ((band + y) * pitch + col + x) + 3) & 0xFF, 1});
                }
            }
        }
    }
    out.push_back({at, 0, 4});  // nothing past the last tile
    return out;
}

// The window test's position record at kRecB, its reference block at kRec
// through the pointer word at kViewPtr, its output at kOut.
constexpr uint32_t kOut = 0x02000600;
// Builds one window case from the position's x and z. The reference words keep fractions
// (0x00011234, 0x00028000) that the mask must drop before the subtraction. Both output words start
// as 0x5555, so the zeros expected for a position outside have to be written by the routine. At
// the bound, dx = 0x7F0000 plus 0x800000 is 0xFF0000, still inside with whole part 0x7F; one unit
// more is outside. r4 is expected to hold the mask at the end.
#define WINDOW_CASE(name, x, z, result, out_x, out_z)                                                   \
    Case {                                                                                              \
        name, 0x0800BFA4, true, {kRecB, kOut, 0, 0},                                                    \
            {{kViewPtr, kRec, 4},         {kRec + 0xE4, 0x00011234, 4},   {kRec + 0xE8, 0x00028000, 4}, \
             {kRecB + 8, uint32_t(x), 4}, {kRecB + 0x10, uint32_t(z), 4}, {kOut, 0x5555, 4},            \
             {kOut + 4, 0x5555, 4}},                                                                    \
            result, {{kOut, uint32_t(out_x), 4}, {kOut + 4, uint32_t(out_z), 4}}, {                     \
            {1, 0x08000801}, {                                                                          \
                4, 0xFFFF0000                                                                           \
            }                                                                                           \
        }                                                                                               \
    }

// The table is built on the first call and stays in place, so the yield test can keep a pointer to
// an element. That test finds its cases by name, which makes the names it lists keys that must
// stay unique. As an example of the values, the rebase case reads index 0xFFFE as -2 words:
// 0x08400000 - 8 + 4 is the new base, and the index goes back to 0.
const std::vector<Case>& cases() {
    static const std::vector<Case> kCases = {
        // The constant leaf and the stream commands.
        {"constant leaf", 0x0800C87C, true, {7, 8, 9, 10}, {}, 1, {}, {{1, 8}, {2, 9}, {3, 10}}},
        {"rebase, negative index",
         0x0800CA2C,
         true,
         {kRec, 5, 6, 7},
         {{kRec, 0x08400000, 4}, {kRec + 4, 0xFFFE, 2}},
         1,
         {{kRec, 0x08400000 - 8 + 4, 4}, {kRec + 4, 0, 2}},
         {{1, 5}, {2, uint32_t(-8)}, {3, 0}}},
        {"rebase, index 0x7FFF",
         0x0800CA2C,
         true,
         {kRec, 5, 6, 7},
         {{kRec, 0x08400000, 4}, {kRec + 4, 0x7FFF, 2}},
         1,
         {{kRec, 0x08420000, 4}, {kRec + 4, 0, 2}},
         {}},
        {"hide, index 0xFFFF wraps",
         0x0800CA44,
         true,
         {kRec, 5, 6, 7},
         {{kRec + 4, 0xFFFF, 2}, {kRec + 0x54, 0xF2, 1}},
         1,
         {{kRec + 4, 0, 2}, {kRec + 0x54, 0, 1}},
         {{2, kRec + 0x54}, {3, 0x10000}}},
        {"single sprite from mode 2",
         0x0800CA58,
         true,
         {kRec, 5, 6, 7},
         {{kRec + 4, 3, 2}, {kRec + 0x54, 0x22, 1}},
         1,
         {{kRec + 4, 4, 2}, {kRec + 0x54, 1, 1}},
         {{3, 4}}},
        // Relative-position window (mask 0xFFFF0000, addend 128.0, bound
        // 255.0; reference x 1.07 -> 1.0, z 2.5 -> 2.0).
        WINDOW_CASE("dz 0 is outside", 0x00010000, 0x00020000, 0xFFFFFFFF, 0, 0),
        WINDOW_CASE("dz 1 is inside", 0x00010000, 0x00020001, 0, 0, 0),
        WINDOW_CASE("dz 0xDFFFFF is inside", 0x00010000, 0x00020000 + 0xDFFFFF, 0, 0, 223),
        WINDOW_CASE("dz 0xE00000 is outside", 0x00010000, 0x00020000 + 0xE00000, 0xFFFFFFFF, 0, 0),
        WINDOW_CASE("negative dz is outside", 0x00010000, 0x00010000, 0xFFFFFFFF, 0, 0),
        WINDOW_CASE("negative dx floors", 0x00010000 - 0x8000, 0x00030000, 0, 0xFFFFFFFF, 1),
        WINDOW_CASE("dx plus addend at the bound", 0x00010000 + 0x7F0000, 0x00030000, 0, 0x7F, 1),
        WINDOW_CASE("one more is outside", 0x00010000 + 0x7F0001, 0x00030000, 0xFFFFFFFF, 0, 0),
        WINDOW_CASE("far left is outside", 0x00010000 - 0x800001, 0x00030000, 0xFFFFFFFF, 0, 0),
        // No step point.
        {"cleared, spatial",
         0x0800CA98,
         true,
         {kRec, 0, 0, 0},
         step_point(0, kMark, kMark, kMark),
         1,
         {},
         {}},
        {"cleared, planar", 0x0800CA98, true, {kRec, 0, 0, 0}, step_point(3, kMark, kMark, kMark), 1, {}, {}},
        {"y set, spatial", 0x0800CA98, true, {kRec, 0, 0, 0}, step_point(0, kMark, 0, kMark), 0, {}, {}},
        {"y set, planar", 0x0800CA98, true, {kRec, 0, 0, 0}, step_point(1, kMark, 0, kMark), 1, {}, {}},
        {"z not the mark, spatial",
         0x0800CA98,
         true,
         {kRec, 0, 0, 0},
         step_point(0, kMark, kMark, 0x7FFFFFFF),
         0,
         {},
         {}},
        {"z not the mark, planar",
         0x0800CA98,
         true,
         {kRec, 0, 0, 0},
         step_point(1, kMark, kMark, 0x7FFFFFFF),
         0,
         {},
         {}},
        {"x set", 0x0800CA98, true, {kRec, 0, 0, 0}, step_point(0, 5, kMark, kMark), 0, {}, {}},
        // Entity placement: position, marks and zero velocities; the other
        // words stay.
        {"place",
         0x0800D130,
         true,
         {kRec, 0x00050000, 0xFFFF8000, 0x7FFF0000},
         rec_words({{0x00, 0x08123456}, {0x24, 11}, {0x28, 12}, {0x2C, 13}, {0x38, 1}, {0x44, 0x99}}),
         kRec,
         rec_words({{0x00, 0x08123456},
                    {0x08, 0x00050000},
                    {0x0C, 0xFFFF8000},
                    {0x10, 0x7FFF0000},
                    {0x24, 0},
                    {0x28, 0},
                    {0x2C, 0},
                    {0x38, kMark},
                    {0x3C, kMark},
                    {0x40, kMark},
                    {0x44, 0x99}}),
         {{1, 0x00050000}, {2, 0xFFFF8000}, {3, 0}},
         0xE0000000,
         0x40000000},
        // Word +108.
        {"store +108",
         0x0800EA54,
         true,
         {kRec, 0xCAFEF00D, 0, 0},
         {},
         0x08000801,
         rec_words({{108, 0xCAFEF00D}}),
         {{1, 0xCAFEF00D}}},
        {"null object", 0x0800EA54, true, {0, 0xCAFEF00D, 0, 0}, {}, 0x08000801, {}, {{1, 0xCAFEF00D}}},
        // Sphere overlap.
        {"same centre, radius sum 0",
         0x0800EBA0,
         true,
         {kRec, 3, kRecB, uint32_t(-3)},
         centres(0x10000, 0x20000, 0x30000, 0x10000, 0x20000, 0x30000),
         0xFFFFFFFF,
         {},
         {}},
        {"same centre, radius sum 1",
         0x0800EBA0,
         true,
         {kRec, 0, kRecB, 1},
         centres(0x10000, 0x20000, 0x30000, 0x10000, 0x20000, 0x30000),
         0,
         {},
         {}},
        {"touching spheres do not overlap",
         0x0800EBA0,
         true,
         {kRec, 2, kRecB, 3},
         centres(0x50000, 0, 0, 0, 0, 0),
         0xFFFFFFFF,
         {},
         {}},
        {"fraction below zero counts -1",
         0x0800EBA0,
         true,
         {kRec, 1, kRecB, 0},
         centres(0, 0, 0, 0x8000, 0, 0),
         0xFFFFFFFF,
         {},
         {}},
        {"fraction above zero counts 0",
         0x0800EBA0,
         true,
         {kRec, 1, kRecB, 0},
         centres(0x8000, 0, 0, 0, 0, 0),
         0,
         {},
         {}},
        {"negative radius sum is squared",
         0x0800EBA0,
         true,
         {kRec, uint32_t(-2), kRecB, uint32_t(-3)},
         centres(0x40000, 0, 0, 0, 0, 0),
         0,
         {},
         {}},
        {"wrapped sum is negative",
         0x0800EBA0,
         true,
         {kRec, 10, kRecB, 0},
         centres(27000 << 16, 27000 << 16, 27000 << 16, 0, 0, 0),
         0,
         {},
         {}},
        // Button-check command: the cursor moves on whatever the check did.
        {"cursor one word on",
         0x0800F7DC,
         true,
         {kRec, 0, 0, 0},
         {{kRec + 4, 5, 2}},
         1,
         {{kRec + 4, 6, 2}},
         {{1, 0x08000801}, {4, 9}, {5, 0x66660000}}},
        {"cursor wraps",
         0x0800F7DC,
         true,
         {kRec, 0, 0, 0},
         {{kRec + 4, 0xFFFF, 2}},
         1,
         {{kRec + 4, 0, 2}},
         {}},
        // Layer byte setters: r0 taken AND 3, the low byte of r1, ten objects.
        {"layer byte +5 of layer 2",
         0x08012D20,
         true,
         {6, 0x1FF, 0, 0},
         objects(),
         0x08000801,
         layer_bytes(2, 5, 0xFF),
         {{1, 0x1FF}, {4, kLayers + 0x400 + 0x20 * 9}}},
        {"layer byte +6 of layer 0",
         0x08012D48,
         true,
         {4, 8, 0, 0},
         objects(),
         0x08000801,
         layer_bytes(0, 6, 8),
         {}},
        // Byte translation.
        {"count 0 touches nothing",
         0x0800F9CC,
         true,
         {kRec, 0, 0, 0},
         bytes_at(kRec, {1, 2}),
         0x08000801,
         bytes_at(kRec, {1, 2}),
         {}},
        {"count 1",
         0x0800F9CC,
         true,
         {kRec, 1, 0, 0},
         bytes_at(kRec, {1, 2}),
         0x08000801,
         bytes_at(kRec, {4, 2}),
         {}},
        {"fixed points and no chaining",
         0x0800F9CC,
         true,
         {kRec, 5, 0, 0},
         bytes_at(kRec, {0x10, 0x0A, 0x13, 0xFE, 0xFF, 0x77}),
         0x08000801,
         bytes_at(kRec, {0x10, 0x0D, 0x13, 0x01, 0x02, 0x77}),
         {}},
        // Control halfword bits 9-11 (keep mask 0xF1FF).
        {"all ones",
         0x080108C4,
         true,
         {0xFFFF, 0, 0, 0},
         view(0x1F00),
         0xFFFF,
         {{kRec + 20, 0x1F00, 2}},
         {{2, 0x0E00}, {4, kRec}}},
        {"clear the field",
         0x080108C4,
         true,
         {0, 0, 0, 0},
         view(0xFFFF),
         0,
         {{kRec + 20, 0xF1FF, 2}},
         {{1, 0xFFFF}}},
        {"bit 10 only",
         0x080108C4,
         true,
         {0x0400, 0, 0, 0},
         view(0x1234),
         0x0400,
         {{kRec + 20, 0x1434, 2}},
         {}},
        // Run from a RAM copy: 18 bytes asked, four words copied by DMA; the
        // copy sees the word count and the register block, which is put back
        // in r3; r4 holds what the allocator left there.
        {"routine run from a RAM copy",
         0x0800D304,
         true,
         {0, 0, 0, 0},
         {},
         0x08000801,
         {{0x02001020, 0x040004D4, 4},
          {0x02001000, 0xE1A07405, 4},
          {0x0200100C, 0xE12FFF1E, 4},
          {0x02001010, 0, 4}},
         {{3, 0x040000D4}, {4, 0x02001000}, {7, 0x040004D4}, {5, 0x66660000}, {6, 0x77770000}}},
        // Byte-stream routine (ARM): its cases run on the miss path.
        {"byte stream, byte 1 of its word",
         0x08009BB8,
         false,
         {kRec + 1, 0, 0, 0},
         {{kRec, 0x44332211, 4}},
         kRec + 5,
         {},
         {{1, 0x22}, {2, 1}, {3, 0x44332211}, {4, 0xFF}}},
        {"byte stream, byte 3 of its word",
         0x08009BB8,
         false,
         {kRec + 7, 0, 0, 0},
         {{kRec + 4, 0x88776655, 4}},
         kRec + 11,
         {},
         {{1, 0x88}, {2, 3}, {3, 0x88776655}}},
        {"byte stream, aligned",
         0x08009BB8,
         false,
         {kRec, 0, 0, 0},
         {{kRec, 0x44332211, 4}},
         kRec + 4,
         {},
         {{1, 0x11}, {2, 0}}},
        {"byte stream, case 1 of the table",
         0x08009BB8,
         false,
         {kRec, 0, 1, 0},
         {},
         kRec,
         {},
         {{1, 0x11}, {4, 0x10}}},
        {"byte stream, odd offset drops its low bits",
         0x08009BB8,
         false,
         {kRec, 0, 3, 0},
         {},
         kRec,
         {},
         {{1, 0x22}, {4, 0x22}}},
        // Bitmap-to-tile converter (ARM).
        {"two bands of two tiles",
         0x0800A418,
         false,
         {kBitmap, 16, 16, kTiles},
         bitmap(256),
         kBitmap + 16 * 16,
         tiles(16, 16),
         {{3, kTiles + 256}, {1, 16}, {2, 0}}},
        {"width 13 reads rows of 8",
         0x0800A418,
         false,
         {kBitmap, 13, 8, kTiles},
         bitmap(64),
         kBitmap + 64,
         tiles(8, 8),
         {{3, kTiles + 64}, {1, 8}}},
        {"partial band dropped",
         0x0800A418,
         false,
         {kBitmap, 16, 12, kTiles},
         bitmap(256),
         kBitmap + 16 * 8,
         tiles(16, 8),
         {{3, kTiles + 128}}},
        {"width below 8 returns at once",
         0x0800A418,
         false,
         {kBitmap, 7, 16, kTiles},
         bitmap(16),
         kBitmap,
         {{kTiles, 0, 4}},
         {{3, kTiles}, {2, 16}}},
        {"height below 8 returns at once",
         0x0800A418,
         false,
         {kBitmap, 16, 5, kTiles},
         bitmap(16),
         kBitmap,
         {{kTiles, 0, 4}},
         {{3, kTiles}, {1, 16}, {2, 0}}},
        // The ARM veneers pass r0-r3 on and leave their target in r4.
        {"angle veneer", 0x0800A958, false, {7, 8, 9, 10}, {}, 1, {}, {{4, 0x0800C87D}, {1, 8}}},
        {"root veneer",
         0x0800A960,
         false,
         {kRec, 0x55, 0, 0},
         {},
         0x08000801,
         rec_words({{108, 0x55}}),
         {{4, 0x0800EA55}}},
        {"ratio veneer",
         0x0800A968,
         false,
         {0x0200, 0, 0, 0},
         view(0),
         0x0200,
         {{kRec + 20, 0x0200, 2}},
         {{4, kRec}}},
    };
    return kCases;
}

// Writes in list order with the bus access that fits each size, so a later word wins where two
// overlap. A size other than 1, 2 or 4 writes nothing.
void write_all(gba::GbaBus& bus, const std::vector<Word>& words) {
    for (const Word& w : words) {
        if (w.size == 1) bus.write8(w.addr, uint8_t(w.value));
        if (w.size == 2) bus.write16(w.addr, uint16_t(w.value));
        if (w.size == 4) bus.write32(w.addr, w.value);
    }
}

// Reads a cell back with the width it was described with; a size that is neither 1 nor 2 is read
// as a word.
uint32_t read_sized(gba::GbaBus& bus, const Word& w) {
    if (w.size == 1) return bus.read8(w.addr);
    if (w.size == 2) return bus.read16(w.addr);
    return bus.read32(w.addr);
}

// Runs a guest call in two ways: natively on the fixture's machine, and through reference() on an
// interpreter with a separate bus. Both take their starting registers from caller_state, which
// writes the global g_cpu. A test must therefore finish reference() first and call caller_state
// again before it dispatches, or the native run would start from the wrong state.
class EngineRoutines : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        // A failed read leaves the image empty, so the size check in SetUp reports it for each
        // test instead of running on a partial image.
        if (!read_file(std::string(QM_GUEST_DIR) + "/" + QM_MODULE_IMAGE, &rom_, &error)) rom_.clear();
    }

    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no routine runs without
        // a complete image.
        ASSERT_EQ(rom_.size(), kRomSize) << "the synthetic image was not built";
        start_native_machine(bus_, ppu_, rom_);
    }

    void TearDown() override { stop_native_machine(); }

    // Sets the whole register file so that both engines start alike.
    static void caller_state(const Case& c) {
        std::memset(&g_cpu, 0, sizeof g_cpu);
        // Each register gets a pattern of its own, from 0x11110000 for r0 to 0xDDDD0000 for r12. A
        // value that ends up in the wrong register, or a saved register that is not restored, can
        // be recognised by its digits.
        for (uint32_t i = 0; i < 13; ++i) g_cpu.R[i] = 0x11110000u * (i + 1);
        for (int i = 0; i < 4; ++i) g_cpu.R[i] = c.r[i];
        g_cpu.R[13] = 0x03007E00;
        // Bit 0 makes a return through bx go back in Thumb state, also from the ARM routines. It
        // is not part of r15 afterwards, which is why the checks compare with kReturnPoint alone.
        g_cpu.R[14] = kReturnPoint | 1u;
        g_cpu.cpsr = kModeSys | (c.thumb ? kThumbBit : 0);
    }

    // The outcome of an interpreted call. It owns its bus and ppu because the tests still read the
    // memory after the run. Both are on the heap, so the raw pointers stored in the bus stay valid
    // when the struct is moved to the caller.
    struct Reference {
        // One entry for each executed instruction, holding the state before it ran. The state
        // after the last one is only in end. The list stays empty when the caller passes
        // keep_steps = false.
        std::vector<RuntimeInsnFingerprint> steps;
        armv4t::CPUState end{};
        uint64_t cycles = 0;
        std::unique_ptr<gba::GbaBus> bus;
        std::unique_ptr<gba::GbaPpu> ppu;
    };

    // The same call on the reference interpreter over a bus of its own.
    Reference reference(const Case& c, const std::function<void(gba::GbaBus&)>& fill = {},
                        int max_steps = 2000, bool keep_steps = true) const {
        Reference ref;
        ref.bus = std::make_unique<gba::GbaBus>();
        ref.ppu = std::make_unique<gba::GbaPpu>();
        gba::GbaBus& bus = *ref.bus;
        // The bus keeps raw pointers to the ppu and to itself, so neither object may move from
        // here on.
        bus.io.ppu = ref.ppu.get();
        bus.io.bus = &bus;
        attach_rom(bus, rom_);
        write_all(bus, c.memory);
        // Runs after the case's own words, so it wins where both write the same address.
        if (fill) fill(bus);
        // This overwrites g_cpu, and state_from_cpu then copies it into the interpreter's state.
        // Whatever a test had put in g_cpu before is lost.
        caller_state(c);
        armv4t::CPUState& st = ref.end;
        st = state_from_cpu(c.entry, c.thumb);
        // The step limit keeps a routine that never returns from hanging the test. In that case
        // r15 is not kReturnPoint at the end, which the tests assert right after the call.
        for (int n = 0; n < max_steps && st.r[15] != kReturnPoint; ++n) {
            if (keep_steps) {
                // Taken before the instruction runs, so the cycle count in it covers the earlier
                // instructions only. The yield test depends on this when it compares a stopped
                // native run with steps[at].
                ref.steps.push_back(fingerprint_of(st, ref.cycles));
            }
            const uint32_t cyc = interpret_one(st, bus);
            // The machine charges the bus cycles a DMA takes to the
            // instruction that started it.
            ref.cycles += cyc + bus.io.dma_steal;
            // Cleared once it has been counted, or the next instruction would be charged for the
            // same transfer again.
            bus.io.dma_steal = 0;
        }
        return ref;
    }

    // The instruction ring's records, read back through its file form.
    static std::vector<RuntimeInsnFingerprint> recorded() { return recorded_fingerprints("engine"); }

    static std::vector<uint8_t> rom_;
    std::unique_ptr<gba::GbaBus> bus_;
    std::unique_ptr<gba::GbaPpu> ppu_;
};

std::vector<uint8_t> EngineRoutines::rom_;

// Each case runs first on the interpreter and then natively on the one machine the test has. The
// two are compared instruction by instruction, then by end state and memory. The documented values
// are checked on both sides, because agreement alone would not show that the result is right.
TEST_F(EngineRoutines, AgreeWithTheInterpreterAndTheirEdgeCases) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Reference ref = reference(c);
        ASSERT_EQ(ref.end.r[15], kReturnPoint);
        EXPECT_EQ(ref.end.r[0], c.want_r0);
        // The entry needs a row of its own in the generated tables. Without this check a missing
        // row could go unnoticed, since the miss path may give the same results.
        ASSERT_EQ(runtime_has_static_entry(c.entry, c.thumb ? 1 : 0), 1);

        write_all(*bus_, c.memory);
        // The ring has to hold this call's instructions and nothing else, or the size comparison
        // below fails. So it is reset before each case, and tracing is on only around the
        // dispatch.
        runtime_fp_reset();
        g_runtime_insn_trace = 1;
        caller_state(c);
        // The call stack starts empty and receives just the harness's return point. A depth of 0
        // after the run then shows that the return was matched and that nested calls left nothing
        // behind.
        runtime_call_stack_restore(nullptr, 0);
        runtime_call_push_return(kReturnPoint);
        // The counter runs on from case to case, so cycles are compared as differences from this
        // value.
        const uint64_t start = g_runtime_cycles;
        // Must come after caller_state, which clears r15 along with the rest. The address carries
        // no Thumb bit; the state comes from cpsr.
        g_cpu.R[15] = c.entry;
        runtime_dispatch(c.entry);
        g_runtime_insn_trace = 0;

        const std::vector<RuntimeInsnFingerprint> got = recorded();
        // The lengths must agree before the entries are compared pairwise, so a differing count
        // ends the test here.
        ASSERT_EQ(got.size(), ref.steps.size());
        ASSERT_NO_FATAL_FAILURE(expect_steps_match(got, ref.steps, start));
        EXPECT_EQ(g_cpu.R[15], kReturnPoint);
        EXPECT_EQ(g_cpu.R[0], c.want_r0);
        for (int r = 0; r < 15; ++r) EXPECT_EQ(g_cpu.R[r], ref.end.r[r]) << "r" << r;
        for (const auto& [reg, value] : c.want_regs) EXPECT_EQ(g_cpu.R[reg], value) << "r" << reg;
        // With the default mask of 0 this compares 0 with 0 and passes. The "place" case uses
        // 0xE0000000, so N, Z and C are checked and Z alone has to be set, while V is left open.
        EXPECT_EQ(g_cpu.cpsr & c.flags_mask, c.flags) << "flags";
        EXPECT_EQ(g_runtime_cycles - start, ref.cycles);
        EXPECT_EQ(runtime_call_stack_depth(), 0u);
        for (const Word& w : c.want) {
            EXPECT_EQ(read_sized(*bus_, w), w.value) << std::hex << w.addr;
            EXPECT_EQ(read_sized(*ref.bus, w), w.value) << std::hex << w.addr << " (interpreter)";
        }
        // Whatever the routine left in the records' neighbourhood, both agree.
        for (uint32_t a = 0x02000000; a < 0x02002000; a += 4) {
            // Covers the first 8 KiB of EWRAM, where the cases keep their records, layers, bitmap
            // and tiles. It stops at the first difference so that one wrong block does not print
            // thousands of failures.
            ASSERT_EQ(bus_->read32(a), ref.bus->read32(a)) << std::hex << a;
        }
        // The machine is shared by all cases, while each reference gets a new bus. Without this,
        // leftovers from one case would break the next comparison and the cells that are expected
        // to be still 0.
        std::memset(bus_->ewram, 0, 0x2000);
    }
}

// A yield at a pc inside a fragment leaves the state where the interpreter
// has it there; that pc has no row, so resuming goes through the miss path
// and ends as the uninterrupted call does.
TEST_F(EngineRoutines, YieldInsideAFragmentResumesThroughTheMissPath) {
    // Each pair names an entry of cases() and a pc inside its routine. The pc has to be one that
    // the reference reaches and that is not an entry in the tables; both conditions are asserted
    // below.
    const struct {
        const char* name;
        uint32_t yield_at;
    } kYields[] = {{"cleared, spatial", 0x0800CAA8},
                   {"place", 0x0800D13C},
                   {"same centre, radius sum 1", 0x0800EBC0},
                   {"fixed points and no chaining", 0x0800F9E4},
                   {"bit 10 only", 0x080108D0},
                   {"dz 1 is inside", 0x0800BFD6},
                   {"routine run from a RAM copy", 0x0800D312},
                   {"two bands of two tiles", 0x0800A450}};
    for (const auto& y : kYields) {
        const Case* found = nullptr;
        for (const Case& k : cases()) {
            // There is no early exit, so with two cases of the same name the later one would be
            // used.
            if (std::string(k.name) == y.name) found = &k;
        }
        ASSERT_NE(found, nullptr) << y.name;
        const Case& c = *found;
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(y.yield_at));
        const Reference ref = reference(c);
        // Index of the first time the reference stands at the yield pc. For a pc in a loop this is
        // the first pass, which is where the native run has to stop too.
        size_t at = 0;
        while (at < ref.steps.size() && ref.steps[at].pc != y.yield_at) ++at;
        ASSERT_LT(at, ref.steps.size()) << "the reference never reaches the yield pc";
        // Asks for both ARM and Thumb rows: a sum of 0 means that neither exists, so the second
        // dispatch cannot start in a fragment at this pc.
        ASSERT_EQ(runtime_has_static_entry(y.yield_at, 0) + runtime_has_static_entry(y.yield_at, 1), 0);

        write_all(*bus_, c.memory);
        caller_state(c);
        runtime_call_stack_restore(nullptr, 0);
        runtime_call_push_return(kReturnPoint);
        const uint64_t start = g_runtime_cycles;
        // Set before the dispatch, which is expected to come back with r15 at this pc and the
        // instruction there not yet executed. That is the moment steps[at] describes.
        g_runtime_break_pc = y.yield_at;
        g_cpu.R[15] = c.entry;
        runtime_dispatch(c.entry);
        EXPECT_EQ(g_cpu.R[15], y.yield_at);
        for (int r = 0; r < 15; ++r) EXPECT_EQ(g_cpu.R[r], ref.steps[at].r[r]) << "r" << r;
        // Here the whole of cpsr is compared, with the mode and Thumb bits, because resuming
        // depends on them.
        EXPECT_EQ(g_cpu.cpsr, ref.steps[at].cpsr);
        EXPECT_EQ(g_runtime_cycles - start, ref.steps[at].cycles);

        // The break has to be lifted first, or the resumed run could stop at the same pc again.
        g_runtime_break_pc = 0;
        // Registers, memory and the call stack are left as the yield left them. The return point
        // pushed before the first dispatch is the one this second half returns through.
        runtime_dispatch(y.yield_at);
        EXPECT_EQ(g_cpu.R[15], kReturnPoint);
        for (int r = 0; r < 15; ++r) EXPECT_EQ(g_cpu.R[r], ref.end.r[r]) << "r" << r;
        // start was taken before the first dispatch, so the difference covers both halves and has
        // to equal the uninterrupted run.
        EXPECT_EQ(g_runtime_cycles - start, ref.cycles);
        EXPECT_EQ(runtime_call_stack_depth(), 0u);
        for (const Word& w : c.want) EXPECT_EQ(read_sized(*bus_, w), w.value) << std::hex << w.addr;
        std::memset(bus_->ewram, 0, 0x2000);
    }
}

// The affine tile-plane renderer draws a whole 240 x 160 picture: 160
// lines of 30 passes. The native run ends with the interpreter's registers,
// status and cycles, and both pictures equal one computed here from the
// sampling rules: front cell 0 or front pixel 0 takes the back plane,
// coordinates wrap at 512 pixels, output in 8 x 8 tiles.
namespace plane {
constexpr uint32_t kBackTiles = 0x02000000;
// The renderer receives only the front addresses, in r2 and r3. The back tiles lie 0x4000 below
// the front tiles and the back map 0x1000 below the front map, and model() uses the same
// distances, so these gaps have to be kept.
constexpr uint32_t kFrontTiles = kBackTiles + 0x4000;
constexpr uint32_t kBackMap = 0x02008000;
constexpr uint32_t kFrontMap = kBackMap + 0x1000;
// 160 records of 32 bytes, one for each line, ending at 0x0200B400 and so below the picture.
constexpr uint32_t kRecords = 0x0200A000;
constexpr uint32_t kPicture = 0x02010000;
constexpr uint32_t kPictureBytes = 38400;

// Builds the input once and serves single bytes of it. fill() and model() both read from here, so
// the expected picture is computed from exactly what the routine is given. Addresses must lie in
// the 64 KiB from kBackTiles; the part after the records is zero.
uint8_t byte_at(uint32_t addr) {
    static std::vector<uint8_t> mem;
    if (mem.empty()) {
        mem.assign(0x10000, 0);
        for (uint32_t i = 0; i < 0x4000; ++i) {
            mem[i] = uint8_t((i * 13 + 7) % 251);                     // back tiles, 0 included
            mem[0x4000 + i] = (i % 9 == 0) ? 0 : uint8_t(i * 5 + 1);  // front tiles, some pixels 0
        }
        for (uint32_t i = 0; i < 0x1000; ++i) {
            // A cell can have any byte value: 256 tiles of 64 bytes fill the 0x4000 bytes of a
            // tile area exactly.
            mem[0x8000 + i] = uint8_t(i * 7 + 3);                      // back map
            mem[0x9000 + i] = (i % 5 == 0) ? 0 : uint8_t(i * 11 + 1);  // front map, some cells 0
        }
        for (uint32_t line = 0; line < 160; ++line) {
            const uint32_t at = 0xA000 + 32 * line;
            const int16_t pa = int16_t(0x100 + (line % 3) * 0x40 - (line % 7 == 0 ? 0x300 : 0));
            const int16_t pc = int16_t((int(line % 5) - 2) * 0x20);
            const uint32_t x = line * 0x1234u - 0x8000u;  // negative for line 0
            const uint32_t y = line * 0x300u + 0x1F000u;  // crosses 512 pixels
            // The upper halves of the first two words hold other bits on purpose: a renderer that
            // used more than the low 16 bits would step wrongly. The last four words are not used
            // by model().
            const uint32_t words[8] = {
                uint16_t(pa) | 0xABCD0000u, uint16_t(pc) | 0x12340000u, x, y, 1, 2, 3, 4};
            std::memcpy(&mem[at], words, sizeof words);
        }
    }
    return mem[addr - kBackTiles];
}

void fill(gba::GbaBus& bus) {
    for (uint32_t a = kBackTiles; a < kRecords + 160 * 32; ++a) bus.ewram[a - 0x02000000] = byte_at(a);
    // The picture starts with a filler value, so pixels left undrawn do not pass as zeros. The
    // memory after it is not filled, which the last check of the test uses.
    std::memset(&bus.ewram[kPicture - 0x02000000], 0xEE, kPictureBytes);
}

// Computes the picture from the sampling rules alone, independent of how the routine orders its
// work.
std::vector<uint8_t> model() {
    std::vector<uint8_t> out(kPictureBytes);
    auto word = [](uint32_t a) {
        return uint32_t(byte_at(a)) | uint32_t(byte_at(a + 1)) << 8 | uint32_t(byte_at(a + 2)) << 16 |
               uint32_t(byte_at(a + 3)) << 24;
    };
    for (uint32_t line = 0; line < 160; ++line) {
        const uint32_t rec = kRecords + 32 * line;
        // The cast to 16 bits drops the upper halves and restores the sign of the step.
        const int32_t pa = int16_t(word(rec)), pc = int16_t(word(rec + 4));
        uint32_t sx = word(rec + 8) << 15, sy = word(rec + 12) << 15;
        for (uint32_t p = 0; p < 240; ++p) {
            // The top six bits of each coordinate select one of 64 x 64 cells; the next three are
            // the pixel inside the cell. g is the address of that pixel in tile 0, so adding 64 *
            // n moves to tile n.
            const uint32_t a = kFrontMap + (sx >> 26) + 64 * (sy >> 26);
            const uint32_t g = kFrontTiles + ((sy >> 20) & 0x38) + ((sx << 6) >> 29);
            uint32_t n = byte_at(a);
            if (n != 0) n = byte_at(g + 64 * n);
            // Reached for an empty front cell as well as for a front pixel of 0. The back pixel is
            // final, even when it is 0 itself.
            if (n == 0) n = byte_at(g - 0x4000 + 64 * byte_at(a - 0x1000));
            out[(line / 8) * 1920 + (p / 8) * 64 + (line % 8) * 8 + p % 8] = uint8_t(n);
            // Done in unsigned arithmetic, so a negative step wraps modulo 2^32 and matches the
            // wrap of the coordinate.
            sx += uint32_t(pa) << 15;
            sy += uint32_t(pc) << 15;
        }
    }
    return out;
}
}  // namespace plane

TEST_F(EngineRoutines, AffineRendererDrawsThePictureLikeTheInterpreter) {
    // Only the entry, the state and r0-r3 matter here. The memory comes from plane::fill, and the
    // expected values are checked one by one below.
    const Case c{"renderer", 0x08009E7C,
                 false,      {plane::kRecords, plane::kPicture, plane::kFrontTiles, plane::kFrontMap},
                 {},         plane::kRecords + 5120,
                 {},         {}};
    ASSERT_EQ(runtime_has_static_entry(c.entry, 0), 1);
    // Steps are not kept, since a whole picture runs through a great many instructions. This test
    // compares the end state, the cycles and the pictures instead.
    const Reference ref = reference(c, plane::fill, 2000000, false);
    ASSERT_EQ(ref.end.r[15], kReturnPoint);

    plane::fill(*bus_);
    caller_state(c);
    runtime_call_stack_restore(nullptr, 0);
    runtime_call_push_return(kReturnPoint);
    const uint64_t start = g_runtime_cycles;
    g_cpu.R[15] = c.entry;
    // A whole picture spans several frames: they are presented in place, as
    // the session does, so the run goes through to the return.
    int frames = 0;
    runtime_set_frame_present_hook([&frames] {
        ++frames;
        return false;
    });
    runtime_dispatch(c.entry);
    // The hook refers to the local counter, so it is removed before that goes out of scope.
    runtime_set_frame_present_hook({});
    EXPECT_GT(frames, 2);
    EXPECT_EQ(g_cpu.R[15], kReturnPoint);
    for (int r = 0; r < 15; ++r) EXPECT_EQ(g_cpu.R[r], ref.end.r[r]) << "r" << r;
    // The interpreter keeps the status in separate fields, which have to be packed before they can
    // be compared with the native word.
    EXPECT_EQ(g_cpu.cpsr, armv4t::cpsr_pack(ref.end.cpsr));
    EXPECT_EQ(g_runtime_cycles - start, ref.cycles);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    // r0 and r1 have moved over the records and the picture; r2, r3, r5-r11
    // and lr are the caller's.
    EXPECT_EQ(g_cpu.R[0], plane::kRecords + 5120);
    EXPECT_EQ(g_cpu.R[1], plane::kPicture + plane::kPictureBytes);
    EXPECT_EQ(g_cpu.R[2], plane::kFrontTiles);
    EXPECT_EQ(g_cpu.R[3], plane::kFrontMap);
    for (int r = 5; r < 12; ++r) EXPECT_EQ(g_cpu.R[r], 0x11110000u * (r + 1)) << "r" << r;
    EXPECT_EQ(g_cpu.R[14], kReturnPoint | 1u);

    const std::vector<uint8_t> want = plane::model();
    const uint8_t* native = &bus_->ewram[plane::kPicture - 0x02000000];
    const uint8_t* interp = &ref.bus->ewram[plane::kPicture - 0x02000000];
    // Differences are counted, not asserted byte by byte, so a wrong picture gives one number for
    // each engine.
    size_t native_diff = 0, interp_diff = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        native_diff += native[i] != want[i];
        interp_diff += interp[i] != want[i];
    }
    EXPECT_EQ(native_diff, 0u);
    EXPECT_EQ(interp_diff, 0u);
    // The picture uses both planes and both front-pixel cases.
    size_t back = 0;
    for (uint8_t v : want) back += v % 5 != 1;
    EXPECT_GT(back, 0u);
    EXPECT_EQ(bus_->ewram[plane::kPicture + plane::kPictureBytes - 0x02000000], 0u)
        << "nothing past the picture";
}

// The map-cell interleaver: 16,384 cells through two fragments that branch
// to each other (each pass a nested native call, as the translation does
// for a loop across fragments), then 4,096 passes of the byte merge inside
// one fragment. Run on a thread with a large stack, since the first loop's
// depth grows with the cell count when the calls are not turned into jumps.
namespace cells {
// The map has 0x4000 halfwords, the two planes 0x4000 bytes each, and the output 4 bytes for each
// cell. The three areas follow each other without a gap, so none can grow without moving the next.
constexpr uint32_t kMap = 0x02000000;
constexpr uint32_t kPlanes = 0x02008000;
constexpr uint32_t kOut = 0x02010000;

// The remainder for ordinary cells is at most 0xFFE, so only multiples of 3 can look like markers.
// The upper four bits of a marker vary: cell 3 is 0x5FFF.
uint16_t map_at(uint32_t i) {
    // Every third cell is a marker (low 12 bits all set): 5,462 markers, so
    // the numbering reaches its end.
    return i % 3 == 0 ? uint16_t(((i * 7) << 12) | 0xFFF) : uint16_t((i * 0x9E37) % 0xFFF);
}
// The added i >> 8 makes one 256-byte block differ from the next. For the same cell the second
// plane's byte is 64 higher than the first's, so swapped planes would be noticed.
uint8_t plane_at(uint32_t i) {
    return uint8_t(i * 31 + (i >> 8));
}

void fill(gba::GbaBus& bus) {
    for (uint32_t i = 0; i < 0x4000; ++i) {
        const uint16_t h = map_at(i);
        bus.ewram[kMap - 0x02000000 + 2 * i] = uint8_t(h);
        bus.ewram[kMap - 0x02000000 + 2 * i + 1] = uint8_t(h >> 8);
    }
    for (uint32_t i = 0; i < 0x8000; ++i) bus.ewram[kPlanes - 0x02000000 + i] = plane_at(i);
    std::memset(&bus.ewram[kOut - 0x02000000], 0xEE, 0x10000);
}

// Each cell becomes four bytes: the halfword, low byte first, then its byte from the first plane
// and its byte from the second.
std::vector<uint8_t> model() {
    std::vector<uint8_t> out(0x10000);
    uint32_t k = 0;
    for (uint32_t i = 0; i < 0x4000; ++i) {
        uint16_t h = map_at(i);
        if ((h & 0xFFF) == 0xFFF) {
            // A marker keeps its upper four bits and takes the running number in the lower twelve,
            // so cell 3 changes from 0x5FFF to 0x5001. The number stops at 0xFFF; without the
            // limit, marker 4,096 would run into the upper bits.
            h = uint16_t((h & 0xF000) | std::min<uint32_t>(k, 0xFFF));
            ++k;
        }
        out[4 * i] = uint8_t(h);
        out[4 * i + 1] = uint8_t(h >> 8);
        out[4 * i + 2] = plane_at(i);
        out[4 * i + 3] = plane_at(0x4000 + i);
    }
    return out;
}

// Runs f on a thread with a 256 MiB stack and waits for it.
void on_big_stack(const std::function<void()>& f) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, size_t(256) << 20);
    pthread_t thread;
    // Captures nothing, so that it converts to the plain function pointer pthread_create takes.
    // The function itself travels through the argument.
    auto body = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&f)), 0);
    // f is passed by address, so it must outlive the thread; waiting here ensures that. It also
    // means that the caller's checks see everything the run wrote.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}
}  // namespace cells

TEST_F(EngineRoutines, MapCellInterleaverNumbersMarkersAndMergesPlanes) {
    const Case c{
        "interleaver", 0x0800A37C, false, {cells::kMap, cells::kOut, cells::kPlanes, 0}, {}, 0, {}, {}};
    ASSERT_EQ(runtime_has_static_entry(c.entry, 0), 1);
    // The interpreter handles one instruction per loop pass and does not nest, so it needs no
    // large stack.
    const Reference ref = reference(c, cells::fill, 1000000, false);
    ASSERT_EQ(ref.end.r[15], kReturnPoint);

    cells::fill(*bus_);
    caller_state(c);
    runtime_call_stack_restore(nullptr, 0);
    runtime_call_push_return(kReturnPoint);
    const uint64_t start = g_runtime_cycles;
    g_cpu.R[15] = c.entry;
    runtime_set_frame_present_hook([] { return false; });
    // Only the dispatch moves to the other thread. The machine is prepared before it and checked
    // after it on the test's own thread.
    cells::on_big_stack([&] { runtime_dispatch(c.entry); });
    runtime_set_frame_present_hook({});
    EXPECT_EQ(g_cpu.R[15], kReturnPoint);
    for (int r = 0; r < 15; ++r) EXPECT_EQ(g_cpu.R[r], ref.end.r[r]) << "r" << r;
    EXPECT_EQ(g_cpu.cpsr, armv4t::cpsr_pack(ref.end.cpsr));
    EXPECT_EQ(g_runtime_cycles - start, ref.cycles);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    for (int r = 5; r < 9; ++r) EXPECT_EQ(g_cpu.R[r], 0x11110000u * (r + 1)) << "r" << r;

    const std::vector<uint8_t> want = cells::model();
    const uint8_t* native = &bus_->ewram[cells::kOut - 0x02000000];
    const uint8_t* interp = &ref.bus->ewram[cells::kOut - 0x02000000];
    EXPECT_EQ(std::memcmp(native, want.data(), want.size()), 0);
    EXPECT_EQ(std::memcmp(interp, want.data(), want.size()), 0);
    // Marker 0 and 4,094 numbered, 4,095 and later at the end mark.
    EXPECT_EQ(native[0] | (native[1] << 8), ((0u << 12) | 0u));
    // Marker k is cell 3k, and a cell takes 4 bytes, hence the index 4 * 3 * k. Marker 4,094 is
    // the last whose number differs from the end mark.
    EXPECT_EQ((native[4 * 3 * 4094] | (native[4 * 3 * 4094 + 1] << 8)) & 0xFFF, 4094u);
    EXPECT_EQ((native[4 * 3 * 4095] | (native[4 * 3 * 4095 + 1] << 8)) & 0xFFF, 0xFFFu);
    EXPECT_EQ((native[4 * 3 * 5000] | (native[4 * 3 * 5000 + 1] << 8)) & 0xFFF, 0xFFFu);
}

// The ground-plane line builder: a full rebuild on a new view angle and the
// two reuse forms on the cached one, each against the interpreter step by
// step and against the formulas for every line. The routine table's
// routines are stand-ins that run on the miss path.
namespace ground {
constexpr uint32_t kA = 0x02000200, kB = 0x02000400;
constexpr uint32_t kCache = 0x02000100, kK = 0x02000104, kFlag = 0x02000108;
constexpr uint32_t kDepth = 0x02002000, kAffine = 0x02003000;

// A 16.16 product taken through 64 bits, keeping the low 32 bits after the shift. It rounds down,
// not toward zero: 0x8000 times -1 gives -1.
int32_t m16(int32_t a, int32_t b) {
    return int32_t(uint64_t(int64_t(a) * int64_t(b)) >> 16);
}
// Divides by 256, 4 or 2 and rounds toward zero by adding n - 1 to negative values first: q(-65,
// 4) is -62 >> 2 = -16. Any other n would be shifted as if it were 2, so only these three are
// valid.
int32_t q(int32_t v, int n) {
    return v < 0 ? (v + n - 1) >> (n == 256 ? 8 : n == 4 ? 2 : 1) : v >> (n == 256 ? 8 : n == 4 ? 2 : 1);
}
int32_t sx16(int32_t v) {
    return int16_t(uint16_t(v));
}

// The inputs of one run. cache decides the path: the tables are reused when it equals theta() and
// rebuilt otherwise.
struct Setup {
    int32_t ax, az, bx, bz;
    uint32_t cache, k, flag;
};

// The angle that the run is expected to work with. The added 0x12340000 has no low bits, so the
// mask removes it; it only shows that the upper half is ignored. For the positions in the test, dx
// is -0x10001 and dz 0xCF135, which gives 0xF132.
uint32_t theta(const Setup& u) {
    const int32_t dx = (u.bx - u.ax) >> 4, dz = (u.bz - u.az) >> 4;
    return (uint32_t(3 * dx) + uint32_t(dz) + 0x12340000u) & 0xFFFF;
}

int32_t depth_word(uint32_t line, int w) {
    switch (w) {
        case 0:
            return int32_t(0x8000 + 0x900 * line);  // lambda
        case 1:
            return int32_t(0x40000 + 0x3000 * line);  // mu
        case 2:
            return int32_t(0x123456 - 0x2345 * line);  // stored xr
        case 3:
            return int32_t(-0x54321 + 0x1111 * line);  // stored zr
        default:
            return int32_t(uint16_t(0x80 - 3 * line) | uint32_t(uint16_t(-0x41 + 5 * line)) << 16);
    }
}

void fill(gba::GbaBus& bus, const Setup& u) {
    auto put = [&](uint32_t a, uint32_t v) { std::memcpy(&bus.ewram[a - 0x02000000], &v, 4); };
    put(kA, uint32_t(u.ax));
    put(kA + 8, uint32_t(u.az));
    put(kB, uint32_t(u.bx));
    put(kB + 8, uint32_t(u.bz));
    put(kCache, u.cache);
    put(kK, u.k);
    put(kFlag, u.flag);
    for (uint32_t i = 0; i < 160; ++i) {
        for (int w = 0; w < 5; ++w) put(kDepth + 20 * i + 4 * w, uint32_t(depth_word(i, w)));
        // Each affine word starts with a distinct value under an upper half of 0xA5A5, so it can
        // be seen which halves the routine leaves alone.
        for (uint32_t w = 0; w < 8; ++w) put(kAffine + 32 * i + 4 * w, 0xA5A50000u + 8 * i + w);
    }
}

// The depth and affine tables the formulas give.
std::vector<uint32_t> model(const Setup& u) {
    // tables() reads the same order back, so the two vectors can be compared directly.
    std::vector<uint32_t> out;  // 160 x (5 depth words, 8 affine words)
    const uint32_t th = theta(u);
    const int32_t l1 = m16(0x8000, u.bx), l0 = m16(0x8000, u.bz);
    // A cache of 0xFFFFFFFF can never match, because theta() is at most 0xFFFF; the test uses it
    // to force a rebuild.
    const bool reuse = u.cache == th;
    const int32_t s = int32_t((th - 0x8000) << 1), c = int32_t(0x10000 - th);
    for (uint32_t i = 0; i < 160; ++i) {
        int32_t d[5];
        for (int w = 0; w < 5; ++w) d[w] = depth_word(i, w);
        uint32_t r[8];
        for (uint32_t w = 0; w < 8; ++w) r[w] = 0xA5A50000u + 8 * i + w;
        int32_t pa, pc, x, y;
        if (!reuse) {
            pa = -q(m16(c, d[0]), 256);
            pc = q(m16(s, d[0]), 256);
            // The offset uses pa after rounding, scaled up again by 256, and not the exact
            // product. Sums are formed unsigned, so they wrap as 32-bit registers do.
            const int32_t xr =
                -int32_t(uint32_t(m16(d[1], -s)) + uint32_t(int32_t(u.k)) * uint32_t(sx16(pa) * 256));
            const int32_t zr =
                int32_t(uint32_t(m16(d[1], c)) + uint32_t(-int32_t(u.k)) * uint32_t(sx16(pc) * 256));
            // A rebuild stores its results in the depth table, where a later call with the same
            // angle finds them. Words 0 and 1 stay as they were.
            d[2] = xr;
            d[3] = zr;
            d[4] = int32_t(uint16_t(pa) | uint32_t(uint16_t(pc)) << 16);
            x = int32_t(uint32_t(xr) + uint32_t(l1)) >> 8;
            y = int32_t(uint32_t(zr) + uint32_t(l0)) >> 8;
        } else {
            // On reuse both steps come out of the packed word 4, and k is not used at all. The
            // cached runs therefore pass 999 for it, which would change the result if it were
            // read.
            pa = sx16(d[4]);
            pc = int16_t(uint32_t(d[4]) >> 16);
            x = int32_t(uint32_t(d[2]) + uint32_t(l1)) >> 8;
            y = int32_t(uint32_t(d[3]) + uint32_t(l0)) >> 8;
            if (u.flag & 1) {
                x = q(pc, 4) + x + q(pa, 2);
                y = q(pa, 4) + y + q(pc, 2);
            }
        }
        // Only the low halfword of the first two words is replaced; the upper half has to keep its
        // 0xA5A5.
        r[0] = (r[0] & 0xFFFF0000u) | uint16_t(pa);
        r[1] = (r[1] & 0xFFFF0000u) | uint16_t(pc);
        r[2] = uint32_t(x);
        r[3] = uint32_t(y);
        // The second half of the affine record repeats the first, so its former contents disappear
        // completely, upper halves included.
        for (int w = 0; w < 4; ++w) r[4 + w] = r[w];
        for (int w = 0; w < 5; ++w) out.push_back(uint32_t(d[w]));
        for (int w = 0; w < 8; ++w) out.push_back(r[w]);
    }
    return out;
}

// Reads through the bus and in the order model() uses: five depth words, then eight affine words
// for each line.
std::vector<uint32_t> tables(gba::GbaBus& bus) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < 160; ++i) {
        for (uint32_t w = 0; w < 5; ++w) out.push_back(bus.read32(kDepth + 20 * i + 4 * w));
        for (uint32_t w = 0; w < 8; ++w) out.push_back(bus.read32(kAffine + 32 * i + 4 * w));
    }
    return out;
}
}  // namespace ground

// Three runs on one machine, each with a fill of its own, so a run does not depend on the tables
// or the cache the one before it left.
TEST_F(EngineRoutines, GroundPlaneLineBuilderAgainstTheInterpreterAndTheFormulas) {
    const ground::Setup full{0x00100000, -0x00234567, -1, 0x00ABCDEF, 0xFFFFFFFF, 120, 0};
    // Taken from the same positions, so the cached runs can start with exactly the angle the
    // routine will find.
    const uint32_t th = ground::theta(full);
    const struct {
        const char* name;
        ground::Setup u;
    } kRuns[] = {
        {"new angle: full rebuild, the flag ignored",
         {full.ax, full.az, full.bx, full.bz, 0xFFFFFFFF, 120, 1}},
        {"cached angle, flag clear", {full.ax, full.az, full.bx, full.bz, th, 999, 0}},
        {"cached angle, flag set", {full.ax, full.az, full.bx, full.bz, th, 999, 3}},
    };
    for (const auto& run : kRuns) {
        SCOPED_TRACE(run.name);
        const ground::Setup u = run.u;
        const Case c{"line builder",
                     0x0800A0F8,
                     false,
                     {ground::kA, ground::kB, ground::kDepth, ground::kAffine},
                     {},
                     0,
                     {},
                     {}};
        const Reference ref = reference(
            c, [&](gba::GbaBus& b) { ground::fill(b, u); }, 100000, true);
        ASSERT_EQ(ref.end.r[15], kReturnPoint);

        ground::fill(*bus_, u);
        runtime_fp_reset();
        g_runtime_insn_trace = 1;
        caller_state(c);
        runtime_call_stack_restore(nullptr, 0);
        runtime_call_push_return(kReturnPoint);
        const uint64_t start = g_runtime_cycles;
        g_cpu.R[15] = c.entry;
        runtime_dispatch(c.entry);
        g_runtime_insn_trace = 0;
        const std::vector<RuntimeInsnFingerprint> got = recorded();
        ASSERT_EQ(got.size(), ref.steps.size());
        // Looks for the first instruction that differs and reports only that one, with its pc.
        // r0-r14 are compared as a block; r15 is covered by the pc.
        size_t first_diff = got.size();
        for (size_t i = 0; i < got.size() && first_diff == got.size(); ++i) {
            if (got[i].pc != ref.steps[i].pc || got[i].cpsr != ref.steps[i].cpsr ||
                got[i].cycles - start != ref.steps[i].cycles ||
                std::memcmp(got[i].r, ref.steps[i].r, 15 * sizeof(uint32_t)) != 0)
                first_diff = i;
        }
        EXPECT_EQ(first_diff, got.size()) << "first instruction that differs, at pc "
                                          << (first_diff < got.size() ? ref.steps[first_diff].pc : 0);
        EXPECT_EQ(g_cpu.R[15], kReturnPoint);
        for (int r = 0; r < 15; ++r) EXPECT_EQ(g_cpu.R[r], ref.end.r[r]) << "r" << r;
        EXPECT_EQ(g_runtime_cycles - start, ref.cycles);
        EXPECT_EQ(runtime_call_stack_depth(), 0u);
        for (int r = 5; r < 11; ++r) EXPECT_EQ(g_cpu.R[r], 0x11110000u * (r + 1)) << "r" << r;
        EXPECT_EQ(g_cpu.R[13], 0x03007E00u);

        const std::vector<uint32_t> want = ground::model(u);
        // Both engines are held against the formulas, so a mistake they share would still fail.
        EXPECT_EQ(ground::tables(*bus_), want);
        EXPECT_EQ(ground::tables(*ref.bus), want);
        // Holds for all three runs: the rebuild has to store the new angle, and the reuse runs
        // have to leave the matching one in place.
        EXPECT_EQ(bus_->read32(ground::kCache), th);
    }
}

}  // namespace
