// Module engine in the project's manifest: its rows per subsystem and per
// function, its names, its per-site facts against its rows, and the whole
// module generated and compiled from a synthetic image in the module's shape
// (code at every entry, each fact's site in the form the game's code has
// there).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "generator.h"
#include "inputs.h"
#include "manifest.h"
#include "module_image.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;
namespace fs = std::filesystem;

constexpr uint32_t kProduct = 0x03000118;  // the IWRAM 16.16 product, returning through r12

struct Counts {
    size_t rows = 0, arm = 0;
};

Counts count(uint32_t first, uint32_t end) {
    Counts c;
    for (const ManifestRow* r : module_rows(manifest(), "engine")) {
        if (r->pc < first || r->pc >= end) continue;
        ++c.rows;
        if (!r->thumb) ++c.arm;
    }
    return c;
}

// The six subsystems of the module are consecutive address ranges; the only
// ARM code is the block of subsystem 11.
TEST(ModuleEngineRows, PerSubsystem) {
    EXPECT_EQ(module_rows(manifest(), "engine").size(), 2060u);
    const struct {
        int subsystem;
        uint32_t first, end;
        size_t rows, arm;
    } kSubsystems[] = {
        {11, 0x08009000, 0x0800B8AC, 325, 56}, {12, 0x0800B8AC, 0x0800D14C, 406, 0},
        {13, 0x0800D14C, 0x0800EBEC, 484, 0},  {14, 0x0800EBEC, 0x08010788, 328, 0},
        {15, 0x08010788, 0x08012518, 362, 0},  {16, 0x08012518, 0x08015000, 155, 0},
    };
    for (const auto& s : kSubsystems) {
        SCOPED_TRACE("subsystem " + std::to_string(s.subsystem));
        const Counts c = count(s.first, s.end);
        EXPECT_EQ(c.rows, s.rows);
        EXPECT_EQ(c.arm, s.arm);
    }
    for (const ManifestRow* r : module_rows(manifest(), "engine")) {
        EXPECT_TRUE(r->pc >= 0x08009000 && r->pc < 0x08015000) << hex(r->pc);
    }
}

// Functions whose fragments the descriptions list or count: [first, end),
// the number of rows and their instruction set (1 Thumb, 0 ARM).
struct Function {
    const char* name;
    uint32_t first, end;
    size_t rows;
    int thumb;
};

const Function kFunctions[] = {
    {"entry thunks", 0x08009000, 0x080092B8, 87, 1},
    {"no fragment between the thunks and the ARM block", 0x080092B8, 0x08009BB8, 0, 1},
    {"byte-stream routine", 0x08009BB8, 0x08009E7C, 2, 0},
    {"affine tile-plane renderer", 0x08009E7C, 0x0800A0F8, 3, 0},
    {"ground-plane line builder", 0x0800A0F8, 0x0800A37C, 10, 0},
    {"map-cell interleaver and bitmap-to-tile converter", 0x0800A37C, 0x0800A494, 8, 0},
    {"entity motion update", 0x0800A494, 0x0800A958, 30, 0},
    {"call-out veneers", 0x0800A958, 0x0800A970, 3, 0},
    {"packed frame image decoder", 0x0800A97C, 0x0800AA0C, 10, 1},
    {"linked-object sequence step", 0x0800AA0C, 0x0800ADAA, 36, 1},
    {"linked-object render phase", 0x0800ADAA, 0x0800B054, 39, 1},
    {"vertical stage of the mover frame update", 0x0800CE66, 0x0800CFD5, 26, 1},
    {"per-frame update of the mover records", 0x0800D340, 0x0800D654, 53, 1},
    {"object ring drawing", 0x08012B2C, 0x08012D00, 24, 1},
    {"object ring layout", 0x08012E28, 0x08012F00, 13, 1},
};

TEST(ModuleEngineRows, PerFunction) {
    for (const Function& fn : kFunctions) {
        SCOPED_TRACE(fn.name);
        const Counts c = count(fn.first, fn.end);
        EXPECT_EQ(c.rows, fn.rows);
        EXPECT_EQ(c.arm, fn.thumb ? 0u : fn.rows);
    }
    // Fragments listed one by one.
    const std::vector<uint32_t> kRenderer = {0x08009E7C, 0x08009E8C, 0x08009EA8};
    const std::vector<uint32_t> kLineBuilder = {0x0800A0F8, 0x0800A13C, 0x0800A194, 0x0800A1A8, 0x0800A1B4,
                                                0x0800A294, 0x0800A29C, 0x0800A31C, 0x0800A344, 0x0800A370};
    const std::vector<uint32_t> kRing = {
        0x08012B2C, 0x08012B5C, 0x08012B72, 0x08012B80, 0x08012B8A, 0x08012B92, 0x08012BAE, 0x08012BC2,
        0x08012BCA, 0x08012BD2, 0x08012BEE, 0x08012C04, 0x08012C0C, 0x08012C14, 0x08012C30, 0x08012C44,
        0x08012C62, 0x08012C7E, 0x08012C96, 0x08012CAE, 0x08012CC0, 0x08012CDC, 0x08012CF2, 0x08012CF8};
    for (const auto* list : {&kRenderer, &kLineBuilder, &kRing}) {
        std::vector<uint32_t> got;
        for (const ManifestRow* r : module_rows(manifest(), "engine")) {
            if (r->pc >= list->front() && r->pc <= list->back()) got.push_back(r->pc);
        }
        EXPECT_EQ(got, *list) << hex(list->front());
    }
}

// Every row is named by the module's rule (the module has no hand-named
// entry), with the names the descriptions give.
TEST(ModuleEngineRows, Names) {
    const std::vector<const ManifestRow*> rows = module_rows(manifest(), "engine");
    for (size_t n = 0; n < rows.size(); ++n) EXPECT_EQ(rows[n]->symbol, rule_symbol("engine", uint32_t(n)));
    const struct {
        uint32_t pc;
        bool thumb;
        const char* symbol;
    } kNames[] = {
        {0x08009000, true, "gf_engine_indirect_bx_branch_entry_init"},
        {0x08009080, true, "gf_engine_indirect_bx_branch_entry_select"},
        {0x080092B0, true, "gf_engine_indirect_bx_branch_prologue_clamp"},
        {0x08009BB8, false, "gf_engine_indirect_bx_branch_prologue_align"},
        {0x08009E7C, false, "gf_engine_indirect_bx_branch_prologue_shift"},
        {0x0800A0F8, false, "gf_engine_indirect_bx_branch_prologue_merge"},
        {0x0800A37C, false, "gf_engine_indirect_bx_branch_prologue_flush"},
        {0x0800A418, false, "gf_engine_indirect_bx_branch_prologue_reset"},
        {0x0800A494, false, "gf_engine_indirect_bx_branch_prologue_finish"},
        {0x0800A958, false, "gf_engine_indirect_bx_branch_epilogue_resolve"},
        {0x0800A960, false, "gf_engine_indirect_bx_branch_epilogue_lookup"},
        {0x0800A968, false, "gf_engine_indirect_bx_branch_epilogue_match"},
        {0x0800A97C, true, "gf_engine_indirect_bx_branch_epilogue_find"},
        {0x0800C628, true, "gf_engine_indirect_bx_branch_stage_flush"},
        {0x0800C77C, true, "gf_engine_indirect_bx_branch_stage_cont"},
        {0x0800D130, true, "gf_engine_indirect_bx_branch_cycle_rotate"},
        {0x0800D14C, true, "gf_engine_indirect_bx_branch_cycle_blend"},
        {0x0800D304, true, "gf_engine_indirect_bx_branch_cycle_resume"},
        {0x0800DDD4, true, "gf_engine_indirect_bx_branch_slot_store"},
        {0x0800EC56, true, "gf_engine_indirect_bx_branch_queue_load"},
        {0x0801122C, true, "gf_engine_indirect_bx_branch_strip_rebuild"},
        {0x08012430, true, "gf_engine_indirect_bx_branch_unit_proceed"},
        {0x08012518, true, "gf_engine_indirect_bx_branch_unit_retire"},
    };
    std::map<std::pair<uint32_t, bool>, std::string> by_pc;
    for (const ManifestRow* r : rows) by_pc[{r->pc, r->thumb}] = r->symbol;
    for (const auto& n : kNames) EXPECT_EQ(by_pc[std::make_pair(n.pc, n.thumb)], n.symbol) << hex(n.pc);
}

// Each fact lies on a row of the module or inside one (before the next
// row), and what its value names exists.
TEST(ModuleEngineFacts, SitesAndValues) {
    const Manifest& m = manifest();
    auto it = m.facts.find("engine");
    ASSERT_NE(it, m.facts.end());
    const std::vector<const ManifestRow*> rows = module_rows(m, "engine");
    std::map<std::string, size_t> kinds;
    for (const SiteFact& f : it->second) {
        SCOPED_TRACE(f.fact + " at " + hex(f.pc));
        ++kinds[f.fact];
        EXPECT_FALSE(f.note.empty());
        EXPECT_EQ(f.note.find("Part"), std::string::npos);
        const ManifestRow* owner = nullptr;
        const ManifestRow* next = nullptr;
        for (const ManifestRow* r : rows) {
            if (r->pc <= f.pc && r->thumb == f.thumb) owner = r;
            if (r->pc > f.pc && next == nullptr) next = r;
        }
        ASSERT_NE(owner, nullptr);
        if (next != nullptr) {
            EXPECT_LT(f.pc + (f.fact == "mov_r12_pc_call" ? 2u : 0u), next->pc);
        }
        EXPECT_TRUE(row_is_ready(m, *owner));
        uint32_t v = 0;
        if (f.fact == "mov_r12_pc_call") {
            ASSERT_TRUE(parse_hex_word(f.value, &v));
            EXPECT_EQ(v, kProduct);
            bool callee = false;
            for (const ManifestRow& r : m.game) callee |= r.pc == (v & ~1u) && r.thumb == ((v & 1u) != 0);
            EXPECT_TRUE(callee) << "callee";
            EXPECT_NE(row_at(rows, f.pc + 4, true), nullptr) << "return point";
        } else if (f.fact == "jump_case") {
            ASSERT_TRUE(parse_hex_word(f.value, &v));
            EXPECT_EQ(owner->pc, f.pc) << "a case is an entry";
            EXPECT_TRUE(v == 0x0800AAC8 || v == 0x0800AB80) << f.value;
        } else if (f.fact == "idle_backedge") {
            EXPECT_EQ(owner->pc, f.pc) << "named by the loop's head";
        } else {
            EXPECT_EQ(f.value, "");
        }
    }
    EXPECT_EQ(kinds["mov_r12_pc_call"], 89u);
    EXPECT_EQ(kinds["idle_backedge"], 7u);
    EXPECT_EQ(kinds["jump_case"], 16u);
    EXPECT_EQ(kinds["bx_jump"], 13u);
    EXPECT_EQ(kinds["bx_return"], 9u);
    // The descriptions state none of these for the module.
    for (const char* none : {"far_branch", "local_loop", "data_as_code", "direct_call", "fragment_end"})
        EXPECT_EQ(kinds.count(none), 0u) << none;
    // Every return point of a call through r12 is also a row, and every row
    // the descriptions name as one has its call site.
    std::set<uint32_t> returns;
    for (const SiteFact& f : it->second) {
        if (f.fact == "mov_r12_pc_call") returns.insert(f.pc + 4);
    }
    for (uint32_t pc : {0x0800B408u, 0x0800B494u, 0x0800C77Cu, 0x0800C788u, 0x0800D1C8u, 0x0800D278u,
                        0x0800D3D8u, 0x0800D50Cu, 0x0800DC00u, 0x0800DC6Cu, 0x0800DDD4u, 0x0800DFACu,
                        0x0800E174u, 0x0800F1BCu, 0x0800F670u, 0x0800FCA0u, 0x080100B0u, 0x080102D8u,
                        0x0801122Cu, 0x08011264u, 0x08012430u, 0x080124D4u}) {
        EXPECT_EQ(returns.count(pc), 1u) << hex(pc);
    }
}

TEST(ModuleEngineFacts, EveryRowIsReady) {
    const Manifest& m = manifest();
    size_t ready = 0;
    for (const ManifestRow* r : module_rows(m, "engine")) ready += row_is_ready(m, *r);
    EXPECT_EQ(ready, 2060u);
    // Nothing of the module runs from RAM: the routines it copies there get
    // their blocks from a pool at run time and run on the miss path.
    for (const CodeCopy& c : m.code_copies) EXPECT_NE(c.module, "engine");
}

// --- The module generated from an image in its shape ---------------------

// The manifest with the engine's facts and ready stretch only, so that the
// image need hold no other module's code.
Manifest engine_only(const Manifest& full) {
    Manifest m = full;
    m.facts.clear();
    m.facts["engine"] = full.facts.at("engine");
    m.ready.clear();
    for (const ReadyRange& r : full.ready) {
        if (r.module == "engine") m.ready.push_back(r);
    }
    m.code_copies.clear();
    return m;
}

// Up to eight everyday instructions at every row of the module, ending in
// bx lr; every thunk table of the game; then each fact's site in its form.
std::vector<uint8_t> engine_shaped_image(const Manifest& m) {
    std::vector<uint8_t> b(kRomSize, 0);
    static const uint16_t thumb[] = {0x1840, 0x00CA, 0x684B, 0x6093, 0x2805, 0x1C52};
    static const uint32_t arm[] = {0xE0800001, 0xE1A02181, 0xE5913004, 0xE5823008, 0xE3500005, 0xE2822001};
    const std::vector<const ManifestRow*> rows = module_rows(m, "engine");
    const std::vector<SiteFact>& facts = m.facts.at("engine");
    for (size_t i = 0; i < rows.size(); ++i) {
        const ManifestRow& r = *rows[i];
        const uint32_t next = i + 1 < rows.size() ? rows[i + 1]->pc : 0x08015000;
        const uint32_t w = r.thumb ? 2 : 4;
        uint32_t reach = r.pc + 7 * w;
        for (const SiteFact& f : facts) {
            if (f.thumb == r.thumb && f.pc >= r.pc && f.pc < next) reach = std::max(reach, f.pc + 4);
        }
        const uint32_t n = std::min<uint32_t>((next - r.pc) / w, (reach - r.pc) / w + 1);
        for (uint32_t k = 0; k + 1 < n; ++k) {
            if (r.thumb) {
                put16(b, r.pc + 2 * k, thumb[k % 6]);
            } else {
                put32(b, r.pc + 4 * k, arm[k % 6]);
            }
        }
        if (r.thumb) {
            put16(b, r.pc + 2 * (n - 1), 0x4770);
        } else {
            put32(b, r.pc + 4 * (n - 1), 0xE12FFF1E);
        }
    }
    for (const auto& t : m.thunk_tables) {
        for (uint32_t k = 0; k < t.count; ++k) {
            put16(b, t.base + 8 * k, kThunkLoad);
            put16(b, t.base + 8 * k + 2, kThunkBranch);
            put32(b, t.base + 8 * k + 4, 0x08000001);
        }
    }
    std::map<uint32_t, uint32_t> table_fill;  // jump table -> next free word
    for (const SiteFact& f : facts) {
        if (f.fact == "mov_r12_pc_call") {
            put16(b, f.pc, 0x46FC);      // mov r12, pc
            put16(b, f.pc + 2, 0x4718);  // bx r3
        } else if (f.fact == "bx_return") {
            const uint32_t reg = f.note.find("r1") != std::string::npos ? 1 : 0;
            put16(b, f.pc - 2, uint16_t(0xBC00 | (1u << reg)));  // pop {rN}
            put16(b, f.pc, uint16_t(0x4700 | (reg << 3)));       // bx rN
        } else if (f.fact == "bx_jump") {
            put32(b, f.pc - 4, 0xE1A0E00F);  // mov lr, pc (a veneer's ldr r4 is as good)
            put32(b, f.pc, 0xE12FFF14);      // bx r4
        } else if (f.fact == "idle_backedge") {
            // A countdown at the loop's head: subtract, branch back while not zero.
            put16(b, f.pc, 0x3801);      // sub r0, #1
            put16(b, f.pc + 2, 0xD1FD);  // bne head
            put16(b, f.pc + 4, 0x4770);
        } else if (f.fact == "jump_case") {
            uint32_t table = 0;
            parse_hex_word(f.value, &table);
            uint32_t& at = table_fill[table];
            if (at == 0) at = table;
            put32(b, at, f.pc | 1u);
            at += 4;
        }
    }
    // The two computed jumps in front of their tables (mov pc, r3), reached
    // by the fragments that hold them.
    for (uint32_t jump : {0x0800AAC4u, 0x0800AB7Eu}) {
        uint32_t head = 0;
        for (const ManifestRow* r : rows) {
            if (r->pc < jump) head = r->pc;
        }
        for (uint32_t pc = head; pc < jump; pc += 2) put16(b, pc, thumb[0]);
        put16(b, jump, 0x469F);
    }
    put32(b, kRomBase, 0xEA00002E);
    std::memcpy(&b[0xAC], kGameCode, 4);
    return b;
}

class ModuleEngineImage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        m_ = engine_only(manifest());
        rom_ = engine_shaped_image(m_);
        std::vector<std::string> faults;
        rom_ok_ = check_rom(m_, rom_, &faults);
        for (const auto& f : faults) ADD_FAILURE() << f;
        result_ = generate_game(m_, rom_, identify(rom_), GenOptions{});
        engine_ = file_of(result_, "engine.c");
        table_ = file_of(result_, "dispatch_table.c");
    }
    static Manifest m_;
    static std::vector<uint8_t> rom_;
    static bool rom_ok_;
    static GenResult result_;
    static std::string engine_, table_;
};
Manifest ModuleEngineImage::m_;
std::vector<uint8_t> ModuleEngineImage::rom_;
bool ModuleEngineImage::rom_ok_ = false;
GenResult ModuleEngineImage::result_;
std::string ModuleEngineImage::engine_;
std::string ModuleEngineImage::table_;

// Every row of the module becomes a fragment with its facts, stands in the
// dispatch table with its instruction set, and compiles.
TEST_F(ModuleEngineImage, EveryRowGeneratesAndCompiles) {
    ASSERT_TRUE(rom_ok_);
    for (const auto& e : result_.errors) ADD_FAILURE() << e;
    ASSERT_TRUE(result_.errors.empty());
    for (const ManifestRow* r : module_rows(m_, "engine")) {
        char line[160];
        std::snprintf(line, sizeof line, "{0x%08Xu, %d, %s},", r->pc, r->thumb ? 1 : 0, r->symbol.c_str());
        EXPECT_NE(table_.find(line), std::string::npos) << line;
        EXPECT_NE(engine_.find("void " + r->symbol + "(void) {"), std::string::npos) << r->symbol;
    }
    EXPECT_EQ(compile_errors("qm_module_engine", "engine.c", engine_), "");
    EXPECT_EQ(compile_errors("qm_module_engine", "dispatch_table.c", table_), "");
}

bool asks_return(const std::string& site) {
    return site.find("runtime_call_should_return") != std::string::npos;
}

const ManifestRow* owner_of(const Manifest& m, uint32_t pc, bool thumb) {
    const ManifestRow* owner = nullptr;
    for (const ManifestRow* r : module_rows(m, "engine")) {
        if (r->pc <= pc && r->thumb == thumb) owner = r;
    }
    return owner;
}

// The fact sites in the generated text.
TEST_F(ModuleEngineImage, FactsShapeTheirSites) {
    ASSERT_TRUE(result_.errors.empty());
    for (const SiteFact& f : m_.facts.at("engine")) {
        SCOPED_TRACE(f.fact + " at " + hex(f.pc));
        const ManifestRow* owner = owner_of(m_, f.pc, f.thumb);
        ASSERT_NE(owner, nullptr);
        const std::string fn = function_text(engine_, owner->symbol);
        if (f.fact == "mov_r12_pc_call") {
            // The product call jumps and ends the fragment; its return point
            // is a fragment of its own.
            const std::string bx = site_text(fn, f.pc + 2);
            EXPECT_NE(bx.find("TARNWICK_TAIL_DISPATCH_WITH_EXCHANGE"), std::string::npos) << bx;
            EXPECT_FALSE(asks_return(bx)) << bx;
            char after[32];
            std::snprintf(after, sizeof after, "/* %08X", f.pc + 4);
            EXPECT_EQ(fn.find(after), std::string::npos);
        } else if (f.fact == "bx_jump" || f.fact == "bx_return") {
            const std::string bx = site_text(fn, f.pc);
            EXPECT_NE(bx.find("TARNWICK_TAIL_DISPATCH_WITH_EXCHANGE"), std::string::npos) << bx;
            EXPECT_EQ(asks_return(bx), f.fact == "bx_return") << bx;
        } else if (f.fact == "idle_backedge") {
            EXPECT_NE(fn.find("runtime_idle_backedge("), std::string::npos) << fn;
        } else if (f.fact == "jump_case") {
            EXPECT_EQ(owner->pc, f.pc);
            EXPECT_NE(fn.find("/* " + hex(f.pc).substr(2)), std::string::npos) << fn;
        }
    }
    // The computed jumps go through the dispatcher, never into the tables.
    const std::string step = function_text(engine_, owner_of(m_, 0x0800AAC4, true)->symbol);
    const std::string jump = site_text(step, 0x0800AAC4);
    EXPECT_NE(jump.find("TARNWICK_TAIL_DISPATCH"), std::string::npos) << jump;
    EXPECT_EQ(step.find("/* 0800AAC8"), std::string::npos);
}

}  // namespace
