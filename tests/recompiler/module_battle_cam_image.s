@ A synthetic 8 MiB cartridge image with the project's own assembly of the
@ battle_cam routines whose steps are given instruction by instruction, each
@ at its own address: the ARM delta image decoder with its dispatch
@ subroutine, its two tables and its seven code handlers, the fixed call
@ through boot's r3 veneer, the empty routine beside the link receive and
@ the leaf that reads one pair of signed bytes from a ROM table, and the
@ entity projection with its product called through r12.
@ Stand-ins (marked below) take the place of boot's veneer, of the
@ routine the fixed call reaches, of the routines the entity projection
@ calls and of the product routine its ROM word names.
@ module_battle_cam_manifest/ beside this file names the rows and facts.
    .syntax unified
    .section .text
    .global _start

    .include "module_image_head.inc"

@ Stand-in for boot's projection of a point: the three words at r0 go to
@ the three words at r1; r0 = the third word (0 outside the limits).
    .org 0x5268
    .thumb
project_point:
    ldr r2, [r0]
    str r2, [r1]
    ldr r2, [r0, #4]
    str r2, [r1, #4]
    ldr r2, [r0, #8]
    str r2, [r1, #8]
    adds r0, r2, #0
    bx lr

@ Stand-in for boot's call-through-register veneer for r3.
    .org 0x72F0
    .thumb
veneer_r3:
    bx r3

@ The delta image decoder: r0 = halfword stream, r1 = destination. Expands
@ 256 x 120 pixels into 480 tiles of 8-bit pixels, four pixels and the bias
@ word to each output word.
    .org 0xB5138
    .arm
delta_decoder:
    push {r5-r11, lr}             @ 0x080B5138
    add r4, pc, #0xF4             @ the handler table where it runs
    ldr r12, [pc, #0xC0]          @ ... and where it was linked
    sub r6, r4, r12               @ the difference
    sub r7, r4, #0x20             @ the working table where it runs
    mov r5, #8
decoder_relocate:                 @ 0x080B5150
    ldr r12, [r4], #4
    add r12, r12, r6
    str r12, [r7], #4
    subs r5, r5, #1
    bne decoder_relocate
    mov r11, #7                   @ field mask
    ldrh r3, [r0], #2             @ first halfword of the stream
    mov r2, #0
    mov r5, #0                    @ v = 0
    mov r9, #15                   @ bands
    ldr r10, [pc, #0x84]          @ the bias word
decoder_band:                     @ 0x080B517C
    mov r8, #8                    @ lines of a band
decoder_line:                     @ 0x080B5180
    mov r7, #32                   @ tiles of a line
decoder_tile:                     @ 0x080B5184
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
    bl decoder_dispatch
    mov r6, r5, lsr #25
    bl decoder_dispatch
    orr r6, r6, r5, lsr #17
    bl decoder_dispatch
    orr r6, r6, r5, lsr #9
    bl decoder_dispatch
    orr r6, r6, r5, lsr #1
    add r6, r6, r10
    str r6, [r1], #60             @ the same row of the next tile
    subs r7, r7, #1
    bne decoder_tile
    sub r1, r1, #2048
    add r1, r1, #8                @ next row of the band's first tile
    subs r8, r8, #1
    bne decoder_line
    sub r1, r1, #64
    add r1, r1, #2048             @ first row of the next band
    subs r9, r9, #1
    bne decoder_band
    pop {r5-r11, lr}
    bx lr                         @ 0x080B5200
    .word 0x01020304              @ 0x080B5204: the bias word (a test value)
    .word 0x080B5238              @ 0x080B5208: the handler table as linked

@ Decode one code: the low three bits of the buffer pick the handler.
decoder_dispatch:                 @ 0x080B520C
    and r12, r3, #7
    ldr pc, [pc, r12, lsl #2]
    .word 0                       @ never run
working_table:                    @ 0x080B5218: as the ROM holds it
    .word code_repeat, code_up4, code_up6, code_step8
    .word code_repeat, code_down4, code_down6, code_literal
handler_table:                    @ 0x080B5238
    .word code_repeat, code_up4, code_up6, code_step8
    .word code_repeat, code_down4, code_down6, code_literal

code_repeat:                      @ 0x080B5258: 2 bits, v stays
    mov r3, r3, lsr #2
    subs r2, r2, #2
    movpl pc, lr
    ldrh r12, [r0], #2            @ 0x080B5264: refill
    add r2, r2, #16
    orr r3, r3, r12, lsl r2
    mov pc, lr
code_up4:                         @ 0x080B5274: v + 1 + bit 3
    and r12, r3, #8
    add r12, r12, #8
    add r5, r5, r12, lsl #22
    mov r3, r3, lsr #4
    subs r2, r2, #4
    movpl pc, lr
    ldrh r12, [r0], #2            @ 0x080B528C
    add r2, r2, #16
    orr r3, r3, r12, lsl r2
    mov pc, lr
code_down4:                       @ 0x080B529C: v - 1 - bit 3
    and r12, r3, #8
    add r12, r12, #8
    sub r5, r5, r12, lsl #22
    mov r3, r3, lsr #4
    subs r2, r2, #4
    movpl pc, lr
    ldrh r12, [r0], #2            @ 0x080B52B4
    add r2, r2, #16
    orr r3, r3, r12, lsl r2
    mov pc, lr
code_up6:                         @ 0x080B52C4: v + 3 + bits 3-5
    and r12, r11, r3, lsr #3
    add r12, r12, #3
    add r5, r5, r12, lsl #25
    mov r3, r3, lsr #6
    subs r2, r2, #6
    movpl pc, lr
    ldrh r12, [r0], #2            @ 0x080B52DC
    add r2, r2, #16
    orr r3, r3, r12, lsl r2
    mov pc, lr
code_down6:                       @ 0x080B52EC: v - 3 - bits 3-5
    and r12, r11, r3, lsr #3
    add r12, r12, #3
    sub r5, r5, r12, lsl #25
    mov r3, r3, lsr #6
    subs r2, r2, #6
    movpl pc, lr
    ldrh r12, [r0], #2            @ 0x080B5304
    add r2, r2, #16
    orr r3, r3, r12, lsl r2
    mov pc, lr
code_step8:                       @ 0x080B5314: v +/- (11 + bits 4-7), sign bit 3
    mov r12, #15
    ands r12, r12, r3, lsr #4     @ carry = bit 3
    add r12, r12, #11
    rsbcs r12, r12, #0
    add r5, r5, r12, lsl #25
    mov r3, r3, lsr #8
    subs r2, r2, #8
    movpl pc, lr
    ldrh r12, [r0], #2            @ 0x080B5334
    add r2, r2, #16
    orr r3, r3, r12, lsl r2
    mov pc, lr
code_literal:                     @ 0x080B5344: v = bits 3-9
    mov r5, r3, ror #10
    and r5, r5, #0xFE000000
    mov r3, r3, lsr #10
    subs r2, r2, #10
    movpl pc, lr
    ldrh r12, [r0], #2            @ 0x080B5358
    add r2, r2, #16
    orr r3, r3, r12, lsl r2
    mov pc, lr

@ The empty routine beside the link receive.
    .org 0xB5E10
    .thumb
empty_routine:
    bx lr

@ The fixed call: the routine the ROM word names, with r0 = the other ROM
@ word and r1 = 16, through boot's r3 veneer.
    .org 0xB63B0
    .thumb
fixed_call:
    push {lr}                     @ 0x080B63B0
    ldr r3, fixed_call_routine
    movs r1, #16
    ldr r0, fixed_call_argument
    bl veneer_r3
    pop {r1}                      @ 0x080B63BC
    bx r1
fixed_call_routine:               @ 0x080B63C0
    .word fixed_call_target + 1
fixed_call_argument:              @ 0x080B63C4
    .word 0x00001230

@ The signed byte pair leaf: r0 = index, r1 and r2 = the two output words.
@ Stores the bytes at table + 2 * index and table + 2 * index + 1, each
@ sign-extended, at [r1] and [r2]; r0 = 2 * index + 1, r3 = the second byte,
@ r4 = the table on return.
    .org 0xB7410
    .thumb
byte_pair_leaf:
    ldr r4, byte_pair_table_word  @ 0x080B7410
    lsls r0, r0, #1
    ldrsb r3, [r4, r0]
    str r3, [r1]
    adds r0, r0, #1
    ldrsb r3, [r4, r0]
    str r3, [r2]
    bx lr
byte_pair_table_word:             @ 0x080B7420
    .word byte_pair_table

@ Stand-in for the combatant record lookup: r0 = 0x02000300 + 16 * id.
    .org 0xB7DD0
    .thumb
record_lookup:
    lsls r0, r0, #4
    ldr r1, =0x02000300
    adds r0, r0, r1
    bx lr
    .ltorg

@ Stand-in for the camera set-up: counts its calls in the word 0x02000400
@ and leaves r4 changed.
    .org 0xB7ED8
    .thumb
camera_setup:
    ldr r2, =0x02000400
    ldr r4, [r2]
    adds r4, r4, #1
    str r4, [r2]
    bx lr
    .ltorg

@ The entity projection: r0 = combatant id, r1 = the three-word output O.
@ R = lookup(id), E = word R+0, T = accessor(E, 0), the camera set-up, the
@ copy of E's position projected into O, the product of the scale and T's
@ scale word +0x18 called with its return address in r12 and dropped;
@ r0 = 0.
    .org 0xB7F20
    .thumb
entity_projection:
    push {r5, r6, lr}             @ 0x080B7F20
    mov r5, r8
    push {r5}
    sub sp, #12
    mov r8, r1                    @ O
    bl record_lookup
    ldr r0, [r0]                  @ 0x080B7F2E: E
    adds r6, r0, #0
    movs r1, #0
    bl display_accessor
    adds r5, r0, #0               @ 0x080B7F38: T
    bl camera_setup
    ldr r0, [r6, #8]              @ 0x080B7F3E: copy E's position
    str r0, [sp]
    ldr r0, [r6, #12]
    str r0, [sp, #4]
    ldr r0, [r6, #16]
    str r0, [sp, #8]
    mov r0, sp
    mov r1, r8
    bl project_point
    ldr r1, [r5, #0x18]           @ 0x080B7F52: T's scale
    ldr r3, product_word
    nop
    mov r12, pc                   @ 0x080B7F58
    bx r3
    add sp, #12                   @ 0x080B7F5C
    movs r0, #0
    pop {r3}
    mov r8, r3
    pop {r5, r6}
    pop {r1}
    bx r1
    .balign 4
product_word:                     @ 0x080B7F6C
    .word product_routine

@ Stand-in for the display object accessor: r0 = the word E+0x40 (the
@ test's first display object of E).
    .org 0xB7F70
    .thumb
display_accessor:
    ldr r0, [r0, #0x40]
    bx lr

@ Stand-in for the routine the fixed call reaches: r0 + r1.
    .org 0x100000
    .thumb
fixed_call_target:
    adds r0, r0, r1
    bx lr

@ Test values for the signed byte pair table the leaf's ROM word names.
    .balign 4
byte_pair_table:
    .byte 5, -5, -128, 127, -1, 0

@ Stand-in for the entity projection's product routine: r0 = bits 16-47 of
@ r0 * r1 (signed), kept in the word 0x02000404 as well; back to r12 + 1 in
@ Thumb state. module_battle_cam_manifest/ names it a row of its own.
    .org 0x100020
    .arm
product_routine:
    smull r1, r2, r0, r1
    mov r0, r1, lsr #16
    orr r0, r0, r2, lsl #16
    ldr r2, =0x02000404
    str r0, [r2]
    add r12, r12, #1
    bx r12
    .ltorg

    .org 0x7FFFFC
    .word 0
