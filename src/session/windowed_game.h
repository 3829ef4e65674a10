// The bridge from run_game to the windowed session: the host-side settings
// taken from the run arguments and the run options, then the windowed set-up,
// loop and shutdown.
#pragma once

#include <cstdint>
#include <string>

namespace gba {
class GbaBus;
class GbaPpu;
}  // namespace gba

namespace tarnwick {

struct Args;
struct RunOptions;
class BatteryWriter;
class GameFrameHooks;

// What the windowed loop did, for the summary lines at exit.
struct WindowedRunCounts {
    bool ran = false;  // the window opened and the loop ran
    uint64_t steps = 0;
    uint64_t halted_cycles = 0;
    int frames_presented = 0;
};

// Runs the session in the game window; returns the exit status. The view
// width of args follows the resize-driven view; the frame hooks, when given,
// latch the window's keys; the battery writer, when given, is the session's
// periodic flush, which the window's shutdown finishes before its final one.
int run_windowed_game(Args& args, const RunOptions& options, gba::GbaBus& bus, gba::GbaPpu& ppu,
                      const std::string& rom_sha1, const char* argv0, WindowedRunCounts* counts = nullptr,
                      GameFrameHooks* hooks = nullptr, BatteryWriter* battery = nullptr);

}  // namespace tarnwick
