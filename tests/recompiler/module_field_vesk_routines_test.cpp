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
                                           {"state 12", 0x080A26BA}};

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

// The countdown stays inside the loop head's fragment for all 256 passes, and
// the grid call's return point is a fragment of its own.
TEST_F(FieldVeskRoutines, CountdownRunsInsideOneFragment) {
    EXPECT_EQ(fragments_of("delay"), (std::vector<uint32_t>{kDelay, 0x080A8908}));
    EXPECT_EQ(fragments_of("grid layout with fixed arguments"), (std::vector<uint32_t>{kGridCall, 0x080A1BD8}));
}
