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

constexpr uint32_t kCopySource = kShapedCopySource;
constexpr uint32_t kRomWordTables = kShapedRomWordTables;
constexpr uint32_t kCaseTables = kShapedCaseTables;  // where sample jump tables go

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
                                        " " QM_TRANSLATED_CODE_FLAGS
                                        " -DQM_CONTRACT_FAST_PATHS=1 -I" QM_SOURCE_DIR "/src -I" QM_SOURCE_DIR
                                        "/generated -c '" +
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
