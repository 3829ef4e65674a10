// Runs one of the session programs as a separate process and collects its
// exit status and both output streams. The program is started as its own
// file in a scratch folder (place_program), so the files it keeps beside
// itself (bios.cfg, rom.cfg, saves/) land there and not in the build tree.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_copy.h"
#include "support/scratch_dir.h"

namespace qmtest {

struct ProgramResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a program the way a user types it: typed is the command (a path,
// relative to cwd or absolute, or a bare name found on the PATH that env
// sets), started in cwd; both streams go to files in dir. A file_size_limit
// above 0 becomes the program's RLIMIT_FSIZE, as `ulimit -f` sets it: writes
// past it fail as on a full disk.
inline ProgramResult run_typed(const std::string& typed, const std::vector<std::string>& args,
                               const std::string& cwd, const TempDir& dir, const std::vector<std::string>& env = {},
                               rlim_t file_size_limit = 0) {
    const std::string out = dir.str("stdout.txt"), err = dir.str("stderr.txt");
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        if (file_size_limit > 0) {
            struct rlimit limit {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = file_size_limit;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
        }
        std::vector<char*> argv;
        std::string self = typed;
        argv.push_back(self.data());
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(self.c_str(), argv.data());
        _exit(127);
    }
    ProgramResult r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = TempDir::read(out);
    r.err = TempDir::read(err);
    return r;
}

inline ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                                 const TempDir& dir, const std::vector<std::string>& env = {},
                                 rlim_t file_size_limit = 0) {
    return run_typed(place_program(program, dir.path()), args, dir.str(), dir, env, file_size_limit);
}

inline std::string session_program(const char* name) {
    return std::string(QM_SESSION_PROGRAMS) + "/" + name;
}
inline std::string test_program(const char* name) {
    return std::string(QM_SESSION_TEST_PROGRAMS) + "/" + name;
}
inline std::string guest_file(const char* name) {
    return std::string(QM_GUEST_DIR) + "/" + name;
}

// The switches that start a test edition's guest on run-time overlays,
// compiled synchronously into a cache folder in dir.
inline std::vector<std::string> overlay_env(const TempDir& dir) {
    return {"TARNWICK_SELFHEAL_RECOMPILE=1", "TARNWICK_HEAL_BACKEND=tcc", "TARNWICK_SYNC_OVERLAY_HEAL=1",
            "TARNWICK_HEAL_CACHE=" + dir.str("cache")};
}

// The ways a test edition can run its guest, each with the switches that
// choose it: the interpreter bridge, forced interpretation, run-time
// overlays.
struct RunMode {
    const char* mode;
    std::vector<std::string> env;
};

inline std::vector<RunMode> run_modes(const TempDir& dir) {
    return {{"bridge", {}},
            {"forced interpretation", {"TARNWICK_FORCE_INTERP=1"}},
            {"run-time overlays", overlay_env(dir)}};
}

}  // namespace qmtest
