/*
 * Checks a web address and hands it to the desktop's browser without blocking the caller. The
 * check runs first and a refused address goes no further; an accepted one goes to the replacement
 * opener if one is set, otherwise to xdg-open, looked up on PATH and spawned as a child process. A
 * detached thread then collects the child's exit status. A true result therefore means that the
 * opener started, not that a page appeared.
 */
#include "launcher/periphery/link_open.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "launcher/platform/launcher_pickers.h"

extern char** environ;

bool (*g_launcher_url_opener)(const char* url) = nullptr;

namespace {

// Only the text is folded to lower case, so the prefix must be given in lower case. A text shorter
// than the prefix fails at its terminator, before anything past it is read.
bool starts_with_nocase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        const char c = (*text >= 'A' && *text <= 'Z') ? static_cast<char>(*text - 'A' + 'a') : *text;
        if (c != *prefix) return false;
    }
    return true;
}

}  // namespace

bool launcher_url_openable(const char* url) {
    if (!url) return false;
    size_t skip = 0;
    if (starts_with_nocase(url, "https://"))
        skip = 8;
    else if (starts_with_nocase(url, "http://"))
        skip = 7;
    else
        return false;
    const char* host = url + skip;
    if (!*host || *host == '/' || *host == '?' || *host == '#') return false;
    // Bytes are compared unsigned, so UTF-8 bytes from 0x80 up pass instead of counting as
    // negative and falling under 0x20.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p; ++p)
        if (*p <= 0x20 || *p == 0x7f) return false;
    return true;
}

bool launcher_open_url(const char* url, std::string* why) {
    if (!launcher_url_openable(url)) {
        if (why) *why = "only http and https links are opened";
        return false;
    }
    // A replacement opener gets no reason string, so a false from it leaves why untouched.
    if (g_launcher_url_opener) return g_launcher_url_opener(url);
    const std::string program = launcher_program_on_path("xdg-open");
    if (program.empty()) {
        if (why) *why = "no xdg-open on PATH to start the browser";
        return false;
    }
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(url), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads from /dev/null, so it cannot take input from the launcher's terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawn returns the error number itself, so the text comes from rc and not from
        // errno.
        if (why) *why = std::string("xdg-open could not start: ") + std::strerror(rc);
        return false;
    }
    // The opener hands the address to the browser and ends; it is reaped
    // aside so the window never waits for it.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}
