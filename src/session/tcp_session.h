// The headless TCP session: the guest runs on a core thread that a debug
// client starts, pauses and steps; the calling thread serves the debug
// protocol on 127.0.0.1 until a client sends "quit" or the session is asked
// to stop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace gba {
class GbaBus;
class GbaPpu;
}  // namespace gba

namespace tarnwick {

struct RunOptions;

// The session state the core thread and the debug commands reach.
struct TcpSessionParts {
    gba::GbaBus& bus;
    gba::GbaPpu& ppu;
    const std::string& rom_sha1;
    const RunOptions* options;
    uint64_t& steps;
    uint64_t& halt_steps;
    uint64_t& cycles;  // cycles advanced while the CPU was halted
    uint32_t& last_step_cycles;
    uint64_t& frame_marker;
    // One bounded piece of guest progress (the session's step).
    std::function<void()> step_once;
    // Asked by the core thread between pieces of progress: true ends the
    // session as "quit" would (a stop signal arrived).
    std::function<bool()> stop_requested;
    // The step "step_inst" takes: step_once, except that code the
    // forced-interpretation hook claims goes one instruction at a time.
    // Empty: step_once.
    std::function<void()> step_instruction;
};

// Starts the core thread (paused), serves the port until the server returns,
// then stops and joins the core thread. The result is the server's.
bool run_tcp_session(TcpSessionParts& parts, int port);

}  // namespace tarnwick
