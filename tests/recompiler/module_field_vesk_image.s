@ A synthetic 8 MiB cartridge image with the project's own assembly of the
@ field_vesk routines whose instructions are given one by one, each at its
@ own address: the empty routine and the grid layout call with fixed
@ arguments (a BL to a routine that is not translated here, then the
@ pop-then-BX return); the menu routine's state dispatch through its 13-word
@ table (the state blocks are stand-ins that answer their number in r0); the
@ delay routine's 256-pass countdown, a loop marked idle; the two-instruction
@ routine that answers 1; the work-context reset (stores to the DMA
@ registers and the context's row bytes); the menu enter/leave pair; the
@ window-slot close; the menu
@ cancel and its arming and disarming, the sound routine that answers 1 and
@ the three one-call routines; the entry preview's kind test and dispatch
@ through its ten-word table (the case roots and the exit are stand-ins);
@ the cursor's x and y offsets for a grid cell.
@ Where the steps leave a register or the order within a step open, the
@ choice here is the project's.
@ Stand-ins (marked so) take the place of code that is not written here:
@ window_ui's close thunk, the grid layout routine, the twelve state
@ blocks, the callees of the cancel routines and the preview's case roots.
    .syntax unified
    .section .text
    .global _start

    .include "module_image_head.inc"

@ Stand-in n counts its calls at kCalls + 4n, keeps r0-r3 of its last call
@ at kArgs + 16n and answers word k - 1 of kResults + 16n on its k-th call.
    .equ kCalls, 0x02000C00
    .equ kArgs, 0x02000C40
    .equ kResults, 0x02000D00
    .equ kScratchKeys, 0x02000020   @ the key word the cancel tests
    .include "module_stand_in.inc"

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

    .org 0x150B8
window_thunk_23:
    stand_in 6
    bx lr
    .ltorg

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

@ The empty routine, the halfword behind the cursor slide's last instruction.
    .org 0xA1BC8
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

@ Stand-in for the grid layout: r3 = left + top + columns.
    .org 0xA1BDC
grid_layout:
    adds r3, r0, r1
    adds r3, r3, r2
    bx lr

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

@ The entry preview's kind test and dispatch: r0 = the entry record, its
@ byte +2 the kind. Kinds above 9 go to the exit; the others jump through
@ the ten-word kind table right behind the jump. Which kind takes which case
@ root is the ROM's; this table's choice is the project's.
    .org 0xA3F34
preview_kind:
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

@ Stand-ins for the three case roots and the exit: each answers a value of
@ its own (the flag value the root ORs in, 0 for the plain panel).
    .org 0xA3F6C
preview_masked:
    movs r0, #2
    bx lr
    .org 0xA3FF4
preview_whole:
    movs r0, #4
    bx lr
    .org 0xA4000
preview_plain:
    movs r0, #0
    bx lr
    .org 0xA4086
preview_exit:
    movs r0, #0x99
    bx lr
    .org 0xA40A0
preview_table_word:
    .word preview_table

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

@ The routine that answers 1.
    .org 0xA9F0C
answer_one:
    movs r0, #1
    bx lr

@ The cell x table (three rows of three columns), outside the module's code.
    .org 0xB0000
cell_x_table:
    .word 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99

    .org 0xF9010
sound:
    stand_in 0
    bx lr
    .ltorg

    .org 0x7FFFFC
    .word 0
