// The program's launcher start: no arguments open the launcher; its
// screenshots match small reference pictures; smoke frames end it with
// status 0 and no file changed; PLAY runs the demo in the game window.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <vector>

#include "deadline_run.h"
#include "session/program_runner.h"
#include "ui_fixture.h"

namespace {

namespace fs = std::filesystem;
using uitest::demo;
using uitest::kHaveDemo;
using uitest::place_demo;

std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().filename() == "stdout.txt" ||
            e.path().filename() == "stderr.txt" || e.path().filename() == "quillmoor-demo")
            continue;
        files[e.path().string()] = qmtest::TempDir::read(e.path().string());
    }
    return files;
}

// The picture averaged over 4 x 4 blocks: small enough to keep as a
// reference, coarse enough that the font's exact hinting does not matter.
struct Small {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
};

Small shrink(const std::string& file) {
    Small s;
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(file.c_str(), &w, &h, &n, 3);
    if (!px) return s;
    s.w = w / 4;
    s.h = h / 4;
    s.rgb.resize(static_cast<size_t>(s.w * s.h * 3));
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx) sum += px[((y * 4 + dy) * w + x * 4 + dx) * 3 + c];
                s.rgb[static_cast<size_t>((y * s.w + x) * 3 + c)] = static_cast<unsigned char>(sum / 16);
            }
    stbi_image_free(px);
    return s;
}

// Percentage of blocks with a channel more than 24 levels away from the kept
// reference; writes the reference first when QM_UPDATE_REFERENCE is set.
double compare_with_reference(const std::string& shot, const char* name, bool may_update = true) {
    const Small s = shrink(shot);
    if (s.w == 0) return 1e9;
    const std::string ref = std::string(QM_LAUNCHER_UI_REFERENCE) + "/" + name;
    if (may_update && getenv("QM_UPDATE_REFERENCE"))
        stbi_write_png(ref.c_str(), s.w, s.h, 3, s.rgb.data(), s.w * 3);
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(ref.c_str(), &w, &h, &n, 3);
    if (!px) return 1e9;
    double diff = 1e9;
    if (w == s.w && h == s.h) {
        int off = 0;
        for (size_t i = 0; i < s.rgb.size(); i += 3) {
            int d = 0;
            for (size_t c = 0; c < 3; ++c)
                d = std::max(d, std::abs(static_cast<int>(px[i + c]) - s.rgb[i + c]));
            off += d > 24;
        }
        diff = 100.0 * off / static_cast<double>(s.rgb.size() / 3);
    }
    stbi_image_free(px);
    return diff;
}

class LauncherProgram : public LauncherWindowTest {
protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (IsSkipped()) return;
        if (!kHaveDemo) GTEST_SKIP() << "the demo program is not built (no guest toolchain)";
    }
    const std::vector<std::string> env_ = {"ZUD_TEST_HIDDEN=1", "SDL_AUDIODRIVER=dummy",
                                           "TARNWICK_NO_LAUNCHER="};
    std::vector<std::string> env(std::vector<std::string> more) const {
        more.insert(more.begin(), env_.begin(), env_.end());
        return more;
    }
};

TEST_F(LauncherProgram, NoArgumentsOpenTheLauncherAndTheScriptTakesScreenshots) {
    qmtest::TempDir dir;
    place_demo(dir);
    qmtest::ProgramResult r = qmtest::run_program(
        demo(), {}, dir,
        // No desktop picker on PATH: the card shows its built-in browser
        // button, as on a machine without one.
        // The controller page with Down given Up's key: both are shown as
        // bound twice.
        env({"ZUD_SCRIPT=wait:3;shot:dash.png;view:settings;wait:2;shot:set.png;view:controller;wait:2;capbtn:1;"
             "key:up;wait:2;shot:ctl.png;quit",
             "PATH=/nonexistent"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[dbg] shot -> screenshots/dash.png (1100x880)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[dbg] shot -> screenshots/set.png (1100x880)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[dbg] shot -> screenshots/ctl.png (1100x880)"), std::string::npos) << r.err;
    // Quit: the game does not run.
    EXPECT_EQ(r.out.find("final_pc="), std::string::npos) << r.out;
    const std::string shots = dir.str("screenshots");
    // The references were drawn with Debian's Lato (fonts-lato).
    if (!fs::exists("/usr/share/fonts/truetype/lato/Lato-Regular.ttf"))
        GTEST_SKIP() << "fonts-lato is not installed: the screenshots are not compared with the references";
    fs::create_directories(QM_LAUNCHER_TEST_SHOTS);
    for (const char* name : {"dash.png", "set.png", "ctl.png"}) {
        fs::copy_file(shots + "/" + name, std::string(QM_LAUNCHER_TEST_SHOTS) + "/" + name,
                      fs::copy_options::overwrite_existing);
        const double off = compare_with_reference(shots + "/" + name, name);
        EXPECT_LT(off, 0.3) << name;
        std::printf("%s: %.3f%% of blocks differ from the reference\n", name, off);
    }
    // The dashboard and the settings page are told apart by the reference.
    EXPECT_GT(compare_with_reference(shots + "/set.png", "dash.png", false), 0.6);
}

TEST_F(LauncherProgram, SmokeFramesExitZeroAndChangeNoFile) {
    qmtest::TempDir dir;
    place_demo(dir);
    // The first start writes the default keybinds.ini and the save folder.
    qmtest::ProgramResult r = qmtest::run_program(demo(), {"--launcher"}, dir, env({"ZUD_SMOKE_FRAMES=3"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto before = snapshot(dir.path());
    r = qmtest::run_program(demo(), {}, dir, env({"ZUD_SMOKE_FRAMES=3"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(snapshot(dir.path()), before);
}

// Pipes, devices and huge files where the launcher's settings files should
// be: the launcher still opens its window (nothing waits on a pipe), ends
// its smoke frames with status 0 and leaves each of them as it was.
TEST_F(LauncherProgram, HostileSettingsFilesDoNotHoldTheStart) {
    const char* const names[] = {"keybinds.ini", "config.ini", "rom.cfg"};
    const struct {
        const char* name;
        void (*plant)(const fs::path& file);
        fs::file_type kind;  // what stays there
    } plants[] = {
        {"pipes", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, fs::file_type::fifo},
        {"links to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         fs::file_type::symlink},
        {"huge files",
         [](const fs::path& f) {
             std::ofstream(f) << "[Launcher]\n";
             fs::resize_file(f, (4u << 20) + 1);
         },
         fs::file_type::regular},
    };
    for (const auto& p : plants) {
        SCOPED_TRACE(p.name);
        qmtest::TempDir dir;
        place_demo(dir);
        for (const char* name : names) p.plant(dir.path() / name);
        // With a deadline: a launcher that waits on a pipe fails here
        // instead of holding the suite.
        const uitest::ProgramRun r =
            uitest::run_program_within(60, demo(), {}, dir, env({"ZUD_SMOKE_FRAMES=3"}));
        ASSERT_TRUE(r.in_time) << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("[Keybinds] "), std::string::npos) << r.err;
        for (const char* name : names) {
            EXPECT_EQ(fs::symlink_status(dir.path() / name).type(), p.kind) << name;
            if (p.kind == fs::file_type::regular) {
                EXPECT_EQ(fs::file_size(dir.path() / name), (4u << 20) + 1) << name;
            }
        }
    }
}

// A rebind keybinds.ini cannot take (a full disk; here a file size limit
// below the new file, which keeps another tool's long section) leaves the
// old file whole and says so: on the error stream, beside the binding table
// and on the game card.
TEST_F(LauncherProgram, KeybindsThatCannotBeSavedAreSaidSo) {
    qmtest::TempDir dir;
    place_demo(dir);
    qmtest::ProgramResult r = qmtest::run_program(demo(), {"--launcher"}, dir, env({"ZUD_SMOKE_FRAMES=3"}));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string old = qmtest::TempDir::read(dir.str("keybinds.ini"));
    ASSERT_FALSE(old.empty());
    old += "[other tool]\n";
    while (old.size() < (2u << 20)) old += "# a long note another program keeps in this file\n";
    dir.write("keybinds.ini", old);
    r = qmtest::run_program(demo(), {}, dir,
                            env({"ZUD_SCRIPT=wait:3;view:controller;wait:2;capbtn:1;key:up;wait:3;shot:ctl_unsaved.png;"
                                 "view:dashboard;wait:2;shot:dash_unsaved.png;quit",
                                 "PATH=/nonexistent"}),
                            1u << 20);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[Keybinds] Key bindings not saved (" + dir.str("keybinds.ini") +
                         ": File too large); the file keeps the old ones.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("[Keybinds] Wrote"), std::string::npos) << r.out;
    EXPECT_EQ(qmtest::TempDir::read(dir.str("keybinds.ini")), old);
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find("keybinds.ini.tmp"), std::string::npos) << e.path();
    EXPECT_NE(r.err.find("[dbg] shot -> screenshots/ctl_unsaved.png"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[dbg] shot -> screenshots/dash_unsaved.png"), std::string::npos) << r.err;
    fs::create_directories(QM_LAUNCHER_TEST_SHOTS);
    for (const char* name : {"ctl_unsaved.png", "dash_unsaved.png"})
        fs::copy_file(dir.str("screenshots") + "/" + name, std::string(QM_LAUNCHER_TEST_SHOTS) + "/" + name,
                      fs::copy_options::overwrite_existing);
}

TEST_F(LauncherProgram, PlayRunsTheDemoInTheGameWindow) {
    qmtest::TempDir dir;
    place_demo(dir);
    dir.write("rom.cfg", uitest::guest("demo.gba") + "\n");
    dir.write("bios.cfg", uitest::guest("bios.bin") + "\n");
    // What an earlier launcher killed in the middle of its writes left behind.
    const char* const kLeftovers[] = {"rom.cfg.tmp", "bios.cfg.tmp", "config.ini.tmp", "keybinds.ini.tmp"};
    for (const char* name : kLeftovers) dir.write(name, "half a file");
    const std::string frames = dir.str("frames");
    fs::create_directories(frames);
    qmtest::ProgramResult r =
        qmtest::run_program(demo(), {}, dir,
                            env({"ZUD_SCRIPT=wait:3;click:971,818;wait:3", "TARNWICK_FRAMEDUMP_DIR=" + frames,
                                 "TARNWICK_FRAMEDUMP_START=60", "TARNWICK_FRAMEDUMP_COUNT=1"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("host_window: open"), std::string::npos) << r.out;
    EXPECT_NE(qmtest::TempDir::read(dir.str("config.ini")).find("[Launcher]\nscale = 3\n"),
              std::string::npos);
    // Each file was rewritten through the shared writer, which swept the
    // leftover away; no temporary of this run stays either.
    for (const char* name : kLeftovers) EXPECT_FALSE(fs::exists(dir.str(name))) << name;
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    // Frame 60 of the demo: sky, ground and the player, many colours.
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load((frames + "/f_000060.png").c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 160);
    std::map<int, int> colours;
    for (int i = 0; i < w * h; ++i) ++colours[px[i * 3] << 16 | px[i * 3 + 1] << 8 | px[i * 3 + 2]];
    stbi_image_free(px);
    EXPECT_GE(colours.size(), 4u);
    fs::create_directories(QM_LAUNCHER_TEST_SHOTS);
    fs::copy_file(frames + "/f_000060.png", std::string(QM_LAUNCHER_TEST_SHOTS) + "/demo_after_play.png",
                  fs::copy_options::overwrite_existing);
}

// Without a display the launcher cannot open: SDL's fallback drivers that
// draw nowhere count as no screen, and the start goes on to the input
// validation, which asks for the BIOS (and does not wait for a click).
TEST(LauncherProgramNoDisplay, TheStartFallsThroughToTheInputValidation) {
    if (!kHaveDemo) GTEST_SKIP() << "the demo program is not built (no guest toolchain)";
    for (const char* driver : {"", "offscreen", "dummy"}) {
        SCOPED_TRACE(std::string("SDL_VIDEODRIVER=") + driver);
        qmtest::TempDir dir;
        place_demo(dir);
        qmtest::ProgramResult r = qmtest::run_program(
            demo(), {}, dir,
            {"DISPLAY=", "WAYLAND_DISPLAY=", std::string("SDL_VIDEODRIVER=") + driver, "SDL_AUDIODRIVER=dummy"});
        EXPECT_EQ(r.status, 1) << r.err;
        if (*driver) {
            EXPECT_NE(r.err.find(std::string("[launcher] no screen to show the launcher on (video driver: ") +
                                 driver + ")"),
                      std::string::npos)
                << r.err;
        }
        EXPECT_NE(r.err.find("[qm1] Project BIOS required: select it in the launcher or pass --bios.\n"),
                  std::string::npos)
            << r.err;
    }
}

}  // namespace
