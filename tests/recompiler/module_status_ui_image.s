@ A synthetic 8 MiB cartridge image with the project's own assembly of the
@ status_ui routines whose steps are given instruction by instruction, each
@ at its own address: the screen wrapper, the slot-19 set-up and tear-down
@ (its wait for the window goes round through the frame wait) and three
@ empty routines, the record and the triple colour scaler (each channel
@ multiplied through the 16.16 product routine a literal word names, entered
@ with mov r12, pc; bx r4 and returning through r12), the zero-wrap kind
@ step, the three-state kind advance, the counter decrement, the counter
@ step, the empty routine, the frame line with its six switches through
@ jump tables, and the ten-tile remap with its idle pixel loop.
@
@ The product routine is a stand-in of the project's own in ARM code (a row
@ of module_status_ui_manifest/, which names the rows and facts); the
@ routines of other modules the slot-19 routines call are stand-ins at the
@ callees' addresses, running through the miss path. Literal
@ words hold test values: field offsets inside the scratch RAM and the
@ counter record there.
    .syntax unified
    .section .text
    .global _start

    .equ kCounterRecord, 0x02000400

    .include "module_image_head.inc"

@ The 16.16 product: r0 = (r0 x r1) >> 16 from the 64-bit signed product;
@ r3-r7 kept, r1 and r2 changed; back in Thumb state at r12 + 1.
    .org 0x1100
    .arm
product:
    push {r3}
    smull r2, r3, r0, r1
    mov r0, r2, lsr #16
    orr r0, r0, r3, lsl #16
    pop {r3}
    add r12, r12, #1
    bx r12

@ Stand-in n counts its calls in the word kCalls + 4n, keeps r0-r3 of its
@ last call at kArgs + 16n and answers with word k - 1 of its result list
@ at kResults + 16n on its k-th call.
    .equ kCalls, 0x02000C00
    .equ kArgs, 0x02000C40
    .equ kResults, 0x02000D00
    .equ kWindowField, 0x02000B10

    .include "module_stand_in.inc"

    .thumb
    .org 0x2DD8
slot_release_stand_in:            @ boot's work-slot release
    stand_in 0
    bx lr
    .ltorg
    .org 0x30F8
frame_wait_stand_in:              @ boot's frame wait: its answer becomes the
    stand_in 1                    @ block's window field
    ldr r1, =kWindowField
    str r0, [r1]
    bx lr
    .ltorg
    .org 0x3F3C
region_release_stand_in:          @ boot's region release
    stand_in 2
    bx lr
    .ltorg
    .org 0x48F4
slot_claim_stand_in:              @ boot's work-slot allocator
    stand_in 3
    bx lr
    .ltorg
    .org 0x16418
window_reset_stand_in:            @ window_ui's window reset
    stand_in 4
    bx lr
    .ltorg
    .org 0x17394
idle_test_stand_in:               @ window_ui's window idle test
    stand_in 5
    bx lr
    .ltorg
    .org 0x1C49C
screen_stand_in:                  @ window_ui's screen routine
    stand_in 6
    bx lr
    .ltorg

@ Screen wrapper.
    .org 0x1C924
screen_wrapper:
    push {lr}
    bl screen_stand_in
    pop {r0}                      @ 0x0801C92A
    bx r0
    .align 2

@ Slot-19 set-up: claims the block and clears two of its halfwords.
slot_19_setup:                    @ 0x0801C930
    push {lr}
    ldr r1, slot_19_size
    movs r0, #19
    bl slot_claim_stand_in
    adds r2, r0, #0               @ 0x0801C93A
    movs r3, #0
    adds r2, #0x46
    strh r3, [r2]
    ldr r2, slot_19_cleared
    adds r0, r0, r2
    strh r3, [r0]
    pop {r0}
    bx r0
slot_19_size:                     @ 0x0801C94C
    .word 0x40
slot_19_cleared:
    .word 0x3A

@ Slot-19 tear-down: closes the block's window, waits frame by frame until
@ it is idle, releases the recorded regions and the slot.
slot_19_teardown:                 @ 0x0801C954
    push {r5, r6, lr}
    ldr r3, slot_19_pointer
    ldr r2, slot_19_window
    ldr r5, [r3]
    adds r0, r5, r2
    ldr r0, [r0]
    movs r1, #0
    bl window_reset_stand_in
    ldr r6, slot_19_window        @ 0x0801C966
    adds r6, r6, r5
    b 2f
1:  movs r0, #1                   @ 0x0801C96C
    bl frame_wait_stand_in
2:  ldr r0, [r6]                  @ 0x0801C972
    bl idle_test_stand_in
    cmp r0, #0                    @ 0x0801C978
    beq 1b
    adds r0, r5, #0
    adds r0, #0x46
    ldrh r0, [r0]
    cmp r0, #0
    beq 3f
    adds r0, r5, #0
    adds r0, #0x48
    ldrh r0, [r0]
    bl region_release_stand_in
3:  ldr r2, slot_19_second        @ 0x0801C990
    adds r0, r5, r2
    ldrh r0, [r0]
    cmp r0, #0
    beq 4f
    adds r0, r5, r2
    adds r0, #2
    ldrh r0, [r0]
    bl region_release_stand_in
4:  movs r0, #19                  @ 0x0801C9A4
    bl slot_release_stand_in
    pop {r5, r6}                  @ 0x0801C9AA
    pop {r0}
    bx r0
slot_19_pointer:                  @ 0x0801C9B0: the word that holds the block
    .word 0x02000B80
slot_19_window:
    .word 0x10
slot_19_second:
    .word 0x20

@ Three empty routines, 4 bytes apart.
empty_1:                          @ 0x0801C9BC
    bx lr
    .align 2
empty_2:
    bx lr
    .align 2
empty_3:
    bx lr

@ Record colour scaler: r0 = record, r1-r3 = red, green and blue scales.
    .org 0x1CBD4
    .thumb
record_scaler:
    push {r5, r6, r7, lr}
    adds r5, r0, #0
    adds r6, r2, #0
    ldr r2, record_red_offset
    adds r2, r5, r2
    ldrh r0, [r2]
    ldr r4, record_product
    lsls r0, r0, #16
    mov r12, pc                   @ 0x0801CBE4
    bx r4
@ 0x0801CBE8
    movs r1, #0xAF
    lsls r1, r1, #3
    adds r2, r1, r5
    asrs r7, r0, #16
    ldrh r0, [r2]
    adds r1, r6, #0
    lsls r0, r0, #16
    movs r0, r0                   @ 0x0801CBF6
    mov r12, pc
    bx r4
@ 0x0801CBFC
    ldr r2, record_blue_offset
    adds r5, r5, r2
    asrs r6, r0, #16
    ldrh r0, [r5]
    adds r1, r3, #0
    lsls r0, r0, #16
    mov r12, pc                   @ 0x0801CC08
    bx r4
@ 0x0801CC0C: the clamps, each at its own entry
    asrs r0, r0, #16
    cmp r7, #0
    bge 1f
    movs r7, #0
1:  cmp r6, #0                    @ 0x0801CC14
    bge 1f
    movs r6, #0
1:  cmp r0, #0                    @ 0x0801CC1A
    bge 1f
    movs r0, #0
1:  cmp r7, #31                   @ 0x0801CC20
    ble 1f
    movs r7, #31
1:  cmp r6, #31                   @ 0x0801CC26
    ble 1f
    movs r6, #31
1:  cmp r0, #31                   @ 0x0801CC2C
    ble 1f
    movs r0, #31
1:  lsls r3, r6, #5               @ 0x0801CC32: pack
    lsls r0, r0, #10
    adds r0, r0, r3
    adds r0, r0, r7
    lsls r0, r0, #16
    lsrs r0, r0, #16
    pop {r5, r6, r7}
    pop {r1}
    bx r1
record_red_offset:                @ 0x0801CC44
    .word 0x574
record_product:
    .word product
record_blue_offset:
    .word 0x57A

@ Triple colour scaler: r0 = the three signed halfwords, r1-r3 = scales.
triple_scaler:                    @ 0x0801CC50
    push {r5, r6, r7, lr}
    adds r5, r0, #0
    adds r6, r2, #0
    movs r2, #0
    ldrsh r0, [r5, r2]
    ldr r4, triple_product
    lsls r0, r0, #16
    movs r0, r0                   @ 0x0801CC5E
    mov r12, pc
    bx r4
@ 0x0801CC64
    asrs r7, r0, #16
    movs r2, #2
    ldrsh r0, [r5, r2]
    adds r1, r6, #0
    lsls r0, r0, #16
    movs r0, r0
    mov r12, pc                   @ 0x0801CC70
    bx r4
@ 0x0801CC74
    asrs r6, r0, #16
    movs r2, #4
    ldrsh r0, [r5, r2]
    adds r1, r3, #0
    lsls r0, r0, #16
    movs r0, r0
    mov r12, pc                   @ 0x0801CC80
    bx r4
@ 0x0801CC84: the clamps in this routine's own order
    asrs r0, r0, #16
    cmp r7, #0
    bge 1f
    movs r7, #0
1:  cmp r7, #31                   @ 0x0801CC8C
    ble 1f
    movs r7, #31
1:  cmp r6, #0                    @ 0x0801CC92
    bge 1f
    movs r6, #0
1:  cmp r6, #31                   @ 0x0801CC98
    ble 1f
    movs r6, #31
1:  cmp r0, #0                    @ 0x0801CC9E
    bge 1f
    movs r0, #0
1:  cmp r0, #31                   @ 0x0801CCA4
    ble 1f
    movs r0, #31
1:  lsls r3, r6, #5               @ 0x0801CCAA
    lsls r0, r0, #10
    adds r0, r0, r3
    adds r0, r0, r7
    lsls r0, r0, #16
    lsrs r0, r0, #16
    pop {r5, r6, r7}
    pop {r1}
    bx r1
triple_product:                   @ 0x0801CCBC
    .word product

@ Zero-wrap kind step: the kind halfword at r0 + its offset word.
    .org 0x1CE48
zero_wrap_step:
    push {lr}
    ldr r3, zero_wrap_offset
    adds r0, r0, r3
    ldrh r2, [r0]
    adds r3, r2, #0
    cmp r3, #0
    bne 1f
    movs r3, #2
    b 2f
1:  ldr r3, zero_wrap_step_size   @ 0x0801CE5A
    adds r3, r2, r3
2:  strh r3, [r0]                 @ 0x0801CE5E
    pop {r0}
    bx r0
zero_wrap_offset:                 @ 0x0801CE64
    .word 0x10
zero_wrap_step_size:
    .word 0x00012345

@ Three-state kind advance.
three_state_advance:              @ 0x0801CE6C
    push {lr}
    ldr r3, three_state_offset
    adds r0, r0, r3
    ldrh r3, [r0]
    movs r2, #128
    adds r3, #1
    strh r3, [r0]
    lsls r2, r2, #10
    lsls r3, r3, #16
    cmp r3, r2
    bls 1f
    movs r3, #0
    strh r3, [r0]
1:  pop {r0}                      @ 0x0801CE86
    bx r0
    .align 2
three_state_offset:               @ 0x0801CE8C
    .word 0x20

@ Counter decrement: the kind picks one of three byte counters.
counter_decrement:                @ 0x0801CE90
    push {lr}
    ldr r3, decrement_kind_offset
    adds r0, r0, r3
    ldrh r3, [r0]
    cmp r3, #1
    beq 3f
    cmp r3, #1
    bgt 1f
    cmp r3, #0
    beq 2f
    b 6f
1:  cmp r3, #2                    @ 0x0801CEA6
    beq 4f
    b 6f
2:  ldr r3, decrement_record      @ 0x0801CEAC: kind 0
    movs r2, #131
    lsls r2, r2, #2
    b 5f
3:  ldr r3, decrement_record      @ 0x0801CEB4: kind 1
    ldr r2, decrement_counter_1
    b 5f
4:  ldr r3, decrement_record      @ 0x0801CEBA: kind 2
    ldr r2, decrement_counter_2
5:  adds r1, r3, r2               @ 0x0801CEBE
    ldrb r2, [r1]
    adds r3, r2, #0
    cmp r3, #0
    beq 6f
    adds r3, #255
    strb r3, [r1]
6:  pop {r0}                      @ 0x0801CECC
    bx r0
decrement_kind_offset:            @ 0x0801CED0
    .word 0x30
decrement_record:
    .word kCounterRecord
decrement_counter_1:
    .word 0x21
decrement_counter_2:
    .word 0x22

@ Counter step: raises the picked counter up to its kind's limit.
counter_step:                     @ 0x0801CEE0
    push {lr}
    ldr r3, step_kind_offset
    adds r0, r0, r3
    ldrh r3, [r0]
    cmp r3, #1
    beq 3f
    cmp r3, #1
    bgt 1f
    cmp r3, #0
    beq 2f
    b 6f
1:  cmp r3, #2                    @ 0x0801CEF6
    beq 4f
    b 6f
2:  ldr r3, step_record           @ 0x0801CEFC: kind 0, limit 1
    movs r2, #131
    lsls r2, r2, #2
    adds r1, r3, r2
    ldrb r2, [r1]
    adds r3, r2, #0
    cmp r3, #1
    bhi 6f
    b 5f
3:  ldr r3, step_record           @ 0x0801CF0E: kind 1, limit 23
    ldr r2, step_counter_1
    adds r1, r3, r2
    ldrb r2, [r1]
    adds r3, r2, #0
    cmp r3, #23
    bhi 6f
    b 5f
4:  ldr r3, step_record           @ 0x0801CF1E: kind 2, limit 14
    ldr r2, step_counter_2
    adds r1, r3, r2
    ldrb r2, [r1]
    adds r3, r2, #0
    cmp r3, #14
    bhi 6f
5:  adds r3, #1                   @ 0x0801CF2C
    strb r3, [r1]
6:  pop {r0}                      @ 0x0801CF30
    bx r0
step_kind_offset:                 @ 0x0801CF34
    .word 0x40
step_record:
    .word kCounterRecord
step_counter_1:
    .word 0x21
step_counter_2:
    .word 0x22

@ The empty routine.
empty_routine:                    @ 0x0801CF44
    bx lr

@ The release routine's stand-in: keeps r0-r3 of its last call and counts
@ its calls (the frame line hands it the cells it overwrites).
    .equ kReleaseArgs, 0x02000F00
    .org 0x1E260
release_stand_in:
    push {r4, r5}
    ldr r4, =kReleaseArgs
    stmia r4!, {r0-r3}
    ldr r5, [r4]
    adds r5, #1
    str r5, [r4]
    pop {r4, r5}
    bx lr
    .ltorg

@ Frame line: r0 = window record, r1 = x0, r2 = y0, r3 = x1, y1 in the
@ caller's first stack word. r5 = record, r7 = x0, r8 = y0, r10 = x1,
@ r6 = y1, r9 = the work area, r4 = the running coordinate, r0 = the cell,
@ r1 = its value, r2 = the case offset. Each switch jumps through a table
@ whose address a literal word holds; these tables lie in the gaps behind
@ the jumps, their entries alternating between the switch's two cases.
@ The nops keep the stated fragment pcs.
    .org 0x1E41C
frame_line:
    push {r5, r6, r7, lr}
    mov r7, r10
    mov r6, r9
    mov r5, r8
    push {r5, r6, r7}
    adds r5, r0, #0
    adds r7, r1, #0
    mov r8, r2
    mov r10, r3
    ldr r6, [sp, #28]
    ldr r0, line_work_area
    ldr r0, [r0]
    mov r9, r0
    cmp r7, r10
    beq line_same_column
    b line_other_column
line_same_column:                 @ 0x0801E43C
    cmp r8, r6
    bne line_vertical
    b line_exit
line_vertical:                    @ 0x0801E442
    cmp r8, r6
    bls line_rows_ordered
    mov r3, r8
    mov r8, r6
    adds r6, r3, #0
line_rows_ordered:                @ 0x0801E44C
    ldrh r0, [r5, #0xC]
    adds r0, r0, r7
    ldrh r1, [r5, #0xE]
    add r1, r8
    movs r2, #1
    mov r3, r8
    subs r3, r6, r3
    bl release_stand_in
@ 0x0801E45E
    ldrh r3, [r5, #0xE]
    add r3, r8
    lsls r3, r3, #5
    ldrh r2, [r5, #0xC]
    adds r3, r3, r2
    adds r3, r3, r7
    lsls r3, r3, #1
    add r3, r9
    adds r0, r3, #0
    mov r4, r8
    nop
    nop
    nop
v_first:                          @ 0x0801E478
    ldr r2, line_case_offset
    mov r3, r8
    cmp r4, r3
    bne v_last
    ldrh r1, [r0]
    adds r1, r1, r2
    cmp r1, #15
    bhi v_default
    ldr r3, line_v_first_table
    lsls r1, r1, #2
    ldr r3, [r3, r1]
    mov pc, r3                    @ 0x0801E48E
    .align 2
v_first_table:
    .word v_first_a + 1
    .word v_first_b + 1
    .word v_first_a + 1
    .word v_first_b + 1
    .word v_first_a + 1
    .word v_first_b + 1
    .word v_first_a + 1
    .word v_first_b + 1
    .word v_first_a + 1
    .word v_first_b + 1
    .word v_first_a + 1
    .word v_first_b + 1
    .word v_first_a + 1
    .word v_first_b + 1
    .word v_first_a + 1
    .word v_first_b + 1
v_first_a:                        @ 0x0801E4D0
    ldr r1, line_v_first_a
    b v_store
v_first_b:
    ldr r1, line_v_first_b
    b v_store
v_last:                           @ 0x0801E4D8
    cmp r4, r6
    bne v_middle
    ldrh r1, [r0]
    adds r1, r1, r2
    cmp r1, #16
    bhi v_default
    ldr r3, line_v_last_table
    lsls r1, r1, #2
    ldr r3, [r3, r1]
    mov pc, r3                    @ 0x0801E4EA
    .align 2
v_last_table:
    .word v_last_a + 1
    .word v_last_b + 1
    .word v_last_a + 1
    .word v_last_b + 1
    .word v_last_a + 1
    .word v_last_b + 1
    .word v_last_a + 1
    .word v_last_b + 1
    .word v_last_a + 1
    .word v_last_b + 1
    .word v_last_a + 1
    .word v_last_b + 1
    .word v_last_a + 1
    .word v_last_b + 1
    .word v_last_a + 1
    .word v_last_b + 1
    .word v_last_a + 1
v_last_a:                         @ 0x0801E530
    ldr r1, line_v_last_a
    b v_store
v_last_b:
    ldr r1, line_v_last_b
    b v_store
v_middle:                         @ 0x0801E538
    ldrh r1, [r0]
    adds r1, r1, r2
    cmp r1, #5
    bhi v_default
    ldr r3, line_v_middle_table
    lsls r1, r1, #2
    ldr r3, [r3, r1]
    mov pc, r3                    @ 0x0801E546
    .align 2
v_middle_table:
    .word v_middle_case + 1
    .word v_middle_case + 1
    .word v_middle_case + 1
    .word v_middle_case + 1
    .word v_middle_case + 1
    .word v_middle_case + 1
v_middle_case:                    @ 0x0801E560
    ldr r1, line_middle
    b v_store
v_default:                        @ 0x0801E564
    ldr r1, line_v_default
v_store:                          @ 0x0801E566
    strh r1, [r0]
    adds r0, #64
    adds r4, #1
    cmp r4, r6
    bls v_first
    b line_exit
line_other_column:                @ 0x0801E572
    cmp r8, r6
    beq line_horizontal
    b line_exit
line_horizontal:                  @ 0x0801E578
    cmp r7, r10
    bne line_order_columns
    b line_exit
line_order_columns:               @ 0x0801E57E
    cmp r7, r10
    bls line_columns_ordered
    adds r3, r7, #0
    mov r7, r10
    mov r10, r3
line_columns_ordered:             @ 0x0801E588
    ldrh r0, [r5, #0xC]
    adds r0, r0, r7
    ldrh r1, [r5, #0xE]
    add r1, r8
    mov r2, r10
    subs r2, r2, r7
    movs r3, #1
    bl release_stand_in
@ 0x0801E59A
    ldrh r3, [r5, #0xE]
    add r3, r8
    lsls r3, r3, #5
    ldrh r2, [r5, #0xC]
    adds r3, r3, r2
    adds r3, r3, r7
    lsls r3, r3, #1
    add r3, r9
    adds r0, r3, #0
    adds r4, r7, #0
    nop
    nop
    nop
h_first:                          @ 0x0801E5B4
    ldr r2, line_case_offset
    adds r3, r7, #0
    cmp r4, r3
    bne h_last
    ldrh r1, [r0]
    adds r1, r1, r2
    cmp r1, #17
    bhi h_default
    ldr r3, line_h_first_table
    lsls r1, r1, #2
    ldr r3, [r3, r1]
    mov pc, r3                    @ 0x0801E5CA
    .align 2
h_first_table:
    .word h_first_a + 1
    .word h_first_b + 1
    .word h_first_a + 1
    .word h_first_b + 1
    .word h_first_a + 1
    .word h_first_b + 1
    .word h_first_a + 1
    .word h_first_b + 1
    .word h_first_a + 1
    .word h_first_b + 1
    .word h_first_a + 1
    .word h_first_b + 1
    .word h_first_a + 1
    .word h_first_b + 1
    .word h_first_a + 1
    .word h_first_b + 1
    .word h_first_a + 1
    .word h_first_b + 1
h_first_a:                        @ 0x0801E614
    ldr r1, line_h_first_a
    b h_store
h_first_b:
    ldr r1, line_h_first_b
    b h_store
h_last:                           @ 0x0801E61C
    cmp r4, r10
    bne h_middle
    ldrh r1, [r0]
    adds r1, r1, r2
    cmp r1, #18
    bhi h_default
    ldr r3, line_h_last_table
    lsls r1, r1, #2
    ldr r3, [r3, r1]
    mov pc, r3                    @ 0x0801E62E
    .align 2
h_last_table:
    .word h_last_a + 1
    .word h_last_b + 1
    .word h_last_a + 1
    .word h_last_b + 1
    .word h_last_a + 1
    .word h_last_b + 1
    .word h_last_a + 1
    .word h_last_b + 1
    .word h_last_a + 1
    .word h_last_b + 1
    .word h_last_a + 1
    .word h_last_b + 1
    .word h_last_a + 1
    .word h_last_b + 1
    .word h_last_a + 1
    .word h_last_b + 1
    .word h_last_a + 1
    .word h_last_b + 1
    .word h_last_a + 1
h_last_a:                         @ 0x0801E67C
    ldr r1, line_h_last_a
    b h_store
h_last_b:
    ldr r1, line_h_last_b
    b h_store
h_middle:                         @ 0x0801E684
    ldrh r1, [r0]
    adds r1, r1, r2
    cmp r1, #6
    bhi h_default
    ldr r3, line_h_middle_table
    lsls r1, r1, #2
    ldr r3, [r3, r1]
    mov pc, r3                    @ 0x0801E692
    .align 2
h_middle_table:
    .word h_middle_case + 1
    .word h_middle_case + 1
    .word h_middle_case + 1
    .word h_middle_case + 1
    .word h_middle_case + 1
    .word h_middle_case + 1
    .word h_middle_case + 1
h_middle_case:                    @ 0x0801E6B0
    ldr r1, line_middle
    b h_store
h_default:                        @ 0x0801E6B4
    ldr r1, line_h_default
h_store:                          @ 0x0801E6B6
    strh r1, [r0]
    adds r0, #2
    adds r4, #1
    cmp r4, r10
    bhi line_exit
    b h_first
line_exit:                        @ 0x0801E6C2
    pop {r5, r6, r7}
    mov r8, r5
    mov r9, r6
    mov r10, r7
    pop {r5, r6, r7}
    pop {r0}
    bx r0
line_work_area:                   @ 0x0801E6D0
    .word 0x02000F80
line_case_offset:
    .word 0xFFFFFF00
line_v_first_table:
    .word v_first_table
line_v_first_a:
    .word 0x00011111
line_v_first_b:
    .word 0x00002222
line_v_last_table:
    .word v_last_table
line_v_last_a:
    .word 0x00003333
line_v_last_b:
    .word 0x00004444
line_v_middle_table:
    .word v_middle_table
line_middle:
    .word 0x00005555
line_v_default:
    .word 0xDEAD0AAA
line_h_first_table:
    .word h_first_table
line_h_first_a:
    .word 0x00006666
line_h_first_b:
    .word 0x00007777
line_h_last_table:
    .word h_last_table
line_h_last_a:
    .word 0x00008888
line_h_last_b:
    .word 0x00009999
line_h_middle_table:
    .word h_middle_table
line_h_default:                   @ 0x0801E718
    .word 0xBEEF0BBB

@ Ten-tile remap: r0 = destination of twenty tiles. Pass k (0, 1) maps each
@ pixel of the ten source tiles through table entries 16k to 16k + 15. The
@ pixel loop closes inside its fragment; the game marks its back edge idle.
@ r9 = k, r6 = 16k, r11 = tile, r7 = the source tile, r8 = the output
@ pointer, r5 = halfword, r1 = the source halfword, r0 = the result, r4 =
@ pixel. The nops keep the stated fragment pcs.
    .org 0x21A18
ten_tile_remap:
    push {r5, r6, r7, lr}
    mov r7, r11
    mov r6, r10
    mov r5, r9
    push {r5, r6, r7}
    mov r7, r8
    push {r7}
    mov r8, r0
    movs r3, #0
    mov r9, r3
    nop
    nop
remap_pass:                       @ 0x08021A30
    mov r3, r9
    lsls r6, r3, #4
    movs r3, #0
    mov r11, r3
    nop
remap_tile:                       @ 0x08021A3A
    mov r3, r11
    lsls r3, r3, #5
    ldr r7, remap_source
    adds r7, r7, r3
    movs r5, #0
    nop
    nop
    nop
remap_halfword:                   @ 0x08021A4A
    lsls r3, r5, #1
    ldrh r1, [r7, r3]
    movs r0, #0
    movs r4, #0
remap_pixel:                      @ 0x08021A52
    movs r3, #15
    ands r3, r1
    adds r3, r6, r3
    lsls r3, r3, #1
    ldr r2, remap_tables
    ldrh r3, [r2, r3]
    adds r2, r4, #0
    lsls r2, r2, #2
    lsls r3, r2
    orrs r0, r3
    lsrs r1, r1, #4
    adds r4, #1
    cmp r4, #3
    ble remap_pixel               @ 0x08021A6C
    lsls r3, r5, #1
    mov r2, r8
    strh r0, [r2, r3]
    adds r5, #1
    cmp r5, #15
    ble remap_halfword
    movs r3, #32
    add r8, r3
    mov r3, r11
    adds r3, #1
    mov r11, r3
    cmp r3, #9
    ble remap_tile
    mov r3, r9
    adds r3, #1
    mov r9, r3
    cmp r3, #1
    ble remap_pass
    pop {r3, r5, r6, r7}
    mov r8, r3
    mov r9, r5
    mov r10, r6
    mov r11, r7
    pop {r5, r6, r7}
    pop {r0}
    bx r0
    .org 0x21AA8
remap_source:                     @ ten tiles of the case
    .word 0x02000800
remap_tables:                     @ two 16-entry halfword tables
    .word 0x02000A00

@ The image is 8 MiB.
    .org 0x7FFFFC
    .word 0
