/* The ways out of a fragment, shared by both forms of the contract header
 * (runtime/overlay_runtime_arm.h and overlay_dll/overlay_runtime_arm.h). It
 * names no runtime symbol of its own: runtime_dispatch and the others are
 * whatever the including header makes them, a linked function or a slot of
 * the overlay's callback table. */
#ifndef QM_OVERLAY_TAIL_MACROS_H
#define QM_OVERLAY_TAIL_MACROS_H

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
