// The status_ui routines whose steps are given instruction by instruction,
// end to end: the project's own assembly of each stands at its address in the
// synthetic image of module_status_ui_image.s, the build recompiles it with
// the rows and facts of module_status_ui_manifest/ and compiles the fragments
// into this test. Each case enters a routine the way a caller's call through
// a register does and runs it against the reference interpreter instruction
// by instruction; the colour scalers' product routine is the image's ARM
// stand-in, reached through the word their literal pool holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "routine_run.h"
#include "runtime/runtime.h"
#include "step_compare.h"

namespace {

using namespace qmtest;

constexpr uint32_t kBack = kReturnPoint | 1u;  // what a pop into r0 leaves there

constexpr uint32_t kScreenWrapper = 0x0801C924, kSlotSetUp = 0x0801C930, kSlotTearDown = 0x0801C954;
constexpr uint32_t kEmptyRoutines[] = {0x0801C9BC, 0x0801C9C0, 0x0801C9C4};
constexpr uint32_t kRecordScaler = 0x0801CBD4, kTripleScaler = 0x0801CC50;
constexpr uint32_t kZeroWrapStep = 0x0801CE48, kThreeStateAdvance = 0x0801CE6C;
constexpr uint32_t kCounterDecrement = 0x0801CE90, kCounterStep = 0x0801CEE0;
constexpr uint32_t kEmptyRoutine = 0x0801CF44;
constexpr uint32_t kFrameLine = 0x0801E41C;
constexpr uint32_t kTenTileRemap = 0x08021A18, kPixelLoop = 0x08021A52, kHalfwordLoop = 0x08021A4A;

// The image's literal words: the colour record's red and blue offsets (green
// is at +0x578 in the code), the kind halfwords' offsets and the counter
// record with its kind 1 and kind 2 counters (kind 0's is at +0x20C).
constexpr uint32_t kRecord = kScratch;
constexpr uint32_t kRed = kRecord + 0x574, kGreen = kRecord + 0x578, kBlue = kRecord + 0x57A;
constexpr uint32_t kTriple = kScratch + 0x100;
constexpr uint32_t kBase = kScratch;
constexpr uint32_t kZeroWrapKind = kBase + 0x10, kThreeStateKind = kBase + 0x20;
constexpr uint32_t kDecrementKind = kBase + 0x30, kStepKind = kBase + 0x40;
constexpr uint32_t kCounters = 0x02000400;
constexpr uint32_t kCounter0 = kCounters + 0x20C, kCounter1 = kCounters + 0x21, kCounter2 = kCounters + 0x22;

constexpr uint32_t kOne = 0x10000;  // 1.0 as a 16.16 scale

// The frame line's work area (its pointer variable is the image's literal
// word), the window record and the release stand-in's record: r0-r3 of its
// last call and its call count.
constexpr uint32_t kMap = kScratch, kMapPointer = 0x02000F80, kWindow = 0x02000E00;
constexpr uint32_t kReleaseArgs = 0x02000F00, kReleaseCalls = kReleaseArgs + 16;

// The image's frame-line literals: the case offset, and the values its case
// fragments and defaults load. Each first and last cell table alternates
// between its two cases (even index: the first); the middle tables name one.
constexpr uint32_t kCaseOffset = 0xFFFFFF00;
enum Place { kFirst, kLast, kMiddle };
uint32_t line_value(bool vertical, Place place, uint32_t cell) {
    static const uint32_t kMax[2][3] = {{17, 18, 6}, {15, 16, 5}};
    static const uint32_t kCases[2][2][2] = {{{0x6666, 0x7777}, {0x8888, 0x9999}},
                                             {{0x1111, 0x2222}, {0x3333, 0x4444}}};
    const uint32_t index = cell + kCaseOffset;
    if (index > kMax[vertical][place]) return vertical ? 0x0AAA : 0x0BBB;
    if (place == kMiddle) return 0x5555;
    return kCases[vertical][place][index & 1];
}

// A frame line from (x0, y0) to (x1, y1) in a window whose origin is (ox,
// oy). `cells` are the map's values along the line from its lower end on
// (a value of 0 takes the default: its index wraps below zero); cells past
// the line's end must keep their values.
struct Line {
    uint32_t ox, oy, x0, y0, x1, y1;
    std::vector<uint32_t> cells;
};
uint32_t cell_at(const Line& l, uint32_t i) {
    const bool vertical = l.x0 == l.x1;
    const uint32_t x = (vertical ? l.x0 : std::min(l.x0, l.x1) + i) + l.ox;
    const uint32_t y = (vertical ? std::min(l.y0, l.y1) + i : l.y0) + l.oy;
    return kMap + 2 * (32 * y + x);
}
RoutineCase frame_line(const char* name, const Line& l) {
    std::vector<Poke> before = {
        {kMapPointer, kMap, 4}, {kWindow + 0xC, l.ox, 2}, {kWindow + 0xE, l.oy, 2}, {kStack, l.y1, 4}};
    std::vector<Poke> after = {{kReleaseCalls, 0, 4}};
    const bool vertical = l.x0 == l.x1, straight = vertical != (l.y0 == l.y1);
    const uint32_t n = vertical ? std::max(l.y0, l.y1) - std::min(l.y0, l.y1) + 1
                                : std::max(l.x0, l.x1) - std::min(l.x0, l.x1) + 1;
    for (uint32_t i = 0; i < l.cells.size(); ++i) {
        before.push_back({cell_at(l, i), l.cells[i], 2});
        uint32_t want = l.cells[i];
        if (straight && i < n) {
            const Place place = i == 0 ? kFirst : i + 1 == n ? kLast : kMiddle;
            want = line_value(vertical, place, l.cells[i]);
        }
        after.push_back({cell_at(l, i), want, 2});
    }
    if (straight) {
        // One release of every cell but the last, from the lower end.
        after[0].value = 1;
        after.push_back({kReleaseArgs, (vertical ? l.x0 : std::min(l.x0, l.x1)) + l.ox, 4});
        after.push_back({kReleaseArgs + 4, (vertical ? std::min(l.y0, l.y1) : l.y0) + l.oy, 4});
        after.push_back({kReleaseArgs + 8, vertical ? 1 : n - 1, 4});
        after.push_back({kReleaseArgs + 12, vertical ? n - 1 : 1, 4});
    }
    RoutineCase c{name, kFrameLine, true, kWindow, l.x0, kBack, before, after};
    c.r2 = l.y0;
    c.r3 = l.x1;
    return c;
}

// The remap's ten source tiles and its two pixel tables (the image's literal
// words point here); its twenty output tiles go to the start of the scratch.
constexpr uint32_t kRemapSource = 0x02000800, kRemapTables = 0x02000A00, kRemapOut = kScratch;

// Source halfword h of tile j: a different pattern in each.
uint32_t source_halfword(uint32_t j, uint32_t h) {
    return (0x1234u * (j + 1) + 0x0F1Fu * h) & 0xFFFFu;
}

// The remap as stated: every pixel of pass k goes through entry 16k + pixel,
// ORed in at its place (a wide entry spills into the pixels above it).
std::vector<Poke> remap(const uint16_t (&tables)[32], bool want) {
    std::vector<Poke> p;
    if (!want) {
        for (uint32_t j = 0; j < 10; ++j) {
            for (uint32_t h = 0; h < 16; ++h)
                p.push_back({kRemapSource + 32 * j + 2 * h, source_halfword(j, h), 2});
        }
        for (uint32_t i = 0; i < 32; ++i) p.push_back({kRemapTables + 2 * i, tables[i], 2});
        return p;
    }
    for (uint32_t k = 0; k < 2; ++k) {
        for (uint32_t j = 0; j < 10; ++j) {
            for (uint32_t h = 0; h < 16; ++h) {
                uint32_t v = source_halfword(j, h), acc = 0;
                for (uint32_t n = 0; n < 4; ++n, v >>= 4)
                    acc |= uint32_t(tables[16 * k + (v & 15)]) << (4 * n);
                p.push_back({kRemapOut + 320 * k + 32 * j + 2 * h, acc & 0xFFFFu, 2});
            }
        }
    }
    return p;
}

// Pass 0 keeps each pixel, pass 1 mirrors it; then tables with wide entries.
constexpr uint16_t kMirrorTables[32] = {0,  1,  2,  3,  4,  5,  6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                        15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5,  4,  3,  2,  1,  0};
constexpr uint16_t kWideTables[32] = {0x0000, 0x0011, 0x0F00, 0xFFFF, 0x1000, 0x0101, 0x00F0, 0x8000,
                                      0x0007, 0x0070, 0x0700, 0x7000, 0x1234, 0x4321, 0x00FF, 0xFF00,
                                      0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040, 0x0080,
                                      0x0100, 0x0200, 0x0400, 0x0800, 0x2000, 0x4000, 0xABCD, 0x0003};

RoutineCase ten_tile_remap(const char* name, const uint16_t (&tables)[32]) {
    RoutineCase c{name, kTenTileRemap, true, kRemapOut, 0, kBack, remap(tables, false), remap(tables, true)};
    c.max_steps = 40000;  // 1,280 passes of the pixel loop
    return c;
}

// A colour record or triple with its three channels.
std::vector<Poke> record(uint32_t red, uint32_t green, uint32_t blue) {
    return {{kRed, red, 2}, {kGreen, green, 2}, {kBlue, blue, 2}};
}
std::vector<Poke> triple(uint32_t red, uint32_t green, uint32_t blue) {
    return {{kTriple, red, 2}, {kTriple + 2, green, 2}, {kTriple + 4, blue, 2}};
}

// A scaler call: r0 = the channels, r1-r3 = the red, green and blue scales.
RoutineCase scaler(const char* name, uint32_t entry, uint32_t red_scale, uint32_t green_scale,
                   uint32_t blue_scale, uint32_t want, std::vector<Poke> channels) {
    RoutineCase c{name, entry, true, entry == kRecordScaler ? kRecord : kTriple, red_scale, want, channels};
    c.r2 = green_scale;
    c.r3 = blue_scale;
    return c;
}

// The three counters, as set before a call or expected after it.
std::vector<Poke> counters(uint32_t c0, uint32_t c1, uint32_t c2) {
    return {{kCounter0, c0, 1}, {kCounter1, c1, 1}, {kCounter2, c2, 1}};
}
std::vector<Poke> kind_and(uint32_t at, uint32_t kind, std::vector<Poke> rest) {
    rest.insert(rest.begin(), {at, kind, 2});
    return rest;
}

// The stand-ins' records (see the image), and the stand-ins by number.
constexpr StandIns kStandIns{0x02000C00, 0x02000C40, 0x02000D00};
enum StandIn : uint32_t {
    kSlotRelease = 0,    // boot 0x08002DD8
    kFrameWait = 1,      // boot 0x080030F8 (its answer becomes the block's window field)
    kRegionRelease = 2,  // boot 0x08003F3C
    kSlotClaim = 3,      // boot 0x080048F4
    kWindowReset = 4,    // window_ui 0x08016418
    kIdleTest = 5,       // window_ui 0x08017394
    kScreen = 6,         // window_ui 0x0801C49C
};

// The slot-19 block (the image's literal words: the slot's pointer word, the
// window field at +0x10, the second region flag at +0x20, the cleared
// halfword at +0x3A), and the windows it names.
constexpr uint32_t kBlock = 0x02000B00, kBlockPointer = 0x02000B80;
constexpr uint32_t kWindowA = 0x02000E40, kWindowB = 0x02000E80;

// A tear-down: the block's two region flags and slots, the idle test's
// answers (the last non-zero) and the window records the frame waits leave
// in the block's field.
RoutineCase tear_down(const char* name, uint32_t flag1, uint32_t flag2, std::vector<uint32_t> idle,
                      std::vector<uint32_t> windows, uint32_t releases, uint32_t last_region) {
    std::vector<Poke> before = {{kBlockPointer, kBlock, 4}, {kBlock + 0x10, kWindowA, 4},
                                {kBlock + 0x46, flag1, 2},  {kBlock + 0x48, 0x0021, 2},
                                {kBlock + 0x20, flag2, 2},  {kBlock + 0x22, 0x0042, 2}};
    for (uint32_t i = 0; i < idle.size(); ++i) before.push_back(kStandIns.answer(kIdleTest, i, idle[i]));
    for (uint32_t i = 0; i < windows.size(); ++i)
        before.push_back(kStandIns.answer(kFrameWait, i, windows[i]));
    std::vector<Poke> after = {kStandIns.calls(kWindowReset, 1),
                               kStandIns.arg(kWindowReset, 0, kWindowA),
                               kStandIns.arg(kWindowReset, 1, 0),
                               kStandIns.calls(kIdleTest, uint32_t(idle.size())),
                               kStandIns.arg(kIdleTest, 0, windows.empty() ? kWindowA : windows.back()),
                               kStandIns.calls(kFrameWait, uint32_t(idle.size() - 1)),
                               kStandIns.calls(kRegionRelease, releases),
                               kStandIns.calls(kSlotRelease, 1),
                               kStandIns.arg(kSlotRelease, 0, 19)};
    if (!windows.empty()) after.push_back(kStandIns.arg(kFrameWait, 0, 1));
    if (releases != 0) after.push_back(kStandIns.arg(kRegionRelease, 0, last_region));
    return {name, kSlotTearDown, true, 0, 0, kBack, before, after};
}

std::vector<RoutineCase> cases() {
    std::vector<RoutineCase> c = {
        // Screen wrapper: the screen's result is dropped.
        {"screen wrapper",
         kScreenWrapper,
         true,
         0,
         0,
         kBack,
         {kStandIns.answer(kScreen, 0, 0x1234)},
         {kStandIns.calls(kScreen, 1)}},
        // Slot-19 set-up: slot 19 claimed with the size word; two halfwords
        // of the block cleared, the rest left; a 0 from the allocator is used
        // as it is.
        {"slot-19 set-up",
         kSlotSetUp,
         true,
         0,
         0,
         kBack,
         {kStandIns.answer(kSlotClaim, 0, kBlock),
          {kBlock + 0x44, 0xFFFFFFFF, 4},
          {kBlock + 0x48, 0xFFFF, 2},
          {kBlock + 0x3A, 0xFFFF, 2},
          {kBlock + 0x38, 0xFFFF, 2}},
         {kStandIns.calls(kSlotClaim, 1),
          kStandIns.arg(kSlotClaim, 0, 19),
          kStandIns.arg(kSlotClaim, 1, 0x40),
          {kBlock + 0x44, 0x0000FFFF, 4},
          {kBlock + 0x48, 0xFFFF, 2},
          {kBlock + 0x3A, 0, 2},
          {kBlock + 0x38, 0xFFFF, 2}},
         0x55550000,
         false,
         0x44440000,
         0},
        {"slot-19 set-up, no block", kSlotSetUp, true, 0, 0, kBack, {}, {kStandIns.calls(kSlotClaim, 1)}},
        // Slot-19 tear-down: the idle test comes before each frame wait, the
        // window field is read afresh, and only flagged regions go back.
        tear_down("tear-down, idle at once, no regions", 0, 0, {1}, {}, 0, 0),
        tear_down("tear-down, two frames, first region", 1, 0, {0, 0, 1}, {kWindowA, kWindowA}, 1, 0x21),
        tear_down("tear-down, both regions", 0x8000, 1, {0, 5}, {kWindowA}, 2, 0x42),
        tear_down("tear-down, second region only", 0, 2, {0xFFFFFFFF}, {}, 1, 0x42),
        tear_down("tear-down, the window changes during the wait", 0, 0, {0, 0, 0, 1},
                  {kWindowA, kWindowB, kWindowB}, 0, 0),
        // The empty routines leave every register as it was.
        {"empty routine 0x0801C9BC", kEmptyRoutines[0], true, 0x12345678, 0, 0x12345678},
        {"empty routine 0x0801C9C0", kEmptyRoutines[1], true, 0x9ABC, 0, 0x9ABC},
        {"empty routine 0x0801C9C4", kEmptyRoutines[2], true, 0, 0, 0},
        // Both scalers: full white, each channel alone, zero scales, a
        // stored 0xFFFF (-1.0), scales above and below 1.0 and a negative
        // scale; every result is clamped to 0..31 per channel.
        scaler("record, white", kRecordScaler, kOne, kOne, kOne, 0x7FFF, record(31, 31, 31)),
        scaler("record, red alone", kRecordScaler, kOne, kOne, kOne, 0x001F, record(31, 0, 0)),
        scaler("record, green alone", kRecordScaler, kOne, kOne, kOne, 0x03E0, record(0, 31, 0)),
        scaler("record, blue alone", kRecordScaler, kOne, kOne, kOne, 0x7C00, record(0, 0, 31)),
        scaler("record, zero scales", kRecordScaler, 0, 0, 0, 0, record(31, 17, 9)),
        scaler("record, 0xFFFF clamps to 0, 40 to 31", kRecordScaler, kOne, kOne, kOne, 0x7D40,
               record(0xFFFF, 10, 40)),
        scaler("record, double, half and minus one", kRecordScaler, 2 * kOne, kOne / 2, 0xFFFF0000u, 0x00BF,
               record(20, 11, 5)),
        scaler("record, fractions round down", kRecordScaler, 0x18000, 0x4000, 0xC000, 0x5C2F,
               record(10, 5, 31)),
        scaler("triple, white", kTripleScaler, kOne, kOne, kOne, 0x7FFF, triple(31, 31, 31)),
        scaler("triple, red alone", kTripleScaler, kOne, kOne, kOne, 0x001F, triple(31, 0, 0)),
        scaler("triple, green alone", kTripleScaler, kOne, kOne, kOne, 0x03E0, triple(0, 31, 0)),
        scaler("triple, blue alone", kTripleScaler, kOne, kOne, kOne, 0x7C00, triple(0, 0, 31)),
        scaler("triple, 0xFFFF clamps to 0, 40 to 31", kTripleScaler, kOne, kOne, kOne, 0x7D40,
               triple(0xFFFF, 10, 40)),
        scaler("triple, negative channel with a negative scale", kTripleScaler, 0xFFFF0000u, 3 * kOne, kOne,
               0x0C7F, triple(0xFFE0, 1, 3)),

        // Zero-wrap kind step: 0 becomes 2, else the step word is added.
        {"zero-wrap step, kind 0",
         kZeroWrapStep,
         true,
         kBase,
         0,
         kBack,
         {{kZeroWrapKind, 0, 2}},
         {{kZeroWrapKind, 2, 2}}},
        {"zero-wrap step, kind 1",
         kZeroWrapStep,
         true,
         kBase,
         0,
         kBack,
         {{kZeroWrapKind, 1, 2}},
         {{kZeroWrapKind, 0x2346, 2}}},
        // Three-state kind advance: 0, 1, 2, then back to 0.
        {"three-state advance, 0",
         kThreeStateAdvance,
         true,
         kBase,
         0,
         kBack,
         {{kThreeStateKind, 0, 2}},
         {{kThreeStateKind, 1, 2}}},
        {"three-state advance, 1",
         kThreeStateAdvance,
         true,
         kBase,
         0,
         kBack,
         {{kThreeStateKind, 1, 2}},
         {{kThreeStateKind, 2, 2}}},
        {"three-state advance, 2 wraps",
         kThreeStateAdvance,
         true,
         kBase,
         0,
         kBack,
         {{kThreeStateKind, 2, 2}},
         {{kThreeStateKind, 0, 2}}},
        {"three-state advance, 0xFFFF",
         kThreeStateAdvance,
         true,
         kBase,
         0,
         kBack,
         {{kThreeStateKind, 0xFFFF, 2}},
         {{kThreeStateKind, 0, 2}}},
        {"three-state advance, 7",
         kThreeStateAdvance,
         true,
         kBase,
         0,
         kBack,
         {{kThreeStateKind, 7, 2}},
         {{kThreeStateKind, 0, 2}}},
        // Counter decrement: the kind's counter drops by one, never below 0.
        {"decrement, kind 0", kCounterDecrement, true, kBase, 0, kBack,
         kind_and(kDecrementKind, 0, counters(5, 7, 9)), counters(4, 7, 9)},
        {"decrement, kind 1 at 0", kCounterDecrement, true, kBase, 0, kBack,
         kind_and(kDecrementKind, 1, counters(5, 0, 9)), counters(5, 0, 9)},
        {"decrement, kind 2", kCounterDecrement, true, kBase, 0, kBack,
         kind_and(kDecrementKind, 2, counters(5, 7, 1)), counters(5, 7, 0)},
        {"decrement, kind 3", kCounterDecrement, true, kBase, 0, kBack,
         kind_and(kDecrementKind, 3, counters(5, 7, 9)), counters(5, 7, 9)},
        {"decrement, kind 0xFFFF", kCounterDecrement, true, kBase, 0, kBack,
         kind_and(kDecrementKind, 0xFFFF, counters(5, 7, 9)), counters(5, 7, 9)},
        // Counter step: up by one while at most 1, 23 or 14.
        {"step, kind 0 from 0", kCounterStep, true, kBase, 0, kBack,
         kind_and(kStepKind, 0, counters(0, 0, 0)), counters(1, 0, 0)},
        {"step, kind 0 from 1", kCounterStep, true, kBase, 0, kBack,
         kind_and(kStepKind, 0, counters(1, 0, 0)), counters(2, 0, 0)},
        {"step, kind 0 stays at 2", kCounterStep, true, kBase, 0, kBack,
         kind_and(kStepKind, 0, counters(2, 0, 0)), counters(2, 0, 0)},
        {"step, kind 0 stays at 200", kCounterStep, true, kBase, 0, kBack,
         kind_and(kStepKind, 0, counters(200, 0, 0)), counters(200, 0, 0)},
        {"step, kind 1 from 23", kCounterStep, true, kBase, 0, kBack,
         kind_and(kStepKind, 1, counters(0, 23, 0)), counters(0, 24, 0)},
        {"step, kind 1 stays at 24", kCounterStep, true, kBase, 0, kBack,
         kind_and(kStepKind, 1, counters(0, 24, 0)), counters(0, 24, 0)},
        {"step, kind 2 from 14", kCounterStep, true, kBase, 0, kBack,
         kind_and(kStepKind, 2, counters(0, 0, 14)), counters(0, 0, 15)},
        {"step, kind 2 stays at 15", kCounterStep, true, kBase, 0, kBack,
         kind_and(kStepKind, 2, counters(0, 0, 15)), counters(0, 0, 15)},
        {"step, kind 3", kCounterStep, true, kBase, 0, kBack, kind_and(kStepKind, 3, counters(1, 2, 3)),
         counters(1, 2, 3)},
        {"step, kind 0xFFFF", kCounterStep, true, kBase, 0, kBack,
         kind_and(kStepKind, 0xFFFF, counters(1, 2, 3)), counters(1, 2, 3)},
        // The empty routine returns with everything as it was.
        {"empty routine", kEmptyRoutine, true, 0x12345678, 0, 0x12345678},
        // The frame line: both directions and both orders of the ends, every
        // place's switch with in-range and out-of-range values (attribute
        // bits count, a value below the offset wraps), a two-cell line, and
        // the single cell and slanted ends that draw nothing.
        frame_line("frame line, horizontal",
                   {2, 3, 1, 2, 9, 2, {0x100, 0x111, 0x101, 0x106, 0x107, 0x77, 0xF103, 0x102, 0x112, 0x55}}),
        frame_line("frame line, horizontal, ends swapped",
                   {2, 3, 9, 2, 1, 2, {0x100, 0x111, 0x101, 0x106, 0x107, 0x77, 0xF103, 0x102, 0x112, 0x55}}),
        frame_line("frame line, horizontal, across the map",
                   {0, 0, 0, 4, 27, 4, {0x111, 0x105, 0x105, 0x100, 0x0, 0x104, 0x103, 0x102, 0x101, 0x0,
                                        0x0,   0x0,   0x0,   0x0,   0x0, 0x0,   0x0,   0x0,   0x0,   0x0,
                                        0x0,   0x0,   0x0,   0x0,   0x0, 0x0,   0x0,   0x113}}),
        frame_line("frame line, vertical",
                   {1, 1, 3, 1, 3, 8, {0x10F, 0x105, 0x100, 0x106, 0x0, 0x103, 0x104, 0x110}}),
        frame_line("frame line, vertical, ends swapped",
                   {1, 1, 3, 8, 3, 1, {0x10E, 0x105, 0x100, 0x106, 0x0, 0x103, 0x104, 0x111}}),
        frame_line("frame line, two cells", {0, 0, 4, 6, 4, 7, {0x110, 0x10F}}),
        frame_line("frame line, two cells across", {3, 2, 5, 9, 6, 9, {0x112, 0x111}}),
        frame_line("frame line, single cell", {0, 0, 3, 5, 3, 5, {0x101}}),
        frame_line("frame line, slanted", {0, 0, 2, 1, 5, 4, {0x101, 0x102}}),
        // The ten-tile remap, both passes over all twenty tiles.
        ten_tile_remap("remap, kept and mirrored pixels", kMirrorTables),
        ten_tile_remap("remap, entries wider than a pixel", kWideTables),
    };
    return c;
}

class StatusUiRoutines : public ModuleRoutines<StatusUiRoutines> {
protected:
    // The fragment entries of a native run of the case.
    std::vector<uint32_t> entries_of(const RoutineCase& c) {
        run_recording_entries(c);
        EXPECT_EQ(g_cpu.R[15], kReturnPoint) << c.name;
        return entries_;
    }
};

// pcs without a row: inside a scaler between its product calls and inside
// its clamps, and inside each kind routine's shared tail.
const std::vector<RoutineYield> kYields = {
    {"slot-19 set-up", 0x0801C944},
    {"tear-down, two frames, first region", 0x0801C95C},
    {"tear-down, two frames, first region", 0x0801C986},
    {"tear-down, both regions", 0x0801C99C},
    {"record, white", 0x0801CBDE},
    {"record, double, half and minus one", 0x0801CBFE},
    {"record, 0xFFFF clamps to 0, 40 to 31", 0x0801CC10},
    {"triple, negative channel with a negative scale", 0x0801CC6A},
    {"triple, 0xFFFF clamps to 0, 40 to 31", 0x0801CCB4},
    {"zero-wrap step, kind 1", 0x0801CE5C},
    {"three-state advance, 2 wraps", 0x0801CE84},
    {"decrement, kind 0", 0x0801CEC8},
    {"step, kind 1 from 23", 0x0801CF16},
    {"frame line, horizontal", 0x0801E5C4},
    {"frame line, vertical, ends swapped", 0x0801E4E2},
    {"frame line, two cells", 0x0801E570},
    {"remap, kept and mirrored pixels", 0x08021A5E},
    {"remap, entries wider than a pixel", 0x08021A7C},
};

QM_MODULE_ROUTINE_TESTS(StatusUiRoutines, cases(), kYields)

// The product calls leave no entry on the call-return stack: the scaler's
// fragments run, each product call goes out through r4 and comes back to a
// fragment of its own at the halfword after the bx.
TEST_F(StatusUiRoutines, ProductCallsComeBackToTheirOwnFragments) {
    const std::vector<uint32_t> entries = entries_of(case_named(cases(), "record, white"));
    EXPECT_EQ(g_cpu.R[0], 0x7FFFu);
    EXPECT_EQ(g_cpu.R[4], 0x08001100u) << "r4 keeps the product routine's address";
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    const std::vector<uint32_t> want = {0x0801CBD4, 0x0801CBE8, 0x0801CBFC, 0x0801CC0C};
    std::vector<uint32_t> got;
    for (uint32_t pc : entries) {
        if (pc >= kRecordScaler && pc < kTripleScaler) got.push_back(pc);
    }
    ASSERT_GE(got.size(), want.size());
    EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.begin() + 4), want);
}

}  // namespace

namespace {

// The pixel loop goes round inside its fragment: its head is entered once
// per halfword (320 times), not once per pixel, and every pass asks the idle
// check.
TEST_F(StatusUiRoutines, PixelLoopStaysInsideItsFragment) {
    const RoutineCase c = case_named(cases(), "remap, kept and mirrored pixels");
    const std::vector<uint32_t> entries = entries_of(c);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), kPixelLoop), 320);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), kHalfwordLoop), 320);
    EXPECT_NE(module_.find("runtime_idle_backedge(0x08021A52u);"), std::string::npos);
    for (const Poke& p : c.after) EXPECT_EQ(peek(*bus_, p), p.value) << std::hex << p.addr;
}

}  // namespace

namespace {

// Each switch of the frame line jumps through its table into the case's own
// fragment: the cases run natively, entered through the dispatch.
TEST_F(StatusUiRoutines, FrameLineSwitchesEnterTheirCaseFragments) {
    const auto run = [&](const char* name) { return entries_of(case_named(cases(), name)); };
    const auto entered = [](const std::vector<uint32_t>& e, uint32_t pc) {
        return std::count(e.begin(), e.end(), pc);
    };
    const std::vector<uint32_t> h = run("frame line, horizontal");
    EXPECT_EQ(entered(h, 0x0801E614), 1);  // first cell, even index
    EXPECT_EQ(entered(h, 0x0801E67C), 1);  // last cell, even index
    EXPECT_EQ(entered(h, 0x0801E6B0), 3);  // the middle cells in range
    EXPECT_EQ(entered(h, 0x0801E6B4), 4);  // the middle cells out of range
    const std::vector<uint32_t> v = run("frame line, vertical");
    EXPECT_EQ(entered(v, 0x0801E4D4), 1);  // first cell, odd index
    EXPECT_EQ(entered(v, 0x0801E530), 1);  // last cell, even index
    EXPECT_EQ(entered(v, 0x0801E560), 4);  // the middle cells in range
    const std::vector<uint32_t> two = run("frame line, two cells across");
    EXPECT_EQ(entered(two, 0x0801E680), 1);  // last cell, odd index
    EXPECT_EQ(entered(two, 0x0801E6B4), 1);  // the first cell's default
}

}  // namespace
