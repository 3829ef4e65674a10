/*
 * Redirects the first 8 KiB of the ROM window through a table of sixteen page bases and
 * bounds-checks ROM offsets. configure decides from the image whether the mapper is on, then reset
 * lays out the power-on state. Register writes store the source, destination and length, and the
 * table changes once a command write reaches remap, so those three must be set before the command.
 * translate reads the resulting table on each lookup.
 */
#include "gba/matrix_memory.h"

#include <algorithm>

namespace gba {

namespace {

constexpr uint32_t kRegCommand = 0x0;
constexpr uint32_t kRegPhysical = 0x4;
constexpr uint32_t kRegVirtual = 0x8;
constexpr uint32_t kRegSize = 0xC;
constexpr uint32_t kPhysicalMask = 0x3FFFFFF;
constexpr uint32_t kVirtualMask = 0x7FFFFF;
// Destination and length must be whole pages inside the aperture.
constexpr uint32_t kPageBitsMask = 0x1E00;

}  // namespace

void GbaMatrixMemory::configure(const uint8_t* rom, uint64_t rom_size) {
    physical_size = rom_size;
    // The size test comes before the header byte is read, so index 0xAC is within the image by
    // then. physical_size is set even when the mapper stays off, because translate checks every
    // image against it.
    active = rom && rom_size > kRomWindowSize && rom[0xAC] == 'M';
    reset();
}

void GbaMatrixMemory::reset() {
    command = 0;
    physical = 0;
    virtual_addr = 0;
    size = 0x1000;
    commands = 0;
    highest_physical_end = 0;
    std::fill(std::begin(mappings), std::end(mappings), 0u);
    if (!active) return;
    // Power-on layout: the image's first 4 KiB in place, and the 4 KiB from
    // 0x200 on in the upper half, as a remap of 0x200 -> 0x1000 leaves it.
    for (uint32_t page = 0; page < 8; ++page) mappings[page] = page * kMatrixPageSize;
    physical = 0x200;
    virtual_addr = 0x1000;
    // Fills pages 8 to 15: page 8 gets 0x200 and page 15 gets 0x1000. Calling remap directly
    // leaves commands at 0, since command_check does the counting.
    remap();
}

bool GbaMatrixMemory::translate(uint64_t offset, uint64_t width, uint64_t* out) const {
    if (!out || width == 0) return false;
    if (active && offset < kMatrixApertureSize) {
        // With the power-on table, offset 0x1004 falls in page 8, whose base is 0x200, and becomes
        // 0x204.
        offset = uint64_t{mappings[offset / kMatrixPageSize]} + (offset & (kMatrixPageSize - 1));
    }
    // Comparing width with the room left avoids a sum that could overflow. On failure *out is left
    // untouched.
    if (offset > physical_size || physical_size - offset < width) return false;
    *out = offset;
    return true;
}

bool GbaMatrixMemory::is_register_address(uint32_t address) {
    // Bits 25 and up are ignored, so 0x08800100 and 0x0A800100 both match, as does any low byte.
    return (address & 0x1FFFF00) == 0x800100;
}

void GbaMatrixMemory::write32(uint32_t address, uint32_t value) {
    if (!active || !is_register_address(address)) return;
    write_register(address & 0x3C, value);
}

void GbaMatrixMemory::write16(uint32_t address, uint16_t value) {
    if (!active || !is_register_address(address)) return;
    // Only address bits 2-5 pick the register, so a halfword aimed at a
    // register's upper half lands on its lower half.
    switch (address & 0x3C) {
        case kRegCommand:
            command = (command & 0xFFFF0000u) | value;
            command_check();
            break;
        case kRegPhysical:
            physical = (physical & 0x3FF0000u) | value;
            break;
        case kRegVirtual:
            virtual_addr = (virtual_addr & 0x7F0000u) | value;
            break;
        case kRegSize: {
            const uint32_t t = (size & 0xFFFF0000u) | value;
            if (t != 0) size = t * kMatrixPageSize;
            break;
        }
        default:
            break;
    }
}

void GbaMatrixMemory::write_register(uint32_t reg_offset, uint32_t value) {
    switch (reg_offset) {
        case kRegCommand:
            command = value;
            command_check();
            break;
        case kRegPhysical:
            physical = value & kPhysicalMask;
            break;
        case kRegVirtual:
            virtual_addr = value & kVirtualMask;
            break;
        case kRegSize:
            if (value != 0) size = value * kMatrixPageSize;
            break;
        default:
            break;
    }
}

void GbaMatrixMemory::command_check() {
    // Bit 4 is ignored, so 0x01 and 0x11 both remap; other values are stored and do nothing.
    if ((command & ~0x10u) == 1 && remap()) ++commands;
}

bool GbaMatrixMemory::remap() {
    // The mask caps size at 0x1E00, so 0x2000 is refused. A refused remap leaves the table as it
    // was.
    if ((virtual_addr & ~kPageBitsMask) || (size & ~kPageBitsMask) || size == 0) return false;
    if (virtual_addr + size - 1 > kMatrixApertureSize - 1) return false;
    const uint32_t first = virtual_addr / kMatrixPageSize;
    for (uint32_t k = 0; k < size / kMatrixPageSize; ++k) {
        mappings[(first + k) & (kMatrixPageCount - 1)] = physical + k * kMatrixPageSize;
    }
    // Summed in 64 bits and capped below, so the high-water mark can't wrap.
    const uint64_t end = uint64_t{physical} + size;
    highest_physical_end =
        static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(highest_physical_end, end), 0xFFFFFFFFu));
    return true;
}

void GbaMatrixMemory::serialize(tarnwick::debug::SnapshotWriter& w) const {
    w.u8(active ? 1 : 0);
    w.u64(physical_size);
    w.u32(command);
    w.u32(physical);
    w.u32(virtual_addr);
    w.u32(size);
    w.u32(commands);
    w.u32(highest_physical_end);
    for (uint32_t m : mappings) w.u32(m);
}

void GbaMatrixMemory::deserialize(tarnwick::debug::SnapshotReader& r) {
    const bool stored_active = r.u8() != 0;
    const uint64_t stored_size = r.u64();
    GbaMatrixMemory loaded;
    // The whole record is read into a temporary first, in serialize's order, so the reader ends at
    // the same place whether or not the state is accepted.
    loaded.command = r.u32();
    loaded.physical = r.u32();
    loaded.virtual_addr = r.u32();
    loaded.size = r.u32();
    loaded.commands = r.u32();
    loaded.highest_physical_end = r.u32();
    for (uint32_t& m : loaded.mappings) m = r.u32();
    // A state saved with another image never switches the mapper on.
    if (stored_active && stored_size == physical_size && physical_size > kRomWindowSize) {
        command = loaded.command;
        physical = loaded.physical;
        virtual_addr = loaded.virtual_addr;
        size = loaded.size;
        commands = loaded.commands;
        highest_physical_end = loaded.highest_physical_end;
        std::copy(std::begin(loaded.mappings), std::end(loaded.mappings), mappings);
        active = true;
        return;
    }
    active = false;
    reset();
}

}  // namespace gba
