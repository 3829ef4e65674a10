// Audio output without a sound card: SDL's dummy and disk audio drivers. The
// message when no device opens, volume scaling, the direct queue's start and
// underrun rules, and a tone through the bridge into a file, checked for
// pitch and clicks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>
#include <vector>

#include "host/frame_pacer.h"
#include "host/host_window.h"
#include "host/host_window_backend.h"
#include "sdl_test_support.h"

using namespace tarnwick;

namespace {

constexpr double kPi = 3.14159265358979323846;

class AudioOutput : public HeadlessSdl {};

}  // namespace

TEST_F(AudioOutput, UnopenableDeviceSaysSoundIsOff) {
    setenv("TARNWICK_AUDIO_DEVICE", "no such speaker", 1);
    HostWindow w;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(w.open(1, 240, 160, "t", nullptr, false, false, false, false));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("host_window: sound is off: cannot open audio device no such speaker: "),
              std::string::npos)
        << err;
    EXPECT_EQ(w.backend()->audio_device, 0u);
    const int16_t s[2] = {1000, -1000};
    w.push_audio_samples(s, 2);  // silently nothing
    EXPECT_FALSE(w.audio_enabled());
}

TEST_F(AudioOutput, MissingAudioDriverSaysWhySoundIsOff) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    HostWindow w;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(w.open(1, 240, 160, "t", nullptr, false, false, false, false))
        << "the window opens without sound";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("host_window: SDL_InitSubSystem(AUDIO) failed: "), std::string::npos) << err;
    EXPECT_NE(err.find("host_window: sound is off: cannot open audio device (default): "), std::string::npos)
        << err;
}

TEST_F(AudioOutput, VolumeScalesTowardZero) {
    HostWindow w;
    ASSERT_TRUE(w.open(1, 240, 160, "t", nullptr, false, false, false, false));
    HostWindow::Backend* b = w.backend();
    ASSERT_NE(b->audio_device, 0u);
    ASSERT_TRUE(b->bridge_ready);
    EXPECT_EQ(b->bridge.capacity, 19039);
    EXPECT_TRUE(w.audio_enabled());
    const int16_t in[4] = {-3, 3, 32767, -32768};
    w.set_volume(50);
    w.push_audio_samples(in, 4);
    EXPECT_EQ(b->scaled_samples[0], -1);
    EXPECT_EQ(b->scaled_samples[1], 1);
    EXPECT_EQ(b->scaled_samples[2], 16383);
    EXPECT_EQ(b->scaled_samples[3], -16384);
    w.set_volume(0);
    w.push_audio_samples(in, 4);
    EXPECT_EQ(b->scaled_samples[2], 0);
    w.set_volume(100);
    SDL_LockMutex(b->audio_mutex);
    const uint64_t wp = b->bridge.write_pos;
    SDL_UnlockMutex(b->audio_mutex);
    w.push_audio_samples(in, 4);
    SDL_LockMutex(b->audio_mutex);
    EXPECT_FLOAT_EQ(b->bridge.ring[(wp + 2) % b->bridge.capacity], 32767 / 32768.0f) << "unscaled at 100";
    SDL_UnlockMutex(b->audio_mutex);

    w.set_audio_enabled(false);
    EXPECT_FALSE(w.audio_enabled());
    w.set_audio_enabled(true);
    EXPECT_TRUE(w.audio_enabled());
}

TEST_F(AudioOutput, DirectQueueStartsOnTheEighthPushAndPausesOnUnderrun) {
    setenv("TARNWICK_AUDIO_DIRECT", "1", 1);
    HostWindow w;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(w.open(1, 240, 160, "t", nullptr, false, false, false, false));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(
        out.find("host_window: audio=direct-queue driver=dummy device=(default) format=65536Hz mono S16"),
        std::string::npos)
        << out;
    HostWindow::Backend* b = w.backend();
    ASSERT_TRUE(b->audio_direct);
    EXPECT_EQ(b->device_rate, 65536);
    const std::vector<int16_t> block(1096, 500);
    for (int push = 1; push <= 7; ++push) {
        w.push_audio_samples(block.data(), block.size());
        EXPECT_FALSE(w.audio_enabled())
            << "push " << push << " queued " << SDL_GetQueuedAudioSize(b->audio_device);
    }
    w.push_audio_samples(block.data(), block.size());
    EXPECT_TRUE(w.audio_enabled()) << "17,536 bytes queued";
    EXPECT_TRUE(b->direct_playing);
    // Let the device drain the 134 ms queued, then push again.
    for (int i = 0; i < 200 && SDL_GetQueuedAudioSize(b->audio_device) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(SDL_GetQueuedAudioSize(b->audio_device), 0u);
    w.push_audio_samples(block.data(), block.size());
    EXPECT_EQ(b->direct_underruns, 1u);
    EXPECT_FALSE(b->direct_playing);
    EXPECT_FALSE(w.audio_enabled()) << "paused until the queue refills";
}

TEST_F(AudioOutput, ToneThroughTheDiskDriverKeepsPitchWithoutClicks) {
    // One file per process: several suites may run side by side.
    const std::string path = ::testing::TempDir() + "host_tone_" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    constexpr double kFreq = 1000.0, kAmp = 8000.0;
    // The game's cadence: 65,536 / 59.7275 = 1,097.2 samples per frame, paced
    // by the frame pacer on the real clock, for 1.5 seconds. When the host
    // holds this thread back past the buffered audio, the bridge stretches
    // (and resumes where it left off, with a step), and when it holds the
    // device's thread back the ring overflows: such a run says nothing about
    // clicks and is made again, up to three runs in all.
    rab_stats st{};
    std::string disturbed;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::remove(path.c_str());
        {
            HostWindow w;
            ASSERT_TRUE(w.open(1, 240, 160, "t", nullptr, false, false, false, false));
            ASSERT_NE(w.backend()->audio_device, 0u);
            ASSERT_EQ(w.backend()->bridge.cfg.out_rate, 65536.0);
            FramePacer pacer(59.72750056960583);
            double phase = 0, owed = 0;
            std::vector<int16_t> chunk;
            for (int frame = 0; frame < 90; ++frame) {
                owed += 65536 / 59.72750056960583;
                const int n = static_cast<int>(owed);
                owed -= n;
                chunk.resize(n);
                for (int i = 0; i < n; ++i) {
                    chunk[i] = static_cast<int16_t>(std::lrint(kAmp * std::sin(phase)));
                    phase += 2 * kPi * kFreq / 65536;
                }
                w.push_audio_samples(chunk.data(), chunk.size());
                pacer.wait_for_next_frame();
            }
            SDL_LockMutex(w.backend()->audio_mutex);
            rab_get_stats(&w.backend()->bridge, &st);
            SDL_UnlockMutex(w.backend()->audio_mutex);
        }
        if (st.stretch_events == 0 && st.overflow_drops == 0) break;
        disturbed += " run " + std::to_string(attempt + 1) + ": " + std::to_string(st.stretch_events) +
                     " stretches, " + std::to_string(st.overflow_drops) + " overflow drops;";
    }
    ASSERT_EQ(st.stretch_events + st.overflow_drops, 0u) << "every run was held back:" << disturbed;
    EXPECT_EQ(st.underruns, 0u);
    std::ifstream f(path, std::ios::binary);
    std::vector<int16_t> s;
    for (int16_t v; f.read(reinterpret_cast<char*>(&v), 2);) s.push_back(v);
    ASSERT_GT(s.size(), 65536u) << "at least a second of device output";

    // Silence first: output waits for 250 ms of buffered audio.
    size_t first = 0;
    while (first < s.size() && s[first] == 0) ++first;
    ASSERT_LT(first, s.size());
    EXPECT_GT(first, 65536 * 150 / 1000) << "started before the prefill";
    EXPECT_LT(first, 65536 * 600 / 1000);

    // From 10 ms after the fade-in to 50 ms before the end.
    const size_t from = first + 655, to = s.size() - 3277;
    ASSERT_GT(to, from + 20000);
    double t_first = -1, t_last = -1;
    int crossings = 0, peak = 0, steepest = 0;
    for (size_t i = from + 1; i < to; ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(s[i])));
        steepest = std::max(steepest, std::abs(s[i] - s[i - 1]));
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double t = (i - 1) + static_cast<double>(-s[i - 1]) / (s[i] - s[i - 1]);
            if (t_first < 0)
                t_first = t;
            else
                ++crossings;
            t_last = t;
        }
    }
    const double freq = crossings * 65536.0 / (t_last - t_first);
    EXPECT_NEAR(freq, kFreq, kFreq * 0.0055) << "pitch within the 0.5 % rate correction";
    EXPECT_NEAR(peak, kAmp, kAmp * 0.02);
    const double slope = kAmp * 2 * kPi * kFreq / 65536;
    EXPECT_LT(steepest, slope * 1.1) << "a click: a step steeper than the tone itself" << disturbed;
}
