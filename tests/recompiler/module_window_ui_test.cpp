// Module window_ui in the project's manifest: its rows per segment and per
// routine, its per-site facts against its rows, and the whole module
// generated and compiled from a synthetic image in the module's shape, run by
// the module harness (module_harness.h).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "module_harness.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

// The span-table routine's two dispatches: the compare, the load into pc
// from the table right behind the out-of-range branch, then the table.
struct SpanDispatch {
    uint32_t cmp, limit, ldr, out_of_range, out_target, table;
    size_t words;
    uint32_t cases[3];
};
const SpanDispatch kSpanDispatches[] = {
    {0x0801593C,
     19,
     0x08015940,
     0x08015944,
     0x080159F4,
     0x08015948,
     20,
     {0x08015998, 0x080159B8, 0x080159D8}},
    {0x08015A00,
     20,
     0x08015A04,
     0x08015A08,
     0x08015A8C,
     0x08015A0C,
     21,
     {0x08015A60, 0x08015A70, 0x08015A80}},
};

// The Thumb switches: a code word loaded from a table of code addresses
// and moved into pc. Three tables lie right behind their jump (and a 2-byte
// gap where the jump is not word-aligned), up to the first case handler;
// five are known only as words of the ROM, which the image points at a
// table of its own: the ROM bytes the manifest leaves for it (for the
// text measurement, those between its jump and its first case), or free
// space.
struct ThumbSwitch {
    const char* what;
    const char* value;  // the facts' value: the table, or the ROM word that holds it
    uint32_t jump;      // the move into pc (0: not stated)
    uint32_t table;     // where the image keeps the table
    uint32_t words;
    std::vector<uint32_t> cases;
};
const ThumbSwitch kSwitches[] = {
    {"printer control codes",
     "rom_word:0x08016A78",
     0x08016994,
     0x08016998,
     31,
     {0x08016A14, 0x08016A80, 0x08016C2C, 0x08016C58, 0x08016C62, 0x08016C7C, 0x08016C90, 0x08016CD4,
      0x08016CFC, 0x08016D18, 0x08016D30, 0x08016D58}},
    {"draw-string control codes",
     "0x08017B08",
     0x08017B04,
     0x08017B08,
     27,
     {0x08017B74, 0x08017B78, 0x08017B7C, 0x08017B88, 0x08017B8E, 0x08017B96}},
    {"cell-text control codes", "0x08017D08", 0x08017D04, 0x08017D08, 27, {0x08017D74, 0x08017D7A, 0x08017D7C}},
    {"text measurement control codes",
     "rom_word:0x080189F4",
     0x080188D0,
     0x080188D4,
     29,
     {0x08018948, 0x08018978, 0x0801897E, 0x08018986, 0x080189A2}},
    {"paged measurement control codes",
     "0x08018AEC",
     0x08018AEA,
     0x08018AEC,
     29,
     {0x08018B60, 0x08018B92, 0x08018BAC, 0x08018BC6, 0x08018BCE}},
    {"graphic kind into a new slot", "rom_word:0x0801BCD0", 0, 0x0801BC50, 9,
     {0x0801BC74, 0x0801BC84, 0x0801BC9A, 0x0801BCB6}},
    {"graphic kind into a given slot",
     "rom_word:0x0801BD94",
     0,
     0x0801BD0C,
     9,
     {0x0801BD30, 0x0801BD42, 0x0801BD4E, 0x0801BD5A, 0x0801BD6C, 0x0801BD78}},
    {"five-way menu", "rom_word:0x0801C2CC", 0, 0x087F0000, 5,
     {0x0801C27C, 0x0801C290, 0x0801C29E, 0x0801C2A8, 0x0801C2B6}},
};

const ThumbSwitch* switch_of(const std::string& value) {
    for (const ThumbSwitch& t : kSwitches) {
        if (value == t.value) return &t;
    }
    return nullptr;
}

constexpr const char* kRomWord = "rom_word:";

void shape_sites(const ShapedImage& img) {
    for (const SiteFact& f : img.facts) {
        if (f.fact != "idle_backedge") continue;
        if (img.is_row(f.pc, f.thumb)) {
            // A list walk named by its head: load the link, test, go round.
            img.put16(f.pc, 0x6808);
            img.put16(f.pc + 2, 0x2800);
            img.put16(f.pc + 4, 0xD1FC);
            img.put16(f.pc + 6, 0x4770);
            continue;
        }
        // The loop's own branch, back to the start of its row.
        const uint32_t head = owner_of(img.rows, f.pc, f.thumb)->pc;
        if (f.thumb) {
            for (uint32_t pc = head; pc < f.pc; pc += 2) img.put16(pc, kFillThumb[0]);
            img.put16(f.pc, thumb_bne(f.pc, head));
        } else {
            for (uint32_t pc = head; pc < f.pc; pc += 4) img.put32(pc, kFillArm[0]);
            img.put32(f.pc, arm_branch(0x0, f.pc, head));  // beq: another byte 0xFF
        }
    }
    for (const SpanDispatch& d : kSpanDispatches) {
        img.put32(d.cmp, 0xE3530000u | d.limit);  // cmp r3, #limit
        img.put32(d.ldr, 0x979FF103u);            // ldrls pc, [pc, r3, lsl #2]
        img.put32(d.out_of_range, arm_branch(0xE, d.out_of_range, d.out_target));
        for (size_t k = 0; k < d.words; ++k) img.put32(d.table + 4 * uint32_t(k), d.cases[k % 3]);
    }
    // The routines that end right before a ROM word or a table return there.
    img.put16(0x0801BD0A, 0x4770);
    img.put16(0x0801BCCE, 0x4770);
    img.put16(0x0801BD90, 0x4770);
    img.put16(0x0801C2C6, 0x4770);
    for (const ThumbSwitch& t : kSwitches) {
        if (t.jump != 0) {
            const uint32_t head = owner_of(img.rows, t.jump, true)->pc;
            for (uint32_t pc = head; pc < t.jump; pc += 2) img.put16(pc, kFillThumb[0]);
            img.put16(t.jump, 0x4687);  // mov pc, r0
        }
        // Thumb code words, the cases in turn.
        for (uint32_t k = 0; k < t.words; ++k) img.put32(t.table + 4 * k, t.cases[k % t.cases.size()] | 1u);
        const std::string value = t.value;
        if (value.rfind(kRomWord, 0) == 0) img.put32(img.address(value.substr(std::strlen(kRomWord))), t.table);
    }
}

const ModuleData& module_data() {
    static const ModuleData s = [] {
        ModuleData s;
        s.module = "window_ui";
        s.total_rows = 1678;
        // The four segments of the module by their address ranges. The
        // only ARM code is the block of seven leaf routines right after the
        // entry thunks, up to the first Thumb routine at 0x08015E8C.
        s.segments = {
            {"window_ui segment 1", {{0x08015000, 0x08017658}}, 532, 78},
            {"window_ui segment 2", {{0x08017658, 0x080197B4}}, 448, 0},
            {"window_ui segment 3", {{0x080197B4, 0x0801B010}}, 300, 0},
            {"window_ui segment 4", {{0x0801B010, 0x0801C800}}, 398, 0},
            {"the ARM block", {{0x08015430, 0x08015E8C}}, 78, 78},
            {"gap after window_ui segment 1", {{0x08017649, 0x08017658}}, 0, 0},
            {"gap after window_ui segment 2", {{0x08019787, 0x080197B4}}, 0, 0},
        };
        // The segments' first and last entries.
        s.row_positions = {{0, 0x08015000}, {-1, 0x0801C7FC}};
        // Routines whose rows the manifest lists.
        s.routines = {
            {"entry-thunk table of the window segment", 0x08015000, 0x08015429, 134, 0},
            {"scanline span table from window frame tiles", 0x080158E8, 0x08015A8D, 14, 14},
            {"free-node pool of the window work area", 0x08015E8C, 0x08015F09, 7, 0},
            {"window-system set-up", 0x08015F30, 0x080160AD, 17, 0},
            {"tile-map rectangles", 0x080160FC, 0x080162A9, 25, 0},
            {"window records and the window work area", 0x080162D4, 0x080164A9, 29, 0},
            {"window interior rectangle clear", 0x080164D4, 0x08016561, 7, 0},
            {"text printer step", 0x080168F4, 0x08016F1B, 81, 0},
            {"per-frame window update", 0x08016F2C, 0x080170AD, 18, 0},
            {"halfword run fill by DMA", 0x080170C4, 0x080170E9, 2, 0},
            {"window frame drawing", 0x080170F8, 0x08017231, 22, 0},
            {"window interior numbering", 0x08017248, 0x08017351, 10, 0},
            {"print-slot and window idle tests", 0x08017364, 0x080173A9, 7, 0},
            {"text attribute reset and printer start-up", 0x080173AC, 0x080174B1, 8, 0},
            {"bottom message box and message printing", 0x080174D8, 0x08017611, 21, 0},
            {"update flag setter", 0x08017620, 0x08017649, 3, 0},
            {"pixel string drawing and width", 0x08017A64, 0x08017BF7, 24, 0},
            {"decimal formatter", 0x08017DD4, 0x08017E7B, 15, 0},
            {"name insertion with article and plural suffix", 0x08017E88, 0x08018025, 20, 0},
            {"message expansion glyph path, cut and truncated state", 0x080180E4, 0x0801827B, 26, 0},
            {"message expansion argument codes 16-23", 0x08018344, 0x0801851B, 41, 0},
            {"text measurement", 0x08018850, 0x08018A51, 23, 0},
            {"paged text measurement", 0x08018AA4, 0x08018C9B, 27, 0},
            {"window glyph sprites", 0x08018CF6, 0x08018EE9, 29, 0},
            {"window cell or corner marker", 0x08018F2A, 0x08018FF1, 8, 0},
            {"window tile-map cell writer", 0x08019000, 0x08019083, 6, 0},
            {"window sprite animations", 0x0801927C, 0x080195B1, 28, 0},
            {"expanded-message copy-out", 0x0801965C, 0x080196AF, 6, 0},
            {"message argument table", 0x080198DC, 0x08019989, 9, 0},
            {"text-window advance tests", 0x0801999C, 0x08019A35, 13, 0},
            {"centred message window", 0x08019AA0, 0x08019B85, 19, 0},
            {"compressed text character decoder", 0x08019BFC, 0x08019CEF, 12, 0},
            {"picture number lookup and picture windows", 0x08019D2C, 0x08019EA5, 24, 0},
            {"two-layer graphic builders", 0x08019EE4, 0x0801A06F, 22, 0},
            {"layered record graphic", 0x0801A088, 0x0801A273, 16, 0},
            {"four-by-four graphic loader and the empty routine", 0x0801A4FC, 0x0801A5A1, 10, 0},
            {"layer decoder hub", 0x0801A5A4, 0x0801A63F, 10, 0},
            {"sprite block creation and reset", 0x0801A66C, 0x0801A7A7, 7, 0},
            {"item table, record requests and the first sprite list", 0x0801A7C0, 0x0801A961, 23, 0},
            {"frame routine registration", 0x0801A968, 0x0801A985, 4, 0},
            {"selection marker pass", 0x0801AB1C, 0x0801AC2F, 7, 0},
            {"follow marker pass", 0x0801ADAA, 0x0801AEC5, 12, 0},
            {"side marker update", 0x0801AF10, 0x0801B001, 11, 0},
            {"sprite menu info window", 0x0801B010, 0x0801B12B, 19, 0},
            {"sprite menu tear-down", 0x0801B148, 0x0801B1E1, 17, 0},
            {"row placement and side-marker set-up", 0x0801B1EC, 0x0801B34D, 14, 0},
            {"sprite-menu member lookup and key loops", 0x0801B36C, 0x0801B4D7, 30, 0},
            {"sprite-menu cursor steps", 0x0801B4EC, 0x0801B651, 21, 0},
            {"choice strip cursor steps", 0x0801B664, 0x0801B98D, 50, 0},
            {"choice strip record redraw and count", 0x0801B9A8, 0x0801BA5D, 15, 0},
            {"choice strip scroll by one entry", 0x0801BA68, 0x0801BC17, 20, 0},
            {"graphic load by kind", 0x0801BC34, 0x0801BD87, 31, 0},
            {"list record graphic by kind", 0x0801BD98, 0x0801BE0B, 13, 0},
            {"choice hand-over from the strip to the chosen list", 0x0801BE80, 0x0801C0A9, 24, 0},
            {"empty routines", 0x0801C0C4, 0x0801C0D9, 6, 0},
            {"cursor sprite routines", 0x0801C0DC, 0x0801C183, 9, 0},
            {"strip picture load and release", 0x0801C188, 0x0801C239, 13, 0},
            {"five-way menu loop and status panel wrappers", 0x0801C244, 0x0801C2EB, 22, 0},
            {"choice strip start and run", 0x0801C2F0, 0x0801C33B, 11, 0},
            {"timed notice window", 0x0801C34C, 0x0801C44D, 12, 0},
            {"small pointer-called handlers", 0x0801C458, 0x0801C487, 6, 0},
            {"pair-choice menu", 0x0801C49C, 0x0801C7BD, 64, 0},
            {"pair-list collector, entry fragment", 0x0801C7FC, 0x0801C7FD, 1, 0},
            {"ARM block: text decoder and string opener", 0x08015430, 0x080155D0, 14, 14},
            {"ARM block: glyph drawing", 0x080155D0, 0x080158E8, 21, 21},
            {"ARM block: nibble-stream decoder and tile packers", 0x08015AFC, 0x08015E8C, 29, 29},
            {"window node queues", 0x080164AC, 0x080164D4, 4, 0},
            {"window node queues: tail repair, append, release", 0x0801656C, 0x080165D8, 9, 0},
        };
        s.names = {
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
        s.hand_named = 2;

        s.fact_counts = {{"idle_backedge", 10}, {"jump_case", 52}};
        // A case is an entry of its own. The span table's lie in the ARM
        // block, right after the out-of-range branch of their dispatch; the
        // Thumb switches' tables end right before their first case, or are
        // known only as a word of the ROM.
        s.fact_check = [](const SiteFact& f, const FactContext& c) {
            if (f.fact != "jump_case") return;
            if (const ThumbSwitch* t = switch_of(f.value)) {
                EXPECT_TRUE(f.thumb);
                EXPECT_NE(std::find(t->cases.begin(), t->cases.end(), f.pc), t->cases.end()) << t->what;
                if (f.value.rfind(kRomWord, 0) != 0) {
                    EXPECT_EQ(t->table + 4 * t->words, *std::min_element(t->cases.begin(), t->cases.end()));
                    EXPECT_LE(t->table - t->jump, 4u) << "the table lies right behind its jump";
                    EXPECT_NE(owner_of(c.rows, t->jump, true), nullptr);
                }
                return;
            }
            uint32_t v = 0;
            ASSERT_TRUE(parse_hex_word(f.value, &v));
            EXPECT_TRUE(v == 0x08015948u || v == 0x08015A0Cu);
            EXPECT_NE(row_at(c.rows, v - 4, false), nullptr) << "out-of-range path before the table";
            EXPECT_FALSE(f.thumb);
        };
        // Every case the manifest gives a switch has its fact.
        s.facts_check = [](const std::vector<SiteFact>& facts) {
            for (const ThumbSwitch& t : kSwitches) {
                std::vector<uint32_t> got;
                for (const SiteFact& f : facts) {
                    if (f.fact == "jump_case" && f.value == t.value) got.push_back(f.pc);
                }
                EXPECT_EQ(got, t.cases) << t.what;
            }
        };
        s.ready_rows = 1678;
        // No code of the module is copied to a fixed RAM address: the copies
        // the module makes go to pool blocks and run on the miss path.
        s.code_copies = 0;

        s.thunk_target = 0x08015E8D;
        s.shape_sites = shape_sites;
        // Idle loops tell the runtime with their head.
        const struct {
            uint32_t branch, head;
            bool thumb;
        } kIdle[] = {{0x08015594, 0x08015588, false},    {0x08016576 + 4, 0x08016576, true},
                     {0x08017A0E, 0x08017A02, true},     {0x0801B38C, 0x0801B386, true},
                     {0x0801B8E4, 0x0801B8E0, true},     {0x0801B9B8 + 4, 0x0801B9B8, true},
                     {0x0801B9FC + 4, 0x0801B9FC, true}, {0x0801BA46 + 4, 0x0801BA46, true},
                     {0x0801BBFE + 4, 0x0801BBFE, true}, {0x0801C09A, 0x0801C092, true}};
        for (const auto& l : kIdle) {
            char go[32];
            std::snprintf(go, sizeof go, "goto L_%08X;", l.head);
            s.text.push_back({TextExpect::Site,
                              l.branch,
                              l.thumb,
                              nullptr,
                              {"runtime_idle_backedge(" + hex(l.head) + "u);", go}});
        }
        // The opener's outer loop is a plain back edge: one idle call only.
        s.text.push_back(
            {TextExpect::Function, 0x08015588, false, nullptr, {"runtime_idle_backedge"}, {}, 1});
        s.idle_calls = 10;
        // The span table's dispatches jump through the table and end their
        // fragment.
        for (const SpanDispatch& d : kSpanDispatches) {
            s.text.push_back({TextExpect::Site, d.ldr, false, nullptr, {"TARNWICK_TAIL_DISPATCH(_v_"}});
            s.text.push_back(
                {TextExpect::Function, d.ldr, false, nullptr, {}, {hex(d.out_of_range).substr(2) + "  "}});
            for (uint32_t c : d.cases)
                s.text.push_back(
                    {TextExpect::Function, c, false, nullptr, {"/* " + hex(c).substr(2) + "  "}});
        }
        // The Thumb switches jump to the loaded word and end their fragment
        // there: the table behind them is never read as code.
        for (const ThumbSwitch& t : kSwitches) {
            if (t.jump == 0) continue;
            s.text.push_back({TextExpect::Site, t.jump, true, nullptr, {"TARNWICK_TAIL_DISPATCH"}});
            s.text.push_back(
                {TextExpect::Function, t.jump, true, nullptr, {}, {"/* " + hex(t.table).substr(2) + "  "}});
        }
        s.misfits = {
            {"a case missing from its table",
             [](std::vector<uint8_t>& rom) {
                 for (uint32_t k = 0; k < 20; ++k) put32(rom, 0x08015948 + 4 * k, 0x080159D8);
             },
             2,
             "facts of window_ui: jump_case at 0x08015998 (ARM): expected the table at 0x08015948 to hold "
             "the case "
             "in its first 1024 words, found it nowhere"},
            {"a layout-fixed control-code table without its line break",
             [](std::vector<uint8_t>& rom) {
                 for (uint32_t k = 0; k < 27; ++k) put32(rom, 0x08017D08 + 4 * k, 0x08017D7B);
             },
             2,
             "facts of window_ui: jump_case at 0x08017D74 (Thumb): expected the table at 0x08017D08 to hold "
             "the case in its first 1024 words, found it nowhere"},
            {"the printer's table without its end of text",
             [](std::vector<uint8_t>& rom) {
                 const std::vector<uint32_t>& cases = kSwitches[0].cases;
                 for (uint32_t k = 0; k < 31; ++k) put32(rom, 0x08016998 + 4 * k, cases[k % 11] | 1u);
             },
             1,
             "facts of window_ui: jump_case at 0x08016D58 (Thumb): expected the table at 0x08016998 to hold "
             "the case in its first 1024 words, found it nowhere (the ROM word at 0x08016A78 holds "
             "0x08016998)"},
            {"the text measurement's table without its set style",
             [](std::vector<uint8_t>& rom) {
                 const uint32_t others[4] = {0x08018948, 0x08018978, 0x0801897E, 0x080189A2};
                 for (uint32_t k = 0; k < 29; ++k) put32(rom, 0x080188D4 + 4 * k, others[k % 4] | 1u);
             },
             1,
             "facts of window_ui: jump_case at 0x08018986 (Thumb): expected the table at 0x080188D4 to hold "
             "the case in its first 1024 words, found it nowhere (the ROM word at 0x080189F4 holds "
             "0x080188D4)"},
            {"the five-way menu's table word pointing outside the ROM",
             [](std::vector<uint8_t>& rom) { put32(rom, 0x0801C2CC, 0x09000000); },
             5,
             "facts of window_ui: jump_case at 0x0801C27C (Thumb): expected a word-aligned table address "
             "inside the ROM, found 0x09000000 (the ROM word at 0x0801C2CC holds 0x09000000)"},
        };
        return s;
    }();
    return s;
}

}  // namespace

QM_MODULE_TESTS(WindowUi, module_data())
