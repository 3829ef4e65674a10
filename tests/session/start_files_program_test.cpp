// What a start of the program leaves beside it: a start whose command line
// is refused leaves nothing at all, not even the default save folder; a
// start that remembers its ROM and BIOS takes away the temporaries that a
// start killed while writing them left.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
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
    qmtest::ProgramResult run(const std::vector<std::string>& args) const {
        return qmtest::run_typed(program, args, dir.str(), dir,
                                 {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=dummy",
                                  "TARNWICK_NO_LAUNCHER="});
    }
};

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

}  // namespace
