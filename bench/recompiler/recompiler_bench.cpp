// How long the native game takes to build: generation and compilation of
// every manifest row from a synthetic 8 MiB image shaped like the game (code
// at every entry up to the next one, every thunk table in place), with the
// same compiler and flags the build uses for generated sources.
//
//   recompiler_bench [--jobs N] [--out DIR]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "generator.h"
#include "inputs.h"
#include "manifest.h"
#include "shaped_image.h"

namespace {

using namespace tarnwick::recomp;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

constexpr uint32_t kCopySource = 0x08700000;     // where the image keeps the IWRAM code
// Jump tables the manifest gives as ROM words, 0x1000 bytes each: room for
// 112 of them between the IWRAM/EWRAM code sources and the sample tables.
constexpr uint32_t kRomWordTables = 0x08780000;
constexpr uint32_t kCaseTables = 0x087F0000;     // where sample jump tables go

uint32_t thumb_bl_hi(uint32_t pc, uint32_t target) {
    const int32_t off = int32_t(target - (pc + 4));
    return 0xF000u | ((uint32_t(off) >> 12) & 0x7FFu);
}
uint32_t thumb_bl_lo(uint32_t pc, uint32_t target) {
    const int32_t off = int32_t(target - (pc + 4));
    return 0xF800u | ((uint32_t(off) >> 1) & 0x7FFu);
}
uint32_t arm_branch(uint32_t pc, uint32_t target, bool link) {
    return (link ? 0xEB000000u : 0xEA000000u) | ((uint32_t(int32_t(target - (pc + 8)) >> 2)) & 0xFFFFFFu);
}

// Where the image holds the bytes of a guest address: code copied into RAM
// lies at its ROM source.
uint32_t image_address(const Manifest& m, uint32_t pc) {
    const CodeCopy* c = code_copy_of(m, pc, 2);
    return c != nullptr ? c->source + (pc - c->base) : pc;
}

void put_branch(std::vector<uint8_t>& b, const Manifest& m, uint32_t pc, bool thumb, uint32_t target,
                bool link) {
    const uint32_t at = image_address(m, pc);
    if (thumb && link) {
        put_le16(b, at, uint16_t(thumb_bl_hi(pc, target)));
        put_le16(b, at + 2, uint16_t(thumb_bl_lo(pc + 2, target + 2)));
    } else if (thumb) {
        put_le16(b, at, uint16_t(0xE000u | ((uint32_t(int32_t(target - (pc + 4)) >> 1)) & 0x7FFu)));
    } else {
        put_le32(b, at, arm_branch(pc, target, link));
    }
}

// Gives the copied IWRAM code of the boot module its copies when the
// manifest names none yet, so that those rows are generated too; copies
// whose source is a ROM word get a source in the image (the word itself is
// written with the image).
void add_iwram_copies(Manifest& m) {
    if (m.code_copies.empty()) {
        const std::pair<uint32_t, uint32_t> stretches[] = {{0x03000000, 0x658}, {0x03001388, 0x78}};
        for (const auto& s : stretches)
            m.code_copies.push_back({"boot", s.first, s.second, kCopySource + (s.first - 0x03000000)});
    }
    place_copy_sources(&m, kCopySource);
}

// One sample fact of each kind the manifest does not have yet, on Thumb rows
// in the ROM with room after them, so that every form is generated and
// compiled once.
size_t add_sample_facts(Manifest& m) {
    std::set<std::string> have;
    for (const auto& [module, facts] : m.facts) {
        for (const auto& f : facts) have.insert(f.fact);
    }
    std::vector<const ManifestRow*> roomy;
    for (size_t i = 1; i + 1 < m.game.size() && roomy.size() < 9; ++i) {
        const ManifestRow& r = m.game[i];
        const ManifestRow& prev = m.game[i - 1];
        if (r.pc < kRomBase || !r.thumb || !prev.thumb || prev.module != r.module ||
            thunk_table_of(m, r.pc) || thunk_table_of(m, prev.pc) || m.game[i + 1].pc < r.pc + 24 ||
            r.pc < prev.pc + 8)
            continue;
        if (!roomy.empty() && roomy.back()->pc + 64 > r.pc) continue;
        roomy.push_back(&r);
    }
    if (roomy.size() < 9) return 0;
    auto hex = [](uint32_t v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08X", v);
        return std::string(buf);
    };
    size_t added = 0;
    auto add = [&](const ManifestRow* r, uint32_t pc, const char* fact, const std::string& value) {
        if (have.count(fact)) return;
        auto& list = m.facts[r->module];
        SiteFact f{pc, true, fact, value, "bench sample"};
        list.insert(std::upper_bound(list.begin(), list.end(), f,
                                     [](const SiteFact& a, const SiteFact& b) { return a.pc < b.pc; }),
                    f);
        ++added;
    };
    add(roomy[0], roomy[0]->pc + 4, "far_branch", hex(roomy[0]->pc));
    add(roomy[1], roomy[1]->pc - 4, "mov_r12_pc_call", hex(roomy[2]->pc | 1));
    add(roomy[3], roomy[3]->pc + 6, "local_loop", hex(roomy[3]->pc + 2));
    add(roomy[4], roomy[4]->pc, "data_as_code", hex(roomy[4]->pc + 4));
    add(roomy[5], roomy[5]->pc, "jump_case", hex(kCaseTables));
    add(roomy[6], roomy[6]->pc + 4, "idle_backedge", "");
    add(roomy[6], roomy[6]->pc + 8, "bx_jump", "");
    add(roomy[6], roomy[6]->pc + 10, "bx_return", "");
    add(roomy[7], roomy[7]->pc, "fragment_end", hex(roomy[7]->pc + 6));
    // A direct call into the nearest Thumb row of another module.
    const ManifestRow* callee = nullptr;
    for (const auto& r : m.game) {
        if (r.pc >= kRomBase && r.thumb && r.module != roomy[8]->module &&
            (callee == nullptr ||
             std::llabs(int64_t(r.pc) - roomy[8]->pc) < std::llabs(int64_t(callee->pc) - roomy[8]->pc)))
            callee = &r;
    }
    if (callee != nullptr && std::llabs(int64_t(callee->pc) - roomy[8]->pc) < (1 << 22))
        add(roomy[8], roomy[8]->pc + 2, "direct_call", callee->symbol);
    return added;
}

// Writes the instruction shape each fact stands for at its site.
void put_fact_sites(std::vector<uint8_t>& b, const Manifest& m) {
    std::map<uint32_t, uint32_t> table_fill;  // jump table -> cases written
    for (const auto& [module, facts] : m.facts) {
        if (module == "bios") continue;
        for (const SiteFact& f : facts) {
            uint32_t v = 0;
            const bool has_value = parse_hex_word(f.value, &v);
            const uint32_t at = image_address(m, f.pc);
            if (at < kRomBase || at >= kRomBase + kRomSize - 8) continue;
            if (f.fact == "far_branch" && has_value) {
                put_branch(b, m, f.pc, f.thumb, v & ~1u, true);
            } else if (f.fact == "mov_r12_pc_call") {
                if (f.thumb) {
                    put_le16(b, at, 0x46FC);      // mov r12, pc
                    put_le16(b, at + 2, 0x4718);  // bx r3
                } else {
                    put_le32(b, at, 0xE1A0C00F);
                    put_le32(b, at + 4, 0xE12FFF13);
                }
            } else if (f.fact == "local_loop" && has_value) {
                put_branch(b, m, f.pc, f.thumb, v, false);
            } else if (f.fact == "idle_backedge") {
                const ManifestRow* owner = nullptr;
                for (const auto& r : m.game) {
                    if (r.pc <= f.pc && r.module == module) owner = &r;
                }
                if (owner != nullptr && owner->pc < f.pc) {
                    put_branch(b, m, f.pc, f.thumb, owner->pc, false);
                } else {
                    // The fact names the loop's head: close the loop with a
                    // backward B two instructions on, before the next entry.
                    const uint32_t w = f.thumb ? 2 : 4;
                    uint32_t next = f.pc + 3 * w;
                    for (const auto& r : m.game) {
                        if (r.pc > f.pc) next = std::min(next, r.pc);
                    }
                    if (next >= f.pc + 2 * w) put_branch(b, m, next - w, f.thumb, f.pc, false);
                }
            } else if (f.fact == "bx_jump" || f.fact == "bx_return") {
                if (f.thumb) {
                    put_le16(b, at, f.fact == "bx_jump" ? 0x4708 : 0x4770);  // bx r1 / bx lr
                } else {
                    put_le32(b, at, f.fact == "bx_jump" ? 0xE12FFF11 : 0xE12FFF1E);
                }
            } else if (f.fact == "jump_case" && has_value) {
                const uint32_t k = table_fill[v]++;
                if (image_address(m, v + 4 * k) >= kRomBase)
                    put_le32(b, image_address(m, v + 4 * k), f.pc | (f.thumb ? 1u : 0u));
            } else if (f.fact == "data_as_code") {
                if (f.thumb) put_le16(b, at, 0xE801);  // undefined as Thumb code
            } else if (f.fact == "direct_call") {
                for (const auto& r : m.game) {
                    if (r.symbol == f.value) put_branch(b, m, f.pc, r.thumb, r.pc, true);
                }
            }
        }
    }
}

// Everyday instructions at every entry, each run ending with bx lr before
// the next entry (or after 48 instructions, leaving the rest of a long gap
// to stand for a literal pool). Code copied into RAM is written at its ROM
// source; every fact's site gets its shape, every ROM word the manifest
// names a plausible value.
// How many jump tables the manifest gives as ROM words.
size_t rom_word_tables(const Manifest& m) {
    std::set<uint32_t> words;
    for (const auto& [module, facts] : m.facts) {
        for (const SiteFact& f : facts) {
            uint32_t word = 0;
            if (f.fact == "jump_case" && parse_rom_word(f.value, &word)) words.insert(word);
        }
    }
    return words.size();
}

std::vector<uint8_t> manifest_shaped_image(const Manifest& m) {
    std::vector<uint8_t> b(kRomSize, 0);
    for (size_t i = 0; i < m.game.size(); ++i) {
        const ManifestRow& r = m.game[i];
        const CodeCopy* copy = code_copy_of(m, r.pc, r.thumb ? 2 : 4);
        if (r.pc < kRomBase && copy == nullptr) continue;
        uint32_t next = copy != nullptr ? copy->base + copy->size : kRomBase + uint32_t(kRomSize);
        for (size_t j = i + 1; j < m.game.size(); ++j) {
            if (m.game[j].pc > r.pc) {
                next = std::min(next, m.game[j].pc);
                break;
            }
        }
        const uint32_t w = r.thumb ? 2 : 4;
        put_everyday_run(b, image_address(m, r.pc), r.thumb, std::min<uint32_t>((next - r.pc) / w, 48));
    }
    put_thunk_tables(m, b, 0x08000001);
    put_fact_sites(b, m);
    put_rom_words(m, b, kRomWordTables);
    put_header(b);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    std::string out = (std::filesystem::temp_directory_path() / "qm_recompiler_bench").string();
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--jobs") && i + 1 < argc) {
            jobs = unsigned(std::max(1, std::atoi(argv[++i])));
        } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
            out = argv[++i];
        } else {
            std::fprintf(stderr, "usage: recompiler_bench [--jobs N] [--out DIR]\n");
            return 2;
        }
    }

    Manifest m;
    std::string error;
    if (!load_manifest(QM_SOURCE_DIR "/manifest", &m, &error)) {
        std::fprintf(stderr, "recompiler_bench: %s\n", error.c_str());
        return 1;
    }
    add_iwram_copies(m);
    const size_t samples = add_sample_facts(m);
    if (const size_t tables = rom_word_tables(m); tables > (kCaseTables - kRomWordTables) / 0x1000u) {
        std::fprintf(stderr, "recompiler_bench: the manifest gives %zu jump tables as ROM words, room for %u\n",
                     tables, (kCaseTables - kRomWordTables) / 0x1000u);
        return 1;
    }
    const std::vector<uint8_t> rom = manifest_shaped_image(m);
    std::vector<std::string> faults;
    if (!check_rom(m, rom, &faults)) {
        for (const auto& f : faults) std::fprintf(stderr, "recompiler_bench: %s\n", f.c_str());
        return 1;
    }

    auto t0 = Clock::now();
    const ImageIdentity id = identify(rom);
    GenOptions opt;
    opt.all_rows = true;
    const GenResult res = generate_game(m, rom, id, opt);
    const double gen_s = since(t0);
    if (!res.errors.empty()) {
        std::fprintf(stderr, "recompiler_bench: %s\n", res.errors.front().c_str());
        return 1;
    }
    size_t bytes = 0;
    for (const auto& f : res.files) bytes += f.text.size();
    t0 = Clock::now();
    std::filesystem::remove_all(out);
    size_t written = 0;
    if (!write_files(out, res.files, &written, &error) || !write_files(out, res.units, &written, &error)) {
        std::fprintf(stderr, "recompiler_bench: %s\n", error.c_str());
        return 1;
    }
    const double write_s = since(t0);

    // One compile unit per part of a module file, as the build does; the
    // largest units first, so the longest compile starts at once.
    struct Unit {
        std::string src;
        std::string label;
        size_t weight;
    };
    std::vector<Unit> units;
    for (const auto& f : res.files) {
        const std::string stem = f.name.substr(0, f.name.size() - 2);
        if (module_rows(m, stem).empty()) units.push_back({out + "/" + f.name, f.name, f.text.size()});
    }
    for (const auto& u : res.units) units.push_back({out + "/" + u.name, u.name, u.text.size()});
    std::sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return a.weight > b.weight; });
    std::vector<double> seconds(units.size(), 0.0);
    std::atomic<size_t> next{0};
    std::atomic<int> failures{0};
    t0 = Clock::now();
    std::vector<std::thread> pool;
    for (unsigned j = 0; j < jobs; ++j) {
        pool.emplace_back([&] {
            for (size_t i; (i = next++) < units.size();) {
                const std::string obj = out + "/unit" + std::to_string(i) + ".o";
                const std::string cmd = std::string(QM_C_COMPILER) +
                                        " -O1 -foptimize-sibling-calls -fno-tree-pta -fno-dse -g0 -w "
                                        "-fno-strict-aliasing -DQM_CONTRACT_FAST_PATHS=1 -I" QM_SOURCE_DIR
                                        "/src -I" QM_SOURCE_DIR "/generated -c '" +
                                        units[i].src + "' -o '" + obj + "'";
                const auto c0 = Clock::now();
                if (std::system(cmd.c_str()) != 0) ++failures;
                seconds[i] = since(c0);
            }
        });
    }
    for (auto& t : pool) t.join();
    const double compile_s = since(t0);
    if (failures != 0) {
        std::fprintf(stderr, "recompiler_bench: %d units failed to compile\n", failures.load());
        return 1;
    }
    double sum = 0, worst = 0;
    size_t worst_i = 0;
    for (size_t i = 0; i < seconds.size(); ++i) {
        sum += seconds[i];
        if (seconds[i] > worst) {
            worst = seconds[i];
            worst_i = i;
        }
    }
    std::printf("recompiler_bench: %zu manifest rows, %zu fragments, %zu files, %.1f MiB of C\n",
                m.game.size(), res.fragments, res.files.size(), double(bytes) / (1024.0 * 1024.0));
    size_t facts = 0;
    for (const auto& [module, list] : m.facts) facts += list.size();
    std::printf(
        "recompiler_bench: %zu fact sites (%zu samples of kinds the manifest has none of yet), %zu "
        "fragments of code copied into IWRAM\n",
        facts, samples, res.ram_fragments);
    std::printf("recompiler_bench: checks and generation %.2f s, writing %.2f s\n", gen_s, write_s);
    std::printf(
        "recompiler_bench: compilation of %zu units %.1f s wall with %u jobs (%.1f s summed; longest %s "
        "%.1f s)\n",
        units.size(), compile_s, jobs, sum, units[worst_i].label.c_str(), worst);
    std::printf("recompiler_bench: total %.1f s\n", gen_s + write_s + compile_s);
    return 0;
}
