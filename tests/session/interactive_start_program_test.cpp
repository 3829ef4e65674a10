// The interactive start of the real program (no arguments, or only
// --launcher) with the launcher skipped: it moves into the program's folder,
// finds the BIOS and ROM through the files remembered there, and plays in the
// game window with the default battery save: qm1.sav beside the program when
// there is one, else saves/qm1.sav.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "keys_program.h"
#include "program_runner.h"

namespace {

namespace fs = std::filesystem;
using qmtest::guest_file;

// Starts the key check program interactively from a folder other than its
// own, waits until its battery save (which changes every frame) is on the
// disk, and ends it as a user closing the window would.
struct Interactive {
    qmtest::TempDir dir;
    std::string out, err;
    int status = -1;

    // save: where the battery save must land; it holds `before` until then.
    void run(const std::vector<std::string>& args, const fs::path& save, const std::string& before = "") {
        dir.write("bios.cfg", guest_file("bios.bin") + "\n");
        dir.write("rom.cfg", guest_file("keys_check.bin") + "\n");
        dir.write("game.toml", "[save]\ntype = sram\n");
        fs::create_directory(dir.path() / "elsewhere");
        const std::string program = qmtest::place_program(qmtest::keys_program(), dir.path());
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.str("elsewhere").c_str()) != 0) _exit(126);
            if (!freopen("../out.txt", "w", stdout) || !freopen("../err.txt", "w", stderr)) _exit(126);
            for (const char* e : {"TARNWICK_NO_LAUNCHER=1", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"})
                putenv(const_cast<char*>(e));
            std::vector<std::string> text = {"../" + fs::path(program).filename().string()};
            text.insert(text.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : text) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        const bool saved = qmtest::wait_for([&] {
            const std::string now = qmtest::TempDir::read(save.string());
            return now.size() == 32768u && now != before;
        });
        kill(pid, SIGTERM);
        status = qmtest::wait_end(pid);
        out = qmtest::TempDir::read(dir.str("out.txt"));
        err = qmtest::TempDir::read(dir.str("err.txt"));
        EXPECT_TRUE(saved) << err;
    }
};

TEST(InteractiveStart, PlaysInTheWindowWithTheDefaultBatterySave) {
    if (!fs::exists(qmtest::keys_program()))
        GTEST_SKIP() << "no key check edition built (no guest toolchain)";
    // Nothing beside the program: saves/qm1.sav, its folder made there and
    // not in the folder the program was started from.
    Interactive run;
    run.run({}, run.dir.path() / "saves" / "qm1.sav");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("host_window: renderer="), std::string::npos)
        << "played in the window: " << run.out;
    EXPECT_FALSE(fs::exists(run.dir.path() / "elsewhere" / "saves"));
    EXPECT_FALSE(fs::exists(run.dir.path() / "qm1.sav"));

    // A qm1.sav beside the program is the save, loaded and written back: the
    // game stores its frame count in the first byte and its mark 0xA5 in the
    // second, and keeps the rest; no saves folder is made.
    Interactive beside;
    const std::string old_save(32768, '\x5A');
    beside.dir.write("qm1.sav", old_save);
    beside.run({}, beside.dir.path() / "qm1.sav", old_save);
    EXPECT_EQ(beside.status, 0) << beside.err;
    EXPECT_FALSE(fs::exists(beside.dir.path() / "saves"));
    const std::string now = qmtest::TempDir::read(beside.dir.str("qm1.sav"));
    ASSERT_EQ(now.size(), 32768u);
    EXPECT_EQ(now[1], '\xA5');
    EXPECT_EQ(now.substr(2), old_save.substr(2)) << "the rest of the stored save is kept";
}

}  // namespace
