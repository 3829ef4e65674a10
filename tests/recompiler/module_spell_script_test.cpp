// Module spell_script in the project's manifest: its rows per segment and
// per routine, its per-site facts against its rows, and the whole module
// generated and compiled from a synthetic image in the module's shape, run by
// the module harness (module_harness.h).
#include <cstdio>

#include "module_harness.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

// Loops that close inside one fragment: (head, backward branch).
constexpr std::pair<uint32_t, uint32_t> kKeptLoops[] = {
    {0x080E8440, 0x080E844C},  // spark strides of the first effect's set-up
    {0x080E845C, 0x080E8466},  // burst strides
    {0x080E9AF4, 0x080E9AFE},  // pool marks
    {0x080EAC58, 0x080EAC64},  // halfword flip of frame 66
    {0x080EBCD4, 0x080EBCE4},  // routine B's flag loop
    {0x080EBD14, 0x080EBD1A},  // zero fill
    {0x080EBD42, 0x080EBD4C},  // record clear
    {0x080EC2BC, 0x080EC2C6},  // free marks of the effect at 0x080EC100
    {0x080ECB02, 0x080ECB0C},  // its second phase's clear loop
};

void shape_sites(const ShapedImage& img) {
    // The summon effect's tail branches back into summon_vfx: the first
    // particle loop's back edge and the start of the next frame step.
    img.put16(0x080E8016, thumb_bne(0x080E8016, 0x080E7FA8));
    img.put16(0x080E81EC, 0xD000);  // beq 0x080E81F0
    img.put16(0x080E81EE, thumb_b(0x080E81EE, 0x080E7E5C));
    for (const auto& [head, branch] : kKeptLoops) put_loop(img, head, branch);
    // The builder's sizing loop: adds r3, #1; adds r1, #2; cmp r3, #7;
    // ble back, the idle-marked edge.
    img.put16(0x080ED4C6, 0x3301);
    img.put16(0x080ED4C8, 0x3102);
    img.put16(0x080ED4CA, 0x2B07);
    img.put16(0x080ED4CC, 0xDDFB);
    img.put16(0x080ED4CE, 0x4770);
    // The builder's mode-0 block-2 loop closes by a branch to the head of
    // another fragment.
    img.put16(0x080ED7DA, thumb_bne(0x080ED7DA, 0x080ED7BE));
    // Routine A's second loop goes back to its head with a BL.
    put_bl(img, 0x080EB70A, 0x080EAA8E);
    // Routine B's return, and the builder's last fragment: 72 instructions
    // without a branch target, up to its return.
    const uint16_t kReturn[9] = {0xB02C, 0xBCE8, 0x4698, 0x46A9, 0x46B2, 0x46BB, 0xBCE0, 0xBC01, 0x4700};
    for (uint32_t k = 0; k < 9; ++k) img.put16(0x080EC0A2 + 2 * k, kReturn[k]);
    for (uint32_t pc = 0x080ED99E; pc < 0x080EDA1C; pc += 2) img.put16(pc, kFillThumb[(pc / 2) % 6]);
    const uint16_t kBuilderReturn[9] = {0xB004, 0xBCE8, 0x4698, 0x46A9, 0x46B2,
                                        0x46BB, 0xBCE0, 0xBC02, 0x4708};
    for (uint32_t k = 0; k < 9; ++k) img.put16(0x080EDA1C + 2 * k, kBuilderReturn[k]);
}

const ModuleData& module_data() {
    static const ModuleData s = [] {
        ModuleData s;
        s.module = "spell_script";
        s.total_rows = 1190;
        // All Thumb. Segment 2 of spell_script spans two stretches of the
        // module: its first share up to 0x080EA0D8 and the first part of
        // routine A.
        s.segments = {
            {"spell_script segment 1", {{0x080E800A, 0x080E94B8}}, 258, 0},
            {"spell_script segment 2", {{0x080E94B8, 0x080EAA8E}}, 301, 0},
            {"spell_script segment 3", {{0x080EAA8E, 0x080EC100}}, 273, 0},
            {"spell_script segment 4", {{0x080EC100, 0x080EDA30}}, 358, 0},
            {"spell_script segments 1 and 2 up to routine A", {{0x080E800A, 0x080EA0D8}}, 426, 0},
            {"routines A and B and the two leaf routines", {{0x080EA0D8, 0x080EC100}}, 406, 0},
        };
        s.row_stretches = {{0x080E800A, 0x080EDA30}};
        s.row_positions = {{0, 0x080E800A},  {23, 0x080E823C},  {63, 0x080E8576},
                           {64, 0x080E858C}, {832, 0x080EC100}, {-1, 0x080ED99E}};
        s.routines = {
            {"the summon effect's tail", 0x080E800A, 0x080E823C, 23, 0},
            {"effect 0x080E823C: set-up", 0x080E823C, 0x080E8496, 27, 0},
            {"effect 0x080E823C: objects and pieces", 0x080E8496, 0x080E87A8, 36, 0},
            {"effect 0x080E823C: particles and close", 0x080E87A8, 0x080E89EC, 33, 0},
            {"effect 0x080E89EC: set-up", 0x080E89EC, 0x080E8C04, 31, 0},
            {"effect 0x080E89EC", 0x080E89EC, 0x080E90A8, 85, 0},
            {"effect 0x080E90A8", 0x080E90A8, 0x080E94B8, 54, 0},
            {"effect 0x080E94B8", 0x080E94B8, 0x080E99C0, 67, 0},
            {"effect 0x080E99C0", 0x080E99C0, 0x080EA0D8, 101, 0},
            {"routine A before its second loop", 0x080EA0D8, 0x080EAA8E, 133, 0},
            {"routine A, second loop: head", 0x080EAA8E, 0x080EAD02, 21, 0},
            {"routine A, second loop: scatter records and fills", 0x080EAD02, 0x080EAEB6, 18, 0},
            {"routine A, second loop: slot 0x2F passes", 0x080EAEB6, 0x080EAFAC, 14, 0},
            {"routine A, second loop: late-frame work", 0x080EB3F2, 0x080EB6D8, 33, 0},
            {"routine A: loop control and exit", 0x080EB6D8, 0x080EB754, 10, 0},
            {"routine B", 0x080EB754, 0x080EC0E0, 125, 0},
            {"routine B: middle", 0x080EBCC2, 0x080EBD76, 6, 0},
            {"routine B: loop 2, first half", 0x080EBD76, 0x080EBF3A, 22, 0},
            {"routine B: loop 2, second half", 0x080EBF3A, 0x080EC072, 16, 0},
            {"the two leaf routines", 0x080EC0E0, 0x080EC100, 2, 0},
            {"effect 0x080EC100", 0x080EC100, 0x080ECE7C, 177, 0},
            {"effect 0x080EC100: set-up and start-up loops", 0x080EC100, 0x080EC3C2, 35, 0},
            {"effect 0x080EC100: main loop, first part", 0x080EC3C2, 0x080EC752, 49, 0},
            {"effect 0x080EC100: main loop, second part", 0x080EC752, 0x080ECAE8, 43, 0},
            {"effect 0x080EC100: second phase", 0x080ECAE8, 0x080ECE7C, 50, 0},
            {"small entries and effect 0x080ECEF4", 0x080ECE7C, 0x080ED104, 47, 0},
            {"effect 0x080ECEF4", 0x080ECEF4, 0x080ED104, 35, 0},
            {"effect 0x080ED104", 0x080ED104, 0x080ED408, 46, 0},
            {"builder: sizing and first copy stages", 0x080ED408, 0x080ED6C4, 45, 0},
            {"builder: mode blocks, patches and result", 0x080ED6C4, 0x080EDA30, 43, 0},
        };
        s.listed_rows = {
            {0x080E800A, 0x080E8024, 0x080E802C, 0x080E8042, 0x080E8078, 0x080E807A, 0x080E8090, 0x080E80A2,
             0x080E80B2, 0x080E80BC, 0x080E8110, 0x080E811C, 0x080E8170, 0x080E8184, 0x080E8186, 0x080E81B4,
             0x080E81C8, 0x080E81DA, 0x080E81F0, 0x080E81F6, 0x080E81FC, 0x080E8210, 0x080E8214},
            {0x080EBCC2, 0x080EBCD4, 0x080EBD14, 0x080EBD28, 0x080EBD2C, 0x080EBD42},
            {0x080ECE7C, 0x080ECE8E, 0x080ECE94, 0x080ECEA0, 0x080ECEAC, 0x080ECEBE, 0x080ECEC4, 0x080ECED0,
             0x080ECEDC, 0x080ECEE4, 0x080ECEE8, 0x080ECEF0},
            {0x080ED408, 0x080ED42C, 0x080ED438, 0x080ED43E, 0x080ED444, 0x080ED44A, 0x080ED456, 0x080ED464,
             0x080ED46E, 0x080ED47C, 0x080ED484, 0x080ED498, 0x080ED49C, 0x080ED4A0, 0x080ED4A2, 0x080ED4B0,
             0x080ED4C4, 0x080ED4C6, 0x080ED4D0, 0x080ED4D4, 0x080ED4D8, 0x080ED4DA, 0x080ED4E8, 0x080ED4FC,
             0x080ED500, 0x080ED504, 0x080ED506, 0x080ED50E, 0x080ED534, 0x080ED54C, 0x080ED560, 0x080ED574,
             0x080ED57E, 0x080ED59E, 0x080ED5A0, 0x080ED5BC, 0x080ED5DE, 0x080ED5FE, 0x080ED604, 0x080ED62A,
             0x080ED62C, 0x080ED638, 0x080ED666, 0x080ED6A8, 0x080ED6C2},
            {0x080ED6C4, 0x080ED6DC, 0x080ED6EC, 0x080ED6F0, 0x080ED6FC, 0x080ED70C, 0x080ED712, 0x080ED722,
             0x080ED726, 0x080ED732, 0x080ED742, 0x080ED746, 0x080ED750, 0x080ED77C, 0x080ED7AE, 0x080ED7BE,
             0x080ED7C8, 0x080ED7CC, 0x080ED7DE, 0x080ED7EE, 0x080ED7F2, 0x080ED7FE, 0x080ED80C, 0x080ED80E,
             0x080ED88C, 0x080ED89A, 0x080ED89C, 0x080ED8B6, 0x080ED8CE, 0x080ED910, 0x080ED912, 0x080ED92A,
             0x080ED93A, 0x080ED93E, 0x080ED94A, 0x080ED95A, 0x080ED960, 0x080ED970, 0x080ED974, 0x080ED980,
             0x080ED990, 0x080ED994, 0x080ED99E},
        };
        s.names = {
            {0x080E800A, true, "gf_spell_script_indirect_bx_branch_entry_init"},
            {0x080E823C, true, "gf_spell_script_indirect_bx_branch_entry_align"},
            {0x080E8576, true, "gf_spell_script_indirect_bx_branch_entry_handoff"},
            {0x080E858C, true, "gf_spell_script_indirect_bx_branch_prologue_init"},
            {0x080E8968, true, "gf_spell_script_indirect_bx_branch_prologue_finish"},
            {0x080E8C04, true, "gf_spell_script_indirect_bx_branch_epilogue_clamp"},
            {0x080E91D2, true, "gf_spell_script_indirect_bx_branch_dispatch_merge"},
            {0x080E947A, true, "gf_spell_script_indirect_bx_branch_handler_setup"},
            {0x080E9B66, true, "gf_spell_script_indirect_bx_branch_step_blend"},
            {0x080EA086, true, "gf_spell_script_indirect_bx_branch_tick_store"},
            {0x080EAA8E, true, "gf_spell_script_indirect_bx_branch_stage_complete"},
            {0x080EB70E, true, "gf_spell_script_indirect_bx_branch_frame_shadow"},
            {0x080EB732, true, "gf_spell_script_indirect_bx_branch_cycle_init"},
            {0x080EBCD4, true, "gf_spell_script_indirect_bx_branch_block_resolve"},
            {0x080EC0A2, true, "gf_spell_script_indirect_bx_branch_block_attach"},
            {0x080EC0E0, true, "gf_spell_script_indirect_bx_branch_block_release"},
            {0x080EC0F0, true, "gf_spell_script_indirect_bx_branch_block_handoff"},
            {0x080ECE7C, true, "gf_spell_script_indirect_bx_branch_channel_retire"},
            {0x080ECEF4, true, "gf_spell_script_indirect_bx_branch_channel_attach"},
            {0x080ED408, true, "gf_spell_script_indirect_bx_branch_buffer_match"},
            {0x080ED4C6, true, "gf_spell_script_indirect_bx_branch_buffer_update"},
            {0x080ED6C4, true, "gf_spell_script_indirect_bx_branch_buffer_shadow"},
            {0x080ED77C, true, "gf_spell_script_indirect_bx_branch_table_parse"},
            {0x080ED912, true, "gf_spell_script_indirect_bx_branch_table_shift"},
            {0x080ED99E, true, "gf_spell_script_indirect_bx_branch_table_commit"},
        };

        s.fact_counts = {{"direct_call", 2}, {"idle_backedge", 1}};
        s.fact_check = [](const SiteFact& f, const FactContext& c) {
            if (f.fact == "direct_call") {
                // Each names the summon_vfx fragment that its branch enters.
                const uint32_t target = f.pc == 0x080E8016u ? 0x080E7FA8u : 0x080E7E5Cu;
                bool found = false;
                for (const ManifestRow& r : c.m.game) {
                    if (r.symbol != f.value) continue;
                    found = true;
                    EXPECT_EQ(r.module, "summon_vfx");
                    EXPECT_EQ(r.pc, target);
                    EXPECT_TRUE(r.thumb);
                }
                EXPECT_TRUE(found) << f.value;
            } else {
                // The sizing loop's edge lies in the loop head's own fragment.
                EXPECT_EQ(c.owner->pc, 0x080ED4C6u);
            }
        };
        s.ready_rows = 1190;
        // The builder writes its ARM routines into work slots the allocator
        // places at run time: no fixed RAM address, so no code copy; they
        // run on the miss path.
        s.code_copies = 0;

        s.shape_sites = shape_sites;
        const std::string kAsksReturn = "runtime_call_should_return";
        // Without summon_vfx translated the branches into it dispatch; the
        // routines' own build, with it, calls the fragments by name.
        s.text.push_back({TextExpect::Site,
                          0x080E8016,
                          true,
                          nullptr,
                          {"arm_cond_passes(0x1u)", "TARNWICK_TAIL_DISPATCH(0x080E7FA8u);"}});
        s.text.push_back(
            {TextExpect::Site, 0x080E81EE, true, nullptr, {"TARNWICK_TAIL_DISPATCH(0x080E7E5Cu);"}});
        // The sizing loop stays in its fragment with the idle marker.
        s.text.push_back({TextExpect::Site,
                          0x080ED4CC,
                          true,
                          nullptr,
                          {"runtime_trace_event(RUNTIME_TRACE_BRANCH, 0x080ED4CCu, 0x080ED4C6u, 0u, 0u);",
                           "runtime_idle_backedge(0x080ED4C6u);", "goto L_080ED4C6;"}});
        s.idle_calls = 1;
        // The other loops inside one fragment are plain: a branch event and
        // a goto, no idle marker.
        for (const auto& [head, branch] : kKeptLoops) add_plain_loop_text(s.text, head, branch);
        // Loops that close in another fragment call its head, unmarked.
        s.text.push_back({TextExpect::Site,
                          0x080ED7DA,
                          true,
                          nullptr,
                          {"TARNWICK_TAIL_CALL(gf_spell_script_indirect_bx_branch_table_unpack);"},
                          {"runtime_idle_backedge"}});
        // Routine A's BL back to its loop head is a call as the guest makes
        // it: the return address goes on the call-return stack.
        s.text.push_back(
            {TextExpect::Site, 0x080EB70C, true, nullptr, {"runtime_call_push_return(0x080EB70Eu);"}});
        // The routines return by popping into a register and a BX of it.
        s.text.push_back({TextExpect::Site, 0x080EC0B2, true, nullptr, {kAsksReturn, "WITH_EXCHANGE"}});
        s.text.push_back({TextExpect::Site, 0x080EDA2C, true, nullptr, {kAsksReturn, "WITH_EXCHANGE"}});
        // The builder's last fragment runs its 72 instructions to the return.
        s.text.push_back({TextExpect::Function, 0x080ED99E, true, nullptr, {"    /* 080ED"}, {}, 72});

        s.misfits = {
            {"a branch into summon_vfx that goes elsewhere",
             [](std::vector<uint8_t>& rom) { put16(rom, 0x080E8016, thumb_bne(0x080E8016, 0x080E7FAA)); }, 1,
             "facts of spell_script: direct_call at 0x080E8016: expected a Thumb BL or B to "
             "gf_summon_vfx_indirect_bx_branch_target_commit at 0x080E7FA8 in ROM, found one to 0x080E7FAA"},
            {"the sizing loop without its branch",
             [](std::vector<uint8_t>& rom) { put16(rom, 0x080ED4CC, 0x46C0); },  // the ble becomes a nop
             1,
             "",
             {"spell_script", "idle_backedge", "0x080ED4CC"}},
        };
        return s;
    }();
    return s;
}

}  // namespace

QM_MODULE_TESTS(SpellScript, module_data())
