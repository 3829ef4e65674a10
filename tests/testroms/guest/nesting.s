@ Guest control flow that never unwinds, which the console runs for ever and
@ the native edition must run without exhausting its own stack. The test
@ writes the behaviour to EWRAM 0x02000100 before the program starts:
@   0  recursion: a BL a million deep that never returns (each level pushes
@      its lr on a stack running down through EWRAM's mirrors), then a main
@      loop that polls VCOUNT and counts frames
@   1  an interrupt handler that "returns" by switching to System mode and
@      jumping back into the main loop
@   2  an interrupt handler that never returns: it enables interrupts and
@      spins, and the next interrupt (VCOUNT match, then VBlank) enters it
@      again from there
@ Results in IWRAM:
@   0x03000000  frames counted (the backdrop colour follows it)
@   0x03000004  recursion depth reached
@   0x03000008  main-loop or spin passes
@   0x0300000C  interrupt handler entries
@   0x03000010  the behaviour

    .syntax unified
    .include "cart_header.inc"
    .section .header, "ax"
    .arm
    .global rom_start
    cart_header "QMNESTING", "QMNE"

    .text
    .arm
    .equ REG_BASE,    0x04000000
    .equ RESULTS,     0x03000000
    .equ PALETTE,     0x05000000
    .equ IRQ_VECTOR,  0x03007FFC
    .equ STACK_SYS,   0x03007F00
    .equ DEPTH,       1000000

main:
    ldr     r0, =0x02000100
    ldr     r8, [r0]
    ldr     r11, =RESULTS
    mov     r0, #0
    str     r0, [r11]
    str     r0, [r11, #4]
    str     r0, [r11, #8]
    str     r0, [r11, #12]
    str     r8, [r11, #16]
    mov     r6, #0
    mov     r7, #0
    mov     r10, #REG_BASE
    strh    r0, [r10]                  @ DISPCNT: mode 0, the backdrop only
    @ Never taken: makes the handlers reachable for code discovery.
    cmp     r8, r8
    blne    handler_to_main_loop
    blne    handler_spins
    cmp     r8, #0
    beq     recursion

    cmp     r8, #1
    ldreq   r0, =handler_to_main_loop
    ldrne   r0, =handler_spins
    ldr     r1, =IRQ_VECTOR
    str     r0, [r1]
    ldr     r0, =0x5028                @ DISPSTAT: VBlank and VCOUNT (line 80) interrupts
    strh    r0, [r10, #4]
    add     r9, r10, #0x200
    moveq   r0, #1                     @ IE: VBlank (behaviour 1)
    movne   r0, #5                     @ IE: VBlank and VCOUNT (behaviour 2)
    strh    r0, [r9]
    mov     r0, #1
    strh    r0, [r9, #8]               @ IME
    b       main_loop

recursion:
    ldr     sp, =0x02400000            @ the stack runs down through EWRAM's mirrors
    mov     r4, #0
    ldr     r5, =DEPTH
    bl      recurse
    b       .                          @ never reached

recurse:
    push    {lr}
    add     r4, r4, #1
    str     r4, [r11, #4]
    cmp     r4, r5
    bhs     deep_enough
    bl      recurse
    pop     {pc}                       @ never reached

deep_enough:
    ldr     sp, =STACK_SYS
poll:
    ldrh    r0, [r10, #6]              @ VCOUNT
    cmp     r0, #160
    bne     poll
    add     r6, r6, #1
    str     r6, [r11]
    ldr     r1, =PALETTE
    strh    r6, [r1]
leave_vblank:
    add     r7, r7, #1
    str     r7, [r11, #8]
    ldrh    r0, [r10, #6]
    cmp     r0, #160
    beq     leave_vblank
    b       poll

main_loop:
    add     r7, r7, #1
    str     r7, [r11, #8]
    b       main_loop

@ Entered from the BIOS in IRQ mode with interrupts masked and the BIOS's
@ frame on the IRQ stack; r10 and r11 are still the main program's.
count_interrupt:
    add     r2, r10, #0x200
    ldrh    r0, [r2]
    ldrh    r1, [r2, #2]
    and     r0, r0, r1
    strh    r0, [r2, #2]               @ acknowledge what was taken
    ldr     r1, [r11, #12]
    add     r1, r1, #1
    str     r1, [r11, #12]
    tst     r0, #1
    bxeq    lr
    ldr     r1, [r11]                  @ VBlank: one more frame
    add     r1, r1, #1
    str     r1, [r11]
    ldr     r2, =PALETTE
    strh    r1, [r2]
    bx      lr

handler_to_main_loop:
    mov     r3, lr
    bl      count_interrupt
    mov     lr, r3
    msr     cpsr_c, #0x1F              @ System mode, interrupts enabled
    ldr     sp, =STACK_SYS
    b       main_loop

handler_spins:
    mov     r3, lr
    bl      count_interrupt
    mov     lr, r3
    msr     cpsr_c, #0x1F              @ System mode, interrupts enabled
spin:
    add     r7, r7, #1
    str     r7, [r11, #8]
    b       spin

    .ltorg
