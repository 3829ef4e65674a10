/*
 * Pins down the byte format that SnapshotWriter and SnapshotReader share: little-endian numbers
 * packed without padding, tags or lengths, so a reader must ask for the same types in the order
 * they were written. Reading past the end gives zeros for what is absent and clears ok, which
 * stays cleared through later good reads. Short numbers and short blocks differ: a number keeps
 * the bytes that exist and uses them up, while a block is zeroed whole and uses none.
 */
#include "debug/snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

using tarnwick::debug::SnapshotReader;
using tarnwick::debug::SnapshotWriter;

TEST(SnapshotWriter, LittleEndianEncoding) {
    SnapshotWriter w;
    w.u16(0x1234);
    w.u32(258);
    w.u64(1);
    w.boolean(true);
    // 258 is 0x0102, so its four bytes are 02 01 00 00; the widths 2 + 4 + 8 + 1 give 15 bytes.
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
    // The missing top byte counts as zero: 0x11 | 0x22 << 8 | 0x33 << 16.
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
    // The non-zero fill gives the zero check meaning, since a block left untouched would fail it.
    std::fill(std::begin(block), std::end(block), 0xAA);
    r.bytes(block, sizeof block);
    for (uint8_t b : block) EXPECT_EQ(b, 0);
    EXPECT_FALSE(r.ok);
    // The refused 16-byte request moved past none of the 10 bytes, so this read still gets the
    // first.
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

TEST(SnapshotWriter, BytesAndBlocksAppendInOrderAndTakeEmptiesTheWriter) {
    SnapshotWriter w;
    w.u8(0xAB);
    const uint8_t block[] = {1, 2, 3};
    w.bytes(block, sizeof block);
    // A null pointer is accepted with length zero and adds nothing, leaving 1 + 3 + 1 = 5 bytes.
    w.bytes(nullptr, 0);
    w.boolean(false);
    EXPECT_EQ(w.size(), 5u);
    const std::vector<uint8_t> taken = w.take();
    EXPECT_EQ(taken, (std::vector<uint8_t>{0xAB, 1, 2, 3, 0}));
    w.u16(0x0102);
    EXPECT_EQ(w.data(), (std::vector<uint8_t>{0x02, 0x01})) << "a taken writer starts again empty";
}

TEST(SnapshotReader, ValuesReadBackInWriteOrder) {
    SnapshotWriter w;
    w.u8(0x7F);
    w.u16(0xBEEF);
    w.u32(0xDEADBEEF);
    w.u64(0x0123456789ABCDEFull);
    w.boolean(true);
    const uint8_t block[] = {9, 8, 7};
    w.bytes(block, sizeof block);
    const std::vector<uint8_t> data = w.take();

    SnapshotReader r(data.data(), data.size());
    EXPECT_EQ(r.u8(), 0x7F);
    EXPECT_EQ(r.u16(), 0xBEEF);
    EXPECT_EQ(r.u32(), 0xDEADBEEFu);
    EXPECT_EQ(r.u64(), 0x0123456789ABCDEFull);
    EXPECT_TRUE(r.boolean());
    uint8_t back[3] = {};
    r.bytes(back, sizeof back);
    EXPECT_EQ(back[0], 9);
    EXPECT_EQ(back[2], 7);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.at_end());
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(SnapshotReader, ShortNumbersKeepTheirPresentBytes) {
    const uint8_t one[] = {0x34};
    SnapshotReader r16(one, sizeof one);
    EXPECT_EQ(r16.u16(), 0x34);
    EXPECT_FALSE(r16.ok);

    const uint8_t five[] = {1, 2, 3, 4, 5};
    SnapshotReader r64(five, sizeof five);
    // Five of eight bytes exist, so the top three read as zero.
    EXPECT_EQ(r64.u64(), 0x0504030201ull);
    EXPECT_FALSE(r64.ok);
    EXPECT_TRUE(r64.at_end());
}

TEST(SnapshotReader, EmptyBlockFitsAnywhere) {
    SnapshotReader r;
    r.bytes(nullptr, 0);
    EXPECT_TRUE(r.ok) << "zero bytes are never missing";
    const uint8_t data[] = {1};
    SnapshotReader null_range(nullptr, sizeof data);
    EXPECT_TRUE(null_range.at_end()) << "a null range is empty whatever its length";
}
