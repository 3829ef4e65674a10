/*
 * Opens the game's SDL window with its renderer, picture texture, controller, motion sensor and
 * sound, and changes its settings while it runs. All of that state sits in one Backend, which
 * open() builds locally and hands to the window as its last step, and which close() takes apart.
 * Outside that span setters do nothing and getters return fixed defaults, so callers need not
 * check first. Two globals let code without a window at hand ask for a vibration or for the
 * settings menu.
 */
#include "host/host_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/display_loss.h"
#include "host/host_window_backend.h"
#include "host/touch_hub.h"
#include "host/touch_pad.h"
#include "host/window_title.h"
#include "runtime/env_flag.h"

namespace tarnwick {

// Points to the window opened last and does not own it; close() clears it.
HostWindow* g_haptic_window = nullptr;
std::atomic<uint8_t> g_settings_menu_requested{0};

namespace {

// Tells a variable that is set, even to an empty value, from one that is absent, so that a default
// can stand when nothing was said.
bool env_set(const char* name) {
    return std::getenv(name) != nullptr;
}

// The window may be resized whenever the picture does not have its fixed size.
bool wants_resizable(const HostWindow::Backend& b) {
    return b.wide_surface || b.resize_driven_view || b.resizable;
}

// Works on a texture that already exists, whereas the scale quality hint counts only when a
// texture is created.
void set_texture_filter(SDL_Texture* t, bool linear) {
    if (t) SDL_SetTextureScaleMode(t, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

// The largest scale up to the one asked for at which a window of the
// picture's size fits the usable part of the first display (the one a
// centred window opens on); the scale asked for when the display says nothing.
int scale_that_fits(int scale, int width, int height) {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return scale;
    // With 1366x728 usable and a 240x160 picture, a scale of 6 gives 1440x960 and 5 gives
    // 1200x800, both too large, so 4 (960x640) is used. The result stays at 1 even when that does
    // not fit either.
    int fit = scale;
    while (fit > 1 && (width * fit > usable.w || height * fit > usable.h)) --fit;
    if (fit != scale) {
        std::fprintf(stderr,
                     "host_window: a %dx%d window (scale %d) does not fit the %dx%d screen; scale %d is used\n",
                     width * scale, height * scale, scale, usable.w, usable.h, fit);
    }
    return fit;
}

}  // namespace

void log_display_mode(SDL_Window* window, const char* label) {
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_DisplayMode mode;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return;
    std::printf("host_window: %s display=%d mode=%dx%d@%dHz\n", label, display, mode.w, mode.h,
                mode.refresh_rate);
    std::fflush(stdout);
}

// A false result lets the caller go on to the next joystick.
bool open_game_controller(HostWindow::Backend& b, int joystick_index) {
    SDL_GameController* c = SDL_GameControllerOpen(joystick_index);
    if (!c) return false;
    b.controller = c;
    SDL_Joystick* joy = SDL_GameControllerGetJoystick(c);
    // The instance id stays with the device while it is connected. The index passed in is just a
    // place in SDL's current list and can shift as devices come and go.
    b.controller_id = joy ? SDL_JoystickInstanceID(joy) : -1;
    // The flag is set only once the sensor has really been switched on, and close() uses it to
    // decide whether to switch it off.
    if (SDL_GameControllerHasSensor(c, SDL_SENSOR_GYRO) &&
        SDL_GameControllerSetSensorEnabled(c, SDL_SENSOR_GYRO, SDL_TRUE) == 0)
        b.controller_gyro = true;
    const char* name = SDL_GameControllerName(c);
    std::printf("host_window: controller=%s id=%d gyro=%s\n", name ? name : "unknown",
                static_cast<int>(b.controller_id), b.controller_gyro ? "enabled" : "unavailable");
    std::fflush(stdout);
    return true;
}

HostWindow::HostWindow() = default;

// close() copes with a window that was not opened or is already closed.
HostWindow::~HostWindow() {
    close();
}

bool HostWindow::is_available() {
    return true;
}

// Builds everything in a local Backend, so a failure returns with the window still closed. Video,
// the window, a renderer and the picture texture are required; sound, controllers and sensors may
// be missing. On a window that is already open it returns true and ignores the arguments.
bool HostWindow::open(int scale, int width, int height, const char* title, const char* screen_profile,
                      bool linear_filter, bool sharp_scaler, bool resize_driven_view, bool resizable) {
    if (is_open_) return true;
    if (width < 1) width = 240;
    if (height < 1) height = 160;
    if (scale < 1) scale = 1;

    // Without video there can be no window, so this failure ends the call, while those of sound
    // and controllers below are only reported.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "host_window: SDL_InitSubSystem(VIDEO) failed: %s\n", SDL_GetError());
        return false;
    }
    // Has to follow the video start, because the display's usable area is not known before it.
    scale = scale_that_fits(scale, width, height);
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        std::fprintf(stderr, "host_window: SDL_InitSubSystem(AUDIO) failed: %s\n", SDL_GetError());
    // Both bits are compared, so the start also happens when just one of the two subsystems is
    // running.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) !=
        (SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR)) {
        // The hints are set before the controller subsystem starts so that its drivers see them.
        // Default priority lets a setting from the user's environment win.
        SDL_SetHintWithPriority("SDL_JOYSTICK_HIDAPI_PS5", "1", SDL_HINT_DEFAULT);
        SDL_SetHintWithPriority("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE", "1", SDL_HINT_DEFAULT);
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0)
            std::fprintf(stderr, "host_window: SDL controller/sensor init failed: %s\n", SDL_GetError());
    }

    auto b = std::make_unique<Backend>();
    b->controller_id = -1;
    // 96 dpi / 25.4 mm per inch, a starting value until the display has been asked below.
    b->px_per_mm = 3.7795277f;
    b->device_rate = 65536;
    b->volume = 100;
    // The reduced scale is stored, so adjust_scale() counts on from the size really shown.
    b->window_scale = scale;
    b->surface_w = width;
    b->surface_h = height;
    b->wide_surface = !(width == 240 && height == 160);
    b->resize_driven_view = resize_driven_view;
    b->resizable = resizable;
    b->sharp_scaler = sharp_scaler;
    // The sharp scaler needs the picture enlarged without filtering first, so it overrides a
    // request for linear filtering.
    b->linear_filter = linear_filter && !sharp_scaler;
    b->assist_tools_enabled = true;
    b->fast_forward_multiplier = 4;
    b->title = title ? title : "tarnwick";

    // An absent variable leaves the backend's default in place; a set one can turn the controls on
    // or off.
    if (env_set("TARNWICK_TOUCH_CONTROLS")) b->touch_controls = env_switch_on("TARNWICK_TOUCH_CONTROLS");
    b->pad_visible = b->touch_controls;

    if (const char* insets = std::getenv("TARNWICK_SAFE_INSETS")) {
        int v[4];
        // All four numbers are needed, otherwise the insets stay as they were. Negative ones
        // become 0: 0,24,0,-5 gives 0,24,0,0.
        if (std::sscanf(insets, "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]) == 4)
            for (int i = 0; i < 4; ++i) b->safe_insets[i] = std::max(0, v[i]);
    }

    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, linear_filter ? "linear" : "nearest");

    Uint32 window_flags = SDL_WINDOW_SHOWN;
    if (wants_resizable(*b)) window_flags |= SDL_WINDOW_RESIZABLE;
    b->window = SDL_CreateWindow(b->title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 width * scale, height * scale, window_flags);
    if (!b->window) {
        std::fprintf(stderr, "host_window: SDL_CreateWindow failed: %s\n", SDL_GetError());
        return false;
    }
    set_window_title(b->window, b->title.c_str());

    float dpi = 96.f;
    const int display = SDL_GetWindowDisplayIndex(b->window);
    float ddpi = 0;
    // Readings under 40 dpi are not believed, and 96 stays. A display of 160 dpi gives 160 / 25.4
    // = 6.3 pixels per mm.
    if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi >= 40.f) dpi = ddpi;
    if (const char* forced = std::getenv("TARNWICK_TOUCH_DPI")) {
        // The environment overrides the display's answer. Text that is not a number parses as 0
        // and fails the same limit.
        const float v = std::strtof(forced, nullptr);
        if (v >= 40.f) dpi = v;
    }
    b->px_per_mm = dpi / 25.4f;

    // The Direct3D 11 driver hint is left out: SDL picks the accelerated
    // renderer this platform has.
    const bool vsync = env_switch_on("TARNWICK_VSYNC") && !env_switch_on("TARNWICK_NO_VSYNC");
    if (vsync) {
        b->renderer = SDL_CreateRenderer(b->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!b->renderer)
            std::fprintf(stderr,
                         "host_window: synchronized renderer unavailable; falling back to unsynchronized "
                         "presentation: %s\n",
                         SDL_GetError());
    }
    // Reached without vertical sync or after the synchronized renderer failed; software drawing is
    // the last resort.
    if (!b->renderer) {
        b->renderer = SDL_CreateRenderer(b->window, -1, SDL_RENDERER_ACCELERATED);
        if (!b->renderer) b->renderer = SDL_CreateRenderer(b->window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!b->renderer) {
        std::fprintf(stderr, "host_window: SDL_CreateRenderer failed: %s\n", SDL_GetError());
        // The early returns release the SDL handles made so far by hand, the renderer before its
        // window.
        SDL_DestroyWindow(b->window);
        return false;
    }

    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(b->renderer, &info) == 0) {
        std::printf("host_window: renderer=%s flags=0x%08x vsync=%s%s scaler=%s\n",
                    info.name ? info.name : "unknown", info.flags,
                    (info.flags & SDL_RENDERER_PRESENTVSYNC) ? "yes" : "no",
                    b->resize_driven_view ? " (adaptive)" : "",
                    b->sharp_scaler ? "sharp" : (b->linear_filter ? "linear" : "nearest"));
        std::fflush(stdout);
    }
    log_display_mode(b->window, "open");

    if (PresentCadence::wanted_by_environment())
        // No compositor timing query on this platform: refresh counts stay 0.
        b->cadence.arm(SDL_GetPerformanceFrequency(), PresentCadence::dump_path_from_environment(), nullptr);

    // The same condition as rule 1 in present(), which relies on this logical size to scale and
    // centre the picture.
    if (!b->wide_surface && !b->resize_driven_view) SDL_RenderSetLogicalSize(b->renderer, width, height);

    // A streaming texture suits a picture that is replaced every frame. Its three bytes per pixel
    // match the row length present() passes.
    b->frame_texture =
        SDL_CreateTexture(b->renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!b->frame_texture) {
        std::fprintf(stderr, "host_window: SDL_CreateTexture failed: %s\n", SDL_GetError());
        SDL_DestroyRenderer(b->renderer);
        SDL_DestroyWindow(b->window);
        return false;
    }
    // Settles the filter explicitly, since the hint above follows the argument even when the sharp
    // scaler has overruled it.
    set_texture_filter(b->frame_texture, b->linear_filter);

    if (!b->controller) {
        const int n = SDL_NumJoysticks();
        // The first controller that opens is taken; one that fails to open does not end the
        // search.
        for (int i = 0; i < n; ++i)
            if (SDL_IsGameController(i) && open_game_controller(*b, i)) break;
    }
    if (!b->device_gyro) {
        const int n = SDL_NumSensors();
        for (int i = 0; i < n; ++i) {
            // The search ends at the first gyroscope, whether or not it opens.
            if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_GYRO) continue;
            b->device_gyro = SDL_SensorOpen(i);
            if (b->device_gyro) {
                const char* name = SDL_SensorGetName(b->device_gyro);
                std::printf("host_window: device gyro=%s\n", name ? name : "available");
                std::fflush(stdout);
            }
            break;
        }
    }

    // In bridge mode the audio callback keeps this backend's address. Moving the unique_ptr below
    // does not move the Backend itself, so the address stays valid.
    open_audio_output(*b);

    runtime::ColorSettings colour;
    colour.kind = runtime::ScreenKind::Raw;
    colour.darkness = -1;
    colour.target = 0;
    if (screen_profile) runtime::screen_kind_from_name(screen_profile, colour.kind);
    // Applied after the argument, so the environment can replace the profile the caller chose.
    if (const char* screen = std::getenv("TARNWICK_SCREEN"))
        runtime::screen_kind_from_name(screen, colour.kind);
    b->colour_lut = std::make_unique<runtime::ColorLut>(colour);
    // A table that changes nothing needs no buffer, because present() then uploads the caller's
    // pixels directly.
    if (!b->colour_lut->identity()) b->colour_buffer.assign(static_cast<size_t>(width) * height * 3, 0);

    watch_display_loss(b->window);
    display_lost_ = false;
    // From here on the other methods see the window as open; no failure can follow.
    backend_ = std::move(b);
    is_open_ = true;
    g_haptic_window = this;
    return true;
}

// Releases things in the order of their dependence: sound before the backend its callback reads,
// textures before their renderer, and the renderer before the window. A second call does nothing
// more.
void HostWindow::close() {
    if (!is_open_ || !backend_) {
        is_open_ = false;
        backend_.reset();
        return;
    }
    Backend& b = *backend_;
    b.cadence.dump();
    close_audio_output(b);
    if (b.controller) {
        if (b.controller_gyro) SDL_GameControllerSetSensorEnabled(b.controller, SDL_SENSOR_GYRO, SDL_FALSE);
        SDL_GameControllerClose(b.controller);
        b.controller = nullptr;
        b.controller_id = -1;
        b.controller_gyro = false;
    }
    if (b.device_gyro) SDL_SensorClose(b.device_gyro);
    b.device_gyro = nullptr;
    if (b.haptic) SDL_HapticClose(b.haptic);
    b.haptic = nullptr;
    // A window opened after this one may have taken over the pointer, and closing the older one
    // must not take it away.
    if (g_haptic_window == this) g_haptic_window = nullptr;
    // Destroying the renderer would free its textures as well, so they have to go before it.
    if (b.sharp_target) SDL_DestroyTexture(b.sharp_target);
    if (b.frame_texture) SDL_DestroyTexture(b.frame_texture);
    if (b.renderer) SDL_DestroyRenderer(b.renderer);
    if (b.window) SDL_DestroyWindow(b.window);
    backend_.reset();
    is_open_ = false;
}

// Mode 0 is windowed, 1 borderless at the desktop's resolution and 2 exclusive fullscreen. Other
// numbers are clamped, so 7 means 2.
void HostWindow::set_fullscreen(int mode) {
    if (!is_open_ || !backend_) return;
    Backend& b = *backend_;
    mode = std::clamp(mode, 0, 2);
    if (mode == b.fullscreen_mode) return;
    const Uint32 flags = mode == 0 ? 0 : (mode == 1 ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN);
    // Saved only on leaving the windowed state. Going from mode 1 to mode 2 would otherwise store
    // the screen's size as the one to return to.
    if (b.fullscreen_mode == 0) SDL_GetWindowSize(b.window, &b.windowed_w, &b.windowed_h);
    // On failure the stored mode is unchanged, so the same request can be made again.
    if (SDL_SetWindowFullscreen(b.window, flags) != 0) return;
    // Back in a window, SDL may still report the screen's size: without a
    // window manager no event says the window never grew (or is back), and
    // the picture would be laid out for the whole screen, zoomed in and cut
    // off. Setting the size the window has again tells SDL, and its
    // renderer lays the picture out anew.
    if (mode == 0 && b.windowed_w > 0 && b.windowed_h > 0) {
        int w = 0, h = 0;
        SDL_GetWindowSize(b.window, &w, &h);
        if (w != b.windowed_w || h != b.windowed_h) SDL_SetWindowSize(b.window, b.windowed_w, b.windowed_h);
    }
    b.fullscreen_mode = mode;
    static const char* const kLabels[] = {"windowed", "fullscreen-borderless", "fullscreen-exclusive"};
    // The clamp above keeps this index within the three labels.
    log_display_mode(b.window, kLabels[mode]);
}

int HostWindow::fullscreen() const {
    return is_open_ && backend_ ? backend_->fullscreen_mode : 0;
}

// Steps the window through whole multiples of the picture, from 1 to 8: at scale 7 a delta of 3
// gives 8. Ignored in fullscreen, where the window's size is not the user's choice.
void HostWindow::adjust_scale(int delta) {
    if (!is_open_ || !backend_) return;
    Backend& b = *backend_;
    if (b.fullscreen_mode != 0) return;
    const int scale = std::clamp(b.window_scale + delta, 1, 8);
    if (scale == b.window_scale) return;
    b.window_scale = scale;
    SDL_SetWindowSize(b.window, scale * b.surface_w, scale * b.surface_h);
    SDL_SetWindowPosition(b.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

int HostWindow::window_scale() const {
    return is_open_ && backend_ ? backend_->window_scale : 1;
}

void HostWindow::set_volume(int percent) {
    // The upper limit matters to push_audio_samples(), which narrows each scaled sample to 16
    // bits: above 100 percent loud samples would no longer fit.
    if (is_open_ && backend_) backend_->volume = std::clamp(percent, 0, 100);
}

int HostWindow::volume() const {
    return is_open_ && backend_ ? backend_->volume : 100;
}

// Linear filtering and the sharp scaler exclude each other, so turning the first on drops the
// second and its target. Turning it off again does not bring the sharp scaler back.
void HostWindow::set_linear_filter(bool on) {
    if (!is_open_ || !backend_) return;
    Backend& b = *backend_;
    if (on && b.sharp_scaler) {
        b.sharp_scaler = false;
        if (b.sharp_target) SDL_DestroyTexture(b.sharp_target);
        b.sharp_target = nullptr;
        b.sharp_target_w = b.sharp_target_h = 0;
    }
    b.linear_filter = on;
    set_texture_filter(b.frame_texture, on);
}

bool HostWindow::linear_filter() const {
    return is_open_ && backend_ && backend_->linear_filter;
}

void HostWindow::set_audio_enabled(bool on) {
    if (!is_open_ || !backend_ || !backend_->audio_device) return;
    SDL_PauseAudioDevice(backend_->audio_device, on ? 0 : 1);
}

// Asks SDL for the device's real state. In direct mode that is false until enough sound is queued
// for playback to start.
bool HostWindow::audio_enabled() const {
    return is_open_ && backend_ && backend_->audio_device &&
           SDL_GetAudioDeviceStatus(backend_->audio_device) == SDL_AUDIO_PLAYING;
}

void HostWindow::set_resize_driven_view(bool on) {
    if (!is_open_ || !backend_) return;
    Backend& b = *backend_;
    // The flag also moves present() to its rule 2, where the picture is fitted to the window's
    // size.
    b.resize_driven_view = on;
    SDL_SetWindowResizable(b.window, wants_resizable(b) ? SDL_TRUE : SDL_FALSE);
}

// The stored order is left, right, top, bottom, so the top margin has index 2.
void HostWindow::set_view_margins(uint32_t left, uint32_t right, uint32_t top, uint32_t bottom) {
    if (!is_open_ || !backend_) return;
    backend_->view_margins[0] = left;
    backend_->view_margins[1] = right;
    backend_->view_margins[2] = top;
    backend_->view_margins[3] = bottom;
}

void HostWindow::set_host_overlay(HostOverlayCallback callback) {
    // A null callback switches the overlay off, as present() tests it before each call.
    if (is_open_ && backend_) backend_->host_overlay = callback;
}

float HostWindow::px_per_mm() const {
    return is_open_ && backend_ ? backend_->px_per_mm : 3.7795277f;
}

void HostWindow::set_presentation_anchor_top(bool on) {
    // Has no effect on the fixed 240x160 picture, whose place SDL decides.
    if (is_open_ && backend_) backend_->anchor_top = on;
}

bool HostWindow::touch_pad_visible() const {
    return is_open_ && backend_ && backend_->pad_visible;
}

bool HostWindow::assist_tools_enabled() const {
    return is_open_ && backend_ ? backend_->assist_tools_enabled : true;
}

int HostWindow::fast_forward_multiplier() const {
    return is_open_ && backend_ ? backend_->fast_forward_multiplier : 4;
}

// Blocks the calling thread until the application is in front again (true), or until it is told to
// quit or waiting for events fails (false). Other events that arrive meanwhile are taken from the
// queue and dropped.
bool HostWindow::wait_for_foreground() {
    if (!is_open_ || !backend_) return false;
    Backend& b = *backend_;
    std::fprintf(stderr, "host_window: background \xe2\x80\x94 emulation suspended\n");
    std::fflush(stderr);
    if (b.audio_device) SDL_PauseAudioDevice(b.audio_device, 1);
    // The loop below swallows finger events, so a touch still held now would miss its release and
    // stay down after the return.
    TouchHub::instance().cancel_all(touch_clock_ms());
    clear_finger_slots(b);
    const char* message = "terminated while suspended";
    bool result = false;
    for (;;) {
        SDL_Event e;
        if (SDL_WaitEvent(&e) == 0 || e.type == SDL_QUIT || e.type == SDL_APP_TERMINATING) {
            b.background_pending = false;
            break;
        }
        if (e.type == SDL_APP_DIDENTERFOREGROUND) {
            b.background_pending = false;
            if (b.audio_device) {
                if (b.audio_direct) {
                    // Sound queued before the pause is stale. The device stays paused and
                    // push_direct() starts it once more than 16383 bytes are waiting, which is
                    // about 125 ms of 16-bit mono at 65536 Hz.
                    SDL_ClearQueuedAudio(b.audio_device);
                    b.direct_playing = false;
                } else {
                    // The bridge's callback fetches its own data, so the device can run again at
                    // once.
                    SDL_PauseAudioDevice(b.audio_device, 0);
                }
            }
            message = "foreground \xe2\x80\x94 emulation resumed";
            result = true;
            break;
        }
    }
    std::fprintf(stderr, "host_window: %s\n", message);
    std::fflush(stderr);
    return result;
}

void HostWindow::haptic_pulse(int ms, float strength) {
    if (!is_open_ || !backend_ || ms <= 0) return;
    Backend& b = *backend_;
    // The device is looked for on the first pulse, not in open(). The flag is set before the
    // attempt, so a machine without one is asked once and later pulses return quickly.
    if (!b.haptic_probed) {
        b.haptic_probed = true;
        if (SDL_WasInit(SDL_INIT_HAPTIC) || SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0) {
            if (SDL_NumHaptics() > 0) {
                b.haptic = SDL_HapticOpen(0);
                // A device that cannot rumble is closed again, so a non-null handle means one that
                // can play the pulse below.
                if (b.haptic && SDL_HapticRumbleInit(b.haptic) != 0) {
                    SDL_HapticClose(b.haptic);
                    b.haptic = nullptr;
                }
            }
        }
        std::printf("host_window: haptics %s\n", b.haptic ? "available" : "unavailable");
        std::fflush(stdout);
    }
    if (b.haptic) SDL_HapticRumblePlay(b.haptic, std::clamp(strength, 0.f, 1.f), static_cast<Uint32>(ms));
}

void HostWindow::set_fps_readout(bool on) {
    if (!is_open_ || !backend_) return;
    Backend& b = *backend_;
    if (b.fps_readout == on) return;
    b.fps_readout = on;
    // Zero makes the next presented frame start a new interval, so time spent with the readout off
    // does not enter the first figure.
    b.fps_last_ms = 0;
    b.fps_frames = 0;
    // Removes the last figure, which would otherwise stay in the title.
    if (!on) set_window_title(b.window, b.title.c_str());
}

bool HostWindow::fps_readout() const {
    return is_open_ && backend_ && backend_->fps_readout;
}

void HostWindow::service_events() {
    // Collects waiting system events into SDL's queue without handling them, so long work between
    // frames need not leave the window unresponsive.
    if (is_open_ && backend_) SDL_PumpEvents();
}

// Does nothing while no window is open.
void host_haptic_pulse(int ms, float strength) {
    if (g_haptic_window) g_haptic_window->haptic_pulse(ms, strength);
}

void host_request_settings_menu() {
    // A flag and not a count: several requests made before it is cleared are one request.
    g_settings_menu_requested.exchange(1);
}

}  // namespace tarnwick
