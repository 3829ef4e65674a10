// The FIFO trace, which is switched on from the environment once per
// process; this binary switches it on before anything asks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "gba/audio.h"

namespace {

const bool s_trace_switched_on = [] {
    setenv("TARNWICK_AUDIO_FIFO_TRACE", "1", 1);
    return true;
}();

TEST(AudioFifoTrace, RecordsEveryStepOldestFirst) {
    ASSERT_TRUE(s_trace_switched_on);
    ASSERT_TRUE(gba::GbaAudio::debug_fifo_trace_enabled());
    auto a = std::make_unique<gba::GbaAudio>();
    EXPECT_EQ(a->debug_trace_entry(0).slots, 0u);  // never allocated yet

    a->write_io8(0x83, 0x44);  // FIFO A on timer 1, FIFO B on timer 1
    a->tick(1);
    a->tick(700);
    a->write_io32(0xA0, 0x000000F0);
    a->write_io32(0xA4, 0x00000021);
    a->timer_overflow(1);
    gba::FifoTraceEntry e = a->debug_trace_entry(0);
    EXPECT_EQ(e.base, 2u);
    EXPECT_EQ(e.fifo, 0);
    EXPECT_EQ(e.until, 323u);
    EXPECT_EQ(e.start, 1u);
    EXPECT_EQ(e.slots, 2u);
    EXPECT_EQ(e.count, 0);
    EXPECT_EQ(e.remaining, 4);
    EXPECT_EQ(e.sample, -16);
    e = a->debug_trace_entry(1);
    EXPECT_EQ(e.fifo, 1);
    EXPECT_EQ(e.sample, 0x21);
    EXPECT_EQ(a->debug_trace_entry(2).slots, 0u);

    // The ring keeps the newest 1,024 records.
    for (int i = 0; i < 1100; ++i) a->timer_overflow(1);
    EXPECT_EQ(a->trace_fill, 1024u);
    EXPECT_EQ(a->debug_trace_entry(1023).remaining, 0);
    EXPECT_EQ(a->debug_trace_entry(1024).slots, 0u);
    EXPECT_EQ(a->debug_fifo_state(0).bytes_remaining, 0);
}

}  // namespace
