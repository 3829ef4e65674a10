// The value analysis of the scan: indirect branches resolved from values the
// scan saw being made, code pointers in literal pools, and switch jump tables
// with their bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "image.h"
#include "selfheal/function_finder.h"

using tarnwick::CpuMode;
using tarnwick::FunctionFinder;

namespace {

constexpr uint32_t B = GuestImage::kBase;

bool has(const std::vector<uint32_t>& v, uint32_t x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

// Thumb switch at 0x08000000 on r0 against 5, through a table at 0x08000020
// whose entries point at case code from 0x08000080 (every case valid Thumb).
// `branch` is the conditional branch to the default at 0x08000040.
GuestImage thumb_switch(uint16_t branch, int valid_entries, bool extra_write = false) {
    GuestImage img;
    uint32_t a = B;
    img.h(a, 0x2805);  // cmp r0, #5
    img.h(a + 2, branch);
    img.h(a + 4, 0x0080);   // lsls r0, r0, #2
    img.h(a + 6, 0x4902);   // ldr r1, [pc, #8]  (the word at 0x08000010)
    img.h(a + 8, 0x1840);   // adds r0, r0, r1
    img.h(a + 10, 0x6800);  // ldr r0, [r0]
    if (extra_write) {
        img.h(a + 12, 0x2001);  // movs r0, #1
        img.h(a + 14, 0x4687);  // mov pc, r0
    } else {
        img.h(a + 12, 0x4687);  // mov pc, r0
    }
    img.w(B + 0x10, B + 0x20);
    for (int i = 0; i < valid_entries; ++i) img.w(B + 0x20 + 4 * i, B + 0x80 + 8 * i + 1);
    img.h(B + 0x40, 0x4770);  // default: bx lr
    for (uint32_t c = B + 0x80; c < B + 0x100; c += 2) img.h(c, 0x2000);
    return img;
}

}  // namespace

TEST(ValueTracking, BoundedThumbSwitchTable) {
    const GuestImage img = thumb_switch(0xD81D, 6);  // bhi default
    FunctionFinder f(img.data(), img.size(), B);
    f.discover_one(B, CpuMode::Thumb, "", 0, false);
    ASSERT_EQ(f.jump_tables.size(), 1u);
    const auto& jt = f.jump_tables[0];
    EXPECT_EQ(jt.base, B + 0x20);
    EXPECT_EQ(jt.count, 6u);
    EXPECT_EQ(jt.site, B + 12);
    EXPECT_FALSE(jt.via_bx);
    EXPECT_TRUE(jt.bounded);
    ASSERT_EQ(f.pending_targets.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "autojt_%08X_%02u", B + 0x20, unsigned(i));
        EXPECT_EQ(f.pending_targets[i].name, name);
        EXPECT_EQ(f.pending_targets[i].addr, B + 0x80 + 8u * i);
        EXPECT_EQ(f.pending_targets[i].mode, CpuMode::Thumb);
        EXPECT_FALSE(f.pending_targets[i].code_copy);
    }
    ASSERT_EQ(f.data_ranges.size(), 1u);
    EXPECT_EQ(f.data_ranges[0].start, B + 0x20);
    EXPECT_EQ(f.data_ranges[0].end, B + 0x38);
    EXPECT_EQ(f.data_ranges[0].name, "auto jump_table");

    // A second dispatch through the same table does nothing.
    f.discover_one(B + 2, CpuMode::Thumb, "", 0, false);
    EXPECT_EQ(f.jump_tables.size(), 1u);
}

TEST(ValueTracking, DiscoveryRunTurnsTheCasesIntoNamedFunctions) {
    const GuestImage img = thumb_switch(0xD81D, 6);
    FunctionFinder f(img.data(), img.size(), B);
    tarnwick::FunctionSeed seed;
    seed.addr = B;
    seed.mode = CpuMode::Thumb;
    f.add_seed(seed);
    f.run(256);
    for (unsigned i = 0; i < 6; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "autojt_%08X_%02u", B + 0x20, i);
        const auto it = std::find_if(f.functions.begin(), f.functions.end(),
                                     [&](const tarnwick::Function& fn) { return fn.name == name; });
        ASSERT_NE(it, f.functions.end()) << name;
        EXPECT_EQ(it->entry, B + 0x80 + 8 * i);
        EXPECT_EQ(it->mode, CpuMode::Thumb);
    }
}

TEST(ValueTracking, TableShortOfItsBoundIsRejected) {
    const GuestImage img = thumb_switch(0xD81D, 5);
    FunctionFinder f(img.data(), img.size(), B);
    f.discover_one(B, CpuMode::Thumb, "", 0, false);
    EXPECT_TRUE(f.jump_tables.empty());
    EXPECT_TRUE(f.pending_targets.empty());
    EXPECT_TRUE(f.data_ranges.empty());
}

TEST(ValueTracking, CompareBoundsByCondition) {
    {  // bcs default: index at most 4, want 5
        const GuestImage img = thumb_switch(0xD21D, 6);
        FunctionFinder f(img.data(), img.size(), B);
        f.discover_one(B, CpuMode::Thumb, "", 0, false);
        ASSERT_EQ(f.jump_tables.size(), 1u);
        EXPECT_EQ(f.jump_tables[0].count, 5u);
    }
    {  // bls cases: the bound belongs to the branch target, not the fall-through
        const GuestImage img = thumb_switch(0xD91D, 6);
        FunctionFinder f(img.data(), img.size(), B);
        f.discover_one(B, CpuMode::Thumb, "", 0, false);
        ASSERT_EQ(f.seed_bounds.count(B + 0x40), 1u);
        EXPECT_EQ(f.seed_bounds[B + 0x40].reg, 0u);
        EXPECT_EQ(f.seed_bounds[B + 0x40].bound, 5u);
        ASSERT_EQ(f.jump_tables.size(), 1u);  // unbounded on the fall-through: 6 entries found
        EXPECT_FALSE(f.jump_tables[0].bounded);
        EXPECT_EQ(f.jump_tables[0].count, 6u);
    }
    {  // cmp r0, #0 / bcs: no bound at all
        GuestImage img = thumb_switch(0xD21D, 6);
        img.h(B, 0x2800);
        FunctionFinder f(img.data(), img.size(), B);
        f.discover_one(B, CpuMode::Thumb, "", 0, false);
        EXPECT_TRUE(f.seed_bounds.empty());
        ASSERT_EQ(f.jump_tables.size(), 1u);
        EXPECT_FALSE(f.jump_tables[0].bounded);
    }
}

TEST(ValueTracking, WriteOfThePendingRegisterDropsTheCandidate) {
    const GuestImage img = thumb_switch(0xD81D, 6, true);
    FunctionFinder f(img.data(), img.size(), B);
    f.discover_one(B, CpuMode::Thumb, "", 0, false);
    EXPECT_TRUE(f.jump_tables.empty());
}

TEST(ValueTracking, UnboundedArmTableThroughBx) {
    auto build = [](int entries) {
        GuestImage img;
        img.w(B + 0x00, 0xE59F1008);  // ldr r1, [pc, #8]  (the word at 0x08000010)
        img.w(B + 0x04, 0xE7912100);  // ldr r2, [r1, r0, lsl #2]
        img.w(B + 0x08, 0xE12FFF12);  // bx r2
        img.w(B + 0x10, B + 0x100);
        for (int i = 0; i < entries; ++i) img.w(B + 0x100 + 4 * i, B + 0x200 + 0x40 * i);
        for (uint32_t a = B + 0x200; a < B + 0x400; a += 4) img.w(a, 0xE1A00000);  // mov r0, r0
        return img;
    };
    {
        const GuestImage img = build(3);
        FunctionFinder f(img.data(), img.size(), B);
        f.discover_one(B, CpuMode::Arm, "", 0, false);
        ASSERT_EQ(f.jump_tables.size(), 1u);
        EXPECT_EQ(f.jump_tables[0].count, 3u);
        EXPECT_TRUE(f.jump_tables[0].via_bx);
        EXPECT_FALSE(f.jump_tables[0].bounded);
        ASSERT_EQ(f.pending_targets.size(), 3u);
        EXPECT_EQ(f.pending_targets[1].mode, CpuMode::Arm);
    }
    {
        const GuestImage img = build(1);
        FunctionFinder f(img.data(), img.size(), B);
        f.discover_one(B, CpuMode::Arm, "", 0, false);
        EXPECT_TRUE(f.jump_tables.empty());
    }
    {  // the table's first slot in declared data: rejected
        const GuestImage img = build(3);
        FunctionFinder f(img.data(), img.size(), B);
        f.add_data_range(B + 0x100, B + 0x104, "data");
        f.discover_one(B, CpuMode::Arm, "", 0, false);
        EXPECT_TRUE(f.jump_tables.empty());
    }
}

TEST(ValueTracking, LiteralPoolCodePointers) {
    GuestImage img;
    img.h(B + 0x00, 0x4801);  // ldr r0, [pc, #4]  (the word at 0x08000008)
    img.h(B + 0x02, 0x4902);  // ldr r1, [pc, #8]  (the word at 0x0800000C)
    img.h(B + 0x04, 0x4770);
    img.w(B + 0x08, B + 0x41);  // Thumb code
    img.w(B + 0x0C, B + 0x80);  // ARM code without a prologue
    for (uint32_t a = B + 0x40; a < B + 0x60; a += 2) img.h(a, 0x2000);
    for (uint32_t a = B + 0x80; a < B + 0xA0; a += 4) img.w(a, 0xE1A00000);
    FunctionFinder f(img.data(), img.size(), B);
    f.discover_one(B, CpuMode::Thumb, "", 0, false);
    ASSERT_EQ(f.pending_loaded_targets.size(), 1u);
    EXPECT_EQ(f.pending_loaded_targets[0].addr, B + 0x40);
    EXPECT_EQ(f.pending_loaded_targets[0].mode, CpuMode::Thumb);
    EXPECT_TRUE(f.pending_loaded_targets[0].code_copy);

    img.w(B + 0x80, 0xE92D4010);  // now with stmdb sp!, {r4, lr}
    FunctionFinder g(img.data(), img.size(), B);
    g.discover_one(B, CpuMode::Thumb, "", 0, false);
    ASSERT_EQ(g.pending_loaded_targets.size(), 2u);
    EXPECT_EQ(g.pending_loaded_targets[1].addr, B + 0x80);
    EXPECT_EQ(g.pending_loaded_targets[1].mode, CpuMode::Arm);
}

TEST(ValueTracking, PopOfAStoredValueAndCallsThroughRegisters) {
    {
        GuestImage img;
        img.w(B + 0x00, 0xE3A03408);  // mov r3, #0x08000000
        img.w(B + 0x04, 0xE2833C01);  // add r3, r3, #0x100
        img.w(B + 0x08, 0xE92D0008);  // stmdb sp!, {r3}
        img.w(B + 0x0C, 0xE8BD8000);  // ldmia sp!, {pc}
        FunctionFinder f(img.data(), img.size(), B);
        f.discover_one(B, CpuMode::Arm, "", 0, false);
        ASSERT_EQ(f.functions.size(), 1u);
        EXPECT_TRUE(has(f.functions[0].call_targets, B + 0x100));
        EXPECT_TRUE(f.functions[0].has_indirect);
    }
    {  // the same pop without a known stored value records nothing
        GuestImage img;
        img.w(B + 0x00, 0xE92D0008);
        img.w(B + 0x04, 0xE8BD8000);
        FunctionFinder f(img.data(), img.size(), B);
        f.discover_one(B, CpuMode::Arm, "", 0, false);
        EXPECT_TRUE(f.functions[0].call_targets.empty());
    }
    {  // bx r3 with r3 unknown: the known return address is code
        GuestImage img;
        img.w(B + 0x00, 0xE1A0E00F);  // mov lr, pc
        img.w(B + 0x04, 0xE12FFF13);  // bx r3
        FunctionFinder f(img.data(), img.size(), B);
        f.discover_one(B, CpuMode::Arm, "", 0, false);
        EXPECT_EQ(f.functions[0].call_targets, std::vector<uint32_t>{B + 0x08});
    }
    {  // a literal loaded into the pc: Thumb by bit 0, a seed of the other set
        GuestImage img;
        img.w(B + 0x00, 0xE59FF000);  // ldr pc, [pc, #0]  (the word at 0x08000008)
        img.w(B + 0x08, B + 0x41);
        img.h(B + 0x40, 0x4770);
        FunctionFinder f(img.data(), img.size(), B);
        f.discover_one(B, CpuMode::Arm, "", 0, false);
        ASSERT_EQ(f.pending_targets.size(), 1u);
        EXPECT_EQ(f.pending_targets[0].addr, B + 0x40);
        EXPECT_EQ(f.pending_targets[0].mode, CpuMode::Thumb);
    }
}

// A pc written from a register of known value is resolved only when the
// operand is the register itself: LSR #0 and ASR #0 encode shifts by 32 and
// ROR #0 encodes RRX, so their value is not the register's, and any other
// shift is not modelled.
TEST(ValueTracking, PcWrittenFromAShiftedRegisterIsNotResolved) {
    struct Case {
        const char* name;
        uint32_t mov_pc;
        bool resolved;
    };
    const Case cases[] = {
        {"mov pc, r3", 0xE1A0F003, true},           {"mov pc, r3, lsr #32", 0xE1A0F023, false},
        {"mov pc, r3, asr #32", 0xE1A0F043, false}, {"mov pc, r3, rrx", 0xE1A0F063, false},
        {"mov pc, r3, lsl #1", 0xE1A0F083, false},
    };
    for (const Case& c : cases) {
        GuestImage img;
        img.w(B + 0x00, 0xE3A03408);  // mov r3, #0x08000000
        img.w(B + 0x04, 0xE2833C01);  // add r3, r3, #0x100
        img.w(B + 0x08, c.mov_pc);
        img.w(B + 0x100, 0xE12FFF1E);  // bx lr
        FunctionFinder f(img.data(), img.size(), B);
        f.discover_one(B, CpuMode::Arm, "", 0, false);
        ASSERT_EQ(f.functions.size(), 1u) << c.name;
        EXPECT_TRUE(f.functions[0].has_indirect) << c.name;
        EXPECT_EQ(has(f.functions[0].call_targets, B + 0x100), c.resolved) << c.name;
        EXPECT_EQ(f.functions[0].call_targets.size(), c.resolved ? 1u : 0u) << c.name;
    }
}
