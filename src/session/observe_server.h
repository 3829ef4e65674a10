// The observe server of a windowed session: a thread on 127.0.0.1 that answers
// reads, touch and game commands against the live machine and hands
// save-state requests to the main thread through a one-request slot.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace tarnwick {

// The one-request slot between the observe server thread and the main
// thread. post() waits until the main thread has performed the request in
// service(), or fails at once with "another request pending" while a request
// is queued and with "shutting down" once shut_down() was called.
//
// hold() runs a piece of work on the server thread while the main thread
// waits inside service(), so the work sees the machine between two pieces of
// guest progress instead of racing the guest. Requests posted from inside
// hold() are performed by the waiting main thread as usual.
// A save or load asked for by the observe server (save false: load).
struct ObserverRequest {
    bool save = true;
    std::string path;
    bool done = false;
    bool ok = false;
    std::string error;
};

class ObserverSlot {
public:
    // Performs a request on the main thread: sets ok and error.
    using Perform = std::function<void(ObserverRequest&)>;

    bool post(bool save, const std::string& path, std::string& error);
    // Main thread: performs the queued request, if any. Runs `each` first,
    // under the slot's lock, whether or not a request is queued.
    void service(const Perform& perform, const std::function<void()>& each = {});
    void shut_down();
    // Server thread: false (nothing run) once shutting down.
    bool hold(const std::function<void()>& work);
    // Whether a request waits in the slot.
    bool queued() {
        std::lock_guard lock(m_);
        return slot_ != nullptr;
    }
    // Runs f under the slot's lock.
    template <typename F>
    auto locked(F&& f) {
        std::lock_guard lock(m_);
        return f();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    ObserverRequest* slot_ = nullptr;
    bool shutting_down_ = false;
    bool hold_wanted_ = false;
    bool held_ = false;
};

struct RunOptions;
struct SessionHost;

// Remembers the port (1..65535, else none) and the run options for the
// window's start-up.
void plan_observe_server(int port, const RunOptions* options);
// Starts the server thread when a port was planned; call once the window is
// open.
void start_observe_server(SessionHost& s);
// Main thread, once per frame: performs a queued save or load and publishes
// where the guest stands for the run-status reply.
void service_observe_requests(SessionHost& s);
// Wakes a waiting request with "shutting down", stops the server and joins
// its thread. Nothing when no server runs.
void stop_observe_server();

}  // namespace tarnwick
