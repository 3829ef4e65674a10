// The per-site facts and the code copied into RAM, end to end: the build
// recompiles the synthetic image of facts_image.s with the manifest in
// facts_manifest/ and compiles the fragments into this test. Each function is
// entered the way a caller's BL enters it and run against the reference
// interpreter instruction by instruction, then again with a yield in its
// middle, resumed through the dispatch-miss path. The generated text of each
// fact's site is held against its expected form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "armv4t/instr.h"
#include "armv4t/interpreter.h"
#include "gba/bus.h"
#include "gba/ppu.h"
#include "generated_tables.h"
#include "generator.h"
#include "inputs.h"
#include "manifest.h"
#include "runtime/ram_code.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"
#include "step_compare.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

constexpr uint32_t kReturnPoint = 0x08000800;  // the harness's return point (Thumb)
constexpr uint32_t kModeSys = 0x1F;
constexpr uint32_t kThumbBit = 0x20;
constexpr uint32_t kIwramCode = 0x03000000;
constexpr uint32_t kRamProgram = 0x08001600;
// The routine copied from where a ROM word says, and that word.
constexpr uint32_t kWordCopy = 0x03000100;
constexpr uint32_t kWordCopyProgram = 0x08001A00;
constexpr uint32_t kCopySourceWord = 0x08003400;
constexpr uint32_t kCopySource = 0x08003200;
// The switch whose jump table a ROM word gives, and that word.
constexpr uint32_t kWordSwitch = 0x08001B00;
constexpr uint32_t kTableWord = 0x08001B08;

struct Case {
    const char* name;
    uint32_t entry;
    bool thumb;
    uint32_t r0, r1;
    uint32_t want_r0;
    uint32_t yield_at;  // a pc in the middle of the run
};

// One function per fact kind, and the program that copies code into IWRAM.
const Case kCases[] = {
    {"far_branch", 0x08001000, true, 10, 0, 15, 0x0800100C},
    {"far_branch in ARM", 0x08001900, false, 10, 0, 13, 0x08001910},
    {"mov_r12_pc_call and an ARM stretch", 0x08001100, true, 5, 0, 17, 0x08001144},
    {"local_loop", 0x08001200, true, 1, 1, 16, 0x08001206},
    {"data_as_code", 0x08001300, true, 1, 0, 1 + 0x47703005u + 5, 0x08001306},
    {"jump_case 0", 0x08001400, true, 0, 0, 10, 0x08001412},
    {"jump_case 1", 0x08001400, true, 1, 0, 20, 0x08001404},
    {"direct_call", 0x08001500, true, 4, 0, 9, 0x08002002},
    {"idle_backedge and fragment_end", 0x08001800, true, 1, 0, 13, 0x08001804},
    {"code copied from a ROM word's source", kWordCopyProgram, true, 6, 7, 43, kWordCopy + 4},
    {"jump_case 0 of a ROM-word table", kWordSwitch, true, 0, 0, 30, 0x08001B12},
    {"jump_case 1 of a ROM-word table", kWordSwitch, true, 1, 0, 40, 0x08001B04},
    {"copied RAM code", kRamProgram, true, 0, 0, 107 + 55, 0x03000004},
};

std::vector<uint32_t> s_entries;  // fragment entry hook calls

void entry_probe(uint32_t pc) {
    s_entries.push_back(pc);
}

std::string function_text(const std::string& text, const std::string& symbol) {
    const size_t at = text.find("void " + symbol + "(void) {");
    if (at == std::string::npos) return "<missing " + symbol + ">";
    return text.substr(at, text.find("\n}\n", at) + 3 - at);
}

// The statements of one instruction of a function: from its comment up to
// the next instruction's comment or label.
std::string site_text(const std::string& function, uint32_t pc) {
    char head[32];
    std::snprintf(head, sizeof head, "    /* %08X  ", pc);
    const size_t at = function.find(head);
    if (at == std::string::npos) return std::string("<no instruction at ") + head + ">";
    size_t end = function.size();
    for (const char* next : {"\n    /* ", "\nL_", "\n}\n"}) {
        const size_t n = function.find(next, at + 1);
        if (n != std::string::npos) end = std::min(end, n + 1);
    }
    return function.substr(at, end - at);
}

class FactFragments : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        if (!read_file(std::string(QM_GUEST_DIR) + "/recompiler_facts.bin", &rom_, &error)) rom_.clear();
        alpha_ = read_text(std::string(QM_FACTS_FRAGMENTS) + "/alpha.c");
        table_ = read_text(std::string(QM_FACTS_FRAGMENTS) + "/dispatch_table.c");
    }

    void SetUp() override {
        ASSERT_EQ(rom_.size(), kRomSize) << "the synthetic image was not built";
        start_native_machine(bus_, ppu_, rom_);
    }

    void TearDown() override { stop_native_machine(); }

    static void caller_state(const Case& c) {
        std::memset(&g_cpu, 0, sizeof g_cpu);
        for (uint32_t i = 0; i < 13; ++i) g_cpu.R[i] = 0x11110000u * (i + 1);
        g_cpu.R[0] = c.r0;
        g_cpu.R[1] = c.r1;
        g_cpu.R[13] = 0x03007E00;
        g_cpu.R[14] = kReturnPoint | 1u;
        g_cpu.cpsr = kModeSys | (c.thumb ? kThumbBit : 0);
    }

    // Enters the function as the caller's BL would.
    void run_native(const Case& c) {
        caller_state(c);
        runtime_call_stack_restore(nullptr, 0);
        runtime_call_push_return(kReturnPoint);
        start_cycles_ = g_runtime_cycles;
        g_cpu.R[15] = c.entry;
        runtime_dispatch(c.entry);
    }

    // The same, noting in s_entries each fragment entered.
    void run_noting_entries(const Case& c) {
        s_entries.clear();
        g_runtime_fn_entry_hook = entry_probe;
        run_native(c);
        g_runtime_fn_entry_hook = nullptr;
    }

    // The same run on the reference interpreter over a bus of its own: the
    // fingerprint before each instruction, up to the return point.
    struct Reference {
        std::vector<RuntimeInsnFingerprint> steps;
        armv4t::CPUState end{};
        uint64_t cycles = 0;
    };
    Reference reference(const Case& c) const {
        Reference ref;
        gba::GbaBus bus;
        attach_rom(bus, rom_);
        caller_state(c);
        armv4t::CPUState& st = ref.end;
        st = state_from_cpu(c.entry, c.thumb);
        for (int n = 0; n < 400 && st.r[15] != kReturnPoint; ++n) {
            ref.steps.push_back(fingerprint_of(st, ref.cycles));
            const uint32_t cyc = interpret_one(st, bus);
            ref.cycles += cyc;
        }
        return ref;
    }

    // The instruction ring's records, read back through its file form.
    static std::vector<RuntimeInsnFingerprint> recorded() { return recorded_fingerprints("facts"); }

    static std::vector<uint8_t> rom_;
    static std::string alpha_;
    static std::string table_;
    std::unique_ptr<gba::GbaBus> bus_;
    std::unique_ptr<gba::GbaPpu> ppu_;
    uint64_t start_cycles_ = 0;
};

std::vector<uint8_t> FactFragments::rom_;
std::string FactFragments::alpha_;
std::string FactFragments::table_;

// Every instruction's pc, registers, status and cycles so far agree with the
// interpreter, from the entry to the return, and the result is the one the
// assembly computes.
TEST_F(FactFragments, AgreeWithTheInterpreterStepByStep) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Reference ref = reference(c);
        ASSERT_EQ(ref.end.r[15], kReturnPoint);
        EXPECT_EQ(ref.end.r[0], c.want_r0);
        ASSERT_EQ(runtime_has_static_entry(c.entry, c.thumb ? 1 : 0), 1);

        runtime_fp_reset();
        g_runtime_insn_trace = 1;
        run_native(c);
        g_runtime_insn_trace = 0;
        const std::vector<RuntimeInsnFingerprint> got = recorded();
        ASSERT_EQ(got.size(), ref.steps.size());
        ASSERT_NO_FATAL_FAILURE(expect_steps_match(got, ref.steps, start_cycles_));
        EXPECT_EQ(g_cpu.R[15], kReturnPoint);
        EXPECT_EQ(g_cpu.R[0], c.want_r0);
        EXPECT_EQ(g_runtime_cycles - start_cycles_, ref.cycles);
        EXPECT_EQ(runtime_call_stack_depth(), 0u);
    }
}

// A yield in the middle leaves r15 and the registers where the interpreter
// has them at that pc; resuming there has no row, so it goes through the
// miss path, and the run ends as the uninterrupted one does.
TEST_F(FactFragments, YieldInTheMiddleResumesThroughTheMissPath) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Reference ref = reference(c);
        size_t at = 0;
        while (at < ref.steps.size() && ref.steps[at].pc != c.yield_at) ++at;
        ASSERT_LT(at, ref.steps.size()) << "the reference never reaches the yield pc";
        ASSERT_EQ(runtime_has_static_entry(c.yield_at, 0) + runtime_has_static_entry(c.yield_at, 1), 0);

        g_runtime_break_pc = c.yield_at;
        run_native(c);
        EXPECT_EQ(g_cpu.R[15], c.yield_at);
        for (int r = 0; r < 15; ++r) EXPECT_EQ(g_cpu.R[r], ref.steps[at].r[r]) << "r" << r;
        EXPECT_EQ(g_cpu.cpsr, ref.steps[at].cpsr);
        EXPECT_EQ(g_runtime_cycles - start_cycles_, ref.steps[at].cycles);

        g_runtime_break_pc = 0;
        runtime_dispatch(c.yield_at);
        EXPECT_EQ(g_cpu.R[15], kReturnPoint);
        for (int r = 0; r < 15; ++r) EXPECT_EQ(g_cpu.R[r], ref.end.r[r]) << "r" << r;
        EXPECT_EQ(g_cpu.cpsr, armv4t::cpsr_pack(ref.end.cpsr));
        EXPECT_EQ(g_runtime_cycles - start_cycles_, ref.cycles);
        EXPECT_EQ(runtime_call_stack_depth(), 0u);
    }
}

// The program copies routine A into IWRAM and calls it: its fragment runs
// natively. It then copies routine B over it and calls again: B runs (on the
// miss path), never A's fragment. The second entry of the copy, which B
// left alone, still runs natively.
TEST_F(FactFragments, CopiedRamCodeRunsNativelyUntilOverwritten) {
    const Case& prog = kCases[std::size(kCases) - 1];
    ASSERT_EQ(prog.entry, kRamProgram);
    EXPECT_EQ(runtime_has_static_entry(kIwramCode, 0), 1);
    EXPECT_EQ(runtime_ram_code_intact(kIwramCode, 0), 0) << "IWRAM is empty before the copy";

    run_noting_entries(prog);
    EXPECT_EQ(g_cpu.R[15], kReturnPoint);
    EXPECT_EQ(g_cpu.R[0], 107u + 55u);
    EXPECT_EQ(std::count(s_entries.begin(), s_entries.end(), kIwramCode), 1) << "A's fragment ran once";
    EXPECT_EQ(runtime_ram_code_intact(kIwramCode, 0), 0) << "B has replaced A";
    EXPECT_EQ(runtime_ram_code_intact(kIwramCode + 0x10, 0), 1);

    Case sub{"second entry", kIwramCode + 0x10, false, 9, 4, 5, 0};
    run_noting_entries(sub);
    EXPECT_EQ(g_cpu.R[0], 5u);
    EXPECT_EQ(s_entries, std::vector<uint32_t>{kIwramCode + 0x10});

    // Writing A's bytes back makes its fragment good again.
    for (uint32_t i = 0; i < 16; ++i) bus_->iwram[i] = rom_[0x3000 + i];
    EXPECT_EQ(runtime_ram_code_intact(kIwramCode, 0), 1);
    Case add{"first entry", kIwramCode, false, 3, 4, 107, 0};
    run_noting_entries(add);
    EXPECT_EQ(g_cpu.R[0], 107u);
    EXPECT_EQ(s_entries, std::vector<uint32_t>{kIwramCode});
}

// The code copy whose source is a ROM word: the program copies the routine
// from where the word says and calls it, and the copy's fragment runs
// natively from IWRAM; its second entry does too. The switch whose table is
// a ROM word reaches each case's own fragment through the dispatcher.
TEST_F(FactFragments, RomWordCopyAndTableRunNatively) {
    EXPECT_EQ(runtime_has_static_entry(kWordCopy, 0), 1);
    EXPECT_EQ(runtime_ram_code_intact(kWordCopy, 0), 0) << "IWRAM is empty before the copy";
    run_noting_entries(kCases[9]);
    EXPECT_EQ(g_cpu.R[0], 43u);
    EXPECT_EQ(std::count(s_entries.begin(), s_entries.end(), kWordCopy), 1) << "the copy's fragment ran";
    EXPECT_EQ(runtime_ram_code_intact(kWordCopy, 0), 1);
    EXPECT_EQ(runtime_ram_code_intact(kWordCopy + 0x10, 0), 1);
    Case eor{"second entry of the ROM-word copy", kWordCopy + 0x10, false, 0x0F, 0x3C, 0x33, 0};
    run_noting_entries(eor);
    EXPECT_EQ(g_cpu.R[0], 0x33u);
    EXPECT_EQ(s_entries, std::vector<uint32_t>{kWordCopy + 0x10});

    for (uint32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        run_noting_entries(kCases[10 + k]);
        EXPECT_EQ(g_cpu.R[0], 30u + 10 * k);
        EXPECT_EQ(s_entries, (std::vector<uint32_t>{kWordSwitch, 0x08001B10 + 4 * k}));
    }
    // The copy's fragments are made from the ROM bytes the word points at.
    EXPECT_NE(table_.find("{0x03000100u, RUNTIME_ROW_RAM_CODE | 0u, gf_alpha_iwram_mul},"),
              std::string::npos);
    EXPECT_NE(table_.find("static const uint8_t kRamCodeBytes2[12] = {\n"
                          "    0x90, 0x01, 0x02, 0xE0, 0x01, 0x00, 0x82, 0xE2, 0x1E, 0xFF, 0x2F, 0xE1,\n};"),
              std::string::npos)
        << table_;
    EXPECT_NE(site_text(function_text(alpha_, "gf_alpha_word_switch"), 0x08001B06)
                  .find("TARNWICK_TAIL_DISPATCH(_pc_08001B06);"),
              std::string::npos);
}

// A ROM word that does not fit stops generation with one line naming the
// module, the fact (or the code copy), its pc, the word's address and what
// the ROM holds there. The callee of a MOV r12, pc call may be a ROM word
// too: its bit 0 picks the instruction set.
TEST_F(FactFragments, RomWordMisfitsStopGeneration) {
    Manifest base;
    std::string error;
    ASSERT_TRUE(load_manifest(std::string(QM_SOURCE_DIR) + "/tests/recompiler/facts_manifest", &base, &error))
        << error;
    auto generate = [&](const std::function<void(Manifest&, std::vector<uint8_t>&)>& change) {
        Manifest m = base;
        std::vector<uint8_t> rom = rom_;
        change(m, rom);
        return generate_game(m, rom, identify(rom), GenOptions{}).errors;
    };
    auto set_word = [](std::vector<uint8_t>& rom, uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) rom[at - kRomBase + i] = uint8_t(v >> (8 * i));
    };
    auto copy = [](Manifest& m) -> CodeCopy& { return m.code_copies.back(); };
    auto fact_at = [](Manifest& m, uint32_t pc) -> SiteFact& {
        auto& facts = m.facts["alpha"];
        return *std::find_if(facts.begin(), facts.end(), [&](const SiteFact& f) { return f.pc == pc; });
    };
    EXPECT_EQ(generate([](Manifest&, std::vector<uint8_t>&) {}), std::vector<std::string>{});
    EXPECT_EQ(generate([&](Manifest& m, std::vector<uint8_t>&) {
                  fact_at(m, 0x08001108).value = "rom_word:0x08001118";  // the literal the ARM part loads
              }),
              std::vector<std::string>{})
        << "a callee given as the ROM word that holds it";

    const std::string copy_line = "facts of alpha: code copy to 0x03000100 (32 bytes): ";
    const std::string case_line = "facts of alpha: jump_case at 0x08001B10 (Thumb): ";
    const struct {
        const char* name;
        std::function<void(Manifest&, std::vector<uint8_t>&)> change;
        std::string line;
    } kMisfits[] = {
        {"copy: word outside the ROM",
         [&](Manifest& m, std::vector<uint8_t>&) { copy(m).source_word = 0x0A000000; },
         copy_line +
             "expected rom_word: to name a word-aligned address inside the 8 MiB ROM, found 0x0A000000"},
        {"copy: word not aligned",
         [&](Manifest& m, std::vector<uint8_t>&) { copy(m).source_word = 0x08003402; },
         copy_line +
             "expected rom_word: to name a word-aligned address inside the 8 MiB ROM, found 0x08003402"},
        {"copy: source outside the ROM",
         [&](Manifest&, std::vector<uint8_t>& rom) { set_word(rom, kCopySourceWord, 0x02000000); },
         copy_line +
             "expected the ROM word at 0x08003400 to hold a source inside the ROM with the base's word "
             "alignment, found 0x02000000"},
        {"copy: source with bit 0 set",
         [&](Manifest&, std::vector<uint8_t>& rom) { set_word(rom, kCopySourceWord, kCopySource | 1); },
         copy_line +
             "expected the ROM word at 0x08003400 to hold a source inside the ROM with the base's word "
             "alignment, found 0x08003201"},
        {"copy: past the end of the image",
         [&](Manifest&, std::vector<uint8_t>& rom) { set_word(rom, kCopySourceWord, 0x087FFFF0); },
         copy_line +
             "expected the ROM word at 0x08003400 to hold a source whose 32 bytes lie inside the image, "
             "found 0x087FFFF0 (the image ends at 0x08800000)"},
        {"table: word outside the ROM",
         [&](Manifest& m, std::vector<uint8_t>&) { fact_at(m, 0x08001B10).value = "rom_word:0x0A000000"; },
         case_line + "expected rom_word: to name a word-aligned address inside the ROM, found 0x0A000000"},
        {"table: address outside the ROM",
         [&](Manifest&, std::vector<uint8_t>& rom) { set_word(rom, kTableWord, 0x03000000); },
         case_line +
             "expected a word-aligned table address inside the ROM, found 0x03000000 (the ROM word at "
             "0x08001B08 holds 0x03000000)"},
        {"table: without the named case",
         [&](Manifest&, std::vector<uint8_t>& rom) { set_word(rom, kTableWord, 0x08001418); },
         case_line + "expected the table at 0x08001418 to hold the case in its first 1024 words, found it "
                     "nowhere (the ROM word at 0x08001B08 holds 0x08001418)"},
        {"callee: bit 0 of the other instruction set",
         [&](Manifest& m, std::vector<uint8_t>& rom) {
             fact_at(m, 0x08001108).value = "rom_word:0x08001118";
             set_word(rom, 0x08001118, 0x08001141);
         },
         "facts of alpha: mov_r12_pc_call at 0x08001108 (ARM): expected the callee 0x08001141 to be an "
         "entry, "
         "found none (the ROM word at 0x08001118 holds 0x08001141)"},
        {"a kind that takes no ROM word",
         [&](Manifest& m, std::vector<uint8_t>&) { fact_at(m, 0x08001800).value = "rom_word:0x08001B08"; },
         "facts of alpha: fragment_end at 0x08001800 (Thumb): expected a hex value (a ROM word names only a "
         "jump "
         "table or a callee), found \"rom_word:0x08001B08\""},
    };
    for (const auto& mf : kMisfits) {
        SCOPED_TRACE(mf.name);
        const std::vector<std::string> errors = generate(mf.change);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.front(), mf.line);
    }
}

// The generated text at each fact's site has the fact's form.
TEST_F(FactFragments, GeneratedTextOfEachSite) {
    // far_branch: lr is set, nothing is pushed, and the branch back into the
    // fragment is a loop.
    EXPECT_EQ(site_text(function_text(alpha_, "gf_alpha_far_loop"), 0x0800100C),
              "    /* 0800100C  0800100c T bl.lo 0x00000000 */\n"
              "    if (runtime_tick_yield_or_trace(_cyc_0800100A, 0x0800100Cu)) return;\n"
              "    uint32_t _cyc_0800100C = 1u;\n"
              "    _cyc_0800100C = 3u;\n"
              "    g_cpu.R[14] = 0x0800100Fu;\n"
              "    g_cpu.R[15] = 0x08001004u;\n"
              "    runtime_trace_event(RUNTIME_TRACE_BRANCH, 0x0800100Cu, 0x08001004u, 0u, 0u);\n"
              "    runtime_tick(_cyc_0800100C);\n"
              "    goto L_08001004;\n"
              "    g_cpu.R[15] = 0x0800100Eu;\n"
              "    runtime_tick(_cyc_0800100C);\n");
    EXPECT_EQ(function_text(alpha_, "gf_alpha_far_loop").find("runtime_call_push_return"), std::string::npos);
    EXPECT_NE(
        function_text(alpha_, "gf_alpha_far_loop").find("    /* 08001008  08001008 T bge 0x0800100e */"),
        std::string::npos)
        << "the loop runs on past the entry in its body";

    EXPECT_EQ(site_text(function_text(alpha_, "gf_alpha_arm_far_loop"), 0x08001914),
              "    /* 08001914  08001914 A bl 0x08001908 */\n"
              "    if (runtime_tick_yield_or_trace(_cyc_08001910, 0x08001914u)) return;\n"
              "    uint32_t _cyc_08001914 = 1u;\n"
              "    _cyc_08001914 = 3u;\n"
              "    g_cpu.R[14] = 0x08001918u;\n"
              "    g_cpu.R[15] = 0x08001908u;\n"
              "    runtime_trace_event(RUNTIME_TRACE_BRANCH, 0x08001914u, 0x08001908u, 0u, 0u);\n"
              "    runtime_tick(_cyc_08001914);\n"
              "    goto L_08001908;\n"
              "    g_cpu.R[15] = 0x08001918u;\n"
              "    runtime_tick(_cyc_08001914);\n");

    // mov_r12_pc_call: the BX is a jump and the fragment ends with it; the
    // return point is a fragment of its own, in ARM state.
    const std::string arm_part = function_text(alpha_, "gf_alpha_arm_part");
    EXPECT_EQ(site_text(arm_part, 0x0800110C),
              "    /* 0800110C  0800110c A bx r1 */\n"
              "    if (runtime_tick_yield_or_trace(_cyc_08001108, 0x0800110Cu)) return;\n"
              "    uint32_t _cyc_0800110C = 1u;\n"
              "    _cyc_0800110C = 3u;\n"
              "    uint32_t _bxt_0800110C = g_cpu.R[1];\n"
              "    g_cpu.R[15] = _bxt_0800110C & ~1u;\n"
              "    runtime_tick(_cyc_0800110C);\n"
              "    TARNWICK_TAIL_DISPATCH_WITH_EXCHANGE(_bxt_0800110C);\n"
              "    g_cpu.R[15] = 0x08001110u;\n"
              "    runtime_tick(_cyc_0800110C);\n");
    EXPECT_NE(table_.find("{0x08001110u, 0, gf_alpha_arm_return},"), std::string::npos);

    // local_loop: the fragment that holds the loop head runs on past the
    // entry at 0x08001204, and the back edge is a goto.
    const std::string kept = function_text(alpha_, "gf_alpha_kept_loop");
    EXPECT_NE(kept.find("L_08001202:\n    /* 08001202 "), std::string::npos);
    EXPECT_NE(site_text(kept, 0x08001202)
                  .find("    g_cpu.R[15] = 0x08001202u;\n    if (runtime_yield_or_trace()) return;\n"),
              std::string::npos)
        << "the tick before a label stays the instruction's own: a pass of the loop would charge it again";
    EXPECT_NE(kept.find("    /* 08001204  08001204 T movs r1,r1,lsl #1 */"), std::string::npos);
    EXPECT_EQ(site_text(kept, 0x0800120A),
              "    /* 0800120A  0800120a T blt 0x08001202 */\n"
              "    if (runtime_tick_yield_or_trace(_cyc_08001208, 0x0800120Au)) return;\n"
              "    uint32_t _cyc_0800120A = 1u;\n"
              "    if (arm_cond_passes(0xbu)) {\n"
              "        _cyc_0800120A = 3u;\n"
              "        g_cpu.R[15] = 0x08001202u;\n"
              "        runtime_trace_event(RUNTIME_TRACE_BRANCH, 0x0800120Au, 0x08001202u, 0u, 0u);\n"
              "        runtime_tick(_cyc_0800120A);\n"
              "        goto L_08001202;\n"
              "    }\n"
              "    g_cpu.R[15] = 0x0800120Cu;\n");
    EXPECT_EQ(kept.find("fall-through"), std::string::npos);

    // data_as_code: the data is translated as what it decodes to, an
    // undefined encoding included, and the fragment stops at the data's end.
    EXPECT_EQ(function_text(alpha_, "gf_alpha_pool_undefined"),
              "void gf_alpha_pool_undefined(void) {\n"
              "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08001308u);\n"
              "    /* 08001308  08001308 T UND raw=0x0000e801 */\n"
              "    /* undefined instruction at 0x8001308 */\n"
              "    runtime_unimplemented_op(\"undefined\", 0x08001308u);\n"
              "    return;\n"
              "}\n");

    // jump_case: the computed jump dispatches, and each case has its row.
    EXPECT_NE(site_text(function_text(alpha_, "gf_alpha_switch"), 0x08001406)
                  .find("TARNWICK_TAIL_DISPATCH(_pc_08001406);"),
              std::string::npos);
    EXPECT_NE(table_.find("{0x08001410u, 1, gf_alpha_case0},\n    {0x08001414u, 1, gf_alpha_case1},"),
              std::string::npos);

    // direct_call: the pair calls the other module's fragment directly.
    EXPECT_EQ(
        site_text(function_text(alpha_, "gf_alpha_calls_beta"), 0x08001504),
        "    /* 08001504  08001504 T bl.lo 0x00000000 */\n"
        "    if (runtime_tick_yield_or_trace(_cyc_08001502, 0x08001504u)) return;\n"
        "    uint32_t _cyc_08001504 = 1u;\n"
        "    _cyc_08001504 = 3u;\n"
        "    uint32_t _blt_08001504 = (g_cpu.R[14] + 0x00000AFAu) & ~1u;\n"
        "    g_cpu.R[14] = 0x08001507u;\n"
        "    g_cpu.R[15] = _blt_08001504;\n"
        "    runtime_call_push_return(0x08001506u);\n"
        "    runtime_tick(_cyc_08001504);\n"
        "    _cyc_08001504 = 0u;\n"
        "    if (_blt_08001504 == 0x08002000u) gf_beta_double(); else runtime_dispatch(_blt_08001504);\n"
        "    if (g_cpu.R[15] != 0x08001506u) { runtime_call_cancel_return(0x08001506u); return; }\n"
        "    g_cpu.R[15] = 0x08001506u;\n");

    // idle_backedge and fragment_end: the loop's back edge asks for idle
    // elision, and the fragment stops where the fact says.
    const std::string poll = function_text(alpha_, "gf_alpha_poll");
    EXPECT_NE(site_text(poll, 0x08001806)
                  .find("        runtime_tick(_cyc_08001806);\n"
                        "        runtime_idle_backedge(0x08001802u);\n"
                        "        goto L_08001802;\n"),
              std::string::npos)
        << poll;
    EXPECT_NE(poll.find("    /* fall-through to 0x08001808 */\n"), std::string::npos);

    // Code copied into IWRAM: generated at its IWRAM addresses from the ROM
    // bytes, flagged in the dispatch table, its bytes registered for the check.
    EXPECT_NE(function_text(alpha_, "gf_alpha_iwram_add").find("    /* 03000000  03000000 A add r0,r0,r1 */"),
              std::string::npos);
    EXPECT_NE(table_.find("{0x03000000u, RUNTIME_ROW_RAM_CODE | 0u, gf_alpha_iwram_add},"),
              std::string::npos);
    EXPECT_NE(table_.find("static const uint8_t kRamCodeBytes0[12] = {\n"
                          "    0x01, 0x00, 0x80, 0xE0, 0x64, 0x00, 0x80, 0xE2, 0x1E, 0xFF, 0x2F, 0xE1,\n};"),
              std::string::npos);
    EXPECT_NE(table_.find("    {0x03000000u, 0u, 12u, kRamCodeBytes0},\n"), std::string::npos);
}

}  // namespace
