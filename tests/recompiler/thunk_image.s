@ A synthetic 8 MiB cartridge image for the recompiler tests: the header's
@ game code, every entry-thunk table of the game at its address in the form
@ the game uses (ldr r4, [pc, #0]; bx r4; target word), and four small
@ target functions, two Thumb and two ARM. Thunk k of a table targets
@ function k mod 4, so every table of two or more thunks enters both
@ instruction sets. Everything else is zero.
    .syntax unified
    .section .text
    .global _start

    .arm
_start:
    b _start

    .org 0xAC
    .ascii "AQME"

@ thunk_table base, count: count thunks of 8 bytes from guest address base.
    .macro thunk_table base, count
    .org \base - 0x08000000
    .set k, 0
    .rept \count
    .thumb
    ldr r4, [pc, #0]
    bx r4
    .if (k & 3) == 0
    .word thumb_add + 1
    .elseif (k & 3) == 1
    .word arm_sub
    .elseif (k & 3) == 2
    .word thumb_shift + 1
    .else
    .word arm_add_r4
    .endif
    .set k, k + 1
    .endr
    .endm

    thunk_table 0x080000C0, 96    @ boot
    thunk_table 0x08009000, 87    @ engine
    thunk_table 0x08015000, 134    @ window_ui
    thunk_table 0x08077000, 100    @ overworld_cam
    thunk_table 0x0808A000, 191    @ overworld_actor
    thunk_table 0x080A1000, 10    @ field_vesk
    thunk_table 0x080B0000, 14    @ world_nav
    thunk_table 0x080B5000, 39    @ battle_cam
    thunk_table 0x080C9000, 9    @ battle_turn
    thunk_table 0x080F0000, 1    @ cutscene_vm
    thunk_table 0x080F2000, 5    @ cutscene_vm
    thunk_table 0x080F4000, 1    @ cutscene_vm
    thunk_table 0x080F6000, 1    @ cutscene_vm
    thunk_table 0x080F9000, 16    @ audio_save
    thunk_table 0x08185000, 1    @ audio_save

@ The callers' return point: a Thumb loop on itself.
    .org 0x600000
    .thumb
return_point:
    b return_point

@ The target functions. Each takes r0 and r1 and returns with bx lr.
    .org 0x700000
    .thumb
thumb_add:                  @ r0 = r0 + r1
    adds r0, r0, r1
    bx lr
thumb_shift:                @ r0 = (r0 << 2) + 3, r1 = r4
    lsls r0, r0, #2
    adds r0, #3
    adds r1, r4, #0
    bx lr

    .align 2
    .arm
arm_sub:                    @ r0 = r0 - r1
    sub r0, r0, r1
    bx lr
arm_add_r4:                 @ r0 = r0 + r4 (the thunk's target word)
    add r0, r0, r4
    bx lr

@ Zero up to the end of the 8 MiB image.
    .org 0x7FFFFC
    .word 0
