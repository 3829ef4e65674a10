// The hang dump and the PC sampler: diagnostics for a guest that stops
// making progress. The dump is written once when the yield watchdog sees no
// halt for too long; the sampler histograms the guest pc every 250 us.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <unordered_map>

namespace tarnwick {

// Writes the one-time hang report (CPU state, the object r0 points at, the
// sound driver's live state) and "hang_dump.log", "hang_fp_tail.csv" and
// "hang_trace.csv" into the working directory. Does nothing without an
// active bus.
void dump_hang_state();

// Starts the PC sampler thread once per process; called by the first
// set_active_bus when TARNWICK_SAMPLE is present. Registers an exit handler
// that stops the thread and prints the histogram tagged "exit".
void start_pc_sampler();

void sampler_loop();
// Takes one sample: reads the guest pc once, then counts it.
void sample_guest_pc();
void dump_sample_hist(const char* tag);

extern std::atomic<uint8_t> g_sampling;
extern std::thread g_sampler;
extern std::unordered_map<uint32_t, uint64_t> g_pc_hist;

}  // namespace tarnwick
