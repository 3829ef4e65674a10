// When guest code hands control back to the host loop (quit, VBlank, halt,
// break pc, forced interpretation), the in-place presentation of windowed
// sessions, the hang watchdog, and the elision of idle polling loops.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "gba/bus.h"
#include "gba/ppu.h"
#include "runtime/env_flag.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"
#include "runtime/watchdog.h"

std::function<bool()> g_frame_present_hook;
std::function<void()> g_host_service_hook;
std::function<void()> g_frame_start_hook;
std::function<void()> g_vblank_input_hook;
std::function<bool()> g_frame_end_hook;

extern "C" {

uint8_t g_frame_present_quit = 0;
uint64_t g_runtime_yielded_vblank_start = 0;
uint32_t g_runtime_break_pc = 0;
uint32_t g_runtime_force_interp_step_active = 0;
uint32_t g_runtime_yield_gate = 1;

uint8_t g_idle_elision_on = 0;
RuntimeIdleHint g_runtime_idle_hint = {0, 0, nullptr};
uint64_t g_idle_confirmed_sites = 0;
uint64_t g_idle_skipped_iters = 0;
uint64_t g_idle_skipped_cycles = 0;
uint64_t g_vcount_spin_progress = 0;

}  // extern "C"

namespace {

constexpr uint32_t kDefaultPresentDepthLimit = 512;
constexpr uint32_t kVcountAddr = 0x04000006;
constexpr uint32_t kWatchdogCheckEvery = 1u << 20;

// ---- statics read once from the environment ------------------------------

int8_t s_yield_on_vblank = -1;  // -1 = not read yet
uint32_t s_present_depth_limit = 0;  // 0 = not read yet
int8_t s_vcount_spin_elision = -1;

struct Watchdog {
    int8_t enabled = -1;  // -1 = not read yet
    int64_t interval_s = 4;
    std::chrono::steady_clock::time_point last_life{};
    bool has_life = false;
    uint64_t last_vcount_progress = 0;
    uint64_t last_vblank_starts = 0;
    uint32_t calls = 0;
    bool tripped = false;
};
Watchdog s_watchdog;
uint64_t s_forced_unwinds = 0;

bool yield_on_vblank() {
    if (s_yield_on_vblank < 0) {
        s_yield_on_vblank = tarnwick::runtime_internal::env_flag_default_on(std::getenv("TARNWICK_YIELD_ON_VBLANK"));
    }
    return s_yield_on_vblank != 0;
}

bool vcount_spin_elision_on() {
    if (s_vcount_spin_elision < 0) {
        s_vcount_spin_elision =
            tarnwick::runtime_internal::env_flag_default_on(std::getenv("TARNWICK_VCOUNT_SPIN_ELISION"));
    }
    return s_vcount_spin_elision != 0;
}

void watchdog_read_env() {
    s_watchdog.enabled = tarnwick::env_switch_on("TARNWICK_HANG_WATCHDOG") ? 1 : 0;
    g_runtime_yield_gate = (g_runtime_yield_gate & ~1u) | (s_watchdog.enabled != 0 ? 1u : 0u);
    runtime_attention_refresh();
    const char* secs = std::getenv("TARNWICK_HANG_SECONDS");
    const long v = secs != nullptr ? std::strtol(secs, nullptr, 10) : 0;
    s_watchdog.interval_s = v > 0 ? v : 4;
}

void refresh_life() {
    s_watchdog.last_life = std::chrono::steady_clock::now();
    s_watchdog.has_life = true;
}

void watchdog_check(bool halted) {
    if (halted) {
        refresh_life();
        return;
    }
    if (g_vcount_spin_progress != s_watchdog.last_vcount_progress &&
        g_runtime_vblank_starts != s_watchdog.last_vblank_starts) {
        s_watchdog.last_vcount_progress = g_vcount_spin_progress;
        s_watchdog.last_vblank_starts = g_runtime_vblank_starts;
        refresh_life();
        return;
    }
    if (s_watchdog.tripped) return;
    if (++s_watchdog.calls % kWatchdogCheckEvery != 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (!s_watchdog.has_life) {
        // The first check starts the clock: nothing has been seen yet.
        s_watchdog.last_life = now;
        s_watchdog.has_life = true;
        return;
    }
    const auto idle_s = std::chrono::duration_cast<std::chrono::seconds>(now - s_watchdog.last_life).count();
    if (idle_s >= s_watchdog.interval_s) {
        s_watchdog.tripped = true;
        tarnwick::dump_hang_state();
    }
}

// ---- idle-loop elision --------------------------------------------------

struct IdleSite {
    uint32_t regs[16];  // r0-r14 and cpsr at the last pass
    uint64_t cycles;
    uint64_t epoch;
    uint64_t delta;
    int32_t count;
    uint8_t delta_known;
    uint8_t valid;
    // The register (15: cpsr) that a pass changed last, and its value at the
    // last pass; regs_stale: regs is older than the last pass.
    uint8_t hint;
    uint8_t regs_stale;
    uint32_t hint_value;
};

std::unordered_map<uint32_t, IdleSite>& idle_sites() {
    static auto* s_sites = new std::unordered_map<uint32_t, IdleSite>();
    return *s_sites;
}

// The site of the last back-edge: a loop that runs many passes asks for the
// same one every time (map elements never move).
uint32_t s_last_site_pc = 0;
IdleSite* s_last_site = nullptr;

IdleSite& idle_site(uint32_t loop_pc) {
    if (s_last_site != nullptr && s_last_site_pc == loop_pc) return *s_last_site;
    s_last_site = &idle_sites()[loop_pc];
    s_last_site_pc = loop_pc;
    return *s_last_site;
}

// Both run on every pass of a loop that might be idle, which is also every
// pass of a busy loop that writes no memory: plain word loops the compiler
// turns into a few vector operations, not library calls.
void capture_regs(uint32_t* out) {
    for (int i = 0; i < 15; ++i) out[i] = g_cpu.R[i];
    out[15] = g_cpu.cpsr;
}

bool regs_unchanged(const IdleSite& site) {
    uint32_t diff = site.regs[15] ^ g_cpu.cpsr;
    for (int i = 0; i < 15; ++i) diff |= site.regs[i] ^ g_cpu.R[i];
    return diff == 0;
}

inline uint32_t reg_or_cpsr(uint32_t n) { return n < 15 ? g_cpu.R[n] : g_cpu.cpsr; }

// The first register (15: cpsr) that differs from the site's record.
uint8_t first_changed_reg(const IdleSite& site) {
    for (uint8_t i = 0; i < 15; ++i)
        if (site.regs[i] != g_cpu.R[i]) return i;
    return 15;
}

// One back-edge of a loop that may be idle: counts the passes that leave
// the registers and the machine as they were, and once the pass length has
// been seen twice skips whole passes up to just before the next event.
// `regs_kept`: nothing can have changed the registers since the last pass.
[[gnu::always_inline]] inline void idle_pass(IdleSite& site, uint32_t loop_pc, bool regs_kept);

// The lines whose events the host loop sees itself: the one before VBlank
// and the frame's last.
constexpr uint32_t kLineBeforeVblank = 159;
constexpr uint32_t kLastLine = 227;

// Cycles from the devices' present position to the start of the next line
// the host loop sees.
uint64_t cycles_to_watched_line(const gba::GbaPpu& ppu) {
    const uint32_t target = ppu.line < kLineBeforeVblank ? kLineBeforeVblank : kLastLine;
    if (ppu.line >= target) return 0;
    const uint64_t into = uint64_t{ppu.dot} * gba::GbaPpu::kCyclesPerDot + ppu.dot_cycles;
    return uint64_t{target - ppu.line} * gba::GbaPpu::kCyclesPerLine - into;
}

// The longest pass that goes on spinning without the host loop; far shorter
// than a line, so that one pass never runs from a line that is not watched
// below past the end of the next one.
constexpr uint64_t kIdleSpinPassLimit = 64;

// Whether the instruction at pc is an unconditional branch to itself, read
// without a bus access from the memory it is fetched from.
bool self_branch_at(const gba::GbaBus& bus, uint32_t pc, bool thumb) {
    if (g_rom_read16_override != nullptr) return false;
    const uint8_t* at = nullptr;
    const uint32_t width = thumb ? 2u : 4u;
    switch (pc >> 24) {
        case 0x02: at = bus.ewram + (pc & (gba::kEwramSize - 1)); break;
        case 0x03: at = bus.iwram + (pc & (gba::kIwramSize - 1)); break;
        case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: {
            const uint32_t offset = pc & 0x01FFFFFFu;
            if (bus.rom == nullptr || uint64_t{offset} + width > bus.rom_size) return false;
            at = bus.rom + offset;
            break;
        }
        default: return false;
    }
    if (thumb) {
        uint16_t h;
        std::memcpy(&h, at, sizeof h);
        return h == 0xE7FEu;
    }
    uint32_t w;
    std::memcpy(&w, at, sizeof w);
    return w == 0xEAFFFFFEu;
}

// Whether the next pass of a branch to itself at loop_pc, and settling the
// event it may reach, leave nothing the host loop would act on before the
// pass after it: no interrupt can be flagged and taken (IME, IE and the I
// bit; a VBlank request alone waits for the VBlank, which is never reached
// here), no DMA can start or stall, no halt, the frame's VBlank and its start
// stay ahead (the lines before them are left to the host loop), and none of
// the yield test's inputs is set (a handler, the unwind gate, quit, a break
// pc, a forced-interpretation hook that claims the loop, the watchdog, BIOS
// code, an unanswered VBlank).
bool next_pass_unseen(const gba::GbaBus* bus, const gba::GbaPpu* ppu, uint32_t loop_pc) {
    if (bus == nullptr || ppu == nullptr || g_runtime_tick_gate != 0) return false;
    const gba::GbaIo& io = bus->io;
    if (io.halted || io.dma_steal != 0) return false;
    if (((io.regs[0xBB] | io.regs[0xC7] | io.regs[0xD3] | io.regs[0xDF]) & 0x80u) != 0) return false;
    const uint16_t ie = io.ie();
    const bool irq_closed = (g_cpu.cpsr & CPSR_I_BIT) != 0 || (io.regs[0x208] & 1u) == 0;
    if (!irq_closed && ((ie & ~1u) != 0 || (ie & io.if_reg()) != 0)) return false;
    if (ppu->line == kLineBeforeVblank || ppu->line == kLastLine) return false;
    if (g_irq_nest_depth != 0 || (g_runtime_yield_gate & 6u) != 0 || g_frame_present_quit != 0 ||
        g_runtime_break_pc != 0 || s_watchdog.enabled != 0 || loop_pc <= 0x3FFFu)
        return false;
    // A forced-interpretation hook is asked about the loop as the yield test
    // of a pass would ask it (passes skipped by the elision ask it no more
    // than these do).
    if (g_runtime_force_interp_hook != nullptr &&
        g_runtime_force_interp_hook(loop_pc, (g_cpu.cpsr & CPSR_T_BIT) != 0 ? 1u : 0u) != 0)
        return false;
    return g_runtime_vblank_starts == g_runtime_yielded_vblank_start || !yield_on_vblank();
}

// ---- exit reports ---------------------------------------------------------

void report_idle_elision() {
    if (!g_idle_elision_on || g_idle_skipped_cycles == 0) return;
    std::fprintf(stderr, "[idle] elided %llu loop iterations (%llu cycles) over %llu skip ops across %zu site(s)\n",
                 static_cast<unsigned long long>(g_idle_skipped_iters),
                 static_cast<unsigned long long>(g_idle_skipped_cycles),
                 static_cast<unsigned long long>(g_idle_confirmed_sites), idle_sites().size());
}

void report_phase_profile() {
    if (!g_phase_prof) return;
    const double avg =
        g_prof_scanline_count != 0 ? double(g_prof_scanline_ns) / double(g_prof_scanline_count) : 0.0;
    std::fprintf(stderr, "[phase] render_scanline: %llu ns over %llu calls (avg %.1f ns/call)\n",
                 static_cast<unsigned long long>(g_prof_scanline_ns),
                 static_cast<unsigned long long>(g_prof_scanline_count), avg);
}

// Process start: the switches that are read before the first instruction,
// and the exit reports.
struct StartUp {
    StartUp() {
        g_idle_elision_on = tarnwick::runtime_internal::env_flag_default_on(std::getenv("TARNWICK_IDLE_ELISION"));
        const char* prof = std::getenv("TARNWICK_PHASE_PROF");
        g_phase_prof = prof != nullptr && std::strcmp(prof, "0") != 0;
        (void)idle_sites();
        std::atexit(report_idle_elision);
        std::atexit(report_phase_profile);
    }
};
StartUp s_start_up;

}  // namespace

namespace tarnwick::runtime_internal {

bool env_flag_default_on(const char* value) { return value == nullptr || std::strcmp(value, "0") != 0; }

uint32_t parse_number_auto_base(const char* value, bool* ok) {
    if (value == nullptr || value[0] == '\0') {
        if (ok) *ok = false;
        return 0;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(value, &end, 0);
    const bool good = end != value && errno == 0;
    if (ok) *ok = good;
    return good ? static_cast<uint32_t>(v) : 0;
}

uint32_t parse_present_in_place_depth(const char* value) {
    if (value == nullptr || value[0] == '\0') return kDefaultPresentDepthLimit;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(value, &end, 0);
    if (end == value || errno != 0 || v < 1 || v > 1023) return kDefaultPresentDepthLimit;
    return static_cast<uint32_t>(v);
}

void idle_sites_clear() {
    g_runtime_idle_hint.loop_pc = 0;
    idle_sites().clear();
    s_last_site = nullptr;
}

size_t idle_site_count() { return idle_sites().size(); }

void yield_state_reset_for_tests() {
    s_yield_on_vblank = -1;
    s_present_depth_limit = 0;
    s_vcount_spin_elision = -1;
    s_watchdog = Watchdog{};
    g_runtime_yield_gate = 1;
    s_forced_unwinds = 0;
    nesting_reset();
    runtime_attention_refresh();
}

}  // namespace tarnwick::runtime_internal

uint32_t present_in_place_call_depth_limit() {
    if (s_present_depth_limit == 0) {
        s_present_depth_limit =
            tarnwick::runtime_internal::parse_present_in_place_depth(std::getenv("TARNWICK_PRESENT_IN_PLACE_CALL_DEPTH"));
    }
    return s_present_depth_limit;
}

void runtime_set_frame_present_hook(std::function<bool()> hook) {
    g_frame_present_hook = std::move(hook);
    g_frame_present_quit = 0;
}

void runtime_set_host_service_hook(std::function<void()> hook) {
    g_host_service_hook = std::move(hook);
    tarnwick::refresh_runtime_fast_paths();
}

void runtime_set_frame_start_hook(std::function<void()> hook) { g_frame_start_hook = std::move(hook); }

void runtime_set_vblank_input_hook(std::function<void()> hook) { g_vblank_input_hook = std::move(hook); }

void runtime_set_frame_end_hook(std::function<bool()> hook) {
    g_frame_end_hook = std::move(hook);
    tarnwick::runtime_internal::host_turn_done();
}

void runtime_host_turn_done() { tarnwick::runtime_internal::host_turn_done(); }

bool runtime_host_turn_requested() { return tarnwick::runtime_internal::host_turn_outstanding(); }

extern "C" {

bool runtime_should_yield(void) {
    if (__builtin_expect((g_runtime_yield_gate & 6u) != 0, 0)) {
        if (runtime_take_pending_unwind() != 0) return true;
        // An interrupt refused while unwinding is taken here, before the
        // instruction at R[15], where the console would have taken it.
        if (runtime_take_deferred_irq() != 0 && runtime_take_pending_unwind() != 0) return true;
        if (tarnwick::runtime_internal::take_host_return()) return true;
    }
    gba::GbaBus* bus = tarnwick::g_active_bus;
    const uint32_t pc = g_cpu.R[15];
    const bool thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0;

    // Protected BIOS reads return the last word the BIOS itself prefetched.
    if (bus != nullptr && pc <= 0x3FFF) bus->bios_latch = bus->prefetch_word(pc, thumb);

    if (!g_runtime_force_interp_step_active && g_runtime_force_interp_hook != nullptr &&
        g_runtime_force_interp_hook(pc & ~1u, thumb ? 1u : 0u) != 0) {
        return true;
    }
    if (g_frame_present_quit && g_irq_nest_depth == 0) return true;
    if (g_irq_nest_depth != 0 && runtime_handler_must_leave() != 0) return true;

    const bool halted = bus != nullptr && bus->io.halted;

    if (g_runtime_vblank_starts != g_runtime_yielded_vblank_start && g_irq_nest_depth == 0 && yield_on_vblank()) {
        const uint32_t mode = g_cpu.cpsr & CPSR_MODE_MASK;
        if (mode == ARM_MODE_USR || mode == ARM_MODE_SYS) {
            g_runtime_yielded_vblank_start = g_runtime_vblank_starts;
            if (!g_frame_present_hook) {
                runtime_attention_refresh();
                return true;
            }
            const bool quit = g_frame_present_hook();
            if (quit) g_frame_present_quit = 1;
            // The host ran: whatever it changed, translated code must see.
            runtime_attention_refresh();
            if (quit) return true;
            const uint32_t depth = runtime_call_stack_depth();
            const uint32_t limit = present_in_place_call_depth_limit();
            if (depth < limit) return false;
            ++s_forced_unwinds;
            if ((s_forced_unwinds & (s_forced_unwinds - 1)) == 0) {
                std::fprintf(stderr, "runtime: present-in-place call-depth unwind depth=%u limit=%u count=%llu pc=0x%08X\n",
                             depth, limit, static_cast<unsigned long long>(s_forced_unwinds), g_cpu.R[15]);
            }
            return true;
        }
    }

    if (__builtin_expect(s_watchdog.enabled != 0, 0)) {
        if (s_watchdog.enabled < 0) watchdog_read_env();
        if (s_watchdog.enabled > 0) watchdog_check(halted);
    }

    return halted || (g_runtime_break_pc != 0 && g_cpu.R[15] == g_runtime_break_pc);
}

void runtime_idle_backedge(uint32_t loop_pc) {
    g_runtime_idle_hint.loop_pc = 0;
    if (!g_idle_elision_on || g_runtime_shadow_tick) return;
    const uint64_t skips = g_idle_confirmed_sites;
    IdleSite& site = idle_site(loop_pc);
    idle_pass(site, loop_pc, false);
    if (g_idle_confirmed_sites == skips) return;
    // The pass was skipped up to the next event. A branch to itself does
    // nothing but the clock between passes, so while settling events cannot
    // reach it the passes go on from here, each one its tick and this count,
    // instead of one trip through the host loop per event.
    const uint32_t cpsr = g_cpu.cpsr;
    gba::GbaBus* bus = tarnwick::g_active_bus;
    if (bus == nullptr || g_cpu.R[15] != loop_pc || site.delta > kIdleSpinPassLimit ||
        !self_branch_at(*bus, loop_pc, (cpsr & CPSR_T_BIT) != 0))
        return;
    const uint32_t pass = static_cast<uint32_t>(site.delta);
    const gba::GbaPpu* ppu = tarnwick::g_active_ppu;
    while (next_pass_unseen(bus, ppu, loop_pc)) {
        // Nothing the events up to the next watched line do can reach the
        // loop, so all the whole passes that end before that line go in one
        // tick: the devices still step through every event in order, at the
        // cycle it falls on.
        const uint64_t ahead = cycles_to_watched_line(*ppu);
        uint64_t passes = 1;
        if (ahead > g_pending_cycles + pass) passes = (ahead - g_pending_cycles - 1) / pass;
        const uint32_t cycles = static_cast<uint32_t>(passes * pass);
        const uint64_t before = g_runtime_cycles;
        const uint64_t irqs = g_runtime_irq_entries;
        runtime_tick(cycles);
        if (g_runtime_cycles != before + cycles || g_runtime_irq_entries != irqs || g_cpu.R[15] != loop_pc ||
            g_cpu.cpsr != cpsr)
            return;
        if (passes > 1) {
            g_idle_skipped_cycles += cycles - pass;
            g_idle_skipped_iters += passes - 1;
        }
        idle_pass(site, loop_pc, true);
    }
}

}  // extern "C"

namespace {

inline void idle_pass(IdleSite& site, uint32_t loop_pc, bool regs_kept) {
    const uint64_t now = g_runtime_cycles;
    const uint64_t epoch = g_idle_disturb_epoch;

    // A busy loop changes a register at every pass, most often the same one:
    // when the one it changed last differs again, the pass is not idle, as
    // the whole comparison would find, and the registers need no record,
    // since the next pass compares against this one only by that register.
    if (!regs_kept && site.valid && reg_or_cpsr(site.hint) != site.hint_value) {
        site.hint_value = reg_or_cpsr(site.hint);
        site.regs_stale = 1;
        site.delta_known = 0;
        site.count = 0;
        site.cycles = now;
        site.epoch = epoch;
        // Until the register stays as it was, every pass ends here, and
        // only the value changes: the record above stands apart from it
        // (a stale record is never compared, and its time never read).
        g_runtime_idle_hint = {loop_pc, site.hint, &site.hint_value};
        return;
    }

    const bool vcount_poll = vcount_spin_elision_on() && g_last_mmio_read_pc == loop_pc &&
                             g_last_mmio_read_width != 0 && g_last_mmio_read_addr <= kVcountAddr &&
                             g_last_mmio_read_addr + g_last_mmio_read_width > kVcountAddr;

    bool unchanged = false;
    uint64_t delta = 0;
    if (site.valid) {
        delta = now - site.cycles;
        const bool regs_same = regs_kept || (!site.regs_stale && regs_unchanged(site));
        if (!regs_same && !site.regs_stale) site.hint = first_changed_reg(site);
        unchanged = regs_same && delta != 0 &&
                    (epoch == site.epoch || (vcount_poll && epoch == site.epoch + 1));
    }

    if (!unchanged) {
        site.delta_known = 0;
        site.count = 0;
    } else if (!site.delta_known || delta != site.delta) {
        site.delta = delta;
        site.delta_known = 1;
        site.count = 0;
    } else {
        // Counted in 32 bits like the loop counter it models; a wrapped,
        // non-positive count skips nothing.
        site.count = static_cast<int32_t>(static_cast<uint32_t>(site.count) + 1u);
        const int64_t budget = g_event_budget;
        if (site.count > 0 && budget > 0 && static_cast<uint64_t>(budget) > delta) {
            const uint64_t passes = static_cast<uint64_t>(budget - 1) / delta;
            const uint64_t skipped = passes * delta;
            if (passes > 0) {
                g_runtime_cycles += skipped;
                g_idle_skipped_cycles += skipped;
                g_idle_skipped_iters += passes;
                ++g_idle_confirmed_sites;
                if (vcount_poll) ++g_vcount_spin_progress;
            }
        }
    }

    if (!regs_kept) {
        capture_regs(site.regs);
        site.regs_stale = 0;
        site.hint_value = reg_or_cpsr(site.hint);
    }
    site.cycles = g_runtime_cycles;
    site.epoch = g_idle_disturb_epoch;
    site.valid = 1;
}

}  // namespace
