// Reference interpreter: one instruction at a time over a flat test bus.
#include "armv4t/interpreter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "armv4t/interpreter_core.h"

using namespace armv4t;

namespace {

// 64 KiB of little-endian RAM mirrored over the address space; counts the
// access-time calls so that cycle charges can be checked.
class FlatBus : public Bus {
public:
    std::vector<uint8_t> mem = std::vector<uint8_t>(0x10000, 0);
    uint32_t wait = 1;
    uint8_t read8(uint32_t a) override { return mem[a & 0xFFFF]; }
    uint16_t read16(uint32_t a) override { return static_cast<uint16_t>(read8(a) | (read8(a + 1) << 8)); }
    uint32_t read32(uint32_t a) override { return read16(a) | (static_cast<uint32_t>(read16(a + 2)) << 16); }
    void write8(uint32_t a, uint8_t v) override { mem[a & 0xFFFF] = v; }
    void write16(uint32_t a, uint16_t v) override {
        write8(a, static_cast<uint8_t>(v));
        write8(a + 1, static_cast<uint8_t>(v >> 8));
    }
    void write32(uint32_t a, uint32_t v) override {
        write16(a, static_cast<uint16_t>(v));
        write16(a + 2, static_cast<uint16_t>(v >> 16));
    }
    uint32_t access_cycles(uint32_t, uint32_t, bool sequential) override {
        return sequential ? wait : wait + 1;
    }
};

struct Machine {
    CPUState s{};
    FlatBus bus;
    uint32_t cycles = 0;

    explicit Machine(uint32_t mode = 0x1F) {
        std::memset(&s, 0, sizeof s);
        cpsr_unpack(s.cpsr, mode);
        s.r[15] = 0x1000;
    }
    StepResult arm(uint32_t word) {
        s.thumb = 0;
        s.cpsr.t = 0;
        Instr in = ArmDecoder::decode(word, s.r[15]);
        return Interpreter::step(s, bus, in, &cycles);
    }
    StepResult thumb(uint16_t h) {
        s.thumb = 1;
        s.cpsr.t = 1;
        Instr in = ThumbDecoder::decode(h, s.r[15]);
        return Interpreter::step(s, bus, in, &cycles);
    }
};

TEST(Interpreter, ConditionsAndFailedConditionCost) {
    Machine m;
    m.s.cpsr.z = 0;
    EXPECT_EQ(m.arm(0x0A000010), StepResult::Continue);  // beq not taken
    EXPECT_EQ(m.s.r[15], 0x1004u);
    EXPECT_EQ(m.cycles, 1u);
    EXPECT_EQ(m.arm(0xF3A00001), StepResult::Continue);  // NV never executes
    EXPECT_EQ(m.s.r[0], 0u);
    struct C {
        Cond cond;
        uint32_t nzcv;
        bool pass;
    };
    const C table[] = {
        {Cond::HI, 0x2, true},
        {Cond::HI, 0x6, false},
        {Cond::LS, 0x4, true},
        {Cond::GE, 0x9, true},
        {Cond::GE, 0x8, false},
        {Cond::LT, 0x8, true},
        {Cond::GT, 0x0, true},
        {Cond::GT, 0x4, false},
        {Cond::LE, 0x1, true},
        {Cond::NV, 0xF, false},
        {static_cast<Cond>(16), 0, false},
    };
    for (const auto& c : table) {
        CPSR p{};
        p.n = (c.nzcv >> 3) & 1;
        p.z = (c.nzcv >> 2) & 1;
        p.c = (c.nzcv >> 1) & 1;
        p.v = c.nzcv & 1;
        EXPECT_EQ(Interpreter::cond_passes(c.cond, p), c.pass) << int(c.cond) << " " << c.nzcv;
    }
}

TEST(Interpreter, PcAsOperand) {
    Machine m;
    m.arm(0xE28F0000);  // add r0, pc, #0
    EXPECT_EQ(m.s.r[0], 0x1008u);
    m.s.r[1] = 0;
    m.arm(0xE1A0011F);  // mov r0, pc, lsl r1
    EXPECT_EQ(m.s.r[0], 0x1004u + 12u);
    EXPECT_EQ(m.cycles, 2u);  // one extra for the register-specified shift
    m.s.r[15] = 0x0002;
    m.thumb(0xA001);  // add r0, pc, #4 at 2: (2 + 4) & ~3 + 4
    EXPECT_EQ(m.s.r[0], 0x0008u);
    Instr in = ArmDecoder::decode(0xE1A00000, 0x2000);
    EXPECT_EQ(Interpreter::read_reg(m.s, 15, in), 0x2008u);
    in.thumb = true;
    EXPECT_EQ(Interpreter::read_reg(m.s, 15, in), 0x2004u);
    EXPECT_EQ(Interpreter::stm_pc_store_value(m.s, in), ((0x2004u) & ~2u) + 4);
}

TEST(Interpreter, BarrelShifterEdges) {
    struct S {
        uint32_t word;  // mov(s) r0, r1, <shift> r2  or immediate form
        uint32_t r1, r2, c_in;
        uint32_t value, c_out;
    };
    const S table[] = {
        {0xE1B00211, 0x80000001, 32, 0, 0, 1},           // lsl by reg 32: 0, carry bit 0
        {0xE1B00211, 0x80000001, 33, 1, 0, 0},           // lsl by reg 33: 0, carry 0
        {0xE1B00021, 0x80000000, 0, 0, 0, 1},            // lsr #0 means lsr #32
        {0xE1B00231, 0x80000000, 0, 1, 0x80000000, 1},   // lsr by reg 0: value, carry kept
        {0xE1B00041, 0x80000000, 0, 0, 0xFFFFFFFF, 1},   // asr #0 means asr #32
        {0xE1B00251, 0x40000000, 40, 1, 0, 0},           // asr by reg 40: sign fill
        {0xE1B00271, 0x80000001, 32, 0, 0x80000001, 1},  // ror by reg 32: value, carry bit 31
        {0xE1B000E1, 0x00000003, 0, 0, 0x80000001, 1},   // ror #1
        {0xE1B00061, 0x00000003, 0, 1, 0x80000001, 1},   // rrx
        {0xE1B00211, 0x12345678, 0, 1, 0x12345678, 1},   // lsl by reg 0 keeps carry
    };
    for (const auto& t : table) {
        Machine m;
        m.s.r[1] = t.r1;
        m.s.r[2] = t.r2;
        m.s.cpsr.c = t.c_in;
        m.arm(t.word);
        EXPECT_EQ(m.s.r[0], t.value) << std::hex << t.word << " " << t.r2;
        EXPECT_EQ(m.s.cpsr.c, t.c_out) << std::hex << t.word << " " << t.r2;
    }
}

TEST(Interpreter, ArithmeticFlags) {
    Machine m;
    m.s.r[1] = 0x7FFFFFFF;
    m.arm(0xE2910001);  // adds r0, r1, #1
    EXPECT_EQ(m.s.r[0], 0x80000000u);
    EXPECT_EQ(m.s.cpsr.n, 1);
    EXPECT_EQ(m.s.cpsr.v, 1);
    EXPECT_EQ(m.s.cpsr.c, 0);
    m.s.r[1] = 5;
    m.arm(0xE3510005);  // cmp r1, #5
    EXPECT_EQ(m.s.cpsr.z, 1);
    EXPECT_EQ(m.s.cpsr.c, 1);  // no borrow
    m.s.r[1] = 0;
    m.s.cpsr.c = 0;
    m.arm(0xE2D10000);  // sbcs r0, r1, #0 with C clear: 0 - 0 - 1
    EXPECT_EQ(m.s.r[0], 0xFFFFFFFFu);
    EXPECT_EQ(m.s.cpsr.c, 0);
    m.s.r[1] = 0xF0;
    m.s.cpsr.c = 1;
    m.s.cpsr.v = 1;
    m.arm(0xE3D100F0);  // bics r0, r1, #0xF0: logical, V untouched, C kept (no rotate)
    EXPECT_EQ(m.s.r[0], 0u);
    EXPECT_EQ(m.s.cpsr.z, 1);
    EXPECT_EQ(m.s.cpsr.c, 1);
    EXPECT_EQ(m.s.cpsr.v, 1);
    m.s.r[0] = 3;
    m.thumb(0x4240);  // neg r0, r0
    EXPECT_EQ(m.s.r[0], 0xFFFFFFFDu);
}

TEST(Interpreter, ExceptionReturnThroughDataProcessing) {
    Machine irq(0x12);
    irq.s.r[14] = 0x2000;
    irq.s.r[13] = 0x3F00;             // IRQ stack
    irq.s.spsr_bank[2] = 0x6000003F;  // System, Thumb, Z and C
    irq.s.r13_bank[0] = 0x7F00;
    irq.s.r14_bank[0] = 0x1234;
    EXPECT_EQ(irq.arm(0xE1B0F00E), StepResult::ExceptionReturn);  // movs pc, lr
    EXPECT_EQ(irq.s.cpsr.mode, 0x1F);
    EXPECT_EQ(irq.s.thumb, 1);
    EXPECT_EQ(irq.s.cpsr.z, 1);
    EXPECT_EQ(irq.s.r[15], 0x2000u);
    EXPECT_EQ(irq.s.r[13], 0x7F00u);
    EXPECT_EQ(irq.s.r[14], 0x1234u);
    EXPECT_EQ(irq.s.r13_bank[2], 0x3F00u);
    EXPECT_EQ(irq.cycles, 3u);

    Machine sys(0x1F);
    sys.s.r[14] = 0x80002002;
    EXPECT_EQ(sys.arm(0xE1B0F00E), StepResult::Branched);
    EXPECT_EQ(sys.s.r[15], 0x80002000u);
    EXPECT_EQ(sys.s.cpsr.n, 1);
    EXPECT_EQ(sys.s.cpsr.mode, 0x1F);
}

// CMP pc, r0 with the destination field 15 (encoding 0xE15FF000): in an
// exception mode the SPSR comes back into the CPSR with the bank switch and
// execution carries on with the next instruction; in System mode it is a
// plain compare.
TEST(Interpreter, TestOperationWithDestinationPcRestoresStatus) {
    Machine fiq(0x11);
    fiq.s.r[8] = 64;                  // FIQ r8
    fiq.s.r8_r12_usr[0] = 32;         // the shared r8
    fiq.s.spsr_bank[1] = 0x0000001F;  // System, no flags
    fiq.s.r[0] = 0x1008;              // pc + 8 equals r0: Z would be set by a compare
    EXPECT_EQ(fiq.arm(0xE15FF000), StepResult::ExceptionReturn);
    EXPECT_EQ(fiq.s.cpsr.mode, 0x1F);
    EXPECT_EQ(fiq.s.cpsr.z, 0);
    EXPECT_EQ(fiq.s.r[8], 32u);
    EXPECT_EQ(fiq.s.r8_r12_fiq[0], 64u);
    EXPECT_EQ(fiq.s.r[15], 0x1004u);
    EXPECT_EQ(fiq.cycles, 1u);

    Machine thumb_irq(0x12);
    thumb_irq.s.spsr_bank[2] = 0x0000001F;
    thumb_irq.s.r[0] = 0x1004;
    EXPECT_EQ(thumb_irq.thumb(0x4587), StepResult::Continue);  // cmp pc, r0
    EXPECT_EQ(thumb_irq.s.cpsr.mode, 0x12);
    EXPECT_EQ(thumb_irq.s.cpsr.z, 1);

    Machine sys(0x1F);
    sys.s.r[0] = 0x1008;
    EXPECT_EQ(sys.arm(0xE15FF000), StepResult::Continue);
    EXPECT_EQ(sys.s.cpsr.z, 1);
    EXPECT_EQ(sys.s.cpsr.c, 1);
    EXPECT_EQ(sys.s.r[15], 0x1004u);
}

TEST(Interpreter, UnalignedLoadsAndWriteback) {
    Machine m;
    m.bus.write32(0x100, 0x44332211);
    m.s.r[1] = 0x101;
    m.arm(0xE5910000);  // ldr r0, [r1]
    EXPECT_EQ(m.s.r[0], 0x11443322u);
    EXPECT_EQ(m.cycles, 2u + 2u);  // base + one non-sequential access
    m.arm(0xE1D100B0);             // ldrh r0, [r1]
    EXPECT_EQ(m.s.r[0], 0x11000022u);
    m.arm(0xE1D100F0);  // ldrsh r0, [r1]
    EXPECT_EQ(m.s.r[0], 0x00000022u);
    m.bus.write8(0x103, 0x80);
    m.s.r[1] = 0x103;
    m.arm(0xE1D100F0);
    EXPECT_EQ(m.s.r[0], 0xFFFFFF80u);
    m.s.r[0] = 0x100;
    m.arm(0xE4900004);  // ldr r0, [r0], #4: the loaded value wins
    EXPECT_EQ(m.s.r[0], 0x80332211u);
    m.s.r[1] = 0x104;
    m.s.r[2] = 0xAABBCCDD;
    m.arm(0xE5212004);  // str r2, [r1, #-4]!
    EXPECT_EQ(m.s.r[1], 0x100u);
    EXPECT_EQ(m.bus.read32(0x100), 0xAABBCCDDu);
    m.s.r[1] = 0x201;
    m.arm(0xE1C120B0);  // strh r2, [r1]: aligned down
    EXPECT_EQ(m.bus.read16(0x200), 0xCCDDu);
    m.s.r[1] = 0x300;
    m.arm(0xE581F000);  // str pc, [r1]: address + 12
    EXPECT_EQ(m.bus.read32(0x300), m.s.r[15] - 4 + 12);
}

TEST(Interpreter, BlockTransfers) {
    Machine m;
    m.s.r[0] = 0x100;
    m.s.r[1] = 0x55;
    m.arm(0xE8A00003);  // stmia r0!, {r0, r1}: lowest register stores the old base
    EXPECT_EQ(m.bus.read32(0x100), 0x100u);
    EXPECT_EQ(m.s.r[0], 0x108u);
    m.s.r[0] = 0x77;
    m.s.r[1] = 0x200;
    m.arm(0xE8A10003);  // stmia r1!, {r0, r1}: not lowest, stores the new base
    EXPECT_EQ(m.bus.read32(0x204), 0x208u);
    EXPECT_EQ(m.cycles, 1u + 2u + 1u);

    m.bus.write32(0x400, 0x1235);
    m.s.r[0] = 0x400;
    EXPECT_EQ(m.arm(0xE8B00000), StepResult::Branched);  // ldmia r0!, {}
    EXPECT_EQ(m.s.r[15], 0x1234u);
    EXPECT_EQ(m.s.r[0], 0x440u);

    m.s.r[15] = 0x1000;
    m.s.r[0] = 0x500;
    m.arm(0xE9200000);  // stmdb r0!, {}: r15 at base - 64
    EXPECT_EQ(m.bus.read32(0x4C0), 0x100Cu);
    EXPECT_EQ(m.s.r[0], 0x4C0u);

    m.bus.write32(0x600, 1);
    m.bus.write32(0x604, 2);
    m.s.r[2] = 0x600;
    m.arm(0xE8B20006);  // ldmia r2!, {r1, r2}: base in the list, no write-back
    EXPECT_EQ(m.s.r[1], 1u);
    EXPECT_EQ(m.s.r[2], 2u);
    m.s.r[13] = 0x700;
    m.bus.write32(0x6FC, 0xABC);
    m.arm(0xE93D0008);  // ldmdb sp!, {r3}
    EXPECT_EQ(m.s.r[3], 0xABCu);
    EXPECT_EQ(m.s.r[13], 0x6FCu);
}

TEST(Interpreter, UserBankBlockTransfers) {
    Machine m(0x12);
    m.s.r[13] = 0x800;
    m.s.r[14] = 0xEEEE;
    m.s.r13_bank[0] = 0x1111;
    m.s.r14_bank[0] = 0x2222;
    m.arm(0xE8CD6000);  // stmia sp, {sp, lr}^
    EXPECT_EQ(m.bus.read32(0x800), 0x1111u);
    EXPECT_EQ(m.bus.read32(0x804), 0x2222u);
    m.bus.write32(0x800, 0x3333);
    m.bus.write32(0x804, 0x4444);
    m.s.r[0] = 0x800;
    m.arm(0xE8D06000);  // ldmia r0, {sp, lr}^
    EXPECT_EQ(m.s.r13_bank[0], 0x3333u);
    EXPECT_EQ(m.s.r14_bank[0], 0x4444u);
    EXPECT_EQ(m.s.r[13], 0x800u);
    m.s.spsr_bank[2] = 0x1F;
    m.bus.write32(0x808, 0x2004);
    m.s.r[0] = 0x808;
    EXPECT_EQ(m.arm(0xE8D08000), StepResult::ExceptionReturn);  // ldmia r0, {pc}^
    EXPECT_EQ(m.s.cpsr.mode, 0x1F);
    EXPECT_EQ(m.s.r[15], 0x2004u);
}

TEST(Interpreter, BranchesAndThumbLongBranch) {
    Machine m;
    m.s.r[15] = 0x100;
    m.arm(0xEB000002);  // bl
    EXPECT_EQ(m.s.r[15], 0x110u);
    EXPECT_EQ(m.s.r[14], 0x104u);
    EXPECT_EQ(m.cycles, 3u);
    m.s.r[3] = 0x201;
    m.arm(0xE12FFF13);  // bx r3
    EXPECT_EQ(m.s.thumb, 1);
    EXPECT_EQ(m.s.cpsr.t, 1);
    EXPECT_EQ(m.s.r[15], 0x200u);
    EXPECT_EQ(m.thumb(0xF000), StepResult::Continue);  // bl.hi +0
    EXPECT_EQ(m.s.r[15], 0x202u);
    EXPECT_EQ(m.thumb(0xF808), StepResult::Branched);  // bl.lo +16
    EXPECT_EQ(m.s.r[15], 0x204u + 16u);
    EXPECT_EQ(m.s.r[14], 0x205u);
    m.s.r[15] = 0x300;
    m.thumb(0x4778);  // bx pc: pc + 4, to ARM
    EXPECT_EQ(m.s.r[15], 0x304u);
    EXPECT_EQ(m.s.thumb, 0);
}

TEST(Interpreter, MultiplyResultsAndCycles) {
    Machine m;
    m.s.r[1] = 3;
    m.s.r[2] = 0xFFFFFF80;
    m.arm(0xE0000291);  // mul r0, r1, r2
    EXPECT_EQ(m.s.r[0], 0xFFFFFE80u);
    EXPECT_EQ(m.cycles, 2u);
    m.arm(0xE0843291);  // umull r3, r4, r1, r2
    EXPECT_EQ(m.cycles, 6u);
    EXPECT_EQ(m.s.r[3], 0xFFFFFE80u);
    EXPECT_EQ(m.s.r[4], 2u);
    m.arm(0xE0C43291);  // smull r3, r4, r1, r2
    EXPECT_EQ(m.s.r[3], 0xFFFFFE80u);
    EXPECT_EQ(m.s.r[4], 0xFFFFFFFFu);
    m.arm(0xE0F43291);  // smlals: adds the product to r4:r3
    EXPECT_EQ(m.s.r[3], 0xFFFFFD00u);
    EXPECT_EQ(m.s.r[4], 0xFFFFFFFFu);
    EXPECT_EQ(m.s.cpsr.n, 1);
    m.s.r[0] = 0x100;
    m.s.r[1] = 2;
    m.thumb(0x4348);  // mul r0, r1: the multiplier is the destination's value
    EXPECT_EQ(m.s.r[0], 0x200u);
    EXPECT_EQ(m.cycles, 1u + 2u);
}

TEST(Interpreter, StatusTransfersAndBanks) {
    Machine m(0x1F);
    for (int k = 8; k < 15; ++k) m.s.r[k] = 0x100u + static_cast<uint32_t>(k);
    for (int k = 0; k < 5; ++k) m.s.r8_r12_fiq[k] = 0xF00u + static_cast<uint32_t>(k);
    m.s.r13_bank[1] = 0xF0D;
    m.s.r14_bank[1] = 0xF0E;
    m.s.r[0] = 0xD1;
    m.arm(0xE121F000);  // msr cpsr_c, r0: to FIQ
    EXPECT_EQ(m.s.cpsr.mode, 0x11);
    EXPECT_EQ(m.s.r[8], 0xF00u);
    EXPECT_EQ(m.s.r[13], 0xF0Du);
    EXPECT_EQ(m.s.r8_r12_usr[0], 0x108u);
    m.s.r[0] = 0xDF;
    m.arm(0xE121F000);  // back to System
    EXPECT_EQ(m.s.r[8], 0x108u);
    EXPECT_EQ(m.s.r[13], 0x10Du);
    EXPECT_EQ(m.s.r[14], 0x10Eu);

    Machine u(0x10);
    u.s.r[0] = 0xF00000FF;  // flags, mode System, I, F, T
    u.arm(0xE129F000);      // msr cpsr_fc, r0
    EXPECT_EQ(u.s.cpsr.mode, 0x10);
    EXPECT_EQ(u.s.cpsr.i, 0);
    EXPECT_EQ(u.s.cpsr.t, 0);
    EXPECT_EQ(u.s.cpsr.n, 1);
    u.arm(0xE10F1000);  // mrs r1, cpsr
    EXPECT_EQ(u.s.r[1], 0xF0000010u);

    Machine s(0x13);
    s.s.r[0] = 0x12345678;
    s.arm(0xE169F000);  // msr spsr_fc, r0
    EXPECT_EQ(s.s.spsr_bank[3], 0x12000078u);
    s.arm(0xE14F2000);  // mrs r2, spsr
    EXPECT_EQ(s.s.r[2], 0x12000078u);
    // User and System mode have no SPSR: the write changes nothing, as the
    // runtime's does for translated code, and the read sees bank 0's.
    for (uint32_t mode : {0x10u, 0x1Fu}) {
        Machine n(mode);
        n.s.spsr_bank[0] = 0x1Fu;
        n.s.r[0] = 0xF0000017u;
        n.arm(0xE161F000);  // msr spsr_c, r0
        EXPECT_EQ(n.s.spsr_bank[0], 0x1Fu) << std::hex << mode;
        n.arm(0xE14F1000);  // mrs r1, spsr
        EXPECT_EQ(n.s.r[1], 0x1Fu) << std::hex << mode;
    }
    s.s.cpsr.unused7 = 1;
    s.arm(0xE328F20F);  // msr cpsr_f, #0xF0000000: unused bits survive
    EXPECT_EQ(s.s.cpsr.unused7, 1);
    EXPECT_EQ(s.s.cpsr.v, 1);
}

TEST(Interpreter, SwapsSwiAndUnexecutable) {
    Machine m;
    m.bus.write32(0x100, 0xCAFEF00D);
    m.s.r[1] = 0x100;
    m.s.r[2] = 0x11223344;
    m.arm(0xE1010092);  // swp r0, r2, [r1]
    EXPECT_EQ(m.s.r[0], 0xCAFEF00Du);
    EXPECT_EQ(m.bus.read32(0x100), 0x11223344u);
    m.arm(0xE1410092);  // swpb r0, r2, [r1]
    EXPECT_EQ(m.s.r[0], 0x44u);
    CPUState before = m.s;
    EXPECT_EQ(m.arm(0xEF000005), StepResult::Swi);
    EXPECT_EQ(m.cycles, 3u);
    EXPECT_EQ(std::memcmp(&before, &m.s, sizeof before), 0);
    EXPECT_EQ(m.arm(0xEE000000), StepResult::Undefined);
    EXPECT_EQ(std::memcmp(&before, &m.s, sizeof before), 0);
    Instr blx{};
    blx.op = IrOp::BLX;
    blx.cond = Cond::AL;
    EXPECT_EQ(Interpreter::step(m.s, m.bus, blx, nullptr), StepResult::NotImplemented);
    Instr und{};
    und.cond = Cond::AL;
    EXPECT_EQ(Interpreter::step(m.s, m.bus, und, nullptr), StepResult::NotImplemented);
    EXPECT_STREQ(step_result_name(StepResult::NotImplemented), "NotImplemented");
}

TEST(Interpreter, ExceptionEntry) {
    Machine m(0x1F);
    m.s.cpsr.t = 1;
    m.s.thumb = 1;
    m.s.cpsr.z = 1;
    m.s.r[13] = 0x3007F00;
    m.s.r13_bank[2] = 0x3007FA0;
    Interpreter::enter_irq(m.s, 0x08000100);
    EXPECT_EQ(m.s.r[15], 0x18u);
    EXPECT_EQ(m.s.r[14], 0x08000104u);
    EXPECT_EQ(m.s.r[13], 0x3007FA0u);
    EXPECT_EQ(m.s.r13_bank[0], 0x3007F00u);
    EXPECT_EQ(m.s.spsr_bank[2], 0x4000003Fu);
    EXPECT_EQ(m.s.cpsr.i, 1);
    EXPECT_EQ(m.s.cpsr.z, 1);
    EXPECT_EQ(m.s.thumb, 0);
    Interpreter::enter_swi(m.s, 0x200);
    EXPECT_EQ(m.s.r[15], 0x08u);
    EXPECT_EQ(m.s.r[14], 0x200u);
    EXPECT_EQ(m.s.cpsr.mode, 0x13);
    EXPECT_EQ(m.s.spsr_bank[3], 0x40000092u);
}

}  // namespace

// The plain data-processing forms the bridge runs without the general step's
// class tests must do exactly what the general step does once the condition
// has passed: every register, flag, the pc and the one cycle, for every form,
// condition and shift, in both instruction sets, from random states. Register values include the
// shift edges (0, 1, 31, 32 and the sign bit).
TEST(Interpreter, PlainDataProcessingFormsEqualTheGeneralStep) {
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return static_cast<uint32_t>(seed >> 11);
    };
    const uint32_t edges[] = {0u, 1u, 31u, 32u, 0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu};
    bool form_seen[core::kPlainDpForms + 1] = {};
    int thumb_checked = 0;
    for (int k = 0; k < 400000; ++k) {
        const bool thumb = (k & 7) == 7;
        // ARM data processing (bits 27-26 clear) or any Thumb halfword.
        const uint32_t word = thumb ? next() & 0xFFFFu : next() & 0xF3FFFFFFu;
        const Instr in = thumb ? ThumbDecoder::decode(static_cast<uint16_t>(word), 0x2000)
                               : ArmDecoder::decode(word, 0x2000);
        const uint32_t form = core::plain_dp_form(in);
        if (form == 0) continue;
        ASSERT_LE(form, core::kPlainDpForms);
        form_seen[form] = true;
        thumb_checked += thumb ? 1 : 0;

        Machine general;
        for (uint32_t r = 0; r < 15; ++r) general.s.r[r] = (next() & 3) == 0 ? edges[next() % 7] : next();
        general.s.r[15] = 0x2000;
        cpsr_unpack(general.s.cpsr, (next() & 0xF0000000u) | 0x1F | (thumb ? 0x20u : 0u));
        general.s.thumb = thumb ? 1 : 0;
        Machine plain;
        plain.s = general.s;

        general.cycles = 0;
        const bool passes = core::cond_passes(in.cond, general.s.cpsr);
        const StepResult want = Interpreter::step(general.s, general.bus, in, &general.cycles);
        if (!passes) continue;
        const StepResult got = core::kPlainDpSteps<CPUState>[form](plain.s, in);
        SCOPED_TRACE(format_ir(in));
        ASSERT_EQ(got, want);
        ASSERT_EQ(general.cycles, 1u);
        ASSERT_EQ(std::memcmp(plain.s.r, general.s.r, sizeof plain.s.r), 0);
        ASSERT_EQ(cpsr_pack(plain.s.cpsr), cpsr_pack(general.s.cpsr));
    }
    // Every form met, apart from the test operations without S (those
    // encodings are the status transfers).
    for (uint32_t f = 1; f <= core::kPlainDpForms; ++f) {
        const IrOp op = static_cast<IrOp>(static_cast<uint32_t>(IrOp::AND) + (f - 1) / (2 * core::kPlainDpOperands));
        const bool set_flags = (f - 1) / core::kPlainDpOperands % 2 != 0;
        if (is_test_op(op) && !set_flags) continue;
        EXPECT_TRUE(form_seen[f]) << "form " << f;
    }
    EXPECT_GT(thumb_checked, 0);
}

// The condition masks over the packed word's top bits, which the bridge
// tests, pass exactly where the condition test on the interpreter's status
// word does.
TEST(Interpreter, PackedConditionMasksAgreeWithTheConditionTest) {
    for (uint32_t cond = 0; cond < 16; ++cond) {
        const uint16_t mask = core::packed_cond_mask(static_cast<Cond>(cond));
        for (uint32_t top = 0; top < 16; ++top) {
            CPSR p{};
            cpsr_unpack(p, (top << 28) | 0x1F);
            EXPECT_EQ(((mask >> top) & 1u) != 0, Interpreter::cond_passes(static_cast<Cond>(cond), p))
                << "cond " << cond << " flags " << top;
        }
    }
}
