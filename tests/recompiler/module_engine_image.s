@ A synthetic 8 MiB cartridge image holding, at their own addresses, the
@ engine routines whose instructions are known one by one: the call-out
@ veneers of the ARM block, the constant leaf and the stream commands, the
@ no-step-point test, the entity placement, the word +108 store, the sphere
@ overlap test, the byte translation and the control-halfword bit setter.
@ module_engine_manifest/ beside this file holds their rows. Every routine
@ is entered as a call from the harness (lr = its return point).
    .syntax unified
    .section .text
    .global _start

    .arm
_start:
    b _start

    .org 0xAC
    .ascii "AQME"

@ The harness's return point: a Thumb loop on itself.
    .org 0x800
    .thumb
return_point:
    b return_point

@ Stand-ins for the three library routines of module boot that the routine
@ run from a RAM copy calls: the release (returns), the allocator (a fixed
@ block, which it also leaves in r4) and the bx r6 veneer.
    .org 0x2DF0
release:
    bx lr
    .org 0x4938
allocate:
    ldr r0, [pc, #4]               @ the word at 0x08004940
    adds r4, r0, #0
    bx lr
    nop
    .word 0x02001000
    .org 0x72FC
call_via_r6:
    bx r6

@ Byte-stream routine (ARM), its translated part: with r2 = 0 the word that
@ holds the byte at r0 is loaded (r0 moves on by 4, low bits kept) and the
@ case for those low bits runs; otherwise the case at 0x08009CE0 plus the
@ halfword r2 of the table at 0x08009CDC. The cases are the game's own and
@ have no fragments: here each leaves a value in r1 and returns.
    .org 0x9BB8
    .arm
byte_stream:
    cmp r2, #0
    bne byte_stream_table          @ 0x08009BBC
    mov r4, #0xFF
    ands r2, r0, #3
    ldmia r0!, {r3}
    add r12, r2, r2, lsl #2
    add pc, pc, r12, lsl #2        @ to 0x08009BD8 + 20 x (r0 AND 3)
    nop
    .org 0x9BD8
    and r1, r3, r4
    bx lr
    .org 0x9BEC
    and r1, r4, r3, lsr #8
    bx lr
    .org 0x9C00
    and r1, r4, r3, lsr #16
    bx lr
    .org 0x9C14
    mov r1, r3, lsr #24
    bx lr
    .org 0x9CD0
byte_stream_table:
    mov r4, r2, lsl #1
    ldrsh r4, [pc, r4]             @ the halfword at 0x08009CDC + 2 x r2
    add pc, pc, r4                 @ to 0x08009CE0 + r4, low bits dropped
    .hword 0, 0x10, 0x20, 0x22     @ 0x08009CDC
    .org 0x9CF0
    mov r1, #0x11
    bx lr
    .org 0x9D00
    mov r1, #0x22
    bx lr

@ Affine tile-plane renderer (ARM): 160 lines of 30 passes of 8 pixels,
@ each pixel from the front plane (r2 tiles, r3 map) or, where the front
@ cell or pixel is 0, from the back plane 0x4000 / 4096 bytes below; the
@ output in 8 x 8 tiles at r1. r4 packs the pass counter (bits 24-31),
@ the line counter (bits 16-23) and the row mask 0x38; lr holds 4096.
    .org 0x9E7C
    .arm
renderer:
    push {r5-r11, lr}
    mov r4, #0xFF000000
    orr r4, r4, #0x00A00000
    orr r4, r4, #0x38
renderer_line:                     @ 0x08009E8C
    ldrsh r6, [r0, #4]
    ldr r7, [r0, #8]
    ldr r8, [r0, #12]
    ldrsh r5, [r0], #32
    mov r7, r7, lsl #15
    mov r8, r8, lsl #15
    add r4, r4, #0x1E000000
renderer_pass:                     @ 0x08009EA8
    mov lr, #0x1000
@ pixel pair 1
    mov r10, r8, lsr #26
    add r10, r3, r10, lsl #6
    add r10, r10, r7, lsr #26
    mov r12, r7, lsl #6
    and r11, r4, r8, lsr #20
    add r11, r11, r12, lsr #29
    add r11, r11, r2
    ldrb r12, [r10]
    cmp r12, #0
    ldrbne r12, [r11, r12, lsl #6]
    cmpne r12, #0
    ldrbeq r12, [r10, -lr]
    subeq r11, r11, lr, lsl #2
    ldrbeq r12, [r11, r12, lsl #6]
    add r7, r7, r5, lsl #15
    add r8, r8, r6, lsl #15
    mov r10, r8, lsr #26
    add r10, r3, r10, lsl #6
    add r10, r10, r7, lsr #26
    mov r9, r7, lsl #6
    and r11, r4, r8, lsr #20
    add r11, r11, r9, lsr #29
    add r11, r11, r2
    ldrb r9, [r10]
    cmp r9, #0
    ldrbne r9, [r11, r9, lsl #6]
    cmpne r9, #0
    ldrbeq r9, [r10, -lr]
    subeq r11, r11, lr, lsl #2
    ldrbeq r9, [r11, r9, lsl #6]
    add r7, r7, r5, lsl #15
    add r8, r8, r6, lsl #15
    orr r12, r12, r9, lsl #8
    strh r12, [r1], #2
@ pixel pair 2
    mov r10, r8, lsr #26
    add r10, r3, r10, lsl #6
    add r10, r10, r7, lsr #26
    mov r12, r7, lsl #6
    and r11, r4, r8, lsr #20
    add r11, r11, r12, lsr #29
    add r11, r11, r2
    ldrb r12, [r10]
    cmp r12, #0
    ldrbne r12, [r11, r12, lsl #6]
    cmpne r12, #0
    ldrbeq r12, [r10, -lr]
    subeq r11, r11, lr, lsl #2
    ldrbeq r12, [r11, r12, lsl #6]
    add r7, r7, r5, lsl #15
    add r8, r8, r6, lsl #15
    mov r10, r8, lsr #26
    add r10, r3, r10, lsl #6
    add r10, r10, r7, lsr #26
    mov r9, r7, lsl #6
    and r11, r4, r8, lsr #20
    add r11, r11, r9, lsr #29
    add r11, r11, r2
    ldrb r9, [r10]
    cmp r9, #0
    ldrbne r9, [r11, r9, lsl #6]
    cmpne r9, #0
    ldrbeq r9, [r10, -lr]
    subeq r11, r11, lr, lsl #2
    ldrbeq r9, [r11, r9, lsl #6]
    add r7, r7, r5, lsl #15
    add r8, r8, r6, lsl #15
    orr r12, r12, r9, lsl #8
    strh r12, [r1], #2
@ pixel pair 3
    mov r10, r8, lsr #26
    add r10, r3, r10, lsl #6
    add r10, r10, r7, lsr #26
    mov r12, r7, lsl #6
    and r11, r4, r8, lsr #20
    add r11, r11, r12, lsr #29
    add r11, r11, r2
    ldrb r12, [r10]
    cmp r12, #0
    ldrbne r12, [r11, r12, lsl #6]
    cmpne r12, #0
    ldrbeq r12, [r10, -lr]
    subeq r11, r11, lr, lsl #2
    ldrbeq r12, [r11, r12, lsl #6]
    add r7, r7, r5, lsl #15
    add r8, r8, r6, lsl #15
    mov r10, r8, lsr #26
    add r10, r3, r10, lsl #6
    add r10, r10, r7, lsr #26
    mov r9, r7, lsl #6
    and r11, r4, r8, lsr #20
    add r11, r11, r9, lsr #29
    add r11, r11, r2
    ldrb r9, [r10]
    cmp r9, #0
    ldrbne r9, [r11, r9, lsl #6]
    cmpne r9, #0
    ldrbeq r9, [r10, -lr]
    subeq r11, r11, lr, lsl #2
    ldrbeq r9, [r11, r9, lsl #6]
    add r7, r7, r5, lsl #15
    add r8, r8, r6, lsl #15
    orr r12, r12, r9, lsl #8
    strh r12, [r1], #2
@ pixel pair 4
    mov r10, r8, lsr #26
    add r10, r3, r10, lsl #6
    add r10, r10, r7, lsr #26
    mov r12, r7, lsl #6
    and r11, r4, r8, lsr #20
    add r11, r11, r12, lsr #29
    add r11, r11, r2
    ldrb r12, [r10]
    cmp r12, #0
    ldrbne r12, [r11, r12, lsl #6]
    cmpne r12, #0
    ldrbeq r12, [r10, -lr]
    subeq r11, r11, lr, lsl #2
    ldrbeq r12, [r11, r12, lsl #6]
    add r7, r7, r5, lsl #15
    add r8, r8, r6, lsl #15
    mov r10, r8, lsr #26
    add r10, r3, r10, lsl #6
    add r10, r10, r7, lsr #26
    mov r9, r7, lsl #6
    and r11, r4, r8, lsr #20
    add r11, r11, r9, lsr #29
    add r11, r11, r2
    ldrb r9, [r10]
    cmp r9, #0
    ldrbne r9, [r11, r9, lsl #6]
    cmpne r9, #0
    ldrbeq r9, [r10, -lr]
    subeq r11, r11, lr, lsl #2
    ldrbeq r9, [r11, r9, lsl #6]
    add r7, r7, r5, lsl #15
    add r8, r8, r6, lsl #15
    orr r12, r12, r9, lsl #8
    strh r12, [r1], #58
    subs r4, r4, #0x01000000
    bpl renderer_pass              @ 0x0800A0D0
    sub r1, r1, #1920
    add r1, r1, #8
    sub r4, r4, #0x10000
    tst r4, #0x70000
    addeq r1, r1, #1856
    tst r4, #0xFF0000
    bne renderer_line              @ 0x0800A0EC
    pop {r5-r11, lr}
    bx lr                          @ 0x0800A0F4

@ Ground-plane line builder (ARM): the view angle from points A (r0) and B
@ (r1) through the routine table; on a new angle every line's step and
@ rotated offsets from its depth record (r2) into the depth and affine (r3)
@ records, else the stored values again, moved by part of a step when bit 0
@ of the flag word is set. The nops keep the stated PCs.
    .org 0xA0F8
    .arm
line_builder:
    push {r5-r10, lr}
    mov r5, r1
    mov r7, r2
    mov r6, r3
    ldr r9, [pc, #0x1fc]           @ the word at 0x0800A30C: routine table
    sub sp, sp, #8
    ldr r12, [r0]
    ldr r2, [r5]
    sub r2, r2, r12
    ldr r3, [r0, #8]
    ldr r12, [r5, #8]
    sub r1, r12, r3
    mov r1, r1, asr #4
    mov r0, r2, asr #4
    ldr r12, [r9, #68]
    mov lr, pc
    bx r12                         @ 0x0800A138: the angle routine
line_angle:                        @ 0x0800A13C
    mov r0, r0, lsl #16
    mov r10, r0, lsr #16
    mov r12, #0x8000
    ldr r2, [r5]
    smull r3, r4, r12, r2
    mov r3, r3, lsr #16
    orr r3, r3, r4, lsl #16
    str r3, [sp, #4]
    ldr r2, [r5, #8]
    smull r3, r4, r12, r2
    mov r3, r3, lsr #16
    orr r3, r3, r4, lsl #16
    str r3, [sp]
    ldr r8, [pc, #0x198]           @ the word at 0x0800A310: angle cache
    ldr r2, [r8]
    cmp r2, r10
    beq line_reuse                 @ 0x0800A17C
    str r10, [r8]
    mov r0, r10
    ldr r12, [r9, #92]
    mov lr, pc
    bx r12                         @ 0x0800A190: sine-like
line_sine:                         @ 0x0800A194
    mov r8, r0
    mov r0, r10
    ldr r12, [r9, #100]
    mov lr, pc
    bx r12                         @ 0x0800A1A4: cosine-like
line_cosine:                       @ 0x0800A1A8
    mov r10, r0
    rsb r5, r8, #0
    mov r9, #159
line_full:                         @ 0x0800A1B4
    ldmia r7, {r0, r1}
    smull r2, r3, r10, r0
    mov r2, r2, lsr #16
    orr r2, r2, r3, lsl #16
    cmp r2, #0
    addlt r2, r2, #255
    mov r2, r2, asr #8
    rsb r2, r2, #0
    strh r2, [r7, #16]
    strh r2, [r6]
    smull r3, r4, r8, r0
    mov r3, r3, lsr #16
    orr r3, r3, r4, lsl #16
    cmp r3, #0
    addlt r3, r3, #255
    mov r3, r3, asr #8
    strh r3, [r7, #18]
    strh r3, [r6, #4]
    ldr r4, [pc, #0x110]            @ the word at 0x0800A314
    ldr r4, [r4]
    smull r12, lr, r1, r5
    mov r12, r12, lsr #16
    orr r12, r12, lr, lsl #16
    mov lr, r2, lsl #16
    mov lr, lr, asr #8
    mla r12, r4, lr, r12
    rsb r12, r12, #0
    str r12, [r7, #8]
    smull r0, lr, r1, r10
    mov r0, r0, lsr #16
    orr r0, r0, lr, lsl #16
    mov lr, r3, lsl #16
    mov lr, lr, asr #8
    rsb r4, r4, #0
    mla r0, r4, lr, r0
    str r0, [r7, #12]
    ldr r1, [sp, #4]
    add r12, r12, r1
    mov r12, r12, asr #8
    str r12, [r6, #8]
    ldr r1, [r7, #12]
    ldr r2, [sp]
    add r1, r1, r2
    mov r1, r1, asr #8
    str r1, [r6, #12]
    ldmia r6!, {r0-r3}
    stmia r6!, {r0-r3}
    add r7, r7, #20
    nop
    nop
    nop
    nop
    nop
    subs r9, r9, #1
    bpl line_full                  @ 0x0800A28C
    b line_exit                    @ 0x0800A290
line_reuse:                        @ 0x0800A294
    mov r9, #159
    ldr r8, [pc, #0x78]           @ the word at 0x0800A318: flag word
line_again:                        @ 0x0800A29C
    ldr r0, [r8]
    tst r0, #1
    beq line_plain                 @ 0x0800A2A4
    ldrsh r2, [r7, #16]
    ldrsh r3, [r7, #18]
    movs r12, r3
    addmi r12, r12, #3
    mov r0, r12, asr #2
    ldr r12, [r7, #8]
    ldr r4, [sp, #4]
    add r12, r12, r4
    add r0, r0, r12, asr #8
    movs r12, r2
    addmi r12, r12, #1
    add r0, r0, r12, asr #1
    movs r12, r2
    addmi r12, r12, #3
    mov r1, r12, asr #2
    ldr r12, [r7, #12]
    ldr r4, [sp]
    add r12, r12, r4
    add r1, r1, r12, asr #8
    movs r12, r3
    addmi r12, r12, #1
    add r1, r1, r12, asr #1
    nop
    nop
    b line_store                   @ 0x0800A308
    .word line_routines            @ 0x0800A30C
    .word 0x02000100               @ angle cache
    .word 0x02000104               @ K
    .word 0x02000108               @ flag word
line_plain:                        @ 0x0800A31C
    ldr r0, [r7, #8]
    ldr r2, [sp, #4]
    add r0, r0, r2
    mov r0, r0, asr #8
    ldr r1, [r7, #12]
    ldr r2, [sp]
    add r1, r1, r2
    mov r1, r1, asr #8
    nop
    nop
line_store:                        @ 0x0800A344
    str r0, [r6, #8]
    str r1, [r6, #12]
    ldrh r2, [r7, #16]
    strh r2, [r6]
    ldrh r2, [r7, #18]
    strh r2, [r6, #4]
    ldmia r6!, {r0-r3}
    stmia r6!, {r0-r3}
    add r7, r7, #20
    subs r9, r9, #1
    bpl line_again                 @ 0x0800A36C
line_exit:                         @ 0x0800A370
    add sp, sp, #8
    pop {r5-r10, lr}
    bx lr

@ Map-cell interleaver (ARM): the map halfwords into every fourth halfword
@ of the output, markers (low 12 bits all set) numbered from 0 until the
@ number reaches 0xFFF; then byte i of the two planes into bytes +2 and +3
@ of cell i, four cells per pass.
    .org 0xA37C
    .arm
interleave:
    push {r5-r8}
    mov r5, #0xFF000000
    orr r5, r5, r5, lsr #4
    orr r4, r5, r5, lsr #8
    add r4, r4, #1
    mov r6, #0x4000
interleave_cell:                   @ 0x0800A394
    ldrh r7, [r0], #2
    cmp r5, r7, lsl #20
    bne interleave_store           @ 0x0800A39C
    add r7, r7, r4
    cmp r4, #0
    addne r4, r4, #1
interleave_store:                  @ 0x0800A3AC
    strh r7, [r1], #4
    subs r6, r6, #1
    bne interleave_cell            @ 0x0800A3B4
    add r0, r2, #0x4000
    sub r1, r1, #0x10000
    add r1, r1, #2
    mov r5, #0xFF
    orr r5, r5, r5, lsl #16
    mov r8, #0x1000
interleave_bytes:                  @ 0x0800A3D0
    ldr r6, [r2], #4
    ldr r7, [r0], #4
    and r3, r6, r5
    and r4, r7, r5
    orr r3, r3, r4, lsl #8
    bic r7, r7, r5
    bic r6, r6, r5
    orr r7, r7, r6, lsr #8
    strh r3, [r1], #4
    strh r7, [r1], #4
    mov r3, r3, ror #16
    mov r7, r7, ror #16
    strh r3, [r1], #4
    strh r7, [r1], #4
    subs r8, r8, #1
    bne interleave_bytes           @ 0x0800A40C
    pop {r5-r8}
    bx lr                          @ 0x0800A414

@ Bitmap-to-tile converter (ARM): r0 = bitmap, r1 = width (also the row
@ pitch), r2 = height, r3 = tile output; whole 8 x 8 tiles, band by band.
    .org 0xA418
    .arm
bitmap_to_tiles:
    bics r1, r1, #7
    bicsne r2, r2, #7
    bxeq lr                        @ 0x0800A420
    push {r5-r11}                  @ 0x0800A424
tiles_band:                        @ 0x0800A428
    mov r12, r1
tiles_column:                      @ 0x0800A42C
    ldmia r0, {r4, r5}
    add r0, r0, r1
    ldmia r0, {r6, r7}
    add r0, r0, r1
    ldmia r0, {r8, r9}
    add r0, r0, r1
    ldmia r0, {r10, r11}
    add r0, r0, r1
    stmia r3!, {r4-r11}
    ldmia r0, {r4, r5}
    add r0, r0, r1
    ldmia r0, {r6, r7}
    add r0, r0, r1
    ldmia r0, {r8, r9}
    add r0, r0, r1
    ldmia r0!, {r10, r11}
    add r0, r0, r1
    stmia r3!, {r4-r11}
    subs r12, r12, #8
    subgt r0, r0, r1, lsl #3
    bgt tiles_column               @ 0x0800A47C
    sub r0, r0, r1
    subs r2, r2, #8
    bgt tiles_band                 @ 0x0800A488
    pop {r5-r11}
    bx lr                          @ 0x0800A490

@ Call-out veneers at the end of the ARM block: load the target from the
@ word after the veneers and branch with exchange to it (r4 keeps it).
    .org 0xA958
    .arm
veneer_angle:
    ldr r4, [pc, #0x10]            @ the word at 0x0800A970
    bx r4
veneer_root:
    ldr r4, [pc, #0x0C]            @ the word at 0x0800A974
    bx r4
veneer_ratio:
    ldr r4, [pc, #0x08]            @ the word at 0x0800A978
    bx r4
    .org 0xA970
    .word const_one + 1
    .word store_hook + 1
    .word view_bits + 1

@ Relative-position window test: the record's x and z less the masked
@ reference position; inside the window the whole-unit differences are
@ stored and r0 = 0, outside both words are 0 and r0 = -1. The nop keeps
@ the stated entry PCs.
    .org 0xBFA4
    .thumb
window_test:
    push {r5, lr}
    ldr r2, [pc, #0x4C]            @ the word at 0x0800BFF4: the pointer word
    ldr r2, [r2, #0]
    ldr r4, [pc, #0x4C]            @ the word at 0x0800BFF8: mask
    adds r2, #0xE4
    ldr r3, [r2, #0]
    ldr r5, [r2, #4]
    ands r3, r4
    ands r5, r4
    ldr r2, [r0, #8]
    subs r2, r2, r3
    ldr r3, [r0, #0x10]
    subs r3, r3, r5
    ldr r5, [pc, #0x3C]            @ the word at 0x0800BFFC: addend
    adds r5, r2, r5
    ldr r0, [pc, #0x3C]            @ the word at 0x0800C000: bound
    cmp r5, r0
    bhi window_out
    cmp r3, #0
    ble window_out
    movs r0, #0xE0
    lsls r0, r0, #16
    cmp r3, r0
    bge window_out
    asrs r2, r2, #16
    str r2, [r1, #0]
    asrs r3, r3, #16
    str r3, [r1, #4]
    movs r0, #0
    nop
    b window_exit                  @ 0x0800BFE0
window_out:                        @ 0x0800BFE2
    movs r2, #0
    str r2, [r1, #0]
    str r2, [r1, #4]
    movs r0, #1
    negs r0, r0
window_exit:                       @ 0x0800BFEC
    pop {r5}
    pop {r1}
    bx r1
    .org 0xBFF4
    .word 0x02000100               @ the reference block's pointer word
    .word 0xFFFF0000               @ mask
    .word 0x00800000               @ addend
    .word 0x00FF0000               @ bound

@ The constant leaf: r0 = 1.
    .org 0xC87C
    .thumb
const_one:
    movs r0, #1
    bx lr

@ Stream command: pointer += 4 * index + 4 (index signed), index = 0.
    .org 0xCA2C
stream_rebase:
    movs r3, #4
    ldrsh r2, [r0, r3]
    lsls r2, r2, #2
    ldr r3, [r0, #0]
    adds r3, r3, r2
    adds r3, #4
    str r3, [r0, #0]
    movs r3, #0
    strh r3, [r0, #4]
    movs r0, #1
    bx lr

@ Stream commands: sprite mode byte +0x54 = 0 (hide) or 1, index += 1.
    .org 0xCA44
sprite_hide:
    movs r2, r0
    adds r2, #0x54
    movs r3, #0
    strb r3, [r2, #0]
    ldrh r3, [r0, #4]
    adds r3, #1
    strh r3, [r0, #4]
    movs r0, #1
    bx lr
    .org 0xCA58
sprite_single:
    movs r2, r0
    adds r2, #0x54
    movs r3, #1
    strb r3, [r2, #0]
    ldrh r3, [r0, #4]
    adds r3, #1
    strh r3, [r0, #4]
    movs r0, #1
    bx lr

@ No-step-point test: 1 when the step point words are 0x80000000 (y only
@ when the motion flags byte +0x55 is 0), else 0.
    .org 0xCA98
no_step_point:
    push {lr}
    movs r3, #0x55
    adds r3, r0, r3
    ldrb r3, [r3, #0]
    cmp r3, #0
    bne nsp_planar                 @ 0x0800CAA2
    movs r2, #0x80
    lsls r2, r2, #24
    ldr r3, [r0, #0x38]
    cmp r3, r2
    bne nsp_zero                   @ 0x0800CAAC
    ldr r2, [r0, #0x3C]
    b nsp_tail                     @ 0x0800CAB0
nsp_planar:                        @ 0x0800CAB2
    movs r3, #0x80
    lsls r3, r3, #24
    ldr r2, [r0, #0x38]
nsp_tail:                          @ 0x0800CAB8
    cmp r2, r3
    bne nsp_zero
    ldr r3, [r0, #0x40]
    movs r0, #1
    cmp r3, r2
    beq nsp_return                 @ 0x0800CAC2
nsp_zero:                          @ 0x0800CAC4
    movs r0, #0
nsp_return:                        @ 0x0800CAC6
    pop {r1}
    bx r1

@ Entity placement: z, the step point marks, x, y, zero velocities.
    .org 0xD130
place_entity:
    str r3, [r0, #0x10]
    movs r3, #0x80
    lsls r3, r3, #24
    str r3, [r0, #0x38]
    str r3, [r0, #0x3C]
    str r3, [r0, #0x40]
    movs r3, #0
    str r1, [r0, #0x08]
    str r2, [r0, #0x0C]
    str r3, [r0, #0x24]
    str r3, [r0, #0x28]
    str r3, [r0, #0x2C]
    bx lr                          @ 0x0800D148

@ Routine run from a RAM copy: a block from the allocator, the image copied
@ into it by one three-word store to a DMA channel, the copy called through
@ the bx r6 veneer, the block released.
    .org 0xD304
run_copy:
    push {r5, r6, lr}
    ldr r5, [pc, #0x2C]            @ the word at 0x0800D334: image size
    adds r0, r5, #0
    bl allocate
    movs r2, #132
    adds r6, r0, #0
    lsrs r5, r5, #2
    lsls r2, r2, #24
    ldr r3, [pc, #0x20]            @ the word at 0x0800D338: register block
    ldr r0, [pc, #0x20]            @ the word at 0x0800D33C: the image
    adds r1, r6, #0
    orrs r2, r5
    stmia r3!, {r0, r1, r2}
    subs r3, #12
    bl call_via_r6
    adds r0, r6, #0
    bl release
    pop {r5, r6}
    pop {r0}
    bx r0                          @ 0x0800D330
    .org 0xD334
    .word 18                       @ not a whole number of words
    .word 0x040000D4               @ DMA channel 3
    .word ram_image

@ Word +108 store, nothing for a null object.
    .org 0xEA54
store_hook:
    push {lr}
    cmp r0, #0
    beq store_hook_out
    str r1, [r0, #108]
store_hook_out:                    @ 0x0800EA5C
    pop {r0}
    bx r0

@ Stand-in for the configured-button check the button-check command calls
@ (its own routine is described by behaviour only).
    .org 0xEAF8
button_check:
    movs r0, #7
    movs r4, #9
    bx lr

@ Sphere overlap: r0 = 0 when the squared whole-unit distance is below the
@ squared radius sum, else -1. The nops keep the stated entry PCs.
    .org 0xEBA0
spheres:
    push {r5, r6, lr}
    ldr r4, [r0, #0]
    ldr r5, [r2, #0]
    subs r4, r4, r5
    asrs r4, r4, #16
    muls r4, r4, r4
    ldr r5, [r0, #4]
    ldr r6, [r2, #4]
    subs r5, r5, r6
    asrs r5, r5, #16
    muls r5, r5, r5
    adds r4, r4, r5
    ldr r5, [r0, #8]
    ldr r6, [r2, #8]
    subs r5, r5, r6
    asrs r5, r5, #16
    muls r5, r5, r5
    adds r4, r4, r5
    adds r1, r1, r3
    muls r1, r1, r1
    movs r0, #0
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    cmp r4, r1
    blt spheres_out
spheres_apart:                     @ 0x0800EBE2
    movs r0, #1
    negs r0, r0
spheres_out:                       @ 0x0800EBE6
    pop {r5, r6}
    pop {r1}
    bx r1                          @ 0x0800EBEA

@ Button-check command: the check once, then the script cursor (halfword
@ +4) one word on; r0 = 1.
    .org 0xF7DC
button_command:
    push {r5, lr}
    adds r5, r0, #0
    bl button_check
    ldrh r0, [r5, #4]              @ 0x0800F7E4
    adds r0, #1
    strh r0, [r5, #4]
    movs r0, #1
    pop {r5}
    pop {r1}
    bx r1                          @ 0x0800F7F0

@ In-place byte translation through the table named by the word at
@ 0x0800F9F0.
    .org 0xF9CC
translate:
    push {lr}
    cmp r1, #0
    beq translate_out
    ldr r3, [pc, #0x1C]            @ the word at 0x0800F9F0
    adds r2, r0, r1
    mov r12, r2
    nop
    nop
translate_loop:                    @ 0x0800F9DC
    ldrb r2, [r0, #0]
    ldrb r2, [r3, r2]
    strb r2, [r0, #0]
    adds r0, #1
    mov r2, r12
    cmp r0, r2
    bne translate_loop             @ 0x0800F9E8
translate_out:                     @ 0x0800F9EA
    pop {r0}
    bx r0
    .org 0xF9F0
    .word translation

@ Control-halfword bit setter: bits 9-11 of +20 of the map view record
@ from r0, the rest kept by the mask word.
    .org 0x108C4
view_bits:
    ldr r4, [pc, #0x14]            @ the word at 0x080108DC
    ldr r4, [r4, #0]
    ldrh r1, [r4, #20]
    movs r2, #224
    lsls r2, r2, #4
    ands r2, r0
    ldr r3, [pc, #0x0C]            @ the word at 0x080108E0
    ands r3, r1
    orrs r3, r2
    strh r3, [r4, #20]
    bx lr                          @ 0x080108D8
    .org 0x108DC
    .word 0x02000100               @ the view record's pointer variable
    .word 0x0000F1FF               @ keep mask

@ Layer byte setters: byte +0x05 (or +0x06) of layer (r0 AND 3) of the
@ ten 56-byte objects := the low byte of r1.
    .org 0x12D20
layer_byte5:
    push {lr}
    ldr r2, [pc, #0x20]            @ the word at 0x08012D44
    ldr r2, [r2, #0]
    movs r3, #3
    ands r3, r0
    lsls r3, r3, #2
    adds r3, #0x28
    adds r2, r2, r3
    movs r0, #9
layer_byte5_loop:                  @ 0x08012D32
    ldr r4, [r2, #0]
    strb r1, [r4, #5]
    adds r2, #56
    subs r0, #1
    bge layer_byte5_loop
    pop {r0}
    bx r0
    .org 0x12D44
    .word 0x02000100               @ the pointer word of object 0
layer_byte6:
    push {lr}
    ldr r2, [pc, #0x20]            @ the word at 0x08012D6C
    ldr r2, [r2, #0]
    movs r3, #3
    ands r3, r0
    lsls r3, r3, #2
    adds r3, #0x28
    adds r2, r2, r3
    movs r0, #9
layer_byte6_loop:                  @ 0x08012D5A
    ldr r4, [r2, #0]
    strb r1, [r4, #6]
    adds r2, #56
    subs r0, #1
    bge layer_byte6_loop
    pop {r0}
    bx r0
    .org 0x12D6C
    .word 0x02000100

@ Translation table: v -> v + 3, except that 0x10 and 0x13 map to
@ themselves (a chain 0x10 -> 0x13 -> 0x16 would show a second pass).
    .org 0x13000
translation:
    .set v, 0
    .rept 256
    .if v == 0x10 || v == 0x13
    .byte v
    .else
    .byte (v + 3) & 0xFF
    .endif
    .set v, v + 1
    .endr

@ The image run from RAM (ARM): leaves the word count and the register
@ block it was given in r7 and in the block at +0x20. Its last two bytes
@ are not copied.
    .org 0x13100
    .arm
ram_image:
    mov r7, r5, lsl #8
    add r7, r7, r3
    str r7, [r6, #0x20]
    bx lr
    .hword 0xFFFF
    .thumb

@ The line builder's routine table (words +68, +92, +100) and stand-ins for
@ the game's angle, sine-like and cosine-like routines (ARM).
    .org 0x13200
    .arm
line_routines:
    .space 68
    .word stand_angle
    .space 20
    .word stand_sine
    .space 4
    .word stand_cosine
stand_angle:                       @ r0 = 3 r0 + r1 + 0x12340000
    add r0, r0, r0, lsl #1
    add r0, r0, r1
    add r0, r0, #0x12000000
    add r0, r0, #0x00340000
    bx lr
stand_sine:                        @ r0 = (theta - 0x8000) x 2
    sub r0, r0, #0x8000
    mov r0, r0, lsl #1
    bx lr
stand_cosine:                      @ r0 = 0x10000 - theta
    rsb r0, r0, #0x10000
    bx lr

@ Zero up to the end of the 8 MiB image.
    .org 0x7FFFFC
    .word 0
