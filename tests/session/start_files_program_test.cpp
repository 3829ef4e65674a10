// What a start of the program leaves beside it: a start whose command line
// is refused leaves nothing at all, not even the default save folder; a
// start that remembers its ROM and BIOS takes away the temporaries that a
// start killed while writing them left; starts at once never leave the
// remembered files empty; a pipe or a device at their names is left alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"

namespace {

namespace fs = std::filesystem;
using qmtest::guest_file;

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The demo program as its own file in a folder of the test's, started by
// its path from the test's folder, without a display.
struct PlacedProgram {
    qmtest::TempDir dir;
    fs::path folder = dir.path() / "prog";
    std::string program;

    PlacedProgram() {
        fs::create_directories(folder);
        program = qmtest::place_program(qmtest::session_program("quillmoor-demo"), folder);
    }
    std::vector<std::string> env = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=dummy",
                                    "TARNWICK_NO_LAUNCHER="};
    qmtest::ProgramResult run(const std::vector<std::string>& args) const {
        return qmtest::run_typed(program, args, dir.str(), dir, env);
    }
    // A start that runs beside others: started from the test's folder, its
    // error stream in err<n>.txt there. Its pid.
    pid_t start(const std::vector<std::string>& args, int n) const {
        const std::string err = dir.str("err" + std::to_string(n) + ".txt");
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.str().c_str()) != 0) _exit(126);
            if (!freopen("/dev/null", "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
            for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        return pid;
    }
    std::string err(int n) const { return qmtest::TempDir::read(dir.str("err" + std::to_string(n) + ".txt")); }
};

// The lines of err that say a file was not written, or that something was in
// a writer's way: what no start must say when only another start wrote the
// same file beside it.
std::string write_failures(const std::string& err) {
    std::string found;
    size_t from = 0;
    while (from < err.size()) {
        size_t end = err.find('\n', from);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(from, end - from);
        for (const char* says : {"not saved", "in the way", "rename failed", "could not", "cannot"})
            if (line.find(says) != std::string::npos) {
                found += line + "\n";
                break;
            }
        from = end + 1;
    }
    return found;
}

TEST(StartFiles, ARefusedCommandLineCreatesNothing) {
    const std::string rom = guest_file("demo.gba"), bios = guest_file("bios.bin");
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--rom", rom, "--bios", bios, "--no-window", "--scale", "0"},
         "invalid --scale value (expected 1..9)"},
        {{"--rom", rom, "--bios", bios, "--no-window", "--frames"}, "missing value for --frames"},
        {{"--rom", rom, "--bios", bios, "--config", "missing.toml"},
         "config file does not exist: missing.toml"},
        // Starts that would open the launcher (here there is no screen for it).
        {{"--volume", "500"}, "invalid --volume value (expected 0..100)"},
        {{"--launcher", "--bogus"}, "unknown argument --bogus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        PlacedProgram p;
        const std::set<std::string> before = names_in(p.folder);
        const qmtest::ProgramResult r = p.run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "[tarnwick:runtime] " + c.line + "\n");
        EXPECT_EQ(names_in(p.folder), before);
    }
    // An accepted command line makes the default save folder, even when its
    // files are then refused.
    PlacedProgram p;
    const qmtest::ProgramResult r = p.run({"--rom", rom, "--no-window"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("[qm1] Project BIOS required"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_directory(p.folder / "saves"));
}

// A start killed while it replaced rom.cfg or bios.cfg left its temporary:
// "<name>.tmp", or "<name>.tmp.<pid>" from the starts that named theirs by
// process. The next start that remembers the files removes both forms,
// except a temporary whose process still runs (it may be writing it).
TEST(StartFiles, TemporariesOfAKilledStartAreGoneAfterTheNextStart) {
    auto ended_process = [] {
        const pid_t pid = fork();
        if (pid == 0) _exit(0);
        waitpid(pid, nullptr, 0);
        return std::to_string(pid);
    };
    const std::string dead = ended_process(), dead_too = ended_process(), running = std::to_string(getpid());
    PlacedProgram p;
    const std::vector<std::string> leftovers = {"rom.cfg.tmp", "bios.cfg.tmp", "rom.cfg.tmp." + dead,
                                                "bios.cfg.tmp." + dead};
    for (const std::string& name : leftovers) p.dir.write("prog/" + name, "/half/a/pa");
    const std::string live = p.dir.write("prog/rom.cfg.tmp." + running, "/being/written");
    // Not a temporary of the writer's: a name that is no process id, and a
    // folder of a dead process's name.
    const std::string other = p.dir.write("prog/rom.cfg.tmp.old", "/kept/by/the/user");
    fs::create_directories(p.folder / ("bios.cfg.tmp." + dead_too));
    const std::string rom = guest_file("demo.gba"), bios = guest_file("bios.bin");
    const qmtest::ProgramResult r = p.run({"--rom", rom, "--bios", bios, "--no-window", "--frames", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(qmtest::TempDir::read((p.folder / "rom.cfg").string()), rom + "\n");
    EXPECT_EQ(qmtest::TempDir::read((p.folder / "bios.cfg").string()), bios + "\n");
    for (const std::string& name : leftovers) EXPECT_FALSE(fs::exists(p.folder / name)) << name;
    EXPECT_EQ(qmtest::TempDir::read(live), "/being/written");
    EXPECT_EQ(qmtest::TempDir::read(other), "/kept/by/the/user");
    EXPECT_TRUE(fs::is_directory(p.folder / ("bios.cfg.tmp." + dead_too)));
}

// Four starts at once, over and over, each remembering the same ROM and
// BIOS, some killed while they run: a reader looking at rom.cfg and
// bios.cfg all the while finds each whole at every look, no start that ran
// to its end says a write of them failed, and the next start finds them and
// leaves no temporary of a killed start behind.
TEST(StartFiles, StartsAtOnceNeverLeaveTheRememberedFilesEmpty) {
    PlacedProgram p;
    const std::string rom = guest_file("demo.gba"), bios = guest_file("bios.bin");
    const std::vector<std::string> args = {"--rom", rom, "--bios", bios, "--no-window", "--frames", "1"};
    ASSERT_EQ(p.run(args).status, 0);
    const fs::path rom_cfg = p.folder / "rom.cfg", bios_cfg = p.folder / "bios.cfg";
    const std::string rom_line = rom + "\n", bios_line = bios + "\n";
    ASSERT_EQ(qmtest::TempDir::read(rom_cfg.string()), rom_line);

    constexpr int kStarts = 4;
    int looks = 0, wrong = 0, killed = 0;
    std::string wrong_seen;
    for (int round = 0; round < 16; ++round) {
        std::vector<pid_t> starts;
        for (int n = 0; n < kStarts; ++n) starts.push_back(p.start(args, n));
        // In every other round one start is killed, a little later each
        // time, somewhere between its first step and its last.
        const bool kill_one = round % 2 == 1;
        const auto kill_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * round);
        std::vector<int> status(kStarts, -1);  // -1 while it runs
        bool sent = false;
        for (int running = kStarts; running > 0;) {
            for (const fs::path& file : {rom_cfg, bios_cfg}) {
                const std::string seen = qmtest::TempDir::read(file.string());
                ++looks;
                if (seen != (file == rom_cfg ? rom_line : bios_line)) {
                    ++wrong;
                    if (wrong_seen.empty()) wrong_seen = file.filename().string() + " held \"" + seen + "\"";
                }
            }
            if (kill_one && !sent && status[0] == -1 && std::chrono::steady_clock::now() >= kill_at) {
                ::kill(starts[0], SIGKILL);
                ++killed;
                sent = true;
            }
            for (int n = 0; n < kStarts; ++n) {
                int st = 0;
                if (status[n] == -1 && waitpid(starts[n], &st, WNOHANG) == starts[n]) {
                    status[n] = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
                    --running;
                }
            }
        }
        for (int n = 0; n < kStarts; ++n) {
            if (kill_one && n == 0) continue;
            SCOPED_TRACE("round " + std::to_string(round) + ", start " + std::to_string(n));
            EXPECT_EQ(status[n], 0) << p.err(n);
            EXPECT_EQ(write_failures(p.err(n)), "");
        }
    }
    EXPECT_GT(killed, 0);
    EXPECT_EQ(wrong, 0) << "of " << looks << " looks; the first: " << wrong_seen;

    // The next start needs no ROM or BIOS on its command line, and sweeps
    // what the killed ones left.
    const qmtest::ProgramResult next = p.run({"--no-launcher", "--no-window", "--frames", "1"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(qmtest::TempDir::read(rom_cfg.string()), rom_line);
    EXPECT_EQ(qmtest::TempDir::read(bios_cfg.string()), bios_line);
    for (const std::string& name : names_in(p.folder)) {
        EXPECT_NE(name.rfind("rom.cfg.", 0), 0u) << name;
        EXPECT_NE(name.rfind("bios.cfg.", 0), 0u) << name;
    }
}

// Another program's pipe, or a link to a device, at rom.cfg or bios.cfg is
// left as it is and named in one line; the start goes on and remembers the
// other file.
TEST(StartFiles, APipeOrADeviceAtARememberedNameIsLeftAsItIs) {
    struct Case {
        const char* name;
        const char* at;     // the remembered file in the way
        const char* other;  // the one written as usual
        const char* link;   // a device the link leads to, or nullptr for a pipe
        const char* kind;
    };
    const Case cases[] = {
        {"a pipe at rom.cfg", "rom.cfg", "bios.cfg", nullptr, "a pipe"},
        {"a pipe at bios.cfg", "bios.cfg", "rom.cfg", nullptr, "a pipe"},
        {"a link to /dev/null at rom.cfg", "rom.cfg", "bios.cfg", "/dev/null", "a link to a device"},
        {"a link to /dev/zero at bios.cfg", "bios.cfg", "rom.cfg", "/dev/zero", "a link to a device"},
        {"a link to /dev/urandom at rom.cfg", "rom.cfg", "bios.cfg", "/dev/urandom", "a link to a device"},
    };
    const std::string rom = guest_file("demo.gba"), bios = guest_file("bios.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlacedProgram p;
        const fs::path in_way = p.folder / c.at;
        if (c.link)
            fs::create_symlink(c.link, in_way);
        else
            ASSERT_EQ(::mkfifo(in_way.c_str(), 0600), 0);
        // Run beside the test, so that a start that opens the pipe and waits
        // on it fails the test instead of hanging it.
        const pid_t pid = p.start({"--rom", rom, "--bios", bios, "--no-window", "--frames", "5"}, 0);
        int status = 0;
        bool ended = false;
        for (int waited = 0; waited < 30000 && !ended; waited += 10) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(ended) << "the start did not end";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << p.err(0);
        struct stat st {};
        ASSERT_EQ(::lstat(in_way.c_str(), &st), 0);
        if (c.link) {
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            EXPECT_EQ(fs::read_symlink(in_way).string(), c.link);
        } else {
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        }
        const std::string line = "[tarnwick:runtime] " + in_way.string() + " not saved: not a regular file (" +
                                 c.kind + "); it is left as it is\n";
        EXPECT_EQ(write_failures(p.err(0)), line);
        EXPECT_EQ(qmtest::TempDir::read((p.folder / c.other).string()),
                  (std::string(c.other) == "rom.cfg" ? rom : bios) + "\n");
    }
}

}  // namespace
