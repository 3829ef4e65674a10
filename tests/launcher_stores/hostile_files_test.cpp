// The launcher's other readers of files it shares with the runners: the pad
// binding store, the moderation list, config.ini and the rom.cfg sidecar.
// Each reads whole lines however long (moderation.ini alone in pieces of
// 511), and takes only a regular file of a settings file's size (a pipe, a
// device or a huge file in its place is neither waited on nor replaced).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "launcher/gb_binds.h"
#include "launcher/host_files.h"
#include "launcher/ini_kv_write.h"
#include "launcher/keybinds_store.h"
#include "launcher/moderation.h"
#include "launcher/pad_binds_store.h"
#include "launcher/sidecars.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const char* const kFields[] = {"up", "cross", nullptr};
const char* const kDefaults[] = {"dpup", "a", nullptr};
const char* const kMarkers[] = {"cross ", nullptr};
PadBindSpec s_spec{kFields, kDefaults, 2, 4, 25, 0, "# Runner pad file\n\n", kMarkers, 0};

std::string long_comment_ending_in(const std::string& tail) {
    return "# " + std::string(1500, 'x') + " " + tail + "\n";
}

// The things planted where a settings file should be.
struct Plant {
    const char* name;
    std::function<void(const char* path)> make;
};
const Plant kPlants[] = {
    {"a pipe", [](const char* p) { ASSERT_EQ(::mkfifo(p, 0600), 0); }},
    {"a link to /dev/zero", [](const char* p) { fs::create_symlink("/dev/zero", p); }},
    {"a huge file",
     [](const char* p) {
         std::ofstream(p) << "[mapping]\n";
         fs::resize_file(p, (4u << 20) + 1);
     }},
};

class HostileFiles : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        lm_set_module_dir_for_testing(dir_.c_str());
        // The other tests of this program hold every pad store with specs
        // of their own.
        vel_pad_binds_forget_for_testing();
    }
    void TearDown() override {
        lm_set_module_dir_for_testing(nullptr);
        recomp_moderation_forget_for_testing();
        TempDirTest::TearDown();
    }
    static std::string label(const char* path) {
        char out[64] = {};
        vel_pad_binds_label(&s_spec, path, nullptr, 1, out, sizeof out);
        return out;
    }
};

TEST_F(HostileFiles, PadBindsReadLongLinesWhole) {
    write("plain.ini", "[mapping]\n   cross = a\n");
    const std::string want = label("plain.ini");
    write("long.ini", "[mapping]\n" + long_comment_ending_in("cross = l2") + "   cross = a\n");
    EXPECT_EQ(label("long.ini"), want);
    // Marked and not healed: the file is left as it is.
    EXPECT_EQ(read("long.ini"), "[mapping]\n" + long_comment_ending_in("cross = l2") + "   cross = a\n");
}

// moderation.ini is read through a 512-byte line buffer: a line longer than
// 511 characters (its line feed counted) comes in pieces of 511, each taken
// as a line of its own.
TEST_F(HostileFiles, ModerationReadsLongLinesInPieces) {
    struct Case {
        const char* name;
        std::string line;  // under [blocked]
        std::vector<std::pair<std::string, std::string>> entries;
    };
    const std::string comment_511 = "# " + std::string(509, 'x');
    const std::string key_511 = "id1 = " + std::string(505, 'y');
    const Case kCases[] = {
        {"a comment's tail past 511", comment_511 + "intruder = x\n", {{"intruder", "x"}}},
        {"a label's tail past 511", key_511 + "zzzz\n", {{"id1", std::string(63, 'y')}, {"zzzz", ""}}},
        {"511 and its line feed", key_511 + "\n", {{"id1", std::string(63, 'y')}}},
        {"510 and its line feed", key_511.substr(0, 510) + "\n", {{"id1", std::string(63, 'y')}}},
        {"three pieces", comment_511 + std::string(511, 'w') + "id2 = b\n", {{"id2", "b"}}},
        {"no line feed at the end", comment_511 + "id3 = c", {{"id3", "c"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        write("moderation.ini", "[blocked]\n" + c.line);
        ASSERT_EQ(recomp_moderation_load(dir_.c_str()), 0);
        ASSERT_EQ(recomp_moderation_count(), static_cast<int>(c.entries.size()));
        for (int i = 0; i < recomp_moderation_count(); ++i) {
            char id[40], label[64];
            int level = 0;
            ASSERT_EQ(recomp_moderation_get(i, id, sizeof id, label, sizeof label, &level), 1);
            EXPECT_EQ(id, c.entries[static_cast<size_t>(i)].first);
            EXPECT_EQ(label, c.entries[static_cast<size_t>(i)].second);
            EXPECT_EQ(level, 2);
        }
    }
}

TEST_F(HostileFiles, SettingsReadersNeitherWaitNorReplace) {
    const std::string default_label = label("fresh.ini");
    for (const Plant& p : kPlants) {
        SCOPED_TRACE(p.name);
        for (const char* name : {"input.ini", "config.ini", "moderation.ini", "rom.cfg"}) {
            SCOPED_TRACE(name);
            fs::remove_all(name);
            p.make(name);
            const auto kind = fs::symlink_status(name).type();
            if (std::strcmp(name, "input.ini") == 0) {
                // The defaults are in use; a change is not written over it.
                EXPECT_EQ(label("input.ini"), default_label);
                vel_pad_binds_set(&s_spec, "input.ini", nullptr, 1, 0, 0, 0);
            } else if (std::strcmp(name, "config.ini") == 0) {
                testing::internal::CaptureStderr();
                launcher_ini_kv_write("config.ini", "KeyMap", "Turbo", "F1");
                EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be read"), std::string::npos);
            } else if (std::strcmp(name, "moderation.ini") == 0) {
                ASSERT_EQ(recomp_moderation_load(dir_.c_str()), 0);
                EXPECT_EQ(recomp_moderation_count(), 0);
            } else {
                char out[1024] = {};
                EXPECT_FALSE(lm_try_cached_rom_name("rom.cfg", out));
            }
            EXPECT_EQ(fs::symlink_status(name).type(), kind);
            fs::remove_all(name);
        }
    }
}

// A sidecar names a game on its first line: a long line is not cut to the
// name of another file, and a pipe or device is never read as a game.
TEST_F(HostileFiles, SidecarNamesOnlyRegularFilesInFull) {
    write("game.gba", "x");
    const std::string cut_to = dir_ + "/game.gba";
    write("rom.cfg", cut_to + std::string(1100 - cut_to.size(), 'y') + "\n");
    char out[1024] = {};
    EXPECT_FALSE(lm_try_cached_rom_name("rom.cfg", out));
    ASSERT_EQ(::mkfifo("pipe.gba", 0600), 0);
    write("rom.cfg", dir_ + "/pipe.gba\n");
    EXPECT_FALSE(lm_try_cached_rom_name("rom.cfg", out));
    EXPECT_FALSE(lm_file_readable("pipe.gba"));
    EXPECT_FALSE(lm_file_readable("/dev/zero"));
    EXPECT_TRUE(lm_file_readable("game.gba"));
}

// A launcher killed in the middle of a rewrite leaves its temporary beside the
// file. Every store writes through the same "<name>.tmp" (the battery save's
// temporary), so the next rewrite takes that leftover away instead of adding
// one more name of its own beside it.
TEST_F(HostileFiles, EveryStoreWriteTakesAwayAKilledWritersTemporary) {
    struct Writer {
        const char* file;
        std::function<void()> write;
    };
    const Writer kWriters[] = {
        {"keybinds.ini",
         [] {
             velui_keybinds_init(nullptr);
             velui_keybinds_set_button(1, kKeybindRowA, 4);
         }},
        {"input.ini", [] { vel_pad_binds_set(&s_spec, "input.ini", "03000000de2800001", 1, 1, 0, 0); }},
        {"config.ini", [] { launcher_ini_kv_write("config.ini", "KeyMap", "Turbo", "F1"); }},
        {"moderation.ini",
         [this] {
             ASSERT_EQ(recomp_moderation_load(dir_.c_str()), 0);
             recomp_moderation_set("id1", "friend", 2);
         }},
        {"gb.ini",
         [] {
             vel_gb_binds_init("gb.ini");
             vel_gb_binds_set("gb.ini", 0, 4);
         }},
        {"rom.cfg", [] { ASSERT_TRUE(lm_write_file_atomic("rom.cfg", "game.gba\n", 9)); }},
    };
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.file);
        const std::string leftover = std::string(w.file) + ".tmp";
        write(leftover, "half a file from a killed launcher");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        w.write();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_NE(read(w.file), "");
        EXPECT_EQ(read(w.file).find("killed launcher"), std::string::npos);
        for (const auto& e : fs::directory_iterator(dir_))
            EXPECT_EQ(e.path().filename().string().find(leftover), std::string::npos) << e.path();
    }
    vel_gb_binds_forget_for_testing();
}

}  // namespace
