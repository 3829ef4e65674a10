/*
 * Guest accesses to a four-bit port become calls on the attached devices and a latched set of
 * input levels. A data write reaches the active devices first and then resamples the pins, so a
 * read returns the levels fixed at the last data or direction write. Reads return 0 until the
 * guest sets bit 0 of the control register.
 */
#include "gba/gpio.h"

namespace gba {

void GpioPort::attach(GpioDevice* device) {
    if (!device || count >= kGpioMaxDevices) return;
    for (int32_t i = 0; i < count; ++i) {
        if (devices[i] == device) return;
    }
    devices[count++] = device;
}

bool GpioPort::active() const {
    for (int32_t i = 0; i < count; ++i) {
        if (devices[i]->gpio_active()) return true;
    }
    return false;
}

uint8_t GpioPort::read_data() const {
    // Output pins read back the latch and input pins the device levels: data 0b0011, direction
    // 0b0001 and driven 0b0100 give 0b0101.
    return static_cast<uint8_t>((data & direction) | (driven & ~direction & 0xF));
}

uint8_t GpioPort::read(uint32_t offset) const {
    if (!readable) return 0;
    switch (offset) {
        case kGpioDataOffset:
            return read_data();
        case kGpioDirectionOffset:
            return direction;
        case kGpioControlOffset:
            return 1;
        default:
            return 0;
    }
}

void GpioPort::write(uint32_t offset, uint8_t value) {
    switch (offset) {
        case kGpioDataOffset:
            data = value & 0xF;
            for (int32_t i = 0; i < count; ++i) {
                if (devices[i]->gpio_active()) devices[i]->gpio_write(data);
            }
            latch_driven();
            break;
        case kGpioDirectionOffset:
            direction = value & 0xF;
            latch_driven();
            break;
        case kGpioControlOffset:
            readable = (value & 1) != 0;
            break;
        default:
            break;
    }
}

// The first active device in attach order that answers other than -1 decides an input pin; a pin
// nobody drives reads 0.
void GpioPort::latch_driven() {
    uint8_t levels = 0;
    for (uint8_t pin = 0; pin < 4; ++pin) {
        if (direction & (1u << pin)) continue;  // the console drives this pin itself
        for (int32_t i = 0; i < count; ++i) {
            if (!devices[i]->gpio_active()) continue;
            const int level = devices[i]->gpio_drive(pin);
            if (level == -1) continue;
            if (level & 1) levels |= static_cast<uint8_t>(1u << pin);
            break;
        }
    }
    driven = levels;
}

}  // namespace gba
