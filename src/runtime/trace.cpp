// Diagnostics of the guest runtime: the ring of recent runtime events with
// its abort probes, the per-instruction fingerprint ring ("GFP1" files) and
// the IRQ-entry and SWI logs. All of it costs one flag test when off.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/env_flag.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"

extern "C" {
// Stays 0 until the static initialiser below or a reset sets it. While it is 0,
// runtime_trace_event returns before touching the ring, so no probe can fire either.
uint32_t g_runtime_trace_enabled = 0;
}

namespace {

// The event ring is a static array, while the other rings are allocated on first use. Indexes wrap
// with a plain modulo, so the sizes need not be powers of two.
constexpr uint32_t kTraceRingSize = 4096;
constexpr uint32_t kFpRingSize = 8388608;
constexpr uint32_t kLogRingSize = 131072;
constexpr uint32_t kDefaultWatchDumpDepth = 160;

RuntimeTraceEntry g_trace[kTraceRingSize];
// Write position, held count and sequence number belong together: the count stops at the ring size
// while the position keeps wrapping, and the sequence number goes on counting events that have
// since been overwritten.
uint32_t g_trace_write = 0;
uint32_t g_trace_count = 0;
uint32_t g_trace_seq = 0;

// Null until the first fingerprint is taken. A reset clears only the two counters, so a non-null
// ring may hold zero valid records.
RuntimeInsnFingerprint* g_fp = nullptr;
uint32_t g_fp_write = 0;
uint32_t g_fp_count = 0;

RuntimeIrqLogEntry* g_irq_log = nullptr;
// Remembers a failed allocation so that later interrupts do not try it again.
bool g_irq_log_alloc_failed = false;
uint32_t g_irq_log_write = 0;
uint32_t g_irq_log_count = 0;

RuntimeSwiLogEntry* g_swi_log = nullptr;
uint32_t g_swi_log_write = 0;
uint32_t g_swi_log_count = 0;

bool env_present(const char* name) { return std::getenv(name) != nullptr; }

// Index of the oldest of `count` held entries of a ring whose next write
// goes to `write`.
inline uint32_t oldest_index(uint32_t write, uint32_t count, uint32_t size) {
    // Adding the size before subtracting keeps the unsigned value from wrapping below zero. With
    // write 3, count 5 and size 4096 the result is 4094, so the entries run 4094, 4095, 0, 1, 2. A
    // full ring gives the write position itself, which is the next slot to be overwritten.
    return (write + size - count) % size;
}

// ---- probes (each reads its variables once, on first use) ----------------

struct Probes {
    // Set on the first traced event. After that the environment is not read again for these
    // settings, not even by runtime_trace_reset.
    bool read = false;
    bool abort_on_bios_write = false;
    bool watch_write = false;
    uint32_t watch_addr = 0;
    // Kept apart from the value because 0 is a legitimate value to watch for. When false, a write
    // of any value to the watched address matches.
    bool watch_has_value = false;
    uint32_t watch_value = 0;
    uint64_t watch_min_frame = 0;
    uint32_t watch_dump_depth = kDefaultWatchDumpDepth;
    bool abort_on_high_read = false;
    // Negative means no countdown. From 0 upwards it is the number of branch events still let
    // through.
    int64_t branches_left = -1;
    bool watch_branch_pc = false;
    uint32_t branch_pc = 0;
};
Probes s_probes;

void read_probes() {
    using tarnwick::runtime_internal::parse_number_auto_base;
    Probes& p = s_probes;
    // Marked before parsing, so the variables are read once whatever they contain.
    p.read = true;
    p.abort_on_bios_write = env_present("TARNWICK_ABORT_ON_BIOS_WRITE");
    if (const char* v = std::getenv("TARNWICK_ABORT_ON_MEM_WRITE_ADDR")) {
        bool ok = false;
        p.watch_addr = parse_number_auto_base(v, &ok);
        // The watch is armed only if the address was parsed. Otherwise watch_addr could be
        // compared while holding a meaningless number.
        p.watch_write = ok;
    }
    if (const char* v = std::getenv("TARNWICK_ABORT_ON_MEM_WRITE_VALUE")) {
        bool ok = false;
        p.watch_value = parse_number_auto_base(v, &ok);
        p.watch_has_value = ok;
    }
    if (const char* v = std::getenv("TARNWICK_ABORT_ON_MEM_WRITE_MIN_FRAME")) {
        p.watch_min_frame = std::strtoull(v, nullptr, 0);
    }
    if (const char* v = std::getenv("TARNWICK_TRACE_DUMP_DEPTH")) {
        const uint32_t depth = parse_number_auto_base(v, nullptr);
        // A depth of 0 falls back to the default of 160, so a watch hit asks for at least one
        // event in its dump.
        p.watch_dump_depth = depth != 0 ? depth : kDefaultWatchDumpDepth;
    }
    p.abort_on_high_read = env_present("TARNWICK_ABORT_ON_MEM_READ_HIGH");
    if (const char* v = std::getenv("TARNWICK_ABORT_AFTER_BRANCHES")) {
        p.branches_left = std::strtoll(v, nullptr, 10);
    }
    if (const char* v = std::getenv("TARNWICK_ABORT_ON_BRANCH_PC")) {
        bool ok = false;
        p.branch_pc = parse_number_auto_base(v, &ok);
        p.watch_branch_pc = ok;
    }
}

// Writes a suffix that can go straight after an address in a format string: name "foo" with offset
// 0x1C gives " <foo+0x1C>". Without a name it writes an empty string, so callers can print the
// buffer unconditionally. The size must be at least 1, and longer names are cut to fit.
void annotate(char* out, size_t size, const char* name, uint32_t offset) {
    if (name != nullptr) {
        std::snprintf(out, size, " <%s+0x%X>", name, offset);
    } else {
        out[0] = '\0';
    }
}

void code_annotation(char* out, size_t size, uint32_t addr) {
    int32_t offset = 0;
    const char* name = gba_symbol_lookup(addr, &offset);
    // The code lookup reports a signed offset and the data lookup an unsigned one; the cast only
    // fits this one to the shared formatter.
    annotate(out, size, name, static_cast<uint32_t>(offset));
}

void data_annotation(char* out, size_t size, uint32_t addr) {
    uint32_t offset = 0;
    const char* name = gba_data_symbol_lookup(addr, &offset);
    annotate(out, size, name, offset);
}

// Checks one event against the probes of its own kind. A hit prints the reason, dumps recent
// events and ends the process. It must run after the event has been stored, so that the dump ends
// with the event that triggered it.
void run_probes(uint32_t kind, uint32_t pc, uint32_t addr, uint32_t value, uint32_t aux) {
    if (!s_probes.read) read_probes();
    Probes& p = s_probes;
    if (kind == RUNTIME_TRACE_MEM_WRITE) {
        // The limit is inclusive: a write to 0x3FFF stops the run, one to 0x4000 does not.
        if (p.abort_on_bios_write && addr <= 0x3FFF) {
            std::fprintf(stderr, "runtime_trace: generated BIOS-region write pc=0x%08X addr=0x%08X value=0x%08X width=%u\n",
                         pc, addr, value, aux);
            runtime_trace_dump_recent(96);
            runtime_fatal_stop();
        }
        // All conditions must hold at once. The address is compared exactly and the width is
        // ignored, so a 4-byte write at 0x100 does not match a watch on 0x102. The default minimum
        // frame of 0 lets every frame qualify.
        if (p.watch_write && addr == p.watch_addr && g_runtime_vblank_starts >= p.watch_min_frame &&
            (!p.watch_has_value || value == p.watch_value)) {
            char pc_note[160];
            char addr_note[160];
            code_annotation(pc_note, sizeof pc_note, pc);
            data_annotation(addr_note, sizeof addr_note, addr);
            std::fprintf(stderr,
                         "runtime_trace: mem-write-addr abort pc=0x%08X%s addr=0x%08X%s value=0x%08X width=%u "
                         "(vblanks=%llu)\n",
                         pc, pc_note, addr, addr_note, value, aux,
                         static_cast<unsigned long long>(g_runtime_vblank_starts));
            runtime_trace_dump_recent(p.watch_dump_depth);
            runtime_fatal_stop();
        }
    } else if (kind == RUNTIME_TRACE_MEM_READ) {
        if (p.abort_on_high_read && addr >= 0x0E000000u) {
            std::fprintf(stderr, "runtime_trace: high mem-read abort pc=0x%08X addr=0x%08X value=0x%08X width=%u\n", pc,
                         addr, value, aux);
            runtime_trace_dump_recent(160);
            runtime_fatal_stop();
        }
    } else if (kind == RUNTIME_TRACE_BRANCH) {
        // Zero is tested before the decrement, so a setting of N lets N branches pass and stops at
        // the next one. With 2, the counter goes 2, 1, 0 over two branches and the third aborts;
        // with 0, the first branch aborts.
        if (p.branches_left >= 0) {
            if (p.branches_left == 0) {
                std::fprintf(stderr, "runtime_trace: branch abort at pc=0x%08X target=0x%08X\n", pc, addr);
                runtime_trace_dump_recent(96);
                runtime_fatal_stop();
            }
            --p.branches_left;
        }
        // Compares the address of the branching instruction, not its target, which arrives in
        // addr.
        if (p.watch_branch_pc && pc == p.branch_pc) {
            std::fprintf(stderr, "runtime_trace: branch-pc abort at pc=0x%08X target=0x%08X\n", pc, addr);
            runtime_trace_dump_recent(160);
            runtime_fatal_stop();
        }
    }
}

const char* kind_name(uint32_t kind) {
    switch (kind) {
        case RUNTIME_TRACE_DISPATCH: return "dispatch";
        case RUNTIME_TRACE_EXCHANGE: return "exchange";
        case RUNTIME_TRACE_SWI: return "swi";
        case RUNTIME_TRACE_MEM_WRITE: return "mem_w";
        case RUNTIME_TRACE_BRANCH: return "branch";
        case RUNTIME_TRACE_IRQ: return "irq";
        case RUNTIME_TRACE_CALL: return "call";
        case RUNTIME_TRACE_MEM_READ: return "mem_r";
        default: return "unknown";
    }
}

// The newest `n` held entries, oldest first, through a callback.
template <typename Fn>
uint32_t for_recent(uint32_t n, Fn fn) {
    // Clamped to what is held, so asking for more than the ring contains yields everything and an
    // empty ring makes no calls. The callback gets a reference into the live ring and must copy
    // whatever it wants to keep.
    const uint32_t count = n < g_trace_count ? n : g_trace_count;
    const uint32_t first = oldest_index(g_trace_write, count, kTraceRingSize);
    for (uint32_t i = 0; i < count; ++i) fn(g_trace[(first + i) % kTraceRingSize]);
    return count;
}

template <typename T>
T* allocate_ring(uint32_t entries) {
    // The memory starts as zero bytes and no constructors run, so this suits plain record types
    // only. Failure comes back as null, and each caller turns its own log off in response.
    void* p = std::calloc(entries, sizeof(T));
    return static_cast<T*>(p);
}

// Arming at process start, so the first event of the session is kept.
struct ArmAtStart {
    // Runs during static initialisation. The flag itself has a constant initialiser, so it already
    // holds 0 by then and cannot be overwritten afterwards by its own initialisation.
    ArmAtStart() { g_runtime_trace_enabled = tarnwick::runtime_internal::trace_arming_test() ? 1u : 0u; }
};
ArmAtStart s_arm_at_start;

}  // namespace

namespace tarnwick::runtime_internal {

// Decides whether events are recorded at all; the probes depend on this because they run only from
// recorded events. Except for the first switch, only presence is tested, so a variable arms the
// ring even when its value does not parse. The value, minimum-frame and dump-depth variables
// merely refine a watch and arm nothing alone. A new probe needs its variable added here.
bool trace_arming_test() {
    return env_switch_on("TARNWICK_RUNTIME_TRACE") || env_present("TARNWICK_TRACE_ON_DISPATCH_MISS") ||
           env_present("TARNWICK_ABORT_ON_BIOS_WRITE") || env_present("TARNWICK_ABORT_ON_MEM_WRITE_ADDR") ||
           env_present("TARNWICK_ABORT_ON_MEM_READ_HIGH") || env_present("TARNWICK_ABORT_AFTER_BRANCHES") ||
           env_present("TARNWICK_ABORT_ON_BRANCH_PC");
}

void record_irq_log(uint32_t source, uint32_t return_pc, uint32_t cpsr) {
    if (g_irq_log == nullptr) {
        if (g_irq_log_alloc_failed) return;
        // The ring is allocated on the first interrupt logged, so a session without any pays
        // nothing for it.
        g_irq_log = allocate_ring<RuntimeIrqLogEntry>(kLogRingSize);
        if (g_irq_log == nullptr) {
            g_irq_log_alloc_failed = true;
            return;
        }
    }
    RuntimeIrqLogEntry& e = g_irq_log[g_irq_log_write];
    e.cycles = g_runtime_cycles;
    e.source = source;
    e.return_pc = return_pc;
    e.cpsr = cpsr;
    e.from_halt = g_runtime_irq_from_halt;
    // The position wraps after the last slot and the count saturates, so once the ring is full
    // each new entry replaces the oldest.
    g_irq_log_write = (g_irq_log_write + 1) % kLogRingSize;
    if (g_irq_log_count < kLogRingSize) ++g_irq_log_count;
}

}  // namespace tarnwick::runtime_internal

extern "C" {

namespace {
RuntimeFatalStopHook s_fatal_stop_hook = nullptr;
}  // namespace

// Holds a single hook: a later call replaces the earlier one, and null removes it.
void runtime_set_fatal_stop_hook(RuntimeFatalStopHook hook) { s_fatal_stop_hook = hook; }

void runtime_fatal_stop(void) {
    // A stop that happens while the hook runs must not run it again.
    const RuntimeFatalStopHook hook = s_fatal_stop_hook;
    s_fatal_stop_hook = nullptr;
    // Flushed before the hook and the abort, because abort need not write out buffered stdio data
    // and the probe report could be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    if (hook != nullptr) hook();
    std::abort();
}

// Empties the event and fingerprint rings by zeroing their counters; old entries stay in memory
// but can no longer be reached. Cycles restart at 0 together with the rings, so the stamps in one
// dump share a time base. Both flags are worked out again from the environment before the
// attention refresh is called.
void runtime_trace_reset(void) {
    g_trace_write = 0;
    g_trace_count = 0;
    g_trace_seq = 0;
    runtime_set_cycles(0);
    g_runtime_trace_enabled = tarnwick::runtime_internal::trace_arming_test() ? 1u : 0u;
    g_runtime_insn_trace = tarnwick::env_switch_on("TARNWICK_INSN_TRACE") ? 1u : 0u;
    runtime_fp_reset();
    runtime_attention_refresh();
}

void runtime_trace_event(uint32_t kind, uint32_t pc, uint32_t addr, uint32_t value, uint32_t aux) {
    if (!g_runtime_trace_enabled) return;
    RuntimeTraceEntry& e = g_trace[g_trace_write];
    // Incremented before use, so the first event after a reset is number 1. A dump that starts at
    // a higher number shows that earlier events are not in it.
    e.seq = ++g_trace_seq;
    e.cycles = g_runtime_cycles;
    e.kind = kind;
    e.pc = pc;
    e.cpsr = g_cpu.cpsr;
    e.addr = addr;
    e.value = value;
    e.aux = aux;
    e.r0 = g_cpu.R[0];
    e.r1 = g_cpu.R[1];
    e.r2 = g_cpu.R[2];
    e.r3 = g_cpu.R[3];
    e.r4 = g_cpu.R[4];
    e.r5 = g_cpu.R[5];
    e.r12 = g_cpu.R[12];
    e.sp = g_cpu.R[13];
    e.lr = g_cpu.R[14];
    g_trace_write = (g_trace_write + 1) % kTraceRingSize;
    if (g_trace_count < kTraceRingSize) ++g_trace_count;
    // Comes last, once the entry is complete and counted, since a probe may dump the ring and
    // never return.
    run_probes(kind, pc, addr, value, aux);
}

void runtime_trace_dump_recent(uint32_t n) {
    // The same clamp as in for_recent, repeated because the heading with the count is printed
    // before the walk starts.
    const uint32_t count = n < g_trace_count ? n : g_trace_count;
    std::fprintf(stderr, "runtime_trace: last %u event(s)\n", count);
    // Symbols are looked up here rather than when an event is recorded, which keeps recording
    // cheap.
    for_recent(n, [](const RuntimeTraceEntry& e) {
        char pc_note[160];
        char addr_note[160];
        code_annotation(pc_note, sizeof pc_note, e.pc);
        data_annotation(addr_note, sizeof addr_note, e.addr);
        std::fprintf(stderr,
                     "  #%u %-8s pc=0x%08X%s cpsr=0x%08X addr=0x%08X%s value=0x%08X aux=0x%X r0=0x%08X r1=0x%08X "
                     "r2=0x%08X r3=0x%08X r4=0x%08X r5=0x%08X r12=0x%08X sp=0x%08X lr=0x%08X\n",
                     e.seq, kind_name(e.kind), e.pc, pc_note, e.cpsr, e.addr, addr_note, e.value, e.aux, e.r0, e.r1,
                     e.r2, e.r3, e.r4, e.r5, e.r12, e.sp, e.lr);
    });
}

uint32_t runtime_trace_copy_recent(RuntimeTraceEntry* out, uint32_t max) {
    // Returns nothing while tracing is off, even if the ring still holds earlier events.
    if (out == nullptr || max == 0 || !g_runtime_trace_enabled || g_trace_count == 0) return 0;
    uint32_t i = 0;
    // Entries are copied oldest first, so the newest is at the returned count minus one. The
    // buffer must have room for max entries.
    return for_recent(max, [&](const RuntimeTraceEntry& e) { out[i++] = e; });
}

// Stores the cycle count, program counter, status register and register file as they stand at the
// call. The ring is allocated on the first call with the trace on.
void runtime_insn_fp(void) {
    if (!g_runtime_insn_trace) return;
    if (g_fp == nullptr) {
        g_fp = allocate_ring<RuntimeInsnFingerprint>(kFpRingSize);
        if (g_fp == nullptr) {
            // Clearing the flag stops a failed allocation from being retried at every instruction.
            // A later runtime_trace_reset reads the switch again and so permits another attempt.
            g_runtime_insn_trace = 0;
            return;
        }
    }
    RuntimeInsnFingerprint& f = g_fp[g_fp_write];
    f.cycles = g_runtime_cycles;
    f.pc = g_cpu.R[15];
    f.cpsr = g_cpu.cpsr;
    std::memcpy(f.r, g_cpu.R, sizeof f.r);
    g_fp_write = (g_fp_write + 1) % kFpRingSize;
    if (g_fp_count < kFpRingSize) ++g_fp_count;
}

// Keeps the allocation, so recording can resume without a new one.
void runtime_fp_reset(void) {
    g_fp_write = 0;
    g_fp_count = 0;
}

uint32_t runtime_fp_count(void) { return g_fp_count; }

// Shifting out the low byte first gives little-endian output on any host: 0x12345678 becomes 78 56
// 34 12.
static void put_u32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

static void put_u64(unsigned char* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Ends a log file: the close is checked as well as every write, since a full
// disk shows only there. A failed file is removed and reported; 0 records
// then count as written.
static uint32_t finish_log_file(FILE* f, bool ok, const char* path, uint32_t records) {
    // Must be asked before the close, after which the stream is gone. The error flag is sticky, so
    // it also catches failed text writes whose results the CSV writers do not check.
    ok = !std::ferror(f) && ok;
    // The close stands on the left of the && so that it runs even when an earlier write failed;
    // the other way round the stream would stay open.
    ok = std::fclose(f) == 0 && ok;
    if (ok) return records;
    std::fprintf(stderr, "[tarnwick:runtime] could not write %s (disk full or not writable)\n", path);
    // Only a regular file is taken away; a device named as the log stays.
    struct stat st {};
    if (::stat(path, &st) == 0 && S_ISREG(st.st_mode)) std::remove(path);
    return 0;
}

static FILE* open_log_file(const char* path, const char* mode) {
    FILE* f = std::fopen(path, mode);
    if (f == nullptr) std::fprintf(stderr, "[tarnwick:runtime] could not create %s\n", path);
    return f;
}

constexpr uint32_t kFpHeaderBytes = 16;
// 8 bytes of cycles, 4 of pc, 4 of cpsr and 16 registers of 4 bytes make 80. This is the size on
// file, independent of the struct's layout in memory, and must change together with put_fp_record.
constexpr uint32_t kFpRecordBytes = 80;

// "GFP1", the record size, the record count.
static void put_fp_header(unsigned char* p, uint64_t records) {
    std::memcpy(p, "GFP1", 4);
    put_u32(p + 4, kFpRecordBytes);
    put_u64(p + 8, records);
}

// The i-th record counted from the oldest, little-endian.
static void put_fp_record(unsigned char* p, uint32_t first, uint32_t i) {
    const RuntimeInsnFingerprint& r = g_fp[(first + i) % kFpRingSize];
    put_u64(p, r.cycles);
    put_u32(p + 8, r.pc);
    put_u32(p + 12, r.cpsr);
    // The registers start at byte 16; the last one, k = 15, fills bytes 76 to 79.
    for (int k = 0; k < 16; ++k) put_u32(p + 16 + 4 * k, r.r[k]);
}

uint32_t runtime_fp_save_file(const char* path) {
    // Checked before opening, so an empty ring neither creates a file nor truncates an existing
    // one.
    if (path == nullptr || g_fp == nullptr || g_fp_count == 0) return 0;
    FILE* f = open_log_file(path, "wb");
    if (f == nullptr) return 0;
    unsigned char header[kFpHeaderBytes];
    put_fp_header(header, g_fp_count);
    bool ok = std::fwrite(header, sizeof header, 1, f) == 1;
    const uint32_t first = oldest_index(g_fp_write, g_fp_count, kFpRingSize);
    unsigned char rec[kFpRecordBytes];
    // Stops at the first failed write; finish_log_file then removes the partial file and the
    // result is 0.
    for (uint32_t i = 0; ok && i < g_fp_count; ++i) {
        put_fp_record(rec, first, i);
        ok = std::fwrite(rec, sizeof rec, 1, f) == 1;
    }
    return finish_log_file(f, ok, path, g_fp_count);
}

// Produces in memory the same bytes as the saved file. It always returns the size needed, so a
// call with a null buffer asks for the size, and a result above the capacity means nothing was
// written. With no records the image is just the 16-byte header.
uint64_t runtime_fp_image(unsigned char* out, uint64_t capacity) {
    const uint32_t count = g_fp == nullptr ? 0 : g_fp_count;
    const uint64_t size = kFpHeaderBytes + uint64_t{kFpRecordBytes} * count;
    if (out == nullptr || capacity < size) return size;
    runtime_fp_image_part(0, out, size);
    return size;
}

// Copies any byte range of the image without building the whole, which for a full ring is
// 671,088,656 bytes. Every call works out count and oldest record afresh, so parts fetched by
// separate calls fit together only if nothing is recorded or reset in between.
uint64_t runtime_fp_image_part(uint64_t offset, unsigned char* out, uint64_t len) {
    const uint32_t count = g_fp == nullptr ? 0 : g_fp_count;
    const uint64_t size = kFpHeaderBytes + uint64_t{kFpRecordBytes} * count;
    if (out == nullptr || offset >= size) return 0;
    // The offset is already known to be below the size, so the subtraction cannot wrap; testing
    // offset + len instead could overflow for a huge length.
    if (len > size - offset) len = size - offset;
    const uint32_t first = oldest_index(g_fp_write, count, kFpRingSize);
    // The piece that covers the byte at `at`: the header, or one record.
    unsigned char piece[kFpRecordBytes];
    // With offset 10 and length 100, the first pass copies the last 6 header bytes, the second all
    // 80 bytes of record 0, and the third the first 14 bytes of record 1.
    for (uint64_t done = 0; done < len;) {
        const uint64_t at = offset + done;
        uint64_t from = 0, span = 0;
        if (at < kFpHeaderBytes) {
            put_fp_header(piece, count);
            from = at;
            span = kFpHeaderBytes;
        } else {
            const uint64_t index = (at - kFpHeaderBytes) / kFpRecordBytes;
            put_fp_record(piece, first, static_cast<uint32_t>(index));
            from = (at - kFpHeaderBytes) % kFpRecordBytes;
            span = kFpRecordBytes;
        }
        // Limited by both the rest of the piece and the rest of the request. As from is below
        // span, every pass copies at least one byte and the loop ends.
        const uint64_t n = std::min<uint64_t>(span - from, len - done);
        std::memcpy(out + done, piece + from, n);
        done += n;
    }
    return len;
}

uint32_t runtime_fp_save_tail_csv(const char* path, uint32_t n) {
    if (path == nullptr || g_fp == nullptr || g_fp_count == 0) return 0;
    FILE* f = open_log_file(path, "w");
    if (f == nullptr) return 0;
    // An n of 0 means all held records, as does any n above the count.
    const uint32_t count = (n == 0 || n > g_fp_count) ? g_fp_count : n;
    const uint32_t first = oldest_index(g_fp_write, count, kFpRingSize);
    std::fputs("idx,cycles,pc,cpsr,r0,r1,r2,r3,r4,r5,r6,r7,r8,r9,r10,r11,r12,sp,lr,r15\n", f);
    for (uint32_t i = 0; i < count; ++i) {
        const RuntimeInsnFingerprint& r = g_fp[(first + i) % kFpRingSize];
        // The index counts rows from 0 at the oldest one written, so the same instruction gets
        // another index when n changes.
        std::fprintf(f, "%u,%llu,0x%08X,0x%08X", i, static_cast<unsigned long long>(r.cycles), r.pc, r.cpsr);
        for (int k = 0; k < 16; ++k) std::fprintf(f, ",0x%08X", r.r[k]);
        std::fputc('\n', f);
    }
    return finish_log_file(f, true, path, count);
}

// Collects the cycle stamps at which an instruction address was recorded. The scan runs from the
// oldest record and stops at max, so when there are more matches the earliest are returned, not
// the latest. It may walk the entire ring.
uint32_t runtime_fp_query_pc(uint32_t pc, uint32_t max, uint64_t* out) {
    if (out == nullptr || g_fp == nullptr || max == 0) return 0;
    const uint32_t first = oldest_index(g_fp_write, g_fp_count, kFpRingSize);
    uint32_t found = 0;
    for (uint32_t i = 0; i < g_fp_count && found < max; ++i) {
        const RuntimeInsnFingerprint& r = g_fp[(first + i) % kFpRingSize];
        if (r.pc == pc) out[found++] = r.cycles;
    }
    return found;
}

uint32_t runtime_current_pc(void) { return g_cpu.R[15]; }

void runtime_irq_log_record(uint32_t source, uint32_t return_pc, uint32_t cpsr) {
    tarnwick::runtime_internal::record_irq_log(source, return_pc, cpsr);
}

uint32_t runtime_irq_log_save_file(const char* path) {
    if (path == nullptr || g_irq_log == nullptr || g_irq_log_count == 0) return 0;
    FILE* f = open_log_file(path, "w");
    if (f == nullptr) return 0;
    std::fputs("seq,cycles,src,ret,cpsr,from_halt\n", f);
    const uint32_t first = oldest_index(g_irq_log_write, g_irq_log_count, kLogRingSize);
    for (uint32_t i = 0; i < g_irq_log_count; ++i) {
        const RuntimeIrqLogEntry& e = g_irq_log[(first + i) % kLogRingSize];
        // The first column is the row number within this file, starting at 0; it does not count
        // entries the ring has already overwritten.
        std::fprintf(f, "%u,%llu,0x%04x,0x%08x,0x%08x,%u\n", i, static_cast<unsigned long long>(e.cycles), e.source,
                     e.return_pc, e.cpsr, e.from_halt);
    }
    return finish_log_file(f, true, path, g_irq_log_count);
}

uint32_t runtime_irq_log_count(void) { return g_irq_log_count; }

// Gives the newest entries in order of recording, oldest first. The result is at most max, and 0
// if nothing was ever logged.
uint32_t runtime_irq_log_copy_recent(RuntimeIrqLogEntry* out, uint32_t max) {
    if (out == nullptr || g_irq_log == nullptr || max == 0) return 0;
    const uint32_t count = max < g_irq_log_count ? max : g_irq_log_count;
    const uint32_t first = oldest_index(g_irq_log_write, count, kLogRingSize);
    for (uint32_t i = 0; i < count; ++i) out[i] = g_irq_log[(first + i) % kLogRingSize];
    return count;
}

void runtime_swi_log_record(uint32_t comment, uint32_t return_pc, uint32_t r0, uint32_t r1, uint32_t r2, uint32_t lr,
                            uint32_t iwflags) {
    // -1 means the environment has not been looked at yet. The answer is then kept for the whole
    // process, so setting the variable after the first call has no effect.
    static int s_enabled = -1;
    if (s_enabled < 0) s_enabled = env_present("TARNWICK_SWI_LOG") ? 1 : 0;
    if (!s_enabled) return;
    if (g_swi_log == nullptr) {
        g_swi_log = allocate_ring<RuntimeSwiLogEntry>(kLogRingSize);
        if (g_swi_log == nullptr) {
            // Turns the log off for good, since the variable is not read again.
            s_enabled = 0;
            return;
        }
    }
    RuntimeSwiLogEntry& e = g_swi_log[g_swi_log_write];
    e.cycles = g_runtime_cycles;
    e.comment = comment;
    e.return_pc = return_pc;
    e.r0 = r0;
    e.r1 = r1;
    e.r2 = r2;
    e.lr = lr;
    e.iwflags = iwflags;
    g_swi_log_write = (g_swi_log_write + 1) % kLogRingSize;
    if (g_swi_log_count < kLogRingSize) ++g_swi_log_count;
}

uint32_t runtime_swi_log_save_file(const char* path) {
    // The ring exists only once a call was logged with the switch on, so with the log off this
    // returns 0 and creates no file.
    if (path == nullptr || g_swi_log == nullptr || g_swi_log_count == 0) return 0;
    FILE* f = open_log_file(path, "w");
    if (f == nullptr) return 0;
    std::fputs("seq,cycles,imm,ret,r0,r1,r2,lr,iwflags\n", f);
    const uint32_t first = oldest_index(g_swi_log_write, g_swi_log_count, kLogRingSize);
    for (uint32_t i = 0; i < g_swi_log_count; ++i) {
        const RuntimeSwiLogEntry& e = g_swi_log[(first + i) % kLogRingSize];
        std::fprintf(f, "%u,%llu,%u,0x%08x,0x%08x,0x%08x,0x%08x,0x%08x,0x%08x\n", i,
                     static_cast<unsigned long long>(e.cycles), e.comment, e.return_pc, e.r0, e.r1, e.r2, e.lr,
                     e.iwflags);
    }
    return finish_log_file(f, true, path, g_swi_log_count);
}

uint32_t runtime_swi_log_count(void) { return g_swi_log_count; }

}  // extern "C"
