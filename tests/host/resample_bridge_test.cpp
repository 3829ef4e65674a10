// The resampling bridge: configuration checks, the ring and prefill of the
// window's configuration, overflow, the rate controller, pitch through the
// resampler, and the stretch, hold and fades when the producer stalls.
#include "host/resample_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The configuration the game window uses (mono, 65,536 Hz in).
rab_config window_config(double out_rate = 65536) {
    rab_config c;
    rab_config_defaults(&c);
    c.channels = 1;
    c.in_rate = 65536;
    c.out_rate = out_rate;
    c.target_ms = 60;
    c.max_ms = 150;
    c.prefill_ms = 250;
    return c;
}

struct Bridge {
    rab_bridge b{};
    explicit Bridge(const rab_config& c) { EXPECT_EQ(rab_init(&b, &c), RAB_OK); }
    ~Bridge() { rab_free(&b); }
};

// A sine source that keeps its phase across pushes.
struct Tone {
    double freq, rate, amp;
    double phase = 0;
    std::vector<int16_t> next(int n) {
        std::vector<int16_t> v(n);
        for (int i = 0; i < n; ++i) {
            v[i] = static_cast<int16_t>(std::lrint(amp * std::sin(phase)));
            phase += 2 * kPi * freq / rate;
        }
        return v;
    }
};

// Frequency from rising zero crossings, interpolated between samples.
double measured_frequency(const std::vector<int16_t>& s, size_t from, size_t to, double rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double t = (i - 1) + static_cast<double>(-s[i - 1]) / (s[i] - s[i - 1]);
            if (first < 0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }
    return crossings > 0 ? crossings * rate / (last - first) : 0;
}

int max_step(const std::vector<int16_t>& s, size_t from, size_t to) {
    int m = 0;
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i) m = std::max(m, std::abs(s[i] - s[i - 1]));
    return m;
}

}  // namespace

TEST(ResampleBridge, InitRejectsBadConfigurations) {
    rab_config c;
    rab_config_defaults(&c);
    rab_bridge b{};
    EXPECT_EQ(rab_init(nullptr, &c), RAB_ERR_NULL);
    EXPECT_EQ(rab_init(&b, nullptr), RAB_ERR_NULL);
    struct Case {
        void (*edit)(rab_config&);
        int code;
    } cases[] = {
        {[](rab_config& c) { c.channels = 3; }, 2}, {[](rab_config& c) { c.channels = 0; }, 2},
        {[](rab_config& c) { c.taps = 31; }, 3},    {[](rab_config& c) { c.taps = 2; }, 3},
        {[](rab_config& c) { c.phases = 8; }, 4},   {[](rab_config& c) { c.out_rate = 0; }, 5},
        {[](rab_config& c) { c.in_rate = -1; }, 5},
    };
    for (const auto& k : cases) {
        rab_config bad = c;
        k.edit(bad);
        EXPECT_EQ(rab_init(&b, &bad), k.code);
    }
    // Freeing is safe on a cleared bridge, on null and twice.
    rab_bridge cleared{};
    rab_free(&cleared);
    rab_free(nullptr);
    ASSERT_EQ(rab_init(&b, &c), RAB_OK);
    rab_free(&b);
    rab_free(&b);
}

TEST(ResampleBridge, WindowConfigurationRingAndFilterBank) {
    Bridge br(window_config());
    EXPECT_EQ(br.b.capacity, 19039);
    EXPECT_EQ(br.b.half, 16);
    EXPECT_DOUBLE_EQ(br.b.read_pos, 15.0);
    EXPECT_DOUBLE_EQ(br.b.start_ms, 250.0);
    // Every phase of the bank sums to 1: a constant passes unchanged.
    for (int p = 0; p < br.b.cfg.phases; p += 37) {
        double sum = 0;
        for (int t = 0; t < br.b.cfg.taps; ++t) sum += br.b.coeffs[p * br.b.cfg.taps + t];
        EXPECT_NEAR(sum, 1.0, 1e-5) << "phase " << p;
    }
}

TEST(ResampleBridge, SilentUntil250msAreBufferedThenFadesIn) {
    Bridge br(window_config());
    // 250 ms ahead of the reader is 16,384 frames beyond read_pos 15.
    std::vector<int16_t> level(16384 + 15 - 1, 16000);
    rab_push(&br.b, level.data(), static_cast<int>(level.size()));
    std::vector<int16_t> out(1024, 1);
    rab_pull(&br.b, out.data(), 1024);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
    EXPECT_FALSE(br.b.started);
    EXPECT_DOUBLE_EQ(br.b.read_pos, 15.0) << "the reader waits for the prefill";

    const int16_t one = 16000;
    rab_push(&br.b, &one, 1);
    rab_pull(&br.b, out.data(), 1024);
    EXPECT_TRUE(br.b.started);
    // A 3 ms fade (196.6 frames at 65,536 Hz) from silence to full level.
    EXPECT_GT(out[0], 0);
    EXPECT_LT(out[0], 200);
    for (int i = 1; i < 190; ++i) EXPECT_GT(out[i], out[i - 1]) << i;
    EXPECT_NEAR(out[300], 16000, 2);
    EXPECT_NEAR(out[1023], 16000, 2);
}

TEST(ResampleBridge, FirstOutputFrameReadsInputFramesZeroToThirtyOne) {
    // The first output frame is centred on input frame 15. Streams that agree
    // on frames 0..31 give the same first frame whatever follows; a change at
    // frame 15 shows even through the first step of the fade.
    auto first_frame = [](int16_t later, int16_t at15) {
        Bridge br(window_config());
        std::vector<int16_t> in(17000, later);
        for (int i = 0; i < 32; ++i) in[i] = static_cast<int16_t>(1000 + 300 * i);
        in[15] = at15;
        rab_push(&br.b, in.data(), static_cast<int>(in.size()));
        int16_t out[4];
        rab_pull(&br.b, out, 4);
        return out[0];
    };
    EXPECT_EQ(first_frame(-30000, 30000), first_frame(30000, 30000));
    EXPECT_GT(first_frame(0, 30000) - first_frame(0, -30000), 100);
}

TEST(ResampleBridge, OverflowDropsTheOldestFramesOnce) {
    Bridge br(window_config());
    const int64_t cap = br.b.capacity;
    // The first drop comes with absolute frame capacity - 1 + read_pos.
    std::vector<int16_t> chunk(1000, 100);
    int64_t total = cap + 14 + 2500;
    while (total > 0) {
        const int n = static_cast<int>(std::min<int64_t>(total, 1000));
        rab_push(&br.b, chunk.data(), n);
        total -= n;
    }
    rab_stats st;
    rab_get_stats(&br.b, &st);
    EXPECT_EQ(st.overflow_drops, 2500u);
    EXPECT_DOUBLE_EQ(br.b.read_pos, 15.0 + 2500);
    EXPECT_EQ(st.pushed, static_cast<uint64_t>(cap + 14 + 2500));
}

TEST(ResampleBridge, ControllerDeadbandFilterAndSlew) {
    // 1,000 Hz in and out make the fill a whole number of milliseconds.
    rab_config c = window_config(1000);
    c.in_rate = 1000;
    c.prefill_ms = 0;
    std::vector<int16_t> in(200, 0);
    {
        Bridge br(c);
        rab_push(&br.b, in.data(), 15 + 60);  // fill 60 ms: inside the dead band
        rab_pull(&br.b, in.data(), 0);
        EXPECT_DOUBLE_EQ(br.b.error_filtered, 0.0);
        EXPECT_DOUBLE_EQ(br.b.correction, 0.0);
    }
    {
        Bridge br(c);
        rab_push(&br.b, in.data(), 15 + 61);  // exactly target + dead band: an error
        rab_pull(&br.b, in.data(), 0);
        EXPECT_NEAR(br.b.error_filtered, 12.0 / 87.0 * (1.0 / 60.0), 1e-15);
        EXPECT_NEAR(br.b.correction, 0.02 * br.b.error_filtered, 1e-15);
    }
    {
        Bridge br(c);
        rab_push(&br.b, in.data(), 15 + 180);  // error 2: the slew limit binds
        double prev = 0;
        for (int call = 1; call <= 60; ++call) {
            rab_pull(&br.b, in.data(), 0);
            EXPECT_LE(br.b.correction - prev, 0.00009 + 1e-12);
            EXPECT_LE(br.b.correction, 0.005 + 1e-12);
            prev = br.b.correction;
        }
        EXPECT_NEAR(br.b.correction, 0.005, 1e-12) << "held at the correction limit";
        EXPECT_NEAR(br.b.step, 1.005, 1e-12);
        rab_stats st;
        rab_get_stats(&br.b, &st);
        EXPECT_DOUBLE_EQ(st.correction, br.b.correction);
        EXPECT_DOUBLE_EQ(st.fill_ms, 180.0);
    }
}

TEST(ResampleBridge, ToneKeepsItsPitchThroughA65536To48000Conversion) {
    rab_config c = window_config(48000);
    c.prefill_ms = 0;
    Bridge br(c);
    Tone tone{1000.0, 65536, 12000};
    auto in = tone.next(65536 * 60 / 1000);  // start at the target fill
    rab_push(&br.b, in.data(), static_cast<int>(in.size()));
    std::vector<int16_t> out;
    // Lockstep: 1,092.3 frames in per 800 out keeps the fill near the target.
    double owed = 0;
    for (int block = 0; block < 120; ++block) {
        owed += 800 * 65536.0 / 48000.0;
        const int n = static_cast<int>(owed);
        owed -= n;
        auto chunk = tone.next(n);
        rab_push(&br.b, chunk.data(), n);
        std::vector<int16_t> o(800);
        rab_pull(&br.b, o.data(), 800);
        out.insert(out.end(), o.begin(), o.end());
    }
    rab_stats st;
    rab_get_stats(&br.b, &st);
    EXPECT_EQ(st.underruns, 0u);
    EXPECT_EQ(st.stretch_events, 0u);
    const double f = measured_frequency(out, 4800, out.size(), 48000);
    EXPECT_NEAR(f, 1000.0, 1000.0 * 0.0055) << "rate correction stays within 0.5 %";
    int peak = 0;
    for (size_t i = 4800; i < out.size(); ++i) peak = std::max(peak, std::abs(static_cast<int>(out[i])));
    EXPECT_NEAR(peak, 12000, 150);
    const double slope = 12000 * 2 * kPi * 1000 / 48000;  // steepest step of the tone
    EXPECT_LT(max_step(out, 4800, out.size()), slope * 1.1);
}

TEST(ResampleBridge, StalledProducerIsStretchedThenHeldAndFaded) {
    Bridge br(window_config());
    Tone tone{220.0, 65536, 10000};
    std::vector<int16_t> out;
    auto run = [&](int frames, bool produce) {
        // One game frame of samples per 1,024-frame device buffer, roughly.
        for (int f = 0; f < frames; ++f) {
            if (produce) {
                auto chunk = tone.next(1024);
                rab_push(&br.b, chunk.data(), 1024);
            }
            std::vector<int16_t> o(1024);
            rab_pull(&br.b, o.data(), 1024);
            out.insert(out.end(), o.begin(), o.end());
        }
    };
    run(40, true);  // past the prefill, steady
    ASSERT_TRUE(br.b.started);
    const size_t stall_start = out.size();
    const double fill_at_stall = rab_fill_ms(&br.b);
    run(40, false);  // 625 ms without input: longer than the buffered audio
    rab_stats st;
    rab_get_stats(&br.b, &st);
    EXPECT_EQ(st.stretch_events, 1u);
    // At most 80 ms of output is stretched, then the bridge holds.
    EXPECT_EQ(st.stretched_frames, static_cast<uint64_t>(std::ceil(80 * 65.536)));
    EXPECT_GE(br.b.loop_period, std::floor(5 * 65.536));
    EXPECT_LE(br.b.loop_period, std::floor(25 * 65.536));
    // The 220 Hz tone has a period of 297.9 frames: the loop matches a multiple.
    const double periods = br.b.loop_period / (65536 / 220.0);
    EXPECT_NEAR(periods, std::round(periods), 0.05);
    EXPECT_GT(st.underruns, 0u);
    // Data ran out after about the buffered fill; the stretch follows without a
    // click, then the output fades to silence within 3 ms.
    const size_t starve = stall_start + static_cast<size_t>(fill_at_stall * 65.536);
    const double slope = 10000 * 2 * kPi * 220 / 65536;
    EXPECT_LT(max_step(out, stall_start, starve + 5243), slope * 1.5);
    const size_t silent_from = starve + 5243 + 200 + 64;
    for (size_t i = silent_from; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "sample " << i - stall_start;

    // Fresh audio plays again, fading in from where the reader stopped.
    run(30, true);
    int peak = 0;
    for (size_t i = out.size() - 1024; i < out.size(); ++i)
        peak = std::max(peak, std::abs(static_cast<int>(out[i])));
    EXPECT_GT(peak, 9000);
}

TEST(ResampleBridge, WithoutStretchAStarvedBridgeHoldsAndFades) {
    rab_config c = window_config();
    c.stretch = 0;
    c.prefill_ms = 0;
    Bridge br(c);
    std::vector<int16_t> in(16 + 65536 * 60 / 1000, 8000);
    rab_push(&br.b, in.data(), static_cast<int>(in.size()));
    std::vector<int16_t> out(8192);
    rab_pull(&br.b, out.data(), 8192);  // 125 ms: runs dry after about 60 ms
    rab_stats st;
    rab_get_stats(&br.b, &st);
    EXPECT_EQ(st.stretch_events, 0u);
    EXPECT_GT(st.underruns, 0u);
    EXPECT_EQ(out.back(), 0);
    // The fall from the held level is a 3 ms ramp, not a step.
    EXPECT_LT(max_step(out, 300, out.size()), 8000 / 150);
}
