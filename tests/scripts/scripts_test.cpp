// The scripts of the repository as a user starts them. run.sh's refusal of a
// file flag without a file runs from the source tree itself; the rest runs
// on a copy of the scripts in a scratch tree, with stand-ins first on PATH
// for cmake, ctest, the package tools and the programs, so that a test sees
// what a script would build, test, check or install without any of it
// happening, and can catch two scripts in the middle of their builds.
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
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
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
        unsetenv("CMAKE_BUILD_PARALLEL_LEVEL");
        unsetenv("CTEST_PARALLEL_LEVEL");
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

// An executable file at path holding text (a shell script), its folders made.
void stand_in(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_all);
}

// tree/scripts holding a copy of every script of the repository, the ones
// the others source included.
void copy_scripts(const fs::path& tree) {
    fs::create_directories(tree / "scripts");
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(QM_SOURCE_DIR) / "scripts"))
        if (e.path().extension() == ".sh") fs::copy_file(e.path(), tree / "scripts" / e.path().filename());
}

// "PATH=" with folder first, then the test's own PATH.
std::string path_first(const std::string& folder) {
    const char* path = std::getenv("PATH");
    return "PATH=" + folder + ":" + (path ? path : "");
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

// The player's two files, in dir/files outside any tree: an 8 MiB ROM and a
// 16 KiB BIOS, and the environment entry that makes the game build accept
// that BIOS as the tests' stand-in (empty when its SHA-1 could not be
// taken).
struct PlayerFiles {
    std::string rom, bios, identity;
};
PlayerFiles player_files(const TempDir& dir) {
    PlayerFiles f{dir.str("files/quillmoor.gba"), dir.write("files/gba_bios.bin", std::string(16384, 'b')),
                  ""};
    std::ofstream(f.rom).close();
    fs::resize_file(f.rom, 8u << 20);
    const std::string sha1 = command_output("sha1sum '" + f.bios + "' | cut -c1-40");
    if (sha1.size() == 41) f.identity = "QM_TEST_BIOS_IDENTITY=sha1:" + sha1.substr(0, 40) + ":crc32:0";
    return f;
}

// The lines of text that begin with prefix.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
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

// A scratch tree holding a copy of the scripts, install-deps.sh the real one,
// and stand-ins first on PATH for every tool they run to build, test, check
// or install: cmake, ctest, dpkg-query (which finds every package
// installed), apt-get and sudo each log a line of their name and arguments;
// nproc says 5 cores and logs nothing.
class StandIns : public ::testing::Test {
protected:
    void SetUp() override {
        copy_scripts(tree_);
        const std::string logs = "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '" + log_ + "'\n";
        for (const char* tool : {"cmake", "ctest", "apt-get", "sudo"})
            stand_in(dir_.path() / "bin" / tool, logs);
        stand_in(dir_.path() / "bin/dpkg-query", logs + "printf 'install ok installed'\n");
        stand_in(dir_.path() / "bin/nproc", "#!/bin/sh\necho 5\n");
    }

    // Stand-ins for what the scripts start once it is built (the demo and
    // the program of build/, the recompiler and the program of build-game/),
    // each logging "program", its name and its arguments.
    void place_programs() {
        for (const char* program :
             {"build/src/session/quillmoor-demo", "build/src/session/quillmoor",
              "build-game/src/session/quillmoor", "build-game/tools/recompiler/qm_recompiler"})
            stand_in(tree_ / program,
                     "#!/bin/sh\necho \"program $(basename \"$0\") $*\" >> '" + log_ + "'\n");
    }

    // The tree's script args[0] with the other args and extra environment
    // entries, run to its end: its exit status.
    int run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        std::vector<std::string> argv = {(tree_ / "scripts" / args.at(0)).string()};
        argv.insert(argv.end(), args.begin() + 1, args.end());
        std::vector<std::string> all = {path_first(dir_.str("bin"))};
        all.insert(all.end(), env.begin(), env.end());
        script_ = std::make_unique<Script>(argv, dir_, "script", all);
        return script_->wait_end();
    }
    std::string out() const { return script_->stdout_text(); }
    std::string err() const { return script_->stderr_text(); }
    std::string log() const { return TempDir::read(log_); }
    void clear_log() const { std::ofstream(log_, std::ios::trunc).close(); }
    // Neither build folder was made (each script makes the one it locks).
    bool no_build_folder() const { return !fs::exists(tree_ / "build") && !fs::exists(tree_ / "build-game"); }

    TempDir dir_;
    fs::path tree_ = dir_.path() / "tree";
    std::string log_ = dir_.str("log.txt");
    std::unique_ptr<Script> script_;
};

// --help and -h, anywhere among the arguments, print the script's usage (the
// usage line, its forms, the variables it reads) on standard output and end
// with status 0, and nothing was built, tested, checked or installed: no
// stand-in ran and no build folder appeared. Every script README.md names is
// among them. run.sh, with no program built yet, says where its options come
// from instead of building one.
TEST_F(StandIns, HelpSaysTheUsageAndRunsNothing) {
    // clang-format off
    const std::vector<std::string> build_sh = {
        "usage: build.sh [TARGET...]\n",
        "\n  build.sh TARGET... ",
        "\n  build.sh --help, -h ",
        "\nEnvironment\n",
        "\n  QM_BUILD_DIR=DIR ",
        "\n  CMAKE_BUILD_PARALLEL_LEVEL=N ",
    };
    const std::vector<std::string> test_sh = {
        "usage: test.sh\n",
        "\n  test.sh --help, -h ",
        "\nEnvironment\n",
        "\n  QM_BUILD_DIR=DIR ",
        "\n  CMAKE_BUILD_PARALLEL_LEVEL=N ",
        "\n  CTEST_PARALLEL_LEVEL=N ",
    };
    const std::vector<std::string> deps_sh = {
        "usage: install-deps.sh\n",
        "\n  install-deps.sh --help, -h ",
        "\nIt reads no environment variable of its own",
    };
    const std::vector<std::string> run_sh = {
        "usage: run.sh [--rom ROM --bios BIOS] [OPTION...]\n",
        "\n  run.sh --rom ROM --bios BIOS [OPTION...]\n",
        "\n  run.sh --launcher ",
        "\n  run.sh --help, -h ",
        "\nEnvironment\n",
        "\n  QM_GAME_BUILD_DIR=DIR ",
        "\n  QM_BUILD_DIR=DIR ",
        "\n  CMAKE_BUILD_PARALLEL_LEVEL=N ",
        "\n  QM_TEST_BIOS_IDENTITY=",
        "\nThe options of the program it starts:\n",
        "\n  (the program is not built yet: after ./scripts/build.sh quillmoor",
    };
    // clang-format on
    const struct {
        std::vector<std::string> args;
        const std::vector<std::string>& texts;
    } cases[] = {
        {{"build.sh", "--help"}, build_sh},
        {{"build.sh", "-h"}, build_sh},
        {{"build.sh", "quillmoor", "-h"}, build_sh},
        {{"test.sh", "--help"}, test_sh},
        {{"test.sh", "-h"}, test_sh},
        {{"install-deps.sh", "--help"}, deps_sh},
        {{"install-deps.sh", "-h"}, deps_sh},
        {{"run.sh", "--help"}, run_sh},
        {{"run.sh", "-h"}, run_sh},
        {{"run.sh", "--no-window", "--frames", "1", "--help"}, run_sh},
        // As the program does, even where a value stands.
        {{"run.sh", "--rom", "-h"}, run_sh},
        {{"run.sh", "--rom", "game.gba", "--bios", "bios.bin", "-h"}, run_sh},
    };
    std::set<std::string> answered;
    for (const auto& c : cases) {
        std::string words;
        for (const std::string& a : c.args) words += " " + a;
        SCOPED_TRACE(words);
        EXPECT_EQ(run(c.args), 0) << err();
        const std::string text = out();
        EXPECT_EQ(text.rfind(c.texts.front(), 0), 0u) << text;
        size_t at = 0;
        for (const std::string& t : c.texts) {
            const size_t found = text.find(t, at);
            EXPECT_NE(found, std::string::npos) << t << "\n" << text;
            if (found != std::string::npos) at = found;
        }
        EXPECT_EQ(err(), "");
        EXPECT_EQ(log(), "");
        EXPECT_TRUE(no_build_folder());
        answered.insert(c.args.front() + " " + c.args.back());
    }

    std::ifstream in(fs::path(QM_SOURCE_DIR) / "README.md");
    const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::regex named(R"(scripts/([A-Za-z0-9_.-]+\.sh))");
    std::set<std::string> scripts;
    for (auto m = std::sregex_iterator(readme.begin(), readme.end(), named); m != std::sregex_iterator(); ++m)
        scripts.insert((*m)[1]);
    EXPECT_GE(scripts.size(), 4u);
    for (const std::string& script : scripts)
        for (const char* help : {"--help", "-h"})
            EXPECT_EQ(answered.count(script + " " + help), 1u) << "README.md names scripts/" << script;
}

// An argument a script does not take is refused with one line on standard
// error and status 2, before anything runs. (run.sh hands what it does not
// take itself to the program, which refuses what it does not know.)
TEST_F(StandIns, RefuseAnArgumentTheyDoNotTake) {
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"build.sh", "--bogus"},
         "build.sh: unknown option \"--bogus\": build.sh takes target names (build.sh --help lists its "
         "forms)\n"},
        {{"build.sh", "quillmoor", "-x"},
         "build.sh: unknown option \"-x\": build.sh takes target names (build.sh --help lists its forms)\n"},
        {{"test.sh", "quillmoor"},
         "test.sh: unknown argument \"quillmoor\": test.sh takes none (test.sh --help says what it does)\n"},
        {{"test.sh", "--verbose"},
         "test.sh: unknown argument \"--verbose\": test.sh takes none (test.sh --help says what it does)\n"},
        {{"install-deps.sh", "--yes"},
         "install-deps.sh: unknown argument \"--yes\": install-deps.sh takes none (install-deps.sh --help "
         "says "
         "what it does)\n"},
        {{"install-deps.sh", "sox"},
         "install-deps.sh: unknown argument \"sox\": install-deps.sh takes none (install-deps.sh --help says "
         "what it does)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.args), 2);
        EXPECT_EQ(err(), c.line);
        EXPECT_EQ(out(), "");
        EXPECT_EQ(log(), "");
        EXPECT_TRUE(no_build_folder());
    }
}

// The count after -j in line, "" when there is none or more than one.
std::string jobs_in(const std::string& line) {
    const size_t at = line.find(" -j ");
    if (at == std::string::npos || line.find(" -j ", at + 1) != std::string::npos) return "";
    const size_t begin = at + 4;
    return line.substr(begin, line.find(' ', begin) - begin);
}

// CMAKE_BUILD_PARALLEL_LEVEL gives the jobs of every cmake --build each
// form runs, CTEST_PARALLEL_LEVEL those of test.sh's ctest; unset (or
// empty), one per core as nproc counts them.
TEST_F(StandIns, JobCountsComeFromTheVariables) {
    place_programs();
    const PlayerFiles files = player_files(dir_);
    ASSERT_NE(files.identity, "");
    const struct {
        std::vector<std::string> args;
        size_t builds, tests;
    } forms[] = {
        {{"build.sh"}, 1, 0},
        {{"build.sh", "quillmoor", "guest_bios"}, 1, 0},
        {{"test.sh"}, 1, 1},
        {{"run.sh"}, 1, 0},
        {{"run.sh", "--launcher"}, 1, 0},
        {{"run.sh", "--rom", files.rom, "--bios", files.bios, "--no-window"}, 2, 0},
    };
    const struct {
        std::vector<std::string> env;
        std::string build_jobs, test_jobs;
    } counts[] = {
        {{}, "5", "5"},
        {{"CMAKE_BUILD_PARALLEL_LEVEL=3"}, "3", "5"},
        {{"CTEST_PARALLEL_LEVEL=2"}, "5", "2"},
        {{"CMAKE_BUILD_PARALLEL_LEVEL=3", "CTEST_PARALLEL_LEVEL=2"}, "3", "2"},
        {{"CMAKE_BUILD_PARALLEL_LEVEL=", "CTEST_PARALLEL_LEVEL=08"}, "5", "8"},
    };
    for (const auto& form : forms) {
        for (const auto& count : counts) {
            std::string words;
            for (const std::string& a : form.args) words += " " + a;
            for (const std::string& e : count.env) words += " " + e;
            SCOPED_TRACE(words);
            clear_log();
            std::vector<std::string> env = count.env;
            env.push_back(files.identity);
            ASSERT_EQ(run(form.args, env), 0) << err();
            const std::string text = log();
            const std::vector<std::string> builds = lines_starting(text, "cmake --build "),
                                           tests = lines_starting(text, "ctest ");
            EXPECT_EQ(builds.size(), form.builds) << text;
            EXPECT_EQ(tests.size(), form.tests) << text;
            for (const std::string& line : builds) EXPECT_EQ(jobs_in(line), count.build_jobs) << line;
            for (const std::string& line : tests) EXPECT_EQ(jobs_in(line), count.test_jobs) << line;
        }
    }
}

// A count that is not a positive whole number is refused with one line and
// status 1 before anything runs: nothing checked, built or tested, no build
// folder made.
TEST_F(StandIns, RefuseABadJobCountBeforeAnything) {
    const PlayerFiles files = player_files(dir_);
    const struct {
        std::vector<std::string> args;
        std::string variable;
    } cases[] = {
        {{"build.sh"}, "CMAKE_BUILD_PARALLEL_LEVEL"},
        {{"build.sh", "quillmoor"}, "CMAKE_BUILD_PARALLEL_LEVEL"},
        {{"test.sh"}, "CMAKE_BUILD_PARALLEL_LEVEL"},
        {{"test.sh"}, "CTEST_PARALLEL_LEVEL"},
        {{"run.sh"}, "CMAKE_BUILD_PARALLEL_LEVEL"},
        {{"run.sh", "--launcher"}, "CMAKE_BUILD_PARALLEL_LEVEL"},
        {{"run.sh", "--rom", files.rom, "--bios", files.bios}, "CMAKE_BUILD_PARALLEL_LEVEL"},
    };
    for (const auto& c : cases) {
        for (const std::string value : {"abc", "0", "-1", "2x", "000"}) {
            SCOPED_TRACE(c.args.front() + " " + c.variable + "=" + value);
            EXPECT_EQ(run(c.args, {c.variable + "=" + value, files.identity}), 1);
            EXPECT_EQ(err(), c.args.front() + ": " + c.variable +
                                 " takes a positive whole number of jobs, found \"" + value + "\"\n");
            EXPECT_EQ(out(), "");
            EXPECT_EQ(log(), "");
            EXPECT_TRUE(no_build_folder());
        }
    }
}

// run.sh --help with a program already built: the script's own forms and
// the variables it reads first, then the options of that program (the real
// one, from build/ or else from build-game/), still with nothing built,
// checked or installed.
TEST_F(StandIns, RunHelpListsTheOptionsOfABuiltProgram) {
#ifndef QM_SESSION_PROGRAM
    GTEST_SKIP() << "the program is not built here";
#else
    for (const char* folder : {"build/src/session", "build-game/src/session"}) {
        fs::remove_all(tree_ / "build");
        fs::remove_all(tree_ / "build-game");
        fs::create_directories(tree_ / folder);
        ASSERT_FALSE(qmtest::place_program(QM_SESSION_PROGRAM, tree_ / folder).empty());
        for (const std::vector<std::string>& args : {std::vector<std::string>{"run.sh", "--help"},
                                                     {"run.sh", "-h"},
                                                     {"run.sh", "--frames", "1", "-h"}}) {
            SCOPED_TRACE(std::string(folder) + " " + args.back());
            ASSERT_EQ(run(args), 0) << err();
            const std::string text = out();
            EXPECT_EQ(text.rfind("usage: run.sh [--rom ROM --bios BIOS] [OPTION...]\n", 0), 0u) << text;
            size_t at = 0;
            for (const char* t : {
                     "\n  run.sh --launcher ",
                     "\n  CMAKE_BUILD_PARALLEL_LEVEL=N ",
                     "\nThe options of the program it starts:\nusage: quillmoor [options] [game.toml]\n",
                     "\n  --tcp-observe PORT ",
                 }) {
                const size_t found = text.find(t, at);
                EXPECT_NE(found, std::string::npos) << t << "\n" << text;
                if (found != std::string::npos) at = found;
            }
            EXPECT_EQ(text.find("not built yet"), std::string::npos) << text;
            EXPECT_EQ(err(), "");
            EXPECT_EQ(log(), "");
        }
    }
#endif
}

// run.sh takes the program's options and hands them on: one the program
// does not take is refused by the program (the real one) with one line and
// status 1.
TEST_F(StandIns, RunHandsAnOptionOnForTheProgramToJudge) {
#ifndef QM_SESSION_PROGRAM
    GTEST_SKIP() << "the program is not built here";
#else
    fs::create_directories(tree_ / "build/src/session");
    ASSERT_FALSE(qmtest::place_program(QM_SESSION_PROGRAM, tree_ / "build/src/session").empty());
    EXPECT_EQ(run({"run.sh", "--bogus"}), 1);
    EXPECT_EQ(err(), "[tarnwick:runtime] unknown argument --bogus\n");
    EXPECT_EQ(lines_starting(log(), "cmake --build ").size(), 1u) << log();
#endif
}

// What the scripts write stays out of git status: every form of run.sh, and
// test.sh and build.sh, in a scratch repository holding the scripts and the
// project's .gitignore, with the stand-ins for the tools and the programs
// (the real ones write only into the build folders the scripts name).
TEST_F(StandIns, LeaveNothingInGitStatus) {
    if (command_output("git --version").empty()) GTEST_SKIP() << "git is not installed";
    fs::copy_file(fs::path(QM_SOURCE_DIR) / ".gitignore", tree_ / ".gitignore");
    place_programs();
    const std::string git = "git -C '" + tree_.string() + "' -c user.name=test -c user.email=test@localhost ";
    ASSERT_NE(command_output(git + "init -q && " + git + "add -A && " + git + "commit -qm tree && echo done"),
              "");

    const PlayerFiles files = player_files(dir_);
    ASSERT_NE(files.identity, "");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"run.sh"},
          {"run.sh", "--launcher"},
          {"run.sh", "--rom", files.rom, "--bios", files.bios, "--no-window"},
          {"test.sh"},
          {"build.sh"}}) {
        SCOPED_TRACE(args.size() > 1 ? args[0] + " " + args[1] : args[0]);
        EXPECT_EQ(run(args, {files.identity}), 0) << err();
        EXPECT_EQ(command_output(git + "status --porcelain --untracked-files=all && echo end"), "end\n");
    }
    EXPECT_TRUE(fs::exists(tree_ / "build-game/configure.log")) << "the game build was not configured";
}

// A scratch tree holding a copy of the scripts, and stand-ins for what they
// call: the package check passes, cmake's configure returns at once, and a
// build (cmake --build) or a test run (ctest) writes "start" and "end" lines
// to a log with its arguments, waiting in between until the test lets it
// finish. The demo program is a stand-in that logs its start.
class BuildLock : public ::testing::Test {
protected:
    void SetUp() override {
        copy_scripts(tree_);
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

    std::unique_ptr<Script> start(const std::string& script, const std::string& tag) {
        return std::make_unique<Script>(
            std::vector<std::string>{(tree_ / "scripts" / script).string()}, dir_, tag,
            std::vector<std::string>{path_first(dir_.str("bin")), "QM_STAND_IN_TAG=" + tag});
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
