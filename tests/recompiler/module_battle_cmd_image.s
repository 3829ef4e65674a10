@ A synthetic 8 MiB cartridge image with the project's own assembly of the
@ battle_cmd stretches whose steps are given closely enough to write, each at
@ its own address: the command-list completion wait (a loop through a BL and
@ back to an earlier fragment); the target-set builder's list lengths (slot list A across
@ two fragments, slot list B in its own fragment with the idle-marked branch
@ back); the end of the unit command routine's head (the two array clears
@ kept inside their fragments, the command switch through its 100-word table
@ and its long branch to the post-switch join), the join's test, the -1 exit
@ and the common epilogue; the completion path's two sources of command
@ word +0x58 (the six-way switch through the table a ROM word names, and
@ 0x4000 OR a kind field); the kind attribute accessor for bits 1-4 of byte
@ +2; the zoom builder's four 16.16 products, each a
@ mov r12, pc and bx r4 whose return point is a fragment of its own. Where
@ the steps leave a register or the order within a step open, the choice
@ here is the project's; a nop keeps a stated pc where the steps need one
@ instruction fewer.
@ Stand-ins (marked so) take the place of code that is not written here: the
@ frame wait, the callback remove and the command-list reset, the
@ case blocks, the completion paths after the join, the start of the
@ product fragment, the code after each stretch and the product routine M.
@ Three test callers (module `caller` of module_battle_cmd_manifest/) build
@ the frame each stretch runs in.
    .syntax unified
    .section .text
    .global _start

    .include "module_image_head.inc"

@ Caller of the command switch: r0 = input record, r1 = command record. The
@ unit command routine's prologue and frame slots, then on into the head at
@ its array clears.
    .org 0x900
    .thumb
command_caller:
    push {r5, r6, r7, lr}
    mov r7, r11
    mov r6, r10
    mov r5, r9
    push {r5, r6, r7}
    mov r7, r8
    push {r7}
    sub sp, #0x30
    str r0, [sp, #0x20]
    add r2, sp, #0x2C
    str r2, [sp, #8]
    str r1, [sp, #0x2C]
    add r2, sp, #0x20
    mov r10, r2
    ldr r3, =array_clears + 1
    bx r3
    .ltorg

@ Caller of the list lengths: r0 = the address of the word that holds the
@ battle block (the builder's P-12, kept in r11), the builder's saves and
@ 28-byte frame, the length counter r6 = 0.
    .org 0x940
length_caller:
    push {r5, r6, r7, lr}
    mov r7, r11
    push {r7}
    sub sp, #28
    mov r11, r0
    movs r6, #0
    ldr r3, =list_a_length + 1
    bx r3
    .ltorg

@ Caller of the products: r0 = the zoom builder's r0 (kept in r10), r1 =
@ its r1 (the local at sp+12), r2 = u (r8), r3 = S (lr); r4 = M from its ROM
@ word.
    .org 0x980
product_caller:
    push {r5, r6, r7, lr}
    sub sp, #16
    str r1, [sp, #12]
    mov r10, r0
    mov r8, r2
    mov lr, r3
    ldr r4, =product_word
    ldr r4, [r4]
    ldr r3, =products + 1
    bx r3
    .ltorg

@ Stand-in for M, the 16.16 product: r0 = bits 16-47 of r0 * r1 (signed);
@ r3 and every register from r4 up kept; back to r12 + 1 in Thumb state.
    .org 0xA00
    .arm
product_routine:
    smull r1, r2, r0, r1
    mov r0, r1, lsr #16
    orr r0, r0, r2, lsl #16
    add r12, r12, #1
    bx r12

@ Caller of the completion path's +0x58 sources: r0 = command record, r1 =
@ acting unit record, r2 = the r0 the stretch receives, r3 = the entry. The
@ slot at sp+12 holds the command record and sp+8 its address, as in the unit
@ command routine's frame; the stretch gets r1 = command record, r2 = unit
@ record.
    .org 0xA40
    .thumb
word58_caller:
    push {lr}
    sub sp, #16
    str r0, [sp, #12]
    add r4, sp, #12
    str r4, [sp, #8]
    adds r4, r3, #0
    adds r3, r2, #0
    adds r2, r1, #0
    adds r1, r0, #0
    adds r0, r3, #0
    bx r4

@ The kind attribute table: 172 records of 8 bytes; byte +2 of records 0,
@ 1, 2 and 171 as the tests want them.
    .org 0x1000
kind_table:
    .org 0x1000 + 1 * 8 + 2
    .byte 0x1E
    .org 0x1000 + 2 * 8 + 2
    .byte 0xE1
    .org 0x1000 + 171 * 8 + 2
    .byte 0x0A
    .org 0x1000 + 172 * 8

@ Stand-in for boot's frame wait: counts the frames in the word at
@ 0x02000020, notes the word whose address 0x02000028 holds at 0x02000034
@ and, on the frame the word at 0x02000024 names, stores 4 into it. Keeps r5.
    .org 0x30F8
frame_wait:
    ldr r3, =0x02000020
    ldr r2, [r3]
    adds r2, #1
    str r2, [r3]
    ldr r1, [r3, #8]
    ldr r1, [r1]
    str r1, [r3, #20]
    ldr r1, [r3, #4]
    cmp r1, r2
    bne 1f
    ldr r1, [r3, #8]
    movs r2, #4
    str r2, [r1]
1:  bx lr
    .ltorg

@ Stand-in for boot's callback-table remove: notes its key at 0x0200002C.
    .org 0x4278
callback_remove:
    ldr r3, =0x0200002C
    str r0, [r3]
    bx lr
    .ltorg

@ Stand-in for battle_cam's command-list reset: notes the call at
@ 0x02000030 and leaves r0 = 0x77.
    .org 0xBDFEC
command_list_reset:
    ldr r3, =0x02000030
    movs r0, #0x77
    str r0, [r3]
    bx lr
    .ltorg

@ The command-list completion wait: 0 in the state word becomes 1; one
@ frame wait per turn until the word reads 4; then the callback remove and
@ the command-list reset.
    .org 0xBE02C
completion_wait:
    push {r5, lr}
    ldr r3, block_pointer_word
    ldr r1, [r3]
    movs r2, #128
    lsls r2, r2, #4
    adds r2, r1, r2
    ldr r0, [r2]
    cmp r0, #0
    bne wait_test               @ 0x080BE03C
    movs r0, #1
    str r0, [r2]
wait_test:                      @ 0x080BE042
    cmp r0, #4
    beq wait_done               @ 0x080BE044
    movs r5, #128
    lsls r5, r5, #4
    adds r5, r1, r5
wait_turn:                      @ 0x080BE04C
    movs r0, #1
    bl frame_wait
    ldr r0, [r5]                @ 0x080BE052
    cmp r0, #4
    bne wait_turn               @ 0x080BE056
wait_done:                      @ 0x080BE058
    ldr r0, callback_key_word
    bl callback_remove
    bl command_list_reset       @ 0x080BE05E
    pop {r5}                    @ 0x080BE062
    pop {r1}
    bx r1                       @ 0x080BE066
block_pointer_word:             @ 0x080BE068
    .word 0x02000040
callback_key_word:              @ 0x080BE06C
    .word 0x00001234

@ The target-set builder: the length of slot list A (branching back across
@ fragments to 0x080BE20E), then slot list B, whose walk stays in its
@ fragment and goes round through the idle-marked branch.
    .org 0xBE20E
    .thumb
list_a_step:
    adds r6, #1
list_a_length:                  @ 0x080BE210
    mov r3, r11
    ldr r3, [r3]
    lsls r2, r6, #1
    adds r2, #0x58
    ldrsh r3, [r3, r2]
    cmp r3, #255
    bne list_a_step             @ 0x080BE21C
    str r6, [sp, #16]
    movs r6, #0
    mov r3, r11
    ldr r2, [r3]
    movs r1, #0x66
    ldrsh r3, [r2, r1]
    cmp r3, #255
    beq lengths_done            @ 0x080BE22C
list_b_walk:                    @ 0x080BE22E
    adds r6, #1
    adds r2, #2
    ldrsh r3, [r2, r1]
    cmp r3, #255
    nop
    bne list_b_walk             @ 0x080BE238
@ Stand-in from here: r0 = nA << 8 | nB, then the builder's epilogue.
lengths_done:                   @ 0x080BE23A
    str r6, [sp, #12]
    ldr r0, [sp, #16]
    lsls r0, r0, #8
    orrs r0, r6
    add sp, #28
    pop {r7}
    mov r11, r7
    pop {r5, r6, r7}
    pop {r1}
    bx r1

@ The unit command routine's head from the default selection id on: the
@ two 14-byte arrays of the command record, then the command switch.
    .org 0xBE528
array_clears:
    ldr r3, [sp, #8]
    ldr r3, [r3]
    movs r0, #1
    mov r11, r0                 @ 0x080BE52E
    movs r1, #0
    movs r2, #13
    adds r3, #0x2C
clear_zeros:                    @ 0x080BE536
    subs r2, #1
    strb r1, [r3]
    adds r3, #1
    cmp r2, #0
    bge clear_zeros             @ 0x080BE53E
    ldr r3, [sp, #8]
    ldr r3, [r3]
    movs r1, #1
    negs r1, r1
    movs r2, #13
    adds r3, #0x3A
    nop
clear_ones:                     @ 0x080BE54E
    subs r2, #1
    strb r1, [r3]
    adds r3, #1
    cmp r2, #0
    bge clear_ones              @ 0x080BE556
    mov r4, r10
    ldr r3, [r4]
    movs r0, #6
    ldrsh r3, [r3, r0]
    cmp r3, #99
    bls command_switch          @ 0x080BE562
    bl join                     @ 0x080BE564, a long branch
command_switch:                 @ 0x080BE568
    ldr r2, command_table_word
    lsls r3, r3, #2
    ldr r3, [r2, r3]
    mov pc, r3                  @ 0x080BE56E
command_table:                  @ 0x080BE570, 100 words
    .word case_ends_with_zero + 1
    .word case_refuses + 1
    .word case_picks_id + 1
    .rept 97
    .word join + 1
    .endr

@ Stand-in case block: on to its last block, which stores the state number
@ 7 at word +0x54 and takes the long branch to the return-0 tail.
    .org 0xBE700
case_ends_with_zero:
    b state_seven
    .org 0xBE72A
state_seven:
    ldr r3, [sp, #8]
    ldr r3, [r3]
    movs r2, #7
    str r2, [r3, #0x54]
    bl return_zero              @ 0x080BE732, a long branch
never_entered:                  @ 0x080BE736
    bx lr

    .org 0xBE760
command_table_word:
    .word command_table

@ Stand-in case block: refuses (-1).
    .org 0xBE76C
case_refuses:
    b exit_minus_one

@ Stand-in case block: chooses selection id 0 and goes on at the join.
    .org 0xBE7D0
case_picks_id:
    movs r0, #0
    mov r11, r0
    b join

@ The -1 exit.
    .org 0xBEC8A
exit_minus_one:
    movs r0, #1
    negs r0, r0
    b epilogue

@ The post-switch join: selection id 1 to the completion path, any other to
@ 0x080BEFB4.
    .org 0xBEE00
join:
    mov r2, r11
    cmp r2, #1
    beq completion              @ 0x080BEE04
    b other_selection           @ 0x080BEE06
@ Stand-in for the completion path: r0 = 0x22 to the epilogue.
completion:                     @ 0x080BEE08
    movs r0, #0x22
    b epilogue

@ Completion path, selector flag 0 (r0 = 0x080C23E8's result): 0x4000 OR r0.
    .org 0xBEE4C
flag_zero_word:
    ldr r3, [sp, #8]
    ldr r2, [r3]
    movs r3, #128
    lsls r3, r3, #7
    orrs r3, r0
    b store_word58              @ 0x080BEE56
@ Selector flag set: +0x58 = 0, then the six-way switch on unit byte +0x128.
flag_set_word:                  @ 0x080BEE58
    movs r3, #0
    movs r4, #148
    str r3, [r1, #0x58]
    lsls r4, r4, #1
    adds r3, r2, r4
    ldrb r3, [r3]
    cmp r3, #5
    bhi word58_done             @ 0x080BEE66
    ldr r2, flag_table_word     @ 0x080BEE68
    lsls r3, r3, #2
    ldr r3, [r2, r3]
    mov pc, r3                  @ 0x080BEE6E
@ The six table words (in the room behind the jump): four store blocks, the
@ end of the path, the first block again.
flag_table:                     @ 0x080BEE70
    .word store_a + 1, store_b + 1, store_c + 1, store_d + 1, word58_done + 1, store_a + 1
store_a:                        @ 0x080BEE88
    ldr r1, [sp, #8]
    ldr r3, word_a
    ldr r2, [r1]
    b store_word58
store_b:                        @ 0x080BEE90
    ldr r3, [sp, #8]
    ldr r2, [r3]
    ldr r3, word_b
    b store_word58
store_c:                        @ 0x080BEE98
    ldr r4, [sp, #8]
    ldr r3, word_b
    ldr r2, [r4]
    b store_word58
store_d:                        @ 0x080BEEA0
    ldr r0, [sp, #8]
    ldr r3, word_a
    ldr r2, [r0]
store_word58:                   @ 0x080BEEA6
    str r3, [r2, #0x58]
@ Stand-in from here: r0 = word +0x58, back to the caller's caller.
word58_done:                    @ 0x080BEEA8
    ldr r0, [sp, #12]
    ldr r0, [r0, #0x58]
    add sp, #16
    pop {r1}
    bx r1

    .org 0xBEF70
flag_table_word:
    .word flag_table
word_a:
    .word 0x11112222
word_b:
    .word 0x33334444

@ Stand-in for the path of another selection id: r0 = 0x33 to the epilogue.
    .org 0xBEFB4
other_selection:
    movs r0, #0x33
    b epilogue

@ The return-0 tail and the common epilogue.
    .org 0xBF1D4
return_zero:
    movs r0, #0
epilogue:                       @ 0x080BF1D6
    add sp, #0x30
    pop {r3, r5, r6, r7}
    mov r8, r3
    mov r9, r5
    mov r10, r6
    mov r11, r7
    pop {r5, r6, r7}
    pop {r1}
    bx r1                       @ 0x080BF1E6

@ The zoom builder's products: a = M(r0 of the caller, u), b = M(S, a),
@ a2 = M(r1 of the caller, u), d = M(S, a2), with S in lr, u in r8, the
@ caller's r0 in r10 and b kept in r3.
    .org 0xC0ABE
products:
@ Stand-in for the matrix stores that lead up to the first product.
    .rept 15
    nop
    .endr
    mov r0, r10                 @ 0x080C0ADC
    mov r1, r8
    mov r12, pc                 @ 0x080C0AE0
    bx r4
second_product:                 @ 0x080C0AE4
    adds r1, r0, #0
    mov r0, lr
    mov r12, pc                 @ 0x080C0AE8
    bx r4
third_product:                  @ 0x080C0AEC
    adds r3, r0, #0
    ldr r0, [sp, #12]
    mov r1, r8
    nop
    mov r12, pc                 @ 0x080C0AF4
    bx r4
fourth_product:                 @ 0x080C0AF8
    adds r1, r0, #0
    mov r0, lr
    mov r12, pc                 @ 0x080C0AFC
    bx r4
@ Stand-in from here: d in r0 and b in r3, back to the caller's caller.
products_done:                  @ 0x080C0B00
    add sp, #16
    pop {r5, r6, r7}
    pop {r1}
    bx r1

    .org 0xC0B84
product_word:
    .word product_routine

@ The kind attribute accessor for bits 1-4 of byte +2: 1 above kind 171
@ (unsigned), and 1 for a field of 0.
    .org 0xC23E8
kind_bits_1_4:
    push {lr}
    cmp r0, #171
    bls kind_bits_read          @ 0x080C23EC
    movs r0, #1
    b kind_bits_done            @ 0x080C23F0
kind_bits_read:                 @ 0x080C23F2
    nop
    ldr r1, kind_table_word
    lsls r0, r0, #3
    adds r0, r0, r1
    ldrb r0, [r0, #2]
    lsls r0, r0, #27
    lsrs r0, r0, #28
    cmp r0, #0
    bne kind_bits_done          @ 0x080C2402
    movs r0, #1
kind_bits_done:                 @ 0x080C2406
    pop {r1}
    bx r1
    .align 2
kind_table_word:                @ 0x080C240C
    .word kind_table

    .org 0x7FFFFC
    .word 0
