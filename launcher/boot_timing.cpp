/*
 * Prints start-up timing marks to stderr and hands interface texts back unchanged. The first mark
 * reads the environment, fixes the on/off decision and takes the time origin; later marks report
 * the time since the previous mark and since that origin. The state is plain statics without a
 * lock, so marks belong on one thread.
 */
#include "launcher/boot_timing.h"

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "runtime/env_flag.h"

namespace {

// -1 is undecided, 0 off, 1 on.
int s_on = -1;
int64_t s_freq = 0;
int64_t s_t0 = 0;
int64_t s_prev = 0;

// The monotonic clock in nanoseconds stands in for a performance counter of
// 1e9 ticks per second.
bool read_counter(int64_t* now) {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
    *now = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    return true;
}

void decide() {
    const char* v = std::getenv("PSX_LAUNCHER_BOOT_TIMING");
    // An empty first variable counts as unset, but any other value hides the second.
    if (!v || !*v) v = std::getenv("ZUD_BOOT_TIMING");
    s_on = tarnwick::env_flag_on(v) ? 1 : 0;
    if (!s_on) return;
    int64_t now = 0;
    s_freq = 1000000000;
    if (!read_counter(&now)) {
        s_on = 0;
        return;
    }
    s_t0 = s_prev = now;
}

}  // namespace

void launcher_boot_timing_mark(const char* label) {
    if (s_on < 0) decide();
    if (!s_on) return;
    int64_t now = 0;
    if (!read_counter(&now)) return;
    // 2,500,000 ticks give 2.5 ms.
    const double since_prev = static_cast<double>(now - s_prev) * 1000.0 / static_cast<double>(s_freq);
    const double total = static_cast<double>(now - s_t0) * 1000.0 / static_cast<double>(s_freq);
    s_prev = now;
    std::fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", since_prev, total,
                 label && *label ? label : "?");
    std::fflush(stderr);
}

const char* launcher_i18n_text(const char* text) {
    return text ? text : "";
}

const char* launcher_i18n_language() {
    return "en";
}

void launcher_boot_timing_reset_for_testing() {
    s_on = -1;
}
