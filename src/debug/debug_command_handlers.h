// Handlers of the debug command table beyond the protocol's own commands.
// Each takes the server's Context, the whole request line and the reply, and
// writes one complete reply. The dispatcher has already checked the bus and
// picture-processor preconditions of the commands that need them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "debug/tcp_server.h"

namespace tarnwick::debug {

// Appends printf-style text to a reply, whole whatever its length.
template <typename... Args>
void append_format(std::string& reply, const char* fmt, Args... args) {
    const int n = std::snprintf(nullptr, 0, fmt, args...);
    if (n <= 0) return;
    const size_t at = reply.size();
    reply.resize(at + static_cast<size_t>(n) + 1);
    std::snprintf(reply.data() + at, static_cast<size_t>(n) + 1, fmt, args...);
    reply.resize(at + static_cast<size_t>(n));
}

inline unsigned long long ull(uint64_t v) {
    return static_cast<unsigned long long>(v);
}

// A count from the first of the keys present (a key without digits counts as
// absent), else the fallback; never above the limit.
uint64_t count_arg(std::string_view line, std::initializer_list<std::string_view> keys, uint64_t fallback,
                   uint64_t limit);

using CommandHandler = void (*)(const TcpDebugServer::Context& ctx, std::string_view line,
                                std::string& reply);

// Run control and session commands.
void cmd_run_frames(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_frame(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_step_inst(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_step(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_continue(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_pause(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_run_status(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_registers(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_counters(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_misses(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_savestate_save(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_fp_save(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_savestate_load(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);

// Memory windows.
enum class MemoryRegion { oam, palette, vram, iwram, ewram };
void cmd_read_region(const TcpDebugServer::Context& ctx, MemoryRegion region, std::string_view line,
                     std::string& reply);
void cmd_read_io_dynamic(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);

// Machine inspection.
void cmd_matrix_state(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_m4a_dump(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_m4a_detect(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_set_keyinput(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_set_break_pc(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_symbol(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_ppu_state(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_screenshot(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_state_hash(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);

// Audio inspection.
void cmd_audio_samples(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_audio_cap(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_audio_state(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_audio_trace(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);

// Capture and trace rings.
void cmd_runtime_trace(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_cyc_anchor(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_irq_cap(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);
void cmd_mmio_cap(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply);

}  // namespace tarnwick::debug
