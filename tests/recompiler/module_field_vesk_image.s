@ A synthetic 8 MiB cartridge image with the project's own assembly of the
@ field_vesk routines whose instructions are given one by one, each at its
@ own address:
@ - the work-context reset (stores to the DMA registers and the context's
@   row bytes), the menu enter/leave pair, the window-slot open and close;
@ - the detail panel's kind test and its dispatch through the nine-word kind
@   table, and the panel's exit (the kind blocks are stand-ins);
@ - the object position update; the cursor placement with its phase tables
@   and the two-step cursor slide with a frame wait between the steps; the
@   empty routine, the grid layout call with fixed arguments, the slot grid
@   layouts (32 slots on a 16-pixel grid, the first 15 on a 24-pixel grid)
@   and their one-object placements, which divide through boot's veneers;
@ - the order list copy; the palette rectangle with its clipping; the
@   two-block store, the list objects' hide and show, the window number and
@   rectangle, the flag set and clear;
@ - the menu cancel, its arming and disarming, the sound routine that
@   answers 1 and the three one-call routines; the menu routine's frame
@   (prologue, loop head, default case and exit, joined by long-branch BLs)
@   and its state dispatch through its 13-word table (the state blocks are
@   stand-ins that answer their number in r0 and return through lr);
@ - the hiding of all list objects and of every fifth; the unit entry list
@   queries (range test, keyed count, quantity held, the packing with its
@   fill loop); the text line, the hiding of empty elements' objects, the
@   list drawing and the unit list panel over them;
@ - the whole entry preview (frame, kind test and dispatch through its
@   ten-word table, the masked-entry, whole-entry and plain-panel cases with
@   the record snapshot); the cursor's x and y offsets for a grid cell; the
@   entry use classification; the region slot pair, the browser's list-state
@   fill and its highlight refresh; the entry state query and the assigned
@   entry slot store; the entry list's icons; the entry list collector
@   with its fill loop and its passes, and the entry test; the member selection's single pass;
@ - the delay routine's 256-pass countdown, a loop marked idle; the grid
@   cursor step and the leaf behind it; the routine that answers 1.
@ Where the steps leave a register or the order within a step open, the
@ choice here is the project's.
@ Stand-ins (marked so) take the place of code that is not written here:
@ the other modules' thunks and routines (window_ui, overworld_cam,
@ overworld_actor, audio_save, engine, boot's frame wait, pools, region
@ slots, callback table and the division routines behind its veneers), the
@ detail panel, the entry-list room test, the preview's copy routine, the
@ row screen, and the state and kind blocks.
    .syntax unified
    .section .text
    .global _start

    .include "module_image_head.inc"

@ Stand-in n counts its calls at kCalls + 4n, keeps r0-r3 of its last call
@ at kArgs + 16n and answers word k - 1 of kResults + 16n on its k-th call.
    .equ kCalls, 0x02000A00
    .equ kArgs, 0x02000A80
    .equ kResults, 0x02000D00
    .equ kScratchKeys, 0x02000020   @ the key word the cancel tests
    .equ kKindSeen, 0x02000024      @ the number of the kind block that ran
    .equ kContextWord, 0x02000040   @ the RAM word that holds the work context
    .equ kCounter, 0x02000030       @ the cursor's phase counter
    .equ kTargetRecord, 0x02000600  @ the preview target's unit record
    .equ kMapWord, 0x02000038       @ the RAM word that holds the tile map's address
    .equ kEffectTable, 0x02000044   @ the records overworld_cam's #16 answers from
    .include "module_stand_in.inc"

@ The next instruction stands at `addr` (the build stops when the code before
@ it runs past).
    .macro at addr
    .org \addr - 0x08000000
    .endm

@ boot's long-branch veneers: r3 = the word behind, then bx r3.
    .macro veneer target
    ldr r3, [pc, #0]
    bx r3
    .word \target + 1
    .endm

@ The game's save and restore of r5-r11: lr with r5-r7, then r9-r11 and
@ r8 through low registers; the restore returns through `reg`.
    .macro save_r5_r11
    push {r5, r6, r7, lr}
    mov r7, r11
    mov r6, r10
    mov r5, r9
    push {r5, r6, r7}
    mov r7, r8
    push {r7}
    .endm
    .macro restore_r5_r11 reg
    pop {r3, r5, r6, r7}
    mov r8, r3
    mov r9, r5
    mov r10, r6
    mov r11, r7
    pop {r5, r6, r7}
    pop {\reg}
    bx \reg
    .endm

@ Stand-in for a routine that only counts its call and answers.
    .macro counting n
    stand_in \n
    bx lr
    .ltorg
    .endm

@ boot's long-branch veneers to the quotient (0x080022EC) and the remainder
@ (0x080022FC).
    .thumb
    .org 0x22EC
quotient_veneer:
    veneer quotient
    .org 0x22FC
remainder_veneer:
    veneer remainder

@ Stand-ins for the routines behind the veneers: r0 / r1 truncated toward
@ zero, and r0 - r1 * (r0 / r1), for r1 > 0.
    .org 0x2400
quotient:
    push {r4, r5}
    movs r4, #0
    movs r5, #0
    cmp r0, #0
    bge quotient_count
    negs r0, r0
    movs r5, #1
quotient_count:
    cmp r0, r1
    blt quotient_sign
    subs r0, r0, r1
    adds r4, #1
    b quotient_count
quotient_sign:
    adds r0, r4, #0
    cmp r5, #0
    beq quotient_end
    negs r0, r0
quotient_end:
    pop {r4, r5}
    bx lr
remainder:
    push {r0, r1, lr}
    bl quotient
    pop {r2, r3}
    muls r0, r3
    subs r0, r2, r0
    pop {r1}
    bx r1

@ Stand-ins for boot's pool release (15) and frame wait (18).
    .org 0x2DF0
pool_release:
    counting 15
    .org 0x30F8
frame_wait:
    counting 18

@ Stand-ins for boot's region slot claim (25) and search (24).
    .org 0x3FA4
region_claim:
    counting 25
    .org 0x4080
region_search:
    counting 24

@ Stand-ins for the callees of the cancel routines and the one-call
@ routines: boot's callback-table add (4) and remove (5), overworld_cam's
@ flag thunks #24 test (1), #25 set (2) and #26 clear (3), window_ui's
@ thunk #23 (6) and audio_save's sound thunk #2 (0).
    .thumb
    .org 0x41D8
callback_add:
    stand_in 4
    bx lr
    .ltorg
    .org 0x4278
callback_remove:
    stand_in 5
    bx lr
    .ltorg

@ Stand-ins for the menu enter/leave pair's callees: boot's marking (9) and
@ unmarking (10) of the frame-callback table's type-2 records, engine's
@ thunks #82 (7) and #83 (8).
    .org 0x430C
callbacks_mark:
    stand_in 9
    bx lr
    .ltorg
    .org 0x43E0
callbacks_unmark:
    stand_in 10
    bx lr
    .ltorg

@ Stand-in for boot's pool block taking (14).
    .org 0x4938
pool_take:
    counting 14

@ boot's call-through-register veneer for r3.
    .org 0x72F0
call_r3:
    bx r3
    .org 0x9290
engine_82:
    b engine_82_body
    .org 0x9298
engine_83:
    b engine_83_body
    .org 0x9300
engine_82_body:
    stand_in 7
    bx lr
    .ltorg
engine_83_body:
    stand_in 8
    bx lr
    .ltorg

@ Stand-in for window_ui's thunk #2 (open a window, 30).
    .org 0x15010
    .thumb
window_thunk_2:
    b window_thunk_2_body

@ Stand-in for window_ui's entry thunk #3 (close a window): keeps r0 and r1
@ at 0x02000800 and counts its calls at 0x02000808.
    .org 0x15018
    .thumb
close_window:
    ldr r2, =0x02000800
    str r0, [r2]
    str r1, [r2, #4]
    ldr r3, [r2, #8]
    adds r3, #1
    str r3, [r2, #8]
    bx lr
    .ltorg

@ Stand-ins for window_ui's thunks #16 (print a text, 20) and #21 (print a
@ number, 27).
    .org 0x15080
window_thunk_16:
    b window_thunk_16_body
    .org 0x150A8
window_thunk_21:
    b window_thunk_21_body

    .org 0x150B8
window_thunk_23:
    stand_in 6
    bx lr
    .ltorg

@ Stand-ins for window_ui's thunks #78 (clear a window, 19) and #83 (an
@ entry's picture on an object, 28).
    .org 0x15270
window_thunk_78:
    b window_thunk_78_body
    .org 0x15298
window_thunk_83:
    b window_thunk_83_body
    .org 0x15300
window_thunk_16_body:
    counting 20
window_thunk_21_body:
    counting 27
window_thunk_78_body:
    counting 19
window_thunk_83_body:
    counting 28
window_thunk_2_body:
    counting 30

@ Stand-ins for overworld_cam's thunks #1 (unit record, 11), #3 (entry
@ record, 12), #5 (hand an entry over, 13), #16 (effect record, 22) and
@ #67 (may the unit use the entry, 23).
    .org 0x77008
unit_record:
    b unit_record_body
    .org 0x77018
entry_record:
    b entry_record_body
    .org 0x77028
entry_give:
    b entry_give_body
    .org 0x77080
effect_record:
    b effect_record_body

    .org 0x770C0
flag_test:
    b flag_test_body
    .org 0x770C8
flag_set:
    b flag_set_body
    .org 0x770D0
flag_clear:
    b flag_clear_body
    .org 0x77100
flag_test_body:
    stand_in 1
    bx lr
    .ltorg
flag_set_body:
    stand_in 2
    bx lr
    .ltorg
flag_clear_body:
    stand_in 3
    bx lr
    .ltorg
    .org 0x77218
effect_usable:
    b effect_usable_body
    .org 0x77300
unit_record_body:
    counting 11
entry_record_body:
    counting 12
entry_give_body:
    counting 13
@ overworld_cam's #16 answers the record of entry number r0 from a table
@ of 16-byte records when the word kEffectTable names one (0: the counting
@ answers).
effect_record_body:
    stand_in 22
    push {r1}
    ldr r1, =kEffectTable
    ldr r1, [r1]
    cmp r1, #0
    beq effect_record_end
    ldr r0, =kArgs + 16 * 22
    ldr r0, [r0]
    lsls r0, r0, #4
    adds r0, r0, r1
effect_record_end:
    pop {r1}
    bx lr
    .ltorg
effect_usable_body:
    counting 23

@ Stand-ins for overworld_actor's thunks #145 (26) and #146 (21).
    .org 0x8A488
actor_query:
    b actor_query_body
    .org 0x8A490
entry_barred:
    b entry_barred_body
    .org 0x8A500
actor_query_body:
    counting 26
entry_barred_body:
    counting 21

@ Leaving a menu: the callback records unmarked, engine thunk #83, flags
@ 0x166 and 0x152 passed to overworld_cam's clear thunk.
    .org 0xA1050
menu_leave:
    push {lr}
    bl callbacks_unmark
    bl engine_83                @ 0x080A1056
    movs r0, #0xB3              @ 0x080A105A
    lsls r0, r0, #1
    bl flag_clear
    movs r0, #0xA9              @ 0x080A1062
    lsls r0, r0, #1
    bl flag_clear
    pop {r1}                    @ 0x080A106A
    bx r1

@ Entering a menu: flags 0x152 and 0x166 set, engine thunk #82, the
@ callback records marked.
    .align 2
menu_enter:                     @ 0x080A1070
    push {lr}
    movs r0, #0xA9
    lsls r0, r0, #1
    bl flag_set
    movs r0, #0xB3              @ 0x080A107A
    lsls r0, r0, #1
    bl flag_set
    bl engine_82                @ 0x080A1082
    bl callbacks_mark           @ 0x080A1086
    pop {r1}                    @ 0x080A108A
    bx r1

    .align 2
@ The work-context reset: a zero word on the stack, the DMA registers set
@ up to fill the context from it (the image's control word starts nothing),
@ then the row bytes.
    .org 0xA1090
context_reset:
    ldr r3, context_word
    sub sp, #4
    ldr r4, [r3]
    mov r0, sp
    movs r1, #0
    str r1, [r0]
    adds r1, r4, #0
    ldr r3, dma_registers
    ldr r2, dma_control
    stmia r3!, {r0, r1, r2}
    subs r3, #12
    movs r3, #0xFF
    strb r3, [r4, #0x1C]
    movs r3, #1
    strb r3, [r4, #0x1E]
    strb r3, [r4, #0x1F]
    movs r1, #0x89
    lsls r1, r1, #1
    adds r2, r4, r1
    strb r3, [r2]
    adds r1, #1
    adds r2, r4, r1
    strb r3, [r2]
    add sp, #4
    bx lr
    .align 2
context_word:                   @ 0x080A10C4
    .word 0x02000040
dma_registers:                  @ 0x080A10C8
    .word 0x040000D4
dma_control:                    @ 0x080A10CC: 16 halfwords, not enabled
    .word 0x00000010

@ Open once: r0 = the window-slot word's address, r1 = column, r2 = row,
@ r3 = width, [sp] = height, [sp + 4] = flags. An empty slot gets a window
@ from window_ui's thunk #2 (style = the flags' low byte) and the answer 1;
@ an open one is cleared through thunk #78 unless flag 0x100 is set, and
@ the answer is 0. Which of the two fragments after the bit test sets r0
@ to 0 is the project's choice.
    .org 0xA10D0
open_slot:
    push {r5, r6, lr}
    adds r6, r0, #0
    ldr r0, [r0]
    sub sp, #4
    adds r5, r3, #0
    ldr r4, [sp, #20]
    cmp r0, #0
    beq open_slot_empty
    movs r3, #128
    lsls r3, r3, #1
    ands r3, r4
    cmp r3, #0
    bne open_slot_kept
    bl window_thunk_78
    at 0x080A10EE
    movs r0, #0
    b open_slot_end
    at 0x080A10F2
open_slot_kept:
    movs r0, #0
    b open_slot_end
    at 0x080A10F6
open_slot_empty:
    movs r3, #0xFF
    ands r4, r3
    adds r0, r1, #0
    ldr r3, [sp, #16]
    adds r1, r2, #0
    adds r2, r5, #0
    str r4, [sp]
    bl window_thunk_2
    at 0x080A1108
    str r0, [r6]
    movs r0, #1
    at 0x080A110C
open_slot_end:
    add sp, #4
    pop {r5, r6}
    pop {r1}
    bx r1

@ Close if open: r0 = the window-slot word's address, r1 passed on.
    .org 0xA1114
close_slot:
    push {r5, lr}
    adds r5, r0, #0
    ldr r0, [r0]
    cmp r0, #0
    beq close_slot_end
    bl close_window
    movs r0, #0
    str r0, [r5]
close_slot_end:
    pop {r5}
    pop {r0}
    bx r0

@ Stand-in for the entry detail panel (16).
    .org 0xA112C
panel:
    counting 16

@ The detail panel's kind test and dispatch, entered with the flags word in
@ r11 and the panel's 36-byte frame on the stack: kinds above 8 go to the
@ exit, the others through the nine-word kind table behind the jump.
    .org 0xA1290
kind_test:
    mov r3, r11
    movs r2, #0xFF
    ands r3, r2
    cmp r3, #8
    bls kind_dispatch
    b kind_exit
kind_dispatch:
    at 0x080A129C
    ldr r2, kind_table_word
    lsls r3, r3, #2
    ldr r3, [r3, r2]
    mov pc, r3
kind_table:                     @ 0x080A12A4; which kind takes which block is the ROM's
    .word kind_block_0 + 1, kind_block_1 + 1, kind_block_2 + 1, kind_block_3 + 1
    .word kind_block_4 + 1, kind_block_2 + 1, kind_block_0 + 1, kind_block_4 + 1
    .word kind_block_1 + 1

@ Stand-ins for the kind blocks: each notes its number and ends with the
@ branch to the exit.
    .macro kind_block n
    movs r3, #\n
    ldr r2, =kKindSeen
    str r3, [r2]
    b kind_exit
    .ltorg
    .endm
    at 0x080A12C8
kind_block_0:
    kind_block 1
    .org 0xA130C
kind_block_1:
    kind_block 2
    .org 0xA132C
kind_block_2:
    kind_block 3
    .org 0xA13AC
kind_block_3:
    kind_block 4
    .org 0xA140A
kind_block_4:
    kind_block 5

@ The panel's exit: the frame dropped, r8-r11 and r5-r7 restored.
    .org 0xA1490
kind_exit:
    add sp, #36
    restore_r5_r11 r0
    .org 0xA14C0
kind_table_word:
    .word kind_table

@ Apply an object's position (r0 = its record, or 0 for none): shown, x into
@ attribute 1 under mask A (the others under mask B), y into attribute 0's
@ low byte, the affine index, flips, rotation and double size cleared.
    .org 0xA17C4
object_update:
    push {lr}
    cmp r0, #0
    beq object_update_end
    movs r1, #1
    strb r1, [r0, #5]
    ldr r3, object_mask_a
    ldrh r2, [r0, #6]
    ldrh r1, [r0, #0x16]
    ands r2, r3
    ldr r3, object_mask_b
    ands r1, r3
    orrs r1, r2
    strh r1, [r0, #0x16]
    ldrh r1, [r0, #8]
    ldrb r2, [r0, #0x17]
    strb r1, [r0, #0x14]
    movs r3, #0x3F
    negs r3, r3                 @ 0xC1 in the low byte
    ands r2, r3
    strb r2, [r0, #0x17]
    ldrb r1, [r0, #0x15]
    movs r2, #4
    negs r2, r2                 @ 0xFC in the low byte
    ands r1, r2
    strb r1, [r0, #0x15]
object_update_end:
    at 0x080A17F6
    pop {r0}
    bx r0
    .align 2
object_mask_a:                  @ 0x080A17FC
    .word 0x1FF
object_mask_b:
    .word 0xFE00

@ Place the cursor: r0 = x offset, r1 = y offset inside the cursor window,
@ plus the phase offsets that bits 1-3 of the counter word select.
    .org 0xA1A40
place:
    push {r5, r6, lr}
    ldr r3, place_context
    ldr r3, [r3]
    ldr r2, place_counter
    mov lr, r2
    movs r5, #7
    mov r12, r5
    ldr r2, [r2]
    lsrs r2, r2, #1
    ands r2, r5
    ldr r5, place_x_table
    ldrb r2, [r5, r2]
    adds r0, r0, r2
    ldr r4, [r3, #0x14]         @ the cursor object
    ldr r6, [r3, #0x10]         @ the cursor window's record
    ldrh r3, [r6, #0x0C]
    lsls r3, r3, #3
    adds r0, r0, r3
    adds r0, #8
    strh r0, [r4, #6]
    ldr r5, place_m1
    ands r0, r5
    ldr r3, place_m2
    ands r0, r3
    ldrh r2, [r4, #0x16]
    ldr r3, place_m3
    ands r2, r3
    orrs r2, r0
    strh r2, [r4, #0x16]
    mov r2, lr
    ldr r2, [r2]
    lsrs r2, r2, #1
    mov r3, r12
    ands r2, r3
    ldr r3, place_y_table
    ldrb r2, [r3, r2]
    adds r1, r1, r2
    ldrh r3, [r6, #0x0E]
    lsls r3, r3, #3
    adds r1, r1, r3
    adds r1, #8
    strh r1, [r4, #8]
    ands r1, r5
    strb r1, [r4, #0x14]
    at 0x080A1A98
    b place_end
    .align 2
place_m1:                       @ 0x080A1A9C
    .word 0x3FF
place_m2:
    .word 0x1FF
place_context:
    .word kContextWord
place_counter:
    .word kCounter
place_x_table:
    .word x_table
place_m3:
    .word 0xFE00
place_y_table:
    .word y_table
place_end:
    at 0x080A1AB8
    pop {r5, r6}
    pop {r0}
    bx r0

@ Slide the cursor to r0, r1 in two steps one frame apart, positions in
@ sixteenths of a pixel with a bias of 0x40 pixels; a set suppress flag is
@ cleared instead.
    .align 2
slide:                          @ 0x080A1AC0
    save_r5_r11
    sub sp, #4
    ldr r3, slide_context
    ldr r3, [r3]
    mov r10, r3
    ldr r2, slide_flag
    adds r2, r3, r2
    mov r8, r1
    movs r3, #2
    mov r9, r3
    ldrh r3, [r2]
    cmp r3, #0
    beq slide_start
    movs r3, #0
    strh r3, [r2]
    at 0x080A1AEA
    b slide_exit
slide_context:
    .word kContextWord
slide_flag:                     @ the suppress flag's offset in the context
    .word 0x180
slide_start:
    at 0x080A1AF4
    mov r3, r10
    ldr r7, [r3, #0x14]
    ldrh r3, [r7, #0x16]
    lsls r3, r3, #23
    lsrs r3, r3, #23
    adds r3, #0x40
    strh r3, [r7, #6]
    ldrb r3, [r7, #0x14]
    adds r3, #0x40
    strh r3, [r7, #8]
    adds r1, #0x40
    mov r8, r1
    adds r0, #0x40
    ldrh r3, [r7, #6]
    adds r2, r3, #0
    subs r2, #8
    cmp r2, #0
    at 0x080A1B16
    ble slide_y
    ldr r2, slide_k
    adds r3, r3, r2
    strh r3, [r7, #6]
slide_y:
    at 0x080A1B1E
    ldrh r6, [r7, #8]
    adds r2, r6, #0
    subs r2, #8
    cmp r2, #0
    ble slide_steps
    ldr r2, slide_k
    adds r6, r6, r2
    strh r6, [r7, #8]
    ldrh r6, [r7, #8]
slide_steps:
    at 0x080A1B30
    ldrh r5, [r7, #6]
    lsls r5, r5, #4
    lsls r0, r0, #4
    subs r0, r0, r5
    adds r0, #1
    movs r1, #2
    bl quotient_veneer
    at 0x080A1B40
    mov r11, r0
    lsls r6, r6, #4
    mov r0, r8
    lsls r0, r0, #4
    subs r0, r0, r6
    adds r0, #1
    movs r1, #2
    bl quotient_veneer
    at 0x080A1B52
    mov r8, r0
    ldr r4, slide_m1
slide_step:
    at 0x080A1B56
    mov r3, r10
    ldr r2, [r3, #0x10]
    add r5, r11
    asrs r3, r5, #4
    ldrh r1, [r2, #0x0C]
    lsls r1, r1, #3
    adds r3, r3, r1
    subs r3, #0x38
    strh r3, [r7, #6]
    ands r3, r4
    ldr r1, slide_m2
    ands r3, r1
    ldrh r1, [r7, #0x16]
    ldr r0, slide_m3
    ands r1, r0
    orrs r1, r3
    strh r1, [r7, #0x16]
    add r6, r8
    asrs r3, r6, #4
    ldrh r1, [r2, #0x0E]
    lsls r1, r1, #3
    adds r3, r3, r1
    subs r3, #0x38
    at 0x080A1B84
    b slide_step_end
    .align 2
slide_m1:                       @ 0x080A1B88
    .word 0x3FF
slide_m2:
    .word 0x1FF
slide_m3:
    .word 0xFE00
slide_k:
    .word 0x10
slide_step_end:
    at 0x080A1B98
    movs r1, #1
    negs r1, r1
    add r9, r1
    strh r3, [r7, #8]
    ands r3, r4
    strb r3, [r7, #0x14]
    mov r1, r9
    cmp r1, #0
    beq slide_exit
    str r4, [sp]
    movs r0, #1
    bl frame_wait
    at 0x080A1BB2
    ldr r4, [sp]
    b slide_step
slide_exit:
    at 0x080A1BB6
    add sp, #4
    restore_r5_r11 r0

@ The empty routine, the halfword behind the cursor slide's last instruction.
    at 0x080A1BC8
    .thumb
empty_routine:
    bx lr

@ The grid layout with left 108, top 40 and 8 columns.
    .org 0xA1BCC
grid_call:
    push {lr}
    movs r0, #0x6C
    movs r1, #0x28
    movs r2, #8
    bl grid_layout
    pop {r0}
    bx r0

@ Lay out all 32 slots: r0 = left edge, r1 = top edge, r2 = columns; each
@ occupied slot i is placed on grid cell i.
    at 0x080A1BDC
grid_layout:
    push {r5, r6, r7, lr}
    mov r7, r10
    mov r6, r9
    mov r5, r8
    push {r5, r6, r7}
    sub sp, #4
    mov r9, r0
    mov r10, r1
    mov r8, r2
    ldr r3, grid_layout_context
    ldr r3, [r3]
    adds r3, #0x48
    adds r5, r3, #0             @ the slot's address
    adds r6, r3, #0             @ the slot word read next
    movs r7, #0
grid_layout_slot:
    at 0x080A1BFA
    ldmia r6!, {r0}
    cmp r0, #0
    beq grid_layout_next
    mov r0, r8
    str r0, [sp]
    adds r0, r5, #0
    adds r1, r7, #0
    mov r2, r9
    mov r3, r10
    bl place_slot
grid_layout_next:
    at 0x080A1C10
    adds r7, #1
    adds r5, #4
    cmp r7, #31
    ble grid_layout_slot
    add sp, #4
    pop {r3, r5, r6}
    mov r8, r3
    mov r9, r5
    mov r10, r6
    pop {r5, r6, r7}
    pop {r0}
    bx r0
grid_layout_context:            @ 0x080A1C28
    .word kContextWord

@ Place one object on the 16-pixel grid: r0 = the slot's address, r1 = the
@ index (above 31 taken as 0), r2 = left, r3 = top, [sp] = columns.
    .macro place_one base, bound, pitch
    push {r5, r6, r7, lr}
    mov r7, r8
    push {r7}
    adds r6, r1, #0
    mov r8, r2
    adds r7, r3, #0
    cmp r6, #\bound
    ble 1f
    movs r6, #0
1:
    at \base + 0x12
    ldr r5, [r0]
    adds r0, r6, #0
    ldr r1, [sp, #0x14]
    bl quotient_veneer
    at \base + 0x1C
    lsls r0, r0, #4
    adds r0, r7, r0
    strh r0, [r5, #8]
    adds r0, r6, #0
    ldr r1, [sp, #0x14]
    bl remainder_veneer
    at \base + 0x2A
    .if \pitch == 16
    lsls r0, r0, #4
    add r0, r8
    strh r0, [r5, #6]
    .else
    lsls r1, r0, #1
    adds r1, r1, r0
    lsls r1, r1, #3
    add r1, r8
    strh r1, [r5, #6]
    .endif
    adds r0, r5, #0
    bl object_update
    at \base + 0x36 + (\pitch - 16) / 2
    pop {r3}
    mov r8, r3
    pop {r5, r6, r7}
    pop {r0}
    bx r0
    .endm
    at 0x080A1C2C
place_slot:
    place_one 0x080A1C2C, 31, 16
@ The same on the 24-pixel grid, indices above 15 taken as 0.
    at 0x080A1C6C
place_slot_wide:
    place_one 0x080A1C6C, 15, 24

@ Lay out the first 15 slots on 5 columns from x = 116: y from 56 for the
@ selector 1, else from 40.
    at 0x080A1CB0
grid_first:
    push {r5, r6, r7, lr}
    mov r7, r10
    mov r6, r8
    push {r6, r7}
    sub sp, #4
    movs r1, #0x38
    mov r8, r1
    movs r2, #5
    mov r10, r2
    cmp r0, #1
    beq grid_first_slots
    movs r1, #0x28
    mov r8, r1
grid_first_slots:
    at 0x080A1CCA
    ldr r3, grid_first_context
    ldr r3, [r3]
    adds r3, #0x48
    adds r5, r3, #0
    adds r6, r3, #0
    movs r7, #0
grid_first_slot:
    at 0x080A1CD6
    ldmia r6!, {r0}
    cmp r0, #0
    beq grid_first_next
    mov r0, r10
    str r0, [sp]
    adds r0, r5, #0
    adds r1, r7, #0
    movs r2, #0x74
    mov r3, r8
    bl place_slot_wide
grid_first_next:
    at 0x080A1CEC
    adds r7, #1
    adds r5, #4
    cmp r7, #14
    ble grid_first_slot
    add sp, #4
    pop {r3, r5}
    mov r8, r3
    mov r10, r5
    pop {r5, r6, r7}
    pop {r0}
    bx r0
    .align 2
grid_first_context:             @ 0x080A1D04
    .word kContextWord

@ Copy the order list that the selector names (0, 1, 2; anything else the
@ default) to r1, up to its 0xFF and at most 32 bytes.
    .org 0xA1F74
order_list:
    push {lr}
    ldr r2, order_default
    cmp r0, #1
    beq order_one
    cmp r0, #1
    bgt order_above_one
    cmp r0, #0
    beq order_zero
    b order_copy
order_above_one:
    at 0x080A1F86
    cmp r0, #2
    beq order_two
    b order_copy
order_one:
    at 0x080A1F8C
    ldr r2, order_list_1
    b order_copy
order_zero:
    at 0x080A1F90
    ldr r2, order_list_0
    b order_copy
order_two:
    at 0x080A1F94
    ldr r2, order_list_2
order_copy:
    at 0x080A1F96
    ldrb r3, [r2]
    strb r3, [r1]
    lsls r3, r3, #24
    movs r4, #0xFF
    lsls r4, r4, #24
    movs r0, #0
    cmp r3, r4
    beq order_end
order_next:
    at 0x080A1FA6
    adds r0, #1
    cmp r0, #31
    bgt order_end
    adds r2, #1
    adds r1, #1
    ldrb r3, [r2]
    strb r3, [r1]
    ldrb r3, [r1]               @ the byte as the buffer now holds it
    lsls r3, r3, #24
    cmp r3, r4
    beq order_end
    b order_next
order_end:
    at 0x080A1FBE
    pop {r0}
    bx r0
    .align 2
order_default:                  @ 0x080A1FC4
    .word order_lists + 0
order_list_0:
    .word order_lists + 8
order_list_1:
    .word order_lists + 16
order_list_2:
    .word order_lists + 20

@ Give a rectangle of a window's cells another palette: r0 = the window
@ record, r1 = x, r2 = y, r3 = width, [sp] = height, [sp + 4] = palette;
@ clipped to map columns 0-29 and (by the row test against 29) rows 0-19,
@ then the map is marked as changed.
    .org 0xA2268
palette_rows:
    push {r5, r6, r7, lr}
    adds r6, r3, #0             @ the width
    ldr r3, palette_map
    ldr r3, [r3]
    mov r12, r3                 @ the map base
    ldrh r3, [r0, #0x0C]
    adds r1, r3, r1
    adds r1, #1                 @ x
    ldrh r3, [r0, #0x0E]
    adds r2, r3, r2
    adds r2, #1                 @ y
    ldr r3, [sp, #20]
    lsls r7, r3, #12            @ the palette bits
    ldr r5, [sp, #16]           @ the height
    cmp r1, #0
    bge palette_right
    adds r6, r6, r1
    movs r1, #0
palette_right:
    at 0x080A228C
    adds r3, r1, r6
    cmp r3, #29
    ble palette_top
    movs r3, #30
    subs r6, r3, r1
palette_top:
    at 0x080A2296
    cmp r2, #0
    bge palette_bottom
    adds r5, r5, r2
    movs r2, #0
palette_bottom:
    at 0x080A229E
    adds r3, r2, r5
    cmp r3, #29
    ble palette_any
    movs r3, #20
    subs r5, r3, r2
palette_any:
    at 0x080A22A8
    cmp r6, #0
    ble palette_end
    cmp r5, #0
    ble palette_end
    lsls r2, r2, #6
    lsls r1, r1, #1
    adds r1, r2, r1
palette_row:
    at 0x080A22B6
    mov r4, r12
    adds r4, r4, r1
    adds r0, r6, #0
    cmp r0, #0
    beq palette_next_row
    ldr r2, palette_cell_mask
palette_cell:
    at 0x080A22C2
    ldrh r3, [r4]
    ands r3, r2
    orrs r3, r7
    strh r3, [r4]
    adds r4, #2
    subs r0, #1
    cmp r0, #0
    bne palette_cell
palette_next_row:
    at 0x080A22D2
    adds r1, #64
    subs r5, #1
    cmp r5, #0
    bne palette_row
    ldr r3, palette_changed
    add r3, r12
    movs r2, #1
    strb r2, [r3]
palette_end:
    at 0x080A22E2
    pop {r5, r6, r7}
    pop {r0}
    bx r0
palette_map:                    @ 0x080A22E8
    .word kMapWord
palette_cell_mask:
    .word 0x0FFF
palette_changed:                @ the changed flag's offset from the map base
    .word 0x2FE

@ Two three-word blocks to the address the ROM names, the second word of
@ the second block 0x1C above the first's.
    .org 0xA22F4
two_blocks:
    ldr r3, two_blocks_address
    ldr r0, two_blocks_words
    ldr r1, two_blocks_words + 4
    ldr r2, two_blocks_words + 8
    stmia r3!, {r0, r1, r2}
    subs r3, #12
    adds r1, #0x1C
    ldr r0, two_blocks_words + 12
    ldr r2, two_blocks_words + 16
    stmia r3!, {r0, r1, r2}
    subs r3, #12
    bx lr
two_blocks_address:             @ 0x080A230C
    .word 0x020000C0
two_blocks_words:
    .word 0x11111111, 0x00000100, 0x33333333, 0x44444444, 0x55555555

@ Hide all 32 list objects, then show r0 of them from index r1 at x = r3,
@ y = the caller's stack word, 16 apart, while their slots hold objects and
@ their index stays below the count byte at context +0x218.
list_objects:
    at 0x080A2324
    push {r5, r6, r7, lr}
    mov r7, r10
    mov r6, r9
    mov r5, r8
    push {r5, r6, r7}
    mov r9, r3                  @ x
    ldr r3, list_objects_context
    ldr r3, [r3]
    sub sp, #4
    mov r8, r3
    movs r2, #0x0D
    adds r3, #0x48
    movs r6, #31
list_objects_hide:
    at 0x080A233E
    ldmia r3!, {r5}
    cmp r5, #0
    beq list_objects_hidden
    strb r2, [r5, #5]
list_objects_hidden:
    at 0x080A2346
    subs r6, #1
    cmp r6, #0
    bge list_objects_hide
    adds r6, r1, #0             @ i
    adds r0, r0, r1             @ the end
    cmp r6, r0
    bge list_objects_end
    lsls r2, r6, #2
    mov r3, r8
    adds r2, r3, r2
    ldr r1, [r2, #0x48]
    cmp r1, #0
    beq list_objects_end
    movs r2, #134
    lsls r2, r2, #2
    ldrb r3, [r3, r2]
    subs r3, #1
    cmp r6, r3
    bgt list_objects_end
    lsls r2, r6, #2
    mov r3, r8
    adds r3, #0x48
    adds r2, r3, r2             @ the slot's address
    ldr r7, [sp, #0x20]         @ y
    mov r10, r0
    adds r0, r1, #0
list_objects_show:
    at 0x080A237A
    mov r3, r9
    strh r3, [r0, #6]
    strh r7, [r0, #8]
    str r2, [sp]
    adds r5, r0, #0
    bl object_update
    at 0x080A2388
    adds r6, #1
    movs r3, #1
    strb r3, [r5, #5]
    adds r7, #16
    ldr r2, [sp]
    cmp r6, r10
    bge list_objects_end
    adds r2, #4
    ldr r0, [r2]
    cmp r0, #0
    beq list_objects_end
    mov r3, r8
    movs r1, #134
    lsls r1, r1, #2
    ldrb r3, [r3, r1]
    subs r3, #1
    cmp r6, r3
    ble list_objects_show
list_objects_end:
    at 0x080A23AC
    add sp, #4
    pop {r3, r5, r6}
    mov r8, r3
    mov r9, r5
    mov r10, r6
    pop {r5, r6, r7}
    pop {r0}
    bx r0
list_objects_context:           @ 0x080A23BC
    .word kContextWord

@ A number (the word at +0x10 of the record the ROM names) and a text into
@ the window r0.
window_number:
    at 0x080A23C0
    push {r5, lr}
    ldr r3, window_number_record
    sub sp, #4
    adds r5, r0, #0
    ldr r0, [r3, #0x10]
    movs r2, #0
    str r2, [sp]
    adds r2, r5, #0
    movs r1, #7
    movs r3, #8
    bl window_thunk_21
    at 0x080A23D8
    ldr r0, window_number_text
    adds r1, r5, #0
    movs r2, #0x40
    movs r3, #0
    bl window_thunk_16
    at 0x080A23E4
    add sp, #4
    pop {r5}
    pop {r0}
    bx r0
window_number_record:           @ 0x080A23EC
    .word 0x020000D0
window_number_text:
    .word 0x1A2

@ A window record's rectangle (r0 = the record or 0): width, height, left
@ column and top row, stored in this order.
window_rectangle:
    at 0x080A23F4
    push {lr}
    cmp r0, #0
    beq window_rectangle_end
    strh r3, [r0, #8]
    ldr r3, [sp, #4]
    strh r1, [r0, #0x0C]
    strh r3, [r0, #0x0A]
    strh r2, [r0, #0x0E]
window_rectangle_end:
    at 0x080A2404
    pop {r0}
    bx r0

@ Set, and clear, the byte at the base the ROM names plus an offset.
    .macro set_byte value, base, offset
    ldr r3, \base
    ldr r2, \offset
    ldr r3, [r3]
    adds r3, r3, r2
    movs r2, #\value
    strb r2, [r3]
    bx lr
    .align 2
    .endm
set_flag:
    at 0x080A2408
    set_byte 1, set_flag_base, set_flag_offset
set_flag_base:                  @ 0x080A2418
    .word kContextWord
set_flag_offset:
    .word 0x150
clear_flag:
    at 0x080A2420
    set_byte 0, clear_flag_base, clear_flag_offset
clear_flag_base:                @ 0x080A2430
    .word kContextWord
clear_flag_offset:
    .word 0x151

@ Play the sound r0 and answer 1.
    .org 0xA2438
sound_then_one:
    push {lr}
    bl sound
    movs r0, #1                 @ 0x080A243E
    pop {r1}
    bx r1

@ The cancel: with bit 3 of the key word set, sound 113, flag 0x150 set and
@ the callback removed.
    .org 0xA2444
cancel:
    push {lr}
    ldr r3, key_word_address
    ldr r3, [r3]
    movs r2, #8
    ands r3, r2
    cmp r3, #0
    beq cancel_end
    movs r0, #113
    bl sound
    movs r0, #168               @ 0x080A2458
    lsls r0, r0, #1
    bl flag_set
    ldr r0, cancel_routine      @ 0x080A2460
    bl callback_remove
cancel_end:                     @ 0x080A2466
    pop {r0}
    bx r0
    .align 2
key_word_address:               @ 0x080A246C
    .word kScratchKeys
cancel_routine:                 @ 0x080A2470
    .word cancel + 1

@ Arm the cancel: flag 0x150 cleared, the callback entered with 0xC80.
arm_cancel:                     @ 0x080A2474
    push {lr}
    movs r0, #168
    lsls r0, r0, #1
    bl flag_clear
    movs r1, #200               @ 0x080A247E
    lsls r1, r1, #4
    ldr r0, armed_routine
    bl callback_add
    pop {r0}                    @ 0x080A2488
    bx r0
armed_routine:                  @ 0x080A248C
    .word cancel + 1

@ Disarm: the callback removed unless flag 0x150 is set.
disarm_cancel:                  @ 0x080A2490
    push {lr}
    movs r0, #168
    lsls r0, r0, #1
    bl flag_test
    cmp r0, #0                  @ 0x080A249A
    bne disarm_end
    ldr r0, disarmed_routine
    bl callback_remove
disarm_end:                     @ 0x080A24A4
    pop {r0}
    bx r0
disarmed_routine:               @ 0x080A24A8
    .word cancel + 1

@ The three one-call routines: window_ui thunk #23 with 15, 2 and 4.
    .macro one_call value
    push {lr}
    movs r0, #\value
    bl window_thunk_23
    pop {r0}
    bx r0
    .endm
one_call_15:                    @ 0x080A24AC
    one_call 15
one_call_2:                     @ 0x080A24B8
    one_call 2
one_call_4:                     @ 0x080A24C4
    one_call 4

@ The menu routine's frame: r0, r1, r2 = the addresses of its three result
@ words. Its frame S (sp after the prologue) holds the result word at
@ S+0x10, the selection at S+0x14, the exit flag at S+0x18 and the three
@ addresses from S+0x1C; r8 = the state, r9 = the work context. The BLs to
@ the loop head, the dispatch and the default case are long branches:
@ nothing returns to the halfword behind them.
    .org 0xA2680
menu_routine:
    save_r5_r11
    sub sp, #40
    str r1, [sp, #0x20]
    movs r1, #0
    str r0, [sp, #0x24]
    str r2, [sp, #0x1C]
    str r1, [sp, #0x18]
    str r1, [sp, #0x14]
    str r1, [sp, #0x10]
    ldr r3, menu_context
    ldr r3, [r3]
    mov r8, r1
    mov r9, r3
    bl menu_loop_head
    at 0x080A26AA
menu_dispatch:
    mov r2, r8
    cmp r2, #12
    bls state_dispatch
    bl menu_default

@ The menu routine's state dispatch: r2 = the state (0-12).
    .org 0xA26B4
state_dispatch:
    lsls r3, r2, #2
    ldr r2, state_table_word
    ldr r3, [r2, r3]
    mov pc, r3
state_table:
    .word state_0 + 1, state_1 + 1, state_2 + 1, state_3 + 1, state_4 + 1, state_5 + 1
    .word state_6 + 1, state_7 + 1, state_8 + 1, state_9 + 1, state_10 + 1, state_11 + 1
    .word state_0 + 1

@ Stand-ins for the state blocks: each answers its number.
    .macro state_block n
    movs r0, #\n
    bx lr
    .endm
    .org 0xA26F0
state_0: state_block 0
    .org 0xA2750
state_1: state_block 1
    .org 0xA27B2
state_2: state_block 2
    .org 0xA28D8
state_3: state_block 3
    .org 0xA29A2
state_4: state_block 4
    .org 0xA29FC
menu_context:
    .word kContextWord
    .org 0xA2A00
state_table_word:
    .word state_table
    .org 0xA2A30
state_5: state_block 5
    .org 0xA2B8E
state_6: state_block 6
    .org 0xA2DCC
state_7: state_block 7
    .org 0xA308E
state_8: state_block 8
    .org 0xA3162
state_9: state_block 9
    .org 0xA31FC
state_10: state_block 10
    .org 0xA323C
state_11: state_block 11

@ The menu routine's default case, loop head and exit: a state above 12
@ ends the menu; so does a set exit flag or the cancel flag 0x150, which the
@ exit asks about again and which makes the result -1.
    .org 0xA324E
menu_default:
    movs r1, #1
    str r1, [sp, #0x18]
menu_loop_head:
    ldr r3, [sp, #0x18]
    cmp r3, #0
    bne menu_exit
    movs r0, #168
    lsls r0, r0, #1
    bl flag_test
    at 0x080A3260
    cmp r0, #0
    bne menu_exit
    bl menu_dispatch
    at 0x080A3268
menu_exit:
    movs r0, #168
    lsls r0, r0, #1
    bl flag_test
    at 0x080A3270
    cmp r0, #0
    beq menu_result
    movs r3, #1
    negs r3, r3
    str r3, [sp, #0x10]
    at 0x080A327A
menu_result:
    ldr r0, [sp, #0x10]
    add sp, #40
    restore_r5_r11 r1

@ Hide every list object that exists.
    .org 0xA345C
hide_objects:
    push {lr}
    ldr r3, hide_objects_work
    ldr r3, [r3]
    adds r3, #0x48
    movs r1, #31
    movs r2, #0x0D
hide_objects_next:
    at 0x080A3468
    ldmia r3!, {r0}
    cmp r0, #0
    beq hide_objects_step
    strb r2, [r0, #5]
hide_objects_step:
    at 0x080A3470
    subs r1, #1
    cmp r1, #0
    bge hide_objects_next
    pop {r0}
    bx r0
    .align 2
hide_objects_work:              @ 0x080A347C
    .word kContextWord

@ Hide the list objects whose index is a multiple of 5.
hide_fifths:
    at 0x080A3480
    push {r5, r6, r7, lr}
    mov r7, r8
    push {r7}
    ldr r3, hide_fifths_work
    ldr r3, [r3]
    adds r3, #0x48
    adds r7, r3, #0
    movs r6, #0
    movs r1, #0x0D
    mov r8, r1
hide_fifths_next:
    at 0x080A3494
    ldmia r7!, {r5}
    cmp r5, #0
    beq hide_fifths_step
    adds r0, r6, #0
    movs r1, #5
    bl remainder_veneer
    at 0x080A34A2
    cmp r0, #0
    bne hide_fifths_step
    mov r0, r8
    strb r0, [r5, #5]
hide_fifths_step:
    at 0x080A34AA
    adds r6, #1
    cmp r6, #31
    ble hide_fifths_next
    pop {r3}
    mov r8, r3
    pop {r5, r6, r7}
    pop {r0}
    bx r0
    .align 2
hide_fifths_work:               @ 0x080A34BC
    .word kContextWord

@ 1 when 0xC1 <= r0 <= 0xC4 (signed), else 0.
    .org 0xA3CE4
in_range:
    push {lr}
    cmp r0, #0xC4
    bgt in_range_no
    cmp r0, #0xC1
    blt in_range_no
    movs r0, #1
    b in_range_end
in_range_no:
    at 0x080A3CF2
    movs r0, #0
in_range_end:
    pop {r1}
    bx r1

@ Clear the menu's text window and print the text r1 at its corner.
text_line:
    at 0x080A3CF8
    push {r5, r6, lr}
    ldr r3, text_line_work
    ldr r3, [r3]
    movs r5, #0x86
    lsls r5, r5, #1
    adds r5, r3, r5             @ the text window's slot
    adds r6, r1, #0
    ldr r0, [r5]
    bl window_thunk_78
    at 0x080A3D0C
    ldr r1, [r5]
    adds r0, r6, #0
    movs r2, #0
    movs r3, #0
    bl window_thunk_16
    at 0x080A3D18
    pop {r5, r6}
    pop {r0}
    bx r0
    .align 2
text_line_work:                 @ 0x080A3D20
    .word kContextWord

@ Hide the object of every empty element of the 32-element list r0.
hide_empty:
    at 0x080A3D24
    push {r5, r6, r7, lr}
    mov r7, r8
    push {r7}
    sub sp, #4
    ldr r7, hide_empty_work
    ldr r7, [r7]
    movs r1, #0x0D
    mov r8, r1
    movs r6, #0x48
    adds r5, r0, #0
    movs r2, #31
hide_empty_next:
    at 0x080A3D3A
    ldrh r0, [r5]
    adds r5, #2
    cmp r0, #0
    bne hide_empty_step
    str r2, [sp]
    ldr r0, [r7, r6]
    bl object_update
    at 0x080A3D4A
    ldr r0, [r7, r6]
    mov r1, r8
    strb r1, [r0, #5]
    ldr r2, [sp]
hide_empty_step:
    at 0x080A3D52
    subs r2, #1
    adds r6, #4
    cmp r2, #0
    bge hide_empty_next
    add sp, #4
    pop {r3}
    mov r8, r3
    pop {r5, r6, r7}
    pop {r0}
    bx r0
    .align 2
hide_empty_work:                @ 0x080A3D68
    .word kContextWord

@ How many entries of the unit r0's list have bits under the mask.
    .org 0xA3D6C
count_keyed:
    push {r5, lr}
    bl unit_record
    at 0x080A3D72
    ldr r4, count_keyed_mask
    movs r5, #0
    adds r0, #0xD8
    movs r1, #14
count_keyed_next:
    at 0x080A3D7A
    ldrh r2, [r0]
    adds r3, r2, #0
    ands r3, r4
    adds r0, #2
    cmp r3, #0
    beq count_keyed_step
    adds r5, #1
count_keyed_step:
    at 0x080A3D88
    subs r1, #1
    cmp r1, #0
    bge count_keyed_next
    adds r0, r5, #0
    pop {r5}
    pop {r1}
    bx r1
    .align 2
count_keyed_mask:               @ 0x080A3D98
    .word 0xC000

@ The quantity of the first entry of the unit r0's list whose masked value is
@ r1: its bits 11-15 plus 1, or 0 when no entry has it.
quantity_held:
    at 0x080A3D9C
    push {r5, r6, lr}
    adds r6, r1, #0
    bl unit_record
    at 0x080A3DA4
    ldr r4, quantity_held_mask
    movs r5, #0
    movs r1, #0
    adds r0, #0xD8
quantity_held_next:
    at 0x080A3DAC
    ldrh r2, [r0]
    adds r0, #2
    cmp r2, #0
    beq quantity_held_step
    adds r3, r2, #0
    ands r3, r4
    cmp r3, r6
    bne quantity_held_step
    movs r3, #0xF8
    lsls r3, r3, #8
    ands r3, r2
    lsrs r3, r3, #11
    adds r3, #1
    adds r5, r3, #0
    b quantity_held_end
quantity_held_step:
    at 0x080A3DCA
    adds r1, #1
    cmp r1, #14
    ble quantity_held_next
quantity_held_end:
    at 0x080A3DD0
    adds r0, r5, #0
    pop {r5, r6}
    pop {r1}
    bx r1
quantity_held_mask:             @ 0x080A3DD8
    .word 0x07FF

@ Pack the entry list of the unit record r0 into the 32 halfwords at r1:
@ the non-zero entries in list order, the fill halfword everywhere else;
@ answers how many were packed.
pack_entries:
    at 0x080A3DDC
    push {r5, r6, r7, lr}
    adds r5, r1, #0
    ldr r2, pack_fill
    adds r1, #62
    lsls r2, r2, #16
    lsrs r2, r2, #16
pack_fill_next:
    at 0x080A3DE8
    strh r2, [r1]
    subs r1, #2
    cmp r1, r5
    bge pack_fill_next
    ldr r3, pack_fill
    mov r12, r3
    movs r7, #0
    adds r0, #0xD8
    movs r6, #0
    adds r4, r5, #0
    movs r1, #14
pack_next:
    at 0x080A3DFE
    mov r2, r12
    adds r3, r5, r6
    strh r2, [r3]
    ldrh r3, [r0]
    adds r0, #2
    cmp r3, #0
    beq pack_step
    strh r3, [r4]
    adds r7, #1
    adds r4, #2
    b pack_step
pack_fill:                      @ 0x080A3E14
    .word 0x0001FFFF
pack_step:
    at 0x080A3E18
    adds r6, #2
    subs r1, #1
    cmp r1, #0
    bge pack_next
    adds r0, r7, #0
    pop {r5, r6, r7}
    pop {r1}
    bx r1

@ Draw the list r0 on the first 15 objects (style 2 for r1 = 0, else 7),
@ then hide the objects of its empty elements.
draw_list:
    at 0x080A3E28
    push {r5, r6, r7, lr}
    mov r7, r10
    mov r6, r8
    push {r6, r7}
    ldr r3, draw_list_work
    ldr r3, [r3]
    adds r5, r3, #0
    adds r5, #0x48
    mov r10, r0
    adds r6, r0, #0
    mov r8, r1
    movs r7, #14
draw_list_next:
    at 0x080A3E40
    ldrh r1, [r6]
    adds r6, #2
    cmp r1, #0
    beq draw_list_step
    mov r0, r8
    cmp r0, #0
    bne draw_list_style_7
    ldr r3, [r5]
    movs r0, #2
    ldrb r2, [r3, #0x0E]
    movs r3, #0
    bl window_thunk_83
    at 0x080A3E5A
    b draw_list_step
draw_list_style_7:
    at 0x080A3E5C
    ldr r3, [r5]
    movs r0, #7
    ldrb r2, [r3, #0x0E]
    movs r3, #0
    bl window_thunk_83
draw_list_step:
    at 0x080A3E68
    subs r7, #1
    adds r5, #4
    cmp r7, #0
    bge draw_list_next
    mov r0, r10
    bl hide_empty
    at 0x080A3E76
    pop {r3, r5}
    mov r8, r3
    mov r10, r5
    pop {r5, r6, r7}
    pop {r0}
    bx r0
    .align 2
draw_list_work:                 @ 0x080A3E84
    .word kContextWord

@ The unit r0's entry list panel: pack its list into the work record's
@ +0x1C8 and keep the count at +0x218, clear the list window, lay the
@ objects out (layout r1), draw the list, and print a text when the unit has
@ no counted entry.
list_panel:
    at 0x080A3E88
    push {r5, r6, r7, lr}
    mov r7, r8
    push {r7}
    ldr r7, list_panel_work
    ldr r7, [r7]
    mov r8, r1
    adds r6, r0, #0
    bl unit_record
    at 0x080A3E9A
    movs r5, #228
    lsls r5, r5, #1
    adds r5, r7, r5
    adds r1, r5, #0
    movs r2, #0
    bl pack_entries
    at 0x080A3EA8
    movs r2, #134
    lsls r2, r2, #2
    adds r3, r7, r2
    strb r0, [r3]
    ldr r0, [r7, #0x20]
    bl window_thunk_78
    at 0x080A3EB6
    mov r0, r8
    bl grid_first
    at 0x080A3EBC
    adds r0, r5, #0
    movs r1, #0
    bl draw_list
    at 0x080A3EC4
    adds r0, r6, #0
    bl count_keyed
    at 0x080A3ECA
    cmp r0, #0
    bne list_panel_end
    ldr r0, list_panel_text
    ldr r1, [r7, #0x20]
    movs r2, #8
    movs r3, #0x18
    bl window_thunk_16
list_panel_end:
    at 0x080A3EDA
    pop {r3}
    mov r8, r3
    pop {r5, r6, r7}
    pop {r0}
    bx r0
    .align 2
list_panel_work:                @ 0x080A3EE4
    .word kContextWord
list_panel_text:
    .word 0x2B4

@ The routine behind the panel's pool that only returns.
list_panel_empty:
    at 0x080A3EEC
    bx lr

@ The entry preview: r0 = the unit, r1 = the slot in its entry list, r2 =
@ the mode (1 starts the panel flags at 0x100), r3 = the target. The entry's
@ kind (byte +2 of its entry record) selects a case root through the
@ ten-word kind table right behind the jump; kinds above 9 go to the exit.
@ Which kind takes which case root is the ROM's; this table's choice is the
@ project's.
    .org 0xA3EF0
preview:
    save_r5_r11
    sub sp, #4
    adds r6, r3, #0             @ the target
    mov r9, r1                  @ the slot
    adds r5, r2, #0             @ the mode
    ldr r7, preview_work_word
    ldr r7, [r7]                @ the menu work record
    mov r8, r0                  @ the unit
    movs r1, #0
    mov r10, r1                 @ the panel flags
    bl unit_record
    at 0x080A3F14
    mov r11, r0
    mov r1, r9
    lsls r1, r1, #1
    adds r0, #0xD8
    ldrh r0, [r0, r1]
    str r0, [sp]                @ the entry
    cmp r5, #1
    bne preview_lookup
    movs r3, #0x80
    lsls r3, r3, #1
    mov r10, r3
preview_lookup:
    at 0x080A3F2A
    ldr r0, [sp]
    ldr r1, preview_key_mask
    ands r0, r1
    bl entry_record
preview_kind:
    at 0x080A3F34
    ldrb r0, [r0, #2]
    cmp r0, #9
    bls preview_dispatch
    b preview_exit
preview_dispatch:               @ 0x080A3F3C
    lsls r0, r0, #2
    ldr r1, preview_table_word
    ldr r0, [r0, r1]
    mov pc, r0
preview_table:                  @ 0x080A3F44
    .word preview_masked + 1, preview_whole + 1, preview_plain + 1, preview_plain + 1
    .word preview_masked + 1, preview_whole + 1, preview_plain + 1, preview_masked + 1
    .word preview_plain + 1, preview_whole + 1

@ The masked-entry preview: for another target, a snapshot of its record,
@ the room test, the masked entry handed over (flag 0x2 when it took), the
@ panel, and the record copied back.
preview_masked:
    at 0x080A3F6C
    cmp r8, r6
    bne preview_masked_other
    movs r1, #2
    b preview_flag
preview_masked_other:
    at 0x080A3F74
    adds r0, r6, #0
    bl unit_record
    mov r11, r0                 @ the target's record
    movs r5, #0xA6
    lsls r5, r5, #1             @ 0x14C
    adds r0, r5, #0
    bl pool_take
    at 0x080A3F86
    mov r8, r0                  @ the snapshot
    ldr r3, preview_copy
    mov r1, r11
    adds r2, r5, #0
    bl call_r3
    at 0x080A3F92
    adds r0, r6, #0
    bl room_test
    at 0x080A3F98
    lsls r0, r0, #24            @ the answer, 0 or 1, as a byte
    cmp r0, #0
    beq preview_masked_plain
    ldr r1, [sp]
    ldr r0, preview_value_mask
    ands r1, r0
    str r1, [sp]
    adds r0, r6, #0
    bl entry_give
    at 0x080A3FAC
    adds r2, r0, #0
    movs r1, #1
    negs r1, r1
    cmp r2, r1
    beq preview_masked_kept
    mov r0, r10
    movs r1, #2
    orrs r0, r1
    mov r10, r0
    adds r1, r6, #0
    ldr r0, [r7, #0x24]
    b preview_masked_panel
preview_masked_kept:
    at 0x080A3FC4
    adds r1, r6, #0
    mov r2, r9
    ldr r0, [r7, #0x24]
preview_masked_panel:
    at 0x080A3FCA
    mov r3, r10
    bl panel
    at 0x080A3FD0
    b preview_masked_back
preview_masked_plain:
    at 0x080A3FD2
    ldr r0, [r7, #0x24]
    adds r1, r6, #0
    mov r2, r9
    mov r3, r10
    bl panel
preview_masked_back:
    at 0x080A3FDE
    ldr r3, preview_copy
    mov r0, r11
    mov r1, r8
    movs r2, #0xA6
    lsls r2, r2, #1
    bl call_r3
    at 0x080A3FEC
    mov r0, r8
    bl pool_release
    at 0x080A3FF2
    b preview_exit

@ The whole-entry preview: the same with the entry as read and flag 0x4.
preview_whole:
    at 0x080A3FF4
    cmp r8, r6
    bne preview_whole_other
    movs r1, #4
preview_flag:
    at 0x080A3FFA
    mov r0, r10
    orrs r0, r1
    mov r10, r0
@ The plain panel with the flags as they stand.
preview_plain:
    at 0x080A4000
    ldr r0, [r7, #0x24]
    adds r1, r6, #0
    mov r2, r9
    mov r3, r10
    bl panel
    at 0x080A400C
    b preview_exit
preview_whole_other:
    at 0x080A400E
    adds r0, r6, #0
    bl unit_record
    mov r11, r0
    movs r5, #0xA6
    lsls r5, r5, #1
    adds r0, r5, #0
    bl pool_take
    at 0x080A4020
    mov r8, r0
    ldr r3, preview_copy
    mov r1, r11
    adds r2, r5, #0
    bl call_r3
    at 0x080A402C
    adds r0, r6, #0
    bl room_test
    at 0x080A4032
    lsls r0, r0, #24
    cmp r0, #0
    beq preview_whole_plain
    ldr r1, [sp]
    adds r0, r6, #0
    bl entry_give
    at 0x080A4040
    adds r2, r0, #0
    movs r1, #1
    negs r1, r1
    cmp r2, r1
    beq preview_whole_kept
    mov r0, r10
    movs r1, #4
    orrs r0, r1
    mov r10, r0
    adds r1, r6, #0
    ldr r0, [r7, #0x24]
    b preview_whole_panel
preview_whole_kept:
    at 0x080A4058
    adds r1, r6, #0
    mov r2, r9
    ldr r0, [r7, #0x24]
preview_whole_panel:
    at 0x080A405E
    mov r3, r10
    bl panel
    at 0x080A4064
    b preview_whole_back
preview_whole_plain:
    at 0x080A4066
    ldr r0, [r7, #0x24]
    adds r1, r6, #0
    mov r2, r9
    mov r3, r10
    bl panel
preview_whole_back:
    at 0x080A4072
    ldr r3, preview_copy
    mov r0, r11
    mov r1, r8
    movs r2, #0xA6
    lsls r2, r2, #1
    bl call_r3
    at 0x080A4080
    mov r0, r8
    bl pool_release
preview_exit:
    at 0x080A4086
    add sp, #4
    restore_r5_r11 r0
preview_work_word:
    at 0x080A4098
    .word kContextWord
preview_key_mask:
    .word 0x3FF
preview_table_word:
    .word preview_table
preview_copy:
    .word copy_bytes + 1
preview_value_mask:
    .word 0x7FFF

@ Stand-in for the entry-list room test (17): answers as the case says and
@ scribbles on the target's record, which the preview must restore.
room_test:
    at 0x080A40AC
    stand_in 17
    ldr r1, =kTargetRecord
    str r1, [r1]
    strh r1, [r1, #0x3E]
    bx lr
    .ltorg

@ The cursor's x offset for a cell: r0 = column, r1 = row; the word
@ 3 * row + column of the cell x table when both lie in 0-2 (signed), else 0.
    .org 0xA4110
cell_x:
    push {lr}
    cmp r0, #0
    blt cell_x_out
    cmp r0, #2
    bgt cell_x_out
    cmp r1, #0
    blt cell_x_out
    cmp r1, #2
    ble cell_x_read
cell_x_out:                     @ 0x080A4122
    movs r0, #0
    b cell_x_end
cell_x_read:                    @ 0x080A4126
    lsls r2, r1, #1
    adds r2, r2, r1
    adds r2, r2, r0
    lsls r2, r2, #2
    ldr r3, cell_x_table_word
    ldr r0, [r2, r3]
cell_x_end:                     @ 0x080A4132
    pop {r1}
    bx r1
    .align 2
cell_x_table_word:              @ 0x080A4138
    .word cell_x_table

@ The cursor's y offset for a cell: 0x1E on row 0, else 0x26.
    .org 0xA413C
cell_y:
    push {lr}
    movs r0, #0x1E
    cmp r1, #0
    beq cell_y_end
    movs r0, #0x26
cell_y_end:                     @ 0x080A4146
    pop {r1}
    bx r1

@ Classify an entry for a unit: r0 = the unit, r1 = the entry value; -1
@ when it is of no use, 0 when barred, else 0, 1 or 2 from the effect
@ record's flags, computed without branches.
    .org 0xA46B4
classify:
    push {r5, r6, r7, lr}
    mov r7, r10
    mov r6, r8
    push {r6, r7}
    mov r10, r0                 @ the unit
    ldr r3, classify_entry_mask
    adds r6, r1, #0
    ands r6, r3                 @ the entry id
    adds r0, r6, #0
    bl entry_record
    at 0x080A46CA
    adds r5, r0, #0             @ the entry record
    movs r7, #1
    negs r7, r7                 @ the result so far
    adds r0, r6, #0
    bl entry_barred
    at 0x080A46D6
    cmp r0, #0
    beq classify_effect
    movs r0, #0
    b classify_end
classify_effect:
    at 0x080A46DE
    ldrh r0, [r5, #0x28]
    ldr r3, classify_effect_mask
    ands r0, r3
    bl effect_record
    at 0x080A46E8
    mov r8, r0                  @ the effect record
    ldrh r3, [r5, #0x28]
    cmp r3, #0
    beq classify_result
    ldrb r0, [r5, #2]
    cmp r0, #0
    beq classify_usable
    ldrb r0, [r5, #0x0C]
    cmp r0, #3
    beq classify_tested
    mov r0, r10
    adds r1, r6, #0
    bl effect_usable
    at 0x080A4704
    cmp r0, #0
    beq classify_tested
classify_usable:
    at 0x080A4708
    movs r0, #1
classify_tested:
    at 0x080A470A
    cmp r0, #1
    bne classify_result
    mov r2, r8
    ldrb r3, [r2, #1]
    movs r1, #0x40
    ands r1, r3
    cmp r1, #0
    beq classify_plain
    ldrb r0, [r2, #8]
    movs r1, #0xFF
    eors r0, r1
    negs r1, r0
    orrs r1, r0
    lsrs r1, r1, #31            @ 1 when byte +8 is not 0xFF
    movs r3, #2
    subs r3, r3, r1
    b classify_store
classify_plain:
    at 0x080A472C
    movs r1, #0x80
    ands r1, r3
    negs r0, r1
    orrs r0, r1
    lsrs r0, r0, #31            @ 1 when bit 0x80 is set
    movs r3, #0
    subs r3, r3, r0
classify_store:
    at 0x080A473A
    adds r7, r3, #0
classify_result:
    at 0x080A473C
    adds r0, r7, #0
classify_end:
    at 0x080A473E
    pop {r3, r5}
    mov r8, r3
    mov r10, r5
    pop {r5, r6, r7}
    pop {r1}
    bx r1
    .align 2
classify_entry_mask:            @ 0x080A474C
    .word 0x3FF
classify_effect_mask:
    .word 0xFF

@ Take two free region slots, keep their numbers in the work area and claim
@ each for a 128-byte block from the ROM.
    .org 0xA5534
region_pair:
    push {r5, lr}
    ldr r3, region_pair_work
    ldr r5, [r3]
    bl region_search
    at 0x080A553E
    ldr r2, region_pair_offset
    adds r3, r5, r2
    strh r0, [r3]
    ldr r2, region_pair_first
    movs r1, #128
    bl region_claim
    at 0x080A554C
    bl region_search
    at 0x080A5550
    movs r3, #229
    lsls r3, r3, #2
    adds r5, r5, r3
    strh r0, [r5]
    ldr r2, region_pair_second
    movs r1, #128
    bl region_claim
    at 0x080A5560
    pop {r5}
    pop {r0}
    bx r0
    .align 2
region_pair_work:               @ 0x080A5568
    .word kContextWord
region_pair_offset:
    .word 0x392
region_pair_first:
    .word 0x080B1000
region_pair_second:
    .word 0x080B1080

@ Fill the browser's list state r0 for the actor of mode r1: its record,
@ its entry count, its last highlighted index clamped to the count, and
@ that index and the count split into pages of five rows; answers 1.
list_state:
    at 0x080A5578
    save_r5_r11
    ldr r3, list_state_work
    ldr r3, [r3]
    mov r8, r3
    movs r2, #134
    lsls r2, r2, #2
    adds r5, r1, r2
    mov r6, r8
    adds r6, #2
    mov r10, r0
    adds r0, r5, r6
    ldrb r0, [r0]               @ the actor
    bl count_keyed
    at 0x080A55A0
    adds r7, r0, #0             @ the entry count
    ldrb r0, [r5, r6]
    bl unit_record
    at 0x080A55A8
    mov r11, r0
    ldrb r3, [r5, r6]
    movs r2, #152
    lsls r2, r2, #2
    adds r3, r3, r2
    mov r2, r8
    ldrsb r6, [r2, r3]          @ the last highlighted index
    adds r3, r6, #1
    cmp r3, r7
    ble list_state_split
    subs r6, r7, #1
list_state_split:
    at 0x080A55BE
    adds r0, r6, #0
    movs r1, #5
    bl quotient_veneer
    at 0x080A55C6
    mov r9, r0
    adds r0, r6, #0
    movs r1, #5
    bl remainder_veneer
    at 0x080A55D0
    mov r8, r0
    adds r0, r7, #0
    movs r1, #5
    bl quotient_veneer
    at 0x080A55DA
    adds r5, r0, #0
    adds r0, r7, #0
    movs r1, #5
    bl remainder_veneer
    at 0x080A55E4
    cmp r0, #0
    beq list_state_store
    adds r5, #1
list_state_store:
    at 0x080A55EA
    mov r2, r10
    mov r3, r11
    str r3, [r2]
    mov r3, r9
    str r3, [r2, #8]
    str r5, [r2, #12]
    mov r3, r8
    str r3, [r2, #16]
    str r7, [r2, #20]
    str r6, [r2, #24]
    movs r0, #1
    restore_r5_r11 r1
list_state_work:                @ 0x080A5610
    .word kContextWord

@ Rebuild the highlighted entry's index (word +24 of the list state r2 =
@ 5 * page + row), hand the help window to window_ui, wait a frame, print
@ the highlighted entry's text unless it is 0, give the highlighted row
@ palette 14 and the other four 15, wait a frame; answers 1.
    .org 0xA5614
highlight:
    push {r5, r6, r7, lr}
    mov r7, r10
    mov r6, r8
    push {r6, r7}
    mov r8, r2
    ldr r3, highlight_work
    ldr r7, [r3]
    mov r1, r8
    ldr r2, [r1, #8]
    lsls r3, r2, #2
    adds r3, r3, r2
    ldr r2, [r1, #16]
    adds r3, r3, r2
    str r3, [r1, #24]
    ldr r0, [r7, #44]
    sub sp, #8
    bl window_thunk_78
    at 0x080A5638
    movs r0, #1
    bl frame_wait
    at 0x080A563E
    mov r2, r8
    ldr r3, [r2, #24]
    lsls r3, r3, #1
    movs r2, #228
    lsls r2, r2, #1
    adds r3, r3, r2
    adds r3, r7, r3
    ldrh r2, [r3]
    cmp r2, #0
    beq highlight_rows
    ldr r0, highlight_text_mask
    ands r0, r2
    ldr r3, highlight_text_base
    adds r0, r0, r3
    ldr r1, [r7, #44]
    movs r2, #0
    movs r3, #0
    bl window_thunk_16
highlight_rows:
    at 0x080A5664
    movs r3, #1
    mov r10, r3
    movs r6, #0
    movs r5, #1
highlight_row:
    at 0x080A566C
    mov r3, r8
    ldr r3, [r3, #16]
    cmp r6, r3
    bne highlight_row_plain
    mov r0, r10
    str r0, [sp]
    movs r3, #14
    str r3, [sp, #4]
    ldr r0, [r7, #32]
    movs r1, #1
    adds r2, r5, #0
    bl palette_rows
    at 0x080A5686
    b highlight_row_step
highlight_row_plain:
    at 0x080A5688
    mov r0, r10
    str r0, [sp]
    movs r0, #15
    str r0, [sp, #4]
    ldr r0, [r7, #32]
    movs r1, #1
    adds r2, r5, #0
    movs r3, #14
    bl palette_rows
highlight_row_step:
    at 0x080A569C
    adds r6, #1
    adds r5, #2
    cmp r6, #4
    ble highlight_row
    movs r0, #1
    bl frame_wait
    at 0x080A56AA
    movs r0, #1
    add sp, #8
    pop {r3, r5}
    mov r8, r3
    mov r10, r5
    pop {r5, r6, r7}
    pop {r1}
    at 0x080A56B8
    bx r1
    .align 2
highlight_work:                 @ 0x080A56BC
    .word kContextWord
highlight_text_mask:
    .word 0x3FF
highlight_text_base:
    .word 0x100

@ The state of the work area's entry (+0x178): 0 when overworld_actor
@ reports its record's byte +0x0C, else 2 when byte +8 is 0xFF, else 1 when
@ byte +0 is 2, else 0 (the last without branches).
    .org 0xA5FE0
entry_state:
    push {r5, lr}
    ldr r3, entry_state_work
    ldr r3, [r3]
    movs r2, #188
    lsls r2, r2, #1
    adds r3, r3, r2
    ldrh r0, [r3]
    ldr r3, entry_state_mask
    ands r0, r3
    bl effect_record
    at 0x080A5FF6
    adds r5, r0, #0
    ldrb r0, [r5, #0x0C]
    bl actor_query
    at 0x080A5FFE
    cmp r0, #0
    beq entry_state_open
    movs r0, #0
    b entry_state_end
entry_state_open:
    at 0x080A6006
    movs r0, #2
    ldrb r3, [r5, #8]
    cmp r3, #255
    beq entry_state_end
    ldrb r3, [r5]
    movs r2, #2
    eors r3, r2
    negs r0, r3
    orrs r0, r3
    lsrs r0, r0, #31
    movs r3, #1
    subs r0, r3, r0
entry_state_end:
    at 0x080A601E
    pop {r5}
    pop {r1}
    bx r1
entry_state_work:               @ 0x080A6024
    .word kContextWord
entry_state_mask:
    .word 0x3FF

@ Store (actor r0 << 10) OR (entry r1 AND K) as a halfword in the first
@ assigned-entry slot (r2 = 0) or the second (any other r2).
    .org 0xA65E4
slot_store:
    push {lr}
    ldr r3, slot_store_mask
    lsls r0, r0, #10
    ands r3, r1
    orrs r0, r3
    cmp r2, #0
    bne slot_store_second
    ldr r3, slot_store_block
    movs r2, #136
    lsls r2, r2, #2
    b slot_store_write
slot_store_second:
    at 0x080A65FA
    ldr r3, slot_store_block
    ldr r2, slot_store_offset
slot_store_write:
    at 0x080A65FE
    strh r0, [r3, r2]
    movs r0, #1
    pop {r1}
    bx r1
    .align 2
slot_store_mask:                @ 0x080A6608
    .word 0x3FF
slot_store_block:
    .word 0x02000400
slot_store_offset:
    .word 0x224

@ The entry list's icons: window_ui #83 with 4, the entry and the icon
@ object's byte +14 for every non-zero entry of the 32 at r0, then the
@ empty elements' objects hidden.
    .org 0xA68A8
draw_icons:
    push {r5, r6, r7, lr}
    mov r7, r8
    push {r7}
    ldr r3, draw_icons_work
    ldr r3, [r3]
    mov r8, r0
    adds r6, r3, #0
    adds r6, #72
    adds r5, r0, #0
    movs r7, #31
draw_icons_loop:
    at 0x080A68BC
    ldrh r1, [r5]
    adds r5, #2
    cmp r1, #0
    beq draw_icons_next
    ldr r3, [r6]
    movs r0, #4
    ldrb r2, [r3, #14]
    movs r3, #0
    bl window_thunk_83
draw_icons_next:
    at 0x080A68D0
    subs r7, #1
    adds r6, #4
    cmp r7, #0
    bge draw_icons_loop
    mov r0, r8
    bl hide_empty
    at 0x080A68DE
    pop {r3}
    mov r8, r3
    pop {r5, r6, r7}
    pop {r0}
    bx r0
draw_icons_work:                @ 0x080A68E8
    .word kContextWord

@ To `target` when the record at r0 is flagged: byte +12 set, or byte +1
@ AND r11 (0x40).
    .macro if_flagged target
    ldrb r3, [r0, #12]
    cmp r3, #0
    bne \target
    ldrb r3, [r0, #1]
    mov r2, r11
    ands r3, r2
    cmp r3, #0
    bne \target
    .endm

@ The entry list collector: r0 = the actor record (32 entry slots of a
@ word from +88), r1 = the 32-halfword list, r2 = the mode. The list is
@ filled with the fill halfword, then the non-zero entries are collected at
@ its front: mode 1 in one pass those whose record (through overworld_cam's
@ #16) has byte +12 set; other modes in 3 passes (mode 2) or 4: pass 0 the
@ flagged ones (byte +12 set or bit 6 of byte +1), pass 3 the others.
@ r0 = the number collected.
    .org 0xA68EC
collect:
    save_r5_r11
    mov r10, r1
    adds r1, r2, #0
    movs r2, #2
    eors r2, r1
    negs r3, r2
    orrs r3, r2
    lsrs r3, r3, #31
    adds r3, #3
    mov r8, r3
    ldr r2, collect_fill
    sub sp, #8
    mov r9, r0
    mov r0, r10
    adds r3, r0, #0
    adds r3, #62
    mov r12, r0
collect_fill_loop:
    at 0x080A691A
    strh r2, [r3]
    subs r3, #2
    cmp r3, r12
    bge collect_fill_loop
    movs r4, #0
    cmp r1, #1
    bne collect_passes
    ldr r7, collect_mask_one
    movs r1, #0
    movs r6, #88
    mov r5, r10
    b collect_one_slot
    .align 2
collect_fill:                   @ 0x080A6934
    .word 0x7777BEEF
collect_mask_one:
    .word 0xFF
collect_one_slot:
    at 0x080A693C
    mov r3, r9
    adds r3, r3, r6
    ldrh r2, [r3]
    cmp r2, #0
    beq collect_one_next
    str r1, [sp, #4]
    str r4, [sp]
    adds r0, r7, #0
    ands r0, r2
    bl effect_record
    at 0x080A6952
    ldrb r3, [r0, #12]
    ldr r1, [sp, #4]
    ldr r4, [sp]
    cmp r3, #0
    beq collect_one_next
    mov r3, r9
    ldrh r3, [r3, r6]
    adds r4, #1
    strh r3, [r5]
    adds r5, #2
collect_one_next:
    at 0x080A6966
    adds r1, #1
    adds r6, #4
    cmp r1, #31
    ble collect_one_slot
    b collect_end
collect_passes:
    at 0x080A6970
    movs r7, #0
    cmp r7, r8
    bge collect_end
    movs r3, #64
    mov r11, r3
collect_pass:
    at 0x080A697A
    mov r3, r10
    lsls r2, r4, #1
    adds r5, r3, r2
    mov r6, r9
    adds r6, #88
    movs r1, #31
collect_slot:
    at 0x080A6986
    adds r3, r6, #0
    ldrh r2, [r3]
    cmp r2, #0
    beq collect_next
    ldr r0, collect_mask
    ands r0, r2
    str r1, [sp, #4]
    str r4, [sp]
    bl effect_record
    at 0x080A699A
    ldr r1, [sp, #4]
    ldr r4, [sp]
    cmp r7, #0
    bne collect_later_pass
    if_flagged collect_take
    b collect_later_pass
collect_mask:                   @ 0x080A69B4
    .word 0x3FF
collect_later_pass:
    at 0x080A69B8
    cmp r7, #1
    beq collect_next
    cmp r7, #2
    beq collect_next
    cmp r7, #3
    bne collect_next
    if_flagged collect_next
collect_take:
    at 0x080A69D4
    ldrh r3, [r6]
    adds r4, #1
    strh r3, [r5]
    adds r5, #2
collect_next:
    at 0x080A69DC
    subs r1, #1
    adds r6, #4
    cmp r1, #0
    bge collect_slot
    adds r7, #1
    cmp r7, r8
    blt collect_pass
collect_end:
    at 0x080A69EA
    adds r0, r4, #0
    add sp, #8
    restore_r5_r11 r1
    at 0x080A69FE

@ The entry test: 0 when the record of entry number (r0 AND 0x3FFF) has
@ byte +12 set or both bits 6 and 7 of byte +1, else 1.
    .org 0xA735C
entry_test:
    push {lr}
    lsls r0, r0, #18
    lsrs r0, r0, #18
    bl effect_record
    at 0x080A7366
    ldrb r3, [r0, #12]
    cmp r3, #0
    bne entry_test_refused
    ldrb r3, [r0, #1]
    movs r2, #0xC0
    ands r3, r2
    movs r0, #1
    cmp r3, #0xC0
    bne entry_test_end
entry_test_refused:
    at 0x080A7378
    movs r0, #0
entry_test_end:
    at 0x080A737A
    pop {r1}
    bx r1
    at 0x080A737E

@ The single pass of the member selection: the work block's +0x174 cleared,
@ the row screen run for slot 0, then -1 when it backed out, else the
@ chosen byte at block + K.
    .org 0xA7440
single_pass:
    push {r5, lr}
    ldr r5, single_pass_work
    ldr r5, [r5]
    movs r3, #0xBA
    lsls r3, r3, #1
    adds r3, r5, r3
    movs r2, #0
    strh r2, [r3]
    movs r0, #0
    bl row_screen
    at 0x080A7456
    movs r2, #1
    negs r2, r2
    adds r1, r0, #0
    cmp r1, r2
    beq single_pass_end
    ldr r3, single_pass_chosen
    adds r3, r5, r3
    ldrb r1, [r3]
single_pass_end:
    at 0x080A7466
    adds r0, r1, #0
    pop {r5}
    pop {r1}
    bx r1
    .align 2
single_pass_work:               @ 0x080A7470
    .word kContextWord
single_pass_chosen:
    .word 0x23B

@ Stand-in for the row screen (29).
    .org 0xA77A4
row_screen:
    counting 29

@ The delay routine: 256 passes, r3 ends at -1.
    .org 0xA8904
delay:
    push {lr}
    movs r3, #255
delay_loop:
    subs r3, #1
    cmp r3, #0
    bge delay_loop
    pop {r0}
    bx r0

@ The grid cursor step: r0 = the column word, r1 = the row word, r2 = the
@ key (0x10 right, 0x20 left, 0x40 up, 0x80 down); both words written back,
@ r0 = 9 * row + column.
    .org 0xA99B0
grid_step:
    push {lr}
    ldr r3, [r0]                @ the column
    ldr r4, [r1]                @ the row
    cmp r2, #0x20
    beq grid_step_left
    cmp r2, #0x20
    bgt grid_step_above_left
    cmp r2, #0x10
    beq grid_step_right
    b grid_step_end
grid_step_above_left:
    at 0x080A99C4
    cmp r2, #0x40
    beq grid_step_up
    cmp r2, #0x80
    beq grid_step_down
    b grid_step_end
grid_step_up:
    at 0x080A99CE
    subs r4, #1
    cmp r4, #0
    bge grid_step_up_row
    movs r4, #5
grid_step_up_row:
    at 0x080A99D6
    cmp r4, #3
    bgt grid_step_end
    cmp r4, #3
    blt grid_step_up_narrow
    cmp r3, #4
    bgt grid_step_column_1
    movs r3, #0
    b grid_step_up_check
grid_step_up_narrow:
    at 0x080A99E6
    cmp r3, #1
    ble grid_step_up_check
grid_step_column_1:
    at 0x080A99EA
    movs r3, #1
grid_step_up_check:
    at 0x080A99EC
    cmp r4, #3
    bne grid_step_end
    cmp r3, #1
    bne grid_step_end
    movs r4, #2
    b grid_step_end
grid_step_down:
    at 0x080A99F8
    adds r4, #1
    cmp r4, #5
    ble grid_step_down_row
    movs r4, #0
grid_step_down_row:
    at 0x080A9A00
    cmp r4, #3
    bne grid_step_down_check
    cmp r3, #1
    bne grid_step_down_check
    movs r4, #4
grid_step_down_check:
    at 0x080A9A0A
    cmp r4, #4
    bne grid_step_end
    b grid_step_column_0
grid_step_left:
    at 0x080A9A10
    subs r3, #1
    cmp r4, #3
    bne grid_step_left_wrap
    adds r3, #1
    b grid_step_end
grid_step_left_wrap:
    at 0x080A9A1A
    cmp r4, #3
    blt grid_step_left_narrow
    cmp r3, #0
    bge grid_step_end
    movs r3, #7
    b grid_step_end
grid_step_left_narrow:
    at 0x080A9A26
    cmp r3, #0
    bge grid_step_end
    movs r3, #1
    b grid_step_end
grid_step_right:
    at 0x080A9A2E
    adds r3, #1
    cmp r4, #3
    bne grid_step_right_wrap
    subs r3, #1
    b grid_step_end
grid_step_right_wrap:
    at 0x080A9A38
    cmp r4, #3
    blt grid_step_right_narrow
    cmp r3, #7
    ble grid_step_end
    b grid_step_column_0
grid_step_right_narrow:
    at 0x080A9A42
    cmp r3, #1
    ble grid_step_end
grid_step_column_0:
    at 0x080A9A46
    movs r3, #0
grid_step_end:
    at 0x080A9A48
    str r3, [r0]
    str r4, [r1]
    lsls r0, r4, #3
    adds r0, r0, r4
    adds r0, r0, r3
    pop {r1}
    bx r1

@ The leaf behind the grid cursor step that answers 1.
    .align 2
answer_one_too:                 @ 0x080A9A58
    movs r0, #1
    bx lr

@ The routine that answers 1.
    .org 0xA9F0C
answer_one:
    movs r0, #1
    bx lr

@ The cell x table (three rows of three columns), outside the module's code.
    .org 0xB0000
cell_x_table:
    .word 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99

@ The cursor's phase offsets, x and y.
x_table:
    .byte 0, 3, 6, 9, 12, 15, 18, 21
y_table:
    .byte 0, 2, 4, 6, 8, 10, 12, 14

@ The order lists: the default, selector 0's, selector 1's (empty) and
@ selector 2's, 32 bytes without an end before its 0xFF.
order_lists:
    .byte 0x05, 0x06, 0xFF, 0, 0, 0, 0, 0
    .byte 0x01, 0x02, 0x83, 0x03, 0xFF, 0, 0, 0
    .byte 0xFF, 0, 0, 0
    .byte 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F
    .byte 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F
    .byte 0xFF

@ Stand-in for the ROM's copy routine that the preview reaches through
@ boot's r3 veneer: r2 bytes from r1 to r0.
    .align 2
    .thumb
copy_bytes:
    cmp r2, #0
    beq copy_bytes_end
copy_bytes_next:
    ldrb r3, [r1]
    strb r3, [r0]
    adds r0, #1
    adds r1, #1
    subs r2, #1
    bne copy_bytes_next
copy_bytes_end:
    bx lr

    .org 0xF9010
sound:
    stand_in 0
    bx lr
    .ltorg

    .org 0x7FFFFC
    .word 0
