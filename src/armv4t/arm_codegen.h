// The C code generator: turns decoded guest instructions into the statements
// of the fragment template, which act on g_cpu directly and call the runtime
// contract. Stateless; safe to call from the compile worker and the guest
// thread at the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "armv4t/instr.h"

namespace armv4t {

// Which of the two fragment forms the generator writes. Both follow the same
// template; they differ in two places only. In both, an instruction starts
// with one runtime_yield_or_trace() test (the yield test, then the
// per-instruction trace when it is on), and the function emitters join it to
// the tick of the instruction before it where nothing stands between them
// (append_joined).
enum class FragmentForm : uint8_t {
    // Compiled at run time into an overlay library (the default). Stores and
    // back-edge branches test runtime_trace_enabled() before calling
    // runtime_trace_event; BX updates the T bit before its tick.
    Overlay = 0,
    // Compiled into the program by the offline recompiler. Stores and
    // back-edge branches call runtime_trace_event unguarded (the event routine
    // tests the flag itself); BX charges its tick first and updates the T bit
    // in the fragment only when the BX may be a return (r14 or
    // `bx_is_return`); otherwise runtime_dispatch_with_exchange sets it.
    CompiledIn = 1,
};

// What the caller knows about the function being emitted. Borrowed for the
// duration of one call; the generator only reads it.
struct CodegenCtx {
    // C names of fragments that may be called directly, keyed by
    // (entry << 1) | thumb.
    const std::unordered_map<uint64_t, std::string>* known_functions = nullptr;
    uint32_t function_start = 0;
    uint32_t function_end = 0;  // one past the last instruction
    bool thumb = false;         // instruction set of the function (low bit of every key)
    bool bx_is_return = false;  // the BX being emitted is a recognised function return
    // The BX being emitted is a jump even through r14 (a call made with
    // MOV r12, pc hands its return address elsewhere): no return check.
    bool bx_is_jump = false;
    // The BL (ARM, or the second half of a Thumb pair) being emitted is a far
    // branch to `far_target`: it sets r14 like a call but is never returned
    // to, so it pushes nothing and leaves (or loops back) like a B.
    bool far_branch = false;
    uint32_t far_target = 0;
    // The second half of a Thumb BL pair whose call goes straight to the
    // fragment `pair_callee` at `pair_target` (a direct call into another
    // module); null when the call goes through the dispatcher.
    const std::string* pair_callee = nullptr;
    uint32_t pair_target = 0;
    const std::unordered_set<uint32_t>* idle_backedges = nullptr;
    const std::unordered_set<uint32_t>* thumb_alu_imm_pcs = nullptr;
    // Entries of the functions emitted into the same body as this one (see
    // emit_joined_body_str): a branch to one of them that would leave by
    // dispatch goes on at its label E_<entry> instead. Null for a body of
    // one function.
    const std::unordered_set<uint32_t>* joined_entries = nullptr;
    // Form of the text; every other field means the same in both forms.
    FragmentForm form = FragmentForm::Overlay;
    // The overlay libraries' own text (the body emitter's quiet runs and
    // short forms): a taken branch charges its cycle count as a constant.
    bool overlay_text = false;
};

struct EmittedBlock {
    std::string code;
    bool unsupported = false;
    size_t instr_count = 0;
};

class ArmCodegen {
public:
    // Statements of one instruction. `unsupported` (when given) is cleared and
    // set when the operation has no lowering; an undefined encoding is not a
    // gap in the generator and leaves it false.
    static std::string emit_instr(const Instr& in, const CodegenCtx& ctx, bool* unsupported);
    // emit_instr for each instruction in order; no labels, no function frame.
    static EmittedBlock emit_block(const std::vector<Instr>& instrs, const CodegenCtx& ctx);

    // Appends `text`, emit_instr's text of an instruction, to
    // `out`, which ends with that instruction's comment line. When the
    // instruction before it ended with its tick and nothing stands between
    // the two (no label, no block of its own), the tick and the yield test
    // that starts this one are written as one runtime_tick_yield_or_trace.
    static void append_joined(std::string& out, const std::string& text);

    // The whole text of a data-processing instruction in the overlays' short
    // form, or an empty string where it has none. It does what emit_instr's
    // text does, with each operand read once and the result written in one
    // statement where no flags are set (the compiler of overlays keeps every
    // named temporary in memory). Forms that read or write r15, shift by a
    // register, rotate through the carry or add or subtract with it have no
    // short form.
    static std::string emit_short_data_processing(const Instr& in);

    // The fixed cycles an instruction charges when its condition passes,
    // before any wait states that its statements add at run time.
    static uint32_t cycle_count(const Instr& in);
    // The frame of one instruction's text around its statements `body`
    // (indented by statement_indent): the pc and the yield test, the cycle
    // variable (set to cycle_count inside the condition when `set_cycles`),
    // the condition, the next pc and the tick.
    static std::string instruction_frame(const Instr& in, const std::string& body, bool set_cycles);
    static const char* statement_indent(const Instr& in);

    static std::string cyc_var_for(const Instr& in);
    static std::string read_reg_expr(uint32_t reg, const Instr& in);

    // Family emitters. Every line they write starts with `indent`; a false
    // result means the operation is not theirs and nothing was written.
    static bool emit_data_processing(std::ostream& os, const Instr& in, const CodegenCtx& ctx,
                                     const char* indent);
    // The three-argument forms write the overlay form.
    static bool emit_memory(std::ostream& os, const Instr& in, const char* indent);
    // `lean`: the overlay libraries' own text, which names an immediate
    // offset in place and works out only the addresses it uses.
    static bool emit_memory(std::ostream& os, const Instr& in, const char* indent, FragmentForm form,
                            bool lean = false);
    static void emit_block_transfer(std::ostream& os, const Instr& in, const char* indent);
    static void emit_block_transfer(std::ostream& os, const Instr& in, const char* indent, FragmentForm form);
    static bool emit_multiply(std::ostream& os, const Instr& in, const char* indent);
    // `cycles` (when not 0) is what the instruction's cycle variable holds
    // at the branch: the overlay text charges it as a constant.
    static std::string emit_direct_branch(uint32_t target, uint32_t address, bool link,
                                          uint32_t return_address, bool thumb, const CodegenCtx& ctx,
                                          const char* indent, uint32_t cycles = 0);
};

// printf into a std::string; the generator's one formatting primitive.
std::string codegen_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace armv4t
