// The on-screen GBA pad drawn over the picture on touch screens (or with the
// mouse acting as a finger), its movable show/hide toggle, the [Touch]
// settings in config.ini, and the routing of each finger to the pad, the
// toggle or the touch hub. Runs on the window's thread only.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "host/host_overlay.h"
#include "host/host_window_backend.h"

namespace tarnwick {

struct PadRect {
    float x = 0, y = 0, w = 0, h = 0;
};

struct PadLayout {
    float dpad_center[2] = {0, 0};
    float dpad_radius = 0, dpad_arm = 0;
    float a_center[2] = {0, 0};
    float a_radius = 0;
    float b_center[2] = {0, 0};
    float b_radius = 0;
    PadRect l_rect, r_rect;
    PadRect select_rect, start_rect;
    PadRect toggle_rect;
};

// Sized in millimetres from the display density, placed around the picture
// inside the safe area; computed anew from the current geometry at each use.
PadLayout compute_pad_layout(const HostWindow::Backend* b);
// KEYINPUT bits (active high) under a drawable point.
uint16_t pad_buttons_at(const PadLayout& layout, float x, float y, float px_per_mm);
void draw_touch_pad(HostWindow::Backend* b, HostOverlay& overlay);

// A touch mode is active when the pad is available, the game declared a
// touch policy, or the mouse acts as a finger.
bool touch_mode_active(const HostWindow::Backend& b);
// The OR of the buttons held by fingers on the pad.
uint16_t touch_pad_pressed(const HostWindow::Backend& b);
// Routes one SDL finger event to the pad, the toggle or the touch hub.
void route_finger_event(HostWindow::Backend& b, const SDL_TouchFingerEvent& e, uint32_t type);
// Right and middle clicks of an emulating mouse as two- and three-finger taps.
void submit_mouse_click_gesture(HostWindow::Backend& b, const SDL_MouseButtonEvent& e);
void submit_back_gesture();
// Forgets every tracked finger (and so the pad buttons they held).
void clear_finger_slots(HostWindow::Backend& b);
// After a presentation change: the pad layout line.
void log_pad_layout(const HostWindow::Backend& b);
// Publishes the current geometry to the touch hub.
void publish_touch_presentation(const HostWindow::Backend& b);

}  // namespace tarnwick
