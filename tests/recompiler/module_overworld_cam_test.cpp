// Module overworld_cam in the project's manifest, on the module test
// harness: its rows per segment and per guest function, the stated names,
// its per-site facts, and the whole module generated and compiled from a
// synthetic image in its shape (code at every entry, each fact's site in the
// form the game's code has there).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "module_harness.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

constexpr uint32_t kSegment = 0x08077000, kPart2 = 0x08078ECC, kSegmentEnd = 0x0807A828;

// The guest functions of the segment in pc order, with their fragments; a
// function's rows run up to the next function's entry.
struct Function {
    const char* name;
    uint32_t entry;
    size_t fragments;
};

const Function kFunctions[] = {
    // Segment 1 of overworld_cam, after the 100 entry thunks.
    {"state reset entry", 0x08077320, 3},
    {"side-block choice", 0x08077330, 4},
    {"member average", 0x08077348, 7},
    {"unit record lookup", 0x08077394, 4},
    {"kind record lookup", 0x080773D8, 2},
    {"two-way byte copy", 0x080773F4, 5},
    {"unit derivation pass", 0x08077428, 128},
    {"effect-27 flag pass", 0x08077C10, 12},
    {"digit stamp", 0x08077CB8, 3},
    {"state reset", 0x08077D38, 8},
    {"flag-32 set sequence", 0x08077F40, 8},
    {"flag-32 clear sequence", 0x08077F70, 26},
    {"member refill", 0x0807808C, 12},
    {"flagged gauge-2 refill", 0x08078144, 18},
    {"empty routine", 0x08078228, 1},
    {"ratio refresh", 0x0807822C, 8},
    {"gauge-1 set", 0x080782A0, 8},
    {"gauge-2 set", 0x08078320, 8},
    {"gauge-1 adjust", 0x080783A4, 4},
    {"gauge-2 adjust", 0x080783DC, 4},
    {"entry definition lookup", 0x08078414, 1},
    {"unit test", 0x0807842C, 5},
    {"combined test", 0x0807845C, 4},
    {"kind classifier", 0x08078480, 5},
    {"quantity of a slot", 0x080784B0, 3},
    {"first empty slot", 0x080784D8, 4},
    {"any empty slot", 0x08078500, 9},
    {"empty slots in all", 0x08078550, 5},
    {"slot add", 0x08078588, 10},
    {"give to the first member that accepts", 0x08078618, 7},
    {"find by id", 0x08078664, 5},
    {"find the holder", 0x08078698, 9},
    {"activation", 0x08078708, 15},
    {"active slot index of a kind", 0x080787DC, 7},
    {"active slot definition of a kind", 0x0807882C, 5},
    {"active slot word of a kind", 0x08078870, 5},
    {"take-out", 0x080788C4, 9},
    {"take-out with counter return", 0x08078948, 5},
    {"removal check", 0x08078980, 7},
    {"take one item of an id", 0x080789DC, 5},
    {"take one item of an id, counted", 0x08078A08, 5},
    {"slot bit set", 0x08078A34, 4},
    {"slot bit clear", 0x08078A60, 4},
    {"grant information byte of an entry", 0x08078A8C, 3},
    {"counter by number", 0x08078AA0, 5},
    {"counter of an id", 0x08078AD0, 3},
    {"amount held by one unit", 0x08078AF8, 7},
    {"amount held by the members", 0x08078B60, 5},
    {"grant information record", 0x08078B9C, 2},
    {"grant list membership", 0x08078BC0, 5},
    {"grant list rebuild", 0x08078BF0, 35},
    {"grant list add", 0x08078E28, 11},
    // Segment 2 of overworld_cam.
    {"level-up-when-due wrapper", 0x08078ECC, 2},
    {"180-byte record lookup", 0x08078ED8, 1},
    {"roster initialisation", 0x08078EE8, 17},
    {"empty function", 0x08079004, 1},
    {"level threshold lookup", 0x08079008, 4},
    {"level-up", 0x0807905C, 26},
    {"level-up when due", 0x080792C4, 6},
    {"raise to a level", 0x080792FC, 6},
    {"flag test", 0x08079338, 1},
    {"flag set", 0x08079358, 1},
    {"flag clear", 0x08079374, 1},
    {"flag toggle", 0x08079390, 1},
    {"flag byte read", 0x080793B8, 1},
    {"flag byte write", 0x080793C8, 1},
    {"flag byte increment", 0x080793D8, 2},
    {"flag byte decrement", 0x080793F8, 2},
    {"flag nibble read", 0x08079418, 1},
    {"flag nibble write", 0x08079434, 1},
    {"record set-up", 0x08079460, 19},
    {"member count", 0x080795FC, 4},
    {"member add", 0x0807961C, 8},
    {"member remove", 0x08079664, 8},
    {"member-list copy", 0x080796C4, 5},
    {"clamped add at +16", 0x08079700, 3},
    {"clamped add at +280", 0x08079728, 3},
    {"clamped byte add at +284", 0x08079754, 3},
    {"masked id list", 0x0807977C, 4},
    {"8-byte record lookup", 0x080797D4, 3},
    {"four-column lookup", 0x080797EC, 1},
    {"four-value fill", 0x080797FC, 9},
    {"single-value query", 0x0807987C, 4},
    {"entry-word query", 0x080798B4, 3},
    {"pair fill", 0x080798E0, 13},
    {"record-number selection", 0x080799B0, 18},
    {"84-byte record lookup by number", 0x08079AD8, 1},
    {"derived-field refresh", 0x08079AE8, 5},
    {"curve lookup", 0x08079B24, 11},
    {"random step", 0x08079BC4, 1},
    {"percent roll", 0x08079BE8, 2},
    {"curve-scaled margin", 0x08079BF8, 5},
    {"curve-scaled product", 0x08079C30, 3},
    {"curve-scaled product with a centred input", 0x08079C5C, 3},
    {"kind-1 slot word", 0x08079C8C, 7},
    {"kind-23 modifier sum", 0x08079CBC, 7},
    {"slot chance roll", 0x08079D1C, 7},
    {"base-percentage switch", 0x08079D7C, 19},
    {"listed-kind test", 0x08079E9C, 10},
    {"zero-halfword kinds test", 0x08079EF8, 4},
    {"chance test", 0x08079F10, 22},
    {"grid entry lookup", 0x0807A0CC, 2},
    {"item grant", 0x0807A0F4, 14},
    {"held-item add", 0x0807A1B4, 5},
    {"mark eligibility test", 0x0807A1F8, 10},
    {"marked test", 0x0807A2BC, 2},
    {"item mark", 0x0807A2E4, 7},
    {"item unmark", 0x0807A350, 4},
    {"side-list remove", 0x0807A3A8, 8},
    {"side-list append", 0x0807A458, 4},
    {"item transfer", 0x0807A498, 11},
    {"side-list tally", 0x0807A550, 7},
    {"grid halfword read", 0x0807A5B0, 2},
    {"member held-count sum", 0x0807A5BC, 7},
    {"entry add with activation", 0x0807A628, 5},
    {"slot-list backup and strip", 0x0807A664, 17},
    {"slot-list restore", 0x0807A7A0, 7},
};

std::vector<RoutineRows> routines() {
    std::vector<RoutineRows> r{{"the entry thunks", kSegment, 0x08077320, 100, 0}};
    const size_t n = std::size(kFunctions);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t end = i + 1 < n ? kFunctions[i + 1].entry : kSegmentEnd;
        r.push_back({kFunctions[i].name, kFunctions[i].entry, end, kFunctions[i].fragments, 0});
    }
    return r;
}

// The switches: their dispatch, the ROM word that holds the table's address
// and the case bodies reached only through the table.
struct Switch {
    const char* name;
    uint32_t fragment, jump;  // the dispatch's fragment and its MOV pc
    uint32_t table_word;
    uint32_t table;  // where the shaped image puts the table
    size_t words;
    std::vector<uint32_t> cases;
    uint32_t other;  // where the other table words lead
};

// clang-format off
const std::vector<Switch>& switches() {
    static const std::vector<Switch> k = {
        {"effect switch", 0x080775B8, 0x080775BE, 0x080776F0, 0x080775C0, 27,
         {0x0807762C, 0x08077636, 0x08077640, 0x0807764A, 0x08077654, 0x0807765E, 0x08077668, 0x08077672,
          0x0807767C, 0x08077686, 0x08077690, 0x0807769A, 0x080776A4, 0x080776AE, 0x080776B8, 0x080776C4,
          0x080776D2, 0x080776F4},
         0x080776FC},
        {"multiplier switch", 0x0807782A, 0x08077830, 0x08077A00, 0x08300000, 8,
         {0x0807786C, 0x0807787E, 0x08077890, 0x080778A2, 0x080778B4, 0x080778C6, 0x080778D8, 0x080778EA},
         0x080778FA},
        {"flag-bonus switch", 0x0807798C, 0x08077992, 0x08077A14, 0x08300040, 6,
         {0x080779DC, 0x080779E0, 0x080779EA, 0x080779F2, 0x08077A20}, 0x08077A28},
        {"base-percentage switch", 0x08079D86, 0x08079D8C, 0x08079E98, 0x08079D90, 50,
         {0x08079E58, 0x08079E5C, 0x08079E60, 0x08079E64, 0x08079E68, 0x08079E6C, 0x08079E70, 0x08079E74,
          0x08079E78, 0x08079E7C, 0x08079E80, 0x08079E84, 0x08079E88, 0x08079E8C},
         0x08079E90},
    };
    return k;
}
// clang-format on

std::string rom_word(uint32_t a) {
    return "rom_word:" + hex(a);
}

// The idle loops: the branch the fact names and the loop's head.
const std::pair<uint32_t, uint32_t> kIdle[] = {{0x08077D6C, 0x08077D66}, {0x0807A15E, 0x0807A154}};

// The game's shapes at the fact sites and at the switches.
void shape_sites(const ShapedImage& img) {
    // The DMA wait: the control word read and masked until its enable bit
    // clears.
    img.put16(0x08077D66, 0x6894);  // ldr r4, [r2, #8]
    img.put16(0x08077D68, 0x401C);  // ands r4, r3
    img.put16(0x08077D6A, 0x2C00);  // cmp r4, #0
    img.put16(0x08077D6C, thumb_bne(0x08077D6C, 0x08077D66));
    img.put16(0x08077D6E, 0x4770);
    // The held-count sum: four bytes from +280.
    img.put16(0x0807A154, 0x7803);  // ldrb r3, [r0]
    img.put16(0x0807A156, 0x18C9);  // adds r1, r1, r3
    img.put16(0x0807A158, 0x3001);  // adds r0, #1
    img.put16(0x0807A15A, 0x3A01);  // subs r2, #1
    img.put16(0x0807A15C, 0x2A00);  // cmp r2, #0
    img.put16(0x0807A15E, 0xDAF9);  // bge 0x0807A154
    img.put16(0x0807A160, 0x4770);
    // Each switch: the table's address from its ROM word, the word at
    // 4 x index, MOV pc; the table names every case body once.
    for (const Switch& s : switches()) {
        const uint32_t ldr_pc = s.jump - 6;
        const uint32_t offset = s.table_word - ((ldr_pc + 4) & ~3u);
        img.put16(ldr_pc, uint16_t(0x4900 | (offset >> 2)));  // ldr r1, [pc, #offset]
        img.put16(ldr_pc + 2, 0x0080);                        // lsls r0, r0, #2
        img.put16(ldr_pc + 4, 0x5808);                        // ldr r0, [r1, r0]
        img.put16(s.jump, 0x4687);                            // mov pc, r0
        img.put16(s.table_word - 2, 0x4770);                  // the code before the literal ends there
        img.put32(s.table_word, s.table);
        for (size_t k = 0; k < s.words; ++k)
            img.put32(s.table + 4 * uint32_t(k), (k < s.cases.size() ? s.cases[k] : s.other) | 1u);
    }
    // A return through a popped register: the unit record lookup's end.
    img.put16(0x080773C8, 0xBC02);  // pop {r1}
    img.put16(0x080773CA, 0x4708);  // bx r1
}

void check_fact(const SiteFact& f, const FactContext& c) {
    if (f.fact == "idle_backedge") {
        EXPECT_EQ(f.value, "");
        bool named = false;
        for (const auto& [branch, head] : kIdle) {
            if (f.pc != branch) continue;
            named = true;
            EXPECT_EQ(c.owner->pc, head) << "the back edge stays in the loop head's fragment";
        }
        EXPECT_TRUE(named) << "an idle loop the manifest does not name";
        return;
    }
    ASSERT_EQ(f.fact, "jump_case");
    size_t tables = 0;
    for (const Switch& s : switches()) {
        for (uint32_t pc : s.cases) {
            if (pc != f.pc) continue;
            ++tables;
            EXPECT_EQ(f.value, rom_word(s.table_word));
        }
    }
    EXPECT_EQ(tables, 1u) << "a case body of exactly one switch";
}

ModuleData module_data() {
    ModuleData s;
    s.module = "overworld_cam";
    s.total_rows = 989;
    // Every row is Thumb: the segment holds no ARM code.
    s.segments = {{"entry thunks", {{kSegment, 0x08077320}}, 100, 0},
                    {"overworld_cam segment 1", {{kSegment, kPart2}}, 587, 0},
                    {"overworld_cam segment 2", {{kPart2, kSegmentEnd}}, 402, 0}};
    s.row_stretches = {{kSegment, kSegmentEnd}};
    s.row_positions = {{0, kSegment},     {99, 0x08077318}, {100, 0x08077320},
                       {586, 0x08078EC0}, {587, kPart2},    {-1, 0x0807A812}};
    s.routines = routines();
    // The case bodies of the switches and the fragments between them, as the
    // manifest lists them.
    s.listed_rows = {
        {0x0807762C, 0x08077636, 0x08077640, 0x0807764A, 0x08077654, 0x0807765E, 0x08077668,
         0x08077672, 0x0807767C, 0x08077686, 0x08077690, 0x0807769A, 0x080776A4, 0x080776AE,
         0x080776B8, 0x080776C4, 0x080776CC, 0x080776D2, 0x080776F4, 0x080776FC},
        {0x0807786C, 0x0807787A, 0x0807787E, 0x0807788C, 0x08077890, 0x0807789E, 0x080778A2, 0x080778B0,
         0x080778B4, 0x080778C2, 0x080778C6, 0x080778D4, 0x080778D8, 0x080778E6, 0x080778EA, 0x080778F8,
         0x080778FA},
        {0x080779DC, 0x080779E0, 0x080779E2, 0x080779E8, 0x080779EA, 0x080779F0, 0x080779F2, 0x080779F8,
         0x08077A20, 0x08077A28},
        {0x08079E58, 0x08079E5C, 0x08079E60, 0x08079E64, 0x08079E68, 0x08079E6C, 0x08079E70, 0x08079E74,
         0x08079E78, 0x08079E7C, 0x08079E80, 0x08079E84, 0x08079E88, 0x08079E8C, 0x08079E90, 0x08079E92,
         0x08079E94},
    };
    s.names = {
        {0x08077000, true, "gf_overworld_cam_indirect_bx_branch_entry_init"},
        {0x080771F8, true, "gf_overworld_cam_indirect_bx_branch_entry_handoff"},
        {0x08077200, true, "gf_overworld_cam_indirect_bx_branch_prologue_init"},
        {0x08077318, true, "gf_overworld_cam_indirect_bx_branch_prologue_write"},
        {0x08077320, true, "gf_overworld_cam_indirect_bx_branch_prologue_store"},
        {0x08077394, true, "gf_overworld_cam_indirect_bx_branch_prologue_exit"},
        {0x080773C6, true, "gf_overworld_cam_indirect_bx_branch_prologue_cont"},
        {0x08077428, true, "gf_overworld_cam_indirect_bx_branch_prologue_attach"},
        {0x080775B8, true, "gf_overworld_cam_indirect_bx_branch_epilogue_select"},
        {0x0807762C, true, "gf_overworld_cam_indirect_bx_branch_epilogue_pick"},
        {0x080776AE, true, "gf_overworld_cam_indirect_bx_branch_epilogue_accum"},
        {0x080776FC, true, "gf_overworld_cam_indirect_bx_branch_epilogue_store"},
        {0x0807780C, true, "gf_overworld_cam_indirect_bx_branch_epilogue_tail"},
        {0x080778EA, true, "gf_overworld_cam_indirect_bx_branch_dispatch_open"},
        {0x08077A20, true, "gf_overworld_cam_indirect_bx_branch_dispatch_clamp"},
        {0x08077BE8, true, "gf_overworld_cam_indirect_bx_branch_dispatch_bind"},
        {0x08077C10, true, "gf_overworld_cam_indirect_bx_branch_dispatch_attach"},
        {0x08077D66, true, "gf_overworld_cam_indirect_bx_branch_handler_lookup"},
        {0x08078228, true, "gf_overworld_cam_indirect_bx_branch_step_verify"},
        {0x08078414, true, "gf_overworld_cam_indirect_bx_branch_step_resume"},
        {0x08078BF0, true, "gf_overworld_cam_indirect_bx_branch_stage_combine"},
        {0x08078E28, true, "gf_overworld_cam_indirect_bx_branch_phase_init"},
        {0x08078EC0, true, "gf_overworld_cam_indirect_bx_branch_phase_unpack"},
        {0x08078ECC, true, "gf_overworld_cam_indirect_bx_branch_phase_expand"},
        {0x08079004, true, "gf_overworld_cam_indirect_bx_branch_phase_update"},
        {0x08079338, true, "gf_overworld_cam_indirect_bx_branch_frame_unpack"},
        {0x080796EE, true, "gf_overworld_cam_indirect_bx_branch_cycle_init"},
        {0x08079AB8, true, "gf_overworld_cam_indirect_bx_branch_block_init"},
        {0x08079E58, true, "gf_overworld_cam_indirect_bx_branch_block_recover"},
        {0x08079E78, true, "gf_overworld_cam_indirect_bx_branch_node_init"},
        {0x0807A154, true, "gf_overworld_cam_indirect_bx_branch_node_resume"},
        {0x0807A1E4, true, "gf_overworld_cam_indirect_bx_branch_slot_init"},
        {0x0807A628, true, "gf_overworld_cam_indirect_bx_branch_channel_init"},
        {0x0807A812, true, "gf_overworld_cam_indirect_bx_branch_channel_merge"},
    };
    s.hand_named = 0;

    size_t cases = 0;
    for (const Switch& sw : switches()) cases += sw.cases.size();
    s.fact_counts = {{"idle_backedge", 2}, {"jump_case", cases}};
    s.facts_on_rows = {"jump_case"};
    s.fact_check = check_fact;
    s.ready_rows = 989;
    s.code_copies = 0;

    s.shape_sites = shape_sites;
    for (const auto& [branch, head] : kIdle) {
        char go[32];
        std::snprintf(go, sizeof go, "goto L_%08X;", head);
        s.text.push_back({.scope = TextExpect::Site,
                          .pc = branch,
                          .has = {"runtime_idle_backedge(" + hex(head) + "u);", go}});
    }
    s.idle_calls = 2;
    for (const Switch& sw : switches()) {
        // The computed jump dispatches the table's word and never runs on
        // into the table.
        s.text.push_back({.scope = TextExpect::Site, .pc = sw.jump, .has = {"TARNWICK_TAIL_DISPATCH(_pc_"}});
        char table[32];
        std::snprintf(table, sizeof table, "/* %08X", sw.jump + 2);
        s.text.push_back({.scope = TextExpect::Function, .pc = sw.fragment, .lacks = {table}});
    }
    // A thunk's bx r4 is a jump; the lookup's pop-then-BX a return.
    s.text.push_back({.scope = TextExpect::Site,
                      .pc = 0x080771FA,
                      .has = {"WITH_EXCHANGE"},
                      .lacks = {"runtime_call_should_return"}});
    s.text.push_back({.scope = TextExpect::Site, .pc = 0x080773CA, .has = {"runtime_call_should_return"}});

    s.misfits = {
        {.name = "the held-count sum without its back edge",
         .patch = [](std::vector<uint8_t>& b) { put16(b, 0x0807A15E, 0x46C0); },
         .first_has = {"overworld_cam", "idle_backedge", "0x0807A15E"}},
        {.name = "a case body missing from its table",
         .patch = [](std::vector<uint8_t>& b) { put32(b, 0x08079D90, 0x08079E91); },
         .first_has = {"overworld_cam", "jump_case", "0x08079E58", "0x08079E98"}},
        {.name = "a table word outside the ROM",
         .patch = [](std::vector<uint8_t>& b) { put32(b, 0x08077A00, 0x02000000); },
         .first_has = {"overworld_cam", "jump_case", "0x08077A00", "0x02000000"}},
    };
    return s;
}

const ModuleData& the_module_data() {
    static const ModuleData s = module_data();
    return s;
}

}  // namespace

QM_MODULE_TESTS(OverworldCam, the_module_data())

// Where a row names its function, it is the guest function whose stretch
// holds it.
TEST(ModuleOverworldCamRows, FunctionColumn) {
    size_t named = 0;
    for (const ManifestRow* r : module_rows(manifest(), "overworld_cam")) {
        if (r->function == 0) continue;
        ++named;
        uint32_t entry = 0;
        for (const Function& f : kFunctions) {
            if (f.entry <= r->pc) entry = f.entry;
        }
        EXPECT_EQ(r->function, entry) << hex(r->pc);
    }
    EXPECT_EQ(named, 178u);
}
