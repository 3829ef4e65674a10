// Module boot in the project's manifest: its rows per subsystem and per
// routine, its per-site facts against its rows, and the whole module
// generated and compiled from a synthetic image in the module's shape (code
// at every entry, each fact's site in the form the game's code has there).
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

struct Counts {
    size_t rows = 0, arm = 0;
};

Counts count(uint32_t first, uint32_t end) {
    Counts c;
    for (const ManifestRow* r : module_rows(manifest(), "boot")) {
        if (r->pc < first || r->pc >= end) continue;
        ++c.rows;
        if (!r->thumb) ++c.arm;
    }
    return c;
}

// The three subsystems of the module by their address ranges. The library
// stretch from 0x080040E8 (frame callback table, word copy) belongs to the
// second, whose routines it holds; the second also holds the code that the
// game copies into IWRAM, all of it ARM.
TEST(ModuleBootRows, PerSubsystem) {
    EXPECT_EQ(module_rows(manifest(), "boot").size(), 1234u);
    const Counts s8 = count(0x08000000, 0x080040E8);
    const Counts s9rom = count(0x080040E8, 0x080056CC);
    const Counts s9ram = count(0x03000000, 0x03008000);
    const Counts s10 = count(0x080056CC, 0x08007320);
    EXPECT_EQ(s8.rows, 487u);
    EXPECT_EQ(s8.arm, 120u);
    EXPECT_EQ(s9rom.rows + s9ram.rows, 371u);
    EXPECT_EQ(s9rom.arm, 0u);
    EXPECT_EQ(s9ram.rows, 62u);
    EXPECT_EQ(s9ram.arm, 62u);
    EXPECT_EQ(s10.rows, 376u);
    EXPECT_EQ(s10.arm, 0u);
    // Only the two native IWRAM stretches hold rows.
    for (const ManifestRow* r : module_rows(manifest(), "boot")) {
        if (r->pc >= 0x08000000) continue;
        const bool first = r->pc >= 0x03000000 && r->pc <= 0x03000657;
        const bool second = r->pc >= 0x03001388 && r->pc <= 0x030013FF;
        EXPECT_TRUE(first || second) << hex(r->pc);
    }
}

// Routines whose rows the descriptions count or list: [first, end), the
// number of rows and their instruction set (1 Thumb, 0 ARM).
struct Routine {
    const char* name;
    uint32_t first, end;
    size_t rows;
    int thumb;
};

const Routine kRoutines[] = {
    {"header branch and start-up", 0x08000000, 0x080000C0, 1, 0},
    {"entry thunks", 0x080000C0, 0x080003C0, 96, 1},
    {"start-up and main routine's return point", 0x080003C0, 0x08000404, 2, 0},
    {"packed-arithmetic block, first three blocks", 0x08000404, 0x080006FC, 3, 0},
    {"byte-stream LZ decompressor", 0x08001B70, 0x08001DC8, 8, 0},
    {"sprite attribute builder", 0x08001DC8, 0x08001EA8, 8, 0},
    {"byte-lane intensity routines", 0x08001EA8, 0x08002298, 32, 0},
    {"halfword LZ decompressor", 0x08002298, 0x080022EC, 7, 0},
    {"long-branch veneers", 0x080022EC, 0x0800230C, 4, 1},
    {"sine and cosine", 0x0800230C, 0x08002344, 6, 1},
    {"interrupt system set-up", 0x0800300C, 0x0800304C, 1, 1},
    {"frame wait", 0x080030F8, 0x0800352C, 52, 1},
    {"deferred-copy queue appenders", 0x0800383C, 0x0800397C, 10, 1},
    {"polar step", 0x0800447C, 0x080044D0, 5, 1},
    {"arctangent", 0x080044D0, 0x080045A0, 14, 1},
    {"three-angle rotation, zero translation", 0x08004AB0, 0x08004BBC, 24, 1},
    {"three-angle rotation with translation", 0x08004D2C, 0x08004E4C, 24, 1},
    {"placement transform builder", 0x08004E54, 0x08004FD0, 33, 1},
    {"look-at builder and wrappers", 0x08004FE4, 0x08005200, 31, 1},
    {"projection and parameters", 0x08005208, 0x080052DC, 15, 1},
    {"IWRAM interrupt dispatcher", 0x03000000, 0x030000E0, 3, 0},
    {"IWRAM multiply, divide and square root", 0x03000118, 0x03000164, 3, 0},
    {"IWRAM division family and core", 0x03000380, 0x030005C0, 13, 0},
    {"save open", 0x080056CC, 0x08005800, 19, 1},
    {"save record write", 0x08005920, 0x08005A50, 19, 1},
    {"free-sector chooser", 0x08005810, 0x08005868, 8, 1},
    {"call-via-register veneers", 0x080072E4, 0x08007320, 15, 1},
};

TEST(ModuleBootRows, PerRoutine) {
    for (const Routine& rt : kRoutines) {
        SCOPED_TRACE(rt.name);
        const Counts c = count(rt.first, rt.end);
        EXPECT_EQ(c.rows, rt.rows);
        EXPECT_EQ(c.arm, rt.thumb ? 0u : rt.rows);
    }
}

// Hand-named rows and rows named by the module's rule, as the descriptions
// give them.
TEST(ModuleBootRows, Names) {
    const struct {
        uint32_t pc;
        bool thumb;
        const char* symbol;
    } kNames[] = {
        {0x08000000, false, "gf_boot_rom_header_branch_vector"},
        {0x080003C0, false, "gf_boot_cart_reset_entry"},
        {0x080003F0, false, "gf_boot_indirect_bx_branch_prologue_advance"},
        {0x080006FC, false, "gf_boot_indirect_bx_branch_prologue_store"},
        {0x080006FC, true, "gf_boot_indirect_bx_branch_prologue_commit"},
        {0x08001B70, false, "gf_boot_agb_main_loop"},
        {0x08003650, true, "gf_boot_vblank_master_irq_handler"},
        {0x0800329E, true, "gf_boot_bios_swi_call_entry_init"},
        {0x08002322, true, "gf_boot_indirect_bx_branch_epilogue_rebuild"},
        {0x080072F0, true, "gf_boot_indirect_bx_branch_buffer_mirror"},
        {0x0800731C, true, "gf_boot_indirect_bx_branch_table_load"},
        {0x03000000, false, "gf_iwram_irq_master_dispatch"},
        {0x030000B8, false, "gf_iwram_irq_master_return"},
        {0x03000118, false, "gf_iwram_call_via_register"},
        {0x03001388, false, "gf_iwram_fast_block_copy_words"},
    };
    std::map<std::pair<uint32_t, bool>, std::string> by_pc;
    for (const ManifestRow* r : module_rows(manifest(), "boot")) by_pc[{r->pc, r->thumb}] = r->symbol;
    for (const auto& n : kNames) EXPECT_EQ(by_pc[std::make_pair(n.pc, n.thumb)], n.symbol) << hex(n.pc);
    size_t hand = 0;
    for (const ManifestRow* r : module_rows(manifest(), "boot"))
        hand += r->symbol.rfind("gf_boot_indirect_bx_branch_", 0) != 0;
    EXPECT_EQ(hand, 76u);
}

// Each fact lies on a row of the module or inside one (between a row of its
// instruction set and the next row), and what its value names exists.
TEST(ModuleBootFacts, SitesAndValues) {
    const Manifest& m = manifest();
    auto it = m.facts.find("boot");
    ASSERT_NE(it, m.facts.end());
    const std::vector<const ManifestRow*> rows = module_rows(m, "boot");
    auto row_at = [&](uint32_t pc, bool thumb) -> const ManifestRow* {
        for (const ManifestRow* r : rows) {
            if (r->pc == pc && r->thumb == thumb) return r;
        }
        return nullptr;
    };
    std::map<std::string, size_t> kinds;
    for (const SiteFact& f : it->second) {
        SCOPED_TRACE(f.fact + " at " + hex(f.pc));
        ++kinds[f.fact];
        EXPECT_FALSE(f.note.empty());
        const ManifestRow* owner = nullptr;
        for (const ManifestRow* r : rows) {
            if (r->pc <= f.pc && r->thumb == f.thumb) owner = r;
        }
        ASSERT_NE(owner, nullptr);
        const ManifestRow* next = nullptr;
        for (const ManifestRow* r : rows) {
            if (r->pc > owner->pc) {
                next = r;
                break;
            }
        }
        if (next != nullptr) {
            EXPECT_LT(f.pc, next->pc);
        }
        uint32_t v = 0;
        if (f.fact == "mov_r12_pc_call") {
            ASSERT_TRUE(parse_hex_word(f.value, &v));
            EXPECT_NE(row_at(v & ~1u, (v & 1u) != 0), nullptr) << "callee";
            EXPECT_NE(row_at(f.pc + 4, true), nullptr) << "return point";
            EXPECT_EQ(f.pc % 4, 0u) << "the pair lies on a word boundary";
        } else if (f.fact == "data_as_code") {
            ASSERT_TRUE(parse_hex_word(f.value, &v));
            EXPECT_GT(v, f.pc);
        } else {
            EXPECT_EQ(f.value, "");
        }
        EXPECT_TRUE(row_is_ready(m, *owner));
    }
    EXPECT_EQ(kinds["mov_r12_pc_call"], 74u);
    EXPECT_EQ(kinds["idle_backedge"], 16u);
    EXPECT_EQ(kinds["data_as_code"], 1u);
    EXPECT_EQ(kinds.count("far_branch") + kinds.count("local_loop") + kinds.count("jump_case"), 0u);
}

TEST(ModuleBootFacts, EveryRowIsReady) {
    const Manifest& m = manifest();
    size_t ready = 0;
    for (const ManifestRow* r : module_rows(m, "boot")) ready += row_is_ready(m, *r);
    EXPECT_EQ(ready, 1234u);
}

// --- The module generated from an image in its shape ---------------------

constexpr uint32_t kCopySource = 0x08700000;  // where the image keeps the IWRAM code

// The IWRAM block as the start-up copies it: its ROM source is a literal of
// the user's ROM, so the test puts it at a place of its own.
Manifest with_iwram_copies(Manifest m) {
    m.code_copies = {{"boot", 0x03000000, 0x658, kCopySource},
                     {"boot", 0x03001388, 0x78, kCopySource + 0x1388}};
    return m;
}

uint32_t image_address(const Manifest& m, uint32_t pc) {
    const CodeCopy* c = code_copy_of(m, pc, 2);
    return c != nullptr ? c->source + (pc - c->base) : pc;
}

// Up to eight everyday instructions at every row of the module, ending in
// bx lr; every thunk table of the game; then each fact's site in its form.
std::vector<uint8_t> boot_shaped_image(const Manifest& m) {
    std::vector<uint8_t> b(kRomSize, 0);
    static const uint16_t thumb[] = {0x1840, 0x00CA, 0x684B, 0x6093, 0x2805, 0x1C52};
    static const uint32_t arm[] = {0xE0800001, 0xE1A02181, 0xE5913004, 0xE5823008, 0xE3500005, 0xE2822001};
    const std::vector<const ManifestRow*> rows = module_rows(m, "boot");
    const std::vector<SiteFact>& facts = m.facts.at("boot");
    for (size_t i = 0; i < rows.size(); ++i) {
        const ManifestRow& r = *rows[i];
        uint32_t next = 0x0A000000;
        for (size_t j = i + 1; j < rows.size(); ++j) {
            if (rows[j]->pc > r.pc) {
                next = rows[j]->pc;
                break;
            }
        }
        if (const CodeCopy* c = code_copy_of(m, r.pc, 2)) next = std::min(next, c->base + c->size);
        // The run reaches every fact site of the row.
        const uint32_t w = r.thumb ? 2 : 4;
        uint32_t reach = r.pc + 7 * w;
        for (const SiteFact& f : facts) {
            if (f.thumb == r.thumb && f.pc >= r.pc && f.pc < next) reach = std::max(reach, f.pc + 4);
        }
        const uint32_t n = std::min<uint32_t>((next - r.pc) / w, (reach - r.pc) / w + 1);
        if (n == 0) continue;
        const uint32_t at = image_address(m, r.pc);
        for (uint32_t k = 0; k + 1 < n; ++k) {
            if (r.thumb) {
                put16(b, at + 2 * k, thumb[k % 6]);
            } else {
                put32(b, at + 4 * k, arm[k % 6]);
            }
        }
        if (r.thumb) {
            put16(b, at + 2 * (n - 1), 0x4770);
        } else {
            put32(b, at + 4 * (n - 1), 0xE12FFF1E);
        }
    }
    for (const auto& t : m.thunk_tables) {
        for (uint32_t k = 0; k < t.count; ++k) {
            put16(b, t.base + 8 * k, kThunkLoad);
            put16(b, t.base + 8 * k + 2, kThunkBranch);
            put32(b, t.base + 8 * k + 4, 0x08000001);
        }
    }
    std::set<std::pair<uint32_t, bool>> row_set;
    for (const ManifestRow* r : rows) row_set.insert({r->pc, r->thumb});
    for (const SiteFact& f : facts) {
        const uint32_t at = image_address(m, f.pc);
        if (f.fact == "mov_r12_pc_call") {
            put16(b, at, 0x46FC);      // mov r12, pc
            put16(b, at + 2, 0x4730);  // bx r6
        } else if (f.fact == "bx_return") {
            if (f.thumb) {
                put16(b, at, 0x4700);  // bx r0, after a pop
                if (!row_set.count({f.pc, true})) put16(b, at - 2, 0xBC01);
            } else {
                put32(b, at, 0xE12FFF1C);  // bx r12
            }
        } else if (f.fact == "bx_jump") {
            if (f.thumb) {
                put16(b, at, 0x4718);  // bx r3
            } else {
                put32(b, at, 0xE12FFF1C);  // bx r12
            }
        } else if (f.fact == "idle_backedge") {
            if (row_set.count({f.pc, f.thumb})) {
                // A poll at the loop's head: load, test, branch back.
                if (f.thumb) {
                    put16(b, at, 0x6808);
                    put16(b, at + 2, 0x2800);
                    put16(b, at + 4, 0xD1FC);
                    put16(b, at + 6, 0x4770);
                } else {
                    put32(b, at, 0xE5910000);
                    put32(b, at + 4, 0xE3500000);
                    put32(b, at + 8, 0x1AFFFFFC);
                    put32(b, at + 12, 0xE12FFF1E);
                }
            } else {
                // The loop's own branch, back to the start of its row.
                uint32_t head = 0;
                for (const ManifestRow* r : rows) {
                    if (r->pc < f.pc && r->thumb == f.thumb) head = r->pc;
                }
                for (uint32_t pc = head; pc < f.pc; pc += 2) put16(b, image_address(m, pc), thumb[0]);
                put16(b, at, uint16_t(0xE000u | ((uint32_t(int32_t(head - (f.pc + 4)) >> 1)) & 0x7FFu)));
            }
        }
    }
    // The Thumb bytes that the packed-arithmetic block runs as ARM: three
    // words that are conditional ALU steps in ARM and shifts in Thumb, then
    // the Thumb routine's bx lr.
    for (uint32_t pc = 0x080006FC; pc < 0x08000708; pc += 4) put32(b, pc, 0x10800001);
    put16(b, 0x08000708, 0x4770);
    // The call-via-register veneers: slot n holds bx on register n.
    for (uint32_t n = 0; n < 15; ++n) put16(b, 0x080072E4 + 4 * n, uint16_t(0x4700 | (n << 3)));
    put32(b, kRomBase, 0xEA00002E);
    std::memcpy(&b[0xAC], kGameCode, 4);
    return b;
}

class ModuleBootImage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        m_ = with_iwram_copies(manifest());
        // The image holds the boot module alone: the other modules' facts
        // and stretches name code it does not have.
        std::erase_if(m_.facts, [](const auto& f) { return f.first != "boot"; });
        std::erase_if(m_.ready, [](const auto& r) { return r.module != "boot"; });
        rom_ = boot_shaped_image(m_);
        std::vector<std::string> faults;
        rom_ok_ = check_rom(m_, rom_, &faults);
        for (const auto& f : faults) ADD_FAILURE() << f;
        result_ = generate_game(m_, rom_, identify(rom_), GenOptions{});
        boot_ = file_of(result_, "boot.c");
        table_ = file_of(result_, "dispatch_table.c");
    }
    static Manifest m_;
    static std::vector<uint8_t> rom_;
    static bool rom_ok_;
    static GenResult result_;
    static std::string boot_, table_;
};
Manifest ModuleBootImage::m_;
std::vector<uint8_t> ModuleBootImage::rom_;
bool ModuleBootImage::rom_ok_ = false;
GenResult ModuleBootImage::result_;
std::string ModuleBootImage::boot_;
std::string ModuleBootImage::table_;

// Every row of the module becomes a fragment with its facts, stands in the
// dispatch table (the IWRAM rows with the RAM-code flag), and compiles.
TEST_F(ModuleBootImage, EveryRowGeneratesAndCompiles) {
    ASSERT_TRUE(rom_ok_);
    for (const auto& e : result_.errors) ADD_FAILURE() << e;
    ASSERT_TRUE(result_.errors.empty());
    EXPECT_EQ(result_.ram_fragments, 62u);
    for (const ManifestRow* r : module_rows(m_, "boot")) {
        char line[160];
        if (r->pc < 0x04000000) {
            std::snprintf(line, sizeof line, "{0x%08Xu, RUNTIME_ROW_RAM_CODE | %du, %s},", r->pc,
                          r->thumb ? 1 : 0, r->symbol.c_str());
        } else {
            std::snprintf(line, sizeof line, "{0x%08Xu, %d, %s},", r->pc, r->thumb ? 1 : 0,
                          r->symbol.c_str());
        }
        EXPECT_NE(table_.find(line), std::string::npos) << line;
        EXPECT_NE(boot_.find("void " + r->symbol + "(void) {"), std::string::npos) << r->symbol;
    }
    EXPECT_EQ(compile_errors("qm_module_boot", "boot.c", boot_), "");
    EXPECT_EQ(compile_errors("qm_module_boot", "dispatch_table.c", table_), "");
}

bool asks_return(const std::string& site) {
    return site.find("runtime_call_should_return") != std::string::npos;
}

// The fact sites in the generated text: product calls and veneers jump,
// epilogues return, idle loops tell the runtime, the Thumb bytes run as ARM
// stop before 0x08000708.
TEST_F(ModuleBootImage, FactsShapeTheirSites) {
    ASSERT_TRUE(result_.errors.empty());
    // A product call of the polar step: the BX is a jump and ends the
    // fragment; the return point is a fragment of its own.
    const std::string polar = function_text(boot_, "gf_boot_indirect_bx_branch_stage_select");
    const std::string product_bx = site_text(polar, 0x0800449E);
    EXPECT_NE(product_bx.find("TARNWICK_TAIL_DISPATCH_WITH_EXCHANGE"), std::string::npos) << product_bx;
    EXPECT_FALSE(asks_return(product_bx)) << product_bx;
    EXPECT_EQ(polar.find("/* 080044A0"), std::string::npos);

    // The veneers, the start-up's jump into the main routine and the
    // multiply's return through r12 are jumps.
    const struct {
        uint32_t pc;
        bool thumb;
        bool returns;
    } kSites[] = {{0x080072F0, true, false},  {0x08007318, true, false},  {0x080022F6, true, false},
                  {0x080003EC, false, false}, {0x03000128, false, false}, {0x030000B4, false, false},
                  {0x0800070A, true, false},  {0x0800304A, true, true},   {0x080037F4, true, true},
                  {0x030003EC, false, true},  {0x08001FB4, false, true},  {0x0800731C, true, true}};
    for (const auto& j : kSites) {
        const ManifestRow* owner = nullptr;
        for (const ManifestRow* r : module_rows(m_, "boot")) {
            if (r->pc <= j.pc && r->thumb == j.thumb) owner = r;
        }
        ASSERT_NE(owner, nullptr);
        const std::string site = site_text(function_text(boot_, owner->symbol), j.pc);
        EXPECT_NE(site.find("TARNWICK_TAIL_DISPATCH_WITH_EXCHANGE"), std::string::npos) << site;
        EXPECT_EQ(asks_return(site), j.returns) << site;
    }
    // Idle loops: named by their head, or by the branch (checksum loop).
    for (const char* symbol :
         {"gf_boot_indirect_bx_branch_step_start", "gf_iwram_fast_ram_work_entry_open"}) {
        const std::string f = function_text(boot_, symbol);
        EXPECT_NE(f.find("runtime_idle_backedge("), std::string::npos) << symbol;
    }
    EXPECT_NE(boot_.find("runtime_idle_backedge(0x08005AF0u)"), std::string::npos);
    // The Thumb bytes read as ARM end at 0x08000708 and dispatch it.
    const std::string as_arm = function_text(boot_, "gf_boot_indirect_bx_branch_prologue_store");
    EXPECT_NE(as_arm.find("runtime_dispatch(0x08000708u)"), std::string::npos) << as_arm;
    EXPECT_EQ(as_arm.find("/* 08000708"), std::string::npos);
    // The Thumb routine at the same pc is not cut there: its early return
    // at 0x08000708 stays in its fragment.
    const std::string as_thumb = function_text(boot_, "gf_boot_indirect_bx_branch_prologue_commit");
    EXPECT_TRUE(asks_return(site_text(as_thumb, 0x08000708))) << as_thumb;
}

// The two site rules the module relies on beyond its facts: a BX of the
// register that the instruction before it popped returns like BX LR, and an
// idle fact may name the loop's head rather than its branch.
TEST(ModuleBootGenerator, EpilogueReturnsAndIdleLoopHeads) {
    Manifest m;
    m.modules = {"alpha"};
    auto row = [](uint32_t pc, const char* symbol) {
        ManifestRow r;
        r.pc = pc;
        r.thumb = true;
        r.symbol = symbol;
        r.module = "alpha";
        return r;
    };
    // A 0x08000100: pop {r1}; bx r1           (an epilogue)
    // B 0x08000110: ldr r1, [r0]; bx r1       (a jump through a register)
    // C 0x08000120: pop {r2}; bx r1           (the popped register is another)
    // D 0x08000130: ldr r0, [r1]; cmp r0, #0; bne D; bx lr   (idle, named by its head)
    // E 0x08000140: pop {r1}; bx r1, with a bx_jump fact
    m.game = {row(0x08000100, "gf_alpha_a"), row(0x08000110, "gf_alpha_b"), row(0x08000120, "gf_alpha_c"),
              row(0x08000130, "gf_alpha_d"), row(0x08000140, "gf_alpha_e")};
    m.ready = {{"alpha", 0x08000100, 0x08000140}};
    m.facts["alpha"] = {{0x08000130, true, "idle_backedge", "", "polls a flag"},
                        {0x08000142, true, "bx_jump", "", "a jump after all"}};
    std::vector<uint8_t> rom(kRomSize, 0);
    const uint16_t code[][2] = {{0x0100, 0xBC02}, {0x0102, 0x4708}, {0x0110, 0x6801}, {0x0112, 0x4708},
                                {0x0120, 0xBC04}, {0x0122, 0x4708}, {0x0130, 0x6808}, {0x0132, 0x2800},
                                {0x0134, 0xD1FC}, {0x0136, 0x4770}, {0x0140, 0xBC02}, {0x0142, 0x4708}};
    for (const auto& c : code) put16(rom, kRomBase + c[0], c[1]);
    const GenResult r = generate_game(m, rom, identify(rom), GenOptions{});
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    const std::string text = file_of(r, "alpha.c");
    EXPECT_TRUE(asks_return(site_text(function_text(text, "gf_alpha_a"), 0x08000102)));
    EXPECT_FALSE(asks_return(site_text(function_text(text, "gf_alpha_b"), 0x08000112)));
    EXPECT_FALSE(asks_return(site_text(function_text(text, "gf_alpha_c"), 0x08000122)));
    EXPECT_FALSE(asks_return(site_text(function_text(text, "gf_alpha_e"), 0x08000142)));
    const std::string loop = site_text(function_text(text, "gf_alpha_d"), 0x08000134);
    EXPECT_NE(loop.find("runtime_idle_backedge(0x08000130u);"), std::string::npos) << loop;
    EXPECT_NE(loop.find("goto L_08000130;"), std::string::npos) << loop;
}

}  // namespace
