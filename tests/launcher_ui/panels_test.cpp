// The panels of the launcher pages through the program: the game card and
// the settings page (screen models, BIOS, hotkeys) on screenshots, hotkey and
// button captures into the bind files, Auto Map All, skip-on-boot, the BIOS
// chosen through the built-in browser, and battery-save import and clear.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include "gba/sha1.h"
#include "host/input_config.h"
#include "launcher/hotkeys.h"
#include "launcher/option_cyclers.h"
#include "launcher/ui/panels.h"
#include "launcher/ui/video_panel.h"
#include "session/program_runner.h"
#include "ui_fixture.h"

namespace {

namespace fs = std::filesystem;
using uitest::demo;
using uitest::kHaveDemo;

std::map<std::string, std::string> section(const std::string& file, const char* name) {
    std::map<std::string, std::string> kv;
    tarnwick::read_ini_section(file, name, [&](const std::string& k, const std::string& v) { kv[k] = v; });
    return kv;
}

// The average of one channel-summed pixel block: enough to tell two button
// captions apart.
std::vector<unsigned char> crop(const std::string& file, int x0, int y0, int x1, int y1) {
    int w = 0, h = 0, n = 0;
    std::vector<unsigned char> out;
    unsigned char* px = stbi_load(file.c_str(), &w, &h, &n, 3);
    if (!px) return out;
    for (int y = y0; y < y1 && y < h; ++y)
        for (int x = x0; x < x1 && x < w; ++x)
            for (int c = 0; c < 3; ++c) out.push_back(px[(y * w + x) * 3 + c]);
    stbi_image_free(px);
    return out;
}

void keep_shot(const qmtest::TempDir& dir, const std::string& name) {
    fs::create_directories(QM_LAUNCHER_TEST_SHOTS);
    std::error_code ec;
    fs::copy_file(dir.str("screenshots/" + name), std::string(QM_LAUNCHER_TEST_SHOTS) + "/" + name,
                  fs::copy_options::overwrite_existing, ec);
}

class LauncherPanels : public LauncherWindowTest {
protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (IsSkipped()) return;
        if (!kHaveDemo) GTEST_SKIP() << "the demo program is not built (no guest toolchain)";
        uitest::place_demo(dir_);
        fs::copy_file(uitest::guest("demo.gba"), dir_.path() / "demo.gba");
        dir_.write("rom.cfg", dir_.str("demo.gba") + "\n");
    }
    void with_bios() {
        fs::copy_file(uitest::guest("bios.bin"), dir_.path() / "gba_bios.bin");
        dir_.write("bios.cfg", dir_.str("gba_bios.bin") + "\n");
    }
    qmtest::ProgramResult run(const std::string& script, std::vector<std::string> more = {},
                              std::vector<std::string> args = {}) {
        std::vector<std::string> env = {"ZUD_TEST_HIDDEN=1", "SDL_AUDIODRIVER=dummy", "TARNWICK_NO_LAUNCHER=",
                                        "PATH=/nonexistent"};
        if (!script.empty()) env.push_back("ZUD_SCRIPT=" + script);
        env.insert(env.end(), more.begin(), more.end());
        return qmtest::run_program(demo(), args, dir_, env);
    }
    std::string file(const std::string& name) const { return qmtest::TempDir::read(dir_.str(name)); }
    qmtest::TempDir dir_;
};

// Screen model button of the display panel, in the 1100 x 880 window.
constexpr const char* kScreenModel = "click:400,308";

TEST_F(LauncherPanels, ScreenshotsShowTheGameCardTheScreenModelsTheBiosAndTheHotkeys) {
    std::string script = "wait:3;shot:panels_dash.png;view:settings;wait:3;shot:panels_model0.png";
    for (int i = 1; i <= 4; ++i)
        script += std::string(";") + kScreenModel + ";wait:2;shot:panels_model" + std::to_string(i) + ".png";
    qmtest::ProgramResult r = run(script + ";quit");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::vector<unsigned char>> captions;
    for (int i = 0; i <= 4; ++i) {
        const std::string name = "panels_model" + std::to_string(i) + ".png";
        ASSERT_TRUE(fs::exists(dir_.str("screenshots/" + name))) << r.err;
        keep_shot(dir_, name);
        captions.push_back(crop(dir_.str("screenshots/" + name), 291, 294, 511, 322));
        ASSERT_FALSE(captions.back().empty());
    }
    keep_shot(dir_, "panels_dash.png");
    // Five different captions: Raw, Unlit, Frontlit, Backlit, Classic.
    for (int i = 0; i < 5; ++i)
        for (int j = i + 1; j < 5; ++j) EXPECT_NE(captions[i], captions[j]) << i << " vs " << j;
    // Closing the window keeps the last screen model.
    EXPECT_NE(file("config.ini").find("\nscreen = classic\n"), std::string::npos) << file("config.ini");
}

TEST_F(LauncherPanels, HotkeyCaptureWritesTheKeyMapAndBackspaceUnbinds) {
    qmtest::ProgramResult r =
        run("view:settings;wait:2;caphk:2;key:F5;wait:2;caphk:4;key:backspace;wait:2;shot:panels_hotkeys.png;quit");
    ASSERT_EQ(r.status, 0) << r.err;
    keep_shot(dir_, "panels_hotkeys.png");
    const std::string ini = file("config.ini");
    EXPECT_NE(ini.find("Pause = F5"), std::string::npos) << ini;
    EXPECT_NE(ini.find(std::string(kHotkeyKey[4]) + " = None"), std::string::npos) << ini;
    // The game's own reader sees F5 as its pause key.
    EXPECT_EQ(section(dir_.str("config.ini"), "KeyMap")["Pause"], "F5");
}

TEST_F(LauncherPanels, ButtonCaptureWritesPlayerOneAndTheGameReadsQAsL) {
    qmtest::ProgramResult r = run("view:controller;wait:2;capbtn:6;key:q;wait:2;shot:panels_ctl.png;quit");
    ASSERT_EQ(r.status, 0) << r.err;
    keep_shot(dir_, "panels_ctl.png");
    const std::string ini = file("keybinds.ini");
    const size_t p1 = ini.find("[player1]");
    ASSERT_NE(p1, std::string::npos) << ini;
    EXPECT_NE(ini.find("l       = Q", p1), std::string::npos) << ini;
    // The game's reader: the row "l" (KEYINPUT bit 9) resolves to the Q key.
    const auto binds = section(dir_.str("keybinds.ini"), "player1");
    ASSERT_TRUE(binds.count(tarnwick::kBindKeys[9]));
    EXPECT_EQ(tarnwick::resolve_key_name(binds.at(tarnwick::kBindKeys[9])), SDL_SCANCODE_Q);
}

TEST_F(LauncherPanels, AutoMapAllCapturesTheTenButtonsInOrder) {
    // Auto Map All, then ten keys, one per frame the next capture opens in.
    std::string script = "view:controller;wait:3;click:107,304;wait:2";
    const char* keys[10] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    for (const char* k : keys) script += std::string(";key:") + k + ";wait:2";
    qmtest::ProgramResult r = run(script + ";quit");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto binds = section(dir_.str("keybinds.ini"), "player1");
    // Up, Down, Left, Right, A, B, L, R, Start, Select in capture order.
    const std::map<std::string, std::string> want = {{"up", "1"},    {"down", "2"}, {"left", "3"}, {"right", "4"},
                                                     {"a", "5"},     {"b", "6"},    {"l", "7"},    {"r", "8"},
                                                     {"start", "9"}, {"select", "0"}};
    for (const auto& [row, key] : want) {
        ASSERT_TRUE(binds.count(row)) << row;
        EXPECT_EQ(binds.at(row), key) << row;
    }
}

TEST_F(LauncherPanels, SkipOnBootThenPlayMakesTheNextStartSkipTheLauncher) {
    with_bios();
    const std::vector<std::string> game_end = {"TARNWICK_FRAMEDUMP_DIR=" + dir_.str("frames"),
                                               "TARNWICK_FRAMEDUMP_START=10", "TARNWICK_FRAMEDUMP_COUNT=1"};
    fs::create_directories(dir_.str("frames"));
    // Tick the box, confirm "Skip on Boot", then PLAY.
    qmtest::ProgramResult r = run("wait:3;click:40,818;wait:2;click:532,492;wait:2;click:971,818;wait:3", game_end);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("host_window: open"), std::string::npos) << r.out;
    EXPECT_NE(file("config.ini").find("skip_launcher = 1"), std::string::npos) << file("config.ini");
    // The next start without arguments: no launcher window (its script never
    // runs), the game starts with the remembered ROM, BIOS and settings; a
    // scale changed in [Launcher] reaches the game window as --scale 2.
    std::string ini = file("config.ini");
    const size_t at = ini.find("scale = 3");
    ASSERT_NE(at, std::string::npos) << ini;
    ini.replace(at, 9, "scale = 2");
    dir_.write("config.ini", ini);
    r = run("shot:never.png;quit", game_end);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("[dbg] script"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_.str("screenshots/never.png")));
    EXPECT_NE(r.out.find("host_window: open"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("window=480x320"), std::string::npos) << r.out;
}

TEST_F(LauncherPanels, BiosBrowseGoesThroughTheBuiltInBrowser) {
    fs::copy_file(uitest::guest("bios.bin"), dir_.path() / "gba_bios.bin");
    dir_.write("short.bin", std::string(100, 'x'));
    // The wrong file first: refused, nothing remembered.
    qmtest::ProgramResult r = run(
        "view:settings;wait:2;shot:panels_nobios.png;click:1003,438;wait:2;text:short.bin;wait:1;click:303,721;wait:2;"
        "shot:panels_bios_wrong.png;quit");
    ASSERT_EQ(r.status, 0) << r.err;
    keep_shot(dir_, "panels_nobios.png");
    keep_shot(dir_, "panels_bios_wrong.png");
    EXPECT_FALSE(fs::exists(dir_.str("bios.cfg")));
    // The right one: remembered in bios.cfg.
    r = run("view:settings;wait:2;click:1003,438;wait:2;text:gba_bios.bin;wait:1;click:303,721;wait:2;"
            "shot:panels_bios_ok.png;quit");
    ASSERT_EQ(r.status, 0) << r.err;
    keep_shot(dir_, "panels_bios_ok.png");
    EXPECT_NE(file("bios.cfg").find(dir_.str("gba_bios.bin")), std::string::npos) << file("bios.cfg");
}

TEST_F(LauncherPanels, BatterySaveImportAndClearKeepThePreviousSaveAsBackup) {
    // Saves of the size of the SRAM chip.
    const std::string old_save = "OLD" + std::string(32765, '\0'), new_save = "NEW" + std::string(32765, '\0');
    dir_.write("saves/qm1.sav", old_save);
    dir_.write("new.sav", new_save);
    qmtest::ProgramResult r =
        run("wait:3;click:265,714;wait:2;text:new.sav;wait:1;click:303,721;wait:2;shot:panels_imported.png;quit");
    ASSERT_EQ(r.status, 0) << r.err;
    keep_shot(dir_, "panels_imported.png");
    EXPECT_EQ(file("saves/qm1.sav"), new_save);
    EXPECT_EQ(file("saves/qm1.sav.bak"), old_save);
    // Clear, then "Clear Save" in the question it asks.
    r = run("wait:3;click:357,714;wait:2;click:394,487;wait:2;quit");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir_.str("saves/qm1.sav")));
    EXPECT_EQ(file("saves/qm1.sav.bak"), new_save);
    EXPECT_EQ(file("saves/qm1.sav.bak.2"), old_save);
}

// Pixels of the screenshot within the rectangle whose colour is near rgb
// (the theme's success or warning colour, anti-aliased text included).
int pixels_near(const std::string& file, int x0, int y0, int x1, int y1, uint32_t rgb) {
    const std::vector<unsigned char> px = crop(file, x0, y0, x1, y1);
    const int want[3] = {static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8 & 0xFF), static_cast<int>(rgb & 0xFF)};
    int n = 0;
    for (size_t i = 0; i + 2 < px.size(); i += 3) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(static_cast<int>(px[i + c]) - want[c]));
        n += d <= 40;
    }
    return n;
}
constexpr uint32_t kOk = 0x46E39B, kWarn = 0xF5B23C;

// The built-in browser opened a second time in one window takes a typed
// name as the first did (the field focused with its text selected), so a
// second Import replaces the save; the refusal of the first leaves the card.
TEST_F(LauncherPanels, TheBuiltInBrowserTakesATypedNameEveryTimeItOpens) {
    const std::string good = "NEW" + std::string(32765, '\0');
    dir_.write("saves/qm1.sav", "OLD" + std::string(32765, '\0'));
    dir_.write("odd.sav", std::string(100, 'x'));
    dir_.write("new.sav", good);
    // Import, and Import once the refusal stands over the save row.
    const std::string use = ";wait:1;click:303,721;wait:2;";
    qmtest::ProgramResult r = run("wait:3;click:265,714;wait:2;text:odd.sav" + use +
                                  "shot:browser_refused.png;click:265,693;wait:2;text:new.sav" + use +
                                  "shot:browser_imported.png;quit");
    ASSERT_EQ(r.status, 0) << r.err;
    keep_shot(dir_, "browser_imported.png");
    EXPECT_TRUE(file("saves/qm1.sav") == good) << "the second import replaced the save";
    EXPECT_GT(pixels_near(dir_.str("screenshots/browser_refused.png"), 40, 575, 410, 635, kWarn), 100);
    EXPECT_EQ(pixels_near(dir_.str("screenshots/browser_imported.png"), 40, 575, 410, 635, kWarn), 0);
}

// A BIOS turned down while a good one is chosen: the good one stays, and the
// line says why the new one was not taken as a failure, not in the colour
// of the verdict it replaced. Clear then removes the choice: bios.cfg goes
// and PLAY does not start the game.
TEST_F(LauncherPanels, ABiosTurnedDownIsAFailureAndClearClears) {
    with_bios();
    dir_.write("short.bin", std::string(100, 'x'));
    // The status line of the system panel in the 1100 x 880 window.
    const int x0 = 575, y0 = 500, x1 = 1040, y1 = 550;
    qmtest::ProgramResult r = run("view:settings;wait:3;shot:bios_good.png;click:1003,438;wait:2;text:short.bin;"
                                  "wait:1;click:303,721;wait:2;shot:bios_refused.png;quit");
    ASSERT_EQ(r.status, 0) << r.err;
    keep_shot(dir_, "bios_refused.png");
    const std::string good = dir_.str("screenshots/bios_good.png"), refused = dir_.str("screenshots/bios_refused.png");
    EXPECT_GT(pixels_near(good, x0, y0, x1, y1, kOk), 100);
    EXPECT_EQ(pixels_near(good, x0, y0, x1, y1, kWarn), 0);
    EXPECT_EQ(pixels_near(refused, x0, y0, x1, y1, kOk), 0);
    EXPECT_GT(pixels_near(refused, x0, y0, x1, y1, kWarn), 100);
    EXPECT_EQ(file("bios.cfg"), dir_.str("gba_bios.bin") + "\n");

    // A game that PLAY starts all the same ends after its first frame.
    fs::create_directories(dir_.path() / "frames");
    r = run("view:settings;wait:3;click:657,480;wait:2;shot:bios_cleared.png;click:971,818;wait:3;quit",
            {"TARNWICK_FRAMEDUMP_DIR=" + dir_.str("frames"), "TARNWICK_FRAMEDUMP_COUNT=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    keep_shot(dir_, "bios_cleared.png");
    EXPECT_FALSE(fs::exists(dir_.path() / "bios.cfg"));
    EXPECT_EQ(r.out.find("host_window: open"), std::string::npos) << "PLAY started the game without a BIOS";
    EXPECT_GT(pixels_near(dir_.str("screenshots/bios_cleared.png"), 575, 455, 1040, 500, kWarn), 100);
}

// A hotkey on the key of a game button (the FPS readout on A's X, Fullscreen
// on F11 given to L) is drawn in the warning colour on the hotkeys panel and
// on the key table, and named under each; with the defaults nothing is.
TEST_F(LauncherPanels, AHotkeyOnAButtonsKeyIsShownInTheWarningColour) {
    auto shots = [&](const char* tag) {
        const qmtest::ProgramResult r = run(std::string("view:settings;wait:3;shot:hk_") + tag +
                                            ".png;view:controller;wait:3;shot:keys_" + tag + ".png;quit");
        EXPECT_EQ(r.status, 0) << r.err;
        keep_shot(dir_, std::string("hk_") + tag + ".png");
        keep_shot(dir_, std::string("keys_") + tag + ".png");
        // The hotkeys panel, and the key table with the lines under it.
        return std::make_pair(pixels_near(dir_.str(std::string("screenshots/hk_") + tag + ".png"), 24, 587, 1062,
                                          770, kWarn),
                              pixels_near(dir_.str(std::string("screenshots/keys_") + tag + ".png"), 24, 115, 1077,
                                          400, kWarn));
    };
    const auto plain = shots("plain");
    EXPECT_EQ(plain.first, 0);
    EXPECT_EQ(plain.second, 0);
    dir_.write("config.ini", "[KeyMap]\nDisplayPerf = X\nFullscreen = F11\n");
    dir_.write("keybinds.ini",
               "[player1]\na = X\nb = Z\nselect = Right Shift\nstart = Return\nright = Right\nleft = Left\n"
               "up = Up\ndown = Down\nr = V\nl = F11\n");
    const auto shared = shots("shared");
    EXPECT_GT(shared.first, 300);
    EXPECT_GT(shared.second, 300);
}

// The wrong BIOS's message, read from the model after the frame loop.
class LauncherPanelsWindow : public LauncherWindowTest {};

TEST_F(LauncherPanelsWindow, AWrongBiosNamesWhatWasExpectedAndWhatWasFound) {
    uitest::ScratchFolder dir;
    dir.write("short.bin", std::string(100, 'x'));
    const char* old_path = getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    setenv("PATH", "/nonexistent", 1);
    const uitest::LoopResult r = uitest::run_loop(
        "view:settings;wait:2;click:1003,438;wait:2;text:short.bin;wait:1;click:303,721;wait:2;quit", true,
        uitest::guest("demo.gba").c_str());
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(r.bios_path, "");
    EXPECT_NE(r.bios_status.find("expected 16384 bytes"), std::string::npos) << r.bios_status;
    EXPECT_NE(r.bios_status.find("got 100"), std::string::npos) << r.bios_status;
}

// Tables of the panels without a window.
TEST(LauncherPanelTables, HotkeyColumnsScaleLabelsAndShownHotkeys) {
    for (auto [w, cols] : std::vector<std::pair<float, int>>{{0, 1}, {559, 1}, {560, 2}, {900, 3}, {2000, 3}})
        EXPECT_EQ(hotkey_columns(w), cols) << w;
    EXPECT_STREQ(window_scale_label(0), "1x");
    EXPECT_STREQ(window_scale_label(1), "1x");
    EXPECT_STREQ(window_scale_label(4), "4x");
    EXPECT_STREQ(window_scale_label(6), "6x");
    EXPECT_STREQ(window_scale_label(9), "");
    RecompLauncherCHostConfig host{};
    launcher_profile_apply(&host);
    LauncherModel* m = new LauncherModel{};
    RecompLauncherCSettings settings{};
    launcher_model_init(m, &settings, &host, nullptr);
    int shown[18];
    int n = shown_hotkeys(m, shown);
    ASSERT_EQ(n, 8);
    const int gba[8] = {0, 2, 4, 5, 6, 7, 8, 9};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(shown[i], gba[i]);
    m->offer_solar = true;
    m->offer_open_launcher = true;
    n = shown_hotkeys(m, shown);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(shown[8], 11);
    EXPECT_EQ(shown[11], 16);
    // A stored scale of 9 survives being written back unchanged.
    m->settings.window_scale = 9;
    launcher_model_set_scale(m, m->settings.window_scale);
    EXPECT_EQ(m->settings.window_scale, 9);
    delete m;
}

// The card of a file that is not the ROM says, as the command line does,
// which ROM this edition takes and what was found.
TEST(LauncherPanelTables, AWrongRomNamesTheRomThisEditionTakes) {
    qmtest::TempDir dir;
    const std::string wrong = dir.write("wrong.gba", std::string(100, 'x'));
    tarnwick_seam::LauncherHost record;
    const tarnwick::RunOptions options = tarnwick::game_run_options("qm1.sav");
    tarnwick_seam::fill_launcher_host(&record, options, "", dir.str("config.ini"), dir.str("keybinds.ini"), "");
    LauncherModel* m = new LauncherModel{};
    RecompLauncherCSettings settings{};
    launcher_model_init(m, &settings, &record.host, wrong.c_str());
    char detail[256];
    unrecognized_rom_detail(m, detail, sizeof detail);
    const std::string found = gba::sha1(reinterpret_cast<const uint8_t*>(std::string(100, 'x').data()), 100).hex();
    EXPECT_EQ(std::string(detail), std::string("Expected the demo ROM (demo.gba), SHA-1 ") + options.expected_rom_sha1 +
                                       "; found 100 bytes, SHA-1 " + found + ".");
    delete m;
}

TEST(LauncherPanelTables, PadCodeTexts) {
    char buf[96];
    settings_pad_label(0, buf, sizeof buf);
    EXPECT_STREQ(buf, "(unbound)");
    settings_pad_label(1 + SDL_CONTROLLER_BUTTON_BACK, buf, sizeof buf);
    EXPECT_STREQ(buf, "select");
    settings_pad_label(109, buf, sizeof buf);  // axis 4, positive side
    EXPECT_EQ(std::string(buf), std::string(SDL_GameControllerGetStringForAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT)) + "+");
    settings_pad_label(1000 + 0b11, buf, sizeof buf);
    EXPECT_STREQ(buf, "a + b");
    settings_pad_label(1000, buf, sizeof buf);
    EXPECT_STREQ(buf, "(unbound)");
}

TEST(LauncherPanelTables, SaveNameFitsFromTheRight) {
    // Without a GUI context CalcTextSize is unavailable; a width of 0 leaves
    // the name whole, which needs none.
    char out[64];
    fit_name_right("a_very_long_save_name.sav", 0.0f, out, sizeof out);
    EXPECT_STREQ(out, "a_very_long_save_name.sav");
    EXPECT_EQ(battery_save_size(nullptr), -1);
    EXPECT_EQ(battery_save_size("/nonexistent/x.sav"), -1);
}

}  // namespace

namespace {

TEST(LauncherPanelTables, ShaderPresetsSkipHiddenFoldersAndNameFilesByTheirPath) {
    const fs::path root = asset("assets/shaders");
    std::error_code ec;
    if (fs::exists(root.parent_path(), ec)) GTEST_SKIP() << "an assets folder already exists beside the test program";
    auto put = [&](const char* rel) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << "void main() {}";
    };
    put("_lib/common.glsl");
    put(".hidden/x.glsl");
    put("Arcade/CRT-Lottes.GLSLP");
    put("crt/crt-easymode.glslp");
    put("notes.txt");
    refresh_shader_presets();
    std::vector<std::string> names;
    for (const ShaderPresetEntry& e : g_shader_presets) names.push_back(e.name);
    const std::string lottes = (root / "Arcade/CRT-Lottes.GLSLP").generic_string();
    const bool matches = shader_path_matches(lottes.c_str(), "assets/shaders/Arcade/CRT-Lottes.GLSLP");
    const bool empty_matches = shader_path_matches(lottes.c_str(), "");
    fs::remove_all(root.parent_path(), ec);
    EXPECT_EQ(names, (std::vector<std::string>{"Arcade CRT Lottes", "Crt Crt Easymode"}));
    EXPECT_TRUE(matches);
    EXPECT_FALSE(empty_matches);
    refresh_shader_presets();
    EXPECT_TRUE(g_shader_presets.empty());
}

}  // namespace
