/*
 * Turns two sample streams, what the driver feeds the FIFOs and the shadow's estimate of it, into
 * a lock that says whether the estimate follows. Each judge call pushes one set of samples into
 * smoothed envelopes, which are thinned and gathered into blocks; until a block ends there is no
 * verdict. A finished block yields a correlation and a level ratio, and these drive the
 * calibration, the pass and divergence counters and the lock. State carries over between calls, so
 * samples must arrive in order.
 */
#include "gba/mp2k_verifier.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gba {

namespace {

constexpr float kEnvelopeSmoothing = 0.0075f;
constexpr uint32_t kDecimation = 64;
constexpr size_t kTrailBlock = 1024;
// The delay search lines the canonical window up against the estimate shifted
// by up to 56 decimated steps (the driver mixes a frame or two ahead of DMA).
constexpr size_t kMaxDelay = 56;
// Leaves 1024 - 56 = 968 points, so a window starting at any offset from 0 to 56 still ends inside
// the block.
constexpr size_t kWindow = kTrailBlock - kMaxDelay;

double mean_of(const float* v, size_t n) {
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) sum += v[i];
    return sum / static_cast<double>(n);
}

// Pearson correlation of two windows; false when either is flat.
bool pearson(const float* a, const float* b, size_t n, double& r) {
    const double ma = mean_of(a, n);
    const double mb = mean_of(b, n);
    double saa = 0.0, sbb = 0.0, sab = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double da = a[i] - ma;
        const double db = b[i] - mb;
        saa += da * da;
        sbb += db * db;
        sab += da * db;
    }
    // A flat window would mean dividing by zero, so it is refused and r keeps its old value.
    if (saa <= 1e-12 || sbb <= 1e-12) return false;
    r = sab / std::sqrt(saa * sbb);
    return true;
}

bool in_range(double v, double lo, double hi) {
    return v >= lo && v <= hi;
}

}  // namespace

ShadowSelfCheck::ShadowSelfCheck() {
    for (auto& t : trail) t.reserve(kTrailBlock);
}

bool ShadowSelfCheck::push(float canon_a, float canon_b, float est_right, float est_left, float& correlation,
                           float& level_ratio) {
    const float x[4] = {canon_a, canon_b, est_right, est_left};
    for (int k = 0; k < 4; ++k) envelope[k] += (std::fabs(x[k]) - envelope[k]) * kEnvelopeSmoothing;

    // One block spans 64 x 1024 = 65536 calls; the other calls return false and leave the outputs
    // untouched.
    if (++decimate < kDecimation) return false;
    decimate = 0;
    for (int k = 0; k < 4; ++k) trail[k].push_back(envelope[k]);
    if (trail[0].size() < kTrailBlock) return false;

    double m[4];
    for (int k = 0; k < 4; ++k) m[k] = mean_of(trail[k].data(), kTrailBlock);
    const double level = (m[0] + m[1]) / 2.0;
    bool produced = false;
    // Near silence has no usable shape and would be a tiny divisor for the ratio, so such a block
    // is dropped without a result.
    if (level >= 0.002) {
        double variance = 0.0;
        for (size_t i = 0; i < kTrailBlock; ++i) {
            const double d0 = trail[0][i] - m[0];
            const double d1 = trail[1][i] - m[1];
            variance += d0 * d0 + d1 * d1;
        }
        variance /= static_cast<double>(kTrailBlock);

        double r = 0.0;
        // A steady driver envelope has nothing to correlate; r = 1 leaves the decision to the
        // level ratio.
        if (variance <= 1e-10) {
            r = 1.0;
        } else {
            bool any = false;
            // The driver's window stays at offset 56 while the estimate's moves: s = 56 means no
            // delay, s = 0 an estimate 56 x 64 = 3584 samples ahead. The best score wins.
            for (int s = static_cast<int>(kMaxDelay); s >= 0; s -= 2) {
                double sum = 0.0;
                int pairs = 0;
                double v = 0.0;
                if (pearson(trail[0].data() + kMaxDelay, trail[2].data() + s, kWindow, v)) {
                    sum += v;
                    ++pairs;
                }
                if (pearson(trail[1].data() + kMaxDelay, trail[3].data() + s, kWindow, v)) {
                    sum += v;
                    ++pairs;
                }
                if (pairs == 0) continue;
                const double score = sum / pairs;
                if (!any || score > r) r = score;
                any = true;
            }
            if (!any) r = 0.0;
        }
        correlation = static_cast<float>(r);
        level_ratio = static_cast<float>(((m[2] + m[3]) / 2.0) / level);
        produced = true;
    }
    for (auto& t : trail) t.clear();
    return produced;
}

void ShadowVerifier::unlock(std::string text) {
    message = std::move(text);
    // Doubles the passes needed for the next lock: 1, 2, 4, 8, then 16 at most. The learned level
    // gain is kept.
    passes_needed = std::min(2 * passes_needed, 16u);
    locked = false;
    passes = 0;
    divergences = 0;
    ++degrades;
}

void ShadowVerifier::pause(const std::string& reason) {
    unlock(reason);
}

int ShadowVerifier::judge(float canon_a, float canon_b, float est_right, float est_left) {
    float rf = 0.0f, qf = 0.0f;
    if (!push(canon_a, canon_b, est_right, est_left, rf, qf)) return kVerdictNone;
    last_correlation = rf;
    last_level_ratio = qf;
    const double r = rf;
    const double q = qf;

    bool pass = false;
    if (!calibrated && r >= 0.7) {
        const bool off_level = (q >= 0.2 && q < 0.85) || (q > 1.15 && q <= 5.0);
        if (in_range(q, 0.85, 1.15)) {
            pass = true;
        } else if (off_level && calibration_count <= 5) {
            // A constant level offset (the driver's master volume scaling) is
            // learned once, from three consistent ratios.
            calibration[calibration_count % 3] = qf;
            ++calibration_count;
            if (calibration_count >= 3) {
                const double mean = (double{calibration[0]} + calibration[1] + calibration[2]) / 3.0;
                const bool consistent = std::all_of(std::begin(calibration), std::end(calibration),
                                                    [&](float c) { return std::fabs(c / mean - 1.0) < 0.1; });
                if (consistent) {
                    // Ratios of 0.48, 0.50 and 0.52 have mean 0.5 and stay within 10% of it, so a
                    // gain of 1.0 becomes 2.0.
                    level_gain = std::clamp(static_cast<float>(level_gain / mean), 0.25f, 4.0f);
                    calibrated = true;
                    divergences = 0;
                }
            }
            return kVerdictNone;
        } else if (off_level) {
            // After six stored ratios without agreement, calibration is given up and the wider
            // band decides.
            pass = in_range(q, 0.55, 1.6);
        } else {
            pass = false;
        }
    } else {
        pass = in_range(q, 0.55, 1.6) && r >= 0.5;
    }

    if (pass) {
        if (!locked) {
            if (++passes >= passes_needed) {
                locked = true;
                divergences = 0;
            }
        } else if (divergences > 0) {
            // A pass pays back one earlier failure, so only failures that outnumber passes by
            // three break the lock.
            --divergences;
        }
        weak = false;
        return kVerdictPass;
    }

    weak = in_range(q, 0.55, 1.6) && r < 0.5;
    if (!locked) {
        passes = 0;
    } else if (++divergences > 2) {
        char buf[160];
        std::snprintf(
            buf, sizeof buf,
            "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported feature)", r, q);
        unlock(buf);
    }
    return kVerdictFail;
}

}  // namespace gba
