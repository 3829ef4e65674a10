/*
 * Fills a fixed 16 KiB buffer with a BIOS image, taken from a file or from bytes already in
 * memory, and answers little-endian reads from it. Both loaders clear the loaded flag and the
 * digest first and raise the flag only once the image is accepted. The readers test that flag
 * before they touch the buffer, so a failed reload also hides an image that was readable before.
 */
#include "gba/bios.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "gba/sha1.h"

namespace gba {
namespace {

// Digests are hex text; a configured digest may have been copied from a tool
// that prints upper case, and it still names the same image.
bool same_digest(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

void set_error(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

bool GbaBios::load_from_file(const std::string& path, const std::string& expected_sha1_hex,
                             std::string* error) {
    loaded = false;
    sha1_hex.clear();

    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        set_error(error, "open failed: " + path);
        return false;
    }

    // Starting at -1 sends a failed seek, and an ftell that returns -1, into the mismatch branch.
    // Testing the length first also refuses a longer file, whose first 16384 bytes fread would
    // accept.
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size != static_cast<long>(kBiosSize)) {
        const std::string got = size < 0 ? std::string("<seek failed>") : std::to_string(size);
        set_error(error, "BIOS size mismatch: expected 16384 bytes, got " + got);
        std::fclose(f);
        return false;
    }
    std::fseek(f, 0, SEEK_SET);
    const size_t got = std::fread(data, 1, kBiosSize, f);
    std::fclose(f);
    if (got != kBiosSize) {
        set_error(error, "short read from BIOS file: " + path);
        return false;
    }

    // The digest is stored before the comparison, so after a mismatch sha1_hex names the rejected
    // image while loaded stays false.
    sha1_hex = sha1(data, kBiosSize).hex();
    if (expected_sha1_hex.empty() || same_digest(expected_sha1_hex, sha1_hex)) {
        loaded = true;
        return true;
    }
    // The image stays in data, but reads answer 0 until a load succeeds.
    set_error(error, "BIOS SHA-1 mismatch: got " + sha1_hex + " expected " + expected_sha1_hex);
    return false;
}

bool GbaBios::load_from_checked_image(const uint8_t* image, size_t size, const std::string& image_sha1_hex,
                                      std::string* error) {
    loaded = false;
    sha1_hex.clear();
    if (image == nullptr || size != kBiosSize) {
        set_error(error, "BIOS size mismatch: expected 16384 bytes, got " + std::to_string(image ? size : 0));
        return false;
    }
    std::memcpy(data, image, kBiosSize);
    sha1_hex = image_sha1_hex;
    loaded = true;
    return true;
}

uint32_t GbaBios::read8(uint32_t addr) const {
    if (!loaded || addr >= kBiosSize) return 0;
    return data[addr];
}

uint32_t GbaBios::read16(uint32_t addr) const {
    // The last halfword starts at 0x3FFE. Bounding addr itself, not addr + 1, keeps 0xFFFFFFFF
    // from wrapping round to a valid index.
    if (!loaded || addr >= kBiosSize - 1) return 0;
    return uint32_t{data[addr]} | (uint32_t{data[addr + 1]} << 8);
}

uint32_t GbaBios::read32(uint32_t addr) const {
    if (!loaded || addr >= kBiosSize - 3) return 0;
    return uint32_t{data[addr]} | (uint32_t{data[addr + 1]} << 8) | (uint32_t{data[addr + 2]} << 16) |
           (uint32_t{data[addr + 3]} << 24);
}

}  // namespace gba
