// One discovered guest function as the body of one C function in the fragment
// template. A first pass finds where backward branches land (labels), which of
// those loops can be elided while idle, and which BX instructions return from
// the function; the second pass emits every instruction through the code
// generator in address order.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "armv4t/arm_codegen.h"
#include "armv4t/instr.h"
#include "armv4t/op_groups.h"
#include "selfheal/function_finder.h"

namespace tarnwick {

void appendf(std::string& out, const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    if (n < static_cast<int>(sizeof buf)) {
        out.append(buf, static_cast<size_t>(n));
        return;
    }
    std::unique_ptr<char[]> big(new char[static_cast<size_t>(n) + 1]);
    va_start(ap, fmt);
    std::vsnprintf(big.get(), static_cast<size_t>(n) + 1, fmt, ap);
    va_end(ap);
    out.append(big.get(), static_cast<size_t>(n));
}

namespace {

// Reads the function's instructions from the image, where the entry's bytes
// sit at `source` (code that runs from a copy is read at the copy's origin).
struct BodyReader {
    const uint8_t* image;
    uint64_t image_size;
    uint32_t image_base;
    uint32_t entry;
    uint32_t source;
    bool thumb;
    uint32_t step;

    // Image offset of the instruction at guest address pc, or -1. An ARM pc
    // with bit 1 set reads the word it lies in, as the processor fetches it.
    int64_t offset_of(uint32_t pc) const {
        const int64_t at = (int64_t(pc) - int64_t(entry) + int64_t(source)) & ~int64_t(step - 1);
        if (at < int64_t(image_base)) return -1;
        const int64_t off = at - int64_t(image_base);
        if (uint64_t(off) + step > image_size) return -1;
        return off;
    }
    armv4t::Instr decode_at(int64_t off, uint32_t pc) const {
        const uint8_t* p = image + off;
        if (thumb) return armv4t::ThumbDecoder::decode(static_cast<uint16_t>(p[0] | (p[1] << 8)), pc);
        return armv4t::ArmDecoder::decode(
            uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24), pc);
    }
};

struct ScanResult {
    std::unordered_set<uint32_t> labels;
    std::unordered_set<uint32_t> idle_backedges;
    std::unordered_set<uint32_t> returns;
};

ScanResult scan(const Function& fn, const BodyReader& rd) {
    using armv4t::IrOp;
    ScanResult out;
    if (fn.entry >= fn.end) return out;

    bool holds_return[16] = {};
    holds_return[14] = true;  // r14 holds the return address on entry
    int64_t last_disturbing = -1;

    armv4t::Instr prev;
    bool have_prev = false;
    if (rd.source >= rd.image_base && rd.source - rd.image_base >= rd.step) {
        const int64_t off = int64_t(rd.source - rd.step) - int64_t(rd.image_base);
        if (uint64_t(off) + rd.step <= rd.image_size) {
            prev = rd.decode_at(off, fn.entry - rd.step);
            have_prev = true;
        }
    }
    auto clear = [&](unsigned r) {
        if (r < 16) holds_return[r] = false;
    };

    for (uint32_t pc = fn.entry; pc < fn.end; pc += rd.step) {
        const int64_t off = rd.offset_of(pc);
        if (off < 0) break;
        const armv4t::Instr in = rd.decode_at(off, pc);
        bool disturbing = true;
        switch (in.op) {
            case IrOp::B: {
                const uint32_t t = in.target;
                const uint32_t limit = fn.end < pc ? fn.end : pc;
                if (fn.entry <= t && t < limit) {
                    out.labels.insert(t);
                    // Nothing between the loop head and this branch disturbs the
                    // machine: a candidate for idle-loop elision.
                    if (last_disturbing < int64_t(t)) out.idle_backedges.insert(pc);
                } else if (t == pc) {
                    // A branch to itself: a loop of one instruction that
                    // changes nothing but the time.
                    out.idle_backedges.insert(pc);
                }
                break;
            }
            case IrOp::BX: {
                const unsigned rm = in.rm;
                const bool pop_then_bx = have_prev && prev.op == IrOp::LDM && prev.block_load &&
                                         prev.block_rn == 13 && prev.block_writeback && rm < 16 &&
                                         ((prev.reg_list >> rm) & 1u);
                if (pop_then_bx || (rm < 16 && holds_return[rm])) out.returns.insert(pc);
                break;
            }
            case IrOp::MOV:
                if (in.rd < 16) {
                    const bool plain = in.op2.is_reg && !in.op2.shift_by_reg && in.op2.shift == armv4t::LSL &&
                                       in.op2.amount_or_rs == 0;
                    holds_return[in.rd] =
                        in.cond == armv4t::Cond::AL && plain && in.op2.rm < 16 && holds_return[in.op2.rm];
                }
                disturbing = in.rd == 15;
                break;
            case IrOp::AND:
            case IrOp::EOR:
            case IrOp::SUB:
            case IrOp::RSB:
            case IrOp::ADD:
            case IrOp::ADC:
            case IrOp::SBC:
            case IrOp::RSC:
            case IrOp::ORR:
            case IrOp::BIC:
            case IrOp::MVN:
            case IrOp::LDR:
            case IrOp::LDRB:
            case IrOp::LDRH:
            case IrOp::LDRSB:
            case IrOp::LDRSH:
                clear(in.rd);
                disturbing = in.rd == 15;
                break;
            case IrOp::TST:
            case IrOp::TEQ:
            case IrOp::CMP:
            case IrOp::CMN:
                disturbing = false;
                break;
            case IrOp::SWP:
            case IrOp::SWPB:
                clear(in.rd);
                break;
            case IrOp::BL:
            case IrOp::BL_HI:
            case IrOp::BL_LO:
                clear(14);
                break;
            case IrOp::LDM:
                for (unsigned r = 0; r < 16; ++r)
                    if ((in.reg_list >> r) & 1u) clear(r);
                break;
            case IrOp::MUL:
            case IrOp::MLA:
                clear(in.rd);
                disturbing = in.rd == 15;
                break;
            case IrOp::UMULL:
            case IrOp::UMLAL:
            case IrOp::SMULL:
            case IrOp::SMLAL:
                clear(in.rd);
                clear(in.rn);
                disturbing = in.rd == 15 || in.rn == 15;
                break;
            case IrOp::MRS:
                clear(in.rd);
                disturbing = in.rd == 15;
                break;
            default:
                break;
        }
        if (disturbing) last_disturbing = pc;
        prev = in;
        have_prev = true;
    }
    return out;
}

// An instruction that reaches no runtime code and cannot change what the
// start of the next one tests (the clock aside): a data-processing form that
// does not write r15, or the first half of a Thumb BL. Its cycles are fixed.
bool quiet_step(const armv4t::Instr& in) {
    if (in.undefined_insn || static_cast<unsigned>(in.cond) == 15u) return false;
    if (in.op == armv4t::IrOp::BL_HI) return true;
    return armv4t::is_data_processing(in.op) && in.rd != 15;
}

// A single transfer that neither loads r15 nor writes it back: it reaches
// runtime code only through its bus access, after which a run of quiet
// instructions goes on once the test's clock and attention inputs are
// looked at again (the kept answers cannot change in an access).
bool transfer_step(const armv4t::Instr& in) {
    if (in.undefined_insn || static_cast<unsigned>(in.cond) == 15u) return false;
    return armv4t::is_single_transfer(in.op) && in.rd != 15 && !(in.mem_writeback && in.mem_rn == 15);
}

// The fixed cycles of the quiet instructions from `from` up to the first
// transfer or `last`, whichever comes first.
uint32_t segment_cycles(const std::vector<armv4t::Instr>& code, size_t from, size_t last) {
    uint32_t cycles = 0;
    for (size_t i = from; i < last && !transfer_step(code[i]); ++i)
        cycles += armv4t::ArmCodegen::cycle_count(code[i]);
    return cycles;
}

// Whether a quiet instruction takes the same cycles whether its condition
// passes or not.
bool fixed_cycles(const armv4t::Instr& in) {
    return !(in.op2.is_reg && in.op2.shift_by_reg) || static_cast<unsigned>(in.cond) == 14u;
}

// The most instructions whose starts one test stands for.
constexpr size_t kQuietRunLimit = 16;

// Where the comment line of instruction `pc` starts in `out` (whose last
// instruction it is), or npos.
size_t comment_of(const std::string& out, uint32_t pc) {
    char comment[32];
    std::snprintf(comment, sizeof comment, "    /* %08X ", pc);
    return out.rfind(comment);
}

// The start of instruction `pc` in `out` (the last instruction emitted): the
// joined tick and yield test after its comment line, or npos.
size_t joined_start(const std::string& out, uint32_t pc, std::string* cycles) {
    const size_t at = comment_of(out, pc);
    if (at == std::string::npos) return std::string::npos;
    const size_t line = out.find('\n', at);
    static const std::string kJoined = "    if (runtime_tick_yield_or_trace(";
    if (line == std::string::npos || out.compare(line + 1, kJoined.size(), kJoined) != 0)
        return std::string::npos;
    char tail[48];
    std::snprintf(tail, sizeof tail, ", 0x%08Xu)) return;\n", pc);
    const size_t args = line + 1 + kJoined.size();
    const size_t end = out.find(tail, args);
    const size_t next_line = out.find('\n', args);
    if (end == std::string::npos || end > next_line) return std::string::npos;
    *cycles = out.substr(args, end - args);
    return line + 1;
}

// The statement storing `pc` in r15.
std::string pc_store(uint32_t pc) {
    return armv4t::codegen_format("    g_cpu.R[15] = 0x%08Xu;\n", pc);
}

// Where the instruction before `pc` (the last one emitted) stores `pc` in
// r15 as its last statement, right before `pc`'s comment, or npos.
size_t pc_store_before(const std::string& out, uint32_t pc) {
    const size_t at = comment_of(out, pc);
    if (at == std::string::npos || at < 2) return std::string::npos;
    const size_t line = out.rfind('\n', at - 2);
    const size_t begin = line == std::string::npos ? 0 : line + 1;
    return out.compare(begin, at - begin, pc_store(pc)) == 0 ? begin : std::string::npos;
}

// The yield test that starts an instruction standing alone.
const std::string kLoneStart = "    if (runtime_yield_or_trace()) return;\n";

// The start of instruction `pc` in `out` (the last instruction emitted) when
// it stands alone: its yield test right after its pc is stored, or npos.
size_t lone_start(const std::string& out, uint32_t pc) {
    const size_t at = comment_of(out, pc);
    if (at == std::string::npos) return std::string::npos;
    const size_t line = out.find('\n', at);
    if (line == std::string::npos) return std::string::npos;
    const std::string store = pc_store(pc);
    const size_t store_at = line + 1;
    if (out.compare(store_at, store.size(), store) != 0 ||
        out.compare(store_at + store.size(), kLoneStart.size(), kLoneStart) != 0)
        return std::string::npos;
    return store_at + store.size();
}

// The body of emit_function_body_str and emit_joined_body_str: the parts in
// address order, each scanned on its own, so that its labels, idle loops and
// returns are the ones its body alone would have. The overlays' own text
// (overlay_text) adds the quiet runs and the short data-processing forms.
std::string emit_parts(const std::vector<const Function*>& parts, const uint8_t* image, uint64_t image_size,
                       uint32_t image_base, const std::unordered_map<uint64_t, std::string>& known_functions,
                       const std::unordered_set<uint32_t>* thumb_alu_imm_pcs,
                       const std::unordered_set<uint64_t>* mod_hook_keys, armv4t::FragmentForm form,
                       bool overlay_text) {
    const Function& fn = *parts.front();
    const bool thumb = fn.mode == CpuMode::Thumb;
    const bool joined = parts.size() > 1;
    std::unordered_set<uint32_t> entries;
    for (const Function* p : parts) entries.insert(p->entry);

    std::string out;
    if (!fn.resume_entries.empty()) {
        // Entered in the middle: clear the request and jump past the entry hooks.
        appendf(out, "    if (g_runtime_resume_pc) {\n");
        appendf(out, "        uint32_t _resume = g_runtime_resume_pc; g_runtime_resume_pc = 0u;\n");
        appendf(out, "        switch (_resume) {\n");
        for (uint32_t r : fn.resume_entries) appendf(out, "        case 0x%08Xu: goto L_%08X;\n", r, r);
        appendf(out, "        default: break;\n");
        appendf(out, "        }\n    }\n");
    }
    uint32_t end = fn.entry;
    for (const Function* part : parts) {
        const BodyReader rd{
            image, image_size,     image_base, part->entry, part->source != 0 ? part->source : part->entry,
            thumb, thumb ? 2u : 4u};
        const ScanResult found = scan(*part, rd);
        const std::unordered_set<uint32_t> resume(part->resume_entries.begin(), part->resume_entries.end());
        const bool wrap = !part->resume_entries.empty();

        // What the entry of the part's own body runs; reached where the code
        // before would have dispatched to it. The part's statements are a
        // block of their own, so that no jump to an entry goes past a
        // declaration still in scope there (which C++ refuses).
        if (joined) appendf(out, "E_%08X:\n", part->entry);
        if (mod_hook_keys && mod_hook_keys->count(function_key(part->entry, part->mode)))
            appendf(out, "    if (gba_mod_function_entry(0x%08Xu, %du, &g_cpu)) return;\n", part->entry,
                    thumb ? 1 : 0);
        appendf(out, "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x%08Xu);\n", part->entry);

        if (joined) out += "    {\n";

        armv4t::CodegenCtx ctx;
        ctx.known_functions = &known_functions;
        ctx.function_start = part->entry;
        ctx.function_end = part->end;
        ctx.thumb = thumb;
        ctx.idle_backedges = &found.idle_backedges;
        ctx.thumb_alu_imm_pcs = thumb_alu_imm_pcs;
        ctx.joined_entries = joined ? &entries : nullptr;
        ctx.form = form;
        ctx.overlay_text = overlay_text;

        // A body that discovery ended before its first instruction (an
        // undefined one, say) still runs that instruction: falling through
        // to its own entry would dispatch it again for ever without doing
        // anything.
        end = part->end > part->entry ? part->end : part->entry + rd.step;
        std::vector<armv4t::Instr> code;
        for (uint32_t pc = part->entry; pc < end; pc += rd.step) {
            const int64_t off = rd.offset_of(pc);
            if (off < 0) break;
            code.push_back(rd.decode_at(off, pc));
        }
        const auto labelled = [&](uint32_t pc) {
            return found.labels.count(pc) != 0 || resume.count(pc) != 0;
        };
        // A quiet run: after its first instruction, only quiet ones and
        // single transfers up to the last, and no label in between. The
        // start of the second tests once whether the starts of all but the
        // first would have nothing to do but charge the clock (the clock
        // stays within the tick limit up to the first transfer's start, the
        // kept answers show every pc left alone, no yield input and no trace
        // is set); while that holds nothing else can change it, and those
        // starts only charge. The start after a transfer looks at the clock
        // (up to the next one) and the inputs again.
        const bool runs = overlay_text && !wrap && part->entry > 0x3FFFu;
        size_t run_first = 0, run_last = 0;  // instructions whose starts the run's test covers
        std::string run_test;
        std::string deferred;  // cycles the run owes the clock while its test holds
        for (size_t k = 0; k < code.size(); ++k) {
            const armv4t::Instr& in = code[k];
            const uint32_t pc = in.addr;
            if (labelled(pc)) appendf(out, "L_%08X:\n", pc);
            appendf(out, "    /* %08X  %s */\n", pc, armv4t::format_ir(in).c_str());
            ctx.bx_is_return = found.returns.count(pc) != 0;
            bool unsupported = false;  // the text reports its own gap at run time
            if (wrap) {
                appendf(out, "    {\n");
                out += armv4t::ArmCodegen::emit_instr(in, ctx, &unsupported);
                appendf(out, "    }\n");
            } else {
                std::string text;
                if (overlay_text) text = armv4t::ArmCodegen::emit_short_data_processing(in);
                if (text.empty()) text = armv4t::ArmCodegen::emit_instr(in, ctx, &unsupported);
                armv4t::ArmCodegen::append_joined(out, text);
            }
            if (run_last != 0 && k >= run_first) {
                std::string cycles;
                const size_t at = joined_start(out, pc, &cycles);
                if (at == std::string::npos) {
                    // This start tests as always and the run ends: what the
                    // run owes the clock goes on it first.
                    if (!deferred.empty()) {
                        const size_t line = out.find('\n', comment_of(out, pc)) + 1;
                        std::string owed;
                        appendf(owed, "    if (_q_%08X) ovl_charge_(%s);\n", code[run_first].addr,
                                deferred.c_str());
                        out.insert(line, owed);
                    }
                    run_last = 0;
                } else {
                    std::string start;
                    if (k == run_first) start = run_test;
                    // After an access: the clock, now with the access's
                    // cycles, up to the next access, and the inputs again.
                    if (k > run_first && transfer_step(code[k - 1]))
                        appendf(start, "    _q_%08X = _q_%08X && ovl_run_quiet_(%s + %uu);\n",
                                code[run_first].addr, code[run_first].addr, cycles.c_str(),
                                segment_cycles(code, k, run_last));
                    // A quiet instruction reads no r15, nor does a direct
                    // branch, which stores its own: while the test holds
                    // the pc is not stored for it, and a start that tests
                    // for itself stores it first.
                    const bool reads_no_pc = quiet_step(in) || in.op == armv4t::IrOp::B;
                    const size_t store = reads_no_pc ? pc_store_before(out, pc) : std::string::npos;
                    std::string own_test = armv4t::codegen_format("runtime_tick_yield_or_trace(%s, 0x%08Xu)",
                                                                  cycles.c_str(), pc);
                    if (store != std::string::npos)
                        own_test =
                            armv4t::codegen_format("(g_cpu.R[15] = 0x%08Xu, %s)", pc, own_test.c_str());
                    // Nor does one read the clock: while the test holds, the
                    // cycles of the instruction before it (when fixed) go on
                    // the clock at the next start that reads it, a transfer's
                    // or the run's last.
                    const armv4t::Instr& before = code[k - 1];
                    const std::string owed_here =
                        quiet_step(before) && fixed_cycles(before)
                            ? armv4t::codegen_format("%uu", armv4t::ArmCodegen::cycle_count(before))
                            : cycles;
                    if (quiet_step(in) && k != run_last) {
                        deferred += (deferred.empty() ? "" : " + ") + owed_here;
                        appendf(start, "    if (!_q_%08X && %s) return;\n", code[run_first].addr,
                                own_test.c_str());
                    } else {
                        const std::string charge =
                            deferred.empty() ? owed_here : deferred + " + " + owed_here;
                        deferred.clear();
                        appendf(start, "    if (_q_%08X ? (ovl_charge_(%s), 0) : %s) return;\n",
                                code[run_first].addr, charge.c_str(), own_test.c_str());
                    }
                    const size_t line_end = out.find('\n', at) + 1;
                    out.replace(at, line_end - at, start);
                    if (store != std::string::npos) out.erase(store, out.find('\n', store) + 1 - store);
                }
                if (k == run_last) run_last = 0;
            }
            // A run starts at a quiet instruction, or at a transfer whose
            // start stands alone (it takes the test itself).
            if (runs && run_last == 0 &&
                (quiet_step(in) || (transfer_step(in) && lone_start(out, in.addr) != std::string::npos))) {
                size_t last = k;
                while (last + 1 < code.size() && last - k < kQuietRunLimit &&
                       (quiet_step(code[last]) || transfer_step(code[last])) &&
                       !labelled(code[last + 1].addr))
                    ++last;
                // The clock the test looks at: up to the first access.
                const uint32_t max_cycles = segment_cycles(code, k, last);
                // An instruction whose start stands alone (a label, the
                // first of a part), its tick made before it, takes the test
                // itself: it covers its own start too.
                const size_t alone = last > k ? lone_start(out, in.addr) : std::string::npos;
                if (alone == std::string::npos && !quiet_step(in)) last = k;  // no test to stand on
                if (last > k) {
                    run_first = alone != std::string::npos ? k : k + 1;
                    run_last = last;
                    run_test.clear();
                    deferred.clear();
                    const uint32_t first = code[run_first].addr;
                    appendf(run_test, "    static uint64_t _k_%08X = 0;\n", first);
                    appendf(run_test,
                            "    uint32_t _q_%08X = ovl_run_quiet_(%uu) && ovl_answers_kept_(_k_%08X, ",
                            first, max_cycles, first);
                    for (size_t m = run_first; m <= run_last; ++m)
                        appendf(run_test, "%sovl_left_alone_(0x%08Xu)", m == run_first ? "" : " | ",
                                code[m].addr);
                    run_test += ");\n";
                }
                if (alone != std::string::npos) {
                    std::string start = run_test;
                    if (quiet_step(in) && last > k) {
                        // Nor does the first read r15 when quiet: its pc is
                        // stored only for the start's own test. A label
                        // needs a statement after it, which the test's
                        // declarations are not: an empty one stands where
                        // the store was.
                        if (labelled(in.addr)) start.insert(0, "    ;\n");
                        appendf(start,
                                "    if (!_q_%08X && (g_cpu.R[15] = 0x%08Xu, runtime_yield_or_trace())) return;\n",
                                in.addr, in.addr);
                        const size_t store = alone - pc_store(in.addr).size();
                        out.replace(store, pc_store(in.addr).size() + kLoneStart.size(), start);
                    } else {
                        appendf(start, "    if (!_q_%08X && runtime_yield_or_trace()) return;\n", in.addr);
                        out.replace(alone, kLoneStart.size(), start);
                    }
                }
            }
        }
        if (joined) out += "    }\n";
    }

    appendf(out,
            "    /* fall-through to 0x%08X */\n    g_cpu.R[15] = 0x%08Xu;\n    TARNWICK_TAIL_DISPATCH(0x%08Xu);\n",
            end, end, end);
    return out;
}

}  // namespace

std::string emit_function_body_str(const Function& fn, const uint8_t* image, uint64_t image_size,
                                   uint32_t image_base,
                                   const std::unordered_map<uint64_t, std::string>& known_functions,
                                   const std::unordered_set<uint32_t>* thumb_alu_imm_pcs,
                                   const std::unordered_set<uint64_t>* mod_hook_keys,
                                   armv4t::FragmentForm form) {
    return emit_parts({&fn}, image, image_size, image_base, known_functions, thumb_alu_imm_pcs, mod_hook_keys,
                      form, false);
}

std::vector<const Function*> overlay_parts(const std::vector<Function>& functions, const Function& first,
                                           uint32_t max_bytes) {
    std::vector<const Function*> parts{&first};
    const auto plain = [](const Function& f) {
        return f.resume_entries.empty() && (f.source == 0 || f.source == f.entry) && f.end > f.entry &&
               f.entry >= 0x08000000u;
    };
    if (!plain(first)) return parts;
    std::unordered_map<uint32_t, const Function*> by_entry;
    for (const Function& f : functions)
        if (f.mode == first.mode && !f.merged) by_entry.emplace(f.entry, &f);
    for (;;) {
        const Function& last = *parts.back();
        auto it = by_entry.find(last.end);
        if (it == by_entry.end() || !plain(*it->second) || it->second->end - first.entry > max_bytes) break;
        parts.push_back(it->second);
    }
    return parts;
}

std::string emit_joined_body_str(const std::vector<const Function*>& parts, const uint8_t* image,
                                 uint64_t image_size, uint32_t image_base,
                                 const std::unordered_set<uint64_t>* mod_hook_keys,
                                 armv4t::FragmentForm form) {
    const std::unordered_map<uint64_t, std::string> no_names;
    return emit_parts(parts, image, image_size, image_base, no_names, nullptr, mod_hook_keys, form,
                      form == armv4t::FragmentForm::Overlay);
}

namespace {

// The body with every instruction's cycle count that is set once, to a
// constant, written in place of its variable (whose declaration goes): the
// compiler of overlays then works out the tests on it, and stores nothing.
std::string with_constant_cycles_in_place(const std::string& text) {
    // An instruction that always runs sets its count right after declaring
    // it: the declaration takes that value.
    std::string body;
    body.reserve(text.size());
    static constexpr std::string_view kCount = "    uint32_t _cyc_";
    size_t kept = 0;
    for (size_t at = text.find(kCount); at != std::string::npos; at = text.find(kCount, at + 1)) {
        const size_t name = at + kCount.size() - 5;
        const size_t eq = text.find(" = 1u;\n", name);
        const size_t line_end = text.find('\n', at);
        if (eq == std::string::npos || eq + 6 != line_end) continue;
        const std::string set = "    " + text.substr(name, eq - name) + " = ";
        if (text.compare(line_end + 1, set.size(), set) != 0) continue;
        const size_t value = line_end + 1 + set.size();
        const size_t next_end = text.find('\n', value);
        if (next_end == std::string::npos || next_end - value < 3 || text.compare(next_end - 2, 2, "u;") != 0 ||
            text.find_first_not_of("0123456789", value) != next_end - 2)
            continue;
        body.append(text, kept, eq + 3 - kept);  // up to " = "
        body.append(text, value, next_end + 1 - value);
        kept = next_end + 1;
        at = next_end;
    }
    body.append(text, kept, std::string::npos);

    static constexpr std::string_view kName = "_cyc_";
    static constexpr std::string_view kDecl = "    uint32_t ";
    auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    struct Uses {
        size_t decl_line = std::string::npos;  // start of the declaration's line
        size_t decl_end = 0;                   // one past its newline
        std::string value;                     // the constant it is set to
        bool folds = true;
    };
    std::unordered_map<std::string_view, Uses> names;
    for (size_t at = body.find(kName); at != std::string::npos; at = body.find(kName, at + 1)) {
        if (at > 0 && ident(body[at - 1])) continue;
        size_t end = at + kName.size();
        while (end < body.size() && ident(body[end])) ++end;
        Uses& u = names[std::string_view(body.data() + at, end - at)];
        size_t next = end;
        while (next < body.size() && body[next] == ' ') ++next;
        const bool assigned = next + 1 < body.size() &&
                              ((body[next] == '=' && body[next + 1] != '=') ||
                               (body[next + 1] == '=' && std::strchr("+-*/|&^<>", body[next]) != nullptr) ||
                               (body[next] == '+' && body[next + 1] == '+'));
        if (!assigned) continue;
        // The one assignment a count may have is its declaration with a
        // constant: "    uint32_t _cyc_X = 1u;" on a line of its own.
        const size_t line = body.rfind('\n', at);
        const size_t line_start = line == std::string::npos ? 0 : line + 1;
        const size_t nl = body.find('\n', next);
        const std::string_view stmt(body.data() + line_start,
                                    (nl == std::string::npos ? body.size() : nl) - line_start);
        const std::string_view value = stmt.substr(std::min(stmt.size(), next + 2 - line_start));
        const bool declaration = u.decl_line == std::string::npos &&
                                 body.compare(line_start, kDecl.size(), kDecl) == 0 &&
                                 line_start + kDecl.size() == at && value.size() >= 3 &&
                                 value.back() == ';' && value[value.size() - 2] == 'u' &&
                                 value.find_first_not_of("0123456789") == value.size() - 2;
        if (!declaration) {
            u.folds = false;
            continue;
        }
        u.decl_line = line_start;
        u.decl_end = nl == std::string::npos ? body.size() : nl + 1;
        u.value = std::string(value.substr(0, value.size() - 1));
    }

    std::string out;
    out.reserve(body.size());
    size_t copied = 0;
    for (size_t at = body.find(kName); at != std::string::npos; at = body.find(kName, at + 1)) {
        if (at < copied || (at > 0 && ident(body[at - 1]))) continue;
        size_t end = at + kName.size();
        while (end < body.size() && ident(body[end])) ++end;
        const auto it = names.find(std::string_view(body.data() + at, end - at));
        if (it == names.end() || !it->second.folds || it->second.decl_line == std::string::npos) continue;
        const Uses& u = it->second;
        if (u.decl_line <= at && at < u.decl_end) {
            out.append(body, copied, u.decl_line - copied);
            copied = u.decl_end;
        } else {
            out.append(body, copied, at - copied);
            out += u.value;
            copied = end;
        }
    }
    out.append(body, copied, std::string::npos);
    return out;
}

}  // namespace

std::string overlay_body_with_local_state(const std::string& source) {
    const std::string body = with_constant_cycles_in_place(source);
    static constexpr std::string_view kReg = "g_cpu.R[";
    static constexpr std::string_view kStatus = "g_cpu.cpsr";
    static constexpr std::string_view kEntryHookCall = "g_runtime_fn_entry_hook(0x";
    static constexpr std::string_view kReturn = "return;";
    auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };

    uint32_t mask = 0;
    // The text with the guest state's names renamed. The status word is
    // read as the value its local and the flags' locals make up
    // (OVL_PSR_VALUE_); a statement that writes it writes the local and
    // splits the flags out of it again (OVL_PSR_SPLIT_).
    std::function<std::string(std::string_view)> rename = [&](std::string_view src) {
        std::string text;
        text.reserve(src.size() + src.size() / 8);
        for (size_t i = 0; i < src.size();) {
            const std::string_view rest = src.substr(i);
            if (rest.starts_with(kReg)) {
                size_t j = kReg.size();
                uint32_t n = 0;
                while (j < rest.size() && j < kReg.size() + 2 && std::isdigit(static_cast<unsigned char>(rest[j])))
                    n = n * 10 + uint32_t(rest[j++] - '0');
                // Only a literal register number below 15 has a local; r15
                // stays where the runtime reads it.
                if (j > kReg.size() && j < rest.size() && rest[j] == ']' && n < 15) {
                    mask |= 1u << n;
                    appendf(text, "ovl_reg_[%u]", n);
                    i += j + 1;
                    continue;
                }
            } else if (rest.starts_with(kStatus) &&
                       !(rest.size() > kStatus.size() && ident(rest[kStatus.size()]))) {
                size_t op = kStatus.size();
                while (op < rest.size() && rest[op] == ' ') ++op;
                const bool plain = op + 1 < rest.size() && rest[op] == '=' && rest[op + 1] != '=';
                const bool compound = op + 1 < rest.size() && rest[op + 1] == '=' &&
                                      (rest[op] == '|' || rest[op] == '&' || rest[op] == '^');
                const size_t semi = rest.find(';', op);
                if ((plain || compound) && semi != std::string_view::npos) {
                    size_t from = op + (plain ? 1 : 2);
                    while (from < semi && rest[from] == ' ') ++from;
                    const std::string value = rename(rest.substr(from, semi - from));
                    text += "{ ovl_psr_ = ";
                    if (compound) text += std::string("OVL_PSR_VALUE_ ") + rest[op] + " (";
                    text += value;
                    if (compound) text += ")";
                    text += "; OVL_PSR_SPLIT_; }";
                    i += semi + 1;
                    continue;
                }
                text += "OVL_PSR_VALUE_";
                i += kStatus.size();
                continue;
            } else if (rest.starts_with(kEntryHookCall)) {
                text += "ovl_call_entry_hook_(0x";
                i += kEntryHookCall.size();
                continue;
            } else if (rest.starts_with(kReturn) && (i == 0 || !ident(src[i - 1]))) {
                text += "OVL_RETURN_;";
                i += kReturn.size();
                continue;
            }
            text += src[i++];
        }
        return text;
    };
    const std::string text = rename(body);

    std::string out = "#undef OVL_REGS_MASK_\n#undef OVL_REGS_OUT_\n#undef OVL_REGS_IN_\n";
    appendf(out, "#define OVL_REGS_MASK_ 0x%04Xu\n", mask);
    std::string store = "#define OVL_REGS_OUT_ (";
    std::string load = "#define OVL_REGS_IN_ (";
    for (uint32_t n = 0; n < 15; ++n) {
        if ((mask >> n & 1u) == 0) continue;
        appendf(store, "ovl_cpu_->R[%u] = ovl_reg_[%u], ", n, n);
        appendf(load, "ovl_reg_[%u] = ovl_cpu_->R[%u], ", n, n);
    }
    out += store + "ovl_cpu_->cpsr = OVL_PSR_VALUE_)\n";
    out += load + "ovl_psr_ = ovl_cpu_->cpsr, OVL_PSR_SPLIT_)\n";
    out += "    OVL_LOCAL_STATE_;\n";
    out += text;
    return out;
}

void emit_function_body(std::FILE* out, const Function& fn, const uint8_t* image, uint64_t image_size,
                        uint32_t image_base, const std::unordered_map<uint64_t, std::string>& known_functions,
                        const std::unordered_set<uint32_t>* thumb_alu_imm_pcs,
                        const std::unordered_set<uint64_t>* mod_hook_keys, armv4t::FragmentForm form) {
    const std::string text = emit_function_body_str(fn, image, image_size, image_base, known_functions,
                                                    thumb_alu_imm_pcs, mod_hook_keys, form);
    std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace tarnwick
