// gba::Region: the address classes of the guest memory map, and the decoding
// of a guest address into a region and an offset within it.
#pragma once

#include <cstdint>

namespace gba {

enum class Region : uint8_t {
    Bios = 0,
    Ewram = 1,
    Iwram = 2,
    Io = 3,
    Pal = 4,
    Vram = 5,
    Oam = 6,
    Rom = 7,
    Save = 8,
    OpenBus = 9,
    Unknown = 10,
};

// Only address bits 24-27 select a region, and nothing is wired above
// 0x0FFFFFFF: the ARM7's upper address lines are not decoded by the console.
inline Region classify(uint32_t address) {
    if (address > 0x0FFFFFFFu) return Region::OpenBus;
    switch (address >> 24) {
        case 0x0:
            return address < 0x4000u ? Region::Bios : Region::OpenBus;
        case 0x1:
            return Region::OpenBus;
        case 0x2:
            return Region::Ewram;
        case 0x3:
            return Region::Iwram;
        case 0x4:
            return Region::Io;
        case 0x5:
            return Region::Pal;
        case 0x6:
            return Region::Vram;
        case 0x7:
            return Region::Oam;
        case 0x8:
        case 0x9:
        case 0xA:
        case 0xB:
        case 0xC:
        case 0xD:
            return Region::Rom;
        default:
            return Region::Save;
    }
}

// The offset within the region. The memories repeat through their 16 MiB
// windows (EWRAM every 256 KiB, IWRAM every 32 KiB, palette and OAM every
// 1 KiB, VRAM every 128 KiB); the three cartridge wait-state windows all see
// the same first 32 MiB of ROM. I/O is not masked: the I/O block refuses
// everything past its registers.
inline uint32_t resolve_offset(uint32_t address, Region region) {
    switch (region) {
        case Region::Bios:
            return address;
        case Region::Ewram:
            return address & 0x3FFFFu;
        case Region::Iwram:
            return address & 0x7FFFu;
        case Region::Io:
            return address - 0x04000000u;
        case Region::Pal:
        case Region::Oam:
            return address & 0x3FFu;
        case Region::Vram:
            return address & 0x1FFFFu;
        case Region::Rom:
            return address & 0x1FFFFFFu;
        case Region::Save:
            return address - 0x0E000000u;
        default:
            return 0;
    }
}

inline const char* region_name(Region region) {
    switch (region) {
        case Region::Bios:
            return "BIOS";
        case Region::Ewram:
            return "EWRAM";
        case Region::Iwram:
            return "IWRAM";
        case Region::Io:
            return "IO";
        case Region::Pal:
            return "PAL";
        case Region::Vram:
            return "VRAM";
        case Region::Oam:
            return "OAM";
        case Region::Rom:
            return "ROM";
        case Region::Save:
            return "SAVE";
        case Region::OpenBus:
            return "OPENBUS";
        case Region::Unknown:
            return "UNKNOWN";
    }
    return "??";
}

}  // namespace gba
