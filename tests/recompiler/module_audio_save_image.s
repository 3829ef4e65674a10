@ A synthetic 8 MiB cartridge image with the project's own assembly of the
@ audio_save routines whose steps are given instruction by instruction, each
@ at its own address: the high-product routine (a Thumb stub into ARM), the
@ 64-byte record clear, the call-through-r3 veneer at the end of the player
@ frame routine and the driver's empty routine.
@ module_audio_save_manifest/ beside this file names the rows and facts.
    .syntax unified
    .section .text
    .global _start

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

    .org 0x7FFFFC
    .word 0
