/*
 * Checks the cartridge mapper on its own, without a bus, by configuring it from a header and a
 * claimed image size, writing its registers and asking where offsets land. A mapping is made by
 * setting length, destination and source and then writing the command, after which translate
 * follows the new table. The tests also cover inactive mappers, range checks and the saved state,
 * which is tied to the image size.
 */
#include "gba/matrix_memory.h"

#include <gtest/gtest.h>

#include <vector>

#include "debug/snapshot.h"

using tarnwick::debug::SnapshotReader;
using tarnwick::debug::SnapshotWriter;

namespace {

// A sparse stand-in for a large image: only the header byte matters to
// configure, and translate never reads the bytes.
std::vector<uint8_t> big_header(char code) {
    std::vector<uint8_t> header(0x100, 0);
    header[0xAC] = static_cast<uint8_t>(code);
    return header;
}

constexpr uint64_t k64MiB = 0x4000000;

// The all-ones start value makes a failed translation stand out, since the expectation reports the
// failure but does not stop the test.
uint64_t at(const gba::GbaMatrixMemory& m, uint64_t offset, uint64_t width = 1) {
    uint64_t out = ~0ull;
    EXPECT_TRUE(m.translate(offset, width, &out)) << offset;
    return out;
}

}  // namespace

TEST(MatrixMemory, ActivationNeedsLargeImageAndCode) {
    const auto m_hdr = big_header('M');
    const auto a_hdr = big_header('A');
    gba::GbaMatrixMemory m;
    // Activation needs more than 32 MiB, so the exact limit stays inactive. The same object is
    // then configured repeatedly, showing that an earlier refusal does not stick.
    m.configure(m_hdr.data(), 0x2000000);
    EXPECT_FALSE(m.active) << "exactly 32 MiB";
    m.configure(a_hdr.data(), k64MiB);
    EXPECT_FALSE(m.active);
    m.configure(nullptr, k64MiB);
    EXPECT_FALSE(m.active);
    m.configure(m_hdr.data(), k64MiB);
    EXPECT_TRUE(m.active);
    EXPECT_EQ(m.physical, 0x200u);
    EXPECT_EQ(m.virtual_addr, 0x1000u);
    EXPECT_EQ(m.size, 0x1000u);
    EXPECT_EQ(m.highest_physical_end, 0x1200u);
    EXPECT_EQ(m.commands, 0u);
    // Sixteen entries of 0x200 bytes cover the first 0x2000 bytes. Offset 0x1004 falls in entry 8,
    // which points at 0x200, giving 0x204. Offsets from 0x2000 up pass through unchanged.
    const uint32_t want[16] = {0x0000, 0x0200, 0x0400, 0x0600, 0x0800, 0x0A00, 0x0C00, 0x0E00,
                               0x0200, 0x0400, 0x0600, 0x0800, 0x0A00, 0x0C00, 0x0E00, 0x1000};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.mappings[i], want[i]) << i;
    EXPECT_EQ(at(m, 0x1004), 0x204u);
    EXPECT_EQ(at(m, 0x2000), 0x2000u);
}

TEST(MatrixMemory, RemapExample) {
    const auto hdr = big_header('M');
    gba::GbaMatrixMemory m;
    m.configure(hdr.data(), k64MiB);
    // Two pages make 0x400 bytes. Destination 0x1C00 divided by 0x200 is entry 14, so entries 14
    // and 15 receive 0x500000 and 0x500200, and the highest end becomes 0x500400.
    m.write32(0x0880010C, 2);
    m.write32(0x08800108, 0x1C00);
    m.write32(0x08800104, 0x500000);
    m.write32(0x08800100, 0x11);
    EXPECT_EQ(m.mappings[14], 0x500000u);
    EXPECT_EQ(m.mappings[15], 0x500200u);
    EXPECT_EQ(m.commands, 1u);
    EXPECT_EQ(m.highest_physical_end, 0x500400u);
    EXPECT_EQ(at(m, 0x1C10), 0x500010u);
    EXPECT_EQ(at(m, 0x1E01), 0x500201u);

    // Destination 0x1E00 with two pages runs past the aperture: refused.
    gba::GbaMatrixMemory r;
    r.configure(hdr.data(), k64MiB);
    r.write32(0x0A80010C, 2);  // the block repeats in every 32 MiB window
    // 0x1E00 plus 0x400 is 0x2200, beyond the 0x2000 limit. The whole command is dropped, so even
    // entry 15, which would have fitted, keeps its starting value.
    r.write32(0x0A800108, 0x1E00);
    r.write32(0x0A800104, 0x500000);
    r.write32(0x0A800100, 0x01);
    EXPECT_EQ(r.commands, 0u);
    EXPECT_EQ(r.mappings[15], 0x1000u);
}

TEST(MatrixMemory, RegisterWritesHalfwordsAndInactive) {
    const auto hdr = big_header('M');
    gba::GbaMatrixMemory m;
    m.configure(hdr.data(), k64MiB);
    m.write16(0x0880010C, 0);
    EXPECT_EQ(m.size, 0x1000u) << "a zero length keeps the old one";
    m.write16(0x0880010C, 3);
    EXPECT_EQ(m.size, 0x600u);
    m.write32(0x08800104, 0x1234567);
    m.write16(0x08800106, 0xABCD);  // upper half lands on the lower half
    EXPECT_EQ(m.physical, 0x123ABCDu);
    // The command register keeps the value, but this command maps nothing and is not counted.
    m.write32(0x08800100, 0x02);
    EXPECT_EQ(m.command, 0x02u);
    EXPECT_EQ(m.commands, 0u);
    // The register block is 0x200 bytes long, so 0x1FC is inside and 0x200 is the first offset
    // past it.
    EXPECT_TRUE(gba::GbaMatrixMemory::is_register_address(0x0C8001FC));
    EXPECT_FALSE(gba::GbaMatrixMemory::is_register_address(0x08800200));

    gba::GbaMatrixMemory off;
    // At 8 MiB the mapper stays inactive but still holds its starting values, hence the unchanged
    // 0x1000.
    off.configure(hdr.data(), 0x800000);
    off.write32(0x0880010C, 5);
    EXPECT_EQ(off.size, 0x1000u) << "inactive mapper ignores register writes";
}

TEST(MatrixMemory, TranslateBounds) {
    gba::GbaMatrixMemory m;
    m.configure(nullptr, 0x1000);
    uint64_t out = 0;
    // 0xFFC plus 4 ends exactly at the image size and is allowed, while 0xFFE plus 4 runs two
    // bytes over.
    EXPECT_TRUE(m.translate(0xFFC, 4, &out));
    EXPECT_FALSE(m.translate(0xFFE, 4, &out));
    EXPECT_FALSE(m.translate(0x1000, 1, &out));
    EXPECT_FALSE(m.translate(0, 0, &out));
    EXPECT_FALSE(m.translate(0, 1, nullptr));
    // The sum of offset and width wraps around to 1 here, so a plain comparison of that sum with
    // the size would wrongly accept it.
    EXPECT_FALSE(m.translate(~0ull, 2, &out));
}

TEST(MatrixMemory, StateBlockRoundTripAndForeignImage) {
    const auto hdr = big_header('M');
    gba::GbaMatrixMemory m;
    m.configure(hdr.data(), k64MiB);
    m.write32(0x0880010C, 2);
    m.write32(0x08800108, 0x1C00);
    m.write32(0x08800104, 0x500000);
    m.write32(0x08800100, 0x11);
    SnapshotWriter w;
    m.serialize(w);
    ASSERT_EQ(w.size(), 97u);

    gba::GbaMatrixMemory same;
    same.configure(hdr.data(), k64MiB);
    SnapshotReader r(w.data().data(), w.size());
    same.deserialize(r);
    EXPECT_TRUE(r.ok);
    SnapshotWriter again;
    same.serialize(again);
    EXPECT_EQ(again.data(), w.data());

    gba::GbaMatrixMemory other;
    // An image just 0x200 bytes larger counts as foreign. The mapper is then switched off with its
    // table zeroed, not returned to the starting layout, and it keeps its own image size instead
    // of the saved one.
    other.configure(hdr.data(), k64MiB + 0x200);
    SnapshotReader r2(w.data().data(), w.size());
    other.deserialize(r2);
    EXPECT_FALSE(other.active);
    EXPECT_EQ(other.commands, 0u);
    EXPECT_EQ(other.mappings[15], 0u);
    EXPECT_EQ(other.physical_size, k64MiB + 0x200);
}
