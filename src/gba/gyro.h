// gba::GbaGyro: the cartridge gyro sensor on the GPIO port. It latches one
// 12-bit rotation reading on pin 0 and shifts it out on pin 2, most
// significant bit first, on the falling edges of pin 1.
#pragma once

#include <cstdint>

#include "debug/snapshot.h"
#include "gba/gpio.h"

namespace gba {

constexpr int32_t kGyroRestSample = 1792;
constexpr int32_t kGyroMinOffset = -1792;
constexpr int32_t kGyroMaxOffset = 2303;

class GbaGyro : public GpioDevice {
public:
    void configure(const uint8_t* rom, uint64_t size);
    void set_sample_offset(int32_t offset);
    uint16_t capture_sample();

    bool gpio_active() const override { return enabled; }
    void gpio_write(uint8_t pins) override;
    int gpio_drive(uint8_t pin) const override;

    bool enabled = false;
    bool last_clock = false;
    bool sampled = false;
    uint8_t out_bit = 0;
    uint8_t pin3 = 0;
    bool sweep = false;
    int32_t sample_offset = 0;
    uint16_t shift_reg = 0;
    uint32_t sweep_count = 0;

private:
    uint16_t next_sample();
};

}  // namespace gba
