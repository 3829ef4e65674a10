// A plain memory bus for driving the I/O block in isolation: sparse byte
// memory, the machine's fixed wait states, and a log of every write so DMA
// order and stepping can be checked. 0x04xxxxxx is not routed anywhere.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "armv4t/bus.h"

namespace io_test {

struct BusWrite {
    uint32_t addr;
    uint32_t width;
    uint32_t value;
};

class FlatBus : public armv4t::Bus {
public:
    uint8_t read8(uint32_t a) override {
        auto it = mem.find(a);
        return it == mem.end() ? 0 : it->second;
    }
    uint16_t read16(uint32_t a) override { return static_cast<uint16_t>(read8(a) | (read8(a + 1) << 8)); }
    uint32_t read32(uint32_t a) override { return read16(a) | (uint32_t{read16(a + 2)} << 16); }
    void write8(uint32_t a, uint8_t v) override {
        writes.push_back({a, 1, v});
        mem[a] = v;
    }
    void write16(uint32_t a, uint16_t v) override {
        writes.push_back({a, 2, v});
        poke16(a, v);
    }
    void write32(uint32_t a, uint32_t v) override {
        writes.push_back({a, 4, v});
        poke16(a, static_cast<uint16_t>(v));
        poke16(a + 2, static_cast<uint16_t>(v >> 16));
    }
    // The cartridge-era wait states: ROM 5/3 (8/6 for words), EWRAM 3 (6),
    // palette and VRAM 1 (2), SRAM 5, everything else 1.
    uint32_t access_cycles(uint32_t addr, uint32_t width, bool sequential) override {
        const uint32_t c = (addr >> 24) & 0xF;
        const bool word = width == 4;
        if (c == 14) return 5;
        if (c >= 8 && c <= 13) return word ? (sequential ? 6 : 8) : (sequential ? 3 : 5);
        if (c == 2) return word ? 6 : 3;
        if (c == 5 || c == 6) return word ? 2 : 1;
        return 1;
    }

    void poke16(uint32_t a, uint16_t v) {
        mem[a] = static_cast<uint8_t>(v);
        mem[a + 1] = static_cast<uint8_t>(v >> 8);
    }

    std::unordered_map<uint32_t, uint8_t> mem;
    std::vector<BusWrite> writes;
};

// A bus with the base class's one-cycle accesses.
class UnitCostBus : public FlatBus {
public:
    uint32_t access_cycles(uint32_t addr, uint32_t width, bool sequential) override {
        return armv4t::Bus::access_cycles(addr, width, sequential);
    }
};

}  // namespace io_test
