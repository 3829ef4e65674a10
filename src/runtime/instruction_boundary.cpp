// The entry point of the check that compiled-in fragments make between two
// instructions (runtime_tick_yield_or_trace), for the cases its inline part
// leaves to it. Built with the fragments' own inline fast paths, so that it
// does exactly what the tick and the yield test it stands for would do in
// the fragment.
#define QM_CONTRACT_FAST_PATHS 1
#include "runtime/overlay_runtime_arm.h"

extern "C" int runtime_tick_yield_or_trace_slow(uint32_t cycles, uint32_t pc) {
    runtime_tick(cycles);
    g_cpu.R[15] = pc;
    return runtime_yield_or_trace();
}
