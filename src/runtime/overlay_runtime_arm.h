/* The contract header of generated guest code. Every C text that the code
 * generator produces compiles against the names declared here: the guest CPU
 * state, the runtime contract (bus entry points, cycle accounting, flag
 * helpers, dispatch and the call-return stack), the tail macros through which
 * a fragment leaves, and the few helpers below.
 *
 * This form binds generated code to the runtime by ordinary linkage: the
 * fragments compiled into the program, in-process compilation and the tests
 * use it. Needs "src" on the include path. Run-time compiled overlay
 * libraries use overlay_dll/overlay_runtime_arm.h instead, which reaches the
 * runtime through the callback table (GbaOverlayCallbacks). */
#ifndef QM_RUNTIME_OVERLAY_RUNTIME_ARM_H
#define QM_RUNTIME_OVERLAY_RUNTIME_ARM_H

#include <stdint.h>

#include "runtime/overlay_dll/overlay_callbacks.h"
#include "runtime/runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Generated code for an instruction that has no lowering calls this; it
 * reports and stops the program only if that instruction is ever reached. */
void runtime_unimplemented_op(const char* name, uint32_t pc);

/* Mod function-entry hooks: 1 when a hook handled the whole function. */
int gba_mod_function_entry(uint32_t pc, int thumb, ArmCpuState* cpu);

/* The immediate operand a Thumb data-processing instruction at pc uses. This
 * program never overrides Thumb immediates, so the encoded value stands. */
static inline uint32_t runtime_thumb_alu_immediate(uint32_t pc, uint32_t imm) {
    (void)pc;
    return imm;
}

#ifdef __cplusplus
}
#endif

/* The ways out of a fragment. Each is the named call followed by a return from
 * the fragment, so that with optimisation the call becomes a real tail call
 * and a long chain of guest branches does not grow the native stack. */
#define TARNWICK_TAIL_CALL(f) \
    do {                      \
        f();                  \
        return;               \
    } while (0)
#define TARNWICK_TAIL_DISPATCH(x) \
    do {                          \
        runtime_dispatch(x);      \
        return;                   \
    } while (0)
#define TARNWICK_TAIL_DISPATCH_WITH_EXCHANGE(x) \
    do {                                        \
        runtime_dispatch_with_exchange(x);      \
        return;                                 \
    } while (0)
#define TARNWICK_TAIL_SWI(n) \
    do {                     \
        runtime_swi(n);      \
        return;              \
    } while (0)

#endif
