@ A synthetic 8 MiB cartridge image with the project's own assembly of the
@ summon_vfx stretches whose steps are given instruction by instruction,
@ each at its own address: the byte-halving copy (its column loop kept in
@ its fragment), the four entries of the effect routine 0x080DFA48, the
@ quarter-turn picture copy, the two motion steps, the projection and
@ placement wrappers, the palette fade step (its colour loop runs
@ across nine fragments), the fade-step switch of the variant effect routine
@ (a mov pc through a table whose address a literal holds, the cases that
@ only the table reaches, their calls of the fade step and the branches to
@ the join), the wrap loop whose back edge is marked idle, and the dot-field
@ riser's move that hands over to spell_script by a branch. Where the steps
@ leave a register or the order within a step open, the choice here is the
@ project's; nops keep a stated pc where the steps need fewer instructions.
@ The call through r12 of the line block is here only as its site: the
@ instructions before it are the project's, they load the two literals the
@ call takes.
@ Stand-ins (marked so) take the place of code that is not written here:
@ the continuations the stretches end in and the library routines they call.
@ module_summon_vfx_manifest/ beside this file names the rows and facts.
    .syntax unified
    .section .text
    .global _start

    .equ kLookupNote, 0x02000800  @ where the table lookup notes its r0
    .equ kTarget, 0x02000400      @ the target palette the lookup answers
    .equ kEffectNote, 0x02000810  @ where the effect routine's stand-in notes r1 and r0

    .include "module_image_head.inc"

@ Caller: hands r0 and r1 to r7 and r5, where the wrap loop and the riser
@ move keep their state, and jumps to the code at r4 with lr kept.
    .org 0x900
    .thumb
low_register_caller:
    adds r7, r0, #0
    adds r5, r1, #0
    bx r4

@ Stand-in for the copy routines the fade step's literals name: r2 bytes
@ from r1 to r0, a halfword at a time.
    .org 0x1000
copy_halfwords:
    ldrh r3, [r1]
    strh r3, [r0]
    adds r0, #2
    adds r1, #2
    subs r2, #2
    bne copy_halfwords
    bx lr

@ Stand-in for the scaling routine the line block calls with its return
@ address in r12 (ARM): r0 times r1, back to the Thumb code after the BX.
    .org 0x1100
    .arm
scaling_routine:
    mul r2, r0, r1
    mov r0, r2
    add r12, r12, #1
    bx r12

@ Stand-in for boot's word-table lookup: notes the index and answers with
@ the target palette.
    .org 0x2F40
    .thumb
table_lookup:
    ldr r1, table_lookup_note
    str r0, [r1]
    ldr r0, table_lookup_answer
    bx lr
    .align 2
table_lookup_note:
    .word kLookupNote
table_lookup_answer:
    .word kTarget

@ Stand-in for boot's projection: writes x = 2 * point x, y = point y and
@ the depth into the record at r1 and answers with the scale; a point whose
@ depth is 0 lies outside the limits: only x is written and the answer is 0.
    .org 0x5268
projection_stand_in:
    push {r4}
    ldr r2, [r0, #0]
    lsls r2, r2, #1
    str r2, [r1, #0]
    ldr r3, [r0, #8]
    cmp r3, #0
    beq projection_outside
    ldr r2, [r0, #4]
    str r2, [r1, #4]
    str r3, [r1, #8]
    movs r0, #0x40
    pop {r4}
    bx lr
projection_outside:
    movs r0, #0
    pop {r4}
    bx lr

@ boot's call-via-register veneer through r3.
    .org 0x72F0
veneer_r3:
    bx r3

@ Stand-ins for battle_cam's entry thunks #21 and #22: the object's x and y
@ from its number (#22: 10 * n, 20 * n; #21: n, -n).
    .org 0xB50A8
battle_cam_thunk_21:
    str r0, [r1, #0]
    rsbs r2, r0, #0
    str r2, [r1, #4]
    bx lr
battle_cam_thunk_22:              @ 0x080B50B0
    movs r2, #10
    muls r2, r0
    str r2, [r1, #0]
    lsls r2, r2, #1
    str r2, [r1, #4]
    bx lr

@ The byte-halving copy: 288 rows; of every two neighbouring source bytes
@ the second survives, at half the row offset.
    .org 0xDF9D0
halving_copy:
    push {r5, r6, r7, lr}
    mov r7, r8
    push {r7}
    mov lr, r0
    adds r6, r1, #0
    mov r12, r2
    movs r7, #0
    movs r0, #144
    lsls r0, r0, #1
    mov r8, r0
    movs r5, #0
halving_row:                      @ 0x080DF9E6
    lsrs r0, r5, #31
    adds r0, r5, r0
    asrs r0, r0, #1
    movs r1, #0
    mov r4, lr
    adds r4, r4, r5
halving_column:                   @ 0x080DF9F2
    ldrb r2, [r4]
    lsrs r3, r1, #31
    adds r3, r1, r3
    asrs r3, r3, #1
    adds r3, r3, r0
    adds r1, #1
    adds r4, #1
    strb r2, [r6, r3]
    cmp r1, #40
    bne halving_column
    adds r7, #1
    add r5, r12
    cmp r7, r8
    bne halving_row
    pop {r3}
    mov r8, r3
    pop {r5, r6, r7}
    pop {r0}
    bx r0

@ The four entries of the effect routine 0x080DFA48: the selector in r1,
@ the call, and the return through the popped lr.
    .macro effect_entry selector
    push {lr}
    movs r1, #\selector
    bl effect_stand_in
    pop {r0}
    bx r0
    .endm
effect_entry_0:                   @ 0x080DFA18
    effect_entry 0
    effect_entry 1
    effect_entry 2
    effect_entry 3
@ Stand-in for the effect routine: notes its r0 and r1.
effect_stand_in:                  @ 0x080DFA48
    ldr r2, effect_note
    str r1, [r2]
    str r0, [r2, #4]
    bx lr
    .align 2
effect_note:
    .word kEffectNote

@ The quarter-turn copy: source row i becomes destination column h - 1 - i,
@ read from top to bottom.
    .org 0xDFDDC
quarter_turn:
    push {r5, r6, r7, lr}
    mov r7, r8
    push {r7}
    mov r8, r0
    adds r5, r2, #0
    adds r0, r3, #0
    mov lr, r1
    movs r1, #0
    mov r12, r1
    cmp r0, #0
    beq quarter_turn_done
    movs r7, #0
    adds r6, r0, #0
quarter_turn_row:                 @ 0x080DFDF6
    movs r1, #0
    cmp r5, #0
    beq quarter_turn_row_end
    mov r2, lr
    adds r2, r2, r6
    subs r2, #1
    mov r4, r8
    adds r4, r4, r7
quarter_turn_column:              @ 0x080DFE06
    ldrb r3, [r4]
    adds r1, #1
    strb r3, [r2]
    adds r4, #1
    adds r2, r2, r0
    cmp r1, r5
    bne quarter_turn_column
quarter_turn_row_end:             @ 0x080DFE14
    movs r1, #1
    add r12, r1
    adds r7, r7, r5
    subs r6, #1
    cmp r12, r0
    bne quarter_turn_row
quarter_turn_done:                @ 0x080DFE20
    pop {r3}
    mov r8, r3
    pop {r5, r6, r7}
    pop {r0}
    bx r0

@ The line block's call through r12: the scaling routine's address and the
@ step's factor from the literals, then mov r12, pc and bx r7.
    .org 0xE19E6
line_step:
    ldr r7, line_scaling_routine
    ldr r1, line_step_factor
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    mov r12, pc
    bx r7
@ Stand-in for the line block's continuation.
line_step_return:
    bx lr

    .org 0xE1ABC
line_scaling_routine:
    .word scaling_routine
line_step_factor:
    .word 3

@ The three-axis motion step: positions moved by the old velocities, the y
@ increment added, then each velocity times k over 64, rounded toward zero.
    .org 0xE38B8
motion_three:
    push {r5, r6, lr}
    adds r4, r0, #0
    adds r5, r1, #0
    ldr r0, [r4, #0]
    ldr r1, [r4, #12]
    adds r0, r0, r1
    str r0, [r4, #0]
    ldr r6, [r4, #16]
    ldr r0, [r4, #4]
    adds r0, r0, r6
    str r0, [r4, #4]
    ldr r3, [r4, #20]
    ldr r0, [r4, #8]
    adds r0, r0, r3
    str r0, [r4, #8]
    adds r6, r6, r2
    str r6, [r4, #16]
    muls r1, r5
    nop
    cmp r1, #0
    bge motion_three_vx
    adds r1, #63
motion_three_vx:                  @ 0x080E38E4
    asrs r1, r1, #6
    str r1, [r4, #12]
    muls r6, r5
    cmp r6, #0
    bge motion_three_vy
    adds r6, #63
motion_three_vy:                  @ 0x080E38F0
    asrs r6, r6, #6
    str r6, [r4, #16]
    muls r3, r5
    nop
    cmp r3, #0
    bge motion_three_vz
    adds r3, #63
motion_three_vz:                  @ 0x080E38FE
    asrs r3, r3, #6
    str r3, [r4, #20]
    pop {r5, r6}
    pop {r0}
    bx r0

@ The two-axis motion step: the same for x and y only.
motion_two:                       @ 0x080E3908
    push {r5, lr}
    adds r4, r0, #0
    adds r5, r1, #0
    ldr r0, [r4, #0]
    ldr r1, [r4, #12]
    adds r0, r0, r1
    str r0, [r4, #0]
    ldr r3, [r4, #16]
    ldr r0, [r4, #4]
    adds r0, r0, r3
    str r0, [r4, #4]
    adds r3, r3, r2
    str r3, [r4, #16]
    muls r1, r5
    nop
    cmp r1, #0
    bge motion_two_vx
    adds r1, #63
motion_two_vx:                    @ 0x080E392C
    asrs r1, r1, #6
    str r1, [r4, #12]
    muls r3, r5
    cmp r3, #0
    bge motion_two_vy
    adds r3, #63
motion_two_vy:                    @ 0x080E3938
    asrs r3, r3, #6
    str r3, [r4, #16]
    pop {r5}
    pop {r0}
    bx r0

@ The projection wrapper and the three placement wrappers: the service
@ fills the record at r1, then its y goes 16 lower.
    .org 0xE3944
    .macro lowering_wrapper service, result
    push {r5, lr}
    adds r5, r1, #0
    bl \service
    ldr r1, [r5, #4]
    subs r1, #16
    str r1, [r5, #4]
    pop {r5}
    pop {\result}
    bx \result
    .endm
projection_wrapper:               @ 0x080E3944
    lowering_wrapper projection_stand_in, r1
placement_wrapper:                @ 0x080E3958
    lowering_wrapper object_placement_stand_in, r0
    lowering_wrapper battle_cam_thunk_22, r0
    lowering_wrapper battle_cam_thunk_21, r0
@ Stand-in for the object placement routine: y := y - 5, r0 := 0.
object_placement_stand_in:        @ 0x080E3994
    ldr r0, [r1, #4]
    subs r0, #5
    str r0, [r1, #4]
    movs r0, #0
    bx lr

@ The palette fade step: the first 64 colours of palette RAM one step
@ toward the target palette; colour 0 toward black.
    .org 0xE46F0
fade_step:
    push {r5, r6, r7, lr}
    mov r7, r10
    mov r6, r8
    push {r6, r7}
    movs r1, #0xA0
    lsls r1, r1, #19
    sub sp, #128
    mov r8, r1
    bl table_lookup
fade_copy_target:                 @ 0x080E4704
    adds r1, r0, #0
    mov r0, sp
    movs r2, #0x80
    ldr r3, fade_read_copy
    bl veneer_r3
fade_black_zero:                  @ 0x080E4710
    movs r0, #0
    mov r1, sp
    strh r0, [r1]
    mov r12, r0
    ldr r7, fade_mask
    movs r1, #31
    mov r10, r1
    mov lr, sp
    movs r6, #0
    b fade_colour
    .align 2
fade_mask:                        @ 0x080E4724
    .word 31
fade_read_copy:                   @ 0x080E4728
    .word copy_halfwords + 1
fade_colour:                      @ 0x080E472C
    mov r1, r8
    ldrh r0, [r1]
    mov r2, lr
    ldrh r3, [r2, r6]
    lsrs r1, r0, #5
    ands r1, r7
    lsrs r2, r0, #10
    ands r2, r7
    mov r4, r10
    ands r0, r4
    lsrs r4, r3, #5
    ands r4, r7
    lsrs r5, r3, #10
    ands r5, r7
    lsls r3, r3, #27
    lsrs r3, r3, #27
    cmp r0, r3
    bge fade_red_down
    adds r0, #1
    b fade_green
    nop
    nop
fade_red_down:                    @ 0x080E4758
    cmp r0, r3
    ble fade_green
    subs r0, #1
fade_green:                       @ 0x080E475E
    cmp r1, r4
    bge fade_green_down
    adds r1, #1
    b fade_blue
fade_green_down:                  @ 0x080E4766
    cmp r1, r4
    ble fade_blue
    subs r1, #1
fade_blue:                        @ 0x080E476C
    cmp r2, r5
    bge fade_blue_down
    adds r2, #1
    b fade_pack
fade_blue_down:                   @ 0x080E4774
    cmp r2, r5
    ble fade_pack
    subs r2, #1
fade_pack:                        @ 0x080E477A
    lsls r1, r1, #5
    orrs r0, r1
    lsls r2, r2, #10
    orrs r0, r2
    mov r1, lr
    strh r0, [r1, r6]
    movs r0, #1
    add r12, r0
    adds r6, #2
    adds r0, #1
    add r8, r0
    mov r0, r12
    cmp r0, #64
    bne fade_colour
    ldr r3, fade_write_copy
    movs r0, #0xA0
    lsls r0, r0, #19
    mov r1, sp
    movs r2, #0x80
    bl veneer_r3
fade_return:                      @ 0x080E47A4
    add sp, #128
    pop {r3, r5}
    mov r8, r3
    mov r10, r5
    pop {r5, r6, r7}
    pop {r0}
    bx r0
    .hword 0
fade_write_copy:                  @ 0x080E47B4
    .word copy_halfwords + 1

@ The fade-step switch: the variant from the frame, the word of the table
@ whose address the literal holds, and mov pc.
    .org 0xE53EA
fade_switch:
    ldr r0, [sp, #96]
    ldr r2, fade_table_address
    lsls r3, r0, #2
    ldr r3, [r2, r3]
    mov pc, r3
fade_table:                       @ 0x080E53F4: variants 0-33
    .word fade_join + 1
    .word fade_case_1 + 1, fade_case_2 + 1, fade_case_3 + 1, fade_case_4 + 1, fade_case_5 + 1
    .word fade_case_6 + 1, fade_case_7 + 1, fade_case_8 + 1, fade_case_9 + 1, fade_case_10 + 1
    .word fade_case_11 + 1, fade_case_12 + 1, fade_case_13 + 1
    .rept 20
    .word fade_join + 1
    .endr

    .macro fade_case literal, join=1
    ldr r0, \literal
    bl fade_step
    .if \join
    b fade_join
    .endif
    .endm

fade_case_1:                      @ 0x080E547C
    fade_case fade_index_1
fade_case_2:
    fade_case fade_index_2
fade_case_3:
    fade_case fade_index_3
fade_case_4:
    fade_case fade_index_4
fade_case_5:
    fade_case fade_index_5
fade_case_6:
    fade_case fade_index_6
fade_case_7:
    fade_case fade_index_7
fade_case_8:
    fade_case fade_index_8
fade_case_9:
    fade_case fade_index_9
fade_case_10:
    fade_case fade_index_10
    .word 0, 0, 0                 @ 0x080E54CC: the words of the code before the switch
fade_table_address:               @ 0x080E54D8
    .word fade_table
fade_index_1:
    .word 21
fade_index_2:
    .word 22
fade_index_3:
    .word 23
fade_index_4:
    .word 24
fade_index_5:
    .word 25
fade_index_6:
    .word 26
fade_index_7:
    .word 27
fade_index_8:
    .word 28
fade_index_9:
    .word 29
fade_index_10:
    .word 30
fade_case_11:                     @ 0x080E5504
    fade_case fade_index_11
fade_case_12:
    fade_case fade_index_12
fade_case_13:
    fade_case fade_index_13, 0
@ Stand-in for the join: the per-frame work is not written here; it takes
@ the return address the case put at the frame's foot and returns.
fade_join:                        @ 0x080E551A
    pop {r0}
    bx r0

@ The pool behind the swarm's per-frame code: the arguments of cases 11-13.
    .org 0xE5790
fade_index_11:
    .word 180
fade_index_12:
    .word 160
fade_index_13:
    .word 125

@ The wrap: while the position is above 104, take 104 off; the loop's
@ back edge is marked idle.
    .org 0xE5930
wrap_test:
    cmp r7, #0x68
    ble wrap_done
wrap_loop:                        @ 0x080E5934
    subs r7, #0x68
    cmp r7, #0x68
    bgt wrap_loop
@ Stand-in for the slot build that follows: hands the position back.
wrap_done:                        @ 0x080E593A
    adds r0, r7, #0
    bx lr

@ The riser's move: y less (i & 7) + 8, stored at once; below -10 it
@ wraps to 128. Then on into spell_script, by the branch or by falling
@ through after the wrap store.
    .org 0xE7FF6
riser_move:
    ldr r0, [r7, #4]
    subs r0, r0, r5
    subs r0, #8
    str r0, [r7, #4]
    movs r1, #10
    rsbs r1, r1, #0
    cmp r0, r1
    bge riser_step
    movs r0, #128
    str r0, [r7, #4]
@ Stand-in for spell_script's step of the riser pass.
riser_step:                       @ 0x080E800A
    bx lr

@ The image is 8 MiB.
    .org 0x7FFFFC
    .word 0
