// The committed manifest: row counts, order, the two-row pc, the naming
// rules, the thunk tables; and the loader's messages for broken files.
#include "manifest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "project_inputs.h"

namespace {

using namespace tarnwick::recomp;
using qmtest::project_manifest;
namespace fs = std::filesystem;

// Eight upper-case digits without 0x. The symbol rules below append this text directly, so
// changing the width or case would break their comparisons as well as the failure messages.
std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

TEST(Manifest, BiosRowsByKind) {
    const Manifest& m = project_manifest();
    EXPECT_EQ(m.bios.size(), 818u);
    std::map<BiosKind, int> kinds;
    // The map starts a kind at 0 on first use. The five counts below add up to 818, the total row
    // count, so no row can have a kind outside them.
    for (const auto& r : m.bios) ++kinds[r.kind];
    EXPECT_EQ(kinds[BiosKind::Named], 80);
    EXPECT_EQ(kinds[BiosKind::Function], 633);
    EXPECT_EQ(kinds[BiosKind::Call], 10);
    EXPECT_EQ(kinds[BiosKind::Block], 47);
    EXPECT_EQ(kinds[BiosKind::Resume], 48);
    // 0x3FFF is the last byte of the 16 KiB BIOS region.
    for (const auto& r : m.bios) EXPECT_LE(r.pc, 0x3FFFu) << r.symbol;
}

TEST(Manifest, GameRowsPerModule) {
    const Manifest& m = project_manifest();
    EXPECT_EQ(m.game.size(), 32123u);
    // The counts add up to the 32123 rows checked above. When rows are added or removed, the
    // module's count and the total have to change together.
    const std::map<std::string, size_t> expected = {
        {"boot", 1234},        {"engine", 2060},       {"window_ui", 1678},       {"status_ui", 1521},
        {"halvorn_ui", 1642},  {"overworld_cam", 989}, {"overworld_actor", 2079}, {"overworld_map", 2556},
        {"field_vesk", 2428},  {"world_nav", 2219},    {"battle_cam", 2685},      {"battle_cmd", 1245},
        {"battle_turn", 2400}, {"battle_vfx", 2527},   {"summon_vfx", 1959},      {"spell_script", 1190},
        {"cutscene_vm", 1099}, {"audio_save", 612}};
    std::map<std::string, size_t> found;
    for (const auto& r : m.game) ++found[r.module];
    // Comparing whole maps also catches a row with an unknown module name, which would appear as
    // an extra key.
    EXPECT_EQ(found, expected);
    EXPECT_EQ(m.modules.size(), expected.size());
}

TEST(Manifest, SortedAndUniquePerPcAndInstructionSet) {
    const Manifest& m = project_manifest();
    for (const auto* rows : {&m.bios, &m.game}) {
        for (size_t i = 1; i < rows->size(); ++i) {
            const auto& a = (*rows)[i - 1];
            const auto& b = (*rows)[i];
            // Strictly increasing pc, except that an ARM row may be followed by a Thumb row at the
            // same pc. Equal neighbours fail, so this one test covers both order and uniqueness.
            EXPECT_TRUE(a.pc < b.pc || (a.pc == b.pc && !a.thumb && b.thumb))
                << hex(a.pc) << " then " << hex(b.pc);
        }
    }
    // Exactly one game pc has both an ARM and a Thumb row.
    std::vector<uint32_t> both;
    // Looking at neighbours is enough, because the order checked above puts rows with equal pc
    // side by side.
    for (size_t i = 1; i < m.game.size(); ++i) {
        if (m.game[i].pc == m.game[i - 1].pc) both.push_back(m.game[i].pc);
    }
    EXPECT_EQ(both, std::vector<uint32_t>{0x080006FCu});
}

// Game symbols: the module's rule with the ordinal counted over the module's
// rows in table order, hand-named rows taking no number.
TEST(Manifest, GameSymbolsFollowTheNamingRule) {
    const Manifest& m = project_manifest();
    // The next ordinal for each module, starting at 0; hand counts the rows whose names do not
    // follow the rule.
    std::map<std::string, uint32_t> next;
    std::map<std::string, int> hand;
    for (const auto& r : m.game) {
        const std::string prefix = "gf_" + r.module + "_indirect_bx_branch_";
        // rfind with position 0 can match only at the start of the string, so this is a prefix
        // test.
        if (r.symbol.rfind(prefix, 0) == 0) {
            // The ordinal advances only on this path. A skipped, repeated or swapped name
            // therefore fails at its own row, and a row inserted in mid-table shifts the expected
            // name of every later rule-named row in its module.
            EXPECT_EQ(r.symbol, rule_symbol(r.module, next[r.module]++)) << hex(r.pc);
        } else {
            ++hand[r.module];
            EXPECT_TRUE(r.symbol.rfind("gf_", 0) == 0) << r.symbol;
        }
    }
    // Only modules with at least one hand-named row get a key, so equality also proves that the
    // modules left out have none.
    const std::map<std::string, int> expected_hand = {
        {"boot", 76}, {"window_ui", 2}, {"status_ui", 1}, {"overworld_actor", 4}, {"audio_save", 4}};
    EXPECT_EQ(hand, expected_hand);
    // Numbers used: rows minus hand-named rows (overworld_actor uses 2,075).
    EXPECT_EQ(next["overworld_actor"], 2075u);
    // A module without hand-named rows uses as many numbers as it has rows, here 989.
    EXPECT_EQ(next["overworld_cam"], 989u);
}

TEST(Manifest, BiosSymbolsFollowTheirKind) {
    const Manifest& m = project_manifest();
    // The key is the pc shifted left by one with the Thumb flag in bit 0, so ARM and Thumb rows at
    // one pc stay apart: pc 0x108 gives 0x210 for ARM and 0x211 for Thumb.
    std::map<uint64_t, std::string> by_key;
    // The map is filled from all rows before any is checked, so a resume row can look up its
    // owner's symbol wherever that owner stands.
    for (const auto& r : m.bios) by_key[(uint64_t(r.pc) << 1) | r.thumb] = r.symbol;
    for (const auto& r : m.bios) {
        switch (r.kind) {
            // Named rows have free-form symbols, so there is no rule to check.
            case BiosKind::Named:
                break;
            case BiosKind::Function:
                EXPECT_EQ(r.symbol, (r.thumb ? "tfunc_" : "afunc_") + hex(r.pc));
                break;
            case BiosKind::Call:
                EXPECT_EQ(r.symbol, "sub_" + hex(r.pc));
                break;
            case BiosKind::Block:
                EXPECT_EQ(r.symbol, "_" + hex(r.pc));
                break;
            case BiosKind::Resume:
                // A resume symbol is built on the owner's symbol, whatever kind that is, and the
                // owner is looked up in the resume row's own instruction set. An owner missing
                // from the map would give an empty prefix and so a mismatch.
                EXPECT_EQ(r.symbol, by_key[(uint64_t(r.owner) << 1) | r.thumb] + "__alias_" + hex(r.pc));
                break;
        }
    }
}

TEST(Manifest, SpotRows) {
    const Manifest& m = project_manifest();
    // The instruction set is part of the key because 0x080006FC has two rows with different
    // symbols.
    std::map<std::pair<uint32_t, bool>, std::string> sym;
    for (const auto& r : m.game) sym[{r.pc, r.thumb}] = r.symbol;
    const std::vector<std::tuple<uint32_t, bool, std::string>> cases = {
        {0x080000C0, true, "gf_boot_indirect_bx_branch_entry_init"},
        {0x080003B8, true, "gf_boot_indirect_bx_branch_prologue_update"},
        {0x080006FC, false, "gf_boot_indirect_bx_branch_prologue_store"},
        {0x080006FC, true, "gf_boot_indirect_bx_branch_prologue_commit"},
        {0x080092B0, true, "gf_engine_indirect_bx_branch_prologue_clamp"},
        {0x08015428, true, "gf_window_ui_indirect_bx_branch_epilogue_load"},
        {0x0808A548, true, "gf_overworld_actor_indirect_bx_branch_epilogue_rebuild"},
        {0x0808A5F0, true, "gf_overworld_actor_indirect_bx_branch_epilogue_release"},
        {0x0808A5F8, true, "gf_overworld_actor_indirect_bx_branch_epilogue_handoff"},
        {0x0808A8E4, true, "gf_overworld_actor_game_mode_scheduler"},
        {0x08078EC0, true, "gf_overworld_cam_indirect_bx_branch_phase_unpack"},
        {0x080B0000, true, "gf_world_nav_indirect_bx_branch_buffer_tail"},
        {0x080B0068, true, "gf_world_nav_indirect_bx_branch_table_init"},
        {0x080F4000, true, "gf_cutscene_vm_indirect_bx_branch_tick_accum"},
        {0x08185000, true, "gf_audio_save_indirect_bx_branch_phase_accum"},
    };
    for (const auto& [pc, thumb, name] : cases) {
        const std::pair<uint32_t, bool> key(pc, thumb);
        // For a missing row, operator[] yields an empty name, which fails the comparison and
        // prints the pc.
        EXPECT_EQ(sym[key], name) << hex(pc);
    }
}

TEST(Manifest, ThunkTablesAreReadyTwoInstructionRows) {
    const Manifest& m = project_manifest();
    uint32_t thunks = 0;
    for (const auto& t : m.thunk_tables) thunks += t.count;
    EXPECT_EQ(thunks, 705u);
    EXPECT_EQ(m.thunk_tables.size(), 15u);
    // Rows outside every module's ready stretch are ready only as thunks.
    auto in_stretch = [&](const ManifestRow& r) {
        for (const auto& s : m.ready) {
            // Both ends are inclusive: last is the pc of the final ready row, not the address
            // after it.
            if (s.module == r.module && r.pc >= s.first && r.pc <= s.last) return true;
        }
        return false;
    };
    size_t ready = 0;
    for (const auto& r : m.game) {
        // Skips rows that are not ready and rows that are ready through their module's stretch
        // alone. What remains is the thunk rows, including those inside a stretch, plus any ready
        // row with neither reason, which the assertion on t then stops.
        if (!row_is_ready(m, r) || (in_stretch(r) && thunk_table_of(m, r.pc) == nullptr)) continue;
        ++ready;
        const ThunkTable* t = thunk_table_of(m, r.pc);
        ASSERT_NE(t, nullptr) << r.symbol;
        EXPECT_EQ(t->module, r.module);
        EXPECT_TRUE(r.thumb);
        // A thunk is 8 bytes long, so a multiple of 8 means the row sits on its first instruction.
        EXPECT_EQ((r.pc - t->base) % 8, 0u);
    }
    // Equal to the sum of the table counts, so each thunk has its ready row.
    EXPECT_EQ(ready, 705u);
    // No row inside a thunk past its first halfword; the row after the last
    // thunk of 0x0808A000 is the segment's first function.
    for (const auto& r : m.game) {
        // This pass covers rows that are not ready too, which the loop above skipped.
        if (const ThunkTable* t = thunk_table_of(m, r.pc)) {
            EXPECT_EQ((r.pc - t->base) % 8, 0u) << hex(r.pc);
        }
    }
}

// Broken manifests: each message names the file and what was expected and
// found.
class ManifestErrors : public ::testing::Test {
protected:
    // Writes the smallest manifest that loads: one BIOS row and two Thumb rows 8 bytes apart,
    // matching a thunk table of count 2. The process id in the path keeps test processes running
    // at once out of each other's files.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qm_manifest_" + std::to_string(::getpid()));
        // Clears what an earlier call left. MessagesNameExpectedAndFound calls SetUp again for
        // each case and relies on this.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "game");
        fs::create_directories(dir_ / "facts");
        put("bios.csv", "pc,thumb,kind,symbol,owner\n0x00000000,0,named,reset,\n");
        put("game/alpha.csv",
            "pc,thumb,symbol,function\n0x08000000,1,gf_alpha_indirect_bx_branch_entry_init,\n"
            "0x08000008,1,gf_alpha_indirect_bx_branch_entry_setup,\n");
        put("facts/thunk_tables.csv", "module,base,count\nalpha,0x08000000,2\n");
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Replaces the whole file. The temporary stream is closed at the end of the statement, so the
    // text is on disk before the loader opens it.
    void put(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
    std::string load_error() {
        // Loads into a fresh manifest each time. Success comes back as "loaded", so a broken file
        // that is accepted fails its message check and shows that word.
        Manifest m;
        std::string error;
        return load_manifest(dir_.string(), &m, &error) ? std::string("loaded") : error;
    }
    fs::path dir_;
};

TEST_F(ManifestErrors, GoodFixtureLoads) {
    // The fixture has no code_copies.csv at this point, so this also shows that the file is
    // optional.
    EXPECT_EQ(load_error(), "loaded");
    put("facts/code_copies.csv", "module,base,size,source\nalpha,0x03000000,16,0x08000100\n");
    Manifest m;
    std::string error;
    ASSERT_TRUE(load_manifest(dir_.string(), &m, &error)) << error;
    ASSERT_EQ(m.code_copies.size(), 1u);
    EXPECT_EQ(m.code_copies[0].source, 0x08000100u);
    // The copy covers 0x03000000 up to, not including, 0x03000010. Four bytes at 0x0300000C end
    // exactly there and fit; four at 0x0300000E would end at 0x03000012, so the lookup gives null.
    EXPECT_EQ(code_copy_of(m, 0x0300000C, 4), &m.code_copies[0]);
    EXPECT_EQ(code_copy_of(m, 0x0300000E, 4), nullptr);
    // A source given as the ROM word that holds it is read from the ROM at
    // build time.
    put("facts/code_copies.csv", "module,base,size,source\nalpha,0x03000000,16,rom_word:0x08003058\n");
    // Loads into the manifest that already holds a copy; the size of 1 below shows that loading
    // replaces the old list instead of adding to it.
    ASSERT_TRUE(load_manifest(dir_.string(), &m, &error)) << error;
    ASSERT_EQ(m.code_copies.size(), 1u);
    // source stays 0 until the ROM is read; source_word keeps the address to read it from.
    EXPECT_EQ(m.code_copies[0].source, 0u);
    EXPECT_EQ(m.code_copies[0].source_word, 0x08003058u);
}

TEST_F(ManifestErrors, MessagesNameExpectedAndFound) {
    struct Case {
        std::string file, text, expect;
    };
    // Each text replaces one file of the good fixture and breaks one rule. A thunk count of 3 asks
    // for a third thunk at 0x08000000 + 8 * 2 = 0x08000010, where alpha has no row. A copy of 32
    // bytes at 0x03007FF0 would end at 0x03008010, past the end of IWRAM at 0x03008000. In the
    // last case the first copy runs to 0x03000010, so a second one at 0x03000008 overlaps it.
    const std::vector<Case> cases = {
        {"game/alpha.csv", "pc,thumb,name,function\n",
         "expected the header \"pc,thumb,symbol,function\", found"},
        {"game/alpha.csv", "pc,thumb,symbol,function\n0x08000008,1,gf_b,\n0x08000000,1,gf_a,\n",
         "expected rows sorted by pc and unique per (pc, thumb), found 0x08000000,1 after 0x08000008,1"},
        {"game/alpha.csv", "pc,thumb,symbol,function\n0x08000000,2,gf_a,\n",
         "expected thumb 0 or 1, found \"2\""},
        {"game/alpha.csv", "pc,thumb,symbol,function\n0x08000002,0,gf_a,\n",
         "expected a word-aligned pc for an ARM row, found 0x08000002"},
        {"facts/thunk_tables.csv", "module,base,count\nalpha,0x08000000,3\n",
         "expected thunk 2 at 0x08000010 to be the one Thumb row of module alpha in its 8 bytes, found no "
         "row"},
        {"bios.csv", "pc,thumb,kind,symbol,owner\n0x00000004,0,resume,x__alias_00000004,0x00000008\n",
         "expected the owner 0x00000008 to be an earlier entry of the same instruction set, found none"},
        {"facts/code_copies.csv", "module,base,size,source\nalpha,0x05000000,16,0x08000100\n",
         "expected a stretch inside EWRAM or IWRAM copied from the ROM with the same word alignment, found "
         "base 0x05000000, size 16, source 0x08000100"},
        {"facts/code_copies.csv", "module,base,size,source\nalpha,0x03000000,16,0x08000102\n",
         "with the same word alignment, found base 0x03000000, size 16, source 0x08000102"},
        {"facts/code_copies.csv", "module,base,size,source\ngamma,0x03000000,16,0x08000100\n",
         "expected a game module, a RAM base, a size in bytes above 0 and a ROM source (0x... or "
         "rom_word:0x...), found \"gamma,0x03000000,16,0x08000100\""},
        {"facts/code_copies.csv", "module,base,size,source\nalpha,0x03000000,16,rom_word:08000100\n",
         "a ROM source (0x... or rom_word:0x...), found \"alpha,0x03000000,16,rom_word:08000100\""},
        {"facts/code_copies.csv", "module,base,size,source\nalpha,0x03007FF0,32,rom_word:0x08000100\n",
         "expected a stretch inside EWRAM or IWRAM copied from the ROM with the same word alignment, found "
         "base 0x03007FF0, size 32, source rom_word:0x08000100"},
        {"facts/code_copies.csv",
         "module,base,size,source\nalpha,0x03000000,16,0x08000100\nalpha,0x03000008,8,0x08000200\n",
         "expected copies sorted by base and not overlapping, found 0x03000008 inside or before the copy at "
         "0x03000000"},
    };
    for (const auto& c : cases) {
        // Restores the good fixture; otherwise the file broken by the previous case would still be
        // there and could be reported first.
        SetUp();
        put(c.file, c.text);
        const std::string e = load_error();
        EXPECT_NE(e.find(c.expect), std::string::npos) << c.file << ": " << e;
        // Keeps the part after the slash, so "game/alpha.csv" becomes "alpha.csv". For "bios.csv"
        // find returns npos, and npos + 1 wraps to 0, which keeps the whole name.
        EXPECT_NE(e.find(c.file.substr(c.file.find('/') + 1)), std::string::npos) << e;
    }
}

}  // namespace
