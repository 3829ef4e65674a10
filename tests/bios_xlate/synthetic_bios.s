@ A synthetic BIOS image for the translation tests: this project's own
@ assembly of the BIOS routines whose every instruction is known, each at the
@ address where the console's BIOS has it, so the manifest's rows and facts
@ fit them, and the data words they read. Everything else is zero. It is
@ never a usable BIOS: the "boot code" is the RAM clear, there is no intro,
@ and only the services below.

    .syntax unified
    .text
    .arm

    .equ REG_BASE, 0x04000000

@ ---- exception vectors ---------------------------------------------------
    .org 0x0000
    b       reset_vector
    .org 0x0008
    b       swi_vector
    .org 0x0018
    b       irq_vector

@ ---- marker check and its restore path -----------------------------------
@ The words these routines load live at fixed BIOS addresses (0x01B8-0x01C4,
@ 0x0274-0x0280), so the loads name them pc-relative.
    .org 0x001C
reserved_vector:
    ldr     sp, [pc, #(0x01C4 - 0x0024)]
    stmfd   sp!, {r12, lr}
    mrs     r12, spsr
    mrs     lr, cpsr
    stmfd   sp!, {r12, lr}
    mov     r12, #0x08000000
    ldrb    lr, [r12, #0x9C]
    cmp     lr, #0xA5
    bne     restore
    ldrb    lr, [r12, #0xB4]
    ands    lr, lr, #0x80
    mov     lr, #0x54
    ldrne   pc, [pc, #(0x0274 - 0x0054)]
    ldreq   pc, [pc, #(0x0278 - 0x0058)]  @ 0x0050
restore:                                  @ 0x0054
    ldr     sp, [pc, #(0x01C0 - 0x005C)]
    ldmfd   sp!, {r12, lr}
    msr     spsr_fc, r12
    ldmfd   sp!, {r12, lr}
    subs    pc, lr, #4

@ ---- reset path, hard reset, soft reset, stack set-up ---------------------
reset_vector:                             @ 0x0068
    cmp     lr, #0
    moveq   lr, #4
    mov     r12, #REG_BASE
    ldrb    r12, [r12, #0x300]            @ POSTFLG
    teq     r12, #1
    mrseq   r12, cpsr
    orreq   r12, r12, #0xC0
    msreq   cpsr_fc, r12
    beq     reserved_vector
hard_reset:                               @ 0x008C
    mov     r0, #0xDF
    msr     cpsr_fc, r0
    mov     r4, #REG_BASE
    strb    r4, [r4, #0x208]              @ IME off
    bl      setup
    mov     r0, #0x300                    @ the boot interrupt handler
    str     r0, [sp, #0xFC]
    ldr     r0, [pc, #(0x027C - 0x00B0)]  @ the boot code
    mov     lr, #0xB4
    bx      r0
soft_reset:                               @ 0x00B4
    mov     r4, #REG_BASE
    ldrb    r2, [r4, #-6]                 @ start in RAM or in the cartridge
    bl      setup
    cmp     r2, #0
    ldmdb   r4, {r0-r12}
    movne   lr, #0x02000000
    moveq   lr, #0x08000000
    mov     r0, #0x1F
    msr     cpsr_fc, r0
    mov     r0, #0
    bx      lr
setup:                                    @ 0x00E0
    mov     r0, #0xD3
    msr     cpsr_fc, r0
    ldr     sp, [pc, #(0x01C0 - 0x00F0)]
    mov     lr, #0
    msr     spsr_fc, lr
    mov     r0, #0xD2
    msr     cpsr_fc, r0
    ldr     sp, [pc, #(0x01BC - 0x0104)]
    mov     lr, #0
    msr     spsr_fc, lr
    mov     r0, #0x5F
    msr     cpsr_fc, r0
    ldr     sp, [pc, #(0x01B8 - 0x0118)]
    add     r0, pc, #1                    @ 0x0114: Thumb at 0x011C
    bx      r0
    .thumb
    movs    r0, #0                        @ 0x011C
    ldr     r1, [pc, #(0x0280 - 0x0120)]
1:  str     r0, [r1, r4]                  @ 0x0120
    adds    r1, #4
    blt     1b
    bx      lr                            @ 0x0126
    .arm

@ ---- interrupt entry: call the game's handler at 0x03FFFFFC ---------------
    .org 0x0128
irq_vector:
    stmfd   sp!, {r0-r3, r12, lr}
    mov     r0, #REG_BASE
    mov     lr, #0x138              @ the handler returns to after_interrupt
    ldr     pc, [r0, #-4]           @ a load into pc never changes the state
after_interrupt:
    ldmfd   sp!, {r0-r3, r12, lr}
    subs    pc, lr, #4

@ ---- SWI dispatcher ------------------------------------------------------
swi_vector:
    stmfd   sp!, {r11, r12, lr}
    ldrb    r12, [lr, #-2]          @ the comment byte, for ARM and Thumb SWIs
    mov     r11, #0x1C8
    ldr     r12, [r11, r12, lsl #2]
    mrs     r11, spsr
    stmfd   sp!, {r11}
    and     r11, r11, #0x80         @ the caller's I bit, System mode
    orr     r11, r11, #0x1F
    msr     cpsr_fc, r11
    stmfd   sp!, {r2, lr}
    mov     lr, #0x170
    bx      r12
swi_complete:
    ldmfd   sp!, {r2, lr}
    mov     r12, #0xD3
    msr     cpsr_fc, r12
    ldmfd   sp!, {r11}
    msr     spsr_fc, r11
    ldmfd   sp!, {r11, r12, lr}
    movs    pc, lr

@ ---- display control 0x0408 (high byte first), then the halt -------------
    .org 0x018C
    mov     r12, #REG_BASE
    mov     r2, #4
    strb    r2, [r12, #1]
    mov     r2, #8
    strb    r2, [r12]

@ ---- halt, stop, custom halt ---------------------------------------------
    .org 0x01A0
    mov     r2, #0
    b       custom_halt
    mov     r2, #0x80
custom_halt:
    mov     r12, #REG_BASE
    strb    r2, [r12, #0x301]
    bx      lr

@ ---- stack words, SWI handler table (bit 0 set: Thumb entry) -------------
    .org 0x01B8
    .word 0x03007F00                      @ System/User
    .word 0x03007FA0                      @ IRQ
    .word 0x03007FE0                      @ Supervisor
    .word 0x03007FF0                      @ the marker check's frame
    .org 0x01C8
    .word 0x00B4, 0x09C3, 0x01A0, 0x01A8, 0x0330, 0x0328, 0x03B4, 0x03A8
    .word 0x0404, 0x0474, 0x04FD, 0x0B4D, 0x0BC4, 0x0378, 0x0C2C, 0x0CE0
    .word 0x0F60, 0x10FC, 0x1194, 0x1014, 0x1279, 0x12C1, 0x1333, 0x135D
    .word 0x1399, 0x0801, 0x1665, 0x179D, 0x1DC5, 0x210D, 0x1825, 0x18D9
    .word 0x13C5, 0x1435, 0x14C1, 0x14FD, 0x1515, 0x28CF, 0x008C, 0x01AC
    .word 0x1879, 0x18C9, 0x2693
    .word 0x08000200                      @ 0x0274: marker set, bit 7 set
    .word 0x08000204                      @ 0x0278: marker set, bit 7 clear
    .word 0x0000011D                      @ 0x027C: the boot code (here the clear routine)
    .word 0xFFFFFE00                      @ 0x0280: clear the top 512 bytes of IWRAM

@ ---- boot interrupt handler ---------------------------------------------
    .org 0x0300
    mov     r3, #REG_BASE
    ldr     r2, [r3, #0x200]              @ IE and IF
    and     r2, r2, r2, lsr #16
    ands    r1, r2, #0x80                 @ serial
    ldrne   r0, [pc, #(0x0AB8 - 0x0318)]
    andeq   r1, r2, #1                    @ VBlank
    ldreq   r0, [pc, #(0x0ABC - 0x0320)]
    strheq  r2, [r3, #-8]
    strb    r1, [r3, #0x202]
    bx      r0

@ ---- interrupt waits -----------------------------------------------------
    .org 0x0328
    mov     r0, #1
    mov     r1, #1
intr_wait:
    stmfd   sp!, {r4, lr}
    mov     r3, #0
    mov     r4, #1
    cmp     r0, #0
    blne    flag_check
wait_halt:
    strb    r3, [r12, #0x301]
    bl      flag_check
    beq     wait_halt
    ldmfd   sp!, {r4, lr}
    bx      lr
flag_check:
    mov     r12, #REG_BASE
    strb    r3, [r12, #0x208]       @ IME off around the flags' update
    ldrh    r2, [r12, #-8]
    ands    r0, r1, r2
    eorne   r2, r2, r0
    strhne  r2, [r12, #-8]
    strb    r4, [r12, #0x208]
    bx      lr

@ ---- absolute value, division veneer, division, square root -------------
    .org 0x039C
    .thumb
    cmp     r0, #0
    bgt     1f
    negs    r0, r0
1:  bx      lr
    add     r3, pc, #12             @ 0x03A4: r3 = 0x03B4
    bx      r3
    .arm
div_swapped:                        @ 0x03A8
    mov     r3, r0
    mov     r0, r1
    mov     r1, r3
div:                                @ 0x03B4
    ands    r3, r1, #0x80000000
    rsbmi   r1, r1, #0
    eors    r12, r3, r0, asr #32
    rsbcs   r0, r0, #0
    mov     r2, r1
1:  cmp     r2, r0, lsr #1          @ 0x03C8
    movls   r2, r2, lsl #1
    bcc     1b
2:  cmp     r0, r2                  @ 0x03D4
    adc     r3, r3, r3
    subcs   r0, r0, r2
    teq     r2, r1
    movne   r2, r2, lsr #1
    bne     2b
    mov     r1, r0
    mov     r0, r3
    movs    r12, r12, lsl #1
    rsbcs   r0, r0, #0
    rsbmi   r1, r1, #0
    bx      lr
sqrt:                               @ 0x0404
    stmfd   sp!, {r4}
    mov     r12, r0
    mov     r1, #1
1:  cmp     r0, r1                  @ 0x0410
    movhi   r0, r0, lsr #1
    movhi   r1, r1, lsl #1
    bhi     1b
newton:                             @ 0x0420
    mov     r0, r12
    mov     r4, r1
    mov     r3, #0
    mov     r2, r1
1:  cmp     r2, r0, lsr #1          @ 0x0430
    movls   r2, r2, lsl #1
    bcc     1b
2:  cmp     r0, r2                  @ 0x043C
    adc     r3, r3, r3
    subcs   r0, r0, r2
    teq     r2, r1
    movne   r2, r2, lsr #1
    bne     2b
    add     r1, r1, r3
    mov     r1, r1, lsr #1
    cmp     r1, r4
    bcc     newton
    mov     r0, r4
    ldmfd   sp!, {r4}
    bx      lr
    .thumb
    add     r3, pc, #0              @ 0x0470: Thumb stub into the arctangent
    bx      r3

@ ---- the cartridge header check ------------------------------------------
@ r0 = a header image whose first byte is cartridge offset 0x04; r0 = 0 when
@ 0x19 plus its bytes 0x9C-0xB9 is a multiple of 256, else 1. The sum loop
@ is headed 0x0710; the set-up before 0x070E is ours (no-ops fill it).
    .org 0x06E8
    .thumb
    push    {r4, r5, r6, lr}
    movs    r6, #0x9C
    .rept 17
    mov     r8, r8
    .endr
    movs    r4, #0x19               @ 0x070E
1:  ldrb    r1, [r0, r6]            @ 0x0710: sum loop head
    adds    r4, r4, r1
    adds    r6, #1
    cmp     r6, #0xB9
    ble     1b                      @ 0x0718: back-edge
    lsls    r0, r4, #24
    beq     2f
    mov     r8, r8
    mov     r8, r8
    movs    r0, #1                  @ 0x0722: the header fails
2:  pop     {r4, r5, r6, pc}        @ 0x0724

@ ---- the boot interrupt handler's targets (a hook in the test cartridge) --
    .org 0x0AB8
    .word 0x08000201
    .word 0x08000201

@ ---- length guard and the fast copy/fill veneer --------------------------
    .org 0x0B9C
    .thumb
    add     r3, pc, #4              @ r3 = 0x0BA4
    mov     r12, r4
    bx      r3
    nop
    .arm
    cmp     r12, #0                 @ 0x0BA4
    beq     1f
    mov     r12, r12, lsr #2        @ a working value; Z stays clear
    mov     r0, r0
    mov     r0, r0
    mov     r0, r0
1:  bx      lr                      @ 0x0BBC
    .thumb
    add     r3, pc, #0              @ 0x0BC0: r3 = 0x0BC4
    bx      r3

@ ---- multiply-high veneer ------------------------------------------------
    .org 0x1DB4
    .thumb
    add     r2, pc, #0              @ r2 = 0x1DB8
    bx      r2
    .arm
    umull   r2, r3, r0, r1
    mov     r0, r3
    bx      lr

@ ---- hook stub -----------------------------------------------------------
    .org 0x2102
    .thumb
    bx      r3

@ ---- the multiboot logo's colour phase (r7 = the receive work block) ----
@ phase = byte 0x14 + 3 x (n + 1), n = bits 17-18 of word 0x08, by a loop
@ headed 0x2AF0 that adds 3 while the count-down stays at 0 or above; then
@ our own tail stores it and runs on into 0x2B1E with r0 = 0 and r1 = the
@ phase's low five bits after the shift.
    .org 0x2AE4
    .thumb
    movs    r0, #0
    bx      lr
    ldr     r2, [r7, #8]            @ 0x2AE8
    lsls    r3, r2, #13
    lsrs    r3, r3, #30
    ldrb    r1, [r7, #0x14]
1:  adds    r1, #3                  @ 0x2AF0: phase loop head
    subs    r3, #1
    bpl     1b                      @ 0x2AF4: back-edge
    strb    r1, [r7, #0x14]
    lsrs    r1, r1, #2
    movs    r0, #31
    ands    r1, r0
    movs    r0, #0
    .rept 15
    mov     r8, r8
    .endr

@ ---- interworking stubs: BX PC, a zero halfword, an ARM branch ------------
    .org 0x3710
    .thumb
    bx      pc
    .hword  0
    .arm
    b       0x01A0
    .thumb
    bx      pc
    .hword  0
    .arm
    b       0x018C
    .thumb
    bx      pc
    .hword  0
    .arm
    b       div_swapped
    .thumb
    bx      pc
    .hword  0
    .arm
    b       0x0328
    .thumb
    bx      pc
    .hword  0
    .arm
    b       0x0CE0
