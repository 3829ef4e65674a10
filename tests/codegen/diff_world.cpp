/*
 * Backs the contract functions with a single global, g_world, and turns its results into something
 * a test can compare. Calls from generated code land in the w_ functions, which read and write the
 * hashed memory, add to the cycle count or append to a recorder. The interpreter gets the same
 * memory contents and access costs by using TestMemory and test_access_cycles directly. A run
 * starts with GeneratedWorld::reset; cpu_to_interp copies a starting CPU state across for the
 * interpreter, and compare_states lists the differences afterwards.
 */
#include "diff_world.h"

#include <cstdio>
#include <cstring>

#include "armv4t/instr.h"
#include "runtime/runtime.h"

namespace {

// The SplitMix64 step: an add followed by two xor-shift-multiply rounds, so neighbouring addresses
// give unrelated values. It keeps no state, so equal inputs hash alike.
uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

void TestMemory::reset(uint64_t seed) {
    seed_ = seed;
    bytes_.clear();
    writes.clear();
}

uint8_t TestMemory::read8(uint32_t addr) const {
    auto it = bytes_.find(addr);
    if (it != bytes_.end()) return it->second;
    // The hash is recomputed on each read instead of being stored, which lets reads stay const.
    // Two memories with the same seed therefore agree on unwritten bytes whatever order they are
    // read in.
    return static_cast<uint8_t>(mix(seed_ ^ (uint64_t(addr) << 8)) >> 24);
}

// Little-endian, with no alignment applied: a read at 0x101 takes bytes 0x101 and 0x102. Any
// rounding or rotation of a misaligned address has to happen in the caller.
uint16_t TestMemory::read16(uint32_t addr) const {
    return static_cast<uint16_t>(read8(addr) | (read8(addr + 1) << 8));
}

uint32_t TestMemory::read32(uint32_t addr) const {
    return uint32_t(read8(addr)) | (uint32_t(read8(addr + 1)) << 8) | (uint32_t(read8(addr + 2)) << 16) |
           (uint32_t(read8(addr + 3)) << 24);
}

// Each store logs one record with its width, so two byte stores and one halfword store leave the
// same bytes but different logs.
void TestMemory::write8(uint32_t addr, uint8_t value) {
    put(addr, value);
    writes.push_back({addr, 1, value});
}

void TestMemory::write16(uint32_t addr, uint16_t value) {
    put(addr, uint8_t(value));
    put(addr + 1, uint8_t(value >> 8));
    writes.push_back({addr, 2, value});
}

void TestMemory::write32(uint32_t addr, uint32_t value) {
    for (int i = 0; i < 4; ++i) put(addr + i, uint8_t(value >> (8 * i)));
    writes.push_back({addr, 4, value});
}

void TestMemory::load(uint32_t addr, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) put(addr + uint32_t(i), bytes[i]);
}

// A nonsequential word access at 0x03000004 costs 1 + 0 (region 3 % 3) + 1 (word) + 2
// (nonsequential) + 1 (address bit 2) = 5; the same access made sequentially costs 3. The result
// is at least 1. Regions three apart, such as 2 and 5, cost the same.
uint32_t test_access_cycles(uint32_t addr, uint32_t width, bool sequential) {
    const uint32_t region = (addr >> 24) & 0xF;
    return 1 + (region % 3) + (width == 4 ? 1 : 0) + (sequential ? 0 : 2) + ((addr >> 2) & 1);
}

GeneratedWorld g_world;

// Everything but the two trace flags returns to its default, including yield_after, on_dispatch
// and model_call_stack, so a test must set those after the reset. The object is assigned in place,
// which keeps the flag addresses handed out by contract_symbols() valid.
void GeneratedWorld::reset(uint64_t memory_seed) {
    const uint32_t keep_trace = trace_enabled, keep_insn = insn_trace;
    *this = GeneratedWorld{};
    memory.reset(memory_seed);
    trace_enabled = keep_trace;
    insn_trace = keep_insn;
}

namespace {

extern "C" {
uint32_t w_bus_read_u8(uint32_t a) {
    return g_world.memory.read8(a);
}
uint32_t w_bus_read_u16(uint32_t a) {
    return g_world.memory.read16(a);
}
uint32_t w_bus_read_u32(uint32_t a) {
    return g_world.memory.read32(a);
}
void w_bus_write_u8(uint32_t a, uint32_t v) {
    g_world.memory.write8(a, uint8_t(v));
}
void w_bus_write_u16(uint32_t a, uint32_t v) {
    g_world.memory.write16(a, uint16_t(v));
}
void w_bus_write_u32(uint32_t a, uint32_t v) {
    g_world.memory.write32(a, v);
}
uint32_t w_mem_cycles(uint32_t a, uint32_t w, uint32_t seq) {
    return test_access_cycles(a, w, seq != 0);
}
uint32_t w_mul_cycles(uint32_t v, uint32_t is_signed, uint32_t extra) {
    return armv4t::mul_wait_cycles(v, is_signed != 0, extra);
}
void w_tick(uint32_t c) {
    g_world.cycles += c;
}
// The count goes up before the comparison: with yield_after = 3, checks one to three answer false
// and the fourth and later ones true. The default of UINT64_MAX is never exceeded.
bool w_should_yield(void) {
    return ++g_world.yield_checks > g_world.yield_after;
}
void w_insn_fp(void) {
    ++g_world.insn_fps;
}
void w_trace_event(uint32_t kind, uint32_t pc, uint32_t addr, uint32_t value, uint32_t aux) {
    // Like the runtime's event routine: nothing is recorded while disarmed,
    // which is what lets compiled-in fragments call it unguarded.
    if (!g_world.trace_enabled) return;
    g_world.trace.push_back({kind, pc, addr, value, aux});
}
void w_dispatch(uint32_t t) {
    // Recorded before the hook runs, so dispatches made by a nested fragment follow their parent's
    // in the list.
    g_world.dispatches.push_back(t);
    if (g_world.on_dispatch) g_world.on_dispatch(t);
}
// The target is logged with bit 0 intact, and that bit then selects the state: 0x08000101 sets T,
// 0x08000100 clears it. Unlike w_dispatch, this does not call on_dispatch.
void w_dispatch_x(uint32_t t) {
    g_world.exchanges.push_back(t);
    if (t & 1u)
        g_cpu.cpsr |= CPSR_T_BIT;
    else
        g_cpu.cpsr &= ~CPSR_T_BIT;
}
void w_push_return(uint32_t r) {
    g_world.pushes.push_back(r);
    // Bit 0 is dropped here and in the two functions below, so a Thumb return address matches with
    // or without it.
    if (g_world.model_call_stack) g_world.call_stack.push_back(r & ~1u);
}
int w_should_return(uint32_t pc) {
    if (!g_world.model_call_stack) return 0;
    // Searches from the newest entry down and drops the match with everything above it: with A, B,
    // C pushed, a return to B leaves only A. If nothing matches, the stack is left as it was.
    for (size_t i = g_world.call_stack.size(); i-- > 0;) {
        if (g_world.call_stack[i] == (pc & ~1u)) {
            g_world.call_stack.resize(i);
            return 1;
        }
    }
    return 0;
}
void w_cancel_return(uint32_t r) {
    g_world.cancels.push_back(r);
    // Only a matching top entry is popped; if w_should_return has already removed it, the entries
    // below stay untouched.
    if (g_world.model_call_stack && !g_world.call_stack.empty() && g_world.call_stack.back() == (r & ~1u))
        g_world.call_stack.pop_back();
}
void w_swi(uint32_t n) {
    g_world.swis.push_back(n);
}
void w_idle_backedge(uint32_t t) {
    g_world.idle_backedges.push_back(t);
}
void w_unimplemented(const char* name, uint32_t pc) {
    // A std::string must not be built from a null pointer, hence the substitute text.
    g_world.unimplemented.push_back(name ? name : "(null)");
}
int w_mod_entry(uint32_t, int, ArmCpuState*) {
    return 0;
}
}

// This and s_resume_pc give generated code real storage to link against; the hook starts out null.
void (*s_fn_entry_hook)(uint32_t) = nullptr;
uint32_t s_resume_pc = 0;

}  // namespace

// Data names map to the address of the variable and function names to the function itself. All
// have static lifetime, so the table can outlast a single run.
TccModule::Symbols contract_symbols() {
    return {
        {"g_cpu", &g_cpu},
        {"g_runtime_insn_trace", &g_world.insn_trace},
        {"g_runtime_trace_enabled", &g_world.trace_enabled},
        {"g_runtime_fn_entry_hook", &s_fn_entry_hook},
        {"g_runtime_resume_pc", &s_resume_pc},
        {"bus_read_u8", (const void*)w_bus_read_u8},
        {"bus_read_u16", (const void*)w_bus_read_u16},
        {"bus_read_u32", (const void*)w_bus_read_u32},
        {"bus_write_u8", (const void*)w_bus_write_u8},
        {"bus_write_u16", (const void*)w_bus_write_u16},
        {"bus_write_u32", (const void*)w_bus_write_u32},
        {"runtime_mem_cycles", (const void*)w_mem_cycles},
        {"runtime_mul_cycles", (const void*)w_mul_cycles},
        {"runtime_tick", (const void*)w_tick},
        {"runtime_should_yield", (const void*)w_should_yield},
        {"runtime_insn_fp", (const void*)w_insn_fp},
        {"runtime_trace_event", (const void*)w_trace_event},
        {"runtime_dispatch", (const void*)w_dispatch},
        {"runtime_dispatch_with_exchange", (const void*)w_dispatch_x},
        {"runtime_call_push_return", (const void*)w_push_return},
        {"runtime_call_should_return", (const void*)w_should_return},
        {"runtime_call_cancel_return", (const void*)w_cancel_return},
        {"runtime_swi", (const void*)w_swi},
        {"runtime_idle_backedge", (const void*)w_idle_backedge},
        {"runtime_unimplemented_op", (const void*)w_unimplemented},
        {"gba_mod_function_entry", (const void*)w_mod_entry},
        // The runtime's own register-file helpers.
        {"arm_cond_passes", (const void*)arm_cond_passes},
        {"arm_set_nz", (const void*)arm_set_nz},
        {"arm_set_nzc_logic", (const void*)arm_set_nzc_logic},
        {"arm_set_nzcv_add", (const void*)arm_set_nzcv_add},
        {"arm_set_nzcv_adc", (const void*)arm_set_nzcv_adc},
        {"arm_set_nzcv_sub", (const void*)arm_set_nzcv_sub},
        {"arm_set_nzcv_sbc", (const void*)arm_set_nzcv_sbc},
        {"runtime_read_user_reg", (const void*)runtime_read_user_reg},
        {"runtime_write_user_reg", (const void*)runtime_write_user_reg},
        {"runtime_mrs_cpsr", (const void*)runtime_mrs_cpsr},
        {"runtime_mrs_spsr", (const void*)runtime_mrs_spsr},
        {"runtime_msr_cpsr", (const void*)runtime_msr_cpsr},
        {"runtime_msr_spsr", (const void*)runtime_msr_spsr},
        {"runtime_exception_return", (const void*)runtime_exception_return},
        {"runtime_restore_cpsr_from_spsr", (const void*)runtime_restore_cpsr_from_spsr},
    };
}

// The status register is unpacked into fields, while the banks are copied raw. The sizes come from
// the destination, so both structures must keep the same bank order and element types.
void cpu_to_interp(const ArmCpuState& cpu, armv4t::CPUState& s) {
    std::memset(&s, 0, sizeof s);
    std::memcpy(s.r, cpu.R, sizeof s.r);
    armv4t::cpsr_unpack(s.cpsr, cpu.cpsr);
    std::memcpy(s.r13_bank, cpu.r13_bank, sizeof s.r13_bank);
    std::memcpy(s.r14_bank, cpu.r14_bank, sizeof s.r14_bank);
    std::memcpy(s.spsr_bank, cpu.spsr_bank, sizeof s.spsr_bank);
    std::memcpy(s.r8_r12_usr, cpu.r8_r12_usr, sizeof s.r8_r12_usr);
    std::memcpy(s.r8_r12_fiq, cpu.r8_r12_fiq, sizeof s.r8_r12_fiq);
    // The interpreter state holds the T bit twice, here and in cpsr.t; compare_states reports it
    // if they ever differ.
    s.thumb = (cpu.cpsr & CPSR_T_BIT) ? 1 : 0;
}

std::string compare_states(const ArmCpuState& gen, const armv4t::CPUState& ref) {
    std::string out;
    char buf[160];
    // An idx below zero marks a value that is not an array element and is printed without a
    // subscript.
    auto check = [&](const char* what, int idx, uint32_t g, uint32_t r) {
        if (g == r) return;
        if (idx < 0)
            std::snprintf(buf, sizeof buf, "  %s: generated 0x%08X, interpreter 0x%08X\n", what, g, r);
        else
            std::snprintf(buf, sizeof buf, "  %s[%d]: generated 0x%08X, interpreter 0x%08X\n", what, idx, g,
                          r);
        out += buf;
    };
    // Includes r15, so both sides must leave the program counter in the same form before they are
    // compared.
    for (int i = 0; i < 16; ++i) check("r", i, gen.R[i], ref.r[i]);
    check("cpsr", -1, gen.cpsr, armv4t::cpsr_pack(ref.cpsr));
    for (int i = 0; i < 6; ++i) {
        check("r13_bank", i, gen.r13_bank[i], ref.r13_bank[i]);
        check("r14_bank", i, gen.r14_bank[i], ref.r14_bank[i]);
        check("spsr_bank", i, gen.spsr_bank[i], ref.spsr_bank[i]);
    }
    for (int i = 0; i < 5; ++i) {
        check("r8_r12_usr", i, gen.r8_r12_usr[i], ref.r8_r12_usr[i]);
        check("r8_r12_fiq", i, gen.r8_r12_fiq[i], ref.r8_r12_fiq[i]);
    }
    // Tests the reference against itself, so the result can be non-empty even when every register
    // matches.
    if (ref.thumb != ref.cpsr.t) out += "  interpreter thumb flag disagrees with its T bit\n";
    return out;
}

std::string describe_cpu(const ArmCpuState& c) {
    std::string out;
    char buf[200];
    // Four registers to a row; the last row starts at 12, so i + 3 stops at r15.
    for (int i = 0; i < 16; i += 4) {
        std::snprintf(buf, sizeof buf, "  r%-2d %08X  r%-2d %08X  r%-2d %08X  r%-2d %08X\n", i, c.R[i], i + 1,
                      c.R[i + 1], i + 2, c.R[i + 2], i + 3, c.R[i + 3]);
        out += buf;
    }
    std::snprintf(buf, sizeof buf, "  cpsr %08X  spsr[bank] %08X %08X %08X %08X %08X %08X\n", c.cpsr,
                  c.spsr_bank[0], c.spsr_bank[1], c.spsr_bank[2], c.spsr_bank[3], c.spsr_bank[4],
                  c.spsr_bank[5]);
    out += buf;
    return out;
}
