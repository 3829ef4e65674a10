// Stand-ins until the audio inspection commands land: each answers with the command's
// "not wired" error when its callable is missing, else "<command> not
// available yet".
#include "debug/debug_command_handlers.h"
#include "debug/debug_commands.h"

namespace tarnwick::debug {

void cmd_audio_samples(const TcpDebugServer::Context&, std::string_view, std::string& reply) {
    reply_not_available(reply, "audio_samples");
}

void cmd_audio_cap(const TcpDebugServer::Context&, std::string_view, std::string& reply) {
    reply_not_available(reply, "audio_cap");
}

void cmd_audio_state(const TcpDebugServer::Context&, std::string_view, std::string& reply) {
    reply_not_available(reply, "audio_state");
}

void cmd_audio_trace(const TcpDebugServer::Context&, std::string_view, std::string& reply) {
    reply_not_available(reply, "audio_trace");
}

}  // namespace tarnwick::debug
