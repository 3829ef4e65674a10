@ A synthetic 8 MiB cartridge image with the project's own assembly of the
@ window_ui routines whose steps are given instruction by instruction, each
@ at its own address: the node-queue tail repair (its list walk an idle
@ loop) and append, the print-slot and window idle tests, the update flag
@ setter, the message wrapper with its stand-in callee, the halfword pair
@ store, the two table counts, the answer-1 handler and the empty
@ routines. Literal words point at RAM the test fills.
@ module_window_ui_manifest/ beside this file names the rows and facts.
    .syntax unified
    .section .text
    .global _start

    .include "module_image_head.inc"

@ Node-queue tail repair: r0 = queue {head, tail}. Walks the links to the
@ last node and points the tail at its link word (or at the head word).
    .org 0x1656C
    .thumb
tail_repair:
    push {lr}                 @ 0x0801656C
    adds r3, r0, #0           @ last = the descriptor
    ldr r2, [r0]              @ node = head
    cmp r2, #0
    beq tail_repair_store
tail_repair_walk:             @ 0x08016576
    adds r3, r2, #0
    ldr r2, [r2]
    cmp r2, #0
    bne tail_repair_walk      @ 0x0801657C: the idle back edge
tail_repair_store:            @ 0x0801657E
    str r3, [r0, #4]
    pop {r0}
    bx r0

@ Append: r0 = queue or 0, r1 = node; the node goes into the word the tail
@ names, and the tail names the node.
queue_append:                 @ 0x08016584
    push {lr}
    cmp r0, #0
    beq queue_append_done
    ldr r3, [r0, #4]
    str r1, [r3]
    str r1, [r0, #4]
queue_append_done:            @ 0x08016590
    pop {r0}
    bx r0

@ Print-slot idle test: 1 when no slot's window is still printing.
    .org 0x17364
print_idle:
    push {lr}                 @ 0x08017364
    ldr r0, print_idle_work
    ldr r0, [r0]              @ W
    movs r1, #196
    lsls r1, r1, #3           @ 0x620: the three print slots
    adds r1, r0, r1
    movs r2, #0
print_idle_slot:              @ 0x08017372
    ldr r0, [r1]
    cmp r0, #0
    beq print_idle_next
    ldrh r0, [r0, #0x14]      @ print-done halfword
    cmp r0, #0
    bne print_idle_next
    b print_idle_return       @ r0 = 0
print_idle_next:              @ 0x08017380
    adds r1, #40
    adds r2, #1
    cmp r2, #2
    ble print_idle_slot
    movs r0, #1
print_idle_return:            @ 0x0801738A
    pop {r1}
    bx r1
    lsls r0, r0, #0
print_idle_work:              @ 0x08017390
    .word 0x02000000

@ Window idle test: r0 = window record; 1 when +0x16 and +0x1A are 0.
window_idle:
    push {lr}                 @ 0x08017394
    ldrh r1, [r0, #0x16]
    cmp r1, #0
    bne window_idle_busy
    movs r1, #0x1A
    ldrsh r1, [r0, r1]
    movs r0, #1
    cmp r1, #0
    beq window_idle_return
window_idle_busy:             @ 0x080173A6
    movs r0, #0
window_idle_return:           @ 0x080173A8
    pop {r1}
    bx r1

@ Update flag setter: r0 bit 0 and bit 1 raise one byte flag each.
    .org 0x17620
update_flags:
    push {lr}                 @ 0x08017620
    ldr r1, update_flags_work
    ldr r1, [r1]              @ W
    cmp r1, #0
    beq update_flags_return
    movs r2, #1
    ands r2, r0
    cmp r2, #0
    beq update_flags_bit1
    ldr r4, update_flags_off0
    adds r3, r1, r4
    movs r2, #1
    strb r2, [r3]
update_flags_bit1:            @ 0x0801763A
    movs r2, #2
    ands r2, r0
    cmp r2, #0
    beq update_flags_return
    ldr r3, update_flags_off1
    movs r2, #1
    strb r2, [r1, r3]
update_flags_return:          @ 0x08017648
    pop {r0}
    bx r0
update_flags_work:            @ 0x0801764C
    .word 0x02000000
update_flags_off0:
    .word 0x00000101
update_flags_off1:
    .word 0x00000102

@ A stand-in for the message expansion the wrapper calls: r0 = r0 * 16 + r1.
    .org 0x18038
    .thumb
expansion_stand_in:
    lsls r0, r0, #4
    adds r0, r0, r1
    bx lr

@ Message wrapper: expand with r1 = 1, return through r1.
    .org 0x19BA0
message_wrapper:
    push {lr}                 @ 0x08019BA0
    movs r1, #1
    bl expansion_stand_in
    pop {r1}                  @ 0x08019BA8
    bx r1

@ Halfword pair store: the low half of a ROM value into two halfwords of the
@ work structure, at the ROM's offset and 2 bytes after it.
    .org 0x19D0C
pair_store:
    ldr r3, pair_store_ptr    @ 0x08019D0C
    ldr r3, [r3]
    ldr r0, pair_store_off
    ldr r2, pair_store_value
    adds r1, r3, r0
    strh r2, [r1]
    adds r0, #2
    adds r1, r3, r0
    strh r2, [r1]
    bx lr
pair_store_value:             @ 0x08019D20
    .word 0x1234ABCD
pair_store_ptr:
    .word 0x02000000
pair_store_off:
    .word 0x00000040

@ Word counts of two tables: (end - start) >> 2, arithmetic.
    .org 0x19EBC
table_count_a:
    ldr r0, table_count_a_end @ 0x08019EBC
    ldr r3, table_count_a_start
    subs r0, r0, r3
    asrs r0, r0, #2
    bx lr
    lsls r0, r0, #0
table_count_a_end:            @ 0x08019EC8
    .word 0x08123460
table_count_a_start:
    .word 0x08123400
table_count_b:
    ldr r0, table_count_b_end @ 0x08019ED0
    ldr r3, table_count_b_start
    subs r0, r0, r3
    asrs r0, r0, #2
    bx lr
    lsls r0, r0, #0
table_count_b_end:            @ 0x08019EDC: below its start
    .word 0x08123400
table_count_b_start:
    .word 0x08123460

@ Empty routines: one bx lr each.
    .org 0x1A5A0
    bx lr
    .org 0x1A90C
    bx lr
    .org 0x1C0C4
    bx lr
    .org 0x1C0C8
    bx lr
    .org 0x1C0CC
    bx lr
    .org 0x1C0D0
    bx lr
    .org 0x1C0D4
    bx lr
    .org 0x1C0D8
    bx lr

@ Answer-1 of the handler tables: r0 = 1, no stack.
    .org 0x1C468
    movs r0, #1
    bx lr

    .org 0x7FFFFC
    .word 0
