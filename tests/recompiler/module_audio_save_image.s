@ A synthetic 8 MiB cartridge image with the project's own assembly of the
@ audio_save routines whose steps are given instruction by instruction, each
@ at its own address: the high-product routine (a Thumb stub into ARM), the
@ 64-byte record clear, the command-table copy, the address guard and the
@ stream byte reader, the jump, call and return commands, the twelve track
@ parameter commands, the two jump-list call stubs, the call-through-r3 veneer at the end of the player
@ frame routine, the driver's empty routine and the extension segment's
@ thunk and record lookup.
@ module_audio_save_manifest/ beside this file names the rows and facts.
    .syntax unified
    .section .text
    .global _start

    .include "module_image_head.inc"

@ boot's call-through-r1 veneer, which the call stubs use.
    .org 0x72E8
    .thumb
call_through_r1:
    bx r1

@ High-product routine: r0 = the upper word of the unsigned product r0 * r1;
@ the low word is left in r2, the high word in r3.
    .org 0xF95E0
    .thumb
high_product:
    bx pc                     @ 0x080F95E0: on in ARM state at 0x080F95E4
    nop
    .arm
high_product_arm:             @ 0x080F95E4
    umull r2, r3, r0, r1
    mov r0, r3
    bx lr

@ Record clear: 64 zero bytes at r0, r0 advanced past them, r4 kept in r12
@ meanwhile.
    .org 0xF9A18
    .thumb
record_clear:
    mov r12, r4               @ 0x080F9A18
    movs r1, #0
    movs r2, #0
    movs r3, #0
    movs r4, #0
    stmia r0!, {r1-r4}
    stmia r0!, {r1-r4}
    stmia r0!, {r1-r4}
    stmia r0!, {r1-r4}
    mov r4, r12
    bx lr                     @ 0x080F9A2C

@ Command-table copy: 36 words from the table at the literal to r0, each
@ through the address guard against its own source address.
    .org 0xF9A80
    .thumb
table_copy:
    mov r12, lr               @ 0x080F9A80
    movs r1, #36
    ldr r2, guard_table
table_copy_loop:              @ 0x080F9A86
    ldr r3, [r2]
    bl address_guard
    stmia r0!, {r3}           @ 0x080F9A8C
    adds r2, #4
    subs r1, #1
    bgt table_copy_loop
    bx r12                    @ 0x080F9A94
    .align 2

@ Guarded byte read, then the address guard: r3 is kept when r2 lies at or
@ above EWRAM, or from the table's address up to 0x3FFF; else it is 0.
guarded_byte_read:            @ 0x080F9A98
    ldrb r3, [r2]
address_guard:                @ 0x080F9A9A
    push {r0}
    lsrs r0, r2, #25
    bne guard_accept
    ldr r0, guard_table
    cmp r2, r0
    blo guard_refuse
    lsrs r0, r2, #14
    beq guard_accept
guard_refuse:                 @ 0x080F9AAA
    movs r3, #0
guard_accept:                 @ 0x080F9AAC
    pop {r0}
    bx lr
guard_table:                  @ 0x080F9AB0
    .word command_table

@ Next stream byte of the track in r1; the second entry takes the pointer
@ in r2.
stream_byte:                  @ 0x080F9AB4
    ldr r2, [r1, #64]
stream_byte_at_r2:            @ 0x080F9AB6
    adds r3, r2, #1
    str r3, [r1, #64]
    ldrb r3, [r2]
    b address_guard

@ Track flow commands: jump (its second entry expects lr pushed already),
@ call below the full depth, and return.
    .org 0xF9AC0
track_jump:                   @ 0x080F9AC0
    push {lr}
track_jump_pushed:            @ 0x080F9AC2
    ldr r2, [r1, #64]
    ldrb r0, [r2, #3]
    lsls r0, r0, #8
    ldrb r3, [r2, #2]
    orrs r0, r3
    lsls r0, r0, #8
    ldrb r3, [r2, #1]
    orrs r0, r3
    lsls r0, r0, #8
    bl guarded_byte_read
    orrs r0, r3               @ 0x080F9AD8
    str r0, [r1, #64]
    pop {r0}
    bx r0
track_call:                   @ 0x080F9AE0
    ldrb r3, [r1, #2]
    cmp r3, #3
    bhs track_call_full
    ldr r2, [r1, #64]
    adds r2, #4
    lsls r0, r3, #2
    adds r0, r1, r0
    str r2, [r0, #68]
    adds r3, #1
    strb r3, [r1, #2]
    b track_jump
    .align 2
track_call_full:              @ 0x080F9AF8
    b track_call_full         @ the track stop is not part of this image
    .align 2
track_return:                 @ 0x080F9AFC
    ldrb r2, [r1, #2]
    cmp r2, #0
    beq track_return_done
    subs r2, #1
    strb r2, [r1, #2]
    lsls r2, r2, #2
    adds r3, r1, r2
    ldr r3, [r3, #68]
    str r3, [r1, #64]
track_return_done:            @ 0x080F9B0E
    bx lr

@ The track parameter commands: r0 = player, r1 = track, the operand at
@ the stream pointer; each keeps lr in r12.
    .org 0xF9B40
command_29:
    mov r12, lr
    bl stream_byte
    strb r3, [r1, #29]        @ 0x080F9B46
    bx r12
    .align 2
command_tempo:                @ 0x080F9B4C
    mov r12, lr
    bl stream_byte
    lsls r3, r3, #1           @ 0x080F9B52
    strh r3, [r0, #28]
    ldrh r2, [r0, #30]
    muls r3, r2
    lsrs r3, r3, #8
    strh r3, [r0, #32]
    bx r12                    @ 0x080F9B5E
command_key_shift:            @ 0x080F9B60
    mov r12, lr
    bl stream_byte
    strb r3, [r1, #10]        @ 0x080F9B66
    ldrb r3, [r1]
    movs r2, #12
    orrs r3, r2
    strb r3, [r1]
    bx r12
    .align 2
command_instrument:           @ 0x080F9B74
    mov r12, lr
    ldr r2, [r1, #64]
    ldrb r3, [r2]
    adds r2, #1
    str r2, [r1, #64]
    lsls r2, r3, #1
    adds r2, r3
    lsls r2, r2, #2
    ldr r3, [r0, #48]
    adds r2, r3
    ldr r3, [r2]
    bl address_guard
    str r3, [r1, #36]         @ 0x080F9B8E
    ldr r3, [r2, #4]
    bl address_guard
    str r3, [r1, #40]         @ 0x080F9B96
    ldr r3, [r2, #8]
    bl address_guard
    str r3, [r1, #44]         @ 0x080F9B9E
    bx r12
    .align 2
command_volume:               @ 0x080F9BA4
    mov r12, lr
    bl stream_byte
    strb r3, [r1, #18]        @ 0x080F9BAA
    ldrb r3, [r1]
    movs r2, #3
    orrs r3, r2
    strb r3, [r1]
    bx r12
    .align 2
command_pan:                  @ 0x080F9BB8
    mov r12, lr
    bl stream_byte
    subs r3, #64              @ 0x080F9BBE
    strb r3, [r1, #20]
    ldrb r3, [r1]
    movs r2, #3
    orrs r3, r2
    strb r3, [r1]
    bx r12
command_bend:                 @ 0x080F9BCC
    mov r12, lr
    bl stream_byte
    subs r3, #64              @ 0x080F9BD2
    strb r3, [r1, #14]
    ldrb r3, [r1]
    movs r2, #12
    orrs r3, r2
    strb r3, [r1]
    bx r12
command_bend_range:           @ 0x080F9BE0
    mov r12, lr
    bl stream_byte
    strb r3, [r1, #15]        @ 0x080F9BE6
    ldrb r3, [r1]
    movs r2, #12
    orrs r3, r2
    strb r3, [r1]
    bx r12
    .align 2
command_lfo_delay:            @ 0x080F9BF4
    mov r12, lr
    bl stream_byte
    strb r3, [r1, #27]        @ 0x080F9BFA
    bx r12
    .align 2
command_lfo_target:           @ 0x080F9C00
    mov r12, lr
    bl stream_byte
    ldrb r0, [r1, #24]        @ 0x080F9C06
    cmp r0, r3
    beq command_lfo_target_done
    strb r3, [r1, #24]
    ldrb r3, [r1]
    movs r2, #15
    orrs r3, r2
    strb r3, [r1]
command_lfo_target_done:      @ 0x080F9C16
    bx r12
command_tuning:               @ 0x080F9C18
    mov r12, lr
    bl stream_byte
    subs r3, #64              @ 0x080F9C1E
    strb r3, [r1, #12]
    ldrb r3, [r1]
    movs r2, #12
    orrs r3, r2
    strb r3, [r1]
    bx r12
command_memory_write:         @ 0x080F9C2C
    mov r12, lr
    ldr r2, [r1, #64]
    ldrb r3, [r2]
    adds r2, #1
    ldr r0, memory_base
    adds r0, r3
    bl stream_byte_at_r2
    strb r3, [r0]             @ 0x080F9C3C
    bx r12
memory_base:                  @ 0x080F9C40
    .word 0x02000400

@ Call-through-r3 veneer, also the player frame routine's last instruction.
    .org 0xF9EE8
    .thumb
call_through_r3:
    bx r3

@ The driver's empty routine.
    .org 0xFA260
    .thumb
empty_routine:
    bx lr

@ The jump-list call stubs: each calls one fixed word of the driver's RAM
@ jump list through boot's call-through-r1 veneer; the routine's result is
@ lost, r0 comes back as the caller's return address.
    .org 0xFA678
    .thumb
call_stub_first:
    push {lr}                 @ 0x080FA678
    ldr r1, stub_first_entry
    ldr r1, [r1]
    bl call_through_r1
    pop {r0}                  @ 0x080FA682
    bx r0
    .align 2
stub_first_entry:             @ 0x080FA688
    .word 0x02000900
call_stub_second:
    push {lr}                 @ 0x080FA68C
    ldr r1, stub_second_entry
    ldr r1, [r1]
    bl call_through_r1
    pop {r0}                  @ 0x080FA696
    bx r0
    .align 2
stub_second_entry:            @ 0x080FA69C
    .word 0x02000904

@ The ROM template of the command table: 36 words.
    .org 0x100000
command_table:
    .set k, 0
    .rept 36
    .word 0x08F00001 + 4 * k
    .set k, k + 1
    .endr

@ The extension segment: its one entry thunk, then the record lookup:
@ r0 = B + 20 * (index AND M), with M and B the two literals.
    .org 0x185000
    .thumb
extension_thunk:
    ldr r4, [pc, #0]
    bx r4
    .word record_lookup + 1
record_lookup:                @ 0x08185008
    ldr r2, lookup_mask
    adds r3, r0, #0
    ands r3, r2
    lsls r0, r3, #2
    adds r0, r0, r3
    ldr r3, lookup_base
    lsls r0, r0, #2
    adds r0, r0, r3
    bx lr                     @ 0x08185018
    .align 2
lookup_mask:                  @ 0x0818501C
    .word 0x000001FF
lookup_base:                  @ 0x08185020
    .word 0x08200000

    .org 0x7FFFFC
    .word 0
