// The session tests' key check program (it stores into its battery save every
// frame, so the save is always changed) run as a separate process in a
// scratch folder, with the SRAM chip and keys.sav as its save: started
// headless or as a debug session, with extra environment entries or a file
// size limit, and waited on with a time limit so a hang fails the test.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "debug/save_state.h"
#include "debug_session/debug_client.h"
#include "gba/sha1.h"
#include "headless_machine.h"
#include "program_runner.h"

namespace qmtest {

inline std::string keys_program() {
    return test_program("qm_edition_keys");
}

// A program started in dir (as its own file there, as run_program does)
// with its output in out.txt and err.txt; env entries are added to the
// environment, and a file_size_limit above 0 becomes its RLIMIT_FSIZE (as
// `ulimit -f` would set it) while its SIGXFSZ stays as the program sets it.
inline pid_t start_program_in(const TempDir& dir, const std::string& program, const std::vector<std::string>& args,
                              const std::vector<std::string>& env = {}, rlim_t file_size_limit = 0) {
    const std::string link = place_program(program, dir.path());
    std::vector<std::string> argv_text = {link};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.str().c_str()) != 0) _exit(126);
        if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(126);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        // The test runner may ignore the signal itself; the program must
        // not rely on having inherited that.
        ::signal(SIGXFSZ, SIG_DFL);
        if (file_size_limit > 0) {
            struct rlimit limit {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = file_size_limit;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
        }
        std::vector<char*> argv;
        for (std::string& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(link.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// The key check program in dir with the SRAM chip, keys.sav as its save and
// the extra arguments.
inline pid_t start_keys_program(const TempDir& dir, const std::vector<std::string>& extra,
                                const std::vector<std::string>& env = {}, rlim_t file_size_limit = 0) {
    dir.write("sram.toml", "[save]\ntype = sram\n");
    std::vector<std::string> args = {"sram.toml", "--rom",  guest_file("keys_check.bin"),
                                     "--bios",    guest_file("bios.bin"), "--save", "keys.sav"};
    args.insert(args.end(), extra.begin(), extra.end());
    return start_program_in(dir, keys_program(), args, env, file_size_limit);
}

inline bool wait_for(const std::function<bool()>& ready, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ready();
}

// Waits up to ms for the program to end: its exit status, or 1000 plus the
// signal that ended it; -1 (after killing it) when it does not end in time.
inline int wait_end(pid_t pid, int ms = 10000) {
    int status = 0;
    if (!wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, ms)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// The key check program running in dir: headless, or as a debug session
// (--tcp) whose core a connected client has set running.
struct KeysRun {
    pid_t pid = -1;
    std::unique_ptr<DebugClient> client;
};

inline KeysRun run_keys_program(const TempDir& dir, bool tcp, const std::vector<std::string>& env = {},
                                rlim_t file_size_limit = 0) {
    KeysRun run;
    const int port = free_port();
    run.pid = start_keys_program(dir,
                                 tcp ? std::vector<std::string>{"--tcp", std::to_string(port)}
                                     : std::vector<std::string>{"--no-window", "--frames", "100000000"},
                                 env, file_size_limit);
    if (!tcp) return run;
    const bool listening =
        wait_for([&] { return TempDir::read(dir.str("out.txt")).find("listening") != std::string::npos; });
    EXPECT_TRUE(listening) << TempDir::read(dir.str("err.txt"));
    run.client = std::make_unique<DebugClient>(port);
    EXPECT_TRUE(run.client->connected());
    EXPECT_EQ(run.client->ask(R"({"cmd":"continue"})"), R"({"ok":true,"run":"running"})");
    return run;
}

// A state of the key check program a few frames into its run, its battery
// save changed since the last flush.
inline std::vector<uint8_t> keys_running_state() {
    HeadlessMachine m;
    std::string error;
    if (!m.load_rom_file(guest_file("keys_check.bin"), &error) ||
        !m.load_bios_file(guest_file("bios.bin"), &error))
        return {};
    m.boot(false);
    m.bus().save.configure_sram(32768);
    if (!m.run_frames(10)) return {};
    const std::string rom = TempDir::read(guest_file("keys_check.bin"));
    const std::string sha1 = gba::sha1(rom.data(), rom.size()).hex();
    uint64_t steps = 0, cycles = 0, frame = 10;
    tarnwick::debug::SnapshotContext c;
    c.bus = &m.bus();
    c.ppu = &m.ppu();
    c.rom_sha1 = sha1.c_str();
    c.steps = &steps;
    c.cycles = &cycles;
    c.frame = &frame;
    std::vector<uint8_t> image;
    if (!tarnwick::debug::save_state_bytes(&image, c, &error)) return {};
    return image;
}

}  // namespace qmtest
