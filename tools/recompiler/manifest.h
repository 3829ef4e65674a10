// The fragment manifest: every guest entry that becomes a native fragment
// (guest PC, instruction set, symbol, module, owning function) and the
// per-site facts the generator needs beyond what the instructions say. Read
// from the CSV files under manifest/ in the source tree.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarnwick::recomp {

// Why a BIOS entry has its own fragment.
enum class BiosKind : uint8_t {
    Named,     // a hand-named entry (vectors, service tables, intro commands)
    Function,  // a function entry: tfunc_/afunc_ + address
    Call,      // a call target: sub_ + address
    Block,     // a block entry: _ + address
    Resume,    // a resume entry inside another fragment: owner + __alias_ + address
};

const char* bios_kind_name(BiosKind kind);

struct ManifestRow {
    uint32_t pc = 0;
    bool thumb = false;
    std::string symbol;
    std::string module;     // "bios" for the BIOS rows
    uint32_t function = 0;  // owning function entry; 0 when not known
    BiosKind kind = BiosKind::Named;
    uint32_t owner = 0;  // BIOS resume entries: the entry of the fragment that holds them
};

// A table of 8-byte Thumb entry thunks: at base + 8k the instructions
// ldr r4, [pc, #0] and bx r4, then the target word.
struct ThunkTable {
    std::string module;
    uint32_t base = 0;
    uint32_t count = 0;
};

// One per-site fact. `value` is the fact's operand (a target, an end
// address, a symbol) where it has one; `note` says why the site is special.
struct SiteFact {
    uint32_t pc = 0;
    bool thumb = false;
    std::string fact;
    std::string value;
    std::string note;
};

// Code the game copies into work RAM and runs there: `size` bytes at guest
// `base` (EWRAM or IWRAM) hold what the ROM holds at `source`. The generator
// reads the entries of the stretch from those ROM bytes. A source given as
// a ROM word ("rom_word:0x...") is read from the user's ROM at build time
// (resolve_code_copies): until then `source` is 0 and `source_word` holds
// the word's address.
struct CodeCopy {
    std::string module;
    uint32_t base = 0;
    uint32_t size = 0;
    uint32_t source = 0;
    uint32_t source_word = 0;  // the ROM address of the word that holds the source, or 0
    bool covers(uint32_t pc, uint32_t width) const {
        return pc >= base && uint64_t(pc) + width <= uint64_t(base) + size;
    }
};

// A stretch of one module whose rows the generator translates.
struct ReadyRange {
    std::string module;
    uint32_t first = 0;
    uint32_t last = 0;  // inclusive
};

struct Manifest {
    std::vector<ManifestRow> bios;     // sorted by (pc, thumb)
    std::vector<ManifestRow> game;     // sorted by (pc, thumb), all modules
    std::vector<std::string> modules;  // game modules in the order of their first row
    std::vector<ThunkTable> thunk_tables;
    std::map<std::string, std::vector<SiteFact>> facts;  // by module ("bios" included), sorted by pc
    std::vector<ReadyRange> ready;
    std::vector<CodeCopy> code_copies;  // sorted by base, not overlapping
};

// The fact kinds the files may name, with the operand each takes.
struct FactKindInfo {
    const char* name;
    const char* value;  // "" when the fact has no operand
    const char* meaning;
};
const std::vector<FactKindInfo>& fact_kinds();

// The words of the game's fragment naming rule: fragment n of a module
// (hand-named entries take no number) is gf_<module>_indirect_bx_branch_
// + group n / 64 + "_" + word n % 64.
const std::vector<std::string>& naming_groups();
const std::vector<std::string>& naming_words();
std::string rule_symbol(const std::string& module, uint32_t ordinal);

// Reads and checks the whole manifest directory. On failure returns false
// and sets *error to one line naming the file, the line and what was
// expected and found.
bool load_manifest(const std::string& dir, Manifest* out, std::string* error);

// Rows of one game module, in table order.
std::vector<const ManifestRow*> module_rows(const Manifest& m, const std::string& module);

// True when the row lies in a thunk table (its entry) or a ready range.
bool row_is_ready(const Manifest& m, const ManifestRow& row);
const ThunkTable* thunk_table_of(const Manifest& m, uint32_t pc);
// The code copy whose RAM stretch holds [pc, pc + width), or null.
const CodeCopy* code_copy_of(const Manifest& m, uint32_t pc, uint32_t width);

// Parses "0x" followed by one to eight hex digits.
bool parse_hex_word(const std::string& s, uint32_t* out);

// The ROM-word form of an address-valued cell: "rom_word:0x08003058" stands
// for the 32-bit little-endian word the user's ROM holds at 0x08003058.
// True when `s` has that form; *word_address is the address after the
// prefix (whether it lies in the ROM is checked against the ROM).
constexpr const char* kRomWordPrefix = "rom_word:";
bool parse_rom_word(const std::string& s, uint32_t* word_address);

}  // namespace tarnwick::recomp
