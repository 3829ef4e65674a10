@ Start of the code generator's benchmark program: a cartridge header, a
@ stack in IWRAM, then the work loop in cpu_work.c (ARM code, reached by a
@ direct call so that discovery from the entry finds it), which never returns.

    .syntax unified
    .section .header, "ax"
    .arm
    .global rom_start
rom_start:
    b       start
    .fill   156, 1, 0                  @ logo area (not needed to boot here)
    .ascii  "QMCGBENCH"                @ 0xA0 title, 12 bytes
    .byte   0, 0, 0
    .ascii  "QMCB"                     @ 0xAC game code
    .ascii  "QM"                       @ 0xB0 maker code
    .byte   0x96                       @ 0xB2 fixed value
    .fill   9, 1, 0                    @ 0xB3 unit code .. 0xBC version
    .byte   0                          @ 0xBD complement check (not checked here)
    .byte   0, 0                       @ 0xBE reserved

    .text
    .arm
start:
    mov     r0, #0x1F                  @ System mode, interrupts off
    orr     r0, r0, #0xC0
    msr     cpsr_c, r0
    ldr     sp, =0x03007F00
    bl      work_forever
1:  b       1b
