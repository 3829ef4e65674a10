// DMA: immediate transfers and their cost, counts, address stepping, HBlank
// and VBlank transfers driven the way device stepping drives them, and the
// sound FIFO refill on a timer overflow.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "flat_bus.h"
#include "gba/audio.h"
#include "gba/io.h"
#include "gba/ppu.h"

namespace {

using gba::GbaIo;
using io_test::FlatBus;

constexpr uint32_t kLine = gba::GbaPpu::kCyclesPerLine;

struct Channel {
    uint32_t sad, dad;
    uint16_t cnt_l, cnt_h;
};

// Programs a channel the way a game does: addresses and count, then control.
void program(GbaIo& io, int ch, const Channel& c) {
    const uint32_t base = 0x0B0 + 12 * ch;
    io.write32(base, c.sad);
    io.write32(base + 4, c.dad);
    io.write16(base + 8, c.cnt_l);
    io.write16(base + 10, c.cnt_h);
}

uint16_t cnt_h(GbaIo& io, int ch) { return io.read16(0x0BA + 12 * ch); }

TEST(Dma, ImmediateTransferCostIsStolen) {
    struct Case {
        const char* name;
        Channel ch;
        uint32_t want_steal;
    };
    const Case cases[] = {
        // 5 + 1 + 2 + 31 * (3 + 1)
        {"32 halfwords ROM to VRAM", {0x08000000, 0x06000000, 32, 0x8000}, 132},
        // 8 + 2 + 2 + 15 * (6 + 2)
        {"16 words ROM to VRAM", {0x08000100, 0x06000000, 16, 0x8400}, 132},
        // 3 + 1 + 2 + 9 * (3 + 1): EWRAM to IWRAM
        {"10 halfwords EWRAM to IWRAM", {0x02000000, 0x03000000, 10, 0x8000}, 42},
        {"single unit", {0x03000000, 0x03000100, 1, 0x8000}, 4},
    };
    for (const Case& c : cases) {
        FlatBus bus;
        GbaIo io;
        io.bus = &bus;
        for (uint32_t i = 0; i < 64; ++i) bus.mem[c.ch.sad + i] = static_cast<uint8_t>(i + 1);
        program(io, 3, c.ch);
        EXPECT_EQ(io.dma_steal, c.want_steal) << c.name;
        EXPECT_EQ(io.runs[3], 1u) << c.name;
        EXPECT_EQ(io.words[3], c.ch.cnt_l) << c.name;
        EXPECT_EQ(bus.read16(c.ch.dad), bus.read16(c.ch.sad)) << c.name;
        EXPECT_EQ(cnt_h(io, 3) & 0x8000, 0) << c.name;  // not repeating: enable cleared
    }
}

TEST(Dma, CostFormula) {
    io_test::UnitCostBus unit_bus;
    FlatBus bus;
    GbaIo io;
    EXPECT_EQ(io.dma_transfer_cost(0x08000000, 0x06000000, false, 32), 0u);  // no bus
    io.bus = &unit_bus;
    EXPECT_EQ(io.dma_transfer_cost(0x08000000, 0x06000000, false, 32), 2u * 32 + 2);
    EXPECT_EQ(io.dma_transfer_cost(0x08000000, 0x06000000, false, 0), 0u);
    io.bus = &bus;
    // One sound refill from EWRAM to the FIFO: 6 + 1 + 2 + 3 * (6 + 1).
    EXPECT_EQ(io.dma_transfer_cost(0x02000000, 0x040000A0, true, 4), 30u);
}

TEST(Dma, UnitCounts) {
    struct Case {
        int ch;
        uint16_t cnt_l;
        uint64_t want_units;
    };
    const Case cases[] = {
        {3, 0, 0x10000}, {0, 0, 0x4000}, {1, 0, 0x4000}, {0, 0x8000, 0x8000}, {2, 0xFFFF, 0xFFFF}, {3, 7, 7},
    };
    for (const Case& c : cases) {
        FlatBus bus;
        GbaIo io;
        io.bus = &bus;
        // Fixed source and destination keep the memory map small.
        program(io, c.ch, {0x03000000, 0x03001000, c.cnt_l, 0x8140});
        EXPECT_EQ(io.words[c.ch], c.want_units) << c.ch << " " << c.cnt_l;
        EXPECT_EQ(bus.writes.size(), c.want_units);
    }
}

TEST(Dma, AddressStepping) {
    struct Case {
        const char* name;
        uint16_t cnt_h;
        bool timed;  // run at HBlank instead of at once
        std::vector<uint32_t> sources;
        std::vector<uint32_t> dests;
    };
    const Case cases[] = {
        {"increment both", 0x8000, false, {0x100, 0x102, 0x104}, {0x200, 0x202, 0x204}},
        {"decrement both", 0x80A0, false, {0x100, 0x0FE, 0x0FC}, {0x200, 0x1FE, 0x1FC}},
        {"fixed dest", 0x8040, false, {0x100, 0x102, 0x104}, {0x200, 0x200, 0x200}},
        {"fixed source", 0x8100, false, {0x100, 0x100, 0x100}, {0x200, 0x202, 0x204}},
        {"source control 3 increments when immediate", 0x8180, false, {0x100, 0x102, 0x104}, {0x200, 0x202, 0x204}},
        {"source control 3 is fixed when timed", 0xA180, true, {0x100, 0x100, 0x100}, {0x200, 0x202, 0x204}},
        {"words", 0x8400, false, {0x100, 0x104, 0x108}, {0x200, 0x204, 0x208}},
        {"unaligned addresses are aligned to the unit", 0x8400, false, {0x100, 0x104, 0x108},
         {0x200, 0x204, 0x208}},
    };
    for (const Case& c : cases) {
        FlatBus bus;
        GbaIo io;
        io.bus = &bus;
        const bool misaligned = std::string(c.name).rfind("unaligned", 0) == 0;
        const uint32_t sad = 0x03000100 + (misaligned ? 3 : 0);
        const uint32_t dad = 0x03000200 + (misaligned ? 2 : 0);
        for (uint32_t i = 0; i < 0x20; ++i) bus.mem[0x030000F0 + i] = static_cast<uint8_t>(0x10 + i);
        program(io, 0, {sad, dad, 3, c.cnt_h});
        if (c.timed) io.run_timed_dma(gba::kDmaTimingHblank);
        ASSERT_EQ(bus.writes.size(), 3u) << c.name;
        const bool word = (c.cnt_h & 0x400) != 0;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(bus.writes[i].addr, 0x03000000 + c.dests[i]) << c.name << " unit " << i;
            const uint32_t src = 0x03000000 + c.sources[i];
            EXPECT_EQ(bus.writes[i].value, word ? bus.read32(src) : bus.read16(src)) << c.name << " unit " << i;
        }
    }
}

TEST(Dma, EnableEdgeStartsImmediateTransfers) {
    struct Case {
        const char* name;
        uint16_t cnt_h;
        uint64_t runs_after_two_writes;
    };
    const Case cases[] = {
        {"0x8000 twice runs twice", 0x8000, 2},
        // Repeat does not keep an immediate channel armed: enable is
        // cleared after the transfer, so the second write is a new start.
        {"0x8200 (repeat) twice runs twice", 0x8200, 2},
        {"VBlank timing never runs at once", 0x9000, 0},
    };
    for (const Case& c : cases) {
        FlatBus bus;
        GbaIo io;
        io.bus = &bus;
        program(io, 1, {0x03000000, 0x03000100, 4, c.cnt_h});
        io.write16(0x0C6, c.cnt_h);
        EXPECT_EQ(io.runs[1], c.runs_after_two_writes) << c.name;
        if (((c.cnt_h >> 12) & 3) == gba::kDmaTimingImmediate) {
            EXPECT_EQ(cnt_h(io, 1) & 0x8000, 0) << c.name << ": enable left set";
        }
    }
    // A byte write to control only stores.
    FlatBus bus;
    GbaIo io;
    io.bus = &bus;
    io.write16(0x0DC, 4);
    io.write8(0x0DF, 0x80);
    EXPECT_EQ(io.runs[3], 0u);
    EXPECT_EQ(io.read16(0x0DE), 0x8000);
}

TEST(Dma, EndOfTransferInterrupts) {
    FlatBus bus;
    GbaIo io;
    io.bus = &bus;
    program(io, 0, {0x03000000, 0x03000100, 1, 0xC000});
    program(io, 2, {0x03000000, 0x03000100, 1, 0x8000});
    program(io, 3, {0x03000000, 0x03000100, 1, 0xC000});
    EXPECT_EQ(io.if_reg(), 0x0100 | 0x0800);
}

// Drives one frame the way device stepping does: a line's time passes, then
// after each visible line (0-159) HBlank DMA, at the start of line 160
// VBlank DMA. The line on which each write happened is recorded.
struct FrameDriver {
    FlatBus bus;
    GbaIo io;
    std::vector<std::pair<uint32_t, uint32_t>> writes_by_line;  // (line, addr)

    FrameDriver() { io.bus = &bus; }

    void run_frame() {
        for (uint32_t line = 0; line < 228; ++line) {
            io.tick_dma(kLine);
            if (line == 160) {
                run(line, gba::kDmaTimingVblank);
            }
            if (line < 160) run(line, gba::kDmaTimingHblank);
        }
    }

    void run(uint32_t line, int timing) {
        const size_t before = bus.writes.size();
        io.run_timed_dma(timing);
        for (size_t i = before; i < bus.writes.size(); ++i) writes_by_line.push_back({line, bus.writes[i].addr});
    }
};

TEST(Dma, HblankAndVblankTransfersStartOnTheirLines) {
    FrameDriver d;
    // Channel 0: repeating HBlank scroll table, two halfwords per line into
    // BG2 scroll registers' stand-in, destination reloaded each line.
    program(d.io, 0, {0x02000000, 0x03000010, 2, 0xA260});
    // Channel 1: one-shot VBlank copy of 8 words.
    program(d.io, 1, {0x02001000, 0x03000100, 8, 0x9400});
    EXPECT_TRUE(d.bus.writes.empty());  // neither starts on its enabling write
    d.run_frame();

    uint32_t hblank_lines = 0;
    uint32_t vblank_units = 0;
    for (const auto& [line, addr] : d.writes_by_line) {
        if (addr == 0x03000010) ++hblank_lines;  // first unit of a line
        if (addr >= 0x03000100 && addr < 0x03000120) {
            EXPECT_EQ(line, 160u);
            ++vblank_units;
        } else {
            EXPECT_LT(line, 160u);
        }
    }
    EXPECT_EQ(hblank_lines, 160u);
    EXPECT_EQ(vblank_units, 8u);
    EXPECT_EQ(d.io.runs[0], 160u);
    EXPECT_EQ(d.io.runs[1], 1u);
    // The HBlank source kept advancing: 160 lines of 4 bytes.
    EXPECT_EQ(d.io.next_source[0], 0x02000000u + 160 * 4);
    EXPECT_EQ(d.io.next_dest[0], 0x03000010u);
    EXPECT_EQ(cnt_h(d.io, 0) & 0x8000, 0x8000);  // repeating: still armed
    EXPECT_EQ(cnt_h(d.io, 1) & 0x8000, 0);       // one-shot: disarmed
    EXPECT_EQ(d.io.next_dest[1], 0x03000120u);

    // A second frame: only the repeating HBlank channel runs again.
    d.writes_by_line.clear();
    d.run_frame();
    EXPECT_EQ(d.io.runs[1], 1u);
    EXPECT_EQ(d.io.runs[0], 320u);
}

TEST(Dma, RepeatingHblankDestinationControl) {
    struct Case {
        uint16_t cnt_h;
        uint32_t second_line_dest;
    };
    const Case cases[] = {
        {0xA260, 0x03000010},  // control 3: every line starts at DAD
        {0xA200, 0x03000014},  // control 0: continues where the line stopped
    };
    for (const Case& c : cases) {
        FlatBus bus;
        GbaIo io;
        io.bus = &bus;
        program(io, 0, {0x02000000, 0x03000010, 2, c.cnt_h});
        io.run_timed_dma(gba::kDmaTimingHblank);
        io.tick_dma(kLine);
        io.run_timed_dma(gba::kDmaTimingHblank);
        ASSERT_EQ(bus.writes.size(), 4u);
        EXPECT_EQ(bus.writes[2].addr, c.second_line_dest) << std::hex << c.cnt_h;
    }
}

TEST(Dma, CountIsReadAgainAtEveryTimedRun) {
    FlatBus bus;
    GbaIo io;
    io.bus = &bus;
    program(io, 0, {0x02000000, 0x03000010, 2, 0xA260});
    io.run_timed_dma(gba::kDmaTimingHblank);
    io.write16(0x0B8, 5);
    io.tick_dma(kLine);
    io.run_timed_dma(gba::kDmaTimingHblank);
    EXPECT_EQ(io.words[0], 7u);
    EXPECT_EQ(bus.writes.size(), 7u);
}

// A repeating transfer longer than a line is still moving its units at the
// next HBlank, which is lost: the channel runs again at the first HBlank
// after the transfer ends, and each run's cycles are stolen once. (Counts
// above 0x3FFF are used as written on channels 0-2.)
TEST(Dma, TransferLongerThanItsLineSkipsTheHblanksItSpans) {
    struct Case {
        uint16_t count;
        uint32_t runs_per_frame;  // of the 160 visible lines' HBlanks
    };
    const Case cases[] = {
        {300, 160},   // 1,202 cycles: within its line
        {1000, 40},   // 4,002 cycles: 3.2 lines, every fourth HBlank
        {0x3186, 4},  // 50,714 cycles: 41.2 lines, lines 0, 42, 84 and 126
        {0x5000, 3},  // 81,922 cycles: 66.5 lines, lines 0, 67 and 134
    };
    for (const Case& c : cases) {
        FrameDriver d;
        program(d.io, 2, {0x02000000, 0x05000000, c.count, 0xA200});
        d.run_frame();
        const uint32_t cost = d.io.dma_transfer_cost(0x02000000, 0x05000000, false, c.count);
        EXPECT_EQ(d.io.runs[2], c.runs_per_frame) << c.count;
        EXPECT_EQ(d.io.dma_steal, c.runs_per_frame * cost) << c.count;
        EXPECT_EQ(d.io.words[2], uint64_t{c.runs_per_frame} * c.count) << c.count;
    }
    // Enabling the channel again starts it afresh at the next HBlank.
    FrameDriver d;
    program(d.io, 2, {0x02000000, 0x05000000, 1000, 0xA200});
    d.io.run_timed_dma(gba::kDmaTimingHblank);
    d.io.write16(0x0D2, 0);
    d.io.write16(0x0D2, 0xA200);
    d.io.run_timed_dma(gba::kDmaTimingHblank);
    EXPECT_EQ(d.io.runs[2], 2u);
}

// Timed transfers move their units one after another by priority. A channel
// started behind a busy one stays busy until its own units have moved after
// the other's, and a busy channel of lower priority is held up by one that
// starts: two repeating VBlank channels that together take longer than a
// frame lose the lower one's next start (it is still moving its units)
// instead of both running every frame, whose stalls would add up to more
// than a frame every frame, without end.
TEST(Dma, ChannelsStartedTogetherStayBusyUntilTheirUnitsHaveMoved) {
    constexpr uint32_t kFrame = gba::GbaPpu::kCyclesPerFrame;
    FlatBus bus;
    GbaIo io;
    io.bus = &bus;
    program(io, 0, {0x02000000, 0x03000000, 0x3000, 0x9200});  // VBlank, repeat
    program(io, 3, {0x08000000, 0x06000000, 0xFFFF, 0x9200});
    const uint32_t cost0 = io.dma_transfer_cost(0x02000000, 0x03000000, false, 0x3000);
    const uint32_t cost3 = io.dma_transfer_cost(0x08000000, 0x06000000, false, 0xFFFF);
    ASSERT_LT(cost0, kFrame);
    ASSERT_LT(cost3, kFrame);
    ASSERT_GT(cost0 + cost3, kFrame);
    io.run_timed_dma(gba::kDmaTimingVblank);
    EXPECT_EQ(io.dma_busy[0], cost0);
    EXPECT_EQ(io.dma_busy[3], cost0 + cost3);
    // A frame later channel 3 still has units to move; channel 0 runs again
    // ahead of them and holds them up once more.
    io.tick_dma(kFrame);
    io.run_timed_dma(gba::kDmaTimingVblank);
    EXPECT_EQ(io.runs[0], 2u);
    EXPECT_EQ(io.runs[3], 1u);
    EXPECT_EQ(io.dma_busy[3], cost0 + cost3 - kFrame + cost0);
    // Over many frames the stall taken stays below the time that passed.
    for (int frame = 2; frame < 60; ++frame) {
        io.tick_dma(kFrame);
        io.run_timed_dma(gba::kDmaTimingVblank);
    }
    EXPECT_EQ(io.runs[0], 60u);
    EXPECT_EQ(io.runs[3], 30u);
    EXPECT_LE(io.dma_steal, uint64_t{60} * kFrame);
}

TEST(Dma, SoundFifoRefillOnTimerOverflow) {
    struct Case {
        const char* name;
        uint16_t cnt_h;
        uint64_t want_runs;
        uint32_t want_next_source;
    };
    const Case cases[] = {
        {"increment", 0xB640, 1, 0x02000010}, {"fixed source", 0xB740, 1, 0x02000000},
        {"decrement", 0xB6C0, 1, 0x01FFFFF0}, {"halfword units never refill", 0xB240, 0, 0},
        {"not sound timing", 0xA640, 0, 0},
    };
    for (const Case& c : cases) {
        FlatBus bus;
        gba::GbaAudio audio;
        GbaIo io;
        io.bus = &bus;
        io.audio = &audio;
        ASSERT_TRUE(audio.fifo_needs_dma(0));
        io.write16(0x082, 0x0B04);  // FIFO A on timer 0, B on timer 0 too but unused
        program(io, 1, {0x02000000, 0x040000A0, 0, c.cnt_h});
        const uint32_t steal_before = io.dma_steal;
        io.write16(0x100, 0xFFFF);
        io.write16(0x102, 0x0080);
        io.tick_timers(1);
        EXPECT_EQ(io.runs[1], c.want_runs) << c.name;
        if (c.want_runs == 0) continue;
        ASSERT_EQ(bus.writes.size(), 4u) << c.name;
        for (const auto& w : bus.writes) {
            EXPECT_EQ(w.addr, 0x040000A0u) << c.name;
            EXPECT_EQ(w.width, 4u) << c.name;
        }
        EXPECT_EQ(io.words[1], 4u);
        EXPECT_EQ(io.next_source[1], c.want_next_source) << c.name;
        EXPECT_EQ(io.next_dest[1], 0x040000A0u);
        EXPECT_EQ(io.dma_steal - steal_before, 30u) << c.name;
    }
}

}  // namespace
