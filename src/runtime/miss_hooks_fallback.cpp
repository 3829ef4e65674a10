// Stand-in for the overlay loader's dispatch, so the runtime links without
// run-time compiled overlays. It is weak: the loader's definition replaces it.
#include "runtime/runtime.h"

extern "C" {

__attribute__((weak)) int overlay_try_dispatch(uint32_t pc, int thumb) { return 0; }

}  // extern "C"
