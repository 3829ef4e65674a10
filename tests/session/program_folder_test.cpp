// The files a program keeps beside itself (rom.cfg, bios.cfg, the saves
// folder) are the same files however it is started: by an absolute path, by
// a relative one from a repository root, from its own folder, through PATH
// or through a link. And the tests themselves leave the build's program
// folder as they found it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "program_runner.h"

namespace {

namespace fs = std::filesystem;
using qmtest::guest_file;

// A repository of our own: the demo program in build/src/session with the
// ROM and BIOS it remembers, a folder to start it from and a link to it.
struct Checkout {
    qmtest::TempDir root;
    fs::path repo = root.path() / "repo";
    fs::path program_dir = repo / "build/src/session";
    fs::path elsewhere = root.path() / "elsewhere";
    std::string program;

    Checkout() {
        fs::create_directories(program_dir);
        fs::create_directories(elsewhere);
        fs::create_directories(root.path() / "bin");
        program = qmtest::place_program(qmtest::session_program("quillmoor-demo"), program_dir);
        const std::string rom = root.write("files/demo.gba", qmtest::TempDir::read(guest_file("demo.gba")));
        const std::string bios = root.write("files/bios.bin", qmtest::TempDir::read(guest_file("bios.bin")));
        root.write("repo/build/src/session/rom.cfg", rom + "\n");
        root.write("repo/build/src/session/bios.cfg", bios + "\n");
        fs::create_symlink(program, root.path() / "bin/qm");
    }
};

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

TEST(ProgramFolder, RememberedFilesAreFoundHoweverTheProgramIsStarted) {
    Checkout c;
    const std::string path = "PATH=" + c.program_dir.string() + ":/usr/bin:/bin";
    const struct {
        const char* name;
        std::string typed;
        fs::path cwd;
        std::vector<std::string> env;
    } ways[] = {
        {"by its absolute path", c.program, c.elsewhere, {}},
        {"by a relative path from the repository root", "build/src/session/quillmoor-demo", c.repo, {}},
        {"from its own folder", "./quillmoor-demo", c.program_dir, {}},
        {"through PATH", "quillmoor-demo", c.elsewhere, {path}},
        {"through a link in another folder", (c.root.path() / "bin/qm").string(), c.elsewhere, {}},
        {"through a link by a relative path", "bin/qm", c.root.path(), {}},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        qmtest::TempDir out;
        const qmtest::ProgramResult r =
            qmtest::run_typed(way.typed, {"--no-window", "--frames", "1"}, way.cwd.string(), out, way.env);
        // The input validation and the session found both remembered files.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("ppu_frames=1 "), std::string::npos) << r.out;
        // Nothing was remembered anywhere else: not in the folder it was
        // started from, not beside the link.
        EXPECT_TRUE(names_in(c.elsewhere).empty());
        EXPECT_EQ(names_in(c.root.path() / "bin"), std::vector<std::string>{"qm"});
        EXPECT_FALSE(fs::exists(c.repo / "rom.cfg"));
    }
    // The default save folder is the one beside the program.
    EXPECT_TRUE(fs::is_directory(c.program_dir / "saves"));
}

// What the build's program folder holds (the files a user's runs remember
// there), by name, with each file's bytes and time.
std::map<std::string, std::string> program_folder_state() {
    std::map<std::string, std::string> state;
    const fs::path dir = fs::path(qmtest::session_program("quillmoor-demo")).parent_path();
    for (const char* name : {"rom.cfg", "bios.cfg", "config.ini", "keybinds.ini", "saves", "screenshots"}) {
        const fs::path p = dir / name;
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) continue;
        state[name] = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
                      (S_ISREG(st.st_mode) ? qmtest::TempDir::read(p.string()) : std::string("(folder)"));
    }
    return state;
}

// The tests run each program as its own file in their folder: a run that
// accepts a ROM and a BIOS remembers them there, and the build's program
// folder, where the user's own runs keep theirs, is left as it was.
TEST(ProgramFolder, TestRunsLeaveTheBuildProgramFolderAsItWas) {
    const auto before = program_folder_state();
    qmtest::TempDir dir;
    const qmtest::ProgramResult r = qmtest::run_program(
        qmtest::session_program("quillmoor-demo"),
        {"--rom", guest_file("demo.gba"), "--bios", guest_file("bios.bin"), "--no-window"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(qmtest::TempDir::read(dir.str("rom.cfg")), guest_file("demo.gba") + "\n");
    EXPECT_EQ(program_folder_state(), before);
}

// A start under `ulimit -f 0` (the stand-in for a full disk, which also
// holds as root where a read-only folder does not): remembering the accepted
// ROM and BIOS fails, each file keeps the path it held, each failure is said
// on one line naming the file and the reason, no temporary is left and the
// run itself goes on. The output goes through a pipe, which the limit does
// not cover.
TEST(ProgramFolder, RememberedPathsSurviveAFailedWrite) {
    qmtest::TempDir dir;
    const std::string program = qmtest::place_program(qmtest::session_program("quillmoor-demo"), dir.path());
    dir.write("files/demo.gba", qmtest::TempDir::read(guest_file("demo.gba")));
    dir.write("files/bios.bin", qmtest::TempDir::read(guest_file("bios.bin")));
    dir.write("rom.cfg", "/earlier/demo.gba\n");
    dir.write("bios.cfg", "/earlier/bios.bin\n");
    const qmtest::ProgramResult r = qmtest::run_typed(
        "/bin/bash",
        {"-c", "set -o pipefail; (ulimit -f 0; exec \"$0\" \"$@\") 2>&1 | cat", program, "--rom",
         "files/demo.gba", "--bios", "files/bios.bin", "--no-window", "--frames", "1"},
        dir.str(), dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("ppu_frames=1 "), std::string::npos) << r.out;
    for (const char* name : {"rom.cfg", "bios.cfg"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(r.out.find("[tarnwick:runtime] " + dir.str(name) + " not saved: File too large\n"),
                  std::string::npos)
            << r.out;
    }
    EXPECT_EQ(qmtest::TempDir::read(dir.str("rom.cfg")), "/earlier/demo.gba\n");
    EXPECT_EQ(qmtest::TempDir::read(dir.str("bios.cfg")), "/earlier/bios.bin\n");
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

}  // namespace
