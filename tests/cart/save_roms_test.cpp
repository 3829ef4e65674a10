// The public save-chip test programs run headless: each announces its chip
// through the save library's signature, the configuration picks the chip
// from it as a session does, and the program's verdict register (r12) is read
// at its idle loop: 0 on a pass, else the number of the first failing test.
//
// Test 6 of the SRAM and Flash programs stores a halfword at an odd save
// address and expects the chip to take the value's high byte there. Our CPU
// paths align halfword and word stores before they reach the bus, which then
// gives the chip the low byte at the even address, so those three programs
// stop at test 6 (tests 1-5 pass). The suite's reference run on another
// emulator stops at the same test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gba/rom_header.h"
#include "gba/save_config.h"
#include "headless_machine.h"
#include "runtime/runtime.h"

namespace {

struct SaveRom {
    const char* name;
    const char* rom;  // relative to the jsmolka suite folder
    gba::SaveType type;
    uint32_t first_failure;  // 0: the whole program passes
};

const SaveRom kRoms[] = {
    {"sram", "save/sram.gba", gba::SaveType::Sram, 6},
    {"flash64", "save/flash64.gba", gba::SaveType::Flash512, 6},
    {"flash128", "save/flash128.gba", gba::SaveType::Flash1M, 6},
    {"none", "save/none.gba", gba::SaveType::Unknown, 0},
};

class SaveRoms : public testing::TestWithParam<SaveRom> {};

TEST_P(SaveRoms, Verdict) {
    const SaveRom& s = GetParam();
    const std::string suite = std::string(QM_SHARED_DIR) + "/testroms/jsmolka-gba-tests";
    const std::string path = suite + "/" + s.rom;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "public test ROMs not present at " << suite;

    qmtest::HeadlessMachine m;
    std::string error;
    ASSERT_TRUE(m.load_rom_file(path, &error)) << error;
    std::vector<uint8_t> rom;
    ASSERT_TRUE(qmtest::read_file_bytes(path, &rom));

    // The chip the signature announces, sized as a session sizes it.
    const gba::RomHeader header = gba::parse_rom(rom.data(), rom.size());
    EXPECT_EQ(header.save_type, s.type);
    tarnwick::SaveConfiguration config{};
    gba::GbaSave& save = m.bus().save;
    if (tarnwick::resolve_save_configuration(header.save_type, std::nullopt, 0, nullptr, &config, &error)) {
        switch (config.type) {
            case gba::SaveType::Sram:
                save.configure_sram(config.size);
                break;
            case gba::SaveType::Flash512:
            case gba::SaveType::Flash1M:
                save.configure_flash(config.size);
                break;
            case gba::SaveType::Eeprom:
                save.configure_eeprom(config.size);
                break;
            default:
                break;
        }
    } else {
        EXPECT_EQ(s.type, gba::SaveType::Unknown) << error;
    }

    m.boot(true);
    ASSERT_TRUE(m.run_frames(60)) << "guest stopped reaching VBlank";
    EXPECT_EQ(g_cpu.R[12], s.first_failure) << "first failing test number in r12";
}

INSTANTIATE_TEST_SUITE_P(Jsmolka, SaveRoms, testing::ValuesIn(kRoms),
                         [](const testing::TestParamInfo<SaveRom>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
