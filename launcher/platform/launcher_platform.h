// The launcher's window: one SDL2 window with an OpenGL 3.3 core context,
// sized and placed to suit the user's screen, with the DPI metrics the front
// end scales its fonts and layout by.
#pragma once

#include <SDL.h>

#include <cstdint>

struct LauncherPlatform {
    SDL_Window* window;
    SDL_GLContext gl_context;
    int logical_width, logical_height;    // UI units the front end lays out in
    int drawable_width, drawable_height;  // GL drawable in pixels
    float ui_scale;                       // 1.0 = 96 DPI
    float window_ratio;                   // window units per UI unit
    uint8_t quit_requested;
};

// 1 when the window and its context are ready; 0 on failure (message printed).
// A null title means "Launcher". Environment: ZUD_FORCE_USABLE_BOUNDS ("WxH"
// replaces the display's usable area), ZUD_FORCE_SCALE (1 < v <= 4), and
// ZUD_SCRIPT with ZUD_TEST_HIDDEN (the window is created hidden).
int launcher_platform_open(LauncherPlatform* platform, const char* title, int width, int height);
void launcher_platform_refresh_metrics(LauncherPlatform* platform);
void launcher_platform_present(LauncherPlatform* platform);
void launcher_platform_close(LauncherPlatform* platform);
void launcher_platform_set_icon(LauncherPlatform* platform, const char* image_path);
// Whether closing also shuts SDL down (default yes).
void launcher_platform_set_quit_sdl(bool quit_sdl);

// The size the window is created at for a requested size on a usable area:
// a request that does not fit (with 64 units to spare on each axis) is scaled
// down, keeping at least 820 x 600 where the area allows it.
// The metrics refresh without SDL: window and drawable sizes, the display's
// horizontal DPI (0 when unknown) and the forced scale (0 when none) give the
// UI scale, the logical size and the window ratio.
void launcher_platform_apply_metrics(LauncherPlatform* platform, int window_width, int window_height,
                                     int drawable_width, int drawable_height, float hdpi,
                                     double forced_scale);

void launcher_platform_fit_request(int width, int height, int usable_width, int usable_height, int* out_width,
                                   int* out_height);
