/*
 * Logs register writes into a lazily allocated ring and hands back ranges of them. One running
 * total, g_mmio_write, numbers the entries, picks the ring slot by modulo and marks the end of
 * what a query may read.
 */
#include "gba/mmio_capture.h"

#include <cstdlib>

#include "runtime/env_flag.h"
#include "runtime/runtime.h"

// The guest pc of the current instruction, from the runtime.
extern "C" uint32_t runtime_current_pc(void);

namespace gba {

bool g_mmio_split = false;

namespace {

MmioCapEntry* g_mmio_ring = nullptr;
uint64_t g_mmio_write = 0;

bool read_switch() {
    if (tarnwick::env_switch_on("TARNWICK_MMIO_CAP")) return true;
    const char* dump = std::getenv("TARNWICK_MMIO_DUMP");
    return dump && dump[0] != '\0';
}

}  // namespace

bool gba_mmio_cap_enabled() {
    // The environment is read once, on the first call; later changes to it have no effect.
    static const bool on = read_switch();
    return on;
}

uint64_t gba_mmio_cap_total() { return g_mmio_write; }

uint64_t gba_mmio_cap_oldest() {
    if (!gba_mmio_cap_enabled()) return 0;
    // After 0x40005 writes the first five are overwritten, so the oldest index is 5.
    return g_mmio_write >= kMmioRingEntries ? g_mmio_write - kMmioRingEntries : 0;
}

uint64_t gba_mmio_cap_query(uint64_t start, uint64_t max, MmioCapEntry* out, uint64_t& first) {
    first = start;
    if (!gba_mmio_cap_enabled() || !g_mmio_ring || max == 0 || !out) return 0;
    uint64_t index = start;
    const uint64_t oldest = gba_mmio_cap_oldest();
    // A start that has already been overwritten moves up to the oldest entry; first reports the
    // index really used, so a caller can spot the gap.
    if (index < oldest) index = oldest;
    first = index;
    if (index >= g_mmio_write) return 0;
    const uint64_t available = g_mmio_write - index;
    const uint64_t n = max < available ? max : available;
    for (uint64_t i = 0; i < n; ++i) out[i] = g_mmio_ring[(index + i) % kMmioRingEntries];
    return n;
}

void mmio_cap_record(uint32_t offset, uint32_t value, uint32_t size) {
    if (!gba_mmio_cap_enabled()) return;
    if (!g_mmio_ring) {
        // Allocated lazily: about 6 MiB that most runs never need. A failed
        // allocation skips this write; the next one tries again.
        g_mmio_ring = static_cast<MmioCapEntry*>(std::calloc(kMmioRingEntries, sizeof(MmioCapEntry)));
        if (!g_mmio_ring) return;
    }
    MmioCapEntry& e = g_mmio_ring[g_mmio_write % kMmioRingEntries];
    e.cycle = g_runtime_cycles;
    e.addr = 0x04000000u + offset;
    e.value = value;
    e.size = size;
    e.pc = runtime_current_pc();
    ++g_mmio_write;
}

}  // namespace gba
