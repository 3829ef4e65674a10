#include "native_runner.h"

#include <cstdio>

#include "runtime/overlay_runtime_arm.h"
#include "runtime/runtime.h"
#include "selfheal/function_finder.h"
#include "selfheal/overlay_callbacks.h"
#include "selfheal/overlay_emitter.h"

namespace {

NativeRunner* s_active = nullptr;

uint64_t key_of(uint32_t pc, bool thumb) {
    return (uint64_t(pc) << 1) | (thumb ? 1u : 0u);
}

}  // namespace

void native_runner_count() {
    if (s_active) ++s_active->counted_;
}

extern "C" {

// The runtime asks here before it takes the interpreter bridge.
int overlay_try_dispatch(uint32_t pc, int thumb) {
    // As the program's loader: the caller takes the tail dispatch of the
    // fragment run here only when it says so, for this call alone.
    const uint32_t taken = g_runtime_overlay_tail_taken;
    g_runtime_overlay_tail_taken = 0;
    if (s_active == nullptr) return 0;
    const uint32_t open = g_runtime_overlay_tail_open;
    g_runtime_overlay_tail_open = taken & 1u;
    const int ran = s_active->try_dispatch(pc, thumb != 0);
    g_runtime_overlay_tail_open = open;
    return ran;
}

static void count_instruction(void) {
    native_runner_count();
}

}  // extern "C"

TccModule::Symbols runtime_contract_symbols() {
    return {
        {"g_cpu", &g_cpu},
        {"g_runtime_trace_enabled", &g_runtime_trace_enabled},
        {"g_runtime_fn_entry_hook", &g_runtime_fn_entry_hook},
        {"g_runtime_resume_pc", &g_runtime_resume_pc},
        {"bus_read_u8", (const void*)bus_read_u8},
        {"bus_read_u16", (const void*)bus_read_u16},
        {"bus_read_u32", (const void*)bus_read_u32},
        {"bus_write_u8", (const void*)bus_write_u8},
        {"bus_write_u16", (const void*)bus_write_u16},
        {"bus_write_u32", (const void*)bus_write_u32},
        {"runtime_mem_cycles", (const void*)runtime_mem_cycles},
        {"runtime_mul_cycles", (const void*)runtime_mul_cycles},
        {"runtime_tick", (const void*)runtime_tick},
        {"runtime_should_yield", (const void*)runtime_should_yield},
        {"runtime_trace_event", (const void*)runtime_trace_event},
        {"runtime_dispatch", (const void*)runtime_dispatch},
        {"runtime_dispatch_with_exchange", (const void*)runtime_dispatch_with_exchange},
        {"runtime_call_push_return", (const void*)runtime_call_push_return},
        {"runtime_call_should_return", (const void*)runtime_call_should_return},
        {"runtime_call_cancel_return", (const void*)runtime_call_cancel_return},
        {"runtime_swi", (const void*)runtime_swi},
        {"runtime_idle_backedge", (const void*)runtime_idle_backedge},
        {"runtime_unimplemented_op", (const void*)runtime_unimplemented_op},
        {"gba_mod_function_entry", (const void*)gba_mod_function_entry},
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

NativeRunner::NativeRunner(const uint8_t* rom, uint64_t size, armv4t::FragmentForm form, uint32_t base)
    : rom_(rom), size_(size), form_(form), base_(base) {
    tarnwick::overlay_fill_callbacks(&callbacks_);
    callbacks_.insn_trace = &counting_;
    callbacks_.runtime_insn_fp = count_instruction;
}

NativeRunner::~NativeRunner() {
    uninstall();
}

void NativeRunner::install() {
    s_active = this;
}

void NativeRunner::uninstall() {
    if (s_active == this) s_active = nullptr;
}

int NativeRunner::try_dispatch(uint32_t pc, bool thumb) {
    if (pc < base_ || pc - base_ >= size_) return 0;
    const uint64_t key = key_of(pc, thumb);
    // The fragment entered last is asked for again and again by a loop that
    // leaves to the host; fragments are never removed.
    if (key != last_key_) {
        auto it = fragments_.find(key);
        if (it == fragments_.end()) {
            if (failed_.count(key) || !compile_from(pc, thumb)) return 0;
            it = fragments_.find(key);
            if (it == fragments_.end()) return 0;
        }
        last_key_ = key;
        last_ = it->second;
    }
    ++native_entries_;
    g_runtime_resume_pc = 0;
    last_();
    return 1;
}

bool NativeRunner::compile_from(uint32_t pc, bool thumb) {
    // Everything the address reaches is discovered and compiled together, so
    // one miss brings in the whole call graph below it.
    tarnwick::FunctionFinder finder(rom_, size_, base_);
    tarnwick::FunctionSeed seed;
    seed.addr = pc;
    seed.mode = thumb ? tarnwick::CpuMode::Thumb : tarnwick::CpuMode::Arm;
    finder.add_seed(seed);
    finder.run(256);

    const std::unordered_map<uint64_t, std::string> no_names;
    std::string src;
    std::vector<std::pair<uint64_t, std::string>> names;
    for (const tarnwick::Function& fn : finder.functions) {
        const bool t = fn.mode == tarnwick::CpuMode::Thumb;
        const uint64_t key = key_of(fn.entry, t);
        if (fragments_.count(key)) continue;
        char name[32];
        std::snprintf(name, sizeof name, "func_%08X_%c", fn.entry, t ? 't' : 'a');
        src += "void ";
        src += name;
        src += "(void) {\n";
        if (form_ == armv4t::FragmentForm::Overlay) {
            // As the program builds an overlay: with the functions that
            // follow it.
            src += tarnwick::overlay_body_with_local_state(tarnwick::emit_joined_body_str(
                tarnwick::overlay_parts(finder.functions, fn, tarnwick::kOverlayJoinBytes), rom_, size_,
                base_, nullptr, form_));
        } else {
            src +=
                tarnwick::emit_function_body_str(fn, rom_, size_, base_, no_names, nullptr, nullptr, form_);
        }
        src += "}\n";
        names.emplace_back(key, name);
    }
    auto module = std::make_unique<TccModule>();
    TccModule::Symbols symbols;
    if (form_ == armv4t::FragmentForm::Overlay) {
        // As a run-time compiled overlay library is built: against the
        // overlay header, reaching the runtime only through the callback
        // table that overlay_init receives.
        module->set_prelude(false);
        module->add_include_path(QM_SOURCE_DIR "/src/runtime/overlay_dll");
        src =
            "#include <overlay_runtime_arm.h>\n"
            "const GbaOverlayCallbacks* g_ovl = 0;\n"
            "void overlay_init(const GbaOverlayCallbacks* cb) {\n    g_ovl = cb;\n    "
            "overlay_bind(cb);\n}\n" +
            src;
    } else {
        symbols = runtime_contract_symbols();
        symbols.emplace_back("g_runtime_insn_trace", &counting_);
        symbols.emplace_back("runtime_insn_fp", (const void*)count_instruction);
    }
    std::string error;
    if (names.empty() || !module->compile(src, symbols, &error)) {
        failed_[key_of(pc, thumb)] = true;
        ++compile_failures_;
        last_error_ = names.empty() ? "no function discovered" : error;
        return false;
    }
    if (form_ == armv4t::FragmentForm::Overlay) {
        auto init = reinterpret_cast<void (*)(const GbaOverlayCallbacks*)>(module->symbol("overlay_init"));
        init(&callbacks_);
    }
    for (const auto& [key, name] : names) {
        fragments_[key] = reinterpret_cast<Fragment>(module->symbol(name.c_str()));
        ++fragments_compiled_;
    }
    modules_.push_back(std::move(module));
    if (!fragments_.count(key_of(pc, thumb))) failed_[key_of(pc, thumb)] = true;
    return true;
}
