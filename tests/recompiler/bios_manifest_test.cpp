// The BIOS share of the committed manifest: rows per stretch and instruction
// set, the multi-entry fragments with their resume entries, the call-target
// and dual-set rows, and the BIOS facts (sorted, on rows, ready).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "manifest.h"
#include "project_inputs.h"

namespace {

using namespace tarnwick::recomp;
using qmtest::project_manifest;

const ManifestRow* row(uint32_t pc, bool thumb) {
    for (const auto& r : project_manifest().bios) {
        if (r.pc == pc && r.thumb == thumb) return &r;
    }
    return nullptr;
}

// The three stretches of the BIOS: the first part (vectors to the
// decompressors), the sound driver and intro up to 0x23A2, and the upper
// BIOS from 0x23B0 (sound commands, multiboot, stubs, tail row).
TEST(BiosManifest, RowsPerStretchAndInstructionSet) {
    struct Stretch {
        uint32_t first, last;
        int rows, arm;
    };
    const Stretch stretches[] = {
        {0x0000, 0x13C3, 328, 141},
        {0x13C4, 0x23AF, 242, 18},
        {0x23B0, 0x3FFF, 248, 7},
    };
    int arm_total = 0;
    for (const Stretch& s : stretches) {
        int rows = 0, arm = 0;
        for (const auto& r : project_manifest().bios) {
            if (r.pc < s.first || r.pc > s.last) continue;
            ++rows;
            arm += r.thumb ? 0 : 1;
        }
        EXPECT_EQ(rows, s.rows) << std::hex << s.first;
        EXPECT_EQ(arm, s.arm) << std::hex << s.first;
        arm_total += arm;
    }
    EXPECT_EQ(arm_total, 166);
    std::set<uint32_t> pcs;
    for (const auto& r : project_manifest().bios) pcs.insert(r.pc);
    EXPECT_EQ(pcs.size(), 814u);
    ASSERT_FALSE(project_manifest().bios.empty());
    EXPECT_EQ(project_manifest().bios.front().pc, 0x0000u);
    EXPECT_FALSE(project_manifest().bios.front().thumb);
    EXPECT_EQ(project_manifest().bios.back().pc, 0x3F26u);
    EXPECT_TRUE(project_manifest().bios.back().thumb);
}

// Kinds per stretch: the hand-named, call-target and block-entry lists name
// their pcs; every resume entry lies in the first stretch.
TEST(BiosManifest, KindsPerStretch) {
    struct Stretch {
        uint32_t first, last;
        int named, function, call, block, resume;
    };
    const Stretch stretches[] = {
        {0x0000, 0x13C3, 41, 184, 8, 47, 48},
        {0x13C4, 0x23AF, 16, 226, 0, 0, 0},
        {0x23B0, 0x3FFF, 23, 223, 2, 0, 0},
    };
    for (const Stretch& s : stretches) {
        std::map<BiosKind, int> kinds;
        for (const auto& r : project_manifest().bios) {
            if (r.pc >= s.first && r.pc <= s.last) ++kinds[r.kind];
        }
        SCOPED_TRACE(s.first);
        EXPECT_EQ(kinds[BiosKind::Named], s.named);
        EXPECT_EQ(kinds[BiosKind::Function], s.function);
        EXPECT_EQ(kinds[BiosKind::Call], s.call);
        EXPECT_EQ(kinds[BiosKind::Block], s.block);
        EXPECT_EQ(kinds[BiosKind::Resume], s.resume);
    }
}

// The four pcs with an ARM and a Thumb row are Thumb veneers whose ARM
// reading is a row of its own; the ten call targets.
TEST(BiosManifest, DualRowsAndCallTargets) {
    for (uint32_t pc : {0x03A4u, 0x0470u, 0x3710u, 0x3718u}) {
        EXPECT_NE(row(pc, false), nullptr) << std::hex << pc;
        EXPECT_NE(row(pc, true), nullptr) << std::hex << pc;
    }
    const std::vector<std::pair<uint32_t, bool>> calls = {
        {0x00E0, false}, {0x0358, false}, {0x03A4, false}, {0x0470, false}, {0x079E, true},
        {0x0AAC, true},  {0x0B9C, true},  {0x0BA4, false}, {0x3710, false}, {0x3718, false}};
    std::vector<std::pair<uint32_t, bool>> got;
    for (const auto& r : project_manifest().bios) {
        if (r.kind == BiosKind::Call) got.emplace_back(r.pc, r.thumb);
    }
    EXPECT_EQ(got, calls);
    ASSERT_NE(row(0x2102, true), nullptr);
    EXPECT_EQ(row(0x2102, true)->symbol, "tfunc_00002102");
    ASSERT_NE(row(0x01B4, false), nullptr);
    EXPECT_EQ(row(0x01B4, false)->symbol, "afunc_000001B4");
    ASSERT_NE(row(0x0348, false), nullptr);
    EXPECT_EQ(row(0x0348, false)->symbol, "bios_halt_cont_0348");
}

// Thirteen fragments carry the 48 resume labels; each label's row is named
// after its owner and has the owner's instruction set.
TEST(BiosManifest, ResumeEntriesWithTheirOwners) {
    const std::map<std::string, std::vector<uint32_t>> owners = {
        {"swi_vector", {0x0164, 0x0168, 0x016C}},
        {"swi_branch_table_02", {0x01A4}},
        {"tfunc_00000738", {0x0746}},
        {"swi_branch_table_11", {0x0B4E}},
        {"_00000B66", {0x0B68, 0x0B6A, 0x0B6C}},
        {"_00000B80", {0x0B82, 0x0B84, 0x0B86, 0x0B88}},
        {"_00000B8A", {0x0B8C, 0x0B8E, 0x0B90, 0x0B92, 0x0B94}},
        {"_00000C14", {0x0C18, 0x0C1C, 0x0C20}},
        {"afunc_00000FF8", {0x0FFC}},
        {"afunc_00001124", {0x1128, 0x112C, 0x1130, 0x1134, 0x1138, 0x113C, 0x1140}},
        {"afunc_0000116C", {0x1170, 0x1174, 0x1178}},
        {"afunc_0000117C", {0x1184}},
        {"afunc_000011B0",
         {0x11B4, 0x11B8, 0x11BC, 0x11C0, 0x11C4, 0x11C8, 0x11CC, 0x11D0, 0x11D4, 0x11D8, 0x11DC, 0x11E0,
          0x11E4, 0x11E8, 0x11EC}},
    };
    std::map<std::string, std::vector<uint32_t>> got;
    for (const auto& r : project_manifest().bios) {
        if (r.kind != BiosKind::Resume) continue;
        const ManifestRow* owner = row(r.owner, r.thumb);
        ASSERT_NE(owner, nullptr) << r.symbol;
        EXPECT_NE(owner->kind, BiosKind::Resume) << r.symbol;
        char name[96];
        std::snprintf(name, sizeof name, "%s__alias_%08X", owner->symbol.c_str(), r.pc);
        EXPECT_EQ(r.symbol, name);
        EXPECT_GT(r.pc, owner->pc);
        got[owner->symbol].push_back(r.pc);
    }
    EXPECT_EQ(got, owners);
}

// The facts sit on BIOS instructions (a row or inside a fragment), sorted;
// the halt points resume at rows; every BIOS row is ready.
TEST(BiosManifest, FactsAndReadyStretch) {
    const Manifest& m = project_manifest();
    auto it = m.facts.find("bios");
    ASSERT_NE(it, m.facts.end());
    uint32_t last = 0;
    std::map<std::string, int> kinds;
    for (const SiteFact& f : it->second) {
        EXPECT_LE(last, f.pc);
        last = f.pc;
        EXPECT_LT(f.pc, 0x4000u);
        EXPECT_FALSE(f.note.empty()) << std::hex << f.pc;
        ++kinds[f.fact];
        if (f.fact == "fragment_end") {
            EXPECT_NE(row(f.pc, f.thumb), nullptr) << std::hex << f.pc;
        }
    }
    EXPECT_EQ(kinds["exception_return"], 3);
    EXPECT_GE(kinds["idle_backedge"], 5);
    for (const auto& [halt, resume] : {std::pair<uint32_t, uint32_t>{0x01B0, 0x01B4}, {0x0344, 0x0348}}) {
        bool stated = false;
        for (const SiteFact& f : it->second) {
            uint32_t end = 0;
            if (f.pc == halt && f.fact == "fragment_end" && parse_hex_word(f.value, &end))
                stated = end == resume;
        }
        EXPECT_TRUE(stated) << std::hex << halt;
        EXPECT_NE(row(resume, false), nullptr);
    }
    for (const auto& r : m.bios) EXPECT_TRUE(row_is_ready(m, r)) << r.symbol;
}

}  // namespace
