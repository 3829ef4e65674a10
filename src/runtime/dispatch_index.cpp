#include "runtime/dispatch_index.h"

namespace tarnwick::runtime_internal {

void DispatchIndex::build(const DispatchEntry* rows, uint32_t count) {
    rows_ = rows;
    uint32_t bits = 1;
    while ((1u << bits) < 2u * count && bits < 31) ++bits;
    mask_ = (1u << bits) - 1;
    shift_ = 32 - bits;
    pairs_ = std::make_unique<Pair[]>(size_t{mask_} + 1);  // zeroed: all free
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t pc = rows[i].guest_pc;
        // A row with bit 0 set can never match a dispatched pc.
        if (pc & 1u) continue;
        const uint32_t key = pc | ((rows[i].thumb & 0xFFu) != 0 ? 1u : 0u);
        for (uint32_t at = slot_of(key);; at = (at + 1) & mask_) {
            Pair& pair = pairs_[at];
            if (pair.row == 0) {
                pair = {key, i + 1};
                break;
            }
            if (pair.key == key) break;  // the first row of a pc and set answers
        }
    }
}

}  // namespace tarnwick::runtime_internal
