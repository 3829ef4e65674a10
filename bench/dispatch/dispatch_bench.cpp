// Dispatch-table look-ups on a table of the game's size: 32,123 rows spread
// over 4 MiB of cartridge code (mostly Thumb, some ARM, a few pcs with both),
// looked up at the pcs a running game dispatches to (rows, and misses in
// between). Prints look-ups per second of the hashed index and of the
// binary search it replaced.
//
//   dispatch_bench [lookups]    (default 50,000,000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/dispatch_index.h"

namespace {

// The benchmark builds one sorted row table from a fixed-seed generator, draws 65,536 look-up
// targets from it, and sends the same targets through the hashed index and the binary search. Both
// finders go through one timing routine that returns the fastest round and its hits. Unequal hit
// counts end the run with an error before any speed is printed.
void fragment(void) {}

// Narrows to the first row whose guest_pc is not below pc, so rows must be sorted by guest_pc. A
// pc above every row leaves lo at n, and the scan then ends at once with null.
const DispatchEntry* binary_search(const DispatchEntry* rows, uint32_t n, uint32_t pc, uint32_t thumb) {
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (rows[mid].guest_pc < pc) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // A pc can have both an ARM and a Thumb row, so equal pcs are scanned until the mode agrees.
    // Only the low byte of thumb counts, and any non-zero value means Thumb.
    for (uint32_t i = lo; i < n && rows[i].guest_pc == pc; ++i) {
        if (((rows[i].thumb & 0xFFu) != 0) == (thumb != 0)) return &rows[i];
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const long lookups = argc > 1 ? std::strtol(argv[1], nullptr, 0) : 50000000;
    if (lookups <= 0) {
        std::fprintf(stderr, "dispatch_bench: look-up count must be positive\n");
        return 2;
    }
    constexpr uint32_t kRows = 32123;
    std::vector<DispatchEntry> rows;
    uint32_t seed = 2024;
    auto rnd = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly (the lowest just alternates), so they
        // are dropped before the modulo picks.
        return seed >> 8;
    };
    uint32_t pc = 0x08000200u;
    while (rows.size() < kRows) {
        // Steps run from 8 to 246 bytes. Rounding an ARM pc down takes back at most 2, so two
        // steps never share a pc.
        pc += 2u * (4u + rnd() % 120u);
        const bool arm = rnd() % 8 == 0;
        const uint32_t at = arm ? (pc & ~3u) : pc;
        rows.push_back({at, arm ? 0u : 1u, fragment});
        // The size check keeps the table at exactly kRows, the count that the picks and both
        // finders use.
        if (rnd() % 50 == 0 && rows.size() < kRows) rows.push_back({at, arm ? 1u : 0u, fragment});
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const DispatchEntry& a, const DispatchEntry& b) { return a.guest_pc < b.guest_pc; });
    // Targets: three in four are rows, the rest pcs between rows.
    std::vector<std::pair<uint32_t, uint32_t>> targets;
    for (int i = 0; i < 1 << 16; ++i) {
        const DispatchEntry& r = rows[rnd() % kRows];
        if (i % 4 == 3) {
            // Lands 2 to 16 bytes past a row. With a gap of 8 bytes an offset of 8 meets the next
            // row, so some of these can hit.
            targets.push_back({(r.guest_pc + 2u * (1u + rnd() % 8u)) & ~1u, 1u});
        } else {
            targets.push_back({r.guest_pc, r.thumb & 0xFFu});
        }
    }

    const auto t_build = std::chrono::steady_clock::now();
    const tarnwick::runtime_internal::DispatchIndex index(rows.data(), kRows);
    const double build_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t_build).count();

    auto run = [&](auto&& find) {
        double best = 1e300;
        uint64_t hits = 0;
        for (int round = 0; round < 3; ++round) {
            hits = 0;
            const auto t0 = std::chrono::steady_clock::now();
            for (long i = 0; i < lookups; ++i) {
                // The mask wraps around the 65,536 targets and must match their count.
                const auto& t = targets[static_cast<size_t>(i) & 0xFFFFu];
                // Summing the results keeps the compiler from dropping the look-ups.
                hits += find(t.first, t.second) != nullptr;
            }
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return std::make_pair(best, hits);
    };
    const auto [t_index, hits_index] = run([&](uint32_t p, uint32_t th) { return index.find(p, th); });
    const auto [t_search, hits_search] =
        run([&](uint32_t p, uint32_t th) { return binary_search(rows.data(), kRows, p, th); });
    if (hits_index != hits_search) {
        std::fprintf(stderr, "dispatch_bench: the index found %llu rows, the search %llu\n",
                     static_cast<unsigned long long>(hits_index), static_cast<unsigned long long>(hits_search));
        return 1;
    }
    std::printf("dispatch_bench: %u rows, %ld look-ups (%llu hits), index built in %.2f ms\n", kRows, lookups,
                static_cast<unsigned long long>(hits_index), build_s * 1000.0);
    std::printf("hashed index:        %.3f s = %.1f M look-ups/s (%.2f ns each, fastest of 3)\n", t_index,
                lookups / t_index / 1e6, t_index * 1e9 / lookups);
    std::printf("binary search:       %.3f s = %.1f M look-ups/s (%.2f ns each, fastest of 3)\n", t_search,
                lookups / t_search / 1e6, t_search * 1e9 / lookups);
    return 0;
}
