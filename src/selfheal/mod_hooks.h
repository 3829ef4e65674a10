/* Mod function-entry hooks: a native extension registers a callback for a
 * guest function's entry; the interpreter paths and run-time compiled
 * overlays ask the registry before running that function's guest code. */
#ifndef QM_SELFHEAL_MOD_HOOKS_H
#define QM_SELFHEAL_MOD_HOOKS_H

#include <stdint.h>

#include "runtime/cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Non-zero result: the hook did the whole function's work on cpu, R15
 * included. Zero: it declines and the guest code runs. */
typedef int (*GbaModFunctionEntryFn)(uint32_t pc, uint32_t thumb, ArmCpuState* cpu);

int gba_mod_register_function_entry_plugin(const char* name, uint32_t pc, uint32_t thumb,
                                           GbaModFunctionEntryFn fn);
int gba_mod_set_function_hook_enabled(const char* name, int enabled);
void gba_mod_disable_all_function_hooks(void);
int gba_mod_function_hook_enabled(const char* name);
int gba_mod_function_entry(uint32_t pc, int thumb, ArmCpuState* cpu);
uint64_t gba_mod_function_hook_hits(void);

#ifdef __cplusplus
}

#include <atomic>

namespace tarnwick {

/* How many hooks are enabled. The interpreter bridge tests it before every
 * instruction and calls gba_mod_function_entry only when it is not zero. */
extern std::atomic<int> g_mod_hooks_active;

inline bool mod_function_hooks_active() {
    return g_mod_hooks_active.load() != 0;
}

}  // namespace tarnwick
#endif

#endif
