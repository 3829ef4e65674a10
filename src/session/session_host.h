// The windowed session's host side: the state that the per-frame host
// actions, the present-in-place frame, the quick-save slots, the suspend
// sequence and the main loop share, and the operations on it. run_game
// builds one SessionHost after the machine is built and reset, fills its
// settings from the run arguments and hands it to run_windowed_session.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "debug/save_state.h"
#include "host/frame_pacer.h"
#include "host/host_window.h"
#include "session/battery_save.h"
#include "session/present_in_place.h"
#include "session/resize_view.h"
#include "session/rewind.h"
#include "session/touch_session.h"

namespace gba {
class GbaBus;
class GbaPpu;
}  // namespace gba

namespace tarnwick {

class GameFrameHooks;

// The run settings the host side reads (a subset of the run arguments).
struct SessionHostSettings {
    bool windowed = true;
    bool quiet = false;
    int32_t frames = -1;      // frame limit, -1 for none
    int64_t step_limit = -1;  // host-loop iterations, -1 for none
    int32_t scale = 3;
    int32_t fullscreen = 0;
    int32_t volume = 100;
    bool show_fps = false;
    std::string title;
    std::string screen;
    bool linear_filter = false;
    bool sharp_filter = false;
    bool resize_view = false;
    bool window_resizable = true;
    float gyro_sensitivity = 0.25f;
    float gyro_calibration = 1.0f;
    bool assist_tools_default = true;
    int fast_forward_default = 4;
    bool assist_tools_gated = false;
    // Rewind history: the most points kept (0: none) and the capture interval.
    uint64_t rewind_depth = 0;
    uint64_t rewind_interval = 15;
    bool resume_suspend = false;
    std::string save_path;
    std::string rom_path;
    std::string rom_sha1;
    std::string load_state_path;
    // Folder of keybinds.ini and config.ini ("." when empty).
    std::string input_config_dir;
    TouchSessionSettings touch;
};

struct SessionHost {
    SessionHost(gba::GbaBus& bus, gba::GbaPpu& ppu) : bus(bus), ppu(ppu) {}

    SessionHostSettings settings;
    gba::GbaBus& bus;
    gba::GbaPpu& ppu;

    // Counters the save states carry (META) and the debug server reports.
    uint64_t steps = 0;
    uint64_t cycles = 0;
    uint64_t frame_marker = 0;

    bool quit = false;
    bool paused = false;
    bool fast_forward = false;
    int fast_forward_multiplier = 4;
    bool script_fast_forward = false;
    int frames_presented = 0;
    uint64_t last_presented_frame = 0;
    uint64_t pump_count = 0;
    bool exited_with_suspend = false;
    // Set once the window is open and the main loop has started.
    bool loop_ran = false;
    // Set when a state was loaded inside the guest's call stack: the present
    // hook then unwinds so the host loop re-enters the guest at the new pc.
    bool unwind_after_load = false;

    RewindHistory rewind;
    ResizeViewSettings resize;
    // The session's frame hooks (the key latch among them), when it has any;
    // without them the host keys go to KEYINPUT at once.
    GameFrameHooks* game_hooks = nullptr;
    // The session's periodic battery-save flush, when it has one: finished
    // before the final flush at the end of the loop.
    BatteryWriter* battery_writer = nullptr;
    // The run arguments' view width, which follows the resize-driven view.
    int32_t* view_width = nullptr;
    // Set once on_widescreen_active has been told of a widened view.
    bool widescreen_told = false;

    HostWindow window;
    std::unique_ptr<FramePacer> pacer;
    std::vector<uint8_t> frame_buffer;
    FramePhaseRing phase_ring;
};

debug::SnapshotContext snapshot_context(SessionHost& s);

// flush_battery_save on the session's chip, path and quiet setting.
bool flush_session_battery(SessionHost& s);

// Loads a state file and performs the resets that follow every load.
bool load_state_and_reset(SessionHost& s, const std::string& path, std::string* error);
void save_quick_slot(SessionHost& s, int slot);
void load_quick_slot(SessionHost& s, int slot);
// One rewind step: the newest captured state at least 60 frames old, or the
// "not ready" line when the history has none.
void rewind_step(SessionHost& s);
// reason is "background" or "terminating".
void run_suspend_sequence(SessionHost& s, const char* reason);

// Pumps the window and turns the input frame into effects on the machine and
// the session. Nothing for a headless session.
void run_host_actions(SessionHost& s);

// The gyro cartridge's sample offset for one input frame: a mouse drag (25
// per pixel) stands in for the host's z rate (-128 per rad/s), scaled by the
// user's sensitivity and the game's calibration (1.0 unless finite and
// positive), truncated and held to -1,536..1,536.
int32_t gyro_sample_offset(const HostInputFrame& in, float sensitivity, float calibration);
// The brightness the solar sensor reports (override steps, else dark).
uint8_t solar_host_brightness();

// The frame-present hook of a windowed session; returns true to unwind.
bool present_in_place(SessionHost& s);
// Renders or copies the current picture into the frame buffer.
void refresh_frame_buffer(SessionHost& s, bool view_changed = false);

// Opens and configures the window, installs the hooks, applies a state given
// on the command line or a pending suspend state, runs the main loop and the
// windowed shutdown steps (hooks cleared, phase CSV, window closed, final
// battery-save flush, suspend marker). Returns the exit status: 0 when the
// final flush succeeded, 1 for a failed start or flush.
int run_windowed_session(SessionHost& s);

}  // namespace tarnwick
