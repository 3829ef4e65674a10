// Digests the launcher identifies images by: CRC-32 (ROM checks, BPS
// patches), SHA-1 (accepted ROM list, patched-ROM cache names) and SHA-256
// (accepted ROM list of other hosts). One-shot functions over a buffer.
#pragma once

#include <cstdint>

uint32_t velui_crc32_compute(const void* data, uint64_t length);
void velui_sha1_compute(const void* data, uint64_t length, uint8_t out[20]);
void velui_sha256_compute(const void* data, uint64_t length, uint8_t out[32]);
// 40 lower-case hexadecimal digits and a terminator into out (41 bytes).
void velui_sha1_hex(const uint8_t digest[20], char out[41]);
