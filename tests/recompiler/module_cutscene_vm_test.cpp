// Module cutscene_vm in the project's manifest: its rows per segment and
// per routine, its per-site facts against its rows, and the whole module
// generated and compiled from a synthetic image in the module's shape, run by
// the module harness (module_harness.h).
#include <cstdio>
#include <string>

#include "module_harness.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

// The picture decoder's code handlers, reached through its handler table:
// and r12, r3, #7 at 0x080F00F8, then ldr pc, [pc, r12, lsl #2] reads the
// table right behind the skipped word at 0x080F0100.
constexpr uint32_t kDecoderDispatch = 0x080F00F8;
// An ARM instruction reads pc as its own address plus 8, so this load indexes from 0x080F00FC + 8
// = 0x080F0104. That is why the word at 0x080F0100 is skipped, and why moving the jump would move
// the table base with it.
constexpr uint32_t kDecoderJump = 0x080F00FC;
// Eight words long, so the linked table starts at 0x080F0104 + 0x20 = 0x080F0124 and ends at
// 0x080F0144, where the first handler begins.
constexpr uint32_t kDecoderTable = 0x080F0104;  // the run-time table; the linked one follows
// The order matters twice: shape_sites uses the position as the table slot, and facts_check
// compares the manifest's ARM jump cases with this list element by element.
const uint32_t kDecoderHandlers[] = {0x080F0144, 0x080F0160, 0x080F0188, 0x080F01B0,
                                     0x080F01D8, 0x080F0200, 0x080F0230};

// The colour-record conversion's filter switch: mov pc, r3 with the case
// word loaded from the table whose address the ROM word holds.
constexpr uint32_t kFilterJump = 0x080F3134;
// One step further away than the decoder's table: this word holds the table's address, not a case.
// It is a literal lying among the filter cases' code, between 0x080F33D8 and 0x080F346C, so it
// must not be taken for an instruction.
constexpr uint32_t kFilterTableWord = 0x080F3458;
// Listed by ascending address, which is the order facts_check expects of the manifest and not the
// order in which filter codes select the cases.
const uint32_t kFilterCases[] = {0x080F3154, 0x080F31A2, 0x080F323E, 0x080F32BC,
                                 0x080F3356, 0x080F33D8, 0x080F346C};

// The sum-ratio tint's product calls: mov r12, pc and bx r3, returning to
// the fragment right behind.
const uint32_t kProductCalls[] = {0x080F3668, 0x080F367C, 0x080F3690};

// BLs used as long branches: the return address is pushed all the same.
struct LongBranch {
    // bl is the address of the first of the two Thumb halfwords, so the second is at bl + 2 and
    // the pushed return address is bl + 4.
    uint32_t bl, target;
};
// A plain Thumb branch reaches about 2 KB either way and these targets lie further off: 0x080F48FE
// to 0x080F535E is 0xA60, or 2656 bytes. The return address of the loop's BL at 0x080F535A is
// 0x080F535E, the very target of the first two entries.
const LongBranch kLongBranches[] = {
    // leaving the scene from the prompt, twice
    {0x080F48FE, 0x080F535E},
    {0x080F491C, 0x080F535E},
    // the scene loop's next pass
    {0x080F535A, 0x080F44B8},
    // the reel game's skip flag, and into its drawing tail
    {0x080F6522, 0x080F6DC2},
    {0x080F65A0, 0x080F6E26},
};

// Reads a little-endian word at a ROM address: the bytes 54 31 0F 08 give 0x080F3154. There is no
// range check, so addr must be at least 0x08000000 with all four bytes inside the vector. Each
// byte is widened before its shift so that the top one does not land in the sign bit of an int.
uint32_t word_at(const std::vector<uint8_t>& rom, uint32_t addr) {
    const uint32_t a = addr - 0x08000000u;
    return uint32_t(rom[a]) | (uint32_t(rom[a + 1]) << 8) | (uint32_t(rom[a + 2]) << 16) |
           (uint32_t(rom[a + 3]) << 24);
}

// Puts real instructions at the sites whose generated text or facts module_data checks. The
// addresses come from the same constants and manifest facts as those checks, so a site that moves
// has to be changed in one place only. ARM sites take one 32-bit write, Thumb sites 16-bit ones.
void shape_sites(const ShapedImage& img) {
    // The decoder's dispatch and its two handler tables (seven handlers for
    // eight entries), one handler returning to the main body by mov pc, lr.
    img.put32(kDecoderDispatch, 0xE203C007);  // and r12, r3, #7
    // Loads the handler's address straight into pc: r12 holds the selector 0 to 7 and is scaled by
    // 4, so selector 2 reads 0x080F010C.
    img.put32(kDecoderJump, 0xE79FF10C);      // ldr pc, [pc, r12, lsl #2]
    // The skipped word is data. Zero would decode as a harmless ARM instruction, so only the text
    // check on this address shows whether the generator ran on past the jump.
    img.put32(kDecoderJump + 4, 0);
    // Fills both tables in one go. k % 8 is the slot within a table and % 7 folds the eighth slot
    // back onto the first handler: k = 10 gives slot 2 and 0x080F0188, k = 15 gives slot 7, then
    // 0, and 0x080F0144. Every handler therefore appears in each table, as its jump_case fact
    // needs.
    for (uint32_t k = 0; k < 16; ++k) img.put32(kDecoderTable + 4 * k, kDecoderHandlers[k % 8 % 7]);
    // Conditional return in the first handler: it is taken when the N flag is clear, otherwise
    // execution falls through to 0x080F0150, which is a row of its own. The return goes through
    // lr, so it relies on the main body having called the dispatch with BL.
    img.put32(0x080F014C, 0x51A0F00E);  // movpl pc, lr
    // The main body calls the dispatch.
    img.put32(0x080F0070, arm_branch(0xE, 0x080F0070, kDecoderDispatch) | 0x01000000u);
    // The row wraps: y goes round by 256 until it is in range.
    for (const SiteFact& f : img.facts) {
        // The loop sites are taken from the manifest, not from a list here. Each fact's address is
        // that of the closing branch, and the loop's head is 4 bytes before it.
        if (f.fact == "idle_backedge") put_row_loop(img, f);
    }
    // In Thumb state a mov to pc does not switch to ARM, so the cases are entered as Thumb code
    // whatever bit 0 of the table word says.
    img.put16(kFilterJump, 0x469F);  // mov pc, r3
    // Each pair makes a call without BL, so nothing but r12 carries the return address.
    for (uint32_t pc : kProductCalls) {
        // Thumb reads pc as the instruction's address plus 4, which is just behind the bx: at
        // 0x080F3690 r12 becomes 0x080F3694. The two instructions must stay adjacent, or r12 would
        // no longer point at the return fragment.
        img.put16(pc, 0x46FC);      // mov r12, pc
        img.put16(pc + 2, 0x4718);  // bx r3
    }
    // Both halfwords of each BL are written, from bl to target, so that the text checks on the
    // pushed return addresses have real calls to look at.
    for (const LongBranch& b : kLongBranches) put_bl(img, b.bl, b.target);
}

// Gathers the expected figures, the checks and the deliberate breakages for this module in one
// object. It is built once, on the first call, and later calls return the same object by
// reference. Building it reads the manifest's facts, so the expected loop texts follow the
// manifest while the counts are fixed by hand.
const ModuleData& module_data() {
    static const ModuleData s = [] {
        ModuleData s;
        s.module = "cutscene_vm";
        // The sum of the five segments: 112 + 302 + 228 + 249 + 208 = 1099. The ARM block's 21
        // rows are already in segment 1 and are not added again. A new row changes this total, its
        // segment's count and that of each routine range holding it.
        s.total_rows = 1099;
        // Four separately linked units. The only ARM code is unit 1's block
        // of the dot product and the picture decoder with its handlers.
        s.segments = {
            {"cutscene_vm segment 1 (unit 0x080F0000)", {{0x080F0000, 0x080F0A5C}}, 112, 21},
            {"cutscene_vm segment 2 (unit 0x080F2000)", {{0x080F2000, 0x080F38BC}}, 302, 0},
            {"cutscene_vm segment 3 (unit 0x080F4000)", {{0x080F4000, 0x080F53CE}}, 228, 0},
            {"cutscene_vm segment 4 (unit 0x080F6000 up to 0x080F731C)", {{0x080F6000, 0x080F731C}}, 249, 0},
            {"cutscene_vm segment 5", {{0x080F731C, 0x080F86D8}}, 208, 0},
            {"unit 1's ARM block", {{0x080F0008, 0x080F0254}}, 21, 21},
        };
        // Four stretches for five segments: segments 4 and 5 meet at 0x080F731C without a gap and
        // make up the last one.
        s.row_stretches = {{0x080F0000, 0x080F0A5C},
                           {0x080F2000, 0x080F38BC},
                           {0x080F4000, 0x080F53CE},
                           {0x080F6000, 0x080F86D8}};
        // Pins the borders in the row order. Row 0 is Thumb, rows 1 to 21 are the ARM block, so
        // Thumb resumes at row 22; row 111 closes segment 1 and row 112 opens segment 2.
        s.row_positions = {{0, 0x080F0000},   {1, 0x080F0008},   {21, 0x080F0244}, {22, 0x080F0254},
                           {111, 0x080F0A16}, {112, 0x080F2000}, {-1, 0x080F86BE}};
        // Each entry gives a start, an exclusive end, the rows starting in that range and how many
        // of them are ARM. The end is often just one past the last row's address, not the end of
        // its code: the decoder's last row is 0x080F0244, its end 0x080F0245. Some ranges overlap
        // on purpose: the 206 rows of the scene routine 0x080F4168 are the sum of its thirteen
        // parts from 37 to 16, so the counts here do not add up to the total.
        s.routines = {
            {"unit 1 frame with entry thunk, layout and calls out", 0x080F0000, 0x080F0001, 1, 0},
            {"three-term fixed-point dot product", 0x080F0008, 0x080F0009, 1, 1},
            {"delta-coded picture decoder", 0x080F0024, 0x080F0245, 20, 20},
            {"picture loader and picture target clear", 0x080F0254, 0x080F0349, 14, 0},
            {"ramp-table builder and quarter-rate step", 0x080F037C, 0x080F03DF, 7, 0},
            {"picture-sequence driver", 0x080F03F0, 0x080F04E1, 18, 0},
            {"scrolling text sprite layer", 0x080F0538, 0x080F07DD, 23, 0},
            {"text line renderer", 0x080F07F0, 0x080F0A17, 28, 0},
            {"unit 2 frame with entry thunks, layout and calls out", 0x080F2000, 0x080F2021, 5, 0},
            {"sloped sprite groups and object-memory upload", 0x080F2028, 0x080F2457, 44, 0},
            {"two-background picture set-up", 0x080F24A0, 0x080F26E1, 16, 0},
            {"still-picture screen with skippable timed waits", 0x080F2B70, 0x080F2D43, 37, 0},
            {"picture screen with four-phase animation", 0x080F2D54, 0x080F2E99, 17, 0},
            {"palette fade step array and fade step routine", 0x080F2EB8, 0x080F3061, 14, 0},
            {"colour-record conversion entry, selector decoding and switch", 0x080F3078, 0x080F312F, 8, 0},
            {"colour-record conversion filter cases at 0x080F3154 to 0x080F3356", 0x080F3154, 0x080F33AD, 40,
             0},
            {"colour-record conversion filter cases at 0x080F33D8 and 0x080F346C", 0x080F33D8, 0x080F34BD, 13,
             0},
            {"colour-record conversion tint selectors", 0x080F3546, 0x080F36AD, 17, 0},
            {"palette fade block routines", 0x080F377C, 0x080F388B, 15, 0},
            {"colour channel clamps", 0x080F3898, 0x080F38B9, 5, 0},
            {"unit 0x080F4000 entry, start routine and view set-up", 0x080F4000, 0x080F4099, 13, 0},
            {"fixed-point routines and colour scaler", 0x080F40B4, 0x080F415D, 9, 0},
            {"scene routine prologue and set-up", 0x080F4168, 0x080F44AB, 37, 0},
            {"scene loop head and sprite list rebuild", 0x080F44B8, 0x080F463D, 12, 0},
            {"result and payout states", 0x080F4644, 0x080F4845, 21, 0},
            {"idle state position adjustment", 0x080F484C, 0x080F48DD, 8, 0},
            {"prompt decision and launch", 0x080F48E2, 0x080F49D3, 21, 0},
            {"body reset, drawn values and depth order", 0x080F49E6, 0x080F4AF5, 10, 0},
            {"body, marker and shadow sprites", 0x080F4B16, 0x080F4CCD, 14, 0},
            {"shadow sprites and motion gate", 0x080F4CE2, 0x080F4D55, 4, 0},
            {"body motion, push and walls", 0x080F4D70, 0x080F4EB5, 15, 0},
            {"body floor contact, spin and rest", 0x080F4EB8, 0x080F5043, 25, 0},
            {"rest handling and end of the motion step", 0x080F5066, 0x080F50C1, 5, 0},
            {"result evaluation", 0x080F50C8, 0x080F524B, 18, 0},
            {"pass end and scene exit", 0x080F5260, 0x080F53B9, 16, 0},
            {"unit 0x080F6000 entry, start routine and colour scaler", 0x080F6000, 0x080F6095, 8, 0},
            {"buffer transfer step", 0x080F60A0, 0x080F611F, 9, 0},
            {"palette darkening and fade steps", 0x080F6148, 0x080F6273, 18, 0},
            {"line drawer", 0x080F62B8, 0x080F6427, 26, 0},
            {"routine 0x080F6440: panel frame, selection lamps and count markers", 0x080F6F7E, 0x080F70A1, 10,
             0},
            {"routine 0x080F6440: quantity gauge, reel window and bouncing entry", 0x080F70CE, 0x080F7217, 13,
             0},
            {"routine 0x080F6440: vertical bar, sprite list completion and return", 0x080F724E, 0x080F72D5, 8,
             0},
            {"routine 0x080F731C: effect tables and caption window", 0x080F731C, 0x080F7441, 11, 0},
            {"routine 0x080F7460 set-up: frame, work blocks and picture map", 0x080F7460, 0x080F7535, 12, 0},
            {"routine 0x080F7460 set-up: picture load, tile copy and second tile map", 0x080F754E, 0x080F7621,
             12, 0},
            {"routine 0x080F7460 set-up: display registers and graphics loading", 0x080F7626, 0x080F77C5, 10,
             0},
            {"routine 0x080F7460 set-up: random reel strips", 0x080F77C8, 0x080F7885, 13, 0},
            {"routine 0x080F7460 set-up: drawing routines, palette black-out, message window and callbacks",
             0x080F78B0, 0x080F79CF, 14, 0},
            {"routine 0x080F7460: particle bursts", 0x080F7A62, 0x080F7B8B, 18, 0},
            {"routine 0x080F7460: line segments", 0x080F7BA6, 0x080F7CFF, 15, 0},
            {"encoder routines: position lists and window refill", 0x080F7DB4, 0x080F7F0B, 17, 0},
            {"two-phase screen sequence", 0x080F26EC, 0x080F2B6E, 62, 0},
            {"colour-record conversion 0x080F3078", 0x080F3078, 0x080F377C, 87, 0},
            {"scene routine 0x080F4168", 0x080F4168, 0x080F53CE, 206, 0},
            {"reel-game routine 0x080F6440", 0x080F6440, 0x080F72FE, 188, 0},
            {"reel-game host routine 0x080F7460", 0x080F7460, 0x080F7DB4, 126, 0},
            {"encoder routine 0x080F7F78", 0x080F7F78, 0x080F86D8, 51, 0},
        };
        // Row starts spelled out address by address where a count alone could hide a shifted row.
        // The group sizes, 20, 44, 8 and 17, agree with the matching entries in routines, so a
        // change to one needs a change to the other.
        s.listed_rows = {
            // the picture decoder
            {0x080F0024, 0x080F0040, 0x080F0068, 0x080F006C, 0x080F0070, 0x080F00F8, 0x080F0144,
             0x080F0150, 0x080F0160, 0x080F0178, 0x080F0188, 0x080F01A0, 0x080F01B0, 0x080F01C8,
             0x080F01D8, 0x080F01F0, 0x080F0200, 0x080F0220, 0x080F0230, 0x080F0244},
            // the sloped sprite groups with their fourteen row wraps
            {0x080F2028, 0x080F2056, 0x080F2072, 0x080F207E, 0x080F2096, 0x080F20A4, 0x080F20AA, 0x080F20B2,
             0x080F20B8, 0x080F211A, 0x080F2128, 0x080F212E, 0x080F2136, 0x080F213C, 0x080F2166, 0x080F2174,
             0x080F217A, 0x080F2182, 0x080F2188, 0x080F2208, 0x080F2220, 0x080F222E, 0x080F2234, 0x080F223C,
             0x080F2242, 0x080F22A4, 0x080F22B2, 0x080F22B8, 0x080F22C0, 0x080F22C6, 0x080F232C, 0x080F233A,
             0x080F2340, 0x080F2348, 0x080F234E, 0x080F2396, 0x080F23AE, 0x080F23BA, 0x080F23C8, 0x080F243C,
             0x080F2442, 0x080F2448, 0x080F2450, 0x080F2456},
            // the colour-record conversion's entry and switch
            {0x080F3078, 0x080F30A0, 0x080F30AC, 0x080F30C2, 0x080F3110, 0x080F311A, 0x080F3124, 0x080F312E},
            // the tints
            {0x080F3546, 0x080F3576, 0x080F35A0, 0x080F35B8, 0x080F35C0, 0x080F35C8, 0x080F35E6, 0x080F35F2,
             0x080F3618, 0x080F3630, 0x080F3656, 0x080F366C, 0x080F3680, 0x080F3694, 0x080F369C, 0x080F36A4,
             0x080F36AC},
        };
        // The first row of each stretch the manifest gives.
        s.names = {
            {0x080F0000, true, "gf_cutscene_vm_indirect_bx_branch_entry_init"},
            {0x080F0008, false, "gf_cutscene_vm_indirect_bx_branch_entry_setup"},
            {0x080F0024, false, "gf_cutscene_vm_indirect_bx_branch_entry_begin"},
            {0x080F0254, true, "gf_cutscene_vm_indirect_bx_branch_entry_clamp"},
            {0x080F037C, true, "gf_cutscene_vm_indirect_bx_branch_entry_store"},
            {0x080F03F0, true, "gf_cutscene_vm_indirect_bx_branch_entry_clear"},
            {0x080F0538, true, "gf_cutscene_vm_indirect_bx_branch_entry_attach"},
            {0x080F07F0, true, "gf_cutscene_vm_indirect_bx_branch_prologue_verify"},
            {0x080F2000, true, "gf_cutscene_vm_indirect_bx_branch_prologue_finalize"},
            {0x080F2028, true, "gf_cutscene_vm_indirect_bx_branch_prologue_resume"},
            {0x080F24A0, true, "gf_cutscene_vm_indirect_bx_branch_epilogue_proceed"},
            {0x080F26EC, true, "gf_cutscene_vm_indirect_bx_branch_epilogue_retire"},
            {0x080F292E, true, "gf_cutscene_vm_indirect_bx_branch_dispatch_expand"},
            {0x080F2B70, true, "gf_cutscene_vm_indirect_bx_branch_dispatch_complete"},
            {0x080F2D54, true, "gf_cutscene_vm_indirect_bx_branch_handler_verify"},
            {0x080F2EB8, true, "gf_cutscene_vm_indirect_bx_branch_handler_commit"},
            {0x080F3078, true, "gf_cutscene_vm_indirect_bx_branch_handler_tail"},
            {0x080F3154, true, "gf_cutscene_vm_indirect_bx_branch_handler_shadow"},
            {0x080F33D8, true, "gf_cutscene_vm_indirect_bx_branch_step_write"},
            {0x080F34F8, true, "gf_cutscene_vm_indirect_bx_branch_step_finalize"},
            {0x080F3546, true, "gf_cutscene_vm_indirect_bx_branch_step_tail"},
            {0x080F377C, true, "gf_cutscene_vm_indirect_bx_branch_tick_unpack"},
            {0x080F3898, true, "gf_cutscene_vm_indirect_bx_branch_tick_shift"},
            {0x080F4000, true, "gf_cutscene_vm_indirect_bx_branch_tick_accum"},
            {0x080F40B4, true, "gf_cutscene_vm_indirect_bx_branch_tick_clear"},
            {0x080F4168, true, "gf_cutscene_vm_indirect_bx_branch_tick_cont"},
            {0x080F44B8, true, "gf_cutscene_vm_indirect_bx_branch_pass_shift"},
            {0x080F4644, true, "gf_cutscene_vm_indirect_bx_branch_pass_commit"},
            {0x080F484C, true, "gf_cutscene_vm_indirect_bx_branch_pass_mirror"},
            {0x080F48E2, true, "gf_cutscene_vm_indirect_bx_branch_stage_begin"},
            {0x080F49E6, true, "gf_cutscene_vm_indirect_bx_branch_stage_align"},
            {0x080F4B16, true, "gf_cutscene_vm_indirect_bx_branch_stage_proceed"},
            {0x080F4CE2, true, "gf_cutscene_vm_indirect_bx_branch_stage_complete"},
            {0x080F4D70, true, "gf_cutscene_vm_indirect_bx_branch_stage_tail"},
            {0x080F4EB8, true, "gf_cutscene_vm_indirect_bx_branch_phase_begin"},
            {0x080F5066, true, "gf_cutscene_vm_indirect_bx_branch_phase_blend"},
            {0x080F50C8, true, "gf_cutscene_vm_indirect_bx_branch_phase_advance"},
            {0x080F5260, true, "gf_cutscene_vm_indirect_bx_branch_phase_exit"},
            {0x080F6000, true, "gf_cutscene_vm_indirect_bx_branch_frame_begin"},
            {0x080F60A0, true, "gf_cutscene_vm_indirect_bx_branch_frame_unpack"},
            {0x080F6148, true, "gf_cutscene_vm_indirect_bx_branch_frame_test"},
            {0x080F62B8, true, "gf_cutscene_vm_indirect_bx_branch_frame_commit"},
            {0x080F6440, true, "gf_cutscene_vm_indirect_bx_branch_frame_handoff"},
            {0x080F6468, true, "gf_cutscene_vm_indirect_bx_branch_cycle_init"},
            {0x080F6536, true, "gf_cutscene_vm_indirect_bx_branch_cycle_fetch"},
            {0x080F656E, true, "gf_cutscene_vm_indirect_bx_branch_cycle_decode"},
            {0x080F6676, true, "gf_cutscene_vm_indirect_bx_branch_cycle_blend"},
            {0x080F66E2, true, "gf_cutscene_vm_indirect_bx_branch_cycle_advance"},
            {0x080F6808, true, "gf_cutscene_vm_indirect_bx_branch_cycle_cont"},
            {0x080F691C, true, "gf_cutscene_vm_indirect_bx_branch_block_fetch"},
            {0x080F69B6, true, "gf_cutscene_vm_indirect_bx_branch_block_unpack"},
            {0x080F6B2C, true, "gf_cutscene_vm_indirect_bx_branch_block_flush"},
            {0x080F6C4A, true, "gf_cutscene_vm_indirect_bx_branch_block_cont"},
            {0x080F6DC2, true, "gf_cutscene_vm_indirect_bx_branch_node_decode"},
            {0x080F6E26, true, "gf_cutscene_vm_indirect_bx_branch_node_test"},
            {0x080F6E52, true, "gf_cutscene_vm_indirect_bx_branch_node_verify"},
            {0x080F6F7E, true, "gf_cutscene_vm_indirect_bx_branch_node_merge"},
            {0x080F70CE, true, "gf_cutscene_vm_indirect_bx_branch_node_flush"},
            {0x080F724E, true, "gf_cutscene_vm_indirect_bx_branch_node_tail"},
            {0x080F731C, true, "gf_cutscene_vm_indirect_bx_branch_node_shadow"},
            {0x080F7460, true, "gf_cutscene_vm_indirect_bx_branch_slot_fetch"},
            {0x080F754E, true, "gf_cutscene_vm_indirect_bx_branch_slot_filter"},
            {0x080F7626, true, "gf_cutscene_vm_indirect_bx_branch_slot_accum"},
            {0x080F77C8, true, "gf_cutscene_vm_indirect_bx_branch_slot_refresh"},
            {0x080F78B0, true, "gf_cutscene_vm_indirect_bx_branch_slot_resume"},
            {0x080F79D6, true, "gf_cutscene_vm_indirect_bx_branch_channel_start"},
            {0x080F79E4, true, "gf_cutscene_vm_indirect_bx_branch_channel_open"},
            {0x080F7A62, true, "gf_cutscene_vm_indirect_bx_branch_channel_test"},
            {0x080F7BA6, true, "gf_cutscene_vm_indirect_bx_branch_channel_flush"},
            {0x080F7DB4, true, "gf_cutscene_vm_indirect_bx_branch_stream_open"},
            {0x080F7F30, true, "gf_cutscene_vm_indirect_bx_branch_stream_validate"},
            {0x080F7F78, true, "gf_cutscene_vm_indirect_bx_branch_stream_scale"},
            {0x080F7FF6, true, "gf_cutscene_vm_indirect_bx_branch_stream_blend"},
        };
        s.hand_named = 0;

        // The 14 jump cases are seven decoder handlers and seven filter cases. The 14 loops are
        // seven pairs, one loop for each direction of a wrap, and the three calls are those in
        // kProductCalls.
        s.fact_counts = {{"idle_backedge", 14}, {"jump_case", 14}, {"mov_r12_pc_call", 3}};
        // Checks one fact at a time against the rows around it. With the three kinds counted
        // above, the last branch is left with idle_backedge alone; a new kind of fact would need a
        // branch of its own or it would be judged as a loop.
        s.fact_check = [](const SiteFact& f, const FactContext& c) {
            if (f.fact == "jump_case") {
                // The instruction set is enough to tell the two switches apart, since the decoder
                // is the module's only ARM code with a jump table.
                if (f.thumb) {
                    // The rom_word prefix marks a table found through a word in ROM, while the
                    // decoder's fact below names its table's address directly.
                    EXPECT_EQ(f.value, "rom_word:" + hex(kFilterTableWord));
                    EXPECT_EQ(row_at(c.rows, kFilterTableWord, true), nullptr) << "the word is data";
                } else {
                    // Only the run-time table is named. The linked one follows within reach of the
                    // search, so cases are found there too.
                    EXPECT_EQ(f.value, hex(kDecoderTable));
                    EXPECT_NE(row_at(c.rows, kDecoderDispatch, false), nullptr);
                    // The jump is the second instruction of the dispatch's row, 4 bytes in, so it
                    // must belong to that row and not start one.
                    EXPECT_EQ(owner_of(c.rows, kDecoderJump, false)->pc, kDecoderDispatch);
                }
            } else if (f.fact == "mov_r12_pc_call") {
                // Called through the product's ROM word; the return point
                // right behind the BX is an entry.
                EXPECT_EQ(f.value, "rom_word:0x080F36E8");
                // Two Thumb instructions of 2 bytes each, so 0x080F367C needs a row at 0x080F3680.
                // Without that row the product's return would have no fragment to enter.
                EXPECT_NE(row_at(c.rows, f.pc + 4, true), nullptr) << "return point";
            } else {
                // A three-instruction loop of its own row, by its branch.
                EXPECT_EQ(f.pc - c.owner->pc, 4u);
                EXPECT_TRUE(f.thumb);
            }
        };
        // Looks at the facts as a set, which the check for single facts cannot do. Comparing whole
        // vectors catches a missing case, a duplicate and a changed order alike.
        s.facts_check = [](const std::vector<SiteFact>& facts) {
            std::vector<uint32_t> arm, thumb;
            for (const SiteFact& f : facts) {
                if (f.fact == "jump_case") (f.thumb ? thumb : arm).push_back(f.pc);
            }
            EXPECT_EQ(arm, std::vector<uint32_t>(std::begin(kDecoderHandlers), std::end(kDecoderHandlers)));
            EXPECT_EQ(thumb, std::vector<uint32_t>(std::begin(kFilterCases), std::end(kFilterCases)));
        };
        s.ready_rows = 1099;
        // The decoder runs from a copy in a pool block and the drawing
        // routines the reel-game screen has built live in slot blocks: none
        // has a fixed RAM address.
        s.code_copies = 0;

        s.shape_sites = shape_sites;
        // at() throws when the manifest has no facts for this module, so a misnamed module stops
        // here instead of passing with no loop texts expected.
        for (const SiteFact& f : manifest().facts.at("cutscene_vm")) {
            if (f.fact != "idle_backedge") continue;
            // Two Thumb instructions before the branch: a fact at 0x080F20A8 has its head at
            // 0x080F20A4, matching the distance fact_check demands.
            const uint32_t head = f.pc - 4;
            char go[32];
            // The label is spelled with eight upper-case digits, as in goto L_080F20A4; and takes
            // 17 bytes with the terminator, so the buffer has room to spare.
            std::snprintf(go, sizeof go, "goto L_%08X;", head);
            // Both texts are wanted at the branch: the call that tells the runtime about the loop,
            // and the goto that keeps the loop inside its fragment. Either alone would not show
            // that the loop is both reported and local.
            s.text.push_back(
                {TextExpect::Site, f.pc, true, nullptr, {"runtime_idle_backedge(" + hex(head) + "u);", go}});
        }
        // One for each idle_backedge fact. Other loops, such as the colour scaler's, carry no such
        // call, so this number moves only with the facts.
        s.idle_calls = 14;
        // The computed jumps dispatch on the loaded word and end their
        // fragment: the decoder's tables are never run as code.
        s.text.push_back({TextExpect::Site, kDecoderJump, false, nullptr, {"TARNWICK_TAIL_DISPATCH("}});
        // The empty list asks for no text; the last one names text that must be absent. 0x080F0100
        // is the first word behind the jump, so finding it in the fragment would mean that
        // decoding had run on into data.
        s.text.push_back({TextExpect::Function, kDecoderJump, false, nullptr, {}, {"/* 080F0100  "}});
        s.text.push_back({TextExpect::Site, kFilterJump, true, nullptr, {"TARNWICK_TAIL_DISPATCH("}});
        // The main body's ARM BL calls the dispatch's fragment and runs on
        // behind it when the handler comes back.
        s.text.push_back(
            {TextExpect::Site,
             0x080F0070,
             false,
             nullptr,
             {"runtime_call_push_return(0x080F0074u);", "gf_cutscene_vm_indirect_bx_branch_entry_read();"}});
        // A handler returns to the main body by mov pc, lr, which may end the
        // main body's call.
        s.text.push_back({TextExpect::Site,
                          0x080F014C,
                          false,
                          nullptr,
                          {"runtime_call_should_return", "TARNWICK_TAIL_DISPATCH("}});
        // The long branches push their return address like any BL.
        for (const LongBranch& b : kLongBranches) {
            // The check is placed on the BL's second halfword, where the call is complete: the BL
            // at 0x080F48FE is checked at 0x080F4900 and must push 0x080F4902. Code reached this
            // way may still return through that address, so the push cannot be dropped as for a
            // plain jump.
            s.text.push_back({TextExpect::Site,
                              b.bl + 2,
                              true,
                              nullptr,
                              {"runtime_call_push_return(" + hex(b.bl + 4) + "u);"}});
        }
        // Each entry breaks the image in one way and gives the number of facts that then fail,
        // followed by either the full first message or, where that is empty, pieces it must
        // contain.
        s.misfits = {
            {"a filter case missing from its table",
             [](std::vector<uint8_t>& rom) {
                 // The table's place is read from the image through its ROM word, so this breakage
                 // follows the table wherever the image puts it.
                 const uint32_t table = word_at(rom, kFilterTableWord);
                 // Every slot gets the first case, 0x080F3154 with the Thumb bit set. That case is
                 // still found, the other six are not, and 0x080F31A2 is the first of them to be
                 // reported.
                 for (uint32_t k = 0; k < 7; ++k) put32(rom, table + 4 * k, 0x080F3155);
             },
             6,
             "",
             {"cutscene_vm", "jump_case", "0x080F31A2", "0x080F3458"}},
            {"a decoder handler missing from both tables",
             [](std::vector<uint8_t>& rom) {
                 // Both tables have to be overwritten: the search covers 1024 words from
                 // 0x080F0104, so a handler left in the second table would still be found. Only
                 // 0x080F0160 survives, which leaves six failures, the first for 0x080F0144.
                 for (uint32_t k = 0; k < 16; ++k) put32(rom, kDecoderTable + 4 * k, 0x080F0160);
             },
             6,
             "facts of cutscene_vm: jump_case at 0x080F0144 (ARM): expected the table at 0x080F0104 to hold "
             "the case in its first 1024 words, found it nowhere"},
            {"a row wrap whose loop is gone",
             [](std::vector<uint8_t>& rom) { put16(rom, 0x080F2454, 0x46C0); },
             1,
             "",
             {"cutscene_vm", "idle_backedge", "0x080F2454"}},
            {"a product call whose mov r12, pc is gone",
             [](std::vector<uint8_t>& rom) { put16(rom, 0x080F367C, 0x46C0); },
             1,
             "",
             {"cutscene_vm", "mov_r12_pc_call", "0x080F367C"}},
        };
        return s;
    }();
    return s;
}

}  // namespace

QM_MODULE_TESTS(CutsceneVm, module_data())
