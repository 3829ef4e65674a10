/*
 * Drives a GbaSave directly, one access at a time, to pin down how its SRAM, EEPROM and Flash
 * answer and how its state is serialized. Small helpers turn EEPROM requests and Flash commands
 * into the single bit or byte writes that the chip takes, and the tests then check both the
 * replies and the public fields. A kind ignores accesses until it is configured, so configuration
 * comes before any traffic. The SaveState tests pass a chip through a SnapshotWriter and back
 * through a SnapshotReader, with the payload whole, cut short or altered.
 */
#include "gba/save.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "debug/snapshot.h"

using tarnwick::debug::SnapshotReader;
using tarnwick::debug::SnapshotWriter;

namespace {

// Sends the low count bits of value, highest first: 0b10 with count 2 sends 1, then 0. Higher bits
// of value are dropped without notice.
void send_bits(gba::GbaSave& s, uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) s.eeprom_write_bit(static_cast<uint16_t>((value >> i) & 1));
}

// The address width comes from the chip, so configure_eeprom must have run. The request is 2 + n +
// 64 + 1 bits long: 73 with 6 address bits, 81 with 14. The chip stores the block only on the
// closing bit.
void eeprom_write_block(gba::GbaSave& s, uint32_t block, const std::array<uint8_t, 8>& data) {
    const int n = static_cast<int>(s.eeprom_addr_bits);
    send_bits(s, 0b10, 2);
    send_bits(s, block, n);
    for (uint8_t b : data) send_bits(s, b, 8);
    send_bits(s, 0, 1);
}

// Sends the 9-bit or 17-bit read request, then clocks out 68 bits: four zeros, which are checked,
// and 64 data bits. All 68 must be taken before the chip reports ready again.
std::array<uint8_t, 8> eeprom_read_block(gba::GbaSave& s, uint32_t block) {
    send_bits(s, 0b11, 2);
    send_bits(s, block, static_cast<int>(s.eeprom_addr_bits));
    send_bits(s, 0, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.eeprom_read_bit(), 0) << "dummy bit " << i;
    std::array<uint8_t, 8> out{};
    for (uint8_t& b : out) {
        // The shift binds tighter than the OR, so each bit enters at the bottom and the first one
        // read ends up as bit 7.
        for (int i = 0; i < 8; ++i) b = static_cast<uint8_t>(b << 1 | s.eeprom_read_bit());
    }
    return out;
}

// Two unlock writes, then the command at the first unlock address. Commands such as 0xA0 and 0xB0
// take their argument from the next flash_write, so nothing may come between.
void flash_cmd(gba::GbaSave& s, uint8_t cmd) {
    s.flash_write(0x5555, 0xAA);
    s.flash_write(0x2AAA, 0x55);
    s.flash_write(0x5555, cmd);
}

// The serialized bytes also serve as a whole-state comparison: two chips with equal bytes agree in
// everything the snapshot carries.
std::vector<uint8_t> save_state(const gba::GbaSave& s) {
    SnapshotWriter w;
    s.serialize(w);
    return w.take();
}

}  // namespace

TEST(SaveChip, NewChipState) {
    gba::GbaSave s;
    EXPECT_FALSE(s.sram_enabled || s.eeprom_enabled || s.flash_enabled);
    EXPECT_EQ(s.flash_manufacturer, 0xC2);
    EXPECT_EQ(s.flash_device, 0x09);
    EXPECT_EQ(s.flash_banks, 1u);
    // The EEPROM array is already in the erased state before any kind is configured.
    for (uint8_t b : s.eeprom) ASSERT_EQ(b, 0xFF);
    // Disabled kinds read as erased / ready and ignore writes.
    EXPECT_EQ(s.sram_read(0), 0xFF);
    EXPECT_EQ(s.flash_read(0), 0xFF);
    EXPECT_EQ(s.eeprom_read_bit(), 1);
    s.sram_write(0, 1);
    s.flash_write(0x5555, 0xAA);
    s.eeprom_write_bit(1);
    EXPECT_FALSE(s.dirty);
    EXPECT_TRUE(s.eeprom_bits.empty());
    EXPECT_TRUE(s.sram_bytes().empty() && s.eeprom_bytes().empty() && s.flash_bytes().empty());
}

// A size of 12345 becomes 32768, so addresses wrap at 0x8000: both 0x8000 and 0x01008000 land on
// byte 0.
TEST(SaveChip, SramMirrorsAndTracksDirty) {
    gba::GbaSave s;
    s.configure_sram(12345);
    EXPECT_EQ(s.sram_size, 32768u);
    s.sram_write(0x8000, 0x5A);
    EXPECT_TRUE(s.dirty);
    EXPECT_EQ(s.sram_read(0x0000), 0x5A);
    EXPECT_EQ(s.sram_read(0x01008000), 0x5A);
    // The flag is cleared by hand so that the next write alone decides it; only a changed byte
    // marks the chip dirty.
    s.dirty = false;
    s.sram_write(0x0000, 0x5A);
    EXPECT_FALSE(s.dirty) << "same byte again";
    s.configure_sram(65536);
    EXPECT_EQ(s.sram_size, 65536u);
    s.sram_write(0x8000, 1);
    // With 64 KiB, 0x8000 is a byte of its own. Byte 0 reads erased because configuring again also
    // discarded the 0x5A stored earlier.
    EXPECT_EQ(s.sram_read(0), 0xFF);
}

// A short image is accepted and the rest of the chip reads 0xFF; one larger than the chip is
// refused without touching the contents.
TEST(SaveChip, BatteryImagesLoadAndSaveByteExactly) {
    gba::GbaSave s;
    s.configure_sram(32768);
    std::vector<uint8_t> file(100);
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 3 + 1);
    // Set beforehand to show that a successful load clears it: the chip then matches its file.
    s.dirty = true;
    ASSERT_TRUE(s.load_sram_bytes(file.data(), file.size()));
    EXPECT_FALSE(s.dirty);
    auto img = s.sram_bytes();
    ASSERT_EQ(img.size(), 32768u);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), img.begin()));
    EXPECT_EQ(img[100], 0xFF);
    EXPECT_EQ(img.back(), 0xFF);
    std::vector<uint8_t> big(40000, 7);
    EXPECT_FALSE(s.load_sram_bytes(big.data(), big.size()));
    EXPECT_EQ(s.sram_bytes(), img) << "a refused load leaves the image";
    EXPECT_FALSE(s.load_sram_bytes(nullptr, 5));
    // A null pointer is accepted only together with a size of zero.
    EXPECT_TRUE(s.load_sram_bytes(nullptr, 0));

    // Full-size round trip for each kind: what is loaded is what is saved.
    gba::GbaSave e;
    e.configure_eeprom(512);
    std::vector<uint8_t> eimg(512);
    for (size_t i = 0; i < eimg.size(); ++i) eimg[i] = static_cast<uint8_t>(i ^ 0xA5);
    ASSERT_TRUE(e.load_eeprom_bytes(eimg.data(), eimg.size()));
    EXPECT_EQ(e.eeprom_bytes(), eimg);
    // The vector holds just 512 bytes, so the size has to be refused before the data is read.
    EXPECT_FALSE(e.load_eeprom_bytes(eimg.data(), 513));
    EXPECT_FALSE(s.load_eeprom_bytes(eimg.data(), 1)) << "EEPROM not configured";

    gba::GbaSave f;
    f.configure_flash(131072);
    std::vector<uint8_t> fimg(131072);
    for (size_t i = 0; i < fimg.size(); ++i) fimg[i] = static_cast<uint8_t>(i * 13 >> 3);
    // Leaves the chip in identification mode, so that the checks below show a load returning it to
    // plain reads: offset 0x10 must give 16 * 13 >> 3 = 26.
    flash_cmd(f, 0x90);
    ASSERT_TRUE(f.load_flash_bytes(fimg.data(), fimg.size()));
    EXPECT_FALSE(f.flash_id_mode);
    EXPECT_EQ(f.flash_bytes(), fimg);
    EXPECT_EQ(f.flash_read(0x10), fimg[0x10]);
    std::vector<uint8_t> too_big(131073);
    EXPECT_FALSE(f.load_flash_bytes(too_big.data(), too_big.size()));
    EXPECT_EQ(f.flash_bytes(), fimg);
}

// The mask is the number of 8-byte blocks less one: 512 / 8 - 1 = 63 and 1024 / 8 - 1 = 127. Sizes
// 0 and 9000 become 8192, while 1024 is kept but still uses 14 address bits.
TEST(SaveChip, EepromConfigureSizes) {
    struct Case {
        uint64_t size;
        uint64_t want_size;
        uint32_t bits;
        uint32_t mask;
    };
    const Case cases[] = {{512, 512, 6, 63},
                          {8192, 8192, 14, 1023},
                          {0, 8192, 14, 1023},
                          {9000, 8192, 14, 1023},
                          {1024, 1024, 14, 127}};
    for (const Case& c : cases) {
        gba::GbaSave s;
        s.configure_eeprom(c.size);
        EXPECT_EQ(s.eeprom_size, c.want_size) << c.size;
        EXPECT_EQ(s.eeprom_addr_bits, c.bits) << c.size;
        EXPECT_EQ(s.eeprom_addr_mask, c.mask) << c.size;
    }
}

TEST(SaveChip, EepromRequestsBothWidths) {
    for (uint64_t size : {uint64_t{512}, uint64_t{8192}}) {
        SCOPED_TRACE(size);
        gba::GbaSave s;
        s.configure_eeprom(size);
        // The highest block, 63 or 1023, exercises every address bit that the mask keeps.
        const uint32_t last = static_cast<uint32_t>(size / 8 - 1);
        const std::array<uint8_t, 8> data{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
        eeprom_write_block(s, last, data);
        EXPECT_TRUE(s.dirty);
        EXPECT_TRUE(s.eeprom_bits.empty());
        // Block k occupies bytes k * 8 to k * 8 + 7 of the array, in the order they were sent.
        EXPECT_EQ(std::memcmp(s.eeprom + last * 8, data.data(), 8), 0);
        EXPECT_EQ(eeprom_read_block(s, last), data);
        EXPECT_EQ(s.eeprom_read_bit(), 1) << "ready after the 68th bit";
        // Writing the same bytes again changes nothing.
        s.dirty = false;
        eeprom_write_block(s, last, data);
        EXPECT_FALSE(s.dirty);
    }
}

TEST(SaveChip, EepromRequestLengthsAndAddressMask) {
    gba::GbaSave s;
    s.configure_eeprom(512);
    // A read request of 9 bits: the eighth bit leaves it pending, the ninth starts it.
    send_bits(s, 0b11, 2);
    send_bits(s, 5, 6);
    EXPECT_FALSE(s.eeprom_reading);
    // The address can be read from the pending bits before the request is complete.
    EXPECT_EQ(s.command_address(), 5u);
    send_bits(s, 1, 1);
    EXPECT_TRUE(s.eeprom_reading);
    // Block 5 starts at byte 5 * 8 = 40.
    EXPECT_EQ(s.eeprom_read_offset, 40u);

    // 512-byte chip: block numbers wrap at 64.
    gba::GbaSave m;
    m.configure_eeprom(512);
    const std::array<uint8_t, 8> data{9, 8, 7, 6, 5, 4, 3, 2};
    eeprom_write_block(m, 63, data);
    EXPECT_EQ(eeprom_read_block(m, 127 & 63), data);

    // 8 KiB chip: a write request is 81 bits; one bit short is still pending.
    gba::GbaSave w;
    w.configure_eeprom(8192);
    send_bits(w, 0b10, 2);
    send_bits(w, 3, 14);
    for (int i = 0; i < 64; ++i) w.eeprom_write_bit(0);
    // 2 + 14 + 64 = 80 bits are in, and byte 24, the first of block 3, is still erased: data is
    // not stored as it arrives.
    EXPECT_EQ(w.eeprom_bits.size(), 80u);
    EXPECT_EQ(w.eeprom[24], 0xFF);
    // The closing bit is 1 here and 0 in eeprom_write_block; the request completes either way.
    w.eeprom_write_bit(1);
    EXPECT_TRUE(w.eeprom_bits.empty());
    EXPECT_EQ(w.eeprom[24], 0x00);
}

// A request opens with a 1 bit, so the pair 0, 1 is thrown away once its second bit arrives. A
// valid read is started first to show that the drop also cancels it.
TEST(SaveChip, EepromMalformedStartIsDropped) {
    gba::GbaSave s;
    s.configure_eeprom(8192);
    send_bits(s, 0b11, 2);
    send_bits(s, 0, 14);
    send_bits(s, 0, 1);
    ASSERT_TRUE(s.eeprom_reading);
    s.eeprom_write_bit(0);
    s.eeprom_write_bit(1);
    EXPECT_TRUE(s.eeprom_bits.empty());
    EXPECT_FALSE(s.eeprom_reading) << "a dropped request ends a read in progress";
    s.eeprom_write_bit(1);
    EXPECT_EQ(s.eeprom_bits.size(), 1u) << "the next bit starts a new request";
}

TEST(SaveChip, FlashIdentification) {
    // Size 0 is expected to identify itself like the 128 KiB chip.
    for (auto [size, device] : {std::pair<uint64_t, uint8_t>{65536, 0x1C}, {131072, 0x09}, {0, 0x09}}) {
        gba::GbaSave s;
        s.configure_flash(size);
        flash_cmd(s, 0x90);
        EXPECT_EQ(s.flash_read(0), 0xC2);
        EXPECT_EQ(s.flash_read(1), device);
        EXPECT_EQ(s.flash_read(0x10000), 0xC2) << "only the low 16 bits count";
        EXPECT_EQ(s.flash_read(2), 0xFF);
        // 0xF0 ends identification mode at any address, without the unlock writes.
        s.flash_write(0x1234, 0xF0);
        EXPECT_FALSE(s.flash_id_mode);
        EXPECT_EQ(s.flash_read(0), 0xFF);
    }
}

TEST(SaveChip, FlashWriteEraseAndBanks) {
    gba::GbaSave s;
    s.configure_flash(131072);
    flash_cmd(s, 0xA0);
    s.flash_write(0x0123, 0xF0);  // 0xF0 as program data is data
    EXPECT_EQ(s.flash_read(0x0123), 0xF0);
    EXPECT_TRUE(s.dirty);
    flash_cmd(s, 0xA0);
    s.flash_write(0x0123, 0x0F);
    EXPECT_EQ(s.flash_read(0x0123), 0x0F) << "stored unchanged, not ANDed";

    flash_cmd(s, 0xB0);
    // Only banks 0 and 1 exist at this size, and a request for bank 3 selects bank 1.
    s.flash_write(0, 3);
    EXPECT_EQ(s.flash_bank, 1);
    flash_cmd(s, 0xA0);
    s.flash_write(0x7FFF, 0x11);
    flash_cmd(s, 0xA0);
    s.flash_write(0x8000, 0x22);
    // The bank adds 0x10000 to the address, so 0x7FFF lands at 0x17FFF and 0x8000 at 0x18000. The
    // two bytes sit on either side of a sector boundary for the erase below.
    EXPECT_EQ(s.flash[0x17FFF], 0x11);
    EXPECT_EQ(s.flash_read(0x8000), 0x22);

    // Sector erase at 0x7123 in bank 1 clears 0x17000-0x17FFF only.
    s.dirty = false;
    // An erase needs a second pair of unlock writes after 0x80. They are written out here because
    // the confirming 0x30 goes to an address inside the sector, not to 0x5555 as flash_cmd would
    // send it.
    flash_cmd(s, 0x80);
    s.flash_write(0x5555, 0xAA);
    s.flash_write(0x2AAA, 0x55);
    s.flash_write(0x7123, 0x30);
    EXPECT_TRUE(s.dirty);
    EXPECT_EQ(s.flash[0x17FFF], 0xFF);
    EXPECT_EQ(s.flash[0x18000], 0x22);
    EXPECT_EQ(s.flash[0x0123], 0x0F) << "bank 0 untouched";

    // Chip erase.
    flash_cmd(s, 0x80);
    // The second flash_cmd supplies both the repeated unlock and the confirming 0x10, which for a
    // chip erase does go to 0x5555.
    flash_cmd(s, 0x10);
    for (uint8_t b : s.flash) ASSERT_EQ(b, 0xFF);

    gba::GbaSave one;
    one.configure_flash(65536);
    flash_cmd(one, 0xB0);
    one.flash_write(0, 1);
    EXPECT_EQ(one.flash_bank, 0) << "a single-bank chip stays on bank 0";
}

// State 0 is idle and 6 waits for the byte to program. A wrong address at any step drops the whole
// sequence, so the next command must start again from the first unlock write.
TEST(SaveChip, FlashStateMachineFallsBackToIdle) {
    gba::GbaSave s;
    s.configure_flash(65536);
    s.flash_write(0x5555, 0xAA);
    s.flash_write(0x2AAB, 0x55);  // wrong unlock address
    EXPECT_EQ(s.flash_state, 0);
    s.flash_write(0x5555, 0xAA);
    s.flash_write(0x2AAA, 0x55);
    s.flash_write(0x5556, 0xA0);  // command at the wrong address
    EXPECT_EQ(s.flash_state, 0);
    s.flash_write(0x0000, 0x12);
    EXPECT_EQ(s.flash_read(0), 0xFF) << "no byte write without the command";
    flash_cmd(s, 0xA0);
    EXPECT_EQ(s.flash_state, 6);
}

TEST(SaveState, Sav0SizeAndRoundTrip) {
    gba::GbaSave s;
    s.configure_sram(32768);
    s.sram_write(3, 0x42);
    const auto bytes = save_state(s);
    // 8223 bytes of EEPROM fields, 22 of Flash fields with no image, 13 of SRAM fields and the
    // 32768-byte image.
    EXPECT_EQ(bytes.size(), 41026u);

    gba::GbaSave t;
    SnapshotReader r(bytes.data(), bytes.size());
    t.deserialize(r);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.at_end());
    EXPECT_TRUE(t.sram_enabled);
    EXPECT_TRUE(t.dirty);
    EXPECT_EQ(t.sram_read(3), 0x42);
    EXPECT_EQ(save_state(t), bytes);
}

// Covers state that lives between accesses: 24 pending EEPROM bits in one chip, bank 1 with
// identification mode in the other.
TEST(SaveState, RoundTripMidRequestStates) {
    gba::GbaSave e;
    e.configure_eeprom(8192);
    send_bits(e, 0b10, 2);
    send_bits(e, 7, 14);
    send_bits(e, 0xAB, 8);  // a write request in progress
    gba::GbaSave f;
    f.configure_flash(131072);
    flash_cmd(f, 0xB0);
    f.flash_write(0, 1);
    flash_cmd(f, 0x90);
    for (const gba::GbaSave* src : {&e, &f}) {
        const auto bytes = save_state(*src);
        gba::GbaSave t;
        SnapshotReader r(bytes.data(), bytes.size());
        t.deserialize(r);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(save_state(t), bytes);
    }
}

TEST(SaveState, OlderPayloadTailsKeepTheChips) {
    gba::GbaSave src;
    src.configure_eeprom(512);
    auto bytes = save_state(src);
    // Ends of the EEPROM and Flash sections. They hold only while no request bits are pending and
    // the Flash image is empty, as in this source.
    const size_t after_eeprom = 8223;
    const size_t after_flash = after_eeprom + 22;

    gba::GbaSave t;
    t.configure_flash(65536);
    t.configure_sram(32768);
    t.sram_write(0, 1);
    // A payload that stops exactly between sections is valid: what it carries is applied, the rest
    // of the chip stays, and ok remains true.
    SnapshotReader r(bytes.data(), after_eeprom);
    t.deserialize(r);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(t.eeprom_enabled);
    EXPECT_TRUE(t.flash_enabled) << "fields 11-22 untouched";
    EXPECT_EQ(t.sram_read(0), 1);

    gba::GbaSave u;
    u.configure_sram(32768);
    u.sram_write(0, 2);
    SnapshotReader r2(bytes.data(), after_flash);
    u.deserialize(r2);
    EXPECT_TRUE(r2.ok);
    EXPECT_FALSE(u.flash_enabled);
    EXPECT_TRUE(u.sram_enabled) << "fields 20-22 untouched";
    EXPECT_EQ(u.sram_read(0), 2);
}

// Unlike a cut between sections, a cut inside the image gives up all of it: byte 0 was present as
// 9, yet reads 0.
TEST(SaveState, ShortPayloadZeroFillsAndClearsOk) {
    gba::GbaSave src;
    src.configure_sram(32768);
    src.sram_write(0, 9);
    const auto bytes = save_state(src);
    // Cut inside the SRAM image: the announced count of zero bytes.
    gba::GbaSave t;
    SnapshotReader r(bytes.data(), bytes.size() - 10);
    t.deserialize(r);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(t.sram_enabled);
    ASSERT_EQ(t.sram.size(), 32768u);
    EXPECT_EQ(t.sram[0], 0);
}

// A save-state payload can announce any count or size. The chip refuses such
// a payload whole, before allocating anything, and keeps its state.
TEST(SaveState, HostileCountsAreRefusedAndLeaveTheChip) {
    gba::GbaSave src;
    src.configure_sram(32768);
    const auto good = save_state(src);
    // Offsets into a payload with no pending EEPROM bits and no Flash image; a change of field
    // order or width moves them.
    const size_t bits_count_at = 1 + 1 + 8 + 4 + 4 + 8192;
    const size_t flash_size_at = 8223 + 1;
    const size_t flash_count_at = 8223 + 18;
    const size_t sram_size_at = 8245 + 1;
    const size_t sram_count_at = 8245 + 9;

    // The vector is taken by value, so good stays intact for the next case. memcpy is used since
    // the offsets need not be aligned.
    auto patch32 = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    auto patch64 = [](std::vector<uint8_t> b, size_t at, uint64_t v) {
        std::memcpy(b.data() + at, &v, 8);
        return b;
    };
    auto eeprom_size = patch64(good, 2, 1ull << 40);
    auto eeprom_on_huge = eeprom_size;
    // The huge size is tried with byte 0 set to 1 as well; the copy with the size alone is not in
    // the list.
    eeprom_on_huge[0] = 1;
    const std::vector<std::vector<uint8_t>> hostile = {
        patch32(good, bits_count_at, 0xFFFFFFF0u),
        patch32(good, flash_count_at, 0x7FFFFFFFu),
        patch64(good, flash_size_at, ~0ull),
        patch64(good, sram_size_at, 1ull << 33),
        patch32(good, sram_count_at, 0x10000000u),
        patch32(good, sram_count_at, 100),  // count differs from the size
        eeprom_on_huge,
    };
    for (size_t i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(i);
        gba::GbaSave t;
        // The target holds a programmed byte of a different kind of chip, so even a partly applied
        // payload would show in the comparison below.
        t.configure_flash(65536);
        flash_cmd(t, 0xA0);
        t.flash_write(5, 0x66);
        const auto before = save_state(t);
        SnapshotReader r(hostile[i].data(), hostile[i].size());
        testing::internal::CaptureStderr();
        t.deserialize(r);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(r.ok);
        EXPECT_NE(err.find("[gba:save] SAV0 refused"), std::string::npos) << err;
        EXPECT_EQ(save_state(t), before);
    }
}
