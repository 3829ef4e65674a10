// The assist shortcut tables of the Assist Tools page and the controller
// view, on hosts that offer them: a disc host's single-button pad codes read
// "select + <button>" (they fire with Select held), its chords and every
// code of other hosts read as the pad code text alone. Player 1 sits on a
// virtual game controller, without which the disc host hides the column.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdio>
#include <string>
#include <vector>

#include "launcher/ui/panels.h"
#include "ui_fixture.h"

namespace {

namespace fs = std::filesystem;
using uitest::ScratchFolder;

const char* const kActions[2] = {"Refill health", "Skip cutscene"};

// The pixels of a screenshot's rectangle, RGB.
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

class AssistTables : public LauncherWindowTest {
protected:
    // Closing the launcher window quits SDL, which takes virtual pads with
    // it: each run attaches its own.
    bool attach_pad() {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Test Pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) return false;
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid_, sizeof guid_);
        return true;
    }
    void TearDown() override {
        unsetenv("ZUD_SCRIPT");
        unsetenv("ZUD_TEST_HIDDEN");
        LauncherWindowTest::TearDown();
    }
    // Runs the frame loop on `view` of a host of `system` with two assist
    // shortcuts, the first on pad code `code`; returns the screenshot's path.
    std::string shot(const ScratchFolder& dir, const char* system, unsigned view, int code,
                     const char* name) {
        setenv("ZUD_SCRIPT", (std::string("wait:4;shot:") + name + ";quit").c_str(), 1);
        setenv("ZUD_TEST_HIDDEN", "1", 1);
        LauncherPlatform p{};
        // The controller view's assist section sits under the bindings: a
        // taller window shows it without scrolling.
        if (!launcher_platform_open(&p, "Assist tables", 1100, view == 2 ? 1000 : 880)) return std::string();
        if (!attach_pad()) {
            ADD_FAILURE() << "no virtual pad: " << SDL_GetError();
            launcher_platform_close(&p);
            return std::string();
        }
        RecompLauncherCHostConfig host{};
        host.title = "Assist tables";
        host.system_name = system;
        host.offer_assist = 1;
        host.allow_bind_edit = 1;
        host.assist_names = kActions;
        host.assist_count = 2;
        RecompLauncherCSettings settings{};
        settings.input_source[0] = 2;
        std::snprintf(settings.pad_guid[0], sizeof settings.pad_guid[0], "%s", guid_);
        settings.assist_pad[0] = code;
        // A single button on the second: the disc host's chord hint shows in
        // every run, so the table keeps its place and width.
        settings.assist_pad[1] = 1 + SDL_CONTROLLER_BUTTON_B;
        LauncherModel* m = new LauncherModel{};
        launcher_model_init(m, &settings, &host, nullptr);
        m->view = view;
        const LauncherTheme theme = launcher_theme_for_system(nullptr);
        launcher_backend_run(&p, m, &theme);
        launcher_platform_close(&p);
        delete m;
        fs::create_directories(QM_LAUNCHER_TEST_SHOTS);
        const std::string taken = dir.str(std::string("screenshots/") + name);
        std::error_code ec;
        fs::copy_file(taken, std::string(QM_LAUNCHER_TEST_SHOTS) + "/assist_" + name,
                      fs::copy_options::overwrite_existing, ec);
        return taken;
    }
    char guid_[33] = {};
};

TEST(AssistPadLabels, SelectPrefixesTheDiscFamilysSingleButtonCodes) {
    RecompLauncherCHostConfig psx{}, gba{};
    psx.system_name = "PLAYSTATION";
    gba.system_name = "GAME BOY ADVANCE";
    RecompLauncherCSettings settings{};
    auto* on_psx = new LauncherModel{};
    auto* on_gba = new LauncherModel{};
    launcher_model_init(on_psx, &settings, &psx, nullptr);
    launcher_model_init(on_gba, &settings, &gba, nullptr);
    char plain[96];
    struct Case {
        int code;
        bool prefixed;
    };
    // 1-99 buttons, 100-999 axes: prefixed; 0, negative and chords are not.
    const Case cases[] = {{1 + SDL_CONTROLLER_BUTTON_A, true},
                          {99, true},
                          {100, true},
                          {109, true},
                          {999, true},
                          {0, false},
                          {-4, false},
                          {1000 + 0b11, false},
                          {1000 + 0b1, false},
                          {1000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        settings_pad_label(c.code, plain, sizeof plain);
        char shown[112];
        assist_pad_label(on_psx, c.code, shown, sizeof shown);
        EXPECT_EQ(std::string(shown), c.prefixed ? "select + " + std::string(plain) : std::string(plain));
        assist_pad_label(on_gba, c.code, shown, sizeof shown);
        EXPECT_STREQ(shown, plain) << "other hosts read the pad code text alone";
    }
    char small[12];
    assist_pad_label(on_psx, 1 + SDL_CONTROLLER_BUTTON_A, small, sizeof small);
    EXPECT_STREQ(small, "select + a");
    assist_pad_label(on_psx, 109, small, 4);
    EXPECT_STREQ(small, "sel") << "cut to the buffer";
    delete on_psx;
    delete on_gba;
}

// Code 1 (button a) and code 1001 (a chord of button a alone) have the same
// pad code text: only the prefix tells their cells apart. The disc host's
// cells differ, the Game Boy Advance host's are the same picture. The
// first action's controller cell, in the window's pixels:
TEST_F(AssistTables, TheDiscHostsSingleButtonCellsReadSelectPlus) {
    ScratchFolder dir;
    const int single = 1 + SDL_CONTROLLER_BUTTON_A, chord = 1000 + (1 << SDL_CONTROLLER_BUTTON_A);
    struct Page {
        const char* system;
        unsigned view;
        const char* name;
        int x0, y0, x1, y1;
        bool prefixed;
    } const pages[] = {
        {"PLAYSTATION", 5, "psx_tools", 396, 341, 562, 371, true},
        {"PLAYSTATION", 2, "psx_controller", 727, 779, 1033, 805, true},
        {"GAME BOY ADVANCE", 5, "gba_tools", 396, 341, 562, 371, false},
        {"GAME BOY ADVANCE", 2, "gba_controller", 737, 431, 1047, 457, false},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        const std::string name(page.name);
        const auto a = crop(shot(dir, page.system, page.view, single, (name + "_single.png").c_str()),
                            page.x0, page.y0, page.x1, page.y1);
        const auto b = crop(shot(dir, page.system, page.view, chord, (name + "_chord.png").c_str()), page.x0,
                            page.y0, page.x1, page.y1);
        ASSERT_EQ(a.size(), size_t(page.x1 - page.x0) * size_t(page.y1 - page.y0) * 3);
        ASSERT_EQ(b.size(), a.size());
        if (page.prefixed)
            EXPECT_NE(a, b) << "a single button reads \"select + a\", the chord \"a\"";
        else
            EXPECT_EQ(a, b) << "both read \"a\"";
    }
}

}  // namespace
