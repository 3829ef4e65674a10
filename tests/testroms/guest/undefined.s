@ Undefined instructions, which the ARM7TDMI takes as an exception: after 30
@ frames that step the backdrop colour, the program loads known values into
@ r0-r12 and the flags and executes one. FORM, given when the image is
@ assembled, chooses it:
@   0  the ARM word 0xE7F000F0, after the same encoding under a condition
@      that fails (a no-op, which must not trap)
@   1  the Thumb halfword 0xEA00 (the 11101 form, BLX's suffix on later
@      cores, undefined on this one)
@   2  no undefined instruction: an exception return in Supervisor mode
@      whose saved status register holds no mode (zero), after which the CPU
@      runs on in "mode 0" and counts passes into IWRAM
@ The project's BIOS spins at the undefined-instruction vector, so after the
@ trap the CPU stays in Undefined mode with interrupts masked.
@ Results in IWRAM:
@   0x03000000  frames stepped before the trap
@   0x03000004  the form
@   0x03000008  passes in mode 0 (form 2)

    .ifndef FORM
    .equ FORM, 0
    .endif

    .syntax unified
    .include "cart_header.inc"
    .section .header, "ax"
    .arm
    .global rom_start
    cart_header "QMUNDEFINED", "QMUD"

    .text
    .arm
    .equ REG_BASE,    0x04000000
    .equ RESULTS,     0x03000000
    .equ PALETTE,     0x05000000
    .equ FRAMES,      30

main:
    ldr     r11, =RESULTS
    mov     r0, #FORM
    str     r0, [r11, #4]
    mov     r6, #0
    str     r6, [r11]
    str     r6, [r11, #8]
    mov     r10, #REG_BASE
    strh    r6, [r10]                  @ DISPCNT: mode 0, the backdrop only
    ldr     r5, =PALETTE
frame:
    ldrh    r0, [r10, #6]              @ VCOUNT
    cmp     r0, #160
    bne     frame
    add     r6, r6, #1
    str     r6, [r11]
    add     r1, r6, r6, lsl #5         @ green and red rise with the frame
    strh    r1, [r5]
leave_vblank:
    ldrh    r0, [r10, #6]
    cmp     r0, #160
    beq     leave_vblank
    cmp     r6, #FRAMES
    blo     frame

    .if FORM == 2
    msr     cpsr_c, #0xD3              @ Supervisor mode, interrupts masked
    mov     r0, #0
    msr     spsr_fsxc, r0              @ a saved status with no mode in it
    adr     lr, mode_zero
    movs    pc, lr
mode_zero:
    mov     r7, #0
1:  add     r7, r7, #1
    str     r7, [r11, #8]
    b       1b
    .else
    ldr     r0, =0x10101010
    ldr     r1, =0x21212121
    ldr     r2, =0x32323232
    ldr     r3, =0x43434343
    ldr     r4, =0x54545454
    ldr     r5, =0x65656565
    ldr     r6, =0x76767676
    ldr     r7, =0x87878787
    ldr     r8, =0x98989898
    ldr     r9, =0xA9A9A9A9
    ldr     r10, =0xBABABABA
    ldr     r11, =0xCBCBCBCB
    msr     cpsr_f, #0x60000000        @ Z and C set
    .if FORM == 1
    adr     r12, thumb_form + 1
    bx      r12
    .thumb
thumb_form:
    .hword  0xEA00
    b       .                          @ never reached
    .arm
    .else
    ldr     r12, =0xDCDCDCDC
    .word   0x17F000F0                 @ NE: Z is set, so it does not execute
    .word   0xE7F000F0
    b       .                          @ never reached
    .endif
    .endif

    .ltorg
