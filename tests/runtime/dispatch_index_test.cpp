// The dispatch index against a plain binary search over the
// same sorted rows: every pc of the tables' regions finds the same row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "runtime/dispatch_index.h"

namespace {

void frag_a(void) {}
void frag_b(void) {}

const DispatchEntry* binary_search(const std::vector<DispatchEntry>& rows, uint32_t pc, uint32_t thumb) {
    auto it = std::lower_bound(rows.begin(), rows.end(), pc,
                               [](const DispatchEntry& r, uint32_t v) { return r.guest_pc < v; });
    for (; it != rows.end() && it->guest_pc == pc; ++it) {
        if (((it->thumb & 0xFFu) != 0) == (thumb != 0)) return &*it;
    }
    return nullptr;
}

TEST(DispatchIndex, FindsWhatABinarySearchFinds) {
    std::vector<DispatchEntry> rows;
    uint32_t seed = 99;
    auto rnd = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // Rows in the BIOS, both RAMs and the cartridge, some pcs with both
    // instruction sets (in either order), Thumb rows whose thumb word has
    // high bits set, and a row at the very top of a region.
    for (uint32_t base : {0x00000000u, 0x02000000u, 0x03000000u, 0x08000000u, 0x09000000u}) {
        for (int i = 0; i < 300; ++i) {
            const uint32_t pc = base + ((rnd() % 0x8000u) & ~1u);
            rows.push_back({pc, (rnd() & 1u) ? 0x101u : 0u, (rnd() & 1u) ? frag_a : frag_b});
            if (i % 7 == 0) rows.push_back({pc, rows.back().thumb ? 0u : 1u, frag_a});
        }
    }
    rows.push_back({0x08FFFFFCu, 0, frag_a});
    std::stable_sort(rows.begin(), rows.end(),
                     [](const DispatchEntry& a, const DispatchEntry& b) { return a.guest_pc < b.guest_pc; });
    rows.erase(std::unique(rows.begin(), rows.end(),
                           [](const DispatchEntry& a, const DispatchEntry& b) {
                               return a.guest_pc == b.guest_pc && ((a.thumb & 0xFFu) != 0) == ((b.thumb & 0xFFu) != 0);
                           }),
               rows.end());

    const tarnwick::runtime_internal::DispatchIndex index(rows.data(), uint32_t(rows.size()));
    size_t found = 0;
    for (uint32_t base : {0x00000000u, 0x01000000u, 0x02000000u, 0x03000000u, 0x08000000u, 0x09000000u}) {
        for (uint32_t off = 0; off < 0x8400u; off += 2) {
            for (uint32_t thumb : {0u, 1u}) {
                const DispatchEntry* want = binary_search(rows, base + off, thumb);
                ASSERT_EQ(index.find(base + off, thumb), want) << std::hex << base + off << " thumb " << thumb;
                found += want != nullptr;
            }
        }
    }
    EXPECT_GT(found, 1000u);
    for (uint32_t pc : {0x08FFFFFCu, 0x08FFFFFEu, 0x0A000000u, 0xFFFFFFFEu, 0x0E000000u}) {
        EXPECT_EQ(index.find(pc, 0), binary_search(rows, pc, 0)) << std::hex << pc;
    }
}

TEST(DispatchIndex, EmptyTableFindsNothing) {
    const tarnwick::runtime_internal::DispatchIndex index(nullptr, 0);
    EXPECT_EQ(index.find(0x08000000u, 0), nullptr);
    EXPECT_EQ(index.find(0, 1), nullptr);
}

}  // namespace
