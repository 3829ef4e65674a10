// Start-up times a player feels, measured on the real program on a virtual
// display of its own (1280 x 800): from starting the program to the
// launcher's first presented frame, and from PLAY to the game's first
// presented frame. The launcher reports its stages on stderr
// (ZUD_BOOT_TIMING); the game's first frame is the first frame dump it
// writes. Each figure is the median of several runs, with the range.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/virtual_display.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Run {
    double to_launcher_frame = -1;
    double play_to_game_frame = -1;
};

// One start: the launcher opens on the remembered demo files, the script
// presses PLAY, the game dumps its first frame and ends.
Run run_once(const std::string& display, const fs::path& dir) {
    Run run;
    const fs::path frames = dir / "frames";
    fs::remove_all(frames);
    fs::create_directories(frames);
    std::vector<std::string> env_text = {
        "DISPLAY=" + display,
        "SDL_AUDIODRIVER=dummy",
        "ZUD_BOOT_TIMING=1",
        "TARNWICK_NO_LAUNCHER=",
        // PLAY on the 1100 x 768 window that a 1280 x 800 screen gets.
        "ZUD_SCRIPT=wait:2;click:971,706;wait:100000",
        "TARNWICK_FRAMEDUMP_DIR=" + frames.string(),
        "TARNWICK_FRAMEDUMP_START=0",
        "TARNWICK_FRAMEDUMP_COUNT=1",
        "HOME=" + dir.string(),
        "PATH=/usr/bin:/bin",
    };
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    int err[2];
    if (pipe(err) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    const std::string program = (dir / "quillmoor-demo").string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // The program makes its own folder the working folder.
    pid_t pid = -1;
    const Clock::time_point start = Clock::now();
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(err[1]);
    if (rc != 0) {
        close(err[0]);
        return run;
    }
    Clock::time_point play{};
    bool played = false;
    std::string pending;
    const Clock::time_point give_up = start + std::chrono::seconds(30);
    while (Clock::now() < give_up) {
        pollfd p{err[0], POLLIN, 0};
        if (poll(&p, 1, 1) > 0) {
            char buf[4096];
            const ssize_t n = read(err[0], buf, sizeof buf);
            if (n <= 0) break;
            const Clock::time_point now = Clock::now();
            pending.append(buf, static_cast<size_t>(n));
            size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                if (run.to_launcher_frame < 0 && line.find("vel:first_swap") != std::string::npos)
                    run.to_launcher_frame = ms_between(start, now);
                if (!played && line.find("vel:action_requested") != std::string::npos) {
                    play = now;
                    played = true;
                }
            }
        }
        if (played && !fs::is_empty(frames)) {
            run.play_to_game_frame = ms_between(play, Clock::now());
            break;
        }
    }
    kill(pid, SIGTERM);
    close(err[0]);
    waitpid(pid, nullptr, 0);
    return run;
}

void report(const char* what, std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    if (v.empty()) {
        std::printf("%-36s no measurement\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    std::printf("%-36s median %7.1f ms  (min %7.1f, max %7.1f, %zu runs)\n", what, v[v.size() / 2], v.front(),
                v.back(), v.size());
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    if (!qmtest::on_path("Xvfb")) {
        std::printf("Xvfb is not installed: nothing measured\n");
        return 0;
    }
    qmtest::VirtualDisplay xvfb;
    const std::string display = xvfb.start("1280x800x24", {"-nolisten", "tcp", "-noreset"});
    if (display.empty()) {
        std::printf("Xvfb did not start: nothing measured\n");
        return 1;
    }
    char templ[] = "/tmp/qm_launcher_bench_XXXXXX";
    const fs::path dir = mkdtemp(templ);
    fs::copy_file(QM_DEMO_PROGRAM, dir / "quillmoor-demo");
    std::ofstream(dir / "rom.cfg") << QM_GUEST_DIR << "/demo.gba\n";
    std::ofstream(dir / "bios.cfg") << QM_GUEST_DIR << "/bios.bin\n";
    // The first start writes the default binding files; it is not counted.
    run_once(display, dir);
    std::vector<double> launcher, game;
    for (int i = 0; i < runs; ++i) {
        const Run r = run_once(display, dir);
        launcher.push_back(r.to_launcher_frame);
        game.push_back(r.play_to_game_frame);
    }
    std::printf("launcher start-up on %s (demo edition, 1100x768 window)\n", display.c_str());
    report("start -> first launcher frame", launcher);
    report("PLAY -> first game frame", game);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
