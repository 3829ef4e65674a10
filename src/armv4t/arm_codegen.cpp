// The per-instruction skeleton of the fragment template and the statements
// that emit_instr writes itself: branches and calls, swaps, SWI and the
// status-register transfers. The operation families live in codegen_*.cpp.
#include "armv4t/arm_codegen.h"

#include <cstdarg>
#include <cstdio>
#include <sstream>

#include "armv4t/codegen_internal.h"
#include "armv4t/op_groups.h"

namespace armv4t {

std::string codegen_format(const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    va_start(ap, fmt);
    std::vsnprintf(out.data(), out.size(), fmt, ap);
    va_end(ap);
    out.resize(static_cast<size_t>(n));
    return out;
}

namespace codegen {

std::string hex_const(uint32_t value) {
    return codegen_format("0x%08Xu", value);
}

std::string suffix(const Instr& in) {
    return codegen_format("_%08X", in.addr);
}

uint32_t next_pc(const Instr& in) {
    return in.addr + (in.thumb ? 2u : 4u);
}

bool writes_result(IrOp op) {
    return !is_test_op(op);
}

}  // namespace codegen

using namespace codegen;

std::string ArmCodegen::cyc_var_for(const Instr& in) {
    return "_cyc" + suffix(in);
}

std::string ArmCodegen::read_reg_expr(uint32_t reg, const Instr& in) {
    // Reading r15 gives the pipelined pc, which is a constant for a fixed
    // instruction address; folding it lets the C compiler fold literal-pool
    // addresses. It is not word-aligned here: the families that need the
    // aligned form apply it themselves.
    if (reg == 15) return hex_const(in.addr + (in.thumb ? 4u : 8u));
    return codegen_format("g_cpu.R[%u]", reg);
}

uint32_t ArmCodegen::cycle_count(const Instr& in) {
    uint32_t cycles = static_cast<uint32_t>(instr_cycle_base(in.op));
    if (in.op2.is_reg && in.op2.shift_by_reg) cycles += 1;
    // Refilling the pipeline after a data-processing result or a load is
    // written to r15.
    const bool writes_rd = (is_data_processing(in.op) && !is_test_op(in.op)) || is_single_load(in.op);
    if (in.rd == 15 && writes_rd) cycles += 2;
    if (in.op == IrOp::LDM && static_cast<int16_t>(in.reg_list) <= 0) cycles += 2;
    return cycles;
}

std::string ArmCodegen::instruction_frame(const Instr& in, const std::string& body, bool set_cycles) {
    const unsigned cond = static_cast<unsigned>(in.cond);
    const std::string cyc = cyc_var_for(in);
    std::string out =
        "    g_cpu.R[15] = " + hex_const(in.addr) + ";\n    if (runtime_yield_or_trace()) return;\n";
    out += "    uint32_t " + cyc + " = 1u;\n";
    if (cond != 14) out += codegen_format("    if (arm_cond_passes(0x%xu)) {\n", cond);
    if (set_cycles)
        out += std::string(statement_indent(in)) + cyc + " = " + std::to_string(cycle_count(in)) + "u;\n";
    out += body;
    if (cond != 14) out += "    }\n";
    out += "    g_cpu.R[15] = " + hex_const(next_pc(in)) + ";\n";
    out += "    runtime_tick(" + cyc + ");\n";
    return out;
}

const char* ArmCodegen::statement_indent(const Instr& in) {
    return static_cast<unsigned>(in.cond) != 14 ? "        " : "    ";
}

namespace {

void emit_bx(std::ostream& os, const Instr& in, const CodegenCtx& ctx, const char* ind) {
    const std::string bxt = "_bxt" + suffix(in);
    const std::string cyc = ArmCodegen::cyc_var_for(in);
    os << ind << "uint32_t " << bxt << " = " << ArmCodegen::read_reg_expr(in.rm, in) << ";\n";
    const std::string set_t = std::string(ind) + "if (" + bxt +
                              " & 1u) g_cpu.cpsr |= CPSR_T_BIT; else g_cpu.cpsr &= ~CPSR_T_BIT;\n";
    const std::string tick = std::string(ind) + "runtime_tick(" + cyc + ");\n";
    const bool may_return = !ctx.bx_is_jump && (in.rm == 14 || ctx.bx_is_return);
    os << ind << "g_cpu.R[15] = " << bxt << " & ~1u;\n";
    if (ctx.form == FragmentForm::CompiledIn) {
        // runtime_dispatch_with_exchange sets the T bit on the way out; only
        // a return straight into a native caller needs it set here.
        os << tick;
        if (may_return) os << set_t;
    } else {
        os << set_t << tick;
    }
    if (may_return) os << ind << "if (runtime_call_should_return(g_cpu.R[15])) return;\n";
    os << ind << "TARNWICK_TAIL_DISPATCH_WITH_EXCHANGE(" << bxt << ");\n";
}

void emit_bl_lo(std::ostream& os, const Instr& in, const CodegenCtx& ctx, const char* ind) {
    if (ctx.far_branch) {
        // The pair only carries a long branch: lr is set as the guest sees
        // it, then the target is left (or looped to) like a B.
        os << ind << "g_cpu.R[14] = " << hex_const((in.addr + 2) | 1u) << ";\n";
        os << ArmCodegen::emit_direct_branch(ctx.far_target, in.addr, false, 0, in.thumb, ctx, ind);
        return;
    }
    // The target comes from r14 at run time, so the two halves of a Thumb BL
    // work whether or not they are emitted next to each other.
    const std::string blt = "_blt" + suffix(in);
    const std::string cyc = ArmCodegen::cyc_var_for(in);
    const std::string ret = hex_const(in.addr + 2);
    os << ind << "uint32_t " << blt << " = (g_cpu.R[14] + " << hex_const(in.aux_imm) << ") & ~1u;\n";
    os << ind << "g_cpu.R[14] = " << hex_const((in.addr + 2) | 1u) << ";\n";
    os << ind << "g_cpu.R[15] = " << blt << ";\n";
    os << ind << "runtime_call_push_return(" << ret << ");\n";
    os << ind << "runtime_tick(" << cyc << ");\n";
    os << ind << cyc << " = 0u;\n";
    if (ctx.pair_callee != nullptr) {
        // r14 came from the first half, so the target is the one the
        // translation checked unless the pair was entered halfway.
        os << ind << "if (" << blt << " == " << hex_const(ctx.pair_target) << ") " << *ctx.pair_callee
           << "(); else runtime_dispatch(" << blt << ");\n";
    } else {
        os << ind << "runtime_dispatch(" << blt << ");\n";
    }
    os << ind << "if (g_cpu.R[15] != " << ret << ") { runtime_call_cancel_return(" << ret << "); return; }\n";
}

void emit_swap(std::ostream& os, const Instr& in, FragmentForm form, const char* ind) {
    // Swaps name their registers directly: r15 is not folded.
    const std::string s = suffix(in);
    const std::string a = "_a" + s;
    const std::string o = "_o" + s;
    const std::string pc = hex_const(in.addr);
    if (in.op == IrOp::SWP) {
        os << ind << "uint32_t " << a << " = g_cpu.R[" << unsigned(in.rn) << "];\n";
        os << ind << "uint32_t " << o << " = bus_read_u32(" << a << " & ~3u);\n";
        os << ind << "{ uint32_t _rot = (" << a << " & 3u) * 8u; if (_rot) " << o << " = (" << o
           << " >> _rot) | (" << o << " << (32u - _rot)); }\n";
        os << ind << trace_guard(form) << "runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, " << pc << ", " << a
           << " & ~3u, g_cpu.R[" << unsigned(in.rm) << "], 4u);\n";
        os << ind << "bus_write_u32(" << a << " & ~3u, g_cpu.R[" << unsigned(in.rm) << "]);\n";
        os << ind << "g_cpu.R[" << unsigned(in.rd) << "] = " << o << ";\n";
    } else {
        os << ind << "uint32_t " << a << " = g_cpu.R[" << unsigned(in.rn) << "];\n";
        os << ind << "uint8_t " << o << " = bus_read_u8(" << a << ");\n";
        os << ind << trace_guard(form) << "runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, " << pc << ", " << a
           << ", (uint32_t)(g_cpu.R[" << unsigned(in.rm) << "] & 0xFFu), 1u);\n";
        os << ind << "bus_write_u8(" << a << ", (uint8_t)(g_cpu.R[" << unsigned(in.rm) << "] & 0xFFu));\n";
        os << ind << "g_cpu.R[" << unsigned(in.rd) << "] = " << o << ";\n";
    }
}

void emit_psr_transfer(std::ostream& os, const Instr& in, const char* ind) {
    if (in.op == IrOp::MRS) {
        os << ind << "g_cpu.R[" << unsigned(in.rd)
           << "] = " << (in.use_spsr ? "runtime_mrs_spsr" : "runtime_mrs_cpsr") << "();\n";
        return;
    }
    const std::string v = "_msrv" + suffix(in);
    os << ind << "uint32_t " << v << ";\n";
    if (in.op2.is_reg)
        os << ind << v << " = g_cpu.R[" << unsigned(in.op2.rm) << "];\n";
    else
        os << ind << v << " = " << hex_const(in.op2.imm) << ";\n";
    os << ind << (in.use_spsr ? "runtime_msr_spsr" : "runtime_msr_cpsr") << "(" << v << ", "
       << unsigned(in.psr_mask) << "u);\n";
}

// Statements of the operation; false when there is no lowering for it.
bool emit_statements(std::ostream& os, const Instr& in, const CodegenCtx& ctx, const char* ind) {
    if (is_data_processing(in.op)) return ArmCodegen::emit_data_processing(os, in, ctx, ind);
    if (is_single_transfer(in.op)) return ArmCodegen::emit_memory(os, in, ind, ctx.form, ctx.overlay_text);
    if (is_multiply(in.op)) return ArmCodegen::emit_multiply(os, in, ind);
    // A branch's cycle variable holds its count where it is taken (the
    // frame sets it there); the overlay text names the count itself.
    const auto taken_cycles = [&] { return ctx.overlay_text ? ArmCodegen::cycle_count(in) : 0u; };
    switch (in.op) {
        case IrOp::B:
            os << ArmCodegen::emit_direct_branch(in.target, in.addr, false, 0, in.thumb, ctx, ind,
                                                 taken_cycles());
            return true;
        case IrOp::BL:
            if (ctx.far_branch) {
                os << ind << "g_cpu.R[14] = " << hex_const(next_pc(in)) << ";\n";
                os << ArmCodegen::emit_direct_branch(in.target, in.addr, false, 0, in.thumb, ctx, ind,
                                                     taken_cycles());
                return true;
            }
            os << ArmCodegen::emit_direct_branch(in.target, in.addr, true, in.addr + (in.thumb ? 2u : 4u),
                                                 in.thumb, ctx, ind, taken_cycles());
            return true;
        case IrOp::BX:
            emit_bx(os, in, ctx, ind);
            return true;
        case IrOp::BL_HI:
            os << ind << "g_cpu.R[14] = " << hex_const(in.target) << ";\n";
            return true;
        case IrOp::BL_LO:
            emit_bl_lo(os, in, ctx, ind);
            return true;
        case IrOp::LDM:
        case IrOp::STM:
            ArmCodegen::emit_block_transfer(os, in, ind, ctx.form);
            return true;
        case IrOp::SWP:
        case IrOp::SWPB:
            emit_swap(os, in, ctx.form, ind);
            return true;
        case IrOp::SWI:
            // The runtime's SWI entry charges the exception's cycles itself.
            os << ind << "g_cpu.R[15] = " << hex_const(next_pc(in)) << ";\n";
            os << ind << "TARNWICK_TAIL_SWI(" << hex_const(in.aux_imm) << ");\n";
            return true;
        case IrOp::MRS:
        case IrOp::MSR:
            emit_psr_transfer(os, in, ind);
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string ArmCodegen::emit_instr(const Instr& in, const CodegenCtx& ctx, bool* unsupported) {
    if (unsupported) *unsupported = false;
    std::ostringstream os;
    const std::string pc = hex_const(in.addr);
    const std::string next = hex_const(next_pc(in));

    if (in.undefined_insn) {
        // Reported only if it is ever executed; not a gap in the generator.
        os << "    /* undefined instruction at 0x" << codegen_format("%x", in.addr) << " */\n";
        os << "    runtime_unimplemented_op(\"undefined\", " << pc << ");\n";
        os << "    return;\n";
        return os.str();
    }

    const unsigned cond = static_cast<unsigned>(in.cond);
    if (cond == 15) {
        os << "    /* cond NV: never executes */\n";
        os << "    g_cpu.R[15] = " << pc << ";\n";
        os << "    if (g_runtime_insn_trace) runtime_insn_fp();\n";
        os << "    g_cpu.R[15] = " << next << ";\n";
        os << "    runtime_tick(1u);\n";
        return os.str();
    }

    const char* ind = statement_indent(in);
    std::ostringstream body;
    if (!emit_statements(body, in, ctx, ind)) {
        body << ind << "runtime_unimplemented_op(\"" << ir_op_name(in.op) << "\", " << pc << ");\n";
        body << ind << "return;\n";
        if (unsupported) *unsupported = true;
    }
    // The SWI entry charges the exception's cycles itself.
    return instruction_frame(in, body.str(), in.op != IrOp::SWI);
}

void ArmCodegen::append_joined(std::string& out, const std::string& text) {
    static const std::string kStart = "    if (runtime_yield_or_trace()) return;\n";
    static const std::string kTick = "    runtime_tick(";
    static const std::string kTickEnd = ");\n";
    static const std::string kStore = "    g_cpu.R[15] = ";
    // The start of the line of `out` that ends (with its newline) at `end`.
    auto line_before = [&out](size_t end) {
        const size_t nl = end >= 2 ? out.rfind('\n', end - 2) : std::string::npos;
        return nl == std::string::npos ? size_t(0) : nl + 1;
    };
    const size_t t1 = text.find('\n') + 1;  // text: pc store, then the yield test
    const bool starts = t1 > kStore.size() + 2 && text.compare(0, kStore.size(), kStore) == 0 &&
                        text.compare(t1, kStart.size(), kStart) == 0;
    // out: the last instruction's pc store and tick, then this one's comment.
    const size_t l3 =
        starts && !out.empty() && out.back() == '\n' ? line_before(out.size()) : std::string::npos;
    const size_t l2 = l3 != std::string::npos && l3 > 0 ? line_before(l3) : std::string::npos;
    const size_t l1 = l2 != std::string::npos && l2 > 0 ? line_before(l2) : std::string::npos;
    if (l1 == std::string::npos || out.compare(l3, 7, "    /* ") != 0 || l2 - l1 != t1 ||
        out.compare(l1, t1, text, 0, t1) != 0 || out.compare(l2, kTick.size(), kTick) != 0 ||
        l3 - l2 < kTick.size() + kTickEnd.size() ||
        out.compare(l3 - kTickEnd.size(), kTickEnd.size(), kTickEnd) != 0) {
        out += text;
        return;
    }
    const std::string cycles = out.substr(l2 + kTick.size(), l3 - kTickEnd.size() - (l2 + kTick.size()));
    const std::string comment = out.substr(l3);
    out.resize(l2);
    out += comment;
    const std::string pc = text.substr(kStore.size(), t1 - 2 - kStore.size());
    out += "    if (runtime_tick_yield_or_trace(" + cycles + ", " + pc + ")) return;\n";
    out.append(text, t1 + kStart.size(), std::string::npos);
}

EmittedBlock ArmCodegen::emit_block(const std::vector<Instr>& instrs, const CodegenCtx& ctx) {
    EmittedBlock block;
    for (const Instr& in : instrs) {
        bool unsupported = false;
        block.code += emit_instr(in, ctx, &unsupported);
        if (unsupported) block.unsupported = true;
    }
    block.instr_count = instrs.size();
    return block;
}

std::string ArmCodegen::emit_direct_branch(uint32_t target, uint32_t address, bool link,
                                           uint32_t return_address, bool thumb, const CodegenCtx& ctx,
                                           const char* indent, uint32_t cycles) {
    std::ostringstream os;
    const std::string cyc_var = codegen_format("_cyc_%08X", address);
    const std::string cyc = cycles != 0 ? codegen_format("%uu", cycles) : cyc_var;
    const std::string tgt = hex_const(target);
    const std::string ret = hex_const(return_address & ~1u);

    if (link) os << indent << "g_cpu.R[14] = " << hex_const(return_address | (thumb ? 1u : 0u)) << ";\n";
    os << indent << "g_cpu.R[15] = " << tgt << ";\n";
    // A call to the next instruction only reads the pc into r14; nothing to
    // push, nothing to return to.
    if (link && target == return_address) return os.str();
    if (link) os << indent << "runtime_call_push_return(" << ret << ");\n";

    const uint32_t back_limit = ctx.function_end < address ? ctx.function_end : address;
    if (!link && target >= ctx.function_start && target < back_limit) {
        // A backward branch inside the function stays a loop in C.
        os << indent << trace_guard(ctx.form) << "runtime_trace_event(RUNTIME_TRACE_BRANCH, "
           << hex_const(address) << ", " << tgt << ", 0u, 0u);\n";
        os << indent << "runtime_tick(" << cyc << ");\n";
        if (ctx.idle_backedges && ctx.idle_backedges->count(address))
            os << indent << "runtime_idle_backedge(" << tgt << ");\n";
        os << indent << codegen_format("goto L_%08X;\n", target);
        return os.str();
    }

    // A branch to itself spins without effect: the idle elision may skip
    // passes up to the next event before this one is charged.
    if (!link && target == address && ctx.idle_backedges && ctx.idle_backedges->count(address))
        os << indent << "runtime_idle_backedge(" << tgt << ");\n";
    os << indent << "runtime_tick(" << cyc << ");\n";
    if (link) os << indent << cyc_var << " = 0u;\n";

    const std::string* name = nullptr;
    if (ctx.known_functions) {
        const uint64_t key = (static_cast<uint64_t>(target) << 1) | (ctx.thumb ? 1u : 0u);
        auto it = ctx.known_functions->find(key);
        if (it != ctx.known_functions->end()) name = &it->second;
    }

    if (!link) {
        if (target == ctx.function_start)
            // r15 already holds the target; the host loop enters it again.
            os << indent << "return;\n";
        else if (ctx.joined_entries && ctx.joined_entries->count(target))
            os << indent << codegen_format("goto E_%08X;\n", target);
        else if (name)
            os << indent << "TARNWICK_TAIL_CALL(" << *name << ");\n";
        else
            os << indent << "TARNWICK_TAIL_DISPATCH(" << tgt << ");\n";
        return os.str();
    }

    if (name)
        os << indent << *name << "();\n";
    else
        os << indent << "runtime_dispatch(" << tgt << ");\n";
    os << indent << "if (g_cpu.R[15] != " << ret << ") { runtime_call_cancel_return(" << ret
       << "); return; }\n";
    return os.str();
}

}  // namespace armv4t
