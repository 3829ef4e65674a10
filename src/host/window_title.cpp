#include "host/window_title.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstring>
#include <string>

namespace tarnwick {

namespace {

// UTF-8 text as Latin-1: code points above U+00FF become "?", dashes "-".
std::string latin1_of(const char* text) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        unsigned cp = *p, extra = 0;
        if (cp >= 0xF0) {
            cp &= 0x07;
            extra = 3;
        } else if (cp >= 0xE0) {
            cp &= 0x0F;
            extra = 2;
        } else if (cp >= 0xC0) {
            cp &= 0x1F;
            extra = 1;
        } else if (cp >= 0x80) {
            cp = '?';  // a stray continuation byte
        }
        ++p;
        for (unsigned i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) cp = (cp << 6) | (*p & 0x3F);
        if (cp >= 0x2010 && cp <= 0x2015)
            out += '-';
        else
            out += static_cast<char>(cp <= 0xFF ? cp : '?');
    }
    return out;
}

// The window manager reads the title from _NET_WM_NAME as UTF-8. SDL sets
// that property only when the C library's locale is a UTF-8 one, so under a
// plain "C" locale the title's em dash reached the window manager as Latin-1
// ("â"). Set it here from the UTF-8 text; the X library SDL has already
// loaded is used, so nothing more is linked.
void set_utf8_properties(SDL_Window* window, const char* title) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !title || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return;
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    using ChangeProperty = int (*)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int);
    using Flush = int (*)(Display*);
    const auto intern = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
    const auto change = reinterpret_cast<ChangeProperty>(dlsym(x11, "XChangeProperty"));
    const auto flush = reinterpret_cast<Flush>(dlsym(x11, "XFlush"));
    if (intern && change && flush) {
        Display* d = info.info.x11.display;
        const Atom utf8 = intern(d, "UTF8_STRING", False);
        const auto* bytes = reinterpret_cast<const unsigned char*>(title);
        const int n = static_cast<int>(std::strlen(title));
        for (const char* name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"})
            change(d, info.info.x11.window, intern(d, name, False), utf8, 8, PropModeReplace, bytes, n);
        // WM_NAME is Latin-1 by definition: the same title with a dash for
        // the em dash and "?" for what Latin-1 cannot hold, for window
        // managers that read only it.
        const std::string latin1 = latin1_of(title);
        change(d, info.info.x11.window, intern(d, "WM_NAME", False), intern(d, "STRING", False), 8,
               PropModeReplace, reinterpret_cast<const unsigned char*>(latin1.data()),
               static_cast<int>(latin1.size()));
        flush(d);
    }
    dlclose(x11);
}

}  // namespace

void set_window_title(SDL_Window* window, const char* title) {
    if (!window || !title) return;
    SDL_SetWindowTitle(window, title);
    set_utf8_properties(window, title);
}

}  // namespace tarnwick
