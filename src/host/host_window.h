// The game's one window on the host: an SDL2 window with an accelerated
// renderer, a streaming texture for each finished guest frame, the audio
// output device, the first game controller, a device gyro and haptics.
//
// Every method is a no-op or returns the default noted beside it until open
// succeeds and again after close, so a headless session may call it freely.
// All methods run on the thread that opened the window; SDL's audio thread
// only enters through the audio callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "host/host_overlay.h"

namespace tarnwick {

// One emulated frame's input, as the event pump reports it. KEYINPUT bits:
// 0 A, 1 B, 2 Select, 3 Start, 4 Right, 5 Left, 6 Up, 7 Down, 8 R, 9 L;
// active low, 0x3FF when nothing is held.
struct HostInputFrame {
    bool quit = false;
    uint16_t keyinput = 0x3FF;
    int32_t save_slot = 0;  // 1..9 for Shift+F1..F9 this frame
    int32_t load_slot = 0;  // 1..9 for F1..F9 this frame
    bool solar_brighter = false, solar_dimmer = false, solar_live = false;
    bool fast_forward_held = false;
    bool rewind_step = false;
    bool toggle_fullscreen = false, toggle_pause = false;
    bool window_bigger = false, window_smaller = false;
    bool volume_up = false, volume_down = false;
    bool toggle_fps_readout = false;
    int32_t mouse_dx = 0;
    bool mouse_drag = false;
    float gyro_z = 0.0f;
    bool entered_background = false;
    bool terminating = false;
};

class HostWindow {
public:
    struct Backend;

    HostWindow();
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // True when this build has the SDL window.
    static bool is_available();

    // Opens the window at width x scale by height x scale. A size below 1
    // becomes 240 or 160, a scale below 1 becomes 1. The screen profile names a
    // colour model ("raw", "unlit", "frontlit", "backlit", "classic"; null or
    // anything else keeps raw). Returns true at once when already open.
    bool open(int scale, int width, int height, const char* title, const char* screen_profile,
              bool linear_filter, bool sharp_scaler, bool resize_driven_view, bool resizable);
    void close();
    bool is_open() const { return is_open_; }

    // One finished frame, surface_w x surface_h RGB24 pixels, rows packed.
    void present(const uint8_t* rgb24);
    bool set_surface_size(int w, int h);                              // false before open
    bool drawable_size(int* w, int* h);                               // false before open
    void push_audio_samples(const int16_t* samples, uint64_t count);  // mono, 65,536 Hz

    void set_fullscreen(int mode);  // 0 windowed, 1 borderless desktop, 2 exclusive
    int fullscreen() const;         // 0 before open
    void adjust_scale(int delta);   // windowed only, 1..8
    int window_scale() const;       // 1 before open
    void set_volume(int percent);   // 0..100
    int volume() const;             // 100 before open
    void set_linear_filter(bool on);
    bool linear_filter() const;  // false before open
    void set_audio_enabled(bool on);
    bool audio_enabled() const;  // true only while the device plays
    void set_resize_driven_view(bool on);
    void set_view_margins(uint32_t left, uint32_t right, uint32_t top, uint32_t bottom);
    void set_host_overlay(HostOverlayCallback callback);
    float px_per_mm() const;  // 3.7795277 (96 dpi) before open
    void set_presentation_anchor_top(bool on);
    bool touch_pad_visible() const;       // false before open
    bool assist_tools_enabled() const;    // true before open
    int fast_forward_multiplier() const;  // 4 before open

    // Background suspension: pauses audio and waits for the foreground. False
    // when the program is told to quit meanwhile (and before open).
    bool wait_for_foreground();
    void haptic_pulse(int ms, float strength);
    void set_fps_readout(bool on);
    bool fps_readout() const;
    // Pumps SDL's event queue without reading input (long guest runs).
    void service_events();

    // Reads keybinds.ini [player1] and config.ini [KeyMap] and [Launcher]
    // from dir over the built-in bindings. No effect before open or when dir
    // is null.
    void load_input_config(const char* dir, bool assist_tools, int fast_forward_multiplier);
    // Drains the event queue and returns this frame's input; quit is set
    // when the window is not open, and from the loss of its display on
    // (the first such frame prints what happened to it).
    HostInputFrame pump();
    // Whether the pump found the window's display lost: the X server ended
    // or closed the connection, or refused a request of the window. Stays
    // true after close, so the session can end with a failure.
    bool display_lost() const { return display_lost_; }

    // Touch: whether the game takes touch input and which gestures it claims,
    // whether the on-screen pad shows by default (> 0), and the mouse acting
    // as a finger. No effect before open.
    void configure_touch(bool game_policy, uint32_t claims, int pad_default, bool mouse_emulation);
    // Reads config.ini [Touch] from dir; later pad changes are saved there.
    void set_touch_config_dir(const char* dir);
    void set_touch_pad_visible(bool visible);

    // For the parts of the host layer that extend the window (input, touch).
    Backend* backend() { return backend_.get(); }
    const Backend* backend() const { return backend_.get(); }

private:
    // Whether the display is lost; the first look that finds so prints what
    // happened to it.
    bool note_display_loss();

    bool is_open_ = false;
    bool display_lost_ = false;
    std::unique_ptr<Backend> backend_;
};

// Rumble on the most recently opened window; no-op without one.
void host_haptic_pulse(int ms, float strength);
// May be called from any thread; the event pump clears the flag every frame.
void host_request_settings_menu();

extern HostWindow* g_haptic_window;
extern std::atomic<uint8_t> g_settings_menu_requested;

}  // namespace tarnwick
