/* Cartridge test programs: code and data in ROM at 0x08000000. */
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
