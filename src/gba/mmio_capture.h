// Opt-in capture of every guest write to the I/O registers, kept in a ring in
// memory so a test driver can ask what the game wrote, when and from where,
// and the session can dump the writes at exit.
#pragma once

#include <cstdint>

namespace gba {

struct MmioCapEntry {
    uint64_t cycle;
    uint32_t addr;
    uint32_t value;
    uint32_t size;
    uint32_t pc;
};

constexpr uint64_t kMmioRingEntries = 0x40000;

// True while GbaIo::write32 performs its two halfword writes, so a word write
// is captured once, as a word.
extern bool g_mmio_split;

bool gba_mmio_cap_enabled();
uint64_t gba_mmio_cap_total();
uint64_t gba_mmio_cap_oldest();
uint64_t gba_mmio_cap_query(uint64_t start, uint64_t max, MmioCapEntry* out, uint64_t& first);

// Appends one entry (offset from 0x04000000, value, width in bytes) when the
// capture is on. Called by GbaIo before a write takes effect.
void mmio_cap_record(uint32_t offset, uint32_t value, uint32_t size);

}  // namespace gba
