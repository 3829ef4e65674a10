@ CpuSet and CpuFastSet with sources and destinations off their unit's
@ alignment. The console's BIOS aligns both addresses to the unit (words at
@ AND ~3, halfwords at AND ~1) before it copies or fills, so nothing lands
@ outside the aligned destination. The program puts the bytes 1-64 at EWRAM
@ 0x02000000, fills six 64-byte buffers at 0x02001000, 0x02001040, ... with
@ 0xEE, makes one call into each, then writes 1 to IWRAM 0x03000000 and
@ idles.
@   buffer 0: CpuSet, 4 words copied,     source +1, destination +2
@   buffer 1: CpuSet, 3 words filled,     source +3, destination +1
@   buffer 2: CpuSet, 5 halfwords copied, source +1, destination +1
@   buffer 3: CpuSet, 3 halfwords filled, source +3, destination +3
@   buffer 4: CpuFastSet, 8 words copied, source +2, destination +3
@   buffer 5: CpuFastSet, 8 words filled, source +1, destination +2
@ The destinations lie 8 bytes into their buffers, so a unit stored at the
@ unaligned address would spill into the guard bytes on either side.

    .syntax unified
    .include "cart_header.inc"
    .section .header, "ax"
    .arm
    .global rom_start
    cart_header "QMCPUSETALN", "QMCS"

    .text
    .arm
    .equ SOURCE,      0x02000000
    .equ BUFFERS,     0x02001000
    .equ DONE,        0x03000000

main:
    ldr     r4, =SOURCE
    mov     r0, #1
1:  strb    r0, [r4], #1
    add     r0, r0, #1
    cmp     r0, #65
    blo     1b
    ldr     r4, =BUFFERS
    mov     r0, #0xEE
    add     r1, r4, #6 * 64
2:  strb    r0, [r4], #1
    cmp     r4, r1
    blo     2b

    ldr     r4, =SOURCE
    ldr     r5, =BUFFERS + 8
    add     r0, r4, #1
    add     r1, r5, #2
    ldr     r2, =(1 << 26) | 4
    swi     0x0B0000
    add     r0, r4, #3
    add     r1, r5, #64 + 1
    ldr     r2, =(1 << 26) | (1 << 24) | 3
    swi     0x0B0000
    add     r0, r4, #1
    add     r1, r5, #2 * 64 + 1
    mov     r2, #5
    swi     0x0B0000
    add     r0, r4, #3
    add     r1, r5, #3 * 64 + 3
    ldr     r2, =(1 << 24) | 3
    swi     0x0B0000
    add     r0, r4, #2
    add     r1, r5, #4 * 64
    add     r1, r1, #3
    mov     r2, #8
    swi     0x0C0000
    add     r0, r4, #1
    add     r1, r5, #5 * 64
    add     r1, r1, #2
    ldr     r2, =(1 << 24) | 8
    swi     0x0C0000

    ldr     r0, =DONE
    mov     r1, #1
    str     r1, [r0]
    b       .

    .ltorg
