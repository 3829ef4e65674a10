// Start-up time with a game-sized cartridge: the program is started on an
// 8 MiB image (the demo ROM padded to the game's size) and runs one frame
// headless; the figure is the wall time from starting the process to its
// exit after that frame. Several programs given on the command line (the
// same edition from two builds, say) are run in turn, interleaved, each from
// a folder of its own; the first start of each is not counted.
//
//   startup_bench [runs] [program ...]
//     runs     default: 15
//     program  default: this build's start-up edition
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One start to the exit after the first frame, in milliseconds; negative
// when the program failed.
double run_once(const fs::path& program) {
    std::vector<std::string> arg_text = {program.string(), "--rom",     QM_STARTUP_ROM, "--bios",
                                         QM_STARTUP_BIOS,  "--frames", "1",            "--no-window"};
    std::vector<char*> argv;
    for (std::string& a : arg_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const Clock::time_point start = Clock::now();
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::vector<fs::path> given;
    for (int i = 2; i < argc; ++i) given.push_back(fs::absolute(argv[i]));
    if (given.empty()) given.push_back(QM_STARTUP_PROGRAM);

    char templ[] = "/tmp/qm_startup_bench_XXXXXX";
    if (mkdtemp(templ) == nullptr) {
        std::perror("startup_bench: mkdtemp");
        return 1;
    }
    const fs::path dir = templ;
    // The program writes its remembered paths and saves beside itself.
    std::vector<fs::path> programs;
    for (size_t i = 0; i < given.size(); ++i) {
        const fs::path folder = dir / std::to_string(i);
        fs::create_directories(folder);
        programs.push_back(folder / given[i].filename());
        fs::copy_file(given[i], programs.back());
    }
    std::vector<std::vector<double>> times(programs.size());
    bool failed = false;
    for (int r = -1; r < runs; ++r) {
        for (size_t i = 0; i < programs.size(); ++i) {
            const double ms = run_once(programs[i]);
            if (ms < 0) failed = true;
            if (r >= 0 && ms >= 0) times[i].push_back(ms);
        }
    }
    std::printf("start to the exit after one headless frame, %s (%ju bytes)\n", QM_STARTUP_ROM,
                static_cast<uintmax_t>(fs::file_size(QM_STARTUP_ROM)));
    for (size_t i = 0; i < programs.size(); ++i) {
        std::vector<double>& v = times[i];
        if (v.empty()) {
            std::printf("%s: no successful run\n", given[i].c_str());
            continue;
        }
        std::sort(v.begin(), v.end());
        std::printf("%s\n  best %7.1f ms  median %7.1f ms  max %7.1f ms  (%zu runs)\n", given[i].c_str(),
                    v.front(), v[v.size() / 2], v.back(), v.size());
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (failed) std::fprintf(stderr, "startup_bench: a run failed (run the program by hand to see why)\n");
    return failed ? 1 : 0;
}
