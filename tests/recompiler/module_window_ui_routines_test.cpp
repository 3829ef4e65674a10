// The window_ui routines whose steps are given instruction by instruction,
// end to end: the project's own assembly of each stands at its address in the
// synthetic image of module_window_ui_image.s, the build recompiles it with
// the rows and facts of module_window_ui_manifest/ and compiles the
// fragments into this test. Each case enters a routine the way a caller's BL
// does and runs it against the reference interpreter instruction by
// instruction.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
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
#include "routine_run.h"
#include "runtime/ram_code.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"
#include "step_compare.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

constexpr uint32_t kBack = kReturnPoint | 1u;  // what a pop into r0 leaves there

// The work area: its pointer word is the RAM address the routines' literals
// hold; the print slots lie at +0x620, 40 bytes apart.
constexpr uint32_t kWorkPtr = 0x02000000;
constexpr uint32_t kWork = 0x02000100;
constexpr uint32_t kSlot0 = kWork + 0x620, kSlot1 = kSlot0 + 40, kSlot2 = kSlot1 + 40;
constexpr uint32_t kRecA = 0x02000800, kRecB = 0x02000840;
// A queue descriptor {head, tail} and three nodes.
constexpr uint32_t kQueue = 0x02000200;
constexpr uint32_t kNode0 = 0x02000300, kNode1 = 0x02000340, kNode2 = 0x02000380, kNode3 = 0x020003C0;
// The update flags: bytes at W + the two offset words of the image.
constexpr uint32_t kFlag0 = kWork + 0x101, kFlag1 = kWork + 0x102;

using Case = RoutineCase;

// clang-format off
const std::vector<Case>& cases() {
    static const std::vector<Case> k = {
        // Node-queue tail repair: an empty queue's tail names its head word;
        // otherwise the last node's link word.
        {"tail repair, empty queue", 0x0801656C, true, kQueue, 0, kBack,
         {{kQueue, 0, 4}, {kQueue + 4, 0xDEAD, 4}}, {{kQueue + 4, kQueue, 4}}},
        {"tail repair, one node", 0x0801656C, true, kQueue, 0, kBack,
         {{kQueue, kNode0, 4}, {kQueue + 4, kQueue, 4}}, {{kQueue + 4, kNode0, 4}}},
        {"tail repair, three nodes", 0x0801656C, true, kQueue, 0, kBack,
         {{kQueue, kNode0, 4}, {kNode0, kNode1, 4}, {kNode1, kNode2, 4}, {kQueue + 4, kQueue, 4}},
         {{kQueue + 4, kNode2, 4}, {kQueue, kNode0, 4}}},
        // Append: r0 = 0 writes nothing; the node's own link is not written.
        {"append to no queue", 0x08016584, true, 0, kNode0, kBack,
         {{kNode0, 0xDEAD, 4}}, {{kNode0, 0xDEAD, 4}, {kQueue, 0, 4}}},
        {"append to an empty queue", 0x08016584, true, kQueue, kNode0, kBack,
         {{kQueue, 0, 4}, {kQueue + 4, kQueue, 4}, {kNode0, 0xDEAD, 4}},
         {{kQueue, kNode0, 4}, {kQueue + 4, kNode0, 4}, {kNode0, 0xDEAD, 4}}},
        {"append behind the last node", 0x08016584, true, kQueue, kNode3, kBack,
         {{kQueue, kNode2, 4}, {kQueue + 4, kNode2, 4}, {kNode2, 0, 4}, {kNode3, 0xBEEF, 4}},
         {{kQueue, kNode2, 4}, {kNode2, kNode3, 4}, {kQueue + 4, kNode3, 4}, {kNode3, 0xBEEF, 4}}},
        // Print-slot idle test.
        {"print idle, all slots free", 0x08017364, true, 0, 0, 1, {{kWorkPtr, kWork, 4}}},
        {"print idle, slot 0 done printing", 0x08017364, true, 0, 0, 1,
         {{kWorkPtr, kWork, 4}, {kSlot0, kRecA, 4}, {kRecA + 0x14, 1, 2}}},
        {"print idle, slot 0 busy", 0x08017364, true, 0, 0, 0,
         {{kWorkPtr, kWork, 4}, {kSlot0, kRecA, 4}, {kSlot1, kRecB, 4}}},
        {"print idle, slot 2 busy", 0x08017364, true, 0, 0, 0,
         {{kWorkPtr, kWork, 4}, {kSlot0, kRecA, 4}, {kRecA + 0x14, 1, 2}, {kSlot2, kRecB, 4}}},
        // Window idle test.
        {"window idle, open", 0x08017394, true, kRecA, 0, 0, {{kRecA + 0x16, 0x0001, 2}}},
        {"window idle, closing, +0x1A positive", 0x08017394, true, kRecA, 0, 0, {{kRecA + 0x1A, 5, 2}}},
        {"window idle, closing, +0x1A negative", 0x08017394, true, kRecA, 0, 0, {{kRecA + 0x1A, 0xFFFF, 2}}},
        {"window idle, idle", 0x08017394, true, kRecA, 0, 1, {{kRecA + 0x18, 0xFFFF, 2}}},
        // Update flag setter: no work area, bit 0, bit 1, both, neither.
        {"update flags, no work area", 0x08017620, true, 3, 0, kBack, {}, {{kFlag0, 0, 1}, {kFlag1, 0, 1}}},
        {"update flags, bit 0", 0x08017620, true, 1, 0, kBack,
         {{kWorkPtr, kWork, 4}}, {{kFlag0, 1, 1}, {kFlag1, 0, 1}}},
        {"update flags, bit 1 keeps bit 0's flag", 0x08017620, true, 2, 0, kBack,
         {{kWorkPtr, kWork, 4}, {kFlag0, 1, 1}}, {{kFlag0, 1, 1}, {kFlag1, 1, 1}}},
        {"update flags, both", 0x08017620, true, 3, 0, kBack,
         {{kWorkPtr, kWork, 4}}, {{kFlag0, 1, 1}, {kFlag1, 1, 1}}},
        {"update flags, other bits ignored", 0x08017620, true, 0xFC, 0, kBack,
         {{kWorkPtr, kWork, 4}}, {{kFlag0, 0, 1}, {kFlag1, 0, 1}}},
        // Message wrapper: r1 = 1 for the callee, r0 survives the return.
        {"message wrapper", 0x08019BA0, true, 5, 0, 5 * 16 + 1},
        // Halfword pair store: both halfwords get the value's low half,
        // whatever they held.
        {"pair store", 0x08019D0C, true, 0, 0, 0x42,
         {{kWorkPtr, kWork, 4}, {kWork + 0x40, 0x5555, 2}, {kWork + 0x42, 0xABCD, 2}},
         {{kWork + 0x40, 0xABCD, 2}, {kWork + 0x42, 0xABCD, 2}, {kWork + 0x44, 0, 2}}},
        // Table counts: end above start, and below it (a negative count).
        {"table count", 0x08019EBC, true, 0, 0, 24},
        {"table count, end below start", 0x08019ED0, true, 0, 0, uint32_t(-24)},
        // The empty routines, lr in either state.
        {"empty 0x0801A5A0", 0x0801A5A0, true, 77, 0, 77},
        {"empty 0x0801A90C to ARM", 0x0801A90C, true, 78, 0, 78, {}, {}, 0x55550000, true},
        {"empty 0x0801C0C4", 0x0801C0C4, true, 79, 0, 79},
        {"empty 0x0801C0C8", 0x0801C0C8, true, 80, 0, 80},
        {"empty 0x0801C0CC", 0x0801C0CC, true, 81, 0, 81},
        {"empty 0x0801C0D0", 0x0801C0D0, true, 82, 0, 82},
        {"empty 0x0801C0D4", 0x0801C0D4, true, 83, 0, 83},
        {"empty 0x0801C0D8 to ARM", 0x0801C0D8, true, 84, 0, 84, {}, {}, 0x55550000, true},
        // The handler that answers 1.
        {"answer 1", 0x0801C468, true, 0xFFFFFFFF, 0, 1},
        {"answer 1 to ARM", 0x0801C468, true, 0, 0, 1, {}, {}, 0x55550000, true},
    };
    return k;
}
// clang-format on

class WindowUiRoutines : public ModuleRoutines<WindowUiRoutines> {};

const std::vector<RoutineYield> kYields = {
    {"tail repair, three nodes", 0x08016578}, {"append behind the last node", 0x0801658C},
    {"print idle, slot 2 busy", 0x08017376},  {"window idle, closing, +0x1A negative", 0x080173A0},
    {"update flags, both", 0x08017644},       {"message wrapper", 0x08019BA2}};

QM_MODULE_ROUTINE_TESTS(WindowUiRoutines, cases(), kYields)

// The tail repair's list walk is the module's idle loop: its fragment tells
// the runtime on every pass, and the walk of three nodes passes twice.
TEST_F(WindowUiRoutines, TailRepairWalkIsAnIdleLoop) {
    const size_t at = module_.find("void gf_window_ui_indirect_bx_branch_handler_purge(void) {");
    ASSERT_NE(at, std::string::npos);
    const std::string f = module_.substr(at, module_.find("\n}\n", at) - at);
    EXPECT_NE(f.find("runtime_idle_backedge(0x08016576u);"), std::string::npos) << f;
    const Case& c = cases()[2];
    run_recording_entries(c);
    EXPECT_EQ(entries_, (std::vector<uint32_t>{0x0801656C, 0x08016576, 0x0801657E}));
    EXPECT_EQ(bus_->read32(kQueue + 4), kNode2);
}

}  // namespace
