@ A synthetic 8 MiB cartridge image with the project's own assembly of the
@ status_ui routines whose steps are given instruction by instruction, each
@ at its own address: the record and the triple colour scaler (each channel
@ multiplied through the 16.16 product routine a literal word names, entered
@ with mov r12, pc; bx r4 and returning through r12), the zero-wrap kind
@ step, the three-state kind advance, the counter decrement, the counter
@ step, the empty routine and the ten-tile remap with its idle pixel loop.
@
@ The product routine is a stand-in of the project's own in ARM code (a row
@ of module_status_ui_manifest/, which names the rows and facts). Literal
@ words hold test values: field offsets inside the scratch RAM and the
@ counter record there.
    .syntax unified
    .section .text
    .global _start

    .equ kCounterRecord, 0x02000400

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

@ The 16.16 product: r0 = (r0 x r1) >> 16 from the 64-bit signed product;
@ r3-r7 kept, r1 and r2 changed; back in Thumb state at r12 + 1.
    .org 0x1100
    .arm
product:
    push {r3}
    smull r2, r3, r0, r1
    mov r0, r2, lsr #16
    orr r0, r0, r3, lsl #16
    pop {r3}
    add r12, r12, #1
    bx r12

@ Record colour scaler: r0 = record, r1-r3 = red, green and blue scales.
    .org 0x1CBD4
    .thumb
record_scaler:
    push {r5, r6, r7, lr}
    adds r5, r0, #0
    adds r6, r2, #0
    ldr r2, record_red_offset
    adds r2, r5, r2
    ldrh r0, [r2]
    ldr r4, record_product
    lsls r0, r0, #16
    mov r12, pc                   @ 0x0801CBE4
    bx r4
@ 0x0801CBE8
    movs r1, #0xAF
    lsls r1, r1, #3
    adds r2, r1, r5
    asrs r7, r0, #16
    ldrh r0, [r2]
    adds r1, r6, #0
    lsls r0, r0, #16
    movs r0, r0                   @ 0x0801CBF6
    mov r12, pc
    bx r4
@ 0x0801CBFC
    ldr r2, record_blue_offset
    adds r5, r5, r2
    asrs r6, r0, #16
    ldrh r0, [r5]
    adds r1, r3, #0
    lsls r0, r0, #16
    mov r12, pc                   @ 0x0801CC08
    bx r4
@ 0x0801CC0C: the clamps, each at its own entry
    asrs r0, r0, #16
    cmp r7, #0
    bge 1f
    movs r7, #0
1:  cmp r6, #0                    @ 0x0801CC14
    bge 1f
    movs r6, #0
1:  cmp r0, #0                    @ 0x0801CC1A
    bge 1f
    movs r0, #0
1:  cmp r7, #31                   @ 0x0801CC20
    ble 1f
    movs r7, #31
1:  cmp r6, #31                   @ 0x0801CC26
    ble 1f
    movs r6, #31
1:  cmp r0, #31                   @ 0x0801CC2C
    ble 1f
    movs r0, #31
1:  lsls r3, r6, #5               @ 0x0801CC32: pack
    lsls r0, r0, #10
    adds r0, r0, r3
    adds r0, r0, r7
    lsls r0, r0, #16
    lsrs r0, r0, #16
    pop {r5, r6, r7}
    pop {r1}
    bx r1
record_red_offset:                @ 0x0801CC44
    .word 0x574
record_product:
    .word product
record_blue_offset:
    .word 0x57A

@ Triple colour scaler: r0 = the three signed halfwords, r1-r3 = scales.
triple_scaler:                    @ 0x0801CC50
    push {r5, r6, r7, lr}
    adds r5, r0, #0
    adds r6, r2, #0
    movs r2, #0
    ldrsh r0, [r5, r2]
    ldr r4, triple_product
    lsls r0, r0, #16
    movs r0, r0                   @ 0x0801CC5E
    mov r12, pc
    bx r4
@ 0x0801CC64
    asrs r7, r0, #16
    movs r2, #2
    ldrsh r0, [r5, r2]
    adds r1, r6, #0
    lsls r0, r0, #16
    movs r0, r0
    mov r12, pc                   @ 0x0801CC70
    bx r4
@ 0x0801CC74
    asrs r6, r0, #16
    movs r2, #4
    ldrsh r0, [r5, r2]
    adds r1, r3, #0
    lsls r0, r0, #16
    movs r0, r0
    mov r12, pc                   @ 0x0801CC80
    bx r4
@ 0x0801CC84: the clamps in this routine's own order
    asrs r0, r0, #16
    cmp r7, #0
    bge 1f
    movs r7, #0
1:  cmp r7, #31                   @ 0x0801CC8C
    ble 1f
    movs r7, #31
1:  cmp r6, #0                    @ 0x0801CC92
    bge 1f
    movs r6, #0
1:  cmp r6, #31                   @ 0x0801CC98
    ble 1f
    movs r6, #31
1:  cmp r0, #0                    @ 0x0801CC9E
    bge 1f
    movs r0, #0
1:  cmp r0, #31                   @ 0x0801CCA4
    ble 1f
    movs r0, #31
1:  lsls r3, r6, #5               @ 0x0801CCAA
    lsls r0, r0, #10
    adds r0, r0, r3
    adds r0, r0, r7
    lsls r0, r0, #16
    lsrs r0, r0, #16
    pop {r5, r6, r7}
    pop {r1}
    bx r1
triple_product:                   @ 0x0801CCBC
    .word product

@ Zero-wrap kind step: the kind halfword at r0 + its offset word.
    .org 0x1CE48
zero_wrap_step:
    push {lr}
    ldr r3, zero_wrap_offset
    adds r0, r0, r3
    ldrh r2, [r0]
    adds r3, r2, #0
    cmp r3, #0
    bne 1f
    movs r3, #2
    b 2f
1:  ldr r3, zero_wrap_step_size   @ 0x0801CE5A
    adds r3, r2, r3
2:  strh r3, [r0]                 @ 0x0801CE5E
    pop {r0}
    bx r0
zero_wrap_offset:                 @ 0x0801CE64
    .word 0x10
zero_wrap_step_size:
    .word 0x00012345

@ Three-state kind advance.
three_state_advance:              @ 0x0801CE6C
    push {lr}
    ldr r3, three_state_offset
    adds r0, r0, r3
    ldrh r3, [r0]
    movs r2, #128
    adds r3, #1
    strh r3, [r0]
    lsls r2, r2, #10
    lsls r3, r3, #16
    cmp r3, r2
    bls 1f
    movs r3, #0
    strh r3, [r0]
1:  pop {r0}                      @ 0x0801CE86
    bx r0
    .align 2
three_state_offset:               @ 0x0801CE8C
    .word 0x20

@ Counter decrement: the kind picks one of three byte counters.
counter_decrement:                @ 0x0801CE90
    push {lr}
    ldr r3, decrement_kind_offset
    adds r0, r0, r3
    ldrh r3, [r0]
    cmp r3, #1
    beq 3f
    cmp r3, #1
    bgt 1f
    cmp r3, #0
    beq 2f
    b 6f
1:  cmp r3, #2                    @ 0x0801CEA6
    beq 4f
    b 6f
2:  ldr r3, decrement_record      @ 0x0801CEAC: kind 0
    movs r2, #131
    lsls r2, r2, #2
    b 5f
3:  ldr r3, decrement_record      @ 0x0801CEB4: kind 1
    ldr r2, decrement_counter_1
    b 5f
4:  ldr r3, decrement_record      @ 0x0801CEBA: kind 2
    ldr r2, decrement_counter_2
5:  adds r1, r3, r2               @ 0x0801CEBE
    ldrb r2, [r1]
    adds r3, r2, #0
    cmp r3, #0
    beq 6f
    adds r3, #255
    strb r3, [r1]
6:  pop {r0}                      @ 0x0801CECC
    bx r0
decrement_kind_offset:            @ 0x0801CED0
    .word 0x30
decrement_record:
    .word kCounterRecord
decrement_counter_1:
    .word 0x21
decrement_counter_2:
    .word 0x22

@ Counter step: raises the picked counter up to its kind's limit.
counter_step:                     @ 0x0801CEE0
    push {lr}
    ldr r3, step_kind_offset
    adds r0, r0, r3
    ldrh r3, [r0]
    cmp r3, #1
    beq 3f
    cmp r3, #1
    bgt 1f
    cmp r3, #0
    beq 2f
    b 6f
1:  cmp r3, #2                    @ 0x0801CEF6
    beq 4f
    b 6f
2:  ldr r3, step_record           @ 0x0801CEFC: kind 0, limit 1
    movs r2, #131
    lsls r2, r2, #2
    adds r1, r3, r2
    ldrb r2, [r1]
    adds r3, r2, #0
    cmp r3, #1
    bhi 6f
    b 5f
3:  ldr r3, step_record           @ 0x0801CF0E: kind 1, limit 23
    ldr r2, step_counter_1
    adds r1, r3, r2
    ldrb r2, [r1]
    adds r3, r2, #0
    cmp r3, #23
    bhi 6f
    b 5f
4:  ldr r3, step_record           @ 0x0801CF1E: kind 2, limit 14
    ldr r2, step_counter_2
    adds r1, r3, r2
    ldrb r2, [r1]
    adds r3, r2, #0
    cmp r3, #14
    bhi 6f
5:  adds r3, #1                   @ 0x0801CF2C
    strb r3, [r1]
6:  pop {r0}                      @ 0x0801CF30
    bx r0
step_kind_offset:                 @ 0x0801CF34
    .word 0x40
step_record:
    .word kCounterRecord
step_counter_1:
    .word 0x21
step_counter_2:
    .word 0x22

@ The empty routine.
empty_routine:                    @ 0x0801CF44
    bx lr

@ Ten-tile remap: r0 = destination of twenty tiles. Pass k (0, 1) maps each
@ pixel of the ten source tiles through table entries 16k to 16k + 15. The
@ pixel loop closes inside its fragment; the game marks its back edge idle.
@ r9 = k, r6 = 16k, r11 = tile, r7 = the source tile, r8 = the output
@ pointer, r5 = halfword, r1 = the source halfword, r0 = the result, r4 =
@ pixel. The nops keep the stated fragment pcs.
    .org 0x21A18
ten_tile_remap:
    push {r5, r6, r7, lr}
    mov r7, r11
    mov r6, r10
    mov r5, r9
    push {r5, r6, r7}
    mov r7, r8
    push {r7}
    mov r8, r0
    movs r3, #0
    mov r9, r3
    nop
    nop
remap_pass:                       @ 0x08021A30
    mov r3, r9
    lsls r6, r3, #4
    movs r3, #0
    mov r11, r3
    nop
remap_tile:                       @ 0x08021A3A
    mov r3, r11
    lsls r3, r3, #5
    ldr r7, remap_source
    adds r7, r7, r3
    movs r5, #0
    nop
    nop
    nop
remap_halfword:                   @ 0x08021A4A
    lsls r3, r5, #1
    ldrh r1, [r7, r3]
    movs r0, #0
    movs r4, #0
remap_pixel:                      @ 0x08021A52
    movs r3, #15
    ands r3, r1
    adds r3, r6, r3
    lsls r3, r3, #1
    ldr r2, remap_tables
    ldrh r3, [r2, r3]
    adds r2, r4, #0
    lsls r2, r2, #2
    lsls r3, r2
    orrs r0, r3
    lsrs r1, r1, #4
    adds r4, #1
    cmp r4, #3
    ble remap_pixel               @ 0x08021A6C
    lsls r3, r5, #1
    mov r2, r8
    strh r0, [r2, r3]
    adds r5, #1
    cmp r5, #15
    ble remap_halfword
    movs r3, #32
    add r8, r3
    mov r3, r11
    adds r3, #1
    mov r11, r3
    cmp r3, #9
    ble remap_tile
    mov r3, r9
    adds r3, #1
    mov r9, r3
    cmp r3, #1
    ble remap_pass
    pop {r3, r5, r6, r7}
    mov r8, r3
    mov r9, r5
    mov r10, r6
    mov r11, r7
    pop {r5, r6, r7}
    pop {r0}
    bx r0
    .org 0x21AA8
remap_source:                     @ ten tiles of the case
    .word 0x02000800
remap_tables:                     @ two 16-entry halfword tables
    .word 0x02000A00

@ The image is 8 MiB.
    .org 0x7FFFFC
    .word 0
