// Module halvorn_ui in the project's manifest: its rows per segment and per
// routine, its per-site facts against its rows, and the whole module
// generated and compiled from a synthetic image in the module's shape, run by
// the module harness (module_harness.h).
#include <cstdio>
#include <string>

#include "module_harness.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

// The four computed jumps of the module: each loads a case's address from a
// table whose address a ROM word holds and moves it into pc.
struct Switch {
    uint32_t rom_word;  // the word that holds the table's address
    size_t words;
    uint32_t jump;  // the mov pc, where the site is known (else 0)
};
const Switch kSwitches[] = {
    {0x0802351C, 22, 0x0802331C},  // status page state switch
    {0x08023C8C, 11, 0},           // status help value
    {0x080268DC, 7, 0x08026678},   // information window layouts
    {0x080275B0, 17, 0x080275B4},  // step choice cases
};

// The little-endian word of an image at a ROM address.
uint32_t word_at(const std::vector<uint8_t>& rom, uint32_t addr) {
    const uint32_t a = addr - 0x08000000u;
    return uint32_t(rom[a]) | (uint32_t(rom[a + 1]) << 8) | (uint32_t(rom[a + 2]) << 16) |
           (uint32_t(rom[a + 3]) << 24);
}

uint32_t rom_word_of(const SiteFact& f) {
    uint32_t v = 0;
    const std::string prefix = "rom_word:";
    EXPECT_EQ(f.value.rfind(prefix, 0), 0u) << f.value;
    EXPECT_TRUE(parse_hex_word(f.value.substr(prefix.size()), &v)) << f.value;
    return v;
}

// The computed jumps are mov pc, r3 (the harness puts the tables the ROM
// words name).
void shape_sites(const ShapedImage& img) {
    for (const Switch& s : kSwitches) {
        if (s.jump != 0) img.put16(s.jump, 0x469F);
    }
    // The list counts: load the next key, test it, go round.
    for (const SiteFact& f : img.facts) {
        if (f.fact == "idle_backedge") put_row_loop(img, f);
    }
}

const ModuleData& module_data() {
    static const ModuleData s = [] {
        ModuleData s;
        s.module = "halvorn_ui";
        s.total_rows = 1642;
        // The first 25 rows end status_ui's change preview window (segment
        // 55) under this module's names; every row is Thumb.
        s.segments = {
            {"the end of status_ui's change preview window", {{0x08023004, 0x08023178}}, 25, 0},
            {"halvorn_ui segment 1", {{0x08023178, 0x0802490C}}, 344, 0},
            {"halvorn_ui segment 2", {{0x08024934, 0x08026080}}, 354, 0},
            {"halvorn_ui segment 3", {{0x08026080, 0x0802706C}}, 251, 0},
            {"halvorn_ui segment 4", {{0x0802706C, 0x080284DC}}, 290, 0},
            {"halvorn_ui segment 5", {{0x080284DC, 0x08029910}}, 378, 0},
        };
        s.row_stretches = {{0x08023004, 0x0802490C}, {0x08024934, 0x08029910}};
        s.row_positions = {{0, 0x08023004}, {-1, 0x080298E4}};
        s.routines = {
            {"status page screen", 0x08023178, 0x08023E70, 186, 0},
            {"status page screen, set-up and loop head", 0x08023178, 0x08023510, 45, 0},
            {"status page drawing stretch with three return points of the second half", 0x08023510,
             0x0802388E, 51, 0},
            {"entry selection menu", 0x08023E70, 0x0802490C, 158, 0},
            {"entry selection menu, page redraw and list input", 0x080241EC, 0x08024590, 59, 0},
            {"entry selection menu, paging keys, frame step and exit", 0x08024590, 0x0802490C, 54, 0},
            {"selection list with level requirements", 0x08024934, 0x08025180, 124, 0},
            {"selection list, second half", 0x08024D50, 0x08025180, 64, 0},
            {"entry usability test", 0x08025180, 0x080251D4, 6, 0},
            {"VRAM tile copy", 0x080251D4, 0x08025200, 1, 0},
            {"selection screen 0x08025200", 0x08025200, 0x0802592C, 113, 0},
            {"selection screen 0x08025200, second phase", 0x0802559A, 0x0802592C, 60, 0},
            {"list screen 0x0802592C", 0x0802592C, 0x08026080, 110, 0},
            {"list screen 0x0802592C, second half", 0x08025CD6, 0x08026080, 57, 0},
            {"selection screen 0x08026080, middle section", 0x080264FE, 0x080269AE, 86, 0},
            {"search-kind classifier", 0x0802706C, 0x080270AC, 8, 0},
            {"empty-list reset", 0x080270AC, 0x080270D8, 3, 0},
            {"work-window message", 0x080270D8, 0x08027114, 3, 0},
            {"step-selection case bodies from 0x080276CC", 0x080276CC, 0x08027B98, 68, 0},
            {"per-frame routine registrar", 0x08028EDC, 0x08028EEC, 2, 0},
            {"hex digit writer", 0x08029274, 0x080292C4, 8, 0},
            {"flag editor page drawer", 0x080292C4, 0x08029384, 11, 0},
            {"empty routine", 0x080294D0, 0x080294D4, 1, 0},
            {"indexed flag setter", 0x080294D4, 0x08029504, 3, 0},
            {"save-and-options dispatcher", 0x08029504, 0x08029554, 10, 0},
            {"portrait viewer", 0x0802977C, 0x080298F8, 24, 0},
        };
        s.listed_rows = {
            // status page screen, set-up and loop head
            {0x08023178, 0x080231A6, 0x080231B2, 0x080231C6, 0x080231CA, 0x080231D0, 0x080231D6, 0x080231F0,
             0x0802320E, 0x08023214, 0x0802323C, 0x08023256, 0x08023258, 0x0802326C, 0x0802327E, 0x08023284,
             0x080232A0, 0x080232B8, 0x0802330C, 0x08023310, 0x08023378, 0x0802338A, 0x08023390, 0x0802339C,
             0x080233A6, 0x080233BA, 0x080233C2, 0x080233E0, 0x080233EE, 0x08023404, 0x0802340E, 0x0802341A,
             0x0802342E, 0x08023446, 0x08023458, 0x08023466, 0x08023474, 0x0802348C, 0x080234A2, 0x080234A6,
             0x080234AC, 0x080234AE, 0x080234C8, 0x080234CE, 0x080234E0},
            // entry selection menu, first stretch
            {0x08023E70, 0x08023E98, 0x08023EA2, 0x08023EC8, 0x08023ED0, 0x08023EE0, 0x08023EF8, 0x08023EFE,
             0x08023F08, 0x08023F24, 0x08023F38, 0x08023F3C, 0x08023F64, 0x08023F8E, 0x08023F92, 0x08023F94,
             0x08023FB2, 0x08023FBA, 0x08023FF4, 0x08024008, 0x08024040, 0x0802404E, 0x0802405E, 0x08024064,
             0x08024070, 0x08024074, 0x0802408C, 0x080240A2, 0x080240B4, 0x080240C2, 0x080240CA, 0x080240E6,
             0x08024108, 0x08024116, 0x0802411E, 0x0802412E, 0x0802413C, 0x0802414C, 0x0802415C, 0x08024180,
             0x080241A0, 0x080241AC, 0x080241C8, 0x080241D8, 0x080241E0},
            // usability test and tile copy
            {0x08025180, 0x08025192, 0x080251B0, 0x080251B8, 0x080251BE, 0x080251CC, 0x080251D4},
            // classifier, empty-list reset, work-window message
            {0x0802706C, 0x0802707C, 0x08027082, 0x0802708A, 0x08027090, 0x08027096, 0x0802709C, 0x080270A2,
             0x080270AC, 0x080270C4, 0x080270CC, 0x080270D8, 0x080270F6, 0x08027104},
            // hex digit writer and page drawer
            {0x08029274, 0x08029280, 0x0802928A, 0x08029296, 0x08029298, 0x080292A4, 0x080292B0, 0x080292BC,
             0x080292C4, 0x080292DC, 0x080292E8, 0x08029302, 0x08029304, 0x0802931A, 0x08029326, 0x08029332,
             0x08029338, 0x0802933E, 0x08029364},
            // empty routine, flag setter, dispatcher
            {0x080294D0, 0x080294D4, 0x080294EE, 0x080294F8, 0x08029504, 0x08029506, 0x0802950A, 0x0802951E,
             0x08029524, 0x08029530, 0x08029536, 0x0802953E, 0x08029542, 0x08029544},
            // portrait viewer
            {0x0802977C, 0x080297A2, 0x080297B4, 0x080297CA, 0x080297D6, 0x080297EA, 0x080297F6, 0x08029800,
             0x08029810, 0x08029820, 0x08029832, 0x08029844, 0x0802986A, 0x08029872, 0x08029880, 0x08029890,
             0x080298AA, 0x080298B8, 0x080298C6, 0x080298CC, 0x080298CE, 0x080298D6, 0x080298DE, 0x080298E4},
        };
        s.names = {
            {0x08023004, true, "gf_halvorn_ui_indirect_bx_branch_entry_init"},
            {0x08023178, true, "gf_halvorn_ui_indirect_bx_branch_entry_shift"},
            {0x080232A0, true, "gf_halvorn_ui_indirect_bx_branch_entry_rebuild"},
            {0x0802364E, true, "gf_halvorn_ui_indirect_bx_branch_prologue_pick"},
            {0x08023DFC, true, "gf_halvorn_ui_indirect_bx_branch_dispatch_read"},
            {0x08023E70, true, "gf_halvorn_ui_indirect_bx_branch_dispatch_test"},
            {0x08023FF4, true, "gf_halvorn_ui_indirect_bx_branch_dispatch_commit"},
            {0x08025180, true, "gf_halvorn_ui_indirect_bx_branch_pass_close"},
            {0x080251D4, true, "gf_halvorn_ui_indirect_bx_branch_pass_tail"},
            {0x08025200, true, "gf_halvorn_ui_indirect_bx_branch_pass_cont"},
            {0x0802592C, true, "gf_halvorn_ui_indirect_bx_branch_phase_commit"},
            {0x08026080, true, "gf_halvorn_ui_indirect_bx_branch_cycle_test"},
            {0x08026388, true, "gf_halvorn_ui_indirect_bx_branch_cycle_bind"},
            {0x0802706C, true, "gf_halvorn_ui_indirect_bx_branch_channel_match"},
            {0x080272A8, true, "gf_halvorn_ui_indirect_bx_branch_channel_complete"},
            {0x0802739E, true, "gf_halvorn_ui_indirect_bx_branch_stream_start"},
            {0x08027454, true, "gf_halvorn_ui_indirect_bx_branch_stream_unpack"},
            {0x08027D6A, true, "gf_halvorn_ui_indirect_bx_branch_table_test"},
            {0x08027F7E, true, "gf_halvorn_ui_indirect_bx_branch_table_retire"},
            {0x08028EDC, true, "gf_halvorn_ui_indirect_bx_branch_window_bind"},
            {0x080294D0, true, "gf_halvorn_ui_indirect_bx_branch_layer_update"},
            {0x08029504, true, "gf_halvorn_ui_indirect_bx_branch_layer_write"},
            {0x0802977C, true, "gf_halvorn_ui_indirect_bx_branch_strip_filter"},
            {0x080298E4, true, "gf_halvorn_ui_indirect_bx_branch_strip_rebuild"},
        };
        s.hand_named = 0;

        s.fact_counts = {{"idle_backedge", 2}, {"jump_case", 23}};
        // A case's table is known by the ROM word that holds its address: a
        // literal of the module (no row of its own) near its switch. An idle
        // loop is named by its branch, back to the head of its row.
        s.fact_check = [](const SiteFact& f, const FactContext& c) {
            EXPECT_TRUE(f.thumb);
            if (f.fact == "jump_case") {
                const uint32_t w = rom_word_of(f);
                bool known = false;
                for (const Switch& sw : kSwitches) known |= sw.rom_word == w;
                EXPECT_TRUE(known) << f.value;
                EXPECT_EQ(w & 3u, 0u);
                EXPECT_EQ(row_at(c.rows, w, true), nullptr) << "the word is data";
                EXPECT_LT(w, f.pc + 0x1000u);
                EXPECT_GT(w + 0x1000u, f.pc);
            } else {
                EXPECT_EQ(row_at(c.rows, f.pc, true), nullptr);
                EXPECT_LT(f.pc - c.owner->pc, 16u) << "a short loop of its own row";
            }
        };
        s.ready_rows = 1642;
        // No code of the module is copied to a fixed RAM address.
        s.code_copies = 0;

        s.shape_sites = shape_sites;
        for (const auto& [branch, head] : {std::pair<uint32_t, uint32_t>{0x080297D4, 0x080297CA},
                                           std::pair<uint32_t, uint32_t>{0x080297F4, 0x080297EA}}) {
            char go[32];
            std::snprintf(go, sizeof go, "goto L_%08X;", head);
            s.text.push_back({TextExpect::Site,
                              branch,
                              true,
                              nullptr,
                              {"runtime_idle_backedge(" + hex(head) + "u);", go}});
        }
        s.idle_calls = 2;
        // The computed jumps dispatch on the loaded word and end their
        // fragment there.
        for (const Switch& sw : kSwitches) {
            if (sw.jump != 0)
                s.text.push_back({TextExpect::Site, sw.jump, true, nullptr, {"TARNWICK_TAIL_DISPATCH("}});
        }
        s.misfits = {
            {"a case missing from its table",
             [](std::vector<uint8_t>& rom) {
                 const Switch& state = kSwitches[0];
                 const uint32_t table = word_at(rom, state.rom_word);
                 for (uint32_t k = 0; k < state.words; ++k) put32(rom, table + 4 * k, 0x0802339D);
             },
             1,
             "",
             {"halvorn_ui", "jump_case", "0x08023390", "0x0802351C"}},
            {"an idle count whose loop is gone",
             [](std::vector<uint8_t>& rom) { put16(rom, 0x080297D4, 0x46C0); },
             1,
             "",
             {"halvorn_ui", "idle_backedge", "0x080297D4"}},
        };
        return s;
    }();
    return s;
}

}  // namespace

QM_MODULE_TESTS(HalvornUi, module_data())
