@ DMA starts, stalls and completions, and a halted CPU woken by the serial
@ port, seen from the CPU, for comparing the execution paths and the test-ROM
@ driver with the program: every value depends on where a transfer begins
@ and ends against the instructions around it. Timer 0 counts cycles
@ throughout.
@ Results in EWRAM:
@   0x02000000  timer cycles across an immediate 16-word transfer
@   0x02000004  its first destination word, read by the next instruction
@   0x02000008  DMA 3 control read back after an immediate start with repeat
@   0x0200000C  words copied by two immediate starts with repeat
@   0x02000010  halfwords an HBlank transfer with repeat moved while the CPU
@               polled VCOUNT for eight lines
@   0x02000014  completion interrupts of an immediate transfer (1)
@   0x02000018  timer cycles from its start to its handler's first store
@   0x0200001C  HBlank completion interrupts counted while the CPU spun
@               on a counter for four lines
@   0x02000020  a word read by DMA from the BIOS area inside the handler
@   0x02000024  the same read outside the handler
@   0x02000028  VBlank transfers with repeat over two frames of halting
@   0x0200002C  0x600D once everything has run
@   0x02000030  timer cycles from the start of a serial transfer to the
@               instruction after a halt that its interrupt request ended

    .syntax unified
    .include "cart_header.inc"
    .section .header, "ax"
    .arm
    .global rom_start
    cart_header "QMDEVPATHS", "QMDV"

    .text
    .arm
    .equ EWRAM,       0x02000000
    .equ SCRATCH,     0x02001000       @ destinations, cleared by the program
    .equ SOURCE,      0x02002000       @ counting words
    .equ IWRAM_DEST,  0x03001000
    .equ REG_BASE,    0x04000000
    .equ IRQ_VECTOR,  0x03007FFC
    .equ DMA0,        0xB0             @ offsets from REG_BASE
    .equ DMA1,        0xBC
    .equ DMA2,        0xC8
    .equ DMA3,        0xD4
    .equ TM0,         0x0              @ from REG_BASE + 0x100
    .equ TM0_BASE,    0x100
    .equ SIOCNT,      0x128
    .equ RCNT,        0x134
    .equ IE,          0x0              @ offsets from REG_BASE + 0x200
    .equ IF,          0x2
    .equ IME,         0x8
    .equ VCOUNT,      0x006
    .equ DISPSTAT,    0x004
    .equ HANDLER_MODE, 0x02000100      @ what the handler does
    .equ IRQ_COUNT,    0x02000104
    .equ IRQ_TIME,     0x02000108

@ A channel's source, destination and count (its control is written apart).
    .macro dma_regs channel, source, dest, count
    ldr     r0, =\source
    str     r0, [r10, #\channel]
    ldr     r0, =\dest
    str     r0, [r10, #\channel + 4]
    mov     r0, #\count
    strh    r0, [r10, #\channel + 8]
    .endm

@ What the interrupt handler does from now on, with its count back at 0.
    .macro handler_does mode
    mov     r0, #\mode
    ldr     r1, =HANDLER_MODE
    str     r0, [r1]
    mov     r0, #0
    ldr     r1, =IRQ_COUNT
    str     r0, [r1]
    .endm

main:
    mov     r10, #REG_BASE
    add     r11, r10, #0x200
    add     r9, r10, #0x100
    ldr     r12, =EWRAM
    ldr     r0, =irq_handler
    ldr     r1, =IRQ_VECTOR
    str     r0, [r1]
    @ Counting source words and a cleared scratch area.
    ldr     r0, =SOURCE
    ldr     r1, =SCRATCH
    mov     r2, #0
    mov     r3, #0
1:  add     r2, r2, #1
    str     r2, [r0], #4
    str     r3, [r1], #4
    cmp     r2, #64
    bne     1b
    @ Timer 0 free-running at one count per cycle.
    mov     r0, #0
    strh    r0, [r9, #TM0]
    mov     r0, #0x80
    strh    r0, [r9, #TM0 + 2]

    @ An immediate 16-word transfer from ROM to IWRAM.
    dma_regs DMA3, main, IWRAM_DEST, 16
    mov     r0, #0x8400
    ldrh    r4, [r9, #TM0]
    strh    r0, [r10, #DMA3 + 10]
    ldr     r6, =IWRAM_DEST
    ldr     r6, [r6]
    ldrh    r5, [r9, #TM0]
    sub     r5, r5, r4
    str     r5, [r12, #0x00]
    str     r6, [r12, #0x04]

    @ Two immediate starts with the repeat bit, one word each.
    dma_regs DMA3, SOURCE, SCRATCH, 1
    ldr     r0, =0x8600
    strh    r0, [r10, #DMA3 + 10]
    ldrh    r4, [r10, #DMA3 + 10]
    str     r4, [r12, #0x08]
    strh    r0, [r10, #DMA3 + 10]
    ldr     r1, =SCRATCH
    bl      count_nonzero
    str     r0, [r12, #0x0C]

    @ HBlank halfwords with repeat while the CPU polls VCOUNT.
    bl      clear_scratch
    bl      wait_line_zero
    dma_regs DMA0, SOURCE, SCRATCH, 1
    ldr     r0, =0xA200                @ enable, HBlank, repeat, halfwords
    strh    r0, [r10, #DMA0 + 10]
    mov     r2, #8
2:  ldrh    r1, [r10, #VCOUNT]
    cmp     r1, r2
    bne     2b
    mov     r0, #0
    strh    r0, [r10, #DMA0 + 10]
    ldr     r1, =SCRATCH
    bl      count_nonzero_halves
    str     r0, [r12, #0x10]

    @ An immediate transfer with its completion interrupt.
    handler_does 1
    mov     r0, #0x02                  @ DMA 1
    lsl     r0, r0, #8
    strh    r0, [r11, #IE]
    mov     r0, #1
    strh    r0, [r11, #IME]
    dma_regs DMA1, SOURCE, SCRATCH, 8
    ldr     r0, =0xC400                @ enable, interrupt, words, immediate
    ldrh    r4, [r9, #TM0]
    strh    r0, [r10, #DMA1 + 10]
    ldr     r1, =IRQ_COUNT
3:  ldr     r0, [r1]
    cmp     r0, #0
    beq     3b
    str     r0, [r12, #0x14]
    ldr     r1, =IRQ_TIME
    ldr     r0, [r1]
    sub     r0, r0, r4
    lsl     r0, r0, #16
    lsr     r0, r0, #16
    str     r0, [r12, #0x18]

    @ HBlank completion interrupts while the CPU spins on a counter.
    handler_does 2
    bl      wait_line_zero
    mov     r0, #0x04                  @ DMA 2
    lsl     r0, r0, #8
    strh    r0, [r11, #IE]
    dma_regs DMA2, SOURCE, SCRATCH, 1
    ldr     r0, =0xE200                @ enable, interrupt, HBlank, repeat
    strh    r0, [r10, #DMA2 + 10]
    ldr     r1, =IRQ_COUNT
4:  ldr     r0, [r1]
    cmp     r0, #4
    blo     4b
    mov     r0, #0
    strh    r0, [r10, #DMA2 + 10]
    ldrh    r1, [r10, #VCOUNT]
    str     r1, [r12, #0x1C]

    @ A word read from the BIOS area by DMA, inside a handler and outside.
    handler_does 3
    mov     r0, #0x10                  @ timer 1
    strh    r0, [r11, #IE]
    ldr     r0, =0xFFF0
    strh    r0, [r9, #TM0 + 4]
    mov     r0, #0xC0
    strh    r0, [r9, #TM0 + 6]
    ldr     r1, =IRQ_COUNT
5:  ldr     r0, [r1]
    cmp     r0, #0
    beq     5b
    mov     r0, #0
    str     r0, [r10, #DMA3]
    ldr     r0, =EWRAM + 0x24
    str     r0, [r10, #DMA3 + 4]
    mov     r0, #1
    strh    r0, [r10, #DMA3 + 8]
    mov     r0, #0x8400
    strh    r0, [r10, #DMA3 + 10]

    @ VBlank words with repeat over two frames of halting in the BIOS.
    mov     r0, #0
    strh    r0, [r11, #IME]
    bl      clear_scratch
    mov     r0, #0x08                  @ VBlank interrupt flag in DISPSTAT
    strh    r0, [r10, #DISPSTAT]
    mov     r0, #0x01
    strh    r0, [r11, #IE]
    dma_regs DMA0, SOURCE, SCRATCH, 1
    ldr     r0, =0x9600                @ enable, VBlank, repeat, words
    strh    r0, [r10, #DMA0 + 10]
    mov     r4, #2
6:  ldr     r0, =0xFFFF
    strh    r0, [r11, #IF]
    swi     0x020000                   @ Halt until the next request
    subs    r4, r4, #1
    bne     6b
    mov     r0, #0
    strh    r0, [r10, #DMA0 + 10]
    ldr     r1, =SCRATCH
    bl      count_nonzero
    str     r0, [r12, #0x28]

    @ A serial transfer on the internal clock with its interrupt, the CPU
    @ halted until the request: the wake comes when the transfer ends.
    mov     r0, #0x80                  @ serial
    strh    r0, [r11, #IE]
    ldr     r0, =0xFFFF
    strh    r0, [r11, #IF]
    mov     r0, #0
    strh    r0, [r9, #RCNT - TM0_BASE]
    ldr     r0, =0x4001                @ interrupt, internal clock at 256 kHz
    strh    r0, [r9, #SIOCNT - TM0_BASE]
    orr     r0, r0, #0x80              @ start
    ldrh    r4, [r9, #TM0]
    strh    r0, [r9, #SIOCNT - TM0_BASE]
    swi     0x020000                   @ Halt
    ldrh    r5, [r9, #TM0]
    sub     r5, r5, r4
    lsl     r5, r5, #16
    lsr     r5, r5, #16
    str     r5, [r12, #0x30]

    ldr     r0, =0x600D
    str     r0, [r12, #0x2C]
done:
    b       done

@ Words (r0) that are not zero in the 64 at r1.
count_nonzero:
    mov     r0, #0
    mov     r2, #64
1:  ldr     r3, [r1], #4
    cmp     r3, #0
    addne   r0, r0, #1
    subs    r2, r2, #1
    bne     1b
    bx      lr

count_nonzero_halves:
    mov     r0, #0
    mov     r2, #128
1:  ldrh    r3, [r1], #2
    cmp     r3, #0
    addne   r0, r0, #1
    subs    r2, r2, #1
    bne     1b
    bx      lr

clear_scratch:
    ldr     r1, =SCRATCH
    mov     r2, #64
    mov     r3, #0
1:  str     r3, [r1], #4
    subs    r2, r2, #1
    bne     1b
    bx      lr

wait_line_zero:
1:  ldrh    r1, [r10, #VCOUNT]
    cmp     r1, #0
    bne     1b
    bx      lr

@ Called from the BIOS's interrupt entry with the request flagged in IF.
irq_handler:
    mov     r3, #REG_BASE
    ldr     r2, =HANDLER_MODE
    ldr     r2, [r2]
    ldr     r1, =IRQ_COUNT
    ldr     r0, [r1]
    add     r0, r0, #1
    str     r0, [r1]
    cmp     r2, #1
    bne     1f
    add     r0, r3, #0x100
    ldrh    r0, [r0, #TM0]
    ldr     r1, =IRQ_TIME
    str     r0, [r1]
1:  cmp     r2, #3
    bne     2f
    mov     r0, #0
    add     r1, r3, #0x100
    strh    r0, [r1, #TM0 + 6]         @ timer 1 stops: it overflows every 16 cycles
    str     r0, [r3, #DMA3]
    ldr     r0, =EWRAM + 0x20
    str     r0, [r3, #DMA3 + 4]
    mov     r0, #1
    strh    r0, [r3, #DMA3 + 8]
    mov     r0, #0x8400
    strh    r0, [r3, #DMA3 + 10]
2:  add     r3, r3, #0x200
    ldrh    r0, [r3, #IE]
    ldrh    r1, [r3, #IF]
    and     r0, r0, r1
    strh    r0, [r3, #IF]
    bx      lr

    .ltorg
