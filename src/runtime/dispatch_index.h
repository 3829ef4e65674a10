// Direct-mapped look-up of dispatch-table rows by guest pc. The rows of a
// table are sorted by pc (an ARM and a Thumb row for one pc are adjacent, in
// either order); the index maps every even pc of each 16 MiB region the
// table touches to the first row of that pc, through pages of 512 halfword
// slots that exist only where rows are. A look-up is two loads and a compare
// instead of a binary search over the whole table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/runtime.h"

namespace tarnwick::runtime_internal {

class DispatchIndex {
public:
    DispatchIndex() = default;
    DispatchIndex(const DispatchEntry* rows, uint32_t count) { build(rows, count); }

    void build(const DispatchEntry* rows, uint32_t count);

    // The row for (pc, instruction set), or null; pc has bit 0 clear.
    const DispatchEntry* find(uint32_t pc, uint32_t thumb) const {
        const Region& region = regions_[(pc >> 24) & 0xFFu];
        const uint32_t page = (pc & 0xFFFFFFu) >> kPageShift;
        if (page >= region.page_count) return nullptr;
        const uint32_t* slots = region.pages[page];
        if (slots == nullptr) return nullptr;
        uint32_t i = slots[(pc & kPageMask) >> 1];
        if (i == 0) return nullptr;
        // Slot values are row number + 1; the rows of one pc follow each other.
        for (--i; i < count_ && rows_[i].guest_pc == pc; ++i) {
            if (((rows_[i].thumb & 0xFFu) != 0) == (thumb != 0)) return &rows_[i];
        }
        return nullptr;
    }

private:
    static constexpr uint32_t kPageShift = 10;  // 1 KiB of guest address space
    static constexpr uint32_t kPageMask = (1u << kPageShift) - 1;
    static constexpr uint32_t kSlotsPerPage = 1u << (kPageShift - 1);

    struct Region {
        uint32_t page_count = 0;
        std::unique_ptr<uint32_t*[]> pages;
    };

    const DispatchEntry* rows_ = nullptr;
    uint32_t count_ = 0;
    Region regions_[256];
    std::vector<std::unique_ptr<uint32_t[]>> storage_;
};

}  // namespace tarnwick::runtime_internal
