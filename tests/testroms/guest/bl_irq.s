@ An interrupt at every instruction around a Thumb BL pair. The test writes
@ a delay (in cycles) to EWRAM 0x02000100 before the program starts; timer 0
@ overflows that many cycles after it is started, right before the Thumb
@ code, so over a sweep of delays the interrupt lands before, between and
@ after the two halves of the BL. Results in EWRAM:
@   0x02000000  r0 after the call (42: the callee ran and returned)
@   0x02000004  r4 after the call (0x1234: the caller went on after it)
@   0x02000008  interrupt handler runs (1)
@   0x0200000C  0x600D once back in ARM state at the end
@   0x02000010  the interrupted code's return address + 4, read from the
@               BIOS's interrupt frame (r0-r3, r12, lr on the IRQ stack)
@   0x02000014  the address of the BL's second half
@   0x02000018  the handler's own return address (the BIOS's 0x138)

    .syntax unified
    .include "cart_header.inc"
    .section .header, "ax"
    .arm
    .global rom_start
    cart_header "QMBLIRQ", "QMBI"

    .text
    .arm
    .equ EWRAM,       0x02000000
    .equ REG_BASE,    0x04000000
    .equ IRQ_VECTOR,  0x03007FFC

main:
    ldr     r0, =irq_handler
    ldr     r1, =IRQ_VECTOR
    str     r0, [r1]
    mov     r10, #REG_BASE
    add     r11, r10, #0x200
    mov     r0, #0x08
    strh    r0, [r11]                  @ IE: timer 0
    mov     r0, #1
    strh    r0, [r11, #8]              @ IME
    ldr     r0, =EWRAM + 0x100
    ldr     r0, [r0]
    rsb     r0, r0, #0x10000
    add     r9, r10, #0x100
    strh    r0, [r9]                   @ TM0 reload: overflow after the delay
    mov     r4, #0
    mov     r0, #0
    ldr     r2, =caller + 1
    mov     r1, #0xC0
    strh    r1, [r9, #2]               @ start, interrupt on overflow
    bx      r2

    .thumb
    .thumb_func
caller:
    movs    r0, #0
    movs    r0, #0
    .hword  0xF000                     @ bl callee, first half
bl_low:
    .hword  0xF800 | ((callee - bl_low - 2) >> 1)
    ldr     r4, =0x1234
    ldr     r2, =finish
    bx      r2

    .thumb_func
callee:
    movs    r0, #42
    bx      lr

    .align  2
    .arm
finish:
    ldr     r1, =EWRAM
    str     r0, [r1]
    str     r4, [r1, #4]
    ldr     r0, =0x600D
    str     r0, [r1, #12]
    ldr     r0, =bl_low
    str     r0, [r1, #20]
1:  b       1b

irq_handler:
    mov     r0, #REG_BASE
    add     r0, r0, #0x200
    mov     r1, #0
    strh    r1, [r0, #-0xFE]           @ TM0CNT_H (0x04000102): stop first,
    ldrh    r1, [r0, #2]               @ so no overflow comes after
    strh    r1, [r0, #2]               @ the acknowledge
    ldr     r2, =EWRAM
    ldr     r3, [r2, #8]
    add     r3, r3, #1
    str     r3, [r2, #8]
    ldr     r3, [sp, #20]              @ lr in the BIOS's frame
    str     r3, [r2, #16]
    str     lr, [r2, #24]
    bx      lr

    .ltorg
