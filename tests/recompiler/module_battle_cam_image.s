@ A synthetic 8 MiB cartridge image with the project's own assembly of the
@ battle_cam routines whose steps are given instruction by instruction, each
@ at its own address: the ARM delta image decoder with its dispatch
@ subroutine, its two tables and its seven code handlers; the preset store
@ and call; the halfword clear; the short name formatter; the party-id map
@ builder; the fixed call through boot's r3 veneer; the four empty routines;
@ the key search and the graphic lookup with its kind switch; the leaf that
@ reads one pair of signed bytes from a ROM table; the combatant record
@ lookup; the home point vector; the display object accessor; the entity
@ projection with its product called through r12; the midpoint of two
@ combatants; the background palette brighten; the position code lookups; the
@ camera turn step; the unit status reset; the battle command list's
@ block-word setter, flag setter, runner, append and reset; the code set
@ test; the effect routine's class join with its effect kind switch and its
@ BLs used as long branches; the effect id test and the weighted random
@ index; the triple write and call, the stepper start, the battle phase
@ starter and the table-driven routine call.
@ Stand-ins (marked below) take the place of boot's veneers and projection,
@ of boot's callback registration, of the party line-up, of the routines the
@ preset store and call, the fixed call and the table-driven call reach, of
@ the entry thunks of overworld_cam, window_ui and audio_save, of the camera
@ set-up, of battle_cmd's line-table routine, of the routines the status
@ reset, the runner and the triple write call, of four effect kind cases and
@ the effect tail, and of the product routine the projection's ROM word
@ names.
@ module_battle_cam_manifest/ beside this file names the rows and facts.
    .syntax unified
    .section .text
    .global _start

    .include "module_image_head.inc"

@ Stand-in n counts its calls at kCalls + 4n, keeps r0-r3 of its last call
@ at kArgs + 16n and answers word k - 1 of kResults + 16n on its k-th call.
    .equ kCalls, 0x02000B00
    .equ kArgs, 0x02000B80
    .equ kResults, 0x02000CC0
    .include "module_stand_in.inc"

@ Stand-in 5 for boot's per-frame callback registration.
    .org 0x41D8
    .thumb
callback_register:
    stand_in 5
    bx lr
    .ltorg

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

@ Stand-ins for boot's call-through-register veneers for r0 and r3.
    .org 0x72E4
    .thumb
veneer_r0:
    bx r0
    .org 0x72F0
    .thumb
veneer_r3:
    bx r3

@ Stand-ins for window_ui's entry thunks #35 (stand-in 9), #36 (10), #38
@ (11) and #57 (12).
    .org 0x15118
window_thunk_35:
    b window_thunk_35_body
    .org 0x15120
window_thunk_36:
    b window_thunk_36_body
    .org 0x15130
window_thunk_38:
    b window_thunk_38_body
    .org 0x151C8
window_thunk_57:
    b window_thunk_57_body
    .org 0x15400
window_thunk_35_body:
    stand_in 9
    bx lr
    .ltorg
window_thunk_36_body:
    stand_in 10
    bx lr
    .ltorg
window_thunk_38_body:
    stand_in 11
    bx lr
    .ltorg
window_thunk_57_body:
    stand_in 12
    bx lr
    .ltorg

@ Stand-ins for overworld_cam's entry thunks #1 (the unit record of an id,
@ stand-in 0), #2 (stand-in 1), #16 (the effect record of an id,
@ stand-in 7), #52 (a random value, stand-in 8), #69 (an index into the
@ unit's list, stand-in 2) and #87 (does an effect kind act on a target
@ without vitality, stand-in 3).
    .org 0x77008
unit_record_thunk:
    b unit_record_body
    .org 0x77010
unit_thunk_2:
    b unit_thunk_2_body
    .org 0x77080
effect_record_thunk:
    b effect_record_body
    .org 0x771A0
random_thunk:
    b random_body
    .org 0x77228
unit_list_index_thunk:
    b unit_list_index_body
    .org 0x772B8
effect_kind_thunk:
    b effect_kind_body
    .org 0x77400
unit_record_body:
    stand_in 0
    bx lr
    .ltorg
unit_thunk_2_body:
    stand_in 1
    bx lr
    .ltorg
unit_list_index_body:
    stand_in 2
    bx lr
    .ltorg
effect_kind_body:
    stand_in 3
    bx lr
    .ltorg
effect_record_body:
    stand_in 7
    bx lr
    .ltorg
random_body:
    stand_in 8
    bx lr
    .ltorg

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

@ The preset store and call: the three ROM words behind it, in order, to
@ the three words at the address the first ROM word names (one store-multiple
@ with write-back), then the routine the ROM word names through boot's r3
@ veneer with r0 = the last ROM word and r1 = 20; its r0 is the result.
    .org 0xB5AD4
    .thumb
preset_store_call:
    push {lr}                     @ 0x080B5AD4
    ldr r3, preset_address_word
    ldr r0, preset_word_0
    ldr r1, preset_word_1
    ldr r2, preset_word_2
    stmia r3!, {r0, r1, r2}
    ldr r3, preset_routine_word
    ldr r0, preset_argument_word
    movs r1, #20
    mov r8, r8                    @ keeps the return point at 0x080B5AEC
    bl veneer_r3
    pop {r1}                      @ 0x080B5AEC
    bx r1
preset_address_word:              @ 0x080B5AF0 (test value)
    .word 0x02000FC0
preset_word_0:                    @ 0x080B5AF4 (test value)
    .word 0x01234567
preset_word_1:                    @ 0x080B5AF8 (test value)
    .word 0x89ABCDEF
preset_word_2:                    @ 0x080B5AFC (test value)
    .word 0x00000030
preset_routine_word:              @ 0x080B5B00
    .word preset_call_target + 1
preset_argument_word:             @ 0x080B5B04 (test value)
    .word 0x02000FC0

@ The halfword clear routine: 0 into the halfword the ROM word names.
    .org 0xB5B08
    .thumb
halfword_clear:
    ldr r3, halfword_clear_word
    movs r2, #0
    strh r2, [r3]
    bx lr
halfword_clear_word:              @ 0x080B5B10 (test value)
    .word 0x02000FB2

@ The empty battle hook.
empty_hook:                       @ 0x080B5B14
    bx lr

@ The empty routine beside the link receive.
    .org 0xB5E10
    .thumb
empty_routine:
    bx lr

@ The short name formatter: r2 = four 16-bit characters. Their low bytes
@ go to an 8-byte stack buffer through p (r4), each one whose low byte is 0
@ replaced by 0x5F through q (r5), k (r6) counting 3 down to -1; then 0 into
@ byte 4 (r0 points there from the start). r3 = 0 on return.
    .org 0xB606C
    .thumb
short_name:
    push {r5, r6, lr}             @ 0x080B606C
    sub sp, #8
    add r4, sp, #0
    adds r5, r4, #0
    movs r6, #3
    add r0, sp, #4
    mov r8, r8                    @ keeps the loop head at 0x080B607A
short_name_char:                  @ 0x080B607A
    ldrh r3, [r2]
    strb r3, [r4]
    adds r2, #2
    adds r4, #1
    lsls r3, r3, #24
    bne short_name_next
    movs r3, #0x5F
    strb r3, [r5]
short_name_next:                  @ 0x080B608A
    subs r6, #1
    adds r5, #1
    cmp r6, #0
    bge short_name_char
    movs r3, #0
    strb r3, [r0]
    add sp, #8
    pop {r5, r6}
    pop {r1}
    bx r1

@ The party-id map builder: map byte +0x48 + id of the battle state block
@ gets 0x80 + i for the id at place i of the line-up that the party line-up
@ routine writes into a 16-byte stack buffer (r5) and counts (r4 = n); r1 =
@ i, r6 = the block. r0 ends past the last id read, or n when n <= 0.
    .org 0xB6378
    .thumb
id_map_builder:
    push {r5, r6, lr}             @ 0x080B6378
    sub sp, #16
    ldr r6, id_map_block_word
    ldr r6, [r6]
    mov r5, sp
    adds r0, r5, #0
    bl party_lineup
    adds r4, r0, #0               @ 0x080B6388
    movs r1, #0
    cmp r1, r4
    bge id_map_return
    adds r0, r5, #0
id_map_place:                     @ 0x080B6392
    ldrh r3, [r0]
    adds r0, #2
    adds r3, #0x48
    adds r2, r1, #0
    subs r2, #0x80
    strb r2, [r6, r3]
    adds r1, #1
    cmp r1, r4
    blt id_map_place              @ 0x080B63A2, inside the fragment
id_map_return:                    @ 0x080B63A4
    add sp, #16
    pop {r5, r6}
    pop {r1}
    bx r1
id_map_block_word:                @ 0x080B63AC
    .word position_state_pointer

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

@ Stand-in for the party line-up: the five halfwords at 0x02001004 into
@ the buffer at r0; r0 = the word at 0x02001000 (the count).
    .org 0xB6A60
    .thumb
party_lineup:
    push {r4}
    ldr r3, =0x02001004
    movs r2, #0
party_lineup_copy:
    ldrh r4, [r3, r2]
    strh r4, [r0, r2]
    adds r2, #2
    cmp r2, #10
    blt party_lineup_copy
    ldr r3, =0x02001000
    ldr r0, [r3]
    pop {r4}
    bx lr
    .ltorg

@ The key search: r0 = key. The first entry e of the ROM's halfword key
@ table whose bits under the ROM's mask equal the key gives e >> 9; none
@ gives 6 once the entry -1 (itself compared) has passed. r4 = the index of
@ the entry that matched, or the number of entries read; r5 kept.
    .org 0xB6E7C
    .thumb
key_search:
    push {r5, lr}                 @ 0x080B6E7C
    movs r4, #0
    ldr r5, key_table_word
    ldr r3, key_mask_word
key_search_entry:                 @ 0x080B6E84
    lsls r1, r4, #1
    ldrh r2, [r5, r1]
    adds r1, r3, #0
    ands r1, r2
    cmp r1, r0
    bne key_search_next
    lsls r0, r2, #16
    lsrs r0, r0, #25
    b key_search_return
key_search_next:                  @ 0x080B6E96
    adds r4, #1
    lsls r2, r2, #16
    asrs r2, r2, #16
    movs r1, #1
    negs r1, r1
    cmp r2, r1
    bne key_search_entry
    movs r0, #6
key_search_return:                @ 0x080B6EA6
    pop {r5}
    pop {r1}
    bx r1
key_table_word:                   @ 0x080B6EAC
    .word key_table
key_mask_word:                    @ 0x080B6EB0
    .word 0x000001FF

@ The graphic lookup: r0 = combatant id. Entry n of the unit's halfword
@ list (n from overworld_cam's thunk #69 with 1), masked, is the key of the
@ key search; the unit's kind (0-5) picks a class table through the ROM's
@ kind table, and the table's halfword for the class is the result. A
@ negative n or a kind above 5 gives 0.
    .org 0xB6EB4
    .thumb
graphic_lookup:
    push {r5, r6, lr}             @ 0x080B6EB4
    adds r5, r0, #0
    bl unit_record_thunk
    adds r6, r0, #0               @ 0x080B6EBC: the unit record
    adds r0, r5, #0
    movs r1, #1
    bl unit_list_index_thunk
    movs r2, #0                   @ 0x080B6EC6
    cmp r0, #0
    blt graphic_lookup_return
    lsls r0, r0, #1
    adds r0, #0xD8
    ldrh r0, [r6, r0]
    ldr r1, graphic_entry_mask_word
    ands r0, r1
    bl key_search
    adds r5, r0, #0               @ 0x080B6EDA: the class
    movs r0, #0x94
    lsls r0, r0, #1
    ldrb r0, [r6, r0]             @ the kind
    movs r2, #0
    cmp r0, #5
    bhi graphic_lookup_return
    ldr r1, graphic_kind_table_word
    lsls r0, r0, #2
    ldr r0, [r1, r0]
    mov pc, r0                    @ 0x080B6EEE
graphic_kind_table:               @ 0x080B6EF0: test values
    .word graphic_case_0 + 1, graphic_case_1 + 1, graphic_case_2 + 1
    .word graphic_case_3 + 1, graphic_case_4 + 1, graphic_lookup_return + 1
graphic_case_0:                   @ 0x080B6F08
    ldr r1, graphic_class_table_0
    b graphic_lookup_read
graphic_case_1:                   @ 0x080B6F0C
    ldr r1, graphic_class_table_1
    b graphic_lookup_read
graphic_case_2:                   @ 0x080B6F10
    ldr r1, graphic_class_table_2
    b graphic_lookup_read
graphic_case_3:                   @ 0x080B6F14
    ldr r1, graphic_class_table_3
    b graphic_lookup_read
graphic_case_4:                   @ 0x080B6F18
    ldr r1, graphic_class_table_4
graphic_lookup_read:              @ 0x080B6F1A
    lsls r0, r5, #1
    ldrh r2, [r1, r0]
graphic_lookup_return:            @ 0x080B6F1E
    adds r0, r2, #0
    pop {r5, r6}
    pop {r1}
    bx r1
    .balign 4
graphic_entry_mask_word:          @ 0x080B6F28
    .word 0x00000FFF
graphic_kind_table_word:          @ 0x080B6F2C
    .word graphic_kind_table
graphic_class_table_0:            @ 0x080B6F30
    .word class_tables
graphic_class_table_1:
    .word class_tables + 0x100
graphic_class_table_2:
    .word class_tables + 0x200
graphic_class_table_3:
    .word class_tables + 0x300
graphic_class_table_4:            @ 0x080B6F40
    .word class_tables + 0x400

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

@ Stand-in for the status flag collector (stand-in 4).
    .org 0xB78E4
    .thumb
status_flags:
    stand_in 4
    bx lr
    .ltorg

@ Stand-in for the display state routine (stand-in 19).
    .org 0xB7AAC
    .thumb
display_state:
    stand_in 19
    bx lr
    .ltorg

@ The combatant record lookup: r0 = combatant id. The slot is the id itself
@ up to 7 (signed), else id - 0x78; the slot map byte at B + 0x2DC + slot
@ names the record, 0xFF none. r0 = B + 0x74 + 0x2C * record, or 0; r2 =
@ the record number and r3 = 0x2C, or r2 = B and r3 = 0xFF; r1 = the
@ return address.
    .org 0xB7DD0
    .thumb
record_lookup:
    push {lr}                     @ 0x080B7DD0
    ldr r2, battle_block_word
    ldr r2, [r2]                  @ B
    movs r1, #0x74
    adds r1, r2, r1               @ the first record
    cmp r0, #7
    ble record_lookup_slot
    subs r0, #0x78
record_lookup_slot:               @ 0x080B7DE0
    movs r3, #0xB7
    lsls r3, r3, #2
    adds r0, r0, r3
    ldrb r3, [r2, r0]
    cmp r3, #0xFF
    bne record_lookup_found
    movs r0, #0
    b record_lookup_return
record_lookup_found:              @ 0x080B7DF0
    ldrb r2, [r2, r0]             @ the record number
    movs r3, #0x2C
    adds r0, r2, #0
    muls r0, r3
    adds r0, r0, r1
record_lookup_return:             @ 0x080B7DFA
    pop {r1}
    bx r1
    .balign 4
battle_block_word:                @ 0x080B7E00
    .word battle_block_pointer

@ The home point vector: r0 = record number n, r1 = a three-word output P.
@ P = (record n's word +0x0C, 0, record n's word +0x10), the record at the
@ battle block + 0x74 + 0x2C * n; r0 = 0, r2 = 0x2C * n + 0x84, r3 = the
@ third word, r4 = the battle block.
    .org 0xB7EB4
    .thumb
home_point:
    ldr r4, home_point_block_word @ 0x080B7EB4
    ldr r4, [r4]
    movs r3, #0x2C
    muls r0, r3
    movs r2, #0x80
    adds r2, r0, r2
    ldr r3, [r4, r2]
    str r3, [r1]
    movs r3, #0
    str r3, [r1, #4]
    movs r2, #0x84
    adds r2, r0, r2
    ldr r3, [r4, r2]
    str r3, [r1, #8]
    movs r0, #0
    bx lr                         @ 0x080B7ED2
home_point_block_word:            @ 0x080B7ED4
    .word battle_block_pointer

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

@ The display object accessor: r0 = entity, r1 = index. The object kind
@ is the low nibble of byte +0x54 (kept in r4): kind 1 answers the object
@ word +0x50 for index 0, kind 2 the word index of the array it names,
@ every other case 0. r3 = the kind byte, or the array on the kind 2 path
@ (with r2 = 4 * index).
    .org 0xB7F70
    .thumb
display_accessor:
    push {lr}                     @ 0x080B7F70
    adds r3, r0, #0
    adds r3, #0x54
    ldrb r3, [r3]
    movs r4, #15
    ands r4, r3
    cmp r4, #1
    bne display_accessor_array
    cmp r1, #0
    bne display_accessor_none
    ldr r0, [r0, #0x50]
    b display_accessor_return
display_accessor_array:           @ 0x080B7F88
    cmp r4, #2
    bne display_accessor_none
    ldr r3, [r0, #0x50]
    lsls r2, r1, #2
    ldr r0, [r3, r2]
    b display_accessor_return
display_accessor_none:            @ 0x080B7F94
    movs r0, #0
display_accessor_return:          @ 0x080B7F96
    pop {r1}
    bx r1

@ The empty routine the midpoint hands its vector to.
    .org 0xB83B0
    .thumb
midpoint_sink:
    bx lr

@ The midpoint of two combatants: r0 = id A, r1 = id B. For each entity
@ the move target +0x38/+0x40, each word replaced by the position +0x08/
@ +0x10 where it is 0x80000000; the halved sums (truncated toward zero)
@ make the vector (x, 0, z) on the stack, given with 0x1000 to the empty
@ routine. r1 = 0x1000, r2 = the sign bit of the z sum, r3 = midpoint z,
@ r4 = 0x80000000 on return.
    .org 0xB83B4
    .thumb
midpoint:
    push {r5, r6, lr}             @ 0x080B83B4
    adds r5, r1, #0
    sub sp, #12
    bl record_lookup
    ldr r6, [r0]                  @ 0x080B83BE: entity A
    adds r0, r5, #0
    bl record_lookup
    movs r4, #0x80                @ 0x080B83C6
    lsls r4, r4, #24
    ldr r1, [r6, #0x38]
    ldr r5, [r0]                  @ entity B
    cmp r1, r4
    bne midpoint_z_a
    ldr r1, [r6, #8]
midpoint_z_a:                     @ 0x080B83D4
    ldr r2, [r6, #0x40]
    cmp r2, r4
    bne midpoint_x_b
    ldr r2, [r6, #0x10]
midpoint_x_b:                     @ 0x080B83DC
    ldr r3, [r5, #0x38]
    cmp r3, r4
    bne midpoint_z_b
    ldr r3, [r5, #8]
midpoint_z_b:                     @ 0x080B83E4
    ldr r0, [r5, #0x40]
    cmp r0, r4
    bne midpoint_halves
    ldr r0, [r5, #0x10]
midpoint_halves:                  @ 0x080B83EC
    adds r1, r1, r3
    lsrs r3, r1, #31
    adds r1, r1, r3
    asrs r1, r1, #1
    str r1, [sp]
    movs r1, #0
    str r1, [sp, #4]
    adds r3, r2, r0
    lsrs r2, r3, #31
    adds r3, r3, r2
    asrs r3, r3, #1
    str r3, [sp, #8]
    mov r0, sp
    movs r1, #0x80
    lsls r1, r1, #5
    bl midpoint_sink
    add sp, #12                   @ 0x080B840E
    pop {r5, r6}
    pop {r0}
    bx r0

@ The background palette brighten: r0 = the amount. Each colour of
@ background palettes 15 and then 5 in palette RAM, each of its three
@ components plus the amount held within 0-31 (the three tests above 31,
@ then the three below 0), goes to the same index of the palette buffer
@ the ROM word names. r5 = the amount, r7 = 31, r6 = the colour, r12 = the
@ palette's first index, lr = the pass; r0 keeps the last byte offset.
    .org 0xB98B4
    .thumb
palette_brighten:
    push {r5, r6, r7, lr}         @ 0x080B98B4
    adds r5, r0, #0
    movs r7, #31
    movs r0, #0
    mov lr, r0
    movs r1, #15
palette_pass:                     @ 0x080B98C0
    lsls r1, r1, #4
    mov r12, r1
    movs r6, #0
palette_colour:                   @ 0x080B98C6
    mov r0, r12
    adds r0, r0, r6
    lsls r0, r0, #1               @ the colour's byte offset
    movs r4, #0xA0
    lsls r4, r4, #19              @ palette RAM
    adds r4, r4, r0
    ldrh r4, [r4]
    lsrs r1, r4, #10
    ands r1, r7
    adds r1, r1, r5               @ blue
    lsrs r2, r4, #5
    ands r2, r7
    adds r2, r2, r5               @ green
    adds r3, r7, #0
    ands r3, r4
    adds r3, r3, r5               @ red
    cmp r1, #31
    ble palette_green_high
    movs r1, #31
palette_green_high:               @ 0x080B98EC
    cmp r2, #31
    ble palette_red_high
    movs r2, #31
palette_red_high:                 @ 0x080B98F2
    cmp r3, #31
    ble palette_blue_low
    movs r3, #31
palette_blue_low:                 @ 0x080B98F8
    cmp r1, #0
    bge palette_green_low
    movs r1, #0
palette_green_low:                @ 0x080B98FE
    cmp r2, #0
    bge palette_red_low
    movs r2, #0
palette_red_low:                  @ 0x080B9904
    cmp r3, #0
    bge palette_store
    movs r3, #0
palette_store:                    @ 0x080B990A
    lsls r1, r1, #10
    lsls r2, r2, #5
    orrs r1, r2
    orrs r1, r3
    ldr r4, palette_buffer_word
    adds r4, r4, r0
    strh r1, [r4]
    adds r6, #1
    cmp r6, #15
    ble palette_colour
    mov r4, lr
    adds r4, #1
    mov lr, r4
    movs r1, #5
    cmp r4, #1
    ble palette_pass
    pop {r5, r6, r7}
    pop {r1}
    bx r1                         @ 0x080B992E
palette_buffer_word:              @ 0x080B9930 (test value)
    .word 0x02000400

@ The id at a position code: r0 = the code (bit 7 the enemy list, bits 0-3
@ the position). r0 = the list's signed halfword there.
    .org 0xB9A44
    .thumb
id_at_position:
    push {lr}                     @ 0x080B9A44
    ldr r1, position_state_word_a
    ldr r1, [r1]                  @ the battle state record
    movs r2, #0x80
    ands r2, r0
    cmp r2, #0
    beq id_at_position_party
    movs r2, #15
    ands r0, r2
    lsls r0, r0, #1
    movs r2, #0x66
    adds r0, r0, r2
    b id_at_position_read
id_at_position_party:             @ 0x080B9A5E
    movs r2, #15
    ands r0, r2
    lsls r0, r0, #1
    adds r0, #0x58
id_at_position_read:              @ 0x080B9A66
    ldrsh r0, [r1, r0]
    pop {r1}
    bx r1
position_state_word_a:            @ 0x080B9A6C
    .word position_state_pointer

@ The position code of an id: r0 = combatant id; ids up to 7 (unsigned)
@ are looked for in the party list (tag 0x100), the others in the enemy
@ list (tag 0x180). An entry 0xFF ends the list (-1), 0xFE is skipped but
@ counted; r0 = the tag OR the position of the first match. r4 = the
@ position, r6 the list's byte offset (restored).
    .org 0xB9A70
    .thumb
position_of_id:
    push {r5, r6, lr}             @ 0x080B9A70
    ldr r1, position_state_word_b
    ldr r1, [r1]
    cmp r0, #7
    bhi position_enemy
    movs r5, #0x80
    lsls r5, r5, #1               @ 0x100
    adds r1, #0x58
    movs r4, #0
    movs r6, #0
position_party_entry:             @ 0x080B9A84
    ldrsh r3, [r1, r6]
    cmp r3, #0xFF
    beq position_absent
    cmp r3, #0xFE
    beq position_party_step
    cmp r3, r0
    beq position_code
position_party_step:              @ 0x080B9A92
    adds r6, #2
    adds r4, #1
    b position_party_entry
position_enemy:                   @ 0x080B9A98
    movs r5, #0xC0
    lsls r5, r5, #1               @ 0x180
    adds r1, #0x66
    movs r4, #0
    movs r6, #0
position_enemy_entry:             @ 0x080B9AA2
    ldrsh r3, [r1, r6]
    cmp r3, #0xFF
    bne position_enemy_test
position_absent:                  @ 0x080B9AA8
    movs r5, #1
    negs r5, r5
    b position_return
position_enemy_test:              @ 0x080B9AAE
    cmp r3, #0xFE
    beq position_enemy_step
    cmp r3, r0
    bne position_enemy_step
position_code:                    @ 0x080B9AB6
    orrs r5, r4
    b position_return
position_enemy_step:              @ 0x080B9ABA
    adds r6, #2
    adds r4, #1
    b position_enemy_entry
position_return:                  @ 0x080B9AC0
    adds r0, r5, #0
    pop {r5, r6}
    pop {r1}
    bx r1
position_state_word_b:            @ 0x080B9AC8
    .word position_state_pointer

@ The camera turn step: the camera record's angle +0x36 turns by 0x200
@ when bit 9 of the flag word is set and by the ROM's amount when bit 8 is
@ (the word read again for each test); when word +0x14 of the view control
@ block is 0, battle_cmd's line-table routine gets (0x780000, 0x780000, 0,
@ 0) and the stack word 0x10000. r4 = the view control block.
    .org 0xB9ACC
    .thumb
camera_turn_step:
    push {lr}                     @ 0x080B9ACC
    ldr r3, camera_pointer_block_word
    ldr r0, camera_flag_word
    ldr r1, [r3]                  @ the camera record
    movs r2, #0x80
    ldr r4, [r3, r2]              @ the view control block
    sub sp, #4
    ldr r3, [r0]
    movs r2, #0x80
    lsls r2, r2, #2
    ands r3, r2
    cmp r3, #0
    beq camera_turn_bit_8
    ldrh r3, [r1, #0x36]
    adds r3, r3, r2
    strh r3, [r1, #0x36]
camera_turn_bit_8:                @ 0x080B9AEC
    ldr r3, [r0]
    movs r2, #0x80
    lsls r2, r2, #1
    ands r3, r2
    cmp r3, #0
    beq camera_turn_lines
    ldrh r3, [r1, #0x36]
    ldr r2, camera_turn_amount_word
    adds r3, r3, r2
    strh r3, [r1, #0x36]
camera_turn_lines:                @ 0x080B9B00
    ldr r3, [r4, #0x14]
    cmp r3, #0
    bne camera_turn_return
    movs r3, #0x80
    lsls r3, r3, #9
    str r3, [sp]
    movs r0, #0xF0
    lsls r0, r0, #15
    adds r1, r0, #0
    movs r2, #0
    movs r3, #0
    bl line_table
camera_turn_return:               @ 0x080B9B1A
    add sp, #4
    pop {r0}
    bx r0
camera_pointer_block_word:        @ 0x080B9B20 (test value)
    .word 0x02000100
camera_flag_word:                 @ 0x080B9B24 (test value)
    .word 0x02000190
camera_turn_amount_word:          @ 0x080B9B28 (test value)
    .word 0x00012345

@ The empty routine beside the camera turn step.
    .org 0xB9B2C
    .thumb
empty_routine_2:
    bx lr

@ Stand-ins for the combatant flash (stand-in 15) and the combatant
@ removal (17).
    .org 0xBABDC
    .thumb
combatant_flash:
    stand_in 15
    bx lr
    .ltorg
    .org 0xBACE8
combatant_removal:
    stand_in 17
    bx lr
    .ltorg

@ The unit status reset: r0 = unit id. Clears four bytes of the unit record
@ downwards from the ROM's first offset, then twelve every other byte from
@ the ROM's second offset interleaved with twelve from +0x132, calls
@ overworld_cam's thunk #2 and rebuilds the combatant's status flags.
    .org 0xBB588
    .thumb
unit_status_reset:
    push {r5, lr}                 @ 0x080BB588
    adds r5, r0, #0
    bl unit_record_thunk
    adds r1, r0, #0               @ 0x080BB590: the unit record
    ldr r4, status_first_run_word
    movs r2, #3
    movs r0, #0
    adds r3, r1, r4
status_first_run:                 @ 0x080BB59A
    subs r2, #1
    strb r0, [r3]
    subs r3, #1
    cmp r2, #0
    bge status_first_run
    ldr r0, status_second_run_word
    movs r4, #0x99
    lsls r4, r4, #1
    movs r3, #0
    .rept 11
    adds r2, r1, r0
    strb r3, [r2]
    adds r0, #2
    adds r2, r1, r4
    strb r3, [r2]
    adds r4, #2
    .endr
    adds r2, r1, r0
    strb r3, [r2]
    adds r2, r1, r4
    strb r3, [r2]                 @ 0x080BB636
    adds r0, r5, #0
    bl unit_thunk_2
    adds r0, r5, #0               @ 0x080BB63E
    bl record_lookup
    adds r1, r0, #0               @ 0x080BB644
    adds r0, r5, #0
    bl status_flags
    pop {r5}                      @ 0x080BB64C
    pop {r1}
    bx r1
    .balign 4
status_first_run_word:            @ 0x080BB654 (test value)
    .word 0x0000011F
status_second_run_word:           @ 0x080BB658 (test value)
    .word 0x00000100

@ Stand-in for the window wait (stand-in 18).
    .org 0xBB65C
    .thumb
window_wait:
    stand_in 18
    bx lr
    .ltorg

@ The block-word setter: 1 into word +8 of the battle work block; r2 = the
@ block, r3 = 1.
    .org 0xBB8D8
    .thumb
block_word_setter:
    ldr r3, block_word_setter_word
    ldr r2, [r3]
    movs r3, #1
    str r3, [r2, #8]
    bx lr
    .balign 4
block_word_setter_word:           @ 0x080BB8E4
    .word work_block_pointer

@ Stand-in for the removal of a combatant that is out (stand-in 14).
    .org 0xBB8E8
    .thumb
removal_when_out:
    stand_in 14
    bx lr
    .ltorg

@ The flag setter: r0 = list base; sets bit 0 of the list flags word at
@ +0x16C and answers its address; r2 = 1, r3 = the new word.
    .org 0xBB928
    .thumb
flag_setter:
    movs r3, #0xB6
    lsls r3, r3, #1
    adds r0, r0, r3
    ldr r3, [r0]
    movs r2, #1
    orrs r3, r2
    str r3, [r0]
    bx lr

@ The battle command list runner: each entry from index 0 while the index
@ is below the count (read again after every entry) runs the case block
@ its kind (0-13) names through the ROM's table; other kinds are skipped.
@ Then the list is reset.
    .org 0xBB938
    .thumb
list_runner:
    push {r5, r6, r7, lr}         @ 0x080BB938
    ldr r3, runner_block_word
    ldr r3, [r3]                  @ the battle work block
    movs r6, #0xD7
    lsls r6, r6, #3
    adds r6, r3, r6               @ the list base
    ldr r2, runner_count_word
    adds r3, r3, r2
    ldr r3, [r3]                  @ the count
    movs r7, #0
    cmp r7, r3
    blt runner_entry
    b runner_reset
runner_entry:                     @ 0x080BB952
    ldrb r3, [r6, r7]
    cmp r3, #13
    bls runner_jump
    b runner_step
runner_jump:                      @ 0x080BB95A
    ldr r2, runner_table_word
    lsls r3, r3, #2
    ldr r3, [r2, r3]
    mov pc, r3                    @ 0x080BB960
    .balign 4
runner_table:                     @ 0x080BB964: test values, kinds 0-13
    .word runner_flags + 1, runner_remove + 1, runner_window_1 + 1, runner_window_5 + 1
    .word runner_window_2 + 1, runner_window_4 + 1, runner_block_word_set + 1, runner_wait + 1
    .word runner_close + 1, runner_flash + 1, runner_status + 1, runner_byte_41 + 1
    .word runner_refresh + 1, runner_flags + 1
runner_flags:                     @ 0x080BB99C
    lsls r3, r7, #2
    adds r3, #0x40
    ldr r1, [r6, r3]
    adds r0, r6, #0
    bl flag_setter
    b runner_step                 @ 0x080BB9A8
runner_remove:                    @ 0x080BB9AA
    lsls r3, r7, #2
    adds r3, #0x40
    ldr r0, [r6, r3]
    bl removal_when_out
    b runner_step                 @ 0x080BB9B4
runner_window_1:                  @ 0x080BB9B6
    lsls r3, r7, #2
    adds r3, #0x40
    ldr r0, [r6, r3]
    movs r1, #1
    bl window_thunk_36
    b runner_step                 @ 0x080BB9C2
runner_window_5:                  @ 0x080BB9C4
    lsls r3, r7, #2
    adds r3, #0x40
    ldr r0, [r6, r3]
    movs r1, #5
    bl window_thunk_36
    b runner_step                 @ 0x080BB9D0
runner_window_2:                  @ 0x080BB9D2
    lsls r3, r7, #2
    adds r3, #0x40
    ldr r0, [r6, r3]
    ldr r3, runner_mask_2_word
    movs r1, #2
    b runner_window_masked
runner_window_4:                  @ 0x080BB9DE
    lsls r3, r7, #2
    adds r3, #0x40
    ldr r0, [r6, r3]
    ldr r3, runner_mask_4_word
    movs r1, #4
runner_window_masked:             @ 0x080BB9E8
    ands r0, r3
    bl window_thunk_36
    b runner_step                 @ 0x080BB9EE
runner_block_word_set:            @ 0x080BB9F0
    ldr r3, runner_other_block_word
    ldr r3, [r3]
    movs r2, #1
    str r2, [r3, #8]
    b runner_step
runner_wait:                      @ 0x080BB9FA
    lsls r3, r7, #2
    adds r3, #0x40
    ldr r0, [r6, r3]
    cmp r0, #0
    blt runner_wait_call
    bl window_thunk_57
runner_wait_call:                 @ 0x080BBA08
    bl window_wait
runner_close_call:                @ 0x080BBA0C
    bl window_thunk_35
    b runner_step                 @ 0x080BBA10
runner_close:                     @ 0x080BBA12
    lsls r3, r7, #2
    adds r3, #0x40
    ldr r0, [r6, r3]
    cmp r0, #0
    blt runner_close_call
    bl window_thunk_57
    b runner_close_call           @ 0x080BBA20
runner_flash:                     @ 0x080BBA22
    movs r3, #0xB4
    lsls r3, r3, #1
    adds r3, r6, r3
    ldr r0, [r3]                  @ the sound id word
    cmp r0, #0
    ble runner_flash_call
    bl sound_thunk
runner_flash_call:                @ 0x080BBA32
    lsls r3, r7, #2
    adds r3, #0x40
    ldr r0, [r6, r3]
    movs r1, #0
    movs r2, #0
    bl combatant_flash
    b runner_step                 @ 0x080BBA40
runner_status:                    @ 0x080BBA42
    lsls r5, r7, #2
    adds r5, #0x40
    ldr r0, [r6, r5]
    movs r3, #0xB6
    lsls r3, r3, #1
    adds r3, r6, r3
    ldr r1, [r3]                  @ the list flags word
    bl unit_flags_call
    ldr r0, [r6, r5]              @ 0x080BBA54
    bl unit_status_reset
    ldr r0, [r6, r5]              @ 0x080BBA5A
    bl combatant_removal
    b runner_step                 @ 0x080BBA60
runner_byte_41:                   @ 0x080BBA62
    ldr r3, runner_block_word
    ldr r3, [r3]
    adds r3, #0x41
    ldrb r0, [r3]
    bl window_thunk_38
    b runner_step                 @ 0x080BBA6E
runner_refresh:                   @ 0x080BBA70
    lsls r5, r7, #2
    adds r5, #0x40
    ldr r0, [r6, r5]
    bl record_lookup
    adds r1, r0, #0               @ 0x080BBA7A
    ldr r0, [r6, r5]
    bl status_flags
    ldr r0, [r6, r5]              @ 0x080BBA82
    bl display_state
runner_step:                      @ 0x080BBA88
    movs r3, #0xA2
    lsls r3, r3, #1
    adds r3, r6, r3
    ldr r3, [r3]                  @ the count, read again
    adds r7, #1
    cmp r7, r3
    bge runner_reset
    b runner_entry
runner_reset:                     @ 0x080BBA98
    bl list_reset
    pop {r5, r6, r7}              @ 0x080BBA9C
    pop {r1}
    bx r1
    .balign 4
runner_block_word:                @ 0x080BBAA4
    .word work_block_pointer
runner_count_word:                @ 0x080BBAA8 (test value)
    .word 0x000007FC
runner_table_word:                @ 0x080BBAAC
    .word runner_table
runner_mask_2_word:               @ 0x080BBAB0 (test value)
    .word 0x0000FFFF
runner_mask_4_word:               @ 0x080BBAB4 (test value)
    .word 0x000000FF
runner_other_block_word:          @ 0x080BBAB8
    .word work_block_pointer

@ The battle command list append: r0 = kind, r1 = argument. The kind's low
@ byte goes to the list base + count, the argument to the list base + 0x40
@ + 4 * count, and the count grows by one. r0 kept; r1 = the return
@ address, r2 = the new count, r3 = 4 * the old count + 0x40, r4 = the
@ count word's address.
    .org 0xBBABC
    .thumb
list_append:
    push {r5, lr}                 @ 0x080BBABC
    ldr r4, list_append_block_word
    ldr r4, [r4]                  @ the battle work block
    movs r5, #0xD7
    lsls r5, r5, #3
    adds r5, r4, r5               @ the list base
    ldr r3, list_append_count_word
    adds r4, r4, r3               @ the count word
    ldr r2, [r4]
    strb r0, [r5, r2]
    lsls r3, r2, #2
    adds r3, #0x40
    str r1, [r5, r3]
    adds r2, #1
    str r2, [r4]
    pop {r5}
    pop {r1}
    bx r1
list_append_block_word:           @ 0x080BBAE0
    .word work_block_pointer
list_append_count_word:           @ 0x080BBAE4 (test value)
    .word 0x000007FC

@ The code set test: r0 = 1 for 31, 32, 60 and 69 (signed), else 0.
    .org 0xBBAE8
    .thumb
code_set_test:
    push {lr}                     @ 0x080BBAE8
    cmp r0, #60
    beq code_set_yes
    cmp r0, #60
    bgt code_set_above
    cmp r0, #32
    bgt code_set_no
    cmp r0, #31
    blt code_set_no
    b code_set_yes
code_set_above:                   @ 0x080BBAFC
    cmp r0, #69
    bne code_set_no
code_set_yes:                     @ 0x080BBB00
    movs r0, #1
    b code_set_return
code_set_no:                      @ 0x080BBB04
    movs r0, #0
code_set_return:                  @ 0x080BBB06
    pop {r1}
    bx r1

@ The effect routine's class join, entered by a branch inside the routine's
@ frame: r7 = the target's unit record, r10 = the target id, sp+0x24 = the
@ effect amount, sp+0x4C = the effect record. Appends (0, target id); an
@ effect acts on a target without vitality only when overworld_cam's thunk
@ #87 or the code set test accepts its kind; without an amount, or with a
@ kind outside 3-0x45, the BLs used as long branches go to the effect tail;
@ otherwise the kind table names the kind's case, entered with r1 = the
@ effect record.
    .org 0xBC666
    .thumb
class_join:
    movs r0, #0                   @ 0x080BC666
    mov r1, r10
    bl list_append
    ldr r0, [sp, #0x4C]           @ 0x080BC66E
    ldrb r0, [r0, #3]
    bl effect_kind_thunk
    cmp r0, #0                    @ 0x080BC676
    bne class_join_amount
    ldrh r0, [r7, #0x38]
    cmp r0, #0
    bne class_join_amount
    ldr r0, [sp, #0x4C]
    ldrb r0, [r0, #3]
    bl code_set_test
    cmp r0, #0                    @ 0x080BC688
    bne class_join_amount
    bl effect_tail                @ 0x080BC68C: a long branch
class_join_amount:                @ 0x080BC690
    ldr r0, [sp, #0x24]
    cmp r0, #0
    bne class_join_kind
    bl effect_tail                @ 0x080BC696: a long branch
class_join_kind:                  @ 0x080BC69A
    ldr r1, [sp, #0x4C]
    ldrb r0, [r1, #3]
    subs r0, #3
    cmp r0, #0x42
    bls class_join_switch
    bl effect_tail                @ 0x080BC6A4: a long branch
class_join_switch:                @ 0x080BC6A8
    ldr r2, effect_kind_table_word
    lsls r0, r0, #2
    ldr r0, [r2, r0]
    mov pc, r0                    @ 0x080BC6AE
effect_kind_table:                @ 0x080BC6B0: test values, kinds 3-0x45
    .word effect_case_a + 1
    .rept 0x1C
    .word effect_case_c + 1
    .endr
    .word effect_case_b + 1       @ kind 0x20
    .rept 0x24
    .word effect_case_c + 1
    .endr
    .word effect_case_d + 1       @ kind 0x45

@ Stand-ins for four cases of the effect kind table: each answers its
@ letter's number in r0 and ends at the effect tail by a BL used as a long
@ branch; case B's root lies right behind case A's.
effect_case_a:                    @ 0x080BC7BC
    movs r0, #1
    b effect_case_a_end
    .org 0xBC880
effect_case_a_end:                @ 0x080BC880: a row of its own
    bl effect_tail
effect_case_b:                    @ 0x080BC884
    movs r0, #2
    bl effect_tail
    .org 0xBC9A8
effect_kind_table_word:
    .word effect_kind_table
    .org 0xBD29C
effect_case_c:
    movs r0, #3
    bl effect_tail
    .org 0xBD2B6
effect_case_d:
    movs r0, #4
    bl effect_tail

@ Stand-in for the effect tail (stand-in 6), with the routine's epilogue:
@ the 100-byte frame dropped, r8-r11 and r5-r7 restored, back to the
@ routine's caller.
    .org 0xBD2C0
effect_tail:
    stand_in 6
    add sp, #100
    pop {r3, r5, r6, r7}
    mov r8, r3
    mov r9, r5
    mov r10, r6
    mov r11, r7
    pop {r5, r6, r7}
    pop {r1}
    bx r1
    .ltorg

@ The effect id test: r0 = effect id. 1 for 0x7E; else 1 when byte +9 of
@ the effect record overworld_cam's thunk #16 answers is not 0, else 0.
    .org 0xBD3C8
    .thumb
effect_id_test:
    push {lr}                     @ 0x080BD3C8
    cmp r0, #0x7E
    bne effect_id_record
    movs r0, #1
    b effect_id_return
effect_id_record:                 @ 0x080BD3D2
    bl effect_record_thunk
    ldrb r0, [r0, #9]             @ 0x080BD3D6
    negs r1, r0
    orrs r0, r1
    lsrs r0, r0, #31
effect_id_return:                 @ 0x080BD3DE
    pop {r1}
    bx r1

@ The weighted random index: r0 = eight weight bytes. r = the low byte of
@ overworld_cam's thunk #52; the result (r0 and r4) is the first index
@ whose running sum of weights exceeds r, 0 when none does. r5 and r9
@ kept; one scratch word holds a copy of r9.
    .org 0xBD3E4
    .thumb
weighted_index:
    push {r5, lr}                 @ 0x080BD3E4
    mov r5, r9
    push {r5}
    sub sp, #4
    mov r1, r9
    str r1, [sp]
    adds r5, r0, #0               @ the weights
    bl random_thunk
    movs r3, #0xFF                @ 0x080BD3F6
    ands r3, r0                   @ r
    ldrb r2, [r5]                 @ the running sum
    movs r4, #0
    movs r1, #0
    cmp r3, r2
    blt weighted_index_return
weighted_index_next:              @ 0x080BD404
    adds r1, #1
    cmp r1, #7
    bgt weighted_index_return
    ldrb r0, [r5, r1]
    adds r2, r2, r0
    cmp r3, r2
    bge weighted_index_next       @ 0x080BD410
    adds r4, r1, #0
weighted_index_return:            @ 0x080BD414
    adds r0, r4, #0
    add sp, #4
    pop {r3}
    mov r9, r3
    pop {r5}
    pop {r1}
    bx r1                         @ 0x080BD420

@ The triple write and call: the words 0, 0 and 0x84000000 three times
@ to the address the ROM word names, then the routine whose address lies in
@ the word the other ROM word names, through boot's r0 veneer (r1 = 0, r2 =
@ 0x84000000, r3 = that ROM word).
    .org 0xBD7A4
    .thumb
triple_write_call:
    push {lr}                     @ 0x080BD7A4
    ldr r3, triple_write_word
    movs r2, #0x84
    lsls r2, r2, #24
    movs r0, #0
    movs r1, #0
    stmia r3!, {r0, r1, r2}
    subs r3, #12
    movs r2, #0x84
    lsls r2, r2, #24
    movs r0, #0
    stmia r3!, {r0, r1, r2}
    subs r3, #12
    movs r2, #0x84
    lsls r2, r2, #24
    movs r0, #0
    stmia r3!, {r0, r1, r2}
    subs r3, #12
    ldr r3, triple_call_word
    ldr r0, [r3]
    bl veneer_r0
    pop {r0}                      @ 0x080BD7D0
    bx r0
triple_write_word:                @ 0x080BD7D4 (test value)
    .word 0x02000F90
triple_call_word:                 @ 0x080BD7D8
    .word triple_call_target_word

@ The stepper start: r0 = a sound. An idle stepper (state word +0x800 of
@ the battle work block 0) goes to state 1 and takes a non-zero r0 as its
@ queued sound (+0x820); otherwise nothing is written.
    .org 0xBD7DC
    .thumb
stepper_start:
    push {lr}                     @ 0x080BD7DC
    ldr r1, stepper_block_word
    ldr r1, [r1]
    movs r2, #0x80
    lsls r2, r2, #4
    adds r2, r1, r2
    ldr r3, [r2]
    cmp r3, #0
    bne stepper_start_return
    movs r3, #1
    str r3, [r2]
    cmp r0, #0
    beq stepper_start_return
    movs r3, #0x82
    lsls r3, r3, #4
    adds r3, r1, r3
    str r0, [r3]
stepper_start_return:             @ 0x080BD7FE
    pop {r0}
    bx r0
    .balign 4
stepper_block_word:               @ 0x080BD804
    .word work_block_pointer

@ The battle phase starter: r0 = a value. With B the battle work block, K
@ and J the ROM's offsets: 0 into B + K and B + K + 8, r0 into B + K + 12,
@ 2 into the stepper state +0x800, the byte 0 into B + J, then boot's
@ callback registration with the stepper's key and 0xC80; its r0 is the
@ result. r4 = 0 before the call.
    .org 0xBD808
    .thumb
phase_starter:
    push {lr}                     @ 0x080BD808
    ldr r3, phase_block_word
    ldr r3, [r3]                  @ B
    ldr r2, phase_offset_k
    movs r4, #0
    adds r1, r3, r2
    str r4, [r1]
    adds r1, #8
    str r4, [r1]
    adds r1, #4
    str r0, [r1]
    movs r2, #128
    lsls r2, r2, #4
    adds r2, r3, r2
    movs r1, #2
    str r1, [r2]
    ldr r2, phase_offset_j
    adds r2, r3, r2
    strb r4, [r2]
    ldr r0, phase_callback_key
    movs r1, #200
    lsls r1, r1, #4
    mov r8, r8                    @ these two keep the return point at
    mov r8, r8                    @ 0x080BD83C
    bl callback_register
    pop {r1}                      @ 0x080BD83C
    bx r1
phase_block_word:                 @ 0x080BD840
    .word work_block_pointer
phase_offset_k:                   @ 0x080BD844 (test value)
    .word 0x810
phase_offset_j:                   @ 0x080BD848 (test value)
    .word 0x826
phase_callback_key:               @ 0x080BD84C (test value)
    .word 0x080BD899

@ The table-driven routine call: r0 = a record R, r9 = the callee's stack
@ argument. P = the ROM's base word plus the halfword +2 of entry (byte
@ R + 0x1C) of the ROM's table of 4-byte entries; the routine the ROM word
@ names gets r0 = r2 = P, r1 = (byte R + 0x20) * (byte R + 0x21) and r9 at
@ sp, through boot's r3 veneer. r9 and sp come back as they were; r0 = the
@ popped return address.
    .org 0xBD850
    .thumb
table_call:
    push {lr}                     @ 0x080BD850
    mov r12, r3
    mov r3, r9
    push {r3}
    mov r3, r12
    sub sp, #4
    mov r1, r9
    str r1, [sp]
    ldrb r3, [r0, #0x1C]
    ldr r2, table_call_table_word
    lsls r3, r3, #2
    adds r3, r2, r3
    ldrh r2, [r3, #2]
    ldr r3, table_call_base_word
    adds r2, r3, r2
    movs r3, #0x20
    ldrb r1, [r0, r3]
    adds r3, #1
    ldrb r3, [r0, r3]
    muls r1, r3
    adds r0, r2, #0
    ldr r3, table_call_routine_word
    mov r8, r8                    @ keeps the return point at 0x080BD882
    bl veneer_r3
    add sp, #4                    @ 0x080BD882
    pop {r3}
    mov r9, r3
    pop {r0}
    bx r0
table_call_table_word:            @ 0x080BD88C
    .word table_call_entries
table_call_base_word:             @ 0x080BD890 (test value)
    .word 0x02010000
table_call_routine_word:          @ 0x080BD894
    .word table_call_target + 1

@ The battle command list reset: zero into the stepper state +0x800, the
@ count +0x7FC, the cursor +0x804, the step timer +0x808 and the target
@ index +0x7F8, in this order, 0x86 into the queued sound +0x820 and zero
@ into the word at the ROM's offset X. r0 = X, r1 = 0, r2 = block + X,
@ r3 = 0x86.
    .org 0xBDFEC
    .thumb
list_reset:
    ldr r3, list_reset_block_word @ 0x080BDFEC
    ldr r2, [r3]                  @ the battle work block
    movs r3, #0x80
    lsls r3, r3, #4
    adds r0, r2, r3
    movs r1, #0
    str r1, [r0]                  @ +0x800
    subs r3, #4
    adds r0, r2, r3
    str r1, [r0]                  @ +0x7FC
    adds r3, #8
    adds r0, r2, r3
    str r1, [r0]                  @ +0x804
    adds r3, #4
    adds r0, r2, r3
    str r1, [r0]                  @ +0x808
    subs r3, #0x10
    adds r0, r2, r3
    str r1, [r0]                  @ +0x7F8
    movs r3, #0x82
    lsls r3, r3, #4
    adds r0, r2, r3
    movs r3, #0x86
    str r3, [r0]                  @ +0x820
    ldr r0, list_reset_offset_word
    adds r2, r2, r0
    str r1, [r2]                  @ +X
    bx lr                         @ 0x080BE022
list_reset_block_word:            @ 0x080BE024
    .word work_block_pointer
list_reset_offset_word:           @ 0x080BE028 (test value)
    .word 0x00000830

@ Stand-in for battle_cmd's line-table routine: keeps r0-r3 and its stack
@ argument at 0x02000FC0.
    .org 0xC0A24
    .thumb
line_table:
    push {r4, r5}
    ldr r4, =0x02000FC0
    stmia r4!, {r0, r1, r2, r3}
    ldr r5, [sp, #8]
    str r5, [r4]
    pop {r4, r5}
    bx lr
    .ltorg

@ Stand-in for battle_cmd's routine at 0x080C24F0 (stand-in 16): on its
@ way it appends the entry (6, 0) to the command list, as a routine a case
@ block calls may.
    .org 0xC24F0
    .thumb
unit_flags_call:
    push {lr}
    stand_in 16
    movs r0, #6
    movs r1, #0
    bl list_append
    pop {r0}
    bx r0
    .ltorg

@ Stand-in for audio_save's entry thunk #2, the sound call (stand-in 13).
    .org 0xF9010
sound_thunk:
    b sound_thunk_body
    .org 0xF9100
sound_thunk_body:
    stand_in 13
    bx lr
    .ltorg

@ Stand-in for the routine the fixed call reaches: r0 + r1.
    .org 0x100000
    .thumb
fixed_call_target:
    adds r0, r0, r1
    bx lr

@ Stand-in for the routine the preset store and call reaches: r0 = the
@ third word at r0 plus r1, so that its result shows what the store left
@ there before the call.
preset_call_target:
    ldr r2, [r0, #8]
    adds r0, r2, r1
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

@ Stand-in for the routine the triple write and call reaches: keeps r0-r3
@ of its call at 0x02000FA0.
    .org 0x100040
    .thumb
triple_call_target:
    push {r4}
    ldr r4, =0x02000FA0
    stmia r4!, {r0, r1, r2, r3}
    pop {r4}
    bx lr
    .ltorg

@ Test values: the pointer variables of the battle block (the lookup's
@ ROM word names it), of the battle work block and of the battle state
@ record, the weight tables, the key table (ended by -1) and five class tables, the halfword of
@ class c in table t being 0x1000 * (t + 1) + c.
    .org 0x100080
battle_block_pointer:
    .word 0x02000800
work_block_pointer:
    .word 0x02000000
position_state_pointer:
    .word 0x02000F00
weights:                          @ four weight tables of eight bytes
    .byte 0, 0, 0, 0, 0, 0, 0, 0
    .byte 10, 0, 0, 0, 0, 0, 0, 246
    .byte 0, 1, 0, 0, 0, 0, 0, 0
    .byte 100, 100, 0, 0, 0, 0, 0, 0
triple_call_target_word:
    .word triple_call_target + 1
key_table:
    .hword 0x0405                 @ class 2, key 5
    .hword 0x0C05                 @ class 6, key 5 (never reached)
    .hword 0x1E37                 @ class 15, key 0x37
    .hword 0xFE00                 @ class 127, key 0
    .hword 0xFFFF                 @ the end
    .balign 4
class_tables:
    .irp t, 1, 2, 3, 4, 5
    .set c, 0
    .rept 128
    .hword 0x1000 * \t + c
    .set c, c + 1
    .endr
    .endr

@ Stand-in for the routine the table-driven call reaches: keeps r0, r1, r2
@ and its stack word at 0x02000FD0.
    .org 0x101000
    .thumb
table_call_target:
    ldr r3, [sp]
    push {r4}
    ldr r4, =0x02000FD0
    stmia r4!, {r0, r1, r2, r3}
    pop {r4}
    bx lr
    .ltorg

@ Test values: the table-driven call's 256 entries of 4 bytes, entry e
@ holding 0x10 * e + 4 in its halfword +2.
    .balign 4
table_call_entries:
    .set e, 0
    .rept 256
    .hword 0xEEEE, 0x10 * e + 4
    .set e, e + 1
    .endr

@ A picture's code stream for the delta decoder: 1,700 times the same 80
@ bits (the literal 42, steps of +2, -8, -26, +10, -1 and +14, a repeat
@ between, two repeats, the literal 127, +1 and seven repeats), more than
@ the 30,720 pixels take.
    .org 0x102000
delta_stream:
    .rept 1700
    .hword 0x2557, 0xBEEE, 0x335E, 0x7FF0, 0x0000
    .endr

    .org 0x7FFFFC
    .word 0
