// What gives the game window a screen to appear on: one of these environment
// variables set and not empty (an X or Wayland display, or a video driver
// chosen by name). The session asks its own environment; a tool that starts
// the program with a window asks the environment it will start it with.
#pragma once

namespace tarnwick {

inline constexpr const char* kDisplayVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};

}  // namespace tarnwick
