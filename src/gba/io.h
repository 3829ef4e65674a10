// gba::GbaIo: the I/O register block: interrupts, timers, keypad, serial
// port and the DMA engine.
#pragma once

#include <cstdint>

#include "armv4t/bus.h"
#include "debug/snapshot.h"

namespace gba {

class GbaPpu;
class GbaAudio;

class GbaIo {
public:
    uint8_t read8(uint32_t offset) { return offset < 1024 ? regs[offset] : 0; }
    uint16_t read16(uint32_t offset) { return 0; }
    uint32_t read32(uint32_t offset) { return 0; }
    void write8(uint32_t offset, uint8_t value) {}
    void write16(uint32_t offset, uint16_t value) {}
    void write32(uint32_t offset, uint32_t value) {}

    void request_irq(uint16_t bits) {}
    bool irq_pending() const { return false; }
    void tick_timers(uint32_t cycles) {}
    uint32_t cycles_until_next_timer_event() const { return 0xFFFFFFFFu; }
    void tick_sio(uint32_t cycles) {}
    uint32_t cycles_until_next_sio_event() const { return 0xFFFFFFFFu; }
    void set_keyinput(uint16_t keys) {}
    void run_timed_dma(int timing) {}
    void serialize(tarnwick::debug::SnapshotWriter& w) const {}
    void deserialize(tarnwick::debug::SnapshotReader& r) {}

    GbaPpu* ppu = nullptr;
    armv4t::Bus* bus = nullptr;
    GbaAudio* audio = nullptr;
    uint8_t regs[1024] = {};
    bool halted = false;
    uint16_t host_keys = 0x3FF;
    uint16_t synth_keys = 0x3FF;
    uint32_t dma_steal = 0;
};

}  // namespace gba
