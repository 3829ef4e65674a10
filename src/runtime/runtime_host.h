// The C++ side of the runtime contract: the active devices that the bus
// entry points and device stepping drive, and the session's callbacks that
// the runtime calls on the guest thread.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/runtime.h"

namespace gba {
class GbaBus;
class GbaPpu;
}  // namespace gba

namespace tarnwick {

extern gba::GbaBus* g_active_bus;
extern gba::GbaPpu* g_active_ppu;

void set_active_bus(gba::GbaBus* bus);
void set_active_ppu(gba::GbaPpu* ppu);
gba::GbaBus* active_bus();
gba::GbaPpu* active_ppu();

// Recomputes what the inline fast paths of compiled-in fragments read (the
// gates, the device pointers, the wait-state table) after the active devices
// or the session's hooks changed.
void refresh_runtime_fast_paths();

// Refreshes the bus's idea of the executing pc (BIOS read protection and
// open bus) from the guest pc.
void sync_bios_access();

bool should_trace_unmapped_read(uint32_t addr);
void trace_unmapped_read(uint32_t addr, uint32_t value, uint32_t width);

namespace runtime_arm {
extern void* g_bus_handle;
}  // namespace runtime_arm

}  // namespace tarnwick

extern std::function<bool()> g_frame_present_hook;
extern std::function<void()> g_host_service_hook;
extern std::function<void()> g_frame_start_hook;
extern std::function<void()> g_vblank_input_hook;
// Asked when a frame's VBlank begins while the guest runs outside User and
// System mode (where it cannot yield for it), and at the start of the
// frame's last line when it has still not yielded for that VBlank (an
// interrupt handler went on, say): true gives the host its turn, and the
// guest returns to the host loop at the next instruction boundary in
// whatever mode it is in. So a frame limit, a stop request or a window that
// must be served is met even by a guest that never yields.
extern std::function<bool()> g_frame_end_hook;

void runtime_set_frame_present_hook(std::function<bool()> hook);
void runtime_set_host_service_hook(std::function<void()> hook);
void runtime_set_frame_start_hook(std::function<void()> hook);
void runtime_set_vblank_input_hook(std::function<void()> hook);
// Installing a frame-end hook (or none) also ends any turn the one before
// it asked for.
void runtime_set_frame_end_hook(std::function<bool()> hook);
// The host loop calls this before each step of the guest: it has had the
// turn its frame-end hook asked for.
void runtime_host_turn_done();
// Whether the frame-end hook has asked for the host's turn since the last
// runtime_host_turn_done: a host step that advances a halted CPU's time
// ends there, as a guest that runs returns at once.
bool runtime_host_turn_requested();

// Deepest call-return depth at which a windowed session still presents a
// frame in place instead of unwinding to the host loop.
uint32_t present_in_place_call_depth_limit();
