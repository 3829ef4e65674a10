/* Guest CPU state: the ARM7TDMI register file that every fragment, the
 * interpreter bridge and the save states share. Plain C so that generated
 * fragments and run-time compiled overlays can address it by layout. */
#ifndef QM_RUNTIME_CPU_STATE_H
#define QM_RUNTIME_CPU_STATE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ArmCpuState {
    uint32_t R[16];          /* r0-r15 of the current mode; R[15] is the guest pc */
    uint32_t cpsr;
    uint32_t r13_bank[6];    /* indexed by bank: usr/sys, fiq, irq, svc, abt, und */
    uint32_t r14_bank[6];
    uint32_t spsr_bank[6];
    uint32_t r8_r12_usr[5];  /* valid while FIQ mode is current */
    uint32_t r8_r12_fiq[5];  /* valid while any other mode is current */
} ArmCpuState;

#ifdef __cplusplus
#define QM_CPU_STATE_ASSERT static_assert
#else
#define QM_CPU_STATE_ASSERT _Static_assert
#endif
/* Save states store the record raw and run-time compiled overlays address
 * it by these offsets. */
QM_CPU_STATE_ASSERT(sizeof(ArmCpuState) == 180, "ArmCpuState is stored raw in save states");
QM_CPU_STATE_ASSERT(offsetof(ArmCpuState, cpsr) == 64, "cpsr is word 16");
QM_CPU_STATE_ASSERT(offsetof(ArmCpuState, r13_bank) == 68, "r13_bank is words 17-22");
QM_CPU_STATE_ASSERT(offsetof(ArmCpuState, r14_bank) == 92, "r14_bank is words 23-28");
QM_CPU_STATE_ASSERT(offsetof(ArmCpuState, spsr_bank) == 116, "spsr_bank is words 29-34");
QM_CPU_STATE_ASSERT(offsetof(ArmCpuState, r8_r12_usr) == 140, "r8_r12_usr is words 35-39");
QM_CPU_STATE_ASSERT(offsetof(ArmCpuState, r8_r12_fiq) == 160, "r8_r12_fiq is words 40-44");
#undef QM_CPU_STATE_ASSERT

#define CPSR_N_BIT (1u << 31)
#define CPSR_Z_BIT (1u << 30)
#define CPSR_C_BIT (1u << 29)
#define CPSR_V_BIT (1u << 28)
#define CPSR_I_BIT (1u << 7)
#define CPSR_F_BIT (1u << 6)
#define CPSR_T_BIT 0x20u
#define CPSR_MODE_MASK 0x1Fu

enum {
    ARM_MODE_USR = 0x10,
    ARM_MODE_FIQ = 0x11,
    ARM_MODE_IRQ = 0x12,
    ARM_MODE_SVC = 0x13,
    ARM_MODE_ABT = 0x17,
    ARM_MODE_UND = 0x1B,
    ARM_MODE_SYS = 0x1F,
};

extern ArmCpuState g_cpu;

static inline uint32_t cpsr_c(void) { return (g_cpu.cpsr >> 29) & 1u; }

#ifdef __cplusplus
}
#endif

#endif
