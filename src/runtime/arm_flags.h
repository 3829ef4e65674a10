/* The ARM condition test and status-flag updates as static inline
 * functions over g_cpu.cpsr. The out-of-line contract entry points
 * (runtime/cpu_state.cpp) are these; compiled-in fragments built with the
 * contract's fast paths call them directly, so that with a constant
 * condition the test folds to a bit test. */
#ifndef QM_RUNTIME_ARM_FLAGS_H
#define QM_RUNTIME_ARM_FLAGS_H

#include <stdint.h>

#include "runtime/cpu_state.h"

static inline uint32_t arm_cond_passes_inline(uint32_t cond) {
    const uint32_t cpsr = g_cpu.cpsr;
    const uint32_t n = (cpsr >> 31) & 1u, z = (cpsr >> 30) & 1u, c = (cpsr >> 29) & 1u, v = (cpsr >> 28) & 1u;
    switch (cond & 0xFu) {
        case 0x0: return z;
        case 0x1: return !z;
        case 0x2: return c;
        case 0x3: return !c;
        case 0x4: return n;
        case 0x5: return !n;
        case 0x6: return v;
        case 0x7: return !v;
        case 0x8: return c && !z;
        case 0x9: return !c || z;
        case 0xA: return n == v;
        case 0xB: return n != v;
        case 0xC: return !z && n == v;
        case 0xD: return z || n != v;
        case 0xE: return 1;
        default: return 0;
    }
}

static inline uint32_t arm_nz_bits_inline(uint32_t result) {
    return (result & CPSR_N_BIT) | (result == 0 ? CPSR_Z_BIT : 0u);
}

static inline void arm_set_nz_inline(uint32_t result) {
    g_cpu.cpsr = (g_cpu.cpsr & ~(CPSR_N_BIT | CPSR_Z_BIT)) | arm_nz_bits_inline(result);
}

static inline void arm_set_nzc_logic_inline(uint32_t result, uint32_t carry) {
    g_cpu.cpsr = (g_cpu.cpsr & ~(CPSR_N_BIT | CPSR_Z_BIT | CPSR_C_BIT)) | arm_nz_bits_inline(result) |
                 (carry != 0 ? CPSR_C_BIT : 0u);
}

/* The V bit of result = a + b (+ carry) and of result = a - b (- borrow). */
static inline uint32_t arm_add_v_bit_inline(uint32_t a, uint32_t b, uint32_t result) {
    return ((~(a ^ b) & (a ^ result)) >> 31) != 0 ? CPSR_V_BIT : 0u;
}

static inline uint32_t arm_sub_v_bit_inline(uint32_t a, uint32_t b, uint32_t result) {
    return (((a ^ b) & (a ^ result)) >> 31) != 0 ? CPSR_V_BIT : 0u;
}

static inline void arm_set_nzcv_add_inline(uint32_t a, uint32_t b, uint32_t result) {
    g_cpu.cpsr = (g_cpu.cpsr & ~(CPSR_N_BIT | CPSR_Z_BIT | CPSR_C_BIT | CPSR_V_BIT)) | arm_nz_bits_inline(result) |
                 (result < a ? CPSR_C_BIT : 0u) | arm_add_v_bit_inline(a, b, result);
}

static inline void arm_set_nzcv_sub_inline(uint32_t a, uint32_t b, uint32_t result) {
    g_cpu.cpsr = (g_cpu.cpsr & ~(CPSR_N_BIT | CPSR_Z_BIT | CPSR_C_BIT | CPSR_V_BIT)) | arm_nz_bits_inline(result) |
                 (a >= b ? CPSR_C_BIT : 0u) | arm_sub_v_bit_inline(a, b, result);
}

#endif
