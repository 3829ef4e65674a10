/*
 * Keeps one trace object for the whole program behind a few free functions. Setup opens the output
 * first and registers regions second, because opening clears the region list and fixes the window
 * that registration tests against. Each pass then compares live memory with the shadows and writes
 * out the differences.
 */
#include "session/memory_trace.h"

#include <cstdlib>

#include "gba/bus.h"

namespace tarnwick {

namespace {

MemoryTrace s_trace;

// Base 0 reads "0x100" as 256 and "010" as octal 8. Text without digits gives 0; the fallback is
// only for an unset or empty variable.
uint32_t env_u32(const char* name, uint32_t fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    return static_cast<uint32_t>(std::strtoul(v, nullptr, 0));
}

}  // namespace

MemoryTrace::~MemoryTrace() {
    close();
}

bool MemoryTrace::open(const std::string& path, uint32_t lo, uint32_t hi) {
    close();
    file_ = std::fopen(path.c_str(), "w");
    lo_ = lo;
    hi_ = hi;
    primed_ = false;
    calls_ = 0;
    regions_.clear();
    return file_ != nullptr;
}

void MemoryTrace::add_trace_region(uint32_t base, const uint8_t* live, uint64_t size) {
    // The window's end is inclusive, the region's exclusive: 0x40000 bytes at 0x02000000 are
    // skipped when lo is 0x02040000.
    if (hi_ >= base && lo_ < base + size)
        regions_.push_back({base, live, size, std::vector<uint8_t>(size, 0)});
}

void MemoryTrace::trace_changes() {
    if (!file_) return;
    for (TraceRegion& r : regions_) {
        for (uint64_t i = 0; i < r.size; ++i) {
            const uint8_t now = r.live[i];
            const uint8_t old = r.shadow[i];
            if (now == old) continue;
            const uint64_t adr = r.base + i;
            // Shadows start zeroed, so an unprimed pass would report every non-zero byte in the
            // window.
            if (primed_ && adr >= lo_ && adr <= hi_) {
                std::fprintf(
                    file_, "{\"f\":%llu,\"adr\":\"0x%08llx\",\"old\":\"0x%02x\",\"val\":\"0x%02x\"}\n",
                    static_cast<unsigned long long>(calls_), static_cast<unsigned long long>(adr), old, now);
            }
            r.shadow[i] = now;
        }
    }
    primed_ = true;
    // Counted after the pass, so the silent first pass is 0 and the earliest line has "f":1.
    ++calls_;
    std::fflush(file_);
}

void MemoryTrace::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    regions_.clear();
}

void set_up_memory_trace(gba::GbaBus& bus) {
    const char* path = std::getenv("TARNWICK_WRAM_TRACE");
    if (!path) return;
    const uint32_t lo = env_u32("TARNWICK_WRAM_TRACE_LO", 0);
    const uint32_t hi = env_u32("TARNWICK_WRAM_TRACE_HI", 0xFFFFFFFFu);
    // A variable that is set but empty still turns the trace on, under the default name.
    if (!s_trace.open(*path ? path : "tarnwick_trace.jsonl", lo, hi)) return;
    s_trace.add_trace_region(0x02000000, bus.ewram, gba::kEwramSize);
    s_trace.add_trace_region(0x03000000, bus.iwram, gba::kIwramSize);
    s_trace.add_trace_region(0x04000000, bus.io.regs, gba::kIoSize);
    s_trace.add_trace_region(0x05000000, bus.palette, gba::kPaletteSize);
    s_trace.add_trace_region(0x06000000, bus.vram, gba::kVramSize);
    s_trace.add_trace_region(0x07000000, bus.oam, gba::kOamSize);
}

void trace_memory_changes() {
    s_trace.trace_changes();
}

bool memory_trace_on() {
    return s_trace.is_open();
}

void close_memory_trace() {
    s_trace.close();
}

}  // namespace tarnwick
