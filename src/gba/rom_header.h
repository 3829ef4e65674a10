// Cartridge header parsing: the checks that tell a bootable image from
// anything else, the save chip that the game's save library announces through
// its signature strings, and the plain CRC-32 used for image identity.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace gba {

enum class SaveType : uint32_t {
    Unknown = 0,
    Sram = 1,
    Flash512 = 2,
    Flash1M = 3,
    Eeprom = 4,
};

struct RomHeader {
    uint32_t entry_word = 0;
    uint32_t entry_target = 0;
    bool entry_is_branch = false;
    std::string title;
    std::string game_code;
    std::string maker_code;
    uint8_t fixed_byte = 0;
    uint8_t unit_code = 0;
    uint8_t version = 0;
    uint8_t header_checksum = 0;
    uint8_t computed_checksum = 0;
    bool checksum_ok = false;
    bool logo_present = false;
    SaveType save_type = SaveType::Unknown;
    uint32_t save_signature_offset = 0;
    std::string save_signature;
    bool valid = false;
    std::string error;
};

RomHeader parse_rom(const uint8_t* data, uint64_t size);
SaveType detect_save_type(const uint8_t* data, uint64_t size, uint32_t* offset, std::string* text);
const char* save_type_name(SaveType type);
uint32_t crc32(const void* data, uint64_t size);
// crc32's table for one byte (reflected, polynomial 0xEDB88320): the term a
// byte brings as the register takes it.
const std::array<uint32_t, 256>& crc32_byte_table();

}  // namespace gba
