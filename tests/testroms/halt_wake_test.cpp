// Halt ends on IE AND IF whatever IME and the CPU's I bit say; the interrupt
// is taken only when both allow it. Run on the project's BIOS with every
// instruction on the interpreter bridge, in both BIOS modes.
#include <gtest/gtest.h>

#include "headless_machine.h"

namespace {

class HaltWake : public ::testing::TestWithParam<bool> {};

TEST_P(HaltWake, HaltEndsOnEnabledRequestAndInterruptWaitsForTheMasks) {
    qmtest::HeadlessMachine m;
    std::string error;
    if (!m.load_rom_file(std::string(QM_GUEST_DIR) + "/halt_wake.bin", &error) ||
        !m.load_bios_file(std::string(QM_GUEST_DIR) + "/bios.bin", &error)) {
        GTEST_SKIP() << "guest images not built (arm-none-eabi tools missing?): " << error;
    }
    m.boot(GetParam());
    ASSERT_TRUE(m.run_frames(6)) << "the guest stopped reaching VBlank (stuck in a halt?)";
    EXPECT_EQ(m.ewram32(0x02000000), 1u) << "halt with IME = 0 never ended";
    EXPECT_EQ(m.ewram32(0x02000004) & 1u, 1u) << "VBlank not flagged after the halt";
    EXPECT_EQ(m.ewram32(0x02000008), 1u) << "halt with the I bit set never ended";
    EXPECT_EQ(m.ewram32(0x0200000C), 0u) << "an interrupt was taken while masked";
    EXPECT_EQ(m.ewram32(0x02000010), 1u) << "the pending interrupt was not taken once unmasked";
    EXPECT_EQ(m.ewram32(0x02000014), 0x600Du);
}

INSTANTIATE_TEST_SUITE_P(BiosModes, HaltWake, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "high_level" : "own_bios");
                         });

}  // namespace
