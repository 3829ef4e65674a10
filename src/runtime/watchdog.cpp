#include "runtime/watchdog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gba/bus.h"
#include "gba/mp2k_detect.h"
#include "gba/ppu.h"
#include "runtime/runtime.h"
#include "runtime/runtime_host.h"

namespace tarnwick {

std::atomic<uint8_t> g_sampling{0};
std::thread g_sampler;
std::unordered_map<uint32_t, uint64_t> g_pc_hist;

namespace {

constexpr uint32_t kHangTraceEvents = 4096;
constexpr uint32_t kHangFpTailRecords = 16384;
constexpr const char* kHangReason = "guest has not HALTed for several seconds — likely a busy-spin freeze";

RuntimeTraceEntry s_hang_trace[kHangTraceEvents];

std::string symbol_annotation(uint32_t pc) {
    int32_t offset = 0;
    const char* name = gba_symbol_lookup(pc, &offset);
    if (!name) return {};
    char buf[160];
    std::snprintf(buf, sizeof buf, " <%s+0x%X>", name, static_cast<unsigned>(offset));
    return buf;
}

void write_hang_trace_csv() {
    const uint32_t n = runtime_trace_copy_recent(s_hang_trace, kHangTraceEvents);
    FILE* f = std::fopen("hang_trace.csv", "w");
    if (!f) {
        std::fprintf(stderr, "[hang-watchdog] could not create hang_trace.csv.\n");
        return;
    }
    std::fputs("seq,cycles,kind,pc,addr,value,aux,r0,r1,r2,r3,r4,r5,r12,sp,lr\n", f);
    for (uint32_t i = 0; i < n; ++i) {
        const RuntimeTraceEntry& e = s_hang_trace[i];
        std::fprintf(
            f,
            "%u,%llu,%u,0x%08X,0x%08X,0x%08X,0x%X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,0x%08X,"
            "0x%08X\n",
            e.seq, static_cast<unsigned long long>(e.cycles), e.kind, e.pc, e.addr, e.value, e.aux, e.r0,
            e.r1, e.r2, e.r3, e.r4, e.r5, e.r12, e.sp, e.lr);
    }
    // A full disk shows only in the error flag and at the close.
    const bool ok = !std::ferror(f);
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "[hang-watchdog] could not write hang_trace.csv (disk full or not writable).\n");
        return;
    }
    std::fprintf(
        stderr,
        "[hang-watchdog] wrote hang_trace.csv (%u mem-write/branch records — frozen at spin onset; find the "
        "corrupt-value writer here).\n",
        n);
}

void sampler_exit_handler() {
    g_sampling.store(0);
    if (g_sampler.joinable()) g_sampler.join();
    dump_sample_hist("exit");
}

}  // namespace

void dump_hang_state() {
    gba::GbaBus* bus = active_bus();
    if (!bus) return;

    std::string m4a;
    gba::mp2k_dump_live(*bus, m4a);

    std::string regs;
    char buf[256];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(buf, sizeof buf, "r%d=0x%08X ", i, g_cpu.R[i]);
        regs += buf;
    }

    const uint32_t r0 = g_cpu.R[0];
    char obj[256];
    int len = std::snprintf(obj, sizeof obj, "obj@r0=0x%08X  *(r0+0x5c)=0x%08X  obj[0x00..0x60]:", r0,
                            bus->read32(r0 + 0x5C));
    for (uint32_t off = 0; off < 0x60 && len < static_cast<int>(sizeof obj) - 1; off += 4) {
        len +=
            std::snprintf(obj + len, sizeof obj - static_cast<size_t>(len), " %08X", bus->read32(r0 + off));
    }

    const auto cycles = static_cast<unsigned long long>(g_runtime_cycles);
    const auto vblanks = static_cast<unsigned long long>(g_runtime_vblank_starts);
    std::fprintf(stderr,
                 "\n[hang-watchdog] %s\n  pc=0x%08X cpsr=0x%08X cycles=%llu vblank_starts=%llu\n  %s\n  %s\n "
                 " m4a=%s\n",
                 kHangReason, g_cpu.R[15], g_cpu.cpsr, cycles, vblanks, regs.c_str(), obj, m4a.c_str());

    if (FILE* f = std::fopen("hang_dump.log", "w")) {
        std::fprintf(
            f, "reason=%s\npc=0x%08X\ncpsr=0x%08X\ncycles=%llu\nvblank_starts=%llu\nregs=%s\n%s\nm4a=%s\n",
            kHangReason, g_cpu.R[15], g_cpu.cpsr, cycles, vblanks, regs.c_str(), obj, m4a.c_str());
        const bool ok = !std::ferror(f);
        if (std::fclose(f) != 0 || !ok)
            std::fprintf(stderr, "[hang-watchdog] could not write hang_dump.log.\n");
    } else {
        std::fprintf(stderr, "[hang-watchdog] could not create hang_dump.log.\n");
    }

    // The CSV writer answers 0 both for an empty ring and for a file it could
    // not create: make sure the file can be created, and count a 0 from a
    // ring that holds records as a failed write, before claiming success.
    bool fp_written = false;
    uint32_t records = 0;
    if (FILE* probe = std::fopen("hang_fp_tail.csv", "w")) {
        std::fclose(probe);
        records = runtime_fp_save_tail_csv("hang_fp_tail.csv", kHangFpTailRecords);
        fp_written = records != 0 || runtime_fp_count() == 0;
    }
    if (fp_written) {
        std::fprintf(stderr,
                     "[hang-watchdog] wrote hang_fp_tail.csv (%u records); arm TARNWICK_INSN_TRACE=1 if 0.\n",
                     records);
    } else {
        std::fprintf(stderr,
                     "[hang-watchdog] could not write hang_fp_tail.csv; no fingerprint tail saved.\n");
    }

    write_hang_trace_csv();
}

void start_pc_sampler() {
    static std::atomic<bool> s_started{false};
    if (s_started.exchange(true)) return;
    g_sampling.store(1);
    g_sampler = std::thread(sampler_loop);
    std::atexit(sampler_exit_handler);
}

void sampler_loop() {
    using Clock = std::chrono::steady_clock;
    long live_seconds = 0;
    if (const char* v = std::getenv("TARNWICK_SAMPLE_LIVE_SECONDS"))
        live_seconds = std::strtol(v, nullptr, 10);
    const bool live = live_seconds >= 1;
    auto next_dump = Clock::now() + (live ? std::chrono::seconds(live_seconds) : std::chrono::hours(24));

    while (g_sampling.load()) {
        sample_guest_pc();
        if (live && Clock::now() >= next_dump) {
            dump_sample_hist("live");
            next_dump = Clock::now() + std::chrono::seconds(live_seconds);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
}

// The sampler reads the guest's pc while the guest thread runs, on purpose
// with no synchronisation (the guest's code writes r15 with plain stores,
// and a sample may be a moment old): ThreadSanitizer leaves this read out.
__attribute__((no_sanitize("thread"))) void sample_guest_pc() {
    // Unlocked read of the guest pc, taken once into a local: the map takes
    // its key by reference and reads it again after hashing (when it stores
    // a new entry), so handing it g_cpu.R[15] itself let a pc that the guest
    // thread moved meanwhile land in another pc's bucket and show up in the
    // report several times, each with part of its count.
    const uint32_t pc = *static_cast<const volatile uint32_t*>(&g_cpu.R[15]);
    ++g_pc_hist[pc];
}

void dump_sample_hist(const char* tag) {
    std::vector<std::pair<uint32_t, uint64_t>> rows(g_pc_hist.begin(), g_pc_hist.end());
    uint64_t total = 0;
    for (const auto& r : rows) total += r.second;
    if (rows.empty() || total == 0) return;
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });

    std::fprintf(stderr, "[sample] %s samples=%llu current_pc=0x%08X cpsr=0x%08X cycles=%llu", tag,
                 static_cast<unsigned long long>(total), g_cpu.R[15], g_cpu.cpsr,
                 static_cast<unsigned long long>(g_runtime_cycles));
    if (const gba::GbaPpu* ppu = active_ppu()) {
        std::fprintf(stderr, " ppu_frame=%llu vcount=%u", static_cast<unsigned long long>(ppu->frame_count),
                     static_cast<unsigned>(ppu->vcount));
    }
    std::fputc('\n', stderr);
    const size_t shown = std::min<size_t>(rows.size(), 30);
    for (size_t i = 0; i < shown; ++i) {
        const double share = 100.0 * static_cast<double>(rows[i].second) / static_cast<double>(total);
        std::fprintf(stderr, "  0x%08X%s  %5.2f%%  (%llu)\n", rows[i].first,
                     symbol_annotation(rows[i].first).c_str(), share,
                     static_cast<unsigned long long>(rows[i].second));
    }
    std::fflush(stderr);
}

}  // namespace tarnwick
