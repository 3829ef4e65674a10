// Module boot in the project's manifest: its rows per segment and per
// routine, its per-site facts against its rows, and the whole module
// generated and compiled from a synthetic image in the module's shape, run by
// the module harness (module_harness.h).
#include "module_harness.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

constexpr uint32_t kProduct = 0x03000118;     // the IWRAM 16.16 product, returning through r12

// The fact sites in the form the game's code has there.
void shape_sites(const ShapedImage& img) {
    for (const SiteFact& f : img.facts) {
        if (f.fact == "mov_r12_pc_call") {
            img.put16(f.pc, 0x46FC);      // mov r12, pc
            img.put16(f.pc + 2, 0x4730);  // bx r6
        } else if (f.fact == "bx_return") {
            if (f.thumb) {
                img.put16(f.pc, 0x4700);  // bx r0, after a pop
                if (!img.is_row(f.pc, true)) img.put16(f.pc - 2, 0xBC01);
            } else {
                img.put32(f.pc, 0xE12FFF1C);  // bx r12
            }
        } else if (f.fact == "bx_jump") {
            if (f.thumb) {
                img.put16(f.pc, 0x4718);  // bx r3
            } else {
                img.put32(f.pc, 0xE12FFF1C);  // bx r12
            }
        } else if (f.fact == "idle_backedge") {
            if (img.is_row(f.pc, f.thumb)) {
                // A poll at the loop's head: load, test, branch back.
                if (f.thumb) {
                    img.put16(f.pc, 0x6808);
                    img.put16(f.pc + 2, 0x2800);
                    img.put16(f.pc + 4, 0xD1FC);
                    img.put16(f.pc + 6, 0x4770);
                } else {
                    img.put32(f.pc, 0xE5910000);
                    img.put32(f.pc + 4, 0xE3500000);
                    img.put32(f.pc + 8, 0x1AFFFFFC);
                    img.put32(f.pc + 12, 0xE12FFF1E);
                }
            } else {
                // The loop's own branch, back to the start of its row.
                uint32_t head = 0;
                for (const ManifestRow* r : img.rows) {
                    if (r->pc < f.pc && r->thumb == f.thumb) head = r->pc;
                }
                for (uint32_t pc = head; pc < f.pc; pc += 2) img.put16(pc, kFillThumb[0]);
                img.put16(f.pc, thumb_b(f.pc, head));
            }
        }
    }
    // The Thumb bytes that the packed-arithmetic block runs as ARM: three
    // words that are conditional ALU steps in ARM and shifts in Thumb, then
    // the Thumb routine's bx lr.
    for (uint32_t pc = 0x080006FC; pc < 0x08000708; pc += 4) img.put32(pc, 0x10800001);
    img.put16(0x08000708, 0x4770);
    // The call-via-register veneers: slot n holds bx on register n.
    for (uint32_t n = 0; n < 15; ++n) img.put16(0x080072E4 + 4 * n, uint16_t(0x4700 | (n << 3)));
}

const ModuleData& module_data() {
    static const ModuleData s = [] {
        ModuleData s;
        s.module = "boot";
        s.total_rows = 1234;
        // The three segments of the module by their address ranges. The
        // library stretch from 0x080040E8 (frame callback table, word copy)
        // belongs to the second, whose routines it holds; the second also
        // holds the code that the game copies into IWRAM, all of it ARM.
        s.segments = {
            {"boot segment 1", {{0x08000000, 0x080040E8}}, 487, 120},
            {"boot segment 2", {{0x080040E8, 0x080056CC}, {0x03000000, 0x03008000}}, 371, 62},
            {"boot segment 2 in IWRAM", {{0x03000000, 0x03008000}}, 62, 62},
            {"boot segment 3", {{0x080056CC, 0x08007320}}, 376, 0},
        };
        // Only the two native IWRAM stretches hold rows.
        s.row_stretches = {{0x08000000, 0x08007320}, {0x03000000, 0x03000658}, {0x03001388, 0x03001400}};
        // Routines whose rows the manifest counts or lists.
        s.routines = {
            {"header branch and start-up", 0x08000000, 0x080000C0, 1, 1},
            {"entry thunks", 0x080000C0, 0x080003C0, 96, 0},
            {"start-up and main routine's return point", 0x080003C0, 0x08000404, 2, 2},
            {"packed-arithmetic block, first three blocks", 0x08000404, 0x080006FC, 3, 3},
            {"byte-stream LZ decompressor", 0x08001B70, 0x08001DC8, 8, 8},
            {"sprite attribute builder", 0x08001DC8, 0x08001EA8, 8, 8},
            {"byte-lane intensity routines", 0x08001EA8, 0x08002298, 32, 32},
            {"halfword LZ decompressor", 0x08002298, 0x080022EC, 7, 7},
            {"long-branch veneers", 0x080022EC, 0x0800230C, 4, 0},
            {"sine and cosine", 0x0800230C, 0x08002344, 6, 0},
            {"interrupt system set-up", 0x0800300C, 0x0800304C, 1, 0},
            {"frame wait", 0x080030F8, 0x0800352C, 52, 0},
            {"deferred-copy queue appenders", 0x0800383C, 0x0800397C, 10, 0},
            {"polar step", 0x0800447C, 0x080044D0, 5, 0},
            {"arctangent", 0x080044D0, 0x080045A0, 14, 0},
            {"three-angle rotation, zero translation", 0x08004AB0, 0x08004BBC, 24, 0},
            {"three-angle rotation with translation", 0x08004D2C, 0x08004E4C, 24, 0},
            {"placement transform builder", 0x08004E54, 0x08004FD0, 33, 0},
            {"look-at builder and wrappers", 0x08004FE4, 0x08005200, 31, 0},
            {"projection and parameters", 0x08005208, 0x080052DC, 15, 0},
            {"IWRAM interrupt dispatcher", 0x03000000, 0x030000E0, 3, 3},
            {"IWRAM multiply, divide and square root", 0x03000118, 0x03000164, 3, 3},
            {"IWRAM division family and core", 0x03000380, 0x030005C0, 13, 13},
            {"save open", 0x080056CC, 0x08005800, 19, 0},
            {"save record write", 0x08005920, 0x08005A50, 19, 0},
            {"free-sector chooser", 0x08005810, 0x08005868, 8, 0},
            {"call-via-register veneers", 0x080072E4, 0x08007320, 15, 0},
        };
        s.names = {
            {0x08000000, false, "gf_boot_rom_header_branch_vector"},
            {0x080003C0, false, "gf_boot_cart_reset_entry"},
            {0x080003F0, false, "gf_boot_indirect_bx_branch_prologue_advance"},
            {0x080006FC, false, "gf_boot_indirect_bx_branch_prologue_store"},
            {0x080006FC, true, "gf_boot_indirect_bx_branch_prologue_commit"},
            {0x08001B70, false, "gf_boot_agb_main_loop"},
            {0x08003650, true, "gf_boot_vblank_master_irq_handler"},
            {0x0800329E, true, "gf_boot_bios_swi_call_entry_init"},
            {0x08002322, true, "gf_boot_indirect_bx_branch_epilogue_rebuild"},
            {0x080072F0, true, "gf_boot_indirect_bx_branch_buffer_mirror"},
            {0x0800731C, true, "gf_boot_indirect_bx_branch_table_load"},
            {0x03000000, false, "gf_iwram_irq_master_dispatch"},
            {0x030000B8, false, "gf_iwram_irq_master_return"},
            {0x03000118, false, "gf_iwram_call_via_register"},
            {0x03001388, false, "gf_iwram_fast_block_copy_words"},
        };
        s.hand_named = 76;

        s.fact_counts = {{"mov_r12_pc_call", 74},
                         {"bx_return", 25},
                         {"bx_jump", 23},
                         {"idle_backedge", 16},
                         {"data_as_code", 1}};
        s.fact_check = [](const SiteFact& f, const FactContext&) {
            if (f.fact == "mov_r12_pc_call") {
                EXPECT_EQ(f.value, hex(kProduct));
                EXPECT_EQ(f.pc % 4, 0u) << "the pair lies on a word boundary";
            }
        };
        s.ready_rows = 1234;
        // The two IWRAM stretches the interrupt set-up copies, each from the
        // source its literal pool holds: the 62 IWRAM rows are translated.
        s.code_copies = 2;
        s.shape_sites = shape_sites;

        const std::string kExchange = "TARNWICK_TAIL_DISPATCH_WITH_EXCHANGE";
        const std::string kAsksReturn = "runtime_call_should_return";
        // A product call of the polar step: the BX is a jump and ends the
        // fragment; the return point is a fragment of its own.
        s.text = {
            {TextExpect::Site,
             0x0800449E,
             true,
             "gf_boot_indirect_bx_branch_stage_select",
             {kExchange},
             {kAsksReturn}},
            {TextExpect::Function, 0, true, "gf_boot_indirect_bx_branch_stage_select", {}, {"/* 080044A0"}},
        };
        // The veneers, the start-up's jump into the main routine and the
        // multiply's return through r12 are jumps; epilogues return.
        const struct {
            uint32_t pc;
            bool thumb;
            bool returns;
        } kSites[] = {{0x080072F0, true, false},  {0x08007318, true, false},  {0x080022F6, true, false},
                      {0x080003EC, false, false}, {0x03000128, false, false}, {0x030000B4, false, false},
                      {0x0800070A, true, false},  {0x0800304A, true, true},   {0x080037F4, true, true},
                      {0x030003EC, false, true},  {0x08001FB4, false, true},  {0x0800731C, true, true}};
        for (const auto& j : kSites) {
            TextExpect e{TextExpect::Site, j.pc, j.thumb, nullptr, {kExchange}, {}};
            (j.returns ? e.has : e.lacks).push_back(kAsksReturn);
            s.text.push_back(e);
        }
        // Idle loops: named by their head, or by the branch (checksum loop).
        for (const char* symbol :
             {"gf_boot_indirect_bx_branch_step_start", "gf_iwram_fast_ram_work_entry_open"})
            s.text.push_back({TextExpect::Function, 0, true, symbol, {"runtime_idle_backedge("}});
        s.text.push_back({TextExpect::File, 0, true, nullptr, {"runtime_idle_backedge(0x08005AF0u)"}});
        // The Thumb bytes read as ARM end at 0x08000708 and dispatch it; the
        // Thumb routine at the same pc is not cut there: its early return at
        // 0x08000708 stays in its fragment.
        s.text.push_back({TextExpect::Function,
                          0,
                          false,
                          "gf_boot_indirect_bx_branch_prologue_store",
                          {"runtime_dispatch(0x08000708u)"},
                          {"/* 08000708"}});
        s.text.push_back({TextExpect::Site,
                          0x08000708,
                          true,
                          "gf_boot_indirect_bx_branch_prologue_commit",
                          {kAsksReturn}});

        s.misfits = {
            {"a product call whose MOV r12, pc is gone",
             [](std::vector<uint8_t>& rom) { put16(rom, 0x0800449C, 0x46C0); }, 1,
             "facts of boot: mov_r12_pc_call at 0x0800449C (Thumb): expected MOV r12, pc then BX, found 0800449c T "
             "mov r8,r8; found 0800449e T bx r6"},
            {"the IWRAM block's source word pointing into work RAM",
             [](std::vector<uint8_t>& rom) { put32(rom, 0x08003058, 0x02000000); }, -1,
             "facts of boot: code copy to 0x03000000 (1624 bytes): expected the ROM word at 0x08003058 to hold "
             "a source inside the ROM with the base's word alignment, found 0x02000000"},
            {"the block copy's source running past the end of the image",
             [](std::vector<uint8_t>& rom) { put32(rom, 0x08003064, 0x087FFFF0); }, -1,
             "facts of boot: code copy to 0x03001388 (120 bytes): expected the ROM word at 0x08003064 to hold "
             "a source whose 120 bytes lie inside the image, found 0x087FFFF0 (the image ends at 0x08800000)"},
        };
        return s;
    }();
    return s;
}

bool asks_return(const std::string& site) {
    return site.find("runtime_call_should_return") != std::string::npos;
}

}  // namespace

QM_MODULE_TESTS(Boot, module_data())

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

// The interrupt set-up's two transfers copy the native IWRAM stretches, each
// from the source word of its literal pool; every IWRAM row lies in one.
TEST(ModuleBootFacts, IwramStretchesAreCopiedFromTheirSourceWords) {
    std::vector<CodeCopy> copies;
    for (const CodeCopy& c : manifest().code_copies) {
        if (c.module == "boot") copies.push_back(c);
    }
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].base, 0x03000000u);
    EXPECT_EQ(copies[0].size, 0x658u);
    EXPECT_EQ(copies[0].source_word, 0x08003058u);
    EXPECT_EQ(copies[1].base, 0x03001388u);
    EXPECT_EQ(copies[1].size, 0x78u);
    EXPECT_EQ(copies[1].source_word, 0x08003064u);
    for (const ManifestRow* r : module_rows(manifest(), "boot")) {
        if (r->pc < 0x04000000) {
            EXPECT_NE(code_copy_of(manifest(), r->pc, 4), nullptr) << hex(r->pc);
        }
    }
}

// The two site rules the module relies on beyond its facts: a BX of the
// register that the instruction before it popped returns like BX LR, and an
// idle fact may name the loop's head rather than its branch.
TEST(ModuleBootGenerator, EpilogueReturnsAndIdleLoopHeads) {
    Manifest m;
    m.modules = {"alpha"};
    auto row = [](uint32_t pc, const char* symbol) {
        ManifestRow r;
        r.pc = pc;
        r.thumb = true;
        r.symbol = symbol;
        r.module = "alpha";
        return r;
    };
    // A 0x08000100: pop {r1}; bx r1           (an epilogue)
    // B 0x08000110: ldr r1, [r0]; bx r1       (a jump through a register)
    // C 0x08000120: pop {r2}; bx r1           (the popped register is another)
    // D 0x08000130: ldr r0, [r1]; cmp r0, #0; bne D; bx lr   (idle, named by its head)
    // E 0x08000140: pop {r1}; bx r1, with a bx_jump fact
    m.game = {row(0x08000100, "gf_alpha_a"), row(0x08000110, "gf_alpha_b"), row(0x08000120, "gf_alpha_c"),
              row(0x08000130, "gf_alpha_d"), row(0x08000140, "gf_alpha_e")};
    m.ready = {{"alpha", 0x08000100, 0x08000140}};
    m.facts["alpha"] = {{0x08000130, true, "idle_backedge", "", "polls a flag"},
                        {0x08000142, true, "bx_jump", "", "a jump after all"}};
    std::vector<uint8_t> rom(kRomSize, 0);
    const uint16_t code[][2] = {{0x0100, 0xBC02}, {0x0102, 0x4708}, {0x0110, 0x6801}, {0x0112, 0x4708},
                                {0x0120, 0xBC04}, {0x0122, 0x4708}, {0x0130, 0x6808}, {0x0132, 0x2800},
                                {0x0134, 0xD1FC}, {0x0136, 0x4770}, {0x0140, 0xBC02}, {0x0142, 0x4708}};
    for (const auto& c : code) put16(rom, kRomBase + c[0], c[1]);
    const GenResult r = generate_game(m, rom, identify(rom), GenOptions{});
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    const std::string text = file_of(r, "alpha.c");
    EXPECT_TRUE(asks_return(site_text(function_text(text, "gf_alpha_a"), 0x08000102)));
    EXPECT_FALSE(asks_return(site_text(function_text(text, "gf_alpha_b"), 0x08000112)));
    EXPECT_FALSE(asks_return(site_text(function_text(text, "gf_alpha_c"), 0x08000122)));
    EXPECT_FALSE(asks_return(site_text(function_text(text, "gf_alpha_e"), 0x08000142)));
    const std::string loop = site_text(function_text(text, "gf_alpha_d"), 0x08000134);
    EXPECT_NE(loop.find("runtime_idle_backedge(0x08000130u);"), std::string::npos) << loop;
    EXPECT_NE(loop.find("goto L_08000130;"), std::string::npos) << loop;
}

}  // namespace
