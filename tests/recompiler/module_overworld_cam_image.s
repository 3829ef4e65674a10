@ A synthetic 8 MiB cartridge image with the project's own assembly of the
@ overworld_cam routines whose steps are given closely enough to write them
@ at their own addresses, with every fragment entry where the manifest
@ put it: the state reset entry and the state reset with its DMA wait, the
@ record lookups, the two-way byte copy, the member average, the digit stamp,
@ the gauge ratio refresh and adjusts, the entry eligibility tests, the
@ first-empty and find-by-id slot scans, the slot bit writers, the grant
@ information and counter routines, the 180-byte record lookup, the flag bit
@ array with its byte and nibble views, the member count, the curve lookup
@ and its three formulas, the random step and percent roll, the
@ base-percentage switch with its jump table, the grid entry lookup and
@ halfword read, and the item grant with the held-item add and the side-list
@ append and remove.
@ Where the stated steps need fewer instructions than the stated layout, nops
@ keep every stated pc. The ROM words point into the 4 KiB of EWRAM that the
@ tests clear for each case (the layout below), or at tables of this image.
@ module_overworld_cam_manifest/ beside this file names the rows and facts.
    .syntax unified
    .section .text
    .global _start

    .equ UNITS, 0x02000000          @ unit records 0-7, 332 bytes each
    .equ FLAGS, 0x02000A60          @ the 512-byte flag bit array
    .equ MEMBERS, 0x02000A68        @ member block: the member list at +504
    .equ SIDE0, 0x02000C70          @ side 0's block: entries at +8, count at +264
    .equ BLOCK_PTR, 0x02000D80      @ the pointer to the records of ids 128-133
    .equ ENTRY_DEFS, 0x02000E00     @ entry definition records, 44 bytes each
    .equ COUNTERS, 0x02000F60       @ 128 byte counters
    .equ KINDS, 0x08200000          @ kind records (only addressed)
    .equ RECORDS_180, 0x08240000    @ 180-byte records (only addressed)
    .equ GRANT_INFO, 0x08230000     @ grant information records
    .equ COUNTER_MAP, 0x08220000    @ counter index map
    .equ WORD_TABLE, 0x08250000     @ boot's word table: word 3 names the digit record
    .equ DIGITS, 0x02000FE0         @ the digit record's six bytes
    .equ STAMP_OPTION, 0x02000FF0   @ the stamp's option byte
    .equ RANDOM_STATE, 0x02000FF8   @ the module generator's state word
    .equ ACTOR_R0, 0x02000FFC       @ where the overworld_actor stand-in keeps its r0
    .equ GRID, 0x08260000           @ the item grid: halfword +0 of entry i is 1000 + i
    .equ CURVE, 0x08270000          @ the curve's five points (key, value)
    .equ STATE_BLOCK, 0x02000000    @ the state reset's block (over the unit records)
    .equ RESET_DEST2, 0x02000400    @ fill destinations (the control words start no fill)
    .equ RESET_DEST3, 0x02000600
    .equ RESET_DEST4, 0x02000700
    .equ RESET_A1, 0x02000800       @ the word, byte and halfwords outside the block
    .equ MEMBER_ADD_SEEN, 0x02000FE8  @ r0 and block +16 as the member add stand-in saw them

    .include "module_image_head.inc"

@ boot's long-branch veneer that the module divides through.
    .org 0x22EC
    .thumb
divide_veneer:
    ldr r3, divide_target     @ 0x080022EC
    bx r3
divide_target:                @ 0x080022F0
    .word divide + 1

@ Stand-in for the ROM's division routine behind the veneer: r0 = r0 / r1,
@ signed, truncated toward zero; 0 for a divisor of 0. Keeps r4-r11.
    .org 0x2400
divide:
    push {r4, r5, lr}
    movs r4, #0
    cmp r0, #0
    bge divide_dividend
    negs r0, r0
    adds r4, #1
divide_dividend:
    cmp r1, #0
    bgt divide_divisor
    beq divide_zero
    negs r1, r1
    adds r4, #1
divide_divisor:
    movs r2, #0
    movs r3, #0
    movs r5, #32
divide_step:
    lsls r0, r0, #1
    adcs r3, r3, r3
    lsls r2, r2, #1
    cmp r3, r1
    bcc divide_next
    subs r3, r3, r1
    adds r2, #1
divide_next:
    subs r5, #1
    bne divide_step
    movs r0, r2
    lsrs r4, r4, #1
    bcc divide_done
    negs r0, r0
divide_done:
    pop {r4, r5}
    pop {r1}
    bx r1
divide_zero:
    movs r0, #0
    b divide_done

@ Stand-in for boot's word-table lookup: r0 = the word at the table + 4 x r0.
    .org 0x2F40
word_table_lookup:
    ldr r3, word_table        @ 0x08002F40
    lsls r0, r0, #2
    ldr r0, [r3, r0]
    bx lr
word_table:                   @ 0x08002F48
    .word WORD_TABLE

@ ---------------------------------------------------------------------------
@ State reset entry: the state reset, then overworld_actor's entry thunk #1
@ with r0 = 0.
    .org 0x77320
    .thumb
reset_entry:
    push {lr}                 @ 0x08077320
    bl state_reset
reset_entry_actor:            @ 0x08077326
    movs r0, #0
    bl actor_thunk
reset_entry_return:           @ 0x0807732C
    pop {r0}
    bx r0

@ Side-block choice: r0 = 0 gives the side-0 block, any other side the
@ record of id 131.
side_block:
    push {lr}                 @ 0x08077330
    cmp r0, #0
    beq side_block_zero
    movs r0, #131
    bl unit_record            @ 0x08077338
side_block_unit:              @ 0x0807733C
    b side_block_return
side_block_zero:              @ 0x0807733E
    ldr r0, side_block_side0
side_block_return:            @ 0x08077340
    pop {r1}
    bx r1
side_block_side0:             @ 0x08077344
    .word SIDE0

@ Member average of the grade byte (+15) over the member list.
    .org 0x77348
member_average:
    push {r5, r6, r7, lr}     @ 0x08077348
    sub sp, #4
    bl member_count
member_average_count:         @ 0x08077350
    adds r7, r0, #0
    movs r6, #0
    movs r0, #0
    cmp r7, #0
    beq member_average_return
    ldr r1, member_average_block
    movs r2, #252
    lsls r2, r2, #1
    adds r1, r1, r2
    adds r5, r7, #0
    nop
    nop
member_average_loop:          @ 0x08077368
    ldrb r0, [r1]
    adds r1, #1
    str r1, [sp]
    bl unit_record
member_average_add:           @ 0x08077372
    ldrb r0, [r0, #15]
    adds r6, r6, r0
    subs r5, #1
    ldr r1, [sp]
    cmp r5, #0
    bne member_average_loop
member_average_divide:        @ 0x0807737E
    adds r0, r6, #0
    adds r1, r7, #0
    bl divide_veneer
member_average_quotient:      @ 0x08077386
    adds r6, r0, #0
member_average_return:        @ 0x08077388
    add sp, #4
    pop {r5, r6, r7}
    pop {r1}
    bx r1
member_average_block:         @ 0x08077390
    .word MEMBERS

@ Unit record lookup: ids 0-7 in the array, ids 128-133 behind the block
@ pointer plus L, any other id 0.
unit_record:
    push {lr}                 @ 0x08077394
    ldr r3, unit_record_array
    cmp r0, #7
    bhi unit_record_high
    movs r2, #166
    lsls r2, r2, #1
    adds r1, r0, #0
    muls r1, r2, r1
    adds r0, r1, r3
    b unit_record_return
unit_record_high:             @ 0x080773A8
    adds r2, r0, #0
    subs r2, #128
    cmp r2, #5
    bhi unit_record_none
    ldr r2, unit_record_block
    ldr r2, [r2]
    cmp r2, #0
    beq unit_record_none
    movs r3, #166
    lsls r3, r3, #1
    muls r0, r3, r0
    adds r0, r2, r0
    ldr r3, unit_record_offset
    adds r0, r0, r3
    b unit_record_return
unit_record_none:             @ 0x080773C6
    movs r0, #0
unit_record_return:           @ 0x080773C8
    pop {r1}
    bx r1
unit_record_array:            @ 0x080773CC
    .word UNITS
unit_record_block:            @ 0x080773D0
    .word BLOCK_PTR
unit_record_offset:           @ 0x080773D4
    .word 0x00000100

@ Kind record lookup: ids 8-257 by number, any other id the first record.
kind_record:
    push {lr}                 @ 0x080773D8
    subs r0, #8
    cmp r0, #249
    bls kind_record_address
    movs r0, #0
kind_record_address:          @ 0x080773E2
    movs r3, #84
    muls r0, r3, r0
    ldr r3, kind_record_table
    adds r0, r0, r3
    pop {r1}
    bx r1
    nop
kind_record_table:            @ 0x080773F0
    .word KINDS

@ Two-way byte copy: r2 bytes between A (r0) and B (r1), A to B when r3
@ is not 0, B to A when it is.
byte_copy:
    push {lr}                 @ 0x080773F4
    cmp r3, #0
    beq byte_copy_back
    movs r4, #0
    cmp r4, r2
    bge byte_copy_return
byte_copy_forward:            @ 0x08077400
    ldrb r3, [r0]
    adds r4, #1
    strb r3, [r1]
    adds r0, #1
    adds r1, #1
    cmp r4, r2
    blt byte_copy_forward     @ 0x0807740C
    b byte_copy_return
byte_copy_back:               @ 0x08077410
    cmp r2, #0
    ble byte_copy_return
    adds r4, r2, #0
byte_copy_back_loop:          @ 0x08077416
    ldrb r3, [r1]
    subs r4, #1
    strb r3, [r0]
    adds r1, #1
    adds r0, #1
    cmp r4, #0
    bne byte_copy_back_loop   @ 0x08077422
byte_copy_return:             @ 0x08077424
    pop {r0}
    bx r0

@ Digit stamp: three digit pairs of the record that boot's word table names,
@ packed as a * 1024 + b * 64 + c with bit 12 set, ORed with M when the
@ option byte is not 0, cut to 16 bits.
    .org 0x77CB8
digit_stamp:
    push {r5, lr}             @ 0x08077CB8
    ldr r0, digit_stamp_index
    bl word_table_lookup
digit_stamp_pairs:            @ 0x08077CC0
    ldr r5, digit_stamp_bias
    ldrb r1, [r0]
    lsls r2, r1, #2
    adds r2, r2, r1
    lsls r2, r2, #1
    adds r2, r5, r2
    ldrb r1, [r0, #1]
    adds r2, r2, r1
    subs r2, #48
    ldrb r1, [r0, #2]
    lsls r3, r1, #2
    adds r3, r3, r1
    lsls r3, r3, #1
    adds r3, r5, r3
    ldrb r1, [r0, #3]
    adds r3, r3, r1
    subs r3, #48
    ldrb r1, [r0, #4]
    lsls r4, r1, #2
    adds r4, r4, r1
    lsls r4, r4, #1
    adds r4, r5, r4
    ldrb r1, [r0, #5]
    adds r4, r4, r1
    subs r4, #48
    lsls r0, r2, #4
    adds r0, r0, r3
    lsls r0, r0, #6
    adds r0, r0, r4
    lsls r0, r0, #16
    movs r1, #128
    lsls r1, r1, #21
    orrs r0, r1
    asrs r0, r0, #16
    ldr r1, digit_stamp_option
    ldrb r1, [r1]
    cmp r1, #0
    beq digit_stamp_cut
    ldr r1, digit_stamp_mark
    orrs r0, r1
    nop
    nop
    nop
    nop
    nop
    nop
    nop
digit_stamp_cut:              @ 0x08077D1E
    lsls r0, r0, #16
    lsrs r0, r0, #16
    pop {r5}
    pop {r1}
    bx r1
digit_stamp_index:            @ 0x08077D28
    .word 3
digit_stamp_bias:             @ 0x08077D2C
    .word -480
digit_stamp_option:           @ 0x08077D30
    .word STAMP_OPTION
digit_stamp_mark:             @ 0x08077D34
    .word 0x00008000

@ State reset: four DMA fills from a zero word (the image's control words
@ start none), the wait on the enable bit, the 0xFF byte, the unit set-up,
@ the starting values of the state block in their order around the member
@ add and the digit stamp, and the words outside the block.
state_reset:
    push {r5, r6, r7, lr}     @ 0x08077D38
    mov r7, r10
    mov r6, r8
    push {r6, r7}
    sub sp, #8
    movs r4, #0
    str r4, [sp, #4]
    add r0, sp, #4
    ldr r3, reset_dma
    ldr r1, reset_block
    ldr r2, reset_control1
    adds r5, r3, #0
    stmia r5!, {r0, r1, r2}
    str r4, [sp, #4]
    ldr r1, reset_dest2
    ldr r2, reset_control2
    adds r5, r3, #0
    stmia r5!, {r0, r1, r2}
    adds r2, r3, #0
    movs r3, #128
    lsls r3, r3, #24
    nop
    nop
reset_wait:                   @ 0x08077D66
    ldr r4, [r2, #8]
    ands r4, r3
    cmp r4, #0
    bne reset_wait            @ 0x08077D6C
    str r4, [sp, #4]
    ldr r3, reset_dma
    ldr r1, reset_dest3
    ldr r2, reset_control3
    adds r5, r3, #0
    stmia r5!, {r0, r1, r2}
    ldr r1, reset_dest2
    movs r2, #130
    lsls r2, r2, #1
    adds r1, r1, r2
    movs r2, #255
    strb r2, [r1]
    str r4, [sp, #4]
    ldr r1, reset_dest4
    ldr r2, reset_control4
    adds r5, r3, #0
    stmia r5!, {r0, r1, r2}
    str r4, [sp, #0]
    nop
    nop
    nop
    bl unit_setup_standin     @ 0x08077D98
reset_rows1:                  @ 0x08077D9C
    ldr r4, [sp, #0]
    ldr r5, reset_block
    ldr r6, reset_v1
    ldr r7, reset_v2
    movs r0, #1
    movs r1, #132
    lsls r1, r1, #2
    strh r0, [r5, r1]
    movs r0, #2
    ldr r1, reset_k1
    strh r0, [r5, r1]
    movs r0, #4
    movs r1, #133
    lsls r1, r1, #2
    strh r0, [r5, r1]
    movs r0, #8
    ldr r1, reset_k2
    strh r0, [r5, r1]
    movs r0, #128
    lsls r0, r0, #2
    movs r1, #134
    lsls r1, r1, #2
    strh r0, [r5, r1]
    movs r0, #128
    lsls r0, r0, #1
    adds r1, #2
    strh r0, [r5, r1]
    b reset_rows7
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
reset_v1:                     @ 0x08077DE4
    .word 0x00000111
reset_v2:                     @ 0x08077DE8
    .word 0x00000222
reset_dma:                    @ 0x08077DEC
    .word 0x040000D4
reset_block:                  @ 0x08077DF0
    .word STATE_BLOCK
reset_control1:               @ 0x08077DF4
    .word 0
reset_dest2:                  @ 0x08077DF8
    .word RESET_DEST2
reset_control2:               @ 0x08077DFC
    .word 0
reset_dest3:                  @ 0x08077E00
    .word RESET_DEST3
reset_control3:               @ 0x08077E04
    .word 0
reset_dest4:                  @ 0x08077E08
    .word RESET_DEST4
reset_control4:               @ 0x08077E0C
    .word 0
reset_k1:                     @ 0x08077E10
    .word 530
reset_k2:                     @ 0x08077E14
    .word 534
reset_rows7:                  @ 0x08077E18
    movs r0, #2
    movs r1, #135
    lsls r1, r1, #2
    strh r0, [r5, r1]
    adds r1, #4
    strh r4, [r5, r1]
    adds r1, #2
    strh r4, [r5, r1]
    movs r1, #250
    lsls r1, r1, #1
    str r4, [r5, r1]
    movs r0, #0
    nop
    nop
    bl member_add_standin     @ 0x08077E34
reset_rows11:                 @ 0x08077E38
    ldr r4, [sp, #0]
    str r4, [r5, #16]
    ldr r0, reset_v3
    movs r1, #131
    lsls r1, r1, #2
    strb r0, [r5, r1]
    ldr r2, reset_q0
    strb r0, [r5, r2]
    subs r1, #1
    strb r0, [r5, r1]
    subs r3, r2, #5
    strb r6, [r5, r3]
    ldr r0, reset_v4
    subs r3, r2, #4
    strb r0, [r5, r3]
    str r4, [r5, #0]
    nop
    nop
    nop
    nop
    nop
    nop
    bl digit_stamp            @ 0x08077E64
reset_row18:                  @ 0x08077E68
    movs r1, #174
    lsls r1, r1, #2
    str r0, [r5, r1]
    ldr r4, [sp, #0]
    ldr r3, reset_a1
    ldr r1, reset_v4
    b reset_rows19
    nop
reset_v3:                     @ 0x08077E78
    .word 0x00000333
reset_v4:                     @ 0x08077E7C
    .word 0x00000444
reset_q0:                     @ 0x08077E80
    .word 600
reset_a1:                     @ 0x08077E84
    .word RESET_A1
reset_rows19:                 @ 0x08077E88
    str r4, [r3]
    ldr r2, reset_a2
    strb r6, [r2]
    adds r6, r1, #0
    ldrb r0, [r2]
    str r4, [r5, #4]
    ldr r1, reset_q1
    strb r0, [r5, r1]
    ldr r2, reset_a3
    strh r4, [r2]
    ldr r2, reset_a4
    ldr r0, reset_v5
    strh r0, [r2]
    ldr r1, reset_q2
    strb r7, [r5, r1]
    adds r1, #1
    strb r7, [r5, r1]
    ldr r1, reset_q3
    strb r7, [r5, r1]
    adds r2, r1, #1
    strb r6, [r5, r2]
    ldr r2, reset_q4
    strb r6, [r5, r2]
    adds r0, r1, #3
    strb r6, [r5, r0]
    movs r0, #16
    adds r2, #2
    strb r0, [r5, r2]
    adds r2, r1, #5
    strb r0, [r5, r2]
    b reset_rows33
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
reset_v5:                     @ 0x08077EE0
    .word 0x00005555
reset_a2:                     @ 0x08077EE4
    .word RESET_A1 + 4
reset_q1:                     @ 0x08077EE8
    .word 610
reset_a3:                     @ 0x08077EEC
    .word RESET_A1 + 8
reset_a4:                     @ 0x08077EF0
    .word RESET_A1 + 10
reset_q2:                     @ 0x08077EF4
    .word 620
reset_q3:                     @ 0x08077EF8
    .word 630
reset_q4:                     @ 0x08077EFC
    .word 650
reset_rows33:                 @ 0x08077F00
    adds r2, r1, #6
    strb r0, [r5, r2]
    movs r0, #32
    movs r2, #147
    lsls r2, r2, #1
    strb r0, [r5, r2]
    adds r2, r1, #0
    adds r2, #8
    strb r0, [r5, r2]
    adds r2, #1
    strb r0, [r5, r2]
    movs r0, #64
    ldr r2, reset_q5
    strb r0, [r5, r2]
    adds r2, r1, #0
    adds r2, #11
    strb r0, [r5, r2]
    adds r2, #1
    strb r0, [r5, r2]
    add sp, #8
    pop {r2, r3}
    mov r8, r2
    mov r10, r3
    pop {r5, r6, r7}
    pop {r0}
    bx r0
    nop
    nop
    nop
    nop
reset_q5:                     @ 0x08077F3C
    .word 660

@ ---------------------------------------------------------------------------
@ An empty routine after the flagged refill's literal data.
    .org 0x78228
empty_routine:
    bx lr

@ Ratio refresh: both ratios of a unit afresh. The ratio rule: current << 14
@ over the maximum through the veneer, clamped to 0-0x4000, and at least 1
@ while the current value is not 0.
    .org 0x7822C
ratio_refresh:
    push {r5, lr}             @ 0x0807822C
    bl unit_record
ratio_refresh_gauge1:         @ 0x08078232
    adds r5, r0, #0
    movs r1, #56
    ldrsh r0, [r5, r1]
    lsls r0, r0, #14
    movs r1, #52
    ldrsh r1, [r5, r1]
    bl divide_veneer
ratio_refresh_clamp1:         @ 0x08078242
    movs r1, #128
    lsls r1, r1, #7
    cmp r0, r1
    bgt ratio_refresh_store1
    movs r1, #0
    cmp r0, #0
    blt ratio_refresh_store1
    adds r1, r0, #0
ratio_refresh_store1:         @ 0x08078252
    strh r1, [r5, #20]
    cmp r1, #0
    bne ratio_refresh_gauge2
    movs r0, #56
    ldrsh r0, [r5, r0]
    cmp r0, #0
    beq ratio_refresh_gauge2
    movs r0, #1
    strh r0, [r5, #20]
    nop
ratio_refresh_gauge2:         @ 0x08078266
    movs r1, #58
    ldrsh r0, [r5, r1]
    lsls r0, r0, #14
    movs r1, #54
    ldrsh r1, [r5, r1]
    bl divide_veneer
ratio_refresh_clamp2:         @ 0x08078274
    movs r1, #128
    lsls r1, r1, #7
    cmp r0, r1
    bgt ratio_refresh_store2
    movs r1, #0
    cmp r0, #0
    blt ratio_refresh_store2
    adds r1, r0, #0
ratio_refresh_store2:         @ 0x08078284
    strh r1, [r5, #22]
    cmp r1, #0
    bne ratio_refresh_return
    movs r0, #58
    ldrsh r0, [r5, r0]
    cmp r0, #0
    beq ratio_refresh_return
    movs r0, #1
    strh r0, [r5, #22]
    nop
ratio_refresh_return:         @ 0x08078298
    pop {r5}
    pop {r0}
    bx r0

@ Gauge adjusts: the current value plus a signed amount, clamped to its
@ maximum and then to 0; both ratios refreshed; the new value returned.
    .org 0x783A4
gauge1_adjust:
    push {r5, r6, r7, lr}     @ 0x080783A4
    adds r6, r1, #0
    adds r7, r0, #0
    bl unit_record
gauge1_adjust_sum:            @ 0x080783AE
    adds r5, r0, #0
    movs r1, #56
    ldrsh r0, [r5, r1]
    adds r0, r0, r6
    movs r1, #52
    ldrsh r1, [r5, r1]
    cmp r0, r1
    bgt gauge1_adjust_store
    movs r1, #0
    cmp r0, #0
    blt gauge1_adjust_store
    adds r1, r0, #0
    nop
gauge1_adjust_store:          @ 0x080783C8
    strh r1, [r5, #56]
    adds r0, r7, #0
    bl ratio_refresh
gauge1_adjust_result:         @ 0x080783D0
    movs r1, #56
    ldrsh r0, [r5, r1]
    pop {r5, r6, r7}
    pop {r1}
    bx r1
    nop

gauge2_adjust:
    push {r5, r6, r7, lr}     @ 0x080783DC
    adds r6, r1, #0
    adds r7, r0, #0
    bl unit_record
gauge2_adjust_sum:            @ 0x080783E6
    adds r5, r0, #0
    movs r1, #58
    ldrsh r0, [r5, r1]
    adds r0, r0, r6
    movs r1, #54
    ldrsh r1, [r5, r1]
    cmp r0, r1
    bgt gauge2_adjust_store
    movs r1, #0
    cmp r0, #0
    blt gauge2_adjust_store
    adds r1, r0, #0
    nop
gauge2_adjust_store:          @ 0x08078400
    strh r1, [r5, #58]
    adds r0, r7, #0
    bl ratio_refresh
gauge2_adjust_result:         @ 0x08078408
    movs r1, #58
    ldrsh r0, [r5, r1]
    pop {r5, r6, r7}
    pop {r1}
    bx r1
    nop

@ Entry definition lookup: r0 AND the mask, times 44, plus the table.
entry_def:
    ldr r2, entry_def_mask    @ 0x08078414
    ands r0, r2
    movs r2, #44
    muls r0, r2, r0
    ldr r3, entry_def_table
    adds r0, r0, r3
    bx lr
    nop
entry_def_mask:               @ 0x08078424
    .word 0x000001FF
entry_def_table:              @ 0x08078428
    .word ENTRY_DEFS

@ Unit test: 1 when bit (class byte +296) of the definition's mask +4 is
@ set, 0 for a class byte above 7.
unit_test:
    push {r5, r6, lr}         @ 0x0807842C
    adds r5, r1, #0
    bl unit_record
unit_test_record:             @ 0x08078434
    adds r6, r0, #0
    adds r0, r5, #0
    bl entry_def
unit_test_fields:             @ 0x0807843C
    ldrh r2, [r0, #4]
    movs r1, #148
    lsls r1, r1, #1
    adds r1, r6, r1
    ldrb r3, [r1]
    cmp r3, #7
    bls unit_test_bit
    movs r0, #0
    b unit_test_return
unit_test_bit:                @ 0x0807844E
    ldrb r3, [r1]
    lsrs r2, r2, r3
    movs r0, #1
    ands r0, r2
unit_test_return:             @ 0x08078456
    pop {r5, r6}
    pop {r1}
    bx r1

@ Combined test: class 0 passes every unit, the others take the unit test.
combined_test:
    push {r5, r6, lr}         @ 0x0807845C
    adds r5, r1, #0
    adds r6, r0, #0
    adds r0, r5, #0
    bl kind_class
combined_test_class:          @ 0x08078468
    cmp r0, #0
    bne combined_test_unit
    movs r0, #1
    b combined_test_return
combined_test_unit:           @ 0x08078470
    adds r0, r6, #0
    adds r1, r5, #0
    bl unit_test
combined_test_return:         @ 0x08078478
    pop {r5, r6}
    pop {r1}
    bx r1
    nop

@ Kind classifier: kind code 1 is class 1; 2, 3, 4, 5 and 9 class 2; any
@ other class 0.
kind_class:
    push {lr}                 @ 0x08078480
    bl entry_def
kind_class_kind:              @ 0x08078486
    ldrb r1, [r0, #2]
    movs r2, #0
    cmp r1, #1
    bne kind_class_more
    movs r2, #1
    b kind_class_return
kind_class_more:              @ 0x08078492
    cmp r1, #2
    beq kind_class_two
    cmp r1, #3
    beq kind_class_two
    cmp r1, #4
    beq kind_class_two
    cmp r1, #5
    beq kind_class_two
    cmp r1, #9
    bne kind_class_return
kind_class_two:               @ 0x080784A6
    movs r2, #2
kind_class_return:            @ 0x080784A8
    adds r0, r2, #0
    pop {r1}
    bx r1
    nop

@ First empty slot of a unit: 0-14, or 15 when every slot is occupied.
    .org 0x784D8
first_empty:
    push {lr}                 @ 0x080784D8
    bl unit_record
first_empty_slot0:            @ 0x080784DE
    movs r1, #0
    movs r2, #216
    adds r2, r0, r2
    ldrh r3, [r2]
    cmp r3, #0
    beq first_empty_return
first_empty_scan:             @ 0x080784EA
    adds r1, #1
    adds r2, #2
    cmp r1, #14
    bgt first_empty_return
    ldrh r3, [r2]
    cmp r3, #0
    bne first_empty_scan      @ 0x080784F6
first_empty_return:           @ 0x080784F8
    adds r0, r1, #0
    pop {r1}
    bx r1

@ Find by id: the lowest slot whose halfword AND the id mask is the id, or
@ -1.
    .org 0x78664
find_id:
    push {r5, lr}             @ 0x08078664
    adds r5, r1, #0
    bl unit_record
find_id_setup:                @ 0x0807866C
    ldr r4, find_id_mask
    movs r1, #0
    adds r0, #216
find_id_test:                 @ 0x08078672
    lsls r2, r1, #1
    adds r2, r0, r2
    ldrh r3, [r2]
    ands r3, r4
    cmp r3, r5
    bne find_id_next
    adds r0, r1, #0
    b find_id_return
find_id_next:                 @ 0x08078682
    adds r1, #1
    cmp r1, #14
    ble find_id_test
    movs r0, #1
    negs r0, r0
find_id_return:               @ 0x0807868C
    pop {r5}
    pop {r1}
    bx r1
    nop
find_id_mask:                 @ 0x08078694
    .word 0x000001FF

@ Slot bit writers: OR the set word into, or AND the clear mask into, an
@ occupied slot; -1 for an empty one.
    .org 0x78A34
slot_set:
    push {r5, lr}             @ 0x08078A34
    adds r5, r1, #0
    bl unit_record
slot_set_read:                @ 0x08078A3C
    lsls r1, r5, #1
    adds r1, r0, r1
    adds r1, #216
    ldrh r2, [r1]
    cmp r2, #0
    bne slot_set_store
    movs r0, #1
    negs r0, r0
    b slot_set_return
slot_set_store:               @ 0x08078A4E
    ldr r3, slot_set_word
    orrs r2, r3
    strh r2, [r1]
    movs r0, #0
slot_set_return:              @ 0x08078A56
    pop {r5}
    pop {r1}
    bx r1
slot_set_word:                @ 0x08078A5C
    .word 0x00000200

slot_clear:
    push {r5, lr}             @ 0x08078A60
    adds r5, r1, #0
    bl unit_record
slot_clear_read:              @ 0x08078A68
    lsls r1, r5, #1
    adds r1, r0, r1
    adds r1, #216
    ldrh r2, [r1]
    cmp r2, #0
    bne slot_clear_store
    movs r0, #1
    negs r0, r0
    b slot_clear_return
slot_clear_store:             @ 0x08078A7A
    ldr r3, slot_clear_mask
    ands r2, r3
    strh r2, [r1]
    movs r0, #0
slot_clear_return:            @ 0x08078A82
    pop {r5}
    pop {r1}
    bx r1
slot_clear_mask:              @ 0x08078A88
    .word 0x0000FDFF

@ Byte 0 of the grant information record of an entry.
grant_info_byte:
    push {lr}                 @ 0x08078A8C
    bl entry_def
grant_info_byte_id:           @ 0x08078A92
    ldrh r0, [r0, #40]
    bl grant_info
grant_info_byte_read:         @ 0x08078A98
    ldrb r0, [r0]
    pop {r1}
    bx r1
    nop

@ Adjust a counter by number: clamped to 0-99, 0 for a number above 127.
counter_adjust:
    push {lr}                 @ 0x08078AA0
    adds r2, r0, #0
    ldr r4, counter_adjust_table
    movs r0, #0
    cmp r2, #127
    bgt counter_adjust_return
    ldrb r3, [r4, r2]
    adds r3, r3, r1
    cmp r3, #0
    bge counter_adjust_high
    movs r3, #0
    b counter_adjust_store
counter_adjust_high:          @ 0x08078AB8
    cmp r3, #99
    ble counter_adjust_value
    movs r3, #99
    movs r0, #99
    b counter_adjust_store
counter_adjust_value:         @ 0x08078AC2
    adds r0, r3, #0
counter_adjust_store:         @ 0x08078AC4
    strb r3, [r4, r2]
counter_adjust_return:        @ 0x08078AC6
    pop {r1}
    bx r1
    nop
counter_adjust_table:         @ 0x08078ACC
    .word COUNTERS

@ Adjust the counter of an id through the counter index map.
counter_of_id:
    push {lr}                 @ 0x08078AD0
    ldr r2, counter_of_id_mask
    ands r0, r2
    ldr r2, counter_of_id_map
    ldrb r0, [r2, r0]
    movs r4, #0
    cmp r0, #0
    beq counter_of_id_return
    subs r0, #1
    bl counter_adjust
counter_of_id_result:         @ 0x08078AE6
    adds r4, r0, #0
counter_of_id_return:         @ 0x08078AE8
    adds r0, r4, #0
    pop {r1}
    bx r1
    nop
counter_of_id_mask:           @ 0x08078AF0
    .word 0x000000FF
counter_of_id_map:            @ 0x08078AF4
    .word COUNTER_MAP

@ Grant information record by number: the number AND the mask, record 0
@ from 520 on.
    .org 0x78B9C
grant_info:
    push {lr}                 @ 0x08078B9C
    ldr r1, grant_info_mask
    ands r0, r1
    movs r1, #130
    lsls r1, r1, #2
    cmp r0, r1
    bcc grant_info_address
    movs r0, #0
grant_info_address:           @ 0x08078BAC
    ldr r3, grant_info_table
    lsls r0, r0, #4
    adds r0, r0, r3
    pop {r1}
    bx r1
    nop
grant_info_mask:              @ 0x08078BB8
    .word 0x000003FF
grant_info_table:             @ 0x08078BBC
    .word GRANT_INFO

@ ---------------------------------------------------------------------------
@ 180-byte record lookup: five instructions and the table's base.
    .org 0x78ED8
record_180:
    movs r3, #180             @ 0x08078ED8
    muls r0, r3, r0
    ldr r2, record_180_base
    adds r0, r2, r0
    bx lr
    nop
record_180_base:              @ 0x08078EE4
    .word RECORDS_180

@ Stand-in for the unit set-up the state reset calls.
    .org 0x78EE8
unit_setup_standin:
    bx lr

@ The empty function after the roster initialisation.
    .org 0x79004
empty_function:
    bx lr

@ Flag test: 1 when flag r0 is set, else 0.
    .org 0x79338
flag_test:
    movs r3, #7               @ 0x08079338
    ands r3, r0
    movs r2, #1
    lsls r2, r2, r3
    lsls r0, r0, #20
    lsrs r0, r0, #23
    ldr r3, flag_test_array
    ldrb r3, [r3, r0]
    ands r3, r2
    negs r0, r3
    orrs r0, r3
    lsrs r0, r0, #31
    bx lr
    nop
flag_test_array:              @ 0x08079354
    .word FLAGS

@ Flag set.
flag_set:
    movs r3, #7               @ 0x08079358
    ands r3, r0
    movs r2, #1
    lsls r2, r2, r3
    lsls r0, r0, #20
    lsrs r0, r0, #23
    ldr r1, flag_set_array
    ldrb r3, [r1, r0]
    orrs r2, r3
    strb r2, [r1, r0]
    bx lr
    nop
flag_set_array:               @ 0x08079370
    .word FLAGS

@ Flag clear.
flag_clear:
    movs r3, #7               @ 0x08079374
    ands r3, r0
    movs r2, #1
    lsls r2, r2, r3
    lsls r0, r0, #20
    lsrs r0, r0, #23
    ldr r1, flag_clear_array
    ldrb r3, [r1, r0]
    bics r3, r2
    strb r3, [r1, r0]
    bx lr
    nop
flag_clear_array:             @ 0x0807938C
    .word FLAGS

@ Flag toggle: the flag's new state.
flag_toggle:
    adds r4, r0, #0           @ 0x08079390
    movs r3, #7
    ands r3, r4
    movs r1, #1
    lsls r1, r1, r3
    lsls r4, r4, #20
    lsrs r4, r4, #23
    ldr r2, flag_toggle_array
    ldrb r3, [r2, r4]
    eors r3, r1
    strb r3, [r2, r4]
    ldrb r3, [r2, r4]
    ands r3, r1
    negs r0, r3
    orrs r0, r3
    lsrs r0, r0, #31
    bx lr
    nop
flag_toggle_array:            @ 0x080793B4
    .word FLAGS

@ Flag byte read and write.
flag_byte_read:
    lsls r0, r0, #20          @ 0x080793B8
    lsrs r0, r0, #23
    ldr r3, flag_byte_read_array
    ldrb r0, [r3, r0]
    bx lr
    nop
flag_byte_read_array:         @ 0x080793C4
    .word FLAGS

flag_byte_write:
    lsls r0, r0, #20          @ 0x080793C8
    lsrs r0, r0, #23
    ldr r3, flag_byte_write_array
    strb r1, [r3, r0]
    bx lr
    nop
flag_byte_write_array:        @ 0x080793D4
    .word FLAGS

@ Flag byte increment, stopping at 255.
flag_byte_inc:
    push {lr}                 @ 0x080793D8
    lsls r0, r0, #20
    lsrs r0, r0, #23
    ldr r1, flag_byte_inc_array
    ldrb r2, [r1, r0]
    movs r3, r2
    cmp r3, #254
    bhi flag_byte_inc_tail    @ 0x080793E6
    adds r3, #1
    strb r3, [r1, r0]
flag_byte_inc_tail:           @ 0x080793EC
    ldrb r0, [r1, r0]
    pop {r1}
    bx r1
    nop
flag_byte_inc_array:          @ 0x080793F4
    .word FLAGS

@ Flag byte decrement, stopping at 0.
flag_byte_dec:
    push {lr}                 @ 0x080793F8
    lsls r0, r0, #20
    lsrs r0, r0, #23
    ldr r1, flag_byte_dec_array
    ldrb r2, [r1, r0]
    movs r3, r2
    cmp r3, #0
    beq flag_byte_dec_tail    @ 0x08079406
    adds r3, #255
    strb r3, [r1, r0]
flag_byte_dec_tail:           @ 0x0807940C
    ldrb r0, [r1, r0]
    pop {r1}
    bx r1
    nop
flag_byte_dec_array:          @ 0x08079414
    .word FLAGS

@ Flag nibble read: the low or high nibble by bit 2 of the flag number.
flag_nibble_read:
    movs r1, #4               @ 0x08079418
    ands r1, r0
    lsls r0, r0, #20
    lsrs r0, r0, #23
    ldr r3, flag_nibble_read_array
    ldrb r0, [r3, r0]
    movs r2, #15
    lsls r2, r2, r1
    ands r0, r2
    asrs r0, r0, r1
    bx lr
    nop
flag_nibble_read_array:       @ 0x08079430
    .word FLAGS

@ Flag nibble write.
flag_nibble_write:
    push {r5, r6, lr}         @ 0x08079434
    ldr r4, flag_nibble_write_array
    movs r5, #4
    ands r5, r0
    lsls r6, r0, #20
    lsrs r6, r6, #23
    ldrb r3, [r4, r6]
    movs r2, #15
    lsls r2, r2, r5
    bics r3, r2
    movs r0, #15
    ands r1, r0
    lsls r1, r1, r5
    orrs r3, r1
    strb r3, [r4, r6]
    pop {r5, r6}
    pop {r0}
    bx r0
    nop
    nop
flag_nibble_write_array:      @ 0x0807945C
    .word FLAGS

@ Member count: how many of flags 0-7 are set.
    .org 0x795FC
member_count:
    push {r5, r6, lr}         @ 0x080795FC
    movs r6, #0
    movs r5, #0
member_count_loop:            @ 0x08079602
    adds r0, r5, #0
    bl flag_test
member_count_tested:          @ 0x08079608
    cmp r0, #0
    beq member_count_next
    adds r6, #1
member_count_next:            @ 0x0807960E
    adds r5, #1
    cmp r5, #7
    ble member_count_loop     @ 0x08079612
    adds r0, r6, #0
    pop {r5, r6}
    pop {r1}
    bx r1

@ Stand-in for the member add: keeps its r0 and the state block's word +16
@ as it finds them.
    .org 0x7961C
member_add_standin:
    ldr r2, member_add_seen
    str r0, [r2]
    ldr r1, member_add_block
    ldr r1, [r1, #16]
    str r1, [r2, #4]
    bx lr
member_add_seen:
    .word MEMBER_ADD_SEEN
member_add_block:
    .word STATE_BLOCK

@ Curve lookup: x clamped to keys 0 and 4, the first point whose key lies
@ below x, linear interpolation from it through the veneer (value 4 when no
@ key lies below), halved toward zero in mode 1, plus 256.
    .org 0x79B24
curve:
    push {r5, r6, r7, lr}     @ 0x08079B24
    mov r7, r8
    push {r7}
    mov r8, r1
    ldr r5, curve_table
    movs r1, #0
    ldrsh r6, [r5, r1]
    movs r1, #16
    ldrsh r7, [r5, r1]
    cmp r0, r6
    ble curve_low
    adds r0, r6, #0
    b curve_search
    nop
    nop
curve_low:                    @ 0x08079B42
    cmp r0, r7
    bge curve_search
    adds r0, r7, #0
curve_search:                 @ 0x08079B48
    movs r4, #0
    adds r2, r5, #0
    movs r1, #0
    ldrsh r3, [r2, r1]
    cmp r3, r0
    blt curve_first
    nop
    nop
    nop
    nop
curve_next:                   @ 0x08079B5C
    adds r4, #1
    adds r2, #4
    cmp r4, #4
    bgt curve_passed
    movs r1, #0
    ldrsh r3, [r2, r1]
    cmp r3, r0
    blt curve_found
    nop
    b curve_next              @ 0x08079B6E
    nop
curve_first:                  @ 0x08079B72
    movs r4, #0
    b curve_between
curve_passed:                 @ 0x08079B76
    movs r4, #5
curve_found:                  @ 0x08079B78
    cmp r4, #4
    ble curve_between
    movs r1, #18
    ldrsh r0, [r5, r1]
    b curve_mode
curve_between:                @ 0x08079B82
    movs r4, #0
    ldrsh r3, [r2, r4]
    subs r7, r2, #4
    ldrsh r1, [r7, r4]
    subs r1, r1, r3
    subs r0, r0, r3
    movs r4, #2
    ldrsh r6, [r2, r4]
    ldrsh r3, [r7, r4]
    subs r3, r3, r6
    muls r0, r3, r0
    bl divide_veneer
curve_lower_value:            @ 0x08079B9C
    adds r0, r0, r6
curve_mode:                   @ 0x08079B9E
    mov r1, r8
    cmp r1, #1
    bne curve_return
    lsrs r1, r0, #31
    adds r0, r0, r1
    asrs r0, r0, #1
    nop
    nop
curve_return:                 @ 0x08079BAE
    movs r1, #128
    lsls r1, r1, #1
    adds r0, r0, r1
    pop {r3}
    mov r8, r3
    pop {r5, r6, r7}
    pop {r1}
    bx r1
    nop
curve_table:                  @ 0x08079BC0
    .word CURVE

@ Random step: the state times the multiplier plus the increment; bits 8-23.
random_step:
    ldr r3, random_state      @ 0x08079BC4
    ldr r0, [r3]
    ldr r1, random_multiplier
    muls r0, r1, r0
    ldr r1, random_increment
    adds r0, r0, r1
    str r0, [r3]
    lsls r0, r0, #8
    lsrs r0, r0, #16
    bx lr
    nop
    nop
random_state:                 @ 0x08079BDC
    .word RANDOM_STATE
random_multiplier:            @ 0x08079BE0
    .word 0x41C64E6D
random_increment:             @ 0x08079BE4
    .word 0x00003039

@ Percent roll: a draw scaled to 0-99.
percent_roll:
    push {lr}                 @ 0x08079BE8
    bl random_step
percent_roll_scale:           @ 0x08079BEE
    movs r1, #100
    muls r0, r1, r0
    lsrs r0, r0, #16
    pop {r1}
    bx r1

@ Curve-scaled margin: f(x, mode 1) x (2c + max(a - b, 0)), biased when
@ negative, shifted right by 9, never below 0.
curve_margin:
    push {r5, r6, lr}         @ 0x08079BF8
    subs r5, r0, r1
    adds r6, r2, #0
    adds r0, r3, #0
    cmp r5, #0
    bge curve_margin_call
    movs r5, #0
    nop
curve_margin_call:            @ 0x08079C08
    movs r1, #1
    bl curve
curve_margin_product:         @ 0x08079C0E
    lsls r1, r6, #1
    adds r1, r1, r5
    muls r0, r1, r0
    cmp r0, #0
    bge curve_margin_shift
    ldr r1, curve_margin_bias
    adds r0, r0, r1
curve_margin_shift:           @ 0x08079C1C
    asrs r0, r0, #9
    cmp r0, #0
    bge curve_margin_return
    movs r0, #0
curve_margin_return:          @ 0x08079C24
    pop {r5, r6}
    pop {r1}
    bx r1
    nop
curve_margin_bias:            @ 0x08079C2C
    .word 511

@ Curve-scaled product: c x (a x f(x, mode 0)), biased when negative,
@ shifted right by 16.
curve_product:
    push {r5, r6, lr}         @ 0x08079C30
    adds r5, r0, #0
    adds r6, r2, #0
    adds r0, r1, #0
    movs r1, #0
    bl curve
curve_product_scale:          @ 0x08079C3E
    muls r0, r5, r0
    muls r0, r6, r0
    cmp r0, #0
    bge curve_product_shift
    ldr r1, curve_product_bias
    adds r0, r0, r1
    nop
    nop
curve_product_shift:          @ 0x08079C4E
    asrs r0, r0, #16
    pop {r5, r6}
    pop {r1}
    bx r1
    nop
curve_product_bias:           @ 0x08079C58
    .word 65535

@ The same with the curve input 2b - 200.
curve_centred:
    push {r5, r6, lr}         @ 0x08079C5C
    adds r5, r0, #0
    adds r6, r2, #0
    lsls r0, r1, #1
    subs r0, #200
    movs r1, #0
    nop
    bl curve
curve_centred_scale:          @ 0x08079C6E
    muls r0, r5, r0
    muls r0, r6, r0
    cmp r0, #0
    bge curve_centred_shift
    ldr r1, curve_centred_bias
    adds r0, r0, r1
    nop
    nop
curve_centred_shift:          @ 0x08079C7E
    asrs r0, r0, #16
    pop {r5, r6}
    pop {r1}
    bx r1
    nop
curve_centred_bias:           @ 0x08079C88
    .word 65535

@ Base-percentage switch: kinds 8-57 through the table directly behind the
@ jump, every other kind -100.
    .org 0x79D7C
base_percent:
    push {lr}                 @ 0x08079D7C
    subs r0, #8
    cmp r0, #49
    bls base_percent_jump
    b base_percent_default
base_percent_jump:            @ 0x08079D86
    ldr r1, base_percent_table_word
    lsls r0, r0, #2
    ldr r0, [r1, r0]
    mov pc, r0                @ 0x08079D8C
    nop
base_percent_table:           @ 0x08079D90: kinds 8-57
    .word base_percent_70 + 1, base_percent_75 + 1, base_percent_30 + 1, base_percent_40 + 1
    .word base_percent_45 + 1, base_percent_55 + 1, base_percent_25 + 1, base_percent_20 + 1
    .word base_percent_65 + 1, base_percent_35 + 1, base_percent_50 + 1, base_percent_m60 + 1
    .word base_percent_m90 + 1, base_percent_60 + 1, base_percent_default + 1, base_percent_70 + 1
    .rept 34
    .word base_percent_50 + 1
    .endr
base_percent_70:              @ 0x08079E58
    movs r0, #70
    b base_percent_return
base_percent_75:
    movs r0, #75
    b base_percent_return
base_percent_30:
    movs r0, #30
    b base_percent_return
base_percent_40:
    movs r0, #40
    b base_percent_return
base_percent_45:
    movs r0, #45
    b base_percent_return
base_percent_55:
    movs r0, #55
    b base_percent_return
base_percent_25:
    movs r0, #25
    b base_percent_return
base_percent_20:
    movs r0, #20
    b base_percent_return
base_percent_65:
    movs r0, #65
    b base_percent_return
base_percent_35:
    movs r0, #35
    b base_percent_return
base_percent_50:
    movs r0, #50
    b base_percent_return
base_percent_m60:             @ 0x08079E84
    movs r0, #60
    b base_percent_negate
base_percent_m90:             @ 0x08079E88
    movs r0, #90
    b base_percent_negate
base_percent_60:              @ 0x08079E8C
    movs r0, #60
    b base_percent_return
base_percent_default:         @ 0x08079E90
    movs r0, #100
base_percent_negate:          @ 0x08079E92
    negs r0, r0
base_percent_return:          @ 0x08079E94
    pop {r1}
    bx r1
base_percent_table_word:      @ 0x08079E98
    .word base_percent_table

@ Grid entry lookup: entry 20g + n, entry 0 when g > 3 or n > 19.
    .org 0x7A0CC
grid_entry:
    push {lr}                 @ 0x0807A0CC
    movs r3, #0
    cmp r0, #3
    bhi grid_entry_address
    cmp r1, #19
    bhi grid_entry_address
    lsls r3, r0, #2
    adds r3, r3, r0
    lsls r3, r3, #2
    adds r3, r3, r1
grid_entry_address:           @ 0x0807A0E0
    lsls r0, r3, #1
    adds r0, r0, r3
    lsls r0, r0, #2
    ldr r3, grid_entry_table
    adds r0, r0, r3
    pop {r1}
    bx r1
    nop
grid_entry_table:             @ 0x0807A0F0
    .word GRID

@ Item grant: item (g, n) to the member with the fewest items whose held
@ count of group g is 9 or less, once per grant flag 48 + 20g + n.
item_grant:
    push {r5, r6, r7, lr}     @ 0x0807A0F4
    mov r7, r11
    mov r6, r10
    mov r5, r9
    push {r5, r6, r7}
    mov r7, r8
    push {r7}
    adds r7, r0, #0
    mov r10, r1
    lsls r0, r7, #2
    adds r0, r0, r7
    lsls r0, r0, #2
    adds r0, r0, r1
    adds r0, #48
    mov r11, r0
    ldr r1, item_grant_none
    mov r8, r1
    movs r1, #0
    mov r9, r1
    nop
    bl flag_test              @ 0x0807A11C
item_grant_flag:              @ 0x0807A120
    cmp r0, #0
    beq item_grant_count
    movs r0, #1
    negs r0, r0
    b item_grant_return
item_grant_count:             @ 0x0807A12A
    bl member_count
item_grant_members:           @ 0x0807A12E
    adds r6, r0, #0
    cmp r6, #0
    ble item_grant_chosen
    ldr r5, item_grant_block
    movs r0, #252
    lsls r0, r0, #1
    adds r5, r5, r0
item_grant_member:            @ 0x0807A13C
    ldrb r0, [r5]
    bl unit_record
item_grant_record:            @ 0x0807A142
    movs r1, #140
    lsls r1, r1, #1
    adds r0, r0, r1
    adds r1, r0, r7
    ldrb r1, [r1]
    cmp r1, #9
    bhi item_grant_next
    movs r1, #0
    movs r2, #3
item_grant_sum:               @ 0x0807A154
    ldrb r3, [r0]
    adds r1, r1, r3
    adds r0, #1
    subs r2, #1
    cmp r2, #0
    bge item_grant_sum        @ 0x0807A15E
    cmp r8, r1
    ble item_grant_next
    mov r8, r1
    ldrb r0, [r5]
    mov r9, r0
item_grant_next:              @ 0x0807A16A
    adds r5, #1
    subs r6, #1
    cmp r6, #0
    bgt item_grant_member     @ 0x0807A170
item_grant_chosen:            @ 0x0807A172
    ldr r0, item_grant_none
    cmp r8, r0
    bne item_grant_give
    movs r0, #2
    negs r0, r0
    b item_grant_return
item_grant_give:              @ 0x0807A17E
    mov r0, r9
    adds r1, r7, #0
    mov r2, r10
    bl held_add
item_grant_side:              @ 0x0807A188
    mov r0, r9
    adds r1, r7, #0
    mov r2, r10
    bl side_append
item_grant_mark:              @ 0x0807A192
    mov r0, r11
    bl flag_set
item_grant_id:                @ 0x0807A198
    mov r0, r9
item_grant_return:            @ 0x0807A19A
    pop {r3, r5, r6, r7}
    mov r8, r3
    mov r9, r5
    mov r10, r6
    mov r11, r7
    pop {r5, r6, r7}
    pop {r1}
    bx r1
    nop
item_grant_none:              @ 0x0807A1AC
    .word 1000
item_grant_block:             @ 0x0807A1B0
    .word MEMBERS

@ Held-item add: the held bit of (g, n) and the group's held count; -1
@ above 9 items or when the item is held.
held_add:
    push {r5, r6, r7, lr}     @ 0x0807A1B4
    adds r5, r1, #0
    adds r7, r2, #0
    bl unit_record
held_add_tests:               @ 0x0807A1BE
    adds r6, r0, #0
    movs r1, #140
    lsls r1, r1, #1
    adds r1, r6, r1
    adds r1, r1, r5
    ldrb r4, [r1]
    cmp r4, #9
    bhi held_add_refused
    movs r2, #1
    lsls r2, r2, r7
    lsls r3, r5, #2
    adds r3, r6, r3
    adds r3, #248
    ldr r0, [r3]
    tst r0, r2
    beq held_add_store
held_add_refused:             @ 0x0807A1DE
    movs r0, #1
    negs r0, r0
    b held_add_return
held_add_store:               @ 0x0807A1E4
    adds r4, #1
    strb r4, [r1]
    ldr r0, [r3]
    orrs r0, r2
    str r0, [r3]
    movs r0, #0
held_add_return:              @ 0x0807A1F0
    pop {r5, r6, r7}
    pop {r1}
    bx r1

@ Side-list remove: the first (g, n) entry of the list of the id's side;
@ later entries move down. 1 removed, 0 none.
    .org 0x7A3A8
side_remove:
    push {r5, r6, r7, lr}     @ 0x0807A3A8
    mov r7, r10
    mov r6, r9
    mov r5, r8
    push {r5, r6, r7}
    mov r8, r1
    mov r10, r2
    movs r1, #0
    mov r9, r1
    movs r1, #0
    cmp r0, #7
    bls side_remove_block
    movs r1, #1
side_remove_block:            @ 0x0807A3C2
    adds r0, r1, #0
    bl side_block
side_remove_first:            @ 0x0807A3C8
    adds r7, r0, #0
    movs r4, #0
    movs r6, #132
    lsls r6, r6, #1
    ldr r3, [r7, r6]
    cmp r4, r3
    bge side_remove_return
    ldrb r0, [r7, #8]
    cmp r0, r8
    bne side_remove_scan
    ldrb r0, [r7, #9]
    cmp r0, r10
    bne side_remove_scan
    subs r3, #1
    str r3, [r7, r6]
    movs r0, #1
    mov r9, r0
    b side_remove_moved
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
side_remove_scan:             @ 0x0807A3FE
    adds r4, #1
    ldr r3, [r7, r6]
    cmp r4, r3
    bge side_remove_return
    lsls r2, r4, #2
    adds r2, r7, r2
    ldrb r0, [r2, #8]
    cmp r0, r8
    bne side_remove_scan
    ldrb r0, [r2, #9]
    cmp r0, r10
    bne side_remove_scan
    subs r3, #1
    str r3, [r7, r6]
    movs r0, #1
    mov r9, r0
    nop
    nop
side_remove_moved:            @ 0x0807A422
    ldr r3, [r7, r6]
    cmp r4, r3
    bge side_remove_return
    nop
    nop
    nop
    nop
    nop
    nop
    nop
side_remove_move:             @ 0x0807A436
    lsls r2, r4, #2
side_remove_move_body:        @ 0x0807A438
    adds r2, r7, r2
    ldr r0, [r2, #12]
    str r0, [r2, #8]
    adds r4, #1
    ldr r3, [r7, r6]
    cmp r4, r3
    blt side_remove_move
    nop
side_remove_return:           @ 0x0807A448
    mov r0, r9
    pop {r3, r5, r6}
    mov r8, r3
    mov r9, r5
    mov r10, r6
    pop {r5, r6, r7}
    pop {r1}
    bx r1

@ Side-list append: the old entry of (g, n) out, (g, n, id, -1) at the end.
side_append:
    push {r5, r6, r7, lr}     @ 0x0807A458
    adds r5, r0, #0
    adds r6, r1, #0
    adds r7, r2, #0
    bl side_remove
side_append_side:             @ 0x0807A464
    movs r0, #0
    cmp r5, #7
    bls side_append_block
    movs r0, #1
side_append_block:            @ 0x0807A46C
    bl side_block
side_append_write:            @ 0x0807A470
    movs r1, #132
    lsls r1, r1, #1
    adds r0, r0, r1
    ldr r1, [r0]
    lsls r2, r1, #2
    adds r2, r0, r2
    subs r2, #255
    subs r2, #1
    strb r6, [r2]
    strb r7, [r2, #1]
    strb r5, [r2, #2]
    movs r3, #255
    strb r3, [r2, #3]
    adds r1, #1
    str r1, [r0]
    pop {r5, r6, r7}
    pop {r1}
    bx r1
    nop
    nop

@ Grid halfword read: halfword +0 of an item's grid entry.
    .org 0x7A5B0
grid_halfword:
    push {lr}                 @ 0x0807A5B0
    bl grid_entry
grid_halfword_read:           @ 0x0807A5B6
    ldrh r0, [r0]
    pop {r1}
    bx r1

@ overworld_actor's entry thunk #1 and a stand-in for its target, which
@ keeps the r0 it receives.
    .org 0x8A008
actor_thunk:
    ldr r4, [pc, #0]          @ 0x0808A008
    bx r4
    .word actor_standin + 1
    .org 0x8B000
actor_standin:
    ldr r1, actor_r0
    str r0, [r1]
    bx lr
    .align 2
actor_r0:
    .word ACTOR_R0

@ ---------------------------------------------------------------------------
@ Tables of this image: the counter index map names counter k - 1 for id k;
@ byte 0 of grant information record n is n * 7.
    .org 0x220000
counter_map:
    .set k, 0
    .rept 256
    .byte k
    .set k, k + 1
    .endr

    .org 0x230000
grant_info_records:
    .set k, 0
    .rept 520
    .byte (k * 7) & 0xFF, 0, 0, 0
    .word 0, 0, 0
    .set k, k + 1
    .endr

    .org 0x250000
boot_word_table:
    .word 0, 0, 0, DIGITS

    .org 0x260000
grid:
    .set k, 0
    .rept 80
    .hword 1000 + k, 0
    .word 0, 0
    .set k, k + 1
    .endr

    .org 0x270000
curve_points:
    .hword 200, 100, 100, 60, 0, 20, -100, -20, -200, -60

    .org 0x7FFFFC
    .word 0
