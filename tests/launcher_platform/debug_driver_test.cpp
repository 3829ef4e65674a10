/*
 * Tests the launcher's scripted debug driver, which takes its commands from ZUD_SCRIPT and carries
 * them out through launcher_debug_step. The first tests pass no window and read the results from a
 * LauncherModel, where a nonzero result_action ends the run. The next checks which screenshot
 * names are accepted, and the last runs a full SDL and ImGui frame loop and reads a saved PNG
 * back. The script has to be in the environment before launcher_debug_init. Environment, working
 * directory and stderr capture belong to the whole process, so these tests cannot overlap inside
 * one process.
 */
#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <stb/stb_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/display_fixture.h"
#include "launcher/platform/launcher_debug.h"
#include "launcher/platform/launcher_platform.h"

namespace {

// Each test runs in a folder of its own: "shot:" writes under the working
// directory's screenshots folder.
class DriverFolder {
public:
    DriverFolder() {
        // mkdtemp replaces the X's in place, so it needs a writable array, and returns a pointer
        // into it; dir_ keeps a copy because the array ends with the constructor.
        char templ[] = "/tmp/qm_driver_XXXXXX";
        dir_ = mkdtemp(templ);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    ~DriverFolder() {
        // Step out first, so the process is not left in a working directory that no longer exists.
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    std::string dir_;
    std::filesystem::path old_;
};

class LauncherDebugScript : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("ZUD_SCRIPT"); }
    // Restarts the driver with a new script and a fresh model, so one test can load several
    // scripts in turn. What init prints is kept in init_err_ for the test to check.
    void load(const char* script) {
        setenv("ZUD_SCRIPT", script, 1);
        testing::internal::CaptureStderr();
        launcher_debug_init();
        init_err_ = testing::internal::GetCapturedStderr();
        model_ = {};
    }
    // Steps until the driver asks to end (at most limit steps); returns the count.
    int run(int limit = 200) {
        int steps = 0;
        // The limit keeps a script that does not end from hanging the test; a return value equal
        // to limit can mean it was cut off.
        while (model_.result_action == 0 && steps < limit) {
            launcher_debug_step(nullptr, &model_);
            ++steps;
        }
        return steps;
    }
    std::string init_err_;
    LauncherModel model_{};
};

TEST_F(LauncherDebugScript, EmptyScriptsLeaveTheDriverInactive) {
    // Pieces holding only spaces are not commands. A script without commands also differs from one
    // that has run out: a step leaves result_action at 0 instead of asking to quit.
    for (const char* script : {"", "  ;;  ; ;"}) {
        load(script);
        EXPECT_FALSE(launcher_debug_active()) << script;
        EXPECT_EQ(init_err_, "");
        launcher_debug_step(nullptr, &model_);
        EXPECT_EQ(model_.result_action, 0);
    }
}

TEST_F(LauncherDebugScript, CommandsRunOnePerFrameAndTheScriptEndsWithQuit) {
    load("view:settings;;  player:9;capbtn:4;caphk:17;view:nowhere;player:-3;bogus;quit ;size:0x600");
    EXPECT_TRUE(launcher_debug_active());
    EXPECT_EQ(init_err_, "[dbg] script: 9 commands\n");
    launcher_debug_step(nullptr, &model_);
    EXPECT_EQ(model_.view, 1u);
    launcher_debug_step(nullptr, &model_);
    // Player indexes are clamped to 0..7: 9 becomes 7 here, and -3 becomes 0 further down.
    EXPECT_EQ(model_.selected_player, 7);
    launcher_debug_step(nullptr, &model_);
    EXPECT_TRUE(model_.capture.active);
    EXPECT_EQ(model_.capture.button, 4);
    launcher_debug_step(nullptr, &model_);
    EXPECT_TRUE(model_.capture.hotkey);
    EXPECT_EQ(model_.capture.hotkey_index, 17);
    launcher_debug_step(nullptr, &model_);
    // An unknown view name still uses up its frame but leaves the view as it was.
    EXPECT_EQ(model_.view, 1u);
    launcher_debug_step(nullptr, &model_);
    EXPECT_EQ(model_.selected_player, 0);
    testing::internal::CaptureStderr();
    launcher_debug_step(nullptr, &model_);
    launcher_debug_step(nullptr, &model_);
    // Spaces before a command are dropped, as with "  player:9", but trailing ones are kept, so
    // "quit " does not match quit and the script goes on.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[dbg] unknown command: bogus\n[dbg] unknown command: quit \n");
    launcher_debug_step(nullptr, &model_);  // size:0x600 ignored
    EXPECT_EQ(model_.result_action, 0);
    launcher_debug_step(nullptr, &model_);  // all used: Quit
    EXPECT_EQ(model_.result_action, 2);
}

TEST_F(LauncherDebugScript, WaitSkipsFramesAndAnActionStopsTheDriver) {
    load("wait:3;quit");
    EXPECT_EQ(run(), 5);  // wait read, three skipped, quit on the fourth step after
    load("wait:2;view:credits");
    model_.result_action = 1;  // Play pressed: nothing more runs
    launcher_debug_step(nullptr, &model_);
    launcher_debug_step(nullptr, &model_);
    launcher_debug_step(nullptr, &model_);
    EXPECT_EQ(model_.view, 0u);
}

TEST_F(LauncherDebugScript, LongScriptsRunTheirFirst64Commands) {
    std::string script;
    for (int i = 0; i < 70; ++i) script += "player:" + std::to_string(i % 8) + ";";
    load(script.c_str());
    EXPECT_EQ(init_err_, "[dbg] script: 64 commands\n");
    // 64 steps for the commands that were kept, and one more that finds the script used up and
    // quits.
    EXPECT_EQ(run(), 65);
}

TEST(LauncherDebugShotPath, ShotsStayInsideTheScreenshotsFolder) {
    DriverFolder folder;
    // An empty path means the name was refused.
    struct Case {
        const char* argument;
        const char* path;
    } cases[] = {{"settings.png", "screenshots/settings.png"},
                 {"screenshots/a.png", "screenshots/a.png"},
                 {"/tmp/evil.png", ""},
                 {"../evil.png", ""},
                 {"screenshots/../evil.png", ""},
                 {"sub/a.png", ""},
                 {"..", ""},
                 {"", ""},
                 {"a\\b.png", ""}};
    for (const Case& c : cases) EXPECT_EQ(launcher_debug_shot_path(c.argument), c.path) << c.argument;
    // The test folder started out empty, so the calls above created this directory.
    EXPECT_TRUE(std::filesystem::is_directory("screenshots"));

    // A link standing in for the folder is not followed.
    std::filesystem::remove("screenshots");
    std::filesystem::create_directory("elsewhere");
    std::filesystem::create_directory_symlink("elsewhere", "screenshots");
    EXPECT_EQ(launcher_debug_shot_path("a.png"), "");
}

class LauncherDriverWindow : public LauncherWindowTest {};

// A frame loop of the launcher's shape: ImGui on the platform's window, the
// driver stepping after each frame is drawn and before it is presented.
TEST_F(LauncherDriverWindow, ScriptDrivesTheWindowAndShotsArePngsOfTheDrawable) {
    DriverFolder folder;
    std::filesystem::create_directory("elsewhere");
    std::filesystem::create_directory("screenshots");
    // A link's relative target is resolved from the link's own folder, so this points at
    // elsewhere/planted.png, which does not exist yet. Writing through the link would create it,
    // and that is checked for below.
    std::filesystem::create_symlink("../elsewhere/planted.png", "screenshots/planted.png");
    // Smaller than the 1100x880 asked for below, so the window has to shrink: the first shot is
    // expected at 992x568, which is 32 less than these bounds each way.
    setenv("ZUD_FORCE_USABLE_BOUNDS", "1024x600", 1);
    setenv("ZUD_TEST_HIDDEN", "1", 1);
    setenv("ZUD_SCRIPT",
           "view:settings;player:1;wait:2;shot:settings.png;size:640x400;click:60,40;wait:1;"
           "shot:screenshots/small.png;shot:../escape.png;shot:/tmp/qm_driver_escape.png;shot:planted.png;"
           "key:escape;key:nosuchkey;text:hello",
           1);
    LauncherPlatform p;
    testing::internal::CaptureStderr();
    ASSERT_EQ(launcher_platform_open(&p, "Quillmoor launcher", 1100, 880), 1);
    EXPECT_EQ(SDL_GetWindowFlags(p.window) & SDL_WINDOW_SHOWN, 0u);  // hidden for the script
    launcher_debug_init();

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // Keeps ImGui from writing its settings file into the working directory.
    ImGui::GetIO().IniFilename = nullptr;
    ASSERT_TRUE(ImGui_ImplSDL2_InitForOpenGL(p.window, p.gl_context));
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));

    static const char* const kViewNames[] = {"Dashboard", "Settings", "Controller"};
    LauncherModel model{};
    int clicks = 0, escapes = 0, frames = 0;
    std::string typed;
    while (model.result_action == 0 && frames < 100) {
        SDL_Event e;
        // The driver's clicks, keys and text are counted as they come out of SDL's queue. Input
        // queued by a step is seen at the top of the next frame, so text:hello, the last command,
        // is still read before the step that quits.
        while (SDL_PollEvent(&e)) {
            ImGui_ImplSDL2_ProcessEvent(&e);
            if (e.type == SDL_MOUSEBUTTONDOWN) ++clicks;
            if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) ++escapes;
            if (e.type == SDL_TEXTINPUT) typed += e.text.text;
        }
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        // A fixed place, since the pixel checks below rely on it: the window covers x 20 to 380
        // and y 20 to 220, leaving the bottom right corner to the clear colour.
        ImGui::SetNextWindowPos(ImVec2(20, 20));
        ImGui::SetNextWindowSize(ImVec2(360, 200));
        ImGui::Begin("Launcher");
        ImGui::Text("View: %s", model.view < 3 ? kViewNames[model.view] : "?");
        ImGui::Text("Player: %d", model.selected_player + 1);
        ImGui::Text("Drawable: %d x %d", p.drawable_width, p.drawable_height);
        ImGui::Button("Play");
        ImGui::End();
        ImGui::Render();
        // Set on each frame because the script's size command changes the drawable midway.
        glViewport(0, 0, p.drawable_width, p.drawable_height);
        glClearColor(0.10f, 0.14f, 0.22f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        // A shot needs the frame just drawn, and the back buffer's contents are undefined once it
        // has been swapped.
        launcher_debug_step(&p, &model);
        launcher_platform_present(&p);
        ++frames;
    }
    // The backends go before the ImGui context they are attached to, and all of it while the
    // platform's GL context is still open.
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(model.result_action, 2);
    EXPECT_EQ(model.view, 1u);
    EXPECT_EQ(model.selected_player, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(typed, "hello");
    EXPECT_NE(err.find("[dbg] shot -> screenshots/settings.png (992x568)"), std::string::npos) << err;
    EXPECT_NE(err.find("[dbg] shot -> screenshots/small.png (640x400)"), std::string::npos) << err;
    EXPECT_NE(err.find("[dbg] shot refused -> ../escape.png"), std::string::npos) << err;
    EXPECT_NE(err.find("[dbg] shot refused -> /tmp/qm_driver_escape.png"), std::string::npos) << err;
    // This name passes the path check, unlike the two refused above, and fails only when the file
    // is to be written.
    EXPECT_NE(err.find("[dbg] shot FAILED -> screenshots/planted.png"), std::string::npos) << err;
    EXPECT_NE(err.find("[dbg] unknown key: nosuchkey"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists("../escape.png"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/qm_driver_escape.png"));
    EXPECT_FALSE(std::filesystem::exists("elsewhere/planted.png"));

    // The PNG is the drawable's size, RGB, and shows the frame just drawn:
    // the clear colour in the corner, ImGui's window elsewhere.
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load("screenshots/settings.png", &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 992);
    EXPECT_EQ(h, 568);
    // n is the channel count stored in the file, whatever count was asked for, so 3 shows the PNG
    // has no alpha.
    EXPECT_EQ(n, 3);
    const unsigned char* corner = px + (static_cast<size_t>(h - 1) * w + (w - 1)) * 3;
    // The clear colour scaled to bytes: 0.10 * 255 = 25.5, 0.14 * 255 = 35.7 and 0.22 * 255 =
    // 56.1, with 1 allowed for rounding.
    EXPECT_NEAR(corner[0], 26, 1);
    EXPECT_NEAR(corner[1], 36, 1);
    EXPECT_NEAR(corner[2], 56, 1);
    // Row 28 is 8 pixels below the window's top edge. This also catches an image saved upside
    // down: row 28 would then show row 567 - 28 = 539, which is plain clear colour.
    const unsigned char* title = px + (static_cast<size_t>(28) * w + 100) * 3;  // ImGui's title bar
    EXPECT_FALSE(title[0] == corner[0] && title[1] == corner[1] && title[2] == corner[2]);
    stbi_image_free(px);

    // Keep a copy for a person to look at.
    std::filesystem::create_directories(QM_LAUNCHER_TEST_BINARY_DIR "/screenshots");
    std::filesystem::copy_file("screenshots/settings.png",
                               QM_LAUNCHER_TEST_BINARY_DIR "/screenshots/settings.png",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file("screenshots/small.png", QM_LAUNCHER_TEST_BINARY_DIR "/screenshots/small.png",
                               std::filesystem::copy_options::overwrite_existing);

    // An empty area is turned down before a file is created. This runs ahead of the close, while
    // the GL context still exists.
    EXPECT_FALSE(launcher_capture_png("zero.png", 0, 10));
    EXPECT_FALSE(std::filesystem::exists("zero.png"));
    launcher_platform_close(&p);
    unsetenv("ZUD_SCRIPT");
}

}  // namespace
