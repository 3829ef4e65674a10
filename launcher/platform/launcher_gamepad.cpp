/*
 * Tracks the connected game controllers between polls in a table of eight slots. Each
 * launcher_input_poll lists what SDL reports, opens pads that have no slot yet, switches
 * gyroscopes on or off as asked, and closes slots whose pad it did not list. The button and rest
 * queries only look pads up by instance id in that table, so they know a pad only after a poll has
 * opened it. launcher_input_shutdown empties the table.
 */
#include "launcher/platform/launcher_gamepad.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kSlots = 8;
constexpr int kButtons = 21;  // A .. touchpad

struct OpenPad {
    // SDL's instance id stays with a pad while it is connected, whereas device indices shift when
    // another pad comes or goes.
    int32_t instance_id;
    SDL_GameController* controller;
    bool gyro_on;  // this table switched the sensor on
};

OpenPad s_open[kSlots] = {};

// The controller test is needed because an empty slot holds id 0, which is also a valid instance
// id.
OpenPad* slot_of(int32_t instance_id) {
    for (OpenPad& s : s_open)
        if (s.controller && s.instance_id == instance_id) return &s;
    return nullptr;
}

void close_slot(OpenPad& s) {
    if (s.gyro_on) SDL_GameControllerSetSensorEnabled(s.controller, SDL_SENSOR_GYRO, SDL_FALSE);
    SDL_GameControllerClose(s.controller);
    // The null controller left by this reset is what marks the slot as free.
    s = OpenPad{};
}

}  // namespace

int launcher_input_poll(LauncherPadInfo* pads, int capacity, int motion) {
    if (!pads || capacity < 1) return 0;
    capacity = std::min(capacity, kSlots);
    // Clears every usable record first, so those beyond the returned count read as zero.
    std::memset(pads, 0, sizeof(LauncherPadInfo) * static_cast<size_t>(capacity));
    int filled = 0;
    const int devices = SDL_NumJoysticks();
    for (int index = 0; index < devices && filled < capacity; ++index) {
        if (!SDL_IsGameController(index)) continue;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        // A negative id means SDL can no longer name the device at this index, for instance after
        // it was unplugged.
        if (id < 0) continue;
        LauncherPadInfo& info = pads[filled];
        info.instance_id = id;
        const char* name = SDL_GameControllerNameForIndex(index);
        std::snprintf(info.name, sizeof info.name, "%.63s", name ? name : "Gamepad");
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), info.guid, sizeof info.guid);

        OpenPad* slot = slot_of(id);
        if (!slot) {
            for (OpenPad& s : s_open) {
                if (s.controller) continue;
                s.controller = SDL_GameControllerOpen(index);
                // A pad that cannot be opened is still listed with its name and GUID, but it has
                // no slot, so its button mask stays 0. Opening is tried again on the next poll.
                if (!s.controller) break;
                s.instance_id = id;
                s.gyro_on = false;
                slot = &s;
                char* mapping = SDL_GameControllerMapping(s.controller);
                std::fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n",
                             static_cast<unsigned>(id), name ? name : "Gamepad",
                             info.guid[0] ? info.guid : "unknown", mapping ? mapping : "");
                // SDL allocates the mapping string for the caller, so it has to go back through
                // SDL_free.
                SDL_free(mapping);
                break;
            }
        }
        if (slot) {
            if (motion) {
                // The sensor is switched on once; with gyro_on set, later polls skip straight to
                // the reading.
                if (slot->gyro_on ||
                    (SDL_GameControllerHasSensor(slot->controller, SDL_SENSOR_GYRO) &&
                     SDL_GameControllerSetSensorEnabled(slot->controller, SDL_SENSOR_GYRO, SDL_TRUE) == 0)) {
                    slot->gyro_on = true;
                    float data[3] = {};
                    if (SDL_GameControllerGetSensorData(slot->controller, SDL_SENSOR_GYRO, data, 3) == 0) {
                        info.has_gyro = 1;
                        info.gyro_z = data[2];
                    }
                }
            } else if (slot->gyro_on) {
                SDL_GameControllerSetSensorEnabled(slot->controller, SDL_SENSOR_GYRO, SDL_FALSE);
                slot->gyro_on = false;
            }
        }
        ++filled;
    }
    // Runs after the listing, so it also closes pads left out for lack of room: polling with a
    // capacity of 2 closes an open third pad.
    for (OpenPad& s : s_open) {
        if (!s.controller) continue;
        bool listed = false;
        for (int i = 0; i < filled; ++i) listed |= pads[i].instance_id == s.instance_id;
        if (!listed) close_slot(s);
    }
    return filled;
}

uint32_t launcher_input_gamepad_button_mask(int32_t instance_id) {
    const OpenPad* s = slot_of(instance_id);
    if (!s) return 0;
    uint32_t mask = 0;
    for (int b = 0; b < kButtons; ++b)
        if (SDL_GameControllerGetButton(s->controller, static_cast<SDL_GameControllerButton>(b)))
            mask |= 1u << b;
    return mask;
}

// Triggers count as well as sticks, since the loop covers every axis. A value of 7999 is still at
// rest and 8000 is not.
int launcher_input_gamepad_at_rest(int32_t instance_id) {
    const OpenPad* s = slot_of(instance_id);
    if (!s) return 1;
    if (launcher_input_gamepad_button_mask(instance_id) != 0) return 0;
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
        const int v = SDL_GameControllerGetAxis(s->controller, static_cast<SDL_GameControllerAxis>(a));
        if (v < -7999 || v > 7999) return 0;
    }
    return 1;
}

// Leaves every slot free, so a later poll starts afresh and opens the pads again.
void launcher_input_shutdown() {
    for (OpenPad& s : s_open)
        if (s.controller) close_slot(s);
}
