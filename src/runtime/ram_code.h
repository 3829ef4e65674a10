/* Translated code that the game copies into RAM. Its dispatch rows carry
 * RUNTIME_ROW_RAM_CODE in the thumb word; the generated tables register the
 * bytes each such fragment was made from, and the dispatcher enters the
 * fragment only while guest RAM still holds them. A guest that overwrites
 * the copy with other code therefore runs that code on the miss path, never
 * the old fragment. */
#ifndef QM_RUNTIME_RAM_CODE_H
#define QM_RUNTIME_RAM_CODE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RUNTIME_ROW_RAM_CODE 0x100u

typedef struct RuntimeRamCode {
    uint32_t guest_pc; /* the fragment's entry */
    uint32_t thumb;
    uint32_t size;        /* bytes from guest_pc to one past its last instruction */
    const uint8_t* bytes; /* what RAM held there when the fragment was made */
} RuntimeRamCode;

/* Rows sorted by (guest_pc, thumb); kept by pointer for the whole run. */
void runtime_register_ram_code(const RuntimeRamCode* rows, uint32_t count);
/* 1 when the fragment of a RAM row at (pc, thumb) may run: guest RAM holds
 * the bytes it was made from. 0 when they differ or the row is unknown. */
int runtime_ram_code_intact(uint32_t pc, uint32_t thumb);

#ifdef __cplusplus
}
#endif

#endif
