/*
 * Mixes registered clips and one callback-fed stream into a buffer of game samples, in place. All
 * calls work on one shared state object and take no lock. A clip must be registered, then enabled,
 * then played; a stream must be registered while an activation is open, then enabled and played
 * with the token it was given. gba_mod_audio_mix pulls the stream, scales the game's samples, adds
 * the voices and the stream, and clamps the result. Stopping silences playback, while a reset also
 * disables clips and retires the stream token.
 */
#include "gba/mod_audio.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kModClips = 64;
constexpr uint32_t kModVoices = 8;
constexpr uint32_t kModRate = 65536;
constexpr uint32_t kRetiredTokens = 64;
constexpr size_t kMixBlock = 1024;

struct ModClip {
    std::vector<int16_t> samples;
    bool enabled = false;
};

// Clip ids start at 1, so clip 0 marks an idle voice and a default-constructed ClipVoice is a free
// one. position indexes the clip's samples, and gain is a percentage.
struct ClipVoice {
    uint32_t clip = 0;
    uint32_t position = 0;
    uint32_t gain = 100;
    bool loop = false;
};

struct ModAudioState {
    ModClip clips[kModClips];
    ClipVoice clip_voices[kModVoices];
    uint32_t steal_cursor = 0;
    uint64_t stream_token = 0;
    GbaModAudioStreamCallback stream_callback = nullptr;
    void* stream_user = nullptr;
    // The activation generation in which the current token was issued; registration compares it
    // with activation_generation.
    uint32_t stream_generation = 0;
    uint32_t stream_gain = 100;
    bool stream_enabled = false;
    bool stream_playing = false;
    uint32_t activation_depth = 0;
    uint32_t activation_generation = 0;
    uint64_t retired_tokens[kRetiredTokens] = {};
    uint32_t retired_pos = 0;
    uint32_t native_gain = 100;
};

// Created on first use (thread-safe static initialisation), freed at exit.
ModAudioState& state() {
    static ModAudioState s;
    return s;
}

uint32_t clamp_gain(int gain) {
    return static_cast<uint32_t>(std::clamp(gain, 0, 200));
}

bool clip_playable(const ModAudioState& s, uint32_t id) {
    return id >= 1 && id <= kModClips && !s.clips[id - 1].samples.empty() && s.clips[id - 1].enabled;
}

bool token_ok(const ModAudioState& s, uint64_t token) {
    // Zero means no stream is registered, so it is refused even when stream_token is 0 as well.
    return token != 0 && token == s.stream_token && s.stream_callback != nullptr;
}

void retire_token(ModAudioState& s, uint64_t token) {
    s.retired_tokens[s.retired_pos] = token;
    s.retired_pos = (s.retired_pos + 1) % kRetiredTokens;
}

}  // namespace

namespace tarnwick::mod_audio_engine_private {

// A stream handle that is hard to guess and never reused while remembered.
static uint64_t make_capability() {
    ModAudioState& s = state();
    try {
        std::random_device rd;
        // Tries are bounded. If none gives a usable value, or the entropy source throws, the
        // result is 0, which registration treats as failure.
        for (int attempt = 0; attempt < 32; ++attempt) {
            const uint64_t hi = rd();
            const uint64_t lo = rd();
            const uint64_t v = ((hi & 0xFFFFFFFFu) << 32) | (lo & 0xFFFFFFFFu);
            // Skipping small values also rules out 0, the marker for no stream and the filler of
            // unused retired slots.
            if (v <= 0xFFFF || v == s.stream_token) continue;
            if (std::find(std::begin(s.retired_tokens), std::end(s.retired_tokens), v) !=
                std::end(s.retired_tokens)) {
                continue;
            }
            return v;
        }
    } catch (...) {
        // std::random_device reports an unavailable entropy source only by throwing.
    }
    return 0;
}

void begin_stream_activation() {
    ModAudioState& s = state();
    if (s.activation_depth++ == 0) {
        // Only the outermost begin opens a new generation; nested ones share it. On wrap-around
        // the counter skips 0.
        if (++s.activation_generation == 0) s.activation_generation = 1;
    }
}

void end_stream_activation() {
    ModAudioState& s = state();
    // A reset zeroes the depth even inside an open activation, so the matching end may find it at
    // 0 and must not wrap it.
    if (s.activation_depth > 0) --s.activation_depth;
}

}  // namespace tarnwick::mod_audio_engine_private

extern "C" {

uint32_t gba_mod_audio_register_pcm_s16_mono(const int16_t* samples, uint32_t count, uint32_t rate) {
    if (rate != kModRate || count == 0 || !samples) return 0;
    ModAudioState& s = state();
    for (uint32_t i = 0; i < kModClips; ++i) {
        // An empty sample vector marks a free slot, which is why a zero count is refused above.
        // The samples are copied, and the clip can't play until it is enabled.
        if (s.clips[i].samples.empty()) {
            s.clips[i].samples.assign(samples, samples + count);
            return i + 1;
        }
    }
    return 0;
}

int gba_mod_audio_set_enabled(uint32_t clip, int enabled) {
    ModAudioState& s = state();
    if (clip < 1 || clip > kModClips || s.clips[clip - 1].samples.empty()) return 0;
    s.clips[clip - 1].enabled = enabled != 0;
    // Frees the clip's voices at once, so enabling it again later doesn't resume them.
    if (!enabled) gba_mod_audio_stop(clip);
    return 1;
}

int gba_mod_audio_play(uint32_t clip, int gain_percent, int loop) {
    ModAudioState& s = state();
    if (!clip_playable(s, clip)) return 0;
    ClipVoice* voice = nullptr;
    for (ClipVoice& v : s.clip_voices) {
        if (v.clip == 0) {
            voice = &v;
            break;
        }
    }
    if (!voice) {
        // With all eight voices busy, the cursor picks victims in turn: voice 0, then 1, and after
        // 7 back to 0.
        voice = &s.clip_voices[s.steal_cursor];
        s.steal_cursor = (s.steal_cursor + 1) % kModVoices;
    }
    *voice = ClipVoice{clip, 0, clamp_gain(gain_percent), loop != 0};
    return 1;
}

void gba_mod_audio_stop(uint32_t clip) {
    for (ClipVoice& v : state().clip_voices) {
        if (v.clip == clip) v = ClipVoice{};
    }
}

void gba_mod_audio_stop_all(void) {
    ModAudioState& s = state();
    for (ClipVoice& v : s.clip_voices) v = ClipVoice{};
    s.stream_playing = false;
    s.steal_cursor = 0;
}

void gba_mod_audio_on_savestate_load(void) {
    gba_mod_audio_stop_all();
    // Clip enable flags and the stream's token survive a state load, so playback can be started
    // again without registering anew.
    state().native_gain = 100;
}

void gba_mod_audio_reset(void) {
    ModAudioState& s = state();
    gba_mod_audio_stop_all();
    for (ModClip& c : s.clips) c.enabled = false;
    // Must run before the token is cleared, so that make_capability can refuse to issue the same
    // value again while it is still in the ring.
    if (s.stream_token != 0) retire_token(s, s.stream_token);
    s.stream_token = 0;
    s.stream_callback = nullptr;
    s.stream_user = nullptr;
    s.stream_generation = 0;
    s.stream_gain = 100;
    s.stream_enabled = false;
    s.stream_playing = false;
    s.native_gain = 100;
    s.activation_depth = 0;
    if (++s.activation_generation == 0) s.activation_generation = 1;
}

uint64_t gba_mod_audio_stream_register_s16_mono(GbaModAudioStreamCallback callback, void* user) {
    ModAudioState& s = state();
    if (!callback || s.activation_depth == 0) return 0;
    if (s.stream_token != 0) {
        // Registering again within the same generation keeps the token and swaps the callback.
        // From a later generation it is refused until gba_mod_audio_reset drops the old token.
        if (s.stream_generation != s.activation_generation) return 0;
    } else {
        s.stream_callback = nullptr;
        s.stream_user = nullptr;
        s.stream_enabled = false;
        s.stream_playing = false;
        s.stream_gain = 100;
        const uint64_t token = tarnwick::mod_audio_engine_private::make_capability();
        if (token == 0) return 0;
        s.stream_token = token;
        s.stream_generation = s.activation_generation;
    }
    s.stream_user = user;
    s.stream_callback = callback;
    s.stream_enabled = false;
    s.stream_playing = false;
    s.stream_gain = 100;
    return s.stream_token;
}

int gba_mod_audio_stream_set_enabled(uint64_t token, int enabled) {
    ModAudioState& s = state();
    if (!token_ok(s, token)) return 0;
    s.stream_enabled = enabled != 0;
    if (!enabled) s.stream_playing = false;
    return 1;
}

int gba_mod_audio_stream_play(uint64_t token, int gain_percent) {
    ModAudioState& s = state();
    if (!token_ok(s, token) || !s.stream_enabled) return 0;
    s.stream_gain = clamp_gain(gain_percent);
    s.stream_playing = true;
    return 1;
}

int gba_mod_audio_stream_stop(uint64_t token) {
    ModAudioState& s = state();
    if (!token_ok(s, token)) return 0;
    s.stream_playing = false;
    return 1;
}

int gba_mod_audio_stream_set_native_gain_percent(uint64_t token, uint32_t gain_percent) {
    ModAudioState& s = state();
    // Capped at 100, so a stream can lower the game's own sound but not boost it. The setting
    // outlasts the stream's playback, until it is changed, a state is loaded or the module is
    // reset.
    if (!token_ok(s, token) || gain_percent > 100) return 0;
    s.native_gain = gain_percent;
    return 1;
}

void gba_mod_audio_mix(int16_t* samples, uint64_t count) {
    if (!samples || count == 0) return;
    ModAudioState& s = state();
    int16_t stream[kMixBlock];
    int32_t acc[kMixBlock];

    for (uint64_t done = 0; done < count;) {
        const uint32_t c = static_cast<uint32_t>(std::min<uint64_t>(kMixBlock, count - done));
        int16_t* out = samples + done;

        uint32_t got = 0;
        if (s.stream_playing && s.stream_enabled && s.stream_callback) {
            std::memset(stream, 0, sizeof stream);
            got = s.stream_callback(s.stream_user, stream, c);
            if (got > c) {
                // A callback claiming more than it was asked for is not trusted.
                s.stream_playing = false;
                got = 0;
            } else if (got < c) {
                // A short answer marks the end of the stream: the samples delivered are still
                // mixed below, and the callback isn't asked again until the next play.
                s.stream_playing = false;
            }
        }

        // The sum is kept in 32 bits until the final clamp. Eight voices at 200% add up to at most
        // 524,288, and the stream 65,536, so it can't overflow.
        for (uint32_t j = 0; j < c; ++j) acc[j] = out[j] * static_cast<int32_t>(s.native_gain) / 100;

        for (ClipVoice& v : s.clip_voices) {
            if (v.clip == 0) continue;
            // Checked again for each block, so the indexing below starts from a valid position in
            // an enabled clip.
            if (!clip_playable(s, v.clip) || v.position >= s.clips[v.clip - 1].samples.size()) {
                v = ClipVoice{};
                continue;
            }
            const std::vector<int16_t>& clip = s.clips[v.clip - 1].samples;
            for (uint32_t j = 0; j < c; ++j) {
                acc[j] += static_cast<int32_t>(v.gain) * clip[v.position] / 100;
                // A looping three-sample clip reads 0, 1, 2, 0 and so on across block borders,
                // while a one-shot frees its voice right after its last sample.
                if (++v.position >= clip.size()) {
                    if (v.loop) {
                        v.position = 0;
                    } else {
                        v = ClipVoice{};
                        break;
                    }
                }
            }
        }

        for (uint32_t j = 0; j < got; ++j) acc[j] += static_cast<int32_t>(s.stream_gain) * stream[j] / 100;
        for (uint32_t j = 0; j < c; ++j) out[j] = static_cast<int16_t>(std::clamp(acc[j], -32768, 32767));
        done += c;
    }
}

}  // extern "C"
