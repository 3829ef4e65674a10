// The demo ROM: through the real program its picture comes out of the frame
// dump; on a headless machine it answers the keypad and plays its tune.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include "gba/bus.h"
#include "headless_machine.h"
#include "program_runner.h"

namespace {

struct Rgb {
    int r, g, b;
};

Rgb pixel(const uint8_t* img, int x, int y) {
    const uint8_t* p = img + (y * 240 + x) * 3;
    return {p[0], p[1], p[2]};
}

TEST(Demo, ProgramWritesTheScene) {
    qmtest::TempDir dir;
    const std::string png = dir.str("out.png"), bmp = dir.str("out.bmp");
    qmtest::ProgramResult r = qmtest::run_program(
        // quillmoor itself is the demo edition until the game's identity is configured.
        qmtest::session_program(QM_DEMO_PROGRAM),
        {"--rom", qmtest::guest_file("demo.gba"), "--bios", qmtest::guest_file("bios.bin"), "--no-window",
         "--frames", "600", "--dump-png", png, "--dump-bmp", bmp},
        dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("rom_loaded sha1="), std::string::npos);
    EXPECT_NE(r.out.find("title=\"QUILLDEMO\" code=QMDM"), std::string::npos);
    EXPECT_NE(r.out.find("bios_boot=LLE (real intro)"), std::string::npos);
    EXPECT_NE(r.out.find("\nfinal_pc=0x"), std::string::npos);
    EXPECT_NE(r.out.find(" ppu_frames=600 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("pal_nonzero="), std::string::npos);

    int w, h, n;
    uint8_t* img = stbi_load(png.c_str(), &w, &h, &n, 3);
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(w, 240);
    ASSERT_EQ(h, 160);
    // Sky at the top, grass at the bottom, the player's face in the middle.
    Rgb sky = pixel(img, 2, 2), grass = pixel(img, 100, 150), face = pixel(img, 120, 74);
    EXPECT_GT(sky.b, 200);
    EXPECT_LT(sky.r, 120);
    EXPECT_GT(grass.g, 120);
    EXPECT_LT(grass.b, 80);
    EXPECT_GT(face.r, 200);
    EXPECT_GT(face.g, 150);
    EXPECT_LT(face.b, 60);
    // The BMP holds the same picture.
    uint8_t* img2 = stbi_load(bmp.c_str(), &w, &h, &n, 3);
    ASSERT_NE(img2, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(img, img + 240 * 160 * 3),
              std::vector<uint8_t>(img2, img2 + 240 * 160 * 3));
    stbi_image_free(img);
    stbi_image_free(img2);
}

// A headless run that writes no picture does not draw one; everything it
// reports (pc, steps, cycles, frames, memory counts) is what the same run
// writing its final picture reports.
TEST(Demo, HeadlessRunWithoutAPictureReportsTheSame) {
    auto summary = [](const std::string& out) {
        const size_t at = out.find("\nfinal_pc="), coverage = out.find("self_heal_coverage=");
        if (at == std::string::npos || coverage == std::string::npos) return std::string();
        return out.substr(at, out.find('\n', coverage) - at);
    };
    std::string reports[2];
    for (int with_picture = 0; with_picture < 2; ++with_picture) {
        qmtest::TempDir dir;
        std::vector<std::string> args = {"--rom",       qmtest::guest_file("demo.gba"),
                                         "--bios",      qmtest::guest_file("bios.bin"),
                                         "--no-window", "--frames",
                                         "300"};
        if (with_picture) args.insert(args.end(), {"--dump-png", dir.str("out.png")});
        qmtest::ProgramResult r = qmtest::run_program(qmtest::session_program(QM_DEMO_PROGRAM), args, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        reports[with_picture] = summary(r.out);
        EXPECT_NE(reports[with_picture].find(" ppu_frames=300 "), std::string::npos) << r.out;
    }
    EXPECT_EQ(reports[0], reports[1]);
}

constexpr uint16_t kNoKey = 0x3FF;
constexpr uint16_t kA = 0x001, kB = 0x002, kStart = 0x008, kRight = 0x010, kDown = 0x080;

TEST(Demo, AnswersTheKeypadAndPlays) {
    qmtest::HeadlessMachine m;
    std::string error;
    ASSERT_TRUE(m.load_rom_file(qmtest::guest_file("demo.gba"), &error)) << error;
    ASSERT_TRUE(m.load_bios_file(qmtest::guest_file("bios.bin"), &error)) << error;
    m.boot(false);
    ASSERT_TRUE(m.run_frames(30));
    const uint32_t x0 = m.ewram32(0x02000004), y0 = m.ewram32(0x02000008), scroll0 = m.ewram32(0x0200000C);
    EXPECT_EQ(x0, 112u);
    EXPECT_GT(scroll0, 0u);

    int16_t samples[4096];
    size_t got = m.bus().audio.drain_samples(samples, 4096);
    int peak = 0;
    for (size_t i = 0; i < got; ++i) peak = std::max(peak, std::abs(int(samples[i])));
    EXPECT_GT(peak, 0) << "the tune is silent";

    m.bus().io.set_keyinput(kNoKey & ~(kRight | kDown));
    ASSERT_TRUE(m.run_frames(10));
    EXPECT_EQ(m.ewram32(0x02000004), x0 + 20);
    EXPECT_EQ(m.ewram32(0x02000008), y0 + 20);
    // The sprite follows the state.
    EXPECT_EQ(m.bus().oam[2] | ((m.bus().oam[3] & 1) << 8), int(x0 + 20));

    // A cycles the colour, B stops the scrolling, Start mutes the tune.
    m.bus().io.set_keyinput(kNoKey & ~(kA | kB | kStart));
    ASSERT_TRUE(m.run_frames(1));
    m.bus().io.set_keyinput(kNoKey);
    ASSERT_TRUE(m.run_frames(2));
    EXPECT_EQ(m.ewram32(0x02000018), 1u);  // colour
    EXPECT_EQ(m.ewram32(0x02000014), 1u);  // muted
    const uint32_t held = m.ewram32(0x0200000C);
    ASSERT_TRUE(m.run_frames(5));
    EXPECT_EQ(m.ewram32(0x0200000C), held);
}

}  // namespace
