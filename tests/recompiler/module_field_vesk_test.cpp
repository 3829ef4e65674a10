// Module field_vesk in the project's manifest: its rows per segment and per
// routine, its per-site facts against its rows, and the module's ready rows
// generated and compiled from a synthetic image in the module's shape, run by
// the module harness (module_harness.h).
#include <map>
#include <string>

#include "module_harness.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

// The computed jumps (mov pc, r3) of the ready rows, each with its table
// directly behind it, or with the ROM word that holds the table's address.
struct Switch {
    uint32_t jump;
    const char* value;  // the facts' value
    uint32_t table;     // the table in the ROM layout (0: where the ROM word says)
    uint32_t words;     // the table's length
    size_t cases;       // entries the facts name
};
const Switch kKindSwitch = {0x080A12A2, "0x080A12A4", 0x080A12A4, 9, 5};    // detail panel kinds
const Switch kStateSwitch = {0x080A26BA, "0x080A26BC", 0x080A26BC, 13, 12};  // menu routine states
// The entry preview's ten kinds: the 40 bytes behind the jump up to the first
// case root.
const Switch kPreviewSwitch = {0x080A3F42, "0x080A3F44", 0x080A3F44, 10, 3};
// The choice grid's cells: the jump stands right in front of the 24 bytes
// before the first case.
const Switch kCellSwitch = {0x080A437E, "rom_word:0x080A4484", 0, 6, 4};
const Switch kAttributeSwitch = {0x080A4A22, "0x080A4A24", 0x080A4A24, 28, 4};  // description lines
// The field effect menu's five states: 22 bytes behind the jump before the
// first case block.
const Switch kEffectSwitch = {0x080A5CEC, "rom_word:0x080A5E48", 0, 5, 5};
const Switch kPictureSwitch = {0x080A9DDE, "0x080A9DE0", 0x080A9DE0, 5, 5};  // state icon pictures
// The effect applier's first switch: 11 words behind the jump and a 2-byte
// gap. Its other two table-only cases lie in world_nav's rows.
const Switch kEffectKindSwitch = {0x080A9F9C, "0x080A9FA0", 0x080A9FA0, 11, 1};
const Switch kSwitches[] = {kKindSwitch,      kStateSwitch,  kPreviewSwitch, kCellSwitch,
                            kAttributeSwitch, kEffectSwitch, kPictureSwitch, kEffectKindSwitch};

constexpr uint32_t kReadyFirst = 0x080A1000, kReadyEnd = 0x080AA000;

// The delay routine's countdown, classed as a polling loop.
constexpr uint32_t kIdleBranch = 0x080A890C, kIdleHead = 0x080A8908;

// Fill a row with everyday instructions up to a site.
void shape_sites(const ShapedImage& img) {
    for (const Switch& s : kSwitches) {
        fill_row_up_to(img, s.jump);
        img.put16(s.jump, 0x469F);  // mov pc, r3
        if (s.table == 0) continue;  // the harness's table behind the ROM word
        // The table names each case of its facts; the words left over repeat
        // the last case.
        uint32_t k = 0, last = 0;
        for (const SiteFact& f : img.facts) {
            if (f.fact == "jump_case" && f.value == s.value) {
                last = f.pc | 1u;
                img.put32(s.table + 4 * k++, last);
            }
        }
        for (; k < s.words; ++k) img.put32(s.table + 4 * k, last);
    }
    // The countdown: sub r3, #1; cmp r3, #0; bge back.
    fill_row_up_to(img, kIdleBranch);
    img.put16(kIdleBranch, 0xDAFC);
}

const ModuleData& module_data() {
    static const ModuleData s = [] {
        ModuleData s;
        s.module = "field_vesk";
        s.total_rows = 2428;
        // The menu routine's frame fragments (its dispatch, the fragment made
        // from its literal pool, its default case, loop head and exit) belong
        // with the first segment; its state blocks with the second.
        s.segments = {
            {"field_vesk segment 1", {{0x080A1000, 0x080A26F0}, {0x080A29FA, 0x080A29FC}, {0x080A324E, 0x080A328C}}, 373, 0},
            {"field_vesk segment 2, state blocks", {{0x080A26F0, 0x080A29FA}, {0x080A29FC, 0x080A324E}}, 242, 0},
            {"field_vesk segment 2, functions behind the menu routine", {{0x080A328C, 0x080A3EF0}}, 202, 0},
            {"field_vesk segment 3, up to 0x080A5533", {{0x080A3EF0, 0x080A5534}}, 389, 0},
            {"field_vesk segment 3, entry list browser", {{0x080A5534, 0x080A5B94}}, 91, 0},
            {"field_vesk segment 4", {{0x080A5B94, 0x080A7380}}, 381, 0},
            {"field_vesk segment 5", {{0x080A7380, 0x080A8604}}, 314, 0},
            {"field_vesk segment 6, member status and entry list menu", {{0x080A8604, 0x080A93A4}}, 215, 0},
            {"field_vesk segment 6, actor entry list menu and effect applier", {{0x080A93A4, 0x080AA000}}, 221, 0},
            {"the whole module", {{0x080A1000, 0x080AA000}}, 2428, 0},
        };
        s.row_positions = {{0, 0x080A1000}, {10, 0x080A1050}, {363, 0x080A2680}, {614, 0x080A327A},
                           {615, 0x080A32B8}, {1205, 0x080A5504}, {1206, 0x080A5534},
                           {1677, 0x080A737A}, {1678, 0x080A7380}, {2206, 0x080A93A0}, {2207, 0x080A93A4},
                           {-1, 0x080A9FFA}};
        s.routines = {
            {"entry thunks", 0x080A1000, 0x080A1050, 10, 0},
            {"flag pair on leaving a menu", 0x080A1050, 0x080A1070, 5, 0},
            {"flag pair on entering a menu", 0x080A1070, 0x080A1090, 5, 0},
            {"context address", 0x080A1090, 0x080A10D0, 1, 0},
            {"window-slot open", 0x080A10D0, 0x080A1114, 6, 0},
            {"window-slot close", 0x080A1114, 0x080A112C, 3, 0},
            {"entry detail panel with its kind blocks", 0x080A112C, 0x080A14F0, 63, 0},
            {"kind block 0x080A140A", 0x080A140A, 0x080A14F0, 9, 0},
            {"object maker, second source", 0x080A172C, 0x080A1778, 5, 0},
            {"object maker", 0x080A1778, 0x080A17C4, 5, 0},
            {"object attributes", 0x080A17C4, 0x080A1804, 2, 0},
            {"cursor placement", 0x080A1A40, 0x080A1AC0, 2, 0},
            {"cursor slide", 0x080A1AC0, 0x080A1BC8, 10, 0},
            {"empty routine", 0x080A1BC8, 0x080A1BCC, 1, 0},
            {"text window with key wait", 0x080A1D08, 0x080A1E38, 21, 0},
            {"menu routine prologue, loop head and dispatch", 0x080A2680, 0x080A26F0, 3, 0},
            {"menu routine default case, loop head and exit", 0x080A324E, 0x080A328C, 6, 0},
            {"command grid availability", 0x080A448C, 0x080A45CC, 17, 0},
            {"command grid labels", 0x080A45CC, 0x080A46B4, 20, 0},
            {"function 0x080A46B4", 0x080A46B4, 0x080A4754, 12, 0},
            {"function 0x080A4754", 0x080A4754, 0x080A47B4, 6, 0},
            {"function 0x080A47B4", 0x080A47B4, 0x080A4800, 4, 0},
            {"function 0x080A4800", 0x080A4800, 0x080A4924, 20, 0},
            {"entry description panel", 0x080A4924, 0x080A4DB4, 66, 0},
            {"quantity selector", 0x080A4F08, 0x080A51D0, 47, 0},
            {"function 0x080A524C", 0x080A524C, 0x080A5388, 24, 0},
            {"function 0x080A5388", 0x080A5388, 0x080A5534, 30, 0},
            {"entry list browser", 0x080A5788, 0x080A5B94, 57, 0},
            {"field effect menu state loop", 0x080A5CC0, 0x080A5FE0, 63, 0},
            {"list screen", 0x080A6CCC, 0x080A735C, 90, 0},
            // Further routines with the number of fragments the manifest gives them.
            {"list ordering by category", 0x080A1E38, 0x080A1F74, 19, 0},
            {"order list copy", 0x080A1F74, 0x080A1FD4, 8, 0},
            {"paged list cursor step", 0x080A1FD4, 0x080A2144, 23, 0},
            {"palette bank load", 0x080A2144, 0x080A21B0, 4, 0},
            {"page numbers", 0x080A21B0, 0x080A2268, 11, 0},
            {"tile-map palette rectangle", 0x080A2268, 0x080A22F4, 9, 0},
            {"menu set-up and teardown", 0x080A24D0, 0x080A2680, 35, 0},
            {"unit row selection", 0x080A38D0, 0x080A3C08, 50, 0},
            {"signed value printer", 0x080A4DB4, 0x080A4E20, 9, 0},
            {"field effect menu set-up and teardown", 0x080A5B94, 0x080A5CC0, 23, 0},
            {"field effect menu apply states", 0x080A5DFA, 0x080A5FA0, 26, 0},
            {"actor selection loop", 0x080A60D4, 0x080A6384, 49, 0},
            {"actor row selection loop", 0x080A63E4, 0x080A65E4, 31, 0},
            {"assigned entry slot store", 0x080A65E4, 0x080A6614, 3, 0},
            {"assigned entry slots panel", 0x080A6614, 0x080A6794, 21, 0},
            {"member selection entry", 0x080A7380, 0x080A7440, 15, 0},
            {"member selection single pass", 0x080A7440, 0x080A7478, 3, 0},
            {"menu screen entry", 0x080A7478, 0x080A76D0, 42, 0},
            {"menu page loop", 0x080A76D0, 0x080A77A4, 18, 0},
            {"four-column flag page", 0x080A7850, 0x080A7A34, 23, 0},
            {"member selection loop", 0x080A7D68, 0x080A7F44, 32, 0},
            {"member order swap", 0x080A7F44, 0x080A8034, 17, 0},
            {"row window set-up", 0x080A8034, 0x080A8088, 3, 0},
            {"member page window", 0x080A8088, 0x080A8114, 9, 0},
            {"status page browser", 0x080A8114, 0x080A847C, 67, 0},
            {"page row palette", 0x080A847C, 0x080A8508, 7, 0},
            {"state flag text", 0x080A8508, 0x080A8578, 6, 0},
            {"page row text", 0x080A8578, 0x080A8604, 10, 0},
            {"member status page", 0x080A8604, 0x080A8904, 46, 0},
            {"member status header", 0x080A8914, 0x080A8B10, 28, 0},
            {"record state flags", 0x080A8B10, 0x080A8B8C, 9, 0},
            {"pattern tile builder", 0x080A8C2C, 0x080A8CC0, 8, 0},
            {"three-cell figure", 0x080A8CC0, 0x080A8D34, 4, 0},
            {"list selection and detail redraw", 0x080A8D34, 0x080A8F40, 30, 0},
            {"entry list page redraw", 0x080A8F40, 0x080A90BC, 20, 0},
            {"actor entry list menu loop", 0x080A96D8, 0x080A99B0, 57, 0},
            {"grid cursor step", 0x080A99B0, 0x080A9A58, 18, 0},
            {"actor entry panel drawing", 0x080A9A5C, 0x080A9AEC, 12, 0},
            {"entry-use routine", 0x080A9E48, 0x080A9F0C, 11, 0},
            // 15 of the effect applier's 70 fragments lie in this module.
            {"effect applier, this module's share", 0x080A9F10, 0x080AA000, 15, 0},
        };
        s.listed_rows = {
            {0x080A10D0, 0x080A10EE, 0x080A10F2, 0x080A10F6, 0x080A1108, 0x080A110C},
            {0x080A112C, 0x080A1152, 0x080A1168, 0x080A118C, 0x080A118E, 0x080A11A2, 0x080A11B4, 0x080A11C0,
             0x080A11CC, 0x080A11E0, 0x080A11E2, 0x080A11F6, 0x080A11F8, 0x080A120C, 0x080A120E, 0x080A1222,
             0x080A1224, 0x080A1238, 0x080A1248, 0x080A1254, 0x080A1266, 0x080A126C, 0x080A1288, 0x080A1290,
             0x080A129C, 0x080A12C8},
            // kind blocks 0x080A12C8, 0x080A130C, 0x080A132C, 0x080A13AC
            {0x080A12C8, 0x080A12DE, 0x080A12E6, 0x080A12FA, 0x080A130A, 0x080A130C, 0x080A1322, 0x080A132A,
             0x080A132C, 0x080A1334, 0x080A1344, 0x080A1346, 0x080A1350, 0x080A135C, 0x080A137E, 0x080A1386,
             0x080A138C, 0x080A1396, 0x080A13A4, 0x080A13AA, 0x080A13AC, 0x080A13C0, 0x080A13D2, 0x080A13D8,
             0x080A13EA, 0x080A13EE, 0x080A13FC, 0x080A13FE, 0x080A1408, 0x080A140A},
            {0x080A1AC0, 0x080A1AF4, 0x080A1B1E, 0x080A1B30, 0x080A1B40, 0x080A1B52, 0x080A1B56, 0x080A1B98,
             0x080A1BB2, 0x080A1BB6, 0x080A1BC8},
            {0x080A1D08, 0x080A1D3A, 0x080A1D54, 0x080A1D68, 0x080A1D6C, 0x080A1D6E, 0x080A1D74, 0x080A1D7A,
             0x080A1D8E, 0x080A1D90, 0x080A1D9C, 0x080A1DAA, 0x080A1DB0, 0x080A1DB6, 0x080A1DD4, 0x080A1DE2,
             0x080A1DE8, 0x080A1DF4, 0x080A1DFA, 0x080A1E1A, 0x080A1E28, 0x080A1E38},
            {0x080A2680, 0x080A26AA, 0x080A26B4, 0x080A26F0},
            {0x080A324E, 0x080A3252, 0x080A3260, 0x080A3268, 0x080A3270, 0x080A327A},
            // the choice grid's jump and its case roots
            {0x080A4370, 0x080A4372, 0x080A4398, 0x080A439E, 0x080A43A0, 0x080A43A6, 0x080A43A8, 0x080A43AE,
             0x080A43B0, 0x080A43B6, 0x080A43B8, 0x080A43BE, 0x080A43C0},
            // the panel of description lines: its jump and its first case root
            {0x080A4A1C, 0x080A4A94},
            // the field effect menu's loop head, its jump and its first two case blocks
            {0x080A5CC0, 0x080A5CE0, 0x080A5CE6, 0x080A5D04, 0x080A5D16, 0x080A5D1C, 0x080A5D2A, 0x080A5D30,
             0x080A5D34},
            // the four-mark fill of the list screen's actor switch runs inside one fragment
            {0x080A7162, 0x080A717C},
            // the delay routine
            {0x080A8904, 0x080A8908, 0x080A8914},
            // the state icon pictures: the jump's fragment, the five cases, the default and the join
            {0x080A9DC4, 0x080A9DCE, 0x080A9DF4, 0x080A9DF8, 0x080A9DFC, 0x080A9E00, 0x080A9E04, 0x080A9E08,
             0x080A9E0C, 0x080A9E1C},
            // the effect applier's share of the module, up to its first case body
            {0x080A9F10, 0x080A9F2C, 0x080A9F48, 0x080A9F4A, 0x080A9F4E, 0x080A9F66, 0x080A9F82, 0x080A9F84,
             0x080A9F96, 0x080A9FCC, 0x080A9FE0, 0x080A9FEC, 0x080A9FEE, 0x080A9FF8, 0x080A9FFA},
        };
        s.names = {
            {0x080A1000, true, "gf_field_vesk_indirect_bx_branch_entry_init"},
            {0x080A1008, true, "gf_field_vesk_indirect_bx_branch_entry_setup"},
            {0x080A1038, true, "gf_field_vesk_indirect_bx_branch_entry_read"},
            {0x080A1048, true, "gf_field_vesk_indirect_bx_branch_entry_decode"},
            {0x080A1050, true, "gf_field_vesk_indirect_bx_branch_entry_unpack"},
            {0x080A1070, true, "gf_field_vesk_indirect_bx_branch_entry_find"},
            {0x080A1090, true, "gf_field_vesk_indirect_bx_branch_entry_verify"},
            {0x080A10D0, true, "gf_field_vesk_indirect_bx_branch_entry_validate"},
            {0x080A1114, true, "gf_field_vesk_indirect_bx_branch_entry_blend"},
            {0x080A112C, true, "gf_field_vesk_indirect_bx_branch_entry_accum"},
            {0x080A172C, true, "gf_field_vesk_indirect_bx_branch_epilogue_begin"},
            {0x080A17C4, true, "gf_field_vesk_indirect_bx_branch_epilogue_resolve"},
            {0x080A1870, true, "gf_field_vesk_indirect_bx_branch_epilogue_test"},
            {0x080A1A40, true, "gf_field_vesk_indirect_bx_branch_epilogue_rebuild"},
            {0x080A1BC8, true, "gf_field_vesk_indirect_bx_branch_epilogue_resume"},
            {0x080A1C6C, true, "gf_field_vesk_indirect_bx_branch_dispatch_init"},
            {0x080A1D08, true, "gf_field_vesk_indirect_bx_branch_dispatch_decode"},
            {0x080A1FD4, true, "gf_field_vesk_indirect_bx_branch_dispatch_restore"},
            {0x080A21B0, true, "gf_field_vesk_indirect_bx_branch_handler_verify"},
            {0x080A3354, true, "gf_field_vesk_indirect_bx_branch_phase_retire"},
            {0x080A34C0, true, "gf_field_vesk_indirect_bx_branch_frame_load"},
            {0x080A35F8, true, "gf_field_vesk_indirect_bx_branch_frame_combine"},
            {0x080A38A8, true, "gf_field_vesk_indirect_bx_branch_cycle_decode"},
            {0x080A3C08, true, "gf_field_vesk_indirect_bx_branch_cycle_handoff"},
            {0x080A3C98, true, "gf_field_vesk_indirect_bx_branch_block_fetch"},
            {0x080A4372, true, "gf_field_vesk_indirect_bx_branch_slot_lookup"},
            {0x080A43B8, true, "gf_field_vesk_indirect_bx_branch_slot_clamp"},
            {0x080A4A1C, true, "gf_field_vesk_indirect_bx_branch_stream_start"},
            {0x080A4B94, true, "gf_field_vesk_indirect_bx_branch_stream_align"},
            {0x080A4D8A, true, "gf_field_vesk_indirect_bx_branch_stream_resume"},
            {0x080A5788, true, "gf_field_vesk_indirect_bx_branch_queue_scale"},
            {0x080A5CE6, true, "gf_field_vesk_indirect_bx_branch_record_reset"},
            {0x080A5D04, true, "gf_field_vesk_indirect_bx_branch_record_clear"},
            {0x080A5DFA, true, "gf_field_vesk_indirect_bx_branch_cursor_read"},
            {0x080A5E22, true, "gf_field_vesk_indirect_bx_branch_cursor_expand"},
            {0x080A5E92, true, "gf_field_vesk_indirect_bx_branch_cursor_select"},
            {0x080A6CCC, true, "gf_field_vesk_indirect_bx_branch_layer_finalize"},
            {0x080A717C, true, "gf_field_vesk_indirect_bx_branch_strip_retire"},
            {0x080A7380, true, "gf_field_vesk_indirect_bx_branch_tile_match"},
            {0x080A76D0, true, "gf_field_vesk_indirect_bx_branch_sprite_unpack"},
            {0x080A8114, true, "gf_field_vesk_indirect_bx_branch_unit_finish"},
            {0x080A8604, true, "gf_field_vesk_indirect_bx_branch_source_parse"},
            {0x080A8904, true, "gf_field_vesk_indirect_bx_branch_source_retry"},
            {0x080A8908, true, "gf_field_vesk_indirect_bx_branch_source_fallback"},
            {0x080A90BC, true, "gf_field_vesk_indirect_bx_branch_matrix_store"},
            {0x080A9374, true, "gf_field_vesk_indirect_bx_branch_bounds_shift"},
            {0x080A93A0, true, "gf_field_vesk_indirect_bx_branch_bounds_accum"},
            {0x080A9DC4, true, "gf_field_vesk_indirect_bx_branch_index_test"},
            {0x080A9DF4, true, "gf_field_vesk_indirect_bx_branch_index_validate"},
            {0x080A9E04, true, "gf_field_vesk_indirect_bx_branch_index_shift"},
            {0x080A9F0C, true, "gf_field_vesk_indirect_bx_branch_index_purge"},
            {0x080A9F10, true, "gf_field_vesk_indirect_bx_branch_index_close"},
            {0x080A9FCC, true, "gf_field_vesk_indirect_bx_branch_index_retry"},
            {0x080A9FFA, true, "gf_field_vesk_indirect_bx_branch_index_shadow"},
            // the entries of the further routines counted above
            {0x080A1E38, true, "gf_field_vesk_indirect_bx_branch_dispatch_accum"},
            {0x080A1F74, true, "gf_field_vesk_indirect_bx_branch_dispatch_retire"},
            {0x080A2144, true, "gf_field_vesk_indirect_bx_branch_handler_select"},
            {0x080A2268, true, "gf_field_vesk_indirect_bx_branch_handler_update"},
            {0x080A24D0, true, "gf_field_vesk_indirect_bx_branch_step_parse"},
            {0x080A38D0, true, "gf_field_vesk_indirect_bx_branch_cycle_lookup"},
            {0x080A4DB4, true, "gf_field_vesk_indirect_bx_branch_stream_retry"},
            {0x080A5B94, true, "gf_field_vesk_indirect_bx_branch_record_pick"},
            {0x080A60D4, true, "gf_field_vesk_indirect_bx_branch_cursor_cont"},
            {0x080A63E4, true, "gf_field_vesk_indirect_bx_branch_window_finish"},
            {0x080A65E4, true, "gf_field_vesk_indirect_bx_branch_panel_lookup"},
            {0x080A6614, true, "gf_field_vesk_indirect_bx_branch_panel_select"},
            {0x080A7440, true, "gf_field_vesk_indirect_bx_branch_tile_combine"},
            {0x080A7478, true, "gf_field_vesk_indirect_bx_branch_tile_advance"},
            {0x080A7850, true, "gf_field_vesk_indirect_bx_branch_sprite_sync"},
            {0x080A7A34, true, "gf_field_vesk_indirect_bx_branch_sprite_release"},
            {0x080A7D68, true, "gf_field_vesk_indirect_bx_branch_actor_retire"},
            {0x080A7F44, true, "gf_field_vesk_indirect_bx_branch_unit_pick"},
            {0x080A8034, true, "gf_field_vesk_indirect_bx_branch_unit_apply"},
            {0x080A8088, true, "gf_field_vesk_indirect_bx_branch_unit_commit"},
            {0x080A847C, true, "gf_field_vesk_indirect_bx_branch_target_retire"},
            {0x080A8508, true, "gf_field_vesk_indirect_bx_branch_target_recover"},
            {0x080A8578, true, "gf_field_vesk_indirect_bx_branch_target_release"},
            {0x080A8914, true, "gf_field_vesk_indirect_bx_branch_source_recover"},
            {0x080A8B10, true, "gf_field_vesk_indirect_bx_branch_vector_verify"},
            {0x080A8C2C, true, "gf_field_vesk_indirect_bx_branch_vector_flush"},
            {0x080A8CC0, true, "gf_field_vesk_indirect_bx_branch_vector_finish"},
            {0x080A8D34, true, "gf_field_vesk_indirect_bx_branch_vector_exit"},
            {0x080A8F40, true, "gf_field_vesk_indirect_bx_branch_matrix_select"},
            {0x080A96D8, true, "gf_field_vesk_indirect_bx_branch_offset_expand"},
            {0x080A99B0, true, "gf_field_vesk_indirect_bx_branch_stride_open"},
            {0x080A9A58, true, "gf_field_vesk_indirect_bx_branch_stride_clamp"},
            {0x080A9A5C, true, "gf_field_vesk_indirect_bx_branch_stride_align"},
            {0x080A9E48, true, "gf_field_vesk_indirect_bx_branch_index_proceed"},
        };
        s.hand_named = 0;

        // Table cases and one polling loop: every BX of the ready rows is a
        // return (pop-then-BX or bx lr) or an entry thunk's; the BLs the menu
        // routine uses as long branches keep the ordinary call form; no loop
        // past an entry, no call through r12, no cross-module branch.
        size_t cases = 0;
        for (const Switch& sw : kSwitches) cases += sw.cases;
        s.fact_counts = {{"idle_backedge", 1}, {"jump_case", cases}};
        s.facts_on_rows = {"jump_case"};
        s.fact_check = [](const SiteFact& f, const FactContext& c) {
            EXPECT_TRUE(f.thumb);
            EXPECT_GE(f.pc, kReadyFirst);
            EXPECT_LT(f.pc, kReadyEnd);
            if (f.fact == "idle_backedge") {
                EXPECT_EQ(f.pc, kIdleBranch);
                EXPECT_EQ(c.owner->pc, kIdleHead);
                return;
            }
            const Switch* sw = nullptr;
            for (const Switch& k : kSwitches) {
                if (f.value == k.value) sw = &k;
            }
            ASSERT_NE(sw, nullptr) << f.value;
            // Each case lies behind its table, inside its routine.
            EXPECT_GE(f.pc, sw->jump + 2 + 4 * sw->words);
            EXPECT_LT(f.pc, sw->jump + 0xC00u);
        };
        s.facts_check = [](const std::vector<SiteFact>& facts) {
            std::map<std::string, size_t> cases = jump_cases_per_table(facts);
            for (const Switch& sw : kSwitches) EXPECT_EQ(cases[sw.value], sw.cases) << sw.value;
        };
        s.ready_rows = 2428;
        // The module copies no code to a fixed RAM address.
        s.code_copies = 0;

        s.shape_sites = shape_sites;
        // The computed jumps dispatch and never run into their tables.
        for (const Switch& sw : kSwitches) {
            add_dispatch_text(s.text, sw.jump);
        }
        s.text.push_back({TextExpect::Site, kIdleBranch, true, nullptr,
                           {"runtime_idle_backedge(0x080A8908u);", "goto L_080A8908;"}});
        s.idle_calls = 1;
        s.misfits = {
            {"kind blocks missing from the kind table",
             [](std::vector<uint8_t>& rom) {
                 for (uint32_t k = 0; k < kKindSwitch.words; ++k) put32(rom, kKindSwitch.table + 4 * k, 0x080A140B);
             },
             4,
             "facts of field_vesk: jump_case at 0x080A12C8 (Thumb): expected the table at 0x080A12A4 to hold the "
             "case in its first 1024 words, found it nowhere"},
            {"a state block missing from the state table",
             [](std::vector<uint8_t>& rom) { put32(rom, kStateSwitch.table, 0x080A323D); },
             1,
             "",
             {"facts of field_vesk: jump_case at 0x080A26F0 (Thumb)", "0x080A26BC"}},
            {"a cell table word that lies outside the ROM",
             [](std::vector<uint8_t>& rom) { put32(rom, 0x080A4484, 0x02000000); },
             -1,
             "",
             {"facts of field_vesk: jump_case at 0x080A4398 (Thumb)", "0x080A4484", "0x02000000"}},
            {"the countdown without its branch back",
             [](std::vector<uint8_t>& rom) { put16(rom, kIdleBranch, 0x46C0); },
             1,
             "",
             {"field_vesk", "idle_backedge", "0x080A890C"}},
        };
        return s;
    }();
    return s;
}

}  // namespace

QM_MODULE_TESTS(FieldVesk, module_data())
