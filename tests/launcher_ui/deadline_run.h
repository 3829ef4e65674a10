// Runs what could wait forever on a hostile file (a pipe, a device that never
// ends) with a deadline: the program started as a separate process, or a part
// of a test run in a child process of the test program. A launcher that waits
// ends only that process, which is stopped at the deadline; the test fails
// instead of holding the whole suite.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "session/program_runner.h"

namespace uitest {

// How a process run with a deadline ended.
struct Finished {
    bool in_time = false;  // false: stopped at the deadline
    int status = -1;       // exit status (128 + signal when a signal ended it)
};

// Waits for the child pid at most seconds; one still running then is killed.
inline Finished wait_within(pid_t pid, int seconds, const std::function<void()>& meanwhile = {}) {
    Finished f;
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (meanwhile) meanwhile();
        if (done == pid) {
            f.in_time = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return f;
}

// The program run as qmtest::run_typed runs it (started in cwd, both streams
// in files in dir, env added), stopped after seconds.
struct ProgramRun : Finished {
    std::string out, err;
};

inline ProgramRun run_typed_within(int seconds, const std::string& typed,
                                   const std::vector<std::string>& args, const std::string& cwd,
                                   const qmtest::TempDir& dir, const std::vector<std::string>& env = {}) {
    const std::string out = dir.str("stdout.txt"), err = dir.str("stderr.txt");
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        std::string self = typed;
        argv.push_back(self.data());
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(self.c_str(), argv.data());
        _exit(127);
    }
    ProgramRun r;
    static_cast<Finished&>(r) = wait_within(pid, seconds);
    r.out = qmtest::TempDir::read(out);
    r.err = qmtest::TempDir::read(err);
    return r;
}

inline ProgramRun run_program_within(int seconds, const std::string& program,
                                     const std::vector<std::string>& args, const qmtest::TempDir& dir,
                                     const std::vector<std::string>& env = {}) {
    return run_typed_within(seconds, qmtest::place_program(program, dir.path()), args, dir.str(), dir, env);
}

// body run in a child process of the test program; what it returns comes
// back as the report (nothing when it was stopped). The body checks nothing
// itself: the parent checks the report.
struct ChildRun : Finished {
    std::string report;
};

inline ChildRun run_in_child_within(int seconds, const std::function<std::string()>& body) {
    int pipe_fds[2];
    ChildRun r;
    if (::pipe(pipe_fds) != 0) return r;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        const std::string report = body();
        size_t done = 0;
        while (done < report.size()) {
            const ssize_t n = ::write(pipe_fds[1], report.data() + done, report.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(0);
    }
    ::close(pipe_fds[1]);
    ::fcntl(pipe_fds[0], F_SETFL, ::fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);
    auto drain = [&] {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(pipe_fds[0], chunk, sizeof chunk);
            if (n <= 0) break;
            r.report.append(chunk, static_cast<size_t>(n));
        }
    };
    static_cast<Finished&>(r) = wait_within(pid, seconds, drain);
    drain();
    ::close(pipe_fds[0]);
    return r;
}

}  // namespace uitest
