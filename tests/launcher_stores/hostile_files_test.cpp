// The launcher's other readers of files it shares with the runners: the pad
// binding store, the moderation list, config.ini, the other families' stores
// and the rom.cfg sidecar. Each reads whole lines however long
// (moderation.ini alone in pieces of 511), and takes only a regular file of a
// settings file's size (a pipe, a device or a huge file in its place is
// neither waited on nor replaced, and is said once as what it is).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "launcher/file_replace.h"
#include "launcher/gb_binds.h"
#include "launcher/genesis_binds.h"
#include "launcher/host_files.h"
#include "launcher/hotkeys.h"
#include "launcher/ini_kv_write.h"
#include "launcher/keybinds_store.h"
#include "launcher/moderation.h"
#include "launcher/n64_binds.h"
#include "launcher/nes_binds.h"
#include "launcher/pad_binds_store.h"
#include "launcher/psx_binds.h"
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

// Every store of a settings file, with something else in the file's place:
// the store is neither held (a pipe) nor fed a device or a huge file; it says
// once what it found and what it uses instead, and a change after that is
// refused, naming the file and why, and leaves the thing there as it was.
TEST_F(HostileFiles, SettingsStoresSayWhatTheyFoundAndReplaceNothing) {
    const std::string moderation = dir_ + "/moderation.ini";
    struct Store {
        const char* file;
        std::function<void()> load;
        std::function<void()> change;  // null: a reader only
        std::string refused;           // how the refused change starts
    };
    LauncherModel model{};
    const Store kStores[] = {
        {"input.ini", [] { vel_pad_binds_init(&s_spec, "input.ini"); },
         [] { vel_pad_binds_set(&s_spec, "input.ini", "03000000de2800001", 1, 1, 0, 0); },
         "[pad_binds] pad bindings not saved: input.ini"},
        {"config.ini", [&model] { launcher_hotkeys_load_labels(&model, "config.ini"); },
         [] { launcher_ini_kv_write("config.ini", "KeyMap", "Turbo", "F1"); },
         "[launcher] KeyMap.Turbo not written: config.ini"},
        {"moderation.ini", [this] { ASSERT_EQ(recomp_moderation_load(dir_.c_str()), 0); },
         [] { recomp_moderation_set("id1", "friend", 2); },
         "[launcher] moderation list not saved: " + moderation},
        {"gb.ini", [] { vel_gb_binds_init("gb.ini"); }, [] { vel_gb_binds_set("gb.ini", 0, 4); },
         "[launcher] Game Boy keys not saved: gb.ini"},
        {"genesis.ini", [] { vel_genesis_binds_init("genesis.ini"); },
         [] { vel_genesis_binds_set_key("genesis.ini", 0, 0, 4); },
         "[launcher] Genesis bindings not saved: genesis.ini"},
        {"nes.ini", [] { vel_nes_binds_init("nes.ini"); }, [] { vel_nes_binds_set("nes.ini", 0, 0, 4); },
         "[launcher] player1.up not written: nes.ini"},
        {"n64.cfg", [] { vel_n64_binds_init("n64.cfg"); },
         [] { vel_n64_binds_set("n64.cfg", 0, 0, 0, 1, 4); }, "[launcher] N64 bindings not saved: n64.cfg"},
        {"psx.ini", [] { vel_psx_binds_init("psx.ini"); }, [] { vel_psx_binds_set("psx.ini", 0, 0, 4); },
         "[launcher] PlayStation key bindings not saved: psx.ini"},
        {"rom.cfg",
         [] {
             char out[1024] = {};
             EXPECT_FALSE(lm_try_cached_rom_name("rom.cfg", out));
         },
         nullptr, ""},
    };
    const struct {
        const char* name;
        std::function<void(const char* path)> make;
        const char* found;
    } kPlants[] = {
        {"a pipe", [](const char* p) { ASSERT_EQ(::mkfifo(p, 0600), 0); }, "not a regular file (a pipe)"},
        {"a link to /dev/zero", [](const char* p) { fs::create_symlink("/dev/zero", p); },
         "not a regular file (a link to a device)"},
        {"a link to a pipe elsewhere",
         [](const char* p) {
             fs::create_directories("elsewhere");
             const std::string pipe = std::string("elsewhere/") + p;
             fs::remove(pipe);
             ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
             fs::create_symlink(fs::absolute(pipe), p);
         },
         "not a regular file (a link to a pipe)"},
        {"a folder", [](const char* p) { fs::create_directory(p); }, "not a regular file (a folder)"},
        {"a huge file",
         [](const char* p) {
             std::ofstream(p) << "[mapping]\n";
             fs::resize_file(p, (4u << 20) + 1);
         },
         "too large (4194305 bytes)"},
    };
    for (const auto& plant : kPlants) {
        SCOPED_TRACE(plant.name);
        for (const Store& store : kStores) {
            SCOPED_TRACE(store.file);
            fs::remove_all(store.file);
            plant.make(store.file);
            const auto kind = fs::symlink_status(store.file).type();
            const auto behind = fs::status(store.file).type();
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            store.load();
            store.load();
            if (store.change) store.change();
            testing::internal::GetCapturedStdout();
            const std::string err = testing::internal::GetCapturedStderr();
            const std::string path = std::strcmp(store.file, "moderation.ini") == 0 ? moderation : store.file;
            const std::string passed = path + " passed over: " + plant.found + "; ";
            const size_t first = err.find(passed);
            EXPECT_NE(first, std::string::npos) << err;
            EXPECT_EQ(err.find(passed, first + 1), std::string::npos) << "said once\n" << err;
            if (store.change) {
                EXPECT_NE(err.find(store.refused + " is not a readable settings file: " + plant.found + "\n"),
                          std::string::npos)
                    << err;
            }
            EXPECT_EQ(fs::symlink_status(store.file).type(), kind);
            EXPECT_EQ(fs::status(store.file).type(), behind);
            if (kind == fs::file_type::regular) {
                EXPECT_EQ(fs::file_size(store.file), (4u << 20) + 1);
            }
            EXPECT_EQ(stray_files({store.file, "elsewhere"}), "");
            fs::remove_all(store.file);
        }
        fs::remove_all("elsewhere");
    }
    vel_gb_binds_forget_for_testing();
    vel_genesis_binds_forget_for_testing();
    vel_nes_binds_forget_for_testing();
    vel_n64_binds_forget_for_testing();
    vel_psx_binds_forget_for_testing();
}

// Through a link the file replace routine writes where the file lives, but
// only over a regular file or nothing: a pipe, a device, a socket or a folder
// behind the link is left as it is and the write is refused, saying what is
// there.
TEST_F(HostileFiles, ReplacingThroughALinkTakesOnlyARegularFileOrNothing) {
    fs::create_directories("kept");
    write("kept/settings.ini", "old\n");
    ASSERT_EQ(::mkfifo("kept/pipe", 0600), 0);
    fs::create_directory("kept/folder");
    const struct {
        const char* link;
        std::string to;
        bool replaced;
        std::string why;
    } kCases[] = {
        {"to_file.ini", dir_ + "/kept/settings.ini", true, ""},
        {"to_nothing.ini", dir_ + "/kept/new.ini", true, ""},
        {"to_pipe.ini", dir_ + "/kept/pipe", false, "to_pipe.ini: not a regular file (a link to a pipe)"},
        {"to_device.ini", "/dev/null", false, "to_device.ini: not a regular file (a link to a device)"},
        {"to_folder.ini", dir_ + "/kept/folder", false,
         "to_folder.ini: not a regular file (a link to a folder)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.link);
        fs::create_symlink(c.to, c.link);
        std::string why;
        EXPECT_EQ(launcher::replace_file_contents(c.link, "new\n", &why), c.replaced);
        EXPECT_EQ(why, c.why);
        EXPECT_TRUE(fs::is_symlink(c.link));
        if (c.replaced) {
            EXPECT_EQ(read(c.to), "new\n");
        }
    }
    EXPECT_EQ(fs::status("kept/pipe").type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_directory("kept/folder"));
    EXPECT_TRUE(fs::is_empty("kept/folder"));
    // Not through a link either: a pipe at the name itself stays.
    ASSERT_EQ(::mkfifo("pipe.ini", 0600), 0);
    std::string why;
    EXPECT_FALSE(launcher::replace_file_contents("pipe.ini", "new\n", &why));
    EXPECT_EQ(why, "pipe.ini: not a regular file (a pipe)");
    EXPECT_EQ(fs::symlink_status("pipe.ini").type(), fs::file_type::fifo);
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
// file (here the "<name>.tmp" of older launchers). Every store writes through
// the shared writer, whose next rewrite sweeps that leftover away and leaves
// no temporary of its own.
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
