@ A synthetic 8 MiB cartridge image with one site of each per-site fact
@ kind, in the shape the game's code has them, and a routine that the
@ program copies into IWRAM, calls, overwrites with another and calls again.
@ Two values are known only as words of the ROM: the source of a second
@ routine copied into IWRAM, and the address of a switch's jump table.
@ facts_manifest/ beside this file names its entries and facts. Every
@ function is entered as a call from the harness (lr = its return point) and
@ returns with bx lr.
    .syntax unified
    .section .text
    .global _start

    .arm
_start:
    b _start

    .org 0xAC
    .ascii "AQME"

@ The harness's return point: a Thumb loop on itself.
    .org 0x800
    .thumb
return_point:
    b return_point

@ far_branch: a BL back to the loop head, used as a long branch; its return
@ address is reached only by the loop's exit. r0 = r0 + 5.
    .org 0x1000
    .thumb
far_loop:
    push {lr}
    movs r2, #0
far_loop_head:
    adds r2, #1
    cmp r2, #5
    bge far_loop_out              @ 0x08001008: an entry inside the loop
    bl far_loop_head              @ 0x0800100A: far branch
far_loop_out:                     @ 0x0800100E
    adds r0, r0, r2
    pop {pc}

@ An ARM stretch in the Thumb module and back, with a call through
@ mov r12, pc: r0 = 2 * r0 + 7.
    .org 0x1100
    .thumb
to_arm:
    bx pc                         @ into ARM at 0x08001104
    nop
    .arm
arm_part:                         @ 0x08001104
    ldr r1, =r12_callee
    mov r12, pc                   @ 0x08001108: the call site
    bx r1
arm_return:                       @ 0x08001110: a fragment of its own
    add r0, r0, #7
    bx lr                         @ back to the Thumb caller
    .pool
    .org 0x1140
r12_callee:                       @ returns through r12
    add r0, r0, r0
    bx r12

@ local_loop: an entry inside the loop's body (0x08001204); the loop
@ stays inside the fragment that starts at 0x08001200.
@ r0 = r0 + r1 * 15, r1 = r1 * 16.
    .org 0x1200
    .thumb
kept_loop:
    movs r2, #0
kept_loop_head:                   @ 0x08001202
    adds r0, r0, r1
kept_loop_inner:                  @ 0x08001204: an entry
    lsls r1, r1, #1
    adds r2, #1
    cmp r2, #4
    blt kept_loop_head            @ 0x0800120A
    bx lr

@ data_as_code: a literal word that the function loads and then runs.
@ r0 = r0 + 0x47703005 + 5.
    .org 0x1300
    .thumb
runs_its_pool:
    ldr r1, [pc, #0]              @ the word at 0x08001304
    adds r0, r0, r1
    .hword 0x3005                 @ 0x08001304: adds r0, #5 as code
    .hword 0x4770                 @ bx lr as code
    .hword 0xE801                 @ 0x08001308: undefined as code, an entry all the same
    .hword 0xE802

@ jump_case: r0 selects a case through a table of code words.
    .org 0x1400
    .thumb
switch:
    lsls r2, r0, #2
    ldr r3, =case_table
    ldr r3, [r3, r2]
    mov pc, r3
    .pool
    .org 0x1410
case0:
    movs r0, #10
    bx lr
case1:                            @ 0x08001414
    movs r0, #20
    bx lr
    .align 2
case_table:                       @ 0x08001418
    .word case0
    .word case1

@ direct_call: a Thumb BL into module beta. r0 = 2 * r0 + 1.
    .org 0x1500
    .thumb
calls_beta:
    push {lr}
    bl beta_double                @ 0x08001502
    adds r0, #1
    pop {r1}
    bx r1                         @ 0x0800150A: the pop-and-return epilogue

@ The copied routine's program: copies A into IWRAM, calls it, copies B over
@ it, calls again. r0 = A(3, 4) + B(3, 4) = 107 + 55.
    .org 0x1600
    .thumb
ram_program:
    push {r4-r7, lr}
    ldr r4, =routine_a
    ldr r5, =0x03000000
    ldmia r4!, {r0-r3}
    stmia r5!, {r0-r3}
    ldmia r4!, {r0-r3}
    stmia r5!, {r0-r3}
    movs r0, #3
    movs r1, #4
    ldr r3, =0x03000000
    bl call_via_r3
    adds r6, r0, #0
    ldr r4, =routine_b
    ldr r5, =0x03000000
    ldmia r4!, {r0-r3}
    stmia r5!, {r0-r3}
    movs r0, #3
    movs r1, #4
    ldr r3, =0x03000000
    bl call_via_r3
    adds r0, r0, r6
    pop {r4-r7}
    pop {r1}
    bx r1
    .pool

    .org 0x1700
    .thumb
call_via_r3:
    bx r3

@ idle_backedge and fragment_end: a counting loop whose back edge is marked
@ idle, in a fragment cut before its tail (the tail has no entry, so it runs
@ on the miss path). r0 = r0 + 3 + 9.
    .org 0x1800
    .thumb
poll:
    movs r1, #3
poll_head:                        @ 0x08001802
    adds r0, #1
    subs r1, #1
    bne poll_head                 @ 0x08001806
    movs r2, #9                   @ 0x08001808: past the fragment's end
    adds r0, r0, r2
    bx lr

@ far_branch in ARM: the same loop shape. r0 = r0 + 3.
    .org 0x1900
    .arm
arm_far_loop:
    stmfd sp!, {lr}
    mov r2, #0
arm_far_head:                     @ 0x08001908
    add r2, r2, #1
    cmp r2, #3
    bge arm_far_out
    bl arm_far_head               @ 0x08001914: far branch
arm_far_out:                      @ 0x08001918
    add r0, r0, r2
    ldmfd sp!, {lr}
    bx lr

@ The ROM-word copy: the program reads where the routine lies from the word
@ at 0x08003400, copies its 32 bytes to 0x03000100 and calls it.
@ r0 = r0 * r1 + 1.
    .org 0x1A00
    .thumb
word_copy_program:
    push {r4-r7, lr}
    ldr r4, =copy_source_word
    ldr r4, [r4]                  @ the source: what the ROM word holds
    ldr r5, =0x03000100
    movs r6, #8
word_copy_loop:
    ldmia r4!, {r7}
    stmia r5!, {r7}
    subs r6, #1
    bne word_copy_loop
    ldr r3, =0x03000100
    bl call_via_r3
    pop {r4-r7}
    pop {r1}
    bx r1
    .pool

@ The ROM-word switch: r0 selects a case through a table whose address the
@ word at 0x08001B08 holds.
    .org 0x1B00
    .thumb
word_switch:
    lsls r2, r0, #2
    ldr r3, table_word
    ldr r3, [r3, r2]
    mov pc, r3
    .align 2
table_word:                       @ 0x08001B08
    .word word_case_table
    .org 0x1B10
word_case0:
    movs r0, #30
    bx lr
word_case1:                       @ 0x08001B14
    movs r0, #40
    bx lr

@ Module beta.
    .org 0x2000
    .thumb
beta_double:
    lsls r0, r0, #1
    bx lr

@ Routine A, run at 0x03000000 (32 bytes copied): r0 = r0 + r1 + 100; a
@ second entry at 0x03000010: r0 = r0 - r1.
    .org 0x3000
    .arm
routine_a:
    add r0, r0, r1
    add r0, r0, #100
    bx lr
    nop
    sub r0, r0, r1                @ runs at 0x03000010
    bx lr
    nop
    nop

@ Routine B, copied over A (16 bytes): r0 = 55.
    .org 0x3100
routine_b:
    mov r0, #55
    bx lr
    nop
    nop

@ Routine C, copied to 0x03000100 from where the word at 0x08003400 says:
@ r0 = r0 * r1 + 1; a second entry at 0x03000110: r0 = r0 ^ r1.
    .org 0x3200
    .arm
routine_c:
    mul r2, r0, r1
    add r0, r2, #1
    bx lr
    nop
    eor r0, r0, r1                @ runs at 0x03000110
    bx lr
    nop
    nop

    .org 0x3400
copy_source_word:
    .word routine_c

    .org 0x3500
word_case_table:
    .word word_case0
    .word word_case1

@ Zero up to the end of the 8 MiB image.
    .org 0x7FFFFC
    .word 0
