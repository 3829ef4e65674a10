/*
 * Produces the sound as a mono stream by mixing four tone channels and two DMA FIFOs into slots,
 * one or more of which form a sample event. Guest cycles arrive through tick; most register writes
 * first mix the slots already past, and timer overflows lay FIFO bytes into the slots still to
 * come. A finished event goes to a ring for the host to drain and to a capture history for
 * inspection. An optional shadow mixer can replace the FIFO part. Saved state is read whole,
 * checked, and only then applied.
 */
#include "gba/audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "runtime/env_flag.h"

namespace gba {

namespace {

// One row per duty code, high for 1, 2, 4 and 6 of the 8 steps.
constexpr uint8_t kDutyPatterns[4][8] = {
    {0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 0},
};

// Base divisors of the noise clock; the mixer shifts them by the clock setting and multiplies by 4
// to get CPU cycles.
constexpr uint32_t kNoiseDiv[8] = {8, 16, 32, 48, 64, 80, 96, 112};

// Registers whose writes first bring the mix up to the current sample slot;
// the wave memory (0x90-0x9F) does too, SOUNDCNT_H (0x82, 0x83) does not.
constexpr uint32_t kCatchUpRegisters[] = {0x60, 0x62, 0x63, 0x64, 0x65, 0x68, 0x69, 0x6C,
                                          0x6D, 0x70, 0x72, 0x73, 0x74, 0x75, 0x78, 0x79,
                                          0x7C, 0x7D, 0x80, 0x81, 0x84, 0x88, 0x89};

struct WaveVolume {
    int numerator;
    int denominator;
};
// Indexed by the volume code: mute, full, half and quarter. The 75% setting replaces the entry in
// the mixer.
constexpr WaveVolume kWaveVolume[4] = {{0, 1}, {1, 1}, {1, 2}, {1, 4}};

// Used for both signs, so the mix never reaches -32768 and clips evenly.
constexpr int32_t kSampleLimit = 32767;

int16_t clamp_sample(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, -kSampleLimit, kSampleLimit));
}

// Envelope unit shared by the squares and the noise channel; steps once per
// (rate / 64) x step samples.
template <typename Ch>
void step_envelope(Ch& ch, uint32_t period_unit) {
    // A step of 0 freezes the volume, and the timer with it.
    if (ch.envelope_step == 0) return;
    // At 32,768 samples a second the unit is 512, so a step of 2 changes the volume every 1,024
    // samples.
    if (ch.envelope_timer + 1 >= period_unit * ch.envelope_step) {
        ch.envelope_timer = 0;
        // The volume stops at 15 or 0 and does not wrap. Reaching 0 leaves the channel enabled, so
        // its other units keep running.
        if (ch.envelope_increase && ch.volume <= 14) {
            ++ch.volume;
        } else if (!ch.envelope_increase && ch.volume > 0) {
            --ch.volume;
        }
    } else {
        ++ch.envelope_timer;
    }
}

// Length unit (256 Hz). Returns false when the counter ran out on this sample.
template <typename Ch>
bool step_length(Ch& ch, uint32_t period) {
    if (!ch.length_enable) return true;
    if (ch.length_timer + 1 >= period) {
        ch.length_timer = 0;
        // A counter already at 0 does not stop the channel; only the change from 1 to 0 does.
        if (ch.length_counter != 0) {
            --ch.length_counter;
            if (ch.length_counter == 0) {
                ch.enabled = 0;
                return false;
            }
        }
    } else {
        ++ch.length_timer;
    }
    return true;
}

// Advances the waveform by one output sample's worth of CPU cycles. One duty step lasts (2048 -
// frequency) x 16 cycles, so frequency 1792 gives 4,096 cycles, or one step in 8 samples of 512
// cycles. The remainder stays in the timer, which keeps the pitch exact over time.
template <typename Sq>
void advance_duty(Sq& ch, uint32_t cycles) {
    uint32_t period = (2048u - ch.frequency) * 16u;
    if (period == 0) period = 16;
    ch.frequency_timer += cycles;
    // Division rather than a subtract loop so a large saved timer cannot stall.
    if (ch.frequency_timer >= period) {
        uint32_t steps = ch.frequency_timer / period;
        ch.frequency_timer -= steps * period;
        ch.duty_position = static_cast<uint8_t>((ch.duty_position + steps) & 7u);
    }
}

// Restarts a square channel from its stored settings. A length that has run out is reloaded to the
// full 64, while one still counting is kept. An envelope that starts at 0 and falls could never
// sound, so the channel is switched off again at once.
template <typename Sq>
void trigger_square(Sq& ch) {
    ch.enabled = 1;
    if (ch.length_counter == 0) ch.length_counter = 64;
    ch.frequency_timer = 0;
    ch.duty_position = 0;
    ch.envelope_timer = 0;
    ch.length_timer = 0;
    ch.volume = ch.envelope_initial;
    if (ch.envelope_initial == 0 && !ch.envelope_increase) ch.enabled = 0;
}

// Handles the four register bytes the two square channels have in common; the caller deals with
// the trigger bit in byte 3. The length is stored as the steps left, so a field of 0 means 64 and
// 63 means 1. The 11-bit frequency arrives in two bytes, each of which keeps the other's bits.
template <typename Sq>
void write_square_regs(Sq& ch, uint32_t reg, uint8_t value) {
    switch (reg) {
        case 0:  // duty / length
            ch.duty = static_cast<uint8_t>(value >> 6);
            ch.length_counter = static_cast<uint8_t>(64 - (value & 0x3F));
            break;
        case 1:  // envelope
            ch.envelope_step = value & 7;
            ch.envelope_increase = (value >> 3) & 1;
            ch.envelope_initial = static_cast<uint8_t>(value >> 4);
            break;
        case 2:
            ch.frequency = static_cast<uint16_t>((ch.frequency & 0x700) | value);
            break;
        default:
            ch.frequency = static_cast<uint16_t>((ch.frequency & 0xFF) | ((value & 7u) << 8));
            ch.length_enable = (value >> 6) & 1;
            break;
    }
}

int8_t fifo_sample(const GbaAudio::DirectFifo& f, uint32_t slot) {
    return f.samples[slot];
}

// Every slot of an event's FIFO samples takes the value of slot n - 1: two
// word stores (this runs tens of thousands of times a second).
void hold_last_sample(int8_t (&samples)[16], uint32_t n) {
    // The multiplication copies one byte into all eight. The cast to unsigned comes first because
    // a negative sample would otherwise sign-extend and disturb the upper bytes. n must be at
    // least 1, which samples_per_event provides.
    const uint64_t repeated = 0x0101010101010101ull * static_cast<uint8_t>(samples[n - 1]);
    std::memcpy(samples, &repeated, 8);
    std::memcpy(samples + 8, &repeated, 8);
}

}  // namespace

// The buffers get their sizes here, before reset fills the ring; reset itself does not resize
// anything.
GbaAudio::GbaAudio() : ring(kAudioRingSamples, 0), capture(kAudioCaptureSamples) {
    reset();
}

void GbaAudio::reset() {
    ch1 = PsgSquareSweep{};
    ch1.duty = 2;
    ch1.length_counter = 64;
    ch2 = PsgSquare{};
    ch2.duty = 2;
    ch2.length_counter = 64;
    ch3 = PsgWave{};
    ch4 = PsgNoise{};
    master_enable = false;
    volume_left = 7;
    volume_right = 7;
    ch1_left = ch1_right = ch2_left = ch2_right = false;
    ch3_left = ch3_right = ch4_left = ch4_right = false;
    psg_volume_code = 1;
    fifo_a = DirectFifo{};
    fifo_b = DirectFifo{};
    a_left = a_right = a_timer = a_full_volume = false;
    b_left = b_right = b_timer = b_full_volume = false;
    soundbias = 0x0200;
    // Matches the resolution bits of the bias value above, which are 0; the two must change
    // together.
    cycles_per_sample = 512;
    // Starts with a full event's worth of cycles, so the first tick produces an event at once.
    cycle_accumulator = kSampleEventCycles;
    std::fill(ring.begin(), ring.end(), int16_t{0});
    ring_write = 0;
    ring_read = 0;
    // Restarting the count also hides old capture entries, because queries go no further than this
    // number.
    samples_generated = 0;
    std::memset(event_samples, 0, sizeof event_samples);
    event_pos = 0;
    trace_write = 0;
    trace_fill = 0;
}

// ---- Register writes ----

void GbaAudio::write_io8(uint32_t offset, uint8_t value) {
    // Central entry for register bytes. Offsets that are not sound registers are dropped without
    // advancing the mix.
    const bool wave_ram = offset >= 0x90 && offset <= 0x9F;
    const bool mixer_control = offset == 0x82 || offset == 0x83;
    const bool known = wave_ram || mixer_control ||
                       std::find(std::begin(kCatchUpRegisters), std::end(kCatchUpRegisters), offset) !=
                           std::end(kCatchUpRegisters);
    if (!known) return;
    // Samples whose slots began before the write are produced with the old
    // settings; SOUNDCNT_H (volumes and DirectSound routing) takes effect
    // without that catch-up.
    if (!mixer_control) sample_until_current_time();

    if (wave_ram) {
        // Writes land in the bank that is not selected for playing.
        uint32_t index = ch3.bank_select ? offset - 0x90 : offset - 0x80;
        ch3.wave_ram[index] = value;
        return;
    }

    switch (offset) {
        case 0x60:
            ch1.sweep_shift = value & 7;
            ch1.sweep_decrease = (value >> 3) & 1;
            ch1.sweep_time = (value >> 4) & 7;
            break;
        case 0x62:
            write_square_regs(ch1, 0, value);
            break;
        case 0x63:
            write_square_regs(ch1, 1, value);
            break;
        case 0x64:
            write_square_regs(ch1, 2, value);
            break;
        case 0x65:
            write_square_regs(ch1, 3, value);
            // The trigger comes after the frequency and length bits of the same byte are stored,
            // so the restarted note already uses them.
            if (value & 0x80) ch1_trigger();
            break;
        case 0x68:
            write_square_regs(ch2, 0, value);
            break;
        case 0x69:
            write_square_regs(ch2, 1, value);
            break;
        case 0x6C:
            write_square_regs(ch2, 2, value);
            break;
        case 0x6D:
            write_square_regs(ch2, 3, value);
            if (value & 0x80) ch2_trigger();
            break;
        case 0x70:
            ch3.two_banks = (value >> 5) & 1;
            ch3.bank_select = (value >> 6) & 1;
            ch3.dac_enable = (value >> 7) & 1;
            // Turning the output off stops the channel; turning it on again does not restart it,
            // which takes a trigger.
            if (!ch3.dac_enable) ch3.enabled = false;
            break;
        case 0x72:
            // This channel has a full 8-bit length, so 0 means 256 steps, which is why the counter
            // needs 16 bits.
            ch3.length_counter = static_cast<uint16_t>(256 - value);
            break;
        case 0x73:
            ch3.volume_code = (value >> 5) & 3;
            ch3.force_75 = (value >> 7) & 1;
            break;
        case 0x74:
            ch3.frequency = static_cast<uint16_t>((ch3.frequency & 0x700) | value);
            break;
        case 0x75:
            ch3.frequency = static_cast<uint16_t>((ch3.frequency & 0xFF) | ((value & 7u) << 8));
            ch3.length_enable = (value >> 6) & 1;
            if (value & 0x80) ch3_trigger();
            break;
        case 0x78:
            ch4.length_counter = static_cast<uint8_t>(64 - (value & 0x3F));
            break;
        case 0x79:
            ch4.envelope_step = value & 7;
            ch4.envelope_increase = (value >> 3) & 1;
            ch4.envelope_initial = static_cast<uint8_t>(value >> 4);
            break;
        case 0x7C:
            ch4.divisor_code = value & 7;
            ch4.width_7bit = (value >> 3) & 1;
            ch4.shift_clock = static_cast<uint8_t>(value >> 4);
            break;
        case 0x7D:
            ch4.length_enable = (value >> 6) & 1;
            if (value & 0x80) ch4_trigger();
            break;
        case 0x80:
            volume_right = value & 7;
            volume_left = (value >> 4) & 7;
            break;
        case 0x81:
            ch1_right = value & 0x01;
            ch2_right = value & 0x02;
            ch3_right = value & 0x04;
            ch4_right = value & 0x08;
            ch1_left = value & 0x10;
            ch2_left = value & 0x20;
            ch3_left = value & 0x40;
            ch4_left = value & 0x80;
            break;
        case 0x82:
            psg_volume_code = value & 3;
            a_full_volume = value & 0x04;
            b_full_volume = value & 0x08;
            break;
        case 0x83:
            a_right = value & 0x01;
            a_left = value & 0x02;
            a_timer = value & 0x04;
            // The clear bits act once at the write and are not stored.
            if (value & 0x08) fifo_clear_queue(fifo_a);
            b_right = value & 0x10;
            b_left = value & 0x20;
            b_timer = value & 0x40;
            if (value & 0x80) fifo_clear_queue(fifo_b);
            break;
        case 0x84:
            master_enable = value & 0x80;
            // Channels stopped here stay silent after the unit is switched on again until each is
            // triggered.
            if (!master_enable) {
                ch1.enabled = 0;
                ch2.enabled = 0;
                ch3.enabled = false;
                ch4.enabled = false;
            }
            break;
        case 0x88:
            update_soundbias(static_cast<uint16_t>((soundbias & 0xFF00) | value));
            break;
        case 0x89:
            update_soundbias(static_cast<uint16_t>((soundbias & 0x00FF) | (uint16_t{value} << 8)));
            break;
        default:
            break;
    }
}

void GbaAudio::write_io16(uint32_t offset, uint16_t value) {
    // The low byte goes first, so a trigger in the high byte sees the complete new frequency.
    write_io8(offset, static_cast<uint8_t>(value));
    write_io8(offset + 1, static_cast<uint8_t>(value >> 8));
}

void GbaAudio::write_io32(uint32_t offset, uint32_t value) {
    // FIFO words are queued whole and need no catch-up, since a word is not heard before a later
    // timer overflow. Only 32-bit writes get here; write_io8 ignores the FIFO offsets.
    if (offset == 0xA0) {
        fifo_push_word(fifo_a, value);
        return;
    }
    if (offset == 0xA4) {
        fifo_push_word(fifo_b, value);
        return;
    }
    for (uint32_t i = 0; i < 4; ++i) write_io8(offset + i, static_cast<uint8_t>(value >> (8 * i)));
}

void GbaAudio::update_soundbias(uint16_t value) {
    soundbias = value;
    // The top two bits select the output resolution: codes 0 to 3 give 512, 256, 128 and 64 cycles
    // per sample.
    cycles_per_sample = 512u >> (soundbias >> 14);
}

// ---- Triggers ----

void GbaAudio::ch1_trigger() {
    trigger_square(ch1);
    // The sweep exists on this channel alone, so the shared trigger does not touch its timer.
    ch1.sweep_timer = 0;
}

void GbaAudio::ch2_trigger() {
    trigger_square(ch2);
}

// Unlike the other channels this one has no envelope; it refuses to start while its output is off.
void GbaAudio::ch3_trigger() {
    if (!ch3.dac_enable) {
        ch3.enabled = false;
        return;
    }
    ch3.enabled = true;
    if (ch3.length_counter == 0) ch3.length_counter = 256;
    ch3.position = 0;
    ch3.frequency_timer = 0;
    ch3.length_timer = 0;
}

void GbaAudio::ch4_trigger() {
    ch4.enabled = true;
    if (ch4.length_counter == 0) ch4.length_counter = 64;
    ch4.frequency_timer = 0;
    ch4.envelope_timer = 0;
    ch4.length_timer = 0;
    // The shift register must not start at 0: the feedback is an exclusive-or of its own bits, so
    // zero would repeat for ever.
    ch4.lfsr = 0x7FFF;
    ch4.volume = ch4.envelope_initial;
    if (ch4.envelope_initial == 0 && !ch4.envelope_increase) ch4.enabled = false;
}

// ---- FIFOs ----

void GbaAudio::fifo_push_word(DirectFifo& fifo, uint32_t word) {
    // The queue is a ring of 8 words, 32 bytes, with count telling a full ring from an empty one.
    // When it is full the new word has just replaced the oldest, so the read index moves on to the
    // next oldest and count stays at 8.
    fifo.words[fifo.write_index] = word;
    fifo.write_index = static_cast<uint8_t>((fifo.write_index + 1) & 7);
    if (fifo.count == 8) {
        // Overrun: the oldest queued word is lost.
        fifo.read_index = static_cast<uint8_t>((fifo.read_index + 1) & 7);
    } else {
        ++fifo.count;
    }
}

void GbaAudio::fifo_reset(DirectFifo& fifo) {
    fifo = DirectFifo{};
}

// Empties the queue but keeps the word being played and the samples already laid into slots, so
// the sound does not break off at the clear.
void GbaAudio::fifo_clear_queue(DirectFifo& fifo) {
    fifo.write_index = 0;
    fifo.read_index = 0;
    fifo.count = 0;
}

bool GbaAudio::fifo_needs_dma(int fifo) const {
    // Asks for more data when at most 3 of the 8 words are queued. The word being shifted out does
    // not count.
    return (fifo == 0 ? fifo_a : fifo_b).count <= 3;
}

void GbaAudio::timer_overflow(int timer) {
    // Each FIFO listens to timer 0 or 1 according to its routing bit. Both may follow the same
    // timer, and then one overflow steps both; other timer numbers step neither.
    if (static_cast<int>(a_timer) == timer) fifo_timer_step(fifo_a, 0);
    if (static_cast<int>(b_timer) == timer) fifo_timer_step(fifo_b, 1);
}

void GbaAudio::fifo_timer_step(DirectFifo& fifo, uint8_t which) {
    // A new word is fetched only when the last one is used up. If the queue is empty by then, the
    // shift word has been shifted down to 0, so the FIFO plays silence and does not repeat old
    // data.
    if (fifo.bytes_remaining == 0 && fifo.count > 0) {
        fifo.shift_word = fifo.words[fifo.read_index];
        fifo.bytes_remaining = 4;
        fifo.read_index = static_cast<uint8_t>((fifo.read_index + 1) & 7);
        --fifo.count;
    }
    const int8_t sample = static_cast<int8_t>(fifo.shift_word & 0xFF);

    // The sample holds from the slot in which the overflow falls onward.
    const uint32_t n = samples_per_event();
    const uint32_t left = cycles_until_next_sample_event();
    // Counts the slots from the current one to the end of the event, rounding up. With 4 slots of
    // 256 cycles and 300 cycles left, k is 555 / 256 = 2, so the byte fills slots 2 and 3, and
    // slot 2 is the one in progress.
    const uint32_t k = std::min(n, (left + cycles_per_sample - 1) / cycles_per_sample);
    const uint32_t start = n - k;
    for (uint32_t s = start; s < n; ++s) fifo.samples[s] = sample;

    if (debug_fifo_trace_enabled()) {
        // The trace buffer is allocated on the first traced step, so it costs no memory while
        // tracing is off.
        if (trace.empty()) trace.assign(kFifoTraceEntries, FifoTraceEntry{});
        FifoTraceEntry& e = trace[trace_write];
        e = FifoTraceEntry{};
        e.base = samples_generated;
        e.fifo = which;
        e.until = left;
        e.start = start;
        e.slots = n;
        e.count = fifo.count;
        // Recorded before the shift below, so the count still includes the byte just played.
        e.remaining = fifo.bytes_remaining;
        e.sample = sample;
        trace_write = (trace_write + 1) % kFifoTraceEntries;
        if (trace_fill < kFifoTraceEntries) ++trace_fill;
    }

    if (fifo.bytes_remaining > 0) {
        // Bytes leave the word from the lowest upwards, which is their order in guest memory.
        fifo.shift_word >>= 8;
        --fifo.bytes_remaining;
    }
}

bool GbaAudio::debug_fifo_trace_enabled() {
    static std::once_flag once;
    static bool enabled = false;
    // The environment is read once per process; later changes to the variable have no effect.
    std::call_once(once, [] { enabled = tarnwick::env_switch_on("TARNWICK_AUDIO_FIFO_TRACE"); });
    return enabled;
}

FifoTraceEntry GbaAudio::debug_trace_entry(uint32_t i) const {
    if (trace.empty() || i >= trace_fill) return FifoTraceEntry{};
    // Entry 0 is the oldest. Until the buffer has filled this works out as index 0; afterwards it
    // is the slot to be overwritten next.
    const uint32_t oldest = (trace_write + kFifoTraceEntries - trace_fill) % kFifoTraceEntries;
    return trace[(oldest + i) % kFifoTraceEntries];
}

FifoDebugState GbaAudio::debug_fifo_state(int fifo) const {
    const DirectFifo& f = fifo == 0 ? fifo_a : fifo_b;
    FifoDebugState s;
    s.write = f.write_index;
    s.read = f.read_index;
    s.count = f.count;
    s.shift_word = f.shift_word;
    s.bytes_remaining = f.bytes_remaining;
    std::memcpy(s.samples, f.samples, sizeof s.samples);
    return s;
}

// ---- Timing ----

uint32_t GbaAudio::samples_per_event() const {
    // The result is at least 1, which the code that repeats the last sample relies on, and is
    // capped to the size of the event buffers.
    if (cycles_per_sample > kSampleEventCycles) return 1;
    return std::min(kSampleEventCycles / cycles_per_sample, kMaxSamplesPerEvent);
}

void GbaAudio::tick(uint32_t cycles) {
    cycle_accumulator += cycles;
    // A loop, because one large tick may span several events. Leftover cycles carry over, so no
    // time is lost between calls.
    while (cycle_accumulator >= kSampleEventCycles) {
        cycle_accumulator -= kSampleEventCycles;
        run_sample_event();
    }
}

void GbaAudio::sample_until_current_time() {
    const uint32_t n = samples_per_event();
    // Counts only slots that are completely past: 700 cycles into an event with 256 per sample
    // gives 2, so slots 0 and 1 are mixed and slot 2 waits.
    const uint32_t due = std::min(n, cycle_accumulator / cycles_per_sample);
    while (event_pos < due) {
        event_samples[event_pos] = mix_one_sample(event_pos, true, nullptr);
        // run_sample_event resumes from this position, so a slot mixed early is not mixed again.
        ++event_pos;
    }
}

// ---- Mixing ----

int16_t GbaAudio::mix_one_sample(uint32_t slot, bool include_dma, ChannelTap* tap) {
    // Mixes one slot and also moves the channels' timers on by one sample, so it must run exactly
    // once per slot. While the master switch is off the channels stand still.
    if (!master_enable) return 0;

    const uint32_t cps = cycles_per_sample;
    const uint32_t rate = sample_rate();
    // The units run at 256, 128 and 64 Hz, here expressed in samples: at 32,768 samples a second
    // they come to 128, 256 and 512.
    const uint32_t length_period = rate >> 8;
    const uint32_t sweep_unit = rate >> 7;
    const uint32_t envelope_unit = rate >> 6;

    int c1 = 0, c2 = 0, c3 = 0, c4 = 0;

    if (ch1.enabled) {
        advance_duty(ch1, cps);
        step_envelope(ch1, envelope_unit);
        bool sounding = step_length(ch1, length_period);
        if (ch1.sweep_time > 0) {
            // With a sweep time of 3 and a unit of 256 the frequency changes every 768 samples.
            if (ch1.sweep_timer + 1 >= sweep_unit * ch1.sweep_time) {
                ch1.sweep_timer = 0;
                // The change is a fraction of the current frequency: 1000 with shift 2 moves by
                // 250, to 1250 or 750. With shift 0 the value doubles, so 1024 would reach 2048.
                const uint32_t delta = ch1.frequency >> ch1.sweep_shift;
                if (ch1.sweep_decrease) {
                    if (ch1.frequency >= delta) ch1.frequency = static_cast<uint16_t>(ch1.frequency - delta);
                } else if (ch1.frequency + delta > 2047) {
                    ch1.enabled = 0;
                    sounding = false;
                } else {
                    ch1.frequency = static_cast<uint16_t>(ch1.frequency + delta);
                }
            } else {
                ++ch1.sweep_timer;
            }
        }
        // The wave swings around 0 by the volume, so a channel that is off adds no constant offset
        // to the sum.
        if (sounding) c1 = kDutyPatterns[ch1.duty][ch1.duty_position] ? ch1.volume : -ch1.volume;
    }

    if (ch2.enabled) {
        advance_duty(ch2, cps);
        step_envelope(ch2, envelope_unit);
        if (step_length(ch2, length_period)) {
            c2 = kDutyPatterns[ch2.duty][ch2.duty_position] ? ch2.volume : -ch2.volume;
        }
    }

    if (ch3.enabled && ch3.dac_enable) {
        // Cycles per 4-bit wave sample, half the length of a square channel's duty step.
        uint32_t period = (2048u - ch3.frequency) * 8u;
        if (period == 0) period = 8;
        // Positions count 4-bit samples: 32 in one bank, or 64 when both play in sequence.
        const uint32_t wrap = ch3.two_banks ? 64 : 32;
        ch3.frequency_timer += cps;
        if (ch3.frequency_timer >= period) {
            const uint32_t steps = ch3.frequency_timer / period;
            ch3.frequency_timer -= steps * period;
            ch3.position = static_cast<uint8_t>((ch3.position + steps) % wrap);
        }
        if (step_length(ch3, length_period)) {
            // Two samples share a byte, and the remainder joins the banks into a loop. Starting
            // from bank 1, position 0 reads byte 16 and position 32 comes round to byte 0.
            const uint32_t index = ((ch3.bank_select * 32u + ch3.position) >> 1) % 32u;
            const uint8_t byte = ch3.wave_ram[index];
            // The high half of each byte plays first.
            const int nibble = (ch3.position & 1) ? (byte & 0x0F) : (byte >> 4);
            WaveVolume vol = kWaveVolume[ch3.volume_code & 3];
            if (ch3.force_75) vol = {3, 4};
            // Maps the range 0-15 to odd values from -15 to 15, centred like the other channels;
            // at 75% the peak of 15 becomes 11.
            c3 = (2 * nibble - 15) * vol.numerator / vol.denominator;
        }
    }

    if (ch4.enabled) {
        uint32_t period = (kNoiseDiv[ch4.divisor_code & 7] << ch4.shift_clock) << 2;
        if (period == 0) period = 4;
        ch4.frequency_timer += cps;
        // The shift register must be stepped one at a time because each bit depends on the last.
        // The shortest period is 8 x 4 = 32 cycles, so a sample of 512 cycles needs at most 16
        // steps.
        while (ch4.frequency_timer >= period) {
            ch4.frequency_timer -= period;
            const uint16_t bit = (ch4.lfsr ^ (ch4.lfsr >> 1)) & 1;
            ch4.lfsr = static_cast<uint16_t>((ch4.lfsr >> 1) | (bit << 14));
            // The short mode also feeds the new bit into position 6, which makes the sequence
            // repeat after far fewer steps and gives a more metallic tone.
            if (ch4.width_7bit) ch4.lfsr = static_cast<uint16_t>((ch4.lfsr & ~0x40u) | (bit << 6));
        }
        step_envelope(ch4, envelope_unit);
        if (step_length(ch4, length_period)) c4 = (ch4.lfsr & 1) == 0 ? ch4.volume : -ch4.volume;
    }

    int32_t tone = 0;
    if (psg_volume_code != 3) {
        int32_t sum = 0;
        // The output is mono, so a channel routed to either side counts once in full, and one
        // routed to neither is left out though its timers still ran.
        if (ch1_left || ch1_right) sum += c1;
        if (ch2_left || ch2_right) sum += c2;
        if (ch3_left || ch3_right) sum += c3;
        if (ch4_left || ch4_right) sum += c4;
        // The two master volumes are averaged: 7 and 7 keep the sum as it is, and 7 and 0 halve
        // it.
        const int32_t scaled = (sum * (volume_left + volume_right)) / 14;
        // The tone channels' share by SOUNDCNT_H bits 0-1 (25%, 50%, 100%);
        // code 3 is handled as silence.
        tone = psg_volume_code == 0 ? scaled / 4 : psg_volume_code == 1 ? scaled / 2 : scaled;
    }

    int32_t dma = 0;
    int8_t sa = 0, sb = 0;
    if (include_dma) {
        sa = fifo_sample(fifo_a, slot);
        sb = fifo_sample(fifo_b, slot);
        // The half-volume setting uses factor 2 and the full one factor 4, which keeps the result
        // a whole number.
        const int32_t a = sa * (a_full_volume ? 4 : 2);
        const int32_t b = sb * (b_full_volume ? 4 : 2);
        // A FIFO routed to both sides counts twice in the mono sum.
        dma = 24 * ((a_left ? a : 0) + (a_right ? a : 0) + (b_left ? b : 0) + (b_right ? b : 0));
    }

    if (tap) {
        // Packs four signed levels into one 64-bit value. Each passes through an unsigned 16-bit
        // type first, or a negative level would overwrite its neighbours with sign bits.
        tap->psg = uint64_t{static_cast<uint16_t>(c1)} | (uint64_t{static_cast<uint16_t>(c2)} << 16) |
                   (uint64_t{static_cast<uint16_t>(c3)} << 32) | (uint64_t{static_cast<uint16_t>(c4)} << 48);
        tap->fifo_a = sa;
        tap->fifo_b = sb;
    }
    // The sum can go beyond 16 bits: four tone channels at 15 already give 60 x 600 = 36,000. It
    // is therefore formed in 64 bits and clamped.
    return clamp_sample(int64_t{tone} * 600 + dma);
}

void GbaAudio::ring_push(int16_t sample) {
    ring[ring_write] = sample;
    ring_write = (ring_write + 1) % kAudioRingSamples;
    // Equal indices mean an empty ring, so a full one gives up its oldest sample. The ring thus
    // holds one sample less than its size, and a slow host loses old sound, not new.
    if (ring_write == ring_read) ring_read = (ring_read + 1) % kAudioRingSamples;
}

void GbaAudio::cap_push(const CapSample& sample) {
    capture[samples_generated % kAudioCaptureSamples] = sample;
}

void GbaAudio::run_sample_event() {
    const uint32_t n = samples_per_event();
    // Samples mixed ahead of the event (register writes part-way through it)
    // were taken without a tap and are captured as silence.
    CapSample* const captured = capture.data();
    for (uint32_t slot = 0; slot < event_pos && slot < n; ++slot)
        captured[(samples_generated + slot) % kAudioCaptureSamples] = CapSample{};

    // Continues after the slots that register writes have already mixed.
    for (uint32_t slot = event_pos; slot < n; ++slot) {
        ChannelTap tap;
        int16_t sample;
        if (!shadow_armed) {
            sample = mix_one_sample(slot, true, &tap);
        } else {
            float left = 0.0f, right = 0.0f;
            std::string message;
            // The shadow renders every slot handled here while armed, even when its output is not
            // used below.
            shadow.render(shadow_view, fifo_a.samples[slot], fifo_b.samples[slot], left, right, message);
            if (!message.empty()) std::fprintf(stderr, "[audio] MP2K shadow DEGRADED: %s\n", message.c_str());
            ++shadow_samples;
            if (++shadow_frame_count >= shadow_samples_per_frame) {
                shadow.frame_hook(shadow_view, shadow_samples,
                                  shadow.signatures ? shadow.sound_main_ram[0] : 0);
                shadow_frame_count = 0;
            }
            if (shadow.in_use()) {
                const int64_t extra = static_cast<int64_t>(std::trunc((left + right) * 0.5 * 24000.0));
                // The FIFO part is left out of the normal mix because the shadow's output stands
                // in for it; adding both would play the music twice. Both sides are averaged, so
                // 1.0 on each adds 24,000.
                sample = clamp_sample(int64_t{mix_one_sample(slot, false, &tap)} + extra);
            } else {
                sample = mix_one_sample(slot, true, &tap);
            }
        }
        event_samples[slot] = sample;
        captured[(samples_generated + slot) % kAudioCaptureSamples] = {sample,
                       static_cast<int16_t>(tap.psg & 0xFFFF),
                       static_cast<int16_t>((tap.psg >> 16) & 0xFFFF),
                       static_cast<int16_t>((tap.psg >> 32) & 0xFFFF),
                       static_cast<int16_t>((tap.psg >> 48) & 0xFFFF),
                       tap.fifo_a,
                       tap.fifo_b};
        event_pos = slot + 1;
    }

    // Pushed only after the whole event is complete, so the slots mixed early go out in their
    // proper order.
    for (uint32_t i = 0; i < n; ++i) ring_push(event_samples[i]);
    samples_generated += n;
    event_pos = 0;

    // The last DMA sample holds into the next event until an overflow replaces it.
    hold_last_sample(fifo_a.samples, n);
    hold_last_sample(fifo_b.samples, n);
}

// ---- Host side ----

size_t GbaAudio::drain_samples(int16_t* out, size_t n) {
    // Returns fewer than n samples when the ring runs dry and leaves the rest of out untouched, so
    // the caller has to fill the gap.
    size_t got = 0;
    while (got < n && ring_read != ring_write) {
        out[got++] = ring[ring_read];
        ring_read = (ring_read + 1) % kAudioRingSamples;
    }
    return got;
}

size_t GbaAudio::query_capture(uint64_t start, size_t max, CapSample* out, uint64_t& first) const {
    if (capture.empty() || max == 0) {
        first = start;
        return 0;
    }
    // Older samples have been overwritten in the history. A start before this point is moved
    // forward, and first tells the caller where the data really begins.
    const uint64_t oldest =
        samples_generated > kAudioCaptureSamples ? samples_generated - kAudioCaptureSamples : 0;
    const uint64_t from = std::max(start, oldest);
    // With 100 samples produced, a start of 90 and a max of 32, this gives 10. A start past the
    // end gives 0.
    const uint64_t count = from >= samples_generated ? 0 : std::min<uint64_t>(max, samples_generated - from);
    for (uint64_t i = 0; i < count; ++i) out[i] = capture[(from + i) % kAudioCaptureSamples];
    first = from;
    return static_cast<size_t>(count);
}

void GbaAudio::configure_shadow(const std::vector<Mp2kSig>& signatures, const uint8_t* rom, uint64_t rom_size,
                                const uint8_t* ewram, size_t ewram_size, const uint8_t* iwram,
                                size_t iwram_size, bool default_on) {
    shadow_view = MemView{rom, rom_size, ewram, ewram_size, iwram, iwram_size};
    shadow.init(signatures);
    shadow_samples = 0;
    shadow_frame_count = 0;
    const uint32_t rate = sample_rate();
    // Frames are counted in output samples: 32,768 a second gives 546. The figure comes from the
    // rate at this moment and is not recalculated here when the rate changes later.
    shadow_samples_per_frame = rate < 60 ? 1097 : rate / 60;

    const bool detected = shadow.signatures > 0;
    const char* env = std::getenv("TARNWICK_AUDIO_SHADOW");
    if (env) {
        // "0" forces the shadow off. Other text turns it on even against the default, but only
        // when the signature search found something.
        shadow_armed = std::strcmp(env, "0") == 0 ? false : detected;
    } else {
        shadow_armed = detected && default_on;
    }
    if (shadow_armed) {
        std::fprintf(stderr,
                     "[audio] MP2K shadow mixer ARMED (verified-enhancement; reverts to hardware mix on "
                     "divergence)\n");
    }
}

// ---- Save states ----

void GbaAudio::serialize(tarnwick::debug::SnapshotWriter& w) const {
    // The order and width of these writes form the AUD0 layout and must match the reads in
    // deserialize one for one. Channels and FIFOs go out as raw memory, so changing their structs
    // changes the format as well.
    w.bytes(&ch1, sizeof ch1);
    w.bytes(&ch2, sizeof ch2);
    w.boolean(master_enable);
    w.u8(volume_left);
    w.u8(volume_right);
    w.boolean(ch1_left);
    w.boolean(ch1_right);
    w.boolean(ch2_left);
    w.boolean(ch2_right);
    w.u8(psg_volume_code);
    w.bytes(&fifo_a, sizeof fifo_a);
    w.bytes(&fifo_b, sizeof fifo_b);
    w.boolean(a_left);
    w.boolean(a_right);
    w.boolean(a_timer);
    w.boolean(a_full_volume);
    w.boolean(b_left);
    w.boolean(b_right);
    w.boolean(b_timer);
    w.boolean(b_full_volume);
    w.u16(soundbias);
    w.u32(cycles_per_sample);
    w.u32(cycle_accumulator);
    // The capacity is stored ahead of the samples so that the reader knows how many follow.
    w.u32(kAudioRingSamples);
    for (int16_t s : ring) w.u16(static_cast<uint16_t>(s));
    w.u64(ring_write);
    w.u64(ring_read);
    w.u64(samples_generated);
    for (int16_t s : event_samples) w.u16(static_cast<uint16_t>(s));
    w.u32(event_pos);
}

namespace {

// Everything AUD0 carries, read into a scratch record first so that a
// refused payload leaves the device untouched.
struct Aud0Image {
    PsgSquareSweep ch1;
    PsgSquare ch2;
    bool master_enable;
    uint8_t volume_left, volume_right;
    bool ch1_left, ch1_right, ch2_left, ch2_right;
    uint8_t psg_volume_code;
    GbaAudio::DirectFifo fifo_a, fifo_b;
    bool a_left, a_right, a_timer, a_full_volume, b_left, b_right, b_timer, b_full_volume;
    uint16_t soundbias;
    uint32_t cycles_per_sample, cycle_accumulator, ring_samples;
    std::vector<int16_t> ring;
    uint64_t ring_write, ring_read, samples_generated;
    int16_t event_samples[kMaxSamplesPerEvent];
    uint32_t event_pos;
};

template <typename T>
void read_raw(tarnwick::debug::SnapshotReader& r, T& dst) {
    // Goes through a byte buffer and a memory copy, so T must be a plain struct without pointers
    // or constructors that matter.
    uint8_t raw[sizeof(T)];
    r.bytes(raw, sizeof raw);
    std::memcpy(&dst, raw, sizeof raw);
}

// Returns an empty text when every value is in the range this unit writes,
// else names the first field outside it with the range expected.
std::string aud0_range_error(const Aud0Image& s) {
    char buf[128];
    // These are the four values update_soundbias can produce. The mixer divides by this number, so
    // a 0 must not get through.
    if (s.cycles_per_sample != 512 && s.cycles_per_sample != 256 && s.cycles_per_sample != 128 &&
        s.cycles_per_sample != 64) {
        std::snprintf(buf, sizeof buf, "cycles_per_sample=%u, expected 512, 256, 128 or 64",
                      s.cycles_per_sample);
        return buf;
    }
    struct Field {
        const char* name;
        uint64_t value;
        uint64_t max;
    };
    // Most of these values later serve as array indices, shift counts or queue lengths, so a wrong
    // one would reach outside its buffer. The cycle limit itself is allowed, because reset leaves
    // the accumulator exactly there.
    const Field fields[] = {
        {"cycle_accumulator", s.cycle_accumulator, kSampleEventCycles},
        {"FIFO A write_index", s.fifo_a.write_index, 7},
        {"FIFO A read_index", s.fifo_a.read_index, 7},
        {"FIFO A count", s.fifo_a.count, 8},
        {"FIFO A bytes_remaining", s.fifo_a.bytes_remaining, 4},
        {"FIFO B write_index", s.fifo_b.write_index, 7},
        {"FIFO B read_index", s.fifo_b.read_index, 7},
        {"FIFO B count", s.fifo_b.count, 8},
        {"FIFO B bytes_remaining", s.fifo_b.bytes_remaining, 4},
        {"ring capacity", s.ring_samples, kAudioRingSamples},
        {"ring_write", s.ring_write, kAudioRingSamples - 1},
        {"ring_read", s.ring_read, kAudioRingSamples - 1},
        {"event_pos", s.event_pos, kMaxSamplesPerEvent},
        {"psg_volume_code", s.psg_volume_code, 3},
        {"channel 1 duty", s.ch1.duty, 3},
        {"channel 1 duty_position", s.ch1.duty_position, 7},
        {"channel 1 sweep_shift", s.ch1.sweep_shift, 7},
        {"channel 2 duty", s.ch2.duty, 3},
        {"channel 2 duty_position", s.ch2.duty_position, 7},
    };
    for (const Field& f : fields) {
        if (f.value > f.max) {
            std::snprintf(buf, sizeof buf, "%s=%llu, expected 0-%llu", f.name,
                          static_cast<unsigned long long>(f.value), static_cast<unsigned long long>(f.max));
            return buf;
        }
    }
    return {};
}

}  // namespace

// Reads everything into a local image, checks it and then copies it over. The reads must follow
// the order used by serialize.
void GbaAudio::deserialize(tarnwick::debug::SnapshotReader& r) {
    Aud0Image s{};
    read_raw(r, s.ch1);
    read_raw(r, s.ch2);
    s.master_enable = r.boolean();
    s.volume_left = r.u8();
    s.volume_right = r.u8();
    s.ch1_left = r.boolean();
    s.ch1_right = r.boolean();
    s.ch2_left = r.boolean();
    s.ch2_right = r.boolean();
    s.psg_volume_code = r.u8();
    read_raw(r, s.fifo_a);
    read_raw(r, s.fifo_b);
    s.a_left = r.boolean();
    s.a_right = r.boolean();
    s.a_timer = r.boolean();
    s.a_full_volume = r.boolean();
    s.b_left = r.boolean();
    s.b_right = r.boolean();
    s.b_timer = r.boolean();
    s.b_full_volume = r.boolean();
    s.soundbias = r.u16();
    s.cycles_per_sample = r.u32();
    s.cycle_accumulator = r.u32();
    s.ring_samples = r.u32();
    // Always allocated at full size, so a payload with a smaller ring is accepted and its rest
    // stays silent.
    s.ring.assign(kAudioRingSamples, 0);
    // A larger count is not used for an allocation. The fields after it are then read from the
    // wrong place, but the range check refuses such a payload anyway.
    if (s.ring_samples <= kAudioRingSamples) {
        std::vector<uint8_t> raw(size_t{s.ring_samples} * 2);
        r.bytes(raw.data(), raw.size());
        for (uint32_t i = 0; i < s.ring_samples; ++i) {
            s.ring[i] = static_cast<int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
        }
    }
    s.ring_write = r.u64();
    s.ring_read = r.u64();
    s.samples_generated = r.u64();
    for (int16_t& e : s.event_samples) e = static_cast<int16_t>(r.u16());
    s.event_pos = r.u32();

    const std::string error = aud0_range_error(s);
    if (!error.empty()) {
        std::fprintf(stderr, "[audio] AUD0 refused: %s; sound state left unchanged\n", error.c_str());
        // Tells the caller of the refusal through the reader, since this method returns nothing.
        r.ok = false;
        return;
    }

    // Padding is ignored when read back; keep it zero in memory.
    std::memset(s.ch1.pad0, 0, sizeof s.ch1.pad0);
    std::memset(s.ch1.pad1, 0, sizeof s.ch1.pad1);
    s.ch1.pad2 = 0;
    std::memset(s.ch2.pad0, 0, sizeof s.ch2.pad0);
    std::memset(s.ch2.pad1, 0, sizeof s.ch2.pad1);
    s.fifo_a.pad0 = s.fifo_b.pad0 = 0;
    std::memset(s.fifo_a.pad1, 0, sizeof s.fifo_a.pad1);
    std::memset(s.fifo_b.pad1, 0, sizeof s.fifo_b.pad1);

    ch1 = s.ch1;
    ch2 = s.ch2;
    // The payload carries no wave or noise channel, so both return to their initial state and stay
    // silent until triggered.
    ch3 = PsgWave{};
    ch4 = PsgNoise{};
    master_enable = s.master_enable;
    volume_left = s.volume_left;
    volume_right = s.volume_right;
    ch1_left = s.ch1_left;
    ch1_right = s.ch1_right;
    ch2_left = s.ch2_left;
    ch2_right = s.ch2_right;
    psg_volume_code = s.psg_volume_code;
    fifo_a = s.fifo_a;
    fifo_b = s.fifo_b;
    a_left = s.a_left;
    a_right = s.a_right;
    a_timer = s.a_timer;
    a_full_volume = s.a_full_volume;
    b_left = s.b_left;
    b_right = s.b_right;
    b_timer = s.b_timer;
    b_full_volume = s.b_full_volume;
    soundbias = s.soundbias;
    cycles_per_sample = s.cycles_per_sample;
    cycle_accumulator = s.cycle_accumulator;
    // The image is not needed any more, so its buffer is taken over without a copy; it already has
    // the size the ring indices rely on.
    ring = std::move(s.ring);
    ring_write = s.ring_write;
    ring_read = s.ring_read;
    samples_generated = s.samples_generated;
    std::memcpy(event_samples, s.event_samples, sizeof event_samples);
    event_pos = s.event_pos;
}

}  // namespace gba
