// gba::Mp2kShadow: a host-side renderer that follows the MP2K sound driver's
// live channel records and renders its PCM voices in floating point with
// interpolation, while handing an estimate of the driver's own output to the
// verifier. gba::MemView is the read-only window it reads guest memory through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gba/mp2k_detect.h"
#include "gba/mp2k_verifier.h"

namespace gba {

// Read-only window on ROM, EWRAM and IWRAM; every read is bounds checked.
struct MemView {
    const uint8_t* rom = nullptr;
    uint64_t rom_size = 0;
    const uint8_t* ewram = nullptr;
    size_t ewram_size = 0;
    const uint8_t* iwram = nullptr;
    size_t iwram_size = 0;

    const uint8_t* slice(uint32_t address, size_t n) const;
    bool u8(uint32_t address, uint8_t& out) const;
    bool u32(uint32_t address, uint32_t& out) const;
};

constexpr uint32_t kShadowVoices = 12;
constexpr uint32_t kShadowHistory = 8776;
constexpr uint32_t kShadowFrameSamples = 1097;

class Mp2kShadow {
public:
    struct Voice {
        bool active = false;
        uint32_t data = 0;
        uint32_t length = 0;
        uint32_t loop_start = 0;
        bool loop = false;
        bool compressed = false;
        double pos = 0.0;
        double step = 0.0;
        float gain_right = 0.0f;
        float gain_left = 0.0f;
        float gain_right_next = 0.0f;
        float gain_left_next = 0.0f;
        uint32_t block = 0xFFFFFFFFu;
        int8_t decoded[64] = {};
        float held = 0.0f;
        double hold_countdown = 0.0;
    };

    Mp2kShadow();

    void init(const std::vector<Mp2kSig>& sigs);
    void frame_hook(const MemView& view, uint64_t sample_counter, uint32_t first_address);
    void render(const MemView& view, int8_t fifo_a, int8_t fifo_b, float& out_left, float& out_right,
                std::string& message);

    bool note_on(Voice& voice, const MemView& view, uint8_t type, uint32_t count, uint32_t wave_address);
    float fetch(Voice& voice, const MemView& view, uint32_t index);
    float sample_voice(Voice& voice, const MemView& view);

    // The shadow output replaces the DMA-sound mix only while this holds.
    bool in_use() const { return enabled && live && verifier.locked; }

    uint32_t sound_main_ram[4] = {};
    uint8_t signatures = 0;
    bool enabled = true;
    bool live = false;
    uint64_t frame_hooks = 0;
    uint64_t frame_misses = 0;
    uint64_t unsupported = 0;
    Voice voices[kShadowVoices];
    uint32_t ramp_pos = 0;
    uint32_t ramp_len = kShadowFrameSamples;
    uint64_t last_hook_sample = 0;
    uint8_t reverb = 0;
    uint8_t reverb_frames = 7;
    std::vector<float> history;  // kShadowHistory pairs (right, left)
    uint64_t history_pos = 0;
    ShadowVerifier verifier;
    bool start_at_count = false;
    uint32_t weak_streak = 0;
    double hold_ratio = 65536.0 / 13379.0;
};

}  // namespace gba
