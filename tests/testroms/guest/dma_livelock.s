@ A repeating HBlank DMA far longer than a line, with legal register values:
@ DMA2 moves 0x3186 halfwords from 0x02000000 (source decrementing) to the
@ palette at every HBlank start, each run taking some 41 lines of the bus.
@ On the console the channel runs again at the first HBlank after each
@ transfer ends: time, lines and frames go on, and the CPU gets the few
@ cycles between the end of a transfer and the next HBlank. The main loop
@ counts its passes into IWRAM 0x03000000; it reads no memory, so what the
@ DMA reads where nothing answers is the same whichever way the loop runs.

    .syntax unified
    .include "cart_header.inc"
    .section .header, "ax"
    .arm
    .global rom_start
    cart_header "QMDMALIVELO", "QMDL"

    .text
    .arm
    .equ REG_BASE,    0x04000000
    .equ RESULTS,     0x03000000

main:
    ldr     r11, =RESULTS
    mov     r10, #REG_BASE
    mov     r0, #0
    strh    r0, [r10]                  @ DISPCNT: mode 0, the backdrop only
    ldr     r0, =0x02000000
    str     r0, [r10, #0xC8]           @ DMA2SAD
    ldr     r0, =0x05000000
    str     r0, [r10, #0xCC]           @ DMA2DAD
    ldr     r0, =0x3186
    strh    r0, [r10, #0xD0]           @ DMA2CNT_L
    ldr     r0, =0xA280                @ enable, HBlank start, repeat, source decrement
    strh    r0, [r10, #0xD2]           @ DMA2CNT_H
    mov     r7, #0
loop:
    add     r7, r7, #1
    str     r7, [r11]
    b       loop

    .ltorg
