// ROM patch appliers: IPS, IPS32 and BPS (version 1), in memory. Each takes
// the source image and the patch and, on success, hands back a malloc'd
// patched image the caller frees. Nothing is printed; callers word failures.
#pragma once

#include <cstdint>

// No patched image may grow beyond this: far above any cartridge image, and it
// keeps a hostile IPS32 offset or BPS target size from asking for gigabytes.
inline constexpr uint64_t kRomPatchMaxOutput = 64ull << 20;

// Why an applier refused, for callers that want to say more than "rejected".
enum class RomPatchFailure { None, Invalid, TooLarge, OutOfMemory };

// 1 IPS ("PATCH"), 2 IPS32 ("IPS32"), 3 BPS ("BPS1"), 0 anything else.
int ips_detect_format(const uint8_t* data, uint64_t length);
int ips_apply(const uint8_t* source, uint64_t source_length, const uint8_t* patch, uint64_t patch_length,
              uint8_t** out, uint64_t* out_length, RomPatchFailure* why = nullptr);
int bps_apply(const uint8_t* source, uint64_t source_length, const uint8_t* patch, uint64_t patch_length,
              uint8_t** out, uint64_t* out_length, RomPatchFailure* why = nullptr);
int rom_patch_apply(const uint8_t* source, uint64_t source_length, const uint8_t* patch,
                    uint64_t patch_length, uint8_t** out, uint64_t* out_length,
                    RomPatchFailure* why = nullptr);
