// Self-heal: the dispatch-miss path, the interpreter bridge and the reports
// on how much guest code ran without a recompiled fragment. The C-linkage
// entry points (runtime_dispatch_miss, runtime_bridge_interpret,
// runtime_force_interp_step, runtime_unimplemented_op) are declared in
// runtime/runtime.h and runtime/overlay_runtime_arm.h.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "armv4t/interpreter.h"
#include "runtime/cpu_state.h"

namespace tarnwick {

// One missed guest pc (bit 0 clear).
struct MissRec {
    bool thumb = false;            // instruction set of the last miss here
    uint64_t bridged = 0;          // dispatch misses at this pc
    bool toplevel_logged = false;  // the bridge's top-level notice was considered
};

// Per-session miss records and the bridge's instruction counter; written
// only on the guest thread.
extern std::map<uint32_t, MissRec> g_misses;
// Moves on whenever g_misses is cleared.
extern uint64_t g_misses_epoch;
extern uint64_t g_interp_insns;
// Of those, the instructions the bridge ran as quiet steps (one addition
// per run of them).
extern uint64_t g_interp_quiet_insns;

// Conversion between the guest CPU and the interpreter's state. Loading keeps
// the interpreter status word's unused bits; storing rebuilds cpsr from the
// architectural fields only.
void load_arm_cpu_into_interp(armv4t::CPUState& s);
void store_interp_into_arm_cpu(const armv4t::CPUState& s);

// --- Reports ---------------------------------------------------------------

struct SelfHealMiss {
    uint32_t pc = 0;
    bool thumb = false;
    uint64_t bridged = 0;
};

struct SelfHealCluster {
    uint64_t begin = 0;  // index of the first miss
    uint64_t end = 0;    // one past the last
    bool jump_table_candidate = false;
};

void self_heal_reset();
void self_heal_set_program_identity(const char* title, const char* game_code, const char* sha1);
bool self_heal_any_misses();
uint32_t self_heal_distinct_misses();
uint64_t self_heal_interpreted_insns();
uint64_t self_heal_quiet_insns();
std::vector<SelfHealCluster> self_heal_cluster_misses(const std::vector<SelfHealMiss>& misses,
                                                      uint32_t max_gap, uint64_t min_run);
void self_heal_write_report(const char* proposal_path);
// The line the first dispatch miss of the process prints (without verbose
// diagnostics): whether the misses are healed and a proposal recorded, as
// this session really does.
std::string self_heal_first_miss_notice();
std::string self_heal_misses_json();
bool self_heal_write_coverage_json(const char* path);
// Which BIOS code ran ("recompiled", "interpreted", or either after
// "high-level+"); the coverage file names it when it is set.
void self_heal_set_bios_mode(const char* mode);

// --- Run-time compiler interface ---------------------------------------------
// Provided by the overlay loader. Until it is linked, weak stand-ins report
// run-time compilation as off with nothing healed.
struct OverlayCounters {
    uint64_t healed_native = 0;
    uint64_t native_calls = 0;
    uint64_t inflight = 0;
    uint64_t failed = 0;
};
OverlayCounters overlay_counters();
bool overlay_query(uint32_t pc, bool thumb, uint64_t* native_calls);
bool overlay_was_enabled();
bool overlay_request_compile(uint32_t pc, bool thumb);

}  // namespace tarnwick
