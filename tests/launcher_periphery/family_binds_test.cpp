// The bind layer's family branches with the full launcher model: pad
// profiles of "psx" and "n64", the NES camera keys, the SNES gamepad mapping
// in config.ini, and input.ini pad profiles against golden files.
#include "launcher/family_binds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "family_stores_fixture.h"
#include "launcher/launcher_records.h"
#include "launcher/media_extras.h"
#include "launcher/memcard_format.h"
#include "launcher/platform/launcher_gamepad.h"

// Runs the bind layer against a real LauncherModel and checks both ends: the labels and settings
// in the model, and the text the stores write to disk. The fixture tests choose a system profile,
// change binds or pads through the launcher calls, then read the files back or compare them with
// golden copies. The two path globals tell the bind layer which files to use, so they are shared
// state that the fixture sets before a test and clears after it.
extern const char* g_launcher_config_path;
extern const char* g_launcher_keybinds_path;

namespace {

// These profiles carry no button table, only a count, so the tests address buttons by index. The
// model keeps a pointer to the profile, which is why they are constants that outlive each test.
const LauncherSystemProfile kPsx{.id = "psx", .name = "PLAYSTATION", .buttons = nullptr, .button_count = 24};
const LauncherSystemProfile kN64{.id = "n64", .name = "NINTENDO 64", .buttons = nullptr, .button_count = 18};
const LauncherSystemProfile kNes{.id = "nes", .name = "NES", .buttons = nullptr, .button_count = 8};
const LauncherSystemProfile kSnes{
    .id = "snes", .name = "SUPER NINTENDO", .buttons = nullptr, .button_count = 12};
const LauncherSystemProfile kGenesis{
    .id = "genesis", .name = "GENESIS", .buttons = nullptr, .button_count = 12};
const LauncherSystemProfile kGb{.id = "gb", .name = "GAME BOY", .buttons = nullptr, .button_count = 8};

// Value-initialised first, so any field not set here is zero rather than garbage.
LauncherPadInfo pad(int id, const char* name, const char* guid) {
    LauncherPadInfo p{};
    p.instance_id = id;
    lm_copy_text(p.name, name);
    lm_copy_text(p.guid, guid);
    return p;
}

class FamilyBinds : public FamilyStoreFolder {
protected:
    void SetUp() override {
        FamilyStoreFolder::SetUp();
        model_ = std::make_unique<LauncherModel>();
        g_launcher_config_path = "config.ini";
        // With no keybinds path the stores fall back to a default name; the psx test finds its
        // binds in keybinds.ini this way. The N64 test sets a path of its own.
        g_launcher_keybinds_path = nullptr;
    }
    void TearDown() override {
        // The globals outlive the test, so they are cleared to keep one test's paths from leaking
        // into the next.
        g_launcher_config_path = nullptr;
        g_launcher_keybinds_path = nullptr;
        FamilyStoreFolder::TearDown();
    }
    void use(const LauncherSystemProfile& profile, int players) {
        model_->profile = &profile;
        model_->max_players = players;
        model_->settings.multitap = 1;
    }
    // p counts from 0, as the model's arrays do, while most launcher calls below take a player
    // number from 1: gamepad(1, ...) is saved as player 2. Source 2 selects the gamepad.
    void gamepad(int p, const char* guid, const char* name = "") {
        model_->settings.input_source[p] = 2;
        lm_copy_text(model_->settings.pad_guid[p], guid);
        lm_copy_text(model_->pad_name[p], name);
    }
    std::unique_ptr<LauncherModel> model_;
};

TEST(PadNames, DefaultNames) {
    char out[64];
    launcher_default_pad_name("", out, sizeof out);
    EXPECT_STREQ(out, "Controller");
    launcher_default_pad_name("abc", out, sizeof out);
    EXPECT_STREQ(out, "Controller abc");
    launcher_default_pad_name("030000005e040000ea0200000123abcd", out, sizeof out);
    // A long GUID is cut to an ellipsis, U+2026, and its last eight characters. The literal is
    // split because 0123abcd are hex digits and would otherwise be read as part of the \xA6
    // escape.
    EXPECT_STREQ(out,
                 "Controller \xE2\x80\xA6"
                 "0123abcd");
}

TEST_F(FamilyBinds, PsxLoadWritesBothFilesAndFillsLabels) {
    use(kPsx, 2);
    gamepad(1, "guid-p2", "");
    // Set before loading, so the value has to survive the load to reach the saved profile.
    model_->settings.deadzone_pct[1] = 25;
    ASSERT_TRUE(launcher_family_binds_load(model_.get()));
    EXPECT_EQ(read("keybinds.ini"), golden("psx_keybinds_default.ini"));
    EXPECT_STREQ(model_->bind_label[0][4], "A");  // triangle
    EXPECT_STREQ(model_->bind_alt_label[0][4], "(unbound)");
    EXPECT_STREQ(model_->pad_name[1], "Controller guid-p2") << "hydrated with the default name";
    // Slot 1 is the alternative bind, so the result shows in bind_alt_label. Code 513 reads as
    // Mouse1 and 517 as Mouse5 in the NES test: mouse button n is 512 + n.
    EXPECT_TRUE(launcher_family_set_button_slot(model_.get(), 1, 4, 1, 513));
    EXPECT_STREQ(model_->bind_alt_label[0][4], "Mouse1");

    launcher_binds_save_psx_gamepad(model_.get(), 2);
    EXPECT_EQ(read("input.ini"), golden("psx_input_saved_profile.ini"));
    EXPECT_EQ(launcher_binds_psx_known_count(), 1);
    char guid[40], name[64];
    ASSERT_TRUE(launcher_binds_psx_known_at(0, guid, sizeof guid, name, sizeof name));
    EXPECT_STREQ(guid, "guid-p2");
    EXPECT_STREQ(name, "Controller guid-p2");
}

TEST_F(FamilyBinds, PsxSyncPicksFreePads) {
    use(kPsx, 2);
    launcher_family_binds_load(model_.get());
    gamepad(1, "held");
    model_->settings.input_source[0] = 2;
    // Player 2 already holds the first pad, so player 1, on a gamepad but with no GUID, must get
    // the second one and its instance id 6.
    const LauncherPadInfo two[] = {pad(5, "Pad A", "held"), pad(6, "Pad B", "free")};
    launcher_binds_sync_psx_pad_sources(model_.get(), two, 2);
    EXPECT_STREQ(model_->settings.pad_guid[0], "free");
    EXPECT_EQ(model_->pad_instance[0], 6);

    // Player 1 has to be without a GUID again, or the sync would have no pad to choose. Only the
    // held one is connected now, and it is shared rather than leaving the player with none.
    model_->settings.pad_guid[0][0] = '\0';
    const LauncherPadInfo one[] = {pad(5, "Pad A", "held")};
    launcher_binds_sync_psx_pad_sources(model_.get(), one, 1);
    EXPECT_STREQ(model_->settings.pad_guid[0], "held") << "two players on one pad";

    // A pad reporting "Gamepad" never replaces a name; a pad that goes away
    // drops the instance id.
    lm_copy_text(model_->pad_name[0], "My Pad");
    const LauncherPadInfo generic[] = {pad(7, "Gamepad", "held")};
    launcher_binds_sync_psx_pad_sources(model_.get(), generic, 1);
    EXPECT_STREQ(model_->pad_name[0], "My Pad");
    EXPECT_EQ(model_->pad_instance[0], 7);
    launcher_binds_sync_psx_pad_sources(model_.get(), nullptr, 0);
    EXPECT_EQ(model_->pad_instance[0], 0);
}

TEST_F(FamilyBinds, N64ProfilesAndFields) {
    use(kN64, 4);
    g_launcher_keybinds_path = "input.cfg";
    gamepad(0, "guid-a", "Pad A");
    // Players 1 and 3 share one GUID on purpose: deleting the profile through player 1 at the end
    // must release both.
    gamepad(2, "guid-a", "Pad A");
    model_->settings.deadzone_pct[0] = 140;  // saved clamped to 100
    ASSERT_TRUE(launcher_family_binds_load(model_.get()));
    EXPECT_STREQ(model_->bind_label[3][0], "X") << "one keyboard mapping for all players";

    launcher_binds_save_n64_gamepad(model_.get(), 1);
    EXPECT_EQ(read("input.ini"), golden("n64_input_saved_profile.ini"));

    // Clearing a key while on a gamepad clears the controller device.
    launcher_binds_set_field(model_.get(), 1, 0, 0, 0, -1);
    // 9 is neither expected result, so the zero kind read below must have been written by the
    // call.
    int kind = 9, code = 9;
    vel_n64_binds_get("input.cfg", 1, 0, 0, &kind, &code);
    EXPECT_EQ(kind, 0);
    // The keyboard device keeps its bind: code 27 is the SDL scancode of X, the label seen above.
    vel_n64_binds_get("input.cfg", 0, 0, 0, &kind, &code);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(code, 27);

    // A pad bind mirrors into slot 0 of the controller device.
    launcher_family_set_pad_button(model_.get(), 1, 2, 2, 5, -1);
    vel_n64_binds_get("input.cfg", 1, 2, 0, &kind, &code);
    // The arguments 2, 5, -1 name an axis, its index and its direction. The store keeps the
    // negative half of axis 5 as kind 4 with code 5.
    EXPECT_EQ(kind, 4);
    EXPECT_EQ(code, 5);

    launcher_binds_delete_n64_gamepad(model_.get(), 1);
    // Deletion goes by GUID, not by player, so player 3 leaves the gamepad too and its GUID is
    // emptied.
    EXPECT_EQ(model_->settings.input_source[0], 1);
    EXPECT_EQ(model_->settings.input_source[2], 1);
    EXPECT_STREQ(model_->settings.pad_guid[2], "");
}

TEST_F(FamilyBinds, NesCameraAndZapper) {
    use(kNes, 4);
    ASSERT_TRUE(launcher_family_binds_load(model_.get()));
    EXPECT_TRUE(model_->zapper_mouse);
    EXPECT_STREQ(model_->camera_label[0], "Keypad 8");
    launcher_binds_set_camera(model_.get(), 12, 4);
    launcher_binds_set_camera(model_.get(), 0, 517);
    EXPECT_STREQ(model_->camera_label[0], "Mouse5");
    launcher_binds_reset_camera(model_.get());
    EXPECT_STREQ(model_->camera_label[0], "Keypad 8");
    launcher_binds_set_zapper(0, 0);
    // Drops what the store holds in memory, so the load below has to take the zapper flags from
    // the file. Without it the test could pass with nothing written.
    vel_nes_binds_forget_for_testing();
    launcher_family_binds_load(model_.get());
    EXPECT_FALSE(model_->zapper_mouse);
    EXPECT_FALSE(model_->zapper_crosshair);
    // Code 26 is the SDL scancode of W; player 4 lands in row 3 of the labels.
    launcher_family_set_button(model_.get(), 4, 0, 26);
    EXPECT_STREQ(model_->bind_label[3][0], "W");
}

TEST_F(FamilyBinds, GenesisAndGameBoyBranches) {
    use(kGenesis, 4);
    ASSERT_TRUE(launcher_family_binds_load(model_.get()));
    EXPECT_STREQ(model_->pad_label[0][0], "dpup");
    // Axis 1 in the negative direction is the left stick pushed up in SDL, hence the label lefty-.
    launcher_family_set_pad_button(model_.get(), 1, 0, 2, 1, -1);
    EXPECT_STREQ(model_->pad_label[0][0], "lefty-");
    launcher_family_set_button(model_.get(), 3, 0, 4);  // changes only for players 1-2
    // The store counts players from 0, so 2 is the player 3 just addressed, and 0 means no key was
    // stored.
    EXPECT_EQ(vel_genesis_binds_get_key("settings.ini", 2, 0), 0);

    // The same model moves to another system; loading again replaces the Genesis labels.
    use(kGb, 1);
    ASSERT_TRUE(launcher_family_binds_load(model_.get()));
    EXPECT_STREQ(model_->bind_alt_label[0][7], "Right Shift");
    // Code 42 is the SDL scancode of Backspace. Button 6 is written to the file as start, with the
    // slot number as suffix.
    launcher_family_set_button_slot(model_.get(), 1, 6, 1, 42);
    EXPECT_STREQ(model_->bind_alt_label[0][6], "Backspace");
    EXPECT_STREQ(model_->bind_label[0][7], "(unbound)");
    EXPECT_NE(read("runtime_prefs.ini").find("keyboard.start.1=key:42\n"), std::string::npos);
}

TEST_F(FamilyBinds, SnesGamepadMapInConfigIni) {
    use(kSnes, 2);
    // Section and key are in lower case to show that matching ignores case. The text after # must
    // be dropped before splitting at commas, or X would become the third item.
    write("config.ini", "[gamepadmap]\ncontrols = DpadUp,DpadDown # note, X\n");
    char names[12][48];
    snes_gamepad_read_config_order(0, names);
    EXPECT_STREQ(names[0], "DpadUp");
    EXPECT_STREQ(names[1], "DpadDown");
    EXPECT_STREQ(names[2], "DpadLeft") << "items without a piece keep their defaults";
    EXPECT_STREQ(names[11], "Rb");

    // This call counts players from 0. Buttons follow the model's order and the file its own:
    // button 9 is item 11 of the list and button 8 is item 10.
    snes_gamepad_set_button(model_.get(), 0, 9, 2, 5, 1);  // R from the right trigger
    snes_gamepad_read_config_order(0, names);
    EXPECT_STREQ(names[11], "R2");
    EXPECT_STREQ(model_->pad_label[0][9], "R2");
    // A trigger has no usable negative half, so this bind is ignored and item 11 still reads R2
    // below.
    snes_gamepad_set_button(model_.get(), 0, 9, 2, 5, -1);
    snes_gamepad_set_button(model_.get(), 0, 8, 1, 9, 0);  // L from SDL button 9
    snes_gamepad_read_config_order(0, names);
    EXPECT_STREQ(names[11], "R2");
    // The file stores the name Lb while the model shows the label L1, so the two are checked
    // separately.
    EXPECT_STREQ(names[10], "Lb");
    EXPECT_STREQ(model_->pad_label[0][8], "L1");
    char text[32];
    snes_gamepad_label("lb", text);
    EXPECT_STREQ(text, "L1");

    gamepad(0, "guid-s", "Stick");
    model_->settings.deadzone_pct[0] = 140;
    launcher_binds_save_snes_gamepad(model_.get(), 1);
    EXPECT_TRUE(launcher_binds_snes_profile_exists(model_.get(), 1));
    char value[64];
    // The GUID is given in capitals and the key in lower case, so both must match without regard
    // to case. The dead zone of 140 comes back clamped to 100.
    ASSERT_TRUE(snes_profile_get("GUID-S", "deadzone", value, sizeof value));
    EXPECT_STREQ(value, "100");
    launcher_binds_delete_snes_gamepad(model_.get(), 1);
    EXPECT_FALSE(launcher_binds_snes_profile_exists(model_.get(), 1));
    // Deleting keeps the section header and blanks its values, so a section alone does not count
    // as an existing profile.
    EXPECT_NE(
        read("config.ini").find("[Controller.guid-s]\nControls = \nDeadzone = \nName = \nNameCustom = 0\n"),
        std::string::npos)
        << read("config.ini");

    // Applying a profile with empty Controls keeps the list, takes deadzone and name.
    write("config.ini",
          "[GamepadMap]\nControls = A, B\n[Controller.guid-s]\nControls =\nDeadzone = 25\nName = Arcade\n");
    launcher_binds_apply_snes_pad_profile(model_.get(), 1);
    snes_gamepad_read_config_order(0, names);
    EXPECT_STREQ(names[0], "A");
    EXPECT_EQ(model_->settings.deadzone_pct[0], 25);
    EXPECT_STREQ(model_->pad_name[0], "Arcade");

    // Compares the whole file, so even a rewrite that only changed spacing would fail.
    const std::string before = read("config.ini");
    launcher_binds_save_snes_gamepad(model_.get(), 3);
    use(kPsx, 2);
    launcher_binds_save_snes_gamepad(model_.get(), 1);
    EXPECT_EQ(read("config.ini"), before) << "player 3 and other profiles are ignored";
}

}  // namespace

namespace {

TEST_F(FamilyBinds, ZapperTogglesReachTheNesStoreAndNewCardsAreFormatted) {
    use(kNes, 2);
    model_->zapper_offered = true;
    launcher_family_binds_load(model_.get());
    launcher_model_toggle_zapper_crosshair(model_.get());
    vel_nes_binds_forget_for_testing();
    // -1 is not a valid flag, so the values below must come from the store. Only the crosshair was
    // toggled; the mouse flag keeps its default of 1.
    int mouse = -1, crosshair = -1;
    vel_nes_zapper_get("keybinds.ini", &mouse, &crosshair);
    EXPECT_EQ(mouse, 1);
    EXPECT_EQ(crosshair, 0);

    // Card slots count from 0, so this fills the second one.
    EXPECT_TRUE(launcher_model_new_memcard(model_.get(), 1, "card2.mcr"));
    EXPECT_TRUE(model_->memcard_created[1]);
    EXPECT_STREQ(model_->settings.memcard_path[1], "card2.mcr");
    EXPECT_EQ(read("card2.mcr"), golden("memcard_blank.mcr"));
    // The folder does not exist, so the write fails; the slot must not be marked as created, and
    // the status text names the path.
    EXPECT_FALSE(launcher_model_new_memcard(model_.get(), 0, "no/such/dir/card.mcr"));
    EXPECT_FALSE(model_->memcard_created[0]);
    EXPECT_STREQ(model_->status_text, "Could not write a new memory card to no/such/dir/card.mcr.");
    // Slot 2 lies past the two card slots and is refused.
    EXPECT_FALSE(launcher_model_new_memcard(model_.get(), 2, "card3.mcr"));
}

}  // namespace
