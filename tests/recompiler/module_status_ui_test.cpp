// Module status_ui in the project's manifest: its rows per segment and per
// routine, its per-site facts against its rows, and the whole module
// generated and compiled from a synthetic image in the module's shape, run by
// the module harness (module_harness.h).
#include <cstdio>
#include <string>

#include "module_harness.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

// The seven computed jumps of the module: each moves a case's address, read
// from a table whose address a ROM word holds, into pc. The text renderer's
// control codes, then the frame line's six switches, each followed by its
// table.
struct Switch {
    uint32_t rom_word;  // the word that holds the table's address
    uint32_t row;       // the fragment that ends in the jump
    uint32_t jump;      // the mov pc
    size_t words;       // the table's length
};
const Switch kSwitches[] = {
    {0x0801E16C, 0x0801DF0A, 0x0801DF10, 27},  // text renderer control codes
    {0x0801E6D8, 0x0801E478, 0x0801E48E, 16},  // vertical line, first cell
    {0x0801E6E4, 0x0801E4D8, 0x0801E4EA, 17},  // vertical line, last cell
    {0x0801E6F0, 0x0801E538, 0x0801E546, 6},   // vertical line, middle cells
    {0x0801E6FC, 0x0801E5B4, 0x0801E5CA, 18},  // horizontal line, first cell
    {0x0801E708, 0x0801E61C, 0x0801E62E, 19},  // horizontal line, last cell
    {0x0801E714, 0x0801E684, 0x0801E692, 7},   // horizontal line, middle cells
};

// The two colour scalers multiply through the routine a ROM word names.
constexpr uint32_t kRecordProduct = 0x0801CC48;
constexpr uint32_t kTripleProduct = 0x0801CCBC;

// The tile remap's pixel loop, marked idle.
constexpr uint32_t kIdleBranch = 0x08021A6C;
constexpr uint32_t kIdleHead = 0x08021A52;

// The word of an image at a ROM address.
uint32_t word_at(const std::vector<uint8_t>& rom, uint32_t addr) {
    uint32_t v = 0;
    EXPECT_TRUE(rom_word_at(rom, addr, &v)) << hex(addr);
    return v;
}

// The ROM word a fact's value names.
uint32_t rom_word_of(const SiteFact& f) {
    uint32_t v = 0;
    EXPECT_TRUE(parse_rom_word(f.value, &v)) << f.value;
    return v;
}

// The sites in the form the game's code has there: the product calls are
// mov r12, pc; bx r4, each switch fragment runs on to its mov pc, r3 (the
// harness puts the tables the ROM words name), and the pixel loop goes
// round to its head.
void shape_sites(const ShapedImage& img) {
    for (const SiteFact& f : img.facts) {
        if (f.fact == "mov_r12_pc_call") {
            img.put16(f.pc, 0x46FC);      // mov r12, pc
            img.put16(f.pc + 2, 0x4720);  // bx r4
        }
    }
    for (const Switch& s : kSwitches) {
        for (uint32_t pc = s.row; pc < s.jump; pc += 2) img.put16(pc, kFillThumb[0]);
        img.put16(s.jump, 0x469F);
    }
    for (uint32_t pc = kIdleHead; pc < kIdleBranch; pc += 2) img.put16(pc, kFillThumb[0]);
    img.put16(kIdleBranch, thumb_bne(kIdleBranch, kIdleHead));
}

const ModuleData& module_data() {
    static const ModuleData s = [] {
        ModuleData s;
        s.module = "status_ui";
        s.total_rows = 1521;
        // Every row is Thumb. Routine 0x08022B44 of status_ui segment 4 ends in
        // halvorn_ui's first 25 rows (0x08023004-0x08023134), counted there.
        s.segments = {
            {"status_ui segment 1", {{0x0801C81A, 0x0801E242}}, 343, 0},
            {"status_ui segment 2", {{0x0801E260, 0x0801FC6A}}, 383, 0},
            {"status_ui segment 3", {{0x0801FC84, 0x08021848}}, 467, 0},
            {"status_ui segment 4", {{0x08021848, 0x08023144}}, 328, 0},
        };
        s.row_stretches = {{0x0801C81A, 0x0801E242}, {0x0801E260, 0x0801FC6A}, {0x0801FC84, 0x08023004}};
        s.row_positions = {{0, 0x0801C81A},   {342, 0x0801E230},  {343, 0x0801E260},
                           {726, 0x0801FC84}, {1193, 0x08021848}, {-1, 0x08022FF8}};
        s.routines = {
            {"pair-list builder body", 0x0801C81A, 0x0801C8A0, 7, 0},
            {"pair lookup", 0x0801C8A0, 0x0801C924, 7, 0},
            {"screen wrapper", 0x0801C924, 0x0801C930, 2, 0},
            {"work slot 19 set-up", 0x0801C930, 0x0801C954, 2, 0},
            {"work slot 19 tear-down", 0x0801C954, 0x0801C9BC, 8, 0},
            {"empty routine 0x0801C9BC", 0x0801C9BC, 0x0801C9C0, 1, 0},
            {"empty routine 0x0801C9C0", 0x0801C9C0, 0x0801C9C4, 1, 0},
            {"empty routine 0x0801C9C4", 0x0801C9C4, 0x0801C9C8, 1, 0},
            {"record colour reset", 0x0801C9C8, 0x0801CA1C, 1, 0},
            {"record base-colour setter", 0x0801CA1C, 0x0801CAE0, 11, 0},
            {"record colour builder", 0x0801CAE0, 0x0801CBD4, 8, 0},
            {"record colour scaler", 0x0801CBD4, 0x0801CC50, 10, 0},
            {"triple colour scaler", 0x0801CC50, 0x0801CCC0, 10, 0},
            {"hue-cycle colour step", 0x0801CCC0, 0x0801CE48, 18, 0},
            {"kind step 0x0801CE48", 0x0801CE48, 0x0801CE6C, 3, 0},
            {"kind step 0x0801CE6C", 0x0801CE6C, 0x0801CE90, 2, 0},
            {"counter decrement", 0x0801CE90, 0x0801CEE0, 7, 0},
            {"kind-selected counter step", 0x0801CEE0, 0x0801CF44, 7, 0},
            {"empty routine 0x0801CF44", 0x0801CF44, 0x0801CF48, 1, 0},
            {"option highlight callback", 0x0801CF48, 0x0801D014, 13, 0},
            {"option set-up", 0x0801D014, 0x0801D0F0, 3, 0},
            {"option tear-down", 0x0801D0F0, 0x0801D108, 3, 0},
            {"option screen builder", 0x0801D108, 0x0801D4CC, 40, 0},
            {"option screen with its redraw pass", 0x0801D4CC, 0x0801D94C, 63, 0},
            {"selection highlight callback", 0x0801D94C, 0x0801D980, 3, 0},
            {"selection set-up", 0x0801D980, 0x0801D9BC, 3, 0},
            {"selection tear-down", 0x0801D9BC, 0x0801D9D4, 3, 0},
            {"selection window builder", 0x0801D9D4, 0x0801DB70, 23, 0},
            {"selection screen", 0x0801DB70, 0x0801DD28, 30, 0},
            {"tile overlay", 0x0801DD28, 0x0801DE5C, 11, 0},
            {"text renderer", 0x0801DE5C, 0x0801E242, 41, 0},
            {"frame line", 0x0801E41C, 0x0801E71C, 31, 0},
            {"panel content routine", 0x0801F200, 0x0801F5D4, 58, 0},
            {"panel closer", 0x0801F5D4, 0x0801F5F0, 3, 0},
            {"four-colour tile builder", 0x08021848, 0x080218DC, 8, 0},
            {"three-cell frame drawer", 0x080218DC, 0x08021950, 4, 0},
            {"shifted overlay merge", 0x08021950, 0x080219C8, 7, 0},
            {"two moving overlay tiles", 0x080219C8, 0x08021A18, 5, 0},
            {"ten-tile remap", 0x08021A18, 0x08021AB0, 5, 0},
            {"change preview window, status_ui's fragments", 0x08022B44, 0x08023004, 86, 0},
            {"change preview window, list page", 0x08022D94, 0x08022F43, 31, 0},
        };
        s.listed_rows = {
            // text renderer
            {0x0801DE5C, 0x0801DE84, 0x0801DE8C, 0x0801DEA2, 0x0801DED2, 0x0801DED4, 0x0801DEF6,
             0x0801DEFC, 0x0801DEFE, 0x0801DF0A, 0x0801DF80, 0x0801DF98, 0x0801DFAA, 0x0801DFB0,
             0x0801DFB2, 0x0801DFB6, 0x0801DFCA, 0x0801DFCE, 0x0801DFDE, 0x0801DFF2, 0x0801E014,
             0x0801E01A, 0x0801E024, 0x0801E032, 0x0801E034, 0x0801E036, 0x0801E042, 0x0801E05E,
             0x0801E06A, 0x0801E096, 0x0801E0B6, 0x0801E0D0, 0x0801E0DC, 0x0801E100, 0x0801E112,
             0x0801E12A, 0x0801E190, 0x0801E194, 0x0801E1A0, 0x0801E22A, 0x0801E230},
            // the two colour scalers
            {0x0801CBD4, 0x0801CBE8, 0x0801CBFC, 0x0801CC0C, 0x0801CC14, 0x0801CC1A, 0x0801CC20,
             0x0801CC26, 0x0801CC2C, 0x0801CC32, 0x0801CC50, 0x0801CC64, 0x0801CC74, 0x0801CC84,
             0x0801CC8C, 0x0801CC92, 0x0801CC98, 0x0801CC9E, 0x0801CCA4, 0x0801CCAA},
            // frame line
            {0x0801E41C, 0x0801E43C, 0x0801E442, 0x0801E44C, 0x0801E45E, 0x0801E478, 0x0801E4D0, 0x0801E4D4,
             0x0801E4D8, 0x0801E530, 0x0801E534, 0x0801E538, 0x0801E560, 0x0801E564, 0x0801E566, 0x0801E572,
             0x0801E578, 0x0801E57E, 0x0801E588, 0x0801E59A, 0x0801E5B4, 0x0801E614, 0x0801E618, 0x0801E61C,
             0x0801E67C, 0x0801E680, 0x0801E684, 0x0801E6B0, 0x0801E6B4, 0x0801E6B6, 0x0801E6C2},
            // shifted overlay merge and ten-tile remap
            {0x08021950, 0x0802196E, 0x0802198A, 0x0802198E, 0x08021992, 0x0802199C, 0x0802199E},
            {0x08021A18, 0x08021A30, 0x08021A3A, 0x08021A4A, 0x08021A52},
        };
        s.names = {
            {0x0801C81A, true, "gf_status_ui_indirect_bx_branch_entry_init"},
            {0x0801CBD4, true, "gf_status_ui_indirect_bx_branch_entry_retire"},
            {0x0801CBE8, true, "gf_status_ui_indirect_bx_branch_entry_exit"},
            {0x0801CC50, true, "gf_status_ui_indirect_bx_branch_entry_shadow"},
            {0x0801CCAA, true, "gf_status_ui_indirect_bx_branch_prologue_open"},
            {0x0801D4CC, true, "gf_status_ui_indirect_bx_branch_epilogue_flush"},
            {0x0801DE5C, true, "gf_status_ui_indirect_bx_branch_handler_finish"},
            {0x0801DF0A, true, "gf_status_ui_indirect_bx_branch_handler_fallback"},
            {0x0801DF80, true, "gf_status_ui_indirect_bx_branch_handler_recover"},
            {0x0801E230, true, "gf_status_ui_indirect_bx_branch_step_clamp"},
            {0x0801E41C, true, "gf_status_ui_indirect_bx_branch_step_purge"},
            {0x0801E6C2, true, "gf_status_ui_indirect_bx_branch_tick_unpack"},
            {0x0801F818, true, "gf_status_ui_save_slot_verify_words"},
            {0x0801FC84, true, "gf_status_ui_indirect_bx_branch_cycle_validate"},
            {0x0801FD98, true, "gf_status_ui_indirect_bx_branch_cycle_finalize"},
            {0x08020244, true, "gf_status_ui_indirect_bx_branch_block_clear"},
            {0x080208E4, true, "gf_status_ui_indirect_bx_branch_slot_finish"},
            {0x08021840, true, "gf_status_ui_indirect_bx_branch_table_sync"},
            {0x08021848, true, "gf_status_ui_indirect_bx_branch_table_refresh"},
            {0x08021A52, true, "gf_status_ui_indirect_bx_branch_queue_open"},
            {0x08022B44, true, "gf_status_ui_indirect_bx_branch_window_rotate"},
            {0x08022FF8, true, "gf_status_ui_indirect_bx_branch_panel_complete"},
        };
        s.hand_named = 1;

        s.fact_counts = {{"idle_backedge", 1}, {"jump_case", 15}, {"mov_r12_pc_call", 6}};
        // A case's table and a product call's callee are known by the ROM
        // word that holds them: a literal of the routine (no row of its own)
        // behind its code. The idle loop is named by its branch, back to the
        // head of its row.
        s.fact_check = [](const SiteFact& f, const FactContext& c) {
            EXPECT_TRUE(f.thumb);
            if (f.fact == "jump_case") {
                const uint32_t w = rom_word_of(f);
                const Switch* sw = nullptr;
                for (const Switch& k : kSwitches) {
                    if (k.rom_word == w) sw = &k;
                }
                ASSERT_NE(sw, nullptr) << f.value;
                EXPECT_EQ(row_at(c.rows, w, true), nullptr) << "the word is data";
                // The cases lie behind their jump and its table.
                EXPECT_GE(f.pc, sw->jump + 2 + 4 * sw->words);
                EXPECT_LT(w, f.pc + 0x400u);
                EXPECT_GT(w, f.pc);
            } else if (f.fact == "mov_r12_pc_call") {
                const uint32_t w = rom_word_of(f);
                EXPECT_EQ(w, f.pc < 0x0801CC50 ? kRecordProduct : kTripleProduct);
                EXPECT_EQ(f.pc & 3u, 0u) << "each mov r12, pc stands word-aligned";
                EXPECT_NE(row_at(c.rows, f.pc + 4, true), nullptr) << "return point";
            } else {
                EXPECT_EQ(f.pc, kIdleBranch);
                EXPECT_EQ(c.owner->pc, kIdleHead);
            }
        };
        s.ready_rows = 1521;
        // The module's only RAM code is copied into pool blocks at run time,
        // with no fixed address.
        s.code_copies = 0;

        s.shape_sites = shape_sites;
        char go[32];
        std::snprintf(go, sizeof go, "goto L_%08X;", kIdleHead);
        s.text.push_back({TextExpect::Site,
                          kIdleBranch,
                          true,
                          nullptr,
                          {"runtime_idle_backedge(" + hex(kIdleHead) + "u);", go}});
        s.idle_calls = 1;
        // The computed jumps dispatch on the loaded word and end their
        // fragment there: nothing of the table behind them is translated.
        for (const Switch& sw : kSwitches) {
            s.text.push_back({TextExpect::Site, sw.jump, true, nullptr, {"TARNWICK_TAIL_DISPATCH("}});
            char after[32];
            std::snprintf(after, sizeof after, "    /* %08X  ", sw.jump + 2);
            s.text.push_back({TextExpect::Function, sw.row, true, nullptr, {}, {after}});
        }
        s.misfits = {
            {"a control code case missing from its table",
             [](std::vector<uint8_t>& rom) {
                 const Switch& codes = kSwitches[0];
                 const uint32_t table = word_at(rom, codes.rom_word);
                 for (uint32_t k = 0; k < codes.words; ++k) {
                     if ((word_at(rom, table + 4 * k) & ~1u) == 0x0801DF80)
                         put32(rom, table + 4 * k, 0x0801DF99);
                 }
             },
             1,
             "",
             {"status_ui", "jump_case", "0x0801DF80", "0x0801E16C"}},
            {"a product call whose mov r12, pc is gone",
             [](std::vector<uint8_t>& rom) { put16(rom, 0x0801CC60, 0x46C0); },
             1,
             "",
             {"status_ui", "mov_r12_pc_call", "0x0801CC60"}},
            {"the pixel loop's branch gone",
             [](std::vector<uint8_t>& rom) { put16(rom, kIdleBranch, 0x46C0); },
             1,
             "",
             {"status_ui", "idle_backedge", "0x08021A6C"}},
        };
        return s;
    }();
    return s;
}

}  // namespace

QM_MODULE_TESTS(StatusUi, module_data())
