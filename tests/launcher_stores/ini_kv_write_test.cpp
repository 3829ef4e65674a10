/*
 * Runs launcher_ini_kv_write on small config files and compares the whole resulting text, so a
 * stray blank line, a lost comment or a key in the wrong section shows up as a difference. The
 * first tests settle where an edit lands and what happens to the lines around it; the next ones
 * how the new file is put in place behind a link, by a rename, or not at all. The later tests
 * follow a hotkey round its loop: launcher_hotkey_value turns key code and modifiers into text,
 * the game's parse_hotkey turns the text back, and the launcher_binds functions carry it between
 * config.ini and the model's labels.
 */
#include "launcher/ini_kv_write.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/input_config.h"
#include "launcher/bind_dispatch.h"
#include "launcher/hotkeys.h"
#include "support/temp_dir.h"

namespace {

using IniKvWrite = TempDirTest;

TEST_F(IniKvWrite, WorkedKeyMapExample) {
    write("config.ini", "[Launcher]\nscale = 3\n");
    launcher_ini_kv_write("config.ini", "KeyMap", "Fullscreen", "Alt+Return");
    EXPECT_EQ(read("config.ini"), "[Launcher]\nscale = 3\n\n[KeyMap]\nFullscreen = Alt+Return\n");
    // The section exists by now, so the key goes straight after Fullscreen; only the write that
    // created the section put a blank line in front of it.
    launcher_ini_kv_write("config.ini", "KeyMap", "Pause", "None");
    EXPECT_EQ(read("config.ini"),
              "[Launcher]\nscale = 3\n\n[KeyMap]\nFullscreen = Alt+Return\nPause = None\n");
    EXPECT_EQ(stray_files({"config.ini"}), "");
}

TEST_F(IniKvWrite, TableOfEdits) {
    // Each row is one edit with the full file text before and after. In "new key before trailing
    // blanks", B lands directly after "A = 1", and the two blank lines (one of them holding
    // spaces) stay between it and [Other].
    struct Case {
        const char* name;
        const char* before;  // null: no file
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        {"missing file", nullptr, "KeyMap", "Turbo", "Tab", "[KeyMap]\nTurbo = Tab\n"},
        {"empty file", "", "KeyMap", "Turbo", "Tab", "[KeyMap]\nTurbo = Tab\n"},
        {"null value", "", "KeyMap", "Turbo", nullptr, "[KeyMap]\nTurbo = \n"},
        {"section name case", "[keymap]\nturbo=F1\n", "KeyMap", "Turbo", "Tab", "[keymap]\nTurbo = Tab\n"},
        {"blanks inside brackets are another section", "[ KeyMap ]\nTurbo = F1\n", "KeyMap", "Turbo", "Tab",
         "[ KeyMap ]\nTurbo = F1\n\n[KeyMap]\nTurbo = Tab\n"},
        {"commented line is reused", "[KeyMap]\n#Turbo=Tab old\nPause = P\n", "KeyMap", "Turbo", "F2",
         "[KeyMap]\nTurbo = F2\nPause = P\n"},
        {"live line wins over commented", "[KeyMap]\n# Turbo = x\n Turbo = y\n", "KeyMap", "Turbo", "F2",
         "[KeyMap]\n# Turbo = x\nTurbo = F2\n"},
        {"TurboToggle is not Turbo", "[KeyMap]\nTurboToggle = F9\n", "KeyMap", "Turbo", "Tab",
         "[KeyMap]\nTurboToggle = F9\nTurbo = Tab\n"},
        {"new key before trailing blanks", "[KeyMap]\nA = 1\n\n  \n[Other]\nx = 1\n", "KeyMap", "B", "2",
         "[KeyMap]\nA = 1\nB = 2\n\n  \n[Other]\nx = 1\n"},
        {"empty body", "[KeyMap]\n\n[Other]\n", "KeyMap", "B", "2", "[KeyMap]\nB = 2\n\n[Other]\n"},
        {"comment counts as body", "[KeyMap]\n# keys\n\n", "KeyMap", "B", "2", "[KeyMap]\n# keys\nB = 2\n\n"},
        {"only the first section of a name", "[KeyMap]\nA = 1\n[KeyMap]\nB = 1\n", "KeyMap", "B", "2",
         "[KeyMap]\nA = 1\nB = 2\n[KeyMap]\nB = 1\n"},
        {"last line without a break", "[Other]\nx = 1", "KeyMap", "B", "2",
         "[Other]\nx = 1\n\n[KeyMap]\nB = 2\n"},
        {"blank last line gets no second blank", "[Other]\nx = 1\n\n", "KeyMap", "B", "2",
         "[Other]\nx = 1\n\n[KeyMap]\nB = 2\n"},
    };
    for (const Case& c : cases) {
        // Rows must not see the result of the row before, and the null row needs the file to be
        // truly absent. Removing a file that does not exist is no error here.
        std::filesystem::remove("config.ini");
        if (c.before) write("config.ini", c.before);
        launcher_ini_kv_write("config.ini", c.section, c.key, c.value);
        EXPECT_EQ(read("config.ini"), c.after) << c.name;
    }
}

TEST_F(IniKvWrite, ASectionWhoseNameOnlyStartsWithTheWantedOneIsNotTakenForIt) {
    // A comparison by prefix would stop at [LauncherX] and turn its 9 into 4. The line endings are
    // mixed on purpose: the carriage returns go even from the section that is not edited.
    write("config.ini", "[LauncherX]\r\nscale = 9\r\n[Launcher]\nscale = 3\n");
    launcher_ini_kv_write("config.ini", "Launcher", "scale", "4");
    EXPECT_EQ(read("config.ini"), "[LauncherX]\nscale = 9\n[Launcher]\nscale = 4\n");
}

// Lines of programs the launcher does not speak for (odd spacing, comments,
// blank lines) survive unchanged; the file as a whole is written back with
// "\n" line endings, the last line with a break of its own.
TEST_F(IniKvWrite, LinesOfOtherSectionsSurviveAndTheFileTakesLineFeeds) {
    write("config.ini",
          "; written by another tool\r\n[Video]\r\n  Scale=2 ; keep\r\n\r\n[KeyMap]\r\nTurbo = Tab\r\n"
          "[Audio]\r\nvolume =\t80\r\n# end");
    const std::string head = "; written by another tool\n[Video]\n  Scale=2 ; keep\n\n";
    const std::string tail = "[Audio]\nvolume =\t80\n# end\n";
    launcher_ini_kv_write("config.ini", "KeyMap", "Turbo", "F1");
    EXPECT_EQ(read("config.ini"), head + "[KeyMap]\nTurbo = F1\n" + tail);
    // The first write replaced a line, this one inserts: Pause goes in after Turbo and before
    // [Audio], with no blank line added, since the section had none at its end.
    launcher_ini_kv_write("config.ini", "KeyMap", "Pause", "P");
    EXPECT_EQ(read("config.ini"), head + "[KeyMap]\nTurbo = F1\nPause = P\n" + tail);
}

TEST_F(IniKvWrite, AFileBehindALinkIsReplacedWhereItLives) {
    std::filesystem::create_directory("dotfiles");
    write("dotfiles/config.ini", "[KeyMap]\nTurbo = Tab\n");
    // The target is relative to the folder that holds the link, not to the working directory.
    std::filesystem::create_symlink("dotfiles/config.ini", "config.ini");
    launcher_ini_kv_write("config.ini", "KeyMap", "Turbo", "F1");
    // A rename onto the link's own name would put a regular file there and leave the one in
    // dotfiles with its old text.
    EXPECT_TRUE(std::filesystem::is_symlink("config.ini"));
    EXPECT_EQ(read("dotfiles/config.ini"), "[KeyMap]\nTurbo = F1\n");
}

TEST_F(IniKvWrite, TheFileIsReplacedThroughARename) {
    write("config.ini", "[KeyMap]\nTurbo = Tab\n");
    // Both names now share one file. Writing in place would change old.ini too; a rename gives
    // config.ini a new file and leaves the old bytes under old.ini.
    ASSERT_EQ(link("config.ini", "old.ini"), 0);
    launcher_ini_kv_write("config.ini", "KeyMap", "Turbo", "F1");
    EXPECT_EQ(read("old.ini"), "[KeyMap]\nTurbo = Tab\n");
    EXPECT_EQ(read("config.ini"), "[KeyMap]\nTurbo = F1\n");
    EXPECT_EQ(stray_files({"config.ini", "old.ini"}), "");
}

TEST_F(IniKvWrite, AnUnreadableFileIsNotReplaced) {
    // A folder where the file should be cannot be read as a file.
    std::filesystem::create_directory("config.ini");
    testing::internal::CaptureStderr();
    launcher_ini_kv_write("config.ini", "KeyMap", "Turbo", "F1");
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "[launcher] KeyMap.Turbo not written: config.ini is not a readable settings file: not a regular "
        "file (a folder)\n");
    EXPECT_TRUE(std::filesystem::is_directory("config.ini"));
}

// Left and right keys of a modifier give the same word, and Ctrl comes first whatever the order of
// the flags. The GUI keys are dropped, so that row is plain "F5", and key 0 is "None" even with
// Ctrl held.
TEST_F(IniKvWrite, HotkeyValuesCarryTheModifiersInFixedOrder) {
    struct Case {
        int32_t key;
        uint16_t mod;
        const char* value;
    } cases[] = {
        {SDLK_F5, KMOD_LSHIFT | KMOD_RCTRL, "Ctrl+Shift+F5"},
        {SDLK_F5, KMOD_LALT | KMOD_LCTRL, "Ctrl+Alt+F5"},
        {SDLK_F5, KMOD_LGUI | KMOD_RGUI, "F5"},
        {SDLK_RETURN, KMOD_RALT, "Alt+Return"},
        {SDLK_KP_PLUS, 0, "Keypad +"},
        {0, KMOD_LCTRL, "None"},
    };
    for (const Case& c : cases) {
        char value[64];
        launcher_hotkey_value(c.key, c.mod, value, sizeof value);
        EXPECT_STREQ(value, c.value);
    }
}

// The game session parses [KeyMap] values with its own hotkey reader: every
// key the launcher can write must come back as the same key and modifiers.
TEST_F(IniKvWrite, TheGamesHotkeyParserReadsBackEveryValueWritten) {
    // Failing values are gathered and compared once at the end, so a single run names them all.
    std::string failures;
    int checked = 0;
    // The key codes of SDL's default keyboard layout, as key presses deliver them.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // SDL chooses its video driver during this call, so the variable has to be set before it; the
    // dummy driver needs no display.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    std::vector<SDL_Keycode> keys;
    // Scancode 0 is SDL's "unknown" and stands for no key.
    for (int sc = 1; sc < SDL_NUM_SCANCODES; ++sc)
        keys.push_back(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc)));
    SDL_Quit();
    for (const SDL_Keycode key : keys) {
        const char* name = SDL_GetKeyName(key);
        // A key without a code or a name has no text that could be read back.
        if (key == SDLK_UNKNOWN || !name || !*name) continue;
        for (uint16_t mod : {uint16_t{0}, uint16_t{KMOD_LCTRL | KMOD_RSHIFT}, uint16_t{KMOD_RALT}}) {
            char value[64];
            launcher_hotkey_value(key, mod, value, sizeof value);
            const tarnwick::HotkeyBinding parsed = tarnwick::parse_hotkey(value);
            ++checked;
            // Keys that share a name (Return and Return2) read back as the first of them.
            const bool same_key = parsed.key == key || std::string(SDL_GetKeyName(parsed.key)) == name;
            // The text does not say left or right, so modifiers are compared by group: left Ctrl
            // with right Shift is written as "Ctrl+Shift+" and need not come back with the same
            // sides.
            if (!same_key || !tarnwick::modifier_groups_match(parsed.mods, mod))
                failures += std::string(value) + " ";
        }
    }
    // With three modifier sets a key, this asks for more than 200 keys; without it an empty key
    // list would pass.
    EXPECT_GT(checked, 600);
    EXPECT_EQ(failures, "");
}

TEST_F(IniKvWrite, SettingAndClearingHotkeysWritesKeyMapAndLabels) {
    static LauncherModel model;
    model = {};
    write("config.ini", "[Launcher]\nscale = 3\n");
    // Must come before the set calls, which are given no path. The file has no [KeyMap] yet, so
    // the labels checked next are defaults, and an empty one differs from "(unbound)".
    launcher_binds_load(&model, "config.ini", "keybinds.ini");
    EXPECT_STREQ(model.hotkey_label[0], "Alt+Return");
    EXPECT_STREQ(model.hotkey_label[5], "");
    launcher_binds_set_hotkey(&model, 4, SDLK_F5, KMOD_LCTRL);
    EXPECT_STREQ(model.hotkey_label[4], "Ctrl+F5");
    // Key 0 clears a hotkey: the label reads "(unbound)" while the file gets "None", which keeps
    // the default Alt+Return from returning on the next load.
    launcher_binds_set_hotkey(&model, 0, 0, 0);
    EXPECT_STREQ(model.hotkey_label[0], "(unbound)");
    launcher_binds_set_hotkey(&model, 18, SDLK_F5, 0);  // no such hotkey
    EXPECT_EQ(read("config.ini"), "[Launcher]\nscale = 3\n\n[KeyMap]\nTurbo = Ctrl+F5\nFullscreen = None\n");
}

// Reading is wider than writing: the writer edits the first section of a name, while labels are
// taken from [KeyMap] and the later [keymap] alike.
TEST_F(IniKvWrite, KeyMapLabelsAreReadFromEveryKeyMapSection) {
    static LauncherModel model;
    model = {};
    write("config.ini",
          "[KeyMap]\n"
          "VolumeUp =   Keypad +   # louder\r\n"
          "Pause = NONE\n"
          "Reset =\n"
          "  DisplayPerf = (Unbound)\n"
          "turbotoggle = F10\n"
          "TurboTogglex = F11\n"
          "[KeyMapX]\n"
          "Rewind = F1\n"
          "[keymap]\n"
          "Turbo = Space\n");
    launcher_binds_load(&model, "config.ini", "keybinds.ini");
    // The blanks around the value and the comment after it go, but the blank inside "Keypad +"
    // stays.
    EXPECT_STREQ(model.hotkey_label[7], "Keypad +");
    // "NONE", an empty value and "(Unbound)" all mean no key, whatever their case.
    EXPECT_STREQ(model.hotkey_label[2], "(unbound)");
    EXPECT_STREQ(model.hotkey_label[1], "(unbound)");
    EXPECT_STREQ(model.hotkey_label[9], "(unbound)");
    // Key names match in any case but only in full; otherwise the TurboTogglex line after it would
    // have made this F11.
    EXPECT_STREQ(model.hotkey_label[17], "F10");
    EXPECT_STREQ(model.hotkey_label[14], "F8");  // [KeyMapX] is another section
    EXPECT_STREQ(model.hotkey_label[4], "Space");
    // Nothing in the file names this hotkey, so its default stands.
    EXPECT_STREQ(model.hotkey_label[16], "Ctrl+L");
}

}  // namespace
