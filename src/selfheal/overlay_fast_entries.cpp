// The per-instruction contract calls of run-time compiled overlays, built
// with the same inline fast paths as the fragments compiled into the
// program: each does the common case here and calls the full entry point
// otherwise. Overlays reach them through the shared-state record.
#define QM_CONTRACT_FAST_PATHS 1
#include "selfheal/overlay_fast_entries.h"

#include "runtime/overlay_runtime_arm.h"

extern "C" {

void overlay_fast_tick(uint32_t cycles) {
    runtime_tick(cycles);
}

int overlay_fast_should_yield(void) {
    return runtime_should_yield();
}

uint32_t overlay_fast_read_u8(uint32_t addr) {
    return bus_read_u8(addr);
}

uint32_t overlay_fast_read_u16(uint32_t addr) {
    return bus_read_u16(addr);
}

uint32_t overlay_fast_read_u32(uint32_t addr) {
    return bus_read_u32(addr);
}

void overlay_fast_write_u8(uint32_t addr, uint32_t value) {
    bus_write_u8(addr, value);
}

void overlay_fast_write_u16(uint32_t addr, uint32_t value) {
    bus_write_u16(addr, value);
}

void overlay_fast_write_u32(uint32_t addr, uint32_t value) {
    bus_write_u32(addr, value);
}

}  // extern "C"
