@ A synthetic 8 MiB cartridge image with the project's own assembly of the
@ world_nav stretches whose steps are given closely enough to write, each at
@ its own address: the index wrap and the four column positions; the empty
@ routine that returns 0; the menu main routine's
@ loop head and state switch (an unsigned bound, then a mov pc through the
@ 16-word table right behind the jump); the tab list's literal pool cut as a
@ fragment, run as its 19 instructions; the list view's product call (mov
@ r12, pc and bx r3 through the routine a ROM word names, whose return point
@ is a fragment of its own); the list step routine and five of the row
@ wraps, the loops the translator marks idle (Up and Down of the sell grid
@ and of the entry service list, Up of the entry selection grid). Where the steps leave a register open, the choice here is
@ the project's; a nop keeps a stated pc where the steps need one instruction
@ fewer.
@ Stand-ins (marked so) take the place of code that is not written here: the
@ remainder behind boot's veneer, the state bodies of the switch, the code after each stretch and the product
@ routine. Four test callers (module `caller` of module_world_nav_manifest/)
@ set up the registers each stretch runs with.
    .syntax unified
    .section .text
    .global _start

    .include "module_image_head.inc"

@ Caller of a row wrap: r0 = the cursor (r7), r1 = the bound (r9 and r10),
@ r2 = the loop's head (Thumb). The wraps end at wrap_return.
    .org 0x900
    .thumb
wrap_caller:
    push {r5, r6, r7, lr}
    mov r5, r9
    mov r6, r10
    push {r5, r6}
    adds r7, r0, #0
    mov r9, r1
    mov r10, r1
    bx r2

    .org 0x920
wrap_return:
    adds r0, r7, #0
    pop {r5, r6}
    mov r9, r5
    mov r10, r6
    pop {r5, r6, r7}
    pop {r1}
    bx r1

@ Caller of the literal-pool fragment: r0 goes to r7, r1 to r2; r3 as the
@ case leaves it. The pool's code ends at pool_return.
    .org 0x940
pool_caller:
    push {r5, r6, r7, lr}
    adds r7, r0, #0
    adds r2, r1, #0
    movs r0, #0
    ldr r4, =0x080AC347
    bx r4
    .ltorg

    .org 0x960
pool_return:
    pop {r5, r6, r7}
    pop {r1}
    bx r1

@ Caller of the product call: r0 = s, the sine's result at the call's
@ return point.
    .org 0x980
product_caller:
    push {r5, r6, r7, lr}
    ldr r3, =0x080AE09D
    bx r3
    .ltorg

@ Caller of the state switch: r0 = the state (r5).
    .org 0x9C0
switch_caller:
    push {r5, lr}
    adds r5, r0, #0
    ldr r3, =0x080AA799
    bx r3
    .ltorg

@ Stand-in for the 16.16 product: r0 = bits 16-47 of r0 * r1 (signed); back
@ to r12 + 1 in Thumb state.
    .org 0xA00
    .arm
product_routine:
    smull r1, r2, r0, r1
    mov r0, r1, lsr #16
    orr r0, r0, r2, lsl #16
    add r12, r12, #1
    bx r12

@ A state body (stand-in): r0 = its number, back to the switch's caller.
    .macro state_body n
    .thumb
    movs r0, #\n
    pop {r5}
    pop {r1}
    bx r1
    .endm

@ Stand-in for the remainder behind boot's veneer 0x080022FC, for the
@ non-negative dividends the wrap hands it: r0 mod r1.
    .org 0x22FC
    .thumb
remainder:
    cmp r0, r1
    blt remainder_done
    subs r0, r0, r1
    b remainder
remainder_done:
    bx lr

@ The empty routine: r0 = 0.
    .org 0xAA534
    .thumb
return_zero:
    movs r0, #0
    bx lr

@ The index wrap: (r0 + r1) mod r1 through boot's remainder veneer.
    .org 0xAA538
index_wrap:
    push {lr}
    adds r0, r0, r1
    bl remainder
    pop {r1}
    bx r1

@ The four column positions: x 32, 88, 144, 200 from +0x134 and y = r0 + 61
@ for all four from +0x144 of the context the word at 0x080AA568 names; the
@ loop tests its counter after the decrement and the stores (four passes).
    .org 0xAA544
column_positions:
    push {lr}
    ldr r2, [pc, #0x20]  @ the word at 0x080AA568
    ldr r2, [r2]
    movs r3, #0x9A
    lsls r3, r3, #1
    adds r2, r2, r3
    adds r0, #61
    movs r1, #32
    movs r3, #3
column_loop:
    subs r3, #1
    strh r1, [r2]
    strh r0, [r2, #16]
    adds r1, #56
    adds r2, #2
    cmp r3, #0
    bge column_loop
    pop {r1}
    bx r1
    .word 0x02000010

@ The menu main routine's loop head: a state above 15 (unsigned) goes to the
@ done-flag path, any other through the table.
    .org 0xAA798
loop_head:
    cmp r5, #15
    bls state_switch
    b done_flag
state_switch:
    ldr r0, [pc, #0x2F0]  @ the table's address, the word at 0x080AAA90
    lsls r1, r5, #2
    ldr r0, [r0, r1]
    mov pc, r0
    .org 0xAA7A8
state_table:
    .word 0x080AA7E9, 0x080AA7FB, 0x080AA83D, 0x080AA86B
    .word 0x080AA881, 0x080AA8B1, 0x080AA9BF, 0x080AAAA5
    .word 0x080AAAED, 0x080AABC1, 0x080AABED, 0x080AAC57
    .word 0x080AAC57, 0x080AAC57, 0x080AAC57, 0x080AAC57

    .org 0xAA7E8
    state_body 1
    .org 0xAA7FA
    state_body 2
    .org 0xAA83C
    state_body 3
    .org 0xAA86A
    state_body 4
    .org 0xAA880
    state_body 5
    .org 0xAA8B0
    state_body 6
    .org 0xAA9BE
    state_body 7
    .org 0xAAA90
    .word state_table
    .org 0xAAAA4
    state_body 8
    .org 0xAAAEC
    state_body 9
    .org 0xAABC0
    state_body 10
    .org 0xAABEC
    state_body 11

@ The done-flag path (stand-in: 99), then the loop tail (stand-in: back to
@ the caller with r0 as it is).
    .org 0xAAC52
done_flag:
    movs r0, #99
    mov r8, r8
    .org 0xAAC56
loop_tail:
    pop {r5}
    pop {r1}
    bx r1

@ The tab list routine's literal pool, at the return address of a far
@ branch: nine words behind an alignment halfword, run as the 19 Thumb
@ instructions they decode to.
    .org 0xAC346
    .hword 0x0000
    .word 0x00002128, 0x02000240, 0x00000C44, 0x03001C94
    .word 0x00000C45, 0x00000C46, 0x0000212C, 0x03001AF8
    .word 0x00000BBE
@ Stand-in for the entry test that follows: back to the pool's caller.
    .org 0xAC36C
    .thumb
    ldr r4, =pool_return + 1
    bx r4
    .ltorg

@ The list view's product call: m = the routine at the ROM word 0x080AE2D4
@ with r0 = 0x10 and r1 = s, returning to 0x080AE0A8 through r12.
    .org 0xAE09C
    adds r1, r0, #0
    movs r0, #0x10
    ldr r3, [pc, #0x230]  @ the word at 0x080AE2D4
    mov r8, r8
    mov r12, pc
    bx r3
@ Stand-in for the code after the call: back to the caller with m.
    .org 0xAE0A8
    pop {r5, r6, r7}
    pop {r1}
    bx r1
    .org 0xAE2D4
    .word product_routine

@ The list step routine: the node n steps after the head of a list record,
@ n the halfword at the offset the ROM word 0x080B06BC holds; the loop's
@ first pass runs without a test.
    .org 0xB0694
list_step:
    push {lr}
    ldr r4, [pc, #0x24]  @ the word at 0x080B06BC
    movs r3, #0xD2
    lsls r3, r3, #2
    ldr r2, [r0, r3]
    ldrh r3, [r0, r4]
    movs r1, #0
    cmp r3, #0
    beq list_step_done
    ldrh r0, [r0, r4]
    mov r8, r8
    mov r8, r8
    mov r8, r8
list_step_loop:
    adds r1, #1
    ldr r2, [r2, #4]
    cmp r1, r0
    bne list_step_loop
list_step_done:
    adds r0, r2, #0
    pop {r1}
    bx r1
    .word 0x00000360

@ The row wraps of the sell grid: Up (r7 - 5 while r7 >= count in r9) and
@ Down (r7 + 5 while r7 < 0). Their exits are stand-ins.
    .org 0xB1D42
grid_wrap_up:
    subs r7, #5
    cmp r7, r9
    bge grid_wrap_up
    .org 0xB1D48
    ldr r3, =wrap_return + 1
    bx r3
    .ltorg
    .org 0xB1D6A
grid_wrap_down:
    adds r7, #5
    cmp r7, #0
    blt grid_wrap_down
    .org 0xB1D70
    ldr r3, =wrap_return + 1
    bx r3
    .ltorg

@ The row wraps of the entry service list: Up (r7 - 5 while r7 >= count in
@ r9) and Down (r7 + 5 while r7 < 0). Their exits are stand-ins.
    .org 0xB228E
up_wrap:
    subs r7, #5
    cmp r7, r9
    bge up_wrap
    .org 0xB2294
    ldr r3, =wrap_return + 1
    bx r3
    .ltorg
    .org 0xB22B6
down_wrap:
    adds r7, #5
    cmp r7, #0
    blt down_wrap
    .org 0xB22BC
    ldr r3, =wrap_return + 1
    bx r3
    .ltorg

@ The Up wrap of the entry selection grid, bounded by r10.
    .org 0xB37F0
grid_up_wrap:
    subs r7, #5
    cmp r7, r10
    bge grid_up_wrap
    .org 0xB37F6
    ldr r3, =wrap_return + 1
    bx r3
    .ltorg

    .org 0x7FFFFC
    .word 0
