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
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "armv4t/instr.h"
#include "armv4t/interpreter.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "generated_tables.h"
#include "inputs.h"
#include "runtime/ram_code.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"
#include "step_compare.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

constexpr uint32_t kReturnPoint = 0x08000800;     // Thumb
constexpr uint32_t kReturnPointArm = 0x08000810;  // ARM
constexpr uint32_t kModeSys = 0x1F;
constexpr uint32_t kThumbBit = 0x20;
constexpr uint32_t kStack = 0x03007E00;
constexpr uint32_t kScratch = 0x02000000;  // the EWRAM the cases use, cleared for each
constexpr uint32_t kScratchSize = 0x1000;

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

struct Case {
    const char* name;
    uint32_t entry;
    bool thumb;
    uint32_t r0, r1;
    uint32_t want_r0;
    std::vector<Poke> before = {};  // guest memory set before the call
    std::vector<Poke> after = {};   // guest memory expected after it
    uint32_t r4 = 0x55550000;
    bool arm_return = false;        // lr points at ARM code
};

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

std::vector<uint32_t> s_entries;  // fragment entry hook calls

void entry_probe(uint32_t pc) {
    s_entries.push_back(pc);
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class WindowUiRoutines : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        if (!read_file(std::string(QM_GUEST_DIR) + "/recompiler_module_window_ui.bin", &rom_, &error))
            rom_.clear();
        module_ = read_text(std::string(QM_WINDOW_UI_FRAGMENTS) + "/window_ui.c");
    }

    void SetUp() override {
        ASSERT_EQ(rom_.size(), kRomSize) << "the synthetic image was not built";
        start_native_machine(bus_, ppu_, rom_);
    }

    void TearDown() override {
        stop_native_machine();
    }

    // The case's own memory, on a cleared scratch stretch of EWRAM.
    static void prepare(gba::GbaBus& bus, const Case& c) {
        for (uint32_t a = kScratch; a < kScratch + kScratchSize; a += 4) bus.write32(a, 0);
        for (const Poke& p : c.before) poke(bus, p);
    }

    static uint32_t return_point(const Case& c) { return c.arm_return ? kReturnPointArm : kReturnPoint; }

    static void caller_state(const Case& c) {
        std::memset(&g_cpu, 0, sizeof g_cpu);
        for (uint32_t i = 0; i < 13; ++i) g_cpu.R[i] = 0x11110000u * (i + 1);
        g_cpu.R[0] = c.r0;
        g_cpu.R[1] = c.r1;
        g_cpu.R[4] = c.r4;
        g_cpu.R[13] = kStack;
        g_cpu.R[14] = c.arm_return ? kReturnPointArm : (kReturnPoint | 1u);
        g_cpu.cpsr = kModeSys | (c.thumb ? kThumbBit : 0);
    }

    void run_native(const Case& c) {
        prepare(*bus_, c);
        caller_state(c);
        runtime_call_stack_restore(nullptr, 0);
        runtime_call_push_return(return_point(c));
        start_cycles_ = g_runtime_cycles;
        g_cpu.R[15] = c.entry;
        runtime_dispatch(c.entry);
    }

    struct Reference {
        std::vector<RuntimeInsnFingerprint> steps;
        armv4t::CPUState end{};
        uint64_t cycles = 0;
        std::vector<uint32_t> memory;  // the case's `after` words
    };
    Reference reference(const Case& c) const {
        Reference ref;
        gba::GbaBus bus;
        attach_rom(bus, rom_);
        prepare(bus, c);
        caller_state(c);
        armv4t::CPUState& st = ref.end;
        st = state_from_cpu(c.entry, c.thumb);
        for (int n = 0; n < 20000 && st.r[15] != return_point(c); ++n) {
            ref.steps.push_back(fingerprint_of(st, ref.cycles));
            const uint32_t cyc = interpret_one(st, bus);
            ref.cycles += cyc;
        }
        for (const Poke& p : c.after) ref.memory.push_back(peek(bus, p));
        return ref;
    }

    static std::vector<RuntimeInsnFingerprint> recorded() {
        return recorded_fingerprints("module_window_ui");
    }

    static std::vector<uint8_t> rom_;
    static std::string module_;
    std::unique_ptr<gba::GbaBus> bus_;
    std::unique_ptr<gba::GbaPpu> ppu_;
    uint64_t start_cycles_ = 0;
};

std::vector<uint8_t> WindowUiRoutines::rom_;
std::string WindowUiRoutines::module_;

// Each routine gives the described result, and every instruction's pc,
// registers, status and cycles agree with the interpreter from the entry to
// the return.
TEST_F(WindowUiRoutines, AgreeWithTheInterpreterStepByStep) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Reference ref = reference(c);
        ASSERT_EQ(ref.end.r[15], return_point(c));
        EXPECT_EQ(ref.end.r[0], c.want_r0);
        for (size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(ref.memory[i], c.after[i].value) << "reference";
        ASSERT_EQ(runtime_has_static_entry(c.entry, c.thumb ? 1 : 0), 1);

        runtime_fp_reset();
        s_entries.clear();
        g_runtime_fn_entry_hook = entry_probe;
        g_runtime_insn_trace = 1;
        run_native(c);
        g_runtime_insn_trace = 0;
        g_runtime_fn_entry_hook = nullptr;
        ASSERT_FALSE(s_entries.empty());
        EXPECT_EQ(s_entries.front(), c.entry) << "the routine's own fragment runs, not the interpreter";
        const std::vector<RuntimeInsnFingerprint> got = recorded();
        ASSERT_EQ(got.size(), ref.steps.size());
        ASSERT_NO_FATAL_FAILURE(expect_steps_match(got, ref.steps, start_cycles_));
        EXPECT_EQ(g_cpu.R[15], return_point(c));
        EXPECT_EQ((g_cpu.cpsr & kThumbBit) != 0, !c.arm_return);
        EXPECT_EQ(g_cpu.R[0], c.want_r0);
        for (int r = 1; r < 15; ++r) EXPECT_EQ(g_cpu.R[r], ref.end.r[r]) << "r" << r;
        EXPECT_EQ(g_runtime_cycles - start_cycles_, ref.cycles);
        EXPECT_EQ(runtime_call_stack_depth(), 0u);
        for (const Poke& p : c.after) EXPECT_EQ(peek(*bus_, p), p.value) << std::hex << p.addr;
    }
}

// A yield at a pc without a row leaves the registers where the interpreter
// has them there; resuming goes through the miss path and ends as the
// uninterrupted run does.
TEST_F(WindowUiRoutines, YieldInTheMiddleResumesThroughTheMissPath) {
    const struct {
        const char* name;
        uint32_t yield_at;
    } kYields[] = {{"tail repair, three nodes", 0x08016578},
                   {"append behind the last node", 0x0801658C},
                   {"print idle, slot 2 busy", 0x08017376},
                   {"window idle, closing, +0x1A negative", 0x080173A0},
                   {"update flags, both", 0x08017644},
                   {"message wrapper", 0x08019BA2}};
    for (const auto& y : kYields) {
        const Case* found = nullptr;
        for (const Case& k : cases()) {
            if (std::strcmp(k.name, y.name) == 0) found = &k;
        }
        ASSERT_NE(found, nullptr) << y.name;
        const Case& c = *found;
        SCOPED_TRACE(c.name);
        const Reference ref = reference(c);
        size_t at = 0;
        while (at < ref.steps.size() && ref.steps[at].pc != y.yield_at) ++at;
        ASSERT_LT(at, ref.steps.size()) << "the reference never reaches the yield pc";
        ASSERT_EQ(runtime_has_static_entry(y.yield_at, 0) + runtime_has_static_entry(y.yield_at, 1), 0);

        g_runtime_break_pc = y.yield_at;
        run_native(c);
        EXPECT_EQ(g_cpu.R[15], y.yield_at);
        for (int r = 0; r < 15; ++r) EXPECT_EQ(g_cpu.R[r], ref.steps[at].r[r]) << "r" << r;
        EXPECT_EQ(g_cpu.cpsr, ref.steps[at].cpsr);
        EXPECT_EQ(g_runtime_cycles - start_cycles_, ref.steps[at].cycles);

        g_runtime_break_pc = 0;
        runtime_dispatch(y.yield_at);
        EXPECT_EQ(g_cpu.R[15], return_point(c));
        for (int r = 0; r < 15; ++r) EXPECT_EQ(g_cpu.R[r], ref.end.r[r]) << "r" << r;
        EXPECT_EQ(g_cpu.cpsr, armv4t::cpsr_pack(ref.end.cpsr));
        EXPECT_EQ(g_runtime_cycles - start_cycles_, ref.cycles);
        EXPECT_EQ(runtime_call_stack_depth(), 0u);
    }
}


// The tail repair's list walk is the module's idle loop: its fragment tells
// the runtime on every pass, and the walk of three nodes passes twice.
TEST_F(WindowUiRoutines, TailRepairWalkIsAnIdleLoop) {
    const size_t at = module_.find("void gf_window_ui_indirect_bx_branch_handler_purge(void) {");
    ASSERT_NE(at, std::string::npos);
    const std::string f = module_.substr(at, module_.find("\n}\n", at) - at);
    EXPECT_NE(f.find("runtime_idle_backedge(0x08016576u);"), std::string::npos) << f;
    const Case& c = cases()[2];
    s_entries.clear();
    g_runtime_fn_entry_hook = entry_probe;
    run_native(c);
    g_runtime_fn_entry_hook = nullptr;
    EXPECT_EQ(s_entries, (std::vector<uint32_t>{0x0801656C, 0x08016576, 0x0801657E}));
    EXPECT_EQ(bus_->read32(kQueue + 4), kNode2);
}

}  // namespace
