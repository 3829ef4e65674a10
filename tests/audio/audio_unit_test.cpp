// The sound unit on its own: tone channels, DirectSound FIFOs, the sample
// ring, the capture ring and the AUD0 save-state payload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "gba/audio.h"

namespace {

using gba::GbaAudio;

// The unit is large (capture ring); keep instances on the heap.
std::unique_ptr<GbaAudio> make_audio() {
    return std::make_unique<GbaAudio>();
}

std::vector<int16_t> drain_all(GbaAudio& a) {
    std::vector<int16_t> out(gba::kAudioRingSamples);
    out.resize(a.drain_samples(out.data(), out.size()));
    return out;
}

// Master on, master volumes 7/7, tone divisor 1 (SOUNDCNT_H code 2).
void enable_master(GbaAudio& a) {
    a.write_io8(0x84, 0x80);
    a.write_io8(0x80, 0x77);
    a.write_io8(0x82, 0x02);
}

// Channel 1 at 50 % duty, constant volume 15, frequency 1024 (a duty step
// every 16,384 cycles), routed to both sides.
void start_square(GbaAudio& a) {
    a.write_io8(0x81, 0x11);
    a.write_io8(0x62, 0x80);
    a.write_io8(0x63, 0xF0);
    a.write_io8(0x64, 0x00);
    a.write_io8(0x65, 0x84);
}

TEST(AudioMixer, FullSquareChannelSwingsBetweenPlusAndMinus9000) {
    auto a = make_audio();
    a->tick(1);  // the first event after reset runs at once, before the set-up
    drain_all(*a);
    enable_master(*a);
    start_square(*a);
    a->tick(16384 * 8 * 2);
    std::vector<int16_t> s = drain_all(*a);
    ASSERT_GT(s.size(), 200u);
    for (int16_t v : s) ASSERT_TRUE(v == 9000 || v == -9000) << v;
    EXPECT_NE(std::count(s.begin(), s.end(), 9000), 0);
    EXPECT_NE(std::count(s.begin(), s.end(), -9000), 0);
}

// All four tone channels held at -15 for the first samples after their
// triggers (slow periods, duty step 0 low, wave nibble 0, noise LFSR bit 0
// set): three sum to -27,000, four to -36,000, which clamps to -32,767.
TEST(AudioMixer, FourToneChannelsClampAtMinus32767) {
    struct Case {
        uint8_t routing;
        int16_t expected;
    };
    for (const Case& c : {Case{0x77, -27000}, Case{0xFF, -32767}}) {
        auto a = make_audio();
        a->tick(1);
        drain_all(*a);
        enable_master(*a);
        a->write_io8(0x81, c.routing);
        for (uint32_t base : {0x62u, 0x68u}) {  // duty 0, volume 15, frequency 0, trigger
            a->write_io8(base, 0x00);
            a->write_io8(base + 1, 0xF0);
        }
        a->write_io8(0x65, 0x80);
        a->write_io8(0x6D, 0x80);
        a->write_io8(0x70, 0x80);  // wave memory all zero: nibble 0
        a->write_io8(0x73, 0x20);
        a->write_io8(0x75, 0x80);
        a->write_io8(0x79, 0xF0);
        a->write_io8(0x7C, 0xF7);  // slowest noise clock: the LFSR stays at 0x7FFF
        a->write_io8(0x7D, 0x80);
        a->tick(1024);
        const std::vector<int16_t> s = drain_all(*a);
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(s[0], c.expected) << int(c.routing);
        EXPECT_EQ(s[1], c.expected) << int(c.routing);
    }
}

TEST(AudioMixer, MasterDisabledGivesSilenceAndFreezesChannels) {
    auto a = make_audio();
    enable_master(*a);
    start_square(*a);
    a->write_io8(0x84, 0x00);
    EXPECT_EQ(a->ch1.enabled, 0);
    a->ch1.enabled = 1;  // even a channel left running must not advance
    const gba::PsgSquareSweep before = a->ch1;
    a->tick(50000);
    for (int16_t v : drain_all(*a)) ASSERT_EQ(v, 0);
    EXPECT_EQ(std::memcmp(&before, &a->ch1, sizeof before), 0);
}

TEST(AudioMixer, MasterOnWithNothingTriggeredIsSilent) {
    auto a = make_audio();
    enable_master(*a);
    a->write_io8(0x81, 0xFF);
    a->tick(20000);
    for (int16_t v : drain_all(*a)) ASSERT_EQ(v, 0);
}

TEST(AudioFifo, FifoExamplesThroughTheFifoInterface) {
    struct Case {
        const char* name;
        uint8_t soundcnt_h_lo;
        uint8_t soundcnt_h_hi;
        uint32_t fifo_offset;
        uint32_t word;
        int timer;
        int16_t expected;
    };
    const Case cases[] = {
        {"A 127 full volume both sides", 0x04, 0x03, 0xA0, 0x7F7F7F7F, 0, 24384},
        {"B -128 half volume one side", 0x00, 0x50, 0xA4, 0x80808080, 1, -6144},
        {"A and B 127 full volume both sides clamp", 0x0C, 0x33, 0, 0x7F7F7F7F, 0, 32767},
        {"A and B -128 full volume both sides clamp", 0x0C, 0x33, 0, 0x80808080, 0, -32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = make_audio();
        a->write_io8(0x84, 0x80);
        a->write_io8(0x82, c.soundcnt_h_lo);
        a->write_io8(0x83, c.soundcnt_h_hi);
        if (c.fifo_offset) {
            a->write_io32(c.fifo_offset, c.word);
        } else {
            a->write_io32(0xA0, c.word);
            a->write_io32(0xA4, c.word);
        }
        a->tick(1);  // the first event after reset runs at once
        drain_all(*a);
        a->timer_overflow(c.timer);
        a->tick(1023);
        std::vector<int16_t> s = drain_all(*a);
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(s[0], c.expected);
        EXPECT_EQ(s[1], c.expected);
    }
}

TEST(AudioFifo, QueueOverrunRefillAndUnderrun) {
    auto a = make_audio();
    for (uint32_t i = 1; i <= 9; ++i) a->write_io32(0xA0, i);
    EXPECT_EQ(a->fifo_a.count, 8);
    // Word 1 was dropped: the next word played is 2.
    a->timer_overflow(0);
    EXPECT_EQ(a->fifo_a.samples[1], 2);
    EXPECT_EQ(a->fifo_a.count, 7);

    gba::GbaAudio::DirectFifo& b = a->fifo_b;
    for (int i = 0; i < 3; ++i) a->write_io32(0xA4, 0x01020304);
    EXPECT_TRUE(a->fifo_needs_dma(1));
    a->write_io32(0xA4, 0x01020304);
    EXPECT_FALSE(a->fifo_needs_dma(1));

    // One word, four bytes, then silence once it has played out.
    a->write_io8(0x83, 0x48);  // FIFO A on timer 1, and clear A's queue
    EXPECT_EQ(a->fifo_a.count, 0);
    a->fifo_clear_queue(b);
    a->write_io32(0xA4, 0xFDFEFF05);
    const int8_t expected[] = {5, -1, -2, -3, 0, 0};
    for (int8_t e : expected) {
        a->fifo_timer_step(b, 1);
        EXPECT_EQ(b.samples[1], e);
    }
}

TEST(AudioFifo, OverflowMidEventWritesTheRemainingSlots) {
    auto a = make_audio();
    a->write_io8(0x89, 0x40);  // 256 cycles per sample: four slots per event
    a->tick(1);
    a->tick(299);  // 300 cycles into the event
    a->write_io32(0xA0, 0x00000011);
    a->timer_overflow(0);
    const int8_t expected[4] = {0, 0x11, 0x11, 0x11};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a->fifo_a.samples[i], expected[i]) << i;
}

TEST(AudioTiming, SoundbiasSelectsTheSampleRate) {
    struct Case {
        uint8_t high;
        uint32_t cycles_per_sample;
        uint32_t per_event;
    };
    for (const Case& c : {Case{0x00, 512, 2}, Case{0x40, 256, 4}, Case{0x80, 128, 8}, Case{0xC0, 64, 16}}) {
        auto a = make_audio();
        EXPECT_EQ(a->cycles_until_next_sample(), 1u);
        a->write_io8(0x89, c.high);
        EXPECT_EQ(a->cycles_per_sample, c.cycles_per_sample);
        EXPECT_EQ(a->samples_per_event(), c.per_event);
        a->tick(1 + 1024 * 9);
        EXPECT_EQ(drain_all(*a).size(), 10u * c.per_event);
    }
}

TEST(AudioTiming, RegisterWriteTakesEffectAtItsSampleSlot) {
    auto a = make_audio();
    enable_master(*a);
    a->write_io8(0x89, 0xC0);  // 16 slots per event
    a->tick(1);
    drain_all(*a);
    a->write_io8(0x82, 0x06);  // A full volume
    a->write_io8(0x83, 0x03);
    a->write_io32(0xA0, 0x40404040);
    a->timer_overflow(0);  // holds from slot 0
    a->tick(640);          // 10 slots in, then change the routing
    a->write_io8(0x80, 0x77);
    a->write_io8(0x83, 0x01);  // A right only
    a->tick(384);
    std::vector<int16_t> s = drain_all(*a);
    ASSERT_EQ(s.size(), 16u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(s[i], 24 * 512) << i;
    for (int i = 10; i < 16; ++i) EXPECT_EQ(s[i], 24 * 256) << i;
}

TEST(AudioRing, DrainHandsOutAtMostWhatWasProduced) {
    auto a = make_audio();
    a->tick(1 + 1024 * 4);  // five events, two samples each
    int16_t buf[64];
    EXPECT_EQ(a->drain_samples(buf, 0), 0u);
    EXPECT_EQ(a->drain_samples(buf, 4), 4u);
    EXPECT_EQ(a->drain_samples(buf, 64), 6u);
    EXPECT_EQ(a->drain_samples(buf, 64), 0u);

    // Overrun keeps the newest 16,383 samples.
    a->tick(1024 * 10000);
    EXPECT_EQ(drain_all(*a).size(), gba::kAudioRingSamples - 1);
}

TEST(AudioChannels, TriggerSweepAndWaveMemoryRules) {
    auto a = make_audio();
    enable_master(*a);
    // Initial volume 0 with a decreasing envelope leaves the channel off.
    a->write_io8(0x69, 0x00);
    a->write_io8(0x6D, 0x80);
    EXPECT_EQ(a->ch2.enabled, 0);

    // Increasing sweep from 1,800 with shift 1 overflows at the first step.
    a->write_io8(0x60, 0x11);
    a->write_io8(0x63, 0xF0);
    a->write_io8(0x64, 1800 & 0xFF);
    a->write_io8(0x65, 0x80 | (1800 >> 8));
    EXPECT_EQ(a->ch1.enabled, 1);
    a->tick(1 + 1024 * 130);  // sweep period: 256 samples at 32,768 Hz
    EXPECT_EQ(a->ch1.enabled, 0);
    EXPECT_EQ(a->ch1.frequency, 1800);

    // Wave writes go to the bank that is not playing.
    a->write_io8(0x70, 0x00);
    a->write_io8(0x90, 0xAB);
    EXPECT_EQ(a->ch3.wave_ram[16], 0xAB);
    a->write_io8(0x70, 0x40);
    a->write_io8(0x9F, 0xCD);
    EXPECT_EQ(a->ch3.wave_ram[15], 0xCD);
}

TEST(AudioChannels, WaveVolumeCodes) {
    struct Case {
        uint8_t nr32;
        int16_t expected;
    };
    // Nibble 15 gives 2 x 15 - 15 = 15 before the volume code.
    for (const Case& c :
         {Case{0x00, 0}, Case{0x20, 9000}, Case{0x40, 4200}, Case{0x60, 1800}, Case{0x80, 6600}}) {
        auto a = make_audio();
        a->tick(1);
        drain_all(*a);
        enable_master(*a);
        a->write_io8(0x81, 0x44);
        a->write_io8(0x70, 0x40);  // select bank 1 to fill bank 0
        for (uint32_t i = 0; i < 16; ++i) a->write_io8(0x90 + i, 0xF0);
        a->write_io8(0x70, 0x80);  // play bank 0
        a->write_io8(0x73, c.nr32);
        a->write_io8(0x74, 0xFF);  // frequency 2047: 64 steps per sample, back to the same position
        a->write_io8(0x75, 0x87);
        a->tick(1024 * 4);
        for (int16_t v : drain_all(*a)) ASSERT_EQ(v, c.expected) << int(c.nr32);
    }
}

TEST(AudioChannels, NoiseSwingsAtItsVolume) {
    auto a = make_audio();
    a->tick(1);
    drain_all(*a);
    enable_master(*a);
    a->write_io8(0x81, 0x88);
    a->write_io8(0x79, 0xF0);
    a->write_io8(0x7C, 0x08);  // 7-bit mode, fastest clock
    a->write_io8(0x7D, 0x80);
    a->tick(1024 * 64);
    const std::vector<int16_t> s = drain_all(*a);
    for (int16_t v : s) ASSERT_TRUE(v == 9000 || v == -9000) << v;
    EXPECT_NE(std::count(s.begin(), s.end(), 9000), 0);
    EXPECT_NE(std::count(s.begin(), s.end(), -9000), 0);
}

TEST(AudioCapture, QueryStartsAtTheOldestKeptRecord) {
    auto a = make_audio();
    enable_master(*a);
    start_square(*a);
    a->tick(1 + 1024 * (gba::kAudioCaptureSamples / 2 + 9));  // 20 samples more than the ring keeps
    std::vector<GbaAudio::CapSample> out(8);
    uint64_t first = 0;
    EXPECT_EQ(a->query_capture(3, out.size(), out.data(), first), 8u);
    EXPECT_EQ(first, 20u);
    EXPECT_TRUE(out[0].mixed == 9000 || out[0].mixed == -9000);
    EXPECT_EQ(out[0].ch1 * 600, out[0].mixed);
    EXPECT_EQ(a->query_capture(a->samples_generated, 8, out.data(), first), 0u);
    EXPECT_EQ(a->query_capture(0, 0, out.data(), first), 0u);
    EXPECT_EQ(first, 0u);
}

// ---- AUD0 ----

std::vector<uint8_t> save(const GbaAudio& a) {
    tarnwick::debug::SnapshotWriter w;
    a.serialize(w);
    return w.take();
}

std::unique_ptr<GbaAudio> busy_audio() {
    auto a = make_audio();
    enable_master(*a);
    start_square(*a);
    a->write_io8(0x82, 0x0E);
    a->write_io8(0x83, 0x77);
    a->write_io8(0x89, 0x40);
    for (uint32_t i = 0; i < 5; ++i) a->write_io32(0xA0, 0x10203040u + i);
    a->write_io32(0xA4, 0xF0E0D0C0);
    a->tick(1 + 1024 * 100 + 300);
    a->timer_overflow(0);
    a->timer_overflow(1);
    a->tick(200);
    return a;
}

TEST(AudioSaveState, Aud0RoundTrips) {
    auto a = busy_audio();
    const std::vector<uint8_t> bytes = save(*a);
    ASSERT_EQ(bytes.size(), gba::kAud0PayloadBytes);

    auto b = make_audio();
    tarnwick::debug::SnapshotReader r(bytes.data(), bytes.size());
    b->deserialize(r);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.at_end());
    EXPECT_EQ(save(*b), bytes);

    // Both continue identically.
    a->tick(5000);
    b->tick(5000);
    EXPECT_EQ(drain_all(*a), drain_all(*b));
}

TEST(AudioSaveState, ShortPayloadReadsZerosAndClearsOk) {
    auto a = busy_audio();
    std::vector<uint8_t> bytes = save(*a);
    bytes.resize(bytes.size() - 2);  // event_pos loses its top bytes
    auto b = make_audio();
    tarnwick::debug::SnapshotReader r(bytes.data(), bytes.size());
    b->deserialize(r);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(b->ring_write, a->ring_write);
}

TEST(AudioSaveState, OutOfRangePayloadIsRefusedAndChangesNothing) {
    // Field offsets inside AUD0.
    constexpr size_t kFifoA = 36 + 28 + 1 + 1 + 1 + 4 + 1;
    constexpr size_t kFifoB = kFifoA + 60;
    constexpr size_t kCyclesPerSample = kFifoB + 60 + 8 + 2;
    constexpr size_t kRingCount = kCyclesPerSample + 8;
    struct Case {
        const char* name;
        size_t offset;
        uint8_t value;
        const char* message;
    };
    const Case cases[] = {
        {"FIFO A write_index 8", kFifoA + 32, 8, "FIFO A write_index=8, expected 0-7"},
        {"FIFO B read_index 200", kFifoB + 33, 200, "FIFO B read_index=200, expected 0-7"},
        {"FIFO A count 9", kFifoA + 34, 9, "FIFO A count=9, expected 0-8"},
        {"cycles_per_sample 0", kCyclesPerSample + 1, 0, "cycles_per_sample=0, expected 512, 256, 128 or 64"},
        {"cycles_per_sample 300", kCyclesPerSample + 1, 1, "cycles_per_sample=300, expected"},
        {"cycle_accumulator past the event", kCyclesPerSample + 4 + 3, 0x80, ", expected 0-1024"},
        {"ring larger than 16,384", kRingCount + 2, 1, "ring capacity=81920, expected 0-16384"},
        {"channel 1 duty 4", 1, 4, "channel 1 duty=4, expected 0-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto src = busy_audio();
        std::vector<uint8_t> bytes = save(*src);
        if (std::strcmp(c.name, "cycles_per_sample 0") == 0) {
            std::memset(&bytes[kCyclesPerSample], 0, 4);
        } else if (std::strcmp(c.name, "cycles_per_sample 300") == 0) {
            bytes[kCyclesPerSample] = 0x2C;
            bytes[kCyclesPerSample + 1] = 1;
        } else {
            bytes[c.offset] = c.value;
        }
        auto dst = make_audio();
        enable_master(*dst);
        const std::vector<uint8_t> before = save(*dst);
        tarnwick::debug::SnapshotReader r(bytes.data(), bytes.size());
        testing::internal::CaptureStderr();
        dst->deserialize(r);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(r.ok);
        EXPECT_NE(err.find("[audio] AUD0 refused: "), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(save(*dst), before);
        dst->tick(5000);  // still usable
    }
}

TEST(AudioSaveState, LoadResetsWaveAndNoiseButKeepsTheirEnables) {
    auto a = busy_audio();
    const std::vector<uint8_t> bytes = save(*a);
    auto b = make_audio();
    b->write_io8(0x81, 0xCC);  // ch3/ch4 left and right
    b->write_io8(0x70, 0x80);
    b->write_io8(0x90, 0x55);
    b->write_io8(0x75, 0x80);
    tarnwick::debug::SnapshotReader r(bytes.data(), bytes.size());
    b->deserialize(r);
    EXPECT_FALSE(b->ch3.enabled);
    EXPECT_EQ(b->ch3.wave_ram[16], 0);
    EXPECT_EQ(b->ch3.length_counter, 256);
    EXPECT_EQ(b->ch4.lfsr, 0x7FFF);
    EXPECT_TRUE(b->ch3_left && b->ch3_right && b->ch4_left && b->ch4_right);
}

}  // namespace
