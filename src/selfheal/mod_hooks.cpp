// Registry of mod function-entry hooks. Registration happens before hooks
// are enabled; the guest thread only reads. The inactive case, taken before
// every interpreted instruction, is one atomic load.
#include "selfheal/mod_hooks.h"

#include <atomic>
#include <cstring>

#include "runtime/runtime.h"

namespace {

constexpr int kMaxHooks = 32;

struct HookEntry {
    const char* name = nullptr;  // not copied: the caller keeps it alive
    uint32_t pc = 0;
    uint32_t thumb = 0;
    std::atomic<int32_t> enabled{0};
    GbaModFunctionEntryFn fn = nullptr;
};

HookEntry g_hooks[kMaxHooks];
std::atomic<int> g_count{0};
std::atomic<uint64_t> g_hits{0};

bool same_name(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

}  // namespace

namespace tarnwick {

std::atomic<int> g_mod_hooks_active{0};

}  // namespace tarnwick

extern "C" {

int gba_mod_register_function_entry_plugin(const char* name, uint32_t pc, uint32_t thumb,
                                           GbaModFunctionEntryFn fn) {
    if (name == nullptr || name[0] == '\0' || fn == nullptr || thumb > 1) return 0;
    if (thumb == 1 ? (pc & 1u) != 0 : (pc & 3u) != 0) return 0;
    int count = g_count.load();
    for (int k = 0; k < count; ++k) {
        const HookEntry& h = g_hooks[k];
        if (same_name(h.name, name) && h.pc == pc && h.thumb == thumb && h.fn == fn) return 1;
    }
    if (count >= kMaxHooks) return 0;
    // The count goes up before the fields are written; readers skip the entry
    // until it is enabled, which only happens after registration.
    g_count.store(count + 1);
    HookEntry& h = g_hooks[count];
    h.name = name;
    h.pc = pc;
    h.thumb = thumb;
    h.enabled.store(0);
    h.fn = fn;
    return 1;
}

int gba_mod_set_function_hook_enabled(const char* name, int enabled) {
    int count = g_count.load();
    if (name == nullptr || count == 0) return 0;
    int matched = 0;
    for (int k = 0; k < count; ++k) {
        HookEntry& h = g_hooks[k];
        if (!same_name(h.name, name)) continue;
        matched = 1;
        int32_t want = enabled != 0 ? 1 : 0;
        int32_t old = h.enabled.exchange(want);
        if ((old != 0) != (want != 0)) {
            if (want) {
                tarnwick::g_mod_hooks_active.fetch_add(1);
            } else {
                tarnwick::g_mod_hooks_active.fetch_sub(1);
            }
        }
    }
    return matched;
}

void gba_mod_disable_all_function_hooks(void) {
    int count = g_count.load();
    for (int k = 0; k < count; ++k) g_hooks[k].enabled.store(0);
    tarnwick::g_mod_hooks_active.store(0);
}

int gba_mod_function_hook_enabled(const char* name) {
    if (name == nullptr) return 0;
    int count = g_count.load();
    for (int k = 0; k < count; ++k) {
        if (same_name(g_hooks[k].name, name) && g_hooks[k].enabled.load() != 0) return 1;
    }
    return 0;
}

int gba_mod_function_entry(uint32_t pc, int thumb, ArmCpuState* cpu) {
    if (cpu == nullptr || tarnwick::g_mod_hooks_active.load() == 0) return 0;
    uint32_t p = pc & ~1u;
    uint32_t t = thumb != 0 ? 1u : 0u;
    for (int k = 0; k < g_count.load(); ++k) {
        HookEntry& h = g_hooks[k];
        if (h.enabled.load() == 0 || h.pc != p || h.thumb != t) continue;
        ArmCpuState saved;
        std::memcpy(&saved, cpu, sizeof saved);
        if (h.fn(p, t, cpu) != 0) {
            g_hits.fetch_add(1);
            // The hook ran host code, which may reach the devices:
            // translated code that goes on after it must see what it
            // changed.
            runtime_attention_refresh();
            return 1;
        }
        // A declining hook leaves no trace.
        std::memcpy(cpu, &saved, sizeof saved);
        runtime_attention_refresh();
    }
    return 0;
}

uint64_t gba_mod_function_hook_hits(void) {
    return g_hits.load();
}

}  // extern "C"
