#include "host/display_loss.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace tarnwick {

namespace {

// Written once, by the first handler that notes a loss, before the flag.
char s_loss_text[256] = "";
std::atomic<bool> s_loss_claimed{false};
std::atomic<bool> s_lost{false};

void note_loss(const char* text) {
    if (s_loss_claimed.exchange(true)) return;
    std::snprintf(s_loss_text, sizeof s_loss_text, "%s", text);
    s_lost.store(true, std::memory_order_release);
}

}  // namespace

bool display_was_lost() {
    return s_lost.load(std::memory_order_acquire);
}

const char* display_loss_text() {
    return display_was_lost() ? s_loss_text : "";
}

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// SDL loads libX11 itself, so its functions are looked up in the copy it
// loaded rather than linked: a build with SDL2 needs no X11 library to link.
using SetErrorHandlerFn = XErrorHandler (*)(XErrorHandler);
using SetIOErrorHandlerFn = XIOErrorHandler (*)(XIOErrorHandler);
using SetIOErrorExitHandlerFn = void (*)(Display*, XIOErrorExitHandler, void*);
using GetErrorTextFn = int (*)(Display*, int, char*, int);

GetErrorTextFn s_get_error_text = nullptr;
char s_display_name[64] = "";

// The server closed the connection (it ended, or a client killed ours).
// Xlib calls this on the thread whose call found the broken connection, in
// the middle of that call: it only notes the loss.
int note_broken_connection(Display*) {
    char text[160];
    std::snprintf(text, sizeof text, "the display %s is gone (X connection broken)", s_display_name);
    note_loss(text);
    return 0;
}

// Returning instead of exiting leaves the display marked broken: every later
// call on it fails at once without going to the server.
void keep_running(Display*, void*) {}

// A request the server refused, the window drawn into gone among them. The
// connection still works, but the window can no longer be relied on.
int note_refused_request(Display* display, XErrorEvent* error) {
    char name[96] = "";
    if (s_get_error_text) s_get_error_text(display, error->error_code, name, sizeof name);
    char text[224];
    std::snprintf(text, sizeof text,
                  "the display %s refused a request of the game window (X error %s, major opcode %u)",
                  s_display_name, name[0] ? name : "unknown", static_cast<unsigned>(error->request_code));
    note_loss(text);
    return 0;
}

}  // namespace

void watch_display_loss(SDL_Window* window) {
    // A window opened anew is on a display that works.
    s_lost.store(false);
    s_loss_claimed.store(false);
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!window || !driver || std::strcmp(driver, "x11") != 0) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return;
    // Held for the rest of the process, so that the library the handlers
    // call into stays loaded even after SDL lets go of it.
    static void* const x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return;
    auto set_error_handler = reinterpret_cast<SetErrorHandlerFn>(dlsym(x11, "XSetErrorHandler"));
    auto set_io_error_handler = reinterpret_cast<SetIOErrorHandlerFn>(dlsym(x11, "XSetIOErrorHandler"));
    auto set_io_error_exit_handler =
        reinterpret_cast<SetIOErrorExitHandlerFn>(dlsym(x11, "XSetIOErrorExitHandler"));
    s_get_error_text = reinterpret_cast<GetErrorTextFn>(dlsym(x11, "XGetErrorText"));
    Display* display = info.info.x11.display;
    std::snprintf(s_display_name, sizeof s_display_name, "%s", DisplayString(display));
    // Before libX11 1.7 the process ends once the I/O error handler
    // returns, whatever it did: a broken connection is left to the library.
    if (set_io_error_handler && set_io_error_exit_handler) {
        set_io_error_exit_handler(display, keep_running, nullptr);
        set_io_error_handler(note_broken_connection);
    }
    if (set_error_handler) set_error_handler(note_refused_request);
}

#else

void watch_display_loss(SDL_Window*) {
    s_lost.store(false);
    s_loss_claimed.store(false);
}

#endif

}  // namespace tarnwick
