/*
 * Decodes a cartridge image's header, judges whether it looks bootable, and finds its save chip.
 * parse_rom is the main path: it fills one RomHeader from fixed offsets, runs detect_save_type
 * over the whole image, and settles valid or error last. The functions share no mutable state; the
 * CRC tables are built at compile time, and crc32 uses all eight while crc32_byte_table exposes
 * the first.
 */
#include "gba/rom_header.h"

#include <array>
#include <cstring>

namespace gba {

namespace {

constexpr uint64_t kHeaderSize = 0xC0;
constexpr uint64_t kLogoStart = 0x04;
constexpr uint64_t kLogoEnd = 0xA0;
// A logo area made almost entirely of one fill byte is blank or erased.
constexpr unsigned kLogoFillLimit = 140;
constexpr uint64_t kTitleOffset = 0xA0;
constexpr uint64_t kTitleLength = 12;
constexpr uint8_t kFixedByte = 0x96;

struct SaveSignature {
    const char* text;
    SaveType type;
};

// The save libraries leave their name and version in the image; the first
// match at the lowest word-aligned offset names the chip.
constexpr SaveSignature kSaveSignatures[] = {
    {"EEPROM_V", SaveType::Eeprom},     {"SRAM_V", SaveType::Sram},      {"FLASH1M_V", SaveType::Flash1M},
    {"FLASH512_V", SaveType::Flash512}, {"FLASH_V", SaveType::Flash512},
};

// Builds the word from single bytes, so neither host byte order nor pointer alignment matters.
uint32_t read_le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Table k gives a byte's term k bytes before the register takes it, so
// eight bytes go in with eight independent look-ups instead of a chain of
// eight.
constexpr std::array<std::array<uint32_t, 256>, 8> make_crc_tables() {
    std::array<std::array<uint32_t, 256>, 8> tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][i] = c;
    }
    // Each table is the previous one moved on by a zero byte, so they must be filled in rising
    // order.
    for (size_t k = 1; k < 8; ++k) {
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t c = tables[k - 1][i];
            tables[k][i] = tables[0][c & 0xFF] ^ (c >> 8);
        }
    }
    return tables;
}

constexpr std::array<std::array<uint32_t, 256>, 8> kCrcTables = make_crc_tables();

}  // namespace

const char* save_type_name(SaveType type) {
    switch (type) {
        case SaveType::Unknown:
            return "unknown";
        case SaveType::Sram:
            return "SRAM";
        case SaveType::Flash512:
            return "Flash 64KB (512 Kbit)";
        case SaveType::Flash1M:
            return "Flash 128KB (1 Mbit)";
        case SaveType::Eeprom:
            return "EEPROM";
    }
    return "?";
}

// Either out pointer may be null; both targets keep their old values when nothing matches.
SaveType detect_save_type(const uint8_t* data, uint64_t size, uint32_t* offset, std::string* text) {
    if (!data || size < 16) return SaveType::Unknown;
    // The bound leaves at least 17 bytes from at, more than the longest signature's 10, so memcmp
    // stays inside the image.
    for (uint64_t at = 0; at + 16 < size; at += 4) {
        // Every signature begins with one of these letters; most words of an
        // image begin with none of them.
        const uint8_t first = data[at];
        if (first != 'E' && first != 'S' && first != 'F') continue;
        for (const SaveSignature& sig : kSaveSignatures) {
            const size_t len = std::strlen(sig.text);
            if (std::memcmp(data + at, sig.text, len) != 0) continue;
            if (offset) *offset = static_cast<uint32_t>(at);
            if (text) *text = sig.text;
            return sig.type;
        }
    }
    return SaveType::Unknown;
}

RomHeader parse_rom(const uint8_t* data, uint64_t size) {
    RomHeader h;
    if (!data || size < kHeaderSize) {
        h.error = "rom smaller than header (need at least 0xC0 bytes)";
        return h;
    }
    h.entry_word = read_le32(data);
    // An unconditional ARM B or BL (the link bit is not examined).
    if ((h.entry_word >> 28) == 0xE && ((h.entry_word >> 25) & 7) == 5) {
        h.entry_is_branch = true;
        // Shifting up and back down spreads bit 23 over the top byte, so backward branches come
        // out negative. The base is the cartridge start plus 8, because an ARM branch counts from
        // two instructions ahead. 0xEA00002E gives 0x2E * 4 = 0xB8 and the target 0x080000C0.
        const int32_t imm = static_cast<int32_t>(h.entry_word << 8) >> 8;
        h.entry_target = 0x08000008u + static_cast<uint32_t>(imm) * 4u;
    }
    unsigned zeros = 0;
    unsigned ones = 0;
    for (uint64_t i = kLogoStart; i < kLogoEnd; ++i) {
        zeros += data[i] == 0x00;
        ones += data[i] == 0xFF;
    }
    // Judges 156 bytes by their fill only; the result does not influence valid.
    h.logo_present = zeros <= kLogoFillLimit && ones <= kLogoFillLimit;

    uint64_t title_len = kTitleLength;
    while (title_len > 0) {
        const uint8_t b = data[kTitleOffset + title_len - 1];
        if (b != 0x00 && b != 0x20) break;
        --title_len;
    }
    h.title.assign(reinterpret_cast<const char*>(data + kTitleOffset), title_len);
    h.game_code.assign(reinterpret_cast<const char*>(data + 0xAC), 4);
    h.maker_code.assign(reinterpret_cast<const char*>(data + 0xB0), 2);
    h.fixed_byte = data[0xB2];
    h.unit_code = data[0xB3];
    h.version = data[0xBC];
    h.header_checksum = data[0xBD];
    unsigned sum = 0;
    for (uint64_t i = 0xA0; i <= 0xBC; ++i) sum += data[i];
    // Keeps the low byte of -(sum + 0x19). If 0x96 at 0xB2 is the only nonzero byte summed, 0x96 +
    // 0x19 = 0xAF and the checksum is 0x51.
    h.computed_checksum = static_cast<uint8_t>(0u - sum - 0x19u);
    h.checksum_ok = h.header_checksum == h.computed_checksum;

    h.save_type = detect_save_type(data, size, &h.save_signature_offset, &h.save_signature);

    // The first failing check supplies the error text. A wrong checksum is reported through
    // checksum_ok alone and leaves valid unaffected.
    if (!h.entry_is_branch) {
        h.error = "entry word is not an ARM B/BL";
    } else if (h.fixed_byte != kFixedByte) {
        h.error = "fixed byte 0xB2 != 0x96";
    } else if (h.unit_code != 0) {
        h.error = "main unit code != 0";
    } else {
        h.valid = true;
    }
    return h;
}

const std::array<uint32_t, 256>& crc32_byte_table() {
    return kCrcTables[0];
}

uint32_t crc32(const void* data, uint64_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    const auto& t = kCrcTables;
    uint32_t c = 0xFFFFFFFFu;
    uint64_t i = 0;
    // The register is four bytes wide, so it mixes into lo only. The first byte has seven more
    // behind it and therefore uses table 7, the last uses table 0. Up to seven leftover bytes go
    // through the plain loop, and size 0 returns 0.
    for (; i + 8 <= size; i += 8) {
        const uint32_t lo = c ^ read_le32(p + i);
        const uint32_t hi = read_le32(p + i + 4);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (; i < size; ++i) c = t[0][(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

}  // namespace gba
