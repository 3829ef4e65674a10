// The tests every translated game module has, fed with the module's own
// data. Adding a module adds its data and its assembly, not test code.
//
// What a module supplies (all under tests/recompiler/; module_window_ui_* is
// a compact example to start from):
//
//   module_<name>_test.cpp   A function returning the module's ModuleData
//                            (below), then QM_MODULE_TESTS(<Camel>, module_data()).
//                            The module data holds the rows per segment and per
//                            routine, the stated names, the count of each
//                            fact kind and what its sites must satisfy, the
//                            shaped image's particular code (shape_sites),
//                            the generated text expected at chosen sites and
//                            the misfits that must stop generation. Tests of
//                            the module's own may follow the macro.
//   module_<name>_image.s    (optional) the project's own assembly of the
//                            routines known instruction by instruction, at
//                            their own addresses in an 8 MiB image (linked
//                            with thunk_image.ld). It starts with
//                            `.include "module_image_head.inc"`: the entry
//                            branch, the game code and the return points.
//   module_<name>_manifest/  (with the assembly) the rows and facts for that
//                            image: game/*.csv, facts/game/*.csv,
//                            facts/ready.csv, and where needed
//                            facts/code_copies.csv or facts/thunk_tables.csv.
//                            Files it leaves out are written with their
//                            header only into the build's copy.
//   module_<name>_routines_test.cpp
//                            (with the assembly) the routine cases run against
//                            the interpreter (routine_run.h): a fixture
//                            `class XRoutines : public ModuleRoutines<XRoutines> {};`
//                            (it may add a static start_up), `cases()`, the
//                            yields, then
//                            QM_MODULE_ROUTINE_TESTS(XRoutines, cases(), kYields).
//
// Registration, one line in tests/recompiler/CMakeLists.txt:
//
//   qm_add_module_tests(MODULE <name>
//                       [ASSEMBLY module_<name>_image.s
//                        MANIFEST module_<name>_manifest
//                        ROUTINES module_<name>_routines_test.cpp])
//
// adds recompiler_module_<name>_test (the harness with the module's data)
// and, when the ARM tools are there and ASSEMBLY is given, builds the image,
// recompiles it at build time and adds recompiler_module_<name>_routines_test.
//
// The tests: Module<Camel>Rows.{PerSegment, PerRoutine, Names},
// Module<Camel>Facts.{SitesAndValues, EveryRowIsReady} on the project's
// manifest (a module still in progress states how many of its rows are ready
// so far; the others stay out of the generated code and the dispatch table); Module<Camel>Image.{EveryRowGeneratesAndCompiles,
// FactsShapeTheirSites, MisfitsStopGeneration} on the shaped image: the
// project's manifest with the module's rows, facts, ready stretches and code
// copies only, over an 8 MiB image with up to eight everyday instructions
// and a bx lr at every row (a row holding fact sites runs on to one
// instruction past the last), every thunk table, the module's shape_sites,
// then the header (0x08000000-0x080000BF). Where the facts name a word of the user's ROM
// ("rom_word:0x..."), the image holds a plausible word before shape_sites
// runs: a code copy's source (the copied code at 0x08700000 plus its offset
// in IWRAM, EWRAM copies 32 KiB further on) and a jump table's address (a
// table of the cases its facts name, from 0x087E0000, 4 KiB per word) and a
// callee's (the call's own return point). shape_sites may write words of its
// own over them; ShapedImage::address() reads a value in either form.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "generator.h"
#include "inputs.h"
#include "manifest.h"
#include "module_image.h"
#include "shaped_image.h"

namespace qmtest {

// Rows of the module in a set of address stretches [first, end): how many,
// and how many of them are ARM (-1: not stated).
struct RowCount {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> stretches;
    size_t rows;
    int64_t arm = -1;
};

// A routine's rows in [first, end): how many, and how many are ARM.
struct RoutineRows {
    const char* name;
    uint32_t first, end;
    size_t rows, arm;
};

struct StatedName {
    uint32_t pc;
    bool thumb;
    const char* symbol;
};

// What the generated text must hold (or must not) at one instruction, in one
// function, or anywhere in the module's file.
struct TextExpect {
    enum Scope { Site, Function, File };
    Scope scope = Site;
    uint32_t pc = 0;  // Site: the instruction; Function: any pc of the function
    bool thumb = true;
    const char* symbol = nullptr;  // Function or Site: the function by its symbol, not by pc
    std::vector<std::string> has = {};
    std::vector<std::string> lacks = {};
    int count = -1;  // when set, each `has` text occurs exactly this often
};

// A change to the shaped image after which generation must stop, and how.
struct Misfit {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> patch;
    int errors = -1;                          // the number of error lines, when stated
    std::string first_error = "";             // the whole first line, when stated
    std::vector<std::string> first_has = {};  // texts the first line names
};

struct FactContext {
    const tarnwick::recomp::Manifest& m;
    const std::vector<const tarnwick::recomp::ManifestRow*>& rows;  // the module's
    const tarnwick::recomp::ManifestRow* owner;                     // the row that holds the site
};

// The synthetic 8 MiB image in the module's shape, while it is written.
struct ShapedImage {
    const tarnwick::recomp::Manifest& m;
    const std::vector<const tarnwick::recomp::ManifestRow*>& rows;
    const std::vector<tarnwick::recomp::SiteFact>& facts;
    std::vector<uint8_t>& bytes;
    // Where the image holds a guest address (code copied to RAM lies at its
    // ROM source).
    uint32_t at(uint32_t pc) const;
    void put16(uint32_t pc, uint16_t v) const;
    void put32(uint32_t pc, uint32_t v) const;
    uint32_t word(uint32_t pc) const;
    bool is_row(uint32_t pc, bool thumb) const;
    // The address a fact's value names: its hex value, or for
    // "rom_word:0x..." the word the image holds there (write it first).
    uint32_t address(const std::string& value) const;
};

// The everyday instructions the shaped image fills rows with.
inline const uint16_t (&kFillThumb)[6] = tarnwick::recomp::kEverydayThumb;
inline const uint32_t (&kFillArm)[6] = tarnwick::recomp::kEverydayArm;
uint32_t arm_branch(uint32_t cond, uint32_t from, uint32_t to);
uint16_t thumb_b(uint32_t from, uint32_t to);
uint16_t thumb_bne(uint32_t from, uint32_t to);
// A Thumb BL pair at `pc` to `target`.
void put_bl(const ShapedImage& img, uint32_t pc, uint32_t target);
// The everyday Thumb instructions in turn from `from` up to `to`.
void put_fill(const ShapedImage& img, uint32_t from, uint32_t to);
// A loop kept inside its fragment: the everyday instructions from its head
// to a BNE back to it, then a return unless the next row starts right there.
void put_loop(const ShapedImage& img, uint32_t head, uint32_t branch);
// The idle back edge `f` as a loop over its whole row: the first everyday
// instruction from the row's start up to the branch, there a BNE back to the
// start.
void put_row_loop(const ShapedImage& img, const tarnwick::recomp::SiteFact& f);
// Fills the Thumb row that holds the halfword before `site` with the first
// everyday instruction, from the row's start up to the site, so that the row
// runs on to whatever the caller writes at the site.
void fill_row_up_to(const ShapedImage& img, uint32_t site);

// What the text must show of a computed jump (a mov pc in front of its
// table): the site dispatches, and its function never runs on into the
// halfword behind it.
void add_dispatch_text(std::vector<TextExpect>& text, uint32_t jump);

// The jump_case facts of each table, by the table's value.
std::map<std::string, size_t> jump_cases_per_table(const std::vector<tarnwick::recomp::SiteFact>& facts);

// What the text must show of a loop kept inside one fragment (put_loop):
// a branch event and a goto back to its head, no idle marker.
void add_plain_loop_text(std::vector<TextExpect>& text, uint32_t head, uint32_t branch);

struct ModuleData {
    std::string module;
    size_t total_rows = 0;

    // Rows.
    std::vector<RowCount> segments;
    // Every row lies in one of these stretches [first, end) (none: unchecked).
    std::vector<std::pair<uint32_t, uint32_t>> row_stretches;
    // Rows by position in the module's table (negative: from the end).
    std::vector<std::pair<int, uint32_t>> row_positions;
    std::vector<RoutineRows> routines;
    // Stretches whose rows the manifest lists one by one.
    std::vector<std::vector<uint32_t>> listed_rows;
    std::vector<StatedName> names;
    // Rows not named by the module's rule; every other row carries the rule's
    // name for its number among the rule-named rows.
    size_t hand_named = 0;

    // Facts: the exact count of each kind (kinds not listed: none).
    std::vector<std::pair<std::string, size_t>> fact_counts;
    // Kinds whose pc must be a row of the module (named by the loop head,
    // a case entry, ...).
    std::set<std::string> facts_on_rows;
    // Further checks of one fact (its value, its neighbours).
    std::function<void(const tarnwick::recomp::SiteFact&, const FactContext&)> fact_check;
    // Checks of the module's facts as a whole.
    std::function<void(const std::vector<tarnwick::recomp::SiteFact>&)> facts_check;
    size_t ready_rows = 0;
    int code_copies = -1;  // code copies of the module in the project's manifest, when stated

    // The shaped image.
    // The image keeps the module's own code copies only; these stand in
    // when the manifest names none for the module.
    std::vector<tarnwick::recomp::CodeCopy> image_copies;
    uint32_t thunk_target = 0x08000001;
    std::function<void(const ShapedImage&)> shape_sites;

    // The generated text.
    bool check_every_fact_site = true;  // each fact's site in its generic form
    std::vector<TextExpect> text;
    int idle_calls = -1;  // runtime_idle_backedge calls in the module's file, when stated
    std::vector<Misfit> misfits;
};

// The module's manifest and image, generated once per test program.
struct GeneratedModule {
    tarnwick::recomp::Manifest m;
    std::vector<uint8_t> rom;
    bool rom_ok = false;
    tarnwick::recomp::GenResult result;
    std::string text, table;  // the module's file and the dispatch table
};
const GeneratedModule& generated_module(const ModuleData& module_data);

void expect_segments(const ModuleData& module_data);
void expect_routines(const ModuleData& module_data);
void expect_names(const ModuleData& module_data);
void expect_fact_sites(const ModuleData& module_data);
void expect_ready(const ModuleData& module_data);
void expect_every_row_generates(const ModuleData& module_data);
void expect_sites_shaped(const ModuleData& module_data);
void expect_misfits_stop(const ModuleData& module_data);

}  // namespace qmtest

// The module's tests, named Module<Camel>Rows.*, Module<Camel>Facts.* and
// Module<Camel>Image.*.
#define QM_MODULE_TESTS(Camel, module_data)                           \
    TEST(Module##Camel##Rows, PerSegment) {                  \
        qmtest::expect_segments(module_data);                       \
    }                                                          \
    TEST(Module##Camel##Rows, PerRoutine) {                    \
        qmtest::expect_routines(module_data);                         \
    }                                                          \
    TEST(Module##Camel##Rows, Names) {                         \
        qmtest::expect_names(module_data);                            \
    }                                                          \
    TEST(Module##Camel##Facts, SitesAndValues) {               \
        qmtest::expect_fact_sites(module_data);                       \
    }                                                          \
    TEST(Module##Camel##Facts, EveryRowIsReady) {              \
        qmtest::expect_ready(module_data);                            \
    }                                                          \
    TEST(Module##Camel##Image, EveryRowGeneratesAndCompiles) { \
        qmtest::expect_every_row_generates(module_data);              \
    }                                                          \
    TEST(Module##Camel##Image, FactsShapeTheirSites) {         \
        qmtest::expect_sites_shaped(module_data);                     \
    }                                                          \
    TEST(Module##Camel##Image, MisfitsStopGeneration) {        \
        qmtest::expect_misfits_stop(module_data);                     \
    }
