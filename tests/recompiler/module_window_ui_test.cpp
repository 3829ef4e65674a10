// Module window_ui in the project's manifest: its rows per subsystem and per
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

const char* const kModule = "window_ui";

struct Counts {
    size_t rows = 0, arm = 0;
};

Counts count(uint32_t first, uint32_t end) {
    Counts c;
    for (const ManifestRow* r : module_rows(manifest(), kModule)) {
        if (r->pc < first || r->pc >= end) continue;
        ++c.rows;
        if (!r->thumb) ++c.arm;
    }
    return c;
}

// The four subsystems of the module by their address ranges. The only ARM
// code is the block of seven leaf routines right after the entry thunks,
// up to the first Thumb routine at 0x08015E8C.
TEST(ModuleWindowUiRows, PerSubsystem) {
    EXPECT_EQ(module_rows(manifest(), kModule).size(), 1678u);
    const Counts s17 = count(0x08015000, 0x08017658);
    const Counts s18 = count(0x08017658, 0x080197B4);
    const Counts s19 = count(0x080197B4, 0x0801B010);
    const Counts s20 = count(0x0801B010, 0x0801C800);
    EXPECT_EQ(s17.rows, 532u);
    EXPECT_EQ(s17.arm, 78u);
    EXPECT_EQ(s18.rows, 448u);
    EXPECT_EQ(s19.rows, 300u);
    EXPECT_EQ(s20.rows, 398u);
    EXPECT_EQ(s18.arm + s19.arm + s20.arm, 0u);
    const Counts arm_block = count(0x08015430, 0x08015E8C);
    EXPECT_EQ(arm_block.rows, 78u);
    EXPECT_EQ(arm_block.arm, 78u);
    // The subsystems' first and last entries.
    const std::vector<const ManifestRow*> rows = module_rows(manifest(), kModule);
    EXPECT_EQ(rows.front()->pc, 0x08015000u);
    EXPECT_EQ(rows.back()->pc, 0x0801C7FCu);
    EXPECT_EQ(count(0x08017649, 0x08017658).rows, 0u);
    EXPECT_EQ(count(0x08019787, 0x080197B4).rows, 0u);
}

// Routines whose rows the descriptions list: [first, end), the number of
// rows and their instruction set (1 Thumb, 0 ARM).
struct Routine {
    const char* name;
    uint32_t first, end;
    size_t rows;
    int thumb;
};

const Routine kRoutines[] = {
    {"entry-thunk table of the window segment", 0x08015000, 0x08015429, 134, 1},
    {"scanline span table from window frame tiles", 0x080158E8, 0x08015A8D, 14, 0},
    {"free-node pool of the window work area", 0x08015E8C, 0x08015F09, 7, 1},
    {"window-system set-up", 0x08015F30, 0x080160AD, 17, 1},
    {"tile-map rectangles", 0x080160FC, 0x080162A9, 25, 1},
    {"window records and the window work area", 0x080162D4, 0x080164A9, 29, 1},
    {"window interior rectangle clear", 0x080164D4, 0x08016561, 7, 1},
    {"text printer step", 0x080168F4, 0x08016F1B, 81, 1},
    {"per-frame window update", 0x08016F2C, 0x080170AD, 18, 1},
    {"halfword run fill by DMA", 0x080170C4, 0x080170E9, 2, 1},
    {"window frame drawing", 0x080170F8, 0x08017231, 22, 1},
    {"window interior numbering", 0x08017248, 0x08017351, 10, 1},
    {"print-slot and window idle tests", 0x08017364, 0x080173A9, 7, 1},
    {"text attribute reset and printer start-up", 0x080173AC, 0x080174B1, 8, 1},
    {"bottom message box and message printing", 0x080174D8, 0x08017611, 21, 1},
    {"update flag setter", 0x08017620, 0x08017649, 3, 1},
    {"pixel string drawing and width", 0x08017A64, 0x08017BF7, 24, 1},
    {"decimal formatter", 0x08017DD4, 0x08017E7B, 15, 1},
    {"name insertion with article and plural suffix", 0x08017E88, 0x08018025, 20, 1},
    {"message expansion glyph path, cut and truncated state", 0x080180E4, 0x0801827B, 26, 1},
    {"message expansion argument codes 16-23", 0x08018344, 0x0801851B, 41, 1},
    {"text measurement", 0x08018850, 0x08018A51, 23, 1},
    {"paged text measurement", 0x08018AA4, 0x08018C9B, 27, 1},
    {"window glyph sprites", 0x08018CF6, 0x08018EE9, 29, 1},
    {"window cell or corner marker", 0x08018F2A, 0x08018FF1, 8, 1},
    {"window tile-map cell writer", 0x08019000, 0x08019083, 6, 1},
    {"window sprite animations", 0x0801927C, 0x080195B1, 28, 1},
    {"expanded-message copy-out", 0x0801965C, 0x080196AF, 6, 1},
    {"message argument table", 0x080198DC, 0x08019989, 9, 1},
    {"text-window advance tests", 0x0801999C, 0x08019A35, 13, 1},
    {"centred message window", 0x08019AA0, 0x08019B85, 19, 1},
    {"compressed text character decoder", 0x08019BFC, 0x08019CEF, 12, 1},
    {"picture number lookup and picture windows", 0x08019D2C, 0x08019EA5, 24, 1},
    {"two-layer graphic builders", 0x08019EE4, 0x0801A06F, 22, 1},
    {"layered record graphic", 0x0801A088, 0x0801A273, 16, 1},
    {"four-by-four graphic loader and the empty routine", 0x0801A4FC, 0x0801A5A1, 10, 1},
    {"layer decoder hub", 0x0801A5A4, 0x0801A63F, 10, 1},
    {"sprite block creation and reset", 0x0801A66C, 0x0801A7A7, 7, 1},
    {"item table, record requests and the first sprite list", 0x0801A7C0, 0x0801A961, 23, 1},
    {"frame routine registration", 0x0801A968, 0x0801A985, 4, 1},
    {"selection marker pass", 0x0801AB1C, 0x0801AC2F, 7, 1},
    {"follow marker pass", 0x0801ADAA, 0x0801AEC5, 12, 1},
    {"side marker update", 0x0801AF10, 0x0801B001, 11, 1},
    {"sprite menu info window", 0x0801B010, 0x0801B12B, 19, 1},
    {"sprite menu tear-down", 0x0801B148, 0x0801B1E1, 17, 1},
    {"row placement and side-marker set-up", 0x0801B1EC, 0x0801B34D, 14, 1},
    {"sprite-menu member lookup and key loops", 0x0801B36C, 0x0801B4D7, 30, 1},
    {"sprite-menu cursor steps", 0x0801B4EC, 0x0801B651, 21, 1},
    {"choice strip cursor steps", 0x0801B664, 0x0801B98D, 50, 1},
    {"choice strip record redraw and count", 0x0801B9A8, 0x0801BA5D, 15, 1},
    {"choice strip scroll by one entry", 0x0801BA68, 0x0801BC17, 20, 1},
    {"graphic load by kind", 0x0801BC34, 0x0801BD87, 31, 1},
    {"list record graphic by kind", 0x0801BD98, 0x0801BE0B, 13, 1},
    {"choice hand-over from the strip to the chosen list", 0x0801BE80, 0x0801C0A9, 24, 1},
    {"empty routines", 0x0801C0C4, 0x0801C0D9, 6, 1},
    {"cursor sprite routines", 0x0801C0DC, 0x0801C183, 9, 1},
    {"strip picture load and release", 0x0801C188, 0x0801C239, 13, 1},
    {"five-way menu loop and status panel wrappers", 0x0801C244, 0x0801C2EB, 22, 1},
    {"choice strip start and run", 0x0801C2F0, 0x0801C33B, 11, 1},
    {"timed notice window", 0x0801C34C, 0x0801C44D, 12, 1},
    {"small pointer-called handlers", 0x0801C458, 0x0801C487, 6, 1},
    {"pair-choice menu", 0x0801C49C, 0x0801C7BD, 64, 1},
    {"pair-list collector, entry fragment", 0x0801C7FC, 0x0801C7FD, 1, 1},
    {"ARM block: text decoder and string opener", 0x08015430, 0x080155D0, 14, 0},
    {"ARM block: glyph drawing", 0x080155D0, 0x080158E8, 21, 0},
    {"ARM block: nibble-stream decoder and tile packers", 0x08015AFC, 0x08015E8C, 29, 0},
    {"window node queues", 0x080164AC, 0x080164D4, 4, 1},
    {"window node queues: tail repair, append, release", 0x0801656C, 0x080165D8, 9, 1},
};

TEST(ModuleWindowUiRows, PerRoutine) {
    for (const Routine& rt : kRoutines) {
        SCOPED_TRACE(rt.name);
        const Counts c = count(rt.first, rt.end);
        EXPECT_EQ(c.rows, rt.rows);
        EXPECT_EQ(c.arm, rt.thumb ? 0u : rt.rows);
    }
}

// Hand-named rows and rows named by the module's rule, as the descriptions
// give them.
TEST(ModuleWindowUiRows, Names) {
    const struct {
        uint32_t pc;
        bool thumb;
        const char* symbol;
    } kNames[] = {
        {0x08015000, true, "gf_window_ui_indirect_bx_branch_entry_init"},
        {0x08015430, false, "gf_window_ui_indirect_bx_branch_epilogue_fetch"},
        {0x08015570, false, "gf_window_ui_indirect_bx_branch_epilogue_select"},
        {0x080155D0, false, "gf_window_ui_indirect_bx_branch_epilogue_verify"},
        {0x0801561C, false, "gf_window_ui_vram_tile_buffer_entry_init"},
        {0x080157F8, false, "gf_window_ui_vram_tile_buffer_entry_setup"},
        {0x080158E8, false, "gf_window_ui_indirect_bx_branch_epilogue_sync"},
        {0x08015AFC, false, "gf_window_ui_indirect_bx_branch_epilogue_resume"},
        {0x08015D74, false, "gf_window_ui_indirect_bx_branch_dispatch_unpack"},
        {0x08015E10, false, "gf_window_ui_indirect_bx_branch_dispatch_match"},
        {0x08017364, true, "gf_window_ui_indirect_bx_branch_pass_clear"},
        {0x08017372, true, "gf_window_ui_indirect_bx_branch_pass_purge"},
        {0x08017394, true, "gf_window_ui_indirect_bx_branch_pass_complete"},
        {0x080173A8, true, "gf_window_ui_indirect_bx_branch_pass_retire"},
        {0x080173AC, true, "gf_window_ui_indirect_bx_branch_pass_exit"},
        {0x0801776C, true, "gf_window_ui_indirect_bx_branch_stage_advance"},
        {0x080175AE, true, "gf_window_ui_indirect_bx_branch_stage_parse"},
        {0x080196C4, true, "gf_window_ui_indirect_bx_branch_channel_setup"},
        {0x08019718, true, "gf_window_ui_indirect_bx_branch_channel_load"},
        {0x08019BAC, true, "gf_window_ui_indirect_bx_branch_stream_filter"},
        {0x0801A5A0, true, "gf_window_ui_indirect_bx_branch_table_filter"},
        {0x0801A90C, true, "gf_window_ui_indirect_bx_branch_table_exit"},
    };
    std::map<std::pair<uint32_t, bool>, std::string> by_pc;
    for (const ManifestRow* r : module_rows(manifest(), kModule)) by_pc[{r->pc, r->thumb}] = r->symbol;
    for (const auto& n : kNames) EXPECT_EQ(by_pc[std::make_pair(n.pc, n.thumb)], n.symbol) << hex(n.pc);
    // Every other row follows the rule: group word and verb from its number
    // among the module's rows in pc order, the hand-named ones left out.
    size_t hand = 0;
    uint32_t ordinal = 0;
    for (const ManifestRow* r : module_rows(manifest(), kModule)) {
        if (r->symbol.rfind("gf_window_ui_indirect_bx_branch_", 0) != 0) {
            ++hand;
            continue;
        }
        EXPECT_EQ(r->symbol, rule_symbol(kModule, ordinal)) << hex(r->pc);
        ++ordinal;
    }
    EXPECT_EQ(hand, 2u);
}

// Each fact lies on a row of the module or inside one (between a row of its
// instruction set and the next row), and what its value names exists.
TEST(ModuleWindowUiFacts, SitesAndValues) {
    const Manifest& m = manifest();
    auto it = m.facts.find(kModule);
    ASSERT_NE(it, m.facts.end());
    const std::vector<const ManifestRow*> rows = module_rows(m, kModule);
    std::map<std::string, size_t> kinds;
    for (const SiteFact& f : it->second) {
        SCOPED_TRACE(f.fact + " at " + hex(f.pc));
        ++kinds[f.fact];
        EXPECT_FALSE(f.note.empty());
        const ManifestRow* owner = owner_of(rows, f.pc, f.thumb);
        ASSERT_NE(owner, nullptr);
        for (const ManifestRow* r : rows) {
            if (r->pc > owner->pc) {
                EXPECT_LT(f.pc, r->pc);
                break;
            }
        }
        uint32_t v = 0;
        if (f.fact == "jump_case") {
            // A case is an entry of its own; its table lies in the ARM block,
            // right after the out-of-range branch of its dispatch.
            EXPECT_NE(row_at(rows, f.pc, f.thumb), nullptr);
            ASSERT_TRUE(parse_hex_word(f.value, &v));
            EXPECT_TRUE(v == 0x08015948u || v == 0x08015A0Cu);
            EXPECT_NE(row_at(rows, v - 4, false), nullptr) << "out-of-range path before the table";
            EXPECT_FALSE(f.thumb);
        } else {
            EXPECT_EQ(f.value, "");
        }
        EXPECT_TRUE(row_is_ready(m, *owner));
    }
    EXPECT_EQ(kinds["idle_backedge"], 10u);
    EXPECT_EQ(kinds["jump_case"], 6u);
    EXPECT_EQ(kinds.size(), 2u);
}

TEST(ModuleWindowUiFacts, EveryRowIsReady) {
    const Manifest& m = manifest();
    size_t ready = 0;
    for (const ManifestRow* r : module_rows(m, kModule)) ready += row_is_ready(m, *r);
    EXPECT_EQ(ready, 1678u);
    // No code of the module is copied to a fixed RAM address: the copies the
    // module makes go to pool blocks and run on the miss path.
    for (const CodeCopy& c : m.code_copies) EXPECT_NE(c.module, kModule);
}

// --- The module generated from an image in its shape ---------------------

uint32_t arm_branch(uint32_t cond, uint32_t from, uint32_t to) {
    return (cond << 28) | 0x0A000000u | ((uint32_t(int32_t(to - (from + 8)) >> 2)) & 0xFFFFFFu);
}

uint16_t thumb_bne(uint32_t from, uint32_t to) {
    return uint16_t(0xD100u | ((uint32_t(int32_t(to - (from + 4)) >> 1)) & 0xFFu));
}

// The span-table routine's two dispatches: the compare, the load into pc
// from the table right behind the out-of-range branch, then the table.
struct SpanDispatch {
    uint32_t cmp, limit, ldr, out_of_range, out_target, table;
    size_t words;
    uint32_t cases[3];
};
const SpanDispatch kSpanDispatches[] = {
    {0x0801593C, 19, 0x08015940, 0x08015944, 0x080159F4, 0x08015948, 20, {0x08015998, 0x080159B8, 0x080159D8}},
    {0x08015A00, 20, 0x08015A04, 0x08015A08, 0x08015A8C, 0x08015A0C, 21, {0x08015A60, 0x08015A70, 0x08015A80}},
};

// Up to eight everyday instructions at every row of the module, ending in
// bx lr; every thunk table of the game; then each fact's site in its form.
std::vector<uint8_t> window_shaped_image(const Manifest& m) {
    std::vector<uint8_t> b(kRomSize, 0);
    static const uint16_t thumb[] = {0x1840, 0x00CA, 0x684B, 0x6093, 0x2805, 0x1C52};
    static const uint32_t arm[] = {0xE0800001, 0xE1A02181, 0xE5913004, 0xE5823008, 0xE3500005, 0xE2822001};
    const std::vector<const ManifestRow*> rows = module_rows(m, kModule);
    const std::vector<SiteFact>& facts = m.facts.at(kModule);
    for (size_t i = 0; i < rows.size(); ++i) {
        const ManifestRow& r = *rows[i];
        const uint32_t next = i + 1 < rows.size() ? rows[i + 1]->pc : 0x0801C840;
        const uint32_t w = r.thumb ? 2 : 4;
        uint32_t reach = r.pc + 7 * w;
        for (const SiteFact& f : facts) {
            if (f.thumb == r.thumb && f.pc >= r.pc && f.pc < next) reach = std::max(reach, f.pc + 2 * w);
        }
        const uint32_t n = std::min<uint32_t>((next - r.pc) / w, (reach - r.pc) / w + 1);
        if (n == 0) continue;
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
            put32(b, t.base + 8 * k + 4, 0x08015E8D);
        }
    }
    std::set<std::pair<uint32_t, bool>> row_set;
    for (const ManifestRow* r : rows) row_set.insert({r->pc, r->thumb});
    for (const SiteFact& f : facts) {
        if (f.fact != "idle_backedge") continue;
        if (row_set.count({f.pc, f.thumb})) {
            // A list walk named by its head: load the link, test, go round.
            put16(b, f.pc, 0x6808);
            put16(b, f.pc + 2, 0x2800);
            put16(b, f.pc + 4, 0xD1FC);
            put16(b, f.pc + 6, 0x4770);
            continue;
        }
        // The loop's own branch, back to the start of its row.
        const uint32_t head = owner_of(rows, f.pc, f.thumb)->pc;
        if (f.thumb) {
            for (uint32_t pc = head; pc < f.pc; pc += 2) put16(b, pc, thumb[0]);
            put16(b, f.pc, thumb_bne(f.pc, head));
        } else {
            for (uint32_t pc = head; pc < f.pc; pc += 4) put32(b, pc, arm[0]);
            put32(b, f.pc, arm_branch(0x0, f.pc, head));  // beq: another byte 0xFF
        }
    }
    for (const SpanDispatch& d : kSpanDispatches) {
        put32(b, d.cmp, 0xE3530000u | d.limit);  // cmp r3, #limit
        put32(b, d.ldr, 0x979FF103u);            // ldrls pc, [pc, r3, lsl #2]
        put32(b, d.out_of_range, arm_branch(0xE, d.out_of_range, d.out_target));
        for (size_t k = 0; k < d.words; ++k) put32(b, d.table + 4 * uint32_t(k), d.cases[k % 3]);
    }
    put32(b, kRomBase, 0xEA00002E);
    std::memcpy(&b[0xAC], kGameCode, 4);
    return b;
}

class ModuleWindowUiImage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        m_ = module_only(manifest(), kModule);
        rom_ = window_shaped_image(m_);
        std::vector<std::string> faults;
        rom_ok_ = check_rom(m_, rom_, &faults);
        for (const auto& f : faults) ADD_FAILURE() << f;
        result_ = generate_game(m_, rom_, identify(rom_), GenOptions{});
        module_ = file_of(result_, "window_ui.c");
        table_ = file_of(result_, "dispatch_table.c");
    }
    static std::string text_of(uint32_t pc, bool thumb) {
        const ManifestRow* owner = owner_of(module_rows(m_, kModule), pc, thumb);
        return owner != nullptr ? function_text(module_, owner->symbol) : "<no row>";
    }
    static Manifest m_;
    static std::vector<uint8_t> rom_;
    static bool rom_ok_;
    static GenResult result_;
    static std::string module_, table_;
};
Manifest ModuleWindowUiImage::m_;
std::vector<uint8_t> ModuleWindowUiImage::rom_;
bool ModuleWindowUiImage::rom_ok_ = false;
GenResult ModuleWindowUiImage::result_;
std::string ModuleWindowUiImage::module_;
std::string ModuleWindowUiImage::table_;

// Every row of the module becomes a fragment with its facts, stands in the
// dispatch table, and compiles.
TEST_F(ModuleWindowUiImage, EveryRowGeneratesAndCompiles) {
    ASSERT_TRUE(rom_ok_);
    for (const auto& e : result_.errors) ADD_FAILURE() << e;
    ASSERT_TRUE(result_.errors.empty());
    for (const ManifestRow* r : module_rows(m_, kModule)) {
        char line[160];
        std::snprintf(line, sizeof line, "{0x%08Xu, %d, %s},", r->pc, r->thumb ? 1 : 0, r->symbol.c_str());
        EXPECT_NE(table_.find(line), std::string::npos) << line;
        EXPECT_NE(module_.find("void " + r->symbol + "(void) {"), std::string::npos) << r->symbol;
    }
    EXPECT_EQ(compile_errors("qm_module_window_ui", "window_ui.c", module_), "");
    EXPECT_EQ(compile_errors("qm_module_window_ui", "dispatch_table.c", table_), "");
}

// The fact sites in the generated text: idle loops tell the runtime with
// their head, the span table's dispatches jump through the table and end
// their fragment, and each case is a fragment of its own.
TEST_F(ModuleWindowUiImage, FactsShapeTheirSites) {
    ASSERT_TRUE(result_.errors.empty());
    const struct {
        uint32_t branch, head;
        bool thumb;
    } kIdle[] = {{0x08015594, 0x08015588, false}, {0x08016576 + 4, 0x08016576, true},
                 {0x08017A0E, 0x08017A02, true},  {0x0801B38C, 0x0801B386, true},
                 {0x0801B8E4, 0x0801B8E0, true},  {0x0801B9B8 + 4, 0x0801B9B8, true},
                 {0x0801B9FC + 4, 0x0801B9FC, true}, {0x0801BA46 + 4, 0x0801BA46, true},
                 {0x0801BBFE + 4, 0x0801BBFE, true}, {0x0801C09A, 0x0801C092, true}};
    for (const auto& l : kIdle) {
        const std::string site = site_text(text_of(l.branch, l.thumb), l.branch);
        EXPECT_NE(site.find("runtime_idle_backedge(" + hex(l.head) + "u);"), std::string::npos) << site;
        char go[32];
        std::snprintf(go, sizeof go, "goto L_%08X;", l.head);
        EXPECT_NE(site.find(go), std::string::npos) << site;
    }
    // The opener's outer loop is a plain back edge: one idle call only.
    const std::string opener = text_of(0x08015588, false);
    EXPECT_EQ(opener.find("runtime_idle_backedge"), opener.rfind("runtime_idle_backedge")) << opener;
    size_t idle_calls = 0;
    for (size_t at = module_.find("runtime_idle_backedge("); at != std::string::npos;
         at = module_.find("runtime_idle_backedge(", at + 1))
        ++idle_calls;
    EXPECT_EQ(idle_calls, 10u);

    for (const SpanDispatch& d : kSpanDispatches) {
        const std::string f = text_of(d.ldr, false);
        const std::string site = site_text(f, d.ldr);
        EXPECT_NE(site.find("TARNWICK_TAIL_DISPATCH(_v_"), std::string::npos) << site;
        EXPECT_EQ(f.find(hex(d.out_of_range).substr(2) + "  "), std::string::npos) << f;
        for (uint32_t c : d.cases) {
            const ManifestRow* r = row_at(module_rows(m_, kModule), c, false);
            ASSERT_NE(r, nullptr);
            EXPECT_NE(module_.find("void " + r->symbol + "(void) {"), std::string::npos);
        }
    }
}

// A fact that no longer fits the user's code stops generation: a case
// missing from its table, named with the module and the pc.
TEST_F(ModuleWindowUiImage, CaseMissingFromItsTableIsAnError) {
    std::vector<uint8_t> rom = rom_;
    for (uint32_t k = 0; k < 20; ++k) put32(rom, 0x08015948 + 4 * k, 0x080159D8);
    const GenResult r = generate_game(m_, rom, identify(rom), GenOptions{});
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.errors[0],
              "facts of window_ui: jump_case at 0x08015998 (ARM): expected the table at 0x08015948 to hold "
              "the case in its first 1024 words, found it nowhere");
}

}  // namespace
