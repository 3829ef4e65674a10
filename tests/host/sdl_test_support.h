// Shared set-up for tests that open the window without a display: SDL's dummy
// video driver and software renderer, and SDL shut down after each test so the
// next one reads its environment afresh.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

class HeadlessSdl : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_Quit();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        for (const char* v : {"TARNWICK_SAFE_INSETS", "TARNWICK_TOUCH_DPI", "TARNWICK_SCREEN",
                              "TARNWICK_AUDIO_DIRECT", "TARNWICK_AUDIO_DEVICE", "TARNWICK_TOUCH_CONTROLS",
                              "TARNWICK_VSYNC", "TARNWICK_PRESENT_CADENCE"})
            unsetenv(v);
    }
    void TearDown() override { SDL_Quit(); }
};
