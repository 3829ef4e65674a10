/*
 * Tests the file pickers by putting a shell script in place of the desktop's dialog programs. A
 * test installs the script as zenity or kdialog, sets its answer and exit status through the
 * environment, calls a picker, then checks the result, the output buffer and the logged arguments.
 * The try functions return 1 for a chosen path, 0 for a cancelled or refused one and -1 when no
 * dialog could be used, while the plain pick functions return a boolean. The script reads the
 * environment when it runs, so answers must be set before the call.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "launcher/platform/launcher_pickers.h"

namespace {

// A stand-in dialog program on a PATH of its own: it logs its arguments, one
// per line with a blank line after each run, and answers with FAKE_ANSWER
// (status FAKE_STATUS). The warning box answers nothing.
class LauncherPickers : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it can't be a string literal.
        char templ[] = "/tmp/qm_pickers_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        // Copied into a string because a later setenv may invalidate the pointer from getenv.
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("FAKE_LOG", (dir_ + "/log").c_str(), 1);
        // Cleared so that values left by an earlier test or by the calling shell can't steer the
        // script.
        unsetenv("FAKE_ANSWER");
        unsetenv("FAKE_STATUS");
        unsetenv("VEL_UI_PICKER_SELFTEST");
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        std::filesystem::remove_all(dir_);
    }
    void install(const char* program) {
        std::filesystem::create_directories(dir_ + "/bin");
        const std::string path = dir_ + "/bin/" + program;
        // zenity's warning box has --warning as its first argument, while kdialog's --sorry comes
        // third, after --title and its text. Both leave before the answer is printed, so a warning
        // is logged but never yields a path.
        std::ofstream(path) << "#!/bin/sh\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$FAKE_LOG\"; done\n"
                               "echo >> \"$FAKE_LOG\"\n"
                               "case \"$1\" in --warning) exit 0;; esac\n"
                               "case \"$3\" in --sorry) exit 0;; esac\n"
                               "[ -n \"$FAKE_ANSWER\" ] && printf '%s\\n' \"$FAKE_ANSWER\"\n"
                               "exit ${FAKE_STATUS:-0}\n";
        chmod(path.c_str(), 0755);
        // The lookup has to step past a folder that doesn't exist and an empty entry before it
        // reaches the script. The real PATH is gone, which the script survives by naming /bin/sh
        // in full and using shell builtins.
        setenv("PATH", (dir_ + "/empty::" + dir_ + "/bin").c_str(), 1);
    }
    std::string log() {
        // A missing log reads as an empty string, which stands for no dialog having run.
        std::ifstream in(dir_ + "/log");
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir_, old_path_;
};

const char* const kGbaPatterns[] = {"*.gba", "*.agb", "*.bin"};
const char* const kAny[] = {"*"};
const char* const kGbaOnly[] = {"*.gba"};
// An empty entry, a null, a bare extension and a catch-all in one list; the table below expects
// /roms/a.txt to pass with it.
const char* const kOddPatterns[] = {"", nullptr, "gba", "*.*"};
const char* const kSav[] = {"*.sav"};

TEST_F(LauncherPickers, NothingOnPathMeansNoNativePicker) {
    // The bin folder was never created, so neither program can be found.
    setenv("PATH", (dir_ + "/bin").c_str(), 1);
    EXPECT_FALSE(launcher_native_file_picker_available());
    char out[64] = "stale";
    EXPECT_EQ(launcher_try_pick_file(nullptr, kGbaPatterns, 3, nullptr, out, sizeof out), -1);
    // The buffer is emptied even when no dialog could run, so a caller never sees the stale text.
    EXPECT_STREQ(out, "");
    EXPECT_EQ(launcher_try_pick_save_file(nullptr, nullptr, 0, nullptr, out, sizeof out), -1);
    EXPECT_EQ(launcher_try_pick_folder(nullptr, out, sizeof out), -1);
    EXPECT_FALSE(launcher_pick_rom(out, sizeof out));
}

TEST_F(LauncherPickers, OpenDialogChecksTheExtension) {
    install("zenity");
    EXPECT_TRUE(launcher_native_file_picker_available());
    // The check ignores case, so GAME.GBA passes, and looks at the last extension only, so
    // game.gba.zip is refused. A dot in a folder name doesn't count, as /roms.gba/README shows.
    // The pattern "*" or an empty list accepts a file without an extension.
    struct Case {
        const char* answer;
        const char* const* patterns;
        int count;
        int result;
    } cases[] = {
        {"/roms/GAME.GBA", kGbaPatterns, 3, 1}, {"/roms/game.gba.zip", kGbaPatterns, 3, 0},
        {"/roms/README", kGbaPatterns, 3, 0},   {"/roms/README", kAny, 1, 1},
        {"/roms.gba/README", kGbaOnly, 1, 0},   {"C:\\roms\\x.agb", kGbaPatterns, 3, 1},
        {"/roms/a.txt", kOddPatterns, 4, 1},    {"/roms/a.txt", nullptr, 0, 1},
    };
    for (const Case& c : cases) {
        // Each case starts with no log, or a warning from an earlier case would count for this
        // one.
        std::filesystem::remove(dir_ + "/log");
        setenv("FAKE_ANSWER", c.answer, 1);
        char out[256] = "stale";
        EXPECT_EQ(launcher_try_pick_file("Pick a game", c.patterns, c.count, "GBA games", out, sizeof out),
                  c.result)
            << c.answer;
        EXPECT_STREQ(out, c.result == 1 ? c.answer : "") << c.answer;
        // A refused file returns 0 like a cancel, but it also brings up a warning box under the
        // picker's own title.
        const bool warned = log().find(
                                "--warning\n--no-markup\n--title=Pick a game\n--text=That file type is not "
                                "allowed for this picker.\n") != std::string::npos;
        EXPECT_EQ(warned, c.result == 0) << c.answer;
    }
    std::filesystem::remove(dir_ + "/log");
    setenv("FAKE_ANSWER", "/roms/GAME.GBA", 1);
    char out[256];
    EXPECT_TRUE(launcher_pick_file(nullptr, kGbaPatterns, 3, "GBA games", out, sizeof out));
    // A null title becomes "Select file", the patterns are joined by spaces behind the filter's
    // name, and an accepted file leads to no second dialog.
    EXPECT_EQ(log(),
              "--file-selection\n--title=Select file\n--file-filter=GBA games | *.gba *.agb *.bin\n\n");
}

TEST_F(LauncherPickers, CancelsBuffersAndOtherDialogs) {
    install("zenity");
    char out[16] = "stale";
    setenv("FAKE_STATUS", "1", 1);  // the user pressed Cancel
    EXPECT_EQ(launcher_try_pick_file(nullptr, nullptr, 0, nullptr, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    unsetenv("FAKE_STATUS");
    // Neither a zero size nor a null buffer starts a dialog: the log compared at the end holds
    // just the cancelled run, the save and the folder runs.
    EXPECT_EQ(launcher_try_pick_file(nullptr, nullptr, 0, nullptr, out, 0), -1);
    EXPECT_FALSE(launcher_pick_file(nullptr, nullptr, 0, nullptr, nullptr, 16));

    setenv("FAKE_ANSWER", "/home/user/a/very/long/path.sav", 1);
    EXPECT_EQ(launcher_try_pick_save_file(nullptr, kSav, 1, nullptr, out, sizeof out), 1);
    // Sixteen bytes hold 15 characters and the terminator. The call still returns 1, so a caller
    // can't tell from the result that the path was cut.
    EXPECT_STREQ(out, "/home/user/a/ve");  // cut to the buffer
    setenv("FAKE_ANSWER", "/home/user/games", 1);
    char folder[64];
    EXPECT_TRUE(launcher_pick_folder(nullptr, folder, sizeof folder));
    EXPECT_STREQ(folder, "/home/user/games");
    // Without patterns there is no filter argument, and without a filter name the pattern list
    // serves as the name, hence "*.sav | *.sav".
    EXPECT_EQ(
        log(),
        "--file-selection\n--title=Select file\n\n"
        "--file-selection\n--title=Save file\n--save\n--confirm-overwrite\n--file-filter=*.sav | *.sav\n\n"
        "--file-selection\n--title=Select folder\n--directory\n\n");
}

TEST_F(LauncherPickers, KdialogServesWhenZenityIsMissing) {
    install("kdialog");
    setenv("FAKE_ANSWER", "/roms/x.zip", 1);
    char out[64];
    // The title is full of shell syntax and must arrive as one unchanged argument, which the log
    // below confirms.
    EXPECT_EQ(launcher_try_pick_file("Pick; $(rm -rf ~)", kGbaPatterns, 3, "GBA games", out, sizeof out), 0);
    // The blank line after --getopenfilename is an empty argument, not the end of a run. The .zip
    // answer is refused, so a second run shows the message, whose text itself spans two lines.
    EXPECT_EQ(log(),
              "--title\nPick; $(rm -rf ~)\n--getopenfilename\n\n*.gba *.agb *.bin|GBA games\n\n"
              "--title\nPick; $(rm -rf ~)\n--sorry\nThat file type is not allowed for this picker.\n"
              "Please choose a file matching the filter (for PlayStation discs, select the .cue sheet).\n\n");
}

TEST_F(LauncherPickers, SelfTestRunsOnlyWhenSwitchedOn) {
    install("zenity");
    for (const char* off : {"", "0", "false"}) {
        setenv("VEL_UI_PICKER_SELFTEST", off, 1);
        EXPECT_EQ(launcher_file_picker_selftest(), 0) << off;
    }
    setenv("VEL_UI_PICKER_SELFTEST", "1", 1);
    setenv("FAKE_ANSWER", "/roms/game.gba", 1);
    testing::internal::CaptureStdout();
    // The result says whether the self-test ran, not whether a file was picked: it is 1 again
    // below, where no dialog program exists.
    EXPECT_EQ(launcher_file_picker_selftest(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[picker-selftest] native_available=1\n[picker-selftest] result=1 path=[/roms/game.gba]\n"
              "[picker-selftest] builtin_fallback=no\n");
    setenv("PATH", (dir_ + "/none").c_str(), 1);
    setenv("VEL_UI_PICKER_SELFTEST", "yes", 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(launcher_file_picker_selftest(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[picker-selftest] native_available=0\n[picker-selftest] result=0 path=[]\n"
              "[picker-selftest] builtin_fallback=yes\n");
}

}  // namespace
