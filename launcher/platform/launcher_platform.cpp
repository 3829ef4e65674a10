/*
 * Opens and tears down the SDL window with its OpenGL context, and keeps the size and scale
 * figures the front end draws by. Opening fits the requested size to the display, creates window
 * and context, measures them, then resizes and places the window with the measured ratio and
 * measures again. The measuring half reads SDL and passes plain numbers to
 * launcher_platform_apply_metrics, so the arithmetic can run without a window. Results live in the
 * caller's LauncherPlatform; only the flag that decides whether SDL is quit is shared across the
 * process.
 */
#include "launcher/platform/launcher_platform.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/window_title.h"
#include "launcher/bind_records_min.h"
#include "launcher/platform/launcher_images.h"

namespace {

// Read on a failed open as well as on close, so a host that keeps SDL running for itself has to
// clear it before opening.
bool s_quit_sdl = true;

// On false the rectangle is untouched, so callers go on to ask SDL. "1280x800" gives a 1280 by 800
// area at the origin; a zero or negative side is refused.
bool forced_usable_bounds(SDL_Rect* rect) {
    const char* text = SDL_getenv("ZUD_FORCE_USABLE_BOUNDS");
    int w = 0, h = 0;
    if (!text || std::sscanf(text, "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) return false;
    *rect = SDL_Rect{0, 0, w, h};
    return true;
}

// ZUD_FORCE_SCALE when it lies in (1, 4]; 0 otherwise.
double forced_scale() {
    const char* text = SDL_getenv("ZUD_FORCE_SCALE");
    if (!text || !*text) return 0.0;
    // Text that is no number reads as 0 and falls outside the range, so it counts as unset.
    const double v = std::atof(text);
    return (v > 1.0 && v <= 4.0) ? v : 0.0;
}

bool test_hidden() {
    const char* script = SDL_getenv("ZUD_SCRIPT");
    const char* hidden = SDL_getenv("ZUD_TEST_HIDDEN");
    return script && *script && hidden && *hidden;
}

void shut_down_sdl() {
    if (s_quit_sdl) SDL_Quit();
}

void final_placement(LauncherPlatform* p, int width, int height) {
    const double r = p->window_ratio > 0.0f ? p->window_ratio : 1.0;
    const int target_w = static_cast<int>(width * r);
    const int target_h = static_cast<int>(height * r);
    SDL_Rect usable{};
    bool have_usable = forced_usable_bounds(&usable);
    if (!have_usable) {
        const int display = SDL_GetWindowDisplayIndex(p->window);
        have_usable = display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0;
    }
    // With no area to fit into, a window at ratio 1 keeps the size it was created with.
    if (!have_usable) {
        if (r != 1.0) {
            SDL_SetWindowSize(p->window, target_w, target_h);
            SDL_SetWindowPosition(p->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
            launcher_platform_refresh_metrics(p);
        }
        return;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(p->window, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    const int margin = 2 * static_cast<int>(16 * r);
    const int avail_w = usable.w - left - right - margin;
    const int avail_h = usable.h - top - bottom - margin;
    int w = target_w, h = target_h;
    bool maximise = false;
    // At ratio 1.5 without borders, a 1920x1200 target on a 1920x1040 area has 1872x992 left after
    // the 48-unit margin. It is cut to that, which is also the size it returns to when
    // un-maximised.
    if (avail_w > 0 && avail_h > 0 && (target_w > avail_w || target_h > avail_h)) {
        w = std::min(target_w, avail_w);
        h = std::min(target_h, avail_h);
        maximise = true;
    }
    SDL_SetWindowSize(p->window, w, h);
    // SDL positions the client area, not the frame, so the frame is centred and the border added
    // back. The lower bound keeps the left and top borders inside the area when the window is
    // larger than it.
    const int x = std::max(usable.x + left + (usable.w - (w + left + right)) / 2, usable.x + left);
    const int y = std::max(usable.y + top + (usable.h - (h + top + bottom)) / 2, usable.y + top);
    SDL_SetWindowPosition(p->window, x, y);
    // Maximising last: a size set on a maximised window would undo it.
    if (maximise) SDL_MaximizeWindow(p->window);
    launcher_platform_refresh_metrics(p);
}

}  // namespace

// The outputs start as the request, so each early return hands it back unchanged. A 1280x960
// request on a 1064x544 area has 1000x480 to use and scales by 0.5 to 640x480; the width is then
// raised to 820, while the height stays 480 because 600 does not fit. The proportions may
// therefore change.
void launcher_platform_fit_request(int width, int height, int usable_width, int usable_height, int* out_width,
                                   int* out_height) {
    *out_width = width;
    *out_height = height;
    const int avail_w = usable_width - 64;
    const int avail_h = usable_height - 64;
    if (width <= 0 || height <= 0 || avail_w <= 0 || avail_h <= 0) return;
    if (width <= avail_w && height <= avail_h) return;
    const double s = std::min(static_cast<double>(avail_w) / width, static_cast<double>(avail_h) / height);
    if (s >= 1.0) return;
    const int scaled_w = static_cast<int>(width * s);
    const int scaled_h = static_cast<int>(height * s);
    const int w = (scaled_w < 820 && avail_w >= 820) ? 820 : std::min(scaled_w, avail_w);
    const int h = (scaled_h < 600 && avail_h >= 600) ? 600 : std::min(scaled_h, avail_h);
    if (w > 0) *out_width = w;
    if (h > 0) *out_height = h;
}

int launcher_platform_open(LauncherPlatform* platform, const char* title, int width, int height) {
    if (!platform) return 0;
    // Old handles are forgotten, not destroyed, so an open platform must be closed before it is
    // opened again. After a failure both handles are null.
    std::memset(platform, 0, sizeof *platform);
    launcher_boot_timing_mark("vel:platform_open:begin");
    // SDL needs this before SDL_Init when the program has its own main. The hints also come first,
    // because the subsystems read them as they start.
    SDL_SetMainReady();
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "0");
    // Default priority lets an environment variable or a stronger earlier setting win. Button
    // labels are off so that pad buttons are reported by position, whatever is printed on them.
    SDL_SetHintWithPriority(SDL_HINT_JOYSTICK_HIDAPI_PS5, "1", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_JOYSTICK_HIDAPI_PS5_RUMBLE, "1", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0", SDL_HINT_DEFAULT);

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0) {
        std::fprintf(stderr, "[launcher] SDL_Init failed: %s\n", SDL_GetError());
        return 0;
    }
    // Without a screen SDL falls back to drivers that draw nowhere; a window
    // there would wait for a click nobody can give.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0) {
        std::fprintf(stderr, "[launcher] no screen to show the launcher on (video driver: %s)\n",
                     driver ? driver : "none");
        shut_down_sdl();
        return 0;
    }
    SDL_version linked;
    SDL_GetVersion(&linked);
    std::fprintf(stderr, "[launcher] SDL runtime %u.%u.%u (%s)\n", linked.major, linked.minor, linked.patch,
                 SDL_GetRevision());

    // These must precede SDL_CreateWindow, which picks the pixel format from them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

    int w = width, h = height;
    if (width > 0 && height > 0) {
        SDL_Rect usable{};
        if (forced_usable_bounds(&usable) || SDL_GetDisplayUsableBounds(0, &usable) == 0)
            launcher_platform_fit_request(width, height, usable.w, usable.h, &w, &h);
    }
    // Starts from the request, not the fitted size: 1280x800 at 1.5 is created as 1920x1200, and
    // final_placement trims it if needed.
    if (const double v = forced_scale(); v > 0.0) {
        w = static_cast<int>(width * v);
        h = static_cast<int>(height * v);
    }

    const bool hidden = test_hidden();
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (hidden) flags |= SDL_WINDOW_HIDDEN;
    platform->window = SDL_CreateWindow(title ? title : "Launcher", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!platform->window) {
        std::fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", SDL_GetError());
        shut_down_sdl();
        return 0;
    }
    tarnwick::set_window_title(platform->window, title ? title : "Launcher");
    platform->gl_context = SDL_GL_CreateContext(platform->window);
    if (!platform->gl_context) {
        std::fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
        SDL_DestroyWindow(platform->window);
        platform->window = nullptr;
        shut_down_sdl();
        return 0;
    }
    SDL_GL_MakeCurrent(platform->window, platform->gl_context);
    SDL_GL_SetSwapInterval(1);
    if (!hidden) SDL_RaiseWindow(platform->window);
    // Has to come before final_placement, which reads the window_ratio set here.
    launcher_platform_refresh_metrics(platform);
    if (width > 0 && height > 0) final_placement(platform, width, height);
    launcher_boot_timing_mark("vel:platform_open:window+gl_ready");
    return 1;
}

void launcher_platform_apply_metrics(LauncherPlatform* platform, int ww, int wh, int dw, int dh, float hdpi,
                                     double forced) {
    platform->drawable_width = dw;
    platform->drawable_height = dh;
    double scale = (ww > 0 && dw > 0) ? static_cast<double>(dw) / ww : 1.0;
    // The display's DPI counts only when the drawable is no denser than the window. A 1920-wide
    // window and drawable at 144 DPI give scale 1.5, logical width 1280 and ratio 1.5; a 1280
    // window with a 2560 drawable gives scale 2, logical width 1280 and ratio 1.
    if (!(ww > 0 && dw > 0 && scale > 1.001) && hdpi > 0.0f)
        scale = std::max(scale, static_cast<double>(hdpi) / 96.0);
    if (forced > 0.0) scale = forced;
    platform->ui_scale = static_cast<float>(scale);
    platform->logical_width = ww;
    platform->logical_height = wh;
    platform->window_ratio = 1.0f;
    // When the window system leaves the drawable at window size, the UI is
    // laid out in fewer, larger units and mouse positions are divided back.
    if (ww > 0 && scale > 1.0 && (ww == dw || forced > 0.0)) {
        platform->logical_width = static_cast<int>(dw / scale);
        platform->logical_height = static_cast<int>(dh / scale);
        if (platform->logical_width > 0)
            platform->window_ratio = static_cast<float>(ww) / static_cast<float>(platform->logical_width);
    }
}

void launcher_platform_refresh_metrics(LauncherPlatform* platform) {
    if (!platform || !platform->window) return;
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(platform->window, &ww, &wh);
    SDL_GL_GetDrawableSize(platform->window, &dw, &dh);
    float hdpi = 0.0f;
    // Asked again on each refresh, so a window moved to another display takes on that display's
    // DPI.
    const int display = SDL_GetWindowDisplayIndex(platform->window);
    if (display < 0 || SDL_GetDisplayDPI(display, nullptr, &hdpi, nullptr) != 0) hdpi = 0.0f;
    launcher_platform_apply_metrics(platform, ww, wh, dw, dh, hdpi, forced_scale());
}

void launcher_platform_present(LauncherPlatform* platform) {
    if (platform && platform->window) SDL_GL_SwapWindow(platform->window);
}

// The context goes before its window, and the cleared handles let a second call skip both.
// Resetting the attributes keeps the 3.3 core request from carrying over to a later window when
// SDL stays up.
void launcher_platform_close(LauncherPlatform* platform) {
    if (!platform) return;
    if (platform->gl_context) SDL_GL_DeleteContext(platform->gl_context);
    if (platform->window) SDL_DestroyWindow(platform->window);
    platform->gl_context = nullptr;
    platform->window = nullptr;
    SDL_GL_ResetAttributes();
    shut_down_sdl();
}

void launcher_platform_set_icon(LauncherPlatform* platform, const char* image_path) {
    if (!platform || !platform->window || !image_path || !*image_path) return;
    int w = 0, h = 0;
    unsigned char* pixels = launcher_image_load_rgba(image_path, &w, &h);
    if (!pixels) return;
    // The surface borrows the pixels without copying them, so they are freed after it. SDL keeps
    // its own copy of the icon. The masks put red in the lowest byte, which is R, G, B, A in
    // memory on a little-endian machine.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceFrom(pixels, w, h, 32, 4 * w, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
    if (surface) {
        SDL_SetWindowIcon(platform->window, surface);
        SDL_FreeSurface(surface);
    }
    launcher_image_free(pixels);
}

void launcher_platform_set_quit_sdl(bool quit_sdl) {
    s_quit_sdl = quit_sdl;
}
