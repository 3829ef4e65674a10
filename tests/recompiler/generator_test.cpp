// The generator on a small in-memory manifest: which rows become fragments,
// where a fragment ends, how the per-site facts reach the text, and the
// tables written beside the fragments.
#include "generator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "inputs.h"
#include "manifest.h"
#include "shaped_image.h"
#include "support/file_size_limit.h"
#include "support/scratch_dir.h"

namespace {

using namespace tarnwick::recomp;

void put16(std::vector<uint8_t>& b, uint32_t addr, uint16_t v) {
    b[addr - kRomBase] = uint8_t(v);
    b[addr - kRomBase + 1] = uint8_t(v >> 8);
}

ManifestRow row(uint32_t pc, const char* symbol) {
    ManifestRow r;
    r.pc = pc;
    r.thumb = true;
    r.symbol = symbol;
    r.module = "alpha";
    return r;
}

// Module alpha, Thumb:
//   A 0x08000100: ldr r0, [r1]; cmp r0, #0; bne A (an idle loop); b B
//   B 0x08000110: movs r0, #1; bx r3 (marked as a return)
//   C 0x08000120: movs r1, #2, then falls into D
//   D 0x08000124: outside the ready range
struct Fixture {
    Manifest m;
    std::vector<uint8_t> rom = std::vector<uint8_t>(kRomSize, 0);
    Fixture() {
        m.modules = {"alpha"};
        m.game = {row(0x08000100, "gf_alpha_a"), row(0x08000110, "gf_alpha_b"), row(0x08000120, "gf_alpha_c"),
                  row(0x08000124, "gf_alpha_d")};
        m.ready = {{"alpha", 0x08000100, 0x08000120}};
        m.facts["alpha"] = {{0x08000104, true, "idle_backedge", "", "polls a flag"},
                            {0x08000112, true, "bx_return", "", "returns through r3"}};
        const uint16_t code[][2] = {{0x0100, 0x6808}, {0x0102, 0x2800}, {0x0104, 0xD1FC}, {0x0106, 0xE003},
                                    {0x0110, 0x2001}, {0x0112, 0x4718}, {0x0120, 0x2102}, {0x0124, 0x4770}};
        for (const auto& c : code) put16(rom, kRomBase + c[0], c[1]);
    }
    GenResult run() const { return generate_game(m, rom, identify(rom), GenOptions{}); }
};

std::string file(const GenResult& r, const std::string& name) {
    for (const auto& f : r.files) {
        if (f.name == name) return f.text;
    }
    return "<missing " + name + ">";
}

// Compiles generated files as the build does (syntax only); empty when they
// compile, else the compiler's output.
std::string compile_errors(const GenResult& r) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qm_generator_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string out;
    for (const auto& f : r.files) {
        const std::string path = (dir / f.name).string();
        std::ofstream(path) << f.text;
        const std::string cmd = std::string(QM_C_COMPILER) +
                                " -fsyntax-only -Werror=implicit-function-declaration -I" + QM_SOURCE_DIR +
                                "/src -I" + QM_SOURCE_DIR + "/generated '" + path + "' 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        char buf[1024];
        size_t n;
        while (p != nullptr && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        if (p == nullptr || pclose(p) != 0) out += "failed: " + f.name + "\n";
    }
    std::filesystem::remove_all(dir);
    return out;
}

std::string function_text(const std::string& text, const std::string& symbol) {
    const size_t at = text.find("void " + symbol + "(void) {");
    if (at == std::string::npos) return "<missing " + symbol + ">";
    return text.substr(at, text.find("\n}\n", at) - at);
}

TEST(RecompilerGenerator, ReadyRowsBecomeFragmentsWithTheirFacts) {
    Fixture fx;
    const GenResult r = fx.run();
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(r.fragments, 3u);
    EXPECT_EQ(r.left_to_bridge, 1u);
    const std::string text = file(r, "alpha.c");

    const std::string a = function_text(text, "gf_alpha_a");
    EXPECT_NE(a.find("g_runtime_fn_entry_hook(0x08000100u);"), std::string::npos);
    EXPECT_NE(a.find("L_08000100:\n"), std::string::npos);
    EXPECT_NE(a.find("runtime_trace_event(RUNTIME_TRACE_BRANCH, 0x08000104u, 0x08000100u, 0u, 0u);"),
              std::string::npos);
    EXPECT_EQ(a.find("runtime_trace_enabled()"), std::string::npos) << "compiled-in events are unguarded";
    EXPECT_NE(a.find("runtime_idle_backedge(0x08000100u);"), std::string::npos);
    EXPECT_NE(a.find("goto L_08000100;"), std::string::npos);
    EXPECT_NE(a.find("TARNWICK_TAIL_CALL(gf_alpha_b);"), std::string::npos);
    EXPECT_EQ(a.find("fall-through"), std::string::npos) << "the branch leaves; nothing falls through";

    const std::string b = function_text(text, "gf_alpha_b");
    EXPECT_NE(b.find("if (runtime_call_should_return(g_cpu.R[15])) return;"), std::string::npos);
    EXPECT_NE(b.find("TARNWICK_TAIL_DISPATCH_WITH_EXCHANGE(_bxt_08000112);"), std::string::npos);

    const std::string c = function_text(text, "gf_alpha_c");
    EXPECT_NE(c.find("/* fall-through to 0x08000124 */"), std::string::npos);
    EXPECT_NE(c.find("runtime_dispatch(0x08000124u);"), std::string::npos);
    EXPECT_EQ(text.find("void gf_alpha_d(void) {"), std::string::npos);

    const std::string table = file(r, "dispatch_table.c");
    EXPECT_NE(table.find("{0x08000100u, 1, gf_alpha_a},\n    {0x08000110u, 1, gf_alpha_b},\n"
                         "    {0x08000120u, 1, gf_alpha_c},\n};\nconst uint32_t kDispatchTableLen = 3u;"),
              std::string::npos)
        << table;
    const std::string symbols = file(r, "symbol_map.c");
    EXPECT_NE(symbols.find("{0x08000124u, \"gf_alpha_d\"},\n};\nconst uint32_t kGbaSymbolMapLen = 4u;"),
              std::string::npos);
    EXPECT_NE(symbols.find("const char kExpectedRomSha1[] = \"" + identify(fx.rom).sha1 + "\";"),
              std::string::npos);
    EXPECT_EQ(compile_errors(r), "");
}

TEST(RecompilerGenerator, FragmentEndAndAllRows) {
    Fixture fx;
    fx.m.facts["alpha"].push_back({0x08000110, true, "fragment_end", "0x08000112", "data follows"});
    GenOptions all;
    all.all_rows = true;
    const GenResult r = generate_game(fx.m, fx.rom, identify(fx.rom), all);
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(r.fragments, 4u);
    const std::string b = function_text(file(r, "alpha.c"), "gf_alpha_b");
    EXPECT_NE(b.find("/* fall-through to 0x08000112 */"), std::string::npos) << b;
    EXPECT_EQ(b.find("bx"), std::string::npos);
}

// A fact that does not fit the instructions at its site stops the build
// with one line naming the module, the fact and the pc; nothing is guessed.
TEST(RecompilerGenerator, FactsThatDoNotFitTheirSiteStopIt) {
    struct Case {
        SiteFact fact;
        const char* error;
    };
    const Case cases[] = {
        {{0x08000120, true, "far_branch", "0x08000200", "long branch"},
         "facts of alpha: far_branch at 0x08000120 (Thumb): expected a Thumb BL pair, found 08000120 T movs "
         "r1,#0x2; found 08000122 T movs r0,r0"},
        {{0x08000110, true, "mov_r12_pc_call", "0x08000121", "call through r12"},
         "facts of alpha: mov_r12_pc_call at 0x08000110 (Thumb): expected MOV r12, pc then BX, found "
         "08000110 T "
         "movs r0,#0x1; found 08000112 T bx r3"},
        {{0x08000104, true, "local_loop", "0x08000102", "loop"},
         "facts of alpha: local_loop at 0x08000104 (Thumb): expected a backward B to 0x08000102, found "
         "08000104 "
         "T bne 0x08000100"},
        {{0x08000110, true, "data_as_code", "0x08000100", "pool"},
         "facts of alpha: data_as_code at 0x08000110 (Thumb): expected an end above the pc, found "
         "0x08000100"},
        {{0x08000120, true, "jump_case", "0x08000100", "case"},
         "facts of alpha: jump_case at 0x08000120 (Thumb): expected the table at 0x08000100 to hold the case "
         "in "
         "its first 1024 words, found it nowhere"},
        {{0x08000122, true, "jump_case", "0x08000100", "case"},
         "facts of alpha: jump_case at 0x08000122 (Thumb): expected an entry of the module at the case, "
         "found "
         "none"},
        {{0x08000100, true, "direct_call", "gf_alpha_b", "call"},
         "facts of alpha: direct_call at 0x08000100: expected a Thumb BL or B to gf_alpha_b at 0x08000110 in "
         "ROM, found neither"},
        {{0x08000100, true, "fragment_end", "end", "bad value"},
         "facts of alpha: fragment_end at 0x08000100 (Thumb): expected a hex value, found \"end\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fact.fact);
        Fixture fx;
        fx.m.facts["alpha"].push_back(c.fact);
        const GenResult r = fx.run();
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0], c.error);
    }
}

// A kept loop may close with a BL only when that BL is a far branch: a real
// call comes back, so the loop would not be the guest's.
TEST(RecompilerGenerator, KeptLoopThroughABl) {
    Fixture fx;
    put16(fx.rom, 0x08000120, 0xF7FF);  // bl 0x08000100
    put16(fx.rom, 0x08000122, 0xFFEE);
    fx.m.facts["alpha"].push_back({0x08000120, true, "local_loop", "0x08000100", "loop"});
    GenResult r = fx.run();
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(
        r.errors[0],
        "facts of alpha: local_loop at 0x08000120: expected a B, or a BL with a far_branch fact, found a "
        "BL that is a call");

    fx.m.facts["alpha"].insert(fx.m.facts["alpha"].begin() + 2,
                               {0x08000120, true, "far_branch", "0x08000100", "long branch"});
    fx.m.ready = {{"alpha", 0x08000100, 0x08000100}};
    r = fx.run();
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    const std::string a = function_text(file(r, "alpha.c"), "gf_alpha_a");
    EXPECT_NE(a.find("    /* 08000112  08000112 T bx r3 */"), std::string::npos)
        << "runs on past two entries";
    EXPECT_NE(a.find("    g_cpu.R[14] = 0x08000125u;\n    g_cpu.R[15] = 0x08000100u;\n"
                     "    runtime_trace_event(RUNTIME_TRACE_BRANCH, 0x08000122u, 0x08000100u, 0u, 0u);\n"
                     "    runtime_tick(_cyc_08000122);\n    goto L_08000100;\n"),
              std::string::npos)
        << a;
    EXPECT_EQ(compile_errors(r), "");
}

// A guest function that runs on across the module border branches into the
// other module's fragment: with a direct_call fact the branch calls it by
// name, without one it dispatches; a fact whose branch goes elsewhere stops
// generation.
TEST(RecompilerGenerator, DirectCallByABranchIntoAnotherModule) {
    Fixture fx;
    ManifestRow beta = row(0x08000130, "gf_beta_e");
    beta.module = "beta";
    fx.m.modules.push_back("beta");
    fx.m.game.push_back(beta);
    fx.m.ready.push_back({"beta", 0x08000130, 0x08000130});
    put16(fx.rom, 0x08000120, 0xD106);  // bne 0x08000130
    put16(fx.rom, 0x08000130, 0x4770);  // bx lr

    GenResult r = fx.run();
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_NE(function_text(file(r, "alpha.c"), "gf_alpha_c").find("TARNWICK_TAIL_DISPATCH(0x08000130u);"),
              std::string::npos);

    fx.m.facts["alpha"].push_back({0x08000120, true, "direct_call", "gf_beta_e", "runs on into beta"});
    r = fx.run();
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    const std::string text = file(r, "alpha.c");
    EXPECT_NE(text.find("void gf_beta_e(void);\n"), std::string::npos);
    const std::string c = function_text(text, "gf_alpha_c");
    EXPECT_NE(c.find("    if (arm_cond_passes(0x1u)) {\n"), std::string::npos) << c;
    EXPECT_NE(c.find("        TARNWICK_TAIL_CALL(gf_beta_e);\n"), std::string::npos) << c;
    EXPECT_NE(c.find("/* fall-through to 0x08000124 */"), std::string::npos) << "not taken: runs on";
    EXPECT_EQ(compile_errors(r), "");

    put16(fx.rom, 0x08000120, 0xD107);  // bne 0x08000132
    r = fx.run();
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(
        r.errors[0],
        "facts of alpha: direct_call at 0x08000120: expected a Thumb BL or B to gf_beta_e at 0x08000130 in "
        "ROM, found one to 0x08000132");
}

// Code the game copies into RAM: its entries are read from the ROM bytes the
// copy comes from, generated at their RAM addresses, never called directly,
// and their rows carry the RAM flag with the bytes to check.
TEST(RecompilerGenerator, CodeCopiedIntoRam) {
    Fixture fx;
    fx.m.game.insert(fx.m.game.begin(), row(0x03000000, "gf_alpha_ram"));
    fx.m.code_copies = {{"alpha", 0x03000000, 4, 0x08000120}};
    fx.m.ready.push_back({"alpha", 0x03000000, 0x03000000});
    const GenResult r = fx.run();
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(r.ram_fragments, 1u);
    const std::string ram = function_text(file(r, "alpha.c"), "gf_alpha_ram");
    EXPECT_NE(ram.find("/* 03000000  03000000 T movs r1,#0x2 */"), std::string::npos) << ram;
    EXPECT_NE(ram.find("/* fall-through to 0x03000004 */"), std::string::npos) << ram;
    const std::string table = file(r, "dispatch_table.c");
    EXPECT_NE(table.find("{0x03000000u, RUNTIME_ROW_RAM_CODE | 1u, gf_alpha_ram},"), std::string::npos);
    EXPECT_NE(table.find("static const uint8_t kRamCodeBytes0[4] = {\n    0x02, 0x21, 0x00, 0x00,\n};"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("runtime_register_ram_code(kRamCodeRows, 1u);"), std::string::npos);
    EXPECT_EQ(compile_errors(r), "");

    // Without the copy the row has no bytes and runs on the bridge.
    fx.m.code_copies.clear();
    const GenResult bare = fx.run();
    EXPECT_EQ(bare.ram_fragments, 0u);
    EXPECT_EQ(file(bare, "alpha.c").find("void gf_alpha_ram(void) {"), std::string::npos);
}

// An image made in the manifest's shape without the user's ROM: the words
// the manifest takes from the ROM get plausible values (a copy's source, a
// table holding the cases its facts name, a callee that is an entry), so the
// input check passes and everything generates and compiles.
TEST(RecompilerGenerator, ShapedImageGivesRomWordsPlausibleValues) {
    Manifest m;
    m.modules = {"alpha"};
    ManifestRow ram = row(0x03000000, "gf_alpha_ram");
    ram.thumb = false;
    m.game = {ram,
              row(0x08000100, "gf_alpha_call"),
              row(0x08000104, "gf_alpha_back"),
              row(0x08000110, "gf_alpha_switch"),
              row(0x08000120, "gf_alpha_case0"),
              row(0x08000124, "gf_alpha_case1")};
    m.ready = {{"alpha", 0x03000000, 0x080001FF}};
    m.code_copies = {{"alpha", 0x03000000, 16, 0, 0x08000200}};
    m.facts["alpha"] = {{0x08000100, true, "mov_r12_pc_call", "rom_word:0x08000204", "a call through r12"},
                        {0x08000120, true, "jump_case", "rom_word:0x08000208", "case 0"},
                        {0x08000124, true, "jump_case", "rom_word:0x08000208", "case 1"}};
    place_copy_sources(&m, 0x08700000);
    EXPECT_EQ(m.code_copies[0].source, 0x08700000u);
    std::vector<uint8_t> rom(kRomSize, 0);
    put_everyday_run(rom, 0x08700000, false, 4);
    for (uint32_t pc : {0x08000104u, 0x08000120u, 0x08000124u}) put_everyday_run(rom, pc, true, 2);
    put_le16(rom, 0x08000100, 0x46FC);  // mov r12, pc
    put_le16(rom, 0x08000102, 0x4718);  // bx r3
    put_le16(rom, 0x08000110, 0x469F);  // mov pc, r3
    put_rom_words(m, rom, 0x087E0000);
    put_header(rom);

    auto word = [&](uint32_t at) {
        uint32_t v = 0;
        EXPECT_TRUE(rom_word_at(rom, at, &v)) << at;
        return v;
    };
    EXPECT_EQ(word(0x08000200), 0x08700000u) << "the copy's source";
    EXPECT_EQ(word(0x08000204), 0x08000105u) << "the callee: the return point, Thumb";
    EXPECT_EQ(word(0x08000208), 0x087E0000u) << "the table";
    EXPECT_EQ(word(0x087E0000), 0x08000121u);
    EXPECT_EQ(word(0x087E0004), 0x08000125u);
    std::vector<std::string> faults;
    EXPECT_TRUE(check_rom(m, rom, &faults)) << faults.front();
    const GenResult r = generate_game(m, rom, identify(rom), GenOptions{});
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(r.ram_fragments, 1u);
    EXPECT_EQ(compile_errors(r), "");
}

TEST(RecompilerGenerator, BiosTablesWithoutReadyRows) {
    Manifest m;
    ManifestRow r;
    r.pc = 0x18;
    r.symbol = "bios_irq_vector";
    r.module = "bios";
    m.bios = {r};
    const GenResult res = generate_bios(m, std::vector<uint8_t>(kBiosSize, 0), GenOptions{});
    ASSERT_TRUE(res.errors.empty());
    EXPECT_EQ(res.fragments, 0u);
    EXPECT_NE(file(res, "dispatch_table.c").find("const uint32_t kBiosDispatchTableLen = 0u;"),
              std::string::npos);
    EXPECT_NE(file(res, "symbol_map.c").find("{0x00000018u, \"bios_irq_vector\"},"), std::string::npos);
    EXPECT_EQ(bios_file_names(), (std::vector<std::string>{"bios.c", "dispatch_table.c", "symbol_map.c"}));
}

// A BIOS function with a resume entry: one fragment runs on past its own
// unconditional branch to the resume entry, whose row hands its pc over.
TEST(RecompilerGenerator, BiosMultiEntryFragment) {
    Manifest m;
    auto bios_row = [](uint32_t pc, BiosKind kind, const char* symbol, uint32_t owner) {
        ManifestRow r;
        r.pc = pc;
        r.kind = kind;
        r.symbol = symbol;
        r.module = "bios";
        r.owner = owner;
        return r;
    };
    m.bios = {bios_row(0x100, BiosKind::Function, "afunc_00000100", 0),
              bios_row(0x108, BiosKind::Resume, "afunc_00000100__alias_00000108", 0x100),
              bios_row(0x110, BiosKind::Function, "afunc_00000110", 0)};
    m.ready = {{"bios", 0x100, 0x108}};
    std::vector<uint8_t> bios(kBiosSize, 0);
    const uint32_t code[][2] = {{0x100, 0xE3A00001},
                                {0x104, 0xEA00003D},
                                {0x108, 0xE3A01002},
                                {0x10C, 0xE12FFF1E},
                                {0x110, 0xE12FFF1E}};
    for (const auto& c : code) {
        for (int i = 0; i < 4; ++i) bios[c[0] + i] = uint8_t(c[1] >> (8 * i));
    }
    const GenResult r = generate_bios(m, bios, GenOptions{});
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(r.fragments, 2u);
    const std::string text = file(r, "bios.c");
    const std::string owner = function_text(text, "afunc_00000100");
    EXPECT_EQ(owner.find("void afunc_00000100(void) {\n"
                         "    if (g_runtime_resume_pc) {\n"
                         "        uint32_t _resume = g_runtime_resume_pc; g_runtime_resume_pc = 0u;\n"
                         "        switch (_resume) {\n"
                         "        case 0x00000108u: goto L_00000108;\n"
                         "        default: break;\n"
                         "        }\n"
                         "    }\n"
                         "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x00000100u);\n"),
              0u)
        << owner;
    EXPECT_NE(owner.find("L_00000108:\n    /* 00000108 "), std::string::npos);
    EXPECT_NE(owner.find("TARNWICK_TAIL_DISPATCH(0x00000200u);"), std::string::npos);
    EXPECT_NE(owner.find("TARNWICK_TAIL_DISPATCH_WITH_EXCHANGE(_bxt_0000010C);"), std::string::npos);
    EXPECT_EQ(owner.find("fall-through"), std::string::npos);
    EXPECT_NE(
        text.find("void afunc_00000100__alias_00000108(void) {\n    g_runtime_resume_pc = 0x00000108u;\n"
                  "    afunc_00000100();\n}\n"),
        std::string::npos);
    EXPECT_NE(file(r, "dispatch_table.c")
                  .find("{0x00000100u, 0, afunc_00000100},\n"
                        "    {0x00000108u, 0, afunc_00000100__alias_00000108},\n};"),
              std::string::npos);
    EXPECT_EQ(compile_errors(r), "");
}

// Files are written through a temporary sibling that then replaces the file,
// and one that already holds its text is left alone. A file whose temporary
// cannot be written (here past a file size limit, as on a full disk) fails
// the call and leaves the file it was to replace as it was; the other files
// are still written.
TEST(RecompilerGenerator, WriteFilesLeavesUnchangedFilesAndReportsARefusedWrite) {
    qmtest::TempDir dir("qm_write_files");
    ASSERT_TRUE(dir.made());
    std::vector<GeneratedFile> files = {{"a.c", "int a;\n"}, {"b.c", "int b;\n"}, {"c.c", "int c;\n"}};
    size_t written = 0;
    std::string error;
    ASSERT_TRUE(write_files(dir.str(), files, &written, &error)) << error;
    EXPECT_EQ(written, 3u);
    ASSERT_TRUE(write_files(dir.str(), files, &written, &error)) << error;
    EXPECT_EQ(written, 0u);
    files[0].text = "int a = 1;\n";
    files[2].text = "int cc;\n";
    ASSERT_TRUE(write_files(dir.str(), files, &written, &error)) << error;
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(dir.read(dir.str("a.c")), "int a = 1;\n");
    EXPECT_EQ(dir.read(dir.str("c.c")), "int cc;\n");

    files[1].text = "int b = 2;\n" + std::string(200, '\n');
    files[2].text = "int c = 3;\n";
    bool wrote = true;
    ASSERT_TRUE(qmtest::with_file_size_limit(64, [&] { wrote = write_files(dir.str(), files, &written, &error); }));
    EXPECT_FALSE(wrote);
    EXPECT_NE(error.find("b.c.tmp."), std::string::npos) << error;
    EXPECT_NE(error.find(": cannot write the file: File too large"), std::string::npos) << error;
    EXPECT_EQ(dir.read(dir.str("b.c")), "int b;\n");
    EXPECT_EQ(dir.read(dir.str("c.c")), "int c = 3;\n");
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

}  // namespace
