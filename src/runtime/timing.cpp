// Guest time: cycles are charged as pending and handed to the devices only
// when the earliest device event is due or the guest touches I/O. Also the
// six bus entry points through which every guest memory access goes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "armv4t/instr.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"
#include "runtime/watchdog.h"

namespace {

// What the fast paths read while no bus is active: no interrupt, no stall,
// not halted.
const uint8_t s_no_io_regs[0x400] = {};
const uint32_t s_no_dma_steal = 0;
const bool s_not_halted = false;

}  // namespace

extern "C" {

uint64_t g_runtime_cycles = 0;
uint64_t g_runtime_state_epoch = 0;
uint64_t g_runtime_device_cycles = 0;
uint64_t g_runtime_event_deadline = 0;
uint8_t g_in_device_tick = 0;
uint64_t g_idle_disturb_epoch = 0;
uint32_t g_last_mmio_read_pc = 0;
uint32_t g_last_mmio_read_addr = 0;
uint32_t g_last_mmio_read_width = 0;
uint64_t g_runtime_vblank_starts = 0;
uint32_t g_runtime_shadow_tick = 0;
uint64_t g_runtime_shadow_cycles = 0;
const char* g_tick_ctx = "gen";
int (*g_runtime_bus_read_override)(uint32_t pc, uint32_t addr, uint32_t width, uint32_t value,
                                   uint32_t* out) = nullptr;

uint32_t g_runtime_tick_gate = 1;
uint32_t g_runtime_attention = RUNTIME_ATTEND_YIELD | RUNTIME_ATTEND_TICK;
int64_t g_runtime_tick_floor = INT64_MAX;
int64_t g_runtime_tick_limit = static_cast<int64_t>(0u - static_cast<uint64_t>(INT64_MAX));
uint32_t g_runtime_yield_key = 1;
const uint8_t* g_runtime_io_regs = s_no_io_regs;
const uint32_t* g_runtime_dma_steal = &s_no_dma_steal;
const bool* g_runtime_halted = &s_not_halted;
// One cycle everywhere until a bus is active, as runtime_mem_cycles answers.
RuntimeRamView g_runtime_ram_view = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
uint8_t g_runtime_mem_cycle_table[16][2][2] = {
    {{1, 1}, {1, 1}}, {{1, 1}, {1, 1}}, {{1, 1}, {1, 1}}, {{1, 1}, {1, 1}}, {{1, 1}, {1, 1}}, {{1, 1}, {1, 1}},
    {{1, 1}, {1, 1}}, {{1, 1}, {1, 1}}, {{1, 1}, {1, 1}}, {{1, 1}, {1, 1}}, {{1, 1}, {1, 1}}, {{1, 1}, {1, 1}},
    {{1, 1}, {1, 1}}, {{1, 1}, {1, 1}}, {{1, 1}, {1, 1}}, {{1, 1}, {1, 1}}};

uint8_t g_phase_prof = 0;
uint64_t g_prof_scanline_count = 0;
uint64_t g_prof_scanline_ns = 0;

}  // extern "C"

namespace tarnwick {

gba::GbaBus* g_active_bus = nullptr;
gba::GbaPpu* g_active_ppu = nullptr;

}  // namespace tarnwick

namespace {

using tarnwick::g_active_bus;
using tarnwick::g_active_ppu;

constexpr uint32_t kRegDispcnt = 0x000;
constexpr uint32_t kRegDispstat = 0x004;
constexpr uint16_t kIrqVblank = 0x0001;
constexpr uint16_t kIrqHblank = 0x0002;
constexpr uint16_t kIrqVcount = 0x0004;
constexpr uint32_t kLastVisibleLine = 159;
constexpr uint32_t kLastLine = 227;
constexpr uint32_t kHaltWakeCycles = 7;
constexpr uint32_t kHostServiceEvery = 16384;
constexpr int64_t kHostServiceIntervalNs = 8000000;

// ---- cycle probe -------------------------------------------------------

bool s_probe_unread = true;
bool s_probe_on = false;
int64_t s_probe_lo = 0;
int64_t s_probe_hi = 0;

void refresh_fast_paths();

void probe_read_env() {
    s_probe_unread = false;
    const char* lo = std::getenv("TARNWICK_CYC_LO");
    const char* hi = std::getenv("TARNWICK_CYC_HI");
    s_probe_lo = lo != nullptr ? std::atoll(lo) : 0;
    s_probe_hi = hi != nullptr ? std::atoll(hi) : 0;
    s_probe_on = s_probe_hi != 0;
    refresh_fast_paths();
}

inline void cycle_probe(const char* step, uint32_t added, uint64_t before, uint64_t after) {
    if (__builtin_expect(s_probe_unread, 0)) probe_read_env();
    if (__builtin_expect(!s_probe_on, 1)) return;
    const int64_t start = static_cast<int64_t>(before);
    if (start < s_probe_lo || start > s_probe_hi) return;
    std::fprintf(stderr, "[cycprobe] %-12s [%s] +%u  clk=%llu->%llu  pc=%08x cpsr=%08x\n", step, g_tick_ctx, added,
                 static_cast<unsigned long long>(before), static_cast<unsigned long long>(after), g_cpu.R[15],
                 g_cpu.cpsr);
}

// ---- state read by the inline fast paths of compiled-in fragments ---------

// The inline runtime_tick of compiled-in fragments only charges the cycles
// and looks at the budget, the DMA stall counter, the halt state and the
// interrupt line; any state under which the full path does more (shadow mode
// aside, which it tests itself) closes the gate. The wait-state table caches the bus's
// access_cycles, which depends on nothing but region, width and order.
void refresh_fast_paths() {
    gba::GbaBus* bus = g_active_bus;
    g_runtime_io_regs = bus != nullptr ? bus->io.regs : s_no_io_regs;
    g_runtime_dma_steal = bus != nullptr ? &bus->io.dma_steal : &s_no_dma_steal;
    g_runtime_halted = bus != nullptr ? &bus->io.halted : &s_not_halted;
    if (bus != nullptr) {
        static_assert(gba::kEwramSize == 0x40000 && gba::kIwramSize == 0x8000, "the fast path's mirrors");
        static_assert(gba::kCodeBlockShift == 6, "the fast path's code blocks");
        g_runtime_ram_view = {bus->ewram,        bus->iwram,     &bus->fetch_pc,  &bus->bios_readable,
                              &bus->fetch_thumb, &bus->observer, bus->code_blocks};
    } else {
        g_runtime_ram_view = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    }
    for (uint32_t region = 0; region < 16; ++region) {
        for (uint32_t word = 0; word < 2; ++word) {
            for (uint32_t seq = 0; seq < 2; ++seq) {
                g_runtime_mem_cycle_table[region][word][seq] = static_cast<uint8_t>(
                    bus != nullptr ? bus->access_cycles(region << 24, word ? 4u : 2u, seq != 0) : 1u);
            }
        }
    }
    g_runtime_tick_gate = (bus == nullptr || g_active_ppu == nullptr || s_probe_unread || s_probe_on ||
                           static_cast<bool>(g_host_service_hook))
                              ? 1u
                              : 0u;
    runtime_attention_refresh();
}

// ---- device stepping ---------------------------------------------------

inline uint16_t io_reg16(const gba::GbaIo& io, uint32_t offset) {
    return static_cast<uint16_t>(io.regs[offset] | (io.regs[offset + 1] << 8));
}

uint32_t next_event_horizon(gba::GbaBus* bus, gba::GbaPpu* ppu) {
    uint32_t horizon = ppu->cycles_until_next_event();
    const uint32_t timers = bus->io.cycles_until_next_timer_event();
    const uint32_t sio = bus->io.cycles_until_next_sio_event();
    const uint32_t sample = bus->audio.cycles_until_next_sample();
    if (timers < horizon) horizon = timers;
    if (sio < horizon) horizon = sio;
    if (sample < horizon) horizon = sample;
    return horizon == 0 ? 1 : horizon;
}

void recompute_budget(gba::GbaBus* bus, gba::GbaPpu* ppu) {
    runtime_set_event_budget(static_cast<int64_t>(next_event_horizon(bus, ppu)));
}

void render_line(gba::GbaBus* bus, gba::GbaPpu* ppu) {
    const uint16_t dispcnt = io_reg16(bus->io, kRegDispcnt);
    if (g_phase_prof) {
        const auto t0 = std::chrono::steady_clock::now();
        ppu->render_scanline(ppu->vcount, dispcnt, bus->io.regs, bus->vram, bus->oam, bus->palette);
        const auto t1 = std::chrono::steady_clock::now();
        g_prof_scanline_ns += static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
        ++g_prof_scanline_count;
        return;
    }
    ppu->render_scanline(ppu->vcount, dispcnt, bus->io.regs, bus->vram, bus->oam, bus->palette);
}

// The turns the host has taken at a frame's end so far; a DMA stall stops
// at one.
uint64_t s_host_turns = 0;

// A guest that does not yield at a VBlank would keep the host from its
// frame for as long as it does not: the host is asked whether it wants its
// turn all the same. At the VBlank itself when the guest runs outside User
// and System mode there, where it cannot yield, so that it comes back where
// one that yields does; at the start of the frame's last line when it has
// not yielded since the VBlank (an interrupt handler that went on, say).
void offer_host_turn() {
    if (g_frame_end_hook && g_frame_end_hook()) {
        ++s_host_turns;
        tarnwick::runtime_internal::request_host_return();
    }
}

void vblank_started() {
    const uint32_t mode = g_cpu.cpsr & CPSR_MODE_MASK;
    if (g_irq_nest_depth == 0 && mode != ARM_MODE_USR && mode != ARM_MODE_SYS) offer_host_turn();
}

void last_line_started() {
    if (g_runtime_vblank_starts != g_runtime_yielded_vblank_start) offer_host_turn();
}

// Steps every device from event to event so that no timer overflow, line
// boundary or sample tick is ever jumped over.
void tick_devices(gba::GbaBus* bus, gba::GbaPpu* ppu, uint64_t cycles) {
    const uint8_t was_in_tick = g_in_device_tick;
    g_in_device_tick = 1;
    ++g_idle_disturb_epoch;
    gba::GbaIo& io = bus->io;
    while (cycles > 0) {
        uint64_t step = cycles;
        const uint32_t sample = bus->audio.cycles_until_next_sample();
        const uint32_t timers = io.cycles_until_next_timer_event();
        const uint32_t sio = io.cycles_until_next_sio_event();
        const uint32_t video = ppu->cycles_until_next_event();
        if (sample < step) step = sample;
        if (timers < step) step = timers;
        if (sio < step) step = sio;
        if (video < step) step = video;
        if (step == 0) step = 1;
        const uint32_t s = static_cast<uint32_t>(step);

        bus->audio.tick(s);
        io.tick_timers(s);
        io.tick_sio(s);
        io.tick_dma(s);
        uint16_t dispstat = io_reg16(io, kRegDispstat);
        const uint32_t line_before = ppu->line;
        const uint32_t events = ppu->tick(s, static_cast<uint16_t>(dispstat >> 8));
        dispstat = io_reg16(io, kRegDispstat);

        const bool hblank = (events & gba::kPpuEventHblankStart) != 0;
        const bool vblank = (events & gba::kPpuEventVblankStart) != 0;
        const bool vmatch = (events & gba::kPpuEventVcountMatch) != 0;
        const bool new_frame = (events & gba::kPpuEventNewFrame) != 0;

        if (hblank && ppu->vcount <= kLastVisibleLine) {
            render_line(bus, ppu);
            io.run_timed_dma(2);
        }
        if (vblank) {
            ppu->mark_framebuffer_latched();
            ++g_runtime_vblank_starts;
            io.run_timed_dma(1);
            if (g_vblank_input_hook) g_vblank_input_hook();
            vblank_started();
        }
        if (new_frame && g_frame_start_hook) g_frame_start_hook();

        if (vblank && (dispstat & 0x0008)) io.request_irq(kIrqVblank);
        if (hblank && (dispstat & 0x0010)) io.request_irq(kIrqHblank);
        if (vmatch && (dispstat & 0x0020)) io.request_irq(kIrqVcount);
        if (ppu->line == kLastLine && line_before != kLastLine) last_line_started();

        cycles -= step;
    }
    g_in_device_tick = was_in_tick;
}

inline void catch_up_pending(gba::GbaBus* bus, gba::GbaPpu* ppu) {
    if (g_pending_cycles == 0) return;
    const uint64_t pending = g_pending_cycles;
    g_runtime_device_cycles = g_runtime_cycles;
    tick_devices(bus, ppu, pending);
}

// Cycles the DMA engine took from the CPU are charged before the guest
// continues. Inside device stepping (a hook that wrote I/O) they only join
// the pending cycles, so stepping never re-enters itself. Elsewhere the
// devices take the stall after what was pending, from event to event, and
// a stall the host asked for its turn in (at a frame's end: the frame
// limit, a stop signal, a frame to present) stops there: the rest stays
// owed in dma_steal, the CPU still stalled, and true is returned. A stall
// of many frames thus never carries the run past a frame the host ends it
// at. The transfers that start during the stall join dma_steal as well.
bool absorb_dma_steal(gba::GbaBus* bus, gba::GbaPpu* ppu) {
    const uint32_t steal = bus->io.dma_steal;
    bus->io.dma_steal = 0;
    if (steal == 0) return false;
    if (g_in_device_tick) {
        const uint64_t before = g_runtime_cycles;
        g_runtime_cycles += steal;
        cycle_probe("dma_steal", steal, before, g_runtime_cycles);
        return false;
    }
    catch_up_pending(bus, ppu);
    const uint64_t turns = s_host_turns;
    uint32_t left = steal;
    while (left > 0) {
        const uint32_t piece = std::min(left, ppu->cycles_until_next_event());
        const uint64_t before = g_runtime_cycles;
        g_runtime_cycles += piece;
        g_runtime_device_cycles += piece;
        cycle_probe("dma_steal", piece, before, g_runtime_cycles);
        tick_devices(bus, ppu, piece);
        left -= piece;
        if (s_host_turns != turns) break;
    }
    bus->io.dma_steal += left;
    recompute_budget(bus, ppu);
    return left != 0;
}

// ---- host service --------------------------------------------------------

uint32_t s_host_service_calls = 0;
bool s_host_service_has_ref = false;
std::chrono::steady_clock::time_point s_host_service_ref;

void maybe_service_host() {
    if (++s_host_service_calls % kHostServiceEvery != 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (!s_host_service_has_ref) {
        s_host_service_has_ref = true;
        s_host_service_ref = now;
        return;
    }
    if (std::chrono::duration_cast<std::chrono::nanoseconds>(now - s_host_service_ref).count() < kHostServiceIntervalNs)
        return;
    g_host_service_hook();
    s_host_service_ref = now;
}

// ---- bus reads ------------------------------------------------------------

// Classifies a read: brings the devices up to date before I/O, and bumps
// the idle-loop disturbance epoch for everything that is not plain memory.
// Returns true when the address is one that the trace records.
inline bool before_read(uint32_t addr, uint32_t width) {
    const uint32_t top = addr >> 24;
    if (top == 0x04) {
        if (!g_runtime_shadow_tick && g_active_bus != nullptr && g_active_ppu != nullptr) {
            catch_up_pending(g_active_bus, g_active_ppu);
        }
        g_last_mmio_read_pc = g_cpu.R[15];
        g_last_mmio_read_addr = addr;
        g_last_mmio_read_width = width;
        ++g_idle_disturb_epoch;
        return false;
    }
    if (top == 0x02 || top == 0x03 || addr <= 0x3FFF) return false;
    if (top >= 0x08 && top <= 0x0D) {
        // The cartridge GPIO window (RTC, sensors) changes under the guest.
        if ((addr & 0x1FFFFFFu) - 0xC0u < 0x0Cu) ++g_idle_disturb_epoch;
        return false;
    }
    ++g_idle_disturb_epoch;
    return tarnwick::should_trace_unmapped_read(addr);
}

inline void sync_fetch_state(gba::GbaBus* bus) {
    bus->fetch_pc = g_cpu.R[15];
    bus->bios_readable = g_cpu.R[15] <= 0x3FFF;
    bus->fetch_thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0;
}

template <uint32_t Width>
inline uint32_t finish_read(uint32_t addr, uint32_t value, bool traced) {
    if (g_runtime_bus_read_override != nullptr) {
        uint32_t out = 0;
        if (g_runtime_bus_read_override(g_cpu.R[15], addr, Width, value, &out) != 0) {
            value = Width == 1 ? (out & 0xFFu) : Width == 2 ? (out & 0xFFFFu) : out;
        }
    }
    if (traced) tarnwick::trace_unmapped_read(addr, value, Width);
    return value;
}

// The bus access of one width; values are zero-extended or truncated.
template <uint32_t Width>
inline uint32_t read_width(gba::GbaBus* bus, uint32_t addr) {
    static_assert(Width == 1 || Width == 2 || Width == 4);
    if constexpr (Width == 1) {
        return bus->read8(addr);
    } else if constexpr (Width == 2) {
        return bus->read16(addr);
    } else {
        return bus->read32(addr);
    }
}

template <uint32_t Width>
inline void write_width(gba::GbaBus* bus, uint32_t addr, uint32_t value) {
    static_assert(Width == 1 || Width == 2 || Width == 4);
    if constexpr (Width == 1) {
        bus->write8(addr, static_cast<uint8_t>(value));
    } else if constexpr (Width == 2) {
        bus->write16(addr, static_cast<uint16_t>(value));
    } else {
        bus->write32(addr, value);
    }
}

// Body of the bus_read_u8/u16/u32 entry points.
template <uint32_t Width>
inline uint32_t guest_read(uint32_t addr) {
    const bool traced = before_read(addr, Width);
    uint32_t value = 0;
    if (gba::GbaBus* bus = g_active_bus) {
        sync_fetch_state(bus);
        value = read_width<Width>(bus, addr);
    }
    return finish_read<Width>(addr, value, traced);
}

// ---- bus writes ------------------------------------------------------------

template <typename WriteFn>
inline void io_write(WriteFn write) {
    gba::GbaBus* bus = g_active_bus;
    if (g_runtime_shadow_tick) {
        if (bus != nullptr) write(bus);
        ++g_idle_disturb_epoch;
        return;
    }
    if (bus != nullptr && g_active_ppu != nullptr) catch_up_pending(bus, g_active_ppu);
    if (bus != nullptr) write(bus);
    ++g_idle_disturb_epoch;
    // A write may start DMA (its stall is charged now) or change a timer or
    // the display (its next event joins the budget now).
    runtime_resync_horizon();
}

// Body of the bus_write_u8/u16/u32 entry points.
template <uint32_t Width>
inline void guest_write(uint32_t addr, uint32_t value) {
    if ((addr >> 24) == 0x04) {
        io_write([&](gba::GbaBus* bus) { write_width<Width>(bus, addr, value); });
        return;
    }
    if (gba::GbaBus* bus = g_active_bus) write_width<Width>(bus, addr, value);
    ++g_idle_disturb_epoch;
}

}  // namespace

namespace tarnwick {

void set_active_bus(gba::GbaBus* bus) {
    static bool s_sampler_considered = false;
    g_active_bus = bus;
    refresh_fast_paths();
    if (!s_sampler_considered) {
        s_sampler_considered = true;
        if (std::getenv("TARNWICK_SAMPLE") != nullptr) start_pc_sampler();
    }
}

void set_active_ppu(gba::GbaPpu* ppu) {
    g_active_ppu = ppu;
    refresh_fast_paths();
}

void refresh_runtime_fast_paths() { refresh_fast_paths(); }

gba::GbaBus* active_bus() { return g_active_bus; }

gba::GbaPpu* active_ppu() { return g_active_ppu; }

void sync_bios_access() {
    if (g_active_bus != nullptr) sync_fetch_state(g_active_bus);
}

bool should_trace_unmapped_read(uint32_t addr) { return addr >= 0x0E000000u; }

void trace_unmapped_read(uint32_t addr, uint32_t value, uint32_t width) {
    if (g_runtime_trace_enabled && addr >= 0x0E000000u) {
        runtime_trace_event(RUNTIME_TRACE_MEM_READ, g_cpu.R[15], addr, value, width);
    }
}

}  // namespace tarnwick

extern "C" {

void runtime_attention_refresh(void) {
    if (__builtin_expect(g_runtime_hook_verdicts.hook != g_runtime_force_interp_hook, 0)) runtime_hook_verdicts_follow();
    uint32_t ie_if;
    std::memcpy(&ie_if, g_runtime_io_regs + 0x200, sizeof ie_if);
    const uint32_t halted = *g_runtime_halted ? 1u : 0u;
    const uint64_t yield = (g_runtime_vblank_starts ^ g_runtime_yielded_vblank_start) | g_runtime_yield_gate |
                           g_runtime_break_pc | g_frame_present_quit | halted | g_runtime_insn_trace;
    const uint32_t tick = g_runtime_tick_gate | g_runtime_shadow_tick | *g_runtime_dma_steal | halted |
                          (ie_if & (ie_if >> 16) & 0xFFFFu);
    g_runtime_attention = (yield != 0 ? RUNTIME_ATTEND_YIELD : 0u) | (tick != 0 ? RUNTIME_ATTEND_TICK : 0u);
    g_runtime_tick_floor = tick != 0 ? INT64_MAX : 1;
    runtime_tick_limit_refresh();
    g_runtime_yield_key = yield != 0 ? 1u : 0u;
}

// The settling step of runtime_tick: events due, a DMA stall, the end of a
// halt, an interrupt to take.
static void settle() {
    gba::GbaBus* bus = g_active_bus;
    gba::GbaPpu* ppu = g_active_ppu;
    if (bus == nullptr || ppu == nullptr) return;
    if (g_event_budget < 1) {
        catch_up_pending(bus, ppu);
        recompute_budget(bus, ppu);
    }
    // The rest of a stall the host takes its turn in comes first when the
    // guest goes on: nothing else happens before it.
    if (bus->io.dma_steal != 0 && absorb_dma_steal(bus, ppu)) return;

    // The console leaves halt as soon as an enabled request is flagged
    // (IE AND IF), whatever IME and the CPU's I bit say; those two only
    // decide whether the interrupt is then taken.
    bool woke = false;
    if (bus->io.halted && (bus->io.ie() & bus->io.if_reg()) != 0) {
        woke = true;
        bus->io.halted = false;
        catch_up_pending(bus, ppu);
        const uint64_t wake_before = g_runtime_cycles;
        g_runtime_cycles += kHaltWakeCycles;
        g_runtime_device_cycles += kHaltWakeCycles;  // stepped through below
        cycle_probe("irq_wake", kHaltWakeCycles, wake_before, g_runtime_cycles);
        tick_devices(bus, ppu, kHaltWakeCycles);
        recompute_budget(bus, ppu);
    }
    if ((g_cpu.cpsr & CPSR_I_BIT) == 0 && bus->io.irq_pending()) {
        g_runtime_irq_from_halt = woke ? 1 : 0;
        runtime_irq(g_cpu.R[15]);
    }
}

// The clock, then settling when it can do something. True when more than
// the clock ran (settling, or the host's service hook).
static bool charge(uint32_t cycles) {
    if (g_runtime_shadow_tick) {
        g_runtime_shadow_cycles += cycles;
        return false;
    }
    gba::GbaBus* bus = g_active_bus;
    gba::GbaPpu* ppu = g_active_ppu;
    if (bus == nullptr || ppu == nullptr || cycles == 0) return false;

    const bool serviced = static_cast<bool>(g_host_service_hook);
    if (serviced) maybe_service_host();

    const uint64_t before = g_runtime_cycles;
    g_runtime_cycles += cycles;
    cycle_probe("tick", cycles, before, g_runtime_cycles);
    // Settling does something only for one of these; the common tick is the
    // clock alone.
    if (g_event_budget < 1 || bus->io.dma_steal != 0 || bus->io.halted ||
        ((g_cpu.cpsr & CPSR_I_BIT) == 0 && bus->io.irq_pending())) {
        settle();
        return true;
    }
    return serviced;
}

void runtime_tick(uint32_t cycles) {
    // The clock alone changes nothing the attention word sums up.
    if (charge(cycles)) runtime_attention_refresh();
}

void runtime_tick_settle(void) {
    settle();
    runtime_attention_refresh();
}

void runtime_mmio_catch_up(void) {
    if (g_runtime_shadow_tick || g_active_bus == nullptr || g_active_ppu == nullptr) return;
    catch_up_pending(g_active_bus, g_active_ppu);
}

void runtime_resync_horizon(void) {
    if (g_runtime_shadow_tick || g_active_bus == nullptr || g_active_ppu == nullptr) return;
    cycle_probe("resync", 0, g_runtime_cycles, g_runtime_cycles);
    absorb_dma_steal(g_active_bus, g_active_ppu);
    recompute_budget(g_active_bus, g_active_ppu);
}

uint32_t runtime_mem_cycles(uint32_t addr, uint32_t width, uint32_t sequential) {
    gba::GbaBus* bus = g_active_bus;
    return bus != nullptr ? bus->access_cycles(addr, width, sequential != 0) : 1u;
}

// Recompiled multiplies are charged by the same early-termination rule as
// interpreted ones.
uint32_t runtime_mul_cycles(uint32_t rs, uint32_t is_signed, uint32_t base) {
    return armv4t::mul_wait_cycles(rs, is_signed != 0, base);
}

uint32_t bus_read_u8(uint32_t addr) { return guest_read<1>(addr); }

uint32_t bus_read_u16(uint32_t addr) { return guest_read<2>(addr); }

uint32_t bus_read_u32(uint32_t addr) { return guest_read<4>(addr); }

void bus_write_u8(uint32_t addr, uint32_t value) { guest_write<1>(addr, value); }

void bus_write_u16(uint32_t addr, uint32_t value) { guest_write<2>(addr, value); }

void bus_write_u32(uint32_t addr, uint32_t value) { guest_write<4>(addr, value); }

}  // extern "C"
