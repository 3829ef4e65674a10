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
#include <string>
#include <thread>
#include <vector>

#include "generator.h"
#include "inputs.h"
#include "manifest.h"

namespace {

using namespace tarnwick::recomp;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void put16(std::vector<uint8_t>& b, uint32_t addr, uint16_t v) {
    b[addr - kRomBase] = uint8_t(v);
    b[addr - kRomBase + 1] = uint8_t(v >> 8);
}

void put32(std::vector<uint8_t>& b, uint32_t addr, uint32_t v) {
    put16(b, addr, uint16_t(v));
    put16(b, addr + 2, uint16_t(v >> 16));
}

// Everyday instructions: ALU, a shift, a load, a store, a compare; each run
// ends with bx lr before the next entry (or after 48 instructions, leaving
// the rest of a long gap to stand for a literal pool).
std::vector<uint8_t> manifest_shaped_image(const Manifest& m) {
    std::vector<uint8_t> b(kRomSize, 0);
    static const uint16_t thumb[] = {0x1840, 0x00CA, 0x684B, 0x6093, 0x2805, 0x1C52};
    static const uint32_t arm[] = {0xE0800001, 0xE1A02181, 0xE5913004, 0xE5823008, 0xE3500005, 0xE2822001};
    for (size_t i = 0; i < m.game.size(); ++i) {
        const ManifestRow& r = m.game[i];
        if (r.pc < kRomBase) continue;
        uint32_t next = kRomBase + uint32_t(kRomSize);
        for (size_t j = i + 1; j < m.game.size(); ++j) {
            if (m.game[j].pc > r.pc) {
                next = m.game[j].pc;
                break;
            }
        }
        const uint32_t w = r.thumb ? 2 : 4;
        const uint32_t n = std::min<uint32_t>((next - r.pc) / w, 48);
        if (n == 0) continue;
        for (uint32_t k = 0; k + 1 < n; ++k) {
            if (r.thumb) {
                put16(b, r.pc + 2 * k, thumb[k % 6]);
            } else {
                put32(b, r.pc + 4 * k, arm[k % 6]);
            }
        }
        if (r.thumb) {
            put16(b, r.pc + 2 * (n - 1), 0x4770);
        } else {
            put32(b, r.pc + 4 * (n - 1), 0xE12FFF1E);
        }
    }
    for (const auto& t : m.thunk_tables) {
        for (uint32_t k = 0; k < t.count; ++k) {
            put16(b, t.base + 8 * k, kThunkLoad);
            put16(b, t.base + 8 * k + 2, kThunkBranch);
            put32(b, t.base + 8 * k + 4, 0x08000001);
        }
    }
    // The header: the entry branch, then data up to the game code.
    put32(b, kRomBase, 0xEA00002E);
    std::memset(&b[4], 0, 0xBC);
    std::memcpy(&b[0xAC], "AQME", 4);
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
    if (!write_files(out, res.files, &written, &error)) {
        std::fprintf(stderr, "recompiler_bench: %s\n", error.c_str());
        return 1;
    }
    const double write_s = since(t0);

    // One compile unit per part of a module file, as the build does; the
    // largest units first, so the longest compile starts at once.
    struct Unit {
        std::string src;
        std::string define;
        std::string label;
        size_t weight;
    };
    std::vector<Unit> units;
    for (const auto& f : res.files) {
        const std::string stem = f.name.substr(0, f.name.size() - 2);
        const size_t rows = module_rows(m, stem).size();
        if (rows == 0) {
            units.push_back({out + "/" + f.name, "", f.name, f.text.size()});
            continue;
        }
        const size_t parts = (rows + kFragmentPartRows - 1) / kFragmentPartRows;
        for (size_t k = 0; k < parts; ++k) {
            units.push_back({out + "/" + f.name, " -DQM_FRAGMENT_PART=" + std::to_string(k),
                             f.name + " part " + std::to_string(k), f.text.size() / parts});
        }
    }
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
                const std::string cmd =
                    std::string(QM_C_COMPILER) +
                    " -O1 -foptimize-sibling-calls -g0 -w -fno-strict-aliasing -DQM_CONTRACT_FAST_PATHS=1 -I" QM_SOURCE_DIR
                    "/src -I" QM_SOURCE_DIR "/generated" +
                    units[i].define + " -c '" + units[i].src + "' -o '" + obj + "'";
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
    std::printf("recompiler_bench: checks and generation %.2f s, writing %.2f s\n", gen_s, write_s);
    std::printf(
        "recompiler_bench: compilation of %zu units %.1f s wall with %u jobs (%.1f s summed; longest %s "
        "%.1f s)\n",
        units.size(), compile_s, jobs, sum, units[worst_i].label.c_str(), worst);
    std::printf("recompiler_bench: total %.1f s\n", gen_s + write_s + compile_s);
    return 0;
}
