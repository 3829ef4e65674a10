// Differential test of the code generator against the reference interpreter.
// Random and hand-picked ARM and Thumb instructions (single, in straight-line
// sequences and in loops) are emitted as C, compiled in process with libtcc
// and run from the same state as the interpreter over the same memory model:
// registers, banks, flags, memory writes, trace events and charged cycles
// must agree. Everything is seeded and reproducible.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "armv4t/arm_codegen.h"
#include "armv4t/instr.h"
#include "armv4t/interpreter.h"
#include "diff_world.h"
#include "runtime/runtime.h"
#include "selfheal/function_finder.h"
#include "tcc_module.h"

using armv4t::Instr;
using armv4t::IrOp;

namespace {

struct Rng {
    uint64_t s;
    uint64_t next() {
        s += 0x9E3779B97F4A7C15ull;
        uint64_t z = s;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t u32() { return uint32_t(next() >> 32); }
    uint32_t below(uint32_t n) { return uint32_t(next() % n); }
    bool chance(uint32_t percent) { return below(100) < percent; }
};

constexpr uint32_t kModes[] = {0x10, 0x11, 0x12, 0x13, 0x17, 0x1B, 0x1F};

bool valid_mode(uint32_t m) {
    for (uint32_t v : kModes)
        if (v == (m & 0x1F)) return true;
    return false;
}

bool privileged(uint32_t cpsr) {
    const uint32_t m = cpsr & 0x1F;
    return m != 0x10 && m != 0x1F;
}

// Register values that sit on the edges the shifter, the multiplier's early
// termination and unaligned accesses care about.
uint32_t interesting(Rng& r) {
    static const uint32_t k[] = {0,          1,          2,          3,          4,          31,
                                 32,         33,         63,         64,         0x7F,       0x80,
                                 0xFF,       0x100,      0x101,      0xFFFF,     0x10000,    0xFFFFFF,
                                 0x1000000,  0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFF, 0xFFFFFFFE,
                                 0xFFFFFF80, 0xFFFF8000, 0x00FF0000, 0x03000002, 0x02000001, 0x08000003};
    switch (r.below(5)) {
        case 0:
            return k[r.below(sizeof k / sizeof k[0])];
        case 1:
            return r.below(48);
        case 2:
            return 0x03000000u + r.below(0x8000);
        default:
            return r.u32();
    }
}

ArmCpuState random_state(Rng& r, bool thumb) {
    ArmCpuState c;
    std::memset(&c, 0, sizeof c);
    for (int i = 0; i < 15; ++i) c.R[i] = interesting(r);
    c.cpsr = (r.u32() & 0xF0000000u) | (r.chance(50) ? CPSR_I_BIT : 0) | (r.chance(50) ? CPSR_F_BIT : 0) |
             (thumb ? CPSR_T_BIT : 0) | kModes[r.below(7)];
    for (int i = 0; i < 6; ++i) {
        c.r13_bank[i] = interesting(r);
        c.r14_bank[i] = interesting(r);
        c.spsr_bank[i] = (r.u32() & 0xF00000E0u) | kModes[r.below(7)];
    }
    for (int i = 0; i < 5; ++i) {
        c.r8_r12_usr[i] = interesting(r);
        c.r8_r12_fiq[i] = interesting(r);
    }
    return c;
}

uint32_t random_reg_list(Rng& r) {
    switch (r.below(6)) {
        case 0:
            return 0;
        case 1:
            return 1u << r.below(16);
        case 2:
            return (1u << r.below(16)) | (1u << r.below(16)) | (1u << r.below(16));
        default:
            return r.u32() & 0xFFFF;
    }
}

uint32_t random_arm_word(Rng& r) {
    const uint32_t cond = r.chance(70) ? 14u : r.below(16);
    uint32_t w = r.u32();
    switch (r.below(16)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:  // data processing, PSR transfers, multiplies, swaps, halfwords
            w &= 0x03FFFFFF;
            break;
        case 5:
        case 6:  // the multiply / swap / halfword corner of that space
            w = (w & 0x01FFFF6F) | 0x90;
            break;
        case 7: {  // PSR transfers
            const uint32_t spsr = r.below(2) << 22;
            switch (r.below(3)) {
                case 0:
                    w = 0x010F0000 | spsr | (r.below(16) << 12);
                    break;  // mrs
                case 1:
                    w = 0x0120F000 | spsr | (r.below(16) << 16) | r.below(16);
                    break;  // msr, register
                default:
                    w = 0x0320F000 | spsr | (r.below(16) << 16) | (w & 0xFFF);
                    break;  // msr, immediate
            }
            break;
        }
        case 8:
        case 9:
        case 10:  // single transfers
            w = (w & 0x03FFFFFF) | 0x04000000;
            break;
        case 11:
        case 12:  // block transfers
            w = (w & 0x01FF0000) | 0x08000000 | random_reg_list(r);
            break;
        case 13:  // branches
            w = (w & 0x01FFFFFF) | 0x0A000000;
            break;
        case 14:  // BX
            w = 0x012FFF10 | r.below(16);
            break;
        default:  // anything, SWI and the undefined spaces included
            break;
    }
    return (cond << 28) | (w & 0x0FFFFFFF);
}

uint16_t random_thumb_half(Rng& r) {
    uint16_t h = uint16_t(r.u32());
    // Push/pop and multiple transfers get list variety of their own.
    if ((h & 0xF000) == 0xB000 || (h & 0xF000) == 0xC000) {
        if (r.chance(20)) h &= 0xFF00;
    }
    return h;
}

Instr decode(bool thumb, uint32_t raw, uint32_t addr) {
    return thumb ? armv4t::ThumbDecoder::decode(uint16_t(raw), addr) : armv4t::ArmDecoder::decode(raw, addr);
}

bool is_test_op(IrOp op) {
    return op == IrOp::TST || op == IrOp::TEQ || op == IrOp::CMP || op == IrOp::CMN;
}

// Forms whose result the architecture leaves unpredictable (r15 as a
// multiply, swap or status destination, write-back into r15) are not
// compared.
bool statically_comparable(const Instr& in) {
    switch (in.op) {
        case IrOp::MUL:
        case IrOp::MLA:
            return in.rd != 15;
        case IrOp::UMULL:
        case IrOp::UMLAL:
        case IrOp::SMULL:
        case IrOp::SMLAL:
            return in.rd != 15 && in.rn != 15;
        case IrOp::MRS:
            return in.rd != 15;
        case IrOp::SWP:
        case IrOp::SWPB:
            return in.rd != 15 && in.rn != 15 && in.rm != 15;
        case IrOp::LDR:
        case IrOp::STR:
        case IrOp::LDRB:
        case IrOp::STRB:
        case IrOp::LDRH:
        case IrOp::STRH:
        case IrOp::LDRSB:
        case IrOp::LDRSH:
            return !(in.mem_writeback && in.mem_rn == 15) && !(in.mem_reg_offset && in.mem_rm == 15);
        case IrOp::LDM:
        case IrOp::STM:
            return !(in.block_writeback && in.block_rn == 15);
        default:
            // An undefined encoding is reported by the generated text before its
            // condition is tested; the interpreter tests the condition first.
            return !(in.undefined_insn && in.cond != armv4t::Cond::AL);
    }
}

// Per-state checks; may adjust the state so that an MSR writes a real mode.
bool comparable(const Instr& in, ArmCpuState& st) {
    if (!statically_comparable(in)) return false;
    if (in.op == IrOp::MSR) {
        // The runtime keeps a 32-bit status word while the interpreter packs
        // only the architectural bits, and the two differ on an SPSR write
        // in User or System mode (which has no SPSR); values are chosen
        // inside what both define.
        if (in.use_spsr && !privileged(st.cpsr)) return false;
        if (!in.op2.is_reg) {
            if (in.op2.imm & 0x0FFFFF00u) return false;
            if (!in.use_spsr && (in.psr_mask & 1u) && (st.cpsr & 0x1F) != 0x10 && !valid_mode(in.op2.imm))
                return false;
            return true;
        }
        if (in.op2.rm == 15) return false;
        uint32_t& v = st.R[in.op2.rm];
        v &= 0xF00000FFu;
        if (!valid_mode(v)) v = (v & ~0x1Fu) | kModes[v % 7];
    }
    return true;
}

std::vector<uint8_t> encode(bool thumb, uint32_t raw) {
    if (thumb) return {uint8_t(raw), uint8_t(raw >> 8)};
    return {uint8_t(raw), uint8_t(raw >> 8), uint8_t(raw >> 16), uint8_t(raw >> 24)};
}

std::string writes_text(const std::vector<TestMemory::Write>& w) {
    std::string out;
    char buf[64];
    for (const auto& x : w) {
        std::snprintf(buf, sizeof buf, " [%08X]%u=%08X", x.addr, x.size, x.value);
        out += buf;
    }
    return out.empty() ? " none" : out;
}

// What the interpreter did, in the terms generated code is compared in.
struct Reference {
    armv4t::CPUState state;
    TestMemory memory;
    uint64_t cycles = 0;
    std::vector<uint32_t> swis;
    uint32_t undefined = 0;
    uint64_t executed = 0;  // instructions that the generated text would have announced
};

// Runs the interpreter the way the generated function for [entry, end) runs:
// from entry until control leaves the function, a backward branch inside it
// staying inside (it is a goto in the generated text).
bool interpret(const ArmCpuState& init, uint64_t mem_seed, const std::vector<uint8_t>& image, uint32_t entry,
               bool thumb, Reference& ref, std::string* why) {
    cpu_to_interp(init, ref.state);
    ref.state.r[15] = entry;
    ref.memory.reset(mem_seed);
    TestBus bus(ref.memory);
    const uint32_t step = thumb ? 2 : 4;
    const uint32_t end = entry + uint32_t(image.size());
    for (int n = 0; n < 200000; ++n) {
        const uint32_t pc = ref.state.r[15];
        if (pc < entry || pc >= end) return true;
        const uint32_t off = pc - entry;
        uint32_t raw = image[off] | (image[off + 1] << 8);
        if (!thumb) raw |= (uint32_t(image[off + 2]) << 16) | (uint32_t(image[off + 3]) << 24);
        const Instr in = decode(thumb, raw, pc);
        uint32_t cycles = 0;
        const armv4t::StepResult res = armv4t::Interpreter::step(ref.state, bus, in, &cycles);
        ++ref.executed;
        switch (res) {
            case armv4t::StepResult::Continue:
                ref.cycles += cycles;
                break;
            case armv4t::StepResult::Swi:
                // The runtime's SWI entry charges the exception; the fragment
                // only leaves with r15 at the return address.
                ref.swis.push_back(in.aux_imm);
                ref.state.r[15] = pc + step;
                return true;
            case armv4t::StepResult::Undefined:
                ++ref.undefined;
                --ref.executed;
                return true;
            case armv4t::StepResult::NotImplemented:
                *why = "interpreter: not implemented";
                return false;
            default:  // Branched, ExceptionReturn
                ref.cycles += cycles;
                if (res == armv4t::StepResult::Branched && in.op == IrOp::B && in.target >= entry &&
                    in.target < pc)
                    break;  // a loop inside the function
                return true;
        }
    }
    *why = "interpreter did not leave the function";
    return false;
}

struct Case {
    std::string what;  // how to reproduce
    bool thumb = false;
    uint32_t entry = 0;
    std::vector<uint8_t> image;
    ArmCpuState init{};
    uint64_t mem_seed = 0;
    uint32_t trace = 0;
    uint32_t insn_trace = 0;
};

std::string listing(const Case& c) {
    std::string out;
    const uint32_t step = c.thumb ? 2 : 4;
    for (uint32_t off = 0; off + step <= c.image.size(); off += step) {
        uint32_t raw = c.image[off] | (c.image[off + 1] << 8);
        if (!c.thumb) raw |= (uint32_t(c.image[off + 2]) << 16) | (uint32_t(c.image[off + 3]) << 24);
        char buf[32];
        std::snprintf(buf, sizeof buf, "    raw=%0*X  ", c.thumb ? 4 : 8, raw);
        out += buf + armv4t::format_ir(decode(c.thumb, raw, c.entry + off)) + "\n";
    }
    return out;
}

// Emits every case as one C function, compiles the batch once, runs each
// case on both sides and returns the failure reports.
std::vector<std::string> run_batch(const std::vector<Case>& cases,
                                   armv4t::FragmentForm form = armv4t::FragmentForm::Overlay,
                                   bool overlay_text = false) {
    std::string src;
    std::vector<tarnwick::Function> fns;
    const std::unordered_map<uint64_t, std::string> no_names;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        tarnwick::Function fn;
        fn.entry = c.entry;
        fn.source = c.entry;
        fn.mode = c.thumb ? tarnwick::CpuMode::Thumb : tarnwick::CpuMode::Arm;
        fn.end = c.entry + uint32_t(c.image.size());
        src += "void case_" + std::to_string(i) + "(void) {\n";
        if (overlay_text) {
            // As an overlay library is emitted: its quiet runs (whose test
            // never holds against this world's contract), short forms and
            // constant cycle counts; its guest state's locals are the state
            // itself here.
            src += tarnwick::overlay_body_with_local_state(
                tarnwick::emit_joined_body_str({&fn}, c.image.data(), c.image.size(), c.entry, nullptr, form));
        } else {
            src += tarnwick::emit_function_body_str(fn, c.image.data(), c.image.size(), c.entry, no_names,
                                                    nullptr, nullptr, form);
        }
        src += "}\n";
    }
    TccModule module;
    std::string error;
    if (!module.compile(src, contract_symbols(), &error)) return {"tcc failed: " + error.substr(0, 2000)};

    std::vector<std::string> failures;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        auto fn = reinterpret_cast<void (*)(void)>(module.symbol(("case_" + std::to_string(i)).c_str()));
        g_world.trace_enabled = c.trace;
        g_world.insn_trace = c.insn_trace;
        g_world.reset(c.mem_seed);
        g_cpu = c.init;
        g_cpu.R[15] = c.entry;
        fn();

        Reference ref;
        std::string why;
        std::string problems;
        if (!interpret(c.init, c.mem_seed, c.image, c.entry, c.thumb, ref, &why))
            problems += "  " + why + "\n";
        problems += compare_states(g_cpu, ref.state);
        if (g_world.memory.writes != ref.memory.writes)
            problems += "  writes: generated" + writes_text(g_world.memory.writes) +
                        "\n          interpreter" + writes_text(ref.memory.writes) + "\n";
        if (g_world.cycles != ref.cycles)
            problems += "  cycles: generated " + std::to_string(g_world.cycles) + ", interpreter " +
                        std::to_string(ref.cycles) + "\n";
        if (g_world.swis != ref.swis) problems += "  SWI calls differ\n";
        if (g_world.unimplemented.size() != ref.undefined)
            problems += "  undefined-instruction reports differ\n";
        if (g_world.insn_fps != (c.insn_trace ? ref.executed : 0))
            problems += "  instruction fingerprints: " + std::to_string(g_world.insn_fps) + " for " +
                        std::to_string(ref.executed) + " instructions\n";
        // Every store is announced, with its aligned address, its value cut
        // to the access size, and its size.
        std::vector<TraceRecord> stores;
        for (const TraceRecord& t : g_world.trace)
            if (t.kind == RUNTIME_TRACE_MEM_WRITE) stores.push_back(t);
        bool trace_ok = stores.size() == (c.trace ? ref.memory.writes.size() : 0);
        for (size_t k = 0; trace_ok && k < stores.size(); ++k) {
            const auto& w = ref.memory.writes[k];
            trace_ok = stores[k].addr == w.addr && stores[k].value == w.value && stores[k].aux == w.size;
        }
        if (!trace_ok) problems += "  store trace events do not match the writes\n";

        if (!problems.empty()) {
            failures.push_back(c.what + "\n" + listing(c) + "  initial state:\n" + describe_cpu(c.init) +
                               "  generated final state:\n" + describe_cpu(g_cpu) + problems);
        }
    }
    return failures;
}

void expect_no_failures(const std::vector<std::string>& failures, size_t total) {
    for (size_t i = 0; i < failures.size() && i < 8; ++i) ADD_FAILURE() << failures[i];
    EXPECT_EQ(failures.size(), 0u) << "of " << total << " cases";
}

Case make_case(Rng& r, bool thumb, std::vector<uint32_t> raws, const std::string& what) {
    Case c;
    c.thumb = thumb;
    // Addresses in ROM, BIOS and IWRAM: pc-relative operands fold differently.
    static const uint32_t kBases[] = {0x08000000u, 0x00000100u, 0x03000000u, 0x0800FFF0u};
    c.entry = kBases[r.below(4)] + (r.below(0x400) & (thumb ? ~1u : ~3u));
    for (uint32_t raw : raws) {
        const auto bytes = encode(thumb, raw);
        c.image.insert(c.image.end(), bytes.begin(), bytes.end());
    }
    c.init = random_state(r, thumb);
    c.mem_seed = r.next();
    c.trace = r.chance(50);
    c.insn_trace = r.chance(30);
    c.what = what;
    return c;
}

// Random single instructions, each from its own random state.
void single_instruction_run(bool thumb, uint64_t seed, size_t count,
                            armv4t::FragmentForm form = armv4t::FragmentForm::Overlay,
                            bool overlay_text = false) {
    Rng r{seed};
    std::vector<Case> batch;
    std::vector<std::string> failures;
    size_t total = 0;
    while (total < count) {
        const uint32_t raw = thumb ? random_thumb_half(r) : random_arm_word(r);
        char what[96];
        std::snprintf(what, sizeof what, "%s single instruction, seed %llu case %zu", thumb ? "Thumb" : "ARM",
                      (unsigned long long)seed, total);
        Case c = make_case(r, thumb, {raw}, what);
        if (!comparable(decode(thumb, raw, c.entry), c.init)) continue;
        batch.push_back(std::move(c));
        ++total;
        if (batch.size() == 1000 || total == count) {
            auto f = run_batch(batch, form, overlay_text);
            failures.insert(failures.end(), f.begin(), f.end());
            batch.clear();
        }
    }
    expect_no_failures(failures, total);
}

// Straight-line runs of random instructions; a branch or a write of r15
// leaves them early on both sides.
void sequence_run(bool thumb, uint64_t seed, size_t count, bool overlay_text = false) {
    Rng r{seed};
    std::vector<Case> batch;
    std::vector<std::string> failures;
    size_t total = 0;
    while (total < count) {
        const size_t n = 3 + r.below(10);
        std::vector<uint32_t> raws;
        while (raws.size() < n) {
            const uint32_t raw = thumb ? random_thumb_half(r) : random_arm_word(r);
            const uint32_t probe = 0x40000000u;
            const Instr in = decode(thumb, raw, probe);
            // State-dependent forms stay in the single-instruction runs;
            // backward branches belong to the loop cases.
            if (!statically_comparable(in) || (is_test_op(in.op) && in.rd == 15) || in.op == IrOp::MSR)
                continue;
            if (in.op == IrOp::B && in.target <= probe) continue;
            raws.push_back(raw);
        }
        char what[96];
        std::snprintf(what, sizeof what, "%s sequence, seed %llu case %zu", thumb ? "Thumb" : "ARM",
                      (unsigned long long)seed, total);
        batch.push_back(make_case(r, thumb, raws, what));
        ++total;
        if (batch.size() == 500 || total == count) {
            auto f = run_batch(batch, armv4t::FragmentForm::Overlay, overlay_text);
            failures.insert(failures.end(), f.begin(), f.end());
            batch.clear();
        }
    }
    expect_no_failures(failures, total);
}

}  // namespace

TEST(CodegenDiff, RandomArmInstructions) {
    single_instruction_run(false, 0xA5A5'0001ull, 30000);
}

TEST(CodegenDiff, RandomThumbInstructions) {
    single_instruction_run(true, 0x7777'0002ull, 20000);
}

TEST(CodegenDiff, RandomArmSequences) {
    sequence_run(false, 0x5EC0'0003ull, 3000);
}

TEST(CodegenDiff, RandomThumbSequences) {
    sequence_run(true, 0x5EC0'0004ull, 3000);
}

// The overlays' own text (short data-processing forms, quiet runs) behaves
// as the template it stands for.
TEST(CodegenDiff, OverlayTextRandomInstructionsAndSequences) {
    single_instruction_run(false, 0x0E7A'0008ull, 20000, armv4t::FragmentForm::Overlay, true);
    single_instruction_run(true, 0x0E7A'0009ull, 15000, armv4t::FragmentForm::Overlay, true);
    sequence_run(false, 0x0E7A'000Aull, 2000, true);
    sequence_run(true, 0x0E7A'000Bull, 2000, true);
}

// The compiled-in form differs only in its trace guards and in where BX sets
// the T bit; it must behave the same.
TEST(CodegenDiff, CompiledInFormRandomInstructions) {
    single_instruction_run(false, 0xC0DE'0006ull, 8000, armv4t::FragmentForm::CompiledIn);
    single_instruction_run(true, 0xC0DE'0007ull, 6000, armv4t::FragmentForm::CompiledIn);
}

namespace {

struct Hand {
    const char* what;
    bool thumb;
    std::vector<uint32_t> code;
    std::vector<std::pair<int, uint32_t>> regs;  // register values to force
    uint32_t mode = 0;                           // 0: every mode
};

}  // namespace

// Chosen forms, each from many states in every mode.
TEST(CodegenDiff, HandPickedForms) {
    const std::vector<Hand> hands = {
        // Shifts by register: 0, 31, 32, 33 and large counts, every type.
        {"mov r0, r1, lsl r2 (0)", false, {0xE1A00211}, {{2, 0}}},
        {"movs r0, r1, lsl r2 (32)", false, {0xE1B00211}, {{2, 32}, {1, 0x80000001}}},
        {"movs r0, r1, lsl r2 (33)", false, {0xE1B00211}, {{2, 33}}},
        {"movs r0, r1, lsr r2 (32)", false, {0xE1B00231}, {{2, 32}, {1, 0x80000000}}},
        {"movs r0, r1, lsr r2 (0x120)", false, {0xE1B00231}, {{2, 0x120}}},
        {"movs r0, r1, asr r2 (40)", false, {0xE1B00251}, {{2, 40}, {1, 0x80000000}}},
        {"movs r0, r1, ror r2 (32)", false, {0xE1B00271}, {{2, 32}, {1, 0x80000000}}},
        {"movs r0, r1, ror r2 (64)", false, {0xE1B00271}, {{2, 64}}},
        {"movs r0, r1, rrx", false, {0xE1B00061}, {}},
        {"movs r0, r1, lsr #32", false, {0xE1B00021}, {{1, 0x80000000}}},
        {"movs r0, r1, asr #32", false, {0xE1B00041}, {{1, 0x80000000}}},
        {"ands r0, r1, #0x80000000 (rotated immediate)", false, {0xE2110102}, {}},
        {"ands r0, r1, #1 (unrotated immediate keeps C)", false, {0xE2110001}, {}},
        {"lsl r0, r1, #0 (thumb)", true, {0x0008}, {}},
        {"lsr r0, r1, #0 (thumb, lsr #32)", true, {0x0808}, {{1, 0x80000000}}},
        {"asr r0, r1, #0 (thumb, asr #32)", true, {0x1008}, {{1, 0x80000000}}},
        {"lsl r0, r1 (thumb, register 32)", true, {0x4088}, {{1, 32}, {0, 1}}},
        {"ror r0, r1 (thumb, register 32)", true, {0x41C8}, {{1, 32}, {0, 0x80000000}}},
        // r15 as operand and destination.
        {"add r0, pc, r1, lsl r2", false, {0xE08F0211}, {{2, 1}}},
        {"add r0, pc, #4", false, {0xE28F0004}, {}},
        {"mov r0, pc, lsl r1", false, {0xE1A0011F}, {{1, 0}}},
        {"add r0, pc, #8 (thumb)", true, {0xA002}, {}},
        {"add r0, pc (thumb)", true, {0x4478}, {}},
        {"mov pc, r1", false, {0xE1A0F001}, {{1, 0x08000102}}},
        {"mov pc, r2 (thumb)", true, {0x4697}, {{2, 0x08000103}}},
        {"movs pc, lr", false, {0xE1B0F00E}, {{14, 0x08000204}}},
        {"subs pc, lr, #4", false, {0xE25EF004}, {{14, 0x08000204}}},
        {"str pc, [r0]", false, {0xE580F000}, {}},
        {"teqp r0, #0 (SPSR back into CPSR in exception modes)", false, {0xE330F000}, {}},
        {"cmp pc, r0 (thumb: a plain compare)", true, {0x4587}, {}},
        {"ldr pc, [r0] (value with bit 1 set)", false, {0xE590F000}, {}},
        {"bx r0 (to thumb)", false, {0xE12FFF10}, {{0, 0x08000101}}},
        {"bx pc (thumb)", true, {0x4778}, {}},
        // Unaligned single transfers and write-back.
        {"ldr r0, [r1] (misaligned)", false, {0xE5910000}, {{1, 0x03000002}}},
        {"ldrh r0, [r1] (odd)", false, {0xE1D100B0}, {{1, 0x03000003}}},
        {"ldrsh r0, [r1] (odd)", false, {0xE1D100F0}, {{1, 0x03000001}}},
        {"ldr r1, [r1], #4", false, {0xE4911004}, {}},
        {"str r1, [r1, #4]!", false, {0xE5A11004}, {}},
        {"ldr r0, [r1, -r2, asr #32]", false, {0xE7110042}, {}},
        {"ldr r0, [r1, r2, rrx]", false, {0xE7910062}, {}},
        {"ldr r0, [pc, #8] (thumb)", true, {0x4802}, {}},
        // Block transfers: empty lists, write-back, base in the list, user bank.
        {"ldmia r0, {}", false, {0xE8900000}, {}},
        {"ldmia r0!, {}", false, {0xE8B00000}, {}},
        {"stmdb r0!, {}", false, {0xE9200000}, {}},
        {"stmda r0, {}", false, {0xE8000000}, {}},
        {"ldmia r0!, {r0, r1}", false, {0xE8B00003}, {}},
        {"stmia r0!, {r0, r1}", false, {0xE8A00003}, {}},
        {"stmia r1!, {r0, r1}", false, {0xE8A10003}, {}},
        {"stmda r0, {r1}", false, {0xE8000002}, {}},
        {"stmib r0!, {r0-r15}", false, {0xE9A0FFFF}, {}},
        {"stmia r0, {r13, r14}^", false, {0xE8C06000}, {}},
        {"ldmia r0, {r8-r12}^", false, {0xE8D01F00}, {}},
        {"ldmia r0!, {r8-r14}^", false, {0xE8F07F00}, {}},
        {"ldmfd sp!, {r0, pc}^", false, {0xE8FD8001}, {}},
        {"ldmia r0, {r1, pc}^", false, {0xE8D08002}, {}},
        {"push {r4-r7, lr} (thumb)", true, {0xB5F0}, {}},
        {"pop {r4, pc} (thumb)", true, {0xBD10}, {}},
        {"ldmia r0!, {} (thumb)", true, {0xC800}, {}},
        // Every multiply, with flags, early termination edges and aliasing.
        {"muls r0, r1, r2", false, {0xE0100291}, {{2, 0xFFFFFF80}}},
        {"mlas r0, r1, r2, r3", false, {0xE0303291}, {{2, 0x100}}},
        {"umulls r0, r1, r2, r3", false, {0xE0910392}, {{3, 0x100}}},
        {"umlals r0, r1, r2, r3", false, {0xE0B10392}, {}},
        {"smulls r0, r1, r2, r3", false, {0xE0D10392}, {{3, 0xFFFF8000}}},
        {"smlals r0, r1, r2, r3", false, {0xE0F10392}, {{0, 0}, {1, 0x80000000}, {2, 0}}},
        {"umull r0, r0, r1, r2", false, {0xE0800291}, {}},
        {"mul r0, r1 (thumb)", true, {0x4348}, {{0, 0xFFFFFF80}}},
        // Status registers.
        {"mrs r0, cpsr", false, {0xE10F0000}, {}},
        {"mrs r0, spsr", false, {0xE14F0000}, {}},
        {"msr cpsr_f, #0xF0000000", false, {0xE328F20F}, {}},
        {"msr cpsr_fc, r0", false, {0xE129F000}, {{0, 0x6000001F}}},
        {"msr cpsr_c, r0 (to fiq)", false, {0xE121F000}, {{0, 0x000000D1}}},
        {"msr spsr_fsxc, r0", false, {0xE16FF000}, {}},
        // Swaps.
        {"swp r0, r1, [r2] (misaligned)", false, {0xE1020091}, {{2, 0x03000003}}},
        {"swpb r0, r1, [r2]", false, {0xE1420091}, {}},
        {"swp r0, r0, [r0]", false, {0xE1000090}, {}},
        // Calls, SWI, conditions.
        {"bl pair (thumb)", true, {0xF000, 0xF804}, {}},
        {"swi 0x0B (thumb)", true, {0xDF0B}, {}},
        {"swi 0x123456", false, {0xEF123456}, {}},
        {"addnv r0, r1, r2", false, {0xF0810002}, {}},
        {"addhi r0, r1, r2", false, {0x80810002}, {}},
        {"addle r0, r1, r2", false, {0xD0810002}, {}},
        {"undefined", false, {0xE7F000F0}, {}},
        // Loops: backward branches stay inside the function.
        {"countdown loop", false, {0xE2500001, 0x1AFFFFFD}, {{0, 7}}},
        {"store loop", false, {0xE4810004, 0xE2500001, 0x1AFFFFFC}, {{0, 5}}},
        {"countdown loop (thumb)", true, {0x3801, 0xD1FD}, {{0, 9}}},
        {"copy loop (thumb)", true, {0xC908, 0xC008, 0x3A01, 0xD1FB}, {{2, 4}}},
    };

    Rng r{0x4A4D'0005ull};
    std::vector<Case> cases;
    for (const Hand& h : hands) {
        for (uint32_t mode : kModes) {
            if (h.mode && h.mode != mode) continue;
            for (int k = 0; k < 12; ++k) {
                Case c = make_case(r, h.thumb, h.code, std::string("hand-picked: ") + h.what);
                c.init.cpsr = (c.init.cpsr & ~0x1Fu) | mode;
                for (const auto& [reg, value] : h.regs) c.init.R[reg] = value;
                if (!comparable(decode(h.thumb, h.code[0], c.entry), c.init)) continue;
                cases.push_back(std::move(c));
            }
        }
    }
    expect_no_failures(run_batch(cases), cases.size());
    expect_no_failures(run_batch(cases, armv4t::FragmentForm::CompiledIn), cases.size());
}
