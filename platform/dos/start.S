// SPDX-License-Identifier: GPL-3.0-or-later
// start.S: the entry of a .COM program (tiny model) and the one call that needs its own
// stack handling, EXEC.
        .code16
        .section .start, "ax"
        .globl _start
_start:
        // The code is 386 code: an 8086 keeps flags bits 12-15 set, a 286 in real mode
        // keeps bits 12-14 clear. Either is told so, in 8086 instructions, and sent back.
        pushfw
        popw    %cx
        movw    %cx, %ax
        andw    $0x0FFF, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      0f
        movw    %cx, %ax
        orw     $0x7000, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        pushw   %cx
        popfw
        testw   $0x7000, %ax
        jnz     2f
0:      movw    $no_386, %dx
        movb    $9, %ah
        int     $0x21
        int     $0x20
2:
        // The loader gives CS = DS = ES = SS = the PSP. Room for image, heap and stack?
        movw    2, %ax                  // the paragraph after our memory block
        movw    %cs, %bx
        subw    %bx, %ax
        cmpw    $__memory_paragraphs, %ax
        jae     1f
        movw    $no_room, %dx
        movb    $9, %ah
        int     $0x21
        int     $0x20
1:      cli
        movw    %cs, %ax
        movw    %ax, %ss
        movl    $__stack_top, %esp      // the upper half must be zero in 16-bit code
        sti
        cld
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        xorl    %ebp, %ebp
        fninit
        fldcw   precision               // 53-bit significands, round to nearest: as SSE
        calll   dosMain
        movw    $0x4C00, %ax
        int     $0x21

        .text
        // uint16_t dosExec(const char* path, void* parameterBlock): 0 or the DOS error.
        // DOS 2 keeps only CS:IP over EXEC, so SS:ESP and the segments are put back here.
        .globl  dosExec
dosExec:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    20(%esp), %edx
        movl    24(%esp), %ebx
        movw    %ss, %cs:saved_ss
        movl    %esp, %cs:saved_esp
        movw    $0x4B00, %ax
        int     $0x21
        cli
        movw    %cs:saved_ss, %ss
        movl    %cs:saved_esp, %esp
        sti
        pushw   %cs
        popw    %ds
        pushw   %cs
        popw    %es
        cld
        jc      2f
        xorl    %eax, %eax
        jmp     3f
2:      movzwl  %ax, %eax
3:      popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .section .rodata
precision:
        .word   0x027F
no_room:
        .ascii  "Not enough memory\r\n$"
no_386:
        .ascii  "Requires a 386 or later\r\n$"

        .data
saved_ss:
        .word   0
saved_esp:
        .long   0
