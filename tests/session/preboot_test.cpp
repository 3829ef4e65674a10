// The pre-boot: which starts show the launcher, the [Launcher] and [Solar]
// sections of config.ini, the game.toml path lookup and the run arguments.
#include "session/preboot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "session/checked_files.h"
#include "support/scratch_dir.h"

namespace {

using tarnwick_seam::SeamConfig;
using Vec = std::vector<std::string>;

TEST(Preboot, DecidesWithoutTheLauncher) {
    qmtest::TempDir dir;
    const std::string prog = dir.str("quillmoor");
    tarnwick::RunOptions o = tarnwick::game_run_options("x.sav");
    unsetenv("TARNWICK_NO_LAUNCHER");

    // A direct run keeps its arguments and drops --launcher.
    Vec a = {prog, "--launcher", "--rom", "g.gba", "--no-launcher"};
    EXPECT_EQ(game_launcher_preboot(a, o), 0);
    EXPECT_EQ(a, (Vec{prog, "--rom", "g.gba"}));

    // The launcher would be shown: this build says so.
    a = {prog};
    EXPECT_EQ(game_launcher_preboot(a, o), tarnwick_seam::kLauncherUnavailable);

    // Refused by the environment: nothing appended. "0" and empty do nothing.
    setenv("TARNWICK_NO_LAUNCHER", "false", 1);
    a = {prog};
    EXPECT_EQ(game_launcher_preboot(a, o), 0);
    EXPECT_EQ(a, Vec{prog});
    setenv("TARNWICK_NO_LAUNCHER", "0", 1);
    a = {prog};
    EXPECT_EQ(game_launcher_preboot(a, o), tarnwick_seam::kLauncherUnavailable);
    unsetenv("TARNWICK_NO_LAUNCHER");

    // skip_launcher appends the setting arguments; --launcher overrides it.
    dir.write("config.ini", "[Launcher]\nskip_launcher = 1\nscale = 5\nscreen = backlit\nfullscreen = 2\n");
    a = {prog};
    EXPECT_EQ(game_launcher_preboot(a, o), 0);
    EXPECT_EQ(a, (Vec{prog, "--scale", "5", "--volume", "100", "--linear-filter", "0", "--screen", "backlit",
                      "--fullscreen=2"}));
    a = {prog, "--launcher"};
    EXPECT_EQ(game_launcher_preboot(a, o), tarnwick_seam::kLauncherUnavailable);
    // --no-launcher and the variable start without the saved settings, even
    // where skip_launcher would append them.
    a = {prog, "--no-launcher"};
    EXPECT_EQ(game_launcher_preboot(a, o), 0);
    EXPECT_EQ(a, Vec{prog});
    setenv("TARNWICK_NO_LAUNCHER", "1", 1);
    a = {prog};
    EXPECT_EQ(game_launcher_preboot(a, o), 0);
    EXPECT_EQ(a, Vec{prog});
    unsetenv("TARNWICK_NO_LAUNCHER");
}

// The [Launcher] section is written whole through a temporary: other
// sections stay, and a pipe or a huge file in config.ini's place is left
// alone (nothing waits on the pipe).
TEST(Preboot, SavingTheLauncherSectionReplacesTheFileWholeOrNotAtAll) {
    qmtest::TempDir dir;
    const std::string ini = dir.write("config.ini", "[KeyMap]\nPause = F5\n[Launcher]\nscale = 2\n");
    SeamConfig c;
    c.scale = 4;
    EXPECT_TRUE(tarnwick_seam::seam_config_save(ini, c));
    const std::string text = qmtest::TempDir::read(ini);
    EXPECT_EQ(text.rfind("[KeyMap]\nPause = F5\n\n[Launcher]\nscale = 4\n", 0), 0u) << text;
    EXPECT_FALSE(std::filesystem::exists(ini + ".tmp"));

    const std::string pipe = dir.str("pipe.ini");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(tarnwick_seam::seam_config_save(pipe, c));
    EXPECT_EQ(std::filesystem::symlink_status(pipe).type(), std::filesystem::file_type::fifo);
    const std::string huge = dir.write("huge.ini", "[Launcher]\n");
    std::filesystem::resize_file(huge, (4u << 20) + 1);
    EXPECT_FALSE(tarnwick_seam::seam_solar_save(huge, tarnwick_seam::SeamSolar{}));
    EXPECT_EQ(std::filesystem::file_size(huge), (4u << 20) + 1);
}

TEST(Preboot, LauncherSectionClampsAndTokens) {
    qmtest::TempDir dir;
    const std::string ini =
        dir.write("config.ini",
                  "[Other]\nscale = 7\n[LauncherX]\n  scale = 0 \nvolume = 250\nfullscreen = -1\n"
                  "screen = 2\n; comment\nrom_patch_enabled = 1\ngyro_sensitivity = 9\n"
                  "SkipLauncher = 1\n");
    SeamConfig c;
    tarnwick_seam::seam_config_load(ini, &c);
    EXPECT_EQ(c.scale, 1);
    EXPECT_EQ(c.volume, 100);
    EXPECT_EQ(c.fullscreen, 0);
    EXPECT_EQ(c.screen, 0);  // a number is not a token
    EXPECT_EQ(c.rom_patch_enabled, 0);
    EXPECT_EQ(c.gyro_sensitivity, 4.0f);
    EXPECT_EQ(c.skip_launcher, 0);

    // Without the section nothing changes, not even by clamping.
    SeamConfig d;
    d.scale = 99;
    tarnwick_seam::seam_config_load(dir.write("none.ini", "[KeyMap]\na = b\n"), &d);
    EXPECT_EQ(d.scale, 99);
}

TEST(Preboot, SavingTwiceGivesTheSameFile) {
    qmtest::TempDir dir;
    const std::string ini =
        dir.write("config.ini", "[KeyMap]\nquit = Escape\n\n\n[Launcher]\nscale = 2\n[Touch]\nx = 1\n");
    SeamConfig c;
    c.screen = 2;
    c.gyro_sensitivity = 0.25f;
    tarnwick_seam::seam_config_save(ini, c);
    const std::string once = qmtest::TempDir::read(ini);
    tarnwick_seam::seam_config_save(ini, c);
    EXPECT_EQ(qmtest::TempDir::read(ini), once);
    EXPECT_EQ(once.find("[KeyMap]\nquit = Escape\n\n\n[Touch]\nx = 1\n\n[Launcher]\nscale = 3\n"), 0u);
    EXPECT_NE(once.find("screen = frontlit\n"), std::string::npos);
    EXPECT_NE(once.find("gyro_sensitivity = 0.25\n"), std::string::npos);
    SeamConfig back;
    tarnwick_seam::seam_config_load(ini, &back);
    EXPECT_EQ(back.screen, 2);
}

TEST(Preboot, SolarKeepsUnknownKeys) {
    qmtest::TempDir dir;
    const std::string ini = dir.write("config.ini", "[Solar]\nzip = 1\nmine = keep\nsource = manual\n");
    tarnwick_seam::SeamSolar s;
    tarnwick_seam::seam_solar_load(ini, &s);
    EXPECT_EQ(s.source, 1);
    tarnwick_seam::seam_solar_save(ini, s);
    EXPECT_EQ(
        qmtest::TempDir::read(ini),
        "[Solar]\nzip = 1\ncountry = us\nsource = manual\nmanual_step = 0\nfull_sun = 900\nmine = keep\n");
}

TEST(Preboot, TomlPathLookup) {
    qmtest::TempDir dir;
    const std::string toml =
        dir.write("game.toml",
                  "[rom]\npath = \"\"\npath = 'single'\npath = \"one\n[bios]\n  path = \"b/TBD\" # c\n"
                  "[rom]\npath = \"r.gba\"\n");
    EXPECT_EQ(tarnwick_seam::toml_path_value(toml, "bios", "path"), "b/TBD");
    EXPECT_EQ(tarnwick_seam::toml_path_value(toml, "rom", "path"), "");  // "" matches first, empty
    EXPECT_EQ(tarnwick_seam::toml_path_value(dir.str("none.toml"), "rom", "path"), "");
    const std::string later = dir.write("g2.toml", "[rom]\npath = 'x'\npath = \"y.gba\"\n");
    EXPECT_EQ(tarnwick_seam::toml_path_value(later, "rom", "path"), "y.gba");
}

TEST(Preboot, VerifierVerdicts) {
    qmtest::TempDir dir;
    tarnwick_seam::RecompLauncherCBiosVerify v;
    EXPECT_EQ(tarnwick_seam::verify_retail_gba_bios(nullptr, nullptr), 0);
    EXPECT_EQ(tarnwick_seam::verify_retail_gba_bios("", &v), 1);
    EXPECT_EQ(v.usable, 0);
    EXPECT_STREQ(v.message, "Test BIOS required (16 KB).");
    EXPECT_EQ(tarnwick_seam::verify_retail_gba_bios(dir.write("b.bin", std::string(16384, 'x')).c_str(), &v),
              1);
    EXPECT_EQ(v.usable, 0);
    EXPECT_NE(std::string(v.message).size(), 0u);
}

}  // namespace

namespace {

TEST(Preboot, ViewArguments) {
    SeamConfig c;
    tarnwick::RunOptions o = tarnwick::game_run_options("x.sav");
    auto args_of = [&](const SeamConfig& cfg) {
        Vec a;
        tarnwick_seam::seam_append_setting_args(a, cfg, o);
        return Vec(a.begin() + 8, a.end());  // after scale, volume, linear filter, screen
    };
    EXPECT_EQ(args_of(c), Vec{});
    c.widescreen = 1;
    o.wide_view_width = 288;
    EXPECT_EQ(args_of(c), (Vec{"--view-width", "288"}));
    o.resize_view_capable = true;
    o.resize_max_width = 400;
    EXPECT_EQ(args_of(c), (Vec{"--resize-view"}));
    const uint16_t widths[] = {240, 320};
    o.aspect_widths = widths;
    o.aspect_count = 2;
    c.aspect_index = 5;  // out of range: the first entry, which is not wider than 240
    EXPECT_EQ(args_of(c), Vec{});
    c.aspect_index = 1;
    EXPECT_EQ(args_of(c), (Vec{"--view-width", "320"}));
    o.adaptive_view_offered = true;
    c.adaptive_view = 1;
    c.fullscreen = 1;
    Vec a;
    tarnwick_seam::seam_append_setting_args(a, c, o);
    EXPECT_EQ(Vec(a.end() - 2, a.end()), (Vec{"--fullscreen=1", "--resize-view"}));
    o.gyro_offered = true;
    a.clear();
    tarnwick_seam::seam_append_setting_args(a, SeamConfig{}, o);
    EXPECT_EQ(Vec(a.end() - 2, a.end()), (Vec{"--gyro-sensitivity", "1.000000"}));
}

TEST(Preboot, ValidationAnswersHelpAndReadsSidecars) {
    qmtest::TempDir dir;
    tarnwick::RunOptions o = tarnwick::game_run_options("x.sav");
    Vec a = {dir.str("quillmoor"), "--rom", "-h"};
    EXPECT_EQ(game_validate_inputs(a, o), 0);
    EXPECT_EQ(a.size(), 3u);

    dir.write("bios.cfg", dir.str("b.bin") + " \t\r\n");
    EXPECT_EQ(tarnwick_seam::read_remembered_path(dir.str("bios.cfg")), dir.str("b.bin"));
    // bios.cfg names a file that is not there: the BIOS is rejected first.
    a = {dir.str("quillmoor")};
    testing::internal::CaptureStderr();
    EXPECT_EQ(game_validate_inputs(a, o), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("[qm1] BIOS identity rejected: ", 0), 0u) << err;
    EXPECT_EQ(a.size(), 1u);
}

// A check of the start reuses what an earlier check of the same start read
// and accepted, while the files are unchanged: here the kept digests are
// the edition's, which the files' contents are not, so only the kept ones
// can pass; a file changed since is read again and refused.
TEST(Preboot, InputChecksReuseTheFilesAnEarlierCheckAccepted) {
    namespace fs = std::filesystem;
    qmtest::TempDir dir;
    const tarnwick::RunOptions o = tarnwick::game_run_options("x.sav");
    const std::string bios = dir.write("b.bin", std::string(16384, 'b'));
    const std::string rom = dir.write("r.gba", std::string(4096, 'r'));
    tarnwick::keep_checked_file({bios, tarnwick::file_stamp(bios), std::vector<uint8_t>(16384, 'b'),
                                 "1111111111111111111111111111111111111111"});
    tarnwick::keep_checked_file({rom, tarnwick::file_stamp(rom), std::vector<uint8_t>(4096, 'r'),
                                 "2222222222222222222222222222222222222222"});
    const Vec args = {dir.str("quillmoor"), "--rom", rom, "--bios", bios};
    tarnwick_seam::InputCheck check = tarnwick_seam::check_inputs(args, o);
    EXPECT_TRUE(check.ok()) << check.problem;
    check = tarnwick_seam::check_inputs(args, o);  // the files stay kept for the session
    EXPECT_TRUE(check.ok()) << check.problem;

    fs::last_write_time(rom, fs::last_write_time(rom) + std::chrono::seconds(2));
    check = tarnwick_seam::check_inputs(args, o);
    EXPECT_EQ(check.problem.rfind("ROM SHA-1 mismatch: got ", 0), 0u) << check.problem;
    fs::last_write_time(bios, fs::last_write_time(bios) + std::chrono::seconds(2));
    check = tarnwick_seam::check_inputs(args, o);
    EXPECT_EQ(check.problem.rfind("BIOS identity rejected: BIOS SHA-1 mismatch", 0), 0u) << check.problem;
    tarnwick::CheckedFile taken;
    tarnwick::take_checked_file(bios, &taken);
    tarnwick::take_checked_file(rom, &taken);
}

}  // namespace
