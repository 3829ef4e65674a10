// The abstract guest bus of the ARM toolkit. The interpreter and DMA reach
// memory only through it; gba::GbaBus and the forced-interpretation bus
// implement it.
#pragma once

#include <cstdint>

namespace armv4t {

class Bus {
public:
    virtual ~Bus() = default;
    virtual uint8_t read8(uint32_t addr) = 0;
    virtual uint16_t read16(uint32_t addr) = 0;
    virtual uint32_t read32(uint32_t addr) = 0;
    virtual void write8(uint32_t addr, uint8_t value) = 0;
    virtual void write16(uint32_t addr, uint16_t value) = 0;
    virtual void write32(uint32_t addr, uint32_t value) = 0;
    // Wait states of one access: address, width in bytes, sequential.
    virtual uint32_t access_cycles(uint32_t addr, uint32_t width, bool sequential) { return 1; }
};

}  // namespace armv4t
