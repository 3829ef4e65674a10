@ Accesses off the memory map, for comparing the count of unmapped accesses
@ between the execution paths: sixteen data accesses, then two runs of code
@ fetched from where nothing answers, each stopped by a timer interrupt
@ whose handler notes where the run stood and sends it back to the program.
@   - The cartridge's save window with no save chip: every word fetched
@     reads 0xFFFFFFFF, an instruction that never executes.
@   - Open bus above the map, entered from IWRAM right after an I/O read,
@     so every word fetched reads the (zero) prefetch of code in RAM: an
@     ANDEQ that changes nothing.
@ Each word a run fetches is one unmapped access, so the count is sixteen
@ plus the words of both runs, which the results give.
@ Results in EWRAM:
@   0x02000000  the save-window run's return address (the pc the interrupt
@               was taken at, plus 4)
@   0x02000004  the open-bus run's return address
@   0x02000008  words the save-window run fetched
@   0x0200000C  words the open-bus run fetched
@   0x02000010  unmapped accesses the program made in all: 16 plus both runs
@   0x02000014  0x600D once everything has run

    .syntax unified
    .include "cart_header.inc"
    .section .header, "ax"
    .arm
    .global rom_start
    cart_header "QMUNMAPPED", "QMUM"

    .text
    .arm
    .equ EWRAM,       0x02000000
    .equ RUN_STOP,    0x02000100       @ where the handler notes the run's stop
    .equ RUN_RESUME,  0x02000104       @ the handler's return address (+ 4)
    .equ IWRAM_CODE,  0x03000000
    .equ REG_BASE,    0x04000000
    .equ IRQ_VECTOR,  0x03007FFC
    .equ VCOUNT,      0x006
    .equ TM0CNT_L,    0x0              @ offsets from REG_BASE + 0x100
    .equ TM0CNT_H,    0x2
    .equ IE,          0x0              @ offsets from REG_BASE + 0x200
    .equ IF,          0x2
    .equ IME,         0x8
    .equ SAVE_WINDOW, 0x0E000000       @ no save chip answers here
    .equ OPEN_BUS,    0x10000000       @ above the map
    .equ RUN_CYCLES,  0x6000           @ timer 0 overflows this long after its start

@ Fetches code at \target with timer 0 set to interrupt RUN_CYCLES later;
@ the handler notes the run's return address at \stop and resumes after.
    .macro run_from target, stop
    ldr     r0, =\stop
    ldr     r1, =RUN_STOP
    str     r0, [r1]
    ldr     r0, =1f + 4
    str     r0, [r1, #RUN_RESUME - RUN_STOP]
    ldr     r0, =0x10000 - RUN_CYCLES
    strh    r0, [r9, #TM0CNT_L]
    mov     r0, #0xC0                  @ enabled, interrupt on overflow
    ldr     r1, =\target
    strh    r0, [r9, #TM0CNT_H]
    bx      r1
1:
    .endm

main:
    mov     r10, #REG_BASE
    add     r9, r10, #0x100
    add     r11, r10, #0x200
    ldr     r12, =EWRAM
    ldr     r0, =irq_handler
    ldr     r1, =IRQ_VECTOR
    str     r0, [r1]

    @ Sixteen data accesses: open-bus reads and writes of each width, a
    @ byte read and write of the empty save window, and a four-word block
    @ each way.
    mov     r1, #OPEN_BUS
    mov     r2, #SAVE_WINDOW
    ldr     r0, [r1]
    ldrb    r0, [r1, #1]
    ldrh    r0, [r1, #2]
    str     r0, [r1]
    strb    r0, [r1, #1]
    strh    r0, [r1, #2]
    ldrb    r0, [r2]
    strb    r0, [r2]
    ldmia   r1, {r3-r6}
    stmia   r1, {r3-r6}

    @ The open-bus run starts in IWRAM.
    ldr     r0, =iwram_start
    ldr     r1, =IWRAM_CODE
    ldmia   r0, {r2-r3}
    stmia   r1, {r2-r3}

    mov     r0, #8                     @ timer 0
    strh    r0, [r11, #IE]
    mov     r0, #1
    strh    r0, [r11, #IME]
    run_from SAVE_WINDOW, EWRAM
    mov     r2, #OPEN_BUS              @ where the IWRAM code goes on
    run_from IWRAM_CODE, EWRAM + 4
    mov     r0, #0
    strh    r0, [r11, #IME]

    ldr     r0, [r12]
    ldr     r1, =SAVE_WINDOW
    bl      words_fetched
    str     r0, [r12, #8]
    ldr     r0, [r12, #4]
    ldr     r1, =OPEN_BUS
    bl      words_fetched
    str     r0, [r12, #12]
    ldr     r1, [r12, #8]
    add     r0, r0, r1
    add     r0, r0, #16
    str     r0, [r12, #16]
    ldr     r0, =0x600D
    str     r0, [r12, #20]
done:
    b       done

@ r0: a run's return address, r1: its start. The interrupt came after the
@ instruction at r0 - 8, the last one fetched; returns the words from the
@ start to that one.
words_fetched:
    sub     r0, r0, r1
    sub     r0, r0, #4
    mov     r0, r0, lsr #2
    bx      lr

@ Called from the BIOS's interrupt entry (IRQ mode, the entry's frame of
@ r0-r3, r12 and lr on the stack): notes the return address the frame
@ holds, makes the program's resume point the return address instead, and
@ stops timer 0.
irq_handler:
    ldr     r1, =RUN_STOP
    ldr     r2, [r1]
    ldr     r0, [sp, #20]
    str     r0, [r2]
    ldr     r0, [r1, #RUN_RESUME - RUN_STOP]
    str     r0, [sp, #20]
    mov     r3, #REG_BASE
    add     r3, r3, #0x100
    mov     r0, #0
    strh    r0, [r3, #TM0CNT_H]
    add     r3, r3, #0x100
    ldrh    r0, [r3, #IF]
    strh    r0, [r3, #IF]
    bx      lr

    .ltorg

@ Copied to IWRAM: the last read through the bus before the run is made
@ from RAM, whose prefetch (what open bus shows) is zero.
iwram_start:
    ldrh    r0, [r10, #VCOUNT]
    bx      r2
