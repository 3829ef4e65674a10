@ Timer polling program: starts, polls and stops timers through I/O with
@ interrupts off, then reports with SWI 0xFF. Every value it keeps depends
@ on the devices being brought up to date before each I/O access:
@   r5  timer 0 count seen by the poll that ended the wait (>= 200)
@   r6  timer 0 count read back after stopping it
@   r7  IF after timer 1 (16 counts to overflow) was started and stopped
@       again more than 16 cycles later: its overflow flag must be set
@   r8  polls of IF until timer 2's overflow flag showed up
@   r9  timer 2 count read right after that
@   r10 DMA 3 control after an immediate transfer with the repeat bit

    .syntax unified
    .include "cart_header.inc"
    .section .header, "ax"
    .arm
    .global rom_start
    cart_header "QMTIMERPOLL", "QMTP"

    .text
    .arm
    .equ REG_BASE,    0x04000000
    .equ REG_TM0,     0x0              @ from r4 = REG_BASE + 0x100
    .equ REG_TM1,     0x4
    .equ REG_TM2,     0x8
    .equ REG_IF,      0x202
    .equ REG_IME,     0x208

main:
    mov     r4, #REG_BASE
    add     r11, r4, #0x200
    add     r11, r11, #2                @ IF
    mov     r0, #0
    strh    r0, [r11, #REG_IME - REG_IF]
    ldr     r0, =0xFFFF
    strh    r0, [r11]                   @ acknowledge everything
    add     r4, r4, #0x100

    @ Timer 0 from 0 at one count per cycle; wait for 200 counts.
    mov     r0, #0
    strh    r0, [r4, #REG_TM0]
    mov     r0, #0x80
    strh    r0, [r4, #REG_TM0 + 2]
1:  ldrh    r5, [r4, #REG_TM0]
    cmp     r5, #200
    blo     1b
    mov     r0, #0
    strh    r0, [r4, #REG_TM0 + 2]
    ldrh    r6, [r4, #REG_TM0]

    @ Timer 1 with its interrupt flag, 16 counts before it overflows, stopped
    @ well after that: the overflow happened while it ran.
    ldr     r0, =0xFFF0
    strh    r0, [r4, #REG_TM1]
    mov     r0, #0xC0
    strh    r0, [r4, #REG_TM1 + 2]
    mov     r0, #0
    mov     r1, #12
2:  subs    r1, r1, #1
    bne     2b
    strh    r0, [r4, #REG_TM1 + 2]
    ldrh    r7, [r11]

    @ Timer 2 at 64 cycles a count, 4 counts before it overflows: poll IF.
    ldr     r0, =0xFFFC
    strh    r0, [r4, #REG_TM2]
    mov     r0, #0xC1
    strh    r0, [r4, #REG_TM2 + 2]
    mov     r8, #0
3:  add     r8, r8, #1
    ldrh    r0, [r11]
    tst     r0, #0x20
    beq     3b
    ldrh    r9, [r4, #REG_TM2]

    @ DMA 3, immediate, with the repeat bit: enable reads back clear.
    sub     r0, r4, #0x100 - 0xD4
    ldr     r1, =src_word
    str     r1, [r0]
    ldr     r1, =0x03000000
    str     r1, [r0, #4]
    ldr     r1, =0x86000001             @ 32-bit units, repeat, one unit
    str     r1, [r0, #8]
    ldrh    r10, [r0, #10]

    swi     0xFF0000
4:  b       4b

    .align 2
src_word:
    .word   0x12345678
    .ltorg
