#include "runtime/dispatch_index.h"

namespace tarnwick::runtime_internal {

void DispatchIndex::build(const DispatchEntry* rows, uint32_t count) {
    rows_ = rows;
    count_ = count;
    storage_.clear();
    for (Region& region : regions_) region = Region{};

    // Pages reach up to the highest pc of each region.
    uint32_t last_page[256] = {};
    bool used[256] = {};
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t pc = rows[i].guest_pc;
        const uint32_t r = pc >> 24;
        const uint32_t page = (pc & 0xFFFFFFu) >> kPageShift;
        if (!used[r] || page > last_page[r]) last_page[r] = page;
        used[r] = true;
    }
    for (uint32_t r = 0; r < 256; ++r) {
        if (!used[r]) continue;
        regions_[r].page_count = last_page[r] + 1;
        regions_[r].pages = std::make_unique<uint32_t*[]>(regions_[r].page_count);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t pc = rows[i].guest_pc;
        // A row with bit 0 set can never match a dispatched pc.
        if (pc & 1u) continue;
        // Only the first row of a pc is recorded; the look-up walks on.
        if (i > 0 && rows[i - 1].guest_pc == pc) continue;
        Region& region = regions_[pc >> 24];
        uint32_t*& slots = region.pages[(pc & 0xFFFFFFu) >> kPageShift];
        if (slots == nullptr) {
            storage_.push_back(std::make_unique<uint32_t[]>(kSlotsPerPage));
            slots = storage_.back().get();
        }
        uint32_t& slot = slots[(pc & kPageMask) >> 1];
        if (slot == 0) slot = i + 1;
    }
}

}  // namespace tarnwick::runtime_internal
