// The body emitter: prologue, labels, idle-loop and return findings, resume
// switch, mod hook and fall-through.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "selfheal/function_finder.h"

using tarnwick::CpuMode;
using tarnwick::Function;

namespace {

struct Image {
    uint32_t base = 0x08000000;
    std::vector<uint8_t> bytes;
    void put16(uint32_t addr, uint16_t v) {
        const uint32_t off = addr - base;
        if (bytes.size() < off + 2) bytes.resize(off + 2);
        bytes[off] = uint8_t(v);
        bytes[off + 1] = uint8_t(v >> 8);
    }
    void put32(uint32_t addr, uint32_t v) {
        put16(addr, uint16_t(v));
        put16(addr + 2, uint16_t(v >> 16));
    }
    void thumb(uint32_t addr, std::initializer_list<uint16_t> code) {
        for (uint16_t h : code) put16(addr, h), addr += 2;
    }
    void arm(uint32_t addr, std::initializer_list<uint32_t> code) {
        for (uint32_t w : code) put32(addr, w), addr += 4;
    }
};

Function make(uint32_t entry, uint32_t end, CpuMode mode) {
    Function f;
    f.entry = entry;
    f.source = entry;
    f.end = end;
    f.mode = mode;
    return f;
}

std::string body(const Function& f, const Image& img, const std::unordered_set<uint64_t>* hooks = nullptr) {
    static const std::unordered_map<uint64_t, std::string> none;
    return tarnwick::emit_function_body_str(f, img.bytes.data(), img.bytes.size(), img.base, none, nullptr,
                                            hooks);
}

bool has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// The BX at `pc` asks for the return check (only visible for registers other
// than r14, which always ask).
bool bx_returns(const std::string& text, uint32_t pc) {
    char marker[64];
    std::snprintf(marker, sizeof marker, "    /* %08X ", pc);
    const size_t at = text.find(marker);
    if (at == std::string::npos) return false;
    const size_t next = text.find("    /* ", at + 8);
    return text.substr(at, next - at).find("runtime_call_should_return") != std::string::npos;
}

}  // namespace

// A function that discovery ended at its entry (its first instruction is
// undefined, say) still runs that one instruction: a body that fell through
// to its own entry would dispatch itself for ever without doing anything.
TEST(FunctionBody, EmptyFunctionRunsItsEntryInstruction) {
    Image img;
    img.arm(0x08000000, {0xE1A00000});
    const std::string t = body(make(0x08000000, 0x08000000, CpuMode::Arm), img);
    EXPECT_EQ(t.find("    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000000u);\n"
                     "    /* 08000000  08000000 A mov r0,r0 */\n"
                     "    g_cpu.R[15] = 0x08000000u;\n"),
              0u)
        << t;
    EXPECT_TRUE(has(t,
                    "    /* fall-through to 0x08000004 */\n"
                    "    g_cpu.R[15] = 0x08000004u;\n"
                    "    TARNWICK_TAIL_DISPATCH(0x08000004u);\n"))
        << t;
}

// An ARM entry with bit 1 set (reached by a BX to such an address) runs the
// words it lies in, as the processor fetches them, at the pcs the guest sees.
TEST(FunctionBody, ArmEntryWithBit1SetReadsTheWordsItLiesIn) {
    Image img;
    img.arm(0x08000100, {0xE3A00001, 0xE3A01002});  // mov r0, #1; mov r1, #2
    const std::string t = body(make(0x08000102, 0x0800010A, CpuMode::Arm), img);
    EXPECT_TRUE(has(t, "    /* 08000102  08000102 A mov r0,#0x1 */\n")) << t;
    EXPECT_TRUE(has(t, "    /* 08000106  08000106 A mov r1,#0x2 */\n")) << t;
    EXPECT_TRUE(has(t, "    /* fall-through to 0x0800010A */\n")) << t;
}

TEST(FunctionBody, InstructionsAreCommentedAndLowered) {
    Image img;
    img.thumb(0x08000100, {0x1C48, 0x4770});  // adds r0, r1, #1; bx lr
    const std::string t = body(make(0x08000100, 0x08000104, CpuMode::Thumb), img);
    EXPECT_TRUE(has(t, "    /* 08000100  08000100 T adds r0,r1,#0x1 */\n    g_cpu.R[15] = 0x08000100u;\n"));
    EXPECT_TRUE(has(t, "    /* 08000102  08000102 T bx r14 */\n"));
    EXPECT_TRUE(has(t, "    /* fall-through to 0x08000104 */\n"));
    EXPECT_FALSE(has(t, "\nL_"));
    EXPECT_FALSE(has(t, "    {\n"));
}

// In the overlay form, as in the compiled-in one, the tick that ends an
// instruction and the yield test that starts the next are one test with the
// next pc as a constant; the pc is stored once. A label keeps the test of
// its own instruction whole.
TEST(FunctionBody, TickJoinsTheNextInstructionsStart) {
    Image img;
    img.thumb(0x08000100, {0x2005, 0x3003, 0xD1FD, 0x4770});  // movs r0,#5; adds r0,#3; bne 0x08000102; bx lr
    const std::string t = body(make(0x08000100, 0x08000108, CpuMode::Thumb), img);
    EXPECT_TRUE(has(t,
                    "    g_cpu.R[15] = 0x08000102u;\n"
                    "    runtime_tick(_cyc_08000100);\n"
                    "L_08000102:\n"
                    "    /* 08000102  08000102 T adds r0,r0,#0x3 */\n"
                    "    g_cpu.R[15] = 0x08000102u;\n"
                    "    if (runtime_yield_or_trace()) return;\n"))
        << t;
    EXPECT_TRUE(has(t,
                    "    g_cpu.R[15] = 0x08000104u;\n"
                    "    /* 08000104  08000104 T bne 0x08000102 */\n"
                    "    if (runtime_tick_yield_or_trace(_cyc_08000102, 0x08000104u)) return;\n"))
        << t;
    EXPECT_FALSE(has(t, "runtime_should_yield")) << t;
}

TEST(FunctionBody, IdleLoopDetection) {
    Image img;
    // L: ldr r0, [r1]; cmp r0, #0; beq L
    img.thumb(0x08000000, {0x6808, 0x2800, 0xD0FC, 0x4770});
    std::string t = body(make(0x08000000, 0x08000008, CpuMode::Thumb), img);
    EXPECT_TRUE(has(t, "L_08000000:\n    /* 08000000 "));
    EXPECT_TRUE(has(t, "runtime_idle_backedge(0x08000000u);\n        goto L_08000000;\n"));

    // A store inside the loop disturbs it.
    img.thumb(0x08000000, {0x6008, 0x2800, 0xD0FC, 0x4770});  // str r0, [r1]
    t = body(make(0x08000000, 0x08000008, CpuMode::Thumb), img);
    EXPECT_TRUE(has(t, "goto L_08000000;"));
    EXPECT_FALSE(has(t, "runtime_idle_backedge"));

    // So does a call: bl; cmp; beq back to the bl.
    img.thumb(0x08000000, {0xF000, 0xF810, 0x2800, 0xD0FB, 0x4770});
    t = body(make(0x08000000, 0x0800000A, CpuMode::Thumb), img);
    EXPECT_TRUE(has(t, "goto L_08000000;"));
    EXPECT_FALSE(has(t, "runtime_idle_backedge"));
}

TEST(FunctionBody, ReturnRecognition) {
    Image img;
    // mov r12, lr; bl f; bx r12: r12 still holds the return address.
    img.thumb(0x08000000, {0x46F4, 0xF000, 0xF810, 0x4760});
    std::string t = body(make(0x08000000, 0x08000008, CpuMode::Thumb), img);
    EXPECT_TRUE(bx_returns(t, 0x08000006)) << t;

    // A conditional move gives r12 no return address (ARM moveq r12, lr).
    Image arm;
    arm.arm(0x08000000, {0x01A0C00E, 0xE12FFF1C});
    t = body(make(0x08000000, 0x08000008, CpuMode::Arm), arm);
    EXPECT_FALSE(bx_returns(t, 0x08000004)) << t;
    // ... while an unconditional one does.
    arm.arm(0x08000000, {0xE1A0C00E, 0xE12FFF1C});
    t = body(make(0x08000000, 0x08000008, CpuMode::Arm), arm);
    EXPECT_TRUE(bx_returns(t, 0x08000004)) << t;

    // pop {r3, r4}; bx r3.
    img.thumb(0x08000000, {0xBC18, 0x4718});
    t = body(make(0x08000000, 0x08000004, CpuMode::Thumb), img);
    EXPECT_TRUE(bx_returns(t, 0x08000002)) << t;
    // A pop that is not immediately before the BX does not count.
    img.thumb(0x08000000, {0xBC18, 0x1C40, 0x4718});
    t = body(make(0x08000000, 0x08000006, CpuMode::Thumb), img);
    EXPECT_FALSE(bx_returns(t, 0x08000004)) << t;

    // The instruction before the entry pops r0; the function starts with bx r0.
    img.thumb(0x08000010, {0xBC01, 0x4700});
    t = body(make(0x08000012, 0x08000014, CpuMode::Thumb), img);
    EXPECT_TRUE(bx_returns(t, 0x08000012)) << t;
}

TEST(FunctionBody, BranchToItselfLeaves) {
    Image img;
    img.thumb(0x08000000, {0x1C48, 0xE7FE});  // adds; b .
    const std::string t = body(make(0x08000000, 0x08000004, CpuMode::Thumb), img);
    EXPECT_FALSE(has(t, "L_08000002:"));
    EXPECT_TRUE(has(t, "TARNWICK_TAIL_DISPATCH(0x08000002u);"));
    // It changes nothing but the time: an idle loop.
    EXPECT_TRUE(has(t, "    runtime_idle_backedge(0x08000002u);\n    runtime_tick(_cyc_08000002);\n")) << t;
}

TEST(FunctionBody, BranchToItselfAtTheEntryIsIdle) {
    Image img;
    img.arm(0x08000000, {0xEAFFFFFE});  // b .
    const std::string t = body(make(0x08000000, 0x08000004, CpuMode::Arm), img);
    EXPECT_TRUE(has(t, "    runtime_idle_backedge(0x08000000u);\n    runtime_tick(_cyc_08000000);\n    return;\n"))
        << t;
}

TEST(FunctionBody, ResumeEntries) {
    Image img;
    for (uint32_t a = 0x08000100; a < 0x08000160; a += 2) img.thumb(a, {0x1C48});
    Function f = make(0x08000100, 0x08000160, CpuMode::Thumb);
    f.resume_entries = {0x08000140, 0x08000120};
    const std::string t = body(f, img);
    EXPECT_EQ(t.find("    if (g_runtime_resume_pc) {\n"
                     "        uint32_t _resume = g_runtime_resume_pc; g_runtime_resume_pc = 0u;\n"
                     "        switch (_resume) {\n"
                     "        case 0x08000140u: goto L_08000140;\n"
                     "        case 0x08000120u: goto L_08000120;\n"
                     "        default: break;\n"
                     "        }\n    }\n"
                     "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000100u);\n"),
              0u);
    EXPECT_TRUE(has(t, "L_08000120:\n    /* 08000120 "));
    EXPECT_TRUE(has(t, "L_08000140:\n    /* 08000140 "));
    EXPECT_TRUE(has(t, " */\n    {\n    g_cpu.R[15] = 0x08000100u;\n"));
    EXPECT_TRUE(has(t, "    runtime_tick(_cyc_0800015E);\n    }\n    /* fall-through to 0x08000160 */\n"));
}

TEST(FunctionBody, ModEntryHook) {
    Image img;
    img.thumb(0x08000200, {0x4770});
    img.arm(0x08000204, {0xE12FFF1E});
    const Function thumb_fn = make(0x08000200, 0x08000202, CpuMode::Thumb);
    const Function arm_fn = make(0x08000204, 0x08000208, CpuMode::Arm);
    EXPECT_FALSE(has(body(thumb_fn, img), "gba_mod_function_entry"));
    const std::unordered_set<uint64_t> other{0x10000400};  // the ARM key of 0x08000200
    EXPECT_FALSE(has(body(thumb_fn, img, &other), "gba_mod_function_entry"));
    const std::unordered_set<uint64_t> mine{0x10000401};
    EXPECT_EQ(body(thumb_fn, img, &mine)
                  .find("    if (gba_mod_function_entry(0x08000200u, 1u, &g_cpu)) return;\n"
                        "    if (g_runtime_fn_entry_hook)"),
              0u);
    const std::unordered_set<uint64_t> arm_key{tarnwick::function_key(0x08000204, CpuMode::Arm)};
    EXPECT_EQ(body(arm_fn, img, &arm_key)
                  .find("    if (gba_mod_function_entry(0x08000204u, 0u, &g_cpu)) return;\n"),
              0u);
}

TEST(FunctionBody, UnreadableEndStopsEarlyAndStillFallsThrough) {
    Image img;
    img.thumb(0x08000000, {0x1C48, 0x1C48});
    const std::string t = body(make(0x08000000, 0x08000010, CpuMode::Thumb), img);
    EXPECT_TRUE(has(t, "/* 08000002 "));
    EXPECT_FALSE(has(t, "/* 08000004 "));
    EXPECT_TRUE(has(t, "    /* fall-through to 0x08000010 */\n    g_cpu.R[15] = 0x08000010u;\n"));
}

TEST(FunctionBody, StreamFormMatchesString) {
    Image img;
    img.thumb(0x08000000, {0x1C48, 0x4770});
    const Function f = make(0x08000000, 0x08000004, CpuMode::Thumb);
    std::FILE* tmp = std::tmpfile();
    ASSERT_NE(tmp, nullptr);
    static const std::unordered_map<uint64_t, std::string> none;
    tarnwick::emit_function_body(tmp, f, img.bytes.data(), img.bytes.size(), img.base, none, nullptr,
                                 nullptr);
    std::rewind(tmp);
    std::string read;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0) read.append(buf, n);
    std::fclose(tmp);
    EXPECT_EQ(read, body(f, img));
}

TEST(FunctionBody, AppendfLongText) {
    std::string out = "x";
    const std::string long_arg(1500, 'a');
    tarnwick::appendf(out, "<%s>%d", long_arg.c_str(), 7);
    EXPECT_EQ(out, "x<" + long_arg + ">7");
}

// Which functions an overlay takes along: each one that starts where the one
// before ends, in the same instruction set and read where it runs, while the
// whole fits; a gap, another instruction set, entries inside a function,
// copied code, code outside the cartridge or the size ends the run.
TEST(FunctionBody, OverlayPartsFollowOnlyWhatStartsWhereTheLastEnds) {
    struct Case {
        const char* name;
        std::function<void(std::vector<Function>&)> change;
        uint32_t max_bytes;
        size_t parts;
    };
    const std::vector<Case> cases = {
        {"three in a row", [](std::vector<Function>&) {}, 512, 3},
        {"the size ends it", [](std::vector<Function>&) {}, 0x20, 2},
        {"a gap ends it", [](std::vector<Function>& f) { f[1].entry += 4; }, 512, 1},
        {"another instruction set", [](std::vector<Function>& f) { f[1].mode = CpuMode::Thumb; }, 512, 1},
        {"entries inside", [](std::vector<Function>& f) { f[2].resume_entries = {0x08000024}; }, 512, 2},
        {"entries inside the first", [](std::vector<Function>& f) { f[0].resume_entries = {0x08000004}; },
         512, 1},
        {"copied code", [](std::vector<Function>& f) { f[1].source = 0x08001000; }, 512, 1},
        {"folded into another", [](std::vector<Function>& f) { f[1].merged = true; }, 512, 1},
        {"outside the cartridge",
         [](std::vector<Function>& f) {
             for (Function& g : f) g.entry -= 0x05000000, g.end -= 0x05000000, g.source = g.entry;
         },
         512, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Function> fns;
        fns.push_back(make(0x08000000, 0x08000010, CpuMode::Arm));
        fns.push_back(make(0x08000010, 0x08000020, CpuMode::Arm));
        fns.push_back(make(0x08000020, 0x08000030, CpuMode::Arm));
        c.change(fns);
        const std::vector<const Function*> parts = tarnwick::overlay_parts(fns, fns[0], c.max_bytes);
        ASSERT_EQ(parts.size(), c.parts);
        for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(parts[i], &fns[i]);
    }
}

// Functions emitted as one body: falling through from one into the next and
// a branch between them go on at the next one's entry label, which runs that
// function's mod hook and entry hook; a backward branch inside a function
// stays its own loop, past its hooks; a body of one part is the body of the
// function alone.
TEST(FunctionBody, JoinedBodyGoesOnAtTheEntriesOfItsParts) {
    Image img;
    img.arm(0x08000000, {0xE2800001,    // add r0, r0, #1
                         0xE2811001});  // add r1, r1, #1
    img.arm(0x08000008, {0xE2522001,    // subs r2, r2, #1
                         0x1AFFFFFD,    // bne 0x08000008 (its own entry)
                         0xEAFFFFFA});  // b 0x08000000 (the first part)
    const Function a = make(0x08000000, 0x08000008, CpuMode::Arm);
    const Function b = make(0x08000008, 0x08000014, CpuMode::Arm);
    const std::unordered_set<uint64_t> hooks{tarnwick::function_key(a.entry, CpuMode::Arm),
                                             tarnwick::function_key(b.entry, CpuMode::Arm)};
    const std::string t =
        tarnwick::emit_joined_body_str({&a, &b}, img.bytes.data(), img.bytes.size(), img.base, &hooks);
    EXPECT_EQ(t.find("E_08000000:\n    if (gba_mod_function_entry(0x08000000u, 0u, &g_cpu)) return;\n"
                     "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000000u);\n    {\n"),
              0u);
    EXPECT_TRUE(has(t,
                    "    runtime_tick(_cyc_08000004);\n    }\nE_08000008:\n"
                    "    if (gba_mod_function_entry(0x08000008u, 0u, &g_cpu)) return;\n"
                    "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000008u);\n"
                    "    {\nL_08000008:\n"));
    EXPECT_TRUE(has(t, "goto L_08000008;"));
    // A taken branch charges its count as a constant.
    EXPECT_TRUE(has(t, "    runtime_tick(3u);\n    goto E_08000000;\n"));
    EXPECT_FALSE(has(t, "TARNWICK_TAIL_DISPATCH(0x08000008u)"));
    EXPECT_TRUE(has(t, "    /* fall-through to 0x08000014 */\n"));
    // The two adds are a quiet run: the start of the first, which stands
    // alone, tests for both (up to the second, the first's one cycle), and
    // the second's start only charges while the test holds; so are the subs
    // at its label and the bne after it. The first reads no r15 either: its
    // pc is stored only for its own test.
    EXPECT_TRUE(has(t,
                    "    /* 08000000  08000000 A add r0,r0,#0x1 */\n"
                    "    static uint64_t _k_08000000 = 0;\n"
                    "    uint32_t _q_08000000 = ovl_run_quiet_(1u) && ovl_answers_kept_(_k_08000000, "
                    "ovl_left_alone_(0x08000000u) | ovl_left_alone_(0x08000004u));\n"
                    "    if (!_q_08000000 && (g_cpu.R[15] = 0x08000000u, runtime_yield_or_trace())) return;\n"));
    // Nor does the bne, which stores its own pc where it goes.
    EXPECT_TRUE(has(t, "    if (_q_08000008 ? (ovl_charge_(1u), 0) : (g_cpu.R[15] = 0x0800000Cu, "
                       "runtime_tick_yield_or_trace(_cyc_08000008, 0x0800000Cu))) return;\n"))
        << t;
    // At a label the test's declarations follow an empty statement.
    EXPECT_TRUE(has(t, "L_08000008:\n    /* 08000008  08000008 A subs r2,r2,#0x1 */\n    ;\n"
                       "    static uint64_t _k_08000008 = 0;\n"));
    // The second add reads no r15: the first does not store it while the
    // test holds, and the second's start stores it when it tests for itself;
    // it charges the first's one cycle while the test holds.
    EXPECT_TRUE(has(t,
                    "    g_cpu.R[0] = g_cpu.R[0] + 0x00000001u;\n"
                    "    /* 08000004 "));
    EXPECT_TRUE(has(t,
                    "    if (_q_08000000 ? (ovl_charge_(1u), 0) : (g_cpu.R[15] = 0x08000004u, "
                    "runtime_tick_yield_or_trace(_cyc_08000000, 0x08000004u))) return;\n"));
    EXPECT_TRUE(has(t, "L_08000008:\n    /* 08000008 "));
    EXPECT_TRUE(has(t,
                    "_q_08000008 = ovl_run_quiet_(1u) && ovl_answers_kept_(_k_08000008, "
                    "ovl_left_alone_(0x08000008u) | ovl_left_alone_(0x0800000Cu));"));
    // The b after the bne is no start a run covers: the bne may branch.
    EXPECT_FALSE(has(t, "ovl_left_alone_(0x08000010u)"));
    // In the compiled-in form, and for a body of one part, the text is the
    // function's own.
    static const std::unordered_map<uint64_t, std::string> none;
    EXPECT_EQ(tarnwick::emit_joined_body_str({&a}, img.bytes.data(), img.bytes.size(), img.base, &hooks,
                                             armv4t::FragmentForm::CompiledIn),
              tarnwick::emit_function_body_str(a, img.bytes.data(), img.bytes.size(), img.base, none, nullptr,
                                               &hooks, armv4t::FragmentForm::CompiledIn));
}

// An overlay body with its guest state in locals: every literal register
// below r15 renamed, the status word read as its locals make it up and
// written with its flags split out again, r15 and the banks left where the
// runtime reads them, every return storing the locals first, and a cycle
// count set once to a constant written in place.
TEST(FunctionBody, OverlayBodyKeepsGuestStateInLocals) {
    const std::string body =
        "    g_cpu.R[15] = 0x08000000u;\n"
        "    if (runtime_yield_or_trace()) return;\n"
        "    uint32_t _cyc_08000000 = 1u;\n"
        "    g_cpu.R[12] = g_cpu.R[1] + g_cpu.R[15];\n"
        "    if (g_cpu.cpsr & CPSR_T_BIT) g_cpu.cpsr_saved = 0u;\n"
        "    if (_t) g_cpu.cpsr |= CPSR_T_BIT; else g_cpu.cpsr = g_cpu.cpsr & ~CPSR_T_BIT;\n"
        "    if (runtime_tick_yield_or_trace(_cyc_08000000, 0x08000004u)) return;\n"
        "    uint32_t _cyc_08000004 = 1u;\n"
        "    _cyc_08000004 = 2u;\n"
        "    runtime_tick(_cyc_08000004);\n"
        "    uint32_t _cyc_08000006 = 1u;\n"
        "    if (arm_cond_passes(0x0u)) {\n"
        "        _cyc_08000006 = 3u;\n"
        "    }\n"
        "    runtime_tick(_cyc_08000006);\n"
        "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000008u);\n"
        "    runtime_call_cancel_return(0x08000008u); do_not_return; return;\n";
    const std::string t = tarnwick::overlay_body_with_local_state(body);
    EXPECT_TRUE(has(t, "#define OVL_REGS_MASK_ 0x1002u\n")) << t;
    EXPECT_TRUE(has(t, "#define OVL_REGS_OUT_ (ovl_cpu_->R[1] = ovl_reg_[1], ovl_cpu_->R[12] = ovl_reg_[12], "
                       "ovl_cpu_->cpsr = OVL_PSR_VALUE_)\n"));
    EXPECT_TRUE(has(t, "#define OVL_REGS_IN_ (ovl_reg_[1] = ovl_cpu_->R[1], ovl_reg_[12] = ovl_cpu_->R[12], "
                       "ovl_psr_ = ovl_cpu_->cpsr, OVL_PSR_SPLIT_)\n    OVL_LOCAL_STATE_;\n"));
    EXPECT_TRUE(has(t, "    g_cpu.R[15] = 0x08000000u;\n    if (runtime_yield_or_trace()) OVL_RETURN_;\n"));
    EXPECT_TRUE(has(t, "    ovl_reg_[12] = ovl_reg_[1] + g_cpu.R[15];\n"));
    // A longer name that starts like the status word is another field.
    EXPECT_TRUE(has(t, "    if (OVL_PSR_VALUE_ & CPSR_T_BIT) g_cpu.cpsr_saved = 0u;\n"));
    // Each write of it, plain or compound, a statement of its own.
    EXPECT_TRUE(has(t, "    if (_t) { ovl_psr_ = OVL_PSR_VALUE_ | (CPSR_T_BIT); OVL_PSR_SPLIT_; } "
                       "else { ovl_psr_ = OVL_PSR_VALUE_ & ~CPSR_T_BIT; OVL_PSR_SPLIT_; }\n"))
        << t;
    // Set once (or set again right after its declaration): in place, its
    // declaration gone. Set where a condition passes: kept.
    EXPECT_TRUE(has(t, "    if (runtime_tick_yield_or_trace(1u, 0x08000004u)) OVL_RETURN_;\n"
                       "    runtime_tick(2u);\n"
                       "    uint32_t _cyc_08000006 = 1u;\n"));
    EXPECT_TRUE(has(t, "        _cyc_08000006 = 3u;\n    }\n    runtime_tick(_cyc_08000006);\n"));
    EXPECT_FALSE(has(t, "_cyc_08000000"));
    EXPECT_FALSE(has(t, "_cyc_08000004"));
    EXPECT_TRUE(has(t, "    if (g_runtime_fn_entry_hook) ovl_call_entry_hook_(0x08000008u);\n"));
    EXPECT_TRUE(has(t, "    runtime_call_cancel_return(0x08000008u); do_not_return; OVL_RETURN_;\n"));
}
