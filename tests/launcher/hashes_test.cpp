/*
 * Compares CRC-32, SHA-1 and SHA-256 results with fixed expected values, first for well-known
 * short inputs and then for lengths around the hash block size. Two helpers turn the raw digests
 * into hex text so that a failed comparison is readable.
 */
#include "launcher/hashes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string sha1_text(const std::string& m) {
    uint8_t d[20];
    // Forty digits for twenty bytes, plus the terminating zero.
    char hex[41];
    velui_sha1_compute(m.data(), m.size(), d);
    velui_sha1_hex(d, hex);
    return hex;
}

std::string sha256_text(const std::string& m) {
    uint8_t d[32];
    velui_sha256_compute(m.data(), m.size(), d);
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    // The high four bits come first, so 0xBA becomes "ba".
    for (uint8_t b : d) {
        s += kHex[b >> 4];
        s += kHex[b & 15];
    }
    return s;
}

TEST(Hashes, StandardVectors) {
    EXPECT_EQ(velui_crc32_compute("123456789", 9), 0xcbf43926u);
    EXPECT_EQ(sha1_text("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha256_text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Lengths around the padding boundary: 55 bytes still fit the length in one
// block, 56 need a second; 64 and 65 cross a whole block.
struct LengthCase {
    size_t length;
    const char* sha1;
    const char* sha256;
    uint32_t crc32;
};

// Padding adds one marker byte and an eight-byte length: 55 + 1 + 8 is exactly 64, while 56 + 1 +
// 8 is 65 and spills into a second block. CRC-32 has no padding and simply shares the inputs.
const LengthCase kLengthCases[] = {
    {0, "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", 0x00000000},
    {55, "c1c8bbdc22796e28c0e15163d20899b65621d65a",
     "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318", 0xaadfe34e},
    {56, "c2db330f6083854c99d4b5bfb6e8f29f201be699",
     "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a", 0x79790d37},
    {63, "03f09f5b158a7a8cdad920bddc29b81c18a551f5",
     "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34", 0x6824c5de},
    {64, "0098ba824b5c16427bd7a1122a5a442a25ec644d",
     "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb", 0x89b46555},
    {65, "11655326c708d70319be2610e8a57d9a5b959d3b",
     "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0", 0xf33faf5d},
    {1000, "291e9a6c66994949b57ba5e650361e98fc36b1ba",
     "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3", 0x9a38da03},
};

TEST(Hashes, PaddingBoundaries) {
    for (const LengthCase& c : kLengthCases) {
        const std::string m(c.length, 'a');
        EXPECT_EQ(sha1_text(m), c.sha1) << c.length;
        EXPECT_EQ(sha256_text(m), c.sha256) << c.length;
        EXPECT_EQ(velui_crc32_compute(m.data(), m.size()), c.crc32) << c.length;
    }
}

TEST(Hashes, Sha1TextIsFortyLowerCaseDigits) {
    uint8_t d[20];
    // Bytes 0xA0 to 0xB3 bring in all the letters a to f, so upper-case output would fail the
    // comparison.
    for (int i = 0; i < 20; ++i) d[i] = static_cast<uint8_t>(0xA0 + i);
    char hex[41];
    // With the buffer prefilled, the zero at index 40 can only come from the call.
    std::memset(hex, 'X', sizeof hex);
    velui_sha1_hex(d, hex);
    EXPECT_EQ(std::string(hex), "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3");
    EXPECT_EQ(hex[40], '\0');
}

}  // namespace
