// Runs one of the session programs as a separate process and collects its
// exit status and both output streams. The program is started through a
// link in a scratch folder, so the files it keeps beside itself (bios.cfg,
// rom.cfg, saves/) land there and not in the build tree.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace qmtest {

struct ProgramResult {
    int status = -1;
    std::string out;
    std::string err;
};

// A file_size_limit above 0 becomes the program's RLIMIT_FSIZE, as `ulimit -f`
// sets it: writes past it fail as on a full disk.
inline ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                                 const TempDir& dir, const std::vector<std::string>& env = {},
                                 rlim_t file_size_limit = 0) {
    namespace fs = std::filesystem;
    const fs::path link = dir.path() / fs::path(program).filename();
    std::error_code ec;
    if (!fs::exists(link, ec)) fs::create_symlink(program, link, ec);
    const std::string out = dir.str("stdout.txt"), err = dir.str("stderr.txt");
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.str().c_str()) != 0) _exit(126);
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        if (file_size_limit > 0) {
            struct rlimit limit {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = file_size_limit;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
        }
        std::vector<char*> argv;
        std::string self = link.string();
        argv.push_back(self.data());
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(self.c_str(), argv.data());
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

inline std::string session_program(const char* name) {
    return std::string(QM_SESSION_PROGRAMS) + "/" + name;
}
inline std::string test_program(const char* name) {
    return std::string(QM_SESSION_TEST_PROGRAMS) + "/" + name;
}
inline std::string guest_file(const char* name) {
    return std::string(QM_GUEST_DIR) + "/" + name;
}

}  // namespace qmtest
