@ The project's own BIOS for the guest machine: exception vectors, a reset
@ path that sets up the mode stacks and enters the cartridge in System mode,
@ the interrupt entry, and the SWI services the game and test programs use.
@
@ The interrupt entry sits where the console's BIOS has it and keeps the same
@ stack frame (r0-r3, r12 and lr on the IRQ stack) and return address
@ (0x138), because guest handlers may return through it directly or read the
@ frame. SWI services run in System mode with the caller's IRQ mask, so an
@ interrupt can arrive during a long copy or a wait, as on the console.

    .syntax unified
    .arm
    .section .vectors, "ax"

    .equ REG_BASE,        0x04000000
    .equ REG_IME,         0x208
    .equ REG_HALTCNT,     0x301
    .equ REG_SOUNDBIAS,   0x088
    .equ INTR_CHECK,      0x03007FF8   @ flags the game's handler ORs in
    .equ STACK_SYS,       0x03007F00
    .equ STACK_IRQ,       0x03007FA0
    .equ STACK_SVC,       0x03007FE0
    .equ CART_ENTRY,      0x08000000
    .equ EWRAM_ENTRY,     0x02000000
    .equ REG_BG2PA,       0x020
    .equ REG_BG2PD,       0x026
    .equ REG_BG3PA,       0x030
    .equ REG_BG3PD,       0x036
    .equ BIOS_CHECKSUM,   0xBAAE187F   @ what the console's BIOS reports for itself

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

    .ltorg

@ ---- interrupts ----------------------------------------------------------
@ The game installs its ARM handler at 0x03007FFC, seen here through the
@ mirror at 0x03FFFFFC (REG_BASE - 4). The handler returns with bx lr to
@ 0x138, which unstacks and leaves the exception.
    .org    0x128
irq_entry:
    stmfd   sp!, {r0-r3, r12, lr}
    mov     r0, #REG_BASE
    add     lr, pc, #0          @ 0x138
    ldr     pc, [r0, #-4]
irq_return:                     @ 0x138
    ldmfd   sp!, {r0-r3, r12, lr}
    subs    pc, lr, #4

@ ---- software interrupts -------------------------------------------------
@ The SWI number is the byte at lr - 2 in both states: the Thumb comment
@ field, or bits 16-23 of the ARM comment field. r11, r12, lr and the SPSR
@ are kept on the Supervisor stack, r2 and lr on the caller's stack; a
@ service may change r0, r1 and r3 as its contract says, and r2, r11 and
@ r12 freely.
swi_entry:
    stmfd   sp!, {r11, r12, lr}
    ldrb    r12, [lr, #-2]
    cmp     r12, #(swi_table_end - swi_table) / 4
    adr     r11, swi_table
    ldrlo   r12, [r11, r12, lsl #2]
    adrhs   r12, swi_none
    mrs     r11, spsr
    stmfd   sp!, {r11}
    and     r11, r11, #0x80     @ the caller's IRQ mask
    orr     r11, r11, #0x1F     @ System mode, ARM
    msr     cpsr_fc, r11
    stmfd   sp!, {r2, lr}
    mov     lr, pc
    bx      r12
    ldmfd   sp!, {r2, lr}
    mov     r12, #0xD3
    msr     cpsr_fc, r12
    ldmfd   sp!, {r11}
    msr     spsr_fc, r11
    ldmfd   sp!, {r11, r12, lr}
    movs    pc, lr

swi_table:
    .word   swi_soft_reset      @ 0x00 SoftReset
    .word   swi_ram_reset       @ 0x01 RegisterRamReset
    .word   swi_halt            @ 0x02 Halt
    .word   swi_stop            @ 0x03 Stop
    .word   swi_intr_wait       @ 0x04 IntrWait
    .word   swi_vblank_wait     @ 0x05 VBlankIntrWait
    .word   swi_div             @ 0x06 Div
    .word   swi_div_arm         @ 0x07 DivArm
    .word   swi_sqrt            @ 0x08 Sqrt
    .word   swi_arctan          @ 0x09 ArcTan
    .word   swi_arctan2         @ 0x0A ArcTan2
    .word   swi_cpu_set         @ 0x0B CpuSet
    .word   swi_cpu_fast_set    @ 0x0C CpuFastSet
    .word   swi_checksum        @ 0x0D GetBiosChecksum
    .word   swi_bg_affine_set   @ 0x0E BgAffineSet
    .word   swi_obj_affine_set  @ 0x0F ObjAffineSet
    .word   swi_bit_unpack      @ 0x10 BitUnPack
    .word   swi_lz77_wram       @ 0x11 LZ77UnCompWram
    .word   swi_lz77_vram       @ 0x12 LZ77UnCompVram
    .word   swi_huff            @ 0x13 HuffUnComp
    .word   swi_rl_wram         @ 0x14 RLUnCompWram
    .word   swi_rl_vram         @ 0x15 RLUnCompVram
    .word   swi_diff8_wram      @ 0x16 Diff8bitUnFilterWram
    .word   swi_diff8_vram      @ 0x17 Diff8bitUnFilterVram
    .word   swi_diff16          @ 0x18 Diff16bitUnFilter
    .word   swi_sound_bias      @ 0x19 SoundBias
    .word   swi_none            @ 0x1A SoundDriverInit (no sound driver)
    .word   swi_none            @ 0x1B SoundDriverMode
    .word   swi_none            @ 0x1C SoundDriverMain
    .word   swi_none            @ 0x1D SoundDriverVSync
    .word   swi_none            @ 0x1E SoundChannelClear
    .word   swi_midi_key2freq   @ 0x1F MidiKey2Freq
swi_table_end:

swi_none:
    bx      lr

@ ---- resets, halts and waits ------------------------------------------------

@ Clears the top of IWRAM (the BIOS's area and the interrupt vector), resets
@ the stacks and restarts at the cartridge, or at EWRAM when the byte at
@ 0x03007FFA is non-zero.
swi_soft_reset:
    ldr     r0, =0x03007FFA
    ldrb    r4, [r0]
    ldr     r0, =0x03007E00
    mov     r1, #0
    mov     r2, #0x200 / 4
1:  str     r1, [r0], #4
    subs    r2, r2, #1
    bne     1b
    msr     cpsr_c, #0xD2
    ldr     sp, =STACK_IRQ
    mov     lr, #0
    msr     spsr_fc, lr
    msr     cpsr_c, #0xD3
    ldr     sp, =STACK_SVC
    mov     lr, #0
    msr     spsr_fc, lr
    msr     cpsr_c, #0x1F
    ldr     sp, =STACK_SYS
    cmp     r4, #0
    ldreq   lr, =CART_ENTRY
    ldrne   lr, =EWRAM_ENTRY
    mov     r0, #0
    mov     r1, #0
    mov     r2, #0
    mov     r3, #0
    mov     r4, #0
    mov     r5, #0
    mov     r6, #0
    mov     r7, #0
    mov     r8, #0
    mov     r9, #0
    mov     r10, #0
    mov     r11, #0
    mov     r12, #0
    bx      lr

@ r0: bit 0 EWRAM, 1 IWRAM (not its top 0x200 bytes), 2 palette, 3 VRAM,
@ 4 OAM, 5 serial registers, 6 sound registers, 7 the other registers.
swi_ram_reset:
    stmfd   sp!, {r4-r7, lr}
    mov     r4, r0
    mov     r5, #0
    mov     r6, #0
    mov     r7, #0
    tst     r4, #0x01
    movne   r0, #0x02000000
    movne   r1, #0x40000
    blne    clear_words
    tst     r4, #0x02
    movne   r0, #0x03000000
    movne   r1, #0x7E00
    blne    clear_words
    tst     r4, #0x04
    movne   r0, #0x05000000
    movne   r1, #0x400
    blne    clear_words
    tst     r4, #0x08
    movne   r0, #0x06000000
    movne   r1, #0x18000
    blne    clear_words
    tst     r4, #0x10
    movne   r0, #0x07000000
    movne   r1, #0x400
    blne    clear_words
    mov     r3, #REG_BASE
    tst     r4, #0x20
    beq     1f
    add     r0, r3, #0x120      @ SIODATA32 .. SIOMLT_SEND
    mov     r1, #0x10
    bl      clear_words
    add     r1, r3, #0x100
    ldr     r0, =0x8000
    strh    r0, [r1, #0x34]     @ RCNT: general-purpose mode
    strh    r5, [r1, #0x40]     @ JOYCNT
1:  tst     r4, #0x40
    beq     2f
    strh    r5, [r3, #0x84]     @ SOUNDCNT_X first: sound off
    add     r0, r3, #0x60
    mov     r1, #0x20
    bl      clear_words
    add     r0, r3, #0x90       @ wave RAM
    mov     r1, #0x10
    bl      clear_words
    mov     r0, #0x200
    strh    r0, [r3, #REG_SOUNDBIAS]
2:  tst     r4, #0x80
    beq     3f
    add     r0, r3, #0x04       @ display registers after DISPCNT
    mov     r1, #0x54
    bl      clear_words
    mov     r0, #0x80
    strh    r0, [r3]            @ DISPCNT: forced blank
    mov     r0, #0x100
    strh    r0, [r3, #REG_BG2PA]
    strh    r0, [r3, #REG_BG2PD]
    strh    r0, [r3, #REG_BG3PA]
    strh    r0, [r3, #REG_BG3PD]
    add     r0, r3, #0xB0       @ DMA and timers
    mov     r1, #0x60
    bl      clear_words
    add     r0, r3, #0x200      @ IE, IF (acknowledge all), WAITCNT
    str     r5, [r0]
    ldr     r1, =0xFFFF
    strh    r1, [r0, #2]
    strh    r5, [r0, #4]
    strh    r5, [r0, #8]        @ IME
3:  ldmfd   sp!, {r4-r7, lr}
    bx      lr

@ Zeroes r1 bytes (a multiple of 16) from r0 with r5-r7 = 0.
clear_words:
    stmfd   sp!, {r8}
    mov     r8, #0
1:  stmia   r0!, {r5-r8}
    subs    r1, r1, #16
    bgt     1b
    ldmfd   sp!, {r8}
    bx      lr

swi_halt:
    mov     r12, #REG_BASE
    mov     r2, #0
    strb    r2, [r12, #REG_HALTCNT]
    bx      lr

swi_stop:
    mov     r12, #REG_BASE
    mov     r2, #0x80
    strb    r2, [r12, #REG_HALTCNT]
    bx      lr

swi_vblank_wait:
    mov     r0, #1
    mov     r1, #1
    @ fall through
@ r0: non-zero discards the awaited flags first; r1: the flags to wait for.
@ The game's handler ORs what it served into the flags at 0x03007FF8.
swi_intr_wait:
    mov     r12, #REG_BASE
    add     r2, r12, #REG_IME
    mov     r3, #1
    strh    r3, [r2]
    ldr     r3, =INTR_CHECK
    cmp     r0, #0
    ldrhne  r2, [r3]
    bicne   r2, r2, r1
    strhne  r2, [r3]
1:  mov     r2, #0
    strb    r2, [r12, #REG_HALTCNT]
    ldrh    r2, [r3]
    tst     r2, r1
    beq     1b
    bic     r2, r2, r1
    strh    r2, [r3]
    bx      lr

    .ltorg

@ ---- arithmetic ---------------------------------------------------------------

swi_div_arm:
    mov     r2, r0
    mov     r0, r1
    mov     r1, r2
    @ fall through
@ r0 / r1, signed, truncating: r0 quotient, r1 remainder (sign of the
@ numerator), r3 absolute quotient. By zero: r0 = -1 for a negative
@ numerator and 1 otherwise, r1 the numerator, r3 1.
swi_div:
    cmp     r1, #0
    beq     1f
    stmfd   sp!, {lr}
    bl      sdiv
    ldmfd   sp!, {lr}
    bx      lr
1:  mov     r1, r0
    mov     r3, #1
    cmp     r0, #0
    movge   r0, #1
    mvnlt   r0, #0
    bx      lr

@ Signed division of r0 by r1 (not 0): r0 quotient, r1 remainder, r3 the
@ absolute quotient; r2 and r12 are used. The quotient that does not fit
@ (0x80000000 / -1) wraps to 0x80000000.
sdiv:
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
    bx      lr

@ r0 = integer square root of r0 (unsigned); r1 and r3 are kept.
swi_sqrt:
    mov     r12, #0             @ root
    mov     r11, #0x40000000    @ bit
1:  cmp     r11, r0
    movhi   r11, r11, lsr #2
    bhi     1b
2:  cmp     r11, #0
    beq     3f
    add     r2, r12, r11
    cmp     r0, r2
    subhs   r0, r0, r2
    movhs   r12, r12, lsr #1
    addhs   r12, r12, r11
    movlo   r12, r12, lsr #1
    mov     r11, r11, lsr #2
    b       2b
3:  mov     r0, r12
    bx      lr

@ Arctangent of r0 (1.14 fixed point) by the odd polynomial below: r0 the
@ angle sign-extended from 16 bits, r1 = -(r0 * r0 >> 14) (0 when the square
@ is below 256), r3 the polynomial's last partial sum.
swi_arctan:
    stmfd   sp!, {lr}
    bl      arctan
    mov     r0, r0, lsl #16
    mov     r0, r0, asr #16
    ldmfd   sp!, {lr}
    bx      lr

@ r0 = (r0 * s) >> 16 with s the polynomial in x^2 evaluated from r1 = -x^2
@ (1.14); r1 and r3 as for ArcTan; r2 and r12 are used.
arctan:
    mul     r1, r0, r0
    cmp     r1, #256
    movlt   r1, #0
    movge   r1, r1, asr #14
    rsbge   r1, r1, #0
    mov     r3, #0xA9
    adr     r12, arctan_coefficients
    mov     r2, #7
1:  mul     r3, r1, r3
    mov     r3, r3, asr #14
    ldr     r11, [r12], #4
    add     r3, r3, r11
    subs    r2, r2, #1
    bne     1b
    mul     r0, r3, r0
    mov     r0, r0, asr #16
    bx      lr

arctan_coefficients:
    .word   0x390, 0x91C, 0xFB6, 0x16AA, 0x2081, 0x3651, 0xA2F9

@ Angle 0-0xFFFF of the vector (x = r0, y = r1); r1 as the arctangent
@ leaves it, r3 = 0x170.
swi_arctan2:
    stmfd   sp!, {r4-r6, lr}
    mov     r4, r0              @ x
    mov     r5, r1              @ y
    cmp     r5, #0
    bne     1f
    cmp     r4, #0
    movlt   r0, #0x8000
    movge   r0, #0
    b       9f
1:  cmp     r4, #0
    bne     2f
    cmp     r5, #0
    movlt   r0, #0xC000
    movge   r0, #0x4000
    b       9f
2:  cmp     r5, #0
    blt     5f
    cmp     r4, #0
    blt     3f
    cmp     r4, r5              @ y > 0, x > 0
    bge     y_over_x_plus_0
    b       x_over_y_from_4000
3:  adds    r0, r4, r5          @ y > 0, x < 0: -x < y?
    bgt     x_over_y_from_4000
    b       y_over_x_plus_8000
5:  cmp     r4, #0
    bgt     6f
    cmp     r4, r5              @ y < 0, x < 0
    blt     y_over_x_plus_8000
    b       x_over_y_from_c000
6:  adds    r0, r4, r5          @ y < 0, x > 0: -y <= x?
    bge     y_over_x_plus_0
    b       x_over_y_from_c000

y_over_x_plus_0:
    mov     r6, #0
    bl      y_over_x
    add     r0, r6, r0
    b       8f
y_over_x_plus_8000:
    mov     r6, #0x8000
    bl      y_over_x
    add     r0, r6, r0
    b       8f
x_over_y_from_4000:
    mov     r6, #0x4000
    bl      x_over_y
    sub     r0, r6, r0
    b       8f
x_over_y_from_c000:
    mvn     r6, #0x3F00
    bic     r6, r6, #0xFF       @ -0x4000
    bl      x_over_y
    sub     r0, r6, r0
8:  mov     r0, r0, lsl #16
    mov     r0, r0, lsr #16
    b       10f
9:  mov     r1, r5
10: mov     r3, #0x170
    ldmfd   sp!, {r4-r6, lr}
    bx      lr

y_over_x:
    mov     r0, r5, lsl #14
    mov     r1, r4
    b       quotient_arctan
x_over_y:
    mov     r0, r4, lsl #14
    mov     r1, r5
quotient_arctan:
    stmfd   sp!, {lr}
    bl      sdiv
    bl      arctan
    ldmfd   sp!, {lr}
    bx      lr

@ ---- copies -------------------------------------------------------------------

@ r0 source, r1 destination, r2: count in bits 0-20, bit 24 fill (the source
@ unit is read again for every unit), bit 26 words instead of halfwords.
@ Units go one at a time in ascending order; r0-r3 are kept.
swi_cpu_set:
    stmfd   sp!, {r4-r7}
    bic     r4, r2, #0xFF000000
    bic     r4, r4, #0x00E00000
    tst     r2, #1 << 26
    bne     3f
    @ Both addresses aligned to the unit, as the console's BIOS does.
    bic     r5, r0, #1
    bic     r6, r1, #1
1:  subs    r4, r4, #1
    blt     9f
    ldrh    r7, [r5]
    strh    r7, [r6], #2
    tst     r2, #1 << 24
    addeq   r5, r5, #2
    b       1b
3:  bic     r5, r0, #3
    bic     r6, r1, #3
2:  subs    r4, r4, #1
    blt     9f
    ldr     r7, [r5]
    str     r7, [r6], #4
    tst     r2, #1 << 24
    addeq   r5, r5, #4
    b       2b
9:  ldmfd   sp!, {r4-r7}
    bx      lr

@ As CpuSet, always in words.
swi_cpu_fast_set:
    stmfd   sp!, {r4-r7}
    bic     r4, r2, #0xFF000000
    bic     r4, r4, #0x00E00000
    b       3b

swi_checksum:
    ldr     r0, =BIOS_CHECKSUM
    mov     r1, #1
    mov     r3, #0x4000
    bx      lr

@ ---- affine parameters --------------------------------------------------------
@ The tables hold sine and cosine of angle * pi / 128 (angle = bits 8-15 of
@ the angle field) in 2.30 fixed point. A parameter is scale * trig in 8.8,
@ truncated toward zero.

@ r4 = scale (s16), r5 = trig (2.30): r0 = scale * trig >> 30, truncated.
@ The 2.30 * s16 product is kept whole in r11:r12 for the caller too.
affine_term:
    smull   r12, r11, r4, r5
    mov     r0, r12, lsr #30
    orr     r0, r0, r11, lsl #2
    cmp     r11, #0
    bxge    lr
    @ negative: round toward zero unless the dropped bits are all zero
    movs    r2, r12, lsl #2
    addne   r0, r0, #1
    bx      lr

@ r0 source of 8-byte records {scale x, scale y, angle}, r1 destination,
@ r2 count, r3 stride: pa, pb, pc, pd at destination + 0, 1, 2, 3 strides.
swi_obj_affine_set:
    stmfd   sp!, {r0-r10, lr}
    mov     r6, r0
    mov     r7, r1
    mov     r8, r2
    mov     r9, r3
1:  cmp     r8, #0
    ble     9f
    ldrh    r0, [r6, #4]
    mov     r0, r0, lsr #8
    ldr     r10, =cosine_table
    ldr     r3, [r10, r0, lsl #2]   @ cos
    ldr     r10, =sine_table
    ldr     r10, [r10, r0, lsl #2]  @ sin
    ldrsh   r4, [r6]                @ scale x
    mov     r5, r3
    bl      affine_term
    strh    r0, [r7]                @ pa = sx cos
    rsb     r5, r10, #0
    bl      affine_term
    strh    r0, [r7, r9]            @ pb = -sx sin
    ldrsh   r4, [r6, #2]            @ scale y
    mov     r5, r10
    bl      affine_term
    add     r2, r7, r9
    strh    r0, [r2, r9]            @ pc = sy sin
    mov     r5, r3
    bl      affine_term
    add     r2, r7, r9, lsl #1
    strh    r0, [r2, r9]            @ pd = sy cos
    add     r6, r6, #8
    add     r7, r7, r9, lsl #2
    sub     r8, r8, #1
    b       1b
9:  ldmfd   sp!, {r0-r10, lr}
    bx      lr

@ r0 source of 20-byte records {origin x, origin y (8.8, 32 bits), screen x,
@ screen y, scale x, scale y, angle}, r1 destination of 16-byte records
@ {pa, pb, pc, pd, x, y}, r2 count. x = origin x - (screen x pa + screen y pb)
@ with the unrounded parameters, truncated toward zero; y alike.
swi_bg_affine_set:
    stmfd   sp!, {r0-r10, lr}
    mov     r6, r0
    mov     r7, r1
    mov     r8, r2
1:  cmp     r8, #0
    ble     9f
    ldrh    r0, [r6, #16]
    mov     r0, r0, lsr #8
    ldr     r10, =cosine_table
    ldr     r3, [r10, r0, lsl #2]   @ cos
    ldr     r10, =sine_table
    ldr     r10, [r10, r0, lsl #2]  @ sin
    ldrsh   r4, [r6, #12]           @ scale x
    mov     r5, r3
    bl      affine_term
    strh    r0, [r7]
    rsb     r5, r10, #0
    bl      affine_term
    strh    r0, [r7, #2]
    ldrsh   r4, [r6, #14]           @ scale y
    mov     r5, r10
    bl      affine_term
    strh    r0, [r7, #4]
    mov     r5, r3
    bl      affine_term
    strh    r0, [r7, #6]
    @ x: origin x - scale x (screen x cos - screen y sin), in 2.30
    ldrsh   r4, [r6, #12]
    ldrsh   r0, [r6, #8]            @ screen x
    ldrsh   r1, [r6, #10]           @ screen y
    mul     r2, r4, r0              @ scale x * screen x (fits 32 bits)
    mul     r9, r4, r1              @ scale x * screen y
    smull   r12, r11, r2, r3        @ + (sx scr x) cos
    rsb     r9, r9, #0
    smlal   r12, r11, r9, r10       @ - (sx scr y) sin
    ldr     r2, [r6]
    bl      affine_origin_minus
    str     r0, [r7, #8]
    @ y: origin y - scale y (screen x sin + screen y cos)
    ldrsh   r4, [r6, #14]
    ldrsh   r0, [r6, #8]
    ldrsh   r1, [r6, #10]
    mul     r2, r4, r0
    mul     r9, r4, r1
    smull   r12, r11, r2, r10
    smlal   r12, r11, r9, r3
    ldr     r2, [r6, #4]
    bl      affine_origin_minus
    str     r0, [r7, #12]
    add     r6, r6, #20
    add     r7, r7, #16
    sub     r8, r8, #1
    b       1b
9:  ldmfd   sp!, {r0-r10, lr}
    bx      lr

@ r0 = origin r2 (8.8) - r11:r12 (2.30 in units of 1/256), truncated
@ toward zero: (origin << 30 - r11:r12) >> 30.
affine_origin_minus:
    mov     r0, r2, lsl #30         @ origin << 30 as r1:r0
    mov     r1, r2, asr #2
    subs    r12, r0, r12
    sbc     r11, r1, r11
    mov     r0, r12, lsr #30
    orr     r0, r0, r11, lsl #2
    cmp     r11, #0
    bxge    lr
    movs    r2, r12, lsl #2
    addne   r0, r0, #1
    bx      lr

    .ltorg

@ ---- unpacking and decompression ------------------------------------------

@ r0 source, r1 destination, r2 info {u16 source bytes, u8 source width,
@ u8 destination width, u32 offset (bit 31: zero units get it too)}.
@ Afterwards r0 and r1 point past what was read and written; a final
@ partial word is not written. Unsupported widths do nothing.
swi_bit_unpack:
    stmfd   sp!, {r3-r10}
    ldrh    r4, [r2]                @ source bytes
    ldrb    r5, [r2, #2]            @ source width
    ldrb    r6, [r2, #3]            @ destination width
    ldr     r7, [r2, #4]            @ offset
    cmp     r5, #1
    cmpne   r5, #2
    cmpne   r5, #4
    cmpne   r5, #8
    bne     9f
    cmp     r6, #1
    cmpne   r6, #2
    cmpne   r6, #4
    cmpne   r6, #8
    cmpne   r6, #16
    cmpne   r6, #32
    bne     9f
    mov     r8, #1
    rsb     r8, r8, r8, lsl r5      @ unit mask
    mov     r9, #0                  @ word
    mov     r10, #0                 @ position
1:  subs    r4, r4, #1
    blt     9f
    ldrb    r2, [r0], #1
    mov     r3, #0                  @ bit within the byte
2:  and     r12, r8, r2, lsr r3
    cmp     r12, #0
    bne     3f
    tst     r7, #0x80000000
    beq     4f
3:  bic     r11, r7, #0x80000000
    add     r12, r12, r11
4:  orr     r9, r9, r12, lsl r10
    add     r10, r10, r6
    cmp     r10, #32
    blo     5f
    str     r9, [r1], #4
    mov     r9, #0
    mov     r10, #0
5:  add     r3, r3, r5
    cmp     r3, #8
    blo     2b
    b       1b
9:  ldmfd   sp!, {r3-r10}
    bx      lr

@ Output of the decompressors: r1 destination, r9 non-zero for the VRAM
@ form, which can only store halfwords: a byte for an even address is held
@ in r10 (r8 non-zero while one is held) until its odd partner comes.
@ put_byte stores r2; r2, r11 and r12 are used.
put_byte:
    cmp     r9, #0
    strbeq  r2, [r1], #1
    bxeq    lr
    tst     r1, #1
    bne     1f
    mov     r10, r2
    mov     r8, #1
    add     r1, r1, #1
    bx      lr
1:  cmp     r8, #0
    movne   r12, r10
    ldrbeq  r12, [r1, #-1]
    orr     r12, r12, r2, lsl #8
    strh    r12, [r1, #-1]
    mov     r8, #0
    add     r1, r1, #1
    bx      lr

@ r2 = the byte already produced at r2 (the held byte if it is that one).
produced_byte:
    cmp     r8, #0
    beq     1f
    sub     r12, r1, #1
    cmp     r2, r12
    moveq   r2, r10
    bxeq    lr
1:  ldrb    r2, [r2]
    bx      lr

swi_lz77_wram:
    stmfd   sp!, {r4-r10, lr}
    mov     r9, #0
    b       lz77
swi_lz77_vram:
    stmfd   sp!, {r4-r10, lr}
    mov     r9, #1
@ r0 source: header word (size in bits 8-31), then flag bytes, most
@ significant bit first: 0 a literal byte, 1 a back-reference of two bytes
@ (length - 3 in the high nibble, distance - 1 in the other twelve bits),
@ always copied whole. Afterwards r0 past the last item, r1 past the output,
@ r3 = 0.
lz77:
    mov     r8, #0
    ldr     r4, [r0], #4
    mov     r4, r4, lsr #8          @ bytes still to produce
1:  cmp     r4, #0
    ble     9f
    ldrb    r5, [r0], #1            @ flags
    mov     r6, #8
2:  subs    r6, r6, #1
    blt     1b
    cmp     r4, #0
    ble     9f
    tst     r5, #0x80
    mov     r5, r5, lsl #1
    bne     3f
    ldrb    r2, [r0], #1
    bl      put_byte
    sub     r4, r4, #1
    b       2b
3:  ldrb    r7, [r0], #1
    ldrb    r3, [r0], #1
    and     r12, r7, #0x0F
    orr     r3, r3, r12, lsl #8
    add     r3, r3, #1              @ distance
    mov     r7, r7, lsr #4
    add     r7, r7, #3              @ length
    sub     r4, r4, r7
4:  sub     r2, r1, r3
    bl      produced_byte
    bl      put_byte
    subs    r7, r7, #1
    bne     4b
    b       2b
9:  mov     r3, #0
    ldmfd   sp!, {r4-r10, lr}
    bx      lr

swi_rl_wram:
    stmfd   sp!, {r3-r10, lr}
    mov     r9, #0
    b       run_length
swi_rl_vram:
    stmfd   sp!, {r3-r10, lr}
    mov     r9, #1
@ r0 source (header at r0 with bits 0-1 clear, stream from r0 + 4): flag
@ bit 7 set repeats the next byte (flag AND 0x7F) + 3 times, clear copies
@ the next flag + 1 bytes. The output is padded with zeros to a multiple of
@ 4 bytes of the size. Afterwards r0 past the stream, r1 past the padding.
run_length:
    mov     r8, #0
    bic     r4, r0, #3
    ldr     r4, [r4]
    mov     r4, r4, lsr #8          @ size
    add     r0, r0, #4
    mov     r5, r4                  @ still to produce
    mov     r6, r1                  @ start
1:  cmp     r5, #0
    beq     5f
    ldrb    r7, [r0], #1
    tst     r7, #0x80
    beq     3f
    and     r7, r7, #0x7F
    add     r7, r7, #3
    ldrb    r3, [r0], #1
2:  cmp     r7, #0
    cmpne   r5, #0
    beq     1b
    mov     r2, r3
    bl      put_byte
    sub     r7, r7, #1
    sub     r5, r5, #1
    b       2b
3:  add     r7, r7, #1
4:  cmp     r7, #0
    cmpne   r5, #0
    beq     1b
    ldrb    r2, [r0], #1
    bl      put_byte
    sub     r7, r7, #1
    sub     r5, r5, #1
    b       4b
5:  add     r4, r4, #3
    bic     r4, r4, #3              @ padded size
    cmp     r9, #0
    bne     7f
6:  sub     r12, r1, r6
    cmp     r12, r4
    bhs     9f
    mov     r2, #0
    bl      put_byte
    b       6b
7:  tst     r1, #1
    movne   r2, #0
    blne    put_byte
    mov     r2, #0
8:  sub     r12, r1, r6
    cmp     r12, r4
    strhlo  r2, [r1], #2
    blo     8b
9:  ldmfd   sp!, {r3-r10, lr}
    bx      lr

@ r0 source (bits 0-1 clear; size in bits 8-31 of the header), r1
@ destination: each output byte is the running sum of the input bytes. The
@ VRAM form writes pairs of sums as halfwords, whole halfwords only.
swi_diff8_wram:
    mov     r12, #0
    b       diff8
swi_diff8_vram:
    mov     r12, #1
diff8:
    stmfd   sp!, {r3-r7}
    bic     r0, r0, #3
    ldr     r4, [r0], #4
    mov     r4, r4, lsr #8          @ size
    mov     r5, #0                  @ index
    mov     r6, #0                  @ sum
1:  cmp     r5, r4
    bhs     4f
    ldrb    r2, [r0, r5]
    add     r6, r6, r2
    and     r6, r6, #0xFF
    cmp     r12, #0
    bne     2f
    strb    r6, [r1, r5]
    b       3f
2:  tst     r5, #1
    moveq   r7, r6
    beq     3f
    orr     r2, r7, r6, lsl #8
    sub     r3, r5, #1
    strh    r2, [r1, r3]
3:  add     r5, r5, #1
    b       1b
4:  add     r0, r0, r4
    cmp     r12, #0
    bicne   r4, r4, #1
    add     r1, r1, r4
    ldmfd   sp!, {r3-r7}
    bx      lr

@ As above with halfwords: ((size - 1) AND NOT 1) + 2 bytes of running
@ 16-bit totals; a size of 0 only steps past the header.
swi_diff16:
    stmfd   sp!, {r3-r6}
    bic     r0, r0, #3
    ldr     r4, [r0], #4
    movs    r4, r4, lsr #8
    beq     9f
    sub     r4, r4, #1
    bic     r4, r4, #1
    add     r4, r4, #2              @ bytes
    mov     r5, #0
    mov     r6, #0
1:  ldrh    r2, [r0, r5]
    add     r6, r6, r2
    mov     r6, r6, lsl #16
    mov     r6, r6, lsr #16
    strh    r6, [r1, r5]
    add     r5, r5, #2
    cmp     r5, r4
    blo     1b
    add     r0, r0, r4
    add     r1, r1, r4
9:  ldmfd   sp!, {r3-r6}
    bx      lr

@ r0 source (bits 0-1 clear): header {data width in bits 0-3 (0 means 8),
@ size in bits 8-31}, tree size byte t, the tree from +5, the bit stream in
@ words from +6 + 2t, most significant bit first. Node n's children lie at
@ (n AND NOT 1) + 2 (offset + 1) and one byte further; node bit 7 marks the
@ 0 child as data, bit 6 the 1 child. Data fills words from bit 0 up.
swi_huff:
    stmfd   sp!, {r3-r10, lr}
    bic     r7, r0, #3
    ldr     r4, [r7]
    and     r5, r4, #0x0F           @ width
    cmp     r5, #0
    moveq   r5, #8
    cmp     r5, #2
    cmpne   r5, #4
    cmpne   r5, #8
    bne     9f
    mov     r4, r4, lsr #8          @ remaining bytes
    mov     r6, #1
    rsb     r6, r6, r6, lsl r5      @ data mask
    ldrb    r2, [r7, #4]
    add     r7, r7, #5              @ root
    add     r0, r7, #1
    add     r0, r0, r2, lsl #1      @ stream
    mov     r8, r7                  @ node address
    ldrb    r9, [r7]                @ node
    mov     r10, #0                 @ output word
    mov     r3, #0                  @ output bits
1:  cmp     r4, #0
    ble     9f
    ldr     r11, [r0], #4           @ stream word
    mov     r2, #32
2:  subs    r2, r2, #1
    blt     1b
    cmp     r4, #0
    ble     9f
    movs    r11, r11, lsl #1        @ next bit into carry
    bic     r12, r8, #1
    and     lr, r9, #0x3F
    add     r12, r12, lr, lsl #1
    add     r12, r12, #2
    addcs   r12, r12, #1            @ child
    movcc   lr, #0x80
    movcs   lr, #0x40
    tst     r9, lr
    bne     3f
    mov     r8, r12
    ldrb    r9, [r12]
    b       2b
3:  ldrb    r12, [r12]
    and     r12, r12, r6
    orr     r10, r10, r12, lsl r3
    add     r3, r3, r5
    mov     r8, r7
    ldrb    r9, [r7]
    cmp     r3, #32
    bne     2b
    str     r10, [r1], #4
    sub     r4, r4, #4
    mov     r10, #0
    mov     r3, #0
    b       2b
9:  ldmfd   sp!, {r3-r10, lr}
    bx      lr

@ ---- sound ------------------------------------------------------------------

swi_sound_bias:
    mov     r12, #REG_BASE
    cmp     r0, #0
    movne   r2, #0x200
    moveq   r2, #0
    strh    r2, [r12, #REG_SOUNDBIAS]
    bx      lr

@ r0 = (word at r0 + 4) / 2^((180 - r1 - r2 / 256) / 12): the key in
@ 1/256 semitones splits into whole octaves, semitones and 256ths of a
@ semitone, each from its table of 2^-x in 1.31.
swi_midi_key2freq:
    stmfd   sp!, {r3-r7}
    ldr     r4, [r0, #4]            @ frequency
    cmp     r1, #256
    cmplo   r2, #0x10000
    bhs     8f                      @ far above the table: saturates
    rsb     r5, r1, #180
    mov     r5, r5, lsl #8
    sub     r5, r5, r2              @ key below 180 in 1/256 semitones
    mov     r6, #0                  @ octaves to shift down (negative: up)
1:  cmp     r5, #0
    addlt   r5, r5, #3072
    sublt   r6, r6, #1
    blt     1b
2:  cmp     r5, #3072
    subhs   r5, r5, #3072
    addhs   r6, r6, #1
    bhs     2b
    mov     r7, r5, lsr #8          @ semitone
    and     r5, r5, #0xFF           @ 256ths
    ldr     r12, =semitone_table
    ldr     r7, [r12, r7, lsl #2]
    ldr     r12, =fine_table
    ldr     r5, [r12, r5, lsl #2]
    umull   r12, r2, r7, r5         @ product in 2.62: r2 holds 1.30
    umull   r12, r3, r4, r2         @ frequency * 1.30 in r3:r12
    adds    r6, r6, #30             @ result = r3:r12 >> (30 + octaves)
    bmi     8f
    cmp     r6, #32
    bhs     7f
    movs    r7, r3, lsr r6
    bne     8f                      @ does not fit 32 bits
    mov     r0, r12, lsr r6
    rsb     r7, r6, #32
    orr     r0, r0, r3, lsl r7
    b       9f
7:  sub     r6, r6, #32
    mov     r0, r3, lsr r6
    b       9f
8:  cmp     r4, #0
    mvnne   r0, #0
    moveq   r0, #0
9:  ldmfd   sp!, {r3-r7}
    bx      lr

    .ltorg
    .align  2

@ ---- tables -------------------------------------------------------------------
@ sin and cos of i * pi / 128 in 2.30, as single-precision arithmetic gives
@ them for the angle rounded to single precision (the few that round to a
@ mere trace of the exact zero are 0); 2^(-i/12) and 2^(-i/3072) in 1.31.
    .align  2
sine_table:
    .word   0x00000000, 0x01921560, 0x0323ECC0, 0x04B54828, 0x0645E9B0, 0x07D59398, 0x09640830, 0x0AF10A30
    .word   0x0C7C5C20, 0x0E05C130, 0x0F8CFCD0, 0x1111D280, 0x12940620, 0x14135CA0, 0x158F9A80, 0x17088540
    .word   0x187DE2C0, 0x19EF7960, 0x1B5D1000, 0x1CC66EA0, 0x1E2B5D40, 0x1F8BA500, 0x20E70F40, 0x223D66C0
    .word   0x238E7680, 0x24DA0AC0, 0x261FF000, 0x275FF480, 0x2899E680, 0x29CD9580, 0x2AFAD280, 0x2C216EC0
    .word   0x2D413CC0, 0x2E5A1080, 0x2F6BBE80, 0x30761C40, 0x317900C0, 0x32744480, 0x3367C080, 0x34534F40
    .word   0x3536CC80, 0x361214C0, 0x36E506C0, 0x37AF8140, 0x38716600, 0x392A9640, 0x39DAF600, 0x3A8269C0
    .word   0x3B20D780, 0x3BB62780, 0x3C424200, 0x3CC51200, 0x3D3E82C0, 0x3DAE81C0, 0x3E14FE00, 0x3E71E740
    .word   0x3EC52FC0, 0x3F0ECA00, 0x3F4EAB00, 0x3F84C900, 0x3FB11B40, 0x3FD39B40, 0x3FEC43C0, 0x3FFB10C0
    .word   0x40000000, 0x3FFB10C0, 0x3FEC43C0, 0x3FD39B40, 0x3FB11B40, 0x3F84C8C0, 0x3F4EAB00, 0x3F0ECA00
    .word   0x3EC52F80, 0x3E71E740, 0x3E14FE00, 0x3DAE81C0, 0x3D3E8280, 0x3CC511C0, 0x3C424200, 0x3BB62780
    .word   0x3B20D780, 0x3A826980, 0x39DAF600, 0x392A9640, 0x387165C0, 0x37AF8180, 0x36E50680, 0x36121480
    .word   0x3536CC00, 0x34534F40, 0x3367C080, 0x32744440, 0x31790100, 0x30761C00, 0x2F6BBE00, 0x2E5A1000
    .word   0x2D413CC0, 0x2C216E80, 0x2AFAD200, 0x29CD9580, 0x2899E640, 0x275FF400, 0x261FEF40, 0x24DA0A80
    .word   0x238E7640, 0x223D6600, 0x20E70F40, 0x1F8BA4A0, 0x1E2B5CC0, 0x1CC66EC0, 0x1B5D0FE0, 0x19EF78E0
    .word   0x187DE200, 0x17088540, 0x158F9A40, 0x14135C00, 0x12940660, 0x1111D240, 0x0F8CFC50, 0x0E05C080
    .word   0x0C7C5C10, 0x0AF109D0, 0x096407A0, 0x07D593B0, 0x0645E980, 0x04B547A8, 0x0323EBF4, 0x0192154C
    .word   0x00000000, 0xFE6DE9F8, 0xFCDC1350, 0xFB4AB7A0, 0xF9BA15C8, 0xF82A6B98, 0xF69BF7B0, 0xF50EF570
    .word   0xF383A330, 0xF1FA3ED0, 0xF0730300, 0xEEEE2D00, 0xED6BF900, 0xEBECA340, 0xEA706520, 0xE8F77A20
    .word   0xE7821D60, 0xE6108660, 0xE4A2EF60, 0xE33990A0, 0xE1D4A2A0, 0xE0745AC0, 0xDF18F040, 0xDDC29940
    .word   0xDC718940, 0xDB25F4C0, 0xD9E01000, 0xD8A00B80, 0xD7661940, 0xD6326A00, 0xD5052D80, 0xD3DE9100
    .word   0xD2BEC2C0, 0xD1A5EF80, 0xD0944180, 0xCF89E440, 0xCE86FF40, 0xCD8BBB40, 0xCC983F40, 0xCBACB040
    .word   0xCAC93300, 0xC9EDEA80, 0xC91AF9C0, 0xC8507EC0, 0xC78E9A00, 0xC6D56980, 0xC62509C0, 0xC57D9600
    .word   0xC4DF27C0, 0xC449D8C0, 0xC3BDBE00, 0xC33AEE00, 0xC2C17D40, 0xC2517E00, 0xC1EB01C0, 0xC18E1840
    .word   0xC13AD080, 0xC0F13600, 0xC0B15500, 0xC07B3700, 0xC04EE4C0, 0xC02C6480, 0xC013BC40, 0xC004EF40
    .word   0xC0000000, 0xC004EF40, 0xC013BC40, 0xC02C64C0, 0xC04EE4C0, 0xC07B3740, 0xC0B15500, 0xC0F13600
    .word   0xC13AD080, 0xC18E18C0, 0xC1EB0240, 0xC2517E80, 0xC2C17DC0, 0xC33AEE00, 0xC3BDBE00, 0xC449D8C0
    .word   0xC4DF28C0, 0xC57D96C0, 0xC6250AC0, 0xC6D56A80, 0xC78E9A00, 0xC8507EC0, 0xC91AF9C0, 0xC9EDEBC0
    .word   0xCAC93440, 0xCBACB180, 0xCC983F40, 0xCD8BBB80, 0xCE86FF40, 0xCF89E440, 0xD0944240, 0xD1A5F040
    .word   0xD2BEC440, 0xD3DE9100, 0xD5052D80, 0xD6326AC0, 0xD7661A40, 0xD8A00C40, 0xD9E01100, 0xDB25F680
    .word   0xDC718940, 0xDDC29940, 0xDF18F100, 0xE0745BA0, 0xE1D4A3A0, 0xE3399280, 0xE4A2F140, 0xE6108680
    .word   0xE7821D60, 0xE8F77B20, 0xEA706620, 0xEBECA440, 0xED6BFB00, 0xEEEE2F20, 0xF0730310, 0xF1FA3EE0
    .word   0xF383A440, 0xF50EF690, 0xF69BF8C0, 0xF82A6DB0, 0xF9BA17E0, 0xFB4AB7B8, 0xFCDC1368, 0xFE6DEB12
cosine_table:
    .word   0x40000000, 0x3FFB10C0, 0x3FEC43C0, 0x3FD39B40, 0x3FB11B40, 0x3F84C900, 0x3F4EAB00, 0x3F0ECA00
    .word   0x3EC52F80, 0x3E71E740, 0x3E14FE00, 0x3DAE81C0, 0x3D3E82C0, 0x3CC511C0, 0x3C424200, 0x3BB62780
    .word   0x3B20D780, 0x3A826980, 0x39DAF600, 0x392A9640, 0x387165C0, 0x37AF8140, 0x36E50680, 0x361214C0
    .word   0x3536CC40, 0x34534F40, 0x3367C080, 0x32744480, 0x317900C0, 0x30761C00, 0x2F6BBE40, 0x2E5A1080
    .word   0x2D413CC0, 0x2C216E80, 0x2AFAD240, 0x29CD9540, 0x2899E640, 0x275FF440, 0x261FF000, 0x24DA0A80
    .word   0x238E7640, 0x223D66C0, 0x20E70F00, 0x1F8BA4E0, 0x1E2B5CE0, 0x1CC66E80, 0x1B5D1020, 0x19EF7920
    .word   0x187DE2A0, 0x170884E0, 0x158F9A60, 0x14135C40, 0x12940600, 0x1111D260, 0x0F8CFC80, 0x0E05C120
    .word   0x0C7C5BC0, 0x0AF10A00, 0x09640850, 0x07D59360, 0x0645E9A8, 0x04B547D8, 0x0323ECA4, 0x019214FC
    .word   0x00000000, 0xFE6DEAA6, 0xFCDC12FC, 0xFB4AB7D0, 0xF9BA15F8, 0xF82A6C48, 0xF69BF760, 0xF50EF5A0
    .word   0xF383A3E0, 0xF1FA3E80, 0xF0730330, 0xEEEE2D40, 0xED6BF9A0, 0xEBECA380, 0xEA706540, 0xE8F77AC0
    .word   0xE7821D00, 0xE61086A0, 0xE4A2F000, 0xE3399140, 0xE1D4A260, 0xE0745B40, 0xDF18F0C0, 0xDDC29900
    .word   0xDC718900, 0xDB25F580, 0xD9E00FC0, 0xD8A00B40, 0xD76619C0, 0xD6326A80, 0xD5052D40, 0xD3DE90C0
    .word   0xD2BEC340, 0xD1A5EF40, 0xD0944140, 0xCF89E400, 0xCE86FF00, 0xCD8BBB40, 0xCC983F00, 0xCBACB0C0
    .word   0xCAC93380, 0xC9EDEB00, 0xC91AF980, 0xC8507E80, 0xC78E99C0, 0xC6D569C0, 0xC6250A00, 0xC57D9640
    .word   0xC4DF2800, 0xC449D880, 0xC3BDBDC0, 0xC33AEE00, 0xC2C17D40, 0xC2517E40, 0xC1EB0200, 0xC18E1880
    .word   0xC13AD040, 0xC0F13600, 0xC0B15500, 0xC07B3740, 0xC04EE4C0, 0xC02C6480, 0xC013BC40, 0xC004EF40
    .word   0xC0000000, 0xC004EF40, 0xC013BC40, 0xC02C64C0, 0xC04EE4C0, 0xC07B3740, 0xC0B15500, 0xC0F13600
    .word   0xC13AD080, 0xC18E18C0, 0xC1EB0200, 0xC2517E40, 0xC2C17D80, 0xC33AEE40, 0xC3BDBE00, 0xC449D8C0
    .word   0xC4DF2880, 0xC57D9680, 0xC6250A40, 0xC6D56A40, 0xC78E9A40, 0xC8507F00, 0xC91AF9C0, 0xC9EDEB40
    .word   0xCAC93400, 0xCBACB140, 0xCC983F80, 0xCD8BBB80, 0xCE86FF80, 0xCF89E480, 0xD09441C0, 0xD1A5EFC0
    .word   0xD2BEC3C0, 0xD3DE9140, 0xD5052DC0, 0xD6326A40, 0xD7661980, 0xD8A00BC0, 0xD9E01080, 0xDB25F600
    .word   0xDC718A80, 0xDDC29A80, 0xDF18F080, 0xE0745B20, 0xE1D4A300, 0xE33991E0, 0xE4A2F0A0, 0xE61087C0
    .word   0xE7821EA0, 0xE8F77A80, 0xEA706580, 0xEBECA3A0, 0xED6BFA60, 0xEEEE2E60, 0xF0730460, 0xF1FA4030
    .word   0xF383A3A0, 0xF50EF5E0, 0xF69BF810, 0xF82A6D00, 0xF9BA1730, 0xFB4AB908, 0xFCDC14B8, 0xFE6DEA62
    .word   0x00000000, 0x019215B6, 0x0323ED60, 0x04B54910, 0x0645EAE8, 0x07D59518, 0x09640800, 0x0AF10A40
    .word   0x0C7C5C80, 0x0E05C1E0, 0x0F8CFDB0, 0x1111D3A0, 0x129407A0, 0x14135C60, 0x158F9AA0, 0x170885A0
    .word   0x187DE360, 0x19EF7A40, 0x1B5D1140, 0x1CC67000, 0x1E2B5D20, 0x1F8BA500, 0x20E70F80, 0x223D6740
    .word   0x238E7740, 0x24DA0BC0, 0x261FEFC0, 0x275FF440, 0x2899E680, 0x29CD95C0, 0x2AFAD300, 0x2C216F80
    .word   0x2D413DC0, 0x2E5A1040, 0x2F6BBE40, 0x30761C40, 0x31790140, 0x32744500, 0x3367C140, 0x34535000
    .word   0x3536CC40, 0x361214C0, 0x36E506C0, 0x37AF81C0, 0x38716640, 0x392A96C0, 0x39DAF680, 0x3A826980
    .word   0x3B20D7C0, 0x3BB62780, 0x3C424240, 0x3CC51240, 0x3D3E8300, 0x3DAE8240, 0x3E14FE00, 0x3E71E740
    .word   0x3EC52FC0, 0x3F0ECA00, 0x3F4EAB40, 0x3F84C900, 0x3FB11B80, 0x3FD39B40, 0x3FEC43C0, 0x3FFB10C0
semitone_table:
    .word   0x80000000, 0x78D0DF9C, 0x7208F81D, 0x6BA27E65, 0x6597FA95, 0x5FE4435E, 0x5A82799A, 0x556E0424
    .word   0x50A28BE6, 0x4C1BF829, 0x47D66B0F, 0x43CE3E4B
fine_table:
    .word   0x80000000, 0x7FF89B76, 0x7FF13759, 0x7FE9D3A9, 0x7FE27066, 0x7FDB0D91, 0x7FD3AB29, 0x7FCC492E
    .word   0x7FC4E7A0, 0x7FBD8680, 0x7FB625CC, 0x7FAEC586, 0x7FA765AD, 0x7FA00640, 0x7F98A741, 0x7F9148AF
    .word   0x7F89EA89, 0x7F828CD1, 0x7F7B2F85, 0x7F73D2A7, 0x7F6C7635, 0x7F651A30, 0x7F5DBE98, 0x7F56636D
    .word   0x7F4F08AE, 0x7F47AE5C, 0x7F405477, 0x7F38FAFF, 0x7F31A1F3, 0x7F2A4954, 0x7F22F122, 0x7F1B995C
    .word   0x7F144202, 0x7F0CEB16, 0x7F059495, 0x7EFE3E82, 0x7EF6E8DA, 0x7EEF939F, 0x7EE83ED1, 0x7EE0EA6F
    .word   0x7ED99679, 0x7ED242F0, 0x7ECAEFD3, 0x7EC39D22, 0x7EBC4ADE, 0x7EB4F906, 0x7EADA79A, 0x7EA6569A
    .word   0x7E9F0606, 0x7E97B5DF, 0x7E906624, 0x7E8916D5, 0x7E81C7F1, 0x7E7A797A, 0x7E732B6F, 0x7E6BDDD0
    .word   0x7E64909D, 0x7E5D43D6, 0x7E55F77B, 0x7E4EAB8C, 0x7E476009, 0x7E4014F1, 0x7E38CA45, 0x7E318006
    .word   0x7E2A3632, 0x7E22ECC9, 0x7E1BA3CD, 0x7E145B3C, 0x7E0D1317, 0x7E05CB5D, 0x7DFE840F, 0x7DF73D2D
    .word   0x7DEFF6B6, 0x7DE8B0AB, 0x7DE16B0C, 0x7DDA25D8, 0x7DD2E10F, 0x7DCB9CB2, 0x7DC458C1, 0x7DBD153B
    .word   0x7DB5D220, 0x7DAE8F70, 0x7DA74D2C, 0x7DA00B54, 0x7D98C9E6, 0x7D9188E4, 0x7D8A484D, 0x7D830821
    .word   0x7D7BC861, 0x7D74890C, 0x7D6D4A22, 0x7D660BA3, 0x7D5ECD8F, 0x7D578FE6, 0x7D5052A8, 0x7D4915D5
    .word   0x7D41D96E, 0x7D3A9D71, 0x7D3361DF, 0x7D2C26B8, 0x7D24EBFD, 0x7D1DB1AC, 0x7D1677C5, 0x7D0F3E4A
    .word   0x7D08053A, 0x7D00CC94, 0x7CF99459, 0x7CF25C89, 0x7CEB2523, 0x7CE3EE29, 0x7CDCB799, 0x7CD58173
    .word   0x7CCE4BB8, 0x7CC71668, 0x7CBFE183, 0x7CB8AD08, 0x7CB178F7, 0x7CAA4551, 0x7CA31215, 0x7C9BDF44
    .word   0x7C94ACDE, 0x7C8D7AE1, 0x7C864950, 0x7C7F1828, 0x7C77E76B, 0x7C70B718, 0x7C69872F, 0x7C6257B1
    .word   0x7C5B289D, 0x7C53F9F3, 0x7C4CCBB4, 0x7C459DDE, 0x7C3E7073, 0x7C374372, 0x7C3016DB, 0x7C28EAAD
    .word   0x7C21BEEB, 0x7C1A9392, 0x7C1368A3, 0x7C0C3E1E, 0x7C051403, 0x7BFDEA51, 0x7BF6C10A, 0x7BEF982D
    .word   0x7BE86FBA, 0x7BE147B0, 0x7BDA2010, 0x7BD2F8DA, 0x7BCBD20E, 0x7BC4ABAB, 0x7BBD85B3, 0x7BB66023
    .word   0x7BAF3AFE, 0x7BA81642, 0x7BA0F1F0, 0x7B99CE07, 0x7B92AA88, 0x7B8B8773, 0x7B8464C7, 0x7B7D4285
    .word   0x7B7620AC, 0x7B6EFF3C, 0x7B67DE36, 0x7B60BD99, 0x7B599D66, 0x7B527D9C, 0x7B4B5E3C, 0x7B443F44
    .word   0x7B3D20B6, 0x7B360291, 0x7B2EE4D6, 0x7B27C784, 0x7B20AA9B, 0x7B198E1B, 0x7B127204, 0x7B0B5656
    .word   0x7B043B12, 0x7AFD2036, 0x7AF605C4, 0x7AEEEBBA, 0x7AE7D21A, 0x7AE0B8E3, 0x7AD9A014, 0x7AD287AE
    .word   0x7ACB6FB2, 0x7AC4581E, 0x7ABD40F3, 0x7AB62A31, 0x7AAF13D8, 0x7AA7FDE7, 0x7AA0E860, 0x7A99D341
    .word   0x7A92BE8B, 0x7A8BAA3D, 0x7A849658, 0x7A7D82DC, 0x7A766FC8, 0x7A6F5D1D, 0x7A684ADB, 0x7A613901
    .word   0x7A5A2790, 0x7A531687, 0x7A4C05E7, 0x7A44F5AF, 0x7A3DE5DF, 0x7A36D678, 0x7A2FC77A, 0x7A28B8E3
    .word   0x7A21AAB5, 0x7A1A9CF0, 0x7A138F92, 0x7A0C829D, 0x7A057610, 0x79FE69EC, 0x79F75E2F, 0x79F052DB
    .word   0x79E947EF, 0x79E23D6B, 0x79DB334F, 0x79D4299C, 0x79CD2050, 0x79C6176C, 0x79BF0EF1, 0x79B806DD
    .word   0x79B0FF31, 0x79A9F7ED, 0x79A2F112, 0x799BEA9E, 0x7994E492, 0x798DDEED, 0x7986D9B1, 0x797FD4DC
    .word   0x7978D070, 0x7971CC6B, 0x796AC8CD, 0x7963C598, 0x795CC2CA, 0x7955C063, 0x794EBE65, 0x7947BCCE
    .word   0x7940BB9E, 0x7939BAD6, 0x7932BA76, 0x792BBA7D, 0x7924BAEC, 0x791DBBC2, 0x7916BD00, 0x790FBEA5
    .word   0x7908C0B1, 0x7901C325, 0x78FAC600, 0x78F3C943, 0x78ECCCEC, 0x78E5D0FD, 0x78DED576, 0x78D7DA55
