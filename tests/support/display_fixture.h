// A virtual X display with 96 DPI for the launcher window's tests, started
// once per test binary; tests skip when Xvfb is not installed.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/virtual_display.h"

inline qmtest::VirtualDisplay& shared_display() {
    static qmtest::VirtualDisplay display;
    return display;
}

// The display name, or "" when there is none; starts the server on first use.
// -noreset: tests open and close SDL several times, and a server that resets
// when its last client leaves refuses the next connection for a moment.
inline const std::string& launcher_test_display() {
    static const std::string name =
        qmtest::on_path("Xvfb")
            ? shared_display().start("1280x1024x24", {"-dpi", "96", "-nolisten", "tcp", "-noreset"})
            : std::string();
    return name;
}

class LauncherWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (launcher_test_display().empty()) GTEST_SKIP() << "Xvfb is not available";
        setenv("DISPLAY", launcher_test_display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        for (const char* v : {"ZUD_FORCE_USABLE_BOUNDS", "ZUD_FORCE_SCALE", "ZUD_SCRIPT", "ZUD_TEST_HIDDEN"})
            unsetenv(v);
    }
    void TearDown() override { SDL_Quit(); }
};
