// gba::GbaAudio: the sound unit: tone, wave and noise channels and the two
// DMA sound FIFOs, mixed to mono 16-bit samples. Samples are produced a batch
// per 1,024-cycle event; register writes catch up to the current slot first.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "debug/snapshot.h"
#include "gba/mp2k_detect.h"
#include "gba/mp2k_shadow.h"

namespace gba {

static_assert(std::endian::native == std::endian::little,
              "channel and FIFO records are saved as raw little-endian images");

// Channel 1. Saved raw, so the layout (padding included) is part of the
// save-state format; flags are bytes so any loaded byte value is well defined.
struct PsgSquareSweep {
    uint8_t enabled = 0;
    uint8_t duty = 0;
    uint8_t length_counter = 0;
    uint8_t length_enable = 0;
    uint8_t envelope_initial = 0;
    uint8_t envelope_increase = 0;
    uint8_t envelope_step = 0;
    uint8_t volume = 0;
    uint16_t frequency = 0;
    uint8_t pad0[2] = {};
    uint32_t frequency_timer = 0;
    uint8_t duty_position = 0;
    uint8_t pad1[3] = {};
    uint32_t envelope_timer = 0;
    uint32_t length_timer = 0;
    uint8_t sweep_shift = 0;
    uint8_t sweep_decrease = 0;
    uint8_t sweep_time = 0;
    uint8_t pad2 = 0;
    uint32_t sweep_timer = 0;
};
static_assert(sizeof(PsgSquareSweep) == 36);
static_assert(offsetof(PsgSquareSweep, frequency_timer) == 12);
static_assert(offsetof(PsgSquareSweep, envelope_timer) == 20);
static_assert(offsetof(PsgSquareSweep, sweep_shift) == 28);
static_assert(offsetof(PsgSquareSweep, sweep_timer) == 32);

// Channel 2: channel 1 without the sweep unit.
struct PsgSquare {
    uint8_t enabled = 0;
    uint8_t duty = 0;
    uint8_t length_counter = 0;
    uint8_t length_enable = 0;
    uint8_t envelope_initial = 0;
    uint8_t envelope_increase = 0;
    uint8_t envelope_step = 0;
    uint8_t volume = 0;
    uint16_t frequency = 0;
    uint8_t pad0[2] = {};
    uint32_t frequency_timer = 0;
    uint8_t duty_position = 0;
    uint8_t pad1[3] = {};
    uint32_t envelope_timer = 0;
    uint32_t length_timer = 0;
};
static_assert(sizeof(PsgSquare) == 28);

struct PsgWave {
    bool enabled = false;
    bool dac_enable = false;
    bool two_banks = false;
    uint8_t bank_select = 0;
    uint16_t length_counter = 256;
    bool length_enable = false;
    uint8_t volume_code = 0;
    bool force_75 = false;
    uint16_t frequency = 0;
    uint32_t frequency_timer = 0;
    uint8_t position = 0;
    uint32_t length_timer = 0;
    uint8_t wave_ram[32] = {};
};

struct PsgNoise {
    bool enabled = false;
    uint8_t length_counter = 64;
    bool length_enable = false;
    uint8_t envelope_initial = 0;
    bool envelope_increase = false;
    uint8_t envelope_step = 0;
    uint8_t volume = 0;
    uint8_t divisor_code = 0;
    bool width_7bit = false;
    uint8_t shift_clock = 0;
    uint16_t lfsr = 0x7FFF;
    uint32_t frequency_timer = 0;
    uint32_t envelope_timer = 0;
    uint32_t length_timer = 0;
};

struct FifoDebugState {
    uint8_t write = 0;
    uint8_t read = 0;
    uint8_t count = 0;
    uint32_t shift_word = 0;
    uint8_t bytes_remaining = 0;
    int8_t samples[16] = {};
};

struct FifoTraceEntry {
    uint64_t base = 0;
    uint8_t fifo = 0;
    uint32_t until = 0;
    uint32_t start = 0;
    uint32_t slots = 0;
    uint8_t count = 0;
    uint8_t remaining = 0;
    int8_t sample = 0;
};
static_assert(sizeof(FifoTraceEntry) == 32);

constexpr uint32_t kGuestClockHz = 16777216;
constexpr uint32_t kSampleEventCycles = 1024;
constexpr uint32_t kMaxSamplesPerEvent = 16;
constexpr uint32_t kAudioRingSamples = 16384;
constexpr uint32_t kAudioCaptureSamples = 262144;
constexpr uint32_t kFifoTraceEntries = 1024;
constexpr size_t kAud0PayloadBytes = 33042;

class GbaAudio {
public:
    // One DirectSound FIFO. Saved raw; the layout is part of the save format.
    struct DirectFifo {
        uint32_t words[8] = {};
        uint8_t write_index = 0;
        uint8_t read_index = 0;
        uint8_t count = 0;
        uint8_t pad0 = 0;
        uint32_t shift_word = 0;
        uint8_t bytes_remaining = 0;
        int8_t samples[16] = {};
        uint8_t pad1[3] = {};
    };

    // One sample's per-source values as the mixer saw them.
    struct ChannelTap {
        uint64_t psg = 0;
        int16_t fifo_a = 0;
        int16_t fifo_b = 0;
    };

    struct CapSample {
        int16_t mixed = 0;
        int16_t ch1 = 0;
        int16_t ch2 = 0;
        int16_t ch3 = 0;
        int16_t ch4 = 0;
        int16_t fifo_a = 0;
        int16_t fifo_b = 0;
    };

    GbaAudio();

    void reset();

    void write_io8(uint32_t offset, uint8_t value);
    void write_io16(uint32_t offset, uint16_t value);
    void write_io32(uint32_t offset, uint32_t value);

    void tick(uint32_t cycles);
    // Inline: device stepping asks before every step.
    uint32_t cycles_until_next_sample() const { return cycles_until_next_sample_event(); }
    uint32_t cycles_until_next_sample_event() const {
        return cycle_accumulator >= kSampleEventCycles ? 1 : kSampleEventCycles - cycle_accumulator;
    }
    uint32_t samples_per_event() const;
    // SOUNDBIAS only ever sets 512 >> n cycles per sample (a loaded state
    // is held to the same four): a shift, not a division, on every sample.
    uint32_t sample_rate() const { return kGuestClockHz >> __builtin_ctz(cycles_per_sample); }
    void sample_until_current_time();

    void timer_overflow(int timer);
    bool fifo_needs_dma(int fifo) const;

    size_t drain_samples(int16_t* out, size_t n);
    size_t query_capture(uint64_t start, size_t max, CapSample* out, uint64_t& first) const;
    FifoDebugState debug_fifo_state(int fifo) const;
    static bool debug_fifo_trace_enabled();
    FifoTraceEntry debug_trace_entry(uint32_t i) const;

    void configure_shadow(const std::vector<Mp2kSig>& signatures, const uint8_t* rom, uint64_t rom_size,
                          const uint8_t* ewram, size_t ewram_size, const uint8_t* iwram, size_t iwram_size,
                          bool default_on);

    void serialize(tarnwick::debug::SnapshotWriter& w) const;
    // Refuses a payload whose values lie outside the ranges this unit ever
    // writes (the device is then left as it was and the reader's ok cleared).
    void deserialize(tarnwick::debug::SnapshotReader& r);

    // Component operations.
    void ch1_trigger();
    void ch2_trigger();
    void ch3_trigger();
    void ch4_trigger();
    void fifo_push_word(DirectFifo& fifo, uint32_t word);
    void fifo_reset(DirectFifo& fifo);
    void fifo_clear_queue(DirectFifo& fifo);
    void fifo_timer_step(DirectFifo& fifo, uint8_t which);
    void ring_push(int16_t sample);
    void cap_push(const CapSample& sample);
    void update_soundbias(uint16_t value);
    int16_t mix_one_sample(uint32_t slot, bool include_dma, ChannelTap* tap);
    void run_sample_event();

    // Tone channels.
    PsgSquareSweep ch1;
    PsgSquare ch2;
    PsgWave ch3;
    PsgNoise ch4;

    // Mixer controls (SOUNDCNT_L, SOUNDCNT_H low bits, SOUNDCNT_X).
    bool master_enable = false;
    uint8_t volume_left = 7;
    uint8_t volume_right = 7;
    bool ch1_left = false, ch1_right = false, ch2_left = false, ch2_right = false;
    bool ch3_left = false, ch3_right = false, ch4_left = false, ch4_right = false;
    uint8_t psg_volume_code = 1;

    // DirectSound.
    DirectFifo fifo_a;
    DirectFifo fifo_b;
    bool a_left = false, a_right = false, a_timer = false, a_full_volume = false;
    bool b_left = false, b_right = false, b_timer = false, b_full_volume = false;
    uint16_t soundbias = 0x0200;
    uint32_t cycles_per_sample = 512;
    uint32_t cycle_accumulator = kSampleEventCycles;

    // Output ring, current event and capture ring.
    std::vector<int16_t> ring;
    uint64_t ring_write = 0;
    uint64_t ring_read = 0;
    uint64_t samples_generated = 0;
    int16_t event_samples[kMaxSamplesPerEvent] = {};
    uint32_t event_pos = 0;
    std::vector<CapSample> capture;

    // FIFO trace, allocated on the first record.
    std::vector<FifoTraceEntry> trace;
    uint32_t trace_write = 0;
    uint32_t trace_fill = 0;

    // Shadow mixer for the game's sound driver.
    Mp2kShadow shadow;
    MemView shadow_view;
    bool shadow_armed = false;
    uint64_t shadow_samples = 0;
    uint32_t shadow_frame_count = 0;
    uint32_t shadow_samples_per_frame = 1097;
};

static_assert(sizeof(GbaAudio::DirectFifo) == 60);
static_assert(offsetof(GbaAudio::DirectFifo, write_index) == 32);
static_assert(offsetof(GbaAudio::DirectFifo, shift_word) == 36);
static_assert(offsetof(GbaAudio::DirectFifo, samples) == 41);

}  // namespace gba
