#include "world_callbacks.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "diff_world.h"
#include "selfheal/overlay_emitter.h"

namespace {

// The overlay's fast paths read this record. Its gates are up, so every
// tick and yield test goes to the world's functions, and without work RAM
// every access goes to the world's memory; access cycles come from a table of
// the world's rule at word-aligned addresses.
const GbaOverlayShared* world_shared() {
    static uint32_t gate_up = 1, quiet = 0;
    static uint64_t pending = 0, vblanks = 0;
    static int64_t budget = 1;
    static uint8_t quit = 0, not_halted = 0, no_io[0x400] = {};
    static const uint8_t* io = no_io;
    static const uint8_t* halted = &not_halted;
    static const uint32_t* steal = &quiet;
    static int (*const no_hook)(uint32_t, uint32_t) = nullptr;
    static int (*const no_override)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t*) = nullptr;
    static const GbaOverlayRamView no_ram{};
    static uint8_t cycles[16][2][2];
    for (uint32_t r = 0; r < 16; ++r)
        for (uint32_t w = 0; w < 2; ++w)
            for (uint32_t seq = 0; seq < 2; ++seq)
                cycles[r][w][seq] = static_cast<uint8_t>(test_access_cycles(r << 24, w ? 4u : 2u, seq != 0));
    static GbaOverlayShared shared{};
    shared.tick_gate = &gate_up;
    shared.shadow_tick = &quiet;
    shared.pending_cycles = &pending;
    shared.event_budget = &budget;
    shared.io_regs = &io;
    shared.dma_steal = &steal;
    shared.halted = &halted;
    shared.vblank_starts = &vblanks;
    shared.yielded_vblank_start = &vblanks;
    shared.yield_gate = &gate_up;
    shared.present_quit = &quit;
    shared.force_interp_hook = &no_hook;
    shared.mem_cycle_table = cycles;
    shared.ram_view = &no_ram;
    shared.bus_read_override = &no_override;
    shared.idle_disturb_epoch = &pending;
    shared.runtime_tick_settle = nullptr;
    return &shared;
}

}  // namespace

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
    static uint32_t no_break = 0;
    static uint64_t clock = 0;
    cb.break_pc = &no_break;
    cb.cycles = &clock;
    cb.shared = world_shared();
    return cb;
}
