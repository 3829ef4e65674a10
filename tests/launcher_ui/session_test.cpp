// The pre-boot's launcher session on a virtual display: PLAY hands the game
// its argument vector and saves the choices; without a BIOS PLAY does
// nothing and Quit leaves every file as it was.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "frame_texts.h"
#include "session/launcher_entry.h"
#include "session/run_options.h"
#include "ui_fixture.h"

namespace {

using uitest::ScratchFolder;
using uitest::fs::path;

// A fixed point in the launcher window, so a layout change that moves PLAY must change it too. A
// click that misses lets the script run on to its quit, and preboot() then gives 1 instead of 0.
constexpr const char* kClickPlay = "click:971,818";

// Maps each regular file's path to its bytes, so comparing two snapshots shows files added,
// removed or changed. Folders are left out: a new empty one goes unnoticed.
std::map<std::string, std::string> snapshot(const path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : uitest::fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        files[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the pre-boot inside the test process, with the real session in the g_launcher_session hook.
// Scripts and switches reach it through environment variables, which outlive a test unless they
// are cleared.
class LauncherSession : public LauncherWindowTest {
protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked for
        // here as well.
        if (IsSkipped()) return;
        tarnwick_seam::g_launcher_session = tarnwick_seam::launcher_session;
        unsetenv("TARNWICK_NO_LAUNCHER");
        setenv("ZUD_TEST_HIDDEN", "1", 1);
    }
    // Runs after a skipped SetUp too. The hook and the variables belong to the whole process; left
    // set, they would leak into the next test.
    void TearDown() override {
        tarnwick_seam::g_launcher_session = nullptr;
        unsetenv("ZUD_SCRIPT");
        unsetenv("ZUD_TEST_HIDDEN");
        unsetenv("ZUD_SMOKE_FRAMES");
        LauncherWindowTest::TearDown();
    }
    // Resets *args to the program path alone, so whatever else is in it afterwards came from the
    // session. The result is 0 when PLAY starts the game and 1 when the launcher ends without it.
    int preboot(const ScratchFolder& dir, std::vector<std::string>* args, const char* script) {
        setenv("ZUD_SCRIPT", script, 1);
        setenv("ZUD_TEST_HIDDEN", "1", 1);
        *args = {dir.str("quillmoor")};
        // The options keep the save path's pointer: its string lives as long as they do.
        const std::string save_path = dir.str("saves/qm1.sav");
        const tarnwick::RunOptions options = tarnwick::game_run_options(save_path.c_str());
        return game_launcher_preboot(*args, options);
    }
};

TEST_F(LauncherSession, PlayHandsTheGameItsArgumentsAndSavesTheChoices) {
    ScratchFolder dir;
    // The arguments are compared as plain strings below, so both paths are brought into canonical
    // form first.
    const std::string rom = uitest::fs::weakly_canonical(uitest::guest("demo.gba")).string();
    const std::string bios = uitest::fs::weakly_canonical(uitest::guest("bios.bin")).string();
    dir.write("rom.cfg", rom + "\n");
    // The CRLF ending checks that the carriage return gets neither into the --bios argument nor
    // into the file written back, which ends in a bare newline.
    dir.write("bios.cfg", bios + "\r\n");
    dir.write("config.ini", "[KeyMap]\nquit = Escape\n");
    std::vector<std::string> args;
    EXPECT_EQ(preboot(dir, &args, (std::string("wait:3;") + kClickPlay + ";wait:3;quit").c_str()), 0);
    // config.ini has no [Launcher] section at this point, so scale 3, volume 100, filter 0 and the
    // raw screen are the defaults.
    const std::vector<std::string> expected = {
        dir.str("quillmoor"), "--rom", rom,        "--bios", bios, "--scale", "3", "--volume", "100",
        "--linear-filter",    "0",     "--screen", "raw"};
    EXPECT_EQ(args, expected);
    const std::string ini = read(dir.str("config.ini"));
    // rfind with position 0 matches only at the start: the [KeyMap] section must survive
    // unchanged, ahead of the new [Launcher] section.
    EXPECT_EQ(ini.rfind("[KeyMap]\nquit = Escape\n\n[Launcher]\nscale = 3\nfullscreen = 0\n", 0), 0u) << ini;
    for (const char* key :
         {"screen = raw\n", "volume = 100\n", "skip_launcher = 0\n", "gyro_sensitivity = 1\n",
          "assist_fast_forward_multiplier = 4\n", "rom_patch_path = \n"})
        EXPECT_NE(ini.find(key), std::string::npos) << key << "\n" << ini;
    EXPECT_EQ(read(dir.str("rom.cfg")), rom + "\n");
    EXPECT_EQ(read(dir.str("bios.cfg")), bios + "\n");
}

TEST_F(LauncherSession, WithoutABiosPlayDoesNothingAndQuitChangesNoFile) {
    ScratchFolder dir;
    dir.write("rom.cfg", uitest::guest("demo.gba") + "\n");
    std::vector<std::string> args;
    // The first start writes the default keybinds.ini; after that nothing changes.
    setenv("ZUD_SMOKE_FRAMES", "1", 1);
    EXPECT_EQ(preboot(dir, &args, ""), 1);
    unsetenv("ZUD_SMOKE_FRAMES");
    const auto before = snapshot(dir.path());
    EXPECT_EQ(preboot(dir, &args, (std::string("wait:3;") + kClickPlay + ";wait:3").c_str()), 1);
    // The click on PLAY must leave the argument vector as preboot() set it, with just the program
    // path.
    EXPECT_EQ(args, std::vector<std::string>{dir.str("quillmoor")});
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_FALSE(uitest::fs::exists(dir.path() / "config.ini"));
}

// The hotkeys panel names every key that fast-forwards the game, as the
// game's --help and the README do: the fast-forward hotkey and the assist
// key the game takes as well (2 unless config.ini [Launcher] says otherwise).
TEST_F(LauncherSession, TheHotkeysPanelNamesEveryKeyThatFastForwards) {
    // An assist key of 0 or a Turbo of None drops that key from the label, and the "or" with it;
    // 32 is shown as 3.
    const struct {
        const char* config;
        const char* button;
    } cases[] = {
        {"", "Tab or 2"},
        {"[KeyMap]\nTurbo = F3\n", "F3 or 2"},
        {"[Launcher]\nassist_fast_key = 32\n", "Tab or 3"},
        {"[Launcher]\nassist_fast_key = 0\n", "Tab"},
        {"[KeyMap]\nTurbo = None\n", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        ScratchFolder dir;
        dir.write("rom.cfg", uitest::guest("demo.gba") + "\n");
        // The first case runs without a config.ini at all, not with an empty one.
        if (*c.config) dir.write("config.ini", c.config);
        uitest::FrameTexts texts;
        std::vector<std::string> args;
        EXPECT_EQ(preboot(dir, &args, "view:settings;wait:3;quit"), 1);
        // The button right after the hotkey's name.
        std::istringstream drawn(texts.last());
        // The drawn texts come one per line. Once the label matches, the second getline takes the
        // line after it; if the label is never drawn, button stays empty and the comparison fails.
        std::string line, button;
        while (std::getline(drawn, line))
            if (line == "Fast-forward" && std::getline(drawn, button)) break;
        EXPECT_EQ(button, c.button) << texts.last();
    }
}

}  // namespace

namespace {

TEST(LauncherSessionFiles, RememberedAndTomlPaths) {
    ScratchFolder dir;
    const std::string rom = dir.write("games/x.gba", "x");
    const path cfg = dir.path() / "games" / "rom.cfg";
    // Relative to the remembered-path file's folder, not to the working folder.
    EXPECT_EQ(path(tarnwick_seam::resolve_sidecar_path("x.gba", cfg)), path(rom));
    EXPECT_EQ(path(tarnwick_seam::resolve_sidecar_path(rom, dir.path() / "rom.cfg")), path(rom));
    // A remembered path must lead to an existing file; a missing one gives an empty string, as an
    // empty entry does.
    EXPECT_EQ(tarnwick_seam::resolve_sidecar_path("gone.gba", cfg), "");
    EXPECT_EQ(tarnwick_seam::resolve_sidecar_path("", cfg), "");
    // game.toml values: relative to the toml file, normalised, not checked.
    const path toml = dir.path() / "conf" / "game.toml";
    // From conf/, "../roms/./a.gba" becomes roms/a.gba under the scratch folder, though neither
    // folder has been created.
    EXPECT_EQ(tarnwick_seam::resolve_toml_path("../roms/./a.gba", toml),
              (dir.path() / "roms" / "a.gba").string());
    EXPECT_EQ(tarnwick_seam::resolve_toml_path("/abs/b.gba", toml), "/abs/b.gba");
    EXPECT_EQ(tarnwick_seam::resolve_toml_path("", toml), "");
}

// Feeds out-of-range launcher settings through the conversion twice, on the same config. The
// limits seen are 0.25 to 4 for the gyro sensitivity (9 gives 4, 0.1 gives 0.25) and 2 to 10 for
// the fast-forward multiplier (1 gives 2, 12 gives 10).
TEST(LauncherSessionFiles, ChoicesAfterPlay) {
    const tarnwick::RunOptions options = tarnwick::game_run_options("qm1.sav");
    tarnwick_seam::SeamConfig config;
    config.scale = 5;
    // Zeroed first, so that each field the test does not set has a known value.
    RecompLauncherCSettings s{};
    s.window_scale = 0;  // keeps the previous scale
    s.fullscreen = 3;    // out of range: windowed
    s.linear_filter = 7;
    s.screen_kind = 9;
    s.volume_pct = 40;
    s.aspect_index = 2;  // no aspect list: 0
    s.gyro_sensitivity = 9.0f;
    s.ff_speed = 1;
    s.assist_key[0] = 44;
    std::snprintf(s.patch_path, sizeof s.patch_path, "%s", "p.ips");
    tarnwick_seam::launcher_choices_to_config(s, options, &config);
    EXPECT_EQ(config.scale, 5);
    EXPECT_EQ(config.fullscreen, 0);
    EXPECT_EQ(config.linear_filter, 1);
    EXPECT_EQ(config.screen, 0);
    EXPECT_EQ(config.volume, 40);
    EXPECT_EQ(config.aspect_index, 0);
    EXPECT_FLOAT_EQ(config.gyro_sensitivity, 4.0f);
    EXPECT_EQ(config.assist_fast_forward_multiplier, 2);
    EXPECT_EQ(config.assist_rewind_key, 44);
    EXPECT_EQ(config.rom_patch_path, "p.ips");
    // The second pass starts from the first one's result: a window scale of 2 now replaces the 5
    // that 0 had kept, and a fullscreen value below the range gives windowed just as 3 did.
    s.window_scale = 2;
    s.fullscreen = -1;
    s.gyro_sensitivity = 0.1f;
    s.ff_speed = 12;
    tarnwick_seam::launcher_choices_to_config(s, options, &config);
    EXPECT_EQ(config.scale, 2);
    EXPECT_EQ(config.fullscreen, 0);
    EXPECT_FLOAT_EQ(config.gyro_sensitivity, 0.25f);
    EXPECT_EQ(config.assist_fast_forward_multiplier, 10);
}

}  // namespace
