#include "launcher/keybinds_store.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "host/input_config.h"
#include "support/temp_dir.h"

namespace {

class KeybindsStore : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        velui_keybinds_reset_player(1);
        velui_keybinds_reset_player(2);
    }
};

TEST_F(KeybindsStore, MissingFileIsCreatedWithTheGoldenDefaultsThenLoaded) {
    testing::internal::CaptureStdout();
    velui_keybinds_init(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Wrote keybinds.ini\n");
    const std::string golden = read(QM_STORE_GOLDEN_DIR "/keybinds_default.ini");
    ASSERT_EQ(golden.size(), 1108u);
    EXPECT_EQ(read("keybinds.ini"), golden);
    EXPECT_EQ(stray_files({"keybinds.ini"}), "");

    testing::internal::CaptureStdout();
    velui_keybinds_init(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Loaded keybinds.ini\n");
    EXPECT_EQ(read("keybinds.ini"), golden);
}

TEST_F(KeybindsStore, PathComesFromTheHintsFolder) {
    std::filesystem::create_directory("game");
    struct Case {
        const char* hint;
        const char* file;
    } cases[] = {{"game/settings.ini", "game/keybinds.ini"},
                 {"game\\other.cfg", "game\\keybinds.ini"},
                 {"bare.ini", "keybinds.ini"},
                 {nullptr, "keybinds.ini"}};
    for (const Case& c : cases) {
        std::filesystem::remove("keybinds.ini");
        std::filesystem::remove("game/keybinds.ini");
        std::filesystem::remove("game\\keybinds.ini");
        testing::internal::CaptureStdout();
        velui_keybinds_init(c.hint);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("[Keybinds] Wrote ") + c.file + "\n")
            << (c.hint ? c.hint : "(null)");
        EXPECT_TRUE(std::filesystem::exists(c.file)) << c.file;
    }
}

TEST_F(KeybindsStore, LoadingFollowsTheLineGrammarAndReportsBadLines) {
    write("keybinds.ini",
          "b = Q\n"  // before any section: ignored
          "[player1]\n"
          "  A = x  \n"        // key case ignored, SDL resolves x
          "start = enter\n"    // alias
          "select = rshift\n"  // alias
          "up = None\n"
          "down =\n"
          "left = NoSuchKey\n"
          "this line has no equals\n"
          "turbo = T\n"  // not a row
          "; comment\n"
          "[Player1]\n"  // case matters: not player 1
          "r = W\n"
          "free text of another tool\n"
          "[player2]\n"
          "l = Keypad 5\n"
          "l = F3\n");  // the later line wins
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    velui_keybinds_init(nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "[Keybinds] Loaded keybinds.ini\n");
    EXPECT_NE(err.find("keybinds.ini:9: no '='"), std::string::npos) << err;
    EXPECT_NE(err.find("\"turbo\" is not a button"), std::string::npos) << err;
    EXPECT_NE(err.find("unknown key name \"NoSuchKey\""), std::string::npos) << err;
    EXPECT_EQ(err.find("free text"), std::string::npos) << err;

    EXPECT_EQ(velui_keybinds_get_button(1, kKeybindRowA), SDL_SCANCODE_X);
    EXPECT_EQ(velui_keybinds_get_button(1, kKeybindRowB), SDL_SCANCODE_Z);  // untouched default
    EXPECT_EQ(velui_keybinds_get_button(1, kKeybindRowStart), 40);
    EXPECT_EQ(velui_keybinds_get_button(1, kKeybindRowSelect), 229);
    EXPECT_EQ(velui_keybinds_get_button(1, kKeybindRowUp), 0);
    EXPECT_EQ(velui_keybinds_get_button(1, kKeybindRowDown), 0);
    EXPECT_EQ(velui_keybinds_get_button(1, kKeybindRowLeft), 0);
    EXPECT_EQ(velui_keybinds_get_button(1, kKeybindRowR), SDL_SCANCODE_V);
    EXPECT_EQ(velui_keybinds_get_button(2, kKeybindRowL), SDL_SCANCODE_F3);
    EXPECT_EQ(velui_keybinds_get_button(7, kKeybindRowL), velui_keybinds_get_button(1, kKeybindRowL));
    EXPECT_EQ(velui_keybinds_get_button(1, 16), 0);
    EXPECT_STREQ(velui_keybinds_button_name(7), "select");
    EXPECT_STREQ(velui_keybinds_button_name(16), "?");
}

TEST_F(KeybindsStore, SaveReplacesTheFileThroughARename) {
    velui_keybinds_init(nullptr);
    // A second name for the old file keeps the old bytes: the save went to a
    // new file that was renamed over keybinds.ini, not rewritten in place.
    ASSERT_EQ(link("keybinds.ini", "old_copy.ini"), 0);
    const std::string before = read("keybinds.ini");
    velui_keybinds_set_button(2, kKeybindRowL3, SDL_SCANCODE_G);
    testing::internal::CaptureStdout();
    velui_keybinds_save();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Wrote keybinds.ini\n");
    EXPECT_EQ(read("old_copy.ini"), before);
    EXPECT_NE(read("keybinds.ini").find("[player2]\n"), std::string::npos);
    EXPECT_NE(read("keybinds.ini").find("l3      = G\n"), std::string::npos);
    EXPECT_EQ(stray_files({"keybinds.ini", "old_copy.ini"}), "");
}

TEST_F(KeybindsStore, SectionsOfOtherProgramsSurviveASave) {
    const std::string runner = "[runner]\r\n  turbo = 1 ; keep\r\n\r\n";
    const std::string tail = "[Player1]\nr = W\n# last line without a break";
    write("keybinds.ini", "# my notes\n[player1]\na = Q\n" + runner + "[player2]\nb = P\n\n" + tail);
    velui_keybinds_init(nullptr);
    velui_keybinds_save();
    const std::string text = read("keybinds.ini");
    // The launcher's own header and rows replace the old ones; the rest follows
    // them unchanged (a final line break added).
    EXPECT_EQ(text.substr(0, 638), read(QM_STORE_GOLDEN_DIR "/keybinds_default.ini").substr(0, 638));
    EXPECT_NE(text.find("[player1]\na       = Q\n"), std::string::npos);
    EXPECT_NE(text.find("[player2]\na       = X\nb       = P\n"), std::string::npos);
    const std::string rest = runner + tail + "\n";
    ASSERT_GE(text.size(), rest.size());
    EXPECT_EQ(text.substr(text.size() - rest.size()), rest);
    EXPECT_EQ(text.find("my notes"), std::string::npos);
    velui_keybinds_save();
    EXPECT_EQ(read("keybinds.ini"), text);  // stable from one save to the next
}

TEST_F(KeybindsStore, CodesWithoutANameAreWrittenAsNone) {
    velui_keybinds_init(nullptr);
    velui_keybinds_set_button(1, kKeybindRowX, 500);  // no SDL name
    velui_keybinds_set_button(1, kKeybindRowY, 0);
    velui_keybinds_save();
    const std::string text = read("keybinds.ini");
    EXPECT_NE(text.find("[player1]\na       = X\nb       = Z\nx       = None\ny       = None\n"),
              std::string::npos);
}

TEST_F(KeybindsStore, HeldKeysMakeTheButtonMask) {
    uint8_t keys[SDL_NUM_SCANCODES] = {};
    EXPECT_EQ(velui_keybinds_read_player(nullptr, 1), 0u);
    keys[SDL_SCANCODE_X] = 1;
    EXPECT_EQ(velui_keybinds_read_player(keys, 1), 1u << 3);
    keys[SDL_SCANCODE_RSHIFT] = 1;
    keys[SDL_SCANCODE_UP] = 1;
    keys[SDL_SCANCODE_Q] = 1;  // l2 has no bit
    EXPECT_EQ(velui_keybinds_read_player(keys, 2), (1u << 3) | (1u << 9) | (1u << 7));
    velui_keybinds_set_button(1, kKeybindRowA, 0);
    keys[0] = 1;  // an unbound row never sets its bit
    EXPECT_EQ(velui_keybinds_read_player(keys, 1), (1u << 9) | (1u << 7));
}

// The game session reads keybinds.ini with its own reader; every key the
// launcher can bind must come back as the same scancode.
TEST_F(KeybindsStore, TheGamesReaderReadsBackEveryBindingWritten) {
    velui_keybinds_init(nullptr);
    // The game's reader takes "#" as the start of a comment anywhere on a
    // line, so the two keys whose SDL names hold one ("#", "Keypad #") read
    // back as unbound there; they are left out until that reader changes.
    std::vector<int> nameable;
    for (int sc = 1; sc < SDL_NUM_SCANCODES; ++sc) {
        const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(sc));
        if (name && *name && !std::strchr(name, '#')) nameable.push_back(sc);
    }
    ASSERT_GT(nameable.size(), 200u);
    std::string failures;
    for (size_t start = 0; start < nameable.size(); start += 32) {
        std::map<std::string, int> expected[2];
        for (int p = 0; p < 2; ++p) {
            for (unsigned row = 0; row < kKeybindRowCount; ++row) {
                const size_t i = start + static_cast<size_t>(p) * kKeybindRowCount + row;
                const int code = i < nameable.size() ? nameable[i] : 0;
                velui_keybinds_set_button(p + 1, row, code);
                expected[p][velui_keybinds_button_name(row)] = code;
            }
        }
        velui_keybinds_save();
        for (int p = 0; p < 2; ++p) {
            std::map<std::string, int> seen;
            tarnwick::read_ini_section("keybinds.ini", p == 0 ? "player1" : "player2",
                                       [&](const std::string& key, const std::string& value) {
                                           seen[key] = tarnwick::resolve_key_name(value);
                                       });
            for (const auto& [row, code] : expected[p]) {
                // Keys that share a name (Return and Return2) come back as the
                // first key of that name: the same key as far as the file goes.
                if (std::strcmp(SDL_GetScancodeName(static_cast<SDL_Scancode>(seen[row])),
                                SDL_GetScancodeName(static_cast<SDL_Scancode>(code))) != 0)
                    failures += std::string(SDL_GetScancodeName(static_cast<SDL_Scancode>(code))) + " ";
            }
        }
    }
    EXPECT_EQ(failures, "");
}

}  // namespace

namespace {

// A long comment line whose tail, cut at a fixed buffer, would read as a
// binding of its own.
std::string long_comment_ending_in(const std::string& tail) {
    return "# " + std::string(600, 'x') + " " + tail + "\n";
}

TEST_F(KeybindsStore, LongLinesAreReadWholeAndNeverTurnIntoBindings) {
    const int32_t start = velui_keybinds_get_button(1, kKeybindRowStart);
    ASSERT_NE(start, SDL_SCANCODE_ESCAPE);
    const std::string foreign = "[tool]\nnote = " + std::string(1000, 'n') + "\n";
    write("keybinds.ini", "[player1]\n" + long_comment_ending_in("Start = Escape") + foreign);
    testing::internal::CaptureStderr();
    velui_keybinds_init(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(velui_keybinds_get_button(1, kKeybindRowStart), start);
    // One rebind writes the file back: no "Escape" for Start appears, and
    // the other tool's long line survives whole.
    velui_keybinds_set_button(1, kKeybindRowA, SDL_SCANCODE_G);
    testing::internal::CaptureStdout();
    velui_keybinds_save();
    testing::internal::GetCapturedStdout();
    const std::string text = read("keybinds.ini");
    EXPECT_EQ(text.find("= Escape"), std::string::npos) << text;
    EXPECT_NE(text.find(foreign), std::string::npos);
}

// Something other than a settings file where keybinds.ini should be: the
// launcher neither waits on it (a pipe), nor reads a device or a huge file,
// nor replaces it on a save; it says what it found, and why the save did not
// happen; the default keys stay in use.
TEST_F(KeybindsStore, HostileFilesAreNeitherWaitedOnNorReplaced) {
    struct Case {
        const char* name;
        std::function<void()> plant;
        const char* why;
    };
    const Case cases[] = {
        {"a pipe", [] { ASSERT_EQ(::mkfifo("keybinds.ini", 0600), 0); }, "not a regular file (a pipe)"},
        {"a link to /dev/zero", [] { std::filesystem::create_symlink("/dev/zero", "keybinds.ini"); },
         "not a regular file (a link to a device)"},
        {"a huge file",
         [] {
             write("keybinds.ini", "[player1]\nstart = Escape\n");
             std::filesystem::resize_file("keybinds.ini", (4u << 20) + 1);
         },
         "too large (4194305 bytes)"},
        {"a folder", [] { std::filesystem::create_directory("keybinds.ini"); },
         "not a regular file (a folder)"},
    };
    const int32_t start = velui_keybinds_get_button(1, kKeybindRowStart);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("keybinds.ini");
        c.plant();
        const auto kind = std::filesystem::symlink_status("keybinds.ini").type();
        const auto size =
            std::filesystem::is_regular_file("keybinds.ini") ? std::filesystem::file_size("keybinds.ini") : 0;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        velui_keybinds_init(nullptr);
        EXPECT_FALSE(velui_keybinds_save());
        const std::string unsaved =
            std::string("Key bindings not saved: keybinds.ini is not a readable settings file: ") + c.why + ".";
        EXPECT_EQ(velui_keybinds_save_error(), unsaved);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // What was found is said once when the file is passed over, and
        // again with the change it refuses.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("[Keybinds] keybinds.ini passed over: ") + c.why +
                      "; default keys in use\n[Keybinds] " + unsaved + "\n");
        EXPECT_EQ(velui_keybinds_get_button(1, kKeybindRowStart), start);
        EXPECT_EQ(std::filesystem::symlink_status("keybinds.ini").type(), kind);
        if (size) {
            EXPECT_EQ(std::filesystem::file_size("keybinds.ini"), size);
        }
        EXPECT_EQ(stray_files({"keybinds.ini"}), "");
    }
}

}  // namespace
