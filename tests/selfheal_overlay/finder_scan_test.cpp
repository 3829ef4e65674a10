// The scan of one function from its entry: where it stops, what it records,
// collisions with declared data, the plausibility tests and pointer tables.
#include <gtest/gtest.h>

#include "image.h"
#include "selfheal/function_finder.h"

using tarnwick::CpuMode;
using tarnwick::FunctionFinder;
using tarnwick::FunctionSeed;

namespace {
constexpr uint32_t B = GuestImage::kBase;
}

TEST(FinderScan, SeedInDataRangeCollidesUnlessSpeculative) {
    GuestImage img;
    img.w(B + 0x100, 0xE12FFF1E);
    {
        FunctionFinder f(img.data(), img.size(), B);
        f.add_data_range(B + 0x100, B + 0x140, "table");
        f.discover_one(B + 0x100, CpuMode::Arm, "", 0, false);
        ASSERT_EQ(f.functions.size(), 1u);
        EXPECT_EQ(f.functions[0].end, f.functions[0].entry);
        ASSERT_EQ(f.collisions.size(), 1u);
        EXPECT_EQ(f.collisions[0].addr, B + 0x100);
        EXPECT_EQ(f.collisions[0].owner, B + 0x100);
        EXPECT_EQ(f.collisions[0].reason, "branch");
        EXPECT_EQ(f.collisions[0].range_start, B + 0x100);
        EXPECT_EQ(f.collisions[0].range_end, B + 0x140);
        EXPECT_EQ(f.collisions[0].range_name, "table");
    }
    {
        FunctionFinder f(img.data(), img.size(), B);
        f.add_data_range(B + 0x100, B + 0x140, "table");
        f.discover_one(B + 0x100, CpuMode::Arm, "", 0, true);
        EXPECT_TRUE(f.functions.empty());
        EXPECT_TRUE(f.collisions.empty());
        f.discover_one(B + 0x100, CpuMode::Arm, "", 0, false);  // the key stayed free
        EXPECT_EQ(f.functions.size(), 1u);
    }
}

TEST(FinderScan, WhereTheScanStops) {
    GuestImage img(0x4000);
    // ARM: bxne lr continues after noting its fall-through; bx lr ends.
    img.w(B + 0x00, 0x112FFF1E);  // bxne lr
    img.w(B + 0x04, 0xE12FFF1E);  // bx lr
    // ARM: bne, bl (continue and record), b (record and end).
    img.w(B + 0x40, 0x1A00000E);  // bne 0x80
    img.w(B + 0x44, 0xEB000015);  // bl 0xA0
    img.w(B + 0x48, 0xEA00001C);  // b 0xC0
    // Thumb BL pair: target and return address; a lone bl.hi records neither.
    img.h(B + 0x100, 0xF000);
    img.h(B + 0x102, 0xF87E);  // bl 0x08000200
    img.h(B + 0x104, 0x4770);
    img.h(B + 0x180, 0xF000);
    img.h(B + 0x182, 0x2000);  // not a second half
    img.h(B + 0x184, 0x4770);
    // 5,000 straight-line Thumb instructions.
    for (uint32_t a = B + 0x1000; a < B + 0x1000 + 2 * 5000; a += 2) img.h(a, 0x3001);

    FunctionFinder f(img.data(), img.size(), B);
    f.discover_one(B + 0x00, CpuMode::Arm, "", 0, false);
    f.discover_one(B + 0x40, CpuMode::Arm, "", 0, false);
    f.discover_one(B + 0x100, CpuMode::Thumb, "", 0, false);
    f.discover_one(B + 0x180, CpuMode::Thumb, "", 0, false);
    f.discover_one(B + 0x1000, CpuMode::Thumb, "", 0, false);
    ASSERT_EQ(f.functions.size(), 5u);
    // bxne lr ends the scan too, after recording the next address.
    EXPECT_EQ(f.functions[0].end, B + 0x04);
    EXPECT_EQ(f.functions[0].call_targets, std::vector<uint32_t>{B + 0x04});
    EXPECT_EQ(f.functions[1].end, B + 0x4C);
    EXPECT_EQ(f.functions[1].call_targets, (std::vector<uint32_t>{B + 0x80, B + 0xA0, B + 0xC0}));
    EXPECT_EQ(f.functions[2].call_targets, (std::vector<uint32_t>{B + 0x200, B + 0x104}));
    EXPECT_TRUE(f.functions[3].call_targets.empty());
    EXPECT_EQ(f.functions[4].end, B + 0x1000 + 8192);
    EXPECT_EQ(f.functions[4].name, "tfunc_08001000");
    EXPECT_EQ(f.functions[0].name, "afunc_08000000");
}

TEST(FinderScan, SameAddressInBothInstructionSets) {
    GuestImage img;
    img.w(B, 0xE12FFF1E);
    FunctionFinder f(img.data(), img.size(), B);
    f.discover_one(B, CpuMode::Arm, "", 0, false);
    f.discover_one(B, CpuMode::Thumb, "", 0, false);
    f.discover_one(B, CpuMode::Arm, "", 0, false);
    EXPECT_EQ(f.functions.size(), 2u);
}

TEST(FinderScan, PrologueTests) {
    GuestImage img;
    img.h(B + 0x00, 0xB500);      // push {lr}
    img.h(B + 0x02, 0xB410);      // push {r4}
    img.w(B + 0x10, 0xE92D4010);  // stmdb sp!, {r4, lr}
    img.w(B + 0x20, 0xE1A0C00D);  // mov r12, sp
    img.w(B + 0x24, 0xE92D4010);
    img.w(B + 0x30, 0xE92D0010);  // stmdb sp!, {r4}
    img.w(B + 0x40, 0xE8AD4010);  // stmia sp!, {r4, lr}
    FunctionFinder f(img.data(), img.size(), B);
    EXPECT_TRUE(f.is_thumb_func_prologue(B + 0x00));
    EXPECT_FALSE(f.is_thumb_func_prologue(B + 0x02));
    EXPECT_TRUE(f.is_arm_func_prologue(B + 0x10));
    EXPECT_TRUE(f.is_arm_func_prologue(B + 0x20));
    EXPECT_FALSE(f.is_arm_func_prologue(B + 0x30));
    EXPECT_FALSE(f.is_arm_func_prologue(B + 0x40));
}

TEST(FinderScan, PointerTableHarvest) {
    GuestImage img;
    for (uint32_t a = B + 0x200; a < B + 0x300; a += 2) img.h(a, 0x2000);  // movs r0, #0
    img.w(B + 0x100, B + 0x201);
    img.w(B + 0x104, B + 0x241);
    img.w(B + 0x108, B + 0x281);
    img.w(B + 0x10C, 0x02000001);  // outside the range: ends the table
    img.w(B + 0x180, B + 0x201);
    img.w(B + 0x184, 0x02000001);
    {
        FunctionFinder f(img.data(), img.size(), B);
        f.harvest_aot_pointer_table(B + 0x100);  // no range configured
        EXPECT_TRUE(f.pending_table_targets.empty());
    }
    FunctionFinder f(img.data(), img.size(), B);
    f.aot_lo = B;
    f.aot_hi = B + 0x1000;
    f.harvest_aot_pointer_table(B + 0x100);
    ASSERT_EQ(f.pending_table_targets.size(), 3u);
    for (const FunctionSeed& s : f.pending_table_targets) {
        EXPECT_EQ(s.mode, CpuMode::Thumb);
        EXPECT_TRUE(s.code_copy);
    }
    EXPECT_EQ(f.pending_table_targets[2].addr, B + 0x280);
    f.pending_table_targets.clear();
    f.harvest_aot_pointer_table(B + 0x100);
    EXPECT_TRUE(f.pending_table_targets.empty());
    f.harvest_aot_pointer_table(B + 0x180);  // one pointer only
    EXPECT_TRUE(f.pending_table_targets.empty());
}
