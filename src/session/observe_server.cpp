/*
 * Answers debug commands on a server thread while the main thread owns the guest. A command line
 * first tries the touch layer; otherwise the server thread asks the slot to hold the main thread,
 * which parks in its next service call until the command has run. A save or load goes the other
 * way: the server thread posts it and sleeps while the main thread performs it. One mutex and one
 * condition variable in the slot carry both handovers, and the same mutex guards the position
 * published for the status reply.
 */
#include "session/observe_server.h"

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "debug/debug_commands.h"
#include "debug/save_state.h"
#include "debug/tcp_server.h"
#include "gba/ppu.h"
#include "runtime/runtime.h"
#include "session/debug_wiring.h"
#include "session/session_host.h"

namespace tarnwick {

namespace {

class ObserveServer {
public:
    ObserveServer(SessionHost& s, const RunOptions* options) : host_(s), options_(options) {}

    // Everything the thread reads is ready before it starts: the first published position and the
    // machine context. The hook is set on a copy, and the held dispatch uses the context without
    // it.
    void start(int port) {
        publish();
        machine_ctx_ = context();
        debug::TcpDebugServer::Context outer = machine_ctx_;
        outer.pre_dispatch = [this](const std::string& line, std::string& reply) {
            return dispatch_held(line, reply);
        };
        thread_ = std::thread([this, port, outer] { observe_server_main(port, outer); });
    }

    void service() {
        slot_.service([this](ObserverRequest& r) { perform(r); }, [this] { publish_locked(); });
    }

    // The slot is shut down first so that a server thread asleep in a post or a hold wakes up;
    // joining before that could wait forever.
    void stop() {
        slot_.shut_down();
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

private:
    void observe_server_main(int port, const debug::TcpDebugServer::Context& ctx) { server_.run(port, ctx); }

    void publish() {
        slot_.locked([this] { publish_locked(); });
    }
    // Needs the slot's lock already held. The mutex is not recursive, so code run by service()
    // must call this and not publish(), which would lock again.
    void publish_locked() {
        pc_ = g_cpu.R[15];
        frame_ = host_.ppu.frame_count;
        vblank_starts_ = g_runtime_vblank_starts;
    }

    // Main thread, slot locked.
    void perform(ObserverRequest& r) {
        std::string path = r.path;
        // A refused path leaves its reason in the error and touches neither the file nor the
        // machine.
        if (!debug_state_file(r.path, &path, &r.error)) {
            r.ok = false;
        } else if (r.save) {
            r.ok = debug::save_state(path.c_str(), snapshot(), &r.error);
        } else {
            // A file of the wrong kind is turned down here, before the load can change the
            // machine.
            r.error = state_file_kind_problem(path);
            r.ok = r.error.empty() && debug::load_state(path.c_str(), snapshot(), &r.error);
            if (r.ok) {
                after_state_loaded(host_.ppu, &host_.frame_marker);
                // One less than the loaded count, so the two differ: a state loaded at frame 500
                // leaves 499 here.
                host_.last_presented_frame = host_.ppu.frame_count - 1;
                // Serviced from inside the guest's call stack, the load must
                // unwind it so the guest resumes at the loaded pc.
                host_.unwind_after_load = true;
                if (host_.pacer) host_.pacer->reset();
                publish_locked();
            }
        }
        std::printf("observer_savestate_%s path=\"%s\" ok=%d\n", r.save ? "saved" : "loaded", path.c_str(),
                    r.ok ? 1 : 0);
        std::fflush(stdout);
    }

    debug::SnapshotContext snapshot() {
        return debug_snapshot_context(host_.bus, host_.ppu, host_.settings.rom_sha1, &host_.steps,
                                      &host_.cycles, &host_.frame_marker);
    }

    // Every request that may read the machine runs while the main thread
    // waits between two pieces of guest progress. Touch commands keep to the
    // touch layer's own lock; "quit" is left to the server itself.
    bool dispatch_held(const std::string& line, std::string& reply) {
        // Tried before the hold, so a touch command does not wait for the main thread to reach its
        // next service call.
        if (debug::route_touch_command(line, reply)) return true;
        bool handled = false;
        const bool held = slot_.hold([&] {
            if (game_command_hook(options_, line, reply)) {
                handled = true;
                return;
            }
            bool quit = false;
            debug::dispatch(machine_ctx_, line, reply, quit);
            // False for "quit" makes the hook report the line as not handled, which passes it on
            // to the server.
            handled = !quit;
        });
        if (!held) {
            // Counts as handled, so the client gets this error and the line goes no further.
            debug::emit_error(reply, "shutting down");
            return true;
        }
        return handled;
    }

    // Read under the slot's lock from what the main thread published at its
    // last frame, never from the guest while it runs.
    std::string windowed_run_status() {
        // Large enough for the longest reply: with both counts at 20 digits the text is 127
        // characters plus the terminator.
        char buf[160];
        slot_.locked([&] {
            std::snprintf(
                buf, sizeof buf,
                "{\"ok\":true,\"run\":\"windowed\",\"parked\":false,\"pc\":\"0x%08X\",\"frame\":%llu,"
                "\"vblank_starts\":%llu}",
                pc_, static_cast<unsigned long long>(frame_),
                static_cast<unsigned long long>(vblank_starts_));
        });
        return buf;
    }

    debug::TcpDebugServer::Context context() {
        debug::TcpDebugServer::Context c = debug_machine_context(host_.bus, host_.ppu);
        c.savestate_save = [this](const std::string& path, std::string& error) {
            return observer_savestate_save(path, error);
        };
        c.savestate_load = [this](const std::string& path, std::string& error) {
            return observer_savestate_load(path, error);
        };
        c.run_status = [this] { return windowed_run_status(); };
        return c;
    }

    // Server thread: the main thread performs the request at its next frame.
    bool observer_savestate_save(const std::string& path, std::string& error) {
        return slot_.post(true, path, error);
    }
    bool observer_savestate_load(const std::string& path, std::string& error) {
        return slot_.post(false, path, error);
    }

    SessionHost& host_;
    const RunOptions* options_;
    debug::TcpDebugServer server_;
    std::thread thread_;
    ObserverSlot slot_;
    debug::TcpDebugServer::Context machine_ctx_;
    // These three are written and read only under the slot's lock.
    uint32_t pc_ = 0;
    uint64_t frame_ = 0;
    uint64_t vblank_starts_ = 0;
};

int s_planned_port = 0;
const RunOptions* s_planned_options = nullptr;
std::unique_ptr<ObserveServer> s_server;

}  // namespace

// The request lives on this stack frame and the slot only points to it, so no path may return
// while the slot still holds the pointer. The main thread clears it after performing; the shutdown
// path below clears it itself.
bool ObserverSlot::post(bool save, const std::string& path, std::string& error) {
    ObserverRequest r;
    r.save = save;
    r.path = path;
    std::unique_lock lock(m_);
    if (shutting_down_) {
        error = "shutting down";
        return false;
    }
    if (slot_) {
        error = "another request pending";
        return false;
    }
    slot_ = &r;
    // A main thread held in service() waits for this.
    cv_.notify_all();
    cv_.wait(lock, [&] { return r.done || shutting_down_; });
    // A request finished just as shutdown began still returns its real result, because done is
    // tested and not the shutdown flag.
    if (!r.done) {
        slot_ = nullptr;
        error = "shutting down";
        return false;
    }
    error = r.error;
    return r.ok;
}

// The lock is held throughout except while waiting, so both callbacks run under it and must not
// call back into the slot.
void ObserverSlot::service(const Perform& perform, const std::function<void()>& each) {
    std::unique_lock lock(m_);
    if (each) each();
    auto perform_queued = [&] {
        if (!slot_ || slot_->done) return;
        perform(*slot_);
        slot_->done = true;
        slot_ = nullptr;
        cv_.notify_all();
    };
    perform_queued();
    if (!hold_wanted_) return;
    held_ = true;
    cv_.notify_all();
    while (hold_wanted_ && !shutting_down_) {
        // Also wakes for a request posted by the held work itself. That work sleeps until the
        // request is done, so waiting only for the hold to end would deadlock.
        cv_.wait(lock, [&] { return !hold_wanted_ || shutting_down_ || (slot_ && !slot_->done); });
        perform_queued();
    }
    held_ = false;
    // Runs again because the held work may have moved the machine since the first call.
    if (each) each();
}

bool ObserverSlot::hold(const std::function<void()>& work) {
    {
        std::unique_lock lock(m_);
        hold_wanted_ = true;
        cv_.wait(lock, [&] { return held_ || shutting_down_; });
        if (!held_) {
            hold_wanted_ = false;
            return false;
        }
    }
    // Runs without the mutex, since the work may post a request or read the published position,
    // and both take the lock. The main thread stays parked because hold_wanted_ is still set.
    work();
    {
        std::lock_guard lock(m_);
        hold_wanted_ = false;
    }
    cv_.notify_all();
    return true;
}

void ObserverSlot::shut_down() {
    {
        std::lock_guard lock(m_);
        shutting_down_ = true;
    }
    cv_.notify_all();
}

void plan_observe_server(int port, const RunOptions* options) {
    // A port outside the range becomes 0, which start_observe_server takes as no plan: 70000
    // starts nothing.
    s_planned_port = port >= 1 && port <= 65535 ? port : 0;
    s_planned_options = options;
}

void start_observe_server(SessionHost& s) {
    // A second call while a server exists changes nothing.
    if (s_planned_port < 1 || s_server) return;
    s_server = std::make_unique<ObserveServer>(s, s_planned_options);
    s_server->start(s_planned_port);
    std::fprintf(
        stderr,
        "[tarnwick:runtime] windowed observe TCP on 127.0.0.1:%d (reads, touch_*, game commands, queued "
        "savestates; no step)\n",
        s_planned_port);
}

void service_observe_requests(SessionHost&) {
    if (s_server) s_server->service();
}

void stop_observe_server() {
    if (!s_server) return;
    s_server->stop();
    s_server.reset();
    // Forgetting the port means a later start does nothing until a new one is planned.
    s_planned_port = 0;
}

}  // namespace tarnwick
