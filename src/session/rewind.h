// Rewind history: whole-machine save-state images captured in memory every
// few frames during a windowed session; a step back loads the newest one at
// least 60 frames old and forgets everything newer.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "debug/save_state.h"

namespace tarnwick {

struct RewindPoint {
    uint64_t frame = 0;
    std::vector<uint8_t> state;
};

class RewindHistory {
public:
    // One more than the number of intervals in `seconds` at 60 frames a
    // second; 0 (no history) when seconds is 0. An interval of 0 counts as 1.
    static uint64_t depth_for(uint64_t seconds, uint64_t interval);

    void configure(uint64_t depth, uint64_t interval);
    uint64_t depth() const { return depth_; }
    uint64_t interval() const { return interval_; }
    uint64_t next_capture_frame() const { return next_capture_; }

    // A capture when `frame` reached the next capture frame; the next one is
    // due `interval` frames later even when this one failed.
    void capture(const debug::SnapshotContext& ctx, uint64_t frame);
    // Loads the newest point at least 60 frames older than `frame`. Returns
    // false (and prints why) when there is none or the load failed; on
    // success the points newer than the loaded one are gone.
    bool step_back(const debug::SnapshotContext& ctx, uint64_t frame);
    // After a load from elsewhere (a quick-save slot): nothing older applies.
    void clear(uint64_t next_capture_frame);
    // The next capture frame after a step back landed at `frame`.
    void loaded_at(uint64_t frame) { next_capture_ = frame + interval_; }

    const std::deque<RewindPoint>& points() const { return points_; }

private:
    std::deque<RewindPoint> points_;
    uint64_t depth_ = 0;
    uint64_t interval_ = 15;
    uint64_t next_capture_ = 0;
};

}  // namespace tarnwick
