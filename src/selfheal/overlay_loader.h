// Run-time compilation of guest functions that have no translated fragment
// ("self-heal"): on a dispatch miss the function is compiled into an overlay
// library on a worker thread (or at once, for code in RAM), cached per ROM,
// loaded, and from then on entered natively. Off unless
// TARNWICK_SELFHEAL_RECOMPILE switches it on. The queries the miss path and
// the reports use (overlay_request_compile, overlay_query, overlay_counters,
// overlay_was_enabled) are declared in selfheal/self_heal.h.
#pragma once

#include <cstdint>
#include <string>

namespace gba {
class GbaBios;
}

namespace tarnwick {

// Once per session, after the machine and the CPU are set up: decides whether
// run-time compilation is on, chooses the back end and the cache folder
// (default_cache_base / rom_sha1 / back end / platform / abi<N>-ram3, N the
// overlay ABI, so libraries of another ABI are never looked at), copies
// the BIOS, loads the cached overlays and starts the compile worker.
// An empty default_cache_base (and no TARNWICK_HEAL_CACHE) means the user's
// own cache folder. Every folder of the cache is created private, and one
// that another user owns or others can write is refused.
void overlay_loader_init(const std::string& default_cache_base, const std::string& rom_sha1,
                         const gba::GbaBios* bios);
// The user's cache folder for compiled overlays: $XDG_CACHE_HOME/tarnwick/
// recomp_cache, else $HOME/.cache/tarnwick/recomp_cache; empty without either.
std::string overlay_user_cache_base();
// On the guest thread before it enters the guest again: installs what the
// worker finished.
void overlay_drain_ready();
// At exit, after the guest thread has stopped: finishes the queued compiles,
// installs them and turns run-time compilation off (the libraries stay
// loaded).
void overlay_loader_shutdown();
bool overlay_enabled();
// Always 0: compilation runs on the worker, or synchronously only for RAM.
uint64_t overlay_game_thread_compile_ns();

}  // namespace tarnwick
