@ A synthetic 8 MiB cartridge image with the project's own assembly of three
@ overworld_map routines at their own addresses, with every fragment entry
@ where the manifest puts it: the line DMA re-arm (a leaf that keeps no
@ register), the behaviour switch (a MOV pc through the
@ table its ROM word names, seven case bodies, the slot object lookup and the
@ engine call), the factor step (its stepping loop the module's idle loop,
@ then the engine call) and the sway handler (the sine by BL, the product
@ routine by MOV r12, pc and BX r3, the phase wrap).
@ Stand-ins without rows run on the miss path and are not the game's: the
@ slot object lookup 0x08092054 (slot n gives n << 8), engine entry thunks
@ 0x08009098 and 0x08009158 (they count their calls and keep r0 and r1),
@ boot's sine 0x08002322 (it gives back its argument). The product routine
@ named by the sway handler's ROM word is an ARM routine of this image with a
@ row of its own, in the form of the IWRAM 16.16 multiply (bits 16-47 of
@ the signed product, back through r12 + 1).
@ The ROM words point at the 4 KiB of EWRAM the tests clear for each case:
    .equ OBJECT_A, 0x02000100       @ the switch's object record
    .equ SWAY_OBJECT, 0x02000200    @ the sway handler's object
    .equ STEP_OBJECT, 0x02000300    @ the factor step's object
    .equ FIXED_BLOCK, 0x02000800    @ the fixed overworld block: acting slot id at +500
    .equ STAND_IN, 0x02000F00       @ engine stand-ins: #19 count, r0, r1; then the other's count, r0
    .equ WAVE, 0x02000000           @ the wave block: two line tables of 1,920 bytes, front index at +3840
    .equ WAVE_PTR, 0x02000F80       @ the pointer word that holds the wave block's address
    .equ DMA_BLOCK, 0x02000FC0      @ stands for a DMA channel's registers (no transfer starts)
    .equ DMA_DEST, 0x02000FD0       @ the destination the re-arm writes three times
    .syntax unified
    .section .text
    .global _start

    .include "module_image_head.inc"

@ Stand-in for boot's sine: the argument comes back unchanged.
    .org 0x2322
    .thumb
sine_stand_in:
    bx lr

@ Stand-in for engine entry thunk #19 (0x08009098): counts its calls and
@ keeps r0 and r1.
    .org 0x9098
engine_19_stand_in:
    ldr r2, =STAND_IN
    ldr r3, [r2]
    adds r3, r3, #1
    str r3, [r2]
    str r0, [r2, #4]
    str r1, [r2, #8]
    bx lr
    .ltorg

@ Stand-in for engine entry thunk #43 (0x08009158): counts its calls and
@ keeps r0.
    .org 0x9158
engine_43_stand_in:
    ldr r2, =STAND_IN
    ldr r3, [r2, #16]
    adds r3, r3, #1
    str r3, [r2, #16]
    str r0, [r2, #20]
    bx lr
    .ltorg

@ Stand-in for the slot object lookup: slot n gives n << 8 (slot 0 none).
    .org 0x92054
slot_object_stand_in:
    lsls r0, r0, #8
    bx lr

@ The behaviour switch: r0 = object record A, r1 = code or behaviour word.
@ Codes 1-7 take the word of their case; case 6 also links A to the slot
@ object of the acting slot id. Then engine thunk #19 with A and the word.
    .org 0x93A6C
behaviour_switch:
    push {r5, lr}             @ 0x08093A6C
    adds r5, r0, #0
    subs r3, r1, #1           @ k = code - 1
    cmp r3, #6
    bhi behaviour_engine      @ not 1-7: the caller's word
    ldr r2, behaviour_table_word
    lsls r3, r3, #2
    ldr r3, [r2, r3]
    mov pc, r3                @ 0x08093A7C
    .align 2
behaviour_table:              @ 0x08093A80: seven words
    .word behaviour_case1 + 1, behaviour_case2 + 1, behaviour_case3 + 1, behaviour_case4 + 1
    .word behaviour_case5 + 1, behaviour_case6 + 1, behaviour_case7 + 1
behaviour_case1:              @ 0x08093A9C
    ldr r1, behaviour_word1
    b behaviour_engine
behaviour_case2:              @ 0x08093AA0
    ldr r1, behaviour_word2
    b behaviour_engine
behaviour_case3:              @ 0x08093AA4
    ldr r1, behaviour_word3
    b behaviour_engine
behaviour_case4:              @ 0x08093AA8
    ldr r1, behaviour_word4
    b behaviour_engine
behaviour_case5:              @ 0x08093AAC
    ldr r1, behaviour_word5
    b behaviour_engine
behaviour_case6:              @ 0x08093AB0
    ldr r0, behaviour_block
    movs r2, #250
    lsls r2, r2, #1
    adds r0, r0, r2
    ldr r0, [r0]              @ the acting slot id
    bl slot_object_stand_in
behaviour_case6_link:         @ 0x08093ABE
    str r0, [r5, #104]        @ the link, 0 for an empty slot
    ldr r1, behaviour_word6
    b behaviour_engine
behaviour_case7:              @ 0x08093AC4
    ldr r1, behaviour_word7
behaviour_engine:             @ 0x08093AC6
    adds r0, r5, #0
    bl engine_19_stand_in
behaviour_return:             @ 0x08093ACC
    pop {r5}
    pop {r0}
    bx r0
    .align 2
behaviour_table_word:         @ 0x08093AD4
    .word behaviour_table
behaviour_word1: .word 0x0B000001
behaviour_word2: .word 0x0B000002
behaviour_word3: .word 0x0B000003
behaviour_word4: .word 0x0B000004
behaviour_word5: .word 0x0B000005
behaviour_block: .word FIXED_BLOCK     @ 0x08093AEC
behaviour_word6: .word 0x0B000006
behaviour_word7: .word 0x0B000007

@ The line DMA re-arm: masks the channel's control halfword twice and reads
@ it once more, writes the front table's first three words to the
@ destination itself, then gives the channel the rest of the table.
@ Nops keep the stated last instruction's pc.
    .org 0x944EC
line_rearm:
    ldr r0, rearm_wave_ptr    @ 0x080944EC
    ldr r0, [r0]              @ V
    movs r1, #240
    lsls r1, r1, #4           @ 3840
    ldrb r1, [r0, r1]         @ front index k
    lsls r2, r1, #4
    subs r2, r2, r1
    lsls r2, r2, #7           @ 1,920 x k
    adds r0, r0, r2           @ src
    ldr r4, rearm_dma         @ D
    ldrh r1, [r4, #10]
    ldr r2, rearm_mask1
    ands r1, r2
    strh r1, [r4, #10]
    ldrh r1, [r4, #10]
    ldr r2, rearm_mask2
    ands r1, r2
    strh r1, [r4, #10]
    ldrh r1, [r4, #10]        @ read once more, the value dropped
    ldr r1, rearm_dest
    ldmia r0!, {r2}
    str r2, [r1]
    ldmia r0!, {r2}
    str r2, [r1]
    ldmia r0!, {r2}
    str r2, [r1]
    ldr r2, rearm_control
    stmia r4!, {r0, r1, r2}
    nop
    nop
    bx lr                     @ 0x08094528
    .align 2
rearm_wave_ptr: .word WAVE_PTR  @ 0x0809452C
rearm_dma: .word DMA_BLOCK
rearm_mask1: .word 0xFFFFCFFF
rearm_mask2: .word 0xFFFF7FFF
rearm_dest: .word DMA_DEST
rearm_control: .word 0x84400003  @ 0x08094540

@ The factor step: r0 = a scene object or 0. Word +24 steps up by 0x1000
@ until it passes L (signed); +24 and +28 get the result. Then engine thunk
@ #43 with the object.
    .org 0x98184
factor_step:
    push {lr}                 @ 0x08098184
    cmp r0, #0
    beq factor_step_return
    ldr r2, [r0, #24]         @ v
    ldr r3, factor_step_limit @ L
    mov r12, r3
    cmp r2, r3
    bgt factor_step_engine    @ already past L: words unchanged
    movs r1, #1
    lsls r1, r1, #12          @ 0x1000
factor_step_loop:             @ 0x08098198
    adds r3, r2, r1
    adds r2, r3, #0
    cmp r3, r12
    ble factor_step_loop      @ 0x0809819E: the idle back edge
    str r3, [r0, #24]
    str r3, [r0, #28]
factor_step_engine:           @ 0x080981A4
    bl engine_43_stand_in
factor_step_return:           @ 0x080981A8
    pop {r0}
    bx r0
factor_step_limit:            @ 0x080981AC
    .word 0x00010000

@ The sway handler: r0 = the map object. x = centre + 4.0 x sine(phase << 9);
@ the phase (+100) advances by one, wrapping at 128.
    .org 0x992F0
sway:
    push {r5, r6, lr}         @ 0x080992F0
    adds r5, r0, #0
    movs r6, #100
    adds r6, r5, r6
    movs r0, #0
    ldrsh r0, [r6, r0]        @ the phase p
    lsls r0, r0, #9
    bl sine_stand_in          @ 0x080992FE
sway_product:                 @ 0x08099302
    adds r1, r0, #0
    movs r0, #128
    lsls r0, r0, #11          @ 4.0
    ldr r3, sway_product_word
    movs r0, r0
    mov r12, pc               @ 0x0809930C
    bx r3
sway_store:                   @ 0x08099310
    ldr r1, [r5, #56]
    adds r1, r1, r0
    str r1, [r5, #8]
    ldrh r3, [r6]
    adds r3, r3, #1
    strh r3, [r6]
    lsls r1, r3, #16
    asrs r1, r1, #16
    movs r2, #128
    adds r2, r1, r2
    adds r3, r2, #0
    cmp r3, #0
    bge sway_wrap             @ 0x08099328
    movs r3, #255
    adds r3, r1, r3
sway_wrap:                    @ 0x0809932E
    asrs r3, r3, #7
    lsls r3, r3, #7
    subs r3, r2, r3
    strh r3, [r6]
    pop {r5, r6}
    pop {r0}
    bx r0                     @ 0x0809933A
sway_product_word:            @ 0x0809933C
    .word product

@ The product routine the sway handler's ROM word names: bits 16-47 of the
@ signed product of r0 and r1 in r0, its low word in r2, back through r12 + 1.
    .org 0x300000
    .arm
product:
    smull r2, r3, r0, r1
    mov r0, r2, lsr #16
    orr r0, r0, r3, lsl #16
    add r12, r12, #1
    bx r12

    .org 0x7FFFFC
    .word 0
