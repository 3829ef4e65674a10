// The offline generator: one C function per translated manifest row, in the
// compiled-in form of the fragment template, plus the tables that name them.
#include "generator.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "armv4t/arm_codegen.h"
#include "armv4t/instr.h"
#include "runtime/durable_file.h"

namespace tarnwick::recomp {

namespace {

namespace fs = std::filesystem;

std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, f);
    const int n = std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    if (n < 0) return {};
    if (size_t(n) < sizeof buf) return std::string(buf, size_t(n));
    std::string out(size_t(n) + 1, '\0');
    va_start(ap, f);
    std::vsnprintf(out.data(), out.size(), f, ap);
    va_end(ap);
    out.resize(size_t(n));
    return out;
}

uint64_t key_of(uint32_t pc, bool thumb) {
    return (uint64_t(pc) << 1) | (thumb ? 1u : 0u);
}

// The guest bytes of one image as the generator reads them. Code that the
// game copies into RAM is read from the ROM bytes it is copied from.
struct Image {
    const std::vector<uint8_t>* bytes;
    uint32_t base;
    const std::vector<CodeCopy>* copies = nullptr;
    // Where the bytes of [pc, pc + width) lie in the image; false when they
    // are not in it.
    bool locate(uint32_t pc, uint32_t width, uint32_t* at) const {
        *at = pc;
        if (copies != nullptr) {
            for (const CodeCopy& c : *copies) {
                if (c.covers(pc, width)) {
                    *at = c.source + (pc - c.base);
                    break;
                }
            }
        }
        return *at >= base && uint64_t(*at - base) + width <= bytes->size();
    }
    bool readable(uint32_t pc, uint32_t width) const {
        uint32_t at;
        return locate(pc, width, &at);
    }
    uint32_t word(uint32_t at, uint32_t width) const {
        const uint8_t* p = bytes->data() + (at - base);
        uint32_t v = 0;
        for (uint32_t i = 0; i < width; ++i) v |= uint32_t(p[i]) << (8 * i);
        return v;
    }
    // The caller has made sure the instruction is readable.
    armv4t::Instr decode(uint32_t pc, bool thumb) const {
        uint32_t at = pc;
        locate(pc, thumb ? 2 : 4, &at);
        if (thumb) return armv4t::ThumbDecoder::decode(uint16_t(word(at, 2)), pc);
        return armv4t::ArmDecoder::decode(word(at, 4), pc);
    }
};

// Guest RAM: translated code there can be overwritten by the guest, so it is
// only ever entered through the dispatcher, which checks its bytes.
bool in_ram(uint32_t pc) {
    return pc >= 0x02000000u && pc < 0x04000000u;
}

// Leaves the fragment whatever the flags say: nothing after it in the same
// fragment is reached by falling through.
bool always_leaves(const armv4t::Instr& in) {
    using armv4t::IrOp;
    if (in.undefined_insn) return true;
    if (in.cond != armv4t::Cond::AL) return false;
    switch (in.op) {
        case IrOp::B:
        case IrOp::BX:
        case IrOp::SWI:
            return true;
        case IrOp::BL:
        case IrOp::BL_HI:
        case IrOp::BL_LO:
            return false;  // the call comes back to the next instruction
        default:
            return in.writes_pc;
    }
}

// The usual epilogue: a BX of a register that the instruction before it
// popped from the stack returns to the caller, like BX LR.
bool pops_bx_register(const armv4t::Instr* prev, const armv4t::Instr& bx) {
    if (prev == nullptr || bx.op != armv4t::IrOp::BX || bx.rm == 14) return false;
    return prev->op == armv4t::IrOp::LDM && prev->cond == armv4t::Cond::AL && prev->block_rn == 13 &&
           prev->block_writeback && prev->block_up && (prev->reg_list & (1u << bx.rm)) != 0;
}

// How far past a loop head an idle loop's backward branch may stand.
constexpr uint32_t kIdleLoopReach = 0x400;

// The per-site facts of one module, indexed for the emitter.
struct ModuleFacts {
    std::unordered_set<uint32_t> idle_backedges;
    std::unordered_set<uint32_t> bx_return;
    std::unordered_set<uint32_t> bx_jump;  // bx_jump facts and the BX of every MOV r12, pc call
    // fragment_end and data_as_code, by (pc, instruction set): an ARM and a
    // Thumb entry at one pc are different fragments.
    std::unordered_map<uint64_t, uint32_t> fragment_end;
    std::unordered_map<uint64_t, uint32_t> stated_end;    // fragment_end alone: may pass later entries
    std::unordered_map<uint32_t, uint32_t> far_branches;  // BL (second Thumb half) -> target
    // Second Thumb BL half of a direct call -> (callee pc, callee symbol).
    std::unordered_map<uint32_t, std::pair<uint32_t, std::string>> pair_calls;
    std::vector<std::pair<uint32_t, uint32_t>> local_loops;  // (branch, target)
    struct DataRun {
        uint32_t pc, end;  // [pc, end)
        bool thumb;
    };
    std::vector<DataRun> data_as_code;
    std::vector<std::pair<uint32_t, std::string>> direct_calls;  // (call site, callee symbol)
};

const ManifestRow* find_row(const std::vector<ManifestRow>& table, uint32_t pc, bool thumb) {
    auto it = std::lower_bound(table.begin(), table.end(), pc,
                               [](const ManifestRow& r, uint32_t p) { return r.pc < p; });
    for (; it != table.end() && it->pc == pc; ++it) {
        if (it->thumb == thumb) return &*it;
    }
    return nullptr;
}

// Checks every fact of a module against the instructions it names and
// indexes it for the emitter. A fact that does not fit its site is an error
// that names the module, the fact and the pc: the generator never guesses.
ModuleFacts index_facts(const Manifest& m, const std::string& module, const Image& img,
                        const std::vector<ManifestRow>& table, std::vector<std::string>* errors) {
    ModuleFacts f;
    auto it = m.facts.find(module);
    if (it == m.facts.end()) return f;
    std::vector<std::pair<uint32_t, uint32_t>> loop_bls;  // (branch, fact pc): must be far branches
    for (const SiteFact& s : it->second) {
        const uint32_t width = s.thumb ? 2 : 4;
        // A value given as a ROM word: every line about the fact names the
        // word and what the ROM holds there.
        std::string from_word;
        auto fail = [&](const std::string& what) {
            errors->push_back(fmt("facts of %s: %s at 0x%08X (%s): %s%s", module.c_str(), s.fact.c_str(),
                                  s.pc, s.thumb ? "Thumb" : "ARM", what.c_str(), from_word.c_str()));
        };
        auto value = [&](uint32_t* out) {
            if (parse_hex_word(s.value, out)) return true;
            uint32_t word_at = 0;
            if (!parse_rom_word(s.value, &word_at)) {
                fail("expected a hex value, found \"" + s.value + "\"");
                return false;
            }
            if (s.fact != "jump_case" && s.fact != "mov_r12_pc_call") {
                fail("expected a hex value (a ROM word names only a jump table or a callee), found \"" +
                     s.value + "\"");
                return false;
            }
            if (img.base != kRomBase || !rom_word_at(*img.bytes, word_at, out)) {
                fail(fmt("expected rom_word: to name a word-aligned address inside the ROM, found 0x%08X",
                         word_at));
                return false;
            }
            from_word = fmt(" (the ROM word at 0x%08X holds 0x%08X)", word_at, *out);
            return true;
        };
        auto code = [&](uint32_t pc, armv4t::Instr* in) {
            if (!img.readable(pc, width)) {
                fail(fmt("expected an instruction at 0x%08X inside the image", pc));
                return false;
            }
            *in = img.decode(pc, s.thumb);
            return true;
        };
        auto found = [](const armv4t::Instr& in) { return "found " + armv4t::format_ir(in); };
        armv4t::Instr in, next;
        uint32_t v = 0;
        if (s.fact == "idle_backedge") {
            // The fact names the loop's backward branch or the loop's head;
            // a head must be the target of a backward B a little further on.
            if (!code(s.pc, &in)) continue;
            if (in.op != armv4t::IrOp::B || in.target > s.pc) {
                bool head = false;
                for (uint32_t at = s.pc + width;
                     !head && at < s.pc + kIdleLoopReach && img.readable(at, width); at += width) {
                    const armv4t::Instr b = img.decode(at, s.thumb);
                    head = b.op == armv4t::IrOp::B && b.target == s.pc;
                }
                if (!head) {
                    fail("expected a backward B or the head of one, " + found(in));
                    continue;
                }
            }
            f.idle_backedges.insert(s.pc);
        } else if (s.fact == "bx_return") {
            f.bx_return.insert(s.pc);
        } else if (s.fact == "bx_jump") {
            f.bx_jump.insert(s.pc);
        } else if (s.fact == "exception_return") {
            // A flag-setting write of r15 from r14 (SUBS pc, lr, #n or
            // MOVS pc, lr): outside User and System mode it restores CPSR
            // from the SPSR, which only the instruction's mode decides.
            if (!code(s.pc, &in)) continue;
            const bool from_lr = (in.op == armv4t::IrOp::SUB && in.rn == 14 && !in.op2.is_reg) ||
                                 (in.op == armv4t::IrOp::MOV && in.op2.is_reg && in.op2.rm == 14 &&
                                  !in.op2.shift_by_reg && in.op2.amount_or_rs == 0);
            if (s.thumb || !from_lr || !in.set_flags || in.rd != 15) {
                fail("expected SUBS pc, lr, #n or MOVS pc, lr, " + found(in));
                continue;
            }
        } else if (s.fact == "fragment_end" || s.fact == "data_as_code") {
            if (!value(&v)) continue;
            if (v <= s.pc) {
                fail(fmt("expected an end above the pc, found 0x%08X", v));
                continue;
            }
            if (s.fact == "data_as_code") {
                if (!img.readable(s.pc, v - s.pc)) {
                    fail(fmt("expected the stretch up to 0x%08X inside the image", v));
                    continue;
                }
                f.data_as_code.push_back({s.pc, v, s.thumb});
            } else {
                f.stated_end[key_of(s.pc, s.thumb)] = v;
            }
            f.fragment_end[key_of(s.pc, s.thumb)] = v;
        } else if (s.fact == "far_branch") {
            if (!value(&v) || !code(s.pc, &in)) continue;
            if (s.thumb) {
                if (!code(s.pc + 2, &next)) continue;
                if (in.op != armv4t::IrOp::BL_HI || next.op != armv4t::IrOp::BL_LO) {
                    fail("expected a Thumb BL pair, " + found(in) + "; " + found(next));
                    continue;
                }
                const uint32_t target = (in.target + next.aux_imm) & ~1u;
                if (target != (v & ~1u)) {
                    fail(fmt("expected a BL to 0x%08X, found one to 0x%08X", v, target));
                    continue;
                }
                f.far_branches[s.pc + 2] = target;
            } else {
                if (in.op != armv4t::IrOp::BL || in.target != v) {
                    fail(fmt("expected an ARM BL to 0x%08X, ", v) + found(in));
                    continue;
                }
                f.far_branches[s.pc] = v;
            }
        } else if (s.fact == "mov_r12_pc_call") {
            if (!value(&v) || !code(s.pc, &in) || !code(s.pc + width, &next)) continue;
            const bool mov_r12_pc = in.op == armv4t::IrOp::MOV && in.rd == 12 && in.op2.is_reg &&
                                    in.op2.rm == 15 && !in.op2.shift_by_reg && in.op2.amount_or_rs == 0 &&
                                    in.op2.shift == armv4t::LSL && in.cond == armv4t::Cond::AL;
            if (!mov_r12_pc || next.op != armv4t::IrOp::BX || next.cond != armv4t::Cond::AL) {
                fail("expected MOV r12, pc then BX, " + found(in) + "; " + found(next));
                continue;
            }
            const uint32_t ret = s.pc + 2 * width;
            if (find_row(table, ret, s.thumb) == nullptr) {
                fail(fmt("expected an entry at the return point 0x%08X, found none", ret));
                continue;
            }
            if (find_row(table, v & ~1u, (v & 1u) != 0) == nullptr) {
                fail(fmt("expected the callee 0x%08X to be an entry, found none", v));
                continue;
            }
            f.bx_jump.insert(s.pc + width);
        } else if (s.fact == "local_loop") {
            if (!value(&v) || !code(s.pc, &in)) continue;
            // The loop's branch: a B, or a BL used as a far branch (its own
            // fact says so; checked once every fact is read).
            uint32_t branch = s.pc, target = in.target;
            if (in.op == armv4t::IrOp::BL_HI && img.readable(s.pc + 2, 2)) {
                next = img.decode(s.pc + 2, true);
                branch = s.pc + 2;
                target = next.op == armv4t::IrOp::BL_LO ? (in.target + next.aux_imm) & ~1u : 0;
            }
            const bool b_or_bl = in.op == armv4t::IrOp::B || in.op == armv4t::IrOp::BL ||
                                 (in.op == armv4t::IrOp::BL_HI && next.op == armv4t::IrOp::BL_LO);
            if (!b_or_bl || target != v || v >= s.pc) {
                fail(fmt("expected a backward B to 0x%08X, ", v) + found(in));
                continue;
            }
            if (in.op != armv4t::IrOp::B) loop_bls.emplace_back(branch, s.pc);
            f.local_loops.emplace_back(branch, v);
        } else if (s.fact == "jump_case") {
            if (!value(&v)) continue;
            if (!from_word.empty() && ((v & 3u) != 0 || v < kRomBase || !img.readable(v, 4))) {
                fail(fmt("expected a word-aligned table address inside the ROM, found 0x%08X", v));
                continue;
            }
            if (find_row(table, s.pc, s.thumb) == nullptr) {
                fail("expected an entry of the module at the case, found none");
                continue;
            }
            // The table holds code words: the case with bit 0 as the jump
            // hands it over (set for Thumb, or clear when MOV pc drops it).
            bool listed = false;
            for (uint32_t k = 0; k < 1024 && !listed && img.readable(v + 4 * k, 4); ++k) {
                uint32_t at = 0;
                img.locate(v + 4 * k, 4, &at);
                const uint32_t w = img.word(at, 4);
                listed = (w & ~1u) == s.pc;
            }
            if (!listed) {
                fail(
                    fmt("expected the table at 0x%08X to hold the case in its first 1024 words, found it "
                        "nowhere",
                        v));
                continue;
            }
        } else if (s.fact == "direct_call") {
            f.direct_calls.emplace_back(s.pc, s.value);
        } else {
            fail("expected a fact kind this recompiler applies");
        }
    }
    for (const auto& bl : loop_bls) {
        if (f.far_branches.count(bl.first) == 0) {
            errors->push_back(
                fmt("facts of %s: local_loop at 0x%08X: expected a B, or a BL with a far_branch "
                    "fact, found a BL that is a call",
                    module.c_str(), bl.second));
        }
    }
    return f;
}

struct Fragment {
    const ManifestRow* row;
    uint32_t limit;                           // the next entry: the fragment never runs into it
    size_t part;                              // compilation part of the module file
    std::vector<const ManifestRow*> resumes;  // entries inside it (multi-entry fragment), by pc
    const ManifestRow* owner = nullptr;       // set for a resume entry: the fragment that serves it
    uint32_t reach = 0;                       // a kept loop's branch: the walk goes on past entries up to it
    uint32_t end = 0;                         // set by the emitter: one past the last instruction
};

// One fragment's C function.
std::string emit_fragment(Fragment& frag, const Image& img, const ModuleFacts& facts,
                          const std::unordered_map<uint64_t, std::string>& known,
                          std::vector<std::string>* errors) {
    const ManifestRow& row = *frag.row;
    const uint32_t width = row.thumb ? 2 : 4;
    uint32_t limit = frag.limit;
    if (auto e = facts.fragment_end.find(key_of(row.pc, row.thumb)); e != facts.fragment_end.end())
        limit = std::min(limit, e->second);
    // A fragment that starts inside data the guest runs as code stops where
    // the data ends.
    for (const auto& d : facts.data_as_code) {
        if (d.thumb == row.thumb && row.pc >= d.pc && row.pc < d.end) limit = std::min(limit, d.end);
    }
    frag.end = row.pc;

    // A resume entry's row only hands its pc to the fragment that holds it.
    if (frag.owner != nullptr) {
        return fmt("void %s(void) {\n    g_runtime_resume_pc = 0x%08Xu;\n    %s();\n}\n\n",
                   row.symbol.c_str(), row.pc, frag.owner->symbol.c_str());
    }
    const uint32_t last_resume = frag.resumes.empty() ? 0 : frag.resumes.back()->pc;
    if (!frag.resumes.empty() && last_resume >= limit) {
        errors->push_back(fmt("%s: expected its resume entry 0x%08X before the fragment's end 0x%08X",
                              row.symbol.c_str(), last_resume, limit));
        return {};
    }
    const uint32_t must_reach = std::max(last_resume, frag.reach);

    std::vector<armv4t::Instr> instrs;
    bool left = false;
    for (uint32_t pc = row.pc; pc < limit && img.readable(pc, width); pc += width) {
        instrs.push_back(img.decode(pc, row.thumb));
        // A multi-entry fragment goes on to its last resume entry, one that
        // keeps a loop to the loop's branch.
        if (always_leaves(instrs.back()) && pc >= must_reach) {
            left = true;
            break;
        }
    }
    const uint32_t end = instrs.empty() ? row.pc : instrs.back().addr + width;
    frag.end = end;

    // Backward branches inside the fragment land on labels; so do far
    // branches back into it.
    std::set<uint32_t> labels;
    for (const auto& in : instrs) {
        uint32_t target = in.op == armv4t::IrOp::B ? in.target : 0;
        if (auto fb = facts.far_branches.find(in.addr); fb != facts.far_branches.end()) target = fb->second;
        if (target != 0 && target >= row.pc && target < in.addr) labels.insert(target);
    }

    // An idle fact may name the loop's head instead of its branch: every
    // backward branch of the fragment to that head is then the idle edge. A
    // branch to itself is always one.
    std::unordered_set<uint32_t> idle = facts.idle_backedges;
    for (const auto& in : instrs) {
        if (in.op == armv4t::IrOp::B &&
            (in.target == in.addr || (in.target < in.addr && facts.idle_backedges.count(in.target))))
            idle.insert(in.addr);
    }

    armv4t::CodegenCtx ctx;
    ctx.known_functions = &known;
    ctx.function_start = row.pc;
    ctx.function_end = end;
    ctx.thumb = row.thumb;
    ctx.idle_backedges = &idle;
    ctx.form = armv4t::FragmentForm::CompiledIn;

    std::string out;
    out.reserve(instrs.size() * 400 + 200);
    out += "void " + row.symbol + "(void) {\n";
    if (!frag.resumes.empty()) {
        out +=
            "    if (g_runtime_resume_pc) {\n"
            "        uint32_t _resume = g_runtime_resume_pc; g_runtime_resume_pc = 0u;\n"
            "        switch (_resume) {\n";
        for (const ManifestRow* r : frag.resumes)
            out += fmt("        case 0x%08Xu: goto L_%08X;\n", r->pc, r->pc);
        out += "        default: break;\n        }\n    }\n";
        for (const ManifestRow* r : frag.resumes) labels.insert(r->pc);
    }
    out += fmt("    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x%08Xu);\n", row.pc);
    const armv4t::Instr* prev = nullptr;
    for (const auto& in : instrs) {
        if (labels.count(in.addr)) out += fmt("L_%08X:\n", in.addr);
        out += fmt("    /* %08X  %s */\n", in.addr, armv4t::format_ir(in).c_str());
        ctx.bx_is_jump = facts.bx_jump.count(in.addr) != 0;
        ctx.bx_is_return =
            (facts.bx_return.count(in.addr) != 0 || pops_bx_register(prev, in)) && !ctx.bx_is_jump;
        prev = &in;
        auto fb = facts.far_branches.find(in.addr);
        ctx.far_branch = fb != facts.far_branches.end();
        ctx.far_target = ctx.far_branch ? fb->second : 0;
        auto pc_call = facts.pair_calls.find(in.addr);
        ctx.pair_callee = pc_call != facts.pair_calls.end() ? &pc_call->second.second : nullptr;
        ctx.pair_target = pc_call != facts.pair_calls.end() ? pc_call->second.first : 0;
        bool unsupported = false;
        if (!frag.resumes.empty()) {
            out += "    {\n";
            out += armv4t::ArmCodegen::emit_instr(in, ctx, &unsupported);
            out += "    }\n";
        } else {
            armv4t::ArmCodegen::append_joined(out, armv4t::ArmCodegen::emit_instr(in, ctx, &unsupported));
        }
    }
    if (!left) {
        out += fmt(
            "    /* fall-through to 0x%08X */\n    g_cpu.R[15] = 0x%08Xu;\n    runtime_dispatch(0x%08Xu);\n"
            "    return;\n",
            end, end, end);
    }
    out += "}\n\n";
    return out;
}

std::string file_head(const char* what) {
    return std::string("/* ") + what +
           "\n * Written by the offline recompiler from the user's image; not to be\n"
           " * edited or committed. */\n";
}

std::string c_string(const std::string& s) {
    return "\"" + s + "\"";
}

// The fragments of one module (or of the BIOS) and their dispatch rows.
struct RamFragment {
    const ManifestRow* row;
    uint32_t end;  // one past its last instruction
};

// Calls job(i) for every i below count, on as many threads as there are
// cores (this one among them), each taking the next i left.
void run_on_workers(size_t count, const std::function<void(size_t)>& job) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < count;) job(i);
    };
    const size_t workers = std::min<size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (size_t w = 1; w < workers; ++w) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
}

struct ModuleOutput {
    std::string text;
    std::vector<GeneratedFile> units;  // one per part
    std::vector<const ManifestRow*> generated;
    std::vector<RamFragment> ram_code;  // fragments of code copied into RAM
};

ModuleOutput generate_module(const Manifest& m, const std::vector<const ManifestRow*>& rows,
                             const std::vector<ManifestRow>& table, const std::string& module,
                             const Image& img, const GenOptions& opt, std::vector<std::string>* errors) {
    ModuleOutput mo;
    ModuleFacts facts = index_facts(m, module, img, table, errors);

    // Resume entries (BIOS rows of kind resume) belong to the fragment of
    // their owner, which runs on past them; they bound no other fragment's
    // walk of their owner.
    std::map<uint64_t, std::vector<const ManifestRow*>> resumes_of;
    for (const ManifestRow* r : rows) {
        if (r->module == "bios" && r->kind == BiosKind::Resume)
            resumes_of[key_of(r->owner, r->thumb)].push_back(r);
    }
    auto owner_row = [&](const ManifestRow* r) -> const ManifestRow* {
        for (const ManifestRow* o : rows) {
            if (o->pc == r->owner && o->thumb == r->thumb && o->kind != BiosKind::Resume) return o;
        }
        return nullptr;
    };
    auto wanted = [&](const ManifestRow* r) {
        if (!img.readable(r->pc, r->thumb ? 2 : 4))
            return false;  // code copied to RAM: the interpreter runs it
        return opt.all_rows || row_is_ready(m, *r);
    };

    std::vector<Fragment> frags;
    for (size_t i = 0; i < rows.size(); ++i) {
        const ManifestRow* r = rows[i];
        Fragment f{r, 0, i / kFragmentPartRows, {}, nullptr};
        if (r->module == "bios" && r->kind == BiosKind::Resume) {
            f.owner = owner_row(r);
            if (f.owner == nullptr || !wanted(f.owner)) continue;
            frags.push_back(f);
            continue;
        }
        if (!wanted(r)) continue;
        auto own = resumes_of.find(key_of(r->pc, r->thumb));
        if (own != resumes_of.end()) f.resumes = own->second;
        // The next entry above this pc that is not one of its own resume entries.
        auto it = std::upper_bound(table.begin(), table.end(), r->pc,
                                   [](uint32_t pc, const ManifestRow& x) { return pc < x.pc; });
        // An entry of the other instruction set that lies in data which that
        // set runs as code stands inside this fragment's own instructions
        // (a Thumb entry in the upper half of an ARM word): the walk goes on.
        auto in_other_sets_data = [&](const ManifestRow& x) {
            if (x.thumb == r->thumb) return false;
            for (const auto& d : facts.data_as_code) {
                if (d.thumb == x.thumb && x.pc >= d.pc && x.pc < d.end) return true;
            }
            return false;
        };
        while (it != table.end() && ((it->module == "bios" && it->kind == BiosKind::Resume &&
                                      it->owner == r->pc && it->thumb == r->thumb) ||
                                     in_other_sets_data(*it))) {
            ++it;
        }
        f.limit = it == table.end() ? 0xFFFFFFFFu : it->pc;
        // A loop kept inside the fragment that holds its head: the walk goes
        // on past the entries in the loop's body to the loop's branch.
        for (const auto& loop : facts.local_loops) {
            if (loop.second >= r->pc && loop.second < f.limit && loop.first >= f.limit &&
                loop.first > f.reach)
                f.reach = loop.first;
        }
        if (f.reach != 0) {
            auto after = std::upper_bound(table.begin(), table.end(), f.reach,
                                          [](uint32_t pc, const ManifestRow& x) { return pc < x.pc; });
            f.limit = after == table.end() ? 0xFFFFFFFFu : after->pc;
        }
        // A stated end wins over the next entry: the fragment may run on
        // past later entries (which keep fragments of their own).
        if (auto e = facts.stated_end.find(key_of(r->pc, r->thumb)); e != facts.stated_end.end())
            f.limit = e->second;
        frags.push_back(f);
    }

    // Code in RAM is entered only through the dispatcher, which passes over
    // a row whose bytes the guest has overwritten; nothing calls it directly.
    std::unordered_map<uint64_t, std::string> known;
    for (const Fragment& f : frags) {
        if (!in_ram(f.row->pc)) known[key_of(f.row->pc, f.row->thumb)] = f.row->symbol;
    }
    std::set<std::string> externs;
    for (const auto& dc : facts.direct_calls) {
        // The callee's row decides the key; the call site's fragment uses it
        // like a fragment of its own module.
        auto it = std::find_if(m.game.begin(), m.game.end(),
                               [&](const ManifestRow& x) { return x.symbol == dc.second; });
        if (it == m.game.end()) {
            errors->push_back(
                fmt("facts of %s: direct_call at 0x%08X: expected a manifest symbol, found \"%s\"",
                    module.c_str(), dc.first, dc.second.c_str()));
            continue;
        }
        // The site must be a call of that entry, or a branch to it (a guest
        // function that runs on across the module border): neither changes
        // the instruction set, so the callee's is the site's.
        const bool thumb = it->thumb;
        uint32_t target = 0;
        bool pair = false;
        if (img.readable(dc.first, thumb ? 2 : 4)) {
            const armv4t::Instr a = img.decode(dc.first, thumb);
            if (a.op == armv4t::IrOp::B || (!thumb && a.op == armv4t::IrOp::BL)) target = a.target;
            if (thumb && a.op == armv4t::IrOp::BL_HI && img.readable(dc.first, 4)) {
                const armv4t::Instr b = img.decode(dc.first + 2, true);
                if (b.op == armv4t::IrOp::BL_LO) {
                    target = (a.target + b.aux_imm) & ~1u;
                    pair = true;
                }
            }
        }
        if (target != it->pc || thumb != it->thumb || in_ram(it->pc)) {
            errors->push_back(
                fmt("facts of %s: direct_call at 0x%08X: expected a %s BL or B to %s at 0x%08X in ROM, "
                    "found %s",
                    module.c_str(), dc.first, thumb ? "Thumb" : "ARM", it->symbol.c_str(), it->pc,
                    target == 0 ? "neither" : fmt("one to 0x%08X", target).c_str()));
            continue;
        }
        if (opt.all_rows || row_is_ready(m, *it)) {
            known[key_of(it->pc, it->thumb)] = it->symbol;
            if (pair) facts.pair_calls[dc.first + 2] = {it->pc, it->symbol};
            if (it->module != module) externs.insert(it->symbol);
        }
    }

    // Each part is a stretch of kFragmentPartRows manifest rows; the build
    // compiles the parts of a module file as separate units, one per core,
    // each from a file of its own so that no unit reads the whole module.
    std::string body;
    std::vector<std::string> part_bodies((rows.size() + kFragmentPartRows - 1) / kFragmentPartRows);
    size_t open_part = SIZE_MAX;
    for (Fragment& f : frags) {
        if (f.part != open_part) {
            if (open_part != SIZE_MAX) body += "#endif\n\n";
            body += fmt("#if !defined(QM_FRAGMENT_PART) || QM_FRAGMENT_PART == %zu\n\n", f.part);
            open_part = f.part;
        }
        const std::string text = emit_fragment(f, img, facts, known, errors);
        body += text;
        part_bodies[f.part] += text;
    }
    if (open_part != SIZE_MAX) body += "#endif\n";

    std::string decls = "#include \"runtime/overlay_runtime_arm.h\"\n\n";
    for (const Fragment& f : frags) decls += "void " + f.row->symbol + "(void);\n";
    for (const auto& e : externs) decls += "void " + e + "(void);\n";
    if (!frags.empty()) decls += "\n";
    mo.text = file_head(("Fragments of " + module + ".").c_str()) + decls + body;
    for (size_t k = 0; k < part_bodies.size(); ++k) {
        mo.units.push_back(
            {fmt("%s_part%zu.c", module.c_str(), k),
             file_head(fmt("Compile unit %zu of %s.c: the fragments of its manifest rows %zu to %zu.", k,
                           module.c_str(), k * kFragmentPartRows,
                           std::min(rows.size(), (k + 1) * kFragmentPartRows) - 1)
                           .c_str()) +
                 decls + part_bodies[k]});
    }
    for (const Fragment& f : frags) {
        mo.generated.push_back(f.row);
        if (in_ram(f.row->pc) && f.owner == nullptr) mo.ram_code.push_back({f.row, f.end});
    }
    return mo;
}

std::string dispatch_table_text(const char* table, const char* len,
                                const std::vector<const ManifestRow*>& rows,
                                const std::vector<RamFragment>& ram = {}, const Image* img = nullptr) {
    std::string t = file_head("Dispatch table: one row per translated guest entry, sorted by pc.");
    t += "#include \"runtime/runtime.h\"\n";
    if (!ram.empty()) t += "#include \"runtime/ram_code.h\"\n";
    t += "\n";
    for (const ManifestRow* r : rows) t += "void " + r->symbol + "(void);\n";
    t += fmt("\nconst DispatchEntry %s[%zu] = {\n", table, std::max<size_t>(rows.size(), 1));
    if (rows.empty()) t += "    {0xFFFFFFFFu, 0, 0},\n";
    for (const ManifestRow* r : rows) {
        // Rows of code in RAM carry the flag that makes the dispatcher check
        // the guest has not overwritten their bytes.
        if (in_ram(r->pc)) {
            t += fmt("    {0x%08Xu, RUNTIME_ROW_RAM_CODE | %du, %s},\n", r->pc, r->thumb ? 1 : 0,
                     r->symbol.c_str());
        } else {
            t += fmt("    {0x%08Xu, %d, %s},\n", r->pc, r->thumb ? 1 : 0, r->symbol.c_str());
        }
    }
    t += fmt("};\nconst uint32_t %s = %zuu;\n", len, rows.size());
    if (ram.empty() || img == nullptr) return t;

    // The bytes each RAM fragment was made from, for that check.
    t += "\n";
    for (size_t i = 0; i < ram.size(); ++i) {
        const ManifestRow* r = ram[i].row;
        t += fmt("static const uint8_t kRamCodeBytes%zu[%u] = {", i, ram[i].end - r->pc);
        for (uint32_t pc = r->pc; pc < ram[i].end; ++pc) {
            uint32_t at = 0;
            img->locate(pc, 1, &at);
            t += fmt("%s0x%02X,", (pc - r->pc) % 16 == 0 ? "\n    " : " ", img->word(at, 1));
        }
        t += "\n};\n";
    }
    t += fmt("\nstatic const RuntimeRamCode kRamCodeRows[%zu] = {\n", ram.size());
    for (size_t i = 0; i < ram.size(); ++i) {
        const ManifestRow* r = ram[i].row;
        t += fmt("    {0x%08Xu, %du, %uu, kRamCodeBytes%zu},\n", r->pc, r->thumb ? 1 : 0, ram[i].end - r->pc,
                 i);
    }
    t +=
        fmt("};\n\n__attribute__((constructor)) static void register_ram_code(void) {\n"
            "    runtime_register_ram_code(kRamCodeRows, %zuu);\n}\n",
            ram.size());
    return t;
}

// The table, and a static initialiser that hands it to the runtime's symbol
// lookup (which relies on the rows being sorted by pc).
std::string symbol_map_text(const char* table, const char* len, const char* register_fn,
                            const std::vector<ManifestRow>& rows) {
    std::string t = fmt("const GbaSymbol %s[%zu] = {\n", table, std::max<size_t>(rows.size(), 1));
    if (rows.empty()) t += "    {0xFFFFFFFFu, 0},\n";
    for (const ManifestRow& r : rows) t += fmt("    {0x%08Xu, %s},\n", r.pc, c_string(r.symbol).c_str());
    t += fmt("};\nconst uint32_t %s = %zuu;\n", len, rows.size());
    t +=
        fmt("\n__attribute__((constructor)) static void register_symbol_map(void) {\n"
            "    %s(%s, %s);\n}\n",
            register_fn, table, len);
    return t;
}

std::vector<const ManifestRow*> sorted_rows(std::vector<const ManifestRow*> rows) {
    std::sort(rows.begin(), rows.end(), [](const ManifestRow* a, const ManifestRow* b) {
        return a->pc != b->pc ? a->pc < b->pc : a->thumb < b->thumb;
    });
    return rows;
}

}  // namespace

std::vector<std::string> game_file_names(const Manifest& m) {
    std::vector<std::string> names;
    for (const auto& mod : m.modules) names.push_back(mod + ".c");
    names.push_back("dispatch_table.c");
    names.push_back("symbol_map.c");
    return names;
}

std::vector<std::string> bios_file_names() {
    return {"bios.c", "dispatch_table.c", "symbol_map.c"};
}

GenResult generate_game(const Manifest& m, const std::vector<uint8_t>& rom, const ImageIdentity& id,
                        const GenOptions& opt) {
    GenResult res;
    // Code copies whose source is a ROM word take it from the ROM.
    const std::vector<CodeCopy> copies = resolve_code_copies(m, rom, &res.errors);
    const Image img{&rom, kRomBase, &copies};
    // The modules are independent: each is generated on a worker thread, and
    // the results are taken (and progress reported) in module order.
    const size_t count = m.modules.size();
    std::vector<ModuleOutput> outs(count);
    std::vector<std::vector<std::string>> errs(count);
    std::vector<char> finished(count, 0);
    std::mutex lock;
    size_t reported = 0;
    run_on_workers(count, [&](size_t i) {
        const std::string& mod = m.modules[i];
        outs[i] = generate_module(m, module_rows(m, mod), m.game, mod, img, opt, &errs[i]);
        std::lock_guard<std::mutex> hold(lock);
        finished[i] = 1;
        for (; reported < count && finished[reported]; ++reported) {
            if (opt.progress)
                opt.progress(reported + 1, count, m.modules[reported], outs[reported].generated.size());
        }
    });
    std::vector<const ManifestRow*> all;
    std::vector<RamFragment> ram;
    for (size_t i = 0; i < count; ++i) {
        ModuleOutput& mo = outs[i];
        res.errors.insert(res.errors.end(), errs[i].begin(), errs[i].end());
        res.files.push_back({m.modules[i] + ".c", std::move(mo.text)});
        for (auto& u : mo.units) res.units.push_back(std::move(u));
        all.insert(all.end(), mo.generated.begin(), mo.generated.end());
        ram.insert(ram.end(), mo.ram_code.begin(), mo.ram_code.end());
    }
    all = sorted_rows(std::move(all));
    res.fragments = all.size();
    res.symbols = m.game.size();
    res.left_to_bridge = m.game.size() - all.size();
    std::sort(ram.begin(), ram.end(), [](const RamFragment& a, const RamFragment& b) {
        return a.row->pc != b.row->pc ? a.row->pc < b.row->pc : a.row->thumb < b.row->thumb;
    });
    res.ram_fragments = ram.size();
    res.files.push_back(
        {"dispatch_table.c", dispatch_table_text("kDispatchTable", "kDispatchTableLen", all, ram, &img)});

    std::string sm = file_head("Symbol map of the game code and the identity of the ROM it was made from.");
    sm += "#include \"generated_tables.h\"\n\n";
    sm += symbol_map_text("kGbaSymbolMap", "kGbaSymbolMapLen", "gba_symbol_register_cart", m.game);
    sm += fmt("\nconst char kExpectedRomSha1[] = \"%s\";\nconst uint32_t kExpectedRomCrc32 = 0x%08Xu;\n",
              id.sha1.c_str(), id.crc32);
    res.files.push_back({"symbol_map.c", std::move(sm)});
    return res;
}

GenResult generate_bios(const Manifest& m, const std::vector<uint8_t>& bios, const GenOptions& opt) {
    GenResult res;
    const Image img{&bios, 0};
    std::vector<const ManifestRow*> rows;
    for (const auto& r : m.bios) rows.push_back(&r);
    ModuleOutput mo = generate_module(m, rows, m.bios, "bios", img, opt, &res.errors);
    if (opt.progress) opt.progress(1, 1, "bios", mo.generated.size());
    res.files.push_back({"bios.c", std::move(mo.text)});
    res.units = std::move(mo.units);
    const auto all = sorted_rows(mo.generated);
    res.fragments = all.size();
    res.symbols = m.bios.size();
    res.left_to_bridge = m.bios.size() - all.size();
    res.files.push_back(
        {"dispatch_table.c", dispatch_table_text("kBiosDispatchTable", "kBiosDispatchTableLen", all)});
    std::string sm = file_head("Symbol map of the BIOS code.");
    sm += "#include \"generated_tables.h\"\n\n";
    sm += symbol_map_text("kBiosSymbolMap", "kBiosSymbolMapLen", "gba_symbol_register_bios", m.bios);
    res.files.push_back({"symbol_map.c", std::move(sm)});
    return res;
}

namespace {

// Whether the file at path holds exactly text.
bool holds(const fs::path& path, const std::string& text) {
    std::ifstream old(path, std::ios::binary | std::ios::ate);
    if (!old || old.tellg() != std::streamoff(text.size())) return false;
    std::string have(text.size(), '\0');
    old.seekg(0);
    return bool(old.read(have.data(), std::streamsize(have.size()))) && have == text;
}

// Replaces the file at path with text the way every whole-file write of the
// project does (through a temporary sibling, flushed and checked before the
// rename), unless the file holds it already; *changed tells which.
bool write_one(const fs::path& path, const std::string& text, bool* changed, std::string* error) {
    *changed = false;
    if (holds(path, text)) return true;
    const tarnwick::DurableWriteResult written = tarnwick::write_file_durably(path.string(), text);
    if (!written.ok()) {
        *error = written.stage == tarnwick::DurableWriteStage::rename
                     ? path.string() + ": cannot replace the file: " + written.reason()
                     : written.temp + ": cannot write the file: " + written.reason();
        return false;
    }
    *changed = true;
    return true;
}

}  // namespace

bool write_files(const std::string& dir, const std::vector<GeneratedFile>& files, size_t* written,
                 std::string* error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        *error = dir + ": cannot create the directory: " + ec.message();
        return false;
    }
    // The files are written on worker threads; the first failure in file
    // order is the one reported.
    std::vector<char> changed(files.size(), 0), failed(files.size(), 0);
    std::vector<std::string> errors(files.size());
    run_on_workers(files.size(), [&](size_t i) {
        bool c = false;
        failed[i] = !write_one(fs::path(dir) / files[i].name, files[i].text, &c, &errors[i]);
        changed[i] = c;
    });
    *written = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (failed[i]) {
            *error = errors[i];
            return false;
        }
        *written += size_t(changed[i]);
    }
    return true;
}

}  // namespace tarnwick::recomp
