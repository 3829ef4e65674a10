// Module world_nav in the project's manifest: its rows per segment and per
// routine, its per-site facts against its rows, and the whole module
// generated and compiled from a synthetic image in the module's shape, run by
// the module harness (module_harness.h).
#include <cstdio>
#include <map>
#include <string>

#include "module_harness.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

// The computed jumps (mov pc) whose tables lie right behind them, and the
// one whose table the ROM names by a word. The effect applier's first
// dispatch lies in field_vesk; only its table and its cases in this module's
// rows are ours.
struct Switch {
    const char* name;
    uint32_t jump;      // the mov pc, 0 when it is not a row of this module
    const char* table;  // the fact value
    uint32_t words;     // the table's length
    size_t cases;       // entries the facts name
};
const Switch kSwitches[] = {
    {"effect applier, first switch", 0, "0x080A9FA0", 11, 2},
    {"effect applier, nested switch", 0x080AA09A, "0x080AA09C", 6, 6},
    {"effect applier, second switch", 0x080AA18A, "0x080AA18C", 57, 6},
    {"effect sound selector", 0x080AA492, "0x080AA494", 32, 2},
    {"menu state switch", 0x080AA7A4, "0x080AA7A8", 16, 11},
    {"tab list script steps", 0x080ABD2C, "0x080ABD30", 28, 12},
    {"change preview scripted states", 0x080ADC74, "rom_word:0x080ADF3C", 19, 3},
};
constexpr uint32_t kStateTable = 0x080AA7A8;
constexpr uint32_t kScriptedStateWord = 0x080ADF3C;

// The 16.16 product called with mov r12, pc; bx r3.
constexpr uint32_t kProductCall = 0x080AE0A4;
constexpr const char* kProductWord = "rom_word:0x080AE2D4";

// The literal pool cut as a fragment at a far branch's return address, and
// the 19 halfwords it decodes to.
constexpr uint32_t kPool = 0x080AC346, kPoolEnd = 0x080AC36C;
constexpr uint16_t kPoolHalfwords[19] = {0x0000, 0x2128, 0x0000, 0x0240, 0x0200, 0x0C44, 0x0000,
                                         0x1C94, 0x0300, 0x0C45, 0x0000, 0x0C46, 0x0000, 0x212C,
                                         0x0000, 0x1AF8, 0x0300, 0x0BBE, 0x0000};

// The loops the translator marks idle: the branch, its loop head and the
// loop's two instructions before the branch (0 where only the branch is
// known).
struct Idle {
    uint32_t branch, head;
    uint16_t step, compare, bcc;
};
constexpr uint16_t kSubsR7_5 = 0x3F05, kAddsR7_5 = 0x3705, kCmpR7R9 = 0x454F, kCmpR7R10 = 0x4557,
                   kCmpR7_0 = 0x2F00;
constexpr uint16_t kBgeBack = 0xDAFC, kBltBack = 0xDBFC;  // two instructions back
const Idle kIdle[] = {
    {0x080B06B4, 0x080B06AE, 0, 0, 0},  // list step loop
    {0x080B1D46, 0x080B1D42, kSubsR7_5, kCmpR7R9, kBgeBack},
    {0x080B1D6E, 0x080B1D6A, kAddsR7_5, kCmpR7_0, kBltBack},
    {0x080B2292, 0x080B228E, kSubsR7_5, kCmpR7R9, kBgeBack},
    {0x080B22BA, 0x080B22B6, kAddsR7_5, kCmpR7_0, kBltBack},
    {0x080B37F4, 0x080B37F0, kSubsR7_5, kCmpR7R10, kBgeBack},
    {0x080B381E, 0x080B381A, kAddsR7_5, kCmpR7_0, kBltBack},
};

// Fill a row with everyday instructions up to a site.
void shape_sites(const ShapedImage& img) {
    for (const Switch& s : kSwitches) {
        if (s.jump != 0) {
            fill_row_up_to(img, s.jump);
            img.put16(s.jump, 0x469F);  // mov pc, r3
        }
        // The table: its cases in order, the other words leading to the first.
        const uint32_t table = img.address(s.table);
        std::vector<uint32_t> cases;
        for (const SiteFact& f : img.facts) {
            if (f.fact == "jump_case" && f.value == s.table) cases.push_back(f.pc | 1u);
        }
        for (uint32_t k = 0; k < s.words; ++k)
            img.put32(table + 4 * k, k < cases.size() ? cases[k] : cases[0]);
    }
    fill_row_up_to(img, kProductCall);
    img.put16(kProductCall, 0x46FC);      // mov r12, pc
    img.put16(kProductCall + 2, 0x4718);  // bx r3
    for (uint32_t k = 0; k < 19; ++k) img.put16(kPool + 2 * k, kPoolHalfwords[k]);
    for (const Idle& l : kIdle) {
        if (l.step != 0) {
            img.put16(l.head, l.step);
            img.put16(l.head + 2, l.compare);
            img.put16(l.branch, l.bcc);
        } else {
            fill_row_up_to(img, l.branch);
            img.put16(l.branch, thumb_bne(l.branch, l.head));
        }
    }
}

// The guest functions of world_nav segment 5 in pc order with their fragments; a
// function's rows run up to the next function's entry.
struct Function {
    const char* name;
    uint32_t entry;
    size_t fragments;
};
const Function kSegment5Functions[] = {
    {"entry icon grid", 0x080B1DEC, 12},
    {"quantity prompt", 0x080B1E80, 11},
    {"sale", 0x080B1F4C, 36},
    {"quarter value", 0x080B20E8, 4},
    {"menu runner", 0x080B2110, 2},
    {"entry service list screen", 0x080B211C, 44},
    {"entry service transaction", 0x080B2328, 43},
    {"hand-over screen", 0x080B24E4, 36},
    {"catalogue record count", 0x080B26C8, 1},
    {"registered entries of a catalogue record", 0x080B26CC, 6},
    {"listed entries of a catalogue record", 0x080B2720, 3},
    {"kind value of a catalogue record", 0x080B2764, 1},
    {"price by selector", 0x080B2778, 6},
    {"condition by selector", 0x080B27B0, 7},
    {"qualifying-member count", 0x080B280C, 5},
    {"message-id rebasing", 0x080B2884, 4},
    {"message and wait", 0x080B28D4, 9},
    {"message and wait with the cursor marked", 0x080B2928, 9},
    {"choice menu screen", 0x080B29A8, 25},
    {"actor selection and payment screen", 0x080B2B10, 56},
    {"condition clearing", 0x080B2DA8, 11},
    {"row highlight", 0x080B2E30, 8},
    {"price line", 0x080B2ED8, 9},
    {"figure routine", 0x080B2F4C, 11},
    {"per-frame figure step", 0x080B2FFC, 5},
    {"figure sequence", 0x080B3050, 27},
    {"per-member total", 0x080B3210, 5},
    {"paid restoration offer", 0x080B3284, 25},
    {"restoration", 0x080B3398, 16},
    {"member and entry pick screen", 0x080B3444, 31},
    {"entry selection grid loop", 0x080B362C, 48},
    {"entry summary window", 0x080B386C, 13},
};
constexpr uint32_t kEnd = 0x080B391C;

std::vector<RoutineRows> routines() {
    std::vector<RoutineRows> r = {
        {"effect sound", 0x080AA448, 0x080AA538, 16, 0},
        {"menu main routine", 0x080AA768, 0x080AAC70, 96, 0},
        {"tab list pass: cursor, frame wait", 0x080ABC14, 0x080ABCFA, 13, 0},
        {"tab list pass: key words and script steps", 0x080ABCFA, 0x080AC004, 54, 0},
        {"set-bit lister", 0x080AC8FC, 0x080ACA04, 13, 0},
        {"stat panel drawer", 0x080ACAB8, 0x080AD274, 105, 0},
        {"stat panel drawer: entry and current values", 0x080ACAB8, 0x080ACD16, 32, 0},
        {"stat panel drawer: labels and changed values", 0x080ACD16, 0x080AD062, 43, 0},
        {"change preview screen", 0x080AD6D4, 0x080AE2F4, 188, 0},
        {"change preview screen: page counts and panels", 0x080AD9E2, 0x080ADAA6, 16, 0},
        {"list view screen", 0x080AE2F4, 0x080AE6C8, 65, 0},
        {"list view screen: set-up", 0x080AE2F4, 0x080AE43C, 20, 0},
        {"list view screen: interactive loop", 0x080AE43C, 0x080AE638, 34, 0},
        {"list view screen: tear-down", 0x080AE638, 0x080AE6C8, 11, 0},
        {"entry thunks of segment 0x080B0000", 0x080B0000, 0x080B0070, 14, 0},
        {"equipment stat comparison panel", 0x080B1260, 0x080B1470, 32, 0},
        {"held quantity panel and icon grid", 0x080B1470, 0x080B153C, 13, 0},
        {"purchase quantity prompt", 0x080B153C, 0x080B1614, 17, 0},
        {"quantity selector", 0x080B1614, 0x080B17E4, 31, 0},
        {"purchase of an item", 0x080B17E4, 0x080B1868, 13, 0},
        {"equip action", 0x080B1868, 0x080B196C, 23, 0},
        {"sell action", 0x080B196C, 0x080B19CC, 7, 0},
    };
    const size_t n = std::size(kSegment5Functions);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t end = i + 1 < n ? kSegment5Functions[i + 1].entry : kEnd;
        r.push_back({kSegment5Functions[i].name, kSegment5Functions[i].entry, end, kSegment5Functions[i].fragments, 0});
    }
    return r;
}

const ModuleData& module_data() {
    static const ModuleData s = [] {
        ModuleData s;
        s.module = "world_nav";
        s.total_rows = 2219;
        // Five stretches of Thumb code; the first begins with the effect
        // applier's tail, whose fragments carry this module's names.
        s.segments = {
            {"world_nav segment 1", {{0x080AA00C, 0x080AB834}}, 373, 0},
            {"effect applier tail", {{0x080AA00C, 0x080AA448}}, 55, 0},
            {"world_nav segment 2", {{0x080AB834, 0x080AD274}}, 410, 0},
            {"world_nav segment 3", {{0x080AD274, 0x080B0000}}, 356, 0},
            {"world_nav segment 4", {{0x080B0000, 0x080B1DEC}}, 551, 0},
            {"world_nav segment 5", {{0x080B1DEC, kEnd}}, 529, 0},
        };
        s.row_stretches = {{0x080AA00C, 0x080AEA3C}, {0x080B0000, kEnd}};
        s.row_positions = {{0, 0x080AA00C},    {373, 0x080AB834},  {782, 0x080AD23C},
                           {783, 0x080AD274},  {1138, 0x080AEA3A}, {1139, 0x080B0000},
                           {1689, 0x080B1DC8}, {1690, 0x080B1DEC}, {-1, 0x080B391A}};
        s.routines = routines();
        s.listed_rows = {
            // effect sound
            {0x080AA448, 0x080AA44E, 0x080AA458, 0x080AA460, 0x080AA466, 0x080AA476, 0x080AA47C, 0x080AA482,
             0x080AA484, 0x080AA514, 0x080AA51A, 0x080AA51C, 0x080AA522, 0x080AA524, 0x080AA52A, 0x080AA534},
            // the menu main routine's set-up, loop head and switch
            {0x080AA768, 0x080AA78E, 0x080AA794, 0x080AA798, 0x080AA79E, 0x080AA7E8},
            // the cursor mover entered by address
            {0x080B0958, 0x080B0972, 0x080B097A, 0x080B0986, 0x080B098C, 0x080B0998, 0x080B099A, 0x080B09AC,
             0x080B09BC, 0x080B09C4, 0x080B09D0, 0x080B09D6, 0x080B09E2, 0x080B09E4, 0x080B09EA, 0x080B09FC},
        };
        s.names = {
            {0x080AA00C, true, "gf_world_nav_indirect_bx_branch_entry_init"},
            {0x080AA270, true, "gf_world_nav_indirect_bx_branch_entry_blend"},
            {0x080AA448, true, "gf_world_nav_indirect_bx_branch_entry_fallback"},
            {0x080AA514, true, "gf_world_nav_indirect_bx_branch_prologue_init"},
            {0x080AA534, true, "gf_world_nav_indirect_bx_branch_prologue_fetch"},
            {0x080AA768, true, "gf_world_nav_indirect_bx_branch_prologue_resume"},
            {0x080AA79E, true, "gf_world_nav_indirect_bx_branch_prologue_restore"},
            {0x080AA7E8, true, "gf_world_nav_indirect_bx_branch_prologue_mirror"},
            {0x080AA9BE, true, "gf_world_nav_indirect_bx_branch_epilogue_apply"},
            {0x080AABC0, true, "gf_world_nav_indirect_bx_branch_dispatch_fetch"},
            {0x080AAC5E, true, "gf_world_nav_indirect_bx_branch_dispatch_verify"},
            {0x080AAD10, true, "gf_world_nav_indirect_bx_branch_dispatch_update"},
            {0x080AAFB8, true, "gf_world_nav_indirect_bx_branch_dispatch_shadow"},
            {0x080AB314, true, "gf_world_nav_indirect_bx_branch_handler_apply"},
            {0x080AB5E4, true, "gf_world_nav_indirect_bx_branch_step_align"},
            {0x080AB834, true, "gf_world_nav_indirect_bx_branch_step_resume"},
            {0x080ABD26, true, "gf_world_nav_indirect_bx_branch_pass_fetch"},
            {0x080ABDA0, true, "gf_world_nav_indirect_bx_branch_pass_read"},
            {0x080AC252, true, "gf_world_nav_indirect_bx_branch_stage_finish"},
            {0x080AC342, true, "gf_world_nav_indirect_bx_branch_stage_handoff"},
            {0x080AC346, true, "gf_world_nav_indirect_bx_branch_phase_init"},
            {0x080AD228, true, "gf_world_nav_indirect_bx_branch_block_resolve"},
            {0x080AD23C, true, "gf_world_nav_indirect_bx_branch_block_match"},
            {0x080AD5B4, true, "gf_world_nav_indirect_bx_branch_block_cont"},
            {0x080AE2F4, true, "gf_world_nav_indirect_bx_branch_stream_begin"},
            {0x080AE33C, true, "gf_world_nav_indirect_bx_branch_stream_start"},
            {0x080B08B8, true, "gf_world_nav_indirect_bx_branch_record_shift"},
            {0x080B0A6C, true, "gf_world_nav_indirect_bx_branch_record_retire"},
            {0x080B1260, true, "gf_world_nav_indirect_bx_branch_window_release"},
            {0x080B196C, true, "gf_world_nav_indirect_bx_branch_layer_handoff"},
            {0x080B228E, true, "gf_world_nav_indirect_bx_branch_sprite_resume"},
            {0x080B22B6, true, "gf_world_nav_indirect_bx_branch_sprite_mirror"},
            {0x080B37F0, true, "gf_world_nav_indirect_bx_branch_bounds_pick"},
            {0x080B381A, true, "gf_world_nav_indirect_bx_branch_bounds_align"},
        };
        s.hand_named = 0;

        // No far branch (the BLs back to the tab list's loop head keep the
        // plain BL form), no kept loop past an entry, no BX other than the
        // returns, the entry thunks and the product call, no other fragment end.
        s.fact_counts = {
            {"idle_backedge", 7}, {"jump_case", 42}, {"mov_r12_pc_call", 1}, {"data_as_code", 1}};
        s.fact_check = [](const SiteFact& f, const FactContext& c) {
            EXPECT_TRUE(f.thumb);
            if (f.fact == "jump_case") {
                const Switch* sw = nullptr;
                for (const Switch& k : kSwitches) {
                    if (f.value == k.table) sw = &k;
                }
                ASSERT_NE(sw, nullptr) << f.value;
                // Each case lies behind its table (or its ROM word's jump),
                // within the routine.
                const uint32_t from = sw->jump != 0 ? sw->jump : 0x080A9FA0;
                EXPECT_GT(f.pc, from);
                EXPECT_LT(f.pc, from + 0x600u);
            } else if (f.fact == "mov_r12_pc_call") {
                EXPECT_EQ(f.pc, kProductCall);
                EXPECT_EQ(f.value, kProductWord);
                EXPECT_NE(row_at(c.rows, f.pc + 4, true), nullptr) << "return point";
            } else if (f.fact == "data_as_code") {
                EXPECT_EQ(f.pc, kPool);
                EXPECT_EQ(f.value, hex(kPoolEnd));
                EXPECT_NE(row_at(c.rows, kPoolEnd, true), nullptr) << "the code after the pool";
            } else {
                bool named = false;
                for (const Idle& l : kIdle) {
                    if (l.branch != f.pc) continue;
                    named = true;
                    EXPECT_EQ(c.owner->pc, l.head) << "the back edge stays in the loop head's fragment";
                }
                EXPECT_TRUE(named) << "an idle loop the manifest does not name";
            }
        };
        s.facts_check = [](const std::vector<SiteFact>& facts) {
            std::map<std::string, size_t> cases = jump_cases_per_table(facts);
            for (const Switch& sw : kSwitches) EXPECT_EQ(cases[sw.table], sw.cases) << sw.name;
        };
        s.ready_rows = 2219;
        // The module copies no code to a fixed RAM address.
        s.code_copies = 0;

        s.shape_sites = shape_sites;
        // The computed jumps dispatch and never run into their tables.
        for (const Switch& sw : kSwitches) {
            if (sw.jump == 0) continue;
            add_dispatch_text(s.text, sw.jump);
        }
        // The pool runs as its 19 instructions and ends where the code goes on.
        s.text.push_back({TextExpect::Function,
                          kPool,
                          true,
                          nullptr,
                          {"/* " + hex(kPool).substr(2), "/* " + hex(kPoolEnd - 2).substr(2)},
                          {"/* " + hex(kPoolEnd).substr(2)}});
        for (const Idle& l : kIdle) {
            char call[64], go[32];
            std::snprintf(call, sizeof call, "runtime_idle_backedge(0x%08Xu);", l.head);
            std::snprintf(go, sizeof go, "goto L_%08X;", l.head);
            s.text.push_back({TextExpect::Site, l.branch, true, nullptr, {call, go}});
        }
        // The gauge painter's loop stays a plain back edge.
        s.text.push_back({TextExpect::Function, 0x080B06CC, true, nullptr, {}, {"runtime_idle_backedge("}});
        s.idle_calls = 7;
        s.misfits = {
            {"a state body missing from the state table",
             [](std::vector<uint8_t>& rom) {
                 for (uint32_t k = 0; k < 16; ++k) put32(rom, kStateTable + 4 * k, 0x080AAC57);
             },
             11,
             "facts of world_nav: jump_case at 0x080AA7E8 (Thumb): expected the table at 0x080AA7A8 "
             "to hold the case in its first 1024 words, found it nowhere"},
            {"the product call whose BX is gone",
             [](std::vector<uint8_t>& rom) { put16(rom, kProductCall + 2, 0x46C0); },
             1,
             "",
             {"facts of world_nav: mov_r12_pc_call at 0x080AE0A4 (Thumb)", "expected MOV r12, pc then BX"}},
            {"a row wrap without its branch back",
             [](std::vector<uint8_t>& rom) { put16(rom, 0x080B2292, 0x46C0); },
             1,
             "",
             {"world_nav", "idle_backedge", "0x080B2292"}},
            {"a scripted-state table that lies outside the ROM",
             [](std::vector<uint8_t>& rom) { put32(rom, kScriptedStateWord, 0x02000000); },
             -1,
             "",
             {"facts of world_nav: jump_case at 0x080ADCC4 (Thumb)", "0x080ADF3C", "0x02000000"}},
        };
        return s;
    }();
    return s;
}

}  // namespace

QM_MODULE_TESTS(WorldNav, module_data())
