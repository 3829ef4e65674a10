// The window's private record: everything open creates and close releases.
// Only the window's own sources and the parts of the host layer that extend
// the window include this header.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/color_lut.h"
#include "host/host_overlay.h"
#include "host/host_window.h"
#include "host/present_cadence.h"
#include "host/presentation_layout.h"
#include "host/resample_bridge.h"

namespace tarnwick {

struct LastPresentation {
    int drawable_w = 0, drawable_h = 0;
    PresentLayout layout;
};

// One hotkey: an SDL keycode (0 = unbound) and the modifier groups it needs
// (Ctrl 0x00C0, Alt 0x0300, Shift 0x0003).
struct HotkeyBinding {
    int32_t key = 0;
    uint16_t mods = 0;
};

inline constexpr int kHotkeyCount = 11;

// One pointer tracked by the touch pad, from finger down to finger up.
struct FingerSlot {
    int64_t id = 0;            // SDL finger id
    float x = 0, y = 0;        // drawable pixels
    uint16_t pad_buttons = 0;  // KEYINPUT bits pressed by this finger, active high
    bool active = false;
    bool on_pad = false;
    bool on_toggle = false;
    bool toggle_dragging = false;
    float start_x = 0, start_y = 0;
    float grab_dx = 0, grab_dy = 0;  // toggle centre minus landing point
    bool to_hub = false;
};

inline constexpr int kFingerSlots = 10;

struct HostWindow::Backend {
    // Window
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* frame_texture = nullptr;
    SDL_Texture* sharp_target = nullptr;
    int sharp_target_w = 0, sharp_target_h = 0;
    bool sharp_fallback_warned = false;

    // Surface
    int surface_w = 240, surface_h = 160;
    bool wide_surface = false;
    bool resize_driven_view = false, resizable = false;
    bool linear_filter = false, sharp_scaler = false;
    int window_scale = 1;
    int fullscreen_mode = 0;
    // The window's size when it last went fullscreen, which it takes again
    // when it comes back.
    int windowed_w = 0;
    int windowed_h = 0;
    std::string title;

    // Colour
    std::unique_ptr<runtime::ColorLut> colour_lut;
    std::vector<uint8_t> colour_buffer;

    // Presentation
    float px_per_mm = 3.7795277f;
    int safe_insets[4] = {0, 0, 0, 0};        // left, top, right, bottom
    uint32_t view_margins[4] = {0, 0, 0, 0};  // left, right, top, bottom
    bool anchor_top = false;
    HostOverlayCallback host_overlay = nullptr;
    LastPresentation last_presentation;

    // Audio
    SDL_AudioDeviceID audio_device = 0;
    bool audio_direct = false;
    bool direct_playing = false;
    int device_rate = 65536;
    int volume = 100;
    rab_bridge bridge{};
    bool bridge_ready = false;
    SDL_mutex* audio_mutex = nullptr;
    std::vector<int16_t> scaled_samples;
    // Direct-mode probe counters.
    uint64_t direct_pushes = 0, direct_samples = 0, direct_underruns = 0;
    size_t probe_nonzero = 0, probe_total = 0;
    long double probe_sum_squares = 0;
    int probe_peak = 0;
    uint32_t queued_min = UINT32_MAX, queued_max = 0;

    // Devices
    SDL_GameController* controller = nullptr;
    SDL_JoystickID controller_id = -1;
    bool controller_gyro = false;
    SDL_Sensor* device_gyro = nullptr;
    SDL_Haptic* haptic = nullptr;
    bool haptic_probed = false;

    // Touch: the on-screen pad, its toggle and the tracked fingers
    bool touch_controls = false;
    bool pad_visible = false;
    bool pad_visible_saved = false;
    bool toggle_placed = false;
    float toggle_x = 0, toggle_y = 0;  // fractions of the safe area
    std::string touch_config_dir;
    bool touch_policy_game = false;
    uint32_t touch_claims = 0;
    bool mouse_touch_emulation = false;
    FingerSlot fingers[kFingerSlots];

    // Input
    bool assist_tools_enabled = true;
    int fast_forward_multiplier = 4;
    // SDL scancode per KEYINPUT bit: X, Z, Right Shift, Return, the arrows, V, C.
    int key_scancodes[10] = {27, 29, 229, 40, 79, 80, 82, 81, 25, 6};
    // Fullscreen Alt+Return, Pause Shift+P, Turbo Tab, VolumeUp Keypad +,
    // VolumeDown Keypad -, DisplayPerf F (kHotkeyDefaults).
    HotkeyBinding hotkeys[kHotkeyCount] = {{SDLK_RETURN, 0x0300}, {SDLK_p, 0x0003}, {SDLK_TAB, 0}, {}, {},
                                           {SDLK_KP_PLUS, 0},     {SDLK_KP_MINUS, 0}, {SDLK_f, 0},   {}, {}, {}};
    int assist_rewind_key = 30;   // the 1 key
    int assist_fast_key = 31;     // the 2 key
    int assist_rewind_pad = 109;  // left trigger
    int assist_fast_pad = 111;    // right trigger
    bool device_gyro_logged = false;
    bool rewind_held = false;
    uint32_t rewind_next_ms = 0;

    // Lifecycle
    bool background_pending = false;

    // Readouts
    bool fps_readout = false;
    uint32_t fps_last_ms = 0;
    uint32_t fps_frames = 0;
    PresentCadence cadence;
};

// Prints the display mode of the window's display under a label.
void log_display_mode(SDL_Window* window, const char* label);
// Opens the game controller at a joystick index and remembers it.
bool open_game_controller(HostWindow::Backend& b, int joystick_index);

// Audio device and bridge of an opening window, and their release.
void open_audio_output(HostWindow::Backend& b);
void close_audio_output(HostWindow::Backend& b);
void gba_audio_callback(void* userdata, uint8_t* stream, int length);
// The bridge configuration the window uses for a device of the given rate.
rab_config window_bridge_config(int device_rate);

}  // namespace tarnwick
