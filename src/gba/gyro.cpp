/*
 * A reading is a rest value plus a clamped offset, or a test triangle wave, sent to the guest bit
 * by bit. Configuring resets the sensor and enables it by game code. Port writes then load or
 * shift the register, and the port asks for the output bit.
 */
#include "gba/gyro.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace gba {

namespace {

// Game codes of the cartridges that carry the gyro.
constexpr const char* kGyroGameCodes[] = {"RZWJ", "RZWE", "RZWP"};
constexpr uint32_t kSweepPeriod = 240;

// Adding the rest value 1792 to this range gives 0 to 4095, which fits 12 bits.
int32_t clamp_offset(int64_t offset) {
    return static_cast<int32_t>(std::clamp<int64_t>(offset, kGyroMinOffset, kGyroMaxOffset));
}

}  // namespace

void GbaGyro::configure(const uint8_t* rom, uint64_t size) {
    *this = GbaGyro{};
    if (!rom || size < 176) return;
    for (const char* code : kGyroGameCodes) {
        if (std::memcmp(rom + 0xAC, code, 4) == 0) enabled = true;
    }
    if (!enabled) return;
    const char* test = std::getenv("TARNWICK_GYRO_TEST");
    if (!test || !*test) return;
    if (std::strcmp(test, "sweep") == 0) {
        sweep = true;
        return;
    }
    sample_offset = clamp_offset(std::strtoll(test, nullptr, 0));
}

void GbaGyro::set_sample_offset(int32_t offset) {
    sample_offset = clamp_offset(offset);
}

uint16_t GbaGyro::next_sample() {
    int32_t offset = sample_offset;
    if (sweep) {
        const uint32_t t = sweep_count++ % kSweepPeriod;
        // t rises to 119, then u falls back to 0; u = 0 gives -1280 and u = 119 gives 1280.
        const int32_t u = static_cast<int32_t>(t < kSweepPeriod / 2 ? t : kSweepPeriod - 1 - t);
        offset = u * 2560 / 119 - 1280;
    }
    return static_cast<uint16_t>(offset + kGyroRestSample);
}

uint16_t GbaGyro::capture_sample() {
    shift_reg = next_sample();
    return shift_reg;
}

void GbaGyro::gpio_write(uint8_t pins) {
    const bool start = pins & 1;
    const bool clock = pins & 2;
    // Each write with pin 0 high takes a fresh sample. The 12-bit reading sits in 16 bits, so
    // zeros lead and bit 11 appears on the fourth falling clock edge.
    if (start) {
        const uint16_t sample = next_sample();
        out_bit = static_cast<uint8_t>(sample >> 15);
        shift_reg = static_cast<uint16_t>(sample << 1);
        sampled = true;
    } else if (last_clock && !clock) {
        out_bit = static_cast<uint8_t>(shift_reg >> 15);
        shift_reg = static_cast<uint16_t>(shift_reg << 1);
    }
    last_clock = clock;
    pin3 = (pins >> 3) & 1;
}

int GbaGyro::gpio_drive(uint8_t pin) const {
    if (pin != 2 || !sampled) return -1;
    return out_bit;
}

}  // namespace gba
