/*
 * Records the timing of each present in a fixed ring and reports it as a periodic log line and a
 * CSV file. arm comes first: it sizes the ring and resets the counters, and until then record and
 * dump return at once. count_ runs on without wrapping; taken modulo kRing it gives the slot, and
 * both reports walk forward from count_ minus the samples they want.
 */
#include "host/present_cadence.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/env_flag.h"

namespace tarnwick {

namespace {

// The 128-bit product keeps ticks * 1000000 from overflowing, and results beyond 32 bits (about 71
// minutes) stick at the maximum. 166667 ticks at 10 MHz give 16666.
uint32_t saturate_us(uint64_t ticks, uint64_t hz) {
    if (hz == 0) return 0;
    const unsigned __int128 us = static_cast<unsigned __int128>(ticks) * 1000000u / hz;
    return us > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(us);
}

uint32_t percentile(std::vector<uint32_t> v, double q) {
    if (v.empty()) return 0;
    const size_t k = static_cast<size_t>((v.size() - 1) * q);
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

}  // namespace

bool PresentCadence::wanted_by_environment() {
    return env_switch_on("TARNWICK_PRESENT_CADENCE");
}

// An empty variable counts as unset.
std::string PresentCadence::dump_path_from_environment() {
    const char* v = std::getenv("TARNWICK_PRESENT_CADENCE_DUMP");
    return v && v[0] ? std::string(v) : std::string("_present_cadence.csv");
}

// Allocates the whole ring up front so that record only overwrites slots. Arming again discards
// earlier samples.
void PresentCadence::arm(uint64_t counter_hz, std::string dump_path, CompositorTimingQuery query) {
    armed_ = true;
    samples_.assign(kRing, CadenceSample{});
    count_ = 0;
    last_start_ = 0;
    counter_hz_ = counter_hz;
    dump_path_ = std::move(dump_path);
    dwm_timing_ = query;
}

void PresentCadence::record(uint64_t start, uint64_t end, bool fullscreen, FILE* log) {
    if (!armed_) return;
    CadenceSample s;
    s.start = start;
    s.block_us = saturate_us(end - start, counter_hz_);
    // A last start of 0 means there is no earlier present; the summary skips the resulting zero
    // gap.
    s.gap_us = last_start_ == 0 ? 0 : saturate_us(start - last_start_, counter_hz_);
    last_start_ = start;
    if (dwm_timing_) {
        CompositorTiming t;
        // Without a query, or when it fails, refresh stays 0, which the reports read as unknown.
        if (dwm_timing_(&t)) s.refresh = t.refresh_count;
    }
    s.fullscreen = fullscreen ? 1 : 0;
    // After 16384 presents this overwrites the oldest sample.
    samples_[count_ % kRing] = s;
    ++count_;
    if (count_ > 1 && count_ % kSummaryEvery == 0 && log) {
        std::fputs(summary_line().c_str(), log);
        std::fflush(log);
    }
}

std::string PresentCadence::summary_line() const {
    // Covers the latest 360 samples, or fewer early on.
    const uint64_t r = std::min<uint64_t>(count_, kSummaryEvery);
    std::vector<uint32_t> blocks, gaps;
    uint64_t gap_sum = 0;
    int fs = 0;
    int buckets[6] = {0, 0, 0, 0, 0, 0};
    int na = 0;
    bool chain = false;
    uint64_t prev = 0;
    for (uint64_t k = count_ - r; k < count_; ++k) {
        const CadenceSample& s = samples_[k % kRing];
        blocks.push_back(s.block_us);
        if (s.gap_us != 0) {
            gaps.push_back(s.gap_us);
            gap_sum += s.gap_us;
        }
        if (s.fullscreen) ++fs;
        if (s.refresh == 0) {
            ++na;
            chain = false;
        } else {
            // Counts how many refreshes passed between neighbouring presents, with 5 and more
            // sharing the last bucket. An unknown sample breaks the chain, so no difference is
            // taken across the hole.
            if (chain) buckets[std::min<uint64_t>(s.refresh - prev, 5)] += 1;
            chain = true;
            prev = s.refresh;
        }
    }
    // Gap count over total gap time: 360 gaps of 16667 us give 60.00.
    const double fps = gap_sum ? static_cast<double>(gaps.size()) * 1e6 / static_cast<double>(gap_sum) : 0.0;
    const uint32_t block_max = blocks.empty() ? 0 : *std::max_element(blocks.begin(), blocks.end());
    double dwm_hz = 0;
    if (dwm_timing_) {
        CompositorTiming t;
        if (dwm_timing_(&t) && t.rate_denominator != 0)
            dwm_hz = static_cast<double>(t.rate_numerator) / t.rate_denominator;
    }
    char line[512];
    std::snprintf(line, sizeof line,
                  "[present-cadence] n=%llu fps=%.2f block_us p50=%u p95=%u max=%u gap_us p50=%u "
                  "rdel{0:%d 1:%d 2:%d 3:%d 4:%d 5+:%d na:%d} dwm_hz=%.2f fs=%d/%d\n",
                  static_cast<unsigned long long>(count_), fps, percentile(blocks, 0.5),
                  percentile(blocks, 0.95), block_max, percentile(gaps, 0.5), buckets[0], buckets[1],
                  buckets[2], buckets[3], buckets[4], buckets[5], na, dwm_hz, fs, static_cast<int>(r));
    return line;
}

void PresentCadence::dump(FILE* log) const {
    if (!armed_ || count_ == 0) return;
    FILE* f = std::fopen(dump_path_.c_str(), "w");
    if (!f) {
        if (log) std::fprintf(log, "[present-cadence] cannot write %s\n", dump_path_.c_str());
        return;
    }
    std::fputs("idx,t_ms,gap_us,block_us,dwm_refresh,rdelta,fullscreen\n", f);
    const uint64_t n = std::min<uint64_t>(count_, kRing);
    // Index of the oldest sample still held: after 20000 presents it is 3616, and the idx column
    // starts there.
    const uint64_t first = count_ - n;
    const uint64_t t0 = samples_[first % kRing].start;
    uint64_t last_refresh = 0;
    for (uint64_t k = first; k < count_; ++k) {
        const CadenceSample& s = samples_[k % kRing];
        const double t_ms =
            counter_hz_ ? static_cast<double>(s.start - t0) * 1000.0 / static_cast<double>(counter_hz_) : 0.0;
        // Stays -1 when this count is unknown or no earlier one was known. Unlike the summary, the
        // difference may span unknown samples, since last_refresh survives them.
        long long rdelta = -1;
        if (s.refresh != 0) {
            if (last_refresh != 0) rdelta = static_cast<long long>(s.refresh - last_refresh);
            last_refresh = s.refresh;
        }
        std::fprintf(f, "%llu,%.3f,%u,%u,%llu,%lld,%u\n", static_cast<unsigned long long>(k), t_ms, s.gap_us,
                     s.block_us, static_cast<unsigned long long>(s.refresh), rdelta,
                     static_cast<unsigned>(s.fullscreen));
    }
    std::fclose(f);
    if (log) {
        std::fprintf(log, "[present-cadence] dumped %llu presents -> %s\n",
                     static_cast<unsigned long long>(n), dump_path_.c_str());
        std::fflush(log);
    }
}

}  // namespace tarnwick
