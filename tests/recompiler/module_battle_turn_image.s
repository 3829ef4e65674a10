@ A synthetic 8 MiB cartridge image with the project's own assembly of the
@ battle_turn stretches whose steps are given instruction by instruction,
@ each at its own address: the segment's entry thunks (a Thumb and an ARM
@ target); the six effect-mode wrappers, the set-up of the effect routine
@ at 0x080C9CA8 with its mode switch through a jump table, its case entries
@ and its default entry; the two wrappers of the effect routine at
@ 0x080CA1FC; the mode-B figure's cel choice with its idle-marked step
@ loop; and the fifth effect routine's floor test, whose branch to the next
@ object enters battle_vfx. Where the steps leave a register or the order
@ within a step open, the choice here is the project's.
@ Stand-ins (marked so) take the place of code that is not written here:
@ the callers' continuations and the routines they call. ROM words the
@ stretches read hold test values.
@ module_battle_turn_manifest/ beside this file names the rows and facts.
    .syntax unified
    .section .text
    .global _start

@ The effect routines' prologue (r5-r7, lr, then r9-r11 and r8 through
@ r5-r7, then the locals) and their return (the locals released, r8-r11
@ and r5-r7 restored, a BX of the popped return address).
    .macro effect_prologue frame
    push {r5, r6, r7, lr}
    mov r7, r11
    mov r6, r10
    mov r5, r9
    push {r5, r6, r7}
    mov r7, r8
    push {r7}
    sub sp, #\frame
    .endm

    .macro effect_return frame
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

@ Caller of the cel choice: a frame of 96 bytes whose +88 holds the frame
@ counter t (from r1) and +32 the cel (0xEE before), then the branch into
@ the stretch with r0 = 4N and r4 = S; the cel comes back in r0.
    .org 0x900
    .thumb
cel_caller:
    push {lr}                 @ 0x08000900
    sub sp, #96
    movs r2, #0xEE
    str r2, [sp, #32]
    str r1, [sp, #88]
    bl window_test            @ 0x0800090A
cel_caller_continue:
    ldr r0, [sp, #32]         @ 0x0800090E
    add sp, #96
    pop {r1}
    bx r1

@ Caller of the floor test: the object's address goes to r8, where the
@ frame loop keeps it, and the code at r4 runs with lr kept.
    .org 0x920
high_register_caller:
    mov r8, r0                @ 0x08000920
    bx r4

@ Stand-in for the set-up of the effect routine at 0x080D1714: its
@ prologue and 356 bytes of locals, base (r0) at sp+92 and the frame
@ counter t (r1) at sp+80, then on to the frame tail.
    .org 0x940
orbit_setup:
    effect_prologue 356       @ 0x08000940
    str r0, [sp, #92]
    str r1, [sp, #80]
    ldr r2, frame_tail_address
    bx r2
    .align 2
frame_tail_address:
    .word 0x080D2331

@ Stand-in for boot's long-branch veneer to the division: the quotient of
@ r0 / r1 for r0 >= 0 and r1 > 0.
    .org 0x22EC
quotient:
    movs r2, #0
1:  cmp r0, r1
    blt 2f
    subs r0, r0, r1
    adds r2, #1
    b 1b
2:  movs r0, r2
    bx lr

@ Stand-in for boot's frame wait: counts its calls at 0x02000164.
    .org 0x30F8
frame_wait:
    ldr r1, frame_wait_count
    ldr r2, [r1]
    adds r2, #1
    str r2, [r1]
    bx lr
    .align 2
frame_wait_count:
    .word 0x02000164

@ The segment's entry thunks: ldr r4, [pc, #0]; bx r4; the target word.
    .org 0xC9000
    .macro thunk target
    ldr r4, [pc, #0]
    bx r4
    .word \target
    .endm
    thunk 0x08100101          @ #0: a Thumb target
    thunk 0x08100110          @ #1: an ARM target
    thunk 0x08100101
    thunk 0x08100101
    thunk 0x08100101
    thunk 0x08100101
    thunk 0x08100101
    thunk 0x08100101
    thunk 0x08100101          @ #8

@ The effect-mode wrappers of 0x080C9CA8: push lr; r1 = the mode; BL;
@ pop the return address into r0; bx r0.
    .org 0xC9C60
    .macro wrapper mode, target
    push {lr}
    movs r1, #\mode
    bl \target
    pop {r0}
    bx r0
    .endm
    wrapper 0, stream_effect  @ 0x080C9C60
    wrapper 1, stream_effect  @ 0x080C9C6C
    wrapper 2, stream_effect  @ 0x080C9C78
    wrapper 4, stream_effect  @ 0x080C9C84
    wrapper 3, stream_effect  @ 0x080C9C90
    wrapper 1, stream_effect  @ 0x080C9C9C

@ The effect routine at 0x080C9CA8, its set-up.
stream_effect:
    effect_prologue 84        @ 0x080C9CA8
    ldr r6, slot_table_entry  @ B
    str r1, [sp, #68]         @ the mode
    ldr r2, [r6]              @ W
    str r2, [sp, #64]
    ldr r3, [r6, #4]
    str r3, [sp, #60]
    adds r3, r6, #0
    subs r3, #108
    ldr r3, [r3]
    str r3, [sp, #44]
    ldr r5, work_offset       @ K
    ldr r2, [sp, #64]
    adds r5, r2, r5
    str r0, [r5]              @ the parameter record into W + K
    movs r0, #1
    bl opening                @ 0x080C9CD6
    ldr r0, [r5]              @ 0x080C9CDA: the record, read back
    ldr r0, [r0, #4]
    cmp r0, #0
    bne variant_other         @ 0x080C9CE0
    movs r5, #2
    str r5, [sp]
    movs r0, #46
    movs r1, #7
    movs r2, #7
    movs r3, #11
    bl builder                @ 0x080C9CEE
    ldr r0, [r6, #28]         @ 0x080C9CF2: the slot 46 routine
    str r0, [sp, #48]
    movs r0, #47
    movs r1, #7
    movs r2, #7
    movs r3, #3
    b second_build            @ 0x080C9CFE
variant_other:
    movs r5, #2               @ 0x080C9D00
    str r5, [sp]
    movs r0, #46
    movs r1, #7
    movs r2, #7
    movs r3, #15
    bl builder                @ 0x080C9D0C
    ldr r4, [r6, #28]         @ 0x080C9D10: the slot 46 routine, by way of r4
    str r4, [sp, #48]
    movs r0, #47
    movs r1, #7
    movs r2, #7
    movs r3, #7
second_build:
    str r5, [sp]              @ 0x080C9D1C
    bl builder                @ 0x080C9D1E
    ldr r6, [r6, #32]         @ 0x080C9D22: the slot 47 routine
    str r6, [sp, #52]
    ldr r0, loader_argument
    ldr r1, [sp, #64]
    movs r2, #0
    movs r3, #0
    bl loader                 @ 0x080C9D2E
    ldr r0, [sp, #68]         @ 0x080C9D32: the mode switch
    cmp r0, #4
    bhi default_entry         @ 0x080C9D36
    lsls r0, r0, #2
    ldr r1, jump_table_word
    ldr r3, [r1, r0]
    mov pc, r3                @ 0x080C9D3E
@ The jump table (five words; its address is the word at 0x080C9D70).
    .word case_a + 1, case_b + 1, case_c + 1, case_d + 1, default_entry + 1
case_a:
    ldr r0, case_word_a       @ 0x080C9D54
    b join
case_b:
    ldr r0, case_word_b       @ 0x080C9D58
    b join
case_c:
    ldr r0, case_word_c       @ 0x080C9D5C
    b join
case_d:
    ldr r0, case_word_d       @ 0x080C9D60
    b join
slot_table_entry:
    .word 0x02000400          @ 0x080C9D64: B
work_offset:
    .word 0x20                @ 0x080C9D68: K
loader_argument:
    .word 0x00001234          @ 0x080C9D6C
jump_table_word:
    .word 0x080C9D40          @ 0x080C9D70
case_word_a:
    .word 0xC0DE0000          @ 0x080C9D74
case_word_b:
    .word 0xC0DE0001
case_word_c:
    .word 0xC0DE0002
case_word_d:
    .word 0xC0DE0003          @ 0x080C9D80
default_entry:
    ldr r0, default_word      @ 0x080C9D84
join:
@ Stand-in for the effect's body from the join on: notes the loaded word,
@ r6 and r5, then runs the routine's epilogue.
    ldr r1, join_note         @ 0x080C9D86
    str r0, [r1]
    str r6, [r1, #4]
    str r5, [r1, #8]
    effect_return 84
    .align 2
join_note:
    .word 0x02000100

    .org 0xC9F08
default_word:
    .word 0xC0DE0004          @ 0x080C9F08

@ The wrappers of the effect routine at 0x080CA1FC: flag 1, then 0.
    .org 0xCA1E4
    wrapper 1, flag_effect    @ 0x080CA1E4
    wrapper 0, flag_effect    @ 0x080CA1F0
@ Stand-in for the effect routine at 0x080CA1FC: notes r0 and the flag.
flag_effect:
    ldr r2, flag_note         @ 0x080CA1FC
    str r0, [r2]
    str r1, [r2, #4]
    bx lr
    .align 2
flag_note:
    .word 0x02000120

@ Mode B's figure window and cel choice (r0 = 4N, r4 = S, the frame
@ counter t at sp+88, the cel to sp+32).
    .org 0xCABE4
window_test:
    ldr r1, [sp, #88]         @ 0x080CABE4: t
    adds r2, r0, #4
    cmp r1, r2
    blt cel_choice            @ 0x080CABEA
    b spark_gate              @ 0x080CABEC: no figure due
cel_choice:
    cmp r1, r0                @ 0x080CABEE
    bge last_cel              @ 0x080CABF0: t >= 4N
    adds r0, r1, #0
    adds r1, r4, #0
    bl quotient               @ 0x080CABF6: s = t / S
    cmp r0, #4                @ 0x080CABFA
    ble cel_lookup            @ 0x080CABFC
cel_step:
    subs r0, #4               @ 0x080CABFE
    cmp r0, #4
    bgt cel_step              @ 0x080CAC02: marked idle
cel_lookup:
    ldr r1, cel_table_word    @ 0x080CAC04
    ldrb r0, [r1, r0]
    str r0, [sp, #32]
    b left_half               @ 0x080CAC0A
last_cel:
    movs r0, #3               @ 0x080CAC0C
    str r0, [sp, #32]
@ Stand-in for the left half's drawing: back to the caller's continuation.
left_half:
    ldr r1, caller_continue   @ 0x080CAC10
    bx r1
    .align 2
caller_continue:
    .word 0x0800090F

    .org 0xCAD1C
cel_table_word:
    .word 0x08100200          @ 0x080CAD1C

@ Stand-in for the spark gate: back to the caller's continuation.
    .org 0xCADD8
spark_gate:
    ldr r1, caller_continue_2 @ 0x080CADD8
    bx r1
    .align 2
caller_continue_2:
    .word 0x0800090F

@ Stand-in for the per-frame countdown: counts its calls at 0x02000160.
    .org 0xCD52C
countdown:
    ldr r1, countdown_count
    ldr r2, [r1]
    adds r2, #1
    str r2, [r1]
    bx lr
    .align 2
countdown_count:
    .word 0x02000160

@ Stand-ins for the opening sequence (notes r0), in battle_turn.
    .org 0xCD594
opening:
    ldr r1, opening_note      @ 0x080CD594
    str r0, [r1]
    bx lr
    .align 2
opening_note:
    .word 0x02000110

@ Stand-in for the loop head of the effect routine at 0x080D1714: a pass
@ that does nothing before the frame tail.
    .org 0xD18A8
orbit_loop_head:
    ldr r1, frame_tail_address_2  @ 0x080D18A8
    bx r1
    .align 2
frame_tail_address_2:
    .word 0x080D2331

@ The frame tail of that routine: countdown, flag word, frame wait, t + 1;
@ at 400 the exit, otherwise the loop head again through a BL used as a
@ long branch.
    .org 0xD2330
frame_tail:
    bl countdown              @ 0x080D2330
    ldr r0, [sp, #92]         @ 0x080D2334: base
    ldr r1, flag_offset
    adds r0, r0, r1
    movs r1, #1
    str r1, [r0]
    movs r0, #1
    bl frame_wait             @ 0x080D2340
    ldr r0, [sp, #80]         @ 0x080D2344: t
    adds r0, #1
    str r0, [sp, #80]
    movs r1, #200
    lsls r1, r1, #1
    cmp r0, r1
    beq orbit_exit            @ 0x080D2350
    bl orbit_loop_head        @ 0x080D2352
@ Stand-in for the exit: the routine's epilogue.
orbit_exit:
    effect_return 356         @ 0x080D2356

    .org 0xD23F0
flag_offset:
    .word 0x40                @ 0x080D23F0

@ The fifth effect routine's floor test (the object at r8): at most
@ 0x380000 (signed) goes on with the next object in battle_vfx; otherwise
@ the object lands: state 1, y on the floor.
    .org 0xD3F84
floor_test:
    mov r0, r8                @ 0x080D3F84
    ldr r0, [r0, #4]
    movs r1, #0xE0
    lsls r1, r1, #14
    cmp r0, r1
    ble next_object           @ 0x080D3F8E
    mov r2, r8                @ 0x080D3F90: the landing
    movs r0, #1
    str r0, [r2, #8]
    str r1, [r2, #4]
@ Stand-in for the rest of the landing.
    bx lr

@ Stand-in for battle_vfx's next-object step: back to the caller.
    .org 0xD4046
next_object:
    bx lr                     @ 0x080D4046

@ Stand-in for summon_vfx's loader 0x080E0524: notes r0-r3.
    .org 0xE0524
loader:
    ldr r4, loader_note
    str r0, [r4]
    str r1, [r4, #4]
    str r2, [r4, #8]
    str r3, [r4, #12]
    bx lr
    .align 2
loader_note:
    .word 0x02000140

@ Stand-in for spell_script's builder 0x080ED408: notes r1-r3 and the
@ stack word for slot r0 (16 bytes per slot from 46 on).
    .org 0xED408
builder:
    ldr r4, builder_note
    subs r0, #46
    lsls r0, r0, #4
    adds r4, r4, r0
    str r1, [r4]
    str r2, [r4, #4]
    str r3, [r4, #8]
    ldr r0, [sp]
    str r0, [r4, #12]
    bx lr
    .align 2
builder_note:
    .word 0x02000200

@ The thunks' targets: r0 + 1 in Thumb, r0 + 2 in ARM.
    .org 0x100100
    .thumb
thumb_target:
    adds r0, #1
    bx lr
    .org 0x100110
    .arm
arm_target:
    add r0, r0, #2
    bx lr

@ The cel sequence table.
    .org 0x100200
    .byte 10, 11, 12, 13, 14

@ The image is 8 MiB.
    .org 0x7FFFFC
    .word 0
