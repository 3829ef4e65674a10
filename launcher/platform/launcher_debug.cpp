/*
 * Plays a semicolon-separated script against the running launcher, one command per frame.
 * launcher_debug_init copies and splits the script from the environment, and launcher_debug_step
 * then takes one command per call and turns it into a model change, a window resize, SDL events
 * pushed on the queue, or a screenshot. The parsed commands, the position in them and the wait
 * counter are file-level state, so init has to run before the first step. When the commands run
 * out, step sets the model's result_action, which also stops further steps. Script shots and
 * launcher_capture_png share one capture routine and differ in how they treat a link at the target
 * name.
 */
#include "launcher/platform/launcher_debug.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <fcntl.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Blank pieces of the script do not count towards this limit; commands past the 64th are dropped
// without a message.
constexpr int kMaxCommands = 64;
constexpr const char* kShotFolder = "screenshots";

bool g_active = false;
char g_script[2048];
// Pointers into g_script, not copies, so that buffer must stay untouched while commands remain to
// be run.
char* g_cmds[kMaxCommands];
int g_cmd_count = 0;
int g_cmd_index = 0;
// Calls of launcher_debug_step still to be skipped before the next command runs.
int g_wait_frames = 0;
char s_text[256];

struct ViewName {
    const char* name;
    unsigned view;
};
// The numbers are the view values given to launcher_model_set_view and are not consecutive, so an
// entry's position in the table must not be used in their place.
constexpr ViewName kViews[] = {{"dashboard", 0},    {"settings", 1}, {"controller", 2}, {"netplay", 3},
                               {"assist_tools", 5}, {"credits", 6},  {"lobby", 7},      {"netplay_mode", 8}};

// On a match rest points just past the prefix inside s, so "view:lobby" yields "lobby". On a
// mismatch rest is left as it was.
bool starts_with(const char* s, const char* prefix, const char** rest) {
    const size_t n = std::strlen(prefix);
    if (std::strncmp(s, prefix, n) != 0) return false;
    *rest = s + n;
    return true;
}

// Writes the bytes to a file created for this shot; refuses to follow a link
// planted at the name. Only a regular file is written: a pipe there is not
// waited on, nor a device written into.
bool write_png_bytes(const char* path, const void* data, int size, bool no_follow) {
    // O_TRUNC is left out on purpose: nothing may be cut until fstat has shown what was opened.
    int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (no_follow) flags |= O_NOFOLLOW;
    const int fd = open(path, flags, 0644);
    if (fd < 0) return false;
    struct stat st {};
    // The type check comes before ftruncate in this chain, so only a regular file is emptied.
    // Emptying it also keeps the tail of a longer earlier picture from staying behind the new one.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0) {
        close(fd);
        return false;
    }
    // Non-blocking mode was wanted only for the open itself; the write below goes through stdio as
    // an ordinary blocking one.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Once fdopen succeeds the stream owns the descriptor and fclose closes both. Only the failure
    // branch may call close directly.
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        return false;
    }
    const bool ok = std::fwrite(data, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
    // fclose flushes the buffered bytes, so a full disk may show up only here. It stands first in
    // the expression so that the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

// Reads the frame as RGBA, packs it to RGB and flips it within the same buffer, then encodes the
// PNG in memory. The target is opened only after encoding succeeded, so a failed encode leaves an
// existing file alone.
bool capture(const char* path, int width, int height, bool no_follow) {
    if (width <= 0 || height <= 0) return false;
    const size_t row_rgba = static_cast<size_t>(width) * 4;
    unsigned char* pixels = static_cast<unsigned char*>(std::malloc(row_rgba * static_cast<size_t>(height)));
    if (!pixels) return false;
    // Rows must arrive without padding, because the loops below treat the buffer as one unbroken
    // run of pixels.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Packing in place works only in ascending order: the write position i * 3 never passes the
    // read position i * 4. Pixel 2, for example, moves from bytes 8-10 to bytes 6-8, which have
    // already been read.
    for (size_t i = 0; i < count; ++i) {
        pixels[i * 3 + 0] = pixels[i * 4 + 0];
        pixels[i * 3 + 1] = pixels[i * 4 + 1];
        pixels[i * 3 + 2] = pixels[i * 4 + 2];
    }
    // GL rows run bottom-up; PNG rows top-down.
    const size_t row = static_cast<size_t>(width) * 3;
    if (unsigned char* scratch = static_cast<unsigned char*>(std::malloc(row))) {
        // Swaps rows from the outside in. With a height of 5 it swaps 0 with 4 and 1 with 3, and
        // the middle row 2 stays in place.
        for (int i = 0; i < height / 2; ++i) {
            unsigned char* a = pixels + row * static_cast<size_t>(i);
            unsigned char* b = pixels + row * static_cast<size_t>(height - 1 - i);
            std::memcpy(scratch, a, row);
            std::memcpy(a, b, row);
            std::memcpy(b, scratch, row);
        }
        std::free(scratch);
    }
    std::string png;
    const int encoded = stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            // Appending keeps the result right however many pieces the encoder delivers.
            static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                       static_cast<size_t>(size));
        },
        &png, width, height, 3, pixels, static_cast<int>(row));
    std::free(pixels);
    const bool ok = encoded && write_png_bytes(path, png.data(), static_cast<int>(png.size()), no_follow);
    if (ok)
        std::fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, width, height);
    else
        std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", path);
    return ok;
}

}  // namespace

void launcher_debug_push_click(SDL_Window* window, int x, int y, int button) {
    const Uint32 window_id = window ? SDL_GetWindowID(window) : 0;
    // Moves the real pointer too, so code that asks SDL for the mouse position agrees with the
    // events pushed below. Without a window the events carry window id 0 and the pointer stays
    // put.
    if (window) SDL_WarpMouseInWindow(window, x, y);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window_id;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
    // SDL_Event is a union, so it is cleared before the button fields are filled; otherwise bytes
    // of the motion event would remain in it.
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = window_id;
    e.button.button = static_cast<Uint8>(button);
    e.button.state = SDL_PRESSED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
    // The release reuses the press record, which keeps the window, button and position of the two
    // identical.
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

namespace {

void push_key(const char* name) {
    // Apart from "escape", names are those SDL knows, such as "Return" or "F1". An unknown one is
    // reported and pushes nothing.
    const SDL_Keycode key = std::strcmp(name, "escape") == 0 ? SDLK_ESCAPE : SDL_GetKeyFromName(name);
    if (key == SDLK_UNKNOWN) {
        std::fprintf(stderr, "[dbg] unknown key: %s\n", name);
        return;
    }
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    // The scancode is derived from the key code through the current layout, so handlers that look
    // at either field see the same key.
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.sym = key;
    e.key.keysym.mod = KMOD_NONE;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

void push_text(const char* text) {
    std::snprintf(s_text, sizeof s_text, "%s", text);
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event holds its text in a fixed array, so at most 31 bytes plus the terminator are sent:
    // a text of 40 bytes arrives as its first 31.
    std::snprintf(e.text.text, sizeof e.text.text, "%.31s", s_text);
    SDL_PushEvent(&e);
}

}  // namespace

std::string launcher_debug_shot_path(const char* argument) {
    if (!argument) return "";
    std::string name = argument;
    const std::string prefix = std::string(kShotFolder) + "/";
    // Removes one leading folder name only. "screenshots/a.png" becomes "a.png", while
    // "screenshots/b/c.png" leaves "b/c.png" and is refused below for its slash.
    if (name.rfind(prefix, 0) == 0) name.erase(0, prefix.size());
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos)
        return "";
    struct stat st {};
    // lstat rather than stat, so that a link is seen as a link and not as the folder it points to.
    if (lstat(kShotFolder, &st) != 0) {
        // The second lstat fills st for the folder just made, which the directory test below
        // relies on.
        if (mkdir(kShotFolder, 0755) != 0 || lstat(kShotFolder, &st) != 0) return "";
    }
    // A link standing in for the folder could lead anywhere.
    if (!S_ISDIR(st.st_mode)) return "";
    return prefix + name;
}

extern "C" {

void launcher_debug_init(void) {
    // Everything is reset before the script is looked up, so calling this again without a script
    // switches the driver off.
    g_active = false;
    g_cmd_count = 0;
    g_cmd_index = 0;
    g_wait_frames = 0;
    const char* script = SDL_getenv("ZUD_SCRIPT");
    if (!script || !*script) return;
    // A private copy is needed because strtok_r writes terminators into the text and g_cmds keeps
    // pointing at it. Text beyond 2047 bytes is cut off.
    std::snprintf(g_script, sizeof g_script, "%s", script);
    char* save = nullptr;
    for (char* piece = strtok_r(g_script, ";", &save); piece; piece = strtok_r(nullptr, ";", &save)) {
        if (g_cmd_count == kMaxCommands) break;
        while (*piece == ' ') ++piece;
        // Only leading spaces were skipped; trailing ones stay part of the command, so "quit "
        // does not match "quit".
        if (*piece) g_cmds[g_cmd_count++] = piece;
    }
    g_active = g_cmd_count > 0;
    if (g_active) std::fprintf(stderr, "[dbg] script: %d commands\n", g_cmd_count);
}

bool launcher_debug_active(void) {
    return g_active;
}

// Does nothing once result_action is set, whether by the script or by other code, so the remaining
// commands cannot disturb a launcher that already has its result.
void launcher_debug_step(LauncherPlatform* platform, LauncherModel* model) {
    if (!g_active || !model || model->result_action != 0) return;
    // After "wait:3" the next three calls only count down and the fourth runs the following
    // command. A zero, negative or non-numeric count waits for nothing.
    if (g_wait_frames > 0) {
        --g_wait_frames;
        return;
    }
    // Reached on a call after the last command, once any final wait has run out. The script then
    // ends with the same result as "quit".
    if (g_cmd_index >= g_cmd_count) {
        model->result_action = 2;
        return;
    }
    // The index moves on before the command runs, so an unknown or failing command is not tried
    // again on the next frame.
    const char* cmd = g_cmds[g_cmd_index++];
    const char* arg = nullptr;
    SDL_Window* window = platform ? platform->window : nullptr;
    if (starts_with(cmd, "view:", &arg)) {
        for (const ViewName& v : kViews)
            if (std::strcmp(arg, v.name) == 0) launcher_model_set_view(model, v.view);
    } else if (starts_with(cmd, "player:", &arg)) {
        // Clamped to the eight players 0-7: "player:9" picks 7, and text that is not a number
        // picks 0.
        model->selected_player = std::clamp(std::atoi(arg), 0, 7);
    } else if (starts_with(cmd, "capbtn:", &arg)) {
        launcher_model_begin_capture(model, std::atoi(arg));
    } else if (starts_with(cmd, "caphk:", &arg)) {
        launcher_model_begin_hk_capture(model, static_cast<unsigned>(std::atoi(arg)));
    } else if (starts_with(cmd, "size:", &arg)) {
        int w = 0, h = 0;
        // The resize needs two positive numbers and a window; otherwise the command passes without
        // effect.
        if (std::sscanf(arg, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && window) {
            SDL_SetWindowSize(window, w, h);
            launcher_platform_refresh_metrics(platform);
        }
    } else if (starts_with(cmd, "click:", &arg)) {
        float x = 0, y = 0;
        // Fractions are accepted and cut towards zero, so "click:10.7,20" lands on 10, 20.
        if (std::sscanf(arg, "%f,%f", &x, &y) == 2)
            launcher_debug_push_click(window, static_cast<int>(x), static_cast<int>(y), SDL_BUTTON_LEFT);
    } else if (starts_with(cmd, "key:", &arg)) {
        push_key(arg);
    } else if (starts_with(cmd, "text:", &arg)) {
        push_text(arg);
    } else if (starts_with(cmd, "wait:", &arg)) {
        g_wait_frames = std::atoi(arg);
    } else if (starts_with(cmd, "shot:", &arg)) {
        // Uses the drawable size in pixels, which can be larger than the window size on a
        // high-density display.
        if (platform && platform->drawable_width > 0 && platform->drawable_height > 0) {
            const std::string path = launcher_debug_shot_path(arg);
            if (path.empty())
                std::fprintf(stderr, "[dbg] shot refused -> %s (only names inside %s/)\n", arg, kShotFolder);
            else
                capture(path.c_str(), platform->drawable_width, platform->drawable_height, true);
        }
    } else if (std::strcmp(cmd, "quit") == 0) {
        model->result_action = 2;
    } else {
        std::fprintf(stderr, "[dbg] unknown command: %s\n", cmd);
    }
}

// Unlike "shot:", this takes a path to any folder and follows a link at that name.
bool launcher_capture_png(const char* path, int width, int height) {
    if (!path) return false;
    return capture(path, width, height, false);
}

}  // extern "C"
