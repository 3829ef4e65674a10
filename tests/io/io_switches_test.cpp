// Behaviour behind the I/O block's environment switches. The switches are
// read once per process, so this binary turns them all on before anything
// runs: verbose unhandled-I/O warnings, the DMA watch on 0x06000000 and the
// MMIO write capture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "flat_bus.h"
#include "gba/io.h"
#include "gba/mmio_capture.h"

namespace {

const bool s_env_ready = [] {
    setenv("TARNWICK_VERBOSE_IO_WARNINGS", "1", 1);
    setenv("TARNWICK_DMA_WATCH_ADDR", "0x06000000", 1);
    setenv("TARNWICK_MMIO_CAP", "1", 1);
    return true;
}();

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(IoSwitches, UnhandledWarningsAreLimitedTo64Kinds) {
    ASSERT_TRUE(s_env_ready);
    gba::GbaIo io;
    testing::internal::CaptureStderr();
    io.write16(0x3FF, 0xBEEF);
    io.write16(0x3FF, 0x1234);  // same kind: silent
    io.read16(0x3FF);           // a read is another kind
    for (uint32_t i = 0; i < 62; ++i) io.read8(0x400 + i);
    const std::vector<std::string> first = lines_of(testing::internal::GetCapturedStderr());
    ASSERT_EQ(first.size(), 64u);
    EXPECT_EQ(first[0].rfind("[gba:io] unhandled W2 @ 0x040003ff = 0xbeef pc=0x", 0), 0u) << first[0];
    EXPECT_NE(first[0].find(" cycles="), std::string::npos);
    EXPECT_EQ(first[1].rfind("[gba:io] unhandled R2 @ 0x040003ff = 0x0 pc=0x", 0), 0u) << first[1];
    EXPECT_EQ(first[2].rfind("[gba:io] unhandled R1 @ 0x04000400 = 0x0 ", 0), 0u) << first[2];

    testing::internal::CaptureStderr();
    io.write32(0x500, 1);  // the 65th kind
    io.write32(0x504, 1);
    io.read8(0x400);  // already printed
    const std::vector<std::string> second = lines_of(testing::internal::GetCapturedStderr());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0],
              "[gba:io] further unhandled-I/O warnings suppressed; the aggregate io_unhandled counter remains "
              "available");
    EXPECT_EQ(io.io_unhandled, 2u + 1 + 62 + 3);
}

TEST(IoSwitches, DmaWatchReportsEveryUnitToTheWatchedAddress) {
    io_test::FlatBus bus;
    gba::GbaIo io;
    io.bus = &bus;
    for (uint32_t i = 0; i < 8; ++i) bus.mem[0x02000000 + i] = static_cast<uint8_t>(0x10 + i);
    testing::internal::CaptureStderr();
    // Four halfwords to a fixed destination at the watched address.
    io.write32(0x0D4, 0x02000000);
    io.write32(0x0D8, 0x06000000);
    io.write16(0x0DC, 4);
    io.write16(0x0DE, 0x8040);
    // A timed run that starts one unit below it and increments.
    io.write32(0x0B0, 0x02000000);
    io.write32(0x0B4, 0x05FFFFFE);
    io.write16(0x0B8, 2);
    io.write16(0x0BA, 0xA000);
    io.run_timed_dma(gba::kDmaTimingHblank);
    const std::vector<std::string> lines = lines_of(testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0],
              "[dma-watch] ch=3 dad=0x06000000 (hit 0x06000000) src=0x02000000 val=0x00001110 size=2 word=0/4 "
              "cnt_h=0x8040");
    EXPECT_EQ(lines[3],
              "[dma-watch] ch=3 dad=0x06000000 (hit 0x06000000) src=0x02000006 val=0x00001716 size=2 word=3/4 "
              "cnt_h=0x8040");
    EXPECT_EQ(lines[4],
              "[dma-watch:timed] mode=2 ch=0 dad=0x06000000 src=0x02000002 val=0x00001312 size=2 word=1/2 "
              "cnt_h=0xA000");
}

// Runs first in its process (ctest runs each test alone); when the whole
// binary runs at once, earlier writes are counted in.
TEST(IoSwitches, CaptureRingKeepsTheNewestWrites) {
    gba::GbaIo io;
    ASSERT_TRUE(gba::gba_mmio_cap_enabled());
    const uint64_t start = gba::gba_mmio_cap_total();
    ASSERT_LT(start, 1000u);
    // Fill up to exactly 300,000 captured writes: the value is the write's index.
    for (uint64_t i = start; i < 300000; ++i) io.write16(0x010, static_cast<uint16_t>(i));
    EXPECT_EQ(gba::gba_mmio_cap_total(), 300000u);
    EXPECT_EQ(gba::gba_mmio_cap_oldest(), 37856u);

    gba::MmioCapEntry out[10];
    uint64_t first = 0;
    ASSERT_EQ(gba::gba_mmio_cap_query(0, 10, out, first), 10u);
    EXPECT_EQ(first, 37856u);
    for (uint64_t i = 0; i < 10; ++i) {
        EXPECT_EQ(out[i].value, (37856u + i) & 0xFFFF) << i;
        EXPECT_EQ(out[i].addr, 0x04000010u);
        EXPECT_EQ(out[i].size, 2u);
    }
    // The newest entry sits in the slot just before the oldest.
    ASSERT_EQ(gba::gba_mmio_cap_query(299999, 10, out, first), 1u);
    EXPECT_EQ(first, 299999u);
    EXPECT_EQ(out[0].value, 299999u & 0xFFFF);

    EXPECT_EQ(gba::gba_mmio_cap_query(300000, 10, out, first), 0u);
    EXPECT_EQ(first, 300000u);
    EXPECT_EQ(gba::gba_mmio_cap_query(0, 0, out, first), 0u);
    EXPECT_EQ(gba::gba_mmio_cap_query(0, 10, nullptr, first), 0u);
}

TEST(IoSwitches, CaptureRecordsEachWriteOnceAtItsWidth) {
    gba::GbaIo io;
    struct Case {
        const char* name;
        int width;
        uint32_t offset, value;
        uint64_t captured;
    };
    const Case cases[] = {
        {"word write is one entry", 4, 0x008, 0x12345678, 1},
        {"timer word write is one entry", 4, 0x100, 0x00C0FF00, 1},
        {"halfword", 2, 0x3FE, 0xABCD, 1},
        {"byte at the undocumented 0x410", 1, 0x410, 0xFF, 1},
        {"byte beyond the area is refused", 1, 0x411, 0xFF, 0},
        {"halfword at 0x3FF is refused", 2, 0x3FF, 0xFF, 0},
        {"word at 0x3FD is refused", 4, 0x3FD, 0xFF, 0},
    };
    for (const Case& c : cases) {
        const uint64_t before = gba::gba_mmio_cap_total();
        if (c.width == 1) io.write8(c.offset, static_cast<uint8_t>(c.value));
        if (c.width == 2) io.write16(c.offset, static_cast<uint16_t>(c.value));
        if (c.width == 4) io.write32(c.offset, c.value);
        ASSERT_EQ(gba::gba_mmio_cap_total() - before, c.captured) << c.name;
        if (!c.captured) continue;
        gba::MmioCapEntry e{};
        uint64_t first = 0;
        ASSERT_EQ(gba::gba_mmio_cap_query(before, 1, &e, first), 1u) << c.name;
        EXPECT_EQ(e.addr, 0x04000000u + c.offset) << c.name;
        EXPECT_EQ(e.value, c.value) << c.name;
        EXPECT_EQ(e.size, static_cast<uint32_t>(c.width)) << c.name;
    }
}

}  // namespace
