#include "session/battery_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "gba/save.h"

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
    const std::string tmp = target + ".tmp";
    struct stat st {};
    if (::lstat(tmp.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(tmp.c_str());
}

bool flush_battery_save(BatterySave& b) {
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

    const std::string& path = *b.path;
    std::string target;
    const std::string refused = battery_save_target(path, &target);
    if (!refused.empty()) {
        std::fprintf(stderr, "[tarnwick:runtime] battery save not written: %s\n", refused.c_str());
        return false;
    }
    const std::string tmp = target + ".tmp";
    std::string error;
    const fs::path parent = fs::path(tmp).parent_path();
    std::error_code ec;
    if (!parent.empty()) {
        fs::create_directories(parent, ec);
        if (ec) error = "could not create save directory " + parent.string() + ": " + ec.message();
    }
    if (error.empty()) {
        // O_NOFOLLOW: a link planted at the temporary name is not written through.
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            error = "could not open save file for write " + tmp + ": " + std::strerror(errno);
        } else {
            size_t done = 0;
            int why = 0;
            while (done < image.size()) {
                const ssize_t n = ::write(fd, image.data() + done, image.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    why = n < 0 ? errno : ENOSPC;
                    break;
                }
                done += static_cast<size_t>(n);
            }
            // On disk before the rename: after a crash the save path holds
            // either the old image or the whole new one.
            if (why == 0 && ::fsync(fd) != 0) why = errno;
            if (::close(fd) != 0 && why == 0) why = errno;
            if (why != 0) {
                ::unlink(tmp.c_str());
                error = "could not write save file " + tmp + ": " + std::strerror(why);
            }
        }
    }
    if (!error.empty()) {
        std::fprintf(stderr, "[tarnwick:runtime] %s\n", error.c_str());
        return false;
    }
    // The rename replaces the old save in one step. When it fails the old
    // save stays as it is and the new image stays in the .tmp file: the old
    // one is never removed before the new one is in place.
    fs::rename(tmp, target, ec);
    if (ec) {
        std::fprintf(stderr, "[tarnwick:runtime] save rename failed: %s (the new image is kept in %s)\n",
                     ec.message().c_str(), tmp.c_str());
        return false;
    }
    save.dirty = false;
    if (!b.quiet) {
        std::printf("save_flushed path=\"%s\" size=%zu\n", path.c_str(), image.size());
        std::fflush(stdout);
    }
    return true;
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
