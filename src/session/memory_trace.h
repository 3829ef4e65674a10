// Memory change trace: with TARNWICK_WRAM_TRACE set, the guest's RAM, I/O
// registers, palette, VRAM and OAM are compared with a shadow copy once per
// frame and every changed byte inside the address window
// (TARNWICK_WRAM_TRACE_LO .. TARNWICK_WRAM_TRACE_HI) becomes one JSON line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace gba {
class GbaBus;
}

namespace tarnwick {

class MemoryTrace {
public:
    MemoryTrace() = default;
    MemoryTrace(const MemoryTrace&) = delete;
    MemoryTrace& operator=(const MemoryTrace&) = delete;
    ~MemoryTrace();

    // Opens the file (replacing an old one) and sets the window; false when
    // the file cannot be opened, which leaves the trace off.
    bool open(const std::string& path, uint32_t lo, uint32_t hi);
    // Registers a region when the window overlaps it.
    void add_trace_region(uint32_t base, const uint8_t* live, uint64_t size);
    // One comparison pass; nothing when the trace is off. The first pass only
    // fills the shadows.
    void trace_changes();
    bool is_open() const { return file_ != nullptr; }
    size_t region_count() const { return regions_.size(); }
    void close();

private:
    struct TraceRegion {
        uint32_t base;
        const uint8_t* live;
        uint64_t size;
        std::vector<uint8_t> shadow;
    };
    std::FILE* file_ = nullptr;
    uint32_t lo_ = 0, hi_ = 0xFFFFFFFFu;
    std::vector<TraceRegion> regions_;
    bool primed_ = false;
    uint64_t calls_ = 0;
};

// The session's trace, set up from the environment at start-up (nothing when
// TARNWICK_WRAM_TRACE is not set) and closed at shutdown.
void set_up_memory_trace(gba::GbaBus& bus);
void trace_memory_changes();
bool memory_trace_on();
void close_memory_trace();

}  // namespace tarnwick
