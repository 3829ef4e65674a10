@ Two functions that branch to each other for ever, with a word of data
@ between them, so that each is a library of its own and the loop goes from
@ one to the other by dispatch. Each pass counts in EWRAM:
@   0x02000000  passes of the first    0x02000004  sum of the first's count

    .syntax unified
    .include "cart_header.inc"
    .section .header, "ax"
    .arm
    .global rom_start
    cart_header "QMOVLCHAIN", "QMOC"

    .text
    .arm
main:
    ldr     r4, =0x02000000
    mov     r5, #0
    mov     r6, #0
    b       first
    .word   0
first:
    add     r5, r5, #1
    str     r5, [r4]
    b       second
    .word   0
second:
    add     r6, r6, r5
    str     r6, [r4, #4]
    b       first

    .pool
