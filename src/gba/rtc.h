// gba::GbaRtc: the cartridge's serial real-time clock on the GPIO port
// (SCK pin 0, SIO pin 1, CS pin 2). It follows the host's local time; a game
// that sets the clock changes only an offset kept for the rest of the run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "debug/snapshot.h"
#include "gba/gpio.h"

namespace gba {

class GbaRtc : public GpioDevice {
public:
    struct Civil {
        int32_t year = 1970;
        uint8_t month = 1;
        uint8_t day = 1;
        uint8_t weekday = 4;
        uint8_t hour = 0;
        uint8_t minute = 0;
        uint8_t second = 0;
    };

    GbaRtc();

    void configure(const uint8_t* rom, uint64_t size);
    void seed_boot_time();

    bool gpio_active() const override { return enabled; }
    void gpio_write(uint8_t pins) override;
    int gpio_drive(uint8_t pin) const override;

    void clock_bit(bool sio);
    void decode_command();
    void advance_byte(bool commit);
    void commit_write();
    void load_time();
    void load_datetime();
    uint8_t bit_pos() const;

    int64_t current_seconds() const;
    Civil now() const;
    Civil host_now() const;
    int64_t linear_seconds(const Civil& c) const;
    Civil civil_from_seconds(int64_t seconds) const;
    void set_offset_from(const Civil& c);
    void reset_clock();

    void serialize(tarnwick::debug::SnapshotWriter& w) const;
    void deserialize(tarnwick::debug::SnapshotReader& r);

    bool enabled = false;
    bool last_sck = false;
    bool last_cs = false;
    uint8_t sio_out = 0;
    uint32_t phase = 0;
    uint8_t shift = 0;
    uint8_t bit_index = 0;
    uint64_t byte_index = 0;
    uint64_t length = 0;
    uint8_t regs[7] = {};
    uint8_t reg = 0;
    bool lsb_data = false;
    uint8_t control = 0;
    int64_t offset_seconds = 0;
    bool seeded = false;
    int64_t seed_seconds = 0;
    int64_t steady_base = 0;
    bool epoch_fixed = false;
    int64_t epoch_seconds = 0;
    bool trace = false;

private:
    int64_t base_seconds() const;
};

}  // namespace gba
