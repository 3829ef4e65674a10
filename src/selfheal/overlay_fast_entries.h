// The per-instruction contract calls of run-time compiled overlays with the
// compiled-in fragments' fast paths inside (see overlay_fast_entries.cpp).
#pragma once

#include <cstdint>

extern "C" {
void overlay_fast_tick(uint32_t cycles);
int overlay_fast_should_yield(void);
uint32_t overlay_fast_read_u8(uint32_t addr);
uint32_t overlay_fast_read_u16(uint32_t addr);
uint32_t overlay_fast_read_u32(uint32_t addr);
void overlay_fast_write_u8(uint32_t addr, uint32_t value);
void overlay_fast_write_u16(uint32_t addr, uint32_t value);
void overlay_fast_write_u32(uint32_t addr, uint32_t value);
}
