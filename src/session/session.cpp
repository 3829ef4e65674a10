#include "session/session.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gba/bios.h"
#include "gba/bios_hle.h"
#include "gba/bus.h"
#include "gba/mmio_capture.h"
#include "gba/mp2k_detect.h"
#include "gba/ppu.h"
#include "gba/rom_header.h"
#include "gba/save_config.h"
#include "gba/sha1.h"
#include "gba/widescreen_hooks.h"
#include "host/host_window.h"
#include "runtime/env_flag.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"
#include "selfheal/overlay_loader.h"
#include "selfheal/self_heal.h"
#include "session/args.h"
#include "session/assets.h"
#include "session/resize_view.h"
#include "session/widescreen_session.h"
#include "debug/ws_sidecar.h"
#include "session/battery_save.h"
#include "session/assist_script.h"
#include "session/bios_mode.h"
#include "session/demo_input.h"
#include "session/display_env.h"
#include "session/frame_dump.h"
#include "session/game_config.h"
#include "session/game_hooks.h"
#include "session/input_trace.h"
#include "session/memory_trace.h"
#include "session/observe_server.h"
#include "session/fatal_save.h"
#include "session/session_diagnostics.h"
#include "session/session_host.h"
#include "session/tcp_session.h"
#include "session/windowed_game.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kCartEntry = 0x08000000;
constexpr uint32_t kFrameCycles = gba::GbaPpu::kCyclesPerFrame;  // 280,896
constexpr uint64_t kMinRomSize = 192;
constexpr uint64_t kMaxRomSize = 64ull << 20;

// A switch that sets a field of Args: set and off turns the field off too.
void env_field(const char* name, bool* field) {
    if (std::getenv(name)) *field = env_switch_on(name);
}

// Whether the game window has a screen to appear on (see kDisplayVariables).
bool display_available() {
    for (const char* name : kDisplayVariables) {
        const char* v = std::getenv(name);
        if (v && *v) return true;
    }
    return false;
}

// Status record on standard output, flushed at once.
void status(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void status(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    std::fflush(stdout);
}

void runtime_error(const std::string& text) {
    std::fprintf(stderr, "[tarnwick:runtime] %s\n", text.c_str());
}

size_t count_nonzero(const uint8_t* p, size_t n) {
    return static_cast<size_t>(std::count_if(p, p + n, [](uint8_t b) { return b != 0; }));
}

// Everything start-up builds; destroyed in reverse order when run_game ends.
struct Session {
    Args args;
    gba::GbaBios bios;
    std::vector<uint8_t> rom;
    std::string rom_sha1;
    gba::RomHeader header;
    std::unique_ptr<gba::GbaBus> bus;
    std::unique_ptr<gba::GbaPpu> ppu;
    std::unique_ptr<GameFrameHooks> frame_hooks;
    SaveConfiguration save_config{};
    float gyro_calibration = 1.0f;

    // Counters and flags of the host loop.
    uint64_t steps = 0;
    uint64_t halted_cycles = 0;
    uint32_t last_step_cycles = 0;
    uint64_t halt_steps = 0;
    uint64_t frame_marker = 0;
    bool quit = false;
    int frames_presented = 0;
    uint64_t loop_start_frame = 0;
    // The frame-end check asked for the host's turn at the frame limit.
    bool frame_end_requested = false;
    bool exited_with_suspend = false;
    // The periodic flush of the battery save, from every frame's VBlank.
    std::unique_ptr<BatteryWriter> battery_writer;

    // Start-up's own state.
    std::string argv0;  // the program path, anchor of rom.cfg and bios.cfg
    bool quiet = false;
    AssetResult bios_asset, rom_asset;  // remembered once start-up accepts them
    int env_observe_port = 0;
};

// Clears the hooks and per-game providers a previous session may have left.
void clear_session_hooks() {
    g_rom_read16_override = nullptr;
    g_rom_read32_override = nullptr;
    g_runtime_bus_read_override = nullptr;
    g_runtime_fn_entry_hook = nullptr;
    g_ws_tilemap_provider = nullptr;
    g_ws_obj_x_provider = nullptr;
    g_ws_obj_attr_x_provider = nullptr;
    g_ws_obj_margin_provider = nullptr;
    g_ws_bg_x_provider = nullptr;
    g_ws_bg_xy_provider = nullptr;
    g_ws_affine_filter_provider = nullptr;
    g_ws_obj_native_clip = 0;
    g_ws_affine_filter_enabled = 0;
    g_ws_authored_margin_layers = 0;
    g_ws_pillarbox = 0;
    g_ws_pillarbox_left = 0;
    g_ws_pillarbox_right = 0;
    g_ws_bg_x_provider_layers = 0xF;
    g_ws_bg_xy_provider_layers = 0xF;
}

// How a step takes code the forced-interpretation hook claims: all of it up
// to the next pc it leaves alone or the next yield, or one instruction (the
// debug port's "step_inst").
enum class ClaimedCode { Runs, OneInstruction };

// One bounded piece of guest progress: guest code up to the next yield, or,
// for a halted CPU, device time up to the next event within one frame. The
// rest of a DMA stall the host took its turn in comes before either: the
// CPU is still stalled.
void step_once(Session& s, ClaimedCode claimed = ClaimedCode::Runs) {
    s.last_step_cycles = 0;
    runtime_host_turn_done();
    overlay_drain_ready();
    gba::GbaBus& bus = *s.bus;
    if (bus.io.dma_steal != 0) {
        runtime_tick_settle();
    } else if (bus.io.halted) {
        ++s.halt_steps;
        uint32_t budget = kFrameCycles;
        for (;;) {
            // The wake is seen where a chunk ends, so a chunk ends at the next
            // event of any device that can raise an interrupt, the serial port
            // as well, counted from the clock, which the devices trail by the
            // cycles still pending.
            uint32_t n = std::min({s.ppu->cycles_until_next_event(), bus.io.cycles_until_next_timer_event(),
                                   bus.io.cycles_until_next_sio_event(),
                                   bus.audio.cycles_until_next_sample()});
            const uint64_t pending = g_pending_cycles;
            if (n != 0xFFFFFFFFu) n = n > pending ? static_cast<uint32_t>(n - pending) : 0;
            if (n == 0 || n == 0xFFFFFFFFu) n = 1;
            uint32_t chunk = std::min(budget, n);
            runtime_tick(chunk);
            s.halted_cycles += chunk;
            s.last_step_cycles += chunk;
            // So do a DMA stall the host takes its turn in and the host's
            // turn at a frame's end (the frame limit, a stop signal, the
            // debug port's frame): a CPU that never wakes would otherwise be
            // stepped a whole frame on, and further with the stalls that
            // come meanwhile, which the budget does not count.
            if (!bus.io.halted || chunk == budget || bus.io.dma_steal != 0 || runtime_host_turn_requested()) break;
            budget -= chunk;
        }
    } else if (g_force_interp) {
        runtime_force_interp_step();
    } else {
        uint32_t pc = g_cpu.R[15];
        if (g_runtime_force_interp_hook &&
            g_runtime_force_interp_hook(pc & ~1u, (g_cpu.cpsr & CPSR_T_BIT) ? 1u : 0u)) {
            claimed == ClaimedCode::Runs ? runtime_force_interp_run() : runtime_force_interp_step();
        } else {
            runtime_dispatch(pc);
        }
    }
    ++s.steps;
    s.frame_marker = s.ppu->frame_count;
}

void reset_cpu() {
    std::memset(&g_cpu, 0, sizeof g_cpu);
    g_cpu.R[13] = 0x03007FE0;
    g_cpu.cpsr = 0xD3;
    g_cpu.r13_bank[arm_mode_bank(ARM_MODE_SYS)] = 0x03007F00;
    g_cpu.r13_bank[arm_mode_bank(ARM_MODE_IRQ)] = 0x03007FA0;
    g_cpu.r13_bank[arm_mode_bank(ARM_MODE_SVC)] = 0x03007FE0;
}

std::string replace_extension(const std::string& path, const char* ext) {
    fs::path p(path);
    p.replace_extension(ext);
    return p.string();
}

void dump_mmio_capture() {
    const char* path = std::getenv("TARNWICK_MMIO_DUMP");
    if (!path || !*path) return;
    std::FILE* f = std::fopen(path, "w");
    if (!f) return;
    std::fprintf(f, "idx,cycle,pc,addr,value,size\n");
    const uint64_t oldest = gba::gba_mmio_cap_oldest();
    const uint64_t total = gba::gba_mmio_cap_total();
    std::vector<gba::MmioCapEntry> chunk(1024);
    for (uint64_t i = oldest; i < total;) {
        uint64_t first = i;
        uint64_t n = gba::gba_mmio_cap_query(i, chunk.size(), chunk.data(), first);
        if (n == 0) break;
        for (uint64_t k = 0; k < n; ++k) {
            const gba::MmioCapEntry& e = chunk[k];
            std::fprintf(f, "%llu,%llu,0x%08x,0x%08x,0x%x,%u\n", static_cast<unsigned long long>(first + k),
                         static_cast<unsigned long long>(e.cycle), e.pc, e.addr, e.value, e.size);
        }
        i = first + n;
    }
    std::fclose(f);
    std::fprintf(stderr, "[mmio-dump] wrote %llu..%llu -> %s\n", static_cast<unsigned long long>(oldest),
                 static_cast<unsigned long long>(total), path);
}

// The final frame for --dump-png and --dump-bmp: the latched frame when the
// picture processor holds one, else a render of the current state.
bool write_final_dumps(Session& s) {
    const Args& a = s.args;
    if (a.dump_bmp.empty() && a.dump_png.empty()) return true;
    gba::GbaPpu& ppu = *s.ppu;
    const uint32_t w = ppu.frame_width(), h = ppu.frame_height();
    std::vector<uint8_t> picture;
    ppu.current_frame(picture, s.bus->io.regs, s.bus->vram, s.bus->oam, s.bus->palette,
                      !widescreen_final_fill(w));
    // A dump that was asked for and not written fails the run: a script
    // waiting for the picture must not take the exit status as success.
    bool ok = true;
    std::string why;
    auto report = [&ok, &why](const std::string& path) {
        std::fprintf(stderr, "[tarnwick:runtime] failed to write %s (%s)\n", path.c_str(), why.c_str());
        ok = false;
    };
    if (!a.dump_bmp.empty() && !write_bmp(a.dump_bmp, picture.data(), w, h, &why)) report(a.dump_bmp);
    if (!a.dump_png.empty() && !write_png(a.dump_png, picture.data(), w, h, &why)) report(a.dump_png);
    return ok;
}

// The summary lines at the end of a run.
void write_summary(const Session& s) {
    const gba::GbaBus& bus = *s.bus;
    const gba::GbaPpu& ppu = *s.ppu;
    status(
        "\nfinal_pc=0x%08x unmapped=%zu io_unhandled=%zu steps=%llu cycles=%llu ppu_vcount=%u "
        "ppu_frames=%llu "
        "frames_presented=%d\n",
        g_cpu.R[15], static_cast<size_t>(bus.unmapped_count), static_cast<size_t>(bus.io.io_unhandled),
        static_cast<unsigned long long>(s.steps), static_cast<unsigned long long>(s.halted_cycles),
        static_cast<unsigned>(ppu.vcount), static_cast<unsigned long long>(ppu.frame_count),
        s.frames_presented);
    status("nesting_call_limit=%u nesting_irq_limit=%u nesting_activation_limit=%u nesting_unwinds=%llu "
           "handler_leaves=%llu\n",
           RUNTIME_CALL_DEPTH_LIMIT, RUNTIME_IRQ_NEST_LIMIT, RUNTIME_ACTIVATION_LIMIT,
           static_cast<unsigned long long>(g_runtime_nesting_unwinds),
           static_cast<unsigned long long>(g_runtime_handler_leaves));
    status("pal_nonzero=%zu/1024 vram_nonzero=%zu/98304 oam_nonzero=%zu/1024\n",
           count_nonzero(bus.palette, gba::kPaletteSize), count_nonzero(bus.vram, gba::kVramSize),
           count_nonzero(bus.oam, gba::kOamSize));
    if (bus.matrix.active) {
        status("matrix_maps=%u matrix_highest_physical_end=0x%08x\n",
               static_cast<unsigned>(bus.matrix.commands), bus.matrix.highest_physical_end);
    }
}

// What a headless or a windowed run writes once its guest has stopped: the
// diagnostics file, the final picture, the summary and the widescreen
// reports. False when a picture that was asked for was not written.
bool write_stop_reports(Session& s, const RunOptions& opt) {
    write_session_diagnostics(opt, "exit", s.ppu->frame_count);
    const bool dumped = write_final_dumps(s);
    write_summary(s);
    write_widescreen_dumps();
    return dumped;
}

// The reports written once at exit: the run-time compiler's miss report and
// coverage, and the runtime's logs and the IWRAM image when asked for.
void write_exit_dumps(const Session& s) {
    const std::string code = report_game_code(s.header.game_code);
    const char* miss = std::getenv("TARNWICK_MISS_FRAG");
    const std::string miss_path = miss ? miss : "recomp_master_misses_" + code + ".toml.frag";
    self_heal_write_report(miss_path.c_str());
    const char* coverage = std::getenv("TARNWICK_COVERAGE_JSON");
    const std::string coverage_path = coverage ? coverage : "recomp_coverage_" + code + ".json";
    self_heal_write_coverage_json(coverage_path.c_str());
    // A saver answers 0 for a file it could not write (and says why); the
    // saved line is printed only for a file really written, or an empty log.
    if (const char* path = std::getenv("TARNWICK_FP_SAVE")) {
        const uint32_t n = runtime_fp_save_file(path);
        if (n != 0 || runtime_fp_count() == 0) status("fp_ring_saved path=\"%s\" records=%u\n", path, n);
    }
    if (const char* path = std::getenv("TARNWICK_IRQ_LOG")) {
        const uint32_t n = runtime_irq_log_save_file(path);
        if (n != 0 || runtime_irq_log_count() == 0) status("irq_log_saved path=\"%s\" records=%u\n", path, n);
    }
    if (const char* path = std::getenv("TARNWICK_SWI_LOG")) {
        const uint32_t n = runtime_swi_log_save_file(path);
        if (n != 0 || runtime_swi_log_count() == 0) status("swi_log_saved path=\"%s\" records=%u\n", path, n);
    }
    if (const char* path = std::getenv("TARNWICK_IWRAM_DUMP")) {
        bool ok = false;
        if (std::FILE* f = std::fopen(path, "wb")) {
            ok = std::fwrite(s.bus->iwram, 1, gba::kIwramSize, f) == gba::kIwramSize;
            ok = std::fclose(f) == 0 && ok;
        }
        if (ok) {
            status("iwram_dump_saved path=\"%s\" bytes=32768\n", path);
        } else {
            std::fprintf(stderr, "[tarnwick:runtime] could not write IWRAM dump \"%s\"\n", path);
        }
    }
}

// SIGINT, SIGTERM and SIGHUP (the terminal that started the run went away)
// during a headless run: the handler only notes the signal; the host loop
// ends at the next return from the guest (in a TCP session the core thread
// stops the server) and the normal shutdown writes the battery save. Atomic
// rather than volatile: another thread reads it.
std::atomic<int> s_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores without a lock");

extern "C" void note_stop_signal(int sig) {
    s_stop_signal = sig;
}

class StopSignals {
public:
    StopSignals() {
        s_stop_signal = 0;
        struct sigaction sa {};
        sa.sa_handler = note_stop_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &old_int_);
        sigaction(SIGTERM, &sa, &old_term_);
        sigaction(SIGHUP, &sa, &old_hup_);
    }
    ~StopSignals() {
        sigaction(SIGINT, &old_int_, nullptr);
        sigaction(SIGTERM, &old_term_, nullptr);
        sigaction(SIGHUP, &old_hup_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction old_int_ {};
    struct sigaction old_term_ {};
    struct sigaction old_hup_ {};
};

// A windowed run ends on SIGINT and SIGTERM through the window library, which
// turns them into a quit event; a hang-up is passed on as SIGTERM, so that it
// ends the run as cleanly instead of killing it before the battery save.
extern "C" void hang_up_as_terminate(int) {
    raise(SIGTERM);
}

class HangUpAsTerminate {
public:
    HangUpAsTerminate() {
        struct sigaction sa {};
        sa.sa_handler = hang_up_as_terminate;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGHUP, &sa, &old_hup_);
    }
    ~HangUpAsTerminate() { sigaction(SIGHUP, &old_hup_, nullptr); }
    HangUpAsTerminate(const HangUpAsTerminate&) = delete;
    HangUpAsTerminate& operator=(const HangUpAsTerminate&) = delete;

private:
    struct sigaction old_hup_ {};
};

// Says which signal ends the run, if one does.
void report_stop_signal() {
    if (s_stop_signal == 0) return;
    const int sig = s_stop_signal;
    std::fprintf(stderr, "[tarnwick:runtime] stopped by %s; writing the battery save before exit\n",
                 sig == SIGINT ? "SIGINT" : (sig == SIGHUP ? "SIGHUP" : "SIGTERM"));
}

// Ended by a signal: the shell's status for it, after a clean shutdown.
int stop_signal_status() {
    return s_stop_signal != 0 ? 128 + s_stop_signal.load() : 0;
}

// Runs at every return of run_game after the machine was made active.
struct RuntimeTail {
    bool active = false;
    bool recompiler = false;  // the run-time compiler was started and not yet shut down
    ~RuntimeTail() {
        runtime_set_vblank_input_hook({});
        runtime_set_frame_start_hook({});
        runtime_set_frame_present_hook({});
        runtime_set_frame_end_hook({});
        runtime_set_host_service_hook({});
        if (recompiler) overlay_loader_shutdown();
        close_memory_trace();
        set_session_diagnostics_options(nullptr);
        if (active) {
            runtime_shutdown();
            set_active_bus(nullptr);
            set_active_ppu(nullptr);
        }
        g_runtime_ram_dispatch_hook = nullptr;
        g_runtime_force_interp_hook = nullptr;
    }
};

// ---- Start-up, in order: the settings, the player's files, the machine. ----

// Start values, game.toml and its overlays, then the command line.
bool build_args(Session& s, int argc, const char* const* argv, const RunOptions& opt) {
    Args& a = s.args;
    init_args(&a, opt);
    choose_config_path(argc, argv, &a);
    std::string error;
    // A configuration file that was asked for and is missing is an error
    // too; only the default game.toml may be absent (load_config passes it).
    if (!load_config(&a, &error)) {
        runtime_error(error);
        return false;
    }
    if (!parse_cli(argc, argv, &a, &error)) {
        runtime_error(error);
        return false;
    }
    for (const std::string& notice : a.notices) runtime_error(notice);
    return true;
}

void apply_gyro_calibration(Session& s, const RunOptions& opt) {
    const Args& a = s.args;
    s.gyro_calibration =
        (std::isfinite(opt.gyro_calibration) && opt.gyro_calibration > 0.0f) ? opt.gyro_calibration : 1.0f;
    if (opt.gyro_game && s.gyro_calibration != 1.0f) {
        std::fprintf(stderr, "gyro_sensitivity: user=%.2fx calibration=%.2f effective=%.2fx\n",
                     static_cast<double>(a.gyro_sensitivity), static_cast<double>(s.gyro_calibration),
                     static_cast<double>(a.gyro_sensitivity * s.gyro_calibration));
    }
    g_ws_affine_filter_enabled = a.affine_filter ? 1 : 0;
}

// The player's two files. Both are remembered for the next start only once
// start-up has accepted them (size, digest and header), not when found.
bool resolve_player_files(Session& s) {
    Args& a = s.args;
    {
        AssetSpec spec;
        spec.display_name = "GBA BIOS";
        spec.dialog_filter = "GBA BIOS (*.bin;*.BIN)\0*.bin;*.BIN\0All Files (*.*)\0*.*\0";
        // The picker names the BIOS this edition accepts: the retail dump, or
        // the edition's own BIOS by its label.
        const EditionIdentity& ed = edition_identity();
        const std::string title = std::strcmp(ed.bios_sha1, kRetailBiosSha1) == 0
                                      ? std::string("Select your GBA BIOS dump (gba_bios.bin)")
                                      : std::string("Select the ") + ed.bios_label + " (16 KB)";
        spec.dialog_title = title.c_str();
        spec.remember_file = "bios.cfg";
        spec.expected_size = gba::kBiosSize;
        const std::string sha1 =
            a.bios_sha1.empty() ? lower_ascii(edition_identity().bios_sha1) : a.bios_sha1;
        spec.expected_sha1 = sha1.c_str();
        spec.expected_crc32 = a.bios_crc32;
        spec.remember = true;
        spec.defer_remember = true;
        AssetResult r = resolve_asset(a.bios_path, spec, s.argv0);
        if (!r.ok) {
            std::fprintf(stderr, "[tarnwick:runtime] BIOS resolution failed: %s\n", r.error.c_str());
            return false;
        }
        a.bios_path = r.path;
        s.bios_asset = std::move(r);
    }
    if (a.rom_sha1.empty()) {
        std::fprintf(
            stderr,
            "[tarnwick:runtime] missing expected ROM SHA-1; refusing to launch (per-game TOML must set "
            "[rom].sha1)\n");
        return false;
    }
    AssetSpec spec;
    spec.display_name = a.short_name.empty() ? "game ROM" : a.short_name.c_str();
    spec.dialog_filter = "GBA ROM (*.gba;*.GBA)\0*.gba;*.GBA\0All Files (*.*)\0*.*\0";
    spec.dialog_title = "Select the game ROM (.gba)";
    spec.remember_file = "rom.cfg";
    spec.expected_sha1 = a.rom_sha1.c_str();
    spec.expected_crc32 = a.rom_crc32;
    spec.remember = true;
    spec.defer_remember = true;
    AssetResult r = resolve_asset(a.rom_path, spec, s.argv0);
    if (!r.ok) {
        std::fprintf(stderr, "[tarnwick:runtime] ROM resolution failed: %s\n", r.error.c_str());
        return false;
    }
    a.rom_path = r.path;
    s.rom_asset = std::move(r);
    return true;
}

// Without --window, --no-window, a limit or a debug port: a window when one
// can be shown, else one headless frame.
void choose_session_kind(Session& s) {
    Args& a = s.args;
    if (!a.steps_set && !a.frames_set && a.tcp_port < 1) {
        const bool backend = session_has_window_backend();
        if (!a.window_explicit && backend && display_available()) {
            a.quiet = true;
            a.windowed = true;
        } else if (!a.windowed) {
            if (!a.window_explicit && backend) {
                std::fprintf(stderr,
                             "[tarnwick:runtime] no display for the game window (neither DISPLAY nor "
                             "WAYLAND_DISPLAY is set); running one headless frame instead\n");
            }
            a.frames = 1;
            a.frames_set = true;
        }
    }
    s.quiet = a.quiet;
}

// The BIOS image, the ROM image and its digest and header.
// The resolution read both files and worked out their digests; the images
// are taken from it rather than read and hashed again.
bool load_images(Session& s) {
    Args& a = s.args;
    std::string error;
    const AssetResult& bios = s.bios_asset;
    const bool bios_resolved = bios.ok && bios.path == a.bios_path && !bios.bytes.empty();
    if (!(bios_resolved ? s.bios.load_from_checked_image(bios.bytes.data(), bios.bytes.size(), bios.sha1_hex, &error)
                        : s.bios.load_from_file(a.bios_path, "", &error))) {
        runtime_error(error);
        return false;
    }
    const bool rom_resolved = s.rom_asset.ok && s.rom_asset.path == a.rom_path && !s.rom_asset.bytes.empty();
    if (rom_resolved) {
        s.rom = std::move(s.rom_asset.bytes);
    } else if (!read_file(a.rom_path, &s.rom, &error)) {
        runtime_error(error);
        return false;
    }
    if (s.rom.size() < kMinRomSize || s.rom.size() > kMaxRomSize) {
        std::fprintf(stderr, "[tarnwick:runtime] invalid ROM size: %zu bytes\n", s.rom.size());
        return false;
    }
    s.rom_sha1 = rom_resolved ? s.rom_asset.sha1_hex : gba::sha1(s.rom.data(), s.rom.size()).hex();
    if (s.rom_sha1 != lower_ascii(a.rom_sha1)) {
        std::fprintf(stderr, "[tarnwick:runtime] ROM SHA-1 mismatch: got %s expected %s\n",
                     s.rom_sha1.c_str(), a.rom_sha1.c_str());
        return false;
    }
    s.header = gba::parse_rom(s.rom.data(), s.rom.size());
    if (!s.header.valid) {
        std::fprintf(stderr, "[tarnwick:runtime] invalid ROM header: %s\n", s.header.error.c_str());
        return false;
    }
    remember_asset(s.bios_asset);
    remember_asset(s.rom_asset);
    s.bios_asset.bytes.clear();
    s.rom_asset.bytes.clear();
    if (!s.quiet) {
        status("bios_loaded sha1=%s size=%zu\n", s.bios.sha1_hex.c_str(),
               static_cast<size_t>(gba::kBiosSize));
        status("rom_loaded sha1=%s size=%zu title=\"%s\" code=%s entry=0x%08x save=%s signature=%s\n",
               s.rom_sha1.c_str(), s.rom.size(), s.header.title.c_str(), s.header.game_code.c_str(),
               s.header.entry_target, gba::save_type_name(s.header.save_type),
               s.header.save_signature.c_str());
    }
    return true;
}

void build_machine(Session& s) {
    s.bus = std::make_unique<gba::GbaBus>();
    s.ppu = std::make_unique<gba::GbaPpu>();
    gba::GbaBus& bus = *s.bus;
    bus.bios = &s.bios;
    bus.rom = s.rom.data();
    bus.rom_size = s.rom.size();
    bus.io.ppu = s.ppu.get();
    bus.io.bus = &bus;
}

void choose_bios_mode(Session& s) {
    Args& a = s.args;
    env_field("TARNWICK_BIOS_HLE", &a.bios_hle);
    env_field("TARNWICK_BIOS_HLE_KEEP_INTRO", &a.bios_hle_keep_intro);
    if (std::getenv("TARNWICK_BIOS_SKIP_INTRO"))
        a.bios_skip_intro = env_switch_on("TARNWICK_BIOS_SKIP_INTRO") ? 1 : 0;
    gba::bios_hle_set_mode(a.bios_hle ? gba::BiosHleMode::Hle : gba::BiosHleMode::Lle);
    if (!s.quiet) status("bios_backend=%s\n", gba::bios_hle_mode_name(gba::bios_hle_mode()));
    if (!s.quiet) status("bios_code=%s\n", bios_code_text().c_str());
    self_heal_set_bios_mode(bios_mode_tag(a.bios_hle).c_str());
}

bool choose_cpu_backend(Session& s) {
    g_force_interp = env_switch_on("TARNWICK_FORCE_INTERP") ? 1 : 0;
    std::fprintf(stderr, "cpu_backend=%s\n",
                 g_force_interp ? "interpreter (TARNWICK_FORCE_INTERP)" : "static-recompiled");
    if (env_switch_on("TARNWICK_STRICT_STATIC") && g_force_interp) {
        std::fprintf(stderr,
                     "force_interp=REJECTED strict static mode requires the generated native backend\n");
        return false;
    }
    if (!s.quiet) {
        status("force_interp=%s\n", g_force_interp ? "ENABLED" : "DISABLED");
        if (g_force_interp)
            status("force-interp: main-thread instructions interpreted (recomp backend disabled)\n");
    }
    return true;
}

// The view switches from the environment, then the view width and its
// margins. This game keeps the native 240 x 160 picture unless the free
// margin rule is switched on for development.
void set_up_view(Session& s, const RunOptions& opt) {
    Args& a = s.args;
    gba::GbaPpu& ppu = *s.ppu;
    const bool quiet = s.quiet;
    const bool ws_wip = env_switch_on("TARNWICK_WS_WIP");
    env_field("TARNWICK_RESIZE_VIEW", &a.resize_view);
    env_field("TARNWICK_TOUCH_EMULATION", &a.touch_emulation);
    env_field("TARNWICK_VIEW_DENSITY", &a.view_density);
    if (const char* v = std::getenv("TARNWICK_TCP_OBSERVE")) {
        int port = std::atoi(v);
        if (port >= 1 && port <= 65535) s.env_observe_port = port;
    }
    if (const char* v = std::getenv("TARNWICK_VIEW_ZOOM")) {
        char* end = nullptr;
        float z = std::strtof(v, &end);
        if (end != v && z >= 0.25f && z <= 4.0f) a.view_zoom = z;
    }
    int request = a.view_width;
    if (a.resize_view) {
        const bool capable = opt.resize_view_capable && opt.resize_max_width > 240;
        const bool granted = capable && a.windowed;
        if (!quiet) {
            std::fprintf(
                stderr,
                "[tarnwick:runtime] resize-driven request: capability=%s window=%s max=%u enabled=%s\n",
                capable ? "yes" : "no", a.windowed ? "yes" : "no", opt.resize_max_width,
                granted ? "yes" : "no");
            if (!granted) {
                std::fprintf(stderr,
                             capable ? "[tarnwick:runtime] resize-driven view requires a host window; "
                                       "rendering the configured fixed view\n"
                                     : "[tarnwick:runtime] resize-driven view requested, but this game has "
                                       "not opted in; rendering faithful/fixed view\n");
            }
        }
        if (granted) request = a.fullscreen != 0 ? 240 : a.view_width;
    }
    bool width_from_env = false;
    if (const char* v = std::getenv("TARNWICK_VIEW_WIDTH")) {
        int w = 0;
        bool whole = *v && std::all_of(v, v + std::strlen(v), [](char c) { return c >= '0' && c <= '9'; });
        if (whole && parse_int(v, &w) && w >= 240) {
            request = w;
            width_from_env = true;
        } else if (!quiet) {
            std::fprintf(stderr,
                         "[tarnwick:runtime] ignoring invalid TARNWICK_VIEW_WIDTH='%s' (expected >= 240)\n",
                         v);
        }
    }
    if (!width_from_env) {
        if (const char* v = std::getenv("TARNWICK_WIDESCREEN")) {
            int n = 0;
            if (parse_int(v, &n) && n >= 0 && n <= 1073741703) request = 240 + 2 * n;
        }
    }
    request = std::max(request, 240);
    int width = request;
    bool margins = true;
    if (!ws_wip) {
        const int limit = std::clamp<int>(opt.max_view_width, 240, 576);
        width = std::min(request, limit);
        if (width == 240 && request != 240 && opt.max_view_width <= 240) {
            if (!quiet) {
                std::fprintf(
                    stderr,
                    "[tarnwick:runtime] extended view requested at %dx160, but this game has not opted in; "
                    "rendering faithful 240x160\n",
                    request);
            }
            margins = false;
        } else if (width < request && !quiet) {
            std::fprintf(
                stderr,
                "[tarnwick:runtime] requested view %dx160 exceeds this game's validated maximum; clamping to "
                "%ux160\n",
                request, static_cast<unsigned>(width));
        }
    } else {
        width = std::min(request, 576);
    }
    uint32_t left = margins ? static_cast<uint32_t>(width / 2 - 120) : 0;
    uint32_t right = margins ? static_cast<uint32_t>(width - width / 2 - 120) : 0;
    ppu.set_view_margins(left, right, 0, 0);
    a.view_width = static_cast<int32_t>(ppu.frame_width());
    set_widescreen_globals(ppu);
    if (ppu.has_margins()) {
        // The callback may change the margins; they are read again after it.
        if (opt.on_widescreen_active) opt.on_widescreen_active(ppu.margin_left, ppu.margin_right);
        if (ppu.has_margins() && !quiet) {
            std::fprintf(
                stderr,
                "[tarnwick:runtime] extended view ON: requested=%dx160 effective=%ux%u margins=%u/%u; "
                "%s\n",
                request, ppu.frame_width(), ppu.frame_height(), ppu.margin_left, ppu.margin_right,
                "set --view-width 240 for the faithful view");
        }
    }
}

// Cartridge devices, all reading the ROM image, and the sound-driver mixer.
void configure_cartridge(Session& s, const RunOptions& opt) {
    gba::GbaBus& bus = *s.bus;
    const bool solar = opt.solar_sensor || env_switch_on("TARNWICK_SOLAR");
    bus.matrix.configure(s.rom.data(), s.rom.size());
    bus.rtc.configure(s.rom.data(), s.rom.size());
    bus.gpio.attach(&bus.rtc);
    bus.gyro.configure(s.rom.data(), s.rom.size());
    bus.gpio.attach(&bus.gyro);
    bus.solar.configure(solar);
    bus.gpio.attach(&bus.solar);
    bus.audio.configure_shadow(gba::mp2k_detect(s.rom.data(), s.rom.size()), s.rom.data(), s.rom.size(),
                               bus.ewram, gba::kEwramSize, bus.iwram, gba::kIwramSize, s.args.audio_shadow);
    if (!s.quiet && bus.matrix.active) {
        status("matrix_mapper=active physical_size=%zu aperture=%zu page_size=%zu\n", s.rom.size(),
               static_cast<size_t>(8192), static_cast<size_t>(512));
    }
    if (solar && opt.solar_provider) bus.solar.brightness_source = opt.solar_provider;
}

// The save chip of the resolved kind, filled from the battery file.
bool load_battery_save(Session& s) {
    Args& a = s.args;
    gba::GbaBus& bus = *s.bus;
    std::string error;
    if (!resolve_save_configuration(s.header.save_type, a.save_type, a.save_size,
                                    std::getenv("TARNWICK_SAVE_TYPE"), &s.save_config, &error)) {
        runtime_error(error);
        return false;
    }
    if (s.save_config.source != SaveTypeSource::RomSignature) {
        status("save_config source=%s type=%s size=%zu (detected=%s signature=\"%s\" @ 0x%06X)\n",
               save_type_source_name(s.save_config.source), gba::save_type_name(s.save_config.type),
               static_cast<size_t>(s.save_config.size), gba::save_type_name(s.header.save_type),
               s.header.save_signature.c_str(), s.header.save_signature_offset);
    }
    s.header.save_type = s.save_config.type;
    a.save_size = s.save_config.size;
    const gba::SaveType t = s.save_config.type;
    uint64_t size = s.save_config.size ? s.save_config.size : default_save_size(t);
    const char* kind = nullptr;
    if (t == gba::SaveType::Sram) {
        bus.save.configure_sram(size);
        kind = "SRAM";
    } else if (t == gba::SaveType::Eeprom) {
        bus.save.configure_eeprom(size);
        kind = "EEPROM";
    } else if (t == gba::SaveType::Flash512 || t == gba::SaveType::Flash1M) {
        bus.save.configure_flash(size);
        kind = "flash";
    }
    if (a.save_path.empty()) a.save_path = replace_extension(a.rom_path, ".sav");
    if (!kind) return true;
    // The battery save is written over at every flush: it must not be one of
    // the player's other files, nor anything but a regular file.
    std::error_code ec;
    for (const auto& [other, what] : {std::pair{&a.rom_path, "ROM"}, std::pair{&a.bios_path, "BIOS"}}) {
        if (fs::equivalent(a.save_path, *other, ec)) {
            std::fprintf(stderr,
                         "[tarnwick:runtime] the battery save %s is the %s file; give another --save path\n",
                         a.save_path.c_str(), what);
            return false;
        }
    }
    std::string target;
    const std::string refused = battery_save_target(a.save_path, &target);
    if (!refused.empty()) {
        runtime_error("cannot use the battery save: " + refused);
        return false;
    }
    // A write in place that was cut short, or that the save could not take,
    // left the newest image beside it: the game plays on from that.
    std::vector<uint8_t> data;
    error.clear();
    const bool kept = take_kept_battery_image(target, size, &data, &error);
    if (!kept && !error.empty()) {
        runtime_error(error);
        return false;
    }
    remove_stale_battery_tmp(a.save_path);
    if (!kept) {
        if (!fs::exists(target, ec)) return true;
        // The size first: a huge file is refused without being read.
        const uintmax_t on_disk = fs::file_size(target, ec);
        if (!ec && on_disk > size) {
            std::fprintf(stderr, "[tarnwick:runtime] save file too large: %s (%zu bytes, %s is %zu bytes)\n",
                         a.save_path.c_str(), static_cast<size_t>(on_disk), kind, static_cast<size_t>(size));
            return false;
        }
        if (!read_file(a.save_path, &data, &error)) {
            runtime_error(error);
            return false;
        }
    }
    if (data.size() > size) {
        std::fprintf(stderr, "[tarnwick:runtime] save file too large: %s (%zu bytes, %s is %zu bytes)\n",
                     a.save_path.c_str(), data.size(), kind, static_cast<size_t>(size));
        return false;
    }
    bool loaded = t == gba::SaveType::Sram     ? bus.save.load_sram_bytes(data.data(), data.size())
                  : t == gba::SaveType::Eeprom ? bus.save.load_eeprom_bytes(data.data(), data.size())
                                               : bus.save.load_flash_bytes(data.data(), data.size());
    if (!loaded) {
        std::fprintf(stderr, "[tarnwick:runtime] failed to load %s save %s\n", kind, a.save_path.c_str());
        return false;
    }
    if (!s.quiet) {
        status("save_loaded path=\"%s\" size=%zu/%zu\n", a.save_path.c_str(), data.size(),
               static_cast<size_t>(size));
    }
    return true;
}

// The machine becomes the active one, the CPU is reset, the BIOS intro
// policy is applied and the run-time compiler starts.
void start_runtime(Session& s, RuntimeTail& tail) {
    const Args& a = s.args;
    set_active_bus(s.bus.get());
    set_active_ppu(s.ppu.get());
    runtime_init(s.bus.get());
    tail.active = true;
    runtime_trace_reset();

    reset_cpu();
    self_heal_reset();
    const int skip = a.bios_skip_intro;
    const bool real_intro = skip == 0 || (skip == -1 && (!a.bios_hle || a.bios_hle_keep_intro));
    if (!real_intro && a.load_state_path.empty()) gba::bios_hle_boot_skip(kCartEntry);
    if (!s.quiet && a.load_state_path.empty()) {
        status("bios_boot=%s (%s)\n", a.bios_hle ? "HLE" : "LLE",
               real_intro ? "real intro" : "intro skipped");
    }
    self_heal_set_program_identity(s.header.title.c_str(), s.header.game_code.c_str(), s.rom_sha1.c_str());
    overlay_loader_init("", s.rom_sha1, &s.bios);  // the user's own cache folder
    tail.recompiler = true;
    s.bus->io.set_keyinput(0x03FF);
}

// ---- Host set-up, the main loop and the shutdown. ----

// What the rest of the session shares from start-up: the memory change trace,
// the run options the session diagnostics read, and the frame hooks (the
// game's frame-start callback and the key latch at every VBlank).
void set_up_session_services(Session& s, const RunOptions& opt) {
    set_up_memory_trace(*s.bus);
    set_session_diagnostics_options(&opt);
    s.frame_hooks = std::make_unique<GameFrameHooks>(*s.bus, *s.ppu, opt);
    s.frame_hooks->install();
}

// The headless TCP session: the guest on a core thread, the debug server on
// this one until a client sends "quit". Succeeds only when the server ran and
// the final battery-save flush succeeded.
int run_tcp(Session& s, const RunOptions& opt) {
    StopSignals stop_signals;
    // The core thread runs the guest frame by frame: a frame the guest did
    // not yield in still ends its burst, so commands and the stop are served.
    runtime_set_frame_end_hook([] { return true; });
    BatterySave battery{&s.bus->save, &s.args.save_path, s.quiet};
    auto step = [&s] { step_once(s); };
    auto step_instruction = [&s] { step_once(s, ClaimedCode::OneInstruction); };
    auto stop = [] { return s_stop_signal != 0; };
    TcpSessionParts parts{*s.bus,       *s.ppu,          s.rom_sha1,         &opt,           s.steps,
                          s.halt_steps, s.halted_cycles, s.last_step_cycles, s.frame_marker, step,
                          stop,         step_instruction};
    const bool served = run_tcp_session(parts, s.args.tcp_port);
    runtime_set_frame_end_hook({});
    report_stop_signal();
    s.battery_writer->finish();
    const bool flushed = flush_battery_save(battery);
    write_session_diagnostics(opt, "exit", s.ppu->frame_count);
    if (!served || !flushed) return 1;
    return stop_signal_status();
}

// The window library would fall back to an invisible surface and run on
// with nothing to show and no way to close it.
bool check_display(const Session& s) {
    if (s.args.windowed && session_has_window_backend() && !display_available()) {
        std::fprintf(stderr,
                     "[tarnwick:runtime] --window: no display to open the game window on (neither DISPLAY "
                     "nor WAYLAND_DISPLAY is set); use --no-window for a headless run\n");
        return false;
    }
    return true;
}

// The whole windowed session: its host set-up, loop and windowed shutdown
// steps run in the window's own code; the rest of the shutdown is shared.
int run_windowed(Session& s, const RunOptions& opt) {
    const HangUpAsTerminate hang_up;
    plan_observe_server(s.args.tcp_observe_port >= 1 ? s.args.tcp_observe_port : s.env_observe_port, &opt);
    WindowedRunCounts counts;
    const int result = run_windowed_game(s.args, opt, *s.bus, *s.ppu, s.rom_sha1, s.argv0.c_str(), &counts,
                                         s.frame_hooks.get(), s.battery_writer.get());
    if (counts.ran) {
        s.steps = counts.steps;
        s.halted_cycles = counts.halted_cycles;
        s.frames_presented = counts.frames_presented;
        dump_mmio_capture();
        if (!write_stop_reports(s, opt)) return 1;
    }
    return result;
}

// A state given with --load-state, applied after the reset. The counters the
// state carries continue in this session's summary.
bool apply_load_state(Session& s) {
    const Args& a = s.args;
    if (a.load_state_path.empty()) return true;
    SessionHost host(*s.bus, *s.ppu);
    host.settings.rom_sha1 = s.rom_sha1;
    std::string error;
    if (!load_state_and_reset(host, a.load_state_path, &error)) {
        std::fprintf(stderr, "[tarnwick:runtime] --load-state \"%s\" failed: %s\n", a.load_state_path.c_str(),
                     error.c_str());
        return false;
    }
    s.steps = host.steps;
    s.halted_cycles = host.cycles;
    s.frame_marker = host.frame_marker;
    std::printf("savestate_loaded path=\"%s\" pc=0x%08x frame=%llu\n", a.load_state_path.c_str(), g_cpu.R[15],
                static_cast<unsigned long long>(s.ppu->frame_count));
    std::fflush(stdout);
    return true;
}

// A headless run with a frame limit unwinds the guest at its final frame
// only, instead of at every VBlank.
// A demo pattern and the widescreen sidecar need the loop to see every
// frame, so they keep the check off.
bool install_headless_frame_check(Session& s, const DemoInput& demo) {
    const char* pip = std::getenv("TARNWICK_PRESENT_IN_PLACE");
    const bool present_in_place = !(pip && pip[0] == '0');
    if (s.args.frames < 0 || !present_in_place || demo.active || ws_sidecar_enabled()) return false;
    std::fprintf(stderr,
                 "[tarnwick:runtime] headless present-in-place ON (unwind at final frame only; "
                 "TARNWICK_PRESENT_IN_PLACE=0 to disable)\n");
    const int64_t frames = s.args.frames;
    gba::GbaPpu* p = s.ppu.get();
    const uint64_t start = s.loop_start_frame;
    runtime_set_frame_present_hook([p, start, frames]() {
        return s_stop_signal != 0 ||
               static_cast<uint64_t>(p->frame_count - start) >= static_cast<uint64_t>(frames);
    });
    return true;
}

// The frame limit and a stop signal end a headless run even when the guest
// never yields at a VBlank (it stays in a privileged mode, say, or inside
// an interrupt handler): such a frame hands control back to the loop all
// the same, which then ends the run at the frame a yield would have.
void install_headless_frame_end_check(Session& s) {
    const int64_t frames = s.args.frames;
    gba::GbaPpu* p = s.ppu.get();
    const uint64_t start = s.loop_start_frame;
    bool* requested = &s.frame_end_requested;
    runtime_set_frame_end_hook([p, start, frames, requested]() {
        const bool end =
            s_stop_signal != 0 ||
            (frames >= 0 && static_cast<uint64_t>(p->frame_count - start) >= static_cast<uint64_t>(frames));
        if (end) *requested = true;
        return end;
    });
}

// Whether anything in a headless run looks at its picture: the final frame
// dumps, a widened view and the widescreen sidecar (their renderer asks the
// game's providers), and the phase profile, which times the drawing.
bool headless_picture_observed(const Session& s) {
    const Args& a = s.args;
    return !a.dump_bmp.empty() || !a.dump_png.empty() || s.ppu->has_margins() || ws_sidecar_enabled() ||
           g_phase_prof != 0;
}

void run_headless_loop(Session& s, DemoInput& demo, bool frame_check) {
    const Args& a = s.args;
    const bool step_limited = a.steps_set;
    const uint64_t step_limit = step_limited ? static_cast<uint64_t>(std::max(a.steps, 0)) : 0;
    if (step_limited && step_limit == 0) return;
    gba::GbaBus& bus = *s.bus;
    uint64_t last_trace_frame = s.loop_start_frame;
    uint64_t iterations = 0;
    uint64_t sidecar_frame = ~uint64_t{0};
    for (;;) {
        if (s.quit) break;
        if (s_stop_signal != 0) {
            report_stop_signal();
            break;
        }
        const bool halted_step = bus.io.halted;
        step_once(s);
        const uint64_t f = s.ppu->frame_count;
        // A replay reaches the keys at the key latch (the VBlank-input hook).
        if (!input_replay_active()) demo_input_step(demo, bus, f);
        widescreen_sidecar_step(f, s.ppu->frame_width(), &sidecar_frame);
        if (f != last_trace_frame && memory_trace_on()) {
            trace_memory_changes();
            last_trace_frame = f;
        }
        // With the frame check installed the guest's own yield at the final
        // frame's VBlank ends the run, at the same instruction on every
        // path; forced interpretation comes back here after every
        // instruction, and the frame count alone would end its run earlier.
        // Where no yield can come, the frame-end check has asked for the
        // host's turn, and a halted CPU's time runs here: the count ends those.
        if (a.frames >= 0 && f - s.loop_start_frame >= static_cast<uint64_t>(a.frames) &&
            (!frame_check || g_frame_present_quit != 0 || s.frame_end_requested || halted_step)) {
            break;
        }
        ++iterations;
        if (step_limited && iterations == step_limit) break;
    }
}

// The headless shutdown, in order; the status says whether the final
// battery-save flush succeeded.
int shut_down_headless(Session& s, BatterySave& battery, const RunOptions& opt) {
    runtime_set_frame_present_hook({});
    runtime_set_frame_end_hook({});
    runtime_set_host_service_hook({});
    dump_mmio_capture();
    s.battery_writer->finish();
    const bool flushed = flush_battery_save(battery);
    if (!s.exited_with_suspend) clear_suspend_pending(s.args.rom_path);
    const bool dumped = write_stop_reports(s, opt);
    if (!flushed || !dumped) return 1;
    return stop_signal_status();
}

int run_session(Session& s, int argc, const char* const* argv, const RunOptions& opt, RuntimeTail& tail) {
    s.argv0 = argc > 0 && argv[0] ? argv[0] : "";
    if (!build_args(s, argc, argv, opt)) return 1;
    apply_gyro_calibration(s, opt);
    if (!resolve_player_files(s)) return 1;
    choose_session_kind(s);
    if (!load_images(s)) return 1;
    build_machine(s);
    choose_bios_mode(s);
    if (!choose_cpu_backend(s)) return 1;
    set_up_view(s, opt);
    configure_cartridge(s, opt);
    if (!load_battery_save(s)) return 1;
    start_runtime(s, tail);
    start_touch_policy(touch_session_settings(s.args, opt), s.quiet);
    arm_widescreen_probes();

    // The run-time compiler stops (finishing its queued compiles) before the
    // exit reports count what it healed; the runtime goes last, in the tail.
    auto finish = [&s, &tail](int status) {
        overlay_loader_shutdown();
        tail.recompiler = false;
        write_exit_dumps(s);
        // A recording that could not be written whole fails a run that
        // otherwise succeeded.
        if (!close_input_trace() && status == 0) return 1;
        return status;
    };
    set_up_session_services(s, opt);
    const FatalStopGuard fatal_stop_guard(BatterySave{&s.bus->save, &s.args.save_path, s.quiet}, &opt,
                                          &s.ppu->frame_count);
    // Every kind of session meets a VBlank in every frame, however it runs
    // the guest (frames presented in place, a headless run unwound only at
    // its last frame, the debug server's core thread).
    s.battery_writer = std::make_unique<BatteryWriter>(BatterySave{&s.bus->save, &s.args.save_path, s.quiet},
                                                       s.ppu->frame_count);
    {
        BatteryWriter* writer = s.battery_writer.get();
        const gba::GbaPpu* ppu = s.ppu.get();
        s.frame_hooks->serve_each_frame([writer, ppu] { writer->at_frame(ppu->frame_count); });
    }
    if (s.args.tcp_port >= 1) return finish(run_tcp(s, opt));
    if (!set_up_input_trace(s.quiet) || !set_up_assist_script(s.quiet)) return 1;
    if (!check_display(s)) return finish(1);
    if (s.args.windowed) return finish(run_windowed(s, opt));
    if (!apply_load_state(s)) return 1;
    s.loop_start_frame = s.ppu->frame_count;
    StopSignals stop_signals;
    DemoInput demo = demo_input_from_environment();
    const bool frame_check = install_headless_frame_check(s, demo);
    install_headless_frame_end_check(s);
    // A picture nobody looks at is not drawn; the guest sees no difference.
    s.ppu->draw_lines = headless_picture_observed(s);
    BatterySave battery{&s.bus->save, &s.args.save_path, s.quiet};
    run_headless_loop(s, demo, frame_check);
    return finish(shut_down_headless(s, battery, opt));
}

}  // namespace

bool session_has_window_backend() {
    return HostWindow::is_available();
}

bool session_has_display() {
    return display_available();
}

std::string report_game_code(std::string_view header_code) {
    std::string code;
    for (const char c : header_code) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (letter || (c >= '0' && c <= '9')) code += c;
    }
    return code.empty() ? "unknown" : code;
}

int run_game(int argc, const char* const* argv, const RunOptions& options) {
    clear_session_hooks();
    if (cli_wants_help(argc, argv)) {
        std::fputs(cli_usage_text(cli_program_name(argc > 0 ? argv[0] : nullptr)).c_str(), stdout);
        std::fflush(stdout);
        g_runtime_ram_dispatch_hook = nullptr;
        g_runtime_force_interp_hook = nullptr;
        return 0;
    }
    // The tail runs before the session objects go: the runtime lets go of the
    // bus while it still exists.
    auto session = std::make_unique<Session>();
    RuntimeTail tail;
    return run_session(*session, argc, argv, options, tail);
}

}  // namespace tarnwick
