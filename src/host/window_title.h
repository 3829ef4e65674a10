// A window's title from UTF-8 text, as the window system should show it.
// Shared by the game window and the launcher window.
#pragma once

struct SDL_Window;

namespace tarnwick {

// Sets the title through SDL, then, on X11, writes the properties window
// managers read: _NET_WM_NAME (and the icon name) as UTF-8, and the Latin-1
// WM_NAME with a plain dash for a dash SDL would mangle.
void set_window_title(SDL_Window* window, const char* title);

}  // namespace tarnwick
