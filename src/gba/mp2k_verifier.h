// gba::ShadowVerifier: decides whether the shadow mixer's estimate follows
// what the game's sound driver really feeds the FIFOs, by comparing the
// loudness envelopes of both in blocks (correlation with delay, level ratio).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gba {

struct ShadowSelfCheck {
    ShadowSelfCheck();

    // Feeds one sample; true when a block completed and the outputs were set.
    bool push(float canon_a, float canon_b, float est_right, float est_left, float& correlation,
              float& level_ratio);

    float envelope[4] = {};
    std::vector<float> trail[4];
    uint32_t decimate = 0;
};

constexpr int kVerdictNone = 0;
constexpr int kVerdictPass = 1;
constexpr int kVerdictFail = 2;

struct ShadowVerifier : ShadowSelfCheck {
    // 0 = no decision, 1 = pass, 2 = fail.
    int judge(float canon_a, float canon_b, float est_right, float est_left);
    void pause(const std::string& reason);

    uint32_t divergences = 0;
    float level_gain = 1.0f;
    bool calibrated = false;
    float calibration[3] = {};
    uint32_t calibration_count = 0;
    bool locked = false;
    uint32_t passes_needed = 1;
    uint32_t passes = 0;
    uint64_t degrades = 0;
    std::string message;
    float last_correlation = 0.0f;
    float last_level_ratio = 0.0f;
    bool weak = false;

private:
    void unlock(std::string text);
};

}  // namespace gba
