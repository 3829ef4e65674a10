@ Key and save check program for the windowed session, run on the project's
@ BIOS. Once per frame it waits for VBlank through the BIOS (VBlankIntrWait,
@ with its own interrupt handler acknowledging the interrupt), reads KEYINPUT and reports through EWRAM:
@   0x02000000  every key seen pressed so far (bit set = pressed)
@   0x02000004  frames counted
@   0x02000008  keys pressed this frame
@   0x0200000C  a value stepped by a random generator every frame
@ The backdrop colour shows the keys pressed this frame. Every frame it also
@ stores the low byte of the frame count into SRAM at 0x0E000000, so the
@ battery save is dirty all the time, and the mark 0xA5 at 0x0E000001. The
@ frame count's byte comes round to any value a test fills an old save
@ with (to 0x5A at frame 90, 346, ...); the mark keeps every image the
@ program has written apart from an old save of any other fill.

    .syntax unified
    .include "cart_header.inc"
    .section .header, "ax"
    .arm
    .global rom_start
    cart_header "QMKEYCHECK", "QMKC"

    .text
    .arm
    .equ EWRAM,    0x02000000
    .equ REG_BASE, 0x04000000
    .equ PALETTE,  0x05000000
    .equ SRAM,     0x0E000000
    .equ IRQ_VECTOR, 0x03007FFC
    .equ INTR_CHECK, 0x03007FF8

main:
    ldr     sp, =0x03007F00
    ldr     r0, =IRQ_VECTOR
    ldr     r1, =irq_handler
    str     r1, [r0]
    ldr     r0, =REG_BASE
    mov     r1, #0
    strh    r1, [r0]                    @ DISPCNT: mode 0, nothing but the backdrop
    ldr     r4, =EWRAM
    ldr     r6, =PALETTE
    ldr     r7, =SRAM
    ldr     r8, =0x3FF
    ldr     r9, =1103515245
    ldr     r10, =12345
    mov     r11, #1
    mov     r1, #8
    strh    r1, [r0, #4]                @ DISPSTAT: VBlank interrupt request on
    add     r5, r0, #0x200
    mov     r1, #1
    strh    r1, [r5]                    @ IE: VBlank
    strh    r1, [r5, #8]                @ IME on
frame:
    swi     0x050000                    @ VBlankIntrWait
    ldr     r0, =REG_BASE
    add     r2, r0, #0x130
    ldrh    r2, [r2]                    @ KEYINPUT, active low
    mvn     r2, r2
    and     r2, r2, r8
    ldr     r3, [r4]
    orr     r3, r3, r2
    str     r3, [r4]
    str     r2, [r4, #8]
    ldr     r3, [r4, #4]
    add     r3, r3, #1
    str     r3, [r4, #4]
    mla     r11, r9, r11, r10           @ r11 = r11 * a + c
    str     r11, [r4, #12]
    strh    r2, [r6]                    @ backdrop colour
    strb    r3, [r7]                    @ SRAM
    mov     r3, #0xA5
    strb    r3, [r7, #1]                @ the mark
    b       frame

@ Acknowledges the pending interrupts and reports them to the BIOS's
@ interrupt wait through the check flags.
irq_handler:
    mov     r3, #REG_BASE
    add     r3, r3, #0x200
    ldr     r2, [r3]                    @ IE | IF << 16
    and     r0, r2, r2, lsr #16
    strh    r0, [r3, #2]
    ldr     r1, =INTR_CHECK
    ldrh    r2, [r1]
    orr     r2, r2, r0
    strh    r2, [r1]
    bx      lr

    .pool
