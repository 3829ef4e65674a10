// The battery save: the save chip's image written to its file whenever it
// changed, and the suspend file names derived from the ROM path.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace gba {
class GbaSave;
}

namespace tarnwick {

struct BatterySave {
    gba::GbaSave* save;
    const std::string* path;  // empty: the battery save is never written
    bool quiet;
};

// Writes the chip image through a temporary of this flush's own beside path
// ("<save>.tmp.<pid>.<n>"), flushed to disk, and a rename
// when the chip is dirty. True on success and when there was nothing to
// write. A save path that is a link is written through to its target; one
// that is neither absent nor a regular file is refused.
bool flush_battery_save(BatterySave& battery);

// A running session flushes a dirty chip at most once in this many frames.
inline constexpr uint64_t kBatteryFlushFrames = 60;

// The running session's flushes. Each failed attempt is retried at the next
// cadence, but a failure that repeats is printed once: again only when its
// reason changes or after a success, each time with the count of the
// attempts in between.
struct BatteryFlushCadence {
    uint64_t last_frame = 0;  // the frame of the last attempt
    std::string failure;      // the failure printed last; empty after a success
    uint64_t repeats = 0;     // attempts that failed the same way since, not printed
    uint64_t failed = 0;      // failed attempts since the last success
};

// When the chip is dirty and kBatteryFlushFrames frames have passed since the
// last attempt, flushes and moves the cadence to frame.
void flush_battery_save_periodically(BatterySave& battery, uint64_t frame, BatteryFlushCadence* cadence);

// At the end of the run, before its final flush: says how often the last
// failure printed repeated since.
void report_battery_flush_repeats(BatteryFlushCadence* cadence);

// The battery save's temporary has one writer at a time: the thread that
// holds it, by its kernel id, or 0. A flush takes it, waiting while another
// thread holds it, and gives it back; a fatal signal's handler takes it for
// good, so that no flush on another thread writes or renames the temporary
// while the handler does. A lock-free atomic: usable in a signal handler.
std::atomic<long>& battery_temp_owner();

// The temporary of the flush that holds battery_temp_owner, or nullptr when
// it is not known. Async-signal-safe: a handler that stops that flush for
// good removes what it left.
const char* battery_flush_temp();

// The file a flush of path writes (path itself, or the target of a link),
// or why path cannot be a battery save.
std::string battery_save_target(const std::string& path, std::string* target);
// Removes the temporaries that flushes of ended starts left beside the save
// (see remove_abandoned_temporaries); those of running starts stay.
void remove_stale_battery_tmp(const std::string& path);

std::string suspend_state_path(const std::string& rom_path);
std::string suspend_pending_path(const std::string& rom_path);
void clear_suspend_pending(const std::string& rom_path);

}  // namespace tarnwick
