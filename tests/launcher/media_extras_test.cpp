#include "launcher/media_extras.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher_fixture.h"
#include "support/file_size_limit.h"

namespace {

using lmtest::LauncherTest;
using lmtest::read_file;

TEST_F(LauncherTest, BatterySaveImportAndClearKeepABackup) {
    // The save the pre-boot offers is the starting ROM's name with ".sav".
    lmtest::GbaHost gba;
    lmtest::fill_gba_host(&gba, root_.string(), nullptr, path("game.gba"));
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &gba.host, nullptr);
    EXPECT_TRUE(m->battery_offered);
    const std::string save = gba.save_path;
    EXPECT_EQ(save, path("game.sav"));
    // Saves of two of the chips' sizes (EEPROM 512 bytes, SRAM 32 KiB).
    const std::string kFirst = "FIRST" + std::string(507, '\0');
    const std::string kSecond = "SECOND" + std::string(32762, '\0');
    const std::string first = write("first.sav", kFirst);
    const std::string second = write("second.sav", kSecond);

    // No save yet: created, no backup.
    EXPECT_TRUE(launcher_model_import_sram(m.get(), first.c_str()));
    EXPECT_EQ(read_file(save), kFirst);
    EXPECT_FALSE(exists(save + ".bak"));
    // The previous save becomes the backup.
    EXPECT_TRUE(launcher_model_import_sram(m.get(), second.c_str()));
    EXPECT_EQ(read_file(save), kSecond);
    EXPECT_EQ(read_file(save + ".bak"), kFirst);

    // A file of a size no save chip has is refused with the sizes accepted,
    // and neither the save nor its backup moves.
    for (const size_t size : {size_t{100}, size_t{0}, size_t{32769}, size_t{262144}}) {
        SCOPED_TRACE(size);
        const std::string odd = write("odd.sav", std::string(size, 'x'));
        EXPECT_FALSE(launcher_model_import_sram(m.get(), odd.c_str()));
        EXPECT_STREQ(m->status_text, ("The chosen file has " + std::to_string(size) +
                                      " bytes; a battery save of this game has 512 bytes, 8 KiB, 32 KiB, 64 KiB "
                                      "or 128 KiB. The battery save is unchanged.")
                                         .c_str());
        EXPECT_EQ(read_file(save), kSecond);
        EXPECT_EQ(read_file(save + ".bak"), kFirst);
        EXPECT_FALSE(exists(save + ".bak.2"));
    }

    // An unreadable choice changes nothing.
    EXPECT_FALSE(launcher_model_import_sram(m.get(), path("missing.sav").c_str()));
    EXPECT_EQ(read_file(save), kSecond);
    EXPECT_EQ(read_file(save + ".bak"), kFirst);

    // A backup that cannot be made (past a file size limit, as on a full
    // disk) stops the import: the save and the old backup stay as they were.
    bool done = true;
    ASSERT_TRUE(qmtest::with_file_size_limit(16 << 10, [&] { done = launcher_model_import_sram(m.get(), first.c_str()); }));
    EXPECT_FALSE(done);
    EXPECT_EQ(read_file(save), kSecond);
    EXPECT_EQ(read_file(save + ".bak"), kFirst);
    ASSERT_TRUE(qmtest::with_file_size_limit(16 << 10, [&] { done = launcher_model_clear_sram(m.get()); }));
    EXPECT_FALSE(done);
    EXPECT_EQ(read_file(save), kSecond);

    // A save that cannot be written stays whole: its 32 KiB backup fits
    // under the limit, the 64 KiB import does not.
    const std::string third = write("third.sav", std::string(65536, 'T'));
    ASSERT_TRUE(qmtest::with_file_size_limit(48 << 10, [&] { done = launcher_model_import_sram(m.get(), third.c_str()); }));
    EXPECT_FALSE(done);
    EXPECT_EQ(read_file(save), kSecond);
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(save).parent_path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

    EXPECT_TRUE(launcher_model_clear_sram(m.get()));
    EXPECT_FALSE(exists(save));
    EXPECT_EQ(read_file(save + ".bak"), kSecond);
    EXPECT_FALSE(launcher_model_clear_sram(m.get()));  // nothing to clear
    EXPECT_EQ(read_file(save + ".bak"), kSecond);
}

TEST_F(LauncherTest, PasswordRecord) {
    RecompLauncherCHostConfig host{};
    const std::string save = write("pw.sav", std::string(100, 'x'));
    host.password_save_path = save.c_str();
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &host, nullptr);
    EXPECT_STREQ(m->password_text, "");
    launcher_model_password_commit(m.get(), " 1234-5678\t1234\r\n");
    EXPECT_STREQ(m->password_text, "1234-5678-1234");
    std::string bytes = read_file(save);
    ASSERT_EQ(bytes.size(), 2048u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("QXVPASS\0", 8));
    EXPECT_EQ(bytes[8], 1);
    EXPECT_EQ(bytes[9], 1);
    EXPECT_EQ(bytes[20], 4);
    EXPECT_EQ(bytes[22], 'x');  // the old bytes past the record are kept, the padding is zeros
    EXPECT_EQ(bytes[99], 'x');
    EXPECT_EQ(bytes[100], '\0');

    // Refused: a 9, eleven digits, thirteen digits. Nothing is written.
    for (const char* bad : {"1234-5678-1239", "1234-5678-123", "1234-5678-1234-1", "1234-5678-12a4"}) {
        launcher_model_password_commit(m.get(), bad);
        EXPECT_EQ(read_file(save), bytes) << bad;
    }
    // One flipped bit of the check byte: reads back empty.
    bytes[21] = static_cast<char>(bytes[21] ^ 0x10);
    write("pw.sav", bytes);
    launcher_model_password_reload(m.get());
    EXPECT_STREQ(m->password_text, "");

    // At offset 2040 the file grows to 2062 bytes.
    host.password_offset = 2040;
    const std::string other = write("pw2.sav", std::string(100, 'y'));
    host.password_save_path = other.c_str();
    launcher_model_init(m.get(), nullptr, &host, nullptr);
    launcher_model_password_commit(m.get(), "888888888888");
    EXPECT_EQ(read_file(other).size(), 2062u);
    EXPECT_STREQ(m->password_text, "8888-8888-8888");

    // The text form.
    RecompLauncherCHostConfig text_host{};
    const std::string txt = path("pw.txt");
    text_host.password_text_path = txt.c_str();
    launcher_model_init(m.get(), nullptr, &text_host, nullptr);
    launcher_model_password_commit(m.get(), "HELLO");
    EXPECT_EQ(read_file(txt), "HELLO\n");
    EXPECT_STREQ(m->password_text, "HELLO");
}

TEST(MediaExtras, SolarAndSwitches) {
    RecompLauncherCHostConfig host{};
    launcher_profile_apply(&host);
    host.offer_solar = 1;
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &host, nullptr);
    launcher_model_set_solar_zip(m.get(), " \t 90210  ");
    EXPECT_STREQ(m->settings.solar_zip, "90210");
    launcher_model_set_solar_zip(m.get(), "  12345678901234567890");
    EXPECT_STREQ(m->settings.solar_zip, "123456789012345");
    launcher_model_set_solar_country(m.get(), nullptr);
    EXPECT_STREQ(m->settings.solar_country, "");
    launcher_model_set_solar_full_sun(m.get(), 100);
    EXPECT_EQ(m->settings.solar_full_sun, 300);
    launcher_model_set_solar_full_sun(m.get(), 5000);
    EXPECT_EQ(m->settings.solar_full_sun, 1200);
    launcher_model_set_solar_manual_step(m.get(), 12);
    EXPECT_EQ(m->settings.solar_manual_step, 8);
    launcher_model_set_solar_source(m.get(), 7);
    EXPECT_EQ(m->settings.solar_source, 1);

    EXPECT_EQ(launcher_model_visible_player_count(m.get()), 1);
    EXPECT_EQ(launcher_model_pak_ports(m.get()), 0);
    EXPECT_FALSE(launcher_model_multitap_available(m.get()));
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 0), 37);
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 1), 9);
    launcher_model_toggle_integer_scale(m.get());
    EXPECT_EQ(m->settings.integer_scale, 0);  // not offered
}

TEST(MediaExtras, TransferPakState) {
    RecompLauncherCHostConfig host{};
    host.system_name = "NINTENDO 64";
    host.max_players = 4;
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &host, nullptr);
    ASSERT_EQ(launcher_model_pak_ports(m.get()), 4);
    EXPECT_FALSE(launcher_model_tpak_enabled(m.get(), 0));
    launcher_model_set_tpak_rom(m.get(), 0, "/carts/red.gb");
    EXPECT_EQ(m->settings.tpak_state[0], 1);
    m->settings.tpak_state[0] = 0;
    EXPECT_TRUE(launcher_model_tpak_enabled(m.get(), 0));
    launcher_model_toggle_tpak(m.get(), 0);
    EXPECT_EQ(m->settings.tpak_state[0], -1);
    launcher_model_clear_tpak(m.get(), 0);
    EXPECT_FALSE(launcher_model_tpak_enabled(m.get(), 0));
    EXPECT_FALSE(launcher_model_tpak_enabled(m.get(), 4));
}

}  // namespace
