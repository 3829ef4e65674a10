// The frame-phase ring: per host frame, how long the guest ran and how long
// rendering, presenting, audio, input and pacing took, kept for the newest
// 16,384 frames and written as CSV at shutdown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

struct FramePhaseEntry {
    uint64_t frame = 0;
    uint32_t guest_us = 0, render_us = 0, present_us = 0, audio_us = 0, pump_us = 0, pacer_us = 0,
             compile_us = 0;
};

class FramePhaseRing {
public:
    static constexpr uint64_t kCapacity = 16384;

    // Enabled exactly when path is not empty.
    void configure(std::string path);
    bool enabled() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    uint64_t count() const { return count_; }

    // Times in steady-clock nanoseconds.
    void record(uint64_t frame, uint64_t t_start, uint64_t t_render, uint64_t t_present, uint64_t t_audio,
                uint64_t t_pump, uint64_t t_end);
    // Writes the CSV when enabled and not empty; returns the rows written.
    uint64_t dump_csv() const;

    static uint64_t now_ns();

private:
    std::vector<FramePhaseEntry> entries_;
    uint64_t count_ = 0;
    uint64_t last_end_ = 0;
    uint64_t last_compile_ = 0;
    std::string path_;
};

}  // namespace tarnwick
