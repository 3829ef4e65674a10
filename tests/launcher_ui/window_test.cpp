// The frame loop on a virtual display without a window manager: clicks reach
// the GUI on hidden and shown windows, smoke frames close the window, and
// the built-in browser lists, climbs, picks and reports unreadable folders.
#include <gtest/gtest.h>

#include "launcher/boot_timing.h"
#include "launcher/ui/entry.h"
#include "launcher/ui/pick.h"
#include "ui_fixture.h"

namespace {

using uitest::run_loop;
using uitest::ScratchFolder;
using uitest::fs::path;

// Where the dashboard's controls are on the 1100 x 880 launcher window.
constexpr const char* kClickSettings = "click:1020,47";
constexpr const char* kClickBrowse = "click:222,697";

class LauncherUiWindow : public LauncherWindowTest {
protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (IsSkipped()) return;
        // No desktop picker: requests go to the built-in browser.
        setenv("PATH", "/nonexistent", 1);
        old_home_ = getenv("HOME") ? getenv("HOME") : "";
    }
    void TearDown() override {
        setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
        setenv("HOME", old_home_.c_str(), 1);
        unsetenv("ZUD_SMOKE_FRAMES");
        LauncherWindowTest::TearDown();
    }
    std::string old_home_;
};

TEST_F(LauncherUiWindow, ClicksReachTheGuiOnHiddenAndShownWindows) {
    ScratchFolder dir;
    // Neither window has the keyboard focus or the pointer as far as SDL
    // knows: no window manager gives it, and a hidden window never gets it.
    for (bool hidden : {true, false}) {
        std::string script = std::string("wait:2;") + kClickSettings + ";wait:2;quit";
        uitest::LoopResult r = run_loop(script.c_str(), hidden);
        EXPECT_EQ(r.action, 2) << (hidden ? "hidden" : "shown");
        EXPECT_EQ(r.view, 1u) << (hidden ? "hidden" : "shown");
    }
    // A click on the empty background changes nothing.
    uitest::LoopResult r = run_loop("wait:2;click:700,500;wait:2;quit");
    EXPECT_EQ(r.view, 0u);
}

// With a UI scale of 2 the window has two pixels per UI unit: window
// positions of mouse events are halved before the GUI sees them.
TEST_F(LauncherUiWindow, ClicksAreScaledByTheWindowRatio) {
    ScratchFolder dir;
    setenv("ZUD_FORCE_SCALE", "2", 1);
    // "Settings" is at (528, 47) in UI units, (1056, 94) on the window.
    uitest::LoopResult r = run_loop("wait:2;click:528,47;wait:2;quit");
    EXPECT_EQ(r.view, 0u);
    r = run_loop("wait:2;click:1056,94;wait:2;quit");
    EXPECT_EQ(r.view, 1u);
    unsetenv("ZUD_FORCE_SCALE");
}

// A verified ROM with a BIOS the host refuses: PLAY stays enabled and asks
// about the BIOS instead of ending the window; the dialog's buttons act.
TEST_F(LauncherUiWindow, PlayWithAnUnusableBiosOpensTheBiosDialog) {
    ScratchFolder dir;
    const std::string zeros = dir.write("zero.bin", std::string(16384, '\0'));
    const std::string rom = uitest::guest("demo.gba");
    uitest::LoopResult r = run_loop("wait:3;click:971,818;wait:3;quit", true, rom.c_str(), zeros.c_str());
    EXPECT_EQ(r.action, 2);
    EXPECT_TRUE(r.bios_play_prompt);
    EXPECT_EQ(r.bios_path, zeros);
    // "Cancel" keeps the selection and closes the dialog.
    r = run_loop("wait:3;click:971,818;wait:3;click:730,571;wait:3;quit", true, rom.c_str(), zeros.c_str());
    EXPECT_FALSE(r.bios_play_prompt);
    EXPECT_EQ(r.bios_path, zeros);
    // "Use OpenBIOS": this host has no BIOS of its own to switch to, so its
    // verifier turns the empty choice down and says what is needed.
    r = run_loop("wait:3;click:971,818;wait:3;click:600,571;wait:3;quit", true, rom.c_str(), zeros.c_str());
    EXPECT_FALSE(r.bios_play_prompt);
    EXPECT_EQ(r.bios_path, zeros);
    EXPECT_EQ(r.bios_status, "Project BIOS required (16 KB).");
}

// Ticking "Skip launcher on boot" asks first; only "Skip on Boot" sets it.
TEST_F(LauncherUiWindow, SkipLauncherAsksBeforeItIsSet) {
    ScratchFolder dir;
    uitest::LoopResult r = run_loop("wait:3;click:40,818;wait:3;quit");
    EXPECT_EQ(r.skip_launcher, 0);
    r = run_loop("wait:3;click:40,818;wait:3;click:386,492;wait:3;quit");
    EXPECT_EQ(r.skip_launcher, 0);
    r = run_loop("wait:3;click:40,818;wait:3;click:532,492;wait:3;quit");
    EXPECT_EQ(r.skip_launcher, 1);
}

TEST_F(LauncherUiWindow, SmokeFramesCloseTheWindowAsQuit) {
    ScratchFolder dir;
    setenv("ZUD_SMOKE_FRAMES", "3", 1);
    testing::internal::CaptureStderr();
    setenv("ZUD_BOOT_TIMING", "1", 1);
    launcher_boot_timing_reset_for_testing();
    uitest::LoopResult r = run_loop("");
    unsetenv("ZUD_BOOT_TIMING");
    launcher_boot_timing_reset_for_testing();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.action, 2);
    size_t at = 0;
    for (const char* mark :
         {"vel:backend_run:begin", "vel:imgui_gl_ready", "vel:textures_loaded", "vel:fonts_built",
          "vel:first_swap", "vel:action_requested", "vel:input_closed", "vel:backend_closed"}) {
        at = err.find(mark, at);
        EXPECT_NE(at, std::string::npos) << mark << "\n" << err;
        if (at == std::string::npos) break;
    }
}

TEST_F(LauncherUiWindow, BuiltInBrowserListsClimbsAndPicks) {
    ScratchFolder dir;
    dir.write("home/notes.txt", "not a game");
    const std::string game = dir.write("roms/game.gba", "x");
    setenv("HOME", dir.str("home").c_str(), 1);
    // The browser opens in HOME; Up shows the scratch folder, whose folders
    // are listed first ([Folder] home, then [Folder] roms); roms holds the
    // game; its entry fills the name; the confirm button takes it.
    std::string script = std::string("wait:2;") + kClickBrowse +
                         ";wait:2;click:254,292;wait:2;click:300,373;wait:2;click:300,347;wait:2;"
                         "click:303,721;wait:2;quit";
    uitest::LoopResult r = run_loop(script.c_str());
    EXPECT_EQ(r.action, 2);
    EXPECT_EQ(path(r.rom_path), path(game));
    EXPECT_FALSE(builtin_picker_open());
}

TEST_F(LauncherUiWindow, BuiltInBrowserTakesATypedNameAndReportsMissingFolders) {
    ScratchFolder dir;
    dir.write("home/notes.txt", "not a game");
    const std::string game = dir.write("roms/typed.gba", "x");
    setenv("HOME", dir.str("home").c_str(), 1);
    // The name field has the focus when the browser opens; a relative name
    // is taken from the working folder (one typed event holds 31 bytes).
    std::string script = std::string("wait:2;") + kClickBrowse + ";wait:2;text:roms/typed.gba" +
                         ";wait:2;click:303,721;wait:2;quit";
    uitest::LoopResult r = run_loop(script.c_str());
    EXPECT_EQ(path(r.rom_path).filename(), "typed.gba");
    EXPECT_TRUE(r.rom_loaded);

    // A folder typed into the folder field that cannot be opened: the listing
    // says so at once, and Enter names the problem. The browser stays open.
    script = std::string("wait:2;") + kClickBrowse + ";wait:2;click:700,251;wait:1;text:/missing;wait:2;quit";
    r = run_loop(script.c_str());
    EXPECT_TRUE(builtin_picker_open());
    EXPECT_EQ(std::string(builtin_picker_dir()), dir.str("home") + "/missing");
    EXPECT_STREQ(builtin_picker_message(), "Unable to open this folder.");
    script = std::string("wait:2;") + kClickBrowse +
             ";wait:2;click:700,251;wait:1;text:/missing;wait:1;key:return;wait:2;quit";
    r = run_loop(script.c_str());
    EXPECT_STREQ(builtin_picker_message(), "That folder does not exist or cannot be opened.");
    EXPECT_TRUE(r.rom_path.empty());
    builtin_picker_reset();
}

TEST_F(LauncherUiWindow, CancelAnswersNullOnceAndCloses) {
    ScratchFolder dir;
    setenv("HOME", dir.str().c_str(), 1);
    uitest::LoopResult r =
        run_loop((std::string("wait:2;") + kClickBrowse + ";wait:2;click:464,721;wait:2;quit").c_str(), true,
                 uitest::guest("demo.gba").c_str());
    EXPECT_FALSE(builtin_picker_open());
    EXPECT_TRUE(r.rom_loaded);  // the ROM chosen before stays
}

}  // namespace

namespace {

class LauncherEntryWindow : public LauncherWindowTest {
protected:
    void TearDown() override {
        unsetenv("ZUD_SCRIPT");
        unsetenv("ZUD_TEST_HIDDEN");
        LauncherWindowTest::TearDown();
    }
    // Runs the entry with the demo's ROM and BIOS chosen.
    int run(const char* script, char* buffer, size_t size, RecompLauncherCSettings* settings) {
        setenv("ZUD_SCRIPT", script, 1);
        setenv("ZUD_TEST_HIDDEN", "1", 1);
        host_ = RecompLauncherCHostConfig{};
        launcher_profile_apply(&host_);
        host_.verify_bios = uitest::verify_bios;
        *settings = RecompLauncherCSettings{};
        std::snprintf(settings->bios_path, sizeof settings->bios_path, "%s",
                      uitest::guest("bios.bin").c_str());
        rom_ = uitest::guest("demo.gba");
        return recomp_launcher_run_window(nullptr, settings, &host_, ".", rom_.c_str(), buffer, size);
    }
    RecompLauncherCHostConfig host_{};
    std::string rom_;
};

TEST_F(LauncherEntryWindow, PlayWritesTheEffectiveRomQuitLeavesTheBuffer) {
    ScratchFolder dir;
    RecompLauncherCSettings settings;
    char buffer[512] = "keep";
    EXPECT_EQ(run("wait:3;quit", buffer, sizeof buffer, &settings), 1);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(run("wait:3;click:971,818;wait:3;quit", buffer, sizeof buffer, &settings), 0);
    EXPECT_EQ(path(buffer), path(rom_));
    EXPECT_EQ(path(settings.bios_path), path(uitest::guest("bios.bin")));
    // A buffer of one byte gets the terminator only.
    char one[1] = {'x'};
    EXPECT_EQ(run("wait:3;click:971,818;wait:3;quit", one, sizeof one, &settings), 0);
    EXPECT_EQ(one[0], '\0');
    char none[4] = "abc";
    EXPECT_EQ(run("wait:3;click:971,818;wait:3;quit", none, 0, &settings), 0);
    EXPECT_STREQ(none, "abc");
}

}  // namespace

namespace {

// A Super Nintendo host keeps its own settings file: the entry reads it before
// building the model (not when resuming) and writes back only what changed.
// The Game Boy Advance host has none, and its config.ini is left alone.
TEST_F(LauncherWindowTest, TheHostSettingsFileIsReadAndWrittenForSuperNintendoHostsOnly) {
    ScratchFolder dir;
    const std::string ini = dir.write("config.ini", "[Sound]\nVolume = 40\n");
    auto run = [&](const char* system_name, int resume, const char* script, RecompLauncherCSettings* s) {
        setenv("ZUD_SCRIPT", script, 1);
        setenv("ZUD_TEST_HIDDEN", "1", 1);
        RecompLauncherCHostConfig host{};
        launcher_profile_apply(&host);
        host.system_name = system_name;
        host.config_path = ini.c_str();
        host.resume = resume;
        *s = RecompLauncherCSettings{};
        s->volume_pct = 100;
        char buffer[8];
        const int r = recomp_launcher_run_window(nullptr, s, &host, ".", nullptr, buffer, sizeof buffer);
        unsetenv("ZUD_SCRIPT");
        unsetenv("ZUD_TEST_HIDDEN");
        return r;
    };
    RecompLauncherCSettings s;
    EXPECT_EQ(run("GAME BOY ADVANCE", 0, "wait:2;quit", &s), 1);
    EXPECT_EQ(s.volume_pct, 100);
    EXPECT_EQ(uitest::fs::file_size(ini), std::string("[Sound]\nVolume = 40\n").size());
    EXPECT_EQ(run("Super Nintendo", 1, "wait:2;quit", &s), 1);
    EXPECT_EQ(s.volume_pct, 100) << "a resumed game keeps the settings it was started with";
    // Loaded, then "Skip launcher on boot" ticked and confirmed: only that key
    // is added to the file.
    EXPECT_EQ(run("Super Nintendo", 0, "wait:2;click:40,818;wait:2;click:532,492;wait:2;quit", &s), 1);
    EXPECT_EQ(s.volume_pct, 40);
    EXPECT_EQ(s.skip_launcher, 1);
    const std::string text = qmtest::TempDir::read(ini);
    EXPECT_NE(text.find("Volume = 40"), std::string::npos) << text;
    EXPECT_NE(text.find("SkipLauncher = 1"), std::string::npos) << text;
}

}  // namespace
