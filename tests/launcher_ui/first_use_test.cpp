// What a new user meets in the program's launcher, driven by the scripted UI
// driver on a virtual display the size of a small laptop screen (1280 x 800,
// the window then 1100 x 768): settings kept when the window closes, a file
// the launcher turned down never remembered, the replaced battery saves kept,
// a save of no chip's size refused, the files beside the program found when
// it is started by a relative path, "Skip launcher on boot" falling back to
// the launcher with the reason, the texts of this edition, the window title
// as UTF-8. A stand-in for the
// desktop file picker answers the picks; each run's screenshots are kept
// under the build folder for a person to look at.
#include <gtest/gtest.h>
#include <signal.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "ui_fixture.h"

namespace {

namespace fs = std::filesystem;
using uitest::demo;
using uitest::guest;
using uitest::kHaveDemo;
using uitest::place_demo;

// Places on the 1100 x 768 window (the dashboard with a ROM and a save, the
// settings page, the dialogs).
constexpr const char* kSkipBox = "click:40,706";
constexpr const char* kSkipConfirm = "click:532,436";
constexpr const char* kVolumeDown = "click:904,182";
constexpr const char* kBrowseRom = "click:220,529";
constexpr const char* kBiosBrowse = "click:990,438";
constexpr const char* kImport = "click:265,609";
constexpr const char* kClear = "click:357,609";
constexpr const char* kClearConfirm = "click:394,431";
constexpr const char* kClearCancel = "click:521,431";
// Import and Clear while a status line stands over the save row.
constexpr const char* kImportUnderStatus = "click:265,591";
constexpr const char* kClearUnderStatus = "click:357,591";

// Pixels in the game card's status area near the theme's warning colour.
int warn_pixels(const std::string& file) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(file.c_str(), &w, &h, &n, 3);
    if (!px) return -1;
    int count = 0;
    for (int y = 440; y < 560 && y < h; ++y)
        for (int x = 40; x < 410 && x < w; ++x) {
            const unsigned char* p = px + (size_t(y) * w + x) * 3;
            count +=
                std::abs(p[0] - 0xF5) <= 40 && std::abs(p[1] - 0xB2) <= 40 && std::abs(p[2] - 0x3C) <= 40;
        }
    stbi_image_free(px);
    return count;
}

std::string script(std::initializer_list<const char*> steps) {
    std::string s;
    for (const char* step : steps) s += std::string(s.empty() ? "" : ";") + step + ";wait:3";
    return s + ";quit";
}

class LauncherFirstUse : public LauncherWindowTest {
protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (IsSkipped()) return;
        if (!kHaveDemo) GTEST_SKIP() << "the demo program is not built (no guest toolchain)";
        place_demo(dir_);
        // The desktop picker's stand-in: logs its arguments, answers with
        // the next line of "picks" (none left: cancelled).
        dir_.write("bin/zenity",
                   "#!/bin/sh\n"
                   "echo \"$*\" >> \"$QM_PICKS.log\"\n"
                   "n=$(cat \"$QM_PICKS.n\" 2>/dev/null || echo 1)\n"
                   "echo $((n + 1)) > \"$QM_PICKS.n\"\n"
                   "line=$(sed -n \"${n}p\" \"$QM_PICKS\")\n"
                   "[ -n \"$line\" ] || exit 1\n"
                   "echo \"$line\"\n");
        fs::permissions(dir_.path() / "bin/zenity", fs::perms::owner_all);
        dir_.write("picks", "");
    }

    void remember_demo() const {
        dir_.write("rom.cfg", guest("demo.gba") + "\n");
        dir_.write("bios.cfg", guest("bios.bin") + "\n");
    }
    void picks(const std::string& lines) const {
        dir_.write("picks", lines);
        std::error_code ec;
        fs::remove(dir_.path() / "picks.n", ec);
    }
    std::string read(const std::string& rel) const { return qmtest::TempDir::read(dir_.str(rel)); }

    std::vector<std::string> env(const std::string& steps, std::vector<std::string> more = {}) const {
        std::vector<std::string> e = {"ZUD_TEST_HIDDEN=1",
                                      "SDL_AUDIODRIVER=dummy",
                                      "TARNWICK_NO_LAUNCHER=",
                                      "ZUD_FORCE_USABLE_BOUNDS=1280x800",
                                      "ZUD_SCRIPT=" + steps,
                                      "QM_PICKS=" + dir_.str("picks"),
                                      "PATH=" + dir_.str("bin") + ":/usr/bin:/bin"};
        e.insert(e.end(), more.begin(), more.end());
        return e;
    }
    // How a program placed in a repository's build folder is started: from
    // the root by a relative path, and from elsewhere by an absolute one.
    struct StartWay {
        const char* name;
        std::string typed;
        fs::path cwd;
    };
    static constexpr const char* kBuildFolder = "build/src/session";
    std::vector<StartWay> place_demo_in_build_folder() const {
        const fs::path folder = dir_.path() / kBuildFolder;
        fs::create_directories(folder);
        fs::create_directories(dir_.path() / "elsewhere");
        const std::string program = qmtest::place_program(demo(), folder);
        return {{"relative", std::string(kBuildFolder) + "/quillmoor-demo", dir_.path()},
                {"absolute", program, dir_.path() / "elsewhere"}};
    }
    // The screenshots a run took in folder, kept under the build folder.
    void keep_shots(const fs::path& folder, const char* shots_as) const {
        if (!shots_as || !fs::exists(folder / "screenshots")) return;
        fs::create_directories(QM_LAUNCHER_TEST_SHOTS);
        for (const auto& e : fs::directory_iterator(folder / "screenshots"))
            fs::copy_file(e.path(),
                          std::string(QM_LAUNCHER_TEST_SHOTS) + "/" + shots_as + "_" + e.path().filename().string(),
                          fs::copy_options::overwrite_existing);
    }
    qmtest::ProgramResult run(const std::string& steps, std::vector<std::string> args = {},
                              const char* shots_as = nullptr) const {
        qmtest::ProgramResult r = qmtest::run_program(demo(), args, dir_, env(steps));
        keep_shots(dir_.path(), shots_as);
        return r;
    }

    qmtest::TempDir dir_;
};

// Ticking "Skip launcher on boot" or turning the volume down and closing the
// window keeps the change; so does unticking it under --launcher.
TEST_F(LauncherFirstUse, SettingsAreKeptWhenTheWindowCloses) {
    remember_demo();
    qmtest::ProgramResult r =
        run(script({kSkipBox, kSkipConfirm, "view:settings", kVolumeDown, "shot:settings.png"}), {}, "kept");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("final_pc="), std::string::npos) << "the window was closed, the game must not run";
    std::string ini = read("config.ini");
    EXPECT_NE(ini.find("\nskip_launcher = 1\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\nvolume = 95\n"), std::string::npos) << ini;

    r = run(script({kSkipBox}), {"--launcher"});
    ASSERT_EQ(r.status, 0) << r.err;
    ini = read("config.ini");
    EXPECT_NE(ini.find("\nskip_launcher = 0\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\nvolume = 95\n"), std::string::npos) << ini;
    EXPECT_EQ(fs::status(dir_.path() / "config.ini").permissions() & fs::perms::others_write,
              fs::perms::none);
}

// An unrecognised ROM picked, then another BIOS: bios.cfg takes the new
// BIOS, rom.cfg keeps the remembered demo ROM (and no disc.cfg appears), so
// the next start without the launcher still runs. The picker's title names
// no retail BIOS file.
TEST_F(LauncherFirstUse, ARejectedRomNeverReplacesTheRememberedOne) {
    remember_demo();
    dir_.write("unknown.gba", std::string(65536, '\x5a'));
    fs::copy_file(guest("bios.bin"), dir_.path() / "other_bios.bin");
    picks(dir_.str("unknown.gba") + "\n" + dir_.str("other_bios.bin") + "\n");
    qmtest::ProgramResult r =
        run(script({kBrowseRom, "shot:rejected.png", "view:settings", kBiosBrowse, "shot:bios.png"}), {},
            "rejected");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("rom.cfg"), guest("demo.gba") + "\n");
    EXPECT_NE(read("bios.cfg").find("/other_bios.bin\n"), std::string::npos) << read("bios.cfg");
    EXPECT_FALSE(fs::exists(dir_.path() / "disc.cfg"));
    const std::string log = read("picks.log");
    EXPECT_NE(log.find("--title=Select ROM "), std::string::npos) << log;
    EXPECT_NE(log.find("--title=Select Game Boy Advance BIOS "), std::string::npos) << log;
    EXPECT_EQ(log.find("gba_bios.bin"), std::string::npos) << log;

    r = qmtest::run_program(demo(), {"--no-launcher", "--no-window", "--frames", "2"}, dir_,
                            {"SDL_AUDIODRIVER=dummy", "TARNWICK_NO_LAUNCHER="});
    EXPECT_EQ(r.status, 0) << r.err;
}

// Clear asks first (Cancel keeps the save); Import and Clear keep the five
// most recent replaced saves as qm1.sav.bak, qm1.sav.bak.2 ... .bak.5.
TEST_F(LauncherFirstUse, ImportAndClearKeepTheLastFiveSaves) {
    remember_demo();
    fs::create_directories(dir_.path() / "saves");
    // Saves of the size of the 8 KiB EEPROM.
    auto save_of = [](const std::string& text) { return text + std::string(8192 - text.size(), '\xff'); };
    dir_.write("saves/qm1.sav", save_of("ORIG"));
    qmtest::ProgramResult r = run(script({kClear, "shot:confirm.png", kClearCancel}), {}, "clear");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("saves/qm1.sav"), save_of("ORIG"));
    EXPECT_FALSE(fs::exists(dir_.path() / "saves/qm1.sav.bak"));

    std::string lines;
    for (const char* name : {"A", "B", "C", "D", "E", "F"})
        lines += dir_.write(std::string(name) + ".sav", save_of(name)) + "\n";
    picks(lines);
    r = run(script({kImport, kImport, kImport, kImport, kImport, kImport, kClear, kClearConfirm}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir_.path() / "saves/qm1.sav"));
    const struct {
        const char* name;
        const char* holds;
    } kept[] = {{"qm1.sav.bak", "F"},
                {"qm1.sav.bak.2", "E"},
                {"qm1.sav.bak.3", "D"},
                {"qm1.sav.bak.4", "C"},
                {"qm1.sav.bak.5", "B"}};
    for (const auto& k : kept) EXPECT_EQ(read(std::string("saves/") + k.name), save_of(k.holds)) << k.name;
    EXPECT_FALSE(fs::exists(dir_.path() / "saves/qm1.sav.bak.6"));
}

// Started the way the README says, by a relative path from the repository
// root (and by an absolute path from elsewhere): the launcher finds the
// remembered BIOS and ROM beside the program and its keybinds.ini, PLAY
// keeps config.ini, rom.cfg and bios.cfg there without a complaint, and the
// game reads the same keybinds.ini.
TEST_F(LauncherFirstUse, StartedByARelativeOrAnAbsolutePathItKeepsItsFilesBesideItself) {
    const fs::path folder = dir_.path() / kBuildFolder;
    for (const StartWay& way : place_demo_in_build_folder()) {
        SCOPED_TRACE(way.name);
        std::error_code ec;
        for (const char* name : {"config.ini", "rom.cfg", "bios.cfg", "keybinds.ini"}) fs::remove(folder / name, ec);
        dir_.write("build/src/session/rom.cfg", guest("demo.gba") + "\n");
        dir_.write("build/src/session/bios.cfg", guest("bios.bin") + "\n");
        // A key name nobody knows: each reader of the file says so, naming it.
        dir_.write("build/src/session/keybinds.ini", "[player1]\nselect = NoSuchKey\n");
        fs::create_directories(dir_.path() / "frames");
        const qmtest::ProgramResult r =
            qmtest::run_typed(way.typed, {}, way.cwd.string(), dir_,
                              env("wait:3;view:settings;wait:3;shot:system.png;click:971,706;wait:3;quit",
                                  {"TARNWICK_FRAMEDUMP_DIR=" + dir_.str("frames"), "TARNWICK_FRAMEDUMP_START=30",
                                   "TARNWICK_FRAMEDUMP_COUNT=1"}));
        keep_shots(folder, way.name);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("[Keybinds] Loaded " + folder.string() + "/keybinds.ini\n"), std::string::npos)
            << r.out;
        // PLAY was there to press: the BIOS and the ROM were found.
        EXPECT_NE(r.out.find("host_window: open"), std::string::npos) << r.out << r.err;
        EXPECT_EQ(r.err.find("not saved"), std::string::npos) << r.err;
        EXPECT_NE(qmtest::TempDir::read((folder / "config.ini").string()).find("[Launcher]\n"), std::string::npos);
        EXPECT_EQ(qmtest::TempDir::read((folder / "rom.cfg").string()), guest("demo.gba") + "\n");
        EXPECT_EQ(qmtest::TempDir::read((folder / "bios.cfg").string()), guest("bios.bin") + "\n");
        EXPECT_NE(r.err.find("host_window: " + folder.string() + "/keybinds.ini: unknown key name \"NoSuchKey\""),
                  std::string::npos)
            << r.err;
        // Nothing was kept in the folder it was started from.
        for (const char* name : {"config.ini", "rom.cfg", "bios.cfg"})
            EXPECT_FALSE(fs::exists(way.cwd / name)) << name;
    }
}

// "Skip launcher on boot" with a remembered file that has gone: instead of
// ending on one line with no window, the launcher opens and says why.
TEST_F(LauncherFirstUse, SkipLauncherWithARememberedFileGoneOpensTheLauncherAndSaysWhy) {
    const std::string gone = dir_.str("gone/file");
    const std::string rom_size = std::to_string(fs::file_size(guest("demo.gba")));
    const struct {
        const char* name;
        std::string rom, bios, reason;
    } cases[] = {
        {"rom", gone, guest("bios.bin"),
         "Expected the " + rom_size + "-byte demo ROM (demo.gba), but " + gone +
             " does not exist; select it in the launcher or pass --rom."},
        {"bios", guest("demo.gba"), gone, "BIOS identity rejected: " + gone + " does not exist"},
    };
    const fs::path folder = dir_.path() / kBuildFolder;
    for (const StartWay& way : place_demo_in_build_folder()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ", " + c.name);
            dir_.write("build/src/session/rom.cfg", c.rom + "\n");
            dir_.write("build/src/session/bios.cfg", c.bios + "\n");
            dir_.write("build/src/session/config.ini", "[Launcher]\nskip_launcher = 1\n");
            const qmtest::ProgramResult r = qmtest::run_typed(way.typed, {}, way.cwd.string(), dir_,
                                                              env(script({"wait:1", "shot:notice.png"})));
            keep_shots(folder, (std::string("skip_gone_") + way.name + "_" + c.name).c_str());
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.err.find("[tarnwick:launcher] \"Skip launcher on boot\" could not start the game: " +
                                 c.reason + " The launcher opens instead.\n"),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("[dbg] shot -> screenshots/notice.png"), std::string::npos) << r.err;
            EXPECT_EQ(r.out.find("final_pc="), std::string::npos) << "the game must not have run";
        }
    }
}

// Import refuses a file of a size no GBA save chip has, saying the sizes it
// takes; the battery save and the five backups stay as they are.
TEST_F(LauncherFirstUse, ImportRefusesAFileOfASizeNoSaveChipHas) {
    remember_demo();
    auto save_of = [](const std::string& text) { return text + std::string(8192 - text.size(), '\xff'); };
    dir_.write("saves/qm1.sav", save_of("ORIG"));
    for (int n = 1; n <= 5; ++n)
        dir_.write("saves/qm1.sav.bak" + (n == 1 ? std::string() : "." + std::to_string(n)), save_of("B" + std::to_string(n)));
    picks(dir_.write("odd.sav", std::string(100, 'x')) + "\n");
    const qmtest::ProgramResult r = run(script({kImport, "shot:refused.png"}), {}, "import");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("saves/qm1.sav"), save_of("ORIG"));
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(read("saves/qm1.sav.bak" + (n == 1 ? std::string() : "." + std::to_string(n))),
                  save_of("B" + std::to_string(n)));
    EXPECT_FALSE(fs::exists(dir_.path() / "saves/qm1.sav.bak.6"));
}

// After a refused Import the refusal stays on the card only until the next
// Import or Clear: an Import that succeeds takes it off, and so does Clear.
// The card's status line is told by the theme's warning colour.
TEST_F(LauncherFirstUse, ABatterySaveRefusalLeavesTheCardWithTheNextImportOrClear) {
    remember_demo();
    const std::string good = "NEW" + std::string(8189, '\xff');
    dir_.write("saves/qm1.sav", "OLD" + std::string(8189, '\xff'));
    const std::string odd = dir_.write("odd.sav", std::string(100, 'x')), fine = dir_.write("new.sav", good);
    picks(odd + "\n" + fine + "\n");
    const qmtest::ProgramResult r =
        run(script({kImport, "shot:refused.png", kImportUnderStatus, "shot:imported.png"}), {}, "refusal");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read("saves/qm1.sav") == good) << "the second import replaced the save";
    const std::string shots = dir_.str("screenshots/");
    EXPECT_GT(warn_pixels(shots + "refused.png"), 100);
    EXPECT_EQ(warn_pixels(shots + "imported.png"), 0);

    picks(odd + "\n");
    const qmtest::ProgramResult c =
        run(script({kImport, "shot:refused2.png", kClearUnderStatus, kClearConfirm, "shot:cleared.png"}), {},
            "refusal");
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_FALSE(fs::exists(dir_.path() / "saves/qm1.sav"));
    EXPECT_GT(warn_pixels(shots + "refused2.png"), 100);
    EXPECT_EQ(warn_pixels(shots + "cleared.png"), 0);
}

// Under a plain "C" locale the title still reaches the window system as
// UTF-8: _NET_WM_NAME holds the em dash, and the Latin-1 WM_NAME is no
// mangling of its bytes but the title with a plain dash.
TEST_F(LauncherFirstUse, TheTitleReachesTheWindowSystemAsUtf8) {
    if (!qmtest::on_path("xprop") || !qmtest::on_path("xdotool"))
        GTEST_SKIP() << "xprop (x11-utils) or xdotool is not installed";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir_.path().c_str()) != 0) _exit(127);
        for (const char* v : {"LC_ALL=C", "LANG=C", "LC_CTYPE=C", "SDL_AUDIODRIVER=dummy",
                              "TARNWICK_NO_LAUNCHER=", "ZUD_SCRIPT=wait:100000000;quit"})
            putenv(const_cast<char*>(v));
        const std::string program = dir_.str("quillmoor-demo");
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string display = "DISPLAY=" + launcher_test_display() + " ";
    std::string window;
    for (int i = 0; i < 100 && window.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        FILE* p =
            popen((display + "xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null").c_str(), "r");
        char line[64] = {};
        if (p && std::fgets(line, sizeof line, p)) window = line;
        if (p) pclose(p);
        while (!window.empty() && (window.back() == '\n')) window.pop_back();
    }
    std::string props;
    if (!window.empty()) {
        FILE* p = popen((display + "xprop -id " + window + " WM_NAME _NET_WM_NAME").c_str(), "r");
        char buf[512];
        while (p && std::fgets(buf, sizeof buf, p)) props += buf;
        if (p) pclose(p);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    ASSERT_FALSE(window.empty()) << "the launcher window did not appear";
    EXPECT_NE(props.find("_NET_WM_NAME(UTF8_STRING) = \"Quillmoor demo \xE2\x80\x94 Launcher\""),
              std::string::npos)
        << props;
    EXPECT_NE(props.find("WM_NAME(STRING) = \"Quillmoor demo - Launcher\""), std::string::npos) << props;
}

}  // namespace
