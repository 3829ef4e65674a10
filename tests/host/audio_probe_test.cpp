// Probe lines of the audio output. The probe switch is read once per process,
// so these run in a binary of their own that switches it on first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_window.h"
#include "host/host_window_backend.h"
#include "sdl_test_support.h"

using namespace tarnwick;

class AudioProbe : public HeadlessSdl {};

TEST_F(AudioProbe, FirstProbeLineComesOnThe120thPush) {
    setenv("TARNWICK_AUDIO_PROBE", "1", 1);
    HostWindow w;
    ASSERT_TRUE(w.open(1, 240, 160, "t", nullptr, false, false, false, false));
    const std::vector<int16_t> block(1097, 100);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 119; ++i) w.push_audio_samples(block.data(), block.size());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("[gba-audio-probe]"), std::string::npos) << out;
    testing::internal::CaptureStdout();
    w.push_audio_samples(block.data(), block.size());
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("[gba-audio-probe] pushes=120 audio=2.0s bridge_underrun="), 0u) << out;
    EXPECT_NE(out.find(" gt_compile=0.0ms(+0.0ms)\n"), std::string::npos) << out;
}
