/* No generated game sources: no symbol names and no expected ROM identity. */
#include "generated_tables.h"

const GbaSymbol kGbaSymbolMap[1] = {{0xFFFFFFFFu, 0}};
const uint32_t kGbaSymbolMapLen = 0;
const char kExpectedRomSha1[] = "";
const uint32_t kExpectedRomCrc32 = 0;
