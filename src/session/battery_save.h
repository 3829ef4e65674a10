// The battery save: the save chip's image written to its file whenever it
// changed, and the suspend file names derived from the ROM path.
#pragma once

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

// Writes the chip image through path + ".tmp" and a rename when the chip is
// dirty. True on success and when there was nothing to write.
bool flush_battery_save(BatterySave& battery);

std::string suspend_state_path(const std::string& rom_path);
std::string suspend_pending_path(const std::string& rom_path);
void clear_suspend_pending(const std::string& rom_path);

}  // namespace tarnwick
