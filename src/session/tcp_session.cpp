#include "session/tcp_session.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "debug/debug_commands.h"
#include "debug/save_state.h"
#include "debug/tcp_server.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/durable_file.h"
#include "runtime/runtime.h"
#include "session/debug_wiring.h"
#include "session/fatal_save.h"
#include "session/memory_trace.h"

namespace tarnwick {

namespace {

using namespace std::chrono_literals;

// A guest that dispatches this often without reaching a VBlank is wedged; the
// core parks instead of spinning.
constexpr uint32_t kBurstSteps = 2000000;
constexpr auto kParkWaitSlice = 4ms;
constexpr auto kParkTimeout = 2s;

enum class RunState { paused = 0, running = 1, stepping = 2, quit = 3 };

const char* run_state_name(RunState s) {
    switch (s) {
        case RunState::paused:
            return "paused";
        case RunState::running:
            return "running";
        case RunState::stepping:
            return "stepping";
        case RunState::quit:
            break;
    }
    return "quit";
}

// Where the guest stood when the core last stopped or passed a VBlank.
struct GuestPoint {
    uint32_t pc = 0;
    uint32_t cpsr = 0;
    uint64_t frame = 0;
    uint64_t vblank_starts = 0;
};

class CoreControl {
public:
    explicit CoreControl(TcpSessionParts& parts) : p_(parts) {}

    bool run(int port) {
        {
            std::lock_guard lock(m_);
            publish_point();
        }
        std::thread core([this] { core_thread_main(); });
        const bool served = server_.run(port, context());
        {
            std::lock_guard lock(m_);
            state_ = RunState::quit;
        }
        cv_.notify_all();
        core.join();
        return served;
    }

private:
    // Called with m_ held, by whichever thread owns the guest at that moment.
    void publish_point() { point_ = {g_cpu.R[15], g_cpu.cpsr, p_.ppu.frame_count, g_runtime_vblank_starts}; }

    void core_thread_main() {
        for (;;) {
            RunState s;
            {
                std::unique_lock lock(m_);
                if (state_ == RunState::paused) {
                    parked_ = true;
                    publish_point();
                    cv_.notify_all();
                }
                while (state_ == RunState::paused) {
                    if (stop_wanted()) break;
                    cv_.wait_for(lock, kParkWaitSlice);
                }
                if (stop_wanted()) {
                    // The server ends; run() then ends this thread as "quit".
                    // A command waiting for the core is let go.
                    stopping_ = true;
                    cv_.notify_all();
                    server_.stop();
                    while (state_ != RunState::quit) cv_.wait_for(lock, kParkWaitSlice);
                }
                // Leaving the wait means the guest is about to run: a pause
                // request must wait for the next park, not see this one.
                parked_ = false;
                s = state_;
            }
            if (s == RunState::quit) return;
            burst(s);
        }
    }

    bool stop_wanted() const { return p_.stop_requested && p_.stop_requested(); }

    // Runs the guest to the next VBlank, or gives up after kBurstSteps. The
    // machine lock is held throughout, but let go whenever a command waits
    // for it.
    void burst(RunState s) {
        std::unique_lock machine(machine_m_);
        const uint64_t start = g_runtime_vblank_starts;
        for (uint32_t i = 0; i < kBurstSteps; ++i) {
            if (machine_wanted_.load(std::memory_order_relaxed) != 0) {
                machine.unlock();
                while (machine_wanted_.load() != 0) std::this_thread::yield();
                machine.lock();
            }
            {
                const GuestStepHold hold;
                p_.step_once();
            }
            if (g_runtime_vblank_starts == start) continue;
            trace_memory_changes();
            std::lock_guard lock(m_);
            publish_point();
            if (s == RunState::stepping) finish_step(true);
            return;
        }
        std::lock_guard lock(m_);
        publish_point();
        if (s == RunState::stepping) {
            finish_step(false);
        } else if (state_ == RunState::running) {
            state_ = RunState::paused;
            cv_.notify_all();
        }
    }

    void finish_step(bool ok) {
        step_ok_ = ok;
        step_done_ = true;
        if (state_ == RunState::stepping) state_ = RunState::paused;
        cv_.notify_all();
    }

    bool step_frame() {
        std::unique_lock lock(m_);
        step_done_ = false;
        state_ = RunState::stepping;
        cv_.notify_all();
        cv_.wait(lock, [this] { return step_done_ || stopping_ || state_ == RunState::quit; });
        return step_done_ && step_ok_;
    }

    void resume_core() {
        std::lock_guard lock(m_);
        state_ = RunState::running;
        cv_.notify_all();
    }

    // True when the core is parked on return.
    bool pause_core() {
        std::unique_lock lock(m_);
        if (state_ == RunState::running) {
            state_ = RunState::paused;
            cv_.notify_all();
        }
        return cv_.wait_for(lock, kParkTimeout, [this] { return parked_ || stopping_; }) && parked_;
    }

    // Guest code must never run on two threads at once: a single step on
    // the server's thread is taken only while the core thread is parked.
    // A core that was just paused (or finished a step) parks within a wait
    // slice; that is waited for.
    const char* step_inst_refusal() {
        std::unique_lock lock(m_);
        if (state_ == RunState::paused && cv_.wait_for(lock, kParkTimeout, [this] { return parked_; })) {
            return nullptr;
        }
        return "step_inst needs a paused core (send pause first)";
    }

    // A command that reads or changes the machine runs while the core
    // thread stands between two steps (or is parked).
    bool hold_machine(const std::function<void()>& work) {
        machine_wanted_.fetch_add(1);
        std::lock_guard machine(machine_m_);
        machine_wanted_.fetch_sub(1);
        work();
        return true;
    }

    bool step_inst() {
        {
            const GuestStepHold hold;
            p_.step_instruction ? p_.step_instruction() : p_.step_once();
        }
        std::lock_guard lock(m_);
        publish_point();
        return true;
    }

    debug::SnapshotContext snapshot() {
        return debug_snapshot_context(p_.bus, p_.ppu, p_.rom_sha1, &p_.steps, &p_.cycles, &p_.frame_marker);
    }

    // A state is saved or loaded on the server's thread once the core is
    // parked; the file name becomes a path under the states folder.
    bool parked_state_file(const std::string& name, std::string* path, std::string& error) {
        if (!pause_core()) {
            error = "core not parked (running/wedged) \u2014 pause first";
            return false;
        }
        return debug_state_file(name, path, &error);
    }

    bool headless_savestate_save(const std::string& name, std::string& error) {
        std::string path;
        return parked_state_file(name, &path, error) && debug::save_state(path.c_str(), snapshot(), &error);
    }

    bool headless_savestate_load(const std::string& name, std::string& error) {
        std::string path;
        if (!parked_state_file(name, &path, error)) return false;
        error = state_file_kind_problem(path);
        if (!error.empty()) return false;
        if (!debug::load_state(path.c_str(), snapshot(), &error)) return false;
        after_state_loaded(p_.ppu, &p_.frame_marker);
        std::lock_guard lock(m_);
        publish_point();
        return true;
    }

    // The state is read under the lock; the guest's pc and frame come from
    // the guest itself while it is parked and from the last VBlank it passed
    // while it runs, so the reply never races the core thread.
    std::string headless_run_status() {
        RunState s;
        bool parked;
        GuestPoint at;
        {
            std::lock_guard lock(m_);
            s = state_;
            parked = parked_;
            if (parked) publish_point();
            at = point_;
        }
        char buf[192];
        std::snprintf(
            buf, sizeof buf,
            "{\"ok\":true,\"run\":\"%s\",\"parked\":%s,\"pc\":\"0x%08X\",\"cpsr\":\"0x%08X\",\"frame\":%llu,"
            "\"vblank_starts\":%llu}",
            run_state_name(s), parked ? "true" : "false", at.pc, at.cpsr,
            static_cast<unsigned long long>(at.frame), static_cast<unsigned long long>(at.vblank_starts));
        return buf;
    }

    // The instruction fingerprint ring, written under the states folder the
    // way savestate_save writes a state: the image goes to a temporary of its
    // own that is renamed over the name, so a link, a pipe or a device
    // standing there is replaced, never written through or opened, and a
    // folder there is an error at once. With nothing recorded the file holds
    // no records; either way a file that could not be written is a failure
    // with the reason, never a count of 0. The dispatcher runs this while it
    // holds the machine, so the ring stands still.
    static bool save_fp_ring(const std::string& name, uint32_t& count, std::string& error) {
        std::string path;
        if (!debug_state_file(name, &path, &error)) return false;
        count = 0;
        // A full ring is hundreds of megabytes: written a piece at a time.
        const uint64_t size = runtime_fp_image(nullptr, 0);
        const DurableWriteResult written =
            write_file_durably(path, size, [](uint64_t offset, unsigned char* buf, size_t cap) {
                return static_cast<size_t>(runtime_fp_image_part(offset, buf, cap));
            });
        if (!written.ok()) {
            error = "fp_save: could not write " + path + " (" + written.reason() + ")";
            return false;
        }
        count = runtime_fp_count();
        return true;
    }

    debug::TcpDebugServer::Context context() {
        debug::TcpDebugServer::Context c = debug_machine_context(p_.bus, p_.ppu);
        c.step = [this] { return step_frame(); };
        c.step_inst = [this] { return step_inst(); };
        c.step_inst_refusal = [this] { return step_inst_refusal(); };
        c.savestate_save = [this](const std::string& path, std::string& error) {
            return headless_savestate_save(path, error);
        };
        c.savestate_load = [this](const std::string& path, std::string& error) {
            return headless_savestate_load(path, error);
        };
        c.fp_save = save_fp_ring;
        c.irq_entries = &g_runtime_irq_entries;
        c.swi_entries = &zero_;
        c.halt_steps = &p_.halt_steps;
        c.vblank_irqs_raised = &zero_;
        c.steps = &p_.steps;
        c.cycles_elapsed = &g_runtime_cycles;
        c.last_step_cycles = &p_.last_step_cycles;
        c.sync_frames = &p_.frame_marker;
        c.resume = [this] { resume_core(); };
        c.pause = [this] { pause_core(); };
        c.run_status = [this] { return headless_run_status(); };
        const RunOptions* options = p_.options;
        // Touch commands keep to the touch layer's own lock; the game's own
        // commands may read the machine.
        c.pre_dispatch = [this, options](const std::string& line, std::string& reply) {
            if (debug::route_touch_command(line, reply)) return true;
            bool handled = false;
            hold_machine([&] { handled = game_command_hook(options, line, reply); });
            return handled;
        };
        c.hold_machine = [this](const std::function<void()>& work) { return hold_machine(work); };
        return c;
    }

    TcpSessionParts& p_;
    debug::TcpDebugServer server_;
    // Held by the core thread while the guest runs and by commands that read
    // or change the machine; machine_wanted_ counts commands waiting for it.
    std::mutex machine_m_;
    std::atomic<int> machine_wanted_{0};
    std::mutex m_;
    std::condition_variable cv_;
    RunState state_ = RunState::paused;
    bool parked_ = true;
    bool stopping_ = false;  // a stop request ends the session
    bool step_done_ = false;
    bool step_ok_ = true;
    GuestPoint point_;
    const uint64_t zero_ = 0;
};

}  // namespace

bool run_tcp_session(TcpSessionParts& parts, int port) {
    CoreControl core(parts);
    return core.run(port);
}

}  // namespace tarnwick
