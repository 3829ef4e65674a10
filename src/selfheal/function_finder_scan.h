// What the function finder knows about register and memory values while it
// scans one function along its straight-line path. Everything starts unknown
// at each discovery and is dropped at its end.
#pragma once

#include <cstdint>

namespace tarnwick::finder_scan {

struct RegValue {
    bool known = false;
    uint32_t value = 0;
};

// The register equals `base` plus `delta` (made by plain register moves).
struct BaseAlias {
    bool valid = false;
    uint8_t base = 0;
    int32_t delta = 0;
};

// A word of known value that the function stored at (base register + offset).
struct StackSlot {
    bool valid = false;
    uint8_t base = 0;
    int32_t offset = 0;
    uint32_t value = 0;
};

struct IndexBound {
    bool valid = false;
    uint32_t bound = 0;  // the register is at most this
};

// The register equals `index` shifted left by `shift`.
struct ScaledIndex {
    bool valid = false;
    uint8_t shift = 0;
    bool bounded = false;
    uint32_t bound = 0;
    uint8_t index = 0xFF;
};

// The register equals `base` plus an index times `stride`.
struct TableAddress {
    bool valid = false;
    uint32_t base = 0;
    uint32_t stride = 0;
    bool bounded = false;
    uint32_t bound = 0;
};

struct CompareRecord {
    bool active = false;
    uint8_t reg = 0;
    uint32_t imm = 0;
    uint32_t addr = 0;
};

// A load from a candidate jump table whose result should be jumped through.
struct PendingDispatch {
    bool active = false;
    uint32_t base = 0;
    uint32_t entry_size = 0;
    bool bounded = false;
    uint32_t want = 0;
    uint8_t reg = 0;
};

struct ScanState {
    RegValue regs[16];
    BaseAlias alias[16];
    StackSlot slots[8];
    IndexBound bounds[16];
    ScaledIndex scaled[16];
    TableAddress tables[16];
    CompareRecord compare;
    PendingDispatch pending;
};

}  // namespace tarnwick::finder_scan
