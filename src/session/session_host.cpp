/*
 * Turns one pumped input frame into effects on the emulated machine and the session, and holds the
 * save, load, rewind and suspend operations those effects need. run_host_actions is the per-frame
 * entry: it captures rewind history, pumps the window, lets scripted events override the requests,
 * then applies keys, sensors, window settings and finally state changes. State saves and loads,
 * and rewind, work through one snapshot context that points at the counters in SessionHost. Quick
 * loads and rewind steps both finish by setting unwind_after_load and resetting the pacer, because
 * the guest's position has changed under the running loop. The solar override is file-level state,
 * written by the host actions and read by solar_host_brightness.
 */
#include "session/session_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/cpu_state.h"
#include "runtime/runtime.h"
#include "session/assist_script.h"
#include "session/battery_save.h"
#include "session/debug_wiring.h"
#include "session/game_hooks.h"
#include "session/input_trace.h"
#include "session/observe_server.h"
#include "session/session_diagnostics.h"
#include "session/save_files.h"

namespace tarnwick {

namespace {

// Indexed by g_solar_override_step, 0 to 8; every value fits the uint8_t that
// solar_host_brightness returns.
constexpr uint32_t kSolarSteps[9] = {0, 8, 16, 24, 31, 63, 95, 127, 159};
// -1 means no override, so the provider, if set, or darkness decides the brightness.
int g_solar_override_step = -1;
std::function<uint8_t()> g_solar_game_provider;

bool assist_gate_open(SessionHost& s) {
    return !s.settings.assist_tools_gated || s.window.assist_tools_enabled();
}

// Script events replace this frame's requests; they fire by pump count.
void fire_assist_script(SessionHost& s, HostInputFrame& in) {
    AssistScript& script = assist_script();
    // The position lives in the shared script, so each event fires once. Several events may fire
    // in one pump, and one whose pump has already passed still fires. The scan stops at the first
    // event that is not yet due, so events must be in pump order. If two saves fall in the same
    // pump, only the later slot is kept.
    while (script.position < script.events.size() && script.events[script.position].pump <= s.pump_count) {
        const AssistScriptEvent& e = script.events[script.position++];
        switch (e.kind) {
            case AssistScriptEvent::fast_on: s.script_fast_forward = true; break;
            case AssistScriptEvent::fast_off: s.script_fast_forward = false; break;
            case AssistScriptEvent::save: in.save_slot = e.slot; break;
            case AssistScriptEvent::load: in.load_slot = e.slot; break;
            default: in.rewind_step = true; break;
        }
        std::printf("assist_script_event pump=%llu action=%s\n", static_cast<unsigned long long>(e.pump),
                    e.action.c_str());
        std::fflush(stdout);
    }
}

}  // namespace

debug::SnapshotContext snapshot_context(SessionHost& s) {
    return debug_snapshot_context(s.bus, s.ppu, s.settings.rom_sha1, &s.steps, &s.cycles, &s.frame_marker);
}

bool flush_session_battery(SessionHost& s) {
    BatterySave battery{&s.bus.save, &s.settings.save_path, s.settings.quiet};
    return flush_battery_save(battery);
}

bool load_state_and_reset(SessionHost& s, const std::string& path, std::string* error) {
    // A failed load returns before the resets, leaving the error text for the caller to report.
    if (!debug::load_state(path.c_str(), snapshot_context(s), error)) return false;
    after_state_loaded(s.ppu, &s.frame_marker);
    return true;
}

void save_quick_slot(SessionHost& s, int slot) {
    const std::string path = quick_save_path(s.settings.rom_path, slot);
    std::string error;
    if (debug::save_state(path.c_str(), snapshot_context(s), &error)) {
        std::printf("savestate_saved slot=%d path=\"%s\"\n", slot, path.c_str());
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "[tarnwick:runtime] savestate save (slot %d) failed: %s\n", slot, error.c_str());
    }
}

void load_quick_slot(SessionHost& s, int slot) {
    const std::string path = quick_save_path(s.settings.rom_path, slot);
    // As in the debug protocol's states folder: a save replaces a link at
    // the slot's name, so a load never follows one either.
    std::string error = state_file_kind_problem(path);
    // The kind check comes first and short-circuits, so a path with a problem is never opened for
    // loading, and its text is printed as the failure.
    if (!error.empty() || !load_state_and_reset(s, path, &error)) {
        std::fprintf(stderr, "[tarnwick:runtime] savestate load (slot %d) failed: %s\n", slot, error.c_str());
        return;
    }
    std::printf("savestate_loaded slot=%d path=\"%s\" pc=0x%08x frame=%llu\n", slot, path.c_str(),
                g_cpu.R[15], static_cast<unsigned long long>(s.ppu.frame_count));
    std::fflush(stdout);
    // Makes the last presented frame differ from the loaded one, even at frame 0, where the
    // unsigned subtraction wraps to the maximum.
    s.last_presented_frame = s.ppu.frame_count - 1;
    s.unwind_after_load = true;
    if (s.pacer) s.pacer->reset();
    s.rewind.clear(s.ppu.frame_count);
}

void rewind_step(SessionHost& s) {
    // step_back restores the state itself, so the steps that follow a load are repeated here
    // instead of going through load_state_and_reset.
    if (!s.rewind.step_back(snapshot_context(s), s.ppu.frame_count)) return;
    after_state_loaded(s.ppu, &s.frame_marker);
    const uint64_t frame = s.ppu.frame_count;
    s.last_presented_frame = frame - 1;
    s.unwind_after_load = true;
    s.rewind.loaded_at(frame);
    if (s.pacer) s.pacer->reset();
    std::printf("rewind_loaded frame=%llu\n", static_cast<unsigned long long>(frame));
    std::fflush(stdout);
}

// The battery save is flushed first, so a failure in the later steps cannot cost it. The pending
// marker is written only after the state was saved. When the window returns to the foreground, the
// marker is cleared because the session carries on; when the wait fails, the session quits and the
// marker stays for the next start.
void run_suspend_sequence(SessionHost& s, const char* reason) {
    const bool terminating = std::string(reason) == "terminating";
    const bool flushed = flush_session_battery(s);
    write_session_diagnostics(reason, s.ppu.frame_count);
    const std::string state_path = suspend_state_path(s.settings.rom_path);
    std::string error;
    const bool saved = debug::save_state(state_path.c_str(), snapshot_context(s), &error);
    if (saved) {
        if (std::FILE* f = std::fopen(suspend_pending_path(s.settings.rom_path).c_str(), "w")) {
            std::fprintf(f, "%llu\n", static_cast<unsigned long long>(s.ppu.frame_count));
            std::fclose(f);
        }
    }
    if (terminating) s.exited_with_suspend = saved;
    std::fprintf(stderr, "[tarnwick:runtime] %s: save=%s suspend_state=%s%s%s\n",
                 terminating ? "terminating" : "entering background", flushed ? "flushed" : "FAILED",
                 saved ? state_path.c_str() : "FAILED ", saved ? "" : error.c_str(), "");
    std::fflush(stderr);
    if (!terminating) {
        if (s.window.wait_for_foreground()) {
            clear_suspend_pending(s.settings.rom_path);
            if (s.pacer) s.pacer->reset();
        } else {
            s.quit = true;
        }
    }
}

uint8_t solar_host_brightness() {
    if (g_solar_override_step >= 0) return static_cast<uint8_t>(kSolarSteps[g_solar_override_step]);
    if (g_solar_game_provider) return g_solar_game_provider();
    return 0;
}

int32_t gyro_sample_offset(const HostInputFrame& in, float sensitivity, float calibration) {
    // With sensitivity 0.25 and calibration 1, a 40-pixel drag gives 1000 * 0.25 = 250, and a
    // 300-pixel drag gives 1875, held to 1536. While dragging, the host gyro is ignored.
    const double rate = in.mouse_drag ? in.mouse_dx * 25.0 : in.gyro_z * -128.0;
    if (!std::isfinite(calibration) || calibration <= 0) calibration = 1.0f;
    const double offset = rate * sensitivity * calibration;
    return static_cast<int32_t>(std::clamp(std::trunc(offset), -1536.0, 1536.0));
}

void run_host_actions(SessionHost& s) {
    if (!s.settings.windowed) return;
    // Captured before the pump, so the point holds the machine as it was before this frame's
    // input. Depth 0 turns the history off.
    if (s.rewind.depth() != 0 && assist_gate_open(s)) {
        s.rewind.capture(snapshot_context(s), s.ppu.frame_count);
    }
    HostInputFrame in = s.window.pump();
    // Counted before the script runs, so an event for pump 1 fires in the call that raises the
    // count from 0 to 1.
    ++s.pump_count;
    fire_assist_script(s, in);
    const bool fast_wanted = in.fast_forward_held || s.script_fast_forward;

    // Held for the key latch at the next VBlank, which also records them.
    if (!input_replay_active()) {
        // Neither branch runs during a replay, which keeps live keys from mixing with the replayed
        // ones.
        if (s.game_hooks) {
            s.game_hooks->hold_host_keys(in.keyinput);
        } else {
            s.bus.io.set_keyinput(in.keyinput);
        }
    }

    if (s.bus.gyro.enabled)
        s.bus.gyro.set_sample_offset(
            gyro_sample_offset(in, s.settings.gyro_sensitivity, s.settings.gyro_calibration));

    if (in.quit) s.quit = true;
    // Terminating wins when both flags are set, so the sequence does not wait for a foreground
    // that may never come.
    if (in.entered_background || in.terminating) {
        run_suspend_sequence(s, in.terminating ? "terminating" : "background");
    }

    if (s.bus.solar.enabled) {
        if (in.solar_live) {
            g_solar_override_step = -1;
            std::printf("solar_override=off (%s)\n",
                        g_solar_game_provider ? "game provider resumes" : "no provider, sensor dark");
            std::fflush(stdout);
        } else if (in.solar_brighter != in.solar_dimmer) {
            // From no override, brighter starts at the lowest step and dimmer at the highest.
            // Three brighter presses give steps 0, 1, 2, printed as level 3/9 with brightness 16.
            // Both requests in one frame cancel out.
            if (in.solar_brighter) {
                g_solar_override_step =
                    g_solar_override_step < 0 ? 0 : std::min(g_solar_override_step + 1, 8);
            } else {
                g_solar_override_step =
                    g_solar_override_step < 0 ? 8 : std::max(g_solar_override_step - 1, 0);
            }
            std::printf("solar_level=%d/9 brightness=%u (override; SolarLive releases)\n",
                        g_solar_override_step + 1, kSolarSteps[g_solar_override_step]);
            std::fflush(stdout);
        }
    }

    s.fast_forward_multiplier = std::clamp(s.window.fast_forward_multiplier(), 2, 10);
    // The gate covers scripted fast-forward as well as the held key.
    s.fast_forward = fast_wanted && assist_gate_open(s);

    if (in.toggle_fullscreen) {
        if (s.window.fullscreen() != 0) {
            s.window.set_fullscreen(0);
        } else {
            // Returns to the configured fullscreen mode, or to mode 1 when the session was set to
            // start windowed.
            s.window.set_fullscreen(s.settings.fullscreen == 0 ? 1 : s.settings.fullscreen);
        }
    }
    if (in.window_bigger) s.window.adjust_scale(+1);
    if (in.window_smaller) s.window.adjust_scale(-1);
    if (in.volume_up) s.window.set_volume(s.window.volume() + 10);
    if (in.volume_down) s.window.set_volume(s.window.volume() - 10);
    if (in.toggle_fps_readout) s.window.set_fps_readout(!s.window.fps_readout());
    if (in.toggle_pause) {
        s.paused = !s.paused;
        if (!s.paused && s.pacer) s.pacer->reset();
    }

    service_observe_requests(s);

    if (assist_gate_open(s)) {
        // Slot 0 means no request. Saving comes before loading, so a frame asking for both on one
        // slot loads what it just saved.
        if (in.save_slot != 0) save_quick_slot(s, in.save_slot);
        if (in.load_slot != 0) load_quick_slot(s, in.load_slot);
    }
    if (in.rewind_step && assist_gate_open(s)) rewind_step(s);
}

}  // namespace tarnwick
