// gba::sha1: the SHA-1 digest of a byte buffer. Identifies the user's ROM and
// BIOS dumps against the digests the session is configured with.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace gba {

struct Sha1Digest {
    std::array<uint8_t, 20> bytes{};

    // 40 lower-case hexadecimal characters, two per byte.
    std::string hex() const;
};

// Uses the processor's SHA instructions where it has them.
Sha1Digest sha1(const void* data, uint64_t length);
// The same digest worked out without them, to check one against the other.
Sha1Digest sha1_portable(const void* data, uint64_t length);

}  // namespace gba
