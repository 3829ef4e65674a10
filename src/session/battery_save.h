// The battery save: the save chip's image written to its file whenever it
// changed, and the suspend file names derived from the ROM path.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
    std::string failure;   // the failure printed last; empty after a success
    uint64_t repeats = 0;  // attempts that failed the same way since, not printed
    uint64_t failed = 0;   // failed attempts since the last success
};

// The running session's periodic flush, written off the game's thread. The
// game's thread offers every frame (at_frame, from the VBlank of every kind
// of session); when the chip is dirty and kBatteryFlushFrames frames have
// passed since the last attempt, the chip's image is copied (at most
// 128 KiB) and the writer's own thread writes it to disk, so no frame waits
// for a write or its fsync. A write still under way when the next is due
// puts that one off to the first frame after it. A failed write leaves the
// chip dirty again, to be retried at the next cadence; failures are folded
// as BatteryFlushCadence says. Every flush_battery_save waits for the write
// under way first, so an older image never lands over a newer one.
class BatteryWriter {
public:
    // battery must outlive the writer; frame is the session's frame now.
    BatteryWriter(const BatterySave& battery, uint64_t frame);
    // Waits for the write under way.
    ~BatteryWriter();
    BatteryWriter(const BatteryWriter&) = delete;
    BatteryWriter& operator=(const BatteryWriter&) = delete;

    // On the game's thread, once a frame. Never waits.
    void at_frame(uint64_t frame);
    // Waits until no write is under way; the chip is dirty again when the
    // last one failed. On the game's thread, or on another with the game
    // standing still.
    void wait();
    // At the end of the run, before its final flush: waits, then says how
    // often the last failure printed repeated since.
    void finish();

private:
    void run();
    void collect();

    BatterySave battery_;
    uint64_t last_frame_;
    BatteryFlushCadence cadence_;  // the writer thread's, and after wait() the caller's
    std::vector<uint8_t> image_;   // the image handed over; the writer thread's while busy_
    std::mutex m_;
    std::condition_variable cv_;
    bool busy_ = false;    // an image is handed over and not yet written
    bool failed_ = false;  // the last write failed (the chip is dirty again at the next frame)
    bool stop_ = false;
    std::thread thread_;  // started with the first write
};

// The chip image a flush writes, in place (no copy): the configured chip's
// bytes, or null when no chip is configured. Async-signal-safe.
const uint8_t* battery_chip_image(const gba::GbaSave& save, size_t* size);

// Whether an image taken from the chip has not reached the disk yet: a
// BatteryWriter's write under way, or one that failed and is not yet tried
// again. The fatal-signal save writes the chip then even when it is clean.
// A lock-free atomic: usable in a signal handler.
bool battery_image_unsaved();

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

// Where a flush keeps the new image of a save that a rename cannot replace
// (a save file that is a mount point of its own, say) while it writes the
// image into the save in place: "<target>.new", beside the file flushes
// write. It stands, whole and on disk, before the save is touched, and goes
// once the save holds the image on disk; one left behind is the newest image.
std::string kept_battery_image_path(const std::string& target);

// At start, before the save is read: when a kept image stands beside
// target, its bytes go to *image and it is put in place (renamed over
// target, or else written into it in place, then removed), saying so in a
// line. One that cannot be put in place stays where it is, and the game
// plays from its bytes all the same. False with *error set when it is larger
// than max_size or cannot be read; false with no error when there is none.
bool take_kept_battery_image(const std::string& target, uint64_t max_size, std::vector<uint8_t>* image,
                             std::string* error);

std::string suspend_state_path(const std::string& rom_path);
std::string suspend_pending_path(const std::string& rom_path);
void clear_suspend_pending(const std::string& rom_path);

}  // namespace tarnwick
