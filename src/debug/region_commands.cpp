// Stand-ins until the memory and I/O window commands land: each answers with the command's
// "not wired" error when its callable is missing, else "<command> not
// available yet".
#include "debug/debug_command_handlers.h"
#include "debug/debug_commands.h"

namespace tarnwick::debug {

void cmd_read_region(const TcpDebugServer::Context&, MemoryRegion region, std::string_view,
                     std::string& reply) {
    static constexpr std::string_view kNames[] = {"read_oam", "read_pal", "read_vram", "read_iwram",
                                                  "read_ewram"};
    reply_not_available(reply, kNames[static_cast<int>(region)]);
}

void cmd_read_io_dynamic(const TcpDebugServer::Context&, std::string_view, std::string& reply) {
    reply_not_available(reply, "read_io");
}

}  // namespace tarnwick::debug
