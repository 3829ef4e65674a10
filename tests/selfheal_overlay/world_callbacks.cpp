#include "world_callbacks.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "diff_world.h"
#include "selfheal/overlay_emitter.h"

// A callback table whose slots are the test world's contract functions,
// found by name.
GbaOverlayCallbacks test_world_callbacks() {
    std::unordered_map<std::string, const void*> by_name;
    for (const auto& [name, addr] : contract_symbols()) by_name[name] = addr;
    GbaOverlayCallbacks cb{};
    auto fn = [&](const char* name, auto& slot) {
        const void* p = by_name.at(name);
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
    return cb;
}
