// gba::GbaSave: the cartridge's battery-backed save memory: byte-wide SRAM,
// the bit-serial EEPROM and command-driven Flash with its ID mode, erasures
// and 64 KiB banks. At most one kind is configured per run.
#pragma once

#include <cstdint>
#include <vector>

#include "debug/snapshot.h"

namespace gba {

// These sizes are in bytes. The two Flash sizes are one and two banks: 65536 / 65536 = 1 and
// 131072 / 65536 = 2.
constexpr uint64_t kSramSize = 32768;
constexpr uint64_t kSramLargeSize = 65536;
constexpr uint64_t kEepromSmallSize = 512;
constexpr uint64_t kEepromMaxSize = 8192;
constexpr uint64_t kFlashBankSize = 65536;
constexpr uint64_t kFlash64Size = 65536;
constexpr uint64_t kFlash128Size = 131072;

class GbaSave {
public:
    GbaSave();

    void configure_sram(uint64_t size);
    void configure_eeprom(uint64_t size);
    void configure_flash(uint64_t size);
    bool load_sram_bytes(const uint8_t* data, uint64_t length);
    bool load_eeprom_bytes(const uint8_t* data, uint64_t length);
    bool load_flash_bytes(const uint8_t* data, uint64_t length);
    // The three *_bytes getters return vectors by value, so editing a result does not touch the
    // save memory held here.
    std::vector<uint8_t> sram_bytes() const;
    std::vector<uint8_t> eeprom_bytes() const;
    std::vector<uint8_t> flash_bytes() const;

    uint8_t sram_read(uint32_t offset) const;
    void sram_write(uint32_t offset, uint8_t value);
    uint8_t flash_read(uint32_t offset) const;
    void flash_write(uint32_t offset, uint8_t value);
    // Unlike sram_read and flash_read, this is not const: a read may change the state of the
    // serial transfer, so an extra call made only to look is not free of effect.
    uint8_t eeprom_read_bit();
    void eeprom_write_bit(uint16_t value);
    uint32_t command_address() const;
    uint32_t finish_eeprom_read();

    void serialize(tarnwick::debug::SnapshotWriter& w) const;
    void deserialize(tarnwick::debug::SnapshotReader& r);

    bool sram_enabled = false;
    uint64_t sram_size = 0;
    std::vector<uint8_t> sram;
    bool eeprom_enabled = false;
    bool dirty = false;
    uint64_t eeprom_size = 0;
    uint32_t eeprom_addr_bits = 0;
    uint32_t eeprom_addr_mask = 0;
    // Sized for the larger part, so a 512-byte part leaves 7680 bytes of it over. It sits inside
    // the object and has no initializer here, unlike the scalar fields, so any starting contents
    // must come from the constructor.
    uint8_t eeprom[kEepromMaxSize];
    std::vector<uint8_t> eeprom_bits;
    bool eeprom_reading = false;
    uint32_t eeprom_read_offset = 0;
    uint32_t eeprom_read_index = 0;
    bool flash_enabled = false;
    uint64_t flash_size = 0;
    uint32_t flash_banks = 1;
    uint8_t flash_manufacturer = 0xC2;
    uint8_t flash_device = 0x09;
    uint8_t flash_state = 0;
    bool flash_id_mode = false;
    uint8_t flash_bank = 0;
    std::vector<uint8_t> flash;
};

}  // namespace gba
