// A start that would open the launcher with options on its command line,
// from a folder other than the program's: a bad option ends it at once with
// its one line, before any window opens and before anything is written; a
// good one opens the launcher, and what the launcher and PLAY remember
// (rom.cfg, bios.cfg) is kept beside the program only, never in the folder
// the program was started from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui_fixture.h"

namespace {

namespace fs = std::filesystem;
using uitest::demo;
using uitest::guest;
using uitest::kHaveDemo;

// Places on the 1100 x 768 window of a 1280 x 800 screen.
constexpr const char* kPlay = "click:971,706";
constexpr const char* kBiosBrowse = "click:990,438";

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

class LauncherStartFolder : public LauncherWindowTest {
protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (IsSkipped()) return;
        if (!kHaveDemo) GTEST_SKIP() << "the demo program is not built (no guest toolchain)";
        fs::create_directories(program_dir_);
        fs::create_directories(elsewhere_);
        program_ = qmtest::place_program(demo(), program_dir_);
        dir_.write("prog/rom.cfg", guest("demo.gba") + "\n");
        dir_.write("prog/bios.cfg", guest("bios.bin") + "\n");
        // The desktop picker's stand-in answers with the file named in "pick".
        dir_.write("bin/zenity", "#!/bin/sh\ncat \"$QM_PICK\"\n");
        fs::permissions(dir_.path() / "bin/zenity", fs::perms::owner_all);
    }

    // The program started by its absolute path from the other folder.
    qmtest::ProgramResult start(const std::vector<std::string>& args, const std::string& script,
                                std::vector<std::string> more = {}) const {
        std::vector<std::string> env = {"ZUD_TEST_HIDDEN=1",
                                        "SDL_AUDIODRIVER=dummy",
                                        "TARNWICK_NO_LAUNCHER=",
                                        "ZUD_FORCE_USABLE_BOUNDS=1280x800",
                                        "ZUD_SCRIPT=" + script,
                                        "QM_PICK=" + dir_.str("pick"),
                                        "PATH=" + dir_.str("bin") + ":/usr/bin:/bin"};
        env.insert(env.end(), more.begin(), more.end());
        return qmtest::run_typed(program_, args, elsewhere_.string(), dir_, env);
    }
    std::string beside(const char* name) const {
        return qmtest::TempDir::read((program_dir_ / name).string());
    }

    qmtest::TempDir dir_;
    fs::path program_dir_ = dir_.path() / "prog";
    fs::path elsewhere_ = dir_.path() / "elsewhere";
    std::string program_;
};

// What PLAY would have pressed never comes: the start ends on the option's
// one line and status 1, as a start with --rom does, and no window opened
// (the launcher writes its keybinds.ini and config.ini when it runs).
TEST_F(LauncherStartFolder, ABadOptionEndsTheStartBeforeAnyWindowOpens) {
    const struct {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {{"--volume", "500"}, "[tarnwick:runtime] invalid --volume value (expected 0..100)\n"},
        {{"--scale", "0"}, "[tarnwick:runtime] invalid --scale value (expected 1..9)\n"},
        {{"--volume", "50", "--gyro-sensitivity", "9"},
         "[tarnwick:runtime] invalid --gyro-sensitivity value (expected 0.25..4.00)\n"},
        {{"--launcher", "--no-such-option"}, "[tarnwick:runtime] unknown argument --no-such-option\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const qmtest::ProgramResult r = start(c.args, std::string("wait:3;") + kPlay + ";wait:3");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(names_in(elsewhere_).empty());
        for (const char* name : {"config.ini", "keybinds.ini", "screenshots"})
            EXPECT_FALSE(fs::exists(program_dir_ / name)) << name;
        EXPECT_EQ(beside("rom.cfg"), guest("demo.gba") + "\n");
        EXPECT_EQ(beside("bios.cfg"), guest("bios.bin") + "\n");
    }
}

// A BIOS picked in the launcher is remembered at once, and PLAY remembers
// the ROM and the BIOS it starts with: beside the program, in both cases.
TEST_F(LauncherStartFolder, TheLauncherAndPlayRememberFilesBesideTheProgramOnly) {
    const std::string other_bios = dir_.str("other_bios.bin");
    fs::copy_file(guest("bios.bin"), other_bios);
    dir_.write("pick", other_bios + "\n");
    qmtest::ProgramResult r =
        start({"--volume", "50"}, std::string("wait:3;view:settings;wait:3;") + kBiosBrowse + ";wait:3;quit");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(beside("bios.cfg"), other_bios + "\n");
    EXPECT_EQ(beside("rom.cfg"), guest("demo.gba") + "\n");
    EXPECT_TRUE(names_in(elsewhere_).empty());

    fs::create_directories(dir_.path() / "frames");
    r = start({"--volume", "50"}, std::string("wait:3;") + kPlay + ";wait:3",
              {"TARNWICK_FRAMEDUMP_DIR=" + dir_.str("frames"), "TARNWICK_FRAMEDUMP_START=30",
               "TARNWICK_FRAMEDUMP_COUNT=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("host_window: open"), std::string::npos) << "PLAY ran the game: " << r.out << r.err;
    EXPECT_EQ(beside("rom.cfg"), guest("demo.gba") + "\n");
    EXPECT_EQ(beside("bios.cfg"), other_bios + "\n");
    EXPECT_NE(beside("config.ini").find("[Launcher]\n"), std::string::npos) << beside("config.ini");
    EXPECT_TRUE(names_in(elsewhere_).empty());
}

}  // namespace
