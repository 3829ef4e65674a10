// The field_vesk routines whose instructions are given one by one: the
// project's own assembly of each stands at its address in the synthetic image
// of module_field_vesk_image.s, the build recompiles it with the rows and facts
// of module_field_vesk_manifest/ and compiles the fragments into this test.
// Each case runs against the reference interpreter instruction by instruction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routine_run.h"
#include "runtime/runtime.h"
#include "step_compare.h"

namespace {

using namespace qmtest;

constexpr uint32_t kContextReset = 0x080A1090;
constexpr uint32_t kCloseSlot = 0x080A1114;
constexpr uint32_t kEmpty = 0x080A1BC8;
constexpr uint32_t kGridCall = 0x080A1BCC;
constexpr uint32_t kStateDispatch = 0x080A26B4;
constexpr uint32_t kPreviewKind = 0x080A3F34;
constexpr uint32_t kCellX = 0x080A4110, kCellY = 0x080A413C;
constexpr uint32_t kSoundThenOne = 0x080A2438, kCancel = 0x080A2444, kArm = 0x080A2474, kDisarm = 0x080A2490;
constexpr uint32_t kDelay = 0x080A8904;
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
    c.before = {{kContextWord, kContext, 4}, {kContext + 0x1D, 0x5A, 1}, {kContext + 0x111, 0x5A, 1},
                {kStack - 4, 0xDEADBEEF, 4}};
    c.after = {{kContext + 0x1C, 0xFF, 1}, {kContext + 0x1D, 0x5A, 1}, {kContext + 0x1E, 1, 1},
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

// The entry preview's kind test with the entry record at r0 (its byte +2
// the kind): the image's table sends kinds 0, 4 and 7 to the masked-entry
// root (answers 2), 1, 5 and 9 to the whole-entry root (4), the others to the
// plain panel (0); kinds above 9 go to the exit (answers 0x99).
constexpr uint32_t kEntryRecord = kScratch + 0x300;
Case preview(const char* name, uint32_t kind, uint32_t answer) {
    Case c{name, kPreviewKind, true, kEntryRecord, 0, answer};
    c.before = {{kEntryRecord + 2, kind, 1}};
    return c;
}

// The cell offsets: x from the image's 3 x 3 table (word 3 * row + column,
// 0x11 * (index + 1)) inside 0-2 both ways, else 0; y 0x1E on row 0, else 0x26.
Case cell_x(const char* name, uint32_t column, uint32_t row, uint32_t want) {
    return {name, kCellX, true, column, row, want};
}

// The stand-ins of the image's callees (module_field_vesk_image.s).
constexpr StandIns kStandIns{0x02000C00, 0x02000C40, 0x02000D00};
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
    kCallbacksUnmark
};
constexpr uint32_t kKeyWord = kScratch + 0x20;       // the word the ROM word at 0x080A246C names
constexpr uint32_t kCancelRoutine = kCancel | 1;     // the image's words at 0x080A2470, 0x080A248C, 0x080A24A8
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
        // pops the return address into r0.
        Case grid{"grid layout with fixed arguments", kGridCall, true, 0, 0, kReturn};
        grid.want_r3 = 0x6C + 0x28 + 8;
        k.push_back(grid);
        // 256 passes of the countdown leave r3 at -1, whatever r3 held.
        for (uint32_t r3 : {0u, 0x80000000u}) {
            Case delay{"delay", kDelay, true, 0, 0, kReturn};
            delay.r3 = r3;
            delay.want_r3 = 0xFFFFFFFF;
            k.push_back(delay);
        }
        k.back().name = "delay from a negative r3";
        const char* names[] = {"state 0",  "state 1", "state 2", "state 3",  "state 4",  "state 5",  "state 6",
                               "state 7",  "state 8", "state 9", "state 10", "state 11", "state 12"};
        for (uint32_t n = 0; n < 13; ++n) k.push_back(state(names[n], n, n == 12 ? 0 : n));
        for (const Case& c : {preview("preview kind 0", 0, 2), preview("preview kind 5", 5, 4),
                              preview("preview kind 8", 8, 0), preview("preview kind 9", 9, 4),
                              preview("preview kind 10", 10, 0x99), preview("preview kind 0xFF", 0xFF, 0x99)}) {
            k.push_back(c);
        }
        for (const Case& c : {cell_x("cell x of column 0, row 0", 0, 0, 0x11),
                              cell_x("cell x of column 2, row 1", 2, 1, 0x66),
                              cell_x("cell x of column 1, row 2", 1, 2, 0x88),
                              cell_x("cell x of column 3", 3, 0, 0), cell_x("cell x of column -1", 0xFFFFFFFF, 1, 0),
                              cell_x("cell x of row -1", 1, 0xFFFFFFFF, 0), cell_x("cell x of row 3", 0, 3, 0)}) {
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
        arm.after = {kStandIns.calls(kFlagClear, 1), kStandIns.arg(kFlagClear, 0, kFlag),
                     kStandIns.calls(kCallbackAdd, 1), kStandIns.arg(kCallbackAdd, 0, kCancelRoutine),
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
                                           {"menu leave", 0x080A1064}};

class FieldVeskRoutines : public ModuleRoutines<FieldVeskRoutines> {
protected:
    std::vector<uint32_t> fragments_of(const std::string& name) {
        return run_recording_entries(case_named(cases(), name));
    }
};

}  // namespace

QM_MODULE_ROUTINE_TESTS(FieldVeskRoutines, cases(), kYields)

// The state dispatch enters the block its table names straight after the
// dispatch fragment; the table's last word leads to the first block again.
TEST_F(FieldVeskRoutines, StateDispatchEntersTheBlockItsTableNames) {
    EXPECT_EQ(fragments_of("state 5"), (std::vector<uint32_t>{kStateDispatch, 0x080A2A30}));
    EXPECT_EQ(fragments_of("state 11"), (std::vector<uint32_t>{kStateDispatch, 0x080A323C}));
    EXPECT_EQ(fragments_of("state 12"), (std::vector<uint32_t>{kStateDispatch, 0x080A26F0}));
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// The preview's kind test enters its dispatch only for kinds 0-9, and the
// dispatch enters the case root its table names, or the exit.
TEST_F(FieldVeskRoutines, PreviewDispatchEntersTheRootItsTableNames) {
    EXPECT_EQ(fragments_of("preview kind 0"), (std::vector<uint32_t>{kPreviewKind, 0x080A3F3C, 0x080A3F6C}));
    EXPECT_EQ(fragments_of("preview kind 9"), (std::vector<uint32_t>{kPreviewKind, 0x080A3F3C, 0x080A3FF4}));
    EXPECT_EQ(fragments_of("preview kind 8"), (std::vector<uint32_t>{kPreviewKind, 0x080A3F3C, 0x080A4000}));
    EXPECT_EQ(fragments_of("preview kind 10"), (std::vector<uint32_t>{kPreviewKind, 0x080A4086}));
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// The cell x offset leaves by its one epilogue fragment from both paths.
TEST_F(FieldVeskRoutines, CellOffsetPathsMeetAtTheEpilogue) {
    EXPECT_EQ(fragments_of("cell x of column 3"), (std::vector<uint32_t>{kCellX, 0x080A4122, 0x080A4132}));
    EXPECT_EQ(fragments_of("cell x of column 1, row 2"), (std::vector<uint32_t>{kCellX, 0x080A4126, 0x080A4132}));
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// The cancel's two paths meet at its epilogue fragment; disarming after a
// cancel skips the removal.
TEST_F(FieldVeskRoutines, CancelPathsMeetAtTheEpilogue) {
    EXPECT_EQ(fragments_of("cancel with the key bit set"),
              (std::vector<uint32_t>{kCancel, 0x080A2458, 0x080A2460, 0x080A2466}));
    EXPECT_EQ(fragments_of("cancel with the key bit clear"), (std::vector<uint32_t>{kCancel, 0x080A2466}));
    EXPECT_EQ(fragments_of("disarm after a cancel"), (std::vector<uint32_t>{kDisarm, 0x080A249A, 0x080A24A4}));
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// The countdown stays inside the loop head's fragment for all 256 passes, and
// the grid call's return point is a fragment of its own.
TEST_F(FieldVeskRoutines, CountdownRunsInsideOneFragment) {
    EXPECT_EQ(fragments_of("delay"), (std::vector<uint32_t>{kDelay, 0x080A8908}));
    EXPECT_EQ(fragments_of("grid layout with fixed arguments"), (std::vector<uint32_t>{kGridCall, 0x080A1BD8}));
}
