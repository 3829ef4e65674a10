/* No translated BIOS: every BIOS pc goes to the miss path. */
#include "runtime/runtime.h"

const DispatchEntry kBiosDispatchTable[1] = {{0xFFFFFFFFu, 0, 0}};
const uint32_t kBiosDispatchTableLen = 0;
