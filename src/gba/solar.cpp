/*
 * Models the light sensor as a pulse counter compared with a threshold. Each selected reset zeroes
 * the count and samples the brightness, later clock pulses raise the count, and pin 3 reads 1 once
 * it reaches the threshold. A brightness of 200 gives 255 - 200 = 55, so brighter light needs
 * fewer pulses.
 */
#include "gba/solar.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace gba {

void GbaSolarSensor::configure(bool enable) {
    enabled = enable && std::getenv("RECOMP_SOLAR_OFF") == nullptr;
    counter = 0;
    threshold = 0xFF;
    armed = false;
    output_enabled = false;
    fixed = false;
    if (const char* level = std::getenv("RECOMP_SOLAR_FIXED")) {
        char* end = nullptr;
        const long long value = std::strtoll(level, &end, 0);
        if (end != level && value >= 0 && value <= 255) {
            fixed = true;
            fixed_level = static_cast<uint8_t>(value);
        }
    }
    if (enabled) std::printf("solar_sensor=ENABLED%s\n", fixed ? " (RECOMP_SOLAR_FIXED pinned)" : "");
}

uint8_t GbaSolarSensor::sample_threshold() const {
    if (fixed) return static_cast<uint8_t>(255 - fixed_level);
    if (brightness_source) return static_cast<uint8_t>(255 - brightness_source());
    return 0xFF;
}

void GbaSolarSensor::gpio_write(uint8_t pins) {
    const bool clock = pins & 1;
    const bool reset = pins & 2;
    output_enabled = (pins & 4) == 0;
    if (!output_enabled) return;  // chip select is active low
    if (reset) {
        armed = true;
        counter = 0;
        threshold = sample_threshold();
    }
    // Counts rising edges: armed is set by a low clock and cleared by a high one, so a clock held
    // high over several writes counts once. A reset also arms, so reset and clock high together
    // leave the count at 1.
    if (clock && armed) counter = (counter + 1) & 0xFFF;
    armed = !clock;
}

int GbaSolarSensor::gpio_drive(uint8_t pin) const {
    if (pin != 3 || !output_enabled) return -1;
    return counter >= threshold ? 1 : 0;
}

}  // namespace gba
