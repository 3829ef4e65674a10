// gba::GbaBios: the user's 16 KiB BIOS dump. Loads it with a size check and an
// optional SHA-1 identity check, and answers the bus's reads of the BIOS area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gba {

inline constexpr uint32_t kBiosSize = 16384;

class GbaBios {
public:
    GbaBios() = default;

    // Reads the image from path. expected_sha1_hex may be empty (no identity
    // check); otherwise the image's digest must match it, in either letter
    // case. On failure returns false and, when error is set, a one-line reason.
    bool load_from_file(const std::string& path, const std::string& expected_sha1_hex, std::string* error);
    // Takes an image that was read already, with the SHA-1 (hex) worked out
    // from these same bytes when they were read, so it is not hashed again.
    // The size must be the BIOS's; the identity was checked by whoever read it.
    bool load_from_checked_image(const uint8_t* image, size_t size, const std::string& image_sha1_hex,
                                 std::string* error);

    // Little-endian reads with no alignment applied. 0 when no image is
    // loaded or any byte of the access lies outside the 16 KiB.
    uint32_t read8(uint32_t addr) const;
    uint32_t read16(uint32_t addr) const;
    uint32_t read32(uint32_t addr) const;

    bool loaded = false;
    uint8_t data[kBiosSize] = {};
    std::string sha1_hex;
};

}  // namespace gba
