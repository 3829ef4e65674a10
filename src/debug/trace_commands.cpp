// Capture and trace commands: copies out of the machine core's diagnostic
// rings (interrupt entries, I/O writes, runtime events, instruction
// fingerprints). Reading never drains or resets a ring, so asking twice
// with the guest paused gives the same answer.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "debug/debug_command_handlers.h"
#include "debug/debug_commands.h"
#include "gba/mmio_capture.h"
#include "runtime/runtime.h"

namespace tarnwick::debug {

void cmd_irq_cap(const TcpDebugServer::Context&, std::string_view line, std::string& reply) {
    const auto n = static_cast<uint32_t>(count_arg(line, {"\"count\"", "\"max\""}, 256, 65536));
    std::vector<RuntimeIrqLogEntry> entries(n);
    // For a count of 0 the vector has no storage to hand out, so the call is skipped and the reply
    // lists no entries.
    const uint32_t copied = n ? runtime_irq_log_copy_recent(entries.data(), n) : 0;
    reply.clear();
    // The total comes from a separate call after the copy, so the two describe the same moment
    // only while no entry is being added.
    append_format(reply, "{\"ok\":true,\"total\":%u,\"count\":%u,\"entries\":[", runtime_irq_log_count(),
                  copied);
    for (uint32_t i = 0; i < copied; ++i) {
        const RuntimeIrqLogEntry& e = entries[i];
        if (i) reply += ',';
        // Addresses and flags go out in decimal, as JSON has no hex numbers: a return address of
        // 0x08000000 reads 134217728.
        append_format(reply, "{\"cycle\":%llu,\"src\":%u,\"ret\":%u,\"cpsr\":%u,\"from_halt\":%u}",
                      ull(e.cycles), e.source, e.return_pc, e.cpsr, e.from_halt);
    }
    reply += "]}";
}

void cmd_mmio_cap(const TcpDebugServer::Context&, std::string_view line, std::string& reply) {
    const uint64_t n = count_arg(line, {"\"count\"", "\"max\""}, 4096, 65536);
    const uint64_t total = gba::gba_mmio_cap_total();
    const uint64_t oldest = gba::gba_mmio_cap_oldest();
    uint64_t start = 0;
    // Without a start, the reply covers the newest n writes: total 10000 and n 4096 begin at 5904.
    // When n reaches total, the unsigned subtraction would give 0 or wrap, so the oldest held
    // position is used instead.
    if (!extract_uint(line, "\"start\"", start)) start = n < total ? total - n : oldest;
    std::vector<gba::MmioCapEntry> entries(n);
    // Preset to start, so the reply still names the requested position if the query leaves it
    // alone.
    uint64_t first = start;
    const uint64_t copied = gba::gba_mmio_cap_query(start, n, entries.data(), first);
    const bool enabled = gba::gba_mmio_cap_enabled();
    reply.clear();
    append_format(reply,
                  "{\"ok\":true,\"enabled\":%s,\"total\":%llu,\"oldest\":%llu,\"first\":%llu,\"count\":%llu,"
                  "\"entries\":[",
                  enabled ? "true" : "false", ull(total), ull(oldest), ull(first), ull(copied));
    for (uint64_t i = 0; i < copied; ++i) {
        const gba::MmioCapEntry& e = entries[i];
        if (i) reply += ',';
        append_format(reply, "{\"cycle\":%llu,\"addr\":%llu,\"value\":%llu,\"size\":%u,\"pc\":%llu}",
                      ull(e.cycle), ull(e.addr), ull(e.value), e.size, ull(e.pc));
    }
    reply += "]}";
}

// Unlike the other captures here, this one reads through a callable of the Context, and answers
// with an error when the session supplied none.
void cmd_runtime_trace(const TcpDebugServer::Context& ctx, std::string_view line, std::string& reply) {
    if (!ctx.runtime_trace_query) return emit_error(reply, "runtime trace unavailable");
    const auto n = static_cast<uint32_t>(count_arg(line, {"\"max\"", "\"count\""}, 128, 4096));
    std::vector<RuntimeTraceEntry> entries(n);
    // The callable's own count is not relied on: if it reports 500 for a capacity of 128, the loop
    // below still stops at 128, the size of the vector.
    const uint32_t copied = std::min(n, ctx.runtime_trace_query(n ? entries.data() : nullptr, n));
    reply.clear();
    // The flag is only reported and does not gate the query, so entries can be listed while
    // tracing is off.
    append_format(reply, "{\"ok\":true,\"enabled\":%s,\"count\":%u,\"entries\":[",
                  g_runtime_trace_enabled ? "true" : "false", copied);
    for (uint32_t i = 0; i < copied; ++i) {
        const RuntimeTraceEntry& e = entries[i];
        if (i) reply += ',';
        // The arguments must stay in the order of the keys. The sp and lr fields go out as r13 and
        // r14, and r6 to r11 are not part of the reply.
        append_format(
            reply,
            "{\"seq\":%u,\"cycles\":%llu,\"kind\":%u,\"pc\":%u,\"cpsr\":%u,\"addr\":%u,\"value\":%u,\"aux\":%"
            "u,"
            "\"r0\":%u,\"r1\":%u,\"r2\":%u,\"r3\":%u,\"r4\":%u,\"r5\":%u,\"r12\":%u,\"r13\":%u,\"r14\":%u}",
            e.seq, ull(e.cycles), e.kind, e.pc, e.cpsr, e.addr, e.value, e.aux, e.r0, e.r1, e.r2, e.r3, e.r4,
            e.r5, e.r12, e.sp, e.lr);
    }
    reply += "]}";
}

// Finds the cycle stamps recorded for one instruction address in the fingerprint ring. The address
// is required; the number of hits is not.
void cmd_cyc_anchor(const TcpDebugServer::Context&, std::string_view line, std::string& reply) {
    uint64_t pc = 0;
    if (!extract_uint(line, "\"pc\"", pc)) return emit_error(reply, "missing pc");
    const auto n = static_cast<uint32_t>(count_arg(line, {"\"hits\"", "\"count\"", "\"max\""}, 256, 65536));
    std::vector<uint64_t> stamps(n);
    const uint32_t found = n ? runtime_fp_query_pc(static_cast<uint32_t>(pc), n, stamps.data()) : 0;
    reply.clear();
    // With armed and fp_count beside it, a count of 0 can be told apart: recording is off, nothing
    // has been recorded, or this address was not found.
    append_format(reply, "{\"ok\":true,\"pc\":%llu,\"armed\":%u,\"fp_count\":%u,\"count\":%u,\"cyc\":[",
                  ull(pc), g_runtime_insn_trace ? 1u : 0u, runtime_fp_count(), found);
    // The format carries the separator, so stamps 5, 9 and 12 print as 5,9,12 with no comma at
    // either end.
    for (uint32_t i = 0; i < found; ++i) append_format(reply, i ? ",%llu" : "%llu", ull(stamps[i]));
    reply += "]}";
}

}  // namespace tarnwick::debug
