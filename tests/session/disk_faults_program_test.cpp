// The real program against a disk that fails it: a crash or a fatal stop
// with a pipe planted where older writers put the battery save's temporary
// or under a file size limit (what `ulimit -f` sets; the stand-in for a full
// disk a test cannot make), the save, a save state and the frame dumps
// written past that limit, and a flush that keeps failing. Each ends
// promptly, says which file and why, leaves no partial temporary and keeps
// the old file. And sessions that flush one save at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fsync_probe.h"
#include "keys_program.h"
#include "support/virtual_display.h"

namespace {

namespace fs = std::filesystem;
using qmtest::TempDir;

// The key check program's SRAM, 32 KiB: a 16 KiB limit stops every write of it.
constexpr rlim_t kBelowTheSave = 16 << 10;
const std::string kOldSave(32768, '\x5A');

// Where a message names a flush's temporary, "keys.sav.tmp.<pid>.<n>":
// the name with its two numbers put as "<pid>.<n>".
std::string with_temp_numbers_put(std::string text) {
    const std::string fixed = "keys.sav.tmp.";
    for (size_t at = text.find(fixed); at != std::string::npos; at = text.find(fixed, at + 1)) {
        const size_t from = at + fixed.size();
        size_t end = from;
        while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
        if (end > from && text[end - 1] == '.') --end;
        text.replace(from, end - from, "<pid>.<n>");
    }
    return text;
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::vector<std::string> temporaries(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.find(".tmp") != std::string::npos) found.push_back(name);
    }
    return found;
}

struct SignalRun {
    int status = 0;
    std::string err;
};

// The key check program run headless and sent `signal` once a periodic
// flush has run (or, with `obstacle`, has failed): the game is well under
// way. The game writes its save in every frame, just after the frame end at
// which a flush runs, so a signal that lands between a flush and that write
// finds nothing changed, and the handler rightly writes nothing and says
// nothing (at 20,000 frames a second on a loaded machine, about one signal
// in a hundred). Such a run is not the case under test: it is made again,
// up to five runs in all, with the folder as it was before the first.
SignalRun signal_after_first_flush(const TempDir& dir, int signal, bool obstacle, rlim_t limit,
                                   const std::vector<std::string>& env = {}) {
    std::vector<std::pair<fs::path, std::string>> before;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        if (e.is_regular_file()) before.emplace_back(e.path(), TempDir::read(e.path().string()));
    }
    SignalRun run;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) {
            for (const auto& e : fs::directory_iterator(dir.path())) {
                if (e.is_regular_file()) fs::remove(e.path());
            }
            for (const auto& [path, bytes] : before) dir.write(path.filename().string(), bytes);
        }
        const pid_t pid = qmtest::run_keys_program(dir, false, env, limit).pid;
        EXPECT_TRUE(qmtest::wait_for([&] {
            return TempDir::read(dir.str(obstacle ? "err.txt" : "out.txt"))
                       .find(obstacle ? "[tarnwick:runtime] could not" : "save_flushed") != std::string::npos;
        })) << TempDir::read(dir.str("err.txt"));
        ::kill(pid, signal);
        run.status = qmtest::wait_end(pid);
        run.err = TempDir::read(dir.str("err.txt"));
        const bool handler_spoke = run.err.find("[tarnwick:runtime] fatal signal: battery save ") != std::string::npos;
        if (obstacle || handler_spoke || run.status != 1000 + signal) break;
    }
    return run;
}

class DiskFaults : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(qmtest::keys_program())) GTEST_SKIP() << "no key check edition built (no guest toolchain)";
    }
};

// SIGSEGV, SIGBUS and SIGABRT from outside while the game runs, and a fatal
// stop of the runtime (a loaded state run under the developers' strict
// switch, which stops at its first dispatch miss): the handler writes a
// changed save with plain system calls, through a temporary of its own. A
// pipe where older writers put the temporary is neither opened nor removed,
// and a write past the file size limit must not end the program by another
// signal or leave a partial temporary (the old save then keeps every byte);
// either way the program ends by its own signal.
TEST_F(DiskFaults, CrashPathNeitherHangsNorLosesTheSave) {
    const std::vector<uint8_t> stop_state = qmtest::keys_running_state();
    ASSERT_FALSE(stop_state.empty());
    struct Stop {
        const char* name;
        int signal;
        bool fatal_stop;
    };
    const Stop stops[] = {{"SIGSEGV", SIGSEGV, false},
                          {"SIGBUS", SIGBUS, false},
                          {"SIGABRT", SIGABRT, false},
                          {"a fatal stop", SIGABRT, true}};
    enum class Obstacle { none, pipe, file_size_limit };
    for (const Stop& stop : stops) {
        for (const Obstacle obstacle : {Obstacle::none, Obstacle::pipe, Obstacle::file_size_limit}) {
            SCOPED_TRACE(std::string(stop.name) + (obstacle == Obstacle::pipe              ? ", a pipe at keys.sav.tmp"
                                                   : obstacle == Obstacle::file_size_limit ? ", a file size limit"
                                                                                           : ""));
            TempDir dir;
            dir.write("keys.sav", kOldSave);
            if (obstacle == Obstacle::pipe) {
                ASSERT_EQ(::mkfifo(dir.str("keys.sav.tmp").c_str(), 0600), 0);
            }
            const rlim_t limit = obstacle == Obstacle::file_size_limit ? kBelowTheSave : 0;
            int status = 0;
            std::string err;
            if (stop.fatal_stop) {
                dir.write("s.state", std::string(stop_state.begin(), stop_state.end()));
                const pid_t pid = qmtest::start_keys_program(
                    dir, {"--no-window", "--frames", "600", "--load-state", "s.state"}, {"TARNWICK_STRICT_STATIC=1"},
                    limit);
                status = qmtest::wait_end(pid);
                err = TempDir::read(dir.str("err.txt"));
            } else {
                const SignalRun run =
                    signal_after_first_flush(dir, stop.signal, obstacle == Obstacle::file_size_limit, limit);
                status = run.status;
                err = run.err;
            }
            EXPECT_EQ(status, 1000 + stop.signal) << err;
            const std::string save = TempDir::read(dir.str("keys.sav"));
            switch (obstacle) {
                case Obstacle::pipe:
                    EXPECT_EQ(fs::symlink_status(dir.path() / "keys.sav.tmp").type(), fs::file_type::fifo);
                    [[fallthrough]];
                case Obstacle::none:
                    EXPECT_EQ(save.size(), kOldSave.size());
                    EXPECT_NE(save, kOldSave) << "the changed save was written";
                    EXPECT_NE(err.find(stop.fatal_stop ? "[tarnwick:runtime] fatal stop: writing the battery save first"
                                                       : "[tarnwick:runtime] fatal signal: battery save written\n"),
                              std::string::npos)
                        << err;
                    break;
                case Obstacle::file_size_limit:
                    EXPECT_EQ(save, kOldSave);
                    EXPECT_NE(with_temp_numbers_put(err).find(
                                  "[tarnwick:runtime] fatal signal: battery save NOT written: write of "
                                  "keys.sav.tmp.<pid>.<n> failed (File too large)\n"),
                              std::string::npos)
                        << err;
                    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
                    break;
            }
        }
    }
}

// A signal in the middle of a periodic flush of keys.sav, held there by the
// probe (the program's other writes, rom.cfg and bios.cfg, go unheld): the
// flush never finishes, yet the newest save ends on the disk and its folder
// is flushed after every rename. Sent to the thread that flushes (the
// session's battery writer) in the flush's fsync, the handler replaces the
// flush's temporary; after the flush's rename, it first flushes the folder
// the rename left unflushed. Sent to another thread (the debug server's,
// while the writer flushes), it waits for that flush to finish and keeps
// the next one from starting while it writes: before, the two wrote the one
// temporary at once, and one's rename took the other's file.
TEST_F(DiskFaults, ASignalInTheMiddleOfAFlushStillLeavesTheNewestSave) {
    struct Case {
        const char* name;
        bool tcp;
        const char* hold;  // the probe's setting
    };
    const Case cases[] = {
        {"in the flush's fsync, to the flushing thread", false, "QM_FSYNC_PROBE_HOLD_FSYNC_MS=20000"},
        {"after the flush's rename, to the flushing thread", false, "QM_FSYNC_PROBE_HOLD_RENAME_MS=20000"},
        {"in the flush's fsync, to another thread", true, "QM_FSYNC_PROBE_HOLD_FSYNC_MS=300,1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("keys.sav", kOldSave);
        const std::string log = dir.str("probe.log");
        const qmtest::KeysRun run =
            qmtest::run_keys_program(dir, c.tcp,
                                     {qmtest::probe_preload(), "QM_FSYNC_PROBE_LOG=" + log,
                                      "QM_FSYNC_PROBE_HOLD_FILE=keys.sav", c.hold});
        EXPECT_TRUE(qmtest::wait_for([&] { return TempDir::read(log).find("hold-thread ") != std::string::npos; }))
            << TempDir::read(log);
        // The thread held in the flush, or the main thread, whose id is the
        // pid: the debug server's in a --tcp run.
        const std::string held = TempDir::read(log);
        const pid_t flushing = static_cast<pid_t>(std::stol(held.substr(held.find("hold-thread ") + 12)));
        ASSERT_EQ(::syscall(SYS_tgkill, run.pid, c.tcp ? run.pid : flushing, SIGSEGV), 0);
        EXPECT_EQ(qmtest::wait_end(run.pid), 1000 + SIGSEGV);
        const std::string err = TempDir::read(dir.str("err.txt"));
        EXPECT_EQ(err.find("battery save NOT written"), std::string::npos) << err;
        if (!c.tcp) {
            EXPECT_NE(err.find("[tarnwick:runtime] fatal signal: battery save written\n"), std::string::npos) << err;
        }
        const std::string save = TempDir::read(dir.str("keys.sav"));
        EXPECT_EQ(save.size(), kOldSave.size());
        EXPECT_NE(save, kOldSave) << "the newest save is on the disk";
        EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
        // The order of the renames and folder flushes, the holds left out.
        std::string notes;
        std::istringstream lines(TempDir::read(log));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("hold", 0) != 0) notes += line + "\n";
        }
        const std::string renamed = "rename " + fs::canonical(dir.path()).string() + "/keys.sav\n";
        ASSERT_NE(notes.find(renamed), std::string::npos) << notes;
        for (size_t at = notes.find(renamed); at != std::string::npos; at = notes.find(renamed, at + 1)) {
            EXPECT_EQ(notes.compare(at + renamed.size(), 13, "fsync-folder "), 0) << notes.substr(at, 400);
        }
    }
}

// The battery save written past the file size limit at the end of a run:
// the write fails with EFBIG (the program ignores SIGXFSZ, which would end
// it), the reason names the file, the partial temporary goes, the old save
// stays and the run says it failed.
TEST_F(DiskFaults, BatterySavePastTheFileSizeLimitFailsWithTheReason) {
    TempDir dir;
    dir.write("keys.sav", kOldSave);
    const pid_t pid = qmtest::start_keys_program(dir, {"--no-window", "--frames", "200"}, {}, kBelowTheSave);
    const int status = qmtest::wait_end(pid);
    const std::string err = TempDir::read(dir.str("err.txt"));
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(with_temp_numbers_put(err).find(
                  "[tarnwick:runtime] could not write save file keys.sav.tmp.<pid>.<n>: File too large\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(TempDir::read(dir.str("keys.sav")), kOldSave);
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
}

// A save state over the debug server past the limit: the client is told
// why, the old state file stays, the session goes on and, when the client
// quits, writes the battery save (which fits) and ends with status 0.
TEST_F(DiskFaults, StateSavePastTheFileSizeLimitIsRefusedAndTheSessionGoesOn) {
    TempDir dir;
    fs::create_directories(dir.path() / "states");
    dir.write("states/a.state", "the old state");
    // Room for the 32 KiB battery save, not for a state of the whole machine.
    qmtest::KeysRun run = qmtest::run_keys_program(dir, true, {}, 256 << 10);
    ASSERT_TRUE(run.client && run.client->connected());
    // A few frames first, so the battery save has changed.
    EXPECT_TRUE(qmtest::wait_for([&] {
        const std::string frame = qmtest::member(run.client->ask(R"({"cmd":"frame"})"), "frame");
        return !frame.empty() && std::stoull(frame) >= 2;
    }));
    EXPECT_EQ(run.client->ask(R"({"cmd":"savestate_save","path":"a.state"})"),
              R"j({"ok":false,"error":"snapshot: write failed: states/a.state (File too large)"})j");
    EXPECT_EQ(run.client->ask("ping"), R"({"ok":true,"who":"tarnwick_native"})");
    EXPECT_EQ(TempDir::read(dir.str("states/a.state")), "the old state");
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(run.client->ask(R"({"cmd":"quit"})"), R"({"ok":true,"bye":true})");
    EXPECT_EQ(qmtest::wait_end(run.pid), 0) << TempDir::read(dir.str("err.txt"));
    EXPECT_EQ(TempDir::read(dir.str("keys.sav")).size(), kOldSave.size());
}

// --dump-png and --dump-bmp past the limit (each picture is about 113 KiB):
// an old picture keeps every byte, a new one is not left behind empty, and
// the run fails naming each file and the reason.
TEST_F(DiskFaults, FrameDumpsPastTheFileSizeLimitKeepTheOldPicture) {
    TempDir dir;
    std::string old_png(4096, '\0');
    for (size_t i = 0; i < old_png.size(); ++i) old_png[i] = static_cast<char>(i * 31);
    dir.write("old.png", old_png);
    const pid_t pid = qmtest::start_keys_program(
        dir, {"--no-window", "--frames", "3", "--dump-png", "old.png", "--dump-bmp", "new.bmp"}, {}, 64 << 10);
    const int status = qmtest::wait_end(pid);
    const std::string err = TempDir::read(dir.str("err.txt"));
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find("[tarnwick:runtime] failed to write new.bmp (File too large)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[tarnwick:runtime] failed to write old.png (File too large)\n"), std::string::npos) << err;
    EXPECT_EQ(TempDir::read(dir.str("old.png")), old_png);
    EXPECT_FALSE(fs::exists(dir.path() / "new.bmp"));
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
}

// A quick-save slot written past the limit in the game window (Shift+F1;
// here the assist script's save1): the run goes on, says which file and
// why, and the slot keeps the state it had. On a virtual X server; skips
// without Xvfb.
TEST_F(DiskFaults, QuickSaveSlotPastTheFileSizeLimitKeepsTheOldState) {
    if (!qmtest::on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    qmtest::VirtualDisplay xvfb;
    const std::string display = xvfb.start("640x480x24", {"-nolisten", "tcp"});
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    TempDir dir;
    // The slot is named after the ROM: a copy here keeps it in this folder.
    dir.write("keys.gba", TempDir::read(qmtest::guest_file("keys_check.bin")));
    dir.write("sram.toml", "[save]\ntype = sram\n");
    dir.write("keys.state1", "the old state");
    const pid_t pid = qmtest::start_program_in(
        dir, qmtest::keys_program(),
        {"sram.toml", "--rom", "keys.gba", "--bios", qmtest::guest_file("bios.bin"), "--save", "keys.sav", "--window",
         "--frames", "120"},
        {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "TARNWICK_ASSIST_SCRIPT=30:save1"}, 256 << 10);
    const int status = qmtest::wait_end(pid, 30000);
    const std::string err = TempDir::read(dir.str("err.txt"));
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(TempDir::read(dir.str("out.txt")).find("assist_script_event pump=30 action=save1"), std::string::npos);
    EXPECT_NE(err.find("[tarnwick:runtime] savestate save (slot 1) failed: snapshot: write failed: keys.state1 "
                       "(File too large)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(TempDir::read(dir.str("keys.state1")), "the old state");
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(TempDir::read(dir.str("keys.sav")).size(), kOldSave.size());
}

// A flush that fails the same way at every attempt (a folder put at the
// save's name while the game runs) is retried at its cadence but printed
// once; when the folder goes the next attempt succeeds and says after how
// many failures. The final flush at the end of the run speaks for itself.
TEST_F(DiskFaults, ALastingFlushFailureIsPrintedOnceWithACount) {
    TempDir dir;
    dir.write("keys.sav", kOldSave);
    const qmtest::KeysRun run = qmtest::run_keys_program(dir, false);
    const std::string refused = "[tarnwick:runtime] battery save not written: keys.sav is not a regular file\n";
    // Once the game runs and flushes, the folder comes; then many attempts
    // at the 60-frame cadence (a headless run makes hundreds of frames a
    // second).
    EXPECT_TRUE(qmtest::wait_for(
        [&] { return TempDir::read(dir.str("out.txt")).find("save_flushed") != std::string::npos; }));
    fs::rename(dir.path() / "keys.sav", dir.path() / "keys.sav.away");
    fs::create_directories(dir.path() / "keys.sav");
    EXPECT_TRUE(qmtest::wait_for([&] { return TempDir::read(dir.str("err.txt")).find(refused) != std::string::npos; }))
        << TempDir::read(dir.str("err.txt"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(count_of(TempDir::read(dir.str("err.txt")), refused), 1u) << TempDir::read(dir.str("err.txt"));
    fs::remove(dir.path() / "keys.sav");
    EXPECT_TRUE(qmtest::wait_for([&] {
        return TempDir::read(dir.str("err.txt")).find("[tarnwick:runtime] battery save written after ") !=
               std::string::npos;
    })) << TempDir::read(dir.str("err.txt"));
    ::kill(run.pid, SIGTERM);
    EXPECT_EQ(qmtest::wait_end(run.pid), 128 + SIGTERM);
    const std::string err = TempDir::read(dir.str("err.txt"));
    EXPECT_EQ(count_of(err, refused), 1u) << err;
    const size_t at = err.find("[tarnwick:runtime] battery save written after ");
    ASSERT_NE(at, std::string::npos) << err;
    const unsigned long long failed = std::stoull(err.substr(at + 46));
    EXPECT_GE(failed, 2u) << err;
    EXPECT_NE(err.find(" failed attempts\n", at), std::string::npos) << err;
    EXPECT_NE(TempDir::read(dir.str("keys.sav")), kOldSave);
}

// Every replacement of the battery save (the periodic flushes, the one at
// the end, and the one a crash makes) is followed by a flush of its folder:
// until the folder is on the disk, a power loss can undo the rename. Seen
// through a library preloaded into the program that notes each rename and
// each folder flush in order.
TEST_F(DiskFaults, EveryRenameIsFollowedByAFlushOfItsFolder) {
    for (const bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "a crash" : "a run to its end");
        TempDir dir;
        const std::string log = dir.str("probe.log");
        const std::vector<std::string> env = {qmtest::probe_preload(), "QM_FSYNC_PROBE_LOG=" + log};
        if (crash) {
            const SignalRun run = signal_after_first_flush(dir, SIGSEGV, false, 0, env);
            EXPECT_EQ(run.status, 1000 + SIGSEGV);
            EXPECT_NE(run.err.find("fatal signal: battery save written"), std::string::npos) << run.err;
        } else {
            const pid_t pid = qmtest::start_keys_program(dir, {"--no-window", "--frames", "200"}, env);
            EXPECT_EQ(qmtest::wait_end(pid), 0) << TempDir::read(dir.str("err.txt"));
        }
        const std::string folder = fs::canonical(dir.path()).string();
        const std::string renamed = "rename " + folder + "/keys.sav\n";
        const std::string flushed = "fsync-folder " + folder + "\n";
        const std::string notes = TempDir::read(log);
        ASSERT_GE(count_of(notes, renamed), crash ? 2u : 1u) << notes;
        for (size_t at = notes.find(renamed); at != std::string::npos; at = notes.find(renamed, at + 1)) {
            // The next note after each rename is the flush of its folder.
            EXPECT_EQ(notes.compare(at + renamed.size(), flushed.size(), flushed), 0)
                << notes.substr(at, 400);
        }
    }
}

// Three sessions on one battery save at once, each flushing it every 60
// frames, one of them killed in the middle: a reader finds the save whole at
// every look, never empty or short; the sessions that run to their end say
// every flush succeeded and end with status 0; the save holds one session's
// complete image, and what the killed one left goes with the next start.
TEST_F(DiskFaults, SessionsAtOnceOnOneSaveNeverLeaveItEmpty) {
    TempDir dir;
    const std::string save = dir.str("keys.sav");
    dir.write("keys.sav", kOldSave);
    constexpr int kSessions = 3;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::unique_ptr<TempDir>> folders;
        std::vector<pid_t> sessions;
        for (int n = 0; n < kSessions; ++n) {
            folders.push_back(std::make_unique<TempDir>());
            TempDir& own = *folders.back();
            own.write("sram.toml", "[save]\ntype = sram\n");
            sessions.push_back(qmtest::start_program_in(
                own, qmtest::keys_program(),
                {"sram.toml", "--rom", qmtest::guest_file("keys_check.bin"), "--bios", qmtest::guest_file("bios.bin"),
                 "--save", save, "--no-window", "--frames", "12000"}));
        }
        // The last one is killed once all have flushed a few times.
        auto flushes = [&](int n) { return count_of(TempDir::read(folders[n]->str("out.txt")), "save_flushed"); };
        int looks = 0, wrong = 0;
        size_t smallest = kOldSave.size();
        bool killed = false;
        std::vector<int> status(kSessions, -1);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int running = kSessions; running > 0 && std::chrono::steady_clock::now() < give_up;) {
            const std::string seen = TempDir::read(save);
            ++looks;
            if (seen.size() != kOldSave.size()) {
                ++wrong;
                smallest = std::min(smallest, seen.size());
            }
            if (!killed && flushes(0) >= 5 && flushes(1) >= 5 && flushes(2) >= 5) {
                ::kill(sessions.back(), SIGKILL);
                killed = true;
            }
            for (int n = 0; n < kSessions; ++n) {
                int st = 0;
                if (status[n] == -1 && waitpid(sessions[n], &st, WNOHANG) == sessions[n]) {
                    status[n] = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
                    --running;
                }
            }
        }
        for (int n = 0; n < kSessions; ++n)
            if (status[n] == -1) status[n] = qmtest::wait_end(sessions[n], 1);
        EXPECT_TRUE(killed);
        EXPECT_EQ(wrong, 0) << "of " << looks << " looks; the smallest save seen: " << smallest << " bytes";
        for (int n = 0; n + 1 < kSessions; ++n) {
            const std::string err = TempDir::read(folders[n]->str("err.txt"));
            EXPECT_EQ(status[n], 0) << err;
            for (const char* says : {"could not", "rename failed", "not written", "in the way"})
                EXPECT_EQ(err.find(says), std::string::npos) << says << " in: " << err;
        }
        EXPECT_EQ(status.back(), 1000 + SIGKILL);
        const std::string last = TempDir::read(save);
        EXPECT_EQ(last.size(), kOldSave.size());
        EXPECT_NE(last, kOldSave);
    }
    // A start after them sweeps what the killed sessions left.
    TempDir next;
    next.write("sram.toml", "[save]\ntype = sram\n");
    const pid_t pid = qmtest::start_program_in(next, qmtest::keys_program(),
                                               {"sram.toml", "--rom", qmtest::guest_file("keys_check.bin"), "--bios",
                                                qmtest::guest_file("bios.bin"), "--save", save, "--no-window",
                                                "--frames", "1"});
    EXPECT_EQ(qmtest::wait_end(pid), 0) << TempDir::read(next.str("err.txt"));
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
}

}  // namespace
