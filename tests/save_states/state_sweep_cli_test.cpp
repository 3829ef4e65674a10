// state_sweep's command line as a user types it: --help lists the options
// with the values each takes, and a value an option does not take is refused
// with one line naming the option, what it takes and what was given (status
// 2) before any program is started.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace {

struct SweepRun {
    int status = -1;
    std::string out, err;
};

// The sweep started in dir with args; both streams go to files there. The
// names in unset are taken out of its environment.
SweepRun run_sweep(const std::vector<std::string>& args, const qmtest::TempDir& dir,
                   const std::vector<std::string>& unset = {}) {
    const std::string out = dir.str("out.txt"), err = dir.str("err.txt");
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& name : unset) unsetenv(name.c_str());
        if (chdir(dir.str().c_str()) != 0) _exit(126);
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
        std::vector<char*> argv = {const_cast<char*>(QM_STATE_SWEEP)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(QM_STATE_SWEEP, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), qmtest::TempDir::read(out),
            qmtest::TempDir::read(err)};
}

// With a program that is not there: whatever the sweep accepts ends when it
// tries to start it.
SweepRun sweep(const std::vector<std::string>& args, const qmtest::TempDir& dir) {
    std::vector<std::string> all = {"--program", dir.str("no-such-program"), "--rom", dir.str("rom.gba"),
                                    "--bios",    dir.str("bios.bin")};
    all.insert(all.end(), args.begin(), args.end());
    return run_sweep(all, dir);
}

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

TEST(StateSweepCommandLine, RefusesWhatAnOptionDoesNotTake) {
    qmtest::TempDir dir;
    const std::string frames_list =
        "--base-frames expects ascending frame counts from 0 to 100000 separated by commas, e.g. "
        "1,10,60,120, "
        "got ";
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--base-frames", "a,b"}, frames_list + "\"a,b\""},
        {{"--base-frames", "1,x"}, frames_list + "\"1,x\""},
        {{"--base-frames", "1,,60"}, frames_list + "\"1,,60\""},
        {{"--base-frames", "1,60,"}, frames_list + "\"1,60,\""},
        {{"--base-frames", ""}, frames_list + "\"\""},
        {{"--base-frames", "60,10"}, frames_list + "\"60,10\""},
        {{"--base-frames", "-1"}, frames_list + "\"-1\""},
        {{"--base-frames", "100001"}, frames_list + "\"100001\""},
        {{"--base-frames", "1.5"}, frames_list + "\"1.5\""},
        {{"--mutations", "65"}, "--mutations expects a whole number from 2 to 64, got \"65\""},
        {{"--mutations", "2.5"}, "--mutations expects a whole number from 2 to 64, got \"2.5\""},
        {{"--states", "0"}, "--states expects a whole number from 1 to 10000000, got \"0\""},
        {{"--jobs", "four"}, "--jobs expects a whole number from 1 to 64, got \"four\""},
        {{"--frames", "1e3"}, "--frames expects a whole number from 1 to 100000, got \"1e3\""},
        {{"--sigterm-every", "-8"}, "--sigterm-every expects a whole number from 0 to 10000000, got \"-8\""},
        {{"--timeout", "0"}, "--timeout expects a number of seconds from 0.1 to 3600, got \"0\""},
        {{"--term-limit", "nan"}, "--term-limit expects a number of seconds from 0.1 to 60, got \"nan\""},
        {{"--jobs"}, "--jobs needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const SweepRun r = sweep(c.args, dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(first_line(r.err), "state_sweep: " + c.line);
        EXPECT_EQ(r.err.find("saved no states"), std::string::npos) << "it went on: " << r.err;
    }
    // What the options take is accepted, and the sweep goes on to start the
    // program (which is not there).
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--base-frames", "0,5,5,100000"},
                                                 {"--mutations", "64", "--jobs", "1", "--timeout", "0.5"}}) {
        const SweepRun r = sweep(args, dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("state_sweep: the program saved no states: could not start"), std::string::npos)
            << r.err;
    }
}

// With no screen the program refuses every --window run, which the sweep
// once counted as crashes: it says what is missing before it starts the
// program at all. The demo program, when built, is the one that refused.
TEST(StateSweepCommandLine, WindowWithoutADisplayIsRefusedBeforeAnyRun) {
    qmtest::TempDir dir;
    const std::vector<std::string> no_display = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
#ifdef QM_SWEEP_DEMO_PROGRAM
    const std::vector<std::string> files = {"--program",     QM_SWEEP_DEMO_PROGRAM,
                                            "--rom",         QM_SWEEP_DEMO_ROM,
                                            "--bios",        QM_SWEEP_DEMO_BIOS,
                                            "--states",      "3",
                                            "--jobs",        "1",
                                            "--base-frames", "1"};
#else
    const std::vector<std::string> files = {
        "--program", dir.str("no-such-program"), "--rom", dir.str("rom.gba"), "--bios", dir.str("bios.bin")};
#endif
    const std::string line =
        "state_sweep: --window needs a display for the game window, and neither DISPLAY nor WAYLAND_DISPLAY "
        "is set; name one (e.g. --env DISPLAY=:1) or sweep without --window";
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--window"},
          {"--window", "--env", "DISPLAY="},
          {"--env", "WAYLAND_DISPLAY=wayland-9", "--env", "WAYLAND_DISPLAY=", "--window"}}) {
        std::vector<std::string> args = files;
        args.insert(args.end(), extra.begin(), extra.end());
        const SweepRun r = run_sweep(args, dir, no_display);
        SCOPED_TRACE(r.out + r.err);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, line + "\n");
        EXPECT_EQ(r.out.find("crashed"), std::string::npos);
        EXPECT_EQ(r.out.find("faults found"), std::string::npos);
    }
    // A display named for the program's runs passes the check: the sweep goes
    // on to start the program (here one that is not there).
    for (const char* entry : {"DISPLAY=:97", "WAYLAND_DISPLAY=wayland-97"}) {
        const SweepRun r = sweep({"--window", "--env", entry}, dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("state_sweep: the program saved no states: could not start"), std::string::npos)
            << r.err;
    }
}

TEST(StateSweepCommandLine, HelpListsTheOptionsWithTheirValues) {
    qmtest::TempDir dir;
    for (const char* flag : {"--help", "-h"}) {
        const SweepRun r = run_sweep({flag}, dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("usage: state_sweep --program PATH --rom FILE --bios FILE [options]\n", 0), 0u)
            << r.out;
        for (const char* line : {"  --states N         mutants to run, 1 to 10000000 (1000)\n",
                                 "  --mutations N      at most N mutations per state, 2 to 64 (6)\n",
                                 "                     from 0 to 100000 separated by commas (1,10,60,120)\n",
                                 "  --jobs N           runs at once, 1 to 64 (4)\n"})
            EXPECT_NE(r.out.find(line), std::string::npos) << line;
        EXPECT_EQ(r.out.find(".000000"), std::string::npos) << r.out;
    }
}

}  // namespace
