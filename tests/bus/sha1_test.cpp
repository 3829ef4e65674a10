#include "gba/sha1.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Sha1Case {
    std::string message;
    const char* digest;
};

TEST(Sha1, PublishedVectorsAndPaddingBoundaries) {
    const Sha1Case cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        // Lengths around the 56-byte point where the length field no longer
        // fits the last block, and around whole blocks.
        {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {std::string(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
        {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {std::string(65, 'a'), "11655326c708d70319be2610e8a57d9a5b959d3b"},
        {std::string(119, 'a'), "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"},
        {std::string(120, 'a'), "f34c1488385346a55709ba056ddd08280dd4c6d6"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gba::sha1(c.message.data(), c.message.size()).hex(), c.digest)
            << "message of " << c.message.size() << " bytes";
        EXPECT_EQ(gba::sha1_portable(c.message.data(), c.message.size()).hex(), c.digest)
            << "message of " << c.message.size() << " bytes, portable rounds";
    }
}

// The processor's SHA instructions, where this machine has them, against
// the portable rounds: random messages of every length over a few blocks
// and one of a cartridge's size.
TEST(Sha1, ProcessorInstructionsAgreeWithThePortableRounds) {
    std::vector<uint8_t> bytes(1 << 20);
    uint32_t x = 2463534242u;
    for (uint8_t& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    for (size_t n = 0; n <= 300; ++n) {
        ASSERT_EQ(gba::sha1(bytes.data() + 7, n).hex(), gba::sha1_portable(bytes.data() + 7, n).hex())
            << "message of " << n << " bytes";
    }
    EXPECT_EQ(gba::sha1(bytes.data(), bytes.size()).hex(), gba::sha1_portable(bytes.data(), bytes.size()).hex());
}

TEST(Sha1, DigestBytesAreInStandardOrder) {
    const gba::Sha1Digest d = gba::sha1("abc", 3);
    EXPECT_EQ(d.bytes[0], 0xa9);
    EXPECT_EQ(d.bytes[19], 0x9d);
}

TEST(Sha1, EmptyMessageFromNullPointer) {
    EXPECT_EQ(gba::sha1(nullptr, 0).hex(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

}  // namespace
