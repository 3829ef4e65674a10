#include "gba/sha1.h"

#include <cstring>

namespace gba {
namespace {

uint32_t rotl(uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

void compress(uint32_t state[5], const uint8_t block[64]) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
        w[i] = (uint32_t{block[i * 4]} << 24) | (uint32_t{block[i * 4 + 1]} << 16) |
               (uint32_t{block[i * 4 + 2]} << 8) | uint32_t{block[i * 4 + 3]};
    }
    for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const uint32_t t = rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

}  // namespace

std::string Sha1Digest::hex() const {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(40);
    for (uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xF]);
    }
    return out;
}

Sha1Digest sha1(const void* data, uint64_t length) {
    uint32_t state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    const auto* p = static_cast<const uint8_t*>(data);

    uint64_t left = length;
    while (left >= 64) {
        compress(state, p);
        p += 64;
        left -= 64;
    }

    // Padding: a one bit, zeros, then the message length in bits as a
    // big-endian 64-bit number, filling one or two final blocks.
    uint8_t tail[128] = {};
    if (left) std::memcpy(tail, p, static_cast<size_t>(left));
    tail[left] = 0x80;
    const size_t tail_len = left < 56 ? 64 : 128;
    const uint64_t bits = length * 8;
    for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    compress(state, tail);
    if (tail_len == 128) compress(state, tail + 64);

    Sha1Digest d;
    for (int i = 0; i < 5; ++i) {
        d.bytes[i * 4] = static_cast<uint8_t>(state[i] >> 24);
        d.bytes[i * 4 + 1] = static_cast<uint8_t>(state[i] >> 16);
        d.bytes[i * 4 + 2] = static_cast<uint8_t>(state[i] >> 8);
        d.bytes[i * 4 + 3] = static_cast<uint8_t>(state[i]);
    }
    return d;
}

}  // namespace gba
