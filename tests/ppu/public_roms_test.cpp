// The public picture test programs (visual only, no verdict) run headless,
// and the frame they leave on screen is compared with the reference frames
// that came with the suite, rendered by another emulator from the same ROMs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "headless_machine.h"

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

class PublicPictureRoms : public testing::TestWithParam<const char*> {};

TEST_P(PublicPictureRoms, MatchTheReferenceFrame) {
    const std::string suite = std::string(QM_SHARED_DIR) + "/testroms/jsmolka-gba-tests";
    const std::string rom = suite + "/ppu/" + GetParam() + ".gba";
    const std::string reference = suite + "/peer_mgba-0.10.1/ppu_" + GetParam() + ".png";
    if (!std::filesystem::exists(rom) || !std::filesystem::exists(reference))
        GTEST_SKIP() << "public test ROMs not present at " << suite;

    qmtest::HeadlessMachine m;
    std::string error;
    ASSERT_TRUE(m.load_rom_file(rom, &error)) << error;
    m.boot(true);
    // The BIOS leaves BG2 and BG3 unscaled; bitmap programs rely on it.
    for (uint32_t reg : {0x04000020u, 0x04000026u, 0x04000030u, 0x04000036u}) m.bus().write16(reg, 0x0100);
    ASSERT_TRUE(m.run_frames(30)) << "guest stopped reaching VBlank";

    int w = 0, h = 0, comp = 0;
    unsigned char* want = stbi_load(reference.c_str(), &w, &h, &comp, 3);
    ASSERT_NE(want, nullptr) << reference;
    ASSERT_EQ(w, 240);
    ASSERT_EQ(h, 160);
    const uint8_t* got = m.frame();
    int differing = 0, first = -1;
    for (int p = 0; p < 240 * 160; ++p) {
        if (got[p * 3] != want[p * 3] || got[p * 3 + 1] != want[p * 3 + 1] ||
            got[p * 3 + 2] != want[p * 3 + 2]) {
            if (first < 0) first = p;
            ++differing;
        }
    }
    stbi_image_free(want);
    EXPECT_EQ(differing, 0) << "first differing pixel at x=" << first % 240 << " y=" << first / 240;
}

INSTANTIATE_TEST_SUITE_P(Jsmolka, PublicPictureRoms, testing::Values("hello", "shades", "stripes"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
