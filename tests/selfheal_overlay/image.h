// A small guest image for discovery tests: bytes at 0x08000000 written as
// halfwords and words.
#pragma once

#include <cstdint>
#include <vector>

struct GuestImage {
    static constexpr uint32_t kBase = 0x08000000u;
    std::vector<uint8_t> bytes;
    explicit GuestImage(size_t size = 0x1000) : bytes(size, 0) {}
    void h(uint32_t addr, uint16_t v) {
        bytes[addr - kBase] = uint8_t(v);
        bytes[addr - kBase + 1] = uint8_t(v >> 8);
    }
    void w(uint32_t addr, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[addr - kBase + i] = uint8_t(v >> (8 * i));
    }
    const uint8_t* data() const { return bytes.data(); }
    uint64_t size() const { return bytes.size(); }
};
