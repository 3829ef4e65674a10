// Per-frame costs of the host layer that run on every presented frame or in
// the audio callback: the resampling bridge's pull (device frames per second,
// at the window's 65,536 -> 48,000 Hz and 65,536 -> 65,536 Hz settings) and
// the colour-correction lookup over a 240x160 picture (frames per second).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "host/color_lut.h"
#include "host/resample_bridge.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each benchmark repeats its work in batches until two seconds have passed, then divides the work
// done by the time taken. The batches keep clock reads rare beside the measured work. The bridge
// is fed at its input rate and drained in blocks of 1024, while the colour table converts one
// fixed picture over and over.
double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void bench_bridge(double out_rate) {
    rab_config c;
    rab_config_defaults(&c);
    c.channels = 1;
    c.in_rate = 65536;
    c.out_rate = out_rate;
    c.target_ms = 60;
    c.prefill_ms = 250;
    rab_bridge b{};
    if (rab_init(&b, &c) != RAB_OK) return;
    std::vector<int16_t> in(1024), out(1024);
    double phase = 0;
    uint64_t pulled = 0;
    const auto t0 = Clock::now();
    double owed = 0;
    while (seconds_since(t0) < 2.0) {
        for (int rep = 0; rep < 64; ++rep) {
            // Carries the fraction of an input frame from block to block. At 48,000 Hz a block
            // needs 1398.101 frames, so 1398 are pushed and every tenth block or so gets 1399; at
            // 65,536 Hz it is exactly 1024.
            owed += 1024 * 65536.0 / out_rate;
            const int n = static_cast<int>(owed);
            owed -= n;
            in.resize(n);
            for (int i = 0; i < n; ++i) {
                in[i] = static_cast<int16_t>(8000 * std::sin(phase));
                // This step gives a tone of about 1,000 Hz at 65,536 samples per second.
                phase += 0.0959;
            }
            rab_push(&b, in.data(), n);
            rab_pull(&b, out.data(), 1024);
            pulled += 1024;
        }
    }
    const double secs = seconds_since(t0);
    std::printf("bridge %5.0f Hz out: %.1f M frames/s pulled (%.0fx real time)\n", out_rate,
                pulled / secs / 1e6, pulled / secs / out_rate);
    rab_free(&b);
}

void bench_colour() {
    tarnwick::runtime::ColorSettings s;
    s.kind = tarnwick::runtime::ScreenKind::Backlit;
    const auto build0 = Clock::now();
    tarnwick::runtime::ColorLut lut(s);
    const double build = seconds_since(build0);
    std::vector<uint8_t> src(240 * 160 * 3), dst(src.size());
    // The product wraps at 256, and as 13 is odd, each run of 256 bytes holds every value once.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 13);
    uint64_t frames = 0;
    const auto t0 = Clock::now();
    while (seconds_since(t0) < 2.0) {
        for (int rep = 0; rep < 100; ++rep) lut.map_rgb888(src.data(), dst.data(), 240, 160);
        frames += 100;
    }
    // Printing a converted byte gives the output a use, so the conversion cannot be optimised
    // away.
    std::printf("colour table: built in %.1f ms; %.0f frames/s of 240x160 converted (checksum %u)\n",
                build * 1e3, frames / seconds_since(t0), dst[12345]);
}

}  // namespace

int main() {
    bench_bridge(48000);
    bench_bridge(65536);
    bench_colour();
    return 0;
}
