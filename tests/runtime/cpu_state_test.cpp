// Condition codes, flag setters, register-specified shifts, banked registers,
// status transfers and exception return.
#include <gtest/gtest.h>

#include "fragments.h"

namespace {

// The tests load register, bank and status values straight into the global g_cpu, call a runtime
// helper, and compare what it left behind. g_cpu.R holds the registers of the current mode, while
// r13_bank, r14_bank and spsr_bank are indexed by the bank number that arm_mode_bank gives: 0 for
// User and System, 2 for IRQ, 3 for Supervisor. The first tests cover pure flag and shift
// arithmetic; the later ones change modes and check which values move between R and the banks.
// Cases that need a fresh start inside a test call frag::reset() again, while other steps build on
// values left by the step before.
constexpr uint32_t N = CPSR_N_BIT, Z = CPSR_Z_BIT, C = CPSR_C_BIT, V = CPSR_V_BIT;

class CpuState : public ::testing::Test {
protected:
    // g_cpu and the interrupt depth counters are globals that outlive a test, so state is reset
    // before each one.
    void SetUp() override { frag::reset(); }
};

TEST_F(CpuState, ConditionCodesFollowTheFlags) {
    struct Case {
        uint32_t flags;
        uint32_t cond;
        uint32_t expect;
    };
    // Compound conditions get rows on both sides of the decision. Condition 0x8 needs C set and Z
    // clear, so C passes and C | Z fails; 0xA needs N equal to V, so N | V passes and N alone
    // fails.
    const Case cases[] = {
        {Z, 0x0, 1}, {0, 0x0, 0}, {0, 0x1, 1}, {C, 0x2, 1}, {0, 0x3, 1}, {N, 0x4, 1}, {N, 0x5, 0},
        {V, 0x6, 1}, {V, 0x7, 0}, {C, 0x8, 1}, {C | Z, 0x8, 0}, {Z, 0x9, 1}, {C, 0x9, 0},
        {N | V, 0xA, 1}, {N, 0xA, 0}, {N, 0xB, 1}, {0, 0xC, 1}, {Z, 0xC, 0}, {N, 0xC, 0},
        {Z, 0xD, 1}, {V, 0xD, 1}, {0, 0xD, 0},
        // AL and NV ignore the flags; only the low four bits count.
        {0, 0xE, 1}, {N | Z | C | V, 0xE, 1}, {0, 0xF, 0}, {N | Z | C | V, 0xF, 0}, {Z, 0x10, 1}, {0, 0x1E, 1},
    };
    for (const Case& c : cases) {
        g_cpu.cpsr = c.flags | ARM_MODE_SYS;
        EXPECT_EQ(arm_cond_passes(c.cond), c.expect) << "cond=" << c.cond << " flags=" << std::hex << c.flags;
    }
}

// Nz and Logic differ in the carry: Nz leaves C and V as they were, while Logic also writes C from
// the carry it is given and keeps V.
enum class Op { Add, Adc, Sub, Sbc, Nz, Logic };

TEST_F(CpuState, FlagSettersWriteOnlyTheirFlags) {
    struct Case {
        Op op;
        uint32_t a, b, carry_in, result;
        uint32_t flags_before;
        uint32_t expect_flags;
    };
    // After a subtraction C means that no borrow occurred: 5 - 5 sets Z and C, while 0 - 1 borrows
    // and leaves N alone. The setters receive the finished result, so the Nz and Logic rows can
    // leave both operands at zero.
    const Case cases[] = {
        {Op::Add, 0xFFFFFFFF, 1, 0, 0, 0, Z | C},
        {Op::Add, 0x7FFFFFFF, 1, 0, 0x80000000, 0, N | V},
        {Op::Add, 0x80000000, 0x80000000, 0, 0, 0, Z | C | V},
        {Op::Sub, 5, 5, 0, 0, 0, Z | C},
        {Op::Sub, 0, 1, 0, 0xFFFFFFFF, 0, N},
        {Op::Sub, 0x80000000, 1, 0, 0x7FFFFFFF, 0, C | V},
        {Op::Adc, 0xFFFFFFFF, 0, 1, 0, 0, Z | C},
        {Op::Adc, 0x7FFFFFFF, 0, 1, 0x80000000, 0, N | V},
        {Op::Sbc, 5, 5, 1, 0, 0, Z | C},   // carry in 1 is a plain subtraction
        {Op::Sbc, 5, 5, 0, 0xFFFFFFFF, 0, N},  // a == b without carry borrows
        {Op::Sbc, 0x80000000, 1, 1, 0x7FFFFFFF, 0, C | V},
        {Op::Nz, 0, 0, 0, 0, C | V, Z | C | V},  // C and V kept
        {Op::Nz, 0, 0, 0, 0x80000000, Z, N},
        {Op::Logic, 0, 0, 1, 5, V | Z, C | V},  // V kept
        {Op::Logic, 0, 0, 0, 0, C, Z},
    };
    for (const Case& c : cases) {
        // Mode, I, F and T must survive every setter.
        const uint32_t control = 0xF0u | ARM_MODE_IRQ;
        g_cpu.cpsr = c.flags_before | control;
        switch (c.op) {
            case Op::Add: arm_set_nzcv_add(c.a, c.b, c.result); break;
            case Op::Adc: arm_set_nzcv_adc(c.a, c.b, c.carry_in, c.result); break;
            case Op::Sub: arm_set_nzcv_sub(c.a, c.b, c.result); break;
            case Op::Sbc: arm_set_nzcv_sbc(c.a, c.b, c.carry_in, c.result); break;
            case Op::Nz: arm_set_nz(c.result); break;
            case Op::Logic: arm_set_nzc_logic(c.result, c.carry_in); break;
        }
        // Comparing the whole word catches a missing flag as well as a stray write to the control
        // bits.
        EXPECT_EQ(g_cpu.cpsr, c.expect_flags | control)
            << "op=" << int(c.op) << " a=" << std::hex << c.a << " b=" << c.b << " r=" << c.result;
    }
}

enum class Shift { Lsl, Lsr, Asr, Ror };

TEST_F(CpuState, RegisterShiftsAndTheirCarry) {
    struct Case {
        Shift op;
        uint32_t value, amount;
        uint32_t expect;
        int carry;  // -1: C left alone
    };
    // A register can supply amounts of 32 and more, where a plain C++ shift is undefined. The
    // carry is the last bit shifted out: 1 shifted left by 32 gives 0 with carry 1, by 33 gives 0
    // with carry 0. Rotation repeats every 32, so 2 rotated by 65 acts like a rotation by 1 and
    // gives 1.
    const Case cases[] = {
        {Shift::Lsl, 1, 32, 0, 1},
        {Shift::Lsl, 1, 33, 0, 0},
        {Shift::Lsl, 0x80000001, 1, 2, 1},
        {Shift::Lsl, 0x12345678, 0, 0x12345678, -1},
        {Shift::Lsr, 0x80000000, 32, 0, 1},
        {Shift::Lsr, 0x80000000, 40, 0, 0},
        {Shift::Lsr, 3, 1, 1, 1},
        {Shift::Lsr, 0xF0, 0, 0xF0, -1},
        {Shift::Asr, 0x80000000, 40, 0xFFFFFFFF, 1},
        {Shift::Asr, 0x40000000, 32, 0, 0},
        {Shift::Asr, 0x80000002, 1, 0xC0000001, 0},
        {Shift::Asr, 0x80000000, 0, 0x80000000, -1},
        {Shift::Ror, 0x80000001, 32, 0x80000001, 1},
        {Shift::Ror, 0x00000001, 1, 0x80000000, 1},
        {Shift::Ror, 0x00000002, 65, 0x00000001, 0},
        {Shift::Ror, 0x00000001, 0, 0x00000001, -1},
    };
    for (const Case& c : cases) {
        // Starting with C both clear and set tells a carry that was written from one that merely
        // happened to be right already.
        for (uint32_t c_before : {0u, C}) {
            g_cpu.cpsr = c_before | ARM_MODE_SYS;
            uint32_t r = 0;
            switch (c.op) {
                case Shift::Lsl: r = arm_shift_lsl(c.value, c.amount, 1); break;
                case Shift::Lsr: r = arm_shift_lsr(c.value, c.amount, 1); break;
                case Shift::Asr: r = arm_shift_asr(c.value, c.amount, 1); break;
                case Shift::Ror: r = arm_shift_ror(c.value, c.amount, 1); break;
            }
            EXPECT_EQ(r, c.expect) << "op=" << int(c.op) << " v=" << std::hex << c.value << " n=" << std::dec << c.amount;
            const uint32_t want_c = c.carry < 0 ? c_before : (c.carry ? C : 0u);
            EXPECT_EQ(g_cpu.cpsr & C, want_c) << "op=" << int(c.op) << " n=" << c.amount;
        }
    }
    // Without set_carry nothing but the result changes.
    g_cpu.cpsr = ARM_MODE_SYS;
    // With set_carry on, this shift would set C, as the first row of the table shows, so an
    // unchanged cpsr proves that the argument is honoured.
    EXPECT_EQ(arm_shift_lsl(1, 32, 0), 0u);
    EXPECT_EQ(g_cpu.cpsr, uint32_t(ARM_MODE_SYS));
}

TEST_F(CpuState, ModeBankTable) {
    // The index is the five-bit mode number. 0x10 and 0x1F (User and System) share bank 0, 0x11 to
    // 0x13 give 1 to 3, 0x17 gives 4 and 0x1B gives 5; reserved numbers fall back to 0.
    const uint32_t expect[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0, 1, 2, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 0};
    for (uint32_t m = 0; m < 32; ++m) EXPECT_EQ(arm_mode_bank(m), expect[m]) << "mode=" << m;
}

TEST_F(CpuState, MsrSwitchesBanksOnlyWhenTheBankChanges) {
    // System -> IRQ: System's r13/r14 go to bank 0, IRQ's come from bank 2.
    g_cpu.cpsr = ARM_MODE_SYS;
    g_cpu.R[13] = 0x03007F00;
    g_cpu.R[14] = 0x08000123;
    g_cpu.r13_bank[2] = 0x03007FA0;
    g_cpu.r14_bank[2] = 0x11111111;
    runtime_msr_cpsr(0x000000D2, 1);
    EXPECT_EQ(g_cpu.cpsr, 0xD2u);
    EXPECT_EQ(g_cpu.r13_bank[0], 0x03007F00u);
    EXPECT_EQ(g_cpu.r14_bank[0], 0x08000123u);
    EXPECT_EQ(g_cpu.R[13], 0x03007FA0u);
    EXPECT_EQ(g_cpu.R[14], 0x11111111u);

    // User mode may change only the flags byte.
    frag::reset();
    g_cpu.cpsr = ARM_MODE_USR;
    g_cpu.R[13] = 0x1234;
    runtime_msr_cpsr(0x000000D2, 1);
    EXPECT_EQ(g_cpu.cpsr, uint32_t(ARM_MODE_USR));
    EXPECT_EQ(g_cpu.R[13], 0x1234u);
    // Mask 0x9 asks for the flags and control bytes together; from User mode the flags are taken
    // and the 0xD2 is dropped.
    runtime_msr_cpsr(0xF00000D2, 0x9);
    EXPECT_EQ(g_cpu.cpsr, 0xF0000000u | ARM_MODE_USR);

    // User <-> System share bank 0: no register moves.
    frag::reset();
    g_cpu.cpsr = ARM_MODE_SYS;
    g_cpu.R[13] = 0xAAAA;
    // The bank copy differs from the live r13 on purpose: a needless save or load would overwrite
    // one with the other.
    g_cpu.r13_bank[0] = 0xBBBB;
    runtime_msr_cpsr(ARM_MODE_USR, 1);
    EXPECT_EQ(g_cpu.cpsr, uint32_t(ARM_MODE_USR));
    EXPECT_EQ(g_cpu.R[13], 0xAAAAu);
    EXPECT_EQ(g_cpu.r13_bank[0], 0xBBBBu);

    // The T bit is written like any control bit.
    frag::reset();
    g_cpu.cpsr = ARM_MODE_SYS;
    runtime_msr_cpsr(0x3F, 1);
    EXPECT_EQ(g_cpu.cpsr, 0x3Fu);
}

TEST_F(CpuState, FiqSwitchMovesHighRegisters) {
    g_cpu.cpsr = ARM_MODE_FIQ;
    // FIQ has its own r8 to r12, so both sets get distinct values; element i of either array
    // stands for register 8 + i.
    for (int i = 0; i < 5; ++i) {
        g_cpu.R[8 + i] = 0xF1000000u + uint32_t(i);
        g_cpu.r8_r12_usr[i] = 0x05000000u + uint32_t(i);
    }
    runtime_msr_cpsr(ARM_MODE_SVC, 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(g_cpu.r8_r12_fiq[i], 0xF1000000u + uint32_t(i));
        EXPECT_EQ(g_cpu.R[8 + i], 0x05000000u + uint32_t(i));
    }
    // And back: the user copy is refreshed, the FIQ set returns.
    g_cpu.R[8] = 0x0500AAAA;
    runtime_msr_cpsr(ARM_MODE_FIQ, 1);
    EXPECT_EQ(g_cpu.r8_r12_usr[0], 0x0500AAAAu);
    EXPECT_EQ(g_cpu.R[8], 0xF1000000u);
}

TEST_F(CpuState, UserBankAccess) {
    g_cpu.cpsr = ARM_MODE_IRQ;
    g_cpu.R[13] = 0x1300;
    g_cpu.R[14] = 0x1400;
    g_cpu.R[8] = 0x800;
    g_cpu.r13_bank[0] = 0xA13;
    g_cpu.r14_bank[0] = 0xA14;
    // In IRQ mode the user's r13 and r14 sit in bank 0, but r8 is shared between the two modes and
    // is read from the live registers.
    EXPECT_EQ(runtime_read_user_reg(13), 0xA13u);
    EXPECT_EQ(runtime_read_user_reg(14 + 16), 0xA14u);  // n is taken modulo 16
    EXPECT_EQ(runtime_read_user_reg(8), 0x800u);
    runtime_write_user_reg(13, 0xB13);
    EXPECT_EQ(g_cpu.r13_bank[0], 0xB13u);
    EXPECT_EQ(g_cpu.R[13], 0x1300u);

    g_cpu.cpsr = ARM_MODE_FIQ;
    // In FIQ mode the user's r8 to r12 are the saved copies, so r10 is element 2 and r12 is
    // element 4.
    g_cpu.r8_r12_usr[2] = 0xC10;
    EXPECT_EQ(runtime_read_user_reg(10), 0xC10u);
    runtime_write_user_reg(12, 0xC12);
    EXPECT_EQ(g_cpu.r8_r12_usr[4], 0xC12u);

    g_cpu.cpsr = ARM_MODE_SYS;
    // In System mode the live r13 is the user's own. Bank 0 still holds 0xB13 from the write
    // above, so 0x1300 shows that the bank was not read.
    EXPECT_EQ(runtime_read_user_reg(13), 0x1300u);
    g_cpu.R[15] = 0x08000010;
    EXPECT_EQ(runtime_read_user_reg(15), 0x08000010u);
}

TEST_F(CpuState, SpsrTransfers) {
    g_cpu.cpsr = ARM_MODE_SVC;
    g_cpu.spsr_bank[3] = 0x0000001F;
    // Mask bit 3 selects the top byte: 0xF0 replaces it, and the low byte keeps 0x1F instead of
    // taking 0xD3.
    runtime_msr_spsr(0xF00000D3, 0x8);
    EXPECT_EQ(g_cpu.spsr_bank[3], 0xF000001Fu);
    EXPECT_EQ(runtime_mrs_spsr(), 0xF000001Fu);

    // A reserved mode writes nothing and reads bank 0.
    g_cpu.cpsr = 0x14;
    g_cpu.spsr_bank[0] = 0x77;
    runtime_msr_spsr(0xFFFFFFFF, 0xF);
    for (uint32_t v : g_cpu.spsr_bank) EXPECT_NE(v, 0xFFFFFFFFu);
    EXPECT_EQ(runtime_mrs_spsr(), 0x77u);
    EXPECT_EQ(runtime_mrs_cpsr(), 0x14u);
}

TEST_F(CpuState, ExceptionReturn) {
    // System mode: only the pc moves.
    g_cpu.cpsr = ARM_MODE_SYS;
    g_cpu.R[13] = 0x1000;
    // A non-zero nesting depth makes a wrongly noted return visible, since noting one copies this
    // value to g_irq_iret_depth.
    g_irq_nest_depth = 3;
    g_irq_iret_depth = 0;
    runtime_exception_return(0x08000100);
    EXPECT_EQ(g_cpu.R[15], 0x08000100u);
    EXPECT_EQ(g_cpu.cpsr, uint32_t(ARM_MODE_SYS));
    EXPECT_EQ(g_irq_iret_depth, 0u);

    // IRQ mode: registers of the mode in the SPSR come back and the return
    // of the interrupt is noted.
    g_cpu.cpsr = 0x92;
    g_cpu.spsr_bank[2] = 0x6000003F;  // System, Thumb, Z and C
    g_cpu.r13_bank[0] = 0x03007F00;
    g_cpu.r14_bank[0] = 0x08000555;
    g_cpu.R[13] = 0x03007FA0;
    g_cpu.R[14] = 0x08000104;
    // The SPSR names System mode, so the live IRQ r13 must be saved to bank 2 before bank 0 is
    // loaded over it.
    runtime_exception_return(0x08000100);
    EXPECT_EQ(g_cpu.cpsr, 0x6000003Fu);
    EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
    EXPECT_EQ(g_cpu.R[14], 0x08000555u);
    EXPECT_EQ(g_cpu.r13_bank[2], 0x03007FA0u);
    EXPECT_EQ(g_cpu.R[15], 0x08000100u);
    // The depth of 3 set in the first step is still in place and is what gets noted.
    EXPECT_EQ(g_irq_iret_depth, 3u);

    // Supervisor mode returns without touching the interrupt bookkeeping.
    g_irq_iret_depth = 0;
    g_cpu.cpsr = 0x93;
    g_cpu.spsr_bank[3] = ARM_MODE_SYS;
    runtime_exception_return(0x08000200);
    EXPECT_EQ(g_cpu.cpsr, uint32_t(ARM_MODE_SYS));
    EXPECT_EQ(g_irq_iret_depth, 0u);

    // Restoring the cpsr alone leaves the pc, and does nothing in System mode.
    g_cpu.cpsr = 0x93;
    g_cpu.spsr_bank[3] = ARM_MODE_USR;
    g_cpu.R[15] = 0x1234;
    runtime_restore_cpsr_from_spsr();
    EXPECT_EQ(g_cpu.cpsr, uint32_t(ARM_MODE_USR));
    EXPECT_EQ(g_cpu.R[15], 0x1234u);
    g_cpu.cpsr = ARM_MODE_SYS;
    // Had System mode used bank 0 as its SPSR, this value would switch the cpsr to Supervisor.
    g_cpu.spsr_bank[0] = 0x93;
    runtime_restore_cpsr_from_spsr();
    EXPECT_EQ(g_cpu.cpsr, uint32_t(ARM_MODE_SYS));

    // The interpreter's note counts only for IRQ mode.
    g_irq_nest_depth = 2;
    g_irq_iret_depth = 0;
    // The mode is passed as an argument here; the cpsr is still System from the step above.
    runtime_note_interpreted_exception_return(ARM_MODE_SVC);
    EXPECT_EQ(g_irq_iret_depth, 0u);
    runtime_note_interpreted_exception_return(ARM_MODE_IRQ);
    EXPECT_EQ(g_irq_iret_depth, 2u);
}

}  // namespace
