// SPDX-License-Identifier: GPL-3.0-or-later
// key_word.h: the PC's key words as the BIOS keeps them (scan code << 8 | character code),
// the bits of the keyboard flags byte, and how a word reads as a key. Header-only, so that
// the DOS programs take it too.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace pc {

using KeyWord = std::uint16_t;

// The word the BIOS stores for Ctrl+Break; a poll drops it.
inline constexpr KeyWord CTRL_BREAK = 0x0000;

// Bits of the keyboard flags byte.
namespace flag {
inline constexpr std::uint8_t RIGHT_SHIFT = 0x01;
inline constexpr std::uint8_t LEFT_SHIFT = 0x02;
inline constexpr std::uint8_t CTRL = 0x04;
inline constexpr std::uint8_t ALT = 0x08;
inline constexpr std::uint8_t SCROLL_LOCK = 0x10;
inline constexpr std::uint8_t NUM_LOCK = 0x20;
inline constexpr std::uint8_t CAPS_LOCK = 0x40;
inline constexpr std::uint8_t INSERT = 0x80;
}  // namespace flag

// A key word as INT 16h's poll reports it to the system: code 0, or E0 with a scan code
// (a grey key of the enhanced keyboard), is an extended key; every other word is its
// character, E0 with no scan code (alpha typed with Alt and the keypad) too. (Inlined: a call
// of its own costs CADENZO.COM more bytes than its two copies.)
[[gnu::always_inline]] constexpr console::Key keyFromWord(KeyWord word) {
    const auto code = static_cast<std::uint8_t>(word & 0xFF);
    const auto scan = static_cast<std::uint8_t>(word >> 8);
    if (code == 0 || (code == 0xE0 && scan != 0)) return console::Key{2, {0, static_cast<char>(scan)}};
    return console::Key{1, {static_cast<char>(code), 0}};
}

}  // namespace pc
