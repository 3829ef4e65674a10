// The launcher window's frame loop: the GUI library on the platform window,
// pictures and fonts, input routed to the GUI or to a binding capture, one
// frame drawn per event or 16 ms, until the model asks to end.
#pragma once

#include "launcher/launcher_records.h"
#include "launcher/platform/launcher_gamepad.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/ui/theme.h"

// Returns the requested action: 1 Play, 2 Quit, 3 relaunch.
int launcher_backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme* theme);
const char* launcher_backend_name();

// The gamepads the loop polled this frame.
extern LauncherPadInfo g_pads[8];
extern int g_pad_count;
