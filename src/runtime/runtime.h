/* The runtime contract: the plain functions and globals that recompiled
 * fragments, run-time compiled overlays, the interpreter bridge and the
 * session call. Everything here has C linkage so generated C code links
 * against it unchanged. */
#ifndef QM_RUNTIME_RUNTIME_H
#define QM_RUNTIME_RUNTIME_H

#include <stdbool.h>
#include <stdint.h>

#include "runtime/cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Dispatch tables (link-time data supplied by generated code or tests) ---- */

typedef void (*GuestFragment)(void);

typedef struct DispatchEntry {
    uint32_t guest_pc;   /* bit 0 clear */
    uint32_t thumb;      /* low byte non-zero = Thumb */
    GuestFragment fn;
} DispatchEntry;

extern const DispatchEntry kDispatchTable[];
extern const uint32_t kDispatchTableLen;
extern const DispatchEntry kBiosDispatchTable[];
extern const uint32_t kBiosDispatchTableLen;

/* ---- Flags, shifts, status registers, exception return ---- */

uint32_t arm_cond_passes(uint32_t cond);
void arm_set_nz(uint32_t result);
void arm_set_nzc_logic(uint32_t result, uint32_t carry);
void arm_set_nzcv_add(uint32_t a, uint32_t b, uint32_t result);
void arm_set_nzcv_adc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result);
void arm_set_nzcv_sub(uint32_t a, uint32_t b, uint32_t result);
void arm_set_nzcv_sbc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result);
uint32_t arm_shift_lsl(uint32_t value, uint32_t amount, uint32_t set_carry);
uint32_t arm_shift_lsr(uint32_t value, uint32_t amount, uint32_t set_carry);
uint32_t arm_shift_asr(uint32_t value, uint32_t amount, uint32_t set_carry);
uint32_t arm_shift_ror(uint32_t value, uint32_t amount, uint32_t set_carry);

uint32_t runtime_read_user_reg(uint32_t n);
void runtime_write_user_reg(uint32_t n, uint32_t value);
uint32_t runtime_mrs_cpsr(void);
uint32_t runtime_mrs_spsr(void);
void runtime_msr_cpsr(uint32_t value, uint32_t field_mask);
void runtime_msr_spsr(uint32_t value, uint32_t field_mask);
void runtime_exception_return(uint32_t target);
void runtime_restore_cpsr_from_spsr(void);
void runtime_note_interpreted_exception_return(uint32_t old_mode);

/* Register bank of a mode: 0 usr/sys (and reserved modes), 1 fiq, 2 irq,
 * 3 svc, 4 abt, 5 und. */
uint32_t arm_mode_bank(uint32_t mode);

/* ---- Dispatch and the call-return stack ---- */

#define RUNTIME_CALL_STACK_CAPACITY 1024u

void runtime_dispatch(uint32_t target);
void runtime_dispatch_with_exchange(uint32_t target);
int runtime_has_static_entry(uint32_t pc, uint32_t thumb);
void runtime_call_push_return(uint32_t return_pc);
int runtime_call_should_return(uint32_t pc);
void runtime_call_cancel_return(uint32_t pc);
uint32_t runtime_call_stack_depth(void);
uint32_t runtime_call_stack_floor(void);
const uint32_t* runtime_call_stack_data(void);
void runtime_call_stack_restore(const uint32_t* values, uint32_t count);
void runtime_init(void* bus_handle);
void runtime_shutdown(void);

extern void (*g_runtime_fn_entry_hook)(uint32_t entry_pc);
extern uint32_t g_runtime_insn_trace;
extern int (*g_runtime_force_interp_hook)(uint32_t pc, uint32_t thumb);

/* The hook is a pure test of (pc, T). The addresses it claims in neither
 * instruction set are kept for the hook that answered (a null hook claims
 * nothing), so that the yield test of translated code asks it once per
 * instruction rather than at every pass; runtime_force_interp_hook_claims
 * asks it about (pc, T) and keeps such an address. */
#define RUNTIME_HOOK_VERDICT_SLOTS 4096u
typedef struct RuntimeHookVerdicts {
    int (*hook)(uint32_t pc, uint32_t thumb);
    uint32_t unclaimed[RUNTIME_HOOK_VERDICT_SLOTS]; /* slot (pc >> 1) % slots */
} RuntimeHookVerdicts;
extern RuntimeHookVerdicts g_runtime_hook_verdicts;
/* Moves on whenever an answer is kept or the answers are dropped; never 0.
 * Translated code that confirmed the answers for some addresses knows them
 * unchanged while it has not moved. */
extern uint64_t g_runtime_hook_verdict_epoch;
int runtime_force_interp_hook_claims(uint32_t pc, uint32_t thumb);
/* Drops the kept answers when the installed hook is not the one that gave
 * them. */
void runtime_hook_verdicts_follow(void);
extern int (*g_runtime_ram_dispatch_hook)(uint32_t pc, uint32_t thumb);
extern uint32_t g_runtime_resume_pc;
extern int (*g_bios_hle_hook)(uint32_t swi_number, uint32_t comment_low_byte);
extern uint32_t g_runtime_trace_enabled;

/* Provided by the overlay loader and the miss path. */
int overlay_try_dispatch(uint32_t pc, int thumb);
/* The tail dispatches of run-time compiled overlays. While a fragment that
 * dispatch entered runs (g_runtime_overlay_tail_open), its tail dispatch
 * only leaves the target, which that dispatch takes once the fragment has
 * returned; otherwise they are the dispatches of translated code.
 * overlay_try_dispatch opens the fragment it runs only when
 * g_runtime_overlay_tail_taken says dispatch called it (bit 0; bit 1: with
 * the attention word up to date, as translated code keeps it), and closes it
 * again. */
void runtime_dispatch_tail_from_overlay(uint32_t target);
void runtime_dispatch_with_exchange_tail_from_overlay(uint32_t target);
extern uint32_t g_runtime_overlay_tail_open;
extern uint32_t g_runtime_overlay_tail_taken;
int runtime_dispatch_miss(uint32_t target);
int runtime_bridge_interpret(uint32_t pc, uint32_t thumb, uint32_t stop_lr, uint64_t max_insns);
void runtime_force_interp_step(void);
/* The code the forced-interpretation hook claims, from R[15] on (a pc the
 * caller has found claimed), as steps of runtime_force_interp_step would run
 * it, for as long as the hook claims the pc reached and the yield test lets
 * it (one step while a mod function hook is enabled). */
void runtime_force_interp_run(void);

/* ---- Nesting guard ----
 * Guest code nests native frames wherever a guest call becomes a native call
 * (a BL), wherever a run-time compiled overlay or the interpreter bridge is
 * entered, and at every interrupt. Past the limits below the runtime unwinds
 * the native stack to the host loop with the guest state as it is, as a
 * yield does; the host loop re-enters at R[15]. An interrupt handler that
 * never returns to the code it interrupted is left the same way.
 *
 * runtime_unwind_to_host records R[15] and cpsr and makes every nested
 * activation return: interrupt loops leave, and the next yield test, dispatch
 * or exception return puts R[15] and cpsr back as recorded (code that ran on
 * after the request without knowing of it may have moved them) and returns.
 * runtime_take_pending_unwind does that last step: 1 when an unwind was
 * pending, and the caller must return at once. */
#define RUNTIME_CALL_DEPTH_LIMIT 1000u
#define RUNTIME_ACTIVATION_LIMIT 256u
#define RUNTIME_IRQ_NEST_LIMIT 64u
#define RUNTIME_ACTIVATION_STACK_BUDGET (2u << 20)

void runtime_unwind_to_host(const char* why);
int runtime_take_pending_unwind(void);
/* Non-zero while an unwind out of interrupt handlers is under way, or when
 * the handler running now must be left (see runtime_irq); a loop that runs
 * guest code inside a handler stops when this says so. */
int runtime_handler_must_leave(void);
/* Takes an interrupt that was refused while an unwind was under way, once
 * back at the host loop's level, before the instruction at R[15]; non-zero
 * when one was waiting. */
int runtime_take_deferred_irq(void);
/* Counts one more overlay or bridge activation on the native stack; 0 when
 * the guard refused it (the unwind is then already under way). */
int runtime_activation_enter(void);
void runtime_activation_leave(void);

extern uint64_t g_runtime_nesting_unwinds;
extern uint64_t g_runtime_handler_leaves;
extern uint32_t g_runtime_unwind_pending;

/* ---- SWI and IRQ entry ---- */

void runtime_swi(uint32_t comment);
void runtime_irq(uint32_t return_pc);
/* The undefined-instruction exception for the instruction at pc, in the
 * instruction set the cpsr names: Undefined mode with R14_und = the next
 * instruction's address, SPSR_und = the cpsr, I set, T clear and r15 = the
 * vector at 0x04, charged as the trap costs. The caller goes on from r15. */
void runtime_undefined_instruction(uint32_t pc);

extern uint32_t g_irq_nest_depth;
extern uint32_t g_irq_iret_depth;
extern uint64_t g_runtime_irq_entries;
extern uint64_t g_runtime_irq_max_depth;
extern uint32_t g_runtime_irq_from_halt;
extern int g_force_interp;

/* ---- Time, bus entry points, yield ---- */

void runtime_tick(uint32_t cycles);
uint32_t runtime_mem_cycles(uint32_t addr, uint32_t width, uint32_t sequential);
uint32_t runtime_mul_cycles(uint32_t rs, uint32_t is_signed, uint32_t base);
void runtime_mmio_catch_up(void);
void runtime_resync_horizon(void);

uint32_t bus_read_u8(uint32_t addr);
uint32_t bus_read_u16(uint32_t addr);
uint32_t bus_read_u32(uint32_t addr);
void bus_write_u8(uint32_t addr, uint32_t value);
void bus_write_u16(uint32_t addr, uint32_t value);
void bus_write_u32(uint32_t addr, uint32_t value);

extern int (*g_runtime_bus_read_override)(uint32_t pc, uint32_t addr, uint32_t width, uint32_t value,
                                          uint32_t* out);

extern uint64_t g_runtime_cycles;
// The guest clock up to where the devices have been stepped. The cycles
// charged but not yet given to the devices, g_pending_cycles, are the rest of
// the clock, so a charge moves g_runtime_cycles alone.
extern uint64_t g_runtime_device_cycles;
#define g_pending_cycles (g_runtime_cycles - g_runtime_device_cycles)
// The clock at which the next device event is due. The cycles left before
// it, g_event_budget, are the rest, so a charge moves g_runtime_cycles alone
// and the budget falls with it.
extern uint64_t g_runtime_event_deadline;
#define g_event_budget ((int64_t)(g_runtime_event_deadline - g_runtime_cycles))
// The clock beyond which a charge is left to runtime_tick: the deadline less
// the tick floor (below), worked out again whenever either changes.
extern int64_t g_runtime_tick_limit;
static inline void runtime_tick_limit_refresh(void);
// An event overdue by more cycles than the clock has run is due at clock 0:
// a deadline before it would wrap to the top of the clock's range, where the
// unsigned clock-against-deadline tests (the bridge's) never reach it and
// the devices would never be stepped again. Overdue by any amount, the next
// charge settles all the same.
static inline void runtime_set_event_budget(int64_t budget) {
    const int no_wrap = budget >= 0 || (uint64_t)0 - (uint64_t)budget <= g_runtime_cycles;
    g_runtime_event_deadline = no_wrap ? g_runtime_cycles + (uint64_t)budget : 0;
    runtime_tick_limit_refresh();
}
// Sets the clock, or the cycles not yet given to the devices, leaving the
// other and the budget as they are.
static inline void runtime_set_cycles(uint64_t cycles) {
    const uint64_t pending = g_pending_cycles;
    const int64_t budget = g_event_budget;
    g_runtime_cycles = cycles;
    g_runtime_device_cycles = cycles - pending;
    runtime_set_event_budget(budget);
}
static inline void runtime_set_pending_cycles(uint64_t pending) {
    g_runtime_device_cycles = g_runtime_cycles - pending;
}
// Advanced by the session after every state load, so code that caches guest
// state can tell that the machine jumped.
extern uint64_t g_runtime_state_epoch;
extern uint8_t g_in_device_tick;
extern uint64_t g_runtime_vblank_starts;
extern uint32_t g_runtime_shadow_tick;
extern uint64_t g_runtime_shadow_cycles;
extern uint64_t g_idle_disturb_epoch;
extern uint32_t g_last_mmio_read_pc;
extern uint32_t g_last_mmio_read_addr;
extern uint32_t g_last_mmio_read_width;
extern const char* g_tick_ctx;

bool runtime_should_yield(void);
void runtime_idle_backedge(uint32_t loop_pc);

/* The back-edge of a busy loop, as the last runtime_idle_backedge left it:
 * while loop_pc is that loop's (0: none), a pass that changes register reg
 * (15: the cpsr) again, from the value *value holds, does nothing at the
 * back-edge but record the new value there, and translated code may do
 * that itself. */
typedef struct RuntimeIdleHint {
    uint32_t loop_pc;
    uint32_t reg;
    uint32_t* value;
} RuntimeIdleHint;
extern RuntimeIdleHint g_runtime_idle_hint;

/* What the inline fast paths of compiled-in fragments read
 * (runtime/overlay_runtime_arm.h). runtime_tick is exactly "add the cycles to
 * the clock (the pending cycles grow and the budget falls with it), then
 * runtime_tick_settle";
 * the settle step has nothing to do while the budget is at least 1, no DMA
 * stall is waiting and no interrupt can be taken. The gates are non-zero
 * whenever the full entry points must run: no active devices, a host-service
 * hook, the cycle probe (tick); the hang watchdog or its unread switch
 * (yield). The pointers always point somewhere (a quiet stand-in without a
 * bus). */
void runtime_tick_settle(void);
extern uint32_t g_runtime_tick_gate;
extern uint32_t g_runtime_yield_gate;
extern const uint8_t* g_runtime_io_regs;
extern const uint32_t* g_runtime_dma_steal;
extern const bool* g_runtime_halted;
extern uint8_t g_runtime_mem_cycle_table[16][2][2]; /* [addr >> 24 & 15][width == 4][sequential] */

/* One word that the inline fast paths of translated code read in place of
 * the inputs of the yield test and the tick: RUNTIME_ATTEND_YIELD is set
 * while a VBlank is not yet yielded for, or the yield gate, a break pc,
 * quit, halt or the instruction trace is set; RUNTIME_ATTEND_TICK while the
 * tick gate, shadow mode, a DMA stall, halt, or IE AND IF is. Working it
 * out also drops the kept answers of a forced-interpretation hook no longer
 * installed. The inputs change only inside the runtime, so the runtime
 * works the word out again wherever control goes back to translated code
 * after they may have changed: after runtime_tick settled or served the
 * host, after runtime_tick_settle, where runtime_should_yield answers a
 * VBlank, when dispatch enters translated code from anywhere but translated
 * code, after an out-of-line bus access that can reach the devices or a
 * mod's entry hook, and where the runtime itself sets one. A bit that is set
 * only sends the fast path to the entry point, which decides as it always
 * does; a bit that is clear is never stale. */
#define RUNTIME_ATTEND_YIELD 1u
#define RUNTIME_ATTEND_TICK 2u
extern uint32_t g_runtime_attention;
/* The tick's bit in the form its fast path compares with the budget left
 * after the charge: 1 while it is clear, and above every budget while it is
 * set. */
extern int64_t g_runtime_tick_floor;
static inline void runtime_tick_limit_refresh(void) {
    g_runtime_tick_limit = (int64_t)(g_runtime_event_deadline - (uint64_t)g_runtime_tick_floor);
}
/* The yield bit in the form its fast path meets it: XORed into the kept
 * answer of the forced-interpretation hook (always an even address) it
 * leaves no answer that matches while the bit is set. */
extern uint32_t g_runtime_yield_key;
/* runtime_dispatch and runtime_dispatch_with_exchange as translated code
 * calls them: the attention word is up to date there, and is worked out
 * again only if dispatch itself runs something that may change it. */
void runtime_dispatch_from_translated(uint32_t target);
/* The rows found for the targets dispatched to most recently, one per slot
 * by pc: a loop that leaves its fragment and comes back through dispatch
 * every pass costs a compare instead of the index walk. They never go
 * stale: the tables do not change. */
#define RUNTIME_RECENT_TARGETS 256u
typedef struct RuntimeRecentTarget {
    uint32_t key; /* pc | instruction set; no real key is all ones */
    const DispatchEntry* row;
    /* The row's fragment when entering it needs no check of its own (its
     * code is not in RAM), else null. */
    void (*plain_fn)(void);
} RuntimeRecentTarget;
typedef struct RuntimeRecentTargets {
    RuntimeRecentTarget slot[RUNTIME_RECENT_TARGETS];
} RuntimeRecentTargets;
extern RuntimeRecentTargets g_runtime_recent_targets;
static inline RuntimeRecentTarget* runtime_recent_target(uint32_t pc) {
    return &g_runtime_recent_targets.slot[(pc >> 1) & (RUNTIME_RECENT_TARGETS - 1u)];
}
/* The fragment translated code may enter at once for a target it has been
 * to before, or null when dispatch has more to do: an unwind is under way,
 * the trace is on, the forced-interpretation hook may claim the target (it
 * is installed and its answer for the target is not kept, which translated
 * code keeps current), the RAM hook may claim it, or the row is not kept or
 * needs its own check. */
static inline void (*runtime_plain_target(uint32_t target))(void) {
    const uint32_t pc = target & ~1u;
    const uint32_t key = pc | ((g_cpu.cpsr & CPSR_T_BIT) ? 1u : 0u);
    const RuntimeRecentTarget* recent = runtime_recent_target(pc);
    void (*const fn)(void) = recent->plain_fn;
    const int hook_leaves = g_runtime_force_interp_hook == 0 ||
                            g_runtime_hook_verdicts.unclaimed[(pc >> 1) % RUNTIME_HOOK_VERDICT_SLOTS] == pc;
    const int ram_hook = pc - 0x02000000u < 0x02000000u && g_runtime_ram_dispatch_hook != 0;
    const int plain = ((g_runtime_unwind_pending | g_runtime_trace_enabled) == 0) & hook_leaves & !ram_hook &
                      (recent->key == key);
    return plain ? fn : 0;
}
void runtime_dispatch_with_exchange_from_translated(uint32_t target);
void runtime_attention_refresh(void);

/* Work RAM as the bus entry points read and write it, the bus's record of
 * the executing pc that every read refreshes, and the bus's write observer
 * slot (null members without a bus). */
typedef struct RuntimeRamView {
    uint8_t* ewram; /* 256 KiB, mirrored through 0x02xxxxxx */
    uint8_t* iwram; /* 32 KiB, mirrored through 0x03xxxxxx */
    uint32_t* fetch_pc;
    bool* bios_readable;
    bool* fetch_thumb;
    const void* write_observer; /* the address of the bus's observer pointer */
    const uint8_t* code_blocks; /* work RAM holding decoded code, 64-byte blocks, EWRAM's then IWRAM's */
} RuntimeRamView;
extern RuntimeRamView g_runtime_ram_view;
extern uint32_t g_runtime_break_pc;
extern uint32_t g_runtime_force_interp_step_active;
extern uint8_t g_frame_present_quit;
extern uint64_t g_runtime_yielded_vblank_start;

extern uint8_t g_idle_elision_on;
extern uint64_t g_idle_confirmed_sites;
extern uint64_t g_idle_skipped_iters;
extern uint64_t g_idle_skipped_cycles;
extern uint64_t g_vcount_spin_progress;
extern uint8_t g_phase_prof;
extern uint64_t g_prof_scanline_count;
extern uint64_t g_prof_scanline_ns;

/* ---- Diagnostics ---- */

enum {
    RUNTIME_TRACE_DISPATCH = 1,
    RUNTIME_TRACE_EXCHANGE = 2,
    RUNTIME_TRACE_SWI = 3,
    RUNTIME_TRACE_MEM_WRITE = 4,
    RUNTIME_TRACE_BRANCH = 5,
    RUNTIME_TRACE_IRQ = 6,
    RUNTIME_TRACE_CALL = 7,
    RUNTIME_TRACE_MEM_READ = 8,
};

typedef struct RuntimeTraceEntry {
    uint32_t seq;
    uint64_t cycles;
    uint32_t kind;
    uint32_t pc;
    uint32_t cpsr;
    uint32_t addr;
    uint32_t value;
    uint32_t aux;
    uint32_t r0, r1, r2, r3, r4, r5;
    uint32_t r12;
    uint32_t sp;
    uint32_t lr;
} RuntimeTraceEntry;

/* One record of the instruction fingerprint ring and of the "GFP1" file. */
typedef struct RuntimeInsnFingerprint {
    uint64_t cycles;
    uint32_t pc;
    uint32_t cpsr;
    uint32_t r[16];
} RuntimeInsnFingerprint;

typedef struct RuntimeIrqLogEntry {
    uint64_t cycles;
    uint32_t source;
    uint32_t return_pc;
    uint32_t cpsr;
    uint32_t from_halt;
} RuntimeIrqLogEntry;

typedef struct RuntimeSwiLogEntry {
    uint64_t cycles;
    uint32_t comment;
    uint32_t return_pc;
    uint32_t r0;
    uint32_t r1;
    uint32_t r2;
    uint32_t lr;
    uint32_t iwflags;
} RuntimeSwiLogEntry;

/* The runtime's fatal stops end here: the hook (the session's, which writes
 * the battery save and its diagnostics while the program can still do so
 * safely) runs once, then the process aborts. */
typedef void (*RuntimeFatalStopHook)(void);
void runtime_set_fatal_stop_hook(RuntimeFatalStopHook hook);
#if defined(__GNUC__)
__attribute__((noreturn))
#endif
void runtime_fatal_stop(void);

void runtime_trace_reset(void);
void runtime_trace_event(uint32_t kind, uint32_t pc, uint32_t addr, uint32_t value, uint32_t aux);
static inline int runtime_trace_enabled(void) { return g_runtime_trace_enabled != 0; }
void runtime_trace_dump_recent(uint32_t n);
uint32_t runtime_trace_copy_recent(RuntimeTraceEntry* out, uint32_t max);

void runtime_insn_fp(void);
void runtime_fp_reset(void);
uint32_t runtime_fp_count(void);
uint32_t runtime_fp_save_file(const char* path);
/* The bytes runtime_fp_save_file writes, for a caller that writes the file
 * itself: the 16-byte header, then one 80-byte record per instruction,
 * oldest first; an empty ring is the header with a count of 0. Returns the
 * size of the image and fills out only when capacity holds all of it. */
uint64_t runtime_fp_image(unsigned char* out, uint64_t capacity);
/* len bytes of that image from offset (fewer at its end) into out, for a
 * caller that writes it a piece at a time; returns how many. */
uint64_t runtime_fp_image_part(uint64_t offset, unsigned char* out, uint64_t len);
uint32_t runtime_fp_save_tail_csv(const char* path, uint32_t n);
uint32_t runtime_fp_query_pc(uint32_t pc, uint32_t max, uint64_t* out);
uint32_t runtime_current_pc(void);

void runtime_irq_log_record(uint32_t source, uint32_t return_pc, uint32_t cpsr);
uint32_t runtime_irq_log_save_file(const char* path);
uint32_t runtime_irq_log_count(void);
uint32_t runtime_swi_log_count(void);
uint32_t runtime_irq_log_copy_recent(RuntimeIrqLogEntry* out, uint32_t max);
void runtime_swi_log_record(uint32_t comment, uint32_t return_pc, uint32_t r0, uint32_t r1, uint32_t r2,
                            uint32_t lr, uint32_t iwflags);
uint32_t runtime_swi_log_save_file(const char* path);

/* ---- Guest symbol maps ---- */

typedef struct GbaSymbol {
    uint32_t addr;
    const char* name;
} GbaSymbol;

typedef struct GbaDataSymbol {
    uint32_t start;
    uint32_t size; /* 0 counts as 32 bytes */
    const char* name;
} GbaDataSymbol;

void gba_symbol_register_cart(const GbaSymbol* rows, uint32_t count);
void gba_symbol_register_bios(const GbaSymbol* rows, uint32_t count);
void gba_data_symbol_register_cart(const GbaDataSymbol* rows, uint32_t count);
const char* gba_symbol_lookup(uint32_t addr, int32_t* offset);
const char* gba_data_symbol_lookup(uint32_t addr, uint32_t* offset);

#ifdef __cplusplus
}
#endif

#endif
