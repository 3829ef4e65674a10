// The dispatch-miss path and the interpreter bridge. Guest code with no
// recompiled fragment runs here, one instruction at a time on the reference
// interpreter's semantics, until control comes back to a pc that native code
// is waiting for. The bridge runs those semantics directly on g_cpu's
// registers and banks, and writes the status word back after every
// instruction, so the runtime services called in between (tick and
// interrupt delivery, SWI, hooks) always see the current guest state; the
// unpacked status word is read back only after runtime code that may have
// changed it has run. Stretches of instructions that reach no runtime code
// and leave nothing for the checks between instructions to find run in a
// tighter loop of their own (run_quiet_steps).

// The bridge charges cycles, asks about yielding and reads work RAM through
// the same inline fast paths as compiled-in fragments.
#define QM_CONTRACT_FAST_PATHS 1

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "armv4t/interpreter.h"
#include "armv4t/interpreter_core.h"
#include "armv4t/op_groups.h"
#include "gba/bus.h"
#include "runtime/env_flag.h"
#include "runtime/overlay_runtime_arm.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"
#include "selfheal/decode_cache.h"
#include "selfheal/mod_hooks.h"
#include "selfheal/self_heal.h"

namespace tarnwick {

std::map<uint32_t, MissRec> g_misses;
uint64_t g_misses_epoch = 0;
uint64_t g_interp_insns = 0;
uint64_t g_interp_quiet_insns = 0;
bool g_miss_notice_logged = false;

namespace {

// The conversions proper, inlined into the bridge's per-instruction loop.
inline void load_state(armv4t::CPUState& s) {
    std::memcpy(s.r, g_cpu.R, sizeof s.r);
    std::memcpy(s.r13_bank, g_cpu.r13_bank, sizeof s.r13_bank);
    std::memcpy(s.r14_bank, g_cpu.r14_bank, sizeof s.r14_bank);
    std::memcpy(s.spsr_bank, g_cpu.spsr_bank, sizeof s.spsr_bank);
    std::memcpy(s.r8_r12_usr, g_cpu.r8_r12_usr, sizeof s.r8_r12_usr);
    std::memcpy(s.r8_r12_fiq, g_cpu.r8_r12_fiq, sizeof s.r8_r12_fiq);
    armv4t::cpsr_unpack(s.cpsr, g_cpu.cpsr);
    s.thumb = (g_cpu.cpsr >> 5) & 1u;
}

inline void store_state(const armv4t::CPUState& s) {
    std::memcpy(g_cpu.R, s.r, sizeof s.r);
    std::memcpy(g_cpu.r13_bank, s.r13_bank, sizeof s.r13_bank);
    std::memcpy(g_cpu.r14_bank, s.r14_bank, sizeof s.r14_bank);
    std::memcpy(g_cpu.spsr_bank, s.spsr_bank, sizeof s.spsr_bank);
    std::memcpy(g_cpu.r8_r12_usr, s.r8_r12_usr, sizeof s.r8_r12_usr);
    std::memcpy(g_cpu.r8_r12_fiq, s.r8_r12_fiq, sizeof s.r8_r12_fiq);
    g_cpu.cpsr = armv4t::cpsr_pack(s.cpsr);
}

}  // namespace

void load_arm_cpu_into_interp(armv4t::CPUState& s) {
    load_state(s);
}

void store_interp_into_arm_cpu(const armv4t::CPUState& s) {
    store_state(s);
}

}  // namespace tarnwick

namespace {

using tarnwick::g_interp_insns;
using tarnwick::g_interp_quiet_insns;
using tarnwick::g_misses;

constexpr uint64_t kDefaultBridgeCap = 200000000ull;
constexpr uint32_t kFatalDumpDepth = 96;
constexpr uint32_t kMissDumpDepth = 512;
constexpr uint32_t kBiosEnd = 0x3FFF;
// N Z C V, I F T and the mode: the bits of the status word the interpreter keeps.
constexpr uint32_t kStatusFields = 0xF00000FFu;

// Reaches guest memory through the runtime's bus entry points, which bring
// the devices up to date before an I/O access and resynchronise the event
// horizon after an I/O write, exactly as generated code does; access time
// comes from the machine's bus. Both the bridge and the forced single step
// use it, so interpreted code sees the same timers and DMA as native code.
class ForceInterpBus final : public armv4t::Bus {
public:
    explicit ForceInterpBus(gba::GbaBus* bus) : bus_(bus) {}
    ~ForceInterpBus() override {}
    uint8_t read8(uint32_t addr) override { return static_cast<uint8_t>(read<1>(addr)); }
    uint16_t read16(uint32_t addr) override { return static_cast<uint16_t>(read<2>(addr)); }
    uint32_t read32(uint32_t addr) override { return read<4>(addr); }
    void write8(uint32_t addr, uint8_t value) override { write<1>(addr, value); }
    void write16(uint32_t addr, uint16_t value) override { write<2>(addr, value); }
    void write32(uint32_t addr, uint32_t value) override { write<4>(addr, value); }
    // The bus is the active one, whose wait states the runtime's table holds.
    uint32_t access_cycles(uint32_t addr, uint32_t width, bool sequential) override {
        return runtime_mem_cycles(addr, width, sequential ? 1u : 0u);
    }

    // Whether an access since the last call may have run runtime code that
    // changes the interrupt line, a DMA stall, the halt state or what the
    // yield test reads: an I/O read (the devices are brought up to date), a
    // read hook or observer, and every write that work RAM's fast path
    // did not take.
    bool take_reached_runtime() {
        const bool r = reached_;
        reached_ = false;
        return r;
    }

private:
    template <uint32_t W>
    uint32_t read(uint32_t addr) {
        uint32_t v;
        if (runtime_ram_read_inline(addr, W, &v)) return v;
        if ((addr >> 24) == 0x04u || g_runtime_bus_read_override != nullptr || bus_->observer != nullptr) {
            reached_ = true;
        }
        if constexpr (W == 1) return (bus_read_u8)(addr);
        if constexpr (W == 2) return (bus_read_u16)(addr);
        return (bus_read_u32)(addr);
    }
    template <uint32_t W>
    void write(uint32_t addr, uint32_t value) {
        if (runtime_ram_write_inline(addr, W, value)) return;
        reached_ = true;
        if constexpr (W == 1) (bus_write_u8)(addr, value);
        if constexpr (W == 2) (bus_write_u16)(addr, value);
        if constexpr (W == 4) (bus_write_u32)(addr, value);
    }

    gba::GbaBus* bus_;
    bool reached_ = false;
};

// The record of a missed pc. Loops that keep missing at a few pcs (a call
// and its return, say) find them again in a small direct-mapped table
// without a map look-up; a remembered node lives until the records are
// cleared, which moves the epoch on.
struct KnownMiss {
    uint32_t pc = 0;
    uint64_t epoch = 0;
    tarnwick::MissRec* rec = nullptr;
};
KnownMiss g_known_misses[256];

[[gnu::noinline]] tarnwick::MissRec& learn_miss_record(KnownMiss& k, uint32_t pc) {
    k.rec = &g_misses[pc];
    k.pc = pc;
    k.epoch = tarnwick::g_misses_epoch;
    return *k.rec;
}

inline tarnwick::MissRec& miss_record(uint32_t pc) {
    KnownMiss& k = g_known_misses[(pc >> 1) & 255u];
    if (k.rec == nullptr || k.pc != pc || k.epoch != tarnwick::g_misses_epoch) return learn_miss_record(k, pc);
    return *k.rec;
}

// Number with the base given by its prefix; false when nothing parses.
bool parse_auto_base(const char* v, uint32_t* out) {
    if (v == nullptr || v[0] == '\0') return false;
    char* end = nullptr;
    unsigned long n = std::strtoul(v, &end, 0);
    if (end == v) return false;
    *out = static_cast<uint32_t>(n);
    return true;
}

bool strict_static() {
    static const bool on = tarnwick::env_switch_on("TARNWICK_STRICT_STATIC");
    return on;
}

bool selfheal_verbose() {
    static const bool on = tarnwick::env_switch_on("TARNWICK_SELFHEAL_VERBOSE");
    return on;
}

struct MissTraceSetting {
    bool every_pc = false;
    bool one_pc = false;
    uint32_t pc = 0;
    uint32_t depth = kMissDumpDepth;
};

const MissTraceSetting& miss_trace_setting() {
    static const MissTraceSetting setting = [] {
        MissTraceSetting s;
        const char* v = std::getenv("TARNWICK_TRACE_ON_DISPATCH_MISS");
        if (v != nullptr && std::strcmp(v, "1") == 0) {
            s.every_pc = true;
        } else if (parse_auto_base(v, &s.pc)) {
            s.one_pc = true;
        }
        uint32_t depth = 0;
        if (parse_auto_base(std::getenv("TARNWICK_TRACE_DUMP_DEPTH"), &depth) && depth != 0) s.depth = depth;
        return s;
    }();
    return setting;
}

[[noreturn]] void fatal_dump() {
    std::fflush(stdout);
    std::fflush(stderr);
    runtime_trace_dump_recent(kFatalDumpDepth);
    runtime_fatal_stop();
}

const char* mode_text(bool thumb) {
    return thumb ? "thumb" : "arm";
}

// Writes a RAM image at the first miss in that RAM; a failed open leaves the
// flag clear so a later miss tries again.
void capture_ram(bool& captured, const char* env_name, const uint8_t* data, size_t size, uint32_t pc,
                 const char* what) {
    const char* path = std::getenv(env_name);
    if (captured || path == nullptr || path[0] == '\0') return;
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    captured = true;
    std::fprintf(stderr, "runtime_arm: captured live %s at RAM dispatch miss pc=0x%08X path=\"%s\"\n", what,
                 pc, path);
}

// The console's instruction fetch ignores the low address bits of the pc: a
// word in ARM state, a halfword in Thumb state. A BX to an address with bit 1
// set but bit 0 clear leaves ARM code running from the word below.
// Only ever used on the guest thread.
tarnwick::DecodeCache g_decode_cache;

void forget_decoded_code(gba::GbaBus& bus, uint32_t block) {
    g_decode_cache.forget(bus, block);
}

// The bus reports writes over decoded code from the first bus write on.
[[maybe_unused]] const bool g_code_writes_reported = [] {
    gba::g_decoded_code_written = forget_decoded_code;
    return true;
}();

// Whether a translated fragment starts at pc. The dispatch tables are fixed
// for the life of the program, so each answer is kept in a small
// direct-mapped table.
bool has_static_entry(uint32_t pc, uint32_t thumb) {
    // pc (even) | Thumb bit in the low word; bit 32 set once known, bit 33
    // the answer.
    static uint64_t answers[1024];
    const uint64_t key = (uint64_t{1} << 32) | pc | (thumb & 1u);
    uint64_t& a = answers[(pc >> 1) & 1023u];
    if ((a & 0x1FFFFFFFFull) != key) {
        a = key | (runtime_has_static_entry(pc, thumb) != 0 ? uint64_t{1} << 33 : 0);
    }
    return (a >> 33) != 0;
}

// The bridge's CPU state: r0-r15 and the banks are g_cpu's own, so the
// interpreted instruction writes them in place; only the status word is
// kept unpacked here, in the form the instruction semantics test and set.
struct GuestCpu {
    static constexpr uint32_t* r = g_cpu.R;
    static constexpr uint32_t* r13_bank = g_cpu.r13_bank;
    static constexpr uint32_t* r14_bank = g_cpu.r14_bank;
    static constexpr uint32_t* spsr_bank = g_cpu.spsr_bank;
    static constexpr uint32_t* r8_r12_usr = g_cpu.r8_r12_usr;
    static constexpr uint32_t* r8_r12_fiq = g_cpu.r8_r12_fiq;
    armv4t::core::FlagBytes cpsr{};
    uint8_t thumb = 0;
    // The plain forms leave r15 to the bridge loop, which knows the next pc.
    static constexpr bool kCallerKeepsPc = true;
    // After a plain form has set N Z C V (nothing else): they go straight
    // into g_cpu's packed word.
    void flags_written() const {
        g_cpu.cpsr = (g_cpu.cpsr & 0x0FFFFFFFu) | (uint32_t{cpsr.n} << 31) | (uint32_t{cpsr.z} << 30) |
                     (uint32_t{cpsr.c} << 29) | (uint32_t{cpsr.v} << 28);
    }
};

// Whether an instruction may have changed the status word: only flag-setting
// instructions, MSR, BX (the T bit) and exception returns write it, so
// g_cpu's packed word stays exact without repacking after every instruction.
inline bool may_write_status(const tarnwick::DecodeCache::Slot& e, armv4t::StepResult r) {
    return e.writes_status || r == armv4t::StepResult::ExceptionReturn;
}

// Takes back the status word runtime code left in g_cpu, and writes it back
// at once in the interpreter's form, as every instruction's write-back
// would, so hooks and the next instruction see the same word.
inline void reload_status(GuestCpu& st) {
    armv4t::core::cpsr_unpack(st.cpsr, g_cpu.cpsr);
    st.thumb = st.cpsr.t;
    g_cpu.cpsr = armv4t::core::cpsr_pack(st.cpsr);
}

// runtime_tick's fast path; true when anything beyond the clock ran (the
// full entry point, or the settling that may deliver an interrupt), after
// which g_cpu may hold a different state.
// The tick context names the bridge in the cycle probe's lines; the probe
// closes the gate, so only the full entry point can print one.
[[gnu::always_inline]] inline bool bridge_tick(uint32_t cycles) {
    if ((g_runtime_tick_gate | g_runtime_shadow_tick) != 0) {
        g_tick_ctx = "bridge";
        runtime_tick(cycles);
        g_tick_ctx = "gen";
        return true;
    }
    const uint64_t irqs = g_runtime_irq_entries;
    runtime_tick_reading_inputs(cycles);
    return g_runtime_irq_entries != irqs;
}

// The tick while the last full one found no DMA stall, no halt and no
// interrupt line and nothing since can have changed them (see the bridge
// loop): what runtime_tick_reading_inputs does then, the clock and settling once the
// budget is spent. True when settling ran.
inline bool bridge_tick_quiet(uint32_t cycles, GuestCpu& st) {
    g_runtime_cycles += cycles;
    if (QM_CONTRACT_RARE(g_runtime_cycles >= g_runtime_event_deadline)) {
        const uint64_t irqs = g_runtime_irq_entries;
        runtime_tick_settle();
        if (g_runtime_irq_entries != irqs) reload_status(st);
        return true;
    }
    return false;
}

// Whether the next tick may be a quiet one: the inline tick would take its
// full path or settle for nothing but a spent budget.
inline bool bridge_tick_is_quiet() {
    const uint8_t* io = g_runtime_io_regs;
    const uint32_t pending = (uint32_t{io[0x200]} | (uint32_t{io[0x201]} << 8)) &
                             (uint32_t{io[0x202]} | (uint32_t{io[0x203]} << 8));
    const uint32_t irq_line = static_cast<uint32_t>(pending != 0) & io[0x208] & ~(g_cpu.cpsr >> 7);
    return ((g_runtime_tick_gate | g_runtime_shadow_tick) | *g_runtime_dma_steal |
            static_cast<uint32_t>(*g_runtime_halted) | (irq_line & 1u)) == 0;
}

// Whether an interpreted exception return ends the interrupt handler it ran
// in. The test forms with destination r15 copy the SPSR into the CPSR and go
// on with the next instruction; when that SPSR holds IRQ mode the handler has
// only rewritten its status and is still running. Every other exception
// return reloads the pc, and any one that actually leaves IRQ mode ends it.
bool ends_irq_handler(armv4t::StepResult r, const armv4t::Instr& in, uint32_t old_mode, uint32_t new_mode) {
    if (r != armv4t::StepResult::ExceptionReturn || old_mode != ARM_MODE_IRQ) return false;
    return new_mode != ARM_MODE_IRQ || !armv4t::is_test_op(in.op);
}

// Hands one interpreted instruction's outcome back to the runtime: the state
// returns to g_cpu, then a SWI enters the runtime's handler with r15 past the
// instruction, and anything else charges its cycles under tick_ctx. mode is
// the CPU mode the instruction ran in.
void finish_interpreted_step(const armv4t::CPUState& st, armv4t::StepResult r, const armv4t::Instr& in,
                             uint32_t ipc, bool ithumb, uint32_t mode, uint32_t cycles, const char* tick_ctx) {
    tarnwick::store_state(st);
    if (r == armv4t::StepResult::Swi) {
        g_cpu.R[15] = ipc + (ithumb ? 2u : 4u);
        runtime_swi(in.aux_imm);
    } else {
        if (ends_irq_handler(r, in, mode, st.cpsr.mode)) runtime_note_interpreted_exception_return(mode);
        g_tick_ctx = tick_ctx;
        // The tick that reads its inputs, as the bridge's does: the
        // interpreter's bus accesses leave the attention word as it was, so
        // an interrupt flagged by this instruction's I/O access (a DMA
        // completing, IE or IME written) must not wait for the next event.
        runtime_tick_reading_inputs(cycles);
        g_tick_ctx = "gen";
    }
}

int bridge_interpret(uint32_t pc, uint32_t thumb, uint32_t stop_lr, uint64_t max_insns,
                     tarnwick::MissRec* entry_rec);

}  // namespace

extern "C" {

int runtime_dispatch_miss(uint32_t target) {
    static bool miss_ewram_captured = false;
    static bool miss_iwram_captured = false;
    bool thumb = ((g_cpu.cpsr >> 5) & 1u) != 0;
    uint32_t pc = target & ~1u;

    gba::GbaBus* bus = tarnwick::active_bus();
    if (pc - 0x02000000u < 0x02000000u && bus != nullptr) {
        if (!miss_ewram_captured && pc >= 0x02000000u && pc <= 0x0203FFFFu) {
            capture_ram(miss_ewram_captured, "TARNWICK_MISS_EWRAM_DUMP", bus->ewram, sizeof bus->ewram, pc,
                        "EWRAM");
        } else if (!miss_iwram_captured && pc >= 0x03000000u && pc <= 0x03007FFFu) {
            capture_ram(miss_iwram_captured, "TARNWICK_MISS_IWRAM_DUMP", bus->iwram, sizeof bus->iwram, pc,
                        "IWRAM");
        }
    }

    if (strict_static()) {
        std::fprintf(
            stderr,
            "runtime_arm: STRICT_STATIC dispatch miss for pc=0x%08X (%s) \xE2\x80\x94 interpreter and "
            "overlay "
            "fallback are disabled. Add reviewed static discovery/code-copy metadata and regenerate.\n",
            pc, mode_text(thumb));
        fatal_dump();
    }

    tarnwick::MissRec& rec = miss_record(pc);
    rec.thumb = thumb;
    bool first = rec.bridged == 0;
    rec.bridged += 1;

    if (first) {
        char near[96] = "";
        int32_t offset = 0;
        if (const char* name = gba_symbol_lookup(pc, &offset)) {
            std::snprintf(near, sizeof near, " <near %s+0x%X>", name, static_cast<uint32_t>(offset));
        }
        if (selfheal_verbose()) {
            std::fprintf(
                stderr,
                "runtime_arm: SELF-HEAL dispatch miss for pc=0x%08X%s (%s) - no generated function; bridging "
                "through the interpreter and recording for a TOML proposal (Stage-1 self-healing; NOT fully "
                "static). %s\n",
                pc, near, mode_text(thumb),
                pc <= kBiosEnd ? "Re-run `tarnwick_compile --bios bios/gba_bios.bin --config "
                                 "bios/gba_bios.toml` after merging the proposal."
                               : "Merge the proposal into game.toml and regenerate.");
        } else if (!tarnwick::g_miss_notice_logged) {
            tarnwick::g_miss_notice_logged = true;
            std::fputs(tarnwick::self_heal_first_miss_notice().c_str(), stderr);
        }
        const MissTraceSetting& trace = miss_trace_setting();
        if (trace.every_pc || (trace.one_pc && trace.pc == pc)) {
            std::fprintf(stderr, "runtime_trace: dispatch-miss trace for pc=0x%08X\n", pc);
            runtime_trace_dump_recent(trace.depth);
        }
    }

    if (tarnwick::overlay_request_compile(pc, thumb)) {
        int r = overlay_try_dispatch(pc, thumb ? 1 : 0);
        if (r != 0) return r;
    }
    return bridge_interpret(pc, thumb ? 1u : 0u, 0, 0, &rec);
}

int runtime_bridge_interpret(uint32_t pc, uint32_t thumb, uint32_t stop_lr, uint64_t max_insns) {
    return bridge_interpret(pc, thumb, stop_lr, max_insns, nullptr);
}

}  // extern "C"

namespace {

// The bridge's share of the nesting guard: an activation is a nested native
// frame like any other, counted while it runs.
struct BridgeActivation {
    bool entered = runtime_activation_enter() != 0;
    ~BridgeActivation() {
        if (entered) runtime_activation_leave();
    }
};

// Where the bridge loop stands when a run of quiet steps starts (the pc,
// the clock and the instructions run so far) and what the run needs of its
// activation.
struct BridgeRun {
    uint32_t at = 0;
    uint64_t clock = 0;
    uint64_t executed = 0;
    uint64_t cap = 0;
    uint32_t stop = 0;
    uint32_t entry = 0;
    bool irq_top = false;
    bool stops_at_fragments = false;
    // For claimed code, the forced-interpretation hook: each step's next pc
    // must be claimed too.
    int (*claim)(uint32_t pc, uint32_t thumb) = nullptr;
    // For code the hook leaves alone, while one is installed: its kept
    // answers (g_runtime_hook_verdicts), which must show each step's next pc
    // left alone too.
    const uint32_t* left_alone = nullptr;
    // Set by the run: the instruction where it stopped, when it fetched that
    // one and left it to the loop, which then runs it without fetching it
    // again; null when it fetched none there. A fetch is a bus access of its
    // own: where no memory answers it is an unmapped access, and from the
    // EEPROM while a read is under way it takes the next bit.
    tarnwick::DecodeCache::Slot* left_to_loop = nullptr;
};

// The bus of a run of quiet steps: an access that runs no runtime code
// which could change what the bridge loop checks after an instruction goes
// ahead as the bridge's bus would make it; any other is refused, and
// nothing is read or written. Those that go ahead: work RAM on its fast
// path; a load from anywhere but I/O while no read hook or observer is in
// place (the bridge's bus does not report those either); a store to
// palette RAM, VRAM or OAM while no observer is in place, which the bus
// entry point only stores (the bridge's bus reports every store off work
// RAM's fast path as reaching runtime code, after which the loop's checks
// all answer as they did before it).
class QuietBus final : public armv4t::Bus {
public:
    explicit QuietBus(const gba::GbaBus* bus) : bus_(bus) {}
    ~QuietBus() override {}
    uint8_t read8(uint32_t addr) override { return static_cast<uint8_t>(read<1>(addr)); }
    uint16_t read16(uint32_t addr) override { return static_cast<uint16_t>(read<2>(addr)); }
    uint32_t read32(uint32_t addr) override { return read<4>(addr); }
    void write8(uint32_t addr, uint8_t value) override { write<1>(addr, value); }
    void write16(uint32_t addr, uint16_t value) override { write<2>(addr, value); }
    void write32(uint32_t addr, uint32_t value) override { write<4>(addr, value); }
    uint32_t access_cycles(uint32_t addr, uint32_t width, bool sequential) override {
        return runtime_mem_cycles(addr, width, sequential ? 1u : 0u);
    }
    bool refused() const { return refused_; }

private:
    template <uint32_t W>
    uint32_t read(uint32_t addr) {
        uint32_t v = 0;
        if (refused_ || runtime_ram_read_inline(addr, W, &v)) return v;
        if ((addr >> 24) == 0x04u || g_runtime_bus_read_override != nullptr || bus_->observer != nullptr) {
            refused_ = true;
            return 0;
        }
        if constexpr (W == 1) return (bus_read_u8)(addr);
        if constexpr (W == 2) return (bus_read_u16)(addr);
        return (bus_read_u32)(addr);
    }
    template <uint32_t W>
    void write(uint32_t addr, uint32_t value) {
        if (refused_ || runtime_ram_write_inline(addr, W, value)) return;
        const uint32_t region = addr >> 24;
        if (region < 0x05u || region > 0x07u || bus_->observer != nullptr) {
            refused_ = true;
            return;
        }
        if constexpr (W == 1) (bus_write_u8)(addr, value);
        if constexpr (W == 2) (bus_write_u16)(addr, value);
        if constexpr (W == 4) (bus_write_u32)(addr, value);
    }

    const gba::GbaBus* bus_;
    bool refused_ = false;
};

// The most cycles a single transfer can take: its own and the slowest
// access of a word the wait states give now (only an I/O write changes
// them, and a quiet run makes none).
uint32_t slowest_transfer_cycles() {
    const uint8_t* wait = &g_runtime_mem_cycle_table[0][0][0];
    uint8_t slowest = 0;
    for (size_t i = 0; i < sizeof g_runtime_mem_cycle_table; ++i) slowest = std::max(slowest, wait[i]);
    return 2u + slowest;
}

// A single transfer of a quiet run, tried on the quiet bus: its cycles, or
// 0 when the bus refused its access, with the registers it may have
// written put back as they were.
[[gnu::noinline]] uint32_t run_quiet_transfer(GuestCpu& st, const armv4t::Instr& in, uint32_t at,
                                              const gba::GbaBus* bus) {
    // The executing pc is the bus's to read during the access.
    st.r[15] = at;
    const uint32_t rd = st.r[in.rd];
    const uint32_t base = st.r[in.mem_rn];
    QuietBus quiet(bus);
    uint32_t mem_cycles = 0;
    bool pc_written = false;
    armv4t::core::single_transfer(st, quiet, in, mem_cycles, pc_written);
    if (QM_CONTRACT_RARE(quiet.refused())) {
        st.r[in.mem_rn] = base;
        st.r[in.rd] = rd;
        return 0;
    }
    return static_cast<uint32_t>(armv4t::core::cycle_base(in.op)) + mem_cycles +
           ((in.op2.is_reg && in.op2.shift_by_reg) ? 1u : 0u);
}

// Runs on from run.at while every instruction is one that the bridge loop
// would run with nothing but its step and the clock, outside an interrupt
// handler and while neither the tick nor the yield test has anything to
// look at (the loop's tick_quiet and yield_quiet): a failed condition, a
// plain data-processing form, a taken B or BL to another pc outside the
// BIOS, or a single transfer whose access the quiet bus takes, none of them
// the one that may reach the next event, the activation's stop, a
// fragment's entry or the instruction cap. Such a step reaches no runtime
// code and leaves everything the loop checks after it as it was, so none of
// the checks is made, and r15 is written only where the bus may read it and
// when the run ends. The clock is kept in a register too: it is stored for
// everyone else after every instruction but not read back, which would wait
// on the store before every instruction could be charged; runtime code, the
// only other writer, does not run here. The first instruction that needs
// more is left to the loop, not run.
template <bool kThumb, bool kFromBios, bool kClaimed>
[[gnu::noinline]] void run_quiet_steps_in(BridgeRun& run, GuestCpu& st, gba::GbaBus* bus) {
    constexpr uint32_t kSize = kThumb ? 2u : 4u;
    int (*const claim)(uint32_t, uint32_t) = run.claim;
    const uint32_t* const left_alone = run.left_alone;
    // A step whose next pc the hook does not claim is left to the loop; so
    // is, for code the hook leaves alone, one whose next pc has no kept
    // answer that the hook leaves it alone (the loop asks the hook, and keeps
    // the answer).
    const auto unclaimed = [claim, left_alone](uint32_t pc) {
        if constexpr (kClaimed) {
            (void)left_alone;
            return claim(pc & ~1u, kThumb ? 1u : 0u) == 0;
        } else {
            (void)claim;
            return left_alone != nullptr && left_alone[(pc >> 1) % RUNTIME_HOOK_VERDICT_SLOTS] != (pc & ~1u);
        }
    };
    uint32_t at = run.at;
    uint64_t clock = run.clock;
    // Instructions left before the cap.
    uint64_t room = run.cap > run.executed ? run.cap - run.executed : 0;
    // With a function hook or the instruction trace going the run takes
    // nothing; only runtime code sets either going.
    if (tarnwick::mod_function_hooks_active() || g_runtime_insn_trace != 0) room = 0;
    const uint64_t room_at_start = room;
    // Only runtime code moves the next event, and none runs here.
    const uint64_t deadline = g_runtime_event_deadline;
    // The last clock at which a one-cycle step still stays short of it.
    const uint64_t last_quiet_clock = deadline != 0 ? deadline - 1 : 0;
    const uint32_t transfer_cycles = slowest_transfer_cycles();
    // An address no pc lands on (odd) when the activation has no stop to
    // look for.
    const uint32_t stop = run.irq_top ? 1u : run.stop;
    const bool at_fragments = run.stops_at_fragments;
    const uint32_t entry = run.entry;
    // A run that starts outside the BIOS never enters it: its branches land
    // outside and it steps on only forwards otherwise.
    bus->bios_readable = kFromBios;
    while (room != 0) {
        if constexpr (kFromBios) bus->bios_readable = at <= kBiosEnd;
        const tarnwick::DecodeCache::Slot& decoded = g_decode_cache.fetch(bus, at, kThumb);
        const armv4t::Instr& in = decoded.in;
        const bool passes = ((decoded.cond_mask >> (g_cpu.cpsr >> 28)) & 1u) != 0;
        const uint32_t kind = passes ? uint32_t{decoded.quiet_kind} : uint32_t{tarnwick::kQuietSkip};
        if (kind == tarnwick::kQuietNone) break;
        if (kind - tarnwick::kQuietDp < 2u) {
            // A plain form or a failed condition: on to the next pc in one
            // cycle. Most steps are these, so their checks stand apart from
            // those of branches and transfers and are made one at a time.
            const uint32_t next = at + kSize;
            if (QM_CONTRACT_RARE(clock >= last_quiet_clock) || QM_CONTRACT_RARE(next == stop) ||
                (QM_CONTRACT_RARE(decoded.next_is_entry) && at_fragments && next != entry) ||
                unclaimed(next)) {
                break;
            }
            if (kind == tarnwick::kQuietDp) armv4t::core::kPlainDpSteps<GuestCpu>[decoded.plain_form](st, in);
            clock += 1;
            g_runtime_cycles = clock;
            --room;
            at = next;
            continue;
        }
        const bool branches = kind - tarnwick::kQuietBranch < 2u;
        const uint32_t next = branches ? in.target : at + kSize;
        // The cycles, or for a transfer the most it can take.
        constexpr uint32_t kBranchCycles = static_cast<uint32_t>(armv4t::core::cycle_base(armv4t::IrOp::B));
        static_assert(kBranchCycles == static_cast<uint32_t>(armv4t::core::cycle_base(armv4t::IrOp::BL)));
        uint32_t cycles = branches ? kBranchCycles : transfer_cycles;
        const bool entry_follows = branches ? decoded.target_is_entry : decoded.next_is_entry;
        const uint32_t lands = next & ~1u;
        if ((clock + cycles >= deadline) | (lands == stop) | (entry_follows & at_fragments & (lands != entry))) break;
        if (unclaimed(lands)) break;
        if (kind == tarnwick::kQuietTransfer) {
            cycles = run_quiet_transfer(st, in, at, bus);
            if (cycles == 0) break;
        } else if (kind == tarnwick::kQuietLink) {
            st.r[14] = at + kSize;
        }
        clock += cycles;
        g_runtime_cycles = clock;
        --room;
        at = next;
    }
    st.r[15] = at;
    run.at = at;
    run.clock = clock;
    // Every step the run takes uses up room, and the loop ends only by
    // running out of it or at an instruction fetched and not taken.
    run.left_to_loop = room != 0 ? &g_decode_cache.last_fetched(at, kThumb) : nullptr;
    run.executed += room_at_start - room;
    g_interp_quiet_insns += room_at_start - room;
}

template <bool kClaimed>
inline void run_quiet_steps_claimed_or_not(BridgeRun& run, GuestCpu& st, gba::GbaBus* bus) {
    const bool from_bios = run.at <= kBiosEnd;
    if (st.thumb != 0) {
        from_bios ? run_quiet_steps_in<true, true, kClaimed>(run, st, bus)
                  : run_quiet_steps_in<true, false, kClaimed>(run, st, bus);
    } else {
        from_bios ? run_quiet_steps_in<false, true, kClaimed>(run, st, bus)
                  : run_quiet_steps_in<false, false, kClaimed>(run, st, bus);
    }
}

inline void run_quiet_steps(BridgeRun& run, GuestCpu& st, gba::GbaBus* bus) {
    run.claim != nullptr ? run_quiet_steps_claimed_or_not<true>(run, st, bus)
                         : run_quiet_steps_claimed_or_not<false>(run, st, bus);
}

// A CPU halted in the BIOS reads there the last word the BIOS prefetched.
void latch_bios_where_halted(gba::GbaBus* bus) {
    if (bus->io.halted && g_cpu.R[15] <= kBiosEnd) {
        bus->bios_latch = bus->prefetch_word(g_cpu.R[15], ((g_cpu.cpsr >> 5) & 1u) != 0);
    }
}

// Whether the forced-interpretation hook installed now claims pc.
inline bool claimed_by_hook(uint32_t pc, bool thumb) {
    int (*const hook)(uint32_t, uint32_t) = g_runtime_force_interp_hook;
    return hook != nullptr && hook(pc & ~1u, thumb ? 1u : 0u) != 0;
}

// The same answer through the hook's kept answers: an address kept as left
// alone needs no call, and one the hook is asked about and leaves alone in
// both instruction sets is kept (the hook is a pure test).
inline bool claimed_by_hook_kept(uint32_t pc, bool thumb) {
    int (*const hook)(uint32_t, uint32_t) = g_runtime_force_interp_hook;
    if (hook == nullptr) return false;
    const uint32_t even = pc & ~1u;
    if (g_runtime_hook_verdicts.hook == hook &&
        g_runtime_hook_verdicts.unclaimed[(even >> 1) % RUNTIME_HOOK_VERDICT_SLOTS] == even)
        return false;
    return runtime_force_interp_hook_claims(even, thumb ? 1u : 0u) != 0;
}

// The kept answers for a run of quiet steps in code the hook leaves alone:
// none without a hook, else those of the hook installed now.
inline const uint32_t* hook_left_alone() {
    if (g_runtime_force_interp_hook == nullptr) return nullptr;
    runtime_hook_verdicts_follow();
    return g_runtime_hook_verdicts.unclaimed;
}

// The yield test as a step of claimed code makes it: the claim itself is not
// a reason to yield.
bool yield_ignoring_claim() {
    g_runtime_force_interp_step_active = 1;
    const bool yield = runtime_should_yield();
    g_runtime_force_interp_step_active = 0;
    return yield;
}

// The bridge proper; entry_rec, when given, is the miss record of pc.
int bridge_interpret(uint32_t pc, uint32_t thumb, uint32_t stop_lr, uint64_t max_insns,
                     tarnwick::MissRec* entry_rec) {
    const uint64_t cap = max_insns != 0 ? max_insns : kDefaultBridgeCap;
    const uint32_t entry = pc & ~1u;
    gba::GbaBus* bus = tarnwick::active_bus();
    if (bus == nullptr) {
        std::fprintf(
            stderr,
            "runtime_arm: bridge interpret for pc=0x%08X with no active bus \xE2\x80\x94 cannot bridge.\n",
            entry);
        fatal_dump();
    }
    // An unwind under way reaches here through a call that was already on
    // its way: nothing of it runs.
    if (QM_CONTRACT_RARE(g_runtime_unwind_pending != 0) && runtime_take_pending_unwind() != 0) return 1;
    const BridgeActivation activation;
    if (!activation.entered) {
        runtime_take_pending_unwind();
        return 1;
    }
    // An interrupt refused while unwinding comes before the first
    // instruction here, as before a fragment's.
    if (QM_CONTRACT_RARE((g_runtime_yield_gate & 2u) != 0) && g_irq_nest_depth == 0 &&
        runtime_take_deferred_irq() != 0 && runtime_take_pending_unwind() != 0) {
        return 1;
    }
    const uint32_t depth = runtime_call_stack_depth();
    const uint32_t floor = runtime_call_stack_floor();
    const bool is_thumb = (thumb & 1u) != 0;
    // Entered for code the forced-interpretation hook claims: the activation
    // goes on through all the claimed code it reaches, as the host loop's
    // one-instruction steps would, instead of leaving after each instruction.
    const bool forced = claimed_by_hook(entry, is_thumb);

    uint32_t stop;
    if (stop_lr != 0) {
        stop = stop_lr & ~1u;
    } else if (depth > floor) {
        stop = runtime_call_stack_data()[depth - 1] & ~1u;
    } else {
        stop = g_cpu.R[14] & ~1u;
        if (!forced) {
            tarnwick::MissRec& rec = entry_rec != nullptr ? *entry_rec : miss_record(entry);
            if (!rec.toplevel_logged) {
                rec.toplevel_logged = true;
                if (selfheal_verbose()) {
                    std::fprintf(
                        stderr,
                        "runtime_arm: SELF-HEAL bridge entered at top level (empty call-return stack) for "
                        "pc=0x%08X; LR=0x%08X (fallback stop) - will heal to the next static entry. [logged "
                        "once/PC; see exit miss-report for counts]\n",
                        entry, stop);
                }
            }
        }
    }
    const bool irq_top = g_irq_nest_depth != 0 && stop_lr == 0 && depth <= floor;
    // The return addresses below this activation, put back when it ends.
    // Nested activations (interrupts taken while bridging) keep their own.
    const bool restores_stack = depth > floor && !irq_top;
    uint32_t saved_stack[RUNTIME_CALL_STACK_CAPACITY];
    if (restores_stack) std::memcpy(saved_stack, runtime_call_stack_data(), depth * sizeof(uint32_t));

    // The status word as the interpreter holds it: the architectural fields
    // only, with T for the instruction set entered in.
    const uint32_t status = (g_cpu.cpsr & kStatusFields & ~CPSR_T_BIT) | (is_thumb ? CPSR_T_BIT : 0u);
    GuestCpu st;
    armv4t::core::cpsr_unpack(st.cpsr, status);
    st.thumb = is_thumb ? 1 : 0;
    g_cpu.R[15] = entry;
    g_cpu.cpsr = status;

    // g_cpu holds the whole state at the top of every turn: the instruction
    // writes the registers in place and its status word is packed back after
    // it; st's status word is read back only when runtime code that may
    // change it (SWI, a hook, interrupt delivery, the full tick) has run.
    // A top-level activation hands over to any translated fragment it reaches.
    const bool stops_at_fragments = irq_top || depth <= floor;
    ForceInterpBus rbus(bus);
    g_decode_cache.enter(bus);
    uint64_t executed = 0;
    // What the checks after the last instruction found: no DMA stall, halt
    // or interrupt line for the tick, nothing for the yield test. They stay
    // so until an instruction branches, changes the status word beyond its
    // flags or reaches runtime code (an I/O access, a hook, settling, SWI),
    // so an instruction that does none of that needs only the clock and the
    // budget.
    bool tick_quiet = false;
    bool yield_quiet = false;
    // The same for claimed code at r15: the yield test, the claim aside,
    // found nothing to look at.
    bool claim_quiet = false;
    for (;;) {
        // The instruction at r15 when a run of quiet steps has fetched it.
        tarnwick::DecodeCache::Slot* fetched = nullptr;
        if (tick_quiet && (yield_quiet || claim_quiet) && g_irq_nest_depth == 0) {
            BridgeRun quiet{st.r[15], g_runtime_cycles, executed, cap, stop, entry, irq_top, stops_at_fragments};
            if (claim_quiet) {
                quiet.claim = g_runtime_force_interp_hook;
            } else {
                quiet.left_alone = hook_left_alone();
            }
            run_quiet_steps(quiet, st, bus);
            executed = quiet.executed;
            fetched = quiet.left_to_loop;
        }
        const uint32_t ipc = st.r[15];
        const uint32_t mode = st.cpsr.mode;
        const bool ithumb = st.thumb != 0;
        if (QM_CONTRACT_RARE(tarnwick::mod_function_hooks_active()) &&
            (gba_mod_function_entry)(ipc, ithumb ? 1 : 0, &g_cpu) != 0) {
            // The hook has done the function's work in g_cpu; keep it.
            reload_status(st);
            break;
        }
        bus->bios_readable = ipc <= kBiosEnd;
        // Protected BIOS reads see the last word the BIOS prefetched. The
        // yield test keeps it, but an interrupt handler's activation skips
        // that test, and the handler may be the BIOS's own.
        if (QM_CONTRACT_RARE(ipc <= kBiosEnd)) bus->bios_latch = bus->prefetch_word(ipc, ithumb);
        if (QM_CONTRACT_RARE(g_runtime_insn_trace != 0)) runtime_insn_fp();
        // Each instruction run is fetched once.
        tarnwick::DecodeCache::Slot& decoded =
            fetched != nullptr ? *fetched : g_decode_cache.fetch(bus, ipc, ithumb);
        const armv4t::Instr& in = decoded.in;
        armv4t::StepResult r = armv4t::StepResult::Continue;
        bool reached = false;
        bool handler_ended = false;
        bool swi_went_elsewhere = false;
        const bool passes = ((decoded.cond_mask >> (g_cpu.cpsr >> 28)) & 1u) != 0;
        if (!passes || decoded.plain_form != 0) {
            // A failed condition or a plain form: one cycle, on to the next
            // instruction, no runtime code reached, at most N Z C V written
            // (GuestCpu::flags_written puts them into the packed word).
            if (passes) armv4t::core::kPlainDpSteps<GuestCpu>[decoded.plain_form](st, in);
            st.r[15] = ipc + armv4t::core::insn_size(in);
            if (tick_quiet) {
                reached = bridge_tick_quiet(1, st);
            } else {
                if (QM_CONTRACT_RARE(bridge_tick(1))) reload_status(st);
                reached = true;
            }
        } else {
            uint32_t cycles = 1;
            r = armv4t::core::execute(st, rbus, in, &cycles);
            reached = rbus.take_reached_runtime();
            // Flags alone change neither the interrupt line nor anything the
            // yield test reads; the I bit, the mode or the T bit may.
            if (may_write_status(decoded, r)) {
                const uint32_t packed = armv4t::core::cpsr_pack(st.cpsr);
                reached |= ((packed ^ g_cpu.cpsr) & 0x0FFFFFFFu) != 0;
                g_cpu.cpsr = packed;
            }
            if (QM_CONTRACT_RARE(r >= armv4t::StepResult::ExceptionReturn)) {
                if (r == armv4t::StepResult::NotImplemented) {
                    std::fprintf(
                        stderr,
                        "runtime_arm: SELF-HEAL bridge hit interpreter %s at pc=0x%08X while bridging dispatch "
                        "miss 0x%08X. The reference interpreter cannot execute this op; add its lowering in "
                        "src/armv4t/interpreter.\n",
                        armv4t::step_result_name(r), ipc, entry);
                    fatal_dump();
                }
            }
            handler_ended = ends_irq_handler(r, in, mode, st.cpsr.mode);
            reached |= handler_ended;
            if (QM_CONTRACT_RARE(r == armv4t::StepResult::Swi)) {
                g_cpu.R[15] = ipc + (ithumb ? 2u : 4u);
                runtime_swi(in.aux_imm);
                reload_status(st);
                reached = true;
                swi_went_elsewhere = g_cpu.R[15] != ipc + (ithumb ? 2u : 4u);
            } else if (QM_CONTRACT_RARE(r == armv4t::StepResult::Undefined)) {
                // The trap charges its own cycles; the bridge goes on at
                // the vector like after a branch.
                runtime_undefined_instruction(ipc);
                reload_status(st);
                reached = true;
            } else {
                if (QM_CONTRACT_RARE(handler_ended)) runtime_note_interpreted_exception_return(mode);
                if (tick_quiet && !reached) {
                    reached = bridge_tick_quiet(cycles, st);
                } else {
                    if (QM_CONTRACT_RARE(bridge_tick(cycles))) reload_status(st);
                    reached = true;
                }
            }
        }
        if (reached) tick_quiet = bridge_tick_is_quiet();
        const uint32_t next = st.r[15] & ~1u;
        // Straight on to the next instruction with no runtime code run: the
        // slot is still the instruction's, and the checks below can only
        // answer as they did after the last one (fragments aside).
        // (An instruction that goes on to the next changes the T bit only
        // through MSR, which reaches.)
        const bool quiet_step = !reached && r == armv4t::StepResult::Continue;
        ++executed;
        // A SWI that did not come back to the instruction after it (its
        // handler was left at a yield or an unwind, or the service went on
        // elsewhere) ends this activation, as it ends a translated fragment:
        // running on here would keep the host loop from the yield.
        if (QM_CONTRACT_RARE(swi_went_elsewhere)) break;
        // A taken branch to itself spins without effect: the idle elision
        // may skip passes up to the next event.
        const bool spins = !quiet_step && in.op == armv4t::IrOp::B && in.target == ipc && next == ipc;
        if (spins) {
            (runtime_idle_backedge)(ipc);
            tick_quiet = bridge_tick_is_quiet();
        }
        // The interrupt handler this bridge runs in has made its exception
        // return: runtime_irq must get control back now. Running on would
        // carry the interrupted code along inside the handler's activation
        // whenever that code has no fragment to stop at.
        if (handler_ended && g_irq_nest_depth != 0) break;
        // A branch to itself that lands on the stop address has not
        // returned there: it spins on here, where the yield test ends the
        // activation at the frame's VBlank, rather than leaving and coming
        // back through the miss path once per pass. Outside User and System
        // mode the yield test never ends a frame, so the activation leaves
        // as for a return.
        if (!irq_top && next == stop &&
            !(spins && (mode == ARM_MODE_USR || mode == ARM_MODE_SYS))) {
            break;
        }
        if (stops_at_fragments && next != entry &&
            (quiet_step ? decoded.next_is_entry : has_static_entry(next, st.thumb))) {
            break;
        }
        // Claimed code goes on where the host loop would take its next step
        // here too, and a pc the hook leaves alone goes back to the host
        // loop. The mod registry would be asked first (that is left to the
        // host loop), then the yield test without the hook's claim, whatever
        // the interrupt nesting; outside a handler that test can only answer
        // no while none of its other inputs is set.
        claim_quiet = false;
        if (forced) {
            if (!claimed_by_hook(next, st.thumb != 0)) break;
            if (QM_CONTRACT_RARE(tarnwick::mod_function_hooks_active())) break;
            if (runtime_yield_input_word() != 0 || g_irq_nest_depth != 0) {
                if (yield_ignoring_claim()) break;
            } else {
                claim_quiet = true;
            }
        } else if (g_irq_nest_depth == 0) {
            // With none of the yield test's inputs set, all that test can
            // find outside a handler is the hook claiming the next pc, so
            // that is all that is asked (through its kept answers), also
            // after a quiet step, which leaves the inputs as they were.
            if (!yield_quiet || !quiet_step) {
                if (runtime_yield_input_word() != 0) {
                    if (runtime_should_yield()) break;
                    yield_quiet = runtime_yield_input_word() == 0;
                } else {
                    yield_quiet = true;
                    if (claimed_by_hook_kept(next, (g_cpu.cpsr & CPSR_T_BIT) != 0)) break;
                }
            } else if (claimed_by_hook_kept(next, (g_cpu.cpsr & CPSR_T_BIT) != 0)) {
                break;
            }
        } else if (QM_CONTRACT_RARE(runtime_handler_must_leave() != 0)) {
            // The interrupt handler this bridge runs in is being left.
            break;
        }
        if (QM_CONTRACT_RARE(executed > cap)) {
            if (max_insns != 0) return 0;
            // Steps of the host loop have no bound either: it takes over.
            if (forced) break;
            // Guest code may run for ever without coming back to the caller
            // that waits for it; the guest goes on from the host loop.
            std::fprintf(
                stderr,
                "runtime_arm: SELF-HEAL bridge for 0x%08X exceeded %llu instructions without returning to "
                "stop_pc=0x%08X (current pc=0x%08X). Unwinding to the host loop.\n",
                entry, static_cast<unsigned long long>(kDefaultBridgeCap), stop, g_cpu.R[15]);
            runtime_unwind_to_host("bridge run without return");
            runtime_take_pending_unwind();
            break;
        }
    }

    g_interp_insns += executed;
    bus->bios_readable = g_cpu.R[15] <= kBiosEnd;
    if (restores_stack) runtime_call_stack_restore(saved_stack, depth - 1);
    return 1;
}

// An undefined instruction reached in translated code, whose text for it
// (fixed by the generator) has no pc store, yield test or condition: here
// they are, as for any other instruction, so that the trap is taken at the
// same point as on the interpreter. A condition that fails makes the
// instruction a one-cycle no-op. Either way the fragment returns after this
// and the guest goes on from r15 through the host loop.
void translated_undefined(uint32_t pc) {
    g_cpu.R[15] = pc;
    if ((runtime_should_yield)()) return;
    if (g_runtime_insn_trace) runtime_insn_fp();
    const bool thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0;
    gba::GbaBus* bus = tarnwick::active_bus();
    if (!thumb && bus != nullptr) {
        bus->bios_readable = pc <= kBiosEnd;
        g_decode_cache.enter(bus);
        const armv4t::Instr& in = g_decode_cache.fetch(bus, pc, false).in;
        if (arm_cond_passes(static_cast<uint32_t>(in.cond)) == 0) {
            g_cpu.R[15] = pc + 4;
            (runtime_tick)(1);
            return;
        }
    }
    runtime_undefined_instruction(pc);
}

}  // namespace

extern "C" {

void runtime_force_interp_step(void) {
    gba::GbaBus* bus = tarnwick::active_bus();
    if (bus == nullptr) return;
    const bool thumb = ((g_cpu.cpsr >> 5) & 1u) != 0;
    if ((gba_mod_function_entry)(g_cpu.R[15], thumb ? 1 : 0, &g_cpu) != 0) return;
    // The yield test must not take this very instruction for one that should
    // be force-interpreted.
    if (yield_ignoring_claim()) return;

    armv4t::CPUState st;
    tarnwick::load_state(st);
    const uint32_t mode = st.cpsr.mode;
    const uint32_t ipc = st.r[15];
    const bool ithumb = st.thumb != 0;
    bus->bios_readable = ipc <= kBiosEnd;
    if (g_runtime_insn_trace) runtime_insn_fp();
    g_decode_cache.enter(bus);
    const armv4t::Instr& in = g_decode_cache.fetch(bus, ipc, ithumb).in;
    ForceInterpBus fbus(bus);
    uint32_t cycles = 1;
    armv4t::StepResult r = armv4t::Interpreter::step(st, fbus, in, &cycles);
    if (r == armv4t::StepResult::NotImplemented) {
        tarnwick::store_state(st);
        std::fprintf(
            stderr,
            "runtime_arm: FORCE-INTERP hit interpreter %s at pc=0x%08X. The reference interpreter cannot "
            "execute this op; add its lowering in src/armv4t/interpreter.\n",
            armv4t::step_result_name(r), ipc);
        fatal_dump();
    }
    if (r == armv4t::StepResult::Undefined) {
        tarnwick::store_state(st);
        runtime_undefined_instruction(ipc);
    } else {
        finish_interpreted_step(st, r, in, ipc, ithumb, mode, cycles, "finterp");
    }
    bus->bios_readable = g_cpu.R[15] <= kBiosEnd;
    latch_bios_where_halted(bus);
}

// Claimed code from r15 on (the caller has asked the hook), as the steps
// above would run it one after the other, in one activation of the bridge:
// it goes on for as long as the hook claims the pc reached and the yield
// test finds nothing.
void runtime_force_interp_run(void) {
    gba::GbaBus* bus = tarnwick::active_bus();
    if (bus == nullptr) return;
    // The mod registry is asked before every step: those stay steps.
    if (tarnwick::mod_function_hooks_active()) {
        runtime_force_interp_step();
        return;
    }
    if (yield_ignoring_claim()) return;
    bridge_interpret(g_cpu.R[15], (g_cpu.cpsr >> 5) & 1u, 0, 0, nullptr);
    latch_bios_where_halted(bus);
}

void runtime_unimplemented_op(const char* name, uint32_t pc) {
    if (name != nullptr && std::strcmp(name, "undefined") == 0) {
        translated_undefined(pc);
        return;
    }
    std::fprintf(
        stderr,
        "runtime_arm: unimplemented op %s at pc=0x%08X (a CODEGEN gap, not a dispatch miss \xE2\x80\x94 NOT "
        "self-healed). Add the lowering in src/armv4t/arm_codegen.\n",
        name != nullptr ? name : "(null)", pc);
    fatal_dump();
}

}  // extern "C"
