@ Cartridge header and start-up of the demo ROM, and its interrupt handler.
@ The BIOS enters at 0x08000000 in System mode with the stacks set up.

    .syntax unified
    .section .header, "ax"
    .arm
    .global rom_start
rom_start:
    b       start
    .fill   156, 1, 0                  @ logo area (not needed to boot here)
    .ascii  "QUILLDEMO"                @ 0xA0 title, 12 bytes
    .byte   0, 0, 0
    .ascii  "QMDM"                     @ 0xAC game code
    .ascii  "QM"                       @ 0xB0 maker code
    .byte   0x96                       @ 0xB2 fixed value
    .byte   0, 0                       @ 0xB3 unit code, device type
    .fill   7, 1, 0                    @ 0xB5 reserved
    .byte   0                          @ 0xBC version
    .byte   0xD8                       @ 0xBD complement check of 0xA0-0xBC
    .byte   0, 0                       @ 0xBE reserved

    .text
    .arm
    .equ IRQ_VECTOR,  0x03007FFC
    .equ INTR_CHECK,  0x03007FF8
    .equ REG_BASE,    0x04000000

start:
    ldr     sp, =0x03007F00
    ldr     r0, =IRQ_VECTOR
    ldr     r1, =irq_handler
    str     r1, [r0]
    bl      demo_main
1:  b       1b

@ Acknowledges the pending interrupts and reports them to the BIOS's
@ interrupt wait through the check flags.
irq_handler:
    mov     r3, #REG_BASE
    add     r3, r3, #0x200
    ldr     r2, [r3]                   @ IE | IF << 16
    and     r0, r2, r2, lsr #16
    strh    r0, [r3, #2]               @ acknowledge
    ldr     r1, =INTR_CHECK
    ldrh    r2, [r1]
    orr     r2, r2, r0
    strh    r2, [r1]
    bx      lr

    .ltorg
