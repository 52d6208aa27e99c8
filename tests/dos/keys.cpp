// SPDX-License-Identifier: GPL-3.0-or-later
// keys.cpp: KEYS.COM, a DOS tool for the tests: "KEYS 2D78 1C0D ..." places each key word
// (scan code and character code, in hex) in the BIOS keyboard buffer, as if typed.
#include <cstdint>
#include <string_view>

#include "platform/dos/bios.h"
#include "platform/dos/dos.h"
#include "platform/dos/runtime.h"

namespace dos {
[[noreturn]] void runtimeFault(std::uint16_t) { exitProgram(3); }
}  // namespace dos

extern "C" [[noreturn]] void dosMain() {
    const std::uint16_t psp = dos::pspSegment();
    const int length = dos::farByte(psp, 0x80);
    std::uint16_t word = 0;
    int digits = 0;
    for (int i = 0; i <= length; ++i) {
        const char c = i < length ? static_cast<char>(dos::farByte(psp, static_cast<std::uint16_t>(0x81 + i))) : ' ';
        int value = -1;
        if (c >= '0' && c <= '9') value = c - '0';
        else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
        if (value >= 0) {
            word = static_cast<std::uint16_t>(word << 4 | value);
            ++digits;
            continue;
        }
        if (digits == 0) continue;
        dos::Registers r;
        r.ax = 0x0500;
        r.cx = word;
        if ((dos::interrupt<0x16>(r).ax & 0xFF) != 0) {
            dos::write(2, "KEYS: the keyboard buffer is full\r\n");
            dos::exitProgram(1);
        }
        word = 0;
        digits = 0;
    }
    dos::exitProgram(0);
}
