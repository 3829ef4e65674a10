// The scripted UI driver: ZUD_SCRIPT holds commands separated by ";" that the
// frame loop runs one per frame (switch views, pick the player, start
// captures, resize, click, press keys, type, wait, take PNG screenshots,
// quit), so tests and screenshots need no hands on the keyboard.
#pragma once

#include <string>

#include "launcher/bind_records_min.h"
#include "launcher/platform/launcher_platform.h"

extern "C" {

void launcher_debug_init(void);
bool launcher_debug_active(void);
// Runs at most one command; call after the frame is drawn, before it is presented.
void launcher_debug_step(LauncherPlatform* platform, LauncherModel* model);
// Saves the current GL read buffer (width x height from the bottom-left) as a
// top-down 8-bit RGB PNG. False for a size of 0 or less, or when the PNG
// cannot be encoded or written.
bool launcher_capture_png(const char* path, int width, int height);

}  // extern "C"

struct SDL_Window;
// A click of a mouse button (SDL_BUTTON_LEFT, ...) at x, y of the window, as
// the window system delivers one: the pointer moved there, then the button
// pressed and released. The driver's "click:" is the left button's.
void launcher_debug_push_click(SDL_Window* window, int x, int y, int button);

// Where "shot:" may write: the name given, inside the working directory's
// "screenshots" folder (created when missing). A leading "screenshots/" is
// accepted; absolute paths, other folders and ".." are refused (empty result).
// The file is opened without following a link at that name.
std::string launcher_debug_shot_path(const char* argument);
