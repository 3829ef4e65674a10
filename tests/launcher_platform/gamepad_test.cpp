/*
 * Drives the launcher's gamepad polling with SDL virtual joysticks, so no hardware is needed. A
 * test attaches pads by name and polls. Polling opens newly found pads, closes those that are gone
 * and fills one record per open pad. The button mask and at-rest queries then look a pad up by its
 * SDL instance id. A value set on a virtual joystick reaches those queries only after
 * SDL_GameControllerUpdate.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "launcher/platform/launcher_gamepad.h"

namespace {

class LauncherGamepad : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL picks its joystick drivers while the subsystem starts, so the hint has to be set
        // before SDL_Init.
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR), 0) << SDL_GetError();
    }
    void TearDown() override {
        // Controller handles are invalid after SDL_Quit, so the launcher's input shuts down while
        // SDL is still running.
        launcher_input_shutdown();
        SDL_Quit();
    }
    static int attach(const char* name) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // With the game controller type and the full axis and button counts, SDL maps the device
        // itself, and virtual button n reads back as controller button n.
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = name;
        // Returns a device index, or a negative value on failure. The index is not the instance id
        // that the launcher queries take.
        return SDL_JoystickAttachVirtualEx(&desc);
    }
};

TEST_F(LauncherGamepad, PollingSeesVirtualPadsAndTheirButtons) {
    LauncherPadInfo pads[8];
    EXPECT_EQ(launcher_input_poll(pads, 8, 0), 0);
    EXPECT_EQ(launcher_input_poll(nullptr, 8, 0), 0);
    EXPECT_EQ(launcher_input_poll(pads, 0, 0), 0);

    const int index = attach("Test Pad");
    ASSERT_GE(index, 0) << SDL_GetError();
    // The virtual setters need an open joystick, so the test holds a handle of its own beside the
    // launcher's.
    SDL_Joystick* joy = SDL_JoystickOpen(index);
    ASSERT_NE(joy, nullptr);
    const SDL_JoystickID id = SDL_JoystickInstanceID(joy);

    testing::internal::CaptureStderr();
    ASSERT_EQ(launcher_input_poll(pads, 8, 1), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[launcher] gamepad opened: id=" + std::to_string(id) + " name=\"Test Pad\" guid="),
              std::string::npos)
        << err;
    EXPECT_EQ(pads[0].instance_id, id);
    EXPECT_STREQ(pads[0].name, "Test Pad");
    EXPECT_EQ(std::strlen(pads[0].guid), 32u);
    EXPECT_EQ(pads[0].has_gyro, 0);  // a virtual pad has no sensors

    EXPECT_EQ(launcher_input_gamepad_button_mask(id), 0u);
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 1);
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_START, 1);
    SDL_GameControllerUpdate();
    // Bit n stands for SDL button n: A is 0 and Start is 6, so the mask is 1 + 64 = 65.
    EXPECT_EQ(launcher_input_gamepad_button_mask(id),
              (1u << SDL_CONTROLLER_BUTTON_A) | (1u << SDL_CONTROLLER_BUTTON_START));
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 0);
    // Both buttons are released so that the axis alone decides the at-rest result below.
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 0);
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_START, 0);

    // The rest zone ends at 7999 either way.
    struct Case {
        int16_t value;
        int at_rest;
    } cases[] = {{7999, 1}, {8000, 0}, {-7999, 1}, {-8000, 0}};
    for (const Case& c : cases) {
        SDL_JoystickSetVirtualAxis(joy, 0, c.value);
        SDL_GameControllerUpdate();
        EXPECT_EQ(launcher_input_gamepad_at_rest(id), c.at_rest) << c.value;
    }

    // Unknown pads: no buttons, at rest.
    EXPECT_EQ(launcher_input_gamepad_button_mask(id + 100), 0u);
    EXPECT_EQ(launcher_input_gamepad_at_rest(id + 100), 1);

    // Unplugging closes the pad on the next poll.
    SDL_JoystickClose(joy);
    SDL_JoystickDetachVirtual(index);
    EXPECT_EQ(launcher_input_poll(pads, 8, 0), 0);
    // Once closed, the old id gives the same answer as an id that was never seen.
    EXPECT_EQ(launcher_input_gamepad_button_mask(id), 0u);
}

TEST_F(LauncherGamepad, CapacityLimitsTheRecordsAndTheOpenSlots) {
    for (int i = 0; i < 9; ++i) ASSERT_GE(attach(("Pad " + std::to_string(i)).c_str()), 0);
    LauncherPadInfo pads[10];
    testing::internal::CaptureStderr();
    // Nine pads are attached and there is room for ten records, yet eight come back: the launcher
    // has its own limit on open pads.
    EXPECT_EQ(launcher_input_poll(pads, 10, 0), 8);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(pads[7].name, "Pad 7");
    EXPECT_EQ(launcher_input_poll(pads, 2, 0), 2);  // the other six are closed
    EXPECT_EQ(launcher_input_gamepad_at_rest(pads[1].instance_id), 1);
}

}  // namespace
