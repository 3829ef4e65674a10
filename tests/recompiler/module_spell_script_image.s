@ A synthetic 8 MiB cartridge image with the project's own assembly of the
@ spell_script stretches whose steps are given instruction by instruction,
@ each at its own address: the summon effect's tail that runs on across the
@ module border (the end of its first particle loop, the frame count); the
@ end of the first effect's set-up (two loops kept inside their fragments);
@ the frame count and return of the effect at 0x080E99C0; routine A's end of
@ a second-loop pass (a BL used as a long branch), its release work and
@ return; routine B's middle (three loops kept inside their fragments and a
@ loop around a call) and return; the two leaf routines; the two wrappers
@ that pick a graphics variant; and the slot-routine builder's counted
@ sizing loop with its idle marker. Where the steps leave a register or the
@ order within a step open, the choice here is the project's; a nop keeps a
@ stated pc where the steps need one instruction fewer.
@ Stand-ins (marked so) take the place of code that is not written here:
@ the callers' continuations and the library routines they call.
@ module_spell_script_manifest/ beside this file names the rows and facts.
    .syntax unified
    .section .text
    .global _start

@ The effect routines' return: the frame released, r8-r11 and r5-r7
@ restored, and a BX of the popped return address.
    .macro routine_return frame
    add sp, #\frame
    pop {r3, r5, r6, r7}
    mov r8, r3
    mov r9, r5
    mov r10, r6
    mov r11, r7
    pop {r5, r6, r7}
    pop {r0}
    bx r0
    .endm

    .include "module_image_head.inc"

@ Caller: hands r0, r1 and r2 to r8, r10 and r11, the registers the summon
@ effect keeps its loop state in, and jumps to the code at r4 with lr kept.
    .org 0x900
    .thumb
high_register_caller:
    mov r8, r0
    mov r10, r1
    mov r11, r2
    bx r4

@ Caller: hands r0-r3 to r5-r8, where the first effect's set-up keeps its
@ piece loop's state, and jumps to the code at r4 with lr kept, and kept in
@ r9 too for the stand-ins the stretch ends in (it calls the random step).
    .org 0x910
low_register_caller:
    adds r5, r0, #0
    adds r6, r1, #0
    adds r7, r2, #0
    mov r8, r3
    mov r9, lr
    bx r4

@ Stand-ins for the slot release and the callback remove: each notes its r0.
    .org 0x2DD8
    .thumb
slot_release:
    ldr r1, slot_release_note
    str r0, [r1]
    bx lr
    .align 2
slot_release_note:
    .word 0x02000F88

    .org 0x4278
callback_remove:
    ldr r1, callback_remove_note
    str r0, [r1]
    bx lr
    .align 2
callback_remove_note:
    .word 0x02000F84

@ Stand-in for the random step: an LCG on a RAM word; r0 = bits 8-23 of the
@ new state, r1 and r2 changed.
    .org 0x4458
    .thumb
random_step:
    ldr r1, random_state
    ldr r0, [r1]
    ldr r2, random_factor
    muls r0, r2, r0
    adds r0, #57
    str r0, [r1]
    lsls r0, r0, #8
    lsrs r0, r0, #16
    bx lr
    .align 2
random_state:
    .word 0x02000FF0
random_factor:
    .word 0x41C64E6D

@ Stand-in for engine entry thunk #7: appends r0 to a list whose next free
@ word a RAM word holds.
    .org 0x9038
    .thumb
object_release:
    ldr r1, object_list
    ldr r2, [r1]
    str r0, [r2]
    adds r2, #4
    str r2, [r1]
    bx lr
    .align 2
object_list:
    .word 0x02000F80

@ Stand-in for the closing sequence.
    .org 0xCDBC0
closing_sequence:
    bx lr

@ Stand-in for summon_vfx's frame-loop head: the next frame step; returns 1.
    .org 0xE7E5C
summon_frame_head:
    movs r0, #1
    bx lr

@ Stand-in for summon_vfx's first particle loop body: runs on into the tail.
    .org 0xE7FA8
summon_particle_pass:
    b tail_loop_end

@ Summon effect tail: the end of the first particle loop (r8 pass number,
@ r10 its record offset) and the registers for the drift loop.
    .org 0xE800A
tail_loop_end:
    movs r0, #1               @ 0x080E800A
    add r8, r0
    movs r0, #28
    add r10, r0
    mov r0, r8
    cmp r0, #64
    bne summon_particle_pass  @ 0x080E8016: into summon_vfx
    movs r4, #0               @ 0x080E8018
    movs r0, #255
    ldr r7, drift_records
    mov r8, r4
    mov r10, r4
    mov r9, r0                @ 0x080E8022
@ Stand-in for the drift loop head: back to the caller.
drift_loop_head:              @ 0x080E8024
    bx lr

    .org 0xE80DC
drift_records:
    .word 0x02004000

@ Summon effect tail: frame count (growth word at [sp+20], r11 the frame).
    .org 0xE81DA
frame_count:
    ldr r0, [sp, #20]         @ 0x080E81DA
    movs r1, #128
    lsls r1, r1, #1
    adds r0, r0, r1
    str r0, [sp, #20]
    movs r0, #1
    add r11, r0
    mov r0, r11
    cmp r0, #54
    beq summon_close          @ 0x080E81EC
    b summon_frame_head       @ 0x080E81EE: into summon_vfx
@ Stand-in for the close; returns 2.
summon_close:                 @ 0x080E81F0
    movs r0, #2
    bx lr

@ Effect 0x080E823C, the end of its set-up: the six piece records (r5 the
@ record, r6 = 0, r7 the next y, r8 the count), 58 spark strides and 1,024
@ burst strides, two work words and the frame counter, the skip test, and
@ the two stack words for the frame step.
    .org 0xE8410
piece_loop:
    bl random_step            @ 0x080E8410
    movs r1, #127             @ 0x080E8414
    ands r0, r1
    lsls r0, r0, #16
    str r0, [r5]
    ldr r2, piece_y_step
    movs r1, #1
    add r8, r1
    str r7, [r5, #4]
    str r6, [r5, #12]
    str r6, [r5, #16]
    str r6, [r5, #24]
    adds r7, r7, r2
    adds r5, #28
    mov r0, r8
    cmp r0, #6
    bne piece_loop            @ 0x080E8432
    ldr r3, [sp, #44]         @ 0x080E8434
    ldr r2, spark_word_offset
    adds r3, r3, r2
    movs r2, #0
    mov r8, r2
    movs r1, #24
spark_strides:
    movs r0, #1               @ 0x080E8440
    add r8, r0
    str r1, [r3]
    adds r3, #28
    mov r0, r8
    cmp r0, #58
    bne spark_strides         @ 0x080E844C
    movs r0, #0               @ 0x080E844E
    mov r8, r0
    movs r1, #0
    mvns r1, r1
    movs r2, #128
    lsls r2, r2, #3
    ldr r3, burst_first_word
burst_strides:
    str r1, [r3]              @ 0x080E845C
    adds r3, #28
    movs r0, #1
    add r8, r0
    cmp r8, r2
    bne burst_strides         @ 0x080E8466
    ldr r0, [sp, #44]         @ 0x080E8468
    ldr r1, work_word_a
    adds r1, r1, r0
    movs r2, #24
    str r2, [r1]
    ldr r1, work_word_b
    adds r1, r1, r0
    movs r2, #0
    str r2, [r1]
    str r2, [sp, #40]         @ 0x080E847A
    ldr r3, skip_word_address @ 0x080E847C
    ldr r3, [r3]
    movs r2, #3
    ands r3, r2
    cmp r3, #0
    beq stack_words           @ 0x080E8486
    b first_effect_close      @ 0x080E8488
stack_words:
    mov r0, sp                @ 0x080E848A
    adds r0, #68
    mov r1, sp
    adds r1, #52
    str r0, [sp, #8]          @ 0x080E8492
    str r1, [sp, #12]         @ 0x080E8494
@ Stand-in for the frame-loop head; returns 1 to the caller.
first_effect_frame_head:      @ 0x080E8496
    movs r0, #1
    mov lr, r9
    bx lr

    .org 0xE8734
piece_y_step:
    .word 0x00050000
spark_word_offset:            @ 0x080E8738
    .word 0x00001018
burst_first_word:             @ 0x080E873C
    .word 0x02020018
work_word_a:                  @ 0x080E8740
    .word 0x00002000
work_word_b:                  @ 0x080E8744
    .word 0x00002004
skip_word_address:            @ 0x080E8748
    .word 0x02000F90

@ Stand-in for its close; returns 2 to the caller.
    .org 0xE8968
first_effect_close:
    movs r0, #2
    mov lr, r9
    bx lr

@ Stand-in for the frame-loop head of the effect at 0x080E99C0; returns 1.
    .org 0xE9B66
effect_frame_head:
    movs r0, #1
    bx lr

@ Its frame count (r11, bound 102), then a stand-in for its close that
@ returns 2.
    .org 0xEA086
effect_frame_count:
    movs r0, #1               @ 0x080EA086
    add r11, r0
    mov r0, r11
    cmp r0, #102
    beq effect_close          @ 0x080EA08E
    b effect_frame_head       @ 0x080EA090: the frame loop's back edge
effect_close:                 @ 0x080EA092
    movs r0, #2
    bx lr

@ Its return: a frame of 52 bytes.
    .org 0xEA0A8
effect_return:
    routine_return 52         @ 0x080EA0A8-0x080EA0B8

@ Stand-in for the head of routine A's second loop: the pass goes straight
@ to its end.
    .org 0xEAA8E
second_loop_head:
    ldr r0, second_loop_end_address
    bx r0
    .align 2
second_loop_end_address:
    .word second_loop_end + 1

@ Routine A, the end of a pass of its second loop: v ([sp+0x54]) rises by 1;
@ below 320 a BL back to the loop head (used as a long branch, never
@ returned to); at 320 the sixteen objects of the handle table at W
@ ([sp+0x64]) + the literal are released, the callback removed, slot 0x2E
@ released and the closing sequence run, then the routine returns.
    .org 0xEB6FC
second_loop_end:
    ldr r1, [sp, #0x54]       @ 0x080EB6FC
    adds r1, #1
    movs r2, #0xA0
    lsls r2, r2, #1
    str r1, [sp, #0x54]
    cmp r1, r2                @ 0x080EB706
    beq release_objects       @ 0x080EB708
    bl second_loop_head       @ 0x080EB70A
release_objects:
    ldr r6, [sp, #0x64]       @ 0x080EB70E
    ldr r0, handle_table_offset
    adds r6, r6, r0
    movs r7, #0
release_loop:
    ldmia r6!, {r0}           @ 0x080EB716
    adds r7, #1
    bl object_release         @ 0x080EB71A
    cmp r7, #16               @ 0x080EB71E
    bne release_loop
    ldr r0, routine_a_callback_key
    bl callback_remove        @ 0x080EB724
    movs r0, #46              @ 0x080EB728
    bl slot_release
    bl closing_sequence       @ 0x080EB72E

@ Routine A's return: a frame of 0xB8 bytes, the saved r8-r11, r5-r7 and
@ the return address above it.
routine_a_return:
    routine_return 0xB8       @ 0x080EB732-0x080EB742
    .word 0                   @ 0x080EB744, 0x080EB748: read by earlier steps
    .word 0
handle_table_offset:          @ 0x080EB74C
    .word 0x00000400
routine_a_callback_key:       @ 0x080EB750
    .word 0x08123457

@ Routine B's middle: one halfword store, the flag loop over nine records,
@ 14 cleared and 16 random bytes in the frame, 320 record words cleared,
@ work-area words and halfwords, r11 = 0.
    .org 0xEBCC2
middle:
    ldr r0, mid_halfword_value    @ 0x080EBCC2
    ldr r1, mid_halfword_address
    strh r0, [r1]
    ldr r7, [sp, #0x4C]
    ldr r1, mid_list_offset
    adds r1, r1, r7
    movs r0, #12
    movs r3, #0
    mov r8, r3                    @ 0x080EBCD2
flag_loop:
    ldmia r1!, {r2}               @ 0x080EBCD4
    ldrb r3, [r2, #9]
    orrs r3, r0
    strb r3, [r2, #9]
    movs r3, #1
    add r8, r3
    mov r3, r8
    cmp r3, #9                    @ 0x080EBCE2
    bne flag_loop                 @ 0x080EBCE4
    mov r4, sp
    adds r4, #0x74
    str r4, [sp, #0x18]
    movs r3, #224
    str r3, [sp, #0x1C]
    adds r3, r4, #0
    adds r2, r3, #0
    adds r2, #14
    movs r1, #0
    b zero_fill                   @ 0x080EBCF8
    .align 2
mid_halfword_value:               @ 0x080EBCFC
    .word 0x1234ABCD
    .word 0, 0, 0                 @ read by loop 1's control
mid_halfword_address:             @ 0x080EBD0C
    .word 0x02000F00
mid_list_offset:                  @ 0x080EBD10
    .word 0x00000200
zero_fill:
    strb r1, [r3]                 @ 0x080EBD14
    adds r3, #1
    cmp r3, r2
    bne zero_fill                 @ 0x080EBD1A
    add r0, sp, #0x84
    str r0, [sp, #0x14]
    ldr r5, [sp, #0x14]
    movs r7, #31
    add r6, sp, #0x94
    mov r8, r8                    @ 0x080EBD26: not stated
random_fill:
    bl random_step                @ 0x080EBD28
    ands r0, r7                   @ 0x080EBD2C
    strb r0, [r5]
    adds r5, #1
    cmp r5, r6                    @ 0x080EBD32
    bne random_fill               @ 0x080EBD34
    ldr r3, mid_records
    movs r1, #0
    movs r2, #160
    lsls r2, r2, #1
    mov r8, r1
    movs r4, #1                   @ 0x080EBD40
record_clear:
    add r8, r4                    @ 0x080EBD42
    str r1, [r3]
    adds r3, #0x1C
    mov r0, r8
    cmp r0, r2                    @ 0x080EBD4A
    bne record_clear              @ 0x080EBD4C
    ldr r7, [sp, #0x4C]
    movs r0, #239
    lsls r0, r0, #7
    adds r3, r7, r0
    movs r2, #2
    str r2, [r3]
    ldr r1, mid_word_offset
    adds r3, r7, r1
    movs r2, #75
    str r2, [r3]
    ldr r2, mid_halfword_a
    ldr r3, mid_halfword_a_address
    strh r2, [r3]
    ldr r2, mid_halfword_b
    adds r3, #70
    strh r2, [r3]
    ldr r3, mid_block_shift
    str r3, [sp, #0x10]
    movs r2, #0
    mov r11, r2                   @ 0x080EBD74
@ Stand-in for loop 2 and what follows it: straight to the routine's return
@ (lr no longer holds the caller's address after the random calls).
loop_two_head:                    @ 0x080EBD76
    b routine_b_return
    .org 0xEBD94
mid_halfword_a:                   @ 0x080EBD94
    .word 0x00005A5A
mid_halfword_b:
    .word 0x0000C3C3
mid_records:                      @ 0x080EBD9C
    .word 0x02010000
mid_word_offset:
    .word 0x00000300
mid_halfword_a_address:           @ 0x080EBDA4
    .word 0x02000F10
mid_block_shift:
    .word 0xCAFE0010

@ Routine B's return: a frame of 0xB0 bytes.
    .org 0xEC0A2
routine_b_return:
    routine_return 0xB0       @ 0x080EC0A2-0x080EC0B2

@ The two leaf routines: the low halfword of one literal stored at the
@ address in the other.
    .org 0xEC0E0
leaf_one:
    ldr r2, leaf_one_address  @ 0x080EC0E0
    ldr r3, leaf_one_value
    strh r3, [r2]
    bx lr
leaf_one_value:               @ 0x080EC0E8
    .word 0x1357BEEF
leaf_one_address:             @ 0x080EC0EC
    .word 0x02000021
leaf_two:
    ldr r2, leaf_two_address  @ 0x080EC0F0
    ldr r3, leaf_two_value
    strh r3, [r2]
    bx lr
leaf_two_value:               @ 0x080EC0F8
    .word 0xFFFF7777
leaf_two_address:             @ 0x080EC0FC
    .word 0x02000030

@ Entries 3 and 4: the effect routine at 0x080ECEF4 with variant 1 or 2.
    .org 0xECEDC
variant_one:
    push {lr}                 @ 0x080ECEDC
    movs r1, #1
    bl variant_effect
    pop {r0}                  @ 0x080ECEE4
    bx r0
variant_two:
    push {lr}                 @ 0x080ECEE8
    movs r1, #2
    bl variant_effect
    pop {r0}                  @ 0x080ECEF0
    bx r0
@ Stand-in for the effect routine: notes the variant it was given.
variant_effect:               @ 0x080ECEF4
    ldr r2, variant_note
    str r1, [r2]
    bx lr
    .align 2
variant_note:
    .word 0x02000010

@ The builder's counted sizing loop: eight passes add 16 to r1.
    .org 0xED4C4
sizing_mode_zero:
    movs r3, #0               @ 0x080ED4C4
sizing_loop:
    adds r3, #1               @ 0x080ED4C6
    adds r1, #2
    cmp r3, #7
    ble sizing_loop           @ 0x080ED4CC: marked idle
    mov r8, r8                @ 0x080ED4CE: not stated
@ Stand-in for the next sizing term: back to the caller.
sizing_next_term:             @ 0x080ED4D0
    bx lr

@ The image is 8 MiB.
    .org 0x7FFFFC
    .word 0
