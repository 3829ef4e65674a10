/*
 * Drives GbaBus through its public reads and writes and checks where each access lands, what it
 * returns and whether it counts as unmapped. An address is first classified into a region and
 * reduced to an offset; the tests then follow it to a memory, the I/O block, the ROM with its
 * GPIO, EEPROM and mapper windows, or the save chip. The fixture supplies a new bus per test with
 * patterned ROM and BIOS images. Most expectations are tables of addresses, with results worked
 * out from the pattern or from the address itself.
 */
#include "gba/bus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using gba::GbaBus;
using gba::Region;

// Owns the images that the bus refers to by raw pointer. Each test starts with a bus that has
// neither image; a test attaches what it needs.
class BusTest : public ::testing::Test {
protected:
    void SetUp() override { bus = std::make_unique<GbaBus>(); }
    // The read hooks and the environment variable belong to the process, not the bus. Left set,
    // they would change later tests, whose bus reads the variable as it is made.
    void TearDown() override {
        g_rom_read16_override = nullptr;
        g_rom_read32_override = nullptr;
        unsetenv("TARNWICK_LOG_UNMAPPED");
    }

    // A ROM whose byte i is distinct from its neighbours.
    void attach_rom(size_t size) {
        rom.assign(size, 0);
        // XORs the low three bytes of the index, so pages differ too: byte 0x08 is 0x08, while
        // byte 0x108 is 0x08 ^ 0x01 = 0x09.
        for (size_t i = 0; i < size; ++i) rom[i] = static_cast<uint8_t>(i ^ (i >> 8) ^ (i >> 16));
        // Taken after assign, which may move the buffer. Calling attach_rom again refreshes the
        // pointer, the size and the mapper together.
        bus->rom = rom.data();
        bus->rom_size = rom.size();
        bus->matrix.configure(rom.data(), rom.size());
    }
    // Little-endian and without a bounds check: offset + 1 must lie inside the image, and offset +
    // 3 for rom32. With this pattern rom32(0x10) is 0x13121110.
    uint32_t rom16(uint32_t offset) const { return rom[offset] | (rom[offset + 1] << 8); }
    uint32_t rom32(uint32_t offset) const { return rom16(offset) | (rom16(offset + 2) << 16); }

    void attach_bios() {
        // The cast keeps the low 8 bits, so byte 0x10 is 0x80 + 0x30 = 0xB0 and the values wrap
        // past 0xFF.
        for (uint32_t i = 0; i < gba::kBiosSize; ++i) bios.data[i] = static_cast<uint8_t>(0x80 + i * 3);
        bios.loaded = true;
        bus->bios = &bios;
    }
    uint32_t bios32(uint32_t a) const { return bios.read32(a); }

    std::unique_ptr<GbaBus> bus;
    std::vector<uint8_t> rom;
    gba::GbaBios bios;
};

// Checks classification and offset reduction without a bus. Each region keeps as many address bits
// as its window needs: 0x02040001 wraps at 256 KiB to 1, 0x0A000010 keeps 25 bits and gives 0x10,
// and 0x06018000 stays 0x18000 because VRAM wraps at 128 KiB, not at its 96 KiB.
TEST(Region, ClassifyAndOffsets) {
    struct Case {
        uint32_t address;
        Region region;
        const char* name;
        uint32_t offset;
    };
    const Case cases[] = {
        {0x00000000, Region::Bios, "BIOS", 0x0},       {0x00003FFF, Region::Bios, "BIOS", 0x3FFF},
        {0x00004000, Region::OpenBus, "OPENBUS", 0},   {0x01FFFFFF, Region::OpenBus, "OPENBUS", 0},
        {0x02000000, Region::Ewram, "EWRAM", 0},       {0x02040001, Region::Ewram, "EWRAM", 1},
        {0x02FFFFFF, Region::Ewram, "EWRAM", 0x3FFFF}, {0x03008004, Region::Iwram, "IWRAM", 4},
        {0x03FFFFFF, Region::Iwram, "IWRAM", 0x7FFF},  {0x04000400, Region::Io, "IO", 0x400},
        {0x04FFFFFF, Region::Io, "IO", 0xFFFFFF},      {0x05000401, Region::Pal, "PAL", 1},
        {0x06020002, Region::Vram, "VRAM", 2},         {0x06018000, Region::Vram, "VRAM", 0x18000},
        {0x07FFFFFF, Region::Oam, "OAM", 0x3FF},       {0x08000000, Region::Rom, "ROM", 0},
        {0x0A000010, Region::Rom, "ROM", 0x10},        {0x0DFFFFFF, Region::Rom, "ROM", 0x1FFFFFF},
        {0x0E000000, Region::Save, "SAVE", 0},         {0x0FFFFFFF, Region::Save, "SAVE", 0x1FFFFFF},
        {0x10000000, Region::OpenBus, "OPENBUS", 0},   {0xFFFFFFFF, Region::OpenBus, "OPENBUS", 0},
    };
    for (const Case& c : cases) {
        const Region r = gba::classify(c.address);
        EXPECT_EQ(r, c.region) << std::hex << c.address;
        EXPECT_STREQ(gba::region_name(r), c.name) << std::hex << c.address;
        EXPECT_EQ(gba::resolve_offset(c.address, r), c.offset) << std::hex << c.address;
    }
    EXPECT_STREQ(gba::region_name(Region::Unknown), "UNKNOWN");
    EXPECT_EQ(gba::resolve_offset(0x02000010, Region::Unknown), 0u);
    // A value outside the enumerators still gets a printable name instead of a null pointer.
    EXPECT_STREQ(gba::region_name(static_cast<Region>(11)), "??");
    // Pins the numeric value, which would shift if an enumerator were inserted before it.
    EXPECT_EQ(static_cast<int>(Region::OpenBus), 9);
}

// The observer, BIOS and ROM pointers start null, and the I/O block is already wired to the audio
// member of the same bus.
TEST_F(BusTest, ConstructedState) {
    EXPECT_EQ(bus->bios, nullptr);
    EXPECT_EQ(bus->rom, nullptr);
    EXPECT_TRUE(bus->bios_readable);
    EXPECT_EQ(bus->unmapped_count, 0u);
    EXPECT_EQ(bus->observer, nullptr);
    EXPECT_EQ(bus->io.audio, &bus->audio);
}

// Writes through one alias and reads through the other, looking at the backing array in between,
// so a shared mistake in reading and writing cannot cancel out. For VRAM top, 0x06FF7FFC keeps its
// low 17 bits and reaches 0x17FFC.
TEST_F(BusTest, MemoriesMirrorThroughTheirWindows) {
    struct Case {
        const char* what;
        uint32_t base;
        uint32_t mirror;  // same cell as base
        uint8_t* mem;
        uint32_t offset;
    };
    const Case cases[] = {
        {"EWRAM", 0x02000100, 0x02040100, bus->ewram, 0x100},
        {"EWRAM top", 0x0203FFFC, 0x02FFFFFC, bus->ewram, 0x3FFFC},
        {"IWRAM", 0x03000200, 0x03008200, bus->iwram, 0x200},
        {"IWRAM top", 0x03007FFC, 0x03FFFFFC, bus->iwram, 0x7FFC},
        {"palette", 0x05000010, 0x05000410, bus->palette, 0x10},
        {"palette top", 0x050003FC, 0x05FFFFFC, bus->palette, 0x3FC},
        {"VRAM", 0x06000040, 0x06020040, bus->vram, 0x40},
        {"VRAM top", 0x06017FFC, 0x06FF7FFC, bus->vram, 0x17FFC},
        {"OAM", 0x07000008, 0x07000408, bus->oam, 0x8},
        {"OAM top", 0x070003FC, 0x07FFFFFC, bus->oam, 0x3FC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bus->write32(c.mirror, 0xA1B2C3D4);
        EXPECT_EQ(c.mem[c.offset], 0xD4);
        EXPECT_EQ(c.mem[c.offset + 3], 0xA1);
        EXPECT_EQ(bus->read32(c.base), 0xA1B2C3D4u);
        EXPECT_EQ(bus->read16(c.base + 2), 0xA1B2u);
        EXPECT_EQ(bus->read8(c.base + 1), 0xC3u);
        // Only the low half changes: 0xA1B2C3D4 becomes 0xA1B21234 when read back through the
        // mirror.
        bus->write16(c.base, 0x1234);
        EXPECT_EQ(bus->read32(c.mirror), 0xA1B21234u);
    }
    EXPECT_EQ(bus->unmapped_count, 0u);
}

TEST_F(BusTest, ByteWritesStoreExactlyOneByte) {
    // The console copies a byte store into both halves of a palette or VRAM
    // halfword and drops it for OAM; this machine stores exactly the byte.
    struct Case {
        uint32_t address;
        uint8_t* mem;
        uint32_t offset;
    };
    const Case cases[] = {{0x02000001, bus->ewram, 1},   {0x03000001, bus->iwram, 1},
                          {0x05000001, bus->palette, 1}, {0x06000001, bus->vram, 1},
                          {0x07000001, bus->oam, 1},     {0x06017FFF, bus->vram, 0x17FFF}};
    for (const Case& c : cases) {
        // Offset 0x17FFF is the last byte of VRAM, so that row has no upper neighbour to look at.
        const bool has_next = c.offset + 1 < gba::kVramSize;
        // Both neighbours get a value other than 0xAB, so a store that spills into either side
        // shows up.
        c.mem[c.offset - 1] = 0x11;
        c.mem[c.offset] = 0x11;
        if (has_next) c.mem[c.offset + 1] = 0x11;
        bus->write8(c.address, 0xAB);
        EXPECT_EQ(c.mem[c.offset - 1], 0x11) << std::hex << c.address;
        EXPECT_EQ(c.mem[c.offset], 0xAB) << std::hex << c.address;
        if (has_next) {
            EXPECT_EQ(c.mem[c.offset + 1], 0x11) << std::hex << c.address;
        }
    }
}

// Offsets 0x18000 to 0x1FFFF have no memory behind them: reads give 0 and writes vanish. The
// marker at 0x10000 sits where a mirrored store to 0x18000 would land.
TEST_F(BusTest, UpperVramIsHiddenNotMirrored) {
    bus->write16(0x06010000, 0x5555);
    bus->write16(0x06018000, 0xBEEF);
    EXPECT_EQ(bus->read16(0x06018000), 0u) << "0x18000 does not mirror 0x10000";
    EXPECT_EQ(bus->read8(0x0601FFFF), 0u);
    EXPECT_EQ(bus->read16(0x06010000), 0x5555u);
    bus->write16(0x06017FFE, 0xCAFE);
    EXPECT_EQ(bus->vram[0x17FFE], 0xFE);
    EXPECT_EQ(bus->vram[0x17FFF], 0xCA);
    EXPECT_EQ(bus->read16(0x06017FFE), 0xCAFEu);
    // A word that would run into the hidden part reads 0 and is not stored.
    EXPECT_EQ(bus->read32(0x06017FFE), 0u);
    // The word covers 0x17FFE to 0x18001. It is refused as a whole, so the two bytes that do exist
    // keep 0xCAFE.
    bus->write32(0x06017FFE, 0x12345678);
    EXPECT_EQ(bus->read16(0x06017FFE), 0xCAFEu);
    EXPECT_EQ(bus->unmapped_count, 0u) << "hidden VRAM is not unmapped";
}

TEST_F(BusTest, IoAccessesReachTheIoBlockAtTheirOffset) {
    bus->write16(0x04000008, 0x1234);  // BG0CNT, an ordinary read/write register
    EXPECT_EQ(bus->io.regs[8], 0x34);
    EXPECT_EQ(bus->read16(0x04000008), 0x1234u);
    EXPECT_EQ(bus->read8(0x04000009), 0x12u);
    // One word fills two registers, 0x9ABC at offset 8 and 0x5678 at offset 0xA. The byte store
    // below then replaces only the 0x78, giving 0x56119ABC.
    bus->write32(0x04000008, 0x56789ABC);
    EXPECT_EQ(bus->read16(0x0400000A), 0x5678u);
    bus->write8(0x0400000A, 0x11);
    EXPECT_EQ(bus->read32(0x04000008), 0x56119ABCu);
    EXPECT_EQ(bus->unmapped_count, 0u) << "the I/O block does its own reporting";
}

// Takes the BIOS through three states: image readable, image protected, and no image. The latch
// differs from the image, so the source of each value can be told apart.
TEST_F(BusTest, BiosReadableAndProtected) {
    attach_bios();
    bus->bios_latch = 0x11223344;

    bus->bios_readable = true;
    EXPECT_EQ(bus->read32(0x10), bios32(0x10));
    EXPECT_EQ(bus->bios_last_read, bios32(0x10));
    EXPECT_EQ(bus->read16(0x12), bios32(0x10) >> 16);
    EXPECT_EQ(bus->read8(0x3FFF), bios.data[0x3FFF]);
    EXPECT_EQ(bus->bios_last_read, bios32(0x10)) << "only word reads update the last read";

    // Executing outside the BIOS: reads return the last word it prefetched.
    bus->bios_readable = false;
    bus->fetch_pc = 0x08000100;
    struct Case {
        int width;
        uint32_t addr;
        uint32_t want;
    };
    // The low address bits pick the lane of the latch 0x11223344. A halfword at 0x12 takes the
    // upper half, 0x1122; a byte at 0x13 takes lane 3, 0x11; a byte at 0x3FFE takes lane 2, 0x22.
    const Case cases[] = {{4, 0x10, 0x11223344}, {4, 0x3FFC, 0x11223344}, {2, 0x12, 0x1122},
                          {2, 0x10, 0x3344},     {1, 0x13, 0x11},         {1, 0x11, 0x33},
                          {1, 0x3FFE, 0x22}};
    for (const Case& c : cases) {
        const uint32_t got = c.width == 1   ? bus->read8(c.addr)
                             : c.width == 2 ? bus->read16(c.addr)
                                            : bus->read32(c.addr);
        EXPECT_EQ(got, c.want) << "width " << c.width << " at " << std::hex << c.addr;
    }
    // Protected reads return the latch but leave the record of the last image word as it was.
    EXPECT_EQ(bus->bios_last_read, bios32(0x10));

    // Without an image attached the BIOS reads as the latch even when readable.
    bus->bios = nullptr;
    bus->bios_readable = true;
    EXPECT_EQ(bus->read32(0), 0x11223344u);
    EXPECT_EQ(bus->unmapped_count, 0u) << "protected BIOS reads are not unmapped";

    // Writes to the BIOS go nowhere and are not reported.
    bus->bios = &bios;
    bus->write32(0x0, 0);
    bus->write8(0x10, 0);
    EXPECT_EQ(bus->read32(0x10), bios32(0x10));
    EXPECT_EQ(bus->unmapped_count, 0u);
}

// The prefetch runs ahead of pc: 8 bytes on for ARM, 4 for Thumb, where the halfword found is
// repeated in both halves by multiplying by 0x10001. At 0x08000200 in Thumb that is rom16(0x204) =
// 0x0706, giving 0x07060706.
TEST_F(BusTest, PrefetchWord) {
    attach_bios();
    attach_rom(0x1000);
    struct Case {
        uint32_t pc;
        bool thumb;
        uint32_t want;
    };
    // The image is 0x1000 bytes. ARM code at 0x08000FF4 still sees the last word, at 0xFFC, while
    // 0x08000FF8 points at 0x1000 and gives 0, not the address-line pattern that a data read would
    // give there.
    const Case cases[] = {
        {0x00000100, false, bios32(0x108)},
        {0x00003FF4, false, bios32(0x3FFC)},
        {0x00003FF8, false, 0},          // pc + 8 is past the BIOS and not in ROM
        {0xFFFFFFF8, false, bios32(0)},  // wraps round to address 0
        {0x00000100, true, (bios32(0x104) & 0xFFFF) * 0x10001},
        {0x08000100, false, rom32(0x108)},
        {0x0A000100, false, rom32(0x108)},
        {0x0DFFFFF0, false, 0},  // outside the image
        {0x08000FF8, false, 0},  // pc + 8 is one past the image
        {0x08000FF4, false, rom32(0xFFC)},
        {0x08000200, true, rom16(0x204) * 0x10001},
        {0x08000FFC, true, 0},
        {0x02000000, false, 0},  // code in RAM sees nothing
        {0x03000000, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bus->prefetch_word(c.pc, c.thumb), c.want)
            << std::hex << c.pc << (c.thumb ? " thumb" : " arm");
    }
    bus->bios = nullptr;
    EXPECT_EQ(bus->prefetch_word(0x100, false), 0u);
    // The read hooks are never consulted on a prefetch.
    g_rom_read32_override = [](uint32_t, uint32_t, uint32_t* out) {
        *out = 0xDEADBEEF;
        return 1;
    };
    // The hook returns 1, so consulting it would have produced 0xDEADBEEF.
    EXPECT_EQ(bus->prefetch_word(0x08000100, false), rom32(0x108));
}

// Reads from unmapped addresses take their value from prefetch_word for fetch_pc and fetch_thumb,
// so both must be set before the read.
TEST_F(BusTest, OpenBusReadsTheFetchedInstruction) {
    attach_rom(0x1000);
    bus->fetch_pc = 0x08000200;
    bus->fetch_thumb = true;
    const uint32_t h = rom16(0x204);
    EXPECT_EQ(bus->read32(0x01000000), h * 0x10001);
    EXPECT_EQ(bus->unmapped_count, 1u);

    bus->fetch_pc = 0x08000100;
    bus->fetch_thumb = false;
    // The pattern makes this 0x0A0B0809, with four different bytes, so each lane can be
    // recognised.
    const uint32_t w = rom32(0x108);
    struct Case {
        int width;
        uint32_t addr;
        uint32_t want;
    };
    // Narrow reads pick a lane by the low address bits, as with the latch: a halfword at
    // 0x00004002 gives 0x0A0B and a byte at 0x1FFFFFF1 gives 0x08.
    const Case cases[] = {{4, 0x00004000, w},       {4, 0x10000000, w},
                          {2, 0x00004002, w >> 16}, {2, 0xF0000000, w & 0xFFFF},
                          {1, 0x00004003, w >> 24}, {1, 0x1FFFFFF1, (w >> 8) & 0xFF}};
    for (const Case& c : cases) {
        const uint32_t got = c.width == 1   ? bus->read8(c.addr)
                             : c.width == 2 ? bus->read16(c.addr)
                                            : bus->read32(c.addr);
        EXPECT_EQ(got, c.want) << "width " << c.width << " at " << std::hex << c.addr;
    }
    // One read in Thumb state and the six in the table, each counted once whatever its width.
    EXPECT_EQ(bus->unmapped_count, 7u);

    bus->fetch_pc = 0x03000010;
    EXPECT_EQ(bus->read32(0x00004000), 0u) << "code in RAM sees 0";
}

// Inside the image the three ROM windows show the same bytes. Past it, a halfword reads as its own
// offset divided by two, cut to 16 bits.
TEST_F(BusTest, RomReadsMirrorsAndAddressLinePattern) {
    attach_rom(0x400);
    for (uint32_t base : {0x08000000u, 0x0A000000u, 0x0C000000u}) {
        EXPECT_EQ(bus->read32(base + 0x10), rom32(0x10)) << std::hex << base;
        EXPECT_EQ(bus->read16(base + 0x3FE), rom16(0x3FE)) << std::hex << base;
        EXPECT_EQ(bus->read8(base + 0x3FF), rom[0x3FF]) << std::hex << base;
    }
    struct Case {
        int width;
        uint32_t addr;
        uint32_t want;
    };
    // Offset 0x400 gives 0x0200, and a word adds the next halfword: 0x02010200. The word at 0x3FE
    // starts inside the image but does not fit, so all of it comes from the pattern: 0x1FF, then
    // 0x200. Offset 0x1000201 is odd, so the byte is the high half of 0x0100.
    const Case cases[] = {
        {2, 0x08000400, 0x0200},     {1, 0x08000400, 0x00},       {1, 0x08000401, 0x02},
        {4, 0x08000400, 0x02010200}, {4, 0x080003FE, 0x020001FF}, {2, 0x09FFFFFE, 0xFFFF},
        {4, 0x09FFFFFC, 0xFFFFFFFE}, {1, 0x0D000201, 0x01},
    };
    for (const Case& c : cases) {
        const uint32_t got = c.width == 1   ? bus->read8(c.addr)
                             : c.width == 2 ? bus->read16(c.addr)
                                            : bus->read32(c.addr);
        EXPECT_EQ(got, c.want) << "width " << c.width << " at " << std::hex << c.addr;
    }
    EXPECT_EQ(bus->unmapped_count, 0u) << "reads past the image are not unmapped";
}

// With no image attached even the start of the ROM follows the pattern. Offset 0x100 gives 0x0080,
// and the word adds 0x0081 above it.
TEST_F(BusTest, RomWithoutImageReadsAddressLines) {
    EXPECT_EQ(bus->read8(0x08000201), 0x01u);
    EXPECT_EQ(bus->read8(0x08000200), 0x00u);
    EXPECT_EQ(bus->read32(0x08000100), 0x00810080u);
    EXPECT_EQ(bus->read16(0x08000100), 0x0080u);
}

// The smaller of the two sizes decides. Offset 0x200 is past the attached bytes and reads 0x200 /
// 2 = 0x0100, although the buffer here really is longer.
TEST_F(BusTest, RomImageSmallerThanTheMapperWasToldIsNotOverread) {
    attach_rom(0x400);
    bus->rom_size = 0x200;  // the mapper still believes 0x400
    EXPECT_EQ(bus->read16(0x08000200), 0x0100u);
    EXPECT_EQ(bus->read16(0x080001FE), rom16(0x1FE));
}

// A hook receives the full address and the value the ROM gave. A non-zero result makes the bus
// return *out; zero keeps the ROM value.
TEST_F(BusTest, RomReadHooksReplaceHalfwordAndWordReads) {
    attach_rom(0x400);
    // Static because a lambda can only become a plain function pointer when it captures nothing,
    // and such a lambda can still reach statics.
    static uint32_t s_seen_address, s_seen_value;
    g_rom_read16_override = [](uint32_t address, uint16_t value, uint16_t* out) {
        s_seen_address = address;
        s_seen_value = value;
        if (address != 0x08000010) return 0;
        *out = 0x7777;
        return 1;
    };
    g_rom_read32_override = [](uint32_t address, uint32_t value, uint32_t* out) {
        *out = value ^ 0xFFFFFFFF;
        return 1;
    };
    EXPECT_EQ(bus->read16(0x08000010), 0x7777u);
    EXPECT_EQ(s_seen_address, 0x08000010u);
    EXPECT_EQ(s_seen_value, rom16(0x10));
    EXPECT_EQ(bus->read16(0x08000012), rom16(0x12)) << "a zero result keeps the ROM value";
    EXPECT_EQ(bus->read32(0x08000020), rom32(0x20) ^ 0xFFFFFFFF);
    EXPECT_EQ(bus->read8(0x08000010), rom[0x10]) << "byte reads never consult the hooks";
    // The word hook inverts whatever it is given, so getting the plain pattern back shows that it
    // was not called.
    EXPECT_EQ(bus->read32(0x08000400), 0x02010200u) << "nor do reads past the image";
}

// Records each pin value delivered to it and returns -1 for every pin, and the port then reads
// back what the test wrote.
class TestGpioDevice : public gba::GpioDevice {
public:
    bool gpio_active() const override { return true; }
    void gpio_write(uint8_t pins) override { writes.push_back(pins); }
    int gpio_drive(uint8_t pin) const override { return -1; }
    std::vector<uint8_t> writes;
};

// The port occupies 0xC4 (data), 0xC6 (direction) and 0xC8 (control) of the ROM. An attached
// active device claims writes there; reads also need the control bit, otherwise they fall through
// to the ROM bytes.
TEST_F(BusTest, GpioWindowWhenThePortIsActive) {
    attach_rom(0x400);
    TestGpioDevice device;

    // No device: the port's addresses are ordinary ROM and writes are unmapped.
    bus->write16(0x080000C8, 1);
    EXPECT_EQ(bus->unmapped_count, 1u);
    EXPECT_EQ(bus->read16(0x080000C4), rom16(0xC4));

    bus->gpio.attach(&device);
    bus->write16(0x080000C8, 1);  // control: registers readable
    EXPECT_TRUE(bus->gpio.readable);
    bus->write8(0x0A0000C6, 0x0F);         // direction, through a mirror
    bus->write32(0x0C0000C4, 0xFFFF0005);  // only the data register is reached
    // Of the three stores only the one to the data register reaches the device; control and
    // direction stay inside the port.
    ASSERT_EQ(device.writes.size(), 1u);
    EXPECT_EQ(device.writes[0], 0x05);
    EXPECT_EQ(bus->gpio.direction, 0x0F) << "the upper halfword of a word store is dropped";
    // Still the one from before the device was attached: writes that the port takes are not
    // unmapped.
    EXPECT_EQ(bus->unmapped_count, 1u);

    EXPECT_EQ(bus->read8(0x080000C4), 0x05u);
    EXPECT_EQ(bus->read16(0x080000C6), 0x000Fu);
    EXPECT_EQ(bus->read16(0x080000C8), 0x0001u);
    EXPECT_EQ(bus->read8(0x080000C9), 0x00u);
    // Word reads join two registers, direction 0x000F above data 0x0005, unlike word stores, which
    // reach only the first.
    EXPECT_EQ(bus->read32(0x080000C4), 0x000F0005u);
    EXPECT_EQ(bus->read32(0x080000C8), rom32(0xC8)) << "a word at 0xC8 runs past the port";
    EXPECT_EQ(bus->read16(0x080000C2), rom16(0xC2));
    EXPECT_EQ(bus->read8(0x080000CA), rom[0xCA]);

    bus->write16(0x080000C8, 0);  // registers write-only again
    EXPECT_EQ(bus->read16(0x080000C4), rom16(0xC4));
}

// Configuring an EEPROM changes what 0x0Dxxxxxx means. Before, offset 0x1000100 reads as the
// pattern, 0x800080 cut to 0x0080, and a write there is unmapped.
TEST_F(BusTest, EepromTakesTheTopRomWindow) {
    attach_rom(0x400);
    EXPECT_EQ(bus->read16(0x0D000100), 0x0080u) << "no EEPROM: address lines";
    bus->write16(0x0D000000, 1);
    EXPECT_EQ(bus->unmapped_count, 1u);

    bus->save.configure_eeprom(8192);
    // The bound accepts either value of the single bit, so the test does not depend on the chip's
    // current state.
    EXPECT_LE(bus->read16(0x0D000100), 1u);
    EXPECT_LE(bus->read32(0x0DFFFF00), 1u);
    EXPECT_EQ(bus->read16(0x0C000100), rom16(0x100)) << "only addresses 0x0Dxxxxxx reach the EEPROM";
    bus->write16(0x0D000000, 1);
    EXPECT_EQ(bus->unmapped_count, 1u) << "EEPROM bits are not unmapped";
}

// The chip gives one byte per access. Wide reads repeat that byte in every lane, and a wide store
// keeps only its low byte at the address used: 0x78 goes to 0x20, while 0x21 stays 0xFF.
TEST_F(BusTest, SaveRegionSram) {
    bus->save.configure_sram(32768);
    bus->write8(0x0E000010, 0x5A);
    EXPECT_EQ(bus->read8(0x0E000010), 0x5Au);
    EXPECT_EQ(bus->read16(0x0E000010), 0x5A5Au);
    EXPECT_EQ(bus->read32(0x0E000010), 0x5A5A5A5Au);
    bus->write32(0x0E000020, 0x12345678);
    EXPECT_EQ(bus->read8(0x0E000020), 0x78u);
    EXPECT_EQ(bus->read8(0x0E000021), 0xFFu) << "one byte per access of any width";
    EXPECT_EQ(bus->unmapped_count, 0u);
}

TEST_F(BusTest, SaveRegionFlashIdentification) {
    bus->save.configure_flash(65536);
    // The usual flash unlock: 0xAA, then 0x55, then the command, where 0x90 selects
    // identification. The three stores must come in this order and at these addresses before reads
    // give ID bytes instead of stored data.
    bus->write8(0x0E005555, 0xAA);
    bus->write8(0x0E002AAA, 0x55);
    bus->write8(0x0E005555, 0x90);
    EXPECT_EQ(bus->read8(0x0E000000), 0xC2u);
    EXPECT_EQ(bus->read8(0x0E000001), 0x1Cu);
    EXPECT_EQ(bus->read16(0x0E000000), 0xC2C2u);
}

TEST_F(BusTest, SaveRegionWithoutChipIsUnmapped) {
    // Nothing drives the data lines: every lane reads 0xFF.
    EXPECT_EQ(bus->read32(0x0E000000), 0xFFFFFFFFu);
    EXPECT_EQ(bus->read16(0x0E000002), 0xFFFFu);
    EXPECT_EQ(bus->read8(0x0FFFFFFF), 0xFFu);
    bus->write8(0x0E000000, 1);
    EXPECT_EQ(bus->read8(0x0E000000), 0xFFu) << "the write went nowhere";
    // Three reads, the write and the read after it, one each, regardless of width.
    EXPECT_EQ(bus->unmapped_count, 5u);
}

// Remaps a piece of the image through the registers at 0x08800100 and up, then reads it back
// through the ordinary ROM window.
TEST_F(BusTest, MapperRegistersWhenActive) {
    // Only images over 32 MiB whose game code starts with 'M' switch the
    // mapper on.
    attach_rom(0x2000000 + 0x1000);
    rom[0xAC] = 'M';
    // Unlike the pattern's own bytes here (0x50) and at 0x1C00 (0x1C), so reading 0x42 at
    // 0x08001C00 proves that the mapping took effect.
    rom[0x500000] = 0x42;
    // Repeats the configuration done in attach_rom, which ran before the game code was in place
    // and so left the mapper off.
    bus->matrix.configure(rom.data(), rom.size());
    ASSERT_TRUE(bus->matrix.active);
    // The command register at 0x08800100 is stored last, because the command uses the values
    // already in the other three.
    bus->write32(0x0880010C, 2);
    bus->write32(0x08800108, 0x1C00);
    bus->write32(0x08800104, 0x500000);
    bus->write32(0x08800100, 0x11);
    EXPECT_EQ(bus->matrix.commands, 1u);
    EXPECT_EQ(bus->read8(0x08001C00), 0x42u);
    EXPECT_EQ(bus->unmapped_count, 0u);
    // Halfword stores are accepted as well as words; only the byte store below is turned away.
    bus->write16(0x0880010C, 0);
    EXPECT_EQ(bus->unmapped_count, 0u);
    bus->write8(0x08800100, 0x11);
    EXPECT_EQ(bus->unmapped_count, 1u) << "byte stores to the mapper are unmapped";
    EXPECT_EQ(bus->matrix.commands, 1u);
}

// A small image leaves the mapper off, so its register addresses act as plain ROM: the store
// changes nothing and is counted.
TEST_F(BusTest, MapperRegistersWhenInactiveAreUnmapped) {
    attach_rom(0x1000);
    bus->write32(0x08800100, 0x11);
    EXPECT_EQ(bus->matrix.command, 0u);
    EXPECT_EQ(bus->unmapped_count, 1u);
}

TEST_F(BusTest, FixedWaitStates) {
    struct Case {
        uint32_t address;
        uint32_t width;
        bool sequential;
        uint32_t cycles;
    };
    // Word accesses on 16-bit memories cost two halfwords: EWRAM 3 + 3 = 6, ROM 5 + 3 = 8, or 3 +
    // 3 = 6 when sequential. The top four address bits are ignored, so 0x12000000 costs the same
    // as 0x02000000. Widths 0 and 3 are charged like a halfword.
    const Case cases[] = {
        {0x00000000, 4, false, 1}, {0x00000000, 2, false, 1}, {0x02000000, 1, false, 3},
        {0x02000000, 2, true, 3},  {0x02000000, 4, false, 6}, {0x02000000, 4, true, 6},
        {0x03000000, 4, false, 1}, {0x04000000, 4, false, 1}, {0x05000000, 2, false, 1},
        {0x05000000, 4, false, 2}, {0x06000000, 1, false, 1}, {0x06000000, 4, true, 2},
        {0x07000000, 4, false, 1}, {0x08000000, 2, false, 5}, {0x08000000, 2, true, 3},
        {0x08000000, 4, false, 8}, {0x08000000, 4, true, 6},  {0x0A000000, 1, false, 5},
        {0x0DFFFFFF, 4, true, 6},  {0x0E000000, 1, false, 5}, {0x0E000000, 4, true, 5},
        {0x0F000000, 4, false, 1}, {0x01000000, 4, false, 1}, {0x12000000, 4, false, 6},
        {0xF8000000, 2, false, 5}, {0x02000000, 3, false, 3}, {0x08000000, 0, true, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bus->access_cycles(c.address, c.width, c.sequential), c.cycles)
            << std::hex << c.address << " width " << c.width << (c.sequential ? " S" : " N");
    }
}

// The arguments of one on_bus_write call, in the same order, so that push_back and the expected
// table can use brace lists.
struct WriteRecord {
    uint8_t space;
    uint32_t offset;
    uint32_t address;
    uint8_t width;
    uint32_t old_value;
    uint32_t new_value;
};

// Logs each call before answering. The answer is what veto holds at that moment: true makes the
// bus drop the write, false lets it go on.
class RecordingObserver : public gba::BusWriteObserver {
public:
    bool on_bus_write(uint8_t space, uint32_t offset, uint32_t address, uint8_t width, uint32_t old_value,
                      uint32_t new_value) override {
        writes.push_back({space, offset, address, width, old_value, new_value});
        return veto;
    }
    void on_bus_read(uint32_t address) override { reads.push_back(address); }
    bool veto = false;
    std::vector<WriteRecord> writes;
    std::vector<uint32_t> reads;
};

// Spaces 0 to 4 are EWRAM, IWRAM, palette, VRAM and OAM, each with its reduced offset. The I/O,
// BIOS and unmapped writes here all arrive as space 5 with an old value of 0.
TEST_F(BusTest, ObserverSeesEveryWriteWithOldValue) {
    RecordingObserver obs;
    bus->observer = &obs;
    // Little-endian, so the old word reported for this cell is 0x11223344; the VRAM pair below
    // reads as 0xBBAA.
    bus->ewram[0x10] = 0x44, bus->ewram[0x11] = 0x33, bus->ewram[0x12] = 0x22, bus->ewram[0x13] = 0x11;
    bus->vram[0x17FFE] = 0xAA, bus->vram[0x17FFF] = 0xBB;
    bus->oam[0x3FF] = 0x99;

    bus->write32(0x02040010, 0xCAFEF00D);
    bus->write16(0x03000002, 0x1234);
    bus->write8(0x05000001, 0xAB);
    bus->write16(0x06017FFE, 0x5678);
    bus->write32(0x06017FFE, 0x9ABCDEF0);  // runs past 96 KiB: old value 0
    bus->write16(0x06018000, 1);
    bus->write8(0x070007FF, 7);
    bus->write16(0x04000000, 0x80);
    bus->write32(0x10000000, 5);
    bus->write8(0x00000000, 1);

    const WriteRecord want[] = {
        {0, 0x10, 0x02040010, 4, 0x11223344, 0xCAFEF00D},
        {1, 0x2, 0x03000002, 2, 0, 0x1234},
        {2, 0x1, 0x05000001, 1, 0, 0xAB},
        {3, 0x17FFE, 0x06017FFE, 2, 0xBBAA, 0x5678},
        {3, 0x17FFE, 0x06017FFE, 4, 0, 0x9ABCDEF0},
        {3, 0x18000, 0x06018000, 2, 0, 1},
        {4, 0x3FF, 0x070007FF, 1, 0x99, 7},
        {5, 0x0, 0x04000000, 2, 0, 0x80},
        {5, 0x0, 0x10000000, 4, 0, 5},
        {5, 0x0, 0x00000000, 1, 0, 1},
    };
    // Stops the test here on a mismatch, because the loop indexes both lists up to the expected
    // length.
    ASSERT_EQ(obs.writes.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(obs.writes[i].space, want[i].space);
        EXPECT_EQ(obs.writes[i].offset, want[i].offset);
        EXPECT_EQ(obs.writes[i].address, want[i].address);
        EXPECT_EQ(obs.writes[i].width, want[i].width);
        EXPECT_EQ(obs.writes[i].old_value, want[i].old_value);
        EXPECT_EQ(obs.writes[i].new_value, want[i].new_value);
    }
    // Passing writes take effect.
    EXPECT_EQ(bus->read32(0x02000010), 0xCAFEF00Du);
    EXPECT_EQ(bus->read16(0x06017FFE), 0x5678u);
    // Only the write to 0x10000000 counts; the observer hears of the hidden VRAM and BIOS writes
    // too, but they are dropped without a report.
    EXPECT_EQ(bus->unmapped_count, 1u);

    // Only I/O reads are announced, with the full address.
    bus->read16(0x04000006);
    bus->read32(0x02000000);
    bus->read8(0x04FFFFFF);
    EXPECT_EQ(obs.reads, (std::vector<uint32_t>{0x04000006, 0x04FFFFFF}));
}

// Switches on the mapper, the GPIO port and the SRAM first, so that every address below has a
// working target that a leaked write would change.
TEST_F(BusTest, VetoedWritesChangeNothing) {
    attach_rom(0x2000000 + 0x1000);
    rom[0xAC] = 'M';
    bus->matrix.configure(rom.data(), rom.size());
    TestGpioDevice device;
    bus->gpio.attach(&device);
    bus->save.configure_sram(32768);

    const std::vector<uint8_t> sram_before = bus->save.sram_bytes();
    // Compared with a copy, not with zero, so the check holds whatever values the registers start
    // with.
    uint8_t io_before[sizeof bus->io.regs];
    std::memcpy(io_before, bus->io.regs, sizeof io_before);
    const auto matrix_before = bus->matrix;

    RecordingObserver obs;
    obs.veto = true;
    // Attached only after the set-up is done and the earlier state is copied.
    bus->observer = &obs;
    const uint32_t addresses[] = {0x02000000, 0x03000000, 0x04000000, 0x04000208, 0x05000000,
                                  0x06000000, 0x07000000, 0x080000C4, 0x080000C8, 0x08800100,
                                  0x08800104, 0x0D000000, 0x0E000000, 0x10000000, 0x00004000};
    for (uint32_t a : addresses) {
        bus->write8(a, 0xFF);
        bus->write16(a, 0xFFFF);
        bus->write32(a, 0xFFFFFFFF);
    }
    // One call for each width at each address: 3 * 15 = 45.
    EXPECT_EQ(obs.writes.size(), 3 * std::size(addresses));
    for (const auto* mem : {bus->ewram, bus->iwram, bus->palette, bus->vram, bus->oam}) {
        const size_t size = mem == bus->ewram   ? sizeof bus->ewram
                            : mem == bus->iwram ? sizeof bus->iwram
                            : mem == bus->vram  ? sizeof bus->vram
                                                : 1024;
        // These memories have not been written since the bus was made, and each attempted store
        // has all bits set, so a single leaked byte would show.
        for (size_t i = 0; i < size; ++i) ASSERT_EQ(mem[i], 0) << i;
    }
    EXPECT_EQ(std::memcmp(io_before, bus->io.regs, sizeof io_before), 0);
    EXPECT_EQ(bus->save.sram_bytes(), sram_before);
    EXPECT_TRUE(device.writes.empty());
    EXPECT_FALSE(bus->gpio.readable);
    EXPECT_EQ(bus->matrix.command, matrix_before.command);
    EXPECT_EQ(bus->matrix.physical, matrix_before.physical);
    EXPECT_EQ(bus->unmapped_count, 0u) << "a vetoed write is not reported";
}

// Separates accesses that merely have no effect from those reported as unmapped. The cases run in
// order on one bus, so each is judged by how much the counter grew.
TEST_F(BusTest, UnmappedAccessesAreCountedExactly) {
    attach_rom(0x400);
    attach_bios();
    // Needed for the protected read case below; with the flag left true that read would come from
    // the image.
    bus->bios_readable = false;
    struct Case {
        const char* what;
        std::function<void(GbaBus&)> op;
        uint64_t counted;
    };
    const Case cases[] = {
        {"write to BIOS", [](GbaBus& b) { b.write32(0x00000000, 1); }, 0},
        {"protected BIOS read", [](GbaBus& b) { b.read32(0x00000010); }, 0},
        {"read past ROM", [](GbaBus& b) { b.read32(0x08001000); }, 0},
        {"hidden VRAM", [](GbaBus& b) { b.write16(0x06018000, 1), b.read16(0x06018000); }, 0},
        {"RAM", [](GbaBus& b) { b.write32(0x02000000, 1), b.read8(0x03000000); }, 0},
        {"write above 0x0FFFFFFF", [](GbaBus& b) { b.write32(0x10000000, 1); }, 1},
        {"read of 0x00004000", [](GbaBus& b) { b.read8(0x00004000); }, 1},
        {"read of 0x01000000", [](GbaBus& b) { b.read16(0x01000000); }, 1},
        {"write to ROM", [](GbaBus& b) { b.write16(0x08000000, 1); }, 1},
        {"save without chip", [](GbaBus& b) { b.write8(0x0E000000, 1), b.read8(0x0E000000); }, 2},
    };
    for (const Case& c : cases) {
        const uint64_t before = bus->unmapped_count;
        c.op(*bus);
        EXPECT_EQ(bus->unmapped_count - before, c.counted) << c.what;
    }
}

// Checks both when the environment switch is looked at and the exact text of the lines.
TEST_F(BusTest, UnmappedLogLineWhenAskedFor) {
    attach_rom(0x400);
    bus->fetch_pc = 0x08000100;

    ::testing::internal::CaptureStderr();
    bus->write32(0x10000000, 0xDEADBEEF);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "quiet without the switch";

    // Read once, when a bus is made; present with any value, even empty.
    setenv("TARNWICK_LOG_UNMAPPED", "", 1);
    ::testing::internal::CaptureStderr();
    bus->write32(0x10000000, 0xDEADBEEF);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the switch is read when the bus is made";
    bus = std::make_unique<GbaBus>();
    // The new bus has no ROM, and the fetch address is back at its default; both are needed for
    // the open-bus value logged below.
    attach_rom(0x400);
    bus->fetch_pc = 0x08000100;
    ::testing::internal::CaptureStderr();
    bus->write32(0x10000000, 0xDEADBEEF);
    bus->read16(0x00004002);
    bus->write8(0x0E000001, 0x7);
    const std::string log = ::testing::internal::GetCapturedStderr();
    char read_line[80];
    // The line for a halfword read shows the whole prefetched word, 0xa0b0809, not the half that
    // the caller gets.
    std::snprintf(read_line, sizeof read_line, "[gba:bus] UNMAPPED R2 @ 0x00004002 = 0x%x\n", rom32(0x108));
    EXPECT_EQ(log, std::string("[gba:bus] UNMAPPED W4 @ 0x10000000 = 0xdeadbeef\n") + read_line +
                       "[gba:bus] UNMAPPED W1 @ 0x0e000001 = 0x7\n");
    // The replacement bus counts from zero, so the writes made on the old one are not included.
    EXPECT_EQ(bus->unmapped_count, 3u);
}

// A tool's bus that takes over the reporting of unmapped accesses.
class QuietBus : public GbaBus {
public:
    // Replaces the base version without calling it. The counting is done there as well, so
    // unmapped_count stays 0 on such a bus.
    void log_unmapped(uint32_t address, uint32_t value, bool is_write, uint8_t width) override {
        seen.push_back(address);
    }
    std::vector<uint32_t> seen;
};

TEST(BusLogSlot, DerivedBusReplacesLoggingAndCounting) {
    auto bus = std::make_unique<QuietBus>();
    bus->write8(0x10000000, 1);
    bus->read32(0x00004000);
    // Both a write and a read pass through the override, in the order they were made.
    EXPECT_EQ(bus->seen, (std::vector<uint32_t>{0x10000000, 0x00004000}));
    EXPECT_EQ(bus->unmapped_count, 0u);
}

}  // namespace
