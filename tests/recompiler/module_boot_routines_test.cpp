// The boot module's routines that are described instruction by instruction,
// end to end: the project's own assembly of each stands at its address in the
// synthetic image of module_boot_image.s, the build recompiles it with the
// rows and facts of module_boot_manifest/ and compiles the fragments into
// this test. Each case enters a routine the way a caller's BL does and runs
// it against the reference interpreter instruction by instruction.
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

// The IWRAM arithmetic as the image stores it and the test copies it.
constexpr uint32_t kIwramBase = 0x03000118;
constexpr uint32_t kIwramSource = 0x00600118;  // offset in the image
constexpr uint32_t kIwramSize = 1192;

// Sine and cosine's table of this image: entry i = 257 i.
constexpr uint32_t entry(uint32_t i) {
    return 257 * i;
}

struct Case {
    const char* name;
    uint32_t entry;
    bool thumb;
    uint32_t r0, r1;
    uint32_t want_r0;
    std::vector<Poke> before = {};  // guest memory set before the call
    std::vector<Poke> after = {};   // guest memory expected after it
    uint32_t r4 = 0x55550000;       // the register a bx r4 veneer uses
    bool arm_return = false;        // lr points at ARM code
};

// The deferred-copy queue appenders (queue at 0x02000400, guard halfword at
// 0x02000300): count 0, count 31 and a full queue, for each entry and kind.
constexpr uint32_t kQueue = 0x02000400;
constexpr uint32_t kGuard = 0x02000300;

std::vector<Case> appender_cases() {
    static const std::string names[] = {"count 0", "count 31", "count 32", "count 0xFFFF"};
    static std::vector<std::string> keep;
    const struct {
        uint32_t entry, kind;
    } kAppenders[] = {{0x0800383C, 0x10000}, {0x0800387C, 0x20000}, {0x080038BC, 0x30000},
                      {0x080038FC, 0x50000}, {0x0800393C, 0x60000}, {0x0800397C, 0x70000},
                      {0x080039BC, 0x90000}, {0x080039FC, 0xA0000}, {0x08003A3C, 0xB0000}};
    std::vector<Case> out;
    keep.reserve(4 * std::size(kAppenders));
    for (const auto& a : kAppenders) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "appender 0x%08X, ", a.entry);
        for (uint32_t count : {0u, 31u, 32u, 0xFFFFu}) {
            keep.push_back(buf + names[count == 0 ? 0 : count == 31 ? 1 : count == 32 ? 2 : 3]);
            Case c{keep.back().c_str(), a.entry, true, 0x04000000, 0x1234, kReturnPoint | 1u};
            const uint32_t rec = kQueue + 4 + 12 * count;
            c.before = {{kGuard, 0x5A5A, 2}, {kQueue, count, 2}};
            c.after = {{kGuard, 0x5A5A, 2}};
            if (count <= 31) {
                c.before.push_back({rec + 8, 0xDEAD, 4});
                c.after.push_back({kQueue, count + 1, 2});
                c.after.push_back({rec, 0x1234, 4});
                c.after.push_back({rec + 4, 0x04000000, 4});
                c.after.push_back({rec + 8, a.kind, 4});
            } else {
                c.before.push_back({kQueue + 4 + 12 * 32, 0xDEAD, 4});
                c.after.push_back({kQueue, count, 2});
                c.after.push_back({kQueue + 4 + 12 * 32, 0xDEAD, 4});
            }
            out.push_back(c);
        }
    }
    return out;
}

// clang-format off
const std::vector<Case>& cases() {
    static std::vector<Case> k = {
        // Sine (0x08002322) and cosine (0x0800231C) at the described edges.
        {"sin 0", 0x08002322, true, 0, 0, 0},
        {"sin quarter", 0x08002322, true, 0x4000, 0, 0x00010000},
        {"sin half", 0x08002322, true, 0x8000, 0, 0},
        {"sin three quarters", 0x08002322, true, 0xC000, 0, 0xFFFF0000},
        {"cos 0", 0x0800231C, true, 0, 0, 0x00010000},
        {"cos quarter", 0x0800231C, true, 0x4000, 0, 0},
        {"cos half", 0x0800231C, true, 0x8000, 0, 0xFFFF0000},
        {"sin nearest step to a quarter", 0x08002322, true, 0x3FE0, 0, 0x00010000},
        {"sin 0x3FDF", 0x08002322, true, 0x3FDF, 0, entry(255)},
        {"sin 0x4020 mirrored", 0x08002322, true, 0x4020, 0, entry(255)},
        {"sin 0x1F", 0x08002322, true, 0x1F, 0, 0},
        {"sin 0x20", 0x08002322, true, 0x20, 0, entry(1)},
        {"sin wraps 0xFFFFC000", 0x08002322, true, 0xFFFFC000, 0, 0xFFFF0000},
        {"sin wraps 0xFFFFFFE0", 0x08002322, true, 0xFFFFFFE0, 0, 0},
        {"sin third quarter negated", 0x08002322, true, 0x8000 + 0x1000, 0, uint32_t(-int32_t(entry(0x40)))},
        // Empty and constant routines; lr in either state.
        {"empty 0x08002EF8", 0x08002EF8, true, 77, 0, 77},
        {"empty 0x08003008 to ARM", 0x08003008, true, 78, 0, 78, {}, {}, 0x55550000, true},
        {"empty 0x0800380C", 0x0800380C, true, 79, 0, 79},
        {"constant 0", 0x08002F0C, true, 0x12345678, 0, 0},
        // Work-slot release (slot table at 0x02000200) and block release.
        {"slot release of a free slot", 0x08002DD8, true, 12, 0, 48,
         {{0x02000200, 0x02001000, 4}, {0x02000204, 0x03001000, 4}, {0x02000230, 0, 4}},
         {{0x02000200, 0x02001000, 4}, {0x02000204, 0x03001000, 4}}},
        {"slot release below 0x00400000 writes nothing", 0x08002DD8, true, 12, 0, 48,
         {{0x02000200, 0x02001000, 4}, {0x02000230, 0x003FFFFF, 4}},
         {{0x02000200, 0x02001000, 4}, {0x02000230, 0x003FFFFF, 4}}},
        {"slot release of an EWRAM block", 0x08002DD8, true, 12, 0, 4,
         {{0x02000200, 0x02003000, 4}, {0x02000204, 0x03001000, 4}, {0x02000230, 0x02002000, 4}},
         {{0x02000200, 0x02002000, 4}, {0x02000204, 0x03001000, 4}, {0x02000230, 0, 4}}},
        {"slot release of an IWRAM block", 0x08002DD8, true, 12, 0, 4,
         {{0x02000200, 0x02003000, 4}, {0x02000204, 0x03001800, 4}, {0x02000230, 0x03001000, 4}},
         {{0x02000200, 0x02003000, 4}, {0x02000204, 0x03001000, 4}, {0x02000230, 0, 4}}},
        {"slot release of slot 0 leaves the table as it was", 0x08002DD8, true, 0, 0, 4,
         {{0x02000200, 0x02003000, 4}}, {{0x02000200, 0x02003000, 4}}},
        {"block release in EWRAM", 0x08002DF0, true, 0x02002000, 0, 0x02002000,
         {{0x02000200, 0x02003000, 4}, {0x02000204, 0x03001800, 4}},
         {{0x02000200, 0x02002000, 4}, {0x02000204, 0x03001800, 4}}},
        {"block release in IWRAM", 0x08002DF0, true, 0x03001000, 0, 0x03001000,
         {{0x02000200, 0x02003000, 4}, {0x02000204, 0x03001800, 4}},
         {{0x02000200, 0x02003000, 4}, {0x02000204, 0x03001000, 4}}},
        {"block release of 0", 0x08002DF0, true, 0, 0, 0, {{0x02000200, 0x02003000, 4}}, {{0x02000200, 0, 4}}},
        // Word-table lookup (table at 0x08011000).
        {"word table 0", 0x08002F40, true, 0, 0, 0xA0000000},
        {"word table 2", 0x08002F40, true, 2, 0, 0xA0000002},
        {"word table index wraps", 0x08002F40, true, 0x40000001, 0, 0xA0000001},
        {"word table index -1 reads below", 0x08002F40, true, 0xFFFFFFFF, 0, 0xBEEF0000},
        // Integer square root, scaled call (to it, through the bx r3
        // veneer), constant and empty routine.
        {"isqrt 0", 0x080045A4, true, 0, 0, 0},
        {"isqrt 1", 0x080045A4, true, 1, 0, 1},
        {"isqrt 3", 0x080045A4, true, 3, 0, 1},
        {"isqrt 4", 0x080045A4, true, 4, 0, 2},
        {"isqrt 65535", 0x080045A4, true, 65535, 0, 255},
        {"isqrt 65536", 0x080045A4, true, 65536, 0, 256},
        {"isqrt 0x7FFFFFFF", 0x080045A4, true, 0x7FFFFFFF, 0, 46340},
        {"isqrt of a negative", 0x080045A4, true, 0x80000001, 0, 0},
        {"scaled call: 16.16 root of 4.0", 0x080045D4, true, 0x00040000, 0, 0x00020000},
        {"scaled call of 0x7FFFFFFF", 0x080045D4, true, 0x7FFFFFFF, 0, 46340u << 8},
        {"constant word", 0x080045E8, true, 0, 0, 0xC0FFEE11},
        {"empty 0x080049A8", 0x080049A8, true, 5, 0, 5},
        // Thumb BL-pair relocation of a block at 0x02000600 (mask 0x7FF); r0
        // ends as the popped return address.
        {"BL relocation, size 3", 0x08002F4C, true, 0x02000600, 3, kReturnPoint | 1u,
         {{0x02000600, 0xF000F810, 4}}, {{0x02000600, 0xF000F810, 4}}},
        {"BL relocation, one pair", 0x08002F4C, true, 0x02000600, 4, kReturnPoint | 1u,
         {{0x02000600, 0xF000, 2}, {0x02000602, 0xF810, 2}},
         {{0x02000600, 0xF000, 2}, {0x02000602, 0xF80F, 2}}},
        {"BL relocation, odd size", 0x08002F4C, true, 0x02000600, 5, kReturnPoint | 1u,
         {{0x02000600, 0xF000, 2}, {0x02000602, 0xF810, 2}, {0x02000604, 0xF000, 2}},
         {{0x02000602, 0xF80F, 2}, {0x02000604, 0xF000, 2}}},
        {"BL relocation, two pairs back to back", 0x08002F4C, true, 0x02000600, 8, kReturnPoint | 1u,
         {{0x02000600, 0xF000, 2}, {0x02000602, 0xF810, 2}, {0x02000604, 0xF000, 2}, {0x02000606, 0xF810, 2}},
         {{0x02000600, 0xF000, 2}, {0x02000602, 0xF80F, 2}, {0x02000604, 0xF000, 2}, {0x02000606, 0xF80D, 2}}},
        {"BL relocation, no pairs", 0x08002F4C, true, 0x02000600, 8, kReturnPoint | 1u,
         {{0x02000600, 0xF800, 2}, {0x02000602, 0xF800, 2}, {0x02000604, 0xF000, 2}, {0x02000606, 0x1234, 2}},
         {{0x02000600, 0xF800, 2}, {0x02000602, 0xF800, 2}, {0x02000604, 0xF000, 2}, {0x02000606, 0x1234, 2}}},
        {"BL relocation, a far pair", 0x08002F4C, true, 0x02000600, 0x40, kReturnPoint | 1u,
         {{0x02000620, 0xF001, 2}, {0x02000622, 0xF800, 2}},
         {{0x02000620, 0xF000, 2}, {0x02000622, 0xFFEF, 2}}},
        {"BL relocation over 1 KiB", 0x08002F4C, true, 0x02000600, 0x400, kReturnPoint | 1u},
        // Interrupt system set-up: the guard ends at 1 whatever it held, the
        // vector word gets the first destination unchanged, the register block
        // holds the second transfer's words.
        {"interrupt set-up", 0x0800300C, true, 0, 0, kReturnPoint | 1u,
         {{0x02000500, 0x0208, 2}, {0x02000440, 0xFFFF, 2}},
         {{0x02000500, 1, 2}, {0x02000510, 0x08601388, 4}, {0x02000514, 0x03001388, 4},
          {0x02000518, 0x8400001E, 4}, {0x02000520, 0x03000000, 4}, {0x02000440, 0, 2},
          {0x02000540, 0x1234, 2}, {0x0200060E, 0xABCD, 2}}},
        {"interrupt set-up, guard held 0", 0x0800300C, true, 0, 0, kReturnPoint | 1u,
         {{0x02000500, 0, 2}}, {{0x02000500, 1, 2}}},
        // Repeat-delay reset: 19 into the word its literal names.
        {"repeat-delay reset", 0x0800352C, true, 5, 0, 5, {{0x0200000C, 0, 4}}, {{0x0200000C, 19, 4}}},
        // Indexed DMA block copy: record r0 (or 0) of 0x98-byte records.
        {"dma record 0", 0x080037D4, true, 0, 0, 0, {},
         {{0x02000010, 0x08010000, 4}, {0x02000014, 0x02000100, 4}, {0x02000018, 0x84000010, 4}}},
        {"dma record 4", 0x080037D4, true, 4, 0, 0, {}, {{0x02000010, 0x08010000 + 0x260, 4}}},
        {"dma index 5 is record 0", 0x080037D4, true, 5, 0, 0, {}, {{0x02000010, 0x08010000, 4}}},
        {"dma index -1 is record 0", 0x080037D4, true, 0xFFFFFFFF, 0, 0, {}, {{0x02000010, 0x08010000, 4}}},
        // Conditional flag store.
        {"flag store, test zero", 0x08003810, true, 0, 0, kReturnPoint | 1u,
         {{0x02000000, 0, 2}, {0x02000004, 0, 2}, {0x02000008, 0, 1}},
         {{0x02000004, 0xABCD, 2}, {0x02000008, 1, 1}}},
        {"flag store, test set", 0x08003810, true, 0, 0, kReturnPoint | 1u,
         {{0x02000000, 7, 2}, {0x02000004, 0, 2}, {0x02000008, 0, 1}},
         {{0x02000004, 0, 2}, {0x02000008, 0, 1}}},
        // Long-branch veneers: to sine (Thumb), to the signed divide and the
        // unsigned modulo (ARM, back to the Thumb caller), to code without a
        // row (miss path).
        {"veneer to sine", 0x080022EC, true, 0x4000, 0, 0x00010000},
        {"veneer to signed divide, signs differ", 0x080022F4, true, uint32_t(-7), 2, uint32_t(-3)},
        {"veneer to signed divide, same signs", 0x080022F4, true, 100, 7, 14},
        {"veneer to unsigned modulo", 0x080022FC, true, 100, 7, 2},
        {"veneer to code without a row", 0x08002304, true, 41, 0, 42},
        // Call-via-register veneers.
        {"bx r0 veneer: the callee sees its own address", 0x080072E4, true, 0x08002EF9, 0, 0x08002EF9},
        {"bx r4 veneer to cosine", 0x080072F4, true, 0, 0, 0x00010000, {}, {}, 0x0800231D},
        {"bx lr veneer returns", 0x0800731C, true, 9, 0, 9},
        {"bx sp veneer runs the stack's ARM code", 0x08007318, true, 3, 0, 3, {{kStack, 0xE12FFF1E, 4}}},
        // The IWRAM arithmetic.
        {"16.16 multiply", 0x0300012C, false, 0x00018000, 0x00020000, 0x00030000},
        {"16.16 multiply of negatives rounds down", 0x0300012C, false, 0xFFFFFFFF, 0x00008000, 0xFFFFFFFF},
        {"16.16 divide", 0x0300013C, false, 0x00020000, 0x00030000, 0x00018000},
        {"16.16 divide by 1.0 is exact", 0x0300013C, false, 0x00010000, 0x12345678, 0x12345678},
        {"square root of a negative", 0x030001D8, false, 0x80000000, 0, 0},
        {"square root of 0", 0x030001D8, false, 0, 0, 0},
        {"square root of 99", 0x030001D8, false, 99, 0, 9},
        {"square root of 0x7FFFFFFF", 0x030001D8, false, 0x7FFFFFFF, 0, 46340},
        {"signed divide -7 / 2", 0x03000380, false, uint32_t(-7), 2, uint32_t(-3)},
        {"signed divide 0x80000000 / 1", 0x03000380, false, 0x80000000, 1, 0x80000000},
        {"signed modulo -7 mod 2", 0x030003AC, false, uint32_t(-7), 2, uint32_t(-1)},
        {"signed modulo 7 mod -2", 0x030003AC, false, 7, uint32_t(-2), uint32_t(-1)},
        {"signed modulo -7 mod -2", 0x030003AC, false, uint32_t(-7), uint32_t(-2), 1},
        {"unsigned modulo", 0x030003E0, false, 0xFFFFFFFF, 10, 5},
        {"unsigned divide", 0x030003F0, false, 0xFFFFFFFF, 10, 0x19999999},
        {"unsigned divide by zero", 0x030003F0, false, 1234, 0, 0xFFFFFFFF},
        {"core: small quotient", 0x030003FC, false, 0, 0, 0},
        // The product through mov r12, pc from Thumb code.
        {"product call with r12 as return", 0x08000900, true, 0x00028000, 0x00030000, 0x00078000},
    };
    static const bool appended = [] {
        for (const Case& c : appender_cases()) k.push_back(c);
        return true;
    }();
    (void)appended;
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

class BootRoutines : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        if (!read_file(std::string(QM_GUEST_DIR) + "/recompiler_module_boot.bin", &rom_, &error))
            rom_.clear();
        boot_ = read_text(std::string(QM_BOOT_FRAGMENTS) + "/boot.c");
    }

    void SetUp() override {
        ASSERT_EQ(rom_.size(), kRomSize) << "the synthetic image was not built";
        start_native_machine(bus_, ppu_, rom_);
    }

    void TearDown() override {
        stop_native_machine();
    }

    // What the start-up does before any of this runs: the IWRAM arithmetic
    // copied from the ROM; then the case's own memory, on a cleared scratch
    // stretch of EWRAM.
    static void prepare(gba::GbaBus& bus, const Case& c) {
        for (uint32_t i = 0; i < kIwramSize; ++i) bus.write8(kIwramBase + i, rom_[kIwramSource + i]);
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
        return recorded_fingerprints("module_boot");
    }

    static std::vector<uint8_t> rom_;
    static std::string boot_;
    std::unique_ptr<gba::GbaBus> bus_;
    std::unique_ptr<gba::GbaPpu> ppu_;
    uint64_t start_cycles_ = 0;
};

std::vector<uint8_t> BootRoutines::rom_;
std::string BootRoutines::boot_;

// Each routine gives the described result, and every instruction's pc,
// registers, status and cycles agree with the interpreter from the entry to
// the return.
TEST_F(BootRoutines, AgreeWithTheInterpreterStepByStep) {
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
TEST_F(BootRoutines, YieldInTheMiddleResumesThroughTheMissPath) {
    const struct {
        const char* name;
        uint32_t yield_at;
    } kYields[] = {{"sin 0x4020 mirrored", 0x08002338},
                   {"dma record 4", 0x080037E6},
                   {"flag store, test zero", 0x0800381E},
                   {"square root of 0x7FFFFFFF", 0x030001F4},
                   {"signed divide 0x80000000 / 1", 0x03000394},
                   {"signed modulo -7 mod 2", 0x030003C0},
                   {"product call with r12 as return", 0x08000906},
                   {"isqrt 65535", 0x080045B8},
                   {"scaled call: 16.16 root of 4.0", 0x080045DE},
                   {"slot release of an IWRAM block", 0x08002DE8},
                   {"appender 0x08003A3C, count 31", 0x08003A60},
                   {"interrupt set-up", 0x0800302C},
                   {"BL relocation, two pairs back to back", 0x08002F96}};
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

// The interrupt set-up's stores keep their order: guard 0, the first
// transfer's three words (control last), the vector word, the second
// transfer's three words, the halfword below the block, the two halfword
// stores, guard 1.
TEST_F(BootRoutines, InterruptSetUpStoresInOrder) {
    Case c{"interrupt set-up", 0x0800300C, true, 0, 0, kReturnPoint | 1u};
    runtime_trace_reset();
    g_runtime_trace_enabled = 1;
    run_native(c);
    std::vector<RuntimeTraceEntry> events(256);
    events.resize(runtime_trace_copy_recent(events.data(), uint32_t(events.size())));
    g_runtime_trace_enabled = 0;
    std::vector<uint32_t> stores;
    for (const RuntimeTraceEntry& e : events) {
        if (e.kind == RUNTIME_TRACE_MEM_WRITE && (e.addr >> 24) == 0x02) stores.push_back(e.addr);
    }
    EXPECT_EQ(stores, (std::vector<uint32_t>{0x02000500, 0x02000510, 0x02000514, 0x02000518, 0x02000520,
                                             0x02000510, 0x02000514, 0x02000518, 0x02000440, 0x02000540,
                                             0x0200060E, 0x02000500}));
}

// The constant routine sets Z and clears N, keeping C and V.
TEST_F(BootRoutines, ConstantRoutineFlags) {
    Case c{"constant", 0x08002F0C, true, 0x80000000u, 0, 0};
    run_native(c);
    EXPECT_EQ(g_cpu.R[0], 0u);
    EXPECT_NE(g_cpu.cpsr & (1u << 30), 0u) << "Z";
    EXPECT_EQ(g_cpu.cpsr & (1u << 31), 0u) << "N";
}

// The product call from Thumb code pushes nothing: the multiply's return
// through r12 is a jump into the return point's own fragment, and the
// caller's lr is untouched.
TEST_F(BootRoutines, ProductCallLeavesLrAndTheCallStackAlone) {
    const size_t at = boot_.find("void gf_iwram_call_via_register(void) {");
    ASSERT_NE(at, std::string::npos);
    const std::string f = boot_.substr(at, boot_.find("\n}\n", at) - at);
    EXPECT_EQ(f.find("runtime_call_should_return"), std::string::npos) << f;
    Case c{"product", 0x08000900, true, 0x00010000, 0x00010000, 0x00010000};
    s_entries.clear();
    g_runtime_fn_entry_hook = entry_probe;
    run_native(c);
    g_runtime_fn_entry_hook = nullptr;
    EXPECT_EQ(s_entries, (std::vector<uint32_t>{0x08000900, 0x03000118, 0x08000908}));
    EXPECT_EQ(g_cpu.R[0], 0x00010000u);
    EXPECT_EQ(g_cpu.R[14], kReturnPoint | 1u);
    EXPECT_EQ(g_cpu.R[12], 0x08000909u);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

}  // namespace
