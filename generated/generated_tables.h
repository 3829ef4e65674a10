/* Tables that the generated sources (or, without them, the empty tables)
 * define besides the dispatch tables of runtime/runtime.h: the symbol maps
 * and the identity of the ROM the game fragments were made from. */
#ifndef QM_GENERATED_TABLES_H
#define QM_GENERATED_TABLES_H

#include <stdint.h>

#include "runtime/runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Game entries with their fragment names, sorted by pc. */
extern const GbaSymbol kGbaSymbolMap[];
extern const uint32_t kGbaSymbolMapLen;
/* BIOS entries with their fragment names, sorted by pc. */
extern const GbaSymbol kBiosSymbolMap[];
extern const uint32_t kBiosSymbolMapLen;
/* SHA-1 (40 lower-case hex digits) and CRC-32 of the ROM the game fragments
 * were generated from; "" and 0 when there are none. */
extern const char kExpectedRomSha1[];
extern const uint32_t kExpectedRomCrc32;

#ifdef __cplusplus
}
#endif

#endif
