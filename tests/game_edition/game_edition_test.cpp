// The game edition built the way a player builds it: `scripts/run.sh --rom
// ROM --bios BIOS` on a copy of this source tree, with an 8 MiB image in the
// shape the manifest expects of the game's ROM and a stand-in BIOS (the
// translation tests' synthetic BIOS, accepted through the tests' identity
// option). The script checks both files, translates every manifest row,
// builds the game edition in the copy's build-game/ and starts it headless.
// The tests share that one build folder and run in order.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/virtual_display.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a program in `cwd` with extra environment entries; both streams are
// kept apart. With a marker, the program is asked to end (SIGTERM) once its
// standard output holds the marker, or after a minute without it.
Outcome run(const std::vector<std::string>& argv, const fs::path& cwd, const std::vector<std::string>& env = {},
            const std::string& marker = "") {
    const fs::path out = cwd / "stdout.txt", err = cwd / "stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (!marker.empty()) {
        for (int tick = 0; tick < 600 && waitpid(pid, &status, WNOHANG) == 0; ++tick) {
            if (read_text(out).find(marker) != std::string::npos) {
                kill(pid, SIGTERM);
                break;
            }
            usleep(100 * 1000);
        }
        if (waitpid(pid, &status, WNOHANG) == 0) {
            for (int tick = 0; tick < 100 && waitpid(pid, &status, WNOHANG) == 0; ++tick) usleep(100 * 1000);
            if (kill(pid, 0) == 0) kill(pid, SIGKILL);
        }
    }
    waitpid(pid, &status, 0);
    Outcome r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_text(out);
    r.err = read_text(err);
    return r;
}

long long number_after(const std::string& text, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(key + "=([0-9]+)"))) return -1;
    return std::stoll(m[1].str());
}

size_t lines_in(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

class GameEdition : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        work_ = fs::path(QM_GAME_EDITION_WORK);
        if (!fs::exists(QM_STAND_IN_BIOS_SOURCE)) {
            skip_ = "the synthetic BIOS was not built (no arm-none-eabi tools)";
            return;
        }
        // The source tree as a player has it: everything but build folders
        // and what earlier builds translated. tar keeps the files' times, so
        // a copy over an earlier one leaves its build up to date.
        src_ = work_ / "src";
        fs::create_directories(src_);
        const std::string copy = "tar -C '" + std::string(QM_SOURCE_DIR) +
                                 "' --anchored --exclude=./.git --exclude='./build*' --exclude=./generated/bios "
                                 "--exclude=./generated/game --exclude=./recomp_cache -cf - . | tar -C '" +
                                 src_.string() + "' -xf -";
        if (std::system(copy.c_str()) != 0) {
            skip_ = "could not copy the source tree";
            return;
        }
        files_ = work_ / "files";
        fs::create_directories(files_);
        const Outcome made = run({QM_SHAPED_ROM, "--manifest", src_.string() + "/manifest", "--out",
                              (files_ / "quillmoor.gba").string(), "--bios", QM_STAND_IN_BIOS_SOURCE,
                              "--bios-out", (files_ / "gba_bios.bin").string()},
                             files_);
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(made.out, m, std::regex("identity (sha1:[0-9a-f]{40}:crc32:[0-9A-F]+)")))
            << made.out;
        identity_ = "QM_TEST_BIOS_IDENTITY=" + m[1].str();
        program_ = src_ / "build-game" / "src" / "session" / "quillmoor";
    }

    void SetUp() override {
        if (!skip_.empty()) GTEST_SKIP() << skip_;
        cwd_ = work_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(cwd_);
        fs::create_directories(cwd_);
    }

    // The script builds a whole program with every core: at a low priority,
    // so that the rest of the suite running beside it keeps its pace.
    Outcome run_script(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        std::vector<std::string> argv = {"/usr/bin/nice", "-n", "15", src_.string() + "/scripts/run.sh"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> e = env;
        e.push_back(identity_);
        return run(argv, cwd_, e);
    }
    std::vector<std::string> game_files() const {
        return {"--rom", (files_ / "quillmoor.gba").string(), "--bios", (files_ / "gba_bios.bin").string()};
    }

    static inline fs::path work_, src_, files_, program_;
    static inline std::string identity_, skip_;
    fs::path cwd_;
};

// The first run: both files checked, all rows translated and compiled into
// the game edition, which accepts the image and runs it on the translated
// BIOS and game code.
TEST_F(GameEdition, BuildsFromThePlayersFilesAndRunsTheirTranslation) {
    std::vector<std::string> args = game_files();
    for (const char* a : {"--no-window", "--frames", "120"}) args.push_back(a);
    const Outcome r = run_script(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* line : {"run.sh: [1/4] checking your files", "checks passed",
                             "run.sh: [2/4] translating and compiling the game", "run.sh: [4/4] starting the game",
                             "bios_code=recompiled (818 native fragments)", "cpu_backend=static-recompiled"}) {
        EXPECT_NE((r.out + r.err).find(line), std::string::npos) << line << "\n" << r.out << r.err;
    }
    EXPECT_NE(r.out.find("title=\"SHAPED IMAGE\" code=AQME"), std::string::npos) << r.out;
    EXPECT_EQ(number_after(r.out, "ppu_frames"), 120) << r.out;
    EXPECT_EQ(r.err.find("Aborted"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("SELF-HEAL"), std::string::npos) << r.err;

    // The guest code ran as translated fragments: no pc of the run took the
    // interpreter bridge, and the host loop came back to its top a handful of
    // times, where the same run interpreted from its first instruction on
    // takes a step per instruction.
    EXPECT_NE(r.out.find("self_heal_coverage=FULLY_STATIC dispatch_misses=0 interpreted_insns=0"),
              std::string::npos)
        << r.out;
    const long long native_steps = number_after(r.out, "steps");
    const Outcome forced = run({program_.string(), "--rom", game_files()[1], "--bios", game_files()[3],
                                "--no-window", "--frames", "120"},
                               cwd_, {"TARNWICK_FORCE_INTERP=1"});
    ASSERT_EQ(forced.status, 0) << forced.out << forced.err;
    EXPECT_EQ(number_after(forced.out, "ppu_frames"), 120) << forced.out;
    EXPECT_GT(number_after(forced.out, "steps"), 1000 * (native_steps + 1)) << r.out << forced.out;

    // The build's program remembers the files it accepted.
    const fs::path beside = program_.parent_path();
    EXPECT_EQ(read_text(beside / "rom.cfg"), game_files()[1] + "\n");
    EXPECT_EQ(read_text(beside / "bios.cfg"), game_files()[3] + "\n");
}

// In its window the game runs as translated code too: the window presents
// each frame from inside the guest's own call stack and resumes it only where
// the headless loop would, so no pc takes the interpreter bridge.
TEST_F(GameEdition, TheGameRunsAsTranslatedCodeInItsWindowToo) {
    if (!qmtest::on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed: the window is not tried";
    ASSERT_TRUE(fs::exists(program_)) << "the first test builds the program";
    qmtest::VirtualDisplay display;
    const std::string name = display.start("1280x1024x24");
    ASSERT_FALSE(name.empty()) << "Xvfb did not start";
    const Outcome r = run({program_.string(), "--rom", game_files()[1], "--bios", game_files()[3], "--window",
                           "--frames", "120"},
                          cwd_, {"DISPLAY=" + name, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("present-in-place ON"), std::string::npos) << r.err;
    EXPECT_EQ(number_after(r.out, "ppu_frames"), 120) << r.out;
    EXPECT_EQ(number_after(r.out, "frames_presented"), 120) << r.out;
    EXPECT_NE(r.out.find("self_heal_coverage=FULLY_STATIC dispatch_misses=0 interpreted_insns=0"),
              std::string::npos)
        << r.out << r.err;
}

TEST_F(GameEdition, ASecondRunWithTheSameFilesRebuildsNothing) {
    struct stat before {};
    ASSERT_EQ(stat(program_.c_str(), &before), 0) << "the first test builds the program";
    std::vector<std::string> args = game_files();
    for (const char* a : {"--no-window", "--frames", "2"}) args.push_back(a);
    const Outcome r = run_script(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("ninja: no work to do."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Recompiling"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Linking"), std::string::npos) << r.out;
    EXPECT_EQ(number_after(r.out, "ppu_frames"), 2) << r.out;
    struct stat after {};
    ASSERT_EQ(stat(program_.c_str(), &after), 0);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

// A later plain start of the built program opens the launcher with the
// files it remembered: the ROM and the BIOS are taken, so PLAY starts the
// game in its window.
TEST_F(GameEdition, APlainStartOpensTheLauncherReadyToPlayTheRememberedFiles) {
    if (!qmtest::on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    qmtest::VirtualDisplay display;
    const std::string name = display.start("1280x1024x24");
    ASSERT_FALSE(name.empty()) << "Xvfb did not start";
    const fs::path shots = program_.parent_path() / "screenshots";
    fs::remove_all(shots);
    const Outcome r = run({program_.string()}, cwd_,
                          {"DISPLAY=" + name, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "ZUD_TEST_HIDDEN=1",
                           "TARNWICK_NO_LAUNCHER=", "ZUD_SCRIPT=wait:3;shot:launcher.png;click:971,818;wait:600"},
                          "host_window: open");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("[dbg] shot -> screenshots/launcher.png"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("host_window: open"), std::string::npos) << "PLAY did not start the game\n"
                                                                  << r.out << r.err;
    EXPECT_EQ(read_text(program_.parent_path() / "rom.cfg"), game_files()[1] + "\n");
}

// The program takes the image its fragments were made from and no other.
TEST_F(GameEdition, TheProgramRefusesAnyOtherImage) {
    std::string other = read_text(files_ / "quillmoor.gba");
    ASSERT_EQ(other.size(), 8u * 1024 * 1024);
    other[0x7FFFFF] ^= 0x5A;  // still in the manifest's shape: only the digest differs
    std::ofstream(cwd_ / "other.gba", std::ios::binary) << other;
    const Outcome r = run({program_.string(), "--rom", (cwd_ / "other.gba").string(), "--bios", game_files()[3],
                       "--no-window", "--frames", "2"},
                      cwd_);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("ROM SHA-1 mismatch: got [0-9a-f]{40},? expected [0-9a-f]{40}")))
        << r.err;
    EXPECT_EQ(read_text(program_.parent_path() / "rom.cfg"), game_files()[1] + "\n") << "a refused file is not kept";
}

// A wrong file ends the script with one line naming what was expected and
// what was found, before any build folder is made.
TEST_F(GameEdition, WrongFilesStopTheScriptBeforeAnythingIsBuilt) {
    const fs::path game_build = cwd_ / "never-built";
    std::ofstream(cwd_ / "small.gba", std::ios::binary) << std::string(4096, '\0');
    std::ofstream(cwd_ / "zeros.bin", std::ios::binary) << std::string(16384, '\0');
    fs::create_directories(cwd_ / "folder.gba");
    const std::string rom = game_files()[1], bios = game_files()[3];
    struct Case {
        std::vector<std::string> args;
        std::string expect;
    };
    const std::vector<Case> cases = {
        {{"--rom", rom, "--bios", (cwd_ / "zeros.bin").string()},
         "BIOS " + (cwd_ / "zeros.bin").string() + ": expected the stand-in BIOS"},
        {{"--rom", (cwd_ / "small.gba").string(), "--bios", bios},
         ": expected the 8 MiB Quillmoor ROM dump (game code AQME) (8388608 bytes), found 4096 bytes"},
        {{"--rom", (cwd_ / "folder.gba").string(), "--bios", bios}, ", found a folder"},
        {{"--rom", (cwd_ / "missing.gba").string(), "--bios", bios}, ", found no such file"},
        {{"--rom", rom, "--bios", (cwd_ / "missing.bin").string()}, ", found no such file"},
        {{"--rom", rom}, "--rom needs --bios too"},
    };
    for (const Case& c : cases) {
        const Outcome r = run_script(c.args, {"QM_GAME_BUILD_DIR=" + game_build.string()});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_EQ(lines_in(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(c.expect), std::string::npos) << c.expect << "\n" << r.err;
        EXPECT_FALSE(fs::exists(game_build)) << r.out << r.err;
    }
    // The retail BIOS is asked for when no stand-in is named.
    const Outcome retail = run({src_.string() + "/scripts/run.sh", "--rom", rom, "--bios", bios}, cwd_,
                           {"QM_GAME_BUILD_DIR=" + game_build.string()});
    EXPECT_EQ(retail.status, 1);
    EXPECT_NE(retail.err.find("expected the retail GBA BIOS (SHA-1 300c20df6731a33952ded8c436f7f186d25d3492)"),
              std::string::npos)
        << retail.err;
    EXPECT_FALSE(fs::exists(game_build));
}

// An 8 MiB file that is not the game: the recompiler's checks name what
// they expected, and nothing is translated.
TEST_F(GameEdition, AnImageOfAnotherGameIsRefusedByTheChecks) {
    std::string other = read_text(files_ / "quillmoor.gba");
    std::memcpy(&other[0xAC], "BPEE", 4);
    std::ofstream(cwd_ / "another.gba", std::ios::binary) << other;
    const fs::path generated = src_ / "generated" / "game" / "boot.c";
    const auto stamp = fs::last_write_time(generated);
    const Outcome r = run_script({"--rom", (cwd_ / "another.gba").string(), "--bios", game_files()[3]});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("ROM: expected the game code \"AQME\" at header offset 0xAC, found \"BPEE\""),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("nothing was translated"), std::string::npos) << r.err;
    EXPECT_EQ(fs::last_write_time(generated), stamp);
}

}  // namespace
