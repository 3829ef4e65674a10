// Stand-ins until the capture and trace commands land: each answers with the command's
// "not wired" error when its callable is missing, else "<command> not
// available yet".
#include "debug/debug_command_handlers.h"
#include "debug/debug_commands.h"

namespace tarnwick::debug {

void cmd_runtime_trace(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    if (!ctx.runtime_trace_query) return emit_error(reply, "runtime trace unavailable");
    reply_not_available(reply, "runtime_trace");
}

void cmd_cyc_anchor(const TcpDebugServer::Context&, std::string_view, std::string& reply) {
    reply_not_available(reply, "cyc_anchor");
}

void cmd_irq_cap(const TcpDebugServer::Context&, std::string_view, std::string& reply) {
    reply_not_available(reply, "irq_cap");
}

void cmd_mmio_cap(const TcpDebugServer::Context&, std::string_view, std::string& reply) {
    reply_not_available(reply, "mmio_cap");
}

}  // namespace tarnwick::debug
