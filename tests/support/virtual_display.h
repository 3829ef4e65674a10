// A virtual X display for window tests: an Xvfb server started for the test
// and stopped with it, and a check for the tools such tests call.
#pragma once

#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace qmtest {

// Whether a program is installed in one of the system's binary folders.
inline bool on_path(const char* tool) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (access((std::string(dir) + tool).c_str(), X_OK) == 0) return true;
    return false;
}

// What a shell command (an xdotool or xprop call, say) prints on its
// standard output; "" when it cannot be run.
inline std::string command_output(const std::string& command) {
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) text += buf;
        pclose(p);
    }
    return text;
}

class VirtualDisplay {
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay() { stop(); }

    // Starts Xvfb with one screen of the given geometry ("1024x768x24") and
    // any further arguments; returns the display name (":N"), or "" when the
    // server did not come up within ten seconds. Two servers starting at the
    // same moment can race for one display number and the loser exits, so a
    // server that ends without naming its display is started again.
    std::string start(const char* screen, std::initializer_list<const char*> extra = {}) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::string name = start_once(screen, extra);
            if (!name.empty()) return name;
            stop();
        }
        return "";
    }

    void stop() {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
            server_ = -1;
        }
    }

private:
    std::string start_once(const char* screen, std::initializer_list<const char*> extra) {
        int fds[2];
        if (pipe(fds) != 0) return "";
        server_ = fork();
        if (server_ < 0) return "";
        if (server_ == 0) {
            // A test that dies without stopping the server must not leave it
            // holding the test runner's output open until its time-out.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            // -noreset: by default the server starts over each time its
            // last client leaves, and a program that connects while it does
            // (a test's next window, right after the last one closed) can be
            // turned away.
            std::vector<const char*> argv{"Xvfb",    "-displayfd", fd.c_str(), "-noreset",
                                          "-screen", "0",          screen};
            argv.insert(argv.end(), extra);
            argv.push_back(nullptr);
            execvp("Xvfb", const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        return number.empty() ? "" : ":" + number;
    }

    pid_t server_ = -1;
};

}  // namespace qmtest
