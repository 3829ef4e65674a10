@ A synthetic 8 MiB cartridge image with the project's own assembly of the
@ overworld_actor routines whose instructions are given one by one, each at
@ its own address: the effect command switch (its dispatch through the
@ five-word table a ROM word names, the five case bodies, the shared tail of
@ bodies 3 and 4 and the common exit) and the tile buffer fill and upload it
@ calls (the pattern loop classed as a polling loop, the fill loop kept in
@ its fragment). Where the steps leave the form of a store open, the choice
@ here is the one that fills the stated addresses (the effective address
@ formed by an add, then a store through it).
@ Stand-ins (marked so) take the place of the routines the switch calls:
@ they record their arguments in EWRAM so the cases can see them. The ROM
@ words the routines read are test values: the transfer request registers
@ lie in EWRAM, so no transfer runs.
    .syntax unified
    .section .text
    .global _start

    .include "module_image_head.inc"

    .thumb
@ Caller of the ratio tint's three products: r0 = q, r1-r3 = the tint
@ components Rt, Gt, Bt. Builds the tint loop's frame (Rt at +24, Gt at +20,
@ Bt in r11, each shifted left by 16 at +12, +8, +4) and enters the loop
@ where the division's quotient q comes back.
    .org 0x900
tint_caller:
    push {r4, r5, r6, r7, lr}
    mov r4, r8
    mov r5, r9
    mov r6, r10
    mov r7, r11
    push {r4, r5, r6, r7}
    sub sp, #40
    str r1, [sp, #24]
    str r2, [sp, #20]
    mov r11, r3
    lsls r4, r1, #16
    str r4, [sp, #12]
    lsls r4, r2, #16
    str r4, [sp, #8]
    lsls r4, r3, #16
    str r4, [sp, #4]
    ldr r4, =tint_products + 1
    bx r4
    .ltorg

@ Back from the products: the caller's frame and registers.
    .org 0x940
tint_caller_exit:
    add sp, #40
    pop {r4, r5, r6, r7}
    mov r8, r4
    mov r9, r5
    mov r10, r6
    mov r11, r7
    pop {r4, r5, r6, r7}
    pop {r0}
    bx r0

@ The fixed-point multiply the ROM word 0x080910E0 names: r0 = bits 16-47
@ of the signed product of r0 and r1, r2 = its low word; returns to r12 + 1.
    .org 0xA00
    .arm
fixed_multiply:
    smull r2, r1, r0, r1
    mov r0, r2, lsr #16
    orr r0, r0, r1, lsl #16
    add r12, r12, #1
    bx r12

    .thumb
@ Stand-in: interrupt handler install, records r0-r2 at 0x020000E0.
    .org 0x307C
irq_install_standin:
    ldr r3, =0x020000E0
    stmia r3!, {r0, r1, r2}
    bx lr
    .ltorg

@ Stand-in: frame wait, adds r0 to the frame count at 0x020000F0.
    .org 0x30F8
frame_wait_standin:
    ldr r2, =0x020000F0
    ldr r3, [r2]
    adds r3, r3, r0
    str r3, [r2]
    bx lr
    .ltorg

@ Stand-ins: the two state-byte group resets, r0 to 0x020000D4 and 0x020000D0.
    .org 0x3B70
group_b_standin:
    ldr r3, =0x020000D4
    str r0, [r3]
    bx lr
    .ltorg
    .org 0x3BB4
group_a_standin:
    ldr r3, =0x020000D0
    str r0, [r3]
    bx lr
    .ltorg

@ Stand-in: callback registration, appends (r0, r1) to the list whose count
@ is the word at 0x02000100 (entry n at 0x02000100 + 8n).
    .org 0x41D8
callback_add_standin:
    ldr r2, =0x02000100
    ldr r3, [r2]
    adds r3, r3, #1
    str r3, [r2]
    lsls r3, r3, #3
    adds r2, r2, r3
    str r0, [r2]
    str r1, [r2, #4]
    bx lr
    .ltorg

@ Byte +2 of entry r0 of the mode table (8-byte entries), sign-extended.
    .org 0x8A8D0
mode_group:
    ldr r3, mode_table_word
    lsls r0, r0, #3
    adds r0, r0, r3
    ldrb r0, [r0, #2]
    lsls r0, r0, #24
    asrs r0, r0, #24
    bx lr                       @ 0x0808A8DC
    .align 2
mode_table_word:        .word mode_table    @ 0x0808A8E0

@ Object slot lookup: the word of slot r0 (0-191) of the table at +20 of
@ the field block, 0 for a higher id.
    .org 0x8BA1C
slot_lookup:
    push {lr}
    ldr r3, field_block_word
    ldr r2, [r3]
    cmp r0, #191
    bls slot_in_range           @ 0x0808BA24
    movs r0, #0
    b slot_done                 @ 0x0808BA28
slot_in_range:                  @ 0x0808BA2A
    lsls r3, r0, #2
    adds r3, #20
    ldr r0, [r3, r2]
slot_done:                      @ 0x0808BA30
    pop {r1}
    bx r1
field_block_word:       .word 0x02000014    @ 0x0808BA34

@ Placed-object table: index 0-9 of the first entry whose id byte equals r0,
@ or -1.
    .org 0x8EC14
placed_find:
    push {lr}
    ldr r3, placed_find_word
    ldr r3, [r3]
    movs r2, #142
    lsls r2, r2, #1
    adds r3, r3, r2             @ entry 0 at W + 284
    movs r4, #1
    negs r4, r4
    movs r2, #0
    ldrb r1, [r3, #4]
    cmp r1, r0
    bne placed_find_next        @ 0x0808EC2A
    movs r4, #0
    b placed_find_done          @ 0x0808EC2E
placed_find_next:               @ 0x0808EC30
    adds r2, #1
    adds r3, #8
    cmp r2, #9
    bgt placed_find_done        @ 0x0808EC36
    ldrb r1, [r3, #4]
    cmp r1, r0
    bne placed_find_next        @ 0x0808EC3C
    adds r4, r2, #0
placed_find_done:               @ 0x0808EC40
    adds r0, r4, #0
    pop {r1}
    bx r1                       @ 0x0808EC44
    .align 2
placed_find_word:       .word 0x02000018    @ 0x0808EC48

@ Placed-object table: the object word of the entry with id r0, or 0.
    .org 0x8ED4C
placed_object:
    push {lr}
    bl placed_find              @ 0x0808ED4E
    movs r1, #1                 @ 0x0808ED52
    negs r1, r1
    cmp r0, r1
    bne placed_object_found     @ 0x0808ED58
    movs r0, #0
    b placed_object_done        @ 0x0808ED5C
placed_object_found:            @ 0x0808ED5E
    ldr r3, placed_object_word
    ldr r3, [r3]
    lsls r0, r0, #3
    adds r0, r0, r3
    movs r2, #142
    lsls r2, r2, #1
    adds r0, r0, r2
    ldr r0, [r0]                @ 0x0808ED6C
placed_object_done:             @ 0x0808ED6E
    pop {r1}
    bx r1                       @ 0x0808ED70
    .align 2
placed_object_word:     .word 0x02000018    @ 0x0808ED74

@ Stand-in: effect block fetch, returns the block (not cleared here).
    .org 0x8FECC
effect_block_standin:
    ldr r0, =0x02000400
    bx lr
    .ltorg

@ Effect command switch. r0 = command word (case number in bits 8-15,
@ parameter byte in bits 0-7), r1 = parameter.
    .org 0x901C0
effect_command:
    push {r5, r6, r7, lr}
    mov r7, r8
    push {r7}
    movs r3, #255
    asrs r2, r0, #8
    movs r6, #255
    ands r2, r3                 @ k
    adds r7, r1, #0             @ q
    ands r6, r0                 @ p
    cmp r2, #4
    bls effect_dispatch         @ 0x080901D4
    b effect_exit               @ 0x080901D6
effect_dispatch:                @ 0x080901D8
    lsls r3, r2, #2
    ldr r2, effect_table_word
    ldr r3, [r2, r3]
    mov pc, r3                  @ 0x080901DE

    .org 0x901F4
effect_body_1:
    movs r0, #0
    bl group_a_standin          @ 0x080901F6
    adds r0, r7, #0
    bl group_b_standin          @ 0x080901FC
    b effect_exit               @ 0x08090200

effect_body_2:                  @ 0x08090202
    movs r0, #128
    lsls r0, r0, #8
    movs r1, #0
    bl palette_table_standin    @ 0x08090208
    adds r0, r7, #0
    bl palette_fade_standin     @ 0x0809020E
    b effect_exit               @ 0x08090212

effect_body_3:                  @ 0x08090214
    bl effect_block_standin
    adds r5, r0, #0             @ 0x08090218: W
    movs r3, #165
    lsls r3, r3, #3
    adds r3, r5, r3
    strh r6, [r3]               @ mode halfword +1320 = p
    ldr r2, body3_r8_word
    ldr r3, body3_field_a
    mov r8, r2
    movs r2, #32
    adds r3, r5, r3
    strh r2, [r3]
    ldr r3, body3_field_b
    movs r2, #63
    adds r3, r5, r3
    strh r2, [r3]
    ldr r3, body3_field_c
    movs r2, #1
    adds r3, r5, r3
    strh r2, [r3]
    movs r1, #200
    lsls r1, r1, #4             @ 3200
    ldr r0, body3_frame_routine
    bl callback_add_standin     @ 0x08090244
    movs r1, #144
    lsls r1, r1, #3             @ 1152
    ldr r0, body3_vblank_routine
    bl callback_add_standin     @ 0x0809024E
    movs r0, #1
    bl frame_wait_standin       @ 0x08090254
    b effect_tail               @ 0x08090258

    .align 2
body3_r8_word:          .word 0x000000A5    @ 0x0809025C
effect_table_word:      .word effect_table  @ 0x08090260
body3_field_a:          .word 0x52A
body3_field_b:          .word 0x52C
body3_field_c:          .word 0x52E
body3_frame_routine:    .word 0x08123457
body3_vblank_routine:   .word 0x08123469

effect_body_4:                  @ 0x08090278
    bl effect_block_standin
    adds r5, r0, #0             @ 0x0809027C
    movs r3, #165
    lsls r3, r3, #3
    adds r3, r5, r3
    strh r6, [r3]
    ldr r2, body4_r8_word
    ldr r3, body4_field
    mov r8, r2
    movs r2, #32
    adds r3, r5, r3
    strh r2, [r3]
    movs r0, #0
    bl tile_upload              @ 0x08090294
    movs r0, #1
    bl frame_wait_standin       @ 0x0809029A
    movs r1, #200
    lsls r1, r1, #4
    ldr r0, body4_frame_routine
    bl callback_add_standin     @ 0x080902A4, returns into the tail

effect_tail:                    @ 0x080902A8
    ldr r2, tail_field_a
    ldr r6, tail_byte_word
    adds r2, r5, r2
    strb r6, [r2]
    ldr r3, tail_field_b
    movs r2, #64
    adds r3, r5, r3
    strb r2, [r3]
    ldr r2, tail_field_c
    adds r2, r5, r2
    b effect_tail_end           @ 0x080902BC

    .align 2
body4_r8_word:          .word 0x0000005C    @ 0x080902C0
tail_byte_word:         .word 0x00001234
body4_field:            .word 0x530
body4_frame_routine:    .word 0x0812347B
tail_field_a:           .word 0x532
tail_field_b:           .word 0x533
tail_field_c:           .word 0x534

effect_tail_end:                @ 0x080902DC
    strb r7, [r2]
    ldr r3, tail_field_d
    adds r5, r5, r3
    mov r3, r8
    strb r3, [r5]
    b effect_exit               @ 0x080902E6

effect_body_5:                  @ 0x080902E8
    bl effect_block_standin
    adds r5, r0, #0             @ 0x080902EC
    cmp r6, #0
    bne effect_body_5_other     @ 0x080902F0
    movs r1, #200
    lsls r1, r1, #4
    ldr r0, body5_routine_0
    bl callback_add_standin     @ 0x080902F8
    ldr r2, body5_handler
    movs r0, #1
    movs r1, #0
    bl irq_install_standin      @ 0x08090302
    ldr r3, body5_field_a       @ 0x08090306
    adds r3, r5, r3
    strb r6, [r3]
    ldr r3, body5_field_b
    movs r2, #80
    adds r3, r5, r3
    strb r2, [r3]
    ldr r2, body5_field_c
    adds r3, r5, r2
    strb r7, [r3]
    adds r2, r2, #1
    adds r3, r5, r2
    strb r6, [r3]
    b effect_exit               @ 0x08090320
effect_body_5_other:            @ 0x08090322
    movs r1, #200
    lsls r1, r1, #4
    ldr r0, body5_routine_1
    bl callback_add_standin     @ 0x08090328
    ldr r2, body5_handler
    movs r1, #0
    movs r0, #1
    bl irq_install_standin      @ 0x08090332
    movs r1, #0                 @ 0x08090336
    ldr r3, body5_field_a
    adds r3, r5, r3
    strb r1, [r3]
    ldr r3, body5_field_b
    movs r2, #80
    adds r3, r5, r3
    strb r2, [r3]
    ldr r2, body5_field_c
    adds r3, r5, r2
    strb r7, [r3]
    adds r2, r2, #1
    adds r3, r5, r2
    strb r1, [r3]

effect_exit:                    @ 0x08090352
    pop {r3}
    mov r8, r3
    pop {r5, r6, r7}
    pop {r0}
    bx r0                       @ 0x0809035A

    .align 2
tail_field_d:           .word 0x535         @ 0x0809035C
body5_routine_0:        .word 0x08123481
body5_handler:          .word 0x081234A1
body5_field_a:          .word 0x536
body5_field_b:          .word 0x537
body5_field_c:          .word 0x538
body5_routine_1:        .word 0x08123495

@ Tile buffer fill and upload. r0 = colour index, or -1 for the first
@ request alone.
    .org 0x907B0
tile_upload:
    push {r5, lr}
    ldr r3, tile_block_word
    sub sp, #4
    ldr r5, [r3]                @ W
    ldr r3, tile_cell_word
    adds r4, r0, #0
    mov r0, sp
    str r3, [sp]
    ldr r1, tile_dest_word      @ 0x080907C0
    ldr r3, tile_regs_word
    ldr r2, tile_control_word
    stmia r3!, {r0, r1, r2}
    subs r3, #12
    movs r2, #1
    negs r2, r2
    cmp r4, r2
    beq tile_exit               @ 0x080907D0
    movs r1, #0
    movs r3, #7
tile_pattern:                   @ 0x080907D6
    lsls r1, r1, #4
    subs r3, #1
    orrs r1, r4
    cmp r3, #0
    bge tile_pattern            @ 0x080907DE
    movs r2, #161
    lsls r2, r2, #3
    adds r2, r5, r2
    movs r3, #7
tile_fill:                      @ 0x080907E8
    subs r3, #1
    stmia r2!, {r1}
    cmp r3, #0
    bge tile_fill               @ 0x080907EE
    movs r0, #161
    lsls r0, r0, #3
    adds r0, r5, r0
    movs r1, #192
    lsls r1, r1, #19            @ 0x06000000
    ldr r3, tile_regs_word
    ldr r2, tile_upload_control
    stmia r3!, {r0, r1, r2}
    subs r3, #12                @ 0x08090800
tile_exit:                      @ 0x08090802
    add sp, #4
    pop {r5}
    pop {r0}
    bx r0                       @ 0x08090808
    .align 2
tile_block_word:        .word 0x02000010    @ 0x0809080C
tile_cell_word:         .word 0xC0DEC0DE
tile_dest_word:         .word 0x02000300
tile_regs_word:         .word 0x02000020
tile_control_word:      .word 0x84000002
tile_upload_control:    .word 0x84000008

@ The ratio tint's three products, from the division's return: for each
@ tint component Ct (Rt, Gt, Bt) r0 = ((Ct * q) >> 4) << 16 and r1 =
@ (Ct << 16) >> 4, multiplied by the routine the ROM word names, called with
@ mov r12, pc; bx r3 (the word loaded before the first and the third call).
@ q is kept in r7, the first two products in r9 and r10.
    .org 0x9104E
tint_products:
    adds r7, r0, #0             @ q
    ldr r0, [sp, #24]
    muls r0, r7
    lsrs r0, r0, #4
    lsls r0, r0, #16
    ldr r1, [sp, #12]
    asrs r1, r1, #4
    ldr r3, multiply_word
    nop
    mov r12, pc                 @ 0x08091060
    bx r3
    mov r9, r0                  @ 0x08091064
    ldr r0, [sp, #20]
    muls r0, r7
    lsrs r0, r0, #4
    lsls r0, r0, #16
    ldr r1, [sp, #8]
    asrs r1, r1, #4
    nop
    mov r12, pc                 @ 0x08091074
    bx r3
    mov r10, r0                 @ 0x08091078
    mov r0, r11
    muls r0, r7
    lsrs r0, r0, #4
    lsls r0, r0, #16
    ldr r1, [sp, #4]
    asrs r1, r1, #4
    ldr r3, multiply_word
    mov r12, pc                 @ 0x08091088
    bx r3
@ Stand-in for the clamps and stores that follow: the three products to
@ 0x02000200, then back to the test caller.
tint_products_done:             @ 0x0809108C
    ldr r3, =0x02000200
    mov r1, r9
    str r1, [r3]
    mov r1, r10
    str r1, [r3, #4]
    str r0, [r3, #8]
    ldr r3, =tint_caller_exit + 1
    bx r3
    .ltorg
    .org 0x910E0
multiply_word:          .word fixed_multiply    @ 0x080910E0

@ Stand-ins: the palette table build and the fade start, r0 and r1 to
@ 0x020000C0, 0x020000C4 and r0 to 0x020000C8.
    .org 0x91200
palette_table_standin:
    ldr r3, =0x020000C0
    str r0, [r3]
    str r1, [r3, #4]
    bx lr
    .ltorg
    .org 0x91254
palette_fade_standin:
    ldr r3, =0x020000C8
    str r0, [r3]
    bx lr
    .ltorg

@ The mode table: entry n's byte +2 is n * 0x11, so bit 7 is set from entry 8 on.
    .org 0xE8000
mode_table:
    .byte 0xA0, 0xB0, 0x00, 0xC0, 1, 2, 3, 4
    .byte 0xA1, 0xB0, 0x11, 0xC0, 1, 2, 3, 4
    .byte 0xA2, 0xB0, 0x22, 0xC0, 1, 2, 3, 4
    .byte 0xA3, 0xB0, 0x33, 0xC0, 1, 2, 3, 4
    .byte 0xA4, 0xB0, 0x44, 0xC0, 1, 2, 3, 4
    .byte 0xA5, 0xB0, 0x55, 0xC0, 1, 2, 3, 4
    .byte 0xA6, 0xB0, 0x66, 0xC0, 1, 2, 3, 4
    .byte 0xA7, 0xB0, 0x77, 0xC0, 1, 2, 3, 4
    .byte 0xA8, 0xB0, 0x88, 0xC0, 1, 2, 3, 4
    .byte 0xA9, 0xB0, 0x99, 0xC0, 1, 2, 3, 4
    .byte 0xAA, 0xB0, 0xAA, 0xC0, 1, 2, 3, 4
    .byte 0xAB, 0xB0, 0xBB, 0xC0, 1, 2, 3, 4
    .byte 0xAC, 0xB0, 0xCC, 0xC0, 1, 2, 3, 4
    .byte 0xAD, 0xB0, 0xDD, 0xC0, 1, 2, 3, 4
    .byte 0xAE, 0xB0, 0xEE, 0xC0, 1, 2, 3, 4
    .byte 0xAF, 0xB0, 0xFF, 0xC0, 1, 2, 3, 4

@ The switch's table: which case number selects which body is the ROM's
@ choice; here case 0 is body 3, 1 body 1, 2 body 5, 3 body 2, 4 body 4.
    .org 0xF0000
effect_table:
    .word effect_body_3 + 1, effect_body_1 + 1, effect_body_5 + 1, effect_body_2 + 1, effect_body_4 + 1

    .org 0x7FFFFC
    .word 0
