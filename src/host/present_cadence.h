// Optional recorder of how each present behaves: how long it blocked, the gap
// since the previous one and, where the desktop compositor reports it, its
// refresh counter. Prints a summary every 360 presents and writes all recorded
// presents to a CSV file when the window closes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tarnwick {

struct CadenceSample {
    uint64_t start = 0;    // counter value before the present
    uint64_t refresh = 0;  // compositor refresh count, 0 when unknown
    uint32_t block_us = 0;
    uint32_t gap_us = 0;
    uint8_t fullscreen = 0;
};

// What the compositor's timing query reports. No compositor on this platform
// answers it, so the window leaves the query null; the recorder still takes one
// so that a host with such a query can supply it.
struct CompositorTiming {
    uint64_t refresh_count = 0;
    uint32_t rate_numerator = 0;
    uint32_t rate_denominator = 0;
};
using CompositorTimingQuery = bool (*)(CompositorTiming* out);

class PresentCadence {
public:
    static constexpr size_t kRing = 16384;
    static constexpr uint64_t kSummaryEvery = 360;

    // Reads TARNWICK_PRESENT_CADENCE and TARNWICK_PRESENT_CADENCE_DUMP.
    static bool wanted_by_environment();
    static std::string dump_path_from_environment();

    void arm(uint64_t counter_hz, std::string dump_path, CompositorTimingQuery query);
    bool armed() const { return armed_; }

    // One present that ran from counter value `start` to `end`. Summary lines go
    // to `log`.
    void record(uint64_t start, uint64_t end, bool fullscreen, FILE* log = stdout);

    // Writes the CSV when armed and something was recorded.
    void dump(FILE* log = stdout) const;

    uint64_t count() const { return count_; }
    const std::string& dump_path() const { return dump_path_; }

private:
    std::string summary_line() const;

    std::vector<CadenceSample> samples_;
    uint64_t count_ = 0;
    uint64_t counter_hz_ = 0;
    uint64_t last_start_ = 0;
    bool armed_ = false;
    std::string dump_path_;
    CompositorTimingQuery dwm_timing_ = nullptr;
};

}  // namespace tarnwick
