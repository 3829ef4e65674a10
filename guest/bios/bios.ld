/* The BIOS occupies 16 KiB at guest address 0. The image is padded to the
 * full size so it can be mapped like a dump of the real chip. */
ENTRY(reset_vector)
SECTIONS
{
    . = 0x00000000;
    .text : {
        KEEP(*(.vectors))
        *(.text*)
        *(.rodata*)
        . = 0x4000;
    } = 0
    /DISCARD/ : { *(.data*) *(.bss*) *(.ARM.*) *(.comment) }
}
