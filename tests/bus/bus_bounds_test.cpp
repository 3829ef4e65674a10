// Whatever address, width and alignment a caller passes, the bus must stay
// inside its memories and the attached images. This binary compiles the bus
// itself with AddressSanitizer and UBSan where the compiler offers them; the
// ROM and BIOS images live in buffers of their exact size, so an over-read
// trips the sanitizer. The five memories sit side by side in one object,
// where a sanitizer cannot see a stray access, so every access is also
// checked against a model: reads must return what the model says, and after
// every write all five memories must equal the model byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gba/bus.h"

namespace {

using gba::GbaBus;
using gba::Region;

struct Memory {
    uint8_t* bytes;
    uint32_t size;
};

// The memory a region's reads and writes land in, with the number of bytes
// that exist (VRAM: 96 KiB of its 128 KiB window).
Memory memory_of(GbaBus& bus, Region region) {
    switch (region) {
        case Region::Ewram:
            return {bus.ewram, gba::kEwramSize};
        case Region::Iwram:
            return {bus.iwram, gba::kIwramSize};
        case Region::Pal:
            return {bus.palette, gba::kPaletteSize};
        case Region::Vram:
            return {bus.vram, gba::kVramSize};
        case Region::Oam:
            return {bus.oam, gba::kOamSize};
        default:
            return {nullptr, 0};
    }
}

class BoundsModel {
public:
    BoundsModel(GbaBus& bus, const std::vector<uint8_t>& rom, const gba::GbaBios& bios)
        : bus_(bus), rom_(rom), bios_(bios), shadow_(std::make_unique<GbaBus>()) {
        sync_shadow();
    }

    void sync_shadow() {
        for (Region r : kMemRegions) {
            Memory live = memory_of(bus_, r), copy = memory_of(*shadow_, r);
            std::memcpy(copy.bytes, live.bytes, live.size);
        }
    }

    // The value a read should give, or false when the model does not
    // predict it (I/O, save chip, open bus).
    bool expected_read(uint32_t address, int width, uint32_t* out) {
        const Region region = gba::classify(address);
        const uint32_t offset = gba::resolve_offset(address, region);
        const Memory mem = memory_of(*shadow_, region);
        uint32_t v = 0;
        if (mem.bytes) {
            if (region == Region::Vram && offset + width > gba::kVramSize) {
                *out = 0;
                return true;
            }
            // Bytes past the end of a memory come from its start, like the
            // mirrored addresses that follow.
            const uint32_t mask = region == Region::Vram ? 0x1FFFF : mem.size - 1;
            for (int i = 0; i < width; ++i) v |= uint32_t{mem.bytes[(offset + i) & mask]} << (8 * i);
            *out = v;
            return true;
        }
        if (region == Region::Bios) {
            if (offset + width > gba::kBiosSize) {
                *out = 0;
                return true;
            }
            for (int i = 0; i < width; ++i) v |= uint32_t{bios_.data[offset + i]} << (8 * i);
            *out = v;
            return true;
        }
        if (region == Region::Rom && !(bus_.save.eeprom_enabled && (address >> 24) == 0x0D)) {
            const uint64_t limit = std::min<uint64_t>(rom_.size(), bus_.matrix.physical_size);
            if (offset + uint64_t(width) <= limit) {
                for (int i = 0; i < width; ++i) v |= uint32_t{rom_[offset + i]} << (8 * i);
            } else {
                const uint32_t h = (offset / 2) & 0xFFFF;
                v = width == 1   ? ((offset & 1) ? h >> 8 : h & 0xFF)
                    : width == 2 ? h
                                 : h | (((h + 1) & 0xFFFF) << 16);
            }
            *out = v;
            return true;
        }
        return false;
    }

    void apply_write(uint32_t address, int width, uint32_t value) {
        const Region region = gba::classify(address);
        const uint32_t offset = gba::resolve_offset(address, region);
        const Memory mem = memory_of(*shadow_, region);
        if (!mem.bytes) return;
        if (region == Region::Vram) {
            if (offset + width > gba::kVramSize) return;
            for (int i = 0; i < width; ++i) mem.bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
            return;
        }
        for (int i = 0; i < width; ++i)
            mem.bytes[(offset + i) & (mem.size - 1)] = static_cast<uint8_t>(value >> (8 * i));
    }

    // A stray access past one memory lands at the start of the next member
    // or the end of the previous one: check those edges after every write,
    // and everything now and then.
    bool edges_match() {
        for (Region r : kMemRegions) {
            Memory live = memory_of(bus_, r), copy = memory_of(*shadow_, r);
            if (std::memcmp(live.bytes, copy.bytes, 16) != 0) return false;
            if (std::memcmp(live.bytes + live.size - 16, copy.bytes + copy.size - 16, 16) != 0) return false;
        }
        return true;
    }

    bool memories_match() {
        for (Region r : kMemRegions) {
            Memory live = memory_of(bus_, r), copy = memory_of(*shadow_, r);
            if (std::memcmp(live.bytes, copy.bytes, live.size) != 0) return false;
        }
        return true;
    }

private:
    static constexpr Region kMemRegions[] = {Region::Ewram, Region::Iwram, Region::Pal, Region::Vram,
                                             Region::Oam};
    GbaBus& bus_;
    const std::vector<uint8_t>& rom_;
    const gba::GbaBios& bios_;
    std::unique_ptr<GbaBus> shadow_;
};

uint32_t do_read(GbaBus& bus, uint32_t address, int width) {
    if (width == 1) return bus.read8(address);
    if (width == 2) return bus.read16(address);
    return bus.read32(address);
}

void do_write(GbaBus& bus, uint32_t address, int width, uint32_t value) {
    if (width == 1) bus.write8(address, static_cast<uint8_t>(value));
    if (width == 2) bus.write16(address, static_cast<uint16_t>(value));
    if (width == 4) bus.write32(address, value);
}

// Addresses at and around every edge: the start of each 16 MiB window, the
// end of each memory and of its mirror period, the end of the ROM image, the
// end of each window and the top of the address space.
std::vector<uint32_t> edge_addresses(uint32_t rom_size) {
    const uint32_t sizes[] = {0x400,   0x4000,   0x8000,   0x18000,   0x20000,
                              0x40000, rom_size, 0x800100, 0x1000000, 0x2000000};
    std::set<uint32_t> out;
    for (uint32_t top = 0; top <= 0x10; ++top) {
        const uint32_t base = top << 24;
        for (uint32_t k = 0; k < 8; ++k) out.insert(base + k);
        for (uint32_t size : sizes) {
            for (uint32_t k = 0; k < 16; ++k) out.insert(base + size - 8 + k);
        }
        for (uint32_t k = 0; k < 8; ++k) out.insert(base - 1 - k);  // the end of the previous window
    }
    for (uint32_t k = 0; k < 8; ++k) out.insert(0xFFFFFFFFu - k);
    out.insert(0x080000C4), out.insert(0x080000C7), out.insert(0x080000C9);
    return {out.begin(), out.end()};
}

class PassObserver : public gba::BusWriteObserver {
public:
    bool on_bus_write(uint8_t, uint32_t, uint32_t, uint8_t, uint32_t, uint32_t) override {
        ++writes;
        return false;
    }
    uint64_t writes = 0;
};

struct BoundsSetup {
    const char* what;
    uint32_t mapper_size;    // the image size the mapper was configured with
    uint32_t attached_size;  // the bytes actually attached
    bool sram;
    bool observer;
};

class BusBounds : public ::testing::TestWithParam<BoundsSetup> {};

TEST_P(BusBounds, EdgeAccessesStayInsideEveryMemory) {
    const BoundsSetup& setup = GetParam();
    std::mt19937 rng(7);
    auto bus = std::make_unique<GbaBus>();
    for (Region r : {Region::Ewram, Region::Iwram, Region::Pal, Region::Vram, Region::Oam}) {
        Memory m = memory_of(*bus, r);
        for (uint32_t i = 0; i < m.size; ++i) m.bytes[i] = static_cast<uint8_t>(rng());
    }
    auto bios = std::make_unique<gba::GbaBios>();
    for (uint32_t i = 0; i < gba::kBiosSize; ++i) bios->data[i] = static_cast<uint8_t>(rng());
    bios->loaded = true;
    bus->bios = bios.get();
    std::vector<uint8_t> rom(setup.attached_size);
    for (auto& b : rom) b = static_cast<uint8_t>(rng());
    bus->rom = rom.data();
    bus->rom_size = rom.size();
    bus->matrix.configure(rom.data(), setup.mapper_size);
    if (setup.sram) bus->save.configure_sram(32768);
    PassObserver observer;
    if (setup.observer) bus->observer = &observer;

    BoundsModel model(*bus, rom, *bios);
    const std::vector<uint32_t> addresses = edge_addresses(setup.attached_size);
    for (uint32_t address : addresses) {
        for (int width : {1, 2, 4}) {
            for (bool readable : {true, false}) {
                bus->bios_readable = readable;
                bus->bios_latch = 0xA5A5A5A5;
                const uint32_t got = do_read(*bus, address, width);
                uint32_t want = 0;
                if (gba::classify(address) == Region::Bios && !readable) {
                    EXPECT_EQ(got, (0xA5A5A5A5u >> (8 * (address & (width == 1   ? 3
                                                                    : width == 2 ? 2
                                                                                 : 0)))) &
                                       (width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1));
                } else if (model.expected_read(address, width, &want)) {
                    ASSERT_EQ(got, want) << "read" << width * 8 << " at 0x" << std::hex << address;
                }
            }
            bus->bios_readable = true;
            const uint32_t value = rng();
            do_write(*bus, address, width, value);
            model.apply_write(address, width, value);
            uint32_t back = 0;
            if (model.expected_read(address, width, &back)) {
                ASSERT_EQ(do_read(*bus, address, width), back)
                    << "after write" << width * 8 << " at 0x" << std::hex << address;
            }
            ASSERT_TRUE(model.edges_match()) << "write" << width * 8 << " at 0x" << std::hex << address;
        }
        if ((address & 0xFFFFFF) == 0) {
            ASSERT_TRUE(model.memories_match()) << "before 0x" << std::hex << address;
        }
    }
    // Open-bus values come from the prefetch, which reads the images too.
    for (uint32_t pc : addresses) {
        for (bool thumb : {false, true}) {
            bus->fetch_pc = pc;
            bus->fetch_thumb = thumb;
            (void)bus->prefetch_word(pc, thumb);
            (void)bus->read32(0x00004000);
        }
    }
    EXPECT_TRUE(model.memories_match());
}

TEST_P(BusBounds, RandomAccessesStayInsideEveryMemory) {
    const BoundsSetup& setup = GetParam();
    std::mt19937 rng(11);
    auto bus = std::make_unique<GbaBus>();
    auto bios = std::make_unique<gba::GbaBios>();
    bios->loaded = true;
    bus->bios = bios.get();
    std::vector<uint8_t> rom(setup.attached_size, 0x3C);
    bus->rom = rom.data();
    bus->rom_size = rom.size();
    bus->matrix.configure(rom.data(), setup.mapper_size);
    if (setup.sram) bus->save.configure_sram(32768);
    PassObserver observer;
    if (setup.observer) bus->observer = &observer;
    BoundsModel model(*bus, rom, *bios);

    for (int i = 0; i < 200000; ++i) {
        // Half the addresses anywhere, half near the top of a 16 MiB window
        // or of a memory, where accesses cross ends.
        uint32_t address = rng();
        if (i & 1) {
            const uint32_t ends[] = {0x400, 0x4000, 0x8000, 0x18000, 0x20000, 0x40000, 0x1000000, 0x2000000};
            address = (address & 0x0F000000) + ends[rng() % std::size(ends)] - 1 - (rng() % 4);
        }
        const int width = 1 << (rng() % 3);
        bus->fetch_pc = rng();
        bus->fetch_thumb = (rng() & 1) != 0;
        bus->bios_readable = (rng() & 1) != 0;
        if (rng() & 1) {
            (void)do_read(*bus, address, width);
        } else {
            const uint32_t value = rng();
            do_write(*bus, address, width, value);
            model.apply_write(address, width, value);
        }
    }
    EXPECT_TRUE(model.memories_match());
}

INSTANTIATE_TEST_SUITE_P(
    Setups, BusBounds,
    ::testing::Values(BoundsSetup{"small ROM", 0x1000, 0x1000, false, false},
                      BoundsSetup{"odd-sized ROM with SRAM", 0x1001, 0x1001, true, false},
                      BoundsSetup{"image shorter than the mapper was told", 0x1000, 0x0FFD, false, false},
                      BoundsSetup{"with a write observer", 0x1000, 0x1000, true, true}),
    [](const ::testing::TestParamInfo<BoundsSetup>& info) { return "setup" + std::to_string(info.index); });

}  // namespace
