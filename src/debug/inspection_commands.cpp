// Stand-ins until the machine inspection commands land: each answers with the command's
// "not wired" error when its callable is missing, else "<command> not
// available yet".
#include "debug/debug_command_handlers.h"
#include "debug/debug_commands.h"

namespace tarnwick::debug {

void cmd_matrix_state(const TcpDebugServer::Context&, std::string_view, std::string& reply) {
    reply_not_available(reply, "matrix_state");
}

void cmd_m4a_dump(const TcpDebugServer::Context&, std::string_view, std::string& reply) {
    reply_not_available(reply, "m4a_dump");
}

void cmd_m4a_detect(const TcpDebugServer::Context&, std::string_view, std::string& reply) {
    reply_not_available(reply, "m4a_detect");
}

void cmd_set_keyinput(const TcpDebugServer::Context&, std::string_view, std::string& reply) {
    reply_not_available(reply, "set_keyinput");
}

void cmd_set_break_pc(const TcpDebugServer::Context&, std::string_view, std::string& reply) {
    reply_not_available(reply, "set_break_pc");
}

void cmd_symbol(const TcpDebugServer::Context&, std::string_view, std::string& reply) {
    reply_not_available(reply, "symbol");
}

void cmd_ppu_state(const TcpDebugServer::Context&, std::string_view, std::string& reply) {
    reply_not_available(reply, "ppu_state");
}

void cmd_screenshot(const TcpDebugServer::Context&, std::string_view, std::string& reply) {
    reply_not_available(reply, "screenshot");
}

void cmd_state_hash(const TcpDebugServer::Context&, std::string_view, std::string& reply) {
    reply_not_available(reply, "state_hash");
}

}  // namespace tarnwick::debug
