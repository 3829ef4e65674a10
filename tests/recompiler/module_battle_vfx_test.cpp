// Module battle_vfx in the project's manifest: its rows per segment and per
// routine, its per-site facts against its rows, and the whole module
// generated and compiled from a synthetic image in the module's shape, run by
// the module harness (module_harness.h).
#include <cstdio>
#include <string>

#include "module_harness.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

// The four computed jumps: each takes a case's address from a table whose
// address a ROM word holds, and its cases.
struct Switch {
    // The address of the literal that holds the table's address, not of the table itself. It is
    // also the key between the two sides of the check: a jump_case fact carries this address after
    // "rom_word:", and the fact check uses it to find the switch.
    uint32_t rom_word;
    // Sized for the largest switch, the dispatcher with twelve cases. A switch with five leaves
    // the last seven slots zero, so loops must stop at count and not at the array's end, or a fact
    // at address 0 would pass as a known case.
    uint32_t cases[12];
    size_t count;
};
// The counts add up to 12 + 5 + 5 + 5 = 27, which is the jump_case number in fact_counts; a case
// added or dropped here has to change that number too. The dispatcher's cases lie 8 bytes apart,
// from 0x080D65DC to 0x080D65DC + 11 * 8 = 0x080D6634. In the palette switch the ROM word stands
// between the second and the third case, so the cases of one switch need not be one unbroken run
// of code.
const Switch kSwitches[] = {
    {0x080D665C,  // effect dispatcher: one effect routine per effect number
     {0x080D65DC, 0x080D65E4, 0x080D65EC, 0x080D65F4, 0x080D65FC, 0x080D6604, 0x080D660C, 0x080D6614,
      0x080D661C, 0x080D6624, 0x080D662C, 0x080D6634},
     12},
    {0x080DBD7C, {0x080DBD54, 0x080DBD58, 0x080DBD84, 0x080DBD88, 0x080DBD8C}, 5},  // palette switch
    {0x080DCEE8, {0x080DCDC0, 0x080DCDDC, 0x080DCDF4, 0x080DCE26, 0x080DCE74}, 5},  // growth cases
    {0x080DE554, {0x080DE4C4, 0x080DE4D8, 0x080DE4DE, 0x080DE4F2, 0x080DE506}, 5},  // focus cases
};
// Used twice: shape_sites writes the jump's opcode here, and the text expectation for the same
// address looks for the dispatch generated from it.
constexpr uint32_t kFocusJump = 0x080DE4AC;  // mov pc, r3 of the focus switch

// Branches that run on into another module's fragment: (site, target).
struct CrossBranch {
    // The site lies inside this module, the target outside it: below 0x080D4010 for the two
    // branches into battle_turn, at or past 0x080DF006 for the two into summon_vfx.
    uint32_t site, target;
    const char* module;
    const char* symbol;
    // True for the bne sites, where the generated text must also test the condition; false for the
    // plain b sites, which branch whenever they are reached.
    bool conditional;
};
// Each entry stands for one direct_call fact, so the length of this table must agree with the 4 in
// fact_counts. The symbol has to be the exact name of the fragment that begins at the target,
// since the fact check looks the manifest row up by name and then compares module and address.
const CrossBranch kCrossBranches[] = {
    {0x080D405E, 0x080D3E70, "battle_turn", "gf_battle_turn_indirect_bx_branch_index_select", false},
    {0x080D40A4, 0x080D3DB8, "battle_turn", "gf_battle_turn_indirect_bx_branch_index_read", false},
    {0x080DEFF8, 0x080DF014, "summon_vfx", "gf_summon_vfx_indirect_bx_branch_entry_begin", true},
    {0x080DEFFE, 0x080DF006, "summon_vfx", "gf_summon_vfx_indirect_bx_branch_entry_init", true},
};

// The column height reduction: subs r6, #64; cmp r6, #184; bgt back.
constexpr uint32_t kIdleHead = 0x080D6DF6, kIdleBranch = 0x080D6DFA;
// Condition GT with the offset byte 0xFC, which is -4 halfwords or -8 bytes. Thumb counts from the
// branch's address plus 4, so from 0x080D6DFA the target is 0x080D6DFE - 8 = 0x080D6DF6, the
// loop's head. Moving the head or the branch on its own calls for a new offset byte.
constexpr uint16_t kBgtBack = 0xDCFC;

// Loops whose back edge stays inside one fragment: (head, backward branch).
constexpr std::pair<uint32_t, uint32_t> kKeptLoops[] = {
    {0x080D77E6, 0x080D77FA}, {0x080D7958, 0x080D796A}, {0x080D7D44, 0x080D7D5A}, {0x080D8324, 0x080D832E},
    {0x080D863E, 0x080D8646}, {0x080DA26A, 0x080DA278}, {0x080DB722, 0x080DB73E}, {0x080DBDDC, 0x080DBDE4},
    {0x080DC524, 0x080DC532}, {0x080DD392, 0x080DD39C},
};

// Takes the ROM word's address out of a jump_case fact whose value is "rom_word:" followed by a
// hex word. The checks are EXPECT and not ASSERT because an ASSERT returns without a value and so
// compiles only in functions returning void.
uint32_t rom_word_of(const SiteFact& f) {
    // Starting from zero gives a value that fails to parse a harmless meaning if the parser leaves
    // it alone: no entry of kSwitches has the ROM word 0, so the caller's lookup then fails as
    // well.
    uint32_t v = 0;
    const std::string prefix = "rom_word:";
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test that does not scan the rest of the string.
    EXPECT_EQ(f.value.rfind(prefix, 0), 0u) << f.value;
    EXPECT_TRUE(parse_hex_word(f.value.substr(prefix.size()), &v)) << f.value;
    return v;
}

// Writes real opcodes at the addresses that the facts and the text expectations name, so that the
// generator meets the expected instruction there. Where a range is filled or a table copied first,
// the special instruction goes in afterwards and replaces what was laid down.
void shape_sites(const ShapedImage& img) {
    // The routine begun in battle_turn goes back into it by plain branches.
    img.put16(0x080D405C, 0xD000);  // beq 0x080D4060
    // An unconditional branch; the beq before it has offset 0 and lands at its own address plus 4,
    // so it hops over just this halfword. That gives the fragment two ways on: into battle_turn
    // when the flags say not equal, and on to the row at 0x080D4060 when they say equal.
    img.put16(0x080D405E, thumb_b(0x080D405E, 0x080D3E70));
    // The same pair of instructions again: 0x080D40A2 + 4 = 0x080D40A6, which is also a listed
    // row, while the branch that is skipped leads back into battle_turn.
    img.put16(0x080D40A2, 0xD000);  // beq 0x080D40A6
    img.put16(0x080D40A4, thumb_b(0x080D40A4, 0x080D3DB8));
    // The pass head of the effect at 0x080DEA70: variant test, frame test,
    // sound request, each way on into summon_vfx.
    const uint16_t kPassHead[] = {0x4640, 0x2806, 0, 0x981E, 0x2804, 0, 0x2088};
    // Seven halfwords from 0x080DEFF4 to 0x080DF000. The zeros at index 2 and index 5 keep room
    // for the two bne instructions, at 0x080DEFF4 + 4 = 0x080DEFF8 and 0x080DEFF4 + 10 =
    // 0x080DEFFE. The branches have to be written after this loop, which would otherwise overwrite
    // them with zero.
    for (uint32_t k = 0; k < 7; ++k) img.put16(0x080DEFF4 + 2 * k, kPassHead[k]);
    img.put16(0x080DEFF8, thumb_bne(0x080DEFF8, 0x080DF014));
    // Not equal jumps over the three halfwords at 0x080DF000, 0x080DF002 and 0x080DF004, that is
    // the argument load and the two halves of the call, and arrives at 0x080DF006, the same
    // address the call returns to.
    img.put16(0x080DEFFE, thumb_bne(0x080DEFFE, 0x080DF006));
    // A Thumb BL takes two halfwords, here 0x080DF002 and 0x080DF004, so its return point
    // 0x080DF006 is exactly the module's end address. The text expectation for this call is set on
    // the second half, 0x080DF004.
    put_bl(img, 0x080DF002, 0x080F9010);
    // The idle-marked height reduction.
    img.put16(kIdleHead, 0x3E40);
    // The immediate 0xB8 is 184, the bound that the bgt after it tests. Going down in steps of 64,
    // a height of 320 becomes 256 and goes round again, then becomes 192 and goes round again,
    // then 128, which ends the loop.
    img.put16(kIdleHead + 2, 0x2EB8);
    img.put16(kIdleBranch, kBgtBack);
    // The focus switch: its fragment runs up to the mov pc, r3.
    put_fill(img, 0x080DE48E, kFocusJump);
    // The opcode of mov pc, r3. It is written after the fill, so it stands at this address
    // whatever the fill put there.
    img.put16(kFocusJump, 0x469F);
    // The dispatcher's epilogue, its literal pool (the table's ROM word) behind it.
    img.put16(0x080D664C, 0xBC20);  // pop {r5}
    img.put16(0x080D664E, 0xBC01);  // pop {r0}
    // The return address was popped into r0, so the routine leaves by a register branch. The code
    // ends here, at 0x080D6650, and the ROM word at 0x080D665C stays clear of it as data, which
    // the fact check relies on when it demands that no row begins at that word.
    img.put16(0x080D6650, 0x4700);  // bx r0
    // Loops kept inside their fragments: fill up to a bne back to the head.
    for (const auto& [head, branch] : kKeptLoops) put_loop(img, head, branch);
}

// Builds the module's whole set of expectations once, on the first call, and hands out the same
// object from then on. The order of the sections inside matters little, but their numbers depend
// on one another: rows per segment, row positions, routines and listed rows describe the same
// partition from different sides.
const ModuleData& module_data() {
    // The inner s is a separate local that hides the static one while the lambda runs; it becomes
    // the static's value on return. A reference to the static stays valid for the rest of the run.
    static const ModuleData s = [] {
        ModuleData s;
        s.module = "battle_vfx";
        // The sum of the seven numbered segments: 362 + 424 + 407 + 363 + 317 + 286 + 368 = 2527.
        // The last two entries of the segment list cut the same ground at 0x080DD0C4 instead, and
        // 516 + 455 = 971 equals 317 + 286 + 368, so they must not be added to the total.
        s.total_rows = 2527;
        // Every row is Thumb.
        s.segments = {
            {"battle_vfx segment 1", {{0x080D4010, 0x080D59B0}}, 362, 0},
            {"battle_vfx segment 2", {{0x080D59B0, 0x080D765C}}, 424, 0},
            {"battle_vfx segment 3", {{0x080D765C, 0x080D91DC}}, 407, 0},
            {"battle_vfx segment 4", {{0x080D91DC, 0x080DAB74}}, 363, 0},
            {"battle_vfx segment 5", {{0x080DAB74, 0x080DC1EC}}, 317, 0},
            {"battle_vfx segment 6", {{0x080DC1EC, 0x080DD77C}}, 286, 0},
            {"battle_vfx segment 7", {{0x080DD77C, 0x080DF006}}, 368, 0},
            {"battle_vfx segments 5 and 6 up to 0x080DD0BA", {{0x080DAB74, 0x080DD0C4}}, 516, 0},
            {"battle_vfx segments 6 and 7 from 0x080DD0C4", {{0x080DD0C4, 0x080DF006}}, 455, 0},
        };
        // One stretch from the first segment's start to the last one's end. The end address is
        // exclusive, as it is for the segments, where one segment's end is the next one's start.
        s.row_stretches = {{0x080D4010, 0x080DF006}};
        // Positions count from 0 in address order, so they follow from the segment counts: segment
        // 1 has 362 rows, which puts its last at 361 and the first of segment 2 at 362. In the
        // same way 362 + 424 + 407 = 1193 is the first row of segment 4, and 1556 + 516 = 2072 is
        // the row at 0x080DD0C4. A row added or removed early in the module shifts the later
        // positions.
        s.row_positions = {{0, 0x080D4010},    {64, 0x080D44B0},   {128, 0x080D496E},  {192, 0x080D4ECE},
                           {256, 0x080D52F4},  {361, 0x080D598C},  {362, 0x080D59B0},  {785, 0x080D7622},
                           {1193, 0x080D91DC}, {1555, 0x080DAB22}, {2072, 0x080DD0C4}, {-1, 0x080DEFF4}};
        // Start, exclusive end and number of rows per routine. The entries may overlap and need
        // not cover the module: the effect at 0x080D91DC is counted whole with 140 rows and again
        // in three parts, 51 + 47 + 42, and the one at 0x080DC968 has 112 rows, of which 87 lie
        // before 0x080DD0C4 and 25 after. The end can lie well past the last row's start, because
        // the last fragment and any data behind it belong to the range.
        s.routines = {
            {"end of the routine begun in battle_turn", 0x080D4010, 0x080D40EC, 13, 0},
            {"sine gradient", 0x080D40EC, 0x080D41A4, 12, 0},
            {"effect routine 0x080D41A4", 0x080D41A4, 0x080D45EC, 53, 0},
            {"wrappers of 0x080D4604", 0x080D45EC, 0x080D4604, 4, 0},
            {"effect routine 0x080D4604", 0x080D4604, 0x080D4CE8, 83, 0},
            {"effect routine 0x080D4CE8", 0x080D4CE8, 0x080D5258, 72, 0},
            {"wrappers of 0x080D52C8", 0x080D5258, 0x080D52C8, 18, 0},
            {"effect routine 0x080D52C8", 0x080D52C8, 0x080D59B0, 107, 0},
            {"paced halfword step", 0x080D6504, 0x080D655C, 5, 0},
            {"call-count delay", 0x080D655C, 0x080D6578, 4, 0},
            {"effect dispatcher", 0x080D6578, 0x080D6660, 31, 0},
            {"table effect dispatcher", 0x080D6660, 0x080D66CC, 9, 0},
            {"effect 0x080D6970, column block", 0x080D6D52, 0x080D6EEE, 17, 0},
            {"particle burst effect 0x080D82B0", 0x080D82B0, 0x080D85D0, 41, 0},
            {"object creation, empty routine, register-block reload", 0x080DBB24, 0x080DBBDC, 8, 0},
            {"effect 0x080DC968", 0x080DC968, 0x080DD2AC, 112, 0},
            {"effect 0x080DC968 up to 0x080DD0C4", 0x080DC968, 0x080DD0C4, 87, 0},
            {"effect 0x080DEA70, second stretch", 0x080DECAC, 0x080DF006, 57, 0},
            {"effect routine 0x080D59B0", 0x080D59B0, 0x080D5C48, 35, 0},
            {"effect routine 0x080D5C48", 0x080D5C48, 0x080D5E54, 25, 0},
            {"effect routine 0x080D765C", 0x080D765C, 0x080D82A8, 168, 0},
            {"effect routine 0x080D85D0", 0x080D85D0, 0x080D8906, 44, 0},
            {"effect routine 0x080D89AC", 0x080D89AC, 0x080D9162, 126, 0},
            {"effect routine 0x080D91DC", 0x080D91DC, 0x080D9AA2, 140, 0},
            {"effect routine 0x080D91DC: entry and set-up", 0x080D91DC, 0x080D9464, 51, 0},
            {"effect routine 0x080D91DC: frame loop, first half", 0x080D9464, 0x080D97BA, 47, 0},
            {"effect routine 0x080D91DC: second half and ending", 0x080D97BA, 0x080D9AA2, 42, 0},
            {"entry variants of 0x080D9AE8", 0x080D9AB8, 0x080D9AE8, 8, 0},
            {"effect routine 0x080D9AE8: entry and set-up", 0x080D9AE8, 0x080D9CFC, 30, 0},
            {"effect routine 0x080D9AE8: frame loop and ending", 0x080D9CFC, 0x080D9FAA, 38, 0},
            {"effect routine 0x080D9FC8", 0x080D9FC8, 0x080DA226, 32, 0},
            {"routine 0x080DA24C", 0x080DA24C, 0x080DA2AC, 7, 0},
            {"effect routine 0x080DA2AC", 0x080DA2AC, 0x080DA69C, 47, 0},
            {"effect routine 0x080DA6CC", 0x080DA6CC, 0x080DAB34, 61, 0},
            {"orbit-and-burst effect 0x080DAB74", 0x080DAB74, 0x080DB23C, 84, 0},
            {"particle-stream effect 0x080DBC30", 0x080DBC30, 0x080DC1D8, 86, 0},
            {"rotating particle-cloud effect 0x080DC1EC", 0x080DC1EC, 0x080DC42A, 42, 0},
            {"effect 0x080DC968, final phase and exit", 0x080DD0C4, 0x080DD27C, 25, 0},
        };
        // Exact row starts for chosen stretches, where the lists above give only numbers. Each
        // list must agree with the count of its routine: the first has 13 addresses for the 13
        // rows before 0x080D40EC. A row that moves by one halfword leaves every count as it was
        // and shows up only here.
        s.listed_rows = {
            // the end of the routine begun in battle_turn
            {0x080D4010, 0x080D4026, 0x080D4038, 0x080D4046, 0x080D4060, 0x080D4072, 0x080D4076, 0x080D4084,
             0x080D40A6, 0x080D40AC, 0x080D40B2, 0x080D40B8, 0x080D40BC},
            // the sine gradient
            {0x080D40EC, 0x080D4106, 0x080D4114, 0x080D4120, 0x080D4130, 0x080D4150, 0x080D4156, 0x080D415C,
             0x080D4162, 0x080D4168, 0x080D416E, 0x080D418C},
            // the effect routine at 0x080D41A4
            {0x080D41A4, 0x080D41D0, 0x080D41E4, 0x080D41F8, 0x080D420E, 0x080D4224, 0x080D4230, 0x080D423E,
             0x080D424C, 0x080D4258, 0x080D4282, 0x080D42A8, 0x080D42B0, 0x080D42D8, 0x080D42E8, 0x080D42EC,
             0x080D42EE, 0x080D42FA, 0x080D4306, 0x080D4314, 0x080D4322, 0x080D432C, 0x080D4336, 0x080D436A,
             0x080D4372, 0x080D43A8, 0x080D43BE, 0x080D43C8, 0x080D43D0, 0x080D43FA, 0x080D440A, 0x080D441A,
             0x080D443A, 0x080D444A, 0x080D445E, 0x080D4478, 0x080D4482, 0x080D4494, 0x080D44A2, 0x080D44B0,
             0x080D44B6, 0x080D44CC, 0x080D452C, 0x080D4548, 0x080D457A, 0x080D4590, 0x080D4594, 0x080D45A4,
             0x080D45B6, 0x080D45BC, 0x080D45C2, 0x080D45C8, 0x080D45CC},
            // the two wrappers of 0x080D4604
            {0x080D45EC, 0x080D45F4, 0x080D45F8, 0x080D4600},
            // the effect routine at 0x080D4604
            {0x080D4604, 0x080D4638, 0x080D4642, 0x080D464E, 0x080D4660, 0x080D4666, 0x080D4672, 0x080D4680,
             0x080D4682, 0x080D4698, 0x080D46B0, 0x080D46CC, 0x080D46D6, 0x080D46E2, 0x080D46EE, 0x080D46FC,
             0x080D46FE, 0x080D470A, 0x080D4718, 0x080D4736, 0x080D473A, 0x080D4746, 0x080D474E, 0x080D475A,
             0x080D4766, 0x080D47A8, 0x080D47D0, 0x080D47DC, 0x080D4804, 0x080D481A, 0x080D4828, 0x080D4836,
             0x080D4846, 0x080D486A, 0x080D4894, 0x080D48B0, 0x080D48D0, 0x080D48DC, 0x080D4900, 0x080D4906,
             0x080D4908, 0x080D4926, 0x080D4938, 0x080D493A, 0x080D4946, 0x080D4952, 0x080D496E, 0x080D4972,
             0x080D4986, 0x080D498E, 0x080D49CE, 0x080D4A18, 0x080D4A46, 0x080D4A5C, 0x080D4A90, 0x080D4AB0,
             0x080D4ABC, 0x080D4ADC, 0x080D4ADE, 0x080D4AE6, 0x080D4AEA, 0x080D4AF8, 0x080D4B0E, 0x080D4B2A,
             0x080D4B5A, 0x080D4B78, 0x080D4B92, 0x080D4BC8, 0x080D4BCA, 0x080D4BE4, 0x080D4BFA, 0x080D4C16,
             0x080D4C20, 0x080D4C32, 0x080D4C5C, 0x080D4C64, 0x080D4C68, 0x080D4C76, 0x080D4C9C, 0x080D4CA2,
             0x080D4CA8, 0x080D4CAE, 0x080D4CB2},
            // the effect routine at 0x080D4CE8
            {0x080D4CE8, 0x080D4D14, 0x080D4D26, 0x080D4D32, 0x080D4D40, 0x080D4D4E, 0x080D4D70, 0x080D4D72,
             0x080D4D7C, 0x080D4D8A, 0x080D4D9A, 0x080D4DB2, 0x080D4DCA, 0x080D4DE4, 0x080D4DF2, 0x080D4DF6,
             0x080D4E20, 0x080D4E48, 0x080D4E4C, 0x080D4E6E, 0x080D4E72, 0x080D4E74, 0x080D4E80, 0x080D4E84,
             0x080D4E8E, 0x080D4E96, 0x080D4EAC, 0x080D4ECE, 0x080D4ED6, 0x080D4EF8, 0x080D4EFA, 0x080D4F16,
             0x080D4F40, 0x080D4F58, 0x080D4F78, 0x080D4F8E, 0x080D4F90, 0x080D4FAE, 0x080D4FC6, 0x080D4FD8,
             0x080D4FE0, 0x080D4FEA, 0x080D4FF2, 0x080D5014, 0x080D5024, 0x080D5042, 0x080D5094, 0x080D5098,
             0x080D50A6, 0x080D50B4, 0x080D50B6, 0x080D50DE, 0x080D50F0, 0x080D50FA, 0x080D5108, 0x080D512E,
             0x080D5134, 0x080D515A, 0x080D516A, 0x080D517A, 0x080D518E, 0x080D51A6, 0x080D51AE, 0x080D51DC,
             0x080D51F2, 0x080D51F6, 0x080D5204, 0x080D5210, 0x080D5216, 0x080D521C, 0x080D5222, 0x080D5226},
            // the eight wrappers of 0x080D52C8
            {0x080D5258, 0x080D5266, 0x080D5268, 0x080D526E, 0x080D5274, 0x080D527C, 0x080D5280, 0x080D5288,
             0x080D528C, 0x080D5294, 0x080D5298, 0x080D52A0, 0x080D52A4, 0x080D52AC, 0x080D52B0, 0x080D52B8,
             0x080D52BC, 0x080D52C4},
            // the effect routine at 0x080D52C8
            {0x080D52C8, 0x080D52F4, 0x080D5300, 0x080D530A, 0x080D5314, 0x080D531E, 0x080D5328, 0x080D5332,
             0x080D5340, 0x080D5356, 0x080D535A, 0x080D5364, 0x080D536C, 0x080D536E, 0x080D5372, 0x080D5380,
             0x080D5392, 0x080D53A8, 0x080D53B0, 0x080D53C6, 0x080D53CA, 0x080D53D6, 0x080D53E2, 0x080D53EA,
             0x080D53EE, 0x080D53FA, 0x080D5406, 0x080D540C, 0x080D5436, 0x080D5444, 0x080D5450, 0x080D5466,
             0x080D5482, 0x080D5488, 0x080D5494, 0x080D5498, 0x080D54C2, 0x080D54D0, 0x080D54E0, 0x080D5538,
             0x080D5546, 0x080D5558, 0x080D555E, 0x080D5588, 0x080D55A6, 0x080D55B4, 0x080D55E4, 0x080D55F2,
             0x080D55F6, 0x080D5602, 0x080D560E, 0x080D5630, 0x080D5646, 0x080D5660, 0x080D568A, 0x080D5690,
             0x080D569A, 0x080D56A8, 0x080D56C0, 0x080D56CC, 0x080D56D4, 0x080D56EC, 0x080D56F6, 0x080D56FE,
             0x080D5708, 0x080D570E, 0x080D571A, 0x080D5728, 0x080D5734, 0x080D5758, 0x080D5762, 0x080D576A,
             0x080D5772, 0x080D577E, 0x080D578E, 0x080D57B0, 0x080D57B2, 0x080D57D6, 0x080D57D8, 0x080D57F8,
             0x080D57FA, 0x080D5828, 0x080D583A, 0x080D5844, 0x080D5852, 0x080D5860, 0x080D5866, 0x080D5870,
             0x080D588C, 0x080D58BC, 0x080D58C0, 0x080D58CE, 0x080D58DC, 0x080D58E6, 0x080D58F4, 0x080D58FA,
             0x080D5900, 0x080D5914, 0x080D592A, 0x080D594A, 0x080D5952, 0x080D5956, 0x080D5964, 0x080D5972,
             0x080D5978, 0x080D5988, 0x080D598C},
            // the effect dispatcher
            {0x080D6578, 0x080D6584, 0x080D658C, 0x080D6596, 0x080D65DC, 0x080D65E2, 0x080D65E4, 0x080D65EA,
             0x080D65EC, 0x080D65F2, 0x080D65F4, 0x080D65FA, 0x080D65FC, 0x080D6602, 0x080D6604, 0x080D660A,
             0x080D660C, 0x080D6612, 0x080D6614, 0x080D661A, 0x080D661C, 0x080D6622, 0x080D6624, 0x080D662A,
             0x080D662C, 0x080D6632, 0x080D6634, 0x080D663A, 0x080D6640, 0x080D6646, 0x080D664C},
            // the partition of battle_vfx segment 3, every fragment of its seventeen functions
            {0x080D765C, 0x080D7690, 0x080D7694, 0x080D76B8, 0x080D76C6, 0x080D76F0, 0x080D76FC, 0x080D7708,
             0x080D7718, 0x080D772C, 0x080D773E, 0x080D7744, 0x080D774E, 0x080D775A, 0x080D77B4, 0x080D77B8,
             0x080D77C4, 0x080D77E6, 0x080D7802, 0x080D7814, 0x080D7828, 0x080D782E, 0x080D7848, 0x080D7860,
             0x080D787C, 0x080D7888, 0x080D7894, 0x080D789E, 0x080D78A8, 0x080D78B4, 0x080D78C4, 0x080D78D2,
             0x080D78EE, 0x080D78FE, 0x080D7906, 0x080D7934, 0x080D793A, 0x080D7958, 0x080D796C, 0x080D7984,
             0x080D7990, 0x080D79C0, 0x080D79D6, 0x080D79EC, 0x080D7A2C, 0x080D7A3A, 0x080D7A40, 0x080D7A58,
             0x080D7A64, 0x080D7A70, 0x080D7A7C, 0x080D7A88, 0x080D7A94, 0x080D7A98, 0x080D7AA8, 0x080D7AAC,
             0x080D7AB8, 0x080D7AC4, 0x080D7AD0, 0x080D7ADE, 0x080D7AF2, 0x080D7B00, 0x080D7B04, 0x080D7B0A,
             0x080D7B14, 0x080D7B20, 0x080D7B2E, 0x080D7B3C, 0x080D7B50, 0x080D7B5E, 0x080D7B62, 0x080D7B70,
             0x080D7B7C, 0x080D7B8A, 0x080D7B98, 0x080D7BAC, 0x080D7BBA, 0x080D7BCE, 0x080D7C08, 0x080D7C0E,
             0x080D7C34, 0x080D7C4C, 0x080D7C58, 0x080D7C60, 0x080D7C6C, 0x080D7C7C, 0x080D7C8A, 0x080D7C96,
             0x080D7CA4, 0x080D7CAA, 0x080D7CB2, 0x080D7CC4, 0x080D7CF6, 0x080D7D16, 0x080D7D22, 0x080D7D28,
             0x080D7D44, 0x080D7D5C, 0x080D7D64, 0x080D7D7C, 0x080D7DA4, 0x080D7DBA, 0x080D7DC8, 0x080D7DD8,
             0x080D7DF8, 0x080D7DFE, 0x080D7E08, 0x080D7E0E, 0x080D7E1C, 0x080D7E28, 0x080D7E38, 0x080D7E3C,
             0x080D7E4C, 0x080D7E5A, 0x080D7EA0, 0x080D7EAE, 0x080D7ECC, 0x080D7ED0, 0x080D7EDA, 0x080D7F08,
             0x080D7F18, 0x080D7F28, 0x080D7F42, 0x080D7F5A, 0x080D7F66, 0x080D7F8E, 0x080D7FA2, 0x080D7FAA,
             0x080D7FD2, 0x080D7FD8, 0x080D7FEC, 0x080D8008, 0x080D8016, 0x080D803E, 0x080D8050, 0x080D8062,
             0x080D8072, 0x080D8096, 0x080D80A2, 0x080D80BC, 0x080D80D0, 0x080D80DA, 0x080D80E0, 0x080D80EC,
             0x080D810A, 0x080D812A, 0x080D8138, 0x080D8144, 0x080D8158, 0x080D8172, 0x080D8186, 0x080D8196,
             0x080D81A8, 0x080D81CC, 0x080D81CE, 0x080D81E0, 0x080D81EA, 0x080D81FC, 0x080D8208, 0x080D8218,
             0x080D8258, 0x080D8260, 0x080D8270, 0x080D8280, 0x080D8286, 0x080D828C, 0x080D8292, 0x080D8296,
             0x080D82B0, 0x080D82E2, 0x080D82EE, 0x080D82F4, 0x080D8302, 0x080D8312, 0x080D8324, 0x080D8334,
             0x080D833E, 0x080D8362, 0x080D8370, 0x080D837C, 0x080D8396, 0x080D83A8, 0x080D83AC, 0x080D83B6,
             0x080D83C2, 0x080D83D8, 0x080D83EC, 0x080D83FC, 0x080D8436, 0x080D8454, 0x080D8472, 0x080D8474,
             0x080D8480, 0x080D8492, 0x080D849C, 0x080D84B6, 0x080D84C2, 0x080D84D0, 0x080D8500, 0x080D8514,
             0x080D852E, 0x080D853A, 0x080D854E, 0x080D8552, 0x080D8562, 0x080D8578, 0x080D857E, 0x080D8584,
             0x080D8588, 0x080D85D0, 0x080D8608, 0x080D8616, 0x080D861E, 0x080D8620, 0x080D8624, 0x080D8632,
             0x080D863E, 0x080D8662, 0x080D8670, 0x080D867C, 0x080D868C, 0x080D869E, 0x080D86AC, 0x080D86BA,
             0x080D86F0, 0x080D8700, 0x080D8724, 0x080D872A, 0x080D8746, 0x080D874C, 0x080D8758, 0x080D8764,
             0x080D8778, 0x080D877C, 0x080D8784, 0x080D879E, 0x080D87C0, 0x080D87C2, 0x080D87D0, 0x080D87F2,
             0x080D8802, 0x080D8810, 0x080D8834, 0x080D883E, 0x080D8890, 0x080D8898, 0x080D88B8, 0x080D88BC,
             0x080D88CA, 0x080D88E4, 0x080D88EA, 0x080D88F0, 0x080D88F4, 0x080D8948, 0x080D8950, 0x080D8954,
             0x080D895C, 0x080D8960, 0x080D8968, 0x080D896C, 0x080D897A, 0x080D897C, 0x080D8982, 0x080D8988,
             0x080D8990, 0x080D8994, 0x080D899C, 0x080D89A0, 0x080D89A8, 0x080D89AC, 0x080D89E0, 0x080D8A00,
             0x080D8A12, 0x080D8A14, 0x080D8A26, 0x080D8A32, 0x080D8A4C, 0x080D8A78, 0x080D8A7C, 0x080D8A88,
             0x080D8A94, 0x080D8AA6, 0x080D8AB8, 0x080D8ABC, 0x080D8AC6, 0x080D8AC8, 0x080D8ACC, 0x080D8ADC,
             0x080D8AEC, 0x080D8AF0, 0x080D8AFA, 0x080D8AFC, 0x080D8B00, 0x080D8B12, 0x080D8B28, 0x080D8B32,
             0x080D8B3A, 0x080D8B3E, 0x080D8B4A, 0x080D8B58, 0x080D8B82, 0x080D8B90, 0x080D8B94, 0x080D8BA0,
             0x080D8BAC, 0x080D8BD6, 0x080D8BE2, 0x080D8BE6, 0x080D8BF0, 0x080D8BFA, 0x080D8C0C, 0x080D8C16,
             0x080D8C42, 0x080D8C50, 0x080D8C54, 0x080D8C60, 0x080D8C6C, 0x080D8C8E, 0x080D8C96, 0x080D8C9A,
             0x080D8CA6, 0x080D8CB2, 0x080D8CD2, 0x080D8CDA, 0x080D8CF4, 0x080D8CFC, 0x080D8D1A, 0x080D8D26,
             0x080D8D28, 0x080D8D3A, 0x080D8D4A, 0x080D8D56, 0x080D8D70, 0x080D8D8A, 0x080D8DA6, 0x080D8DC0,
             0x080D8E08, 0x080D8E0E, 0x080D8E2A, 0x080D8E44, 0x080D8E64, 0x080D8E80, 0x080D8E92, 0x080D8EAC,
             0x080D8EBA, 0x080D8EC6, 0x080D8ECE, 0x080D8EE4, 0x080D8EF2, 0x080D8F10, 0x080D8F16, 0x080D8F30,
             0x080D8F36, 0x080D8F38, 0x080D8F50, 0x080D8F52, 0x080D8F58, 0x080D8F5E, 0x080D8F60, 0x080D8F66,
             0x080D8F6C, 0x080D8F78, 0x080D8F84, 0x080D8F9A, 0x080D8F9E, 0x080D8FA6, 0x080D8FB0, 0x080D8FB6,
             0x080D8FDA, 0x080D8FEA, 0x080D8FF8, 0x080D8FFC, 0x080D9012, 0x080D901C, 0x080D9028, 0x080D9040,
             0x080D9044, 0x080D9052, 0x080D9078, 0x080D907A, 0x080D90A2, 0x080D90AC, 0x080D90B6, 0x080D90C4,
             0x080D90D2, 0x080D90D6, 0x080D90E4, 0x080D9110, 0x080D9114, 0x080D9124, 0x080D913A, 0x080D9140,
             0x080D9146, 0x080D914C, 0x080D9150, 0x080D9194, 0x080D919C, 0x080D91A0, 0x080D91A8, 0x080D91AC,
             0x080D91B4, 0x080D91B8, 0x080D91C0, 0x080D91C4, 0x080D91CC, 0x080D91D0, 0x080D91D8},
            // object creation, the empty routine and the register-block reload
            {0x080DBB24, 0x080DBB50, 0x080DBB56, 0x080DBB6A, 0x080DBB78, 0x080DBB80, 0x080DBB98, 0x080DBB9C},
            // the falling-piece effect up to 0x080DD0C4
            {0x080DC968, 0x080DC9AA, 0x080DC9B8, 0x080DC9DE, 0x080DC9E6, 0x080DCA08, 0x080DCA0E, 0x080DCA1A,
             0x080DCA26, 0x080DCA2C, 0x080DCA38, 0x080DCA44, 0x080DCA4A, 0x080DCA5C, 0x080DCA6A, 0x080DCA84,
             0x080DCA8E, 0x080DCAB2, 0x080DCAC0, 0x080DCB34, 0x080DCB38, 0x080DCB3E, 0x080DCB48, 0x080DCB76,
             0x080DCB7A, 0x080DCB86, 0x080DCB8A, 0x080DCB92, 0x080DCB96, 0x080DCB9E, 0x080DCBA2, 0x080DCBAA,
             0x080DCBB0, 0x080DCBF4, 0x080DCC14, 0x080DCC3E, 0x080DCC58, 0x080DCC76, 0x080DCC8E, 0x080DCCA4,
             0x080DCCC2, 0x080DCCDE, 0x080DCCE2, 0x080DCCF2, 0x080DCD1A, 0x080DCD5E, 0x080DCD7A, 0x080DCD8E,
             0x080DCD9A, 0x080DCDA4, 0x080DCDC0, 0x080DCDDA, 0x080DCDDC, 0x080DCDF4, 0x080DCE10, 0x080DCE26,
             0x080DCE42, 0x080DCE5E, 0x080DCE74, 0x080DCE90, 0x080DCEAA, 0x080DCEBC, 0x080DCEC4, 0x080DCF08,
             0x080DCF28, 0x080DCF34, 0x080DCF42, 0x080DCF7A, 0x080DCF88, 0x080DCF94, 0x080DCFA2, 0x080DCFBA,
             0x080DCFC0, 0x080DCFD2, 0x080DCFDA, 0x080DCFE0, 0x080DD002, 0x080DD010, 0x080DD018, 0x080DD058,
             0x080DD068, 0x080DD06C, 0x080DD08C, 0x080DD090, 0x080DD09C, 0x080DD0A4, 0x080DD0BA},
            // the effect at 0x080DEA70, second stretch
            {0x080DECAC, 0x080DECB8, 0x080DECC2, 0x080DECC6, 0x080DECD4, 0x080DECD6, 0x080DECE6, 0x080DECEE,
             0x080DED1A, 0x080DED2C, 0x080DED38, 0x080DED46, 0x080DED52, 0x080DED60, 0x080DED6E, 0x080DED88,
             0x080DED96, 0x080DEDA8, 0x080DEDB4, 0x080DEDC0, 0x080DEDCA, 0x080DEDD4, 0x080DEDE0, 0x080DEDEA,
             0x080DEDF4, 0x080DEDFC, 0x080DEE08, 0x080DEE14, 0x080DEE1A, 0x080DEE1C, 0x080DEE2C, 0x080DEE38,
             0x080DEE4E, 0x080DEE58, 0x080DEE70, 0x080DEE7A, 0x080DEE8A, 0x080DEE94, 0x080DEEAC, 0x080DEEBE,
             0x080DEEC4, 0x080DEECE, 0x080DEEE6, 0x080DEEEA, 0x080DEEFA, 0x080DEF00, 0x080DEF04, 0x080DEF06,
             0x080DEF12, 0x080DEF28, 0x080DEF48, 0x080DEF54, 0x080DEFBC, 0x080DEFD4, 0x080DEFE4, 0x080DEFEA,
             0x080DEFF4},
        };
        // Pairs a row's address with the exact symbol expected for it. Many of these are the
        // boundary rows used above, such as 0x080D59B0, where segment 2 begins, and 0x080DD0C4,
        // where the segments are cut a second time.
        s.names = {
            {0x080D4010, true, "gf_battle_vfx_indirect_bx_branch_entry_init"},
            {0x080D44B0, true, "gf_battle_vfx_indirect_bx_branch_prologue_init"},
            {0x080D496E, true, "gf_battle_vfx_indirect_bx_branch_epilogue_init"},
            {0x080D4ECE, true, "gf_battle_vfx_indirect_bx_branch_dispatch_init"},
            {0x080D59B0, true, "gf_battle_vfx_indirect_bx_branch_step_reset"},
            {0x080D6504, true, "gf_battle_vfx_indirect_bx_branch_stage_read"},
            {0x080D654A, true, "gf_battle_vfx_indirect_bx_branch_stage_expand"},
            {0x080D655C, true, "gf_battle_vfx_indirect_bx_branch_stage_resolve"},
            {0x080D6570, true, "gf_battle_vfx_indirect_bx_branch_stage_find"},
            {0x080D6578, true, "gf_battle_vfx_indirect_bx_branch_stage_select"},
            {0x080D664C, true, "gf_battle_vfx_indirect_bx_branch_stage_finish"},
            {0x080D6660, true, "gf_battle_vfx_indirect_bx_branch_stage_complete"},
            {0x080D66B2, true, "gf_battle_vfx_indirect_bx_branch_stage_fallback"},
            {0x080D6D52, true, "gf_battle_vfx_indirect_bx_branch_frame_scale"},
            {0x080D6EE0, true, "gf_battle_vfx_indirect_bx_branch_frame_refresh"},
            {0x080D7622, true, "gf_battle_vfx_indirect_bx_branch_block_pick"},
            {0x080D91DC, true, "gf_battle_vfx_indirect_bx_branch_table_rebuild"},
            {0x080DAB22, true, "gf_battle_vfx_indirect_bx_branch_layer_test"},
            {0x080DBB24, true, "gf_battle_vfx_indirect_bx_branch_sprite_commit"},
            {0x080DBB98, true, "gf_battle_vfx_indirect_bx_branch_sprite_clear"},
            {0x080DBB9C, true, "gf_battle_vfx_indirect_bx_branch_sprite_purge"},
            {0x080DC968, true, "gf_battle_vfx_indirect_bx_branch_source_setup"},
            {0x080DD0C4, true, "gf_battle_vfx_indirect_bx_branch_vector_scale"},
            {0x080DE2F8, true, "gf_battle_vfx_indirect_bx_branch_offset_shadow"},
            {0x080DE48E, true, "gf_battle_vfx_indirect_bx_branch_stride_clamp"},
            {0x080DECAC, true, "gf_battle_vfx_indirect_bx_branch_flags_flush"},
            {0x080DEFEA, true, "gf_battle_vfx_indirect_bx_branch_mask_combine"},
            {0x080DEFF4, true, "gf_battle_vfx_indirect_bx_branch_mask_accum"},
        };
        s.hand_named = 0;

        // Each number follows from a table above: 4 direct_call facts from kCrossBranches, 1
        // idle_backedge from the height reduction and 27 jump_case facts from kSwitches. The fact
        // check looks at one fact at a time and cannot notice one that is absent; these counts do.
        s.fact_counts = {{"direct_call", 4}, {"idle_backedge", 1}, {"jump_case", 27}};
        // Receives one fact and its context, and branches on the kind of fact. What is neither a
        // jump_case nor a direct_call falls to the last branch and must be the idle back edge, so
        // a new kind of fact fails there until it gets a branch of its own.
        s.fact_check = [](const SiteFact& f, const FactContext& c) {
            EXPECT_TRUE(f.thumb);
            if (f.fact == "jump_case") {
                // A case of the switch whose ROM word names its table: a
                // literal of the module, no row of its own.
                const uint32_t w = rom_word_of(f);
                // Both the ROM word and the case must match the same switch. A case address that
                // belongs to another switch leaves this false, which is why the address is not
                // looked up in one common list.
                bool known = false;
                for (const Switch& sw : kSwitches) {
                    if (sw.rom_word != w) continue;
                    for (size_t k = 0; k < sw.count; ++k) known |= sw.cases[k] == f.pc;
                }
                EXPECT_TRUE(known) << f.value;
                // Thumb code loads a literal from a word-aligned address, so a ROM word with
                // either of its two low bits set could not be the one the switch reads.
                EXPECT_EQ(w & 3u, 0u);
                EXPECT_EQ(row_at(c.rows, w, true), nullptr) << "the word is data";
            } else if (f.fact == "direct_call") {
                // Each names the other module's fragment its branch enters.
                const CrossBranch* b = nullptr;
                // Walks the whole table and keeps the match; the sites are distinct, so at most
                // one entry can set the pointer.
                for (const CrossBranch& x : kCrossBranches) b = x.site == f.pc ? &x : b;
                // ASSERT, not EXPECT, because the pointer is dereferenced right below. It leaves
                // the lambda at once, which is allowed since the lambda returns nothing.
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(f.value, b->symbol);
                bool found = false;
                // The fact holds only a name, so the row is searched for by symbol among the
                // manifest's rows. Each row with that name is compared, so a second row with the
                // same symbol but another module or address fails too.
                for (const ManifestRow& r : c.m.game) {
                    if (r.symbol != f.value) continue;
                    found = true;
                    EXPECT_EQ(r.module, b->module);
                    EXPECT_EQ(r.pc, b->target);
                    EXPECT_TRUE(r.thumb);
                }
                // Without this, a symbol that no row carries would pass, since the loop would then
                // compare nothing.
                EXPECT_TRUE(found) << f.value;
            } else {
                // The height reduction's back edge, in its head's fragment.
                EXPECT_EQ(f.pc, kIdleBranch);
                // The row that holds the branch must begin at the loop's head. Were the fragment
                // cut between the head and the branch, the back edge would leave its fragment and
                // could not become the plain goto that the text expectation asks for.
                EXPECT_EQ(c.owner->pc, kIdleHead);
            }
        };
        s.ready_rows = 2527;
        // The draw routines are built at run time in work slots the
        // allocator places: no code of the module is copied to a fixed RAM
        // address.
        s.code_copies = 0;

        // The opcodes written there and the expectations below name the same addresses, so a site
        // changed in one place has to change in the other.
        s.shape_sites = shape_sites;
        // Without the other modules translated the branches into them
        // dispatch; the routines' own build calls the fragments by name.
        for (const CrossBranch& b : kCrossBranches) {
            // The target is written into the expected text as an unsigned hex constant, so this
            // also proves where the branch goes, not just that it dispatches.
            std::vector<std::string> has = {"TARNWICK_TAIL_DISPATCH(" + hex(b.target) + "u);"};
            // Condition code 1 is NE in the ARM encoding, which fits the two bne sites, the only
            // entries marked conditional.
            if (b.conditional) has.push_back("arm_cond_passes(0x1u)");
            s.text.push_back({TextExpect::Site, b.site, true, nullptr, has});
        }
        // The idle edge stays in its fragment with the marker.
        s.text.push_back({TextExpect::Site,
                          kIdleBranch,
                          true,
                          nullptr,
                          {"runtime_trace_event(RUNTIME_TRACE_BRANCH, 0x080D6DFAu, 0x080D6DF6u, 0u, 0u);",
                           "runtime_idle_backedge(0x080D6DF6u);", "goto L_080D6DF6;"}});
        // Agrees with the single idle_backedge fact: of all the loops shaped here, only the height
        // reduction carries the marker.
        s.idle_calls = 1;
        // The other loops inside one fragment are plain: a branch event and
        // a goto, no idle marker.
        for (const auto& [head, branch] : kKeptLoops) {
            // The finished text is "goto L_" with eight hex digits and a semicolon, 16 characters
            // and the terminating zero, so 32 bytes leave room to spare.
            char go[32];
            std::snprintf(go, sizeof go, "goto L_%08X;", head);
            // The last list holds text that must not appear. The goto alone would be found in an
            // idle-marked loop too, so the absence of the marker is what tells the two kinds
            // apart.
            s.text.push_back({TextExpect::Site, branch, true, nullptr, {go}, {"runtime_idle_backedge"}});
        }
        // The focus switch dispatches on the loaded word and ends its
        // fragment there.
        s.text.push_back({TextExpect::Site, kFocusJump, true, nullptr, {"TARNWICK_TAIL_DISPATCH("}});
        // The pass head's sound request is a call whose return point is
        // summon_vfx's fragment.
        s.text.push_back(
            {TextExpect::Site, 0x080DF004, true, nullptr, {"runtime_call_push_return(0x080DF006u);"}});

        // Each entry damages one site in a copy of the bytes and names the complaint expected in
        // return, either as a full message or, where that string is empty, as pieces such as the
        // module, the kind of fact and the address.
        s.misfits = {
            {"a case missing from its table",
             [](std::vector<uint8_t>& rom) {
                 // The bytes are indexed from the start of the ROM, which is mapped at 0x08000000,
                 // so the ROM word at 0x080D665C sits at index 0x000D665C.
                 const uint32_t a = 0x080D665C - 0x08000000u;
                 // Puts the table's address together from four bytes, lowest first, as the ROM
                 // stores its words. Reading it from the image keeps this entry independent of
                 // where the synthetic image places the table.
                 const uint32_t table = uint32_t(rom[a]) | (uint32_t(rom[a + 1]) << 8) |
                                        (uint32_t(rom[a + 2]) << 16) | (uint32_t(rom[a + 3]) << 24);
                 // Fills all twelve slots with one case, 0x080D65E4 with bit 0 set to mark Thumb
                 // code. The first case, 0x080D65DC, then appears nowhere in the table, and it is
                 // the address the expected message names. The table's address goes to put32
                 // unreduced, just as the other entries hand put16 full ROM addresses.
                 for (uint32_t k = 0; k < 12; ++k) put32(rom, table + 4 * k, 0x080D65E5);
             },
             -1,
             "",
             {"battle_vfx", "jump_case", "0x080D65DC", "0x080D665C"}},
            {"a branch into battle_turn that goes elsewhere",
             [](std::vector<uint8_t>& rom) { put16(rom, 0x080D405E, thumb_b(0x080D405E, 0x080D3E72)); }, 1,
             "facts of battle_vfx: direct_call at 0x080D405E: expected a Thumb BL or B to "
             "gf_battle_turn_indirect_bx_branch_index_select at 0x080D3E70 in ROM, found one to 0x080D3E72"},
            {"the height reduction without its branch",
             [](std::vector<uint8_t>& rom) { put16(rom, kIdleBranch, 0x46C0); },
             1,
             "",
             {"battle_vfx", "idle_backedge", "0x080D6DFA"}},
        };
        return s;
    }();
    return s;
}

}  // namespace

QM_MODULE_TESTS(BattleVfx, module_data())
