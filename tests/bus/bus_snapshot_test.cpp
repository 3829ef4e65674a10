/*
 * Checks how GbaBus state is flattened to bytes and restored. save_bus runs a bus through a
 * SnapshotWriter, and the tests compare the bytes with fixed offsets or feed them, whole or cut
 * short, to a SnapshotReader and a second bus. The offsets build on one another, so the order of
 * the blocks is part of the format: memories, scalars, clock, mapper. fill_random makes
 * reproducible contents from a seed, so an expected bus can be rebuilt without going through the
 * serializer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "debug/snapshot.h"
#include "gba/bus.h"

namespace {

using gba::GbaBus;
using tarnwick::debug::SnapshotReader;
using tarnwick::debug::SnapshotWriter;

// In payload order: EWRAM, IWRAM, palette, VRAM, OAM, 395264 bytes together.
constexpr size_t kMemoryBytes = 262144 + 32768 + 1024 + 98304 + 1024;
// Adds bios_last_read (4), bios_readable (1) and unmapped_count (8), ending at 395277.
constexpr size_t kScalarsEnd = kMemoryBytes + 4 + 1 + 8;
constexpr size_t kRtcBlock = 42;
constexpr size_t kMapperBlock = 97;
// Equals 395277 + 42 + 97. Being a literal, it does not follow when one of the sizes above is
// edited.
constexpr size_t kBus0Bytes = 395416;

// The same seed gives the same state, provided the order of the draws stays fixed. The clock and
// the mapper are not touched.
void fill_random(GbaBus& bus, uint32_t seed) {
    std::mt19937 rng(seed);
    for (uint8_t* mem : {bus.ewram, bus.iwram, bus.palette, bus.vram, bus.oam}) {
        // mem is a plain pointer, so sizeof must be taken on the bus member. Palette and OAM share
        // the 1024 case.
        const size_t n = mem == bus.ewram   ? sizeof bus.ewram
                         : mem == bus.iwram ? sizeof bus.iwram
                         : mem == bus.vram  ? sizeof bus.vram
                                            : 1024;
        for (size_t i = 0; i < n; ++i) mem[i] = static_cast<uint8_t>(rng());
    }
    bus.bios_last_read = rng();
    bus.bios_readable = (rng() & 1) != 0;
    bus.unmapped_count = (uint64_t{rng()} << 32) | rng();
}

// Leaves out the clock and the mapper; tests that care about them check those fields themselves.
void expect_same_state(const GbaBus& a, const GbaBus& b) {
    EXPECT_EQ(std::memcmp(a.ewram, b.ewram, sizeof a.ewram), 0);
    EXPECT_EQ(std::memcmp(a.iwram, b.iwram, sizeof a.iwram), 0);
    EXPECT_EQ(std::memcmp(a.palette, b.palette, sizeof a.palette), 0);
    EXPECT_EQ(std::memcmp(a.vram, b.vram, sizeof a.vram), 0);
    EXPECT_EQ(std::memcmp(a.oam, b.oam, sizeof a.oam), 0);
    EXPECT_EQ(a.bios_last_read, b.bios_last_read);
    EXPECT_EQ(a.bios_readable, b.bios_readable);
    EXPECT_EQ(a.unmapped_count, b.unmapped_count);
}

std::vector<uint8_t> save_bus(const GbaBus& bus) {
    SnapshotWriter w;
    bus.serialize(w);
    return w.take();
}

// Puts a different marker at the edge of each memory block, so a swapped or shifted block shows at
// a known offset.
TEST(Bus0, PayloadLayout) {
    auto bus = std::make_unique<GbaBus>();
    bus->ewram[0] = 0xE0;
    bus->iwram[0] = 0x10;
    bus->palette[0] = 0xA0;
    bus->vram[0] = 0x70;
    bus->oam[1023] = 0x0A;
    bus->bios_last_read = 0xE3A0F004;
    bus->bios_readable = true;
    bus->unmapped_count = 0x0102030405060708;
    bus->rtc.control = 0x40;
    bus->rtc.epoch_fixed = true;  // the clock's time field must not tick between the two writes below
    bus->rtc.epoch_seconds = 1000000000;
    bus->matrix.commands = 0x11223344;

    const std::vector<uint8_t> p = save_bus(*bus);
    ASSERT_EQ(p.size(), kBus0Bytes);
    EXPECT_EQ(p[0], 0xE0);
    EXPECT_EQ(p[262144], 0x10);
    EXPECT_EQ(p[262144 + 32768], 0xA0);
    EXPECT_EQ(p[262144 + 32768 + 1024], 0x70);
    EXPECT_EQ(p[kMemoryBytes - 1], 0x0A);
    // Thirteen bytes, least significant first: 0xE3A0F004 becomes 04 F0 A0 E3, then the flag as
    // 01, then the count from 08 down to 01.
    const std::vector<uint8_t> scalars(p.begin() + kMemoryBytes, p.begin() + kScalarsEnd);
    EXPECT_EQ(scalars, (std::vector<uint8_t>{0x04, 0xF0, 0xA0, 0xE3, 0x01, 8, 7, 6, 5, 4, 3, 2, 1}));
    // The clock's block follows, then the mapper's, each exactly as the
    // device writes it alone.
    SnapshotWriter rtc, mapper;
    bus->rtc.serialize(rtc);
    bus->matrix.serialize(mapper);
    ASSERT_EQ(rtc.size(), kRtcBlock);
    ASSERT_EQ(mapper.size(), kMapperBlock);
    // This form of std::equal does not know where p ends; the size assertions above keep both
    // comparisons inside it.
    EXPECT_TRUE(std::equal(rtc.data().begin(), rtc.data().end(), p.begin() + kScalarsEnd));
    EXPECT_TRUE(std::equal(mapper.data().begin(), mapper.data().end(), p.begin() + kScalarsEnd + kRtcBlock));
}

// The expected bus comes from seed 1 directly, so an error made alike in saving and loading cannot
// hide.
TEST(Bus0, RoundTripAfterMutation) {
    auto bus = std::make_unique<GbaBus>();
    fill_random(*bus, 1);
    bus->rtc.control = 0x40;
    const std::vector<uint8_t> saved = save_bus(*bus);

    auto expected = std::make_unique<GbaBus>();
    fill_random(*expected, 1);

    // Mutate everything the payload covers, then load the saved state back.
    fill_random(*bus, 2);
    bus->write32(0x02000000, 0xFFFFFFFF);
    bus->rtc.control = 0;
    SnapshotReader r(saved.data(), saved.size());
    bus->deserialize(r);
    EXPECT_TRUE(r.ok);
    // Loading must use up the payload exactly, with nothing left over.
    EXPECT_TRUE(r.at_end());
    expect_same_state(*bus, *expected);
    EXPECT_EQ(bus->rtc.control, 0x40);
    EXPECT_EQ(save_bus(*bus).size(), kBus0Bytes);

    // A second bus loads the same bytes into the same state.
    auto other = std::make_unique<GbaBus>();
    SnapshotReader r2(saved.data(), saved.size());
    other->deserialize(r2);
    EXPECT_TRUE(r2.ok);
    expect_same_state(*other, *expected);
}

// A payload may stop at a block boundary after the scalars: the load still succeeds and the absent
// devices keep their state.
TEST(Bus0, PayloadEndingAfterScalarsLeavesClockAndMapper) {
    auto bus = std::make_unique<GbaBus>();
    fill_random(*bus, 3);
    const std::vector<uint8_t> saved = save_bus(*bus);
    auto expected = std::make_unique<GbaBus>();
    fill_random(*expected, 3);

    auto target = std::make_unique<GbaBus>();
    // Values unlike those of a new bus, so an unwanted reset would be noticed.
    target->rtc.control = 0x40;
    target->rtc.enabled = true;
    target->matrix.command = 0x22;
    SnapshotReader r(saved.data(), kScalarsEnd);
    target->deserialize(r);
    EXPECT_TRUE(r.ok);
    expect_same_state(*target, *expected);
    EXPECT_EQ(target->rtc.control, 0x40);
    EXPECT_TRUE(target->rtc.enabled);
    EXPECT_EQ(target->matrix.command, 0x22u);

    // With only the clock's block present the mapper is still left alone.
    SnapshotReader r2(saved.data(), kScalarsEnd + kRtcBlock);
    target->deserialize(r2);
    EXPECT_TRUE(r2.ok);
    // The saved clock was never enabled, so loading its block clears the flag set above.
    EXPECT_FALSE(target->rtc.enabled);
    EXPECT_EQ(target->matrix.command, 0x22u);
}

// Each block cuts the payload at another point. The reader then reports failure, yet the load
// still leaves defined values behind.
TEST(Bus0, ShortPayloads) {
    auto source = std::make_unique<GbaBus>();
    fill_random(*source, 4);
    // Fixed after the random fill, because a random false flag would look the same as a missing
    // one.
    source->bios_readable = true;
    source->unmapped_count = 0x1122334455667788;
    const std::vector<uint8_t> saved = save_bus(*source);

    {
        SCOPED_TRACE("cut inside IWRAM");
        auto bus = std::make_unique<GbaBus>();
        fill_random(*bus, 5);
        // Ends 100 bytes into IWRAM. The whole of IWRAM is expected to be zero, including the part
        // whose bytes were present.
        SnapshotReader r(saved.data(), 262144 + 100);
        bus->deserialize(r);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(std::memcmp(bus->ewram, source->ewram, sizeof bus->ewram), 0);
        for (uint8_t b : bus->iwram) ASSERT_EQ(b, 0);
        for (uint8_t b : bus->vram) ASSERT_EQ(b, 0);
        for (uint8_t b : bus->oam) ASSERT_EQ(b, 0);
    }
    {
        SCOPED_TRACE("cut inside unmapped_count");
        auto bus = std::make_unique<GbaBus>();
        // Three of the eight count bytes remain, 88 77 66, which give 0x667788.
        SnapshotReader r(saved.data(), kMemoryBytes + 4 + 1 + 3);
        bus->deserialize(r);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(bus->bios_last_read, source->bios_last_read);
        EXPECT_TRUE(bus->bios_readable);
        EXPECT_EQ(bus->unmapped_count, 0x667788u) << "the bytes present are kept";
        EXPECT_EQ(std::memcmp(bus->oam, source->oam, sizeof bus->oam), 0);
    }
    {
        SCOPED_TRACE("cut before bios_readable");
        auto bus = std::make_unique<GbaBus>();
        SnapshotReader r(saved.data(), kMemoryBytes + 4);
        bus->deserialize(r);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(bus->bios_readable) << "a missing flag reads as false";
        EXPECT_EQ(bus->unmapped_count, 0u);
    }
    {
        SCOPED_TRACE("empty payload");
        auto bus = std::make_unique<GbaBus>();
        fill_random(*bus, 6);
        bus->rtc.control = 0x40;
        SnapshotReader r;
        bus->deserialize(r);
        EXPECT_FALSE(r.ok);
        for (uint8_t b : bus->ewram) ASSERT_EQ(b, 0);
        EXPECT_EQ(bus->bios_last_read, 0u);
        EXPECT_FALSE(bus->bios_readable);
        EXPECT_EQ(bus->rtc.control, 0x40) << "an exhausted payload leaves the clock alone";
    }
}

TEST(Bus0, BiosReadableIsAnyNonZeroByte) {
    auto bus = std::make_unique<GbaBus>();
    std::vector<uint8_t> saved = save_bus(*bus);
    // The flag's byte at offset 395268. 0x80 has bit 0 clear, so testing only the lowest bit would
    // fail here.
    saved[kMemoryBytes + 4] = 0x80;
    // A new bus starts with true, which would let the check pass without any load.
    bus->bios_readable = false;
    SnapshotReader r(saved.data(), saved.size());
    bus->deserialize(r);
    EXPECT_TRUE(bus->bios_readable);
}

}  // namespace
