/*
 * Runs the launcher's model through start-up, ROM choice, disc sets and netplay, and compares the
 * fields it leaves behind with fixed values. The LauncherTest cases build a host record, pass it
 * with optional settings to launcher_model_init, and then read the model's fields directly.
 * Several of them call init again on the same model, so they also rely on a second init replacing
 * what the first one left. Host records are either zeroed and filled by hand, to isolate one rule,
 * or built by fill_gba_host, to test what the GBA pre-boot hands over. The two LauncherRecords
 * cases only read constant tables and need no scratch folder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "launcher/hashes.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay_records.h"
#include "launcher/option_cyclers.h"
#include "launcher_fixture.h"

namespace {

using lmtest::LauncherTest;

// The model lives on the heap and is value-initialised; the caller owns it and lends the launcher
// functions a raw pointer through get().
std::unique_ptr<LauncherModel> make_model() {
    return std::make_unique<LauncherModel>();
}

// Pairs the last valid index of each table with the first one past it: 11 and 12 for buttons, 17
// and 18 for hotkeys, 7 and 8 for views. An index out of range gives "?" rather than null, so the
// result can be printed as it is. Adding an entry to a table moves these edges.
TEST(LauncherRecords, NameTables) {
    EXPECT_STREQ(launcher_button_name(0), "Up");
    EXPECT_STREQ(launcher_button_name(11), "Select");
    EXPECT_STREQ(launcher_button_name(12), "?");
    EXPECT_STREQ(launcher_hotkey_name(17), "Fast-forward toggle");
    EXPECT_STREQ(launcher_hotkey_name(18), "?");
    EXPECT_STREQ(launcher_view_name(7), "Lobby");
    EXPECT_STREQ(launcher_view_name(8), "?");
    EXPECT_STREQ(launcher_view_name(-1), "?");
}

// Pins the GBA row at its edges: ten buttons make index 9 the last, and five screen kinds make
// index 4 the last, which is the value a too-large screen_kind setting is pulled back to in
// SettingsClampsAtStart. A few fields of other rows are checked as well, so that a shifted column
// would show.
TEST(LauncherRecords, GbaProfileRow) {
    const LauncherSystemProfile& p = kSystemProfileGba;
    EXPECT_STREQ(p.id, "gba");
    EXPECT_EQ(p.button_count, 10);
    EXPECT_STREQ(p.buttons[9].name, "Select");
    EXPECT_EQ(p.buttons[9].index, 9);
    EXPECT_EQ(p.panel_mask, 0x3f5);
    EXPECT_EQ(p.screen_kind_count, 5);
    EXPECT_STREQ(p.screen_kinds[4], "Classic");
    EXPECT_STREQ(p.settings_panels[3], "solar");
    // Entry 5 is null, so code that walks the panels has to stop at or skip a null name.
    EXPECT_EQ(p.settings_panels[5], nullptr);
    EXPECT_EQ(p.save_kind, 1);
    EXPECT_EQ(p.memcard_slots, 1);
    EXPECT_EQ(kSystemProfilePsx.button_count, 24);
    EXPECT_EQ(kSystemProfilePsx.memcard_slots, 2);
    EXPECT_EQ(kSystemProfileNds.memcard_slots, 0);
    EXPECT_EQ(kSystemProfileN64.cell_order[0], 4);
}

// A null host must still give a usable model: the SNES profile with two players and placeholder
// texts. After that, host numbers out of range are pulled into range and not refused.
TEST_F(LauncherTest, NullHostAndClamps) {
    auto m = make_model();
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    EXPECT_STREQ(m->title, "Unknown Game");
    EXPECT_STREQ(m->media_label, "ROM");
    EXPECT_EQ(m->profile, &kSystemProfileSnes);
    EXPECT_EQ(m->max_players, 2);

    RecompLauncherCHostConfig host{};
    host.system_name = "SUPER NINTENDO";
    // The first five numbers go into the host record, the last four are read back from the model.
    // The view count has no expected column because the answer is 0 for every row.
    struct Case {
        int max_players, assist, paks, views, fixed_mode;
        int want_players, want_assist, want_paks, want_fixed;
    };
    // In the first row 11 assists become 8, 9 pak ports become 4 and pad mode 5 becomes 2; in the
    // second, pad mode -1 becomes 0. Player count 0 gives 2 while -3 gives 1, so zero is not
    // handled as just another number below the range.
    const Case kCases[] = {
        {0, 11, 9, 20, 5, 2, 8, 4, 2}, {12, 3, 2, 3, -1, 2, 3, 2, 0}, {-3, -1, -2, 0, 1, 1, 0, 0, 1}};
    for (const Case& c : kCases) {
        host.max_players = c.max_players;
        host.assist_count = c.assist;
        host.pak_port_count = c.paks;
        host.netplay_view_count = c.views;
        host.fixed_pad_mode = c.fixed_mode;
        // Host and model are reused from row to row, so a value that init failed to overwrite
        // would show up as the result of the previous row.
        launcher_model_init(m.get(), nullptr, &host, nullptr);
        EXPECT_EQ(m->max_players, c.want_players) << c.max_players;  // the SNES row caps at 2
        EXPECT_EQ(m->assist_count, c.want_assist);
        EXPECT_EQ(m->pak_port_count, c.want_paks);
        EXPECT_EQ(m->fixed_pad_mode, c.want_fixed);
        EXPECT_EQ(m->netplay_view_count, 0);  // no netplay interface, no views
    }
    // The player limit depends on the system: the same request for 12 players gave 2 on the SNES
    // row and gives 8 here.
    host.system_name = "PLAYSTATION";
    host.max_players = 12;
    launcher_model_init(m.get(), nullptr, &host, nullptr);
    EXPECT_EQ(m->max_players, 8);
}

// Names are matched without regard to case and as a whole: "Game Boy" must not be taken for "game
// boy advance", nor "nintendo" for "SUPER NINTENDO". A name that decides nothing falls back on
// uses_bios, which selects the PlayStation row, and otherwise on the SNES row.
TEST_F(LauncherTest, ProfileChoice) {
    auto m = make_model();
    RecompLauncherCHostConfig host{};
    const struct {
        const char* name;
        int uses_bios;
        const LauncherSystemProfile* want;
    } kCases[] = {
        {"game boy advance", 0, &kSystemProfileGba}, {"Game Boy", 0, &kSystemProfileGb},
        {"genesis", 0, &kSystemProfileGenesis},      {"nintendo", 0, &kSystemProfileNes},
        {"Virtual Boy", 0, &kSystemProfile_vb},      {"", 1, &kSystemProfilePsx},
        {nullptr, 0, &kSystemProfileSnes},           {"ATARI", 0, &kSystemProfileSnes},
    };
    for (const auto& c : kCases) {
        host.system_name = c.name;
        host.uses_bios = c.uses_bios;
        host.max_players = 4;
        launcher_model_init(m.get(), nullptr, &host, nullptr);
        EXPECT_EQ(m->profile, c.want) << (c.name ? c.name : "(null)");
    }
    // max_players is still 4 from the loop, so the 1 below is the GBA limit at work. The netplay
    // limit is kept apart from it and stays at 2.
    host.system_name = "GAME BOY ADVANCE";
    launcher_model_init(m.get(), nullptr, &host, nullptr);
    EXPECT_EQ(m->max_players, 1);
    EXPECT_EQ(m->np_host_max_players, 2);
    EXPECT_STREQ(m->bind_label[0][0], "Up");
    EXPECT_STREQ(m->bind_label[0][9], "C");
    EXPECT_STREQ(m->bind_label[0][10], "");  // the GBA pad has ten buttons
    // Player two gets labels too, although this system has a single local player.
    EXPECT_STREQ(m->bind_label[1][3], "(unbound)");
    EXPECT_STREQ(m->pad_label[0][9], "(unbound)");
}

// Feeds init stored settings that are out of range, stale or not offered by the host, and checks
// what the model makes of them. The caller's record s is only the input; the corrected values are
// in m->settings.
TEST_F(LauncherTest, SettingsClampsAtStart) {
    auto m = make_model();
    RecompLauncherCHostConfig host{};
    launcher_profile_apply(&host);
    // Set after launcher_profile_apply, so the profile cannot overwrite it. With patching not
    // offered, the flag, the path and the hash of the patched image must all be cleared together.
    host.offer_rom_patch = 0;
    RecompLauncherCSettings s{};
    s.rewind_interval = 30;
    s.rewind_depth = 75;
    s.patch_enabled = 1;
    std::strcpy(s.patch_path, "x.ips");
    std::strcpy(s.patched_image_sha1, "abc");
    // The input and the model use 0 differently: -1 on the way in means off and becomes 0, while 0
    // means not set and becomes 1. Passing the model's own 0 back in as a stored value would
    // therefore turn a card on.
    s.memcard_enabled[0] = -1;
    s.memcard_enabled[1] = 0;
    // A launch request left over in the stored settings must not survive into a new start, so
    // pending comes back as 0.
    s.np_launch.pending = 7;
    s.screen_kind = 9;
    s.adaptive_view = 1;
    launcher_model_init(m.get(), &s, &host, nullptr);
    EXPECT_EQ(m->settings.rewind_interval, 15);
    EXPECT_EQ(m->settings.rewind_depth, 50);
    EXPECT_EQ(m->settings.patch_enabled, 0);
    EXPECT_STREQ(m->settings.patch_path, "");
    EXPECT_STREQ(m->settings.patched_image_sha1, "");
    EXPECT_EQ(m->settings.memcard_enabled[0], 0);
    EXPECT_EQ(m->settings.memcard_enabled[1], 1);
    EXPECT_EQ(m->settings.np_launch.pending, 0u);
    EXPECT_EQ(m->settings.screen_kind, 4);  // five GBA screen models
    EXPECT_EQ(m->settings.adaptive_view, 0);
    // ff_speed was left at zero and comes out as 2, the lower end of the GBA range checked in
    // HostRecordAsThePrebootFillsIt.
    EXPECT_EQ(m->settings.ff_speed, 2);
    EXPECT_STREQ(m->np_port, "7777");
    EXPECT_STREQ(m->np_direct_ip, "127.0.0.1");
    EXPECT_EQ(m->np_selected_lobby, -1);
    EXPECT_EQ(m->job_progress, -1.0f);
    EXPECT_EQ(m->setup_step, 1);

    // View numbers end at 7, so the request for 10 is ignored and view 3 stays open. The flag is
    // raised by hand to show that leaving view 3 for view 1 drops it.
    launcher_model_set_view(m.get(), 3);
    m->np_list_requested = true;
    launcher_model_set_view(m.get(), 10);
    EXPECT_EQ(m->view, 3u);
    launcher_model_set_view(m.get(), 1);
    EXPECT_FALSE(m->np_list_requested);
    // Player 12 is pulled back to 7, the last index, and the call also switches to view 2.
    launcher_model_open_config(m.get(), 12);
    EXPECT_EQ(m->view, 2u);
    EXPECT_EQ(m->selected_player, 7);
}

// The pre-boot's host record on an 8 MiB image: the size label and the SHA-1
// verdict against the edition's identity.
TEST_F(LauncherTest, SetRomMeasuresAndIdentifies) {
    lmtest::GbaHost gba;
    lmtest::fill_gba_host(&gba, root_.string());
    EXPECT_STREQ(gba.host.system_name, "GAME BOY ADVANCE");
    EXPECT_STREQ(gba.host.title, "Launcher Test Game");
    EXPECT_STREQ(gba.host.subtitle, "USA/Europe");
    ASSERT_EQ(gba.host.sha1_count, 1u);

    auto m = make_model();
    launcher_model_init(m.get(), nullptr, &gba.host, nullptr);
    EXPECT_FALSE(m->rom_loaded);
    EXPECT_STREQ(m->rom_name, "(none)");

    std::vector<uint8_t> rom = lmtest::rom_image();
    // 8 MiB is 8,388,608 bytes; divided by 1,048,576 that is 8.00 MB, and times eight 64 Mbit,
    // which gives the label.
    const std::string good = write_bytes("roms/good.gba", rom);
    launcher_model_set_rom(m.get(), good.c_str());
    EXPECT_STREQ(m->size_label, "8.00 MB (64 Mbit)");
    EXPECT_STREQ(m->rom_name, "good.gba");
    EXPECT_STREQ(m->rom_sha1_hex, lmtest::rom_sha1());
    EXPECT_TRUE(m->sha1_ok);
    EXPECT_TRUE(launcher_model_rom_verified(m.get()));

    // One flipped bit leaves the size and its label the same, so only the hash can tell this image
    // from the good one.
    rom[100] ^= 1;
    const std::string bad = write_bytes("roms/bad.gba", rom);
    launcher_model_set_rom(m.get(), bad.c_str());
    EXPECT_STREQ(m->size_label, "8.00 MB (64 Mbit)");
    EXPECT_FALSE(m->sha1_ok);
    EXPECT_FALSE(launcher_model_rom_verified(m.get()));

    // rom_loaded says that a path is chosen, not that the file could be read: it stays true for a
    // missing file, whose size shows as "--". Only the null path below clears it and brings back
    // "(none)".
    launcher_model_set_rom(m.get(), path("missing.gba").c_str());
    EXPECT_STREQ(m->size_label, "--");
    EXPECT_TRUE(m->rom_loaded);
    launcher_model_set_rom(m.get(), write("empty.gba", "").c_str());
    EXPECT_STREQ(m->size_label, "--");
    launcher_model_set_rom(m.get(), nullptr);
    EXPECT_FALSE(m->rom_loaded);
    EXPECT_STREQ(m->rom_name, "(none)");
}

// An entry has to match all 40 hex digits, in either case. The entries of 39 and 41 digits would
// pass a comparison that stopped at the shorter of the two strings.
TEST_F(LauncherTest, Sha1ListMatching) {
    const std::string content = "hello";
    const char* lower = "aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d";
    const char* upper = "AAF4C61DDCC5E8A2DABEDE0F3B482CD9AEA9434D";
    const std::string short39 = std::string(lower).substr(0, 39);
    const std::string long41 = std::string(lower) + "0";
    const struct {
        const char* entry;
        bool ok;
    } kCases[] = {{lower, true}, {upper, true}, {short39.c_str(), false}, {long41.c_str(), false}};
    const std::string file = write("rom.bin", content);
    for (const auto& c : kCases) {
        // The null entry comes first on purpose: it has to be skipped without ending the search,
        // as the entry under test sits at index 1.
        const char* list[2] = {nullptr, c.entry};
        RecompLauncherCHostConfig host{};
        host.sha1_list = list;
        host.sha1_count = 2;
        auto m = make_model();
        // Given a path as its last argument, init loads and checks the file itself, with no call
        // to launcher_model_set_rom.
        launcher_model_init(m.get(), nullptr, &host, file.c_str());
        EXPECT_EQ(m->sha1_ok, c.ok) << c.entry;
    }
}

TEST_F(LauncherTest, HeaderSkipAndOtherChecks) {
    // A copier header (size % 1024 == 512) and an iNES header are not hashed.
    std::string body(16u << 10, 'q');
    const std::string with_copier = std::string(512, '\0') + body;
    // These 16 bytes are a header with nothing behind it, so the file is hashed whole. The 40-byte
    // one loses its first 16 bytes and 24 are hashed. The copier case has 512 + 16384 = 16896
    // bytes, which leaves 512 when divided by 1024, and so loses its first 512.
    std::string nes16 = "NES\x1a" + std::string(12, 'z');
    std::string nes40 = "NES\x1a" + std::string(36, 'y');
    struct Case {
        std::string file;
        std::string hashed;
    } kCases[] = {{with_copier, body}, {nes16, nes16}, {nes40, nes40.substr(16)}};
    for (const Case& c : kCases) {
        uint8_t sha256[32];
        // The expected values are computed from the bytes that should be hashed, so this test
        // settles which bytes are chosen, not whether the hash functions are right.
        velui_sha256_compute(c.hashed.data(), c.hashed.size(), sha256);
        uint8_t list[1][32];
        std::memcpy(list[0], sha256, 32);
        RecompLauncherCHostConfig host{};
        host.check_crc32 = 1;
        host.expected_crc32 = velui_crc32_compute(c.hashed.data(), c.hashed.size());
        host.sha256_list = list;
        host.sha256_count = 1;
        auto m = make_model();
        launcher_model_init(m.get(), nullptr, &host, write("img.bin", c.file).c_str());
        EXPECT_TRUE(m->crc32_ok) << c.file.size();
        EXPECT_TRUE(m->sha256_ok) << c.file.size();
        // No SHA-1 list is set here: matching CRC-32 and SHA-256 values are enough for a verified
        // ROM.
        EXPECT_TRUE(launcher_model_rom_verified(m.get()));
    }
    // No check configured: never verified.
    RecompLauncherCHostConfig none{};
    auto m = make_model();
    launcher_model_init(m.get(), nullptr, &none, write("any.bin", "abc").c_str());
    EXPECT_TRUE(m->rom_loaded);
    EXPECT_FALSE(launcher_model_rom_verified(m.get()));
}

TEST_F(LauncherTest, FileLargerThanTwoGiBIsRefused) {
    const std::string big = path("big.gba");
    {
        FILE* f = std::fopen(big.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // 3 GiB is 3,221,225,472 bytes, more than a signed 32-bit number holds, hence the long
        // long constant.
        ASSERT_EQ(ftruncate(fileno(f), (3ll << 30)), 0);  // sparse: no disk space used
        std::fclose(f);
    }
    lmtest::GbaHost gba;
    lmtest::fill_gba_host(&gba, root_.string());
    auto m = make_model();
    launcher_model_init(m.get(), nullptr, &gba.host, nullptr);
    launcher_model_set_rom(m.get(), big.c_str());
    // The size is still measured and shown for a refused file: 3 GiB is 3072 MB, or 24576 Mbit.
    EXPECT_STREQ(m->size_label, "3072.00 MB (24576 Mbit)");
    EXPECT_FALSE(m->sha1_ok);
    EXPECT_STREQ(m->status_text, "The chosen file is larger than 2 GiB; it cannot be a game image.");
    std::vector<uint8_t> data;
    // The reader has a result of its own for this case and leaves the buffer empty, so a caller
    // never sees part of the file.
    EXPECT_EQ(lm_read_whole_file(big.c_str(), &data), LmReadResult::TooLarge);
    EXPECT_TRUE(data.empty());
}

TEST_F(LauncherTest, DiscSetSelectionAndAutofill) {
    write("a/Game (Disc 1).cue", "1");
    write("a/Game (Disc 2).cue", "2");
    write("a/Game (Disc 3).cue", "3");
    const std::string d1 = path("a/Game (Disc 1).cue");
    // An entry numbered 0 takes its position plus one, so the second is disc 2, and without a
    // label it is shown as "Disc 2". The third keeps its own number 7 and its label. The /host
    // paths supply only names to match and suggest; no disc counts as ready because of them.
    const RecompLauncherCDiscEntry discs[3] = {{0, nullptr, "/host/Game (Disc 1).cue"},
                                               {0, "", "/host/Game (Disc 2).cue"},
                                               {7, "Bonus", "/host/Game (Disc 3).cue"}};
    RecompLauncherCHostConfig host{};
    host.system_name = "PLAYSTATION";
    host.disc_list = discs;
    host.disc_count = 3;
    auto m = make_model();
    launcher_model_init(m.get(), nullptr, &host, nullptr);
    EXPECT_EQ(launcher_model_disc_count(m.get()), 3);
    EXPECT_STREQ(launcher_model_disc_label(m.get(), 1), "Disc 2");
    EXPECT_STREQ(launcher_model_disc_label(m.get(), 2), "Bonus");
    EXPECT_EQ(launcher_model_disc_number(m.get(), 2), 7);
    EXPECT_STREQ(launcher_model_disc_suggested_name(m.get(), 1), "Game (Disc 2).cue");
    EXPECT_EQ(launcher_model_discs_ready_count(m.get()), 0);

    // The stem match ignores folders, extension and case.
    launcher_model_set_rom(m.get(), path("elsewhere/game (disc 2).BIN").c_str());
    // The chosen file does not exist, so the name alone selects the disc. The index is 1 but the
    // stored disc number is 2.
    EXPECT_EQ(m->disc_selected, 1);
    EXPECT_EQ(m->settings.disc_number, 2);

    launcher_model_set_disc_path(m.get(), 0, d1.c_str());
    // Autofill takes the path known for one disc, puts the other discs' numbers in place of its
    // number, and counts the files it finds. "(Disc 2)" exists; for the third disc it looks for
    // "(Disc 7)", so the "(Disc 3)" file is left alone.
    EXPECT_EQ(launcher_model_autofill_sibling_discs(m.get()), 1);  // disc 3 has number 7: no such file
    EXPECT_STREQ(launcher_model_disc_path(m.get(), 1), path("a/Game (Disc 2).cue").c_str());
    EXPECT_STREQ(m->rom_path, path("a/Game (Disc 2).cue").c_str());  // disc 2 is the selected one

    // A source numbered 12 is not the token for disc 1.
    const RecompLauncherCDiscEntry two[2] = {{1, nullptr, "x1"}, {2, nullptr, "x2"}};
    host.disc_list = two;
    host.disc_count = 2;
    write("b/Game Disc 12.cue", "");
    // This file is the bait: if the 1 in "12" were taken as the number of disc 1 and replaced by
    // 2, the result would be "Disc 22", which exists and would be filled in wrongly.
    write("b/Game Disc 22.cue", "");
    launcher_model_init(m.get(), nullptr, &host, nullptr);
    launcher_model_set_disc_path(m.get(), 0, path("b/Game Disc 12.cue").c_str());
    EXPECT_EQ(launcher_model_autofill_sibling_discs(m.get()), 0);

    // SBI without a chosen disc.
    launcher_model_set_rom(m.get(), nullptr);
    // The extension is recognised in capitals as well. With the ROM cleared just before, there is
    // no disc for the SBI file to belong to, so the user is told to choose one.
    launcher_model_set_rom(m.get(), "x.SBI");
    EXPECT_STREQ(m->status_text, "Select a supported disc first, then select its matching SBI file.");
}

}  // namespace

namespace {

// The host's netplay client is asked for a player name when the settings
// have none, and whether the player is already in a lobby; a client that the
// host does not offer is never asked.
TEST_F(LauncherTest, NetplayClientQueriesAtStart) {
    // The callbacks are plain function pointers, so their lambdas capture nothing and reach this
    // state through user_data. The counter shows how often the model asked for a name.
    struct Client {
        int asked = 0;
        int in_lobby = 1;
    } client;
    RecompLauncherCNetplayCallbacks np{};
    np.user_data = &client;
    np.default_player_name = [](void* u) -> const char* {
        ++static_cast<Client*>(u)->asked;
        return "Robin";
    };
    np.in_lobby = [](void* u) { return static_cast<Client*>(u)->in_lobby; };
    np.rollback_enabled = [](void*) { return 0; };
    np.input_delay = [](void*) { return 1; };
    RecompLauncherCHostConfig host{};
    launcher_profile_apply(&host);
    host.netplay = &np;
    host.lan_lobby_address = "10.0.0.2:7777";
    host.open_lobby = 1;

    auto m = make_model();
    launcher_model_init(m.get(), nullptr, &host, nullptr);
    // The callbacks, the address and open_lobby are all set already; offer_netplay alone decides
    // whether they are used.
    EXPECT_EQ(client.asked, 0) << "netplay not offered";
    EXPECT_EQ(m->view, 0u);
    EXPECT_FALSE(m->np_in_lan_lobby);

    host.offer_netplay = 1;
    m = make_model();
    launcher_model_init(m.get(), nullptr, &host, nullptr);
    EXPECT_EQ(client.asked, 1);
    EXPECT_STREQ(m->settings.player_name, "Robin");
    EXPECT_STREQ(m->np_name_edit, "Robin");
    // The lobby name is built from the player name, so it depends on the client's answer having
    // been taken first.
    EXPECT_STREQ(m->np_lobby_name, "Robin's Lobby");
    EXPECT_EQ(m->view, 3u);
    EXPECT_TRUE(m->np_in_lan_lobby);
    EXPECT_STREQ(m->np_lan_address, "10.0.0.2:7777");
    EXPECT_FALSE(m->np_rollback);
    // The client reports a delay of 1 and the model holds 6, so the reported number is not taken
    // over as it is.
    EXPECT_EQ(m->np_input_delay, 6);

    // A name of its own is kept; out of a lobby nothing is taken.
    RecompLauncherCSettings s{};
    std::snprintf(s.player_name, sizeof s.player_name, "%s", "Ash");
    client.in_lobby = 0;
    m = make_model();
    launcher_model_init(m.get(), &s, &host, nullptr);
    // Still 1 from the previous start: a stored name means the client is not asked again.
    EXPECT_EQ(client.asked, 1);
    EXPECT_STREQ(m->settings.player_name, "Ash");
    EXPECT_FALSE(m->np_in_lan_lobby);
    EXPECT_STREQ(m->np_lan_address, "");
}

TEST_F(LauncherTest, HostRecordAsThePrebootFillsIt) {
    lmtest::GbaHost own;
    lmtest::fill_gba_host(&own, root_.string(), nullptr, path("game.gba"));
    const RecompLauncherCHostConfig& h = own.host;
    EXPECT_STREQ(h.system_name, "GAME BOY ADVANCE");
    EXPECT_STREQ(h.system_id, "gba");
    EXPECT_STREQ(h.media_label, "ROM");
    EXPECT_EQ(h.max_players, 1);
    EXPECT_EQ(h.offer_screen_kind, 1);
    EXPECT_EQ(h.uses_bios, 1);
    EXPECT_STREQ(h.sha1_list[0], lmtest::rom_sha1());
    EXPECT_EQ(h.offer_widescreen, 0);
    EXPECT_EQ(h.aspect_count, 0);
    EXPECT_EQ(h.assist_count, 0);
    EXPECT_EQ(h.offer_rom_patch, 0);
    // With CRC-32 off and no SHA-256 entries, the ROM is identified by its SHA-1 alone.
    EXPECT_EQ(h.check_crc32, 0);
    EXPECT_EQ(h.sha256_count, 0u);
    EXPECT_EQ(h.setup_required, 0);

    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &h, nullptr);
    EXPECT_EQ(m->profile, &kSystemProfileGba);
    EXPECT_EQ(m->max_players, 1);
    EXPECT_TRUE(m->battery_offered);
    EXPECT_FALSE(m->netplay_enabled);
    EXPECT_FALSE(m->setup_open);
    EXPECT_EQ(m->ff_speed_min, 2);
    EXPECT_EQ(m->ff_speed_max, 10);

    // A game whose options offer the wide views and the assist tools.
    static const char* const kAspects[] = {"Native", "Wide"};
    // Labels and widths are parallel arrays under the one aspect_count, so entry 1 is "Wide" at
    // 320. The options hold bare pointers to them, and static storage keeps those valid.
    static const uint16_t kWidths[] = {240, 320};
    tarnwick::RunOptions o = tarnwick::game_run_options(nullptr);
    o.wide_view_offered = true;
    o.wide_view_width = 320;
    o.aspect_labels = kAspects;
    o.aspect_widths = kWidths;
    o.aspect_count = 2;
    o.adaptive_view_offered = true;
    o.resize_view_capable = true;
    o.resize_max_width = 400;
    o.assist_tools_offered = true;
    o.solar_sensor = true;
    lmtest::GbaHost offered;
    lmtest::fill_gba_host(&offered, root_.string(), &o);
    EXPECT_EQ(offered.host.offer_widescreen, 0);  // the aspect list replaces the fixed toggle
    EXPECT_EQ(offered.host.aspect_count, 2);
    EXPECT_EQ(offered.host.aspect_experimental, 1);
    EXPECT_EQ(offered.host.offer_adaptive_view, 1);
    EXPECT_EQ(offered.host.assist_count, 2);
    EXPECT_EQ(offered.host.offer_solar, 1);
    RecompLauncherCSettings s{};
    // Only two aspects exist, so index 5 is pulled back to 1, which is why the view mode label
    // below reads "Wide". The assist keys and buttons were left at zero and are filled with
    // defaults.
    s.aspect_index = 5;
    launcher_model_init(m.get(), &s, &offered.host, nullptr);
    EXPECT_EQ(m->settings.aspect_index, 1);
    EXPECT_EQ(m->settings.assist_key[0], 30);
    EXPECT_EQ(m->settings.assist_pad[1], 111);
    EXPECT_EQ(m->settings.ff_speed, 2);
    EXPECT_STREQ(launcher_model_view_mode_label(m.get()), "Wide");
}

// The battery save the pre-boot offers: the options' path, else the starting
// ROM's name with ".sav" beside it, else none at all.
TEST_F(LauncherTest, HostRecordBatterySave) {
    // Only the last extension is replaced, so "Game.v1.GBA" becomes "Game.v1.sav" in the same
    // folder, and a name without one has ".sav" added. A path from the options is passed on
    // unchanged, even a relative one.
    const struct {
        const char* option;
        std::string rom;
        std::string want;  // empty: no save offered
    } kCases[] = {
        {"chosen.sav", path("game.gba"), "chosen.sav"},
        {"", path("game.gba"), path("game.sav")},
        {nullptr, path("roms/Game.v1.GBA"), path("roms/Game.v1.sav")},
        {nullptr, path("game"), path("game.sav")},
        {nullptr, "", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.rom);
        tarnwick::RunOptions o = tarnwick::game_run_options(c.option);
        lmtest::GbaHost gba;
        lmtest::fill_gba_host(&gba, root_.string(), &o, c.rom);
        auto m = std::make_unique<LauncherModel>();
        launcher_model_init(m.get(), nullptr, &gba.host, nullptr);
        if (c.want.empty()) {
            EXPECT_EQ(gba.host.battery_save_path, nullptr);
            EXPECT_FALSE(m->battery_offered);
        } else {
            // Has to stop the test here on failure, because building a std::string from a null
            // pointer on the next line is undefined.
            ASSERT_NE(gba.host.battery_save_path, nullptr);
            EXPECT_EQ(std::string(gba.host.battery_save_path), c.want);
            EXPECT_TRUE(m->battery_offered);
        }
    }
}

}  // namespace
