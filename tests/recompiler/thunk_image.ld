/* The synthetic cartridge image: one section from the start of the ROM. */
ENTRY(_start)
SECTIONS
{
  . = 0x08000000;
  .text : { *(.text) }
  /DISCARD/ : { *(.ARM.attributes) *(.comment) }
}
