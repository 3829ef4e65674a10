// Hashed look-up of dispatch-table rows by guest pc and instruction set. The
// rows of a table are sorted by pc (an ARM and a Thumb row for one pc are
// adjacent, in either order). The index is an open-addressed table of
// (pc | set, row) pairs at most half full, 8 bytes a pair: for the game's
// 32,123 rows 512 KiB, so look-ups spread over the whole cartridge stay in
// the core's cache, where a page per KiB of guest code would not. A look-up
// is a multiply, then usually one pair read, instead of a binary search over
// the whole table.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/runtime.h"

namespace tarnwick::runtime_internal {

class DispatchIndex {
public:
    DispatchIndex() = default;
    DispatchIndex(const DispatchEntry* rows, uint32_t count) { build(rows, count); }

    void build(const DispatchEntry* rows, uint32_t count);

    // The first row for (pc, instruction set), or null; pc has bit 0 clear.
    const DispatchEntry* find(uint32_t pc, uint32_t thumb) const {
        const uint32_t key = pc | (thumb != 0 ? 1u : 0u);
        for (uint32_t at = slot_of(key);; at = (at + 1) & mask_) {
            const Pair& pair = pairs_[at];
            if (pair.row == 0) return nullptr;
            if (pair.key == key) return &rows_[pair.row - 1];
        }
    }

private:
    struct Pair {
        uint32_t key;  // pc | 1 for Thumb
        uint32_t row;  // row number + 1; 0 marks a free pair
    };

    uint32_t slot_of(uint32_t key) const { return (key * 0x9E3779B1u) >> shift_; }

    const DispatchEntry* rows_ = nullptr;
    // A table always has a free pair, so a search for an absent key ends.
    std::unique_ptr<Pair[]> pairs_ = std::make_unique<Pair[]>(2);
    uint32_t mask_ = 1;
    uint32_t shift_ = 31;
};

}  // namespace tarnwick::runtime_internal
