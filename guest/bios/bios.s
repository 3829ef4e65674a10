@ Minimal BIOS for the guest machine: exception vectors, a reset path that
@ sets up the mode stacks and enters the cartridge in System mode, a small
@ SWI dispatcher, and the interrupt entry that calls the game's handler.

    .syntax unified
    .arm
    .section .vectors, "ax"

    .equ REG_BASE,        0x04000000
    .equ REG_IME,         0x208
    .equ REG_HALTCNT,     0x301
    .equ INTR_CHECK,      0x03007FF8   @ flags the game's handler ORs in
    .equ STACK_SYS,       0x03007F00
    .equ STACK_IRQ,       0x03007FA0
    .equ STACK_SVC,       0x03007FE0
    .equ CART_ENTRY,      0x08000000
    .equ REG_BG2PA,       0x020
    .equ REG_BG2PD,       0x026
    .equ REG_BG3PA,       0x030
    .equ REG_BG3PD,       0x036

    .global reset_vector
reset_vector:
    b       reset               @ 0x00 reset
    b       .                   @ 0x04 undefined instruction
    b       swi_entry           @ 0x08 software interrupt
    b       .                   @ 0x0C prefetch abort
    b       .                   @ 0x10 data abort
    b       .                   @ 0x14 reserved
    b       irq_entry           @ 0x18 interrupt
    b       .                   @ 0x1C fast interrupt

reset:
    msr     cpsr_c, #0xD2       @ IRQ mode, interrupts masked
    ldr     sp, =STACK_IRQ
    msr     cpsr_c, #0xD3       @ Supervisor mode
    ldr     sp, =STACK_SVC
    msr     cpsr_c, #0x1F       @ System mode, interrupts enabled
    ldr     sp, =STACK_SYS
    @ The affine backgrounds start unscaled (PA = PD = 1.0 in 8.8 fixed
    @ point); the bitmap modes draw through BG2's matrix.
    mov     r0, #REG_BASE
    mov     r1, #0x100
    strh    r1, [r0, #REG_BG2PA]
    strh    r1, [r0, #REG_BG2PD]
    strh    r1, [r0, #REG_BG3PA]
    strh    r1, [r0, #REG_BG3PD]
    mov     r0, #0
    mov     r1, #0
    ldr     lr, =CART_ENTRY
    bx      lr

@ ---- interrupts ----------------------------------------------------------
@ The game installs its handler at 0x03007FFC, seen here through the mirror
@ at 0x03FFFFFC (REG_BASE - 4). BX lets the handler be ARM or Thumb code.
irq_entry:
    stmfd   sp!, {r0-r3, r12, lr}
    mov     r0, #REG_BASE
    ldr     r0, [r0, #-4]
    mov     lr, pc              @ pc reads 8 ahead: return to the ldmfd below
    bx      r0
    ldmfd   sp!, {r0-r3, r12, lr}
    subs    pc, lr, #4

@ ---- software interrupts -------------------------------------------------
@ The SWI number is the byte at lr - 2 in both states: the Thumb comment
@ field, or bits 16-23 of the ARM comment field.
swi_entry:
    stmfd   sp!, {r12, lr}
    ldrb    r12, [lr, #-2]
    cmp     r12, #(swi_table_end - swi_table) / 4
    ldrlo   pc, [pc, r12, lsl #2]
    b       swi_return
swi_table:
    .word   swi_return          @ 0x00 SoftReset (not provided)
    .word   swi_return          @ 0x01 RegisterRamReset (not provided)
    .word   swi_halt            @ 0x02 Halt
    .word   swi_return          @ 0x03 Stop (not provided)
    .word   swi_intr_wait       @ 0x04 IntrWait
    .word   swi_vblank_wait     @ 0x05 VBlankIntrWait
    .word   swi_div             @ 0x06 Div
    .word   swi_div_arm         @ 0x07 DivArm
swi_table_end:

swi_return:
    ldmfd   sp!, {r12, lr}
    movs    pc, lr

@ Halting with interrupts masked would never wake, so wait in System mode
@ with interrupts enabled and come back to Supervisor mode afterwards.
swi_halt:
    mov     r12, #REG_BASE
    msr     cpsr_c, #0x1F
    mov     r2, #0
    strb    r2, [r12, #REG_HALTCNT]
    msr     cpsr_c, #0xD3
    b       swi_return

swi_vblank_wait:
    mov     r0, #1
    mov     r1, #1
    @ fall through
@ r0: non-zero discards the awaited flags first; r1: the flags to wait for.
swi_intr_wait:
    ldr     r12, =REG_BASE + REG_IME
    mov     r2, #1
    strh    r2, [r12]
    mov     r12, #REG_BASE
    ldr     r3, =INTR_CHECK
    cmp     r0, #0
    ldrhne  r2, [r3]
    bicne   r2, r2, r1
    strhne  r2, [r3]
    msr     cpsr_c, #0x1F
1:  mov     r2, #0
    strb    r2, [r12, #REG_HALTCNT]
    ldrh    r2, [r3]
    tst     r2, r1
    beq     1b
    bic     r2, r2, r1
    strh    r2, [r3]
    msr     cpsr_c, #0xD3
    b       swi_return

swi_div_arm:
    mov     r2, r0
    mov     r0, r1
    mov     r1, r2
    @ fall through
@ r0 / r1, signed: r0 quotient, r1 remainder (sign of the numerator),
@ r3 absolute quotient. Division by zero leaves the registers as they are.
swi_div:
    cmp     r1, #0
    beq     swi_return
    stmfd   sp!, {r4, r5}
    eor     r4, r0, r1
    mov     r5, r0
    cmp     r0, #0
    rsblt   r0, r0, #0
    cmp     r1, #0
    rsblt   r1, r1, #0
    mov     r2, #0
    mov     r3, r1
2:  cmp     r3, r0, lsr #1
    movls   r3, r3, lsl #1
    bls     2b
3:  cmp     r0, r3
    subhs   r0, r0, r3
    adc     r2, r2, r2
    mov     r3, r3, lsr #1
    cmp     r3, r1
    bhs     3b
    mov     r3, r2
    cmp     r4, #0
    rsblt   r2, r2, #0
    cmp     r5, #0
    rsblt   r0, r0, #0
    mov     r1, r0
    mov     r0, r2
    ldmfd   sp!, {r4, r5}
    b       swi_return

    .ltorg
