/*
 * Checks that key binds stay in step between the model's labels and the keybinds file. A test
 * picks a system profile, loads the binds, changes some, and compares the label in the model with
 * the row in the file. Players count from 1 in the calls but from 0 in the label array, so player
 * 2's labels are at index 1.
 */
#include "launcher/bind_dispatch.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/keybinds_store.h"
#include "support/temp_dir.h"

namespace {

// The last value agrees with the buttons the tests can bind: index 10 is refused under kGba, while
// kVb takes index 11.
const LauncherSystemProfile kGba{"gba", "GAME BOY ADVANCE", nullptr, 10};
const LauncherSystemProfile kVb{"vb", "VIRTUAL BOY", nullptr, 12};

class BindDispatch : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The binds are kept outside the model, so clearing the model alone would let an earlier
        // test's keys through.
        velui_keybinds_reset_player(1);
        velui_keybinds_reset_player(2);
        model_ = {};
    }
    // Row name -> key name of one player's section in the file.
    std::string row(const std::string& text, const char* player, const char* name) {
        // Names are padded to seven characters before the equals sign, and the leading newline
        // ties the match to the start of a line, so looking for l can't hit l2 or the tail of a
        // longer name. A missing section or row gives "?".
        const size_t section = text.find(std::string("[") + player + "]\n");
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%-7s = ", name);
        const size_t at = text.find(std::string("\n") + prefix, section);
        if (section == std::string::npos || at == std::string::npos) return "?";
        const size_t start = at + 1 + std::strlen(prefix);
        return text.substr(start, text.find('\n', start) - start);
    }
    // Being static, it is shared by the fixture's tests, which is why SetUp clears it.
    static LauncherModel model_;
};
LauncherModel BindDispatch::model_;

TEST_F(BindDispatch, GbaLoadFillsLabelsFromTheFileBesideTheHostsPath) {
    std::filesystem::create_directory("game");
    model_.profile = &kGba;
    testing::internal::CaptureStdout();
    launcher_binds_load(&model_, "game/config.ini", "game/keybinds.ini");
    // Loading creates the file when there is none yet, and both players start with the same keys.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Wrote game/keybinds.ini\n");
    const char* expected[10] = {"Up", "Down", "Left", "Right", "X", "Z", "C", "V", "Return", "Right Shift"};
    for (int b = 0; b < 10; ++b) {
        EXPECT_STREQ(model_.bind_label[0][b], expected[b]) << b;
        EXPECT_STREQ(model_.bind_label[1][b], expected[b]) << b;
    }
    // Labels past the tenth button and past the second player stay empty.
    EXPECT_STREQ(model_.bind_label[0][10], "");
    EXPECT_STREQ(model_.bind_label[2][0], "");
}

TEST_F(BindDispatch, GbaSetButtonChangesOnlyItsRowAndRewritesTheFile) {
    model_.profile = &kGba;
    launcher_binds_load(&model_, nullptr, "keybinds.ini");
    const std::string before = read("keybinds.ini");
    launcher_binds_set_button(&model_, 1, 6, SDL_SCANCODE_Q);  // L
    EXPECT_STREQ(model_.bind_label[0][6], "Q");
    const std::string after = read("keybinds.ini");
    EXPECT_EQ(row(after, "player1", "l"), "Q");
    for (const char* untouched : {"x", "y", "l2", "r2", "l3", "r3"})
        EXPECT_EQ(row(after, "player1", untouched), row(before, "player1", untouched)) << untouched;
    EXPECT_EQ(row(after, "player2", "l"), "C");

    launcher_binds_set_button(&model_, 3, 0, SDL_SCANCODE_W);   // no third player
    launcher_binds_set_button(&model_, 1, 10, SDL_SCANCODE_W);  // no eleventh button
    launcher_binds_set_button(&model_, 1, -1, SDL_SCANCODE_W);
    // The whole file is compared, so a refused player or button number must not alter a single
    // row.
    EXPECT_EQ(read("keybinds.ini"), after);

    // Code 0 unbinds the button, which the label and the file word differently: "(unbound)" and
    // None.
    launcher_binds_set_button(&model_, 2, 9, 0);  // Backspace during capture
    EXPECT_STREQ(model_.bind_label[1][9], "(unbound)");
    EXPECT_EQ(row(read("keybinds.ini"), "player2", "select"), "None");

    launcher_binds_reset_player(&model_, 1);
    EXPECT_STREQ(model_.bind_label[0][6], "C");
    EXPECT_EQ(row(read("keybinds.ini"), "player1", "l"), "C");
    // Resetting player 1 leaves player 2's unbound row as it was.
    EXPECT_EQ(row(read("keybinds.ini"), "player2", "select"), "None");
}

TEST_F(BindDispatch, KeyLabels) {
    // Mouse buttons are coded as 512 plus their number, so 514 is Mouse2 and 517 is Mouse5, the
    // last one. Codes that name neither a key nor a mouse button read as unbound, negative ones
    // included.
    struct Case {
        int32_t code;
        const char* label;
    } cases[] = {{0, "(unbound)"},
                 {514, "Mouse2"},
                 {517, "Mouse5"},
                 {518, "(unbound)"},
                 {500, "(unbound)"},
                 {-4, "(unbound)"},
                 {SDL_SCANCODE_KP_5, "Keypad 5"}};
    for (const Case& c : cases) EXPECT_STREQ(launcher_bind_key_label(c.code), c.label) << c.code;
}

TEST_F(BindDispatch, ProfilesWithoutAStoreOfTheirOwnEditTheTwelveSnesRows) {
    model_.profile = &kVb;
    launcher_binds_load(&model_, nullptr, "keybinds.ini");
    EXPECT_STREQ(model_.bind_label[0][7], "A");  // button 7 is Y on row y
    launcher_binds_set_button(&model_, 2, 7, SDL_SCANCODE_H);
    launcher_binds_set_button(&model_, 2, 11, 513);
    EXPECT_EQ(row(read("keybinds.ini"), "player2", "y"), "H");
    // Mouse codes have no SDL scancode name: the file says None, the label Mouse1.
    EXPECT_EQ(row(read("keybinds.ini"), "player2", "select"), "None");
    EXPECT_STREQ(model_.bind_label[1][11], "Mouse1");
}

TEST_F(BindDispatch, NullModelOnlyOpensTheStore) {
    testing::internal::CaptureStdout();
    launcher_binds_load(nullptr, nullptr, "folderless.ini");
    // The file is called keybinds.ini although folderless.ini was passed, so the given name is not
    // the one used.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Wrote keybinds.ini\n");
    // Without a model there are no labels to fill, and both calls must return without touching
    // one.
    launcher_binds_set_button(nullptr, 1, 0, SDL_SCANCODE_H);
    launcher_binds_refresh(nullptr);
}

}  // namespace
