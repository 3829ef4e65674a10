/*
 * Keeps save-state images in a queue, oldest in front. capture appends at the back and drops from
 * the front beyond the depth; step_back searches from the back. step_back leaves the next capture
 * frame alone, so after it the caller sets that with loaded_at.
 */
#include "session/rewind.h"

#include <cstdio>

namespace tarnwick {

uint64_t RewindHistory::depth_for(uint64_t seconds, uint64_t interval) {
    if (seconds == 0) return 0;
    if (interval == 0) interval = 1;
    // Rounds the number of intervals up: 10 seconds at interval 15 gives 40 + 1 = 41, and 1 second
    // at interval 7 gives 9 + 1 = 10.
    return (seconds * 60 + interval - 1) / interval + 1;
}

void RewindHistory::configure(uint64_t depth, uint64_t interval) {
    depth_ = depth;
    interval_ = interval == 0 ? 1 : interval;
}

void RewindHistory::capture(const debug::SnapshotContext& ctx, uint64_t frame) {
    if (depth_ == 0 || frame < next_capture_) return;
    RewindPoint point;
    point.frame = frame;
    std::string error;
    if (debug::save_state_bytes(&point.state, ctx, &error)) {
        points_.push_back(std::move(point));
        while (points_.size() > depth_) points_.pop_front();
    } else {
        std::fprintf(stderr, "[tarnwick:runtime] rewind capture failed: %s\n", error.c_str());
    }
    next_capture_ = frame + interval_;
}

bool RewindHistory::step_back(const debug::SnapshotContext& ctx, uint64_t frame) {
    // Before frame 60 the target is 0, so only a point captured at frame 0 qualifies.
    const uint64_t target = frame < 60 ? 0 : frame - 60;
    size_t found = points_.size();
    for (size_t i = points_.size(); i-- > 0;) {
        if (points_[i].frame <= target) {
            found = i;
            break;
        }
    }
    if (found == points_.size()) {
        std::fprintf(stderr, "[tarnwick:runtime] rewind history is not ready yet\n");
        return false;
    }
    std::string error;
    const RewindPoint& point = points_[found];
    if (!debug::load_state_bytes(point.state.data(), point.state.size(), ctx, &error)) {
        std::fprintf(stderr, "[tarnwick:runtime] rewind failed: %s\n", error.c_str());
        return false;
    }
    // Cut only after the load succeeded; a failed one keeps the whole history.
    points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(found) + 1, points_.end());
    return true;
}

void RewindHistory::clear(uint64_t next_capture_frame) {
    points_.clear();
    next_capture_ = next_capture_frame;
}

}  // namespace tarnwick
