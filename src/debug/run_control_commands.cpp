// Stand-ins until the run-control and session commands land: each answers with the command's
// "not wired" error when its callable is missing, else "<command> not
// available yet".
#include "debug/debug_command_handlers.h"
#include "debug/debug_commands.h"

namespace tarnwick::debug {

void cmd_run_frames(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    if (!ctx.step) return emit_error(reply, "step callback not wired");
    reply_not_available(reply, "run_frames");
}

void cmd_frame(const TcpDebugServer::Context&, std::string_view, std::string& reply) {
    reply_not_available(reply, "frame");
}

void cmd_step_inst(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    if (!ctx.step_inst) return emit_error(reply, "step_inst callback not wired");
    reply_not_available(reply, "step_inst");
}

void cmd_step(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    if (!ctx.step) return emit_error(reply, "step callback not wired");
    reply_not_available(reply, "step");
}

void cmd_continue(const TcpDebugServer::Context&, std::string_view, std::string& reply) {
    reply_not_available(reply, "continue");
}

void cmd_pause(const TcpDebugServer::Context&, std::string_view, std::string& reply) {
    reply_not_available(reply, "pause");
}

void cmd_run_status(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    if (!ctx.run_status) return emit_error(reply, "no run_status");
    reply_not_available(reply, "run_status");
}

void cmd_registers(const TcpDebugServer::Context&, std::string_view, std::string& reply) {
    reply_not_available(reply, "registers");
}

void cmd_counters(const TcpDebugServer::Context&, std::string_view, std::string& reply) {
    reply_not_available(reply, "counters");
}

void cmd_misses(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    if (!ctx.misses_query) return emit_error(reply, "misses_query callback not wired");
    reply_not_available(reply, "misses");
}

void cmd_savestate_save(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    if (!ctx.savestate_save) return emit_error(reply, "savestate_save callback not wired");
    reply_not_available(reply, "savestate_save");
}

void cmd_fp_save(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    if (!ctx.fp_save)
        return emit_error(reply, "fp_save callback not wired (insn fingerprinting unavailable)");
    reply_not_available(reply, "fp_save");
}

void cmd_savestate_load(const TcpDebugServer::Context& ctx, std::string_view, std::string& reply) {
    if (!ctx.savestate_load) return emit_error(reply, "savestate_load callback not wired");
    reply_not_available(reply, "savestate_load");
}

void reply_not_available(std::string& reply, std::string_view command) {
    const std::string message = std::string(command) + " not available yet";
    emit_error(reply, message.c_str());
}

}  // namespace tarnwick::debug
