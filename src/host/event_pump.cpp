// The event pump: drains SDL's queue once per emulated frame and turns keys,
// the game controller, the mouse and the gyro into one HostInputFrame. It
// acts on nothing itself; the session applies the frame.
#include <cmath>
#include <cstdio>

#include "host/display_loss.h"
#include "host/host_window.h"
#include "host/host_window_backend.h"
#include "host/input_config.h"
#include "host/touch_hub.h"
#include "host/touch_pad.h"

namespace tarnwick {

namespace {

// Left and right variants of Ctrl, Alt and Shift are kept, while lock states such as Caps Lock and
// Num Lock drop out, so they cannot spoil a hotkey match.
uint16_t mod_groups(SDL_Keymod mods) {
    return static_cast<uint16_t>(mods & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT));
}

// The index is the binding's position in b.hotkeys, so the case numbers must stay in step with the
// order of that table.
void apply_hotkey(HostInputFrame& f, int index) {
    switch (index) {
        case 0:
            f.toggle_fullscreen = true;
            break;
        case 1:
            f.toggle_pause = true;
            break;
        case 3:
            f.window_bigger = true;
            break;
        case 4:
            f.window_smaller = true;
            break;
        case 5:
            f.volume_up = true;
            break;
        case 6:
            f.volume_down = true;
            break;
        case 7:
            f.toggle_fps_readout = true;
            break;
        case 8:
            f.solar_brighter = true;
            break;
        case 9:
            f.solar_dimmer = true;
            break;
        case 10:
            f.solar_live = true;
            break;
        default:
            break;  // Turbo is polled after the queue is drained
    }
}

// The tests run in order of precedence and each of the first three returns, so a hotkey bound to
// plain Escape or to F1 through F9 is never reached.
void on_key_down(HostWindow::Backend& b, const SDL_KeyboardEvent& key, HostInputFrame& f) {
    const SDL_Keycode sym = key.keysym.sym;
    if (sym == SDLK_AC_BACK || (sym == SDLK_BACKSPACE && b.mouse_touch_emulation)) {
        submit_back_gesture();
        return;
    }
    if (sym == SDLK_ESCAPE) {
        f.quit = true;
        return;
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F9) {
        // The function keycodes are consecutive: F3 gives 2 + 1, slot 3. With Shift the slot is
        // saved, without it loaded.
        const int slot = static_cast<int>(sym - SDLK_F1) + 1;
        if (key.keysym.mod & KMOD_SHIFT) {
            f.save_slot = slot;
        } else {
            f.load_slot = slot;
        }
        return;
    }
    const uint16_t held = mod_groups(static_cast<SDL_Keymod>(key.keysym.mod));
    // The loop goes on after a match, so bindings that share a key and modifiers all take effect.
    // A key of 0 marks an unbound entry.
    for (int i = 0; i < kHotkeyCount; ++i) {
        const HotkeyBinding& h = b.hotkeys[i];
        if (h.key != 0 && h.key == sym && modifier_groups_match(held, h.mods)) apply_hotkey(f, i);
    }
}

// The gyro is switched off while the handle is still valid. The cleared fields matter afterwards:
// pump opens a newly added controller only while b.controller is null.
void close_controller(HostWindow::Backend& b) {
    if (b.controller_gyro) SDL_GameControllerSetSensorEnabled(b.controller, SDL_SENSOR_GYRO, SDL_FALSE);
    SDL_GameControllerClose(b.controller);
    b.controller = nullptr;
    b.controller_id = -1;
    b.controller_gyro = false;
}

// Checks the range before indexing SDL's key array. Zero, SDL's unknown scancode, and negative
// values count as not held, so an unbound key needs no test of its own.
bool scancode_held(const Uint8* keys, int numkeys, int scancode) {
    return scancode > 0 && scancode < numkeys && scancode <= 511 && keys[scancode] != 0;
}

}  // namespace

// Latches the loss in display_lost_, so the message is printed once and later calls keep returning
// true without asking display_was_lost again.
bool HostWindow::note_display_loss() {
    if (display_lost_) return true;
    if (!display_was_lost()) return false;
    display_lost_ = true;
    std::fprintf(stderr, "host_window: %s; ending the session\n", display_loss_text());
    std::fflush(stderr);
    return true;
}

// One-shot requests are collected from the queue first; held keys, buttons and sensors are read
// afterwards, because polling events is also what brings SDL's state up to date.
HostInputFrame HostWindow::pump() {
    HostInputFrame f;
    if (!is_open_ || !backend_ || note_display_loss()) {
        f.quit = true;
        return f;
    }
    Backend& b = *backend_;
    const bool touch_mode = touch_mode_active(b);

    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                f.quit = true;
                break;
            case SDL_APP_TERMINATING:
                f.terminating = true;
                f.quit = true;
                break;
            case SDL_APP_WILLENTERBACKGROUND:
            case SDL_APP_DIDENTERBACKGROUND:
                // Going to the background can raise both events. The pending flag lets only the
                // first one report it, and pump itself never clears the flag.
                if (!b.background_pending) {
                    b.background_pending = true;
                    f.entered_background = true;
                }
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) f.quit = true;
                break;
            case SDL_CONTROLLERDEVICEADDED:
                // For an added device, which is a device index; for a removed one it is an
                // instance id, hence the comparison with controller_id below. A second controller
                // is ignored while one is open.
                if (!b.controller && e.cdevice.which >= 0 && SDL_IsGameController(e.cdevice.which)) {
                    open_game_controller(b, e.cdevice.which);
                }
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                if (b.controller && e.cdevice.which == b.controller_id) {
                    close_controller(b);
                    // The first remaining controller that opens takes over, so play can go on
                    // without replugging.
                    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
                        if (SDL_IsGameController(i) && open_game_controller(b, i)) break;
                    }
                }
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
                if (touch_mode) route_finger_event(b, e.tfinger, e.type);
                break;
            case SDL_MOUSEBUTTONDOWN:
                // Mouse events that SDL synthesizes from touches are skipped, otherwise one finger
                // could count both as a touch and as a click.
                if (b.mouse_touch_emulation && e.button.which != SDL_TOUCH_MOUSEID &&
                    (e.button.button == SDL_BUTTON_RIGHT || e.button.button == SDL_BUTTON_MIDDLE)) {
                    submit_mouse_click_gesture(b, e.button);
                }
                break;
            case SDL_KEYDOWN:
                // Auto-repeat is dropped: holding F5 asks for one load, not a stream of them.
                if (!e.key.repeat) on_key_down(b, e.key, f);
                break;
            default:
                break;
        }
    }
    // Checked again because Xlib's handlers can run while the queue is drained. The frame keeps
    // whatever the events had already set.
    if (note_display_loss()) {
        f.quit = true;
        return f;
    }

    if (touch_mode) {
        // Long presses come due with time alone; the host acts on none of
        // the gestures routed to it yet, so they are only taken off the hub.
        TouchHub& hub = TouchHub::instance();
        hub.advance(touch_clock_ms());
        (void)hub.take_host_actions();
    }

    g_settings_menu_requested.store(0);

    // KEYINPUT from the held keys and the first controller's buttons.
    int numkeys = 0;
    const Uint8* keys = SDL_GetKeyboardState(&numkeys);
    // The bits are active low: all ten set means nothing is pressed. Keyboard, controller and
    // touch pad only clear bits, so their presses combine; bits 0 and 3 held give 0x3F6.
    uint16_t keyinput = 0x3FF;
    for (int bit = 0; bit < 10; ++bit) {
        if (scancode_held(keys, numkeys, b.key_scancodes[bit]))
            keyinput &= static_cast<uint16_t>(~(1u << bit));
    }
    if (b.controller && SDL_GameControllerGetAttached(b.controller)) {
        for (int bit = 0; bit < 10; ++bit) {
            if (SDL_GameControllerGetButton(b.controller, kControllerButtons[bit])) {
                keyinput &= static_cast<uint16_t>(~(1u << bit));
            }
        }
    }
    if (b.touch_controls) keyinput &= static_cast<uint16_t>(~touch_pad_pressed(b));
    f.keyinput = keyinput;

    int rel_x = 0, rel_y = 0;
    // Read on every completed pump, drag or not, since SDL reports the motion since the previous
    // call. Reading it only while dragging would make the first drag frame jump by all the
    // movement before it.
    const Uint32 buttons = SDL_GetRelativeMouseState(&rel_x, &rel_y);
    if (!touch_mode && (buttons & SDL_BUTTON(SDL_BUTTON_LEFT))) {
        f.mouse_drag = true;
        f.mouse_dx = rel_x;
    }

    // Rates below 0.025 rad/s become zero, so a small resting drift causes no motion: -0.02 gives
    // 0, -0.03 passes unchanged.
    if (b.device_gyro) {
        float data[3] = {0, 0, 0};
        if (SDL_SensorGetData(b.device_gyro, data, 3) == 0) {
            f.gyro_z = std::fabs(data[2]) >= 0.025f ? data[2] : 0.0f;
            if (f.gyro_z != 0.0f && !b.device_gyro_logged) {
                std::fprintf(stderr, "host_window: device gyro input active z=%.3f rad/s\n", f.gyro_z);
                std::fflush(stderr);
                b.device_gyro_logged = true;
            }
        }
    }
    // A successful controller reading replaces the device's value, even when its own wider dead
    // zone turns it into zero.
    if (b.controller && b.controller_gyro) {
        float data[3] = {0, 0, 0};
        if (SDL_GameControllerGetSensorData(b.controller, SDL_SENSOR_GYRO, data, 3) == 0) {
            f.gyro_z = std::fabs(data[2]) >= 0.035f ? data[2] : 0.0f;
        }
    }

    // Entry 2 is a held state, not a press. Its keycode is translated to a scancode through the
    // current layout, then the assist key and the assist pad button are tried in turn.
    const HotkeyBinding& turbo = b.hotkeys[2];
    const uint16_t mods_now = mod_groups(SDL_GetModState());
    if (turbo.key != 0 && scancode_held(keys, numkeys, SDL_GetScancodeFromKey(turbo.key)) &&
        modifier_groups_match(mods_now, turbo.mods)) {
        f.fast_forward_held = true;
    } else if (b.assist_fast_key >= 1 && b.assist_fast_key <= 511 &&
               scancode_held(keys, numkeys, b.assist_fast_key)) {
        f.fast_forward_held = true;
    } else {
        f.fast_forward_held = assist_pad_down(b.controller, b.assist_fast_pad);
    }

    const bool rewind_down = (b.assist_rewind_key >= 1 && b.assist_rewind_key <= 511 &&
                              scancode_held(keys, numkeys, b.assist_rewind_key)) ||
                             assist_pad_down(b.controller, b.assist_rewind_pad);
    if (rewind_down) {
        const uint32_t now = SDL_GetTicks();
        // A press steps at once, then every 500 ms while held: pressed at 1000, it steps again
        // from 1500 on. The signed difference keeps this right when the millisecond counter wraps.
        if (!b.rewind_held || static_cast<int32_t>(b.rewind_next_ms - now) <= 0) {
            f.rewind_step = true;
            b.rewind_next_ms = now + 500;
        }
        b.rewind_held = true;
    } else {
        // Forgetting the hold on release lets the next press step at once, even within the 500 ms.
        b.rewind_next_ms = 0;
        b.rewind_held = false;
    }
    return f;
}

}  // namespace tarnwick
