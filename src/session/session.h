// The session driver: builds Args from the start values, game.toml and the
// command line, resolves and checks the BIOS and ROM, builds and resets the
// machine, runs the host loop until a limit or quit, and shuts down in order.
#pragma once

#include <string>
#include <string_view>

#include "session/run_options.h"

namespace tarnwick {

int run_game(int argc, const char* const* argv, const RunOptions& options);

// Whether this build of the session has a window backend.
bool session_has_window_backend();
// Whether the game window has a screen to appear on: an X or Wayland
// display, or a video driver chosen by name.
bool session_has_display();

// The game code as the exit reports name their files: the header's four
// characters without anything but ASCII letters and digits (a dump with a
// blank, punctuation or zero bytes there still gives a plain file name),
// "unknown" when nothing is left.
std::string report_game_code(std::string_view header_code);

}  // namespace tarnwick

// The one routing rule of this game: guest code the game runs from RAM, other
// than its IWRAM routines with native fragments, goes to the interpreter.
extern "C" int qm1_force_interp_hook(uint32_t pc, uint32_t thumb);
