// The project's bridge check program on the project's BIOS, with no
// recompiled code: everything runs on the interpreter bridge.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "gba/rom_header.h"
#include "headless_machine.h"
#include "selfheal/self_heal.h"

namespace {

// Boots a guest program that leaves its results at fixed EWRAM addresses, then checks those words
// and what the self-heal module recorded about the run. boot() clears that record, so the misses
// reported belong to this program alone. The report goes to standard output and to a proposal
// file, the coverage to a JSON file, and slurp() reads both files back. A file that cannot be
// opened comes back as an empty string, which then fails the text checks.
std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(BridgeCheckProgram, RunsEntirelyOnTheInterpreter) {
    const std::string rom_path = std::string(QM_GUEST_DIR) + "/bridge_check.bin";
    const std::string bios_path = std::string(QM_GUEST_DIR) + "/bios.bin";
    qmtest::HeadlessMachine m;
    std::string error;
    if (!m.load_rom_file(rom_path, &error) || !m.load_bios_file(bios_path, &error)) {
        GTEST_SKIP() << "guest images not built (arm-none-eabi tools missing?): " << error;
    }
    std::vector<uint8_t> rom;
    ASSERT_TRUE(qmtest::read_file_bytes(rom_path, &rom));
    gba::RomHeader header = gba::parse_rom(rom.data(), rom.size());
    EXPECT_TRUE(header.valid) << header.error;
    EXPECT_EQ(header.title, "QMBRIDGECHK");

    // High-level mode answers only some services natively; the others still enter the BIOS image,
    // which is why its SWI vector is expected among the bridged addresses.
    m.boot(true);
    ASSERT_TRUE(m.run_frames(10));

    EXPECT_EQ(m.ewram32(0x02000000), 0xC631FB6Bu);  // checksum computed in Thumb
    EXPECT_EQ(m.ewram32(0x02000004), 0u);           // back in ARM state
    EXPECT_EQ(m.ewram32(0x02000008), 142u);         // 1000 / 7
    // The remainder of the same division: 1000 - 142 * 7 = 6.
    EXPECT_EQ(m.ewram32(0x0200000C), 6u);
    // Ten frames were run, so the bound leaves room for two that pass before the interrupt is set
    // up.
    EXPECT_GE(m.ewram32(0x02000010), 8u);  // one interrupt per frame
    EXPECT_GE(m.ewram32(0x02000014), 7u);
    EXPECT_EQ(m.ewram32(0x02000018), 0x600Du);

    EXPECT_TRUE(tarnwick::self_heal_any_misses());
    EXPECT_GT(tarnwick::self_heal_interpreted_insns(), 100u);

    const std::string proposal = ::testing::TempDir() + "bridge_check_misses.toml.frag";
    const std::string json_path = ::testing::TempDir() + "bridge_check_coverage.json";
    testing::internal::CaptureStdout();
    tarnwick::self_heal_write_report(proposal.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(out.rfind("self_heal_coverage=NOT_STATIC dispatch_misses=", 0), 0u) << out;
    EXPECT_NE(out.find("    bridged 0x08000000 (arm) x1\n"), std::string::npos) << out;  // cartridge entry
    EXPECT_NE(out.find("    bridged 0x00000008 (arm)"), std::string::npos) << out;       // BIOS SWI vector
    EXPECT_NE(out.find("    bridged 0x00000018 (arm)"), std::string::npos) << out;       // BIOS IRQ vector
    std::string toml = slurp(proposal);
    EXPECT_NE(toml.find("# game:  QMBRIDGECHK\n# code:  QMBC\n"), std::string::npos);
    EXPECT_NE(toml.find("[[extra_func]]\naddr = 0x08000000\nmode = \"arm\""), std::string::npos);
    ASSERT_TRUE(tarnwick::self_heal_write_coverage_json(json_path.c_str()));
    std::string json = slurp(json_path);
    // The prefix stops just before the digest, which changes whenever the guest image is built
    // differently.
    EXPECT_EQ(json.rfind("{\"ok\":true,\"program\":\"QMBRIDGECHK\",\"code\":\"QMBC\",\"sha1\":\"", 0), 0u);
    EXPECT_NE(json.find("\"coverage\":\"NOT_STATIC\""), std::string::npos);
}

}  // namespace
