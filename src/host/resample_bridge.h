// The adaptive resampling bridge between the game's bursty sample output and
// the audio device's steady clock: a ring of float frames filled by rab_push
// and read by rab_pull through a polyphase windowed-sinc filter whose step a
// slow controller nudges to keep the ring near a target delay. When the
// producer falls behind, the most recent audio is looped at a pitch period
// instead of clicking into silence; output fades in and out over 3 ms.
// No locking: the owner serialises every call on one bridge.
#pragma once

#include <cstdint>

struct rab_config {
    int channels;           // interleaved channels, 1 or 2
    double in_rate;         // producer rate, Hz
    double out_rate;        // device rate, Hz
    int taps;               // filter length, even, at least 4
    int phases;             // fractional positions per sample, at least 16
    double target_ms;       // fill the controller aims at
    double max_ms;          // lower bound for the ring size
    double gain;            // controller gain
    double max_correction;  // limit of the rate correction (fraction)
    double smooth_ms;       // time constant of the error filter
    double slew_percent;    // fastest change of the correction, percent per second
    double deadband_ms;     // half-width of the dead band around the target
    double prefill_ms;      // fill required before output starts
    int stretch;            // loop recent audio on underrun
    double stretch_min_ms, stretch_max_ms;
    double crossfade_ms;      // crossfade at the loop seam
    double stretch_limit_ms;  // longest continuous stretch; 0 or less = unlimited
};

struct rab_stats {
    uint64_t pushed, pulled, underruns, overflow_drops, stretched_frames, stretch_events;
    double fill_ms, correction;  // as of the last pull
};

struct rab_bridge {
    rab_config cfg;
    int half;
    float* coeffs;  // phases x taps
    float* ring;    // channels x capacity, interleaved
    int64_t capacity;
    uint64_t write_pos;
    double read_pos;
    double step;
    double error_filtered, correction;
    double fade;
    bool started;
    double start_ms;
    float last_left, last_right;
    bool stretch_active;
    double loop_start, loop_period, loop_pos;
    uint64_t stretch_frames;
    rab_stats stats;
};

enum : int {
    RAB_OK = 0,
    RAB_ERR_NULL = 1,
    RAB_ERR_CHANNELS = 2,
    RAB_ERR_TAPS = 3,
    RAB_ERR_PHASES = 4,
    RAB_ERR_RATE = 5,
    RAB_ERR_COEFF_ALLOC = 6,
    RAB_ERR_RING_ALLOC = 7,
};

void rab_config_defaults(rab_config* cfg);
int rab_init(rab_bridge* b, const rab_config* cfg);
void rab_free(rab_bridge* b);
double rab_fill_ms(const rab_bridge* b);
void rab_push(rab_bridge* b, const int16_t* frames, int count);
void rab_pull(rab_bridge* b, int16_t* out, int count);
void rab_get_stats(const rab_bridge* b, rab_stats* out);
