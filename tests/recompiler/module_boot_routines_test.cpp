// The boot module's routines that are described instruction by instruction,
// end to end: the project's own assembly of each stands at its address in the
// synthetic image of module_boot_image.s, the build recompiles it with the
// rows and facts of module_boot_manifest/ and compiles the fragments into
// this test. Each case enters a routine the way a caller's BL does and runs
// it against the reference interpreter instruction by instruction.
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

// The IWRAM arithmetic as the image stores it and the test copies it.
constexpr uint32_t kIwramBase = 0x03000118;
constexpr uint32_t kIwramSource = 0x00600118;  // offset in the image
constexpr uint32_t kIwramSize = 1192;

// Sine and cosine's table of this image: entry i = 257 i.
constexpr uint32_t entry(uint32_t i) {
    return 257 * i;
}

using Case = RoutineCase;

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

class BootRoutines : public ModuleRoutines<BootRoutines> {
public:
    // What the start-up does before any of this runs: the IWRAM arithmetic
    // copied from the ROM.
    static void start_up(gba::GbaBus& bus) {
        for (uint32_t i = 0; i < kIwramSize; ++i) bus.write8(kIwramBase + i, rom_[kIwramSource + i]);
    }
};

const std::vector<RoutineYield> kYields = {{"sin 0x4020 mirrored", 0x08002338},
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

QM_MODULE_ROUTINE_TESTS(BootRoutines, cases(), kYields)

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
    const size_t at = module_.find("void gf_iwram_call_via_register(void) {");
    ASSERT_NE(at, std::string::npos);
    const std::string f = module_.substr(at, module_.find("\n}\n", at) - at);
    EXPECT_EQ(f.find("runtime_call_should_return"), std::string::npos) << f;
    Case c{"product", 0x08000900, true, 0x00010000, 0x00010000, 0x00010000};
    run_recording_entries(c);
    EXPECT_EQ(entries_, (std::vector<uint32_t>{0x08000900, 0x03000118, 0x08000908}));
    EXPECT_EQ(g_cpu.R[0], 0x00010000u);
    EXPECT_EQ(g_cpu.R[14], kReturnPoint | 1u);
    EXPECT_EQ(g_cpu.R[12], 0x08000909u);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

}  // namespace
