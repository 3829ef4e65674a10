// Instruction text, names and cycle tables.
#include <gtest/gtest.h>

#include "armv4t/instr.h"

using namespace armv4t;

namespace {

// Checks decoded instructions against their expected listing text, then the name and cycle
// lookups. The text test sends each word through the Thumb or ARM decoder and passes the result to
// format_ir, so a mistake in either stage shows up as a text mismatch. The other two tests call
// the lookups directly, some with enum values cast from plain numbers that must give a fallback.
// The tests share no state.
struct TextCase {
    uint32_t word;
    bool thumb;
    // Branch targets depend on this as well as the printed address. Thumb word 0xD105 at
    // 0x08000102 doubles its offset 5 to 10 and adds it to the address plus 4, giving 0x08000110.
    // ARM adds 8 instead, so 0x0A000000 at 0x08000000 gives 0x08000008.
    uint32_t addr;
    const char* text;
};

TEST(IrText, FormatsInstructions) {
    const TextCase cases[] = {
        {0xE0910102, false, 0x08000000, "08000000 A adds r0,r1,r2,lsl #2"},
        {0x4802, true, 0x08000102, "08000102 T ldr r0,[r15,#0x8]"},
        {0xE8BD8010, false, 0x08000000, "08000000 A ldm r13!,{r4,r15}"},
        {0xD105, true, 0x08000102, "08000102 T bne 0x08000110"},
        {0xE0810002, false, 0x08000000, "08000000 A add r0,r1,r2"},
        {0xE1A00001, false, 0x08000000, "08000000 A mov r0,r1"},
        {0xE1A00021, false, 0x08000000, "08000000 A mov r0,r1,lsr #0"},
        {0xE1A00061, false, 0x08000000, "08000000 A mov r0,r1,rrx"},
        {0xE1A00251, false, 0x08000000, "08000000 A mov r0,r1,asr r2"},
        {0xE5310004, false, 0x08000000, "08000000 A ldr r0,[r1,#-0x4]!"},
        {0xE4910004, false, 0x08000000, "08000000 A ldr r0,[r1],#0x4"},
        {0xE5910000, false, 0x08000000, "08000000 A ldr r0,[r1]"},
        {0xE7110002, false, 0x08000000, "08000000 A ldr r0,[r1,-r2]"},
        {0xE8900000, false, 0x08000000, "08000000 A ldm r0,{}"},
        {0xE8F08000, false, 0x08000000, "08000000 A ldm r0!^,{r15}"},
        {0xE3500004, false, 0x08000000, "08000000 A cmps r0,#0x4"},
        {0x0A000000, false, 0x08000000, "08000000 A beq 0x08000008"},
        {0xE12FFF1E, false, 0x08000000, "08000000 A bx r14"},
        {0xE0000291, false, 0x08000000, "08000000 A mul r0,r1,r2"},
        {0xE0203291, false, 0x08000000, "08000000 A mla r0,r1,r2,r3"},
        {0xEF000006, false, 0x08000000, "08000000 A swi #0x6"},
        {0xE14F0000, false, 0x08000000, "08000000 A mrs r0,spsr"},
        {0xE129F000, false, 0x08000000, "08000000 A msr cpsr_cf,r0"},
        {0xE328F20F, false, 0x08000000, "08000000 A msr cpsr_f,#0xf0000000"},
        {0xE1010092, false, 0x08000000, "08000000 A swp raw=0xe1010092"},
        {0xE0810392, false, 0x08000000, "08000000 A umull raw=0xe0810392"},
        {0xEE000000, false, 0x08000000, "08000000 A UND raw=0xee000000"},
        {0xF801, true, 0x08000000, "08000000 T bl.lo 0x00000000"},
        {0xF000, true, 0x08000000, "08000000 T bl.hi 0x08000004"},
    };
    for (const auto& c : cases) {
        Instr in = c.thumb ? ThumbDecoder::decode(static_cast<uint16_t>(c.word), c.addr)
                           : ArmDecoder::decode(c.word, c.addr);
        EXPECT_EQ(format_ir(in), c.text);
    }
}

TEST(IrText, NamesOutsideTheTables) {
    EXPECT_STREQ(ir_op_name(IrOp::UND), "UND");
    EXPECT_STREQ(ir_op_name(IrOp::MSR), "msr");
    EXPECT_STREQ(ir_op_name(static_cast<IrOp>(44)), "?");
    EXPECT_STREQ(ir_op_name(static_cast<IrOp>(0xFFFF)), "?");
    // An empty suffix for AL is what lets the unconditional rows above print plain mnemonics such
    // as mov.
    EXPECT_STREQ(cond_text(Cond::AL), "");
    EXPECT_STREQ(cond_text(Cond::NV), "nv");
    // 16 is the first value that does not fit the four-bit condition field.
    EXPECT_STREQ(cond_text(static_cast<Cond>(16)), "??");
}

TEST(IrText, CycleTables) {
    const std::pair<IrOp, int> base[] = {
        {IrOp::B, 3},     {IrOp::BL, 3},
        {IrOp::BX, 3},    {IrOp::BLX, 3},
        {IrOp::BL_LO, 3}, {IrOp::SWP, 3},
        {IrOp::SWPB, 3},  {IrOp::SWI, 3},
        {IrOp::LDR, 2},   {IrOp::LDRB, 2},
        {IrOp::LDRH, 2},  {IrOp::LDRSB, 2},
        {IrOp::LDRSH, 2}, {IrOp::LDM, 2},
        {IrOp::BL_HI, 1}, {IrOp::STR, 1},
        {IrOp::STM, 1},   {IrOp::MUL, 1},
        {IrOp::MRS, 1},   {IrOp::ADD, 1},
        {IrOp::UND, 1},   {static_cast<IrOp>(99), 1},
    };
    for (auto [op, c] : base) EXPECT_EQ(instr_cycle_base(op), c) << ir_op_name(op);

    struct MulCase {
        uint32_t v;
        // Signed operands end early on leading ones as well as leading zeros. 0xFFFFFF00 therefore
        // costs 1 extra cycle when signed, since its top 24 bits are all ones, but 4 when
        // unsigned.
        bool is_signed;
        uint32_t extra;
    };
    const MulCase mul[] = {
        {0xFFFFFF00, true, 1},  {0xFFFFFF00, false, 4}, {0x00FF0000, true, 3},  {0x00FF0000, false, 3},
        {0x000000FF, false, 1}, {0x00000100, false, 2}, {0x0000FFFF, false, 2}, {0x00010000, false, 3},
        {0xFFFF8000, true, 2},  {0xFF800000, true, 3},  {0x80000000, true, 4},  {0, true, 1},
    };
    // The 5 is a base that the extra cycles are added to, so 0x00000100 unsigned must return 7.
    for (const auto& m : mul) EXPECT_EQ(mul_wait_cycles(m.v, m.is_signed, 5), 5 + m.extra) << std::hex << m.v;
}

}  // namespace
