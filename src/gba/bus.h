// gba::GbaBus: the guest memory map and the owner of every device on it
// except the picture processor.
#pragma once

#include <cstdint>

#include "armv4t/bus.h"
#include "gba/audio.h"
#include "gba/bios.h"
#include "gba/gpio.h"
#include "gba/gyro.h"
#include "gba/io.h"
#include "gba/matrix_memory.h"
#include "gba/rtc.h"
#include "gba/save.h"
#include "gba/solar.h"

namespace gba {

class MemoryBus : public armv4t::Bus {};

class GbaBus : public MemoryBus {
public:
    uint8_t read8(uint32_t addr) override { return 0; }
    uint16_t read16(uint32_t addr) override { return 0; }
    uint32_t read32(uint32_t addr) override { return 0; }
    void write8(uint32_t addr, uint8_t value) override {}
    void write16(uint32_t addr, uint16_t value) override {}
    void write32(uint32_t addr, uint32_t value) override {}

    GbaBios* bios = nullptr;
    const uint8_t* rom = nullptr;
    uint64_t rom_size = 0;
    bool bios_readable = true;
    uint32_t bios_latch = 0;
    uint32_t fetch_pc = 0;
    bool fetch_thumb = false;
    uint8_t ewram[262144] = {};
    uint8_t iwram[32768] = {};
    uint8_t palette[1024] = {};
    uint8_t vram[98304] = {};
    uint8_t oam[1024] = {};
    GbaIo io;
    GbaAudio audio;
    GbaSave save;
    GbaMatrixMemory matrix;
    GbaRtc rtc;
    GbaGyro gyro;
    GpioPort gpio;
    GbaSolarSensor solar;
};

}  // namespace gba
