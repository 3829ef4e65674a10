// A lost X display as a quit instead of the end of the process. Xlib's
// default handlers print a line and exit as soon as the connection to the
// server breaks or a request fails (the game window destroyed from outside,
// say), so the session would end without its last battery save or its
// summary. The handlers installed here only note the loss; the event pump
// turns it into a quit and the session ends through its own shutdown.
#pragma once

#include <SDL.h>

namespace tarnwick {

// Takes over Xlib's error handlers for the display the window is on, when
// SDL drives it through X11; no effect with any other video driver. A broken
// connection is only taken over where the library lets a program live on
// after one (libX11 1.7 and later).
void watch_display_loss(SDL_Window* window);

// Whether the display was lost since the handlers were installed, and what
// happened to it ("the display :99 is gone (X connection broken)"); "" while
// it was not.
bool display_was_lost();
const char* display_loss_text();

}  // namespace tarnwick
