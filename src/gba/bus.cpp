#include "gba/bus.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
int (*g_rom_read16_override)(uint32_t address, uint16_t value, uint16_t* out) = nullptr;
int (*g_rom_read32_override)(uint32_t address, uint32_t value, uint32_t* out) = nullptr;
}

namespace gba {

void (*g_decoded_code_written)(GbaBus& bus, uint32_t block) = nullptr;

namespace {

std::atomic<uint64_t> g_bus_serials{0};

// VRAM decodes a 128 KiB window but only 96 KiB exist: the top 32 KiB reads
// 0 and drops writes rather than mirroring 0x10000-0x17FFF.
constexpr uint32_t kVramWindowMask = 0x1FFFF;

// The cartridge GPIO registers sit at ROM offsets 0xC4-0xC9.
constexpr uint32_t kGpioFirst = 0xC4;
constexpr uint32_t kGpioLast = 0xC9;

template <int W>
bool in_gpio_window(uint32_t offset) {
    return offset >= kGpioFirst && offset + (W - 1) <= kGpioLast;
}

// Little-endian load of W bytes from a power-of-two sized memory. The bus
// does not align; an access that would run past the end of the memory takes
// its remaining bytes from the start, as the next addresses mirror there.
template <int W>
uint32_t load(const uint8_t* mem, uint32_t size, uint32_t offset) {
    if (offset <= size - W) {
        uint32_t v = mem[offset];
        if constexpr (W >= 2) v |= uint32_t{mem[offset + 1]} << 8;
        if constexpr (W == 4) v |= (uint32_t{mem[offset + 2]} << 16) | (uint32_t{mem[offset + 3]} << 24);
        return v;
    }
    uint32_t v = 0;
    for (int i = 0; i < W; ++i) v |= uint32_t{mem[(offset + i) & (size - 1)]} << (8 * i);
    return v;
}

template <int W>
void store(uint8_t* mem, uint32_t size, uint32_t offset, uint32_t value) {
    if (offset <= size - W) {
        mem[offset] = static_cast<uint8_t>(value);
        if constexpr (W >= 2) mem[offset + 1] = static_cast<uint8_t>(value >> 8);
        if constexpr (W == 4) {
            mem[offset + 2] = static_cast<uint8_t>(value >> 16);
            mem[offset + 3] = static_cast<uint8_t>(value >> 24);
        }
        return;
    }
    for (int i = 0; i < W; ++i) mem[(offset + i) & (size - 1)] = static_cast<uint8_t>(value >> (8 * i));
}

// The byte lane of a narrow read out of a 32-bit bus value.
template <int W>
uint32_t lane_shift(uint32_t address) {
    if constexpr (W == 1) return 8 * (address & 3);
    if constexpr (W == 2) return 8 * (address & 2);
    return 0;
}

}  // namespace

GbaBus::GbaBus() : log_unmapped_on(std::getenv("TARNWICK_LOG_UNMAPPED") != nullptr), serial(++g_bus_serials) {
    io.audio = &audio;
}

uint8_t GbaBus::read8(uint32_t addr) {
    return static_cast<uint8_t>(read_sized<1>(addr));
}
uint16_t GbaBus::read16(uint32_t addr) {
    return static_cast<uint16_t>(read_sized<2>(addr));
}
uint32_t GbaBus::read32(uint32_t addr) {
    return read_sized<4>(addr);
}
void GbaBus::write8(uint32_t addr, uint8_t value) {
    write_sized<1>(addr, value);
}
void GbaBus::write16(uint32_t addr, uint16_t value) {
    write_sized<2>(addr, value);
}
void GbaBus::write32(uint32_t addr, uint32_t value) {
    write_sized<4>(addr, value);
}

template <int W>
uint32_t GbaBus::read_sized(uint32_t address) {
    const Region region = classify(address);
    const uint32_t offset = resolve_offset(address, region);
    switch (region) {
        case Region::Bios:
            if (bios && bios_readable) {
                if constexpr (W == 1) return bios->read8(offset);
                if constexpr (W == 2) return bios->read16(offset);
                bios_last_read = bios->read32(offset);
                return bios_last_read;
            }
            // Outside the BIOS the console only ever shows the last word the
            // BIOS fetched, so its contents cannot be dumped by a game.
            return bios_latch >> lane_shift<W>(address);
        case Region::Ewram:
            return load<W>(ewram, kEwramSize, offset);
        case Region::Iwram:
            return load<W>(iwram, kIwramSize, offset);
        case Region::Pal:
            return load<W>(palette, kPaletteSize, offset);
        case Region::Oam:
            return load<W>(oam, kOamSize, offset);
        case Region::Vram:
            if (offset + (W - 1) >= kVramSize) return 0;
            return load<W>(vram, kVramSize, offset);
        case Region::Io:
            if (observer) observer->on_bus_read(address);
            if constexpr (W == 1) return io.read8(offset);
            if constexpr (W == 2) return io.read16(offset);
            return io.read32(offset);
        case Region::Rom:
            return read_rom<W>(address, offset);
        case Region::Save: {
            uint32_t b;
            if (save.sram_enabled) {
                b = save.sram_read(offset);
            } else if (save.flash_enabled) {
                b = save.flash_read(offset);
            } else {
                // No chip answers: the cartridge's data lines float high, as
                // a chip that is present but not enabled reads too. Still an
                // unmapped access.
                constexpr uint32_t kFloating = W == 1 ? 0xFFu : W == 2 ? 0xFFFFu : 0xFFFFFFFFu;
                log_unmapped(address, kFloating, false, W);
                return kFloating;
            }
            // The save chip has an 8-bit data bus: a wider read sees the same
            // byte on every lane.
            if constexpr (W == 1) return b;
            if constexpr (W == 2) return b * 0x0101u;
            return b * 0x01010101u;
        }
        case Region::OpenBus:
        case Region::Unknown:
            break;
    }
    const uint32_t v = prefetch_word(fetch_pc, fetch_thumb);
    log_unmapped(address, v, false, W);
    return v >> lane_shift<W>(address);
}

bool GbaBus::rom_bytes(uint32_t offset, uint32_t width, uint32_t* value) const {
    if (!rom) return false;
    uint64_t at = 0;
    if (!matrix.translate(offset, width, &at)) return false;
    // The mapper checks against the size it was configured with; the image
    // actually attached is what the bytes are read from.
    if (at > rom_size || rom_size - at < width) return false;
    uint32_t v = 0;
    for (uint32_t i = 0; i < width; ++i) v |= uint32_t{rom[at + i]} << (8 * i);
    *value = v;
    return true;
}

template <int W>
uint32_t GbaBus::read_rom(uint32_t address, uint32_t offset) {
    if (in_gpio_window<W>(offset) && gpio.active() && gpio.readable) {
        uint32_t v = 0;
        for (int i = 0; i < W; ++i) v |= uint32_t{gpio.read(offset + i)} << (8 * i);
        return v;
    }
    if (save.eeprom_enabled && (address >> 24) == 0x0D) return save.eeprom_read_bit();

    uint32_t v = 0;
    if (rom_bytes(offset, W, &v)) {
        if constexpr (W == 2) {
            uint16_t out = 0;
            if (g_rom_read16_override && g_rom_read16_override(address, static_cast<uint16_t>(v), &out))
                v = out;
        } else if constexpr (W == 4) {
            uint32_t out = 0;
            if (g_rom_read32_override && g_rom_read32_override(address, v, &out)) v = out;
        }
        return v;
    }

    // Past the end of the image nothing drives the cartridge bus, and the
    // halfword address the console put on the shared lines reads back.
    const uint32_t h = (offset / 2) & 0xFFFF;
    if constexpr (W == 1) return (offset & 1) ? (h >> 8) : (h & 0xFF);
    if constexpr (W == 2) return h;
    return h | (((h + 1) & 0xFFFF) << 16);
}

template <int W>
void GbaBus::write_sized(uint32_t address, uint32_t value) {
    const Region region = classify(address);
    const uint32_t offset = resolve_offset(address, region);
    if (observer && observe_write(region, offset, address, W, value)) return;
    switch (region) {
        case Region::Bios:
            return;
        case Region::Ewram:
            store<W>(ewram, kEwramSize, offset, value);
            note_ram_write<W>(0, kEwramSize, offset);
            return;
        case Region::Iwram:
            store<W>(iwram, kIwramSize, offset, value);
            note_ram_write<W>(kEwramSize >> kCodeBlockShift, kIwramSize, offset);
            return;
        case Region::Pal:
            store<W>(palette, kPaletteSize, offset, value);
            return;
        case Region::Oam:
            store<W>(oam, kOamSize, offset, value);
            return;
        case Region::Vram:
            if (offset + (W - 1) < kVramSize) store<W>(vram, kVramSize, offset, value);
            return;
        case Region::Io:
            if constexpr (W == 1) io.write8(offset, static_cast<uint8_t>(value));
            if constexpr (W == 2) io.write16(offset, static_cast<uint16_t>(value));
            if constexpr (W == 4) io.write32(offset, value);
            return;
        case Region::Rom:
            write_rom<W>(address, offset, value);
            return;
        case Region::Save:
            if (save.sram_enabled) {
                save.sram_write(offset, static_cast<uint8_t>(value));
            } else if (save.flash_enabled) {
                save.flash_write(offset, static_cast<uint8_t>(value));
            } else {
                log_unmapped(address, value, true, W);
            }
            return;
        case Region::OpenBus:
        case Region::Unknown:
            break;
    }
    log_unmapped(address, value, true, W);
}

template <int W>
void GbaBus::write_rom(uint32_t address, uint32_t offset, uint32_t value) {
    if (matrix.active && matrix.is_register_address(address)) {
        if constexpr (W == 2) {
            matrix.write16(address, static_cast<uint16_t>(value));
        } else if constexpr (W == 4) {
            matrix.write32(address, value);
        } else {
            log_unmapped(address, value, true, W);
        }
        // The mapper may have put other ROM under the code addresses.
        drop_decoded_code();
        return;
    }
    if (in_gpio_window<W>(offset) && gpio.active()) {
        // The port's registers are four bits wide; a wider store only
        // reaches the one register it addresses.
        gpio.write(offset, static_cast<uint8_t>(value));
        return;
    }
    if (save.eeprom_enabled && (address >> 24) == 0x0D) {
        save.eeprom_write_bit(static_cast<uint16_t>(value));
        return;
    }
    log_unmapped(address, value, true, W);
}

// A store of W bytes at offset of a work RAM whose blocks start at
// first_block; the bytes past its end wrap to its start, as store() does.
template <int W>
void GbaBus::note_ram_write(uint32_t first_block, uint32_t size, uint32_t offset) {
    const uint32_t first = first_block + (offset >> kCodeBlockShift);
    const uint32_t last = first_block + (((offset + W - 1) & (size - 1)) >> kCodeBlockShift);
    if (__builtin_expect((code_blocks[first] | code_blocks[last]) != 0, 0)) {
        code_written(first);
        code_written(last);
    }
}

void GbaBus::code_written(uint32_t block) {
    if (code_blocks[block] == 0) return;
    code_blocks[block] = 0;
    if (g_decoded_code_written != nullptr) g_decoded_code_written(*this, block);
}

void GbaBus::ram_written(uint32_t ram_offset, uint32_t bytes) {
    if (bytes == 0) return;
    const uint32_t last = std::min<uint32_t>(ram_offset + (bytes - 1), kEwramSize + kIwramSize - 1);
    for (uint32_t block = ram_offset >> kCodeBlockShift; block <= last >> kCodeBlockShift; ++block) {
        code_written(block);
    }
}

void GbaBus::drop_decoded_code() {
    std::memset(code_blocks, 0, sizeof code_blocks);
    if (g_decoded_code_written != nullptr) g_decoded_code_written(*this, kCodeBlocks);
}

bool GbaBus::observe_write(Region region, uint64_t offset, uint32_t address, uint8_t width, uint32_t value) {
    if (!observer) return false;
    uint8_t space = 5;
    const uint8_t* mem = nullptr;
    uint64_t size = 0;
    switch (region) {
        case Region::Ewram:
            space = 0, mem = ewram, size = kEwramSize;
            break;
        case Region::Iwram:
            space = 1, mem = iwram, size = kIwramSize;
            break;
        case Region::Pal:
            space = 2, mem = palette, size = kPaletteSize;
            break;
        case Region::Vram:
            space = 3, mem = vram, size = kVramSize;
            break;
        case Region::Oam:
            space = 4, mem = oam, size = kOamSize;
            break;
        default:
            break;
    }
    uint32_t old_value = 0;
    if (mem && width <= 4 && offset + width <= size) {
        for (uint32_t i = 0; i < width; ++i) old_value |= uint32_t{mem[offset + i]} << (8 * i);
    }
    return observer->on_bus_write(space, static_cast<uint32_t>(offset), address, width, old_value, value);
}

uint32_t GbaBus::prefetch_word(uint32_t pc, bool thumb) const {
    // The ARM7 fetches two instructions ahead of the one executing.
    const uint32_t width = thumb ? 2 : 4;
    const uint32_t at = pc + 2 * width;
    uint32_t v = 0;
    if (at <= 0x3FFF) {
        if (bios) v = thumb ? bios->read16(at) : bios->read32(at);
    } else if (at >= 0x08000000u && at <= 0x0DFFFFFFu) {
        if (!rom_bytes(at & 0x1FFFFFFu, width, &v)) v = 0;
    }
    // A Thumb fetch drives the same halfword onto both halves of the bus.
    return thumb ? v * 0x10001u : v;
}

uint32_t GbaBus::access_cycles(uint32_t addr, uint32_t width, bool sequential) {
    const bool word = width == 4;
    switch ((addr >> 24) & 0xF) {
        case 0x2:
            return word ? 6 : 3;  // 16-bit bus, two wait states
        case 0x5:
        case 0x6:
            return word ? 2 : 1;  // 16-bit bus, no wait states
        case 0x8:
        case 0x9:
        case 0xA:
        case 0xB:
        case 0xC:
        case 0xD:
            if (word) return sequential ? 6 : 8;
            return sequential ? 3 : 5;
        case 0xE:
            return 5;
        default:
            return 1;
    }
}

void GbaBus::log_unmapped(uint32_t address, uint32_t value, bool is_write, uint8_t width) {
    ++unmapped_count;
    if (log_unmapped_on) {
        std::fprintf(stderr, "[gba:bus] UNMAPPED %s%u @ 0x%08x = 0x%x\n", is_write ? "W" : "R",
                     static_cast<unsigned>(width), address, value);
    }
}

void GbaBus::serialize(tarnwick::debug::SnapshotWriter& w) const {
    w.bytes(ewram, kEwramSize);
    w.bytes(iwram, kIwramSize);
    w.bytes(palette, kPaletteSize);
    w.bytes(vram, kVramSize);
    w.bytes(oam, kOamSize);
    w.u32(bios_last_read);
    w.u8(bios_readable ? 1 : 0);
    w.u64(unmapped_count);
    rtc.serialize(w);
    matrix.serialize(w);
}

void GbaBus::deserialize(tarnwick::debug::SnapshotReader& r) {
    r.bytes(ewram, kEwramSize);
    r.bytes(iwram, kIwramSize);
    r.bytes(palette, kPaletteSize);
    r.bytes(vram, kVramSize);
    r.bytes(oam, kOamSize);
    bios_last_read = r.u32();
    bios_readable = r.u8() != 0;
    unmapped_count = r.u64();
    // The clock's and the mapper's blocks are optional trailers: a payload
    // that stops here leaves both devices as they are.
    if (r.cursor < r.end) {
        rtc.deserialize(r);
        if (r.cursor < r.end) matrix.deserialize(r);
    }
    drop_decoded_code();
}

}  // namespace gba
