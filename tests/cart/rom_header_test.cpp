/*
 * Checks how a raw GBA cartridge image is turned into header facts, a save type and a CRC-32,
 * using images built in memory. The header tests take the passing image from good_image, alter
 * chosen bytes and look at what parse_rom reports. The save-type tests plant a signature at a
 * chosen offset in a blank buffer, mostly calling detect_save_type directly. The CRC tests use
 * fixed results and a plain table version computed on the spot. No state is shared between tests,
 * so they can run in any order.
 */
#include "gba/rom_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A header that passes every check: B over the header, fixed byte, a logo area
// that is neither blank nor erased, and a correct complement byte.
std::vector<uint8_t> good_image(size_t size = 0x200) {
    std::vector<uint8_t> rom(size, 0);
    // The low 24 bits count words from two instructions ahead of the branch: 0x08000000 + 8 + 0x2E
    // * 4 = 0x080000C0, the first address after the 0xC0-byte header.
    const uint32_t entry = 0xEA00002E;
    std::memcpy(rom.data(), &entry, 4);
    // LogoAreaFillLimit depends on this pattern: its last 16 bytes contain neither 0x00 nor 0xFF,
    // so a partial fill there has an exact count.
    for (size_t i = 0x04; i < 0xA0; ++i) rom[i] = static_cast<uint8_t>(i * 7);
    std::memcpy(rom.data() + 0xA0, "QUILLMOOR", 9);
    std::memcpy(rom.data() + 0xAC, "AQME", 4);
    std::memcpy(rom.data() + 0xB0, "01", 2);
    rom[0xB2] = 0x96;
    unsigned sum = 0;
    // Has to run after the title, codes and fixed byte are written, because they all lie in the
    // summed range. The stored byte makes sum + byte + 0x19 equal 0 modulo 256, so changing
    // anything in 0xA0..0xBC later leaves the checksum stale.
    for (size_t i = 0xA0; i <= 0xBC; ++i) sum += rom[i];
    rom[0xBD] = static_cast<uint8_t>(0u - sum - 0x19u);
    return rom;
}

void put_word(std::vector<uint8_t>& rom, size_t at, uint32_t w) {
    std::memcpy(rom.data() + at, &w, 4);
}

}  // namespace

TEST(RomHeader, GoodImageParses) {
    const auto rom = good_image();
    const gba::RomHeader h = gba::parse_rom(rom.data(), rom.size());
    EXPECT_TRUE(h.valid);
    EXPECT_EQ(h.error, "");
    EXPECT_TRUE(h.entry_is_branch);
    EXPECT_EQ(h.entry_target, 0x080000C0u);
    EXPECT_EQ(h.title, "QUILLMOOR");
    EXPECT_EQ(h.game_code, "AQME");
    EXPECT_EQ(h.maker_code, "01");
    EXPECT_TRUE(h.checksum_ok);
    EXPECT_TRUE(h.logo_present);
    EXPECT_EQ(h.save_type, gba::SaveType::Unknown);
    EXPECT_EQ(h.save_signature, "");
}

TEST(RomHeader, TooSmallKeepsDefaults) {
    auto rom = good_image();
    // The buffer really holds 0x200 bytes, so this shows that the passed size decides: 191 is one
    // short of 0xC0, while 192 is accepted below.
    const gba::RomHeader h = gba::parse_rom(rom.data(), 191);
    EXPECT_FALSE(h.valid);
    EXPECT_EQ(h.error, "rom smaller than header (need at least 0xC0 bytes)");
    EXPECT_EQ(h.entry_word, 0u);
    EXPECT_EQ(h.title, "");
    // A null pointer is refused with the same message even though the size given would be large
    // enough.
    const gba::RomHeader n = gba::parse_rom(nullptr, 4096);
    EXPECT_EQ(n.error, h.error);
    EXPECT_TRUE(gba::parse_rom(rom.data(), 192).valid);
}

TEST(RomHeader, EntryWordAndChecksInOrder) {
    struct Case {
        uint32_t entry;
        uint8_t fixed;
        uint8_t unit;
        bool valid;
        uint32_t target;
        const char* error;
    };
    // Rows with several faults pin the order: entry word, then fixed byte, then unit code, with
    // the first failure giving the error. The target is 0 only where the entry word is refused; a
    // later failure leaves it filled in. For the BL row, 0x08000000 + 8 - 2 * 4 = 0x08000000.
    const Case cases[] = {
        {0xEA00002E, 0x96, 0, true, 0x080000C0, ""},
        {0xEBFFFFFE, 0x96, 0, true, 0x08000000, ""},  // BL, offset -2
        {0xE3A00000, 0x96, 0, false, 0, "entry word is not an ARM B/BL"},
        {0x0A00002E, 0x96, 0, false, 0, "entry word is not an ARM B/BL"},  // conditional
        {0xEA00002E, 0x95, 0, false, 0x080000C0, "fixed byte 0xB2 != 0x96"},
        {0xEA00002E, 0x96, 1, false, 0x080000C0, "main unit code != 0"},
        {0xEA00002E, 0x00, 1, false, 0x080000C0, "fixed byte 0xB2 != 0x96"},
        {0xE3A00000, 0x00, 1, false, 0, "entry word is not an ARM B/BL"},
    };
    for (const Case& c : cases) {
        auto rom = good_image();
        put_word(rom, 0, c.entry);
        rom[0xB2] = c.fixed;
        rom[0xB3] = c.unit;
        const gba::RomHeader h = gba::parse_rom(rom.data(), rom.size());
        SCOPED_TRACE(testing::Message() << std::hex << c.entry << " " << int{c.fixed} << " " << int{c.unit});
        EXPECT_EQ(h.valid, c.valid);
        EXPECT_EQ(h.entry_target, c.target);
        EXPECT_EQ(h.error, c.error);
    }
}

TEST(RomHeader, ChecksumMismatchIsOnlyReported) {
    auto rom = good_image();
    // Only the stored byte changes, not the range it covers, so the computed value must differ
    // from it in exactly bit 0.
    rom[0xBD] ^= 1;
    const gba::RomHeader h = gba::parse_rom(rom.data(), rom.size());
    EXPECT_TRUE(h.valid);
    EXPECT_FALSE(h.checksum_ok);
    EXPECT_EQ(h.computed_checksum, static_cast<uint8_t>(h.header_checksum ^ 1));
}

TEST(RomHeader, LogoAreaFillLimit) {
    for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
        auto rom = good_image();
        // The logo area 0x04..0x9F is 156 bytes long. With 140 of them filled (89.7%) it still
        // counts as a logo; one more (90.4%) and it does not. The image stays valid either way.
        std::memset(rom.data() + 4, fill, 140);
        EXPECT_TRUE(gba::parse_rom(rom.data(), rom.size()).logo_present);
        std::memset(rom.data() + 4, fill, 141);
        const gba::RomHeader h = gba::parse_rom(rom.data(), rom.size());
        EXPECT_FALSE(h.logo_present);
        EXPECT_TRUE(h.valid);
    }
}

TEST(RomHeader, TitleKeepsInnerNulsAndCutsTrailingFill) {
    auto rom = good_image();
    // Trailing spaces go but the NUL between B and C stays, so the expected string needs an
    // explicit length of 4; a plain literal would end at the NUL.
    const uint8_t title[12] = {0x41, 0x42, 0x00, 0x43, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
    std::memcpy(rom.data() + 0xA0, title, 12);
    EXPECT_EQ(gba::parse_rom(rom.data(), rom.size()).title, std::string("AB\0C", 4));
    // Six spaces followed by six NULs: trimming has to remove both kinds of fill to reach an empty
    // title.
    std::memset(rom.data() + 0xA0, 0x20, 6);
    std::memset(rom.data() + 0xA6, 0x00, 6);
    EXPECT_EQ(gba::parse_rom(rom.data(), rom.size()).title, "");
}

TEST(SaveSignature, ScanFindsWordAlignedLowestMatch) {
    std::vector<uint8_t> rom(0x3000, 0);
    // 0x1002 is not a multiple of 4, so the scan passes over it, and a scan without a match must
    // leave both outputs as they were.
    std::memcpy(rom.data() + 0x1002, "FLASH1M_V103", 12);
    uint32_t off = 0xDEAD;
    std::string text = "untouched";
    EXPECT_EQ(gba::detect_save_type(rom.data(), rom.size(), &off, &text), gba::SaveType::Unknown);
    EXPECT_EQ(off, 0xDEADu);
    EXPECT_EQ(text, "untouched");

    std::memcpy(rom.data() + 0x1004, "FLASH1M_V103", 12);
    EXPECT_EQ(gba::detect_save_type(rom.data(), rom.size(), &off, &text), gba::SaveType::Flash1M);
    EXPECT_EQ(off, 0x1004u);
    // The reported text is the matched signature alone, without the version digits that follow it
    // in the image.
    EXPECT_EQ(text, "FLASH1M_V");

    std::vector<uint8_t> both(0x3000, 0);
    // The SRAM text is written first but lies higher; the match at the lower offset, 0x1000, is
    // the one expected.
    std::memcpy(both.data() + 0x2000, "SRAM_V113", 9);
    std::memcpy(both.data() + 0x1000, "EEPROM_V124", 11);
    EXPECT_EQ(gba::detect_save_type(both.data(), both.size(), &off, &text), gba::SaveType::Eeprom);
    EXPECT_EQ(text, "EEPROM_V");
    EXPECT_EQ(gba::detect_save_type(both.data(), both.size(), nullptr, nullptr), gba::SaveType::Eeprom);
}

TEST(SaveSignature, EachTextAndItsType) {
    // FLASH_V and FLASH512_V both mean the 64KB type, so the returned text is what tells them
    // apart.
    const std::pair<const char*, gba::SaveType> rows[] = {
        {"EEPROM_V", gba::SaveType::Eeprom},   {"SRAM_V", gba::SaveType::Sram},
        {"FLASH1M_V", gba::SaveType::Flash1M}, {"FLASH512_V", gba::SaveType::Flash512},
        {"FLASH_V", gba::SaveType::Flash512},
    };
    for (const auto& [sig, type] : rows) {
        std::vector<uint8_t> rom(64, 0);
        std::memcpy(rom.data() + 8, sig, std::strlen(sig));
        std::string text;
        EXPECT_EQ(gba::detect_save_type(rom.data(), rom.size(), nullptr, &text), type) << sig;
        EXPECT_EQ(text, sig);
    }
}

TEST(SaveSignature, ScanBounds) {
    std::vector<uint8_t> rom(192, 0);
    // A 192-byte image is scanned up to offset 172 (172 + 16 < 192).
    std::memcpy(rom.data() + 172, "SRAM_V", 6);
    EXPECT_EQ(gba::detect_save_type(rom.data(), rom.size(), nullptr, nullptr), gba::SaveType::Sram);
    std::fill(rom.begin(), rom.end(), 0);
    // The text would fit here, but 176 + 16 is not below 192, so this offset is no longer scanned.
    std::memcpy(rom.data() + 176, "SRAM_V", 6);
    EXPECT_EQ(gba::detect_save_type(rom.data(), rom.size(), nullptr, nullptr), gba::SaveType::Unknown);

    std::vector<uint8_t> tiny(16, 0);
    std::memcpy(tiny.data(), "SRAM_V", 6);
    // With 16 bytes not even offset 0 qualifies, as 0 + 16 < 16 is false. Size 15 covers the case
    // where an unsigned size - 16 would wrap to a huge limit.
    EXPECT_EQ(gba::detect_save_type(tiny.data(), 16, nullptr, nullptr), gba::SaveType::Unknown);
    EXPECT_EQ(gba::detect_save_type(tiny.data(), 15, nullptr, nullptr), gba::SaveType::Unknown);
    EXPECT_EQ(gba::detect_save_type(nullptr, 1000, nullptr, nullptr), gba::SaveType::Unknown);

    // The header parse scans the whole image, also one it then rejects.
    std::vector<uint8_t> bad(0x400, 0);
    std::memcpy(bad.data() + 0x300, "FLASH_V", 7);
    // An all-zero entry word is no branch, so the header is rejected, yet the save fields must
    // still be filled.
    const gba::RomHeader h = gba::parse_rom(bad.data(), bad.size());
    EXPECT_FALSE(h.valid);
    EXPECT_EQ(h.save_type, gba::SaveType::Flash512);
    EXPECT_EQ(h.save_signature_offset, 0x300u);
    EXPECT_EQ(h.save_signature, "FLASH_V");
}

TEST(SaveTypeName, Texts) {
    EXPECT_STREQ(gba::save_type_name(gba::SaveType::Unknown), "unknown");
    EXPECT_STREQ(gba::save_type_name(gba::SaveType::Sram), "SRAM");
    EXPECT_STREQ(gba::save_type_name(gba::SaveType::Flash512), "Flash 64KB (512 Kbit)");
    EXPECT_STREQ(gba::save_type_name(gba::SaveType::Flash1M), "Flash 128KB (1 Mbit)");
    EXPECT_STREQ(gba::save_type_name(gba::SaveType::Eeprom), "EEPROM");
    // A value outside the enumerators gets a printable text instead of a null pointer.
    EXPECT_STREQ(gba::save_type_name(static_cast<gba::SaveType>(9)), "?");
}

TEST(Crc32, KnownValues) {
    // With no input the all-ones start value meets the all-ones final XOR and gives 0, and the
    // null pointer is not read.
    EXPECT_EQ(gba::crc32(nullptr, 0), 0u);
    EXPECT_EQ(gba::crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(gba::crc32("a", 1), 0xE8B7BE43u);
    const std::vector<uint8_t> zeros(32, 0);
    EXPECT_EQ(gba::crc32(zeros.data(), zeros.size()), 0x190A55ADu);
}

// Eight bytes at a time against one at a time, over every length and start
// alignment of a few words, so the whole-word part and the tail both count.
TEST(Crc32, EqualsTheByteAtATimeRegister) {
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Each entry is the effect of shifting one byte through the reflected CRC-32 polynomial,
        // low bit first.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    std::vector<uint8_t> bytes(96);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 167 + 29);
    for (size_t start = 0; start < 8; ++start) {
        for (size_t n = 0; start + n <= bytes.size(); ++n) {
            uint32_t c = 0xFFFFFFFFu;
            for (size_t i = 0; i < n; ++i) c = table[(c ^ bytes[start + i]) & 0xFF] ^ (c >> 8);
            // ASSERT stops at the first mismatch, since one fault could otherwise be printed for
            // hundreds of start and length pairs.
            ASSERT_EQ(gba::crc32(bytes.data() + start, n), c ^ 0xFFFFFFFFu) << start << "+" << n;
        }
    }
}
