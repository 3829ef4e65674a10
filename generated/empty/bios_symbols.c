/* No generated BIOS sources: no BIOS symbol names. */
#include "generated_tables.h"

const GbaSymbol kBiosSymbolMap[1] = {{0xFFFFFFFFu, 0}};
const uint32_t kBiosSymbolMapLen = 0;
