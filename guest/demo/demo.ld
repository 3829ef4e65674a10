/* The demo ROM: code and constant data in ROM at 0x08000000. Its state lives
 * at fixed work-RAM addresses, so there is no data or bss to set up. */
ENTRY(rom_start)
SECTIONS
{
    . = 0x08000000;
    .text : {
        KEEP(*(.header))
        *(.text*)
        *(.rodata*)
    } = 0
    /DISCARD/ : { *(.data*) *(.bss*) *(.ARM.*) *(.comment) }
}
