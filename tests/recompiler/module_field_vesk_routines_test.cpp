// The field_vesk routines whose instructions are given one by one: the
// project's own assembly of each stands at its address in the synthetic image
// of module_field_vesk_image.s, the build recompiles it with the rows and facts
// of module_field_vesk_manifest/ and compiles the fragments into this test.
// Each case runs against the reference interpreter instruction by instruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "routine_run.h"
#include "runtime/runtime.h"
#include "step_compare.h"

namespace {

using namespace qmtest;

constexpr uint32_t kContextReset = 0x080A1090;
constexpr uint32_t kOpenSlot = 0x080A10D0, kCloseSlot = 0x080A1114;
constexpr uint32_t kEmpty = 0x080A1BC8;
constexpr uint32_t kGridCall = 0x080A1BCC;
constexpr uint32_t kStateDispatch = 0x080A26B4;
constexpr uint32_t kPreviewKind = 0x080A3F34;
constexpr uint32_t kCellX = 0x080A4110, kCellY = 0x080A413C;
constexpr uint32_t kSoundThenOne = 0x080A2438, kCancel = 0x080A2444, kArm = 0x080A2474, kDisarm = 0x080A2490;
constexpr uint32_t kDelay = 0x080A8904;
constexpr uint32_t kMenuRoutine = 0x080A2680, kMenuDispatch = 0x080A26AA, kMenuDefault = 0x080A324E;
constexpr uint32_t kMenuLoopHead = 0x080A3252, kMenuExit = 0x080A3268, kMenuResult = 0x080A327A;
constexpr uint32_t kKindTest = 0x080A1290, kKindDispatch = 0x080A129C, kKindExit = 0x080A1490;
constexpr uint32_t kPlace = 0x080A1A40, kSlide = 0x080A1AC0;
constexpr uint32_t kGridLayout = 0x080A1BDC, kPlaceSlot = 0x080A1C2C, kPlaceSlotWide = 0x080A1C6C;
constexpr uint32_t kGridFirst = 0x080A1CB0;
constexpr uint32_t kOrderList = 0x080A1F74;
constexpr uint32_t kPreview = 0x080A3EF0;
constexpr uint32_t kAnswerOne = 0x080A9F0C;
constexpr uint32_t kReturn = 0x08000801;  // the harness's Thumb return point, as lr holds it

using Case = RoutineCase;

// The work context behind the word the image's literal names (0x02000040),
// and the window-slot word; the close stand-in keeps its r0 and r1 at
// 0x02000800 and counts its calls at 0x02000808.
constexpr uint32_t kContextWord = kScratch + 0x40, kContext = kScratch + 0x200;
constexpr uint32_t kSlot = kScratch + 0x10;
constexpr uint32_t kClosed = kScratch + 0x800;

// The reset writes 0xFF to byte +0x1C and 1 to +0x1E, +0x1F, +0x112 and
// +0x113, and a zero word at the frame; the bytes between keep their pattern.
Case context_reset() {
    Case c{"context reset", kContextReset, true, 0, 0, kStack - 4};
    c.before = {{kContextWord, kContext, 4},
                {kContext + 0x1D, 0x5A, 1},
                {kContext + 0x111, 0x5A, 1},
                {kStack - 4, 0xDEADBEEF, 4}};
    c.after = {{kContext + 0x1C, 0xFF, 1}, {kContext + 0x1D, 0x5A, 1},  {kContext + 0x1E, 1, 1},
               {kContext + 0x1F, 1, 1},    {kContext + 0x111, 0x5A, 1}, {kContext + 0x112, 1, 1},
               {kContext + 0x113, 1, 1},   {kStack - 4, 0, 4}};
    c.want_r3 = 1;
    return c;
}

// Close if open: an open slot is closed through window_ui with the caller's
// r1 and left 0; an empty one calls nothing.
Case close_slot(const char* name, uint32_t handle) {
    Case c{name, kCloseSlot, true, kSlot, 1, kReturn};
    c.before = {{kSlot, handle, 4}};
    if (handle != 0) {
        c.after = {{kSlot, 0, 4}, {kClosed, handle, 4}, {kClosed + 4, 1, 4}, {kClosed + 8, 1, 4}};
    } else {
        c.after = {{kSlot, 0, 4}, {kClosed + 8, 0, 4}};
    }
    return c;
}

// The state dispatch with `state` in r2; the image's state blocks answer
// their number, the table's last word leads to block 0 again.
Case state(const char* name, uint32_t n, uint32_t block) {
    Case c{name, kStateDispatch, true, 0, 0, block};
    c.r2 = n;
    return c;
}

// The cell offsets: x from the image's 3 x 3 table (word 3 * row + column,
// 0x11 * (index + 1)) inside 0-2 both ways, else 0; y 0x1E on row 0, else 0x26.
Case cell_x(const char* name, uint32_t column, uint32_t row, uint32_t want) {
    return {name, kCellX, true, column, row, want};
}

// The stand-ins of the image's callees (module_field_vesk_image.s).
constexpr StandIns kStandIns{0x02000A00, 0x02000A80, 0x02000D00};
enum StandIn : uint32_t {
    kSound,
    kFlagTest,
    kFlagSet,
    kFlagClear,
    kCallbackAdd,
    kCallbackRemove,
    kWindow23,
    kEngine82,
    kEngine83,
    kCallbacksMark,
    kCallbacksUnmark,
    kUnitRecord,
    kEntryRecord,
    kEntryGive,
    kPoolTake,
    kPoolRelease,
    kPanel,
    kRoomTest,
    kFrameWait,
    kWindow78,
    kWindow16,
    kEntryBarred,
    kEffectRecord,
    kEffectUsable,
    kRegionSearch,
    kRegionClaim,
    kActorQuery,
    kWindow21,
    kWindow83,
    kRowScreen,
    kWindow2
};
constexpr uint32_t kKeyWord = kScratch + 0x20;    // the word the ROM word at 0x080A246C names
constexpr uint32_t kCancelRoutine = kCancel | 1;  // the image's words at 0x080A2470, 0x080A248C, 0x080A24A8
constexpr uint32_t kFlag = 0x150;

// The cancel with the key word as given: the bit 3 set makes the three
// calls (sound 113, flag set, callback removed), a clear one none.
Case cancel(const char* name, uint32_t keys) {
    Case c{name, kCancel, true, 0, 0, kReturn};
    c.before = {{kKeyWord, keys, 4}};
    const uint32_t n = (keys & 8) ? 1 : 0;
    c.after = {kStandIns.calls(kSound, n), kStandIns.calls(kFlagSet, n), kStandIns.calls(kCallbackRemove, n)};
    if (n != 0) {
        c.after.push_back(kStandIns.arg(kSound, 0, 113));
        c.after.push_back(kStandIns.arg(kFlagSet, 0, kFlag));
        c.after.push_back(kStandIns.arg(kCallbackRemove, 0, kCancelRoutine));
    }
    return c;
}

// Disarm with the flag test answering `flag`: the callback is removed only
// while the flag is clear.
Case disarm(const char* name, uint32_t flag) {
    Case c{name, kDisarm, true, 0, 0, kReturn};
    c.before = {kStandIns.answer(kFlagTest, 0, flag)};
    c.after = {kStandIns.calls(kFlagTest, 1), kStandIns.arg(kFlagTest, 0, kFlag),
               kStandIns.calls(kCallbackRemove, flag == 0 ? 1 : 0)};
    if (flag == 0) c.after.push_back(kStandIns.arg(kCallbackRemove, 0, kCancelRoutine));
    return c;
}

// A one-call routine passes its constant to window_ui thunk #23 and nothing
// else.
Case one_call(const char* name, uint32_t entry, uint32_t value) {
    Case c{name, entry, true, 0x1234, 0x5678, kReturn};
    c.after = {kStandIns.calls(kWindow23, 1), kStandIns.arg(kWindow23, 0, value),
               kStandIns.arg(kWindow23, 1, 0x5678)};
    return c;
}

// Open once into the slot word at kSlot holding `handle`: column 1, row 2,
// width 3 and, on the stack, height 4 and `flags`. An empty slot takes the
// handle window_ui's thunk #2 answers (0x1234) and the flags' low byte is
// the style it gets; an open one is cleared through thunk #78 (with r3 = 0)
// unless flag 0x100 is set.
Case open_slot(const char* name, uint32_t handle, uint32_t flags) {
    const bool empty = handle == 0, cleared = !empty && (flags & 0x100) == 0;
    Case c{name, kOpenSlot, true, kSlot, 1, empty ? 1u : 0u};
    c.r2 = 2;
    c.r3 = 3;
    c.before = {
        {kSlot, handle, 4}, {kStack, 4, 4}, {kStack + 4, flags, 4}, kStandIns.answer(kWindow2, 0, 0x1234)};
    c.after = {{kSlot, empty ? 0x1234 : handle, 4},
               kStandIns.calls(kWindow2, empty ? 1 : 0),
               kStandIns.calls(kWindow78, cleared ? 1 : 0)};
    if (empty) {
        for (uint32_t r = 0; r < 4; ++r) c.after.push_back(kStandIns.arg(kWindow2, r, r + 1));
        c.after.push_back({kStack - 16, flags & 0xFF, 4});  // the style, the call's stack word
    }
    if (cleared) {
        for (uint32_t r = 0; r < 4; ++r)
            c.after.push_back(kStandIns.arg(kWindow78, r, r == 0 ? handle : r < 3 ? r : 0));
    }
    return c;
}

// The menu routine called with the addresses of its three result words:
// its frame S lies 72 bytes below the caller's sp. The first state is 0,
// whose stand-in returns through lr, that is to the exit that the loop
// head's long branch to the dispatch left there. The flag test answers
// `head` at the loop head and `exit` at the exit: a set flag at the loop
// head skips the dispatch, one at the exit makes the result -1. Stale words
// where the frame's result, selection and exit flag will lie show that the
// prologue clears them.
constexpr uint32_t kMenuFrame = kStack - 72;
Case menu_frame(const char* name, uint32_t head, uint32_t exit) {
    const uint32_t result = exit != 0 ? 0xFFFFFFFF : 0;
    Case c{name, kMenuRoutine, true, kScratch + 0x100, kScratch + 0x104, result};
    c.r2 = kScratch + 0x108;
    c.before = {{kContextWord, kContext, 4},          {kMenuFrame + 0x10, 0x5A5A5A5A, 4},
                {kMenuFrame + 0x14, 0x77, 4},         {kMenuFrame + 0x18, 1, 4},
                kStandIns.answer(kFlagTest, 0, head), kStandIns.answer(kFlagTest, 1, exit)};
    c.after = {kStandIns.calls(kFlagTest, 2),
               kStandIns.arg(kFlagTest, 0, kFlag),
               {kMenuFrame + 0x10, result, 4},
               {kMenuFrame + 0x14, 0, 4},
               {kMenuFrame + 0x18, 0, 4},
               {kMenuFrame + 0x1C, kScratch + 0x108, 4},
               {kMenuFrame + 0x20, kScratch + 0x104, 4},
               {kMenuFrame + 0x24, kScratch + 0x100, 4}};
    return c;
}

// The dispatch entered with a state outside 0-12 in r8 and the routine's
// frame at sp (then r8-r11, r5-r7 and the return address as the prologue
// pushed them): the default case sets the exit flag and runs into the loop
// head, which goes to the exit without asking the flag test; the exit asks
// once and returns the result word as the frame holds it.
constexpr uint32_t kSavedR8 = 0x88880008;
Case menu_default(const char* name, uint32_t state) {
    Case c{name, kMenuDispatch, true, 0, 0, 0x1234};
    c.regs = {{8, state}, {9, kContext}};
    const uint32_t saved = kStack + 40;
    c.before = {{kStack + 0x10, 0x1234, 4},  {kStack + 0x18, 0, 4},       {saved, kSavedR8, 4},
                {saved + 4, 0x99990009, 4},  {saved + 8, 0xAAAA000A, 4},  {saved + 12, 0xBBBB000B, 4},
                {saved + 16, 0x55550005, 4}, {saved + 20, 0x66660006, 4}, {saved + 24, 0x77770007, 4},
                {saved + 28, kReturn, 4}};
    c.after = {{kStack + 0x18, 1, 4}, kStandIns.calls(kFlagTest, 1), kStandIns.arg(kFlagTest, 0, kFlag)};
    c.want_r3 = kSavedR8;
    return c;
}

// The detail panel's kind test entered with the flags word in r11 and the
// panel's frame on the stack (36 bytes, then r8-r11, r5-r7 and the return
// address as the prologue left them). The image's kind blocks note their
// number (the table sends kinds 0-8 to blocks 1, 2, 3, 4, 5, 3, 1, 5, 2);
// kinds above 8 go straight to the exit, which restores the registers.
constexpr uint32_t kKindSeen = kScratch + 0x24;
Case kind(const char* name, uint32_t flags, uint32_t block) {
    Case c{name, kKindTest, true, 0, 0, kReturn};
    c.regs = {{11, flags}};
    const uint32_t frame = kStack + 36;
    c.before = {{frame, kSavedR8, 4},        {frame + 4, 0x99990009, 4},  {frame + 8, 0xAAAA000A, 4},
                {frame + 12, 0xBBBB000B, 4}, {frame + 16, 0x55550005, 4}, {frame + 20, 0x66660006, 4},
                {frame + 24, 0x77770007, 4}, {frame + 28, kReturn, 4}};
    c.after = {{kKindSeen, block, 4}};
    c.want_r3 = kSavedR8;
    return c;
}

// The work context the cursor and slot routines reach through the RAM word
// at 0x02000040: the cursor window's record at +0x10 (its column at +0x0C,
// its row at +0x0E), the cursor object at +0x14, the slide's suppress flag
// at +0x180 (the offset the image's literal holds) and the slot words from
// +0x48.
constexpr uint32_t kWindow = kScratch + 0x400, kCursor = kScratch + 0x420;
constexpr uint32_t kCounterWord = kScratch + 0x30;
constexpr uint32_t kSlideFlag = kContext + 0x180;
std::vector<Poke> cursor_context(uint32_t column, uint32_t row) {
    return {{kContextWord, kContext, 4},
            {kContext + 0x10, kWindow, 4},
            {kContext + 0x14, kCursor, 4},
            {kWindow + 0x0C, column, 2},
            {kWindow + 0x0E, row, 2}};
}

// The cursor placed at offset (dx, dy) of a window at (column, row) with the
// counter word as given: the image's phase tables add 3 * phase to x and
// 2 * phase to y; the masks keep x's bits 0-8 in attribute 1 (its bits 9-15
// stay) and y's low byte in attribute 0.
Case place(const char* name, uint32_t counter, uint32_t column, uint32_t row, uint32_t dx, uint32_t dy) {
    const uint32_t phase = (counter >> 1) & 7;
    const uint32_t x = dx + 3 * phase + 8 * column + 8, y = dy + 2 * phase + 8 * row + 8;
    Case c{name, kPlace, true, dx, dy, kReturn};
    c.before = cursor_context(column, row);
    c.before.push_back({kCounterWord, counter, 4});
    c.before.push_back({kCursor + 0x16, 0xC1FF, 2});
    c.before.push_back({kCursor + 0x15, 0x5A, 1});
    c.after = {{kCursor + 6, x & 0xFFFF, 2},
               {kCursor + 8, y & 0xFFFF, 2},
               {kCursor + 0x16, 0xC000 | (x & 0x1FF), 2},
               {kCursor + 0x14, y & 0xFF, 1},
               {kCursor + 0x15, 0x5A, 1}};
    return c;
}

// A slide from the position the sprite attributes show (x in attribute 1,
// y in attribute 0's low byte) to offset (dx, dy) of the window at (1, 2): it
// ends at 8 * column + 8 + dx, 8 * row + 8 + dy, and the one frame wait
// between the steps sees the first step's y (halfway, in r3 as masked).
Case slide(const char* name, uint32_t x0, uint32_t y0, uint32_t dx, uint32_t dy, uint32_t y_halfway) {
    const uint32_t x = 8 + 8 + dx, y = 16 + 8 + dy;
    Case c{name, kSlide, true, dx, dy, kReturn};
    c.before = cursor_context(1, 2);
    c.before.push_back({kCursor + 0x16, 0xC000 | x0, 2});
    c.before.push_back({kCursor + 0x14, y0, 1});
    c.after = {{kCursor + 6, x, 2},
               {kCursor + 8, y, 2},
               {kCursor + 0x16, 0xC000 | x, 2},
               {kCursor + 0x14, y, 1},
               {kSlideFlag, 0, 2},
               kStandIns.calls(kFrameWait, 1),
               kStandIns.arg(kFrameWait, 0, 1),
               kStandIns.arg(kFrameWait, 3, y_halfway)};
    return c;
}

// The slot grids: object i's record at kObjects + 0x20 * i, its slot word at
// context +0x48 + 4i. A layout places the objects of the occupied slots it
// visits at their cells and applies each position (shown, x in attribute 1
// under the image's mask 0x1FF, y in attribute 0's low byte); slots it does
// not visit keep their objects as they were.
constexpr uint32_t kObjects = kScratch + 0x600;
constexpr uint32_t object_of(uint32_t slot) {
    return kObjects + 0x20 * slot;
}
constexpr uint32_t slot_word(uint32_t slot) {
    return kContext + 0x48 + 4 * slot;
}
// An object at (x, y) after its position was applied, from a cleared record.
std::vector<Poke> applied(uint32_t object, uint32_t x, uint32_t y) {
    return {{object + 5, 1, 1},
            {object + 6, x, 2},
            {object + 8, y, 2},
            {object + 0x14, y & 0xFF, 1},
            {object + 0x16, x & 0x1FF, 2}};
}
struct Cell {
    uint32_t slot, x, y;
};
Case layout(const char* name, uint32_t entry, uint32_t r0, uint32_t r1, uint32_t r2,
            const std::vector<Cell>& cells, const std::vector<uint32_t>& unvisited = {}) {
    Case c{name, entry, true, r0, r1, kReturn};
    c.r2 = r2;
    c.before = {{kContextWord, kContext, 4}};
    for (const Cell& cell : cells) c.before.push_back({slot_word(cell.slot), object_of(cell.slot), 4});
    for (uint32_t slot : unvisited) {
        c.before.push_back({slot_word(slot), object_of(slot), 4});
        c.before.push_back({object_of(slot) + 6, 0x7777, 4});
    }
    for (const Cell& cell : cells) {
        for (const Poke& p : applied(object_of(cell.slot), cell.x, cell.y)) c.after.push_back(p);
    }
    for (uint32_t slot : unvisited) {
        c.after.push_back({object_of(slot) + 5, 0, 1});
        c.after.push_back({object_of(slot) + 6, 0x7777, 4});
    }
    return c;
}

// One object placed directly: r0 = its slot word, r1 = the index, r2 = left,
// r3 = top and the number of columns in the caller's stack word.
Case place_one(const char* name, uint32_t entry, uint32_t index, uint32_t columns, uint32_t x, uint32_t y) {
    Case c{name, entry, true, slot_word(0), index, kReturn};
    c.r2 = 0x74;
    c.r3 = 0x28;
    c.before = {{slot_word(0), object_of(0), 4}, {kStack, columns, 4}};
    c.after = applied(object_of(0), x & 0xFFFF, y);
    return c;
}

// The order list copy into a buffer of 0xEE bytes: the image's lists are
// the default {5, 6, 0xFF}, selector 0's {1, 2, 0x83, 3, 0xFF}, selector
// 1's {0xFF} and selector 2's 32 bytes 0x40-0x5F before its 0xFF.
constexpr uint32_t kOrderBuffer = kScratch + 0x100;
Case order(const char* name, uint32_t selector, const std::vector<uint32_t>& words) {
    Case c{name, kOrderList, true, selector, kOrderBuffer, kReturn};
    for (uint32_t i = 0; i < 9; ++i) c.before.push_back({kOrderBuffer + 4 * i, 0xEEEEEEEE, 4});
    for (uint32_t i = 0; i < 9; ++i)
        c.after.push_back({kOrderBuffer + 4 * i, i < words.size() ? words[i] : 0xEEEEEEEE, 4});
    return c;
}

// The entry preview of the unit's entry at `slot` for `target`: the image's
// kind table sends kinds 0, 4 and 7 to the masked-entry root, 1, 5 and 9 to
// the whole-entry root and the others to the plain panel. For another
// target the room test answers `room` and the hand-over `given` (-1: not
// placed); the room test writes into the target's record, which the preview
// copies back from its snapshot.
constexpr uint32_t kUnit = 3, kOtherUnit = 7;
constexpr uint32_t kUnitRecordAt = kScratch + 0x400, kTargetRecordAt = kScratch + 0x600;
constexpr uint32_t kEntryRecordAt = kScratch + 0x300, kSnapshot = kScratch + 0x800;
constexpr uint32_t kPanelWindow = 0x0300ABCD;
constexpr uint32_t kEntry = 0xA123;  // the key mask 0x3FF gives 0x123, the masked preview's 0x7FFF 0x2123
struct Preview {
    uint32_t kind;
    uint32_t mode = 0;
    uint32_t target = kUnit;
    uint32_t room = 1;
    uint32_t given = 0xFFFFFFFF;
    uint32_t slot = 2;
};
Case preview(const char* name, const Preview& p) {
    Case c{name, kPreview, true, kUnit, p.slot, kReturn};
    c.r2 = p.mode;
    c.r3 = p.target;
    const bool other = p.target != kUnit;
    const bool root = p.kind <= 9;
    const uint32_t kinds[10] = {2, 4, 0, 0, 2, 4, 0, 2, 0, 4};  // the flag value of each kind's root
    const uint32_t flag = root ? kinds[p.kind] : 0;
    c.before = {{kContextWord, kContext, 4},
                {kContext + 0x24, kPanelWindow, 4},
                kStandIns.answer(kUnitRecord, 0, kUnitRecordAt),
                kStandIns.answer(kUnitRecord, 1, kTargetRecordAt),
                {kUnitRecordAt + 0xD8 + 2 * p.slot, kEntry, 2},
                kStandIns.answer(kEntryRecord, 0, kEntryRecordAt),
                {kEntryRecordAt + 2, p.kind, 1},
                kStandIns.answer(kPoolTake, 0, kSnapshot),
                kStandIns.answer(kRoomTest, 0, p.room),
                kStandIns.answer(kEntryGive, 0, p.given),
                {kTargetRecordAt, 0x600DF00D, 4},
                {kTargetRecordAt + 0x3C, 0x12345678, 4},
                {kTargetRecordAt + 0x148, 0xCAFEBABE, 4}};
    const bool snapshot = root && flag != 0 && other;
    const bool handed = snapshot && p.room != 0;
    const bool took = handed && p.given != 0xFFFFFFFF;
    uint32_t flags = p.mode == 1 ? 0x100 : 0;
    if (root && flag != 0 && (!other || took)) flags |= flag;
    c.after = {kStandIns.calls(kUnitRecord, snapshot ? 2 : 1),
               kStandIns.arg(kUnitRecord, 0, snapshot ? p.target : kUnit),
               kStandIns.calls(kEntryRecord, 1),
               kStandIns.arg(kEntryRecord, 0, kEntry & 0x3FF),
               kStandIns.calls(kPoolTake, snapshot ? 1 : 0),
               kStandIns.calls(kRoomTest, snapshot ? 1 : 0),
               kStandIns.calls(kEntryGive, handed ? 1 : 0),
               kStandIns.calls(kPoolRelease, snapshot ? 1 : 0),
               kStandIns.calls(kPanel, root ? 1 : 0),
               {kTargetRecordAt, 0x600DF00D, 4},
               {kTargetRecordAt + 0x3C, 0x12345678, 4},
               {kTargetRecordAt + 0x148, 0xCAFEBABE, 4}};
    if (root) {
        c.after.push_back(kStandIns.arg(kPanel, 0, kPanelWindow));
        c.after.push_back(kStandIns.arg(kPanel, 1, p.target));
        c.after.push_back(kStandIns.arg(kPanel, 2, took ? p.given : p.slot));
        c.after.push_back(kStandIns.arg(kPanel, 3, flags));
    }
    if (snapshot) {
        c.after.push_back(kStandIns.arg(kPoolTake, 0, 0x14C));
        c.after.push_back(kStandIns.arg(kRoomTest, 0, p.target));
        c.after.push_back(kStandIns.arg(kPoolRelease, 0, kSnapshot));
        c.after.push_back({kSnapshot + 0x148, 0xCAFEBABE, 4});
    }
    if (handed) {
        c.after.push_back(kStandIns.arg(kEntryGive, 0, p.target));
        c.after.push_back(kStandIns.arg(kEntryGive, 1, flag == 2 ? (kEntry & 0x7FFF) : kEntry));
    }
    return c;
}

// The entry list queries read the unit record that thunk #1 answers (or, for
// the packing, the record given in r0): 15 entries from +0xD8.
std::vector<Poke> entry_list(const std::vector<uint32_t>& entries) {
    std::vector<Poke> pokes = {kStandIns.answer(kUnitRecord, 0, kUnitRecordAt)};
    for (size_t i = 0; i < entries.size(); ++i)
        pokes.push_back({kUnitRecordAt + 0xD8 + 2 * uint32_t(i), entries[i], 2});
    return pokes;
}

// The keyed count with the image's mask 0xC000.
Case count_keyed(const char* name, const std::vector<uint32_t>& entries, uint32_t count) {
    Case c{name, 0x080A3D6C, true, kUnit, 0, count};
    c.before = entry_list(entries);
    c.after = {kStandIns.calls(kUnitRecord, 1), kStandIns.arg(kUnitRecord, 0, kUnit)};
    return c;
}

// The quantity held of the value r1 under the image's mask 0x7FF.
Case quantity(const char* name, const std::vector<uint32_t>& entries, uint32_t value, uint32_t held) {
    Case c{name, 0x080A3D9C, true, kUnit, value, held};
    c.before = entry_list(entries);
    c.after = {kStandIns.calls(kUnitRecord, 1), kStandIns.arg(kUnitRecord, 0, kUnit)};
    return c;
}

// The packing into 32 halfwords prefilled with 0x1234: the entries in list
// order, the image's fill halfword 0xFFFF in every other element.
constexpr uint32_t kPacked = kScratch + 0x180;
Case pack(const char* name, const std::vector<uint32_t>& entries) {
    std::vector<uint32_t> packed;
    for (uint32_t e : entries) {
        if (e != 0) packed.push_back(e);
    }
    Case c{name, 0x080A3DDC, true, kUnitRecordAt, kPacked, uint32_t(packed.size())};
    c.before = entry_list(entries);
    for (uint32_t i = 0; i < 17; ++i) c.before.push_back({kPacked + 4 * i, 0x12341234, 4});
    for (uint32_t i = 0; i < 32; ++i)
        c.after.push_back({kPacked + 2 * i, i < packed.size() ? packed[i] : 0xFFFF, 2});
    c.after.push_back({kPacked + 64, 0x1234, 2});
    c.after.push_back(kStandIns.calls(kUnitRecord, 0));
    return c;
}

// The grid cursor step from cell (column, row) with a key: both words
// written back, r0 = 9 * row + column of the cell it lands on.
constexpr uint32_t kColumnWord = kScratch + 0x60, kRowWord = kScratch + 0x64;
Case grid_step(const char* name, uint32_t key, uint32_t column, uint32_t row, uint32_t to_column,
               uint32_t to_row) {
    Case c{name, 0x080A99B0, true, kColumnWord, kRowWord, 9 * to_row + to_column};
    c.r2 = key;
    c.before = {{kColumnWord, column, 4}, {kRowWord, row, 4}};
    c.after = {{kColumnWord, to_column, 4}, {kRowWord, to_row, 4}};
    return c;
}

// The tile map the palette rectangle rewrites: its address in the RAM word
// the image's literal names, 32 cells a row; the changed flag at +0x2FE (the
// image's literal); cell bits outside the image's mask 0x0FFF give way to
// the palette.
constexpr uint32_t kMapWord = kScratch + 0x38, kMap = kScratch + 0x400, kMapChanged = kMap + 0x2FE;
constexpr uint32_t kPaletteWindow = kScratch + 0xE0;
constexpr uint32_t cell(uint32_t column, uint32_t row) {
    return kMap + 64 * row + 2 * column;
}
struct At {
    uint32_t column, row;
};
Case palette(const char* name, uint32_t window_column, uint32_t window_row, int32_t x, int32_t y,
             int32_t width, int32_t height, uint32_t palette, const std::vector<At>& written,
             const std::vector<At>& untouched) {
    Case c{name, 0x080A2268, true, kPaletteWindow, uint32_t(x), kReturn};
    c.r2 = uint32_t(y);
    c.r3 = uint32_t(width);
    c.before = {{kMapWord, kMap, 4},
                {kPaletteWindow + 0x0C, window_column, 2},
                {kPaletteWindow + 0x0E, window_row, 2},
                {kStack, uint32_t(height), 4},
                {kStack + 4, palette, 4}};
    for (const At& at : written) c.before.push_back({cell(at.column, at.row), 0x5ABC, 2});
    for (const At& at : untouched) c.before.push_back({cell(at.column, at.row), 0x5ABC, 2});
    for (const At& at : written)
        c.after.push_back({cell(at.column, at.row), (palette << 12 | 0x0ABC) & 0xFFFF, 2});
    for (const At& at : untouched) c.after.push_back({cell(at.column, at.row), 0x5ABC, 2});
    c.after.push_back({kMapChanged, written.empty() ? 0u : 1u, 1});
    return c;
}

// The highlight refresh with the list state at kListState (page at +8, row
// at +16, the index it rebuilds at +24) over the work area's entries at
// +0x1C8: the text of a non-zero highlighted entry is (entry AND 0x3FF) +
// 0x100 with the image's literals; the five list rows (map rows 2, 4, ...,
// 10, columns 2-15 of a window at the map's corner) get palette 14 for the
// highlighted row and 15 for the others.
constexpr uint32_t kListState = kScratch + 0x140;
constexpr uint32_t kHelpWindow = 0x0300A02C;
Case highlight(const char* name, uint32_t page, uint32_t row, uint32_t entry) {
    const uint32_t index = 5 * page + row;
    Case c{name, 0x080A5614, true, 0x1234, 0x5678, 1};
    c.r2 = kListState;
    c.before = {{kContextWord, kContext, 4},       {kContext + 0x20, kPaletteWindow, 4},
                {kContext + 0x2C, kHelpWindow, 4}, {kContext + 0x1C8 + 2 * index, entry, 2},
                {kListState + 8, page, 4},         {kListState + 16, row, 4},
                {kListState + 24, 0x55, 4},        {kMapWord, kMap, 4}};
    c.after = {{kListState + 24, index, 4},
               kStandIns.calls(kWindow78, 1),
               kStandIns.arg(kWindow78, 0, kHelpWindow),
               kStandIns.arg(kWindow78, 1, kListState),
               kStandIns.arg(kWindow78, 2, row),
               kStandIns.arg(kWindow78, 3, index),
               kStandIns.calls(kFrameWait, 2),
               kStandIns.calls(kWindow16, entry != 0 ? 1 : 0),
               {kMapChanged, 1, 1}};
    if (entry != 0) {
        c.after.push_back(kStandIns.arg(kWindow16, 0, (entry & 0x3FF) + 0x100));
        c.after.push_back(kStandIns.arg(kWindow16, 1, kHelpWindow));
        c.after.push_back(kStandIns.arg(kWindow16, 2, 0));
        c.after.push_back(kStandIns.arg(kWindow16, 3, 0));
    }
    for (uint32_t k = 0; k < 5; ++k) {
        const uint32_t bits = k == row ? 0xE000 : 0xF000;
        c.after.push_back({cell(2, 2 + 2 * k), bits, 2});
        c.after.push_back({cell(15, 2 + 2 * k), bits, 2});
        c.after.push_back({cell(16, 2 + 2 * k), 0, 2});
        c.after.push_back({cell(2, 3 + 2 * k), 0, 2});
    }
    return c;
}

// The entry classification for unit 3 and the entry value 0xFC05 (entry id
// 5 under the image's mask 0x3FF): the entry record's kind, mode and effect
// number (+0x28, whose low byte names the effect), the effect record's flag
// byte +1 and byte +8, and the answers of the barring and usability
// thunks.
constexpr uint32_t kEffectRecordAt = kScratch + 0x500;
struct Classify {
    uint32_t kind = 0, mode = 0, effect = 0x1234;
    uint32_t flags = 0, byte8 = 0;
    uint32_t barred = 0, usable = 1;
};
Case classify(const char* name, const Classify& e, uint32_t result) {
    Case c{name, 0x080A46B4, true, kUnit, 0xFC05, result};
    c.before = {kStandIns.answer(kEntryRecord, 0, kEntryRecordAt),
                kStandIns.answer(kEntryBarred, 0, e.barred),
                kStandIns.answer(kEffectRecord, 0, kEffectRecordAt),
                kStandIns.answer(kEffectUsable, 0, e.usable),
                {kEntryRecordAt + 2, e.kind, 1},
                {kEntryRecordAt + 0x0C, e.mode, 1},
                {kEntryRecordAt + 0x28, e.effect, 2},
                {kEffectRecordAt + 1, e.flags, 1},
                {kEffectRecordAt + 8, e.byte8, 1}};
    const bool tested = e.barred == 0;
    const bool asked = tested && e.effect != 0 && e.kind != 0 && e.mode != 3;
    c.after = {kStandIns.arg(kEntryRecord, 0, 5), kStandIns.arg(kEntryBarred, 0, 5),
               kStandIns.calls(kEffectRecord, tested ? 1 : 0), kStandIns.calls(kEffectUsable, asked ? 1 : 0)};
    if (tested) c.after.push_back(kStandIns.arg(kEffectRecord, 0, e.effect & 0xFF));
    if (asked) {
        c.after.push_back(kStandIns.arg(kEffectUsable, 0, kUnit));
        c.after.push_back(kStandIns.arg(kEffectUsable, 1, 5));
    }
    return c;
}

// Two region slots: the search answers `first` and then `second`; each
// number is kept (the first at the offset the image's literal holds, 0x392,
// the second at +0x394) before its slot is claimed for 128 bytes of its own
// source (the image's literals 0x080B1000 and 0x080B1080).
Case region_pair(const char* name, uint32_t first, uint32_t second) {
    Case c{name, 0x080A5534, true, 0, 0, kReturn};
    c.before = {{kContextWord, kContext, 4},
                kStandIns.answer(kRegionSearch, 0, first),
                kStandIns.answer(kRegionSearch, 1, second),
                {kContext + 0x390, 0xAAAAAAAA, 4},
                {kContext + 0x394, 0xBBBBBBBB, 4}};
    c.after = {{kContext + 0x390, 0xAAAA, 2},
               {kContext + 0x392, first, 2},
               {kContext + 0x394, second, 2},
               {kContext + 0x396, 0xBBBB, 2},
               kStandIns.calls(kRegionSearch, 2),
               kStandIns.calls(kRegionClaim, 2),
               kStandIns.arg(kRegionClaim, 0, second),
               kStandIns.arg(kRegionClaim, 1, 128),
               kStandIns.arg(kRegionClaim, 2, 0x080B1080)};
    return c;
}

// The browser's list state for the actor of mode `mode` (unit 3, its id at
// work area +0x21A + mode), with `keyed` entries under the count's mask and
// the last highlighted index byte `last` at +0x260 + 3: the record, the
// count, the clamped index and both split into pages of five.
Case list_state(const char* name, uint32_t mode, uint32_t keyed, uint32_t last, uint32_t index, uint32_t page,
                uint32_t row, uint32_t pages) {
    Case c{name, 0x080A5578, true, kListState, mode, 1};
    c.before = {{kContextWord, kContext, 4},           {kContext + 0x21A + mode, kUnit, 1},
                {kContext + 0x21A + (1 - mode), 9, 1}, {kContext + 0x260 + kUnit, last, 1},
                {kListState + 4, 0xABCD, 4},           kStandIns.answer(kUnitRecord, 1, kTargetRecordAt)};
    for (const Poke& p : entry_list(std::vector<uint32_t>(keyed, 0x4000))) c.before.push_back(p);
    c.after = {{kListState, kTargetRecordAt, 4},    {kListState + 4, 0xABCD, 4},
               {kListState + 8, page, 4},           {kListState + 12, pages, 4},
               {kListState + 16, row, 4},           {kListState + 20, keyed, 4},
               {kListState + 24, index, 4},         kStandIns.calls(kUnitRecord, 2),
               kStandIns.arg(kUnitRecord, 0, kUnit)};
    return c;
}

// The entry state of the work area's entry word 0xF123 (0x123 under the
// image's mask 0x3FF) with its record's byte +0x0C = 7 and bytes +0 and +8
// as given, and overworld_actor's answer for byte +0x0C.
Case entry_state(const char* name, uint32_t answer, uint32_t byte0, uint32_t byte8, uint32_t state) {
    Case c{name, 0x080A5FE0, true, 0, 0, state};
    c.before = {{kContextWord, kContext, 4},
                {kContext + 0x178, 0xF123, 2},
                kStandIns.answer(kEffectRecord, 0, kEffectRecordAt),
                kStandIns.answer(kActorQuery, 0, answer),
                {kEffectRecordAt, byte0, 1},
                {kEffectRecordAt + 8, byte8, 1},
                {kEffectRecordAt + 0x0C, 7, 1}};
    c.after = {kStandIns.arg(kEffectRecord, 0, 0x123), kStandIns.calls(kActorQuery, 1),
               kStandIns.arg(kActorQuery, 0, 7)};
    return c;
}

// The assigned-entry slot store into the image's block at 0x02000400: the
// first slot at +0x220, the second at +0x224 (the image's literal); the
// halfword is (actor << 10) OR (entry AND 0x3FF), cut to 16 bits.
constexpr uint32_t kSlotBlock = kScratch + 0x400;
Case slot_store(const char* name, uint32_t actor, uint32_t entry, uint32_t selector, uint32_t stored) {
    Case c{name, 0x080A65E4, true, actor, entry, 1};
    c.r2 = selector;
    c.before = {{kSlotBlock + 0x220, 0x11111111, 4}, {kSlotBlock + 0x224, 0x22222222, 4}};
    const bool first = selector == 0;
    c.after = {{kSlotBlock + 0x220, first ? stored : 0x1111, 2},
               {kSlotBlock + 0x222, 0x1111, 2},
               {kSlotBlock + 0x224, first ? 0x2222 : stored, 2},
               {kSlotBlock + 0x226, 0x2222, 2}};
    return c;
}

// overworld_cam's #16 answers from the image's table of 16-byte records
// (entry number n at kEffectTable + 16n) once the word at 0x02000044 names
// it; a record's bytes +1 and +12 are what the entry tests read.
constexpr uint32_t kEffectTableWord = kScratch + 0x44, kEffectTable = 0x02002000;
struct EffectRecord {
    uint32_t number, byte1, byte12;
};
void put_records(Case& c, const std::vector<EffectRecord>& records) {
    c.before.push_back({kEffectTableWord, kEffectTable, 4});
    for (const EffectRecord& r : records) {
        c.before.push_back({kEffectTable + 16 * r.number, r.byte1 << 8, 4});
        c.before.push_back({kEffectTable + 16 * r.number + 12, r.byte12, 4});
    }
}

// The collector over an actor record whose slots hold `slots` (the rest
// empty; each slot's second halfword 0xEEEE) into a list between two guard
// halfwords: the list ends as `collected`, then the fill halfword 0xBEEF;
// every non-zero entry is looked up once per pass, the last look-up with
// the number `last` (mode 1 masks with 0xFF, the others with 0x3FF).
constexpr uint32_t kActorAt = 0x02001000, kCollected = 0x02001200;
Case collect(const char* name, uint32_t mode, const std::vector<uint32_t>& slots,
             const std::vector<EffectRecord>& records, const std::vector<uint32_t>& collected,
             uint32_t lookups, uint32_t last) {
    Case c{name, 0x080A68EC, true, kActorAt, kCollected, static_cast<uint32_t>(collected.size())};
    c.r2 = mode;
    for (uint32_t i = 0; i < 32; ++i) {
        const uint32_t entry = i < slots.size() ? slots[i] : 0;
        c.before.push_back({kActorAt + 88 + 4 * i, 0xEEEE0000u | entry, 4});
    }
    for (uint32_t i = 0; i < 34; ++i) c.before.push_back({kCollected - 2 + 2 * i, 0x5555, 2});
    put_records(c, records);
    c.after = {
        {kCollected - 2, 0x5555, 2}, {kCollected + 64, 0x5555, 2}, kStandIns.calls(kEffectRecord, lookups)};
    for (uint32_t i = 0; i < 32; ++i)
        c.after.push_back({kCollected + 2 * i, i < collected.size() ? collected[i] : 0xBEEF, 2});
    if (lookups != 0) c.after.push_back(kStandIns.arg(kEffectRecord, 0, last));
    return c;
}

// The collector's actor: slots 0-7 and 31. Under the mask 0xFF (mode 1)
// 0x0114 is entry 0x14 (byte +12 set), under 0x3FF entry 0x114 (plain);
// 0x8117 likewise 0x17 or 0x117, both with byte +12 set. 0x0015 is flagged
// by bit 6 of byte +1 only, 0x0016 has every other bit of byte +1.
const std::vector<uint32_t> kActorSlots = {0x0011, 0x0012, 0, 0x4013, 0x0114, 0x0015, 0, 0x0016, 0, 0,     0,
                                           0,      0,      0, 0,      0,      0,      0, 0,      0, 0,     0,
                                           0,      0,      0, 0,      0,      0,      0, 0,      0, 0x8117};
const std::vector<EffectRecord> kActorRecords = {{0x11, 0, 0},    {0x12, 0, 0},    {0x13, 0, 1},
                                                 {0x14, 0, 1},    {0x114, 0, 0},   {0x15, 0x40, 0},
                                                 {0x16, 0xBF, 0}, {0x17, 0, 0xFF}, {0x117, 0, 0xFF}};
const std::vector<uint32_t> kFlaggedThenOthers = {0x4013, 0x0015, 0x8117, 0x0011, 0x0012, 0x0114, 0x0016};

// A full actor: entry 0x20 + i in slot i, flagged on the even slots (byte
// +12 on every fourth, bit 6 of byte +1 on the others).
Case collect_full() {
    std::vector<uint32_t> slots, collected;
    std::vector<EffectRecord> records;
    for (uint32_t i = 0; i < 32; ++i) {
        slots.push_back(0x20 + i);
        records.push_back({0x20 + i, i % 4 == 2 ? 0x40u : 0u, i % 4 == 0 ? 1u : 0u});
    }
    for (uint32_t i = 0; i < 32; i += 2) collected.push_back(0x20 + i);
    for (uint32_t i = 1; i < 32; i += 2) collected.push_back(0x20 + i);
    return collect("collect a full record", 0, slots, records, collected, 128, 0x3F);
}

// The single pass with the row screen answering `screen` and `chosen` in
// the block's byte +0x23B (the image's literal): -1 only for the row
// screen's own -1, else the byte; +0x174 cleared, its neighbours kept.
Case single_pass(const char* name, uint32_t screen, uint32_t chosen, uint32_t want) {
    Case c{name, 0x080A7440, true, 0x77, 0, want};
    c.before = {{kContextWord, kContext, 4},   {kContext + 0x172, 0xEEEE, 2},
                {kContext + 0x174, 0xBEEF, 2}, {kContext + 0x176, 0xDDDD, 2},
                {kContext + 0x23B, chosen, 1}, kStandIns.answer(kRowScreen, 0, screen)};
    c.after = {{kContext + 0x172, 0xEEEE, 2},
               {kContext + 0x174, 0, 2},
               {kContext + 0x176, 0xDDDD, 2},
               kStandIns.calls(kRowScreen, 1),
               kStandIns.arg(kRowScreen, 0, 0)};
    return c;
}

// The entry test on the entry word `word` (its low 14 bits name the record).
Case entry_test(const char* name, uint32_t word, uint32_t byte1, uint32_t byte12, uint32_t want) {
    Case c{name, 0x080A735C, true, word, 0, want};
    put_records(c, {{word & 0x3FFF, byte1, byte12}});
    c.after = {kStandIns.calls(kEffectRecord, 1), kStandIns.arg(kEffectRecord, 0, word & 0x3FFF)};
    return c;
}

// The list objects with slots `filled` holding objects (object i at
// object_of(i)), the count byte at context +0x218: every object is hidden
// (byte +5 = 0x0D), then those shown get x, y (16 apart) and byte +5 = 1.
Case list_objects(const char* name, uint32_t show, uint32_t first, uint32_t count,
                  const std::vector<uint32_t>& filled, const std::vector<uint32_t>& shown) {
    Case c{name, 0x080A2324, true, show, first, kReturn};
    c.r3 = 0x30;
    c.before = {{kContextWord, kContext, 4}, {kContext + 0x218, count, 1}, {kStack, 0x18, 4}};
    for (uint32_t slot : filled) c.before.push_back({slot_word(slot), object_of(slot), 4});
    uint32_t y = 0x18;
    for (uint32_t slot : filled) {
        const bool on = std::find(shown.begin(), shown.end(), slot) != shown.end();
        c.after.push_back({object_of(slot) + 5, on ? 1u : 0x0Du, 1});
        if (on) {
            c.after.push_back({object_of(slot) + 6, 0x30, 2});
            c.after.push_back({object_of(slot) + 8, y, 2});
            y += 16;
        }
    }
    return c;
}

// A window record's rectangle: width, height, left column and top row.
constexpr uint32_t kRectangle = kScratch + 0xD0;
Case rectangle(const char* name, uint32_t record) {
    Case c{name, 0x080A23F4, true, record, 3, kReturn};
    c.r2 = 5;
    c.r3 = 24;
    c.before = {{kStack, 10, 4}};
    const bool some = record != 0;
    c.after = {{kRectangle + 8, some ? 24u : 0u, 2},
               {kRectangle + 0x0A, some ? 10u : 0u, 2},
               {kRectangle + 0x0C, some ? 3u : 0u, 2},
               {kRectangle + 0x0E, some ? 5u : 0u, 2}};
    return c;
}

// The menu's 32 display objects, one in every slot, each with its picture
// handle 0x40 + i at byte +0xE.
std::vector<Poke> display_objects() {
    std::vector<Poke> pokes = {{kContextWord, kContext, 4}};
    for (uint32_t i = 0; i < 32; ++i) {
        pokes.push_back({slot_word(i), object_of(i), 4});
        pokes.push_back({object_of(i) + 0x0E, 0x40 + i, 1});
    }
    return pokes;
}

// A 32-element list at kPacked: the objects of its empty elements are shown
// by the position update and then hidden (0x0D); the others stay untouched.
Case hide_empty(const char* name, const std::vector<uint32_t>& list) {
    Case c{name, 0x080A3D24, true, kPacked, 0, kReturn};
    c.before = display_objects();
    for (size_t i = 0; i < list.size(); ++i) c.before.push_back({kPacked + 2 * uint32_t(i), list[i], 2});
    for (uint32_t i = 0; i < 32; ++i) {
        const bool empty = i >= list.size() || list[i] == 0;
        c.after.push_back({object_of(i) + 5, empty ? 0x0Du : 0u, 1});
    }
    return c;
}

// A list drawn through window_ui #83: `code` in r0 once per non-empty element
// of the first `first` (the last call with that element and its object's
// picture handle), then the empty elements' objects hidden.
Case drawn_list(const char* name, uint32_t entry, uint32_t r1, uint32_t code, uint32_t first,
                const std::vector<uint32_t>& list) {
    Case c{name, entry, true, kPacked, r1, kReturn};
    c.before = display_objects();
    for (size_t i = 0; i < list.size(); ++i) c.before.push_back({kPacked + 2 * uint32_t(i), list[i], 2});
    uint32_t drawn = 0, last = 0;
    for (uint32_t i = 0; i < first && i < list.size(); ++i) {
        if (list[i] != 0) {
            ++drawn;
            last = i;
        }
    }
    c.after = {kStandIns.calls(kWindow83, drawn)};
    if (drawn != 0) {
        c.after.push_back(kStandIns.arg(kWindow83, 0, code));
        c.after.push_back(kStandIns.arg(kWindow83, 1, list[last]));
        c.after.push_back(kStandIns.arg(kWindow83, 2, 0x40 + last));
        c.after.push_back(kStandIns.arg(kWindow83, 3, 0));
    }
    for (uint32_t i = 0; i < 32; ++i) {
        const bool empty = i >= list.size() || list[i] == 0;
        c.after.push_back({object_of(i) + 5, empty ? 0x0Du : 0u, 1});
    }
    return c;
}

// The list drawn in a style (2, or 7 for any other r1): its first 15
// elements.
Case draw_list(const char* name, uint32_t style, const std::vector<uint32_t>& list) {
    return drawn_list(name, 0x080A3E28, style, style == 0 ? 2u : 7u, 15, list);
}

// The entry list's icons: all 32 elements, code 4.
Case draw_icons(const char* name, const std::vector<uint32_t>& list) {
    return drawn_list(name, 0x080A68A8, 0x99, 4, 32, list);
}

// The unit list panel for unit 3 with layout flag 1: its entry list packed
// into the work record (+0x1C8, count at +0x218), the list window cleared,
// the first objects laid out from (116, 56), the first 15 elements drawn in
// style 2 (the fill halfword is not empty, so all 15 are drawn), and the ROM
// text printed only when no entry counts under the mask 0xC000.
Case list_panel(const char* name, const std::vector<uint32_t>& entries, uint32_t counted) {
    Case c{name, 0x080A3E88, true, kUnit, 1, kReturn};
    c.before = display_objects();
    c.before.push_back({kContext + 0x20, 0x0300A020, 4});
    c.before.push_back(kStandIns.answer(kUnitRecord, 1, kUnitRecordAt));
    for (const Poke& p : entry_list(entries)) c.before.push_back(p);
    c.after = {{kContext + 0x218, uint32_t(entries.size()), 1},
               {kContext + 0x1C8, entries.front(), 2},
               {kContext + 0x1C8 + 2 * uint32_t(entries.size()), 0xFFFF, 2},
               kStandIns.calls(kUnitRecord, 2),
               kStandIns.calls(kWindow78, 1),
               kStandIns.arg(kWindow78, 0, 0x0300A020),
               kStandIns.calls(kWindow83, 15),
               kStandIns.arg(kWindow83, 0, 2),
               kStandIns.arg(kWindow83, 1, 0xFFFF),
               {object_of(0) + 6, 116, 2},
               {object_of(0) + 8, 56, 2},
               {object_of(14) + 6, 212, 2},
               {object_of(14) + 8, 88, 2},
               {object_of(15) + 5, 0, 1},
               kStandIns.calls(kWindow16, counted == 0 ? 1u : 0u)};
    if (counted == 0) {
        c.after.push_back(kStandIns.arg(kWindow16, 0, 0x2B4));
        c.after.push_back(kStandIns.arg(kWindow16, 1, 0x0300A020));
        c.after.push_back(kStandIns.arg(kWindow16, 2, 8));
        c.after.push_back(kStandIns.arg(kWindow16, 3, 0x18));
    }
    return c;
}

// The hiding of list objects with objects in the slots `filled` (object i
// at object_of(i)): the hidden ones get byte +5 = 0x0D, the others keep 1.
Case hide_objects(const char* name, uint32_t entry, const std::vector<uint32_t>& filled,
                  const std::vector<uint32_t>& hidden) {
    Case c{name, entry, true, 0, 0, kReturn};
    c.before = {{kContextWord, kContext, 4}, {kContext + 0xC8, 0x5A5A5A5A, 4}};
    for (uint32_t slot : filled) {
        c.before.push_back({slot_word(slot), object_of(slot), 4});
        c.before.push_back({object_of(slot) + 5, 1, 1});
    }
    for (uint32_t slot : filled) {
        const bool off = std::find(hidden.begin(), hidden.end(), slot) != hidden.end();
        c.after.push_back({object_of(slot) + 5, off ? 0x0Du : 1u, 1});
    }
    c.after.push_back({kContext + 0xC8, 0x5A5A5A5A, 4});
    return c;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> k = [] {
        std::vector<Case> k = {
            {"empty routine keeps r0", kEmpty, true, 0x12345678, 0x9ABC, 0x12345678},
            {"answer one", kAnswerOne, true, 0xFFFFFFFF, 0, 1},
            context_reset(),
            close_slot("close an open slot", 0x0300ABCD),
            close_slot("close an empty slot", 0),
        };
        // The grid layout gets left 108, top 40 and 8 columns; the return
        // pops the return address into r0. Empty slots keep their cells.
        k.push_back(layout("grid layout with fixed arguments", kGridCall, 0, 0, 0,
                           {{0, 108, 40}, {7, 220, 40}, {8, 108, 56}, {31, 220, 88}}));
        k.push_back(
            layout("grid of 3 columns", kGridLayout, 4, 2, 3, {{2, 36, 2}, {4, 20, 18}, {30, 4, 162}}));
        // The first 15 slots on 5 columns of 24 pixels from x = 116, y from
        // 56 for the selector 1 and from 40 otherwise; slot 15 is never
        // visited.
        k.push_back(layout("first slots with selector 1", kGridFirst, 1, 0, 0,
                           {{0, 116, 56}, {4, 212, 56}, {5, 116, 72}, {14, 212, 88}}, {15, 31}));
        k.push_back(
            layout("first slots with selector 0", kGridFirst, 0, 0, 0, {{0, 116, 40}, {14, 212, 72}}, {15}));
        k.push_back(layout("first slots with selector 2", kGridFirst, 2, 0, 0, {{6, 140, 56}}));
        // One object: an index past the bound lands on cell 0, a negative
        // one divides toward zero (row 0, column -1).
        for (const Case& c :
             {place_one("place index 40", kPlaceSlot, 40, 8, 0x74, 0x28),
              place_one("place index 31", kPlaceSlot, 31, 8, 0x74 + 112, 0x28 + 48),
              place_one("place wide index 16", kPlaceSlotWide, 16, 5, 0x74, 0x28),
              place_one("place wide index 7", kPlaceSlotWide, 7, 5, 0x74 + 48, 0x28 + 16),
              place_one("place wide index -1", kPlaceSlotWide, 0xFFFFFFFF, 5, 0x74 - 24, 0x28)}) {
            k.push_back(c);
        }
        // The cursor at offset (16, 4) of the window at column 2, row 3 with
        // phase 0 stands at (40, 36); counters 6 and 7 take phase 3, 14 and
        // 15 phase 7, and bits above 3 do not count.
        for (const Case& c :
             {place("place at phase 0", 1, 2, 3, 16, 4), place("place at phase 3", 6, 2, 3, 16, 4),
              place("place at phase 3 from 7", 7, 0, 0, 0, 0), place("place at phase 7", 15, 1, 1, 5, 5),
              place("place with high counter bits", 0xFFFFFF08, 4, 2, 0, 0),
              place("place past the attribute's x bits", 3, 2, 3, 0x1F8, 0xF0)}) {
            k.push_back(c);
        }
        // Two steps one frame apart to the requested offset, right and down,
        // left and up, and onto the window's corner.
        k.push_back(slide("slide right and down", 20, 30, 40, 50, 72));
        k.push_back(slide("slide left and up", 200, 150, 3, 1, 107));
        k.push_back(slide("slide to the corner", 0, 0, 0, 0, 32));
        // A set suppress flag is cleared and nothing else happens.
        Case suppressed{"slide suppressed", kSlide, true, 40, 50, kReturn};
        suppressed.before = cursor_context(1, 2);
        suppressed.before.push_back({kSlideFlag, 0x8001, 2});
        suppressed.before.push_back({kCursor + 6, 0x1234, 2});
        suppressed.before.push_back({kCursor + 0x16, 0xC014, 2});
        suppressed.after = {{kSlideFlag, 0, 2},
                            {kCursor + 6, 0x1234, 2},
                            {kCursor + 8, 0, 2},
                            {kCursor + 0x16, 0xC014, 2},
                            kStandIns.calls(kFrameWait, 0)};
        k.push_back(suppressed);
        // The order lists: each selector's own, the default for any other,
        // an empty one, and one without an end cut at 32 bytes.
        for (const Case& c :
             {order("order list 0", 0, {0x03830201, 0xEEEEEEFF}), order("order list 1", 1, {0xEEEEEEFF}),
              order("order list 2", 2,
                    {0x43424140, 0x47464544, 0x4B4A4948, 0x4F4E4D4C, 0x53525150, 0x57565554, 0x5B5A5958,
                     0x5F5E5D5C}),
              order("order list 3", 3, {0xEEFF0605}), order("order list -1", 0xFFFFFFFF, {0xEEFF0605})}) {
            k.push_back(c);
        }
        // The detail panel's kinds: the low byte of the flags selects, bit
        // 8 and the bits above do not.
        for (const Case& c :
             {kind("kind 0", 0, 1), kind("kind 3 in keep mode", 0x103, 4), kind("kind 8", 8, 2),
              kind("kind 7 with high bits", 0xFF07, 5), kind("kind 9", 9, 0), kind("kind 0xFF", 0x1FF, 0)}) {
            k.push_back(c);
        }
        // 256 passes of the countdown leave r3 at -1, whatever r3 held.
        for (uint32_t r3 : {0u, 0x80000000u}) {
            Case delay{"delay", kDelay, true, 0, 0, kReturn};
            delay.r3 = r3;
            delay.want_r3 = 0xFFFFFFFF;
            k.push_back(delay);
        }
        k.back().name = "delay from a negative r3";
        const char* names[] = {"state 0", "state 1", "state 2", "state 3",  "state 4",  "state 5", "state 6",
                               "state 7", "state 8", "state 9", "state 10", "state 11", "state 12"};
        for (uint32_t n = 0; n < 13; ++n) k.push_back(state(names[n], n, n == 12 ? 0 : n));
        // The position update: x under mask A with the other bits of
        // attribute 1 kept but the affine index and flips, y's low byte,
        // rotation and double size cleared; no record, nothing written.
        Case update{"object update", 0x080A17C4, true, kObjects, 0, kReturn};
        update.before = {{kObjects + 6, 0xFFFF, 2},
                         {kObjects + 8, 0x0156, 2},
                         {kObjects + 0x14, 0xFFFF, 2},
                         {kObjects + 0x16, 0xFFFF, 2}};
        update.after = {{kObjects + 5, 1, 1},
                        {kObjects + 0x14, 0x56, 1},
                        {kObjects + 0x15, 0xFC, 1},
                        {kObjects + 0x16, 0xC1FF, 2}};
        k.push_back(update);
        Case no_object{"object update without a record", 0x080A17C4, true, 0, 0, kReturn};
        no_object.before = {{kObjects + 0x14, 0xFFFF, 2}};
        no_object.after = {{kObjects + 0x14, 0xFFFF, 2}, {kObjects + 5, 0, 1}};
        k.push_back(no_object);
        // The range test 0xC1-0xC4, signed.
        for (const Case& c : {Case{"range 0xC0", 0x080A3CE4, true, 0xC0, 0, 0},
                              Case{"range 0xC1", 0x080A3CE4, true, 0xC1, 0, 1},
                              Case{"range 0xC4", 0x080A3CE4, true, 0xC4, 0, 1},
                              Case{"range 0xC5", 0x080A3CE4, true, 0xC5, 0, 0},
                              Case{"range negative", 0x080A3CE4, true, 0x800000C2, 0, 0}}) {
            k.push_back(c);
        }
        k.push_back(count_keyed("keyed count of an empty list", {}, 0));
        k.push_back(
            count_keyed("keyed count of a mixed list", {0x4001, 0x0123, 0x8000, 0, 0xC7FF, 0x3FFF}, 3));
        k.push_back(count_keyed("keyed count of a full list", std::vector<uint32_t>(15, 0x4000), 15));
        // The first slot holding the value answers; quantity bits 0x1F give
        // 32; bits outside the mask never match.
        k.push_back(quantity("quantity of the first holder", {0x0123, 0x0805, 0x1005}, 0x005, 2));
        k.push_back(
            quantity("quantity of 32 past an empty first slot", {0x0000, 0x0001, 0x0002, 0xF923}, 0x123, 32));
        k.push_back(quantity("quantity past an empty slot", {0x0001, 0, 0xF923}, 0x123, 32));
        k.push_back(quantity("quantity with bits outside the mask", {0x0805}, 0x805, 0));
        k.push_back(quantity("quantity in the last slot", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0x2042},
                             0x42, 5));
        // The packing: empty lists give fill only, gaps close up in order.
        k.push_back(pack("pack an empty list", {}));
        k.push_back(pack("pack with gaps", {0, 0x1111, 0, 0, 0x4444, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEEEE}));
        k.push_back(pack("pack a full list", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
        // The grid cursor: rows 0-2 of two cells, row 3 of one, rows 4-5 of
        // eight; only the four keys alone move it.
        constexpr uint32_t kRight = 0x10, kLeft = 0x20, kUp = 0x40, kDown = 0x80;
        for (const Case& c : {grid_step("left in a narrow row", kLeft, 1, 0, 0, 0),
                              grid_step("left wraps a narrow row", kLeft, 0, 1, 1, 1),
                              grid_step("left in row 3", kLeft, 0, 3, 0, 3),
                              grid_step("left wraps a wide row", kLeft, 0, 4, 7, 4),
                              grid_step("left in a wide row", kLeft, 5, 5, 4, 5),
                              grid_step("right in a narrow row", kRight, 0, 0, 1, 0),
                              grid_step("right wraps a narrow row", kRight, 1, 2, 0, 2),
                              grid_step("right in row 3", kRight, 0, 3, 0, 3),
                              grid_step("right wraps a wide row", kRight, 7, 4, 0, 4),
                              grid_step("right in a wide row", kRight, 3, 5, 4, 5),
                              grid_step("up wraps to row 5", kUp, 1, 0, 1, 5),
                              grid_step("up from a right column of row 4", kUp, 6, 4, 1, 2),
                              grid_step("up from a left column of row 4", kUp, 2, 4, 0, 3),
                              grid_step("up from row 3", kUp, 0, 3, 0, 2),
                              grid_step("up in the wide rows", kUp, 5, 5, 5, 4),
                              grid_step("up into a narrow row", kUp, 3, 2, 1, 1),
                              grid_step("down skips row 3", kDown, 1, 2, 0, 4),
                              grid_step("down into row 3", kDown, 0, 2, 0, 3),
                              grid_step("down from row 3", kDown, 0, 3, 0, 4),
                              grid_step("down wraps to row 0", kDown, 5, 5, 5, 0),
                              grid_step("down in the wide rows", kDown, 1, 4, 1, 5),
                              grid_step("no key", 0, 1, 2, 1, 2),
                              grid_step("two keys", 0x30, 1, 2, 1, 2),
                              grid_step("up and right", 0x50, 1, 2, 1, 2),
                              grid_step("another key", 0x100, 1, 2, 1, 2)}) {
            k.push_back(c);
        }
        k.push_back({"answer one behind the grid step", 0x080A9A58, true, 0, 0, 1});
        // The classification: barred entries answer 0 whatever else holds;
        // no effect number or a failed unit test -1; else bit 0x40 of the
        // effect flags gives 2, or 1 when byte +8 is not 0xFF, and without
        // it bit 0x80 gives -1 and its absence 0.
        for (const Case& c :
             {classify("classify a barred entry", {.effect = 0, .barred = 7}, 0),
              classify("classify without an effect", {.effect = 0}, 0xFFFFFFFF),
              classify("classify kind 0 with a full byte 8", {.flags = 0x40, .byte8 = 0xFF}, 2),
              classify("classify kind 0 with another byte 8", {.flags = 0x40, .byte8 = 0x05}, 1),
              classify("classify mode 3", {.kind = 2, .mode = 3, .flags = 0x40}, 0xFFFFFFFF),
              classify("classify a unit that cannot", {.kind = 2, .mode = 2, .flags = 0x40, .usable = 0},
                       0xFFFFFFFF),
              classify("classify a unit that can with bit 0x80", {.kind = 2, .mode = 2, .flags = 0x80},
                       0xFFFFFFFF),
              classify("classify a unit that can without flags", {.kind = 5, .flags = 0x3F, .usable = 9}, 0),
              classify("classify with both bits", {.kind = 1, .effect = 0x0300, .flags = 0xC0, .byte8 = 0},
                       1)}) {
            k.push_back(c);
        }
        // The region slots: both free, one free, none free (96).
        k.push_back(region_pair("two region slots", 4, 9));
        k.push_back(region_pair("one region slot", 4, 96));
        k.push_back(region_pair("no region slot", 96, 96));
        // The list state: an index past the last entry comes back to it, a
        // negative one stays, an empty list gives -1; a count that fills
        // its pages adds no page.
        k.push_back(list_state("list state past the end", 0, 4, 7, 3, 0, 3, 1));
        k.push_back(list_state("list state of index -1", 0, 12, 0xFF, 0xFFFFFFFF, 0, 0xFFFFFFFF, 3));
        k.push_back(list_state("list state of an empty list", 1, 0, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0));
        k.push_back(list_state("list state of full pages", 1, 10, 9, 9, 1, 4, 2));
        // The entry state: a report from overworld_actor wins, then byte +8
        // = 0xFF, then byte +0 = 2.
        k.push_back(entry_state("entry state reported", 1, 2, 0xFF, 0));
        k.push_back(entry_state("entry state with byte 8 full", 0, 2, 0xFF, 2));
        k.push_back(entry_state("entry state of kind 2", 0, 2, 0xFE, 1));
        k.push_back(entry_state("entry state of another kind", 0, 3, 0, 0));
        // The slot store: selector 0 the first slot, any other the second;
        // the actor keeps its low 6 bits, the entry the bits of the mask.
        k.push_back(slot_store("slot store first", 0x45, 0xFFFF, 0, 0x17FF));
        k.push_back(slot_store("slot store second", 3, 0x0123, 1, 0x0D23));
        k.push_back(slot_store("slot store with selector -1", 0, 0xFC00, 0xFFFFFFFF, 0));
        // The single pass: the row screen's -1 stands, any other answer
        // gives the chosen byte, 0xFF as 255.
        for (const Case& c : {single_pass("single pass backed out", 0xFFFFFFFF, 5, 0xFFFFFFFF),
                              single_pass("single pass chose", 1, 5, 5),
                              single_pass("single pass ended by the flag", 0, 7, 7),
                              single_pass("single pass chose 0xFF", 2, 0xFF, 0xFF),
                              single_pass("single pass answered -2", 0xFFFFFFFE, 9, 9)}) {
            k.push_back(c);
        }
        // The palette rectangle: inside the window, cut at column 29, from
        // column -3, rows 17-21 written in full, rows 17-29 cut to 17-19,
        // and clipped to nothing (no cell, no changed flag).
        k.push_back(palette("palette inside a window", 1, 2, 2, 3, 3, 2, 14, {{4, 6}, {6, 6}, {4, 7}, {6, 7}},
                            {{3, 6}, {7, 6}, {4, 5}, {4, 8}}));
        k.push_back(palette("palette cut at column 29", 0, 0, 27, 0, 5, 1, 15, {{28, 1}, {29, 1}},
                            {{27, 1}, {30, 1}}));
        k.push_back(palette("palette from column -3", 0, 0, -4, 0, 5, 1, 14, {{0, 1}, {1, 1}}, {{2, 1}}));
        k.push_back(palette("palette on rows 17 to 21", 0, 0, 0, 16, 1, 5, 14, {{1, 17}, {1, 21}},
                            {{1, 16}, {1, 22}, {2, 17}}));
        k.push_back(
            palette("palette cut to row 19", 0, 0, 0, 16, 1, 13, 14, {{1, 17}, {1, 19}}, {{1, 16}, {1, 20}}));
        k.push_back(palette("palette of nothing", 0, 0, 30, 0, 2, 1, 14, {}, {{31, 1}, {30, 1}}));
        // The two blocks land on the same three words; the second block's
        // middle word is the first's plus 0x1C.
        Case blocks{"two blocks", 0x080A22F4, true, 0, 0, 0x44444444};
        blocks.after = {{kScratch + 0xC0, 0x44444444, 4},
                        {kScratch + 0xC4, 0x11C, 4},
                        {kScratch + 0xC8, 0x55555555, 4},
                        {kScratch + 0xCC, 0, 4}};
        k.push_back(blocks);
        // The list objects: none asked for, a run stopped by the count,
        // a run stopped by an empty slot.
        k.push_back(list_objects("list objects none shown", 0, 0, 10, {0, 1, 31}, {}));
        k.push_back(list_objects("list objects up to the count", 5, 1, 3, {0, 1, 2, 3}, {1, 2}));
        k.push_back(list_objects("list objects up to an empty slot", 4, 0, 10, {0, 1, 3}, {0, 1}));
        k.push_back(list_objects("list objects from an empty slot", 2, 2, 10, {0, 1, 3}, {}));
        // A number from the ROM-named record and a text into one window.
        Case number{"window number", 0x080A23C0, true, 0x0300AB00, 0, kReturn};
        number.before = {{kScratch + 0xE0, 0x4321, 4}};
        number.after = {kStandIns.calls(kWindow21, 1),      kStandIns.arg(kWindow21, 0, 0x4321),
                        kStandIns.arg(kWindow21, 1, 7),     kStandIns.arg(kWindow21, 2, 0x0300AB00),
                        kStandIns.arg(kWindow21, 3, 8),     kStandIns.calls(kWindow16, 1),
                        kStandIns.arg(kWindow16, 0, 0x1A2), kStandIns.arg(kWindow16, 1, 0x0300AB00),
                        kStandIns.arg(kWindow16, 2, 0x40),  kStandIns.arg(kWindow16, 3, 0)};
        k.push_back(number);
        k.push_back(rectangle("window rectangle", kRectangle));
        k.push_back(rectangle("window rectangle without a record", 0));
        // The flag byte set and cleared at the ROM-named base plus offset.
        Case set{"flag set", 0x080A2408, true, 0x77, 0, 0x77};
        set.before = {{kContextWord, kContext, 4},
                      {kContext + 0x14C, 0x5A5A5A5A, 4},
                      {kContext + 0x150, 0xA5A5A5A5, 4}};
        set.after = {{kContext + 0x14F, 0x5A, 1}, {kContext + 0x150, 1, 1}, {kContext + 0x151, 0xA5, 1}};
        k.push_back(set);
        Case clear{"flag clear", 0x080A2420, true, 0x77, 0, 0x77};
        clear.before = set.before;
        clear.after = {{kContext + 0x150, 0xA5, 1}, {kContext + 0x151, 0, 1}, {kContext + 0x152, 0xA5, 1}};
        k.push_back(clear);
        // Hiding: every object that exists, or those with an index that is
        // a multiple of 5 (object 0 too); empty slots are skipped.
        k.push_back(hide_objects("hide all objects", 0x080A345C, {0, 3, 17, 31}, {0, 3, 17, 31}));
        k.push_back(hide_objects("hide every fifth object", 0x080A3480, {0, 1, 5, 9, 10, 25, 30, 31},
                                 {0, 5, 10, 25, 30}));
        k.push_back(hide_objects("hide every fifth of none", 0x080A3480, {}, {}));
        // The text line: the menu's text window cleared, the text at 0, 0.
        Case line{"text line", 0x080A3CF8, true, 0, 0x321, kReturn};
        line.before = {{kContextWord, kContext, 4}, {kContext + 0x10C, 0x0300C10C, 4}};
        line.after = {kStandIns.calls(kWindow78, 1),           kStandIns.arg(kWindow78, 0, 0x0300C10C),
                      kStandIns.calls(kWindow16, 1),           kStandIns.arg(kWindow16, 0, 0x321),
                      kStandIns.arg(kWindow16, 1, 0x0300C10C), kStandIns.arg(kWindow16, 2, 0),
                      kStandIns.arg(kWindow16, 3, 0)};
        k.push_back(line);
        // Only 0 counts as empty: the fill halfword 0xFFFF does not.
        std::vector<uint32_t> gappy(32, 0xFFFF);
        gappy[0] = 0;
        gappy[2] = 0;
        gappy[31] = 0;
        k.push_back(hide_empty("hide the empty elements", gappy));
        k.push_back(hide_empty("hide all of an empty list", {}));
        k.push_back(draw_list("draw a list in style 2", 0,
                              {0x11, 0, 0x33, 0x44, 0, 0, 0x77, 0, 0, 0, 0, 0, 0, 0, 0xEE}));
        k.push_back(draw_list("draw a list in style 7", 5, {0x11, 0x22}));
        k.push_back(list_panel("list panel with counted entries", {0x4001, 0x0002, 0x8003}, 2));
        k.push_back(list_panel("list panel without counted entries", {0x0001, 0x0002}, 0));
        // The highlight refresh: page 1, row 2 highlights entry 7; an empty
        // entry prints nothing; a row outside 0-4 highlights no row.
        k.push_back(highlight("highlight page 1 row 2", 1, 2, 0xA123));
        k.push_back(highlight("highlight an empty entry", 0, 0, 0));
        k.push_back(highlight("highlight row 7", 0, 7, 0x0042));
        // The preview for the unit itself: each root's flag value on the
        // caller's slot, no snapshot; kinds above 9 show nothing.
        for (const Case& c :
             {preview("preview kind 0", {0}), preview("preview kind 5", {5}), preview("preview kind 8", {8}),
              preview("preview kind 9", {9, 1}), preview("preview kind 10", {10}),
              preview("preview kind 0xFF", {0xFF}),
              preview("preview plain in mode 1 past the list", {3, 1, kOtherUnit, 1, 0, 15})}) {
            k.push_back(c);
        }
        // For another target: the snapshot, the room test, the hand-over
        // (masked or whole) and the record restored, whatever the answers.
        for (const Case& c : {preview("preview masked for another target", {7, 0, kOtherUnit, 1, 9}),
                              preview("preview masked refused", {4, 1, kOtherUnit, 1, 0xFFFFFFFF}),
                              preview("preview masked without room", {0, 0, kOtherUnit, 0, 9}),
                              preview("preview whole for another target", {1, 1, kOtherUnit, 1, 12}),
                              preview("preview whole refused", {5, 0, kOtherUnit, 1, 0xFFFFFFFF}),
                              preview("preview whole without room", {9, 1, kOtherUnit, 0, 12})}) {
            k.push_back(c);
        }
        for (const Case& c :
             {cell_x("cell x of column 0, row 0", 0, 0, 0x11),
              cell_x("cell x of column 2, row 1", 2, 1, 0x66),
              cell_x("cell x of column 1, row 2", 1, 2, 0x88), cell_x("cell x of column 3", 3, 0, 0),
              cell_x("cell x of column -1", 0xFFFFFFFF, 1, 0), cell_x("cell x of row -1", 1, 0xFFFFFFFF, 0),
              cell_x("cell x of row 3", 0, 3, 0)}) {
            k.push_back(c);
        }
        // The sound routine's answer does not matter: the result is 1.
        Case sound{"sound then one", kSoundThenOne, true, 77, 0, 1};
        sound.before = {kStandIns.answer(kSound, 0, 5)};
        sound.after = {kStandIns.calls(kSound, 1), kStandIns.arg(kSound, 0, 77)};
        k.push_back(sound);
        k.push_back(cancel("cancel with the key bit clear", 0xFFFFFFF7));
        k.push_back(cancel("cancel with the key bit set", 0x00000008));
        Case arm{"arm the cancel", kArm, true, 0, 0, kReturn};
        arm.after = {kStandIns.calls(kFlagClear, 1),        kStandIns.arg(kFlagClear, 0, kFlag),
                     kStandIns.calls(kCallbackAdd, 1),      kStandIns.arg(kCallbackAdd, 0, kCancelRoutine),
                     kStandIns.arg(kCallbackAdd, 1, 0xC80), kStandIns.calls(kCallbackRemove, 0)};
        k.push_back(arm);
        k.push_back(disarm("disarm with the flag clear", 0));
        k.push_back(disarm("disarm after a cancel", 1));
        k.push_back(one_call("one call with 15", 0x080A24AC, 15));
        k.push_back(one_call("one call with 2", 0x080A24B8, 2));
        k.push_back(one_call("one call with 4", 0x080A24C4, 4));
        // The enter/leave pair: each flag call twice (the last with the
        // second flag), the engine thunk gets r0 as the flag call left it,
        // and the routine returns what its last callee left in r0.
        Case enter{"menu enter", 0x080A1070, true, 0, 0, 0x1234};
        enter.before = {kStandIns.answer(kFlagSet, 1, 0x77), kStandIns.answer(kCallbacksMark, 0, 0x1234)};
        enter.after = {kStandIns.calls(kFlagSet, 2),       kStandIns.arg(kFlagSet, 0, 0x166),
                       kStandIns.calls(kEngine82, 1),      kStandIns.arg(kEngine82, 0, 0x77),
                       kStandIns.calls(kCallbacksMark, 1), kStandIns.calls(kFlagClear, 0)};
        k.push_back(enter);
        Case leave{"menu leave", 0x080A1050, true, 0, 0, 0xAB};
        leave.before = {kStandIns.answer(kFlagClear, 1, 0xAB)};
        leave.after = {kStandIns.calls(kCallbacksUnmark, 1), kStandIns.calls(kEngine83, 1),
                       kStandIns.calls(kFlagClear, 2), kStandIns.arg(kFlagClear, 0, 0x152),
                       kStandIns.calls(kFlagSet, 0)};
        k.push_back(leave);
        k.push_back({"cell y of row 0", kCellY, true, 2, 0, 0x1E});
        k.push_back({"cell y of row 1", kCellY, true, 0, 1, 0x26});
        k.push_back({"cell y of row -1", kCellY, true, 0, 0xFFFFFFFF, 0x26});
        for (const Case& c : {open_slot("open an empty slot", 0, 0x102),
                              open_slot("open an empty slot with flags 0x1FF", 0, 0x1FF),
                              open_slot("open an empty slot with flags 0x300", 0, 0x300),
                              open_slot("clear an open slot", 0x5555, 0x002),
                              open_slot("clear an open slot with flags 0x2FF", 0x5555, 0x2FF),
                              open_slot("keep an open slot", 0x5555, 0x102)}) {
            k.push_back(c);
        }
        return k;
    }();
    return k;
}

const std::vector<RoutineYield> kYields = {{"context reset", 0x080A10A4},
                                           {"context reset", 0x080A10BE},
                                           {"close an open slot", 0x080A111C},
                                           {"close an open slot", 0x080A1124},
                                           {"close an empty slot", 0x080A1128},
                                           {"grid layout with fixed arguments", 0x080A1BD0},
                                           {"delay", 0x080A890A},
                                           {"delay", 0x080A890E},
                                           {"state 5", 0x080A26B8},
                                           {"state 12", 0x080A26BA},
                                           {"preview kind 5", 0x080A3F38},
                                           {"preview kind 9", 0x080A3F42},
                                           {"preview kind 10", 0x080A3F3A},
                                           {"cell x of column 2, row 1", 0x080A4130},
                                           {"cell x of row 3", 0x080A4124},
                                           {"cell y of row 1", 0x080A4144},
                                           {"cancel with the key bit set", 0x080A2450},
                                           {"cancel with the key bit set", 0x080A245A},
                                           {"cancel with the key bit clear", 0x080A2468},
                                           {"arm the cancel", 0x080A2482},
                                           {"disarm with the flag clear", 0x080A249E},
                                           {"one call with 2", 0x080A24C2},
                                           {"menu enter", 0x080A107E},
                                           {"menu leave", 0x080A1064},
                                           {"kind 3 in keep mode", 0x080A1294},
                                           {"kind 8", 0x080A12A2},
                                           {"kind 9", 0x080A1498},
                                           {"place at phase 3", 0x080A1A7C},
                                           {"slide right and down", 0x080A1AE2},
                                           {"slide suppressed", 0x080A1AE8},
                                           {"slide left and up", 0x080A1B06},
                                           {"slide left and up", 0x080A1B4A},
                                           {"slide right and down", 0x080A1B72},
                                           {"slide right and down", 0x080A1BA2},
                                           {"grid of 3 columns", 0x080A1C04},
                                           {"grid of 3 columns", 0x080A1C1E},
                                           {"place index 40", 0x080A1C3C},
                                           {"place wide index 7", 0x080A1C9A},
                                           {"first slots with selector 0", 0x080A1CC8},
                                           {"first slots with selector 1", 0x080A1CF0},
                                           {"order list 2", 0x080A1F7E},
                                           {"order list 2", 0x080A1FB4},
                                           {"order list 1", 0x080A1FA4},
                                           {"preview plain in mode 1 past the list", 0x080A3F26},
                                           {"preview masked for another target", 0x080A3F9E},
                                           {"preview masked for another target", 0x080A3FBA},
                                           {"preview masked refused", 0x080A3FC8},
                                           {"preview whole for another target", 0x080A4016},
                                           {"preview whole without room", 0x080A406A},
                                           {"preview whole refused", 0x080A4074},
                                           {"preview kind 9", 0x080A3FFC},
                                           {"preview kind 10", 0x080A408E},
                                           {"object update", 0x080A17E6},
                                           {"range 0xC1", 0x080A3CEE},
                                           {"keyed count of a mixed list", 0x080A3D82},
                                           {"quantity of the first holder", 0x080A3DC0},
                                           {"pack with gaps", 0x080A3DEA},
                                           {"pack with gaps", 0x080A3E0C},
                                           {"pack a full list", 0x080A3E22},
                                           {"up from a right column of row 4", 0x080A99F4},
                                           {"down skips row 3", 0x080A9A08},
                                           {"left wraps a wide row", 0x080A9A22},
                                           {"right wraps a narrow row", 0x080A9A44},
                                           {"two keys", 0x080A9A4C},
                                           {"highlight page 1 row 2", 0x080A5630},
                                           {"highlight page 1 row 2", 0x080A565A},
                                           {"highlight page 1 row 2", 0x080A567A},
                                           {"highlight row 7", 0x080A5692},
                                           {"highlight an empty entry", 0x080A56A0},
                                           {"highlight an empty entry", 0x080A56B2},
                                           {"classify a barred entry", 0x080A46DA},
                                           {"classify kind 0 with another byte 8", 0x080A4722},
                                           {"classify a unit that can with bit 0x80", 0x080A4734},
                                           {"classify mode 3", 0x080A470C},
                                           {"two region slots", 0x080A5544},
                                           {"two region slots", 0x080A5556},
                                           {"list state past the end", 0x080A5596},
                                           {"list state past the end", 0x080A55BC},
                                           {"list state past the end", 0x080A55E8},
                                           {"list state of full pages", 0x080A5600},
                                           {"entry state of kind 2", 0x080A6016},
                                           {"entry state reported", 0x080A6004},
                                           {"slot store second", 0x080A65FC},
                                           {"slot store first", 0x080A65F6},
                                           {"palette inside a window", 0x080A22C8},
                                           {"palette from column -3", 0x080A228A},
                                           {"palette cut to row 19", 0x080A22A6},
                                           {"palette of nothing", 0x080A22AA},
                                           {"two blocks", 0x080A2300},
                                           {"list objects up to the count", 0x080A2340},
                                           {"list objects up to the count", 0x080A2370},
                                           {"list objects up to the count", 0x080A239E},
                                           {"window number", 0x080A23DC},
                                           {"window rectangle", 0x080A2400},
                                           {"flag set", 0x080A2410},
                                           {"text line", 0x080A3D10},
                                           {"hide all objects", 0x080A346E},
                                           {"hide every fifth object", 0x080A349C},
                                           {"hide every fifth object", 0x080A34A8},
                                           {"hide every fifth object", 0x080A34B0},
                                           {"hide the empty elements", 0x080A3D4C},
                                           {"hide the empty elements", 0x080A3D56},
                                           {"draw a list in style 2", 0x080A3E52},
                                           {"draw a list in style 7", 0x080A3E60},
                                           {"draw a list in style 7", 0x080A3E70},
                                           {"list panel without counted entries", 0x080A3EA0},
                                           {"list panel without counted entries", 0x080A3ED2},
                                           {"single pass chose", 0x080A744C},
                                           {"single pass backed out", 0x080A745A},
                                           {"single pass chose 0xFF", 0x080A7462},
                                           {"open an empty slot", 0x080A10DC},
                                           {"open an empty slot", 0x080A10FE},
                                           {"open an empty slot", 0x080A110A},
                                           {"clear an open slot", 0x080A10E4},
                                           {"clear an open slot", 0x080A10F0},
                                           {"keep an open slot", 0x080A10F4},
                                           {"keep an open slot", 0x080A1110}};

// The entry list's icons, the entry list collector and the entry test, on a
// machine of their own: the collector's four passes of look-ups take long
// enough that, run after the cases above on one machine, the frame's
// vertical blank would fall inside a case and yield it.
const std::vector<Case>& entry_list_cases() {
    static const std::vector<Case> k = [] {
        std::vector<Case> k;
        // The icons: window_ui #83 for each non-empty element of the 32.
        std::vector<uint32_t> icons(32, 0);
        icons[0] = 0x0101, icons[16] = 0x8010, icons[30] = 0x001E;
        k.push_back(draw_icons("draw the icons of a list", icons));
        k.push_back(draw_icons("draw the icons of an empty list", {}));
        k.push_back(draw_icons("draw the icons of a full list", std::vector<uint32_t>(32, 0x0123)));
        // The collector: flagged entries first in every mode but 1 (mode 2
        // stops after them), mode 1 by byte +12 alone under its own mask;
        // any mode but 1 and 2 takes four passes.
        for (const Case& c :
             {collect("collect in mode 0", 0, kActorSlots, kActorRecords, kFlaggedThenOthers, 28, 0x117),
              collect("collect in mode 2", 2, kActorSlots, kActorRecords, {0x4013, 0x0015, 0x8117}, 21,
                      0x117),
              collect("collect in mode 1", 1, kActorSlots, kActorRecords, {0x4013, 0x0114, 0x8117}, 7, 0x17),
              collect("collect in mode 3", 3, kActorSlots, kActorRecords, kFlaggedThenOthers, 28, 0x117),
              collect("collect in mode -1", 0xFFFFFFFF, kActorSlots, kActorRecords, kFlaggedThenOthers, 28,
                      0x117),
              collect("collect from an empty record", 0, {}, {}, {}, 0, 0),
              collect("collect from an empty record in mode 1", 1, {}, {}, {}, 0, 0), collect_full()}) {
            k.push_back(c);
        }
        // The entry test refuses byte +12 set or both bits 6 and 7 of byte +1.
        for (const Case& c : {entry_test("entry test of 0x4005 with byte 1 0x80", 0x4005, 0x80, 0, 1),
                              entry_test("entry test with byte 1 0xC0", 0x0005, 0xC0, 0, 0),
                              entry_test("entry test with byte 1 0xFF", 0x0005, 0xFF, 0, 0),
                              entry_test("entry test with byte 1 0x40", 0x0005, 0x40, 0, 1),
                              entry_test("entry test with byte 12 set", 0x0005, 0, 1, 0),
                              entry_test("entry test of 0xC105 with byte 12 set", 0xC105, 0x80, 0x80, 0)}) {
            k.push_back(c);
        }
        return k;
    }();
    return k;
}

const std::vector<RoutineYield> kEntryListYields = {{"draw the icons of a list", 0x080A68C8},
                                                    {"draw the icons of a list", 0x080A68D4},
                                                    {"draw the icons of an empty list", 0x080A68E0},

                                                    {"collect in mode 0", 0x080A691E},
                                                    {"collect in mode 1", 0x080A6946},
                                                    {"collect in mode 1", 0x080A6956},
                                                    {"collect in mode 1", 0x080A6962},
                                                    {"collect in mode 0", 0x080A6984},
                                                    {"collect in mode 0", 0x080A699E},
                                                    {"collect in mode 2", 0x080A69AC},
                                                    {"collect in mode 0", 0x080A69CE},
                                                    {"collect in mode 3", 0x080A69D8},
                                                    {"collect in mode 2", 0x080A69E6},
                                                    {"collect a full record", 0x080A69F2},
                                                    {"entry test of 0x4005 with byte 1 0x80", 0x080A7360},
                                                    {"entry test with byte 1 0xC0", 0x080A7374},
                                                    {"entry test with byte 1 0xFF", 0x080A736C}};

// The menu routine's frame around the state dispatch, on a machine of its
// own as well.
const std::vector<Case>& menu_frame_cases() {
    static const std::vector<Case> k = {menu_frame("menu frame through state 0", 0, 0),
                                        menu_frame("menu frame cancelled at the loop head", 1, 1),
                                        menu_frame("menu frame cancelled during state 0", 0, 1),
                                        menu_frame("menu frame with the flag gone by the exit", 1, 0),
                                        menu_default("menu state 13", 13),
                                        menu_default("menu state -1", 0xFFFFFFFF)};
    return k;
}

const std::vector<RoutineYield> kMenuFrameYields = {{"menu frame through state 0", 0x080A2690},
                                                    {"menu frame through state 0", 0x080A26AE},
                                                    {"menu frame through state 0", 0x080A3262},
                                                    {"menu frame cancelled at the loop head", 0x080A3256},
                                                    {"menu frame cancelled during state 0", 0x080A3276},
                                                    {"menu frame with the flag gone by the exit", 0x080A3282},
                                                    {"menu state 13", 0x080A3250},
                                                    {"menu state -1", 0x080A26AE}};

class FieldVeskRoutines : public ModuleRoutines<FieldVeskRoutines> {
protected:
    std::vector<uint32_t> fragments_of(const std::string& name) {
        return run_recording_entries(case_named(cases(), name));
    }
};

class FieldVeskEntryLists : public ModuleRoutines<FieldVeskEntryLists> {
protected:
    std::vector<uint32_t> fragments_of(const std::string& name) {
        return run_recording_entries(case_named(entry_list_cases(), name));
    }
};

class FieldVeskMenuFrame : public ModuleRoutines<FieldVeskMenuFrame> {
protected:
    std::vector<uint32_t> fragments_of(const std::string& name) {
        return run_recording_entries(case_named(menu_frame_cases(), name));
    }
};

}  // namespace

QM_MODULE_ROUTINE_TESTS(FieldVeskRoutines, cases(), kYields)
QM_MODULE_ROUTINE_TESTS(FieldVeskEntryLists, entry_list_cases(), kEntryListYields)
QM_MODULE_ROUTINE_TESTS(FieldVeskMenuFrame, menu_frame_cases(), kMenuFrameYields)

// The state dispatch enters the block its table names straight after the
// dispatch fragment; the table's last word leads to the first block again.
TEST_F(FieldVeskRoutines, StateDispatchEntersTheBlockItsTableNames) {
    EXPECT_EQ(fragments_of("state 5"), (std::vector<uint32_t>{kStateDispatch, 0x080A2A30}));
    EXPECT_EQ(fragments_of("state 11"), (std::vector<uint32_t>{kStateDispatch, 0x080A323C}));
    EXPECT_EQ(fragments_of("state 12"), (std::vector<uint32_t>{kStateDispatch, 0x080A26F0}));
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// Open once: the three paths meet at the shared epilogue.
TEST_F(FieldVeskRoutines, OpenSlotPathsMeetAtTheEpilogue) {
    EXPECT_EQ(fragments_of("open an empty slot"),
              (std::vector<uint32_t>{kOpenSlot, 0x080A10F6, 0x080A1108, 0x080A110C}));
    EXPECT_EQ(fragments_of("clear an open slot"), (std::vector<uint32_t>{kOpenSlot, 0x080A10EE, 0x080A110C}));
    EXPECT_EQ(fragments_of("keep an open slot"), (std::vector<uint32_t>{kOpenSlot, 0x080A10F2, 0x080A110C}));
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// The menu routine's long branches: the prologue enters the loop head, the
// loop head the dispatch, the dispatch the state block or the default case,
// and nothing returns to the halfword behind those BLs; the exit's return
// drops the entries they left.
TEST_F(FieldVeskMenuFrame, RunsThroughItsLongBranches) {
    EXPECT_EQ(fragments_of("menu frame through state 0"),
              (std::vector<uint32_t>{kMenuRoutine, kMenuLoopHead, 0x080A3260, kMenuDispatch, kStateDispatch,
                                     0x080A26F0, kMenuExit, 0x080A3270, kMenuResult}));
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    EXPECT_EQ(
        fragments_of("menu frame cancelled at the loop head"),
        (std::vector<uint32_t>{kMenuRoutine, kMenuLoopHead, 0x080A3260, kMenuExit, 0x080A3270, kMenuResult}));
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    EXPECT_EQ(fragments_of("menu state 13"),
              (std::vector<uint32_t>{kMenuDispatch, kMenuDefault, kMenuLoopHead, kMenuExit, 0x080A3270,
                                     kMenuResult}));
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// The preview enters the case root its table names, or the exit; for
// another target the success path, the refusal and the room test's no take
// their own fragments to the copy back.
TEST_F(FieldVeskRoutines, PreviewDispatchEntersTheRootItsTableNames) {
    const std::vector<uint32_t> head = {kPreview, 0x080A3F14, 0x080A3F2A, 0x080A3F34};
    const auto path = [&](std::vector<uint32_t> tail) {
        std::vector<uint32_t> all = head;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    EXPECT_EQ(fragments_of("preview kind 0"),
              path({0x080A3F3C, 0x080A3F6C, 0x080A3FFA, 0x080A4000, 0x080A400C, 0x080A4086}));
    EXPECT_EQ(fragments_of("preview kind 9"),
              path({0x080A3F3C, 0x080A3FF4, 0x080A3FFA, 0x080A4000, 0x080A400C, 0x080A4086}));
    EXPECT_EQ(fragments_of("preview kind 8"), path({0x080A3F3C, 0x080A4000, 0x080A400C, 0x080A4086}));
    EXPECT_EQ(fragments_of("preview kind 10"), path({0x080A4086}));
    EXPECT_EQ(fragments_of("preview masked for another target"),
              path({0x080A3F3C, 0x080A3F6C, 0x080A3F74, 0x080A3F7A, 0x080A3F86, 0x080A3F92, 0x080A3F98,
                    0x080A3FAC, 0x080A3FCA, 0x080A3FD0, 0x080A3FDE, 0x080A3FEC, 0x080A3FF2, 0x080A4086}));
    EXPECT_EQ(
        fragments_of("preview masked refused"),
        path({0x080A3F3C, 0x080A3F6C, 0x080A3F74, 0x080A3F7A, 0x080A3F86, 0x080A3F92, 0x080A3F98, 0x080A3FAC,
              0x080A3FC4, 0x080A3FCA, 0x080A3FD0, 0x080A3FDE, 0x080A3FEC, 0x080A3FF2, 0x080A4086}));
    EXPECT_EQ(fragments_of("preview masked without room"),
              path({0x080A3F3C, 0x080A3F6C, 0x080A3F74, 0x080A3F7A, 0x080A3F86, 0x080A3F92, 0x080A3F98,
                    0x080A3FD2, 0x080A3FDE, 0x080A3FEC, 0x080A3FF2, 0x080A4086}));
    EXPECT_EQ(fragments_of("preview whole for another target"),
              path({0x080A3F3C, 0x080A3FF4, 0x080A400E, 0x080A4014, 0x080A4020, 0x080A402C, 0x080A4032,
                    0x080A4040, 0x080A405E, 0x080A4064, 0x080A4072, 0x080A4080, 0x080A4086}));
    EXPECT_EQ(fragments_of("preview whole refused"),
              path({0x080A3F3C, 0x080A3FF4, 0x080A400E, 0x080A4014, 0x080A4020, 0x080A402C, 0x080A4032,
                    0x080A4040, 0x080A4058, 0x080A405E, 0x080A4064, 0x080A4072, 0x080A4080, 0x080A4086}));
    EXPECT_EQ(fragments_of("preview whole without room"),
              path({0x080A3F3C, 0x080A3FF4, 0x080A400E, 0x080A4014, 0x080A4020, 0x080A402C, 0x080A4032,
                    0x080A4066, 0x080A4072, 0x080A4080, 0x080A4086}));
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// The kind test dispatches through the kind table only for kinds 0-8; every
// block and the test itself leave by the exit fragment.
TEST_F(FieldVeskRoutines, KindDispatchEntersTheBlockItsTableNames) {
    EXPECT_EQ(fragments_of("kind 3 in keep mode"),
              (std::vector<uint32_t>{kKindTest, kKindDispatch, 0x080A13AC, kKindExit}));
    EXPECT_EQ(fragments_of("kind 7 with high bits"),
              (std::vector<uint32_t>{kKindTest, kKindDispatch, 0x080A140A, kKindExit}));
    EXPECT_EQ(fragments_of("kind 0xFF"), (std::vector<uint32_t>{kKindTest, kKindExit}));
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// The slide's two steps: the loop head runs twice, the frame wait's return
// point once; a suppressed slide leaves from its first fragment.
TEST_F(FieldVeskRoutines, SlideRunsTwoStepsOneFrameApart) {
    EXPECT_EQ(
        fragments_of("slide right and down"),
        (std::vector<uint32_t>{kSlide, 0x080A1AF4, 0x080A1B1E, 0x080A1B30, 0x080A1B40, 0x080A1B52, 0x080A1B56,
                               0x080A1B98, 0x080A1BB2, 0x080A1B56, 0x080A1B98, 0x080A1BB6}));
    EXPECT_EQ(fragments_of("slide suppressed"), (std::vector<uint32_t>{kSlide, 0x080A1BB6}));
    EXPECT_EQ(fragments_of("place at phase 0"), (std::vector<uint32_t>{kPlace, 0x080A1AB8}));
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// The order list's selector chain: each selector takes its own fragment to
// the copy, and the copy loop runs inside its own fragment to the list's end
// or for all 32 bytes.
TEST_F(FieldVeskRoutines, OrderListSelectorsTakeTheirOwnPaths) {
    EXPECT_EQ(fragments_of("order list 0"),
              (std::vector<uint32_t>{kOrderList, 0x080A1F90, 0x080A1F96, 0x080A1FA6, 0x080A1FBE}));
    EXPECT_EQ(fragments_of("order list 1"),
              (std::vector<uint32_t>{kOrderList, 0x080A1F8C, 0x080A1F96, 0x080A1FBE}));
    EXPECT_EQ(fragments_of("order list 2"), (std::vector<uint32_t>{kOrderList, 0x080A1F86, 0x080A1F94,
                                                                   0x080A1F96, 0x080A1FA6, 0x080A1FBE}));
    EXPECT_EQ(fragments_of("order list 3"),
              (std::vector<uint32_t>{kOrderList, 0x080A1F86, 0x080A1F96, 0x080A1FA6, 0x080A1FBE}));
    EXPECT_EQ(fragments_of("order list -1"),
              (std::vector<uint32_t>{kOrderList, 0x080A1F96, 0x080A1FA6, 0x080A1FBE}));
}

// The cell x offset leaves by its one epilogue fragment from both paths.
TEST_F(FieldVeskRoutines, CellOffsetPathsMeetAtTheEpilogue) {
    EXPECT_EQ(fragments_of("cell x of column 3"), (std::vector<uint32_t>{kCellX, 0x080A4122, 0x080A4132}));
    EXPECT_EQ(fragments_of("cell x of column 1, row 2"),
              (std::vector<uint32_t>{kCellX, 0x080A4126, 0x080A4132}));
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// The cancel's two paths meet at its epilogue fragment; disarming after a
// cancel skips the removal.
TEST_F(FieldVeskRoutines, CancelPathsMeetAtTheEpilogue) {
    EXPECT_EQ(fragments_of("cancel with the key bit set"),
              (std::vector<uint32_t>{kCancel, 0x080A2458, 0x080A2460, 0x080A2466}));
    EXPECT_EQ(fragments_of("cancel with the key bit clear"), (std::vector<uint32_t>{kCancel, 0x080A2466}));
    EXPECT_EQ(fragments_of("disarm after a cancel"),
              (std::vector<uint32_t>{kDisarm, 0x080A249A, 0x080A24A4}));
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// The countdown stays inside the loop head's fragment for all 256 passes, and
// the grid call's return point is a fragment of its own.
TEST_F(FieldVeskRoutines, CountdownRunsInsideOneFragment) {
    EXPECT_EQ(fragments_of("delay"), (std::vector<uint32_t>{kDelay, 0x080A8908}));
}

// The packing's fill loop runs inside its fragment; the packing loop passes
// through its head and its step once per entry.
TEST_F(FieldVeskRoutines, PackFillRunsInsideOneFragment) {
    const std::vector<uint32_t> packed = fragments_of("pack with gaps");
    EXPECT_EQ(std::vector<uint32_t>(packed.begin(), packed.begin() + 2),
              (std::vector<uint32_t>{0x080A3DDC, 0x080A3DE8}));
    EXPECT_EQ(packed.size(), 2u + 2u * 15u);
    EXPECT_EQ(std::count(packed.begin(), packed.end(), 0x080A3DFE), 15);
    EXPECT_EQ(std::count(packed.begin(), packed.end(), 0x080A3E18), 15);
    EXPECT_EQ(
        fragments_of("quantity of the first holder"),
        (std::vector<uint32_t>{0x080A3D9C, 0x080A3DA4, 0x080A3DAC, 0x080A3DCA, 0x080A3DAC, 0x080A3DD0}));
    EXPECT_EQ(fragments_of("range 0xC5"), (std::vector<uint32_t>{0x080A3CE4, 0x080A3CF2, 0x080A3CF4}));
    EXPECT_EQ(fragments_of("range 0xC4"), (std::vector<uint32_t>{0x080A3CE4, 0x080A3CF4}));
}

// The grid cursor's keys take their own chains of fragments to the one end.
TEST_F(FieldVeskRoutines, GridStepPathsMeetAtTheEnd) {
    EXPECT_EQ(fragments_of("up from a right column of row 4"),
              (std::vector<uint32_t>{0x080A99B0, 0x080A99C4, 0x080A99CE, 0x080A99D6, 0x080A99EA, 0x080A99EC,
                                     0x080A9A48}));
    EXPECT_EQ(fragments_of("up wraps to row 5"),
              (std::vector<uint32_t>{0x080A99B0, 0x080A99C4, 0x080A99CE, 0x080A99D6, 0x080A9A48}));
    EXPECT_EQ(fragments_of("down skips row 3"),
              (std::vector<uint32_t>{0x080A99B0, 0x080A99C4, 0x080A99F8, 0x080A9A00, 0x080A9A0A, 0x080A9A46,
                                     0x080A9A48}));
    EXPECT_EQ(fragments_of("left wraps a narrow row"),
              (std::vector<uint32_t>{0x080A99B0, 0x080A9A10, 0x080A9A1A, 0x080A9A26, 0x080A9A48}));
    EXPECT_EQ(fragments_of("right wraps a wide row"),
              (std::vector<uint32_t>{0x080A99B0, 0x080A9A2E, 0x080A9A38, 0x080A9A46, 0x080A9A48}));
    EXPECT_EQ(fragments_of("no key"), (std::vector<uint32_t>{0x080A99B0, 0x080A9A48}));
}

// The highlight's row loop leaves its fragments on every pass (the palette
// rectangle's own aside): the highlighted row's call returns to a branch of
// its own, the others meet it at the loop step, and the back edge enters the
// loop head again.
TEST_F(FieldVeskRoutines, HighlightRowsPassThroughTheLoopHead) {
    const std::vector<uint32_t> plain = {0x080A566C, 0x080A5688, 0x080A569C};
    const std::vector<uint32_t> lit = {0x080A566C, 0x080A5686, 0x080A569C};
    std::vector<uint32_t> want = {0x080A5614, 0x080A5638, 0x080A563E, 0x080A5664};
    for (const auto* pass : {&plain, &plain, &lit, &plain, &plain})
        want.insert(want.end(), pass->begin(), pass->end());
    want.push_back(0x080A56AA);
    std::vector<uint32_t> own;  // the palette rectangle's fragments left out
    for (uint32_t pc : fragments_of("highlight page 1 row 2")) {
        if (pc >= 0x080A5614 && pc < 0x080A56BC) own.push_back(pc);
    }
    EXPECT_EQ(own, want);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// The classification's tests take their own fragments to the one exit.
TEST_F(FieldVeskRoutines, ClassifyPathsMeetAtTheExit) {
    EXPECT_EQ(fragments_of("classify a barred entry"),
              (std::vector<uint32_t>{0x080A46B4, 0x080A46CA, 0x080A46D6, 0x080A473E}));
    EXPECT_EQ(fragments_of("classify without an effect"),
              (std::vector<uint32_t>{0x080A46B4, 0x080A46CA, 0x080A46D6, 0x080A46DE, 0x080A46E8, 0x080A473C,
                                     0x080A473E}));
    EXPECT_EQ(fragments_of("classify kind 0 with a full byte 8"),
              (std::vector<uint32_t>{0x080A46B4, 0x080A46CA, 0x080A46D6, 0x080A46DE, 0x080A46E8, 0x080A4708,
                                     0x080A470A, 0x080A473A, 0x080A473C, 0x080A473E}));
    EXPECT_EQ(
        fragments_of("classify a unit that can without flags"),
        (std::vector<uint32_t>{0x080A46B4, 0x080A46CA, 0x080A46D6, 0x080A46DE, 0x080A46E8, 0x080A4704,
                               0x080A4708, 0x080A470A, 0x080A472C, 0x080A473A, 0x080A473C, 0x080A473E}));
}

// The list state takes the entry count from the keyed count's own fragments
// and leaves each of its calls for a fragment of its own.
TEST_F(FieldVeskRoutines, ListStateCallsTheKeyedCount) {
    const std::vector<uint32_t> got = fragments_of("list state past the end");
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.begin() + 3),
              (std::vector<uint32_t>{0x080A5578, 0x080A3D6C, 0x080A3D72}));
    EXPECT_EQ(std::vector<uint32_t>(got.end() - 8, got.end()),
              (std::vector<uint32_t>{0x080A55A0, 0x080A55A8, 0x080A55BE, 0x080A55C6, 0x080A55D0, 0x080A55DA,
                                     0x080A55E4, 0x080A55EA}));
}

// The entry state's three outcomes and the slot store's two slots take their
// own fragments to the shared return.
TEST_F(FieldVeskRoutines, EntryStateAndSlotStorePaths) {
    EXPECT_EQ(fragments_of("entry state reported"),
              (std::vector<uint32_t>{0x080A5FE0, 0x080A5FF6, 0x080A5FFE, 0x080A601E}));
    EXPECT_EQ(fragments_of("entry state with byte 8 full"),
              (std::vector<uint32_t>{0x080A5FE0, 0x080A5FF6, 0x080A5FFE, 0x080A6006, 0x080A601E}));
    EXPECT_EQ(fragments_of("entry state of kind 2"),
              (std::vector<uint32_t>{0x080A5FE0, 0x080A5FF6, 0x080A5FFE, 0x080A6006, 0x080A601E}));
    EXPECT_EQ(fragments_of("slot store first"), (std::vector<uint32_t>{0x080A65E4, 0x080A65FE}));
    EXPECT_EQ(fragments_of("slot store second"), (std::vector<uint32_t>{0x080A65E4, 0x080A65FA, 0x080A65FE}));
}

// The list objects' hiding loop runs through its two fragments 32 times;
// each shown object passes the show loop's head and its call's return point.
TEST_F(FieldVeskRoutines, ListObjectsHideAllThenShowARun) {
    const std::vector<uint32_t> got = fragments_of("list objects up to the count");
    EXPECT_EQ(std::count(got.begin(), got.end(), 0x080A233E), 32);
    EXPECT_EQ(std::count(got.begin(), got.end(), 0x080A2346), 32);
    EXPECT_EQ(std::count(got.begin(), got.end(), 0x080A237A), 2);
    EXPECT_EQ(std::count(got.begin(), got.end(), 0x080A2388), 2);
    EXPECT_EQ(got.back(), 0x080A23ACu);
    EXPECT_EQ(fragments_of("window rectangle without a record"),
              (std::vector<uint32_t>{0x080A23F4, 0x080A2404}));
}

// The unit list panel runs the module's own routines in order: the packing,
// the 15-slot layout, the list drawing (with the hiding of empty elements)
// and the keyed count, each returning to its own fragment of the panel.
TEST_F(FieldVeskRoutines, ListPanelCallsThePackLayoutDrawAndCount) {
    std::vector<uint32_t> heads;
    for (uint32_t pc : fragments_of("list panel without counted entries")) {
        for (uint32_t head : {0x080A3DDCu, 0x080A1CB0u, 0x080A3E28u, 0x080A3D24u, 0x080A3D6Cu}) {
            if (pc == head) heads.push_back(pc);
        }
        if (pc >= 0x080A3E88 && pc <= 0x080A3EDA) heads.push_back(pc);
    }
    EXPECT_EQ(heads, (std::vector<uint32_t>{0x080A3E88, 0x080A3E9A, 0x080A3DDC, 0x080A3EA8, 0x080A3EB6,
                                            0x080A1CB0, 0x080A3EBC, 0x080A3E28, 0x080A3D24, 0x080A3EC4,
                                            0x080A3D6C, 0x080A3ECA, 0x080A3EDA}));
}

// The grid layouts visit their slots in order through the loop head and
// place each occupied one in its own call; the grid call's return point is a
// fragment of its own.
TEST_F(FieldVeskRoutines, GridLayoutsVisitTheirSlotsInOrder) {
    const std::vector<uint32_t> grid = fragments_of("grid layout with fixed arguments");
    ASSERT_GE(grid.size(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(grid.begin(), grid.begin() + 3),
              (std::vector<uint32_t>{kGridCall, kGridLayout, 0x080A1BFA}));
    EXPECT_EQ(grid.back(), 0x080A1BD8u);
    EXPECT_EQ(std::count(grid.begin(), grid.end(), kPlaceSlot), 4);
    const std::vector<uint32_t> first = fragments_of("first slots with selector 2");
    EXPECT_EQ(std::count(first.begin(), first.end(), kPlaceSlotWide), 1);
    EXPECT_EQ(std::count(first.begin(), first.end(), 0x080A1CCA), 1);
    EXPECT_EQ(fragments_of("place wide index 7"),
              (std::vector<uint32_t>{kPlaceSlotWide, 0x080A1C7E, 0x080A1C88, 0x080A1C96, 0x080A17C4,
                                     0x080A17F6, 0x080A1CA6}));
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// The collector's fill loop runs inside its fragment; mode 1 passes the
// slot head once per slot, the other modes once per slot and pass, each
// look-up returning to its own fragment; the entry test's refusals meet at
// the one-instruction fragment before the return.
TEST_F(FieldVeskEntryLists, CollectorPassesRunThroughTheirHeads) {
    const auto count = [](const std::vector<uint32_t>& v, uint32_t pc) {
        return std::count(v.begin(), v.end(), pc);
    };
    const std::vector<uint32_t> one = fragments_of("collect in mode 1");
    EXPECT_EQ(std::vector<uint32_t>(one.begin(), one.begin() + 3),
              (std::vector<uint32_t>{0x080A68EC, 0x080A691A, 0x080A693C}));
    EXPECT_EQ(count(one, 0x080A691A), 1);
    EXPECT_EQ(count(one, 0x080A693C), 32);
    EXPECT_EQ(count(one, 0x080A6952), 7);
    EXPECT_EQ(count(one, 0x080A6966), 32);
    EXPECT_EQ(count(one, 0x080A6970), 0);
    EXPECT_EQ(one.back(), 0x080A69EA);
    for (const auto& [name, passes, looked, later, taken] :
         {std::tuple{"collect in mode 0", 4, 28, 25, 7}, std::tuple{"collect in mode 2", 3, 21, 18, 3},
          std::tuple{"collect in mode -1", 4, 28, 25, 7},
          std::tuple{"collect from an empty record", 4, 0, 0, 0},
          std::tuple{"collect a full record", 4, 128, 112, 32}}) {
        SCOPED_TRACE(name);
        const std::vector<uint32_t> v = fragments_of(name);
        EXPECT_EQ(std::vector<uint32_t>(v.begin(), v.begin() + 4),
                  (std::vector<uint32_t>{0x080A68EC, 0x080A691A, 0x080A6970, 0x080A697A}));
        EXPECT_EQ(count(v, 0x080A693C), 0);
        EXPECT_EQ(count(v, 0x080A697A), passes);
        EXPECT_EQ(count(v, 0x080A6986), 32 * passes);
        EXPECT_EQ(count(v, 0x080A699A), looked);
        EXPECT_EQ(count(v, 0x080A69B8), later);
        EXPECT_EQ(count(v, 0x080A69D4), taken);
        EXPECT_EQ(count(v, 0x080A69DC), 32 * passes);
        EXPECT_EQ(v.back(), 0x080A69EA);
    }
    EXPECT_EQ(fragments_of("entry test of 0x4005 with byte 1 0x80"),
              (std::vector<uint32_t>{0x080A735C, 0x080A7366, 0x080A737A}));
    EXPECT_EQ(fragments_of("entry test with byte 1 0xC0"),
              (std::vector<uint32_t>{0x080A735C, 0x080A7366, 0x080A7378, 0x080A737A}));
    EXPECT_EQ(fragments_of("entry test with byte 12 set"),
              (std::vector<uint32_t>{0x080A735C, 0x080A7366, 0x080A7378, 0x080A737A}));
}

// The icon loop's step is both the return point of the drawing call and the
// target of the empty element's branch: entered once per element either way.
TEST_F(FieldVeskEntryLists, IconStepIsReturnPointAndBranchTarget) {
    for (const char* name :
         {"draw the icons of a list", "draw the icons of an empty list", "draw the icons of a full list"}) {
        SCOPED_TRACE(name);
        const std::vector<uint32_t> v = fragments_of(name);
        EXPECT_EQ(std::vector<uint32_t>(v.begin(), v.begin() + 2),
                  (std::vector<uint32_t>{0x080A68A8, 0x080A68BC}));
        EXPECT_EQ(std::count(v.begin(), v.end(), 0x080A68BC), 32);
        EXPECT_EQ(std::count(v.begin(), v.end(), 0x080A68D0), 32);
        EXPECT_EQ(std::count(v.begin(), v.end(), 0x080A3D24), 1);
        EXPECT_EQ(v.back(), 0x080A68DE);
    }
}
