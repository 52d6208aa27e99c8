// SPDX-License-Identifier: GPL-3.0-or-later
// dos.cpp: int 21h services for the tiny model.
#include "platform/dos/dos.h"

#include "platform/dos/bios.h"

// Wraps DOS and BIOS services as plain functions. Most load registers through dosCall and turn the
// carry flag or a returned register into a bool, number or error code. Pointers travel as bare
// offsets, so strings and buffers must lie in the program's own segment, which pspSegment also
// supplies for the environment lookup and the exec block.
extern "C" std::uint16_t dosExec(const char* path, void* parameterBlock);

namespace dos {

namespace {

// DOS reads this as raw memory: seven words, 14 bytes, each far pointer with its offset before its
// segment. Field order and packing must stay.
struct [[gnu::packed]] ExecBlock {
    std::uint16_t environment;  // 0: a copy of ours
    std::uint16_t tailOffset, tailSegment;
    std::uint16_t fcb1Offset, fcb1Segment;
    std::uint16_t fcb2Offset, fcb2Segment;
};

// A blank unopened file control block for the child's PSP.
constexpr std::uint8_t BLANK_FCB[16] = {0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0, 0, 0, 0};

}  // namespace

std::uint16_t pspSegment() { return codeSegment(); }

// DOS puts the major number in AL and the minor in AH, so the bytes are swapped to make versions
// compare as numbers: 3.30 arrives as 0x1E03 and leaves as 0x031E.
std::uint16_t version() {
    const Registers r = dosCall(0x3000);
    const std::uint8_t major = static_cast<std::uint8_t>(r.ax & 0xFF);
    const std::uint8_t minor = static_cast<std::uint8_t>(r.ax >> 8);
    return static_cast<std::uint16_t>(major << 8 | minor);
}

bool isConsole(std::uint16_t handle) {
    const Registers r = dosCall(0x4400, handle);
    if (r.carry) return false;
    // A character device that is the console's input (bit 0) or output (bit 1).
    return (r.dx & 0x80) && (r.dx & (handle == 0 ? 0x01 : 0x02));
}

bool breakChecking() { return (dosCall(0x3300).dx & 0xFF) != 0; }

void setBreakChecking(bool on) { dosCall(0x3301, 0, 0, on ? 1 : 0); }

bool keepMemory(std::uint16_t paragraphs) {
    // ES is the program's own segment, as the call wants.
    return !dosCall(0x4A00, paragraphs).carry;
}

void write(std::uint16_t handle, std::string_view text) {
    // A DOS write of zero bytes would cut or extend a file at its current position, so empty text
    // must not reach the call.
    if (text.empty()) return;
    dosCall(0x4000, handle, static_cast<std::uint16_t>(text.size()), offsetOf(text.data()));
}

bool environmentValue(std::string_view name, char* out, int capacity) {
    const std::uint16_t segment = farWord(pspSegment(), 0x2C);
    if (segment == 0) return false;
    std::uint16_t at = 0;
    // Entries are NUL-terminated; an empty one ends the environment.
    while (farByte(segment, at) != 0) {
        bool match = true;
        for (std::size_t i = 0; i < name.size() && match; ++i)
            match = farByte(segment, static_cast<std::uint16_t>(at + i)) == static_cast<std::uint8_t>(name[i]);
        // The '=' must follow at once, so looking for PATH passes over PATHEXT=.
        if (match && farByte(segment, static_cast<std::uint16_t>(at + name.size())) == '=') {
            std::uint16_t from = static_cast<std::uint16_t>(at + name.size() + 1);
            int length = 0;
            for (std::uint8_t c; (c = farByte(segment, from)) != 0; ++from) {
                // One place is kept for the NUL: a capacity of 4 holds three characters. On this
                // failure `out` keeps an unterminated part of the value.
                if (length + 1 >= capacity) return false;
                out[length++] = static_cast<char>(c);
            }
            out[length] = 0;
            return true;
        }
        while (farByte(segment, at) != 0) ++at;
        // Steps over the entry's NUL; a second NUL here ends the outer loop.
        ++at;
        if (at > 0x7FFF) return false;  // no end found: not an environment
    }
    return false;
}

bool fileExists(const char* path) {
    const Registers r = dosCall(0x4300, 0, 0, offsetOf(path));
    return !r.carry && !(r.cx & 0x10);  // not a directory
}

std::uint16_t execute(const char* path, std::string_view tail) {
    static std::uint8_t tailBuffer[128];
    // The count byte, 126 characters and the CR fill the 128 bytes exactly; a longer tail is cut.
    if (tail.size() > 126) tail = tail.substr(0, 126);
    tailBuffer[0] = static_cast<std::uint8_t>(tail.size());
    for (std::size_t i = 0; i < tail.size(); ++i) tailBuffer[1 + i] = static_cast<std::uint8_t>(tail[i]);
    tailBuffer[1 + tail.size()] = '\r';
    const std::uint16_t segment = pspSegment();
    static ExecBlock block;
    // Both blocks may point at the same blank FCB.
    block = ExecBlock{0, offsetOf(tailBuffer), segment, offsetOf(BLANK_FCB), segment, offsetOf(BLANK_FCB), segment};
    return dosExec(path, &block);
}

std::uint16_t changeDirectory(const char* path) {
    const Registers r = dosCall(0x3B00, 0, 0, offsetOf(path));
    return r.carry ? r.ax : 0;
}

std::uint32_t ticks() {
    Registers r;
    r = interrupt<0x1A>(r);
    return static_cast<std::uint32_t>(r.cx) << 16 | r.dx;
}

void exitProgram(std::uint8_t status) {
    // DOS 1 lacks function 4Ch; int 20h ends the program there, without a status.
    if ((version() >> 8) < 2) {
        Registers r;
        interrupt<0x20>(r);
    }
    dosCall(static_cast<std::uint16_t>(0x4C00 | status));
    __builtin_unreachable();
}

}  // namespace dos
