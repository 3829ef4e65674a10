@ The test cartridge of the BIOS translation tests. The tests enter the SWI
@ sites with the registers they choose; the dispatcher reads the comment
@ byte from these instructions. The interrupt handler is what a game
@ installs at 0x03007FFC: it acknowledges the interrupts it serves and sets
@ them in the BIOS flags that the interrupt waits test.

    .syntax unified
    .text

    .org 0x000
    .thumb
swi_div_thumb:      swi 0x06            @ 0x08000000
swi_divarm_thumb:   swi 0x07            @ 0x08000002
swi_sqrt_thumb:     swi 0x08            @ 0x08000004
swi_halt_thumb:     swi 0x02            @ 0x08000006
swi_wait_thumb:     swi 0x04            @ 0x08000008
swi_vwait_thumb:    swi 0x05            @ 0x0800000A
swi_stop_thumb:     swi 0x03            @ 0x0800000C
return_point:       b .                 @ 0x0800000E: never run

    .org 0x020
    .arm
swi_div_arm:        swi 0x060000        @ 0x08000020
swi_sqrt_arm:       swi 0x080000        @ 0x08000024
swi_custom_arm:     swi 0x270000        @ 0x08000028
swi_soft_reset_arm: swi 0x000000        @ 0x0800002C

    .org 0x100
    .arm
irq_handler:                            @ 0x08000100, r0 = 0x04000000
    add     r3, r0, #0x200
    ldr     r1, [r3]                    @ IE in the low half, IF in the high
    and     r1, r1, r1, lsr #16
    strh    r1, [r3, #2]                @ acknowledge
    ldrh    r2, [r0, #-8]               @ the BIOS flags at 0x03FFFFF8
    orr     r2, r2, r1
    strh    r2, [r0, #-8]
    bx      lr

    .org 0x200
    .thumb
hook:                                   @ 0x08000200, called through 0x2102
    adds    r0, r0, #7
    bx      lr
