// Module battle_cam in the project's manifest: its rows per segment and per
// routine, its per-site facts against its rows, and the whole module
// generated and compiled from a synthetic image in the module's shape, run by
// the module harness (module_harness.h).
#include <cstdio>
#include <string>

#include "module_harness.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

// The delta image decoder's dispatch subroutine (ARM): the field index, then
// a load into pc from the working jump table right behind the word that
// follows it; the handler table as linked comes next.
constexpr uint32_t kDispatch = 0x080B520C;
constexpr uint32_t kDispatchJump = 0x080B5210;
constexpr uint32_t kWorkingTable = 0x080B5218;
constexpr uint32_t kLinkedTable = 0x080B5238;
// The seven code handlers in table order; the 2-bit code takes two entries.
constexpr uint32_t kHandlers[] = {0x080B5258, 0x080B5274, 0x080B529C, 0x080B52C4,
                                  0x080B52EC, 0x080B5314, 0x080B5344};
constexpr uint32_t kHandlerTable[8] = {0x080B5258, 0x080B5274, 0x080B52C4, 0x080B5314,
                                       0x080B5258, 0x080B529C, 0x080B52EC, 0x080B5344};
// The repeat handler and its refill tail.
constexpr uint32_t kRepeat = 0x080B5258;
constexpr uint32_t kRepeatReturn = 0x080B5260;
constexpr uint32_t kRepeatRefill = 0x080B5264;

// The fixed call through boot's r3 veneer: a BL, then the saved lr popped
// into r1 and a BX of it.
constexpr uint32_t kFixedCall = 0x080B63B0;
constexpr uint32_t kFixedCallReturn = 0x080B63BE;
constexpr uint32_t kBootR3Veneer = 0x080072F0;

// The graphic lookup's six-way kind switch (a MOV to pc in front of its
// 24-byte table) and its five case bodies.
constexpr uint32_t kKindJump = 0x080B6EEE;
constexpr const char* kKindTable = "rom_word:0x080B6F2C";
constexpr uint32_t kKindCases[] = {0x080B6F08, 0x080B6F0C, 0x080B6F10, 0x080B6F14, 0x080B6F18};

// The command phase's nine case bodies, reached through the command-kind
// table that a ROM word names.
constexpr const char* kCommandTable = "rom_word:0x080B9D2C";
constexpr uint32_t kCommandCases[] = {0x080B9C28, 0x080B9C34, 0x080B9C40, 0x080B9C4C, 0x080B9C58,
                                      0x080B9C5E, 0x080B9C6A, 0x080B9C76, 0x080B9C84};

// The switches of the module: each a MOV to pc through a table that a ROM
// word names, and the case blocks that the table reaches.
struct Switch {
    uint32_t jump;
    const char* table;
    std::vector<uint32_t> cases;
};
const Switch kSwitches[] = {
    // The display set-up's two switches on the kind byte: the fixed graphic
    // reference of kinds 0-5, and the scale of kinds 18-157 (140 entries; the
    // 560 bytes between the jump and the first case body hold no code).
    {0x080B6FC6,
     "rom_word:0x080B7314",
     {0x080B6FE0, 0x080B6FE4, 0x080B6FE8, 0x080B6FEC, 0x080B6FF0}},
    {0x080B701A,
     "rom_word:0x080B7324",
     {0x080B724C, 0x080B7250, 0x080B7254, 0x080B7258, 0x080B725C, 0x080B7262, 0x080B7266, 0x080B726A,
      0x080B7270, 0x080B7274, 0x080B727A, 0x080B7280, 0x080B7286, 0x080B728C, 0x080B7292, 0x080B7298,
      0x080B729E, 0x080B72A4, 0x080B72AA, 0x080B72AE, 0x080B72B2, 0x080B72B6, 0x080B72BC, 0x080B72C2,
      0x080B72C6, 0x080B72CA, 0x080B72D0, 0x080B72D4, 0x080B72D8, 0x080B72DC, 0x080B72E0, 0x080B72E4,
      0x080B72E8, 0x080B72EC, 0x080B72F0, 0x080B72F6, 0x080B72FA, 0x080B7300, 0x080B7304, 0x080B730A,
      0x080B734C}},
    // The target choice's two tests and the battle command list runner.
    {0x080BAF80,
     "rom_word:0x080BB2D8",
     {0x080BB088, 0x080BB0AC, 0x080BB0C2, 0x080BB0DC, 0x080BB0FA, 0x080BB114, 0x080BB132, 0x080BB142,
      0x080BB146, 0x080BB198, 0x080BB1AC, 0x080BB222, 0x080BB28A, 0x080BB290, 0x080BB29C, 0x080BB2AC,
      0x080BB2B2, 0x080BB2BA, 0x080BB2C8}},
    {0x080BB32C, "rom_word:0x080BB584", {0x080BB358, 0x080BB35E, 0x080BB364, 0x080BB376}},
    {0x080BB960,
     "rom_word:0x080BBAAC",
     {0x080BB99C, 0x080BB9AA, 0x080BB9B6, 0x080BB9C4, 0x080BB9D2, 0x080BB9DE, 0x080BB9F0, 0x080BB9FA,
      0x080BBA12, 0x080BBA22, 0x080BBA42, 0x080BBA62, 0x080BBA70}},
    // The effect routine's class switch, the effect id switch of its
    // first-gauge reduction and its effect kind switch (the table inline
    // behind the jump).
    {0x080BBEC8,
     "rom_word:0x080BC1DC",
     {0x080BBF00, 0x080BC084, 0x080BC150, 0x080BC20C, 0x080BC2BA, 0x080BC49A, 0x080BC51E}},
    {0x080BC30A, "rom_word:0x080BC5A4", {0x080BC364, 0x080BC36A, 0x080BC370, 0x080BC376}},
    {0x080BC6AE,
     "rom_word:0x080BC9A8",
     {0x080BC7BC, 0x080BC884, 0x080BC926, 0x080BC9DC, 0x080BCA2A, 0x080BCA5C, 0x080BCA8E, 0x080BCAD8,
      0x080BCB22, 0x080BCB68, 0x080BCBB2, 0x080BCBFC, 0x080BCC42, 0x080BCC8C, 0x080BCCD6, 0x080BCCF4,
      0x080BCD16, 0x080BCD38, 0x080BCD8C, 0x080BCDDE, 0x080BCE30, 0x080BCE84, 0x080BCED8, 0x080BCEF4,
      0x080BCF10, 0x080BCF20, 0x080BCF32, 0x080BCF42, 0x080BCF50, 0x080BCF5C, 0x080BCF7E, 0x080BCFA4,
      0x080BCFE0, 0x080BCFF4, 0x080BD006, 0x080BD068, 0x080BD128, 0x080BD180, 0x080BD1FA, 0x080BD20A,
      0x080BD23E, 0x080BD24E, 0x080BD274, 0x080BD282, 0x080BD29C, 0x080BD2B6}},
    // The action choice's slot choice by selection mode (table inline from
    // 0x080BD4A0).
    {0x080BD49E,
     "rom_word:0x080BD67C",
     {0x080BD4BC, 0x080BD4C4, 0x080BD4CC, 0x080BD4DA, 0x080BD504, 0x080BD530}},
    // The battle command stepper's command dispatch: fifteen words free
    // behind the jump.
    {0x080BD95E,
     "rom_word:0x080BDBC8",
     {0x080BD99C, 0x080BD9A8, 0x080BD9B6, 0x080BD9C4, 0x080BD9D2, 0x080BD9DE, 0x080BD9F0, 0x080BD9FA,
      0x080BDA16, 0x080BDA30, 0x080BDA36, 0x080BDA42, 0x080BDA82, 0x080BDB02, 0x080BDB10}},
};

// The BLs of the effect routine that serve as long branches to its effect
// tail or its message join: they push their return address like any call,
// and nothing returns there (the routine's own return discards it).
constexpr uint32_t kEffectTail = 0x080BD2C0;
constexpr uint32_t kMessageJoin = 0x080BD236;
struct LongBranch {
    uint32_t bl;
    uint32_t target;
};
constexpr LongBranch kLongBranches[] = {
    {0x080BC68C, kEffectTail},  {0x080BC696, kEffectTail},  {0x080BC6A4, kEffectTail},
    {0x080BC880, kEffectTail},  {0x080BC90A, kEffectTail},  {0x080BC96E, kEffectTail},
    {0x080BCA06, kEffectTail},  {0x080BC922, kMessageJoin}, {0x080BCA58, kMessageJoin},
    {0x080BCA8A, kMessageJoin},
};

// Routines whose address is a ROM word, called with the return address in
// r12 (mov r12, pc; bx rN), and the register each call branches through.
struct RegisterCall {
    uint32_t pc;
    const char* callee;
    uint16_t bx;
};
constexpr uint16_t kBxR3 = 0x4718, kBxR5 = 0x4728;
const RegisterCall kRegisterCalls[] = {
    {0x080B7C64, "rom_word:0x080B7DC4", kBxR3}, {0x080B7CA0, "rom_word:0x080B7DC4", kBxR3},
    {0x080B7CD4, "rom_word:0x080B7DC4", kBxR3}, {0x080B7F58, "rom_word:0x080B7F6C", kBxR3},
    {0x080B81FC, "rom_word:0x080B8220", kBxR3}, {0x080B848C, "rom_word:0x080B84BC", kBxR5},
    {0x080B84A0, "rom_word:0x080B84BC", kBxR5}, {0x080B84EC, "rom_word:0x080B852C", kBxR5},
    {0x080B8514, "rom_word:0x080B852C", kBxR5},
};

uint32_t thumb_bl(uint32_t from, uint32_t to) {
    const uint32_t off = to - (from + 4);
    return (0xF000u | ((off >> 12) & 0x7FFu)) | (0xF800u | ((off >> 1) & 0x7FFu)) << 16;
}

// Fill a Thumb row with everyday instructions up to a site.
void fill_up_to(const ShapedImage& img, uint32_t site) {
    const uint32_t head = owner_of(img.rows, site - 2, true)->pc;
    for (uint32_t pc = head; pc < site; pc += 2) img.put16(pc, kFillThumb[0]);
}

void shape_sites(const ShapedImage& img) {
    // and r12, r3, #7; ldr pc, [pc, r12, lsl #2]; a word never run; the
    // working table and the linked table, both with the handlers.
    img.put32(kDispatch, 0xE203C007u);
    img.put32(kDispatchJump, 0xE79FF10Cu);
    img.put32(kDispatchJump + 4, 0);
    for (uint32_t k = 0; k < 8; ++k) {
        img.put32(kWorkingTable + 4 * k, kHandlerTable[k]);
        img.put32(kLinkedTable + 4 * k, kHandlerTable[k]);
    }
    // The repeat handler: mov r3, r3, lsr #2; subs r2, r2, #2; movpl pc, lr;
    // then the refill: ldrh r12, [r0], #2; add r2, r2, #16;
    // orr r3, r3, r12, lsl r2; mov pc, lr.
    img.put32(kRepeat, 0xE1A03123u);
    img.put32(kRepeat + 4, 0xE2522002u);
    img.put32(kRepeatReturn, 0x51A0F00Eu);
    img.put32(kRepeatRefill, 0xE0D0C0B2u);
    img.put32(kRepeatRefill + 4, 0xE2822010u);
    img.put32(kRepeatRefill + 8, 0xE183321Cu);
    img.put32(kRepeatRefill + 12, 0xE1A0F00Eu);
    // push {lr}; ldr r3, =routine; movs r1, #16; ldr r0, =argument;
    // bl veneer; pop {r1}; bx r1.
    img.put16(kFixedCall, 0xB500);
    img.put16(kFixedCall + 2, 0x4B03);
    img.put16(kFixedCall + 4, 0x2110);
    img.put16(kFixedCall + 6, 0x4803);
    img.put32(kFixedCall + 8, thumb_bl(kFixedCall + 8, kBootR3Veneer));
    img.put16(kFixedCall + 12, 0xBC02);
    img.put16(kFixedCallReturn, 0x4708);
    // mov pc, r0 (the register is this image's choice).
    fill_up_to(img, kKindJump);
    img.put16(kKindJump, 0x4687);
    for (const Switch& sw : kSwitches) {
        fill_up_to(img, sw.jump);
        img.put16(sw.jump, 0x469F);  // mov pc, r3
    }
    for (const LongBranch& b : kLongBranches) {
        fill_up_to(img, b.bl);
        img.put32(b.bl, thumb_bl(b.bl, b.target));
    }
    for (const RegisterCall& c : kRegisterCalls) {
        fill_up_to(img, c.pc);
        img.put16(c.pc, 0x46FC);  // mov r12, pc
        img.put16(c.pc + 2, c.bx);
    }
}

const ModuleData& module_data() {
    static const ModuleData s = [] {
        ModuleData s;
        s.module = "battle_cam";
        s.total_rows = 2685;
        // Segment 1 of battle_cam: the segment head, its 39 entry thunks and 30 routines,
        // the ARM block of the delta decoder among them.
        s.segments = {
            {"battle_cam segment 1", {{0x080B5000, 0x080B6AD0}}, 521, 20},
            {"entry thunks", {{0x080B5000, 0x080B5138}}, 39, 0},
            {"delta decoder and its handlers", {{0x080B5138, 0x080B5368}}, 20, 20},
            {"battle_cam segment 2", {{0x080B6AE0, 0x080B88D0}}, 527, 0},
            {"battle_cam segment 3", {{0x080B88D0, 0x080BA2C0}}, 505, 0},
            {"battle_cam segment 4", {{0x080BA2C0, 0x080BBB0C}}, 457, 0},
            {"battle_cam segment 5", {{0x080BBB0C, 0x080BD898}}, 546, 0},
            {"battle_cam segment 6", {{0x080BD898, 0x080BE02C}}, 129, 0},
        };
        s.row_positions = {{0, 0x080B5000},   {38, 0x080B5130},  {39, 0x080B5138},
                           {520, 0x080B6AC4}, {521, 0x080B6AE0}, {-1, 0x080BDFEC}};
        s.routines = {
            {"delta image decoder", 0x080B5138, 0x080B5214, 6, 6},
            {"repeat handler", 0x080B5258, 0x080B5274, 2, 2},
            {"step-up handler, 4 bits", 0x080B5274, 0x080B529C, 2, 2},
            {"step-down handler, 4 bits", 0x080B529C, 0x080B52C4, 2, 2},
            {"step-up handler, 6 bits", 0x080B52C4, 0x080B52EC, 2, 2},
            {"step-down handler, 6 bits", 0x080B52EC, 0x080B5314, 2, 2},
            {"signed step handler, 8 bits", 0x080B5314, 0x080B5344, 2, 2},
            {"literal handler, 10 bits", 0x080B5344, 0x080B5368, 2, 2},
            {"party preset loader", 0x080B5368, 0x080B5530, 33, 0},
            {"message test screen", 0x080B5534, 0x080B56B4, 35, 0},
            {"battle test driver", 0x080B56E0, 0x080B584E, 41, 0},
            {"battle camera step", 0x080B5864, 0x080B594A, 14, 0},
            {"enemy appearance messages", 0x080B595C, 0x080B59F8, 20, 0},
            {"battle line-up lists", 0x080B5A0C, 0x080B5ACC, 10, 0},
            {"preset store and call", 0x080B5AD4, 0x080B5AF0, 2, 0},
            {"halfword clear routine", 0x080B5B08, 0x080B5B10, 1, 0},
            {"empty battle hook", 0x080B5B14, 0x080B5B16, 1, 0},
            {"party battle-byte reset", 0x080B5B18, 0x080B5BFE, 7, 0},
            {"timed-entry reconciliation", 0x080B5C08, 0x080B5D3A, 19, 0},
            {"requirement mask update", 0x080B5D3C, 0x080B5E0E, 12, 0},
            {"empty routine beside the link receive", 0x080B5E10, 0x080B5E12, 1, 0},
            {"link receive routine", 0x080B5E14, 0x080B5F06, 24, 0},
            {"link party send", 0x080B5F0C, 0x080B6062, 28, 0},
            {"short name formatter", 0x080B606C, 0x080B609E, 3, 0},
            {"link handshake wait", 0x080B60A0, 0x080B6146, 8, 0},
            {"five-stage link handshake", 0x080B6148, 0x080B6378, 26, 0},
            {"party-id map builder", 0x080B6378, 0x080B63AC, 4, 0},
            {"fixed call through the r3 veneer", 0x080B63B0, 0x080B63C0, 2, 0},
            {"scene routine", 0x080B63C8, 0x080B6A46, 162, 0},
            {"party line-up", 0x080B6A60, 0x080B6AD0, 9, 0},
            {"key search", 0x080B6E7C, 0x080B6EB4, 4, 0},
            {"graphic lookup", 0x080B6EB4, 0x080B6F44, 11, 0},
            {"top point", 0x080B845C, 0x080B84C0, 8, 0},
            {"fixed-height top point", 0x080B84C0, 0x080B8530, 11, 0},
            {"command phase of one actor", 0x080B9B30, 0x080B9D04, 45, 0},
            {"target choice", 0x080BAE40, 0x080BB588, 121, 0},
            {"combatant flash", 0x080BABDC, 0x080BAC6C, 15, 0},
            {"class join and effect kind switch", 0x080BC666, 0x080BC7BC, 7, 0},
            // The routines of 62-66 with the fragment lists their Parts give.
            {"status flag collector", 0x080B78E4, 0x080B7994, 11, 0},
            {"display state", 0x080B7AAC, 0x080B7B30, 9, 0},
            {"graphics slot allocation", 0x080B6D30, 0x080B6E30, 15, 0},
            {"combatant display set-up", 0x080B6F44, 0x080B7410, 70, 0},
            {"combatant set-up routine", 0x080B7B6C, 0x080B7DD0, 42, 0},
            {"camera set-up", 0x080B7ED8, 0x080B7F20, 7, 0},
            {"entity projection", 0x080B7F20, 0x080B7F70, 6, 0},
            {"view reset", 0x080B7F9C, 0x080B8000, 6, 0},
            {"turn order", 0x080B8574, 0x080B86EC, 20, 0},
            {"turn sequence", 0x080B874C, 0x080B87FC, 21, 0},
            {"party retreat", 0x080B8824, 0x080B8884, 11, 0},
            {"actor announcement", 0x080B8888, 0x080B88CC, 8, 0},
            {"side-wide action sequence", 0x080B88D0, 0x080B8B48, 52, 0},
            {"approach-and-act sequence", 0x080B8B48, 0x080B8C1C, 24, 0},
            {"command execution in four phases", 0x080B8C1C, 0x080B8DB8, 34, 0},
            {"damage routine", 0x080B8DB8, 0x080B8EC4, 26, 0},
            {"knock-out routine", 0x080B8EC4, 0x080B8F08, 7, 0},
            {"turn command collection sequence", 0x080B9934, 0x080B9A44, 25, 0},
            {"escape command", 0x080B9DC4, 0x080B9EC0, 22, 0},
            {"command execution with screen transition", 0x080B9EC0, 0x080BA27C, 72, 0},
            {"per-target command list execution", 0x080BA27C, 0x080BA2C0, 9, 0},
            {"approach-and-return command executor", 0x080BA2C0, 0x080BA584, 51, 0},
            {"approach-and-return executor with mode flag", 0x080BA584, 0x080BA6AC, 31, 0},
            {"command executor with colour scaling", 0x080BA6AC, 0x080BA918, 46, 0},
            {"part object marking", 0x080BA918, 0x080BA978, 6, 0},
            {"action command executor", 0x080BA978, 0x080BABDC, 54, 0},
            {"member-list removal", 0x080BAC6C, 0x080BACE8, 12, 0},
            {"part display update with release", 0x080BACE8, 0x080BAD7C, 17, 0},
            {"random target position", 0x080BAD7C, 0x080BAE40, 10, 0},
            {"unit status reset", 0x080BB588, 0x080BB65C, 6, 0},
            {"window wait with animated marker", 0x080BB65C, 0x080BB7C0, 19, 0},
            {"window wait with a marker at a given position", 0x080BB7C0, 0x080BB8D8, 16, 0},
            {"removal when out", 0x080BB8E8, 0x080BB928, 8, 0},
            {"battle command list runner", 0x080BB938, 0x080BBABC, 37, 0},
            {"code set test", 0x080BBAE8, 0x080BBB0C, 5, 0},
            {"effect id test", 0x080BD3C8, 0x080BD3E4, 4, 0},
            {"weighted random index", 0x080BD3E4, 0x080BD424, 4, 0},
            {"action choice routine", 0x080BD424, 0x080BD7A4, 62, 0},
            {"triple write and call", 0x080BD7A4, 0x080BD7DC, 2, 0},
            {"stepper start", 0x080BD7DC, 0x080BD808, 2, 0},
            {"battle phase starter", 0x080BD808, 0x080BD850, 2, 0},
            {"table-driven routine call", 0x080BD850, 0x080BD898, 2, 0},
            {"battle command stepper", 0x080BD898, 0x080BDFEC, 128, 0},
            {"battle command list reset", 0x080BDFEC, 0x080BE02C, 1, 0},
        };
        s.listed_rows = {
            // the decoder and its handlers
            {0x080B5138, 0x080B5150, 0x080B517C, 0x080B5180, 0x080B5184, 0x080B520C, 0x080B5258,
             0x080B5264, 0x080B5274, 0x080B528C, 0x080B529C, 0x080B52B4, 0x080B52C4, 0x080B52DC,
             0x080B52EC, 0x080B5304, 0x080B5314, 0x080B5334, 0x080B5344, 0x080B5358},
            // the battle camera step
            {0x080B5864, 0x080B58A8, 0x080B58C2, 0x080B58C8, 0x080B58CA, 0x080B58E2, 0x080B58EE, 0x080B58FA,
             0x080B58FE, 0x080B5904, 0x080B590C, 0x080B5914, 0x080B5928, 0x080B5942},
            // the link handshake wait
            {0x080B60A0, 0x080B60E4, 0x080B6114, 0x080B6126, 0x080B612E, 0x080B6136, 0x080B613C, 0x080B613E},
            // the party line-up
            {0x080B6A60, 0x080B6A7A, 0x080B6A7E, 0x080B6A86, 0x080B6A98, 0x080B6AA4, 0x080B6AAA, 0x080B6ABC,
             0x080B6AC4},
        };
        s.names = {
            {0x080B5000, true, "gf_battle_cam_indirect_bx_branch_entry_init"},
            {0x080B5130, true, "gf_battle_cam_indirect_bx_branch_entry_flush"},
            {0x080B5138, false, "gf_battle_cam_indirect_bx_branch_entry_sync"},
            {0x080B5184, false, "gf_battle_cam_indirect_bx_branch_entry_clear"},
            {0x080B520C, false, "gf_battle_cam_indirect_bx_branch_entry_purge"},
            {0x080B5368, true, "gf_battle_cam_indirect_bx_branch_entry_shadow"},
            {0x080B539C, true, "gf_battle_cam_indirect_bx_branch_prologue_init"},
            {0x080B5534, true, "gf_battle_cam_indirect_bx_branch_prologue_merge"},
            {0x080B56E0, true, "gf_battle_cam_indirect_bx_branch_prologue_handoff"},
            {0x080B5864, true, "gf_battle_cam_indirect_bx_branch_epilogue_refresh"},
            {0x080B595C, true, "gf_battle_cam_indirect_bx_branch_epilogue_retry"},
            {0x080B5A0C, true, "gf_battle_cam_indirect_bx_branch_dispatch_unpack"},
            {0x080B5AD4, true, "gf_battle_cam_indirect_bx_branch_dispatch_verify"},
            {0x080B5B08, true, "gf_battle_cam_indirect_bx_branch_dispatch_clamp"},
            {0x080B5B14, true, "gf_battle_cam_indirect_bx_branch_dispatch_align"},
            {0x080B5B18, true, "gf_battle_cam_indirect_bx_branch_dispatch_scale"},
            {0x080B5C08, true, "gf_battle_cam_indirect_bx_branch_dispatch_update"},
            {0x080B5D3C, true, "gf_battle_cam_indirect_bx_branch_dispatch_exit"},
            {0x080B5E10, true, "gf_battle_cam_indirect_bx_branch_dispatch_release"},
            {0x080B5E14, true, "gf_battle_cam_indirect_bx_branch_dispatch_handoff"},
            {0x080B5F0C, true, "gf_battle_cam_indirect_bx_branch_handler_align"},
            {0x080B606C, true, "gf_battle_cam_indirect_bx_branch_handler_tail"},
            {0x080B60A0, true, "gf_battle_cam_indirect_bx_branch_handler_retry"},
            {0x080B6148, true, "gf_battle_cam_indirect_bx_branch_handler_release"},
            {0x080B6378, true, "gf_battle_cam_indirect_bx_branch_step_scale"},
            {0x080B63B0, true, "gf_battle_cam_indirect_bx_branch_step_merge"},
            {0x080B63C8, true, "gf_battle_cam_indirect_bx_branch_step_accum"},
            {0x080B6A60, true, "gf_battle_cam_indirect_bx_branch_stage_init"},
            {0x080B6AC4, true, "gf_battle_cam_indirect_bx_branch_stage_parse"},
            {0x080B6B0A, true, "gf_battle_cam_indirect_bx_branch_stage_resolve"},
            {0x080B6C08, true, "gf_battle_cam_indirect_bx_branch_stage_advance"},
            {0x080B6C90, true, "gf_battle_cam_indirect_bx_branch_stage_reset"},
            {0x080B6CB0, true, "gf_battle_cam_indirect_bx_branch_stage_close"},
            {0x080B6D68, true, "gf_battle_cam_indirect_bx_branch_stage_mirror"},
            {0x080B6E7C, true, "gf_battle_cam_indirect_bx_branch_phase_decode"},
            {0x080B6EB4, true, "gf_battle_cam_indirect_bx_branch_phase_lookup"},
            {0x080B6F08, true, "gf_battle_cam_indirect_bx_branch_phase_pick"},
            {0x080B6F1E, true, "gf_battle_cam_indirect_bx_branch_phase_align"},
            {0x080B6F44, true, "gf_battle_cam_indirect_bx_branch_phase_scale"},
            {0x080B7410, true, "gf_battle_cam_indirect_bx_branch_frame_accum"},
            {0x080B770C, true, "gf_battle_cam_indirect_bx_branch_cycle_unpack"},
            {0x080B7B30, true, "gf_battle_cam_indirect_bx_branch_block_align"},
            {0x080B7B6C, true, "gf_battle_cam_indirect_bx_branch_block_accum"},
            {0x080B7AAC, true, "gf_battle_cam_indirect_bx_branch_block_match"},
            {0x080B7EB4, true, "gf_battle_cam_indirect_bx_branch_node_advance"},
            {0x080B7F5C, true, "gf_battle_cam_indirect_bx_branch_node_close"},
            {0x080B8200, true, "gf_battle_cam_indirect_bx_branch_slot_filter"},
            {0x080B845C, true, "gf_battle_cam_indirect_bx_branch_slot_bind"},
            {0x080B8518, true, "gf_battle_cam_indirect_bx_branch_channel_match"},
            {0x080B88D0, true, "gf_battle_cam_indirect_bx_branch_stream_scale"},
            {0x080B9B30, true, "gf_battle_cam_indirect_bx_branch_cursor_retry"},
            {0x080B9C28, true, "gf_battle_cam_indirect_bx_branch_window_begin"},
            {0x080B9C84, true, "gf_battle_cam_indirect_bx_branch_window_filter"},
            {0x080B9D02, true, "gf_battle_cam_indirect_bx_branch_window_apply"},
            {0x080BA2B8, true, "gf_battle_cam_indirect_bx_branch_layer_select"},
            {0x080BA2C0, true, "gf_battle_cam_indirect_bx_branch_layer_pick"},
            {0x080BBB06, true, "gf_battle_cam_indirect_bx_branch_source_shift"},
            {0x080BBB0C, true, "gf_battle_cam_indirect_bx_branch_source_rotate"},
            {0x080BC7BC, true, "gf_battle_cam_indirect_bx_branch_bounds_release"},
            {0x080BC884, true, "gf_battle_cam_indirect_bx_branch_offset_lookup"},
            {0x080BD4BC, true, "gf_battle_cam_indirect_bx_branch_flags_bind"},
            {0x080BD99C, true, "gf_battle_cam_indirect_bx_branch_state_read"},
            {0x080BDB02, true, "gf_battle_cam_indirect_bx_branch_state_purge"},
            {0x080BDFEC, true, "gf_battle_cam_indirect_bx_branch_mode_bind"},
        };
        s.hand_named = 0;

        // The cases of every switch: the decoder's seven handlers (its
        // working jump table), the graphic lookup's five kind cases, the
        // display set-up's five fixed-reference and 41 scale cases, the
        // command phase's nine, the target choice's two tests and the command
        // list runner, the effect routine's class, effect id and effect kind
        // switches, the action choice's slot choice and the command stepper.
        // Nine calls of routines held in ROM words with the return address
        // in r12. No idle edge (every loop is a chain of fragments or a plain
        // loop inside one), no BX other than returns, the thunks' jumps and
        // those calls, no loop kept past an entry, no call into another
        // module's fragment by name, no data run as code, no other fragment
        // end.
        s.fact_counts = {{"jump_case", 181}, {"mov_r12_pc_call", 9}};
        s.facts_on_rows = {"jump_case"};
        s.fact_check = [](const SiteFact& f, const FactContext& c) {
            if (f.fact == "jump_case" && !f.thumb) {
                EXPECT_EQ(f.value, "0x080B5218");
                bool handler = false;
                for (uint32_t h : kHandlers) handler |= h == f.pc;
                EXPECT_TRUE(handler);
            } else if (f.fact == "jump_case") {
                bool body = false;
                for (uint32_t k : kKindCases) body |= k == f.pc && f.value == kKindTable;
                for (uint32_t k : kCommandCases) body |= k == f.pc && f.value == kCommandTable;
                for (const Switch& sw : kSwitches) {
                    for (uint32_t k : sw.cases) body |= k == f.pc && f.value == sw.table;
                }
                EXPECT_TRUE(body) << f.value;
            } else {
                EXPECT_TRUE(f.thumb);
                bool known = false;
                for (const RegisterCall& k : kRegisterCalls) known |= k.pc == f.pc && f.value == k.callee;
                EXPECT_TRUE(known) << f.value;
                // The callee continues after the BX, which starts a fragment.
                EXPECT_NE(row_at(c.rows, f.pc + 4, true), nullptr);
            }
        };
        s.ready_rows = 2685;
        // The decoder can run from a copy, but no copy to a fixed address is
        // known: a copy runs on the miss path.
        s.code_copies = 0;

        s.shape_sites = shape_sites;
        // The table jump dispatches and never runs into the word or the tables
        // behind it.
        s.text.push_back({TextExpect::Site, kDispatchJump, false, nullptr, {"TARNWICK_TAIL_DISPATCH"}});
        s.text.push_back(
            {TextExpect::Function, kDispatch, false, nullptr, {}, {"/* 080B5214", "/* 080B5218"}});
        // A handler returns to its BL site under PL, else runs on into its
        // refill, which ends in its own fragment with a return.
        s.text.push_back({TextExpect::Function, kRepeat, false, nullptr, {"/* 080B5260"}, {"/* 080B5264"}});
        s.text.push_back({TextExpect::Site, kRepeatReturn, false, nullptr, {"runtime_call_should_return"}});
        s.text.push_back(
            {TextExpect::Site, kRepeatRefill + 12, false, nullptr, {"runtime_call_should_return"}});
        // A thunk's bx r4 is a jump; the fixed call's BL into boot's veneer
        // pushes its return address and its pop-then-BX is a return.
        s.text.push_back({TextExpect::Site,
                          0x080B5002,
                          true,
                          nullptr,
                          {"TARNWICK_TAIL_DISPATCH_WITH_EXCHANGE"},
                          {"runtime_call_should_return"}});
        s.text.push_back(
            {TextExpect::Site, kFixedCall + 10, true, nullptr, {"runtime_call_push_return(0x080B63BCu);"}});
        s.text.push_back({TextExpect::Site, kFixedCallReturn, true, nullptr, {"runtime_call_should_return"}});
        // The kind switch dispatches and never runs into its table.
        s.text.push_back({TextExpect::Site, kKindJump, true, nullptr, {"TARNWICK_TAIL_DISPATCH("}});
        s.text.push_back({TextExpect::Function, kKindJump, true, nullptr, {}, {"/* 080B6EF0"}});
        for (const Switch& sw : kSwitches) {
            s.text.push_back({TextExpect::Site, sw.jump, true, nullptr, {"TARNWICK_TAIL_DISPATCH("}});
            s.text.push_back(
                {TextExpect::Function, sw.jump, true, nullptr, {}, {"/* " + hex(sw.jump + 2).substr(2)}});
        }
        for (const LongBranch& b : kLongBranches) {
            s.text.push_back({TextExpect::Site,
                              b.bl + 2,
                              true,
                              nullptr,
                              {"runtime_call_push_return(" + hex(b.bl + 4) + "u);"}});
        }
        s.idle_calls = 0;
        s.misfits = {
            {"the handlers missing from both tables",
             [](std::vector<uint8_t>& rom) {
                 for (uint32_t k = 0; k < 16; ++k) put32(rom, kWorkingTable + 4 * k, 0x080B5138);
             },
             7,
             "facts of battle_cam: jump_case at 0x080B5258 (ARM): expected the table at 0x080B5218 to hold "
             "the "
             "case in its first 1024 words, found it nowhere"},
            {"a register call whose BX is gone",
             [](std::vector<uint8_t>& rom) { put16(rom, 0x080B7CA2, 0x46C0); },
             1,
             "",
             {"facts of battle_cam: mov_r12_pc_call at 0x080B7CA0 (Thumb)", "expected MOV r12, pc then BX"}},
            {"a command case missing from its table",
             [](std::vector<uint8_t>& rom) {
                 // A table of its own in free ROM, the second body left out.
                 constexpr uint32_t kTable = 0x087F0000;
                 put32(rom, 0x080B9D2C, kTable);
                 for (uint32_t k = 0; k < 9; ++k)
                     put32(rom, kTable + 4 * k, (k == 1 ? kCommandCases[0] : kCommandCases[k]) | 1u);
             },
             1,
             "",
             {"facts of battle_cam: jump_case at 0x080B9C34 (Thumb)", "0x080B9D2C"}},
            {"a scale table without the body that stands apart from the others",
             [](std::vector<uint8_t>& rom) {
                 // A table of its own in free ROM: the 40 bodies from
                 // 0x080B724C on, the last one (0x080B734C) left out.
                 constexpr uint32_t kTable = 0x087F1000;
                 put32(rom, 0x080B7324, kTable);
                 for (uint32_t k = 0; k < 140; ++k) put32(rom, kTable + 4 * k, 0x080B730B);
                 uint32_t k = 0;
                 for (uint32_t pc = 0x080B724C; pc <= 0x080B730A; pc += 2) put32(rom, kTable + 4 * k++, pc | 1u);
             },
             1,
             "",
             {"facts of battle_cam: jump_case at 0x080B734C (Thumb)", "0x080B7324"}},
            {"a kind table that lies outside the ROM",
             [](std::vector<uint8_t>& rom) { put32(rom, 0x080B6F2C, 0x02000000); },
             5,
             "",
             {"facts of battle_cam: jump_case at 0x080B6F08 (Thumb)", "0x080B6F2C", "0x02000000"}},
        };
        return s;
    }();
    return s;
}

}  // namespace

QM_MODULE_TESTS(BattleCam, module_data())
