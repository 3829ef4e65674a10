@ Interpreter-bridge check program. Runs with no recompiled code at all:
@ an ARM main routine calls a Thumb checksum routine through BX, asks the
@ BIOS for a division, installs an interrupt handler that the BIOS's IRQ
@ entry calls, and then waits for VBlank forever. Results go to EWRAM:
@   0x02000000  checksum of the table below (Thumb routine)
@   0x02000004  CPSR T bit after returning to ARM (0)
@   0x02000008  Div 1000 / 7: quotient     0x0200000C  remainder
@   0x02000010  interrupt handler runs     0x02000014  frames waited
@   0x02000018  0x600D once the first VBlank wait returned

    .syntax unified
    .include "cart_header.inc"
    .section .header, "ax"
    .arm
    .global rom_start
    cart_header "QMBRIDGECHK", "QMBC", 0x6F

    .text
    .arm
    .equ EWRAM,       0x02000000
    .equ REG_BASE,    0x04000000
    .equ IRQ_VECTOR,  0x03007FFC
    .equ INTR_CHECK,  0x03007FF8

main:
    ldr     r4, =EWRAM

    @ Checksum through a Thumb routine: BX into Thumb, BX lr back.
    ldr     r0, =table
    mov     r1, #(table_end - table) / 4
    ldr     r2, =checksum + 1
    mov     lr, pc
    bx      r2
    str     r0, [r4]
    mrs     r0, cpsr
    and     r0, r0, #0x20
    str     r0, [r4, #4]

    @ BIOS division.
    ldr     r0, =1000
    mov     r1, #7
    swi     0x060000
    str     r0, [r4, #8]
    str     r1, [r4, #12]

    @ VBlank interrupt through the BIOS's IRQ entry.
    ldr     r0, =irq_handler
    ldr     r1, =IRQ_VECTOR
    str     r0, [r1]
    mov     r1, #REG_BASE
    mov     r0, #0x08                  @ DISPSTAT: VBlank interrupt request
    strh    r0, [r1, #4]
    add     r2, r1, #0x200
    mov     r0, #1
    strh    r0, [r2]                   @ IE: VBlank
    strh    r0, [r2, #8]               @ IME

    swi     0x050000                   @ VBlankIntrWait
    ldr     r0, =0x600D
    str     r0, [r4, #0x18]
wait_loop:
    swi     0x050000
    ldr     r0, [r4, #0x14]
    add     r0, r0, #1
    str     r0, [r4, #0x14]
    b       wait_loop

@ Called by the BIOS in IRQ mode, ARM state, with lr set to return there.
irq_handler:
    mov     r0, #REG_BASE
    add     r0, r0, #0x200
    ldrh    r1, [r0, #2]               @ IF
    strh    r1, [r0, #2]               @ acknowledge
    ldr     r2, =INTR_CHECK
    ldrh    r3, [r2]
    orr     r3, r3, r1
    strh    r3, [r2]
    ldr     r2, =EWRAM + 0x10
    ldr     r3, [r2]
    add     r3, r3, #1
    str     r3, [r2]
    bx      lr

    .ltorg

@ r0: words, r1: count. Returns sum = sum * 33 + word over the table.
    .thumb
    .thumb_func
checksum:
    push    {r4, r5}
    movs    r2, #0
    movs    r5, #33
1:  ldmia   r0!, {r3}
    muls    r2, r5
    adds    r2, r2, r3
    subs    r1, #1
    bne     1b
    movs    r0, r2
    pop     {r4, r5}
    bx      lr

    .align 2
table:
    .word   0x12345678, 0x9ABCDEF0, 0x0F1E2D3C, 0x4B5A6978
    .word   0xDEADBEEF, 0x00000001, 0x80000000, 0x7FFFFFFF
table_end:
