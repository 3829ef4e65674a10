// Module overworld_map in the project's manifest, on the module test
// harness: its rows per subsystem and per guest function, the stated names,
// its per-site facts, and the ready part of the module generated and compiled
// from a synthetic image in its shape (code at every entry, each fact's site
// in the form the game's code has there). Rows outside the ready stretches
// stay on the interpreter bridge until their facts are written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "module_harness.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

// The subsystem bounds are half-open: 30 runs from kModule up to kSub31, 31 up to kSub32, 32 up to
// kSub33. kSub33 is therefore also where the ready part ends and the bridged remainder begins.
// kModuleEnd is not a row itself: the last row expected further down is 0x0809C3FE, one halfword
// before it. Reading a bound as inclusive would count the next subsystem's first fragment twice.
constexpr uint32_t kModule = 0x0809200C, kSub31 = 0x08093AF8, kSub32 = 0x080955B0, kSub33 = 0x08096BEC,
                   kModuleEnd = 0x0809C400;

// The guest functions of the ready subsystems in pc order, by their entry
// fragment's name, with their fragment counts; a function's rows run up to
// the next function's entry. The first three rows are the tail of the sound
// request that begins in overworld_actor.
struct Function {
    // The tail of the entry fragment's full name, after gf_overworld_map_indirect_bx_branch_. So
    // entry_init goes with the long name that module_data gives for 0x0809200C. The two lists are
    // written out separately, and a rename touches both.
    const char* name;
    // Doubles as the exclusive end of the function before it, because routines() takes each end
    // from the next element. Moving one entry changes the expected range of two functions.
    uint32_t entry;
    // Number of rows from this entry up to the next one, the entry included: entry_start has 2, at
    // 0x0809202C and 0x08092046. The counts of the table add up to 825, which is the 479 rows of
    // subsystem 30 plus the 346 of subsystem 31. Splitting or joining a fragment therefore means
    // changing the count here and the subsystem's total in module_data.
    size_t fragments;
};

// The elements have to stay in ascending pc order, since a function placed out of order would end
// before it begins. The table covers subsystems 30 and 31 only; the fragments of subsystem 32 are
// given pc by pc in listed_rows. The border falls at pass_update, 0x08093AF8, and the counts ahead
// of it sum to 479.
const Function kFunctions[] = {
    {"entry_init", 0x0809200C, 3},         {"entry_start", 0x0809202C, 2},
    {"entry_load", 0x08092054, 3},         {"entry_parse", 0x08092064, 3},
    {"entry_expand", 0x0809207C, 3},       {"entry_match", 0x080920A0, 3},
    {"entry_pick", 0x080920C0, 4},         {"entry_validate", 0x080920E8, 3},
    {"entry_scale", 0x080920FC, 4},        {"entry_merge", 0x08092128, 4},
    {"entry_advance", 0x08092158, 5},      {"entry_commit", 0x0809218C, 5},
    {"entry_reset", 0x080921C4, 7},        {"entry_retire", 0x08092208, 9},
    {"entry_mirror", 0x0809228C, 4},       {"entry_release", 0x080922C4, 5},
    {"prologue_start", 0x08092304, 5},     {"prologue_parse", 0x0809233C, 9},
    {"prologue_pick", 0x080923C4, 4},      {"prologue_validate", 0x080923E4, 7},
    {"prologue_merge", 0x08092454, 7},     {"prologue_write", 0x080924D4, 3},
    {"prologue_flush", 0x080924EC, 3},     {"prologue_rebuild", 0x08092504, 6},
    {"prologue_complete", 0x08092548, 3},  {"prologue_exit", 0x0809255C, 1},
    {"prologue_tail", 0x08092560, 6},      {"prologue_restore", 0x0809259C, 4},
    {"prologue_attach", 0x080925CC, 3},    {"epilogue_init", 0x080925E0, 3},
    {"epilogue_start", 0x08092624, 14},    {"epilogue_pick", 0x08092708, 20},
    {"epilogue_commit", 0x0809280C, 5},    {"epilogue_reset", 0x08092848, 5},
    {"epilogue_complete", 0x08092878, 13}, {"epilogue_bind", 0x08092924, 4},
    {"dispatch_init", 0x0809294C, 1},      {"dispatch_setup", 0x08092950, 4},
    {"dispatch_load", 0x08092980, 5},      {"dispatch_unpack", 0x080929D8, 5},
    {"dispatch_find", 0x08092A1C, 6},      {"dispatch_validate", 0x08092A74, 4},
    {"dispatch_shift", 0x08092AB4, 4},     {"dispatch_combine", 0x08092ADC, 4},
    {"dispatch_proceed", 0x08092B08, 3},   {"dispatch_store", 0x08092B54, 3},
    {"dispatch_sync", 0x08092B90, 1},      {"dispatch_refresh", 0x08092B94, 1},
    {"dispatch_rebuild", 0x08092BA8, 2},   {"dispatch_clear", 0x08092BE0, 3},
    {"dispatch_finish", 0x08092C40, 48},   {"handler_accum", 0x08092F84, 14},
    {"handler_purge", 0x08093040, 3},      {"handler_complete", 0x08093054, 6},
    {"handler_resume", 0x080930B8, 1},     {"handler_retry", 0x080930BC, 13},
    {"step_start", 0x0809315C, 2},         {"step_load", 0x08093168, 11},
    {"step_select", 0x080931D4, 3},        {"step_test", 0x080931EC, 28},
    {"step_complete", 0x08093304, 5},      {"step_cont", 0x0809335C, 6},
    {"step_mirror", 0x080933D4, 2},        {"step_bind", 0x080933F8, 14},
    {"tick_unpack", 0x08093500, 4},        {"tick_match", 0x08093530, 4},
    {"tick_filter", 0x08093554, 2},        {"tick_verify", 0x08093570, 4},
    {"tick_scale", 0x080935B0, 1},         {"tick_shift", 0x080935D4, 5},
    {"tick_accum", 0x080936A0, 4},         {"tick_apply", 0x08093710, 5},
    {"tick_sync", 0x0809376C, 4},          {"tick_clear", 0x080937B8, 9},
    {"tick_cont", 0x08093874, 15},         {"pass_start", 0x08093964, 2},
    {"pass_load", 0x0809397C, 10},         {"pass_find", 0x08093A14, 5},
    {"pass_verify", 0x08093A6C, 11},       {"pass_update", 0x08093AF8, 11},
    {"pass_reset", 0x08093C00, 37},        {"stage_find", 0x08093E28, 22},
    {"stage_commit", 0x08093FA0, 28},      {"phase_setup", 0x08094154, 8},
    {"phase_decode", 0x080941DC, 1},       {"phase_unpack", 0x080941E0, 14},
    {"phase_scale", 0x080942E0, 5},        {"phase_combine", 0x08094354, 3},
    {"phase_advance", 0x08094368, 3},      {"phase_write", 0x08094380, 8},
    {"phase_clear", 0x08094428, 20},       {"phase_handoff", 0x080944EC, 1},
    {"frame_init", 0x08094544, 13},        {"frame_lookup", 0x08094730, 5},
    {"frame_filter", 0x080947E4, 3},       {"frame_validate", 0x08094820, 14},
    {"frame_write", 0x080949A8, 14},       {"frame_retire", 0x08094AC8, 12},
    {"frame_attach", 0x08094BBC, 20},      {"cycle_pick", 0x08094DA0, 11},
    {"cycle_merge", 0x08094E7C, 19},       {"cycle_complete", 0x0809509C, 11},
    {"cycle_mirror", 0x08095160, 7},       {"block_setup", 0x08095214, 2},
    {"block_start", 0x08095240, 2},        {"block_load", 0x08095268, 2},
    {"block_read", 0x08095290, 7},         {"block_match", 0x08095348, 1},
    {"block_find", 0x0809537C, 42},
};

// Turns kFunctions into the harness's form, in which each function carries an explicit end. The
// table itself stores no ends, so consecutive ranges meet exactly and no row between kModule and
// kSub32 can fall between two functions.
std::vector<RoutineRows> routines() {
    std::vector<RoutineRows> r;
    const size_t n = std::size(kFunctions);
    for (size_t i = 0; i < n; ++i) {
        // The last function has no successor to take an end from, and reading element i + 1 there
        // would run past the array. It ends at kSub32 instead: block_find covers 0x0809537C up to
        // 0x080955B0 with its 42 rows.
        const uint32_t end = i + 1 < n ? kFunctions[i + 1].entry : kSub32;
        r.push_back({kFunctions[i].name, kFunctions[i].entry, end, kFunctions[i].fragments, 0});
    }
    return r;
}

// The switches: the dispatch's MOV pc, the ROM word that holds the table's
// address, where the shaped image puts the table (right behind the jump),
// its words, the case bodies reached only through it and where the other
// words lead.
struct Switch {
    const char* name;
    // Address of the MOV pc itself, not of the sequence that leads to it. shape_sites counts back
    // from here to place the three instructions that fetch the target, so the six bytes before
    // this address belong to the switch as well.
    uint32_t jump;
    // table_word is the address of a literal, table is the value that literal holds. The jump_case
    // facts name table_word, so a reader of the image has to follow two steps, literal to table
    // and table to body. One of the misfits at the end breaks the first step.
    uint32_t table_word, table;
    // Length of the whole table, which can exceed cases.size(). The flash countdown switch has 12
    // words but two bodies of its own; the remaining ten words go to other. At four bytes a word
    // its table runs from 0x080949E4 to 0x08094A14, just where the first body begins, so a larger
    // count would overwrite code.
    size_t words;
    // Element k is the target of index k, and these bodies fill the table from its first word on.
    // The order is that of the indexes, not of the addresses: in the dispatch of operation 1,
    // index 5 leads to 0x08096A6C and index 6 back to 0x08096A2A. Each body listed here is
    // expected to have a jump_case fact.
    std::vector<uint32_t> cases;
    // Target of the indexes from cases.size() on. It is 0 where cases already fills the table, and
    // shape_sites does not read it then. A target that stands only here, like 0x08094AA2, must not
    // carry a jump_case fact: check_fact would find it in no switch.
    uint32_t other;
};

// Built on the first call and handed out by reference, so shape_sites, check_fact and module_data
// walk the same descriptions and a change reaches the image, the fact check and the expected text
// together. Each table has to be word aligned behind its jump: 0x08093A7C + 2 is rounded up to
// 0x08093A80, while 0x080949E2 + 2 = 0x080949E4 needs no padding.
const std::vector<Switch>& switches() {
    static const std::vector<Switch> k = {
        {"behaviour switch",
         0x08093A7C,
         0x08093AD4,
         0x08093A80,
         7,
         {0x08093A9C, 0x08093AA0, 0x08093AA4, 0x08093AA8, 0x08093AAC, 0x08093AB0, 0x08093AC4},
         0},
        {"flash countdown switch",
         0x080949E2,
         0x08094AAC,
         0x080949E4,
         12,
         {0x08094A14, 0x08094A86},
         0x08094AA2},
        // The two field action kind dispatches: sixteen bodies each, every one
        // reached only through its table.
        {"kind dispatch of operation 0",
         0x08096834,
         0x0809694C,
         0x08096838,
         16,
         {0x08096878, 0x0809687E, 0x08096884, 0x0809688A, 0x08096890, 0x08096896, 0x0809689C, 0x080968A2,
          0x080968A8, 0x080968AE, 0x080968B4, 0x0809690C, 0x08096928, 0x0809692E, 0x08096934, 0x0809693A},
         0},
        {"kind dispatch of operation 1",
         0x08096988,
         0x08096A9C,
         0x0809698C,
         16,
         {0x08096A02, 0x08096A0A, 0x08096A12, 0x08096A1A, 0x08096A22, 0x08096A6C, 0x08096A2A, 0x08096A64,
          0x08096A32, 0x08096A74, 0x08096A3A, 0x080969CC, 0x08096A7C, 0x08096A82, 0x08096A88, 0x08096A8E},
         0},
    };
    return k;
}

// Calls through a register: MOV r12, pc, the BX right after it, and the ROM
// word that holds the callee.
struct RegisterCall {
    // Address of the MOV. In Thumb state pc reads as the instruction's own address plus 4, so r12
    // receives the address right behind the BX: the call at 0x08094600 returns to 0x08094604. That
    // only holds while the two instructions are adjacent.
    uint32_t pc;
    // The complete encoding, with the register number in bits 3 to 6: 0x4720 holds 4 there and
    // 0x4750 holds 10. shape_sites writes it unchanged into the image.
    uint16_t bx;
    // Address of the literal, not of the callee. The two wave calls share the literal at
    // 0x08094720, so the same value is expected in two facts and cannot serve to tell the sites
    // apart; the pc does that.
    uint32_t callee_word;
};
// Each element stands for one expected mov_r12_pc_call fact, as the expected total is the size of
// this array. The pcs have to differ, because check_fact asks for exactly one match per fact.
const RegisterCall kRegisterCalls[] = {
    {0x08093648, 0x4720, 0x08093694},  // bx r4: the transition's output routine
    {0x08093DC8, 0x4720, 0x08093E24},  // bx r4: the hop sequence's product routine
    {0x08094600, 0x4750, 0x08094720},  // bx r10: the first wave's offset routine
    {0x080946B8, 0x4750, 0x08094720},  // bx r10: the second wave's offset routine
};

// The one idle loop: the wave set-up's wait for its clearing DMA.
constexpr uint32_t kIdleBranch = 0x08094768, kIdleHead = 0x08094762;

// Spells a fact's value that refers to a word in ROM by its address. The comparison in check_fact
// is one of text, so the prefix and the digits hex produces have to be the manifest's own
// spelling; an equal number written another way would fail.
std::string rom_word(uint32_t a) {
    return "rom_word:" + hex(a);
}

// Writes into the synthetic image the instructions and data the facts speak about, so that each
// fact's pc holds the form expected there. The addresses come from the same constants and tables
// that check_fact uses. The misfits in module_data spoil single sites written here and rely on
// their exact places.
void shape_sites(const ShapedImage& img) {
    // The DMA wait: the control word read afresh and masked until its
    // enable bit clears.
    img.put16(kIdleHead, 0x6894);      // ldr r4, [r2, #8]
    // The AND overwrites the loaded word in r4, so the back edge has to lead to the load before
    // it. Branching to this instruction would mask the same nonzero value again on each pass, and
    // the loop would not end however the channel's register changed.
    img.put16(kIdleHead + 2, 0x401C);  // ands r4, r3
    img.put16(kIdleHead + 4, 0x2C00);  // cmp r4, #0
    // A Thumb branch counts its displacement from its own address plus 4: from 0x0809476C back to
    // 0x08094762 is -10 bytes, or five halfwords. It is taken as long as the masked bit is set.
    img.put16(kIdleBranch, thumb_bne(kIdleBranch, kIdleHead));
    // A bx lr directly behind the loop. When the wait is over, execution falls through the branch
    // and returns here rather than running on into whatever the image holds next.
    img.put16(kIdleBranch + 2, 0x4770);
    // Each switch: the table's address from its ROM word, the word at
    // 4 x index, MOV pc.
    for (const Switch& s : switches()) {
        // Load, shift and table load take three halfwords, which puts the first of them six bytes
        // ahead of the jump. For the two kind dispatches that address is a fragment's entry as
        // well: 0x08096834 - 6 = 0x0809682E and 0x08096988 - 6 = 0x08096982, both among the listed
        // rows.
        const uint32_t ldr_pc = s.jump - 6;
        // A Thumb literal load takes its base from pc + 4 rounded down to a word, and the rounding
        // matters because the load may sit at an odd halfword. For the behaviour switch the load
        // is at 0x08093A76, the base is 0x08093A7A rounded to 0x08093A78, and the literal at
        // 0x08093AD4 is 0x5C bytes on.
        const uint32_t offset = s.table_word - ((ldr_pc + 4) & ~3u);
        // The low byte counts words, so the offset has to be a multiple of 4 and no more than
        // 1020; anything larger would spill into the register field. An offset of 0x5C becomes
        // 0x17 and the instruction 0x4B17.
        img.put16(ldr_pc, uint16_t(0x4B00 | (offset >> 2)));  // ldr r3, [pc, #offset]
        // The index arrives in r0 and is scaled to the four-byte entries here. Index 3 becomes
        // byte offset 12, so the behaviour switch would read its fourth word at 0x08093A8C.
        img.put16(ldr_pc + 2, 0x0080);                        // lsls r0, r0, #2
        img.put16(ldr_pc + 4, 0x581B);                        // ldr r3, [r3, r0]
        // A MOV to pc stays in Thumb state, unlike a BX, which would pick the state from bit 0.
        // The target is known only from the table word now in r3, which is why the bodies need
        // facts to be found.
        img.put16(s.jump, 0x469F);                            // mov pc, r3
        // A return in the halfword before the literal keeps a straight decode of the last body
        // from reading the table's address as instructions. For the behaviour switch it lands at
        // 0x08093AD2, two bytes before 0x08093AD4.
        img.put16(s.table_word - 2, 0x4770);                  // the code before the literal ends there
        img.put32(s.table_word, s.table);
        // Index k gets its own body while there is one and the shared target after that: in the
        // flash countdown switch, words 0 and 1 lead to 0x08094A14 and 0x08094A86 and words 2 to
        // 11 to 0x08094AA2. Bit 0 is set in each word as the Thumb mark, so 0x08094A14 is stored
        // as 0x08094A15.
        for (size_t k = 0; k < s.words; ++k)
            img.put32(s.table + 4 * uint32_t(k), (k < s.cases.size() ? s.cases[k] : s.other) | 1u);
    }
    // The calls through a register: the callee from its literal, then
    // MOV r12, pc and BX.
    for (const RegisterCall& c : kRegisterCalls) {
        img.put16(c.pc, 0x46FC);  // mov r12, pc
        img.put16(c.pc + 2, c.bx);
    }
}

// Judges one fact at a time, choosing the expectations by its kind; c supplies the fragment that
// owns the site and the rows to search. It can only tell that a fact which is present is right. A
// fact that is absent shows up in the totals of fact_counts instead.
void check_fact(const SiteFact& f, const FactContext& c) {
    // This kind is tied to a single site. A second loop marked as idle would fail on its pc here,
    // so adding one means describing it beside kIdleBranch and kIdleHead as well as raising the
    // count.
    if (f.fact == "idle_backedge") {
        EXPECT_EQ(f.pc, kIdleBranch);
        EXPECT_EQ(f.value, "");
        // The generated loop goes back with a goto, and a goto cannot leave its function. Head and
        // branch therefore have to belong to one fragment; a row starting anywhere from 0x08094764
        // to 0x08094768 would make another fragment own the branch and fail here.
        EXPECT_EQ(c.owner->pc, kIdleHead) << "the back edge stays in the loop head's fragment";
        return;
    }
    if (f.fact == "mov_r12_pc_call") {
        // Counts the matches instead of stopping at the first, so that a site nobody described (0)
        // and one described twice (2) both fail.
        size_t named = 0;
        for (const RegisterCall& call : kRegisterCalls) {
            if (call.pc != f.pc) continue;
            ++named;
            EXPECT_EQ(f.value, rom_word(call.callee_word));
        }
        EXPECT_EQ(named, 1u) << "a call through a register the descriptions do not name";
        // The return point begins a fragment of its own.
        bool entry = false;
        // The callee comes back to the instruction behind the BX, four bytes after the MOV, and
        // control can only be picked up there if a row starts at that pc. For the call at
        // 0x080946B8 this is 0x080946BC. The or-assignment keeps an earlier hit while the
        // remaining rows are visited.
        for (const ManifestRow* r : c.rows) entry |= r->pc == f.pc + 4;
        EXPECT_TRUE(entry);
        return;
    }
    // The two other kinds have returned by now, so what is left has to be a case body. A kind
    // nobody handles ends the function right here, since ASSERT_EQ returns from it on failure, and
    // is not searched for among the switches.
    ASSERT_EQ(f.fact, "jump_case");
    size_t tables = 0;
    for (const Switch& s : switches()) {
        // The search runs through the bodies of all switches rather than first picking a switch by
        // the fact's value. A fact on a known body that names another switch's literal is thus
        // reported as a wrong value, not as an unknown body.
        for (uint32_t pc : s.cases) {
            if (pc != f.pc) continue;
            ++tables;
            // Bodies of one switch share one value, because it names the literal and not the table
            // entry: all seven of the behaviour switch carry 0x08093AD4.
            EXPECT_EQ(f.value, rom_word(s.table_word));
        }
    }
    // Zero means the fact sits on an address no switch lists among its cases, which includes the
    // shared target 0x08094AA2. Two would mean that a body was entered twice, in one switch or in
    // two.
    EXPECT_EQ(tables, 1u) << "a case body of exactly one switch";
}

// Assembles what the harness is to expect: first the rows and names of the manifest, then the
// facts, then the text to be generated, and last the images that must be refused. Numbers that
// follow from switches() and kRegisterCalls are computed from them. Row counts, positions and
// names are written out and have to be kept in step with one another by hand.
ModuleData module_data() {
    ModuleData s;
    s.module = "overworld_map";
    // Includes the rows that are not ready: 1272 lie below kSub33 and 1284 from there to
    // kModuleEnd. The highest row index is one less, 2555, which is used again in row_positions.
    s.total_rows = 2556;
    // Every row is Thumb: the module holds no ARM code.
    s.subsystems = {{"subsystem 30", {{kModule, kSub31}}, 479, 0},
                    {"subsystem 31", {{kSub31, kSub32}}, 346, 0},
                    {"subsystem 32", {{kSub32, kSub33}}, 447, 0},
                    {"the third share of the code", {{0x08095160, kSub33}}, 510, 0},
                    {"the fragments of subsystems 30 and 31 after the first routines",
                     {{0x08092C40, 0x08095160}},
                     524,
                     0},
                    {"the whole module", {{kModule, kModuleEnd}}, 2556, 0}};
    // One stretch covers the whole module, so its rows are expected as a single run from kModule
    // up to kModuleEnd with the ready and the bridged parts joined.
    s.row_stretches = {{kModule, kModuleEnd}};
    // Pairs of a row's index and its pc; -1 stands for the last row and has the same pc as 2555.
    // The indexes follow from the shares above: 238 rows precede 0x08092C40, the next 524 end at
    // index 761, and the 510 after those start at 762 with 0x08095160 and complete the 1272 ready
    // rows.
    s.row_positions = {
        {0, kModule}, {238, 0x08092C40}, {761, 0x08095158}, {2555, 0x0809C3FE}, {-1, 0x0809C3FE}};
    s.routines = routines();
    // Each group gives the exact pcs of a run of fragments, where the function table only gives a
    // number. The first groups can be checked against it: 11 pcs for pass_verify, 14 for
    // frame_write, 13 for frame_init and 5 for frame_lookup. Case bodies and return points have to
    // appear, as control reaches them from a computed jump or a callee; 0x08094604 and 0x080946BC
    // are the returns of the two wave calls.
    s.listed_rows = {
        // The behaviour switch, its seven cases and the join.
        {0x08093A6C, 0x08093A9C, 0x08093AA0, 0x08093AA4, 0x08093AA8, 0x08093AAC, 0x08093AB0, 0x08093ABE,
         0x08093AC4, 0x08093AC6, 0x08093ACC},
        // The flash countdown switch and its two case bodies.
        {0x080949A8, 0x080949C6, 0x080949CE, 0x08094A14, 0x08094A24, 0x08094A2A, 0x08094A5A, 0x08094A5C,
         0x08094A62, 0x08094A6A, 0x08094A86, 0x08094A92, 0x08094A98, 0x08094AA2},
        // The line-table builder, with the return points of its calls
        // through r10.
        {0x08094544, 0x080945BC, 0x080945CE, 0x080945F0, 0x08094604, 0x0809460A, 0x0809462C, 0x0809466A,
         0x08094686, 0x080946AA, 0x080946BC, 0x080946C2, 0x080946E4},
        // The wave set-up with its idle wait.
        {0x08094730, 0x0809474A, 0x08094762, 0x080947A8, 0x080947B2},
        // Subsystem 32, as its descriptions list the fragments.
        {0x080955B0, 0x080955CA, 0x080955E0, 0x080955E2, 0x080955EA, 0x080955EC, 0x080955F6,
         0x080955FA, 0x08095614, 0x0809561E, 0x08095620, 0x0809562A, 0x0809562C, 0x08095636,
         0x08095638, 0x08095642, 0x0809565C, 0x08095666, 0x0809566A, 0x0809566E},
        {0x08095680, 0x080956AE, 0x080956E2, 0x080956E8, 0x08095702, 0x08095720, 0x08095722, 0x0809572A,
         0x0809573A, 0x08095742, 0x0809574C},
        {0x08095778, 0x080957C0, 0x080957C8, 0x080957CC, 0x080957E6, 0x080957EC, 0x08095816, 0x08095820,
         0x08095826, 0x08095828, 0x08095832, 0x0809584A, 0x08095854, 0x08095856, 0x08095860},
        {0x08095938, 0x08095950, 0x0809596E, 0x08095976, 0x0809598E, 0x080959B2, 0x080959BE, 0x080959D0,
         0x080959EA, 0x08095A08, 0x08095A12, 0x08095A14, 0x08095A2E},
        {0x08095A44, 0x08095A4E, 0x08095A56, 0x08095A5A, 0x08095A64, 0x08095A6A, 0x08095A72, 0x08095A78,
         0x08095A80, 0x08095A86, 0x08095A8E, 0x08095A94, 0x08095A9A, 0x08095AA4, 0x08095AAA, 0x08095AB4,
         0x08095AC8, 0x08095ACE, 0x08095AD4, 0x08095AD8, 0x08095AE6, 0x08095AEE, 0x08095AF6, 0x08095AFA,
         0x08095B06, 0x08095B0A, 0x08095B10, 0x08095B22, 0x08095B2E, 0x08095B42, 0x08095B48, 0x08095B4E,
         0x08095B54, 0x08095B5A, 0x08095B60, 0x08095B66, 0x08095B6A, 0x08095B6E},
        {0x08095C08, 0x08095C24, 0x08095C46, 0x08095C4C, 0x08095C6E, 0x08095CC0, 0x08095CC2,
         0x08095CE4, 0x08095CEE, 0x08095D22, 0x08095D56, 0x08095D5A, 0x08095D66, 0x08095D88,
         0x08095D8A, 0x08095D8E, 0x08095D94, 0x08095DA2, 0x08095DAC, 0x08095DB6},
        {0x08095DD0, 0x08095DE0, 0x08095DF0, 0x08095DF8, 0x08095DFC, 0x08095E08, 0x08095E0E, 0x08095E1A,
         0x08095E20, 0x08095E26, 0x08095E2E, 0x08095E34, 0x08095E3C, 0x08095E42, 0x08095E4A, 0x08095E50,
         0x08095E56, 0x08095E68, 0x08095E74, 0x08095E88, 0x08095E8E, 0x08095E9C, 0x08095EA4, 0x08095EAC,
         0x08095EB4, 0x08095EB8, 0x08095EBE, 0x08095ED0, 0x08095EDC, 0x08095EF0, 0x08095EF6, 0x08095EFC,
         0x08095F02, 0x08095F08, 0x08095F10, 0x08095F1A, 0x08095F28, 0x08095F34, 0x08095F3C, 0x08095F46,
         0x08095F54, 0x08095F6A, 0x08095F6E, 0x08095F72},
        {0x08096048, 0x08096062, 0x08096084, 0x08096094, 0x0809609E, 0x080960A4, 0x080960C2, 0x080960F8,
         0x080960FA, 0x08096106, 0x08096114, 0x08096120, 0x0809612A},
        {0x08096140, 0x0809615C, 0x08096164, 0x0809616C, 0x08096170, 0x0809617C, 0x08096182, 0x08096190,
         0x0809619A, 0x080961A0, 0x080961AA, 0x080961B0, 0x080961BA, 0x080961C4, 0x080961CA, 0x080961D8,
         0x080961E4, 0x080961EA, 0x080961F6, 0x080961FC, 0x08096202, 0x08096208, 0x0809620E, 0x08096218,
         0x0809622C, 0x08096234, 0x08096242, 0x0809624A, 0x08096252, 0x0809625A, 0x08096264, 0x08096274,
         0x08096280, 0x08096288, 0x08096292, 0x080962A0, 0x080962AA},
        {0x080962B0, 0x080962E0, 0x080962FC, 0x08096306, 0x0809630C, 0x08096326, 0x08096340, 0x08096348,
         0x08096354, 0x0809635C, 0x08096362, 0x08096368, 0x08096388, 0x080963A4, 0x080963AE, 0x080963BA,
         0x080963C2, 0x080963D2, 0x080963D4, 0x080963E6, 0x080963EC, 0x080963F2, 0x080963F6, 0x080963FA},
        {0x0809641C, 0x08096436, 0x08096454, 0x0809646E, 0x08096472, 0x08096482, 0x0809648C, 0x080964A6,
         0x080964D0, 0x080964E2, 0x080964F6, 0x08096502, 0x0809651C, 0x08096530, 0x08096542, 0x08096548,
         0x0809654E, 0x0809655A},
        {0x08096718, 0x0809672C, 0x08096732, 0x08096738, 0x0809673E, 0x08096744, 0x08096758, 0x0809675E,
         0x0809676A, 0x08096772, 0x0809677A, 0x08096782, 0x0809678A, 0x08096796, 0x0809679E, 0x080967A8,
         0x080967B6, 0x080967BA},
        {0x080967E4, 0x080967EE, 0x080967F0, 0x080967F8, 0x080967FA, 0x08096802, 0x08096804, 0x0809680C},
        {0x08096810, 0x0809682E, 0x08096878, 0x0809687C, 0x0809687E, 0x08096882, 0x08096884, 0x08096888,
         0x0809688A, 0x0809688E, 0x08096890, 0x08096894, 0x08096896, 0x0809689A, 0x0809689C, 0x080968A0,
         0x080968A2, 0x080968A6, 0x080968A8, 0x080968AC, 0x080968AE, 0x080968B2, 0x080968B4, 0x080968CA,
         0x080968CE, 0x080968DE, 0x080968E2, 0x080968E8, 0x080968F6, 0x080968FC, 0x08096902, 0x08096906,
         0x0809690A, 0x0809690C, 0x0809691C, 0x08096926, 0x08096928, 0x0809692C, 0x0809692E, 0x08096932,
         0x08096934, 0x08096938, 0x0809693A, 0x0809693E},
        {0x08096960, 0x08096982, 0x080969CC, 0x080969DC, 0x080969F6, 0x08096A00, 0x08096A02, 0x08096A08,
         0x08096A0A, 0x08096A10, 0x08096A12, 0x08096A18, 0x08096A1A, 0x08096A20, 0x08096A22, 0x08096A28,
         0x08096A2A, 0x08096A30, 0x08096A32, 0x08096A38, 0x08096A3A, 0x08096A50, 0x08096A54, 0x08096A5A,
         0x08096A62, 0x08096A64, 0x08096A6A, 0x08096A6C, 0x08096A72, 0x08096A74, 0x08096A7A, 0x08096A7C,
         0x08096A80, 0x08096A82, 0x08096A86, 0x08096A88, 0x08096A8C, 0x08096A8E, 0x08096A92},
        {0x08096AB0, 0x08096AC2, 0x08096ADC},
        {0x08096AF0, 0x08096B08, 0x08096B0E, 0x08096B12, 0x08096B14, 0x08096B18, 0x08096B1A, 0x08096B1E},
        {0x08096B28, 0x08096B46, 0x08096B4C, 0x08096B54, 0x08096B58, 0x08096B5A, 0x08096B60, 0x08096B68,
         0x08096B70, 0x08096B78, 0x08096B7C},
        {0x08096B88, 0x08096BBE, 0x08096BC8, 0x08096BD2, 0x08096BDA},
    };
    // The density of this list changes with the address. Below 0x08092C40 it also names fragments
    // inside a function, such as 0x08092046 within entry_start. From there to kSub32 it has one
    // name per element of kFunctions plus 0x08095158, the row just before 0x08095160. In subsystem
    // 32 it is a selection. A name must move along when its fragment's pc changes.
    s.names = {
        {0x0809200C, true, "gf_overworld_map_indirect_bx_branch_entry_init"},
        {0x0809202C, true, "gf_overworld_map_indirect_bx_branch_entry_start"},
        {0x08092046, true, "gf_overworld_map_indirect_bx_branch_entry_open"},
        {0x08092054, true, "gf_overworld_map_indirect_bx_branch_entry_load"},
        {0x0809205A, true, "gf_overworld_map_indirect_bx_branch_entry_fetch"},
        {0x08092060, true, "gf_overworld_map_indirect_bx_branch_entry_read"},
        {0x08092064, true, "gf_overworld_map_indirect_bx_branch_entry_parse"},
        {0x0809206E, true, "gf_overworld_map_indirect_bx_branch_entry_decode"},
        {0x08092076, true, "gf_overworld_map_indirect_bx_branch_entry_unpack"},
        {0x0809207C, true, "gf_overworld_map_indirect_bx_branch_entry_expand"},
        {0x08092084, true, "gf_overworld_map_indirect_bx_branch_entry_resolve"},
        {0x0809209A, true, "gf_overworld_map_indirect_bx_branch_entry_lookup"},
        {0x080920A0, true, "gf_overworld_map_indirect_bx_branch_entry_match"},
        {0x080920A6, true, "gf_overworld_map_indirect_bx_branch_entry_find"},
        {0x080920BA, true, "gf_overworld_map_indirect_bx_branch_entry_select"},
        {0x080920C0, true, "gf_overworld_map_indirect_bx_branch_entry_pick"},
        {0x080920C8, true, "gf_overworld_map_indirect_bx_branch_entry_filter"},
        {0x080920D4, true, "gf_overworld_map_indirect_bx_branch_entry_test"},
        {0x080920DE, true, "gf_overworld_map_indirect_bx_branch_entry_verify"},
        {0x080920E8, true, "gf_overworld_map_indirect_bx_branch_entry_validate"},
        {0x080920EE, true, "gf_overworld_map_indirect_bx_branch_entry_clamp"},
        {0x080920F6, true, "gf_overworld_map_indirect_bx_branch_entry_align"},
        {0x080920FC, true, "gf_overworld_map_indirect_bx_branch_entry_scale"},
        {0x08092104, true, "gf_overworld_map_indirect_bx_branch_entry_shift"},
        {0x0809211C, true, "gf_overworld_map_indirect_bx_branch_entry_rotate"},
        {0x08092122, true, "gf_overworld_map_indirect_bx_branch_entry_blend"},
        {0x08092128, true, "gf_overworld_map_indirect_bx_branch_entry_merge"},
        {0x08092132, true, "gf_overworld_map_indirect_bx_branch_entry_combine"},
        {0x08092144, true, "gf_overworld_map_indirect_bx_branch_entry_accum"},
        {0x08092150, true, "gf_overworld_map_indirect_bx_branch_entry_update"},
        {0x08092158, true, "gf_overworld_map_indirect_bx_branch_entry_advance"},
        {0x08092162, true, "gf_overworld_map_indirect_bx_branch_entry_proceed"},
        {0x08092174, true, "gf_overworld_map_indirect_bx_branch_entry_apply"},
        {0x08092180, true, "gf_overworld_map_indirect_bx_branch_entry_write"},
        {0x08092186, true, "gf_overworld_map_indirect_bx_branch_entry_store"},
        {0x0809218C, true, "gf_overworld_map_indirect_bx_branch_entry_commit"},
        {0x08092196, true, "gf_overworld_map_indirect_bx_branch_entry_flush"},
        {0x080921A8, true, "gf_overworld_map_indirect_bx_branch_entry_sync"},
        {0x080921B0, true, "gf_overworld_map_indirect_bx_branch_entry_refresh"},
        {0x080921BC, true, "gf_overworld_map_indirect_bx_branch_entry_rebuild"},
        {0x080921C4, true, "gf_overworld_map_indirect_bx_branch_entry_reset"},
        {0x080921CE, true, "gf_overworld_map_indirect_bx_branch_entry_clear"},
        {0x080921E0, true, "gf_overworld_map_indirect_bx_branch_entry_purge"},
        {0x080921E8, true, "gf_overworld_map_indirect_bx_branch_entry_close"},
        {0x080921F4, true, "gf_overworld_map_indirect_bx_branch_entry_finish"},
        {0x080921FA, true, "gf_overworld_map_indirect_bx_branch_entry_complete"},
        {0x08092202, true, "gf_overworld_map_indirect_bx_branch_entry_finalize"},
        {0x08092208, true, "gf_overworld_map_indirect_bx_branch_entry_retire"},
        {0x0809221A, true, "gf_overworld_map_indirect_bx_branch_entry_exit"},
        {0x0809222C, true, "gf_overworld_map_indirect_bx_branch_entry_tail"},
        {0x08092240, true, "gf_overworld_map_indirect_bx_branch_entry_cont"},
        {0x0809224A, true, "gf_overworld_map_indirect_bx_branch_entry_resume"},
        {0x08092260, true, "gf_overworld_map_indirect_bx_branch_entry_retry"},
        {0x08092266, true, "gf_overworld_map_indirect_bx_branch_entry_fallback"},
        {0x0809226E, true, "gf_overworld_map_indirect_bx_branch_entry_recover"},
        {0x08092280, true, "gf_overworld_map_indirect_bx_branch_entry_restore"},
        {0x0809228C, true, "gf_overworld_map_indirect_bx_branch_entry_mirror"},
        {0x08092296, true, "gf_overworld_map_indirect_bx_branch_entry_shadow"},
        {0x080922A8, true, "gf_overworld_map_indirect_bx_branch_entry_bind"},
        {0x080922BC, true, "gf_overworld_map_indirect_bx_branch_entry_attach"},
        {0x080922C4, true, "gf_overworld_map_indirect_bx_branch_entry_release"},
        {0x080922CE, true, "gf_overworld_map_indirect_bx_branch_entry_handoff"},
        {0x080922E0, true, "gf_overworld_map_indirect_bx_branch_prologue_init"},
        {0x080922E8, true, "gf_overworld_map_indirect_bx_branch_prologue_setup"},
        {0x080922FC, true, "gf_overworld_map_indirect_bx_branch_prologue_begin"},
        {0x08092304, true, "gf_overworld_map_indirect_bx_branch_prologue_start"},
        {0x08092314, true, "gf_overworld_map_indirect_bx_branch_prologue_open"},
        {0x08092320, true, "gf_overworld_map_indirect_bx_branch_prologue_load"},
        {0x0809232A, true, "gf_overworld_map_indirect_bx_branch_prologue_fetch"},
        {0x08092332, true, "gf_overworld_map_indirect_bx_branch_prologue_read"},
        {0x0809233C, true, "gf_overworld_map_indirect_bx_branch_prologue_parse"},
        {0x08092350, true, "gf_overworld_map_indirect_bx_branch_prologue_decode"},
        {0x08092360, true, "gf_overworld_map_indirect_bx_branch_prologue_unpack"},
        {0x0809236E, true, "gf_overworld_map_indirect_bx_branch_prologue_expand"},
        {0x0809237C, true, "gf_overworld_map_indirect_bx_branch_prologue_resolve"},
        {0x0809238C, true, "gf_overworld_map_indirect_bx_branch_prologue_lookup"},
        {0x08092396, true, "gf_overworld_map_indirect_bx_branch_prologue_match"},
        {0x0809239E, true, "gf_overworld_map_indirect_bx_branch_prologue_find"},
        {0x080923A6, true, "gf_overworld_map_indirect_bx_branch_prologue_select"},
        {0x080923C4, true, "gf_overworld_map_indirect_bx_branch_prologue_pick"},
        {0x080923CA, true, "gf_overworld_map_indirect_bx_branch_prologue_filter"},
        {0x080923D4, true, "gf_overworld_map_indirect_bx_branch_prologue_test"},
        {0x080923DC, true, "gf_overworld_map_indirect_bx_branch_prologue_verify"},
        {0x080923E4, true, "gf_overworld_map_indirect_bx_branch_prologue_validate"},
        {0x080923EE, true, "gf_overworld_map_indirect_bx_branch_prologue_clamp"},
        {0x080923F8, true, "gf_overworld_map_indirect_bx_branch_prologue_align"},
        {0x0809242A, true, "gf_overworld_map_indirect_bx_branch_prologue_scale"},
        {0x08092436, true, "gf_overworld_map_indirect_bx_branch_prologue_shift"},
        {0x0809243C, true, "gf_overworld_map_indirect_bx_branch_prologue_rotate"},
        {0x0809244A, true, "gf_overworld_map_indirect_bx_branch_prologue_blend"},
        {0x08092454, true, "gf_overworld_map_indirect_bx_branch_prologue_merge"},
        {0x08092464, true, "gf_overworld_map_indirect_bx_branch_prologue_combine"},
        {0x0809246E, true, "gf_overworld_map_indirect_bx_branch_prologue_accum"},
        {0x080924A4, true, "gf_overworld_map_indirect_bx_branch_prologue_update"},
        {0x080924B0, true, "gf_overworld_map_indirect_bx_branch_prologue_advance"},
        {0x080924B6, true, "gf_overworld_map_indirect_bx_branch_prologue_proceed"},
        {0x080924C4, true, "gf_overworld_map_indirect_bx_branch_prologue_apply"},
        {0x080924D4, true, "gf_overworld_map_indirect_bx_branch_prologue_write"},
        {0x080924DC, true, "gf_overworld_map_indirect_bx_branch_prologue_store"},
        {0x080924E6, true, "gf_overworld_map_indirect_bx_branch_prologue_commit"},
        {0x080924EC, true, "gf_overworld_map_indirect_bx_branch_prologue_flush"},
        {0x080924F4, true, "gf_overworld_map_indirect_bx_branch_prologue_sync"},
        {0x080924FE, true, "gf_overworld_map_indirect_bx_branch_prologue_refresh"},
        {0x08092504, true, "gf_overworld_map_indirect_bx_branch_prologue_rebuild"},
        {0x0809250C, true, "gf_overworld_map_indirect_bx_branch_prologue_reset"},
        {0x0809252A, true, "gf_overworld_map_indirect_bx_branch_prologue_clear"},
        {0x0809252C, true, "gf_overworld_map_indirect_bx_branch_prologue_purge"},
        {0x08092536, true, "gf_overworld_map_indirect_bx_branch_prologue_close"},
        {0x0809253E, true, "gf_overworld_map_indirect_bx_branch_prologue_finish"},
        {0x08092548, true, "gf_overworld_map_indirect_bx_branch_prologue_complete"},
        {0x08092550, true, "gf_overworld_map_indirect_bx_branch_prologue_finalize"},
        {0x08092556, true, "gf_overworld_map_indirect_bx_branch_prologue_retire"},
        {0x0809255C, true, "gf_overworld_map_indirect_bx_branch_prologue_exit"},
        {0x08092560, true, "gf_overworld_map_indirect_bx_branch_prologue_tail"},
        {0x0809256A, true, "gf_overworld_map_indirect_bx_branch_prologue_cont"},
        {0x08092588, true, "gf_overworld_map_indirect_bx_branch_prologue_resume"},
        {0x0809258A, true, "gf_overworld_map_indirect_bx_branch_prologue_retry"},
        {0x08092590, true, "gf_overworld_map_indirect_bx_branch_prologue_fallback"},
        {0x08092596, true, "gf_overworld_map_indirect_bx_branch_prologue_recover"},
        {0x0809259C, true, "gf_overworld_map_indirect_bx_branch_prologue_restore"},
        {0x080925A4, true, "gf_overworld_map_indirect_bx_branch_prologue_mirror"},
        {0x080925B2, true, "gf_overworld_map_indirect_bx_branch_prologue_shadow"},
        {0x080925C0, true, "gf_overworld_map_indirect_bx_branch_prologue_bind"},
        {0x080925CC, true, "gf_overworld_map_indirect_bx_branch_prologue_attach"},
        {0x080925D4, true, "gf_overworld_map_indirect_bx_branch_prologue_release"},
        {0x080925DA, true, "gf_overworld_map_indirect_bx_branch_prologue_handoff"},
        {0x080925E0, true, "gf_overworld_map_indirect_bx_branch_epilogue_init"},
        {0x0809260C, true, "gf_overworld_map_indirect_bx_branch_epilogue_setup"},
        {0x08092618, true, "gf_overworld_map_indirect_bx_branch_epilogue_begin"},
        {0x08092624, true, "gf_overworld_map_indirect_bx_branch_epilogue_start"},
        {0x0809263A, true, "gf_overworld_map_indirect_bx_branch_epilogue_open"},
        {0x08092646, true, "gf_overworld_map_indirect_bx_branch_epilogue_load"},
        {0x08092656, true, "gf_overworld_map_indirect_bx_branch_epilogue_fetch"},
        {0x0809265E, true, "gf_overworld_map_indirect_bx_branch_epilogue_read"},
        {0x08092664, true, "gf_overworld_map_indirect_bx_branch_epilogue_parse"},
        {0x0809266C, true, "gf_overworld_map_indirect_bx_branch_epilogue_decode"},
        {0x08092674, true, "gf_overworld_map_indirect_bx_branch_epilogue_unpack"},
        {0x08092680, true, "gf_overworld_map_indirect_bx_branch_epilogue_expand"},
        {0x08092690, true, "gf_overworld_map_indirect_bx_branch_epilogue_resolve"},
        {0x08092696, true, "gf_overworld_map_indirect_bx_branch_epilogue_lookup"},
        {0x080926B0, true, "gf_overworld_map_indirect_bx_branch_epilogue_match"},
        {0x080926B6, true, "gf_overworld_map_indirect_bx_branch_epilogue_find"},
        {0x080926FC, true, "gf_overworld_map_indirect_bx_branch_epilogue_select"},
        {0x08092708, true, "gf_overworld_map_indirect_bx_branch_epilogue_pick"},
        {0x0809271C, true, "gf_overworld_map_indirect_bx_branch_epilogue_filter"},
        {0x0809272C, true, "gf_overworld_map_indirect_bx_branch_epilogue_test"},
        {0x08092734, true, "gf_overworld_map_indirect_bx_branch_epilogue_verify"},
        {0x0809273C, true, "gf_overworld_map_indirect_bx_branch_epilogue_validate"},
        {0x08092746, true, "gf_overworld_map_indirect_bx_branch_epilogue_clamp"},
        {0x08092764, true, "gf_overworld_map_indirect_bx_branch_epilogue_align"},
        {0x0809276A, true, "gf_overworld_map_indirect_bx_branch_epilogue_scale"},
        {0x08092770, true, "gf_overworld_map_indirect_bx_branch_epilogue_shift"},
        {0x0809277E, true, "gf_overworld_map_indirect_bx_branch_epilogue_rotate"},
        {0x08092780, true, "gf_overworld_map_indirect_bx_branch_epilogue_blend"},
        {0x08092790, true, "gf_overworld_map_indirect_bx_branch_epilogue_merge"},
        {0x080927A8, true, "gf_overworld_map_indirect_bx_branch_epilogue_combine"},
        {0x080927C8, true, "gf_overworld_map_indirect_bx_branch_epilogue_accum"},
        {0x080927CE, true, "gf_overworld_map_indirect_bx_branch_epilogue_update"},
        {0x080927D8, true, "gf_overworld_map_indirect_bx_branch_epilogue_advance"},
        {0x080927E0, true, "gf_overworld_map_indirect_bx_branch_epilogue_proceed"},
        {0x080927EC, true, "gf_overworld_map_indirect_bx_branch_epilogue_apply"},
        {0x080927F2, true, "gf_overworld_map_indirect_bx_branch_epilogue_write"},
        {0x080927F6, true, "gf_overworld_map_indirect_bx_branch_epilogue_store"},
        {0x0809280C, true, "gf_overworld_map_indirect_bx_branch_epilogue_commit"},
        {0x08092816, true, "gf_overworld_map_indirect_bx_branch_epilogue_flush"},
        {0x0809281E, true, "gf_overworld_map_indirect_bx_branch_epilogue_sync"},
        {0x08092838, true, "gf_overworld_map_indirect_bx_branch_epilogue_refresh"},
        {0x08092840, true, "gf_overworld_map_indirect_bx_branch_epilogue_rebuild"},
        {0x08092848, true, "gf_overworld_map_indirect_bx_branch_epilogue_reset"},
        {0x08092852, true, "gf_overworld_map_indirect_bx_branch_epilogue_clear"},
        {0x0809285A, true, "gf_overworld_map_indirect_bx_branch_epilogue_purge"},
        {0x0809286A, true, "gf_overworld_map_indirect_bx_branch_epilogue_close"},
        {0x08092870, true, "gf_overworld_map_indirect_bx_branch_epilogue_finish"},
        {0x08092878, true, "gf_overworld_map_indirect_bx_branch_epilogue_complete"},
        {0x0809289C, true, "gf_overworld_map_indirect_bx_branch_epilogue_finalize"},
        {0x080928AA, true, "gf_overworld_map_indirect_bx_branch_epilogue_retire"},
        {0x080928C4, true, "gf_overworld_map_indirect_bx_branch_epilogue_exit"},
        {0x080928CC, true, "gf_overworld_map_indirect_bx_branch_epilogue_tail"},
        {0x080928D2, true, "gf_overworld_map_indirect_bx_branch_epilogue_cont"},
        {0x080928D4, true, "gf_overworld_map_indirect_bx_branch_epilogue_resume"},
        {0x080928EE, true, "gf_overworld_map_indirect_bx_branch_epilogue_retry"},
        {0x080928F6, true, "gf_overworld_map_indirect_bx_branch_epilogue_fallback"},
        {0x080928FC, true, "gf_overworld_map_indirect_bx_branch_epilogue_recover"},
        {0x080928FE, true, "gf_overworld_map_indirect_bx_branch_epilogue_restore"},
        {0x0809290A, true, "gf_overworld_map_indirect_bx_branch_epilogue_mirror"},
        {0x08092912, true, "gf_overworld_map_indirect_bx_branch_epilogue_shadow"},
        {0x08092924, true, "gf_overworld_map_indirect_bx_branch_epilogue_bind"},
        {0x0809292C, true, "gf_overworld_map_indirect_bx_branch_epilogue_attach"},
        {0x08092938, true, "gf_overworld_map_indirect_bx_branch_epilogue_release"},
        {0x08092940, true, "gf_overworld_map_indirect_bx_branch_epilogue_handoff"},
        {0x0809294C, true, "gf_overworld_map_indirect_bx_branch_dispatch_init"},
        {0x08092950, true, "gf_overworld_map_indirect_bx_branch_dispatch_setup"},
        {0x08092958, true, "gf_overworld_map_indirect_bx_branch_dispatch_begin"},
        {0x0809296C, true, "gf_overworld_map_indirect_bx_branch_dispatch_start"},
        {0x08092974, true, "gf_overworld_map_indirect_bx_branch_dispatch_open"},
        {0x08092980, true, "gf_overworld_map_indirect_bx_branch_dispatch_load"},
        {0x080929B0, true, "gf_overworld_map_indirect_bx_branch_dispatch_fetch"},
        {0x080929BE, true, "gf_overworld_map_indirect_bx_branch_dispatch_read"},
        {0x080929C4, true, "gf_overworld_map_indirect_bx_branch_dispatch_parse"},
        {0x080929CC, true, "gf_overworld_map_indirect_bx_branch_dispatch_decode"},
        {0x080929D8, true, "gf_overworld_map_indirect_bx_branch_dispatch_unpack"},
        {0x080929FC, true, "gf_overworld_map_indirect_bx_branch_dispatch_expand"},
        {0x08092A0A, true, "gf_overworld_map_indirect_bx_branch_dispatch_resolve"},
        {0x08092A10, true, "gf_overworld_map_indirect_bx_branch_dispatch_lookup"},
        {0x08092A18, true, "gf_overworld_map_indirect_bx_branch_dispatch_match"},
        {0x08092A1C, true, "gf_overworld_map_indirect_bx_branch_dispatch_find"},
        {0x08092A26, true, "gf_overworld_map_indirect_bx_branch_dispatch_select"},
        {0x08092A30, true, "gf_overworld_map_indirect_bx_branch_dispatch_pick"},
        {0x08092A5E, true, "gf_overworld_map_indirect_bx_branch_dispatch_filter"},
        {0x08092A66, true, "gf_overworld_map_indirect_bx_branch_dispatch_test"},
        {0x08092A6C, true, "gf_overworld_map_indirect_bx_branch_dispatch_verify"},
        {0x08092A74, true, "gf_overworld_map_indirect_bx_branch_dispatch_validate"},
        {0x08092A9C, true, "gf_overworld_map_indirect_bx_branch_dispatch_clamp"},
        {0x08092AA4, true, "gf_overworld_map_indirect_bx_branch_dispatch_align"},
        {0x08092AA8, true, "gf_overworld_map_indirect_bx_branch_dispatch_scale"},
        {0x08092AB4, true, "gf_overworld_map_indirect_bx_branch_dispatch_shift"},
        {0x08092ABA, true, "gf_overworld_map_indirect_bx_branch_dispatch_rotate"},
        {0x08092ACE, true, "gf_overworld_map_indirect_bx_branch_dispatch_blend"},
        {0x08092AD6, true, "gf_overworld_map_indirect_bx_branch_dispatch_merge"},
        {0x08092ADC, true, "gf_overworld_map_indirect_bx_branch_dispatch_combine"},
        {0x08092AE6, true, "gf_overworld_map_indirect_bx_branch_dispatch_accum"},
        {0x08092AF6, true, "gf_overworld_map_indirect_bx_branch_dispatch_update"},
        {0x08092AFC, true, "gf_overworld_map_indirect_bx_branch_dispatch_advance"},
        {0x08092B08, true, "gf_overworld_map_indirect_bx_branch_dispatch_proceed"},
        {0x08092B10, true, "gf_overworld_map_indirect_bx_branch_dispatch_apply"},
        {0x08092B4E, true, "gf_overworld_map_indirect_bx_branch_dispatch_write"},
        {0x08092B54, true, "gf_overworld_map_indirect_bx_branch_dispatch_store"},
        {0x08092B62, true, "gf_overworld_map_indirect_bx_branch_dispatch_commit"},
        {0x08092B6E, true, "gf_overworld_map_indirect_bx_branch_dispatch_flush"},
        {0x08092B90, true, "gf_overworld_map_indirect_bx_branch_dispatch_sync"},
        {0x08092B94, true, "gf_overworld_map_indirect_bx_branch_dispatch_refresh"},
        {0x08092BA8, true, "gf_overworld_map_indirect_bx_branch_dispatch_rebuild"},
        {0x08092BD2, true, "gf_overworld_map_indirect_bx_branch_dispatch_reset"},
        {0x08092BE0, true, "gf_overworld_map_indirect_bx_branch_dispatch_clear"},
        {0x08092C0C, true, "gf_overworld_map_indirect_bx_branch_dispatch_purge"},
        {0x08092C34, true, "gf_overworld_map_indirect_bx_branch_dispatch_close"},
        {0x08092C40, true, "gf_overworld_map_indirect_bx_branch_dispatch_finish"},
        {0x08092F84, true, "gf_overworld_map_indirect_bx_branch_handler_accum"},
        {0x08093040, true, "gf_overworld_map_indirect_bx_branch_handler_purge"},
        {0x08093054, true, "gf_overworld_map_indirect_bx_branch_handler_complete"},
        {0x080930B8, true, "gf_overworld_map_indirect_bx_branch_handler_resume"},
        {0x080930BC, true, "gf_overworld_map_indirect_bx_branch_handler_retry"},
        {0x0809315C, true, "gf_overworld_map_indirect_bx_branch_step_start"},
        {0x08093168, true, "gf_overworld_map_indirect_bx_branch_step_load"},
        {0x080931D4, true, "gf_overworld_map_indirect_bx_branch_step_select"},
        {0x080931EC, true, "gf_overworld_map_indirect_bx_branch_step_test"},
        {0x08093304, true, "gf_overworld_map_indirect_bx_branch_step_complete"},
        {0x0809335C, true, "gf_overworld_map_indirect_bx_branch_step_cont"},
        {0x080933D4, true, "gf_overworld_map_indirect_bx_branch_step_mirror"},
        {0x080933F8, true, "gf_overworld_map_indirect_bx_branch_step_bind"},
        {0x08093500, true, "gf_overworld_map_indirect_bx_branch_tick_unpack"},
        {0x08093530, true, "gf_overworld_map_indirect_bx_branch_tick_match"},
        {0x08093554, true, "gf_overworld_map_indirect_bx_branch_tick_filter"},
        {0x08093570, true, "gf_overworld_map_indirect_bx_branch_tick_verify"},
        {0x080935B0, true, "gf_overworld_map_indirect_bx_branch_tick_scale"},
        {0x080935D4, true, "gf_overworld_map_indirect_bx_branch_tick_shift"},
        {0x080936A0, true, "gf_overworld_map_indirect_bx_branch_tick_accum"},
        {0x08093710, true, "gf_overworld_map_indirect_bx_branch_tick_apply"},
        {0x0809376C, true, "gf_overworld_map_indirect_bx_branch_tick_sync"},
        {0x080937B8, true, "gf_overworld_map_indirect_bx_branch_tick_clear"},
        {0x08093874, true, "gf_overworld_map_indirect_bx_branch_tick_cont"},
        {0x08093964, true, "gf_overworld_map_indirect_bx_branch_pass_start"},
        {0x0809397C, true, "gf_overworld_map_indirect_bx_branch_pass_load"},
        {0x08093A14, true, "gf_overworld_map_indirect_bx_branch_pass_find"},
        {0x08093A6C, true, "gf_overworld_map_indirect_bx_branch_pass_verify"},
        {0x08093AF8, true, "gf_overworld_map_indirect_bx_branch_pass_update"},
        {0x08093C00, true, "gf_overworld_map_indirect_bx_branch_pass_reset"},
        {0x08093E28, true, "gf_overworld_map_indirect_bx_branch_stage_find"},
        {0x08093FA0, true, "gf_overworld_map_indirect_bx_branch_stage_commit"},
        {0x08094154, true, "gf_overworld_map_indirect_bx_branch_phase_setup"},
        {0x080941DC, true, "gf_overworld_map_indirect_bx_branch_phase_decode"},
        {0x080941E0, true, "gf_overworld_map_indirect_bx_branch_phase_unpack"},
        {0x080942E0, true, "gf_overworld_map_indirect_bx_branch_phase_scale"},
        {0x08094354, true, "gf_overworld_map_indirect_bx_branch_phase_combine"},
        {0x08094368, true, "gf_overworld_map_indirect_bx_branch_phase_advance"},
        {0x08094380, true, "gf_overworld_map_indirect_bx_branch_phase_write"},
        {0x08094428, true, "gf_overworld_map_indirect_bx_branch_phase_clear"},
        {0x080944EC, true, "gf_overworld_map_indirect_bx_branch_phase_handoff"},
        {0x08094544, true, "gf_overworld_map_indirect_bx_branch_frame_init"},
        {0x08094730, true, "gf_overworld_map_indirect_bx_branch_frame_lookup"},
        {0x080947E4, true, "gf_overworld_map_indirect_bx_branch_frame_filter"},
        {0x08094820, true, "gf_overworld_map_indirect_bx_branch_frame_validate"},
        {0x080949A8, true, "gf_overworld_map_indirect_bx_branch_frame_write"},
        {0x08094AC8, true, "gf_overworld_map_indirect_bx_branch_frame_retire"},
        {0x08094BBC, true, "gf_overworld_map_indirect_bx_branch_frame_attach"},
        {0x08094DA0, true, "gf_overworld_map_indirect_bx_branch_cycle_pick"},
        {0x08094E7C, true, "gf_overworld_map_indirect_bx_branch_cycle_merge"},
        {0x0809509C, true, "gf_overworld_map_indirect_bx_branch_cycle_complete"},
        {0x08095158, true, "gf_overworld_map_indirect_bx_branch_cycle_restore"},
        {0x08095160, true, "gf_overworld_map_indirect_bx_branch_cycle_mirror"},
        {0x08095214, true, "gf_overworld_map_indirect_bx_branch_block_setup"},
        {0x08095240, true, "gf_overworld_map_indirect_bx_branch_block_start"},
        {0x08095268, true, "gf_overworld_map_indirect_bx_branch_block_load"},
        {0x08095290, true, "gf_overworld_map_indirect_bx_branch_block_read"},
        {0x08095348, true, "gf_overworld_map_indirect_bx_branch_block_match"},
        {0x0809537C, true, "gf_overworld_map_indirect_bx_branch_block_find"},
        {0x080955B0, true, "gf_overworld_map_indirect_bx_branch_block_restore"},
        {0x080955CA, true, "gf_overworld_map_indirect_bx_branch_block_mirror"},
        {0x0809566E, true, "gf_overworld_map_indirect_bx_branch_node_resolve"},
        {0x08095680, true, "gf_overworld_map_indirect_bx_branch_node_lookup"},
        {0x0809574C, true, "gf_overworld_map_indirect_bx_branch_node_align"},
        {0x08095778, true, "gf_overworld_map_indirect_bx_branch_node_scale"},
        {0x08095860, true, "gf_overworld_map_indirect_bx_branch_node_flush"},
        {0x08095884, true, "gf_overworld_map_indirect_bx_branch_node_sync"},
        {0x080958A8, true, "gf_overworld_map_indirect_bx_branch_node_reset"},
        {0x080958E4, true, "gf_overworld_map_indirect_bx_branch_node_close"},
        {0x08095B8C, true, "gf_overworld_map_indirect_bx_branch_slot_sync"},
        {0x08095BAC, true, "gf_overworld_map_indirect_bx_branch_slot_refresh"},
        {0x08095BD8, true, "gf_overworld_map_indirect_bx_branch_slot_reset"},
        {0x08095F9C, true, "gf_overworld_map_indirect_bx_branch_channel_purge"},
        {0x08095FCC, true, "gf_overworld_map_indirect_bx_branch_channel_finish"},
        {0x08096574, true, "gf_overworld_map_indirect_bx_branch_buffer_match"},
        {0x080967E4, true, "gf_overworld_map_indirect_bx_branch_table_begin"},
        {0x0809680C, true, "gf_overworld_map_indirect_bx_branch_table_decode"},
        {0x08096810, true, "gf_overworld_map_indirect_bx_branch_table_unpack"},
        {0x0809682E, true, "gf_overworld_map_indirect_bx_branch_table_expand"},
        {0x0809693E, true, "gf_overworld_map_indirect_bx_branch_table_resume"},
        {0x08096960, true, "gf_overworld_map_indirect_bx_branch_table_retry"},
        {0x08096982, true, "gf_overworld_map_indirect_bx_branch_table_fallback"},
        {0x08096A92, true, "gf_overworld_map_indirect_bx_branch_queue_merge"},
        {0x08096AB0, true, "gf_overworld_map_indirect_bx_branch_queue_combine"},
        {0x08096AF0, true, "gf_overworld_map_indirect_bx_branch_queue_advance"},
        {0x08096B28, true, "gf_overworld_map_indirect_bx_branch_queue_refresh"},
        {0x08096B88, true, "gf_overworld_map_indirect_bx_branch_queue_tail"},
    };
    s.hand_named = 0;

    // Adds up the bodies only, 7 + 2 + 16 + 16 = 41, and leaves out the table words that lead to
    // other, because those targets carry no fact. Counting words instead would give 51.
    size_t cases = 0;
    for (const Switch& sw : switches()) cases += sw.cases.size();
    // Exact totals per kind, the counterpart to check_fact: a fact dropped from the manifest is
    // not passed to any check there but makes its total too small here. Only the idle count is
    // written as a number, since one pair of constants describes that loop.
    s.fact_counts = {
        {"idle_backedge", 1}, {"jump_case", cases}, {"mov_r12_pc_call", std::size(kRegisterCalls)}};
    // A case body begins a fragment, so a jump_case fact has to sit on a row's own pc. The other
    // kinds mark an instruction in the middle of one: the branch at 0x08094768 belongs to the
    // fragment at 0x08094762, and the MOV at 0x08094600 lies between the rows 0x080945F0 and
    // 0x08094604.
    s.facts_on_rows = {"jump_case"};
    s.fact_check = check_fact;
    // The three ready subsystems give 1272 rows. The named shares above overlap, so adding those
    // up instead would count fragments more than once; a subsystem that becomes ready adds its own
    // count here.
    s.ready_rows = 479 + 346 + 447;
    s.code_copies = 0;

    s.shape_sites = shape_sites;
    char go[32];
    // Labels carry eight upper-case digits without a prefix, unlike the argument of the idle
    // report, which is spelled by hex. The result, goto L_08094762;, takes 16 characters and the
    // terminator, well within the buffer.
    std::snprintf(go, sizeof go, "goto L_%08X;", kIdleHead);
    // Both pieces are wanted at the branch's own site. The report alone would not show that the
    // loop still goes round, and the jump alone would let it spin without telling the runtime that
    // the guest is only waiting.
    s.text.push_back({.scope = TextExpect::Site,
                      .pc = kIdleBranch,
                      .has = {"runtime_idle_backedge(" + hex(kIdleHead) + "u);", go}});
    // Belongs to the single idle_backedge fact. The site check above looks at one branch only, so
    // a report made for some other loop has to be caught by this number.
    s.idle_calls = 1;
    for (const Switch& sw : switches()) {
        // The computed jump dispatches the table's word and never runs on
        // into the table.
        s.text.push_back({.scope = TextExpect::Site, .pc = sw.jump, .has = {"TARNWICK_TAIL_DISPATCH(_pc_"}});
        char table[32];
        std::snprintf(table, sizeof table, "/* %08X", sw.table);
        // Searches the whole function rather than the jump's site, because instructions decoded
        // from the table would stand after the jump. The pc only selects which function is meant.
        s.text.push_back({.scope = TextExpect::Function, .pc = sw.jump, .lacks = {table}});
    }
    // The expectations apply to the BX at pc + 2, not to the MOV at pc, which is where the fact
    // sits. The MOV only fills r12; it is the BX whose generated form decides how control leaves
    // the fragment.
    for (const RegisterCall& c : kRegisterCalls) {
        // The BX after MOV r12, pc is a jump that never asks the call-return
        // stack; the code after it is its own fragment.
        s.text.push_back({.scope = TextExpect::Site,
                          .pc = c.pc + 2,
                          .has = {"WITH_EXCHANGE"},
                          .lacks = {"runtime_call_should_return"}});
    }

    // Each patch spoils one site that shape_sites wrote, and first_has lists what the message must
    // contain: the module, the kind of fact and the addresses concerned. 0x46C0 is MOV r8, r8,
    // which does nothing, so the expected instruction is gone while the halfword still decodes.
    // 0x08094AA3 is the shared target with bit 0 set: the word stays a valid one, but 0x08094A14
    // no longer occurs in the table. 0x02000000 is a RAM address, below the start of ROM at
    // 0x08000000.
    s.misfits = {
        {.name = "the DMA wait without its back edge",
         .patch = [](std::vector<uint8_t>& b) { put16(b, kIdleBranch, 0x46C0); },
         .first_has = {"overworld_map", "idle_backedge", "0x08094768"}},
        {.name = "a case body missing from its table",
         .patch = [](std::vector<uint8_t>& b) { put32(b, 0x080949E4 + 4 * 0, 0x08094AA3); },
         .first_has = {"overworld_map", "jump_case", "0x08094A14", "0x08094AAC"}},
        {.name = "a call through a register without its MOV r12, pc",
         .patch = [](std::vector<uint8_t>& b) { put16(b, 0x08094600, 0x46C0); },
         .first_has = {"overworld_map", "mov_r12_pc_call", "0x08094600"}},
        {.name = "a table word outside the ROM",
         .patch = [](std::vector<uint8_t>& b) { put32(b, 0x08093AD4, 0x02000000); },
         .first_has = {"overworld_map", "jump_case", "0x08093AD4", "0x02000000"}},
    };
    return s;
}

// Keeps one instance for the whole program, built on the first call, so the long tables and the
// patch functions are set up once and the reference stays valid for as long as tests run.
const ModuleData& the_module_data() {
    static const ModuleData s = module_data();
    return s;
}

}  // namespace

// The tests of this module come from this line, as the file defines none of its own. To change
// what is checked, change the data in module_data; a new kind of fact also needs its branch in
// check_fact and its site in shape_sites.
QM_MODULE_TESTS(OverworldMap, the_module_data())
