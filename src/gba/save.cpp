/*
 * Emulates three kinds of cartridge save memory: SRAM, Flash and EEPROM. A configure call enables
 * a chip and erases its image, a load call fills it from stored bytes, and the access methods then
 * run the chip's protocol. SRAM is plain memory, Flash advances a command state machine with each
 * write, and EEPROM collects request bits until a read or write is complete. The chips share one
 * dirty flag, which configuring or loading clears and changed contents set. Snapshots hold the
 * contents together with any half-finished command.
 */
#include "gba/save.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace gba {

namespace {

constexpr uint32_t kFlashUnlock1 = 0x5555;
constexpr uint32_t kFlashUnlock2 = 0x2AAA;
constexpr uint32_t kFlashSectorSize = 4096;
// Bits of an EEPROM request besides the address: the two request bits and
// the final bit, plus the 64 data bits of a write.
constexpr uint32_t kEepromReadExtraBits = 3;
constexpr uint32_t kEepromWriteExtraBits = 67;
// A read returns four dummy zeros, then the 64 data bits.
constexpr uint32_t kEepromReadDummyBits = 4;
constexpr uint32_t kEepromReadTotalBits = 68;

// The first two states wait for the rest of the unlock pair and the command; an erase needs a
// second unlock pair. The numbers are stored in snapshots, so renumbering them would change the
// meaning of saved states.
enum FlashState : uint8_t {
    kFlashIdle = 0,
    kFlashUnlocked1 = 1,
    kFlashCommand = 2,
    kFlashEraseAnnounced = 3,
    kFlashEraseUnlocked1 = 4,
    kFlashEraseCommand = 5,
    kFlashByteWrite = 6,
    kFlashBankSelect = 7,
};

}  // namespace

GbaSave::GbaSave() {
    std::memset(eeprom, 0xFF, sizeof(eeprom));
}

void GbaSave::configure_sram(uint64_t size) {
    sram_enabled = true;
    // An unsupported size falls back to kSramSize. The vector is given exactly sram_size bytes, an
    // equality that deserialize insists on.
    sram_size = (size == kSramSize || size == kSramLargeSize) ? size : kSramSize;
    sram.assign(sram_size, 0xFF);
    dirty = false;
}

void GbaSave::configure_eeprom(uint64_t size) {
    eeprom_enabled = true;
    // Zero or an oversized value selects the largest chip, which keeps eeprom_size within the
    // fixed array.
    if (size == 0 || size > kEepromMaxSize) size = kEepromMaxSize;
    eeprom_size = size;
    eeprom_addr_bits = size <= kEepromSmallSize ? 6 : 14;
    // Storage is addressed in blocks of 8 bytes, and the mask suits block counts that are powers
    // of two. For 8192 bytes there are 1024 blocks and the mask is 0x3FF, fewer bits than the 14
    // that are sent.
    eeprom_addr_mask = static_cast<uint32_t>(size / 8) - 1;
    std::memset(eeprom, 0xFF, sizeof(eeprom));
    eeprom_bits.clear();
    eeprom_reading = false;
    eeprom_read_offset = 0;
    eeprom_read_index = 0;
    dirty = false;
}

// A size other than kFlash64Size selects the two-bank chip. The manufacturer and device bytes are
// what flash_read returns in ID mode, so they have to change together with the size.
void GbaSave::configure_flash(uint64_t size) {
    flash_enabled = true;
    if (size == kFlash64Size) {
        flash_size = kFlash64Size;
        flash_device = 0x1C;
        flash_banks = 1;
    } else {
        flash_size = kFlash128Size;
        flash_device = 0x09;
        flash_banks = 2;
    }
    flash_manufacturer = 0xC2;
    flash_state = kFlashIdle;
    flash_id_mode = false;
    flash_bank = 0;
    flash.assign(flash_size, 0xFF);
    dirty = false;
}

// Shorter data is accepted and the rest reads as erased 0xFF; longer data is refused before
// anything changes. A null pointer is accepted with length 0, which erases the chip. The contents
// now equal what was supplied, so dirty is cleared.
bool GbaSave::load_sram_bytes(const uint8_t* data, uint64_t length) {
    if (!sram_enabled || (!data && length) || length > sram_size) return false;
    std::fill(sram.begin(), sram.end(), 0xFF);
    if (length) std::memcpy(sram.data(), data, length);
    dirty = false;
    return true;
}

bool GbaSave::load_eeprom_bytes(const uint8_t* data, uint64_t length) {
    if (!eeprom_enabled || (!data && length) || length > eeprom_size) return false;
    std::memset(eeprom, 0xFF, sizeof(eeprom));
    if (length) std::memcpy(eeprom, data, length);
    // A request begun against the old contents is dropped, so the next bit starts a new one.
    eeprom_bits.clear();
    eeprom_reading = false;
    eeprom_read_offset = 0;
    eeprom_read_index = 0;
    dirty = false;
    return true;
}

bool GbaSave::load_flash_bytes(const uint8_t* data, uint64_t length) {
    if (!flash_enabled || (!data && length) || length > flash_size) return false;
    std::fill(flash.begin(), flash.end(), 0xFF);
    if (length) std::memcpy(flash.data(), data, length);
    // Returns the chip to plain reads from bank 0, so a command or bank choice from before the
    // load cannot affect the new image.
    flash_state = kFlashIdle;
    flash_id_mode = false;
    flash_bank = 0;
    dirty = false;
    return true;
}

std::vector<uint8_t> GbaSave::sram_bytes() const {
    return sram_enabled ? sram : std::vector<uint8_t>{};
}

std::vector<uint8_t> GbaSave::eeprom_bytes() const {
    if (!eeprom_enabled) return {};
    // The array always has the maximum size, so the copy is cut to the configured chip.
    return std::vector<uint8_t>(eeprom, eeprom + std::min<uint64_t>(eeprom_size, kEepromMaxSize));
}

std::vector<uint8_t> GbaSave::flash_bytes() const {
    return flash_enabled ? flash : std::vector<uint8_t>{};
}

// ---- SRAM: mirrored through the whole save region ----

uint8_t GbaSave::sram_read(uint32_t offset) const {
    if (!sram_enabled || sram.empty()) return 0xFF;
    // The remainder repeats the image: with 32 KiB, offset 0x8005 reads cell 5.
    return sram[offset % sram.size()];
}

void GbaSave::sram_write(uint32_t offset, uint8_t value) {
    if (!sram_enabled || sram.empty()) return;
    uint8_t& cell = sram[offset % sram.size()];
    // Writing the value already there does not mark the save as changed.
    if (cell != value) dirty = true;
    cell = value;
}

// ---- Flash ----

uint8_t GbaSave::flash_read(uint32_t offset) const {
    if (!flash_enabled) return 0xFF;
    const uint32_t address = offset & 0xFFFF;
    // ID mode hides the stored bytes until a reset command, a load or a configure call ends it.
    if (flash_id_mode) {
        if (address == 0) return flash_manufacturer;
        if (address == 1) return flash_device;
        return 0xFF;
    }
    const uint64_t index = uint64_t{flash_bank} * kFlashBankSize + address;
    return index < flash.size() ? flash[index] : 0xFF;
}

// A command is 0xAA at 0x5555, 0x55 at 0x2AAA, then the command byte at 0x5555. A wrong step
// returns to idle, and the byte that broke the sequence is not tried as the start of a new one.
// Erasing repeats the unlock pair after 0x80 before the final byte.
void GbaSave::flash_write(uint32_t offset, uint8_t value) {
    if (!flash_enabled) return;
    const uint32_t address = offset & 0xFFFF;
    // 0xF0 is the chip's reset command everywhere except as the data byte of
    // a program command, where it is just data.
    if (value == 0xF0 && flash_state != kFlashByteWrite) {
        flash_state = kFlashIdle;
        flash_id_mode = false;
        return;
    }
    const uint64_t bank_base = uint64_t{flash_bank} * kFlashBankSize;
    switch (flash_state) {
        case kFlashIdle:
            if (value == 0xAA && address == kFlashUnlock1) flash_state = kFlashUnlocked1;
            break;
        case kFlashUnlocked1:
            flash_state = (value == 0x55 && address == kFlashUnlock2) ? kFlashCommand : kFlashIdle;
            break;
        case kFlashCommand:
            // Going idle first means an unknown command or a wrong address simply ends the
            // sequence; the known commands override it. ID mode is a separate flag, so new
            // commands can be started while it is on.
            flash_state = kFlashIdle;
            if (address != kFlashUnlock1) break;
            switch (value) {
                case 0x80:
                    flash_state = kFlashEraseAnnounced;
                    break;
                case 0x90:
                    flash_id_mode = true;
                    break;
                case 0xA0:
                    flash_state = kFlashByteWrite;
                    break;
                case 0xB0:
                    flash_state = kFlashBankSelect;
                    break;
                default:
                    break;
            }
            break;
        case kFlashEraseAnnounced:
            flash_state = (value == 0xAA && address == kFlashUnlock1) ? kFlashEraseUnlocked1 : kFlashIdle;
            break;
        case kFlashEraseUnlocked1:
            flash_state = (value == 0x55 && address == kFlashUnlock2) ? kFlashEraseCommand : kFlashIdle;
            break;
        case kFlashEraseCommand:
            flash_state = kFlashIdle;
            // 0x10 erases all banks and needs the command address. 0x30 erases one sector, and its
            // address is the one that picks the sector.
            if (value == 0x10 && address == kFlashUnlock1) {
                std::fill(flash.begin(), flash.end(), 0xFF);
                dirty = true;
            } else if (value == 0x30) {
                // Clearing the low 12 bits finds the sector's start: address 0x3ABC erases 0x3000
                // to 0x3FFF of the selected bank.
                const uint64_t start = bank_base + (address & ~(kFlashSectorSize - 1));
                if (start < flash.size()) {
                    const uint64_t end = std::min<uint64_t>(start + kFlashSectorSize, flash.size());
                    std::fill(flash.begin() + static_cast<std::ptrdiff_t>(start),
                              flash.begin() + static_cast<std::ptrdiff_t>(end), 0xFF);
                }
                dirty = true;
            }
            break;
        // One unlock sequence programs one byte; the state is idle again before the next write.
        case kFlashByteWrite: {
            flash_state = kFlashIdle;
            const uint64_t index = bank_base + address;
            if (index < flash.size()) {
                if (flash[index] != value) dirty = true;
                flash[index] = value;
            }
            break;
        }
        case kFlashBankSelect:
            flash_state = kFlashIdle;
            // The low bit chooses the bank on a two-bank chip; a one-bank chip stays at 0, which
            // keeps the index inside its image.
            flash_bank = flash_banks == 2 ? static_cast<uint8_t>(value & 1) : 0;
            break;
        // A loaded snapshot can carry a state number outside the enum; the next write brings it
        // back to idle.
        default:
            flash_state = kFlashIdle;
            break;
    }
}

// ---- EEPROM: one bit per access ----

uint32_t GbaSave::command_address() const {
    uint32_t address = 0;
    for (uint32_t i = 0; i < eeprom_addr_bits && 2 + i < eeprom_bits.size(); ++i) {
        address = (address << 1) | (eeprom_bits[2 + i] & 1u);
    }
    return address & eeprom_addr_mask;
}

uint32_t GbaSave::finish_eeprom_read() {
    // Turns the block number into a byte offset, then clears the request so that the next bit
    // written starts a fresh one.
    eeprom_read_offset = command_address() * 8;
    eeprom_read_index = 0;
    eeprom_reading = true;
    eeprom_bits.clear();
    return eeprom_read_offset;
}

void GbaSave::eeprom_write_bit(uint16_t value) {
    if (!eeprom_enabled) return;
    eeprom_bits.push_back(static_cast<uint8_t>(value & 1));
    // The second bit tells a read from a write, so nothing can be decided before it arrives.
    if (eeprom_bits.size() < 2) return;
    if (eeprom_bits[0] != 1) {
        // A request always starts with 1; anything else is dropped at once.
        eeprom_bits.clear();
        eeprom_reading = false;
        return;
    }
    const uint64_t n = eeprom_addr_bits;
    if (eeprom_bits[1] == 1) {
        // The final bit is counted but its value is not examined. A read request is complete at 9
        // bits with 6 address bits, and at 17 with 14.
        if (eeprom_bits.size() >= n + kEepromReadExtraBits) finish_eeprom_read();
        return;
    }
    // A write is complete at 73 bits with 6 address bits, or 81 with 14. Until then nothing is
    // stored, so a request that is cut short leaves the contents alone.
    if (eeprom_bits.size() < n + kEepromWriteExtraBits) return;
    const uint64_t base = uint64_t{command_address()} * 8;
    for (uint32_t byte = 0; byte < 8; ++byte) {
        uint8_t v = 0;
        for (uint32_t bit = 0; bit < 8; ++bit) {
            // Data bits arrive highest first. With 6 address bits they occupy positions 8 to 71,
            // and position 72 is the final bit.
            v = static_cast<uint8_t>((v << 1) | (eeprom_bits[2 + n + byte * 8 + bit] & 1u));
        }
        const uint64_t index = base + byte;
        if (index < eeprom_size && index < kEepromMaxSize) {
            if (eeprom[index] != v) dirty = true;
            eeprom[index] = v;
        }
    }
    eeprom_bits.clear();
    // With no read in progress eeprom_read_bit answers 1, which a game polling after a write takes
    // as finished.
    eeprom_reading = false;
}

uint8_t GbaSave::eeprom_read_bit() {
    if (!eeprom_enabled || !eeprom_reading) return 1;  // ready
    // Every call during a read uses up one bit. The first four are 0; call index 13 is data bit 9,
    // which is bit 6 of the block's second byte. After 68 bits the chip goes back to answering 1.
    const uint32_t k = eeprom_read_index++;
    uint8_t bit = 0;
    if (k >= kEepromReadDummyBits && k < kEepromReadTotalBits) {
        const uint32_t data_bit = k - kEepromReadDummyBits;
        const uint64_t index = uint64_t{eeprom_read_offset} + data_bit / 8;
        if (index < eeprom_size && index < kEepromMaxSize) {
            bit = (eeprom[index] >> (7 - data_bit % 8)) & 1;
        }
    }
    if (eeprom_read_index >= kEepromReadTotalBits) eeprom_reading = false;
    return bit;
}

// ---- SAV0 ----

void GbaSave::serialize(tarnwick::debug::SnapshotWriter& w) const {
    w.u8(eeprom_enabled ? 1 : 0);
    w.u8(dirty ? 1 : 0);
    w.u64(eeprom_size);
    w.u32(eeprom_addr_bits);
    w.u32(eeprom_addr_mask);
    w.bytes(eeprom, sizeof(eeprom));
    w.u32(static_cast<uint32_t>(eeprom_bits.size()));
    w.bytes(eeprom_bits.data(), eeprom_bits.size());
    w.u8(eeprom_reading ? 1 : 0);
    w.u32(eeprom_read_offset);
    w.u32(eeprom_read_index);
    w.u8(flash_enabled ? 1 : 0);
    w.u64(flash_size);
    w.u32(flash_banks);
    w.u8(flash_manufacturer);
    w.u8(flash_device);
    w.u8(flash_state);
    w.u8(flash_id_mode ? 1 : 0);
    w.u8(flash_bank);
    w.u32(static_cast<uint32_t>(flash.size()));
    w.bytes(flash.data(), flash.size());
    w.u8(sram_enabled ? 1 : 0);
    w.u64(sram_size);
    w.u32(static_cast<uint32_t>(sram.size()));
    w.bytes(sram.data(), sram.size());
}

namespace {

// Reads one SAV0 vector: a u32 count, then that many bytes. The count is
// checked against `limit` before anything is allocated, since a payload can
// announce any count. A missing count gives an empty vector; missing bytes
// give `count` zero bytes.
bool read_counted(tarnwick::debug::SnapshotReader& r, uint64_t limit, std::vector<uint8_t>& out,
                  uint64_t& bad_count) {
    const uint32_t count = r.u32();
    if (count > limit) {
        bad_count = count;
        return false;
    }
    out.assign(count, 0);
    r.bytes(out.data(), count);
    return true;
}

}  // namespace

void GbaSave::deserialize(tarnwick::debug::SnapshotReader& r) {
    // Parse into a copy and take it over only when it keeps the chip's
    // invariants (image sizes matching their vectors, bounded EEPROM), so a
    // damaged or hostile payload never leaves a half-loaded chip behind.
    GbaSave next = *this;
    uint64_t bad_count = 0;
    const char* refused = nullptr;

    next.eeprom_enabled = r.u8() != 0;
    next.dirty = r.u8() != 0;
    next.eeprom_size = r.u64();
    next.eeprom_addr_bits = r.u32();
    next.eeprom_addr_mask = r.u32();
    r.bytes(next.eeprom, sizeof(next.eeprom));
    // The longest pending request is an 8 KiB write one bit short of complete.
    const uint64_t max_pending = 14 + kEepromWriteExtraBits - 1;
    if (!read_counted(r, max_pending, next.eeprom_bits, bad_count)) {
        refused = "EEPROM request bit count";
    }
    next.eeprom_reading = r.u8() != 0;
    next.eeprom_read_offset = r.u32();
    next.eeprom_read_index = r.u32();

    // Older payloads end after the EEPROM fields (or after Flash); the chips
    // they do not mention keep their state.
    const bool full_so_far = r.ok;
    if (!refused && !(full_so_far && r.at_end())) {
        next.flash_enabled = r.u8() != 0;
        next.flash_size = r.u64();
        next.flash_banks = r.u32();
        next.flash_manufacturer = r.u8();
        next.flash_device = r.u8();
        next.flash_state = r.u8();
        next.flash_id_mode = r.u8() != 0;
        next.flash_bank = r.u8();
        // The announced size is bounded first because it then serves as the limit for the image
        // count.
        if (next.flash_size > kFlash128Size) {
            refused = "Flash size";
            bad_count = next.flash_size;
        } else if (!read_counted(r, next.flash_size, next.flash, bad_count)) {
            refused = "Flash image count";
        }
        if (!refused && !(r.ok && r.at_end())) {
            next.sram_enabled = r.u8() != 0;
            next.sram_size = r.u64();
            if (next.sram_size > kSramLargeSize) {
                refused = "SRAM size";
                bad_count = next.sram_size;
            } else if (!read_counted(r, next.sram_size, next.sram, bad_count)) {
                refused = "SRAM image count";
            }
        }
    }

    if (!refused) {
        if (next.eeprom_size > kEepromMaxSize) {
            refused = "EEPROM size";
            bad_count = next.eeprom_size;
        } else if (next.eeprom_enabled && next.eeprom_size == 0) {
            refused = "EEPROM size";
            bad_count = 0;
        } else if (next.eeprom_enabled &&
                   next.eeprom_bits.size() >= uint64_t{next.eeprom_addr_bits} + kEepromWriteExtraBits) {
            refused = "EEPROM request bit count";
            bad_count = next.eeprom_bits.size();
        } else if (next.flash.size() != next.flash_size || (next.flash_enabled && next.flash_size == 0)) {
            refused = "Flash image count";
            bad_count = next.flash.size();
        } else if (next.sram.size() != next.sram_size || (next.sram_enabled && next.sram_size == 0)) {
            refused = "SRAM image count";
            bad_count = next.sram.size();
        }
    }

    if (refused) {
        std::fprintf(stderr, "[gba:save] SAV0 refused: %s %llu does not fit the save chip\n", refused,
                     static_cast<unsigned long long>(bad_count));
        // Marks the reader as failed for the caller and returns before the copy is taken over, so
        // the current save contents and protocol state remain.
        r.ok = false;
        return;
    }
    *this = std::move(next);
}

}  // namespace gba
