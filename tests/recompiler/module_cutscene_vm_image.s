@ A synthetic 8 MiB cartridge image with the project's own assembly of the
@ cutscene_vm code whose steps are given instruction by instruction, each at
@ its own address: unit 1's ARM block (the three-term dot product, and the
@ delta-coded picture decoder with its handler dispatch, its two handler
@ tables and its seven code handlers with their refill tails); unit 2's
@ sloped-sprite row wrap of the first object (its two idle-marked loops),
@ the colour-record conversion's filter-code test and switch, the sum-ratio
@ tint's blue product call through mov r12, pc and the red clamp after it,
@ and the two colour channel clamps; unit 3's 8.8 product, quotient and
@ reciprocal (through boot's long-branch veneer) and colour scaler, and unit
@ 4's copy of the colour scaler
@ (its loop kept inside one fragment). Where the steps leave a register or the
@ order within a step open, the choice here is the project's.
@ Stand-ins (marked so) take the place of code that is not written here:
@ the continuations behind each stretch, the filter cases, the default
@ conversion, the 16.16 product routine and the division behind boot's veneer.
@ module_cutscene_vm_manifest/ beside this file names the rows and facts.
    .syntax unified
    .section .text
    .global _start

    .arm
_start:
    b _start

    .org 0xAC
    .ascii "AQME"

@ The harness's return points: Thumb, then ARM.
    .org 0x800
    .thumb
return_point:
    b return_point
    .org 0x810
    .arm
return_point_arm:
    b return_point_arm

@ Stand-in for the 16.16 product routine the game keeps in IWRAM: r0 = bits
@ 16-47 of the signed product r0 * r1, r2 = bits 0-31; back to r12 + 1.
    .org 0xA00
    .arm
product16:                    @ 0x08000A00
    smull r2, r1, r0, r1
    mov r0, r1, lsl #16
    orr r0, r0, r2, lsr #16
    add r12, r12, #1
    bx r12

@ Stand-in for the division routine behind boot's long-branch veneer: hands
@ back r0 + r1, so a case sees both arguments and what the caller keeps.
    .org 0xA20
    .thumb
divide_stand_in:              @ 0x08000A20
    adds r0, r0, r1
    bx lr

@ boot's long-branch veneer that the unit divides through.
    .org 0x22EC
divide_veneer:
    ldr r3, divide_target     @ 0x080022EC
    bx r3
divide_target:                @ 0x080022F0
    .word divide_stand_in + 1

@ ---------------------------------------------------------------- unit 1
@ Three-term dot product: bits 16-47 of r0*r1 + r2*r3 + [sp]*[sp+4].
    .org 0xF0008
    .arm
dot_product:                  @ 0x080F0008
    smull r12, r0, r1, r0
    smlal r12, r0, r2, r3
    ldmia sp, {r2, r3}
    smlal r12, r0, r2, r3
    mov r0, r0, lsl #16
    orr r0, r0, r12, lsr #16
    bx lr                     @ 0x080F0020

@ Picture decoder: r0 = bit stream, r1 = output (480 tiles of 8 x 8 bytes),
@ r2 = bias word added to every four-pixel word.
decoder:                      @ 0x080F0024
    stmfd sp!, {r5-r11, lr}
    mov r10, r2
    add r6, pc, #0xF0         @ table A where the routine runs
    ldr r12, decoder_link     @ where table A was linked
    sub r12, r6, r12
    sub r4, r6, #0x20         @ table B
    mov r7, #8
decoder_relocate:             @ 0x080F0040
    ldr r5, [r6], #4
    add r5, r5, r12
    str r5, [r4], #4
    subs r7, r7, #1
    bne decoder_relocate
    mov r11, #7
    ldrh r3, [r0], #2
    mov r2, #0
    mov r5, #0
    mov r9, #15
decoder_tile_rows:            @ 0x080F0068
    mov r8, #8
decoder_pixel_rows:           @ 0x080F006C
    mov r7, #32
decoder_tiles:                @ 0x080F0070
    bl decoder_dispatch
    mov r6, r5, lsr #25
    bl decoder_dispatch
    orr r6, r6, r5, lsr #17
    bl decoder_dispatch
    orr r6, r6, r5, lsr #9
    bl decoder_dispatch
    orr r6, r6, r5, lsr #1
    add r6, r6, r10
    str r6, [r1], #4
    bl decoder_dispatch       @ 0x080F0098
    mov r6, r5, lsr #25
    bl decoder_dispatch
    orr r6, r6, r5, lsr #17
    bl decoder_dispatch
    orr r6, r6, r5, lsr #9
    bl decoder_dispatch
    orr r6, r6, r5, lsr #1
    add r6, r6, r10
    str r6, [r1], #60
    subs r7, r7, #1
    bne decoder_tiles
    sub r1, r1, #2048
    add r1, r1, #8
    subs r8, r8, #1
    bne decoder_pixel_rows
    sub r1, r1, #64
    add r1, r1, #2048
    subs r9, r9, #1
    bne decoder_tile_rows
    ldmfd sp!, {r5-r11, lr}
    bx lr                     @ 0x080F00EC
    .word 0                   @ 0x080F00F0: not read
decoder_link:
    .word table_a             @ 0x080F00F4
decoder_dispatch:             @ 0x080F00F8
    and r12, r3, #7
    ldr pc, [pc, r12, lsl #2]
    .word 0                   @ 0x080F0100: stepped over
@ Table B as the ROM holds it (the copy at the routine's own address cannot
@ be written), then table A. Seven handlers serve the eight selectors: the
@ zero-delta handler takes two bits, so selectors 0 and 4 both name it.
table_b:                      @ 0x080F0104
    .word handler_zero, handler_plus1, handler_minus1, handler_plus3
    .word handler_zero, handler_minus3, handler_wide, handler_literal
table_a:                      @ 0x080F0124
    .word handler_zero, handler_plus1, handler_minus1, handler_plus3
    .word handler_zero, handler_minus3, handler_wide, handler_literal

@ Each handler consumes its code, changes the predictor in r5 bits 25-31 and
@ returns while 16 or more bits remain, else refills 16 bits first.
    .macro refill
    ldrh r12, [r0], #2
    add r2, r2, #16
    orr r3, r3, r12, lsl r2
    mov pc, lr
    .endm

handler_zero:                 @ 0x080F0144: 2 bits, v unchanged
    mov r3, r3, lsr #2
    subs r2, r2, #2
    movpl pc, lr
    refill                    @ 0x080F0150
handler_plus1:                @ 0x080F0160: 4 bits, v + 1 + b3
    tst r3, #8
    addeq r5, r5, #0x02000000
    addne r5, r5, #0x04000000
    mov r3, r3, lsr #4
    subs r2, r2, #4
    movpl pc, lr
    refill                    @ 0x080F0178
handler_minus1:               @ 0x080F0188: 4 bits, v - 1 - b3
    tst r3, #8
    subeq r5, r5, #0x02000000
    subne r5, r5, #0x04000000
    mov r3, r3, lsr #4
    subs r2, r2, #4
    movpl pc, lr
    refill                    @ 0x080F01A0
handler_plus3:                @ 0x080F01B0: 6 bits, v + 3 + b3-5
    and r12, r11, r3, lsr #3
    add r12, r12, #3
    add r5, r5, r12, lsl #25
    mov r3, r3, lsr #6
    subs r2, r2, #6
    movpl pc, lr
    refill                    @ 0x080F01C8
handler_minus3:               @ 0x080F01D8: 6 bits, v - 3 - b3-5
    and r12, r11, r3, lsr #3
    add r12, r12, #3
    sub r5, r5, r12, lsl #25
    mov r3, r3, lsr #6
    subs r2, r2, #6
    movpl pc, lr
    refill                    @ 0x080F01F0
handler_wide:                 @ 0x080F0200: 8 bits, v +- (11 + b4-7) by b3
    movs r12, r3, lsr #4      @ b3 into the carry
    and r12, r12, #15
    add r12, r12, #11
    rsbcs r12, r12, #0
    add r5, r5, r12, lsl #25
    mov r3, r3, lsr #8
    subs r2, r2, #8
    movpl pc, lr
    refill                    @ 0x080F0220
handler_literal:              @ 0x080F0230: 10 bits, v = b3-9
    mov r12, r3, ror #10
    and r5, r12, #0xFE000000
    mov r3, r3, lsr #10
    subs r2, r2, #10
    movpl pc, lr
    refill                    @ 0x080F0244

@ ---------------------------------------------------------------- unit 2
@ Sloped sprite groups, first object of variant A after its division:
@ r0 = q, r10 = B, r7 = the table byte b. y = B + q - 16, x = b - 16, then
@ y goes round into 0..255.
    .org 0xF2096
    .thumb
row_wrap:                     @ 0x080F2096
    mov r1, r10
    adds r5, r1, r0
    subs r5, #16
    subs r7, #16
    ldr r0, row_wrap_adjust
    cmp r5, #255
    ble row_wrap_low
row_wrap_high:                @ 0x080F20A4
    adds r5, r5, r0
    cmp r5, #255
    bgt row_wrap_high         @ 0x080F20A8: idle-marked
row_wrap_low:                 @ 0x080F20AA
    movs r1, #128
    lsls r1, r1, #1
    cmp r5, #0
    bge row_wrap_done
row_wrap_negative:            @ 0x080F20B2
    adds r5, r5, r1
    cmp r5, #0
    blt row_wrap_negative     @ 0x080F20B6: idle-marked
@ Stand-in for the rest of the object: hands y back.
row_wrap_done:                @ 0x080F20B8
    adds r0, r5, #0
    bx lr

    .org 0xF21E4
row_wrap_adjust:
    .word 0xFFFFFF20          @ W_A (the game's value is the ROM's)

@ Colour-record conversion, filter-code test and switch: r0 = the code.
    .org 0xF3124
filter_test:                  @ 0x080F3124
    ldr r1, filter_bias
    adds r0, r0, r1
    cmp r0, #6
    bls filter_switch
    b default_conversion
filter_switch:                @ 0x080F312E
    ldr r2, filter_table_word
    lsls r1, r0, #2
    ldr r3, [r2, r1]
    mov pc, r3                @ 0x080F3134

@ Stand-ins for the seven filter cases: each names itself in r0.
    .macro filter_case n
    movs r0, #\n
    bx lr
    .endm
    .org 0xF3154
    filter_case 1
    .org 0xF31A2
    filter_case 2
    .org 0xF323E
    filter_case 3
    .org 0xF32BC
    filter_case 4
    .org 0xF3356
    filter_case 5
    .org 0xF33D8
    filter_case 6

    .org 0xF3454
filter_bias:
    .word 0xFFFF8000          @ the bias of the filter codes
filter_table_word:
    .word filter_table
    .org 0xF346C
    filter_case 7

@ Stand-in for the default conversion.
    .org 0xF34F8
default_conversion:
    movs r0, #99
    bx lr

@ Sum-ratio tint, blue channel of one colour: r0 = v_green, r4 = v_red >> 16,
@ r7 = k, r11 = B_t, [sp+8] = B_t << 16. v_blue = prod16(((B_t * k) >> 4)
@ << 16, (B_t << 16) >> 4), then the red clamp.
    .org 0xF3680
blue_product:                 @ 0x080F3680
    lsrs r6, r0, #16
    mov r0, r11
    muls r0, r7
    lsrs r0, r0, #4
    lsls r0, r0, #16
    ldr r1, [sp, #8]
    asrs r1, r1, #4
    ldr r3, product_word
    mov r12, pc               @ 0x080F3690
    bx r3
red_clamp:                    @ 0x080F3694
    mov r9, r0
    adds r0, r4, #0
    bl clamp31
@ Stand-in for the green and blue clamps: hands v_blue back in r3 and
@ returns to the address the test leaves on the stack.
tint_next:                    @ 0x080F369C
    mov r3, r9
    pop {r1}
    bx r1

    .org 0xF36E8
product_word:
    .word product16

@ Colour channel clamps.
    .org 0xF3898
clamp31:                      @ 0x080F3898: r0 into 0..31
    push {lr}
    cmp r0, #31
    ble clamp31_low
    movs r0, #31
    b clamp31_done
clamp31_low:                  @ 0x080F38A2
    cmp r0, #0
    bge clamp31_done
    movs r0, #0
clamp31_done:                 @ 0x080F38A8
    pop {r1}
    bx r1
clamp7c00:                    @ 0x080F38AC: r0 capped at 0x7C00
    push {lr}
    movs r3, #248
    lsls r3, r3, #7
    cmp r0, r3
    ble clamp7c00_done
    adds r0, r3, #0
clamp7c00_done:               @ 0x080F38B8
    pop {r1}
    bx r1

@ ---------------------------------------------------------------- unit 3
@ 8.8 product: the low halfwords of r0 and r1, multiplied, truncated toward
@ zero, back as bits 8-23 sign-extended.
    .org 0xF40B4
    .thumb
product88:                    @ 0x080F40B4
    push {lr}
    lsls r1, r1, #16
    asrs r1, r1, #16
    lsls r0, r0, #16
    asrs r0, r0, #16
    muls r0, r1
    adds r3, r0, #0
    cmp r3, #0
    bge product88_done        @ 0x080F40C4
    adds r3, #255
product88_done:               @ 0x080F40C8
    lsls r0, r3, #8
    asrs r0, r0, #16
    pop {r1}
    bx r1

@ 8.8 quotient: r0 = a16 * 256, r1 = b16 for the division; its result cut
@ to the low halfword, sign-extended.
    .org 0xF40D0
quotient88:                   @ 0x080F40D0
    push {lr}
    lsls r1, r1, #16
    asrs r1, r1, #16
    lsls r0, r0, #16
    asrs r0, r0, #8
    bl divide_veneer
quotient88_done:              @ 0x080F40DE
    lsls r0, r0, #16
    asrs r0, r0, #16
    pop {r1}
    bx r1

@ 8.8 reciprocal: 0x10000 divided by a16, cut the same way.
    .org 0xF40E8
reciprocal88:                 @ 0x080F40E8
    push {lr}
    lsls r0, r0, #16
    asrs r0, r0, #16
    adds r1, r0, #0
    movs r0, #128
    lsls r0, r0, #9
    bl divide_veneer
reciprocal88_done:            @ 0x080F40F8
    lsls r0, r0, #16
    asrs r0, r0, #16
    pop {r1}
    bx r1

@ Colour scaler: r3 colours from r0 to r1, each component times the 16.16
@ factor r2. Units 3 and 4 carry the same routine.
    .macro colour_scaler name
    push {r5, r6, r7, lr}
    mov r7, r8
    push {r7}
    adds r7, r0, #0
    adds r6, r1, #0
    adds r5, r2, #0
    cmp r3, #0
    ble \name\()_done
    movs r0, #31
    mov r8, r0
    movs r0, #248
    lsls r0, r0, #2
    mov lr, r0
    movs r0, #248
    lsls r0, r0, #7
    mov r12, r0
    adds r0, r3, #0
\name\()_loop:
    ldrh r1, [r7]
    mov r2, r8
    ands r2, r1
    muls r2, r5
    lsrs r2, r2, #16
    mov r3, r8
    ands r2, r3
    mov r3, lr
    ands r3, r1
    muls r3, r5
    lsrs r3, r3, #16
    mov r4, lr
    ands r3, r4
    orrs r2, r3
    mov r3, r12
    ands r3, r1
    muls r3, r5
    lsrs r3, r3, #16
    mov r4, r12
    ands r3, r4
    orrs r2, r3
    subs r0, #1
    strh r2, [r6]
    adds r7, #2
    adds r6, #2
    mov r8, r8                @ not stated
    mov r8, r8                @ not stated
    cmp r0, #0
    bne \name\()_loop
\name\()_done:
    movs r0, #0
    pop {r3}
    mov r8, r3
    pop {r5, r6, r7}
    pop {r1}
    bx r1
    .endm

    .org 0xF4100
colour_scaler_unit3:          @ 0x080F4100
    colour_scaler colour_scaler_unit3

@ ---------------------------------------------------------------- unit 4
    .org 0xF6038
colour_scaler_unit4:          @ 0x080F6038
    colour_scaler colour_scaler_unit4

@ The filter table the ROM word names: which code takes which case is the
@ table's; the Thumb bit of a word is ignored.
    .org 0x100000
    .align 2
filter_table:
    .word 0x080F33D8, 0x080F3155, 0x080F346C, 0x080F31A3
    .word 0x080F3356, 0x080F323F, 0x080F32BC

@ The image is 8 MiB.
    .org 0x7FFFFC
    .word 0
