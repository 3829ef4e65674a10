/* The contract header of generated guest code. Every C text that the code
 * generator produces compiles against the names declared here: the guest CPU
 * state, the runtime contract (bus entry points, cycle accounting, flag
 * helpers, dispatch and the call-return stack), the tail macros through which
 * a fragment leaves, and the few helpers below.
 *
 * This form binds generated code to the runtime by ordinary linkage: the
 * fragments compiled into the program, in-process compilation and the tests
 * use it. Needs "src" on the include path. Run-time compiled overlay
 * libraries use overlay_dll/overlay_runtime_arm.h instead, which reaches the
 * runtime through the callback table (GbaOverlayCallbacks). */
#ifndef QM_RUNTIME_OVERLAY_RUNTIME_ARM_H
#define QM_RUNTIME_OVERLAY_RUNTIME_ARM_H

#include <stdint.h>
#include <string.h>

#include "runtime/overlay_dll/overlay_callbacks.h"
#include "runtime/runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Generated code for an instruction that has no lowering calls this; it
 * reports and stops the program only if that instruction is ever reached.
 * Named "undefined", it stands for an undefined instruction, which takes the
 * undefined-instruction exception instead (the fragment then returns). */
void runtime_unimplemented_op(const char* name, uint32_t pc);

/* Mod function-entry hooks: 1 when a hook handled the whole function. */
int gba_mod_function_entry(uint32_t pc, int thumb, ArmCpuState* cpu);

/* The immediate operand a Thumb data-processing instruction at pc uses. This
 * program never overrides Thumb immediates, so the encoded value stands. */
static inline uint32_t runtime_thumb_alu_immediate(uint32_t pc, uint32_t imm) {
    (void)pc;
    return imm;
}

/* A mod's function-entry hook runs host code, which may reach the devices:
 * translated code that goes on after it must see what it changed, and
 * gba_mod_function_entry brings the attention word up to date after each
 * hook it runs (with none enabled, nothing runs). */
static inline int gba_mod_function_entry_inline(uint32_t pc, int thumb, ArmCpuState* cpu) {
    return gba_mod_function_entry(pc, thumb, cpu);
}

/* An overlay library's source, compiled in process against this header,
 * reaches the runtime by linkage: its overlay_init has nothing to bind. */
#define overlay_bind(cb) ((void)(cb))

/* Inline fast paths of the per-instruction contract calls, for the fragments
 * compiled into the program (built with QM_CONTRACT_FAST_PATHS). Each does
 * exactly what the out-of-line entry point would do in the common case and
 * calls it whenever that one has more to do, so generated text keeps calling
 * the contract's names and behaves the same. Without the switch (tests that
 * stand in their own contract, in-process compilers) the names are the
 * plain functions. */
#ifdef QM_CONTRACT_FAST_PATHS

#if defined(__GNUC__) && !defined(__TINYC__)
#define QM_CONTRACT_RARE(x) __builtin_expect(!!(x), 0)
#else
#define QM_CONTRACT_RARE(x) (x)
#endif

/* The tick: charges the cycles inline when nothing else can be due, and
 * otherwise leaves the whole tick to the entry point, which charges them and
 * settles exactly when it must. One branch for every reason to leave: an
 * empty tick, and the clock past the tick limit, that is the budget left
 * below the tick floor, which is the budget spent or one of the tick's
 * inputs set (the gate for probes, host service
 * or no devices, shadow mode, a DMA stall, a halted CPU, a flagged request
 * IE AND IF: the CPU wakes on it, and takes it if IME and the I bit let it;
 * the entry point tells those apart). */
static inline void runtime_tick_inline(uint32_t cycles) {
    const uint64_t now = g_runtime_cycles + cycles;
    if (QM_CONTRACT_RARE(((uint32_t)(cycles == 0) | (uint32_t)((int64_t)now > g_runtime_tick_limit)) != 0)) {
        runtime_tick(cycles);
        return;
    }
    g_runtime_cycles = now;
}

/* The same tick for a caller whose out-of-line bus accesses leave the
 * attention word as it was (the interpreter bridge): it reads the tick's
 * inputs themselves. The words are ORed as they are, without branching; IE
 * and IF (adjacent halfwords) are read as one word, whose halves share a
 * bit, in either byte order, exactly when IE AND IF is nonzero. */
static inline void runtime_tick_reading_inputs(uint32_t cycles) {
    uint32_t ie_if;
    memcpy(&ie_if, g_runtime_io_regs + 0x200, sizeof ie_if);
    const uint64_t now = g_runtime_cycles + cycles;
    if (QM_CONTRACT_RARE((g_runtime_tick_gate | g_runtime_shadow_tick | (uint32_t)(cycles == 0) |
                          (uint32_t)(now >= g_runtime_event_deadline) | *g_runtime_dma_steal |
                          (uint32_t)*g_runtime_halted | (ie_if & (ie_if >> 16) & 0xFFFFu)) != 0)) {
        runtime_tick(cycles);
        return;
    }
    g_runtime_cycles = now;
}

/* The yield test: whether one of the entry point's inputs is not in its
 * everyday state (a vblank not yet yielded for, BIOS code, a gate, a break
 * pc, quit, halt); only then does the entry point decide, and otherwise it
 * can only find that the forced-interpretation hook claims the pc. The
 * words are ORed as they are, without branching. Read by callers whose
 * out-of-line bus accesses leave the attention word as it was (the
 * interpreter bridge). */
static inline uint64_t runtime_yield_input_word(void) {
    return (g_runtime_vblank_starts ^ g_runtime_yielded_vblank_start) | (uint64_t)(g_cpu.R[15] <= 0x3FFFu) |
           g_runtime_yield_gate | g_runtime_break_pc | g_frame_present_quit | (uint64_t)*g_runtime_halted;
}

/* The yield test's inputs as translated code sees them: the attention word
 * (which also holds the instruction trace) and whether the pc is in the
 * BIOS. */
static inline uint32_t runtime_yield_attention(void) {
    return (g_runtime_attention & RUNTIME_ATTEND_YIELD) | (uint32_t)(g_cpu.R[15] <= 0x3FFFu);
}

/* Non-zero when the forced-interpretation hook must be asked about the
 * instruction at R[15]: the kept answers hold the addresses that the hook
 * installed now (none counts as one that claims nothing) leaves alone in
 * both instruction sets (working the attention word out drops the answers
 * of a hook no longer installed). It is a pure test, and the game installs
 * one for the whole run, so they serve nearly every instruction. */
static inline uint32_t runtime_hook_unanswered_word(void) {
    const uint32_t pc = g_cpu.R[15] & ~1u;
    return g_runtime_hook_verdicts.unclaimed[(pc >> 1) % RUNTIME_HOOK_VERDICT_SLOTS] ^ pc;
}

/* The yield test once one of the words above is set: with an input set the
 * entry point decides; otherwise the hook is asked (an address it leaves
 * alone is kept) and the entry point only where it claims the instruction. */
static inline int runtime_yield_decide(uint32_t inputs, uint32_t hook_unanswered) {
    if (inputs != 0) return runtime_should_yield() ? 1 : 0;
    return hook_unanswered != 0 &&
           runtime_force_interp_hook_claims(g_cpu.R[15] & ~1u, (g_cpu.cpsr & CPSR_T_BIT) != 0 ? 1u : 0u) &&
           runtime_should_yield();
}

/* Whether the yield test must look further: the pc is in the BIOS, or the
 * kept answer for the pc does not match once the yield key is XORed in (no
 * answer kept, or the attention word's yield bit set). One compare. */
static inline int runtime_yield_must_look(void) {
    return (runtime_hook_unanswered_word() != g_runtime_yield_key) | (g_cpu.R[15] <= 0x3FFFu);
}

static inline int runtime_should_yield_inline(void) {
    if (QM_CONTRACT_RARE(runtime_yield_must_look()))
        return runtime_yield_decide(runtime_yield_attention(), runtime_hook_unanswered_word());
    return 0;
}

/* The start of an instruction in compiled-in fragments: the yield test,
 * then the per-instruction trace when it is on, as
 * "if (runtime_should_yield()) return; if (g_runtime_insn_trace)
 * runtime_insn_fp();" would do them, behind one branch (the attention word
 * is set while the trace is on). */
static inline int runtime_yield_or_trace_inline(void) {
    if (QM_CONTRACT_RARE(runtime_yield_must_look())) {
        if (runtime_yield_decide(runtime_yield_attention(), runtime_hook_unanswered_word())) return 1;
        if (g_runtime_insn_trace) runtime_insn_fp();
    }
    return 0;
}

/* The tick that ends one instruction and the start of the instruction
 * right after it, where no label stands between them. Generated code writes
 * "if (runtime_tick_yield_or_trace(cycles, pc)) return;" for
 * "runtime_tick(cycles); g_cpu.R[15] = pc; if (runtime_yield_or_trace())
 * return;", having stored that pc in R[15] for the tick. One branch for
 * both: the cycles go on the clock here when the tick has nothing else to do
 * and the yield test nothing to look at (a tick that only charges leaves
 * what the test looks at as it was); otherwise the entry point does the
 * three in their order. */
int runtime_tick_yield_or_trace_slow(uint32_t cycles, uint32_t pc);

static inline int runtime_tick_yield_or_trace_inline(uint32_t cycles, uint32_t pc) {
    const uint64_t now = g_runtime_cycles + cycles;
    if (QM_CONTRACT_RARE(((uint32_t)(cycles == 0) | (uint32_t)((int64_t)now > g_runtime_tick_limit) |
                          (uint32_t)runtime_yield_must_look()) != 0))
        return runtime_tick_yield_or_trace_slow(cycles, pc);
    g_runtime_cycles = now;
    return 0;
}

static inline uint32_t runtime_mem_cycles_inline(uint32_t addr, uint32_t width, uint32_t sequential) {
    return g_runtime_mem_cycle_table[(addr >> 24) & 15u][width == 4u][sequential != 0u];
}

/* The host bytes of a work-RAM access (mirrors folded), or null for any
 * other region, before a bus is active, and for an access that would wrap
 * the end of the RAM: those go to the bus entry points. */
static inline uint8_t* runtime_ram_at(uint32_t addr, uint32_t width) {
    const uint32_t top = addr >> 24;
    uint8_t* mem;
    uint32_t offset;
    if (top == 0x03u) {
        mem = g_runtime_ram_view.iwram;
        offset = addr & 0x7FFFu;
        if (offset > 0x8000u - width) return 0;
    } else if (top == 0x02u) {
        mem = g_runtime_ram_view.ewram;
        offset = addr & 0x3FFFFu;
        if (offset > 0x40000u - width) return 0;
    } else {
        return 0;
    }
    if (QM_CONTRACT_RARE(mem == 0)) return 0;
    return mem + offset;
}

/* Reads of work RAM: what bus_read_u8/u16/u32 do there (refresh the bus's
 * executing pc, read the mirrored byte lanes) without the call; everything
 * else, a read override, and an access that would wrap the end of the RAM go
 * to the entry point. */
static inline int runtime_ram_read_inline(uint32_t addr, uint32_t width, uint32_t* value) {
    const uint8_t* p = runtime_ram_at(addr, width);
    if (p == 0 || QM_CONTRACT_RARE(g_runtime_bus_read_override != 0)) return 0;
    *g_runtime_ram_view.fetch_pc = g_cpu.R[15];
    *g_runtime_ram_view.bios_readable = g_cpu.R[15] <= 0x3FFFu;
    *g_runtime_ram_view.fetch_thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0;
    uint32_t v = p[0];
    if (width >= 2u) v |= (uint32_t)p[1] << 8;
    if (width == 4u) v |= ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
    *value = v;
    return 1;
}

/* After an access through the bus entry points: one that can reach the
 * devices (anything but a plain read of the cartridge ROM, which only a
 * read override can make more) may have changed what the attention word
 * sums up. */
static inline void runtime_attention_after_read(uint32_t addr) {
    if (QM_CONTRACT_RARE(((addr >> 25) != 0x04u) | (g_runtime_bus_read_override != 0)))
        runtime_attention_refresh();
}

static inline uint32_t bus_read_u8_inline(uint32_t addr) {
    uint32_t v;
    if (runtime_ram_read_inline(addr, 1u, &v)) return v;
    v = bus_read_u8(addr);
    runtime_attention_after_read(addr);
    return v;
}

static inline uint32_t bus_read_u16_inline(uint32_t addr) {
    uint32_t v;
    if (runtime_ram_read_inline(addr, 2u, &v)) return v;
    v = bus_read_u16(addr);
    runtime_attention_after_read(addr);
    return v;
}

static inline uint32_t bus_read_u32_inline(uint32_t addr) {
    uint32_t v;
    if (runtime_ram_read_inline(addr, 4u, &v)) return v;
    v = bus_read_u32(addr);
    runtime_attention_after_read(addr);
    return v;
}

/* Writes to work RAM: what bus_write_u8/u16/u32 do there (store the
 * mirrored byte lanes, count a disturbance for idle-loop detection) without
 * the call; everything else, a write observer, a write over code that the
 * bridge has decoded (the entry point tells it), and an access that would
 * wrap the end of the RAM go to the entry point. */
static inline int runtime_ram_write_inline(uint32_t addr, uint32_t width, uint32_t value) {
    uint8_t* p = runtime_ram_at(addr, width);
    if (p == 0) return 0;
    {
        const void* observer;
        memcpy(&observer, g_runtime_ram_view.write_observer, sizeof observer);
        /* Blocks of 64 bytes, EWRAM's first (0x40000 bytes), then IWRAM's. */
        const uint32_t at = (addr >> 24) == 0x03u ? 0x40000u + (addr & 0x7FFFu) : (addr & 0x3FFFFu);
        const uint32_t code = (uint32_t)g_runtime_ram_view.code_blocks[at >> 6] |
                              (uint32_t)g_runtime_ram_view.code_blocks[(at + width - 1u) >> 6];
        if (QM_CONTRACT_RARE((observer != 0) | (code != 0))) return 0;
    }
    p[0] = (uint8_t)value;
    if (width >= 2u) p[1] = (uint8_t)(value >> 8);
    if (width == 4u) {
        p[2] = (uint8_t)(value >> 16);
        p[3] = (uint8_t)(value >> 24);
    }
    ++g_idle_disturb_epoch;
    return 1;
}

static inline void bus_write_u8_inline(uint32_t addr, uint32_t value) {
    if (runtime_ram_write_inline(addr, 1u, value)) return;
    bus_write_u8(addr, value);
    runtime_attention_refresh();
}

static inline void bus_write_u16_inline(uint32_t addr, uint32_t value) {
    if (runtime_ram_write_inline(addr, 2u, value)) return;
    bus_write_u16(addr, value);
    runtime_attention_refresh();
}

static inline void bus_write_u32_inline(uint32_t addr, uint32_t value) {
    if (runtime_ram_write_inline(addr, 4u, value)) return;
    bus_write_u32(addr, value);
    runtime_attention_refresh();
}

/* Dispatch: a target translated code has been to before, while nothing
 * else has a say, is entered from here (as the entry point would enter it);
 * all else goes to the entry point. */
static inline void runtime_dispatch_from_translated_inline(uint32_t target) {
    void (*const fn)(void) = runtime_plain_target(target);
    if (QM_CONTRACT_RARE(fn == 0)) {
        runtime_dispatch_from_translated(target);
        return;
    }
    g_runtime_resume_pc = 0;
    fn();
}

/* The back-edge of a loop that may be idle: a busy loop that changed the
 * same register again only has the new value recorded, as the entry point
 * would do; all else goes to the entry point. */
static inline void runtime_idle_backedge_inline(uint32_t loop_pc) {
    if (g_runtime_idle_hint.loop_pc == loop_pc) {
        const uint32_t reg = g_runtime_idle_hint.reg;
        const uint32_t value = reg < 15u ? g_cpu.R[reg] : g_cpu.cpsr;
        if (value != *g_runtime_idle_hint.value) {
            *g_runtime_idle_hint.value = value;
            return;
        }
    }
    runtime_idle_backedge(loop_pc);
}

/* The flag helpers: one definition, which runtime/cpu_state.cpp also
 * serves out of line. */
#include "runtime/arm_flags.h"

#endif /* QM_CONTRACT_FAST_PATHS */

#ifdef __cplusplus
}
#endif

#ifdef QM_CONTRACT_FAST_PATHS
#define runtime_tick(cycles) runtime_tick_inline(cycles)
#define runtime_should_yield() runtime_should_yield_inline()
#define runtime_yield_or_trace() runtime_yield_or_trace_inline()
#define runtime_tick_yield_or_trace(cycles, pc) runtime_tick_yield_or_trace_inline(cycles, pc)
#define runtime_mem_cycles(addr, width, sequential) runtime_mem_cycles_inline(addr, width, sequential)
#define runtime_dispatch(target) runtime_dispatch_from_translated_inline(target)
#define gba_mod_function_entry(pc, thumb, cpu) gba_mod_function_entry_inline(pc, thumb, cpu)
#define runtime_idle_backedge(loop_pc) runtime_idle_backedge_inline(loop_pc)
#define runtime_dispatch_with_exchange(target) runtime_dispatch_with_exchange_from_translated(target)
#define bus_read_u8(addr) bus_read_u8_inline(addr)
#define bus_read_u16(addr) bus_read_u16_inline(addr)
#define bus_read_u32(addr) bus_read_u32_inline(addr)
#define bus_write_u8(addr, value) bus_write_u8_inline(addr, value)
#define bus_write_u16(addr, value) bus_write_u16_inline(addr, value)
#define bus_write_u32(addr, value) bus_write_u32_inline(addr, value)
#define arm_cond_passes(cond) arm_cond_passes_inline(cond)
#define arm_set_nz(result) arm_set_nz_inline(result)
#define arm_set_nzc_logic(result, carry) arm_set_nzc_logic_inline(result, carry)
#define arm_set_nzcv_add(a, b, result) arm_set_nzcv_add_inline(a, b, result)
#define arm_set_nzcv_sub(a, b, result) arm_set_nzcv_sub_inline(a, b, result)
#define runtime_trace_event(kind, pc, addr, value, aux) \
    do {                                                 \
        if (g_runtime_trace_enabled) runtime_trace_event(kind, pc, addr, value, aux); \
    } while (0)
#endif

/* Without the fast paths, the start of an instruction in compiled-in
 * fragments is the two contract calls it stands for. */
#ifndef runtime_yield_or_trace
#define runtime_yield_or_trace() (runtime_should_yield() || (g_runtime_insn_trace != 0 && (runtime_insn_fp(), 0)))
#endif

/* ... and a tick joined to the start of the next instruction is the tick,
 * the pc and that start. */
#ifndef runtime_tick_yield_or_trace
#define runtime_tick_yield_or_trace(cycles, pc) (runtime_tick(cycles), g_cpu.R[15] = (pc), runtime_yield_or_trace())
#endif

/* An overlay's quiet runs (see the overlay header) compiled against this
 * header: their test never holds, so every start makes its calls. */
#define ovl_run_quiet_(max_cycles) ((void)(max_cycles), 0u)
#define ovl_left_alone_(pc) ((void)(pc), 0u)
#define ovl_charge_(cycles) ((void)(cycles))
#define ovl_answers_kept_(kept, left_alone) ((void)(kept), (left_alone) == 0u)

/* An overlay body keeps the guest state in locals under the overlay header
 * (overlay_body_with_local_state); against this header its names are the
 * runtime's state itself, and storing and loading are no-ops. */
#define OVL_LOCAL_STATE_ \
    do {                 \
    } while (0)
#define ovl_reg_ g_cpu.R
#define ovl_psr_ g_cpu.cpsr
#define OVL_PSR_VALUE_ g_cpu.cpsr
#define OVL_PSR_SPLIT_ ((void)0)
#define ovl_cpu_ (&g_cpu)
#define OVL_RETURN_ return
#define ovl_call_entry_hook_(pc) g_runtime_fn_entry_hook(pc)

/* The ways out of a fragment. Each is the named call followed by a return from
 * the fragment, so that with optimisation the call becomes a real tail call
 * and a long chain of guest branches does not grow the native stack. */
#include "runtime/overlay_dll/tail_macros.h"

#endif
