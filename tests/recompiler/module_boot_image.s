@ A synthetic 8 MiB cartridge image with the project's own assembly of the
@ boot module's routines that are described instruction by instruction, each
@ at its own address: the long-branch veneers, sine and cosine with a
@ quarter-wave table of its own, the empty and constant routines, the
@ repeat-delay reset, the indexed DMA block copy, the conditional flag
@ store, the call-via-register veneers, and the IWRAM arithmetic (stored at
@ a ROM source of its own and copied into IWRAM by the test). The literal
@ words point at RAM the test reads back. module_boot_manifest/ beside this
@ file names the rows, the facts and the copy.
    .syntax unified
    .section .text
    .global _start

    .include "module_image_head.inc"

@ A caller of the 16.16 product in the form the 3D routines use: the
@ product's address from a literal, r12 = the return point, bx; the return
@ point is a fragment of its own.
    .org 0x900
    .thumb
probe_product:
    ldr r6, probe_product_word    @ 0x08000900
    lsls r0, r0, #0               @ keeps the pair on a word boundary
    mov r12, pc                   @ 0x08000904
    bx r6
probe_product_back:               @ 0x08000908
    bx lr
    nop
probe_product_word:
    .word 0x03000118

@ A Thumb routine without a row, reached through a veneer: r0 = r0 + 1.
    .org 0xA00
    .thumb
rowless:
    adds r0, #1
    bx lr

@ Long-branch veneers: r3 = the word behind the veneer, bx r3.
    .org 0x22EC
    .thumb
veneer_0:
    ldr r3, veneer_0_word
    bx r3
veneer_0_word:
    .word 0x08002323
veneer_1:
    ldr r3, veneer_1_word
    bx r3
veneer_1_word:
    .word 0x03000380
veneer_2:
    ldr r3, veneer_2_word
    bx r3
veneer_2_word:
    .word 0x030003E0
veneer_3:
    ldr r3, veneer_3_word
    bx r3
veneer_3_word:
    .word 0x08000A01

@ Quarter-turn case of sine: r0 = b.
quarter_turn:                     @ 0x0800230C
    lsrs r2, r0, #14
    movs r0, #1
    ands r0, r2
    lsls r0, r0, #16
    lsrs r2, r2, #2               @ carry = bit 15 of b
    bcc quarter_done              @ 0x08002316
    negs r0, r0
quarter_done:                     @ 0x0800231A
    bx lr
cosine:                           @ 0x0800231C
    movs r1, #0x40
    lsls r1, r1, #8
    adds r0, r0, r1
sine:                             @ 0x08002322
    adds r0, #0x20
    lsls r1, r0, #18
    lsrs r1, r1, #24
    beq quarter_turn              @ 0x08002328
    lsrs r2, r0, #15              @ carry = bit 14 of b
    bcc sine_read                 @ 0x0800232C
    movs r3, #0x80
    lsls r3, r3, #1
    subs r1, r3, r1
sine_read:                        @ 0x08002334
    lsls r1, r1, #1
    add r3, pc, #12               @ 0x08002336: the table at 0x08002344
    ldrh r0, [r3, r1]
    lsrs r2, r2, #1               @ carry = bit 15 of b
    bcc sine_done                 @ 0x0800233C
    negs r0, r0
    bx lr                         @ 0x08002340
sine_done:                        @ 0x08002342
    bx lr
sine_table:                       @ 0x08002344: entry i = 257 i
    .set i, 0
    .rept 256
    .hword i * 257
    .set i, i + 1
    .endr

@ Work-slot release and block release; the slot table's address is the
@ literal both share.
    .org 0x2DD8
    .thumb
slot_release:                     @ 0x08002DD8
    ldr r4, slot_table_word
    lsls r0, r0, #2
    ldr r1, [r4, r0]
    lsrs r3, r1, #22
    beq slot_release_done         @ 0x08002DE0
    movs r2, #0
    str r2, [r4, r0]
    movs r0, #4
    ands r3, r0
    str r1, [r4, r3]
slot_release_done:                @ 0x08002DEC
    bx lr
    nop
block_release:                    @ 0x08002DF0
    ldr r4, slot_table_word
    movs r1, #4
    lsrs r2, r0, #22
    ands r2, r1
    str r0, [r4, r2]
    bx lr                         @ 0x08002DFA
slot_table_word:
    .word 0x02000200

@ Empty routines and the constant routine.
    .org 0x2EF8
    .thumb
    bx lr
    nop
    bx lr
    nop
    bx lr
    nop
    bx lr
    nop
    bx lr
    nop
    movs r0, #0                   @ 0x08002F0C
    bx lr
    .org 0x2F3C
    bx lr
    nop

@ Word-table lookup: r0 = the table's word r0.
    .org 0x2F40
    .thumb
    ldr r3, word_table_word
    lsls r0, r0, #2
    ldr r0, [r3, r0]
    bx lr                         @ 0x08002F46
word_table_word:
    .word 0x08011000

@ Thumb BL-pair relocation: every neighbouring pair of halfwords that looks
@ like a BL gets its offset re-encoded for its place in the block.
    .org 0x2F4C
    .thumb
bl_reloc:                         @ 0x08002F4C
    push {r5, r6, r7, lr}
    lsrs r7, r1, #1
    movs r6, #1
    adds r0, #2
    cmp r6, r7
    bge bl_reloc_exit             @ 0x08002F56
    movs r3, #0xF8
    lsls r3, r3, #8
    mov r12, r3
    movs r3, #0xF0
    lsls r3, r3, #8
    mov lr, r3
    ldr r5, bl_reloc_mask
    subs r0, #4
bl_reloc_loop:                    @ 0x08002F68
    ldrh r2, [r0, #4]
    mov r3, r12
    adds r1, r2, #0
    ands r1, r3
    adds r0, #2
    cmp r1, r3
    bne bl_reloc_step             @ 0x08002F74
    ldrh r3, [r0]
    mov r4, r12
    ands r4, r3
    cmp r4, lr
    bne bl_reloc_step             @ 0x08002F7E
    ands r3, r5
    ands r2, r5
    lsls r3, r3, #12
    lsls r2, r2, #1
    orrs r3, r2
    subs r3, r3, r6
    subs r3, r3, r6
    lsrs r2, r3, #12
    ands r2, r5
    orrs r2, r4
    strh r2, [r0]
    lsrs r2, r3, #1
    ands r2, r5
    orrs r2, r1
    strh r2, [r0, #2]
bl_reloc_step:                    @ 0x08002F9E
    adds r6, #1
    cmp r6, r7
    blt bl_reloc_loop             @ 0x08002FA2
bl_reloc_exit:                    @ 0x08002FA4
    pop {r5, r6, r7}
    pop {r0}
    bx r0                         @ 0x08002FA8
    nop
bl_reloc_mask:
    .word 0x000007FF

@ The last empty routine.
    .thumb
    .org 0x3008
    bx lr
    nop

@ Interrupt system set-up, with its registers and vector word in EWRAM: two
@ register-block stores under the guard, the vector word, three halfword
@ stores, the guard set to 1.
    .org 0x300C
    .thumb
irq_setup:                        @ 0x0800300C
    push {r5, r6, lr}
    ldr r6, irq_guard
    movs r5, #0
    strh r5, [r6]
    ldr r4, irq_dest1
    ldr r3, irq_block
    ldr r0, irq_src1
    adds r1, r4, #0
    ldr r2, irq_ctrl1
    stmia r3!, {r0, r1, r2}
    subs r3, #12
    ldr r3, irq_vector
    ldr r0, irq_src2
    str r4, [r3]
    ldr r1, irq_dest2
    ldr r3, irq_block
    ldr r2, irq_ctrl2
    stmia r3!, {r0, r1, r2}
    subs r3, #12
    subs r3, #208
    strh r5, [r3]
    ldr r2, irq_value1
    ldr r3, irq_half1
    strh r2, [r3]
    ldr r2, irq_value2
    adds r3, #206
    strh r2, [r3]
    movs r3, #1
    strh r3, [r6]
    pop {r5, r6}
    pop {r0}
    bx r0                         @ 0x0800304A
irq_guard:
    .word 0x02000500
irq_dest1:
    .word 0x03000000
irq_block:
    .word 0x02000510
irq_src1:
    .word 0x08600000
irq_ctrl1:
    .word 0x84000196
irq_vector:
    .word 0x02000520
irq_src2:
    .word 0x08601388
irq_dest2:
    .word 0x03001388
irq_ctrl2:
    .word 0x8400001E
irq_value1:
    .word 0x00001234
irq_half1:
    .word 0x02000540
irq_value2:
    .word 0x0000ABCD

@ Repeat-delay reset: the word at the literal's address = 19.
    .org 0x352C
    .thumb
    ldr r2, repeat_word
    movs r3, #19
    str r3, [r2]
    bx lr                         @ 0x08003532
repeat_word:
    .word 0x0200000C

@ Indexed DMA block copy: record r0 (0-4, else 0) of 0x98-byte records to
@ the register block; r0 = 0.
    .org 0x37D4
    .thumb
    push {lr}
    cmp r0, #4
    bls dma_in_range              @ 0x080037D8
    movs r0, #0
dma_in_range:                     @ 0x080037DC
    movs r3, #0x98
    adds r2, r0, #0
    muls r2, r3
    ldr r0, dma_table
    adds r0, r0, r2
    ldr r1, dma_dest
    ldr r2, dma_control
    ldr r3, dma_block
    stmia r3!, {r0, r1, r2}
    subs r3, #12
    movs r0, #0
    pop {r1}
    bx r1                         @ 0x080037F4
    nop
dma_table:
    .word 0x08010000
dma_block:
    .word 0x02000010
dma_dest:
    .word 0x02000100
dma_control:
    .word 0x84000010

@ Two empty routines and the conditional flag store.
    .org 0x3808
    .thumb
    bx lr
    nop
    bx lr
    nop
flag_store:                       @ 0x08003810
    push {lr}
    ldr r3, flag_test
    ldrh r3, [r3]
    cmp r3, #0
    bne flag_exit                 @ 0x08003818
    ldr r2, flag_value
    ldr r3, flag_target
    strh r2, [r3]
    ldr r3, flag_byte
    movs r2, #1
    strb r2, [r3]
flag_exit:                        @ 0x08003826
    pop {r0}
    bx r0                         @ 0x08003828
    nop
flag_test:
    .word 0x02000000
flag_value:
    .word 0x1234ABCD
flag_target:
    .word 0x02000004
flag_byte:
    .word 0x02000008

@ The nine deferred-copy queue appenders, 64 bytes each: under the guard
@ halfword, a record {r1, r0, kind} at Q + 4 + 12 x count while the count
@ is at most 31.
    .thumb
    .org 0x383C
append_0800383C:
    push {r5, r6, lr}
    ldr r4, append_0800383C_queue
    adds r6, r0, #0
    adds r0, r1, #0
    ldr r1, append_0800383C_guard
    ldrh r3, [r1]
    adds r5, r3, #0
    strh r1, [r1]
    ldrh r2, [r4]
    cmp r2, #31
    bgt append_0800383C_exit
    lsls r3, r2, #1
    adds r3, r3, r2
    lsls r3, r3, #2
    adds r3, r3, r4
    adds r3, #4
    stmia r3!, {r0}
    adds r2, #1
    strh r2, [r4]
    stmia r3!, {r6}
    movs r2, #0x80
    lsls r2, r2, #9
    str r2, [r3]
append_0800383C_exit:
    strh r5, [r1]
    pop {r5, r6}
    pop {r0}
    bx r0
    nop
append_0800383C_queue:
    .word 0x02000400
append_0800383C_guard:
    .word 0x02000300
    .org 0x387C
append_0800387C:
    push {r5, r6, lr}
    ldr r4, append_0800387C_queue
    adds r6, r0, #0
    adds r0, r1, #0
    ldr r1, append_0800387C_guard
    ldrh r3, [r1]
    adds r5, r3, #0
    strh r1, [r1]
    ldrh r2, [r4]
    cmp r2, #31
    bgt append_0800387C_exit
    lsls r3, r2, #1
    adds r3, r3, r2
    lsls r3, r3, #2
    adds r3, r3, r4
    adds r3, #4
    stmia r3!, {r0}
    adds r2, #1
    strh r2, [r4]
    stmia r3!, {r6}
    movs r2, #0x80
    lsls r2, r2, #10
    str r2, [r3]
append_0800387C_exit:
    strh r5, [r1]
    pop {r5, r6}
    pop {r0}
    bx r0
    nop
append_0800387C_queue:
    .word 0x02000400
append_0800387C_guard:
    .word 0x02000300
    .org 0x38BC
append_080038BC:
    push {r5, r6, lr}
    ldr r4, append_080038BC_queue
    adds r6, r0, #0
    adds r0, r1, #0
    ldr r1, append_080038BC_guard
    ldrh r3, [r1]
    adds r5, r3, #0
    strh r1, [r1]
    ldrh r2, [r4]
    cmp r2, #31
    bgt append_080038BC_exit
    lsls r3, r2, #1
    adds r3, r3, r2
    lsls r3, r3, #2
    adds r3, r3, r4
    adds r3, #4
    stmia r3!, {r0}
    adds r2, #1
    strh r2, [r4]
    stmia r3!, {r6}
    movs r2, #0xC0
    lsls r2, r2, #10
    str r2, [r3]
append_080038BC_exit:
    strh r5, [r1]
    pop {r5, r6}
    pop {r0}
    bx r0
    nop
append_080038BC_queue:
    .word 0x02000400
append_080038BC_guard:
    .word 0x02000300
    .org 0x38FC
append_080038FC:
    push {r5, r6, lr}
    ldr r4, append_080038FC_queue
    adds r6, r0, #0
    adds r0, r1, #0
    ldr r1, append_080038FC_guard
    ldrh r3, [r1]
    adds r5, r3, #0
    strh r1, [r1]
    ldrh r2, [r4]
    cmp r2, #31
    bgt append_080038FC_exit
    lsls r3, r2, #1
    adds r3, r3, r2
    lsls r3, r3, #2
    adds r3, r3, r4
    adds r3, #4
    stmia r3!, {r0}
    adds r2, #1
    strh r2, [r4]
    stmia r3!, {r6}
    movs r2, #0xA0
    lsls r2, r2, #11
    str r2, [r3]
append_080038FC_exit:
    strh r5, [r1]
    pop {r5, r6}
    pop {r0}
    bx r0
    nop
append_080038FC_queue:
    .word 0x02000400
append_080038FC_guard:
    .word 0x02000300
    .org 0x393C
append_0800393C:
    push {r5, r6, lr}
    ldr r4, append_0800393C_queue
    adds r6, r0, #0
    adds r0, r1, #0
    ldr r1, append_0800393C_guard
    ldrh r3, [r1]
    adds r5, r3, #0
    strh r1, [r1]
    ldrh r2, [r4]
    cmp r2, #31
    bgt append_0800393C_exit
    lsls r3, r2, #1
    adds r3, r3, r2
    lsls r3, r3, #2
    adds r3, r3, r4
    adds r3, #4
    stmia r3!, {r0}
    adds r2, #1
    strh r2, [r4]
    stmia r3!, {r6}
    movs r2, #0xC0
    lsls r2, r2, #11
    str r2, [r3]
append_0800393C_exit:
    strh r5, [r1]
    pop {r5, r6}
    pop {r0}
    bx r0
    nop
append_0800393C_queue:
    .word 0x02000400
append_0800393C_guard:
    .word 0x02000300
    .org 0x397C
append_0800397C:
    push {r5, r6, lr}
    ldr r4, append_0800397C_queue
    adds r6, r0, #0
    adds r0, r1, #0
    ldr r1, append_0800397C_guard
    ldrh r3, [r1]
    adds r5, r3, #0
    strh r1, [r1]
    ldrh r2, [r4]
    cmp r2, #31
    bgt append_0800397C_exit
    lsls r3, r2, #1
    adds r3, r3, r2
    lsls r3, r3, #2
    adds r3, r3, r4
    adds r3, #4
    stmia r3!, {r0}
    adds r2, #1
    strh r2, [r4]
    stmia r3!, {r6}
    movs r2, #0xE0
    lsls r2, r2, #11
    str r2, [r3]
append_0800397C_exit:
    strh r5, [r1]
    pop {r5, r6}
    pop {r0}
    bx r0
    nop
append_0800397C_queue:
    .word 0x02000400
append_0800397C_guard:
    .word 0x02000300
    .org 0x39BC
append_080039BC:
    push {r5, r6, lr}
    ldr r4, append_080039BC_queue
    adds r6, r0, #0
    adds r0, r1, #0
    ldr r1, append_080039BC_guard
    ldrh r3, [r1]
    adds r5, r3, #0
    strh r1, [r1]
    ldrh r2, [r4]
    cmp r2, #31
    bgt append_080039BC_exit
    lsls r3, r2, #1
    adds r3, r3, r2
    lsls r3, r3, #2
    adds r3, r3, r4
    adds r3, #4
    stmia r3!, {r0}
    adds r2, #1
    strh r2, [r4]
    stmia r3!, {r6}
    movs r2, #0x90
    lsls r2, r2, #12
    str r2, [r3]
append_080039BC_exit:
    strh r5, [r1]
    pop {r5, r6}
    pop {r0}
    bx r0
    nop
append_080039BC_queue:
    .word 0x02000400
append_080039BC_guard:
    .word 0x02000300
    .org 0x39FC
append_080039FC:
    push {r5, r6, lr}
    ldr r4, append_080039FC_queue
    adds r6, r0, #0
    adds r0, r1, #0
    ldr r1, append_080039FC_guard
    ldrh r3, [r1]
    adds r5, r3, #0
    strh r1, [r1]
    ldrh r2, [r4]
    cmp r2, #31
    bgt append_080039FC_exit
    lsls r3, r2, #1
    adds r3, r3, r2
    lsls r3, r3, #2
    adds r3, r3, r4
    adds r3, #4
    stmia r3!, {r0}
    adds r2, #1
    strh r2, [r4]
    stmia r3!, {r6}
    movs r2, #0xA0
    lsls r2, r2, #12
    str r2, [r3]
append_080039FC_exit:
    strh r5, [r1]
    pop {r5, r6}
    pop {r0}
    bx r0
    nop
append_080039FC_queue:
    .word 0x02000400
append_080039FC_guard:
    .word 0x02000300
    .org 0x3A3C
append_08003A3C:
    push {r5, r6, lr}
    ldr r4, append_08003A3C_queue
    adds r6, r0, #0
    adds r0, r1, #0
    ldr r1, append_08003A3C_guard
    ldrh r3, [r1]
    adds r5, r3, #0
    strh r1, [r1]
    ldrh r2, [r4]
    cmp r2, #31
    bgt append_08003A3C_exit
    lsls r3, r2, #1
    adds r3, r3, r2
    lsls r3, r3, #2
    adds r3, r3, r4
    adds r3, #4
    stmia r3!, {r0}
    adds r2, #1
    strh r2, [r4]
    stmia r3!, {r6}
    movs r2, #0xB0
    lsls r2, r2, #12
    str r2, [r3]
append_08003A3C_exit:
    strh r5, [r1]
    pop {r5, r6}
    pop {r0}
    bx r0
    nop
append_08003A3C_queue:
    .word 0x02000400
append_08003A3C_guard:
    .word 0x02000300

@ Integer square root, bit by bit: root r5, bit r4, one r6.
    .org 0x45A4
    .thumb
    push {r5, r6, lr}
    movs r5, #0
    movs r4, #15
    movs r6, #1
isqrt_step:                       @ 0x080045AC
    adds r1, r4, #1
    movs r2, r5
    lsls r2, r1
    lsls r1, r4, #1
    movs r3, r6
    lsls r3, r1
    adds r2, r2, r3
    cmp r2, r0
    bgt isqrt_count               @ 0x080045BC
    movs r3, r6
    lsls r3, r4
    orrs r5, r3
    subs r0, r0, r2
isqrt_count:                      @ 0x080045C6
    subs r4, #1
    bge isqrt_step
    movs r0, r5
    pop {r5, r6}
    pop {r1}
    bx r1
    nop
@ Scaled call: the routine named by the literal, through the bx r3 veneer,
@ its result shifted left by 8.
scaled_call:                      @ 0x080045D4
    push {lr}
    ldr r3, scaled_call_word
    bl 0x080072F0
    lsls r0, r0, #8               @ 0x080045DC
    pop {r1}
    bx r1                         @ 0x080045E0
    nop
scaled_call_word:
    .word 0x080045A5
constant_word_routine:            @ 0x080045E8
    ldr r0, constant_word
    bx lr
constant_word:
    .word 0xC0FFEE11
    .org 0x49A8
    bx lr
    nop

@ Call-via-register veneers: slot n is bx on register n.
    .org 0x72E4
    .thumb
    bx r0
    nop
    bx r1
    nop
    bx r2
    nop
    bx r3
    nop
    bx r4
    nop
    bx r5
    nop
    bx r6
    nop
    bx r7
    nop
    bx r8
    nop
    bx r9
    nop
    bx r10
    nop
    bx r11
    nop
    bx r12
    nop
    bx sp
    nop
    bx lr
    nop

@ The word table that the lookup's literal names, and the word below it.
    .org 0x10FFC
    .word 0xBEEF0000
    .word 0xA0000000
    .word 0xA0000001
    .word 0xA0000002

@ The IWRAM arithmetic, stored here and copied to 0x03000118 by the test.
    .org 0x600118
    .arm
mul_r12:                          @ 0x03000118: 16.16 multiply, returns to r12 + 1
    smull r2, r0, r1, r0
    mov r0, r0, lsl #16
    orr r0, r0, r2, lsr #16
    add r12, r12, #1
    bx r12                        @ 0x03000128
mul_lr:                           @ 0x0300012C
    smull r2, r0, r1, r0
    mov r0, r0, lsl #16
    orr r0, r0, r2, lsr #16
    bx lr
fixed_divide:                     @ 0x0300013C: b / a in 16.16
    push {lr}
    mov r4, r1
    mov r1, r0
    mov r0, #0x40000000
    bl signed_divide
    smull r3, r0, r4, r0          @ 0x03000150
    pop {lr}
    mov r0, r0, lsl #18
    orr r0, r0, r3, lsr #14
    bx lr
    .org 0x6001D8
square_root:                      @ 0x030001D8
    movs r1, r0
    mov r0, #0
    bxmi lr
    mov r2, #0x8000               @ 0x030001E4
square_root_loop:                 @ 0x030001E8
    add r0, r0, r2
    mul r3, r0, r0
    cmp r3, r1
    subhi r0, r0, r2
    add r0, r0, r2, lsr #1
    mul r3, r0, r0
    cmp r3, r1
    subhi r0, r0, r2, lsr #1
    movs r2, r2, lsr #2
    bne square_root_loop
    bx lr
    .org 0x600380
signed_divide:                    @ 0x03000380
    eor r12, r1, r0
    movs r2, r1
    rsbmi r2, r2, #0
    movs r1, r0
    rsbmi r1, r1, #0
    movs r0, r12, lsr #32
    bcc division_core
    mov r12, lr
    bl division_core
    rsb r0, r0, #0                @ 0x030003A4
    bx r12                        @ 0x030003A8
signed_modulo:                    @ 0x030003AC
    push {lr}
    eor r12, r1, r0
    movs r2, r1
    rsbmi r2, r2, #0
    movs r1, r0
    rsbmi r1, r1, #0
    mov r0, #0
    bl division_core
    mov r0, r1                    @ 0x030003CC
    cmp r12, #0
    rsbmi r0, r0, #0
    pop {lr}
    bx lr
unsigned_modulo:                  @ 0x030003E0
    mov r12, lr
    bl unsigned_divide
    mov r0, r1                    @ 0x030003E8
    bx r12                        @ 0x030003EC
unsigned_divide:                  @ 0x030003F0
    mov r2, r1
    mov r1, r0
    mov r0, #0
division_core:                    @ 0x030003FC
core_28:
    rsbs r3, r2, r1, lsr #28
    bcc core_24
    rsbs r3, r2, r1, lsr #31
    orrcs r0, r0, #0x80000000
    subcs r1, r1, r2, lsl #31
    rsbs r3, r2, r1, lsr #30
    orrcs r0, r0, #0x40000000
    subcs r1, r1, r2, lsl #30
    rsbs r3, r2, r1, lsr #29
    orrcs r0, r0, #0x20000000
    subcs r1, r1, r2, lsl #29
    rsbs r3, r2, r1, lsr #28
    orrcs r0, r0, #0x10000000
    subcs r1, r1, r2, lsl #28
core_24:
    rsbs r3, r2, r1, lsr #24
    bcc core_20
    rsbs r3, r2, r1, lsr #27
    orrcs r0, r0, #0x8000000
    subcs r1, r1, r2, lsl #27
    rsbs r3, r2, r1, lsr #26
    orrcs r0, r0, #0x4000000
    subcs r1, r1, r2, lsl #26
    rsbs r3, r2, r1, lsr #25
    orrcs r0, r0, #0x2000000
    subcs r1, r1, r2, lsl #25
    rsbs r3, r2, r1, lsr #24
    orrcs r0, r0, #0x1000000
    subcs r1, r1, r2, lsl #24
core_20:
    rsbs r3, r2, r1, lsr #20
    bcc core_16
    rsbs r3, r2, r1, lsr #23
    orrcs r0, r0, #0x800000
    subcs r1, r1, r2, lsl #23
    rsbs r3, r2, r1, lsr #22
    orrcs r0, r0, #0x400000
    subcs r1, r1, r2, lsl #22
    rsbs r3, r2, r1, lsr #21
    orrcs r0, r0, #0x200000
    subcs r1, r1, r2, lsl #21
    rsbs r3, r2, r1, lsr #20
    orrcs r0, r0, #0x100000
    subcs r1, r1, r2, lsl #20
core_16:
    rsbs r3, r2, r1, lsr #16
    bcc core_12
    rsbs r3, r2, r1, lsr #19
    orrcs r0, r0, #0x80000
    subcs r1, r1, r2, lsl #19
    rsbs r3, r2, r1, lsr #18
    orrcs r0, r0, #0x40000
    subcs r1, r1, r2, lsl #18
    rsbs r3, r2, r1, lsr #17
    orrcs r0, r0, #0x20000
    subcs r1, r1, r2, lsl #17
    rsbs r3, r2, r1, lsr #16
    orrcs r0, r0, #0x10000
    subcs r1, r1, r2, lsl #16
core_12:
    rsbs r3, r2, r1, lsr #12
    bcc core_8
    rsbs r3, r2, r1, lsr #15
    orrcs r0, r0, #0x8000
    subcs r1, r1, r2, lsl #15
    rsbs r3, r2, r1, lsr #14
    orrcs r0, r0, #0x4000
    subcs r1, r1, r2, lsl #14
    rsbs r3, r2, r1, lsr #13
    orrcs r0, r0, #0x2000
    subcs r1, r1, r2, lsl #13
    rsbs r3, r2, r1, lsr #12
    orrcs r0, r0, #0x1000
    subcs r1, r1, r2, lsl #12
core_8:
    rsbs r3, r2, r1, lsr #8
    bcc core_4
    rsbs r3, r2, r1, lsr #11
    orrcs r0, r0, #0x800
    subcs r1, r1, r2, lsl #11
    rsbs r3, r2, r1, lsr #10
    orrcs r0, r0, #0x400
    subcs r1, r1, r2, lsl #10
    rsbs r3, r2, r1, lsr #9
    orrcs r0, r0, #0x200
    subcs r1, r1, r2, lsl #9
    rsbs r3, r2, r1, lsr #8
    orrcs r0, r0, #0x100
    subcs r1, r1, r2, lsl #8
core_4:
    rsbs r3, r2, r1, lsr #4
    bcc core_last
    rsbs r3, r2, r1, lsr #7
    orrcs r0, r0, #0x80
    subcs r1, r1, r2, lsl #7
    rsbs r3, r2, r1, lsr #6
    orrcs r0, r0, #0x40
    subcs r1, r1, r2, lsl #6
    rsbs r3, r2, r1, lsr #5
    orrcs r0, r0, #0x20
    subcs r1, r1, r2, lsl #5
    rsbs r3, r2, r1, lsr #4
    orrcs r0, r0, #0x10
    subcs r1, r1, r2, lsl #4
core_last:                        @ 0x03000584
    cmp r1, r2
    bxcc lr
    rsbs r3, r2, r1, lsr #3
    orrcs r0, r0, #0x8
    subcs r1, r1, r2, lsl #3
    rsbs r3, r2, r1, lsr #2
    orrcs r0, r0, #0x4
    subcs r1, r1, r2, lsl #2
    rsbs r3, r2, r1, lsr #1
    orrcs r0, r0, #0x2
    subcs r1, r1, r2, lsl #1
    rsbs r3, r2, r1, lsr #0
    orrcs r0, r0, #0x1
    subcs r1, r1, r2, lsl #0
    bx lr                         @ 0x030005BC

@ Zero up to the end of the 8 MiB image.
    .org 0x7FFFFC
    .word 0
