// Loopback TCP debug server: one client served at a time on 127.0.0.1, one
// request line in, one JSON reply line out. The others wait their turn in the
// order they connected (one that reconnects starts at the back); the server
// takes them in and reads their first request while it serves, so a
// connection that sends nothing, or only part of a line, never stands in
// anyone's way; holding kMaxWaitingConnections, the server makes room for a
// newcomer by closing the one that has waited longest without a whole
// request. Once another client waits with a whole request, the one served
// gives way: at once when it has no request in hand, and after
// kWaitingClientTurnMs when it is slow to finish its line, does not take its
// replies or sends request after request. One that stops reading its replies
// is dropped in any case. The server interprets nothing itself; every line
// goes to the command set (debug_commands.h), which reaches the machine and
// the session through the Context the session fills.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

struct ArmCpuState;
struct RuntimeTraceEntry;

namespace armv4t {
struct CPUState;
}
namespace gba {
class GbaBus;
class GbaPpu;
}  // namespace gba

namespace tarnwick::debug {

// A line longer than this without a line feed ends the connection.
inline constexpr size_t kMaxRequestLineBytes = 0x40000;
inline constexpr size_t kReceiveChunkBytes = 4096;
// How long a client with a whole request waits at most while the one served
// is busy (finishing a line, taking a reply, sending more requests); then
// the served one gives way. One with no request in hand gives way at once.
inline constexpr int kWaitingClientTurnMs = 1000;
// A client that takes nothing of a reply for this long is dropped, whether
// another waits or not.
inline constexpr int kReplySendTimeoutMs = 30000;
// Connections a burst may queue in the listening socket, and connections
// the server holds while they wait, each with at most one request line
// (kMaxRequestLineBytes) and one receive chunk of bytes. Beyond those, the
// one that has waited longest since it was taken in without a whole request
// line, kWaitingClientTurnMs at least, is closed to make room: sending
// nothing, part of a line or a byte now and then all count alike. One whose
// whole request waits is never closed for them.
inline constexpr int kListenBacklog = 512;
inline constexpr size_t kMaxWaitingConnections = 256;

class TcpDebugServer {
public:
    // Everything a command may touch. Any pointer may be null and any
    // callable empty; the command set says what each command answers then.
    struct Context {
        const armv4t::CPUState* interp_cpu = nullptr;
        const ArmCpuState* arm_cpu = nullptr;
        gba::GbaBus* bus = nullptr;
        gba::GbaPpu* ppu = nullptr;
        std::function<bool()> step;
        std::function<bool()> step_inst;
        // Asked before step_inst runs: a message refuses the step (the guest
        // is running on another thread), null lets it run.
        std::function<const char*()> step_inst_refusal;
        std::function<bool(const std::string& path, std::string& error)> savestate_save;
        std::function<bool(const std::string& path, std::string& error)> savestate_load;
        // Writes the instruction-fingerprint ring; count is the number of
        // records written. On false, error may hold the reason.
        std::function<bool(const std::string& path, uint32_t& count, std::string& error)> fp_save;
        std::function<uint32_t(RuntimeTraceEntry* out, uint32_t capacity)> runtime_trace_query;
        const uint64_t* irq_entries = nullptr;
        const uint64_t* swi_entries = nullptr;
        const uint64_t* halt_steps = nullptr;
        const uint64_t* vblank_irqs_raised = nullptr;
        const uint64_t* steps = nullptr;
        const uint64_t* cycles_elapsed = nullptr;
        const uint32_t* last_step_cycles = nullptr;
        const uint64_t* sync_frames = nullptr;
        std::function<std::string()> misses_query;
        std::function<void()> resume;
        std::function<void()> pause;
        std::function<std::string()> run_status;
        // Asked first for every line; true means it wrote the reply.
        std::function<bool(const std::string& line, std::string& reply)> pre_dispatch;
        // Runs a command that reads or changes the machine while the guest
        // stands still, when the guest runs on another thread; false when
        // the work could not run (the session is ending). Empty: commands
        // run as they are.
        std::function<bool(const std::function<void()>& work)> hold_machine;
    };

    TcpDebugServer() = default;
    TcpDebugServer(const TcpDebugServer&) = delete;
    TcpDebugServer& operator=(const TcpDebugServer&) = delete;

    // Serves until stop() or a client's "quit"; blocks. False when the
    // socket could not be set up (nothing was served). Port 0 takes a free
    // port, which the listening line names.
    bool run(int port, const Context& ctx);
    // Any thread, any time: a running run() returns soon, a later one right
    // after it starts listening.
    void stop();

private:
    std::atomic<bool> stop_requested_{false};
    std::atomic<int> listen_socket_{-1};
    std::atomic<int> client_socket_{-1};
    // Held while stop() shuts a socket down and while run() retires one, so
    // stop() never touches a descriptor number after run() closed it.
    std::mutex retire_mutex_;
};

}  // namespace tarnwick::debug
