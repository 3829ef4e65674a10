// Module engine in the project's manifest: its rows per segment and per
// function, its names, its per-site facts against its rows, and the whole
// module generated and compiled from a synthetic image in the module's shape,
// run by the module harness (module_harness.h).
#include <map>

#include "module_harness.h"

namespace {

using namespace tarnwick::recomp;
using namespace qmtest;

constexpr uint32_t kProduct = 0x03000118;  // the IWRAM 16.16 product, returning through r12

void shape_sites(const ShapedImage& img) {
    std::map<uint32_t, uint32_t> table_fill;  // jump table -> next free word
    for (const SiteFact& f : img.facts) {
        if (f.fact == "mov_r12_pc_call") {
            img.put16(f.pc, 0x46FC);      // mov r12, pc
            img.put16(f.pc + 2, 0x4718);  // bx r3
        } else if (f.fact == "bx_return") {
            const uint32_t reg = f.note.find("r1") != std::string::npos ? 1 : 0;
            img.put16(f.pc - 2, uint16_t(0xBC00 | (1u << reg)));  // pop {rN}
            img.put16(f.pc, uint16_t(0x4700 | (reg << 3)));       // bx rN
        } else if (f.fact == "bx_jump") {
            img.put32(f.pc - 4, 0xE1A0E00F);  // mov lr, pc (a veneer's ldr r4 is as good)
            img.put32(f.pc, 0xE12FFF14);      // bx r4
        } else if (f.fact == "idle_backedge") {
            // A countdown at the loop's head: subtract, branch back while not zero.
            img.put16(f.pc, 0x3801);      // sub r0, #1
            img.put16(f.pc + 2, 0xD1FD);  // bne head
            img.put16(f.pc + 4, 0x4770);
        } else if (f.fact == "jump_case") {
            uint32_t table = 0;
            parse_hex_word(f.value, &table);
            uint32_t& at = table_fill[table];
            if (at == 0) at = table;
            img.put32(at, f.pc | 1u);
            at += 4;
        }
    }
    // The two computed jumps in front of their tables (mov pc, r3), reached
    // by the fragments that hold them.
    for (uint32_t jump : {0x0800AAC4u, 0x0800AB7Eu}) {
        fill_row_up_to(img, jump);
        img.put16(jump, 0x469F);
    }
}

const ModuleData& module_data() {
    static const ModuleData s = [] {
        ModuleData s;
        s.module = "engine";
        s.total_rows = 2060;
        // The six segments of the module are consecutive address ranges;
        // the only ARM code is the block of engine segment 1.
        s.segments = {
            {"engine segment 1", {{0x08009000, 0x0800B8AC}}, 325, 56},
            {"engine segment 2", {{0x0800B8AC, 0x0800D14C}}, 406, 0},
            {"engine segment 3", {{0x0800D14C, 0x0800EBEC}}, 484, 0},
            {"engine segment 4", {{0x0800EBEC, 0x08010788}}, 328, 0},
            {"engine segment 5", {{0x08010788, 0x08012518}}, 362, 0},
            {"engine segment 6", {{0x08012518, 0x08015000}}, 155, 0},
        };
        s.row_stretches = {{0x08009000, 0x08015000}};
        // Functions whose fragments the manifest lists or counts.
        s.routines = {
            {"entry thunks", 0x08009000, 0x080092B8, 87, 0},
            {"no fragment between the thunks and the ARM block", 0x080092B8, 0x08009BB8, 0, 0},
            {"byte-stream routine", 0x08009BB8, 0x08009E7C, 2, 2},
            {"affine tile-plane renderer", 0x08009E7C, 0x0800A0F8, 3, 3},
            {"ground-plane line builder", 0x0800A0F8, 0x0800A37C, 10, 10},
            {"map-cell interleaver and bitmap-to-tile converter", 0x0800A37C, 0x0800A494, 8, 8},
            {"entity motion update", 0x0800A494, 0x0800A958, 30, 30},
            {"call-out veneers", 0x0800A958, 0x0800A970, 3, 3},
            {"packed frame image decoder", 0x0800A97C, 0x0800AA0C, 10, 0},
            {"linked-object sequence step", 0x0800AA0C, 0x0800ADAA, 36, 0},
            {"linked-object render phase", 0x0800ADAA, 0x0800B054, 39, 0},
            {"vertical stage of the mover frame update", 0x0800CE66, 0x0800CFD5, 26, 0},
            {"per-frame update of the mover records", 0x0800D340, 0x0800D654, 53, 0},
            {"object ring drawing", 0x08012B2C, 0x08012D00, 24, 0},
            {"object ring layout", 0x08012E28, 0x08012F00, 13, 0},
        };
        // Fragments listed one by one: the renderer, the line builder, the
        // ring drawing.
        s.listed_rows = {
            {0x08009E7C, 0x08009E8C, 0x08009EA8},
            {0x0800A0F8, 0x0800A13C, 0x0800A194, 0x0800A1A8, 0x0800A1B4, 0x0800A294, 0x0800A29C, 0x0800A31C,
             0x0800A344, 0x0800A370},
            {0x08012B2C, 0x08012B5C, 0x08012B72, 0x08012B80, 0x08012B8A, 0x08012B92, 0x08012BAE, 0x08012BC2,
             0x08012BCA, 0x08012BD2, 0x08012BEE, 0x08012C04, 0x08012C0C, 0x08012C14, 0x08012C30, 0x08012C44,
             0x08012C62, 0x08012C7E, 0x08012C96, 0x08012CAE, 0x08012CC0, 0x08012CDC, 0x08012CF2, 0x08012CF8},
        };
        // Every row is named by the module's rule (no hand-named entry).
        s.names = {
            {0x08009000, true, "gf_engine_indirect_bx_branch_entry_init"},
            {0x08009080, true, "gf_engine_indirect_bx_branch_entry_select"},
            {0x080092B0, true, "gf_engine_indirect_bx_branch_prologue_clamp"},
            {0x08009BB8, false, "gf_engine_indirect_bx_branch_prologue_align"},
            {0x08009E7C, false, "gf_engine_indirect_bx_branch_prologue_shift"},
            {0x0800A0F8, false, "gf_engine_indirect_bx_branch_prologue_merge"},
            {0x0800A37C, false, "gf_engine_indirect_bx_branch_prologue_flush"},
            {0x0800A418, false, "gf_engine_indirect_bx_branch_prologue_reset"},
            {0x0800A494, false, "gf_engine_indirect_bx_branch_prologue_finish"},
            {0x0800A958, false, "gf_engine_indirect_bx_branch_epilogue_resolve"},
            {0x0800A960, false, "gf_engine_indirect_bx_branch_epilogue_lookup"},
            {0x0800A968, false, "gf_engine_indirect_bx_branch_epilogue_match"},
            {0x0800A97C, true, "gf_engine_indirect_bx_branch_epilogue_find"},
            {0x0800C628, true, "gf_engine_indirect_bx_branch_stage_flush"},
            {0x0800C77C, true, "gf_engine_indirect_bx_branch_stage_cont"},
            {0x0800D130, true, "gf_engine_indirect_bx_branch_cycle_rotate"},
            {0x0800D14C, true, "gf_engine_indirect_bx_branch_cycle_blend"},
            {0x0800D304, true, "gf_engine_indirect_bx_branch_cycle_resume"},
            {0x0800DDD4, true, "gf_engine_indirect_bx_branch_slot_store"},
            {0x0800EC56, true, "gf_engine_indirect_bx_branch_queue_load"},
            {0x0801122C, true, "gf_engine_indirect_bx_branch_strip_rebuild"},
            {0x08012430, true, "gf_engine_indirect_bx_branch_unit_proceed"},
            {0x08012518, true, "gf_engine_indirect_bx_branch_unit_retire"},
        };
        s.hand_named = 0;

        // The manifest states no far branch, kept loop, data as code,
        // direct call or fragment end for the module.
        s.fact_counts = {{"mov_r12_pc_call", 89},
                         {"idle_backedge", 7},
                         {"jump_case", 16},
                         {"bx_jump", 13},
                         {"bx_return", 9}};
        s.facts_on_rows = {"idle_backedge"};  // named by the loop's head
        s.fact_check = [](const SiteFact& f, const FactContext&) {
            uint32_t v = 0;
            if (f.fact == "mov_r12_pc_call") {
                EXPECT_EQ(f.value, hex(kProduct));
            } else if (f.fact == "jump_case") {
                ASSERT_TRUE(parse_hex_word(f.value, &v));
                EXPECT_TRUE(v == 0x0800AAC8 || v == 0x0800AB80) << f.value;
            }
        };
        // Every return point the manifest names has its call site.
        s.facts_check = [](const std::vector<SiteFact>& facts) {
            std::set<uint32_t> returns;
            for (const SiteFact& f : facts) {
                if (f.fact == "mov_r12_pc_call") returns.insert(f.pc + 4);
            }
            for (uint32_t pc : {0x0800B408u, 0x0800B494u, 0x0800C77Cu, 0x0800C788u, 0x0800D1C8u, 0x0800D278u,
                                0x0800D3D8u, 0x0800D50Cu, 0x0800DC00u, 0x0800DC6Cu, 0x0800DDD4u, 0x0800DFACu,
                                0x0800E174u, 0x0800F1BCu, 0x0800F670u, 0x0800FCA0u, 0x080100B0u, 0x080102D8u,
                                0x0801122Cu, 0x08011264u, 0x08012430u, 0x080124D4u}) {
                EXPECT_EQ(returns.count(pc), 1u) << hex(pc);
            }
        };
        s.ready_rows = 2060;
        // Nothing of the module runs from RAM: the routines it copies there
        // get their blocks from a pool at run time and run on the miss path.
        s.code_copies = 0;

        s.shape_sites = shape_sites;
        // The computed jumps go through the dispatcher, never into the tables.
        s.text = {
            {TextExpect::Site, 0x0800AAC4, true, nullptr, {"TARNWICK_TAIL_DISPATCH"}},
            {TextExpect::Function, 0x0800AAC4, true, nullptr, {}, {"/* 0800AAC8"}},
        };
        s.misfits = {
            {"a case missing from its table",
             [](std::vector<uint8_t>& rom) {
                 for (uint32_t k = 0; k < 7; ++k) put32(rom, 0x0800AAC8 + 4 * k, 0x0800AB81);
             },
             -1,
             "",
             {"facts of engine: jump_case at ", "expected the table at 0x0800AAC8 to hold the case"}},
        };
        return s;
    }();
    return s;
}

}  // namespace

QM_MODULE_TESTS(Engine, module_data())
