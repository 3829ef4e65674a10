/*
 * Carries 16-bit audio from one sample rate to another through a ring of float frames, using a
 * bank of windowed-sinc filters. After rab_init succeeds, rab_push writes at write_pos while
 * rab_pull reads at the fractional read_pos and trims its step to hold the fill near the target.
 * When too few frames lie ahead, rab_pull loops recent audio or fades out. Both positions count
 * frames from the start, and the remainder by capacity gives the slot. Push and pull both change
 * read_pos and stats without a lock, so their calls must not overlap.
 */
#include "host/resample_bridge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Interpolated read at absolute position x: taps frames centred on x, with
// frames before the start of the stream reading frame 0.
void read_at(const rab_bridge* b, double x, float out[2]) {
    const int64_t i = static_cast<int64_t>(std::floor(x));
    // The fraction of x selects the filter row: 10.25 with 512 phases uses row 128.
    int phase = static_cast<int>((x - static_cast<double>(i)) * b->cfg.phases);
    phase = std::clamp(phase, 0, b->cfg.phases - 1);
    const float* c = b->coeffs + static_cast<size_t>(phase) * b->cfg.taps;
    const int ch = b->cfg.channels;
    const int taps = b->cfg.taps;
    // With 32 taps the window runs from i - 15 to i + 16, which is why rab_pull wants i + half
    // below the write position.
    const int64_t j0 = i - b->half + 1;
    float acc[2] = {0.f, 0.f};
    const int64_t start = j0 >= 0 ? j0 % b->capacity : 0;
    if (j0 >= 0 && start + taps <= b->capacity) {
        // The common case: the whole window lies in one stretch of the ring.
        const float* f = b->ring + static_cast<size_t>(start) * ch;
        if (ch == 1) {
            for (int t = 0; t < taps; ++t) acc[0] += f[t] * c[t];
        } else {
            for (int t = 0; t < taps; ++t) {
                acc[0] += f[2 * t] * c[t];
                acc[1] += f[2 * t + 1] * c[t];
            }
        }
    } else {
        // Near the stream start or across the ring's end, each tap finds its own slot.
        for (int t = 0; t < taps; ++t) {
            int64_t j = j0 + t;
            if (j < 0) j = 0;
            const float* f = b->ring + static_cast<size_t>(j % b->capacity) * ch;
            acc[0] += f[0] * c[t];
            if (ch == 2) acc[1] += f[1] * c[t];
        }
    }
    out[0] = acc[0];
    // Mono is copied to both outputs so callers can treat frames alike.
    out[1] = ch == 2 ? acc[1] : acc[0];
}

// The lag search listens to the first channel only; all channels then share the loop it finds.
float ring_first_channel(const rab_bridge* b, int64_t j) {
    if (j < 0) j = 0;
    return b->ring[static_cast<size_t>(j % b->capacity) * b->cfg.channels];
}

// Moves the fade one step and stops exactly on the target, so it cannot overshoot.
void fade_toward(rab_bridge* b, double target, double fade_step) {
    if (b->fade < target)
        b->fade = std::min(target, b->fade + fade_step);
    else if (b->fade > target)
        b->fade = std::max(target, b->fade - fade_step);
}

int16_t to_sample(double v) {
    // Clamped after rounding because 1.0 becomes 32768, one more than int16_t holds.
    const long s = std::lrint(v * 32768.0);
    return static_cast<int16_t>(std::clamp(s, -32768L, 32767L));
}

// Chooses the loop for a new stretch: the lag whose past best matches the
// newest audio, so the seam falls on a pitch period.
void begin_stretch(rab_bridge* b) {
    const int64_t half = b->half;
    const int64_t wp = static_cast<int64_t>(b->write_pos);
    // The last frame whose filter window is fully written: wp - half - 1 plus half is wp - 1.
    const int64_t newest = std::max(wp - half - 1, half + 2);
    const int64_t pmin =
        std::max<int64_t>(1, static_cast<int64_t>(b->cfg.stretch_min_ms * b->cfg.in_rate / 1000.0));
    int64_t pmax = std::max(pmin, static_cast<int64_t>(b->cfg.stretch_max_ms * b->cfg.in_rate / 1000.0));
    // Earliest frame still in the ring with room for half a window before it. The next loop
    // shortens the longest lag until the search stays within that.
    const int64_t oldest = std::max(half, wp - b->capacity + 2 + half);
    while (pmax > pmin && newest - pmin - pmax < oldest) --pmax;
    int64_t best_p = pmin;
    // If even the shortest lag lacks history, it is used without a search.
    if (newest - pmin - pmax >= oldest) {
        double best_c = 0;
        bool have = false;
        for (int64_t p = pmin; p <= pmax; ++p) {
            double xy = 0, xx = 0, yy = 0;
            // Compares the newest pmin frames with the same number p frames earlier.
            for (int64_t j = newest - pmin + 1; j <= newest; ++j) {
                const double x = ring_first_channel(b, j);
                const double y = ring_first_channel(b, j - p);
                xy += x * y;
                xx += x * x;
                yy += y * y;
            }
            // Dividing by both energies makes the score independent of loudness, and the small
            // term avoids 0/0 in silence. The strict comparison below keeps the shortest lag on a
            // tie.
            const double c = xy / (std::sqrt(xx * yy) + 1e-9);
            if (!have || c > best_c) {
                best_c = c;
                best_p = p;
                have = true;
            }
        }
    }
    b->loop_period = static_cast<double>(best_p);
    b->stats.stretch_events += 1;
    b->stretch_active = true;
    b->loop_start = static_cast<double>(std::max(half, newest - best_p));
    b->loop_pos = b->loop_start;
}

}  // namespace

// The 4 ms crossfade is shorter than the 5 ms minimum loop, so at these values even the shortest
// loop has room for its blend.
void rab_config_defaults(rab_config* c) {
    if (!c) return;
    c->channels = 2;
    c->in_rate = 48000;
    c->out_rate = 48000;
    c->taps = 32;
    c->phases = 512;
    c->target_ms = 50;
    c->max_ms = 150;
    c->gain = 0.02;
    c->max_correction = 0.005;
    c->smooth_ms = 75;
    c->slew_percent = 0.75;
    c->deadband_ms = 1;
    c->prefill_ms = 0;
    c->stretch = 1;
    c->stretch_min_ms = 5;
    c->stretch_max_ms = 25;
    c->crossfade_ms = 4;
    c->stretch_limit_ms = 80;
}

int rab_init(rab_bridge* b, const rab_config* cfg) {
    if (!b || !cfg) return RAB_ERR_NULL;
    if (cfg->channels != 1 && cfg->channels != 2) return RAB_ERR_CHANNELS;
    if (cfg->taps < 4 || cfg->taps % 2 != 0) return RAB_ERR_TAPS;
    if (cfg->phases < 16) return RAB_ERR_PHASES;
    // Written as a negation so that NaN is rejected too.
    if (!(cfg->in_rate > 0) || !(cfg->out_rate > 0)) return RAB_ERR_RATE;

    // Clears the pointers without freeing them, so a bridge already in use must go through
    // rab_free first. The checks above leave b untouched.
    std::memset(b, 0, sizeof(*b));
    b->cfg = *cfg;
    b->half = cfg->taps / 2;

    // Filter cutoff relative to half the input rate. It drops when the output rate is lower, to
    // hold back aliasing: 48000 to 24000 gives 0.46.
    const double f = cfg->out_rate < cfg->in_rate ? 0.92 * cfg->out_rate / cfg->in_rate : 0.92;
    const size_t bank = static_cast<size_t>(cfg->phases) * cfg->taps;
    b->coeffs = new (std::nothrow) float[bank];
    if (!b->coeffs) return RAB_ERR_COEFF_ALLOC;
    for (int p = 0; p < cfg->phases; ++p) {
        float* row = b->coeffs + static_cast<size_t>(p) * cfg->taps;
        double sum = 0;
        for (int t = 0; t < cfg->taps; ++t) {
            // Distance from the read position to this tap; at phase 0 the tap t = half - 1 sits
            // exactly on it.
            const double x = (t + 1 - b->half) - static_cast<double>(p) / cfg->phases;
            const double u = x / b->half;
            const double window =
                (u > -1 && u < 1) ? 0.42 - 0.5 * std::cos(kPi * (u + 1)) + 0.08 * std::cos(2 * kPi * (u + 1))
                                  : 0.0;
            // sin(x)/x tends to 1 at zero, so the centre tap takes f directly instead of dividing
            // 0 by 0.
            const double kernel = std::fabs(x * f) < 1e-9 ? f : std::sin(kPi * x * f) / (kPi * x * f) * f;
            row[t] = static_cast<float>(window * kernel);
            sum += row[t];
        }
        // Scales each row to sum to 1; otherwise a steady level would ripple as the phase changes.
        if (sum > 1e-12) {
            const double inv = 1.0 / sum;
            for (int t = 0; t < cfg->taps; ++t) row[t] = static_cast<float>(row[t] * inv);
        }
    }

    // Leaves at least 40 ms above both target and prefill. The defaults give 7200 + 32 + 2 = 7234
    // frames.
    const double ms = std::max({cfg->max_ms, cfg->target_ms + 40, cfg->prefill_ms + 40});
    b->capacity = static_cast<int64_t>(std::floor(ms * cfg->in_rate / 1000.0)) + cfg->taps + 2;
    const size_t ring_len = static_cast<size_t>(b->capacity) * cfg->channels;
    b->ring = new (std::nothrow) float[ring_len];
    if (!b->ring) {
        delete[] b->coeffs;
        b->coeffs = nullptr;
        return RAB_ERR_RING_ALLOC;
    }
    std::fill(b->ring, b->ring + ring_len, 0.f);

    b->step = cfg->in_rate / cfg->out_rate;
    // The first position whose window starts at frame 0.
    b->read_pos = b->half - 1;
    b->start_ms = std::max(cfg->prefill_ms, cfg->target_ms);
    return RAB_OK;
}

// Releases the buffers but not the struct. Nulling the pointers makes a second call harmless and
// turns later pushes and pulls away.
void rab_free(rab_bridge* b) {
    if (!b) return;
    delete[] b->coeffs;
    delete[] b->ring;
    b->coeffs = nullptr;
    b->ring = nullptr;
}

double rab_fill_ms(const rab_bridge* b) {
    if (!b) return 0;
    return std::max(0.0, static_cast<double>(b->write_pos) - b->read_pos) * 1000.0 / b->cfg.in_rate;
}

void rab_push(rab_bridge* b, const int16_t* frames, int count) {
    // Frames that cannot be stored still count as pushed.
    if (!b || !b->ring || !frames || count <= 0) {
        if (b && count > 0) b->stats.pushed += static_cast<uint64_t>(count);
        return;
    }
    const int ch = b->cfg.channels;
    for (int i = 0; i < count; ++i) {
        const uint64_t w = b->write_pos + static_cast<uint64_t>(i);
        // When the ring is full, the reader gives up its oldest frame so the write never overtakes
        // it.
        if (static_cast<double>(w) - b->read_pos >= static_cast<double>(b->capacity - 1)) {
            b->read_pos += 1;
            b->stats.overflow_drops += 1;
        }
        float* dst = b->ring + static_cast<size_t>(w % static_cast<uint64_t>(b->capacity)) * ch;
        for (int c = 0; c < ch; ++c) dst[c] = frames[static_cast<size_t>(i) * ch + c] / 32768.0f;
    }
    b->write_pos += static_cast<uint64_t>(count);
    b->stats.pushed += static_cast<uint64_t>(count);
}

void rab_pull(rab_bridge* b, int16_t* out, int count) {
    if (!b || !b->ring || !out) return;
    const rab_config& c = b->cfg;

    // Controller: nudge the step so the fill drifts back toward the target.
    const double fill_ms = rab_fill_ms(b);
    // A latch: playback waits for the first fill to start_ms, and nothing here clears it
    // afterwards.
    if (!b->started && fill_ms >= b->start_ms) b->started = true;
    double error = 0;
    // Inside the deadband the error is 0. At 60 ms against a target of 50 it is 0.2, which a gain
    // of 0.02 turns into reading 0.4 percent faster once the filter settles.
    if (!(fill_ms > c.target_ms - c.deadband_ms && fill_ms < c.target_ms + c.deadband_ms))
        error = (fill_ms - c.target_ms) / c.target_ms;
    b->error_filtered += 12.0 / (c.smooth_ms + 12.0) * (error - b->error_filtered);
    const double wanted = std::clamp(c.gain * b->error_filtered, -c.max_correction, c.max_correction);
    // Largest change per call, whatever count is: 0.00009 at the default, so the pitch never
    // jumps.
    const double slew = c.slew_percent / 100.0 * 0.012;
    b->correction += std::clamp(wanted - b->correction, -slew, slew);
    b->step = c.in_rate / c.out_rate * (1.0 + b->correction);
    b->stats.fill_ms = fill_ms;
    b->stats.correction = b->correction;

    // An empty request still updates the controller but writes no samples.
    if (count < 1) {
        b->stats.pulled += static_cast<uint64_t>(std::max(count, 0));
        return;
    }

    // A full fade takes 3 ms, or 144 frames at 48000.
    const double fade_step = 1.0 / (0.003 * c.out_rate);
    const double xf = std::max(1.0, c.crossfade_ms * c.in_rate / 1000.0);
    const int ch = c.channels;
    const double wp = static_cast<double>(b->write_pos);
    const int64_t half = b->half;

    for (int n = 0; n < count; ++n) {
        // Starts from the last frame played, so a fade-out sinks from that level instead of
        // cutting to zero.
        float frame[2] = {b->last_left, b->last_right};
        if (!b->started) {
            fade_toward(b, 0.0, fade_step);
        } else {
            const int64_t i = static_cast<int64_t>(std::floor(b->read_pos));
            if (static_cast<double>(i + half) < wp && i - half >= -1) {
                // Real data ends the stretch, so the next shortage chooses a new loop and gets the
                // full time limit again.
                b->stretch_active = false;
                b->stretch_frames = 0;
                read_at(b, b->read_pos, frame);
                b->read_pos += b->step;
                b->last_left = frame[0];
                b->last_right = frame[1];
                fade_toward(b, 1.0, fade_step);
            } else {
                const bool limit_hit = c.stretch_limit_ms > 0 && static_cast<double>(b->stretch_frames) >=
                                                                     c.stretch_limit_ms * c.out_rate / 1000.0;
                // Silence takes over when stretching is off, has lasted too long (3840 frames at
                // the defaults) or has too little history to loop.
                if (!c.stretch || limit_hit || b->write_pos <= static_cast<uint64_t>(2 * half + 4)) {
                    if (static_cast<double>(i + half) >= wp) b->stats.underruns += 1;
                    fade_toward(b, 0.0, fade_step);
                } else {
                    // read_pos stands still while looping, so playback resumes where the real
                    // audio stopped.
                    if (!b->stretch_active) begin_stretch(b);
                    read_at(b, b->loop_pos, frame);
                    // How far the loop is into its last xf frames. There it blends toward the
                    // audio one period earlier, which leads into loop_start, so the wrap below is
                    // not heard as a jump. With period 240 and xf 192 the blend begins at frame 48
                    // and is half done at 144.
                    const double d = b->loop_pos - (b->loop_start + b->loop_period - xf);
                    if (d > 0 && b->loop_period > xf) {
                        float other[2];
                        read_at(b, b->loop_pos - b->loop_period, other);
                        const float w = static_cast<float>(std::min(1.0, d / xf));
                        frame[0] = frame[0] * (1 - w) + other[0] * w;
                        frame[1] = frame[1] * (1 - w) + other[1] * w;
                    }
                    b->loop_pos += b->step;
                    if (b->loop_pos >= b->loop_start + b->loop_period) b->loop_pos -= b->loop_period;
                    b->stats.stretched_frames += 1;
                    b->stretch_frames += 1;
                    b->last_left = frame[0];
                    b->last_right = frame[1];
                    fade_toward(b, 1.0, fade_step);
                }
            }
        }
        // The fade scales only the output; last_left and last_right keep the unfaded level.
        out[static_cast<size_t>(n) * ch] = to_sample(frame[0] * b->fade);
        if (ch == 2) out[static_cast<size_t>(n) * ch + 1] = to_sample(frame[1] * b->fade);
    }
    b->stats.pulled += static_cast<uint64_t>(count);
}

void rab_get_stats(const rab_bridge* b, rab_stats* out) {
    if (!b || !out) return;
    *out = b->stats;
}
