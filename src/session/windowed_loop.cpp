// The windowed session from the opening of the window to its close: set-up,
// the host loop that re-enters the guest after every unwind, and the
// windowed steps of the shutdown.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/cpu_state.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"
#include "selfheal/overlay_loader.h"
#include "session/battery_save.h"
#include "session/frame_dump.h"
#include "session/game_hooks.h"
#include "session/memory_trace.h"
#include "session/observe_server.h"
#include "session/resize_view.h"
#include "session/widescreen_session.h"
#include "debug/ws_sidecar.h"
#include "session/save_files.h"
#include "session/session_host.h"

namespace tarnwick {

namespace {

constexpr double kFrameRate = 16777216.0 / 280896.0;
constexpr uint32_t kCyclesPerFrame = 280896;

bool file_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool present_in_place_allowed() {
    const char* v = std::getenv("TARNWICK_PRESENT_IN_PLACE");
    // The sidecar fills its cache between frames, outside the guest's stack.
    return !(v && v[0] == '0') && !ws_sidecar_enabled();
}

// One bounded piece of guest progress, as the headless loop takes it: the
// guest at r15 (one interpreted instruction under forced interpretation), or
// for a halted CPU the devices advanced to their next event (at most one
// frame); first the rest of a DMA stall the window took its turn in, the CPU
// still stalled.
void step_guest(SessionHost& s) {
    runtime_host_turn_done();
    overlay_drain_ready();
    if (s.bus.io.dma_steal != 0) {
        runtime_tick_settle();
    } else if (s.bus.io.halted) {
        const uint32_t step = static_cast<uint32_t>(std::clamp<int64_t>(g_event_budget, 1, kCyclesPerFrame));
        runtime_tick(step);
        s.cycles += step;
    } else if (g_force_interp) {
        runtime_force_interp_step();
    } else if (g_runtime_force_interp_hook &&
               g_runtime_force_interp_hook(g_cpu.R[15] & ~1u, (g_cpu.cpsr & CPSR_T_BIT) ? 1u : 0u)) {
        runtime_force_interp_run();
    } else {
        runtime_dispatch(g_cpu.R[15]);
    }
    ++s.steps;
    s.frame_marker = s.ppu.frame_count;
}

// Numbered PNG dumps of the frames the loop presents itself.
struct FrameDumps {
    std::string dir;
    uint64_t first = 0;
    int count = 200;
    int written = 0;

    void configure() {
        if (const char* d = std::getenv("TARNWICK_FRAMEDUMP_DIR")) dir = d;
        if (const char* v = std::getenv("TARNWICK_FRAMEDUMP_START")) first = std::strtoull(v, nullptr, 0);
        if (const char* v = std::getenv("TARNWICK_FRAMEDUMP_COUNT")) count = std::atoi(v);
    }
    // Returns true when the last wanted dump has been written.
    bool after_frame(const SessionHost& s, uint64_t frame) {
        if (dir.empty() || frame < first || written >= count) return false;
        char name[32];
        std::snprintf(name, sizeof name, "/f_%06llu.png", static_cast<unsigned long long>(frame));
        const std::string path = dir + name;
        std::string why;
        if (!write_png(path, s.frame_buffer.data(), s.ppu.frame_width(), s.ppu.frame_height(), &why)) {
            std::fprintf(stderr, "[tarnwick:runtime] failed to write %s (%s)\n", path.c_str(), why.c_str());
        }
        return ++written >= count;
    }
};

// Host actions run from the loop itself, outside the guest: a state loaded
// here needs no unwind.
void loop_host_actions(SessionHost& s) {
    run_host_actions(s);
    s.unwind_after_load = false;
}

}  // namespace

int run_windowed_session(SessionHost& s) {
    SessionHostSettings& cfg = s.settings;
    if (!HostWindow::is_available()) {
        std::fprintf(stderr,
                     "[tarnwick:runtime] --window requested but SDL2 is not available in this build\n");
        return 1;
    }
    gba::GbaPpu& ppu = s.ppu;
    const char* title = cfg.title.empty() ? "tarnwick" : cfg.title.c_str();
    if (!s.window.open(cfg.scale, static_cast<int>(ppu.frame_width()), static_cast<int>(ppu.frame_height()),
                       title, cfg.screen.empty() ? nullptr : cfg.screen.c_str(), cfg.linear_filter,
                       cfg.sharp_filter, cfg.resize_view, cfg.window_resizable)) {
        return 1;
    }
    const std::string dir = cfg.input_config_dir.empty() ? "." : cfg.input_config_dir;
    s.window.load_input_config(dir.c_str(), cfg.assist_tools_default, cfg.fast_forward_default);
    configure_window_touch(s.window, cfg.touch, dir);
    if (s.game_hooks) s.game_hooks->attach_window(&s.window);
    s.window.set_view_margins(ppu.margin_left, ppu.margin_right, ppu.margin_top, ppu.margin_bottom);
    update_resize_view(s);
    if (cfg.fullscreen != 0) s.window.set_fullscreen(cfg.fullscreen);
    s.window.set_volume(cfg.volume);
    s.window.set_fps_readout(cfg.show_fps);
    start_observe_server(s);
    if (s.frame_buffer.empty()) s.frame_buffer.assign(size_t{ppu.frame_width()} * ppu.frame_height() * 3, 0);
    s.pacer = std::make_unique<FramePacer>(kFrameRate);
    s.fast_forward_multiplier = std::clamp(s.window.fast_forward_multiplier(), 2, 10);
    if (!s.bus.solar.brightness_source) s.bus.solar.brightness_source = solar_host_brightness;
    if (const char* phase = std::getenv("TARNWICK_FRAME_PHASE")) s.phase_ring.configure(phase);

    runtime_set_host_service_hook([&s] { s.window.service_events(); });
    if (present_in_place_allowed()) {
        std::fprintf(
            stderr,
            "[tarnwick:runtime] present-in-place ON (frame-boundary resume misses eliminated structurally; "
            "TARNWICK_PRESENT_IN_PLACE=0 to disable)\n");
        runtime_set_frame_present_hook([&s] { return present_in_place(s); });
    }
    // A frame the guest did not yield in (it stayed in a privileged mode or
    // in an interrupt handler) is presented by the loop below all the same:
    // the window shows it, counts it toward --frames and serves its events.
    // The window asks for that turn at the frame's last line only, as the
    // headless loop asks for none before its last frame: a guest that meets
    // the VBlank outside User and System mode (in the middle of a BIOS
    // service, say) mostly comes back to one of them within the frame and
    // presents it in place, where a turn at the VBlank would have the host
    // loop resume it in the middle of that code, which has no fragment to
    // enter there.
    runtime_set_frame_end_hook([&ppu] { return ppu.line != gba::GbaPpu::kVblankStartLine; });

    s.last_presented_frame = ppu.frame_count;
    // The first capture comes with the first host action of the loop.
    s.rewind.configure(cfg.rewind_depth, cfg.rewind_interval);
    auto shutdown_hooks = [&s] {
        runtime_set_frame_present_hook(nullptr);
        runtime_set_frame_end_hook(nullptr);
        runtime_set_host_service_hook(nullptr);
        if (s.game_hooks) s.game_hooks->attach_window(nullptr);
    };
    if (!cfg.load_state_path.empty()) {
        std::string error;
        if (!load_state_and_reset(s, cfg.load_state_path, &error)) {
            std::fprintf(stderr, "[tarnwick:runtime] --load-state \"%s\" failed: %s\n",
                         cfg.load_state_path.c_str(), error.c_str());
            shutdown_hooks();
            stop_observe_server();
            s.window.close();
            return 1;
        }
        std::printf("savestate_loaded path=\"%s\" pc=0x%08x frame=%llu\n", cfg.load_state_path.c_str(),
                    g_cpu.R[15], static_cast<unsigned long long>(ppu.frame_count));
        std::fflush(stdout);
        s.last_presented_frame = ppu.frame_count;
    } else if (cfg.resume_suspend && file_exists(suspend_pending_path(cfg.rom_path)) &&
               file_exists(suspend_state_path(cfg.rom_path))) {
        std::string error;
        const std::string path = suspend_state_path(cfg.rom_path);
        if (load_state_and_reset(s, path, &error)) {
            std::printf("suspend_resumed path=\"%s\" frame=%llu\n", path.c_str(),
                        static_cast<unsigned long long>(ppu.frame_count));
            std::fflush(stdout);
            s.last_presented_frame = ppu.frame_count - 1;
        } else {
            std::fprintf(stderr, "[tarnwick:runtime] suspend resume failed: %s (booting normally)\n",
                         error.c_str());
        }
        clear_suspend_pending(cfg.rom_path);
    }
    loop_host_actions(s);

    s.loop_ran = true;
    FrameDumps dumps;
    dumps.configure();
    int host_action_tick = 0;
    uint64_t iterations = 0;
    uint64_t last_trace_frame = ppu.frame_count;
    uint64_t sidecar_frame = ~uint64_t{0};
    while (!s.quit && cfg.step_limit != 0) {
        if (s.paused) {
            while (s.paused && !s.quit) {
                loop_host_actions(s);
                s.window.present(s.frame_buffer.data());
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (s.quit) break;
        }
        step_guest(s);
        if (s.unwind_after_load) {
            // The present hook unwound after a slot load; carry on at the
            // loaded pc.
            s.unwind_after_load = false;
            if (!s.quit) g_frame_present_quit = 0;
        }
        widescreen_sidecar_step(ppu.frame_count, ppu.frame_width(), &sidecar_frame);
        if (++host_action_tick > 511) {
            loop_host_actions(s);
            host_action_tick = 0;
        }
        const uint64_t frame = ppu.frame_count;
        if (frame != s.last_presented_frame) {
            // Frames the hook did not present (present-in-place off, or a
            // frame that began outside user and system mode).
            present_in_place(s);
            s.unwind_after_load = false;
            if (dumps.after_frame(s, frame)) s.quit = true;
            host_action_tick = 0;
        }
        if (frame != last_trace_frame && memory_trace_on()) {
            trace_memory_changes();
            last_trace_frame = frame;
        }
        if (++iterations == static_cast<uint64_t>(cfg.step_limit)) break;
    }

    shutdown_hooks();
    s.phase_ring.dump_csv();
    stop_observe_server();
    s.window.close();
    if (s.battery_writer) s.battery_writer->finish();
    const bool flushed = flush_session_battery(s);
    if (!s.exited_with_suspend) clear_suspend_pending(cfg.rom_path);
    // A lost display fails the session, however well the rest of it ended.
    return flushed && !s.window.display_lost() ? 0 : 1;
}

}  // namespace tarnwick
