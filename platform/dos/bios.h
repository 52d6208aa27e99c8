// SPDX-License-Identifier: GPL-3.0-or-later
// bios.h: the PC's software interrupts, I/O ports and far memory, for 16-bit real-mode code.
//
// Everything runs in the tiny model: CS = DS = ES = SS. Far memory goes through FS and GS
// only, so the compiler's own string instructions keep ES.
#pragma once

#include <cstdint>

namespace dos {

struct Registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
    bool carry = false;
    bool zero = false;
};

// Some BIOSes change BP in their video services, so it is kept around every call.
template <int N>
inline Registers interrupt(Registers r) {
    bool carry, zero;
    asm volatile("pushw %%bp\n\tint %[n]\n\tpopw %%bp"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di), "=@ccc"(carry), "=@ccz"(zero)
                 : [n] "i"(N)
                 : "memory");
    r.carry = carry;
    r.zero = zero;
    return r;
}

inline Registers video(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    return interrupt<0x10>({.ax = ax, .bx = bx, .cx = cx, .dx = dx});
}

inline Registers dosCall(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    return interrupt<0x21>({.ax = ax, .bx = bx, .cx = cx, .dx = dx});
}

inline void outByte(std::uint16_t port, std::uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

inline std::uint8_t inByte(std::uint16_t port) {
    std::uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

// An index register and its data register, written as one word (low byte the index).
inline void outIndexed(std::uint16_t port, std::uint8_t index, std::uint8_t value) {
    asm volatile("outw %0, %1" : : "a"(static_cast<std::uint16_t>(index | (value << 8))), "Nd"(port));
}

inline std::uint16_t codeSegment() {
    std::uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    return cs;
}

// A near pointer's offset in our one segment, as DOS and driver calls take it.
inline std::uint16_t offsetOf(const void* p) { return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p)); }

// Bytes and words at segment:offset, through FS.
inline std::uint8_t farByte(std::uint16_t segment, std::uint16_t offset) {
    std::uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
                 : "memory");
    return value;
}

inline void setFarByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %1, %%fs:(%2)"
                 :
                 : "r"(segment), "q"(value), "r"(static_cast<std::uint32_t>(offset))
                 : "memory");
}

inline std::uint16_t farWord(std::uint16_t segment, std::uint16_t offset) {
    return static_cast<std::uint16_t>(farByte(segment, offset) | farByte(segment, offset + 1) << 8);
}

// Display memory, through GS: the segment is set once per operation.
inline void setVideoSegment(std::uint16_t segment) { asm volatile("movw %w0, %%gs" : : "r"(segment)); }

inline std::uint8_t videoByte(std::uint32_t offset) {
    std::uint8_t value;
    asm volatile("movb %%gs:(%1), %0" : "=q"(value) : "r"(offset) : "memory");
    return value;
}

inline void setVideoByte(std::uint32_t offset, std::uint8_t value) {
    asm volatile("movb %0, %%gs:(%1)" : : "q"(value), "r"(offset) : "memory");
}

inline std::uint32_t videoDword(std::uint32_t offset) {
    std::uint32_t value;
    asm volatile("movl %%gs:(%1), %0" : "=r"(value) : "r"(offset) : "memory");
    return value;
}

// Moves `count` bytes inside one segment (forwards), as the display's latches see them.
inline void moveInSegment(std::uint16_t segment, std::uint32_t from, std::uint32_t to, std::uint32_t count) {
    asm volatile(
        "pushw %%ds\n\tpushw %%es\n\tmovw %w3, %%ds\n\tmovw %w3, %%es\n\tcld\n\t"
        "addr32 rep movsb\n\tpopw %%es\n\tpopw %%ds"
        : "+S"(from), "+D"(to), "+c"(count)
        : "r"(segment)
        : "memory");
}

// Fills `count` bytes of a segment with `value`.
inline void fillInSegment(std::uint16_t segment, std::uint32_t to, std::uint32_t count, std::uint8_t value) {
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\tcld\n\taddr32 rep stosb\n\tpopw %%es"
                 : "+D"(to), "+c"(count)
                 : "a"(value), "r"(segment)
                 : "memory");
}

}  // namespace dos
