@ A synthetic 8 MiB cartridge image with the project's own assembly of the
@ halvorn_ui routines whose steps are given instruction by instruction, each
@ at its own address: the entry usability test and the VRAM tile copy, the
@ work-block frame routine (its tag test runs backward into an earlier
@ fragment and forward again), the search-kind classifier, the empty-list
@ reset and the work-window message, the per-frame routine registrar, the
@ hex digit writer and the flag editor's page drawer, the empty routine, the
@ indexed flag setter, the save-and-options dispatcher and the portrait
@ viewer (its two list counts are idle loops). Where the stated steps leave
@ a stated pc unfilled, nops keep every pc in place.
@
@ Every routine they call is a stand-in at the callee's address (entry
@ thunks are real thunks to stand-ins): stand-in n counts its calls in the
@ word kCalls + 4n, keeps r0-r3 of its last call at kArgs + 16n and answers
@ with word k - 1 of its result list at kResults + 16n on its k-th call.
@ The frame wait's stand-in also writes its answer into the key word, so a
@ case scripts the keys of each pass. Literal words point at RAM the test
@ fills. module_halvorn_ui_manifest/ beside this file names the rows and
@ facts.
    .syntax unified
    .section .text
    .global _start

    .equ kCalls, 0x02000A00
    .equ kArgs, 0x02000A80
    .equ kResults, 0x02000C80
    .equ kFlagBits, 0x02000000
    .equ kKeyWord, 0x02000900

    .include "module_stand_in.inc"

    .macro thunk target
    ldr r4, [pc, #0]
    bx r4
    .word \target + 1
    .endm

@ boot's long-branch veneers: the same through r3.
    .macro veneer target
    ldr r3, [pc, #0]
    bx r3
    .word \target + 1
    .endm

@ The game's prologue and epilogue for r5-r11: lr with r5-r7, then r9-r11
@ and r8 through low registers; the return address stays on the stack.
    .macro save_all
    push {r5, r6, r7, lr}
    mov r7, r11
    mov r6, r10
    mov r5, r9
    push {r5, r6, r7}
    mov r7, r8
    push {r7}
    .endm

    .macro restore_all
    pop {r3, r5, r6, r7}
    mov r8, r3
    mov r9, r5
    mov r10, r6
    mov r11, r7
    pop {r5, r6, r7}
    .endm

    .include "module_image_head.inc"

@ The stand-ins that entry thunks lead to.
    .thumb
    .org 0x1000
entry_record_stand_in:        @ overworld_cam thunk #3
    stand_in 0
    bx lr
    .ltorg
    .org 0x1040
actor_check_stand_in:         @ overworld_cam thunk #67
    stand_in 1
    bx lr
    .ltorg
    .org 0x1080
linked_record_stand_in:       @ overworld_cam thunk #16
    stand_in 2
    bx lr
    .ltorg
    .org 0x10C0
kind_check_stand_in:          @ overworld_cam thunk #87
    stand_in 3
    bx lr
    .ltorg
    .org 0x1140
list_mark_stand_in:           @ battle_cam thunk #28
    stand_in 5
    bx lr
    .ltorg
    .org 0x1240
flag_set_stand_in:            @ overworld_cam thunk #25
    stand_in 9
    bx lr
    .ltorg
    .org 0x1280
flag_hand_on_stand_in:        @ overworld_cam thunk #53
    stand_in 10
    bx lr
    .ltorg

    .org 0x1300
@ Game flag test (overworld_cam thunk #24): counted like a stand-in; the
@ answer is bit r0 of the case's flag bitmap, as it lies in its byte.
flag_test_stand_in:
    stand_in 23
    ldr r1, =kArgs + 16 * 23
    ldr r0, [r1]              @ the flag number
    ldr r2, =kFlagBits
    lsrs r1, r0, #3
    ldrb r1, [r2, r1]
    movs r2, #7
    ands r2, r0
    movs r0, #1
    lsls r0, r2
    ands r0, r1
    bx lr
    .ltorg

    .org 0x1340
sprite_value_stand_in:        @ battle_cam thunk #26
    stand_in 25
    bx lr
    .ltorg
    .org 0x1380
sound_stand_in:               @ audio_save thunk #2
    stand_in 29
    bx lr
    .ltorg

@ The quotient routine behind boot's long-branch veneer 0x080022EC: r0 / r1
@ truncated toward zero, for r1 > 0.
    .org 0x1580
quotient:
    movs r2, #0
    movs r3, #0
    cmp r0, #0
    bge quotient_step
    rsbs r0, r0, #0
    movs r3, #1
quotient_step:
    cmp r0, r1
    blt quotient_done
    subs r0, r0, r1
    adds r2, #1
    b quotient_step
quotient_done:
    adds r0, r2, #0
    cmp r3, #0
    beq quotient_return
    rsbs r0, r0, #0
quotient_return:
    bx lr

@ The remainder routine behind boot's long-branch veneer 0x080022FC:
@ r0 = r0 mod r1 for r0 >= 0 and r1 > 0 (a negative r0 comes back as it is).
    .org 0x15C0
remainder:
    cmp r1, #0
    beq remainder_done
remainder_step:
    cmp r0, r1
    blt remainder_done
    subs r0, r0, r1
    b remainder_step
remainder_done:
    bx lr

@ boot's long-branch veneers to the quotient and the remainder.
    .org 0x22EC
    veneer quotient
    .org 0x22FC
    veneer remainder

@ boot's frame wait: the next key word of the case's script.
    .org 0x30F8
frame_wait_stand_in:
    stand_in 21
    ldr r1, =kKeyWord
    str r0, [r1]
    bx lr
    .ltorg

@ boot's sprite priority list push.
    .org 0x3DEC
    stand_in 26
    bx lr
    .ltorg

@ boot's per-frame callback table, add operation.
    .org 0x41D8
    stand_in 8
    bx lr
    .ltorg

@ window_ui: window open, close, clear; message expansion; text wait and
@ text drawing; the portrait window and the graphic loader.
    .org 0x162D4
    stand_in 16
    bx lr
    .ltorg
    .org 0x16418
    stand_in 22
    bx lr
    .ltorg
    .org 0x16478
    stand_in 17
    bx lr
    .ltorg
    .org 0x1776C
    stand_in 13
    bx lr
    .ltorg
    .org 0x17AA4
    stand_in 7
    bx lr
    .ltorg
    .org 0x1965C
    stand_in 6
    bx lr
    .ltorg
    .org 0x19DA8
    stand_in 15
    bx lr
    .ltorg
    .org 0x1A4FC
    stand_in 18
    bx lr
    .ltorg

@ status_ui: option screen, selection screen, message and number drawing,
@ save flow, list hand-over.
    .org 0x1D4CC
    stand_in 14
    bx lr
    .ltorg
    .org 0x1DB70
    stand_in 11
    bx lr
    .ltorg
    .org 0x1E7C0
    stand_in 20
    bx lr
    .ltorg
    .org 0x1E940
    stand_in 24
    bx lr
    .ltorg
    .org 0x1EA08
    stand_in 19
    bx lr
    .ltorg
    .org 0x207C4
    stand_in 12
    bx lr
    .ltorg
    .org 0x219C8
    stand_in 27
    bx lr
    .ltorg
    .org 0x21C34
    stand_in 28
    bx lr
    .ltorg
    .org 0x2281C
    stand_in 4
    bx lr
    .ltorg

@ Entry usability test: r0 = actor id, r1 = entry id; 0 selectable, 1 not,
@ 2 not, with the fixed explanation.
    .org 0x25180
usability_test:
    push {r5, r6, r7, lr}     @ 0x08025180
    adds r6, r1, #0
    adds r7, r0, #0
    movs r0, #1
    cmp r6, #0
    beq usability_return
    adds r0, r6, #0
    bl 0x08077018             @ thunk #3: the entry data record
    adds r5, r0, #0           @ 0x08025192
    movs r0, #1
    ldrb r1, [r5, #0x0C]
    cmp r1, #3
    beq usability_return
    ldrh r1, [r5, #0x28]
    cmp r1, #0
    beq usability_return
    ldrb r1, [r5, #2]
    cmp r1, #0
    beq usability_linked
    adds r0, r7, #0
    adds r1, r6, #0
    bl 0x08077218             @ thunk #67: the per-actor check
    cmp r0, #0                @ 0x080251B0
    bne usability_linked
    movs r0, #1
    b usability_return
usability_linked:             @ 0x080251B8
    ldrh r0, [r5, #0x28]
    bl 0x08077080             @ thunk #16: the linked record
    ldrb r1, [r0, #1]         @ 0x080251BE
    movs r0, #2
    lsls r1, r1, #24
    bpl usability_return
    movs r0, #0
    nop
    nop
usability_return:             @ 0x080251CC
    pop {r5, r6, r7}
    pop {r1}
    bx r1
    lsls r0, r0, #0

@ Tile copy: r0 = source tile, r1 = destination tile, copied inside VRAM by
@ the DMA channel whose register block the literal names (here a RAM block
@ the test reads back: the transfer itself is the machine's).
tile_copy:
    ldr r2, tile_copy_mask    @ 0x080251D4
    ands r0, r2
    ands r1, r2
    lsls r0, r0, #5
    lsls r1, r1, #5
    movs r2, #0xC0
    lsls r2, r2, #19
    adds r0, r0, r2
    adds r1, r1, r2
    ldr r3, tile_copy_block
    ldr r2, tile_copy_control
    stmia r3!, {r0, r1, r2}
    subs r3, #12
    bx lr
    lsls r0, r0, #0
    lsls r0, r0, #0
tile_copy_mask:               @ 0x080251F4
    .word 0x000003FF
tile_copy_block:
    .word 0x02000980
tile_copy_control:
    .word 0x84000008

@ Work-block frame routine: eases a value a third of the way to its target,
@ pushes the shown sprite records, and runs the pairing countdown.
    .org 0x26E80
frame_routine:
    push {r5, r6, r7, lr}     @ 0x08026E80
    sub sp, #8
    ldr r0, frame_work_ptr
    ldr r7, [r0]              @ W
    cmp r7, #0
    bne frame_ease
    b frame_return
frame_ease:                   @ 0x08026E8E
    ldr r5, [r7, #40]         @ target
    ldr r6, [r7, #44]         @ value
    cmp r5, r6
    beq frame_sprites
    subs r0, r5, r6
    adds r5, r0, #0           @ d
    movs r1, #3
    bl 0x080022EC             @ 0x08026E9C: d / 3
    cmp r0, #0                @ 0x08026EA0
    bne frame_store_value
    movs r0, #1
    cmp r5, #0
    bge frame_store_value
    subs r0, #2
frame_store_value:            @ 0x08026EAC
    adds r0, r6, r0
    str r0, [r7, #44]
    bl 0x080B50D0             @ 0x08026EB0: battle_cam thunk #26
frame_sprites:                @ 0x08026EB4
    movs r5, #36
    adds r5, r7, r5           @ the shown flags
    adds r6, r7, #0           @ the records
    movs r2, #2
frame_sprite:                 @ 0x08026EBC
    ldrb r0, [r5]
    cmp r0, #0
    beq frame_sprite_next
    str r2, [sp, #4]
    adds r0, r6, #0
    movs r1, #240
    nop
    bl 0x08003DEC             @ 0x08026ECA
    ldr r2, [sp, #4]          @ 0x08026ECE
frame_sprite_next:            @ 0x08026ED0
    adds r5, #1
    adds r6, #12
    subs r2, #1
    bge frame_sprite          @ 0x08026ED6
    ldr r0, frame_update_arg
    bl 0x080219C8             @ 0x08026EDA
    ldr r0, [r7, #80]         @ 0x08026EDE: pair_wait
    cmp r0, #0
    beq frame_return
    ldr r0, frame_pair_ptr
    ldr r0, [r0]              @ P
    movs r1, #82
    ldrb r1, [r0, r1]
    cmp r1, #0
    beq frame_tag
    movs r1, #0
    str r1, [r7, #76]         @ called off
    b frame_return
    nop
frame_tag_second:             @ 0x08026EF8
    ldrh r1, [r0, #12]
    cmp r1, #86
    bne frame_waiting
    ldrh r1, [r0, #14]
    cmp r1, #83
    bne frame_waiting
    movs r6, #225
    lsls r6, r6, #2
    str r6, [r7, #76]         @ 900
    b frame_waiting
    nop
frame_tag:                    @ 0x08026F0E
    ldr r6, [r7, #76]         @ t
    cmp r6, #0
    bge frame_waiting
    ldr r1, frame_pair_table
    movs r2, #80
    ldrb r2, [r0, r2]         @ own index
    movs r3, #1
    eors r2, r3
    lsls r3, r2, #1
    adds r3, r3, r2
    lsls r3, r3, #3
    adds r0, r1, r3           @ the peer's entry
    ldrh r1, [r0, #8]
    cmp r1, #69
    bne frame_waiting
    ldrh r1, [r0, #10]
    cmp r1, #68
    bne frame_waiting
    b frame_tag_second
frame_waiting:                @ 0x08026F34
    cmp r6, #0
    blt frame_return
    ldr r0, [r7, #68]         @ 0x08026F38: pair_window
    cmp r0, #0
    bne frame_count
    ldr r0, [r7, #72]
    cmp r0, #0
    bne frame_count
    bl 0x08021C34             @ 0x08026F44: the countdown window
    ldr r6, [r7, #76]         @ 0x08026F48
    str r0, [r7, #68]
frame_count:                  @ 0x08026F4C
    cmp r6, #0
    ble frame_seconds
    subs r6, #1
    str r6, [r7, #76]
    nop
frame_seconds:                @ 0x08026F56
    adds r0, r6, #0
    adds r0, #59
    movs r1, #60
    nop
    nop
    bl 0x080022EC             @ 0x08026F60: seconds, rounded up
    adds r5, r0, #0           @ 0x08026F64
    cmp r5, #0
    beq frame_show
    lsls r0, r5, #4
    subs r0, r0, r5
    lsls r0, r0, #2
    cmp r0, r6
    bne frame_show
    movs r0, #108
    bl 0x080F9010             @ 0x08026F76
frame_show:                   @ 0x08026F7A
    ldr r2, [r7, #68]
    cmp r2, #0
    beq frame_return
    movs r0, #8
    str r0, [sp]
    adds r0, r5, #0
    movs r1, #2
    movs r3, #16
    bl 0x0801EA08             @ 0x08026F8A
frame_return:                 @ 0x08026F8E
    add sp, #8
    pop {r5, r6, r7}
    pop {r0}
    bx r0
    lsls r0, r0, #0
frame_work_ptr:               @ 0x08026F98
    .word 0x020009C0
frame_update_arg:
    .word 0x12345678
frame_pair_ptr:
    .word 0x020009C4
frame_pair_table:
    .word 0x02000400

@ Search-kind classifier: r0 = entry record; every later match overrides
@ the code of an earlier one, and thunk #87 has the last word.
    .org 0x2706C
classifier:
    push {r5, lr}             @ 0x0802706C
    movs r5, #0
    ldrb r1, [r0, #1]
    movs r2, #15
    ands r1, r2
    cmp r1, #1
    bne classifier_eleven
    movs r5, #1
classifier_eleven:            @ 0x0802707C
    cmp r1, #11
    bne classifier_kind
    movs r5, #2
classifier_kind:              @ 0x08027082
    ldrb r1, [r0, #3]
    cmp r1, #3
    bne classifier_four
    movs r5, #3
classifier_four:              @ 0x0802708A
    cmp r1, #4
    bne classifier_sixty_four
    movs r5, #4
classifier_sixty_four:        @ 0x08027090
    cmp r1, #64
    bne classifier_check
    movs r5, #6
classifier_check:             @ 0x08027096
    ldrb r0, [r0, #3]
    bl 0x080772B8             @ thunk #87
    cmp r0, #0                @ 0x0802709C
    beq classifier_return
    movs r5, #5
classifier_return:            @ 0x080270A2
    adds r0, r5, #0
    pop {r5}
    pop {r1}
    bx r1
    lsls r0, r0, #0

@ Empty-list reset: a list of its end mark alone, handed to status_ui and
@ to battle_cam thunk #28; r9 (the caller's frame base) is kept.
empty_list_reset:
    push {r5, lr}             @ 0x080270AC
    mov r5, r9
    push {r5}
    sub sp, #8
    mov r0, r9
    str r0, [sp, #4]
    mov r5, sp
    movs r0, #0xFF
    strh r0, [r5]
    adds r0, r5, #0
    bl 0x0802281C
    adds r0, r5, #0           @ 0x080270C4
    movs r1, #1
    bl 0x080B50E0             @ battle_cam thunk #28
    add sp, #8                @ 0x080270CC
    pop {r3}
    mov r9, r3
    pop {r5}
    pop {r0}
    bx r0

@ Work-window message: the message of the literal, expanded into a local
@ buffer of 52 halfwords and drawn into the work block's window; the work
@ block's address is the word at r9 - 8.
work_window_message:
    push {r5, r6, lr}         @ 0x080270D8
    mov r6, r9
    push {r6}
    sub sp, #132
    mov r0, r9
    str r0, [sp, #128]
    mov r0, r9
    subs r0, #8
    adds r5, r0, #0
    mov r6, sp
    ldr r0, work_window_message_text
    adds r1, r6, #0
    movs r2, #52
    bl 0x0801965C
    ldr r0, [r5]              @ 0x080270F6
    ldr r1, [r0, #68]
    adds r0, r6, #0
    movs r2, #0
    movs r3, #4
    bl 0x08017AA4
    add sp, #132              @ 0x08027104
    pop {r3}
    mov r9, r3
    pop {r5, r6}
    pop {r1}
    bx r1
work_window_message_text:     @ 0x08027110
    .word 0x00000123

@ Per-frame routine registrar: the literal's routine with the value 0x0C80.
    .org 0x28EDC
registrar:
    push {lr}                 @ 0x08028EDC
    movs r1, #0xC8
    lsls r1, r1, #4
    ldr r0, registrar_routine
    bl 0x080041D8
    pop {r0}                  @ 0x08028EE8
    bx r0
registrar_routine:            @ 0x08028EEC
    .word 0x08028195

@ Hex digit writer: r0 = value, r1 = digits (at most 5), r2 = output; the
@ low digits in upper-case hexadecimal, most significant first.
    .org 0x29274
hex_digits:
    push {r5, r6, lr}         @ 0x08029274
    sub sp, #8
    adds r5, r2, #0
    cmp r1, #5
    bls hex_digits_count      @ 0x0802927C
    movs r1, #5
hex_digits_count:             @ 0x08029280
    movs r3, #0
    cmp r1, #0
    beq hex_digits_copy       @ 0x08029284
    movs r6, #15
    nop
hex_digits_digit:             @ 0x0802928A
    adds r2, r0, #0
    ands r2, r6
    cmp r2, #9
    bhi hex_digits_letter     @ 0x08029290
    adds r2, #0x30
    b hex_digits_store        @ 0x08029294
hex_digits_letter:            @ 0x08029296
    adds r2, #0x37
hex_digits_store:             @ 0x08029298
    mov r4, sp
    strb r2, [r4, r3]
    lsrs r0, r0, #4
    adds r3, #1
    cmp r3, r1
    bne hex_digits_digit      @ 0x080292A2
hex_digits_copy:              @ 0x080292A4
    subs r1, #1
    cmp r1, #0
    blt hex_digits_return     @ 0x080292A8
    mov r2, sp
    adds r3, r2, r1
    nop
hex_digits_copy_byte:         @ 0x080292B0
    ldrb r0, [r3]
    strb r0, [r5]
    adds r5, #1
    subs r3, #1
    cmp r3, r2
    bge hex_digits_copy_byte  @ 0x080292BA
hex_digits_return:            @ 0x080292BC
    add sp, #8
    pop {r5, r6}
    pop {r0}
    bx r0

@ Flag editor page drawer: r0 = window record, r1 = page; a header, then
@ sixteen rows of a hex label, a separator and sixteen flag characters.
page_drawer:
    save_all                  @ 0x080292C4
    sub sp, #36
    mov r10, r0
    lsls r7, r1, #8           @ the first flag of the page
    bl 0x08016478             @ 0x080292D8: clear the window
    ldr r0, page_drawer_header @ 0x080292DC
    mov r1, r10
    movs r2, #48
    movs r3, #0
    bl 0x0801E940             @ 0x080292E4
    movs r0, #0               @ 0x080292E8
    str r0, [sp, #4]          @ row counter
    movs r0, #16
    mov r9, r0                @ y
    add r0, sp, #8
    mov r8, r0                @ flag string
    add r0, sp, #28
    mov r11, r0               @ label buffer
    adds r0, #5
    str r0, [sp]              @ its end
    nop
    nop
    nop
page_drawer_row:              @ 0x08029302
    mov r1, r11
page_drawer_clear:            @ 0x08029304
    movs r0, #0
    strb r0, [r1]
    adds r1, #1
    ldr r0, [sp]
    cmp r1, r0
    bne page_drawer_clear     @ 0x0802930E
    adds r0, r7, #0
    movs r1, #3
    mov r2, r11
    bl hex_digits             @ 0x08029316
    mov r0, r11               @ 0x0802931A
    mov r1, r10
    movs r2, #0
    mov r3, r9
    bl 0x0801E940             @ 0x08029322: the label
    ldr r0, page_drawer_separator @ 0x08029326
    mov r1, r10
    movs r2, #32
    mov r3, r9
    bl 0x0801E940             @ 0x0802932E
    mov r6, r8                @ 0x08029332
    add r5, sp, #24
    subs r5, #1               @ the last character position
page_drawer_flag:             @ 0x08029338
    adds r0, r7, #0
    bl 0x080770C0             @ 0x0802933A: thunk #24
    rsbs r1, r0, #0           @ 0x0802933E
    orrs r1, r0
    lsrs r1, r1, #31
    adds r1, #0x30
    strb r1, [r6]
    adds r7, #1
    adds r6, #1
    cmp r6, r5
    ble page_drawer_flag      @ 0x0802934E
    movs r0, #0
    strb r0, [r6]
    mov r0, r8
    mov r1, r10
    movs r2, #48
    mov r3, r9
    nop
    nop
    bl 0x0801E940             @ 0x08029360: the flags
    ldr r0, [sp, #4]          @ 0x08029364
    adds r0, #1
    str r0, [sp, #4]
    movs r1, #8
    add r9, r1
    cmp r0, #16
    bne page_drawer_row       @ 0x08029370
    add sp, #36
    restore_all
    pop {r0}
    bx r0
page_drawer_header:           @ 0x08029384
    .word 0x020009A0
page_drawer_separator:
    .word 0x020009B0

@ Empty routine.
    .org 0x294D0
    bx lr
    lsls r0, r0, #0

@ Indexed flag setter: flag 48 + 20 * r1 + r2, then thunk #53 with r0-r2.
flag_setter:
    push {r5, r6, lr}         @ 0x080294D4
    mov r6, r8
    push {r6}
    mov r8, r0
    adds r5, r1, #0
    adds r6, r2, #0
    lsls r0, r5, #2
    adds r0, r0, r5
    lsls r0, r0, #2
    adds r0, r0, r6
    adds r0, #0x30
    bl 0x080770C8             @ thunk #25
    mov r0, r8                @ 0x080294EE
    adds r1, r5, #0
    adds r2, r6, #0
    bl 0x080771A8             @ thunk #53
    pop {r3}                  @ 0x080294F8
    mov r8, r3
    pop {r5, r6}
    pop {r0}
    bx r0
    lsls r0, r0, #0

@ Save-and-options dispatcher: the selection screen, then the save flow,
@ the message and its byte flag, or the option screen.
dispatcher:
    push {r5, r6, lr}         @ 0x08029504
dispatcher_select:            @ 0x08029506
    bl 0x0801DB70
    movs r6, #1               @ 0x0802950A
    rsbs r6, r6, #0
    adds r5, r0, #0
    adds r0, r6, #0
    cmp r5, r6
    beq dispatcher_return     @ 0x08029514
    cmp r5, #0
    bne dispatcher_entry_1    @ 0x08029518
    bl 0x080207C4
    cmp r0, r6                @ 0x0802951E
    bne dispatcher_zero
    b dispatcher_select       @ 0x08029522
dispatcher_entry_1:           @ 0x08029524
    cmp r5, #1
    bne dispatcher_entry_2
    ldr r0, dispatcher_message
    movs r1, #1
    bl 0x0801776C
    ldr r0, dispatcher_flag   @ 0x08029530
    strb r5, [r0]
    b dispatcher_zero
dispatcher_entry_2:           @ 0x08029536
    cmp r5, #2
    bne dispatcher_zero
    bl 0x0801D4CC
    cmp r0, r6                @ 0x0802953E
    beq dispatcher_select
dispatcher_zero:              @ 0x08029542
    movs r0, #0
dispatcher_return:            @ 0x08029544
    pop {r5, r6}
    pop {r1}
    bx r1
    lsls r0, r0, #0
dispatcher_message:           @ 0x0802954C
    .word 0x00000456
dispatcher_flag:
    .word 0x02000800

@ Portrait viewer: counts its two lists, then steps an index with the keys
@ and redraws the entry's number, message and graphic until A or B.
    .org 0x2977C
portrait_viewer:
    save_all                  @ 0x0802977C
    ldr r0, portrait_block
    ldr r0, [r0]
    mov r11, r0
    sub sp, #24
    movs r0, #1
    str r0, [sp, #8]          @ changed flag
    movs r0, #0
    movs r1, #0
    movs r2, #10
    movs r3, #5
    bl 0x08019DA8             @ the portrait window
    str r0, [sp, #12]         @ 0x080297A2
    movs r0, #2
    str r0, [sp]
    movs r0, #10
    movs r1, #10
    movs r2, #14
    movs r3, #3
    bl 0x080162D4             @ the text window
    adds r7, r0, #0           @ 0x080297B4
    movs r5, #0               @ index
    ldr r1, portrait_first_list
    ldrsh r0, [r1, r5]        @ 0x080297BA
    movs r2, #0
    movs r3, #2
    mov r9, r3                @ B mask
    movs r3, #1
    rsbs r3, r3, #0
    cmp r0, r3
    beq portrait_first_counted
portrait_first_count:         @ 0x080297CA
    adds r1, #4
    adds r2, #1
    ldrsh r0, [r1, r5]        @ 0x080297CE
    cmp r0, r3
    nop
    bne portrait_first_count  @ 0x080297D4: idle back edge
portrait_first_counted:       @ 0x080297D6
    mov r8, r2
    ldr r6, portrait_key_word
    ldr r1, portrait_second_list
    ldrsh r0, [r1, r5]        @ 0x080297DC
    movs r2, #0
    cmp r0, r3
    beq portrait_second_counted
    nop
    nop
    nop
portrait_second_count:        @ 0x080297EA
    adds r1, #4
    adds r2, #1
    ldrsh r0, [r1, r5]        @ 0x080297EE
    cmp r0, r3
    nop
    bne portrait_second_count @ 0x080297F4: idle back edge
portrait_second_counted:      @ 0x080297F6
    mov r0, r8
    adds r0, r0, r2
    mov r10, r0               @ total
    nop
    nop
portrait_keys:                @ 0x08029800
    ldr r1, [r6]
    movs r0, #0x20            @ Left
    ands r0, r1
    cmp r0, #0
    beq portrait_right
    movs r0, #1
    str r0, [sp, #8]
    subs r5, #1
portrait_right:               @ 0x08029810
    ldr r1, [r6]
    movs r0, #0x10
    ands r0, r1
    cmp r0, #0
    beq portrait_l
    movs r0, #1
    str r0, [sp, #8]
    adds r5, #1
portrait_l:                   @ 0x08029820
    ldr r1, [r6]
    movs r0, #0x80
    lsls r0, r0, #2
    ands r0, r1
    cmp r0, #0
    beq portrait_r
    movs r0, #1
    str r0, [sp, #8]
    subs r5, #10
portrait_r:                   @ 0x08029832
    ldr r1, [r6]
    movs r0, #0x80
    lsls r0, r0, #1
    ands r0, r1
    cmp r0, #0
    beq portrait_a
    movs r0, #1
    str r0, [sp, #8]
    adds r5, #10
portrait_a:                   @ 0x08029844
    ldr r1, [r6]
    movs r0, #1
    ands r0, r1
    cmp r0, #0
    bne portrait_leave        @ 0x0802984C
    ldr r0, [r6]
    mov r1, r9
    ands r0, r1
    cmp r0, #0
    bne portrait_leave        @ 0x08029856
    ldr r0, [sp, #8]
    cmp r0, #0
    beq portrait_wait
    movs r0, #0
    str r0, [sp, #8]
    mov r1, r10
    adds r0, r5, r1
    bl 0x080022FC             @ 0x08029866: the remainder
    adds r5, r0, #0           @ 0x0802986A
    adds r0, r7, #0
    bl 0x08016478
    cmp r5, r8                @ 0x08029872
    bge portrait_second_entry
    ldr r0, portrait_first_list
    lsls r1, r5, #2
    adds r1, #2
    ldrsh r0, [r0, r1]        @ 0x0802987C
    b portrait_graphic
portrait_second_entry:        @ 0x08029880
    ldr r0, portrait_second_list
    mov r2, r8
    subs r1, r5, r2
    lsls r1, r1, #2
    adds r1, #2
    ldrsh r0, [r0, r1]        @ 0x0802988A
    adds r0, #0x80
    nop
portrait_graphic:             @ 0x08029890
    ldr r1, portrait_slot_field
    add r1, r11
    ldrh r1, [r1]
    str r1, [sp, #20]
    movs r1, #15
    str r1, [sp]
    movs r1, #1
    str r1, [sp, #4]
    movs r1, #0
    add r2, sp, #20
    add r3, sp, #16
    bl 0x0801A4FC
    movs r3, #0               @ 0x080298AA
    str r3, [sp]
    adds r0, r5, #0
    movs r1, #2
    adds r2, r7, #0
    bl 0x0801EA08
    ldr r0, portrait_message  @ 0x080298B8
    adds r0, r0, r5
    adds r1, r7, #0
    movs r2, #24
    movs r3, #0
    bl 0x0801E7C0
portrait_wait:                @ 0x080298C6
    movs r0, #1
    bl 0x080030F8
    b portrait_keys           @ 0x080298CC
portrait_leave:               @ 0x080298CE
    adds r0, r7, #0
    movs r1, #2
    bl 0x08016418
    ldr r0, [sp, #12]         @ 0x080298D6
    movs r1, #2
    bl 0x08016418
    movs r0, #1               @ 0x080298DE
    bl 0x080030F8
    movs r0, #0               @ 0x080298E4
    add sp, #24
    restore_all
    pop {r1}
    bx r1
portrait_block:               @ 0x080298F8
    .word 0x02000880
portrait_first_list:
    .word 0x02000400
portrait_second_list:
    .word 0x02000500
portrait_key_word:
    .word kKeyWord
portrait_slot_field:
    .word 0x00000012
portrait_message:
    .word 0x00000200

@ Entry thunks of the segment tables at 0x08077000 and 0x080B5000.
    .org 0x77018
    thunk entry_record_stand_in
    .org 0x77080
    thunk linked_record_stand_in
    .org 0x770C0
    thunk flag_test_stand_in
    .org 0x770C8
    thunk flag_set_stand_in
    .org 0x771A8
    thunk flag_hand_on_stand_in
    .org 0x77218
    thunk actor_check_stand_in
    .org 0x772B8
    thunk kind_check_stand_in
    .org 0xB50D0
    thunk sprite_value_stand_in
    .org 0xB50E0
    thunk list_mark_stand_in
    .org 0xF9010
    thunk sound_stand_in

    .org 0x7FFFFC
    .word 0
