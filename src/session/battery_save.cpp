#include "session/battery_save.h"

#include <cstdio>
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
    const std::string tmp = path + ".tmp";
    std::string error;
    const fs::path parent = fs::path(tmp).parent_path();
    std::error_code ec;
    if (!parent.empty()) {
        fs::create_directories(parent, ec);
        if (ec) error = "could not create save directory " + parent.string() + ": " + ec.message();
    }
    if (error.empty()) {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "could not open save file for write " + tmp;
        } else {
            out.write(reinterpret_cast<const char*>(image.data()),
                      static_cast<std::streamsize>(image.size()));
            out.flush();
            if (!out) error = "could not write save file " + tmp;
        }
    }
    if (!error.empty()) {
        std::fprintf(stderr, "[tarnwick:runtime] %s\n", error.c_str());
        return false;
    }
    // The rename replaces the old save in one step. When it fails the old
    // save stays as it is and the new image stays in the .tmp file: the old
    // one is never removed before the new one is in place.
    fs::rename(tmp, path, ec);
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
