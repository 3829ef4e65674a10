#include "session/battery_save.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "gba/save.h"
#include "runtime/durable_file.h"
#include "runtime/regular_file.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

std::string with_extension(const std::string& path, const char* ext) {
    fs::path p(path);
    p.replace_extension(ext);
    return p.string();
}

}  // namespace

std::string battery_save_target(const std::string& path, std::string* target) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return "cannot access " + path + " (" + std::strerror(errno) + ")";
        *target = path;  // absent: the first flush creates it
        return "";
    }
    std::string resolved = path;
    if (S_ISLNK(st.st_mode)) {
        // Replacing the link by a file would leave its target stale; the
        // image goes to the file the link names.
        std::error_code ec;
        const fs::path real = fs::canonical(path, ec);
        if (ec) return path + " is a link to nothing";
        resolved = real.string();
        if (::stat(resolved.c_str(), &st) != 0)
            return "cannot access " + resolved + " (" + std::strerror(errno) + ")";
    }
    if (!S_ISREG(st.st_mode)) return path + " is not a regular file";
    *target = resolved;
    return "";
}

void remove_stale_battery_tmp(const std::string& path) {
    std::string target;
    if (!battery_save_target(path, &target).empty()) return;
    remove_abandoned_temporaries(target);
}

namespace {

// The kept image's bytes, when it is a regular file no larger than the
// chip: a larger one is refused before it is read, or written into the save.
bool read_kept_image(const std::string& kept, uint64_t max_size, std::vector<uint8_t>* image,
                     std::string* error) {
    std::string bytes;
    const FileReadResult read = read_regular_file(kept, max_size, &bytes);
    if (read.status == FileReadStatus::too_large) {
        *error = "the kept save image " + kept + " is too large (" + std::to_string(read.size) +
                 " bytes, the chip is " + std::to_string(max_size) + " bytes)";
        return false;
    }
    if (!read.ok()) {
        *error = "could not read " + kept + " (" + read.reason_found() + ")";
        return false;
    }
    image->assign(bytes.begin(), bytes.end());
    return true;
}

}  // namespace

bool take_kept_battery_image(const std::string& target, uint64_t max_size, std::vector<uint8_t>* image,
                             std::string* error) {
    const std::string kept = kept_battery_image_path(target);
    struct stat st {};
    if (::lstat(kept.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const char* said =
        "[tarnwick:runtime] battery save: %s holds its newest image, which never reached the save; %s\n";
    if (::lstat(target.c_str(), &st) != 0 && errno == ENOENT) {
        // No save to write in place: the image simply becomes the save.
        if (!read_kept_image(kept, max_size, image, error)) return false;
        const int why = ::rename(kept.c_str(), target.c_str()) == 0 ? 0 : errno;
        if (why == 0) sync_folder_of(target.c_str());
        const std::string outcome = why == 0 ? "it is the save now"
                                             : std::string("it could not become the save (") + std::strerror(why) +
                                                   "), so the game plays from it and it stays";
        std::fprintf(stderr, said, kept.c_str(), outcome.c_str());
        return true;
    }
    // Writers put their image at that name, and take it away, only while
    // they hold the save's lock: read under it too, so the bytes are one
    // writer's whole image and still the newest.
    const int fd = open_for_write_in_place(target.c_str());
    if (fd >= 0 && (::lstat(kept.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);  // a running writer put it in place meanwhile
        return false;
    }
    const int open_error = fd < 0 ? errno : 0;
    if (!read_kept_image(kept, max_size, image, error)) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    const int why = fd < 0 ? open_error : write_in_place(fd, image->data(), image->size());
    if (why == 0) {
        ::unlink(kept.c_str());
        sync_folder_of(kept.c_str());
    }
    if (fd >= 0) ::close(fd);
    const std::string outcome = why == 0
                                    ? "the save holds it now"
                                    : std::string("it could not be written into the save (") +
                                          std::strerror(why) + "), so the game plays from it and it stays";
    std::fprintf(stderr, said, kept.c_str(), outcome.c_str());
    return true;
}

const uint8_t* battery_chip_image(const gba::GbaSave& save, size_t* size) {
    if (save.sram_enabled) {
        *size = save.sram.size();
        return save.sram.data();
    }
    if (save.flash_enabled) {
        *size = save.flash.size();
        return save.flash.data();
    }
    if (save.eeprom_enabled) {
        *size = save.eeprom_size < gba::kEepromMaxSize ? save.eeprom_size : gba::kEepromMaxSize;
        return save.eeprom;
    }
    *size = 0;
    return nullptr;
}

std::string kept_battery_image_path(const std::string& target) {
    return target + ".new";
}

namespace {

std::atomic<long> s_temp_owner{0};
static_assert(std::atomic<long>::is_always_lock_free);

// The temporary of the flush under way, for a fatal signal's handler that
// stops it: set (in full) only while s_flush_temp_known is true.
char s_flush_temp[4160];
std::atomic<bool> s_flush_temp_known{false};
static_assert(std::atomic<bool>::is_always_lock_free);

std::atomic<bool> s_image_unsaved{false};

// The temporary that kept the new image when its rename failed, until a later
// flush puts a newer image in place or keeps one of its own. Its holder owns
// s_temp_owner.
std::string s_kept_temp;

// The writer of the running session, which every flush waits for first.
std::atomic<BatteryWriter*> s_writer{nullptr};

// Said once a run: the save is written in place from now on.
bool s_told_in_place = false;

void take_temp_owner() {
    const long me = ::gettid();
    for (long none = 0; !s_temp_owner.compare_exchange_weak(none, me); none = 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Writes the size bytes of image as the battery save at path. A failure's
// message line goes to *failure instead of the error stream when failure is
// not null.
bool write_image(const BatterySave& b, const uint8_t* image, size_t size, std::string* failure) {
    auto fail = [failure](const std::string& line) {
        if (failure)
            *failure = line;
        else
            std::fputs(line.c_str(), stderr);
        return false;
    };
    const std::string& path = *b.path;
    std::string target;
    const std::string refused = battery_save_target(path, &target);
    if (!refused.empty()) return fail("[tarnwick:runtime] battery save not written: " + refused + "\n");
    const fs::path parent = fs::path(target).parent_path();
    std::error_code ec;
    if (!parent.empty()) {
        fs::create_directories(parent, ec);
        if (ec) {
            return fail("[tarnwick:runtime] could not create save directory " + parent.string() + ": " +
                        ec.message() + "\n");
        }
    }
    // The temporary is this flush's own and is created new: a link, pipe or
    // device planted at its name is never written through or waited on, and
    // another start flushing the same save at once never touches it.
    const std::string temp_name = writer_temp_name(target);
    take_temp_owner();
    if (temp_name.size() < sizeof s_flush_temp) {
        std::memcpy(s_flush_temp, temp_name.c_str(), temp_name.size() + 1);
        s_flush_temp_known.store(true);
    }
    std::string line;
    {
        StagedFile staged(target, image, size, 0644, ".tmp", temp_name);
        const DurableWriteResult& written = staged.result();
        const std::string& tmp = written.temp;
        switch (written.stage) {
            case DurableWriteStage::done:
            case DurableWriteStage::rename:
                break;
            case DurableWriteStage::open:
                line = "[tarnwick:runtime] could not open save file for write " + tmp + ": " +
                       written.reason() + "\n";
                break;
            case DurableWriteStage::write:
            case DurableWriteStage::flush:
                // The partial temporary goes with the staged file; the old
                // save is untouched (a full disk, a file size limit).
                line = "[tarnwick:runtime] could not write save file " + tmp + ": " + written.reason() + "\n";
                break;
        }
        // The rename replaces the old save in one step; the old one is
        // never removed before the new one is in place.
        if (line.empty() && staged.publish()) {
            sync_folder_of(target.c_str());
            if (!s_kept_temp.empty() && s_kept_temp != tmp) ::unlink(s_kept_temp.c_str());
            s_kept_temp.clear();
        } else if (line.empty()) {
            // A save a rename cannot replace: its whole image waits at the
            // kept name while it is written in place. The temporary is
            // moved there, or kept where it is.
            const int rename_error = errno;
            const std::string kept = kept_battery_image_path(target);
            const char* left = nullptr;
            const int in_place_error =
                replace_in_place(target.c_str(), tmp.c_str(), kept.c_str(), image, size, -1, &left);
            staged.keep();
            const std::string kept_in = left ? left : "";
            // A newer image is in place, or kept beside the older one.
            if (!s_kept_temp.empty() && s_kept_temp != kept_in) ::unlink(s_kept_temp.c_str());
            s_kept_temp = kept_in == tmp ? tmp : std::string();
            if (in_place_error == 0) {
                if (!s_told_in_place) {
                    s_told_in_place = true;
                    std::fprintf(
                        stderr,
                        "[tarnwick:runtime] the battery save %s cannot be replaced by a rename (%s); it "
                        "is written in place, its new image kept in %s until it is on disk\n",
                        target.c_str(), std::strerror(rename_error), kept.c_str());
                }
            } else {
                line = "[tarnwick:runtime] save rename failed: " + std::string(std::strerror(rename_error)) +
                       "; writing it in place failed too: " + std::strerror(in_place_error) +
                       " (the new image is kept in " + kept_in + ")\n";
            }
        }
    }
    s_flush_temp_known.store(false);
    s_temp_owner.store(0);
    if (!line.empty()) return fail(line);
    if (!b.quiet) {
        std::printf("save_flushed path=\"%s\" size=%zu\n", path.c_str(), size);
        std::fflush(stdout);
    }
    return true;
}

void print_repeats(BatteryFlushCadence* c) {
    if (c->repeats == 0) return;
    std::fprintf(stderr, "[tarnwick:runtime] battery save: the failure above repeated %llu more time%s\n",
                 static_cast<unsigned long long>(c->repeats), c->repeats == 1 ? "" : "s");
    c->repeats = 0;
}

// One periodic attempt's outcome, folded as BatteryFlushCadence says.
void note_attempt(BatteryFlushCadence* cadence, bool written, const std::string& failure) {
    if (written) {
        if (cadence->failed != 0) {
            std::fprintf(stderr, "[tarnwick:runtime] battery save written after %llu failed attempt%s\n",
                         static_cast<unsigned long long>(cadence->failed), cadence->failed == 1 ? "" : "s");
        }
        cadence->failure.clear();
        cadence->repeats = 0;
        cadence->failed = 0;
        return;
    }
    ++cadence->failed;
    if (failure == cadence->failure) {
        ++cadence->repeats;
        return;
    }
    print_repeats(cadence);
    std::fputs(failure.c_str(), stderr);
    cadence->failure = failure;
}

}  // namespace

std::atomic<long>& battery_temp_owner() {
    return s_temp_owner;
}

const char* battery_flush_temp() {
    return s_flush_temp_known.load() ? s_flush_temp : nullptr;
}

bool battery_image_unsaved() {
    return s_image_unsaved.load();
}

bool flush_battery_save(BatterySave& b) {
    if (BatteryWriter* writer = s_writer.load()) writer->wait();
    gba::GbaSave& save = *b.save;
    size_t size = 0;
    const uint8_t* image = battery_chip_image(save, &size);
    if (image == nullptr || b.path->empty() || !save.dirty) return true;
    // The game stands still meanwhile: the chip is written as it is.
    if (!write_image(b, image, size, nullptr)) return false;
    save.dirty = false;
    s_image_unsaved.store(false);
    return true;
}

BatteryWriter::BatteryWriter(const BatterySave& battery, uint64_t frame)
    : battery_(battery), last_frame_(frame) {
    s_writer.store(this);
}

BatteryWriter::~BatteryWriter() {
    {
        std::lock_guard lock(m_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    // What the writer did not put on disk, the chip's dirty flag says again.
    collect();
    s_image_unsaved.store(false);
    s_writer.store(nullptr);
}

void BatteryWriter::at_frame(uint64_t frame) {
    gba::GbaSave& save = *battery_.save;
    if (battery_.path->empty()) return;
    std::unique_lock lock(m_, std::try_to_lock);
    // The writer thread holds the lock only for a moment; a frame that
    // meets it tries again at the next.
    if (!lock.owns_lock() || busy_) return;
    if (failed_) {
        failed_ = false;
        save.dirty = true;
    }
    if (!save.dirty || frame - last_frame_ < kBatteryFlushFrames) return;
    size_t size = 0;
    const uint8_t* bytes = battery_chip_image(save, &size);
    if (bytes == nullptr) return;
    last_frame_ = frame;
    image_.assign(bytes, bytes + size);
    save.dirty = false;
    s_image_unsaved.store(true);
    busy_ = true;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    lock.unlock();
    cv_.notify_all();
}

void BatteryWriter::run() {
    std::unique_lock lock(m_);
    for (;;) {
        cv_.wait(lock, [this] { return busy_ || stop_; });
        if (!busy_) return;
        lock.unlock();
        std::string failure;
        const bool written = write_image(battery_, image_.data(), image_.size(), &failure);
        if (written) s_image_unsaved.store(false);
        note_attempt(&cadence_, written, failure);
        lock.lock();
        failed_ = !written;
        busy_ = false;
        cv_.notify_all();
    }
}

void BatteryWriter::collect() {
    if (!failed_) return;
    failed_ = false;
    battery_.save->dirty = true;
}

void BatteryWriter::wait() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return !busy_; });
    collect();
}

void BatteryWriter::finish() {
    wait();
    print_repeats(&cadence_);
}

std::string suspend_state_path(const std::string& rom_path) {
    return with_extension(rom_path, ".suspend.state");
}

std::string suspend_pending_path(const std::string& rom_path) {
    return with_extension(rom_path, ".suspend.pending");
}

void clear_suspend_pending(const std::string& rom_path) {
    std::error_code ec;
    fs::remove(suspend_pending_path(rom_path), ec);
}

}  // namespace tarnwick
