/*
 * Checks the launcher's window sizing, display scaling and image loading. The first two tests run
 * tables through plain arithmetic and open no window. The fixture's tests open a real SDL window
 * with an OpenGL context, using environment variables to fix the usable screen area and the scale;
 * these must be set before launcher_platform_open. Texture calls need the live context, so they
 * sit between open and close.
 */
#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "support/display_fixture.h"
#include "launcher/platform/launcher_images.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/boot_timing.h"

namespace {

TEST(LauncherPlatformFit, RequestedSizeOnAUsableArea) {
    // The fit takes 64 off each side of the usable area and keeps the proportions. For 1024 x 600
    // that leaves 960 x 536; 536 / 880 is the smaller ratio, giving 670 x 536, and 820 still fits
    // in 960, so the width is raised. On 800 x 600 only 736 is left, less than 820, so the width
    // stays 670.
    struct Case {
        int w, h, usable_w, usable_h, out_w, out_h;
    } cases[] = {
        {1100, 880, 1024, 600, 820, 536},    // scaled to 670 x 536, width raised to 820
        {1100, 880, 1920, 1080, 1100, 880},  // room enough: unchanged
        {1100, 880, 1366, 768, 880, 704},    // s = 0.8, both sides above the floors
        {1100, 880, 800, 600, 670, 536},     // too small for either floor
        {1100, 880, 64, 600, 1100, 880},     // nothing available: no fit
        {0, 880, 1024, 600, 0, 880},         // no request: no fit
    };
    for (const Case& c : cases) {
        // Starting from 0 shows that the function writes the request through even when it does no
        // fitting.
        int w = 0, h = 0;
        launcher_platform_fit_request(c.w, c.h, c.usable_w, c.usable_h, &w, &h);
        EXPECT_EQ(w, c.out_w) << c.usable_w << "x" << c.usable_h;
        EXPECT_EQ(h, c.out_h) << c.usable_w << "x" << c.usable_h;
    }
}

TEST(LauncherPlatformMetrics, ScaleLogicalSizeAndWindowRatio) {
    // Without a forced value the scale is the larger of drawable / window and dpi / 96. The
    // logical size is the drawable size divided by the scale and cut to a whole number: 1000 / 1.5
    // gives 666. The ratio is window width over logical width, so that cut makes it 1000 / 666,
    // slightly above 1.5.
    struct Case {
        const char* name;
        int window_w, window_h, drawable_w, drawable_h;
        // A forced value of 0 means no override, and a dpi of 0 is treated like 96.
        float hdpi, forced;
        float scale;
        int logical_w, logical_h;
        float ratio;
    } cases[] = {
        {"96 dpi", 1000, 600, 1000, 600, 96, 0, 1.0f, 1000, 600, 1.0f},
        {"no dpi reported", 1000, 600, 1000, 600, 0, 0, 1.0f, 1000, 600, 1.0f},
        {"144 dpi, no drawable scaling", 1000, 600, 1000, 600, 144, 0, 1.5f, 666, 400, 1000.0f / 666},
        {"drawable scaled by the system", 1000, 600, 2000, 1200, 96, 0, 2.0f, 1000, 600, 1.0f},
        {"drawable scaling beats a lower dpi", 1000, 600, 2000, 1200, 144, 0, 2.0f, 1000, 600, 1.0f},
        {"forced scale", 2000, 1200, 2000, 1200, 96, 2, 2.0f, 1000, 600, 2.0f},
        {"forced scale on a scaled drawable", 1000, 600, 2000, 1200, 96, 3, 3.0f, 666, 400, 1000.0f / 666},
        {"no window size", 0, 0, 0, 0, 144, 0, 1.5f, 0, 0, 1.0f},
    };
    for (const Case& c : cases) {
        LauncherPlatform p{};
        launcher_platform_apply_metrics(&p, c.window_w, c.window_h, c.drawable_w, c.drawable_h, c.hdpi,
                                        c.forced);
        EXPECT_NEAR(p.ui_scale, c.scale, 1e-4) << c.name;
        EXPECT_EQ(p.logical_width, c.logical_w) << c.name;
        EXPECT_EQ(p.logical_height, c.logical_h) << c.name;
        // With no window size the logical width is 0, so the ratio has to fall back to 1 instead
        // of being divided out.
        EXPECT_NEAR(p.window_ratio, c.ratio, 1e-4) << c.name;
        EXPECT_EQ(p.drawable_width, c.drawable_w) << c.name;
    }
}

class LauncherPlatformWindow : public LauncherWindowTest {
protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        // A skip in the base SetUp only returns to this function, so it must be tested here before
        // any further setup.
        if (IsSkipped()) return;
        char templ[] = "/tmp/qm_launcher_img_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
    }
    void TearDown() override {
        // The name is still empty when the test was skipped before the folder was made.
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
        LauncherWindowTest::TearDown();
    }
    std::string dir_;
};

TEST_F(LauncherPlatformWindow, OpensOnASmallScreenWithAGl33CoreContext) {
    setenv("ZUD_FORCE_USABLE_BOUNDS", "1024x600", 1);
    setenv("ZUD_BOOT_TIMING", "1", 1);
    launcher_boot_timing_reset_for_testing();
    LauncherPlatform p;
    testing::internal::CaptureStderr();
    ASSERT_EQ(launcher_platform_open(&p, "Quillmoor", 1100, 880), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[launcher] SDL runtime 2."), std::string::npos) << err;
    unsetenv("ZUD_BOOT_TIMING");
    launcher_boot_timing_reset_for_testing();
    // Both marks are checked for presence as well as order: npos is the largest size_t, so a
    // missing second mark alone would pass the comparison.
    const size_t begin = err.find("vel:platform_open:begin\n");
    const size_t ready = err.find("vel:platform_open:window+gl_ready\n");
    EXPECT_NE(begin, std::string::npos) << err;
    EXPECT_NE(ready, std::string::npos) << err;
    EXPECT_LT(begin, ready);
    ASSERT_NE(p.window, nullptr);
    ASSERT_NE(p.gl_context, nullptr);

    int major = 0, minor = 0, profile = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_GE(major * 10 + minor, 33);
    EXPECT_EQ(profile, SDL_GL_CONTEXT_PROFILE_CORE);
    GLint mask = 0;
    // SDL answers from its own context settings, while this asks the live context, so the core
    // profile is checked from both sides.
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    EXPECT_TRUE(mask & GL_CONTEXT_CORE_PROFILE_BIT);

    // Created at 820 x 536 (see the fit table); the final placement then
    // clamps the 1100 x 880 target to the area left after the margins
    // (1024 - 32 by 600 - 32; the virtual display draws no borders).
    int w = 0, h = 0;
    SDL_GetWindowSize(p.window, &w, &h);
    EXPECT_EQ(w, 992);
    EXPECT_EQ(h, 568);
    EXPECT_EQ(p.drawable_width, 992);
    EXPECT_EQ(p.drawable_height, 568);
    EXPECT_FLOAT_EQ(p.ui_scale, 1.0f);  // 96 DPI
    EXPECT_FLOAT_EQ(p.window_ratio, 1.0f);
    EXPECT_EQ(p.logical_width, 992);

    // With the flag off, closing destroys the window but leaves SDL's video subsystem up. The flag
    // belongs to no platform object and outlives the close, so it is put back to true at the end
    // for later tests.
    launcher_platform_set_quit_sdl(false);
    launcher_platform_close(&p);
    EXPECT_EQ(p.window, nullptr);
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);  // left running for the game session
    launcher_platform_set_quit_sdl(true);
}

TEST_F(LauncherPlatformWindow, ForcedScaleDoublesTheWindowAndTheMetrics) {
    // The requested 500 x 400 is a logical size: a scale of 2 makes the window 1000 x 800, and the
    // metrics divide it back to 500 x 400. The usable area is large enough that no fitting
    // interferes.
    setenv("ZUD_FORCE_SCALE", "2", 1);
    setenv("ZUD_FORCE_USABLE_BOUNDS", "3000x2000", 1);
    LauncherPlatform p;
    testing::internal::CaptureStderr();
    ASSERT_EQ(launcher_platform_open(&p, nullptr, 500, 400), 1);
    testing::internal::GetCapturedStderr();
    int w = 0, h = 0;
    SDL_GetWindowSize(p.window, &w, &h);
    EXPECT_EQ(w, 1000);
    EXPECT_EQ(h, 800);
    // A null title falls back to this default.
    EXPECT_STREQ(SDL_GetWindowTitle(p.window), "Launcher");
    EXPECT_FLOAT_EQ(p.ui_scale, 2.0f);
    EXPECT_EQ(p.logical_width, 500);
    EXPECT_EQ(p.logical_height, 400);
    EXPECT_FLOAT_EQ(p.window_ratio, 2.0f);
    launcher_platform_close(&p);
    // By default closing also shuts down SDL's video; the same object can then be opened again, as
    // below.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);

    setenv("ZUD_FORCE_SCALE", "5", 1);  // out of range: ignored
    testing::internal::CaptureStderr();
    // The result is kept and the capture ended before the assertion, so a failed open can show its
    // stderr text.
    const int opened = launcher_platform_open(&p, nullptr, 500, 400);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(opened, 1) << err;
    SDL_GetWindowSize(p.window, &w, &h);
    EXPECT_EQ(w, 500);
    EXPECT_FLOAT_EQ(p.ui_scale, 1.0f);
    launcher_platform_close(&p);
}

TEST_F(LauncherPlatformWindow, TgaAndPngLoadAsTexturesWithAnOptionalColourKey) {
    // 3 x 2: key colour top-left, one exact match, one within 4, one far, one
    // already transparent, one opaque white.
    const unsigned char rgba[] = {10,  20, 30, 255, 10, 20, 30, 255, 14,  16,  30,  255,
                                  200, 20, 30, 255, 0,  0,  0,  0,   255, 255, 255, 255};
    const std::string tga = dir_ + "/pad.tga", png = dir_ + "/box.png", bad = dir_ + "/not_image.png";
    ASSERT_NE(stbi_write_tga(tga.c_str(), 3, 2, 4, rgba), 0);
    // The last argument is the row stride: 3 pixels of 4 bytes make 12.
    ASSERT_NE(stbi_write_png(png.c_str(), 3, 2, 4, rgba, 12), 0);
    // The name ends in .png but the content is text, so decoding must fail although the file
    // opens.
    std::FILE* f = std::fopen(bad.c_str(), "wb");
    std::fputs("this is text", f);
    std::fclose(f);

    LauncherPlatform p;
    testing::internal::CaptureStderr();
    ASSERT_EQ(launcher_platform_open(&p, "images", 320, 200), 1);
    testing::internal::GetCapturedStderr();

    // Reads the texture back from GL and writes one character per pixel: 0 for alpha 0, F for 255
    // and ? for anything between. The six pixels give six characters, top row first.
    auto alpha_of = [](const LauncherTexture& t) {
        std::vector<unsigned char> px(static_cast<size_t>(t.width * t.height * 4));
        glBindTexture(GL_TEXTURE_2D, t.id);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        std::string a;
        for (size_t i = 3; i < px.size(); i += 4) a += px[i] == 0 ? '0' : px[i] == 255 ? 'F' : '?';
        return a;
    };

    for (const std::string& path : {tga, png}) {
        LauncherTexture t;
        launcher_texture_load(&t, path.c_str());
        ASSERT_NE(t.id, 0u) << path;
        EXPECT_EQ(t.width, 3);
        EXPECT_EQ(t.height, 2);
        // A plain load keeps the file's alpha, so just the fifth pixel is transparent.
        EXPECT_EQ(alpha_of(t), "FFFF0F") << path;
        launcher_texture_free(&t);
        EXPECT_EQ(t.id, 0u);
        launcher_texture_free(&t);  // twice is harmless
        // Freeing clears the id but leaves the size, so the id is what tells whether a texture is
        // loaded.
        EXPECT_EQ(t.width, 3);

        // The key is the colour of the top-left pixel, 10, 20, 30. At tolerance 0 it clears that
        // pixel and its exact twin.
        launcher_texture_load_colorkey(&t, path.c_str(), 0);
        EXPECT_EQ(alpha_of(t), "00FF0F") << path;
        launcher_texture_free(&t);
        // The tolerance applies to each channel by itself: the third pixel, 14, 16, 30, is off by
        // 4, 4 and 0 and now turns transparent, while the fourth is 190 off in red and stays.
        launcher_texture_load_colorkey(&t, path.c_str(), 4);
        EXPECT_EQ(alpha_of(t), "000F0F") << path;
        launcher_texture_free(&t);
        launcher_texture_load_colorkey(&t, path.c_str(), -9);  // counts as 0
        EXPECT_EQ(alpha_of(t), "00FF0F") << path;
        launcher_texture_free(&t);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    for (const std::string& path : {bad, dir_ + "/missing.png", std::string()}) {
        // Starting from junk values shows that a failed load resets the id and both sizes.
        LauncherTexture t{77, 5, 5};
        launcher_texture_load(&t, path.c_str());
        EXPECT_EQ(t.id, 0u);
        EXPECT_EQ(t.width, 0);
        EXPECT_EQ(t.height, 0);
        int w = -1, h = -1;
        EXPECT_EQ(launcher_image_load_rgba(path.c_str(), &w, &h), nullptr);
        // Unlike the texture loader, this one leaves its size outputs untouched on failure, so a
        // caller must test the returned pointer first.
        EXPECT_EQ(w, -1);
    }
    int w = 0, h = 0;
    unsigned char* pixels = launcher_image_load_rgba(png.c_str(), &w, &h);
    ASSERT_NE(pixels, nullptr);
    // The bytes come back as RGBA, top row first, with the transparent pixel included. The caller
    // owns the buffer and returns it through launcher_image_free, which also accepts null.
    EXPECT_EQ(std::memcmp(pixels, rgba, sizeof rgba), 0);
    launcher_image_free(pixels);
    launcher_image_free(nullptr);

    // There is no result to compare: a good image, an undecodable one and an empty path must all
    // simply return.
    launcher_platform_set_icon(&p, png.c_str());
    launcher_platform_set_icon(&p, bad.c_str());
    launcher_platform_set_icon(&p, "");
    launcher_platform_close(&p);
}

}  // namespace
