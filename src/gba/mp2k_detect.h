// Finding the game's MP2K sound driver in the ROM image, and a JSON view of
// the driver's live state in guest RAM for the debug server and hang dumps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace armv4t {
class Bus;
}

namespace gba {

// One detected driver instance: where its literal pool (or routine) lies in
// the ROM image and the RAM address of its mixer routine (Thumb when odd).
struct Mp2kSig {
    uint64_t sound_main_off = 0;
    uint32_t sound_main_ram = 0;
};

constexpr uint32_t kMp2kSoundInfoPtrAddr = 0x03007FF0;
constexpr uint32_t kMp2kIdentLive = 0x68736D54;
constexpr uint32_t kMp2kIdentSmsh = 0x68736D53;
constexpr size_t kMp2kMaxSignatures = 4;

std::vector<Mp2kSig> mp2k_detect(const uint8_t* rom, size_t size);

// Appends one JSON object describing SoundInfo and its twelve channel
// records to `out`. Reads through the bus's own 8/16/32-bit reads.
void mp2k_dump_live(armv4t::Bus& bus, std::string& out);

}  // namespace gba
