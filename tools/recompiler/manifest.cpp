// Reading and checking the manifest files.
#include "manifest.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace tarnwick::recomp {

namespace {

namespace fs = std::filesystem;

// Loads the manifest's CSV files into one checked model in memory and answers queries about it.
// Each file passes through read_csv, which pins the header and the number of cells; the loaders
// then check the cells and stop at the first fault, usually naming its file and line. Game rows
// must be loaded before thunk tables, facts, code copies and ready ranges, since those are checked
// against the rows or the module names. Loading also leaves the game rows sorted by pc, which the
// binary search in load_thunks depends on. The query functions near the end scan the loaded
// vectors and change nothing.
struct CsvFile {
    std::string path;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::vector<int> lines;  // source line of each row
};

// There is no quoting, so a comma always ends a cell. Empty cells are kept: "a,,b" gives three
// cells and "a," gives two, which is how optional columns stay in place. Carriage returns are
// dropped, so files with Windows line ends read the same.
std::vector<std::string> split_csv_line(const std::string& line) {
    std::vector<std::string> out;
    std::string cell;
    for (char c : line) {
        if (c == ',') {
            out.push_back(cell);
            cell.clear();
        } else if (c != '\r') {
            cell.push_back(c);
        }
    }
    out.push_back(cell);
    return out;
}

std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + v[i];
    return s;
}

// Reads a CSV whose first line must be `expected_header`. Lines starting
// with '#' and empty lines are skipped; a comment cell holds no commas.
bool read_csv(const fs::path& path, const std::vector<std::string>& expected_header, CsvFile* out,
              std::string* error) {
    std::ifstream in(path);
    out->path = path.string();
    if (!in) {
        *error = out->path + ": cannot open the file";
        return false;
    }
    std::string line;
    int n = 0;
    bool have_header = false;
    while (std::getline(in, line)) {
        // Counted before anything is skipped, so that the numbers in messages match the line
        // numbers in an editor.
        ++n;
        if (line.empty() || line[0] == '#' || line == "\r") continue;
        std::vector<std::string> cells = split_csv_line(line);
        if (!have_header) {
            // The header must match in names and order, because the loaders address cells by
            // position and not by name.
            if (cells != expected_header) {
                *error = out->path + ":" + std::to_string(n) + ": expected the header \"" +
                         join(expected_header) + "\", found \"" + line + "\"";
                return false;
            }
            have_header = true;
            out->header = cells;
            continue;
        }
        // Guarantees that the loaders can index every expected column of a row without a test of
        // their own.
        if (cells.size() != expected_header.size()) {
            *error = out->path + ":" + std::to_string(n) + ": expected " +
                     std::to_string(expected_header.size()) + " cells, found " + std::to_string(cells.size());
            return false;
        }
        // Rows and line numbers are added in pairs; where() relies on the two vectors staying in
        // step.
        out->rows.push_back(std::move(cells));
        out->lines.push_back(n);
    }
    // Reached when the file held nothing but blank and comment lines. A header with no rows below
    // it passes, and load_game refuses that case itself.
    if (!have_header) {
        *error = out->path + ": expected the header \"" + join(expected_header) + "\", found an empty file";
        return false;
    }
    return true;
}

// Takes the index of a data row, not a line number, and gives the prefix of a message about that
// row.
std::string where(const CsvFile& f, size_t i) {
    return f.path + ":" + std::to_string(f.lines[i]) + ": ";
}

// Accepts 0x followed by one to eight digits in either case. The length limit means the shifts
// below cannot push bits out of 32, and a bare "0x" is refused. *out is written only on success.
bool parse_hex(const std::string& s, uint32_t* out) {
    if (s.size() < 3 || s.size() > 10 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
    uint32_t v = 0;
    for (size_t i = 2; i < s.size(); ++i) {
        const char c = s[i];
        uint32_t d;
        if (c >= '0' && c <= '9') {
            d = uint32_t(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            d = uint32_t(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            d = uint32_t(c - 'a' + 10);
        } else {
            return false;
        }
        // "0x1F" gives 1 after the first digit, then 1 * 16 + 15 = 31.
        v = (v << 4) | d;
    }
    *out = v;
    return true;
}

bool parse_flag(const std::string& s, bool* out) {
    if (s == "0" || s == "1") {
        *out = s == "1";
        return true;
    }
    return false;
}

bool parse_count(const std::string& s, uint32_t* out) {
    // At most nine digits, so the value stays at or below 999999999 and the multiplication cannot
    // overflow 32 bits.
    if (s.empty() || s.size() > 9) return false;
    uint32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint32_t(c - '0');
    }
    *out = v;
    return true;
}

// Symbols are required to be C identifiers, hence no leading digit. Explicit ASCII ranges are used
// so that the locale cannot change what passes.
bool valid_symbol(const std::string& s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// At the same pc the ARM row sorts before the Thumb row. Two rows are equal in this order exactly
// when pc and thumb both match, so in a sorted list a neighbour that is not greater is a
// duplicate.
bool row_less(const ManifestRow& a, const ManifestRow& b) {
    return a.pc != b.pc ? a.pc < b.pc : a.thumb < b.thumb;
}

std::string hex32(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// Rows of a file must be sorted by (pc, thumb) and unique.
bool check_order(const CsvFile& f, const std::vector<ManifestRow>& rows, size_t first, std::string* error) {
    // The vector may already hold rows of other files. Starting at first + 1 keeps this file's
    // first row from being compared with another module's last, and i - first turns the index back
    // into a row of this file for the message.
    for (size_t i = first + 1; i < rows.size(); ++i) {
        if (!row_less(rows[i - 1], rows[i])) {
            *error = where(f, i - first) + "expected rows sorted by pc and unique per (pc, thumb), found " +
                     hex32(rows[i].pc) + "," + (rows[i].thumb ? "1" : "0") + " after " +
                     hex32(rows[i - 1].pc) + "," + (rows[i - 1].thumb ? "1" : "0");
            return false;
        }
    }
    return true;
}

bool load_bios(const fs::path& dir, Manifest* m, std::string* error) {
    CsvFile f;
    if (!read_csv(dir / "bios.csv", {"pc", "thumb", "kind", "symbol", "owner"}, &f, error)) return false;
    for (size_t i = 0; i < f.rows.size(); ++i) {
        const auto& c = f.rows[i];
        ManifestRow r;
        // The BIOS is given a module name like any game module; facts and ready ranges use the
        // same name to refer to it.
        r.module = "bios";
        if (!parse_hex(c[0], &r.pc) || r.pc > 0x3FFF) {
            *error = where(f, i) + "expected a BIOS pc 0x0000-0x3FFF, found \"" + c[0] + "\"";
            return false;
        }
        if (!parse_flag(c[1], &r.thumb)) {
            *error = where(f, i) + "expected thumb 0 or 1, found \"" + c[1] + "\"";
            return false;
        }
        static const std::map<std::string, BiosKind> kinds = {{"named", BiosKind::Named},
                                                              {"function", BiosKind::Function},
                                                              {"call", BiosKind::Call},
                                                              {"block", BiosKind::Block},
                                                              {"resume", BiosKind::Resume}};
        auto k = kinds.find(c[2]);
        if (k == kinds.end()) {
            *error = where(f, i) + "expected a kind (named, function, call, block, resume), found \"" + c[2] +
                     "\"";
            return false;
        }
        r.kind = k->second;
        if (!valid_symbol(c[3])) {
            *error = where(f, i) + "expected a C identifier as symbol, found \"" + c[3] + "\"";
            return false;
        }
        r.symbol = c[3];
        // The owner cell is required for a resume entry and must be empty for the other kinds, so
        // a cell filled in by mistake is reported and not dropped.
        if (r.kind == BiosKind::Resume) {
            if (!parse_hex(c[4], &r.owner)) {
                *error = where(f, i) + "expected the owner pc of a resume entry, found \"" + c[4] + "\"";
                return false;
            }
        } else if (!c[4].empty()) {
            *error = where(f, i) + "expected no owner for a " + c[2] + " entry, found \"" + c[4] + "\"";
            return false;
        }
        m->bios.push_back(std::move(r));
    }
    if (!check_order(f, m->bios, 0, error)) return false;
    // A resume entry lies after its owner, in the same instruction set.
    for (size_t i = 0; i < m->bios.size(); ++i) {
        const ManifestRow& r = m->bios[i];
        if (r.kind != BiosKind::Resume) continue;
        // The owner may not be a resume entry itself, so finding it takes one step and never a
        // chain.
        auto it = std::find_if(m->bios.begin(), m->bios.end(), [&](const ManifestRow& o) {
            return o.pc == r.owner && o.thumb == r.thumb && o.kind != BiosKind::Resume;
        });
        if (it == m->bios.end() || r.owner >= r.pc) {
            *error = where(f, i) + "expected the owner " + hex32(r.owner) +
                     " to be an earlier entry of the same instruction set, found none";
            return false;
        }
    }
    return true;
}

bool load_game(const fs::path& dir, Manifest* m, std::string* error) {
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code a missing directory ends up in the check below as a message, where the
    // plain constructor would throw.
    for (const auto& e : fs::directory_iterator(dir / "game", ec)) {
        if (e.path().extension() == ".csv") files.push_back(e.path());
    }
    if (ec || files.empty()) {
        *error = (dir / "game").string() + ": expected one CSV file per module, found none";
        return false;
    }
    // The order of a directory listing is unspecified. Sorting makes the load, and the fault
    // reported first, the same on each machine.
    std::sort(files.begin(), files.end());
    std::vector<std::pair<uint32_t, std::string>> firsts;
    for (const auto& path : files) {
        CsvFile f;
        if (!read_csv(path, {"pc", "thumb", "symbol", "function"}, &f, error)) return false;
        // The file name without its extension is the module name that facts, thunk tables, code
        // copies and ready ranges must use.
        const std::string module = path.stem().string();
        const size_t first = m->game.size();
        for (size_t i = 0; i < f.rows.size(); ++i) {
            const auto& c = f.rows[i];
            ManifestRow r;
            r.module = module;
            // Bit 0 must be clear because the instruction set has a column of its own; an address
            // with the Thumb bit set, such as 0x08000101, is refused.
            if (!parse_hex(c[0], &r.pc) || (r.pc & 1u) != 0 || r.pc < 0x02000000u) {
                *error =
                    where(f, i) + "expected an even guest pc at or above 0x02000000, found \"" + c[0] + "\"";
                return false;
            }
            if (!parse_flag(c[1], &r.thumb)) {
                *error = where(f, i) + "expected thumb 0 or 1, found \"" + c[1] + "\"";
                return false;
            }
            if (!r.thumb && (r.pc & 3u) != 0) {
                *error = where(f, i) + "expected a word-aligned pc for an ARM row, found " + c[0];
                return false;
            }
            if (!valid_symbol(c[2])) {
                *error = where(f, i) + "expected a C identifier as symbol, found \"" + c[2] + "\"";
                return false;
            }
            r.symbol = c[2];
            if (!c[3].empty() && !parse_hex(c[3], &r.function)) {
                *error = where(f, i) + "expected the owning function's pc or nothing, found \"" + c[3] + "\"";
                return false;
            }
            m->game.push_back(std::move(r));
        }
        // A module without rows has no first pc, which is read just below to place it in the
        // module order.
        if (m->game.size() == first) {
            *error = path.string() + ": expected at least one row, found none";
            return false;
        }
        if (!check_order(f, m->game, first, error)) return false;
        firsts.emplace_back(m->game[first].pc, module);
    }
    // Modules end up ordered by their lowest pc and not by file name: if b.csv starts at
    // 0x08000100 and a.csv at 0x08000200, b comes first.
    std::sort(firsts.begin(), firsts.end());
    for (const auto& f : firsts) m->modules.push_back(f.second);
    // Merges the modules into one list by pc. The sort is stable, so two modules that claim the
    // same entry stay in file order and the message below names them the same way each time.
    std::stable_sort(m->game.begin(), m->game.end(), row_less);
    for (size_t i = 1; i < m->game.size(); ++i) {
        // Each file was checked for duplicates on its own, so a pair found here comes from two
        // different modules.
        if (!row_less(m->game[i - 1], m->game[i])) {
            *error = "manifest/game: expected each (pc, thumb) in one module only, found " +
                     hex32(m->game[i].pc) + " in " + m->game[i - 1].module + " and " + m->game[i].module;
            return false;
        }
    }
    std::set<std::string> symbols;
    for (const auto& r : m->game) {
        // insert reports false for a name already in the set. The rows are visited in pc order, so
        // the module named is that of the later row.
        if (!symbols.insert(r.symbol).second) {
            *error =
                "manifest/game/" + r.module + ".csv: expected unique symbols, found " + r.symbol + " twice";
            return false;
        }
    }
    return true;
}

bool load_thunks(const fs::path& dir, Manifest* m, std::string* error) {
    CsvFile f;
    if (!read_csv(dir / "facts" / "thunk_tables.csv", {"module", "base", "count"}, &f, error)) return false;
    for (size_t i = 0; i < f.rows.size(); ++i) {
        const auto& c = f.rows[i];
        ThunkTable t;
        t.module = c[0];
        // Thunks are 8 bytes each, and row_is_ready recognises a thunk row by its 8-byte
        // alignment, so a table has to start on such a boundary.
        if (!parse_hex(c[1], &t.base) || (t.base & 7u) != 0 || !parse_count(c[2], &t.count) || t.count == 0) {
            *error = where(f, i) + "expected an 8-byte aligned base and a count above 0, found \"" + c[1] +
                     "," + c[2] + "\"";
            return false;
        }
        for (uint32_t k = 0; k < t.count; ++k) {
            const uint32_t pc = t.base + 8 * k;
            // Finds the first row at or after pc and needs the sort done in load_game. If an ARM
            // row shared the pc it would come first and fail the Thumb test below.
            auto it = std::lower_bound(m->game.begin(), m->game.end(), pc,
                                       [](const ManifestRow& r, uint32_t p) { return r.pc < p; });
            // The next row must start at pc + 8 or later. For a thunk at 0x08000100, a row at
            // 0x08000104 is refused, since the thunk's data word lies there.
            if (it == m->game.end() || it->pc != pc || !it->thumb || it->module != t.module ||
                (it + 1 != m->game.end() && (it + 1)->pc < pc + 8)) {
                *error = where(f, i) + "expected thunk " + std::to_string(k) + " at " + hex32(pc) +
                         " to be the one Thumb row of module " + t.module + " in its 8 bytes, found " +
                         (it == m->game.end() || it->pc != pc ? std::string("no row")
                                                              : it->symbol + " in " + it->module);
                return false;
            }
        }
        m->thunk_tables.push_back(std::move(t));
    }
    return true;
}

bool load_facts(const fs::path& dir, Manifest* m, std::string* error) {
    std::vector<std::string> sources = {"bios"};
    for (const auto& mod : m->modules) sources.push_back(mod);
    std::set<std::string> kinds;
    for (const auto& k : fact_kinds()) kinds.insert(k.name);
    for (const auto& mod : sources) {
        const fs::path path =
            mod == "bios" ? dir / "facts" / "bios.csv" : dir / "facts" / "game" / (mod + ".csv");
        // A module without a facts file gets no entry in m->facts, so readers have to look it up
        // with find and accept a miss.
        if (!fs::exists(path)) continue;  // no facts yet
        CsvFile f;
        if (!read_csv(path, {"pc", "thumb", "fact", "value", "note"}, &f, error)) return false;
        std::vector<SiteFact>& out = m->facts[mod];
        for (size_t i = 0; i < f.rows.size(); ++i) {
            const auto& c = f.rows[i];
            SiteFact s;
            if (!parse_hex(c[0], &s.pc) || !parse_flag(c[1], &s.thumb)) {
                *error = where(f, i) + "expected a pc and thumb 0 or 1, found \"" + c[0] + "," + c[1] + "\"";
                return false;
            }
            // An unknown kind is an error, so that a misspelt fact is reported here and not
            // carried along without effect.
            if (!kinds.count(c[2])) {
                *error = where(f, i) + "expected a known fact kind, found \"" + c[2] + "\"";
                return false;
            }
            s.fact = c[2];
            // Kept as text, since its meaning depends on the kind; it is not checked here.
            // in_data_as_code, for one, parses it as an end address when it needs it.
            s.value = c[3];
            s.note = c[4];
            // Equal pcs are allowed, so one instruction can carry several facts.
            if (!out.empty() && out.back().pc > s.pc) {
                *error = where(f, i) + "expected facts sorted by pc, found " + c[0] + " after " +
                         hex32(out.back().pc);
                return false;
            }
            out.push_back(std::move(s));
        }
    }
    const fs::path copies = dir / "facts" / "code_copies.csv";
    if (fs::exists(copies)) {
        CsvFile f;
        if (!read_csv(copies, {"module", "base", "size", "source"}, &f, error)) return false;
        for (size_t i = 0; i < f.rows.size(); ++i) {
            const auto& c = f.rows[i];
            CodeCopy cc;
            cc.module = c[0];
            // Only game modules qualify; unlike a ready range, a code copy cannot belong to the
            // BIOS.
            const bool known = std::find(m->modules.begin(), m->modules.end(), cc.module) != m->modules.end();
            // The source is either a literal address or the address of a ROM word that holds it.
            // Trying the literal first leaves source_word at 0 in that case, and later code tells
            // the two forms apart by that.
            if (!known || !parse_hex(c[1], &cc.base) || !parse_count(c[2], &cc.size) || cc.size == 0 ||
                !(parse_hex(c[3], &cc.source) || parse_rom_word(c[3], &cc.source_word))) {
                *error = where(f, i) +
                         "expected a game module, a RAM base, a size in bytes above 0 and a ROM "
                         "source (0x... or rom_word:0x...), found \"" +
                         join(c) + "\"";
                return false;
            }
            // The 256 KiB of EWRAM and the 32 KiB of IWRAM, with exclusive ends: a copy to
            // 0x03007FF0 may have 16 bytes but not 17. The sums are 64-bit so that a large size
            // cannot wrap back into range.
            const bool in_ram = (cc.base >= 0x02000000u && uint64_t(cc.base) + cc.size <= 0x02040000u) ||
                                (cc.base >= 0x03000000u && uint64_t(cc.base) + cc.size <= 0x03008000u);
            // A source held by a ROM word is checked against the user's ROM.
            const bool in_rom = cc.source_word != 0 ||
                                (cc.source >= 0x08000000u && uint64_t(cc.source) + cc.size <= 0x0A000000u);
            // Alignment can be compared here for a literal source only; for one held in a ROM word
            // resolve_code_copies does it once the ROM is read.
            if (!in_ram || !in_rom || (cc.source_word == 0 && (cc.base & 3u) != (cc.source & 3u))) {
                *error = where(f, i) +
                         "expected a stretch inside EWRAM or IWRAM copied from the ROM with the "
                         "same word alignment, found base " +
                         c[1] + ", size " + c[2] + ", source " + c[3];
                return false;
            }
            // Comparing with the previous copy is enough, because the list is kept sorted as it
            // grows. Copies may touch: after one at 0x03000000 of 256 bytes, a base of 0x03000100
            // passes.
            if (!m->code_copies.empty() &&
                uint64_t(m->code_copies.back().base) + m->code_copies.back().size > cc.base) {
                *error = where(f, i) + "expected copies sorted by base and not overlapping, found " + c[1] +
                         " inside or before the copy at " + hex32(m->code_copies.back().base);
                return false;
            }
            m->code_copies.push_back(std::move(cc));
        }
    }
    const fs::path ready = dir / "facts" / "ready.csv";
    if (fs::exists(ready)) {
        CsvFile f;
        if (!read_csv(ready, {"module", "first", "last"}, &f, error)) return false;
        for (size_t i = 0; i < f.rows.size(); ++i) {
            ReadyRange r;
            r.module = f.rows[i][0];
            const bool known = r.module == "bios" ||
                               std::find(m->modules.begin(), m->modules.end(), r.module) != m->modules.end();
            // Both ends belong to the range, so first equal to last names a single pc. Ranges may
            // overlap and come in any order, since row_is_ready looks for any match.
            if (!known || !parse_hex(f.rows[i][1], &r.first) || !parse_hex(f.rows[i][2], &r.last) ||
                r.last < r.first) {
                *error = where(f, i) + "expected a module and a pc range first <= last, found \"" +
                         join(f.rows[i]) + "\"";
                return false;
            }
            m->ready.push_back(std::move(r));
        }
    }
    return true;
}

}  // namespace

// Gives the same words that load_bios accepts in the kind column, so a new kind has to be added in
// both places. The "?" covers a value outside the enumeration.
const char* bios_kind_name(BiosKind kind) {
    switch (kind) {
        case BiosKind::Named:
            return "named";
        case BiosKind::Function:
            return "function";
        case BiosKind::Call:
            return "call";
        case BiosKind::Block:
            return "block";
        case BiosKind::Resume:
            return "resume";
    }
    return "?";
}

// The list load_facts accepts: a new kind has to be added here before a facts file can use it. It
// is built on the first call and lives until the program ends, so callers may keep the reference.
const std::vector<FactKindInfo>& fact_kinds() {
    static const std::vector<FactKindInfo> kinds = {
        {"idle_backedge", "",
         "the backward branch at pc, or every one back to the loop head at pc, is an idle loop "
         "(runtime_idle_backedge before the goto)"},
        {"bx_return", "", "the BX at pc may be a return: it asks the call-return stack first"},
        {"bx_jump", "", "the BX at pc is a plain jump, never a return"},
        {"far_branch", "target",
         "the BL at pc is a long branch: it sets lr but its return address is never returned to, so it "
         "leaves (or loops) like a B and pushes nothing on the call-return stack"},
        {"mov_r12_pc_call", "callee",
         "the MOV r12, pc at pc and the BX after it call the callee (bit 0 set for Thumb), which returns "
         "through r12 into a fragment of its own: the BX is a jump"},
        {"direct_call", "symbol", "the call at pc goes straight to the fragment of another module"},
        {"local_loop", "target",
         "the backward branch at pc to target stays a loop inside the fragment that holds target, which "
         "runs on past the entries in between"},
        {"data_as_code", "end",
         "the bytes from pc to end are data that the guest also runs as code: translated word by word "
         "whatever they decode to, and the fragment stops at end"},
        {"jump_case", "table",
         "pc is a case entry of the jump table at value (a table of code words): a fragment of its own, "
         "reached through the computed jump's dispatch"},
        {"fragment_end", "end",
         "the fragment that starts at pc ends before end, even when later entries lie in between (they keep "
         "fragments of their own)"},
        {"exception_return", "",
         "the SUBS pc, lr, #n or MOVS pc, lr at pc leaves an exception: outside User and System mode it "
         "restores CPSR from the SPSR (runtime_exception_return)"},
    };
    return kinds;
}

// The position of a word matters: rule_symbol picks it with ordinal / 64, so inserting or moving
// an entry renames the symbols of the ordinals that follow. New groups belong at the end.
const std::vector<std::string>& naming_groups() {
    static const std::vector<std::string> groups = {
        "entry",  "prologue", "epilogue", "dispatch", "handler", "step",   "tick",    "pass",   "stage",
        "phase",  "frame",    "cycle",    "block",    "node",    "slot",   "channel", "stream", "buffer",
        "table",  "queue",    "record",   "cursor",   "window",  "panel",  "layer",   "strip",  "tile",
        "sprite", "actor",    "unit",     "target",   "source",  "vector", "matrix",  "bounds", "offset",
        "stride", "index",    "flags",    "mask",     "state",   "mode"};
    return groups;
}

// Must hold exactly 64 words, because rule_symbol indexes it with ordinal % 64. As with the
// groups, changing the order changes the names derived from it.
const std::vector<std::string>& naming_words() {
    static const std::vector<std::string> words = {
        "init",     "setup",   "begin",  "start",  "open",    "load",     "fetch",   "read",
        "parse",    "decode",  "unpack", "expand", "resolve", "lookup",   "match",   "find",
        "select",   "pick",    "filter", "test",   "verify",  "validate", "clamp",   "align",
        "scale",    "shift",   "rotate", "blend",  "merge",   "combine",  "accum",   "update",
        "advance",  "proceed", "apply",  "write",  "store",   "commit",   "flush",   "sync",
        "refresh",  "rebuild", "reset",  "clear",  "purge",   "close",    "finish",  "complete",
        "finalize", "retire",  "exit",   "tail",   "cont",    "resume",   "retry",   "fallback",
        "recover",  "restore", "mirror", "shadow", "bind",    "attach",   "release", "handoff"};
    return words;
}

// Reads the ordinal as two digits in base 64. Ordinal 130 is 2 * 64 + 2, so its name ends in
// "epilogue_begin", and ordinal 0 ends in "entry_init".
std::string rule_symbol(const std::string& module, uint32_t ordinal) {
    const auto& g = naming_groups();
    const uint32_t gi = ordinal / 64;
    // The 42 groups cover ordinals 0 to 2687; from 2688 on the result is an empty string, which
    // the caller has to test for.
    if (gi >= g.size()) return {};
    return "gf_" + module + "_indirect_bx_branch_" + g[gi] + "_" + naming_words()[ordinal % 64];
}

bool load_manifest(const std::string& dir, Manifest* out, std::string* error) {
    // Filled apart from *out, so a failed load leaves the caller's manifest untouched.
    Manifest m;
    const fs::path root(dir);
    // The order matters: load_thunks searches the sorted game rows, and load_facts needs the
    // module names that load_game collects. The first failure stops the chain, so *error holds its
    // message.
    if (!load_bios(root, &m, error) || !load_game(root, &m, error) || !load_thunks(root, &m, error) ||
        !load_facts(root, &m, error)) {
        return false;
    }
    *out = std::move(m);
    return true;
}

// The pointers lead into m.game and stay valid while that vector is neither changed nor destroyed.
// They keep its pc order. BIOS rows live in a separate vector, so asking for "bios" gives an empty
// result.
std::vector<const ManifestRow*> module_rows(const Manifest& m, const std::string& module) {
    std::vector<const ManifestRow*> out;
    for (const auto& r : m.game) {
        if (r.module == module) out.push_back(&r);
    }
    return out;
}

// Matches any address within the table's bytes, the data words included; row_is_ready adds the
// alignment test that picks out the thunk entries themselves.
const ThunkTable* thunk_table_of(const Manifest& m, uint32_t pc) {
    for (const auto& t : m.thunk_tables) {
        if (pc >= t.base && pc < t.base + 8 * t.count) return &t;
    }
    return nullptr;
}

// Searches the copies as the manifest states them. Where the source is held by a ROM word, it is
// filled in only in the list that resolve_code_copies returns.
const CodeCopy* code_copy_of(const Manifest& m, uint32_t pc, uint32_t width) {
    for (const auto& c : m.code_copies) {
        if (c.covers(pc, width)) return &c;
    }
    return nullptr;
}

// Gives other files the same strict hex rules the manifest cells follow; the parser itself is
// local to this file.
bool parse_hex_word(const std::string& s, uint32_t* out) {
    return parse_hex(s, out);
}

bool parse_rom_word(const std::string& s, uint32_t* word_address) {
    const size_t n = std::char_traits<char>::length(kRomWordPrefix);
    // A text shorter than the prefix simply compares unequal, and substr runs only after the
    // prefix has matched, so its start is never past the end.
    return s.compare(0, n, kRomWordPrefix) == 0 && parse_hex(s.substr(n), word_address);
}

bool row_is_ready(const Manifest& m, const ManifestRow& row) {
    // Thunk rows are ready without being listed. The alignment test matters because thunk_table_of
    // also matches addresses in the middle of a thunk.
    if (row.module != "bios" && row.thumb && (row.pc & 7u) == 0 && thunk_table_of(m, row.pc) != nullptr)
        return true;
    for (const auto& r : m.ready) {
        // The module must match as well as the pc, so a range never makes a neighbouring module's
        // rows ready. The instruction set is not compared: a range covers ARM and Thumb rows
        // alike.
        if (r.module == row.module && row.pc >= r.first && row.pc <= r.last) return true;
    }
    return false;
}

}  // namespace tarnwick::recomp
