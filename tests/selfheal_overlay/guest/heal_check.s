@ Run-time compilation check program: an ARM loop that calls an ARM routine,
@ a Thumb routine and a routine it copied to IWRAM, each counting its calls in
@ EWRAM, forever. None of it has a translated fragment, so every function is
@ a dispatch miss to heal.
@   0x02000000  calls of the ARM routine    0x02000004  calls of the Thumb routine
@   0x02000008  calls of the IWRAM routine

    .syntax unified
    .include "cart_header.inc"
    .section .header, "ax"
    .arm
    .global rom_start
    cart_header "QMHEALCHECK", "QMHC"

    .text
    .arm
main:
    ldr     r4, =0x02000000
    ldr     r0, =ram_routine
    ldr     r1, =ram_routine_end
    ldr     r2, =0x03000000
1:  ldr     r3, [r0], #4
    str     r3, [r2], #4
    cmp     r0, r1
    bne     1b
loop:
    bl      count_arm
    ldr     r0, =count_thumb + 1
    mov     lr, pc
    bx      r0
    ldr     r0, =0x03000000
    mov     lr, pc
    bx      r0
    b       loop

ram_routine:                            @ runs from 0x03000000
    ldr     r1, [r4, #8]
    add     r1, r1, #1
    str     r1, [r4, #8]
    bx      lr
ram_routine_end:

count_arm:
    ldr     r1, [r4]
    add     r1, r1, #1
    str     r1, [r4]
    bx      lr

    .thumb
    .thumb_func
count_thumb:
    ldr     r1, [r4, #4]
    adds    r1, #1
    str     r1, [r4, #4]
    bx      lr

    .pool
