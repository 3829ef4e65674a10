/*
 * Checks one translated module in two ways: its rows and facts are compared with the counts, names
 * and addresses stated in its ModuleData, and the generator is run over a synthetic ROM built to
 * fit those rows. The first group reads the project's full manifest through rows_of(). The second
 * shares the result of generated_module(), which narrows the manifest, writes the image, runs the
 * generator and caches everything by module name. The image is written in layers, so a later
 * writer overrides an earlier one, and the module's shape_sites works through ShapedImage, which
 * maps RAM addresses to their ROM source. The small encoders and text helpers serve the modules'
 * own data.
 */
#include "module_harness.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace qmtest {

using namespace tarnwick::recomp;

namespace {

// Marks a fact value that names a ROM address holding the real value, rather than the value
// itself.
constexpr const char* kRomWordPrefix = "rom_word:";

struct Counts {
    size_t rows = 0, arm = 0;
};

// Counts row and stretch pairs, not distinct rows: a row inside two overlapping stretches counts
// twice. The end is exclusive, so a row at 0x08001000 is outside [0x08000000, 0x08001000).
Counts count(const std::vector<const ManifestRow*>& rows,
             const std::vector<std::pair<uint32_t, uint32_t>>& stretches) {
    Counts c;
    for (const ManifestRow* r : rows) {
        for (const auto& s : stretches) {
            if (r->pc < s.first || r->pc >= s.second) continue;
            ++c.rows;
            if (!r->thumb) ++c.arm;
        }
    }
    return c;
}

// Reads the project's manifest; the image tests take their rows from GeneratedModule::m instead,
// whose code copies may differ.
std::vector<const ManifestRow*> rows_of(const ModuleData& module_data) {
    return module_rows(manifest(), module_data.module);
}

// Tells a call that comes back from a plain jump: both dispatch with exchange, and only the return
// form mentions this runtime call.
bool asks_return(const std::string& site) {
    return site.find("runtime_call_should_return") != std::string::npos;
}

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string insn_comment(uint32_t pc) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "/* %08X", pc);
    return buf;
}

// Where the shaped image keeps code copied into RAM whose source is a ROM
// word, and the jump tables given as ROM words.
constexpr uint32_t kCopyArea = 0x08700000;
constexpr uint32_t kRomWordTables = 0x087E0000;

// Builds the ROM in layers whose order matters: everyday code first, then thunk tables and ROM
// words, then the module's own sites, and the header last. shape_sites comes after put_rom_words
// because ShapedImage::address() reads those words back from the image.
std::vector<uint8_t> shaped_image(const ModuleData& module_data, const Manifest& m) {
    std::vector<uint8_t> b(kRomSize, 0);
    const std::vector<const ManifestRow*> rows = module_rows(m, module_data.module);
    // A module without facts still needs a vector that outlives the expression below, since
    // ShapedImage keeps a reference to it.
    static const std::vector<SiteFact> kNone;
    auto fit = m.facts.find(module_data.module);
    const std::vector<SiteFact>& facts = fit != m.facts.end() ? fit->second : kNone;
    const ShapedImage img{m, rows, facts, b};
    // Up to eight everyday instructions at every row, ending in bx lr; a
    // row that holds fact sites runs on to one instruction past the last.
    for (size_t i = 0; i < rows.size(); ++i) {
        const ManifestRow& r = *rows[i];
        // The row's space ends at the next higher pc; the last row may run to the end of ROM. Rows
        // at the same pc are passed over, and the first higher one is the nearest only because the
        // rows are in pc order.
        uint32_t next = kRomBase + uint32_t(kRomSize);
        for (size_t j = i + 1; j < rows.size(); ++j) {
            if (rows[j]->pc > r.pc) {
                next = rows[j]->pc;
                break;
            }
        }
        // Code in a copied block must not run past the block, or it would overwrite whatever lies
        // behind its source in ROM.
        if (const CodeCopy* c = code_copy_of(m, r.pc, 2)) next = std::min(next, c->base + c->size);
        const uint32_t at = img.at(r.pc);
        if (at < kRomBase || at >= kRomBase + kRomSize) continue;  // RAM code nothing copies
        const uint32_t w = r.thumb ? 2 : 4;
        // Address of the eighth instruction, so a row without facts gets at most eight. Each fact
        // in the row pushes it to two instructions past the site, leaving room for one instruction
        // and then the return.
        uint32_t reach = r.pc + 7 * w;
        for (const SiteFact& f : facts) {
            if (f.thumb == r.thumb && f.pc >= r.pc && f.pc < next) reach = std::max(reach, f.pc + 2 * w);
        }
        // Example for a Thumb row at 0x08001000 with the next row at 0x08001040 and a fact at
        // 0x08001020: reach is 0x08001024, which gives 0x24 / 2 + 1 = 19 instructions, within the
        // 32 that fit. With the next row at 0x0800100A and no fact, only 5 fit.
        put_everyday_run(b, at, r.thumb, std::min<uint32_t>((next - r.pc) / w, (reach - r.pc) / w + 1));
    }
    put_thunk_tables(m, b, module_data.thunk_target);
    put_rom_words(m, b, kRomWordTables);
    if (module_data.shape_sites) module_data.shape_sites(img);
    put_header(b);
    return b;
}

}  // namespace

// ARM counts a branch from the instruction's address plus 8, in words. With cond 0xE, from
// 0x08000000 to 0x08000100 the offset is 0xF8, stored as 0x3E, giving 0xEA00003E. The signed shift
// keeps backward offsets negative until the mask cuts them to 24 bits.
uint32_t arm_branch(uint32_t cond, uint32_t from, uint32_t to) {
    return (cond << 28) | 0x0A000000u | ((uint32_t(int32_t(to - (from + 8)) >> 2)) & 0xFFFFFFu);
}

// Thumb counts from the address plus 4, in halfwords. A branch to itself has offset -4, stored as
// 0x7FE, giving 0xE7FE. The 11-bit field covers offsets of -2048 to +2046 bytes; the mask cuts a
// farther target without notice.
uint16_t thumb_b(uint32_t from, uint32_t to) {
    return uint16_t(0xE000u | ((uint32_t(int32_t(to - (from + 4)) >> 1)) & 0x7FFu));
}

// The conditional form has only 8 offset bits, -256 to +254 bytes. From 0x08000110 back to
// 0x08000100 the offset is -20, stored as 0xF6, giving 0xD1F6. Loops built with it must stay that
// short.
uint16_t thumb_bne(uint32_t from, uint32_t to) {
    return uint16_t(0xD100u | ((uint32_t(int32_t(to - (from + 4)) >> 1)) & 0xFFu));
}

// The first halfword carries offset bits 12 to 22 and the second bits 1 to 11. From 0x08000000 to
// 0x08001234 the offset is 0x1230, giving 0xF001 and 0xF918. Unsigned wraparound makes backward
// targets work too.
void put_bl(const ShapedImage& img, uint32_t pc, uint32_t target) {
    const uint32_t off = target - (pc + 4);
    img.put16(pc, uint16_t(0xF000u | ((off >> 12) & 0x7FFu)));
    img.put16(pc + 2, uint16_t(0xF800u | ((off >> 1) & 0x7FFu)));
}

// The pattern depends on the distance from the start, not on the address, and repeats every six
// halfwords. Nothing is written at `to` itself.
void put_fill(const ShapedImage& img, uint32_t from, uint32_t to) {
    for (uint32_t pc = from; pc < to; pc += 2) img.put16(pc, kFillThumb[((pc - from) / 2) % 6]);
}

void put_loop(const ShapedImage& img, uint32_t head, uint32_t branch) {
    put_fill(img, head, branch);
    img.put16(branch, thumb_bne(branch, head));
    // When the loop condition fails, execution falls through to the next halfword. A bx lr ends
    // the fragment there, but a row that starts at that spot must keep its own first instruction.
    if (!img.is_row(branch + 2, true)) img.put16(branch + 2, 0x4770);
}

void put_row_loop(const ShapedImage& img, const SiteFact& f) {
    // The fact must lie on or inside a row, since the owner is used without a null check. The row
    // must also start close enough for the BNE's 8-bit offset.
    const uint32_t head = owner_of(img.rows, f.pc, f.thumb)->pc;
    for (uint32_t pc = head; pc < f.pc; pc += 2) img.put16(pc, kFillThumb[0]);
    img.put16(f.pc, thumb_bne(f.pc, head));
}

void fill_row_up_to(const ShapedImage& img, uint32_t site) {
    // Looks up the halfword before the site because the site may itself start a row, and then its
    // owner would be the wrong one to fill.
    const uint32_t head = owner_of(img.rows, site - 2, true)->pc;
    for (uint32_t pc = head; pc < site; pc += 2) img.put16(pc, kFillThumb[0]);
}

void add_dispatch_text(std::vector<TextExpect>& text, uint32_t jump) {
    text.push_back({TextExpect::Site, jump, true, nullptr, {"TARNWICK_TAIL_DISPATCH("}});
    text.push_back({TextExpect::Function, jump, true, nullptr, {}, {"/* " + hex(jump + 2).substr(2)}});
}

void add_plain_loop_text(std::vector<TextExpect>& text, uint32_t head, uint32_t branch) {
    char go[32];
    std::snprintf(go, sizeof go, "goto L_%08X;", head);
    // The trace call names the branch and then the head. The idle marker is excluded because this
    // loop is ordinary work, not a wait.
    text.push_back(
        {TextExpect::Site,
         branch,
         true,
         nullptr,
         {"runtime_trace_event(RUNTIME_TRACE_BRANCH, " + hex(branch) + "u, " + hex(head) + "u, 0u, 0u);", go},
         {"runtime_idle_backedge"}});
}

std::map<std::string, size_t> jump_cases_per_table(const std::vector<SiteFact>& facts) {
    std::map<std::string, size_t> cases;
    // Adding the comparison counts 1 for a jump_case and 0 otherwise, but still creates an entry.
    // Values of other fact kinds therefore appear with a count of 0, so the map's size is not the
    // number of tables.
    for (const SiteFact& f : facts) cases[f.value] += f.fact == "jump_case";
    return cases;
}

// A copied address keeps its offset in the block: with base 0x03000000 and source 0x08700000, pc
// 0x03000010 is held at 0x08700010. An address outside the copies is returned unchanged.
uint32_t ShapedImage::at(uint32_t pc) const {
    const CodeCopy* c = code_copy_of(m, pc, 2);
    return c != nullptr ? c->source + (pc - c->base) : pc;
}

void ShapedImage::put16(uint32_t pc, uint16_t v) const {
    // The qualifier is needed because the member of the same name hides the free function.
    qmtest::put16(bytes, at(pc), v);
}

void ShapedImage::put32(uint32_t pc, uint32_t v) const {
    // Only the first address is mapped, so the four bytes must lie in one copied block or wholly
    // outside.
    qmtest::put32(bytes, at(pc), v);
}

// Reads in little-endian order: bytes 01 00 70 08 give 0x08700001. The mapped address must lie in
// ROM with three more bytes behind it, because the index is not checked.
uint32_t ShapedImage::word(uint32_t pc) const {
    const uint32_t a = at(pc) - kRomBase;
    return uint32_t(bytes[a]) | (uint32_t(bytes[a + 1]) << 8) | (uint32_t(bytes[a + 2]) << 16) |
           (uint32_t(bytes[a + 3]) << 24);
}

uint32_t ShapedImage::address(const std::string& value) const {
    uint32_t v = 0;
    if (value.rfind(kRomWordPrefix, 0) == 0) {
        // A bad value is reported with EXPECT because ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(parse_hex_word(value.substr(std::strlen(kRomWordPrefix)), &v)) << value;
        return word(v);
    }
    EXPECT_TRUE(parse_hex_word(value, &v)) << value;
    return v;
}

// The instruction set is part of a row's identity: an ARM row at this pc does not answer for a
// Thumb one.
bool ShapedImage::is_row(uint32_t pc, bool thumb) const {
    return row_at(rows, pc, thumb) != nullptr;
}

const GeneratedModule& generated_module(const ModuleData& module_data) {
    // Entries are keyed by module name alone, so a second ModuleData with the same name gets the
    // first one's image. The references handed out stay valid because std::map does not move its
    // elements when it grows.
    static std::map<std::string, GeneratedModule> cache;
    auto it = cache.find(module_data.module);
    if (it != cache.end()) return it->second;
    GeneratedModule& g = cache[module_data.module];
    g.m = module_only(manifest(), module_data.module);
    if (g.m.code_copies.empty()) g.m.code_copies = module_data.image_copies;
    // Must come before the image is written, since ShapedImage::at() uses each copy's source to
    // decide where RAM code goes.
    place_copy_sources(&g.m, kCopyArea);
    g.rom = shaped_image(module_data, g.m);
    std::vector<std::string> faults;
    g.rom_ok = check_rom(g.m, g.rom, &faults);
    // Reported once, in the test that first builds the module. Generation still goes on, and later
    // tests look at rom_ok or the stored errors.
    for (const auto& f : faults) ADD_FAILURE() << f;
    g.result = generate_game(g.m, g.rom, identify(g.rom), GenOptions{});
    g.text = file_of(g.result, module_data.module + ".c");
    g.table = file_of(g.result, "dispatch_table.c");
    return g;
}

void expect_segments(const ModuleData& module_data) {
    const std::vector<const ManifestRow*> rows = rows_of(module_data);
    EXPECT_EQ(rows.size(), module_data.total_rows);
    for (const RowCount& s : module_data.segments) {
        SCOPED_TRACE(s.name);
        const Counts c = count(rows, s.stretches);
        EXPECT_EQ(c.rows, s.rows);
        if (s.arm >= 0) {
            EXPECT_EQ(c.arm, size_t(s.arm));
        }
    }
    if (!module_data.row_stretches.empty()) {
        for (const ManifestRow* r : rows) {
            // Exactly one, so a row that two stretches both cover fails here as well.
            EXPECT_EQ(count({r}, module_data.row_stretches).rows, 1u)
                << hex(r->pc) << " outside the module's stretches";
        }
    }
    for (const auto& [index, pc] : module_data.row_positions) {
        // With 100 rows, -1 becomes 99 and -100 becomes 0. The range check below stops the
        // function before a bad index is used.
        const int64_t i = index < 0 ? int64_t(rows.size()) + index : index;
        ASSERT_TRUE(i >= 0 && size_t(i) < rows.size()) << index;
        EXPECT_EQ(rows[size_t(i)]->pc, pc) << "row " << index;
    }
}

void expect_routines(const ModuleData& module_data) {
    const std::vector<const ManifestRow*> rows = rows_of(module_data);
    for (const RoutineRows& rt : module_data.routines) {
        SCOPED_TRACE(rt.name);
        const Counts c = count(rows, {{rt.first, rt.end}});
        EXPECT_EQ(c.rows, rt.rows);
        EXPECT_EQ(c.arm, rt.arm);
    }
    for (const auto& list : module_data.listed_rows) {
        std::vector<uint32_t> got;
        for (const ManifestRow* r : rows) {
            // Takes every row between the first and last listed address, so an unlisted row in
            // between fails the comparison too. Each list must be non-empty and in ascending
            // order.
            if (r->pc >= list.front() && r->pc <= list.back()) got.push_back(r->pc);
        }
        EXPECT_EQ(got, list) << hex(list.front());
    }
}

void expect_names(const ModuleData& module_data) {
    const std::vector<const ManifestRow*> rows = rows_of(module_data);
    std::map<std::pair<uint32_t, bool>, std::string> by_pc;
    // The instruction set belongs to the key, so ARM and Thumb rows at one address keep separate
    // names. A stated name without a row finds an empty string and fails the comparison below.
    for (const ManifestRow* r : rows) by_pc[{r->pc, r->thumb}] = r->symbol;
    for (const StatedName& n : module_data.names)
        EXPECT_EQ(by_pc[std::make_pair(n.pc, n.thumb)], n.symbol) << hex(n.pc);
    // Every other row follows the rule: group word and verb from its number
    // among the module's rule-named rows in pc order.
    const std::string prefix = "gf_" + module_data.module + "_indirect_bx_branch_";
    size_t hand = 0;
    uint32_t ordinal = 0;
    for (const ManifestRow* r : rows) {
        // A hand-named row does not use up a number: for rule-named, hand-named, rule-named, the
        // ordinals are 0 and 1.
        if (r->symbol.rfind(prefix, 0) != 0) {
            ++hand;
            continue;
        }
        EXPECT_EQ(r->symbol, rule_symbol(module_data.module, ordinal)) << hex(r->pc);
        ++ordinal;
    }
    EXPECT_EQ(hand, module_data.hand_named);
}

// Each fact lies on a row of the module or inside one (before the next
// row), its row is ready, and its value has the form its kind takes.
void expect_fact_sites(const ModuleData& module_data) {
    const Manifest& m = manifest();
    auto it = m.facts.find(module_data.module);
    ASSERT_NE(it, m.facts.end());
    const std::vector<const ManifestRow*> rows = rows_of(module_data);
    std::map<std::string, const FactKindInfo*> info;
    for (const FactKindInfo& k : fact_kinds()) info[k.name] = &k;
    std::map<std::string, size_t> kinds;
    for (const SiteFact& f : it->second) {
        SCOPED_TRACE(f.fact + " at " + hex(f.pc));
        ++kinds[f.fact];
        EXPECT_FALSE(f.note.empty());
        EXPECT_EQ(f.note.find("Part"), std::string::npos);
        const uint32_t width = f.thumb ? 2 : 4;
        const ManifestRow* owner = owner_of(rows, f.pc, f.thumb);
        ASSERT_NE(owner, nullptr);
        for (const ManifestRow* r : rows) {
            if (r->pc > owner->pc) {
                // A mov_r12_pc_call covers two instructions, the mov and the bx behind it, and
                // both must come before the next row.
                EXPECT_LT(f.pc + (f.fact == "mov_r12_pc_call" ? width : 0u), r->pc) << "inside its row";
                break;
            }
        }
        EXPECT_TRUE(row_is_ready(m, *owner));
        if (module_data.facts_on_rows.count(f.fact) || f.fact == "jump_case") {
            EXPECT_NE(row_at(rows, f.pc, f.thumb), nullptr) << "the site is an entry";
        }
        ASSERT_TRUE(info.count(f.fact));
        const std::string operand = info[f.fact]->value;
        uint32_t v = 0;
        // Here the parsed number is only where the value is stored, so the checks on the value
        // itself are skipped below.
        const bool rom_word = f.value.rfind(kRomWordPrefix, 0) == 0;
        if (operand.empty()) {
            EXPECT_EQ(f.value, "");
        } else if (rom_word) {
            // Known only from the user's ROM: the recompiler checks it there.
            EXPECT_TRUE(parse_hex_word(f.value.substr(std::strlen(kRomWordPrefix)), &v)) << f.value;
        } else if (operand != "symbol") {
            EXPECT_TRUE(parse_hex_word(f.value, &v)) << f.value;
        }
        if (!rom_word && (f.fact == "data_as_code" || f.fact == "fragment_end")) {
            EXPECT_GT(v, f.pc) << "the end lies above the pc";
        } else if (!rom_word && f.fact == "mov_r12_pc_call") {
            bool callee = false;
            // Bit 0 of the callee's address selects the instruction set: 0x08001235 means the
            // Thumb row at 0x08001234. All game rows are searched, since the callee may belong to
            // another module.
            for (const ManifestRow& r : m.game) callee |= r.pc == (v & ~1u) && r.thumb == ((v & 1u) != 0);
            EXPECT_TRUE(callee) << "callee";
            // Reading pc gives the address two instructions ahead, so r12 holds the site plus 8 in
            // ARM code. The callee returns there, which calls for a row at that address.
            EXPECT_NE(row_at(rows, f.pc + 2 * width, f.thumb), nullptr) << "return point";
        }
        if (module_data.fact_check) module_data.fact_check(f, FactContext{m, rows, owner});
    }
    std::map<std::string, size_t> want(module_data.fact_counts.begin(), module_data.fact_counts.end());
    for (const auto& [kind, n] : want) EXPECT_EQ(kinds[kind], n) << kind;
    for (const auto& [kind, n] : kinds) {
        // Looking up the wanted kinds above may have added entries with a count of 0; those are
        // not stray facts.
        if (n != 0) {
            EXPECT_TRUE(want.count(kind))
                << n << " facts of the kind " << kind << ", which the module states none of";
        }
    }
    if (module_data.facts_check) module_data.facts_check(it->second);
}

void expect_ready(const ModuleData& module_data) {
    const Manifest& m = manifest();
    size_t ready = 0;
    for (const ManifestRow* r : rows_of(module_data)) ready += row_is_ready(m, *r);
    EXPECT_EQ(ready, module_data.ready_rows);
    // A negative count means the module states none, and the check is left out.
    if (module_data.code_copies >= 0) {
        size_t copies = 0;
        for (const CodeCopy& c : m.code_copies) copies += c.module == module_data.module;
        EXPECT_EQ(copies, size_t(module_data.code_copies));
    }
}

// Every ready row of the module becomes a fragment with its facts, stands in
// the dispatch table with its instruction set (RAM rows with the RAM-code
// flag), and compiles; a module part-way done leaves its other rows alone.
void expect_every_row_generates(const ModuleData& module_data) {
    const GeneratedModule& g = generated_module(module_data);
    // Later checks search the generated text, so a bad image or a generator error ends the test
    // here instead of causing a failure for each row.
    ASSERT_TRUE(g.rom_ok);
    for (const auto& e : g.result.errors) ADD_FAILURE() << e;
    ASSERT_TRUE(g.result.errors.empty());
    size_t ram = 0;
    for (const ManifestRow* r : module_rows(g.m, module_data.module)) {
        // A row outside the ready stretches stays on the interpreter bridge:
        // no fragment, no dispatch row.
        if (!row_is_ready(g.m, *r)) {
            EXPECT_EQ(g.text.find("void " + r->symbol + "(void) {"), std::string::npos) << r->symbol;
            EXPECT_EQ(g.table.find(" " + r->symbol + "},"), std::string::npos) << r->symbol;
            continue;
        }
        char line[200];
        // On this platform both work RAM areas lie below 0x04000000 and ROM starts at 0x08000000,
        // so the address alone tells which form of table row to expect.
        if (r->pc < 0x04000000) {
            ++ram;
            std::snprintf(line, sizeof line, "{0x%08Xu, RUNTIME_ROW_RAM_CODE | %du, %s},", r->pc,
                          r->thumb ? 1 : 0, r->symbol.c_str());
        } else {
            std::snprintf(line, sizeof line, "{0x%08Xu, %d, %s},", r->pc, r->thumb ? 1 : 0,
                          r->symbol.c_str());
        }
        EXPECT_NE(g.table.find(line), std::string::npos) << line;
        EXPECT_NE(g.text.find("void " + r->symbol + "(void) {"), std::string::npos) << r->symbol;
    }
    EXPECT_EQ(g.result.ram_fragments, ram);
    const std::string tag = "qm_module_" + module_data.module;
    EXPECT_EQ(compile_errors(tag, module_data.module + ".c", g.text), "");
    EXPECT_EQ(compile_errors(tag, "dispatch_table.c", g.table), "");
}

void expect_sites_shaped(const ModuleData& module_data) {
    const GeneratedModule& g = generated_module(module_data);
    ASSERT_TRUE(g.result.errors.empty());
    const std::vector<const ManifestRow*> rows = module_rows(g.m, module_data.module);
    auto text_of = [&](uint32_t pc, bool thumb) {
        const ManifestRow* owner = owner_of(rows, pc, thumb);
        // The placeholder keeps a pc without a row from dereferencing null, and shows up in the
        // failure message when an expected text is not found.
        return owner != nullptr ? function_text(g.text, owner->symbol) : "<no row>";
    };
    if (module_data.check_every_fact_site && g.m.facts.count(module_data.module)) {
        // Each fact's site in the form its kind gives it.
        for (const SiteFact& f : g.m.facts.at(module_data.module)) {
            SCOPED_TRACE(f.fact + " at " + hex(f.pc));
            const uint32_t w = f.thumb ? 2 : 4;
            const ManifestRow* owner = owner_of(rows, f.pc, f.thumb);
            ASSERT_NE(owner, nullptr);
            const std::string fn = function_text(g.text, owner->symbol);
            if (f.fact == "mov_r12_pc_call") {
                // The call jumps and ends the fragment; its return point is
                // a fragment of its own.
                const std::string bx = site_text(fn, f.pc + w);
                EXPECT_NE(bx.find("TARNWICK_TAIL_DISPATCH_WITH_EXCHANGE"), std::string::npos) << bx;
                EXPECT_FALSE(asks_return(bx)) << bx;
                // The return point's instruction must be absent from this function, which proves
                // that the fragment stops at the bx.
                EXPECT_EQ(fn.find(insn_comment(f.pc + 2 * w)), std::string::npos);
            } else if (f.fact == "bx_jump" || f.fact == "bx_return") {
                const std::string bx = site_text(fn, f.pc);
                EXPECT_NE(bx.find("TARNWICK_TAIL_DISPATCH_WITH_EXCHANGE"), std::string::npos) << bx;
                // Both kinds dispatch the same way; only bx_return may ask whether the call should
                // return, so the two results must agree in both directions.
                EXPECT_EQ(asks_return(bx), f.fact == "bx_return") << bx;
            } else if (f.fact == "idle_backedge") {
                EXPECT_NE(fn.find("runtime_idle_backedge("), std::string::npos) << fn;
            } else if (f.fact == "jump_case") {
                EXPECT_EQ(owner->pc, f.pc);
                EXPECT_NE(fn.find(insn_comment(f.pc)), std::string::npos) << fn;
            }
        }
    }
    for (const TextExpect& e : module_data.text) {
        SCOPED_TRACE((e.symbol != nullptr ? std::string(e.symbol) : hex(e.pc)) +
                     (e.thumb ? " (Thumb)" : " (ARM)"));
        // A symbol takes precedence over the pc for choosing the function, but the Site scope
        // still uses the pc to pick the instruction inside it.
        const std::string fn = e.symbol != nullptr ? function_text(g.text, e.symbol) : text_of(e.pc, e.thumb);
        const std::string subject = e.scope == TextExpect::File       ? g.text
                                    : e.scope == TextExpect::Function ? fn
                                                                      : site_text(fn, e.pc);
        for (const std::string& h : e.has) {
            if (e.count >= 0) {
                EXPECT_EQ(occurrences(subject, h), size_t(e.count)) << h << "\n" << subject.substr(0, 4000);
            } else {
                EXPECT_NE(subject.find(h), std::string::npos) << h << "\n" << subject.substr(0, 4000);
            }
        }
        for (const std::string& l : e.lacks) {
            EXPECT_EQ(subject.find(l), std::string::npos) << l << "\n" << subject.substr(0, 4000);
        }
    }
    if (module_data.idle_calls >= 0) {
        // Counts over the whole file, so an idle marker at a place no fact names is noticed as
        // well.
        EXPECT_EQ(occurrences(g.text, "runtime_idle_backedge("), size_t(module_data.idle_calls));
    }
}

// A fact that no longer fits the user's code stops generation with one line
// naming the module, the fact and the pc.
void expect_misfits_stop(const ModuleData& module_data) {
    if (module_data.misfits.empty()) GTEST_SKIP() << "the module states no misfit";
    const GeneratedModule& g = generated_module(module_data);
    for (const Misfit& mf : module_data.misfits) {
        SCOPED_TRACE(mf.name);
        // Each misfit patches a fresh copy, so changes do not add up and the cached image stays
        // intact for the other tests.
        std::vector<uint8_t> rom = g.rom;
        mf.patch(rom);
        const GenResult r = generate_game(g.m, rom, identify(rom), GenOptions{});
        // Ends the function when generation succeeded after all, because the checks below read the
        // first error line.
        ASSERT_FALSE(r.errors.empty());
        if (mf.errors >= 0) {
            EXPECT_EQ(r.errors.size(), size_t(mf.errors));
        }
        if (!mf.first_error.empty()) {
            EXPECT_EQ(r.errors[0], mf.first_error);
        }
        for (const std::string& h : mf.first_has)
            EXPECT_NE(r.errors[0].find(h), std::string::npos) << r.errors[0];
    }
}

}  // namespace qmtest
