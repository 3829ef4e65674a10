// Module overworld_actor in the project's manifest: its rows per segment
// and per routine, its per-site facts against its rows, and the whole module
// generated and compiled from a synthetic image in the module's shape, run by
// the module harness (module_harness.h).
#include <cstdio>
#include <map>
#include <string>

#include "module_harness.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

// The five computed jumps (mov pc, r3), by the ROM word that holds each
// table. Where the jump's own pc is not fixed, the image puts it inside the
// fragment that ends with it.
struct Switch {
    uint32_t jump;
    const char* table;
    size_t cases;  // entries the facts name
};
const Switch kSwitches[] = {
    {0x0808B2DA, "rom_word:0x0808B300", 5},  // switch setter of the field state value
    {0x0808F634, "rom_word:0x0808F7E0", 9},  // window effect frame routine, by mode
    {0x0808FF22, "rom_word:0x08090100", 5},  // display command switch
    {0x080901DE, "rom_word:0x08090260", 5},  // effect command switch
    {0x08090B1E, "rom_word:0x08090E50", 7},  // colour effect of the palette conversion
};

// The routines called with mov r12, pc; bx rN and the BX of each call.
struct R12Call {
    uint32_t pc;
    const char* callee;
    uint16_t bx;
};
constexpr uint16_t kBxR3 = 0x4718, kBxR4 = 0x4720;
const R12Call kR12Calls[] = {
    {0x0808AF80, "rom_word:0x0808B028", kBxR3},  // encounter roll scaling
    {0x0808B5DC, "rom_word:0x0808B648", kBxR3},  // placement height
    {0x0808C074, "rom_word:0x0808C118", kBxR4},  // step meter
    {0x08091060, "rom_word:0x080910E0", kBxR3},  // ratio tint products
    {0x08091074, "rom_word:0x080910E0", kBxR3},
    {0x08091088, "rom_word:0x080910E0", kBxR3},
};

// The two loops classed as polling loops: branch and head.
const std::pair<uint32_t, uint32_t> kIdle[] = {{0x0808AFBC, 0x0808AFB2}, {0x080907DE, 0x080907D6}};

void shape_sites(const ShapedImage& img) {
    for (const Switch& s : kSwitches) {
        fill_row_up_to(img, s.jump);
        img.put16(s.jump, 0x469F);  // mov pc, r3
    }
    for (const R12Call& c : kR12Calls) {
        fill_row_up_to(img, c.pc);
        img.put16(c.pc, 0x46FC);  // mov r12, pc
        img.put16(c.pc + 2, c.bx);
    }
    for (const auto& [branch, head] : kIdle) {
        fill_row_up_to(img, branch);
        img.put16(branch, thumb_bne(branch, head));
    }
}

const ModuleData& module_data() {
    static const ModuleData s = [] {
        ModuleData s;
        s.module = "overworld_actor";
        s.total_rows = 2079;
        s.segments = {
            {"entry thunks", {{0x0808A000, 0x0808A5F8}}, 191, 0},
            {"overworld_actor segment 1", {{0x0808A000, 0x0808BA1C}}, 505, 0},
            {"overworld_actor segment 2", {{0x0808BA1C, 0x0808D394}}, 395, 0},
            {"overworld_actor segment 3", {{0x0808D394, 0x0808F140}}, 553, 0},
            {"overworld_actor segment 4", {{0x0808F140, 0x0809088C}}, 271, 0},
            {"overworld_actor segment 5", {{0x0809088C, 0x0809200C}}, 355, 0},
            {"first half of the segment", {{0x0808A000, 0x0808C4F8}}, 643, 0},
            {"sequencer and handler routines", {{0x0808C4F8, 0x0808E680}}, 626, 0},
            {"field actions and screen effects", {{0x0808E680, 0x0809088C}}, 455, 0},
        };
        s.row_stretches = {{0x0808A000, 0x0809200C}};
        s.row_positions = {{0, 0x0808A000}, {190, 0x0808A5F0}, {-1, 0x08091FF0}};
        s.routines = {
            {"pair-table lookup", 0x0808B1D8, 0x0808B248, 5, 0},
            {"value read", 0x0808B248, 0x0808B25C, 1, 0},
            {"keyed rule search", 0x0808B25C, 0x0808B2B0, 4, 0},
            {"switch setter", 0x0808B2B0, 0x0808B320, 8, 0},
            {"battle-stage lookup", 0x0808B320, 0x0808B398, 6, 0},
            {"registry clear", 0x0808B9F8, 0x0808BA1C, 2, 0},
            {"object slot lookup", 0x0808BA1C, 0x0808BA38, 3, 0},
            {"placed-object id search", 0x0808EC14, 0x0808EC4C, 3, 0},
            {"lone return", 0x0808EC4C, 0x0808EC50, 1, 0},
            {"id action with engine call 5", 0x0808EC50, 0x0808EC8C, 5, 0},
            {"id action with the 18-frame wait", 0x0808EC8C, 0x0808ECE0, 6, 0},
            {"id action with engine call 4", 0x0808ECE0, 0x0808ED1C, 5, 0},
            {"id action with engine call 2", 0x0808ED1C, 0x0808ED4C, 3, 0},
            {"object by id", 0x0808ED4C, 0x0808ED78, 4, 0},
            {"byte +84 clear by id", 0x0808ED78, 0x0808EDAC, 3, 0},
            {"window effect frame routine up to its table", 0x0808F52C, 0x0808F638, 11, 0},
            {"window effect pattern cases", 0x0808F770, 0x0808FA52, 33, 0},
            {"window effect common exit", 0x0808FE10, 0x0808FE38, 2, 0},
            {"display command switch", 0x0808FEFC, 0x080901C0, 34, 0},
            {"effect command switch", 0x080901C0, 0x08090378, 27, 0},
            {"tile buffer fill and upload", 0x080907B0, 0x08090824, 4, 0},
            {"clamp into 0-31", 0x08091294, 0x080912A8, 3, 0},
            {"cap at 0x7C00", 0x080912A8, 0x080912B8, 2, 0},
        };
        s.listed_rows = {
            // window effect frame routine
            {0x0808F52C, 0x0808F588, 0x0808F590, 0x0808F59A, 0x0808F5A0, 0x0808F5B8, 0x0808F5C4, 0x0808F5F0,
             0x0808F5FC, 0x0808F61C, 0x0808F62E},
            // switch setter and its case blocks
            {0x0808B2B0, 0x0808B2DC, 0x0808B2E0, 0x0808B2E4, 0x0808B2E8, 0x0808B2EC, 0x0808B2F0, 0x0808B2F2},
            // tile buffer
            {0x080907B0, 0x080907D6, 0x080907E8, 0x08090802},
        };
        s.names = {
            {0x0808A000, true, "gf_overworld_actor_indirect_bx_branch_entry_init"},
            {0x0808A008, true, "gf_overworld_actor_indirect_bx_branch_entry_setup"},
            {0x0808A88A, true, "gf_overworld_actor_indirect_bx_branch_dispatch_sync"},
            {0x0808A8E4, true, "gf_overworld_actor_game_mode_scheduler"},
            {0x0808B05C, true, "gf_overworld_actor_encounter_group_lookup"},
            {0x0808B2B0, true, "gf_overworld_actor_indirect_bx_branch_tick_expand"},
            {0x0808B320, true, "gf_overworld_actor_battle_stage_lookup"},
            {0x0808BB2C, true, "gf_overworld_actor_restore_saved_npcs"},
            {0x0808BC9C, true, "gf_overworld_actor_indirect_bx_branch_stage_unpack"},
            {0x0808C078, true, "gf_overworld_actor_indirect_bx_branch_stage_recover"},
            {0x0808C3EA, true, "gf_overworld_actor_indirect_bx_branch_phase_clear"},
            {0x0808C4F8, true, "gf_overworld_actor_indirect_bx_branch_phase_handoff"},
            {0x0808E8D4, true, "gf_overworld_actor_indirect_bx_branch_record_refresh"},
            {0x0808EA2E, true, "gf_overworld_actor_indirect_bx_branch_record_bind"},
            {0x0808ED7E, true, "gf_overworld_actor_indirect_bx_branch_cursor_fallback"},
            {0x0808F0D8, true, "gf_overworld_actor_indirect_bx_branch_window_apply"},
            {0x0808F52C, true, "gf_overworld_actor_indirect_bx_branch_panel_advance"},
            {0x0808F9A0, true, "gf_overworld_actor_indirect_bx_branch_layer_begin"},
            {0x0808FB3C, true, "gf_overworld_actor_indirect_bx_branch_layer_shift"},
            {0x0808FE10, true, "gf_overworld_actor_indirect_bx_branch_layer_attach"},
            {0x0808FE1E, true, "gf_overworld_actor_indirect_bx_branch_layer_release"},
            {0x0808FEFC, true, "gf_overworld_actor_indirect_bx_branch_strip_parse"},
            {0x08090168, true, "gf_overworld_actor_indirect_bx_branch_strip_sync"},
            {0x080907B0, true, "gf_overworld_actor_indirect_bx_branch_tile_complete"},
            {0x080907D6, true, "gf_overworld_actor_indirect_bx_branch_tile_finalize"},
            {0x080907E8, true, "gf_overworld_actor_indirect_bx_branch_tile_retire"},
            {0x08090802, true, "gf_overworld_actor_indirect_bx_branch_tile_exit"},
            {0x08090B38, true, "gf_overworld_actor_indirect_bx_branch_sprite_select"},
            {0x08091064, true, "gf_overworld_actor_indirect_bx_branch_actor_verify"},
            {0x08091294, true, "gf_overworld_actor_indirect_bx_branch_actor_complete"},
            {0x080912A8, true, "gf_overworld_actor_indirect_bx_branch_actor_exit"},
            {0x08091C70, true, "gf_overworld_actor_indirect_bx_branch_source_store"},
        };
        s.hand_named = 4;

        // No far branch (the BLs used as long branches keep the plain BL
        // form), no kept loop past an entry, no BX other than returns and the
        // calls through r12, no data run as code, no other fragment end, no
        // direct call into another module (all of them are BLs through
        // dispatch).
        s.fact_counts = {{"idle_backedge", 2}, {"jump_case", 31}, {"mov_r12_pc_call", 6}};
        s.facts_on_rows = {"jump_case"};
        s.fact_check = [](const SiteFact& f, const FactContext& c) {
            EXPECT_TRUE(f.thumb);
            if (f.fact == "jump_case") {
                const Switch* sw = nullptr;
                for (const Switch& k : kSwitches) {
                    if (f.value == k.table) sw = &k;
                }
                ASSERT_NE(sw, nullptr) << f.value;
                // Each case lies behind its switch, within the routine.
                EXPECT_GT(f.pc, sw->jump);
                EXPECT_LT(f.pc, sw->jump + 0x800u);
            } else if (f.fact == "mov_r12_pc_call") {
                bool known = false;
                for (const R12Call& k : kR12Calls) known |= k.pc == f.pc && f.value == k.callee;
                EXPECT_TRUE(known) << f.value;
                // The return point after the BX starts a fragment.
                EXPECT_NE(row_at(c.rows, f.pc + 4, true), nullptr);
            } else {
                bool known = false;
                for (const auto& [branch, head] : kIdle) known |= f.pc == branch && c.owner->pc == head;
                EXPECT_TRUE(known) << hex(f.pc);
            }
        };
        s.facts_check = [](const std::vector<SiteFact>& facts) {
            std::map<std::string, size_t> cases = jump_cases_per_table(facts);
            for (const Switch& sw : kSwitches) EXPECT_EQ(cases[sw.table], sw.cases) << sw.table;
        };
        s.ready_rows = 2079;
        // The module copies no code to a fixed RAM address.
        s.code_copies = 0;

        s.shape_sites = shape_sites;
        // The computed jumps dispatch and never run into what follows them.
        for (const Switch& sw : kSwitches) {
            add_dispatch_text(s.text, sw.jump);
        }
        for (const auto& [branch, head] : kIdle) {
            char idle[64], go[32];
            std::snprintf(idle, sizeof idle, "runtime_idle_backedge(0x%08Xu);", head);
            std::snprintf(go, sizeof go, "goto L_%08X;", head);
            s.text.push_back({TextExpect::Site, branch, true, nullptr, {idle, go}});
        }
        s.idle_calls = 2;
        s.misfits = {
            {"a window effect table without its cases",
             [](std::vector<uint8_t>& rom) { put32(rom, 0x0808F7E0, 0x087FF000); },
             9,
             "",
             {"facts of overworld_actor: jump_case at 0x0808F770 (Thumb)", "0x087FF000"}},
            {"a ratio tint product whose BX is gone",
             [](std::vector<uint8_t>& rom) { put16(rom, 0x08091076, 0x46C0); },
             1,
             "",
             {"facts of overworld_actor: mov_r12_pc_call at 0x08091074 (Thumb)", "expected MOV r12, pc then BX"}},
            {"the tile pattern loop without its branch back",
             [](std::vector<uint8_t>& rom) { put16(rom, 0x080907DE, 0x46C0); },
             1,
             "",
             {"overworld_actor", "idle_backedge", "0x080907DE"}},
        };
        return s;
    }();
    return s;
}

}  // namespace

QM_MODULE_TESTS(OverworldActor, module_data())
