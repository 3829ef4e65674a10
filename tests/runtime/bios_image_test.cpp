// The project's own BIOS image: size, the vectors the runtime enters, and
// its reset path and interrupt entry run on the reference interpreter over
// the real bus.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "armv4t/interpreter.h"
#include "gba/bios.h"
#include "gba/bus.h"

namespace {

std::string bios_path() {
    return std::string(QM_GUEST_DIR) + "/bios.bin";
}

TEST(BiosImage, FullSizeWithBranchesAtTheVectors) {
    FILE* f = std::fopen(bios_path().c_str(), "rb");
    if (f == nullptr) GTEST_SKIP() << "no guest toolchain, " << bios_path() << " was not built";
    std::vector<unsigned char> image(20000);
    const size_t n = std::fread(image.data(), 1, image.size(), f);
    std::fclose(f);
    ASSERT_EQ(n, 16384u);
    auto word = [&](size_t at) {
        return uint32_t(image[at]) | uint32_t(image[at + 1]) << 8 | uint32_t(image[at + 2]) << 16 |
               uint32_t(image[at + 3]) << 24;
    };
    // Reset, SWI and IRQ vectors are unconditional ARM branches forward.
    for (size_t vector : {0x00u, 0x08u, 0x18u}) {
        const uint32_t insn = word(vector);
        EXPECT_EQ(insn & 0xFF000000u, 0xEA000000u) << "vector " << vector;
        EXPECT_LT(insn & 0x00FFFFFFu, 0x00800000u) << "vector " << vector;
    }
}

class BiosOnInterpreter : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!bios_.load_from_file(bios_path(), "", &error)) GTEST_SKIP() << "no guest toolchain: " << error;
        bus_ = std::make_unique<gba::GbaBus>();
        bus_->bios = &bios_;
        s_ = armv4t::CPUState{};
    }

    // Runs until the pc reaches `until` (and, when given, the mode matches)
    // or the step budget runs out; the last step's result is kept.
    bool run_until(uint32_t until, int mode = -1, int budget = 1000) {
        for (int i = 0; i < budget; ++i) {
            const uint32_t pc = s_.r[15];
            if (pc == until && (mode < 0 || s_.cpsr.mode == uint32_t(mode))) return true;
            bus_->fetch_pc = pc;
            bus_->bios_readable = pc <= 0x3FFF;
            bus_->fetch_thumb = s_.thumb != 0;
            const armv4t::Instr in = s_.thumb ? armv4t::ThumbDecoder::decode(bus_->read16(pc), pc)
                                              : armv4t::ArmDecoder::decode(bus_->read32(pc), pc);
            uint32_t cycles = 1;
            last_ = armv4t::Interpreter::step(s_, *bus_, in, &cycles);
            if (last_ == armv4t::StepResult::Undefined || last_ == armv4t::StepResult::NotImplemented ||
                last_ == armv4t::StepResult::Swi) {
                return false;
            }
        }
        return false;
    }

    gba::GbaBios bios_;
    std::unique_ptr<gba::GbaBus> bus_;
    armv4t::CPUState s_{};
    armv4t::StepResult last_ = armv4t::StepResult::Continue;
};

TEST_F(BiosOnInterpreter, ResetSetsTheStacksAndEntersTheCartridgeInSystemMode) {
    armv4t::cpsr_unpack(s_.cpsr, 0xD3);  // Supervisor, interrupts masked
    s_.r[15] = 0;
    ASSERT_TRUE(run_until(0x08000000));
    EXPECT_EQ(armv4t::cpsr_pack(s_.cpsr), 0x1Fu);  // System, ARM, IRQ and FIQ enabled
    EXPECT_EQ(s_.r[13], 0x03007F00u);
    EXPECT_EQ(s_.r13_bank[2], 0x03007FA0u);
    EXPECT_EQ(s_.r13_bank[3], 0x03007FE0u);
    // BG2PA, BG2PD, BG3PA, BG3PD: unscaled affine backgrounds (1.0 in 8.8),
    // written as halfwords; the neighbouring PB/PC stay cleared.
    auto io16 = [&](uint32_t off) {
        return uint32_t(bus_->io.regs[off]) | uint32_t(bus_->io.regs[off + 1]) << 8;
    };
    for (uint32_t reg : {0x20u, 0x26u, 0x30u, 0x36u}) EXPECT_EQ(io16(reg), 0x0100u) << std::hex << reg;
    for (uint32_t reg : {0x22u, 0x24u, 0x32u, 0x34u}) EXPECT_EQ(io16(reg), 0u) << std::hex << reg;
}

TEST_F(BiosOnInterpreter, InterruptEntryCallsTheHandlerAndRestoresTheInterruptedCode) {
    // A handler in IWRAM that changes every register the entry saves and
    // leaves a mark: mov r0, #0x55; mov r2, #0x03000000;
    // strb r0, [r2, #0x100]; mov r12, #0xEE; mov r1, #1; mov r3, #3; bx lr.
    const uint32_t handler[] = {0xE3A00055, 0xE3A02403, 0xE5C20100, 0xE3A0C0EE,
                                0xE3A01001, 0xE3A03003, 0xE12FFF1E};
    for (uint32_t i = 0; i < 7; ++i) bus_->write32(0x03000000 + 4 * i, handler[i]);
    bus_->write32(0x03007FFC, 0x03000000);

    // Interrupted Thumb code in System mode, then the exception entry the
    // hardware makes: IRQ mode, ARM, lr = return + 4, SPSR = old CPSR.
    armv4t::cpsr_unpack(s_.cpsr, 0x3F);
    s_.thumb = 1;
    const uint32_t regs[5] = {0x10, 0x11, 0x12, 0x13, 0x1C};
    for (int i = 0; i < 4; ++i) s_.r[i] = regs[i];
    s_.r[12] = regs[4];
    s_.r[13] = 0x03007F00;
    s_.r[14] = 0x08000777;
    s_.r13_bank[2] = 0x03007FA0;
    const uint32_t return_pc = 0x08000102;
    s_.r13_bank[0] = s_.r[13];
    s_.r14_bank[0] = s_.r[14];
    s_.spsr_bank[2] = armv4t::cpsr_pack(s_.cpsr);
    armv4t::cpsr_unpack(s_.cpsr, 0x92);
    s_.thumb = 0;
    s_.r[13] = s_.r13_bank[2];
    s_.r[14] = return_pc + 4;
    s_.r[15] = 0x18;

    ASSERT_TRUE(run_until(return_pc, 0x1F));
    EXPECT_EQ(last_, armv4t::StepResult::ExceptionReturn);
    EXPECT_EQ(bus_->iwram[0x100], 0x55);  // the handler ran
    EXPECT_EQ(armv4t::cpsr_pack(s_.cpsr), 0x3Fu);
    EXPECT_EQ(s_.thumb, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s_.r[i], regs[i]) << "r" << i;
    EXPECT_EQ(s_.r[12], regs[4]);
    EXPECT_EQ(s_.r[13], 0x03007F00u);
    EXPECT_EQ(s_.r[14], 0x08000777u);
    EXPECT_EQ(s_.r13_bank[2], 0x03007FA0u);  // the IRQ stack is balanced
}

}  // namespace
