/* The synthetic 16 KiB BIOS image: one section from guest 0, zero-filled to
   the end so that the image is exactly 16 KiB. */
SECTIONS
{
  . = 0x00000000;
  .text : { *(.text) . = 0x4000; } = 0
  /DISCARD/ : { *(.ARM.attributes) *(.comment) }
}
