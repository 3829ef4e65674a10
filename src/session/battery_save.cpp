#include "session/battery_save.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

#include "gba/save.h"
#include "runtime/durable_file.h"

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

std::atomic<long> s_temp_owner{0};
static_assert(std::atomic<long>::is_always_lock_free);

// The temporary of the flush under way, for a fatal signal's handler that
// stops it: set (in full) only while s_flush_temp_known is true.
char s_flush_temp[4160];
std::atomic<bool> s_flush_temp_known{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The temporary that kept the new image when its rename failed, until a later
// flush puts a newer image in place or keeps one of its own. Its holder owns
// s_temp_owner.
std::string s_kept_temp;

// The flush itself. A failure's message line goes to *failure instead of the
// error stream when failure is not null.
bool flush_chip(BatterySave& b, std::string* failure) {
    gba::GbaSave& save = *b.save;
    std::vector<uint8_t> image;
    if (save.sram_enabled)
        image = save.sram_bytes();
    else if (save.flash_enabled)
        image = save.flash_bytes();
    else if (save.eeprom_enabled)
        image = save.eeprom_bytes();
    else
        return true;
    if (b.path->empty() || !save.dirty) return true;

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
    DurableWriteOptions options;
    // The rename replaces the old save in one step. When it fails the old
    // save stays as it is and the new image stays in the temporary: the old
    // one is never removed before the new one is in place.
    options.keep_temp_on_rename_failure = true;
    options.temp_name = writer_temp_name(target);
    const long me = ::gettid();
    for (long none = 0; !s_temp_owner.compare_exchange_weak(none, me); none = 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (options.temp_name.size() < sizeof s_flush_temp) {
        std::memcpy(s_flush_temp, options.temp_name.c_str(), options.temp_name.size() + 1);
        s_flush_temp_known.store(true);
    }
    const DurableWriteResult written = write_file_durably(target, image.data(), image.size(), options);
    s_flush_temp_known.store(false);
    const std::string tmp = written.temp;
    // A newer image is in place, or kept beside the older one.
    if (written.ok() || written.stage == DurableWriteStage::rename) {
        if (!s_kept_temp.empty() && s_kept_temp != tmp) ::unlink(s_kept_temp.c_str());
        s_kept_temp = written.ok() ? std::string() : tmp;
    }
    s_temp_owner.store(0);
    switch (written.stage) {
        case DurableWriteStage::done:
            break;
        case DurableWriteStage::open:
            return fail("[tarnwick:runtime] could not open save file for write " + tmp + ": " + written.reason() +
                        "\n");
        case DurableWriteStage::write:
        case DurableWriteStage::flush:
            // The writer has removed the partial temporary; the old save is
            // untouched (a full disk, a file size limit).
            return fail("[tarnwick:runtime] could not write save file " + tmp + ": " + written.reason() + "\n");
        case DurableWriteStage::rename:
            return fail("[tarnwick:runtime] save rename failed: " + written.reason() + " (the new image is kept in " +
                        tmp + ")\n");
    }
    save.dirty = false;
    if (!b.quiet) {
        std::printf("save_flushed path=\"%s\" size=%zu\n", path.c_str(), image.size());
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

}  // namespace

std::atomic<long>& battery_temp_owner() {
    return s_temp_owner;
}

const char* battery_flush_temp() {
    return s_flush_temp_known.load() ? s_flush_temp : nullptr;
}

bool flush_battery_save(BatterySave& b) {
    return flush_chip(b, nullptr);
}

void flush_battery_save_periodically(BatterySave& battery, uint64_t frame, BatteryFlushCadence* cadence) {
    if (!battery.save->dirty || frame - cadence->last_frame < kBatteryFlushFrames) return;
    cadence->last_frame = frame;
    std::string failure;
    if (flush_chip(battery, &failure)) {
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

void report_battery_flush_repeats(BatteryFlushCadence* cadence) {
    print_repeats(cadence);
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
