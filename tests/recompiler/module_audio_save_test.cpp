// Module audio_save in the project's manifest: its rows per subsystem and per
// routine, its per-site facts against its rows, and the whole module
// generated and compiled from a synthetic image in the module's shape (code
// at every entry, each fact's site in the form the game's code has there).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "generator.h"
#include "inputs.h"
#include "manifest.h"
#include "module_image.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;
namespace fs = std::filesystem;

const char* const kModule = "audio_save";

struct Counts {
    size_t rows = 0, arm = 0;
};

Counts count(uint32_t first, uint32_t end) {
    Counts c;
    for (const ManifestRow* r : module_rows(manifest(), kModule)) {
        if (r->pc < first || r->pc >= end) continue;
        ++c.rows;
        if (!r->thumb) ++c.arm;
    }
    return c;
}

// The sound driver's segment holds subsystem 21 up to 0x080FAC43 and the
// first half of 22; the extension segment far behind it (one thunk and the
// record lookup) belongs to 22. The only ARM code is the high-product
// routine and the mixer's reverb loop and sample renderer.
TEST(ModuleAudioSaveRows, PerSubsystem) {
    EXPECT_EQ(module_rows(manifest(), kModule).size(), 612u);
    const Counts s21 = count(0x080F9000, 0x080FAC44);
    const Counts s22 = count(0x080FAC44, 0x080FB800);
    const Counts ext = count(0x08185000, 0x08185010);
    EXPECT_EQ(s21.rows, 456u);
    EXPECT_EQ(s21.arm, 22u);
    EXPECT_EQ(s22.rows + ext.rows, 156u);
    EXPECT_EQ(ext.rows, 2u);
    EXPECT_EQ(s22.arm + ext.arm, 0u);
    EXPECT_EQ(count(0x080F95E4, 0x080F95E8).arm, 1u);
    EXPECT_EQ(count(0x080F9680, 0x080F96D4).arm, 2u);
    EXPECT_EQ(count(0x080F980C, 0x080F99F0).arm, 19u);
    EXPECT_EQ(count(0x080F980C, 0x080F99F0).rows, 20u);  // and the stray Thumb entry
    const std::vector<const ManifestRow*> rows = module_rows(manifest(), kModule);
    EXPECT_EQ(rows.front()->pc, 0x080F9000u);
    EXPECT_EQ(rows[rows.size() - 3]->pc, 0x080FB790u);
    EXPECT_EQ(rows.back()->pc, 0x08185008u);
}

// Routines whose rows the descriptions list: [first, end), the number of
// rows and how many of them are ARM (the rest Thumb).
struct Routine {
    const char* name;
    uint32_t first, end;
    size_t rows, arm;
};

const Routine kRoutines[] = {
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
    {"PSG channel pass, note start, envelope, tail and register write-out", 0x080FAE58, 0x080FB294, 55, 0},
    {"music-player tempo setting", 0x080FB2A4, 0x080FB2C2, 2, 0},
    {"music-player track controls", 0x080FB2CC, 0x080FB506, 28, 0},
    {"memory-area track command", 0x080FB518, 0x080FB66C, 24, 0},
    {"extended track commands", 0x080FB670, 0x080FB792, 15, 0},
    {"extension segment and its record lookup", 0x08185000, 0x0818500A, 2, 0},
};

TEST(ModuleAudioSaveRows, PerRoutine) {
    for (const Routine& rt : kRoutines) {
        SCOPED_TRACE(rt.name);
        const Counts c = count(rt.first, rt.end);
        EXPECT_EQ(c.rows, rt.rows);
        EXPECT_EQ(c.arm, rt.arm);
    }
}

// Hand-named rows and rows named by the module's rule, as the descriptions
// give them.
TEST(ModuleAudioSaveRows, Names) {
    const struct {
        uint32_t pc;
        bool thumb;
        const char* symbol;
    } kNames[] = {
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
    std::map<std::pair<uint32_t, bool>, std::string> by_pc;
    for (const ManifestRow* r : module_rows(manifest(), kModule)) by_pc[{r->pc, r->thumb}] = r->symbol;
    for (const auto& n : kNames) EXPECT_EQ(by_pc[std::make_pair(n.pc, n.thumb)], n.symbol) << hex(n.pc);
    // Every other row follows the rule: group word and verb from its number
    // among the module's rows in pc order, the hand-named ones left out.
    size_t hand = 0;
    uint32_t ordinal = 0;
    for (const ManifestRow* r : module_rows(manifest(), kModule)) {
        if (r->symbol.rfind("gf_audio_save_indirect_bx_branch_", 0) != 0) {
            ++hand;
            continue;
        }
        EXPECT_EQ(r->symbol, rule_symbol(kModule, ordinal)) << hex(r->pc);
        ++ordinal;
    }
    EXPECT_EQ(hand, 4u);
}

// Each fact lies on a row of the module or inside one (between a row of its
// instruction set and the next row), and what its value names exists.
TEST(ModuleAudioSaveFacts, SitesAndValues) {
    const Manifest& m = manifest();
    auto it = m.facts.find(kModule);
    ASSERT_NE(it, m.facts.end());
    const std::vector<const ManifestRow*> rows = module_rows(m, kModule);
    std::map<std::string, size_t> kinds;
    for (const SiteFact& f : it->second) {
        SCOPED_TRACE(f.fact + " at " + hex(f.pc));
        ++kinds[f.fact];
        EXPECT_FALSE(f.note.empty());
        const ManifestRow* owner = owner_of(rows, f.pc, f.thumb);
        ASSERT_NE(owner, nullptr);
        for (const ManifestRow* r : rows) {
            if (r->pc > owner->pc) {
                EXPECT_LT(f.pc, r->pc);
                break;
            }
        }
        if (f.fact == "data_as_code") {
            // The stray Thumb entry is the upper half of the renderer's ARM
            // word at 0x080F99EC; the data ends where that word ends.
            uint32_t end = 0;
            ASSERT_TRUE(parse_hex_word(f.value, &end));
            EXPECT_EQ(end, 0x080F99F0u);
            EXPECT_TRUE(f.thumb);
            EXPECT_NE(row_at(rows, f.pc, true), nullptr);
            EXPECT_NE(owner_of(rows, f.pc - 2, false), nullptr);
            EXPECT_EQ(owner_of(rows, f.pc - 2, false)->pc, 0x080F99E8u);
        } else {
            EXPECT_EQ(f.value, "");
            // Idle loops and the two veneers are named by their rows; the
            // command handlers' BX r12 is the last instruction of one.
            if (f.fact == "idle_backedge" || f.pc == 0x080F9A12u || f.pc == 0x080F9EE8u) {
                EXPECT_NE(row_at(rows, f.pc, f.thumb), nullptr);
            }
        }
        EXPECT_TRUE(row_is_ready(m, *owner));
    }
    EXPECT_EQ(kinds["idle_backedge"], 2u);
    EXPECT_EQ(kinds["bx_return"], 15u);
    EXPECT_EQ(kinds["data_as_code"], 1u);
    EXPECT_EQ(kinds.size(), 3u);
}

TEST(ModuleAudioSaveFacts, EveryRowIsReady) {
    const Manifest& m = manifest();
    size_t ready = 0;
    for (const ManifestRow* r : module_rows(m, kModule)) ready += row_is_ready(m, *r);
    EXPECT_EQ(ready, 612u);
    // The mixer's RAM copy goes to an address the ROM holds, not to a fixed
    // one: its ROM rows are translated and the copy runs on the miss path.
    for (const CodeCopy& c : m.code_copies) EXPECT_NE(c.module, kModule);
}

// --- The module generated from an image in its shape ---------------------

// Up to eight everyday instructions at every row of the module, ending in
// bx lr; every thunk table of the game; then each fact's site in its form.
std::vector<uint8_t> audio_shaped_image(const Manifest& m) {
    std::vector<uint8_t> b(kRomSize, 0);
    static const uint16_t thumb[] = {0x1840, 0x00CA, 0x684B, 0x6093, 0x2805, 0x1C52};
    static const uint32_t arm[] = {0xE0800001, 0xE1A02181, 0xE5913004, 0xE5823008, 0xE3500005, 0xE2822001};
    const std::vector<const ManifestRow*> rows = module_rows(m, kModule);
    for (size_t i = 0; i < rows.size(); ++i) {
        const ManifestRow& r = *rows[i];
        const uint32_t next = i + 1 < rows.size() ? rows[i + 1]->pc : r.pc + 0x40;
        const uint32_t w = r.thumb ? 2 : 4;
        const uint32_t n = std::min<uint32_t>((next - r.pc) / w, 8);
        if (n == 0) continue;
        for (uint32_t k = 0; k + 1 < n; ++k) {
            if (r.thumb) {
                put16(b, r.pc + 2 * k, thumb[k % 6]);
            } else {
                put32(b, r.pc + 4 * k, arm[k % 6]);
            }
        }
        if (r.thumb) {
            put16(b, r.pc + 2 * (n - 1), 0x4770);
        } else {
            put32(b, r.pc + 4 * (n - 1), 0xE12FFF1E);
        }
    }
    for (const auto& t : m.thunk_tables) {
        for (uint32_t k = 0; k < t.count; ++k) {
            put16(b, t.base + 8 * k, kThunkLoad);
            put16(b, t.base + 8 * k + 2, kThunkBranch);
            put32(b, t.base + 8 * k + 4, 0x080FA261);
        }
    }
    // The high-product routine: a Thumb stub that switches to ARM, then the
    // unsigned long multiply and the high word returned.
    put16(b, 0x080F95E0, 0x4778);      // bx pc
    put16(b, 0x080F95E2, 0x46C0);      // nop
    put32(b, 0x080F95E4, 0xE0832190);  // umull r2, r3, r0, r1
    put32(b, 0x080F95E8, 0xE1A00003);  // mov r0, r3
    put32(b, 0x080F95EC, 0xE12FFF1E);  // bx lr
    // The renderer's return to Thumb state; the upper half of its add is
    // the stray Thumb entry's branch to 0x080F9F10.
    put32(b, 0x080F99E8, 0xE59D8000);  // ldr r8, [sp]
    put32(b, 0x080F99EC, 0xE28F0001);  // add r0, pc, #1
    put32(b, 0x080F99F0, 0xE12FFF10);  // bx r0
    // The two call-through-r3 veneers, and the BX r12 of the leaves that
    // keep their return address in r12.
    for (const SiteFact& f : m.facts.at(kModule)) {
        if (f.fact == "bx_return") put16(b, f.pc, 0x4760);  // bx r12
    }
    put16(b, 0x080F9A12, 0x4718);  // bx r3
    put16(b, 0x080F9EE8, 0x4718);
    // The line-counter waits, each one loop at its head.
    put16(b, 0x080FA7FC, 0x7810);  // ldrb r0, [r2]
    put16(b, 0x080FA7FE, 0x289F);  // cmp r0, #159
    put16(b, 0x080FA800, 0xD0FC);  // beq 0x080FA7FC
    put16(b, 0x080FA802, 0x4770);
    put16(b, 0x080FA804, 0x7810);  // ldrb r0, [r2]
    put16(b, 0x080FA806, 0x289F);  // cmp r0, #159
    put16(b, 0x080FA808, 0xD1FC);  // bne 0x080FA804
    put16(b, 0x080FA80A, 0x4770);
    put32(b, kRomBase, 0xEA00002E);
    std::memcpy(&b[0xAC], kGameCode, 4);
    return b;
}

class ModuleAudioSaveImage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        m_ = module_only(manifest(), kModule);
        rom_ = audio_shaped_image(m_);
        std::vector<std::string> faults;
        rom_ok_ = check_rom(m_, rom_, &faults);
        for (const auto& f : faults) ADD_FAILURE() << f;
        result_ = generate_game(m_, rom_, identify(rom_), GenOptions{});
        module_ = file_of(result_, "audio_save.c");
        table_ = file_of(result_, "dispatch_table.c");
    }
    static std::string text_of(uint32_t pc, bool thumb) {
        const ManifestRow* owner = owner_of(module_rows(m_, kModule), pc, thumb);
        return owner != nullptr ? function_text(module_, owner->symbol) : "<no row>";
    }
    static Manifest m_;
    static std::vector<uint8_t> rom_;
    static bool rom_ok_;
    static GenResult result_;
    static std::string module_, table_;
};
Manifest ModuleAudioSaveImage::m_;
std::vector<uint8_t> ModuleAudioSaveImage::rom_;
bool ModuleAudioSaveImage::rom_ok_ = false;
GenResult ModuleAudioSaveImage::result_;
std::string ModuleAudioSaveImage::module_;
std::string ModuleAudioSaveImage::table_;

// Every row of the module becomes a fragment with its facts, stands in the
// dispatch table, and compiles.
TEST_F(ModuleAudioSaveImage, EveryRowGeneratesAndCompiles) {
    ASSERT_TRUE(rom_ok_);
    for (const auto& e : result_.errors) ADD_FAILURE() << e;
    ASSERT_TRUE(result_.errors.empty());
    for (const ManifestRow* r : module_rows(m_, kModule)) {
        char line[160];
        std::snprintf(line, sizeof line, "{0x%08Xu, %d, %s},", r->pc, r->thumb ? 1 : 0, r->symbol.c_str());
        EXPECT_NE(table_.find(line), std::string::npos) << line;
        EXPECT_NE(module_.find("void " + r->symbol + "(void) {"), std::string::npos) << r->symbol;
    }
    EXPECT_EQ(compile_errors("qm_module_audio_save", "audio_save.c", module_), "");
    EXPECT_EQ(compile_errors("qm_module_audio_save", "dispatch_table.c", table_), "");
}

// The fact sites in the generated text.
TEST_F(ModuleAudioSaveImage, FactsShapeTheirSites) {
    ASSERT_TRUE(result_.errors.empty());
    // The veneers ask the call-return stack before they dispatch r3: a
    // routine's address is never pending, the return of the mixer's end
    // and of the player routine is.
    for (uint32_t pc : {0x080F9A12u, 0x080F9EE8u}) {
        const std::string site = site_text(text_of(pc, true), pc);
        EXPECT_NE(site.find("runtime_call_should_return"), std::string::npos) << site;
        EXPECT_NE(site.find("WITH_EXCHANGE"), std::string::npos) << site;
    }
    // The command handlers return through r12 like a BX LR.
    for (uint32_t pc : {0x080F9A94u, 0x080F9B5Eu, 0x080F9BCAu, 0x080F9C3Eu}) {
        const std::string site = site_text(text_of(pc, true), pc);
        EXPECT_NE(site.find("runtime_call_should_return"), std::string::npos) << site;
    }
    // The renderer's switch back to Thumb state is a plain jump, and it
    // stays in the renderer's last ARM fragment although the stray Thumb
    // entry lies inside the word before it.
    const std::string to_thumb = site_text(text_of(0x080F99F0, false), 0x080F99F0);
    EXPECT_EQ(to_thumb.find("runtime_call_should_return"), std::string::npos) << to_thumb;
    EXPECT_NE(to_thumb.find("WITH_EXCHANGE"), std::string::npos) << to_thumb;

    // The two line-counter waits are idle loops named by their heads.
    for (uint32_t head : {0x080FA7FCu, 0x080FA804u}) {
        const std::string site = site_text(text_of(head, true), head + 4);
        EXPECT_NE(site.find("runtime_idle_backedge(" + hex(head) + "u);"), std::string::npos) << site;
        char go[32];
        std::snprintf(go, sizeof go, "goto L_%08X;", head);
        EXPECT_NE(site.find(go), std::string::npos) << site;
    }
    size_t idle_calls = 0;
    for (size_t at = module_.find("runtime_idle_backedge("); at != std::string::npos;
         at = module_.find("runtime_idle_backedge(", at + 1))
        ++idle_calls;
    EXPECT_EQ(idle_calls, 2u);

    // The stray Thumb entry is one branch to 0x080F9F10 and stops at the
    // end of the ARM word it lies in.
    const std::string stray = text_of(0x080F99EE, true);
    EXPECT_NE(stray.find("080F9F10"), std::string::npos) << stray;
    EXPECT_EQ(stray.find("/* 080F99F0  "), std::string::npos) << stray;
    // The ARM word runs on as ARM in the renderer's last fragment.
    const std::string renderer_end = text_of(0x080F99E8, false);
    EXPECT_NE(renderer_end.find("/* 080F99EC  "), std::string::npos) << renderer_end;
    EXPECT_EQ(renderer_end.find("runtime_dispatch(0x080F99F0u)"), std::string::npos) << renderer_end;

    // The high-product stub switches to ARM at 0x080F95E4; the ARM routine
    // returns through lr.
    const std::string stub = site_text(text_of(0x080F95E0, true), 0x080F95E0);
    EXPECT_NE(stub.find("080F95E4"), std::string::npos) << stub;
    const std::string product_return = site_text(text_of(0x080F95E4, false), 0x080F95EC);
    EXPECT_NE(product_return.find("runtime_call_should_return"), std::string::npos) << product_return;
}

// A fact that no longer fits the user's code stops generation, naming the
// module and the pc: an idle head whose loop is gone.
TEST_F(ModuleAudioSaveImage, IdleHeadWithoutItsLoopIsAnError) {
    std::vector<uint8_t> rom = rom_;
    put16(rom, 0x080FA800, 0x46C0);  // the beq becomes a nop
    const GenResult r = generate_game(m_, rom, identify(rom), GenOptions{});
    ASSERT_FALSE(r.errors.empty());
    EXPECT_NE(r.errors[0].find("audio_save"), std::string::npos) << r.errors[0];
    EXPECT_NE(r.errors[0].find("0x080FA7FC"), std::string::npos) << r.errors[0];
}

}  // namespace
