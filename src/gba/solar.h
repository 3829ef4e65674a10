// gba::GbaSolarSensor: the cartridge light sensor on the GPIO port. The game
// resets a counter, pulses the clock pin and watches the comparator pin until
// the count reaches a threshold that falls as the light gets brighter.
#pragma once

#include <cstdint>
#include <functional>

#include "debug/snapshot.h"
#include "gba/gpio.h"

namespace gba {

class GbaSolarSensor : public GpioDevice {
public:
    GbaSolarSensor() = default;

    void configure(bool enable);
    uint8_t sample_threshold() const;

    bool gpio_active() const override { return enabled; }
    void gpio_write(uint8_t pins) override;
    int gpio_drive(uint8_t pin) const override;

    bool enabled = false;
    std::function<uint8_t()> brightness_source;
    uint16_t counter = 0;
    uint8_t threshold = 0xFF;
    bool armed = false;
    bool output_enabled = false;
    bool fixed = false;
    uint8_t fixed_level = 0;
};

}  // namespace gba
