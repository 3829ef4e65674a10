// Module audio_save in the project's manifest: its rows per segment and per
// routine, its per-site facts against its rows, and the whole module
// generated and compiled from a synthetic image in the module's shape, run by
// the module harness (module_harness.h).
#include <cstdio>

#include "module_harness.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

void shape_sites(const ShapedImage& img) {
    // The high-product routine: a Thumb stub that switches to ARM, then the
    // unsigned long multiply and the high word returned.
    img.put16(0x080F95E0, 0x4778);      // bx pc
    img.put16(0x080F95E2, 0x46C0);      // nop
    img.put32(0x080F95E4, 0xE0832190);  // umull r2, r3, r0, r1
    img.put32(0x080F95E8, 0xE1A00003);  // mov r0, r3
    img.put32(0x080F95EC, 0xE12FFF1E);  // bx lr
    // The renderer's return to Thumb state; the upper half of its add is
    // the stray Thumb entry's branch to 0x080F9F10.
    img.put32(0x080F99E8, 0xE59D8000);  // ldr r8, [sp]
    img.put32(0x080F99EC, 0xE28F0001);  // add r0, pc, #1
    img.put32(0x080F99F0, 0xE12FFF10);  // bx r0
    // The two call-through-r3 veneers, and the BX r12 of the leaves that
    // keep their return address in r12.
    for (const SiteFact& f : img.facts) {
        if (f.fact == "bx_return") img.put16(f.pc, 0x4760);  // bx r12
    }
    img.put16(0x080F9A12, 0x4718);  // bx r3
    img.put16(0x080F9EE8, 0x4718);
    // The line-counter waits, each one loop at its head.
    img.put16(0x080FA7FC, 0x7810);  // ldrb r0, [r2]
    img.put16(0x080FA7FE, 0x289F);  // cmp r0, #159
    img.put16(0x080FA800, 0xD0FC);  // beq 0x080FA7FC
    img.put16(0x080FA802, 0x4770);
    img.put16(0x080FA804, 0x7810);  // ldrb r0, [r2]
    img.put16(0x080FA806, 0x289F);  // cmp r0, #159
    img.put16(0x080FA808, 0xD1FC);  // bne 0x080FA804
    img.put16(0x080FA80A, 0x4770);
    // The fixed-rate renderer's four-sample loop: its back edge runs while
    // samples are left.
    img.put32(0x080F9880, arm_branch(0xC, 0x080F9880, 0x080F9860));  // bgt
}

const ModuleData& module_data() {
    static const ModuleData s = [] {
        ModuleData s;
        s.module = "audio_save";
        s.total_rows = 612;
        // The sound driver's segment holds audio_save segment 1 up to 0x080FAC43 and
        // the first half of 22; the extension segment far behind it (one
        // thunk and the record lookup) belongs to 22. The only ARM code is
        // the high-product routine and the mixer's reverb loop and sample
        // renderer.
        s.segments = {
            {"audio_save segment 1", {{0x080F9000, 0x080FAC44}}, 456, 22},
            {"audio_save segment 2", {{0x080FAC44, 0x080FB800}, {0x08185000, 0x08185010}}, 156, 0},
            {"the extension segment", {{0x08185000, 0x08185010}}, 2, 0},
            {"the high-product routine", {{0x080F95E4, 0x080F95E8}}, 1, 1},
            {"the reverb loop", {{0x080F9680, 0x080F96D4}}, 2, 2},
            {"the renderer and the stray Thumb entry", {{0x080F980C, 0x080F99F0}}, 20, 19},
        };
        s.row_positions = {{0, 0x080F9000}, {-3, 0x080FB790}, {-1, 0x08185008}};
        // Routines whose rows the manifest lists: rows, and how many are ARM.
        s.routines = {
            {"sound driver entry thunks", 0x080F9000, 0x080F9080, 16, 0},
            {"sound request by number", 0x080F9080, 0x080F91E2, 22, 0},
            {"music volume and speed slides", 0x080F91E8, 0x080F92DC, 13, 0},
            {"sound test loop", 0x080F92FC, 0x080F9422, 17, 0},
            {"sound control routines and the high-product routine", 0x080F9438, 0x080F95E8, 30, 1},
            {"per-frame main routine", 0x080F95F0, 0x080F9674, 8, 0},
            {"mixer segment preparation", 0x080F9674, 0x080F9702, 6, 2},
            {"mixer channel pass and envelopes", 0x080F9702, 0x080F980C, 14, 0},
            {"mixer sample renderer", 0x080F980C, 0x080F99EC, 19, 19},
            {"mixer channel pass after the renderer", 0x080F99F4, 0x080F9A12, 2, 0},
            {"channel chain maintenance and record clear", 0x080F9A18, 0x080F9A76, 11, 0},
            {"sequence byte reader and address guard", 0x080F9A80, 0x080F9AB8, 9, 0},
            {"track flow commands", 0x080F9AC0, 0x080F9B34, 11, 0},
            {"track parameter commands", 0x080F9B40, 0x080F9C3E, 27, 0},
            {"sound DMA frame restart", 0x080F9C44, 0x080F9C86, 4, 0},
            {"per-frame player routine with its sequencer fragments", 0x080F9C90, 0x080F9EEA, 49, 0},
            {"track stop", 0x080F9EF8, 0x080F9F32, 7, 0},
            {"channel volume from the track outputs", 0x080F9F3C, 0x080F9F6A, 3, 0},
            {"note start", 0x080F9F6C, 0x080FA154, 33, 0},
            {"track commands: note release and modulation settings", 0x080FA16C, 0x080FA1FA, 16, 0},
            {"key-to-frequency conversion", 0x080FA1FC, 0x080FA254, 4, 0},
            {"start-up, wrapper, empty routine, song-number and fade calls", 0x080FA260, 0x080FA50C, 48, 0},
            {"reset of a player's starting tracks", 0x080FA514, 0x080FA558, 5, 0},
            {"PSG channel set-up and jump-list extension", 0x080FA55C, 0x080FA61E, 3, 0},
            {"jump-list call stubs and the BIOS jump-list wrapper", 0x080FA674, 0x080FA698, 6, 0},
            {"sound driver initialisation", 0x080FA6A0, 0x080FA74E, 6, 0},
            {"sampling-rate set-up", 0x080FA798, 0x080FA806, 8, 0},
            {"driver mode setting", 0x080FA83C, 0x080FA8C4, 9, 0},
            {"channel clear", 0x080FA8D4, 0x080FA91C, 6, 0},
            {"sound DMA off and on", 0x080FA928, 0x080FA9CE, 6, 0},
            {"music player open", 0x080FA9E0, 0x080FAA46, 7, 0},
            {"song start on a music player", 0x080FAA58, 0x080FAB30, 12, 0},
            {"music player stop", 0x080FAB3C, 0x080FAB74, 5, 0},
            {"music player fade step", 0x080FAB7C, 0x080FAC40, 12, 0},
            {"track volume, pan and pitch update", 0x080FAC44, 0x080FACEE, 8, 0},
            {"PSG frequency from key", 0x080FACF8, 0x080FAD94, 7, 0},
            {"PSG channel switch-off", 0x080FADA0, 0x080FADE8, 9, 0},
            {"PSG channel volume and output selection", 0x080FADF0, 0x080FAE3E, 6, 0},
            {"PSG channel pass, note start, envelope, tail and register write-out", 0x080FAE58, 0x080FB294,
             55, 0},
            {"music-player tempo setting", 0x080FB2A4, 0x080FB2C2, 2, 0},
            {"music-player track controls", 0x080FB2CC, 0x080FB506, 28, 0},
            {"memory-area track command", 0x080FB518, 0x080FB66C, 24, 0},
            {"extended track commands", 0x080FB670, 0x080FB792, 15, 0},
            {"extension segment and its record lookup", 0x08185000, 0x0818500A, 2, 0},
        };
        s.names = {
            {0x080F9000, true, "gf_audio_save_indirect_bx_branch_entry_init"},
            {0x080F9010, true, "gf_audio_save_indirect_bx_branch_entry_begin"},
            {0x080F9078, true, "gf_audio_save_indirect_bx_branch_entry_find"},
            {0x080F9080, true, "gf_audio_save_indirect_bx_branch_entry_select"},
            {0x080F95E0, true, "gf_audio_save_indirect_bx_branch_prologue_advance"},
            {0x080F95E4, false, "gf_audio_save_indirect_bx_branch_prologue_proceed"},
            {0x080F95F0, true, "gf_audio_save_indirect_bx_branch_prologue_apply"},
            {0x080F9680, false, "gf_audio_save_indirect_bx_branch_prologue_clear"},
            {0x080F980C, false, "gf_audio_save_indirect_bx_branch_prologue_release"},
            {0x080F99E8, false, "gf_audio_save_indirect_bx_branch_epilogue_select"},
            {0x080F99EE, true, "gf_audio_save_indirect_bx_branch_epilogue_pick"},
            {0x080F9A12, true, "gf_audio_save_indirect_bx_branch_epilogue_verify"},
            {0x080F9A80, true, "gf_audio_save_indirect_bx_branch_epilogue_advance"},
            {0x080F9C44, true, "gf_audio_save_indirect_bx_branch_dispatch_find"},
            {0x080F9C90, true, "gf_audio_save_indirect_bx_branch_dispatch_test"},
            {0x080F9EE8, true, "gf_audio_save_indirect_bx_branch_handler_start"},
            {0x080FA260, true, "gf_audio_save_indirect_bx_branch_step_start"},
            {0x080FA674, true, "gf_audio_save_bios_swi_call_entry_init"},
            {0x080FA7FC, true, "gf_audio_save_indirect_bx_branch_tick_resolve"},
            {0x080FA804, true, "gf_audio_save_indirect_bx_branch_tick_lookup"},
            {0x080FB2CC, true, "gf_audio_save_flash_probe_entry"},
            {0x080FB334, true, "gf_audio_save_flash_verify_chip"},
            {0x080FB750, true, "gf_audio_save_flash_read_jedec_id"},
            {0x080FB790, true, "gf_audio_save_indirect_bx_branch_phase_combine"},
            {0x08185000, true, "gf_audio_save_indirect_bx_branch_phase_accum"},
            {0x08185008, true, "gf_audio_save_indirect_bx_branch_phase_update"},
        };
        s.hand_named = 4;

        s.fact_counts = {{"idle_backedge", 3}, {"bx_return", 15}, {"data_as_code", 1}};
        s.fact_check = [](const SiteFact& f, const FactContext& c) {
            if (f.fact == "idle_backedge") {
                // The line-counter waits are named by their rows; the
                // renderer's four-sample loop by its ARM back edge inside the
                // fragment that holds its head.
                if (f.pc == 0x080F9880u) {
                    EXPECT_FALSE(f.thumb);
                    EXPECT_EQ(c.owner->pc, 0x080F9860u);
                } else {
                    EXPECT_NE(row_at(c.rows, f.pc, f.thumb), nullptr);
                }
                return;
            }
            if (f.fact == "data_as_code") {
                // The stray Thumb entry is the upper half of the renderer's
                // ARM word at 0x080F99EC; the data ends where that word ends.
                uint32_t end = 0;
                ASSERT_TRUE(parse_hex_word(f.value, &end));
                EXPECT_EQ(end, 0x080F99F0u);
                EXPECT_TRUE(f.thumb);
                EXPECT_NE(row_at(c.rows, f.pc, true), nullptr);
                ASSERT_NE(owner_of(c.rows, f.pc - 2, false), nullptr);
                EXPECT_EQ(owner_of(c.rows, f.pc - 2, false)->pc, 0x080F99E8u);
            } else if (f.pc == 0x080F9A12u || f.pc == 0x080F9EE8u) {
                // The two veneers are rows; the command handlers' BX r12 is
                // the last instruction of one.
                EXPECT_NE(row_at(c.rows, f.pc, f.thumb), nullptr);
            }
        };
        s.ready_rows = 612;
        // The mixer's RAM copy goes to an address the ROM holds, not to a
        // fixed one: its ROM rows are translated and the copy runs on the
        // miss path.
        s.code_copies = 0;

        s.thunk_target = 0x080FA261;
        s.shape_sites = shape_sites;
        const std::string kAsksReturn = "runtime_call_should_return";
        // The veneers ask the call-return stack before they dispatch r3: a
        // routine's address is never pending, the return of the mixer's end
        // and of the player routine is.
        for (uint32_t pc : {0x080F9A12u, 0x080F9EE8u})
            s.text.push_back({TextExpect::Site, pc, true, nullptr, {kAsksReturn, "WITH_EXCHANGE"}});
        // The command handlers return through r12 like a BX LR.
        for (uint32_t pc : {0x080F9A94u, 0x080F9B5Eu, 0x080F9BCAu, 0x080F9C3Eu})
            s.text.push_back({TextExpect::Site, pc, true, nullptr, {kAsksReturn}});
        // The renderer's switch back to Thumb state is a plain jump, and it
        // stays in the renderer's last ARM fragment although the stray Thumb
        // entry lies inside the word before it.
        s.text.push_back({TextExpect::Site, 0x080F99F0, false, nullptr, {"WITH_EXCHANGE"}, {kAsksReturn}});
        // The two line-counter waits are idle loops named by their heads.
        for (uint32_t head : {0x080FA7FCu, 0x080FA804u}) {
            char go[32];
            std::snprintf(go, sizeof go, "goto L_%08X;", head);
            s.text.push_back({TextExpect::Site,
                              head + 4,
                              true,
                              nullptr,
                              {"runtime_idle_backedge(" + hex(head) + "u);", go}});
        }
        // The renderer's four-sample loop reports itself idle at its back
        // edge and goes round inside its fragment.
        s.text.push_back({TextExpect::Site,
                          0x080F9880,
                          false,
                          nullptr,
                          {"runtime_idle_backedge(0x080F9860u);", "goto L_080F9860;"}});
        s.idle_calls = 3;
        // The stray Thumb entry is one branch to 0x080F9F10 and stops at the
        // end of the ARM word it lies in; the ARM word runs on as ARM in the
        // renderer's last fragment.
        s.text.push_back({TextExpect::Function, 0x080F99EE, true, nullptr, {"080F9F10"}, {"/* 080F99F0  "}});
        s.text.push_back({TextExpect::Function,
                          0x080F99E8,
                          false,
                          nullptr,
                          {"/* 080F99EC  "},
                          {"runtime_dispatch(0x080F99F0u)"}});
        // The high-product stub switches to ARM at 0x080F95E4; the ARM
        // routine returns through lr.
        s.text.push_back({TextExpect::Site, 0x080F95E0, true, nullptr, {"080F95E4"}});
        s.text.push_back({TextExpect::Site, 0x080F95EC, false, nullptr, {kAsksReturn}});

        s.misfits = {
            {"an idle head whose loop is gone",
             [](std::vector<uint8_t>& rom) { put16(rom, 0x080FA800, 0x46C0); },  // the beq becomes a nop
             -1,
             "",
             {"audio_save", "0x080FA7FC"}},
        };
        return s;
    }();
    return s;
}

}  // namespace

QM_MODULE_TESTS(AudioSave, module_data())
