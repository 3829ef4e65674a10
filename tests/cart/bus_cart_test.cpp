// The cartridge devices driven the way the guest drives them: every access
// goes through the runtime's bus entry points into an active gba::GbaBus.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "debug/snapshot.h"
#include "gba/bus.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"
#include "scoped_env.h"

using tarnwick::debug::SnapshotReader;
using tarnwick::debug::SnapshotWriter;

namespace {

constexpr uint32_t kSave = 0x0E000000;
constexpr uint32_t kEeprom = 0x0D000000;

class CartBus : public testing::Test {
protected:
    // The ROM holds the low byte of its own offset, so a read that falls through to ROM can be
    // recognised: offset 0xC4 reads 0xC4. The active bus is a raw pointer to the object this
    // fixture owns, which is why TearDown clears it before the members are destroyed.
    void SetUp() override {
        bus = std::make_unique<gba::GbaBus>();
        rom.assign(0x10000, 0);
        for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i);
        attach_rom();
        tarnwick::set_active_bus(bus.get());
    }
    void TearDown() override { tarnwick::set_active_bus(nullptr); }

    // Hands the bus raw pointers into the fixture's ROM and resets the mapper for it. Call it
    // again after replacing the bus, or before a test's own larger image goes out of scope.
    void attach_rom() {
        bus->rom = rom.data();
        bus->rom_size = rom.size();
        bus->matrix.configure(rom.data(), rom.size());
    }

    // Sends the low count bits of value, highest first, one bit per halfword write. For example,
    // 0b10 with a count of 2 writes 1 and then 0.
    void eeprom_send(uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bus_write_u16(kEeprom, static_cast<uint32_t>((value >> i) & 1));
    }
    // A write request is the command 10, the block number at the configured address width, 64 data
    // bits and a closing 0. The width must match the configured chip, or the data bits would be
    // taken at the wrong position.
    void eeprom_write_block(uint32_t block, const std::array<uint8_t, 8>& data) {
        eeprom_send(0b10, 2);
        eeprom_send(block, static_cast<int>(bus->save.eeprom_addr_bits));
        for (uint8_t b : data) eeprom_send(b, 8);
        eeprom_send(0, 1);
    }
    // A read request is the command 11, the block number and a closing 0. The reply is 68 bits:
    // four zeros to discard, then 64 data bits, highest first. The zeros are read near the top of
    // the window to show that those addresses reach the same chip and advance the same stream.
    std::array<uint8_t, 8> eeprom_read_block(uint32_t block) {
        eeprom_send(0b11, 2);
        eeprom_send(block, static_cast<int>(bus->save.eeprom_addr_bits));
        eeprom_send(0, 1);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(bus_read_u16(kEeprom + 0xFFFF00), 0u);
        std::array<uint8_t, 8> out{};
        for (uint8_t& b : out) {
            for (int i = 0; i < 8; ++i) b = static_cast<uint8_t>(b << 1 | (bus_read_u16(kEeprom) & 1));
        }
        return out;
    }
    // Flash accepts a command after the two unlock writes, 0xAA then 0x55. The order and both
    // addresses are part of the protocol.
    void flash_cmd(uint8_t cmd) {
        bus_write_u8(kSave + 0x5555, 0xAA);
        bus_write_u8(kSave + 0x2AAA, 0x55);
        bus_write_u8(kSave + 0x5555, cmd);
    }

    std::unique_ptr<gba::GbaBus> bus;
    std::vector<uint8_t> rom;
};

}  // namespace

TEST_F(CartBus, SramThroughTheBus) {
    bus->save.configure_sram(32768);
    bus_write_u8(kSave + 0x10, 0xAB);
    EXPECT_EQ(bus_read_u8(kSave + 0x10), 0xABu);
    EXPECT_EQ(bus_read_u16(kSave + 0x10), 0xABABu) << "byte repeated across the halfword";
    EXPECT_EQ(bus_read_u32(kSave + 0x10), 0xABABABABu);
    // Offset 0x8010 wraps at 0x8000 to 0x10, the byte written above.
    EXPECT_EQ(bus_read_u8(kSave + 0x8010), 0xABu) << "32 KiB mirror";
    EXPECT_EQ(bus_read_u8(0x0F008010), 0xABu) << "mirror in the upper window";
    bus_write_u32(kSave + 0x20, 0x11223344);
    EXPECT_EQ(bus->save.sram[0x20], 0x44) << "one byte per access, the low one";
    EXPECT_EQ(bus->save.sram[0x21], 0xFF);
    EXPECT_TRUE(bus->save.dirty);
    const auto image = bus->save.sram_bytes();
    gba::GbaSave reloaded;
    reloaded.configure_sram(32768);
    ASSERT_TRUE(reloaded.load_sram_bytes(image.data(), image.size()));
    EXPECT_EQ(reloaded.sram_bytes(), image);
}

// With no chip configured, the read and the write each add one to the unmapped count.
TEST_F(CartBus, NoSaveChipReadsFloatingLinesAndCountsUnmapped) {
    const uint64_t before = bus->unmapped_count;
    EXPECT_EQ(bus_read_u8(kSave), 0xFFu);
    bus_write_u8(kSave, 1);
    EXPECT_EQ(bus->unmapped_count, before + 2);
}

TEST_F(CartBus, EepromBothWidthsThroughTheBus) {
    for (uint64_t size : {uint64_t{512}, uint64_t{8192}}) {
        SCOPED_TRACE(size);
        bus->save.configure_eeprom(size);
        EXPECT_EQ(bus_read_u16(kEeprom), 1u) << "ready";
        const std::array<uint8_t, 8> data{0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04};
        // Block 63 is the last of the 64 eight-byte blocks in 512 bytes. Block 1000 starts at byte
        // 8000 and needs more address bits than the small chip has, so a wrong width would show up
        // here.
        const uint32_t block = size == 512 ? 63 : 1000;
        eeprom_write_block(block, data);
        EXPECT_EQ(eeprom_read_block(block), data);
        EXPECT_EQ(bus_read_u16(kEeprom), 1u) << "ready again after 68 bits";
        EXPECT_EQ(std::memcmp(bus->save.eeprom_bytes().data() + block * 8, data.data(), 8), 0);
    }
}

TEST_F(CartBus, EepromTakesPrecedenceOverRomInItsWindow) {
    // Four bytes over 16 MiB, so ROM offset 0x1000000 exists. Both 0x09000000 and 0x0D000000 reach
    // that offset until the EEPROM claims the second.
    std::vector<uint8_t> big(0x1000004, 0x77);
    bus->rom = big.data();
    bus->rom_size = big.size();
    bus->matrix.configure(big.data(), big.size());
    EXPECT_EQ(bus_read_u8(0x0D000000), 0x77u);
    bus->save.configure_eeprom(8192);
    EXPECT_EQ(bus_read_u8(0x0D000000), 1u);
    EXPECT_EQ(bus_read_u8(0x09000000), 0x77u) << "the same ROM byte outside the EEPROM window";
    attach_rom();
}

TEST_F(CartBus, FlashThroughTheBus) {
    bus->save.configure_flash(131072);
    flash_cmd(0x90);
    EXPECT_EQ(bus_read_u8(kSave), 0xC2u);
    EXPECT_EQ(bus_read_u8(kSave + 1), 0x09u);
    // 0xF0 leaves identification mode, so the same address shows erased memory again instead of an
    // ID byte.
    bus_write_u8(kSave, 0xF0);
    EXPECT_EQ(bus_read_u8(kSave), 0xFFu);

    flash_cmd(0xA0);
    bus_write_u8(kSave + 0x1234, 0x5A);
    EXPECT_EQ(bus_read_u8(kSave + 0x1234), 0x5Au);
    EXPECT_EQ(bus_read_u32(kSave + 0x1234), 0x5A5A5A5Au);

    // After 0xB0 the next write to the window's base picks the 64 KiB bank. The same guest address
    // then reaches other storage, as the two values at 0x1234 show.
    flash_cmd(0xB0);
    bus_write_u8(kSave, 1);
    EXPECT_EQ(bus_read_u8(kSave + 0x1234), 0xFFu) << "bank 1 is still erased";
    flash_cmd(0xA0);
    bus_write_u8(kSave + 0x1234, 0xA5);
    EXPECT_EQ(bus_read_u8(kSave + 0x1234), 0xA5u);
    flash_cmd(0xB0);
    bus_write_u8(kSave, 0);
    EXPECT_EQ(bus_read_u8(kSave + 0x1234), 0x5Au);

    // Sector erase of bank 0's first sector leaves bank 1 alone.
    flash_cmd(0x80);
    // Erasing takes a second unlock after 0x80. The final 0x30 goes to an address inside the
    // target sector, here the 4 KiB from 0x1000 that contains 0x1234. Index 0x11234 is 0x1234 in
    // bank 1.
    bus_write_u8(kSave + 0x5555, 0xAA);
    bus_write_u8(kSave + 0x2AAA, 0x55);
    bus_write_u8(kSave + 0x1000, 0x30);
    EXPECT_EQ(bus_read_u8(kSave + 0x1234), 0xFFu);
    EXPECT_EQ(bus->save.flash[0x11234], 0xA5);

    // Chip erase.
    flash_cmd(0x80);
    flash_cmd(0x10);
    for (uint8_t b : bus->save.flash_bytes()) ASSERT_EQ(b, 0xFF);
}

TEST_F(CartBus, ClockThroughTheGpioWindow) {
    ScopedEnv epoch("RECOMP_RTC_EPOCH", "1772670600");
    // This destroys the bus that is still registered as active, so no guest access may happen
    // until the new one is registered below. The epoch variable is already set when the new bus is
    // built.
    bus = std::make_unique<gba::GbaBus>();
    std::memcpy(rom.data() + 0x3001, "SIIRTC_V", 8);
    attach_rom();
    bus->rtc.configure(rom.data(), rom.size());
    bus->gpio.attach(&bus->rtc);
    bus->gyro.configure(rom.data(), rom.size());
    bus->gpio.attach(&bus->gyro);
    tarnwick::set_active_bus(bus.get());

    EXPECT_EQ(bus_read_u16(0x080000C4), 0xC5C4u) << "port unreadable: ROM bytes";
    // Bit 0 here makes the port readable; until then its addresses return ROM bytes.
    bus_write_u16(0x080000C8, 1);
    EXPECT_EQ(bus_read_u16(0x080000C8), 1u);

    auto pins = [](uint32_t v) { bus_write_u16(0x080000C4, v); };
    // All three pins become outputs. Bit 0 is the clock, bit 1 the data and bit 2 the chip select,
    // which rises while the clock is high to begin a transfer.
    bus_write_u16(0x080000C6, 7);
    pins(1);
    pins(5);
    const uint8_t cmd = 0x65;
    // The command goes out highest bit first, with data set while the clock is low and held as it
    // rises.
    for (int i = 7; i >= 0; --i) {
        const uint32_t sio = ((cmd >> i) & 1) << 1;
        pins(4 | sio);
        pins(5 | sio);
    }
    // Direction 5 turns the data pin into an input so that the clock chip can drive it.
    bus_write_u16(0x0A0000C6, 5);  // the same register in the second ROM mirror
    std::vector<uint8_t> got;
    for (int byte = 0; byte < 7; ++byte) {
        uint8_t b = 0;
        for (int i = 0; i < 8; ++i) {
            pins(4);
            pins(5);
            // Reply bytes arrive lowest bit first, the reverse of the command.
            b |= static_cast<uint8_t>(((bus_read_u8(0x080000C4) >> 1) & 1) << i);
        }
        got.push_back(b);
    }
    pins(1);
    // BCD year, month, day, weekday, hour, minute and second. The epoch falls at half past
    // midnight UTC, which reads as hour 12.
    EXPECT_EQ(got, (std::vector<uint8_t>{0x26, 0x03, 0x05, 0x04, 0x12, 0x30, 0x00}));
}

TEST_F(CartBus, ClockOffLeavesTheWindowAsRom) {
    ScopedEnv off("RECOMP_RTC_OFF", "1");
    std::memcpy(rom.data() + 0x3001, "SIIRTC_V", 8);
    bus->rtc.configure(rom.data(), rom.size());
    bus->gpio.attach(&bus->rtc);
    bus_write_u16(0x080000C8, 1);
    EXPECT_FALSE(bus->gpio.readable) << "writes do not reach an inactive port";
    EXPECT_EQ(bus_read_u8(0x080000C8), 0xC8u);
}

TEST_F(CartBus, MapperRemapThroughTheBus) {
    // A 64 MiB image with an 'M' game code; only the pages we read hold data.
    std::vector<uint8_t> big(0x4000000, 0);
    big[0xAC] = 'M';
    big[0x204] = 0x42;
    big[0x500010] = 0x99;
    bus->rom = big.data();
    bus->rom_size = big.size();
    bus->matrix.configure(big.data(), big.size());
    EXPECT_EQ(bus_read_u8(0x08001004), 0x42u);
    // Length in 0x200-byte pages, destination and source come first, because the command write
    // performs the mapping with whatever they hold. Address 0x1C10 then lies 0x10 into the
    // remapped page and reads ROM offset 0x500010.
    bus_write_u32(0x0880010C, 2);
    bus_write_u32(0x08800108, 0x1C00);
    bus_write_u32(0x08800104, 0x500000);
    bus_write_u32(0x08800100, 0x11);
    EXPECT_EQ(bus->matrix.commands, 1u);
    EXPECT_EQ(bus_read_u8(0x08001C10), 0x99u);
    EXPECT_EQ(bus_read_u8(0x0C001C10), 0x99u);
    const uint64_t before = bus->unmapped_count;
    bus_write_u8(0x08800100, 0x11);
    EXPECT_EQ(bus->unmapped_count, before + 1) << "8-bit writes to the block are unmapped";

    // BUS0 carries the mapper's block after the clock's.
    SnapshotWriter w;
    bus->serialize(w);
    auto other = std::make_unique<gba::GbaBus>();
    // The image must be attached before restoring, since the mapper checks its saved state against
    // the image size.
    other->rom = big.data();
    other->rom_size = big.size();
    other->matrix.configure(big.data(), big.size());
    SnapshotReader r(w.data().data(), w.size());
    other->deserialize(r);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(other->matrix.mappings[14], 0x500000u);
    EXPECT_EQ(other->matrix.commands, 1u);
    attach_rom();
}

TEST_F(CartBus, Bus0ClockAndMapperBlocksRoundTrip) {
    ScopedEnv epoch("RECOMP_RTC_EPOCH", "1772670600");
    bus = std::make_unique<gba::GbaBus>();
    attach_rom();
    // The plain test ROM carries no clock tag, so the clock is switched on by hand.
    bus->rtc.enabled = true;
    bus->rtc.seed_boot_time();
    bus->rtc.control = 0x40;
    bus->rtc.offset_seconds = 3600;
    SnapshotWriter w;
    bus->serialize(w);
    const size_t memories = 262144 + 32768 + 1024 + 98304 + 1024;
    // The last term is the mapper's 97 bytes, written even though a 64 KiB ROM leaves the mapper
    // inactive.
    EXPECT_EQ(w.size(), memories + 4 + 1 + 8 + 42 + 97);

    auto back = std::make_unique<gba::GbaBus>();
    back->rom = rom.data();
    back->rom_size = rom.size();
    back->matrix.configure(rom.data(), rom.size());
    SnapshotReader r(w.data().data(), w.size());
    back->deserialize(r);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(back->rtc.enabled);
    EXPECT_EQ(back->rtc.control, 0x40);
    EXPECT_EQ(back->rtc.current_seconds(), 1772670600 + 3600);
    SnapshotWriter again;
    back->serialize(again);
    // Comparing a second snapshot also catches fields that the checks above do not name.
    EXPECT_EQ(again.data(), w.data());
}

TEST_F(CartBus, Sav0FromTheBusChip) {
    bus->save.configure_sram(32768);
    bus_write_u8(kSave + 5, 0x33);
    SnapshotWriter w;
    bus->save.serialize(w);
    EXPECT_EQ(w.size(), 41026u);
    // This bus is never told which save chip it has; the snapshot has to bring the chip type along
    // with the data.
    auto back = std::make_unique<gba::GbaBus>();
    SnapshotReader r(w.data().data(), w.size());
    back->save.deserialize(r);
    EXPECT_TRUE(r.ok);
    tarnwick::set_active_bus(back.get());
    EXPECT_EQ(bus_read_u8(kSave + 5), 0x33u);
}
