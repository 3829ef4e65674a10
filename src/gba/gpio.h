// gba::GpioPort: the four-pin general-purpose port that some cartridges map
// into the ROM window at 0xC4-0xC9, and gba::GpioDevice, the interface of the
// extra hardware (clock, gyro, light sensor) that sits on its pins.
#pragma once

#include <cstdint>

#include "debug/snapshot.h"

namespace gba {

class GpioDevice {
public:
    virtual ~GpioDevice() = default;
    // The device takes part in the port (its enable flag).
    virtual bool gpio_active() const = 0;
    // The guest wrote the data register; `pins` holds its four latch bits.
    virtual void gpio_write(uint8_t pins) = 0;
    // Level the device drives on `pin` (0 or 1), or -1 when it does not drive it.
    virtual int gpio_drive(uint8_t pin) const = 0;
};

// ROM offsets of the port's registers.
constexpr uint32_t kGpioDataOffset = 0xC4;
constexpr uint32_t kGpioDirectionOffset = 0xC6;
constexpr uint32_t kGpioControlOffset = 0xC8;
constexpr int kGpioMaxDevices = 4;

class GpioPort {
public:
    void attach(GpioDevice* device);
    bool active() const;
    uint8_t read(uint32_t offset) const;
    void write(uint32_t offset, uint8_t value);
    uint8_t read_data() const;
    void latch_driven();

    uint8_t data = 0;
    uint8_t driven = 0;
    uint8_t direction = 0;
    bool readable = false;
    GpioDevice* devices[kGpioMaxDevices] = {};
    int32_t count = 0;
};

}  // namespace gba
