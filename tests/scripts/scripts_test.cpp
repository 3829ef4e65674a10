// The scripts of the repository as a user starts them. Their argument checks
// run from the source tree itself: each refusal comes before anything is
// installed or built. The build lock runs on a copy of the scripts in a
// scratch tree, with stand-ins for cmake, ctest, the package check and the
// program, so two scripts can be caught in the middle of their builds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/program_copy.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using qmtest::TempDir;

// A script started with both streams in files of dir and extra environment
// entries (PATH first, when given, so the stand-ins are found first).
struct Script {
    pid_t pid = -1;
    std::string out, err;

    Script(const std::vector<std::string>& argv, const TempDir& dir, const std::string& tag,
           const std::vector<std::string>& env) {
        out = dir.str(tag + ".out");
        err = dir.str(tag + ".err");
        pid = fork();
        if (pid != 0) return;
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
        // Not the lock of a test.sh that may be running this test.
        unsetenv("QM_BUILD_LOCK_HELD");
        unsetenv("QM_BUILD_DIR");
        unsetenv("QM_GAME_BUILD_DIR");
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    ~Script() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // The exit status once the script has ended (within a minute), else -1.
    int wait_end() {
        for (int i = 0; i < 6000 && pid > 0; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    std::string stdout_text() const { return TempDir::read(out); }
    std::string stderr_text() const { return TempDir::read(err); }
};

bool wait_for(const std::function<bool()>& condition) {
    for (int i = 0; i < 6000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The whole line of text that begins with prefix, without its line feed;
// empty when there is none.
std::string line_starting(const std::string& text, const std::string& prefix) {
    size_t at = text.rfind("\n" + prefix);
    if (at == std::string::npos) {
        if (text.rfind(prefix, 0) != 0) return "";
        at = 0;
    } else {
        ++at;
    }
    return text.substr(at, text.find('\n', at) - at);
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// An empty path (what an unset shell variable gives) or a missing one is
// refused with one line and status 1, before anything is installed or
// built: no build folder appears.
TEST(RunScript, RefusesAFileFlagWithoutAFile) {
    TempDir dir;
    const std::string run = std::string(QM_SOURCE_DIR) + "/scripts/run.sh";
    const std::string rom = dir.write("quillmoor.gba", "rom");
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--rom", "", "--bios", ""}, "run.sh: --rom needs a file, found an empty path\n"},
        {{"--bios", ""}, "run.sh: --bios needs a file, found an empty path\n"},
        {{"--rom", rom, "--bios", ""}, "run.sh: --bios needs a file, found an empty path\n"},
        {{"--bios", "", "--rom", rom}, "run.sh: --bios needs a file, found an empty path\n"},
        {{"--no-window", "--rom"}, "run.sh: --rom needs a file\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {run};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.line);
        Script s(argv, dir, "run",
                 {"QM_BUILD_DIR=" + dir.str("build"), "QM_GAME_BUILD_DIR=" + dir.str("game")});
        EXPECT_EQ(s.wait_end(), 1);
        EXPECT_EQ(s.stderr_text(), c.line);
        EXPECT_EQ(s.stdout_text(), "");
        EXPECT_FALSE(fs::exists(dir.path() / "build"));
        EXPECT_FALSE(fs::exists(dir.path() / "game"));
    }
}

// run.sh --help says the script's own forms first, then the options of the
// program it starts (the real one, in a scratch tree whose build and package
// check are stand-ins that only say they ran). Standard output holds the two
// texts alone; what setting up and building print goes to standard error.
TEST(RunScript, HelpSaysItsOwnFormsThenTheProgramsOptions) {
#ifndef QM_SESSION_PROGRAM
    GTEST_SKIP() << "the program is not built here";
#else
    TempDir dir;
    const fs::path tree = dir.path() / "tree";
    fs::create_directories(tree / "scripts");
    for (const char* name : {"run.sh", "build.sh", "build-lock.sh"})
        fs::copy_file(fs::path(QM_SOURCE_DIR) / "scripts" / name, tree / "scripts" / name);
    const auto stand_in = [](const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        fs::permissions(path, fs::perms::owner_all);
    };
    stand_in(tree / "scripts/install-deps.sh", "#!/bin/sh\necho 'install-deps: all packages present'\n");
    stand_in(dir.path() / "bin/cmake", "#!/bin/sh\necho \"cmake $*\"\n");
    fs::create_directories(tree / "build/src/session");
    ASSERT_FALSE(qmtest::place_program(QM_SESSION_PROGRAM, tree / "build/src/session").empty());
    const std::string path =
        "PATH=" + dir.str("bin") + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"--frames", "1", "-h"}}) {
        std::vector<std::string> argv = {(tree / "scripts/run.sh").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        SCOPED_TRACE(argv.back());
        Script s(argv, dir, "help", {path});
        ASSERT_EQ(s.wait_end(), 0) << s.stderr_text();
        const std::string out = s.stdout_text();
        EXPECT_EQ(out.rfind("usage: run.sh [--rom ROM --bios BIOS] [OPTION...]\n", 0), 0u) << out;
        // Its forms, then the program's usage and options.
        size_t at = 0;
        for (const char* text : {"  run.sh --rom ROM --bios BIOS [OPTION...]\n", "  run.sh --launcher ",
                                 "  QM_GAME_BUILD_DIR=DIR ", "The options of the program it starts:\n",
                                 "usage: quillmoor [options] [game.toml]\n", "  --tcp-observe PORT "}) {
            const size_t found = out.find(text, at);
            EXPECT_NE(found, std::string::npos) << text << "\n" << out;
            if (found != std::string::npos) at = found;
        }
        EXPECT_EQ(out.find("install-deps:"), std::string::npos) << out;
        EXPECT_EQ(out.find("cmake "), std::string::npos) << out;
        EXPECT_NE(s.stderr_text().find("cmake --build "), std::string::npos) << s.stderr_text();
    }
#endif
}

// The standard output of a shell command, "" when it fails.
std::string command_output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    return pclose(p) == 0 ? out : "";
}

// What the scripts write stays out of git status: every form of run.sh, and
// test.sh and build.sh, in a scratch repository holding the scripts and the
// project's .gitignore, with stand-ins for the package check, cmake, ctest,
// the recompiler and the programs (the real ones write only into the build
// folders the scripts name).
TEST(Scripts, LeaveNothingInGitStatus) {
    if (command_output("git --version").empty()) GTEST_SKIP() << "git is not installed";
    TempDir dir;
    const fs::path tree = dir.path() / "tree";
    fs::create_directories(tree / "scripts");
    for (const char* name : {"run.sh", "test.sh", "build.sh", "build-lock.sh"})
        fs::copy_file(fs::path(QM_SOURCE_DIR) / "scripts" / name, tree / "scripts" / name);
    fs::copy_file(fs::path(QM_SOURCE_DIR) / ".gitignore", tree / ".gitignore");
    const auto stand_in = [](const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        fs::permissions(path, fs::perms::owner_all);
    };
    stand_in(tree / "scripts/install-deps.sh", "#!/bin/sh\nexit 0\n");
    for (const char* tool : {"bin/cmake", "bin/ctest"}) stand_in(dir.path() / tool, "#!/bin/sh\nexit 0\n");
    for (const char* program :
         {"build/src/session/quillmoor-demo", "build/src/session/quillmoor",
          "build-game/src/session/quillmoor", "build-game/tools/recompiler/qm_recompiler"})
        stand_in(tree / program, "#!/bin/sh\nexit 0\n");
    const std::string git = "git -C '" + tree.string() + "' -c user.name=test -c user.email=test@localhost ";
    ASSERT_NE(command_output(git + "init -q && " + git + "add -A && " + git + "commit -qm tree && echo done"),
              "");

    // The player's files, outside the tree; the BIOS is accepted as the
    // tests' stand-in.
    const std::string rom = dir.str("files/quillmoor.gba"),
                      bios = dir.write("files/gba_bios.bin", std::string(16384, 'b'));
    std::ofstream(rom).close();
    fs::resize_file(rom, 8u << 20);
    const std::string sha1 = command_output("sha1sum '" + bios + "' | cut -c1-40");
    ASSERT_EQ(sha1.size(), 41u);
    const std::vector<std::string> env = {
        "PATH=" + dir.str("bin") + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""),
        "QM_TEST_BIOS_IDENTITY=sha1:" + sha1.substr(0, 40) + ":crc32:0"};
    const std::string run = (tree / "scripts/run.sh").string();
    for (const std::vector<std::string>& argv : {std::vector<std::string>{run},
                                                 {run, "--launcher"},
                                                 {run, "--rom", rom, "--bios", bios, "--no-window"},
                                                 {(tree / "scripts/test.sh").string()},
                                                 {(tree / "scripts/build.sh").string()}}) {
        SCOPED_TRACE(argv.size() > 1 ? argv[0] + " " + argv[1] : argv[0]);
        Script s(argv, dir, "script", env);
        EXPECT_EQ(s.wait_end(), 0) << s.stderr_text();
        EXPECT_EQ(command_output(git + "status --porcelain --untracked-files=all && echo end"), "end\n");
    }
    EXPECT_TRUE(fs::exists(tree / "build-game/configure.log")) << "the game build was not configured";
}

// A scratch tree holding a copy of the scripts, and stand-ins for what they
// call: the package check passes, cmake's configure returns at once, and a
// build (cmake --build) or a test run (ctest) writes "start" and "end" lines
// to a log with its arguments, waiting in between until the test lets it
// finish. The demo program is a stand-in that logs its start.
class BuildLock : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tree_ / "scripts");
        for (const char* name : {"run.sh", "test.sh", "build.sh", "build-lock.sh"})
            fs::copy_file(fs::path(QM_SOURCE_DIR) / "scripts" / name, tree_ / "scripts" / name);
        stand_in(tree_ / "scripts/install-deps.sh", "#!/bin/sh\nexit 0\n");
        const std::string work =
            "#!/bin/sh\n"
            "tag=$QM_STAND_IN_TAG\n"
            "echo \"start $tag $(basename \"$0\") $*\" >> '" +
            log_ +
            "'\n"
            "i=0\n"
            "while [ ! -e '" +
            dir_.str("release-") +
            "'$tag ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i+1)); done\n"
            "echo \"end $tag $(basename \"$0\")\" >> '" +
            log_ + "'\n";
        stand_in(dir_.path() / "bin/cmake", "#!/bin/sh\ncase \"$1\" in --build) exec " +
                                                dir_.str("bin/work") + " \"$@\";; esac\nexit 0\n");
        stand_in(dir_.path() / "bin/work", work);
        stand_in(dir_.path() / "bin/ctest", "#!/bin/sh\nexec " + dir_.str("bin/work") + " \"$@\"\n");
        stand_in(tree_ / "build/src/session/quillmoor-demo",
                 "#!/bin/sh\necho \"program $QM_STAND_IN_TAG $*\" >> '" + log_ + "'\n");
    }

    static void stand_in(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        fs::permissions(path, fs::perms::owner_all);
    }

    std::unique_ptr<Script> start(const std::string& script, const std::string& tag) {
        const std::string path =
            "PATH=" + dir_.str("bin") + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
        return std::make_unique<Script>(std::vector<std::string>{(tree_ / "scripts" / script).string()}, dir_,
                                        tag, std::vector<std::string>{path, "QM_STAND_IN_TAG=" + tag});
    }
    void release(const std::string& tag) { std::ofstream(dir_.str("release-" + tag)); }
    std::string log() const { return TempDir::read(log_); }
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }

    TempDir dir_;
    fs::path tree_ = dir_.path() / "tree";
    std::string log_ = dir_.str("log.txt");
};

// Two scripts in one tree: the second waits for the first, says so once,
// and builds only after the first has ended; a first one killed in the
// middle of its build lets the second go on (the build it started keeps no
// hold of the lock). run.sh builds only the demo program, the demo ROM and
// the BIOS, and hands over to the program without the lock; test.sh builds
// everything and keeps the lock until its tests have run.
TEST_F(BuildLock, ASecondScriptWaitsForTheFirst) {
    const std::string build = (tree_ / "build").string();
    const struct {
        const char* first;
        const char* second;
        bool kill_first;
    } cases[] = {
        {"run.sh", "run.sh", false},
        {"test.sh", "run.sh", false},
        {"run.sh", "test.sh", false},
        {"build.sh", "run.sh", true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second + (c.kill_first ? ", the first killed" : ""));
        const std::string a = "a" + std::to_string(round), b = "b" + std::to_string(round);
        ++round;
        auto first = start(c.first, a);
        ASSERT_TRUE(wait_for([&] { return logged("start " + a + " "); })) << first->stderr_text();
        auto second = start(c.second, b);
        const std::string waiting =
            std::string(c.second) + ": waiting for another build in " + build + " ...\n";
        ASSERT_TRUE(wait_for([&] { return second->stderr_text() == waiting; })) << second->stderr_text();
        EXPECT_FALSE(logged("start " + b + " "));
        if (c.kill_first) {
            ::kill(first->pid, SIGKILL);
        } else {
            release(a);
        }
        EXPECT_EQ(first->wait_end(), c.kill_first ? 128 + SIGKILL : 0) << first->stderr_text();
        ASSERT_TRUE(wait_for([&] { return logged("start " + b + " "); })) << log();
        release(b);
        EXPECT_EQ(second->wait_end(), 0) << second->stderr_text();
        EXPECT_EQ(second->stderr_text(), waiting);
        if (c.kill_first) release(a);  // the orphaned stand-in build ends too
        // Nothing of the second began before the first had ended.
        const std::string text = log();
        EXPECT_LT(text.rfind(c.kill_first ? "start " + a : "end " + a), text.find("start " + b)) << text;
        for (const auto& [script, tag] :
             {std::pair{std::string(c.first), a}, std::pair{std::string(c.second), b}}) {
            const std::string built = line_starting(text, "start " + tag + " work --build " + build + " -j ");
            if (script == "run.sh") {
                // Only the demo program and its two files; then the program.
                EXPECT_TRUE(ends_with(built, " --target quillmoor-demo guest_demo_gba guest_bios")) << built;
                EXPECT_NE(text.find("program " + tag + " --rom " + build + "/guest/demo.gba --bios " + build +
                                    "/guest/bios.bin\n"),
                          std::string::npos)
                    << text;
            } else if (script == "test.sh") {
                // Every target, then the tests, all under the lock.
                EXPECT_EQ(built.find("--target"), std::string::npos) << built;
                EXPECT_NE(line_starting(text, "start " + tag + " work --test-dir " + build + " "), "")
                    << text;
            }
        }
    }
}

}  // namespace
