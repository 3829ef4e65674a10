/*
 * Re-creates the sound driver's mix from its state in guest memory, in floating point at 65,536
 * samples a second. init stores the candidate driver addresses, and frame_hook then reads the
 * driver's channel records once per call and turns them into voices with gains and step sizes.
 * render produces one output sample from those voices, ramping the gains between hooks. Alongside
 * the smooth output it builds an estimate of what the driver itself would play, which feeds the
 * reverb history and is judged against the real FIFO samples.
 */
#include "gba/mp2k_shadow.h"

#include <algorithm>
#include <cmath>

namespace gba {

namespace {

constexpr int8_t kDpcmLut[16] = {0, 1, 4, 9, 16, 25, 36, 49, -64, -49, -36, -25, -16, -9, -4, -1};

constexpr uint32_t kSoundInfoBytes = 80;
constexpr uint32_t kChannelRecordBytes = 64;
constexpr uint32_t kChannelRecordNeeded = 40;
constexpr uint32_t kWaveHeaderBytes = 16;
constexpr uint32_t kMaxWaveLength = 0x1000000;

uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

const uint8_t* window(const uint8_t* base, uint64_t size, uint64_t offset, size_t n) {
    // Testing n against the room left avoids an overflow in offset + n. A run that would cross the
    // end gives null; it doesn't wrap.
    if (!base || offset > size || n > size - offset) return nullptr;
    return base + offset;
}

// The driver's gain: master volume x envelope x channel volume in its own
// integer steps, as a float in 0..1.
float driver_gain(uint32_t m, uint32_t e, uint32_t v) {
    // Keeps the intermediate truncation. For m = 8, e = 200 and v = 128 the steps give 100, then
    // 50, then about 0.195.
    return static_cast<float>((((m * e) >> 4) * v) >> 8) / 256.0f;
}

// Envelope levels are unsigned bytes; a rising level saturates at 255
// rather than wrapping.
uint32_t u8max(uint32_t a, uint32_t b) {
    return std::min<uint32_t>(std::max(a, b), 255);
}
uint32_t u8min(uint32_t a, uint32_t b) {
    return std::min(std::min(a, b), 255u);
}

}  // namespace

// ---- MemView ----

const uint8_t* MemView::slice(uint32_t address, size_t n) const {
    const uint32_t region = address >> 24;
    // Masking folds mirrors together: 0x03008010 reads offset 0x10 of IWRAM, and 0x0A000010 reads
    // offset 0x10 of the ROM.
    if (region == 3) return window(iwram, iwram_size, address & 0x7FFF, n);
    if (region == 2) return window(ewram, ewram_size, address & 0x3FFFF, n);
    if (region >= 8 && region <= 13) return window(rom, rom_size, address & 0x1FFFFFF, n);
    return nullptr;
}

bool MemView::u8(uint32_t address, uint8_t& out) const {
    const uint8_t* p = slice(address, 1);
    if (!p) return false;
    out = *p;
    return true;
}

bool MemView::u32(uint32_t address, uint32_t& out) const {
    const uint8_t* p = slice(address, 4);
    if (!p) return false;
    out = le32(p);
    return true;
}

// ---- Mp2kShadow ----

Mp2kShadow::Mp2kShadow() : history(2 * kShadowHistory, 0.0f) {}

void Mp2kShadow::init(const std::vector<Mp2kSig>& sigs) {
    signatures = 0;
    for (size_t i = 0; i < sigs.size() && i < 4; ++i) {
        const uint32_t ram = sigs[i].sound_main_ram;
        // An odd address is a Thumb entry and keeps its low bit; an even one is rounded down to an
        // ARM word boundary.
        sound_main_ram[i] = (ram & 1) ? ram : (ram & ~3u);
        signatures = static_cast<uint8_t>(i + 1);
    }
    enabled = true;
}

void Mp2kShadow::frame_hook(const MemView& view, uint64_t sample_counter, uint32_t first_address) {
    if (!enabled || signatures == 0) return;
    ++frame_hooks;
    // While several candidates remain, the address passed to the hook replaces them all and
    // becomes the only one.
    if (signatures != 1) {
        sound_main_ram[0] = first_address;
        signatures = 1;
    }

    // Hooks less than 64 samples apart count as one frame and don't restart the ramp. The
    // difference is unsigned, so a counter that went backwards gives a huge value, which the clamp
    // turns into 8192.
    const uint64_t d = sample_counter - last_hook_sample;
    if (d >= 64) {
        last_hook_sample = sample_counter;
        ramp_pos = 0;
        ramp_len = static_cast<uint32_t>(std::clamp<uint64_t>(d, 256, 8192));
    }

    // SoundInfo, found through the pointer the driver keeps at the top of IWRAM.
    const uint8_t* info = nullptr;
    uint32_t p = 0;
    if (view.iwram && view.iwram_size >= 0x7FF4) {
        p = le32(view.iwram + 0x7FF0);
        const uint32_t region = p >> 24;
        if (region == 2) info = window(view.ewram, view.ewram_size, p & 0x3FFFF, kSoundInfoBytes);
        if (region == 3) info = window(view.iwram, view.iwram_size, p & 0x7FFF, kSoundInfoBytes);
    }
    if (!info) {
        ++frame_misses;
        return;
    }
    reverb = info[5] & 0x7F;
    const uint32_t samples_per_frame = le32(info + 16);
    const uint32_t pcm_rate = le32(info + 20);
    // kMp2kIdentSmsh, one below the live value, counts as a miss too. On a miss the voices keep
    // the settings of the last good frame. The zero test also protects the division below.
    if (le32(info) != kMp2kIdentLive || samples_per_frame == 0 || pcm_rate == 0) {
        ++frame_misses;
        return;
    }

    live = true;
    reverb_frames = static_cast<uint8_t>(std::clamp<uint32_t>(info[11], 1, 16));
    // Output samples per driver sample: a pcm_rate of 16384 gives 4.0.
    hold_ratio = 65536.0 / pcm_rate;
    const uint32_t m = (info[7] & 15u) + 1;
    const uint32_t count = std::clamp<uint32_t>(info[6], 1, kShadowVoices);

    for (uint32_t i = 0; i < count; ++i) {
        Voice& v = voices[i];
        const uint32_t addr = p + kSoundInfoBytes + kChannelRecordBytes * i;
        const uint32_t region = addr >> 24;
        const uint8_t* rec = nullptr;
        if (region == 3) {
            rec = window(view.iwram, view.iwram_size, addr & 0x7FFF, kChannelRecordNeeded);
        } else if (region != 4) {
            rec = window(view.ewram, view.ewram_size, addr & 0x3FFFF, kChannelRecordNeeded);
        }
        if (!rec) {
            v.active = false;
            continue;
        }
        const uint32_t s = rec[0], type = rec[1], vol_r = rec[2], vol_l = rec[3];
        const uint32_t A = rec[4], D = rec[5], S = rec[6], R = rec[7], E = rec[9];
        const uint32_t EV = rec[12], EL = rec[13];
        if ((s & 0xC7) == 0 || (type & 0x07) != 0) {
            v.active = false;
            continue;
        }
        if (type & 0x10) {
            v.active = false;
            ++unsupported;
            continue;
        }

        // cur is the envelope level for this frame and next the one expected a frame later, both
        // worked out from the recorded level E. The branches go from start through echo and
        // release to attack, decay and sustain, and the order matters because status bits can be
        // set together.
        uint32_t cur = 0, next = 0;
        if (s & 0x80) {
            if (s & 0x40) {
                v.active = false;
                continue;
            }
            if (!note_on(v, view, static_cast<uint8_t>(type), le32(rec + 24), le32(rec + 36))) {
                v.active = false;
                ++unsupported;
                continue;
            }
            if (A == 255) {
                cur = 255;
                next = u8max((D * 255) >> 8, S);
            } else {
                cur = A;
                next = u8min(2 * A, 255);
            }
        } else if (s & 0x04) {
            if (EL <= 1) {
                v.active = false;
                continue;
            }
            cur = next = E;
        } else if (s & 0x40) {
            // Release decays by R / 256 per frame down to the echo level EV. With E = 200, R = 128
            // and EV = 0, cur is 100 and next is 50.
            const uint32_t r = (E * R) >> 8;
            if (EV < r) {
                cur = r;
                next = u8max((r * R) >> 8, EV);
            } else if (EV == 0) {
                v.active = false;
                continue;
            } else {
                cur = next = EV;
            }
        } else if ((s & 3) == 3) {
            // Attack adds A per frame: E = 100 and A = 60 give 160, then 220. On reaching 255 the
            // next step is already the first of the decay.
            if (E + A <= 254) {
                cur = E + A;
                next = u8min(E + 2 * A, 255);
            } else {
                cur = 255;
                next = u8max((D * 255) >> 8, S);
            }
        } else if ((s & 3) == 2) {
            // Decay stops at the sustain level: E = 200, D = 128 and S = 60 give 100, then 60
            // instead of 50.
            const uint32_t x = (D * E) >> 8;
            if (S < x) {
                cur = x;
                next = u8max((D * x) >> 8, S);
            } else if (S > 0) {
                cur = next = S;
            } else if (EV > 0) {
                cur = next = EV;
            } else {
                v.active = false;
                continue;
            }
        } else {
            cur = next = E;
        }

        v.gain_right = driver_gain(m, cur, vol_r);
        v.gain_left = driver_gain(m, cur, vol_l);
        v.gain_right_next = driver_gain(m, next, vol_r);
        v.gain_left_next = driver_gain(m, next, vol_l);
        // Wave samples to advance per output sample. Type bit 0x08 plays at the driver's own rate
        // and ignores the record's frequency.
        v.step = static_cast<double>((type & 0x08) ? pcm_rate : le32(rec + 32)) / 65536.0;
        v.active = true;
    }
    for (uint32_t i = count; i < kShadowVoices; ++i) voices[i].active = false;
}

bool Mp2kShadow::note_on(Voice& voice, const MemView& view, uint8_t type, uint32_t count,
                         uint32_t wave_address) {
    const uint8_t* hdr = view.slice(wave_address, kWaveHeaderBytes);
    if (!hdr) return false;
    const uint32_t flags = uint32_t{hdr[2]} | (uint32_t{hdr[3]} << 8);
    const uint32_t loop_start = le32(hdr + 8);
    const uint32_t length = le32(hdr + 12);
    if (length < 1 || length > kMaxWaveLength || length < loop_start) return false;

    const bool compressed = (type & 0x20) != 0;
    const uint32_t data = wave_address + kWaveHeaderBytes;
    // Compressed data takes 33 bytes per 64 samples, rounded up: 64 samples need 33 bytes and 65
    // need 34. The voice is written only after every check has passed, so a failed start leaves it
    // unchanged.
    const uint64_t needed = compressed ? (uint64_t{length} * 33 + 63) >> 6 : length;
    const uint32_t region = data >> 24;
    const uint8_t* bytes = nullptr;
    if (region == 3) {
        bytes = window(view.iwram, view.iwram_size, data & 0x7FFF, needed);
    } else if (region >= 8 && region <= 13) {
        bytes = window(view.rom, view.rom_size, data & 0x1FFFFFF, needed);
    } else if (region <= 2) {
        bytes = window(view.ewram, view.ewram_size, data & 0x3FFFF, needed);
    }
    if (!bytes) return false;

    voice.data = data;
    voice.length = length;
    voice.loop_start = loop_start;
    voice.loop = flags >= 0x4000;
    voice.compressed = compressed;
    voice.pos = start_at_count ? static_cast<double>(std::min(count, length)) : 0.0;
    // No sample index divided by 64 can reach this value, so the first fetch decodes afresh
    // instead of using the previous wave's block.
    voice.block = 0xFFFFFFFFu;
    return true;
}

float Mp2kShadow::fetch(Voice& voice, const MemView& view, uint32_t index) {
    if (!voice.compressed) {
        uint8_t b = 0;
        if (!view.u8(voice.data + index, b)) return 0.0f;
        return static_cast<float>(static_cast<int8_t>(b));
    }
    const uint32_t block = index / 64;
    if (block != voice.block) {
        const uint8_t* src = view.slice(voice.data + 33 * block, 33);
        if (!src) return 0.0f;
        // One signed start value, then 63 deltas packed two per byte, low nibble first.
        int8_t d = static_cast<int8_t>(src[0]);
        voice.decoded[0] = d;
        // k = 1 takes the low nibble of src[1]; from there each byte gives its high nibble first,
        // so k = 2 and 3 share src[2] and k = 63 ends in src[32]. The sum wraps at eight bits.
        for (uint32_t k = 1; k < 64; ++k) {
            const uint8_t byte = src[(k >> 1) + 1];
            const uint8_t nibble = (k & 1) ? (byte & 0x0F) : (byte >> 4);
            d = static_cast<int8_t>(static_cast<uint8_t>(d + kDpcmLut[nibble]));
            voice.decoded[k] = d;
        }
        voice.block = block;
    }
    return static_cast<float>(voice.decoded[index % 64]);
}

float Mp2kShadow::sample_voice(Voice& voice, const MemView& view) {
    if (voice.pos >= voice.length) {
        if (voice.loop && voice.loop_start < voice.length) {
            // Keeps the overshoot so the pitch stays even: with a loop from 100 to 200, position
            // 201.5 becomes 101.5.
            voice.pos = voice.loop_start + std::fmod(voice.pos - voice.loop_start,
                                                     static_cast<double>(voice.length - voice.loop_start));
        } else {
            return 0.0f;
        }
    }
    const uint32_t i = static_cast<uint32_t>(voice.pos);
    const double frac = voice.pos - i;
    const float s0 = fetch(voice, view, i);
    uint32_t j = i + 1;
    // Past the last sample, interpolation leads into the loop start, or holds the last value for a
    // one-shot.
    if (j >= voice.length) j = voice.loop ? voice.loop_start : i;
    const float s1 = fetch(voice, view, j);
    voice.pos += voice.step;
    return static_cast<float>((s0 + (s1 - s0) * frac) / 128.0);
}

void Mp2kShadow::render(const MemView& view, int8_t fifo_a, int8_t fifo_b, float& out_left, float& out_right,
                        std::string& message) {
    message.clear();
    const float h = std::min(1.0f, static_cast<float>(ramp_pos) / static_cast<float>(ramp_len));
    if (ramp_pos != 0xFFFFFFFFu) ++ramp_pos;

    float rv = 0.0f;
    if (reverb > 0) {
        const uint64_t n = kShadowHistory;
        // The delay is reduced modulo n before it is subtracted, so the unsigned result can't go
        // below zero.
        const uint64_t q = (history_pos + n - (uint64_t{reverb_frames} * kShadowFrameSamples) % n) % n;
        const uint64_t q1 = (q + 1) % n;
        // The mean of two neighbouring stereo pairs, times reverb / 128, goes equally to both
        // sides. As the estimate is stored with this already in it, echoes feed back.
        rv = (history[2 * q] + history[2 * q + 1] + history[2 * q1] + history[2 * q1 + 1]) * reverb *
             (1.0f / 512.0f);
    }

    float direct_r = rv, direct_l = rv, est_r = rv, est_l = rv;
    const float g = verifier.level_gain;
    for (Voice& v : voices) {
        if (!v.active) continue;
        const float x = sample_voice(v, view);
        // The estimate repeats each voice sample for hold_ratio outputs, as a driver mixing at the
        // lower pcm_rate would. Adding the ratio instead of resetting the countdown carries the
        // fraction over.
        v.hold_countdown -= 1.0;
        if (v.hold_countdown <= 0.0) {
            v.held = x;
            v.hold_countdown += hold_ratio;
        }
        direct_r += (v.gain_right + (v.gain_right_next - v.gain_right) * h) * x * g;
        direct_l += (v.gain_left + (v.gain_left_next - v.gain_left) * h) * x * g;
        est_r += v.gain_right * v.held * g;
        est_l += v.gain_left * v.held * g;
    }

    // The range of a signed 8-bit sample divided by 128, the same scale as the FIFO values judged
    // below.
    est_r = std::clamp(est_r, -1.0f, 0.9921875f);
    est_l = std::clamp(est_l, -1.0f, 0.9921875f);
    history[2 * history_pos] = est_r;
    history[2 * history_pos + 1] = est_l;
    history_pos = (history_pos + 1) % kShadowHistory;

    // The driver feeds FIFO A with the right channel and FIFO B with the left.
    const int verdict = verifier.judge(fifo_a / 128.0f, fifo_b / 128.0f, est_r, est_l);
    // Two weak failures with no pass between them flip how note_on reads the record's count: as a
    // start position, or not at all. Voices already playing keep their position.
    if (verdict == kVerdictFail && verifier.weak && !verifier.locked) {
        if (++weak_streak >= 2) {
            start_at_count = !start_at_count;
            weak_streak = 0;
        }
    } else if (verdict == kVerdictPass) {
        weak_streak = 0;
    }

    if (!verifier.message.empty()) {
        // A moved-from string has an unspecified value, so it is cleared to keep the message from
        // being reported twice.
        message = std::move(verifier.message);
        verifier.message.clear();
    }
    out_left = direct_l * 0.25f;
    out_right = direct_r * 0.25f;
}

}  // namespace gba
