/*
 * Drives the launcher model's input settings without a window: capturing keys and pad buttons,
 * resetting bindings, choosing a player's source and confirming the skip option. A capture is
 * begun for one target, then a captured code is delivered, and the code is stored only if its kind
 * matches the capture. The GBA tests share a helper that builds the model, while the last test
 * sets up a PlayStation host because map-all and pad modes need one.
 */
#include "launcher/input_actions.h"

#include <gtest/gtest.h>

#include <memory>

#include "launcher/launcher_model.h"

namespace {

// Returns a model for the GBA profile with two assist actions. Binding edits are locked unless the
// argument is nonzero.
std::unique_ptr<LauncherModel> gba_model(int allow_bind_edit = 0) {
    // The host carries only pointers to these tables and to the defaults. They are static so that
    // they stay valid after this function returns, when a test may still reset bindings.
    static const int32_t keys[8] = {30, 31};
    static const int32_t pads[8] = {109, 111};
    static const char* names[] = {"Rewind", "Fast-forward"};
    static RecompLauncherCSettings defaults{};
    defaults.key_bind[0][4] = 77;
    RecompLauncherCHostConfig host{};
    // The profile is applied first so that the fields set below have the last word.
    launcher_profile_apply(&host);
    host.allow_bind_edit = allow_bind_edit;
    host.assist_names = names;
    host.assist_count = 2;
    host.assist_default_keys = keys;
    host.assist_default_pads = pads;
    host.defaults = &defaults;
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &host, nullptr);
    return m;
}

TEST(InputActions, CaptureOnTheGbaPad) {
    auto m = gba_model();
    EXPECT_EQ(m->settings.assist_key[0], 30);  // zero entries filled from the host's defaults
    EXPECT_EQ(m->settings.assist_pad[1], 111);
    // Button numbers end at 9 on this pad: 10 and 11 both return 10 and start nothing, while 9
    // returns 1 and starts a capture.
    EXPECT_EQ(launcher_model_begin_capture(m.get(), 10), 10);
    EXPECT_FALSE(m->capture.active);
    EXPECT_EQ(launcher_model_begin_capture(m.get(), 11), 10);
    EXPECT_EQ(launcher_model_begin_capture(m.get(), 9), 1);
    EXPECT_TRUE(m->capture.active);
    EXPECT_EQ(m->capture.button, 9);
    EXPECT_TRUE(m->capture.mouse);
    EXPECT_STREQ(kSystemProfileGba.buttons[m->capture.button].name, "Select");

    launcher_model_set_captured_pad(m.get(), 500);  // a pad code during a key capture is ignored
    EXPECT_EQ(m->settings.pad_bind[0][9], 0);
    launcher_model_set_captured_key(m.get(), 42);
    EXPECT_EQ(m->settings.key_bind[0][9], 42);
    EXPECT_TRUE(m->capture.active);

    EXPECT_EQ(launcher_model_begin_pad_capture(m.get(), 3), 1);
    launcher_model_set_captured_key(m.get(), 7);  // and the other way round
    EXPECT_EQ(m->settings.key_bind[0][3], 0);
    launcher_model_set_captured_pad(m.get(), 8);
    EXPECT_EQ(m->settings.pad_bind[0][3], 8);
    launcher_model_cancel_capture(m.get());
    EXPECT_FALSE(m->capture.active);
    EXPECT_FALSE(m->capture.pad);

    // Slot 5 is out of range and falls back to slot 0, while slot 1 is taken as given.
    launcher_model_begin_capture_slot(m.get(), 2, 5);
    EXPECT_EQ(m->capture.slot, 0);
    launcher_model_begin_capture_slot(m.get(), 2, 1);
    EXPECT_EQ(m->capture.slot, 1);
    launcher_model_begin_map_all(m.get());  // PlayStation only
    EXPECT_FALSE(m->capture.map_all);
    // A hotkey capture replaces the button capture, so active goes false. Index 18 is refused
    // further down and leaves the earlier index 4 in place.
    launcher_model_begin_hk_capture(m.get(), 4);
    EXPECT_FALSE(m->capture.active);
    EXPECT_TRUE(m->capture.hotkey);
    EXPECT_EQ(m->capture.hotkey_index, 4);
    launcher_model_begin_hk_capture(m.get(), 18);
    EXPECT_EQ(m->capture.hotkey_index, 4);
}

TEST(InputActions, AssistCaptureAndResets) {
    auto locked = gba_model(0);
    launcher_model_begin_assist_capture(locked.get(), 0, false);
    EXPECT_FALSE(locked->capture.active);

    auto m = gba_model(1);
    launcher_model_begin_assist_capture(m.get(), 2, false);  // only two assist actions
    EXPECT_FALSE(m->capture.active);
    // The last argument selects the pad, so the code that follows lands in assist_pad and not in
    // assist_key.
    launcher_model_begin_assist_capture(m.get(), 1, true);
    EXPECT_TRUE(m->capture.assist);
    launcher_model_set_captured_pad(m.get(), 120);
    EXPECT_EQ(m->settings.assist_pad[1], 120);
    launcher_model_reset_assist_bindings(m.get());
    EXPECT_EQ(m->settings.assist_pad[1], 111);

    m->settings.key_bind[0][4] = 5;
    // The reset takes the host's default for this button, 77, rather than clearing it to zero.
    launcher_model_reset_player_bindings(m.get(), 0);
    EXPECT_EQ(m->settings.key_bind[0][4], 77);
}

TEST(InputActions, SourcesAndLabels) {
    RecompLauncherCHostConfig host{};
    host.system_name = "PLAYSTATION";
    host.max_players = 2;
    host.offer_pad_modes = 1;
    host.offer_analog = 1;
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &host, nullptr);
    // Source 5 is limited to 2 and slot 3 is stored as 4, one higher than passed. The player label
    // then shows the GUID, not the name "Gamepad".
    launcher_model_set_source(m.get(), 0, 5, 3, "Gamepad", "03000000de280000");
    EXPECT_EQ(m->settings.input_source[0], 2);
    EXPECT_EQ(m->settings.pad_slot[0], 4);
    EXPECT_EQ(m->settings.pad_mode[0], 1);
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 0), "03000000de280000");
    // Cycling wraps from 2 to 0 and then goes on to 1, the keyboard, which also switches the pad
    // mode to 2.
    EXPECT_EQ(launcher_model_cycle_player_src(m.get(), 0), 0);
    EXPECT_STREQ(m->settings.pad_guid[0], "03000000de280000");  // cycling keeps the pad
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 0), "None");
    EXPECT_EQ(launcher_model_cycle_player_src(m.get(), 0), 1);
    EXPECT_EQ(m->settings.pad_mode[0], 2);
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 0), "Keyboard");
    launcher_model_set_pad_mode(m.get(), 0, 1);  // a keyboard player stays digital
    EXPECT_EQ(m->settings.pad_mode[0], 2);
    launcher_model_set_source(m.get(), 0, -1, 0, nullptr, nullptr);
    EXPECT_STREQ(m->settings.pad_guid[0], "");

    launcher_model_set_mouse_bind(m.get(), 1, -5);
    EXPECT_EQ(m->settings.mouse_bind[1], -1);
    launcher_model_set_mouse_bind(m.get(), 3, 2);
    // The dead zone is held between 0 and 100 percent: 140 becomes 100, and 100 - 300 becomes 0.
    launcher_model_set_deadzone(m.get(), 1, 140);
    EXPECT_EQ(m->settings.deadzone_pct[1], 100);
    launcher_model_deadzone_delta(m.get(), 1, -300);
    EXPECT_EQ(m->settings.deadzone_pct[1], 0);

    // Map-all on the PlayStation pad for a keyboard player.
    m->settings.input_source[0] = 1;
    launcher_model_begin_map_all(m.get());
    EXPECT_TRUE(m->capture.map_all);
    EXPECT_EQ(m->capture.button, 0);
    // The walk does not follow plain numeric order: from 0, four steps go through 1, 2 and 3 to
    // 16. The twenty further steps below run past the last button, which ends the capture.
    for (int i = 0; i < 4; ++i) launcher_model_map_all_advance(m.get());
    EXPECT_EQ(m->capture.button, 16);  // the left stick after the d-pad
    EXPECT_FALSE(m->capture.pad);
    for (int i = 0; i < 20; ++i) launcher_model_map_all_advance(m.get());
    EXPECT_FALSE(m->capture.map_all);
    EXPECT_FALSE(m->capture.active);

    // Turning the option on only raises the confirmation, and the setting changes once that is
    // confirmed.
    launcher_model_request_skip_toggle(m.get());
    EXPECT_TRUE(m->skip_confirm);
    launcher_model_skip_confirm(m.get());
    EXPECT_EQ(m->settings.skip_launcher, 1);
    launcher_model_request_skip_toggle(m.get());  // turning it off needs no confirmation
    EXPECT_EQ(m->settings.skip_launcher, 0);
    EXPECT_FALSE(m->skip_confirm);
}

}  // namespace
