#include "gba/sha1.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define QM_SHA1_X86_EXTENSIONS 1
#endif

namespace gba {
namespace {

uint32_t rotl(uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

uint32_t load_be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The message schedule kept as a ring of 16 words, each worked out in the
// round that uses it; the rounds are written out in full so every choice
// of function and constant is fixed at compile time.
void compress_portable(uint32_t state[5], const uint8_t* p, uint64_t blocks) {
    for (; blocks != 0; --blocks, p += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i) w[i] = load_be32(p + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        auto word = [&w](int i) {
            if (i < 16) return w[i];
            const uint32_t x = rotl(w[(i - 3) & 15] ^ w[(i - 8) & 15] ^ w[(i - 14) & 15] ^ w[i & 15], 1);
            w[i & 15] = x;
            return x;
        };
        auto round = [&](int i, uint32_t f, uint32_t k) {
            const uint32_t t = rotl(a, 5) + f + e + k + word(i);
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = t;
        };
#pragma GCC unroll 80
        for (int i = 0; i < 20; ++i) round(i, d ^ (b & (c ^ d)), 0x5A827999u);
#pragma GCC unroll 80
        for (int i = 20; i < 40; ++i) round(i, b ^ c ^ d, 0x6ED9EBA1u);
#pragma GCC unroll 80
        for (int i = 40; i < 60; ++i) round(i, (b & c) | (d & (b | c)), 0x8F1BBCDCu);
#pragma GCC unroll 80
        for (int i = 60; i < 80; ++i) round(i, b ^ c ^ d, 0xCA62C1D6u);
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

#ifdef QM_SHA1_X86_EXTENSIONS
// The processor's SHA-1 instructions: four rounds per instruction, the
// message schedule four words at a time. The state is held as A B C D in
// one register (A in the top lane) and E in the top lane of another.
template <int F>
[[gnu::target("sha,sse4.1")]] inline __m128i four_rounds(__m128i abcd, __m128i e) {
    return _mm_sha1rnds4_epu32(abcd, e, F);
}

[[gnu::target("sha,sse4.1")]] void compress_sha_extensions(uint32_t state[5], const uint8_t* p,
                                                           uint64_t blocks) {
    const __m128i byte_swap = _mm_set_epi64x(0x0001020304050607ll, 0x08090A0B0C0D0E0Fll);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; blocks != 0; --blocks, p += 64) {
        const __m128i abcd_before = abcd;
        const __m128i e_before = e;
        __m128i w[4];
        for (int i = 0; i < 4; ++i) {
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), byte_swap);
        }
        // Group g (rounds 4g to 4g+3) takes E from A of the state before the
        // last group; the first adds it to the block's first four words.
        __m128i previous = abcd;
        abcd = four_rounds<0>(abcd, _mm_add_epi32(e, w[0]));
#pragma GCC unroll 20
        for (int g = 1; g < 20; ++g) {
            __m128i& words = w[g & 3];
            if (g >= 4) {
                words = _mm_sha1msg2_epu32(
                    _mm_xor_si128(_mm_sha1msg1_epu32(words, w[(g + 1) & 3]), w[(g + 2) & 3]), w[(g + 3) & 3]);
            }
            const __m128i next_e = _mm_sha1nexte_epu32(previous, words);
            previous = abcd;
            switch (g / 5) {
                case 0:
                    abcd = four_rounds<0>(abcd, next_e);
                    break;
                case 1:
                    abcd = four_rounds<1>(abcd, next_e);
                    break;
                case 2:
                    abcd = four_rounds<2>(abcd, next_e);
                    break;
                default:
                    abcd = four_rounds<3>(abcd, next_e);
                    break;
            }
        }
        e = _mm_sha1nexte_epu32(previous, e_before);
        abcd = _mm_add_epi32(abcd, abcd_before);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
}

bool has_sha_extensions() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3_sse41 = (c & (1u << 9)) != 0 && (c & (1u << 19)) != 0;
    if (!ssse3_sse41 || !__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b & (1u << 29)) != 0;
}
#endif

using Compress = void (*)(uint32_t state[5], const uint8_t* p, uint64_t blocks);

Compress chosen_compress() {
#ifdef QM_SHA1_X86_EXTENSIONS
    static const Compress chosen = has_sha_extensions() ? compress_sha_extensions : compress_portable;
    return chosen;
#else
    return compress_portable;
#endif
}

Sha1Digest digest_with(Compress compress, const void* data, uint64_t length) {
    uint32_t state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    const auto* p = static_cast<const uint8_t*>(data);
    const uint64_t whole = length / 64;
    if (whole != 0) compress(state, p, whole);
    p += whole * 64;
    const uint64_t left = length % 64;

    // Padding: a one bit, zeros, then the message length in bits as a
    // big-endian 64-bit number, filling one or two final blocks.
    uint8_t tail[128] = {};
    if (left) std::memcpy(tail, p, static_cast<size_t>(left));
    tail[left] = 0x80;
    const size_t tail_len = left < 56 ? 64 : 128;
    const uint64_t bits = length * 8;
    for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    compress(state, tail, tail_len / 64);

    Sha1Digest d;
    for (int i = 0; i < 5; ++i) {
        d.bytes[i * 4] = static_cast<uint8_t>(state[i] >> 24);
        d.bytes[i * 4 + 1] = static_cast<uint8_t>(state[i] >> 16);
        d.bytes[i * 4 + 2] = static_cast<uint8_t>(state[i] >> 8);
        d.bytes[i * 4 + 3] = static_cast<uint8_t>(state[i]);
    }
    return d;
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
    return digest_with(chosen_compress(), data, length);
}

Sha1Digest sha1_portable(const void* data, uint64_t length) {
    return digest_with(compress_portable, data, length);
}

}  // namespace gba
