// The function finder's image access, plausibility tests, code-copy seeds and
// the scan of one function from its entry. The scan follows straight-line
// code and direct branches; the value analysis it runs on the way (indirect
// branches, literal pools, jump tables) is in function_finder_values.cpp.
#include "selfheal/function_finder.h"

#include <algorithm>
#include <cstring>

#include "armv4t/instr.h"
#include "selfheal/function_finder_scan.h"

namespace tarnwick {

namespace {

uint32_t insn_size(CpuMode mode) {
    return mode == CpuMode::Thumb ? 2u : 4u;
}

std::string derived_name(uint32_t addr, CpuMode mode) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s_%08X", mode == CpuMode::Thumb ? "tfunc" : "afunc", addr);
    return buf;
}

// STMDB sp!, {...}: pre-indexed, decrementing, write-back, image_base r13.
bool is_stmdb_sp_wb(const armv4t::Instr& in) {
    return !in.undefined_insn && in.op == armv4t::IrOp::STM && in.block_rn == 13 && in.block_writeback &&
           in.block_pre && !in.block_up;
}

}  // namespace

FunctionFinder::FunctionFinder(const uint8_t* image_, uint64_t size_, uint32_t base_)
    : image(image_), image_size(size_), image_base(base_) {}

void FunctionFinder::add_data_range(uint32_t start, uint32_t end, const std::string& name) {
    data_ranges.push_back(DataRange{start, end, name});
}

void FunctionFinder::add_code_copy(uint32_t dest, uint32_t source, uint32_t size_, const std::string& name) {
    code_copies.push_back(CodeCopy{dest, source, size_, name});
}

void FunctionFinder::add_seed(const FunctionSeed& seed) {
    seeds.push_back(seed);
    if (seed.alias_entry) alias_keys.insert(function_key(seed.addr, seed.mode));
}

void FunctionFinder::add_exclude(uint32_t addr, const std::string& reason) {
    excluded.insert(addr);
    exclude_reasons[addr] = reason;
}

uint32_t FunctionFinder::map_addr(uint32_t addr) const {
    for (const CodeCopy& c : code_copies)
        if (c.dest <= addr && uint64_t(addr) < uint64_t(c.dest) + c.size) return addr - c.dest + c.source;
    return addr;
}

bool FunctionFinder::map_addr_to_source(uint32_t addr, uint32_t* out) const {
    const uint32_t m = map_addr(addr);
    if (m < image_base || uint64_t(m - image_base) >= image_size) return false;
    *out = m;
    return true;
}

bool FunctionFinder::can_read_at(uint32_t addr, uint32_t n) const {
    const uint32_t m = map_addr(addr);
    if (m < image_base) return false;
    const uint64_t off = uint64_t(m - image_base);
    return off < image_size && off + n <= image_size;
}

uint16_t FunctionFinder::read_u16(uint32_t addr) const {
    const uint8_t* p = image + (map_addr(addr) - image_base);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t FunctionFinder::read_u32(uint32_t addr) const {
    const uint8_t* p = image + (map_addr(addr) - image_base);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint32_t FunctionFinder::read_u32_public(uint32_t addr) const {
    return can_read_at(addr, 4) ? read_u32(addr) : 0;
}

bool FunctionFinder::addr_in_data_range(uint32_t addr) const {
    return find_data_range(addr) != nullptr;
}

const FunctionFinder::DataRange* FunctionFinder::find_data_range(uint32_t addr) const {
    for (const DataRange& r : data_ranges)
        if (r.start <= addr && addr < r.end) return &r;
    return nullptr;
}

bool FunctionFinder::looks_like_code(uint32_t addr, CpuMode mode, bool thorough) const {
    const uint32_t step = insn_size(mode);
    if (addr % step != 0) return false;
    uint32_t mapped;
    if (!map_addr_to_source(addr, &mapped) || !can_read_at(addr, step)) return false;
    if (addr_in_data_range(addr)) return false;
    const int wanted = thorough ? 6 : 1;
    int decoded = 0;
    for (uint32_t a = addr; decoded < wanted; a += step) {
        if (!can_read_at(a, step)) return decoded >= 1;
        const armv4t::Instr in = mode == CpuMode::Thumb ? armv4t::ThumbDecoder::decode(read_u16(a), a)
                                                        : armv4t::ArmDecoder::decode(read_u32(a), a);
        if (in.undefined_insn) return false;
        ++decoded;
    }
    return true;
}

bool FunctionFinder::is_arm_func_prologue(uint32_t addr) const {
    for (uint32_t a = addr; a <= addr + 4; a += 4) {
        if (!can_read_at(a, 4)) return false;
        const armv4t::Instr in = armv4t::ArmDecoder::decode(read_u32(a), a);
        if (is_stmdb_sp_wb(in) && (in.reg_list & 0x4000u)) return true;
    }
    return false;
}

bool FunctionFinder::is_thumb_func_prologue(uint32_t addr) const {
    if (!can_read_at(addr, 2)) return false;
    return (read_u16(addr) >> 8) == 0xB5;  // PUSH {..., lr}
}

void FunctionFinder::record_collision(uint32_t addr, uint32_t owner, const std::string& owner_name,
                                      const std::string& reason) {
    if (in_code_copy) {
        collided = true;
        return;
    }
    Collision c;
    c.addr = addr;
    c.owner = owner;
    c.owner_name = owner_name;
    c.reason = reason;
    if (const DataRange* r = find_data_range(addr)) {
        c.range_start = r->start;
        c.range_end = r->end;
        c.range_name = r->name;
    }
    collisions.push_back(std::move(c));
}

std::vector<FunctionSeed> FunctionFinder::collect_code_copy_seeds() const {
    std::vector<FunctionSeed> out;
    std::unordered_set<uint64_t> keys;
    for (const FunctionSeed& s : seeds) keys.insert(function_key(s.addr, s.mode));

    auto add = [&](uint32_t addr, CpuMode mode, const CodeCopy& c) {
        if (!looks_like_code(addr, mode, true)) return;
        if (!keys.insert(function_key(addr, mode)).second) return;
        FunctionSeed s;
        s.addr = addr;
        s.mode = mode;
        s.source = addr - c.dest + c.source;
        s.code_copy = true;
        out.push_back(std::move(s));
    };

    for (const CodeCopy& c : code_copies) {
        const uint64_t copy_end = uint64_t(c.dest) + c.size;
        bool arm_seed = false, thumb_seed = false;
        for (const FunctionSeed& s : seeds) {
            if (s.addr < c.dest || s.addr >= copy_end) continue;
            (s.mode == CpuMode::Thumb ? thumb_seed : arm_seed) = true;
        }
        if (arm_seed) {
            for (uint64_t a = (uint64_t(c.dest) + 3) & ~uint64_t(3); a + 4 <= copy_end; a += 4) {
                const uint32_t addr = uint32_t(a);
                if (!can_read_at(addr, 4)) break;
                const armv4t::Instr in = armv4t::ArmDecoder::decode(read_u32(addr), addr);
                if (!is_stmdb_sp_wb(in) || in.reg_list == 0) continue;
                uint32_t cand = addr;
                // The prologue may start one word earlier with mov r12, sp.
                if (addr >= 4 && addr - 4 >= c.dest && can_read_at(addr - 4, 4) &&
                    read_u32(addr - 4) == 0xE1A0C00Du)
                    cand = addr - 4;
                add(cand, CpuMode::Arm, c);
            }
        }
        if (thumb_seed) {
            for (uint64_t a = (uint64_t(c.dest) + 1) & ~uint64_t(1); a + 2 <= copy_end; a += 2) {
                const uint32_t addr = uint32_t(a);
                if (!can_read_at(addr, 2)) break;
                const uint16_t h = read_u16(addr);
                if ((h & 0xFE00u) == 0xB400u && (h & 0x01FFu) != 0) add(addr, CpuMode::Thumb, c);
            }
        }
    }
    return out;
}

void FunctionFinder::note_target(Function& fn, uint32_t t, CpuMode m) {
    const uint32_t a = t & ~1u;
    uint32_t mapped;
    if (t <= 1 || !map_addr_to_source(a, &mapped) || !can_read_at(a, insn_size(m))) return;
    if (addr_in_data_range(a)) {
        record_collision(a, fn.entry, fn.name, "branch");
        return;
    }
    if (m == fn.mode) {
        fn.call_targets.push_back(a);
        ++branch_targets_recorded;
    } else {
        FunctionSeed s;
        s.addr = a;
        s.mode = m;
        s.code_copy = in_code_copy;
        pending_targets.push_back(std::move(s));
    }
}

void FunctionFinder::discover_one(uint32_t addr, CpuMode mode, const std::string& name, uint32_t source,
                                  bool code_copy) {
    if (source != 0) {
        if (source < image_base || uint64_t(source - image_base) >= image_size) return;
    } else if (!map_addr_to_source(addr, &source)) {
        return;
    }
    const uint64_t key = function_key(addr, mode);
    if (discovered.count(key)) return;
    collided = false;
    in_code_copy = code_copy;

    Function fn;
    fn.entry = addr;
    fn.source = source;
    fn.mode = mode;
    fn.name = name.empty() ? derived_name(addr, mode) : name;
    fn.end = addr;
    discovered[key] = functions.size();

    finder_scan::ScanState values;
    if (auto it = seed_bounds.find(addr); it != seed_bounds.end() && it->second.reg <= 15)
        values.bounds[it->second.reg] = finder_scan::IndexBound{true, it->second.bound};

    const uint32_t step = insn_size(mode);
    const bool thumb = mode == CpuMode::Thumb;
    // Reads at image addresses, bypassing the code-copy mapping: the seed's
    // source already says where the bytes are.
    auto readable = [&](uint64_t at, uint32_t n) {
        return at >= image_base && at - image_base < image_size && at - image_base + n <= image_size;
    };
    uint32_t cur = addr;
    for (int count = 0; count < 4096; ++count) {
        // An ARM pc with bit 1 set (a BX to an address of that form) fetches
        // the word it lies in, as the processor does; r15 keeps the bit.
        const uint64_t at = (uint64_t(source) + (cur - addr)) & ~uint64_t(step - 1);
        if (at > 0xFFFFFFFFull || !readable(at, step)) break;
        if (addr_in_data_range(cur)) {
            record_collision(cur, fn.entry, fn.name, "branch");
            break;
        }
        const uint8_t* p = image + (at - image_base);
        const armv4t::Instr in =
            thumb ? armv4t::ThumbDecoder::decode(static_cast<uint16_t>(p[0] | (p[1] << 8)), cur)
                  : armv4t::ArmDecoder::decode(uint32_t(p[0]) | (uint32_t(p[1]) << 8) |
                                                   (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24),
                                               cur);
        if (in.undefined_insn) {
            ++undefined_seen;
            break;
        }

        if (in.op == armv4t::IrOp::BL_HI) {
            const uint64_t next_at = at + 2;
            if (readable(next_at, 2)) {
                const uint8_t* q = image + (next_at - image_base);
                const armv4t::Instr lo =
                    armv4t::ThumbDecoder::decode(static_cast<uint16_t>(q[0] | (q[1] << 8)), cur + 2);
                if (lo.op == armv4t::IrOp::BL_LO) {
                    const uint32_t sum = in.target + lo.aux_imm;
                    const uint32_t target = sum & ~1u;
                    if (sum > 1 && can_read_at(target, step)) {
                        if (addr_in_data_range(target)) {
                            record_collision(target, fn.entry, fn.name, "branch");
                        } else {
                            fn.call_targets.push_back(target);
                            ++branch_targets_recorded;
                        }
                    }
                    if (can_read_at(cur + 4, 2)) note_target(fn, cur + 4, mode);
                }
            }
        } else if (in.op == armv4t::IrOp::SWI) {
            note_target(fn, cur + step, mode);
        } else if (in.op != armv4t::IrOp::BL_LO && in.is_branch && !in.indirect && in.target != 0) {
            if (addr_in_data_range(in.target)) {
                record_collision(in.target, fn.entry, fn.name, "branch");
            } else {
                fn.call_targets.push_back(in.target);
                ++branch_targets_recorded;
            }
        }
        track_values(values, fn, in, cur);

        cur += step;
        fn.end = cur;
        if (in.is_return || in.indirect) {
            if (in.cond != armv4t::Cond::AL) note_target(fn, cur, mode);
            break;
        }
        if (in.cond == armv4t::Cond::AL && in.is_branch && !in.is_call) break;
    }

    if (collided) {
        discovered.erase(key);
        pending_targets.clear();
        pending_loaded_targets.clear();
        pending_table_targets.clear();
        return;
    }
    fn.scan_end = fn.end;
    functions.push_back(std::move(fn));
}

// ---- The worklist driver ------------------------------------------------

namespace {

// A worklist entry; a pinned one is processed whatever the function limit.
struct QueuedSeed {
    FunctionSeed seed;
    bool pinned = false;
};

constexpr size_t kWorklistBrake = 2000000;

int64_t displacement(const Function& f) {
    return int64_t(f.source) - int64_t(f.entry);
}

}  // namespace

void FunctionFinder::run(uint64_t max_functions) {
    // Caller seeds: everything they lead to is discovered whatever the limit.
    std::unordered_set<uint64_t> caller_keys;
    for (const FunctionSeed& s : seeds) caller_keys.insert(function_key(s.addr, s.mode));
    const size_t caller_count = seeds.size();

    for (FunctionSeed& s : collect_code_copy_seeds()) seeds.push_back(std::move(s));

    for (const FunctionSeed& s : seeds)
        if (find_data_range(s.addr)) record_collision(s.addr, 0, s.name, "seed");

    std::unordered_set<uint64_t> known;
    std::unordered_map<uint64_t, size_t> first_seed;
    for (size_t i = 0; i < seeds.size(); ++i) {
        const uint64_t key = function_key(seeds[i].addr, seeds[i].mode);
        known.insert(key);
        first_seed.emplace(key, i);
    }

    std::vector<QueuedSeed> work;
    work.reserve(seeds.size());
    for (size_t i = 0; i < seeds.size(); ++i) work.push_back(QueuedSeed{seeds[i], i < caller_count});
    size_t untaken_pinned = caller_count;

    for (size_t p = 0; p < work.size(); ++p) {
        if (functions.size() >= max_functions && untaken_pinned == 0) break;
        if (work.size() > kWorklistBrake) {
            std::fprintf(stderr,
                         "[finder] WORKLIST BRAKE at %zu (pos=%zu functions=%zu) — halting; discovery is not "
                         "converging\n",
                         work.size(), p, functions.size());
            std::fflush(stderr);
            break;
        }
        const QueuedSeed entry = work[p];
        if (entry.pinned && untaken_pinned != 0) --untaken_pinned;

        const uint64_t key = function_key(entry.seed.addr, entry.seed.mode);
        bool children_pinned;
        if (entry.pinned || caller_keys.count(key))
            children_pinned = true;
        else if (functions.size() < max_functions)
            children_pinned = false;
        else
            continue;

        std::string name = entry.seed.name;
        uint32_t source = entry.seed.source;
        if (auto it = first_seed.find(key); it != first_seed.end()) {
            const FunctionSeed& first = seeds[it->second];
            if (!first.name.empty()) name = first.name;
            if (source == 0) source = first.source;
        }

        const size_t before = functions.size();
        discover_one(entry.seed.addr, entry.seed.mode, name, source, entry.seed.code_copy);
        if (functions.size() == before) continue;

        const Function& fn = functions.back();
        std::vector<QueuedSeed> fresh;
        auto take = [&](const FunctionSeed& s) {
            if (!known.insert(function_key(s.addr, s.mode)).second) return;
            fresh.push_back(QueuedSeed{s, children_pinned});
            if (children_pinned) ++untaken_pinned;
        };
        for (uint32_t t : fn.call_targets) {
            FunctionSeed s;
            s.addr = t;
            s.mode = fn.mode;
            s.code_copy = entry.seed.code_copy;
            if (fn.source != fn.entry) {
                // Same displacement as the function, when it stays in the image.
                const int64_t src = int64_t(t) - int64_t(fn.entry) + int64_t(fn.source);
                if (src >= 0 && src <= 0xFFFFFFFFll && src >= int64_t(image_base) &&
                    src < int64_t(image_base) + int64_t(image_size))
                    s.source = uint32_t(src);
            }
            take(s);
        }
        for (std::vector<FunctionSeed>* list :
             {&pending_targets, &pending_loaded_targets, &pending_table_targets}) {
            for (const FunctionSeed& s : *list) take(s);
            list->clear();
        }
        // Depth first: what this function reaches comes before older entries.
        work.insert(work.begin() + static_cast<std::ptrdiff_t>(p + 1), fresh.begin(), fresh.end());
    }

    if (!excluded.empty()) {
        std::vector<Function> kept;
        kept.reserve(functions.size());
        for (Function& f : functions)
            if (!excluded.count(f.entry)) kept.push_back(std::move(f));
        functions = std::move(kept);
    }

    std::sort(functions.begin(), functions.end(), [](const Function& a, const Function& b) {
        if (a.entry != b.entry) return a.entry < b.entry;
        return a.mode < b.mode;
    });

    // A function ends no later than the next function of its own instruction
    // set and address space; alias entries neither get clipped nor clip.
    const bool have_alias = !alias_keys.empty();
    auto is_alias = [&](const Function& f) {
        return have_alias && alias_keys.count(function_key(f.entry, f.mode));
    };
    for (size_t i = 0; i < functions.size(); ++i) {
        Function& f = functions[i];
        if (is_alias(f)) continue;
        for (size_t j = i + 1; j < functions.size(); ++j) {
            const Function& g = functions[j];
            if (g.mode != f.mode || displacement(g) != displacement(f) || is_alias(g)) continue;
            if (g.entry < f.end) f.end = g.entry;
            break;
        }
    }

    if (have_alias) {
        for (Function& a : functions) {
            if (!is_alias(a)) continue;
            Function* host = nullptr;
            for (Function& m : functions) {
                if (&m == &a || is_alias(m) || m.mode != a.mode || displacement(m) != displacement(a))
                    continue;
                if (m.entry < a.entry && a.entry < m.end && (!host || m.entry > host->entry)) host = &m;
            }
            if (host) {
                host->resume_entries.push_back(a.entry);
                a.merged = true;
            }
        }
        std::vector<Function> kept;
        kept.reserve(functions.size());
        for (Function& f : functions) {
            std::sort(f.resume_entries.begin(), f.resume_entries.end());
            if (!f.merged) kept.push_back(std::move(f));
        }
        functions = std::move(kept);
    }
}

}  // namespace tarnwick
