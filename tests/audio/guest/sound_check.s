@ DirectSound check program. Fills a buffer in EWRAM with one repeated
@ sample word, points a sound DMA channel at a FIFO, lets a timer clock
@ the FIFO every 512 cycles (once per sample at the reset rate) and then
@ spins forever without halting. What to play comes from the settings
@ block at 0x080000C0, which a test may patch in the image:
@   0x080000C0  sample word filling the buffer
@   0x080000C4  SOUNDCNT_H
@   0x080000C8  DMA channel registers (source address register)
@   0x080000CC  FIFO address
@   0x080000D0  timer registers (reload register)

    .syntax unified
    .include "cart_header.inc"
    .section .header, "ax"
    .arm
    .global rom_start
    cart_header "QMSOUNDCHK", "QMSC", 0x82
settings:                              @ 0xC0: FIFO A, 127 at full volume on both sides
    .word   0x7F7F7F7F
    .word   0x0304
    .word   0x040000BC                 @ DMA 1
    .word   0x040000A0
    .word   0x04000100                 @ timer 0

    .text
    .arm
    .equ EWRAM,       0x02000000
    .equ REG_BASE,    0x04000000
    .equ BUFFER_WORDS, 1024

main:
    ldr     r8, =settings
    ldmia   r8, {r3-r7}                @ word, SOUNDCNT_H, DMA, FIFO, timer

    ldr     r0, =EWRAM
    mov     r1, #BUFFER_WORDS
1:  str     r3, [r0], #4
    subs    r1, r1, #1
    bne     1b

    mov     r1, #REG_BASE
    mov     r0, #0x80
    strh    r0, [r1, #0x84]            @ SOUNDCNT_X: master enable
    strh    r4, [r1, #0x82]            @ SOUNDCNT_H: routing, volume, timer

    ldr     r0, =EWRAM
    str     r0, [r5]                   @ DMA source
    str     r6, [r5, #4]               @ DMA destination: the FIFO
    mov     r0, #4
    strh    r0, [r5, #8]               @ four words per refill
    ldr     r0, =0xB640                @ enable, sound FIFO timing, 32-bit, repeat, fixed destination
    strh    r0, [r5, #10]

    ldr     r0, =0xFE00                @ an overflow every 512 cycles
    strh    r0, [r7]
    mov     r0, #0x80
    strh    r0, [r7, #2]               @ start, no interrupt

spin:
    b       spin

    .ltorg
