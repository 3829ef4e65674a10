// gba::GbaMatrixMemory: the large-cartridge ROM mapper. Images over the 32 MiB
// ROM window remap the window's first 8 KiB in 512-byte pages through a small
// register block; for every other cartridge it is the ROM bounds check.
#pragma once

#include <cstdint>

#include "debug/snapshot.h"

namespace gba {

constexpr uint32_t kMatrixPageSize = 512;
constexpr uint32_t kMatrixPageCount = 16;
constexpr uint32_t kMatrixApertureSize = kMatrixPageSize * kMatrixPageCount;
constexpr uint64_t kRomWindowSize = 0x2000000;

class GbaMatrixMemory {
public:
    void configure(const uint8_t* rom, uint64_t size);
    void reset();
    bool translate(uint64_t offset, uint64_t width, uint64_t* out) const;
    static bool is_register_address(uint32_t address);
    void write16(uint32_t address, uint16_t value);
    void write32(uint32_t address, uint32_t value);
    void write_register(uint32_t reg_offset, uint32_t value);
    bool remap();

    void serialize(tarnwick::debug::SnapshotWriter& w) const;
    void deserialize(tarnwick::debug::SnapshotReader& r);

    bool active = false;
    uint64_t physical_size = 0;
    uint32_t command = 0;
    uint32_t physical = 0;
    uint32_t virtual_addr = 0;
    uint32_t size = 0x1000;
    uint32_t commands = 0;
    uint32_t highest_physical_end = 0;
    uint32_t mappings[kMatrixPageCount] = {};

private:
    void command_check();
};

}  // namespace gba
