// High-level BIOS services: the arithmetic, copy, affine, unpacking and
// decompression SWIs performed natively on the guest registers and memory
// with a modelled cycle cost; every other SWI is left to the recompiled BIOS.
// Also the CPU state the BIOS leaves when it jumps to the cartridge.
#pragma once

#include <cstdint>

namespace gba {

enum class BiosHleMode : uint32_t {
    Lle = 0,  // every SWI enters the recompiled BIOS
    Hle = 1,  // high-level services, the recompiled BIOS for the rest
};

// The checksum the genuine BIOS image reports for itself (SWI 0x0D).
constexpr uint32_t kGenuineBiosChecksum = 0xBAAE187Fu;

void bios_hle_set_mode(BiosHleMode mode);
BiosHleMode bios_hle_mode();
const char* bios_hle_mode_name(BiosHleMode mode);
void bios_hle_boot_skip(uint32_t entry);

namespace bios_hle {

// The SWI hook: 1 when the service was performed here, 0 to decline.
int dispatch(uint32_t swi_number, uint32_t comment_low_byte);

}  // namespace bios_hle

}  // namespace gba
