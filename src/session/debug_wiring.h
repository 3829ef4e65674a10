// What the headless TCP session and the windowed observe server share when
// they wire the debug server: the game's command hook, the text sink handed
// to per-game hooks, the save-state context and the folder that the debug
// protocol's file names resolve into.
#pragma once

#include <string>

#include "debug/save_state.h"
#include "debug/tcp_server.h"

namespace tarnwick {

struct RunOptions;

// The folder below the working directory that holds every file the debug
// protocol writes or reads (save states, fingerprint rings).
inline constexpr const char* kDebugStatesFolder = "states";

// The path of a plain file name inside the states folder, which is created
// when missing; false with the reason in *error when it cannot be. The
// command set has already refused names that are not plain.
bool debug_state_file(const std::string& name, std::string* path, std::string* error);

// Why the file at path is not loaded as a save state: a symbolic link (even
// one to a regular file elsewhere), a folder, a pipe, a device or a socket.
// Empty for a regular file and for a name with nothing there (the loader
// then says it cannot open it). Saving replaces whatever is at the name, so
// only a file a save could have written is loaded.
std::string state_file_kind_problem(const std::string& path);

// Appends text to the std::string that user points at.
void append_to_string(void* user, const char* text);

// The game's own command handler, when the run options carry one; false
// lets the command set answer the line. (Touch commands go first, to
// debug::route_touch_command.)
bool game_command_hook(const RunOptions* options, const std::string& line, std::string& reply);

// The snapshot context of a session with the process-wide mod-state registry.
debug::SnapshotContext debug_snapshot_context(gba::GbaBus& bus, gba::GbaPpu& ppu, const std::string& rom_sha1,
                                              uint64_t* steps, uint64_t* cycles, uint64_t* frame);

// The part of the debug server's context both sessions fill alike: the live
// CPU record, the machine, the runtime event ring and the dispatch misses.
debug::TcpDebugServer::Context debug_machine_context(gba::GbaBus& bus, gba::GbaPpu& ppu);

// The resets that follow every successful load of a state.
void after_state_loaded(gba::GbaPpu& ppu, uint64_t* frame_marker);

}  // namespace tarnwick
