@ Save-once program, run on the project's BIOS: a game that writes its
@ battery save once and then plays on without ever halting or taking an
@ interrupt, so the whole run stays inside one entry into the guest. It
@ counts frames by polling VCOUNT (at 0x02000000 in EWRAM); at frame 30 it
@ writes its SRAM image (bytes 0 to 255 stepping by 7 from 3, the mark 0xA5
@ at 0x100 and the save's generation at 0x101) and from then on spins on
@ one branch, as a game waiting in a loop of its own does. The generation
@ is one more than the one the save held when the mark was there at the
@ start, else 1: a run that played on from an earlier run's save leaves 2,
@ one from any other save 1.

    .syntax unified
    .include "cart_header.inc"
    .section .header, "ax"
    .arm
    .global rom_start
    cart_header "QMSAVEONCE", "QMSO"

    .text
    .arm
    .equ EWRAM,    0x02000000
    .equ REG_BASE, 0x04000000
    .equ SRAM,     0x0E000000
    .equ SAVE_AT_FRAME, 30

main:
    ldr     sp, =0x03007F00
    ldr     r0, =REG_BASE
    mov     r1, #0
    strh    r1, [r0]                    @ DISPCNT: mode 0, nothing but the backdrop
    ldr     r4, =EWRAM
    ldr     r7, =SRAM
    ldrb    r6, [r7, #0x101]            @ the generation the save holds
    ldrb    r1, [r7, #0x100]
    cmp     r1, #0xA5
    movne   r6, #0                      @ no mark: no earlier run's save
    add     r6, r6, #1
    mov     r5, #0                      @ frames
before_the_save:
    bl      next_frame
    add     r5, r5, #1
    str     r5, [r4]
    cmp     r5, #SAVE_AT_FRAME
    blt     before_the_save
    mov     r2, #0
    mov     r3, #3
fill:
    strb    r3, [r7, r2]
    add     r3, r3, #7
    add     r2, r2, #1
    cmp     r2, #256
    blt     fill
    mov     r3, #0xA5
    strb    r3, [r7, r2]                @ the mark
    strb    r6, [r7, #0x101]            @ the generation
play_on:
    b       play_on

@ Returns once VCOUNT comes to 160, the first line of the VBlank: first it
@ lets a line 160 already under way pass.
next_frame:
    ldr     r0, =REG_BASE
1:  ldrh    r1, [r0, #6]
    cmp     r1, #160
    beq     1b
2:  ldrh    r1, [r0, #6]
    cmp     r1, #160
    bne     2b
    bx      lr

    .pool
