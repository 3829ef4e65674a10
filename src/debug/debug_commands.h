// The debug command set: the loose request format (a line searched for
// quoted command names and keys, no JSON parser involved), the command table
// in matching order, the argument readers and the reply builders every
// command handler uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "debug/tcp_server.h"

namespace tarnwick::debug {

// Leaves exactly one reply (no line end) for one request line; sets *quit
// for "quit".
void dispatch(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply, bool& quit);

// key includes its quotes, e.g. "\"n\"". Outputs untouched on false.
bool extract_uint(std::string_view line, std::string_view key, uint64_t& out);
bool extract_string(std::string_view line, std::string_view key, std::string& out);

// {"ok":false,"error":<message>} with the message escaped as a JSON string,
// so texts that come back from elsewhere (file paths in save-state errors)
// cannot break the reply.
void emit_error(std::string& reply, const char* message);
// Appends the bytes as one quoted lower-case hex string.
void json_emit_hex(std::string& reply, const uint8_t* bytes, size_t count);
// Appends text as the inside of a JSON string: quotes, backslashes and
// control bytes escaped, bytes that are not UTF-8 replaced by U+FFFD.
void json_append_escaped(std::string& reply, std::string_view text);

// Touch and key-synthesis commands live in the host layer. The session
// registers their handler here and puts route_touch_command first in its
// pre_dispatch, so the debug server needs no link to the host code.
using TouchCommandHook = bool (*)(const std::string& line, std::string& reply);
void set_touch_command_hook(TouchCommandHook hook);
// The registered handler's answer. With none registered, a line whose "cmd"
// names a touch command (touch_* or key_synth) is answered with the error
// "touch commands not available"; any other line is declined.
bool route_touch_command(const std::string& line, std::string& reply);

}  // namespace tarnwick::debug
