/* SPDX-License-Identifier: GPL-3.0-or-later */
/* dos.ld: a .COM image, tiny model: one 64 KB segment, loaded at offset 0x100. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

HEAP_BYTES = DEFINED(HEAP_BYTES) ? HEAP_BYTES : 4096;
STACK_BYTES = DEFINED(STACK_BYTES) ? STACK_BYTES : 8192;

SECTIONS
{
    . = 0x100;
    .text : { KEEP(*(.start)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* Nothing runs constructors here: the program must have none. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    __image_end = .;
    .bss (NOLOAD) : ALIGN(16) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(16);
        __heap_start = .;
        . += HEAP_BYTES;
        __heap_end = .;
        . += STACK_BYTES;
        . = ALIGN(16);
        __stack_top = .;
        __bss_end = .;
    }
    __memory_paragraphs = (__stack_top + 15) / 16;
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.debug*) }
}

ASSERT(SIZEOF(.init_array) == 0, "static constructors would not run in a .COM")
ASSERT(__stack_top <= 0xFFF0, "image, heap and stack must fit in 64 KB")
