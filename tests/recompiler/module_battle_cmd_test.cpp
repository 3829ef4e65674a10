// Module battle_cmd in the project's manifest: its rows per segment and per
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

// The unit command routine's three computed jumps (mov pc, r3), each in
// front of the room its table would take.
struct Switch {
    uint32_t jump;
    const char* table;  // the fact value: the table, or the ROM word holding it
    size_t cases;       // entries the facts name
};
const Switch kSwitches[] = {
    {0x080BE56E, "0x080BE570", 8},           // command switch, 100 words right behind the jump
    {0x080BEE6E, "rom_word:0x080BEF70", 4},  // flag-value store blocks
    {0x080BF05E, "rom_word:0x080BF1EC", 5},  // kind masks
};
constexpr uint32_t kCommandTable = 0x080BE570;

// The three routines called with mov r12, pc; bx rN, by the ROM word that
// holds each, and the BX of each call (the register that holds the routine).
struct ProductCall {
    const char* callee;
    std::vector<std::pair<uint32_t, uint16_t>> sites;
};
constexpr uint16_t kBxR4 = 0x4720, kBxR6 = 0x4730, kBxR9 = 0x4748, kBxR10 = 0x4750;
const ProductCall kProductCalls[] = {
    {"rom_word:0x080C0B84", {{0x080C0AE0, kBxR4}, {0x080C0AE8, kBxR4}, {0x080C0AF4, kBxR4}, {0x080C0AFC, kBxR4}}},
    {"rom_word:0x080C141C", {{0x080C1288, kBxR6}, {0x080C1290, kBxR6}, {0x080C12DC, kBxR9}, {0x080C12EC, kBxR9}}},
    {"rom_word:0x080C1694",
     {{0x080C14C8, kBxR10}, {0x080C14D8, kBxR10}, {0x080C155C, kBxR6}, {0x080C156C, kBxR6}, {0x080C157C, kBxR6},
      {0x080C158C, kBxR6}}},
};

constexpr uint32_t kIdleBranch = 0x080BE238;
constexpr uint32_t kIdleHead = 0x080BE22E;

// Fill a row with everyday instructions up to a site.
void shape_sites(const ShapedImage& img) {
    for (const Switch& s : kSwitches) {
        fill_row_up_to(img, s.jump);
        img.put16(s.jump, 0x469F);  // mov pc, r3
    }
    // The command table: every word leads to the join; the eight case blocks
    // stand at their places among them.
    for (uint32_t k = 0; k < 100; ++k) img.put32(kCommandTable + 4 * k, 0x080BEE01);
    uint32_t k = 0;
    for (const SiteFact& f : img.facts) {
        if (f.fact == "jump_case" && f.value == kSwitches[0].table) img.put32(kCommandTable + 4 * k++, f.pc | 1u);
    }
    for (const ProductCall& c : kProductCalls) {
        for (const auto& [pc, bx] : c.sites) {
            fill_row_up_to(img, pc);
            img.put16(pc, 0x46FC);  // mov r12, pc
            img.put16(pc + 2, bx);
        }
    }
    // The length walk of slot list B: load, count, compare, go round.
    fill_row_up_to(img, kIdleBranch);
    img.put16(kIdleBranch, thumb_bne(kIdleBranch, kIdleHead));
}

const ModuleData& module_data() {
    static const ModuleData s = [] {
        ModuleData s;
        s.module = "battle_cmd";
        s.total_rows = 1245;
        // Three consecutive stretches of Thumb code.
        s.segments = {
            {"battle_cmd segment 1", {{0x080BE02C, 0x080BFB70}}, 515, 0},
            {"battle_cmd segment 2", {{0x080BFBA4, 0x080C178C}}, 413, 0},
            {"battle_cmd segment 3", {{0x080C1798, 0x080C2A0C}}, 317, 0},
        };
        s.row_stretches = {{0x080BE02C, 0x080BFB70}, {0x080BFBA4, 0x080C178C}, {0x080C1798, 0x080C2A0C}};
        s.row_positions = {{0, 0x080BE02C}, {514, 0x080BFB5E}, {515, 0x080BFBA4}, {928, 0x080C1798},
                           {-1, 0x080C2A08}};
        s.routines = {
            {"unit command routine head", 0x080BE378, 0x080BE570, 35, 0},
            {"exit sequence of a case block", 0x080BEB66, 0x080BEC62, 21, 0},
            {"refusal tail and the -1 exit", 0x080BEC62, 0x080BECEA, 14, 0},
            {"key-byte requirement case block", 0x080BECEA, 0x080BEE00, 19, 0},
            {"post-switch join and completion", 0x080BEE00, 0x080BEEF4, 18, 0},
            {"first-target checks", 0x080BEEF4, 0x080BEFB4, 12, 0},
            {"selection record and target marks", 0x080BEFB4, 0x080BF0B4, 20, 0},
            {"per-target values and common end", 0x080BF0B4, 0x080BF1D4, 15, 0},
            {"common epilogue and return-0 tail", 0x080BF1D4, 0x080BF1D8, 2, 0},
            {"status steps of the upkeep pass", 0x080BF934, 0x080BFB48, 77, 0},
            {"loop ends and return of the upkeep pass", 0x080BFB48, 0x080BFB70, 3, 0},
            {"battle scene opening", 0x080C02A4, 0x080C0700, 61, 0},
            {"combatant-tracking sequence", 0x080C1798, 0x080C19B0, 27, 0},
            {"colour-restore wrapper", 0x080C1A14, 0x080C1A24, 2, 0},
            {"interrupt-release wrapper", 0x080C1A24, 0x080C1A34, 2, 0},
            {"group average", 0x080C1A34, 0x080C1AFC, 13, 0},
            {"random group choice", 0x080C1AFC, 0x080C1C54, 24, 0},
            {"unit record growth step", 0x080C1C54, 0x080C1DF4, 30, 0},
            {"numbering step", 0x080C1DF4, 0x080C1EBC, 11, 0},
            {"release step", 0x080C1EBC, 0x080C1F50, 8, 0},
            {"first-instance mark", 0x080C1F50, 0x080C1FA8, 6, 0},
            {"random pick from a group record", 0x080C1FA8, 0x080C1FFC, 5, 0},
            {"group composition and unit placement", 0x080C1FFC, 0x080C2364, 52, 0},
            {"unit tally", 0x080C24F0, 0x080C2724, 41, 0},
            {"totals report and hand-out", 0x080C2724, 0x080C2A08, 64, 0},
            {"empty function", 0x080C2A08, 0x080C2A0C, 1, 0},
        };
        s.listed_rows = {
            // unit command routine head
            {0x080BE378, 0x080BE3A0, 0x080BE3BC, 0x080BE3C2, 0x080BE3E0, 0x080BE3F0, 0x080BE3FE, 0x080BE420,
             0x080BE424, 0x080BE432, 0x080BE43E, 0x080BE446, 0x080BE448, 0x080BE456, 0x080BE45E, 0x080BE466,
             0x080BE46A, 0x080BE46E, 0x080BE48E, 0x080BE494, 0x080BE498, 0x080BE4B2, 0x080BE4B8, 0x080BE4BC,
             0x080BE4D4, 0x080BE4DA, 0x080BE4DC, 0x080BE4FC, 0x080BE512, 0x080BE518, 0x080BE51A, 0x080BE528,
             0x080BE536, 0x080BE54E, 0x080BE568},
            // selection record and per-kind target marks
            {0x080BEFB4, 0x080BEFBA, 0x080BEFE8, 0x080BEFF2, 0x080BEFF6, 0x080BF000, 0x080BF002, 0x080BF010,
             0x080BF012, 0x080BF016, 0x080BF030, 0x080BF044, 0x080BF074, 0x080BF078, 0x080BF07C, 0x080BF080,
             0x080BF084, 0x080BF086, 0x080BF08A, 0x080BF0A4},
            // combatant-tracking sequence
            {0x080C1798, 0x080C17C0, 0x080C17D2, 0x080C17DE, 0x080C17E8, 0x080C17F0, 0x080C17F8, 0x080C17FE,
             0x080C1822, 0x080C1828, 0x080C183A, 0x080C1860, 0x080C1868, 0x080C18A8, 0x080C18B8, 0x080C18CC,
             0x080C18CE, 0x080C18D8, 0x080C18E8, 0x080C18F4, 0x080C1936, 0x080C1946, 0x080C1956, 0x080C1958,
             0x080C197C, 0x080C197E, 0x080C199E},
        };
        s.names = {
            {0x080BE02C, true, "gf_battle_cmd_indirect_bx_branch_entry_init"},
            {0x080BE22E, true, "gf_battle_cmd_indirect_bx_branch_entry_proceed"},
            {0x080BE378, true, "gf_battle_cmd_indirect_bx_branch_entry_retire"},
            {0x080BE700, true, "gf_battle_cmd_indirect_bx_branch_prologue_verify"},
            {0x080BE736, true, "gf_battle_cmd_indirect_bx_branch_prologue_rotate"},
            {0x080BE76C, true, "gf_battle_cmd_indirect_bx_branch_prologue_blend"},
            {0x080BE7D0, true, "gf_battle_cmd_indirect_bx_branch_prologue_refresh"},
            {0x080BE888, true, "gf_battle_cmd_indirect_bx_branch_prologue_resume"},
            {0x080BE96E, true, "gf_battle_cmd_indirect_bx_branch_epilogue_parse"},
            {0x080BE984, true, "gf_battle_cmd_indirect_bx_branch_epilogue_expand"},
            {0x080BEB08, true, "gf_battle_cmd_indirect_bx_branch_epilogue_refresh"},
            {0x080BECEA, true, "gf_battle_cmd_indirect_bx_branch_dispatch_pick"},
            {0x080BEE00, true, "gf_battle_cmd_indirect_bx_branch_dispatch_store"},
            {0x080BEE88, true, "gf_battle_cmd_indirect_bx_branch_dispatch_reset"},
            {0x080BEEA0, true, "gf_battle_cmd_indirect_bx_branch_dispatch_close"},
            {0x080BF074, true, "gf_battle_cmd_indirect_bx_branch_handler_match"},
            {0x080BF084, true, "gf_battle_cmd_indirect_bx_branch_handler_filter"},
            {0x080C0774, true, "gf_battle_cmd_indirect_bx_branch_cycle_start"},
            {0x080C0ABE, true, "gf_battle_cmd_indirect_bx_branch_cycle_sync"},
            {0x080C0AE4, true, "gf_battle_cmd_indirect_bx_branch_cycle_refresh"},
            {0x080C10E8, true, "gf_battle_cmd_indirect_bx_branch_node_setup"},
            {0x080C11EC, true, "gf_battle_cmd_indirect_bx_branch_node_select"},
            {0x080C1280, true, "gf_battle_cmd_indirect_bx_branch_node_validate"},
            {0x080C1470, true, "gf_battle_cmd_indirect_bx_branch_node_finish"},
            {0x080C14CC, true, "gf_battle_cmd_indirect_bx_branch_node_resume"},
            {0x080C1798, true, "gf_battle_cmd_indirect_bx_branch_slot_advance"},
            {0x080C199E, true, "gf_battle_cmd_indirect_bx_branch_slot_mirror"},
            {0x080C23E8, true, "gf_battle_cmd_indirect_bx_branch_buffer_advance"},
        };
        s.hand_named = 0;

        // No far branch (the BLs used as long branches keep the plain BL
        // form), no kept loop past an entry, no BX other than returns and the
        // product calls, no data run as code, no other fragment end.
        s.fact_counts = {{"idle_backedge", 1}, {"jump_case", 17}, {"mov_r12_pc_call", 14}};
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
                for (const ProductCall& k : kProductCalls) {
                    for (const auto& site : k.sites) known |= site.first == f.pc && f.value == k.callee;
                }
                EXPECT_TRUE(known) << f.value;
                // The return point after the BX starts a fragment.
                EXPECT_NE(row_at(c.rows, f.pc + 4, true), nullptr);
            } else {
                EXPECT_EQ(f.pc, kIdleBranch);
                EXPECT_EQ(c.owner->pc, kIdleHead);
            }
        };
        s.facts_check = [](const std::vector<SiteFact>& facts) {
            std::map<std::string, size_t> cases = jump_cases_per_table(facts);
            for (const Switch& sw : kSwitches) EXPECT_EQ(cases[sw.table], sw.cases) << sw.table;
        };
        s.ready_rows = 1245;
        // The module copies no code to a fixed RAM address.
        s.code_copies = 0;

        s.shape_sites = shape_sites;
        // The computed jumps dispatch and never run into their tables.
        for (const Switch& sw : kSwitches) {
            add_dispatch_text(s.text, sw.jump);
        }
        char go[32];
        std::snprintf(go, sizeof go, "goto L_%08X;", kIdleHead);
        s.text.push_back({TextExpect::Site, kIdleBranch, true, nullptr, {"runtime_idle_backedge(0x080BE22Eu);", go}});
        s.idle_calls = 1;
        s.misfits = {
            {"a command case missing from its table",
             [](std::vector<uint8_t>& rom) {
                 for (uint32_t k = 0; k < 100; ++k) put32(rom, kCommandTable + 4 * k, 0x080BEE01);
             },
             8,
             "facts of battle_cmd: jump_case at 0x080BE700 (Thumb): expected the table at 0x080BE570 to hold the "
             "case in its first 1024 words, found it nowhere"},
            {"a product call whose BX is gone",
             [](std::vector<uint8_t>& rom) { put16(rom, 0x080C14CA, 0x46C0); },
             1,
             "",
             {"facts of battle_cmd: mov_r12_pc_call at 0x080C14C8 (Thumb)", "expected MOV r12, pc then BX"}},
            {"the length walk without its branch back",
             [](std::vector<uint8_t>& rom) { put16(rom, kIdleBranch, 0x46C0); },
             1,
             "",
             {"battle_cmd", "idle_backedge", "0x080BE238"}},
            {"a flag-value table that lies outside the ROM",
             [](std::vector<uint8_t>& rom) { put32(rom, 0x080BEF70, 0x02000000); },
             -1,
             "",
             {"facts of battle_cmd: jump_case at 0x080BEE88 (Thumb)", "0x080BEF70", "0x02000000"}},
        };
        return s;
    }();
    return s;
}

}  // namespace

QM_MODULE_TESTS(BattleCmd, module_data())
