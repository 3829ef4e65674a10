// The game's battery save on disk while the game plays. The save-once program
// writes its save at its 30th frame and then plays on inside one entry into
// the guest, as a game presenting its frames in place does: in every kind of
// session the new image must reach the disk while the game goes on, so a
// SIGKILL (a power loss, a forced quit) loses nothing the game had saved.
// And a save that a rename cannot replace (a save file that is a mount point
// of its own): its image is written into it in place, a kill in the middle
// of that leaves the next start playing from the whole new image, and the
// next start plays on from the progress.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fsync_probe.h"
#include "keys_program.h"
#include "support/virtual_display.h"

namespace {

namespace fs = std::filesystem;
using qmtest::TempDir;

constexpr size_t kSramBytes = 32768;
// An old save of another fill: the program's image differs from it.
const std::string kOldSave(kSramBytes, '\x5A');
// The generation byte of the program's image (see save_once.s).
constexpr size_t kGeneration = 0x101;

std::vector<std::string> save_once_args(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {
        "sram.toml", "--rom",   qmtest::guest_file("save_once.bin"), "--bios", qmtest::guest_file("bios.bin"),
        "--save",    "game.sav"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

std::string save_once_program() {
    return qmtest::test_program("qm_edition_save_once");
}

pid_t start_save_once(const TempDir& dir, const std::vector<std::string>& extra,
                      const std::vector<std::string>& env = {}) {
    dir.write("sram.toml", "[save]\ntype = sram\n");
    return qmtest::start_program_in(dir, save_once_program(), save_once_args(extra), env);
}

std::string saved(const TempDir& dir) {
    return TempDir::read(dir.str("game.sav"));
}

// A save image in a line: its size, the program's mark and generation, and
// whether it is the old fill.
std::string described(const std::string& image) {
    if (image == kOldSave) return "the old save";
    if (image.size() != kSramBytes) return std::to_string(image.size()) + " bytes";
    return "mark " + std::to_string(static_cast<uint8_t>(image[0x100])) + ", generation " +
           std::to_string(static_cast<uint8_t>(image[kGeneration]));
}

// What a clean exit leaves from the old save: the first generation.
const std::string& image_of_a_clean_exit() {
    static const std::string image = [] {
        TempDir dir;
        dir.write("game.sav", kOldSave);
        const pid_t pid = start_save_once(dir, {"--no-window", "--frames", "120"});
        EXPECT_EQ(qmtest::wait_end(pid, 30000), 0) << TempDir::read(dir.str("err.txt"));
        return saved(dir);
    }();
    return image;
}

bool still_running(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

// What stands beside the save in dir: its temporaries and kept images.
std::vector<std::string> leftovers(const TempDir& dir, const std::string& save = "game.sav") {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        if (name.rfind(save, 0) == 0 && name != save) found.push_back(name);
    }
    return found;
}

struct SessionKind {
    const char* name;
    std::vector<std::string> args;  // "PORT" stands for a free port
    std::vector<std::string> env;
    bool window = false;
    bool debug_server = false;  // --tcp: a client sets the core running
};

void PrintTo(const SessionKind& kind, std::ostream* os) {
    *os << kind.name;
}

class EveryKindOfSession : public ::testing::TestWithParam<SessionKind> {};

// Once the game has written its save, the image is on disk while the game
// goes on, and a SIGKILL then leaves the image a clean exit writes.
TEST_P(EveryKindOfSession, TheSaveReachesTheDiskWhileTheGamePlays) {
    const SessionKind& kind = GetParam();
    qmtest::VirtualDisplay xvfb;
    std::string display;
    if (kind.window) {
        if (!qmtest::on_path("Xvfb"))
            GTEST_SKIP() << "Xvfb is not installed: no virtual display for the window";
        display = xvfb.start("640x480x24", {"-nolisten", "tcp"});
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    }
    const std::string& image = image_of_a_clean_exit();
    ASSERT_EQ(image.size(), kSramBytes);
    ASSERT_EQ(static_cast<uint8_t>(image[kGeneration]), 1);
    TempDir dir;
    dir.write("game.sav", kOldSave);
    const int port = qmtest::free_port();
    std::vector<std::string> args = kind.args;
    for (std::string& a : args) {
        if (a == "PORT") a = std::to_string(port);
    }
    std::vector<std::string> env = kind.env;
    if (kind.window) {
        env.push_back("DISPLAY=" + display);
        env.push_back("SDL_AUDIODRIVER=dummy");
    }
    const pid_t pid = start_save_once(dir, args, env);
    std::unique_ptr<qmtest::DebugClient> client;
    if (kind.debug_server) {
        ASSERT_TRUE(qmtest::wait_for([&] {
            return TempDir::read(dir.str("out.txt")).find("listening") != std::string::npos;
        })) << TempDir::read(dir.str("err.txt"));
        client = std::make_unique<qmtest::DebugClient>(port);
        EXPECT_EQ(client->ask(R"({"cmd":"continue"})"), R"({"ok":true,"run":"running"})");
    }
    const bool on_disk = qmtest::wait_for([&] { return saved(dir) == image; }, 20000);
    EXPECT_TRUE(on_disk) << "the save on disk: " << described(saved(dir)) << "\n"
                         << TempDir::read(dir.str("err.txt"));
    ASSERT_TRUE(still_running(pid)) << "the game did not go on: " << TempDir::read(dir.str("err.txt"));
    ::kill(pid, SIGKILL);
    EXPECT_EQ(qmtest::wait_end(pid), 1000 + SIGKILL);
    EXPECT_TRUE(saved(dir) == image) << described(saved(dir));
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
    if (kind.window) {
        EXPECT_NE(TempDir::read(dir.str("out.txt")).find("host_window: renderer="), std::string::npos)
            << "no window opened";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EveryKindOfSession,
    ::testing::Values(
        SessionKind{"headless_with_a_frame_limit", {"--no-window", "--frames", "100000000"}, {}},
        SessionKind{"headless_without_a_frame_limit", {"--no-window", "--steps", "2000000000"}, {}},
        SessionKind{"headless_present_in_place_off",
                    {"--no-window", "--frames", "100000000"},
                    {"TARNWICK_PRESENT_IN_PLACE=0"}},
        SessionKind{"debug_server", {"--tcp", "PORT"}, {}, false, true},
        SessionKind{"window", {"--window"}, {}, true},
        SessionKind{"window_present_in_place_off", {"--window"}, {"TARNWICK_PRESENT_IN_PLACE=0"}, true},
        SessionKind{"window_with_the_observe_server", {"--window", "--tcp-observe", "PORT"}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A start where game.sav is a mount point of its own: a rename over it and
// its removal fail with EBUSY. Made in a mount namespace of its own, so the
// mount ends with the process.
// With read_only, the mount lets nothing write the save either.
pid_t start_on_a_mounted_save(const TempDir& dir, const std::vector<std::string>& extra, bool read_only = false) {
    dir.write("sram.toml", "[save]\ntype = sram\n");
    const std::string program = qmtest::place_program(save_once_program(), dir.path());
    const std::string mount = read_only ? "mount --bind game.sav game.sav && mount -o remount,ro,bind game.sav"
                                        : "mount --bind game.sav game.sav";
    const std::string script = mount + " || exit 90; exec \"$0\" \"$@\"";
    std::vector<std::string> args = {"--mount", "--propagation", "private", "sh", "-c", script, program};
    for (const std::string& a : save_once_args(extra)) args.push_back(a);
    return qmtest::start_program_in(dir, "/usr/bin/unshare", args);
}

// Whether this machine lets the suite make a mount namespace and a bind
// mount in it (as root, say); the reason when it does not.
std::string mount_namespace_refused() {
    if (access("/usr/bin/unshare", X_OK) != 0) return "unshare is not installed";
    TempDir dir;
    dir.write("probe", "");
    const std::string command = "cd '" + dir.str() +
                                "' && unshare --mount --propagation private sh -c 'mount --bind probe probe' "
                                ">/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return "this machine does not let the suite make a mount namespace";
    return "";
}

// The two ways to a save a rename cannot replace: a real bind mount where
// the suite may make one, and the probe's busy file everywhere.
struct RenameRefusal {
    const char* name;
    bool mount;
};

void PrintTo(const RenameRefusal& refusal, std::ostream* os) {
    *os << refusal.name;
}

class BusySave : public ::testing::TestWithParam<RenameRefusal> {
protected:
    pid_t start(const TempDir& dir, const std::vector<std::string>& extra,
                const std::vector<std::string>& env = {}) {
        if (GetParam().mount) return start_on_a_mounted_save(dir, extra);
        std::vector<std::string> all = {qmtest::probe_preload(), "QM_FSYNC_PROBE_BUSY_FILE=game.sav",
                                        "QM_FSYNC_PROBE_LOG=" + dir.str("probe.log")};
        all.insert(all.end(), env.begin(), env.end());
        return start_save_once(dir, extra, all);
    }
    void SetUp() override {
        if (GetParam().mount) {
            const std::string refused = mount_namespace_refused();
            if (!refused.empty()) GTEST_SKIP() << refused;
        }
    }
};

// The flush writes the image into the save in place, says so once, and the
// next start plays on from it.
TEST_P(BusySave, TheImageIsWrittenInPlaceAndTheNextStartPlaysFromIt) {
    TempDir dir;
    dir.write("game.sav", kOldSave);
    const std::string image = image_of_a_clean_exit();
    const std::string said =
        "[tarnwick:runtime] the battery save game.sav cannot be replaced by a rename (Device or resource "
        "busy); it "
        "is written in place, its new image kept in game.sav.new until it is on disk\n";
    pid_t pid = start(dir, {"--no-window", "--frames", "100000000"});
    // The flush says its line once it is done: the save written, its kept
    // image gone.
    EXPECT_TRUE(qmtest::wait_for(
        [&] { return saved(dir) == image && TempDir::read(dir.str("err.txt")).find(said) != std::string::npos; },
        20000))
        << described(saved(dir)) << "\n"
        << TempDir::read(dir.str("err.txt"));
    ASSERT_TRUE(still_running(pid));
    ::kill(pid, SIGKILL);
    EXPECT_EQ(qmtest::wait_end(pid), 1000 + SIGKILL);
    EXPECT_TRUE(saved(dir) == image) << described(saved(dir));
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{})
        << "the kept image stays only until the save holds it";
    const std::string err = TempDir::read(dir.str("err.txt"));
    EXPECT_NE(err.find(said), std::string::npos) << err;
    EXPECT_EQ(err.find("save rename failed"), std::string::npos) << err;

    // The next start, on the same kind of save, plays on from that image:
    // its own save is the next generation, written by the final flush too.
    pid = start(dir, {"--no-window", "--frames", "120"});
    EXPECT_EQ(qmtest::wait_end(pid, 30000), 0) << TempDir::read(dir.str("err.txt"));
    const std::string next = saved(dir);
    ASSERT_EQ(next.size(), kSramBytes);
    EXPECT_EQ(static_cast<uint8_t>(next[kGeneration]), 2) << "the next start did not play from the progress";
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Refusals, BusySave,
                         ::testing::Values(RenameRefusal{"busy_file", false},
                                           RenameRefusal{"bind_mount", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A kill in the middle of a write in place (held here just before its
// fsync, the save's bytes perhaps torn on the disk): the whole new image
// stands in game.sav.new, and the next start takes it, puts it in place and
// plays on from it. Here the save is torn on purpose before that start.
TEST(BusySaveKilled, AKillDuringTheWriteInPlaceLeavesTheWholeImageForTheNextStart) {
    TempDir dir;
    dir.write("game.sav", kOldSave);
    const std::string image = image_of_a_clean_exit();
    const std::string log = dir.str("probe.log");
    const pid_t pid = start_save_once(
        dir, {"--no-window", "--frames", "100000000"},
        {qmtest::probe_preload(), "QM_FSYNC_PROBE_BUSY_FILE=game.sav", "QM_FSYNC_PROBE_LOG=" + log,
         "QM_FSYNC_PROBE_HOLD_FILE=game.sav", "QM_FSYNC_PROBE_HOLD_FILE_FSYNC_MS=30000"});
    ASSERT_TRUE(qmtest::wait_for(
        [&] { return TempDir::read(log).find("hold fsync-file") != std::string::npos; }, 20000))
        << TempDir::read(dir.str("err.txt"));
    ::kill(pid, SIGKILL);
    EXPECT_EQ(qmtest::wait_end(pid), 1000 + SIGKILL);
    EXPECT_TRUE(TempDir::read(dir.str("game.sav.new")) == image)
        << "the whole image waits beside the save: " << described(TempDir::read(dir.str("game.sav.new")));
    // What a power loss in the middle of the write can leave.
    dir.write("game.sav", image.substr(0, 64) + kOldSave.substr(64));

    const pid_t next = start_save_once(dir, {"--no-window", "--frames", "120"});
    EXPECT_EQ(qmtest::wait_end(next, 30000), 0) << TempDir::read(dir.str("err.txt"));
    const std::string err = TempDir::read(dir.str("err.txt"));
    EXPECT_NE(
        err.find("[tarnwick:runtime] battery save: game.sav.new holds its newest image, which never reached "
                 "the save; the save holds it now\n"),
        std::string::npos)
        << err;
    const std::string played = saved(dir);
    ASSERT_EQ(played.size(), kSramBytes);
    EXPECT_EQ(static_cast<uint8_t>(played[kGeneration]), 2)
        << "the next start did not play from the whole image";
    EXPECT_TRUE(played.substr(0, 0x100) == image.substr(0, 0x100));
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// A save that can be neither replaced nor written (a read-only mount of its
// own): the new image is kept whole in game.sav.new and said so, and the
// next start, where the save can be written again, puts it in place and
// plays on from it.
TEST(ReadOnlySave, TheKeptImageIsTheNextStartsProgress) {
    const std::string refused = mount_namespace_refused();
    if (!refused.empty()) GTEST_SKIP() << refused;
    TempDir dir;
    dir.write("game.sav", kOldSave);
    const std::string image = image_of_a_clean_exit();
    const std::string said =
        "[tarnwick:runtime] save rename failed: Device or resource busy; writing it in place failed too: "
        "Read-only file system (the new image is kept in game.sav.new)\n";
    const pid_t pid = start_on_a_mounted_save(dir, {"--no-window", "--frames", "100000000"}, true);
    // The line comes once the flush is over.
    EXPECT_TRUE(qmtest::wait_for(
        [&] {
            return TempDir::read(dir.str("game.sav.new")) == image &&
                   TempDir::read(dir.str("err.txt")).find(said) != std::string::npos;
        },
        20000))
        << TempDir::read(dir.str("err.txt"));
    ASSERT_TRUE(still_running(pid)) << TempDir::read(dir.str("err.txt"));
    ::kill(pid, SIGKILL);
    EXPECT_EQ(qmtest::wait_end(pid), 1000 + SIGKILL);
    const std::string err = TempDir::read(dir.str("err.txt"));
    EXPECT_NE(err.find(said), std::string::npos) << err;
    EXPECT_TRUE(saved(dir) == kOldSave) << described(saved(dir));

    const pid_t next = start_save_once(dir, {"--no-window", "--frames", "120"});
    EXPECT_EQ(qmtest::wait_end(next, 30000), 0) << TempDir::read(dir.str("err.txt"));
    EXPECT_NE(TempDir::read(dir.str("err.txt"))
                  .find("[tarnwick:runtime] battery save: game.sav.new holds its newest image, which never reached "
                        "the save; the save holds it now\n"),
              std::string::npos)
        << TempDir::read(dir.str("err.txt"));
    const std::string played = saved(dir);
    ASSERT_EQ(played.size(), kSramBytes);
    EXPECT_EQ(static_cast<uint8_t>(played[kGeneration]), 2) << "the next start did not play from the kept image";
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// A crash while the save cannot be replaced by a rename: the fatal-signal
// handler writes the chip in place too. The key check program writes its
// save every frame, so the chip is changed when the signal comes (but in
// about one run in a hundred, which finds it just flushed and rightly
// writes nothing: such a run is made again).
TEST(BusySaveCrash, AFatalSignalWritesTheSaveInPlace) {
    std::string err;
    int status = 0;
    TempDir dir;
    for (int attempt = 0; attempt < 5; ++attempt) {
        dir.write("keys.sav", kOldSave);
        fs::remove(dir.path() / "out.txt");
        const qmtest::KeysRun run =
            qmtest::run_keys_program(dir, false, {qmtest::probe_preload(), "QM_FSYNC_PROBE_BUSY_FILE=keys.sav"});
        EXPECT_TRUE(qmtest::wait_for(
            [&] { return TempDir::read(dir.str("out.txt")).find("save_flushed") != std::string::npos; }))
            << TempDir::read(dir.str("err.txt"));
        ::kill(run.pid, SIGSEGV);
        status = qmtest::wait_end(run.pid);
        err = TempDir::read(dir.str("err.txt"));
        if (err.find("[tarnwick:runtime] fatal signal: battery save ") != std::string::npos) break;
    }
    EXPECT_EQ(status, 1000 + SIGSEGV);
    EXPECT_NE(err.find("[tarnwick:runtime] fatal signal: battery save written\n"), std::string::npos) << err;
    const std::string save = TempDir::read(dir.str("keys.sav"));
    ASSERT_EQ(save.size(), kSramBytes);
    EXPECT_EQ(static_cast<uint8_t>(save[1]), 0xA5) << "the key check program's mark";
    EXPECT_EQ(leftovers(dir, "keys.sav"), std::vector<std::string>{});
}

}  // namespace
