/*
 * Connects the debug server and the save-state code to a running session: it resolves file names
 * into the states folder, screens what is to be loaded, offers command lines to the game's hook
 * and fills the snapshot and server contexts. Those contexts hold the addresses of the bus, the
 * PPU and the counters, so these have to outlive them. after_state_loaded runs once a load has
 * succeeded, not before it.
 */
#include "session/debug_wiring.h"

#include <sys/stat.h>

#include <filesystem>

#include "debug/debug_commands.h"
#include "debug/mod_state.h"
#include "gba/mod_audio.h"
#include "gba/ppu.h"
#include "runtime/cpu_state.h"
#include "runtime/runtime.h"
#include "selfheal/self_heal.h"
#include "session/run_options.h"

namespace tarnwick {

bool debug_state_file(const std::string& name, std::string* path, std::string* error) {
    std::error_code ec;
    // A folder that already exists sets no error, so this can run on each call.
    std::filesystem::create_directories(kDebugStatesFolder, ec);
    if (ec) {
        // The folder's own failure, not the "no such file" the write would
        // meet afterwards.
        if (error)
            *error = std::string("cannot create the states folder \"") + kDebugStatesFolder +
                     "\": " + ec.message();
        return false;
    }
    *path = (std::filesystem::path(kDebugStatesFolder) / name).string();
    return true;
}

std::string state_file_kind_problem(const std::string& path) {
    struct stat st {};
    // lstat examines the name itself; stat would follow a link and report a regular file at its
    // far end.
    if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
    const char* what = S_ISLNK(st.st_mode)    ? "a symbolic link"
                       : S_ISDIR(st.st_mode)  ? "a folder"
                       : S_ISFIFO(st.st_mode) ? "a pipe"
                                              : "a device or socket";
    return "snapshot: not a regular file: " + path + " (" + what + ")";
}

void append_to_string(void* user, const char* text) {
    if (user && text) static_cast<std::string*>(user)->append(text);
}

bool game_command_hook(const RunOptions* options, const std::string& line, std::string& reply) {
    if (!options || !options->tcp_command_hook) return false;
    std::string text;
    // Zero means the hook did not take the line; reply then stays untouched, even if text was
    // gathered.
    if (options->tcp_command_hook(line.c_str(), append_to_string, &text) == 0) return false;
    reply = std::move(text);
    return true;
}

debug::SnapshotContext debug_snapshot_context(gba::GbaBus& bus, gba::GbaPpu& ppu, const std::string& rom_sha1,
                                              uint64_t* steps, uint64_t* cycles, uint64_t* frame) {
    debug::SnapshotContext ctx;
    ctx.bus = &bus;
    ctx.ppu = &ppu;
    ctx.rom_sha1 = rom_sha1.c_str();
    ctx.steps = steps;
    ctx.cycles = cycles;
    ctx.frame = frame;
    ctx.mods = &debug::global_mod_state_registry();
    return ctx;
}

debug::TcpDebugServer::Context debug_machine_context(gba::GbaBus& bus, gba::GbaPpu& ppu) {
    debug::TcpDebugServer::Context c;
    c.arm_cpu = &g_cpu;
    c.bus = &bus;
    c.ppu = &ppu;
    c.runtime_trace_query = [](RuntimeTraceEntry* out, uint32_t capacity) {
        return runtime_trace_copy_recent(out, capacity);
    };
    c.misses_query = [] { return self_heal_misses_json(); };
    return c;
}

void after_state_loaded(gba::GbaPpu& ppu, uint64_t* frame_marker) {
    gba_mod_audio_on_savestate_load();
    // The marker takes the PPU's count as it stands after the load, so a comparison with it does
    // not start from the frame before the load.
    if (frame_marker) *frame_marker = ppu.frame_count;
    runtime_set_cycles(0);
    runtime_fp_reset();
    ++g_runtime_state_epoch;
}

}  // namespace tarnwick
