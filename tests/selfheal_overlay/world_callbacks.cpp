/*
 * Builds the callback table through which overlay code reaches the code generator tests' world.
 * The contract symbols are first indexed by name, then their addresses are copied into the table's
 * slots, and the remaining fields are pointed at values with static storage. The ordinary slots
 * and the fast-path record take their functions from the same index, so either route ends in the
 * same world function. The table is returned by value, but the record and the values it points at
 * are shared by the tables of all calls.
 */
#include "world_callbacks.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include "diff_world.h"
#include "selfheal/overlay_emitter.h"

namespace {

// The access cycles of the fast-path record: the world's rule at
// word-aligned addresses.
const uint8_t (*world_cycle_table())[2][2] {
    // The first index is bits 24 to 27 of the address, the second is 1 for a 4-byte access and 0
    // for a 2-byte one, the third is 1 for a sequential access. So cycles[8][1][0] holds
    // test_access_cycles(0x08000000, 4, false). The storage is static because the caller keeps
    // only a pointer to it.
    static uint8_t cycles[16][2][2];
    for (uint32_t r = 0; r < 16; ++r)
        for (uint32_t w = 0; w < 2; ++w)
            for (uint32_t seq = 0; seq < 2; ++seq)
                cycles[r][w][seq] = static_cast<uint8_t>(test_access_cycles(r << 24, w ? 4u : 2u, seq != 0));
    return cycles;
}

}  // namespace

// A callback table whose slots are the test world's contract functions,
// found by name.
GbaOverlayCallbacks test_world_callbacks() {
    std::unordered_map<std::string, const void*> by_name;
    for (const auto& [name, addr] : contract_symbols()) by_name[name] = addr;
    GbaOverlayCallbacks cb{};
    // The slot is a generic reference because the slots have many different pointer types, for
    // functions as well as for data such as g_runtime_trace_enabled.
    auto fn = [&](const char* name, auto& slot) {
        // A name the world does not list makes at() throw std::out_of_range, so a misspelt or
        // dropped symbol stops the setup here instead of leaving a null slot.
        const void* p = by_name.at(name);
        // Copies the bytes of the address, since a static_cast cannot turn a const void* into a
        // function pointer. The slot must be as wide as a pointer.
        std::memcpy(&slot, &p, sizeof p);
    };
    cb.abi = tarnwick::kOverlayAbi;
    cb.cpu = &g_cpu;
    fn("g_runtime_insn_trace", cb.insn_trace);
    fn("g_runtime_trace_enabled", cb.trace_enabled);
    fn("g_runtime_fn_entry_hook", cb.entry_hook);
    fn("bus_read_u32", cb.bus_read_u32);
    fn("bus_read_u16", cb.bus_read_u16);
    fn("bus_read_u8", cb.bus_read_u8);
    fn("bus_write_u32", cb.bus_write_u32);
    fn("bus_write_u16", cb.bus_write_u16);
    fn("bus_write_u8", cb.bus_write_u8);
    fn("arm_cond_passes", cb.arm_cond_passes);
    fn("arm_set_nz", cb.arm_set_nz);
    fn("arm_set_nzc_logic", cb.arm_set_nzc_logic);
    fn("arm_set_nzcv_add", cb.arm_set_nzcv_add);
    fn("arm_set_nzcv_adc", cb.arm_set_nzcv_adc);
    fn("arm_set_nzcv_sub", cb.arm_set_nzcv_sub);
    fn("arm_set_nzcv_sbc", cb.arm_set_nzcv_sbc);
    fn("runtime_dispatch", cb.runtime_dispatch);
    fn("runtime_dispatch_with_exchange", cb.runtime_dispatch_with_exchange);
    fn("runtime_call_push_return", cb.runtime_call_push_return);
    fn("runtime_call_should_return", cb.runtime_call_should_return);
    fn("runtime_call_cancel_return", cb.runtime_call_cancel_return);
    fn("runtime_tick", cb.runtime_tick);
    fn("runtime_should_yield", cb.runtime_should_yield);
    fn("runtime_mem_cycles", cb.runtime_mem_cycles);
    fn("runtime_mul_cycles", cb.runtime_mul_cycles);
    fn("runtime_swi", cb.runtime_swi);
    fn("runtime_mrs_cpsr", cb.runtime_mrs_cpsr);
    fn("runtime_mrs_spsr", cb.runtime_mrs_spsr);
    fn("runtime_msr_cpsr", cb.runtime_msr_cpsr);
    fn("runtime_msr_spsr", cb.runtime_msr_spsr);
    fn("runtime_read_user_reg", cb.runtime_read_user_reg);
    fn("runtime_write_user_reg", cb.runtime_write_user_reg);
    fn("runtime_exception_return", cb.runtime_exception_return);
    fn("runtime_restore_cpsr_from_spsr", cb.runtime_restore_cpsr_from_spsr);
    fn("runtime_insn_fp", cb.runtime_insn_fp);
    fn("runtime_trace_event", cb.runtime_trace_event);
    fn("runtime_unimplemented_op", cb.runtime_unimplemented_op);
    fn("runtime_idle_backedge", cb.runtime_idle_backedge);
    fn("gba_mod_function_entry", cb.gba_mod_function_entry);
    // Static, because the returned table holds their addresses after this function has ended.
    static uint32_t no_break = 0;
    static uint64_t clock = 0;
    cb.break_pc = &no_break;
    cb.cycles = &clock;
    // The fast paths are the world's functions themselves.
    static GbaOverlayFastPaths fast{};
    fast.mem_cycle_table = world_cycle_table();
    fn("runtime_tick", fast.runtime_tick);
    fn("runtime_should_yield", fast.runtime_should_yield);
    fn("bus_read_u8", fast.bus_read_u8);
    fn("bus_read_u16", fast.bus_read_u16);
    fn("bus_read_u32", fast.bus_read_u32);
    fn("bus_write_u8", fast.bus_write_u8);
    fn("bus_write_u16", fast.bus_write_u16);
    fn("bus_write_u32", fast.bus_write_u32);
    // ... and every tick and yield test is theirs to make.
    static const int64_t every_tick = INT64_MIN;
    static const uint32_t no_key = 0;
    static uint32_t no_answers[OVERLAY_HOOK_VERDICT_SLOTS];
    // Refilled on each call, so the answers are 1 again even if something wrote to them through an
    // earlier table.
    for (uint32_t& w : no_answers) w = 1u;
    fast.tick_limit = &every_tick;
    fast.yield_key = &no_key;
    fast.hook_unclaimed = no_answers;
    fn("runtime_dispatch", fast.tail_dispatch);
    fn("runtime_dispatch_with_exchange", fast.tail_dispatch_with_exchange);
    static const int hooks_enabled = 1;
    static uint32_t no_value = 0;
    static GbaOverlayIdleHint no_loop{1u, 0u, &no_value};
    fast.mod_hooks_active = &hooks_enabled;
    fast.idle_hint = &no_loop;
    static const uint64_t answers_as_ever = 1;
    fast.hook_verdict_epoch = &answers_as_ever;
    cb.fast = &fast;
    return cb;
}
