@ A synthetic 8 MiB cartridge image with the project's own assembly of the
@ battle_vfx routines whose steps are given instruction by instruction, each
@ at its own address: the paced halfword step, the call-count delay with the
@ empty routine it calls, the effect dispatcher with its table jump, the
@ table effect dispatcher with its call through a register, the position
@ window (a search loop kept inside its fragment), the
@ column height reduction (an idle-marked loop), the object-creation routine,
@ the register-block reload routine, the pass head of the effect at
@ 0x080DEA70, which runs on into summon_vfx, and the particle step of the
@ routine begun in battle_turn, which goes back into it. Where the steps
@ leave a register or the order within a step open, the choice here is the
@ project's. Stand-ins (marked so) take the place of code that is not
@ written here: the callers' continuations, the library routines and the
@ effect routines.
@ Stand-ins note their calls in a log: the word at 0x02000080 holds the
@ bytes used, the entries follow from 0x02000084.
@ module_battle_vfx_manifest/ beside this file names the rows and facts.
    .syntax unified
    .section .text
    .global _start

    .include "module_image_head.inc"

@ Caller: hands r0 to r6, where the column block keeps the height it
@ reduces, and jumps to the code at r4 with lr kept.
    .org 0x900
    .thumb
height_caller:
    adds r6, r0, #0
    bx r4

@ Caller: the frame of the effect at 0x080DEA70 as its pass head finds it:
@ the variant in r8, the sound spacing word at sp+0x64 from r1, the frame
@ counter at sp+0x78 from r2; lr kept in r9 for the summon_vfx stand-ins.
    .org 0x910
pass_caller:
    mov r8, r0
    mov r9, lr
    sub sp, #0x9C
    str r1, [sp, #0x64]
    str r2, [sp, #0x78]
    bx r4

@ Caller: the frame of the routine begun in battle_turn as its particle step
@ finds it: the particle record in r8 from r0, the particle index in r11 from
@ r1, the record slot's address at sp+0x10 from r2; lr kept in r9 for the
@ stand-ins it ends in.
    .org 0x920
particle_caller:
    mov r8, r0
    mov r11, r1
    sub sp, #40
    str r2, [sp, #0x10]
    mov r9, lr
    bx r4

@ Stand-in helper: appends r2 to the log; r3 changed.
    .org 0xA00
note_word:
    push {r1}
    ldr r3, log_base
    ldr r1, [r3]
    adds r1, #4
    str r1, [r3]
    str r2, [r3, r1]
    pop {r1}
    bx lr
    .align 2
log_base:
    .word 0x02000080

@ A stand-in for an effect routine: notes 0xE000 + its number, then r0.
    .macro effect_stand_in number
    push {lr}
    movs r2, #0xE0
    lsls r2, r2, #8
    adds r2, #\number
    bl note_word
    adds r2, r0, #0
    bl note_word
    pop {r3}
    bx r3
    .endm

@ Stand-in for the slot free: notes 0xF000 + the slot.
    .org 0x2DD8
slot_free:
    push {lr}
    movs r2, #0xF0
    lsls r2, r2, #8
    orrs r2, r0
    bl note_word
    pop {r3}
    bx r3

@ Stand-in for the slot allocator: notes 0xA000 + the slot, then the size.
    .org 0x48B0
slot_alloc:
    push {lr}
    movs r2, #0xA0
    lsls r2, r2, #8
    orrs r2, r0
    bl note_word
    adds r2, r1, #0
    bl note_word
    pop {r3}
    bx r3

@ Stand-in for boot's call-via-register veneer through r3.
    .org 0x72F0
call_via_r3:
    bx r3

@ Stand-ins for engine entry thunks #4 and #6.
    .org 0x9020
engine_thunk_4:
    b engine_register
    .org 0x9030
engine_thunk_6:
    b engine_create

@ Stand-in for the object maker: notes the id; the object of pass k
@ (counted from 1 in the word at 0x02000180) is 0x020007C0 + 0x40 * k, or 0
@ for the pass the word at 0x02000184 names.
    .org 0x9100
engine_create:
    push {lr}
    adds r2, r0, #0
    bl note_word
    ldr r3, pass_count
    ldr r0, [r3]
    adds r0, #1
    str r0, [r3]
    ldr r1, [r3, #4]
    cmp r0, r1
    beq 1f
    lsls r0, r0, #6
    ldr r1, object_base
    adds r0, r0, r1
    pop {r3}
    bx r3
1:  movs r0, #0
    pop {r3}
    bx r3
@ Stand-in for the object register: notes 0x4000 + the slot index.
engine_register:
    push {lr}
    movs r2, #0x40
    lsls r2, r2, #8
    orrs r2, r1
    bl note_word
    pop {r3}
    bx r3
    .align 2
pass_count:
    .word 0x02000180
object_base:
    .word 0x020007C0

@ Stand-ins for effect routines of other modules reached by the dispatcher.
    .org 0xD1714
    effect_stand_in 8
    .org 0xD2458
    effect_stand_in 7
    .org 0xD2D98
    effect_stand_in 2

@ Stand-in for battle_turn's particle loop body: r0 = 1, back to the caller.
    .org 0xD3E70
particle_loop_body:
    movs r0, #1
    add sp, #40
    mov lr, r9
    bx lr

@ The particle step of the routine begun in battle_turn: the next particle
@ record and index; on to the per-frame tail after the last particle, else
@ back into battle_turn's loop body.
    .org 0xD4046
particle_step:
    ldr r5, [sp, #0x10]       @ 0x080D4046
    movs r0, #28
    add r8, r0
    ldr r0, [r5]
    ldr r0, [r0, #0x18]
    lsls r0, r0, #1
    ldr r1, particle_byte_table
    ldrb r0, [r1, r0]
    movs r1, #1
    add r11, r1
    cmp r11, r0
    beq per_frame_tail        @ 0x080D405C
    b 0x080D3E70              @ 0x080D405E
@ Stand-in for the per-frame tail: r0 = 3, back to the caller.
per_frame_tail:               @ 0x080D4060
    movs r0, #3
    add sp, #40
    mov lr, r9
    bx lr
    .org 0xD40E0
particle_byte_table:
    .word 0x02000900

@ Paced halfword step: the halfword at R + 0x36 grows by the step word, or
@ by half of it, as the state word says.
    .org 0xD6504
paced_step:
    push {lr}                 @ 0x080D6504
    ldr r0, paced_cell
    ldr r2, [r0]              @ B
    subs r0, #108
    ldr r1, [r0]              @ R
    ldr r3, paced_state
    adds r3, r2, r3           @ P, the state word's address
    ldr r0, [r3]              @ 0x080D6512
    cmp r0, #1
    bne paced_half
    ldr r0, paced_step_word
    adds r0, r2, r0
    ldr r0, [r0]
    ldrh r4, [r1, #0x36]
    adds r0, r4, r0
    strh r0, [r1, #0x36]
    movs r0, #0
    str r0, [r3]
    b paced_return            @ 0x080D6528
paced_half:                   @ 0x080D652A
    ldr r0, paced_step_word
    adds r0, r2, r0
    ldr r0, [r0]
    lsrs r4, r0, #31
    adds r0, r0, r4
    asrs r0, r0, #1
    ldrh r4, [r1, #0x36]
    adds r0, r4, r0
    strh r0, [r1, #0x36]
    ldr r0, [r3]
    cmp r0, #2
    bne paced_to_two
    movs r0, #0
    b paced_store
paced_to_two:                 @ 0x080D6546
    movs r0, #2
paced_store:                  @ 0x080D6548
    str r0, [r3]
paced_return:                 @ 0x080D654A
    pop {r0}
    bx r0
    .align 2
paced_cell:                   @ 0x080D6550
    .word 0x02000200
paced_state:
    .word 0x10
paced_step_word:
    .word 0x14

@ Call-count delay: calls the empty routine r0 times.
    .org 0xD655C
call_delay:
    push {r5, r6, lr}         @ 0x080D655C
    adds r5, r0, #0
    movs r6, #0
    cmp r5, #0
    beq call_delay_return
call_delay_loop:              @ 0x080D6566
    adds r6, #1
    bl empty_routine
    cmp r6, r5                @ 0x080D656C
    bne call_delay_loop
call_delay_return:            @ 0x080D6570
    pop {r5, r6}
    pop {r0}
    bx r0

@ Effect dispatcher: three work slots around the effect routine that the
@ effect number picks through a table jump.
    .org 0xD6578
effect_dispatcher:
    push {r5, lr}             @ 0x080D6578
    adds r5, r0, #0
    movs r0, #41
    ldr r1, dispatch_size_41
    bl slot_alloc
    movs r0, #39              @ 0x080D6584
    ldr r1, dispatch_size_39
    bl slot_alloc
    movs r0, #40              @ 0x080D658C
    movs r1, #128
    lsls r1, r1, #7
    bl slot_alloc
    ldr r0, [r5]              @ 0x080D6596
    cmp r0, #0
    beq dispatch_case_11
    subs r0, #1
    cmp r0, #11
    bhi dispatch_release
    lsls r0, r0, #2
    ldr r1, dispatch_table_word
    adds r0, r0, r1
    ldr r0, [r0]
    mov pc, r0                @ 0x080D65AA
dispatch_table:               @ 0x080D65AC
    .word dispatch_case_1 + 1, dispatch_case_2 + 1, dispatch_case_3 + 1, dispatch_case_4 + 1
    .word dispatch_case_5 + 1, dispatch_case_6 + 1, dispatch_case_7 + 1, dispatch_case_8 + 1
    .word dispatch_case_9 + 1, dispatch_case_10 + 1, dispatch_case_11 + 1, dispatch_case_12 + 1
    .macro dispatch_case label, routine
\label:
    adds r0, r5, #0
    bl \routine
    b dispatch_release
    .endm
    dispatch_case dispatch_case_1, 0x080E823C   @ 0x080D65DC
    dispatch_case dispatch_case_2, 0x080D2D98
    dispatch_case dispatch_case_3, 0x080EB754
    dispatch_case dispatch_case_4, 0x080DC968
    dispatch_case dispatch_case_5, 0x080D6970
    dispatch_case dispatch_case_6, 0x080EC100
    dispatch_case dispatch_case_7, 0x080D2458
    dispatch_case dispatch_case_8, 0x080D1714
    dispatch_case dispatch_case_9, 0x080EA0D8
    dispatch_case dispatch_case_10, 0x080D765C
    dispatch_case dispatch_case_11, 0x080E7320  @ 0x080D662C
dispatch_case_12:             @ 0x080D6634
    adds r0, r5, #0
    bl 0x080E15E8
dispatch_release:             @ 0x080D663A
    movs r0, #40
    bl slot_free
    movs r0, #39              @ 0x080D6640
    bl slot_free
    movs r0, #41              @ 0x080D6646
    bl slot_free
    pop {r5}                  @ 0x080D664C
    pop {r0}
    bx r0
    .align 2
dispatch_size_41:             @ 0x080D6654
    .word 0x1234
dispatch_size_39:
    .word 0x0800
dispatch_table_word:          @ 0x080D665C
    .word dispatch_table

@ Table effect dispatcher: the same three work slots around a routine that
@ a ROM table names, called through the bx r3 veneer; effect number 0 only
@ clears word +0x18 of the record.
    .org 0xD6660
table_dispatcher:
    push {r5, lr}             @ 0x080D6660
    adds r5, r0, #0
    movs r0, #41
    ldr r1, table_size_41
    bl slot_alloc
    movs r0, #39              @ 0x080D666C
    ldr r1, table_size_39
    bl slot_alloc
    movs r0, #40              @ 0x080D6674
    movs r1, #128
    lsls r1, r1, #7
    bl slot_alloc
    ldr r0, table_q_cell      @ 0x080D667E
    ldr r0, [r0]
    ldr r1, table_q_offset
    str r5, [r0, r1]
    ldr r0, [r5]
    cmp r0, #0
    bne table_call
    movs r1, #0
    str r1, [r5, #0x18]
    b table_release
table_call:                   @ 0x080D6692
    lsls r2, r0, #2
    subs r2, #4
    ldr r3, table_routines
    ldr r3, [r3, r2]
    adds r0, r5, #0
    bl call_via_r3
table_release:                @ 0x080D66A0
    movs r0, #40
    bl slot_free
    movs r0, #39              @ 0x080D66A6
    bl slot_free
    movs r0, #41              @ 0x080D66AC
    bl slot_free
    pop {r5}                  @ 0x080D66B2
    pop {r0}
    bx r0
    .align 2
table_size_41:                @ 0x080D66B8
    .word 0x2000
table_size_39:
    .word 0x0400
table_q_cell:
    .word 0x02000050
table_q_offset:
    .word 0x24
table_routines:               @ 0x080D66C8
    .word table_routine_list

    .org 0xD6970
    effect_stand_in 5

@ The column height reduction: three instructions, their back edge marked
@ idle.
    .org 0xD6DF6
height_reduction:
    subs r6, #64              @ 0x080D6DF6
    cmp r6, #184
    bgt height_reduction      @ 0x080D6DFA
@ Stand-in for the column block's continuation: the height settled, in r0.
height_settled:               @ 0x080D6DFC
    adds r0, r6, #0
    bx lr

@ The routines the table effect dispatcher's table names: a Thumb one (the
@ stand-in of effect 1) and an ARM one that notes r0 and 0xAA at 0x02000070.
    .org 0xD7000
table_routine_list:
    .word 0x080E823D, arm_table_routine
    .arm
arm_table_routine:
    ldr r3, arm_table_note
    str r0, [r3]
    mov r2, #0xAA
    str r2, [r3, #4]
    bx lr
arm_table_note:
    .word 0x02000070
    .thumb

    .org 0xD765C
    effect_stand_in 10

@ Window of positions around a wanted id: finds the id among the first
@ 2L + 1 list entries of the record at r0 and writes the positions f - L to
@ f + L that lie in 0 to count - 1 to the halfwords at r1; returns how many.
@ The stated instruction counts leave four instructions open: nops.
    .org 0xDA24C
position_window:
    push {r5, r6, r7, lr}     @ 0x080DA24C
    mov lr, r1
    ldr r3, [r0, #16]         @ L
    movs r6, #0               @ n
    movs r4, #0
    mov r12, r4               @ f
    lsls r5, r3, #1
    adds r5, #1               @ M = 2L + 1
    movs r2, #36
    ldrsh r2, [r0, r2]
    ldr r1, [r0, #12]
    cmp r2, r1
    mov r8, r8                @ not stated
    mov r8, r8                @ not stated
    beq window_output         @ 0x080DA268
window_search:                @ 0x080DA26A
    adds r4, #1
    cmp r4, r5
    beq window_output
    lsls r2, r4, #1
    adds r2, #36
    ldrsh r2, [r0, r2]
    cmp r2, r1
    bne window_search         @ 0x080DA278
    mov r12, r4
window_output:                @ 0x080DA27C
    movs r4, #0
    mov r8, r8                @ not stated
    mov r8, r8                @ not stated
    b window_position
window_next_l:                @ 0x080DA284
    ldr r3, [r0, #16]
window_position:              @ 0x080DA286
    mov r2, r12
    adds r2, r2, r4
    subs r2, r2, r3
    cmp r2, #0
    blt window_step
    ldr r7, [r0, #20]
    cmp r2, r7
    bge window_step
    mov r7, lr
    lsls r1, r6, #1
    strh r2, [r7, r1]
    adds r6, #1
window_step:                  @ 0x080DA29E
    adds r4, #1
    cmp r4, r5
    bne window_next_l
window_return:                @ 0x080DA2A4
    adds r0, r6, #0
    pop {r5, r6, r7}
    pop {r1}
    bx r1                     @ 0x080DA2AA

@ Object creation: `count` objects through the engine, each recorded in a
@ slot word and given a cleared byte +0x26 and bits 2-3 of byte +9.
    .org 0xDBB24
object_creation:
    push {r5, r6, r7, lr}     @ 0x080DBB24
    mov r7, r11
    mov r6, r10
    mov r5, r9
    push {r5, r6, r7}
    mov r7, r8
    push {r7}
    ldr r3, object_base_cell  @ 0x080DBB32
    mov r8, r0
    mov r9, r1
    ldr r7, [r3]
    movs r6, #0
    cmp r0, #0
    beq object_return
    movs r3, #3
    ands r2, r3
    movs r1, #13
    lsls r2, r2, #2
    negs r1, r1
    ldr r5, object_slot_offset
    mov r10, r2
    mov r11, r1               @ 0x080DBB4E
object_loop:                  @ 0x080DBB50
    mov r0, r9
    bl 0x08009030
    str r0, [r7, r5]          @ 0x080DBB56
    cmp r0, #0
    beq object_step
    adds r2, r0, #0           @ 0x080DBB5C
    adds r2, #0x26
    movs r3, #0
    strb r3, [r2]
    adds r1, r6, #0
    bl 0x08009020
    ldr r2, [r7, r5]          @ 0x080DBB6A
    ldrb r3, [r2, #9]
    mov r1, r11
    ands r3, r1
    mov r1, r10
    orrs r3, r1
    strb r3, [r2, #9]
object_step:                  @ 0x080DBB78
    adds r6, #1
    adds r5, #4
    cmp r6, r8
    bne object_loop
object_return:                @ 0x080DBB80
    pop {r3, r5, r6, r7}
    mov r8, r3
    mov r9, r5
    mov r10, r6
    mov r11, r7
    pop {r5, r6, r7}
    pop {r0}
    bx r0                     @ 0x080DBB8E
    .align 2
object_base_cell:             @ 0x080DBB90
    .word 0x02000500
object_slot_offset:
    .word 0x20

@ The empty routine.
empty_routine:                @ 0x080DBB98
    bx lr
    .align 2

@ Register-block reload: two masked clears of halfword +10, a read-back,
@ then the three words by one multiple store.
register_reload:              @ 0x080DBB9C
    ldr r3, reload_pointer
    ldr r0, [r3]
    ldr r3, reload_record
    ldr r2, reload_mask_1
    ldrh r1, [r3, #10]
    ands r2, r1
    strh r2, [r3, #10]
    ldr r2, reload_mask_2
    ldrh r1, [r3, #10]
    ands r2, r1
    strh r2, [r3, #10]
    ldrh r2, [r3, #10]
    movs r2, #211
    lsls r2, r2, #7
    adds r0, r0, r2
    ldr r1, reload_value_1
    ldr r2, reload_value_2
    stmia r3!, {r0, r1, r2}
    subs r3, #12
    bx lr                     @ 0x080DBBC2
    .align 2
reload_pointer:               @ 0x080DBBC4
    .word 0x02000040
reload_record:
    .word 0x02000060
reload_mask_1:
    .word 0xFFFF7FFF
reload_mask_2:
    .word 0xFFFFFDFF
reload_value_1:
    .word 0x06001000
reload_value_2:
    .word 0x84000010

    .org 0xDC968
    effect_stand_in 4

@ The pass head of the effect at 0x080DEA70: the sound spacing word counted
@ down, then on into summon_vfx, with sound 0x88 first in frame 4 of
@ variant 6.
    .org 0xDEFEA
pass_head:
    ldr r0, [sp, #0x64]       @ 0x080DEFEA
    cmp r0, #0
    ble pass_variant
    subs r0, #1
    str r0, [sp, #0x64]
pass_variant:                 @ 0x080DEFF4
    mov r0, r8
    cmp r0, #6
    bne summon_other_variants @ 0x080DEFF8
    ldr r0, [sp, #0x78]
    cmp r0, #4
    bne summon_variant_6      @ 0x080DEFFE
    movs r0, #0x88
    bl 0x080F9010             @ 0x080DF002
@ Stand-ins for summon_vfx's two continuations: r0 = the spacing word * 16
@ + 1 (variant 6) or + 2 (the others); back to the caller.
summon_variant_6:             @ 0x080DF006
    ldr r0, [sp, #0x64]
    lsls r0, r0, #4
    adds r0, #1
    add sp, #0x9C
    mov lr, r9
    bx lr
    .org 0xDF014
summon_other_variants:
    ldr r0, [sp, #0x64]
    lsls r0, r0, #4
    adds r0, #2
    add sp, #0x9C
    mov lr, r9
    bx lr

    .org 0xE15E8
    effect_stand_in 12
    .org 0xE7320
    effect_stand_in 11
    .org 0xE823C
    effect_stand_in 1
    .org 0xEA0D8
    effect_stand_in 9
    .org 0xEB754
    effect_stand_in 3
    .org 0xEC100
    effect_stand_in 6

@ Stand-in for the sound request: notes its r0.
    .org 0xF9010
sound_request:
    push {lr}
    adds r2, r0, #0
    bl note_word
    pop {r3}
    bx r3

@ The image is 8 MiB.
    .org 0x7FFFFC
    .word 0
