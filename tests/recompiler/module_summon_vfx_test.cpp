// Module summon_vfx in the project's manifest: its rows per segment and per
// routine, its per-site facts against its rows, and the whole module
// generated and compiled from a synthetic image in the module's shape, run by
// the module harness (module_harness.h).
#include <cstdio>
#include <string>

#include "module_harness.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

// Calls that leave their return address in r12: (mov r12, pc, the register
// the BX takes, the ROM word that holds the callee).
struct R12Call {
    uint32_t pc;
    uint16_t bx;
    uint32_t callee_word;
};
constexpr R12Call kR12Calls[] = {
    {0x080E19F8, 0x4738, 0x080E1ABC},  // the line block's scaling routine, by bx r7
    {0x080E1A10, 0x4738, 0x080E1ABC},
    {0x080E39D8, 0x4728, 0x080E3A10},  // the object placement's scaling, by bx r5
    {0x080E39EC, 0x4728, 0x080E3A10},
};

// The effect routine's two switches: mov pc, r3 on a word of a table whose
// address a ROM word holds, and the cases only the table reaches.
struct Switch {
    uint32_t jump;
    uint32_t rom_word;
    std::vector<uint32_t> cases;
};
const Switch kSwitches[] = {
    {0x080E4920, 0x080E4B30, {0x080E4AB8, 0x080E4ABC, 0x080E4AC0, 0x080E4AC4, 0x080E4AD2}},
    {0x080E53F2,
     0x080E54D8,
     {0x080E547C, 0x080E5484, 0x080E548C, 0x080E5494, 0x080E549C, 0x080E54A4, 0x080E54AC, 0x080E54B4,
      0x080E54BC, 0x080E54C4, 0x080E5504, 0x080E550C, 0x080E5514}},
};

constexpr uint32_t kFadeStep = 0x080E46F0;
constexpr uint32_t kFadeJoin = 0x080E551A;
constexpr uint32_t kFrameTail = 0x080E640E;

// Loops that close inside one fragment: (head, backward branch).
constexpr std::pair<uint32_t, uint32_t> kKeptLoops[] = {
    {0x080DF9F2, 0x080DFA04},  // byte-halving copy: columns
    {0x080DFE06, 0x080DFE12},  // quarter-turn copy: columns
    {0x080E1D90, 0x080E1D9A},  // clear loop of the phase-2 set-up
    {0x080E318C, 0x080E319C},  // byte copies of the image expansion
    {0x080E31C4, 0x080E31D0}, {0x080E31EA, 0x080E31F8},
    {0x080E3214, 0x080E3224}, {0x080E3356, 0x080E3362},  // six-value loop
    {0x080E5058, 0x080E5064},                            // particle array clear
    {0x080E6A36, 0x080E6A40},                            // impact spark clear loop
    {0x080E7368, 0x080E7386},                            // 16-slot particle claim search
    {0x080E73CE, 0x080E73EC},                            // 32-slot particle claim search
    {0x080E787E, 0x080E788A},                            // dot-field record reset
    {0x080E790E, 0x080E791A},                            // zero colour lines
    {0x080E7968, 0x080E7974},                            // fill colour lines
};

// Fragments that start behind a long branch and decode the literal pool
// there, which the game never runs: (entry, halfwords, the branch's target).
struct PoolFragment {
    uint32_t entry;
    std::vector<uint16_t> halfwords;
    uint32_t target;
    const char* target_symbol;
};
const PoolFragment kPoolFragments[] = {
    {0x080E578E,
     {0x0000, 0x00B4, 0x0000, 0x00A0, 0x0000, 0x007D, 0x0000, 0xE048},
     0x080E5830,
     "gf_summon_vfx_indirect_bx_branch_window_close"},
    {0x080E5ACA,
     {0x0000, 0x0C56, 0x0201, 0xE7CA},
     0x080E5A68,
     "gf_summon_vfx_indirect_bx_branch_panel_select"},
};

uint16_t thumb_cond(uint32_t cond, uint32_t from, uint32_t to) {
    return uint16_t(0xD000u | (cond << 8) | ((uint32_t(int32_t(to - (from + 4)) >> 1)) & 0xFFu));
}

void shape_sites(const ShapedImage& img) {
    for (const R12Call& c : kR12Calls) {
        img.put16(c.pc, 0x46FC);  // mov r12, pc
        img.put16(c.pc + 2, c.bx);
    }
    // The set-up switch: ldr, lsls, ldr, mov pc behind the bound test.
    img.put16(0x080E491A, 0x4985);  // ldr r1, [pc, #532]: the table word
    img.put16(0x080E491C, 0x0080);  // lsls r0, r0, #2
    img.put16(0x080E491E, 0x5843);  // ldr r3, [r0, r1]
    img.put16(0x080E4920, 0x469F);  // mov pc, r3
    // The fade-step switch as the game has it: the dispatch, then cases of
    // ldr r0, literal; bl the fade step; b the join (the last case returns
    // into the join itself), and each return fragment a b to the join.
    const uint16_t kDispatch[5] = {0x9818, 0x4A3A, 0x0083, 0x58D3, 0x469F};
    for (uint32_t k = 0; k < 5; ++k) img.put16(0x080E53EA + 2 * k, kDispatch[k]);
    for (uint32_t c : kSwitches[1].cases) {
        img.put16(c, 0x4800);
        put_bl(img, c + 2, kFadeStep);
        if (c + 6 != kFadeJoin) img.put16(c + 6, thumb_b(c + 6, kFadeJoin));
    }
    // The idle loop: subs r7, #0x68; cmp r7, #0x68; bgt back.
    img.put16(0x080E5934, 0x3F68);
    img.put16(0x080E5936, 0x2F68);
    img.put16(0x080E5938, thumb_cond(0xC, 0x080E5938, 0x080E5934));
    for (const auto& [head, branch] : kKeptLoops) put_loop(img, head, branch);
    // A long branch into the frame tail, followed by the pool its return
    // point decodes.
    put_bl(img, 0x080E578A, kFrameTail);
    for (const PoolFragment& p : kPoolFragments) {
        for (size_t k = 0; k < p.halfwords.size(); ++k) img.put16(p.entry + 2 * uint32_t(k), p.halfwords[k]);
    }
    // The dot-field riser pass runs on into spell_script: bge over the wrap
    // store.
    img.put16(0x080E8004, thumb_cond(0xA, 0x080E8004, 0x080E800A));
}

const ModuleData& module_data() {
    static const ModuleData s = [] {
        ModuleData s;
        s.module = "summon_vfx";
        s.total_rows = 1959;
        // All Thumb.
        s.segments = {
            {"summon_vfx segment 1", {{0x080DF006, 0x080E0C84}}, 402, 0},
            {"summon_vfx segment 2", {{0x080E0C84, 0x080E28F4}}, 377, 0},
            {"summon_vfx segment 3", {{0x080E28F4, 0x080E46F0}}, 437, 0},
            {"summon_vfx segment 4", {{0x080E46F0, 0x080E6638}}, 423, 0},
            {"summon_vfx segment 5", {{0x080E6638, 0x080E800A}}, 320, 0},
        };
        s.row_stretches = {{0x080DF006, 0x080E800A}};
        s.row_positions = {{0, 0x080DF006},    {402, 0x080E0C84},  {779, 0x080E28F4},  {1216, 0x080E46F0},
                           {1227, 0x080E47B8}, {1638, 0x080E65F8}, {1639, 0x080E6638}, {-1, 0x080E7FF6}};
        s.routines = {
            {"effect 0x080DEA70: frame body and ending", 0x080DF006, 0x080DF8B8, 121, 0},
            {"stored-position move", 0x080DF8B8, 0x080DF90C, 5, 0},
            {"approach move", 0x080DF90C, 0x080DF9D0, 10, 0},
            {"byte-halving copy", 0x080DF9D0, 0x080DFA18, 3, 0},
            {"effect 0x080DFA48 and its four entries", 0x080DFA18, 0x080DFDDC, 61, 0},
            {"quarter-turn picture copy", 0x080DFDDC, 0x080DFE2C, 5, 0},
            {"effect 0x080DFE2C", 0x080DFE2C, 0x080E01E4, 47, 0},
            {"effect 0x080E01E4", 0x080E01E4, 0x080E0524, 45, 0},
            {"colour loader", 0x080E0524, 0x080E0564, 5, 0},
            {"effect 0x080E0564", 0x080E0564, 0x080E08C0, 46, 0},
            {"effect 0x080E08C0", 0x080E08C0, 0x080E0C84, 54, 0},
            {"effect 0x080E0C84", 0x080E0C84, 0x080E1040, 51, 0},
            {"effect 0x080E1040", 0x080E1040, 0x080E155C, 65, 0},
            {"jitter routine", 0x080E155C, 0x080E15E8, 5, 0},
            {"effect 0x080E15E8", 0x080E15E8, 0x080E2538, 211, 0},
            {"effect 0x080E2538", 0x080E2538, 0x080E28F4, 45, 0},
            {"entry wrapper 0x080E28F4", 0x080E28F4, 0x080E291C, 6, 0},
            {"entry wrappers 0x080E291C-0x080E2940", 0x080E291C, 0x080E294C, 8, 0},
            {"entry wrapper 0x080E294C", 0x080E294C, 0x080E2974, 6, 0},
            {"effect 0x080E2974", 0x080E2974, 0x080E302C, 81, 0},
            {"effect 0x080E302C", 0x080E302C, 0x080E38B8, 120, 0},
            {"three-axis motion step", 0x080E38B8, 0x080E3908, 4, 0},
            {"two-axis motion step", 0x080E3908, 0x080E3944, 3, 0},
            {"projection and placement wrappers", 0x080E3944, 0x080E3994, 8, 0},
            {"object placement routine", 0x080E3994, 0x080E3A14, 9, 0},
            {"record probe", 0x080E3A14, 0x080E3A3C, 2, 0},
            {"effect runner", 0x080E3A3C, 0x080E3AA0, 12, 0},
            {"effect 0x080E3AA0", 0x080E3AA0, 0x080E40A4, 83, 0},
            {"effect 0x080E40A4", 0x080E40A4, 0x080E46F0, 95, 0},
            {"palette fade step", 0x080E46F0, 0x080E47B8, 11, 0},
            {"variant effect routine", 0x080E47B8, 0x080E6638, 412, 0},
            {"variant effect routine: fade-step switch", 0x080E53EA, 0x080E551A, 26, 0},
            {"radial wave effect", 0x080E6638, 0x080E6948, 39, 0},
            {"side-swapped wrapper", 0x080E6948, 0x080E698C, 4, 0},
            {"impact spark effect", 0x080E698C, 0x080E6D3C, 48, 0},
            {"formation placer", 0x080E6D3C, 0x080E6EAC, 17, 0},
            {"burst effect", 0x080E6EAC, 0x080E727C, 48, 0},
            {"colour add", 0x080E727C, 0x080E72E0, 5, 0},
            {"palette upload", 0x080E72E0, 0x080E7320, 1, 0},
            {"dot-field wrappers", 0x080E7320, 0x080E7338, 4, 0},
            {"particle claims", 0x080E7338, 0x080E7404, 8, 0},
            {"dot-field effect, this module's share", 0x080E7404, 0x080E800A, 146, 0},
            {"dot-field effect: spark and riser passes", 0x080E7ED6, 0x080E800A, 13, 0},
        };
        s.listed_rows = {
            // the object placement routine
            {0x080E3994, 0x080E39AE, 0x080E39B8, 0x080E39BE, 0x080E39CA, 0x080E39D2, 0x080E39DC, 0x080E39E4,
             0x080E39F0},
            // the palette fade step
            {0x080E46F0, 0x080E4704, 0x080E4710, 0x080E472C, 0x080E4758, 0x080E475E, 0x080E4766, 0x080E476C,
             0x080E4774, 0x080E477A, 0x080E47A4},
            // the set-up switch and its cases
            {0x080E491A, 0x080E4AB8, 0x080E4ABC, 0x080E4AC0, 0x080E4AC4, 0x080E4AC6, 0x080E4AD0, 0x080E4AD2},
            // the spark and riser passes
            {0x080E7ED6, 0x080E7EE6, 0x080E7EF8, 0x080E7F02, 0x080E7F0C, 0x080E7F52, 0x080E7F5C, 0x080E7F72,
             0x080E7F80, 0x080E7F8C, 0x080E7F96, 0x080E7FA8, 0x080E7FF6},
        };
        s.names = {
            {0x080DF006, true, "gf_summon_vfx_indirect_bx_branch_entry_init"},
            {0x080DF8B8, true, "gf_summon_vfx_indirect_bx_branch_prologue_restore"},
            {0x080DF90C, true, "gf_summon_vfx_indirect_bx_branch_prologue_release"},
            {0x080DF9D0, true, "gf_summon_vfx_indirect_bx_branch_epilogue_parse"},
            {0x080DF9F2, true, "gf_summon_vfx_indirect_bx_branch_epilogue_unpack"},
            {0x080DFDDC, true, "gf_summon_vfx_indirect_bx_branch_dispatch_parse"},
            {0x080E0524, true, "gf_summon_vfx_indirect_bx_branch_handler_rebuild"},
            {0x080E0C84, true, "gf_summon_vfx_indirect_bx_branch_tick_filter"},
            {0x080E155C, true, "gf_summon_vfx_indirect_bx_branch_stage_fetch"},
            {0x080E19FC, true, "gf_summon_vfx_indirect_bx_branch_stage_release"},
            {0x080E1A14, true, "gf_summon_vfx_indirect_bx_branch_stage_handoff"},
            {0x080E28A0, true, "gf_summon_vfx_indirect_bx_branch_block_unpack"},
            {0x080E28F4, true, "gf_summon_vfx_indirect_bx_branch_block_expand"},
            {0x080E38B8, true, "gf_summon_vfx_indirect_bx_branch_channel_refresh"},
            {0x080E3908, true, "gf_summon_vfx_indirect_bx_branch_channel_purge"},
            {0x080E3944, true, "gf_summon_vfx_indirect_bx_branch_channel_complete"},
            {0x080E3994, true, "gf_summon_vfx_indirect_bx_branch_channel_fallback"},
            {0x080E39DC, true, "gf_summon_vfx_indirect_bx_branch_channel_attach"},
            {0x080E39F0, true, "gf_summon_vfx_indirect_bx_branch_channel_handoff"},
            {0x080E46BA, true, "gf_summon_vfx_indirect_bx_branch_table_handoff"},
            {0x080E46F0, true, "gf_summon_vfx_indirect_bx_branch_queue_init"},
            {0x080E47B8, true, "gf_summon_vfx_indirect_bx_branch_queue_expand"},
            {0x080E491A, true, "gf_summon_vfx_indirect_bx_branch_queue_refresh"},
            {0x080E53EA, true, "gf_summon_vfx_indirect_bx_branch_cursor_retire"},
            {0x080E5514, true, "gf_summon_vfx_indirect_bx_branch_window_unpack"},
            {0x080E578E, true, "gf_summon_vfx_indirect_bx_branch_window_commit"},
            {0x080E5934, true, "gf_summon_vfx_indirect_bx_branch_window_handoff"},
            {0x080E5ACA, true, "gf_summon_vfx_indirect_bx_branch_panel_align"},
            {0x080E65F8, true, "gf_summon_vfx_indirect_bx_branch_strip_flush"},
            {0x080E6A36, true, "gf_summon_vfx_indirect_bx_branch_tile_rotate"},
            {0x080E6D3C, true, "gf_summon_vfx_indirect_bx_branch_sprite_begin"},
            {0x080E6EAC, true, "gf_summon_vfx_indirect_bx_branch_sprite_test"},
            {0x080E7E5C, true, "gf_summon_vfx_indirect_bx_branch_target_select"},
            {0x080E7FA8, true, "gf_summon_vfx_indirect_bx_branch_target_commit"},
            {0x080E7FF6, true, "gf_summon_vfx_indirect_bx_branch_target_flush"},
        };
        s.hand_named = 0;

        s.fact_counts = {{"direct_call", 1}, {"idle_backedge", 1}, {"jump_case", 18}, {"mov_r12_pc_call", 4}};
        s.fact_check = [](const SiteFact& f, const FactContext& c) {
            EXPECT_TRUE(f.thumb);
            uint32_t word = 0;
            const std::string prefix = "rom_word:";
            if (f.value.rfind(prefix, 0) == 0) {
                EXPECT_TRUE(parse_hex_word(f.value.substr(prefix.size()), &word)) << f.value;
                // A literal of the module's own pools: word-aligned, no row.
                EXPECT_EQ(word & 3u, 0u);
                EXPECT_EQ(row_at(c.rows, word, true), nullptr) << "the word is data";
            }
            if (f.fact == "mov_r12_pc_call") {
                bool known = false;
                for (const R12Call& r : kR12Calls) known |= r.pc == f.pc && r.callee_word == word;
                EXPECT_TRUE(known) << f.value;
            } else if (f.fact == "jump_case") {
                bool known = false;
                for (const Switch& sw : kSwitches) {
                    for (uint32_t k : sw.cases) known |= k == f.pc && sw.rom_word == word;
                }
                EXPECT_TRUE(known) << f.value;
            } else if (f.fact == "idle_backedge") {
                EXPECT_EQ(f.pc, 0x080E5938u);
                EXPECT_EQ(c.owner->pc, 0x080E5934u);
            } else {
                // The riser pass's hand-over names spell_script's first row.
                bool found = false;
                for (const ManifestRow& r : c.m.game) {
                    if (r.symbol != f.value) continue;
                    found = true;
                    EXPECT_EQ(r.module, "spell_script");
                    EXPECT_EQ(r.pc, 0x080E800Au);
                    EXPECT_TRUE(r.thumb);
                }
                EXPECT_TRUE(found) << f.value;
            }
        };
        s.ready_rows = 1959;
        // The drawing routines are built into work slots the allocator
        // places at run time: no fixed RAM address, so no code copy; they
        // run on the miss path.
        s.code_copies = 0;

        s.shape_sites = shape_sites;
        // The idle loop stays in its fragment with the idle marker.
        s.text.push_back({TextExpect::Site,
                          0x080E5938,
                          true,
                          nullptr,
                          {"runtime_trace_event(RUNTIME_TRACE_BRANCH, 0x080E5938u, 0x080E5934u, 0u, 0u);",
                           "runtime_idle_backedge(0x080E5934u);", "goto L_080E5934;"}});
        s.idle_calls = 1;
        // The other loops inside one fragment are plain.
        for (const auto& [head, branch] : kKeptLoops) add_plain_loop_text(s.text, head, branch);
        // The switches dispatch on the loaded word; a case calls the fade
        // step as the guest does and its return fragment calls the join.
        for (const Switch& sw : kSwitches)
            s.text.push_back({TextExpect::Site, sw.jump, true, nullptr, {"TARNWICK_TAIL_DISPATCH("}});
        s.text.push_back(
            {TextExpect::Site, 0x080E5480, true, nullptr, {"runtime_call_push_return(0x080E5482u);"}});
        s.text.push_back({TextExpect::Site,
                          0x080E5482,
                          true,
                          nullptr,
                          {"TARNWICK_TAIL_CALL(gf_summon_vfx_indirect_bx_branch_window_expand);"}});
        // A long branch is a call like any BL: its return address goes on
        // the call-return stack.
        s.text.push_back(
            {TextExpect::Site, 0x080E578C, true, nullptr, {"runtime_call_push_return(0x080E578Eu);"}});
        // The fragments over literal pools decode them and end with the
        // pool's branch.
        for (const PoolFragment& p : kPoolFragments) {
            const uint32_t branch = p.entry + 2 * uint32_t(p.halfwords.size() - 1);
            s.text.push_back({TextExpect::Site,
                              branch,
                              true,
                              nullptr,
                              {std::string("TARNWICK_TAIL_CALL(") + p.target_symbol + ");"}});
            s.text.push_back({TextExpect::Function,
                              p.entry,
                              true,
                              nullptr,
                              {"    /* 080E5"},
                              {},
                              int(p.halfwords.size())});
        }
        // Without spell_script translated the hand-over dispatches.
        s.text.push_back({TextExpect::Site,
                          0x080E8004,
                          true,
                          nullptr,
                          {"arm_cond_passes(0xau)", "TARNWICK_TAIL_DISPATCH(0x080E800Au);"}});

        s.misfits = {
            {"the idle loop without its branch",
             [](std::vector<uint8_t>& rom) { put16(rom, 0x080E5938, 0x46C0); }, 1,
             "facts of summon_vfx: idle_backedge at 0x080E5938 (Thumb): expected a backward B or the head of "
             "one, found 080e5938 T mov r8,r8"},
            {"a call through r12 whose mov r12, pc is gone",
             [](std::vector<uint8_t>& rom) { put16(rom, 0x080E39D8, 0x46C0); },
             1,
             "",
             {"facts of summon_vfx: mov_r12_pc_call at 0x080E39D8 (Thumb): expected MOV r12, pc then BX, "
              "found "
              "080e39d8 T mov r8,r8"}},
            {"a fade-step case missing from its table",
             [](std::vector<uint8_t>& rom) {
                 const uint32_t a = 0x080E54D8 - 0x08000000;
                 const uint32_t table = uint32_t(rom[a]) | (uint32_t(rom[a + 1]) << 8) |
                                        (uint32_t(rom[a + 2]) << 16) | (uint32_t(rom[a + 3]) << 24);
                 for (uint32_t k = 0; k < 34; ++k) put32(rom, table + 4 * k, kFadeJoin | 1u);
             },
             -1,
             "",
             {"summon_vfx", "jump_case", "0x080E547C", "0x080E54D8"}},
            {"a hand-over that goes elsewhere",
             [](std::vector<uint8_t>& rom) {
                 put16(rom, 0x080E8004, thumb_cond(0xA, 0x080E8004, 0x080E800C));
             },
             1,
             "facts of summon_vfx: direct_call at 0x080E8004: expected a Thumb BL or B to "
             "gf_spell_script_indirect_bx_branch_entry_init at 0x080E800A in ROM, found one to 0x080E800C"},
        };
        return s;
    }();
    return s;
}

}  // namespace

QM_MODULE_TESTS(SummonVfx, module_data())
