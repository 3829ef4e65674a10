// Timers: prescalers, reload on enable, overflow interrupts, cascade and the
// event distance that device stepping relies on to land every overflow on
// its exact cycle.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "gba/io.h"

namespace {

using gba::GbaIo;

// Enable, IRQ, prescaler select.
uint16_t control(uint16_t prescaler_bits, bool irq, bool count_up = false) {
    return static_cast<uint16_t>(0x80 | (irq ? 0x40 : 0) | (count_up ? 0x04 : 0) | prescaler_bits);
}

void start_timer(GbaIo& io, int t, uint16_t reload, uint16_t ctl) {
    io.write16(0x100 + 4 * t, reload);
    io.write16(0x102 + 4 * t, ctl);
}

// Steps the block the way device stepping does: never past the next timer
// event. Returns the cycle (from 1) at which `irq_bit` first appears in IF,
// or 0 when it does not within `limit` cycles.
uint64_t cycles_until_irq(GbaIo& io, uint16_t irq_bit, uint64_t limit, uint32_t chunk) {
    uint64_t now = 0;
    while (now < limit) {
        uint32_t step = chunk;
        const uint32_t event = io.cycles_until_next_timer_event();
        if (event < step) step = event;
        io.tick_timers(step);
        now += step;
        if (io.if_reg() & irq_bit) return now;
    }
    return 0;
}

TEST(Timers, OverflowInterruptLandsOnItsExactCycle) {
    struct Case {
        uint16_t reload;
        uint16_t prescaler_bits;
        uint32_t chunk;  // device-step size the caller would like to take
        uint64_t want;
    };
    const Case cases[] = {
        {0xFF00, 1, 1000, 16384},            // 256 counts of 64 cycles
        {0xFF00, 1, 1u << 30, 16384},        // one big step is cut at the event
        {0xFFFF, 0, 7, 1},                   // prescaler 1
        {0x0000, 3, 1u << 30, 0x10000ull * 1024},
        {0xFFF0, 2, 333, 16 * 256},
    };
    for (const Case& c : cases) {
        GbaIo io;
        start_timer(io, 0, c.reload, control(c.prescaler_bits, true));
        EXPECT_EQ(io.cycles_until_next_timer_event(), c.want) << std::hex << c.reload;
        EXPECT_EQ(cycles_until_irq(io, 0x0008, c.want * 2, c.chunk), c.want) << std::hex << c.reload;
        EXPECT_EQ(io.timer_counter[0], c.reload);
        EXPECT_EQ(io.timer_prescale[0], 0u);
    }
}

TEST(Timers, TickTable) {
    struct Case {
        const char* name;
        uint16_t reload;
        uint16_t ctl;
        uint32_t cycles;
        uint16_t want_counter;
        uint32_t want_acc;
        uint16_t want_if;
    };
    const Case cases[] = {
        {"prescaler 64 partial count", 0x0000, control(1, false), 100, 1, 36, 0},
        {"prescaler 256", 0x1000, control(2, false), 256 * 3 + 5, 0x1003, 5, 0},
        {"prescaler 1024", 0x0000, control(3, false), 1023, 0, 1023, 0},
        {"three overflows land on reload", 0xFFFF, control(0, true), 3, 0xFFFF, 0, 0x0008},
        {"overflow then partial", 0xFFF0, control(0, true), 20, 0xFFF4, 0, 0x0008},
        {"no irq without bit 6", 0xFFF0, control(0, false), 20, 0xFFF4, 0, 0},
        {"disabled timer is frozen", 0x1234, 0x0000, 5000, 0x0000, 0, 0},
    };
    for (const Case& c : cases) {
        GbaIo io;
        start_timer(io, 0, c.reload, c.ctl);
        io.tick_timers(c.cycles);
        EXPECT_EQ(io.timer_counter[0], c.want_counter) << c.name;
        EXPECT_EQ(io.read16(0x100), c.want_counter) << c.name;
        // The image follows a running counter; a stopped one keeps the reload
        // last written there.
        EXPECT_EQ(io.read8(0x100), (c.ctl & 0x80 ? c.want_counter : c.reload) & 0xFF) << c.name;
        EXPECT_EQ(io.timer_prescale[0], c.want_acc) << c.name;
        EXPECT_EQ(io.if_reg(), c.want_if) << c.name;
    }
}

TEST(Timers, CascadeCountsOverflowsOfTheTimerBelow) {
    struct Case {
        const char* name;
        uint16_t reload0;
        uint32_t cycles;
        uint16_t reload1;
        bool timer0_on;
        uint16_t want1;
        uint16_t want_if;
    };
    const Case cases[] = {
        {"three overflows advance timer 1 by three", 0xFFFF, 3, 0x0000, true, 3, 0x0008},
        {"timer 1 overflows from the cascade", 0xFFFF, 5, 0xFFFE, true, 0xFFFF, 0x0018},
        {"stopped timer 0 drives nothing", 0xFFFF, 100, 0x0000, false, 0, 0},
    };
    for (const Case& c : cases) {
        GbaIo io;
        start_timer(io, 0, c.reload0, c.timer0_on ? control(0, true) : 0);
        start_timer(io, 1, c.reload1, control(3, true, true));
        io.tick_timers(c.cycles);
        EXPECT_EQ(io.timer_counter[1], c.want1) << c.name;
        EXPECT_EQ(io.if_reg(), c.want_if) << c.name;
        EXPECT_EQ(io.timer_prescale[1], 0u) << c.name;  // a cascaded timer's accumulator is untouched
    }
}

// However many overflows one step holds, they are worked out at once: the
// first from the counter, every further one a period from the reload; a
// cascaded timer counts them all.
TEST(Timers, WholeOverflowsOfAStepAreWorkedOutAtOnce) {
    struct Case {
        const char* name;
        uint16_t reload;
        uint32_t cycles;
        uint16_t want0;
        uint16_t want1;
    };
    const Case cases[] = {
        {"four overflows and a part", 0xFF00, 256 * 4 + 5, 0xFF05, 4},
        {"exactly on an overflow", 0xFF00, 256 * 2, 0xFF00, 2},
        {"a period of one, 0xFFFFFFFF times", 0xFFFF, 0xFFFFFFFFu, 0xFFFF, 0xFFFF},
        {"a period of 0x10000, all ones", 0x0000, 0xFFFFFFFFu, 0xFFFF, 0xFFFF},
    };
    for (const Case& c : cases) {
        GbaIo io;
        start_timer(io, 0, c.reload, control(0, true));
        start_timer(io, 1, 0x0000, control(0, false, true));
        io.tick_timers(c.cycles);
        EXPECT_EQ(io.timer_counter[0], c.want0) << c.name;
        EXPECT_EQ(io.timer_counter[1], c.want1) << c.name;
        EXPECT_EQ(io.if_reg(), 0x0008) << c.name;
    }
}

TEST(Timers, FourStageCascadeReachesTimer3) {
    GbaIo io;
    start_timer(io, 0, 0xFFFF, control(0, false));
    start_timer(io, 1, 0xFFFF, control(0, false, true));
    start_timer(io, 2, 0xFFFF, control(0, false, true));
    start_timer(io, 3, 0xFFFE, control(0, true, true));
    // Cascaded timers never set an event of their own.
    EXPECT_EQ(io.cycles_until_next_timer_event(), 1u);
    io.tick_timers(1);
    EXPECT_EQ(io.timer_counter[3], 0xFFFF);
    EXPECT_EQ(io.if_reg(), 0);
    io.tick_timers(1);
    EXPECT_EQ(io.if_reg(), 0x0040);
    EXPECT_EQ(io.timer_counter[3], 0xFFFE);
}

TEST(Timers, EnableEdgeAndControlRewrites) {
    GbaIo io;
    io.write16(0x104, 0xF000);
    EXPECT_EQ(io.timer_reload[1], 0xF000);
    EXPECT_EQ(io.timer_counter[1], 0);  // the reload only reaches the counter on enable
    io.write16(0x106, control(0, false));
    EXPECT_EQ(io.timer_counter[1], 0xF000);
    io.tick_timers(0x10);
    io.write16(0x104, 0xA000);                 // new reload, running counter untouched
    io.write16(0x106, control(1, false));      // prescaler change while running: no restart
    EXPECT_EQ(io.timer_counter[1], 0xF010);
    io.tick_timers(64 * 2 + 10);
    EXPECT_EQ(io.timer_counter[1], 0xF012);
    EXPECT_EQ(io.timer_prescale[1], 10u);
    io.write16(0x106, 0x0001);                 // stop: frozen
    io.tick_timers(100000);
    EXPECT_EQ(io.read16(0x104), 0xF012);
    EXPECT_EQ(io.cycles_until_next_timer_event(), 0xFFFFFFFFu);
    io.write16(0x106, control(1, false));      // restart loads the new reload and clears the accumulator
    EXPECT_EQ(io.timer_counter[1], 0xA000);
    EXPECT_EQ(io.timer_prescale[1], 0u);
    EXPECT_EQ(io.read32(0x104), 0xA000u | (uint32_t{control(1, false)} << 16));
    EXPECT_EQ(io.read32(0x102) >> 16, 0xA000u);  // live counter in the high half
}

TEST(Timers, EventDistanceAccountsForAccumulator) {
    GbaIo io;
    start_timer(io, 2, 0xFFFE, control(3, false));
    EXPECT_EQ(io.cycles_until_next_timer_event(), 2048u);
    io.tick_timers(1000);
    EXPECT_EQ(io.cycles_until_next_timer_event(), 1048u);
    start_timer(io, 0, 0x0000, control(0, false));
    EXPECT_EQ(io.cycles_until_next_timer_event(), 1048u);  // the nearest of the two
    io.write8(0x103, 0x00);  // a byte write to control only stores
    EXPECT_EQ(io.cycles_until_next_timer_event(), 1048u);
}

}  // namespace
