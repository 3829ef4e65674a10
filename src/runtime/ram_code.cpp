// The check that keeps translated RAM code from running stale: a RAM row's
// fragment may run only while guest RAM holds the bytes it was made from.
// Comparing at each entry costs a few dozen bytes per call and needs no
// write tracking, so stores, DMA and save-state loads are all covered alike.
#include "runtime/ram_code.h"

#include <cstring>
#include <vector>

#include "gba/bus.h"
#include "runtime/runtime_host.h"

namespace {

struct Span {
    const RuntimeRamCode* rows;
    uint32_t count;
};

std::vector<Span>& spans() {
    static std::vector<Span> s;
    return s;
}

const RuntimeRamCode* find(uint32_t pc, uint32_t thumb) {
    for (const Span& s : spans()) {
        uint32_t lo = 0, hi = s.count;
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (s.rows[mid].guest_pc < pc) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        for (uint32_t i = lo; i < s.count && s.rows[i].guest_pc == pc; ++i) {
            if ((s.rows[i].thumb != 0) == (thumb != 0)) return &s.rows[i];
        }
    }
    return nullptr;
}

// The host bytes behind a guest RAM stretch that does not wrap its mirror.
const uint8_t* ram_bytes(gba::GbaBus& bus, uint32_t pc, uint32_t size) {
    if (pc >= 0x02000000u && pc < 0x03000000u) {
        const uint32_t off = pc & (gba::kEwramSize - 1);
        return off + size <= gba::kEwramSize ? bus.ewram + off : nullptr;
    }
    if (pc >= 0x03000000u && pc < 0x04000000u) {
        const uint32_t off = pc & (gba::kIwramSize - 1);
        return off + size <= gba::kIwramSize ? bus.iwram + off : nullptr;
    }
    return nullptr;
}

}  // namespace

extern "C" {

void runtime_register_ram_code(const RuntimeRamCode* rows, uint32_t count) {
    if (rows != nullptr && count != 0) spans().push_back({rows, count});
}

int runtime_ram_code_intact(uint32_t pc, uint32_t thumb) {
    const RuntimeRamCode* row = find(pc & ~1u, thumb);
    gba::GbaBus* bus = tarnwick::active_bus();
    if (row == nullptr || bus == nullptr) return 0;
    const uint8_t* have = ram_bytes(*bus, row->guest_pc, row->size);
    return have != nullptr && std::memcmp(have, row->bytes, row->size) == 0 ? 1 : 0;
}

}  // extern "C"
