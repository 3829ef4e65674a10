#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "debug/snapshot.h"

using tarnwick::debug::SnapshotReader;
using tarnwick::debug::SnapshotWriter;

TEST(SnapshotWriter, LittleEndianEncoding) {
    SnapshotWriter w;
    w.u16(0x1234);
    w.u32(258);
    w.u64(1);
    w.boolean(true);
    const std::vector<uint8_t> want = {0x34, 0x12, 0x02, 0x01, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(w.data(), want);
}

TEST(SnapshotReader, EmptyRangeReadsZeroAndClearsOk) {
    SnapshotReader r;
    EXPECT_EQ(r.u8(), 0);
    EXPECT_FALSE(r.ok);
    std::array<uint8_t, 4> block{1, 2, 3, 4};
    r.bytes(block.data(), block.size());
    EXPECT_EQ(block, (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST(SnapshotReader, ShortWordKeepsPresentBytes) {
    const uint8_t data[] = {0x11, 0x22, 0x33};
    SnapshotReader r(data, sizeof data);
    EXPECT_EQ(r.u32(), 0x332211u);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.at_end());
    EXPECT_EQ(r.u8(), 0);
}

TEST(SnapshotReader, ShortBlockLeavesCursorAndOkStaysCleared) {
    uint8_t data[10];
    for (int i = 0; i < 10; ++i) data[i] = static_cast<uint8_t>(i + 1);
    SnapshotReader r(data, sizeof data);
    uint8_t block[16];
    std::fill(std::begin(block), std::end(block), 0xAA);
    r.bytes(block, sizeof block);
    for (uint8_t b : block) EXPECT_EQ(b, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.u8(), 1);
    EXPECT_FALSE(r.ok) << "ok never comes back once cleared";
}

TEST(SnapshotReader, BoolIsAnyNonZeroByte) {
    const uint8_t data[] = {0x02, 0x00};
    SnapshotReader r(data, sizeof data);
    EXPECT_TRUE(r.boolean());
    EXPECT_FALSE(r.boolean());
    EXPECT_TRUE(r.ok);
}
