// The text the code generator writes for representative instructions. The
// fragment template is a contract with everything that compiles and links
// generated code, so these compare whole instructions character for character
// where the text is fixed, and the decisive lines elsewhere.
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "armv4t/arm_codegen.h"
#include "armv4t/instr.h"

using armv4t::ArmCodegen;
using armv4t::ArmDecoder;
using armv4t::CodegenCtx;
using armv4t::Instr;
using armv4t::ThumbDecoder;

namespace {

std::string emit(const Instr& in, const CodegenCtx& ctx = {}, bool* unsupported = nullptr) {
    return ArmCodegen::emit_instr(in, ctx, unsupported);
}

Instr arm(uint32_t word, uint32_t pc) {
    return ArmDecoder::decode(word, pc);
}
Instr thumb(uint16_t half, uint32_t pc) {
    return ThumbDecoder::decode(half, pc);
}

bool has_line(const std::string& text, const std::string& line) {
    return text.find(line + "\n") != std::string::npos;
}

}  // namespace

TEST(CodegenGolden, ThumbAddsImmediate) {
    const std::string expected =
        "    g_cpu.R[15] = 0x08000100u;\n"
        "    if (runtime_yield_or_trace()) return;\n"
        "    uint32_t _cyc_08000100 = 1u;\n"
        "    _cyc_08000100 = 1u;\n"
        "    uint32_t _rn_08000100 = g_cpu.R[1];\n"
        "    uint32_t _r_08000100;\n"
        "    _r_08000100 = _rn_08000100 + 0x00000001u;\n"
        "    arm_set_nzcv_add(_rn_08000100, 0x00000001u, _r_08000100);\n"
        "    g_cpu.R[0] = _r_08000100;\n"
        "    g_cpu.R[15] = 0x08000102u;\n"
        "    runtime_tick(_cyc_08000100);\n";
    bool unsupported = true;
    EXPECT_EQ(emit(thumb(0x1C48, 0x08000100), {}, &unsupported), expected);  // adds r0, r1, #1
    EXPECT_FALSE(unsupported);
}

TEST(CodegenGolden, ConditionalBackwardBranchBecomesGoto) {
    CodegenCtx ctx;
    ctx.function_start = 0x080001E0;
    ctx.function_end = 0x08000240;
    ctx.thumb = true;
    const std::string expected =
        "    g_cpu.R[15] = 0x08000200u;\n"
        "    if (runtime_yield_or_trace()) return;\n"
        "    uint32_t _cyc_08000200 = 1u;\n"
        "    if (arm_cond_passes(0x0u)) {\n"
        "        _cyc_08000200 = 3u;\n"
        "        g_cpu.R[15] = 0x080001F0u;\n"
        "        if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_BRANCH, 0x08000200u, "
        "0x080001F0u, 0u, "
        "0u);\n"
        "        runtime_tick(_cyc_08000200);\n"
        "        goto L_080001F0;\n"
        "    }\n"
        "    g_cpu.R[15] = 0x08000202u;\n"
        "    runtime_tick(_cyc_08000200);\n";
    EXPECT_EQ(emit(thumb(0xD0F6, 0x08000200), ctx), expected);  // beq 0x080001F0

    // Listed as an idle loop: the elision call sits between tick and goto.
    std::unordered_set<uint32_t> idle{0x08000200};
    ctx.idle_backedges = &idle;
    const std::string text = emit(thumb(0xD0F6, 0x08000200), ctx);
    EXPECT_NE(text.find("        runtime_tick(_cyc_08000200);\n        runtime_idle_backedge(0x080001F0u);\n"
                        "        goto L_080001F0;\n"),
              std::string::npos);
}

TEST(CodegenGolden, ArmCallToKnownAndUnknownFragment) {
    std::unordered_map<uint64_t, std::string> known{{uint64_t(0x08001000) << 1, "frag_08001000"}};
    CodegenCtx ctx;
    ctx.known_functions = &known;
    const std::string head =
        "    g_cpu.R[15] = 0x08000200u;\n"
        "    if (runtime_yield_or_trace()) return;\n"
        "    uint32_t _cyc_08000200 = 1u;\n"
        "    _cyc_08000200 = 3u;\n"
        "    g_cpu.R[14] = 0x08000204u;\n"
        "    g_cpu.R[15] = 0x08001000u;\n"
        "    runtime_call_push_return(0x08000204u);\n"
        "    runtime_tick(_cyc_08000200);\n"
        "    _cyc_08000200 = 0u;\n";
    const std::string tail =
        "    if (g_cpu.R[15] != 0x08000204u) { runtime_call_cancel_return(0x08000204u); return; }\n"
        "    g_cpu.R[15] = 0x08000204u;\n"
        "    runtime_tick(_cyc_08000200);\n";
    const Instr bl = arm(0xEB00037E, 0x08000200);
    EXPECT_EQ(emit(bl, ctx), head + "    frag_08001000();\n" + tail);
    EXPECT_EQ(emit(bl), head + "    runtime_dispatch(0x08001000u);\n" + tail);

    // The key carries the function's instruction set, not the branch's.
    ctx.thumb = true;
    EXPECT_EQ(emit(bl, ctx), head + "    runtime_dispatch(0x08001000u);\n" + tail);
}

TEST(CodegenGolden, BranchForms) {
    std::unordered_map<uint64_t, std::string> known{{(uint64_t(0x08000300) << 1) | 1, "gf_x_08000300"}};
    CodegenCtx ctx;
    ctx.known_functions = &known;
    ctx.thumb = true;
    ctx.function_start = 0x08000100;
    ctx.function_end = 0x08000400;
    // Forward inside the function: leaves through the fragment table, no goto.
    std::string t = emit(thumb(0xE07E, 0x08000200), ctx);  // b 0x08000300
    EXPECT_TRUE(has_line(t, "    TARNWICK_TAIL_CALL(gf_x_08000300);"));
    EXPECT_EQ(t.find("goto"), std::string::npos);
    // Backward to the first instruction of the function.
    t = emit(thumb(0xE77E, 0x08000200), ctx);  // b 0x08000100
    EXPECT_TRUE(has_line(t, "    goto L_08000100;"));
    // b . as the function's first instruction returns to the host loop.
    ctx.function_start = 0x08000200;
    t = emit(thumb(0xE7FE, 0x08000200), ctx);
    EXPECT_NE(t.find("    runtime_tick(_cyc_08000200);\n    return;\n"), std::string::npos);
    // Elsewhere, unknown: tail dispatch.
    t = emit(thumb(0xE000, 0x08000200), ctx);  // b 0x08000204
    EXPECT_TRUE(has_line(t, "    TARNWICK_TAIL_DISPATCH(0x08000204u);"));
    // ARM bl to the next instruction: r14 and r15 only, 3 cycles.
    t = emit(arm(0xEBFFFFFF, 0x08000200));
    EXPECT_EQ(t,
              "    g_cpu.R[15] = 0x08000200u;\n"
              "    if (runtime_yield_or_trace()) return;\n"
              "    uint32_t _cyc_08000200 = 1u;\n"
              "    _cyc_08000200 = 3u;\n"
              "    g_cpu.R[14] = 0x08000204u;\n"
              "    g_cpu.R[15] = 0x08000204u;\n"
              "    g_cpu.R[15] = 0x08000204u;\n"
              "    runtime_tick(_cyc_08000200);\n");
}

// A branch to itself listed as idle asks for the elision before its tick;
// at the function's entry it still returns to the host loop after the tick,
// and elsewhere it still leaves through the fragment table.
TEST(CodegenGolden, IdleBranchToItself) {
    std::unordered_map<uint64_t, std::string> known{{(uint64_t(0x08000200) << 1) | 1, "gf_x_08000200"}};
    std::unordered_set<uint32_t> idle{0x08000200};
    CodegenCtx ctx;
    ctx.known_functions = &known;
    ctx.thumb = true;
    ctx.function_start = 0x08000200;
    ctx.function_end = 0x08000202;
    ctx.idle_backedges = &idle;
    std::string t = emit(thumb(0xE7FE, 0x08000200), ctx);
    EXPECT_NE(t.find("    runtime_idle_backedge(0x08000200u);\n"
                     "    runtime_tick(_cyc_08000200);\n    return;\n"),
              std::string::npos)
        << t;
    EXPECT_EQ(t.find("goto"), std::string::npos);

    ctx.function_start = 0x08000100;
    ctx.function_end = 0x08000400;
    t = emit(arm(0xEAFFFFFE, 0x08000200), ctx);
    EXPECT_NE(t.find("    runtime_idle_backedge(0x08000200u);\n    runtime_tick(_cyc_08000200);\n"),
              std::string::npos)
        << t;
    EXPECT_TRUE(has_line(t, "    TARNWICK_TAIL_CALL(gf_x_08000200);"));
    EXPECT_EQ(t.find("goto"), std::string::npos);

    // Not listed: no elision.
    idle.clear();
    t = emit(thumb(0xE7FE, 0x08000200), ctx);
    EXPECT_EQ(t.find("runtime_idle_backedge"), std::string::npos);
    // A call to itself is no loop.
    idle.insert(0x08000200);
    t = emit(arm(0xEBFFFFFE, 0x08000200), ctx);
    EXPECT_EQ(t.find("runtime_idle_backedge"), std::string::npos);
}

TEST(CodegenGolden, ThumbBlHalves) {
    // bl 0x0800030C from 0x08000300: F000 F804.
    std::string hi = emit(thumb(0xF000, 0x08000300));
    EXPECT_TRUE(has_line(hi, "    _cyc_08000300 = 1u;"));
    EXPECT_TRUE(has_line(hi, "    g_cpu.R[14] = 0x08000304u;"));
    const std::string lo = emit(thumb(0xF804, 0x08000302));
    EXPECT_EQ(lo,
              "    g_cpu.R[15] = 0x08000302u;\n"
              "    if (runtime_yield_or_trace()) return;\n"
              "    uint32_t _cyc_08000302 = 1u;\n"
              "    _cyc_08000302 = 3u;\n"
              "    uint32_t _blt_08000302 = (g_cpu.R[14] + 0x00000008u) & ~1u;\n"
              "    g_cpu.R[14] = 0x08000305u;\n"
              "    g_cpu.R[15] = _blt_08000302;\n"
              "    runtime_call_push_return(0x08000304u);\n"
              "    runtime_tick(_cyc_08000302);\n"
              "    _cyc_08000302 = 0u;\n"
              "    runtime_dispatch(_blt_08000302);\n"
              "    if (g_cpu.R[15] != 0x08000304u) { runtime_call_cancel_return(0x08000304u); return; }\n"
              "    g_cpu.R[15] = 0x08000304u;\n"
              "    runtime_tick(_cyc_08000302);\n");
}

TEST(CodegenGolden, PushAndPop) {
    const std::string push = emit(thumb(0xB5F0, 0x08000100));  // push {r4-r7, lr}
    std::string expected =
        "    g_cpu.R[15] = 0x08000100u;\n"
        "    if (runtime_yield_or_trace()) return;\n"
        "    uint32_t _cyc_08000100 = 1u;\n"
        "    _cyc_08000100 = 1u;\n"
        "    uint32_t _b_08000100 = g_cpu.R[13];\n"
        "    uint32_t _a_08000100 = _b_08000100 - 20u;\n"
        "    uint32_t _fb_08000100 = _b_08000100 - 20u;\n";
    const int regs[] = {4, 5, 6, 7, 14};
    for (int i = 0; i < 5; ++i) {
        expected += std::string("    _cyc_08000100 += runtime_mem_cycles(_a_08000100 & ~3u, 4u, ") +
                    (i == 0 ? "0u" : "1u") + ");\n";
        const std::string reg = "g_cpu.R[" + std::to_string(regs[i]) + "]";
        expected +=
            "    if (runtime_trace_enabled()) runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000100u, "
            "_a_08000100 & ~3u, " +
            reg + ", 4u);\n";
        expected += "    bus_write_u32(_a_08000100 & ~3u, " + reg + ");\n";
        expected += "    _a_08000100 += 4u;\n";
    }
    expected +=
        "    g_cpu.R[13] = _fb_08000100;\n"
        "    g_cpu.R[15] = 0x08000102u;\n"
        "    runtime_tick(_cyc_08000100);\n";
    EXPECT_EQ(push, expected);

    const std::string pop = emit(thumb(0xBD10, 0x08000200));  // pop {r4, pc}
    EXPECT_EQ(pop,
              "    g_cpu.R[15] = 0x08000200u;\n"
              "    if (runtime_yield_or_trace()) return;\n"
              "    uint32_t _cyc_08000200 = 1u;\n"
              "    _cyc_08000200 = 4u;\n"
              "    uint32_t _b_08000200 = g_cpu.R[13];\n"
              "    uint32_t _a_08000200 = _b_08000200;\n"
              "    uint32_t _fb_08000200 = _b_08000200 + 8u;\n"
              "    _cyc_08000200 += runtime_mem_cycles(_a_08000200 & ~3u, 4u, 0u);\n"
              "    g_cpu.R[4] = bus_read_u32(_a_08000200 & ~3u);\n"
              "    _a_08000200 += 4u;\n"
              "    _cyc_08000200 += runtime_mem_cycles(_a_08000200 & ~3u, 4u, 1u);\n"
              "    uint32_t _pc_08000200 = bus_read_u32(_a_08000200 & ~3u);\n"
              "    g_cpu.R[15] = _pc_08000200 & ~1u;\n"
              "    _a_08000200 += 4u;\n"
              "    g_cpu.R[13] = _fb_08000200;\n"
              "    runtime_tick(_cyc_08000200);\n"
              "    if (runtime_call_should_return(g_cpu.R[15])) return;\n"
              "    TARNWICK_TAIL_DISPATCH(g_cpu.R[15]);\n"
              "    g_cpu.R[15] = 0x08000202u;\n"
              "    runtime_tick(_cyc_08000200);\n");
}

TEST(CodegenGolden, MovPcForms) {
    // mov pc, lr: the return check before the dispatch.
    std::string t = emit(arm(0xE1A0F00E, 0x08000000));
    EXPECT_NE(t.find("    _cyc_08000000 = 3u;\n"
                     "    uint32_t _rm_08000000 = g_cpu.R[14];\n"
                     "    uint32_t _op2_08000000;\n"
                     "    uint32_t _co_08000000;\n"
                     "    _op2_08000000 = _rm_08000000;\n"
                     "    _co_08000000 = cpsr_c();\n"
                     "    uint32_t _r_08000000;\n"
                     "    _r_08000000 = _op2_08000000;\n"
                     "    uint32_t _pc_08000000 = _r_08000000 & ~3u;\n"
                     "    g_cpu.R[15] = _pc_08000000;\n"
                     "    runtime_tick(_cyc_08000000);\n"
                     "    if (runtime_call_should_return(_pc_08000000)) return;\n"
                     "    TARNWICK_TAIL_DISPATCH(_pc_08000000);\n"),
              std::string::npos)
        << t;
    // mov pc, r2: no return check.
    t = emit(arm(0xE1A0F002, 0x08000000));
    EXPECT_EQ(t.find("runtime_call_should_return"), std::string::npos);
    EXPECT_TRUE(has_line(t, "    uint32_t _pc_08000000 = _r_08000000 & ~3u;"));
    // Thumb mov pc, r2 clears bit 0 only.
    t = emit(thumb(0x4697, 0x08000000));
    EXPECT_TRUE(has_line(t, "    uint32_t _pc_08000000 = _r_08000000 & ~1u;"));
    // movs pc, lr: exception return in a mode with an SPSR, then the flags.
    t = emit(arm(0xE1B0F00E, 0x08000000));
    EXPECT_NE(t.find("    if (((g_cpu.cpsr & 0x1Fu) != 0x10u && (g_cpu.cpsr & 0x1Fu) != 0x1Fu)) {\n"
                     "        runtime_tick(_cyc_08000000);\n"
                     "        runtime_exception_return(_r_08000000);\n"
                     "        return;\n"
                     "    }\n"
                     "    arm_set_nzc_logic(_r_08000000, _co_08000000);\n"),
              std::string::npos)
        << t;
}

TEST(CodegenGolden, SwiUndefinedAndNeverCondition) {
    EXPECT_EQ(emit(thumb(0xDF0B, 0x08000300)),
              "    g_cpu.R[15] = 0x08000300u;\n"
              "    if (runtime_yield_or_trace()) return;\n"
              "    uint32_t _cyc_08000300 = 1u;\n"
              "    g_cpu.R[15] = 0x08000302u;\n"
              "    TARNWICK_TAIL_SWI(0x0000000Bu);\n"
              "    g_cpu.R[15] = 0x08000302u;\n"
              "    runtime_tick(_cyc_08000300);\n");

    bool unsupported = true;
    EXPECT_EQ(emit(arm(0xE7F000F0, 0x08000ABC), {}, &unsupported),
              "    /* undefined instruction at 0x8000abc */\n"
              "    runtime_unimplemented_op(\"undefined\", 0x08000ABCu);\n"
              "    return;\n");
    EXPECT_FALSE(unsupported);

    EXPECT_EQ(emit(arm(0xF0810002, 0x08000010)),  // addnv r0, r1, r2
              "    /* cond NV: never executes */\n"
              "    g_cpu.R[15] = 0x08000010u;\n"
              "    if (g_runtime_insn_trace) runtime_insn_fp();\n"
              "    g_cpu.R[15] = 0x08000014u;\n"
              "    runtime_tick(1u);\n");
}

TEST(CodegenGolden, OperationWithoutLoweringIsReported) {
    Instr in;
    in.addr = 0x08000040;
    in.cond = armv4t::Cond::AL;
    in.op = armv4t::IrOp::BLX;
    bool unsupported = false;
    const std::string t = emit(in, {}, &unsupported);
    EXPECT_TRUE(unsupported);
    EXPECT_TRUE(has_line(t, "    runtime_unimplemented_op(\"blx\", 0x08000040u);"));
    EXPECT_TRUE(has_line(t, "    return;"));
    EXPECT_TRUE(has_line(t, "    runtime_tick(_cyc_08000040);"));
}

TEST(CodegenGolden, CycleCounts) {
    struct Case {
        const char* what;
        Instr in;
        const char* line;
    } cases[] = {
        {"mov pc, r1", arm(0xE1A0F001, 0x08000000), "    _cyc_08000000 = 3u;"},
        {"add r0, r1, r2, lsl r3", arm(0xE0810312, 0x08000000), "    _cyc_08000000 = 2u;"},
        {"ldmia r0, {}", arm(0xE8900000, 0x08000000), "    _cyc_08000000 = 4u;"},
        {"pop {r4, pc}", thumb(0xBD10, 0x08000000), "    _cyc_08000000 = 4u;"},
        {"ldr pc, [r0]", arm(0xE590F000, 0x08000000), "    _cyc_08000000 = 4u;"},
        {"str r0, [r1]", arm(0xE5810000, 0x08000000), "    _cyc_08000000 = 1u;"},
        {"cmp r15 field (teqp)", arm(0xE13FF000, 0x08000000), "    _cyc_08000000 = 1u;"},
        {"swp", arm(0xE1010092, 0x08000000), "    _cyc_08000000 = 3u;"},
        {"mul", arm(0xE0000291, 0x08000000), "    _cyc_08000000 = 1u;"},
        {"bx lr", arm(0xE12FFF1E, 0x08000000), "    _cyc_08000000 = 3u;"},
    };
    for (const Case& c : cases) EXPECT_TRUE(has_line(emit(c.in), c.line)) << c.what << "\n" << emit(c.in);
}

TEST(CodegenGolden, RegisterOperandPcReads) {
    // ARM with a register-specified shift reads r15 as pc + 12, otherwise pc + 8.
    std::string t = emit(arm(0xE08F0211, 0x08000000));  // add r0, pc, r1, lsl r2
    EXPECT_TRUE(has_line(t, "    uint32_t _rn_08000000 = 0x0800000Cu;"));
    t = emit(arm(0xE28F0004, 0x08000000));  // add r0, pc, #4
    EXPECT_TRUE(has_line(t, "    uint32_t _rn_08000000 = 0x08000008u;"));
    // Thumb address generation uses the word-aligned pc; the high-register
    // add does not.
    t = emit(thumb(0xA002, 0x08000002));  // add r0, pc, #8
    EXPECT_TRUE(has_line(t, "    uint32_t _rn_08000002 = 0x08000006u & ~3u;"));
    t = emit(thumb(0x4478, 0x08000002));  // add r0, pc
    EXPECT_TRUE(has_line(t, "    uint32_t _rm_08000002 = 0x08000006u;"));
    // Thumb pc-relative load: word-aligned base, constant offset.
    t = emit(thumb(0x4802, 0x08000102));  // ldr r0, [pc, #8]
    EXPECT_TRUE(has_line(t, "    uint32_t _base_08000102 = 0x08000106u & ~3u;"));
    EXPECT_TRUE(has_line(t, "    _off_08000102 = 0x00000008u;"));
    // str pc stores pc + 12.
    t = emit(arm(0xE580F000, 0x08000000));
    EXPECT_TRUE(has_line(t, "    bus_write_u32(_ea_08000000 & ~3u, 0x0800000Cu);"));
}

TEST(CodegenGolden, RegisterShiftLines) {
    const std::string t = emit(arm(0xE1A00231, 0x08000000));  // mov r0, r1, lsr r2
    EXPECT_NE(
        t.find("    uint32_t _cnt_08000000 = (g_cpu.R[2]) & 0xFFu;\n"
               "    if (_cnt_08000000 == 0)      { _op2_08000000 = _rm_08000000; _co_08000000 = cpsr_c(); }\n"
               "    else if (_cnt_08000000 < 32) { _op2_08000000 = _rm_08000000 >> _cnt_08000000; "
               "_co_08000000 = (_rm_08000000 >> (_cnt_08000000 - 1u)) & 1u; }\n"
               "    else if (_cnt_08000000 == 32){ _op2_08000000 = 0u; _co_08000000 = (_rm_08000000 >> 31) & "
               "1u; "
               "}\n"
               "    else                                { _op2_08000000 = 0u; _co_08000000 = 0u; }\n"),
        std::string::npos)
        << t;
}

TEST(CodegenGolden, LoadIntoPcKeepsArmAlignment) {
    // An ARM-state pc has bits 1-0 clear; a loaded value is aligned to 4.
    const std::string t = emit(arm(0xE590F000, 0x08000000));  // ldr pc, [r0]
    EXPECT_TRUE(has_line(t, "    g_cpu.R[15] = _v_08000000 & ~3u;"));
    EXPECT_TRUE(has_line(t, "    TARNWICK_TAIL_DISPATCH(_v_08000000 & ~3u);"));
}

TEST(CodegenGolden, ExceptionReturnLdmWritesBaseBackFirst) {
    // ldmfd sp!, {r0, pc}^: the base belongs to the mode that executes the
    // instruction, so it is written back before the exception return.
    const std::string t = emit(arm(0xE8FD8001, 0x00000100));
    const size_t wb = t.find("    g_cpu.R[13] = _fb_00000100;\n");
    const size_t ret = t.find("runtime_exception_return(_pc_00000100 & ~1u)");
    ASSERT_NE(wb, std::string::npos) << t;
    ASSERT_NE(ret, std::string::npos) << t;
    EXPECT_LT(wb, ret);
    EXPECT_EQ(t.find("g_cpu.R[13] = _fb_00000100;", wb + 8), std::string::npos) << "written back once";
}

TEST(CodegenGolden, EmptyBlock) {
    const armv4t::EmittedBlock b = ArmCodegen::emit_block({}, CodegenCtx{});
    EXPECT_TRUE(b.code.empty());
    EXPECT_FALSE(b.unsupported);
    EXPECT_EQ(b.instr_count, 0u);

    Instr blx;
    blx.cond = armv4t::Cond::AL;
    blx.op = armv4t::IrOp::BLX;
    const armv4t::EmittedBlock two = ArmCodegen::emit_block({thumb(0x1C48, 0x08000100), blx}, CodegenCtx{});
    EXPECT_TRUE(two.unsupported);
    EXPECT_EQ(two.instr_count, 2u);
    EXPECT_EQ(two.code, emit(thumb(0x1C48, 0x08000100)) + emit(blx));
}

TEST(CodegenGolden, TestFormsWithPcDestination) {
    // ARM teqp: in a mode with an SPSR the flags give way to the SPSR.
    const std::string arm_text = emit(arm(0xE13FF000, 0x08000000));
    EXPECT_NE(arm_text.find("    if (((g_cpu.cpsr & 0x1Fu) != 0x10u && (g_cpu.cpsr & 0x1Fu) != 0x1Fu)) {\n"
                            "        runtime_restore_cpsr_from_spsr();\n    }\n"),
              std::string::npos)
        << arm_text;
    // Thumb cmp pc, r0 names r15 only as an operand: a plain compare.
    const std::string thumb_text = emit(thumb(0x4587, 0x08000000));
    EXPECT_TRUE(has_line(thumb_text, "    arm_set_nzcv_sub(_rn_08000000, _op2_08000000, _r_08000000);"));
    EXPECT_EQ(thumb_text.find("runtime_restore_cpsr_from_spsr"), std::string::npos) << thumb_text;
}

// The compiled-in form: the same test at the start of an instruction as the
// overlay form, unguarded trace events on stores and
// back-edges, and a BX that ticks first and sets the T bit only when it may
// be a return.
TEST(CodegenGolden, CompiledInForm) {
    CodegenCtx overlay;
    overlay.function_start = 0x08000000;
    overlay.function_end = 0x08000400;
    CodegenCtx compiled = overlay;
    compiled.form = armv4t::FragmentForm::CompiledIn;

    // Both forms start an instruction with one test for the yield test and
    // the trace call.
    EXPECT_EQ(emit(thumb(0x1C48, 0x08000100), compiled), emit(thumb(0x1C48, 0x08000100)));
    EXPECT_TRUE(
        has_line(emit(thumb(0x1C48, 0x08000100), compiled), "    if (runtime_yield_or_trace()) return;"));
    // An instruction that never executes only traces, as in the overlay form.
    EXPECT_EQ(emit(arm(0xF0810002, 0x08000010), compiled), emit(arm(0xF0810002, 0x08000010), overlay));

    // bx r0 at 0x08000100: not a return, the dispatcher sets T.
    const std::string bx_plain =
        "    _cyc_08000100 = 3u;\n"
        "    uint32_t _bxt_08000100 = g_cpu.R[0];\n"
        "    g_cpu.R[15] = _bxt_08000100 & ~1u;\n"
        "    runtime_tick(_cyc_08000100);\n"
        "    TARNWICK_TAIL_DISPATCH_WITH_EXCHANGE(_bxt_08000100);\n";
    EXPECT_NE(emit(arm(0xE12FFF10, 0x08000100), compiled).find(bx_plain), std::string::npos)
        << emit(arm(0xE12FFF10, 0x08000100), compiled);
    // bx lr: may return into a native caller, so T is set before the check.
    const std::string bx_return =
        "    uint32_t _bxt_08000100 = g_cpu.R[14];\n"
        "    g_cpu.R[15] = _bxt_08000100 & ~1u;\n"
        "    runtime_tick(_cyc_08000100);\n"
        "    if (_bxt_08000100 & 1u) g_cpu.cpsr |= CPSR_T_BIT; else g_cpu.cpsr &= ~CPSR_T_BIT;\n"
        "    if (runtime_call_should_return(g_cpu.R[15])) return;\n"
        "    TARNWICK_TAIL_DISPATCH_WITH_EXCHANGE(_bxt_08000100);\n";
    EXPECT_NE(emit(arm(0xE12FFF1E, 0x08000100), compiled).find(bx_return), std::string::npos);
    // bx r3 marked as a return by the body emitter.
    compiled.bx_is_return = true;
    EXPECT_TRUE(
        has_line(emit(arm(0xE12FFF13, 0x08000100), compiled),
                 "    if (_bxt_08000100 & 1u) g_cpu.cpsr |= CPSR_T_BIT; else g_cpu.cpsr &= ~CPSR_T_BIT;"));
    compiled.bx_is_return = false;
    // The overlay form keeps the T update before the tick.
    const std::string bx_overlay =
        "    g_cpu.R[15] = _bxt_08000100 & ~1u;\n"
        "    if (_bxt_08000100 & 1u) g_cpu.cpsr |= CPSR_T_BIT; else g_cpu.cpsr &= ~CPSR_T_BIT;\n"
        "    runtime_tick(_cyc_08000100);\n";
    EXPECT_NE(emit(arm(0xE12FFF10, 0x08000100), overlay).find(bx_overlay), std::string::npos);

    // Stores of every width, a swap, a block store and a back-edge: the same
    // lines with the guard dropped, and nothing else changed.
    const std::vector<Instr> traced = {
        arm(0xE5801000, 0x08000200),  // str r1, [r0]
        arm(0xE1C010B0, 0x08000204),  // strh r1, [r0]
        arm(0xE5C01000, 0x08000208),  // strb r1, [r0]
        arm(0xE1020091, 0x0800020C),  // swp r0, r1, [r2]
        arm(0xE1420091, 0x08000210),  // swpb r0, r1, [r2]
        arm(0xE92D4010, 0x08000214),  // stmdb sp!, {r4, lr}
        arm(0xE9200000, 0x08000218),  // stmdb r0!, {}
        arm(0xEAFFFFF7, 0x0800021C),  // b 0x08000200
    };
    for (const Instr& in : traced) {
        const std::string a = emit(in, overlay);
        const std::string b = emit(in, compiled);
        ASSERT_NE(a.find("if (runtime_trace_enabled()) runtime_trace_event("), std::string::npos) << a;
        EXPECT_EQ(b.find("runtime_trace_enabled()"), std::string::npos) << b;
        std::string stripped = a;
        for (size_t p; (p = stripped.find("if (runtime_trace_enabled()) ")) != std::string::npos;)
            stripped.erase(p, std::string("if (runtime_trace_enabled()) ").size());
        EXPECT_EQ(b, stripped);
    }
    EXPECT_TRUE(has_line(emit(arm(0xE5801000, 0x08000200), compiled),
                         "    runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000200u, _ea_08000200 & ~3u, "
                         "g_cpu.R[1], 4u);"));

    // Everything without a store, a back-edge or a BX is the same text.
    for (const Instr& in :
         {arm(0xE0910002, 0x08000300), arm(0xE5910000, 0x08000304), arm(0xEB000010, 0x08000308),
          arm(0xE8BD8010, 0x0800030C), thumb(0xBD10, 0x08000310), arm(0xEF000005, 0x08000314)})
        EXPECT_EQ(emit(in, overlay), emit(in, compiled));
}
