/* No translated game code: every game pc goes to the miss path. */
#include "runtime/runtime.h"

const DispatchEntry kDispatchTable[1] = {{0xFFFFFFFFu, 0, 0}};
const uint32_t kDispatchTableLen = 0;
