// The sound unit as the I/O block drives it: register writes through the
// bus, a timer overflow clocking the FIFO and sound DMA refilling it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gba/bus.h"

namespace {

TEST(AudioThroughIo, TimerDrivenSoundDmaFeedsTheFifos) {
    struct Case {
        const char* name;
        uint16_t soundcnt_h;
        int dma;
        int timer;
        uint32_t fifo;
        uint32_t word;
        int16_t expected;
    };
    const Case cases[] = {
        {"timer 0, DMA 1 into FIFO A, 127 full volume both sides", 0x0304, 1, 0, 0x040000A0, 0x7F7F7F7F,
         24384},
        {"timer 1, DMA 2 into FIFO B, -128 half volume one side", 0x5000, 2, 1, 0x040000A4, 0x80808080,
         -6144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bus = std::make_unique<gba::GbaBus>();
        bus->io.bus = bus.get();
        for (uint32_t i = 0; i < 1024; ++i) bus->write32(0x02000000 + 4 * i, c.word);

        bus->write16(0x04000084, 0x0080);
        bus->write16(0x04000082, c.soundcnt_h);
        const uint32_t dma = 0x040000B0 + 12 * static_cast<uint32_t>(c.dma);
        bus->write32(dma, 0x02000000);
        bus->write32(dma + 4, c.fifo);
        bus->write16(dma + 8, 4);
        bus->write16(dma + 10, 0xB640);  // enable, sound FIFO timing, 32-bit, repeat, fixed destination
        const uint32_t timer = 0x04000100 + 4 * static_cast<uint32_t>(c.timer);
        bus->write16(timer, 0xFE00);  // an overflow every 512 cycles: one per sample
        bus->write16(timer + 2, 0x0080);

        // Device stepping order: the sound unit first, then the timers.
        for (int step = 0; step < 400 * 16; ++step) {
            bus->audio.tick(64);
            bus->io.tick_timers(64);
        }
        std::vector<int16_t> out(1024);
        out.resize(bus->audio.drain_samples(out.data(), out.size()));
        ASSERT_EQ(out.size(), 802u);  // the event due at reset, then 400 more
        for (size_t i = 8; i < out.size(); ++i) ASSERT_EQ(out[i], c.expected) << i;
        EXPECT_GE(bus->io.runs[c.dma], 50u);  // four words per refill, one word per four samples
    }
}

}  // namespace
