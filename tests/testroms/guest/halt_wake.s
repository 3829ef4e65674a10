@ Halt and interrupt masks. The console leaves halt as soon as IE AND IF is
@ non-zero; IME and the CPU's I bit only decide whether the interrupt is then
@ taken. Results in EWRAM:
@   0x02000000  1 once a halt with IME = 0 came back
@   0x02000004  IF after it (VBlank flagged, no interrupt taken)
@   0x02000008  1 once a halt with IME = 1 but I set came back
@   0x0200000C  handler runs up to that point (0)
@   0x02000010  handler runs after I was cleared (1)
@   0x02000014  0x600D at the end

    .syntax unified
    .include "cart_header.inc"
    .section .header, "ax"
    .arm
    .global rom_start
    cart_header "QMHALTWAKE", "QMHW"

    .text
    .arm
    .equ EWRAM,       0x02000000
    .equ COUNTER,     0x03000000
    .equ REG_BASE,    0x04000000
    .equ IRQ_VECTOR,  0x03007FFC

main:
    ldr     r4, =EWRAM
    mov     r10, #REG_BASE
    add     r11, r10, #0x200           @ IE; IF at +2, IME at +8
    ldr     r0, =irq_handler
    ldr     r1, =IRQ_VECTOR
    str     r0, [r1]
    ldr     r1, =COUNTER
    mov     r0, #0
    str     r0, [r1]
    mov     r0, #0x08
    strh    r0, [r10, #4]              @ DISPSTAT: VBlank request
    mov     r0, #1
    strh    r0, [r11]                  @ IE: VBlank

    @ IME = 0: the halt still ends at VBlank.
    mov     r0, #0
    strh    r0, [r11, #8]
    ldr     r0, =0xFFFF
    strh    r0, [r11, #2]
    mov     r0, #0
    strb    r0, [r10, #0x301]          @ HALTCNT
    mov     r0, #1
    str     r0, [r4]
    ldrh    r0, [r11, #2]
    str     r0, [r4, #4]

    @ IME = 1 with the CPU's I bit set: the halt ends, nothing is taken.
    msr     cpsr_c, #0x9F
    ldr     r0, =0xFFFF
    strh    r0, [r11, #2]
    mov     r0, #1
    strh    r0, [r11, #8]
    mov     r0, #0
    strb    r0, [r10, #0x301]
    mov     r0, #1
    str     r0, [r4, #8]
    ldr     r1, =COUNTER
    ldr     r0, [r1]
    str     r0, [r4, #12]

    @ Clearing I lets the still pending request in.
    msr     cpsr_c, #0x1F
    nop
    nop
    ldr     r1, =COUNTER
    ldr     r0, [r1]
    str     r0, [r4, #16]
    ldr     r0, =0x600D
    str     r0, [r4, #20]
1:  b       1b

irq_handler:
    mov     r0, #REG_BASE
    add     r0, r0, #0x200
    ldrh    r1, [r0, #2]
    strh    r1, [r0, #2]               @ acknowledge
    ldr     r2, =COUNTER
    ldr     r3, [r2]
    add     r3, r3, #1
    str     r3, [r2]
    bx      lr

    .ltorg
