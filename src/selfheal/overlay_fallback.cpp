// Stand-ins for the run-time compiler's queries, so the miss path and the
// reports link without it. They are weak: the overlay loader's definitions
// replace them.
#include "selfheal/self_heal.h"

namespace tarnwick {

__attribute__((weak)) OverlayCounters overlay_counters() {
    return {};
}

__attribute__((weak)) bool overlay_query(uint32_t pc, bool thumb, uint64_t* native_calls) {
    if (native_calls != nullptr) *native_calls = 0;
    return false;
}

__attribute__((weak)) bool overlay_was_enabled() {
    return false;
}

__attribute__((weak)) bool overlay_request_compile(uint32_t pc, bool thumb) {
    return false;
}

}  // namespace tarnwick
