/*
 * Copies the run arguments and game options into a session host, runs the windowed session to its
 * end and hands its counts back. The settings must be complete before that call, since the session
 * reads them while opening the window. The hooks, battery writer and view width are passed as
 * pointers, so they must outlive the call.
 */
#include "session/windowed_game.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "gba/bus.h"
#include "gba/ppu.h"
#include "session/args.h"
#include "session/run_options.h"
#include "session/session_host.h"

namespace tarnwick {

int run_windowed_game(Args& a, const RunOptions& o, gba::GbaBus& bus, gba::GbaPpu& ppu,
                      const std::string& rom_sha1, const char* argv0, WindowedRunCounts* counts,
                      GameFrameHooks* hooks, BatteryWriter* battery) {
    auto host = std::make_unique<SessionHost>(bus, ppu);
    host->game_hooks = hooks;
    host->battery_writer = battery;
    // Points into the caller's arguments, so a width written through it is seen there.
    host->view_width = &a.view_width;
    SessionHostSettings& cfg = host->settings;
    cfg.windowed = true;
    cfg.quiet = a.quiet;
    cfg.frames = a.frames;
    // Without a step count, -1 leaves the loop in effect unlimited. A negative count becomes 0:
    // with -5 the window opens but no guest step runs.
    cfg.step_limit = a.steps_set ? std::max<int64_t>(a.steps, 0) : -1;
    cfg.scale = a.scale;
    cfg.fullscreen = a.fullscreen;
    cfg.volume = a.volume;
    cfg.show_fps = o.show_fps;
    cfg.title = o.game_title ? o.game_title : "";
    cfg.screen = a.screen;
    cfg.linear_filter = a.linear_filter;
    cfg.sharp_filter = a.sharp_filter;
    cfg.resize_view = a.resize_view;
    cfg.window_resizable = o.window_resizable;
    cfg.gyro_sensitivity = a.gyro_sensitivity;
    // NaN, infinity, zero and negative values fall back to 1.0, while 0.5 is kept.
    cfg.gyro_calibration =
        std::isfinite(o.gyro_calibration) && o.gyro_calibration > 0 ? o.gyro_calibration : 1.0f;
    cfg.assist_tools_default = o.assist_tools_default;
    cfg.fast_forward_default = o.fast_forward_default;
    cfg.assist_tools_gated = o.assist_tools_gated;
    cfg.rewind_depth = RewindHistory::depth_for(o.rewind_seconds, o.rewind_interval);
    cfg.rewind_interval = o.rewind_interval;
    cfg.resume_suspend = o.resume_suspend;
    cfg.save_path = a.save_path;
    cfg.rom_path = a.rom_path;
    cfg.rom_sha1 = rom_sha1;
    cfg.load_state_path = a.load_state_path;
    // keybinds.ini and config.ini sit beside the program.
    const std::string program = argv0 ? argv0 : "";
    const std::string parent = std::filesystem::path(program).parent_path().string();
    // "bin/game" gives "bin"; a bare "game" or a null argv0 gives the current directory.
    cfg.input_config_dir = parent.empty() ? "." : parent;
    cfg.touch = touch_session_settings(a, o);
    ResizeViewSettings& rv = host->resize;
    rv.resize_view = a.resize_view;
    rv.view_density = a.view_density;
    rv.view_zoom = a.view_zoom;
    rv.max_width = o.resize_max_width;
    rv.max_height = o.resize_max_height;
    rv.density_scale = o.density_scale;
    rv.view_policy = o.view_policy;
    rv.on_widescreen_active = o.on_widescreen_active;

    const int result = run_windowed_session(*host);
    // Filled whatever the result, since a session can also fail after its loop ran, as when the
    // battery flush fails.
    if (counts) {
        counts->ran = host->loop_ran;
        counts->steps = host->steps;
        counts->halted_cycles = host->cycles;
        counts->frames_presented = host->frames_presented;
    }
    return result;
}

}  // namespace tarnwick
