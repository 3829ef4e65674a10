/* The test cartridge of the BIOS translation tests: one section from the
   start of the ROM. */
SECTIONS
{
  . = 0x08000000;
  .text : { *(.text) }
  /DISCARD/ : { *(.ARM.attributes) *(.comment) }
}
