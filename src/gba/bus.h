// gba::GbaBus: the guest memory map and the owner of every device on it
// except the picture processor. Every guest load and store ends here, as does
// the wait-state question of the cycle accounting and the BUS0 save-state
// section.
#pragma once

#include <cstdint>

#include "armv4t/bus.h"
#include "debug/snapshot.h"
#include "gba/audio.h"
#include "gba/bios.h"
#include "gba/gpio.h"
#include "gba/gyro.h"
#include "gba/io.h"
#include "gba/matrix_memory.h"
#include "gba/region.h"
#include "gba/rtc.h"
#include "gba/save.h"
#include "gba/solar.h"

// Optional ROM read hooks for tools; a non-zero result replaces the value
// read from the ROM by *out. Null unless a tool installs them.
extern "C" {
extern int (*g_rom_read16_override)(uint32_t address, uint16_t value, uint16_t* out);
extern int (*g_rom_read32_override)(uint32_t address, uint32_t value, uint32_t* out);
}

namespace gba {

inline constexpr uint32_t kEwramSize = 262144;
inline constexpr uint32_t kIwramSize = 32768;
inline constexpr uint32_t kPaletteSize = 1024;
inline constexpr uint32_t kVramSize = 98304;  // 96 KiB inside a 128 KiB window
inline constexpr uint32_t kOamSize = 1024;

// Work RAM in 64-byte blocks, EWRAM's first and then IWRAM's: a block is
// marked while the interpreter bridge keeps instructions decoded from it.
inline constexpr uint32_t kCodeBlockShift = 6;
inline constexpr uint32_t kCodeBlocks = (kEwramSize + kIwramSize) >> kCodeBlockShift;

class GbaBus;

// Told when a write reaches a marked block (its number), or with
// kCodeBlocks when code anywhere may read differently now (work RAM
// reloaded, the cartridge mapper switched banks). Set by the bridge.
extern void (*g_decoded_code_written)(GbaBus& bus, uint32_t block);

// Watches guest writes. The space number says where a write lands:
// 0 EWRAM, 1 IWRAM, 2 palette, 3 VRAM, 4 OAM, 5 anything else.
class BusWriteObserver {
public:
    virtual ~BusWriteObserver() = default;
    // Returns true to veto the write; it is then dropped without any effect.
    virtual bool on_bus_write(uint8_t space, uint32_t offset, uint32_t address, uint8_t width,
                              uint32_t old_value, uint32_t new_value) = 0;
    // Called with the full address before every I/O read.
    virtual void on_bus_read(uint32_t address) {}
};

class MemoryBus : public armv4t::Bus {};

class GbaBus : public MemoryBus {
public:
    GbaBus();
    ~GbaBus() override = default;
    GbaBus(const GbaBus&) = delete;
    GbaBus& operator=(const GbaBus&) = delete;

    uint8_t read8(uint32_t addr) override;
    uint16_t read16(uint32_t addr) override;
    uint32_t read32(uint32_t addr) override;
    void write8(uint32_t addr, uint8_t value) override;
    void write16(uint32_t addr, uint16_t value) override;
    void write32(uint32_t addr, uint32_t value) override;
    uint32_t access_cycles(uint32_t addr, uint32_t width, bool sequential) override;

    // Counts one unmapped access and, when TARNWICK_LOG_UNMAPPED was present
    // when the bus was made, reports it on stderr. Virtual so a derived bus
    // can replace both.
    virtual void log_unmapped(uint32_t address, uint32_t value, bool is_write, uint8_t width);

    // The value the CPU would be prefetching while executing at pc: what an
    // open-bus read sees.
    uint32_t prefetch_word(uint32_t pc, bool thumb) const;

    // Asks the observer about one write; true means vetoed. Only called while
    // observer is set.
    bool observe_write(Region region, uint64_t offset, uint32_t address, uint8_t width, uint32_t value);

    // Marks the block of work RAM at ram_offset (EWRAM from 0, IWRAM from
    // kEwramSize) as holding decoded code.
    void mark_code(uint32_t ram_offset) { code_blocks[ram_offset >> kCodeBlockShift] = 1; }
    // Every decoded instruction, wherever it came from, is to be read again.
    void drop_decoded_code();
    // The host wrote bytes of work RAM from ram_offset on directly.
    void ram_written(uint32_t ram_offset, uint32_t bytes);

    void serialize(tarnwick::debug::SnapshotWriter& w) const;
    void deserialize(tarnwick::debug::SnapshotReader& r);

    GbaBios* bios = nullptr;
    const uint8_t* rom = nullptr;
    uint64_t rom_size = 0;
    bool bios_readable = true;
    uint32_t bios_latch = 0;
    uint32_t fetch_pc = 0;
    bool fetch_thumb = false;
    uint8_t ewram[kEwramSize] = {};
    uint8_t iwram[kIwramSize] = {};
    uint8_t palette[kPaletteSize] = {};
    uint8_t vram[kVramSize] = {};
    uint8_t oam[kOamSize] = {};
    GbaIo io;
    GbaAudio audio;
    GbaSave save;
    GbaMatrixMemory matrix;
    GbaRtc rtc;
    GbaGyro gyro;
    GpioPort gpio;
    GbaSolarSensor solar;
    uint32_t bios_last_read = 0;
    uint64_t unmapped_count = 0;
    BusWriteObserver* observer = nullptr;
    // TARNWICK_LOG_UNMAPPED, read once: a guest that keeps missing the map
    // must not pay an environment look-up per access.
    bool log_unmapped_on = false;
    // Which blocks of work RAM hold decoded code (see kCodeBlocks).
    uint8_t code_blocks[kCodeBlocks] = {};
    // Tells this bus from every other one made in the process.
    const uint64_t serial;

private:
    template <int W>
    uint32_t read_sized(uint32_t address);
    template <int W>
    void write_sized(uint32_t address, uint32_t value);
    template <int W>
    uint32_t read_rom(uint32_t address, uint32_t offset);
    template <int W>
    void write_rom(uint32_t address, uint32_t offset, uint32_t value);
    template <int W>
    void note_ram_write(uint32_t first_block, uint32_t size, uint32_t offset);
    void code_written(uint32_t block);
    // The bytes of an access to the attached ROM image through the mapper;
    // false when there is no image or the access does not lie inside it.
    bool rom_bytes(uint32_t offset, uint32_t width, uint32_t* value) const;
};

}  // namespace gba
